/*
 * Turns the Python arguments of the deprecated methods into C values or throws. A method tests the
 * handle and the presence of its arguments first and converts afterwards. On a failed conversion
 * numberOf and indexOf keep the Python error that is pending, while int32Of, doubleOf and strOf
 * clear it and raise the caller's message instead.
 */
#include "legacy/nlargs.h"

#include <climits>
#include <cstring>

#include "frame/array_frame.h"
#include "runtime/entry.h"
#include "runtime/env.h"
#include "runtime/helpers.h"

namespace zpy::nl {

void requireNonlinear(const problem_s *p) {
    if (!p->slpprob || zpr_py_env.nlState <= 0)
        raiseInterfaceError("The nonlinear layer is not available for this problem");
}

void requireAll(std::initializer_list<PyObject *> args, const char *message) {
    for (PyObject *a : args)
        if (!a) raiseInterfaceError(message);
}

double numberOf(PyObject *obj, const char *message) {
    if (!obj || !(zpy_isIntegerObject(obj) || PyFloat_Check(obj))) raiseInterfaceError(message);
    const double v = PyFloat_AsDouble(obj);
    // -1.0 is also a valid value, so only a pending error marks failure: 10**400 ends here with
    // its OverflowError.
    if (v == -1.0 && PyErr_Occurred()) raisePending();
    return v;
}

const double *optionalNumber(PyObject *obj, double *slot, const char *message) {
    if (obj == Py_None) return nullptr;
    *slot = numberOf(obj, message);
    return slot;
}

int int32Of(PyObject *obj, const char *message) {
    if (!obj || PyFloat_Check(obj) || !PyIndex_Check(obj)) raiseInterfaceError(message);
    int overflow = 0;
    PyObject *index = PyNumber_Index(obj);
    // Beyond 64 bits this gives -1 with overflow set and no Python error, so the range test below
    // refuses it; 2**40 fits here and fails on INT_MAX.
    const long long v = index ? PyLong_AsLongLongAndOverflow(index, &overflow) : -1;
    Py_XDECREF(index);
    if (!index || (v == -1 && PyErr_Occurred())) {
        PyErr_Clear();
        raiseInterfaceError(message);
    }
    if (overflow != 0 || v < INT_MIN || v > INT_MAX) raiseInterfaceError(message);
    return static_cast<int>(v);
}

double doubleOf(PyObject *obj, const char *message) {
    if (!obj) raiseInterfaceError(message);
    const double v = PyFloat_AsDouble(obj);
    if (v == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        raiseInterfaceError(message);
    }
    return v;
}

std::string strOf(PyObject *obj, const char *message) {
    Py_ssize_t n = 0;
    const char *text = obj && PyUnicode_Check(obj) ? PyUnicode_AsUTF8AndSize(obj, &n) : nullptr;
    // Callers pass the text on as a C string, which would end early at an embedded NUL.
    if (!text || std::memchr(text, '\0', static_cast<size_t>(n))) {
        PyErr_Clear();
        raiseInterfaceError(message);
    }
    return std::string(text, static_cast<size_t>(n));
}

int indexOf(const problem_s *p, PyObject *obj, type_pyobj kind) {
    int index = -1;
    if (ObjInt2int(obj, p, &index, kind) != 0) raisePending();
    return index;
}

}  // namespace zpy::nl
