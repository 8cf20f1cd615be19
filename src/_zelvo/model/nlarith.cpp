// Arithmetic of nonlinear nodes: sums that keep one linear element last, products that keep
// their numeric factor last, quotients, powers, and the in-place forms that extend a node.
#include <cmath>

#include "model/internal.h"
#include "runtime/errors.h"

namespace {

// Only sums whose arguments are a list qualify, since the code below grows and shortens that list
// in place. A sum holding anything else is treated like any other node.
inline bool isSum(PyObject *o) {
    return zpy_isNonlin(o) && asNonlin(o)->op == OP_SUM && PyList_Check(asNonlin(o)->args);
}
inline bool isProduct(PyObject *o) {
    return zpy_isNonlin(o) && asNonlin(o)->op == OP_MUL && PyList_Check(asNonlin(o)->args);
}
// Exact comparison without tolerance: 1e-15 does not count as zero.
inline bool isNumber(PyObject *o, double v) {
    return isNumericConstant(o) && zpy_numValue(o) == v;
}

// Position of a sum's linear element (its only element that is not a node), looked for among
// the last three elements from the end; -1 when it has none.
Py_ssize_t linearElement(PyObject *sum) {
    PyObject *list = asNonlin(sum)->args;
    Py_ssize_t n = PyList_GET_SIZE(list);
    // With five elements the positions tried are 4, 3 and 2, so the cost does not grow with the
    // length of the sum. A plain number counts as the linear element too.
    for (Py_ssize_t i = n - 1; i >= 0 && i >= n - 3; --i)
        if (!zpy_isNonlin(PyList_GET_ITEM(list, i))) return i;
    return -1;
}

// Removes and returns (new reference) element i of a list.
PyObject *takeOut(PyObject *list, Py_ssize_t i) {
    // The reference is taken first because deleting the slice drops the list's own.
    PyObject *item = newRef(PyList_GET_ITEM(list, i));
    if (PyList_SetSlice(list, i, i + 1, nullptr) != 0) {
        Py_DECREF(item);
        return nullptr;
    }
    return item;
}

// c * o as an element to store in a sum: a new object whenever it could be changed in place
// later (an expression), so that no object outside the sum is ever changed through it.
PyObject *scaledElement(PyObject *o, double c) {
    // Variables, terms and nodes may be shared when the factor is 1; only expressions are changed
    // in place by the accumulation.
    if (c == 1.0) return zpy_isExpression(o) ? general_copy(o, 1.0) : newRef(o);
    PyObject *f = PyFloat_FromDouble(c);
    if (!f) return nullptr;
    PyObject *r = general_mul(f, o);
    Py_DECREF(f);
    return r;
}

// Appends the new reference `item` (null: failure) to `list`, releasing it.
int appendSteal(PyObject *list, PyObject *item) {
    // Accepting null lets callers pass the result of a creating call directly. The reference is
    // used up on failure as well, so callers must not release `item` again.
    if (!item) return -1;
    int rc = PyList_Append(list, item);
    Py_DECREF(item);
    return rc;
}

// y scaled by c with y's own multiplication.
PyObject *scaleBy(PyObject *y, double c) {
    // The result is a new reference that can be stored in a sum: an expression is copied even for
    // a factor of 1. A number is multiplied directly, so 3 with c = 2 gives 6.0.
    if (c == 1.0) return zpy_isExpression(y) ? general_copy(y, 1.0) : newRef(y);
    if (c == -1.0) return general_neg(y);
    if (isNumericConstant(y)) return PyFloat_FromDouble(zpy_numValue(y) * c);
    PyObject *f = PyFloat_FromDouble(c);
    if (!f) return nullptr;
    PyObject *r = nullptr;
    if (zpy_isVar(y))
        r = var_mul(y, f);
    else if (zpy_isLinterm(y))
        r = linterm_mul(y, f);
    else if (zpy_isQuadterm(y))
        r = quadterm_mul(y, f);
    else if (zpy_isExpression(y))
        r = expression_mul(y, f);
    else
        r = nonlin_mul(y, f);
    Py_DECREF(f);
    return r;
}

// A new sum of x and c * y.
PyObject *newSum(PyObject *x, PyObject *y, double c) {
    PyObject *sy = scaleBy(y, c);
    if (!sy) return nullptr;
    // The sum may later merge other terms into this element in place, which must not show in the
    // caller's x.
    PyObject *sx = zpy_isExpression(x) ? general_copy(x, 1.0) : newRef(x);
    if (!sx) {
        Py_DECREF(sy);
        return nullptr;
    }
    PyObject *r = nonlin_instantiate_binary(OP_SUM, sx, sy);
    Py_DECREF(sx);
    Py_DECREF(sy);
    return r;
}

// Every element of `term` but the one at `skip`, each scaled by c, appended to `list`.
int appendElements(PyObject *list, PyObject *term, Py_ssize_t skip, double c) {
    // A `skip` of -1 matches no position and so copies everything. The size is read again on each
    // pass, so `list` must not be the term's own list or the loop would chase its own additions;
    // Snapshot rules that out for acc += acc.
    PyObject *tl = asNonlin(term)->args;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(tl); ++i) {
        if (i == skip) continue;
        if (appendSteal(list, scaledElement(PyList_GET_ITEM(tl, i), c)) != 0) return -1;
    }
    return 0;
}

// Declared ahead because extendSum calls it to merge two linear parts. Neither of those is a node,
// so that call does not come back to extendSum.
PyObject *incrementalSum(PyObject *acc, PyObject *term, double c);

// acc is a sum (list) changed in place; term is not a sum.
PyObject *extendSum(PyObject *acc, PyObject *term, double c) {
    // The linear element is taken out and put back at the end, which keeps it within reach of
    // linearElement. Adding node n2 to [n1, 2x] gives [n1, n2, 2x]; adding 3x gives [n1, 5x].
    PyObject *list = asNonlin(acc)->args;
    Py_ssize_t li = linearElement(acc);
    if (li < 0) {
        if (appendSteal(list, scaledElement(term, c)) != 0) return nullptr;
        return newRef(acc);
    }
    PyObject *L = takeOut(list, li);
    if (!L) return nullptr;
    PyObject *merged;
    if (zpy_isNonlin(term)) {
        if (appendSteal(list, scaledElement(term, c)) != 0) {
            Py_DECREF(L);
            return nullptr;
        }
        merged = L;
    } else {
        // The merge may return L itself or another object, in either case as a new reference, so L
        // is released and only `merged` is used from here on.
        merged = incrementalSum(L, term, c);
        Py_DECREF(L);
        if (!merged) return nullptr;
    }
    // A linear part that cancels to the number zero is left out: 3.0 in the list and a term 3 with
    // c = -1 merge to 0.0, and only the nodes remain.
    if (isNumber(merged, 0.0)) {
        Py_DECREF(merged);
        return newRef(acc);
    }
    if (appendSteal(list, merged) != 0) return nullptr;
    return newRef(acc);
}

// Adds c * term to acc and returns a new reference, either to acc changed in place or to a
// different object. Callers must go on with the result and not assume acc was updated.
PyObject *incrementalSum(PyObject *acc, PyObject *term, double c) {
    if (c == 0.0) return newRef(acc);
    // None serves as an empty accumulator, so the first term added becomes the value, scaled by c.
    if (acc == Py_None) return general_copy(term, c);
    if (check_expressions_compatible(acc, term, nullptr) != 0) return nullptr;
    // Shortcut for the common case of a variable or linear term added to an expression: the
    // coefficient goes straight into the map. Subtracting 3x arrives as c = -1 and coefficient 3,
    // so -3 is added for x.
    if (zpy_isExpression(acc) && (zpy_isVar(term) || zpy_isLinterm(term))) {
        expression_s *e = asExpr(acc);
        if (!e->linear && !(e->linear = linmap_new())) return modelErr("Error creating expression");
        if (zpy_isVar(term))
            linmap_add(e->linear, asVar(term), c);
        else
            linmap_add(e->linear, asLin(term)->var, c * asLin(term)->coef);
        return newRef(acc);
    }
    if (getExprType(acc) < 0 || getExprType(term) < 0) return nullptr;
    if (isNumber(acc, 0.0)) return c == 1.0 ? newRef(term) : general_copy(term, c);
    if (isNumber(term, 0.0)) return general_copy(acc, 1.0);
    bool accNode = zpy_isNonlin(acc), termNode = zpy_isNonlin(term);
    // With no node on either side, the richer type picks the routine: expression first, then
    // quadratic term, linear term, variable and last plain numbers. The order matters because each
    // routine is chosen only once the richer types are ruled out.
    if (!accNode && !termNode) {
        if (zpy_isExpression(acc) || zpy_isExpression(term))
            return expression_incremental_alg_sum(acc, term, c);
        if (zpy_isQuadterm(acc) || zpy_isQuadterm(term)) return quadterm_alg_sum(acc, term, c);
        if (zpy_isLinterm(acc) || zpy_isLinterm(term)) return linterm_alg_sum(acc, term, c);
        if (zpy_isVar(acc)) {
            // A bare variable carries no coefficient, so it becomes 1 * x before the term is
            // added.
            PyObject *l = linterm_fill(1.0, asVar(acc));
            if (!l) return nullptr;
            PyObject *r = linterm_alg_sum(l, term, c);
            Py_DECREF(l);
            return r;
        }
        if (zpy_isVar(term)) {
            // Here acc can only be a number, so the sides are exchanged: 5 with term x and c = -1
            // is built as -1 * x plus 5.
            PyObject *l = linterm_fill(c, asVar(term));
            if (!l) return nullptr;
            PyObject *r = linterm_alg_sum(l, acc, 1.0);
            Py_DECREF(l);
            return r;
        }
        return PyFloat_FromDouble(zpy_numValue(acc) + c * zpy_numValue(term));
    }
    bool termSum = isSum(term);
    // From here at least one side is a node. A term that is no sum has no elements to splice in,
    // so it is stored whole next to acc.
    if (!accNode && !termSum) return newSum(acc, term, c);
    if (!accNode) {
        // A new sum of term's elements, acc merged into term's linear element last.
        PyObject *list = PyList_New(0);
        if (!list) return nullptr;
        Py_ssize_t ti = linearElement(term);
        PyObject *last;
        if (appendElements(list, term, ti, c) != 0) {
            Py_DECREF(list);
            return nullptr;
        }
        if (ti >= 0) {
            // The copy keeps the merge from changing the caller's acc. With acc = 5, term [n1, x]
            // and c = -1, the new list is -1 * n1 followed by 5 - x.
            PyObject *own = zpy_isExpression(acc) ? general_copy(acc, 1.0) : newRef(acc);
            last = own ? expression_incremental_alg_sum(
                             own, PyList_GET_ITEM(asNonlin(term)->args, ti), c)
                       : nullptr;
            Py_XDECREF(own);
        } else {
            last = zpy_isExpression(acc) ? general_copy(acc, 1.0) : newRef(acc);
        }
        if (!last) {
            Py_DECREF(list);
            return nullptr;
        }
        if (isNumber(last, 0.0))
            Py_DECREF(last);
        else if (appendSteal(list, last) != 0) {
            Py_DECREF(list);
            return nullptr;
        }
        PyObject *r = nonlin_instantiate_nary(OP_SUM, list);
        Py_DECREF(list);
        return r;
    }
    if (!termSum) {
        // Only a sum is extended in place; any other node, such as a product or quotient, becomes
        // the first element of a new sum.
        if (!isSum(acc)) return newSum(acc, term, c);
        return extendSum(acc, term, c);
    }
    // Both nodes, term a sum.
    Py_ssize_t ti = linearElement(term);
    // Borrowed from the term's list, which stays unchanged throughout, so it must not be released
    // here.
    PyObject *T = ti >= 0 ? PyList_GET_ITEM(asNonlin(term)->args, ti) : nullptr;
    if (!isSum(acc)) {
        PyObject *list = PyList_New(0);
        if (!list) return nullptr;
        // acc goes in unscaled and shared, followed by the term's nodes and then its linear
        // element. That last one is a scaled copy, so later merges into the new sum do not reach
        // the term.
        if (PyList_Append(list, acc) != 0 || appendElements(list, term, ti, c) != 0 ||
            (T && appendSteal(list, general_copy(T, c)) != 0)) {
            Py_DECREF(list);
            return nullptr;
        }
        PyObject *r = nonlin_instantiate_nary(OP_SUM, list);
        Py_DECREF(list);
        return r;
    }
    PyObject *list = asNonlin(acc)->args;
    Py_ssize_t ai = linearElement(acc);
    PyObject *A = ai >= 0 ? takeOut(list, ai) : nullptr;
    if (ai >= 0 && !A) return nullptr;
    // Nodes are appended while acc's linear element is out of the list, so the merged one can go
    // last. With c = -1, [n1, x + 1] and [n2, 2y] give n1, -1 * n2 and x + 1 - 2y.
    if (appendElements(list, term, ti, c) != 0) {
        Py_XDECREF(A);
        return nullptr;
    }
    PyObject *merged = nullptr;
    if (A && T) {
        merged = expression_incremental_alg_sum(A, T, c);
        Py_DECREF(A);
        if (!merged) return nullptr;
    } else if (A) {
        merged = A;
    } else if (T) {
        merged = general_copy(T, c);
        if (!merged) return nullptr;
    }
    if (merged) {
        if (isNumber(merged, 0.0))
            Py_DECREF(merged);
        else if (appendSteal(list, merged) != 0)
            return nullptr;
    }
    // Returning acc itself is what makes += keep the same Python object.
    return newRef(acc);
}

// `kind` names the operation: 0 for addition, 1 for subtraction, 2 for multiplication and 3 for
// division.
PyObject *seqOperand(PyObject *a, PyObject *b, int kind) {
    return zpy_arrayOperandResult(a, b, kind);
}

// A snapshot of b when an in-place operation has the same object on both sides.
struct Snapshot {
    PyObject *obj = nullptr;
    ~Snapshot() { Py_XDECREF(obj); }
    // Returns b itself, borrowed, when no copy is needed, and null when copying failed, which
    // callers must check. The copy lives as long as the Snapshot, so the result must not be used
    // after it goes out of scope.
    PyObject *of(PyObject *a, PyObject *b) {
        if (a != b || !zpy_isNonlin(b)) return b;
        obj = nonlin_copy(b, 1.0);
        return obj;
    }
};

PyObject *product(PyObject *a, PyObject *b) {
    // Zero is tested before the factors are told apart, so it wins over a nonlinear operand on
    // either side and no node is built.
    if (isNumber(a, 0.0) || isNumber(b, 0.0)) return PyFloat_FromDouble(0.0);
    if (isNumericConstant(b)) {
        double v = zpy_numValue(b);
        if (v == 1.0) return nonlin_copy(a, 1.0);
        if (v == -1.0) return nonlin_instantiate_unary(OP_UMINUS, a);
        return nonlin_instantiate_binary(OP_MUL, a, b);
    }
    if (isNumericConstant(a)) {
        double v = zpy_numValue(a);
        if (v == 1.0) return nonlin_copy(b, 1.0);
        if (v == -1.0) return nonlin_instantiate_unary(OP_UMINUS, b);
    }
    return nonlin_instantiate_binary(OP_MUL, a, b);
}

// A replacement of element `i` of a node's tuple of two (new node sharing the other element).
int replaceTupleItem(PyObject *node, Py_ssize_t i, PyObject *item) {
    // Takes over the reference to `item`, on failure too, and needs a node with exactly two
    // arguments and `i` of 0 or 1. The node stays the same object while its tuple is exchanged, so
    // anything else holding the old tuple sees no change.
    PyObject *old = asNonlin(node)->args;
    PyObject *t = PyTuple_New(2);
    if (!t) {
        Py_DECREF(item);
        return -1;
    }
    for (Py_ssize_t k = 0; k < 2; ++k)
        PyTuple_SET_ITEM(t, k, k == i ? item : newRef(PyTuple_GET_ITEM(old, k)));
    asNonlin(node)->args = t;
    Py_DECREF(old);
    return 0;
}

// e * b for the divisor of a quotient or the exponent of a power: a product gets b inserted
// before its last element.
PyObject *multiplyInto(PyObject *e, PyObject *b) {
    if (!isProduct(e)) return general_mul(e, b);
    PyObject *src = asNonlin(e)->args;
    Py_ssize_t n = PyList_GET_SIZE(src);
    // Works on a copy of the list, as the product may be shared with other nodes. Inserting b into
    // [n1, 2.0] gives [n1, b, 2.0], so a numeric factor stays last; an empty list takes b at
    // position 0.
    PyObject *list = PyList_GetSlice(src, 0, n);
    if (!list) return nullptr;
    if (PyList_Insert(list, n > 0 ? n - 1 : 0, b) != 0) {
        Py_DECREF(list);
        return nullptr;
    }
    PyObject *r = nonlin_instantiate_nary(OP_MUL, list);
    Py_DECREF(list);
    return r;
}

}  // namespace

// The entry point for in-place sums. A term that is the accumulator itself is replaced by a copy
// first, since the accumulator's list changes while the term's is being read. The recursion guard
// turns excessive nesting into a Python error and must be left before returning.
PyObject *nonlin_incremental_alg_sum(PyObject *acc, PyObject *t, double c) {
    if (Py_EnterRecursiveCall(" while adding nonlinear expressions")) return nullptr;
    Snapshot snap;
    PyObject *term = snap.of(acc, t);
    PyObject *r = term ? incrementalSum(acc, term, c) : nullptr;
    Py_LeaveRecursiveCall();
    return r;
}

namespace {

// The accumulator of a + c * b, made so that extending it in place changes nothing the
// caller holds: a sum gets a list of its own with its linear element copied (the two things
// the accumulation changes), an expression is copied; nodes inside are shared, as they are
// for b, so that a + b costs the same for a tree of any depth.
PyObject *accumulatorOf(PyObject *a) {
    // A node that is not a sum can be shared without copying, because the accumulation never
    // changes such a node; it only places it in a new sum.
    if (!isSum(a)) return zpy_isNonlin(a) ? newRef(a) : general_copy(a, 1.0);
    PyObject *src = asNonlin(a)->args;
    Py_ssize_t n = PyList_GET_SIZE(src);
    PyObject *list = PyList_New(n);
    if (!list) return nullptr;
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject *item = PyList_GET_ITEM(src, i);
        PyObject *own = zpy_isNonlin(item) ? newRef(item) : general_copy(item, 1.0);
        if (!own) {
            Py_DECREF(list);
            return nullptr;
        }
        // PyList_SET_ITEM takes over the reference, and slots not filled yet are null, so dropping
        // the list halfway through is allowed.
        PyList_SET_ITEM(list, i, own);
    }
    nonlin_s *node = nonlin_base();
    if (!node) {
        Py_DECREF(list);
        return nullptr;
    }
    node->op = OP_SUM;
    // The node takes over the list's only reference, so the list is not released here.
    node->args = list;
    return asObj(node);
}

}  // namespace

PyObject *nonlin_alg_sum(PyObject *a, PyObject *b, double c) {
    PyObject *copy = accumulatorOf(a);
    if (!copy) return nullptr;
    PyObject *r = nonlin_incremental_alg_sum(copy, b, c);
    // When the result is the accumulator itself it carries its own reference and survives this
    // release.
    Py_DECREF(copy);
    if (!r) setZlvoErrIfNull(nullptr, r);
    return r;
}

PyObject *nonlin_add(PyObject *a, PyObject *b) {
    ZPY_BEGIN
    if (zpy_isSeqOperand(b)) return seqOperand(a, b, 0);
    // Checks both operands before any work, so an unsupported one leaves everything as it was.
    if (getExprType(a) < 0 || getExprType(b) < 0) return nullptr;
    return nonlin_alg_sum(a, b, 1.0);
    ZPY_END(nullptr)
}

// Unlike nonlin_add this works on a itself: if a is a sum, every other holder of that node sees
// the added term. For other nodes the result is a new object and a is unchanged.
PyObject *nonlin_iadd(PyObject *a, PyObject *b) {
    ZPY_BEGIN
    if (zpy_isSeqOperand(b)) return seqOperand(a, b, 0);
    if (getExprType(a) < 0 || getExprType(b) < 0) return nullptr;
    return nonlin_incremental_alg_sum(a, b, 1.0);
    ZPY_END(nullptr)
}

// Subtraction is addition with c = -1, so a node that is not a sum becomes a sum with the negated
// term rather than the OP_MINUS node nonlin_sub builds.
PyObject *nonlin_isub(PyObject *a, PyObject *b) {
    ZPY_BEGIN
    if (zpy_isSeqOperand(b)) return seqOperand(a, b, 1);
    if (getExprType(a) < 0 || getExprType(b) < 0) return nullptr;
    return nonlin_incremental_alg_sum(a, b, -1.0);
    ZPY_END(nullptr)
}

// Only a sum is accumulated, with b's terms negated. Any other a gives one difference node, after
// the cases with a zero on either side have been dealt with.
PyObject *nonlin_sub(PyObject *a, PyObject *b) {
    ZPY_BEGIN
    if (zpy_isSeqOperand(b)) return seqOperand(a, b, 1);
    if (getExprType(a) < 0 || getExprType(b) < 0) return nullptr;
    if (isNumber(a, 0.0)) return general_neg(b);
    if (isNumber(b, 0.0)) return general_copy(a, 1.0);
    if (isSum(a)) return nonlin_alg_sum(a, b, -1.0);
    return nonlin_instantiate_binary(OP_MINUS, a, b);
    ZPY_END(nullptr)
}

PyObject *nonlin_mul(PyObject *a, PyObject *b) {
    ZPY_BEGIN
    if (zpy_isSeqOperand(b)) return seqOperand(a, b, 2);
    if (getExprType(a) < 0 || getExprType(b) < 0) return nullptr;
    return product(a, b);
    ZPY_END(nullptr)
}

PyObject *nonlin_imul(PyObject *a, PyObject *bIn) {
    ZPY_BEGIN
    if (zpy_isSeqOperand(bIn)) return seqOperand(a, bIn, 2);
    // None and 1 are neutral starting values for a running product; the copy keeps later in-place
    // steps from changing bIn.
    if (a == Py_None || isNumber(a, 1.0)) return general_copy(bIn, 1.0);
    if (getExprType(a) < 0 || getExprType(bIn) < 0) return nullptr;
    // Only a product held as a list can be extended; for the rest a new object is built and a
    // stays as it was.
    if (!isProduct(a)) return product(a, bIn);
    Snapshot snap;
    PyObject *b = snap.of(a, bIn);
    if (!b) return nullptr;
    if (check_expressions_compatible(a, b, nullptr) != 0) return nullptr;
    PyObject *list = asNonlin(a)->args;
    Py_ssize_t n = PyList_GET_SIZE(list);
    // The numeric factor, if there is one, is the last element. The code below relies on that and
    // restores it after each change, so a product never needs searching for its number.
    PyObject *lastA = n > 0 ? PyList_GET_ITEM(list, n - 1) : nullptr;
    bool aNum = lastA && isNumericConstant(lastA);
    if (isProduct(b)) {
        // Both numeric factors are folded into one that goes back last: [n1, 2.0] times [n2, 3.0]
        // becomes [n1, n2, 6.0]. If they multiply to 1, as 0.5 and 2.0 do, none is stored.
        double x = aNum ? zpy_numValue(lastA) : 1.0;
        PyObject *bl = asNonlin(b)->args;
        Py_ssize_t bn = PyList_GET_SIZE(bl);
        PyObject *lastB = bn > 0 ? PyList_GET_ITEM(bl, bn - 1) : nullptr;
        bool bNum = lastB && isNumericConstant(lastB);
        if (bNum) x *= zpy_numValue(lastB);
        // Decided before the list is touched, so a keeps its factors and the caller receives a
        // plain 0.0 in its place.
        if (x == 0.0) return PyFloat_FromDouble(0.0);
        if (aNum && PyList_SetSlice(list, n - 1, n, nullptr) != 0) return nullptr;
        Py_ssize_t upto = bNum ? bn - 1 : bn;
        for (Py_ssize_t i = 0; i < upto; ++i)
            if (PyList_Append(list, PyList_GET_ITEM(bl, i)) != 0) return nullptr;
        if (x != 1.0 && appendSteal(list, PyFloat_FromDouble(x)) != 0) return nullptr;
        return newRef(a);
    }
    if (!aNum) {
        if (PyList_Append(list, b) != 0) return nullptr;
        return newRef(a);
    }
    double na = zpy_numValue(lastA);
    if (!isNumericConstant(b)) {
        // PyList_SetItem releases the number it overwrites, so a reference is held until the
        // number is appended again. [n1, 2.0] times b becomes [n1, b, 2.0].
        PyObject *keep = newRef(lastA);
        Py_INCREF(b);
        // Takes over the reference to b added on the line before.
        PyList_SetItem(list, n - 1, b);
        int rc = PyList_Append(list, keep);
        Py_DECREF(keep);
        if (rc != 0) return nullptr;
        return newRef(a);
    }
    double v = na * zpy_numValue(b);
    if (v == 0.0) return PyFloat_FromDouble(0.0);
    // A factor of exactly 1 is removed instead of stored: [n1, 4.0] times 0.25 leaves [n1].
    if (v == 1.0) {
        if (PyList_SetSlice(list, n - 1, n, nullptr) != 0) return nullptr;
    } else {
        PyObject *f = PyFloat_FromDouble(v);
        if (!f || PyList_SetItem(list, n - 1, f) != 0) return nullptr;
    }
    return newRef(a);
    ZPY_END(nullptr)
}

PyObject *nonlin_div(PyObject *a, PyObject *b) {
    ZPY_BEGIN
    if (zpy_isSeqOperand(b)) return seqOperand(a, b, 3);
    if (getExprType(a) < 0 || getExprType(b) < 0) return nullptr;
    double v;
    if (isObjectConst(a, nullptr, &v) && v == 0.0) return PyFloat_FromDouble(0.0);
    // `v` is filled in by isObjectConst and is read only when that call succeeds. Division by 1
    // gives a copy, so the result can be changed later without touching a.
    if (isObjectConst(b, nullptr, &v)) {
        if (v == 0.0) return modelErr("Division by zero");
        if (v == 1.0) return general_copy(a, 1.0);
    }
    return nonlin_instantiate_binary(OP_DIV, a, b);
    ZPY_END(nullptr)
}

PyObject *nonlin_idiv(PyObject *a, PyObject *bIn) {
    ZPY_BEGIN
    if (zpy_isSeqOperand(bIn)) return seqOperand(a, bIn, 3);
    if (getExprType(a) < 0 || getExprType(bIn) < 0) return nullptr;
    double v;
    if (isObjectConst(bIn, nullptr, &v)) {
        if (v == 0.0) return modelErr("Division by zero");
        if (v == 1.0) return newRef(a);
        // A constant divisor becomes a factor, so it folds into an existing one: [n1, 2.0] divided
        // by 4 is multiplied by 0.25 and ends as [n1, 0.5]. nonlin_div builds a quotient node
        // instead.
        PyObject *inv = PyFloat_FromDouble(1.0 / v);
        if (!inv) return nullptr;
        PyObject *r = nonlin_imul(a, inv);
        Py_DECREF(inv);
        return r;
    }
    // Only a quotient node holding a tuple can take another divisor in place; everything else gets
    // a new node.
    if (!zpy_isNonlin(a) || asNonlin(a)->op != OP_DIV || !PyTuple_Check(asNonlin(a)->args))
        return nonlin_div(a, bIn);
    Snapshot snap;
    // For a /= a the copy matters twice over: without it the quotient would end up inside its own
    // divisor and form a cycle.
    PyObject *b = snap.of(a, bIn);
    if (!b || check_expressions_compatible(a, b, nullptr) != 0) return nullptr;
    // Item 1 of the tuple is the divisor, so (n1 / n2) / b turns into n1 / (n2 * b). The new
    // divisor is complete before the node is changed, so a failure up to there leaves a as it was.
    PyObject *d = multiplyInto(PyTuple_GET_ITEM(asNonlin(a)->args, 1), b);
    if (!d || replaceTupleItem(a, 1, d) != 0) return nullptr;
    return newRef(a);
    ZPY_END(nullptr)
}

PyObject *nonlin_pow(PyObject *a, PyObject *b, PyObject *) {
    ZPY_BEGIN
    if (zpy_isSeqOperand(b)) return modelErr("Cannot obtain a power with a vector as an exponent");
    if (getExprType(a) < 0 || getExprType(b) < 0) return nullptr;
    // An exponent of 0 gives 1.0 for every base, zero included, as Python's own power does.
    if (isNumber(a, 1.0) || isNumber(b, 0.0)) return PyFloat_FromDouble(1.0);
    if (isNumber(b, 1.0)) return general_copy(a, 1.0);
    return nonlin_instantiate_binary(OP_POW, a, b);
    ZPY_END(nullptr)
}

PyObject *nonlin_ipow(PyObject *a, PyObject *b, PyObject *m) {
    ZPY_BEGIN
    if (zpy_isSeqOperand(b)) return modelErr("Cannot obtain a power with a vector as an exponent");
    if (getExprType(a) < 0 || getExprType(b) < 0) return nullptr;
    if (isNumber(b, 0.0)) return PyFloat_FromDouble(1.0);
    // Returns a itself, where nonlin_pow makes a copy, since an in-place operation may hand back
    // its left operand.
    if (isNumber(b, 1.0)) return newRef(a);
    double e, f;
    // (base ** e) ** f folds into base ** (e * f) only where the two agree for every base: both
    // exponents integral ((a ** 2) ** 0.5 is |a|, not a); otherwise a new power keeps the order
    // of operations.
    if (zpy_isNonlin(a) && asNonlin(a)->op == OP_POW && PyTuple_Check(asNonlin(a)->args) &&
        isNumericConstant(PyTuple_GET_ITEM(asNonlin(a)->args, 1)) && isNumericConstant(b)) {
        e = zpy_numValue(PyTuple_GET_ITEM(asNonlin(a)->args, 1));
        f = zpy_numValue(b);
        double p = e * f;
        // With exponents 2 and 3, p is 6 and the power becomes base ** 6. The finite check refuses
        // a product that overflows a double; such a case falls through to a nested power.
        if (std::isfinite(p) && f == std::trunc(f) && e == std::trunc(e)) {
            // Multiplied as the numbers they are: two integers give an integer exponent.
            PyObject *po = PyLong_Check(PyTuple_GET_ITEM(asNonlin(a)->args, 1)) && PyLong_Check(b)
                               ? PyNumber_Multiply(PyTuple_GET_ITEM(asNonlin(a)->args, 1), b)
                               : PyFloat_FromDouble(p);
            // Changes the exponent within the node, so other holders of a see the new power as
            // well. replaceTupleItem takes over `po` whether or not it succeeds.
            if (!po || replaceTupleItem(a, 1, po) != 0) return nullptr;
            return newRef(a);
        }
    }
    return nonlin_pow(a, b, m);
    ZPY_END(nullptr)
}

// Wraps the whole operand in one minus node; a sum is not negated element by element, which
// scaling by -1 during accumulation would do.
PyObject *nonlin_neg(PyObject *a) {
    ZPY_BEGIN
    return nonlin_instantiate_unary(OP_UMINUS, a);
    ZPY_END(nullptr)
}

PyObject *nonlin_abs(PyObject *a) {
    ZPY_BEGIN
    return nonlin_instantiate_unary(OP_ABS, a);
    ZPY_END(nullptr)
}

PyObject *nonlin_abs_any(PyObject *a) {
    return nonlin_abs(a);
}
