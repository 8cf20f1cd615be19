// Hash containers keyed by a variable's 48-bit number.
#pragma once

#include "runtime/zelvo.h"

indexset *indexset_new();
int indexset_add(indexset *set, const var_s *v);
// Returns -1 with *dst null when the new set cannot be allocated.
int indexset_copy(indexset **dst, const indexset *src);
int indexset_free(indexset **set);
size_t indexset_size(const indexset *set);
// `key` is the variable's number, as indexset_add stores it.
bool indexset_has(const indexset *set, int64_t key);

boundmap *boundmap_new();
int boundmap_set(boundmap *map, uint64_t serial, double value);
double boundmap_get(const boundmap *map, uint64_t serial);
bool boundmap_has(const boundmap *map, uint64_t serial);
int boundmap_del(boundmap *map, uint64_t serial);
int boundmap_free(boundmap **map);

namemap *namemap_new();
int namemap_set(namemap *map, uint64_t serial, PyObject *name);
// The reference is borrowed, or null for an unknown serial; take your own before the entry can be
// deleted.
PyObject *namemap_get(const namemap *map, uint64_t serial);
bool namemap_has(const namemap *map, uint64_t serial);
int namemap_del(namemap *map, uint64_t serial);
int namemap_free(namemap **map);
