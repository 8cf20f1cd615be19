// Formula tokens: reading, validation and compilation, infix and text in both directions.
#include "nonlinear/formula.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "text_format.h"
#include "zlvo.h"

namespace zlvo {
namespace nl {
namespace {

// Converts formulas between tokens, text and compiled nodes. Infix tokens and text both become
// lexemes, which the Parser rewrites as postfix; compile_impl runs the postfix through an index
// stack and appends nodes, operands before their users. The postfix stays in the formula, so
// scaling and summing join token lists and compile again, while the Printer walks the nodes from
// the root. Some functions write their postfix arguments last to first; args_reversed decides
// which, and the Parser and compile_impl must both follow it.
struct FuncInfo {
    int code;
    const char *name;
    int arity;  // fixed argument count, or -1 for one or more
};

// Built-ins by code and name. A new one needs a row here, since compile_impl refuses codes without
// one, and also a case in the evaluator's forward and backward switches. pwl has arity -1 because
// compile_impl checks its argument count separately.
const FuncInfo kFuncs[] = {
    {kFnLog10, "log10", 1}, {kFnLog, "log", 1},    {kFnExp, "exp", 1},       {kFnAbs, "abs", 1},
    {kFnSqrt, "sqrt", 1},   {kFnSin, "sin", 1},    {kFnCos, "cos", 1},       {kFnTan, "tan", 1},
    {kFnAsin, "asin", 1},   {kFnAcos, "acos", 1},  {kFnAtan, "atan", 1},     {kFnMin, "min", -1},
    {kFnMax, "max", -1},    {kFnPwl, "pwl", -1},   {kFnSum, "sum", -1},      {kFnProd, "prod", -1},
    {kFnSign, "sign", 1},   {kFnErf, "erf", 1},    {kFnErfc, "erfc", 1}};

const FuncInfo *func_info(int code) {
    for (const auto &f : kFuncs)
        if (f.code == code) return &f;
    return nullptr;
}

int fail(std::string &err, int code, std::string text) {
    err = std::move(text);
    return code;
}

// Tests a token value before it is cast to int: NaN, infinities, fractions and values outside
// lo..hi are refused, so the cast afterwards is exact.
bool is_integral_index(double v, int64_t lo, int64_t hi) {
    return std::isfinite(v) && v == std::floor(v) && v >= double(lo) && v <= double(hi);
}

// Precedence of a node when printed: sums 1, products 2, negation 3, power 4, atoms 5.
int prec_of(const Formula &f, int n) {
    const Node &d = f.nodes[size_t(n)];
    switch (d.kind) {
        case NodeKind::Const:
            // A negative constant prints with a leading minus and therefore binds like a negation:
            // -2 squared must come out as (-2)^2. signbit also catches -0.0, which is not below 0.
            return (d.value < 0 || std::signbit(d.value)) ? 3 : 5;
        case NodeKind::Neg:
            return 3;
        case NodeKind::Binary:
            switch (d.code) {
                case kOpAdd:
                case kOpSub:
                    return 1;
                case kOpMul:
                case kOpDiv:
                    return 2;
                default:
                    return 4;
            }
        default:
            return 5;
    }
}

const char *op_text(int code) {
    switch (code) {
        case kOpAdd:
            return " + ";
        case kOpSub:
            return " - ";
        case kOpMul:
            return " * ";
        case kOpDiv:
            return " / ";
        default:
            return " ^ ";
    }
}

// Shortest decimal form that reads back to exactly v.
std::string number_text(double v) {
    char buf[64];
    // 15 digits suffice for 0.1, while 0.1 + 0.2 needs all 17 to read back exactly. 17 digits
    // identify any finite double.
    for (int prec = 15; prec <= 17; ++prec) {
        snprintf(buf, sizeof buf, "%.*g", prec, v);
        if (strtod(buf, nullptr) == v) break;
    }
    return buf;
}

bool is_delim_char(char ch) {
    // These characters end a name or number in text, and so does the end of the string.
    return strchr(" \t\r\n+-*/^(),\"", ch) != nullptr || ch == '\0';
}

bool plain_identifier(const std::string &s) {
    if (s.empty()) return false;
    unsigned char c0 = static_cast<unsigned char>(s[0]);
    // A leading digit or dot would make text_lexemes read the name as a number.
    if ((c0 >= '0' && c0 <= '9') || c0 == '.') return false;
    for (char ch : s)
        if (is_delim_char(ch)) return false;
    return true;
}

// Name of an entity in text: plain when it reads back to the entity, quoted when only
// quoting makes it readable, else the default name.
std::string name_text(const std::string &name, int index, const std::function<int(const std::string &)> &find,
                      const std::string &deflt) {
    // The name is looked up again because a duplicate could resolve to another index; then the
    // default name is used. Quoted names have no escape, so a name containing a quote mark cannot
    // be quoted.
    if (find && !name.empty() && find(name) == index) {
        if (plain_identifier(name)) return name;
        if (name.find('"') == std::string::npos) return "\"" + name + "\"";
    }
    return deflt;
}

// ---- lexemes shared by the text parser and the infix-token reader ------------------------

enum class Lx { Num, Col, Func, User, LParen, RParen, Comma, Op, End };

// value carries the constant of a Num or the index of a Col; code carries the operator, or the
// function index of a Func or User. A default lexeme is the end mark.
struct Lexeme {
    Lx kind = Lx::End;
    double value = 0.0;
    int code = 0;
    size_t pos = 0;  // 1-based position for messages (byte or token)
};

// Postfix from lexemes by recursive descent (precedence: + - < * / < unary - < ^, ^ right
// associative, a literal after unary minus folded into a negative constant).
class Parser {
  public:
    // The list must end with an End lexeme and outlive the parser. unit is the word for positions
    // in messages, "token" or "position".
    Parser(const std::vector<Lexeme> &lx, const char *unit) : lx_(lx), unit_(unit) {}

    // Anything left after a complete expression is an error, such as the second number in 2 3. On
    // failure out may hold part of the postfix, so callers pass a local list.
    int parse(Tokens &out, std::string &err) {
        int rc = expr(out, 0);
        if (!rc && cur().kind != Lx::End) rc = error("unexpected input");
        if (rc) err = err_;
        return rc;
    }

  private:
    // Clamped to the last lexeme, the end mark, so reading beyond it keeps returning the end.
    const Lexeme &cur() const { return lx_[std::min(i_, lx_.size() - 1)]; }
    bool is_op(int code) const { return cur().kind == Lx::Op && cur().code == code; }
    int error(const char *what) {
        err_ = format("%s at %s %zu", what, unit_, cur().pos);
        return ZLVO_RC_INVALID;
    }

    // Writes both operands before the operator. The loop makes equal operators group from the
    // left: a - b - c becomes a b - c -.
    int expr(Tokens &out, int depth) {
        // Brackets, function arguments, signs and exponents each add one level, so this limit
        // bounds the recursion on deeply nested input.
        if (depth > kMaxParseDepth) return error("formula nested too deeply");
        if (int rc = term(out, depth)) return rc;
        while (is_op(kOpAdd) || is_op(kOpSub)) {
            int op = cur().code;
            ++i_;
            if (int rc = term(out, depth)) return rc;
            out.push_back({kTokOp, double(op)});
        }
        return ZLVO_OK;
    }
    int term(Tokens &out, int depth) {
        if (int rc = unary(out, depth)) return rc;
        while (is_op(kOpMul) || is_op(kOpDiv)) {
            int op = cur().code;
            ++i_;
            if (int rc = unary(out, depth)) return rc;
            out.push_back({kTokOp, double(op)});
        }
        return ZLVO_OK;
    }
    int unary(Tokens &out, int depth) {
        if (depth > kMaxParseDepth) return error("formula nested too deeply");
        // Text gives only a subtraction here, but infix tokens may carry an explicit negation
        // operator.
        if (is_op(kOpSub) || is_op(kOpNeg)) {
            ++i_;
            const Lexeme &n = cur();
            if (n.kind == Lx::Num) {
                const Lexeme &after = lx_[std::min(i_ + 1, lx_.size() - 1)];
                // A literal before ^ is not folded, because the power binds tighter than the sign:
                // -2 ^ 2 becomes 2 2 ^ followed by a negation, which is -4 and not 4.
                if (!(after.kind == Lx::Op && after.code == kOpPow)) {
                    out.push_back({kTokConst, -n.value});
                    ++i_;
                    return ZLVO_OK;
                }
            }
            if (int rc = unary(out, depth + 1)) return rc;
            out.push_back({kTokOp, double(kOpNeg)});
            return ZLVO_OK;
        }
        // A leading plus is dropped without a token.
        if (is_op(kOpAdd)) {
            ++i_;
            return unary(out, depth + 1);
        }
        return power(out, depth);
    }
    int power(Tokens &out, int depth) {
        if (int rc = primary(out, depth)) return rc;
        if (is_op(kOpPow)) {
            ++i_;
            // Reading the exponent through unary allows 2 ^ -3 and groups from the right: 2 ^ 3 ^
            // 2 becomes 2 3 2 ^ ^, which is 512 and not 64.
            if (int rc = unary(out, depth + 1)) return rc;
            out.push_back({kTokOp, double(kOpPow)});
        }
        return ZLVO_OK;
    }
    int primary(Tokens &out, int depth) {
        const Lexeme l = cur();
        switch (l.kind) {
            case Lx::Num:
                ++i_;
                out.push_back({kTokConst, l.value});
                return ZLVO_OK;
            case Lx::Col:
                ++i_;
                out.push_back({kTokCol, l.value});
                return ZLVO_OK;
            case Lx::LParen: {
                ++i_;
                if (int rc = expr(out, depth + 1)) return rc;
                if (cur().kind != Lx::RParen) return error("expected ')'");
                ++i_;
                return ZLVO_OK;
            }
            case Lx::Func:
            case Lx::User: {
                ++i_;
                if (cur().kind != Lx::LParen) return error("expected '(' after a function name");
                ++i_;
                // Each argument gets a token list of its own, so that their order can be reversed
                // without touching the tokens inside them.
                std::vector<Tokens> args;
                // An empty argument list passes here; compile_impl decides whether the function
                // accepts it.
                if (cur().kind != Lx::RParen) {
                    for (;;) {
                        args.emplace_back();
                        if (int rc = expr(args.back(), depth + 1)) return rc;
                        if (cur().kind == Lx::Comma) {
                            ++i_;
                            continue;
                        }
                        break;
                    }
                }
                if (cur().kind != Lx::RParen) return error("expected ',' or ')'");
                ++i_;
                int type = l.kind == Lx::Func ? kTokFunc : kTokUser;
                // The marker tells compile_impl where the arguments begin. For pwl(x, 0, 1, 2, 5)
                // the output is the marker, then 5 2 1 0 x, then the function.
                out.push_back({kTokArgs, 0.0});
                if (args_reversed(type, l.code)) std::reverse(args.begin(), args.end());
                for (const Tokens &a : args) out.insert(out.end(), a.begin(), a.end());
                out.push_back({type, double(l.code)});
                return ZLVO_OK;
            }
            case Lx::End:
                return error("unexpected end of formula");
            default:
                return error("expected a number, column, function or '('");
        }
    }

    const std::vector<Lexeme> &lx_;
    const char *unit_;
    size_t i_ = 0;
    std::string err_;
};

// Lexemes of infix tokens (already cut at the end token).
int infix_lexemes(const Tokens &in, std::vector<Lexeme> &lx, std::string &err) {
    for (size_t k = 0; k < in.size(); ++k) {
        const Token &t = in[k];
        Lexeme l;
        l.pos = k + 1;
        l.value = t.value;
        switch (t.type) {
            case kTokConst:
                l.kind = Lx::Num;
                break;
            case kTokCol:
                // The column index remains an unchecked double here; compile_impl tests its range
                // later.
                l.kind = Lx::Col;
                break;
            case kTokUser:
            case kTokFunc:
                if (!is_integral_index(t.value, 0, INT32_MAX))
                    return fail(err, ZLVO_RC_INVALID,
                                format("invalid function index %g in token %zu", t.value, k + 1));
                l.kind = t.type == kTokUser ? Lx::User : Lx::Func;
                l.code = int(t.value);
                break;
            case kTokLBracket:
                l.kind = Lx::LParen;
                break;
            case kTokRBracket:
                l.kind = Lx::RParen;
                break;
            case kTokDelim:
                l.kind = Lx::Comma;
                break;
            case kTokArgs:
                continue;  // the bracket after a function opens its arguments
            case kTokOp:
                // Takes kOpNeg and kOpSub as the lowest and highest operator codes; compile_impl
                // uses the same bounds.
                if (!is_integral_index(t.value, kOpNeg, kOpSub))
                    return fail(err, ZLVO_RC_INVALID,
                                format("invalid operator %g in token %zu", t.value, k + 1));
                l.kind = Lx::Op;
                l.code = int(t.value);
                break;
            default:
                return fail(err, ZLVO_RC_INVALID,
                            format("invalid token type %d in token %zu", t.type, k + 1));
        }
        lx.push_back(l);
    }
    // The parser relies on this end mark. Its position is one past the last token.
    Lexeme end;
    end.pos = in.size() + 1;
    lx.push_back(end);
    return ZLVO_OK;
}

// Lexemes of formula text; names are resolved through env.
int text_lexemes(const char *text, const FormulaEnv &env, std::vector<Lexeme> &lx,
                 std::string &err) {
    const char *s = text;
    size_t i = 0;
    // Takes a 0-based offset and reports it 1-based, like the lexeme positions.
    auto error = [&](const std::string &what, size_t pos) {
        return fail(err, ZLVO_RC_INVALID, format("%s at position %zu", what.c_str(), pos + 1));
    };
    for (;;) {
        while (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n') ++i;
        Lexeme l;
        l.pos = i + 1;
        char ch = s[i];
        // Has to come before the operator lookup: strchr also finds the terminating zero, which
        // would index past the end of opcodes.
        if (ch == '\0') {
            lx.push_back(l);
            return ZLVO_OK;
        }
        const char *ops = "+-*/^";
        const int opcodes[] = {kOpAdd, kOpSub, kOpMul, kOpDiv, kOpPow};
        if (const char *o = strchr(ops, ch)) {
            l.kind = Lx::Op;
            l.code = opcodes[o - ops];
            ++i;
        } else if (ch == '(') {
            l.kind = Lx::LParen, ++i;
        } else if (ch == ')') {
            l.kind = Lx::RParen, ++i;
        } else if (ch == ',') {
            l.kind = Lx::Comma, ++i;
        } else if ((ch >= '0' && ch <= '9') || ch == '.') {
            char *end = nullptr;
            double v = strtod(s + i, &end);
            // Refuses a lone dot, where strtod reads nothing, and numbers like 1e999 that overflow
            // to infinity.
            if (end == s + i || !std::isfinite(v)) return error("invalid number", i);
            // A number must end at a delimiter ("2x" is not a product).
            if (!is_delim_char(*end)) return error("invalid number", i);
            l.kind = Lx::Num;
            l.value = v;
            i = size_t(end - s);
        } else {
            std::string name;
            size_t start = i;
            if (ch == '"') {
                // Everything up to the next quote mark belongs to the name, spaces and operators
                // included.
                const char *close = strchr(s + i + 1, '"');
                if (!close) return error("unterminated quoted name", i);
                name.assign(s + i + 1, close);
                i = size_t(close - s) + 1;
            } else {
                while (!is_delim_char(s[i])) ++i;
                name.assign(s + start, s + i);
            }
            // Looks past blanks for a bracket, since only that separates a function call from a
            // column. i itself stays behind the name.
            size_t j = i;
            while (s[j] == ' ' || s[j] == '\t' || s[j] == '\r' || s[j] == '\n') ++j;
            if (s[j] == '(') {
                // A quoted name never means a built-in, so a user function called log can still be
                // reached as "log"(x). Unquoted, the built-in wins.
                int code = ch == '"' ? -1 : func_code(name);
                if (code >= 0) {
                    l.kind = Lx::Func;
                    l.code = code;
                } else {
                    int uf = env.find_ufunc ? env.find_ufunc(name) : -1;
                    if (uf < 0) return error("unknown function '" + name + "'", start);
                    l.kind = Lx::User;
                    l.code = uf;
                }
            } else {
                int col = env.find_col ? env.find_col(name) : -1;
                // Needed only to choose the message: a known function name without a bracket gets
                // a more helpful one than an unknown column.
                bool is_func = ch != '"' && (func_code(name) >= 0 ||
                                             (env.find_ufunc && env.find_ufunc(name) >= 0));
                if (col < 0 && is_func) return error("expected '(' after a function name", j);
                if (col < 0) return error("unknown column '" + name + "'", start);
                l.kind = Lx::Col;
                l.value = col;
            }
        }
        lx.push_back(l);
    }
}

// ---- output -------------------------------------------------------------------------------

// Writes node n as text (infix tokens when toks is given, else text into s).
class Printer {
  public:
    // Exactly one of s and toks is set. env may be null for token output, which writes indices and
    // needs no names.
    Printer(const Formula &f, const FormulaEnv *env, std::string *s, Tokens *toks)
        : f_(f), env_(env), s_(s), t_(toks) {}

    void node(int n) {
        const Node &d = f_.nodes[size_t(n)];
        switch (d.kind) {
            case NodeKind::Const:
                if (t_) t_->push_back({kTokConst, d.value});
                else *s_ += number_text(d.value);
                return;
            case NodeKind::Col:
                if (t_) t_->push_back({kTokCol, double(d.col)});
                else *s_ += col_text(d.col);
                return;
            case NodeKind::Neg:
                if (t_) t_->push_back({kTokOp, double(kOpNeg)});
                else *s_ += "-";
                // Brackets around sums, products, other negations and negative constants, giving
                // -(a * b) and -(-2); a power needs none, as -x^2 already means -(x^2).
                operand(d.a, prec_of(f_, d.a) <= 3);
                return;
            case NodeKind::Binary: {
                int p = prec_of(f_, n);
                int lp = prec_of(f_, d.a), rp = prec_of(f_, d.b);
                // A power on the left of a power needs brackets, since (a^b)^c without them would
                // read back as a^(b^c).
                operand(d.a, lp < p || (d.code == kOpPow && lp <= p));
                if (t_) t_->push_back({kTokOp, double(d.code)});
                else *s_ += d.code == kOpPow ? "^" : op_text(d.code);
                // On the right, equal precedence needs brackets except for powers: a - (b - c)
                // keeps them and a^b^c does not.
                operand(d.b, rp < p || (rp == p && d.code != kOpPow));
                return;
            }
            case NodeKind::Func:
            case NodeKind::User: {
                if (t_) {
                    t_->push_back({d.kind == NodeKind::Func ? kTokFunc : kTokUser, double(d.code)});
                    t_->push_back({kTokLBracket, 0.0});
                } else {
                    *s_ += d.kind == NodeKind::Func ? func_name(d.code) : ufunc_text(d.code);
                    *s_ += "(";
                }
                // The compiled argument list is already in written order, whatever the order in
                // the postfix tokens was.
                for (int k = 0; k < d.nargs; ++k) {
                    if (k) {
                        if (t_) t_->push_back({kTokDelim, 0.0});
                        else *s_ += ", ";
                    }
                    node(f_.args[size_t(d.argbeg + k)]);
                }
                if (t_) t_->push_back({kTokRBracket, 0.0});
                else *s_ += ")";
                return;
            }
        }
    }

  private:
    // Writes a child node, bracketed when the caller found that its precedence requires it.
    void operand(int n, bool paren) {
        if (paren) {
            if (t_) t_->push_back({kTokLBracket, 0.0});
            else *s_ += "(";
        }
        node(n);
        if (paren) {
            if (t_) t_->push_back({kTokRBracket, 0.0});
            else *s_ += ")";
        }
    }
    std::string col_text(int col) const {
        // Default names count from 1, so column 0 prints as C1. Without an env name, or when the
        // name would not read back to this column, this default is used.
        std::string deflt = "C" + std::to_string(col + 1);
        if (!env_ || !env_->col_name) return deflt;
        return name_text(env_->col_name(col), col, env_->find_col, deflt);
    }
    std::string ufunc_text(int uf) const {
        std::string deflt = "UF" + std::to_string(uf + 1);
        if (!env_ || !env_->ufunc_name) return deflt;
        return name_text(env_->ufunc_name(uf), uf, env_->find_ufunc, deflt);
    }

    const Formula &f_;
    const FormulaEnv *env_;
    std::string *s_;
    Tokens *t_;
};

// Compiles postfix tokens; env == nullptr trusts columns and user functions (tokens made
// from formulas already validated).
int compile_impl(const Tokens &rpn, const FormulaEnv *env, Formula &out, std::string &err) {
    // Built in a local formula and moved to out only at the end, so an error leaves the caller's
    // formula unchanged.
    Formula f;
    f.rpn = rpn;
    std::vector<int> stack;  // node indices, -1 = start of an argument list
    std::vector<int> collected;
    auto bad = [&](size_t k, const std::string &why) {
        return fail(err, ZLVO_RC_INVALID, format("token %zu: %s", k + 1, why.c_str()));
    };
    for (size_t k = 0; k < rpn.size(); ++k) {
        const Token &t = rpn[k];
        Node d;
        switch (t.type) {
            case kTokDelim:
                // Argument separators carry no information in postfix, because the marker and the
                // function token already enclose the arguments.
                continue;
            case kTokConst:
                if (!std::isfinite(t.value)) return bad(k, "constant is not a finite number");
                d.kind = NodeKind::Const;
                d.value = t.value;
                break;
            case kTokCol: {
                // With no columns at all hi is -1 and every column token is refused.
                int64_t hi = env ? int64_t(env->ncols) - 1 : INT32_MAX;
                if (!is_integral_index(t.value, 0, hi))
                    return fail(err, ZLVO_RC_RANGE,
                                format("token %zu: column %g out of range 0..%lld", k + 1, t.value,
                                    (long long)hi));
                d.kind = NodeKind::Col;
                d.col = int(t.value);
                // has_col rises from the columns to every node above them; the reverse pass skips
                // nodes without it.
                d.has_col = true;
                break;
            }
            case kTokArgs:
                stack.push_back(-1);
                continue;
            case kTokOp: {
                if (!is_integral_index(t.value, kOpNeg, kOpSub))
                    return bad(k, format("invalid operator %g", t.value));
                d.code = int(t.value);
                int need = d.code == kOpNeg ? 1 : 2;
                // An operand must be a node and not a marker, so an operator inside an argument
                // list cannot reach values outside it.
                if (int(stack.size()) < need || stack.back() < 0 ||
                    (need == 2 && stack[stack.size() - 2] < 0))
                    return bad(k, "operator without enough operands");
                if (need == 1) {
                    d.kind = NodeKind::Neg;
                    d.a = stack.back();
                    stack.pop_back();
                    d.has_col = f.nodes[size_t(d.a)].has_col;
                } else {
                    d.kind = NodeKind::Binary;
                    // The right operand was pushed last, so it is popped first; swapping the two
                    // would turn a - b into b - a.
                    d.b = stack.back();
                    stack.pop_back();
                    d.a = stack.back();
                    stack.pop_back();
                    d.has_col = f.nodes[size_t(d.a)].has_col || f.nodes[size_t(d.b)].has_col;
                }
                break;
            }
            case kTokFunc:
            case kTokUser: {
                bool user = t.type == kTokUser;
                if (!is_integral_index(t.value, 0, INT32_MAX))
                    return bad(k, format("invalid function index %g", t.value));
                d.code = int(t.value);
                const FuncInfo *fi = user ? nullptr : func_info(d.code);
                if (!user && !fi) return bad(k, format("unknown function %d", d.code));
                collected.clear();
                // Takes everything above the nearest marker as arguments, so nested calls each use
                // their own marker. The argument count follows from the tokens and is checked
                // below.
                while (!stack.empty() && stack.back() >= 0) {
                    collected.push_back(stack.back());
                    stack.pop_back();
                }
                if (stack.empty())
                    return bad(k, "function without a start-of-arguments token before it");
                stack.pop_back();  // the marker
                // Popping reversed the written order.
                if (!args_reversed(t.type, d.code))
                    std::reverse(collected.begin(), collected.end());
                int n = int(collected.size());
                if (user) {
                    // Without an env or its callback the count found is accepted. A negative
                    // answer from the callback means that no such function exists.
                    int want = env && env->ufunc_nargs ? env->ufunc_nargs(d.code) : n;
                    if (want < 0) return bad(k, format("unknown user function %d", d.code));
                    if (n != want)
                        return bad(k, format("user function %d takes %d arguments, %d given", d.code,
                                          want, n));
                    d.kind = NodeKind::User;
                } else {
                    d.kind = NodeKind::Func;
                    if (fi->arity > 0 && n != fi->arity)
                        return bad(k, format("%s takes %d argument%s, %d given", fi->name, fi->arity,
                                          fi->arity == 1 ? "" : "s", n));
                    // Concerns the functions with any number of arguments. User functions never
                    // get here and may take none if registered that way.
                    if (n == 0) return bad(k, format("%s without arguments", fi->name));
                    if (d.code == kFnPwl) {
                        // The count must be odd: one variable plus pairs, so 3 is the least and 4
                        // would leave an x without its y.
                        if (n < 3 || n % 2 == 0)
                            return bad(k, "pwl takes a variable and (x, y) breakpoint pairs");
                        double lastx = -HUGE_VAL;
                        bool constant = true;
                        for (int a = 1; a < n; ++a) {
                            const Node &bp = f.nodes[size_t(collected[size_t(a)])];
                            // The gradient code passes a share only to the variable, so
                            // breakpoints must not contain columns.
                            if (bp.has_col) return bad(k, "pwl breakpoints depend on columns");
                            constant = constant && bp.kind == NodeKind::Const;
                        }
                        // Only x values are compared, at positions 1, 3, 5 and so on, and equal
                        // neighbours are allowed as steps. If some breakpoint is a computed
                        // expression the check is left to evaluation.
                        for (int a = 1; constant && a < n; a += 2) {
                            double x = f.nodes[size_t(collected[size_t(a)])].value;
                            if (x < lastx) return bad(k, "pwl breakpoints decrease in x");
                            lastx = x;
                        }
                    }
                }
                // The arguments occupy nargs consecutive entries of f.args from argbeg on;
                // evaluation stores the partials of user functions under the same positions.
                d.argbeg = int(f.args.size());
                d.nargs = n;
                for (int a : collected) {
                    f.args.push_back(a);
                    d.has_col = d.has_col || f.nodes[size_t(a)].has_col;
                }
                break;
            }
            case kTokLBracket:
            case kTokRBracket:
                return bad(k, "brackets are not allowed in postfix formulas");
            default:
                return bad(k, format("invalid token type %d", t.type));
        }
        // The new node's index replaces its operands on the stack. As operands were added earlier,
        // each node comes after everything it uses and the root comes last, an order the evaluator
        // depends on.
        stack.push_back(int(f.nodes.size()));
        f.nodes.push_back(d);
    }
    // Two leftover values, as in 1 2, or a marker without its function are errors. An empty stack
    // is accepted: no tokens compile to an empty formula.
    if (stack.size() > 1 || (stack.size() == 1 && stack[0] < 0))
        return fail(err, ZLVO_RC_INVALID, "formula does not reduce to a single value");
    // Collected from the nodes, then sorted and made unique, so a column used three times appears
    // once. The difference fallback needs that to give a column just one entry.
    for (const Node &d : f.nodes) {
        if (d.kind == NodeKind::Col) f.cols.push_back(d.col);
        if (d.kind == NodeKind::User) f.ufuncs.push_back(d.code);
    }
    std::sort(f.cols.begin(), f.cols.end());
    f.cols.erase(std::unique(f.cols.begin(), f.cols.end()), f.cols.end());
    std::sort(f.ufuncs.begin(), f.ufuncs.end());
    f.ufuncs.erase(std::unique(f.ufuncs.begin(), f.ufuncs.end()), f.ufuncs.end());
    out = std::move(f);
    return ZLVO_OK;
}

// Compiles without an env, so columns are limited only by INT32_MAX and the argument counts of
// user functions are taken as found.
Formula trusted(const Tokens &rpn) {
    Formula f;
    std::string err;
    compile_impl(rpn, nullptr, f, err);  // made from valid formulas: cannot fail
    return f;
}

}  // namespace

const char *func_name(int code) {
    const FuncInfo *f = func_info(code);
    return f ? f->name : nullptr;
}

int func_code(const std::string &name) {
    // These aliases work in reading only; such a formula prints back with min or max.
    if (name == "and") return kFnMin;
    if (name == "or") return kFnMax;
    for (const auto &f : kFuncs)
        if (name == f.name) return f.code;
    return -1;
}

// True where the postfix form lists the arguments last to first. Popping the stack then restores
// the written order by itself, while compile_impl has to turn round those of the remaining
// functions.
bool args_reversed(int type, int code) {
    if (type == kTokUser) return true;
    return type == kTokFunc && (code == kFnMin || code == kFnMax || code == kFnPwl);
}

int read_tokens(const int *type, const double *value, int64_t n, int parsed, Tokens &rpn,
                std::string &err) {
    // 1 means the tokens are postfix already, 0 that they are infix and must be parsed.
    if (parsed != 0 && parsed != 1)
        return fail(err, ZLVO_RC_INVALID, format("parsed must be 0 or 1, not %d", parsed));
    // A negative n means the caller gives no count; the search for the end token then stops at a
    // fixed limit.
    int64_t limit = n < 0 ? kMaxUncountedTokens : n;
    if (limit > 0 && (!type || !value)) return fail(err, ZLVO_RC_INVALID, "NULL token arrays");
    int64_t end = -1;
    // Stops at the first end token, so the arrays are not read beyond it and later entries are
    // ignored.
    for (int64_t k = 0; k < limit; ++k)
        if (type[k] == kTokEnd) {
            end = k;
            break;
        }
    if (end < 0)
        return fail(err, ZLVO_RC_INVALID,
                    n < 0 ? format("no end token within %lld tokens", (long long)limit)
                          : format("no end token within the %lld tokens given", (long long)n));
    Tokens in;
    in.reserve(size_t(end));
    for (int64_t k = 0; k < end; ++k) in.push_back({type[k], value[k]});
    // Postfix is handed over unchecked here; compile_impl validates it.
    if (parsed == 1) {
        rpn = std::move(in);
        return ZLVO_OK;
    }
    std::vector<Lexeme> lx;
    if (int rc = infix_lexemes(in, lx, err)) return rc;
    Tokens out;
    // A lone end mark means an empty formula. The parser would reject it, so it is bypassed and
    // the postfix stays empty.
    if (lx.size() > 1) {
        Parser ps(lx, "token");
        if (int rc = ps.parse(out, err)) return rc;
    }
    rpn = std::move(out);
    return ZLVO_OK;
}

int compile(const Tokens &rpn, const FormulaEnv &env, Formula &f, std::string &err) {
    return compile_impl(rpn, &env, f, err);
}

// Reading comes first and compilation second; f is assigned only when both succeed.
int formula_from_tokens(const int *type, const double *value, int64_t n, int parsed,
                        const FormulaEnv &env, Formula &f, std::string &err) {
    Tokens rpn;
    if (int rc = read_tokens(type, value, n, parsed, rpn, err)) return rc;
    return compile(rpn, env, f, err);
}

int formula_from_text(const char *text, const FormulaEnv &env, Formula &f, std::string &err) {
    if (!text) return fail(err, ZLVO_RC_INVALID, "NULL formula text");
    std::vector<Lexeme> lx;
    if (int rc = text_lexemes(text, env, lx, err)) return rc;
    Tokens rpn;
    // As with tokens, blank text gives an empty formula and no error.
    if (lx.size() > 1) {
        Parser ps(lx, "position");
        if (int rc = ps.parse(rpn, err)) return rc;
    }
    return compile(rpn, env, f, err);
}

Tokens to_tokens(const Formula &f, int parsed) {
    Tokens t;
    if (parsed == 1) {
        // Returns the stored postfix rather than one rebuilt from the nodes, so separators given
        // in it are preserved too.
        t = f.rpn;
    } else if (!f.empty()) {
        Printer(f, nullptr, nullptr, &t).node(f.root());
    }
    // Appended for empty formulas as well, so the result can always be passed back to read_tokens.
    t.push_back({kTokEnd, 0.0});
    return t;
}

std::string to_text(const Formula &f, const FormulaEnv &env) {
    std::string s;
    if (!f.empty()) Printer(f, &env, &s, nullptr).node(f.root());
    return s;
}

// Works on the postfix: a factor of 3 appends 3 and *, a factor of -1 appends a negation alone,
// and 1 returns a plain copy.
Formula scaled(const Formula &f, double factor) {
    if (factor == 1.0 || f.empty()) return f;
    Tokens t = f.rpn;
    if (factor == -1.0) {
        t.push_back({kTokOp, double(kOpNeg)});
    } else {
        t.push_back({kTokConst, factor});
        t.push_back({kTokOp, double(kOpMul)});
    }
    return trusted(t);
}

// Joins the terms into a single postfix sum. Factors 2 and -3 for f and g give f 2 * g 3 * -, that
// is f * 2 - g * 3.
Formula folded_sum(const std::vector<std::pair<double, const Formula *>> &terms) {
    Tokens t;
    bool first = true;
    for (const auto &term : terms) {
        // Skipped terms must not clear first, or the next term would get an operator with no left
        // operand.
        if (!term.second || term.second->empty()) continue;
        double fac = term.first;
        const Tokens &r = term.second->rpn;
        t.insert(t.end(), r.begin(), r.end());
        // The first term has nothing to be added to, so its sign goes into a negation or its
        // constant factor.
        if (first) {
            if (fac == -1.0) {
                t.push_back({kTokOp, double(kOpNeg)});
            } else if (fac != 1.0) {
                t.push_back({kTokConst, fac});
                t.push_back({kTokOp, double(kOpMul)});
            }
            first = false;
            continue;
        }
        // For later terms the sign moves into the operator and only the size is multiplied, so a
        // factor of -1 costs just a subtraction.
        double mag = std::fabs(fac);
        if (mag != 1.0) {
            t.push_back({kTokConst, mag});
            t.push_back({kTokOp, double(kOpMul)});
        }
        t.push_back({kTokOp, double(std::signbit(fac) ? kOpSub : kOpAdd)});
    }
    return trusted(t);
}

void remap_columns(Formula &f, const std::vector<int> &map) {
    // Column numbers live in three places that must agree: evaluation reads the nodes, scaled and
    // folded_sum rebuild from the postfix, and cols lists the columns in use. map is indexed by
    // the old number and needs an entry for each column used.
    for (Token &t : f.rpn)
        if (t.type == kTokCol) t.value = double(map[size_t(t.value)]);
    for (Node &d : f.nodes)
        if (d.kind == NodeKind::Col) d.col = map[size_t(d.col)];
    for (int &c : f.cols) c = map[size_t(c)];
    // New numbers may change the order, so it is sorted again. Duplicates are not removed, so
    // distinct columns must map to distinct ones.
    std::sort(f.cols.begin(), f.cols.end());
}

}  // namespace nl
}  // namespace zlvo
