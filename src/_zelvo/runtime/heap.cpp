// The three heaps behind the native arrays handed to the solver.
#include "runtime/heap.h"

#include <cstdlib>

#include "runtime/zelvo.h"

namespace {

// Implements three heaps behind one table of function pointers: plain malloc, malloc with
// MemoryError reporting, and Python's object allocator. The untyped entry points at the end deal
// with null blocks and zero sizes, then dispatch through the heap's table. A block must be resized
// and freed through a heap of the same allocator family. Functions return 0, or -1 on failure.
int sysAlloc(void *, size_t size, void **out) {
    *out = std::malloc(size);
    // malloc may return null for size 0, which is not a failure.
    return (*out == nullptr && size != 0) ? -1 : 0;
}
int sysRealloc(void *, void **block, size_t size) {
    void *p = std::realloc(*block, size);
    // On failure the old block is still valid and *block still points to it, so the caller must
    // free it.
    if (p == nullptr && size != 0) return -1;
    *block = p;
    return 0;
}
int sysFree(void *, void **block) {
    std::free(*block);
    *block = nullptr;
    return 0;
}

// The default heap reports MemoryError only to a thread that holds the interpreter, so the
// same code can run on solver threads.
int defAlloc(void *, size_t size, void **out) {
    *out = std::malloc(size);
    if (*out == nullptr && size != 0) {
        // Setting an exception needs the interpreter; a thread without it gets just the -1.
        if (PyGILState_Check()) PyErr_NoMemory();
        return -1;
    }
    return 0;
}
int defRealloc(void *, void **block, size_t size) {
    void *p = std::realloc(*block, size);
    if (p == nullptr && size != 0) {
        if (PyGILState_Check()) PyErr_NoMemory();
        return -1;
    }
    *block = p;
    return 0;
}

int pyAlloc(void *, size_t size, void **out) {
    *out = PyObject_Malloc(size);
    // PyObject_Malloc returns a non-null pointer even for size 0, so null is a real failure here.
    // This heap must be used with the interpreter held.
    if (*out == nullptr) {
        PyErr_NoMemory();
        return -1;
    }
    return 0;
}
int pyRealloc(void *, void **block, size_t size) {
    void *p = PyObject_Realloc(*block, size);
    if (p == nullptr) {
        PyErr_NoMemory();
        return -1;
    }
    *block = p;
    return 0;
}
int pyFree(void *, void **block) {
    PyObject_Free(*block);
    *block = nullptr;
    return 0;
}

const zo_MemoryAllocator_vtable systemOps = {sysAlloc, sysRealloc, sysFree};
// Freeing reports nothing, so the default heap shares the system heap's free.
const zo_MemoryAllocator_vtable defaultOps = {defAlloc, defRealloc, sysFree};
const zo_MemoryAllocator_vtable pymallocOps = {pyAlloc, pyRealloc, pyFree};

}  // namespace

extern "C" {

zo_MemoryAllocator_s zo_MemoryAllocator_SystemHeap_s = {&systemOps, nullptr};
zo_MemoryAllocator_s zo_MemoryAllocator_DefaultHeap_s = {&defaultOps, nullptr};
zo_MemoryAllocator_s zo_MemoryAllocator_PyMallocHeap_s = {&pymallocOps, nullptr};
zo_MemoryAllocator_s *zo_MemoryAllocator_DefaultHeap = &zo_MemoryAllocator_DefaultHeap_s;
zo_MemoryAllocator_s *zo_MemoryAllocator_SystemHeap = &zo_MemoryAllocator_SystemHeap_s;

int zo_MemoryAllocator_Alloc_Untyped(zo_MemoryAllocator_s *heap, size_t size, void **out) {
    return heap->ops->alloc(heap->context, size, out);
}

int zo_MemoryAllocator_Realloc_Untyped(zo_MemoryAllocator_s *heap, void **block, size_t size) {
    // Size 0 means free. Handling it here keeps it away from realloc, whose result for size 0
    // varies between C libraries and could not be told from a failure.
    if (size == 0) {
        if (*block) heap->ops->free(heap->context, block);
        *block = nullptr;
        return 0;
    }
    return heap->ops->realloc(heap->context, block, size);
}

void zo_MemoryAllocator_Free_Untyped(zo_MemoryAllocator_s *heap, void **block) {
    // Freeing a null block does nothing, so cleanup code may call this for arrays that were never
    // allocated.
    if (*block == nullptr) return;
    heap->ops->free(heap->context, block);
}
}
