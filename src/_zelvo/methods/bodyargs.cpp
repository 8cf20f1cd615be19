// Keyword parsing and length checks of the hand-written method bodies.
#include "methods/bodyargs.h"

#include <string>
#include <vector>

#include "runtime/env.h"

namespace zpy {

// Gives the hand-written method bodies their argument parsing and their check that parallel arrays
// agree in length. The parser writes to eight local pointers, which reach the caller's slots only
// after it succeeds. An optional argument the caller omitted arrives there as null, and a failure
// leaves as an exception.
void parseKeywords(PyObject *args, PyObject *kwargs, const char *format,
                   std::initializer_list<const char *> keywords,
                   std::initializer_list<PyObject **> slots) {
    std::vector<char *> kwlist;
    for (const char *k : keywords) kwlist.push_back(const_cast<char *>(k));
    // PyArg_ParseTupleAndKeywords finds the end of the keyword list by this null entry.
    kwlist.push_back(nullptr);
    PyObject *o[8] = {};
    if (slots.size() > 8) raise(PyExc_RuntimeError, "too many keywords");
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, format, kwlist.data(), &o[0], &o[1], &o[2],
                                     &o[3], &o[4], &o[5], &o[6], &o[7]))
        raisePending();
    size_t k = 0;
    for (PyObject **s : slots) *s = o[k++];
}

void checkSameLength(std::initializer_list<const char *> names,
                     std::initializer_list<size_t> sizes) {
    // Read unconditionally, so callers must pass at least one size.
    const size_t first = *sizes.begin();
    bool same = true;
    for (size_t s : sizes) same = same && s == first;
    if (same) return;
    std::string text = "Arguments ";
    size_t k = 0;
    for (const char *n : names) {
        if (k > 0) text += (k + 1 == names.size()) ? " and " : ", ";
        text += "'" + std::string(n) + "'";
        ++k;
    }
    text += " must have the same length";
    raise(zpy_interf_exc, text.c_str());
}

}  // namespace zpy
