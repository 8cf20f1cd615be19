// zelvo.quadterm: a coefficient times two variables, stored lower-numbered first.
#include "model/internal.h"

namespace {

// Drops the two references quadterm_fill took, so a squared term releases its one variable twice.
// Freeing through the object's own type keeps this correct for subclasses, which the type's flags
// allow.
void quadterm_dealloc(PyObject *self) {
    Py_CLEAR(asQuad(self)->var1);
    Py_CLEAR(asQuad(self)->var2);
    Py_TYPE(self)->tp_free(self);
}

// Prints the same variable twice as a square, x ** 2, and otherwise as x * y. The test compares
// object identity, not names.
PyObject *quadterm_str(PyObject *self) {
    ZPY_BEGIN
    quadterm_s *q = asQuad(self);
    char prefix[512];
    zpy_coefPrefix(q->coef, prefix, sizeof prefix);
    if (q->var1 == q->var2) return PyUnicode_FromFormat("%s%S ** 2", prefix, asObj(q->var1));
    return PyUnicode_FromFormat("%s%S * %S", prefix, asObj(q->var1), asObj(q->var2));
    ZPY_END(nullptr)
}

PyObject *quadterm_abs(PyObject *a) {
    return nonlin_abs_any(a);
}

// A new expression holding the term's pair with coefficient kq plus an optional linear entry.
PyObject *pairExpr(double constant, quadterm_s *q, double kq, var_s *z, double kz) {
    expression_s *e = expression_base();
    if (!e) return nullptr;
    e->constant = constant;
    if ((z && expression_setLinTerm(e, z, kz) != 0) ||
        expression_setQuadTerm(e, q->var1, q->var2, kq) != 0) {
        // Either setter can fail after the expression exists, so the half-built object is released
        // here and the caller sees only null.
        Py_DECREF(e);
        return nullptr;
    }
    return asObj(e);
}

PyObject *quadterm_extractLinear(PyObject *self, PyObject *) {
    ZPY_BEGIN
    return zpy_extractFromTerm(self, false);
    ZPY_END(nullptr)
}
PyObject *quadterm_extractQuadratic(PyObject *self, PyObject *) {
    ZPY_BEGIN
    return zpy_extractFromTerm(self, true);
    ZPY_END(nullptr)
}

// The text before the "--" line in each docstring is the signature Python shows for the method.
PyMethodDef quadtermMethods[] = {
    {"extractLinear", quadterm_extractLinear, METH_NOARGS, "extractLinear($self)\n--\n\n"
                                                           "The linear part: empty lists."},
    {"extractQuadratic", quadterm_extractQuadratic, METH_NOARGS, "extractQuadratic($self)\n--\n\n"
                                                                 "The quadratic part as lists."},
    {nullptr, nullptr, 0, nullptr}};

// Slots not set here stay null, so operators such as // and % have no handler in this type. Python
// calls a binary slot with the operands in source order, so the term may be on either side and
// each handler has to test both.
PyNumberMethods quadtermNumber = [] {
    PyNumberMethods n{};
    n.nb_add = ZPY_SLOT(quadterm_add);
    n.nb_subtract = ZPY_SLOT(quadterm_sub);
    n.nb_multiply = ZPY_SLOT(quadterm_mul);
    n.nb_true_divide = ZPY_SLOT(quadterm_div);
    n.nb_power = ZPY_SLOT(quadterm_pow);
    n.nb_negative = ZPY_SLOT(quadterm_neg);
    n.nb_absolute = ZPY_SLOT(quadterm_abs);
    n.nb_inplace_add = ZPY_SLOT(quadterm_iadd);
    n.nb_inplace_subtract = ZPY_SLOT(quadterm_isub);
    n.nb_inplace_multiply = ZPY_SLOT(quadterm_imul);
    n.nb_inplace_true_divide = ZPY_SLOT(quadterm_idiv);
    n.nb_inplace_power = ZPY_SLOT(quadterm_ipow);
    n.nb_and = ZPY_SLOT(nonlin_and);
    n.nb_or = ZPY_SLOT(nonlin_or);
    n.nb_inplace_and = ZPY_SLOT(nonlin_iand);
    n.nb_inplace_or = ZPY_SLOT(nonlin_ior);
    return n;
}();

PyObject *quotient(PyObject *num, PyObject *den) {
    return nonlin_instantiate_binary(OP_DIV, num, den);
}

// Quotient node over (number, variable), the number given as a double.
PyObject *numOverVar(double num, var_s *v) {
    PyObject *n = PyFloat_FromDouble(num);
    if (!n) return nullptr;
    PyObject *r = quotient(n, asObj(v));
    Py_DECREF(n);
    return r;
}

// Quotient node over (linear term r*x, y); r = 0 gives a float numerator.
PyObject *termOverVar(double r, var_s *x, var_s *y) {
    PyObject *t = linterm_fill(r, x);
    if (!t) return nullptr;
    PyObject *q = quotient(t, asObj(y));
    Py_DECREF(t);
    return q;
}

}  // namespace

// One function serves both str() and repr(), and comparisons go to the handler shared with the
// other modelling types.
PyTypeObject zelvo_quadtermType = [] {
    PyTypeObject t = zpy_typeTemplate("zelvo.quadterm", sizeof(quadterm_s));
    t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    t.tp_doc = "A quadratic term: a coefficient times two variables.";
    t.tp_dealloc = ZPY_SLOT(quadterm_dealloc);
    t.tp_str = ZPY_SLOT(quadterm_str);
    t.tp_repr = ZPY_SLOT(quadterm_str);
    t.tp_richcompare = ZPY_SLOT(generic_cmp);
    t.tp_methods = quadtermMethods;
    t.tp_as_number = &quadtermNumber;
    return t;
}();

// Takes borrowed variables and returns a new term that holds its own reference to each. A zero
// coefficient is kept as it is, so the result is a quadterm even then.
PyObject *quadterm_fill(double c, var_s *u, var_s *v) {
    if (check_expressions_compatible(asObj(u), asObj(v), nullptr) != 0) return nullptr;
    PyObject *o = zelvo_quadtermType.tp_alloc(&zelvo_quadtermType, 0);
    if (!o) return nullptr;
    // Sorting the pair makes x*y and y*x store the same var1 and var2. The sum and division code
    // relies on this when it compares pairs position by position.
    if (zpy_varLess(v, u)) std::swap(u, v);
    Py_INCREF(asObj(u));
    Py_INCREF(asObj(v));
    asQuad(o)->coef = c;
    asQuad(o)->var1 = u;
    asQuad(o)->var2 = v;
    return o;
}

// Builds a new term with the coefficient scaled by f and leaves the operand untouched. Negation
// passes -1, division by a number passes its reciprocal, and a plain copy passes 1.
PyObject *quadterm_copy(PyObject *o, double f) {
    if (check_first_var(o, nullptr) != 0) return nullptr;
    quadterm_s *q = asQuad(o);
    return quadterm_fill(f * q->coef, q->var1, q->var2);
}

PyObject *quadterm_neg(PyObject *a) {
    ZPY_BEGIN
    return quadterm_copy(a, -1.0);
    ZPY_END(nullptr)
}

// Computes a + c*b, where c scales only the right operand; addition passes 1 and subtraction -1.
// Expressions and nonlinear nodes are handed on first, so the branches below see only simple
// operands.
PyObject *quadterm_alg_sum(PyObject *a, PyObject *b, double c) {
    if (zpy_isExpression(a) || zpy_isExpression(b)) return expression_alg_sum(a, b, c);
    if (zpy_isNonlin(a) || zpy_isNonlin(b)) return nonlin_alg_sum(a, b, c);
    if (check_expressions_compatible(a, b, nullptr) != 0) return nullptr;
    if (zpy_isQuadterm(b) && !zpy_isQuadterm(a)) {
        quadterm_s *q = asQuad(b);
        if (isNumericConstant(a)) {
            double v = zpy_numValue(a);
            // Adding zero keeps the result a quadterm instead of widening it to an expression.
            // Otherwise 3 - 2xy becomes constant 3 with quadratic coefficient -2.
            if (v == 0.0) return quadterm_copy(b, c);
            return pairExpr(v, q, c * q->coef, nullptr, 0);
        }
        if (zpy_isVar(a)) return pairExpr(0, q, c * q->coef, asVar(a), 1.0);
        if (zpy_isLinterm(a)) return pairExpr(0, q, c * q->coef, asLin(a)->var, asLin(a)->coef);
    } else if (zpy_isQuadterm(a) && !zpy_isQuadterm(b)) {
        quadterm_s *q = asQuad(a);
        if (isNumericConstant(b)) {
            // Here the scale falls on the number, and the term keeps its coefficient: 2xy - 3
            // gives constant -3 and quadratic coefficient 2.
            double w = c * zpy_numValue(b);
            if (w == 0.0) return quadterm_copy(a, 1.0);
            return pairExpr(w, q, q->coef, nullptr, 0);
        }
        if (zpy_isVar(b)) return pairExpr(0, q, q->coef, asVar(b), c);
        if (zpy_isLinterm(b)) return pairExpr(0, q, q->coef, asLin(b)->var, c * asLin(b)->coef);
    } else if (zpy_isQuadterm(a) && zpy_isQuadterm(b)) {
        quadterm_s *p = asQuad(a), *q = asQuad(b);
        // Equal pairs merge into one term, so 2xy - 5xy gives -3xy. Different pairs need an
        // expression to hold both.
        if (p->var1 == q->var1 && p->var2 == q->var2)
            return quadterm_fill(p->coef + c * q->coef, p->var1, p->var2);
        expression_s *e = expression_base();
        if (!e) return nullptr;
        if (expression_setQuadTerm(e, p->var1, p->var2, p->coef) != 0 ||
            expression_addToQuadTerm(e, q->var1, q->var2, c * q->coef) != 0) {
            Py_DECREF(e);
            // A setter may fail without raising. Returning null with no exception set is an error
            // in Python, so one is supplied here, while an existing exception is kept.
            if (!PyErr_Occurred()) modelErr("Error setting quadratic expression");
            return nullptr;
        }
        return asObj(e);
    }
    return modelErr("Invalid operands in sum with quadratic term");
}

namespace {
PyObject *addOrSub(PyObject *a, PyObject *b, bool sub) {
    // The last argument names the operation for array operands: 0 add, 1 subtract, 2 multiply, 3
    // divide and 4 power across the handlers here.
    if (zpy_isSeqOperand(b)) return zpy_arrayOperandResult(a, b, sub ? 1 : 0);
    // The left operand is examined first, so a nonlinear node plus an expression goes to
    // nonlin_add, and the reverse order goes to expression_add.
    for (PyObject *o : {a, b}) {
        if (zpy_isExpression(o)) return sub ? expression_sub(a, b) : expression_add(a, b);
        if (zpy_isNonlin(o)) return sub ? nonlin_sub(a, b) : nonlin_add(a, b);
    }
    if (!zpy_isQuadterm(a) && !zpy_isQuadterm(b) && (getExprType(a) < 0 || getExprType(b) < 0))
        return nullptr;
    return quadterm_alg_sum(a, b, sub ? -1.0 : 1.0);
}
}  // namespace

PyObject *quadterm_add(PyObject *a, PyObject *b) {
    ZPY_BEGIN
    return addOrSub(a, b, false);
    ZPY_END(nullptr)
}
PyObject *quadterm_sub(PyObject *a, PyObject *b) {
    ZPY_BEGIN
    return addOrSub(a, b, true);
    ZPY_END(nullptr)
}

PyObject *quadterm_mul(PyObject *a, PyObject *b) {
    ZPY_BEGIN
    if (zpy_isSeqOperand(b)) return zpy_arrayOperandResult(a, b, 2);
    if (zpy_isExpression(a) || zpy_isExpression(b)) return expression_mul(a, b);
    if (zpy_isNonlin(a) || zpy_isNonlin(b)) return nonlin_mul(a, b);
    if (isNumericConstant(a)) return quadterm_copy(b, zpy_numValue(a));
    if (isNumericConstant(b)) return quadterm_copy(a, zpy_numValue(b));
    if (getExprType(a) < 0 || getExprType(b) < 0) return nullptr;
    // A product with another variable or term has degree three or more, which a quadterm cannot
    // hold, so it becomes a nonlinear node.
    return nonlin_instantiate_binary(OP_MUL, a, b);
    ZPY_END(nullptr)
}

PyObject *quadterm_div(PyObject *a, PyObject *b) {
    ZPY_BEGIN
    if (zpy_isSeqOperand(b)) return zpy_arrayOperandResult(a, b, 3);
    if (zpy_isExpression(a)) return expression_div(a, b);
    if (zpy_isNonlin(a)) return nonlin_div(a, b);
    // An expression with neither linear nor quadratic part is let through, so that the constant
    // test below can treat it as a plain number.
    if (zpy_isExpression(b) && (asExpr(b)->linear || asExpr(b)->quad)) return expression_div(a, b);
    if (zpy_isNonlin(b)) return nonlin_div(a, b);
    double v;
    if (zpy_isQuadterm(a)) {
        quadterm_s *q = asQuad(a);
        if (isObjectConst(b, nullptr, &v)) {
            if (v == 0.0) return modelErr("Division by zero of a bilinear term");
            // Scales by the reciprocal: 6xy / 4 multiplies 6 by 0.25 and gives 1.5xy.
            return quadterm_copy(a, 1.0 / v);
        }
        if (check_expressions_compatible(a, b, nullptr) != 0) return nullptr;
        if (zpy_isVar(b)) {
            // Cancelling one factor leaves a linear term: 6xy / x gives 6y. For a square both
            // tests would match, and the first leaves one x.
            if (asVar(b) == q->var1) return linterm_fill(q->coef, q->var2);
            if (asVar(b) == q->var2) return linterm_fill(q->coef, q->var1);
            return quotient(a, b);
        }
        if (zpy_isLinterm(b)) {
            linterm_s *t = asLin(b);
            if (t->coef == 0.0) return modelErr("Division by zero of a bilinear term");
            // Coefficients divide as the shared variable cancels, so 6xy / (3x) gives 2y. With no
            // shared variable the division stays a quotient node.
            if (t->var == q->var1) return linterm_fill(q->coef / t->coef, q->var2);
            if (t->var == q->var2) return linterm_fill(q->coef / t->coef, q->var1);
            return quotient(a, b);
        }
        if (zpy_isQuadterm(b)) {
            quadterm_s *d = asQuad(b);
            // Cancelling a shared pair by a zero coefficient would hide a division by zero.
            if (d->coef == 0.0) return modelErr("Division by zero of a bilinear term");
            double r = q->coef / d->coef;
            // An identical pair cancels completely and returns a plain float, not a modelling
            // object: 6xy / (2xy) gives 3.0.
            if (q->var1 == d->var1 && q->var2 == d->var2) return PyFloat_FromDouble(r);
            // Sorting can put a shared variable in different positions of the two pairs, so all
            // four combinations are tried. With x, y, z in that order, 6xy / (2yz) matches on the
            // last test and gives 3x / z.
            if (q->var1 == d->var1) return termOverVar(r, q->var2, d->var2);
            if (q->var2 == d->var2) return termOverVar(r, q->var1, d->var1);
            if (q->var1 == d->var2) return termOverVar(r, q->var2, d->var1);
            if (q->var2 == d->var1) return termOverVar(r, q->var1, d->var2);
            return quotient(a, b);
        }
        if (getExprType(b) < 0) return nullptr;
        return quotient(a, b);
    }
    // b is the quadratic term.
    quadterm_s *d = asQuad(b);
    // From here the term is the denominator, since a quadterm numerator has already returned.
    if (check_expressions_compatible(a, b, nullptr) != 0) return nullptr;
    if (zpy_isLinterm(a)) {
        linterm_s *t = asLin(a);
        if (d->coef == 0.0) return modelErr("Division by zero of a linear term");
        // The numerator's variable cancels and leaves a number over the other one: 6x / (2xy)
        // gives 3 / y.
        if (t->var == d->var1) return numOverVar(t->coef / d->coef, d->var2);
        if (t->var == d->var2) return numOverVar(t->coef / d->coef, d->var1);
        return quotient(a, b);
    }
    if (zpy_isVar(a)) {
        if (d->coef == 0.0) return modelErr("Division by zero of a variable");
        // A bare variable counts as coefficient 1, so x / (2xy) gives 0.5 / y.
        if (asVar(a) == d->var1) return numOverVar(1.0 / d->coef, d->var2);
        if (asVar(a) == d->var2) return numOverVar(1.0 / d->coef, d->var1);
        return quotient(a, b);
    }
    if (getExprType(a) < 0) return nullptr;
    return quotient(a, b);
    ZPY_END(nullptr)
}

PyObject *quadterm_pow(PyObject *a, PyObject *b, PyObject *m) {
    ZPY_BEGIN
    if (zpy_isSeqOperand(b)) return zpy_arrayOperandResult(a, b, 4);
    if (zpy_isExpression(a) || zpy_isExpression(b)) return expression_pow(a, b, m);
    if (zpy_isNonlin(a) || zpy_isNonlin(b)) return nonlin_pow(a, b, m);
    // A base of exactly 1 gives 1.0 before the exponent is looked at, so no node is built for it.
    if (isNumericConstant(a) && zpy_numValue(a) == 1.0) return PyFloat_FromDouble(1.0);
    if (!isNumericConstant(b)) {
        if (getExprType(a) < 0 || getExprType(b) < 0) return nullptr;
        return nonlin_instantiate_binary(OP_POW, a, b);
    }
    double e = zpy_numValue(b);
    // Exponent 0 gives 1.0 whatever the term's coefficient, and exponent 1 gives a fresh copy.
    // Other exponents build a power node, because even a square has degree four.
    if (e == 0.0) return PyFloat_FromDouble(1.0);
    if (e == 1.0) return quadterm_copy(a, 1.0);
    return nonlin_instantiate_binary(OP_POW, a, b);
    ZPY_END(nullptr)
}

// Each in-place handler passes its ordinary operator to a shared helper as the operation to use,
// so the arithmetic rules stay in one place.
PyObject *quadterm_iadd(PyObject *a, PyObject *b) {
    ZPY_BEGIN
    return zpy_immutable_iadd(a, b, quadterm_add);
    ZPY_END(nullptr)
}
PyObject *quadterm_isub(PyObject *a, PyObject *b) {
    ZPY_BEGIN
    return zpy_immutable_isub(a, b, quadterm_sub);
    ZPY_END(nullptr)
}
PyObject *quadterm_imul(PyObject *a, PyObject *b) {
    ZPY_BEGIN
    return zpy_immutable_imul(a, b, quadterm_mul);
    ZPY_END(nullptr)
}
PyObject *quadterm_idiv(PyObject *a, PyObject *b) {
    ZPY_BEGIN
    return zpy_immutable_idiv(a, b, quadterm_div);
    ZPY_END(nullptr)
}
// Unlike the other in-place handlers, this one also forwards Python's third power argument.
PyObject *quadterm_ipow(PyObject *a, PyObject *b, PyObject *m) {
    ZPY_BEGIN
    return zpy_immutable_ipow(a, b, m, quadterm_pow);
    ZPY_END(nullptr)
}
