// Heap interface for the native arrays handed to the solver library.
#pragma once

#include <cstddef>

extern "C" {

// Describes a heap as a table of functions plus a context pointer that is handed to each of them.
// Callers go through the untyped functions, or through zpy_alloc and zpy_free, which count in
// elements and use the default heap.
struct zo_MemoryAllocator_vtable {
    int (*alloc)(void *context, size_t size, void **out);
    int (*realloc)(void *context, void **block, size_t size);
    int (*free)(void *context, void **block);
};

struct zo_MemoryAllocator_s {
    const zo_MemoryAllocator_vtable *ops;
    void *context;
};

extern zo_MemoryAllocator_s zo_MemoryAllocator_SystemHeap_s;
extern zo_MemoryAllocator_s zo_MemoryAllocator_DefaultHeap_s;
extern zo_MemoryAllocator_s zo_MemoryAllocator_PyMallocHeap_s;
extern zo_MemoryAllocator_s *zo_MemoryAllocator_DefaultHeap;
extern zo_MemoryAllocator_s *zo_MemoryAllocator_SystemHeap;

int zo_MemoryAllocator_Alloc_Untyped(zo_MemoryAllocator_s *heap, size_t size, void **out);
int zo_MemoryAllocator_Realloc_Untyped(zo_MemoryAllocator_s *heap, void **block, size_t size);
void zo_MemoryAllocator_Free_Untyped(zo_MemoryAllocator_s *heap, void **block);
}

// Typed conveniences over the default heap.
template <typename T>
inline int zpy_alloc(T **out, size_t count) {
    void *p = nullptr;
    // The result passes through a void pointer because a T ** cannot be passed as void **. On
    // failure *out becomes null.
    int rc = zo_MemoryAllocator_Alloc_Untyped(zo_MemoryAllocator_DefaultHeap, count * sizeof(T), &p);
    *out = static_cast<T *>(p);
    return rc;
}
template <typename T>
inline void zpy_free(T **block) {
    // The heap nulls just this local copy, so the caller's pointer is cleared separately; a second
    // zpy_free on it then does nothing.
    void *p = *block;
    zo_MemoryAllocator_Free_Untyped(zo_MemoryAllocator_DefaultHeap, &p);
    *block = nullptr;
}
