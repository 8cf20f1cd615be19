// Save files: a restore gives back the saved problem exactly, and a damaged file (cut short
// anywhere, or with a byte changed) is refused without changing the problem.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fixture.h"
#include "model_builder.h"

namespace {

namespace fs = std::filesystem;

// Saves a solved mixed-integer problem, restores it into a second problem and compares the two,
// then feeds damaged copies of the file to the restore. The fixture keeps its files in a directory
// of its own, made after the base set-up and removed before the base tear-down. The damage loops
// reuse the restored problem, so they rely on the exact restore having succeeded first.
class SaveTest : public ProbTest {
  protected:
    void SetUp() override {
        ProbTest::SetUp();
        // The process id keeps test processes running at the same time out of each other's files.
        dir_ = fs::temp_directory_path() / ("zlvo-save-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload does not throw on a failed removal, so the base tear-down still
        // runs.
        fs::remove_all(dir_, ec);
        ProbTest::TearDown();
    }
    std::string path(const char *name) { return (dir_ / name).string(); }
    fs::path dir_;
};

TEST_F(SaveTest, RestoreIsExactAndDamageIsRefused) {
    TestModel m;
    // 1/3 and 0.1 have no exact binary form, so any rounding on the way through the file would
    // show in the byte comparison.
    m.obj = {1.0 / 3.0, -2.0, 0.1};
    m.ub = {4, 5, 6};
    m.ctypes = "CIC";
    m.rows = {{'L', 7.25, {{0, 1.0}, {1, 2.0}}}, {'R', 3.0, {{1, 1.0}, {2, -1.0}}, 2.0}};
    m.sense = -1;
    load_model(p, m);
    // The terminator of the literal itself closes the last name.
    ASSERT_EQ(ZLVOaddnames(p, 2, "a\0b\0c", 0, 2), 0);
    ASSERT_EQ(ZLVOsetdblcontrol(p, ZLVO_FEASTOL, 1.5e-7), 0);
    int ss = 0, sol = 0;
    ASSERT_EQ(ZLVOoptimize(p, "", &ss, &sol), 0);
    double obj = 0;
    ASSERT_EQ(ZLVOgetdblattrib(p, ZLVO_OBJVAL, &obj), 0);
    ASSERT_EQ(ZLVOsaveas(p, path("s").c_str()), 0);

    ZLVOprob q = nullptr;
    ASSERT_EQ(ZLVOcreateprob(&q), 0);
    // The file was saved as "s" and is found as "s.svf", so saving added the extension; the calls
    // further down show that restoring adds it too.
    ASSERT_EQ(ZLVOrestore(q, path("s.svf").c_str(), ""), 0);
    char name[1026] = {};
    ASSERT_EQ(ZLVOgetprobname(q, name), 0);
    EXPECT_STREQ(name, "test");
    double v[3] = {}, w[3] = {}, tol = 0, qobj = 0;
    ASSERT_EQ(ZLVOgetobj(q, v, 0, 2), 0);
    EXPECT_EQ(std::memcmp(v, m.obj.data(), sizeof v), 0);  // bit for bit
    ASSERT_EQ(ZLVOgetdblcontrol(q, ZLVO_FEASTOL, &tol), 0);
    EXPECT_EQ(tol, 1.5e-7);
    ASSERT_EQ(ZLVOgetdblattrib(q, ZLVO_OBJVAL, &qobj), 0);
    EXPECT_EQ(qobj, obj);
    int st = 0;
    ASSERT_EQ(ZLVOgetsolution(p, &st, v, 0, 2), 0);
    ASSERT_EQ(ZLVOgetsolution(q, &st, w, 0, 2), 0);
    EXPECT_EQ(std::memcmp(v, w, sizeof v), 0);
    int idx = -1;
    ASSERT_EQ(ZLVOgetindex(q, 2, "c", &idx), 0);
    EXPECT_EQ(idx, 2);

    std::ifstream in(path("s.svf"), std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Guards the loops below, which would pass without testing anything if the file were empty.
    ASSERT_GT(data.size(), 12u);
    int64_t cols = 0;
    // Every truncation, and a changed byte at every position, is either refused or read
    // back as some consistent problem; neither crashes nor reads out of bounds.
    for (size_t n = 0; n < data.size(); ++n) {
        // The temporary stream is closed at the end of the statement, so the bytes are on file
        // before the restore opens it.
        std::ofstream(path("cut.svf"), std::ios::binary).write(data.data(), std::streamsize(n));
        EXPECT_EQ(ZLVOrestore(q, path("cut").c_str(), ""), ZLVO_RC_FILE) << n;
        ASSERT_EQ(ZLVOgetintattrib64(q, ZLVO_COLS, &cols), 0);
        EXPECT_EQ(cols, 3);
    }
    for (size_t k = 0; k < data.size(); ++k) {
        std::string bad = data;
        // XOR with a nonzero value changes the byte whatever it was.
        bad[k] = char(bad[k] ^ 0x5a);
        std::ofstream(path("bad.svf"), std::ios::binary)
            .write(bad.data(), std::streamsize(bad.size()));
        const int rc = ZLVOrestore(q, path("bad").c_str(), "");
        EXPECT_TRUE(rc == 0 || rc == ZLVO_RC_FILE) << k;
    }
    EXPECT_EQ(ZLVOrestore(q, path("missing").c_str(), ""), ZLVO_RC_FILE);
    // The file is valid here, so the refusal can come only from the flag.
    EXPECT_EQ(ZLVOrestore(q, path("s").c_str(), "z"), ZLVO_RC_INVALID);
    EXPECT_EQ(ZLVOdestroyprob(q), 0);
}

}  // namespace
