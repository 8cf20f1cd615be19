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

constexpr int kStrongBranchFailed = -1;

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

PyObject *problem_strongBranchCB(problem_s *p, PyObject *args, PyObject *kwargs) {
    const bool indicesOnly = !zpy_isOriginalProb(p);
    static char k0[] = "colind", k1[] = "bndtype", k2[] = "bndval", k3[] = "iterlim",
                k4[] = "callback", k5[] = "data";
    static char *kwlist[] = {k0, k1, k2, k3, k4, k5, nullptr};
    PyObject *a[6];
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OOOOOO", kwlist, &a[0], &a[1], &a[2], &a[3],
                                     &a[4], &a[5]))
        return nullptr;
    std::vector<int> colind;
    std::vector<char> bndtype;
    std::vector<double> bndval;
    if (zpy_PyObject_to_vector<var_s>(p, "colind", colind, a[0], indicesOnly) != 0 ||
        zpy_PyObject_to_vector<char>(p, "bndtype", bndtype, a[1], false) != 0 ||
        zpy_PyObject_to_vector<double>(p, "bndval", bndval, a[2], false) != 0)
        return nullptr;
    int iterlim = 0;
    if (convertArgToInt(a[3], &iterlim) != 0) {
        std::string why = zpy_PyErr_ToString();
        PyErr_Format(zpy_interf_exc, "Error in argument 'iterlim': %s", why.c_str());
        return nullptr;
    }
    // The strong-branch entry: [weak reference to self, callback, data], alive for the call.
    PyObject *entry = PyList_New(3);
    PyObject *weak = entry ? PyWeakref_NewRef(reinterpret_cast<PyObject *>(p), nullptr) : nullptr;
    if (!weak) {
        Py_XDECREF(entry);
        return nullptr;
    }
    PyList_SET_ITEM(entry, 0, weak);
    PyList_SET_ITEM(entry, 1, Py_NewRef(a[4]));
    PyList_SET_ITEM(entry, 2, Py_NewRef(a[5]));
    nanobind::object hold = nanobind::steal(entry);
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
    for (int k = 0; ov && sv && k < n; ++k) {
        PyObject *a1 = PyFloat_FromDouble(objval[size_t(k)]), *a2 = PyLong_FromLong(status[size_t(k)]);
        if (!a1 || !a2) {
            Py_XDECREF(a1);
            Py_XDECREF(a2);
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
    return Py_BuildValue("(NN)", ov, sv);
}
