// Argument tests of the deprecated nonlinear and multistart methods whose wrong arguments
// raise a message of their own: they take every argument as an optional object and test it
// here. Every helper throws (the entry point's barrier turns it into the pending error).
#pragma once

#include <initializer_list>
#include <string>

#include "problem/legacyconv.h"
#include "problem/problem.h"

namespace zpy::nl {

// The problem's nonlinear-layer handle must exist: a callback's view of a problem, or a
// module without the nonlinear layer, has none, and its ZSLP calls are refused.
void requireNonlinear(const problem_s *p);

// Every argument given (not absent; None counts as given), else InterfaceError `message`.
void requireAll(std::initializer_list<PyObject *> args, const char *message);

// A number (an int, a NumPy signed integer scalar or a float) as a double; anything else
// raises InterfaceError `message`, a conversion that fails its own error.
double numberOf(PyObject *obj, const char *message);

// None: null; otherwise numberOf into *slot.
const double *optionalNumber(PyObject *obj, double *slot, const char *message);

// A 32-bit integer (an int or an object with __index__, not a float); anything else, or a
// value outside 32 bits, raises InterfaceError `message`.
int int32Of(PyObject *obj, const char *message);

// A float argument ("d" of the parser: anything float() of the interpreter's parser takes).
double doubleOf(PyObject *obj, const char *message);

// The UTF-8 text of a str without NUL characters; anything else raises `message`.
std::string strOf(PyObject *obj, const char *message);

// A row, column or set index given by an int, a model object or a name.
int indexOf(const problem_s *p, PyObject *obj, type_pyobj kind);

}  // namespace zpy::nl
