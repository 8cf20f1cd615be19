// Formula tokens of nonlinear nodes: the writer that turns a tree into reverse-Polish tokens
// for the solver, and the reader that rebuilds a tree from the tokens the solver returns.
#include <nanobind/nanobind.h>

#include <cmath>
#include <vector>

#include "model/formula.h"
#include "model/internal.h"
#include "model/linked.h"
#include "model/rowsink.h"
#include "runtime/errors.h"
#include "sort/sort.h"

namespace {

// Converts between nonlinear expression trees and the solver's postfix token arrays, in both
// directions. Writing starts in convertNonlinToTokens, which descends the tree recursively through
// TokenWriter and appends to two parallel vectors, each operand before its operator. Reading in
// nonlin_from_formula runs the tokens over a stack of owned Python references, where a null entry
// marks the start of a function's argument list. The two sides depend on each other's order:
// arguments that the reader pops into a list or call are written last to first, after the marker.
constexpr const char *kDepthText =
    "The expression tree depth reached the maximum limit, please reformulate or simplify the "
    "expression";

// Holds references to the caller's vectors, so tokens are appended to whatever they already
// contain, and a failed write leaves the tokens pushed so far in place.
struct TokenWriter {
    const zpy_ColumnResolver &cols;
    std::vector<int> &types;
    std::vector<double> &values;

    // The only place that appends, which keeps types and values the same length: entry k of both
    // describes one token.
    void put(int type, double value) {
        types.push_back(type);
        values.push_back(value);
    }

    // coefficient * column (* second column).
    void linearTerm(double c, int i, int j) {
        // A coefficient of 1 is left out and -1 becomes a trailing unary minus. For example, 2.5 *
        // x * y gives constant 2.5, column x, column y, MUL, MUL, while -x gives column x, UMINUS.
        if (c != 1.0 && c != -1.0) put(ZPY_TOK_CONSTANT, c);
        put(ZPY_TOK_COLUMN, i);
        // A negative j means there is no second column, so a linear term and a quadratic term
        // share this code.
        if (j >= 0) {
            put(ZPY_TOK_COLUMN, j);
            put(ZPY_TOK_OPERATOR, ZPY_TOKOP_MUL);
        }
        if (c == -1.0)
            put(ZPY_TOK_OPERATOR, ZPY_TOKOP_UMINUS);
        else if (c != 1.0)
            put(ZPY_TOK_OPERATOR, ZPY_TOKOP_MUL);
    }

    // The operator tokens due after operand i of n of a balanced n-ary + or *.
    void naryOperators(int *counter, uint64_t i, uint64_t n, int op) {
        // Joins equal-sized groups as soon as they are complete, so nesting grows with the
        // logarithm of n. After operand i it writes one operator for each trailing zero bit of i +
        // 1. For n = 5 that is 0, 1, 0, 2 operators after the first four operands.
        const nonlin_op_info &info = printToolArray[op];
        uint64_t k = i + 1;
        if (k < n) {
            for (; (k & 1) == 0; k >>= 1) {
                put(info.tokenType, info.tokenValue);
                ++*counter;
            }
        } else {
            // The last operand closes all groups still open, bringing the total to n - 1. With n =
            // 5, three operators are already out, so one more is written; with n = 1 none is.
            while (static_cast<uint64_t>(*counter) + 1 < n) {
                put(info.tokenType, info.tokenValue);
                ++*counter;
            }
        }
    }

    int column(const var_s *v, const char *context, int *col) {
        return zpy_columnOf(cols, v, context, col);
    }

    // Flattens linear and quadratic parts into one balanced sum: the constant first if it is not
    // zero, then linear terms, then quadratic ones. All columns are resolved before the first
    // token is put, so an unresolved variable adds no tokens here.
    int expression(expression_s *e) {
        struct Lin {
            std::vector<int> c;
            std::vector<double> v;
        } lin;
        std::vector<int> q1, q2;
        std::vector<double> qv;
        if (e->linear)
            for (auto &en : e->linear->map) {
                int col;
                if (column(en.first, "nonlinear expression", &col) != 0) return -1;
                lin.c.push_back(col);
                lin.v.push_back(en.second);
            }
        if (e->quad)
            for (auto &outer : e->quad->map())
                for (auto &en : outer.second->map) {
                    int i, j;
                    if (column(outer.first, "nonlinear expression", &i) != 0 ||
                        column(en.first, "nonlinear expression", &j) != 0)
                        return -1;
                    q1.push_back(i);
                    q2.push_back(j);
                    qv.push_back(en.second);
                }
        // Sorting by column, and below by column pair, makes the token order follow the column
        // numbers instead of the iteration order of the maps. Coefficients must move together with
        // their columns.
        zpy_Sort_Int_Dbl(lin.c.data(), lin.v.data(), lin.c.size());
        zpy_LexSort_IntInt_Dbl(q1.data(), q2.data(), qv.data(), q1.size());
        // The count must match exactly the operands written below, because naryOperators uses it
        // to recognise the last one and close the sum.
        uint64_t n = (e->constant != 0.0 ? 1 : 0) + lin.c.size() + q1.size();
        // An expression with no terms still stands for its constant.
        if (n == 0) {
            put(ZPY_TOK_CONSTANT, e->constant);
            return 0;
        }
        int counter = 0;
        uint64_t i = 0;
        if (e->constant != 0.0) {
            put(ZPY_TOK_CONSTANT, e->constant);
            // The index i runs on across all three groups of terms, since they are operands of a
            // single sum.
            naryOperators(&counter, i++, n, OP_SUM);
        }
        for (size_t k = 0; k < lin.c.size(); ++k) {
            linearTerm(lin.v[k], lin.c[k], -1);
            naryOperators(&counter, i++, n, OP_SUM);
        }
        for (size_t k = 0; k < q1.size(); ++k) {
            linearTerm(qv[k], q1[k], q2[k]);
            naryOperators(&counter, i++, n, OP_SUM);
        }
        return 0;
    }

    int write(PyObject *o, int depth, int *topColumn, double *topFactor);

    // Every nested operand goes through here. The depth argument limits the tree itself, while
    // Py_EnterRecursiveCall guards the C stack. Null top pointers keep a nested product's column
    // and numbers inside the tokens; only the root may give them up.
    int writeChecked(PyObject *o, int depth) {
        // A failed enter must not be paired with a leave, hence the direct return.
        if (Py_EnterRecursiveCall(" while writing formula tokens")) return -1;
        int rc = write(o, depth, nullptr, nullptr);
        Py_LeaveRecursiveCall();
        return rc;
    }
};

// Relies on the user operation codes forming one unbroken range between these two constants.
bool isUserOp(int op) {
    return op >= OP_USER_NODERIV && op <= OP_USER_ONDEMAND;
}
// Operations whose operands are written last to first, so that popping them from a stack yields
// their original order.
bool reversedArgs(int op) {
    return op == OP_MAX || op == OP_MIN || op == OP_PWL || op == OP_AND || op == OP_OR;
}

// Writes one node and, through writeChecked, its operands. Leaves are handled first and need no
// operator lookup. topColumn and topFactor are null except for the root of a formula that has its
// own column and factor.
int TokenWriter::write(PyObject *o, int depth, int *topColumn, double *topFactor) {
    if (depth <= 0) return modelErrI(kDepthText);
    if (isNumericConstant(o)) {
        put(ZPY_TOK_CONSTANT, zpy_numValue(o));
        return 0;
    }
    if (zpy_isVar(o)) {
        int col;
        if (column(asVar(o), "nonlinear part of constraint", &col) != 0) return -1;
        put(ZPY_TOK_COLUMN, col);
        return 0;
    }
    if (zpy_isLinterm(o)) {
        int col;
        if (column(asLin(o)->var, "nonlinear expression", &col) != 0) return -1;
        linearTerm(asLin(o)->coef, col, -1);
        return 0;
    }
    if (zpy_isQuadterm(o)) {
        int i, j;
        if (column(asQuad(o)->var1, "nonlinear expression", &i) != 0 ||
            column(asQuad(o)->var2, "nonlinear expression", &j) != 0)
            return -1;
        linearTerm(asQuad(o)->coef, i, j);
        return 0;
    }
    if (zpy_isExpression(o)) return expression(asExpr(o));
    if (!zpy_isNonlin(o)) return modelErrI("Incorrect argument of nonlinear function");
    nonlin_s *n = asNonlin(o);
    // The operation indexes printToolArray below, so its range has to be checked first.
    if (n->op < 0 || n->op >= OP_COUNT) return modelErrI("Incorrect argument of nonlinear function");
    std::vector<PyObject *> args;
    PyObject *a = n->args;
    if (!a) return modelErrI("Incorrect argument of nonlinear function");
    // Operands may be stored as a tuple, a list or one bare object; all three become a vector of
    // borrowed pointers.
    if (PyTuple_Check(a) || PyList_Check(a)) {
        for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(a); ++i)
            args.push_back(PySequence_Fast_GET_ITEM(a, i));
    } else {
        args.push_back(a);
    }
    // References to the operands for the time of the write: a user function called back
    // while registering cannot free them under us.
    std::vector<nanobind::object> hold;
    hold.reserve(args.size());
    for (PyObject *x : args) hold.push_back(nanobind::borrow(x));
    const int op = n->op;
    const nonlin_op_info &info = printToolArray[op];
    // With x * 3 * sin(y) at the root, the column becomes that of x, the factor 3, and only sin(y)
    // is left for the tokens.
    if (topColumn && op == OP_MUL) {
        // A product's variable factor becomes the formula's column and, once the solver's
        // formula column is known, its numbers the formula's factor.
        for (size_t i = 0; i < args.size(); ++i)
            if (zpy_isVar(args[i])) {
                if (column(asVar(args[i]), "nonlinear term", topColumn) != 0) return -1;
                args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
                // Only the first variable is taken out; in x * y the second one stays in the
                // tokens.
                break;
            }
        // If there is neither a variable factor nor a formula column, the numbers remain ordinary
        // operands in the tokens.
        if (*topColumn != -1 || cols.formulaColumn != -1) {
            std::vector<PyObject *> rest;
            for (PyObject *x : args) {
                if (isNumericConstant(x))
                    *topFactor *= zpy_numValue(x);
                else
                    rest.push_back(x);
            }
            args.swap(rest);
        }
        // Nothing left to multiply: the formula is the number 1.
        if (args.empty()) {
            put(ZPY_TOK_CONSTANT, 1.0);
            return 0;
        }
    }
    bool function = info.tokenType == ZPY_TOK_FUNCTION || info.tokenType == ZPY_TOK_USER;
    // The marker has to come before the operands, because the reader collects arguments back down
    // to it.
    if (function) put(ZPY_TOK_LIST, 0.0);
    int userIndex = 0;
    size_t first = 0;
    if (isUserOp(op)) {
        if (args.empty() || !PyCallable_Check(args[0]) || zpy_isModelObject(args[0]))
            return modelErrI("First argument of a user() operator must be the function itself");
        if (!cols.userFunction) return modelErrI("User functions cannot be converted here");
        // The callback receives the node's full argument object, callable included, and fills in
        // the index that the USER token carries.
        if (cols.userFunction(&cols, a, op, &userIndex) != 0) return -1;
        // Operand 0 is the callable, represented by that index, so writing starts at the first
        // real argument.
        first = 1;
    }
    // Sums and products are written as balanced binary operators. A product reduced to one factor
    // above comes out as that factor alone, with no operator.
    if (op == OP_SUM || op == OP_MUL) {
        int counter = 0;
        uint64_t count = args.size();
        for (uint64_t i = 0; i < count; ++i) {
            if (writeChecked(args[i], depth - 1) != 0) return -1;
            naryOperators(&counter, i, count, op);
        }
        return 0;
    }
    if (reversedArgs(op) || isUserOp(op)) {
        // max(a, b) is written as marker, b, a, function; the reader pops a, then b, and so
        // restores the order. The index counts down from the size and stops above first because
        // size_t cannot go below zero.
        for (size_t i = args.size(); i > first; --i)
            if (writeChecked(args[i - 1], depth - 1) != 0) return -1;
    } else {
        for (size_t i = first; i < args.size(); ++i)
            if (writeChecked(args[i], depth - 1) != 0) return -1;
    }
    if (isUserOp(op))
        put(ZPY_TOK_USER, userIndex);
    else
        put(info.tokenType, info.tokenValue);
    return 0;
}

// Function codes the reader knows, and the operation each is read as.
int functionOperation(int code) {
    // A code not listed gives -1, which the reader reports as an unsupported function.
    switch (code) {
        case 14: return OP_LOG10;
        case 15: return OP_LOG;
        case 16: return OP_EXP;
        case 17: return OP_ABS;
        case 18: return OP_SQRT;
        case 27: return OP_SIN;
        case 28: return OP_COS;
        case 29: return OP_TAN;
        case 30: return OP_ASIN;
        case 31: return OP_ACOS;
        case 32: return OP_ATAN;
        case 33: return OP_MIN;
        case 34: return OP_MAX;
        case 35: return OP_PWL;
        case 36: return OP_SUM;
        case 37: return OP_MUL;
        case 46: return OP_SIGN;
        case 49: return OP_ERF;
        case 50: return OP_ERFC;
        default: return -1;
    }
}

int operatorOperation(int code) {
    // ADD maps to the same operation as the n-ary sum, so the reader builds such sums two operands
    // at a time.
    switch (code) {
        case ZPY_TOKOP_UMINUS: return OP_UMINUS;
        case ZPY_TOKOP_POW: return OP_POW;
        case ZPY_TOKOP_MUL: return OP_MUL;
        case ZPY_TOKOP_DIV: return OP_DIV;
        case ZPY_TOKOP_ADD: return OP_SUM;
        case ZPY_TOKOP_SUB: return OP_MINUS;
        default: return -1;
    }
}

// The reader's stack; null entries are the start-of-list markers.
struct Stack {
    std::vector<PyObject *> items;
    // Each entry owns a reference, so an early return from the reader releases whatever is left.
    // Py_XDECREF is needed because markers are null.
    ~Stack() {
        for (PyObject *o : items) Py_XDECREF(o);
    }
    // Hands the reference over to the caller. The stack must not be empty; callers test that
    // first.
    PyObject *pop() {
        PyObject *o = items.back();
        items.pop_back();
        return o;
    }
};

// Always returns null, so a caller can set the error and return in one statement.
PyObject *invalid(const char *context) {
    PyErr_Format(zpy_interf_exc, "Invalid nonlinear formula in %s", context);
    return nullptr;
}

}  // namespace

// Works in two ways. With a null column it appends only the node's tokens, without an END token;
// otherwise it also fills column and factor and finishes with END. In the second case factor must
// not be null.
int convertNonlinToTokens(const zpy_ColumnResolver &cols, PyObject *node, int *column,
                          double *factor, std::vector<int> &types, std::vector<double> &values,
                          int depth) {
    TokenWriter w{cols, types, values};
    if (!column) return w.writeChecked(node, depth);
    *factor = 1.0;
    *column = -1;
    // The root calls write directly to pass the top pointers, so it needs the recursion guard that
    // writeChecked gives to nested nodes.
    if (Py_EnterRecursiveCall(" while writing formula tokens")) return -1;
    int rc = w.write(node, depth, column, factor);
    Py_LeaveRecursiveCall();
    if (rc != 0) return rc;
    // During the write, -1 means that no variable factor was found, so the fallback can be chosen
    // only now: the solver's formula column if known, otherwise ZPY_NO_COLUMN.
    if (*column == -1) *column = cols.formulaColumn != -1 ? cols.formulaColumn : ZPY_NO_COLUMN;
    w.put(ZPY_TOK_END, 0.0);
    return 0;
}

// Returns a new reference. Operands are pushed, and each operator or function replaces its
// operands with one new node, so a well-formed formula ends with exactly one entry.
PyObject *nonlin_from_formula(const problem_s *p, const int *types, const double *values,
                              int count, const char *context) {
    if (count <= 0 || !types || !values) return invalid(context);
    PyObject *vars = zpy_linked.variables(p);
    // Without a variable list the count is 0 and any column token is refused below.
    const Py_ssize_t nvars = vars ? PyList_GET_SIZE(vars) : 0;
    Stack st;
    for (int k = 0; k < count; ++k) {
        int type = types[k];
        double value = values[k];
        switch (type) {
            // END does not stop the loop; it is skipped like a delimiter, and count alone decides
            // where reading ends.
            case ZPY_TOK_END:
            case ZPY_TOK_DELIMITER:
                break;
            case ZPY_TOK_CONSTANT: {
                PyObject *f = PyFloat_FromDouble(value);
                if (!f) return nullptr;
                st.items.push_back(f);
                break;
            }
            case ZPY_TOK_COLUMN: {
                // Written as a negated range test so that NaN, for which both comparisons are
                // false, is refused too.
                if (!(value >= 0.0 && value < static_cast<double>(nvars))) {
                    // The column is printed as an int only when the value fits; NaN, infinity and
                    // huge values get the general message.
                    if (std::isfinite(value) && std::fabs(value) < 2147483647.0)
                        PyErr_Format(zpy_interf_exc,
                                     "Nonlinear constraint contains a coefficient for column %d, "
                                     "but there are only %d variables in the problem",
                                     static_cast<int>(value), static_cast<int>(nvars));
                    else
                        invalid(context);
                    return nullptr;
                }
                // The list only lends its item, while the stack must own every entry.
                st.items.push_back(newRef(PyList_GET_ITEM(vars, static_cast<Py_ssize_t>(value))));
                break;
            }
            case ZPY_TOK_USER: {
                // The registered callable of the solver's index; its arguments were written
                // last to first above the list marker, so they pop off in the user's order.
                int index = (value >= 0.0 && value < 2147483647.0) ? static_cast<int>(value) : -1;
                int nargs = 0, op = 0;
                PyObject *fn = (index >= 0 && index == value && zpy_linked.userFunction)
                                   ? zpy_linked.userFunction(p, index, &nargs, &op)
                                   : nullptr;
                if (index < 0 || index != value) return invalid(context);
                if (!fn) {
                    PyErr_Format(zpy_interf_exc,
                                 "Invalid nonlinear formula in %s: user function %d is not "
                                 "registered with this problem",
                                 context, index);
                    return nullptr;
                }
                PyObject *call = PyTuple_New(static_cast<Py_ssize_t>(nargs) + 1);
                if (!call) return nullptr;
                PyTuple_SET_ITEM(call, 0, newRef(fn));
                // Slot 0 holds the callable, so arguments fill slots 1 to nargs. This k hides the
                // token counter of the outer loop.
                Py_ssize_t k = 1;
                // PyTuple_SET_ITEM takes over the popped reference, so no release is needed. The
                // loop stops early at a marker or an empty stack.
                for (; k <= nargs && !st.items.empty() && st.items.back(); ++k)
                    PyTuple_SET_ITEM(call, k, st.pop());
                // Exactly nargs arguments must lie above a marker. Too few leave k at or below
                // nargs; too many leave an operand on top where the marker should be.
                if (k <= nargs || st.items.empty() || st.items.back()) {
                    Py_DECREF(call);  // unfilled slots are null, which the tuple skips
                    return invalid(context);
                }
                st.items.pop_back();  // the list marker
                PyObject *r = nonlin_instantiate_common(1, op, call);
                Py_DECREF(call);
                if (!r) return nullptr;
                st.items.push_back(r);
                break;
            }
            case ZPY_TOK_LIST:
                st.items.push_back(nullptr);
                break;
            case ZPY_TOK_OPERATOR: {
                int code = static_cast<int>(value);
                int op = (value == code) ? operatorOperation(code) : -1;
                if (op < 0) {
                    PyErr_Format(zpy_interf_exc, "Unsupported operator in %s: %d", context, code);
                    return nullptr;
                }
                if (op == OP_UMINUS) {
                    // A marker on top means that the operand is absent, so it must not be consumed
                    // as one.
                    if (st.items.empty() || !st.items.back()) return invalid(context);
                    PyObject *x = st.pop();
                    PyObject *r = nonlin_instantiate_unary(OP_UMINUS, x);
                    Py_DECREF(x);
                    if (!r) return nullptr;
                    st.items.push_back(r);
                    break;
                }
                size_t n = st.items.size();
                if (n < 2 || !st.items[n - 1] || !st.items[n - 2]) return invalid(context);
                // The right operand was written last and is popped first: tokens a, b, SUB give a
                // - b. Swapping the two pops would reverse subtraction, division and powers.
                PyObject *b = st.pop(), *a = st.pop();
                PyObject *r = nonlin_instantiate_binary(op, a, b);
                Py_DECREF(a);
                Py_DECREF(b);
                if (!r) return nullptr;
                st.items.push_back(r);
                break;
            }
            case ZPY_TOK_FUNCTION: {
                int code = static_cast<int>(value);
                int op = (value == code) ? functionOperation(code) : -1;
                if (op < 0) {
                    PyErr_Format(zpy_interf_exc, "Unsupported nonlinear function in %s: %d",
                                 context, code);
                    return nullptr;
                }
                int arity = printToolArray[op].arity;
                // Sums and products in function form take any number of operands down to the
                // marker, whatever arity the table gives.
                if (op == OP_SUM || op == OP_MUL) arity = -1;
                if (arity == 1) {
                    // The operand, and beneath it the start-of-list marker.
                    size_t n = st.items.size();
                    // Demands exactly one operand directly above a marker, so a second argument
                    // makes the formula invalid.
                    if (n < 2 || !st.items[n - 1] || st.items[n - 2]) return invalid(context);
                    PyObject *x = st.pop();
                    st.items.pop_back();
                    PyObject *r = nonlin_instantiate_unary(op, x);
                    Py_DECREF(x);
                    if (!r) return nullptr;
                    st.items.push_back(r);
                } else if (arity == -1) {
                    PyObject *list = PyList_New(0);
                    if (!list) return nullptr;
                    bool marker = false;
                    // Pops down to the nearest marker, which belongs to the innermost open list,
                    // since inner functions have already been reduced to single entries.
                    while (!st.items.empty()) {
                        PyObject *x = st.pop();
                        if (!x) {
                            marker = true;
                            break;
                        }
                        int rc = PyList_Append(list, x);
                        // PyList_Append takes its own reference, so the popped one is released
                        // whether or not the append worked.
                        Py_DECREF(x);
                        if (rc != 0) {
                            Py_DECREF(list);
                            return nullptr;
                        }
                    }
                    // The stack ran out before a marker was found, so the function token had no
                    // matching list start.
                    if (!marker) {
                        Py_DECREF(list);
                        return invalid(context);
                    }
                    PyObject *r = nonlin_instantiate_nary(op, list);
                    Py_DECREF(list);
                    if (!r) return nullptr;
                    st.items.push_back(r);
                } else {
                    PyErr_Format(zpy_interf_exc, "Unexpected function arity in %s: %d", context,
                                 arity);
                    return nullptr;
                }
                break;
            }
            default:
                PyErr_Format(zpy_interf_exc, "Unexpected nonlinear token in %s: %d", context,
                             type);
                return nullptr;
        }
    }
    // Leftover operands, an unused marker or a formula without any value all end here.
    if (st.items.size() != 1 || !st.items[0]) return invalid(context);
    // The result's reference passes to the caller and leaves the stack empty, so its destructor
    // releases nothing.
    return st.pop();
}
