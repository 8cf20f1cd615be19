// Argument parsing of the generated camelCase entry points: they take their arguments by the
// vectorcall convention; a call with only positional arguments of a count the method accepts
// is taken as it comes, anything else goes through the interpreter's parser, whose errors
// users see. (The deprecated lower-case rows parse with zo_ParseTupleAndKeywords of
// runtime/kwparse.h.)
#pragma once

#include <cstdint>

#include "runtime/entry.h"

namespace zpy {

// The argument objects of a vectorcall into `slots` (borrowed; null for an argument not
// given), by the format of "O" units `format` ("OO|O") and its keyword list: `required`
// positional arguments at least, `total` at most. Throws the parser's error.
void gatherArgs(PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames, const char *format,
                char **kwlist, Py_ssize_t required, Py_ssize_t total, PyObject **slots);

}  // namespace zpy
