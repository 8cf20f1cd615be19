// The nonlinear module functions: sin ... erfc (a value for a number, a node for a modelling
// object, element by element for a NumPy array), max and min, user functions and
// piecewise-linear functions.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "model/internal.h"
#include "runtime/errors.h"
#include "runtime/numpy.h"

namespace {

// The signature the module functions share, so that each can hand itself to the array code and be
// called again for a single element.
typedef PyObject *(*UnaryFn)(PyObject *module, PyObject *arg);

// Applies fn to every element of a copy of the array. Integer and bool arrays are computed in
// float64: their own dtype would truncate every value.
PyObject *vector_compose_op(PyObject *module, PyObject *array, UnaryFn fn) {
    // The caller's array is not written to: fn's results replace the elements of a copy, one after
    // another. fn is the module function that received the array, so an element of an object
    // array, be it a number, a modelling object or another array, is treated as if it had been
    // passed alone.
    PyArrayObject *src = reinterpret_cast<PyArrayObject *>(array);
    int type = PyArray_TYPE(src);
    PyObject *copy;
    // Example: sin of the integer array [1, 2] would be stored as [0, 0] in an integer copy, but
    // becomes about [0.841, 0.909] in float64. Other arrays keep their dtype, so float32 results
    // are rounded to float32, and an object array can hold the new nodes.
    if (PyTypeNum_ISINTEGER(type) || PyTypeNum_ISBOOL(type))
        copy = PyArray_FROMANY(array, NPY_DOUBLE, 0, 0, NPY_ARRAY_ENSURECOPY | NPY_ARRAY_DEFAULT);
    else
        copy = PyArray_NewCopy(src, NPY_CORDER);
    if (!copy) {
        if (!PyErr_Occurred()) modelErr("Cannot iterate on sequence of arguments");
        return nullptr;
    }
    PyArrayObject *arr = reinterpret_cast<PyArrayObject *>(copy);
    PyObject *it = PyArray_IterNew(copy);
    // The iterator holds its own reference to the copy, so the two are released separately.
    if (!it) {
        Py_DECREF(copy);
        if (!PyErr_Occurred()) modelErr("Cannot iterate on sequence of arguments");
        return nullptr;
    }
    PyArrayIterObject *iter = reinterpret_cast<PyArrayIterObject *>(it);
    int rc = 0;
    while (rc == 0 && PyArray_ITER_NOTDONE(iter)) {
        PyObject *item = PyArray_GETITEM(arr, static_cast<char *>(PyArray_ITER_DATA(iter)));
        // The item and the result are new references, dropped in the same pass because
        // PyArray_SETITEM stores its own value or reference. The first failure ends the loop with
        // its exception still set, and the half-filled copy is thrown away. An empty array skips
        // the loop and comes back as an empty copy.
        PyObject *r = item ? fn(module, item) : nullptr;
        Py_XDECREF(item);
        if (!r || PyArray_SETITEM(arr, static_cast<char *>(PyArray_ITER_DATA(iter)), r) != 0)
            rc = -1;
        Py_XDECREF(r);
        PyArray_ITER_NEXT(iter);
    }
    Py_DECREF(it);
    if (rc != 0) {
        Py_DECREF(copy);
        return nullptr;
    }
    return copy;
}

// Both comparisons are strict, so 0.0 and -0.0 give 0.0; -2.5 gives -1.0 and 7 gives 1.0.
double signOf(double x) {
    return x < 0 ? -1.0 : (x > 0 ? 1.0 : 0.0);
}
// The natural logarithm times log10(e): for 100 it is 4.60517 * 0.434294, about 2. The product is
// rounded, so the last bits may differ from std::log10.
double log10Of(double x) {
    return std::log(x) * 0.4342944819032518;
}

// Arrays are split into elements before the type test; a number is then computed at once, without
// a node, and a modelling object becomes a node for op. op and value must describe the same
// function, or a number and a node would give different results.
PyObject *unaryFunction(PyObject *module, PyObject *arg, int op, double (*value)(double),
                        UnaryFn self) {
    if (PyArray_Check(arg)) return vector_compose_op(module, arg, self);
    int kind = getExprType(arg);
    if (kind == EXPR_CONST) return PyFloat_FromDouble(value(zpy_numValue(arg)));
    // Sequences get a message of their own before the general refusal below. PyErr_Clear drops
    // whatever getExprType left behind, so the caller sees only the model error.
    if (PyTuple_Check(arg) || PyList_Check(arg)) {
        PyErr_Clear();
        return modelErr(
            "Could not create a unary nonlinear expression: the argument must be a single "
            "expression");
    }
    if (kind < 0) {
        PyErr_Clear();
        return modelErr("Invalid object in unary nonlinear expression");
    }
    return nonlin_instantiate_unary(op, arg);
}

}  // namespace

namespace {
// The <cmath> names are overloaded; a plain double function for each gives unaryFunction one
// unambiguous pointer.
double vSin(double x) { return std::sin(x); }
double vCos(double x) { return std::cos(x); }
double vTan(double x) { return std::tan(x); }
double vAsin(double x) { return std::asin(x); }
double vAcos(double x) { return std::acos(x); }
double vAtan(double x) { return std::atan(x); }
double vExp(double x) { return std::exp(x); }
// Numbers get no domain check: log(0) comes back as -inf, and log(-1), sqrt(-1) or asin(2) as NaN,
// where Python's math module raises ValueError.
double vLog(double x) { return std::log(x); }
double vAbs(double x) { return std::fabs(x); }
double vSqrt(double x) { return std::sqrt(x); }
double vErf(double x) { return std::erf(x); }
double vErfc(double x) { return std::erfc(x); }
}  // namespace

// The wrappers from here to erfc differ in three values that must match: the operation code for a
// node, the C function for a number, and the wrapper's own address for array elements. An array
// passed to sin goes through unaryFunction and vector_compose_op, then back into sin once per
// element.
PyObject *zelvomod_sin(PyObject *module, PyObject *arg) {
    ZPY_BEGIN
    return unaryFunction(module, arg, OP_SIN, vSin, zelvomod_sin);
    ZPY_END(nullptr)
}

PyObject *zelvomod_cos(PyObject *module, PyObject *arg) {
    ZPY_BEGIN
    return unaryFunction(module, arg, OP_COS, vCos, zelvomod_cos);
    ZPY_END(nullptr)
}

PyObject *zelvomod_tan(PyObject *module, PyObject *arg) {
    ZPY_BEGIN
    return unaryFunction(module, arg, OP_TAN, vTan, zelvomod_tan);
    ZPY_END(nullptr)
}

PyObject *zelvomod_asin(PyObject *module, PyObject *arg) {
    ZPY_BEGIN
    return unaryFunction(module, arg, OP_ASIN, vAsin, zelvomod_asin);
    ZPY_END(nullptr)
}

PyObject *zelvomod_acos(PyObject *module, PyObject *arg) {
    ZPY_BEGIN
    return unaryFunction(module, arg, OP_ACOS, vAcos, zelvomod_acos);
    ZPY_END(nullptr)
}

PyObject *zelvomod_atan(PyObject *module, PyObject *arg) {
    ZPY_BEGIN
    return unaryFunction(module, arg, OP_ATAN, vAtan, zelvomod_atan);
    ZPY_END(nullptr)
}

PyObject *zelvomod_exp(PyObject *module, PyObject *arg) {
    ZPY_BEGIN
    return unaryFunction(module, arg, OP_EXP, vExp, zelvomod_exp);
    ZPY_END(nullptr)
}

PyObject *zelvomod_log(PyObject *module, PyObject *arg) {
    ZPY_BEGIN
    return unaryFunction(module, arg, OP_LOG, vLog, zelvomod_log);
    ZPY_END(nullptr)
}

PyObject *zelvomod_log10(PyObject *module, PyObject *arg) {
    ZPY_BEGIN
    return unaryFunction(module, arg, OP_LOG10, log10Of, zelvomod_log10);
    ZPY_END(nullptr)
}

PyObject *zelvomod_abs(PyObject *module, PyObject *arg) {
    ZPY_BEGIN
    return unaryFunction(module, arg, OP_ABS, vAbs, zelvomod_abs);
    ZPY_END(nullptr)
}

PyObject *zelvomod_sqrt(PyObject *module, PyObject *arg) {
    ZPY_BEGIN
    return unaryFunction(module, arg, OP_SQRT, vSqrt, zelvomod_sqrt);
    ZPY_END(nullptr)
}

PyObject *zelvomod_sign(PyObject *module, PyObject *arg) {
    ZPY_BEGIN
    return unaryFunction(module, arg, OP_SIGN, signOf, zelvomod_sign);
    ZPY_END(nullptr)
}

PyObject *zelvomod_erf(PyObject *module, PyObject *arg) {
    ZPY_BEGIN
    return unaryFunction(module, arg, OP_ERF, vErf, zelvomod_erf);
    ZPY_END(nullptr)
}

PyObject *zelvomod_erfc(PyObject *module, PyObject *arg) {
    ZPY_BEGIN
    return unaryFunction(module, arg, OP_ERFC, vErfc, zelvomod_erfc);
    ZPY_END(nullptr)
}

namespace {

// The argument list of max and min: 0 with *out (new reference, or null when empty) and its
// element count, -1 when the arguments cannot be used.
int flattenMinMaxArgs(PyObject *args, Py_ssize_t *count, PyObject **out) {
    *out = nullptr;
    // With no argument or several, the argument tuple itself is the operand list. A call without
    // arguments thus gives count 0 and a non-null *out, while an empty list as the only argument
    // gives count 0 and null.
    if (PyTuple_GET_SIZE(args) != 1) {
        *count = PyTuple_GET_SIZE(args);
        *out = newRef(args);
    } else {
        PyObject *a = PyTuple_GET_ITEM(args, 0);
        if (PyList_Check(a) || PyTuple_Check(a)) {
            *count = PySequence_Fast_GET_SIZE(a);
            // A single item is unwrapped, so max([x]) ends like max(x).
            if (*count == 1) *out = newRef(PySequence_Fast_GET_ITEM(a, 0));
            else if (*count > 1) *out = newRef(a);
        } else if (PyArray_Check(a)) {
            PyArrayObject *arr = reinterpret_cast<PyArrayObject *>(a);
            *count = PyArray_SIZE(arr);
            if (*count == 1) {
                if (PyArray_NDIM(arr) > 64) return -1;
                int t = PyArray_TYPE(arr);
                // A one-element array is accepted only for these element types; a bool array of
                // one element is refused.
                bool known = PyTypeNum_ISINTEGER(t) || PyTypeNum_ISFLOAT(t) || t == NPY_OBJECT ||
                             PyTypeNum_ISUSERDEF(t);
                if (!known) return -1;
                // After flattening, item 0 is the element itself whatever the shape: on a (1, 1)
                // array it would be a row, and a 0-d array cannot be indexed that way.
                PyObject *flat = PyArray_Ravel(arr, NPY_CORDER);
                if (!flat) return -1;
                PyObject *item = PySequence_GetItem(flat, 0);
                Py_DECREF(flat);
                if (!item) return -1;
                // Numbers come back as Python numbers, objects as they are.
                if (PyTypeNum_ISINTEGER(t) || PyTypeNum_ISFLOAT(t)) {
                    PyObject *n = PyTypeNum_ISINTEGER(t) ? PyNumber_Long(item)
                                                         : PyNumber_Float(item);
                    Py_DECREF(item);
                    if (!n) return -1;
                    item = n;
                }
                *out = item;
            } else if (*count > 1) {
                // With more dimensions the list would contain lists, which are not valid operands.
                if (PyArray_NDIM(arr) > 1) return -1;
                *out = PyArray_ToList(arr);
                if (!*out) return -1;
            }
        } else if (PySequence_Check(a) && !PyUnicode_Check(a) && !PyBytes_Check(a)) {
            *count = PySequence_Size(a);
            // A negative size means that the object's length call failed. Strings and bytes do not
            // reach this branch, where they would be split into single characters.
            if (*count < 0) return -1;
            if (*count == 1) {
                *out = PySequence_GetItem(a, 0);
                if (!*out) return -1;
            } else if (*count > 1) {
                *out = PySequence_List(a);
                if (!*out) return -1;
            }
        } else {
            *count = 1;
            *out = newRef(a);
        }
    }
    // Only a lone operand is checked here, because minMax returns it without building a node;
    // longer lists are checked item by item in nonlin_instantiate_common.
    if (*count == 1 && getExprType(*out) < 0) {
        Py_CLEAR(*out);
        return -1;
    }
    return 0;
}

PyObject *minMax(PyObject *args, int op, const char *name) {
    Py_ssize_t count = 0;
    PyObject *list = nullptr;
    if (flattenMinMaxArgs(args, &count, &list) != 0) {
        // Whatever the flattening raised is replaced by one message that names the function.
        PyErr_Clear();
        PyErr_Format(zpy_model_exc, "Incorrect argument for zelvo.%s function", name);
        return nullptr;
    }
    if (count == 0) {
        // The list may be null or the empty argument tuple here, hence the null-tolerant release.
        Py_XDECREF(list);
        PyErr_Format(zpy_model_exc, "The function zelvo.%s must have at least one argument",
                     name);
        return nullptr;
    }
    // The reference passes to the caller, so max(x) is x itself and no node is made. Several
    // constants are not folded: max(2, 5) becomes a node with two arguments.
    if (count == 1) return list;
    PyObject *r = nonlin_instantiate_nary(op, list);
    Py_DECREF(list);
    return r;
}

}  // namespace

PyObject *zelvomod_max(PyObject *, PyObject *args) {
    ZPY_BEGIN
    return minMax(args, OP_MAX, "max");
    ZPY_END(nullptr)
}

PyObject *zelvomod_min(PyObject *, PyObject *args) {
    ZPY_BEGIN
    return minMax(args, OP_MIN, "min");
    ZPY_END(nullptr)
}

PyObject *zelvomod_user(PyObject *, PyObject *args, PyObject *kwargs) {
    ZPY_BEGIN
    PyObject *derivatives = Py_None;
    static const char *kw[] = {"derivatives", nullptr};
    // The format accepts no positional arguments, so the keywords are parsed against an empty
    // tuple; the real tuple would be rejected. derivatives stays a borrowed reference.
    PyObject *empty = PyTuple_New(0);
    if (!empty) return nullptr;
    int ok = PyArg_ParseTupleAndKeywords(empty, kwargs, "|$O", const_cast<char **>(kw),
                                         &derivatives);
    Py_DECREF(empty);
    if (!ok) return nullptr;
    if (PyTuple_GET_SIZE(args) < 2)
        return interfErr("zelvo.user expects a function and at least one argument expression");
    if (!PyCallable_Check(PyTuple_GET_ITEM(args, 0)))
        return interfErr("Invalid function passed to zelvo.user");
    int op = OP_USER_NODERIV;
    // Strings come before the truth test because a non-empty string is true, and "never" would
    // then turn derivatives on.
    if (PyUnicode_Check(derivatives)) {
        const char *s = PyUnicode_AsUTF8(derivatives);
        if (!s) return nullptr;
        if (std::strcmp(s, "ondemand") == 0)
            op = OP_USER_ONDEMAND;
        else if (std::strcmp(s, "always") == 0)
            op = OP_USER_DERIV;
        else if (std::strcmp(s, "never") == 0 || s[0] == '\0')
            op = OP_USER_NODERIV;
        else {
            PyErr_Format(zpy_interf_exc, "Unknown value for argument derivatives: %s", s);
            return nullptr;
        }
    } else {
        // The default None is false and selects no derivatives. The test may run the object's own
        // __bool__, which can raise.
        int truth = PyObject_IsTrue(derivatives);
        if (truth < 0) return nullptr;
        op = truth ? OP_USER_DERIV : OP_USER_NODERIV;
    }
    // The whole tuple becomes the node's argument list, with the function at index 0 and the
    // expressions after it.
    return nonlin_instantiate_common(1, op, args);
    ZPY_END(nullptr)
}

namespace {

// In pwl, an end or a value of at least this magnitude counts as infinite.
constexpr double kInf = 1e20;

// One linear piece: the interval [a, b] and the values fa and fb at its ends.
struct Segment {
    double a, b, fa, fb;
};

bool numericEnd(PyObject *o, double *v) {
    if (!isNumericConstant(o)) return false;
    *v = zpy_numValue(o);
    return true;
}

// Slope and intercept of a segment's value; the variable it names, if any, in *var.
int segmentLine(PyObject *value, double *s, double *c, var_s **var) {
    *var = nullptr;
    *s = 0.0;
    *c = 0.0;
    // A constant leaves *var null, so the variable must come from another entry or from a None
    // key.
    if (isNumericConstant(value)) {
        *c = zpy_numValue(value);
        return 0;
    }
    if (zpy_isVar(value)) {
        *s = 1.0;
        *var = asVar(value);
        return 0;
    }
    if (zpy_isLinterm(value)) {
        *s = asLin(value)->coef;
        *var = asLin(value)->var;
        return 0;
    }
    // A quadratic map that exists but is empty still passes as linear; one with entries falls
    // through to the error at the end.
    if (zpy_isExpression(value) && !(asExpr(value)->quad && quadmap_size(asExpr(value)->quad))) {
        expression_s *e = asExpr(value);
        *c = e->constant;
        // Entries are counted whatever their coefficients. With no entry the expression acts as a
        // constant.
        if (e->linear && e->linear->map.size() > 1) {
            PyErr_Format(zpy_model_exc,
                         "Expression %S not suitable for a piecewise linear function; it must "
                         "contain one variable only",
                         value);
            return -1;
        }
        if (e->linear && e->linear->map.size() == 1) {
            auto it = e->linear->map.begin();
            *var = const_cast<var_s *>(it->first);
            *s = it->second;
        }
        return 0;
    }
    PyErr_Format(zpy_model_exc,
                 "Expression %S not suitable for a piecewise linear function; it must be a "
                 "constant or a linear function",
                 value);
    return -1;
}

// PyList_Append takes its own reference, so the new float is released on success and on failure.
int appendFloat(PyObject *list, double v) {
    PyObject *f = PyFloat_FromDouble(v);
    if (!f) return -1;
    int rc = PyList_Append(list, f);
    Py_DECREF(f);
    return rc;
}

PyObject *floatObj(double v) {
    return PyFloat_FromDouble(v);
}

}  // namespace

PyObject *zelvomod_pwl(PyObject *, PyObject *d) {
    ZPY_BEGIN
    if (!PyDict_Check(d))
        return modelErr(
            "Function zelvo.pwl only accepts a dictionary; a call must be for example "
            "zelvo.pwl({(1,4): 2*x+1, (4,6): 4*x+5, ...})");
    std::vector<Segment> segs;
    segs.reserve(static_cast<size_t>(PyDict_Size(d)) * 2);
    var_s *variable = nullptr;
    PyObject *key, *value;
    Py_ssize_t pos = 0;
    // Keys and values are borrowed from the dictionary, as is the variable kept across the loop; d
    // keeps them alive during the call.
    while (PyDict_Next(d, &pos, &key, &value)) {
        var_s *v = nullptr;
        double s = 0, c = 0, a = 0, b = 0;
        // A None key adds no interval; it only names the variable, which is needed when every
        // piece is constant.
        bool segment = key != Py_None;
        if (!segment) {
            if (!zpy_isVar(value)) {
                PyErr_Format(zpy_model_exc,
                             "Tuple (None, Obj) must have an zelvo.var() object as Obj, found <%S>",
                             value);
                return nullptr;
            }
            v = asVar(value);
        } else {
            if (!PyTuple_Check(key) || PyTuple_GET_SIZE(key) != 2) {
                PyErr_Format(zpy_model_exc,
                             "All keys in the dictionary argument of zelvo.pwl must be two-tuples; "
                             "<%S> is not",
                             key);
                return nullptr;
            }
            // Written as !(a <= b) so that a NaN end is refused too. Equal ends pass and describe
            // a single point.
            if (!numericEnd(PyTuple_GET_ITEM(key, 0), &a) ||
                !numericEnd(PyTuple_GET_ITEM(key, 1), &b) || !(a <= b)) {
                PyErr_Format(zpy_model_exc,
                             "All keys in the dictionary argument of zelvo.pwl must be two-tuples "
                             "with two constant numbers: [a,b] such that a<b; <%S> is not",
                             key);
                return nullptr;
            }
            if (segmentLine(value, &s, &c, &v) != 0) return nullptr;
        }
        // Variables are compared by identity. Constant pieces have none and fit with whichever
        // variable the others use.
        if (v) {
            if (!variable) {
                variable = v;
            } else if (v != variable) {
                char ends[96];
                std::snprintf(ends, sizeof ends, "[%g,%g]", a, b);
                PyErr_Format(zpy_model_exc,
                             "Expression in %s interval contains variable %S while another "
                             "variable has been used in the same function",
                             ends, asObj(v));
                return nullptr;
            }
        }
        if (!segment) continue;
        double fa = s * a + c, fb = s * b + c;
        // A piece with one infinite side is cut to a short stretch at its finite end, with the
        // value computed anew on the same line. Example: (-1e20, 4) with 2*x+1 has b = 4 and fb =
        // 9; a becomes 3.12 and fa 7.24. If both sides are infinite, neither branch applies.
        if ((std::fabs(fa) >= kInf || a <= -kInf) && std::fabs(fb) < kInf && b < kInf) {
            a = b - 0.88;
            fa = s * a + c;
        } else if ((std::fabs(fb) >= kInf || b >= kInf) && std::fabs(fa) < kInf && a > -kInf) {
            b = a + 0.88;
            fb = s * b + c;
        }
        segs.push_back({a, b, fa, fb});
    }
    if (!variable) {
        PyErr_Format(zpy_model_exc,
                     "No variable specified for this piecewise linear function: %S; Are all "
                     "values constant? If so, add a key-value pair (None: x) to the dictionary "
                     "with the variable associated to the piecewise linear",
                     d);
        return nullptr;
    }
    if (segs.empty()) return modelErr("No interval specified for this piecewise linear function");
    // The sort is stable, so pieces with the same start keep the dictionary's order.
    std::stable_sort(segs.begin(), segs.end(),
                     [](const Segment &x, const Segment &y) { return x.a < y.a; });
    // Once sorted, comparing neighbours is enough. Touching ends, such as (1,4) and (4,6), are
    // allowed.
    for (size_t i = 0; i + 1 < segs.size(); ++i)
        if (segs[i].b > segs[i + 1].a) {
            // PyErr_Format has no conversion for doubles, so the ends are turned into Python
            // floats for %S. If one cannot be created, its own exception is the one returned.
            PyObject *v[4] = {floatObj(segs[i].a), floatObj(segs[i].b), floatObj(segs[i + 1].a),
                              floatObj(segs[i + 1].b)};
            if (v[0] && v[1] && v[2] && v[3])
                PyErr_Format(zpy_model_exc,
                             "Interval [%S,%S] overlaps with [%S,%S] in piecewise linear function",
                             v[0], v[1], v[2], v[3]);
            for (PyObject *o : v) Py_XDECREF(o);
            return nullptr;
        }
    PyObject *list = PyList_New(0);
    if (!list) return nullptr;
    int rc = PyList_Append(list, asObj(variable));
    for (size_t i = 0; rc == 0 && i < segs.size(); ++i) {
        const Segment &g = segs[i];
        rc = appendFloat(list, g.a) || appendFloat(list, g.fa);
        bool last = i + 1 == segs.size();
        // The right end is written only after the last piece, a gap or a jump; otherwise the next
        // piece's start stands for it. Example: 2*x+1 on (1,4) and x+5 on (4,6) give [x, 1, 3, 4,
        // 9, 6, 11]. With 4*x+5 as the second piece the value jumps at 4, giving [x, 1, 3, 4, 9,
        // 4, 21, 6, 29].
        bool brk = !last && (g.b < segs[i + 1].a - 1e-06 || std::fabs(g.fb - segs[i + 1].fa) > 1e-06);
        if (rc == 0 && (last || brk)) rc = appendFloat(list, g.b) || appendFloat(list, g.fb);
    }
    if (rc != 0) {
        Py_DECREF(list);
        return nullptr;
    }
    PyObject *r = nonlin_instantiate_nary(OP_PWL, list);
    Py_DECREF(list);
    return r;
    ZPY_END(nullptr)
}
