/*
 * Turns failed checks and solver failures into thrown errors for entry points that take arrays: a
 * raiser leaves a Python error pending and then throws, so callers have no return code to test.
 */
#include "frame/array_frame.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "problem/convert.h"
#include "problem/gateway.h"
#include "runtime/env.h"
#include "runtime/helpers.h"

namespace zpy {

void raiseUnlinkedObjects(const char *method) {
    PyErr_Format(zpy_interf_exc, "Cannot call problem.%s on problems with unlinked objects",
                 method);
    raisePending();
}

void raiseInterfaceError(const char *text) {
    raise(zpy_interf_exc, text);
}

int64_t readIntAttrib(const problem_s *p, int id) {
    int64_t value = 0;
    if (callGetIntAttrib64(p, id, &value) != 0) zlvoapi::raiseSolverError(p);
    return value;
}

void distinctIndices(std::vector<int> &v) {
    // std::unique removes adjacent repeats alone, so the sort must come first: {3, 1, 3} becomes
    // {1, 3, 3}, then {1, 3}.
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

void refuseNonlinearObjective(const problem_s *p) {
    if (p->nlObjective)
        raise(zpy_model_exc,
              "Quadratic and nonlinear objectives are not supported in multi-objective problems");
}

void raiseCountOverflow(int64_t count) {
    PyErr_Format(PyExc_OverflowError, "%" PRId64 " elements are too many for the solver", count);
    raisePending();
}

}  // namespace zpy
