#include "frame/parse.h"


namespace zpy {

namespace {

// The most argument objects one generated parser takes; the generator refuses more.
constexpr Py_ssize_t kMaxSlots = 32;

// The interpreter's parser over a tuple and a dict made from the vectorcall; the format has
// `total` units and the parser fills that many of the slots passed.
void parseByInterpreter(PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames,
                        const char *format, char **kwlist, PyObject **s) {
    nanobind::object tuple = nanobind::steal(PyTuple_New(nargs));
    if (!tuple.is_valid()) raisePending();
    for (Py_ssize_t i = 0; i < nargs; ++i) {
        Py_INCREF(args[i]);
        PyTuple_SET_ITEM(tuple.ptr(), i, args[i]);
    }
    nanobind::object dict;
    if (kwnames) {
        dict = nanobind::steal(PyDict_New());
        if (!dict.is_valid()) raisePending();
        const Py_ssize_t nkw = PyTuple_GET_SIZE(kwnames);
        for (Py_ssize_t i = 0; i < nkw; ++i)
            if (PyDict_SetItem(dict.ptr(), PyTuple_GET_ITEM(kwnames, i), args[nargs + i]) != 0)
                raisePending();
    }
    if (!PyArg_ParseTupleAndKeywords(tuple.ptr(), dict.ptr(), format, kwlist, &s[0], &s[1], &s[2], &s[3], &s[4], &s[5], &s[6], &s[7], &s[8], &s[9], &s[10], &s[11], &s[12], &s[13], &s[14], &s[15], &s[16], &s[17], &s[18], &s[19], &s[20], &s[21], &s[22], &s[23], &s[24], &s[25], &s[26], &s[27], &s[28], &s[29], &s[30], &s[31]))
        raisePending();
}

}  // namespace

void gatherArgs(PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames, const char *format,
                char **kwlist, Py_ssize_t required, Py_ssize_t total, PyObject **slots) {
    nargs = PyVectorcall_NARGS(nargs);
    if ((!kwnames || PyTuple_GET_SIZE(kwnames) == 0) && nargs >= required && nargs <= total) {
        for (Py_ssize_t i = 0; i < nargs; ++i) slots[i] = args[i];
        return;
    }
    PyObject *all[kMaxSlots] = {};
    parseByInterpreter(args, nargs, kwnames, format, kwlist, all);
    for (Py_ssize_t i = 0; i < total && i < kMaxSlots; ++i) slots[i] = all[i];
}

}  // namespace zpy
