// Linked model objects of a problem by position: getVariable, getConstraint, getSOS.
#include "problem/convert.h"
#include "runtime/env.h"
#include "runtime/helpers.h"
#include "problem/problem.h"

namespace nb = nanobind;

namespace {

// Returns linked objects from one of a problem's three lists, chosen by a range, a single position
// or an arbitrarily nested container of positions. Ranges and the no-argument case give a new
// list, a single integer gives the object itself, and a container is flattened by the shared
// traversal, which calls back once per leaf to check the position and append the object.
bool isIndexInt(PyObject *o) {
    return zpy_isIntegerObject(o);
}

struct ItemsState {
    PyObject *src;
    PyObject *out;
};

// A return of -1, with the exception already set, makes the whole lookup fail and drops the partly
// built list.
int appendItem(problem_s *, PyObject *leaf, void *state) {
    ItemsState *s = static_cast<ItemsState *>(state);
    if (!isIndexInt(leaf)) {
        PyErr_SetString(zpy_model_exc, "Error in index list(s): must contain only integers");
        return -1;
    }
    Py_ssize_t i = PyNumber_AsSsize_t(leaf, PyExc_IndexError);
    if (i == -1 && PyErr_Occurred()) return -1;
    // Negative positions are refused rather than counted from the end as in Python.
    if (i < 0 || i >= PyList_GET_SIZE(s->src)) {
        PyErr_SetString(PyExc_IndexError, "list index out of range");
        return -1;
    }
    return PyList_Append(s->out, PyList_GET_ITEM(s->src, i));
}

}  // namespace

// getVariable, getConstraint and getSOS (`which` 0, 1, 2): linked objects by position.
PyObject *problem_getObjects(problem_s *p, PyObject *index, int first, int last, int which) {
    PyObject *list = which == 0 ? p->vars : which == 1 ? p->constraints : p->sos;
    Py_ssize_t n = PyList_GET_SIZE(list);
    if (index == Py_None) index = nullptr;
    const char *both =
        "Parameters 'first' and 'last' cannot be specified if 'index' is also "
        "specified";
    const char *nonneg = "Parameters 'first' and 'last' must be both nonnegative when specified";
    // A negative value means not given, so giving only one of the two is an error.
    if (first >= 0 || last >= 0) {
        if (index) return PyErr_SetString(zpy_model_exc, both), nullptr;
        if (first < 0 || last < 0) return PyErr_SetString(zpy_model_exc, nonneg), nullptr;
        // first may be one past last, which gives an empty list: 3 and 2 pass, 4 and 2 do not.
        if (first >= n || last >= n || first > last + 1) {
            PyErr_SetString(zpy_model_exc, "Parameters 'first' and 'last' are out of range");
            return nullptr;
        }
        return PyList_GetSlice(list, first, last + 1);
    }
    if (!index) return PyList_GetSlice(list, 0, n);
    if (isIndexInt(index)) {
        Py_ssize_t i = PyNumber_AsSsize_t(index, PyExc_IndexError);
        if (i == -1 && PyErr_Occurred()) return nullptr;
        if (i < 0 || i >= n) {
            PyErr_SetString(PyExc_IndexError, "list index out of range");
            return nullptr;
        }
        return Py_NewRef(PyList_GET_ITEM(list, i));
    }
    nb::object out = nb::steal(PyList_New(0));
    ItemsState s{list, out.ptr()};
    if (forEachNestedObject(p, index, appendItem, &s, 32) != 0) return nullptr;
    return out.release().ptr();
}
