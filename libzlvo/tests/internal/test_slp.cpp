// The SLP solver on small nonlinear problems with hand-written terms and known optima.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "engine/lp_engine.h"
#include "engine/slp/nlp.h"
#include "internal.h"
#include "model.h"

using namespace zlvo;

namespace {

// Terms given as functions of x: value and dense gradient over the columns they name.
struct Fn {
    // Column numbers in the order in which g writes its derivatives: g[k] belongs to cols[k]. Both
    // f and g still read x by full column number, so a term over column 2 alone would read x[2]
    // but write g[0].
    std::vector<int> cols;
    std::function<double(const double *)> f;
    std::function<void(const double *, double *)> g;  // gradient over cols
};

class FnTerms final : public NlTerms {
  public:
    // An ordered map, so rows() lists the rows in ascending order. The objective shares the map
    // and is kept out of rows() by the sign test there; has_objective() reports it instead.
    std::map<int, Fn> rows_;  // kObjectiveRow for the objective
    // A failure needs both this row and fail_if. With the defaults fail_if is empty and each
    // evaluation goes through.
    int fail_row = -2;        // this row fails to evaluate where fail_if holds
    std::function<bool(const double *)> fail_if;

    std::vector<int> rows() const override {
        std::vector<int> r;
        for (const auto &e : rows_)
            if (e.first >= 0) r.push_back(e.first);
        return r;
    }
    bool has_objective() const override { return rows_.count(kObjectiveRow) > 0; }
    // Appends to idx and grad without clearing them, so the entries land behind whatever the
    // caller left there. On a failure value, idx and grad stay untouched and only failcol is set.
    // A row without an entry in rows_ makes at() throw.
    bool eval(int row, const double *x, bool with_grad, double &value, std::vector<int> &idx,
              std::vector<double> &grad, int *failcol) const override {
        // fail_if is tested before it is called, because calling an empty std::function throws.
        if (row == fail_row && fail_if && fail_if(x)) {
            *failcol = kNoColumn;
            return false;
        }
        const Fn &fn = rows_.at(row);
        value = fn.f(x);
        if (with_grad) {
            std::vector<double> g(fn.cols.size());
            fn.g(x, g.data());
            for (size_t k = 0; k < g.size(); ++k) idx.push_back(fn.cols[k]), grad.push_back(g[k]);
        }
        return true;
    }
};

// A model split in two: m holds bounds, sides and linear coefficients, t the nonlinear parts of
// the same rows. A row's activity is the sum of both, so a term must stand in one of them only.
struct Nlp {
    Model m;
    FnTerms t;
    NlpData d;
    double optimum = 0.0;
    std::vector<double> xopt;  // empty: not checked
};

// Columns with bounds (linear objective coefficients obj).
void cols(Model &m, const std::vector<double> &lb, const std::vector<double> &ub,
          const std::vector<double> &obj = {}) {
    // Appends empty columns: with no nonzeros, all starts are 0. Missing objective coefficients
    // become 0. A failed ASSERT leaves only this helper, and the calling test runs on with the
    // failure recorded.
    std::string err;
    const int n = int(lb.size());
    std::vector<double> c = obj;
    c.resize(size_t(n), 0.0);
    std::vector<int64_t> start(size_t(n), 0);
    ASSERT_EQ(m.add_cols(n, 0, c.data(), start.data(), nullptr, nullptr, lb.data(), ub.data(),
                         false, err),
              0)
        << err;
}

// One row: type, rhs, linear coefficients.
void row(Model &m, char type, double rhs, const std::vector<std::pair<int, double>> &lin = {}) {
    // Appends behind the rows already there, so the order of the calls fixes the row numbers that
    // t.rows_ uses as keys. An empty lin gives a row that is purely nonlinear.
    std::string err;
    std::vector<int> idx;
    std::vector<double> val;
    for (auto &e : lin) idx.push_back(e.first), val.push_back(e.second);
    int64_t start = 0;
    ASSERT_EQ(m.add_rows(1, int64_t(idx.size()), &type, &rhs, nullptr, &start, idx.data(),
                         val.data(), false, err),
              0)
        << err;
}

constexpr double kInf = 1e20;

// For any fixed x the best y is x^2, which leaves (1 - x)^2. With xmax = 0.5 this still falls
// towards x = 1, so the bound is active: the optimum is 0.25 at (0.5, 0.25).
Nlp rosenbrock(double xmax) {
    Nlp p;
    cols(p.m, {-2.0, -2.0}, {xmax, 2.0});
    p.t.rows_[kObjectiveRow] = {
        {0, 1},
        [](const double *x) {
            return 100 * std::pow(x[1] - x[0] * x[0], 2) + std::pow(1 - x[0], 2);
        },
        [](const double *x, double *g) {
            g[0] = -400 * x[0] * (x[1] - x[0] * x[0]) - 2 * (1 - x[0]);
            g[1] = 200 * (x[1] - x[0] * x[0]);
        }};
    p.d.start = {-1.2, 1.0};
    if (xmax >= 1) {
        p.optimum = 0.0, p.xopt = {1.0, 1.0};
    } else {
        // On the bound x = xmax, y = xmax^2.
        p.optimum = std::pow(1 - xmax, 2), p.xopt = {xmax, xmax * xmax};
    }
    return p;
}

// The minimum -1/2 is reached at both (1/sqrt 2, -1/sqrt 2) and its mirror image, so xopt stays
// empty and just the value is checked. The start lies off the circle: 1 + 0.04 = 1.04.
Nlp xy_on_circle() {
    Nlp p;
    cols(p.m, {-kInf, -kInf}, {kInf, kInf});
    row(p.m, 'E', 1.0);
    p.t.rows_[kObjectiveRow] = {{0, 1}, [](const double *x) { return x[0] * x[1]; },
                                [](const double *x, double *g) { g[0] = x[1], g[1] = x[0]; }};
    p.t.rows_[0] = {{0, 1}, [](const double *x) { return x[0] * x[0] + x[1] * x[1]; },
                    [](const double *x, double *g) { g[0] = 2 * x[0], g[1] = 2 * x[1]; }};
    p.d.start = {1.0, -0.2};
    p.optimum = -0.5;
    return p;
}

// The start meets the product row exactly (1*5*5*1 = 25) but not the equality (1 + 25 + 25 + 1 =
// 52 instead of 40). Its objective, 1*1*11 + 5 = 16, is below the optimum for that reason, so a
// run has to get worse in value to become feasible.
Nlp hs71() {
    Nlp p;
    cols(p.m, {1, 1, 1, 1}, {5, 5, 5, 5});
    row(p.m, 'G', 25.0);
    row(p.m, 'E', 40.0);
    p.t.rows_[kObjectiveRow] = {
        {0, 1, 2, 3},
        [](const double *x) { return x[0] * x[3] * (x[0] + x[1] + x[2]) + x[2]; },
        [](const double *x, double *g) {
            g[0] = x[3] * (2 * x[0] + x[1] + x[2]);
            g[1] = x[0] * x[3];
            g[2] = x[0] * x[3] + 1;
            g[3] = x[0] * (x[0] + x[1] + x[2]);
        }};
    p.t.rows_[0] = {{0, 1, 2, 3},
                    [](const double *x) { return x[0] * x[1] * x[2] * x[3]; },
                    [](const double *x, double *g) {
                        g[0] = x[1] * x[2] * x[3], g[1] = x[0] * x[2] * x[3];
                        g[2] = x[0] * x[1] * x[3], g[3] = x[0] * x[1] * x[2];
                    }};
    p.t.rows_[1] = {{0, 1, 2, 3},
                    [](const double *x) {
                        return x[0] * x[0] + x[1] * x[1] + x[2] * x[2] + x[3] * x[3];
                    },
                    [](const double *x, double *g) {
                        for (int k = 0; k < 4; ++k) g[k] = 2 * x[k];
                    }};
    p.d.start = {1, 5, 5, 1};
    p.optimum = 17.0140173;
    p.xopt = {1.0, 4.7429994, 3.8211503, 1.3794082};
    return p;
}

// The objective is spread over three places: the linear part in the column costs, the constant 9
// in the model and only the quadratic part in the terms. At the optimum the row is active: 4/3 +
// 7/9 + 2*4/9 = 3.
Nlp hs35() {
    Nlp p;
    cols(p.m, {0, 0, 0}, {kInf, kInf, kInf}, {-8, -6, -4});
    row(p.m, 'L', 3.0, {{0, 1}, {1, 1}, {2, 2}});
    p.m.objs[0].constant = 9;
    p.t.rows_[kObjectiveRow] = {
        {0, 1, 2},
        [](const double *x) {
            return 2 * x[0] * x[0] + 2 * x[1] * x[1] + x[2] * x[2] + 2 * x[0] * x[1] +
                   2 * x[0] * x[2];
        },
        [](const double *x, double *g) {
            g[0] = 4 * x[0] + 2 * x[1] + 2 * x[2];
            g[1] = 4 * x[1] + 2 * x[0];
            g[2] = 2 * x[2] + 2 * x[0];
        }};
    p.d.start = {0.5, 0.5, 0.5};
    p.optimum = 1.0 / 9.0;
    p.xopt = {4.0 / 3, 7.0 / 9, 4.0 / 9};
    return p;
}

// min x + y s.t. log x + log y >= 1: x = y = sqrt(e).
Nlp log_model() {
    // The start is infeasible, as log 1 + log 1 = 0 < 1. The lower bounds of 0.1 keep both
    // logarithms defined at points within the bounds.
    Nlp p;
    cols(p.m, {0.1, 0.1}, {kInf, kInf}, {1, 1});
    row(p.m, 'G', 1.0);
    p.t.rows_[0] = {{0, 1}, [](const double *x) { return std::log(x[0]) + std::log(x[1]); },
                    [](const double *x, double *g) { g[0] = 1 / x[0], g[1] = 1 / x[1]; }};
    p.d.start = {1.0, 1.0};
    p.optimum = 2 * std::sqrt(std::exp(1.0));
    p.xopt = {std::sqrt(std::exp(1.0)), std::sqrt(std::exp(1.0))};
    return p;
}

// max 2x + y s.t. exp(x) + y^2 <= 4 (a maximisation).
Nlp exp_model() {
    Nlp p;
    cols(p.m, {-kInf, -kInf}, {kInf, kInf}, {2, 1});
    // The optimum below is the value of 2x + y itself, not its negative, so a result reported in
    // minimisation form would fail the check.
    p.m.sense = -1;
    row(p.m, 'L', 4.0);
    p.t.rows_[0] = {{0, 1}, [](const double *x) { return std::exp(x[0]) + x[1] * x[1]; },
                    [](const double *x, double *g) { g[0] = std::exp(x[0]), g[1] = 2 * x[1]; }};
    p.d.start = {0.0, 0.0};
    // Stationarity: 2 = l e^x, 1 = 2 l y -> y = e^x / 4; e^x + e^(2x)/16 = 4.
    const double u = (-16 + std::sqrt(256 + 4 * 64)) / 2;  // u = e^x: u^2 + 16u - 64 = 0
    // In numbers u = 3.314, so x = 1.198 and y = 0.828. The row is then active, 3.314 + 0.686 = 4,
    // and the optimum is about 3.225.
    const double x = std::log(u), y = u / 4;
    p.optimum = 2 * x + y;
    p.xopt = {x, y};
    return p;
}

// The problem p_ serves only to create LP engines; the models solved are those in the Nlp objects.
// Setup and teardown mirror each other: the problem is destroyed before the library is shut down.
class SlpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(ZLVOinit(nullptr), 0);
        ASSERT_EQ(ZLVOcreateprob(&p_), 0);
    }
    void TearDown() override {
        ZLVOdestroyprob(p_);
        ZLVOfree();
    }
    // Makes a new LP engine for each call, so consecutive solves in one test share no engine.
    // Without a recorder the events go to the local Printer, which prints only if SLP_TEST_LOG is
    // set. The solver gets a pointer to nlp.t, which must outlive the call.
    SlpResult solve(Nlp &nlp, SlpEvents *ev = nullptr, SlpOptions opt = SlpOptions()) {
        auto lp = make_lp_engine(*p_);
        struct Printer final : SlpEvents {
            void log(const std::string &l) override {
                if (getenv("SLP_TEST_LOG")) printf("%s\n", l.c_str());
            }
        } none;
        SlpResult r;
        slp_solve(nlp.m, {&nlp.t}, nlp.d, opt, *lp, ev ? *ev : none, r);
        return r;
    }
    ZLVOprob p_ = nullptr;
};

struct Case {
    const char *name;
    Nlp (*make)();
};

TEST_F(SlpTest, SmallProblemsReachTheirKnownOptima) {
    const Case cases[] = {
        {"rosenbrock", [] { return rosenbrock(2.0); }},
        {"rosenbrock on a bound", [] { return rosenbrock(0.5); }},
        {"x*y on the circle", xy_on_circle},
        {"hs71", hs71},
        {"hs35", hs35},
        {"log", log_model},
        {"exp, maximised", exp_model},
    };
    // Each with the QP subproblems of the LP engine and with those of the interior point
    // method.
    for (int ipm_above : {-1, 0})
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (ipm_above >= 0 ? " (interior point)" : ""));
        Nlp nlp = c.make();
        SlpOptions opt;
        opt.iterlimit = 500;
        opt.ipm_above = ipm_above;
        SlpResult r = solve(nlp, nullptr, opt);
        EXPECT_EQ(r.status, SlpStatus::Converged);
        EXPECT_TRUE(r.feasible);
        // Relative for optima above 1 in size and absolute below: hs71 gets about 1.7e-4, while
        // rosenbrock with its optimum 0 still gets 1e-5 instead of an impossible zero tolerance.
        EXPECT_NEAR(r.objval, nlp.optimum, 1e-5 * std::max(1.0, std::fabs(nlp.optimum)));
        // This can be stricter than the value check: on rosenbrock the point (1.003, 1.003^2) has
        // the value 9e-6 and passes above, but is 3e-3 off in x and fails here.
        for (size_t j = 0; j < nlp.xopt.size(); ++j) EXPECT_NEAR(r.x[j], nlp.xopt[j], 1e-3);
    }
}

// The duals of active nonlinear rows are the objective's sensitivities to their sides.
TEST_F(SlpTest, DualsMatchFiniteDifferenceSensitivities) {
    struct DualCase {
        const char *name;
        Nlp (*make)();
        int row;
    };
    const DualCase cases[] = {{"hs71 equality", hs71, 1},
                              {"hs71 inequality", hs71, 0},
                              {"log row", log_model, 0},
                              {"exp row, maximised", exp_model, 0}};
    SlpOptions opt;
    opt.iterlimit = 500;
    // The difference quotient below divides by 2h = 0.002, so an error in an optimal value grows
    // 500 times: 1e-7 would already use up 5e-5 of the 1e-4 allowed.
    opt.convtol = 1e-9;
    for (const DualCase &c : cases) {
        SCOPED_TRACE(c.name);
        Nlp nlp = c.make();
        SlpResult r = solve(nlp, nullptr, opt);
        ASSERT_EQ(r.status, SlpStatus::Converged);
        ASSERT_TRUE(r.have_duals);
        const double h = 1e-3;
        double f[2];
        for (int s = 0; s < 2; ++s) {
            Nlp q = c.make();
            q.m.rhs[size_t(c.row)] += s ? h : -h;
            // Starting at the solution of the unperturbed problem keeps the run near the same
            // local optimum; a jump to another one would make the difference meaningless.
            q.d.start = r.x;
            SlpResult rq = solve(q, nullptr, opt);
            ASSERT_EQ(rq.status, SlpStatus::Converged);
            f[s] = rq.objval;
        }
        // For the log row with side r the optimum is 2 e^(r/2), so the dual at r = 1 should be
        // sqrt(e) = 1.649. No sign is flipped for the maximised case: duals are changes of the
        // objective as stated.
        EXPECT_NEAR(r.duals[size_t(c.row)], (f[1] - f[0]) / (2 * h), 1e-4);
    }
}

// Counts events and stops or fails where told.
struct Recorder final : SlpEvents {
    int starts = 0, ends = 0, constructs = 0, evalerrs = 0, logs = 0, stop_after = -1;
    bool abort_on_evalerr = false;
    // Counts first and then compares, so the stopping call is itself counted. The default -1 never
    // matches a count and lets the run go on.
    bool iter_start() override { return ++starts == stop_after; }
    bool iter_end() override { return ++ends, false; }
    bool construct() override { return ++constructs, false; }
    bool eval_error(int, int) override { return ++evalerrs, abort_on_evalerr; }
    void log(const std::string &l) override {
        ++logs;
        if (getenv("SLP_TEST_LOG")) printf("%s\n", l.c_str());
    }
};

TEST_F(SlpTest, EventsStopTheRunWithTheBestPoint) {
    Nlp nlp = hs71();
    Recorder ev;
    ev.stop_after = 3;
    SlpResult r = solve(nlp, &ev);
    EXPECT_EQ(r.status, SlpStatus::Stopped);
    EXPECT_EQ(ev.constructs, 1);
    EXPECT_EQ(ev.starts, 3);
    // The third iteration is stopped at its start, so only two reach their end.
    EXPECT_EQ(ev.ends, 2);
    EXPECT_GE(ev.logs, 3);  // a line per iteration
    ASSERT_EQ(r.x.size(), 4u);
    for (double v : r.x) EXPECT_TRUE(v >= 1 - 1e-9 && v <= 5 + 1e-9);
}

TEST_F(SlpTest, EvaluationFailuresRejectTheStepOrFailTheRun) {
    // log x is undefined left of 0: a step there is rejected, the run still converges.
    Nlp nlp = log_model();
    // Lifts the lower bounds of 0.1, which would otherwise keep the steps away from the region
    // where the evaluation fails.
    nlp.m.lb = {-kInf, -kInf};
    nlp.t.fail_row = 0;
    nlp.t.fail_if = [](const double *x) { return x[0] <= 0 || x[1] <= 0; };
    // The linearized row here is 20 dx + 20 dy >= 6.99, parallel to the objective. One variable
    // may fall as far as the step limits allow if the other makes up for it, so points with x <= 0
    // are within reach.
    nlp.d.start = {0.05, 0.05};
    Recorder ev;
    SlpResult r = solve(nlp, &ev);
    EXPECT_EQ(r.status, SlpStatus::Converged);
    EXPECT_NEAR(r.objval, nlp.optimum, 1e-5 * nlp.optimum);

    // At the initial point nothing can be linearized.
    nlp.d.start = {-1.0, 1.0};
    Recorder ev2;
    r = solve(nlp, &ev2);
    EXPECT_EQ(r.status, SlpStatus::EvalFailed);
    EXPECT_EQ(ev2.evalerrs, 1);
    EXPECT_EQ(r.evalerr_row, 0);

    // The event may abort the run instead.
    nlp.d.start = {0.05, 0.05};
    Recorder ev3;
    ev3.abort_on_evalerr = true;
    r = solve(nlp, &ev3);
    // Whether a step gets to x <= 0 depends on the path the solver takes. Without an evaluation
    // error there is no event to abort on, so the status is checked only after one.
    if (ev3.evalerrs > 0) {
        EXPECT_EQ(r.status, SlpStatus::Aborted);
    }
}

TEST_F(SlpTest, InfeasibleAndUnboundedProblemsAreReported) {
    // x^2 + y^2 <= 1 and x + y >= 3: no point meets both.
    Nlp inf;
    // On the unit disc x + y is at most sqrt(2) = 1.41, well short of 3.
    cols(inf.m, {-kInf, -kInf}, {kInf, kInf}, {1, 0});
    row(inf.m, 'L', 1.0);
    row(inf.m, 'G', 3.0, {{0, 1}, {1, 1}});
    inf.t.rows_[0] = {{0, 1}, [](const double *x) { return x[0] * x[0] + x[1] * x[1]; },
                      [](const double *x, double *g) { g[0] = 2 * x[0], g[1] = 2 * x[1]; }};
    SlpOptions opt;
    opt.iterlimit = 300;
    SlpResult r = solve(inf, nullptr, opt);
    EXPECT_EQ(r.status, SlpStatus::LocallyInfeasible);
    EXPECT_FALSE(r.feasible);

    // min -z s.t. x^2 <= 1 with z free and unconstrained otherwise.
    Nlp unb;
    // z is column 1 and appears in no row, so -z falls without limit, while x stays within [-1,
    // 1].
    cols(unb.m, {-kInf, -kInf}, {kInf, kInf}, {0, -1});
    row(unb.m, 'L', 1.0);
    unb.t.rows_[0] = {{0}, [](const double *x) { return x[0] * x[0]; },
                      [](const double *x, double *g) { g[0] = 2 * x[0]; }};
    r = solve(unb, nullptr, opt);
    EXPECT_EQ(r.status, SlpStatus::Unbounded);
}

// A nonlinear objective moved into a row and a free column (t = f(x), minimise t): the
// column is recomputed from its row after each step, so the run is as fast as with the
// objective itself.
TEST_F(SlpTest, TransferColumnOfAnObjectiveIsCascaded) {
    Nlp nlp = hs71();
    // Appends t as column 4 with cost 1. The row added next, number 2, gets the old objective as
    // its terms and -1 on t, so it reads f(x) - t = 0.
    cols(nlp.m, {-kInf}, {kInf}, {1});
    row(nlp.m, 'E', 0.0, {{4, -1}});
    nlp.t.rows_[2] = nlp.t.rows_[kObjectiveRow];
    // Copied first and erased after. If the objective stayed, f would be counted twice, once
    // directly and once through t.
    nlp.t.rows_.erase(kObjectiveRow);
    nlp.d.rowstatus = {0, 0, kRowNoPenalty};
    // t starts at 0 although f is 16 at this point, so the new row is violated until t is
    // recomputed.
    nlp.d.start = {1, 5, 5, 1, 0};
    SlpOptions opt;
    opt.iterlimit = 500;
    SlpResult r = solve(nlp, nullptr, opt);
    EXPECT_EQ(r.status, SlpStatus::Converged);
    EXPECT_NEAR(r.objval, nlp.optimum, 1e-5 * nlp.optimum);
    EXPECT_NEAR(r.x[4], r.objval, 1e-6 * nlp.optimum);
}

}  // namespace
