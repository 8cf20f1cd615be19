// Callback registrations, callback handles and the node engine, through the C API.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <thread>
#include <vector>

#include "fixture.h"
#include "model_builder.h"
#include "zlvo_ids.h"

namespace {

// Each callback test loads a small model into the fixture's problem p, registers lambdas on p and
// solves, so the checks inside a lambda run while ZLVOoptimize is still active. The C API takes
// plain function pointers, so the lambdas capture nothing and pass their findings out through
// static variables that the test body checks after the solve. A callback works on the handle h it
// is given, which is not p. Branching entities are also tried outside a solve, and the last suite
// solves instance files with the node engine on.
struct Seen {
    std::vector<ZLVOprob> handles;
    int calls = 0;
    std::thread::id thread;
};

class CallbackTest : public ProbTest {};

TEST_F(CallbackTest, HandlesExpireAfterTheCallAndRegistrationsOnThemDie) {
    load_model(p, knapsack());
    static Seen seen;
    // A static keeps its contents if the test runs twice in one process, so old handles are
    // dropped first.
    seen = Seen{};
    auto optnode = [](ZLVOprob h, void *, int *) {
        seen.handles.push_back(h);
        // Starting at -1 tells an output left unwritten from a real answer.
        int inuse = -1;
        // The handle works during the call; the user's handle reports the solve.
        EXPECT_EQ(ZLVOisprobinuse(h, &inuse), 0);
        EXPECT_EQ(inuse, 1);
        // Registration on the handle is accepted and dies with it.
        EXPECT_EQ(ZLVOaddcbintsol(h, [](ZLVOprob, void *) {}, nullptr, 0), 0);
    };
    ASSERT_EQ(ZLVOaddcboptnode(p, optnode, nullptr, 0), 0);
    int ss = 0, sol = 0;
    ASSERT_EQ(ZLVOoptimize(p, "", &ss, &sol), 0) << lasterror();
    // Without a recorded handle the loop below would check nothing and still pass.
    ASSERT_FALSE(seen.handles.empty());
    for (ZLVOprob h : seen.handles) {
        EXPECT_NE(h, p);
        int inuse = 0;
        EXPECT_EQ(ZLVOisprobinuse(h, &inuse), ZLVO_RC_BADHANDLE);
    }
    double obj = 0;
    ASSERT_EQ(ZLVOgetdblattrib(p, ZLVO_OBJVAL, &obj), 0);
    // A callback that only observes must leave the optimum at 9; the cut test below lowers the
    // same model to 8.
    EXPECT_DOUBLE_EQ(obj, 9.0);
}

TEST_F(CallbackTest, BusyUserHandleAndInterruptFromACallback) {
    load_model(p, knapsack());
    static ZLVOprob user;
    user = p;
    auto prenode = [](ZLVOprob h, void *, int *) {
        // The user's handle is in use by the solve: registration answers 1056 at once.
        EXPECT_EQ(ZLVOaddcbintsol(user, [](ZLVOprob, void *) {}, nullptr, 0), ZLVO_RC_INUSE);
        // The solve's own handle accepts the interrupt while the user's handle is refused. The 7
        // must come back from ZLVO_STOPREASON.
        EXPECT_EQ(ZLVOinterrupt(h, 7), 0);
    };
    ASSERT_EQ(ZLVOaddcbprenode(p, prenode, nullptr, 0), 0);
    int ss = 0, sol = 0;
    // An interrupted solve is still a successful call: it returns 0 and only the solve status
    // shows the stop.
    ASSERT_EQ(ZLVOoptimize(p, "", &ss, &sol), 0);
    EXPECT_EQ(ss, ZLVO_SOLVESTATUS_STOPPED);
    EXPECT_EQ(iattr(ZLVO_STOPREASON), 7);
}

TEST_F(CallbackTest, RemovalDuringTheEventSkipsTheWithdrawnRegistration) {
    load_model(p, knapsack());
    static int first = 0, second = 0;
    first = second = 0;
    // Static so that the captureless remover can reach it, and held as one pointer so that adding
    // and removing name the same function.
    static ZLVOcb_optnode other = [](ZLVOprob, void *, int *) { ++second; };
    auto remover = [](ZLVOprob h, void *, int *) {
        ++first;
        // Removal goes through h although the registration was made on p. If the event comes again
        // there is nothing left to remove, and 0 is still expected.
        EXPECT_EQ(ZLVOremovecboptnode(h, other, nullptr), 0);
    };
    // Priority 10 runs before 5, so the removal happens before the other callback's turn in the
    // same event. With the order reversed, second would reach 1.
    ASSERT_EQ(ZLVOaddcboptnode(p, remover, nullptr, 10), 0);
    ASSERT_EQ(ZLVOaddcboptnode(p, other, nullptr, 5), 0);
    int ss = 0, sol = 0;
    ASSERT_EQ(ZLVOoptimize(p, "", &ss, &sol), 0);
    EXPECT_GT(first, 0);
    EXPECT_EQ(second, 0);
}

TEST_F(CallbackTest, NodeCutsAndBranchingEntities) {
    load_model(p, knapsack());
    static int stored = 0;
    stored = 0;
    // At the root, a cut x0 + x1 <= 1 changes the optimum to 8 (items 0, 2... or 1, 3).
    auto optnode = [](ZLVOprob h, void *, int *) {
        static bool done = false;
        // The first call only adds the cut; branching waits for a later call, so stored stays 0
        // unless the event comes again.
        if (!done) {
            done = true;
            int type = 0;
            char rt = 'L';
            double rhs = 1;
            // Cut i owns entries start[i] to start[i+1]-1, so {0, 2} gives the single cut both
            // coefficients.
            int64_t start[2] = {0, 2};
            int cols[2] = {0, 1};
            double coef[2] = {1, 1};
            EXPECT_EQ(ZLVOaddcuts64_witharraysizes(h, 1, &type, 1, &rt, 1, &rhs, 1, start, 2, cols,
                                                   2, coef, 2),
                      0);
            return;
        }
        zo_user_branch_entity_s *bo = nullptr;
        ASSERT_EQ(ZLVO_bo_create(&bo, h, 1), 0);
        EXPECT_EQ(ZLVO_bo_addbranches(bo, 2), 0);
        char u = 'U', l = 'L';
        int c = 2;
        double zero = 0, one = 1;
        // Branch 0 fixes column 2 at or below 0 and branch 1 at or above 1, so together they keep
        // every integer value of the column.
        EXPECT_EQ(ZLVO_bo_addbounds_witharraysizes(bo, 0, 1, &u, 1, &c, 1, &zero, 1), 0);
        EXPECT_EQ(ZLVO_bo_addbounds_witharraysizes(bo, 1, 1, &l, 1, &c, 1, &one, 1), 0);
        int status = -1;
        EXPECT_EQ(ZLVO_bo_store(bo, &status), 0);
        EXPECT_EQ(status, 0);
        ++stored;
        // Handed over: the entity is the library's now.
        int n = 0;
        EXPECT_EQ(ZLVO_bo_getbranches(bo, &n), ZLVO_RC_BADHANDLE);
    };
    ASSERT_EQ(ZLVOaddcboptnode(p, optnode, nullptr, 0), 0);
    int ss = 0, sol = 0;
    ASSERT_EQ(ZLVOoptimize(p, "", &ss, &sol), 0) << lasterror();
    double obj = 0;
    ASSERT_EQ(ZLVOgetdblattrib(p, ZLVO_OBJVAL, &obj), 0);
    EXPECT_DOUBLE_EQ(obj, 8.0);
    EXPECT_GT(stored, 0);
    // Outside a callback the cut functions have no node.
    int type = 0;
    char rt = 'L';
    double rhs = 1;
    int64_t start[1] = {0};
    EXPECT_EQ(ZLVOaddcuts64_witharraysizes(p, 1, &type, 1, &rt, 1, &rhs, 1, start, 1, nullptr, 0,
                                           nullptr, 0),
              ZLVO_RC_NOTAVAIL);
}

TEST_F(CallbackTest, EntityChecksAndStaleHandles) {
    add_cols(3);
    zo_user_branch_entity_s *bo = nullptr;
    ASSERT_EQ(ZLVO_bo_create(&bo, p, 1), 0);
    int st = -1;
    EXPECT_EQ(ZLVO_bo_validate(bo, &st), 0);
    EXPECT_EQ(st, 3);  // no branch yet
    EXPECT_EQ(ZLVO_bo_addbranches(bo, 1), 0);
    char t = 'X';
    int c = 0;
    double v = 1;
    EXPECT_EQ(ZLVO_bo_addbounds_witharraysizes(bo, 0, 1, &t, 1, &c, 1, &v, 1), ZLVO_RC_INVALID);
    t = 'L';
    c = 3;
    EXPECT_EQ(ZLVO_bo_addbounds_witharraysizes(bo, 0, 1, &t, 1, &c, 1, &v, 1), ZLVO_RC_RANGE);
    EXPECT_EQ(ZLVO_bo_addbounds_witharraysizes(bo, 1, 0, nullptr, 0, nullptr, 0, nullptr, 0),
              ZLVO_RC_RANGE);
    // This is the last failing call, so its code is the one read back below, not the earlier
    // ZLVO_RC_RANGE; the successful ZLVO_bo_getid in between does not clear it.
    EXPECT_EQ(ZLVO_bo_setpriority(bo, 1001), ZLVO_RC_INVALID);
    int id = 0;
    EXPECT_EQ(ZLVO_bo_getid(bo, &id), 0);
    EXPECT_LT(id, 0);
    char buf[64];
    int code = 0, len = 0;
    EXPECT_EQ(ZLVO_bo_getlasterror(bo, &code, buf, sizeof buf, &len), 0);
    EXPECT_EQ(code, ZLVO_RC_INVALID);
    EXPECT_EQ(ZLVO_bo_destroy(bo), 0);
    // The pointer is dead by now, so the library has to recognise it as stale without relying on
    // what it points to.
    EXPECT_EQ(ZLVO_bo_destroy(bo), ZLVO_RC_BADHANDLE);
    EXPECT_EQ(ZLVO_bo_getlasterror(bo, &code, buf, sizeof buf, &len), ZLVO_RC_BADHANDLE);
}

// The node engine reaches the published optimum of small MIPLIB instances.
struct Instance {
    const char *name;
    double optimum;
};

class NodeEngineMiplib : public ProbTest, public ::testing::WithParamInterface<Instance> {};

TEST_P(NodeEngineMiplib, ReachesThePublishedOptimum) {
    const Instance &inst = GetParam();
    const std::string f = std::string(ZLVO_TEST_DATA_DIR) + "/" + inst.name + ".mps";
    ASSERT_EQ(ZLVOreadprob(p, f.c_str(), ""), 0) << lasterror();
    ASSERT_EQ(ZLVOsetintcontrol(p, ZLVO_OUTPUTDETAIL, 0), 0);
    ASSERT_EQ(ZLVOsetintcontrol(p, ZLVO_NODEENGINE, 1), 0);
    // A zero relative gap keeps the search from stopping at a merely near-optimal solution, which
    // the tight comparison below could reject.
    ASSERT_EQ(ZLVOsetdblcontrol(p, ZLVO_MIPRELSTOP, 0.0), 0);
    int ss = 0, sol = 0;
    ASSERT_EQ(ZLVOoptimize(p, "", &ss, &sol), 0) << lasterror();
    EXPECT_EQ(sol, ZLVO_SOLSTATUS_OPTIMAL);
    double obj = 0;
    ASSERT_EQ(ZLVOgetdblattrib(p, ZLVO_OBJVAL, &obj), 0);
    // The 1 keeps the tolerance above zero for an optimum of 0; for lseu it is 1e-6 * 1121, about
    // 0.0011.
    EXPECT_NEAR(obj, inst.optimum, 1e-6 * (1 + std::fabs(inst.optimum)));
}

// The last argument names each case after its instance; GoogleTest accepts only letters, digits
// and underscores there, and names must be unique.
INSTANTIATE_TEST_SUITE_P(Instances, NodeEngineMiplib,
                         ::testing::Values(Instance{"egout", 568.1007}, Instance{"flugpl", 1201500},
                                           Instance{"lseu", 1120}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
