// A running solve holds its problem: other calls get 1056 at once, exempt calls
// keep working, ZLVOinterrupt and SIGINT stop the solve promptly.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

#include "fixture.h"
#include "model_builder.h"

namespace {

using Clock = std::chrono::steady_clock;

// Market split: sum_j a_ij x_j + s_i - t_i = d_i with binaries x, minimise the
// slacks. Tiny, but its branch and bound runs far longer than any test.
void load_market_split(ZLVOprob p, int m, int n) {
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> coef(0, 99);
    TestModel tm;
    tm.obj.assign(size_t(n), 0.0);
    tm.ctypes.assign(size_t(n), 'B');
    for (int i = 0; i < 2 * m; ++i) tm.obj.push_back(1.0), tm.ctypes.push_back('C');
    tm.ub.assign(tm.obj.size(), 1e20);
    for (int i = 0; i < m; ++i) {
        TestModel::Row r{'E', 0, {}};
        double sum = 0;
        for (int j = 0; j < n; ++j) {
            int a = coef(rng);
            sum += a;
            r.coefs.emplace_back(j, a);
        }
        r.rhs = std::floor(sum / 2);
        r.coefs.emplace_back(n + 2 * i, 1.0);
        r.coefs.emplace_back(n + 2 * i + 1, -1.0);
        tm.rows.push_back(r);
    }
    load_model(p, tm);
}

bool wait_in_use(ZLVOprob p) {
    auto t0 = Clock::now();
    int inuse = 0;
    while (Clock::now() - t0 < std::chrono::seconds(10)) {
        if (ZLVOisprobinuse(p, &inuse) == 0 && inuse) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

struct Gate {
    std::mutex mu;
    std::condition_variable cv;
    bool inside = false, release = false;
};

// Holds the solve inside its first message until released.
void hold_first_message(ZLVOprob, void *user, const char *, int, int type) {
    auto *g = static_cast<Gate *>(user);
    if (type <= 0) return;
    std::unique_lock<std::mutex> lk(g->mu);
    if (g->inside) return;
    g->inside = true;
    g->cv.notify_all();
    g->cv.wait(lk, [&] { return g->release; });
}

TEST_F(ProbTest, CallsDuringASolveGetBusyAndInterruptStopsIt) {
    load_market_split(p, 5, 40);
    Gate g;
    ASSERT_EQ(ZLVOaddcbmessage(p, hold_first_message, &g, 0), 0);
    int rc = -1, solvestatus = -1, solstatus = -1;
    std::thread solver([&] { rc = ZLVOoptimize(p, "", &solvestatus, &solstatus); });
    {
        std::unique_lock<std::mutex> lk(g.mu);
        ASSERT_TRUE(g.cv.wait_for(lk, std::chrono::seconds(10), [&] { return g.inside; }));
    }
    const auto t0 = Clock::now();
    int i = 0, st = 0;
    double x[45];
    EXPECT_EQ(ZLVOgetintattrib(p, ZLVO_COLS, &i), 1056);
    EXPECT_EQ(ZLVOgetsolution(p, &st, x, 0, 0), 1056);
    EXPECT_EQ(ZLVOgetduals(p, &st, x, 0, 0), 1056);
    EXPECT_EQ(ZLVOgetslacks(p, &st, x, 0, 0), 1056);
    EXPECT_EQ(ZLVOgetredcosts(p, &st, x, 0, 0), 1056);
    EXPECT_EQ(ZLVOlpoptimize(p, ""), 1056);
    EXPECT_EQ(ZLVOmipoptimize(p, ""), 1056);
    EXPECT_EQ(ZLVOoptimize(p, "", &i, &i), 1056);
    EXPECT_EQ(ZLVOwriteprob(p, "/nonexistent/x.mps", ""), 1056);
    EXPECT_EQ(ZLVOreadprob(p, "/nonexistent/x.mps", ""), 1056);
    EXPECT_EQ(ZLVOdestroyprob(p), 1056);
    int inuse = 0;
    EXPECT_EQ(ZLVOisprobinuse(p, &inuse), 0);
    EXPECT_EQ(inuse, 1);
    EXPECT_EQ(lasterror(), "");  // 1056 records no error
    EXPECT_EQ(ZLVOinterrupt(p, 1001), 0);
    // Busy calls answer at once instead of waiting for the solve (which is held for minutes).
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(10));
    {
        std::lock_guard<std::mutex> lk(g.mu);
        g.release = true;
    }
    g.cv.notify_all();
    solver.join();
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(5));
    ASSERT_EQ(rc, 0) << lasterror();
    EXPECT_EQ(solvestatus, 1);
    EXPECT_EQ(iattr(ZLVO_STOPREASON), 1001);
    EXPECT_EQ(iattr(ZLVO_SOLVESTATUS), 1);
    EXPECT_EQ(ZLVOisprobinuse(p, &inuse), 0);
    EXPECT_EQ(inuse, 0);
    ASSERT_EQ(ZLVOremovecbmessage(p, hold_first_message, &g), 0);
    // Outside a solve an interrupt does nothing: the next solve is not cut short.
    EXPECT_EQ(ZLVOinterrupt(p, 9), 0);
    ASSERT_EQ(ZLVOloadlp(p, "small", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr),
              0);
    load_model(p, TestModel{{1}, {}, {}, "I", {{'G', 1.5, {{0, 1}}}}});
    ASSERT_EQ(ZLVOoptimize(p, "", &solvestatus, &solstatus), 0);
    EXPECT_EQ(solvestatus, 3);
    EXPECT_EQ(solstatus, 1);
}

struct StopCase {
    const char *name;
    int expect_reason;
    void (*stop)(ZLVOprob);
    double timelimit;
};

std::atomic<int> g_test_handler_calls{0};
void test_handler(int) {
    ++g_test_handler_calls;
}

TEST_F(ProbTest, RunningSolvesStopPromptlyOnInterruptAndSigint) {
    struct sigaction mine {
    }, seen{};
    mine.sa_handler = test_handler;
    sigemptyset(&mine.sa_mask);
    ASSERT_EQ(sigaction(SIGINT, &mine, nullptr), 0);
    const std::vector<StopCase> cases = {
        {"interrupt", 9, [](ZLVOprob q) { EXPECT_EQ(ZLVOinterrupt(q, 9), 0); }, 0},
        {"sigint", 2, [](ZLVOprob) { kill(getpid(), SIGINT); }, 0},
        {"time limit", 1, [](ZLVOprob) {}, 0.4},
    };
    load_market_split(p, 5, 40);
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        ASSERT_EQ(ZLVOsetdblcontrol(p, ZLVO_TIMELIMIT, tc.timelimit), 0);
        int rc = -1, solvestatus = -1, solstatus = -1;
        std::thread solver([&] { rc = ZLVOoptimize(p, "", &solvestatus, &solstatus); });
        ASSERT_TRUE(wait_in_use(p));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto t0 = Clock::now();
        tc.stop(p);
        solver.join();
        // Left alone this solve runs for minutes; the bound only shows that the stop was obeyed,
        // with room for loaded machines and sanitizer builds.
        EXPECT_LT(Clock::now() - t0, std::chrono::seconds(20));
        ASSERT_EQ(rc, 0) << lasterror();
        EXPECT_EQ(solvestatus, 1);
        EXPECT_EQ(iattr(ZLVO_STOPREASON), tc.expect_reason);
        EXPECT_EQ(iattr(ZLVO_MIPSTATUS), solstatus == 2 ? 4 : 3);
    }
    // The previous disposition is back and was never called by the library's signal.
    ASSERT_EQ(sigaction(SIGINT, nullptr, &seen), 0);
    EXPECT_EQ(seen.sa_handler, &test_handler);
    EXPECT_EQ(g_test_handler_calls.load(), 0);
    signal(SIGINT, SIG_DFL);
}

// Different problems share nothing but the environment: solves on several threads
// at once each reach their own optimum.
TEST_F(ProbTest, IndependentProblemsSolveConcurrently) {
    constexpr int kThreads = 4;
    std::vector<ZLVOprob> probs(kThreads, nullptr);
    for (auto &q : probs) {
        ASSERT_EQ(ZLVOcreateprob(&q), 0);
        ASSERT_EQ(ZLVOsetintcontrol(q, ZLVO_OUTPUTDETAIL, 0), 0);
    }
    std::vector<double> objval(kThreads, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            ZLVOprob q = probs[size_t(t)];
            for (int round = 0; round < 3; ++round) {
                ASSERT_EQ(ZLVOloadlp(q, "k", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr),
                          0);
                load_model(q, TestModel{{10, 13, 7, 8},
                                        {},
                                        {},
                                        "BBBB",
                                        {{'L', 10, {{0, 4}, {1, 6}, {2, 3}, {3, 5}}}},
                                        -1});
                int ss = 0, sol = 0;
                ASSERT_EQ(ZLVOoptimize(q, "", &ss, &sol), 0);
                ASSERT_EQ(ZLVOgetdblattrib(q, ZLVO_OBJVAL, &objval[size_t(t)]), 0);
                ASSERT_EQ(ZLVOlpoptimize(q, ""), 0);
            }
            ASSERT_EQ(ZLVOmipoptimize(q, ""), 0);
            ASSERT_EQ(ZLVOgetdblattrib(q, ZLVO_OBJVAL, &objval[size_t(t)]), 0);
        });
    for (auto &th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_NEAR(objval[size_t(t)], 23, 1e-9);
        EXPECT_EQ(ZLVOdestroyprob(probs[size_t(t)]), 0);
    }
}

}  // namespace
