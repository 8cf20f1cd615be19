// Nonlinear solves through the C API: quadratic rows and a nonconvex quadratic objective go to
// the SLP solver, which raises the SLP callbacks and stops on an interrupt.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "fixture.h"
#include "zlvo_ids.h"

namespace {

class SlpSolveTest : public ProbTest {
  protected:
    // min x*y s.t. x^2 + y^2 <= r (x, y free): optimum -r/2.
    void xy_in_disc(double r) {
        const double lb[2] = {-1e20, -1e20}, ub[2] = {1e20, 1e20}, obj[2] = {0, 0};
        const int64_t cstart[2] = {0, 0};
        ASSERT_EQ(ZLVOaddcols64(p, 2, 0, obj, cstart, nullptr, nullptr, lb, ub), 0);
        const char type = 'L';
        const int64_t start = 0;
        ASSERT_EQ(ZLVOaddrows64(p, 1, 0, &type, &r, nullptr, &start, nullptr, nullptr), 0);
        const int c1[2] = {0, 1}, c2[2] = {0, 1};
        const double q[2] = {1, 1};
        ASSERT_EQ(ZLVOaddqmatrix64(p, 0, 2, c1, c2, q), 0);
        const int o1 = 0, o2 = 1;
        const double oq = 1.0;  // objective form: (x, y, 1) is x*y
        ASSERT_EQ(ZLVOchgmqobj(p, 1, &o1, &o2, &oq), 0);
    }
    double dattr(int id) {
        double v = 0;
        EXPECT_EQ(ZLVOgetdblattrib(p, id, &v), 0);
        return v;
    }
};

TEST_F(SlpSolveTest, NonconvexQuadraticModelSolvesWithDuals) {
    xy_in_disc(2.0);
    int solve = -1, sol = -1;
    ASSERT_EQ(ZLVOoptimize(p, "", &solve, &sol), 0) << lasterror();
    EXPECT_EQ(solve, ZLVO_SOLVESTATUS_COMPLETED);
    EXPECT_EQ(sol, ZLVO_SOLSTATUS_OPTIMAL);
    EXPECT_EQ(iattr(ZLVO_NLPSTATUS), 1);
    EXPECT_NEAR(dattr(ZLVO_NLPOBJVAL), -1.0, 1e-6);
    double x[2], dual = 0, slack = 1;
    int st = 0;
    ASSERT_EQ(ZLVOgetsolution(p, &st, x, 0, 1), 0);
    EXPECT_EQ(st, ZLVO_SOLSTATUS_OPTIMAL);
    EXPECT_NEAR(x[0] * x[1], -1.0, 1e-6);
    ASSERT_EQ(ZLVOgetduals(p, &st, &dual, 0, 0), 0);
    EXPECT_EQ(st, ZLVO_SOLSTATUS_OPTIMAL);
    EXPECT_NEAR(dual, -0.5, 1e-5);  // d(-r/2)/dr
    ASSERT_EQ(ZLVOgetslacks(p, &st, &slack, 0, 0), 0);
    EXPECT_NEAR(slack, 0.0, 1e-6);

    // The same through the nonlinear solve's own entry point, maximised: +r/2.
    ASSERT_EQ(ZLVOchgobjsense(p, -1), 0);
    ASSERT_EQ(ZLVOnlpoptimize(p, ""), 0) << lasterror();
    EXPECT_NEAR(dattr(ZLVO_NLPOBJVAL), 1.0, 1e-6);
    EXPECT_EQ(ZLVOnlpoptimize(p, "x"), ZLVO_RC_INVALID);
}

// A nonconvex quadratic objective, which HiGHS refuses, is a nonlinear problem too:
// min -x^2 + y s.t. x + y >= 1, 0 <= x, y <= 10 has its optimum -100 at x = 10.
TEST_F(SlpSolveTest, NonconvexQuadraticObjectiveIsSolved) {
    const double lb[2] = {0, 0}, ub[2] = {10, 10}, obj[2] = {0, 1};
    const int64_t cstart[2] = {0, 0};
    ASSERT_EQ(ZLVOaddcols64(p, 2, 0, obj, cstart, nullptr, nullptr, lb, ub), 0);
    const char type = 'G';
    const double rhs = 1;
    const int64_t start = 0;
    const int cols[2] = {0, 1};
    const double coef[2] = {1, 1};
    ASSERT_EQ(ZLVOaddrows64(p, 1, 2, &type, &rhs, nullptr, &start, cols, coef), 0);
    const int a = 0;
    const double q = -2;
    ASSERT_EQ(ZLVOchgmqobj64(p, 1, &a, &a, &q), 0);
    int solve = -1, sol = -1;
    ASSERT_EQ(ZLVOoptimize(p, "", &solve, &sol), 0) << lasterror();
    EXPECT_EQ(sol, ZLVO_SOLSTATUS_OPTIMAL);
    double x[2];
    int st = 0;
    ASSERT_EQ(ZLVOgetsolution(p, &st, x, 0, 1), 0);
    EXPECT_NEAR(x[0], 10.0, 1e-6);
    EXPECT_NEAR(x[1], 0.0, 1e-6);
    EXPECT_NEAR(dattr(ZLVO_OBJVAL), -100.0, 1e-6);
}

struct Counts {
    int construct = 0, start = 0, end = 0, stop_at = -1;
    ZLVOprob user = nullptr;
};

TEST_F(SlpSolveTest, LoopCallbacksAndInterrupts) {
    xy_in_disc(1.0);
    Counts c;
    c.user = p;
    auto construct = [](ZLVOprob h, void *u) {
        auto *k = static_cast<Counts *>(u);
        EXPECT_NE(h, k->user);  // a callback handle, not the user's
        return ++k->construct, 0;
    };
    auto start = [](ZLVOprob h, void *u) {
        auto *k = static_cast<Counts *>(u);
        if (++k->start == k->stop_at) ZLVOinterrupt(h, ZLVO_STOP_USER);
        return 0;
    };
    auto end = [](ZLVOprob, void *u) { return ++static_cast<Counts *>(u)->end, 0; };
    ASSERT_EQ(ZLVOaddcbslpconstruct(p, construct, &c, 0), 0);
    ASSERT_EQ(ZLVOaddcbslpiterstart(p, start, &c, 0), 0);
    ASSERT_EQ(ZLVOaddcbslpiterend(p, end, &c, 0), 0);
    int solve = -1, sol = -1;
    ASSERT_EQ(ZLVOoptimize(p, "", &solve, &sol), 0) << lasterror();
    EXPECT_EQ(solve, ZLVO_SOLVESTATUS_COMPLETED);
    EXPECT_EQ(c.construct, 1);
    EXPECT_GE(c.start, 2);
    EXPECT_EQ(c.end, c.start);

    // Interrupted from a callback at the second iteration: stopped, reason kept.
    c = Counts();
    c.user = p;
    c.stop_at = 2;
    ASSERT_EQ(ZLVOoptimize(p, "", &solve, &sol), 0) << lasterror();
    EXPECT_EQ(solve, ZLVO_SOLVESTATUS_STOPPED);
    EXPECT_EQ(iattr(ZLVO_NLPSTATUS), 6);
    EXPECT_EQ(c.end, 1);

    // A status callback returning non-zero stops the solve the same way.
    ASSERT_EQ(ZLVOremovecbslpiterend(p, end, &c), 0);
    auto stop = [](ZLVOprob, void *) { return 1; };
    ASSERT_EQ(ZLVOaddcbslpiterend(p, stop, nullptr, 0), 0);
    c = Counts();
    ASSERT_EQ(ZLVOoptimize(p, "", &solve, &sol), 0) << lasterror();
    EXPECT_EQ(solve, ZLVO_SOLVESTATUS_STOPPED);
    EXPECT_EQ(c.start, 1);
}

// min x*y on the disc of radius^2 3 with x integer: x = +-1, y = -+sqrt 2 (the continuous
// optimum has |x| = 1.22). Each new solution raises slpintsol with itself as the callback's
// solution.
TEST_F(SlpSolveTest, IntegerColumnsInANonlinearModelAreBranchedOn) {
    xy_in_disc(3.0);
    const int col = 0;
    const char t = 'I';
    ASSERT_EQ(ZLVOchgcoltype(p, 1, &col, &t), 0);
    std::vector<std::pair<double, double>> seen;
    auto intsol = [](ZLVOprob h, void *u) {
        double x[2] = {0, 0};
        int st = 0;
        EXPECT_EQ(ZLVOgetcallbacksolution(h, &st, x, 0, 1), 0);
        EXPECT_NE(st, 0);
        static_cast<std::vector<std::pair<double, double>> *>(u)->emplace_back(x[0], x[1]);
        return 0;
    };
    ASSERT_EQ(ZLVOaddcbslpintsol(p, intsol, &seen, 0), 0);
    int solve = -1, sol = -1;
    ASSERT_EQ(ZLVOoptimize(p, "", &solve, &sol), 0) << lasterror();
    EXPECT_EQ(solve, ZLVO_SOLVESTATUS_COMPLETED);
    EXPECT_EQ(sol, ZLVO_SOLSTATUS_OPTIMAL);
    EXPECT_EQ(iattr(ZLVO_MIPSTATUS), ZLVO_MIP_OPTIMAL);
    EXPECT_GE(iattr(ZLVO_NODES), 3);
    EXPECT_NEAR(dattr(ZLVO_MIPOBJVAL), -std::sqrt(2.0), 1e-6);
    double x[2];
    int st = 0;
    ASSERT_EQ(ZLVOgetsolution(p, &st, x, 0, 1), 0);
    EXPECT_NEAR(std::fabs(x[0]), 1.0, 1e-9);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), std::make_pair(x[0], x[1]));
}

// The nonlinear problem's own callbacks see every node of the same search: slpnode and
// prenode before its SLP solve (slpstart, slpend), optnode after it, intsol with slpintsol;
// a prenode or optnode answer of "infeasible" prunes the node.
TEST_F(SlpSolveTest, NonlinearProblemCallbacksSeeTheNodesAndPruneThem) {
    xy_in_disc(3.0);
    const int col = 0;
    const char t = 'I';
    ASSERT_EQ(ZLVOchgcoltype(p, 1, &col, &t), 0);
    ZSLPprob s = nullptr;
    ASSERT_EQ(ZSLPcreateprob(&s, &p), 0);
    struct Counts {
        int slpnode = 0, prenode = 0, optnode = 0, intsol = 0, slpintsol = 0, starts = 0,
            ends = 0;
        int prune_pre_from = 1 << 30, prune_opt_from = 1 << 30;
    } c;
    ASSERT_EQ(ZSLPsetcbslpnode(s, [](ZSLPprob, void *u, int *) {
        return ++static_cast<Counts *>(u)->slpnode, 0;
    }, &c, 0), 0);
    ASSERT_EQ(ZSLPsetcbprenode(s, [](ZSLPprob, void *u, int *infeas) {
        Counts *k = static_cast<Counts *>(u);
        EXPECT_EQ(*infeas, 0);
        if (++k->prenode >= k->prune_pre_from) *infeas = 1;
        return 0;
    }, &c, 0), 0);
    ASSERT_EQ(ZSLPsetcboptnode(s, [](ZSLPprob, void *u, int *infeas) {
        Counts *k = static_cast<Counts *>(u);
        if (++k->optnode >= k->prune_opt_from) *infeas = 1;
        return 0;
    }, &c, 0), 0);
    ASSERT_EQ(ZSLPsetcbintsol(s, [](ZSLPprob, void *u) {
        return ++static_cast<Counts *>(u)->intsol, 0;
    }, &c, 0), 0);
    ASSERT_EQ(ZSLPsetcbslpstart(s, [](ZSLPprob, void *u) {
        return ++static_cast<Counts *>(u)->starts, 0;
    }, &c, 0), 0);
    ASSERT_EQ(ZSLPsetcbslpend(s, [](ZSLPprob, void *u) {
        return ++static_cast<Counts *>(u)->ends, 0;
    }, &c, 0), 0);
    ASSERT_EQ(ZLVOaddcbslpintsol(p, [](ZLVOprob, void *u) {
        return ++static_cast<Counts *>(u)->slpintsol, 0;
    }, &c, 0), 0);
    int solve = -1, sol = -1;
    ASSERT_EQ(ZLVOoptimize(p, "", &solve, &sol), 0) << lasterror();
    EXPECT_EQ(iattr(ZLVO_MIPSTATUS), ZLVO_MIP_OPTIMAL);
    const int nodes = iattr(ZLVO_NODES);
    EXPECT_GE(nodes, 3);
    EXPECT_EQ(c.slpnode, nodes);
    EXPECT_EQ(c.prenode, nodes);
    EXPECT_EQ(c.starts, nodes);
    EXPECT_EQ(c.ends, nodes);
    EXPECT_GE(c.optnode, 1);
    EXPECT_LE(c.optnode, nodes);
    EXPECT_GE(c.slpintsol, 1);
    EXPECT_EQ(c.intsol, c.slpintsol);
    // Pruned before the children's solves, or right after the root's: no solution.
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which);
        c = Counts();
        (which == 0 ? c.prune_pre_from : c.prune_opt_from) = which == 0 ? 2 : 1;
        ASSERT_EQ(ZLVOoptimize(p, "", &solve, &sol), 0) << lasterror();
        EXPECT_EQ(sol, ZLVO_SOLSTATUS_INFEASIBLE);
        EXPECT_EQ(iattr(ZLVO_MIPSTATUS), ZLVO_MIP_INFEAS);
        EXPECT_EQ(c.slpintsol + c.intsol, 0);
        EXPECT_EQ(c.starts, which == 0 ? 1 : iattr(ZLVO_NODES));
    }
    EXPECT_EQ(ZSLPdestroyprob(s), 0);
}

}  // namespace

namespace {

// max (x - 0.3)^2 on [-1, 1] as min -(x - 0.3)^2: local optima at 1 (-0.49) and -1 (-1.69).
class MultistartTest : public SlpSolveTest {
  protected:
    void SetUp() override {
        SlpSolveTest::SetUp();
        const double lb = -1, ub = 1, obj = 0.6;
        const int64_t cstart = 0;
        ASSERT_EQ(ZLVOaddcols64(p, 1, 0, &obj, &cstart, nullptr, nullptr, &lb, &ub), 0);
        const int a = 0, m1 = -1;
        const double q = -2, negk = 0.09;  // constant -0.09 at column -1, negated
        ASSERT_EQ(ZLVOchgmqobj64(p, 1, &a, &a, &q), 0);
        ASSERT_EQ(ZLVOchgobj(p, 1, &m1, &negk), 0);
    }
    int add_job(const char *desc, double x0, void *data) {
        int col = 0;
        return ZLVOmsaddjob_witharraysizes(p, desc, 1, &col, 1, &x0, 1, 0, nullptr, 0, nullptr,
                                           0, 0, nullptr, 0, nullptr, 0, data);
    }
};

struct JobLog {
    std::vector<std::pair<void *, std::string>> starts, ends, winners;
    void *skip = nullptr;
};

TEST_F(MultistartTest, JobsRunAndTheBestWinsWithTheirDataHandedBack) {
    int right = 1, left = 2, skipped = 3;
    ASSERT_EQ(add_job("right", 0.5, &right), 0);
    ASSERT_EQ(add_job("left", -0.5, &left), 0);
    ASSERT_EQ(add_job(nullptr, -0.9, &skipped), 0);
    JobLog log;
    log.skip = &skipped;
    auto start = [](ZLVOprob, void *u, void *data, const char *desc, int *status) {
        auto *l = static_cast<JobLog *>(u);
        l->starts.push_back({data, desc ? desc : "(null)"});
        if (data == l->skip) *status = 1;
        return 0;
    };
    auto end = [](ZLVOprob, void *u, void *data, const char *desc, int *) {
        static_cast<JobLog *>(u)->ends.push_back({data, desc ? desc : "(null)"});
        return 0;
    };
    auto winner = [](ZLVOprob, void *u, void *data, const char *desc) {
        static_cast<JobLog *>(u)->winners.push_back({data, desc ? desc : "(null)"});
        return 0;
    };
    ASSERT_EQ(ZLVOaddcbmsjobstart(p, start, &log, 0), 0);
    ASSERT_EQ(ZLVOaddcbmsjobend(p, end, &log, 0), 0);
    ASSERT_EQ(ZLVOaddcbmswinner(p, winner, &log, 0), 0);
    ASSERT_EQ(ZLVOnlpoptimize(p, ""), 0) << lasterror();
    EXPECT_NEAR(dattr(ZLVO_NLPOBJVAL), -1.69, 1e-8);
    ASSERT_EQ(log.starts.size(), 3u);
    EXPECT_EQ(log.starts[0].first, &right);
    EXPECT_EQ(log.starts[0].second, "right");
    EXPECT_EQ(log.starts[2].first, &skipped);
    EXPECT_EQ(log.starts[2].second, "");  // no description: an empty one
    ASSERT_EQ(log.ends.size(), 2u);  // the skipped job did not run
    ASSERT_FALSE(log.winners.empty());
    EXPECT_EQ(log.winners.back().first, &left);

    // Cleared, the pool runs nothing: one SLP from the start (0) goes left too.
    ASSERT_EQ(ZLVOmsclear(p), 0);
    log = JobLog();
    ASSERT_EQ(ZLVOnlpoptimize(p, ""), 0);
    EXPECT_TRUE(log.starts.empty());
}

TEST_F(MultistartTest, PresetsAndGlobalSolvesFindTheBetterOptimum) {
    // Random starts in the bounds: some reach -1.
    int data = 0;
    ASSERT_EQ(ZLVOmsaddpreset(p, "random", 1, 6, &data), 0);
    ASSERT_EQ(ZLVOsetintcontrol(p, ZLVO_MSTHREADS, 3), 0);
    ASSERT_EQ(ZLVOnlpoptimize(p, ""), 0) << lasterror();
    EXPECT_NEAR(dattr(ZLVO_NLPOBJVAL), -1.69, 1e-8);
    ASSERT_EQ(ZLVOmsclear(p), 0);
    ASSERT_EQ(ZLVOnlpoptimize(p, "g"), 0) << lasterror();
    EXPECT_NEAR(dattr(ZLVO_NLPOBJVAL), -1.69, 1e-8);
}

TEST_F(MultistartTest, BadJobsAreRefusedAndLeaveThePoolAlone) {
    int col = 5, good = 0, ctl = ZLVO_SLPCONVTOL;
    double x0 = 0.1;
    int iv = 3;
    EXPECT_EQ(ZLVOmsaddjob_witharraysizes(p, "c", 1, &col, 1, &x0, 1, 0, nullptr, 0, nullptr, 0,
                                          0, nullptr, 0, nullptr, 0, nullptr),
              ZLVO_RC_RANGE);
    EXPECT_EQ(ZLVOmsaddjob_witharraysizes(p, "n", 1, &good, 0, &x0, 1, 0, nullptr, 0, nullptr, 0,
                                          0, nullptr, 0, nullptr, 0, nullptr),
              ZLVO_RC_INVALID);  // colind of 0 entries for 1 column
    EXPECT_EQ(ZLVOmsaddjob_witharraysizes(p, "t", 0, nullptr, 0, nullptr, 0, 1, &ctl, 1, &iv, 1,
                                          0, nullptr, 0, nullptr, 0, nullptr),
              ZLVO_RC_INVALID);  // a double control given as an integer
    EXPECT_EQ(ZLVOmsaddpreset(p, "p", 4, 3, nullptr), ZLVO_RC_INVALID);
    // Nothing was added: the solve is a single SLP run.
    int starts = 0;
    auto start = [](ZLVOprob, void *u, void *, const char *, int *) {
        return ++*static_cast<int *>(u), 0;
    };
    ASSERT_EQ(ZLVOaddcbmsjobstart(p, start, &starts, 0), 0);
    ASSERT_EQ(ZLVOnlpoptimize(p, ""), 0);
    EXPECT_EQ(starts, 0);
}

}  // namespace
