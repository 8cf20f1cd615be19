// Problem files through HiGHS's readers and writers: round trips and failures.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fixture.h"
#include "model_builder.h"

namespace {

namespace fs = std::filesystem;

// Gives a test its own scratch directory on top of the base fixture's problem p. Files are named
// through path(), and solve_objval() is the common yardstick for comparing a written problem with
// the one read back.
class FileTest : public ProbTest {
  protected:
    void SetUp() override {
        ProbTest::SetUp();
        // The process id keeps test processes that run side by side apart. Within one process the
        // name is the same for each test, which works because TearDown removes the whole tree
        // before the next SetUp.
        dir_ = fs::temp_directory_path() / ("zlvo-files-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload reports a failed removal instead of throwing, so the base
        // TearDown still runs afterwards.
        fs::remove_all(dir_, ec);
        ProbTest::TearDown();
    }
    std::string path(const char *name) { return (dir_ / name).string(); }
    // Solves q and returns its objective. Uses EXPECT because ASSERT cannot return from a non-void
    // function; after a failed solve the test goes on with whatever v holds, 0 if the attribute
    // call wrote nothing.
    double solve_objval(ZLVOprob q) {
        int ss = 0, sol = 0;
        EXPECT_EQ(ZLVOoptimize(q, "", &ss, &sol), 0);
        EXPECT_EQ(sol, 1);
        double v = 0;
        EXPECT_EQ(ZLVOgetdblattrib(q, ZLVO_OBJVAL, &v), 0);
        return v;
    }
    fs::path dir_;
};

TEST_F(FileTest, WrittenProblemsReadBackWithTheSameOptimum) {
    // Maximisation with every row type, an integer, a semi-continuous column, a
    // constant and explicit names.
    TestModel m{{3, 5, 1, -1},
                {0, 0, 0, -2},
                {4, 1e20, 8, 2},
                "CISC",
                {{'L', 12, {{1, 2}}},
                 {'L', 18, {{0, 3}, {1, 2}}},
                 {'G', -5, {{2, 1}, {3, 1}}},
                 {'E', 1, {{3, 1}, {0, 0.5}}},
                 {'R', 9, {{2, 1}, {1, 0.25}}, 4},
                 {'N', 0, {{0, 1}, {2, 1}}}},
                -1,
                7};
    load_model(p, m);
    int c2 = 2;
    double lim = 2.5;
    ASSERT_EQ(ZLVOchgglblimit(p, 1, &c2, &lim), 0);
    // The embedded NUL separates the names of columns 0 and 1, and the literal's own terminator
    // ends the second. Columns 2 and 3 get no explicit name.
    const char names[] = "alpha\0beta";
    ASSERT_EQ(ZLVOaddnames(p, ZLVO_NAMES_COLUMNS, names, 0, 1), 0);
    // Solved before anything is written, so the four files are compared with one and the same
    // value.
    const double expect = solve_objval(p);

    struct Case {
        const char *file, *wflags, *rflags, *probname;
    };
    // The first two files are read with empty flags, so the extension must decide the format; the
    // last two need 'm' or 'l' on reading. The expected name shows which extensions are stripped:
    // "plain.mps" becomes "plain", while "noext.dat" stays whole.
    for (const Case &tc :
         {Case{"plain.mps", "", "", "plain"}, Case{"text.lp", "l", "", "text"},
          Case{"noext.dat", "", "m", "noext.dat"}, Case{"lpnoext", "l", "l", "lpnoext"}}) {
        SCOPED_TRACE(tc.file);
        const std::string f = path(tc.file);
        ASSERT_EQ(ZLVOwriteprob(p, f.c_str(), tc.wflags), 0) << lasterror();
        ASSERT_TRUE(fs::exists(f));
        // A fresh problem per file, so the names, types and counts found below can only come from
        // that file.
        ZLVOprob q = nullptr;
        ASSERT_EQ(ZLVOcreateprob(&q), 0);
        ASSERT_EQ(ZLVOreadprob(q, f.c_str(), tc.rflags), 0);
        char buf[1026];
        ASSERT_EQ(ZLVOgetprobname(q, buf), 0);
        EXPECT_STREQ(buf, tc.probname);
        int n = 0, r = 0;
        ASSERT_EQ(ZLVOgetintattrib(q, ZLVO_COLS, &n), 0);
        ASSERT_EQ(ZLVOgetintattrib(q, ZLVO_ROWS, &r), 0);
        EXPECT_EQ(n, 4);
        EXPECT_EQ(r, 6);  // the free row too, which readers drop
        // Four type characters without a terminator, hence the explicit length when the string is
        // built below.
        char types[4];
        ASSERT_EQ(ZLVOgetcoltype(q, types, 0, 3), 0);
        EXPECT_EQ(std::string(types, 4), "CISC");
        ASSERT_EQ(ZLVOgetnames(q, ZLVO_NAMES_COLUMNS, buf, 0, 0), 0);
        EXPECT_STREQ(buf, "alpha");
        EXPECT_NEAR(solve_objval(q), expect, 1e-6);
        EXPECT_EQ(ZLVOdestroyprob(q), 0);
    }
}

// One model of 2 columns and 1 row is kept through all the failing calls, so a read that cleared
// or partly replaced it would show in the counts checked after that call.
TEST_F(FileTest, FailedReadsAndWritesLeaveTheProblemUnchanged) {
    load_model(p, TestModel{{1, 1}, {}, {}, "", {{'G', 1, {{0, 1}, {1, 1}}}}});
    const std::string garbage = path("garbage.mps");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read.
    std::ofstream(garbage) << "this is not\nan MPS file\n";
    struct Case {
        int rc;
        std::string file;
        const char *flags;
    };
    // Code 7 answers a missing file, unparsable content and a directory; code 2 answers bad flags.
    // "x.mps" is never created, so getting 2 rather than 7 shows that the flags are judged before
    // the file is opened. "lm" fails because it names both formats.
    const std::vector<Case> reads = {{7, path("missing.mps"), ""},
                                     {7, garbage, ""},
                                     {7, dir_.string(), ""},
                                     {2, path("x.mps"), "q"},
                                     {2, path("x.mps"), "lm"}};
    for (const auto &tc : reads) {
        SCOPED_TRACE(tc.file);
        EXPECT_EQ(ZLVOreadprob(p, tc.file.c_str(), tc.flags), tc.rc);
        // rfind with position 0 can match only at the start, so this tests that the message begins
        // with the name of the failing function.
        EXPECT_EQ(lasterror().rfind("ZLVOreadprob: ", 0), 0u) << lasterror();
        EXPECT_EQ(iattr(ZLVO_COLS), 2);
        EXPECT_EQ(iattr(ZLVO_ROWS), 1);
    }
    EXPECT_EQ(ZLVOwriteprob(p, path("no/such/dir/x.mps").c_str(), ""), 7);
    EXPECT_NE(lasterror().find("no/such/dir"), std::string::npos) << lasterror();
    EXPECT_EQ(ZLVOwriteprob(p, nullptr, ""), 2);
}

TEST_F(FileTest, ConstructsBeyondHiGHSFilesTravelInExtensionSections) {
    const double third = 1.0 / 3.0;  // not exact in 15 digits: kept by the 'x' flag
    load_model(p, TestModel{{third, 2, 3},
                            {0, 0, 0},
                            {10, 10, 10},
                            "CBC",
                            {{'L', 8, {{0, third}, {1, 1}}}, {'G', 1, {{0, 1}, {2, 1}}}}});
    // One set of type '2' over columns 0 and 2 with reference values 1.5 and 2.5; the start array
    // needs just the one entry 0.
    char t = '2';
    int64_t start = 0;
    int cols[] = {0, 2};
    double ref[] = {1.5, 2.5};
    ASSERT_EQ(ZLVOaddsets64(p, 1, 2, &t, &start, cols, ref), 0);
    const char setname[] = "my set";
    ASSERT_EQ(ZLVOaddnames(p, ZLVO_NAMES_SETS, setname, 0, 0), 0);
    // Ties row 0 to column 1, the 'B' in "CBC", with complement -1. Nothing but the refused solve
    // at the end of the loop checks that this survives.
    int row = 0, col = 1, comp = -1;
    ASSERT_EQ(ZLVOsetindicators(p, 1, &row, &col, &comp), 0);
    // Adds the product of columns 0 and 2 to row 1 with coefficient 1/3, which the triplets read
    // back below must match bit for bit.
    int a = 0, b = 2;
    double q = third;
    ASSERT_EQ(ZLVOaddqmatrix64(p, 1, 1, &a, &b, &q), 0);
    // Column -1 stands for the objective's constant and is entered negated: -6 here is read back
    // as a right-hand side of 6. The new objective has index 1, priority 3 and weight 0.5.
    int ocols[] = {2, -1};
    double ocoef[] = {4, -6};
    ASSERT_EQ(ZLVOaddobj(p, 2, ocols, ocoef, 3, 0.5), 0);
    int c2 = 2;
    char pt = 'P';
    double lim = 4;
    // Column 2 turns from 'C' into 'P' and then gets its limit of 4, so the types expected after
    // reading are "CBP" instead of the loaded "CBC".
    ASSERT_EQ(ZLVOchgcoltype(p, 1, &c2, &pt), 0);
    ASSERT_EQ(ZLVOchgglblimit(p, 1, &c2, &lim), 0);
    struct Case {
        const char *file, *flags;
    };
    // The 'x' is given only when writing. Reading uses empty flags, so the reader has to recognise
    // the extension sections by itself in both formats.
    for (const Case &tc : {Case{"ext.mps", "x"}, Case{"ext.lp", "lx"}}) {
        SCOPED_TRACE(tc.file);
        const std::string f = path(tc.file);
        ASSERT_EQ(ZLVOwriteprob(p, f.c_str(), tc.flags), 0) << lasterror();
        ZLVOprob r = nullptr;
        ASSERT_EQ(ZLVOcreateprob(&r), 0);
        ASSERT_EQ(ZLVOreadprob(r, f.c_str(), ""), 0) << lasterror();
        auto attr = [&](int id) {
            int v = -1;
            EXPECT_EQ(ZLVOgetintattrib(r, id, &v), 0);
            return v;
        };
        EXPECT_EQ(attr(ZLVO_SETS), 1);
        EXPECT_EQ(attr(ZLVO_SETMEMBERS), 2);
        EXPECT_EQ(attr(ZLVO_QCONSTRAINTS), 1);
        EXPECT_EQ(attr(ZLVO_OBJECTIVES), 2);
        char buf[64];
        int needed = 0;
        ASSERT_EQ(ZLVOgetnamesafe(r, ZLVO_NAMES_SETS, 0, buf, sizeof buf, &needed), 0);
        EXPECT_STREQ(buf, "my set");
        int prio = 0;
        double w = 0, k = 0;
        ASSERT_EQ(ZLVOgetobjintcontrol(r, 1, ZLVO_OBJECTIVE_PRIORITY, &prio), 0);
        ASSERT_EQ(ZLVOgetobjdblcontrol(r, 1, ZLVO_OBJECTIVE_WEIGHT, &w), 0);
        ASSERT_EQ(ZLVOgetobjdblcontrol(r, 1, ZLVO_OBJECTIVE_RHS, &k), 0);
        EXPECT_EQ(prio, 3);
        EXPECT_EQ(w, 0.5);
        EXPECT_EQ(k, 6);
        int nterms = 0, q1[2], q2[2];
        double qv[2];
        ASSERT_EQ(ZLVOgetqrowqmatrixtriplets(r, 1, &nterms, q1, q2, qv), 0);
        // The arrays have room for two triplets, but the off-diagonal product of columns 0 and 2
        // must be reported once, not once per triangle.
        ASSERT_EQ(nterms, 1);
        EXPECT_EQ(qv[0], third);  // exact through hexadecimal numbers
        double c0 = 0;
        ASSERT_EQ(ZLVOgetobj(r, &c0, 0, 0), 0);
        // Compared exactly on purpose: a value of 1/3 rounded to 15 digits would fail here and in
        // the row coefficient below.
        EXPECT_EQ(c0, third);
        int rstart[2], rcol[2], nc = 0;
        double rval[2];
        ASSERT_EQ(ZLVOgetrows(r, rstart, rcol, rval, 2, &nc, 0, 0), 0);
        ASSERT_EQ(nc, 2);
        EXPECT_EQ(rcol[0], 0);
        EXPECT_EQ(rval[0], third);
        char types[3];
        ASSERT_EQ(ZLVOgetcoltype(r, types, 0, 2), 0);
        EXPECT_EQ(std::string(types, 3), "CBP");
        // The indicator came back: the solve refuses it like on the original.
        EXPECT_EQ(ZLVOoptimize(r, "", nullptr, nullptr), 8);
        EXPECT_EQ(ZLVOdestroyprob(r), 0);
    }
}

TEST_F(FileTest, PublishedInstanceReadsAndSolves) {
    const std::string afiro = std::string(ZLVO_TEST_DATA_DIR) + "/afiro.mps";
    // Reads straight into the fixture's problem; solve_objval() then applies to this purely
    // continuous model just as it does to the mixed-integer ones.
    ASSERT_EQ(ZLVOreadprob(p, afiro.c_str(), ""), 0) << lasterror();
    EXPECT_EQ(iattr(ZLVO_COLS), 32);
    EXPECT_NEAR(solve_objval(p), -464.7531428571, 1e-6);  // netlib optimum
}

}  // namespace
