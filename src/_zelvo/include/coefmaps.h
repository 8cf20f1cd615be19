// Coefficient maps of expressions: variable -> coefficient, and pair -> coefficient.
// Keys are variable objects by identity; every entry holds a reference on its variable(s).
#pragma once

#include <tsl/robin_map.h>

#include <cstdint>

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

struct linmap {
    tsl::robin_map<const var_s *, double, zpy_VarPtrHash> map;
};

struct quadmap {
    tsl::robin_map<const var_s *, linmap *, zpy_VarPtrHash> map;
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
