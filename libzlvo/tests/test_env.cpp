// Library life, global switches, global last error, object type names, messages.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fixture.h"

namespace {

// Checks the state that belongs to the library rather than to one problem, and how errors and
// messages reach the user. The TEST cases call ZLVOinit and ZLVOfree themselves and balance them,
// so each one starts from level 0; the TEST_F cases get a ready problem p from the fixture. Errors
// are read from two places: ge_error gives the global one, lasterror the one kept on p. Message
// callbacks append to g_seen, which is cleared before each call whose messages are counted.
std::string ge_error(int *code = nullptr) {
    char buf[1024];
    ZLVO_ge_getlasterror(code, buf, sizeof buf, nullptr);
    return buf;
}

TEST(Env, InitLevelsNestAndLastFreeInvalidatesProblems) {
    char ver[17];
    ASSERT_EQ(ZLVOgetversion(ver), 0);  // works before init
    EXPECT_LE(strlen(ver), 16u);
    char banner[513];
    // Unlike the version, the banner needs an initialised library; 11 is also what creating a
    // problem gives after the last free.
    EXPECT_EQ(ZLVOgetbanner(banner), 11);

    ASSERT_EQ(ZLVOinit(nullptr), 0);
    ASSERT_EQ(ZLVOinit("ignored"), 0);
    ZLVOprob p = nullptr;
    ASSERT_EQ(ZLVOcreateprob(&p), 0);
    ASSERT_EQ(ZLVOgetbanner(banner), 0);
    EXPECT_NE(std::string(banner).find("HiGHS"), std::string::npos);
    EXPECT_LE(strlen(banner), 512u);
    EXPECT_EQ(ZLVOfree(), 0);  // one level left: problem still valid
    int rows = -1;
    EXPECT_EQ(ZLVOgetintattrib(p, ZLVO_ROWS, &rows), 0);
    EXPECT_EQ(ZLVOfree(), 0);  // last level: problem gone
    // p still holds the old pointer value, and the library must answer 10 for it instead of using
    // it.
    EXPECT_EQ(ZLVOgetintattrib(p, ZLVO_ROWS, &rows), 10);
    ZLVOprob q = nullptr;
    EXPECT_EQ(ZLVOcreateprob(&q), 11);
    // A free without a matching init is refused, so the level cannot drop below 0.
    EXPECT_EQ(ZLVOfree(), 11);
}

TEST(Env, SlpLayerSwitch) {
    ASSERT_EQ(ZLVOinit(nullptr), 0);
    // The variable is set for one call only. It is unset again because ZSLPinit would otherwise
    // keep answering 4 for later tests in this process.
    setenv("ZLVO_STANDIN_NO_SLP", "1", 1);
    EXPECT_EQ(ZSLPinit(), 4);
    unsetenv("ZLVO_STANDIN_NO_SLP");
    EXPECT_EQ(ZSLPinit(), 0);
    EXPECT_EQ(ZSLPinit(), 0);
    EXPECT_EQ(ZSLPfree(), 0);
    EXPECT_EQ(ZSLPfree(), 0);
    ZLVOfree();
}

TEST(Env, GlobalSwitchesAndLastError) {
    ASSERT_EQ(ZLVOinit(nullptr), 0);
    // The order matters: the loop ends on 1, the value expected after the refused set below.
    for (int v : {-1, 0, 1}) {
        int got = 99;
        ASSERT_EQ(ZLVO_ge_setcomputeallowed(v), 0);
        ASSERT_EQ(ZLVO_ge_getcomputeallowed(&got), 0);
        EXPECT_EQ(got, v);
    }
    int code = 0;
    EXPECT_EQ(ZLVO_ge_setcomputeallowed(2), 2);
    std::string err = ge_error(&code);
    EXPECT_EQ(code, 2);
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
    EXPECT_EQ(err.rfind("ZLVO_ge_setcomputeallowed", 0), 0u) << err;
    EXPECT_NE(err.find("should be 0, 1 or -1"), std::string::npos);
    int got = 9;
    EXPECT_EQ(ZLVO_ge_getcomputeallowed(&got), 0);
    EXPECT_EQ(got, 1);  // the failed set changed nothing

    // size includes the NUL; len reports the full length.
    char small[5];
    int len = 0;
    ZLVO_ge_getlasterror(nullptr, small, sizeof small, &len);
    // Five bytes hold four characters and the NUL, while len still gives the untruncated length.
    EXPECT_EQ(std::string(small), err.substr(0, 4));
    EXPECT_EQ(len, int(err.size()));

    ASSERT_EQ(ZLVO_ge_setdebugmode(0), 0);
    ASSERT_EQ(ZLVO_ge_getdebugmode(&got), 0);
    EXPECT_EQ(got, 0);
    ASSERT_EQ(ZLVOsetcheckedmode(0), 0);
    ASSERT_EQ(ZLVOgetcheckedmode(&got), 0);
    EXPECT_EQ(got, 0);
    // Switched back on because the setting is global and would otherwise stay off for the calls
    // that follow.
    ASSERT_EQ(ZLVOsetcheckedmode(1), 0);
    EXPECT_EQ(ZLVO_ge_setarchconsistency(7), 0);

    // Re-initialising from level 0 clears the global error.
    ZLVOfree();
    ASSERT_EQ(ZLVOinit(nullptr), 0);
    EXPECT_EQ(ge_error(&code), "");
    EXPECT_EQ(code, 0);
    ZLVOfree();
}

TEST(Env, InvalidHandles) {
    ASSERT_EQ(ZLVOinit(nullptr), 0);
    ZLVOprob p = nullptr;
    ASSERT_EQ(ZLVOcreateprob(&p), 0);
    ASSERT_EQ(ZLVOdestroyprob(p), 0);
    // The non-empty start value shows that a refused call still empties the buffer.
    char buf[513] = "x";
    EXPECT_EQ(ZLVOgetlasterror(nullptr, buf), 10);
    EXPECT_STREQ(buf, "");
    strcpy(buf, "x");
    EXPECT_EQ(ZLVOgetlasterror(p, buf), 10);  // stale
    EXPECT_STREQ(buf, "");
    int code = 0;
    double v = 1;
    int col = 0;
    char bt = 'U';
    EXPECT_EQ(ZLVOchgbounds(p, 1, &col, &bt, &v), 10);
    // A destroyed problem cannot keep an error of its own, so the failure is recorded in the
    // global one.
    EXPECT_EQ(ge_error(&code).rfind("ZLVOchgbounds", 0), 0u);
    EXPECT_EQ(code, 10);
    const char *name = "unchanged";
    EXPECT_EQ(ZLVOgetobjecttypename(reinterpret_cast<ZLVOobject_s *>(p), &name), 10);
    EXPECT_STREQ(name, "unchanged");
    EXPECT_EQ(ZLVOgetobjecttypename(nullptr, &name), 10);
    ZSLPprob s = nullptr;
    EXPECT_EQ(ZSLPgetlasterror(s, &code, buf), 10);
    ZLVOfree();
}

// ---- message routing ----

struct Seen {
    std::string who;
    std::string msg;
    int type;
    std::string objtype;
};
std::vector<Seen> g_seen;

// The length comes with the message, so no NUL is relied on. A null message is stored as an empty
// string.
void on_msg(ZLVOprob, void *user, const char *msg, int len, int type) {
    g_seen.push_back(
        {static_cast<const char *>(user), msg ? std::string(msg, size_t(len)) : "", type, ""});
}

int on_env(ZLVOobject_s *obj, void *data, void *, const char *msg, int len, int type) {
    // Stays "?" if the type lookup fails, so a failure shows up in the objtype comparison.
    const char *tn = "?";
    ZLVOgetobjecttypename(obj, &tn);
    g_seen.push_back(
        {static_cast<const char *>(data), msg ? std::string(msg, size_t(len)) : "", type, tn});
    return 0;
}

TEST_F(ProbTest, MessagesGoToCallbacksByPriorityThenToEnvironmentHandlers) {
    // The address of each array serves as user data: it labels the recorded message and, with the
    // function, identifies the registration on removal.
    static char lo[] = "lo", hi[] = "hi", env[] = "env";
    ASSERT_EQ(ZLVOaddcbmessage(p, on_msg, lo, 1), 0);
    ASSERT_EQ(ZLVOaddcbmessage(p, on_msg, hi, 5), 0);
    ASSERT_EQ(ZLVO_ge_addcbmsghandler(on_env, env, 1), 0);
    g_seen.clear();
    ASSERT_EQ(ZLVOloadlp(p, "named", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr),
              0);
    // One load gives one message, delivered once to each of the three receivers; the order of
    // entries is the order of delivery.
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[0].who, "hi");
    EXPECT_EQ(g_seen[1].who, "lo");
    EXPECT_EQ(g_seen[2].who, "env");
    EXPECT_EQ(g_seen[2].objtype, "ZLVOprob");
    EXPECT_EQ(g_seen[0].type, ZLVO_MSG_INFO);
    EXPECT_NE(g_seen[0].msg.find("named"), std::string::npos);
    EXPECT_EQ(g_seen[0].msg.find('\n'), std::string::npos);

    // Output detail 0 silences problem messages.
    ASSERT_EQ(ZLVOsetintcontrol(p, ZLVO_OUTPUTDETAIL, 0), 0);
    g_seen.clear();
    ZLVOloadlp(p, "quiet", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
               nullptr, nullptr, nullptr);
    EXPECT_TRUE(g_seen.empty());
    ASSERT_EQ(ZLVOsetintcontrol(p, ZLVO_OUTPUTDETAIL, 1), 0);

    // Removal withdraws every registration of (fn, user); unknown pairs are fine.
    ASSERT_EQ(ZLVOaddcbmessage(p, on_msg, hi, 3), 0);
    ASSERT_EQ(ZLVOremovecbmessage(p, on_msg, hi), 0);
    ASSERT_EQ(ZLVOremovecbmessage(p, on_msg, env), 0);
    ASSERT_EQ(ZLVO_ge_removecbmsghandler(on_env, env), 0);
    g_seen.clear();
    ZLVOloadlp(p, "", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
               nullptr, nullptr);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].who, "lo");
}

TEST_F(ProbTest, ObjectTypeNamesAndNonlinearProblem) {
    const char *name = nullptr;
    ASSERT_EQ(ZLVOgetobjecttypename(reinterpret_cast<ZLVOobject_s *>(p), &name), 0);
    EXPECT_STREQ(name, "ZLVOprob");
    ZSLPprob s = nullptr, s2 = nullptr;
    ASSERT_EQ(ZSLPcreateprob(&s, &p), 0);
    ASSERT_EQ(ZLVOgetobjecttypename(reinterpret_cast<ZLVOobject_s *>(s), &name), 0);
    EXPECT_STREQ(name, "ZSLPprob");
    EXPECT_EQ(ZSLPcreateprob(&s2, &p), 12);  // one per problem
    EXPECT_EQ(lasterror().rfind("ZSLPcreateprob", 0), 0u);
    ASSERT_EQ(ZSLPdestroyprob(s), 0);
    EXPECT_EQ(ZLVOgetobjecttypename(reinterpret_cast<ZLVOobject_s *>(s), &name), 10);
    // A problem destroyed with its nonlinear problem still attached takes it along.
    ASSERT_EQ(ZSLPcreateprob(&s, &p), 0);
    ASSERT_EQ(ZLVOdestroyprob(p), 0);
    // The handle is dead, and p is a fixture member that outlives this test body.
    p = nullptr;
    int code = 0;
    char buf[512];
    EXPECT_EQ(ZSLPgetlasterror(s, &code, buf), 10);
}

TEST_F(ProbTest, ProblemName) {
    char buf[1026];
    ASSERT_EQ(ZLVOgetprobname(p, buf), 0);
    EXPECT_STREQ(buf, "test");
    // The length attribute counts the NUL: four letters of "test" plus one.
    EXPECT_EQ(iattr(ZLVO_PROBNAMELEN), 5);
    std::string longest(1024, 'n');
    ASSERT_EQ(ZLVOsetprobname(p, longest.c_str()), 0);
    ASSERT_EQ(ZLVOgetprobname(p, buf), 0);
    EXPECT_EQ(std::string(buf), longest);
    // 1024 characters is the longest name accepted; one more is refused with 2.
    EXPECT_EQ(ZLVOsetprobname(p, (longest + "x").c_str()), 2);
    EXPECT_EQ(lasterror().rfind("ZLVOsetprobname: ", 0), 0u);
    // The error text must fit a 512-byte buffer with its NUL, even when the refused name alone is
    // longer.
    EXPECT_LE(lasterror().size(), 511u);
    ASSERT_EQ(ZLVOgetprobname(p, buf), 0);
    EXPECT_EQ(std::string(buf), longest);  // unchanged
}

}  // namespace
