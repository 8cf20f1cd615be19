// Bodies of the deprecated lower-case methods of legacy/tables/loaders.py that no row describes
// whole: solutions handed in with the status the library answers (preset to "not loaded"), and
// the rows and columns presolve must keep, either list optional.
#include <cstdint>

#include "frame/args.h"
#include "frame/array_frame.h"
#include "frame/legacy.h"
#include "legacy/generated_legacy_loaders.h"
#include "problem/gateway.h"
#include "problem/legacyconv.h"
#include "problem/problem.h"
#include "runtime/env.h"

namespace {

// The status a loader returns when the library writes none.
constexpr int kNotLoaded = -1;

// One solution vector: exactly `n` values when given, none (a null array) when not.
struct Vector {
    LegacyArray<double> values{pyobj_double};
    Vector(const problem_s *p, PyObject *obj, size_t n) {
        int64_t count = static_cast<int64_t>(n);
        zpy::convertArray(values, p, &count, obj);
    }
};

}  // namespace

PyObject *legacy_loadlpsol(problem_s *p, PyObject *x, PyObject *slack, PyObject *duals,
                           PyObject *djs) {
    const size_t rows = zpy::attributeLength(p, ZLVO_ORIGINALROWS);
    const size_t cols = zpy::attributeLength(p, ZLVO_ORIGINALCOLS);
    Vector vx(p, x, cols), vslack(p, slack, rows), vduals(p, duals, rows), vdjs(p, djs, cols);
    int status = kNotLoaded;
    zpy::callOrRaise(ZLVOloadlpsol_witharraysizes, "ZLVOloadlpsol_witharraysizes", p,
                     vx.values.get(), vx.values.size(), vslack.values.get(),
                     vslack.values.size(), vduals.values.get(), vduals.values.size(),
                     vdjs.values.get(), vdjs.values.size(), &status);
    return PyLong_FromLong(status);
}

PyObject *legacy_loadmipsol(problem_s *p, PyObject *x) {
    const size_t cols = zpy::attributeLength(p, ZLVO_ORIGINALCOLS);
    if (zpy::isNone(x)) zpy::raiseInterfaceError("Must provide argument dsol");
    Vector vx(p, x, cols);
    int status = kNotLoaded;
    zpy::callOrRaise(ZLVOloadmipsol_witharraysizes, "ZLVOloadmipsol_witharraysizes", p,
                     vx.values.get(), vx.values.size(), &status);
    return PyLong_FromLong(status);
}

PyObject *legacy_loadsecurevecs(problem_s *p, PyObject *rowind, PyObject *colind) {
    // A list not given is a count of -1: no rows (or columns) to keep.
    LegacyArray<int> rows(pyobj_row), cols(pyobj_col);
    int64_t nrows = -1, ncols = -1;
    zpy::convertArray(rows, p, &nrows, rowind);
    zpy::convertArray(cols, p, &ncols, colind);
    zpy::callOrRaise(ZLVOloadsecurevecs_witharraysizes, "ZLVOloadsecurevecs_witharraysizes", p,
                     zpy::countTo<int>(nrows), zpy::countTo<int>(ncols), rows.get(), rows.size(),
                     cols.get(), cols.size());
    Py_RETURN_NONE;
}
