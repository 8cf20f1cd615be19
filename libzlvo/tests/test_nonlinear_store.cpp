// The nonlinear store through the C API: formulas and SLP coefficients in and out, summing,
// renumbering on deletions, user functions and their lifetime, copies, hostile arguments.
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fixture.h"

namespace {

constexpr int NOCOL = ZLVO_FORMULA_NOCOL;
constexpr int V = 10, C = 1, A = 22, F = 12, O = 31, U = 11;

// A problem with 3 columns (x, y, z) in [0, 10], 3 empty rows and an attached S.
class NlTest : public ProbTest {
  protected:
    void SetUp() override {
        ProbTest::SetUp();
        add_cols(3);
        const char *names = "x\0y\0z";
        ASSERT_EQ(ZLVOaddnames(p, ZLVO_NAMES_COLUMNS, names, 0, 2), 0);
        char types[] = "LLL";
        double rhs[] = {0, 0, 0};
        ASSERT_EQ(ZLVOaddrows64(p, 3, 0, types, rhs, nullptr, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(ZSLPcreateprob(&s, &p), 0);
    }
    void TearDown() override {
        if (s) {
            EXPECT_EQ(ZSLPdestroyprob(s), 0);
        }
        ProbTest::TearDown();
    }
    std::string slperror(ZSLPprob h = nullptr) {
        char buf[512];
        int code = 0;
        ZSLPgetlasterror(h ? h : s, &code, buf);
        return buf;
    }
    std::string formula_text(int row) {
        int n = -1;
        EXPECT_EQ(ZLVOnlpgetformulastr(p, row, nullptr, 0, &n), 0);
        std::string buf(size_t(n) + 1, '\0');
        EXPECT_EQ(ZLVOnlpgetformulastr(p, row, &buf[0], n + 1, nullptr), 0);
        buf.resize(size_t(n));
        return buf;
    }
    std::string coef_text(int row, int col, double *factor = nullptr) {
        int n = -1;
        EXPECT_EQ(ZLVOslpgetcoefstr(p, row, col, nullptr, nullptr, 0, &n), 0) << lasterror();
        std::string buf(size_t(n) + 1, '\0');
        EXPECT_EQ(ZLVOslpgetcoefstr(p, row, col, factor, &buf[0], n + 1, &n), 0);
        buf.resize(size_t(n));
        return buf;
    }
    // Value of text at the point given as initial values.
    double eval_text(const std::string &text, const std::vector<double> &x) {
        int cols[] = {0, 1, 2};
        EXPECT_EQ(ZLVOnlpsetinitval(p, 3, cols, x.data()), 0);
        int n = 0;
        EXPECT_EQ(ZLVOnlpchgformulastr(p, 2, text.c_str()), 0) << lasterror();
        std::vector<int> ty(64);
        std::vector<double> va(64);
        EXPECT_EQ(ZLVOnlpgetformula(p, 2, 1, 64, &n, ty.data(), va.data()), 0);
        double r = NAN;
        EXPECT_EQ(ZLVOnlpevaluateformula_witharraysizes(p, 1, ty.data(), n, va.data(), n, &r), 0)
            << lasterror();
        return r;
    }
    ZSLPprob s = nullptr;
};

// Adds factor * f into (row, col) with postfix tokens.
int addcoef(ZSLPprob s, int row, int col, double factor, std::vector<int> ty,
            std::vector<double> va) {
    ty.push_back(0), va.push_back(0);
    int start[] = {0, int(ty.size())};
    return ZSLPaddcoefs(s, 1, &row, &col, &factor, start, 1, ty.data(), va.data());
}

double g_x_seen[2];
std::atomic<int> g_calls{0};
double ufunc_diff(const double *x, void *ctx) {
    ++g_calls;
    g_x_seen[0] = x[0], g_x_seen[1] = x[1];
    if (x[0] > 100) ZSLPsetfunctionerror(static_cast<ZSLPprob>(ctx));
    return x[0] - x[1];
}
int ufunc_sq(const double *x, const double *deltas, double *value, double *derivs, void *) {
    ++g_calls;
    if (x[0] < 0) return 1;
    *value = x[0] * x[0];
    if (deltas && deltas[0] != 0.0) derivs[0] = 2 * x[0];
    return 0;
}

}  // namespace

// Duplicate (row, column) entries in one call and repeated additions are summed, for SLP
// coefficients and for the row formula alike.
TEST_F(NlTest, DuplicatesAreSummedNeverOverwritten) {
    int rows[] = {0, 0, 0, 0};
    int cols[] = {1, 1, NOCOL, NOCOL};
    double fac[] = {2.0, 3.0, 1.0, -1.0};
    // sin(x), x, exp(z), cos(y): back to back, no start array.
    int ty[] = {A, V, F, 0, V, 0, A, V, F, 0, A, V, F, 0};
    double va[] = {0, 0, 27, 0, 0, 0, 0, 2, 16, 0, 0, 1, 28, 0};
    ASSERT_EQ(ZSLPaddcoefs(s, 4, rows, cols, fac, nullptr, 1, ty, va), 0) << slperror();
    ASSERT_EQ(addcoef(s, 0, 1, 0.5, {V}, {2}), 0);
    double factor = 0;
    EXPECT_EQ(coef_text(0, 1, &factor), "sin(x) * 2 + x * 3 + z * 0.5");
    EXPECT_EQ(factor, 1.0);
    EXPECT_EQ(formula_text(0), "exp(z) - cos(y)");

    std::vector<double> x = {0.3, 0.7, 1.1};
    int all[] = {0, 1, 2};
    ASSERT_EQ(ZLVOnlpsetinitval(p, 3, all, x.data()), 0);
    double v = 0;
    ASSERT_EQ(ZLVOslpevaluatecoef(p, 0, 1, &v), 0);
    EXPECT_NEAR(v, 2 * std::sin(0.3) + 3 * 0.3 + 0.5 * 1.1, 1e-15);
    ASSERT_EQ(ZLVOslpevaluatecoef(p, 0, NOCOL, &v), 0);
    EXPECT_NEAR(v, std::exp(1.1) - std::cos(0.7), 1e-15);

    // One coefficient keeps its factor and formula as given.
    ASSERT_EQ(addcoef(s, 1, 2, 4.0, {A, V, F}, {0, 1, 16}), 0);
    int m = 0;
    ASSERT_EQ(ZLVOslpgetcoefformula(p, 1, 2, &factor, 1, 0, &m, nullptr, nullptr), 0);
    EXPECT_EQ(m, 4);
    std::vector<int> gt(static_cast<size_t>(m));
    std::vector<double> gv(static_cast<size_t>(m));
    ASSERT_EQ(ZLVOslpgetcoefformula(p, 1, 2, &factor, 1, m, &m, gt.data(), gv.data()), 0);
    EXPECT_EQ(factor, 4.0);
    EXPECT_EQ(gt, (std::vector<int>{A, V, F, 0}));
    EXPECT_EQ(gv, (std::vector<double>{0, 1, 16, 0}));

    // Listing: R entries as (row, -1000); counts of rows with formulas / coefficients.
    int n = 0;
    ASSERT_EQ(ZLVOslpgetcoefs(p, &n, nullptr, nullptr), 0);
    ASSERT_EQ(n, 3);
    std::vector<int> lr(3), lc(3);
    ASSERT_EQ(ZLVOslpgetcoefs(p, &n, lr.data(), lc.data()), 0);
    EXPECT_EQ(lr, (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(lc, (std::vector<int>{NOCOL, 1, 2}));
    int a = -1;
    ASSERT_EQ(ZSLPgetintattrib(s, ZLVO_NLPCOEFROWS, &a), 0);
    EXPECT_EQ(a, 2);
    ASSERT_EQ(ZSLPgetintattrib(s, ZLVO_NLPFORMULAROWS, &a), 0);
    EXPECT_EQ(a, 1);

    // Replacing keeps the factor when none is given; deleting (row, -1000) drops R.
    int t2[] = {V, 0};
    double v2[] = {0, 0};
    ASSERT_EQ(ZLVOslpchgcoef(p, 1, 2, nullptr, 1, t2, v2), 0);
    EXPECT_EQ(coef_text(1, 2, &factor), "x");
    EXPECT_EQ(factor, 4.0);
    int dr[] = {0}, dc[] = {NOCOL};
    ASSERT_EQ(ZSLPdelcoefs(s, 1, dr, dc), 0);
    ASSERT_EQ(ZLVOnlpgetformula(p, 0, 1, 0, &n, nullptr, nullptr), 0);
    EXPECT_EQ(n, 1);  // just the end token
    ASSERT_EQ(ZSLPdelcoefs(s, -1, nullptr, nullptr), 0);
    ASSERT_EQ(ZSLPgetcoefs(s, &n, nullptr, nullptr), 0);
    EXPECT_EQ(n, 0);
}

TEST_F(NlTest, RowFormulasInAllForms) {
    // Shared starts: rows 0 and 2 get the same formula; adding to a row sums.
    int rows[] = {0, 2, 0};
    int start[] = {0, 0, 4, 7};
    int ty[] = {A, V, F, 0, V, V, O, 0};
    double va[] = {0, 1, 18, 0, 0, 2, 3, 0};
    ASSERT_EQ(ZLVOnlpaddformulas_witharraysizes(p, 3, rows, 3, start, 4, 1, ty, 8, va, 8), 0)
        << lasterror();
    EXPECT_EQ(formula_text(0), "sqrt(y) + x * z");
    EXPECT_EQ(formula_text(2), "sqrt(y)");
    int n = 0;
    std::vector<int> fr(4);
    ASSERT_EQ(ZLVOnlpgetformularows_witharraysizes(p, &n, fr.data(), 4), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(fr[0], 0);
    EXPECT_EQ(fr[1], 2);
    // Text replaces R; infix tokens come out with brackets and delimiters.
    ASSERT_EQ(ZLVOnlpchgformulastr(p, 1, "max(x, y * 2) / (1 + z)"), 0) << lasterror();
    ASSERT_EQ(ZLVOnlpgetformula(p, 1, 0, 0, &n, nullptr, nullptr), 0);
    std::vector<int> it(static_cast<size_t>(n));
    std::vector<double> iv(static_cast<size_t>(n));
    ASSERT_EQ(ZLVOnlpgetformula_witharraysizes(p, 1, 0, n, &n, it.data(), n, iv.data(), n), 0);
    EXPECT_EQ(it, (std::vector<int>{F, 21, V, 24, V, O, C, 23, O, 21, C, O, V, 23, 0}));
    // Those infix tokens read back to the same formula.
    ASSERT_EQ(ZLVOnlpchgformula_witharraysizes(p, 2, 0, it.data(), n, iv.data(), n), 0)
        << lasterror();
    EXPECT_EQ(formula_text(2), "max(x, y * 2) / (1 + z)");
    // Load replaces every row formula.
    int lrow[] = {1};
    int lstart[] = {0, 2};
    int lty[] = {V, 0};
    double lva[] = {2, 0};
    ASSERT_EQ(ZLVOnlploadformulas_witharraysizes(p, 1, lrow, 1, lstart, 2, 1, lty, 2, lva, 2), 0);
    ASSERT_EQ(ZLVOnlpgetformularows_witharraysizes(p, &n, nullptr, 0), 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(formula_text(1), "z");
    ASSERT_EQ(ZLVOnlpdelformulas_witharraysizes(p, 1, lrow, 1), 0);
    EXPECT_EQ(formula_text(1), "");
}

TEST_F(NlTest, EvaluationAtTheCurrentPoint) {
    std::vector<double> x = {0.5, 2.0, 3.0};
    EXPECT_DOUBLE_EQ(eval_text("x * y + z ^ 2", x), 10.0);
    EXPECT_DOUBLE_EQ(eval_text("pwl(x, 0, 0, 0.5, 1, 1, 1)", x), 1.0);
    // A domain error fails the call cleanly.
    int ty[] = {A, V, F, 0};
    double va[] = {0, 0, 15, 0};
    std::vector<double> neg = {-1, 0, 0};
    int all[] = {0, 1, 2};
    ASSERT_EQ(ZLVOnlpsetinitval(p, 3, all, neg.data()), 0);
    double r = 42;
    EXPECT_EQ(ZLVOnlpevaluateformula_witharraysizes(p, 1, ty, 4, va, 4, &r), ZLVO_RC_FAIL);
    EXPECT_NE(lasterror().find("log of -1"), std::string::npos) << lasterror();
    EXPECT_EQ(r, 42);
    EXPECT_EQ(ZSLPevaluateformula(s, 1, ty, va, &r), ZLVO_RC_FAIL);
}

// Hostile counts, indices and token runs are refused and change nothing.
TEST_F(NlTest, HostileArgumentsAreRefused) {
    int row = 0, col = 0;
    int ty[] = {V, V, O, 0};
    double va[] = {0, 1, 5, 0};
    struct Case {
        const char *what;
        int rc;
        int got;
    } cases[] = {
        {"row out of range", ZLVO_RC_RANGE, ZLVOnlpchgformula(p, 3, 1, ty, va)},
        {"negative row", ZLVO_RC_RANGE, ZLVOnlpchgformulastr(p, -1, "x")},
        {"token count short of the end token", ZLVO_RC_INVALID,
         ZLVOnlpchgformula_witharraysizes(p, 0, 1, ty, 3, va, 3)},
        {"negative token count", ZLVO_RC_INVALID,
         ZLVOnlpchgformula_witharraysizes(p, 0, 1, ty, -4, va, 4)},
        {"parse error", ZLVO_RC_INVALID, ZLVOnlpchgformulastr(p, 0, "x + * y")},
        {"column out of range", ZLVO_RC_RANGE, ZSLPchgccoef(s, 0, 3, nullptr, "x")},
        {"column -1", ZLVO_RC_RANGE, ZSLPchgccoef(s, 0, -1, nullptr, "x")},
        {"rowind shorter than n", ZLVO_RC_INVALID,
         ZLVOslpaddcoefs_witharraysizes(p, 2, &row, 1, &col, 1, nullptr, 0, nullptr, 0, 1, ty, 4,
                                        va, 4)},
        {"start outside the tokens", ZLVO_RC_INVALID,
         [&] {
             int st[] = {9, 13};
             return ZLVOslpaddcoefs_witharraysizes(p, 1, &row, 1, &col, 1, nullptr, 0, st, 2, 1,
                                                   ty, 4, va, 4);
         }()},
        {"closing start beyond the tokens", ZLVO_RC_INVALID,
         [&] {
             int st[] = {0, 9};
             return ZLVOnlpaddformulas_witharraysizes(p, 1, &row, 1, st, 2, 1, ty, 4, va, 4);
         }()},
        {"negative capacity", ZLVO_RC_INVALID,
         [&] {
             int n;
             return ZLVOnlpgetformula(p, 0, 1, -1, &n, nullptr, nullptr);
         }()},
        {"capacity beyond the array", ZLVO_RC_INVALID,
         [&] {
             int n, t[1];
             double v[1];
             ZLVOnlpchgformulastr(p, 1, "x + y");
             return ZLVOnlpgetformula_witharraysizes(p, 1, 1, 4, &n, t, 1, v, 1);
         }()},
        {"unknown user function", ZLVO_RC_INVALID,
         [&] {
             int t[] = {A, V, U, 0};
             double v[] = {0, 0, 0, 0};
             return ZLVOnlpchgformula(p, 0, 1, t, v);
         }()},
        {"unknown info pointer", ZLVO_RC_INVALID,
         [&] {
             void *ptr;
             return ZSLPgetptrattrib(s, 12602, &ptr);
         }()},
        {"bad user function type", ZLVO_RC_INVALID,
         [&] {
             int idx;
             return ZSLPadduserfunction(s, "f", 3, 1, 1, 0, reinterpret_cast<void *>(&ufunc_sq),
                                        nullptr, &idx);
         }()},
        {"two return values", ZLVO_RC_INVALID,
         [&] {
             int idx;
             return ZSLPadduserfunction(s, "f", 5, 1, 2, 0, reinterpret_cast<void *>(&ufunc_sq),
                                        nullptr, &idx);
         }()},
        {"getccoef buffer too large", ZLVO_RC_INVALID,
         [&] {
             char b[8];
             return ZSLPgetccoef(s, 0, 0, nullptr, b, 10001);
         }()},
    };
    for (const Case &c : cases) EXPECT_EQ(c.got, c.rc) << c.what;
    // Only the capacity case's own formula went in.
    int n = 0;
    ASSERT_EQ(ZLVOslpgetcoefs(p, &n, nullptr, nullptr), 0);
    EXPECT_EQ(n, 1);
    ASSERT_EQ(ZLVOnlpchgformula(p, 0, 1, ty, va), 0);
    EXPECT_EQ(formula_text(0), "x + y");
    // The error text names the function and the parse position.
    EXPECT_EQ(ZLVOnlpchgformulastr(p, 0, "x + * y"), ZLVO_RC_INVALID);
    EXPECT_EQ(lasterror(),
              "ZLVOnlpchgformulastr: expected a number, column, function or '(' at position 5");
    EXPECT_EQ(formula_text(0), "x + y");
}

TEST_F(NlTest, TextCoefficientsTruncateAsDocumented) {
    double f = 2.0;
    ASSERT_EQ(ZSLPchgccoef(s, 0, 1, &f, "exp(x) + y"), 0);
    char buf[6];
    double got = 0;
    EXPECT_EQ(ZSLPgetccoef(s, 0, 1, &got, buf, sizeof buf), 11);  // truncated: bytes needed
    EXPECT_STREQ(buf, "exp(x");
    EXPECT_EQ(got, 2.0);
    char big[64];
    EXPECT_EQ(ZSLPgetccoef(s, 0, 1, &got, big, sizeof big), 0);
    EXPECT_STREQ(big, "exp(x) + y");
}

// Deleting rows and columns renumbers the store; a column a formula still uses cannot go.
TEST_F(NlTest, DeletionsRenumberTheStore) {
    ASSERT_EQ(ZLVOnlpchgformulastr(p, 2, "z * y"), 0);
    ASSERT_EQ(ZSLPchgccoef(s, 1, 2, nullptr, "sin(z)"), 0);
    ASSERT_EQ(ZSLPchgccoef(s, 1, 0, nullptr, "y"), 0);
    int detrow = 2;
    ASSERT_EQ(ZSLPchgvar(s, 2, &detrow, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr),
              0);
    double w = 5.0;
    ASSERT_EQ(ZSLPchgrowwt(s, 2, &w), 0);

    int r0 = 0;
    ASSERT_EQ(ZLVOdelrows(p, 1, &r0), 0);
    EXPECT_EQ(formula_text(1), "z * y");
    EXPECT_EQ(coef_text(0, 2), "sin(z)");
    int d = 0;
    ASSERT_EQ(ZSLPgetvar(s, 2, &d, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(d, 1);
    ASSERT_EQ(ZSLPgetrowwt(s, 1, &w), 0);
    EXPECT_EQ(w, 5.0);

    // y is used by R of row 1 and by the coefficient (0, x): refused, nothing changes.
    int c1 = 1;
    EXPECT_EQ(ZLVOdelcols(p, 1, &c1), ZLVO_RC_NOTALLOWED);
    EXPECT_EQ(lasterror(),
              "ZLVOdelcols: column 1 is used in the formula of the nonlinear coefficient (row 0, "
              "column 0)");
    EXPECT_EQ(iattr(ZLVO_COLS), 3);
    // x goes: its coefficient (0, x) goes with it; z becomes column 1.
    int c0 = 0;
    ASSERT_EQ(ZLVOdelcols(p, 1, &c0), 0) << lasterror();
    EXPECT_EQ(formula_text(1), "z * y");
    EXPECT_EQ(coef_text(0, 1), "sin(z)");
    int n = 0;
    std::vector<int> lr(4), lc(4);
    ASSERT_EQ(ZLVOslpgetcoefs(p, &n, lr.data(), lc.data()), 0);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(lr[0], 0);
    EXPECT_EQ(lc[0], 1);
    EXPECT_EQ(lr[1], 1);
    EXPECT_EQ(lc[1], NOCOL);
    ASSERT_EQ(ZSLPgetvar(s, 1, &d, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(d, 1);
    // The tokens carry the new column numbers.
    int m = 0;
    std::vector<int> ty(8);
    std::vector<double> va(8);
    ASSERT_EQ(ZLVOnlpgetformula(p, 1, 1, 8, &m, ty.data(), va.data()), 0);
    EXPECT_EQ(va[0], 1.0);  // z
    EXPECT_EQ(va[1], 0.0);  // y
    // Deleting the determining row leaves the column without one.
    int r1 = 1;
    ASSERT_EQ(ZLVOdelrows(p, 1, &r1), 0);
    ASSERT_EQ(ZSLPgetvar(s, 1, &d, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(d, -1);
    ASSERT_EQ(ZLVOnlpgetformularows_witharraysizes(p, &n, nullptr, 0), 0);
    EXPECT_EQ(n, 0);
}

// User functions: both types, arguments in the user's order, failures, names in text,
// copies sharing the source's registrations until the source is gone.
TEST_F(NlTest, UserFunctionsAndTheirLifetime) {
    int i2 = -1, i5 = -1;
    ASSERT_EQ(ZSLPadduserfunction(s, "diff", 2, 2, 1, 0, reinterpret_cast<void *>(&ufunc_diff), s,
                                  &i2),
              0);
    ASSERT_EQ(ZSLPadduserfunction(s, "sq", 5, 1, 1, 0, reinterpret_cast<void *>(&ufunc_sq),
                                  nullptr, &i5),
              0);
    EXPECT_EQ(i2, 0);
    EXPECT_EQ(i5, 1);
    EXPECT_EQ(iattr(ZLVO_USERFUNCS), 2);
    int idx = -1;
    ASSERT_EQ(ZLVOgetindex(p, 7, "sq", &idx), 0);
    EXPECT_EQ(idx, 1);

    std::vector<double> x = {5.0, 2.0, 3.0};
    g_calls = 0;
    EXPECT_DOUBLE_EQ(eval_text("diff(x, y) + sq(z)", x), 3.0 + 9.0);
    EXPECT_EQ(g_x_seen[0], 5.0);  // the user's order, though the tokens carry it reversed
    EXPECT_EQ(g_x_seen[1], 2.0);
    EXPECT_EQ(formula_text(2), "diff(x, y) + sq(z)");
    // Failures: ZSLPsetfunctionerror for type 2, return 1 for type 5.
    int all[] = {0, 1, 2};
    double r;
    int n = 0;
    std::vector<int> ty(32);
    std::vector<double> va(32);
    ASSERT_EQ(ZLVOnlpgetformula(p, 2, 1, 32, &n, ty.data(), va.data()), 0);
    for (auto bad : {std::vector<double>{500, 0, 1}, std::vector<double>{1, 0, -1}}) {
        ASSERT_EQ(ZLVOnlpsetinitval(p, 3, all, bad.data()), 0);
        EXPECT_EQ(ZLVOnlpevaluateformula_witharraysizes(p, 1, ty.data(), n, va.data(), n, &r),
                  ZLVO_RC_FAIL);
        EXPECT_NE(lasterror().find("reported a failure"), std::string::npos) << lasterror();
    }

    // A copy shares the registrations.
    ZLVOprob q = nullptr;
    ZSLPprob sq = nullptr;
    ASSERT_EQ(ZLVOcreateprob(&q), 0);
    ASSERT_EQ(ZLVOcopyprob(q, p, "copy"), 0);
    ASSERT_EQ(ZSLPcreateprob(&sq, &q), 0);
    ASSERT_EQ(ZSLPcopyprob(sq, s, ""), 0);
    int64_t uf = 0;
    ASSERT_EQ(ZLVOgetintattrib64(q, ZLVO_USERFUNCS, &uf), 0);
    EXPECT_EQ(uf, 2);
    ASSERT_EQ(ZLVOnlpgetformula(q, 2, 1, 32, &n, ty.data(), va.data()), 0);
    ASSERT_EQ(ZLVOnlpsetinitval(q, 3, all, x.data()), 0);
    ASSERT_EQ(ZLVOnlpevaluateformula_witharraysizes(q, 1, ty.data(), n, va.data(), n, &r), 0);
    EXPECT_DOUBLE_EQ(r, 12.0);
    // The source goes: the copy's registrations are dead and never called.
    ASSERT_EQ(ZSLPdestroyprob(s), 0);
    s = nullptr;
    int before = g_calls.load();
    EXPECT_EQ(ZLVOnlpevaluateformula_witharraysizes(q, 1, ty.data(), n, va.data(), n, &r),
              ZLVO_RC_UNSUPPORTED);
    EXPECT_EQ(g_calls.load(), before);
    char buf[512];
    ZLVOgetlasterror(q, buf);
    EXPECT_NE(std::string(buf).find("no longer available"), std::string::npos) << buf;
    EXPECT_EQ(ZSLPdestroyprob(sq), 0);
    EXPECT_EQ(ZLVOdestroyprob(q), 0);
}

// A reload drops the nonlinear data and the user functions.
TEST_F(NlTest, AReloadClearsTheStore) {
    int i2 = -1;
    ASSERT_EQ(ZSLPadduserfunction(s, "diff", 2, 2, 1, 0, reinterpret_cast<void *>(&ufunc_diff), s,
                                  &i2),
              0);
    ASSERT_EQ(ZLVOnlpchgformulastr(p, 0, "diff(x, y)"), 0);
    ASSERT_EQ(ZLVOloadlp(p, "again", 3, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr),
              0);
    int a = -1;
    ASSERT_EQ(ZSLPgetintattrib(s, ZLVO_NLPFORMULAROWS, &a), 0);
    EXPECT_EQ(a, 0);
    ASSERT_EQ(ZSLPgetintattrib(s, ZLVO_USERFUNCS, &a), 0);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(ZLVOnlpchgformulastr(p, 0, "diff(C1, C2)"), ZLVO_RC_INVALID);
}

TEST_F(NlTest, VariablesTolerancesAndRowSettings) {
    int col = 1, det = 0;
    double isb = 0.5, iv = 2.5;
    ASSERT_EQ(ZSLPchgvar(s, col, &det, &isb, nullptr, nullptr, nullptr, &iv, nullptr, nullptr,
                         nullptr, nullptr, nullptr),
              0);
    // NULL leaves a field unchanged.
    ASSERT_EQ(ZSLPchgvar(s, col, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr),
              0);
    int d = -5, vt = 0;
    double gsb = 0, giv = 0;
    ASSERT_EQ(ZSLPgetvar(s, col, &d, &gsb, nullptr, nullptr, nullptr, &giv, nullptr, nullptr,
                         nullptr, nullptr, &vt, nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(d, 0);
    EXPECT_EQ(gsb, 0.5);
    EXPECT_EQ(giv, 2.5);
    EXPECT_NE(vt & (1 << 2), 0);  // has an initial value
    zo_alltypes info;
    ASSERT_EQ(ZLVOslpgetcolinfo(p, 6, col, &info), 0);
    EXPECT_EQ(info.kind, 1);
    EXPECT_EQ(info.value.i, 0);
    ASSERT_EQ(ZLVOslpgetcolinfo(p, 99, col, &info), 0);
    EXPECT_EQ(info.kind, 0);
    int bad = 7;
    EXPECT_EQ(ZSLPchgvar(s, col, &bad, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr),
              ZLVO_RC_RANGE);

    double tols[18];
    for (int k = 0; k < 18; ++k) tols[k] = 1e-6 * (k + 1);
    ASSERT_EQ(ZSLPaddtolsets(s, 2, tols), 0);
    int ts = 1;
    ASSERT_EQ(ZSLPchgvar(s, 2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &ts,
                         nullptr, nullptr, nullptr),
              0);
    int del = 0;
    ASSERT_EQ(ZSLPdeltolsets(s, 1, &del), 0);
    int st = 0;
    double got[9];
    ASSERT_EQ(ZSLPgettolset(s, 0, &st, got), 0);
    EXPECT_EQ(st, 511);
    EXPECT_EQ(got[0], tols[9]);
    ASSERT_EQ(ZSLPgetvar(s, 2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &ts,
                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(ts, 0);  // renumbered with the deletion
    EXPECT_EQ(ZSLPgettolset(s, 1, &st, got), ZLVO_RC_RANGE);

    int status = 0x800;
    ASSERT_EQ(ZLVOslpchgrowstatus(p, 2, &status), 0);
    int back = 0;
    ASSERT_EQ(ZSLPgetrowstatus(s, 2, &back), 0);
    EXPECT_EQ(back, 0x800);
    ASSERT_EQ(ZLVOslpgetrowinfo(p, 2, 2, &info), 0);
    EXPECT_EQ(info.kind, 1);
    EXPECT_EQ(info.value.i, 0x800);

    double df = 0.25;
    ASSERT_EQ(ZSLPchgdf(s, 1, 2, &df), 0);
    double gdf = 0;
    ASSERT_EQ(ZSLPgetdf(s, 1, 2, &gdf), 0);
    EXPECT_EQ(gdf, 0.25);
    ASSERT_EQ(ZSLPchgdf(s, 1, 2, nullptr), 0);
    ASSERT_EQ(ZSLPgetdf(s, 1, 2, &gdf), 0);
    EXPECT_EQ(gdf, 1.0);

    int dcols[] = {0, 1};
    int dtypes[] = {1, 4};
    double dvals[] = {0.1, 0.2};
    EXPECT_EQ(ZLVOslpchgdeltatype_witharraysizes(p, 2, dcols, 2, dtypes, 2, dvals, 2),
              ZLVO_RC_INVALID);
    EXPECT_EQ(ZLVOslpchgcascadenlimit(p, 0, 5), 0);
}

TEST_F(NlTest, HandleAccessStateBitsAndInterrupt) {
    void *ptr = nullptr;
    ASSERT_EQ(ZSLPgetptrattrib(s, ZLVO_PTRATTRIB_PROB, &ptr), 0);
    EXPECT_EQ(ptr, static_cast<void *>(p));
    EXPECT_EQ(ZSLPinterrupt(s, ZLVO_STOP_CALLBACKFAIL), 0);  // outside a solve: no effect
    ASSERT_EQ(ZSLPpresolve(s), 0);
    int st = 0;
    ASSERT_EQ(ZSLPgetintattrib(s, ZLVO_SLPSTATE, &st), 0);
    EXPECT_EQ(st, ZLVO_SLPSTATE_PRESOLVED);
    ASSERT_EQ(ZLVOnlppostsolve(p), 0);
    ASSERT_EQ(ZSLPgetintattrib(s, ZLVO_SLPSTATE, &st), 0);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(ZLVOnlpsetcurrentiv(p), ZLVO_RC_NOTAVAIL);
    double x[3];
    EXPECT_EQ(ZSLPgetslpsol(s, x, nullptr, nullptr, nullptr), ZLVO_RC_NOTAVAIL);
    int fs = -1;
    EXPECT_EQ(ZLVOslpfixpenalties(p, &fs), 0);
    EXPECT_EQ(fs, 0);
    EXPECT_EQ(ZSLPprintmemory(s), 0);
    EXPECT_EQ(ZSLPscaling(s), 0);
    EXPECT_EQ(ZLVOnlpprintevalinfo(p), 0);
    // Without an attached nonlinear problem the problem forms report "not available".
    ZLVOprob q = nullptr;
    ASSERT_EQ(ZLVOcreateprob(&q), 0);
    int n;
    EXPECT_EQ(ZLVOslpgetcoefs(q, &n, nullptr, nullptr), ZLVO_RC_NOTAVAIL);
    EXPECT_EQ(ZLVOdestroyprob(q), 0);
}

// Problem files carry the nonlinear parts; reading them back restores the store, with the
// user functions as registrations without a function.
TEST_F(NlTest, ProblemFilesCarryTheNonlinearParts) {
    int i2 = -1;
    ASSERT_EQ(ZSLPadduserfunction(s, "diff", 2, 2, 1, 0, reinterpret_cast<void *>(&ufunc_diff), s,
                                  &i2),
              0);
    const char *odd = "odd name";  // not a plain identifier: quoted in formula text
    ASSERT_EQ(ZLVOaddnames(p, ZLVO_NAMES_COLUMNS, odd, 2, 2), 0);
    ASSERT_EQ(ZLVOnlpchgformulastr(p, 0, "exp(x) * \"odd name\" - 0.1"), 0) << lasterror();
    ASSERT_EQ(ZLVOnlpchgformulastr(p, 1, "diff(x, y)"), 0) << lasterror();
    double f1 = 1.0 / 3.0, f2 = -2.0;
    ASSERT_EQ(ZSLPchgccoef(s, 2, 1, &f1, "sqrt(x + 1)"), 0);
    ASSERT_EQ(addcoef(s, 2, 1, f2, {V}, {0}), 0);  // a second term of the same coefficient
    int det = 2;
    double iv = 0.7;
    ASSERT_EQ(ZSLPchgvar(s, 0, &det, nullptr, nullptr, nullptr, nullptr, &iv, nullptr, nullptr,
                         nullptr, nullptr, nullptr),
              0);
    int status = 0x800;
    ASSERT_EQ(ZSLPchgrowstatus(s, 1, &status), 0);

    for (const char *file : {"nl_roundtrip.lp", "nl_roundtrip.mps"}) {
        const bool lp = std::string(file).find(".lp") != std::string::npos;
        ASSERT_EQ(ZSLPwriteprob(s, file, lp ? "lg" : "g"), 0) << slperror();
        ZLVOprob q = nullptr;
        ZSLPprob sq = nullptr;
        ASSERT_EQ(ZLVOcreateprob(&q), 0);
        ASSERT_EQ(ZSLPcreateprob(&sq, &q), 0);
        ASSERT_EQ(ZLVOreadprob(q, file, ""), 0) << file;
        auto text = [&](ZLVOprob h, int row) {
            int n = 0;
            EXPECT_EQ(ZLVOnlpgetformulastr(h, row, nullptr, 0, &n), 0);
            std::string b(size_t(n) + 1, '\0');
            EXPECT_EQ(ZLVOnlpgetformulastr(h, row, &b[0], n + 1, &n), 0);
            b.resize(size_t(n));
            return b;
        };
        for (int r = 0; r < 3; ++r) EXPECT_EQ(text(q, r), text(p, r)) << file << " row " << r;
        char a[128], b[128];
        double fa = 0, fb = 0;
        ASSERT_EQ(ZSLPgetccoef(s, 2, 1, &fa, a, sizeof a), 0);
        ASSERT_EQ(ZSLPgetccoef(sq, 2, 1, &fb, b, sizeof b), 0);
        EXPECT_STREQ(a, b);
        EXPECT_EQ(fa, fb);
        int d = -5, st = 0;
        double giv = 0;
        ASSERT_EQ(ZSLPgetvar(sq, 0, &d, nullptr, nullptr, nullptr, nullptr, &giv, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr),
                  0);
        EXPECT_EQ(d, 2);
        EXPECT_EQ(giv, 0.7);
        ASSERT_EQ(ZSLPgetrowstatus(sq, 1, &st), 0);
        EXPECT_EQ(st, 0x800);
        // The user function comes back by name, without a function behind it.
        int64_t uf = 0;
        ASSERT_EQ(ZLVOgetintattrib64(q, ZLVO_USERFUNCS, &uf), 0);
        EXPECT_EQ(uf, 1);
        double r = 0;
        g_calls = 0;
        EXPECT_EQ(ZLVOslpevaluatecoef(q, 1, NOCOL, &r), ZLVO_RC_UNSUPPORTED);
        EXPECT_EQ(g_calls.load(), 0);
        EXPECT_EQ(ZSLPdestroyprob(sq), 0);
        EXPECT_EQ(ZLVOdestroyprob(q), 0);

        // A problem without a nonlinear problem refuses the file and stays as it was.
        ASSERT_EQ(ZLVOcreateprob(&q), 0);
        EXPECT_EQ(ZLVOreadprob(q, file, ""), ZLVO_RC_UNSUPPORTED);
        int64_t cols = -1;
        ASSERT_EQ(ZLVOgetintattrib64(q, ZLVO_COLS, &cols), 0);
        EXPECT_EQ(cols, 0);
        EXPECT_EQ(ZLVOdestroyprob(q), 0);
        if (!getenv("NL_KEEP_FILES")) std::remove(file);
    }
    // Save files keep the store as well.
    ASSERT_EQ(ZLVOsaveas(p, "nl_saved"), 0) << lasterror();
    ASSERT_EQ(ZLVOnlpchgformulastr(p, 0, "y"), 0);
    ASSERT_EQ(ZLVOrestore(p, "nl_saved", ""), 0) << lasterror();
    EXPECT_EQ(formula_text(0), "exp(x) * \"odd name\" - 0.1");
    EXPECT_EQ(formula_text(1), "diff(x, y)");
    EXPECT_EQ(coef_text(2, 1), "sqrt(x + 1) * 0.3333333333333333 - x * 2");
    std::remove("nl_saved.svf");
}
