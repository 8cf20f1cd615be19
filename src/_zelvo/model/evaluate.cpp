// evaluate(): values of modelling objects for a solution dict, list, array or the problem's
// solution, keeping the shape of containers.
#include <cmath>
#include <vector>

#include "model/internal.h"
#include "model/linked.h"
#include "runtime/errors.h"
#include "runtime/helpers.h"
#include "runtime/numpy.h"

namespace {

constexpr const char *kDepth = "Evaluation of expression exceeded recursion depth limit";

// Index of a variable for evaluation; -1 with the error set.
int varIndex(const var_map *m, const var_s *v, int *index) {
    const char *in = " in ", *ctx = "zelvo.evaluate";
    if (isDeletedOwner(v->owner)) {
        PyErr_Format(zpy_model_exc, "Variable%s%s has been deleted from the problem", in, ctx);
        return -1;
    }
    if (!m->problem) {
        if (!v->owner) {
            PyErr_SetString(
                zpy_interf_exc,
                "Argument \"problem\" is necessary when passing the solution as a list, "
                "array or dict keyed by index");
            return -1;
        }
        *index = static_cast<int>(v->low);
        return 0;
    }
    return zpy_columnOf(m->cols, v, ctx, index);
}

// Fetches one variable's value and returns 0, or -1 with a Python error set; out is written only
// on success. Kind 1 reads straight from the values array by index, while other kinds look in the
// solution dict, first under the variable object and then under its integer index.
int varValue(const var_map *m, var_s *v, double *out) {
    if (m->kind == 1) {
        int idx;
        if (varIndex(m, v, &idx) != 0) return -1;
        // The index may come from the variable itself rather than from the problem, so it is
        // checked against the length of the array before the read. With count 3, only 0, 1 and 2
        // pass.
        if (idx < 0 || idx >= m->count)
            return modelErrI("Variable cannot be identified within expression");
        *out = m->values[idx];
        return 0;
    }
    ConstraintOpsSuspension lookup;
    // The lookup returns a borrowed reference, so found is never released here. A null result has
    // two meanings, a missing key or a failed lookup, and only PyErr_Occurred tells them apart;
    // the index is tried just for the missing key.
    PyObject *found = PyDict_GetItemWithError(m->solution, asObj(v));
    int rc = 0;
    if (!found && !PyErr_Occurred()) {
        int idx;
        if (varIndex(m, v, &idx) != 0) {
            // In the dict case a failed index lookup is reported as a missing value, so the error
            // from varIndex is dropped first. The array case above lets that error through
            // unchanged.
            PyErr_Clear();
            rc = modelErrI("Variable has no value");
        } else {
            PyObject *key = PyLong_FromLong(idx);
            found = key ? PyDict_GetItemWithError(m->solution, key) : nullptr;
            Py_XDECREF(key);
            if (!found && !PyErr_Occurred()) rc = modelErrI("Variable has no value");
        }
    }
    // A null found with rc still 0 means that a lookup or the key creation failed, and its Python
    // error is already pending.
    if (rc != 0 || !found) return -1;
    double x = PyFloat_AsDouble(found);
    if (x == -1.0 && PyErr_Occurred()) return -1;
    *out = x;
    return 0;
}

// Tolerance for the AND and OR operators, read from the global miptol control. A missing control
// or one that does not convert to a number gives 5e-6, and the conversion error is cleared so that
// it cannot surface later as a failure of the evaluation.
double logicalTolerance() {
    PyObject *v = zpy_linked.globalControl("miptol");
    if (!v) return 5e-6;
    double t = PyFloat_AsDouble(v);
    if (t == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        return 5e-6;
    }
    return t;
}

// Evaluates a piecewise linear function whose arguments are the input expression followed by x, y
// pairs. The input is evaluated first, then the breakpoints on either side of it are found and
// interpolated. The search relies on the x values being in ascending order; two equal neighbours
// form a step.
int evalPwl(PyObject *args, var_map *m, int depth, double *out) {
    PyObject *fast = PySequence_Fast(args, "Piecewise linear arguments must be a sequence");
    if (!fast) return -1;
    Py_ssize_t n = PySequence_Fast_GET_SIZE(fast);
    PyObject **items = PySequence_Fast_ITEMS(fast);
    int rc = -1;
    double t;
    // Item 0 is the input expression and the rest are pairs, so 7 items give 3 points.
    Py_ssize_t npts = (n - 1) / 2;
    std::vector<double> xs, ys;
    if (n < 1 || evalExpr(items[0], m, depth - 1, &t) != 0) goto done;
    for (Py_ssize_t k = 0; k < npts; ++k) {
        xs.push_back(PyFloat_AsDouble(items[1 + 2 * k]));
        ys.push_back(PyFloat_AsDouble(items[2 + 2 * k]));
    }
    // One check covers the whole loop, because a failed conversion leaves its Python error set.
    if (PyErr_Occurred()) goto done;
    {
        // After the scan k is the number of leading breakpoints at or below t. Since equality
        // counts, a step takes its right-hand value: for (0,0), (2,1), (2,5), (4,5) and t = 2, k
        // is 3 and the result is 5.
        Py_ssize_t k = 0;
        while (k < npts && xs[k] <= t) ++k;
        if (k == 0) {
            // Left of the first breakpoint the first segment is extended backwards. For (0,0),
            // (2,4) and t = -1 the slope is 2 and the result -2. This needs two points with
            // different x, hence the two error branches that follow.
            if (npts >= 2 && xs[0] != xs[1]) {
                *out = ys[0] + (ys[1] - ys[0]) / (xs[1] - xs[0]) * (t - xs[0]);
                rc = 0;
            } else if (npts >= 2) {
                PyObject *x0 = PyFloat_FromDouble(xs[0]), *tt = PyFloat_FromDouble(t);
                PyErr_Format(
                    zpy_interf_exc,
                    "Piecewise linear function has discontinuity at first breakpoint %S = %S and "
                    "can't be evaluated at %S",
                    items[0], x0, tt);
                Py_XDECREF(x0);
                Py_XDECREF(tt);
            } else {
                PyObject *tt = PyFloat_FromDouble(t);
                PyErr_Format(
                    zpy_interf_exc,
                    "Not enough points to extrapolate value of piecewise linear containing "
                    "fraction for %S = %S",
                    items[0], tt);
                Py_XDECREF(tt);
            }
            goto done;
        }
        // At or beyond the last breakpoint: continue along the last segment (a step there
        // keeps the value of the last point).
        Py_ssize_t hi = k < npts ? k : npts - 1, lo = hi - 1;
        if (k == npts && npts >= 2) {
            lo = npts - 2;
            hi = npts - 1;
        }
        // A negative lo means there is a single point, which acts as a constant from its x
        // onwards. Equal x values would divide by zero, so the last point reached supplies the
        // value. Otherwise it interpolates: (0,0), (2,4) at t = 1 gives 1 * 4 / 2 + 0 = 2.
        if (lo < 0 || xs[hi] == xs[lo]) {
            *out = ys[k - 1];
        } else {
            *out = (t - xs[lo]) * (ys[hi] - ys[lo]) / (xs[hi] - xs[lo]) + ys[lo];
        }
        rc = 0;
    }
done:
    Py_DECREF(fast);
    return rc;
}

// Evaluates one nonlinear node by calling evalExpr on its operands with depth - 1, so the tree is
// walked recursively under the caller's limit. Operators with several operands return from the
// first switch; the remaining ones take a single operand and are handled by the second switch.
int evalNonlin(nonlin_s *n, var_map *m, int depth, double *out) {
    PyObject *a = n->args;
    double x = 0, y = 0;
    // Gives a uniform view of the operands: a tuple or list exposes its own items, and anything
    // else is treated as a list of one by pointing at the args field itself. The pointers are
    // borrowed from the node.
    auto seqItems = [&](Py_ssize_t *count) -> PyObject ** {
        if (!PyTuple_Check(a) && !PyList_Check(a)) {
            *count = 1;
            return &n->args;
        }
        *count = PySequence_Fast_GET_SIZE(a);
        return PySequence_Fast_ITEMS(a);
    };
    auto binary = [&]() -> int {
        if (!PyTuple_Check(a) || PyTuple_GET_SIZE(a) != 2)
            return modelErrI("Unknown nonlinear type");
        if (evalExpr(PyTuple_GET_ITEM(a, 0), m, depth - 1, &x) != 0) return -1;
        return evalExpr(PyTuple_GET_ITEM(a, 1), m, depth - 1, &y);
    };
    Py_ssize_t cnt = 0;
    PyObject **items = nullptr;
    switch (n->op) {
        case OP_SUM:
        case OP_MUL: {
            items = seqItems(&cnt);
            // Starting from the neutral element makes an empty sum 0 and an empty product 1.
            double acc = n->op == OP_SUM ? 0.0 : 1.0;
            for (Py_ssize_t i = 0; i < cnt; ++i) {
                if (evalExpr(items[i], m, depth - 1, &x) != 0) return -1;
                acc = n->op == OP_SUM ? acc + x : acc * x;
            }
            *out = acc;
            return 0;
        }
        case OP_MINUS:
            if (binary() != 0) return -1;
            *out = x - y;
            return 0;
        case OP_DIV:
            if (binary() != 0) return -1;
            // Division by zero is raised as a Python exception instead of yielding an infinity or
            // NaN.
            if (y == 0.0) {
                PyErr_SetString(PyExc_ZeroDivisionError,
                                "Division by zero in evaluation of expression containing fraction");
                return -1;
            }
            *out = x / y;
            return 0;
        case OP_POW:
            if (binary() != 0) return -1;
            *out = std::pow(x, y);
            return 0;
        case OP_MAX:
        case OP_MIN: {
            items = seqItems(&cnt);
            for (Py_ssize_t i = 0; i < cnt; ++i) {
                if (evalExpr(items[i], m, depth - 1, &y) != 0) return -1;
                // The first operand always seeds x, so the initial 0 cannot win: the maximum of -3
                // and -1 is -1.
                if (i == 0 || (n->op == OP_MAX ? y > x : y < x)) x = y;
            }
            *out = x;
            return 0;
        }
        case OP_AND:
        case OP_OR: {
            double t = logicalTolerance();
            items = seqItems(&cnt);
            for (Py_ssize_t i = 0; i < cnt; ++i) {
                if (evalExpr(items[i], m, depth - 1, &x) != 0) return -1;
                // Both operators stop at the first deciding operand, so later ones are not
                // evaluated and cannot raise errors. With a tolerance of 5e-6, AND stops with 0 on
                // 0.000001 and OR stops with 1 on 0.999999.
                if (n->op == OP_AND && x <= t) {
                    *out = 0.0;
                    return 0;
                }
                if (n->op == OP_OR && x > 1 - t) {
                    *out = 1.0;
                    return 0;
                }
            }
            *out = n->op == OP_AND ? 1.0 : 0.0;
            return 0;
        }
        case OP_PWL:
            return evalPwl(a, m, depth, out);
        case OP_USER_NODERIV:
        case OP_USER_DERIV:
        case OP_USER_ONDEMAND: {
            items = seqItems(&cnt);
            if (cnt < 1) return modelErrI("Unknown nonlinear type");
            // Item 0 is the user's callable and the others become its positional arguments, which
            // is why the tuple is one shorter and filled at i - 1. Releasing it half filled is
            // fine, since the unfilled slots are null.
            PyObject *vals = PyTuple_New(cnt - 1);
            if (!vals) return -1;
            for (Py_ssize_t i = 1; i < cnt; ++i) {
                PyObject *f = nullptr;
                if (evalExpr(items[i], m, depth - 1, &x) != 0 || !(f = PyFloat_FromDouble(x))) {
                    Py_DECREF(vals);
                    return -1;
                }
                PyTuple_SET_ITEM(vals, i - 1, f);
            }
            PyObject *r = PyObject_CallObject(items[0], vals);
            Py_DECREF(vals);
            if (!r) return -1;
            // A callable may return a bare number or a non-empty tuple whose first entry is the
            // value; further entries are ignored. That entry is borrowed from r, so it must be
            // converted before r is released.
            PyObject *v = PyTuple_Check(r) && PyTuple_GET_SIZE(r) > 0 ? PyTuple_GET_ITEM(r, 0) : r;
            x = PyFloat_AsDouble(v);
            Py_DECREF(r);
            if (x == -1.0 && PyErr_Occurred()) return -1;
            *out = x;
            return 0;
        }
        default:
            break;
    }
    // The range test relies on OP_SQRT being the highest operator code accepted here, so an
    // operator numbered above it is rejected before its operand is evaluated.
    if (n->op < 0 || n->op > OP_SQRT || n->op == OP_PWL) return modelErrI("Unknown nonlinear type");
    if (evalExpr(a, m, depth - 1, &x) != 0) return -1;
    // Arguments outside a function's domain raise no Python exception here: the logarithm of 0 is
    // minus infinity and the square root of a negative number is NaN.
    switch (n->op) {
        case OP_UMINUS:
            *out = -x;
            break;
        case OP_EXP:
            *out = std::exp(x);
            break;
        case OP_LOG:
            *out = std::log(x);
            break;
        case OP_LOG10:
            *out = std::log(x) / 2.302585092994046;
            break;
        case OP_SIN:
            *out = std::sin(x);
            break;
        case OP_COS:
            *out = std::cos(x);
            break;
        case OP_TAN:
            *out = std::tan(x);
            break;
        case OP_ASIN:
            *out = std::asin(x);
            break;
        case OP_ACOS:
            *out = std::acos(x);
            break;
        case OP_ATAN:
            *out = std::atan(x);
            break;
        case OP_ABS:
            *out = std::fabs(x);
            break;
        case OP_SIGN:
            *out = x > 0 ? 1.0 : x < 0 ? -1.0 : 0.0;
            break;
        case OP_ERF:
            *out = std::erf(x);
            break;
        case OP_ERFC:
            *out = std::erfc(x);
            break;
        case OP_SQRT:
            *out = x < 0 ? NAN : std::sqrt(x);
            break;
        default:
            return modelErrI("Unknown nonlinear type");
    }
    return 0;
}

bool isNumberForEval(PyObject *o) {
    return isNumericConstant(o) != 0;
}

// Guards evalArray, which reads each element as a Python object pointer. Accepted are the plain
// object dtype, dtypes whose scalar type is a modelling type, and the two registered dtypes once
// these have been set.
bool isObjectArray(PyObject *o) {
    PyArray_Descr *d = PyArray_DESCR(reinterpret_cast<PyArrayObject *>(o));
    PyTypeObject *st = d->typeobj;
    return d->type_num == NPY_OBJECT || st == &zelvo_varType || st == &zelvo_lintermType ||
           st == &zelvo_quadtermType || st == &zelvo_expressionType || st == &zelvo_nonlinType ||
           (zpr_py_env.varDtype && d == reinterpret_cast<PyArray_Descr *>(zpr_py_env.varDtype)) ||
           (zpr_py_env.exprDtype && d == reinterpret_cast<PyArray_Descr *>(zpr_py_env.exprDtype));
}

// Evaluates an array element by element into a new double array that the iterator allocates with
// the same shape. Elements go to evalExpr rather than evalNested, so containers stored inside an
// array are not walked.
PyObject *evalArray(PyObject *o, var_map *m, int depth) {
    if (!isObjectArray(o))
        return interfErr(
            "zelvo.evaluate() requires one or more Python objects;\nNumPy arrays must have object "
            "dtype.");
    PyArrayObject *ops[2] = {reinterpret_cast<PyArrayObject *>(o), nullptr};
    npy_uint32 opFlags[2] = {NPY_ITER_READONLY, NPY_ITER_WRITEONLY | NPY_ITER_ALLOCATE};
    PyArray_Descr *dtypes[2] = {nullptr, PyArray_DescrFromType(NPY_DOUBLE)};
    NpyIter *it =
        NpyIter_MultiNew(2, ops,
                         NPY_ITER_EXTERNAL_LOOP | NPY_ITER_REFS_OK | NPY_ITER_ZEROSIZE_OK |
                             NPY_ITER_BUFFERED | NPY_ITER_GROWINNER | NPY_ITER_DELAY_BUFALLOC,
                         NPY_KEEPORDER, NPY_UNSAFE_CASTING, opFlags, dtypes);
    // The iterator holds its own reference to the dtype, so ours is released whether or not
    // creation succeeded.
    Py_DECREF(dtypes[1]);
    if (!it) return nullptr;
    PyObject *result = nullptr;
    if (NpyIter_GetIterSize(it) != 0) {
        // Because buffer allocation was delayed, the iterator must be reset before its data is
        // used. An empty array skips this and the loop, and still returns an empty result.
        if (NpyIter_Reset(it, nullptr) != NPY_SUCCEED) {
            NpyIter_Deallocate(it);
            return nullptr;
        }
        NpyIter_IterNextFunc *next = NpyIter_GetIterNext(it, nullptr);
        if (!next) {
            NpyIter_Deallocate(it);
            return nullptr;
        }
        char **data = NpyIter_GetDataPtrArray(it);
        npy_intp *strides = NpyIter_GetInnerStrideArray(it);
        npy_intp *sizep = NpyIter_GetInnerLoopSizePtr(it);
        do {
            char *in = data[0], *outp = data[1];
            // With an external loop the iterator hands out runs of elements, so the run length is
            // read again on each pass and the strides advance both pointers.
            for (npy_intp k = 0; k < *sizep; ++k) {
                PyObject *el = *reinterpret_cast<PyObject **>(in);
                double v = 0;
                // NumPy allows null pointers in object arrays, and evalExpr would dereference one
                // when asking for its type.
                if (!el) {
                    PyErr_SetString(PyExc_RuntimeError, "Cannot evaluate object");
                    NpyIter_Deallocate(it);
                    return nullptr;
                }
                if (evalExpr(el, m, depth - 1, &v) != 0) {
                    NpyIter_Deallocate(it);
                    return nullptr;
                }
                *reinterpret_cast<double *>(outp) = v;
                in += strides[0];
                outp += strides[1];
            }
        } while (next(it));
    }
    result = asObj(NpyIter_GetOperandArray(it)[1]);
    // The operand belongs to the iterator, so a reference is taken before deallocation would
    // otherwise free the array.
    Py_INCREF(result);
    if (NpyIter_Deallocate(it) != NPY_SUCCEED) {
        Py_DECREF(result);
        return nullptr;
    }
    return result;
}

}  // namespace

// Computes the value of a single object, returning 0 or -1 with an error set and writing result
// only on success. Modelling types are matched exactly, so instances of subclasses do not take
// these branches. The depth guard stops deeply nested nonlinear trees before they exhaust the C
// stack.
int evalExpr(PyObject *o, var_map *m, int depth, double *result) {
    if (depth < 1) {
        PyErr_SetString(PyExc_RuntimeError, kDepth);
        return -1;
    }
    PyTypeObject *t = Py_TYPE(o);
    if (t == &zelvo_varType) return varValue(m, asVar(o), result);
    if (t == &zelvo_lintermType) {
        double v;
        if (varValue(m, asLin(o)->var, &v) != 0) return -1;
        *result = asLin(o)->coef * v;
        return 0;
    }
    if (t == &zelvo_quadtermType) {
        quadterm_s *q = asQuad(o);
        double a, b;
        if (varValue(m, q->var1, &a) != 0) return -1;
        // A square such as x * x needs only one lookup.
        if (q->var1 == q->var2)
            b = a;
        else if (varValue(m, q->var2, &b) != 0)
            return -1;
        *result = q->coef * a * b;
        return 0;
    }
    if (t == &zelvo_expressionType) {
        expression_s *e = asExpr(o);
        // The total starts at the constant, then adds linear and quadratic terms. For 1 + 2x + 3xy
        // with x = 2 and y = 5 it is 1 + 4 + 30 = 35.
        double sum = e->constant, a, b;
        if (e->linear)
            for (auto &en : e->linear->map) {
                if (varValue(m, const_cast<var_s *>(en.first), &a) != 0) return -1;
                sum += en.second * a;
            }
        if (e->quad)
            for (auto &outer : e->quad->map()) {
                // A variable whose row is empty contributes nothing, so it is skipped before the
                // lookup and needs no value in the solution.
                if (outer.second->map.empty()) continue;
                if (varValue(m, const_cast<var_s *>(outer.first), &a) != 0) return -1;
                for (auto &en : outer.second->map) {
                    if (varValue(m, const_cast<var_s *>(en.first), &b) != 0) return -1;
                    sum += en.second * a * b;
                }
            }
        *result = sum;
        return 0;
    }
    // Depth is passed on unchanged because evalNonlin takes off one level for each operand.
    if (t == &zelvo_nonlinType) return evalNonlin(asNonlin(o), m, depth, result);
    if (isNumberForEval(o)) {
        double v = PyFloat_AsDouble(o);
        if (v == -1.0 && PyErr_Occurred()) return -1;
        *result = v;
        return 0;
    }
    return modelErrI("Evaluation of object of incorrect type");
}

// Rebuilds containers around evaluated leaves and returns a new reference, or null with an error
// set. Container and expression nesting share one depth budget: starting at 64, an expression
// inside three nested lists is evaluated with 61. The same limit ends the walk of a list that
// contains itself.
PyObject *evalNested(PyObject *o, var_map *m, int depth) {
    // Strings count here so that they reach the refusal below; iterators are not walked.
    int kind = zpy_containerKind(o);
    bool container =
        kind != ZPY_NEST_LEAF && kind != ZPY_NEST_ITERATOR && kind != ZPY_NEST_ITERABLE;
    if (!container && !zpy_isModelObject(o) && !isNumericConstant(o)) {
        PyErr_SetString(PyExc_RuntimeError, "Cannot evaluate object");
        return nullptr;
    }
    if (depth <= 0) {
        PyErr_SetString(PyExc_RuntimeError, kDepth);
        return nullptr;
    }
    PyObject *r = nullptr;
    // Tuples and arrays are tested before the general sequence branch, which would otherwise turn
    // them into lists.
    if (PyTuple_Check(o)) {
        Py_ssize_t n = PyTuple_GET_SIZE(o);
        r = PyTuple_New(n);
        for (Py_ssize_t i = 0; r && i < n; ++i) {
            // The new reference is handed over to the tuple. On failure r is cleared, which also
            // ends the loop through its condition.
            PyObject *v = evalNested(PyTuple_GET_ITEM(o, i), m, depth - 1);
            if (!v)
                Py_CLEAR(r);
            else
                PyTuple_SET_ITEM(r, i, v);
        }
    } else if (PyDict_Check(o)) {
        r = PyDict_New();
        PyObject *k, *val;
        Py_ssize_t pos = 0;
        while (r && PyDict_Next(o, &pos, &k, &val)) {
            PyObject *v = evalNested(val, m, depth - 1);
            // Keys are kept as they are and only values are evaluated. Unlike the tuple and list
            // setters, PyDict_SetItem takes its own reference, so v is released afterwards in both
            // cases.
            if (!v || PyDict_SetItem(r, k, v) < 0) Py_CLEAR(r);
            Py_XDECREF(v);
        }
    } else if (PyArray_Check(o)) {
        r = evalArray(o, m, depth);
    } else if (PyList_Check(o) ||
               (PySequence_Check(o) && !PyUnicode_Check(o) && !PyBytes_Check(o))) {
        // Sequences that are neither tuples nor arrays come back as plain lists, whatever their
        // original type.
        PyObject *fast = PySequence_Fast(o, "Cannot evaluate type of sequence");
        if (!fast) return nullptr;
        Py_ssize_t n = PySequence_Fast_GET_SIZE(fast);
        r = PyList_New(n);
        for (Py_ssize_t i = 0; r && i < n; ++i) {
            PyObject *v = evalNested(PySequence_Fast_GET_ITEM(fast, i), m, depth - 1);
            if (!v)
                Py_CLEAR(r);
            else
                PyList_SET_ITEM(r, i, v);
        }
        Py_DECREF(fast);
    } else if (PyUnicode_Check(o) || PyBytes_Check(o)) {
        return interfErr("Call to zelvo.evaluate cannot contain strings as arguments");
    } else {
        double v;
        if (evalExpr(o, m, depth, &v) != 0) return nullptr;
        r = PyFloat_FromDouble(v);
    }
    return r;
}

// Evaluates the positional arguments, each with a fresh depth of 64. A single argument gives its
// bare result and several give a tuple in the same order; an empty tuple gives null without an
// error being set here, so the caller has to tell that case apart.
PyObject *scan_args_expressions(PyObject *args, var_map *m) {
    Py_ssize_t n = PyTuple_GET_SIZE(args);
    if (n == 0) return nullptr;
    if (n == 1) return evalNested(PyTuple_GET_ITEM(args, 0), m, 64);
    PyObject *r = PyTuple_New(n);
    for (Py_ssize_t i = 0; r && i < n; ++i) {
        PyObject *v = evalNested(PyTuple_GET_ITEM(args, i), m, 64);
        if (!v)
            Py_CLEAR(r);
        else
            PyTuple_SET_ITEM(r, i, v);
    }
    return r;
}
