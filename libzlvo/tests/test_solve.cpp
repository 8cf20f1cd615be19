// End-to-end solves through HiGHS: optima, duals, slacks, reduced costs, statuses,
// multi-objective levels, unsupported constructs and argument checks.
#include <cmath>
#include <cstring>

#include "fixture.h"
#include "model_builder.h"

namespace {

using Row = TestModel::Row;
// Loads small models with answers worked out by hand into one problem handle, solves them and
// compares statuses, vectors and attributes with those answers. The table-driven tests first empty
// the handle with a ZLVOloadlp of no columns and no rows, then call load_model, so a case does not
// build on the one before it. Solutions are compared entry by entry, so a model used that way
// needs a single optimal point. Outputs are preset to odd values such as -777 to show when a call
// leaves them alone. This tolerance covers the linear and integer results; the quadratic test
// mostly uses a wider one.
constexpr double kTol = 1e-6;

struct SolveTest : ProbTest {
    double dattr(int id) {
        // Preset to a value no test expects, so that a read which fails cannot pass for a result.
        double v = -12345;
        EXPECT_EQ(ZLVOgetdblattrib(p, id, &v), 0) << id;
        return v;
    }
    // d_j = c_j + (Qx)_j - sum_i y_i a_ij must hold for the reported vectors.
    void expect_reduced_costs_consistent(const TestModel &m, const std::vector<double> &x,
                                         const std::vector<double> &y,
                                         const std::vector<double> &dj) {
        // Rebuilds the reduced costs from the model and the returned x and y, so the three vectors
        // are checked against one another and not just against a table. For the production case,
        // d_0 = 3 - 3*1 = 0 and d_1 = 5 - 2*1.5 - 2*1 = 0. The objective sense plays no part in
        // the formula.
        std::vector<double> d = m.obj;
        for (const auto &e : m.q) {
            int a = e.first.first, b = e.first.second;
            if (a == b) {
                d[size_t(a)] += e.second * x[size_t(a)];
            } else {
                // An off-diagonal entry is stored once but stands for both symmetric positions, so
                // it adds to the gradient of both columns. A diagonal entry must be added once
                // only.
                d[size_t(a)] += e.second * x[size_t(b)];
                d[size_t(b)] += e.second * x[size_t(a)];
            }
        }
        for (size_t i = 0; i < m.rows.size(); ++i)
            for (const auto &e : m.rows[i].coefs) d[size_t(e.first)] -= y[i] * e.second;
        for (size_t j = 0; j < d.size(); ++j) EXPECT_NEAR(dj[j], d[j], kTol) << "column " << j;
    }
};

// One row of the table: the model, its objective value and the four vectors. x and djs have one
// entry per column, duals and slacks one per row.
struct LpCase {
    const char *name;
    TestModel model;
    double objval;
    std::vector<double> x, duals, slacks, djs;
};

TEST_F(SolveTest, TextbookLpsGiveKnownOptimaDualsSlacksAndReducedCosts) {
    // Production: x = (2, 6) uses 2 of 4, 12 of 12 and 18 of 18, giving slacks 2, 0, 0 and the
    // value 6 + 30 = 36. Diet: (3, 1) meets 4 and 6 exactly and costs 9. Range: x - y reaches its
    // upper end 4 at (7, 3, 0), the value is 7 + 6 + 100 = 113, and the third column keeps the
    // reduced cost 3 - 1.5 = 1.5.
    const std::vector<LpCase> cases = {
        // Maximisation: binding <= rows have duals >= 0.
        {"production",
         {{3, 5},
          {},
          {},
          "",
          {{'L', 4, {{0, 1}}}, {'L', 12, {{1, 2}}}, {'L', 18, {{0, 3}, {1, 2}}}},
          -1},
         36,
         {2, 6},
         {0, 1.5, 1},
         {2, 0, 0},
         {0, 0}},
        // Minimisation with >= rows: duals >= 0.
        {"diet",
         {{2, 3}, {}, {}, "", {{'G', 4, {{0, 1}, {1, 1}}}, {'G', 6, {{0, 1}, {1, 3}}}}},
         9,
         {3, 1},
         {1.5, 0.5},
         {0, 0},
         {0, 0}},
        // Equality and range rows, a non-basic column with a reduced cost, a constant.
        {"range",
         {{1, 2, 3},
          {0, 0, 0},
          {1e20, 1e20, 5},
          "",
          {{'E', 10, {{0, 1}, {1, 1}, {2, 1}}}, {'R', 4, {{0, 1}, {1, -1}}, 2}},
          1,
          100},
         113,
         {7, 3, 0},
         {1.5, -0.5},
         {0, 0},
         {0, 0, 1.5}},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        // Empties the handle, so that column and row indices start at 0 again for the next model.
        ASSERT_EQ(ZLVOloadlp(p, tc.name, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr),
                  0);
        load_model(p, tc.model);
        int solvestatus = -1, solstatus = -1;
        ASSERT_EQ(ZLVOoptimize(p, "", &solvestatus, &solstatus), 0) << lasterror();
        EXPECT_EQ(solvestatus, 3);
        EXPECT_EQ(solstatus, 1);
        EXPECT_EQ(iattr(ZLVO_LPSTATUS), 1);
        EXPECT_EQ(iattr(ZLVO_OPTIMIZETYPEUSED), 0);
        EXPECT_EQ(iattr(ZLVO_SOLVEDOBJS), 1);
        EXPECT_NEAR(dattr(ZLVO_LPOBJVAL), tc.objval, kTol);
        EXPECT_NEAR(dattr(ZLVO_OBJVAL), tc.objval, kTol);
        const int n = tc.model.ncols(), m = int(tc.model.rows.size());
        // One status variable per getter, since a shared one would hide a wrong status behind the
        // next call.
        int sx = 0, sy = 0, ss = 0, sd = 0;
        auto x = get_vec(p, ZLVOgetsolution, n, &sx);
        auto y = get_vec(p, ZLVOgetduals, m, &sy);
        auto s = get_vec(p, ZLVOgetslacks, m, &ss);
        auto d = get_vec(p, ZLVOgetredcosts, n, &sd);
        EXPECT_EQ(sx, 1);
        EXPECT_EQ(sy, 1);
        EXPECT_EQ(ss, 1);
        EXPECT_EQ(sd, 1);
        for (int j = 0; j < n; ++j) {
            EXPECT_NEAR(x[size_t(j)], tc.x[size_t(j)], kTol) << "x" << j;
            EXPECT_NEAR(d[size_t(j)], tc.djs[size_t(j)], kTol) << "dj" << j;
        }
        for (int i = 0; i < m; ++i) {
            EXPECT_NEAR(y[size_t(i)], tc.duals[size_t(i)], kTol) << "dual" << i;
            EXPECT_NEAR(s[size_t(i)], tc.slacks[size_t(i)], kTol) << "slack" << i;
        }
        expect_reduced_costs_consistent(tc.model, x, y, d);
        // Single entries and partial ranges.
        double one = 0;
        int st = 0;
        // Both ends of the range are inclusive and output starts at the front of the buffer: for
        // three columns, the range 2 to 2 writes one value to the first place.
        ASSERT_EQ(ZLVOgetsolution(p, &st, &one, n - 1, n - 1), 0);
        EXPECT_NEAR(one, tc.x[size_t(n - 1)], kTol);
        ASSERT_EQ(ZLVOgetduals(p, &st, &one, 0, 0), 0);
        EXPECT_NEAR(one, tc.duals[0], kTol);
    }
}

// The model is the production case written as a minimisation, so the optimum is -36 at (2, 6). The
// algorithm is chosen first by flag and then, with empty flags, through the control.
TEST_F(SolveTest, EveryLpAlgorithmReachesTheSameOptimum) {
    TestModel m{{-3, -5},
                {},
                {},
                "",
                {{'L', 4, {{0, 1}}}, {'L', 12, {{1, 2}}}, {'L', 18, {{0, 3}, {1, 2}}}}};
    load_model(p, m);
    for (const char *flags : {"", "b", "p", "d", "n"}) {
        SCOPED_TRACE(flags);
        ASSERT_EQ(ZLVOlpoptimize(p, flags), 0) << lasterror();
        EXPECT_EQ(iattr(ZLVO_LPSTATUS), 1);
        EXPECT_NEAR(dattr(ZLVO_LPOBJVAL), -36, kTol);
    }
    // The last value, 3, stays set and therefore also applies to the solve after the bound change.
    for (int alg : {-1, 0, 1, 2, 3}) {
        ASSERT_EQ(ZLVOsetintcontrol(p, ZLVO_DEFAULTALG, alg), 0);
        ASSERT_EQ(ZLVOlpoptimize(p, ""), 0) << lasterror();
        EXPECT_NEAR(dattr(ZLVO_LPOBJVAL), -36, kTol) << alg;
    }
    // A bound change keeps the basis as warm start; the new optimum is (4, 3).
    int col = 1;
    char which = 'U';
    double ub = 3;
    // Capping y at 3 cuts off (2, 6). The third row then allows x up to (18 - 6) / 3 = 4, which is
    // also the first row's limit, and the value becomes -12 - 15 = -27.
    ASSERT_EQ(ZLVOchgbounds(p, 1, &col, &which, &ub), 0);
    ASSERT_EQ(ZLVOlpoptimize(p, ""), 0);
    EXPECT_NEAR(dattr(ZLVO_LPOBJVAL), -27, kTol);
    int st = 0;
    auto x = get_vec(p, ZLVOgetsolution, 2, &st);
    EXPECT_NEAR(x[0], 4, kTol);
    EXPECT_NEAR(x[1], 3, kTol);
}

// There are no duals or reduced costs here because an integer solve does not supply them.
struct MipCase {
    const char *name;
    TestModel model;
    double objval;
    std::vector<double> x;
};

TEST_F(SolveTest, MipsReachTheirOptimum) {
    // Assignment of 3 workers to 3 jobs: x[3*w + j].
    const double cost[3][3] = {{4, 1, 3}, {2, 0, 5}, {3, 2, 2}};
    TestModel assign;
    for (int w = 0; w < 3; ++w)
        for (int j = 0; j < 3; ++j) assign.obj.push_back(cost[w][j]);
    assign.ctypes = std::string(9, 'B');
    for (int w = 0; w < 3; ++w)
        assign.rows.push_back({'E', 1, {{3 * w, 1}, {3 * w + 1, 1}, {3 * w + 2, 1}}});
    for (int j = 0; j < 3; ++j) assign.rows.push_back({'E', 1, {{j, 1}, {3 + j, 1}, {6 + j, 1}}});

    // Knapsack: items 0 and 1 weigh 4 + 6 = 10 and are worth 23. In the two semi cases the row
    // rules out x = 0, so x takes the smallest other value, 3, and the cost of 0.1 holds the
    // second column at 0. Integer: x = 1 leaves y = 3.5 - 2 = 1.5 and gives -2.5.
    const std::vector<MipCase> cases = {
        {"knapsack",
         {{10, 13, 7, 8}, {}, {}, "BBBB", {{'L', 10, {{0, 4}, {1, 6}, {2, 3}, {3, 5}}}}, -1},
         23,
         {1, 1, 0, 0}},
        {"assignment", assign, 5, {0, 1, 0, 1, 0, 0, 0, 0, 1}},
        // x = 0 or 3 <= x <= 10; the row asks x >= 1.
        {"semicontinuous", {{1, 0.1}, {0, 0}, {10, 10}, "SC", {{'G', 1, {{0, 1}}}}}, 3, {3, 0}},
        // Semi-integer: x = 0 or x integer in [2.5, 10].
        {"semiinteger", {{1, 0.1}, {0, 0}, {10, 10}, "RC", {{'G', 1, {{0, 1}}}}}, 3, {3, 0}},
        {"integer",
         {{-1, -1}, {}, {}, "IC", {{'L', 3.5, {{0, 2}, {1, 1}}}, {'L', 1.5, {{1, 1}}}}},
         -2.5,
         {1, 1.5}},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        ASSERT_EQ(ZLVOloadlp(p, tc.name, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr),
                  0);
        load_model(p, tc.model);
        // Semi-continuous and semi-integer columns get their lower limit in a separate call once
        // the model is loaded. With 2.5 for the semi-integer column, the result 3 shows that the
        // limit is rounded up to an integer.
        std::vector<int> cols;
        for (size_t j = 0; j < tc.model.ctypes.size(); ++j)
            if (tc.model.ctypes[j] == 'S' || tc.model.ctypes[j] == 'R') cols.push_back(int(j));
        for (int j : cols) {
            double lim = tc.model.ctypes[size_t(j)] == 'S' ? 3.0 : 2.5;
            ASSERT_EQ(ZLVOchgglblimit(p, 1, &j, &lim), 0);
        }
        int solvestatus = -1, solstatus = -1;
        ASSERT_EQ(ZLVOoptimize(p, "", &solvestatus, &solstatus), 0) << lasterror();
        EXPECT_EQ(solvestatus, 3);
        EXPECT_EQ(solstatus, 1);
        EXPECT_EQ(iattr(ZLVO_MIPSTATUS), 6);
        EXPECT_EQ(iattr(ZLVO_OPTIMIZETYPEUSED), 1);
        EXPECT_NEAR(dattr(ZLVO_MIPOBJVAL), tc.objval, kTol);
        EXPECT_NEAR(dattr(ZLVO_OBJVAL), tc.objval, kTol);
        int st = 0;
        auto x = get_vec(p, ZLVOgetsolution, tc.model.ncols(), &st);
        EXPECT_EQ(st, 1);
        for (size_t j = 0; j < x.size(); ++j) EXPECT_NEAR(x[j], tc.x[j], kTol) << "x" << j;
        auto s = get_vec(p, ZLVOgetslacks, int(tc.model.rows.size()), &st);
        EXPECT_EQ(st, 1);
        // MIP solves give no duals; the vector is left untouched.
        double dual = -777;
        // The call succeeds and reports the absence of duals through the status alone, so callers
        // must look at st before they use the vector.
        ASSERT_EQ(ZLVOgetduals(p, &st, &dual, 0, 0), 0);
        EXPECT_EQ(st, 0);
        EXPECT_EQ(dual, -777);
        // The LP relaxation of the same model: duals again, entities ignored.
        ASSERT_EQ(ZLVOlpoptimize(p, ""), 0);
        EXPECT_EQ(iattr(ZLVO_LPSTATUS), 1);
        EXPECT_EQ(iattr(ZLVO_MIPSTATUS), 2);
        // Multiplying by the sense turns both directions into one test. The knapsack is maximised
        // and its relaxation reaches 17 + 13/2 = 23.5, so -23.5 <= -23 holds.
        EXPECT_LE(dattr(ZLVO_LPOBJVAL) * tc.model.sense, tc.objval * tc.model.sense + kTol);
        ASSERT_EQ(ZLVOgetduals(p, &st, &dual, 0, 0), 0);
        EXPECT_EQ(st, 1);
    }
}

TEST_F(SolveTest, ConvexQpObjectiveIsHalfXQXPlusLinearPlusConstant) {
    // x^2 + y^2 + xy - 2x - 3y + 5 with x + y <= 1: optimum (0, 1), value 3, dual -1.
    TestModel m{{-2, -3}, {-10, -10}, {10, 10}, "", {{'L', 1, {{0, 1}, {1, 1}}}}};
    m.constant = 5;
    // Entries belong to Q in one half of x'Qx. A diagonal 2 gives x^2, while the single 1 at (1,
    // 0) counts for both symmetric positions and so gives the whole term xy.
    m.q = {{{0, 0}, 2}, {{1, 1}, 2}, {{1, 0}, 1}};
    load_model(p, m);
    int solvestatus = -1, solstatus = -1;
    ASSERT_EQ(ZLVOoptimize(p, "", &solvestatus, &solstatus), 0) << lasterror();
    EXPECT_EQ(solstatus, 1);
    int st = 0;
    auto x = get_vec(p, ZLVOgetsolution, 2, &st);
    EXPECT_NEAR(x[0], 0, 1e-5);
    EXPECT_NEAR(x[1], 1, 1e-5);
    // Evaluated at the returned point, not at (0, 1), so the objective can be held to 1e-6
    // although the point itself is accepted within 1e-5.
    double expect = x[0] * x[0] + x[1] * x[1] + x[0] * x[1] - 2 * x[0] - 3 * x[1] + 5;
    EXPECT_NEAR(dattr(ZLVO_OBJVAL), expect, 1e-6);
    EXPECT_NEAR(dattr(ZLVO_OBJVAL), 3, 1e-5);
    auto y = get_vec(p, ZLVOgetduals, 1, &st);
    EXPECT_NEAR(y[0], -1, 1e-5);
    auto d = get_vec(p, ZLVOgetredcosts, 2, &st);
    // At (0, 1) with dual -1 the two sums are -2 + 1 + 1 = 0 and -3 + 2 + 1 = 0.
    expect_reduced_costs_consistent(m, x, y, d);
}

// The second case lets the first level give up 2 units, so x + y may fall to 8. With y at its
// minimum of 0, x may then lie anywhere from 8 to 10, which is why a range is checked and not a
// point.
TEST_F(SolveTest, MultiObjectiveLevelsAreSolvedByPriority) {
    struct Case {
        double abstol;
        double x_lo, x_hi;
    };
    // Level 1: maximise x + y (<= 10) as minimising -(x + y); level 2: minimise y.
    for (const Case &tc : {Case{0.0, 10, 10}, Case{2.0, 8, 10}}) {
        SCOPED_TRACE(tc.abstol);
        ASSERT_EQ(ZLVOloadlp(p, "mo", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr),
                  0);
        load_model(p, TestModel{{-1, -1}, {0, 0}, {10, 10}, "", {{'L', 10, {{0, 1}, {1, 1}}}}});
        // Index -1 addresses the constant, which is given with its sign reversed: -4 here means
        // +4.
        int cols[] = {1, -1};
        double coef[] = {1, -4};  // y + 4
        ASSERT_EQ(ZLVOaddobj(p, 2, cols, coef, 0, 1.0), 0) << lasterror();
        // The added objective has priority 0, so raising the first one to 1 makes it the first to
        // be solved.
        ASSERT_EQ(ZLVOsetobjintcontrol(p, 0, ZLVO_OBJECTIVE_PRIORITY, 1), 0);
        ASSERT_EQ(ZLVOsetobjdblcontrol(p, 0, ZLVO_OBJECTIVE_ABSTOL, tc.abstol), 0);
        int solvestatus = -1, solstatus = -1;
        ASSERT_EQ(ZLVOoptimize(p, "", &solvestatus, &solstatus), 0) << lasterror();
        EXPECT_EQ(solvestatus, 3);
        EXPECT_EQ(solstatus, 1);
        EXPECT_EQ(iattr(ZLVO_SOLVEDOBJS), 2);
        int st = 0;
        auto x = get_vec(p, ZLVOgetsolution, 2, &st);
        EXPECT_NEAR(x[1], 0, kTol);
        EXPECT_GE(x[0], tc.x_lo - kTol);
        EXPECT_LE(x[0], tc.x_hi + kTol);
        double v = 0;
        ASSERT_EQ(ZLVOgetobjdblattrib(p, 0, ZLVO_OBJVAL, &v), 0);
        // Expected in both cases, even where x may end at 8: the level reports the value from its
        // own solve, not one recomputed at the final point.
        EXPECT_NEAR(v, -10, kTol);
        ASSERT_EQ(ZLVOgetobjdblattrib(p, 1, ZLVO_OBJVAL, &v), 0);
        EXPECT_NEAR(v, 4, kTol);
        int64_t ls = 0;
        ASSERT_EQ(ZLVOgetobjintattrib64(p, 1, ZLVO_SOLSTATUS, &ls), 0);
        EXPECT_EQ(ls, 1);
        // Every attribute reads at a level: what the solve sets is the level's own (stop
        // reason, kind of solve, time), the model's counts are the problem's.
        ASSERT_EQ(ZLVOgetobjintattrib64(p, 1, ZLVO_STOPREASON, &ls), 0);
        EXPECT_EQ(ls, 0);
        ASSERT_EQ(ZLVOgetobjintattrib64(p, 1, ZLVO_OPTIMIZETYPEUSED, &ls), 0);
        EXPECT_EQ(ls, 0);
        ASSERT_EQ(ZLVOgetobjintattrib64(p, 1, ZLVO_COLS, &ls), 0);
        EXPECT_EQ(ls, 2);
        ASSERT_EQ(ZLVOgetobjdblattrib(p, 1, ZLVO_TIME, &v), 0);
        EXPECT_GE(v, 0.0);
        ASSERT_EQ(ZLVOgetobjdblattrib(p, 0, ZLVO_OBJSENSE, &v), 0);
        EXPECT_EQ(v, 1.0);
        // These two calls must fail: the first reads a double attribute through the integer
        // getter, the second asks for objective 2 when the indices are 0 and 1.
        EXPECT_EQ(ZLVOgetobjintattrib64(p, 1, ZLVO_OBJVAL, &ls), 2);
        EXPECT_EQ(ZLVOgetobjdblattrib(p, 2, ZLVO_OBJVAL, &v), 3);
    }
}

TEST_F(SolveTest, InfeasibleAndUnboundedProblemsReportStatuses) {
    struct Case {
        const char *name;
        TestModel model;
        int lpstatus, solstatus, mipstatus;
    };
    // The first model asks for a sum of at least 5 and at most 2. In the second, x and y can grow
    // together while x - y stays at 1. The third has an empty row, whose activity 0 cannot reach
    // 1.
    const std::vector<Case> cases = {
        {"infeasible",
         {{1, 1}, {}, {}, "", {{'G', 5, {{0, 1}, {1, 1}}}, {'L', 2, {{0, 1}, {1, 1}}}}},
         2,
         3,
         5},
        {"unbounded", {{-1, -1}, {}, {}, "", {{'G', 1, {{0, 1}, {1, -1}}}}}, 5, 4, 7},
        {"no columns, infeasible row", {{}, {}, {}, "", {{'G', 1, {}}}}, 2, 3, 5},
    };
    for (const auto &tc : cases) {
        for (const char *mode : {"lp", "mip"}) {
            SCOPED_TRACE(std::string(tc.name) + " " + mode);
            ASSERT_EQ(ZLVOloadlp(p, tc.name, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr),
                      0);
            load_model(p, tc.model);
            // Making column 0 integer turns the model into a MIP. The case without columns has
            // nothing to convert, so it stays an LP in both modes and is checked through the LP
            // status below.
            if (mode[0] == 'm' && tc.model.ncols() > 0) {
                int c0 = 0;
                char t = 'I';
                ASSERT_EQ(ZLVOchgcoltype(p, 1, &c0, &t), 0);
            }
            int solvestatus = -1, solstatus = -1;
            ASSERT_EQ(ZLVOoptimize(p, "", &solvestatus, &solstatus), 0) << lasterror();
            EXPECT_EQ(solvestatus, 3);
            EXPECT_EQ(solstatus, tc.solstatus);
            if (mode[0] == 'l' || tc.model.ncols() == 0)
                EXPECT_EQ(iattr(ZLVO_LPSTATUS), tc.lpstatus);
            else
                EXPECT_EQ(iattr(ZLVO_MIPSTATUS), tc.mipstatus);
            int st = -1;
            double v = -777;
            // Without columns even the range 0 to 0 would be out of bounds, so the query is
            // skipped.
            if (tc.model.ncols() > 0) {
                ASSERT_EQ(ZLVOgetsolution(p, &st, &v, 0, 0), 0);
                EXPECT_EQ(st, 0);
                EXPECT_EQ(v, -777);
            }
        }
    }
}

TEST_F(SolveTest, ConstructsHiGHSCannotTakeFailCleanly) {
    struct Case {
        const char *name;
        void (*setup)(ZLVOprob);
        const char *text;
    };
    // Each setup breaks one requirement of the base model, whose two columns are continuous with
    // bounds 0 and 10. The text is the part of the error message that names the obstacle.
    const std::vector<Case> cases = {
        {"sos",
         [](ZLVOprob q) {
             char t = '1';
             int64_t start = 0;
             int cols[] = {0, 1};
             double ref[] = {1, 2};
             ASSERT_EQ(ZLVOaddsets64(q, 1, 2, &t, &start, cols, ref), 0);
             // Sets are reformulated with big-M from the bounds: an infinite one cannot be.
             int c0 = 0;
             char u = 'U';
             double inf = ZLVO_INFINITY;
             ASSERT_EQ(ZLVOchgbounds(q, 1, &c0, &u, &inf), 0);
         },
         "set 0 (S1) requires finite bounds on column 0"},
        {"indicator",
         [](ZLVOprob q) {
             int row = 0, col = 1, comp = 1;
             char t = 'B';
             ASSERT_EQ(ZLVOchgcoltype(q, 1, &col, &t), 0);
             ASSERT_EQ(ZLVOsetindicators(q, 1, &row, &col, &comp), 0);
             int c0 = 0;
             char l = 'L';
             double inf = -ZLVO_INFINITY;
             ASSERT_EQ(ZLVOchgbounds(q, 1, &c0, &l, &inf), 0);
         },
         "indicator row 0 (R1) requires finite bounds on column 0"},
        {"general constraint over an unbounded column",
         [](ZLVOprob q) {
             // Appends a column with default bounds. It gets index 2 because the handle was
             // emptied and two columns were loaded before the setup ran.
             ASSERT_EQ(ZLVOaddcols64(q, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
                       0);
             int type = 4, res = 0, col = 2;
             int64_t start = 0;
             ASSERT_EQ(ZLVOaddgencons64(q, 1, 1, 0, &type, &res, &start, &col, nullptr, nullptr),
                       0);
         },
         "requires finite bounds on column 2"},
        {"and over a continuous column",
         [](ZLVOprob q) {
             int type = 2, res = 0, col = 1;
             int64_t start = 0;
             ASSERT_EQ(ZLVOaddgencons64(q, 1, 1, 0, &type, &res, &start, &col, nullptr, nullptr),
                       0);
         },
         "binary columns"},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        ASSERT_EQ(ZLVOloadlp(p, tc.name, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr),
                  0);
        load_model(p, TestModel{{1, 1}, {0, 0}, {10, 10}, "", {{'G', 1, {{0, 1}, {1, 1}}}}});
        tc.setup(p);
        // The value -7 shows that a refused solve does not write its output arguments.
        int solvestatus = -7, solstatus = -7;
        EXPECT_EQ(ZLVOoptimize(p, "", &solvestatus, &solstatus), 8);
        EXPECT_EQ(solvestatus, -7);  // untouched
        const std::string err = lasterror();
        // The message must begin with the name of the function the user called, whichever inner
        // step found the problem.
        EXPECT_EQ(err.rfind("ZLVOoptimize: ", 0), 0u) << err;
        EXPECT_NE(err.find(tc.text), std::string::npos) << err;
        EXPECT_EQ(iattr(ZLVO_SOLVESTATUS), 0);  // nothing recorded
        EXPECT_EQ(iattr(ZLVO_SOLVEDOBJS), 0);
    }
}

TEST_F(SolveTest, ArgumentsAreCheckedAndNothingChangesOnFailure) {
    load_model(p, TestModel{{1, 2}, {1, 1}, {5, 5}, "", {{'L', 8, {{0, 1}, {1, 1}}}}});
    int st = -1;
    double v[2] = {-777, -777};
    // Nothing solved yet: status 0, vector untouched; the empty range succeeds.
    ASSERT_EQ(ZLVOgetsolution(p, &st, v, 0, 1), 0);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(v[0], -777);
    // The last index is one below the first, so nothing is written and a null vector is accepted.
    EXPECT_EQ(ZLVOgetsolution(p, &st, nullptr, 0, -1), 0);
    struct Bad {
        int rc;
        const char *fn;
        int (*call)(ZLVOprob);
    };
    // The model has two columns and one row, so column index 2, row index 1 and index -1 are the
    // nearest values out of range. The flag cases cover unknown letters and a null string.
    const std::vector<Bad> bad = {
        {2, "ZLVOlpoptimize", [](ZLVOprob q) { return ZLVOlpoptimize(q, "q"); }},
        {2, "ZLVOlpoptimize", [](ZLVOprob q) { return ZLVOlpoptimize(q, "l"); }},
        {2, "ZLVOmipoptimize", [](ZLVOprob q) { return ZLVOmipoptimize(q, nullptr); }},
        {2, "ZLVOoptimize", [](ZLVOprob q) { return ZLVOoptimize(q, "z", nullptr, nullptr); }},
        {3, "ZLVOgetsolution",
         [](ZLVOprob q) {
             double x[3];
             int s;
             return ZLVOgetsolution(q, &s, x, 0, 2);
         }},
        {3, "ZLVOgetduals",
         [](ZLVOprob q) {
             double x[1];
             int s;
             return ZLVOgetduals(q, &s, x, -1, 0);
         }},
        {3, "ZLVOgetslacks",
         [](ZLVOprob q) {
             double x[1];
             int s;
             return ZLVOgetslacks(q, &s, x, 1, 1);
         }},
        {3, "ZLVOgetredcosts",
         [](ZLVOprob q) {
             double x[1];
             int s;
             return ZLVOgetredcosts(q, &s, x, 2, 2);
         }},
    };
    // A successful solve has to come first, so that the loop can check that a refused call leaves
    // its result in place.
    ASSERT_EQ(ZLVOlpoptimize(p, ""), 0);
    for (const auto &b : bad) {
        SCOPED_TRACE(b.fn);
        EXPECT_EQ(b.call(p), b.rc);
        EXPECT_EQ(lasterror().rfind(std::string(b.fn) + ": ", 0), 0u) << lasterror();
        EXPECT_EQ(iattr(ZLVO_LPSTATUS), 1);  // the earlier solve still stands
    }
    EXPECT_EQ(ZLVOlpoptimize(nullptr, ""), 10);
    EXPECT_EQ(ZLVOgetsolution(nullptr, &st, v, 0, 0), 10);
    // A model edit discards the solution.
    int c0 = 0;
    char b = 'U';
    double ub = 4;
    ASSERT_EQ(ZLVOgetsolution(p, &st, v, 0, 1), 0);
    EXPECT_EQ(st, 1);
    // The optimum (1, 1) stays optimal with the upper bound 4, yet the solution is dropped: an
    // edit invalidates it without regard to whether it still fits.
    ASSERT_EQ(ZLVOchgbounds(p, 1, &c0, &b, &ub), 0);
    ASSERT_EQ(ZLVOgetsolution(p, &st, v, 0, 1), 0);
    EXPECT_EQ(st, 0);
}

// Keeps type and text together in order of arrival, which the checks on the first and last message
// rely on.
struct Collected {
    std::vector<std::pair<int, std::string>> msgs;
};

void collect(ZLVOprob, void *user, const char *msg, int len, int type) {
    // The text is taken by its length. A null message becomes "<null>", since building a string
    // from a null pointer is undefined.
    static_cast<Collected *>(user)->msgs.emplace_back(
        type, msg ? std::string(msg, size_t(len)) : std::string("<null>"));
}

TEST_F(SolveTest, SolveMessagesReachTheCallbackAndEndWithOneFlush) {
    load_model(p, TestModel{{1, 1}, {}, {}, "IC", {{'G', 1.5, {{0, 1}, {1, 1}}}}});
    for (int detail : {1, 0}) {
        SCOPED_TRACE(detail);
        Collected got;
        ASSERT_EQ(ZLVOsetintcontrol(p, ZLVO_OUTPUTDETAIL, detail), 0);
        ASSERT_EQ(ZLVOaddcbmessage(p, collect, &got, 0), 0);
        ASSERT_EQ(ZLVOmipoptimize(p, ""), 0);
        // got lives for one pass of the loop, so the callback must be removed before its address
        // becomes invalid. Function and user pointer together identify the registration.
        ASSERT_EQ(ZLVOremovecbmessage(p, collect, &got), 0);
        if (detail == 0) {
            EXPECT_TRUE(got.msgs.empty());
            continue;
        }
        ASSERT_GE(got.msgs.size(), 3u);
        int flushes = 0;
        for (const auto &m : got.msgs) {
            // A type of zero or below marks a flush, which comes without text. Other messages are
            // single lines with no newline in them.
            if (m.first <= 0) {
                ++flushes;
                EXPECT_EQ(m.second, "<null>");
            } else {
                EXPECT_EQ(m.second.find('\n'), std::string::npos);
            }
        }
        EXPECT_EQ(flushes, 1);
        // Together with the count of one, this places the flush at the very end, after all the
        // text.
        EXPECT_LE(got.msgs.back().first, 0);
        EXPECT_NE(got.msgs.front().second.find("HiGHS"), std::string::npos);
    }
}

}  // namespace
