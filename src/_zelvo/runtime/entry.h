// The one error convention of the module's entry points.
//
// Helpers signal failure by throwing: a Python error is made pending and carried out as
// nanobind::python_error. Each entry point (generated from the method tables) has one barrier,
// ZPY_BEGIN/ZPY_END, that turns whatever was thrown back into the pending Python error and
// returns null. Helpers that return a code instead are the older form; new code throws.
#pragma once

#include <nanobind/nanobind.h>

#include <string>
#include <type_traits>

#include "runtime/zelvo.h"

// The cast of a METH_KEYWORDS function into a PyMethodDef slot.
#define ZPY_METH_KW(fn) reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(fn))

namespace zpy {

// Throws the pending Python error; one must be pending.
[[noreturn]] void raisePending();

// Sets `type` with `text` and throws it.
[[noreturn]] void raise(PyObject *type, const char *text);

// Converts one method argument with a scalar converter (0, or -1 with an error set); a failure
// becomes InterfaceError "Error in argument '<keyword>': <the converter's text>".
void raiseArgumentError(const char *keyword);
// Numbers of the model (bounds, right-hand sides, coefficients, limits) by their argument name:
// a NaN is refused in any of them, an infinite value (the solver's infinity or beyond) where no
// solve could use it (coefficients and limits). Other arguments pass unchecked. 0, or -1 with
// InterfaceError naming the argument (and, for the elements of an array, the element).
int checkModelNumbers(const char *keyword, const double *v, size_t n, bool elements);

template <typename T>
inline void convertArg(int (*conv)(PyObject *, T *), PyObject *obj, const char *keyword, T *out) {
    if (conv(obj, out) != 0) raiseArgumentError(keyword);
    if constexpr (std::is_same_v<T, double>) {
        if (checkModelNumbers(keyword, out, 1, false) != 0) raisePending();
    }
}
inline void convertArg(int (*conv)(PyObject *, std::string &), PyObject *obj, const char *keyword,
                       std::string *out) {
    if (conv(obj, *out) != 0) raiseArgumentError(keyword);
}

// A module function's library call that needs no solver entity: a non-zero code raises
// InterfaceError "Solver library call <name> failed with code <rc>".
void libOrRaise(int rc, const char *name);

// A module function's library call on the global environment: a non-zero code raises the
// environment's last error (InterfaceError).
void envOrRaise(int rc);

// Starts the solver library for a module function that needs it (one implicit level).
void startLibrary();

// A switch argument: any integer (bool included), true when non-zero; 0, or -1 with
// InterfaceError "Value is not a bool".
int convertArgToFlag(PyObject *value, int *out);

// A result tuple filled item by item: each item is a new reference, and a null one (with its
// error pending) throws before the next item is built.
class ResultTuple {
  public:
    explicit ResultTuple(Py_ssize_t n) : tuple_(nanobind::steal(PyTuple_New(n))) {
        if (!tuple_.is_valid()) raisePending();
    }
    void set(Py_ssize_t i, PyObject *item) {
        if (!item) raisePending();
        PyTuple_SET_ITEM(tuple_.ptr(), i, item);
    }
    PyObject *release() { return tuple_.release().ptr(); }

  private:
    nanobind::object tuple_;
};

}  // namespace zpy
