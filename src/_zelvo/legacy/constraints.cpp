// Bodies of the deprecated lower-case methods of legacy/tables/constraints.py that no row
// describes whole: the deletion of indicators over a row range, and the two-call getters of
// piecewise-linear and general constraints.
#include <cstdint>

#include "frame/args.h"
#include "frame/array_frame.h"
#include "frame/legacy.h"
#include "legacy/fetch.h"
#include "legacy/generated_legacy_constraints.h"
#include "problem/gateway.h"
#include "problem/problem.h"
#include "runtime/env.h"

namespace {

// An int argument as the parser's "i" takes it (its TypeError and OverflowError included).
int intArgument(PyObject *obj) {
    int value = 0;
    // PyArg_Parse returns 0 with the Python error already set, so raisePending only has to carry
    // that error out; `value` is never returned unset.
    if (!PyArg_Parse(obj, "i", &value)) zpy::raisePending();
    return value;
}

}  // namespace

// Deletes the indicators of rows first..last, both ends included. Only a null pointer counts as an
// absent end here: a None object would reach the parser in intArgument and fail with TypeError.
PyObject *legacy_delindicators(problem_s *p, PyObject *first, PyObject *last) {
    // Read before the ends are parsed, because the default of `last` and the upper bound both
    // depend on it. With no rows the default would be -1, hence the separate refusal.
    const int64_t rows = zpy::readIntAttrib(p, ZLVO_ROWS);
    if (rows == 0) zpy::raiseInterfaceError("No rows in problem, cannot use delindicators()");
    // Absent ends cover all rows.
    const int64_t f = first ? intArgument(first) : 0;
    // With 5 rows and only first=2 given, the range becomes 2..4; first=5 gives 5..4 and is
    // refused below as f > l.
    const int64_t l = last ? intArgument(last) : rows - 1;
    if (f < 0 || f > l || l >= rows)
        zpy::raiseInterfaceError("Arguments first and last must be such that first <= last "
                                 "and must be within the range of rows");
    zpy::callOrRaise(ZLVOdelindicators, "ZLVOdelindicators", p, static_cast<int>(f),
                     static_cast<int>(l));
    Py_RETURN_NONE;
}

// Calls the same solver function twice: once without arrays to learn the number of points, then
// with arrays sized from that answer and `maxpoints`. The caller's objects are refilled only after
// the second call has succeeded.
PyObject *legacy_getpwlcons(problem_s *p, PyObject *colind, PyObject *resultant, PyObject *start,
                            PyObject *xval, PyObject *yval, long long maxpoints, PyObject *first,
                            PyObject *last) {
    const zpy_legacy::IndexRange range = zpy_legacy::indexRange(
        p, first, last, pyobj_row, "Empty range of piecewise linear constraints requested");
    const int64_t n = range.count();
    zpy_legacy::checkCapacity(maxpoints);
    // The sizing call checks the range before anything is allocated for it.
    int64_t npoints = 0;
    // Every array is null with size 0 and the capacity is 0, so this call has only `npoints` to
    // fill in.
    zpy::callOrRaise(ZLVOgetpwlcons64_witharraysizes, "ZLVOgetpwlcons64_witharraysizes", p,
                     nullptr, int64_t{0}, nullptr, int64_t{0}, nullptr, int64_t{0}, nullptr,
                     int64_t{0}, nullptr, int64_t{0}, int64_t{0}, &npoints, range.first,
                     range.last);
    const int64_t cap = zpy_legacy::clampCapacity(maxpoints, npoints);
    LegacyArray<int> cols(pyobj_col), results(pyobj_col);
    LegacyArray<int64_t> starts(pyobj_int64);
    LegacyArray<double> xs(pyobj_double), ys(pyobj_double);
    zpy::allocateFor(cols, colind, n);
    zpy::allocateFor(results, resultant, n);
    // One element more than there are constraints, so that the last one has an end as well: 3
    // constraints take 4 starts.
    zpy::allocateFor(starts, start, n + 1);
    zpy::allocateFor(xs, xval, cap);
    zpy::allocateFor(ys, yval, cap);
    // Each array goes with its own size, and `cap` limits the points. `npoints` is passed again,
    // so the values used below are those of this call.
    zpy::callOrRaise(ZLVOgetpwlcons64_witharraysizes, "ZLVOgetpwlcons64_witharraysizes", p,
                     cols.get(), cols.size(), results.get(), results.size(), starts.get(),
                     starts.size(), xs.get(), xs.size(), ys.get(), ys.size(), cap, &npoints,
                     range.first, range.last);
    // Limits the refill of both point arrays to the same number of entries, worked out from the
    // reported count and the capacity.
    const int64_t points = zpy_legacy::filled(npoints, cap);
    zpy::refill(p, colind, cols, pyobj_col);
    zpy::refill(p, resultant, results, pyobj_col);
    zpy::refill(p, start, starts, pyobj_int64);
    zpy::refill(p, xval, points, xs.get(), pyobj_double);
    zpy::refill(p, yval, points, ys.get(), pyobj_double);
    // Returns the count the solver reported, not `points`, so a caller who set a small `maxpoints`
    // can compare it with what was received.
    return PyLong_FromLongLong(static_cast<long long>(npoints));
}

// Works like legacy_getpwlcons, but with two independent variable-length parts, columns and
// values, each with its own limit, start array and count.
PyObject *legacy_getgencons(problem_s *p, PyObject *contype, PyObject *resultant,
                            PyObject *colstart, PyObject *colind, long long maxcols,
                            PyObject *valstart, PyObject *val, long long maxvals, PyObject *first,
                            PyObject *last) {
    const zpy_legacy::IndexRange range = zpy_legacy::indexRange(
        p, first, last, pyobj_row, "Empty range of general constraints requested");
    const int64_t n = range.count();
    zpy_legacy::checkCapacity(maxcols);
    zpy_legacy::checkCapacity(maxvals);
    int64_t ncols = 0, nvals = 0;
    // Sizes both parts in one call: null arrays and zero capacities leave only `ncols` and `nvals`
    // to be filled in.
    zpy::callOrRaise(ZLVOgetgencons64_witharraysizes, "ZLVOgetgencons64_witharraysizes", p,
                     nullptr, int64_t{0}, nullptr, int64_t{0}, nullptr, int64_t{0}, nullptr,
                     int64_t{0}, int64_t{0}, &ncols, nullptr, int64_t{0}, nullptr, int64_t{0},
                     int64_t{0}, &nvals, range.first, range.last);
    const int64_t capCols = zpy_legacy::clampCapacity(maxcols, ncols);
    // Clamped separately from the columns, so a tight limit on one part does not shorten the
    // other.
    const int64_t capVals = zpy_legacy::clampCapacity(maxvals, nvals);
    LegacyArray<int> types(pyobj_int), results(pyobj_col), cols(pyobj_col);
    LegacyArray<int64_t> colStarts(pyobj_int64), valStarts(pyobj_int64);
    LegacyArray<double> vals(pyobj_double);
    zpy::allocateFor(types, contype, n);
    zpy::allocateFor(results, resultant, n);
    zpy::allocateFor(colStarts, colstart, n + 1);
    zpy::allocateFor(cols, colind, capCols);
    // Both start arrays have n + 1 elements whatever the capacities are; the limits apply only to
    // `cols` and `vals`.
    zpy::allocateFor(valStarts, valstart, n + 1);
    zpy::allocateFor(vals, val, capVals);
    zpy::callOrRaise(ZLVOgetgencons64_witharraysizes, "ZLVOgetgencons64_witharraysizes", p,
                     types.get(), types.size(), results.get(), results.size(), colStarts.get(),
                     colStarts.size(), cols.get(), cols.size(), capCols, &ncols,
                     valStarts.get(), valStarts.size(), vals.get(), vals.size(), capVals,
                     &nvals, range.first, range.last);
    zpy::refill(p, contype, types, pyobj_int);
    zpy::refill(p, resultant, results, pyobj_col);
    zpy::refill(p, colstart, colStarts, pyobj_int64);
    // Only the two variable-length arrays need an explicit length here; the others are handed back
    // at the size they were allocated with.
    zpy::refill(p, colind, zpy_legacy::filled(ncols, capCols), cols.get(), pyobj_col);
    zpy::refill(p, valstart, valStarts, pyobj_int64);
    zpy::refill(p, val, zpy_legacy::filled(nvals, capVals), vals.get(), pyobj_double);
    // The pair is (columns, values) as reported by the second call, without clamping to `maxcols`
    // or `maxvals`.
    zpy::ResultTuple result(2);
    result.set(0, PyLong_FromLongLong(static_cast<long long>(ncols)));
    result.set(1, PyLong_FromLongLong(static_cast<long long>(nvals)));
    return result.release();
}
