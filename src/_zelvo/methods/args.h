// Argument converters and solver-function shapes of the generated problem methods.
#pragma once

#include <cstdint>

#include "problem/convert.h"
#include "problem/problem.h"
#include "runtime/entry.h"

namespace zpy {

// One row, column or pivot-order index argument: a failure raises InterfaceError "Error in
// argument '<keyword>': <the converter's text>".
template <typename T>
inline int indexFromObject(const problem_s *p, PyObject *obj, int *out, bool indicesOnly) {
    return PyTypeTrait_fromPyObject<T>(p, obj, out, indicesOnly);
}
template <>
inline int indexFromObject<encoded_index>(const problem_s *p, PyObject *obj, int *out,
                                          bool indicesOnly) {
    return PyTypeTrait<encoded_index>::fromPyObject(p, obj, out, indicesOnly);
}
template <typename T>
inline void convertIndexArg(const problem_s *p, PyObject *obj, const char *keyword,
                            bool indicesOnly, int *out) {
    if (indexFromObject<T>(p, obj, out, indicesOnly) != 0) raiseArgumentError(keyword);
}

// The default last index: the count attribute `id` (low 32 bits) minus one, read through the
// gateway; a failed read throws the solver's error.
int lastIndexOf(const problem_s *p, int id);

}  // namespace zpy

// A problem argument (the source of copyControls): the solver handle of an initialised
// zelvo.problem; 0, or -1 with an error set.
int convertArgToProblem(PyObject *value, ZLVOprob *out);

// Solver functions of the method families (methods/families.cpp).
using RangeVectorFn = int (*)(ZLVOprob, double *, int64_t, int, int);
using RangeVectorNFn = int (*)(ZLVOprob, int, double *, int64_t, int, int);
using CompressedFn = int (*)(ZLVOprob, int64_t *, int64_t, int *, int64_t, double *, int64_t,
                             int64_t, int64_t *, int, int);
