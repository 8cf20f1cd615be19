// Bodies of the deprecated lower-case methods of legacy/tables/analysis.py: infeasible
// subsystems and their rows decoded by type, sensitivity ranges, the dual range estimate, row
// presolve, the repairs and strong branching. Counts of the library's second call are never
// trusted beyond the arrays its first call sized.
#include <algorithm>
#include <cstdint>

#include "frame/array_frame.h"
#include "frame/legacy.h"
#include "legacy/generated_legacy_analysis.h"
#include "problem/gateway.h"
#include "problem/problem.h"
#include "runtime/env.h"
#include "runtime/kwparse.h"

namespace {

// A "C" argument passed to the library's char parameter: a character beyond ASCII has no
// char of its own and is refused rather than cut to its low byte.
char asciiArg(int code, const char *keyword) {
    // The test runs on the full int before the cast: code 105 passes as 'i', while 233 raises
    // InterfaceError with the parameter's name.
    if (code < 0 || code > 127) {
        PyErr_Format(zpy_interf_exc, "Argument %s must be a single ASCII character", keyword);
        zpy::raisePending();
    }
    return static_cast<char>(code);
}

// Items of getiisdata's rowind by the row's type: rows of 'E', 'G', 'I' and 'L' come back as
// the problem's constraints where it has one (the int -1 for a negative index, the int beyond
// the constraint list), sets and general constraints as plain indices.
PyObject *iisRowItem(const problem_s *p, int index, char type) {
    switch (type) {
        case 'E':
        case 'G':
        case 'I':
        case 'L':
            // PyList_GET_ITEM checks no bounds, hence the test against the list's current size:
            // with 3 constraints, index 2 gives the object and index 3 the int 3. Py_NewRef makes
            // the borrowed item an owned one, so the caller treats both kinds of result alike.
            if (index >= 0 && p->constraints && index < PyList_GET_SIZE(p->constraints))
                return Py_NewRef(PyList_GET_ITEM(p->constraints, index));
            return PyLong_FromLong(index);
        case '1':
        case '2':
        case 'W':
        case 'X':
            return PyLong_FromLong(index);
        default:
            // Warning filters can turn this warning into an exception; the result is then null and
            // the caller passes the pending error on. Otherwise the row is kept as a plain index.
            // The cast through unsigned char keeps a type above 127 from reaching the format as a
            // negative number.
            if (PyErr_WarnFormat(PyExc_Warning, 1, "Unknown IIS row type: %c",
                                 static_cast<int>(static_cast<unsigned char>(type))) != 0)
                return nullptr;
            return PyLong_FromLong(index);
    }
}

// Refills rowind (a list; anything else is refused) with the n decoded rows.
void refillIisRows(const problem_s *p, PyObject *rowind, int64_t n, const int *rows,
                   const char *types) {
    // This check comes first because the PyList_GET_SIZE calls below read the object as a list
    // without looking at its type.
    if (!PyList_Check(rowind)) zpy::raise(zpy_model_exc, "Unexpected argument to conv_arr2obj");
    // The surplus goes before the fill: with n = 3, a list of 5 loses its last two items and has
    // the other three replaced, while a list of 1 has its item replaced and two appended.
    // PyList_SetSlice clips the huge upper bound to the list's end.
    if (PyList_GET_SIZE(rowind) > n && PyList_SetSlice(rowind, n, PY_SSIZE_T_MAX, nullptr) != 0)
        zpy::raisePending();
    for (int64_t i = 0; i < n; ++i) {
        // Making the item can run Python code through a warning, so the list's size is read again
        // after it in each pass rather than once before the loop.
        PyObject *item = iisRowItem(p, rows[i], types[i]);
        if (!item) zpy::raisePending();
        // PyList_SetItem takes the reference; PyList_Append takes one of its own.
        if (i < PyList_GET_SIZE(rowind)) {
            if (PyList_SetItem(rowind, i, item) != 0) zpy::raisePending();
            continue;
        }
        const int rc = PyList_Append(rowind, item);
        Py_DECREF(item);
        if (rc != 0) zpy::raisePending();
    }
}

// The weighted repairs: the preference (and relaxation) lists by rows and columns of the
// problem as loaded, None giving no list, then the repair with Ctrl-C guarded.
PyObject *repairWeighted(problem_s *p, PyObject *const *lists, bool bounds, int phase2,
                         double delta, const char *flags) {
    const char p2 = asciiArg(phase2, "phase2");
    int64_t rows = zpy::readIntAttrib(p, ZLVO_ORIGINALROWS);
    int64_t cols = zpy::readIntAttrib(p, ZLVO_ORIGINALCOLS);
    LegacyArray<double> v[8] = {
        LegacyArray<double>(pyobj_double), LegacyArray<double>(pyobj_double),
        LegacyArray<double>(pyobj_double), LegacyArray<double>(pyobj_double),
        LegacyArray<double>(pyobj_double), LegacyArray<double>(pyobj_double),
        LegacyArray<double>(pyobj_double), LegacyArray<double>(pyobj_double)};
    const int n = bounds ? 8 : 4;
    // le, ge run over the rows, lb, ub over the columns; the relaxations likewise.
    for (int k = 0; k < n; ++k) {
        // The lists come in fours, so k = 0, 1, 4, 5 take the row count and k = 2, 3, 6, 7 the
        // column count. Since the count is set beforehand rather than left negative, a list of
        // another length is refused: with 10 rows, 9 values in the first list raise
        // InterfaceError.
        int64_t count = k % 4 < 2 ? rows : cols;
        zpy::convertArray(v[k], p, &count, lists[k]);
    }
    int status = 0;
    {
        // The inner block limits the guard to the library call, so that it has ended before
        // PyErr_CheckSignals runs below.
        SigIntGuard guard;
        if (bounds)
            zpy::callOrRaise(ZLVOrepairweightedinfeasbounds_witharraysizes,
                             "ZLVOrepairweightedinfeasbounds_witharraysizes", p, &status,
                             v[0].get(), v[0].size(), v[1].get(), v[1].size(), v[2].get(),
                             v[2].size(), v[3].get(), v[3].size(), v[4].get(), v[4].size(),
                             v[5].get(), v[5].size(), v[6].get(), v[6].size(), v[7].get(),
                             v[7].size(), p2, delta, flags);
        else
            zpy::callOrRaise(ZLVOrepairweightedinfeas_witharraysizes,
                             "ZLVOrepairweightedinfeas_witharraysizes", p, &status, v[0].get(),
                             v[0].size(), v[1].get(), v[1].size(), v[2].get(), v[2].size(),
                             v[3].get(), v[3].size(), p2, delta, flags);
    }
    // Runs the Python handlers of signals that arrived during the repair. If one raises, as the
    // default Ctrl-C handler does with KeyboardInterrupt, that exception replaces the status.
    if (PyErr_CheckSignals() != 0) zpy::raisePending();
    return PyLong_FromLong(status);
}

}  // namespace

// Works in two calls: the first passes no arrays and yields only the count, the second fills
// arrays sized from it. Output lists that are None get no array and are skipped again at the
// refill. With no subsystem to report, the result is None and the lists stay untouched.
PyObject *legacy_iisstatus(problem_s *p, PyObject *nrows, PyObject *ncols, PyObject *suminfeas,
                           PyObject *numinfeas) {
    int count = 0;
    zpy::callOrRaise(ZLVOiisstatus_witharraysizes, "ZLVOiisstatus_witharraysizes", p, &count,
                     nullptr, int64_t{0}, nullptr, int64_t{0}, nullptr, int64_t{0}, nullptr,
                     int64_t{0});
    // -1 before any search, 0 when it found no subsystem.
    if (count <= 0) Py_RETURN_NONE;
    // Entry 0 stands for the initial infeasible subproblem.
    const int64_t n = int64_t{count} + 1;
    LegacyArray<int> rows(pyobj_int), cols(pyobj_int), numbers(pyobj_int);
    LegacyArray<double> sums(pyobj_double);
    zpy::allocateFor(rows, nrows, n);
    zpy::allocateFor(cols, ncols, n);
    zpy::allocateFor(sums, suminfeas, n);
    zpy::allocateFor(numbers, numinfeas, n);
    // A separate variable keeps the second count apart from the first, which fixed the array size
    // n.
    int again = 0;
    zpy::callOrRaise(ZLVOiisstatus_witharraysizes, "ZLVOiisstatus_witharraysizes", p, &again,
                     rows.get(), rows.size(), cols.get(), cols.size(), sums.get(), sums.size(),
                     numbers.get(), numbers.size());
    // With count = 2 the arrays hold n = 3 entries. A second count of 2 fills all 3, one of 5 is
    // still cut to 3, and -1 gives 0, which empties the lists.
    const int64_t filled = std::clamp<int64_t>(int64_t{again} + 1, 0, n);
    zpy::refill(p, nrows, filled, rows.get(), pyobj_int);
    zpy::refill(p, ncols, filled, cols.get(), pyobj_int);
    zpy::refill(p, suminfeas, filled, sums.get(), pyobj_double);
    zpy::refill(p, numinfeas, filled, numbers.get(), pyobj_int);
    return PyLong_FromLong(again);
}

// Uses the same two calls as legacy_iisstatus, with one size for the row arrays and another for
// the column arrays. Results go back only through the lists; the return value is None in either
// case.
PyObject *legacy_getiisdata(problem_s *p, int iis, PyObject *rowind, PyObject *colind,
                            PyObject *contype, PyObject *bndtype, PyObject *duals, PyObject *djs,
                            PyObject *isolationrows, PyObject *isolationcols) {
    int nr = 0, nc = 0;
    zpy::callOrRaise(ZLVOgetiisdata_witharraysizes, "ZLVOgetiisdata_witharraysizes", p, iis, &nr,
                     &nc, nullptr, int64_t{0}, nullptr, int64_t{0}, nullptr, int64_t{0}, nullptr,
                     int64_t{0}, nullptr, int64_t{0}, nullptr, int64_t{0}, nullptr, int64_t{0},
                     nullptr, int64_t{0});
    // Negative counts become 0 here, so the allocations and the later clamps start from a valid
    // upper bound.
    const int64_t rows = std::max(nr, 0), cols = std::max(nc, 0);
    // Leaves before any list is touched: for an empty subsystem the caller's lists keep their old
    // contents.
    if (rows == 0 && cols == 0) Py_RETURN_NONE;
    // Rows are fetched as plain ints because refillIisRows decodes them by type, whereas the
    // column kind lets the general refill convert the column indices itself.
    LegacyArray<int> vrows(pyobj_int), vcols(pyobj_col);
    LegacyArray<char> vcontype(pyobj_char), vbndtype(pyobj_char), visolrows(pyobj_charint),
        visolcols(pyobj_charint);
    LegacyArray<double> vduals(pyobj_double), vdjs(pyobj_double);
    zpy::allocateFor(vrows, rowind, rows);
    zpy::allocateFor(vcols, colind, cols);
    // The row types decode rowind, so they are always fetched.
    if (vcontype.allocate(rows) != 0) zpy::raisePending();
    zpy::allocateFor(vbndtype, bndtype, cols);
    zpy::allocateFor(vduals, duals, rows);
    zpy::allocateFor(vdjs, djs, cols);
    zpy::allocateFor(visolrows, isolationrows, rows);
    zpy::allocateFor(visolcols, isolationcols, cols);
    int nr2 = 0, nc2 = 0;
    zpy::callOrRaise(ZLVOgetiisdata_witharraysizes, "ZLVOgetiisdata_witharraysizes", p, iis,
                     &nr2, &nc2, vrows.get(), vrows.size(), vcols.get(), vcols.size(),
                     vcontype.get(), vcontype.size(), vbndtype.get(), vbndtype.size(),
                     vduals.get(), vduals.size(), vdjs.get(), vdjs.size(), visolrows.get(),
                     visolrows.size(), visolcols.get(), visolcols.size());
    // The second call's counts are cut to the allocated sizes: with rows = 4, nr2 = 6 gives r = 4
    // and nr2 = 3 gives r = 3.
    const int64_t r = std::clamp<int64_t>(nr2, 0, rows), c = std::clamp<int64_t>(nc2, 0, cols);
    // The None test is needed here because refillIisRows refuses anything but a list, whereas
    // refill skips None. The row types must still be in the array at this point, even when the
    // caller gave no contype list.
    if (!zpy::isNone(rowind)) refillIisRows(p, rowind, r, vrows.get(), vcontype.get());
    zpy::refill(p, colind, c, vcols.get(), pyobj_col);
    zpy::refill(p, contype, r, vcontype.get(), pyobj_char);
    zpy::refill(p, bndtype, c, vbndtype.get(), pyobj_char);
    zpy::refill(p, duals, r, vduals.get(), pyobj_double);
    zpy::refill(p, djs, c, vdjs.get(), pyobj_double);
    zpy::refill(p, isolationrows, r, visolrows.get(), pyobj_charint);
    zpy::refill(p, isolationcols, c, visolcols.get(), pyobj_charint);
    Py_RETURN_NONE;
}

PyObject *legacy_bndsa(problem_s *p, PyObject *colind, PyObject *lblower, PyObject *lbupper,
                       PyObject *ublower, PyObject *ubupper) {
    // The list check must precede the size check, since PyList_GET_SIZE does not look at the type.
    // Other sequences, such as tuples, are refused here too.
    if (!PyList_Check(colind))
        zpy::raiseInterfaceError("Parameter \"colind\" of problem.bndsa must be a list");
    if (PyList_GET_SIZE(colind) == 0)
        zpy::raiseInterfaceError("Parameter \"colind\" is an empty list");
    // The outputs are checked before the library runs, so a wrong one is reported with no output
    // list changed and no sensitivity computed.
    PyObject *const outputs[4] = {lblower, lbupper, ublower, ubupper};
    for (PyObject *o : outputs)
        if (!zpy::isNone(o) && !PyList_Check(o))
            zpy::raiseInterfaceError("Parameters \"lblower\", \"lbupper\", etc. of problem.bndsa "
                                     "must be a None or a list, possibly empty");
    int64_t n = PyList_GET_SIZE(colind);
    LegacyArray<int> columns(pyobj_col);
    zpy::convertArray(columns, p, &n, colind);
    LegacyArray<double> v[4] = {LegacyArray<double>(pyobj_double),
                                LegacyArray<double>(pyobj_double),
                                LegacyArray<double>(pyobj_double),
                                LegacyArray<double>(pyobj_double)};
    // All four arrays are allocated, even for outputs that are None, so the library gets the full
    // set; refill then skips the lists not given.
    for (auto &a : v)
        if (a.allocate(n) != 0) zpy::raisePending();
    zpy::callOrRaise(ZLVObndsa_witharraysizes, "ZLVObndsa_witharraysizes", p, zpy::int32Arg(n),
                     columns.get(), columns.size(), v[0].get(), v[0].size(), v[1].get(),
                     v[1].size(), v[2].get(), v[2].size(), v[3].get(), v[3].size());
    for (int k = 0; k < 4; ++k) zpy::refill(p, outputs[k], v[k], pyobj_double);
    Py_RETURN_NONE;
}

// Serves both the objective and the right-hand-side ranges. `rows` chooses the index kind and the
// library function together, and the two must agree: a row index means nothing to the objective
// call.
PyObject *legacy_objrhssa(problem_s *p, PyObject *indices, PyObject *lower, PyObject *upper,
                          int rows) {
    int64_t n = -1;
    LegacyArray<int> index(rows ? pyobj_row : pyobj_col);
    zpy::convertArray(index, p, &n, indices);
    // A count still negative, as when no indices were given, becomes 0; the outputs are then empty
    // and the refills empty their lists.
    n = std::max<int64_t>(n, 0);
    LegacyArray<double> lo(pyobj_double), up(pyobj_double);
    if (lo.allocate(n) != 0 || up.allocate(n) != 0) zpy::raisePending();
    // Called with the interpreter state held: the ranges come from the last solve's basis.
    const int count = zpy::int32Arg(n);
    const int rc = rows ? ZLVOrhssa_witharraysizes(p->prob, count, index.get(), index.size(),
                                                   lo.get(), lo.size(), up.get(), up.size())
                        : ZLVOobjsa_witharraysizes(p->prob, count, index.get(), index.size(),
                                                   lo.get(), lo.size(), up.get(), up.size());
    // These library calls do not go through callOrRaise, so their return code must be checked
    // here, before the arrays are copied into the caller's lists.
    zpy::checkOrRaise(p, rc,
                      rows ? "ZLVOrhssa_witharraysizes" : "ZLVOobjsa_witharraysizes");
    zpy::refill(p, lower, lo, pyobj_double);
    zpy::refill(p, upper, up, pyobj_double);
    Py_RETURN_NONE;
}

// None is refused for the three lists before anything is converted; an empty list of rows is
// accepted and gives empty outputs.
PyObject *legacy_estimaterowdualranges(problem_s *p, PyObject *rowind, int iterlim,
                                       PyObject *mindual, PyObject *maxdual) {
    // The rows set the count of the outputs, so they are needed as much as the outputs.
    if (zpy::isNone(rowind) || zpy::isNone(mindual) || zpy::isNone(maxdual)) {
        zo_PyErr_MissingArgs("rowind", "iterlim", "mindual", "maxdual", nullptr);
        zpy::raisePending();
    }
    int64_t n = -1;
    LegacyArray<int> rows(pyobj_row);
    zpy::convertArray(rows, p, &n, rowind);
    n = std::max<int64_t>(n, 0);
    LegacyArray<double> lo(pyobj_double), up(pyobj_double);
    if (lo.allocate(n) != 0 || up.allocate(n) != 0) zpy::raisePending();
    zpy::callOrRaise(ZLVOestimaterowdualranges_witharraysizes,
                     "ZLVOestimaterowdualranges_witharraysizes", p, zpy::int32Arg(n), rows.get(),
                     rows.size(), iterlim, lo.get(), lo.size(), up.get(), up.size());
    zpy::refill(p, mindual, lo, pyobj_double);
    zpy::refill(p, maxdual, up, pyobj_double);
    Py_RETURN_NONE;
}

PyObject *legacy_presolverow(problem_s *p, int rowtype, PyObject *origcolind,
                             PyObject *origrowcoef, double origrhs, int maxcoefs,
                             PyObject *colind, PyObject *rowcoef) {
    const char type = asciiArg(rowtype, "rowtype");
    // A negative limit would make `room` negative, and std::clamp below needs an upper bound that
    // is not under its lower bound of 0.
    if (maxcoefs < 0) zpy::raiseInterfaceError("Argument maxcoefs must not be negative");
    int64_t n = -1;
    LegacyArray<int> columns(pyobj_col);
    LegacyArray<double> coefs(pyobj_double);
    // Both conversions share n: the first array given fixes it and the second must match, so 3
    // columns with 2 coefficients raise "expected 3, found 2".
    zpy::convertArray(columns, p, &n, origcolind);
    zpy::convertArray(coefs, p, &n, origrowcoef);
    n = std::max<int64_t>(n, 0);
    const int64_t cols = zpy::readIntAttrib(p, ZLVO_COLS);
    LegacyArray<int> outColumns(pyobj_int);
    LegacyArray<double> outCoefs(pyobj_double);
    // The output arrays are sized by the problem's column count, not by n, so the presolved row is
    // not bound to the length of the row passed in.
    if (outColumns.allocate(cols) != 0 || outCoefs.allocate(cols) != 0) zpy::raisePending();
    // The library writes at most as many entries as the arrays hold.
    const int room = static_cast<int>(std::min<int64_t>(maxcoefs, cols));
    int ncoefs = 0, status = 0;
    double rhs = 0.0;
    zpy::callOrRaise(ZLVOpresolverow_witharraysizes, "ZLVOpresolverow_witharraysizes", p, type,
                     zpy::int32Arg(n), columns.get(), columns.size(), coefs.get(), coefs.size(),
                     origrhs, room, &ncoefs, outColumns.get(), outColumns.size(),
                     outCoefs.get(), outCoefs.size(), &rhs, &status);
    // With maxcoefs = 10 and 4 columns, room is 4; a reported ncoefs of 6 is then cut to 4, so the
    // refills stay inside the arrays.
    const int64_t filled = std::clamp<int64_t>(ncoefs, 0, room);
    zpy::refill(p, colind, filled, outColumns.get(), pyobj_int);
    zpy::refill(p, rowcoef, filled, outCoefs.get(), pyobj_double);
    // The two scalars return as a tuple (rhs, status), while the coefficients went back through
    // the lists.
    return Py_BuildValue("(di)", rhs, status);
}

PyObject *legacy_repairinfeas(problem_s *p, int penalty, int phase2, int flags, double lepref,
                              double gepref, double lbpref, double ubpref, double delta) {
    // The three characters are checked before the guard starts, so a bad one raises without the
    // library being called.
    const char pen = asciiArg(penalty, "penalty"), p2 = asciiArg(phase2, "phase2"),
               fl = asciiArg(flags, "flags");
    int status = 0;
    {
        SigIntGuard guard;
        zpy::callOrRaise(ZLVOrepairinfeas, "ZLVOrepairinfeas", p, &status, pen, p2, fl, lepref,
                         gepref, lbpref, ubpref, delta);
    }
    // As in repairWeighted, an interrupt received during the call is raised once the guard has
    // ended, in place of the status.
    if (PyErr_CheckSignals() != 0) zpy::raisePending();
    return PyLong_FromLong(status);
}

PyObject *legacy_repairweightedinfeas(problem_s *p, PyObject *lepref, PyObject *gepref,
                                      PyObject *lbpref, PyObject *ubpref, int phase2,
                                      double delta, const char *flags) {
    // The order is fixed: repairWeighted tells rows from columns by position alone, so the two row
    // lists must come before the two column lists.
    PyObject *const lists[] = {lepref, gepref, lbpref, ubpref};
    return repairWeighted(p, lists, false, phase2, delta, flags);
}

PyObject *legacy_repairweightedinfeasbounds(problem_s *p, PyObject *lepref, PyObject *gepref,
                                            PyObject *lbpref, PyObject *ubpref,
                                            PyObject *lerelax, PyObject *gerelax,
                                            PyObject *lbrelax, PyObject *ubrelax, int phase2,
                                            double delta, const char *flags) {
    // The relaxations repeat the order of the preferences four places later, which lets
    // repairWeighted find the length of each list from k % 4.
    PyObject *const lists[] = {lepref, gepref, lbpref, ubpref,
                               lerelax, gerelax, lbrelax, ubrelax};
    return repairWeighted(p, lists, true, phase2, delta, flags);
}

PyObject *legacy_strongbranch(problem_s *p, PyObject *colind, PyObject *bndtype,
                              PyObject *bndval, int iterlim, PyObject *objval, PyObject *status) {
    // The columns set the count of every other array.
    if (zpy::isNone(colind)) {
        zo_PyErr_MissingArgs("colind", nullptr);
        zpy::raisePending();
    }
    int64_t n = -1;
    LegacyArray<int> columns(pyobj_col);
    LegacyArray<char> types(pyobj_char);
    LegacyArray<double> values(pyobj_double);
    zpy::convertArray(columns, p, &n, colind);
    // This must come before the next two conversions: a negative n would let bndtype or bndval fix
    // the length, whereas 0 or more makes them match the columns. With 2 columns, 3 bound types
    // raise InterfaceError.
    n = std::max<int64_t>(n, 0);
    zpy::convertArray(types, p, &n, bndtype);
    zpy::convertArray(values, p, &n, bndval);
    LegacyArray<double> objs(pyobj_double);
    LegacyArray<int> states(pyobj_int);
    // Both result arrays are allocated whether or not their lists were given, so objval and status
    // may each be None without changing the library call.
    if (objs.allocate(n) != 0 || states.allocate(n) != 0) zpy::raisePending();
    zpy::callOrRaise(ZLVOstrongbranch_witharraysizes, "ZLVOstrongbranch_witharraysizes", p,
                     zpy::int32Arg(n), columns.get(), columns.size(), types.get(), types.size(),
                     values.get(), values.size(), iterlim, objs.get(), objs.size(), states.get(),
                     states.size());
    zpy::refill(p, objval, objs, pyobj_double);
    zpy::refill(p, status, states, pyobj_int);
    Py_RETURN_NONE;
}
