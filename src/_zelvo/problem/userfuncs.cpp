// User functions of nonlinear formulas: registration with the nonlinear layer (once per
// problem, callable, argument count and derivative mode) and the trampolines through which the solver calls
// the Python function, possibly from several of its threads at once.
#include <cstdio>
#include <cstring>
#include <new>

#include "model/internal.h"
#include "problem/errors.h"
#include "problem/problem.h"
#include "runtime/callexc.h"
#include "runtime/env.h"
#include "runtime/errors.h"
#include "runtime/heap.h"

// Function types of the library's user-function registry.
enum { ZPY_UF_VALUE_ONLY = 2, ZPY_UF_WITH_DERIVATIVES = 5 };
// Stop reason of a solve interrupted by a failing Python function.
constexpr int ZPY_STOP_USER_FAILURE = 7;

struct userfunc_s {
    ZSLPprob slp;        // the nonlinear-layer handle the function is registered with
    problem_s *problem;  // the user's problem: an exception of the function is saved there
    PyObject *callable;  // the map holds the reference
    int nargs;           // arguments, not counting the callable
    int index;           // the solver's index of the function
};

namespace {

// After a failure of the Python function: the exception is saved on the user's problem (the
// first one is kept) and the solve is stopped, so that it returns and raises it. Failures
// after the first, on other threads or before the solve sees the stop, are its echoes and are
// dropped.
void failed(userfunc_s *r) {
    if (!PyErr_Occurred())
        PyErr_SetString(zpy_model_exc, "User function failed without raising an exception");
    if (r->problem->exception && !r->problem->exception->empty())
        PyErr_Clear();
    else
        saveException(r->problem, "a user function");
    if (PyErr_Occurred()) PyErr_Clear();
    ZSLPinterrupt(r->slp, ZPY_STOP_USER_FAILURE);
}

int callUser(const double *x, const double *deltas, double *value, double *derivs,
             bool passDeltas, userfunc_s *r) {
    const int n = r->nargs;
    PyObject *args = PyTuple_New(passDeltas ? 2 * n : n);
    if (!args) return 1;
    for (int i = 0; i < n; ++i) {
        PyObject *v = PyFloat_FromDouble(x[i]);
        if (!v) {
            Py_DECREF(args);
            return 1;
        }
        PyTuple_SET_ITEM(args, i, v);
    }
    if (passDeltas)
        for (int i = 0; i < n; ++i) {
            PyObject *v = PyFloat_FromDouble(deltas ? deltas[i] : 0.0);
            if (!v) {
                Py_DECREF(args);
                return 1;
            }
            PyTuple_SET_ITEM(args, n + i, v);
        }
    PyObject *res = PyObject_CallObject(r->callable, args);
    Py_DECREF(args);
    if (!res) return 1;
    int rc = 0;
    if (deltas && (!PyTuple_Check(res) || PyTuple_GET_SIZE(res) < n + 1)) {
        PyErr_SetString(zpy_model_exc,
                        "User function must return a tuple containing result and all derivatives");
        rc = 1;
    }
    if (rc == 0) {
        PyObject *v0 = PyTuple_Check(res) ? (PyTuple_GET_SIZE(res) > 0 ? PyTuple_GET_ITEM(res, 0)
                                                                       : nullptr)
                                          : res;
        double v = v0 ? PyFloat_AsDouble(v0) : -1.0;
        if (!v0 && !PyErr_Occurred())
            PyErr_SetString(zpy_model_exc, "User function returned an empty tuple");
        if (PyErr_Occurred())
            rc = 1;
        else
            *value = v;
    }
    if (rc == 0 && deltas && derivs)
        for (int i = 1; i <= n && rc == 0; ++i) {
            PyObject *item = PyTuple_GET_ITEM(res, i);
            if (deltas[i - 1] == 0.0 && !PyFloat_Check(item)) continue;
            double d = PyFloat_AsDouble(item);
            if (d == -1.0 && PyErr_Occurred())
                rc = 1;
            else
                derivs[i - 1] = d;
        }
    Py_DECREF(res);
    return rc;
}

int runUser(const double *x, const double *deltas, double *value, double *derivs,
            bool passDeltas, userfunc_s *r) {
    PyGILState_STATE g = PyGILState_Ensure();
    int rc = callUser(x, deltas, value, derivs, passDeltas, r);
    if (rc != 0) failed(r);
    PyGILState_Release(g);
    return rc;
}

int zpy_generic_user_function_with_derivative(const double *x, const double *deltas,
                                              double *value, double *derivs, void *ctx) {
    return runUser(x, deltas, value, derivs, false, static_cast<userfunc_s *>(ctx));
}

int zpy_generic_user_function_with_optional_derivative(const double *x, const double *deltas,
                                                       double *value, double *derivs,
                                                       void *ctx) {
    return runUser(x, deltas, value, derivs, deltas != nullptr, static_cast<userfunc_s *>(ctx));
}

double zpy_generic_user_function_no_derivative(const double *x, void *ctx) {
    userfunc_s *r = static_cast<userfunc_s *>(ctx);
    double value = 0.0;
    if (runUser(x, nullptr, &value, nullptr, false, r) != 0) ZSLPsetfunctionerror(r->slp);
    return value;
}

}  // namespace

PyObject *zpy_userFunctionOf(const problem_s *p, int index, int *nargs, int *op) {
    PyObject *callable = nullptr;
    auto sameIndex = [](const userfunc_s *r, void *ctx) {
        return r->index == *static_cast<const int *>(ctx);
    };
    if (!userfuncmap_find(p->userFuncs, sameIndex, &index, &callable, nargs, op)) return nullptr;
    return callable;
}

int createUserFunction(problem_s *p, PyObject *args, int op, int *index) {
    if (!(PyTuple_Check(args) || PyList_Check(args)) || PySequence_Fast_GET_SIZE(args) < 1 ||
        !PyCallable_Check(PySequence_Fast_GET_ITEM(args, 0)))
        return modelErrI(
            "Invalid user function, must specify at least one argument (the user function "
            "itself)");
    if (!p->slpprob || zpr_py_env.nlState <= 0)
        return modelErrI("User functions need the nonlinear layer, which is not available");
    PyObject *callable = PySequence_Fast_GET_ITEM(args, 0);
    int nargs = static_cast<int>(PySequence_Fast_GET_SIZE(args) - 1);
    if (!p->userFuncs && !(p->userFuncs = userfuncmap_new())) return modelErrI("Out of memory");
    if (userfunc_s *known = userfuncmap_get(p->userFuncs, callable, nargs, op)) {
        *index = known->index;
        return 0;
    }
    void *block = nullptr;
    if (zo_MemoryAllocator_Alloc_Untyped(zo_MemoryAllocator_DefaultHeap, sizeof(userfunc_s),
                                         &block) != 0)
        return -1;
    userfunc_s *r = new (block) userfunc_s{p->slpprob, p, callable, nargs, -1};
    char name[64];
    PyObject *fname = nullptr;
    const char *text = nullptr;
    if (PyFunction_Check(callable)) {
        fname = PyObject_GetAttrString(callable, "__name__");
        text = fname && PyUnicode_Check(fname) ? PyUnicode_AsUTF8(fname) : nullptr;
        if (!text) PyErr_Clear();
    }
    if (!text) {
        std::snprintf(name, sizeof name, "Func%p", static_cast<void *>(callable));
        text = name;
    }
    int functype = op == OP_USER_NODERIV ? ZPY_UF_VALUE_ONLY : ZPY_UF_WITH_DERIVATIVES;
    void *fn = op == OP_USER_NODERIV
                   ? reinterpret_cast<void *>(zpy_generic_user_function_no_derivative)
               : op == OP_USER_DERIV
                   ? reinterpret_cast<void *>(zpy_generic_user_function_with_derivative)
                   : reinterpret_cast<void *>(zpy_generic_user_function_with_optional_derivative);
    int idx = -1;
    int rc = ZSLPadduserfunction(p->slpprob, text, functype, nargs, 1, 0, fn, r, &idx);
    Py_XDECREF(fname);
    if (rc != 0) {
        setZlvoErrIfNull(reinterpret_cast<PyObject *>(p), nullptr);
        zo_MemoryAllocator_Free_Untyped(zo_MemoryAllocator_DefaultHeap, &block);
        return -1;
    }
    r->index = idx;
    // The library holds the record from here on: it is never freed while registered.
    if (userfuncmap_add(p->userFuncs, r, callable, nargs, op) != 0) return modelErrI("Out of memory");
    *index = idx;
    return 0;
}
