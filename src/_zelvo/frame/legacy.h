// Steps of the frame of the deprecated lower-case methods over the converters of the
// deprecated interface (problem/legacyconv.h): input arrays, output lists and 64-bit values
// for 32-bit library arguments. Every helper throws (the entry point's barrier turns it into
// the pending Python error).
#pragma once

#include <cstdint>
#include <vector>

#include "problem/legacyconv.h"
#include "problem/problem.h"
#include "runtime/entry.h"

namespace zpy {

// Whether an object parameter was not given or is None.
inline bool isNone(PyObject *value) { return value == nullptr || value == Py_None; }

// A 64-bit parameter handed to the library's 32-bit parameter: InterfaceError "Index out of
// range: <value>" outside the 32-bit range, never a truncated value.
int int32Arg(long long value);

// An input array: nothing for a null or None `obj`; otherwise its items by the array's kind
// into `array`. `count` is the length the array must have, or negative when the first array
// of its group fixes it (then it receives the length): another length raises InterfaceError
// "Mismatched lengths in arguments: expected <count>, found <items>".
template <typename T>
void convertArray(LegacyArray<T> &array, const problem_s *p, int64_t *count, PyObject *obj) {
    if (array.convert(p, count, obj) != 0) raisePending();
}

// An output array of `n` zeroed elements for a given (not None) output list; none otherwise.
template <typename T>
void allocateFor(LegacyArray<T> &array, PyObject *list, int64_t n) {
    if (!isNone(list) && array.allocate(n) != 0) raisePending();
}

// Refills the caller's list in place with the `n` elements of `data` of `kind`: the list ends
// exactly n items long and stays the same object; a null or None list is skipped; anything
// but a list raises ModelError "Unexpected argument to conv_arr2obj".
void refill(const problem_s *p, PyObject *list, int64_t n, const void *data, type_pyobj kind);
template <typename T>
void refill(const problem_s *p, PyObject *list, const LegacyArray<T> &array, type_pyobj kind) {
    refill(p, list, array.size(), array.get(), kind);
}
inline void refill(const problem_s *p, PyObject *list, const std::vector<double> &values) {
    refill(p, list, static_cast<int64_t>(values.size()), values.data(), pyobj_double);
}
inline void refill(const problem_s *p, PyObject *list, const std::vector<int> &values,
                   type_pyobj kind) {
    refill(p, list, static_cast<int64_t>(values.size()), values.data(), kind);
}

}  // namespace zpy
