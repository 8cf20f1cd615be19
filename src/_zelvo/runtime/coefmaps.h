// Coefficient maps of expressions: variable -> coefficient, and pair -> coefficient.
// Keys are variable objects by identity; every entry holds a reference on its variable(s).
#pragma once

#include <tsl/robin_map.h>

#include <cstdint>
#include <functional>
#include <new>
#include <utility>

#include "include/var.h"

// Pointers to Python objects are 16-byte aligned: mix the bits so that the table's
// power-of-two mask sees all of them.
struct zpy_VarPtrHash {
    size_t operator()(const var_s *v) const noexcept {
        uint64_t x = reinterpret_cast<uintptr_t>(v);
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdULL;
        x ^= x >> 33;
        return static_cast<size_t>(x);
    }
};

// Maps are made and dropped by the million while a model is written, nearly all of them
// small: the interpreter's small-object allocator serves them faster than malloc.
// Every map is made and freed while the GIL is held.
template <class T>
struct zpy_PyAlloc {
    using value_type = T;
    zpy_PyAlloc() noexcept = default;
    template <class U>
    zpy_PyAlloc(const zpy_PyAlloc<U> &) noexcept {}
    T *allocate(size_t n) {
        if (n > PY_SSIZE_T_MAX / sizeof(T)) throw std::bad_alloc();
        void *p = PyObject_Malloc(n * sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T *>(p);
    }
    void deallocate(T *p, size_t) noexcept { PyObject_Free(p); }
    template <class U>
    bool operator==(const zpy_PyAlloc<U> &) const noexcept {
        return true;
    }
    template <class U>
    bool operator!=(const zpy_PyAlloc<U> &) const noexcept {
        return false;
    }
};

// Records allocated like their tables.
struct zpy_PyAllocated {
    static void *operator new(size_t n) {
        void *p = PyObject_Malloc(n);
        if (!p) throw std::bad_alloc();
        return p;
    }
    static void *operator new(size_t n, const std::nothrow_t &) noexcept {
        return PyObject_Malloc(n);
    }
    static void operator delete(void *p) noexcept { PyObject_Free(p); }
};

using zpy_LinTable =
    tsl::robin_map<const var_s *, double, zpy_VarPtrHash, std::equal_to<const var_s *>,
                   zpy_PyAlloc<std::pair<const var_s *, double>>>;

struct linmap : zpy_PyAllocated {
    zpy_LinTable map;
};

using zpy_QuadTable =
    tsl::robin_map<const var_s *, linmap *, zpy_VarPtrHash, std::equal_to<const var_s *>,
                   zpy_PyAlloc<std::pair<const var_s *, linmap *>>>;

struct quadmap : zpy_PyAllocated {
    zpy_QuadTable map;
};

linmap *linmap_new();
uint64_t linmap_size(const linmap *m);
int linmap_add(linmap *m, const var_s *v, double c);
int linmap_set(linmap *m, const var_s *v, double c);
int linmap_get(const linmap *m, const var_s *v, double *out);
bool linmap_has(const linmap *m, const var_s *v);
int linmap_del(linmap *m, const var_s *v);
int linmap_copy(linmap **dst, const linmap *src);
int linmap_free(linmap **m);

quadmap *quadmap_new();
uint64_t quadmap_size(const quadmap *q);
int quadmap_add(quadmap *q, const var_s *x, const var_s *y, double c);
int quadmap_set(quadmap *q, const var_s *x, linmap *inner);
int quadmap_get(const quadmap *q, const var_s *x, linmap **out);
int quadmap_del(quadmap *q, const var_s *x, const var_s *y);
int quadmap_copy(quadmap **dst, const quadmap *src);
int quadmap_free(quadmap **q);
