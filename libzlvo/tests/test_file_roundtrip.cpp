// Published instances written as MPS and LP files, with and without exact numbers,
// read back: the same rows, columns, names, types and optimum (and, with exact
// numbers, the same data bit for bit).
//
// The instances come from tests/data (a few small ones, always there) or, when the
// environment variable ZLVO_INSTANCE_DIR names a directory, from there instead.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixture.h"

namespace {

namespace fs = std::filesystem;

// Published optima of instances; others are compared with the optimum of the
// problem as first read.
struct Known {
    // File name without ".mps", compared exactly with the names instances() returns.
    const char *name;
    double optimum;
};
// An entry whose file is not in the directory is simply never matched, so the table may list more
// than is present.
constexpr Known kKnown[] = {{"afiro", -464.75314286}, {"adlittle", 225494.96316},
                            {"e226", -11.638929066},  {"stair", -251.26695119},
                            {"egout", 568.1007},      {"flugpl", 1201500},
                            {"lseu", 1120},           {"p0548", 8691}};
// Relative tolerances. A MIP search may end with a small gap left, hence the looser value: for
// p0548 it allows about 0.87, while for the LP afiro 1e-6 allows about 0.0005.
constexpr double kLpRelTol = 1e-6, kMipRelTol = 1e-4;

fs::path instance_dir() {
    if (const char *d = std::getenv("ZLVO_INSTANCE_DIR")) return d;
    return ZLVO_TEST_DATA_DIR;
}

std::vector<std::string> instances() {
    std::vector<std::string> out;
    // With an error code, a missing directory gives an empty list instead of an exception, and the
    // test can then skip.
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(instance_dir(), ec))
        if (e.path().extension() == ".mps") out.push_back(e.path().stem().string());
    // Directory order is unspecified; sorting makes runs and their failure output comparable.
    std::sort(out.begin(), out.end());
    return out;
}

// Everything the round trip must keep, taken through the API.
struct Snapshot {
    int rows = 0, cols = 0, sets = 0, mipents = 0;
    std::vector<std::string> rownames, colnames;
    // One character per row or column, so position i is the type of row or column i.
    std::string rowtypes, coltypes;
    std::vector<double> obj, lb, ub, rhs, rng, coef;
    // Row i owns entries start[i] to start[i+1]-1 of colind and coef, so start has rows + 1
    // entries. With no rows all three stay empty.
    std::vector<int> start, colind;
};

std::vector<std::string> names_of(ZLVOprob p, int type, int n) {
    std::vector<std::string> out;
    // Large enough for the 300-character column name used in the last test.
    std::vector<char> buf(2048);
    for (int i = 0; i < n; ++i) {
        int needed = 0;
        EXPECT_EQ(ZLVOgetnamesafe(p, type, i, buf.data(), int(buf.size()), &needed), 0);
        out.emplace_back(buf.data());
    }
    return out;
}

// Copies the problem's data into plain vectors, so two problems can be compared after either has
// changed or gone. Failures are recorded with EXPECT, since ASSERT cannot be used in a function
// that returns a value.
Snapshot snapshot(ZLVOprob p) {
    Snapshot s;
    EXPECT_EQ(ZLVOgetintattrib(p, ZLVO_ROWS, &s.rows), 0);
    EXPECT_EQ(ZLVOgetintattrib(p, ZLVO_COLS, &s.cols), 0);
    EXPECT_EQ(ZLVOgetintattrib(p, ZLVO_SETS, &s.sets), 0);
    EXPECT_EQ(ZLVOgetintattrib(p, ZLVO_MIPENTS, &s.mipents), 0);
    s.rownames = names_of(p, ZLVO_NAMES_ROWS, s.rows);
    s.colnames = names_of(p, ZLVO_NAMES_COLUMNS, s.cols);
    const int n = s.cols, m = s.rows;
    s.rowtypes.resize(size_t(m)), s.coltypes.resize(size_t(n));
    s.obj.resize(size_t(n)), s.lb.resize(size_t(n)), s.ub.resize(size_t(n));
    s.rhs.resize(size_t(m)), s.rng.resize(size_t(m));
    // An empty problem has no last index: n - 1 would be -1, so the range calls are left out.
    if (n > 0) {
        EXPECT_EQ(ZLVOgetcoltype(p, s.coltypes.data(), 0, n - 1), 0);
        EXPECT_EQ(ZLVOgetobj(p, s.obj.data(), 0, n - 1), 0);
        EXPECT_EQ(ZLVOgetlb(p, s.lb.data(), 0, n - 1), 0);
        EXPECT_EQ(ZLVOgetub(p, s.ub.data(), 0, n - 1), 0);
    }
    if (m > 0) {
        EXPECT_EQ(ZLVOgetrowtype(p, s.rowtypes.data(), 0, m - 1), 0);
        EXPECT_EQ(ZLVOgetrhs(p, s.rhs.data(), 0, m - 1), 0);
        EXPECT_EQ(ZLVOgetrhsrange(p, s.rng.data(), 0, m - 1), 0);
        int nnz = 0;
        // The first call passes no arrays and only asks for the number of coefficients; the second
        // fills arrays of exactly that size.
        EXPECT_EQ(ZLVOgetrows(p, nullptr, nullptr, nullptr, 0, &nnz, 0, m - 1), 0);
        s.start.resize(size_t(m) + 1), s.colind.resize(size_t(nnz)), s.coef.resize(size_t(nnz));
        EXPECT_EQ(ZLVOgetrows(p, s.start.data(), s.colind.data(), s.coef.data(), nnz, &nnz, 0,
                              m - 1),
                  0);
    }
    return s;
}

// "" when equal, else where the two first differ (keeps failure output short).
template <class T>
std::string first_difference(const std::vector<T> &a, const std::vector<T> &b) {
    if (a.size() != b.size())
        return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    // The test is "not equal" written as !(a == b), so a NaN counts as a difference even against
    // another NaN.
    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i])) {
            std::ostringstream o;
            // 17 significant digits tell any two different doubles apart, so the two printed
            // values never look the same.
            o.precision(17);
            o << "entry " << i << ": " << a[i] << " and " << b[i];
            return o.str();
        }
    return "";
}
// Going through vectors of characters reports the first differing position instead of printing two
// long type strings.
std::string first_difference(const std::string &a, const std::string &b) {
    return first_difference(std::vector<char>(a.begin(), a.end()),
                            std::vector<char>(b.begin(), b.end()));
}

// Values equal up to the 15 significant digits HiGHS writes.
std::string first_far(const std::vector<double> &a, const std::vector<double> &b) {
    if (a.size() != b.size()) return first_difference(a, b);
    // The tolerance is relative above 1 and absolute below: about 2.3e-9 for 225494.96, but 1e-14
    // for 0.3. The message says "entry 0" because single values are compared; the real index
    // follows "at".
    for (size_t i = 0; i < a.size(); ++i)
        if (std::fabs(a[i] - b[i]) > 1e-14 * std::max(1.0, std::fabs(a[i])))
            return first_difference(std::vector<double>{a[i]}, std::vector<double>{b[i]}) +
                   " at " + std::to_string(i);
    return "";
}

// Compares what a file kept: shape and names always, numbers exactly or to the
// digits written.
void expect_same(const Snapshot &back, const Snapshot &orig, bool exact) {
    EXPECT_EQ(back.rows, orig.rows);
    EXPECT_EQ(back.cols, orig.cols);
    EXPECT_EQ(back.sets, orig.sets);
    EXPECT_EQ(back.mipents, orig.mipents);
    EXPECT_EQ(first_difference(back.rownames, orig.rownames), "");
    EXPECT_EQ(first_difference(back.colnames, orig.colnames), "");
    EXPECT_EQ(first_difference(back.rowtypes, orig.rowtypes), "");
    EXPECT_EQ(first_difference(back.coltypes, orig.coltypes), "");
    // Starts and column indices must match exactly, so even the order of entries within a row has
    // to survive the file.
    EXPECT_EQ(first_difference(back.start, orig.start), "");
    EXPECT_EQ(first_difference(back.colind, orig.colind), "");
    // One comparison is chosen for all the number arrays; types, names and structure above stay
    // exact in both cases.
    auto differ = exact ? first_difference<double> : first_far;
    EXPECT_EQ(differ(back.obj, orig.obj), "");
    EXPECT_EQ(differ(back.lb, orig.lb), "");
    EXPECT_EQ(differ(back.ub, orig.ub), "");
    EXPECT_EQ(differ(back.rhs, orig.rhs), "");
    EXPECT_EQ(differ(back.rng, orig.rng), "");
    EXPECT_EQ(differ(back.coef, orig.coef), "");
}

struct Variant {
    // The flags are used for writing only. Reading passes none, so the reader has to cope with
    // each format by itself.
    const char *ext, *flags;
    bool exact;
};
constexpr Variant kVariants[] = {
    {".mps", "", false}, {".mps", "x", true}, {".lp", "l", false}, {".lp", "lx", true}};

class RoundTrip : public ProbTest {
  protected:
    void SetUp() override {
        ProbTest::SetUp();
        // The process id keeps test processes that run at the same time from sharing, and
        // deleting, one directory.
        dir_ = fs::temp_directory_path() / ("zlvo-roundtrip-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // A failed clean-up is ignored rather than thrown, so the fixture's own teardown still
        // runs.
        std::error_code ec;
        fs::remove_all(dir_, ec);
        ProbTest::TearDown();
    }
    // Optimum of a problem; false when the solve found none.
    static bool optimum(ZLVOprob q, double &v) {
        int ss = 0, sol = 0;
        // This setting stays on q after the call.
        EXPECT_EQ(ZLVOsetintcontrol(q, ZLVO_THREADS, 1), 0);
        EXPECT_EQ(ZLVOoptimize(q, "", &ss, &sol), 0);
        EXPECT_EQ(ZLVOgetdblattrib(q, ZLVO_OBJVAL, &v), 0);
        // v is filled in either case but is an optimum only when this is true.
        return sol == 1;
    }
    fs::path dir_;
};

TEST_F(RoundTrip, InstancesWrittenAsMpsAndLpReadBackUnchanged) {
    const std::vector<std::string> names = instances();
    if (names.empty()) GTEST_SKIP() << "no instances in " << instance_dir();
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        const std::string source = (instance_dir() / (name + ".mps")).string();
        ASSERT_EQ(ZLVOreadprob(p, source.c_str(), ""), 0) << lasterror();
        // Taken before solving, as the copies read back are, so both snapshots show the data as
        // loaded.
        const Snapshot orig = snapshot(p);
        const double tol = orig.mipents > 0 ? kMipRelTol : kLpRelTol;
        double expect = 0;
        // Without an optimum there is nothing to compare the copies with, so the test stops here.
        ASSERT_TRUE(optimum(p, expect));
        for (const Known &k : kKnown) {
            if (name == k.name) {
                EXPECT_NEAR(expect, k.optimum, tol * std::max(1.0, std::fabs(k.optimum)));
            }
        }
        for (const Variant &v : kVariants) {
            SCOPED_TRACE(std::string(v.ext) + " flags \"" + v.flags + "\"");
            const std::string file = (dir_ / (name + v.ext)).string();
            ASSERT_EQ(ZLVOwriteprob(p, file.c_str(), v.flags), 0) << lasterror();
            // A new problem for each variant, so nothing left from p or an earlier file can hide a
            // loss.
            ZLVOprob q = nullptr;
            ASSERT_EQ(ZLVOcreateprob(&q), 0);
            char qerr[513] = "";
            // The comma expression runs only on failure: it fetches the error text into qerr and
            // then prints it.
            EXPECT_EQ(ZLVOreadprob(q, file.c_str(), ""), 0) << (ZLVOgetlasterror(q, qerr), qerr);
            expect_same(snapshot(q), orig, v.exact);
            double got = 0;
            EXPECT_TRUE(optimum(q, got));
            // Measured against the optimum of the problem as first read, so instances missing from
            // kKnown are checked too.
            EXPECT_NEAR(got, expect, tol * std::max(1.0, std::fabs(expect)));
            EXPECT_EQ(ZLVOdestroyprob(q), 0);
        }
    }
}

std::string file_text(const std::string &path) {
    // Binary mode avoids newline translation, so the later comparison is byte for byte.
    std::ifstream f(path, std::ios::binary);
    std::ostringstream o;
    o << f.rdbuf();
    return o.str();
}

// Names readers refuse, rename or confuse, a dropped free row, a column in no row and
// numbers 15 digits cannot hold: the file keeps them all, and writing what was read
// gives the same file again.
TEST_F(RoundTrip, NamesReadersWouldNotTakeBackSurviveEveryFormat) {
    // One third has no finite binary or decimal form, so 15 digits lose its last bits and only the
    // exact variants can restore it.
    const double third = 1.0 / 3.0;
    // Positions matter below: 4 is "a/b", 5 and 6 share one name, and the empty name at 7 makes
    // the library use its default.
    const std::vector<std::string> colnames = {
        "X ONE", "1abc", "INFX", "free", "a/b", "dup", "dup", "", "C1", std::string(300, 'n'),
        "e1",    "x\xc3\xa9", "p%20q", "'MARKER'", "*x"};
    const int n = int(colnames.size());
    std::vector<double> obj(size_t(n), 1.0), lb(size_t(n), 0.0), ub(size_t(n), 10.0);
    obj[4] = third, lb[5] = third, ub[6] = 2 * third;
    obj[7] = 0, ub[7] = 1e20;  // column 7 stands in no row
    ASSERT_EQ(
        ZLVOaddcols64(p, n, 0, obj.data(), nullptr, nullptr, nullptr, lb.data(), ub.data()), 0);
    // Rows: 0 "1row" L, 1 "INF" free, 2 "a/b" G, 3 "obj" E, 4 "r:x" R, 5 default
    // name, 6 "Obj" (the name HiGHS gives the objective row of MPS files).
    const char types[] = "LNGERLL";
    const double rhs[] = {20, 0, third, 4, 9, 30, 40}, rng[] = {0, 0, 0, 0, 5, 0, 0};
    const int m = 7;
    std::vector<int64_t> start;
    std::vector<int> idx;
    std::vector<double> val;
    for (int i = 0; i < m; ++i) {
        // Recorded before the row's entries are added. Each row leaves out every third column,
        // shifted by one per row, and column 7: row 0 has 9 entries, so row 1 starts at 9. There
        // is no closing entry; the total is passed separately.
        start.push_back(int64_t(idx.size()));
        for (int j = 0; j < n; ++j)
            if (j != 7 && (i + j) % 3 != 0) idx.push_back(j), val.push_back(j == 4 ? third : 1.0);
    }
    ASSERT_EQ(ZLVOaddrows64(p, m, int64_t(idx.size()), types, rhs, rng, start.data(), idx.data(),
                            val.data()),
              0);
    std::string joined;
    // Each name ends with its own NUL, so the empty name still takes a place and later names keep
    // their column.
    for (const std::string &s : colnames) joined += s + '\0';
    ASSERT_EQ(ZLVOaddnames(p, ZLVO_NAMES_COLUMNS, joined.data(), 0, n - 1), 0) << lasterror();
    // The two NULs after "r:x" leave row 5 unnamed, and the literal's own NUL ends "Obj". A name
    // starting with an octal digit could not follow \0 directly, as the digit would join the
    // escape.
    const char rownames[] = "1row\0INF\0a/b\0obj\0r:x\0\0Obj";
    ASSERT_EQ(ZLVOaddnames(p, ZLVO_NAMES_ROWS, rownames, 0, m - 1), 0);
    int intcol = 2;
    char itype = 'I';
    ASSERT_EQ(ZLVOchgcoltype(p, 1, &intcol, &itype), 0);
    char settype = '1';
    int64_t setstart = 0;
    int setcols[] = {0, 1};
    double setref[] = {1, 2};
    ASSERT_EQ(ZLVOaddsets64(p, 1, 2, &settype, &setstart, setcols, setref), 0);
    // An indicator and a quadratic row on renamed rows and columns.
    int indrow = 0, indcol = 1, comp = 1;
    ASSERT_EQ(ZLVOsetindicators(p, 1, &indrow, &indcol, &comp), 0);
    int qa = 0, qb = 4;
    // Row 2 gets one quadratic entry, on columns 0 and 4 with coefficient one third.
    ASSERT_EQ(ZLVOaddqmatrix64(p, 2, 1, &qa, &qb, &third), 0);
    // Taken last, so it includes the integer column, the set and every name.
    const Snapshot orig = snapshot(p);
    ASSERT_EQ(orig.colnames[7], "C8");  // default name

    for (const Variant &v : kVariants) {
        SCOPED_TRACE(std::string(v.ext) + " flags \"" + v.flags + "\"");
        const std::string file = (dir_ / (std::string("names") + v.ext)).string();
        const std::string again = (dir_ / (std::string("again") + v.ext)).string();
        ASSERT_EQ(ZLVOwriteprob(p, file.c_str(), v.flags), 0) << lasterror();
        ZLVOprob q = nullptr;
        ASSERT_EQ(ZLVOcreateprob(&q), 0);
        char qerr[513] = "";
        EXPECT_EQ(ZLVOreadprob(q, file.c_str(), ""), 0) << (ZLVOgetlasterror(q, qerr), qerr);
        expect_same(snapshot(q), orig, v.exact);
        int nq = 0, q1 = -1, q2 = -1;
        double qv = 0;
        EXPECT_EQ(ZLVOgetintattrib(q, ZLVO_QCONSTRAINTS, &nq), 0);
        EXPECT_EQ(nq, 1);
        // nq is reused: above it counted quadratic rows, here it counts the entries of row 2.
        EXPECT_EQ(ZLVOgetqrowqmatrixtriplets(q, 2, &nq, &q1, &q2, &qv), 0);
        EXPECT_EQ(nq, 1);
        EXPECT_EQ(q1, 0);
        EXPECT_EQ(q2, 4);
        // Compared exactly for every variant, so this coefficient must survive unchanged even
        // where linear ones may differ in the last digits.
        EXPECT_EQ(qv, third);
        // Gives q the name the fixture's problem has, so that a name changed by reading cannot
        // make the second file differ.
        ASSERT_EQ(ZLVOsetprobname(q, "test"), 0);
        EXPECT_EQ(ZLVOwriteprob(q, again.c_str(), v.flags), 0);
        // Also covers what the snapshot does not hold, such as the indicator and the members of
        // the set.
        EXPECT_EQ(file_text(again), file_text(file));
        EXPECT_EQ(ZLVOdestroyprob(q), 0);
    }
}

}  // namespace
