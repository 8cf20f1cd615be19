// Formula tokens, text and evaluation on their own (the sources are compiled into the tests:
// gradients have no C entry point).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

#include "nonlinear/eval.h"
#include "nonlinear/formula.h"
#include "zlvo.h"

using namespace zlvo::nl;

namespace {

// Columns x, y, z (0..2) and user functions "hypot" (2 args) and "twice" (1 arg).
FormulaEnv test_env() {
    FormulaEnv e;
    e.ncols = 3;
    // User function 0 takes 2 arguments and 1 takes 1; -1 marks an index that does not exist.
    e.ufunc_nargs = [](int i) { return i == 0 ? 2 : i == 1 ? 1 : -1; };
    // Static, because the lambdas use the array after this function has returned.
    static const char *cols[] = {"x", "y", "z"};
    e.col_name = [](int i) { return std::string(cols[i]); };
    e.find_col = [](const std::string &n) {
        for (int i = 0; i < 3; ++i)
            if (n == cols[i]) return i;
        return -1;
    };
    static const char *ufs[] = {"hypot", "twice"};
    e.ufunc_name = [](int i) { return std::string(ufs[i]); };
    e.find_ufunc = [](const std::string &n) {
        for (int i = 0; i < 2; ++i)
            if (n == ufs[i]) return i;
        return -1;
    };
    return e;
}

// Parses against test_env(). A failure is recorded with its message and does not stop the caller,
// which then works with whatever f holds.
Formula parse(const std::string &text) {
    Formula f;
    std::string err;
    EXPECT_EQ(formula_from_text(text.c_str(), test_env(), f, err), ZLVO_OK) << text << ": " << err;
    return f;
}

double value_at(const Formula &f, const std::vector<double> &x, const UserFuncTable &uf = {}) {
    EvalScratch s;
    std::string err;
    // Starts as NaN so that an evaluation that fails without writing a value cannot pass a numeric
    // comparison in the caller.
    double v = NAN;
    EXPECT_EQ(evaluate(f, x.data(), uf, v, s, err), ZLVO_OK) << err;
    return v;
}

// User functions of the table above: hypot (type 5, own derivatives) and twice (type 2).
int hypot5(const double *x, const double *deltas, double *value, double *derivs, void *ctx) {
    // The context is the call counter of UserFuncs, atomic because the functions also run on
    // several threads at once.
    ++*static_cast<std::atomic<int> *>(ctx);
    double h = std::hypot(x[0], x[1]);
    // A nonzero return reports failure. At the origin the divisions by h below would be 0 / 0.
    if (h == 0.0) return 1;
    *value = h;
    // Null deltas ask for the value alone; otherwise a nonzero entry asks for the derivative in
    // that argument, and the others are left unwritten.
    if (deltas) {
        if (deltas[0] != 0.0) derivs[0] = x[0] / h;
        if (deltas[1] != 0.0) derivs[1] = x[1] / h;
    }
    return 0;
}
double twice2(const double *x, void *ctx) {
    ++*static_cast<std::atomic<int> *>(ctx);
    // The return value carries no status for this kind of function, so failure is signalled
    // through set_function_error() and the value is returned regardless.
    if (x[0] < 0) set_function_error();
    return 2.0 * x[0];
}

// The table's order must match the indices in test_env(): 0 is hypot, 1 is twice. The counter is
// declared first because the table entries take its address, and the kind constant passed beside
// each untyped pointer tells which signature to call it with.
struct UserFuncs {
    std::atomic<int> calls{0};
    UserFuncTable table{std::make_shared<UserFunc>("hypot", kUserFuncDerivs, 2,
                                                   reinterpret_cast<void *>(&hypot5), &calls),
                        std::make_shared<UserFunc>("twice", kUserFuncValue, 1,
                                                   reinterpret_cast<void *>(&twice2), &calls)};
};

// Short aliases that keep the token tables below readable.
constexpr int C = kTokConst, V = kTokCol, U = kTokUser, F = kTokFunc, A = kTokArgs, O = kTokOp;

}  // namespace

// Text and the postfix tokens it stands for (the form the module writes and reads back).
TEST(NonlinearFormula, TextGivesTheGoldenPostfixTokens) {
    // The tables fix both the structure and the argument order. Arguments of max, and, pwl and
    // hypot come out last to first, those of sum first to last. A power groups to the right and
    // binds tighter than the minus in front of it, while a minus on a literal is folded into the
    // constant.
    struct Case {
        const char *text;
        Tokens rpn;
    } cases[] = {
        {"sin(x)", {{A, 0}, {V, 0}, {F, kFnSin}}},
        {"exp(3 * x + 2 * y)",
         {{A, 0}, {C, 3}, {V, 0}, {O, kOpMul}, {C, 2}, {V, 1}, {O, kOpMul}, {O, kOpAdd}, {F, kFnExp}}},
        {"max(x, y, z)", {{A, 0}, {V, 2}, {V, 1}, {V, 0}, {F, kFnMax}}},
        {"and(x, y)", {{A, 0}, {V, 1}, {V, 0}, {F, kFnMin}}},
        {"x ^ 2", {{V, 0}, {C, 2}, {O, kOpPow}}},
        {"x + y + z + x + y",
         {{V, 0}, {V, 1}, {O, kOpAdd}, {V, 2}, {O, kOpAdd}, {V, 0}, {O, kOpAdd}, {V, 1}, {O, kOpAdd}}},
        {"pwl(x, 0, 1, 2, 5)", {{A, 0}, {C, 5}, {C, 2}, {C, 1}, {C, 0}, {V, 0}, {F, kFnPwl}}},
        {"hypot(x, y + 1)", {{A, 0}, {V, 1}, {C, 1}, {O, kOpAdd}, {V, 0}, {U, 0}}},
        {"sum(x, y, 3)", {{A, 0}, {V, 0}, {V, 1}, {C, 3}, {F, kFnSum}}},
        {"-x ^ 2", {{V, 0}, {C, 2}, {O, kOpPow}, {O, kOpNeg}}},
        {"-3 * x", {{C, -3}, {V, 0}, {O, kOpMul}}},
        {"x ^ -2", {{V, 0}, {C, -2}, {O, kOpPow}}},
        {"2 ^ 3 ^ x", {{C, 2}, {C, 3}, {V, 0}, {O, kOpPow}, {O, kOpPow}}},
        {"x - (y - z)", {{V, 0}, {V, 1}, {V, 2}, {O, kOpSub}, {O, kOpSub}}},
        {"\"x\" / twice(y)", {{V, 0}, {A, 0}, {V, 1}, {U, 1}, {O, kOpDiv}}},
    };
    for (const Case &c : cases) {
        Formula f = parse(c.text);
        Tokens want = c.rpn;
        // The end token is appended here so the table rows can leave it out.
        want.push_back({kTokEnd, 0});
        // The second argument of to_tokens() selects the form: 1 is postfix, 0 is infix.
        EXPECT_EQ(to_tokens(f, 1), want) << c.text;
    }
}

// Postfix -> text -> postfix and postfix -> infix tokens -> postfix give the same tokens.
TEST(NonlinearFormula, TextAndInfixRoundTrips) {
    // Many of these break if a parenthesis is dropped or the grouping changes: x - (y + z), (x ^
    // y) ^ z, (-x) ^ 2, x * (-2.5). The numbers such as 1e-07 and 123456789.123 check that
    // constants print without loss.
    const char *texts[] = {"sin(x)",
                           "exp(3 * x + 2 * y)",
                           "max(x, y, z) - min(x, 2)",
                           "(x + y) * (y - z) / (x * y)",
                           "x - (y + z)",
                           "(x ^ y) ^ z",
                           "x ^ (-y)",
                           "(-x) ^ 2",
                           "-(-x)",
                           "-(x * y)",
                           "x * (-2.5)",
                           "(-3) ^ 2",
                           "pwl(x, -1, 2, 0, 0, 4, 1e-07)",
                           "hypot(x, twice(y)) + prod(x, y, z) * sum(z)",
                           "log10(x) + log(y) + sqrt(z) + abs(x) + sign(y) + erf(z) + erfc(x)",
                           "tan(x) + asin(y) + acos(z) + atan(x) + cos(0.1)",
                           "0.1 + 1e+300 * x + 123456789.123"};
    for (const char *t : texts) {
        Formula f = parse(t);
        std::string printed = to_text(f, test_env());
        Formula g = parse(printed);
        // Compares tokens, not text, since the printed form may differ in spacing or parentheses
        // from the input. Printing the reparsed formula must then give the same text again.
        EXPECT_EQ(to_tokens(g, 1), to_tokens(f, 1)) << t << " printed as " << printed;
        EXPECT_EQ(to_text(g, test_env()), printed);

        Tokens infix = to_tokens(f, 0);
        std::vector<int> ty;
        std::vector<double> va;
        // The token reader takes types and values as two parallel arrays, so the pairs are split.
        for (const Token &k : infix) ty.push_back(k.type), va.push_back(k.value);
        Formula h;
        std::string err;
        ASSERT_EQ(formula_from_tokens(ty.data(), va.data(), int64_t(ty.size()), 0, test_env(), h, err),
                  ZLVO_OK)
            << t << ": " << err;
        EXPECT_EQ(to_tokens(h, 1), to_tokens(f, 1)) << t;
    }
    // Names that are no plain identifiers are quoted; the quotes read back.
    FormulaEnv env = test_env();
    // "x-1" would read as a subtraction if printed bare, so the printer has to quote it and the
    // parser has to look up the quoted name as one column.
    env.col_name = [](int i) { return std::string(i == 0 ? "x-1" : i == 1 ? "y" : "z"); };
    env.find_col = [](const std::string &n) { return n == "x-1" ? 0 : n == "y" ? 1 : -1; };
    Formula f;
    std::string err;
    ASSERT_EQ(formula_from_text("\"x-1\" * y", env, f, err), ZLVO_OK) << err;
    EXPECT_EQ(to_text(f, env), "\"x-1\" * y");
    // Without names, default names.
    EXPECT_EQ(to_text(f, FormulaEnv()), "C1 * C2");
}

TEST(NonlinearFormula, ParseErrorsNameThePosition) {
    // Positions count from 1: "x +" has three characters, so its missing operand is reported at 4,
    // just past the end.
    struct Case {
        const char *text;
        const char *msg;
    } cases[] = {
        {"x +", "unexpected end of formula at position 4"},
        {"x + w", "unknown column 'w' at position 5"},
        {"foo(x)", "unknown function 'foo' at position 1"},
        {"sin x", "expected '(' after a function name at position 5"},
        {"(x + y", "expected ')' at position 7"},
        {"2x", "invalid number at position 1"},
        {"x y", "unexpected input at position 3"},
        {"max(x,, y)", "expected a number, column, function or '(' at position 7"},
        {"sin(x, y)", "sin takes 1 argument, 2 given"},
        {"twice(x, y)", "user function 1 takes 1 arguments, 2 given"},
        {"pwl(x, 1, 2, 0, 3)", "pwl breakpoints decrease in x"},
        {"pwl(x, 1, 2, 3)", "pwl takes a variable and (x, y) breakpoint pairs"},
        {"pwl(x, y, 2)", "pwl breakpoints depend on columns"},
        {"\"x", "unterminated quoted name at position 1"},
    };
    for (const Case &c : cases) {
        Formula f;
        std::string err;
        EXPECT_EQ(formula_from_text(c.text, test_env(), f, err), ZLVO_RC_INVALID) << c.text;
        EXPECT_NE(err.find(c.msg), std::string::npos) << c.text << ": " << err;
    }
    // 5000 open parentheses must hit a nesting limit and not exhaust the stack of a recursive
    // parser. The message names the depth, not the missing ')'.
    std::string deep(5000, '(');
    Formula f;
    std::string err;
    EXPECT_EQ(formula_from_text((deep + "x").c_str(), test_env(), f, err), ZLVO_RC_INVALID);
    EXPECT_NE(err.find("nested too deeply"), std::string::npos);
    // An empty text is an empty formula.
    EXPECT_EQ(formula_from_text("  ", test_env(), f, err), ZLVO_OK);
    EXPECT_TRUE(f.empty());
}

// Hostile token runs are refused with a reason; nothing is read past the count.
TEST(NonlinearFormula, InvalidTokensAreRefused) {
    // Each run ends with type 0, the end token. n is the count handed over and may be smaller than
    // the arrays: {V, V, O, 0} with n = 3 hides the end token, which must be reported and not
    // read.
    struct Case {
        std::vector<int> type;
        std::vector<double> value;
        int64_t n;
        // 1 reads the run as postfix, 0 as infix; the case with 2 checks that other values are
        // refused. The brackets are an error in postfix and legal in infix, where the last case
        // then lacks its closing one.
        int parsed;
        // A column value that is too large, negative or fractional gives the range code; the other
        // defects give the invalid code.
        int rc;
        const char *msg;
    } cases[] = {
        {{V, V, 0}, {0, 1, 0}, 3, 1, ZLVO_RC_INVALID, "does not reduce to a single value"},
        {{V, O, 0}, {0, kOpAdd, 0}, 3, 1, ZLVO_RC_INVALID, "without enough operands"},
        {{V, F, 0}, {0, kFnSin, 0}, 3, 1, ZLVO_RC_INVALID, "without a start-of-arguments"},
        {{A, V, V, F, 0}, {0, 0, 1, kFnExp, 0}, 5, 1, ZLVO_RC_INVALID, "exp takes 1 argument"},
        {{A, F, 0}, {0, kFnMax, 0}, 3, 1, ZLVO_RC_INVALID, "max without arguments"},
        {{V, 0}, {3, 0}, 2, 1, ZLVO_RC_RANGE, "column 3 out of range 0..2"},
        {{V, 0}, {0.5, 0}, 2, 1, ZLVO_RC_RANGE, "column 0.5"},
        {{V, 0}, {-1, 0}, 2, 1, ZLVO_RC_RANGE, "column -1"},
        {{A, V, U, 0}, {0, 0, 7, 0}, 4, 1, ZLVO_RC_INVALID, "unknown user function 7"},
        {{A, V, F, 0}, {0, 0, 99, 0}, 4, 1, ZLVO_RC_INVALID, "unknown function 99"},
        {{V, O, 0}, {0, 7, 0}, 3, 1, ZLVO_RC_INVALID, "invalid operator 7"},
        {{C, 0}, {NAN, 0}, 2, 1, ZLVO_RC_INVALID, "not a finite number"},
        {{kTokLBracket, V, kTokRBracket, 0}, {0, 0, 0, 0}, 4, 1, ZLVO_RC_INVALID, "brackets"},
        {{77, 0}, {0, 0}, 2, 1, ZLVO_RC_INVALID, "invalid token type 77"},
        {{V, V, O, 0}, {0, 1, kOpAdd, 0}, 3, 1, ZLVO_RC_INVALID, "no end token within the 3"},
        {{V, O, V, 0}, {0, kOpAdd, 1, 0}, 4, 2, ZLVO_RC_INVALID, "parsed must be 0 or 1"},
        {{kTokLBracket, V, O, V, 0}, {0, 0, kOpAdd, 1, 0}, 5, 0, ZLVO_RC_INVALID, "expected ')'"},
    };
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        const Case &c = cases[k];
        Formula f;
        std::string err;
        EXPECT_EQ(formula_from_tokens(c.type.data(), c.value.data(), c.n, c.parsed, test_env(), f,
                                      err),
                  c.rc)
            << k;
        EXPECT_NE(err.find(c.msg), std::string::npos) << k << ": " << err;
    }
}

TEST(NonlinearFormula, EveryBuiltInEvaluates) {
    // One point for all cases: x = 0.5, y = -2, z = 3. So "-y ^ 2" is -((-2) ^ 2) = -4, whereas
    // the parenthesised (-2) ^ 3 keeps its sign inside and gives -8.
    std::vector<double> x = {0.5, -2.0, 3.0};
    struct Case {
        const char *text;
        double want;
    } cases[] = {
        {"log10(z)", std::log10(3.0)}, {"log(z)", std::log(3.0)},  {"exp(y)", std::exp(-2.0)},
        {"abs(y)", 2.0},               {"sqrt(z)", std::sqrt(3.0)}, {"sin(x)", std::sin(0.5)},
        {"cos(x)", std::cos(0.5)},     {"tan(x)", std::tan(0.5)},   {"asin(x)", std::asin(0.5)},
        {"acos(x)", std::acos(0.5)},   {"atan(y)", std::atan(-2.0)}, {"min(x, y, z)", -2.0},
        {"max(x, y, z)", 3.0},         {"and(1, 0)", 0.0},          {"or(1, 0)", 1.0},
        {"sum(x, y, z)", 1.5},         {"prod(x, y, z)", -3.0},     {"sign(y)", -1.0},
        {"sign(0)", 0.0},              {"erf(x)", std::erf(0.5)},   {"erfc(x)", std::erfc(0.5)},
        {"x - y / z ^ 2", 0.5 + 2.0 / 9.0},                        {"-y ^ 2", -4.0},
        {"(-2) ^ 3", -8.0}};
    for (const Case &c : cases) EXPECT_NEAR(value_at(parse(c.text), x), c.want, 1e-14) << c.text;
}

// Piecewise-linear: exact at breakpoints (the last one included), linear between them,
// extrapolated along the first and last segments, right-continuous at steps.
TEST(NonlinearFormula, PwlAtAndBeyondItsBreakpoints) {
    // The breakpoints are (0, 0), (1, 2) and (3, 3). Beyond the ends the nearest segment goes on:
    // at 5 the value is 3 + 0.5 * 2 = 4, at -1 it is 0 - 2 * 1 = -2.
    Formula f = parse("pwl(x, 0, 0, 1, 2, 3, 3)");  // slopes 2 then 0.5
    struct Case {
        double x, want;
    } cases[] = {{0, 0}, {0.5, 1}, {1, 2}, {2, 2.5}, {3, 3}, {5, 4}, {-1, -2}};
    for (const Case &c : cases) EXPECT_DOUBLE_EQ(value_at(f, {c.x, 0, 0}), c.want) << c.x;
    // Two breakpoints share x = 1; the later one gives the value there, so 1 maps to 5 and not to
    // 1.
    Formula step = parse("pwl(x, 0, 0, 1, 1, 1, 5, 2, 5)");  // jump at 1, flat after
    EXPECT_DOUBLE_EQ(value_at(step, {0.5, 0, 0}), 0.5);
    EXPECT_DOUBLE_EQ(value_at(step, {1, 0, 0}), 5.0);
    EXPECT_DOUBLE_EQ(value_at(step, {2, 0, 0}), 5.0);
    EXPECT_DOUBLE_EQ(value_at(step, {9, 0, 0}), 5.0);
    // The vertical last step has no slope to extend, so the slope 1 of the segment before it is
    // used from the top of the step: 7 + 1 * (2 - 1) = 8.
    Formula last_step = parse("pwl(x, 0, 0, 1, 1, 1, 7)");  // ends with a step
    EXPECT_DOUBLE_EQ(value_at(last_step, {1, 0, 0}), 7.0);
    EXPECT_DOUBLE_EQ(value_at(last_step, {2, 0, 0}), 8.0);
    // One breakpoint has no slope on either side, so the function is constant.
    Formula single = parse("pwl(x, 1, 4)");
    EXPECT_DOUBLE_EQ(value_at(single, {-3, 0, 0}), 4.0);
}

TEST(NonlinearFormula, DomainErrorsFailCleanly) {
    // With y = -2 and z = 3 each text leaves its function's domain, divides by zero or, as
    // exp(1000) does, overflows a double.
    const char *texts[] = {"log(y)", "log10(0)", "sqrt(y)", "asin(z)", "acos(y)", "x / (z - 3)",
                           "y ^ 0.5", "0 ^ -1",  "exp(1000)"};
    for (const char *t : texts) {
        Formula f = parse(t);
        EvalScratch s;
        std::string err;
        // The marker must still be there after the failure: the output is written only on success.
        double v = 123.0;
        EXPECT_EQ(evaluate(f, std::vector<double>{0.5, -2.0, 3.0}.data(), {}, v, s, err),
                  ZLVO_RC_FAIL)
            << t;
        EXPECT_FALSE(err.empty()) << t;
        EXPECT_EQ(v, 123.0) << t;
    }
}

// Gradients against central differences at random points, user functions included.
TEST(NonlinearFormula, GradientsMatchFiniteDifferences) {
    UserFuncs uf;
    const char *texts[] = {
        "exp(3 * x + 2 * y) / (1 + z ^ 2)", "sin(x) * cos(y) - tan(z / 4)",
        "log(x) + log10(y) + sqrt(z)",       "x ^ y",
        "atan(x * y) + asin(z / 4) + acos(x / 4)", "erf(x) * erfc(y)",
        "abs(x - 2 * y) + max(x, y, z) - min(x, z)", "prod(x, y, z) + sum(x, x, y)",
        "pwl(x, 0, 0, 1, 2, 5, 3) * y",      "hypot(x, y * z) + twice(x * y)",
        "-(x * y) ^ 2 / z",                  "sign(x) * y"};
    // A fixed seed gives the same sequence of points on each run with the same library.
    std::mt19937 rng(7);
    // The range 0.2 to 1.8 keeps log, sqrt and x ^ y defined and z / 4 well inside the domain of
    // asin, also after a step of 1e-6 to either side.
    std::uniform_real_distribution<double> u(0.2, 1.8);
    for (const char *t : texts) {
        Formula f = parse(t);
        for (int trial = 0; trial < 5; ++trial) {
            std::vector<double> x = {u(rng), u(rng), u(rng)};
            std::vector<std::pair<int, double>> g;
            EvalScratch s;
            std::string err;
            double v;
            // The factor 2.0 scales the gradient only; v is compared with the unscaled value
            // below, and the differences are doubled to match.
            ASSERT_EQ(evaluate_gradient(f, x.data(), uf.table, EvalOptions(), 2.0, v, g, s, err),
                      ZLVO_OK)
                << t << ": " << err;
            EXPECT_NEAR(v, value_at(f, x, uf.table), 1e-13);
            double dense[3] = {0, 0, 0};
            // Entries are added up per column, so the check holds even if a column occurs more
            // than once in the sparse gradient.
            for (const auto &p : g) dense[p.first] += p.second;
            for (int c = 0; c < 3; ++c) {
                std::vector<double> up = x, down = x;
                double h = 1e-6;
                up[size_t(c)] += h, down[size_t(c)] -= h;
                // Central difference, whose truncation error shrinks with h squared. The tolerance
                // is relative for slopes above 1 and absolute below.
                double fd = (value_at(f, up, uf.table) - value_at(f, down, uf.table)) / (2 * h);
                EXPECT_NEAR(dense[c], 2.0 * fd, 1e-5 * std::max(1.0, std::fabs(fd)))
                    << t << " column " << c;
            }
        }
    }
}

// Where an exact derivative is not finite the formula is differenced instead.
TEST(NonlinearFormula, NonFiniteDerivativesFallBackToDifferences) {
    // At x = y = 0 the chain rule for the first root multiplies an infinite outer derivative by a
    // zero inner one. The root of z is smooth there, with slope 1 / (2 * 2) = 0.25 at z = 4.
    Formula f = parse("sqrt(x ^ 2 + y ^ 2) + sqrt(z)");
    std::vector<double> x = {0.0, 0.0, 4.0};
    std::vector<std::pair<int, double>> g;
    EvalScratch s;
    std::string err;
    double v;
    ASSERT_EQ(evaluate_gradient(f, x.data(), {}, EvalOptions(), 1.0, v, g, s, err), ZLVO_OK) << err;
    EXPECT_DOUBLE_EQ(v, 2.0);
    for (const auto &p : g) {
        EXPECT_TRUE(std::isfinite(p.second));
        if (p.first == 2) EXPECT_NEAR(p.second, 0.25, 1e-6);
        else EXPECT_NEAR(p.second, 0.0, 1e-6);
    }
}

TEST(NonlinearFormula, UserFunctionsReceiveTheirArgumentsInOrderAndFailCleanly) {
    UserFuncs uf;
    // hypot(x, y + 1) is written with its arguments reversed; the function gets (x, y + 1).
    Formula f = parse("hypot(z, y + 1) - twice(x)");
    // hypot(3, 3 + 1) = 5 and twice(0.5) = 1.
    EXPECT_DOUBLE_EQ(value_at(f, {0.5, 3.0, 3.0}, uf.table), 5.0 - 1.0);
    EvalScratch s;
    std::string err;
    double v;
    // twice() raises the thread's function error for negative arguments.
    EXPECT_EQ(evaluate(f, std::vector<double>{-1.0, 3.0, 3.0}.data(), uf.table, v, s, err),
              ZLVO_RC_FAIL);
    EXPECT_NE(err.find("'twice' reported a failure"), std::string::npos) << err;
    // The flag does not stick to the next evaluation on this thread.
    EXPECT_DOUBLE_EQ(value_at(f, {1.0, 3.0, 3.0}, uf.table), 3.0);
    // hypot() returns 1 at the origin.
    EXPECT_EQ(evaluate(f, std::vector<double>{1.0, -1.0, 0.0}.data(), uf.table, v, s, err),
              ZLVO_RC_FAIL);
    EXPECT_NE(err.find("'hypot' reported a failure"), std::string::npos) << err;
    // Derivatives of a type-5 function come from the function unless told otherwise.
    std::vector<std::pair<int, double>> g;
    // The loop runs once with hypot's own derivatives and once with them switched off; both must
    // agree with 3/5 and 4/5. Adding the two entries makes the check independent of their order.
    EvalOptions fd;
    fd.user_derivatives = false;
    for (const EvalOptions &opt : {EvalOptions(), fd}) {
        // The vector is shared by both passes, so it is emptied before the size check.
        g.clear();
        ASSERT_EQ(evaluate_gradient(parse("hypot(x, y)"), std::vector<double>{3.0, 4.0, 0}.data(),
                                    uf.table, opt, 1.0, v, g, s, err),
                  ZLVO_OK);
        ASSERT_EQ(g.size(), 2u);
        EXPECT_NEAR(g[0].second + g[1].second, 0.6 + 0.8, 1e-8);
    }
    // A killed function is never called again and fails with "not supported".
    int before = uf.calls.load();
    // The second table entry is twice. In this formula hypot is evaluated before it, so exactly
    // one more call is counted before the evaluation stops.
    uf.table[1]->kill();
    EXPECT_EQ(evaluate(f, std::vector<double>{1.0, 3.0, 3.0}.data(), uf.table, v, s, err),
              ZLVO_RC_UNSUPPORTED);
    EXPECT_EQ(uf.calls.load(), before + 1);  // hypot ran, twice did not
}

TEST(NonlinearFormula, UserFunctionsEvaluateOnManyThreadsAtOnce) {
    UserFuncs uf;
    Formula f = parse("hypot(x, y) * twice(z)");
    constexpr int kThreads = 8, kEvals = 2000;
    std::atomic<int> wrong{0};
    std::vector<std::thread> ts;
    // The thread number is captured by value, because the loop variable changes while the thread
    // is already running.
    for (int t = 0; t < kThreads; ++t)
        ts.emplace_back([&, t] {
            // Scratch space and error text are per thread; the formula and the function table are
            // shared by all of them.
            EvalScratch s;
            std::string err;
            for (int k = 0; k < kEvals; ++k) {
                // With z = -1, twice raises the function error. Alternating good and failing
                // evaluations on eight threads shows whether the flag leaks into another thread or
                // into the next evaluation.
                double z = (k % 2 == 0) ? 1.0 + t : -1.0;  // odd evaluations fail
                std::vector<double> x = {3.0, 4.0, z};
                double v = 0.0;
                int rc = evaluate(f, x.data(), uf.table, v, s, err);
                // hypot(3, 4) is 5 and twice(z) is 2z, so the product is 10z; these are small
                // whole numbers, which makes exact comparison possible.
                bool ok = (z > 0) ? (rc == ZLVO_OK && v == 10.0 * z) : rc == ZLVO_RC_FAIL;
                if (!ok) ++wrong;
            }
        });
    for (auto &t : ts) t.join();
    EXPECT_EQ(wrong.load(), 0);
    // Failing evaluations count too, as twice is called before it reports its error: 2 functions *
    // 8 threads * 2000 evaluations = 32000 calls.
    EXPECT_EQ(uf.calls.load(), 2 * kThreads * kEvals);
}

TEST(NonlinearFormula, FoldedSumsAndScaling) {
    Formula a = parse("sin(x)"), b = parse("cos(y)"), c = parse("z");
    // A coefficient of 1 adds no factor, a negative one turns into a subtraction of its magnitude,
    // and other magnitudes follow the term as a product. The two terms built from a are kept
    // apart, not merged into one.
    Formula s = folded_sum({{1.0, &a}, {-1.0, &b}, {-2.5, &c}, {3.0, &a}});
    EXPECT_EQ(to_text(s, test_env()), "sin(x) - cos(y) - z * 2.5 + sin(x) * 3");
    std::vector<double> x = {0.3, 0.7, 1.1};
    // The two sine terms add up to 1 + 3 = 4, and the z term is 2.5 * 1.1 = 2.75.
    EXPECT_NEAR(value_at(s, x), 4 * std::sin(0.3) - std::cos(0.7) - 2.75, 1e-15);
    // A leading term has nothing to be subtracted from, so its -1 becomes a negation.
    EXPECT_EQ(to_text(folded_sum({{-1.0, &a}}), test_env()), "-sin(x)");
    EXPECT_TRUE(folded_sum({}).empty());
    EXPECT_EQ(to_text(scaled(b, 4.0), test_env()), "cos(y) * 4");
}
