// Bodies of the deprecated lower-case methods of legacy/tables/constraints.py that no row
// describes whole: the deletion of indicators over a row range, and the two-call getters of
// piecewise-linear and general constraints.
#include <cstdint>
#include <vector>

#include "frame/args.h"
#include "frame/array_frame.h"
#include "frame/outlist.h"
#include "frame/parse.h"
#include "legacy/fetch.h"
#include "problem/gateway.h"
#include "problem/problem.h"
#include "runtime/env.h"

using zpy_legacy::Wanted;

namespace {

// An int argument as the parser's "i" takes it (its TypeError and OverflowError included).
int intArgument(PyObject *obj) {
    int value = 0;
    if (!PyArg_Parse(obj, "i", &value)) zpy::raisePending();
    return value;
}

}  // namespace

PyObject *legacy_delindicators(problem_s *p, PyObject *first, PyObject *last) {
    const int64_t rows = zpy::readIntAttrib(p, ZLVO_ROWS);
    if (rows == 0) zpy::raiseInterfaceError("No rows in problem, cannot use delindicators()");
    // Absent ends cover all rows.
    const int64_t f = first ? intArgument(first) : 0;
    const int64_t l = last ? intArgument(last) : rows - 1;
    if (f < 0 || f > l || l >= rows)
        zpy::raiseInterfaceError("Arguments first and last must be such that first <= last "
                                 "and must be within the range of rows");
    zpy::callOrRaise(ZLVOdelindicators, "ZLVOdelindicators", p, static_cast<int>(f),
                     static_cast<int>(l));
    Py_RETURN_NONE;
}

PyObject *legacy_getpwlcons(problem_s *p, PyObject *colind, PyObject *resultant, PyObject *start,
                            PyObject *xval, PyObject *yval, long long maxpoints, PyObject *first,
                            PyObject *last) {
    const zpy_legacy::IndexRange range = zpy_legacy::indexRange(
        p, first, last, pyobj_row, "Empty range of piecewise linear constraints requested");
    const int64_t n = range.count();
    zpy_legacy::checkCapacity(maxpoints);
    // The sizing call checks the range before anything is allocated for it.
    int64_t npoints = 0;
    zpy::callOrRaise(ZLVOgetpwlcons64_witharraysizes, "ZLVOgetpwlcons64_witharraysizes", p,
                     nullptr, int64_t{0}, nullptr, int64_t{0}, nullptr, int64_t{0}, nullptr,
                     int64_t{0}, nullptr, int64_t{0}, int64_t{0}, &npoints, range.first,
                     range.last);
    const int64_t cap = zpy_legacy::clampCapacity(maxpoints, npoints);
    Wanted<int> cols(colind, n), results(resultant, n);
    Wanted<int64_t> starts(start, n + 1);
    Wanted<double> xs(xval, cap), ys(yval, cap);
    zpy::callOrRaise(ZLVOgetpwlcons64_witharraysizes, "ZLVOgetpwlcons64_witharraysizes", p,
                     cols.data(), cols.size(), results.data(), results.size(), starts.data(),
                     starts.size(), xs.data(), xs.size(), ys.data(), ys.size(), cap, &npoints,
                     range.first, range.last);
    const size_t points = zpy_legacy::filled(npoints, cap);
    xs.keep(points);
    ys.keep(points);
    zpy::refillColumns(colind, p, cols.values);
    zpy::refillColumns(resultant, p, results.values);
    zpy_legacy::refillOffsets(start, starts.values);
    zpy::refillList(xval, xs.values);
    zpy::refillList(yval, ys.values);
    return PyLong_FromLongLong(static_cast<long long>(npoints));
}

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
    zpy::callOrRaise(ZLVOgetgencons64_witharraysizes, "ZLVOgetgencons64_witharraysizes", p,
                     nullptr, int64_t{0}, nullptr, int64_t{0}, nullptr, int64_t{0}, nullptr,
                     int64_t{0}, int64_t{0}, &ncols, nullptr, int64_t{0}, nullptr, int64_t{0},
                     int64_t{0}, &nvals, range.first, range.last);
    const int64_t capCols = zpy_legacy::clampCapacity(maxcols, ncols);
    const int64_t capVals = zpy_legacy::clampCapacity(maxvals, nvals);
    Wanted<int> types(contype, n), results(resultant, n), cols(colind, capCols);
    Wanted<int64_t> colStarts(colstart, n + 1), valStarts(valstart, n + 1);
    Wanted<double> vals(val, capVals);
    zpy::callOrRaise(ZLVOgetgencons64_witharraysizes, "ZLVOgetgencons64_witharraysizes", p,
                     types.data(), types.size(), results.data(), results.size(),
                     colStarts.data(), colStarts.size(), cols.data(), cols.size(), capCols,
                     &ncols, valStarts.data(), valStarts.size(), vals.data(), vals.size(),
                     capVals, &nvals, range.first, range.last);
    cols.keep(zpy_legacy::filled(ncols, capCols));
    vals.keep(zpy_legacy::filled(nvals, capVals));
    zpy::refillList(contype, types.values);
    zpy::refillColumns(resultant, p, results.values);
    zpy_legacy::refillOffsets(colstart, colStarts.values);
    zpy::refillColumns(colind, p, cols.values);
    zpy_legacy::refillOffsets(valstart, valStarts.values);
    zpy::refillList(val, vals.values);
    zpy::ResultTuple result(2);
    result.set(0, PyLong_FromLongLong(static_cast<long long>(ncols)));
    result.set(1, PyLong_FromLongLong(static_cast<long long>(nvals)));
    return result.release();
}
