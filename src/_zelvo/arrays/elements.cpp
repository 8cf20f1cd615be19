// Safe reading of object elements, private accumulators and the join check of variables.
#include "arrays/elements.h"

namespace {

// Gives array code checked access to object elements and a way to sum them without side effects.
// Type numbers come from the descriptors in zpr_py_env and are -1 until those are set. A reader
// turns an array's type number into an element kind with zpy_elementKindOf and passes each pointer
// through zpy_checkedElement before use. Sums go through zpy_accumulate, with zpy_OwnerCheck
// deciding whether variables may be combined.
int typeNumOf(PyObject *descr) {
    return descr ? reinterpret_cast<PyArray_Descr *>(descr)->type_num : -1;
}

const char *const kEmptyElement =
    "Array element holds no object (an array made with numpy.empty must be filled first)";

// The byte range [lo, hi) an array's elements occupy.
void extent(PyArrayObject *a, char **lo, char **hi) {
    char *base = PyArray_BYTES(a);
    npy_intp low = 0, high = 0;
    for (int i = 0; i < PyArray_NDIM(a); ++i) {
        npy_intp d = PyArray_DIM(a, i);
        if (d == 0) {
            *lo = *hi = base;
            return;
        }
        // Strides may be negative, and then the base is not the lowest address. A reversed array
        // of three 8-byte elements has stride -8: s is -16, so the range runs from base - 16 to
        // base + 8.
        npy_intp s = PyArray_STRIDE(a, i) * (d - 1);
        if (s < 0)
            low += s;
        else
            high += s;
    }
    *lo = base + low;
    *hi = base + high + PyArray_ITEMSIZE(a);
}

}  // namespace

int zpy_varTypeNum() {
    return typeNumOf(zpr_py_env.varDtype);
}
int zpy_exprTypeNum() {
    return typeNumOf(zpr_py_env.exprDtype);
}
int zpy_constraintTypeNum() {
    return typeNumOf(zpr_py_env.constraintDtype);
}

bool zpy_isObjectTypeNum(int tn) {
    // The NPY_USERDEF bound keeps a type number of -1 from matching a descriptor that is not set
    // yet.
    return tn == NPY_OBJECT ||
           (tn >= NPY_USERDEF &&
            (tn == zpy_varTypeNum() || tn == zpy_exprTypeNum() || tn == zpy_constraintTypeNum()));
}

ZpyElementKind zpy_elementKindOf(int tn) {
    if (tn >= NPY_USERDEF && tn == zpy_varTypeNum()) return ZPY_EL_VARIABLE;
    if (tn >= NPY_USERDEF && tn == zpy_exprTypeNum()) return ZPY_EL_OPERAND;
    return ZPY_EL_ANY;
}

// Returns the same pointer without adding a reference, or null with the error set. The check is
// needed per element because an array's data type does not guarantee what its slots hold.
PyObject *zpy_checkedElement(PyObject *o, ZpyElementKind kind) {
    if (!o) return modelErr(kEmptyElement);
    switch (kind) {
        case ZPY_EL_VARIABLE:
            if (zpy_isVar(o)) return o;
            PyErr_Format(zpy_model_exc, "Element of an array of variables is not a variable: <%S>",
                         o);
            return nullptr;
        case ZPY_EL_OPERAND:
            if (zpy_isModelObject(o) || isNumericConstant(o)) return o;
            PyErr_Format(zpy_model_exc,
                         "Element of an array of variables or expressions is not a modelling object: <%S>", o);
            return nullptr;
        default:
            return o;
    }
}

// The first variable fixes the owner and later ones must have the same. A null owner is a value of
// its own: unlinked variables combine with each other but not with linked ones. The deletion test
// comes first, so it also covers the first variable.
int zpy_OwnerCheck::admit(const var_s *v) {
    if (isDeletedOwner(v->owner)) return modelErrI("Deleted variable in expression");
    if (!set) {
        owner = v->owner;
        set = true;
        return 0;
    }
    if (owner == v->owner) return 0;
    if (!owner || !v->owner)
        return modelErrI("Linked variables and unlinked variables cannot be combined in expression");
    return modelErrI("Variables from different problems in expression");
}

// Adds c times t to acc and returns a new reference, which may be acc itself. With c equal to 0, t
// is not looked at.
PyObject *zpy_accumulate(PyObject *acc, PyObject *t, double c) {
    if (c == 0.0) return newRef(acc);
    // The general sum changes an expression accumulator in place. The kernel holds its
    // accumulator once; any further reference means someone else can see it (an operand's own
    // object handed back by an operation): then the sum goes into a private copy.
    if (zpy_isExpression(acc) && Py_REFCNT(acc) != 1) {
        PyObject *copy = expression_copy(acc, 1.0);
        if (!copy) return nullptr;
        PyObject *r = expression_incremental_alg_sum(copy, t, c);
        // The result carries its own reference, even if it is the copy, so this one can go.
        Py_DECREF(copy);
        return r;
    }
    return expression_incremental_alg_sum(acc, t, c);
}

// Compares address ranges, not single elements, so it may report overlap where none exists: x[::2]
// and x[1::2] interleave without sharing an element and still give true. A false answer is exact.
bool zpy_arraysOverlap(PyArrayObject *a, PyArrayObject *b) {
    if (PyArray_SIZE(a) == 0 || PyArray_SIZE(b) == 0) return false;
    char *alo, *ahi, *blo, *bhi;
    extent(a, &alo, &ahi);
    extent(b, &blo, &bhi);
    return alo < bhi && blo < ahi;
}
