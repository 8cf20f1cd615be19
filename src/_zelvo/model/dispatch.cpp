// Operand kinds, compatibility of variables and the generic operator dispatchers.
#include <vector>

#include "model/internal.h"
#include "runtime/numpy.h"

// Decides how an operator treats its operands and sends them to the right implementation. The
// general_* functions deal with None first, then leave arrays and sequences to Python's number
// protocol, and then choose the class-specific function from kClassOps. Helpers classify operands,
// find the first variable of each and refuse to mix variables of different owners. The
// zpy_immutable_* functions serve in-place operators on objects that are not changed, so they
// return either the same object or a new one. Results are new references, or null with a Python
// error set.
bool zpy_isArrayOperand(PyObject *o) {
    return PyArray_Check(o);
}

// The exact-type tests answer the common operands quickly. Model objects are ruled out before the
// sequence test, so they are never handled element by element. Strings pass PySequence_Check and
// so count as sequences.
bool zpy_isSeqOperand(PyObject *o) {
    PyTypeObject *t = Py_TYPE(o);
    if (t == &PyFloat_Type || t == &PyLong_Type || zpy_isModelObject(o)) return false;
    return PyArray_Check(o) || PySequence_Check(o);
}

// Python calls the same slot for setting and deleting, and a null value means delete. That case is
// refused; everything else follows normal attribute rules.
int zpy_setattrNoDelete(PyObject *self, PyObject *name, PyObject *value) {
    ZPY_BEGIN
    if (!value) {
        const char *text = PyUnicode_AsUTF8(name);
        // If the name cannot be read as UTF-8, the error from that attempt stays in place of this
        // one.
        if (text) PyErr_Format(zpy_interf_exc, "Cannot delete the %s attribute", text);
        return -1;
    }
    return PyObject_GenericSetAttr(self, name, value);
    ZPY_END(-1)
}

int zpy_setDictRefused(PyObject *self, PyObject *, void *) {
    PyErr_Format(PyExc_AttributeError, "'%.100s' object has no attribute '__dict__'",
                 Py_TYPE(self)->tp_name);
    return -1;
}

// A failed conversion returns -1.0 with an error set, so a caller that can meet failures must
// check PyErr_Occurred when it sees -1.0.
double zpy_numValue(PyObject *o) {
    if (PyFloat_CheckExact(o)) return PyFloat_AS_DOUBLE(o);
    if (PyLong_CheckExact(o)) return PyLong_AsDouble(o);
    return PyFloat_AsDouble(o);
}

// Compares exact types, so a subclass of a model type is not recognised as one. A null object is
// accepted and reported as None in the error.
int getExprType(PyObject *o) {
    if (o) {
        PyTypeObject *t = Py_TYPE(o);
        if (t == &zelvo_expressionType) return EXPR_EXPRESSION;
        if (t == &zelvo_lintermType) return EXPR_LINTERM;
        if (t == &zelvo_varType) return EXPR_VAR;
        if (t == &zelvo_nonlinType) return EXPR_NONLIN;
        if (t == &zelvo_quadtermType) return EXPR_QUADTERM;
        if (isNumericConstant(o)) return EXPR_CONST;
        // Asked before the general message, so that an integer that is too large gets its own
        // error.
        if (zpy_refuseLargeInt(o) != 0) return EXPR_INVALID;
    }
    PyErr_Format(zpy_model_exc, "Invalid object in operation: <%S>", o ? o : Py_None);
    return EXPR_INVALID;
}

namespace {

// The variable a non-node operand holds first; -1 with ModelError for a non-operand.
int leafVar(PyObject *o, var_s **found) {
    PyTypeObject *t = Py_TYPE(o);
    if (t == &zelvo_varType) {
        *found = asVar(o);
    } else if (t == &zelvo_lintermType) {
        *found = asLin(o)->var;
    } else if (t == &zelvo_quadtermType) {
        *found = asQuad(o)->var1;
    } else if (t == &zelvo_expressionType) {
        // An expression made of a constant alone leaves `found` untouched. Taking one variable is
        // enough only because the variables of an expression share an owner, which
        // zpy_compatibleFirstVars checks when operands are combined.
        expression_s *e = asExpr(o);
        if (e->linear && !e->linear->map.empty()) {
            *found = const_cast<var_s *>(e->linear->map.anyKey());
        } else if (e->quad && !e->quad->map().empty()) {
            *found = const_cast<var_s *>(e->quad->map().begin()->first);
        }
    } else if (!isNumericConstant(o)) {
        if (zpy_refuseLargeInt(o) != 0) return -1;
        return modelErrI("Invalid operand in expression");
    }
    return 0;
}

// First variable of an operand, nodes searched depth-first in argument order; `found` stays
// null when it holds none. Iterative, so that deep trees cost no C stack.
int firstVar(PyObject *o, var_s **found) {
    *found = nullptr;
    // Every operator asks this of both operands, nearly always leaves.
    if (Py_TYPE(o) != &zelvo_nonlinType) {
        if (leafVar(o, found) != 0) return -1;
        // On a deleted owner the variable is withdrawn again, so callers never receive it along
        // with the error.
        if (*found && isDeletedOwner((*found)->owner)) {
            *found = nullptr;
            return modelErrI("Deleted variable in expression");
        }
        return 0;
    }
    struct Frame {
        PyObject *args;
        Py_ssize_t next;
    };
    // Each frame is an argument list and the position of its next item. For (2 + x) * y the outer
    // list is pushed, then the list of 2 and x; 2 holds no variable, x ends the search, and y is
    // never looked at.
    std::vector<Frame> stack;
    PyObject *cur = o;
    for (;;) {
        if (cur) {
            if (Py_TYPE(cur) != &zelvo_nonlinType) {
                if (leafVar(cur, found) != 0) return -1;
                if (*found) break;
            } else {
                nonlin_s *n = asNonlin(cur);
                PyObject *a = n->args;
                if (a && !PyTuple_Check(a) && !PyList_Check(a)) {
                    // A one-argument operator holds its operand directly, so the search goes down
                    // without a frame.
                    cur = a;
                    continue;
                }
                if (a) {
                    // For the user-function operators the search begins at item 1. Item 0 must not
                    // reach leafVar, which raises an error for anything that is not an operand.
                    bool user = n->op >= OP_USER_NODERIV && n->op <= OP_USER_ONDEMAND;
                    stack.push_back({a, user ? 1 : 0});
                }
            }
        }
        cur = nullptr;
        // Drops finished lists until one still has an item. If the stack runs empty, cur stays
        // null and the search ends without a variable.
        while (!stack.empty()) {
            Frame &f = stack.back();
            if (f.next < PySequence_Fast_GET_SIZE(f.args)) {
                cur = PySequence_Fast_GET_ITEM(f.args, f.next++);
                break;
            }
            stack.pop_back();
        }
        if (!cur) break;
    }
    if (*found && isDeletedOwner((*found)->owner)) {
        *found = nullptr;
        return modelErrI("Deleted variable in expression");
    }
    return 0;
}

}  // namespace

// `out` may be null when only the check is wanted, and it is not written on failure. A constant
// operand succeeds with a null variable.
int check_first_var(PyObject *o, var_s **out) {
    var_s *v = nullptr;
    if (firstVar(o, &v) != 0) return -1;
    if (out) *out = v;
    return 0;
}

int check_expressions_compatible(PyObject *a, PyObject *b, int *unlinked) {
    var_s *va = nullptr, *vb = nullptr;
    if (zpy_compatibleFirstVars(a, b, &va, &vb) != 0) return -1;
    // The flag follows the first variable found: that of `a`, or that of `b` if `a` holds none.
    // Two constants give 0.
    if (unlinked) *unlinked = (va && !va->owner) || (!va && vb && !vb->owner) ? 1 : 0;
    return 0;
}

// Compares only the first variable of each operand, relying on each operand being consistent in
// itself. An operand without variables fits with anything.
int zpy_compatibleFirstVars(PyObject *a, PyObject *b, var_s **firstA, var_s **firstB) {
    var_s *va = nullptr, *vb = nullptr;
    if (check_first_var(a, &va) != 0 || check_first_var(b, &vb) != 0) return -1;
    *firstA = va;
    *firstB = vb;
    // The outputs are already set at this point, so they hold the variables even when the owners
    // differ and -1 is returned.
    if (va && vb && va->owner != vb->owner) {
        if (!va->owner || !vb->owner)
            return modelErrI(
                "Linked variables and unlinked variables cannot be combined in expression");
        return modelErrI("Variables from different problems in expression");
    }
    return 0;
}

// Returns `o` times `f` as a new reference, for any operand the dispatchers accept.
PyObject *general_copy(PyObject *o, double f) {
    if (zpy_isSeqOperand(o)) {
        PyObject *copy = PyArray_Check(o)
                             ? PyArray_NewCopy(reinterpret_cast<PyArrayObject *>(o), NPY_CORDER)
                             : PySequence_Repeat(o, 1);
        if (!copy || f == 1.0) return copy;
        PyObject *fo = PyFloat_FromDouble(f);
        if (!fo) {
            Py_DECREF(copy);
            return nullptr;
        }
        PyObject *r = PyNumber_Multiply(fo, copy);
        Py_DECREF(fo);
        Py_DECREF(copy);
        return r;
    }
    PyObject *r = nullptr;
    if (isNumericConstant(o)) {
        // Numbers are immutable, so the same object can be shared. With another factor the result
        // is a float: 3 times -1.0 gives -3.0.
        if (f == 1.0) return newRef(o);
        double v = zpy_numValue(o);
        if (v == -1.0 && PyErr_Occurred()) return nullptr;
        return PyFloat_FromDouble(v * f);
    }
    PyTypeObject *t = Py_TYPE(o);
    if (t == &zelvo_varType)
        r = var_copy(o, f);
    else if (t == &zelvo_lintermType)
        r = linterm_copy(o, f);
    else if (t == &zelvo_quadtermType)
        r = quadterm_copy(o, f);
    else if (t == &zelvo_expressionType)
        r = expression_copy(o, f);
    else if (t == &zelvo_nonlinType)
        r = nonlin_copy(o, f);
    // Reached with a null result and no error only when no type matched. An integer that is too
    // large keeps the error zpy_refuseLargeInt sets for it.
    if (!r && !PyErr_Occurred() && zpy_refuseLargeInt(o) == 0) modelErr("Invalid object being copied");
    return r;
}

namespace {

enum OpKind { kAdd, kSub, kMul, kDiv, kPow };

// Leaves the operation to Python's number protocol. Power takes a third argument, the modulus,
// which must be None when unused.
PyObject *pyOp(OpKind k, PyObject *a, PyObject *b, bool inplace) {
    switch (k) {
        case kAdd:
            return inplace ? PyNumber_InPlaceAdd(a, b) : PyNumber_Add(a, b);
        case kSub:
            return inplace ? PyNumber_InPlaceSubtract(a, b) : PyNumber_Subtract(a, b);
        case kMul:
            return inplace ? PyNumber_InPlaceMultiply(a, b) : PyNumber_Multiply(a, b);
        case kDiv:
            return inplace ? PyNumber_InPlaceTrueDivide(a, b) : PyNumber_TrueDivide(a, b);
        default:
            return inplace ? PyNumber_InPlacePower(a, b, Py_None) : PyNumber_Power(a, b, Py_None);
    }
}

struct ClassOps {
    PyTypeObject *type;
    zpy_binfn add, sub, mul, div;
    zpy_ternfn pow;
    zpy_binfn iadd, isub, imul, idiv;
    zpy_ternfn ipow;
};

// Order matters: dispatch takes the first row whose type either operand has, so the more general
// class wins. A linterm plus an expression goes to expression_add with the linterm as `a`, so each
// function must accept its class on either side.
const ClassOps kClassOps[] = {
    {&zelvo_nonlinType, nonlin_add, nonlin_sub, nonlin_mul, nonlin_div, nonlin_pow, nonlin_iadd,
     nonlin_isub, nonlin_imul, nonlin_idiv, nonlin_ipow},
    {&zelvo_expressionType, expression_add, expression_sub, expression_mul, expression_div,
     expression_pow, expression_iadd, expression_isub, expression_imul, expression_idiv,
     expression_ipow},
    {&zelvo_quadtermType, quadterm_add, quadterm_sub, quadterm_mul, quadterm_div, quadterm_pow,
     quadterm_iadd, quadterm_isub, quadterm_imul, quadterm_idiv, quadterm_ipow},
    {&zelvo_lintermType, linterm_add, linterm_sub, linterm_mul, linterm_div, linterm_pow,
     linterm_iadd, linterm_isub, linterm_imul, linterm_idiv, linterm_ipow},
    {&zelvo_varType, var_add, var_sub, var_mul, var_div, var_pow, var_iadd, var_isub, var_imul,
     var_idiv, var_ipow},
};

PyObject *dispatch(OpKind k, PyObject *a, PyObject *b, bool inplace) {
    // None on the left acts as an empty starting value: None + x gives a copy of x, and None - x a
    // copy multiplied by -1. Plain division is left out and goes on to the class functions.
    if (a == Py_None && (inplace || k != kDiv))
        return general_copy(b, (k == kSub && !inplace) ? -1.0 : 1.0);
    if (b == Py_None && !(inplace && k == kPow)) return newRef(a);
    // Comes before the table, because an array combined with a model object has to be worked out
    // element by element.
    if (zpy_isSeqOperand(a) || zpy_isSeqOperand(b)) return pyOp(k, a, b, inplace);
    for (const ClassOps &c : kClassOps) {
        if (Py_TYPE(a) != c.type && Py_TYPE(b) != c.type) continue;
        switch (k) {
            case kAdd:
                return (inplace ? c.iadd : c.add)(a, b);
            case kSub:
                return (inplace ? c.isub : c.sub)(a, b);
            case kMul:
                return (inplace ? c.imul : c.mul)(a, b);
            case kDiv:
                return (inplace ? c.idiv : c.div)(a, b);
            default:
                return (inplace ? c.ipow : c.pow)(a, b, Py_None);
        }
    }
    // Neither operand is a model object, so ordinary Python arithmetic applies.
    return pyOp(k, a, b, inplace);
}

}  // namespace

PyObject *general_add(PyObject *a, PyObject *b) {
    return dispatch(kAdd, a, b, false);
}
PyObject *general_sub(PyObject *a, PyObject *b) {
    return dispatch(kSub, a, b, false);
}
PyObject *general_mul(PyObject *a, PyObject *b) {
    return dispatch(kMul, a, b, false);
}
PyObject *general_div(PyObject *a, PyObject *b) {
    return dispatch(kDiv, a, b, false);
}
PyObject *general_pow(PyObject *a, PyObject *b) {
    return dispatch(kPow, a, b, false);
}
// The caller must store the returned reference in place of `a`, since the result need not be the
// same object; with None as `a` it is a copy of `b`.
PyObject *general_iadd(PyObject *a, PyObject *b) {
    return dispatch(kAdd, a, b, true);
}
PyObject *general_isub(PyObject *a, PyObject *b) {
    return dispatch(kSub, a, b, true);
}
PyObject *general_imul(PyObject *a, PyObject *b) {
    return dispatch(kMul, a, b, true);
}
PyObject *general_idiv(PyObject *a, PyObject *b) {
    return dispatch(kDiv, a, b, true);
}
PyObject *general_ipow(PyObject *a, PyObject *b) {
    return dispatch(kPow, a, b, true);
}

// Raises to the power 2.0 through the operand's own pow function. None gets no special treatment
// here, unlike in dispatch.
PyObject *general_sqr(PyObject *a) {
    PyObject *two = PyFloat_FromDouble(2.0);
    if (!two) return nullptr;
    PyObject *r = nullptr;
    if (zpy_isSeqOperand(a)) {
        r = PyNumber_Power(a, two, Py_None);
    } else {
        const ClassOps *found = nullptr;
        // The types in the table differ from one another, so at most one row matches.
        for (const ClassOps &c : kClassOps)
            if (Py_TYPE(a) == c.type) found = &c;
        r = found ? found->pow(a, two, Py_None) : PyNumber_Power(a, two, Py_None);
    }
    Py_DECREF(two);
    return r;
}

PyObject *general_neg(PyObject *a) {
    PyTypeObject *t = Py_TYPE(a);
    if (zpy_isSeqOperand(a)) return PyNumber_Negative(a);
    if (t == &zelvo_varType) return var_neg(a);
    if (t == &zelvo_expressionType) return expression_neg(a);
    if (t == &zelvo_lintermType) return linterm_neg(a);
    if (t == &zelvo_quadtermType) return quadterm_neg(a);
    if (t == &zelvo_nonlinType) return nonlin_neg(a);
    return PyNumber_Negative(a);
}

namespace {
// None on the left gives a copy of `b`, as in dispatch. If either side is a model object the
// result comes from the nonlinear functions; two plain numbers get Python's own bitwise operators.
PyObject *logical(PyObject *a, PyObject *b, bool isAnd, bool inplace) {
    if (a == Py_None) return general_copy(b, 1.0);
    if (zpy_isSeqOperand(a) || zpy_isSeqOperand(b)) {
        if (inplace) return isAnd ? PyNumber_InPlaceAnd(a, b) : PyNumber_InPlaceOr(a, b);
        return isAnd ? PyNumber_And(a, b) : PyNumber_Or(a, b);
    }
    if (zpy_isModelObject(a) || zpy_isModelObject(b)) {
        if (inplace) return isAnd ? nonlin_iand(a, b) : nonlin_ior(a, b);
        return isAnd ? nonlin_and(a, b) : nonlin_or(a, b);
    }
    if (inplace) return isAnd ? PyNumber_InPlaceAnd(a, b) : PyNumber_InPlaceOr(a, b);
    return isAnd ? PyNumber_And(a, b) : PyNumber_Or(a, b);
}
}  // namespace

PyObject *general_and(PyObject *a, PyObject *b) {
    return logical(a, b, true, false);
}
PyObject *general_or(PyObject *a, PyObject *b) {
    return logical(a, b, false, false);
}
PyObject *general_iand(PyObject *a, PyObject *b) {
    return logical(a, b, true, true);
}
PyObject *general_ior(PyObject *a, PyObject *b) {
    return logical(a, b, false, true);
}

// Applies an operator between `a` and an array `b` with the array on the left, so that its
// elementwise operator runs first. The kinds are 0 add, 1 subtract, 2 multiply and 3 divide; any
// other raises the power error.
PyObject *zpy_arrayOperandResult(PyObject *a, PyObject *b, int kind) {
    switch (kind) {
        case 0:
            return PyNumber_Add(b, a);
        case 1: {
            // a - b is formed as (-b) + a, so for b = [1, 2] the elements are -1 + a and -2 + a.
            PyObject *neg = PyNumber_Negative(b);
            if (!neg) return nullptr;
            PyObject *r = PyNumber_Add(neg, a);
            Py_DECREF(neg);
            return r;
        }
        case 2:
            return PyNumber_Multiply(b, a);
        case 3: {
            PyObject *one = PyFloat_FromDouble(1.0);
            if (!one) return nullptr;
            // a / b is formed as (1 / b) * a, which again keeps the array on the left.
            PyObject *inv = PyNumber_TrueDivide(one, b);
            Py_DECREF(one);
            if (!inv) return nullptr;
            PyObject *r = PyNumber_Multiply(inv, a);
            Py_DECREF(inv);
            return r;
        }
        default:
            return modelErr("Cannot obtain a power with a vector as an exponent");
    }
}

// Adding 0 returns `a` itself with a new reference, which is sound because these objects are not
// modified in place. The sequence test comes first, since an array is no single number to compare
// with 0.
PyObject *zpy_immutable_iadd(PyObject *a, PyObject *b, zpy_binfn add) {
    if (zpy_isSeqOperand(b)) return zpy_arrayOperandResult(a, b, 0);
    if (isNumericConstant(b) && zpy_numValue(b) == 0.0) return newRef(a);
    return add(a, b);
}

PyObject *zpy_immutable_isub(PyObject *a, PyObject *b, zpy_binfn sub) {
    if (zpy_isSeqOperand(b)) return zpy_arrayOperandResult(a, b, 1);
    if (isNumericConstant(b) && zpy_numValue(b) == 0.0) return newRef(a);
    return sub(a, b);
}

// Only a factor of 1 returns `a` unchanged; a factor of 0 still goes through `mul`.
PyObject *zpy_immutable_imul(PyObject *a, PyObject *b, zpy_binfn mul) {
    if (zpy_isSeqOperand(b)) return zpy_arrayOperandResult(a, b, 2);
    if (isNumericConstant(b) && zpy_numValue(b) == 1.0) return newRef(a);
    return mul(a, b);
}

PyObject *zpy_immutable_idiv(PyObject *a, PyObject *b, zpy_binfn div) {
    if (zpy_isSeqOperand(b)) return zpy_arrayOperandResult(a, b, 3);
    double v = 0;
    if (isObjectConst(b, nullptr, &v)) {
        if (v == 1.0) return newRef(a);
        // Refused before `div` is called, so the class function does not see a constant zero
        // divisor on this path.
        if (v == 0.0) return modelErr("Division by zero");
    }
    return div(a, b);
}

PyObject *zpy_immutable_ipow(PyObject *a, PyObject *b, PyObject *m, zpy_ternfn pow) {
    if (zpy_isSeqOperand(b)) return zpy_arrayOperandResult(a, b, 4);
    if (isNumericConstant(b)) {
        double v = zpy_numValue(b);
        if (v == 1.0) return newRef(a);
        // Power 0 gives the plain number 1.0, so the result no longer refers to any variable.
        if (v == 0.0) return PyFloat_FromDouble(1.0);
    }
    return pow(a, b, m);
}

// Writes the text that goes before a variable: nothing for 1, "-" for -1 and "2.5 * " for 2.5. %g
// keeps six significant digits, so the text is for display and not for reading the coefficient
// back. The buffer needs room for at least the terminating zero.
void zpy_coefPrefix(double c, char *buf, size_t size) {
    if (c == 1.0)
        buf[0] = '\0';
    else if (c == -1.0)
        std::snprintf(buf, size, "-");
    else
        std::snprintf(buf, size, "%g * ", c);
}

// Returns (variables, coefficients), or (variables, second variables, coefficients) when
// `quadratic` is set. `self` must be a variable, linterm or quadterm, because anything that is not
// one of the first two is read as a quadterm.
PyObject *zpy_extractFromTerm(PyObject *self, bool quadratic) {
    PyObject *vars = nullptr, *coefs = nullptr, *vars2 = nullptr;
    var_s *v1 = nullptr, *v2 = nullptr;
    double c = 1.0;
    if (zpy_isVar(self)) {
        v1 = asVar(self);
    } else if (zpy_isLinterm(self)) {
        v1 = asLin(self)->var;
        c = asLin(self)->coef;
    } else {
        v1 = asQuad(self)->var1;
        v2 = asQuad(self)->var2;
        c = asQuad(self)->coef;
    }
    // Filled only if the kind asked for matches the term; otherwise the lists stay empty. Asking a
    // linear term for its quadratic part gives three empty lists, not an error.
    bool fill = quadratic == (v2 != nullptr);
    vars = PyList_New(0);
    coefs = PyList_New(0);
    if (quadratic) vars2 = PyList_New(0);
    // Declared ahead of the first goto, because C++ does not allow a jump past an initialised
    // variable into its scope.
    PyObject *r = nullptr;
    if (!vars || !coefs || (quadratic && !vars2)) goto done;
    if (fill) {
        PyObject *cf = PyFloat_FromDouble(c);
        if (!cf) goto done;
        // The results are joined with a bitwise or, so each append runs and a single -1 makes rc
        // nonzero.
        int rc = PyList_Append(vars, asObj(v1)) | PyList_Append(coefs, cf);
        if (quadratic) rc |= PyList_Append(vars2, asObj(v2));
        Py_DECREF(cf);
        if (rc) goto done;
    }
    // PyTuple_Pack takes its own references, so the ones held here are released below on success
    // as well as on failure.
    r = quadratic ? PyTuple_Pack(3, vars, vars2, coefs) : PyTuple_Pack(2, vars, coefs);
done:
    Py_XDECREF(vars);
    Py_XDECREF(vars2);
    Py_XDECREF(coefs);
    if (!r && !PyErr_Occurred()) PyErr_SetString(PyExc_RuntimeError, "Cannot extract terms");
    return r;
}
