// The interior point method for the QP subproblems of the SLP solver, on a QP with a known
// solution and rows of every kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/slp/qp_ipm.h"
#include "engine/slp/qp_ipm_steps.h"
#include "model.h"

using namespace zlvo;

namespace {

void add_row(Model &m, char type, double rhs, double range, const std::vector<int> &idx,
             const std::vector<double> &val) {
    std::string err;
    const int64_t start = 0;
    ASSERT_EQ(m.add_rows(1, int64_t(idx.size()), &type, &rhs, &range, &start, idx.data(),
                         val.data(), false, err),
              0)
        << err;
}

// The rows of the projection below: 0 <= x <= 10 and
//   x0 + x1 + x2 + x3 = 2,  x0 <= 1.5,  x0 - x1 >= 0,  -1 <= x2 + x3 <= 5,  x0 + x3 free.
void projection_rows(Model &m) {
    std::string err;
    const double lb[4] = {0, 0, 0, 0}, ub[4] = {10, 10, 10, 10}, obj[4] = {0, 0, 0, 0};
    const int64_t cstart[4] = {0, 0, 0, 0};
    ASSERT_EQ(m.add_cols(4, 0, obj, cstart, nullptr, nullptr, lb, ub, false, err), 0) << err;
    add_row(m, 'E', 2.0, 0.0, {0, 1, 2, 3}, {1, 1, 1, 1});
    add_row(m, 'L', 1.5, 0.0, {0}, {1});
    add_row(m, 'G', 0.0, 0.0, {0, 1}, {1, -1});
    add_row(m, 'R', 5.0, 6.0, {2, 3}, {1, 1});
    add_row(m, 'N', 0.0, 0.0, {0, 3}, {1, 1});
}

// Its objective, 1/2 |x - a|^2 with a = (3, 1.5, 0.2, -1) up to a constant.
const std::vector<double> kProjectionCost = {-3, -1.5, -0.2, 1};
const std::vector<QpEntry> kProjectionHess = {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {3, 3, 1}};

// The projection: x = (1.5, 0.5, 0, 0) with duals -1 (equality) and -0.5 (x0 <= 1.5), the
// others 0.
TEST(QpIpm, SolvesAProjectionWithRowsOfEveryKind) {
    Model m;
    projection_rows(m);
    if (HasFatalFailure()) return;
    const std::vector<double> &cost = kProjectionCost;
    const std::vector<QpEntry> &hess = kProjectionHess;
    // From a start outside the bounds and the rows, as the SLP's current point may be.
    QpSolution s;
    ASSERT_EQ(qp_ipm_solve(m, cost, hess, {20, -5, 3, 0}, s), QpIpmStatus::Optimal);
    const double x[4] = {1.5, 0.5, 0, 0}, y[5] = {-1, -0.5, 0, 0, 0};
    const double dj[4] = {0, 0, 0.8, 2};  // cost + Hx - A'y
    for (int j = 0; j < 4; ++j) {
        EXPECT_NEAR(s.x[size_t(j)], x[j], 1e-7) << j;
        EXPECT_NEAR(s.dj[size_t(j)], dj[j], 1e-6) << j;
    }
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(s.y[size_t(i)], y[i], 1e-6) << i;
    EXPECT_NEAR(s.act[0], 2.0, 1e-7);
    EXPECT_NEAR(s.act[4], 1.5, 1e-7);  // the free row's value

    // An off-diagonal Hessian entry and a fixed column: min 1/2 x'Hx - x1 with
    // H = [[3, -1], [-1, 1]], x2 fixed at 4, x0 + x1 + x2 <= 5. Free of the row the optimum
    // is (1/2, 3/2), beyond it; on it, Hx + c = y (1, 1) and x0 + x1 = 1 give
    // x = (1/6, 5/6) and y = -1/3.
    Model f;
    std::string err;
    const double flb[3] = {-10, -10, 4}, fub[3] = {10, 10, 4}, fobj[3] = {0, 0, 0};
    const int64_t fstart[3] = {0, 0, 0};
    ASSERT_EQ(f.add_cols(3, 0, fobj, fstart, nullptr, nullptr, flb, fub, false, err), 0) << err;
    add_row(f, 'L', 5.0, 0.0, {0, 1, 2}, {1, 1, 1});
    const std::vector<QpEntry> fh = {{0, 0, 3}, {0, 1, -1}, {1, 1, 1}};
    ASSERT_EQ(qp_ipm_solve(f, {0, -1, 0}, fh, {0, 0, 0}, s), QpIpmStatus::Optimal);
    EXPECT_NEAR(s.x[0], 1.0 / 6, 1e-7);
    EXPECT_NEAR(s.x[1], 5.0 / 6, 1e-7);
    EXPECT_EQ(s.x[2], 4.0);
    EXPECT_NEAR(s.y[0], -1.0 / 3, 1e-6);
    EXPECT_NEAR(s.dj[2], 1.0 / 3, 1e-6);  // the fixed column's reduced cost: 0 - (-1/3)
}

// The projection of the first test solved again from guessed active sets, with the ordering
// of the first solve kept: its own active set gives the answer by one factor, a wrong or
// empty guess still gives the same answer.
TEST(QpIpm, AGuessedActiveSetIsCheckedAgainstTheWholeQp) {
    Model m;
    projection_rows(m);
    if (HasFatalFailure()) return;
    const std::vector<double> &cost = kProjectionCost;
    const std::vector<QpEntry> &hess = kProjectionHess;
    QpOrdering ord;
    QpSolution first;
    ASSERT_EQ(qp_ipm_solve(m, cost, hess, {1, 1, 1, 1}, first, nullptr, nullptr, &ord),
              QpIpmStatus::Optimal);
    ASSERT_EQ(first.state.size(), size_t(9));
    EXPECT_EQ(first.state[2], -1);  // x2 and x3 at 0, the row x0 <= 1.5 on its side
    EXPECT_EQ(first.state[3], -1);
    EXPECT_EQ(first.state[5], 1);
    const std::vector<signed char> wrong = {1, 1, 0, 0, 0, 0, -1, 1, 0};
    const std::vector<signed char> none(9, 0);
    const std::vector<const std::vector<signed char> *> guesses = {&first.state, &wrong, &none};
    for (const std::vector<signed char> *g : guesses) {
        QpSolution s;
        ASSERT_EQ(qp_ipm_solve(m, cost, hess, {1, 1, 1, 1}, s, nullptr, g, &ord),
                  QpIpmStatus::Optimal);
        if (g == &first.state) EXPECT_EQ(s.iterations, 1);
        for (int j = 0; j < 4; ++j) {
            EXPECT_NEAR(s.x[size_t(j)], first.x[size_t(j)], 1e-7) << j;
            EXPECT_NEAR(s.dj[size_t(j)], first.dj[size_t(j)], 1e-6) << j;
        }
        for (int i = 0; i < 5; ++i) EXPECT_NEAR(s.y[size_t(i)], first.y[size_t(i)], 1e-6) << i;
        EXPECT_EQ(s.state, first.state);
    }
}

// (J J') u = b for rows that share columns, one of them repeated (a dependent pair).
TEST(QpIpm, GramSolveFactorsTheRowsNormalMatrix) {
    // J = [[1, 2, 0, 0], [0, 1, -1, 0], [0, 0, 3, 1]]: J J' = [[5, 2, 0], [2, 2, -3], [0, -3, 10]].
    const std::vector<int64_t> ptr = {0, 2, 4, 6};
    const std::vector<int> idx = {0, 1, 1, 2, 2, 3};
    const std::vector<double> val = {1, 2, 1, -1, 3, 1};
    const double u[3] = {1, -2, 0.5};
    std::vector<double> b = {5 * u[0] + 2 * u[1], 2 * u[0] + 2 * u[1] - 3 * u[2], -3 * u[1] + 10 * u[2]};
    ASSERT_TRUE(gram_solve(4, ptr, idx, val, 0.0, b));
    for (int r = 0; r < 3; ++r) EXPECT_NEAR(b[size_t(r)], u[r], 1e-12) << r;
    // The same row twice: with a shift, a consistent right-hand side is met and the pair
    // shares the weight.
    const std::vector<int64_t> p2 = {0, 2, 4};
    const std::vector<int> i2 = {0, 1, 0, 1};
    const std::vector<double> v2 = {1, 1, 1, 1};
    std::vector<double> b2 = {4, 4};  // J J' = 2 [[1, 1], [1, 1]]: u0 + u1 = 2
    ASSERT_TRUE(gram_solve(2, p2, i2, v2, 1e-10, b2));
    EXPECT_NEAR(b2[0] + b2[1], 2.0, 1e-6);
    EXPECT_NEAR(b2[0], b2[1], 1e-6);
}

// More dense rows than the low-rank update takes make the normal matrix dense: the method
// declines (the SLP solver then hands its subproblems to the LP engine) instead of
// factoring it.
TEST(QpIpm, DeclinesADenseNormalMatrix) {
    Model m;
    std::string err;
    const int n = 7000, rows = 65;
    std::vector<double> lb(size_t(n), 0.0), ub(size_t(n), 1.0), obj(size_t(n), 0.0);
    std::vector<int64_t> start(size_t(n), 0);
    ASSERT_EQ(m.add_cols(n, 0, obj.data(), start.data(), nullptr, nullptr, lb.data(), ub.data(),
                         false, err),
              0)
        << err;
    std::vector<int> idx(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) idx[size_t(j)] = j;
    for (int r = 0; r < rows; ++r)
        add_row(m, 'L', 1.0 + r, 0.0, idx, std::vector<double>(size_t(n), 1.0));
    QpSolution s;
    EXPECT_EQ(qp_ipm_solve(m, obj, {{0, 0, 1.0}}, {}, s), QpIpmStatus::TooDense);
}

// min sum (x_j^2 / 2 - x_j) with sum x = 1, or sum x <= 1, over 7000 columns: the row alone
// would make the normal matrix dense; kept out of it, the solution is x_j = 1/n. The
// inequality row is met on its side, from the interior and from a guess that holds it.
TEST(QpIpm, TakesADenseRowAsALowRankUpdate) {
    for (char type : {'E', 'L'}) {
        Model m;
        std::string err;
        const int n = 7000;
        std::vector<double> lb(size_t(n), 0.0), ub(size_t(n), 1.0), obj(size_t(n), -1.0);
        std::vector<int64_t> start(size_t(n), 0);
        ASSERT_EQ(m.add_cols(n, 0, obj.data(), start.data(), nullptr, nullptr, lb.data(),
                             ub.data(), false, err),
                  0)
            << err;
        std::vector<int> idx(static_cast<size_t>(n));
        std::vector<QpEntry> hess;
        for (int j = 0; j < n; ++j) idx[size_t(j)] = j, hess.push_back({j, j, 1.0});
        add_row(m, type, 1.0, 0.0, idx, std::vector<double>(size_t(n), 1.0));
        QpSolution s;
        ASSERT_EQ(qp_ipm_solve(m, obj, hess, {}, s), QpIpmStatus::Optimal) << type;
        for (int j = 0; j < n; ++j) ASSERT_NEAR(s.x[size_t(j)], 1.0 / n, 1e-8) << type << j;
        EXPECT_NEAR(s.y[0], 1.0 / n - 1.0, 1e-6) << type;  // dj = x - 1 - y = 0
        // Its own active set again: solved by the guess, in one round.
        QpSolution w;
        ASSERT_EQ(qp_ipm_solve(m, obj, hess, {}, w, nullptr, &s.state), QpIpmStatus::Optimal);
        EXPECT_EQ(w.iterations, 1) << type;
        for (int j = 0; j < n; ++j) ASSERT_NEAR(w.x[size_t(j)], 1.0 / n, 1e-8) << type << j;
        EXPECT_NEAR(w.y[0], 1.0 / n - 1.0, 1e-6) << type;
    }
}

// The ordering kept for rows of one pattern serves their next solve with other values, and
// rows of another pattern replace it instead of using it.
TEST(QpIpm, GramSolveKeepsItsOrderingPerPattern) {
    const std::vector<int64_t> ptr = {0, 2, 4, 6};
    const std::vector<int> idx = {0, 1, 1, 2, 2, 3};
    QpOrdering ord;
    for (double f : {1.0, 3.0}) {  // J = f [[1, 2, 0, 0], [0, 1, -1, 0], [0, 0, 3, 1]]
        const std::vector<double> val = {f, 2 * f, f, -f, 3 * f, f};
        const double u[3] = {1, -2, 0.5}, f2 = f * f;
        std::vector<double> b = {f2 * (5 * u[0] + 2 * u[1]), f2 * (2 * u[0] + 2 * u[1] - 3 * u[2]),
                                 f2 * (-3 * u[1] + 10 * u[2])};
        ASSERT_TRUE(gram_solve(4, ptr, idx, val, 0.0, b, &ord));
        for (int r = 0; r < 3; ++r) EXPECT_NEAR(b[size_t(r)], u[r], 1e-12) << f << " " << r;
    }
    const std::vector<int> key = ord.key;
    // Two rows over columns 0, 3 and 1, 3: J J' = [[2, 1], [1, 5]].
    const std::vector<int64_t> p2 = {0, 2, 4};
    const std::vector<int> i2 = {0, 3, 1, 3};
    const std::vector<double> v2 = {1, 1, 2, 1};
    std::vector<double> b2 = {2 * 1.0 + 1 * -1.0, 1 * 1.0 + 5 * -1.0};  // u = (1, -1)
    ASSERT_TRUE(gram_solve(4, p2, i2, v2, 0.0, b2, &ord));
    EXPECT_NEAR(b2[0], 1.0, 1e-12);
    EXPECT_NEAR(b2[1], -1.0, 1e-12);
    EXPECT_NE(ord.key, key);
}

}  // namespace

// The steps of the method alone, on the projection above.

// Its bound form: rows scaled to a largest coefficient of 1, each row's activity with the
// sides of the row, the kinds of the rows told apart.
TEST(QpIpmSteps, TheBoundFormScalesRowsAndTellsTheirKinds) {
    Model m;
    projection_rows(m);
    if (HasFatalFailure()) return;
    add_row(m, 'G', 3.0, 0.0, {1, 2}, {4, -2});  // scaled by 1/4: 0.75 <= x1 - x2 / 2
    qpipm::BoundForm f(m, kProjectionCost, kProjectionHess);
    ASSERT_EQ(f.n, 4);
    ASSERT_EQ(f.m, 6);
    EXPECT_EQ(f.nv, 10);
    const std::vector<char> eq = {1, 0, 0, 0, 0, 0}, fr = {0, 0, 0, 0, 1, 0};
    EXPECT_EQ(f.eqrow, eq);
    EXPECT_EQ(f.freerow, fr);
    EXPECT_TRUE(f.dense.empty());  // short rows stay in the normal matrix
    EXPECT_DOUBLE_EQ(f.rs[5], 0.25);
    EXPECT_DOUBLE_EQ(f.lo[9], 0.75);
    EXPECT_EQ(f.up[9], HUGE_VAL);
    EXPECT_DOUBLE_EQ(f.lo[7], -1.0);  // the range row -1 <= x2 + x3 <= 5
    EXPECT_DOUBLE_EQ(f.up[7], 5.0);
    // Barriers: every column (none is fixed) and the inequality rows' activities.
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(f.barrier(k)) << k;
    EXPECT_FALSE(f.barrier(4));  // the equality row
    EXPECT_FALSE(f.barrier(8));  // the free row
    EXPECT_TRUE(f.has_lo(9) && !f.has_up(9));
    std::vector<double> ax;
    f.Ax({1, 2, 3, 4}, ax);
    EXPECT_DOUBLE_EQ(ax[0], 10.0);
    EXPECT_DOUBLE_EQ(ax[5], (8.0 - 6.0) / 4);
}

// The warm start alone: the solution's own active set is solved in one round; a wrong guess
// is corrected (a crossed bound held, a side of the wrong sign let go) and then solved.
TEST(QpIpmSteps, AWarmStartRoundSolvesOrCorrectsItsGuess) {
    Model m;
    projection_rows(m);
    if (HasFatalFailure()) return;
    qpipm::BoundForm f(m, kProjectionCost, kProjectionHess);
    qpipm::NormalMatrix K;
    ASSERT_TRUE(K.order(f, nullptr));
    const qpipm::Iterate it(f, {1, 1, 1, 1});
    // Columns x2, x3 at 0 and the row x0 <= 1.5 on its side: x = (1.5, 0.5, 0, 0).
    std::vector<signed char> right = {0, 0, -1, -1, 0, 1, 0, 0, 0};
    qpipm::WarmStart w(f, K);
    ASSERT_EQ(w.round(it, right), qpipm::WarmStart::Solved);
    const double x[4] = {1.5, 0.5, 0, 0};
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(w.x()[size_t(j)], x[j], 1e-9) << j;
    EXPECT_NEAR(w.y()[0], -1.0, 1e-6);  // scaled rows: the equality's coefficients are 1
    EXPECT_EQ(w.state(), right);
    // Nothing held: x0 = 3 crosses the side x0 <= 1.5 (held next) and x3 = -1 crosses its
    // bound 0 (held next).
    std::vector<signed char> none(9, 0);
    ASSERT_EQ(w.round(it, none), qpipm::WarmStart::Corrected);
    EXPECT_EQ(none[5], 1);
    EXPECT_EQ(none[3], -1);
    // The row x0 - x1 >= 0 held on its side (x0 = x1 = 1) where its multiplier, -0.75,
    // says let it go.
    std::vector<signed char> wrong = {0, 0, -1, -1, 0, 0, -1, 0, 0};
    ASSERT_EQ(w.round(it, wrong), qpipm::WarmStart::Corrected);
    EXPECT_EQ(wrong[6], 0);
}

// One Newton system: a step from the start reduces the primal residual, and the
// iterations from there reach the solution by the residuals' own test.
TEST(QpIpmSteps, MehrotraStepsReduceTheResiduals) {
    Model m;
    projection_rows(m);
    if (HasFatalFailure()) return;
    qpipm::BoundForm f(m, kProjectionCost, kProjectionHess);
    qpipm::NormalMatrix K;
    ASSERT_TRUE(K.order(f, nullptr));
    qpipm::Iterate it(f, {20, -5, 3, 0});
    qpipm::NewtonSystem ns(f, K);
    qpipm::Residuals r;
    r.measure(f, it);
    const double rp0 = r.rpmax;
    ASSERT_GT(rp0, 1.0);
    ns.mehrotra_step(it, r);
    r.measure(f, it);
    EXPECT_LT(r.rpmax, rp0);
    int steps = 1;
    for (; steps < 100 && !r.optimal(f); ++steps) {
        ns.mehrotra_step(it, r);
        r.measure(f, it);
    }
    ASSERT_TRUE(r.optimal(f)) << steps;
    EXPECT_NEAR(it.v[0], 1.5, 1e-7);
    EXPECT_NEAR(it.v[1], 0.5, 1e-7);
    const std::vector<signed char> state = qpipm::interior_state(f, it);
    EXPECT_EQ(state, (std::vector<signed char>{0, 0, -1, -1, 0, 1, 0, 0, 0}));
}

// An equality row over columns of large curvature: A H^-1 A' is far below the regularization
// of the row's multiplier, so a regularized step meets the row only to a small part of its
// residual, and the multiplier (far from the start's) must travel far. The method still
// reaches the row itself and the multiplier: min 1/2 c ((x0 - 1)^2 + (x1 - 1)^2) subject to
// x0 + x1 = 3 has x = (1.5, 1.5) and y = c / 2.
TEST(QpIpm, MeetsAnEqualityRowWhoseMultiplierDwarfsTheRegularization) {
    constexpr double c = 1e11;  // curvature: A H^-1 A' = 2e-11
    Model m;
    std::string err;
    // Bounds far from the solution (a barrier to follow).
    const double lb[2] = {-10, -10}, ub[2] = {10, 10}, obj[2] = {0, 0};
    const int64_t cstart[2] = {0, 0};
    ASSERT_EQ(m.add_cols(2, 0, obj, cstart, nullptr, nullptr, lb, ub, false, err), 0) << err;
    add_row(m, 'E', 3.0, 0.0, {0, 1}, {1, 1});
    if (HasFatalFailure()) return;
    const std::vector<double> cost = {-c, -c};
    const std::vector<QpEntry> hess = {{0, 0, c}, {1, 1, c}};
    QpSolution s;
    ASSERT_EQ(qp_ipm_solve(m, cost, hess, {1, 1}, s), QpIpmStatus::Optimal);
    EXPECT_NEAR(s.act[0], 3.0, 1e-9);
    EXPECT_NEAR(s.x[0], 1.5, 1e-9);
    EXPECT_NEAR(s.x[1], 1.5, 1e-9);
    EXPECT_NEAR(s.y[0], 0.5 * c, 1e-6 * c);
}
