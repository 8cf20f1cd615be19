// Argument parsing of the deprecated lower-case interface.
#include "runtime/kwparse.h"

#include <cstdarg>
#include <string>

#include "runtime/env.h"
#include "runtime/helpers.h"

namespace {

constexpr int kOldNamesMajor = 9;
constexpr int kOldNamesMinor = 5;
constexpr const char *kOldNamesText =
    "function called with old argument names: check the documentation for the new argument "
    "names";
// The missing-argument texts stay within one message line.
constexpr size_t kMaxMessage = 255;

int vparse(PyObject *args, PyObject *kwargs, const char *format, const char *const *kwlist,
           va_list ap) {
    return PyArg_VaParseTupleAndKeywords(args, kwargs, format, const_cast<char **>(kwlist), ap);
}

void appendBounded(std::string &text, const char *piece) {
    for (; *piece && text.size() < kMaxMessage; ++piece) text.push_back(*piece);
}

void raiseMissing(const std::string &text) {
    PyErr_SetString(zpy_interf_exc, text.c_str());
}

}  // namespace

int zo_ParseTupleAndKeywords(PyObject *args, PyObject *kwargs, const char *format,
                             const char *const *kwlist, const char *const *oldKwlist, ...) {
    va_list first, second;
    va_start(first, oldKwlist);
    va_copy(second, first);
    int ok = vparse(args, kwargs, format, kwlist, first);
    va_end(first);
    if (ok || !oldKwlist) {
        va_end(second);
        return ok;
    }
    // The error under the current names is the one to report should the old names fail too.
    PyObject *type = nullptr, *value = nullptr, *tb = nullptr;
    PyErr_Fetch(&type, &value, &tb);
    ok = vparse(args, kwargs, format, oldKwlist, second);
    va_end(second);
    if (!ok) {
        PyErr_Clear();
        PyErr_Restore(type, value, tb);
        return 0;
    }
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(tb);
    return warnDeprec(kOldNamesMajor, kOldNamesMinor, kOldNamesText) != 0 ? 0 : ok;
}

int parseKeywordArgs(PyObject *kwargs, const char *format, const char *const *kwlist, ...) {
    if (!kwargs) return 1;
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
    std::string text = last - first == 1 ? "Must provide argument" : "Must provide arguments";
    for (int i = first; i < last; ++i) {
        appendBounded(text, i == first ? " " : ", ");
        appendBounded(text, kwlist[i]);
    }
    raiseMissing(text);
}
