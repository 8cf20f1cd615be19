/*
 * Writes result vectors into a list the caller owns, and checks the lengths of input arrays. The
 * refill functions differ in how they make one item; refillListWith checks the list, passes each
 * new item to setListItem and lets cutList drop the surplus last. Model objects come from the
 * problem's own constraint and variable lists, looked up by index.
 */
#include "frame/outlist.h"

#include "runtime/env.h"

namespace zpy {

void checkOutputList(PyObject *list) {
    if (!PyList_Check(list)) raise(zpy_model_exc, "Unexpected argument to conv_arr2obj");
}

// Takes over the reference to `item`; a null one means that its maker failed and left an error
// pending.
void setListItem(PyObject *list, Py_ssize_t i, PyObject *item) {
    if (!item) raisePending();
    // A list that a converter's Python code shortened meanwhile is appended to instead.
    if (i < PyList_GET_SIZE(list)) {
        if (PyList_SetItem(list, i, item) != 0) raisePending();
        return;
    }
    const int rc = PyList_Append(list, item);
    // PyList_Append takes its own reference, while PyList_SetItem steals one even on failure, so
    // ours is released here before the result is tested.
    Py_DECREF(item);
    if (rc != 0) raisePending();
}

void cutList(PyObject *list, Py_ssize_t n) {
    if (PyList_GET_SIZE(list) > n && PyList_SetSlice(list, n, PyList_GET_SIZE(list), nullptr) != 0)
        raisePending();
}

void refillList(PyObject *list, const std::vector<double> &values) {
    refillListWith(list, static_cast<Py_ssize_t>(values.size()),
                   [&](Py_ssize_t i) { return PyFloat_FromDouble(values[size_t(i)]); });
}

void refillList(PyObject *list, const std::vector<int> &values) {
    refillListWith(list, static_cast<Py_ssize_t>(values.size()),
                   [&](Py_ssize_t i) { return PyLong_FromLong(values[size_t(i)]); });
}

namespace {

void refillObjects(PyObject *list, PyObject *objects, const std::vector<int> &indices) {
    refillListWith(list, static_cast<Py_ssize_t>(indices.size()), [&](Py_ssize_t i) {
        const int k = indices[size_t(i)];
        // PyList_GET_ITEM checks no bounds, so a bad index must stop here: with 3 objects, 2 is
        // the last one accepted.
        if (!objects || k < 0 || k >= PyList_GET_SIZE(objects)) {
            PyErr_Format(zpy_interf_exc, "Index out of range: %d", k);
            return static_cast<PyObject *>(nullptr);
        }
        PyObject *item = PyList_GET_ITEM(objects, k);
        Py_INCREF(item);
        return item;
    });
}

}  // namespace

void refillRows(PyObject *list, const problem_s *p, const std::vector<int> &rows) {
    refillObjects(list, p->constraints, rows);
}

void refillColumns(PyObject *list, const problem_s *p, const std::vector<int> &columns) {
    refillObjects(list, p->vars, columns);
}

void refillChars(PyObject *list, const std::vector<char> &values) {
    refillListWith(list, static_cast<Py_ssize_t>(values.size()), [&](Py_ssize_t i) {
        const char c = values[size_t(i)];
        return PyUnicode_FromStringAndSize(&c, 1);
    });
}

int64_t joinLength(int64_t count, size_t size) {
    const int64_t n = static_cast<int64_t>(size);
    if (count >= 0 && n != count) {
        PyErr_Format(zpy_interf_exc, "Mismatched lengths in arguments: expected %lld, found %lld",
                     static_cast<long long>(count), static_cast<long long>(n));
        raisePending();
    }
    return n;
}

}  // namespace zpy
