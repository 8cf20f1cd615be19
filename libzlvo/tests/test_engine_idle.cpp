// The engine of a solve outlives the solve call, idle: nothing of it reaches the user after
// the call returns, and the next solve starts from the model as it is then.
#include <string>
#include <vector>

#include "fixture.h"

namespace {

int g_messages = 0;
void count_msg(ZLVOprob, void *, const char *, int, int) {
    ++g_messages;
}

TEST_F(ProbTest, IdleEngineSaysNothingAndTheNextSolveSeesTheEditedModel) {
    add_cols(2);  // objective x0 + 2 x1, bounds [0, 10]
    const char t = 'G';
    const double rhs = 3;
    const int64_t start = 0;
    const int col[] = {0, 1};
    const double val[] = {1, 1};
    ASSERT_EQ(ZLVOaddrows64(p, 1, 2, &t, &rhs, nullptr, &start, col, val), 0);
    ASSERT_EQ(ZLVOsetintcontrol(p, ZLVO_OUTPUTDETAIL, 2), 0);
    ASSERT_EQ(ZLVOaddcbmessage(p, count_msg, nullptr, 0), 0);
    g_messages = 0;
    int solst = 0;
    ASSERT_EQ(ZLVOoptimize(p, "", nullptr, &solst), 0);
    double obj = 0;
    ASSERT_EQ(ZLVOgetdblattrib(p, ZLVO_OBJVAL, &obj), 0);
    EXPECT_DOUBLE_EQ(obj, 3.0);
    EXPECT_GT(g_messages, 0);

    ASSERT_EQ(ZLVOchgcoef(p, 0, 0, 0.0), 0);  // x1 >= 3: objective 6
    ASSERT_EQ(ZLVOoptimize(p, "", nullptr, &solst), 0);
    ASSERT_EQ(ZLVOgetdblattrib(p, ZLVO_OBJVAL, &obj), 0);
    EXPECT_DOUBLE_EQ(obj, 6.0);

    const int seen = g_messages;
    ASSERT_EQ(ZLVOdestroyprob(p), 0);
    p = nullptr;
    EXPECT_EQ(g_messages, seen);
}

}  // namespace
