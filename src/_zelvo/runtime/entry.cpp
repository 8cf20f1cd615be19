// The throwing helpers of the entry-point error convention.
#include "runtime/entry.h"

#include "runtime/env.h"
#include "runtime/errors.h"
#include "runtime/helpers.h"

namespace zpy {

void raisePending() { throw nanobind::python_error(); }

void raise(PyObject *type, const char *text) {
    PyErr_SetString(type, text);
    raisePending();
}

void raiseArgumentError(const char *keyword) {
    std::string text = zpy_PyErr_ToString();
    PyErr_Format(zpy_interf_exc, "Error in argument '%s': %s", keyword, text.c_str());
    raisePending();
}

void libOrRaise(int rc, const char *name) {
    if (rc == 0) return;
    PyErr_Format(zpy_interf_exc, "Solver library call %s failed with code %d", name, rc);
    raisePending();
}

void envOrRaise(int rc) {
    if (rc == 0) return;
    setZlvoErr(nullptr);
    raisePending();
}

void startLibrary() {
    if (turnZLVOon(nullptr, false) != 0) raisePending();
}

int convertArgToFlag(PyObject *value, int *out) {
    if (!zpy_isIntegerObject(value)) {
        PyErr_SetString(zpy_interf_exc, "Value is not a bool");
        return -1;
    }
    int truth = PyObject_IsTrue(value);
    if (truth < 0) return -1;
    *out = truth;
    return 0;
}

}  // namespace zpy
