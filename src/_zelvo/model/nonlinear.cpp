// zelvo.nonlinear: one operation applied to its arguments; nodes are immutable.
#include <cmath>
#include <string>

#include "model/internal.h"
#include "runtime/errors.h"

// Printing of a node (nlprint.cpp).
PyObject *nonlin_str(PyObject *self);

// Indexed by operation code, so the rows must stay in the order of the OP_ constants. The first
// four columns are the printed name, the number of arguments (-1 for a variable number), 0 for
// infix printing, and the precedence, with -1 for functions. The three user rows differ only in
// the operation code that selects them.
const nonlin_op_info printToolArray[OP_COUNT] = {
    {"+", -1, 0, 2, 31, 5},       {"-", 2, 0, 2, 31, 6},       {"-", 1, -1, 4, 31, 1},
    {"*", -1, 0, 3, 31, 3},       {"/", 2, 0, 3, 31, 4},       {"**", 2, 0, 5, 31, 2},
    {"exp", 1, -1, -1, 12, 16},   {"log", 1, -1, -1, 12, 15},  {"log10", 1, -1, -1, 12, 14},
    {"sin", 1, -1, -1, 12, 27},   {"cos", 1, -1, -1, 12, 28},  {"tan", 1, -1, -1, 12, 29},
    {"asin", 1, -1, -1, 12, 30},  {"acos", 1, -1, -1, 12, 31}, {"atan", 1, -1, -1, 12, 32},
    {"max", -1, -1, -1, 12, 34},  {"min", -1, -1, -1, 12, 33}, {"abs", 1, -1, -1, 12, 17},
    {"sign", 1, -1, -1, 12, 46},  {"erf", 1, -1, -1, 12, 49},  {"erfc", 1, -1, -1, 12, 50},
    {"sqrt", 1, -1, -1, 12, 18},  {"pwl", -1, -1, -1, 12, 35}, {"sum", -1, -1, -1, 12, 36},
    {"prod", -1, -1, -1, 12, 37}, {"and", -1, -1, -1, 12, 33}, {"or", -1, -1, -1, 12, 34},
    {"user", -1, -1, -1, 11, 0},  {"user", -1, -1, -1, 11, 0}, {"user", -1, -1, -1, 11, 0},
};

namespace {

// Relies on the user codes being consecutive, from OP_USER_NODERIV to OP_USER_ONDEMAND.
inline bool isUserOp(int op) {
    return op >= OP_USER_NODERIV && op <= OP_USER_ONDEMAND;
}
inline bool isSeqArgs(PyObject *a) {
    return PyTuple_Check(a) || PyList_Check(a);
}

// Py_CLEAR accepts null, so a node released before its arguments were set is handled as well.
void nonlin_dealloc(PyObject *self) {
    Py_CLEAR(asNonlin(self)->args);
    Py_TYPE(self)->tp_free(self);
}

// A node is true whatever its operands, so "if a & b:" takes the branch each time; logical nodes
// warn about that. If warnings are configured as errors, -1 passes the exception on.
int nonlin_bool(PyObject *self) {
    int op = asNonlin(self)->op;
    if ((op == OP_AND || op == OP_OR) &&
        PyErr_WarnEx(zpy_model_warn, "Converting logical nonlinear expression to Boolean", 1) < 0)
        return -1;
    return 1;
}

// Collects into a fresh map, starting with factor 1 and 64 levels, and turns the map into lists.
// The map is freed whether or not the collection worked; a null r leaves with an error set.
PyObject *extract(PyObject *self, bool quadratic) {
    PyObject *r = nullptr;
    if (quadratic) {
        quadmap *q = quadmap_new();
        if (!q) return PyErr_NoMemory();
        if (collectNonlinQuadratic(1.0, self, q, 64) == 0) r = convert_quadmap_triple_list(q);
        quadmap_free(&q);
    } else {
        linmap *m = linmap_new();
        if (!m) return PyErr_NoMemory();
        if (collectNonlinLinear(1.0, self, m, 64) == 0) r = convert_linmap_double_list(m);
        linmap_free(&m);
    }
    setZlvoErrIfNull(nullptr, r);
    return r;
}

PyObject *nonlin_extractLinear(PyObject *self, PyObject *) {
    ZPY_BEGIN
    return extract(self, false);
    ZPY_END(nullptr)
}
PyObject *nonlin_extractQuadratic(PyObject *self, PyObject *) {
    ZPY_BEGIN
    return extract(self, true);
    ZPY_END(nullptr)
}

PyMethodDef nonlinMethods[] = {
    {"extractLinear", nonlin_extractLinear, METH_NOARGS, "extractLinear($self)\n--\n\n"
                                                         "The linear part as two lists."},
    {"extractQuadratic", nonlin_extractQuadratic, METH_NOARGS,
     "extractQuadratic($self)\n--\n\n"
     "The quadratic part as three lists."},
    {nullptr, nullptr, 0, nullptr}};

// Slots not assigned here stay null from the value initialization, which tells Python that the
// operation is unsupported. For the binary slots Python may pass the node as either operand.
PyNumberMethods nonlinNumber = [] {
    PyNumberMethods n{};
    n.nb_add = ZPY_SLOT(nonlin_add);
    n.nb_subtract = ZPY_SLOT(nonlin_sub);
    n.nb_multiply = ZPY_SLOT(nonlin_mul);
    n.nb_true_divide = ZPY_SLOT(nonlin_div);
    n.nb_power = ZPY_SLOT(nonlin_pow);
    n.nb_negative = ZPY_SLOT(nonlin_neg);
    n.nb_absolute = ZPY_SLOT(nonlin_abs);
    n.nb_bool = ZPY_SLOT(nonlin_bool);
    n.nb_inplace_add = ZPY_SLOT(nonlin_iadd);
    n.nb_inplace_subtract = ZPY_SLOT(nonlin_isub);
    n.nb_inplace_multiply = ZPY_SLOT(nonlin_imul);
    n.nb_inplace_true_divide = ZPY_SLOT(nonlin_idiv);
    n.nb_inplace_power = ZPY_SLOT(nonlin_ipow);
    n.nb_and = ZPY_SLOT(nonlin_and);
    n.nb_or = ZPY_SLOT(nonlin_or);
    n.nb_inplace_and = ZPY_SLOT(nonlin_iand);
    n.nb_inplace_or = ZPY_SLOT(nonlin_ior);
    return n;
}();

// Numeric value of a node argument, when it is a number.
bool numArg(PyObject *o, double *v) {
    if (!isNumericConstant(o)) return false;
    *v = zpy_numValue(o);
    return true;
}

}  // namespace

// str and repr share one function, so a node inside a printed list shows its formula too.
PyTypeObject zelvo_nonlinType = [] {
    PyTypeObject t = zpy_typeTemplate("zelvo.nonlinear", sizeof(nonlin_s));
    t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    t.tp_doc = "A nonlinear expression.";
    t.tp_dealloc = ZPY_SLOT(nonlin_dealloc);
    t.tp_str = ZPY_SLOT(nonlin_str);
    t.tp_repr = ZPY_SLOT(nonlin_str);
    t.tp_richcompare = ZPY_SLOT(generic_cmp);
    t.tp_methods = nonlinMethods;
    t.tp_as_number = &nonlinNumber;
    return t;
}();

// The raw node: tp_alloc zeroes the memory, so args is null, and op -1 marks it as unset. The
// caller must fill in both before handing the node out.
nonlin_s *nonlin_base() {
    PyObject *o = zelvo_nonlinType.tp_alloc(&zelvo_nonlinType, 0);
    if (!o) return nullptr;
    asNonlin(o)->op = -1;
    return asNonlin(o);
}

// With nary set, args must be a list or tuple, otherwise a single expression. The node takes its
// own reference to args and the caller keeps its own, so callers that built the list release it
// afterwards.
PyObject *nonlin_instantiate_common(int nary, int op, PyObject *args) {
    if (!isSeqArgs(args)) {
        if (nary)
            return modelErr(
                "Could not create an n-ary nonlinear expression: the arguments must be in a list "
                "or "
                "tuple");
        if (getExprType(args) < 0) {
            PyErr_Clear();
            return modelErr("Invalid object in unary nonlinear expression");
        }
    } else if (!nary) {
        return modelErr(
            "Could not create a unary nonlinear expression: the argument must be a single "
            "expression");
    } else {
        Py_ssize_t size = PySequence_Fast_GET_SIZE(args);
        PyObject *prev = nullptr;
        for (Py_ssize_t i = 0; i < size; ++i) {
            PyObject *item = PySequence_Fast_GET_ITEM(args, i);
            // The function is no expression: it skips the type test and is not remembered as prev,
            // so the first real argument is not compared with it.
            if (i == 0 && isUserOp(op)) {
                if (!PyCallable_Check(item))
                    return modelErr(
                        "First argument in a user function expression must be a function");
                continue;
            }
            // Nested lists and arrays are refused; each item must be one expression.
            if (zpy_isSeqOperand(item) || getExprType(item) < 0) {
                PyErr_Clear();
                return modelErr("Invalid object in n-ary nonlinear expression");
            }
            // Each item is compared with its predecessor only, so n items need n - 1 checks.
            if (prev && check_expressions_compatible(prev, item, nullptr) != 0) return nullptr;
            prev = item;
        }
    }
    nonlin_s *n = nonlin_base();
    if (!n) return nullptr;
    n->op = op;
    Py_INCREF(args);
    n->args = args;
    return asObj(n);
}

PyObject *nonlin_instantiate_nary(int op, PyObject *args) {
    return nonlin_instantiate_common(1, op, args);
}

// The helpers' own errors are passed on here; the shared constructor then repeats the type test
// and makes the node.
PyObject *nonlin_instantiate_unary(int op, PyObject *operand) {
    if (getExprType(operand) < 0 || check_first_var(operand, nullptr) != 0) return nullptr;
    return nonlin_instantiate_common(0, op, operand);
}

PyObject *nonlin_instantiate_binary(int op, PyObject *a, PyObject *b) {
    if (getExprType(a) < 0 || getExprType(b) < 0) return nullptr;
    if (check_expressions_compatible(a, b, nullptr) != 0) return nullptr;
    PyObject *args;
    // These operations do not depend on operand order, so a constant first operand moves to second
    // place: 3 * sin(x) is stored as [sin(x), 3]. The list form also lets logicalOp extend an
    // "and" or "or" node in place.
    if (op == OP_SUM || op == OP_MUL || op == OP_AND || op == OP_OR) {
        bool swap = isNumericConstant(a);
        args = PyList_New(2);
        if (!args) return nullptr;
        PyObject *first = swap ? b : a, *second = swap ? a : b;
        // PyList_SET_ITEM takes over the references, so they are added first. PyTuple_Pack below
        // adds its own.
        Py_INCREF(first);
        Py_INCREF(second);
        PyList_SET_ITEM(args, 0, first);
        PyList_SET_ITEM(args, 1, second);
    } else {
        // Order matters for the remaining operations. The tuple is also what collect expects for
        // difference, quotient and power.
        args = PyTuple_Pack(2, a, b);
        if (!args) return nullptr;
    }
    nonlin_s *n = nonlin_base();
    if (!n) {
        Py_DECREF(args);
        return nullptr;
    }
    n->op = op;
    // The reference from creation passes to the node, so there is no release on success.
    n->args = args;
    return asObj(n);
}

// Builds a new node and leaves both operands unchanged. An operand with the same operation
// contributes its arguments instead of itself: (p & q) & r gives [p, q, r], not [[p, q], r]. Only
// one level is opened.
PyObject *nonlin_instantiate_binary_flatten(int op, PyObject *a, PyObject *b) {
    if (getExprType(a) < 0 || getExprType(b) < 0) return nullptr;
    if (check_expressions_compatible(a, b, nullptr) != 0) return nullptr;
    PyObject *list = PyList_New(0);
    if (!list) return nullptr;
    for (PyObject *o : {a, b}) {
        if (zpy_isNonlin(o) && asNonlin(o)->op == op && isSeqArgs(asNonlin(o)->args)) {
            PyObject *src = asNonlin(o)->args;
            Py_ssize_t size = PySequence_Fast_GET_SIZE(src);
            for (Py_ssize_t i = 0; i < size; ++i)
                if (PyList_Append(list, PySequence_Fast_GET_ITEM(src, i)) < 0) {
                    Py_DECREF(list);
                    return nullptr;
                }
        } else if (PyList_Append(list, o) < 0) {
            Py_DECREF(list);
            return nullptr;
        }
    }
    nonlin_s *n = nonlin_base();
    if (!n) {
        Py_DECREF(list);
        return nullptr;
    }
    n->op = op;
    n->args = list;
    return asObj(n);
}

// Gives -1 for an object that is no node, 0 for a node without arguments and 1 for a single
// argument held directly.
Py_ssize_t nonlin_arg_size(PyObject *o) {
    if (!zpy_isNonlin(o)) return -1;
    PyObject *a = asNonlin(o)->args;
    if (!a) return 0;
    return isSeqArgs(a) ? PySequence_Fast_GET_SIZE(a) : 1;
}

// Starts an iteration that nonlin_arg_next continues with the same index. The item is a borrowed
// reference. Null without an exception means that there are no arguments; for an object that is no
// node, an exception is set.
PyObject *nonlin_arg_first(PyObject *o, Py_ssize_t *index) {
    if (!zpy_isNonlin(o))
        return modelErr(
            "Accessing first argument list of an object that is not a nonlinear expression");
    if (index) *index = 0;
    PyObject *a = asNonlin(o)->args;
    if (!a) return nullptr;
    if (!isSeqArgs(a)) return a;
    return PySequence_Fast_GET_SIZE(a) > 0 ? PySequence_Fast_GET_ITEM(a, 0) : nullptr;
}

// Call it only after nonlin_arg_first has returned an item, since args is not tested for null
// here. A single argument held directly ends the iteration at once.
PyObject *nonlin_arg_next(PyObject *o, Py_ssize_t *index) {
    if (!zpy_isNonlin(o))
        return modelErr(
            "Accessing next argument list of an object that is not a nonlinear expression");
    ++*index;
    PyObject *a = asNonlin(o)->args;
    if (!isSeqArgs(a) || *index >= PySequence_Fast_GET_SIZE(a)) return nullptr;
    return PySequence_Fast_GET_ITEM(a, *index);
}

namespace {
PyObject *nonlin_copy_impl(PyObject *o, double f);
}

PyObject *nonlin_copy(PyObject *o, double f) {
    // Counts the nesting against Python's recursion limit, so too deep a tree ends in an exception
    // instead of a stack overflow. The work sits in a separate function so that its many returns
    // all pass the matching leave call.
    if (Py_EnterRecursiveCall(" while copying a nonlinear expression")) return nullptr;
    PyObject *r = nonlin_copy_impl(o, f);
    Py_LeaveRecursiveCall();
    return r;
}

namespace {
PyObject *nonlin_copy_impl(PyObject *o, double f) {
    if (check_first_var(o, nullptr) != 0) return nullptr;
    nonlin_s *src = asNonlin(o);
    // The sign goes into the factor: -(e) copied with factor 3 becomes e copied with -3. With
    // factor 1 the minus node is copied as it is.
    if (f != 1.0 && src->op == OP_UMINUS) return general_copy(src->args, -f);
    PyObject *args = src->args;
    PyObject *newArgs = nullptr;
    if (!isSeqArgs(args)) {
        newArgs = general_copy(args, 1.0);
        if (!newArgs) {
            PyErr_Clear();
            return modelErr(
                "Invalid object being copied from single argument in a nonlinear expression");
        }
    } else {
        Py_ssize_t size = PySequence_Fast_GET_SIZE(args);
        // The container type is kept because other code tells the operations' forms apart by list
        // or tuple.
        newArgs = PyList_Check(args) ? PyList_New(size) : PyTuple_New(size);
        if (!newArgs) return nullptr;
        for (Py_ssize_t i = 0; i < size; ++i) {
            PyObject *item = PySequence_Fast_GET_ITEM(args, i);
            // A user function is shared between the copies; only expressions are copied.
            PyObject *c = (i == 0 && isUserOp(src->op)) ? newRef(item) : general_copy(item, 1.0);
            if (!c) {
                // Slots not yet filled are null, which the list and tuple destructors accept.
                Py_DECREF(newArgs);
                PyErr_Clear();
                return modelErr(
                    "Invalid object being copied from argument list/tuple in a nonlinear "
                    "expression");
            }
            if (PyList_Check(newArgs))
                PyList_SET_ITEM(newArgs, i, c);
            else
                PyTuple_SET_ITEM(newArgs, i, c);
        }
    }
    nonlin_s *copy = nonlin_base();
    if (!copy) {
        Py_DECREF(newArgs);
        return nullptr;
    }
    copy->op = src->op;
    copy->args = newArgs;
    if (f == 1.0) return asObj(copy);
    // Puts the factor into an existing constant instead of adding another product level: [x, 2]
    // with factor 3 becomes [x, 6].
    if (copy->op == OP_MUL && isSeqArgs(newArgs)) {
        Py_ssize_t size = PySequence_Fast_GET_SIZE(newArgs);
        double v;
        // An empty product is 1, so the result is the factor alone.
        if (size == 0) {
            Py_DECREF(copy);
            return PyFloat_FromDouble(f);
        }
        if (size == 1) {
            PyObject *only = PySequence_Fast_GET_ITEM(newArgs, 0);
            PyObject *r;
            if (numArg(only, &v)) {
                r = PyFloat_FromDouble(v * f);
            } else {
                PyObject *fo = PyFloat_FromDouble(f);
                r = fo ? nonlin_instantiate_binary(OP_MUL, only, fo) : nullptr;
                Py_XDECREF(fo);
            }
            // Released only now because only is borrowed from the copy's arguments.
            Py_DECREF(copy);
            return r;
        }
        // Looks at the first two places only; nonlin_instantiate_binary puts a lone constant
        // second.
        for (Py_ssize_t i = 0; i < 2; ++i) {
            PyObject *item = PySequence_Fast_GET_ITEM(newArgs, i);
            if (numArg(item, &v)) {
                PyObject *nv = PyFloat_FromDouble(v * f);
                if (!nv) {
                    Py_DECREF(copy);
                    return nullptr;
                }
                // PyList_SetItem releases the old item itself, while PyTuple_SET_ITEM does not,
                // hence the explicit release. Changing the tuple is allowed because it was just
                // created and nobody else holds it.
                if (PyList_Check(newArgs)) {
                    PyList_SetItem(newArgs, i, nv);
                } else {
                    Py_DECREF(PyTuple_GET_ITEM(newArgs, i));
                    PyTuple_SET_ITEM(newArgs, i, nv);
                }
                return asObj(copy);
            }
        }
    }
    // No constant could absorb the factor, so a product is put around the copy; the constructor
    // stores it as [copy, f]. It takes its own references, so both are released here.
    PyObject *fo = PyFloat_FromDouble(f);
    PyObject *r = fo ? nonlin_instantiate_binary(OP_MUL, fo, asObj(copy)) : nullptr;
    Py_XDECREF(fo);
    Py_DECREF(copy);
    return r;
}

}  // namespace

namespace {

// Walks down through the operations that keep a term linear in its operand, carrying the factor
// gathered so far, and hands each leaf to add. Example: for 2 * (x - 3 * y) the factor is 2 on
// entering the difference, so x gets 2 and y gets -2 * 3 = -6. Other operations, such as sin or a
// maximum, contribute nothing.
template <typename Map, typename Add>
int collect(double mult, PyObject *o, Map *m, int depth, Add add) {
    // Parts below the depth limit are left out without an error.
    if (depth <= 0) return 0;
    if (!zpy_isNonlin(o)) return add(mult, o, m);
    nonlin_s *n = asNonlin(o);
    PyObject *a = n->args;
    double v;
    switch (n->op) {
        case OP_SUM: {
            if (!isSeqArgs(a)) return collect(mult, a, m, depth - 1, add);
            for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(a); ++i)
                if (collect(mult, PySequence_Fast_GET_ITEM(a, i), m, depth - 1, add) != 0)
                    return -1;
            return 0;
        }
        case OP_MINUS:
            // The second operand needs the opposite sign, so anything but a pair is ignored.
            if (!PyTuple_Check(a) || PyTuple_GET_SIZE(a) != 2) return 0;
            if (collect(mult, PyTuple_GET_ITEM(a, 0), m, depth - 1, add) != 0) return -1;
            return collect(-mult, PyTuple_GET_ITEM(a, 1), m, depth - 1, add);
        case OP_UMINUS:
            return collect(-mult, a, m, depth - 1, add);
        case OP_MUL: {
            if (!isSeqArgs(a)) return 0;
            PyObject *other = nullptr;
            int others = 0;
            for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(a); ++i) {
                PyObject *item = PySequence_Fast_GET_ITEM(a, i);
                if (numArg(item, &v))
                    mult *= v;
                else {
                    other = item;
                    ++others;
                }
            }
            // A product can be passed through only when one factor is not a number. With two, as
            // in sin(x) * y, nothing is collected, and a product of numbers alone has no variable
            // part.
            if (others == 1) collect(mult, other, m, depth - 1, add);
            PyErr_Clear();
            return 0;
        }
        case OP_DIV:
            // Only a constant divisor keeps the quotient linear; zero is excluded before the
            // division. Example: x / 4 adds x with 0.25.
            if (PyTuple_Check(a) && numArg(PyTuple_GET_ITEM(a, 1), &v) && v != 0.0)
                collect(mult / v, PyTuple_GET_ITEM(a, 0), m, depth - 1, add);
            PyErr_Clear();
            return 0;
        case OP_POW:
            // Only the exponent 1 leaves the base unchanged; x ** 2 is not collected, not even as
            // a quadratic term.
            if (PyTuple_Check(a) && numArg(PyTuple_GET_ITEM(a, 1), &v) && v == 1.0)
                collect(mult, PyTuple_GET_ITEM(a, 0), m, depth - 1, add);
            PyErr_Clear();
            return 0;
        default:
            return 0;
    }
}

// The leaf step for the linear part. Numbers, quadratic terms and an expression's constant are
// passed over with 0, since the map holds variables only.
int addLinear(double mult, PyObject *o, linmap *m) {
    if (zpy_isVar(o)) return linmap_add(m, asVar(o), mult);
    if (zpy_isLinterm(o)) return linmap_add(m, asLin(o)->var, mult * asLin(o)->coef);
    if (zpy_isExpression(o) && asExpr(o)->linear)
        for (auto &en : asExpr(o)->linear->map) linmap_add(m, en.first, mult * en.second);
    return 0;
}

// The counterpart for quadratic terms, which ignores the linear ones. An expression's terms lie in
// two nested maps: the outer key is the first variable, the inner key the second.
int addQuadratic(double mult, PyObject *o, quadmap *m) {
    if (zpy_isQuadterm(o)) {
        quadmap_add(m, asQuad(o)->var1, asQuad(o)->var2, mult * asQuad(o)->coef);
    } else if (zpy_isExpression(o) && asExpr(o)->quad) {
        for (auto &outer : asExpr(o)->quad->map())
            for (auto &en : outer.second->map)
                quadmap_add(m, outer.first, en.first, mult * en.second);
    }
    return 0;
}

}  // namespace

// The caller sets the factor and depth; o may also be a plain variable or expression, which is
// then added directly.
int collectNonlinLinear(double mult, PyObject *o, linmap *m, int depth) {
    return collect(mult, o, m, depth, addLinear);
}

int collectNonlinQuadratic(double mult, PyObject *o, quadmap *m, int depth) {
    return collect(mult, o, m, depth, addQuadratic);
}

namespace {

PyObject *logicalOp(PyObject *a, PyObject *b, int op, bool inplace) {
    // The operands are swapped so that b's own operator is asked first; in the order a, b the call
    // would come straight back here. The swap does not change the meaning of "and" or "or".
    if (zpy_isSeqOperand(b)) return op == OP_AND ? PyNumber_And(b, a) : PyNumber_Or(b, a);
    // Here the node itself grows: after c = a, "a &= b" is visible through c as well. A node with
    // another operation or a tuple of arguments gets a new node below.
    if (inplace && zpy_isNonlin(a) && asNonlin(a)->op == op && PyList_Check(asNonlin(a)->args)) {
        // Checked before the first append, so a refused operand leaves a unchanged.
        if (getExprType(b) < 0 || check_expressions_compatible(a, b, nullptr) != 0) return nullptr;
        PyObject *list = asNonlin(a)->args;
        // a &= a appends a snapshot of the right side, never the list into itself.
        if (zpy_isNonlin(b) && asNonlin(b)->op == op && PyList_Check(asNonlin(b)->args)) {
            PyObject *items =
                PyList_GetSlice(asNonlin(b)->args, 0, PyList_GET_SIZE(asNonlin(b)->args));
            if (!items) return nullptr;
            int rc = 0;
            for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items) && rc == 0; ++i)
                rc = PyList_Append(list, PyList_GET_ITEM(items, i));
            Py_DECREF(items);
            if (rc < 0) return nullptr;
        } else if (PyList_Append(list, b) < 0) {
            return nullptr;
        }
        // An in-place slot must return a new reference, even when the result is the left operand.
        return newRef(a);
    }
    return nonlin_instantiate_binary_flatten(op, a, b);
}

}  // namespace

// Bound to the & operator, because Python's "and" keyword cannot be overloaded and would call
// nonlin_bool instead.
PyObject *nonlin_and(PyObject *a, PyObject *b) {
    ZPY_BEGIN
    return logicalOp(a, b, OP_AND, false);
    ZPY_END(nullptr)
}
PyObject *nonlin_or(PyObject *a, PyObject *b) {
    ZPY_BEGIN
    return logicalOp(a, b, OP_OR, false);
    ZPY_END(nullptr)
}
PyObject *nonlin_iand(PyObject *a, PyObject *b) {
    ZPY_BEGIN
    return logicalOp(a, b, OP_AND, true);
    ZPY_END(nullptr)
}
PyObject *nonlin_ior(PyObject *a, PyObject *b) {
    ZPY_BEGIN
    return logicalOp(a, b, OP_OR, true);
    ZPY_END(nullptr)
}
