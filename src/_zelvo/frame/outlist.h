// Output lists: the deprecated lower-case methods hand array results back by refilling a list
// the caller passes in.
#pragma once

#include <cstdint>
#include <vector>

#include "problem/convert.h"
#include "problem/problem.h"
#include "runtime/entry.h"

namespace zpy {

// Refills `list` in place with one item per value, made by `item(i)` (a new reference, or null
// with an error pending): the list is made exactly `n` items long (items replaced in order,
// surplus ones removed from the end, missing ones appended) and stays the same object. A null
// or None `list` is skipped; anything but a list (or a subclass) raises ModelError "Unexpected
// argument to conv_arr2obj". Throws on failure; the items set before it stay.
template <typename Item>
void refillListWith(PyObject *list, Py_ssize_t n, Item item);

void checkOutputList(PyObject *list);
void setListItem(PyObject *list, Py_ssize_t i, PyObject *item);
void cutList(PyObject *list, Py_ssize_t n);

template <typename Item>
void refillListWith(PyObject *list, Py_ssize_t n, Item item) {
    if (list == nullptr || list == Py_None) return;
    checkOutputList(list);
    for (Py_ssize_t i = 0; i < n; ++i) setListItem(list, i, item(i));
    cutList(list, n);
}

// The same for numbers: floats or ints.
void refillList(PyObject *list, const std::vector<double> &values);
void refillList(PyObject *list, const std::vector<int> &values);

// The same for model objects: the constraints (rows) or variables (columns) of `p` at the
// given indices.
void refillRows(PyObject *list, const problem_s *p, const std::vector<int> &rows);
void refillColumns(PyObject *list, const problem_s *p, const std::vector<int> &columns);

// One-character strs.
void refillChars(PyObject *list, const std::vector<char> &values);

// An input array of the deprecated methods: nothing for a null or None `obj`; otherwise the
// items of `obj` by the element rule `Rule` (numbers, characters, or row, column or set
// indices given by ints, objects or names) into `out`. `count` is the length the array must
// have, or negative when the first array of its group fixes it: another length raises
// InterfaceError "Mismatched lengths in arguments: expected <count>, found <items>". Returns
// the count after the array. Throws.
int64_t joinLength(int64_t count, size_t size);
template <typename Rule>
int64_t legacyArray(const problem_s *p, PyObject *obj, const char *keyword, int64_t count,
                    std::vector<typename PyTypeTrait<Rule>::CType> &out) {
    if (obj == nullptr || obj == Py_None) return count;
    if (zpy_PyObject_to_vector<Rule>(p, keyword, out, obj, false) != 0) raisePending();
    return joinLength(count, out.size());
}

}  // namespace zpy
