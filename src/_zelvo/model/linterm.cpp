// zelvo.linterm: a nonzero coefficient times one variable; never changed after creation.
#include "model/internal.h"

namespace {

// Gives a term whose fields are still to be set: each caller checks for null, then stores both
// `coef` and an owned `var` before the object leaves its hands.
PyObject *linterm_base() {
    return asObj(zpy_newPlain<linterm_s>(&zelvo_lintermType));
}

// Drops the reference taken when the term was filled, before the memory goes back; after that the
// record can no longer be read.
void linterm_dealloc(PyObject *self) {
    Py_CLEAR(asLin(self)->var);
    zpy_freePlain<linterm_s>(self, &zelvo_lintermType);
}

// Serves as both str and repr: the text of the coefficient, then the variable's own str. A failure
// in either step comes back as null.
PyObject *linterm_str(PyObject *self) {
    ZPY_BEGIN
    char prefix[512];
    zpy_coefPrefix(asLin(self)->coef, prefix, sizeof prefix);
    PyObject *name = PyObject_Str(asObj(asLin(self)->var));
    if (!name) return nullptr;
    // `%S` formats the object itself, so `name` must stay alive until the call returns and is
    // released afterwards on success and failure alike.
    PyObject *r = PyUnicode_FromFormat("%s%S", prefix, name);
    Py_DECREF(name);
    return r;
    ZPY_END(nullptr)
}

// (coefficient, variable) of a linear term or variable.
bool asCoefVar(PyObject *o, double *c, var_s **v) {
    // Both outputs are written only on success, and the variable is borrowed from the operand: the
    // caller takes no reference and must keep the operand alive.
    if (zpy_isLinterm(o)) {
        *c = asLin(o)->coef;
        *v = asLin(o)->var;
        return true;
    }
    // A bare variable counts as 1.0 times itself, so sums and products need no separate case for
    // it.
    if (zpy_isVar(o)) {
        *c = 1.0;
        *v = asVar(o);
        return true;
    }
    return false;
}

// An absolute value is not linear, so the work goes to the nonlinear layer.
PyObject *linterm_abs(PyObject *a) {
    return nonlin_abs_any(a);
}

// Shares its worker with extractQuadratic; the flag selects the part, false for linear and true
// for quadratic.
PyObject *linterm_extractLinear(PyObject *self, PyObject *) {
    ZPY_BEGIN
    return zpy_extractFromTerm(self, false);
    ZPY_END(nullptr)
}
PyObject *linterm_extractQuadratic(PyObject *self, PyObject *) {
    ZPY_BEGIN
    return zpy_extractFromTerm(self, true);
    ZPY_END(nullptr)
}

PyMethodDef lintermMethods[] = {
    {"extractLinear", linterm_extractLinear, METH_NOARGS, "extractLinear($self)\n--\n\n"
                                                          "The linear part as two lists."},
    {"extractQuadratic", linterm_extractQuadratic, METH_NOARGS, "extractQuadratic($self)\n--\n\n"
                                                                "The quadratic part: empty lists."},
    {nullptr, nullptr, 0, nullptr}};

// Python calls a binary slot for either side, so in `3 * t` the number arrives as `a`. The
// operators below therefore test both operands and never assume that `a` is the term.
PyNumberMethods lintermNumber = [] {
    PyNumberMethods n{};
    n.nb_add = ZPY_SLOT(linterm_add);
    n.nb_subtract = ZPY_SLOT(linterm_sub);
    n.nb_multiply = ZPY_SLOT(linterm_mul);
    n.nb_true_divide = ZPY_SLOT(linterm_div);
    n.nb_power = ZPY_SLOT(linterm_pow);
    n.nb_negative = ZPY_SLOT(linterm_neg);
    n.nb_absolute = ZPY_SLOT(linterm_abs);
    n.nb_inplace_add = ZPY_SLOT(linterm_iadd);
    n.nb_inplace_subtract = ZPY_SLOT(linterm_isub);
    n.nb_inplace_multiply = ZPY_SLOT(linterm_imul);
    n.nb_inplace_true_divide = ZPY_SLOT(linterm_idiv);
    n.nb_inplace_power = ZPY_SLOT(linterm_ipow);
    n.nb_and = ZPY_SLOT(nonlin_and);
    n.nb_or = ZPY_SLOT(nonlin_or);
    n.nb_inplace_and = ZPY_SLOT(nonlin_iand);
    n.nb_inplace_or = ZPY_SLOT(nonlin_ior);
    return n;
}();

}  // namespace

PyTypeObject zelvo_lintermType = [] {
    PyTypeObject t = zpy_typeTemplate("zelvo.linterm", sizeof(linterm_s));
    t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    t.tp_doc = "A linear term: a coefficient times a variable.";
    t.tp_dealloc = ZPY_SLOT(linterm_dealloc);
    t.tp_str = ZPY_SLOT(linterm_str);
    t.tp_repr = ZPY_SLOT(linterm_str);
    t.tp_richcompare = ZPY_SLOT(generic_cmp);
    t.tp_methods = lintermMethods;
    t.tp_as_number = &lintermNumber;
    return t;
}();

// A zero coefficient gives the Python float 0.0 instead of a term, which keeps terms nonzero;
// callers must expect either type. `v` stays the caller's, and the term takes its own reference.
PyObject *linterm_fill(double c, var_s *v) {
    if (c == 0.0) return PyFloat_FromDouble(0.0);
    PyObject *o = linterm_base();
    if (!o) return nullptr;
    asLin(o)->coef = c;
    Py_INCREF(asObj(v));
    asLin(o)->var = v;
    return o;
}

// The term scaled by `f`, as a new object. Anything but a term is refused, bare variables
// included, and a zero product comes back as the float 0.0.
PyObject *linterm_copy(PyObject *o, double f) {
    if (!zpy_isLinterm(o)) return modelErr("Linterm copy using an invalid object");
    if (check_first_var(o, nullptr) != 0) return nullptr;
    return linterm_fill(f * asLin(o)->coef, asLin(o)->var);
}

// Fills the object directly: negating a nonzero coefficient cannot give zero, so the test in
// linterm_fill is not needed.
PyObject *linterm_neg(PyObject *a) {
    ZPY_BEGIN
    if (check_first_var(a, nullptr) != 0) return nullptr;
    PyObject *o = linterm_base();
    if (!o) return nullptr;
    asLin(o)->coef = -asLin(a)->coef;
    Py_INCREF(asObj(asLin(a)->var));
    asLin(o)->var = asLin(a)->var;
    return o;
    ZPY_END(nullptr)
}

// Computes a + c*b; addition passes c = 1 and subtraction c = -1. The factor applies to `b` alone,
// so the order of the operands matters.
PyObject *linterm_alg_sum(PyObject *a, PyObject *b, double c) {
    // An operand of a richer kind takes over the whole sum, with `a`, `b` and `c` passed on in
    // their places. `b` is looked at first, so its kind decides when both are richer.
    for (PyObject *o : {b, a}) {
        if (zpy_isExpression(o)) return expression_alg_sum(a, b, c);
        if (zpy_isQuadterm(o)) return quadterm_alg_sum(a, b, c);
        if (zpy_isNonlin(o)) return nonlin_alg_sum(a, b, c);
    }
    for (PyObject *o : {a, b})
        if (!zpy_isLinterm(o) && !zpy_isVar(o) && !isNumericConstant(o))
            return zpy_refuseLargeInt(o) != 0 ? nullptr : modelErr("Invalid operands in sum");
    // Must come before any result is built, since zpy_linPairExpr expects operands that were
    // checked already.
    if (check_expressions_compatible(a, b, nullptr) != 0) return nullptr;
    if (isNumericConstant(a)) {
        double v = zpy_numValue(a);
        // Adding to zero leaves a scaled copy and no expression: 0 - 3x gives the term -3x.
        if (v == 0.0) return zpy_isLinterm(b) ? linterm_copy(b, c) : var_copy(b, c);
        double k;
        var_s *x;
        if (!asCoefVar(b, &k, &x)) return modelErr("Invalid operands in sum");
        // For 5 - 3x, v = 5, k = 3 and c = -1, giving the expression 5 + (-3)x with no second
        // variable.
        return zpy_linPairExpr(v, x, c * k, nullptr, 0, "Error creating expression");
    }
    if (isNumericConstant(b)) {
        double w = c * zpy_numValue(b);
        // Zero changes nothing: a variable is returned itself with a new reference, a term as a
        // copy.
        if (w == 0.0) return zpy_isLinterm(a) ? linterm_copy(a, 1.0) : newRef(a);
        double k;
        var_s *x;
        if (!asCoefVar(a, &k, &x)) return modelErr("Invalid operands in sum");
        return zpy_linPairExpr(w, x, k, nullptr, 0, "Error creating expression");
    }
    double k1 = 0, k2 = 0;
    var_s *x1 = nullptr, *x2 = nullptr;
    // Both results can be ignored: constants have returned by now and the check above let through
    // only terms and variables.
    asCoefVar(a, &k1, &x1);
    asCoefVar(b, &k2, &x2);
    // The same variable object merges into one term: 3x - x gives 2x, and 3x - 3x gives the float
    // 0.0.
    if (x1 == x2) return linterm_fill(k1 + c * k2, x1);
    const char *err = (zpy_isLinterm(a) && zpy_isLinterm(b))
                          ? "Error creating expression as sum of two linear terms"
                          : "Error creating expression as sum of linear term and variable";
    return zpy_linPairExpr(0.0, x1, k1, x2, c * k2, err);
}

PyObject *linterm_add(PyObject *a, PyObject *b) {
    ZPY_BEGIN
    PyObject *fast;
    if (zpy_fastArith(ZPY_FAST_ADD, a, b, &fast)) return fast;
    // The last argument numbers the operation for the array code: 0 add, 1 subtract, 2 multiply, 3
    // divide, 4 power, as used by the operators below.
    if (zpy_isSeqOperand(b)) return zpy_arrayOperandResult(a, b, 0);
    return linterm_alg_sum(a, b, 1.0);
    ZPY_END(nullptr)
}

PyObject *linterm_sub(PyObject *a, PyObject *b) {
    ZPY_BEGIN
    PyObject *fast;
    if (zpy_fastArith(ZPY_FAST_SUB, a, b, &fast)) return fast;
    if (zpy_isSeqOperand(b)) return zpy_arrayOperandResult(a, b, 1);
    return linterm_alg_sum(a, b, -1.0);
    ZPY_END(nullptr)
}

PyObject *linterm_mul(PyObject *a, PyObject *b) {
    ZPY_BEGIN
    PyObject *fast;
    if (zpy_fastArith(ZPY_FAST_MUL, a, b, &fast)) return fast;
    if (zpy_isSeqOperand(b)) return zpy_arrayOperandResult(a, b, 2);
    for (PyObject *o : {b, a}) {
        if (zpy_isQuadterm(o)) return quadterm_mul(a, b);
        if (zpy_isExpression(o)) return expression_mul(a, b);
        if (zpy_isNonlin(o)) return nonlin_mul(a, b);
    }
    // The other operand must be a term here, because linterm_copy refuses the rest. A factor of 0
    // gives the float 0.0.
    if (isNumericConstant(a)) return linterm_copy(b, zpy_numValue(a));
    if (isNumericConstant(b)) return linterm_copy(a, zpy_numValue(b));
    double k1, k2;
    var_s *x1, *x2;
    // 2x * 3y gives the quadratic term 6xy; a variable times itself takes the same path.
    if (asCoefVar(a, &k1, &x1) && asCoefVar(b, &k2, &x2)) return quadterm_fill(k1 * k2, x1, x2);
    return modelErr("Invalid operands in product of linear terms");
    ZPY_END(nullptr)
}

PyObject *linterm_div(PyObject *a, PyObject *b) {
    ZPY_BEGIN
    if (zpy_isSeqOperand(b)) return zpy_arrayOperandResult(a, b, 3);
    // The numerator's kind is settled before the denominator's.
    if (zpy_isQuadterm(a)) return quadterm_div(a, b);
    if (zpy_isExpression(a)) return expression_div(a, b);
    if (zpy_isNonlin(a)) return nonlin_div(a, b);
    if (zpy_isQuadterm(b)) return quadterm_div(a, b);
    // An expression with neither map is just its constant, so it is left for the constant test
    // below.
    if (zpy_isExpression(b) && (asExpr(b)->linear || asExpr(b)->quad)) return expression_div(a, b);
    if (zpy_isNonlin(b)) return nonlin_div(a, b);
    double v;
    if (zpy_isLinterm(a) && isObjectConst(b, nullptr, &v)) {
        // Tested by hand because dividing doubles by zero raises no error in C++.
        if (v == 0.0) return modelErr("Division by zero");
        return linterm_fill(asLin(a)->coef / v, asLin(a)->var);
    }
    double kn, kd;
    var_s *xn, *xd;
    if (!asCoefVar(b, &kd, &xd)) return modelErr("Invalid operands in product of linear terms");
    if (isNumericConstant(a)) {
        if (check_expressions_compatible(a, b, nullptr) != 0) return nullptr;
        return nonlin_instantiate_binary(OP_DIV, a, b);
    }
    if (!asCoefVar(a, &kn, &xn)) return modelErr("Invalid operands in product of linear terms");
    // Different variables make a true quotient, kept as a nonlinear node over the original
    // operands.
    if (xn != xd) return nonlin_instantiate_binary(OP_DIV, a, b);
    if (kd == 0.0) return modelErr("Division by zero");
    // The same variable cancels: 6x / 3x gives the plain float 2.0.
    return PyFloat_FromDouble(kn / kd);
    ZPY_END(nullptr)
}

// `m`, the third argument of Python's pow, is only passed on to the other kinds.
PyObject *linterm_pow(PyObject *a, PyObject *b, PyObject *m) {
    ZPY_BEGIN
    if (zpy_isSeqOperand(b)) return zpy_arrayOperandResult(a, b, 4);
    if (zpy_isLinterm(a)) {
        if (isNumericConstant(b)) {
            double e = zpy_numValue(b);
            if (e == 0.0) return PyFloat_FromDouble(1.0);
            // Terms never change, so the same object can be shared instead of copied.
            if (e == 1.0) return newRef(a);
            // The square stays quadratic: (3x)**2 gives 9 times x times x. Other exponents, such
            // as 3 or 0.5, fall through to a nonlinear node.
            if (e == 2.0)
                return quadterm_fill(asLin(a)->coef * asLin(a)->coef, asLin(a)->var, asLin(a)->var);
        }
        return nonlin_instantiate_binary(OP_POW, a, b);
    }
    if (zpy_isQuadterm(a)) return quadterm_pow(a, b, m);
    if (zpy_isExpression(a)) return expression_pow(a, b, m);
    if (zpy_isNonlin(a)) return nonlin_pow(a, b, m);
    // One to any power is one, so no node is built; 2**t does become one.
    if (isNumericConstant(a) && zpy_numValue(a) == 1.0) return PyFloat_FromDouble(1.0);
    return nonlin_instantiate_binary(OP_POW, a, b);
    ZPY_END(nullptr)
}

// The in-place operators pass on their ordinary counterpart as a callback, since a term must not
// be altered: other holders may share it.
PyObject *linterm_iadd(PyObject *a, PyObject *b) {
    ZPY_BEGIN
    return zpy_immutable_iadd(a, b, linterm_add);
    ZPY_END(nullptr)
}
PyObject *linterm_isub(PyObject *a, PyObject *b) {
    ZPY_BEGIN
    return zpy_immutable_isub(a, b, linterm_sub);
    ZPY_END(nullptr)
}
PyObject *linterm_imul(PyObject *a, PyObject *b) {
    ZPY_BEGIN
    return zpy_immutable_imul(a, b, linterm_mul);
    ZPY_END(nullptr)
}
PyObject *linterm_idiv(PyObject *a, PyObject *b) {
    ZPY_BEGIN
    return zpy_immutable_idiv(a, b, linterm_div);
    ZPY_END(nullptr)
}
PyObject *linterm_ipow(PyObject *a, PyObject *b, PyObject *m) {
    ZPY_BEGIN
    return zpy_immutable_ipow(a, b, m, linterm_pow);
    ZPY_END(nullptr)
}
