// Argument parsing of the deprecated lower-case interface: keyword names of earlier releases,
// keyword-only options and the errors for required arguments that were omitted.
#pragma once

#include "runtime/zelvo.h"

// Parses `args` and `kwargs` under `format` and the current keyword names `kwlist`; when that
// fails and `oldKwlist` (same length and order, null when the method has none) is given, parses
// again under the old names. A call that succeeds only under the old names issues the
// DeprecationWarning "Deprecated in Zelvo 9.5: function called with old argument names: check
// the documentation for the new argument names" (an error when the warnings filter turns it
// into one). When both attempts fail, the error of the attempt under the current names stands.
// Non-zero on success; 0 with an exception set.
int zo_ParseTupleAndKeywords(PyObject *args, PyObject *kwargs, const char *format,
                             const char *const *kwlist, const char *const *oldKwlist, ...);

// Options that may only come by keyword: `kwargs` (null allowed: 1, outputs untouched) parsed
// under `format` (which begins with "|") against an empty positional tuple. Non-zero on
// success; 0 with the parser's exception set.
int parseKeywordArgs(PyObject *kwargs, const char *format, const char *const *kwlist, ...);

// InterfaceError "Must provide argument <name>" for one name, "Must provide arguments <a>, <b>,
// ..." for several; the names end with a null pointer. The text is cut at 255 characters.
void zo_PyErr_MissingArgs(const char *name, ...);
// The same naming kwlist[first] .. kwlist[last - 1].
void zo_PyErr_MissingArgsRange(const char *const *kwlist, int first, int last);
