// Analysis functions: IIS, basis solves, array capacities of the _witharraysizes forms.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "fixture.h"
#include "model_builder.h"

namespace {

// x + y <= 1, x >= 2 (with y >= 0): the first IIS; z >= 5, z <= 3: a second, independent one;
// x + 2y <= 10 takes part in neither.
TestModel two_iis() {
    // y is the only column with a finite bound. The first conflict needs it, since with y free x =
    // 2 and y = -1 would meet both rows; the second lies in its two rows alone.
    TestModel m;
    m.obj = {1, 1, 1};
    m.rows = {{'L', 1, {{0, 1}, {1, 1}}},
              {'G', 2, {{0, 1}}},
              {'L', 10, {{0, 1}, {1, 2}}},
              {'G', 5, {{2, 1}}},
              {'L', 3, {{2, 1}}}};
    m.lb = {-1e20, 0, -1e20};
    return m;
}

using Analysis = ProbTest;

TEST_F(Analysis, IisAllFindsBothIndependentSets) {
    load_model(p, two_iis());
    ASSERT_EQ(ZLVOiisall(p), 0) << lasterror();
    int count = 0;
    // Asks for the number of sets only: null arrays go with a capacity of 0.
    ASSERT_EQ(
        ZLVOiisstatus_witharraysizes(p, &count, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), 0);
    ASSERT_EQ(count, 2);
    // The two sets in either order: (rows, number of bounds).
    std::vector<std::pair<std::vector<int>, int>> found;
    // The sets are numbered from 1. Each is read in two calls, first for the counts and then with
    // arrays of just that size.
    for (int k = 1; k <= 2; ++k) {
        int nr = 0, nc = 0;
        ASSERT_EQ(ZLVOgetiisdata_witharraysizes(p, k, &nr, &nc, nullptr, 0, nullptr, 0, nullptr, 0,
                                                nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                                nullptr, 0),
                  0);
        std::vector<int> rows(static_cast<size_t>(nr)), cols(static_cast<size_t>(nc));
        std::vector<char> ct(static_cast<size_t>(nr)), bt(static_cast<size_t>(nc));
        ASSERT_EQ(ZLVOgetiisdata_witharraysizes(p, k, &nr, &nc, rows.data(), nr, cols.data(), nc,
                                                ct.data(), nr, bt.data(), nc, nullptr, 0, nullptr,
                                                0, nullptr, 0, nullptr, 0),
                  0);
        found.push_back({rows, nc});
    }
    // Sorting makes the comparison independent of the order in which the sets were found. The rows
    // inside a set are not sorted here, so they are expected in ascending order.
    std::sort(found.begin(), found.end());
    using Found = std::vector<std::pair<std::vector<int>, int>>;
    // Rows 0 and 1 with one bound, y >= 0, and rows 3 and 4 with none.
    EXPECT_EQ(found, (Found{{{0, 1}, 1}, {{3, 4}, 0}}));
}

TEST_F(Analysis, HostileCountsAreRefusedNamingTheArray) {
    load_model(p, two_iis());
    ASSERT_EQ(ZLVOiisall(p), 0);
    int nr = 0, nc = 0;
    int rows[1];
    EXPECT_EQ(
        ZLVOgetiisdata_witharraysizes(p, 1, &nr, &nc, rows, -1, nullptr, 0, nullptr, 0, nullptr, 0,
                                      nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0),
        ZLVO_RC_INVALID);
    EXPECT_NE(lasterror().find("rowind"), std::string::npos) << lasterror();
    // A capacity of 1 gets one entry and the full count.
    rows[0] = -7;
    // The -7 is no row index, so the check below can tell a written entry from an untouched one.
    ASSERT_EQ(
        ZLVOgetiisdata_witharraysizes(p, 1, &nr, &nc, rows, 1, nullptr, 0, nullptr, 0, nullptr, 0,
                                      nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0),
        0);
    EXPECT_EQ(nr, 2);
    // Either set may come first, and its first row is then 0 or 3.
    EXPECT_TRUE(rows[0] == 0 || rows[0] == 3) << rows[0];
    double v[2] = {1, 2};
    EXPECT_EQ(ZLVObtran_witharraysizes(p, v, 2), ZLVO_RC_INVALID);
    EXPECT_NE(lasterror().find("vec"), std::string::npos) << lasterror();
    // The array does hold one entry for each of the three columns; it is the count 2 passed with
    // it that is too small.
    double sol[3] = {0, 0, 0}, obj = 0;
    EXPECT_EQ(ZLVOcalcobjective_witharraysizes(p, sol, 2, &obj), ZLVO_RC_INVALID);
    EXPECT_NE(lasterror().find("solution"), std::string::npos);
}

TEST_F(Analysis, FtranTimesBasisIsIdentity) {
    TestModel m;
    m.obj = {-3, -2};
    m.rows = {{'L', 4, {{0, 1}, {1, 1}}}, {'L', 6, {{0, 1}, {1, 3}}}, {'L', 3, {{0, 1}}}};
    load_model(p, m);
    ASSERT_EQ(ZLVOlpoptimize(p, ""), 0);
    int order[3];
    ASSERT_EQ(ZLVOgetpivotorder(p, order), 0) << lasterror();
    // The row coefficients of the model again, as a dense matrix, so that basis columns can be
    // built without asking the library.
    const double A[3][2] = {{1, 1}, {1, 3}, {1, 0}};
    for (int k = 0; k < 3; ++k) {
        // Column k of B, solved back to e_k.
        double v[3] = {0, 0, 0};
        // Entries below 3 stand for the slack of that row, whose column is a unit vector; the
        // others are structural columns shifted by the 3 rows. An entry 4 means column 1, which is
        // (1, 3, 0).
        if (order[k] < 3)
            v[order[k]] = 1;
        else
            for (int i = 0; i < 3; ++i) v[i] = A[i][order[k] - 3];
        // Works in place: v goes in as column k of the basis B and comes out as B^-1 v, which must
        // be the k-th unit vector. This holds only if the order of the pivots and the
        // factorization agree.
        ASSERT_EQ(ZLVOftran(p, v), 0);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(v[i], i == k ? 1.0 : 0.0, 1e-9) << k << i;
    }
}

}  // namespace

namespace {

// Every _witharraysizes form refuses a negative or short count with code 2 and a text naming
// the array, before it reads or writes anything.
struct HostileCase {
    // Used twice: as the text to look for in the error message and as the name of the test
    // instance. It must therefore be unique in the table and consist of letters, digits or
    // underscores.
    const char *array;
    int (*call)(ZLVOprob p, int64_t n);  // n: the count given for `array`
    int64_t short_n;                     // a count one short of what the call needs (-1: none)
};

// Global because the table stores plain function pointers, and only lambdas without captures
// convert to those. The 16 entries are more than the model with three rows and three columns
// needs.
double g_buf[16];
int g_ibuf[16];
char g_cbuf[16];
int g_int;
double g_dbl;

// Each entry passes n for one array only. The others get a fitting size, or null with 0, so that
// the refusal can be traced to the array named.
const HostileCase kHostile[] = {
    {"vec", [](ZLVOprob p, int64_t n) { return ZLVObtran_witharraysizes(p, g_buf, n); }, 1},
    {"dense",
     [](ZLVOprob p, int64_t n) {
         g_int = 0;
         return ZLVOsparseftran_witharraysizes(p, g_buf, n, g_ibuf, 3, &g_int);
     },
     1},
    {"ind",
     [](ZLVOprob p, int64_t n) {
         g_int = 0;
         return ZLVOsparsebtran_witharraysizes(p, g_buf, 3, g_ibuf, n, &g_int);
     },
     1},
    {"solution",
     [](ZLVOprob p, int64_t n) { return ZLVOcalcobjective_witharraysizes(p, g_buf, n, &g_dbl); },
     1},
    {"slacks",
     [](ZLVOprob p, int64_t n) { return ZLVOcalcslacks_witharraysizes(p, g_buf, 3, g_buf, n); }, 1},
    {"djs",
     [](ZLVOprob p, int64_t n) {
         return ZLVOcalcreducedcosts_witharraysizes(p, g_buf, 3, nullptr, 0, g_buf, n);
     },
     1},
    {"lepref",
     [](ZLVOprob p, int64_t n) {
         return ZLVOrepairweightedinfeas_witharraysizes(p, &g_int, g_buf, n, nullptr, 0, nullptr, 0,
                                                        nullptr, 0, 'f', 0.0, "");
     },
     1},
    {"ubrelax",
     [](ZLVOprob p, int64_t n) {
         return ZLVOrepairweightedinfeasbounds_witharraysizes(
             p, &g_int, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
             nullptr, 0, g_buf, n, 'f', 0.0, "");
     },
     1},
    {"colind",
     [](ZLVOprob p, int64_t n) {
         // Index 0 is a valid column, so the refusal has to come from the count. It is set on each
         // call because the entries share g_ibuf.
         g_ibuf[0] = 0;
         return ZLVOobjsa_witharraysizes(p, 1, g_ibuf, n, g_buf, 1, g_buf + 1, 1);
     },
     0},
    {"upper",
     [](ZLVOprob p, int64_t n) {
         g_ibuf[0] = 0;
         return ZLVOrhssa_witharraysizes(p, 1, g_ibuf, 1, g_buf, 1, g_buf + 1, n);
     },
     0},
    {"pivotorder",
     [](ZLVOprob p, int64_t n) { return ZLVOgetpivotorder_witharraysizes(p, g_ibuf, n); }, 1},
    {"x",
     [](ZLVOprob p, int64_t n) {
         return ZLVOgetlpsol_witharraysizes(p, g_buf, n, nullptr, 0, nullptr, 0, nullptr, 0);
     },
     1},
    {"rowmap",
     [](ZLVOprob p, int64_t n) {
         return ZLVOgetpresolvemap_witharraysizes(p, g_ibuf, n, nullptr, 0);
     },
     1},
    {"origrowcoef",
     [](ZLVOprob p, int64_t n) {
         g_ibuf[0] = 0;
         return ZLVOpresolverow_witharraysizes(p, 'L', 1, g_ibuf, 1, g_buf, n, 1.0, 0, &g_int,
                                               nullptr, 0, nullptr, 0, nullptr, nullptr);
     },
     0},
    {"bndval",
     [](ZLVOprob p, int64_t n) {
         // The index and the bound type are valid, which leaves the count of the bound values as
         // the only thing to refuse. The integer results would go to g_ibuf + 1, clear of the
         // index in g_ibuf[0].
         g_ibuf[0] = 0, g_cbuf[0] = 'U';
         return ZLVOstrongbranch_witharraysizes(p, 1, g_ibuf, 1, g_cbuf, 1, g_buf, n, 10, g_buf, 1,
                                                g_ibuf + 1, 1);
     },
     0},
    {"pcols",
     [](ZLVOprob p, int64_t n) {
         // Takes the four counts the function returns; they are not looked at, since the call is
         // expected to be refused.
         int c[4];
         return ZLVOgetinfeas_witharraysizes(p, c, c + 1, c + 2, c + 3, g_ibuf, n, nullptr, 0,
                                             nullptr, 0, nullptr, 0);
     },
     -1},
};

class HostileCounts : public ProbTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileCounts, AreRefusedNamingTheArray) {
    // Three rows, three columns, solved: every function has what it needs but the array.
    TestModel m;
    m.obj = {-1, -1, -1};
    m.rows = {{'L', 4, {{0, 1}, {1, 1}}}, {'L', 6, {{1, 1}, {2, 3}}}, {'L', 3, {{0, 1}}}};
    load_model(p, m);
    // The basis, solution and sensitivity calls need a solved problem; without it they could be
    // refused for that reason and not for the count.
    ASSERT_EQ(ZLVOlpoptimize(p, ""), 0);
    const HostileCase &c = GetParam();
    // An entry whose short_n is -1 simply runs the negative count twice.
    for (int64_t n : {int64_t(-1), c.short_n}) {
        // Refilled before each call, so a write is noticed in the round that made it. Only g_buf
        // is watched this way, not the integer or character buffers.
        std::fill(std::begin(g_buf), std::end(g_buf), 7.0);
        EXPECT_EQ(c.call(p, n), ZLVO_RC_INVALID) << c.array << " " << n;
        EXPECT_NE(lasterror().find(c.array), std::string::npos) << lasterror();
        for (double v : g_buf) EXPECT_EQ(v, 7.0) << c.array;  // nothing written
    }
}

INSTANTIATE_TEST_SUITE_P(Analysis, HostileCounts, ::testing::ValuesIn(kHostile),
                         [](const auto &info) { return std::string(info.param.array); });

}  // namespace
