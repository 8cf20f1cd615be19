// Bodies of the deprecated lower-case methods of legacy/tables/cutpool.py: cuts travel as
// zelvo.poolcut objects, each wrapping one handle of the problem's cut pool. The two-call
// getters never hand the library more room than they allocated, and refill no more entries
// than the library could have written.
#include <algorithm>
#include <cstdint>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/array_frame.h"
#include "frame/legacy.h"
#include "legacy/generated_legacy_cutpool.h"
#include "problem/gateway.h"
#include "problem/problem.h"
#include "runtime/env.h"
#include "runtime/handles.h"
#include "runtime/kwparse.h"

namespace nb = nanobind;

namespace {

using Cuts = LegacyArray<PoolCut *>;

// The helper only sets the Python error; raisePending then throws it, so no statement after a call
// to missing runs and callers need no return of their own.
[[noreturn]] void missing(const char *name) {
    zo_PyErr_MissingArgs(name, nullptr);
    zpy::raisePending();
}

// A capacity the caller gives for a two-call getter: refused when negative, before anything
// is allocated.
int capacity(long value) {
    // Zero is accepted: with maxcuts 0 the list getters still report the library's count, only
    // without room for handles.
    if (value < 0) {
        PyErr_Format(zpy_interf_exc, "Invalid array length %lld", static_cast<long long>(value));
        zpy::raisePending();
    }
    // A long can be wider than the int the library takes, so the value goes through int32Arg
    // rather than a plain cast.
    return zpy::int32Arg(value);
}

// A cut list as the library takes it: no list gives count -1 and no array.
struct CutList {
    // This array owns the storage behind the pointers given to the library, so a CutList must
    // outlive the library call that uses it.
    Cuts cuts{pyobj_cut};
    // The count starts at -1, meaning that no length is demanded; convertArray replaces it with
    // the length of a list that is given.
    int64_t count = -1;
    CutList(const problem_s *p, PyObject *obj) { zpy::convertArray(cuts, p, &count, obj); }
    // An empty list gives 0 and no list gives -1, and the library call must see that difference,
    // so -1 is passed on as it is and only real lengths are narrowed.
    int n() const { return count < 0 ? -1 : zpy::countTo<int>(count); }
};

// The cut rows shared by storecuts and addcuts, converted in the order the library reads them:
// the row types fix the number of cuts, the starts (one more) the number of coefficients.
struct CutRows {
    // The arrays stay null until converted. The constructor either leaves them with matching
    // lengths or throws, so the callers pass the pointers on without further tests.
    LegacyArray<char> rowtype{pyobj_char};
    LegacyArray<int64_t> start{pyobj_int64};
    LegacyArray<double> rhs{pyobj_double};
    LegacyArray<int> colind{pyobj_col};
    LegacyArray<double> cutcoef{pyobj_double};
    LegacyArray<int> cuttype{pyobj_int};
    // Set by the row types and then used as the demanded length of every other list that has one
    // entry per cut.
    int64_t ncuts = -1;

    // The statements depend on each other: ncuts must be known before the starts, and the starts
    // must be checked before their last entry is used as a length. Lists are demanded only when
    // there is something to read from them, so an empty rowtype makes the others optional.
    CutRows(const problem_s *p, PyObject *cuttypeObj, PyObject *rowtypeObj, PyObject *rhsObj,
            PyObject *startObj, PyObject *colindObj, PyObject *cutcoefObj) {
        if (zpy::isNone(rowtypeObj)) missing("rowtype");
        // Going in as -1, ncuts accepts whatever length rowtype has and comes out as that length.
        zpy::convertArray(rowtype, p, &ncuts, rowtypeObj);
        if (ncuts != 0) {
            if (zpy::isNone(startObj)) missing("start");
            // One start per cut plus a closing one: 2 cuts need 3 starts, and the reads of s[k +
            // 1] and s[ncuts] below rely on that extra entry.
            int64_t nstart = ncuts + 1;
            zpy::convertArray(start, p, &nstart, startObj);
        }
        // A missing list has to be refused here, because its conversion yields a null array and
        // not an error, and the library would be given null together with a positive cut count.
        if (ncuts > 0 && zpy::isNone(rhsObj)) missing("rhs");
        zpy::convertArray(rhs, p, &ncuts, rhsObj);
        // Stays -1 when there are no cuts, since there is then no closing start to take a
        // coefficient count from.
        int64_t ncoefs = -1;
        if (ncuts > 0) {
            // The library walks each cut from its start to the next: the starts must rise
            // from 0, so that no walk leaves the coefficient arrays.
            const int64_t *s = start.get();
            // Together with the rising order checked next, a first start of 0 also rules out
            // negative starts.
            if (s[0] != 0)
                zpy::raiseInterfaceError("The first cut start must be 0");
            // Equal neighbours are allowed and describe a cut without coefficients. Starts 0, 3, 5
            // pass for two cuts, while 0, 3, 2 is refused at k = 1.
            for (int64_t k = 0; k < ncuts; ++k)
                if (s[k + 1] < s[k]) zpy::raiseInterfaceError("Cut starts must not decrease");
            // The closing start is the total: with starts 0, 3, 5 the first cut owns entries 0 to
            // 2, the second entries 3 and 4, and both coefficient lists must hold 5 values.
            ncoefs = s[ncuts];
            if (ncoefs > 0) {
                if (zpy::isNone(colindObj)) missing("colind");
                if (zpy::isNone(cutcoefObj)) missing("cutcoef");
                zpy::convertArray(colind, p, &ncoefs, colindObj);
            }
        }
        // Uses the same ncoefs as colind, so that each coefficient has its column.
        zpy::convertArray(cutcoef, p, &ncoefs, cutcoefObj);
        if (ncuts > 0 && zpy::isNone(cuttypeObj)) missing("cuttype");
        zpy::convertArray(cuttype, p, &ncuts, cuttypeObj);
    }
    // The library takes the number of cuts as an int, so the 64-bit count is narrowed here, with 0
    // as the lower bound.
    int n() const { return zpy::countTo<int>(std::max<int64_t>(ncuts, 0)); }
};

}  // namespace

// CutRows checks and converts the input, the library writes one handle per cut into an array sized
// by the same count, and only after success is cutind filled from it.
PyObject *legacy_storecuts(problem_s *p, long nodups, PyObject *cuttype, PyObject *rowtype,
                           PyObject *rhs, PyObject *start, PyObject *cutind, PyObject *colind,
                           PyObject *cutcoef) {
    const int dups = zpy::int32Arg(nodups);
    CutRows c(p, cuttype, rowtype, rhs, start, colind, cutcoef);
    Cuts handles(pyobj_cut);
    // The library call receives no separate size for this array, so it must have room for every
    // cut before the call.
    if (handles.allocate(c.n()) != 0) zpy::raisePending();
    zpy::callOrRaise(ZLVOstorecuts64, "ZLVOstorecuts64", p, c.n(), dups, c.cuttype.get(),
                     c.rowtype.get(), c.rhs.get(), c.start.get(), handles.get(), c.colind.get(),
                     c.cutcoef.get());
    zpy::refill(p, cutind, handles, pyobj_cut);
    Py_RETURN_NONE;
}

// Takes the same rows under the same checks as legacy_storecuts, but no handles come back.
PyObject *legacy_addcuts(problem_s *p, PyObject *cuttype, PyObject *rowtype, PyObject *rhs,
                         PyObject *start, PyObject *colind, PyObject *cutcoef) {
    CutRows c(p, cuttype, rowtype, rhs, start, colind, cutcoef);
    zpy::callOrRaise(ZLVOaddcuts64, "ZLVOaddcuts64", p, c.n(), c.cuttype.get(), c.rowtype.get(),
                     c.rhs.get(), c.start.get(), c.colind.get(), c.cutcoef.get());
    Py_RETURN_NONE;
}

// The ints are converted before the list, so a bad number is reported first. Without cutind the
// library receives count -1 and a null array.
PyObject *legacy_loadcuts(problem_s *p, long cuttype, long interp, PyObject *cutind) {
    const int type = zpy::int32Arg(cuttype), how = zpy::int32Arg(interp);
    CutList c(p, cutind);
    zpy::callOrRaise(ZLVOloadcuts, "ZLVOloadcuts", p, type, how, c.n(), c.cuts.get());
    Py_RETURN_NONE;
}

// As in legacy_loadcuts, leaving out cutind is passed on as count -1 and differs from an empty
// list, which is passed as 0.
PyObject *legacy_delcuts(problem_s *p, long basis, long cuttype, long interp, double delta,
                         PyObject *cutind) {
    const int keep = zpy::int32Arg(basis), type = zpy::int32Arg(cuttype),
              how = zpy::int32Arg(interp);
    CutList c(p, cutind);
    zpy::callOrRaise(ZLVOdelcuts, "ZLVOdelcuts", p, keep, type, how, delta, c.n(),
                     c.cuts.get());
    Py_RETURN_NONE;
}

PyObject *legacy_delcpcuts(problem_s *p, long cuttype, long interp, PyObject *cutind) {
    const int type = zpy::int32Arg(cuttype), how = zpy::int32Arg(interp);
    CutList c(p, cutind);
    zpy::callOrRaise(ZLVOdelcpcuts, "ZLVOdelcpcuts", p, type, how, c.n(), c.cuts.get());
    Py_RETURN_NONE;
}

// A first call with no room asks for the count, a second fetches the handles. The return value is
// the library's count, so it can exceed the number of handles placed in cutind.
PyObject *legacy_getcutlist(problem_s *p, long cuttype, long interp, long maxcuts,
                            PyObject *cutind) {
    const int type = zpy::int32Arg(cuttype), how = zpy::int32Arg(interp);
    int room = capacity(maxcuts);
    int ncuts = 0;
    zpy::callOrRaise(ZLVOgetcutlist, "ZLVOgetcutlist", p, type, how, &ncuts, 0, nullptr);
    // Bounds the allocation by what exists as well as by what was granted: a count of 10 with
    // maxcuts 4 gives room 4, and a huge maxcuts with a count of 10 gives room 10.
    room = std::min(room, std::max(ncuts, 0));
    Cuts handles(pyobj_cut);
    if (handles.allocate(room) != 0) zpy::raisePending();
    zpy::callOrRaise(ZLVOgetcutlist, "ZLVOgetcutlist", p, type, how, &ncuts, room,
                     handles.get());
    // The second call overwrites ncuts, possibly with more than room, so the count is bounded
    // again before the array is read.
    zpy::refill(p, cutind, std::min(room, std::max(ncuts, 0)), handles.get(), pyobj_cut);
    return PyLong_FromLong(ncuts);
}

// Follows the two calls of legacy_getcutlist, with a violation beside each handle; entry k of both
// lists belongs to the same cut.
PyObject *legacy_getcpcutlist(problem_s *p, long cuttype, long interp, double delta,
                              long maxcuts, PyObject *cutind, PyObject *viol) {
    const int type = zpy::int32Arg(cuttype), how = zpy::int32Arg(interp);
    int room = capacity(maxcuts);
    int ncuts = 0;
    zpy::callOrRaise(ZLVOgetcpcutlist, "ZLVOgetcpcutlist", p, type, how, delta, &ncuts, 0,
                     nullptr, nullptr);
    room = std::min(room, std::max(ncuts, 0));
    Cuts handles(pyobj_cut);
    LegacyArray<double> violation(pyobj_double);
    zpy::allocateFor(handles, cutind, room);
    zpy::allocateFor(violation, viol, room);
    zpy::callOrRaise(ZLVOgetcpcutlist, "ZLVOgetcpcutlist", p, type, how, delta, &ncuts, room,
                     handles.get(), violation.get());
    // One bound serves both lists, which keeps them equally long.
    const int64_t got = std::min(room, std::max(ncuts, 0));
    zpy::refill(p, cutind, got, handles.get(), pyobj_cut);
    zpy::refill(p, viol, got, violation.get(), pyobj_double);
    return PyLong_FromLong(ncuts);
}

// Here rowind is input, the cuts to read, and the other lists are output. The sizing call asks for
// the starts alone, whose closing entry tells how many coefficients there are.
PyObject *legacy_getcpcuts(problem_s *p, PyObject *rowind, long maxcoefs, PyObject *cuttype,
                           PyObject *rowtype, PyObject *start, PyObject *colind,
                           PyObject *cutcoef, PyObject *rhs) {
    if (zpy::isNone(rowind)) missing("rowind");
    const int64_t room = capacity(maxcoefs);
    CutList c(p, rowind);
    const int n = c.n();
    LegacyArray<int64_t> starts(pyobj_int64);
    // Widening n before adding 1 keeps the sum from overflowing an int.
    if (starts.allocate(int64_t{n} + 1) != 0) zpy::raisePending();
    zpy::callOrRaise(ZLVOgetcpcuts64, "ZLVOgetcpcuts64", p, c.cuts.get(), n, room, nullptr,
                     nullptr, starts.get(), nullptr, nullptr, nullptr);
    // With a closing start of 12 and maxcoefs 8, room is made for 8 coefficients; with maxcoefs
    // 100, for 12.
    const int64_t coefs = std::min(room, std::max<int64_t>(starts.get()[n], 0));
    LegacyArray<int> types(pyobj_int), cols(pyobj_col);
    LegacyArray<char> rows(pyobj_char);
    LegacyArray<double> coefv(pyobj_double), rhsv(pyobj_double);
    if (types.allocate(n) != 0 || rows.allocate(n) != 0 || cols.allocate(coefs) != 0 ||
        coefv.allocate(coefs) != 0 || rhsv.allocate(n) != 0)
        zpy::raisePending();
    // Passes coefs, the size just allocated, and no longer the caller's maxcoefs, which may be
    // larger than the arrays.
    zpy::callOrRaise(ZLVOgetcpcuts64, "ZLVOgetcpcuts64", p, c.cuts.get(), n, coefs, types.get(),
                     rows.get(), starts.get(), cols.get(), coefv.get(), rhsv.get());
    zpy::refill(p, cuttype, types, pyobj_int);
    zpy::refill(p, rowtype, rows, pyobj_char);
    zpy::refill(p, start, starts, pyobj_int64);
    zpy::refill(p, colind, cols, pyobj_col);
    zpy::refill(p, cutcoef, coefv, pyobj_double);
    zpy::refill(p, rhs, rhsv, pyobj_double);
    Py_RETURN_NONE;
}

PyObject *legacy_getcutmap(problem_s *p, PyObject *cutind, PyObject *cutmap) {
    if (zpy::isNone(cutind)) missing("cutind");
    CutList c(p, cutind);
    LegacyArray<int> rows(pyobj_int);
    // One int per cut of cutind, so entry k of cutmap answers for entry k of cutind.
    if (rows.allocate(c.count) != 0) zpy::raisePending();
    zpy::callOrRaise(ZLVOgetcutmap, "ZLVOgetcutmap", p, c.n(), c.cuts.get(), rows.get());
    zpy::refill(p, cutmap, rows, pyobj_int);
    Py_RETURN_NONE;
}

PyObject *legacy_getcutslack(problem_s *p, PyObject *cutind) {
    // poolcut_getcut reads the handle out of the object, so the type must be established first; a
    // list of cuts is refused too.
    if (!PyObject_TypeCheck(cutind, &zelvo_poolcutType))
        zpy::raiseInterfaceError("getcutslack must be provided a single cut as the only argument");
    double slack = 0.0;
    zpy::callOrRaise(ZLVOgetcutslack, "ZLVOgetcutslack", p, poolcut_getcut(cutind), &slack);
    return PyFloat_FromDouble(slack);
}

PyObject *legacy_strongbranchcb(problem_s *p, PyObject *colind, PyObject *bndtype,
                                PyObject *bndval, long iterlim, PyObject *objval,
                                PyObject *status, PyObject *callback, PyObject *data) {
    const int iterations = zpy::int32Arg(iterlim);
    if (zpy::isNone(colind)) missing("colind");
    LegacyArray<int> cols(pyobj_col);
    LegacyArray<char> types(pyobj_char);
    LegacyArray<double> values(pyobj_double);
    // The length of colind is written here and then demanded of bndtype and bndval.
    int64_t n = -1;
    zpy::convertArray(cols, p, &n, colind);
    zpy::convertArray(types, p, &n, bndtype);
    zpy::convertArray(values, p, &n, bndval);
    if (n > 0 && (!types.get() || !values.get())) missing(!types.get() ? "bndtype" : "bndval");
    // The branches go to the problem's own strong-branch method, which owns the trampoline
    // into the Python callback: the converted arrays as plain lists.
    nb::list c, t, v;
    for (int64_t k = 0; k < n; ++k) {
        c.append(cols.get()[k]);
        // A bound type is a single char without a terminating NUL, so the length 1 must be given.
        t.append(nb::str(&types.get()[k], 1));
        v.append(values.get()[k]);
    }
    // A failed call returns null with the Python error set; otherwise the nb::object takes over
    // the new reference and releases it on every way out.
    nb::object result = nb::steal(PyObject_CallMethod(
        reinterpret_cast<PyObject *>(p), "strongBranchCB", "OOOiOO", c.ptr(), t.ptr(), v.ptr(),
        iterations, callback, data));
    if (!result.is_valid()) zpy::raisePending();
    std::vector<double> obj;
    std::vector<int> st;
    // Item 0 of the result holds the objective values and item 1 the statuses.
    for (nb::handle x : result[0]) obj.push_back(PyFloat_AsDouble(x.ptr()));
    for (nb::handle x : result[1]) st.push_back(static_cast<int>(PyLong_AsLong(x.ptr())));
    // The conversions signal failure by -1, which is also a possible value, so only the error
    // indicator tells; it is tested before either list is refilled.
    if (PyErr_Occurred()) zpy::raisePending();
    zpy::refill(p, objval, obj);
    zpy::refill(p, status, st, pyobj_int);
    Py_RETURN_NONE;
}
