// Result lists of the camelCase methods, enumeration members and weak owners.
#pragma once

#include <nanobind/nanobind.h>

#include <vector>

#include "runtime/zelvo.h"

// Result lists. `out` is empty (null) on failure with the error pending; a failed append throws.
void zpy_vector_to_CharList(nanobind::object &out, const std::vector<char> &v);
void zpy_vector_to_Int8List(nanobind::object &out, const std::vector<char> &v);
void zpy_vector_to_IntList(nanobind::object &out, const std::vector<int> &v);
void zpy_vector_to_LongList(nanobind::object &out, const std::vector<long> &v);
void zpy_vector_to_DoubleList(nanobind::object &out, const std::vector<double> &v);
void zpy_vector_to_PoolCutList(nanobind::object &out, const std::vector<PoolCut *> &v);
void zpy_vector_to_StringList(nanobind::object &out, const std::vector<char> &buffer);

// Enumeration members of zelvo.enums.
void enumListFromInts(nanobind::object &out, const char *className, const std::vector<int> &v);
// The member of `className` for `value`, or the plain int when the class has none; new
// reference, or null with the import or attribute error pending.
PyObject *zpy_enumMember(const char *className, int value);

// Strong reference to a weak reference's referent: 1 alive, 0 gone (None stored); throws.
int resolveWeakOwner(PyObject *weakref, nanobind::object &out);
