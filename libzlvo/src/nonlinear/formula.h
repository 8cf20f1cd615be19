// Formulas of the nonlinear store: tokens, their validation and compiled form, the
// conversions between postfix and infix tokens, and formula text.
//
// A formula arrives as tokens (type, value). Postfix ("parsed" = 1) is the stored form;
// infix ("parsed" = 0, with brackets and argument delimiters) is converted on input and
// produced on output. Functions take their arguments from just after the nearest
// preceding start-of-list token; min, max, pwl and user functions carry their arguments
// last to first in postfix, every other function first to last. The compiled form
// (nodes) keeps every argument list in the user's order.
//
// Nothing here knows the problem: column and user-function counts and names come
// through FormulaEnv, so that the code can be used (and tested) on its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zlvo {
namespace nl {

enum TokenType : int {
    kTokEnd = 0,
    kTokConst = 1,
    kTokCol = 10,
    kTokUser = 11,
    kTokFunc = 12,
    kTokLBracket = 21,
    kTokArgs = 22,
    kTokRBracket = 23,
    kTokDelim = 24,
    kTokOp = 31
};

enum OpCode : int { kOpNeg = 1, kOpPow = 2, kOpMul = 3, kOpDiv = 4, kOpAdd = 5, kOpSub = 6 };

enum FuncCode : int {
    kFnLog10 = 14,
    kFnLog = 15,
    kFnExp = 16,
    kFnAbs = 17,
    kFnSqrt = 18,
    kFnSin = 27,
    kFnCos = 28,
    kFnTan = 29,
    kFnAsin = 30,
    kFnAcos = 31,
    kFnAtan = 32,
    kFnMin = 33,  // also logical and
    kFnMax = 34,  // also logical or
    kFnPwl = 35,
    kFnSum = 36,
    kFnProd = 37,
    kFnSign = 46,
    kFnErf = 49,
    kFnErfc = 50
};

// Column value of a formula that is not attached to a column (a row formula term).
constexpr int kNoColumn = -1000;
// Longest token run read when no count is given (up to the end token).
constexpr int64_t kMaxUncountedTokens = 10000000;
// Deepest nesting accepted from text or infix tokens (the parser recurses).
constexpr int kMaxParseDepth = 2000;

struct Token {
    int type = 0;
    double value = 0.0;
    bool operator==(const Token &o) const { return type == o.type && value == o.value; }
};
using Tokens = std::vector<Token>;

// What a formula may refer to: the number of columns, the user functions (argument
// counts) and, for text, the names of both.
struct FormulaEnv {
    int ncols = 0;
    // Argument count of user function i, or -1 when there is no such function.
    std::function<int(int)> ufunc_nargs;
    // Names for text (may be empty: then default names "C1", "UF1" are used).
    std::function<std::string(int)> col_name;
    std::function<int(const std::string &)> find_col;  // -1 unknown
    std::function<std::string(int)> ufunc_name;
    std::function<int(const std::string &)> find_ufunc;  // -1 unknown
};

enum class NodeKind : uint8_t { Const, Col, Neg, Binary, Func, User };

struct Node {
    NodeKind kind = NodeKind::Const;
    bool has_col = false;  // depends on some column
    int code = 0;          // operator, function code or user-function index
    double value = 0.0;    // constant value
    int col = -1;          // column of a Col node
    int a = -1, b = -1;    // operands of Neg / Binary
    int argbeg = 0, nargs = 0;  // Func / User: args[argbeg .. argbeg+nargs) in user order
};

// A validated formula: its postfix tokens (without the end token, as given) and the
// compiled nodes in postfix order (children before parents, the root last).
struct Formula {
    Tokens rpn;
    std::vector<Node> nodes;
    std::vector<int> args;
    std::vector<int> cols;    // distinct columns referred to, ascending
    std::vector<int> ufuncs;  // distinct user functions referred to, ascending
    bool empty() const { return nodes.empty(); }
    int root() const { return int(nodes.size()) - 1; }
};

// Text of a function code ("exp"), or nullptr.
const char *func_name(int code);
// Function code of a built-in name (also "and", "or"), or -1.
int func_code(const std::string &name);
// Whether the arguments of function code (12) or of user functions (11) are written
// last to first in postfix.
bool args_reversed(int type, int code);

// Reads tokens into postfix form. n < 0: no count, read up to the end token (at most
// kMaxUncountedTokens); else the end token must lie within n tokens. parsed 0 = infix.
// An empty formula is the single end token. ZLVO_OK or a return code with err.
int read_tokens(const int *type, const double *value, int64_t n, int parsed, Tokens &rpn,
                std::string &err);
// Validates postfix tokens and compiles them (arity, markers, column range, user-function
// indices and argument counts, pwl breakpoints).
int compile(const Tokens &rpn, const FormulaEnv &env, Formula &f, std::string &err);
// read_tokens + compile.
int formula_from_tokens(const int *type, const double *value, int64_t n, int parsed,
                        const FormulaEnv &env, Formula &f, std::string &err);
// Parses formula text; errors name the byte position (1-based).
int formula_from_text(const char *text, const FormulaEnv &env, Formula &f, std::string &err);

// Output: postfix (the stored tokens) or infix tokens; both end with the end token.
Tokens to_tokens(const Formula &f, int parsed);
// Formula text (parses back to the same formula).
std::string to_text(const Formula &f, const FormulaEnv &env);

// factor * f as one formula (factor 1 keeps f; -1 negates).
Formula scaled(const Formula &f, double factor);
// Sum of factor_k * f_k as one formula (differences for negative factors); empty terms
// are skipped; no terms gives an empty formula.
Formula folded_sum(const std::vector<std::pair<double, const Formula *>> &terms);
// The formula with every column mapped through map (old -> new, all >= 0).
void remap_columns(Formula &f, const std::vector<int> &map);

}  // namespace nl
}  // namespace zlvo
