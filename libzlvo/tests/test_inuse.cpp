// The call slot: while a call that calls out holds a problem, other calls on it
// return 1056 at once and record no error; exempt calls keep working.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fixture.h"

namespace {

// Handshake between the thread held in the callback and the test thread. The mutex guards both
// flags, and the one condition variable serves both directions: the callback sets inside, the test
// sets release.
struct Gate {
    std::mutex mu;
    std::condition_variable cv;
    bool inside = false, release = false;
};

// Message callback that blocks the loading call until released.
void blocking_cb(ZLVOprob, void *user, const char *, int, int type) {
    // Types of 0 and below return at once, so only a message with a positive type can hold the
    // calling function.
    if (type <= 0) return;
    auto *g = static_cast<Gate *>(user);
    std::unique_lock<std::mutex> lk(g->mu);
    g->inside = true;
    g->cv.notify_all();
    // wait() gives up the mutex while sleeping, which lets the test thread see inside and later
    // set release. Once release is true the predicate holds at once, so further messages of the
    // same call pass straight through.
    g->cv.wait(lk, [&] { return g->release; });
}

// A second thread is parked inside a load by the message callback while this thread tries the API.
// The order matters: wait until the callback is inside, probe, release, join, and only then check
// that the problem works again.
TEST_F(ProbTest, BusyProblemAnswers1056AtOnce) {
    Gate g;
    ASSERT_EQ(ZLVOaddcbmessage(p, blocking_cb, &g, 0), 0);
    ASSERT_EQ(ZLVOsetprobname(p, ""), 2 - 2);
    ASSERT_EQ(ZLVOsetprobname(p, nullptr), 2);  // leaves a known last error
    const std::string before = lasterror();
    // An empty problem is enough: the load only has to emit one message with a positive type to
    // reach the gate.
    std::thread holder([&] {
        EXPECT_EQ(ZLVOloadlp(p, "busy", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr),
                  0);
    });
    {
        std::unique_lock<std::mutex> lk(g.mu);
        // The predicate covers the case where the callback set inside and notified before this
        // thread began to wait.
        g.cv.wait(lk, [&] { return g.inside; });
    }
    auto t0 = std::chrono::steady_clock::now();
    int i = 0;
    int64_t i64 = 0;
    double d = 0;
    char buf[1026];
    int c0 = 0;
    // The refused calls cover attributes, controls, names, edits, callback registration, a nested
    // load, destruction and the creation of a second object on p. Since the destroy is refused
    // too, p stays valid for the rest of the test.
    EXPECT_EQ(ZLVOgetintattrib(p, ZLVO_ROWS, &i), 1056);
    EXPECT_EQ(ZLVOgetintattrib64(p, ZLVO_LPSTATUS, &i64), 1056);
    EXPECT_EQ(ZLVOgetdblcontrol(p, ZLVO_FEASTOL, &d), 1056);
    EXPECT_EQ(ZLVOsetintcontrol(p, ZLVO_PRESOLVE, 0), 1056);
    EXPECT_EQ(ZLVOgetprobname(p, buf), 1056);
    EXPECT_EQ(ZLVOaddcols(p, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1056);
    EXPECT_EQ(ZLVOdelrows(p, 1, &c0), 1056);
    EXPECT_EQ(ZLVOaddcbmessage(p, blocking_cb, nullptr, 0), 1056);
    EXPECT_EQ(ZLVOloadlp(p, "", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr),
              1056);
    EXPECT_EQ(ZLVOdestroyprob(p), 1056);
    ZSLPprob s = nullptr;
    EXPECT_EQ(ZSLPcreateprob(&s, &p), 1056);
    // Exempt calls.
    int inuse = 0;
    EXPECT_EQ(ZLVOisprobinuse(p, &inuse), 0);
    EXPECT_NE(inuse, 0);
    // The interrupt is accepted although the holder is mid-call, and the held load is still
    // expected to return 0.
    EXPECT_EQ(ZLVOinterrupt(p, 9), 0);
    EXPECT_EQ(lasterror(), before);  // 1056 records no error
    auto elapsed = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(elapsed, std::chrono::seconds(2));  // nothing waited for the holder
    {
        // Setting release under the mutex closes the gap between the waiter's check of the
        // predicate and its going to sleep; without the lock the wake-up could be lost and the
        // join would hang.
        std::lock_guard<std::mutex> lk(g.mu);
        g.release = true;
    }
    g.cv.notify_all();
    holder.join();
    EXPECT_EQ(ZLVOisprobinuse(p, &inuse), 0);
    EXPECT_EQ(inuse, 0);
    // The gate is a local of this test while p belongs to the fixture, so the callback must go
    // before its user pointer dangles.
    EXPECT_EQ(ZLVOremovecbmessage(p, blocking_cb, &g), 0);
    EXPECT_EQ(ZLVOgetprobname(p, buf), 0);
    // The held load finished under its own name; the refused load with an empty name left no
    // trace.
    EXPECT_STREQ(buf, "busy");
}

TEST_F(ProbTest, NamesAndCountsAnswerWhileASolveHoldsTheProblem) {
    // A callback of the solve, or another thread, prints the model's objects: their names
    // and the entity counts are read from the user's model, which no solve changes. Every
    // change and every other read keeps answering 1056.
    constexpr int kColumnNames = 2;
    add_cols(3);
    ASSERT_EQ(ZLVOaddnames(p, kColumnNames, "a\0bb\0c", 0, 2), 0);
    Gate g;
    ASSERT_EQ(ZLVOaddcbmessage(p, blocking_cb, &g, 0), 0);
    // The solve's first message with a positive type parks this thread inside the optimisation.
    std::thread holder([&] { EXPECT_EQ(ZLVOlpoptimize(p, ""), 0); });
    {
        std::unique_lock<std::mutex> lk(g.mu);
        g.cv.wait(lk, [&] { return g.inside; });
    }
    char buf[16];
    int needed = 0, nbytes = 0, i = 0;
    EXPECT_EQ(ZLVOgetnamesafe(p, kColumnNames, 1, buf, sizeof buf, &needed), 0);
    EXPECT_STREQ(buf, "bb");
    // The needed size counts the terminator: "bb" takes 3 bytes.
    EXPECT_EQ(needed, 3);
    EXPECT_EQ(ZLVOgetnamelist(p, kColumnNames, nullptr, 0, &nbytes, 0, 2), 0);
    // A null buffer of size 0 only asks for the size: 2 + 3 + 2 = 7 bytes for "a", "bb" and "c",
    // each with its NUL.
    EXPECT_EQ(nbytes, 7);
    std::vector<char> list(size_t(nbytes), 'x');
    EXPECT_EQ(ZLVOgetnamelist(p, kColumnNames, list.data(), nbytes, &nbytes, 0, 2), 0);
    // Both sides are built with explicit lengths because the names are separated by NULs, where a
    // C-string comparison would stop after "a".
    EXPECT_EQ(std::string(list.data(), list.size()), std::string("a\0bb\0c\0", 7));
    const std::pair<int, int64_t> counts[] = {{ZLVO_COLS, 3},         {ZLVO_ORIGINALCOLS, 3},
                                              {ZLVO_ROWS, 0},         {ZLVO_ORIGINALROWS, 0},
                                              {ZLVO_SETS, 0},         {ZLVO_ORIGINALSETS, 0},
                                              {ZLVO_OBJECTIVES, 1}};
    for (const auto &c : counts) {
        int64_t v = -1;
        EXPECT_EQ(ZLVOgetintattrib64(p, c.first, &v), 0) << c.first;
        EXPECT_EQ(v, c.second) << c.first;
    }
    int64_t v = 0;
    double d = 0;
    EXPECT_EQ(ZLVOgetintattrib64(p, ZLVO_LPSTATUS, &v), 1056);
    // The same count that the 64-bit getter answers above is refused through the 32-bit one, so
    // the exemption goes by entry point as well as by attribute.
    EXPECT_EQ(ZLVOgetintattrib(p, ZLVO_COLS, &i), 1056);
    EXPECT_EQ(ZLVOgetlb(p, &d, 0, 0), 1056);
    EXPECT_EQ(ZLVOaddnames(p, kColumnNames, "z", 0, 0), 1056);
    {
        std::lock_guard<std::mutex> lk(g.mu);
        g.release = true;
    }
    g.cv.notify_all();
    holder.join();
    EXPECT_EQ(ZLVOremovecbmessage(p, blocking_cb, &g), 0);
    EXPECT_EQ(ZLVOgetnamesafe(p, kColumnNames, 1, buf, sizeof buf, &needed), 0);
    EXPECT_STREQ(buf, "bb");
}

TEST_F(ProbTest, ConcurrentPureCallsNeverSeeBusy) {
    add_cols(4);
    std::atomic<int> busy{0};
    auto work = [&](int seed) {
        for (int k = 0; k < 2000; ++k) {
            // The threads start one column apart, and each cycles through all four columns, so
            // both write and read the same bounds.
            int col = (k + seed) % 4;
            char b = 'U';
            double v = k;
            // Only 1056 is counted; other return codes are not looked at here. The counter is
            // atomic because both threads may raise it.
            if (ZLVOchgbounds(p, 1, &col, &b, &v) == 1056) ++busy;
            double got;
            if (ZLVOgetub(p, &got, col, col) == 1056) ++busy;
            int64_t n;
            if (ZLVOgetintattrib64(p, ZLVO_COLS, &n) == 1056) ++busy;
        }
    };
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();
    EXPECT_EQ(busy.load(), 0);
}

}  // namespace
