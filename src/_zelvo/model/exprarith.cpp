// Number slots of zelvo.expression and the sums other classes route through it.
#include "model/internal.h"
#include "runtime/serialmaps.h"

// Adds c * (linear part of b) into r.
int zpy_mergeLinear(expression_s *r, const expression_s *b, double c) {
    // A null map on b leaves r as it was. Creating an empty one for r would matter, because
    // isObjectConst takes an expression as constant by its null map pointers, not by its entry
    // count.
    if (!b->linear) return 0;
    // A new map belongs to r from here on, so a later failure needs no cleanup of its own. The -1
    // carries no message; the sums below clear the Python error and raise their own text.
    if (!r->linear && !(r->linear = linmap_new())) return -1;
    // Compatibility was checked on the whole operands by the caller.
    try {
        linmap_addScaled(r->linear, b->linear, c);
    } catch (const std::bad_alloc &) {
        return -1;
    }
    return 0;
}

// Adds c * v to the linear part of r, whose variables the caller has checked against v.
int zpy_addCheckedLinear(expression_s *r, var_s *v, double c) {
    // Leaving before the map is made keeps a constant expression constant: adding 0 * x to 5 gives
    // 5 with no linear map, not 5 with an empty one.
    if (c == 0.0) return 0;
    if (!r->linear && !(r->linear = linmap_new()))
        return modelErrI("Error amending linear expression");
    try {
        linmap_add(r->linear, v, c);
    } catch (const std::bad_alloc &) {
        return modelErrI("Error amending linear expression");
    }
    return 0;
}

namespace {

// Adds c * (quadratic part of b) into r, keeping b's first variables (also with empty inner maps).
int mergeQuadratic(expression_s *r, const expression_s *b, double c, bool unlinked) {
    if (!b->quad) return 0;
    // Must be read before the next line creates the map. It tells whether r had first variables
    // that could match b's.
    bool had = r->quad != nullptr;
    if (!r->quad && !(r->quad = quadmap_new())) return -1;
    // The unlinked set records the quadratic variables that have no owner. It is made on first
    // need and kept for later merges.
    if (unlinked && !r->unlinked && !(r->unlinked = indexset_new())) return -1;
    for (auto &outer : b->quad->map()) {
        const var_s *x = outer.first;
        linmap *inner = nullptr;
        // If r had no quadratic part, none of b's first variables can be in it yet, so the lookup
        // is skipped. This holds because b's outer map has each first variable once.
        if (!had || quadmap_get(r->quad, x, &inner) != 0) {
            inner = linmap_new();
            if (!inner) return -1;
            // The inner map is attached before it is filled, so a failure further down leaves it
            // to be freed with r.
            quadmap_set(r->quad, x, inner);
            if (unlinked) indexset_add(r->unlinked, x);
        }
        for (auto &en : outer.second->map) {
            // A pair already in r is added to; a new pair is stored only when its product is not
            // zero. With r = 2xy, b = 3xy + 4xz and c = -1, xy goes from 2 to -1 and xz enters as
            // -4.
            double d = c * en.second;
            if (linmap_has(inner, en.first)) {
                linmap_add(inner, en.first, d);
            } else if (d != 0.0) {
                if (linmap_set(inner, en.first, d) != 0) return -1;
                if (unlinked) indexset_add(r->unlinked, en.first);
            }
        }
    }
    return 0;
}

// Adds c * t (a var, term or constant) to the expression r in place. `checked`: t's variables
// are known to go with r's.
int addSimpleTerm(expression_s *r, PyObject *t, double c, bool checked = false) {
    // A checked var or linear term skips the compatibility test that expression_addToLinTerm would
    // repeat. For the term 3x with c = -2 the coefficient added is -6.
    if (checked && zpy_isVar(t)) return zpy_addCheckedLinear(r, asVar(t), c);
    if (checked && zpy_isLinterm(t)) return zpy_addCheckedLinear(r, asLin(t)->var, c * asLin(t)->coef);
    if (zpy_isVar(t)) return expression_addToLinTerm(r, asVar(t), c);
    if (zpy_isLinterm(t)) return expression_addToLinTerm(r, asLin(t)->var, c * asLin(t)->coef);
    // Quadratic terms take the same road whether checked or not, and are tested again there. Any
    // nonzero result, 1 as well as -1, becomes -1 for the callers here.
    if (zpy_isQuadterm(t))
        return expression_addToQuadTerm(r, asQuad(t)->var1, asQuad(t)->var2, c * asQuad(t)->coef) !=
                       0
                   ? -1
                   : 0;
    // Other kinds of operand end here without a message, which is why the callers look at
    // PyErr_Occurred before they add one.
    return -1;
}

// The constant is added after the copy was scaled, so it is not scaled itself: 5 - (2x + 3) copies
// to -2x - 3 and ends as -2x + 2. A null copy passes through, leaving its error in place.
PyObject *withConstant(PyObject *copy, double add) {
    if (copy && zpy_isExpression(copy)) asExpr(copy)->constant += add;
    return copy;
}

}  // namespace

// Computes a + c * b as a new object and leaves both operands unchanged; subtraction is c = -1.
// Apart from the numeric cases, at least one operand must be an expression or nonlinear, or the
// call ends in an error.
PyObject *expression_alg_sum(PyObject *a, PyObject *b, double c) {
    // Numbers have no variables, so these two cases need no comparison of the operands and come
    // before it.
    if (isNumericConstant(a) && zpy_isExpression(b))
        return withConstant(expression_copy(b, c), zpy_numValue(a));
    if (isNumericConstant(b) && zpy_isExpression(a))
        return withConstant(expression_copy(a, 1.0), c * zpy_numValue(b));
    // The operands are checked once here; the copies and additions below trust that check.
    var_s *va = nullptr, *vb = nullptr;
    if (zpy_compatibleFirstVars(a, b, &va, &vb) != 0) return nullptr;
    // One flag serves the merged result: after the check, the first variable found in either
    // operand stands for both. The two flags below are kept apart because each copy needs to know
    // about its own source.
    int unlinked = (va && !va->owner) || (!va && vb && !vb->owner) ? 1 : 0;
    bool unlinkedA = va && !va->owner, unlinkedB = vb && !vb->owner;
    PyObject *r = nullptr;
    int rc = 0;
    if (zpy_isExpression(a) && zpy_isExpression(b)) {
        r = zpy_expression_copyChecked(a, 1.0, unlinkedA);
        // With c zero the copy of a is already the answer. The return comes after the
        // compatibility check, so operands that do not go together are still refused.
        if (!r || c == 0.0) return r;
        expression_s *re = asExpr(r), *be = asExpr(b);
        re->constant += c * be->constant;
        // Since r is a fresh copy, a and b may be the same object: the loops read b's maps while
        // they write to r's.
        if (zpy_mergeLinear(re, be, c) != 0 || mergeQuadratic(re, be, c, unlinked) != 0) {
            Py_DECREF(r);
            PyErr_Clear();
            return modelErr("Error adding expressions");
        }
        return r;
    }
    if (zpy_isExpression(b) && (zpy_isVar(a) || zpy_isLinterm(a) || zpy_isQuadterm(a))) {
        // The expression is copied even when it is the right operand, and the simple term is then
        // added with the other factor. For x - (2y + 3) the copy is -2y - 3, and x joins it with
        // factor 1.
        r = zpy_expression_copyChecked(b, c, unlinkedB);
        if (!r) return nullptr;
        rc = addSimpleTerm(asExpr(r), a, 1.0, true);
    } else if (zpy_isExpression(a) && (zpy_isVar(b) || zpy_isLinterm(b) || zpy_isQuadterm(b))) {
        r = zpy_expression_copyChecked(a, 1.0, unlinkedA);
        if (!r) return nullptr;
        rc = addSimpleTerm(asExpr(r), b, c, true);
    } else if (zpy_isNonlin(a) || zpy_isNonlin(b)) {
        return nonlin_alg_sum(a, b, c);
    } else {
        return modelErr("Invalid object in operation");
    }
    if (rc != 0) {
        Py_DECREF(r);
        if (!PyErr_Occurred()) modelErr("Error adding expressions");
        return nullptr;
    }
    return r;
}

// Adds c * t to a running sum and returns a new reference. An expression acc is changed in place
// where the result stays quadratic or lower; otherwise the result is another object, so the caller
// must go on with what is returned.
PyObject *expression_incremental_alg_sum(PyObject *acc, PyObject *t, double c) {
    // None starts a sum: the first term becomes an expression of its own, or a nonlinear copy, so
    // later terms never change the caller's object.
    if (acc == Py_None) return expression_copy(t, c);
    int unlinked = 0;
    if (check_expressions_compatible(acc, t, &unlinked) != 0) return nullptr;
    if (zpy_isExpression(acc)) {
        expression_s *e = asExpr(acc);
        double v;
        if (zpy_isNonlin(t)) return nonlin_alg_sum(acc, t, c);
        if (zpy_isVar(t) || zpy_isLinterm(t) || zpy_isQuadterm(t)) {
            // The check at the top covers t against acc, which is what allows the checked path
            // here.
            if (addSimpleTerm(e, t, c, true) != 0) {
                if (!PyErr_Occurred()) modelErr("Could not add quadratic part");
                return nullptr;
            }
            return newRef(acc);
        }
        // Also takes expressions without maps. The value is read into v before the constant is
        // written, so e += e with e = 3 gives 6 even without a snapshot.
        if (isObjectConst(t, nullptr, &v)) {
            e->constant += c * v;
            return newRef(acc);
        }
        if (zpy_isExpression(t)) {
            // e += e works on a snapshot of the right side.
            PyObject *snap = t == acc ? expression_copy(t, 1.0) : newRef(t);
            if (!snap) return nullptr;
            // The reference in snap is owned in both cases and is released after its last use.
            // Without a separate copy for e += e, the constant would be doubled before being read
            // again and the loops would walk maps they are changing.
            expression_s *te = asExpr(snap);
            e->constant += c * te->constant;
            int rc = zpy_mergeLinear(e, te, c);
            if (rc != 0) {
                Py_DECREF(snap);
                PyErr_Clear();
                return modelErr("Could not add linear part");
            }
            rc = mergeQuadratic(e, te, c, unlinked);
            Py_DECREF(snap);
            if (rc != 0) {
                PyErr_Clear();
                return modelErr("Could not add quadratic part");
            }
            return newRef(acc);
        }
        return modelErr("Invalid object in operation");
    }
    // A numeric acc cannot be changed in place, so the sum moves to a new object: a float while t
    // is numeric too, and otherwise a scaled copy of t with acc as part of its constant.
    if (isNumericConstant(acc)) {
        if (isNumericConstant(t))
            return PyFloat_FromDouble(zpy_numValue(acc) + c * zpy_numValue(t));
        if (zpy_isNonlin(t)) return nonlin_alg_sum(acc, t, c);
        return withConstant(expression_copy(t, c), zpy_numValue(acc));
    }
    // Vars and terms are not accumulated into either. A constant t goes through general_add as c *
    // v; any other t that is not nonlinear is copied with factor c, and acc is added to the copy.
    if (zpy_isVar(acc) || zpy_isLinterm(acc) || zpy_isQuadterm(acc)) {
        double v;
        if (isObjectConst(t, nullptr, &v)) {
            PyObject *f = PyFloat_FromDouble(c * v);
            if (!f) return nullptr;
            PyObject *r = general_add(acc, f);
            Py_DECREF(f);
            return r;
        }
        if (zpy_isNonlin(t)) return nonlin_alg_sum(acc, t, c);
        PyObject *r = expression_copy(t, c);
        if (!r) return nullptr;
        // For acc = x, t = y and c = -1 the copy holds -y and x is added to it, giving x - y in a
        // new expression.
        if (addSimpleTerm(asExpr(r), acc, 1.0) != 0) {
            Py_DECREF(r);
            if (!PyErr_Occurred()) modelErr("Error adding expressions");
            return nullptr;
        }
        return r;
    }
    if (zpy_isNonlin(acc)) return nonlin_incremental_alg_sum(acc, t, c);
    return modelErr("Invalid object in operation");
}

// Multiplies o by the number c, keeping its kind where possible: a term stays a term and is not
// widened to an expression. The first argument is unused. `kind` is a cache: -1 asks for a lookup
// whose result is written back, so a caller can pass it again for objects of the same kind.
PyObject *multiply_by_const_expr(PyObject *, PyObject *o, double c, int *kind) {
    int k = *kind;
    if (k == -1) {
        k = getExprType(o);
        if (k < 0) return nullptr;
        *kind = k;
    }
    switch (k) {
        case EXPR_EXPRESSION:
            return expression_copy(o, c);
        case EXPR_LINTERM:
            return linterm_fill(c * asLin(o)->coef, asLin(o)->var);
        case EXPR_QUADTERM:
            return quadterm_fill(c * asQuad(o)->coef, asQuad(o)->var1, asQuad(o)->var2);
        case EXPR_NONLIN:
            return nonlin_copy(o, c);
        case EXPR_VAR:
            // A factor of 1 gives back the variable itself, as no wrapper is needed; any other
            // factor needs a linear term to hold it.
            return c == 1.0 ? newRef(o) : linterm_fill(c, asVar(o));
        // A plain number as o ends here, so callers must deal with numeric operands first, as
        // expression_mul does.
        default:
            return modelErr("Error multiplying expressions");
    }
}

namespace {

// An allocated but empty map counts as no linear part. isObjectConst is stricter and looks at the
// pointer alone.
bool hasLinEntries(const expression_s *e) {
    return e->linear && !e->linear->map.empty();
}
bool hasQuadPairs(const expression_s *e) {
    return e->quad && quadmap_size(e->quad) != 0;
}

// Expands (ca + La)(cb + Lb) into ca*cb, the two scaled linear parts and the products of pairs.
// For (2 + 3x)(4 + 5y) that is 8 + 12x + 10y + 15xy. Neither operand may have quadratic pairs, as
// they would be left out.
PyObject *productOfLinear(expression_s *a, expression_s *b, bool unlinked) {
    expression_s *r = expression_base();
    if (!r) return nullptr;
    r->constant = a->constant * b->constant;
    bool la = hasLinEntries(a), lb = hasLinEntries(b);
    // A linear part scaled by a zero constant adds nothing, so x * y gets no linear map at all.
    if ((b->constant != 0.0 && la) || (a->constant != 0.0 && lb)) {
        // The larger part is entered first, the other added to it.
        expression_s *big = b, *small = a;
        // Ties stay with b as the larger part. Each side is scaled by the other's constant, so big
        // and small must be swapped together.
        if (la && (!lb || a->linear->map.size() > b->linear->map.size())) std::swap(big, small);
        if (!(r->linear = linmap_new())) {
            Py_DECREF(r);
            return modelErr("Cannot create linear term for expression");
        }
        // Sized once: entries taken in another table's order into a smaller table of the same
        // hash would crowd into long runs.
        try {
            // The sum of both sizes is an upper limit, because a variable found on both sides
            // takes one entry.
            r->linear->map.reserve((big->linear ? big->linear->map.size() : 0) +
                                   (small->linear ? small->linear->map.size() : 0));
        } catch (const std::bad_alloc &) {
            Py_DECREF(r);
            return modelErr("Cannot create linear term for expression");
        }
        if (big->linear)
            for (auto &en : big->linear->map)
                if (linmap_set(r->linear, en.first, en.second * small->constant) != 0) {
                    Py_DECREF(r);
                    return modelErr("Cannot create linear term in expression");
                }
        if (small->linear)
            for (auto &en : small->linear->map)
                linmap_add(r->linear, en.first, en.second * big->constant);
    }
    if (la && lb) {
        if (!(r->quad = quadmap_new()) || (unlinked && !(r->unlinked = indexset_new()))) {
            Py_DECREF(r);
            return modelErr("Cannot create quadratic term in expression");
        }
        quadmap *q = r->quad;
        // Each pair is stored once, under the variable that comes first by zpy_varLess. This pass
        // takes the pairs whose b variable is not less than a's; the next takes the rest. For (x +
        // y)(x + 2y) with x before y, it stores x*x = 1, x*y = 2 and y*y = 2.
        for (auto &ea : a->linear->map) {
            const var_s *x = ea.first;
            linmap *inner = nullptr;
            if (quadmap_get(q, x, &inner) != 0) {
                inner = linmap_new();
                if (!inner) {
                    Py_DECREF(r);
                    return modelErr("Cannot create quadratic term in expression");
                }
                quadmap_set(q, x, inner);
            }
            if (unlinked) indexset_add(r->unlinked, x);
            for (auto &eb : b->linear->map) {
                if (zpy_varLess(eb.first, x)) continue;
                double p = ea.second * eb.second;
                // Two nonzero factors can still give zero by underflow, as 1e-200 * 1e-200 does,
                // so the product is tested and not the factors.
                if (p == 0.0) continue;
                linmap_add(inner, eb.first, p);
                if (unlinked) indexset_add(r->unlinked, eb.first);
            }
        }
        // The second pass adds the pairs whose b variable comes first. In the example x from b
        // meets y from a, and 1 is added to x*y, making 3: x*x + 3xy + 2y*y.
        for (auto &eb : b->linear->map) {
            const var_s *y = eb.first;
            linmap *inner = nullptr;
            bool created = false;
            for (auto &ea : a->linear->map) {
                if (!zpy_varLess(y, ea.first)) continue;
                double p = ea.second * eb.second;
                if (p == 0.0) continue;
                // The inner map is looked up or made at the first product that needs it and then
                // kept for the rest of the loop, so a variable of b with no pairs here gets no
                // empty map.
                if (!inner && quadmap_get(q, y, &inner) != 0) {
                    inner = linmap_new();
                    if (!inner) {
                        Py_DECREF(r);
                        return modelErr("Cannot create quadratic term in expression");
                    }
                    quadmap_set(q, y, inner);
                    created = true;
                }
                linmap_add(inner, ea.first, p);
                if (unlinked) indexset_add(r->unlinked, ea.first);
            }
            // y itself is recorded once after the loop, and only if this pass found a pair for it.
            if (unlinked && (created || inner)) indexset_add(r->unlinked, y);
        }
    }
    return asObj(r);
}

}  // namespace

// Sorts a product by degree: constants scale, linear times linear becomes quadratic, and anything
// higher goes to nonlin_mul. The constant cases come before the compatibility check because one
// side has no variables.
PyObject *expression_mul(PyObject *a, PyObject *b) {
    ZPY_BEGIN
    PyObject *fast;
    if (zpy_fastArith(ZPY_FAST_MUL, a, b, &fast)) return fast;
    if (zpy_isSeqOperand(b)) return zpy_arrayOperandResult(a, b, 2);
    if (isNumericConstant(a)) return expression_copy(b, zpy_numValue(a));
    if (isNumericConstant(b)) return expression_copy(a, zpy_numValue(b));
    double v;
    int kind = -1;
    if (isObjectConst(a, nullptr, &v)) return multiply_by_const_expr(a, b, v, &kind);
    if (isObjectConst(b, nullptr, &v)) return multiply_by_const_expr(b, a, v, &kind);
    int unlinked = 0;
    if (check_expressions_compatible(a, b, &unlinked) != 0) return nullptr;
    // Either operand may be the expression. If neither is, ex is simply b and the test below
    // fails.
    PyObject *term = zpy_isExpression(a) ? b : a;
    PyObject *ex = zpy_isExpression(a) ? a : b;
    if (zpy_isExpression(ex) && (zpy_isVar(term) || zpy_isLinterm(term))) {
        expression_s *E = asExpr(ex);
        // Here the presence of a quadratic map decides, even an empty one, while the case of two
        // expressions below looks for actual pairs.
        if (E->quad) return nonlin_mul(a, b);
        var_s *x = zpy_isVar(term) ? asVar(term) : asLin(term)->var;
        double m = zpy_isVar(term) ? 1.0 : asLin(term)->coef;
        expression_s *r = expression_base();
        if (!r) return nullptr;
        // The expression's constant turns into a linear term: 3x * (2 + 4y) starts with 6x and
        // gets 12xy from the loop. A zero constant leaves r without a linear map.
        if (expression_setLinTerm(r, x, m * E->constant) != 0) {
            Py_DECREF(r);
            return nullptr;
        }
        if (!(r->quad = quadmap_new()) || (unlinked && !(r->unlinked = indexset_new()))) {
            Py_DECREF(r);
            return modelErr("Error multiplying expressions");
        }
        if (E->linear)
            for (auto &en : E->linear->map) {
                double k = m * en.second;
                // expression_addToQuadTerm puts the pair in order, so x may be given first
                // whatever its place. It can fail without a message, hence the test before
                // modelErr.
                if (k != 0.0 &&
                    expression_addToQuadTerm(r, x, const_cast<var_s *>(en.first), k) != 0) {
                    Py_DECREF(r);
                    if (!PyErr_Occurred()) modelErr("Error multiplying expressions");
                    return nullptr;
                }
            }
        return asObj(r);
    }
    if (zpy_isExpression(a) && zpy_isExpression(b)) {
        expression_s *ea = asExpr(a), *eb = asExpr(b);
        bool qa = hasQuadPairs(ea), qb = hasQuadPairs(eb);
        bool la = hasLinEntries(ea), lb = hasLinEntries(eb);
        // Quadratic pairs on one side with any variable on the other would exceed degree two. Once
        // this is ruled out, the other side is just its constant, so the next two lines only
        // scale.
        if ((qa && (lb || qb)) || (qb && la)) return nonlin_mul(a, b);
        if (qa) return expression_copy(a, eb->constant);
        if (qb) return expression_copy(b, ea->constant);
        return productOfLinear(ea, eb, unlinked != 0);
    }
    if (zpy_isExpression(a) || zpy_isExpression(b)) return nonlin_mul(a, b);
    if (zpy_isNonlin(a) || zpy_isNonlin(b)) return nonlin_mul(a, b);
    return modelErr("Invalid object in operation");
    ZPY_END(nullptr)
}

PyObject *expression_add(PyObject *a, PyObject *b) {
    ZPY_BEGIN
    PyObject *fast;
    if (zpy_fastArith(ZPY_FAST_ADD, a, b, &fast)) return fast;
    if (zpy_isSeqOperand(b)) return zpy_arrayOperandResult(a, b, 0);
    return expression_alg_sum(a, b, 1.0);
    ZPY_END(nullptr)
}

// Differs from addition in the factor alone, which falls on b, so the order of operands is kept: a
// - b, never b - a.
PyObject *expression_sub(PyObject *a, PyObject *b) {
    ZPY_BEGIN
    PyObject *fast;
    if (zpy_fastArith(ZPY_FAST_SUB, a, b, &fast)) return fast;
    if (zpy_isSeqOperand(b)) return zpy_arrayOperandResult(a, b, 1);
    return expression_alg_sum(a, b, -1.0);
    ZPY_END(nullptr)
}

// Returns whatever the incremental sum returns, which need not be a: adding a nonlinear operand
// yields another object, and Python rebinds the name to it.
PyObject *expression_iadd(PyObject *a, PyObject *b) {
    ZPY_BEGIN
    if (zpy_isSeqOperand(b)) return zpy_arrayOperandResult(a, b, 0);
    return expression_incremental_alg_sum(a, b, 1.0);
    ZPY_END(nullptr)
}

PyObject *expression_isub(PyObject *a, PyObject *b) {
    ZPY_BEGIN
    if (zpy_isSeqOperand(b)) return zpy_arrayOperandResult(a, b, 1);
    return expression_incremental_alg_sum(a, b, -1.0);
    ZPY_END(nullptr)
}

PyObject *expression_imul(PyObject *a, PyObject *b) {
    ZPY_BEGIN
    if (zpy_isSeqOperand(b)) return zpy_arrayOperandResult(a, b, 2);
    double v;
    // Only a constant factor is applied to a itself. With variables in b the product has another
    // shape and is built anew by expression_mul.
    if (zpy_isExpression(a) && isObjectConst(b, nullptr, &v))
        return scaleExpressionInPlace(asExpr(a), v);
    if (getExprType(a) < 0 || getExprType(b) < 0) return nullptr;
    if (zpy_isExpression(a)) return expression_mul(a, b);
    if (isNumericConstant(a)) return expression_copy(b, zpy_numValue(a));
    return expression_mul(b, a);
    ZPY_END(nullptr)
}

PyObject *expression_div(PyObject *a, PyObject *b) {
    ZPY_BEGIN
    if (zpy_isSeqOperand(b)) return zpy_arrayOperandResult(a, b, 3);
    double v;
    if (zpy_isExpression(a) && isObjectConst(b, nullptr, &v)) {
        // Tested before the reciprocal is taken, as 1.0 / 0.0 would put infinities into the
        // coefficients.
        if (v == 0.0) return modelErr("Division by zero");
        return expression_copy(a, 1.0 / v);
    }
    // Python also calls this slot when the expression is the divisor, as in 1 / e. That, and any
    // divisor with variables, is left to nonlin_div.
    if (getExprType(a) < 0 || getExprType(b) < 0) return nullptr;
    return nonlin_div(a, b);
    ZPY_END(nullptr)
}

PyObject *expression_idiv(PyObject *a, PyObject *b) {
    ZPY_BEGIN
    if (zpy_isSeqOperand(b)) return zpy_arrayOperandResult(a, b, 3);
    double v;
    if (zpy_isExpression(a) && isObjectConst(b, nullptr, &v)) {
        if (v == 0.0) return modelErr("Division by zero");
        // Dividing by 1 returns before scaling, so not even the check inside
        // scaleExpressionInPlace is run.
        if (v == 1.0) return newRef(a);
        return scaleExpressionInPlace(asExpr(a), 1.0 / v);
    }
    if (getExprType(a) < 0 || getExprType(b) < 0) return nullptr;
    return nonlin_div(a, b);
    ZPY_END(nullptr)
}

PyObject *expression_pow(PyObject *a, PyObject *b, PyObject *m) {
    ZPY_BEGIN
    if (zpy_isSeqOperand(b)) return modelErr("Cannot obtain a power with a vector as an exponent");
    // Small exponents stay out of the nonlinear code: 0 gives the float 1.0, 1 a copy, and 2 a
    // product that is still quadratic if a is linear. Other exponents go to nonlin_pow.
    if (zpy_isExpression(a) && isNumericConstant(b)) {
        double e = zpy_numValue(b);
        if (e == 0.0) return PyFloat_FromDouble(1.0);
        if (e == 1.0) return expression_copy(a, 1.0);
        if (e == 2.0) return expression_mul(a, a);
        return nonlin_pow(a, b, m);
    }
    if (getExprType(a) < 0 || getExprType(b) < 0) return nullptr;
    // 1 raised to anything is 1, so no nonlinear object is built. This comes after the type check,
    // which still refuses an unusable exponent.
    if (isNumericConstant(a) && zpy_numValue(a) == 1.0) return PyFloat_FromDouble(1.0);
    return nonlin_pow(a, b, m);
    ZPY_END(nullptr)
}

PyObject *expression_ipow(PyObject *a, PyObject *b, PyObject *m) {
    ZPY_BEGIN
    if (zpy_isSeqOperand(b)) return modelErr("Cannot obtain a power with a vector as an exponent");
    if (isNumericConstant(b)) {
        double e = zpy_numValue(b);
        // In place, a itself can be the result, where expression_pow would make a copy. Exponent 2
        // and above fall through and produce a new object.
        if (e == 1.0) return newRef(a);
        if (e == 0.0) return PyFloat_FromDouble(1.0);
    }
    return expression_pow(a, b, m);
    ZPY_END(nullptr)
}

PyObject *expression_neg(PyObject *a) {
    ZPY_BEGIN
    if (zpy_isExpression(a)) return expression_copy(a, -1.0);
    if (getExprType(a) < 0) return nullptr;
    return general_copy(a, -1.0);
    ZPY_END(nullptr)
}
