// The operand shapes a model written element by element is made of, taken straight: each
// operand's kind is read once, the two operands are checked against each other once, and the
// result is built without passing through the general dispatch. Every shape gives what the
// general road gives (values, result kinds, returned operands, term order); whatever is not
// certain to go through cleanly (other kinds, operands of different problems, deleted
// variables, quadratic parts) is left to the general road, which also words the errors.
#include "model/internal.h"

namespace {

enum Kind { kOther, kNum, kVar, kLin, kExpr };

// The kind of an operand and, for a number, its value: float (NumPy's float64 included) and
// the ints a double holds are numbers; anything else the fast road does not take is kOther.
inline Kind kindOf(PyObject *o, double *num) {
    PyTypeObject *t = Py_TYPE(o);
    if (t == &zelvo_varType) return kVar;
    if (t == &zelvo_expressionType) return kExpr;
    if (t == &zelvo_lintermType) return kLin;
    if (t == &PyFloat_Type || t == zpy_np.doubleType) {
        *num = PyFloat_AS_DOUBLE(o);
        return kNum;
    }
    if (t == &PyLong_Type && isNumericConstant(o)) {
        *num = PyLong_AsDouble(o);
        return kNum;
    }
    return kOther;
}

// The variable the general compatibility check reads first; null when the operand holds none.
inline var_s *firstOf(Kind k, PyObject *o) {
    switch (k) {
        case kVar:
            return asVar(o);
        case kLin:
            return asLin(o)->var;
        case kExpr: {
            expression_s *e = asExpr(o);
            if (e->linear && !e->linear->map.empty())
                return const_cast<var_s *>(e->linear->map.anyKey());
            if (e->quad && !e->quad->map.empty())
                return const_cast<var_s *>(e->quad->map.begin()->first);
            return nullptr;
        }
        default:
            return nullptr;
    }
}

// Whether the general check passes two operands with these first variables: none deleted, and
// both of one problem (or both unlinked) when both are there.
inline bool together(const var_s *va, const var_s *vb) {
    if (va && isDeletedOwner(va->owner)) return false;
    if (vb && isDeletedOwner(vb->owner)) return false;
    return !va || !vb || va->owner == vb->owner;
}

// A variable or linear term as (coefficient, variable).
inline void termOf(Kind k, PyObject *o, double *c, var_s **x) {
    if (k == kVar) {
        *c = 1.0;
        *x = asVar(o);
    } else {
        *c = asLin(o)->coef;
        *x = asLin(o)->var;
    }
}

constexpr const char *kVarAllocErr = "Could not allocate an object of type Variable";
constexpr const char *kSumErr = "Error creating expression";

// a*f for a number f and a variable, term or expression a whose variables are not deleted.
PyObject *scaled(Kind k, PyObject *a, double f) {
    switch (k) {
        case kVar:
            if (f == 0.0) return PyFloat_FromDouble(0.0);
            if (f == 1.0) return newRef(a);
            return linterm_fill(f, asVar(a));
        case kLin:
            return linterm_fill(f * asLin(a)->coef, asLin(a)->var);
        default: {
            var_s *first = firstOf(kExpr, a);
            return zpy_expression_copyChecked(a, f, first && !first->owner);
        }
    }
}

// a + c*b with at least one linear expression among the operands (none with a quadratic part);
// the expression operand is copied and the other one added to the copy.
PyObject *sumWithExpression(Kind ka, PyObject *a, double na, Kind kb, PyObject *b, double nb,
                            double c) {
    if (ka == kNum) {
        PyObject *r = zpy_expression_copyChecked(b, c, false);
        if (r) asExpr(r)->constant += na;
        return r;
    }
    // The expression that is copied and the operand added to it, with its factor.
    bool copyA = ka == kExpr;
    PyObject *r = copyA ? zpy_expression_copyChecked(a, 1.0, false)
                        : zpy_expression_copyChecked(b, c, false);
    if (!r) return nullptr;
    expression_s *re = asExpr(r);
    Kind ko = copyA ? kb : ka;
    PyObject *o = copyA ? b : a;
    double f = copyA ? c : 1.0;
    int rc = 0;
    if (ko == kNum) {
        re->constant += f * nb;
    } else if (ko == kExpr) {
        const expression_s *oe = asExpr(o);
        re->constant += f * oe->constant;
        rc = zpy_mergeLinear(re, oe, f);
        if (rc != 0) modelErr("Error adding expressions");
    } else {
        double k;
        var_s *x;
        termOf(ko, o, &k, &x);
        rc = zpy_addCheckedLinear(re, x, f * k);
    }
    if (rc != 0) {
        Py_DECREF(r);
        return nullptr;
    }
    return r;
}

// a + c*b of variables, terms and numbers (not two numbers), as the sums of terms give it.
PyObject *sumOfTerms(Kind ka, PyObject *a, double na, Kind kb, PyObject *b, double nb, double c) {
    if (ka == kVar && kb == kNum) {
        if (nb == 0.0) return newRef(a);
        return zpy_linPairExpr(c * nb, asVar(a), 1.0, nullptr, 0.0, kVarAllocErr);
    }
    if (ka == kNum && kb == kVar) return zpy_linPairExpr(na, asVar(b), c, nullptr, 0.0, kVarAllocErr);
    if (ka == kNum) {
        if (na == 0.0) return linterm_fill(c * asLin(b)->coef, asLin(b)->var);
        return zpy_linPairExpr(na, asLin(b)->var, c * asLin(b)->coef, nullptr, 0.0, kSumErr);
    }
    if (kb == kNum) {
        double w = c * nb;
        if (w == 0.0) return linterm_fill(asLin(a)->coef, asLin(a)->var);
        return zpy_linPairExpr(w, asLin(a)->var, asLin(a)->coef, nullptr, 0.0, kSumErr);
    }
    double k1, k2;
    var_s *x1, *x2;
    termOf(ka, a, &k1, &x1);
    termOf(kb, b, &k2, &x2);
    if (x1 == x2) return linterm_fill(k1 + c * k2, x1);
    const char *err = ka == kVar && kb == kVar ? kVarAllocErr
                      : ka == kLin && kb == kLin
                          ? "Error creating expression as sum of two linear terms"
                          : "Error creating expression as sum of linear term and variable";
    return zpy_linPairExpr(0.0, x1, k1, x2, c * k2, err);
}

bool hasQuad(Kind k, PyObject *o) {
    return k == kExpr && asExpr(o)->quad != nullptr;
}

}  // namespace

bool zpy_fastArith(int op, PyObject *a, PyObject *b, PyObject **out) {
    double na = 0.0, nb = 0.0;
    Kind ka = kindOf(a, &na);
    if (ka == kOther) return false;
    Kind kb = kindOf(b, &nb);
    if (kb == kOther || (ka == kNum && kb == kNum)) return false;
    if (!together(firstOf(ka, a), firstOf(kb, b))) return false;
    if (op == ZPY_FAST_MUL) {
        if (ka == kNum) {
            *out = scaled(kb, b, na);
            return true;
        }
        if (kb == kNum) {
            *out = scaled(ka, a, nb);
            return true;
        }
        return false;
    }
    if (hasQuad(ka, a) || hasQuad(kb, b)) return false;
    double c = op == ZPY_FAST_SUB ? -1.0 : 1.0;
    if (ka == kExpr || kb == kExpr) {
        // A variable added to an expression is added to a copy of the expression.
        if (op == ZPY_FAST_ADD && ka == kVar) {
            std::swap(ka, kb);
            std::swap(a, b);
            std::swap(na, nb);
        }
        *out = sumWithExpression(ka, a, na, kb, b, nb, c);
        return true;
    }
    // A variable plus a term is the term plus the variable.
    if (op == ZPY_FAST_ADD && ka == kVar && kb == kLin) {
        std::swap(ka, kb);
        std::swap(a, b);
    }
    *out = sumOfTerms(ka, a, na, kb, b, nb, c);
    return true;
}

bool zpy_fastConstraint(PyObject *lhs, PyObject *rhs, int op, PyObject **out) {
    const int type = zpy_conTypeOfCompare(op);
    if (!type) return false;
    PyObject *body = nullptr;
    if (!zpy_fastArith(ZPY_FAST_SUB, lhs, rhs, &body)) return false;
    *out = nullptr;
    if (!body) return true;
    double r = 0.0, unused;
    Kind kb = kindOf(body, &unused);
    if (kb == kExpr) {
        r = -asExpr(body)->constant;
        asExpr(body)->constant = 0.0;
    }
    // The body's variables are the operands' own, checked above.
    var_s *first = firstOf(kb, body);
    int mode = !first         ? ZPY_CON_LINK_NONE
               : first->owner ? ZPY_CON_LINK_LINKED
                              : ZPY_CON_LINK_UNLINKED;
    double lb, ub;
    calc_constraint_bounds(type, r, 0.0, &lb, &ub);
    PyObject *c = constraint_new(&zelvo_constraintType, nullptr, nullptr);
    if (c && zpy_con_initMode(asCon(c), lb, ub, body, nullptr, mode) != 0) Py_CLEAR(c);
    Py_DECREF(body);
    *out = c;
    return true;
}
