// Output lists: the deprecated lower-case methods hand array results back by refilling a list
// the caller passes in.
#pragma once

#include <vector>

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

// An input array of the deprecated methods: the items of `obj` (a list, tuple, iterator or
// sequence of numbers) as doubles, exactly `n` of them, else InterfaceError "Mismatched
// lengths in arguments: expected <n>, found <items>". Throws.
std::vector<double> exactDoubles(const problem_s *p, PyObject *obj, const char *keyword,
                                 size_t n);

}  // namespace zpy
