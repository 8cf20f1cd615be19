// Infix text of a nonlinear node: operator precedences decide the parentheses, functions print
// as calls, and a tree deeper than the budget prints a marker where the budget runs out.
#include <string>

#include "model/internal.h"
#include "runtime/errors.h"

namespace {

// Zero lies below the operator precedences, and callers test p > 0 before comparing.
constexpr int kNone = 0;  // an argument that never takes parentheses

inline bool isSeqArgs(PyObject *a) {
    return PyTuple_Check(a) || PyList_Check(a);
}

// How tightly an argument binds when printed inside an operator.
int precedenceOf(PyObject *o) {
    if (zpy_isLinterm(o)) {
        // A coefficient other than 1 or 0 makes the term a product: 2*x as the base of a power
        // needs parentheses, plain x does not.
        double c = asLin(o)->coef;
        return (c == 1.0 || c == 0.0) ? kNone : printToolArray[OP_MUL].precedence;
    }
    if (zpy_isQuadterm(o))
        return asQuad(o)->coef != 0.0 ? printToolArray[OP_MUL].precedence : kNone;
    if (zpy_isExpression(o)) {
        expression_s *e = asExpr(o);
        // Counts the summands. Two or more bind like a sum, so x+1 inside a product is wrapped; a
        // single variable entry binds like a product, and a lone constant needs nothing.
        size_t parts = (e->constant != 0.0 ? 1 : 0) + (e->linear ? e->linear->map.size() : 0) +
                       (e->quad ? quadmap_size(e->quad) : 0);
        if (parts >= 2) return printToolArray[OP_SUM].precedence;
        if (parts == 1 && e->constant == 0.0) return printToolArray[OP_MUL].precedence;
        return kNone;
    }
    if (zpy_isNonlin(o)) {
        int op = asNonlin(o)->op;
        if (op < 0 || op >= OP_COUNT) return kNone;
        // Functions have precedence -1 in the table and print with their own parentheses, so they
        // count as kNone.
        int p = printToolArray[op].precedence;
        return p > 0 ? p : kNone;
    }
    return kNone;
}

bool appendStr(PyObject *o, std::string &out) {
    PyObject *s = PyObject_Str(o);
    if (!s) return false;
    Py_ssize_t len = 0;
    const char *t = PyUnicode_AsUTF8AndSize(s, &len);
    // The text belongs to s, so it is copied before s is released.
    if (t) out.append(t, static_cast<size_t>(len));
    Py_DECREF(s);
    return t != nullptr;
}

bool render(PyObject *o, int d, std::string &out);

bool renderWrapped(PyObject *o, int d, bool paren, std::string &out) {
    if (paren) out += '(';
    if (!render(o, d, out)) return false;
    if (paren) out += ')';
    return true;
}

// Appends o's text to out. False means that an exception is set and out may hold partial text,
// which nonlin_str discards.
bool render(PyObject *o, int d, std::string &out) {
    if (isNumericConstant(o)) return appendStr(o, out);
    // Tested after the constants, so a number still prints when the budget is used up.
    if (d == -1) {
        out += "[MAX RECURS LEV]";
        return true;
    }
    if (zpy_isVar(o) || zpy_isLinterm(o) || zpy_isQuadterm(o) || zpy_isExpression(o))
        return appendStr(o, out);
    if (!zpy_isNonlin(o)) {
        // The function of a user node is its first argument and prints as a word: user(f, x) gives
        // "user(user, x)".
        if (PyCallable_Check(o)) {
            out += "user";
            return true;
        }
        modelErr("Unexpected object in nonlinear expression");
        return false;
    }
    nonlin_s *n = asNonlin(o);
    if (n->op < 0 || n->op >= OP_COUNT) {
        modelErr("Unexpected object in nonlinear expression");
        return false;
    }
    const nonlin_op_info &info = printToolArray[n->op];
    PyObject *a = n->args;
    if (info.arity == 1) {
        if (!a || isSeqArgs(a)) {
            modelErr("Invalid unary nonlinear expression");
            return false;
        }
        // Minus has arity 1 but is no function call, so it is handled before the name(...) form.
        // Example: a sum (2) inside minus (4) is wrapped, a power (5) is not.
        if (n->op == OP_UMINUS) {
            int p = precedenceOf(a);
            out += '-';
            return renderWrapped(a, d - 1, p > 0 && p < info.precedence, out);
        }
        out += info.name;
        return renderWrapped(a, d - 1, true, out);
    }
    if (!a || !isSeqArgs(a)) {
        modelErr("Unexpected object in nonlinear expression");
        return false;
    }
    Py_ssize_t size = PySequence_Fast_GET_SIZE(a);
    bool infix = info.infix == 0;
    if (size == 0) {
        if (infix) {
            out += '0';
        } else {
            out += info.name;
            out += "()";
        }
        return true;
    }
    if (!infix) {
        out += info.name;
        out += '(';
        for (Py_ssize_t i = 0; i < size; ++i) {
            if (i > 0) out += ", ";
            if (!render(PySequence_Fast_GET_ITEM(a, i), d - 1, out)) return false;
        }
        out += ')';
        return true;
    }
    // At equal precedence, only a right operand of these two needs parentheses: a - (b - c) keeps
    // them, (a - b) - c does not.
    bool leftAssoc = n->op == OP_DIV || n->op == OP_MINUS;
    for (Py_ssize_t i = 0; i < size; ++i) {
        PyObject *item = PySequence_Fast_GET_ITEM(a, i);
        if (i > 0) {
            out += ' ';
            out += info.name;
            out += ' ';
        }
        int p = precedenceOf(item);
        bool paren =
            p > 0 && (p < info.precedence || (p == info.precedence && i > 0 && leftAssoc));
        if (!renderWrapped(item, d - 1, paren, out)) return false;
    }
    return true;
}

}  // namespace

PyObject *nonlin_str(PyObject *self) {
    ZPY_BEGIN
    std::string out;
    // The budget falls by one per level and also bounds the C++ recursion.
    if (!render(self, 64, out)) return nullptr;
    return PyUnicode_FromStringAndSize(out.data(), static_cast<Py_ssize_t>(out.size()));
    ZPY_END(nullptr)
}
