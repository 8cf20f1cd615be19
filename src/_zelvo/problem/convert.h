// Conversion of Python arguments into solver values and of solver output into Python objects.
#pragma once

#include <nanobind/nanobind.h>

#include <string>
#include <vector>

#include "model/model.h"
#include "problem/problem.h"
#include "runtime/helpers.h"
#include "runtime/results.h"

// Tag for the solver's basis index: rows first, then columns after all rows and spare rows.
struct encoded_index {};

template <typename T>
struct PyTypeTrait;
template <>
struct PyTypeTrait<var_s> {
    using CType = int;
};
template <>
struct PyTypeTrait<constraint_s> {
    using CType = int;
};
template <>
struct PyTypeTrait<sos_s> {
    using CType = int;
};
template <>
struct PyTypeTrait<encoded_index> {
    using CType = int;
    static int fromPyObject(const problem_s *p, PyObject *value, int *out, bool indicesOnly);
};
template <>
struct PyTypeTrait<int> {
    using CType = int;
};
template <>
struct PyTypeTrait<long> {
    using CType = long;
};
template <>
struct PyTypeTrait<double> {
    using CType = double;
};
template <>
struct PyTypeTrait<char> {
    using CType = char;
};

// One row, column or set index from an int, a model object of the problem or a name.
// 0 on success; -1 with a Python exception set.
template <typename T>
int PyTypeTrait_fromPyObject(const problem_s *p, PyObject *value, int *out, bool indicesOnly);
template <>
int PyTypeTrait_fromPyObject<var_s>(const problem_s *, PyObject *, int *, bool);
template <>
int PyTypeTrait_fromPyObject<constraint_s>(const problem_s *, PyObject *, int *, bool);
template <>
int PyTypeTrait_fromPyObject<sos_s>(const problem_s *, PyObject *, int *, bool);

// A one-dimensional NumPy array of a native number type read through its buffer: true with
// out set when every element passes T's element rule, false (out untouched, no error) when the
// element-wise path must judge the object.
template <typename T>
bool zpy_vectorFromBuffer(PyObject *value, std::vector<typename PyTypeTrait<T>::CType> &out);

// Every item of an iterable converted by the element rules of T; 0 or -1 with an exception.
template <typename T>
int zpy_PyObject_to_vector(const problem_s *p, const char *argname,
                           std::vector<typename PyTypeTrait<T>::CType> &out, PyObject *value,
                           bool indicesOnly);

// Doubles are model numbers checked by their argument's name (zpy::checkModelNumbers).
template <>
int zpy_PyObject_to_vector<double>(const problem_s *p, const char *argname,
                                   std::vector<double> &out, PyObject *value, bool indicesOnly);

// Object rules shared with the registry and the solution access: the index of a model object
// of `p` (or of the problem a callback view stands for). 0, or -1 with ModelError set.
int zpy_varColumn(const problem_s *p, const var_s *v, int *out);
int zpy_constraintRow(const problem_s *p, const constraint_s *c, int *out);
int zpy_sosIndex(const problem_s *p, const sos_s *s, int *out);

// The index of the row (type 1), column (2) or set (3) named by a str or bytes object: 0 and the
// index, -1 when no object has that name; -1 with the error pending when the text or the
// library call fails.
int zpy_nameToIndex(const problem_s *p, PyObject *name, int type, int *out);

// 32-bit value of an integer object; throws nanobind::python_error carrying the error.
int zpy_longToInt(long long value);
int zpy_longToInt(PyObject *value);
int zpy_handleToInt(nanobind::handle h);
[[noreturn]] void raise_zelvo_interface_error(const char *format, ...);

// Scalar argument converters of the camelCase methods: 0, or -1 with an exception set.
int convertArgToString(PyObject *value, std::string &out);
int convertArgToInt(PyObject *value, int *out);
int convertArgToDouble(PyObject *value, double *out);
int convertArgToChar(PyObject *value, char *out);

// Integer attribute read through the gateway's steps; returns the solver code.
int callGetIntAttrib64(const problem_s *p, int id, int64_t *out);
