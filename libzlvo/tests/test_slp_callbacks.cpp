// The nonlinear problem's own callbacks (ZSLPsetcb*), raised by real SLP solves: the
// nonlinear handle each event shows, the steering of their return values, multistart job data,
// messages and the destroy event.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fixture.h"
#include "zlvo_ids.h"

namespace {

// Lambdas registered on the nonlinear handle write what an event hands them into this record, and
// the test bodies assert on it once ZLVOnlpoptimize has returned. Data also flows the other way:
// the stop fields decide what a callback returns, and the user handles are compared with the
// handles an event passes. One record serves several solves within a test, so counters and
// steering fields must be reset in between. Starting values such as -1 and -2 lie outside the
// expected results, which exposes a callback that did not run.
struct Log {
    ZSLPprob user_s = nullptr;
    ZLVOprob user_p = nullptr;
    std::vector<std::string> events;
    int iterstarts = 0, stop_iterstart_at = -1, slpstart_value = 0, cascaded_col = -1;
    int evalerr_row = -2, evalerr_col = -2, coefs_seen = -1, repeat_seen = -1;
    double drcol_value = 0;
    ZSLPprob seen_s = nullptr;  // a nonlinear handle of an event, expired afterwards
    ZLVOprob seen_p = nullptr;  // the callback handle it was attached to
    std::vector<void *> job_starts, job_ends, winners;
    std::vector<std::string> messages;
    int destroyed = 0;
};

// The callbacks are captureless so that they convert to plain function pointers; this cast is
// their way back to the test's state.
Log *L(void *u) { return static_cast<Log *>(u); }

// min x + y s.t. x^2 + y^2 <= 2 (a row formula) and z = x*y (z determined by its row), all
// in [-5, 5], from (0.5, 0.25): optimum -2 at (-1, -1), where z = 1.
class SlpCbTest : public ProbTest {
  protected:
    // The rows come first, with their linear part, and the formulas are then added to them by
    // index. Row 1 holds the coefficient 1 on column 2 and gets the formula -C1 * C2, so with
    // right-hand side 0 it reads z - x*y = 0.
    void SetUp() override {
        ProbTest::SetUp();
        const double lb[3] = {-5, -5, -5}, ub[3] = {5, 5, 5}, obj[3] = {1, 1, 0};
        ASSERT_EQ(ZLVOaddcols64(p, 3, 0, obj, nullptr, nullptr, nullptr, lb, ub), 0);
        const char types[2] = {'L', 'E'};
        const double rhs[2] = {2, 0};
        const int64_t start[2] = {0, 0};
        const int zc = 2;
        const double one = 1;
        ASSERT_EQ(ZLVOaddrows64(p, 1, 0, &types[0], &rhs[0], nullptr, &start[0], nullptr,
                                nullptr), 0);
        ASSERT_EQ(ZLVOaddrows64(p, 1, 1, &types[1], &rhs[1], nullptr, &start[1], &zc, &one), 0);
        ASSERT_EQ(ZSLPcreateprob(&s, &p), 0);
        ASSERT_EQ(ZLVOnlpchgformulastr(p, 0, "C1 ^ 2 + C2 ^ 2"), 0) << lasterror();
        ASSERT_EQ(ZLVOnlpchgformulastr(p, 1, "-C1 * C2"), 0) << lasterror();
        int cols[2] = {0, 1}, zcol = 2, row = 1;
        double x0[2] = {0.5, 0.25};
        ASSERT_EQ(ZLVOnlpsetinitval_witharraysizes(p, 2, cols, 2, x0, 2), 0);
        // Ties column 2 to row 1. The cascade and drcol assertions below expect exactly this
        // column.
        ASSERT_EQ(ZLVOslpsetdetrow_witharraysizes(p, 1, &zcol, 1, &row, 1), 0);
        log.user_s = s;
        log.user_p = p;
    }
    // The nonlinear problem goes first because destroying the problem also destroys one attached
    // to it. A test that has already released both sets s to null to skip this step.
    void TearDown() override {
        if (s) EXPECT_EQ(ZSLPdestroyprob(s), 0);
        ProbTest::TearDown();
    }
    double objval() {
        double v = 0;
        EXPECT_EQ(ZLVOgetdblattrib(p, ZLVO_NLPOBJVAL, &v), 0);
        return v;
    }
    int solvestatus() { return iattr(ZLVO_SOLVESTATUS); }
    ZSLPprob s = nullptr;
    Log log;
};

// Solves the same model three times with one set of callbacks: once undisturbed, once stopped from
// iterstart and once stopped from slpstart.
TEST_F(SlpCbTest, LoopEventsShowAHandleOfTheCallbackAndSteerTheSolve) {
    ASSERT_EQ(ZSLPsetcbslpstart(s, [](ZSLPprob, void *u) {
        L(u)->events.push_back("slpstart");
        return L(u)->slpstart_value;
    }, &log, 0), 0);
    ASSERT_EQ(ZSLPsetcbslpend(s, [](ZSLPprob, void *u) {
        return L(u)->events.push_back("slpend"), 0;
    }, &log, 0), 0);
    ASSERT_EQ(ZSLPsetcbconstruct(s, [](ZSLPprob, void *u) {
        return L(u)->events.push_back("construct"), 0;
    }, &log, 0), 0);
    ASSERT_EQ(ZSLPsetcbiterstart(s, [](ZSLPprob h, void *u) {
        Log *l = L(u);
        ++l->iterstarts;
        // The handle is not the user's: it is attached to the event's callback handle and
        // reads the user's nonlinear store.
        void *ph = nullptr;
        EXPECT_EQ(ZSLPgetptrattrib(h, ZLVO_PTRATTRIB_PROB, &ph), 0);
        const char *type = nullptr;
        EXPECT_EQ(ZLVOgetobjecttypename(static_cast<ZLVOobject_s *>(ph), &type), 0);
        EXPECT_STREQ(type, "ZLVOprob");
        EXPECT_NE(h, l->user_s);
        EXPECT_NE(ph, static_cast<void *>(l->user_p));
        EXPECT_EQ(ZSLPgetcoefs(h, &l->coefs_seen, nullptr, nullptr), 0);
        // Registrations and destruction are refused on it.
        EXPECT_EQ(ZSLPsetcbiterend(h, [](ZSLPprob, void *) { return 0; }, nullptr, 0),
                  ZLVO_RC_NOTALLOWED);
        EXPECT_EQ(ZSLPdestroyprob(h), ZLVO_RC_BADHANDLE);
        // The handles are kept past the event on purpose, so that the test can check after the
        // solve that they are rejected.
        l->seen_s = h;
        l->seen_p = static_cast<ZLVOprob>(ph);
        // The counter is at least 1 here, so the default of -1 matches no iteration and the solve
        // runs on.
        return l->iterstarts == l->stop_iterstart_at ? 1 : 0;
    }, &log, 0), 0);
    // Higher priority first.
    ASSERT_EQ(ZSLPsetcbiterend(s, [](ZSLPprob, void *u) {
        return L(u)->events.push_back("iterend low"), 0;
    }, &log, 1), 0);
    ASSERT_EQ(ZSLPsetcbiterend(s, [](ZSLPprob, void *u) {
        return L(u)->events.push_back("iterend high"), 0;
    }, &log, 5), 0);
    ASSERT_EQ(ZSLPsetcbpreupdatelinearization(s, [](ZSLPprob, void *u, int *repeat) {
        L(u)->repeat_seen = *repeat;
        return 0;
    }, &log, 0), 0);
    ASSERT_EQ(ZSLPsetcbitervar(s, [](ZSLPprob, void *u, int) {
        return L(u)->events.push_back("itervar"), 0;
    }, &log, 0), 0);
    ASSERT_EQ(ZSLPsetcbcascadestart(s, [](ZSLPprob, void *u) {
        return L(u)->events.push_back("cascadestart"), 0;
    }, &log, 0), 0);
    // Keeps the last column reported; with one determined column, that has to be column 2.
    ASSERT_EQ(ZSLPsetcbcascadevar(s, [](ZSLPprob, void *u, int col) {
        L(u)->cascaded_col = col;
        return 0;
    }, &log, 0), 0);
    ASSERT_EQ(ZSLPsetcbcascadeend(s, [](ZSLPprob, void *u) {
        return L(u)->events.push_back("cascadeend"), 0;
    }, &log, 0), 0);
    // On entry *newval already equals val, so returning without writing to it leaves the value as
    // it was.
    ASSERT_EQ(ZSLPsetcbdrcol(s, [](ZSLPprob, void *u, int col, int, double val, double *newval,
                                   double lb, double ub) {
        EXPECT_EQ(col, 2);
        EXPECT_EQ(*newval, val);
        EXPECT_TRUE(lb == -5 && ub == 5);
        L(u)->drcol_value = val;
        return 0;  // keep the library's value
    }, &log, 0), 0);

    ASSERT_EQ(ZLVOnlpoptimize(p, ""), 0) << lasterror();
    EXPECT_EQ(solvestatus(), ZLVO_SOLVESTATUS_COMPLETED);
    EXPECT_NEAR(objval(), -2.0, 1e-6);
    auto count = [&](const std::string &e) {
        int n = 0;
        for (const auto &x : log.events) n += x == e;
        return n;
    };
    EXPECT_EQ(log.events.front(), "slpstart");
    EXPECT_EQ(log.events.back(), "slpend");
    EXPECT_EQ(count("construct"), 1);
    EXPECT_GE(log.iterstarts, 2);
    EXPECT_EQ(count("iterend high"), log.iterstarts);
    // With priorities 5 and 1, one iteration logs "high" then "low". The reverse order would put
    // "high" directly after "low", which is the pattern rejected here.
    for (size_t k = 0; k + 1 < log.events.size(); ++k)
        if (log.events[k] == "iterend low") EXPECT_NE(log.events[k + 1], "iterend high");
    EXPECT_GE(count("itervar"), log.iterstarts);
    // The field starts at -1, so 0 also proves that the callback ran.
    EXPECT_EQ(log.repeat_seen, 0);
    EXPECT_GE(count("cascadestart"), 1);
    EXPECT_EQ(count("cascadeend"), count("cascadestart"));
    EXPECT_EQ(log.cascaded_col, 2);
    // Zero is the field's starting value, so a non-zero one shows that drcol was raised and passed
    // a value.
    EXPECT_NE(log.drcol_value, 0.0);
    EXPECT_EQ(log.coefs_seen, 2);  // the two row formulas of the user's store
    // The event's handles expired with it.
    int v = 0;
    EXPECT_EQ(ZSLPgetintattrib(log.seen_s, ZLVO_NLPSTATUS, &v), ZLVO_RC_BADHANDLE);
    EXPECT_EQ(ZLVOgetintattrib(log.seen_p, ZLVO_NLPSTATUS, &v), ZLVO_RC_BADHANDLE);

    // A non-zero iterstart stops the solve at that iteration; so does a non-zero slpstart.
    log.events.clear();
    // The stop test compares for equality. The first solve left at least 2 in the counter, so
    // without this reset the next increment would give 3 or more and the stop at 2 would be
    // missed.
    log.iterstarts = 0;
    log.stop_iterstart_at = 2;
    ASSERT_EQ(ZLVOnlpoptimize(p, ""), 0) << lasterror();
    EXPECT_EQ(solvestatus(), ZLVO_SOLVESTATUS_STOPPED);
    EXPECT_EQ(log.iterstarts, 2);
    // Switches the iterstart stop off again, so that the slpstart return value is the one cause of
    // the third stop.
    log.stop_iterstart_at = -1;
    log.iterstarts = 0;
    log.slpstart_value = 1;
    ASSERT_EQ(ZLVOnlpoptimize(p, ""), 0) << lasterror();
    EXPECT_EQ(solvestatus(), ZLVO_SOLVESTATUS_STOPPED);
    EXPECT_LE(log.iterstarts, 1);
}

// Unlike a non-zero iterstart, which gives return code 0 and a stopped status, a non-zero
// construct makes the optimize call itself fail. The second half gets the same return code from a
// formula that cannot be evaluated.
TEST_F(SlpCbTest, ConstructAbortsAndEvaluationErrorsNameTheirRow) {
    ASSERT_EQ(ZSLPsetcbconstruct(s, [](ZSLPprob, void *) { return 1; }, nullptr, 0), 0);
    EXPECT_EQ(ZLVOnlpoptimize(p, ""), ZLVO_RC_FAIL);
    EXPECT_NE(solvestatus(), ZLVO_SOLVESTATUS_COMPLETED);

    // A fresh nonlinear problem: log of a negative start fails to evaluate on row 0.
    ASSERT_EQ(ZSLPdestroyprob(s), 0);
    ASSERT_EQ(ZSLPcreateprob(&s, &p), 0);
    ASSERT_EQ(ZLVOnlpchgformulastr(p, 0, "log(C1)"), 0) << lasterror();
    int col = 0;
    // Replaces the start of 0.5 from SetUp, at which log(C1) would evaluate without error.
    double x0 = -0.5;
    ASSERT_EQ(ZLVOnlpsetinitval_witharraysizes(p, 1, &col, 1, &x0, 1), 0);
    ASSERT_EQ(ZSLPsetcbcoefevalerror(s, [](ZSLPprob, void *u, int row, int c) {
        L(u)->evalerr_row = row;
        L(u)->evalerr_col = c;
        return 0;
    }, &log, 0), 0);
    EXPECT_EQ(ZLVOnlpoptimize(p, ""), ZLVO_RC_FAIL);
    // Both fields start at -2, so these two values can only come from the callback.
    EXPECT_EQ(log.evalerr_row, 0);
    EXPECT_EQ(log.evalerr_col, -1000);
}

// The addresses of a and b travel as job data and come back in the callbacks. Their values 1 and 2
// let a callback tell the jobs apart, and the addresses let the test compare identity and order.
TEST_F(SlpCbTest, MultistartJobsHandBackTheirDataOnWorkerHandles) {
    int a = 1, b = 2;
    int cols[2] = {0, 1};
    double sa[2] = {1, 1}, sb[2] = {-1, 0.5};
    ASSERT_EQ(ZLVOmsaddjob_witharraysizes(p, "a", 2, cols, 2, sa, 2, 0, nullptr, 0, nullptr, 0,
                                          0, nullptr, 0, nullptr, 0, &a), 0);
    ASSERT_EQ(ZLVOmsaddjob_witharraysizes(p, "b", 2, cols, 2, sb, 2, 0, nullptr, 0, nullptr, 0,
                                          0, nullptr, 0, nullptr, 0, &b), 0);
    // One thread makes the order a, b predictable, and it keeps two jobs from pushing into the
    // same vectors at once.
    ASSERT_EQ(ZLVOsetintcontrol(p, ZLVO_MSTHREADS, 1), 0);
    ASSERT_EQ(ZSLPsetcbmsjobstart(s, [](ZSLPprob h, void *u, void *job, const char *desc,
                                        int *status) {
        void *ph = nullptr;
        EXPECT_EQ(ZSLPgetptrattrib(h, ZLVO_PTRATTRIB_PROB, &ph), 0);
        EXPECT_NE(ph, static_cast<void *>(L(u)->user_p));
        EXPECT_EQ(*status, 0);
        EXPECT_STREQ(desc, *static_cast<int *>(job) == 1 ? "a" : "b");
        L(u)->job_starts.push_back(job);
        return 0;
    }, &log, 0), 0);
    ASSERT_EQ(ZSLPsetcbmsjobend(s, [](ZSLPprob, void *u, void *job, const char *, int *status) {
        // Discarding job b leaves a as the result.
        if (*static_cast<int *>(job) == 2) *status = 1;
        L(u)->job_ends.push_back(job);
        return 0;
    }, &log, 0), 0);
    ASSERT_EQ(ZSLPsetcbmswinner(s, [](ZSLPprob, void *u, void *job, const char *) {
        return L(u)->winners.push_back(job), 0;
    }, &log, 0), 0);
    // Job a starts from (1, 1), on the far side of the disc from the optimum (-1, -1), and still
    // has to bring the objective to -2.
    ASSERT_EQ(ZLVOnlpoptimize(p, ""), 0) << lasterror();
    EXPECT_EQ(log.job_starts, (std::vector<void *>{&a, &b}));
    EXPECT_EQ(log.job_ends, (std::vector<void *>{&a, &b}));
    EXPECT_EQ(log.winners, (std::vector<void *>{&a}));
    EXPECT_NEAR(objval(), -2.0, 1e-6);

    // A job start asking to stop ends the run: job b does not run.
    ASSERT_EQ(ZSLPsetcbmsjobstart(s, [](ZSLPprob, void *, void *job, const char *, int *) {
        return *static_cast<int *>(job) == 2 ? 1 : 0;
    }, nullptr, 9), 0);
    // Assigning a new value keeps the address of log, so the callbacks registered with &log stay
    // valid. user_p must be restored because the job start callback compares against it; with null
    // there, that check would prove nothing.
    log = Log();
    log.user_p = p;
    ASSERT_EQ(ZLVOnlpoptimize(p, ""), 0) << lasterror();
    // Job b is still listed: the logging callback runs for it although the one of higher priority
    // has asked to stop. The missing entry in job_ends is what shows that b did not run.
    EXPECT_EQ(log.job_starts, (std::vector<void *>{&a, &b}));
    EXPECT_EQ(log.job_ends, (std::vector<void *>{&a}));
}

TEST_F(SlpCbTest, MessagesRegistrationErrorsAndTheDestroyEvent) {
    ASSERT_EQ(ZSLPsetcbmessage(s, [](ZSLPprob h, void *u, const char *msg, int len, int type) {
        // Text is copied for positive types only, and by its length, so the copy does not depend
        // on a terminator. Message events carry the user's own handle, whereas the loop events
        // pass a different one.
        if (type > 0) {
            EXPECT_EQ(h, L(u)->user_s);
            L(u)->messages.emplace_back(msg, size_t(len));
        }
    }, &log, 0), 0);
    ASSERT_EQ(ZLVOnlpoptimize(p, ""), 0) << lasterror();
    bool slp_line = false;
    // rfind with position 0 can match only at the start, so this looks for a line beginning with
    // "SLP".
    for (const auto &m : log.messages) slp_line |= m.rfind("SLP", 0) == 0;
    EXPECT_TRUE(slp_line) << log.messages.size();

    EXPECT_EQ(ZSLPsetcbiterend(s, nullptr, nullptr, 0), ZLVO_RC_INVALID);
    EXPECT_EQ(ZSLPsetcbiterend(nullptr, [](ZSLPprob, void *) { return 0; }, nullptr, 0),
              ZLVO_RC_BADHANDLE);

    // Kept in a variable because it is registered on two nonlinear problems in turn. It compares
    // against user_s, which must therefore name the one being destroyed.
    auto destroyed = [](ZSLPprob h, void *u) {
        EXPECT_EQ(h, L(u)->user_s);
        // The problem is still there to be read through the handle.
        void *ph = nullptr;
        EXPECT_EQ(ZSLPgetptrattrib(h, ZLVO_PTRATTRIB_PROB, &ph), 0);
        EXPECT_EQ(ph, static_cast<void *>(L(u)->user_p));
        return ++L(u)->destroyed, 0;
    };
    ASSERT_EQ(ZSLPsetcbdestroy(s, destroyed, &log, 0), 0);
    ASSERT_EQ(ZSLPdestroyprob(s), 0);
    EXPECT_EQ(log.destroyed, 1);
    // Destroying the problem destroys an attached nonlinear problem, with its event.
    ASSERT_EQ(ZSLPcreateprob(&s, &p), 0);
    // The new nonlinear problem has its own handle; without this update the callback would compare
    // against the destroyed one.
    log.user_s = s;
    ASSERT_EQ(ZSLPsetcbdestroy(s, destroyed, &log, 0), 0);
    ASSERT_EQ(ZLVOdestroyprob(p), 0);
    // Both handles are gone now, and clearing them keeps TearDown from destroying them a second
    // time.
    p = nullptr;
    s = nullptr;
    EXPECT_EQ(log.destroyed, 2);
}

}  // namespace

namespace {

// The ASCII solution of the nonlinear problem: the SLP solution keyed by column names, exact,
// read back by ZLVOreadslxsol.
TEST_F(SlpCbTest, SlpSolutionFileRoundTrips) {
    // The process id keeps test processes running at the same time from writing to one another's
    // file.
    const std::string path = ::testing::TempDir() + "zlvo_slpsol_" + std::to_string(::getpid()) + ".slx";
    EXPECT_EQ(ZSLPwriteslxsol(s, path.c_str(), ""), ZLVO_RC_NOTAVAIL);  // nothing solved yet
    ASSERT_EQ(ZLVOnlpoptimize(p, ""), 0) << lasterror();
    double x[3];
    int st = 0;
    ASSERT_EQ(ZLVOgetsolution(p, &st, x, 0, 2), 0);
    ASSERT_EQ(ZSLPwriteslxsol(s, path.c_str(), ""), 0);
    FILE *f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char line[256];
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "NAME test\n");
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    EXPECT_EQ(std::string(line).rfind(" C C1 ", 0), 0u) << line;
    std::fclose(f);
    // Read back into the same problem over a different solution: bit for bit the SLP's.
    ASSERT_EQ(ZLVOchgobjsense(p, -1), 0);
    ASSERT_EQ(ZLVOnlpoptimize(p, ""), 0) << lasterror();
    ASSERT_EQ(ZLVOreadslxsol(p, path.c_str(), ""), 0) << lasterror();
    double y[3];
    ASSERT_EQ(ZLVOgetsolution(p, &st, y, 0, 2), 0);
    // Exact equality is intended: the text must carry enough digits for a double to come back
    // unchanged.
    for (int j = 0; j < 3; ++j) EXPECT_EQ(x[j], y[j]) << j;
    std::remove(path.c_str());
    EXPECT_EQ(ZSLPwriteslxsol(s, path.c_str(), "x"), ZLVO_RC_INVALID);
    EXPECT_EQ(ZSLPwriteslxsol(s, "/nonexistent-dir/x.slx", ""), ZLVO_RC_FILE);
}

}  // namespace
