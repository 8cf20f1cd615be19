// strongBranchCB: strong branching with a Python function called after each candidate's LP,
// and the trampoline the solver calls for it.
#include <vector>

#include "callbacks/frame.h"
#include "problem/convert.h"
#include "problem/gateway.h"
#include "runtime/entry.h"
#include "runtime/env.h"
#include "runtime/helpers.h"

namespace {

// Runs the solver's strong branching over a set of candidate bounds and calls a Python function
// back along the way. problem_strongBranchCB packs the function and its data into an entry list,
// hands the solver that list's address together with zpy_StrongBranchSolve, and turns the filled
// result arrays into two Python lists. The trampoline runs inside that solver call and rebuilds
// its context from the entry, so the entry must outlive the call.
constexpr int kStrongBranchFailed = -1;

// The Python result becomes the solver's return code: None leaves 0, an integer is passed on, and
// anything else is reported through f.fail(). f.end() runs even when f.begin() refused, and a
// false result from it overrides value with -1.
int zpy_StrongBranchSolve(ZLVOprob prob, void *entry, int branch) {
    zpy::cb::Frame f(prob, entry, "strongbranchsolve callback");
    int value = 0;
    if (f.begin()) {
        PyObject *res = f.call({PyLong_FromLong(branch)});
        if (!res) {
            f.fail();
        } else if (res != Py_None) {
            if (PyLong_Check(res)) {
                long v = PyLong_AsLong(res);
                // PyLong_AsLong returns -1 for a genuine -1 as well as for an overflow; only the
                // pending error tells them apart.
                if (v == -1 && PyErr_Occurred()) f.fail();
                value = int(v);
            } else {
                PyErr_SetString(zpy_interf_exc,
                                "Problem in strongbranchsolve callback: must return an integer or "
                                "None");
                f.fail();
            }
        }
        Py_XDECREF(res);
    }
    return f.end() ? value : kStrongBranchFailed;
}

}  // namespace

PyObject *problem_strongBranchCB(problem_s *p, const std::vector<int> &cols,
                                 const std::vector<char> &types, const std::vector<double> &vals,
                                 int iterlim, PyObject *callback, PyObject *data) {
    // Copies: the library takes the arrays as writable.
    std::vector<int> colind = cols;
    std::vector<char> bndtype = types;
    std::vector<double> bndval = vals;
    // The strong-branch entry: [weak reference to self, callback, data], alive for the call.
    PyObject *entry = PyList_New(3);
    PyObject *weak = entry ? PyWeakref_NewRef(reinterpret_cast<PyObject *>(p), nullptr) : nullptr;
    // Covers both failures: entry is null when the list could not be made, hence the XDECREF.
    if (!weak) {
        Py_XDECREF(entry);
        return nullptr;
    }
    PyList_SET_ITEM(entry, 0, weak);
    PyList_SET_ITEM(entry, 1, Py_NewRef(callback));
    PyList_SET_ITEM(entry, 2, Py_NewRef(data));
    // From here hold owns the list, so the early return below and an exception from callOrRaise
    // both release it.
    nanobind::object hold = nanobind::steal(entry);
    // One n is passed as the size of every array, so unequal lengths would let the solver read
    // past the shorter ones.
    if (colind.size() != bndtype.size() || bndtype.size() != bndval.size()) {
        PyErr_SetString(zpy_interf_exc,
                        "Arguments 'colind', 'bndtype' and 'bndval' must have the same length");
        return nullptr;
    }
    const int n = int(colind.size());
    std::vector<double> objval(colind.size());
    std::vector<int> status(colind.size());
    {
        SigIntGuard guard;
        zlvoapi::callOrRaise(ZLVOstrongbranchcb_witharraysizes,
                             "ZLVOstrongbranchcb_witharraysizes", p, n, colind.data(),
                             int64_t(n), bndtype.data(), int64_t(n), bndval.data(), int64_t(n),
                             iterlim, objval.data(), int64_t(n), status.data(), int64_t(n),
                             zpy_StrongBranchSolve, static_cast<void *>(entry));
    }
    PyObject *ov = PyList_New(n), *sv = PyList_New(n);
    // Skipped entirely when either list failed to allocate; the check after the loop then frees
    // the other one.
    for (int k = 0; ov && sv && k < n; ++k) {
        PyObject *a1 = PyFloat_FromDouble(objval[size_t(k)]), *a2 = PyLong_FromLong(status[size_t(k)]);
        if (!a1 || !a2) {
            Py_XDECREF(a1);
            Py_XDECREF(a2);
            // Slots not yet filled are null, which list deallocation accepts, so a half-built list
            // can be dropped here.
            Py_CLEAR(ov);
            Py_CLEAR(sv);
            break;
        }
        PyList_SET_ITEM(ov, k, a1);
        PyList_SET_ITEM(sv, k, a2);
    }
    if (!ov || !sv) {
        Py_XDECREF(ov), Py_XDECREF(sv);
        return nullptr;
    }
    // The N format hands both references to the tuple, so neither list is released here.
    return Py_BuildValue("(NN)", ov, sv);
}
