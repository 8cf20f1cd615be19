// Bodies of the deprecated lower-case methods of legacy/tables/loaders.py that no row describes
// whole: solutions handed in with the status the library answers (preset to "not loaded"), and
// the rows and columns presolve must keep, either list optional.
#include <cstdint>
#include <vector>

#include "frame/args.h"
#include "frame/array_frame.h"
#include "frame/outlist.h"
#include "frame/parse.h"
#include "problem/gateway.h"
#include "problem/problem.h"
#include "runtime/env.h"

namespace {

// The status a loader returns when the library writes none.
constexpr int kNotLoaded = -1;

// One solution vector: exactly `n` values when given, none (a null array) when not.
struct Vector {
    std::vector<double> values;
    Vector(const problem_s *p, PyObject *obj, const char *keyword, size_t n) {
        zpy::legacyArray<double>(p, obj, keyword, static_cast<int64_t>(n), values);
    }
    double *data() { return zpy::dataOrNull(values); }
    int64_t size() const { return static_cast<int64_t>(values.size()); }
};

}  // namespace

PyObject *legacy_loadlpsol(problem_s *p, PyObject *x, PyObject *slack, PyObject *duals,
                           PyObject *djs) {
    const size_t rows = zpy::attributeLength(p, ZLVO_ORIGINALROWS);
    const size_t cols = zpy::attributeLength(p, ZLVO_ORIGINALCOLS);
    Vector vx(p, x, "x", cols), vslack(p, slack, "slack", rows), vduals(p, duals, "duals", rows),
        vdjs(p, djs, "djs", cols);
    int status = kNotLoaded;
    zpy::callOrRaise(ZLVOloadlpsol_witharraysizes, "ZLVOloadlpsol_witharraysizes", p, vx.data(),
                     vx.size(), vslack.data(), vslack.size(), vduals.data(), vduals.size(),
                     vdjs.data(), vdjs.size(), &status);
    return PyLong_FromLong(status);
}

PyObject *legacy_loadmipsol(problem_s *p, PyObject *x) {
    const size_t cols = zpy::attributeLength(p, ZLVO_ORIGINALCOLS);
    if (zpy::isNone(x)) zpy::raiseInterfaceError("Must provide argument dsol");
    Vector vx(p, x, "x", cols);
    int status = kNotLoaded;
    zpy::callOrRaise(ZLVOloadmipsol_witharraysizes, "ZLVOloadmipsol_witharraysizes", p,
                     vx.data(), vx.size(), &status);
    return PyLong_FromLong(status);
}

PyObject *legacy_loadsecurevecs(problem_s *p, PyObject *rowind, PyObject *colind) {
    // A list not given is a count of -1: no rows (or columns) to keep.
    std::vector<int> rows, cols;
    const int64_t nrows = zpy::legacyArray<constraint_s>(p, rowind, "rowind", -1, rows);
    const int64_t ncols = zpy::legacyArray<var_s>(p, colind, "colind", -1, cols);
    zpy::callOrRaise(ZLVOloadsecurevecs_witharraysizes, "ZLVOloadsecurevecs_witharraysizes", p,
                     zpy::countTo<int>(nrows), zpy::countTo<int>(ncols), zpy::dataOrNull(rows),
                     static_cast<int64_t>(rows.size()), zpy::dataOrNull(cols),
                     static_cast<int64_t>(cols.size()));
    Py_RETURN_NONE;
}
