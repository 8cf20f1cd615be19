// Argument parsing of the generated entry points.
//
// The camelCase rows take their arguments by the vectorcall convention: a call with only
// positional arguments of a count the method accepts is taken as it comes, anything else goes
// through the interpreter's parser, whose errors users see. The deprecated lower-case rows
// parse their format with the interpreter's parser under the current keywords and then under
// the keywords of earlier releases.
#pragma once

#include <cstdint>

#include "runtime/entry.h"

// The functions of the generated rows are instances of the entry templates, made whole where
// they are named so that a trace, a debugger or a search for a method lands on its own name.
#define ZPY_ROW [[gnu::always_inline]] inline

namespace zpy {

// The argument objects of a vectorcall into `slots` (borrowed; null for an argument not
// given), by the format of "O" units `format` ("OO|O") and its keyword list: `required`
// positional arguments at least, `total` at most. Throws the parser's error.
void gatherArgs(PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames, const char *format,
                char **kwlist, Py_ssize_t required, Py_ssize_t total, PyObject **slots);

// The warning of a call that names its arguments by the keywords of an earlier release.
extern const char *const kOldKeywordsWarning;

// The second attempt of parseLegacyArgs: the first attempt's error is pending. Parsing under
// the old keywords by `parse` succeeds: the first error is dropped and the old-keywords
// warning issued (an exception when warnings are errors); it fails: the first error is
// raised again. Throws on failure.
void retryOldKeywords(bool (*parse)(void *), void *closure);

// Parses `args` and `kwargs` by `format` into the addresses `out` (the interpreter's units),
// under `kwlist`; when that fails and the method has `oldkwlist` (the keywords of an earlier
// release, same order), under those, with the old-keywords warning. Throws the error of the
// attempt under the current keywords when both fail.
template <typename... Out>
void parseLegacyArgs(PyObject *args, PyObject *kwargs, const char *format, char **kwlist,
                     char **oldkwlist, Out *...out) {
    if (PyArg_ParseTupleAndKeywords(args, kwargs, format, kwlist, out...)) return;
    if (!oldkwlist) raisePending();
    auto again = [&]() -> bool {
        return PyArg_ParseTupleAndKeywords(args, kwargs, format, oldkwlist, out...) != 0;
    };
    retryOldKeywords([](void *c) { return (*static_cast<decltype(again) *>(c))(); }, &again);
}

// Whether an object parameter was not given or is None.
inline bool isNone(PyObject *value) { return value == nullptr || value == Py_None; }

// A 64-bit parameter handed to the library's 32-bit parameter: InterfaceError "Index out of
// range: <value>" outside the 32-bit range, never a truncated value.
int int32Arg(long long value);

}  // namespace zpy
