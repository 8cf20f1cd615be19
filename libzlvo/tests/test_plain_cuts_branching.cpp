// The plain forms of the cut-pool, node-cut, branching-entity and strong-branching functions
// and the nonlinear problem's solution checks: lengths come from the counts, outputs stay
// within the capacities, handles are validated, and pool cuts given to a branch take effect
// in the node engine's search.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fixture.h"
#include "model_builder.h"
#include "zlvo_ids.h"

namespace {

class PlainCutTest : public ProbTest {
  protected:
    // Solves with the search's callbacks and returns the objective value.
    double optimum() {
        int ss = 0, sol = 0;
        EXPECT_EQ(ZLVOoptimize(p, "", &ss, &sol), 0) << lasterror();
        double obj = 0;
        EXPECT_EQ(ZLVOgetdblattrib(p, ZLVO_OBJVAL, &obj), 0);
        return obj;
    }
    bool error_names(const char *fn) {
        return lasterror().rfind(std::string(fn) + ": ", 0) == 0;
    }
    // Stores x0 + x1 <= 1 (type 1) and x2 + x3 >= 1 (type 2) with the plain form.
    std::vector<PoolCut *> store() {
        const int type[] = {1, 2};
        const char sense[] = {'L', 'G'};
        const double rhs[] = {1, 1};
        const int64_t start[] = {0, 2, 4};
        const int col[] = {0, 1, 2, 3};
        const double coef[] = {1, 1, 1, 1};
        std::vector<PoolCut *> h(2, nullptr);
        EXPECT_EQ(ZLVOstorecuts64(p, 2, 0, type, sense, rhs, start, h.data(), col, coef), 0);
        return h;
    }
};

TEST_F(PlainCutTest, PoolFunctionsListReadMapAndDelete) {
    load_model(p, knapsack());
    std::vector<PoolCut *> h = store();
    ASSERT_NE(h[0], nullptr);
    ASSERT_NE(h[1], nullptr);

    // getcpcuts: the first call fills the starts, the second at most maxcoefs coefficients.
    int64_t start[3] = {-1, -1, -1};
    ASSERT_EQ(ZLVOgetcpcuts64(p, h.data(), 2, 0, nullptr, nullptr, start, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(start[2], 4);
    int type[2];
    char sense[2];
    double rhs[2];
    std::vector<int> col(4, -1);
    std::vector<double> coef(4, -7);
    ASSERT_EQ(ZLVOgetcpcuts64(p, h.data(), 2, 3, type, sense, start, col.data(), coef.data(), rhs),
              0);
    EXPECT_EQ(type[1], 2);
    EXPECT_EQ(std::string(sense, 2), "LG");
    EXPECT_EQ(rhs[1], 1.0);
    EXPECT_EQ(col, (std::vector<int>{0, 1, 2, -1}));
    EXPECT_EQ(coef[3], -7.0);
    EXPECT_EQ(ZLVOgetcpcuts64(p, h.data(), 2, -1, nullptr, nullptr, start, nullptr, nullptr, nullptr),
              ZLVO_RC_INVALID);
    EXPECT_TRUE(error_names("ZLVOgetcpcuts64")) << lasterror();

    // Pool list: without a solution no cut is violated (violation 0 > -1 for both).
    int n = -1;
    ASSERT_EQ(ZLVOgetcpcutlist(p, -1, -1, -1.0, &n, 0, nullptr, nullptr), 0);
    EXPECT_EQ(n, 2);
    PoolCut *one[2] = {nullptr, nullptr};
    double viol[2] = {5, 5};
    ASSERT_EQ(ZLVOgetcpcutlist(p, -1, -1, -1.0, &n, 1, one, viol), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(one[0], h[0]);
    EXPECT_EQ(one[1], nullptr);
    EXPECT_EQ(viol[0], 0.0);
    EXPECT_EQ(viol[1], 5.0);
    ASSERT_EQ(ZLVOgetcpcutlist(p, 2, 1, -1.0, &n, 0, nullptr, nullptr), 0);
    EXPECT_EQ(n, 1);

    // Outside a node no cut is in an LP: the map is -1; lists of node cuts are empty.
    int map[2] = {7, 7};
    ASSERT_EQ(ZLVOgetcutmap(p, 2, h.data(), map), 0);
    EXPECT_EQ(map[0], -1);
    EXPECT_EQ(map[1], -1);
    PoolCut *bad[1] = {reinterpret_cast<PoolCut *>(uintptr_t(12345))};
    EXPECT_EQ(ZLVOgetcutmap(p, 1, bad, map), ZLVO_RC_BADHANDLE);
    EXPECT_TRUE(error_names("ZLVOgetcutmap")) << lasterror();
    ASSERT_EQ(ZLVOgetcutlist(p, -1, -1, &n, 0, nullptr), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(ZLVOgetcutlist(p, -1, -1, &n, -1, nullptr), ZLVO_RC_INVALID);
    EXPECT_EQ(ZLVOloadcuts(p, -1, -1, 2, h.data()), ZLVO_RC_NOTAVAIL);
    EXPECT_TRUE(error_names("ZLVOloadcuts")) << lasterror();
    EXPECT_EQ(ZLVOdelcuts(p, 0, -1, -1, -1e20, -1, nullptr), ZLVO_RC_NOTAVAIL);
    const int ct = 0;
    const char rt = 'L';
    const double rr = 1;
    EXPECT_EQ(ZLVOaddcuts64(p, 1, &ct, &rt, &rr, nullptr, nullptr, nullptr), ZLVO_RC_NOTAVAIL);
    EXPECT_TRUE(error_names("ZLVOaddcuts64")) << lasterror();

    // Duplicates: nodups 1 keeps a weaker duplicate of the same type out of the pool.
    const int t1 = 1;
    const char l = 'L';
    const double weaker = 2;
    const int64_t s2[] = {0, 2};
    const int c2[] = {0, 1};
    const double v2[] = {1, 1};
    PoolCut *dup = reinterpret_cast<PoolCut *>(uintptr_t(1));
    ASSERT_EQ(ZLVOstorecuts64(p, 1, 1, &t1, &l, &weaker, s2, &dup, c2, v2), 0);
    EXPECT_EQ(dup, nullptr);
    // A cut whose start announces more coefficients than a column index allows is refused.
    const int c9[] = {0, 9};
    EXPECT_EQ(ZLVOstorecuts64(p, 1, 0, &t1, &l, &weaker, s2, &dup, c9, v2), ZLVO_RC_RANGE);
    EXPECT_TRUE(error_names("ZLVOstorecuts64")) << lasterror();
    const int64_t neg[] = {0, -2};
    EXPECT_EQ(ZLVOstorecuts64(p, 1, 0, &t1, &l, &weaker, neg, &dup, c2, v2), ZLVO_RC_INVALID);

    // delcpcuts: a listed cut of another type stays; -1 deletes every cut of the type.
    ASSERT_EQ(ZLVOdelcpcuts(p, 2, 1, 1, h.data()), 0);
    ASSERT_EQ(ZLVOgetcpcutlist(p, -1, -1, -1.0, &n, 0, nullptr, nullptr), 0);
    EXPECT_EQ(n, 2);
    ASSERT_EQ(ZLVOdelcpcuts(p, 2, 1, -1, nullptr), 0);
    ASSERT_EQ(ZLVOgetcpcutlist(p, -1, -1, -1.0, &n, 0, nullptr, nullptr), 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(ZLVOgetcutmap(p, 1, &h[1], map), ZLVO_RC_BADHANDLE);
    EXPECT_EQ(ZLVOdelcpcuts(p, -1, -1, -2, nullptr), ZLVO_RC_INVALID);
    EXPECT_TRUE(error_names("ZLVOdelcpcuts")) << lasterror();
}

TEST_F(PlainCutTest, PoolCutsOfABranchTakeEffectInTheSearch) {
    load_model(p, knapsack());
    static PoolCut *cut;
    static int stored;
    cut = store()[0];
    stored = 0;
    // At the root, one branch imposing the pool cut x0 + x1 <= 1: the optimum drops to 8.
    auto optnode = [](ZLVOprob h, void *, int *) {
        if (stored++) return;
        zo_user_branch_entity_s *bo = nullptr;
        ASSERT_EQ(ZLVO_bo_create(&bo, h, 1), 0);
        ASSERT_EQ(ZLVO_bo_addbranches(bo, 1), 0);
        ASSERT_EQ(ZLVO_bo_addcuts(bo, 0, 1, &cut), 0);
        int status = -1;
        EXPECT_EQ(ZLVO_bo_store(bo, &status), 0);
        EXPECT_EQ(status, 0);
    };
    ASSERT_EQ(ZLVOaddcboptnode(p, optnode, nullptr, 0), 0);
    EXPECT_DOUBLE_EQ(optimum(), 8.0);
    EXPECT_GT(stored, 0);
}

TEST_F(PlainCutTest, PoolCutsLoadedIntoTheNodeLpAreMappedToTheirRows) {
    load_model(p, knapsack());
    static PoolCut *cut;
    static int calls, mapped;
    cut = store()[0];
    calls = 0;
    mapped = -5;
    // First call: the cut is in no LP; it is loaded, and from then on it is a row of the node
    // LP after the model's one row, listed among the node's cuts.
    auto optnode = [](ZLVOprob h, void *, int *) {
        int map = 7;
        ASSERT_EQ(ZLVOgetcutmap(h, 1, &cut, &map), 0);
        if (calls++ == 0) {
            EXPECT_EQ(map, -1);
            EXPECT_EQ(ZLVOloadcuts(h, -1, -1, 1, &cut), 0);
            // A cut with a NaN coefficient is refused, with nothing added.
            const int type = 0, col = 2;
            const char sense = 'L';
            const double rhs = 0, coef = NAN;
            const int64_t start[] = {0, 1};
            EXPECT_EQ(ZLVOaddcuts64(h, 1, &type, &sense, &rhs, start, &col, &coef),
                      ZLVO_RC_INVALID);
            return;
        }
        mapped = map;
        int n = 0;
        PoolCut *listed = nullptr;
        EXPECT_EQ(ZLVOgetcutlist(h, -1, -1, &n, 1, &listed), 0);
        EXPECT_EQ(n, 1);
        EXPECT_EQ(listed, cut);
    };
    ASSERT_EQ(ZLVOaddcboptnode(p, optnode, nullptr, 0), 0);
    EXPECT_DOUBLE_EQ(optimum(), 8.0);
    EXPECT_GT(calls, 1);
    EXPECT_EQ(mapped, 1);
}

TEST_F(PlainCutTest, BranchCountsBeyondTheLimitAreRefusedWithoutChange) {
    load_model(p, knapsack());
    zo_user_branch_entity_s *bo = nullptr;
    ASSERT_EQ(ZLVO_bo_create(&bo, p, 1), 0);
    ASSERT_EQ(ZLVO_bo_addbranches(bo, ZLVO_MAXBRANCHES - 1), 0);
    // One call beyond the limit, whether in one step or added to what the object holds.
    for (int n : {2, INT_MAX}) {
        EXPECT_EQ(ZLVO_bo_addbranches(bo, n), ZLVO_RC_INVALID);
        int have = -1;
        ASSERT_EQ(ZLVO_bo_getbranches(bo, &have), 0);
        EXPECT_EQ(have, ZLVO_MAXBRANCHES - 1);
    }
    int code = 0;
    char text[512] = {0};
    ASSERT_EQ(ZLVO_bo_getlasterror(bo, &code, text, sizeof text - 1, nullptr), 0);
    EXPECT_NE(std::string(text).find("exceed"), std::string::npos) << text;
    EXPECT_EQ(ZLVO_bo_addbranches(bo, 1), 0);
    EXPECT_EQ(ZLVO_bo_destroy(bo), 0);
}

TEST_F(PlainCutTest, BranchingEntitiesThroughThePlainForms) {
    load_model(p, knapsack());
    std::vector<PoolCut *> h = store();
    zo_user_branch_entity_s *bo = nullptr;
    ASSERT_EQ(ZLVO_bo_create(&bo, p, 1), 0);
    ASSERT_EQ(ZLVO_bo_addbranches(bo, 2), 0);
    const char bt[] = {'U', 'L', 'B'};
    const int bc[] = {0, 1, 2};
    const double bv[] = {0, 1, 1};
    ASSERT_EQ(ZLVO_bo_addbounds(bo, 0, 3, bt, bc, bv), 0);
    int n = -1;
    ASSERT_EQ(ZLVO_bo_getbounds(bo, 0, &n, 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(n, 3);
    char gt[3] = {'x', 'x', 'x'};
    int gc[3] = {-1, -1, -1};
    double gv[3] = {-1, -1, -1};
    ASSERT_EQ(ZLVO_bo_getbounds(bo, 0, &n, 2, gt, gc, gv), 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(std::string(gt, 3), "ULx");
    EXPECT_EQ(gc[1], 1);
    EXPECT_EQ(gv[2], -1.0);

    // Rows: start holds one offset per row, the last row ends at ncoefs.
    const char rt[] = {'L', 'G'};
    const double rhs[] = {1, 0};
    const int rs[] = {0, 2};
    const int rc[] = {0, 1, 3};
    const double rv[] = {1, 1, 1};
    ASSERT_EQ(ZLVO_bo_addrows(bo, 1, 2, 3, rt, rhs, rs, rc, rv), 0);
    // A pool cut on the same branch becomes one more row.
    ASSERT_EQ(ZLVO_bo_addcuts(bo, 1, 1, &h[1]), 0);
    int nrows = -1, ncoefs = -1;
    ASSERT_EQ(ZLVO_bo_getrows(bo, 1, &nrows, 0, &ncoefs, 0, nullptr, nullptr, nullptr, nullptr,
                              nullptr),
              0);
    EXPECT_EQ(nrows, 3);
    EXPECT_EQ(ncoefs, 5);
    char grt[3];
    double grhs[3];
    int gs[3], gcol[5];
    double gval[5];
    ASSERT_EQ(ZLVO_bo_getrows(bo, 1, &nrows, 3, &ncoefs, 5, grt, grhs, gs, gcol, gval), 0);
    EXPECT_EQ(std::string(grt, 3), "LGG");
    EXPECT_EQ(gs[2], 3);
    EXPECT_EQ(gcol[3], 2);
    EXPECT_EQ(gcol[4], 3);
    EXPECT_EQ(grhs[2], 1.0);

    // Refusals: stale or foreign cut handles, bad branch, negative counts.
    PoolCut *bad = reinterpret_cast<PoolCut *>(uintptr_t(99));
    EXPECT_EQ(ZLVO_bo_addcuts(bo, 0, 1, &bad), ZLVO_RC_BADHANDLE);
    int code = 0;
    char buf[512];
    ASSERT_EQ(ZLVO_bo_getlasterror(bo, &code, buf, sizeof buf, nullptr), 0);
    EXPECT_EQ(std::string(buf).rfind("ZLVO_bo_addcuts: ", 0), 0u) << buf;
    EXPECT_EQ(ZLVO_bo_addcuts(bo, 0, 1, nullptr), ZLVO_RC_INVALID);
    EXPECT_EQ(ZLVO_bo_addcuts(bo, 2, 1, &h[0]), ZLVO_RC_RANGE);
    EXPECT_EQ(ZLVO_bo_addcuts(bo, 0, -1, &h[0]), ZLVO_RC_INVALID);
    ASSERT_EQ(ZLVOdelcpcuts(p, -1, -1, 1, &h[0]), 0);
    EXPECT_EQ(ZLVO_bo_addcuts(bo, 0, 1, &h[0]), ZLVO_RC_BADHANDLE);
    EXPECT_EQ(ZLVO_bo_getbounds(bo, 0, &n, -1, gt, gc, gv), ZLVO_RC_INVALID);
    EXPECT_EQ(ZLVO_bo_addrows(bo, 0, 1, 1, rt, rhs, rs, nullptr, nullptr), ZLVO_RC_INVALID);
    const double nanrhs[] = {NAN};
    EXPECT_EQ(ZLVO_bo_addrows(bo, 0, 1, 1, rt, nanrhs, rs, rc, rv), ZLVO_RC_INVALID);
    const double nancoef[] = {NAN};
    EXPECT_EQ(ZLVO_bo_addrows(bo, 0, 1, 1, rt, rhs, rs, rc, nancoef), ZLVO_RC_INVALID);
    int st = -1;
    ASSERT_EQ(ZLVO_bo_validate(bo, &st), 0);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(ZLVO_bo_destroy(bo), 0);
}

TEST_F(PlainCutTest, StrongBranchingCallsBackAfterEachCandidate) {
    // max x + y, x + 2y <= 4, 3x + y <= 6: LP optimum 2.8 at (1.6, 1.2).
    TestModel m;
    m.obj = {1, 1};
    m.ub = {10, 10};
    m.rows = {{'L', 4, {{0, 1}, {1, 2}}}, {'L', 6, {{0, 3}, {1, 1}}}};
    m.sense = -1;
    load_model(p, m);
    ASSERT_EQ(ZLVOlpoptimize(p, ""), 0);
    static std::vector<int> seen;
    seen.clear();
    auto cb = [](ZLVOprob h, void *entry, int branch) {
        seen.push_back(branch);
        EXPECT_EQ(entry, reinterpret_cast<void *>(&seen));
        int avail = 0;
        double x[2];
        EXPECT_EQ(ZLVOgetcallbacksolution(h, &avail, x, 0, 1), 0);
        return 0;
    };
    const int col[] = {0, 0};
    const char bt[] = {'U', 'L'};
    const double bv[] = {1, 2};
    double obj[2] = {0, 0};
    int status[2] = {-1, -1};
    ASSERT_EQ(ZLVOstrongbranchcb(p, 2, col, bt, bv, 100, obj, status, cb, &seen), 0)
        << lasterror();
    EXPECT_EQ(seen, (std::vector<int>{0, 1}));
    // x <= 1: y = 1.5, 2.5; x >= 2: 3x + y <= 6 gives y = 0, 2.
    EXPECT_NEAR(obj[0], 2.5, 1e-9);
    EXPECT_NEAR(obj[1], 2.0, 1e-9);
    EXPECT_EQ(status[0], 1);
    const int badcol[] = {5};
    EXPECT_EQ(ZLVOstrongbranchcb(p, 1, badcol, bt, bv, 100, obj, status, cb, &seen),
              ZLVO_RC_RANGE);
    EXPECT_TRUE(error_names("ZLVOstrongbranchcb")) << lasterror();
    const double nanval[] = {NAN};
    EXPECT_EQ(ZLVOstrongbranchcb(p, 1, col, bt, nanval, 100, obj, status, cb, &seen),
              ZLVO_RC_INVALID);
    EXPECT_EQ(ZLVOstrongbranchcb(p, -1, nullptr, nullptr, nullptr, 100, nullptr, nullptr, cb,
                                 nullptr),
              ZLVO_RC_INVALID);
}

// The nonlinear problem's solution checks report what the problem-level checks report.
class SlpValidateTest : public PlainCutTest {
  protected:
    void SetUp() override {
        PlainCutTest::SetUp();
        ASSERT_EQ(ZSLPinit(), 0);
        // x + y <= 4 and x - y >= 1 over two columns in [0, 10]; objective x + 2y.
        TestModel m;
        m.obj = {1, 2};
        m.ub = {10, 10};
        m.rows = {{'L', 4, {{0, 1}, {1, 1}}}, {'G', 1, {{0, 1}, {1, -1}}}};
        load_model(p, m);
        ASSERT_EQ(ZSLPcreateprob(&s, &p), 0);
    }
    void TearDown() override {
        if (s) EXPECT_EQ(ZSLPdestroyprob(s), 0);
        PlainCutTest::TearDown();
        ZSLPfree();
    }
    std::string slp_error() {
        char buf[513];
        int code = 0;
        ZSLPgetlasterror(s, &code, buf);
        return buf;
    }
    ZSLPprob s = nullptr;
};

TEST_F(SlpValidateTest, VectorRowsAndKktChecks) {
    // (4, 1): row 0 violated by 1; objective 6.
    const double x[] = {4, 1};
    double suminf = -1, scaled = -1, obj = -1;
    ASSERT_EQ(ZSLPvalidatevector(s, x, &suminf, &scaled, &obj), 0) << slp_error();
    EXPECT_DOUBLE_EQ(suminf, 1.0);
    EXPECT_DOUBLE_EQ(scaled, 0.25);
    EXPECT_DOUBLE_EQ(obj, 6.0);
    double ref_sum = -1, ref_scaled = -1, ref_obj = -1;
    double xw[] = {4, 1};
    ASSERT_EQ(ZLVOnlpvalidatevector_witharraysizes(p, xw, 2, &ref_sum, &ref_scaled, &ref_obj), 0);
    EXPECT_EQ(ref_sum, suminf);
    EXPECT_EQ(ref_scaled, scaled);
    EXPECT_EQ(ZSLPvalidatevector(s, nullptr, &suminf, &scaled, &obj), ZLVO_RC_INVALID);
    EXPECT_EQ(slp_error().rfind("ZSLPvalidatevector: ", 0), 0u) << slp_error();

    // Row reports go out as messages of the problem.
    static std::vector<std::string> msgs;
    msgs.clear();
    auto printer = [](ZLVOprob, void *, const char *msg, int, int type) {
        if (type > 0 && msg) msgs.push_back(msg);
    };
    ASSERT_EQ(ZLVOaddcbmessage(p, printer, nullptr, 0), 0);
    ASSERT_EQ(ZLVOlpoptimize(p, ""), 0);
    msgs.clear();
    ASSERT_EQ(ZSLPvalidate(s), 0) << slp_error();
    ASSERT_FALSE(msgs.empty());
    EXPECT_NE(msgs.back().find("0 violated rows"), std::string::npos) << msgs.back();
    msgs.clear();
    ASSERT_EQ(ZSLPvalidaterow(s, 1), 0) << slp_error();
    EXPECT_FALSE(msgs.empty());
    EXPECT_EQ(ZSLPvalidaterow(s, 2), ZLVO_RC_RANGE);
    EXPECT_EQ(ZSLPvalidaterow(s, -1), ZLVO_RC_RANGE);
    EXPECT_EQ(slp_error().rfind("ZSLPvalidaterow: ", 0), 0u) << slp_error();
    msgs.clear();
    ASSERT_EQ(ZSLPvalidatekkt(s, 0, 0, 0, 1e-6), 0) << slp_error();
    ASSERT_FALSE(msgs.empty());
    EXPECT_NE(msgs.back().find("KKT check"), std::string::npos) << msgs.back();
    EXPECT_EQ(ZSLPvalidatekkt(s, 0, 0, 0, -1.0), ZLVO_RC_INVALID);
    EXPECT_EQ(ZSLPvalidate(nullptr), ZLVO_RC_BADHANDLE);
}

}  // namespace
