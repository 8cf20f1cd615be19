// The throwing helpers of the entry-point error convention.
#include "runtime/entry.h"

#include <cmath>
#include <cstring>

#include "runtime/env.h"
#include "runtime/errors.h"
#include "runtime/helpers.h"

namespace zpy {

// Turns status codes and pending Python errors into C++ exceptions. The throwing helpers first
// make sure an error is pending, then end in raisePending, which carries it out as
// nanobind::python_error. checkModelNumbers and convertArgToFlag follow the older form instead:
// they set the error and return -1, leaving the throw to a caller such as convertArg.
void raisePending() { throw nanobind::python_error(); }

void raise(PyObject *type, const char *text) {
    PyErr_SetString(type, text);
    raisePending();
}

void raiseArgumentError(const char *keyword) {
    // The text is read first because PyErr_Format replaces the pending error. With
    // convertArgToFlag as the converter, the message ends in ": Value is not a bool".
    std::string text = zpy_PyErr_ToString();
    PyErr_Format(zpy_interf_exc, "Error in argument '%s': %s", keyword, text.c_str());
    raisePending();
}

namespace {

struct NumberRule {
    const char *keyword;
    bool finite;  // an infinite value is refused too
};
// The arguments of the problem's methods that carry model data.
constexpr NumberRule kNumberRules[] = {
    {"lb", false},      {"ub", false},       {"bndval", false},  {"rhs", false},
    {"rng", false},     {"xval", false},     {"yval", false},    {"val", false},
    {"refval", false},  {"weight", false},   {"rowcoef", true},  {"objcoef", true},
    {"rowqcoef", true}, {"objqcoef", true},  {"coef", true},     {"limit", true},
    {"factor", true},   {"cutcoef", true},
};

}  // namespace

int checkModelNumbers(const char *keyword, const double *v, size_t n, bool elements) {
    const NumberRule *rule = nullptr;
    for (const NumberRule &r : kNumberRules)
        if (std::strcmp(r.keyword, keyword) == 0) rule = &r;
    if (!rule) return 0;
    for (size_t k = 0; k < n; ++k) {
        const bool nan = std::isnan(v[k]);
        // fabs makes the test cover both signs. An infinite "lb" therefore passes, an infinite
        // "coef" of either sign is refused, and NaN is refused for both. The first bad element
        // ends the scan, so the error names the lowest index.
        if (!nan && !(rule->finite && std::fabs(v[k]) >= ZLVO_INFINITY)) continue;
        const char *what = nan ? "NaN" : "infinite";
        if (elements)
            PyErr_Format(zpy_interf_exc, "Element %zu of argument '%s' is %s", k, keyword, what);
        else
            PyErr_Format(zpy_interf_exc, "Argument '%s' is %s", keyword, what);
        return -1;
    }
    return 0;
}

void libOrRaise(int rc, const char *name) {
    if (rc == 0) return;
    PyErr_Format(zpy_interf_exc, "Solver library call %s failed with code %d", name, rc);
    raisePending();
}

void envOrRaise(int rc) {
    if (rc == 0) return;
    // setZlvoErr keeps an error that is already pending and otherwise sets one, so raisePending
    // has something to throw.
    setZlvoErr(nullptr);
    raisePending();
}

void startLibrary() {
    if (turnZLVOon(nullptr, false) != 0) raisePending();
}

int convertArgToFlag(PyObject *value, int *out) {
    if (!zpy_isIntegerObject(value)) {
        PyErr_SetString(zpy_interf_exc, "Value is not a bool");
        return -1;
    }
    int truth = PyObject_IsTrue(value);
    if (truth < 0) return -1;
    *out = truth;
    return 0;
}

}  // namespace zpy
