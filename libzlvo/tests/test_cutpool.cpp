// The cut pool's handles: every handle that names no live cut of the problem's pool is
// refused with ZLVO_RC_BADHANDLE and never dereferenced; the sized forms never write
// beyond the counts they are given.
#include <cstdint>
#include <vector>

#include "fixture.h"

namespace {

class CutPoolTest : public ProbTest {
  protected:
    void SetUp() override {
        ProbTest::SetUp();
        add_cols(3);
    }
    // Stores cuts x0 + x1 <= 1 (type 1) and x2 >= 2 (type 2); their handles.
    std::vector<PoolCut *> store(ZLVOprob q, int nodups = 0) {
        int type[] = {1, 2};
        char sense[] = {'L', 'G'};
        double rhs[] = {1.0, 2.0};
        int64_t start[] = {0, 2, 3};
        int col[] = {0, 1, 2};
        double coef[] = {1.0, 1.0, 1.0};
        std::vector<PoolCut *> h(2, nullptr);
        EXPECT_EQ(ZLVOstorecuts64_witharraysizes(q, 2, nodups, type, 2, sense, 2, rhs, 2, start, 3,
                                                 h.data(), 2, col, 3, coef, 3),
                  0);
        return h;
    }
    int rows_of(std::vector<PoolCut *> h, std::vector<double> *rhs = nullptr) {
        std::vector<double> r(h.size());
        std::vector<int64_t> start(h.size() + 1);
        int rc = ZLVOgetcpcuts64_witharraysizes(
            p, h.data(), int64_t(h.size()), int(h.size()), 0, nullptr, 0, nullptr, 0, start.data(),
            int64_t(start.size()), nullptr, 0, nullptr, 0, r.data(), int64_t(r.size()));
        if (rhs) *rhs = r;
        return rc;
    }
};

TEST_F(CutPoolTest, HandlesOfNoLiveCutAreRefused) {
    std::vector<PoolCut *> h = store(p);
    ASSERT_NE(h[0], nullptr);
    ASSERT_NE(h[0], h[1]);
    std::vector<double> rhs;
    ASSERT_EQ(rows_of(h, &rhs), 0);
    EXPECT_EQ(rhs, (std::vector<double>{1.0, 2.0}));

    ZLVOprob other = nullptr;
    ASSERT_EQ(ZLVOcreateprob(&other), 0);
    ASSERT_EQ(ZLVOloadlp(other, "other", 3, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr),
              0);
    std::vector<PoolCut *> foreign = store(other);
    const uintptr_t made_up = (uintptr_t(12345) << 32) | 1;
    // NULL, made-up, foreign handles and a handle of a deleted cut.
    for (PoolCut *bad : {static_cast<PoolCut *>(nullptr), reinterpret_cast<PoolCut *>(made_up),
                         reinterpret_cast<PoolCut *>(uintptr_t(1)), foreign[0], foreign[1]}) {
        EXPECT_EQ(rows_of({h[0], bad}), ZLVO_RC_BADHANDLE);
        EXPECT_NE(lasterror().find("element 1"), std::string::npos) << lasterror();
        double slack = 0;
        EXPECT_EQ(ZLVOgetcutslack(p, bad, &slack), ZLVO_RC_BADHANDLE);
    }
    PoolCut *del[] = {h[0]};
    ASSERT_EQ(ZLVOdelcpcuts_witharraysizes(p, 0, -1, 1, del, 1), 0);
    EXPECT_EQ(rows_of({h[0]}), ZLVO_RC_BADHANDLE);
    EXPECT_EQ(rows_of({h[1]}), 0);
    // Deleting it again is refused the same way.
    EXPECT_EQ(ZLVOdelcpcuts_witharraysizes(p, 0, -1, 1, del, 1), ZLVO_RC_BADHANDLE);
    // Replacing the model makes every handle stale.
    ASSERT_EQ(ZLVOloadlp(p, "again", 3, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(rows_of({h[1]}), ZLVO_RC_BADHANDLE);
    EXPECT_EQ(ZLVOdestroyprob(other), 0);
}

TEST_F(CutPoolTest, CountThenFillAndShortArrays) {
    store(p);
    int n = -1;
    ASSERT_EQ(ZLVOgetcpcutlist_witharraysizes(p, 0, -1, -1e20, &n, 0, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(n, 2);
    std::vector<PoolCut *> h(2);
    std::vector<double> viol(2);
    // Fewer entries than maxcuts asks for: refused, nothing written past the count.
    EXPECT_EQ(ZLVOgetcpcutlist_witharraysizes(p, 0, -1, -1e20, &n, 2, h.data(), 1, viol.data(), 2),
              ZLVO_RC_INVALID);
    ASSERT_EQ(ZLVOgetcpcutlist_witharraysizes(p, 0, -1, -1e20, &n, 1, h.data(), 1, viol.data(), 1),
              0);
    EXPECT_EQ(n, 2);  // the actual count, with one handle written
    EXPECT_EQ(rows_of({h[0]}), 0);
    EXPECT_EQ(ZLVOgetcpcutlist_witharraysizes(p, 0, 5, -1e20, &n, 0, nullptr, 0, nullptr, 0),
              ZLVO_RC_INVALID);
    // Coefficients beyond maxcoefs are not written; start reports the total.
    std::vector<PoolCut *> all = {h[0]};
    int type = 0;
    char sense = 0;
    double rhs = 0, coef = -7;
    int col = -7;
    int64_t start[2] = {-1, -1};
    ASSERT_EQ(ZLVOgetcpcuts64_witharraysizes(p, all.data(), 1, 1, 1, &type, 1, &sense, 1, start, 2,
                                             &col, 1, &coef, 1, &rhs, 1),
              0);
    EXPECT_EQ(start[1], 2);
    EXPECT_EQ(col, 0);
    EXPECT_EQ(ZLVOgetcpcuts64_witharraysizes(p, all.data(), 1, 1, 0, &type, 1, &sense, 1, start, 1,
                                             nullptr, 0, nullptr, 0, &rhs, 1),
              ZLVO_RC_INVALID);
    EXPECT_EQ(ZLVOgetcpcuts64_witharraysizes(p, all.data(), 0, 1, 0, nullptr, 0, nullptr, 0,
                                             nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0),
              ZLVO_RC_INVALID);
}

TEST_F(CutPoolTest, StoreValidatesEverythingFirst) {
    int type[] = {1, 1};
    char sense[] = {'L', 'L'};
    double rhs[] = {1.0, 1.0};
    int col[] = {0, 5};
    double coef[] = {1.0, 1.0};
    PoolCut *h[2] = {};
    struct Case {
        int ncuts;
        int64_t start[3];
        int64_t start_n, col_n, cutind_n;
        int rc;
    } cases[] = {
        {2, {0, 1, 2}, 3, 2, 2, ZLVO_RC_RANGE},    // column 5 of 3
        {1, {0, 3, 0}, 2, 2, 2, ZLVO_RC_INVALID},  // ends beyond colind
        {1, {1, 0, 0}, 2, 2, 2, ZLVO_RC_INVALID},  // decreasing start
        {2, {0, 1, 1}, 3, 1, 1, ZLVO_RC_INVALID},  // cutind too short
        {-1, {0, 0, 0}, 3, 1, 1, ZLVO_RC_INVALID},
    };
    for (const Case &c : cases) {
        int64_t start[3] = {c.start[0], c.start[1], c.start[2]};
        EXPECT_EQ(ZLVOstorecuts64_witharraysizes(p, c.ncuts, 0, type, 2, sense, 2, rhs, 2, start,
                                                 c.start_n, h, c.cutind_n, col, c.col_n, coef, 2),
                  c.rc)
            << c.ncuts << " " << c.start_n;
        int n = -1;
        ASSERT_EQ(ZLVOgetcpcutlist_witharraysizes(p, 0, -1, -1e20, &n, 0, nullptr, 0, nullptr, 0),
                  0);
        EXPECT_EQ(n, 0);  // nothing stored by a refused call
    }
}

TEST_F(CutPoolTest, SlacksAtTheSolutionAndMapsOutsideANode) {
    std::vector<PoolCut *> h = store(p);
    double slack = 0;
    EXPECT_EQ(ZLVOgetcutslack(p, h[0], &slack), ZLVO_RC_NOTAVAIL);  // nothing solved yet
    // Minimising 1x0 + 2x1 + 3x2 over [0, 10]^3: every column at 0.
    ASSERT_EQ(ZLVOlpoptimize(p, ""), 0);
    ASSERT_EQ(ZLVOgetcutslack(p, h[0], &slack), 0);
    EXPECT_EQ(slack, 1.0);  // x0 + x1 <= 1 at 0
    ASSERT_EQ(ZLVOgetcutslack(p, h[1], &slack), 0);
    EXPECT_EQ(slack, 2.0);  // rhs - activity of x2 >= 2
    int map[2] = {7, 7};
    ASSERT_EQ(ZLVOgetcutmap_witharraysizes(p, 2, h.data(), 2, map, 2), 0);
    EXPECT_EQ(map[0], -1);
    EXPECT_EQ(map[1], -1);
    EXPECT_EQ(ZLVOgetcutmap_witharraysizes(p, 2, h.data(), 2, map, 1), ZLVO_RC_INVALID);
    EXPECT_EQ(ZLVOgetcutmap_witharraysizes(p, 0, nullptr, 0, nullptr, 0), 0);
    // Deleting by type with no list: only the cuts of that type go.
    ASSERT_EQ(ZLVOdelcpcuts_witharraysizes(p, 2, 1, -1, nullptr, 0), 0);
    EXPECT_EQ(ZLVOgetcutslack(p, h[1], &slack), ZLVO_RC_BADHANDLE);
    EXPECT_EQ(ZLVOgetcutslack(p, h[0], &slack), 0);
}

}  // namespace
