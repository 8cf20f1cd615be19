// Comparisons: constraints while constraint operators are enabled, structural equality otherwise.
#include <nanobind/nanobind.h>

#include "model/internal.h"
#include "runtime/numpy.h"

namespace {

// The type's __name__: its name without the module prefix.
const char *shortTypeName(PyObject *o) {
    // The text after the last dot, or the whole name when it has none. The result points into the
    // type's own string, so it must not be freed.
    const char *name = Py_TYPE(o)->tp_name;
    const char *dot = std::strrchr(name, '.');
    return dot ? dot + 1 : name;
}

}  // namespace

namespace {

// Both tables are indexed by Python's comparison codes, Py_LT = 0 to Py_GE = 5, so their order
// must not change.
const char *const kOpNames[] = {"<", "<=", "==", "!=", ">", ">="};
// The operator that holds once the operands are swapped: Py_LE (1) gives 5, Py_GE, since x <= y is
// y >= x. Equality and inequality map to themselves.
const int kMirror[] = {4, 5, 2, 3, 0, 1};

// Linear maps equal: same variables with equal coefficients; an absent map equals an empty one.
bool linEqual(const linmap *a, const linmap *b) {
    if (a == b) return true;
    // With equal sizes, finding each entry of a in b is enough: b then has no room for a variable
    // that a lacks.
    size_t na = a ? a->map.size() : 0, nb = b ? b->map.size() : 0;
    if (na != nb) return false;
    if (na == 0) return true;
    for (auto &en : a->map) {
        double v;
        // Coefficients must match exactly, with no tolerance.
        if (linmap_get(b, en.first, &v) != 0 || v != en.second) return false;
    }
    return true;
}

// Quadratic maps equal, ignoring first variables whose inner map is empty.
bool quadEqual(const quadmap *a, const quadmap *b) {
    if (a == b) return true;
    auto nonEmpty = [](const quadmap *q) {
        size_t n = 0;
        if (q)
            for (auto &e : q->map()) n += e.second->map.empty() ? 0 : 1;
        return n;
    };
    // Only non-empty inner maps are counted, so a leftover first variable without partners does
    // not make two equal maps differ. As in linEqual, equal counts let one pass over a decide.
    size_t na = nonEmpty(a), nb = nonEmpty(b);
    if (na != nb) return false;
    if (na == 0) return true;
    for (auto &e : a->map()) {
        if (e.second->map.empty()) continue;
        linmap *other = nullptr;
        if (quadmap_get(b, e.first, &other) != 0 || !linEqual(e.second, other)) return false;
    }
    return true;
}

// The comparison of b's own class only: where it declines (NotImplemented), the interpreter's
// reflection would hand the question straight back to the model object, without end.
PyObject *ownComparison(PyObject *b, PyObject *a, int op) {
    richcmpfunc cmp = Py_TYPE(b)->tp_richcompare;
    // A type without a comparison slot is reported like one that declines, as a new reference, so
    // callers release both in the same way.
    if (!cmp) return newRef(Py_NotImplemented);
    return cmp(b, a, op);
}

// Owns one reference and releases it at scope exit, also when an exception passes through. It must
// not be copied: both copies would release the same reference.
struct Ref {
    PyObject *o = nullptr;
    ~Ref() { Py_XDECREF(o); }
};

}  // namespace

// Brings numbers, variables and terms into the one form that zpy_is_equal compares. The result is
// a new reference; null means the object has no such form and so equals no model object, while a
// failure to build the expression is thrown.
PyObject *toCanonicalExpression(PyObject *o) {
    if (zpy_isExpression(o)) return newRef(o);
    expression_s *e = nullptr;
    if (PyFloat_Check(o)) {
        e = expression_base();
        if (e) e->constant = PyFloat_AS_DOUBLE(o);
    } else if (PyLong_Check(o)) {
        if (!isNumericConstant(o)) return nullptr;  // no double holds it: equal to no model object
        e = expression_base();
        if (e) e->constant = zpy_numValue(o);
    } else if (zpy_isVar(o) || zpy_isLinterm(o) || zpy_isQuadterm(o)) {
        e = reinterpret_cast<expression_s *>(expression_copy(o, 1.0));
    } else {
        return nullptr;
    }
    if (!e) throw nanobind::python_error();
    return asObj(e);
}

// Nonlinear objects are compared as trees, operator by operator and operand by operand; the rest
// are compared as canonical expressions. A nonlinear object never equals one that is not. Python
// errors leave as C++ exceptions, so a caller needs a barrier for them.
bool zpy_is_equal(PyObject *a, PyObject *b) {
    if (zpy_isNonlin(a)) {
        // A very deep tree raises RecursionError here instead of exhausting the C stack. Leave is
        // declared only after the call has succeeded, because a refused entry must not be paired
        // with a leave.
        if (Py_EnterRecursiveCall(" in a structural comparison")) throw nanobind::python_error();
        struct Leave {
            ~Leave() { Py_LeaveRecursiveCall(); }
        } leave;
        if (!zpy_isNonlin(b)) return false;
        nonlin_s *na = asNonlin(a), *nb = asNonlin(b);
        if (na->op != nb->op) return false;
        if (!na->args || !nb->args) return na->args == nb->args;
        // The operands are either a tuple or list, or one bare object. A tuple and a list with
        // equal elements count as equal, but a bare operand never equals a sequence of one.
        bool sa = PyTuple_Check(na->args) || PyList_Check(na->args);
        bool sb = PyTuple_Check(nb->args) || PyList_Check(nb->args);
        if (!sa) return !sb && zpy_is_equal(na->args, nb->args);
        if (!sb) return false;
        Py_ssize_t n = PySequence_Fast_GET_SIZE(na->args);
        if (n != PySequence_Fast_GET_SIZE(nb->args)) return false;
        // Operands are compared by position, so the same ones in another order make the trees
        // unequal.
        for (Py_ssize_t i = 0; i < n; ++i)
            if (!zpy_is_equal(PySequence_Fast_GET_ITEM(na->args, i),
                              PySequence_Fast_GET_ITEM(nb->args, i)))
                return false;
        return true;
    }
    if (zpy_isNonlin(b)) return false;
    Ref ca, cb;
    ca.o = toCanonicalExpression(a);
    if (!ca.o) return false;
    cb.o = toCanonicalExpression(b);
    if (!cb.o) return false;
    expression_s *ea = asExpr(ca.o), *eb = asExpr(cb.o);
    // A NaN constant equals nothing, so an expression holding one is unequal even to itself.
    if (!(ea->constant == eb->constant)) return false;
    return linEqual(ea->linear, eb->linear) && quadEqual(ea->quad, eb->quad);
}

// Builds lhs - rhs as the body and moves its constant to the right-hand side: x + 3 <= 5 gives the
// body x - 2, so r becomes 2, the body x and the upper bound 2. Returns a new reference, or null
// with an exception set.
PyObject *make_constraint(PyObject *lhs, PyObject *rhs, int op) {
    Ref tmp;
    // Two numbers have no model object to subtract with, so the left one becomes a constant
    // expression: 3 <= 5 leaves an empty body with r = 2, that is 0 <= 2.
    if (isNumericConstant(lhs) && isNumericConstant(rhs)) {
        expression_s *e = expression_base();
        if (!e) return nullptr;
        e->constant = zpy_numValue(lhs);
        tmp.o = asObj(e);
        lhs = tmp.o;
    }
    if (PyArray_Check(rhs) && PyArray_Check(lhs)) return interfErr("Ill-defined constraint array");
    if (check_expressions_compatible(lhs, rhs, nullptr) != 0) return nullptr;
    // The first kind found on either side picks the subtraction, so a mixed pair such as an
    // expression and a variable goes to expression_sub. Reordering the tests would send mixed
    // pairs to another routine.
    PyObject *body = nullptr;
    if (zpy_isExpression(lhs) || zpy_isExpression(rhs))
        body = expression_sub(lhs, rhs);
    else if (zpy_isVar(lhs) || zpy_isVar(rhs))
        body = var_sub(lhs, rhs);
    else if (zpy_isLinterm(lhs) || zpy_isLinterm(rhs))
        body = linterm_sub(lhs, rhs);
    else if (zpy_isQuadterm(lhs) || zpy_isQuadterm(rhs))
        body = quadterm_sub(lhs, rhs);
    else if (zpy_isNonlin(lhs) || zpy_isNonlin(rhs))
        body = nonlin_sub(lhs, rhs);
    else
        return modelErr("Invalid constraint body");
    if (!body) return nullptr;
    // Holds the body until return; the constraint takes a reference of its own when it is
    // initialised.
    Ref bodyRef;
    bodyRef.o = body;
    double r = 0.0;
    if (zpy_isExpression(body)) {
        // The constant changes sides and hence sign. The body is altered in place, which relies on
        // the subtraction having returned an object that nobody else uses.
        r = -asExpr(body)->constant;
        asExpr(body)->constant = 0.0;
    } else if (zpy_isNonlin(body)) {
        nonlin_s *n = asNonlin(body);
        // Only a number in last place is taken out, and only from a list of two or more, so the
        // sum never ends up without operands. A last item of -4 gives r = 4.
        if (n->op == OP_SUM && PyList_Check(n->args) && PyList_GET_SIZE(n->args) >= 2 &&
            isNumericConstant(PyList_GET_ITEM(n->args, PyList_GET_SIZE(n->args) - 1))) {
            Py_ssize_t last = PyList_GET_SIZE(n->args) - 1;
            r = -zpy_numValue(PyList_GET_ITEM(n->args, last));
            if (PyList_SetSlice(n->args, last, last + 1, nullptr) < 0) return nullptr;
        } else if (n->op == OP_MINUS && PyTuple_Check(n->args) && PyTuple_GET_SIZE(n->args) == 2) {
            PyObject *p = PyTuple_GET_ITEM(n->args, 0), *q = PyTuple_GET_ITEM(n->args, 1);
            // c - q <= 0 means q >= c, so the inequality turns round: 3 - q <= 0 becomes q >= 3.
            // An equality stays as it is.
            if (isNumericConstant(p)) {
                r = zpy_numValue(p);
                // q is borrowed from the body's argument tuple, so it needs its own reference
                // before the body is released.
                bodyRef.o = newRef(q);
                Py_DECREF(body);
                body = q;
                if (op == Py_LE)
                    op = Py_GE;
                else if (op == Py_GE)
                    op = Py_LE;
            } else if (isNumericConstant(q)) {
                // p - c <= 0 is p <= c, so here the operator stays.
                r = zpy_numValue(q);
                bodyRef.o = newRef(p);
                Py_DECREF(body);
                body = p;
            }
        }
    } else if (!isNumericConstant(body) && !zpy_isVar(body) && !zpy_isLinterm(body) &&
               !zpy_isQuadterm(body)) {
        return modelErr("Invalid constraint body");
    }
    // Read only now, because the branch for a number minus a body may have turned op round.
    const int type = zpy_conTypeOfCompare(op);
    switch (op) {
        case Py_LE:
        case Py_GE:
        case Py_EQ:
            break;
        case Py_LT:
        case Py_NE:
        case Py_GT:
            return modelErr("Invalid constraint: cannot enforce f(x) != 0, f(x) > 0, or f(x) < 0");
        default:
            return modelErr("Invalid constraint: unrecognized comparison operator");
    }
    double lb, ub;
    calc_constraint_bounds(type, r, 0.0, &lb, &ub);
    PyObject *c = constraint_new(&zelvo_constraintType, nullptr, nullptr);
    if (!c) return nullptr;
    if (constraint_init_internal(asCon(c), lb, ub, body, nullptr) != 0) {
        Py_DECREF(c);
        return nullptr;
    }
    return c;
}

// Tries the fast constraint path, then an array on the right, then the general constraint. With
// constraints off, only == and != are left, answered by array-likes on their own side or else by
// structure.
PyObject *generic_cmp(PyObject *a, PyObject *b, int op) {
    ZPY_BEGIN
    bool constraints = zpr_py_env.constraintOpsEnabled && !zpy_constraintOpsSuspended;
    PyObject *fast;
    if (constraints && zpy_fastConstraint(a, b, op, &fast)) return fast;
    if (PyArray_Check(b) && !PyArray_Check(a)) {
        // NumPy's own comparison of an array keeps only each element's truth value; the
        // comparator ufunc keeps each element's result, so x <= array([1, 2]) is an array of
        // constraints. Arrays of the module's own data types get that from NumPy already.
        PyObject *ufunc = constraints && op >= 0 && op <= 5 &&
                                  PyArray_DESCR(reinterpret_cast<PyArrayObject *>(b))->type_num <
                                      NPY_USERDEF
                              ? zpr_py_env.objComparators[op]
                              : nullptr;
        if (ufunc) return PyObject_CallFunctionObjArgs(ufunc, a, b, nullptr);
        // The array is now the left operand, so the operator is mirrored: x <= arr is asked as arr
        // >= x. A null result is a raised error and is returned as such.
        PyObject *r = ownComparison(b, a, (op >= 0 && op <= 5) ? kMirror[op] : op);
        if (r != Py_NotImplemented) return r;
        Py_DECREF(r);
    }
    if (constraints) return make_constraint(a, b, op);
    if (op != Py_EQ && op != Py_NE) {
        PyErr_Format(PyExc_TypeError,
                     "TypeError: '%s' not supported between instances of '%s' and '%s'",
                     (op >= 0 && op <= 5) ? kOpNames[op] : "?", shortTypeName(a),
                     shortTypeName(b));
        return nullptr;
    }
    // Array-likes compare element-wise on their side. NumPy's scalars are excluded: they have
    // __array__ too, and their comparison hands the question straight back to us.
    // A class (numpy.ndarray, numpy.float64) has __array__ as well, but is no array-like.
    auto arrayLike = [](PyObject *o) {
        return !PyType_Check(o) && !PyArray_IsAnyScalar(o) && PyObject_HasAttrString(o, "__array__");
    };
    if (arrayLike(b) && !arrayLike(a)) {
        // No mirroring is needed here: only == and != get this far, and both read the same either
        // way round.
        PyObject *r = ownComparison(b, a, op);
        if (r != Py_NotImplemented) return r;
        Py_DECREF(r);
    }
    bool eq = zpy_is_equal(a, b);
    // For != the first test is false, so unequal objects (eq false) give true and equal ones give
    // false.
    return PyBool_FromLong((op == Py_EQ) == eq);
    ZPY_END(nullptr)
}
