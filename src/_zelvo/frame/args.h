// Argument converters and solver-function shapes of the generated problem methods.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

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

// An array argument converted by the element rules of T; the converter's own error (naming
// the keyword) is thrown unchanged.
template <typename T>
inline void convertArrayArg(const problem_s *p, PyObject *obj, const char *keyword,
                            std::vector<T> *out) {
    if (zpy_PyObject_to_vector<T>(p, keyword, *out, obj, false) != 0) raisePending();
}

// An array of indices (rows, columns or sets as ints, objects or names) by the element rules of
// T; objects and names are refused when `indicesOnly`; the converter's own error (naming the
// keyword) is thrown unchanged.
template <typename T>
inline void convertIndicesArg(const problem_s *p, PyObject *obj, const char *keyword,
                              bool indicesOnly, std::vector<int> *out) {
    if (zpy_PyObject_to_vector<T>(p, keyword, *out, obj, indicesOnly) != 0) raisePending();
}

// A list of cut-pool handles (from poolcut objects), or none given (count -1).
struct CutList {
    bool given = false;
    std::vector<PoolCut *> cuts;
    int count() const { return given ? static_cast<int>(cuts.size()) : -1; }
};
// Handles of an iterable of poolcut objects (exactly that type); 0, or -1 with InterfaceError
// "Argument '<argname>' must be iterable" / "Error in element <i> of argument '<argname>':
// Value is not a poolcut object" set.
int poolcutListToVector(const char *argname, std::vector<PoolCut *> &out, PyObject *obj);
// The same as a method argument; the converter's error is thrown unchanged.
void convertCutsArg(const problem_s *p, PyObject *obj, const char *keyword, CutList *out);

// The default last index: the count attribute `id` (low 32 bits) minus one, read through the
// gateway; a failed read throws the solver's error.
int lastIndexOf(const problem_s *p, int id);

// The length of an output array sized by the integer attribute `id` (taken as unsigned, as the
// library's counts are never negative); a failed read throws the solver's error.
size_t attributeLength(const problem_s *p, int id);

// The length of a count-first output array: the count the library reported plus `plus`, in the
// library's 32-bit arithmetic; a negative result (a count of -1: nothing yet) is no entries.
inline size_t countLength(int count, int plus) {
    const int n = static_cast<int>(static_cast<unsigned>(count) + static_cast<unsigned>(plus));
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// The size of a count-first text buffer: the byte count the library reported plus `plus`,
// never less than one byte, so that the text always ends within the buffer.
inline size_t textLength(int count, int plus) {
    const size_t n = countLength(count, plus);
    return n > 0 ? n : 1;
}

// The nonlinear layer's tagged value as a new reference: None (no value), an int or a float;
// another tag raises InterfaceError "Unknown ZLVOalltype value".
PyObject *allTypesValue(const zo_alltypes &value);

// An array as the library takes it: its data, or NULL when it is empty.
template <typename T>
inline T *dataOrNull(const std::vector<T> &v) {
    return v.empty() ? nullptr : const_cast<T *>(v.data());
}

// A result list (new reference) of ints, 64-bit ints or floats; a failure throws.
PyObject *listOf(const std::vector<int> &v);
PyObject *listOf(const std::vector<long> &v);
PyObject *listOf(const std::vector<double> &v);

// An int argument as the interpreter's parser converts one (format unit "i"): its errors,
// None refused.
int cIntArg(PyObject *value);

// A callback argument: the object itself (borrowed) when it can be called; otherwise throws
// ValueError "Supplied callback is not Callable".
PyObject *callableArg(PyObject *value);

}  // namespace zpy

// A problem argument (the source of copyControls): the solver handle of an initialised
// zelvo.problem; 0, or -1 with an error set.
int convertArgToProblem(PyObject *value, ZLVOprob *out);

// One poolcut object's handle; 0, or -1 with InterfaceError "Value is not a poolcut object".
int convertArgToPoolCut(PyObject *value, PoolCut **out);

// Solver functions of the method families (methods/families.cpp).
using RangeVectorFn = int (*)(ZLVOprob, double *, int64_t, int, int);
using RangeVectorNFn = int (*)(ZLVOprob, int, double *, int64_t, int, int);
// The same with a status first: 0 when the solver has no such vector (inside callbacks).
using RangeVectorStatusFn = int (*)(ZLVOprob, int *, double *, int64_t, int, int);
using CompressedFn = int (*)(ZLVOprob, int64_t *, int64_t, int *, int64_t, double *, int64_t,
                             int64_t, int64_t *, int, int);

// The control settings of a multistart job (`control` of msAddJob and msAddCustomPreset): a
// dict from lower-case control name to number, split in dictionary order into integer control
// ids and values and double control ids and values. `method` is the calling method's name,
// quoted by the messages. 0, or -1 with InterfaceError (or the interpreter's error) set.
int zpy_convertMultistartControls(PyObject *controls, const char *method,
                                  std::vector<int> &intIds, std::vector<int> &intValues,
                                  std::vector<int> &dblIds, std::vector<double> &dblValues);
