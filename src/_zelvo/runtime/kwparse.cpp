// Argument parsing of the deprecated lower-case interface.
#include "runtime/kwparse.h"

#include <cstdarg>
#include <string>

#include "runtime/env.h"
#include "runtime/helpers.h"

namespace {

// Parses call arguments under the current keyword names and, when that fails, under older lists,
// with a warning when an older one works. The two public parsers with old names gather their
// variadic output pointers for vparseRenamed, which makes the attempts and decides which exception
// the caller sees. For methods that word their own errors, zo_ClearParseError drops the parser's
// refusal and the missing-argument functions raise a text of bounded length.
constexpr int kOldNamesMajor = 9;
constexpr int kOldNamesMinor = 5;
// The missing-argument texts stay within one message line.
constexpr size_t kMaxMessage = 255;

int vparse(PyObject *args, PyObject *kwargs, const char *format, const char *const *kwlist,
           va_list ap) {
    return PyArg_VaParseTupleAndKeywords(args, kwargs, format, const_cast<char **>(kwlist), ap);
}

// With 250 characters already in text, a piece of 8 adds only its first 5.
void appendBounded(std::string &text, const char *piece) {
    for (; *piece && text.size() < kMaxMessage; ++piece) text.push_back(*piece);
}

void raiseMissing(const std::string &text) {
    PyErr_SetString(zpy_interf_exc, text.c_str());
}

// Parses under the current names, then under each old list in turn; the first list that
// parses issues its deprecation. The error under the current names is the one reported when
// every list fails.
int vparseRenamed(PyObject *args, PyObject *kwargs, const char *format,
                  const char *const *kwlist, const OldKeywords *old, int nold, va_list ap) {
    // Each attempt reads a fresh copy, since a va_list cannot be used again once a callee has
    // taken arguments from it.
    va_list attempt;
    va_copy(attempt, ap);
    int ok = vparse(args, kwargs, format, kwlist, attempt);
    va_end(attempt);
    if (ok || nold <= 0) return ok;
    PyObject *type = nullptr, *value = nullptr, *tb = nullptr;
    // Sets the first error aside so that later attempts and the warning run with no exception
    // pending. From here on each path must either restore or release the three references.
    PyErr_Fetch(&type, &value, &tb);
    for (int i = 0; i < nold && !ok; ++i) {
        va_copy(attempt, ap);
        ok = vparse(args, kwargs, format, old[i].kwlist, attempt);
        va_end(attempt);
        if (!ok) PyErr_Clear();
        else if (warnDeprec(old[i].major, old[i].minor, old[i].text) != 0) {
            // The deprecation turned into an error is the call's failure.
            Py_XDECREF(type);
            Py_XDECREF(value);
            Py_XDECREF(tb);
            return 0;
        }
    }
    if (ok) {
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(tb);
    } else {
        // PyErr_Restore takes over the references, so this branch releases nothing.
        PyErr_Restore(type, value, tb);
    }
    return ok;
}

}  // namespace

const char *const kOldKeywordsText =
    "function called with old argument names: check the documentation for the new argument "
    "names";

int zo_ParseTupleAndKeywords(PyObject *args, PyObject *kwargs, const char *format,
                             const char *const *kwlist, const char *const *oldKwlist, ...) {
    const OldKeywords old{oldKwlist, kOldNamesMajor, kOldNamesMinor, kOldKeywordsText};
    va_list ap;
    va_start(ap, oldKwlist);
    int ok = vparseRenamed(args, kwargs, format, kwlist, &old, oldKwlist ? 1 : 0, ap);
    va_end(ap);
    return ok;
}

int zo_ParseTupleAndKeywordsOld(PyObject *args, PyObject *kwargs, const char *format,
                                const char *const *kwlist, const OldKeywords *old, int nold,
                                ...) {
    va_list ap;
    va_start(ap, nold);
    int ok = vparseRenamed(args, kwargs, format, kwlist, old, nold, ap);
    va_end(ap);
    return ok;
}

bool zo_ClearParseError() {
    // Needs a pending exception. UnicodeError is covered as a kind of ValueError, while a
    // deprecation turned into an error is a FutureWarning and matches none of the three.
    if (!PyErr_ExceptionMatches(PyExc_TypeError) && !PyErr_ExceptionMatches(PyExc_ValueError) &&
        !PyErr_ExceptionMatches(PyExc_OverflowError))
        return false;
    PyErr_Clear();
    return true;
}

int parseKeywordArgs(PyObject *kwargs, const char *format, const char *const *kwlist, ...) {
    if (!kwargs) return 1;
    // The parser insists on a tuple of positional arguments even when there are none.
    PyObject *empty = PyTuple_New(0);
    if (!empty) return 0;
    va_list ap;
    va_start(ap, kwlist);
    int ok = vparse(empty, kwargs, format, kwlist, ap);
    va_end(ap);
    Py_DECREF(empty);
    return ok;
}

void zo_PyErr_MissingArgs(const char *name, ...) {
    va_list ap;
    va_start(ap, name);
    // Reading one name ahead tells one from several: "a", null gives "Must provide argument a",
    // and "a", "b", null gives "Must provide arguments a, b". The final null must be passed as a
    // pointer, because variadic arguments are not converted.
    const char *next = va_arg(ap, const char *);
    std::string text = next ? "Must provide arguments " : "Must provide argument ";
    appendBounded(text, name);
    for (; next; next = va_arg(ap, const char *)) {
        appendBounded(text, ", ");
        appendBounded(text, next);
    }
    va_end(ap);
    raiseMissing(text);
}

void zo_PyErr_MissingArgsRange(const char *const *kwlist, int first, int last) {
    // An empty range, first equal to last, takes the plural text and names nothing.
    std::string text = last - first == 1 ? "Must provide argument" : "Must provide arguments";
    for (int i = first; i < last; ++i) {
        appendBounded(text, i == first ? " " : ", ");
        appendBounded(text, kwlist[i]);
    }
    raiseMissing(text);
}
