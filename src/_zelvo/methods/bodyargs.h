// Helpers of the hand-written method bodies: keyword parsing and result lists.
#pragma once

#include <nanobind/nanobind.h>

#include <initializer_list>

#include "runtime/entry.h"

namespace zpy {

// Parses (args, kwargs) into `slots` with the given format ("O|OO") and keywords; throws the
// parser's TypeError.
void parseKeywords(PyObject *args, PyObject *kwargs, const char *format,
                   std::initializer_list<const char *> keywords,
                   std::initializer_list<PyObject **> slots);

// An argument the caller gave (not omitted, not None).
inline bool given(PyObject *o) {
    return o && o != Py_None;
}

// The new reference a list builder made; throws its pending error when it made none.
inline PyObject *built(nanobind::object &o) {
    if (!o.is_valid()) raisePending();
    return o.release().ptr();
}

// InterfaceError "Arguments 'a', 'b' and 'c' must have the same length" (or the two-name
// form) unless every size equals the first.
void checkSameLength(std::initializer_list<const char *> names,
                     std::initializer_list<size_t> sizes);

}  // namespace zpy
