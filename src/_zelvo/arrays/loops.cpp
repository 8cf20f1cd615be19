// Element-wise ufunc loops of the object data types and the module's comparator ufuncs: one
// loop template, one registration table for NumPy's own ufuncs, one table of comparators.
#include "arrays/loops.h"

#include <algorithm>

#include "arrays/elements.h"
#include "arrays/rowblock.h"
#include "runtime/env.h"

namespace {

// How a loop's operands are laid out: a model operand and a double (either order), two model
// operands, or one model operand.
enum LoopShape { SHAPE_OF, SHAPE_FO, SHAPE_OO, SHAPE_UNARY };

// The Python float handed to an operation for a double operand. A sharing cache keeps the
// float while the doubles compare equal, so a broadcast scalar costs one float per call.
template <bool Share>
struct FloatOperand {
    PyObject *kept = nullptr;
    double value = 0.0;
    ~FloatOperand() { Py_XDECREF(kept); }
    // New reference, or null with the error set.
    PyObject *get(const char *p) {
        double d;
        std::memcpy(&d, p, sizeof d);
        if (Share && kept && d == value) return newRef(kept);
        PyObject *f = PyFloat_FromDouble(d);
        if (!f) return nullptr;
        if (Share) {
            Py_XSETREF(kept, newRef(f));
            value = d;
        }
        return f;
    }
};

// New reference to an object element, or null with the error set. Any object may stand in an
// element of the model data types: the operation judges it and raises its own error; only an
// element that holds nothing is refused here.
inline PyObject *objectOperand(const char *p) {
    PyObject *o;
    std::memcpy(&o, p, sizeof o);
    PyObject *checked = zpy_checkedElement(o, ZPY_EL_ANY);
    return checked ? newRef(checked) : nullptr;
}

// A new constraint lb <= row <= ub of the row [first, last) of a block (not empty), its
// variables those of a live problem. New reference, or null with the error set.
PyObject *blockRowConstraint(zpy_LinBlock *block, size_t first, size_t last, double lb,
                             double ub) {
    PyObject *body = zpy_blockRowExpression(block, first, last, true);
    if (!body) return nullptr;
    constraint_s *c = zpy_newPlain<constraint_s>(&zelvo_constraintType);
    if (!c || zpy_con_initMode(c, lb, ub, body, nullptr, ZPY_CON_LINK_LINKED) != 0) {
        Py_XDECREF(asObj(c));
        c = nullptr;
    }
    Py_DECREF(body);
    return c ? asObj(c) : nullptr;
}

// `e <= r`, `e >= r` or `e == r` for an expression e and a double r, the constraint the
// comparison of e with the float r makes, without making the float: its body is a copy of e
// (sharing e's terms) whose constant moves to the bounds.
// A row of a product's block names variables that belonged to one problem when the block was
// made; a variable's problem only ever gives way to deletion, which the constraint's own check
// of the body finds. Such a body is copied without looking its first variable up first.
PyObject *expressionConstraint(PyObject *e, double r, int cmp) {
    const zpy_LinBlock *block;
    size_t first, last;
    const expression_s *ex = asExpr(e);
    const linmap *l = ex->linear;
    const bool blockRow = l && l->map.packedRow(&block, &first, &last) && last > first;
    if (blockRow && !ex->quad) {
        // The body is the same row of the block, its constant moved to the bounds: made
        // directly, with the link mode its variables give (a deleted one is refused by the
        // general road below, with its text).
        const var_s *v = l->map.anyKey();
        if (!isDeletedOwner(v->owner)) {
            double lb, ub;
            calc_constraint_bounds(zpy_conTypeOfCompare(cmp), r - ex->constant, 0.0, &lb, &ub);
            return blockRowConstraint(const_cast<zpy_LinBlock *>(block), first, last, lb, ub);
        }
    }
    PyObject *body = blockRow ? zpy_expression_copyChecked(e, 1.0, false) : expression_copy(e, 1.0);
    if (!body) return nullptr;
    expression_s *be = asExpr(body);
    be->constant += -1.0 * r;
    const double rhs = -be->constant;
    be->constant = 0.0;
    double lb, ub;
    calc_constraint_bounds(zpy_conTypeOfCompare(cmp), rhs, 0.0, &lb, &ub);
    PyObject *c = constraint_new(&zelvo_constraintType, nullptr, nullptr);
    if (!c || constraint_init_internal(asCon(c), lb, ub, body, nullptr) != 0) {
        Py_XDECREF(c);
        c = nullptr;
    }
    Py_DECREF(body);
    return c;
}

// Each constraint made reads a variable of its expression (the checks of the join and of a
// deleted variable): the variables of the rows of a product lie scattered over memory, so
// those of a run of elements are fetched before the first is needed.
constexpr npy_intp kAheadRun = 64;
void fetchFirstVariables(const char *in, npy_intp stride, npy_intp n) {
    for (npy_intp k = 0; k < n; ++k, in += stride) {
        PyObject *e;
        std::memcpy(&e, in, sizeof e);
        if (!e || Py_TYPE(e) != &zelvo_expressionType) continue;
        const linmap *l = asExpr(e)->linear;
        if (!l || l->map.empty()) continue;
        const var_s *v = l->map.anyKey();
        __builtin_prefetch(v);
        // A loop that only prefetches counts as free of effects and would be dropped whole.
        __asm__ __volatile__("" : : "r"(v));
    }
}

// The comparisons that make constraints of expressions and doubles through
// expressionConstraint.
constexpr bool isConstraintCmp(int cmp) {
    return cmp == Py_LE || cmp == Py_GE || cmp == Py_EQ;
}

// One loop for every operation and shape: operands are borrowed from the buffers and held for
// the operation (an output that is also an input may be overwritten meanwhile), the result is
// stored and only then the element's previous object released. The first failure ends the
// loop with its error pending; that output element keeps what it held.
template <PyObject *(*Op)(PyObject *, PyObject *), LoopShape Shape, bool Share,
          int FastCmp = -1>
void elementLoop(char **args, const npy_intp *dims, const npy_intp *steps, void *) {
    const npy_intp n = dims[0];
    if (n <= 0) return;
    const int outIndex = Shape == SHAPE_UNARY ? 1 : 2;
    char *in0 = args[0], *in1 = args[1], *out = args[outIndex];
    const npy_intp s0 = steps[0], s1 = steps[1], so = steps[outIndex];
    FloatOperand<Share> f0, f1;
    try {
        const bool fast = FastCmp >= 0 && Shape == SHAPE_OF && zpr_py_env.constraintOpsEnabled &&
                          !zpy_constraintOpsSuspended;
        for (npy_intp k = 0; k < n; ++k, in0 += s0, in1 += s1, out += so) {
            if (fast && k % kAheadRun == 0) fetchFirstVariables(in0, s0, std::min(kAheadRun, n - k));
            if (fast) {
                PyObject *e;
                std::memcpy(&e, in0, sizeof e);
                if (e && Py_TYPE(e) == &zelvo_expressionType) {
                    double d;
                    std::memcpy(&d, in1, sizeof d);
                    Py_INCREF(e);
                    PyObject *r = expressionConstraint(e, d, FastCmp);
                    Py_DECREF(e);
                    if (!r) return;
                    PyObject *old;
                    std::memcpy(&old, out, sizeof old);
                    std::memcpy(out, &r, sizeof r);
                    Py_XDECREF(old);
                    continue;
                }
            }
            PyObject *a = Shape == SHAPE_FO ? f0.get(in0) : objectOperand(in0);
            if (!a) return;
            PyObject *b = nullptr;
            if (Shape != SHAPE_UNARY) {
                b = Shape == SHAPE_OF ? f1.get(in1) : objectOperand(in1);
                if (!b) {
                    Py_DECREF(a);
                    return;
                }
            }
            PyObject *r = Op(a, b);
            Py_DECREF(a);
            Py_XDECREF(b);
            if (!r) return;
            PyObject *old;
            std::memcpy(&old, out, sizeof old);
            std::memcpy(out, &r, sizeof r);
            Py_XDECREF(old);
        }
    } catch (...) {
        zpy_translateCurrentException();
    }
}

// --- operations --------------------------------------------------------------------------

PyObject *opNeg(PyObject *a, PyObject *) {
    return general_neg(a);
}
PyObject *opSqr(PyObject *a, PyObject *) {
    return general_sqr(a);
}
template <int Cmp>
PyObject *opConstraint(PyObject *a, PyObject *b) {
    return generic_cmp(a, b, Cmp);
}
template <int Cmp>
PyObject *opRichCompare(PyObject *a, PyObject *b) {
    return PyObject_RichCompare(a, b, Cmp);
}

// Loops on model operands (elements of the variable or expression data type).
template <PyObject *(*Op)(PyObject *, PyObject *), LoopShape Shape, bool Share>
constexpr PyUFuncGenericFunction modelLoop = &elementLoop<Op, Shape, Share>;

// The three shapes of one constraint comparison (a float of its own for every element) and
// of one arithmetic operation (a double shared while it repeats).
template <int Cmp>
struct ConLoops {
    static constexpr PyUFuncGenericFunction of =
        &elementLoop<opConstraint<Cmp>, SHAPE_OF, false, Cmp>;
    static constexpr PyUFuncGenericFunction fo = modelLoop<opConstraint<Cmp>, SHAPE_FO, false>;
    static constexpr PyUFuncGenericFunction oo = modelLoop<opConstraint<Cmp>, SHAPE_OO, false>;
};
template <PyObject *(*Op)(PyObject *, PyObject *)>
struct ArithLoops {
    static constexpr PyUFuncGenericFunction of = modelLoop<Op, SHAPE_OF, true>;
    static constexpr PyUFuncGenericFunction fo = modelLoop<Op, SHAPE_FO, true>;
    static constexpr PyUFuncGenericFunction oo = modelLoop<Op, SHAPE_OO, false>;
};
using Add = ArithLoops<general_add>;
using Sub = ArithLoops<general_sub>;
using Mul = ArithLoops<general_mul>;
using Div = ArithLoops<general_div>;
using Pow = ArithLoops<general_pow>;
using And = ArithLoops<general_and>;
using Or = ArithLoops<general_or>;
using Leq = ConLoops<Py_LE>;
using Eq = ConLoops<Py_EQ>;
using Geq = ConLoops<Py_GE>;
constexpr PyUFuncGenericFunction kNeg = modelLoop<opNeg, SHAPE_UNARY, false>;
constexpr PyUFuncGenericFunction kSqr = modelLoop<opSqr, SHAPE_UNARY, false>;

enum { T_DOUBLE = ZPY_LOOP_DOUBLE, T_VAR = ZPY_LOOP_VAR, T_EXPR = ZPY_LOOP_EXPR,
       T_OBJECT = ZPY_LOOP_OBJECT, T_NONE = -1 };

// The comparator ufuncs: object and double operands, any object.
template <int Cmp>
struct ObjLoops {
    static constexpr PyUFuncGenericFunction of =
        &elementLoop<opRichCompare<Cmp>, SHAPE_OF, false, isConstraintCmp(Cmp) ? Cmp : -1>;
    static constexpr PyUFuncGenericFunction fo =
        &elementLoop<opRichCompare<Cmp>, SHAPE_FO, false>;
    static constexpr PyUFuncGenericFunction oo =
        &elementLoop<opRichCompare<Cmp>, SHAPE_OO, false>;
};

struct ComparatorRow {
    const char *name;
    int op;
    PyUFuncGenericFunction loops[3];
};

template <int Cmp>
constexpr ComparatorRow comparator(const char *name) {
    return {name, Cmp, {ObjLoops<Cmp>::of, ObjLoops<Cmp>::fo, ObjLoops<Cmp>::oo}};
}

// NumPy keeps pointers to the loop lists, their data and the type list for the life of the
// process.
ComparatorRow kComparators[] = {
    comparator<Py_LE>("less_equal_obj"), comparator<Py_GE>("greater_equal_obj"),
    comparator<Py_LT>("less_obj"),       comparator<Py_GT>("greater_obj"),
    comparator<Py_EQ>("equal_obj"),      comparator<Py_NE>("not_equal_obj"),
};
void *kComparatorData[3] = {nullptr, nullptr, nullptr};
char kComparatorTypes[9] = {NPY_OBJECT, NPY_DOUBLE, NPY_OBJECT, NPY_DOUBLE, NPY_OBJECT,
                            NPY_OBJECT, NPY_OBJECT, NPY_OBJECT, NPY_OBJECT};

}  // namespace

// Model ranges: 1..2 the variable and expression data types; 0..0 doubles.
const ufunc_loop_s ufunc_loop_table[] = {
    {T_VAR, T_EXPR, T_DOUBLE, T_DOUBLE, T_OBJECT,
     {"less_equal", "equal", "greater_equal"}, {Leq::of, Eq::of, Geq::of}},
    {T_DOUBLE, T_DOUBLE, T_VAR, T_EXPR, T_OBJECT,
     {"less_equal", "equal", "greater_equal"}, {Leq::fo, Eq::fo, Geq::fo}},
    {T_VAR, T_EXPR, T_VAR, T_EXPR, T_OBJECT,
     {"less_equal", "equal", "greater_equal"}, {Leq::oo, Eq::oo, Geq::oo}},
    {T_DOUBLE, T_DOUBLE, T_VAR, T_EXPR, T_EXPR, {"add", "subtract"}, {Add::fo, Sub::fo}},
    {T_VAR, T_EXPR, T_DOUBLE, T_DOUBLE, T_EXPR, {"add", "subtract"}, {Add::of, Sub::of}},
    {T_VAR, T_EXPR, T_VAR, T_EXPR, T_EXPR, {"add", "subtract"}, {Add::oo, Sub::oo}},
    {T_VAR, T_EXPR, T_NONE, T_NONE, T_EXPR, {"negative"}, {kNeg}},
    {T_DOUBLE, T_DOUBLE, T_VAR, T_EXPR, T_EXPR, {"multiply"}, {Mul::fo}},
    {T_VAR, T_EXPR, T_DOUBLE, T_DOUBLE, T_EXPR, {"multiply"}, {Mul::of}},
    {T_VAR, T_EXPR, T_VAR, T_EXPR, T_EXPR, {"multiply"}, {Mul::oo}},
    {T_VAR, T_EXPR, T_DOUBLE, T_DOUBLE, T_EXPR, {"divide", "true_divide"}, {Div::of, Div::of}},
    {T_DOUBLE, T_DOUBLE, T_VAR, T_EXPR, T_EXPR, {"divide", "true_divide"}, {Div::fo, Div::fo}},
    {T_VAR, T_EXPR, T_VAR, T_EXPR, T_EXPR, {"divide", "true_divide"}, {Div::oo, Div::oo}},
    {T_VAR, T_EXPR, T_DOUBLE, T_DOUBLE, T_EXPR, {"power"}, {Pow::of}},
    {T_DOUBLE, T_DOUBLE, T_VAR, T_EXPR, T_EXPR, {"power"}, {Pow::fo}},
    {T_VAR, T_EXPR, T_VAR, T_EXPR, T_EXPR, {"power"}, {Pow::oo}},
    {T_VAR, T_EXPR, T_NONE, T_NONE, T_EXPR, {"square"}, {kSqr}},
    {T_DOUBLE, T_DOUBLE, T_VAR, T_EXPR, T_EXPR, {"bitwise_and"}, {And::fo}},
    {T_VAR, T_EXPR, T_DOUBLE, T_DOUBLE, T_EXPR, {"bitwise_and"}, {And::of}},
    {T_VAR, T_EXPR, T_VAR, T_EXPR, T_EXPR, {"bitwise_and"}, {And::oo}},
    {T_DOUBLE, T_DOUBLE, T_VAR, T_EXPR, T_EXPR, {"bitwise_or"}, {Or::fo}},
    {T_VAR, T_EXPR, T_DOUBLE, T_DOUBLE, T_EXPR, {"bitwise_or"}, {Or::of}},
    {T_VAR, T_EXPR, T_VAR, T_EXPR, T_EXPR, {"bitwise_or"}, {Or::oo}},
    {-1, -1, -1, -1, -1, {nullptr}, {nullptr}},
};

int zpy_registerComparatorUfuncs(PyObject *module) {
    for (ComparatorRow &row : kComparators) {
        PyObject *u = PyUFunc_FromFuncAndData(row.loops, kComparatorData, kComparatorTypes, 3, 2,
                                              1, PyUFunc_None, row.name, nullptr, 0);
        if (!u) return -1;
        Py_XSETREF(zpr_py_env.objComparators[row.op], newRef(u));
        int rc = zpy_addModuleObject(module, row.name, u);
        Py_DECREF(u);
        if (rc < 0) return -1;
    }
    return 0;
}
