// Number slots of zelvo.var: variables build terms and expressions and are never changed.
#include "model/internal.h"

namespace {

constexpr const char *kAllocErr = "Could not allocate an object of type Variable";

}  // namespace

// Gives x times f in the simplest form: x itself for 1, the float 0.0 for 0, otherwise a linear
// term. Sharing x is fine because arithmetic does not change variables.
PyObject *var_copy(PyObject *x, double f) {
    if (check_first_var(x, nullptr) != 0) return nullptr;
    if (f == 1.0) return newRef(x);
    if (f == 0.0) return PyFloat_FromDouble(0.0);
    return linterm_fill(f, asVar(x));
}

PyObject *var_neg(PyObject *x) {
    ZPY_BEGIN
    if (check_first_var(x, nullptr) != 0) return nullptr;
    return linterm_fill(-1.0, asVar(x));
    ZPY_END(nullptr)
}

// Tries the fast path, then sequences, then hands over to the richer operand type. What remains is
// a variable with a number or with another variable.
PyObject *var_add(PyObject *a, PyObject *b) {
    ZPY_BEGIN
    PyObject *fast;
    if (zpy_fastArith(ZPY_FAST_ADD, a, b, &fast)) return fast;
    if (zpy_isSeqOperand(b)) return zpy_arrayOperandResult(a, b, 0);
    // The left operand's type is tried first. When only the right one is a term, the operands are
    // swapped, which addition allows.
    if (zpy_isLinterm(a)) return linterm_add(a, b);
    if (zpy_isQuadterm(a)) return quadterm_add(a, b);
    if (zpy_isExpression(a)) return expression_add(a, b);
    if (zpy_isNonlin(a)) return nonlin_add(a, b);
    if (zpy_isLinterm(b)) return linterm_add(b, a);
    if (zpy_isQuadterm(b)) return quadterm_add(b, a);
    if (zpy_isExpression(b)) return expression_add(b, a);
    if (zpy_isNonlin(b)) return nonlin_add(b, a);
    if (check_expressions_compatible(a, b, nullptr) != 0) return nullptr;
    if (isNumericConstant(a)) return zpy_linPairExpr(zpy_numValue(a), asVar(b), 1.0, nullptr, 0, kAllocErr);
    if (isNumericConstant(b)) {
        double v = zpy_numValue(b);
        // Adding zero on the right returns the variable itself and builds no expression.
        if (v == 0.0) return newRef(a);
        return zpy_linPairExpr(v, asVar(a), 1.0, nullptr, 0, kAllocErr);
    }
    // x + x becomes the single term 2x, so the pair builder below receives two different
    // variables.
    if (a == b) return linterm_fill(2.0, asVar(a));
    return zpy_linPairExpr(0.0, asVar(a), 1.0, asVar(b), 1.0, kAllocErr);
    ZPY_END(nullptr)
}

// Order matters here, so unlike in var_add() the operands are passed on as (a, b) even when only b
// is a term.
PyObject *var_sub(PyObject *a, PyObject *b) {
    ZPY_BEGIN
    PyObject *fast;
    if (zpy_fastArith(ZPY_FAST_SUB, a, b, &fast)) return fast;
    if (zpy_isSeqOperand(b)) return zpy_arrayOperandResult(a, b, 1);
    // The left operand is tested against the four types before the right one, so its type decides
    // when both are terms.
    for (PyObject *o : {a, b}) {
        if (zpy_isLinterm(o)) return linterm_sub(a, b);
        if (zpy_isQuadterm(o)) return quadterm_sub(a, b);
        if (zpy_isExpression(o)) return expression_sub(a, b);
        if (zpy_isNonlin(o)) return nonlin_sub(a, b);
    }
    if (check_expressions_compatible(a, b, nullptr) != 0) return nullptr;
    if (isNumericConstant(a) && zpy_isVar(b))
        return zpy_linPairExpr(zpy_numValue(a), asVar(b), -1.0, nullptr, 0, kAllocErr);
    if (zpy_isVar(a) && isNumericConstant(b)) {
        double v = zpy_numValue(b);
        if (v == 0.0) return newRef(a);
        // Subtraction is stored as a negative constant: x - 5 becomes -5 + 1x. In the case above,
        // 5 - x becomes 5 + (-1)x.
        return zpy_linPairExpr(-v, asVar(a), 1.0, nullptr, 0, kAllocErr);
    }
    if (zpy_isVar(a) && zpy_isVar(b)) {
        // x - x gives a plain float, so the result of a subtraction need not be a modelling
        // object.
        if (a == b) return PyFloat_FromDouble(0.0);
        return zpy_linPairExpr(0.0, asVar(a), 1.0, asVar(b), -1.0, kAllocErr);
    }
    return modelErr("Invalid object in subtraction");
    ZPY_END(nullptr)
}

// Numbers times a variable are settled first; other products go to the richer type, swapped if
// that is the right operand. Two variables give a quadratic term, including x * x.
PyObject *var_mul(PyObject *a, PyObject *b) {
    ZPY_BEGIN
    PyObject *fast;
    if (zpy_fastArith(ZPY_FAST_MUL, a, b, &fast)) return fast;
    if (zpy_isSeqOperand(b)) return zpy_arrayOperandResult(a, b, 2);
    if (check_expressions_compatible(a, b, nullptr) != 0) return nullptr;
    PyObject *num = isNumericConstant(a) ? a : isNumericConstant(b) ? b : nullptr;
    if (num) {
        PyObject *x = num == a ? b : a;
        if (zpy_isVar(x)) {
            double v = zpy_numValue(num);
            // 0 * x collapses to the float 0.0 and 1 * x to x itself; 3 * x gives a linear term
            // with coefficient 3.
            if (v == 0.0) return PyFloat_FromDouble(0.0);
            if (v == 1.0) return newRef(x);
            return linterm_fill(v, asVar(x));
        }
    }
    if (zpy_isLinterm(a)) return linterm_mul(a, b);
    if (zpy_isQuadterm(a)) return quadterm_mul(a, b);
    if (zpy_isExpression(a)) return expression_mul(a, b);
    if (zpy_isNonlin(a)) return nonlin_mul(a, b);
    if (zpy_isLinterm(b)) return linterm_mul(b, a);
    if (zpy_isQuadterm(b)) return quadterm_mul(b, a);
    if (zpy_isExpression(b)) return expression_mul(b, a);
    if (zpy_isNonlin(b)) return nonlin_mul(b, a);
    if (zpy_isVar(a) && zpy_isVar(b)) return quadterm_fill(1.0, asVar(a), asVar(b));
    return modelErr("Invalid operands in multiplication");
    ZPY_END(nullptr)
}

// Division cannot swap its operands, so only a left-hand term takes over. With a variable or term
// as divisor, the result is in general a nonlinear node.
PyObject *var_div(PyObject *a, PyObject *b) {
    ZPY_BEGIN
    if (zpy_isSeqOperand(b)) return zpy_arrayOperandResult(a, b, 3);
    if (zpy_isLinterm(a)) return linterm_div(a, b);
    if (zpy_isQuadterm(a)) return quadterm_div(a, b);
    if (zpy_isExpression(a)) return expression_div(a, b);
    if (zpy_isNonlin(a)) return nonlin_div(a, b);
    if (check_expressions_compatible(a, b, nullptr) != 0) return nullptr;
    double v;
    if (zpy_isVar(b) && isObjectConst(a, nullptr, &v)) {
        // 0 / x is reduced to 0.0 without regard to the value x may take.
        if (v == 0.0) return PyFloat_FromDouble(0.0);
        return nonlin_instantiate_binary(OP_DIV, a, b);
    }
    // A constant divisor keeps the result linear: x / 4 becomes 0.25x. Zero is refused before the
    // reciprocal is computed.
    if (isObjectConst(b, nullptr, &v)) {
        if (v == 0.0) return modelErr("Division of variable by zero");
        if (v == 1.0) return newRef(a);
        return linterm_fill(1.0 / v, asVar(a));
    }
    if (zpy_isVar(b)) {
        // The same variable on both sides cancels to 1.0, again whatever its value.
        if (a == b) return PyFloat_FromDouble(1.0);
        return nonlin_instantiate_binary(OP_DIV, a, b);
    }
    if (zpy_isQuadterm(b) || zpy_isLinterm(b) || zpy_isExpression(b) || zpy_isNonlin(b))
        return nonlin_instantiate_binary(OP_DIV, a, b);
    return modelErr("Invalid operands in division");
    ZPY_END(nullptr)
}

// Exponents with a simpler form are picked out first; the rest become nonlinear nodes.
PyObject *var_pow(PyObject *a, PyObject *b, PyObject *m) {
    ZPY_BEGIN
    if (zpy_isSeqOperand(b)) return zpy_arrayOperandResult(a, b, 4);
    if (check_expressions_compatible(a, b, nullptr) != 0) return nullptr;
    if (zpy_isVar(a) && isNumericConstant(b)) {
        double e = zpy_numValue(b);
        // x ** 1 is x, x ** 0 is the float 1.0 and x ** 2 is the quadratic term x * x. Others,
        // such as 3 or 0.5, stay nonlinear.
        if (e == 1.0) return newRef(a);
        if (e == 0.0) return PyFloat_FromDouble(1.0);
        if (e == 2.0) return quadterm_fill(1.0, asVar(a), asVar(a));
        return nonlin_instantiate_binary(OP_POW, a, b);
    }
    if (zpy_isLinterm(a)) return linterm_pow(a, b, m);
    if (zpy_isQuadterm(a)) return quadterm_pow(a, b, m);
    if (zpy_isExpression(a)) return expression_pow(a, b, m);
    if (zpy_isNonlin(a)) return nonlin_pow(a, b, m);
    // A base that is not a number needs a variable on one side, as in x ** y; other pairs are
    // refused.
    if (!isNumericConstant(a)) {
        if (zpy_isVar(a) || zpy_isVar(b)) return nonlin_instantiate_binary(OP_POW, a, b);
        return modelErr("Invalid operands in exponentiation");
    }
    // A base of 1 gives 1.0 for whatever exponent, while 2 ** x needs a nonlinear node.
    if (zpy_numValue(a) == 1.0) return PyFloat_FromDouble(1.0);
    return nonlin_instantiate_binary(OP_POW, a, b);
    ZPY_END(nullptr)
}

// The in-place operators pass the matching plain operator to a helper. Python then binds the name
// on the left to the object returned, so other references to the variable still see it unchanged.
PyObject *var_iadd(PyObject *a, PyObject *b) {
    ZPY_BEGIN
    return zpy_immutable_iadd(a, b, var_add);
    ZPY_END(nullptr)
}
PyObject *var_isub(PyObject *a, PyObject *b) {
    ZPY_BEGIN
    return zpy_immutable_isub(a, b, var_sub);
    ZPY_END(nullptr)
}
PyObject *var_imul(PyObject *a, PyObject *b) {
    ZPY_BEGIN
    return zpy_immutable_imul(a, b, var_mul);
    ZPY_END(nullptr)
}
PyObject *var_idiv(PyObject *a, PyObject *b) {
    ZPY_BEGIN
    return zpy_immutable_idiv(a, b, var_div);
    ZPY_END(nullptr)
}
PyObject *var_ipow(PyObject *a, PyObject *b, PyObject *m) {
    ZPY_BEGIN
    return zpy_immutable_ipow(a, b, m, var_pow);
    ZPY_END(nullptr)
}
