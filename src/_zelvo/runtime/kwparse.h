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

// Keyword names of an earlier release (same length and order as the current list) and the
// deprecation a call under them issues: "Deprecated in Zelvo <major>.<minor>: <text>".
struct OldKeywords {
    const char *const *kwlist;
    int major, minor;
    const char *text;
};
// The text of the deprecation of old argument names.
extern const char *const kOldKeywordsText;

// The same parse for a method whose names changed more than once: under `kwlist`, then under
// each of the `nold` lists of `old` in turn until one succeeds; that one issues its own
// deprecation. When every attempt fails, the error under the current names stands.
int zo_ParseTupleAndKeywordsOld(PyObject *args, PyObject *kwargs, const char *format,
                                const char *const *kwlist, const OldKeywords *old, int nold,
                                ...);

// After a failed parse: whether the pending exception is the parser's refusal of the
// arguments (too many or too few, a keyword the method does not have or given twice, a value
// its format unit does not take: TypeError, ValueError or OverflowError). When it is, it is
// cleared, so that a method with an argument message of its own raises that instead; any
// other exception (a deprecation turned into an error, MemoryError) stays pending.
bool zo_ClearParseError();

// Options that may only come by keyword: `kwargs` (null allowed: 1, outputs untouched) parsed
// under `format` (which begins with "|") against an empty positional tuple. Non-zero on
// success; 0 with the parser's exception set.
int parseKeywordArgs(PyObject *kwargs, const char *format, const char *const *kwlist, ...);

// InterfaceError "Must provide argument <name>" for one name, "Must provide arguments <a>, <b>,
// ..." for several; the names end with a null pointer. The text is cut at 255 characters.
void zo_PyErr_MissingArgs(const char *name, ...);
// The same naming kwlist[first] .. kwlist[last - 1].
void zo_PyErr_MissingArgsRange(const char *const *kwlist, int first, int last);
