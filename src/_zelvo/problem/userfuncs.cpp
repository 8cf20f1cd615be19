// User functions of nonlinear formulas: registration with the nonlinear layer (once per
// problem, callable, argument count and derivative mode) and the trampolines through which the solver calls
// the Python function, possibly from several of its threads at once.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <vector>

#include "model/formula.h"
#include "model/internal.h"
#include "problem/gateway.h"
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

// One record per registration; its address is the context pointer the solver hands back to the
// trampolines, so it must stay put for as long as the function is registered. The index is -1
// until the solver has assigned one.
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
    // A nonzero return code with no Python error set still has to surface as something, so a
    // generic error stands in for it.
    if (!PyErr_Occurred())
        PyErr_SetString(zpy_model_exc, "User function failed without raising an exception");
    if (r->problem->exception && !r->problem->exception->empty())
        PyErr_Clear();
    else
        saveException(r->problem, "a user function");
    // Whatever is still pending is dropped here, because the callback returns into the solver and
    // a leftover error would show up in unrelated Python code.
    if (PyErr_Occurred()) PyErr_Clear();
    ZSLPinterrupt(r->slp, ZPY_STOP_USER_FAILURE);
}

// Needs the GIL. Returns 0 with `*value` written, or 1 with a Python error normally set for
// `failed` to save. With n = 2 and `passDeltas`, the callable receives four positional arguments:
// x[0], x[1], deltas[0], deltas[1]; without it, only the first two.
int callUser(const double *x, const double *deltas, double *value, double *derivs,
             bool passDeltas, userfunc_s *r) {
    const int n = r->nargs;
    PyObject *args = PyTuple_New(passDeltas ? 2 * n : n);
    if (!args) return 1;
    for (int i = 0; i < n; ++i) {
        PyObject *v = PyFloat_FromDouble(x[i]);
        if (!v) {
            // Releasing a partly filled tuple is fine: slots not yet set are null and are skipped.
            Py_DECREF(args);
            return 1;
        }
        // The tuple takes over the reference to `v`, so it is not released separately.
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
    // Non-null deltas mean that derivatives are wanted, so a bare number is refused. For n = 2 the
    // tuple needs at least three items, the value and two derivatives; further items are ignored.
    if (deltas && (!PyTuple_Check(res) || PyTuple_GET_SIZE(res) < n + 1)) {
        PyErr_SetString(zpy_model_exc,
                        "User function must return a tuple containing result and all derivatives");
        rc = 1;
    }
    if (rc == 0) {
        // Without deltas, a plain number and a tuple are both accepted, and of a tuple only the
        // first item counts. The item is borrowed from `res`.
        PyObject *v0 = PyTuple_Check(res) ? (PyTuple_GET_SIZE(res) > 0 ? PyTuple_GET_ITEM(res, 0)
                                                                       : nullptr)
                                          : res;
        double v = v0 ? PyFloat_AsDouble(v0) : -1.0;
        if (!v0 && !PyErr_Occurred())
            PyErr_SetString(zpy_model_exc, "User function returned an empty tuple");
        // -1.0 is also a legitimate function value, so failure is recognised by the pending error
        // and not by the number.
        if (PyErr_Occurred())
            rc = 1;
        else
            *value = v;
    }
    // Item 0 is the value, so the derivative for argument i - 1 sits at item i.
    if (rc == 0 && deltas && derivs)
        for (int i = 1; i <= n && rc == 0; ++i) {
            PyObject *item = PyTuple_GET_ITEM(res, i);
            // A zero delta marks a derivative that was not asked for. The function may put None or
            // another non-float there, and that entry of `derivs` stays untouched; a float is
            // still stored.
            if (deltas[i - 1] == 0.0 && !PyFloat_Check(item)) continue;
            double d = PyFloat_AsDouble(item);
            if (d == -1.0 && PyErr_Occurred())
                rc = 1;
            else
                derivs[i - 1] = d;
        }
    // Released only now, since the value and derivative items were borrowed from it.
    Py_DECREF(res);
    return rc;
}

// The solver may call from a thread Python has never seen, so the GIL is acquired here for the
// whole call. `failed` has to run before it is released, as it reads and clears the Python error
// state.
int runUser(const double *x, const double *deltas, double *value, double *derivs,
            bool passDeltas, userfunc_s *r) {
    PyGILState_STATE g = PyGILState_Ensure();
    int rc = callUser(x, deltas, value, derivs, passDeltas, r);
    if (rc != 0) failed(r);
    PyGILState_Release(g);
    return rc;
}

// The deltas are not passed to the callable, but when present they still make `callUser` demand a
// tuple with all derivatives.
int zpy_generic_user_function_with_derivative(const double *x, const double *deltas,
                                              double *value, double *derivs, void *ctx) {
    return runUser(x, deltas, value, derivs, false, static_cast<userfunc_s *>(ctx));
}

// The argument count varies per call: a two-argument function gets four arguments when the solver
// supplies deltas and two when it does not.
int zpy_generic_user_function_with_optional_derivative(const double *x, const double *deltas,
                                                       double *value, double *derivs,
                                                       void *ctx) {
    return runUser(x, deltas, value, derivs, deltas != nullptr, static_cast<userfunc_s *>(ctx));
}

// This signature returns the value itself and has no return code, so a failure is reported through
// ZSLPsetfunctionerror and the returned 0.0 is just a filler.
double zpy_generic_user_function_no_derivative(const double *x, void *ctx) {
    userfunc_s *r = static_cast<userfunc_s *>(ctx);
    double value = 0.0;
    if (runUser(x, nullptr, &value, nullptr, false, r) != 0) ZSLPsetfunctionerror(r->slp);
    return value;
}

}  // namespace

// Reverse lookup from a solver index to the callable, by testing the records' indices; null when
// no record matches, with no error set here.
PyObject *zpy_userFunctionOf(const problem_s *p, int index, int *nargs, int *op) {
    PyObject *callable = nullptr;
    auto sameIndex = [](const userfunc_s *r, void *ctx) {
        return r->index == *static_cast<const int *>(ctx);
    };
    if (!userfuncmap_find(p->userFuncs, sameIndex, &index, &callable, nargs, op)) return nullptr;
    return callable;
}

int createUserFunction(problem_s *p, PyObject *args, int op, int *index) {
    // The type test comes first because the PySequence_Fast macros are valid only on a tuple or
    // list. For (f, x, y) the callable is f and the count registered is 2.
    if (!(PyTuple_Check(args) || PyList_Check(args)) || PySequence_Fast_GET_SIZE(args) < 1 ||
        !PyCallable_Check(PySequence_Fast_GET_ITEM(args, 0)))
        return modelErrI(
            "Invalid user function, must specify at least one argument (the user function "
            "itself)");
    if (!p->slpprob || zpr_py_env.nlState <= 0)
        return modelErrI("User functions need the nonlinear layer, which is not available");
    return registerUserFunction(p, PySequence_Fast_GET_ITEM(args, 0),
                                static_cast<int>(PySequence_Fast_GET_SIZE(args) - 1), op, index);
}

namespace {

// Formula tokens of the copy with type-11 values mapped through `remap`; false when the
// formula calls no user function.
bool remapTokens(std::vector<int> &types, std::vector<double> &values,
                 const std::map<int, int> &remap) {
    bool any = false;
    for (size_t k = 0; k < types.size(); ++k) {
        if (types[k] != ZPY_TOK_USER) continue;
        // Each token is looked up once by its old index, so overlapping maps work: with 1 to 2 and
        // 2 to 1, the two functions swap correctly. An index not in the map is left as it is.
        auto it = remap.find(static_cast<int>(values[k]));
        if (it == remap.end()) continue;
        values[k] = it->second;
        any = true;
    }
    return any;
}

}  // namespace

// Works in two passes: first each function of `src` is registered with `dst`, giving old-to-new
// indices, then the formulas already in `dst`, which still carry the old indices, are rewritten.
int copyUserFunctions(problem_s *dst, const problem_s *src) {
    struct Record {
        PyObject *callable;
        int nargs, mode, index;
    };
    std::vector<Record> records;
    userfuncmap_each(
        src->userFuncs,
        [](const userfunc_s *r, PyObject *callable, int nargs, int mode, void *ctx) {
            static_cast<std::vector<Record> *>(ctx)->push_back({callable, nargs, mode, r->index});
        },
        &records);
    if (records.empty() || !dst->slpprob) return 0;
    std::map<int, int> remap;
    // Registering anew gives `dst` its own records, so exceptions are saved on the copy and
    // interrupts reach its own solve.
    for (const Record &r : records) {
        int idx = -1;
        if (registerUserFunction(dst, r.callable, r.nargs, r.mode, &idx) != 0) return -1;
        remap[r.index] = idx;
    }
    // Hides the trampolines' `failed` inside this function: it sets the solver's error as a Python
    // exception and interrupts nothing.
    auto failed = [dst]() {
        setZlvoErrIfNull(reinterpret_cast<PyObject *>(dst), nullptr);
        return -1;
    };
    int n = 0;
    // The first call, without arrays, only obtains the count used to size them.
    if (CALLLIB(ZLVOslpgetcoefs, dst, &n, nullptr, nullptr) != 0) return failed();
    std::vector<int> rows(static_cast<size_t>(n)), cols(static_cast<size_t>(n));
    if (n > 0 && CALLLIB(ZLVOslpgetcoefs, dst, &n, rows.data(), cols.data()) != 0) return failed();
    rows.resize(std::min(rows.size(), static_cast<size_t>(n)));
    std::vector<int> types;
    std::vector<double> values;
    for (size_t k = 0; k < rows.size(); ++k) {
        const int r = rows[k], c = cols[k];
        int m = 0;
        double factor = 1.0;
        // An entry without a column is the row's own formula; otherwise it is a coefficient
        // formula with a factor. Room for 0 tokens is offered first, just to learn the length m.
        int rc = c == ZPY_NO_COLUMN
                     ? CALLLIB(ZLVOnlpgetformula, dst, r, 1, 0, &m, nullptr, nullptr)
                     : CALLLIB(ZLVOslpgetcoefformula, dst, r, c, &factor, 1, 0, &m, nullptr,
                               nullptr);
        if (rc != 0) return failed();
        if (m < 1) continue;
        types.assign(static_cast<size_t>(m), 0);
        values.assign(static_cast<size_t>(m), 0.0);
        rc = c == ZPY_NO_COLUMN
                 ? CALLLIB(ZLVOnlpgetformula, dst, r, 1, m, &m, types.data(), values.data())
                 : CALLLIB(ZLVOslpgetcoefformula, dst, r, c, &factor, 1, m, &m, types.data(),
                           values.data());
        if (rc != 0) return failed();
        // Formulas in which no index was replaced are not written back.
        if (!remapTokens(types, values, remap)) continue;
        // The factor goes back exactly as it was read, so only the function indices change.
        rc = c == ZPY_NO_COLUMN
                 ? CALLLIB(ZLVOnlpchgformula, dst, r, 1, types.data(), values.data())
                 : CALLLIB(ZLVOslpchgcoef, dst, r, c, &factor, 1, types.data(), values.data());
        if (rc != 0) return failed();
    }
    return 0;
}

// Expects `p->slpprob` to be set, which both callers check. The same callable with another
// argument count or mode gets a separate registration, while an exact repeat returns the known
// index.
int registerUserFunction(problem_s *p, PyObject *callable, int nargs, int op, int *index) {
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
    // Only plain Python functions supply their name; other callables, or a name that cannot be
    // read, fall back to one built from the object's address.
    if (PyFunction_Check(callable)) {
        fname = PyObject_GetAttrString(callable, "__name__");
        text = fname && PyUnicode_Check(fname) ? PyUnicode_AsUTF8(fname) : nullptr;
        if (!text) PyErr_Clear();
    }
    if (!text) {
        std::snprintf(name, sizeof name, "Func%p", static_cast<void *>(callable));
        text = name;
    }
    // The function type and the trampoline must agree, since the value-only trampoline has a
    // different signature from the other two.
    int functype = op == OP_USER_NODERIV ? ZPY_UF_VALUE_ONLY : ZPY_UF_WITH_DERIVATIVES;
    void *fn = op == OP_USER_NODERIV
                   ? reinterpret_cast<void *>(zpy_generic_user_function_no_derivative)
               : op == OP_USER_DERIV
                   ? reinterpret_cast<void *>(zpy_generic_user_function_with_derivative)
                   : reinterpret_cast<void *>(zpy_generic_user_function_with_optional_derivative);
    int idx = -1;
    int rc = ZSLPadduserfunction(p->slpprob, text, functype, nargs, 1, 0, fn, r, &idx);
    // `text` may point into `fname`, so it is released only after the library call has used the
    // name.
    Py_XDECREF(fname);
    if (rc != 0) {
        setZlvoErrIfNull(reinterpret_cast<PyObject *>(p), nullptr);
        zo_MemoryAllocator_Free_Untyped(zo_MemoryAllocator_DefaultHeap, &block);
        return -1;
    }
    // Set before the record enters the map, because lookups there read the index.
    r->index = idx;
    // The library holds the record from here on: it is never freed while registered.
    if (userfuncmap_add(p->userFuncs, r, callable, nargs, op) != 0) return modelErrI("Out of memory");
    *index = idx;
    return 0;
}
