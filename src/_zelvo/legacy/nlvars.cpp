// Bodies of the deprecated lower-case methods of legacy/tables/nonlinear.py on the nonlinear
// layer's per-column and per-row data: nonlinear variables, initial values, cascading limits,
// distribution factors, delta types, tolerance sets, row weights and row status.
#include <cstdint>

#include "frame/array_frame.h"
#include "frame/legacy.h"
#include "legacy/generated_legacy_nonlinear.h"
#include "legacy/nlargs.h"
#include "problem/gateway.h"
#include "problem/problem.h"
#include "runtime/env.h"
#include "runtime/helpers.h"

using namespace zpy::nl;

namespace {

// Doubles of one tolerance set.
constexpr int64_t kTolsetSize = 9;

// An optional integer field of chgvar: absent or None passes null; anything but an integer
// (an int or a NumPy signed integer scalar) is refused; the value keeps its low 32 bits.
const int *optionalInt(PyObject *obj, int *slot, const char *message) {
    // A null slot result tells the library call that the field was not given, which differs from a
    // pointer to 0.
    if (!obj || obj == Py_None) return nullptr;
    if (!zpy_isIntegerObject(obj)) zpy::raiseInterfaceError(message);
    // The mask conversion wraps instead of failing: 2**32 + 5 arrives as 5. The int -1 becomes all
    // ones, the same value that signals failure, so the test below also needs a pending error.
    const unsigned long long v = PyLong_AsUnsignedLongLongMask(obj);
    if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) zpy::raisePending();
    *slot = static_cast<int>(static_cast<uint32_t>(v));
    return slot;
}

// An optional status argument: None passes null, anything else a 32-bit int.
const int *optionalStatus(PyObject *obj, int *slot, const char *message) {
    // Callers have run requireAll, so obj is not null here; a null would be refused by int32Of
    // with the same message.
    if (obj == Py_None) return nullptr;
    *slot = int32Of(obj, message);
    return slot;
}

// A negative count, the value the callers here start from, goes to the library as -1 and skips
// countTo, which narrows the 64-bit count to int.
int countOf(int64_t n) { return n < 0 ? -1 : zpy::countTo<int>(n); }

}  // namespace

// Changes one column's nonlinear data, passing a null pointer for each field that was left out or
// given as None. The fields are converted before the column and row are resolved, so a field of
// the wrong type is reported ahead of an unknown column.
PyObject *legacy_chgvar(problem_s *p, PyObject *col, PyObject *detrow, PyObject *initstepbound,
                        PyObject *stepbound, PyObject *penalty, PyObject *damp, PyObject *initial,
                        PyObject *value, PyObject *tolset, PyObject *history,
                        PyObject *converged, PyObject *vartype) {
    constexpr const char *message = "Incorrect arguments to chgvar";
    requireNonlinear(p);
    // The column is what the change is about: without it there is nothing to change.
    if (zpy::isNone(col)) zpy::raiseInterfaceError(message);
    int ints[4] = {};
    // ip and dp point into ints and dbls, so those arrays must stay alive until the library call
    // returns.
    const int *ip[4];
    // The order here fixes the meaning of ip[0] to ip[3] in the call below: tolset, history,
    // converged, vartype. Moving an entry means moving its pointer there too.
    PyObject *intArgs[4] = {tolset, history, converged, vartype};
    for (int k = 0; k < 4; ++k) ip[k] = optionalInt(intArgs[k], &ints[k], message);
    double dbls[6] = {};
    const double *dp[6];
    // The same holds for the doubles: dp[0] is initstepbound and dp[5] is value.
    PyObject *dblArgs[6] = {initstepbound, stepbound, penalty, damp, initial, value};
    // optionalNumber knows None but refuses a null object, so an absent argument is sorted out
    // before it is called.
    for (int k = 0; k < 6; ++k)
        dp[k] = dblArgs[k] ? optionalNumber(dblArgs[k], &dbls[k], message) : nullptr;
    const int c = indexOf(p, col, pyobj_col);
    int row = -1;
    // The comma expression stores the index in row first and then yields its address, so rp never
    // points at the placeholder -1.
    const int *rp = zpy::isNone(detrow) ? nullptr : (row = indexOf(p, detrow, pyobj_row), &row);
    zpy::callOrRaise(ZSLPchgvar, "ZSLPchgvar", p, c, rp, dp[0], dp[1], dp[2], dp[3], dp[4], dp[5],
                     ip[0], ip[1], ip[2], ip[3]);
    Py_RETURN_NONE;
}

PyObject *legacy_getvar(problem_s *p, PyObject *col) {
    requireNonlinear(p);
    requireAll({col}, "Incorrect arguments in getvar");
    const int c = indexOf(p, col, pyobj_col);
    int detrow = 0, tolset = 0, history = 0, converged = 0, vartype = 0, delta = 0,
        penaltydelta = 0, updaterow = 0;
    double initstepbound = 0, stepbound = 0, penalty = 0, damp = 0, initial = 0, value = 0,
           oldvalue = 0;
    zpy::callOrRaise(ZSLPgetvar, "ZSLPgetvar", p, c, &detrow, &initstepbound, &stepbound,
                     &penalty, &damp, &initial, &value, &tolset, &history, &converged, &vartype,
                     &delta, &penaltydelta, &updaterow, &oldvalue);
    // Py_BuildValue reads its variable arguments by the format alone: one int for detrow, six
    // doubles from initstepbound to value, seven ints from tolset to updaterow, then the double
    // oldvalue. A field that is added or changes type needs its letter changed as well.
    return Py_BuildValue("(iddddddiiiiiiid)", detrow, initstepbound, stepbound, penalty, damp,
                         initial, value, tolset, history, converged, vartype, delta,
                         penaltydelta, updaterow, oldvalue);
}

// Common body for the library functions with this signature; fn, name and message describe one
// method and must be passed together. requireAll refuses only absent arguments, so a None still
// reaches convertArray.
PyObject *legacy_vars(problem_s *p, PyObject *colindex, PyObject *vartype, PyObject *detrow,
                      PyObject *seqnum, PyObject *tolindex, PyObject *initvalue,
                      PyObject *stepbound,
                      int (*fn)(ZSLPprob, int, const int *, const int *, const int *,
                                const int *, const int *, const double *, const double *),
                      const char *name, const char *message) {
    requireNonlinear(p);
    requireAll({colindex, vartype, detrow, seqnum, tolindex, initvalue, stepbound}, message);
    LegacyArray<int> cols(pyobj_col), types(pyobj_int), rows(pyobj_row), seq(pyobj_int),
        tols(pyobj_int);
    LegacyArray<double> init(pyobj_double), steps(pyobj_double);
    // The arrays share this one count: colindex is converted first, and each later array is
    // converted against whatever count n holds by then.
    int64_t n = -1;
    zpy::convertArray(cols, p, &n, colindex);
    zpy::convertArray(types, p, &n, vartype);
    zpy::convertArray(rows, p, &n, detrow);
    zpy::convertArray(seq, p, &n, seqnum);
    zpy::convertArray(tols, p, &n, tolindex);
    zpy::convertArray(init, p, &n, initvalue);
    zpy::convertArray(steps, p, &n, stepbound);
    zpy::callOrRaise(fn, name, p, countOf(n), cols.get(), types.get(), rows.get(), seq.get(),
                     tols.get(), init.get(), steps.get());
    Py_RETURN_NONE;
}

PyObject *legacy_delvars(problem_s *p, PyObject *colind) {
    requireNonlinear(p);
    requireAll({colind}, "Incorrect arguments to delvars");
    LegacyArray<int> cols(pyobj_col);
    int64_t n = -1;
    zpy::convertArray(cols, p, &n, colind);
    zpy::callOrRaise(ZSLPdelvars, "ZSLPdelvars", p, countOf(n), cols.get());
    Py_RETURN_NONE;
}

// Runs a ZLVO function on the problem itself, so the nonlinear-layer handle is not required, and
// absent arguments go straight to convertArray without a message of this method's own.
PyObject *legacy_nlpsetinitval(problem_s *p, PyObject *colind, PyObject *initial) {
    LegacyArray<int> cols(pyobj_col);
    LegacyArray<double> values(pyobj_double);
    int64_t n = -1;
    zpy::convertArray(cols, p, &n, colind);
    zpy::convertArray(values, p, &n, initial);
    zpy::callOrRaise(ZLVOnlpsetinitval, "ZLVOnlpsetinitval", p, countOf(n), cols.get(),
                     values.get());
    Py_RETURN_NONE;
}

PyObject *legacy_chgcascadenlimit(problem_s *p, PyObject *col, PyObject *limit) {
    constexpr const char *message = "Wrong arguments in chgcascadenlimit";
    requireNonlinear(p);
    requireAll({col, limit}, message);
    // The limit is tested before the column is resolved inside the call, so a call with both wrong
    // raises this method's message.
    const int n = int32Of(limit, message);
    zpy::callOrRaise(ZSLPchgcascadenlimit, "ZSLPchgcascadenlimit", p,
                     indexOf(p, col, pyobj_col), n);
    Py_RETURN_NONE;
}

// Sets one distribution factor and returns the number that was passed on, or 0.0 when value was
// None and the library got a null pointer.
PyObject *legacy_chgdf(problem_s *p, PyObject *col, PyObject *row, PyObject *value) {
    constexpr const char *message = "Wrong arguments in chgdf";
    requireNonlinear(p);
    requireAll({col, row, value}, message);
    double v = 0.0;
    // numberOf runs before the address is taken, so a refused value throws before vp is set and
    // before any index is resolved.
    double *vp = value == Py_None ? nullptr : (v = numberOf(value, message), &v);
    // The row is resolved first although the library takes the column first: when both are wrong,
    // the row's error is the one raised.
    const int r = indexOf(p, row, pyobj_row), c = indexOf(p, col, pyobj_col);
    zpy::callOrRaise(ZSLPchgdf, "ZSLPchgdf", p, c, r, vp);
    return PyFloat_FromDouble(vp ? v : 0.0);
}

PyObject *legacy_getdf(problem_s *p, PyObject *col, PyObject *row) {
    requireNonlinear(p);
    requireAll({col, row}, "Incorrect arguments in getdf");
    const int r = indexOf(p, row, pyobj_row), c = indexOf(p, col, pyobj_col);
    double v = 0.0;
    zpy::callOrRaise(ZSLPgetdf, "ZSLPgetdf", p, c, r, &v);
    return PyFloat_FromDouble(v);
}

// Common body for the library functions that take columns, rows and values as parallel arrays. The
// library gets a single count, so the three arrays are converted against the same n.
PyObject *legacy_dfs(problem_s *p, PyObject *colindex, PyObject *rowindex, PyObject *value,
                     int (*fn)(ZSLPprob, int, const int *, const int *, const double *),
                     const char *name, const char *message) {
    requireNonlinear(p);
    requireAll({colindex, rowindex, value}, message);
    LegacyArray<int> cols(pyobj_col), rows(pyobj_row);
    LegacyArray<double> values(pyobj_double);
    int64_t n = -1;
    zpy::convertArray(cols, p, &n, colindex);
    zpy::convertArray(rows, p, &n, rowindex);
    zpy::convertArray(values, p, &n, value);
    zpy::callOrRaise(fn, name, p, countOf(n), cols.get(), rows.get(), values.get());
    Py_RETURN_NONE;
}

PyObject *legacy_chgdeltatype(problem_s *p, PyObject *varind, PyObject *deltatypes,
                              PyObject *values) {
    requireNonlinear(p);
    requireAll({varind, deltatypes, values}, "Wrong arguments in chgdeltatypes");
    LegacyArray<int> cols(pyobj_col), types(pyobj_int);
    LegacyArray<double> v(pyobj_double);
    int64_t n = -1;
    zpy::convertArray(cols, p, &n, varind);
    zpy::convertArray(types, p, &n, deltatypes);
    zpy::convertArray(v, p, &n, values);
    zpy::callOrRaise(ZSLPchgdeltatype, "ZSLPchgdeltatype", p, countOf(n), cols.get(),
                     types.get(), v.get());
    Py_RETURN_NONE;
}

PyObject *legacy_chgtolset(problem_s *p, PyObject *tolset, PyObject *status, PyObject *tols) {
    constexpr const char *message = "Incorrect arguments to chgtolset";
    constexpr const char *widthMessage = "Wrong number of elements in tols (should be 9)";
    requireNonlinear(p);
    requireAll({tolset, status, tols}, message);
    const int set = int32Of(tolset, message);
    int s = 0;
    const int *sp = optionalStatus(status, &s, message);
    LegacyArray<double> values(pyobj_double);
    int64_t n = -1;
    // The conversion's own error is dropped, because a wrong width has a message of its own: a
    // list of 8 numbers is reported by the test below.
    if (values.convert(p, &n, tols) != 0) PyErr_Clear();
    // The library call takes no length, so nine doubles must stand behind the pointer it is given.
    if (n != kTolsetSize || !values.get()) zpy::raiseInterfaceError(widthMessage);
    zpy::callOrRaise(ZSLPchgtolset, "ZSLPchgtolset", p, set, sp, values.get());
    Py_RETURN_NONE;
}

PyObject *legacy_gettolset(problem_s *p, PyObject *tolset, PyObject *tols) {
    constexpr const char *message = "Incorrect arguments in gettolset";
    requireNonlinear(p);
    requireAll({tolset, tols}, message);
    const int set = int32Of(tolset, message);
    int status = 0;
    // ZSLPgettolset is not told a size either: the buffer has to hold a whole set.
    double values[kTolsetSize] = {};
    zpy::callOrRaise(ZSLPgettolset, "ZSLPgettolset", p, set, &status, values);
    // The nine values go back through the caller's own tols object, and only the status is the
    // return value.
    zpy::refill(p, tols, kTolsetSize, values, pyobj_double);
    return PyLong_FromLong(status);
}

// Common body for functions that take several tolerance sets laid end to end in one flat array.
PyObject *legacy_tolsets(problem_s *p, PyObject *tol, int (*fn)(ZSLPprob, int, const double *),
                         const char *name, const char *message) {
    requireNonlinear(p);
    requireAll({tol}, message);
    LegacyArray<double> values(pyobj_double);
    int64_t n = -1;
    // The result is kept until the count has been looked at, since a wrong count outranks a bad
    // element: with n at 10 the message on multiples of 9 is raised, with n at 18 the conversion's
    // own error.
    const bool converted = values.convert(p, &n, tol) == 0;
    // Zero elements pass, as 0 is a multiple of 9, and reach the library as zero sets.
    if (n < 0 || n % kTolsetSize != 0) {
        if (!converted) PyErr_Clear();
        zpy::raiseInterfaceError("The \"tol\" argument should have a multiple of 9 elements");
    }
    if (!converted) zpy::raisePending();
    // The library counts sets, not doubles: 18 elements are passed as 2.
    zpy::callOrRaise(fn, name, p, zpy::countTo<int>(n / kTolsetSize), values.get());
    Py_RETURN_NONE;
}

PyObject *legacy_deltolsets(problem_s *p, PyObject *tolind) {
    requireNonlinear(p);
    requireAll({tolind}, "Incorrect arguments to deltolsets");
    LegacyArray<int> sets(pyobj_int);
    int64_t n = -1;
    zpy::convertArray(sets, p, &n, tolind);
    zpy::callOrRaise(ZSLPdeltolsets, "ZSLPdeltolsets", p, countOf(n), sets.get());
    Py_RETURN_NONE;
}

PyObject *legacy_chgrowwt(problem_s *p, PyObject *row, PyObject *weight) {
    constexpr const char *message = "Incorrect call to chgrowwt";
    requireNonlinear(p);
    requireAll({row, weight}, message);
    double w = 0.0;
    // None becomes a null pointer and a number a pointer to w. The weight is tested before the row
    // is resolved in the call.
    const double *wp = optionalNumber(weight, &w, message);
    zpy::callOrRaise(ZSLPchgrowwt, "ZSLPchgrowwt", p, indexOf(p, row, pyobj_row), wp);
    Py_RETURN_NONE;
}

PyObject *legacy_getrowwt(problem_s *p, PyObject *row) {
    requireNonlinear(p);
    requireAll({row}, "Incorrect arguments in getrowwt");
    double w = 0.0;
    zpy::callOrRaise(ZSLPgetrowwt, "ZSLPgetrowwt", p, indexOf(p, row, pyobj_row), &w);
    return PyFloat_FromDouble(w);
}

PyObject *legacy_chgrowstatus(problem_s *p, PyObject *row, PyObject *status) {
    constexpr const char *message = "Incorrect call to chgrowstatus";
    requireNonlinear(p);
    requireAll({row, status}, message);
    int s = 0;
    // As with the tolerance sets, None passes a null pointer, so the library can tell a missing
    // status from a status of 0.
    const int *sp = optionalStatus(status, &s, message);
    zpy::callOrRaise(ZSLPchgrowstatus, "ZSLPchgrowstatus", p, indexOf(p, row, pyobj_row), sp);
    Py_RETURN_NONE;
}

PyObject *legacy_getrowstatus(problem_s *p, PyObject *row) {
    requireNonlinear(p);
    requireAll({row}, "Incorrect arguments in getrowstatus");
    int s = 0;
    zpy::callOrRaise(ZSLPgetrowstatus, "ZSLPgetrowstatus", p, indexOf(p, row, pyobj_row), &s);
    return PyLong_FromLong(s);
}
