// Sparse vectors between their packed and dense forms, and name buffers for the solver's name
// functions. Errors are thrown as nanobind::python_error.
#pragma once

#include <cstddef>
#include <vector>

#include "runtime/zelvo.h"

// Packed to dense: the first n values belong at the positions index[0 .. n-1] of the dense
// vector, which the caller has already grown to its full length. Positions that no index names
// end up 0. Validated before anything changes: n beyond either vector, a position outside the
// dense vector (IndexError "Sparse vector position %d is outside 0..%zd") or a position named
// twice (InterfaceError "Sparse vector position %d is given twice") leaves both vectors as
// they were.
void zpy_expandSparseVector(const std::vector<int> &index, std::vector<double> &values, size_t n);

// Dense to packed: after the call values[i] is the dense value at index[i] for i < n, in any
// order of the positions, and both vectors hold n entries. Validated first like the expansion
// (positions outside the dense vector raise the same IndexError).
void zpy_compressSparseVector(std::vector<int> &index, std::vector<double> &values, size_t n);

// The str items of an iterable as UTF-8 texts, each followed by one NUL (a text holding NUL is
// cut there), into `buffer` (emptied first); the number of names goes to *count when given.
// A non-str item raises InterfaceError "Value is not a string"; errors of the iteration and of
// the encoding pass through.
void zpy_StringList_to_vector(std::vector<char> &buffer, PyObject *names, size_t *count);
