// Model store: adds, deletes, changes and queries, all-or-nothing behaviour.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fixture.h"

namespace {

// Builds a small linear model through the library's calls, edits it, and compares what the getters
// return with expected values worked out by hand. Nearly every test starts with build(), so column
// and row numbers in the tests refer to its 3 columns and 3 rows. rows() reads the whole matrix
// back as sorted (column, value) lists, which lets one comparison cover order, merging and
// renumbering. name() does the same for names. Across the tests, return code 3 goes with an index
// out of range, 2 with an unacceptable value, and 12 with copying a problem onto itself.
class StoreTest : public ProbTest {
  protected:
    // 3 columns; rows: R0 'L' x0 + 2 x1 <= 4, R1 'G' x1 + x2 >= 1, R2 'E' x0 = 2.
    void build() {
        add_cols(3);
        const char type[] = {'L', 'G', 'E'};
        const double rhs[] = {4, 1, 2};
        const int64_t start[] = {0, 2, 4};
        // R0 is passed with column 1 before column 0 on purpose, so even the base model depends on
        // the store sorting its rows. R2 has no start of its own after 4: it ends at the entry
        // count, 5.
        const int col[] = {1, 0, 1, 2, 0};
        const double val[] = {2, 1, 1, 1, 1};
        ASSERT_EQ(ZLVOaddrows64(p, 3, 5, type, rhs, nullptr, start, col, val), 0);
    }
    // Rows read back through the count-then-fill protocol.
    std::vector<std::vector<std::pair<int, double>>> rows() {
        int n = 0;
        // With null arrays and capacity 0 the call only reports the number of entries, which then
        // sizes col and val. The checks here are EXPECT, not ASSERT, because ASSERT returns
        // without a value and cannot be used in a function that returns one.
        EXPECT_EQ(ZLVOgetrows(p, nullptr, nullptr, nullptr, 0, &n, 0, iattr(ZLVO_ROWS) - 1), 0);
        int nr = iattr(ZLVO_ROWS);
        // One start more than there are rows: row r occupies entries start[r] up to but not
        // including start[r + 1], so the last row needs a closing position too.
        std::vector<int> start(static_cast<size_t>(nr) + 1), col(static_cast<size_t>(n));
        std::vector<double> val(static_cast<size_t>(n));
        int again = -1;
        EXPECT_EQ(ZLVOgetrows(p, start.data(), col.data(), val.data(), n, &again, 0, nr - 1), 0);
        EXPECT_EQ(again, n);
        std::vector<std::vector<std::pair<int, double>>> out(static_cast<size_t>(nr));
        for (int r = 0; r < nr; ++r)
            for (int k = start[size_t(r)]; k < start[size_t(r) + 1]; ++k)
                out[size_t(r)].push_back({col[size_t(k)], val[size_t(k)]});
        return out;
    }
    // The type number selects what is named: as the tests below use it, 1 is rows, 2 is columns
    // and 3 is sets. An element that was never named gives a default built from its current
    // position, such as "C1" for column 0.
    std::string name(int type, int idx) {
        char buf[1100];
        int needed = 0;
        EXPECT_EQ(ZLVOgetnamesafe(p, type, idx, buf, sizeof buf, &needed), 0);
        return buf;
    }
};

using Row = std::vector<std::pair<int, double>>;

TEST_F(StoreTest, RowsSortedDuplicatesSummedZerosDropped) {
    build();
    const char t = 'L';
    const double rhs = 0;
    const int64_t start = 0;
    // Column 2 comes twice, 1.5 + 0.5 = 2, and column 1 carries 0.0, so four entries passed in
    // become the two stored ones (0, 3) and (2, 2).
    const int col[] = {2, 0, 2, 1};
    const double val[] = {1.5, 3, 0.5, 0.0};
    ASSERT_EQ(ZLVOaddrows64(p, 1, 4, &t, &rhs, nullptr, &start, col, val), 0);
    auto r = rows();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0], (Row{{0, 1}, {1, 2}}));
    EXPECT_EQ(r[3], (Row{{0, 3}, {2, 2}}));
    EXPECT_EQ(iattr(ZLVO_ORIGINALROWS), 4);
    // Capacity smaller than the count: writes only that many, still reports all.
    int n = 0, colbuf[2] = {-1, -1};
    double vbuf[2];
    // Capacity 1 against the two entries of R0: n still says 2, and the -1 left in colbuf[1]
    // proves that the second slot was not written.
    ASSERT_EQ(ZLVOgetrows(p, nullptr, colbuf, vbuf, 1, &n, 0, 0), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(colbuf[1], -1);
    // A negative capacity is refused with 2, unlike 0, which is the normal way to ask for the
    // count.
    EXPECT_EQ(ZLVOgetrows(p, nullptr, colbuf, vbuf, -1, &n, 0, 0), 2);
}

// A block of rows already sorted is taken as it lies: the entries before the first start are
// skipped, empty rows keep their place, and the rows grow by later edits like any other.
TEST_F(StoreTest, SortedBlocksTakenWholeAndStillEditable) {
    build();
    const char t[] = {'L', 'L', 'L'};
    const double rhs[] = {0, 0, 0};
    // Entry 0, with the impossible column 9, lies before the first start and belongs to no row, so
    // it must not fail the call. Row 3 takes entries 1 and 2, row 4 is empty because its start
    // equals the next, and row 5 takes entries 3 and 4.
    const int64_t start[] = {1, 3, 3};
    const int col[] = {9, 0, 2, 1, 2};
    const double val[] = {9, 1, 2, 3, 4};
    ASSERT_EQ(ZLVOaddrows64(p, 3, 5, t, rhs, nullptr, start, col, val), 0);
    // One row out of order in the block: the whole call is normalised row by row.
    const int64_t start2[] = {0, 2};
    // Row 6 arrives as columns 2, 0 and has to come back as 0, 2 with its values moved along: (0,
    // 6), (2, 5). Row 7 is already in order.
    const int col2[] = {2, 0, 1, 2};
    const double val2[] = {5, 6, 7, 8};
    ASSERT_EQ(ZLVOaddrows64(p, 2, 4, t, rhs, nullptr, start2, col2, val2), 0);
    // Out of range inside an otherwise sorted block: refused, nothing added.
    const int col3[] = {0, 1, 1, 3};
    EXPECT_EQ(ZLVOaddrows64(p, 2, 4, t, rhs, nullptr, start2, col3, val2), ZLVO_RC_RANGE);
    const int rowsAt[] = {4, 4}, colsAt[] = {1, 0};
    const double vals[] = {7.5, 0.0};
    // Row 4 is the empty one from the block. Setting column 1 to 7.5 creates an entry there, while
    // 0.0 at column 0, which has none, must not leave a stored zero.
    ASSERT_EQ(ZLVOchgmcoef(p, 2, rowsAt, colsAt, vals), 0);
    auto r = rows();
    ASSERT_EQ(r.size(), 8u);
    EXPECT_EQ(r[3], (Row{{0, 1}, {2, 2}}));
    EXPECT_EQ(r[4], (Row{{1, 7.5}}));
    EXPECT_EQ(r[5], (Row{{1, 3}, {2, 4}}));
    EXPECT_EQ(r[6], (Row{{0, 6}, {2, 5}}));
    EXPECT_EQ(r[7], (Row{{1, 7}, {2, 8}}));
}

// Each case names the function, the code it must return and the call itself. The bad item often
// comes second, after a valid one, so a call that applied entries as it went would leave a trace
// in the snapshot.
TEST_F(StoreTest, FailingCallsChangeNothingAndNameTheFunction) {
    build();
    const char badtype[] = {'L', 'X'};
    const double two[] = {1, 1};
    const int64_t st[] = {0, 1};
    const int badcol[] = {0, 9};
    const int okcol[] = {0, 1};
    const double vals[] = {1, 1};
    const char okt[] = {'L', 'L'};
    const int rows2[] = {0, 7};
    const int sets_start = 0;
    const int setcols[] = {0, 1};
    // Two members of one set share the reference value 1, which makes the set invalid: code 2,
    // although both columns exist.
    const double sameref[] = {1, 1};
    const char st1 = '1';
    const char ctype = 'C';
    const int c0 = 0;
    const double lim = 1;
    // Column 0 twice is acceptable for a delete, as a later test shows with column 1, so it is the
    // 5 that makes this list fail.
    const int dup[] = {0, 0, 5};
    struct Case {
        const char *fn;
        int expect;
        std::function<int()> call;
    } cases[] = {
        {"ZLVOaddrows64", 2,
         [&] { return ZLVOaddrows64(p, 2, 2, badtype, two, nullptr, st, okcol, vals); }},
        {"ZLVOaddrows64", 3,
         [&] { return ZLVOaddrows64(p, 2, 2, okt, two, nullptr, st, badcol, vals); }},
        {"ZLVOaddrows64", 2,
         [&] {
             return ZLVOaddrows64(p, -1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
         }},
        {"ZLVOaddcols64", 3,
         [&] { return ZLVOaddcols64(p, 2, 2, nullptr, st, rows2, vals, nullptr, nullptr); }},
        {"ZLVOdelrows", 3, [&] { return ZLVOdelrows(p, 2, rows2); }},
        {"ZLVOdelcols", 3, [&] { return ZLVOdelcols(p, 3, dup); }},
        {"ZLVOchgrhsrange", 3,
         [&] {
             double g[] = {1, 1};
             return ZLVOchgrhsrange(p, 2, rows2, g);
         }},
        {"ZLVOchgrhsrange", 2,
         [&] {
             double g = -1;
             return ZLVOchgrhsrange(p, 1, &c0, &g);
         }},
        {"ZLVOaddsets", 2,
         [&] { return ZLVOaddsets(p, 1, 2, &st1, &sets_start, setcols, sameref); }},
        {"ZLVOchgcoltype", 2,
         [&] {
             char t = 'Z';
             return ZLVOchgcoltype(p, 1, &c0, &t);
         }},
        {"ZLVOchgglblimit", 2,
         [&] {
             ZLVOchgcoltype(p, 0, &c0, &ctype);
             return ZLVOchgglblimit(p, 1, &c0, &lim);
         }},
        {"ZLVOchgobjn", 3, [&] { return ZLVOchgobjn(p, 1, 1, &c0, &lim); }},
        {"ZLVOchgobj", 3,
         [&] {
             // -1 is a legal column here, since it addresses the objective constant, so -2 is the
             // first invalid value below the range.
             int c = -2;
             return ZLVOchgobj(p, 1, &c, &lim);
         }},
        {"ZLVOaddqmatrix64", 3, [&] { return ZLVOaddqmatrix64(p, -1, 1, &c0, &c0, &lim); }},
        {"ZLVOchgmqobj", 3,
         [&] {
             int c = 3;
             return ZLVOchgmqobj(p, 1, &c0, &c, &lim);
         }},
        {"ZLVOsetindicators", 2,
         [&] {
             int comp = 2;
             return ZLVOsetindicators(p, 1, &c0, &c0, &comp);
         }},
        {"ZLVOdelindicators", 3, [&] { return ZLVOdelindicators(p, 0, 3); }},
        {"ZLVOchgbounds", 2,
         [&] {
             char b = 'X';
             return ZLVOchgbounds(p, 1, &c0, &b, &lim);
         }},
        {"ZLVOchgrowtype", 2,
         [&] {
             char t = '\x01';
             return ZLVOchgrowtype(p, 1, &c0, &t);
         }},
    };
    // The snapshot holds the coefficients of the rows, the number of columns and the number of
    // sets. It is taken once before the loop, so a change made by one case would also show up in
    // the cases after it.
    auto snapshot = [&] { return std::make_tuple(rows(), iattr(ZLVO_COLS), iattr(ZLVO_SETS)); };
    auto before = snapshot();
    for (auto &c : cases) {
        EXPECT_EQ(c.call(), c.expect) << c.fn;
        // The error text is fetched before snapshot() makes library calls of its own, so it
        // belongs to the call under test.
        std::string err = lasterror();
        // rfind with position 0 can match only at the very start, so this tests that the message
        // begins with the function name followed by a colon and a space.
        EXPECT_EQ(err.rfind(std::string(c.fn) + ": ", 0), 0u) << err;
        EXPECT_EQ(snapshot(), before) << c.fn;
    }
}

TEST_F(StoreTest, CheckedModeRefusesNaN) {
    build();
    int c0 = 0;
    char b = 'U';
    double nan = NAN;
    EXPECT_EQ(ZLVOchgbounds(p, 1, &c0, &b, &nan), 2);
    ASSERT_EQ(ZLVOsetcheckedmode(0), 0);
    EXPECT_EQ(ZLVOchgbounds(p, 1, &c0, &b, &nan), 0);
    // The mode is set without a problem handle, so it is not tied to p. Switching it back to 1
    // keeps the setting from reaching tests that run later in the same process.
    ASSERT_EQ(ZLVOsetcheckedmode(1), 0);
}

TEST_F(StoreTest, RangeGettersAndRowKinds) {
    build();
    // Make R1 free and R2 a range via the range setter; R0 gets a range too.
    const int r01[] = {0, 1};
    const double g[] = {3, 2};
    ASSERT_EQ(ZLVOchgrhsrange(p, 2, r01, g), 0);  // L -> R [1,4]; G -> R [1,3]
    char types[3];
    ASSERT_EQ(ZLVOgetrowtype(p, types, 0, 2), 0);
    EXPECT_EQ(std::string(types, 3), "RRE");
    double rhs[3], rng[3];
    ASSERT_EQ(ZLVOgetrhs(p, rhs, 0, 2), 0);
    ASSERT_EQ(ZLVOgetrhsrange(p, rng, 0, 2), 0);
    EXPECT_EQ(rhs[0], 4);
    EXPECT_EQ(rng[0], 3);
    // A range row reports its upper end as right-hand side. R1 was x1 + x2 >= 1, and a range of 2
    // makes it [1, 3], so the value read is 3 and no longer the 1 it was built with.
    EXPECT_EQ(rhs[1], 3);
    EXPECT_EQ(rng[1], 2);
    EXPECT_EQ(rng[2], 0);  // 'E'
    const char tn[] = {'N', 'L'};
    // R0 becomes free and R1 becomes 'L'. Neither has two finite ends any more, so both report
    // 1e20 as their range, whereas an 'E' row reports 0.
    ASSERT_EQ(ZLVOchgrowtype(p, 2, r01, tn), 0);
    ASSERT_EQ(ZLVOgetrhs(p, rhs, 0, 1), 0);
    ASSERT_EQ(ZLVOgetrhsrange(p, rng, 0, 1), 0);
    EXPECT_EQ(rhs[0], 0);  // free row
    EXPECT_EQ(rng[0], 1e20);
    EXPECT_EQ(rng[1], 1e20);
    const double r5 = 5;
    ASSERT_EQ(ZLVOchgrhs(p, 1, r01 + 1, &r5), 0);
    // The output starts at the first row asked for, not at row 0, so the value of row 1 lands in
    // rhs[0].
    ASSERT_EQ(ZLVOgetrhs(p, rhs, 1, 1), 0);
    EXPECT_EQ(rhs[0], 5);

    double lb[3], ub[3], obj[3];
    ASSERT_EQ(ZLVOgetlb(p, lb, 0, 2), 0);
    ASSERT_EQ(ZLVOgetub(p, ub, 0, 2), 0);
    ASSERT_EQ(ZLVOgetobj(p, obj, 0, 2), 0);
    EXPECT_EQ(ub[2], 10);
    EXPECT_EQ(obj[2], 3);
    // Reversed range: nothing written, success; out of range: 3.
    double untouched = 42;
    EXPECT_EQ(ZLVOgetlb(p, &untouched, 2, 1), 0);
    EXPECT_EQ(untouched, 42);
    // An empty range is settled without touching the output, so even a null array is accepted.
    EXPECT_EQ(ZLVOgetlb(p, nullptr, 0, -1), 0);
    EXPECT_EQ(ZLVOgetub(p, ub, 0, 3), 3);
    EXPECT_EQ(ZLVOgetrowtype(p, types, -1, 0), 3);
}

TEST_F(StoreTest, ColumnTypesBoundsAndLimits) {
    build();
    const int cols[] = {0, 1, 2};
    const char types[] = {'B', 'S', 'I'};
    // Only 'B' replaces the bounds, by 0 and 1; column 1, now 'S', keeps its upper bound of 10.
    // All three types count towards ZLVO_MIPENTS.
    ASSERT_EQ(ZLVOchgcoltype(p, 3, cols, types), 0);
    double lb[3], ub[3];
    ZLVOgetlb(p, lb, 0, 2);
    ZLVOgetub(p, ub, 0, 2);
    EXPECT_EQ(lb[0], 0);
    EXPECT_EQ(ub[0], 1);  // binary resets the bounds
    EXPECT_EQ(ub[1], 10);
    EXPECT_EQ(iattr(ZLVO_MIPENTS), 3);
    const double lim = 2.5;
    EXPECT_EQ(ZLVOchgglblimit(p, 1, cols + 1, &lim), 0);
    EXPECT_EQ(ZLVOchgglblimit(p, 1, cols + 2, &lim), 2);  // 'I' has no threshold
    // Later entries win; 'B' sets both; infinities clamp to 1e20.
    const int c1[] = {2, 2, 2};
    const char bt[] = {'U', 'B', 'L'};
    const double bv[] = {7, 3, -HUGE_VAL};
    ASSERT_EQ(ZLVOchgbounds(p, 3, c1, bt, bv), 0);
    ZLVOgetlb(p, lb, 2, 2);
    ZLVOgetub(p, ub, 2, 2);
    EXPECT_EQ(lb[0], -1e20);
    EXPECT_EQ(ub[0], 3);
    char ct[3];
    ASSERT_EQ(ZLVOgetcoltype(p, ct, 0, 2), 0);
    EXPECT_EQ(std::string(ct, 3), "BSI");
    // Column adds with defaults.
    ASSERT_EQ(ZLVOaddcols(p, 2, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    ZLVOgetlb(p, lb, 3, 4);
    ZLVOgetub(p, ub, 3, 4);
    EXPECT_EQ(lb[0], 0);
    EXPECT_EQ(ub[1], 1e20);
}

TEST_F(StoreTest, ObjectiveConstantAtColumnMinusOne) {
    build();
    const int cols[] = {-1, 1};
    const double vals[] = {5, 9};
    ASSERT_EQ(ZLVOchgobj(p, 2, cols, vals), 0);
    double k = 0;
    ASSERT_EQ(ZLVOgetobjdblcontrol(p, 0, ZLVO_OBJECTIVE_RHS, &k), 0);
    EXPECT_EQ(k, -5);  // written negated at column -1
    // The control takes and returns the constant as it is, 2.5 in and 2.5 out. The sign flips only
    // on the way through column -1, so the 5 written there reads back as -5.
    ASSERT_EQ(ZLVOsetobjdblcontrol(p, 0, ZLVO_OBJECTIVE_RHS, 2.5), 0);
    ASSERT_EQ(ZLVOgetobjdblcontrol(p, 0, ZLVO_OBJECTIVE_RHS, &k), 0);
    EXPECT_EQ(k, 2.5);
    double obj[3];
    ASSERT_EQ(ZLVOgetobj(p, obj, 0, 2), 0);
    EXPECT_EQ(obj[0], 1);
    EXPECT_EQ(obj[1], 9);
    // Objective 0 through the numbered call behaves like ZLVOchgobj: the 2.5 just set is
    // overwritten by -5 again.
    ASSERT_EQ(ZLVOchgobjn(p, 0, 1, cols, vals), 0);
    ASSERT_EQ(ZLVOgetobjdblcontrol(p, 0, ZLVO_OBJECTIVE_RHS, &k), 0);
    EXPECT_EQ(k, -5);
}

TEST_F(StoreTest, QuadraticObjectiveRoundTrip) {
    add_cols(3);
    // 2xy as (x, y, 2.0) in two halves of the same pair, 2x^2 as (x, x, 4).
    const int a[] = {0, 1, 0, 2};
    const int b[] = {1, 0, 0, 2};
    const double v[] = {1.5, 0.5, 4, 1};
    ASSERT_EQ(ZLVOchgmqobj64(p, 4, a, b, v), 0);
    EXPECT_EQ(iattr(ZLVO_QELEMS), 3);
    int n = 0;
    ASSERT_EQ(ZLVOgetmqobj(p, nullptr, nullptr, nullptr, 0, &n, 0, 2), 0);
    ASSERT_EQ(n, 3);
    std::vector<int> start(4), col(3);
    std::vector<double> coef(3);
    ASSERT_EQ(ZLVOgetmqobj(p, start.data(), col.data(), coef.data(), n, &n, 0, 2), 0);
    // Column 0 owns entries 0 and 1, column 1 owns none and column 2 owns entry 2. The pair (0, 1)
    // is listed once, under column 0, with the sum 1.5 + 0.5 = 2.
    EXPECT_EQ(start, (std::vector<int>{0, 2, 2, 3}));
    EXPECT_EQ(col, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(coef, (std::vector<double>{4, 2, 1}));
    // Feeding the column-wise form back reproduces the same matrix exactly.
    std::vector<int> c1, c2;
    for (int c = 0; c < 3; ++c)
        for (int k = start[size_t(c)]; k < start[size_t(c) + 1]; ++k) c1.push_back(c);
    ASSERT_EQ(ZLVOchgmqobj(p, 3, c1.data(), col.data(), coef.data()), 0);
    EXPECT_EQ(iattr(ZLVO_QELEMS), 3);
    // Triplets of the objective (row -1), objective form, i <= j.
    int nt = 0;
    ASSERT_EQ(ZLVOgetqrowqmatrixtriplets(p, -1, &nt, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(nt, 3);
    int t1[3], t2[3];
    double tv[3];
    ASSERT_EQ(ZLVOgetqrowqmatrixtriplets(p, -1, &nt, t1, t2, tv), 0);
    EXPECT_EQ(t1[1], 0);
    EXPECT_EQ(t2[1], 1);
    EXPECT_EQ(tv[1], 2);
    // A zero replaces and deletes.
    const double zero = 0;
    // b[0] and a[0] give the pair as (1, 0), the reverse of how it is listed above. It still hits
    // the same element, so the count drops from 3 to 2.
    ASSERT_EQ(ZLVOchgmqobj(p, 1, b + 0, a + 0, &zero), 0);
    EXPECT_EQ(iattr(ZLVO_QELEMS), 2);
}

TEST_F(StoreTest, QuadraticRowsAddUp) {
    build();
    const int a[] = {0, 1};
    const int b[] = {1, 0};
    const double v[] = {1, 1};
    ASSERT_EQ(ZLVOaddqmatrix64(p, 1, 2, a, b, v), 0);  // summed: Q01 = 2
    // A second call for the same row adds to its matrix rather than replacing it: (0, 0) joins the
    // pair (0, 1) from before, and the row still counts as one quadratic constraint.
    ASSERT_EQ(ZLVOaddqmatrix64(p, 1, 1, a, a, v), 0);
    EXPECT_EQ(iattr(ZLVO_QCONSTRAINTS), 1);
    int nt = 0;
    ASSERT_EQ(ZLVOgetqrowqmatrixtriplets(p, 1, &nt, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(nt, 2);
    int t1[2], t2[2];
    double tv[2];
    ASSERT_EQ(ZLVOgetqrowqmatrixtriplets(p, 1, &nt, t1, t2, tv), 0);
    EXPECT_EQ(t1[0], 0);
    EXPECT_EQ(t2[0], 0);
    EXPECT_EQ(tv[0], 1);
    EXPECT_EQ(t2[1], 1);
    EXPECT_EQ(tv[1], 2);
    // A row without quadratic terms is no error and gives a count of 0; only row 3, past the last
    // row, is refused.
    ASSERT_EQ(ZLVOgetqrowqmatrixtriplets(p, 0, &nt, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(nt, 0);
    EXPECT_EQ(ZLVOgetqrowqmatrixtriplets(p, 3, &nt, nullptr, nullptr, nullptr), 3);
}

TEST_F(StoreTest, DeletingColumnsRenumbersEverythingThatRefersToThem) {
    build();
    const int a[] = {0, 2};
    const int b[] = {2, 2};
    const double v[] = {1, 1};
    ASSERT_EQ(ZLVOaddqmatrix64(p, 0, 2, a, b, v), 0);
    ASSERT_EQ(ZLVOchgmqobj(p, 2, a, b, v), 0);
    const char st = '1';
    const int s0 = 0;
    const int scols[] = {0, 1, 2};
    const double ref[] = {1, 2, 3};
    ASSERT_EQ(ZLVOaddsets(p, 1, 3, &st, &s0, scols, ref), 0);
    // The indicator hangs on column 1, the one deleted below, so the delete also has to cope with
    // an indicator that loses its column.
    const int irow = 0, icol = 1, comp = -1;
    ASSERT_EQ(ZLVOsetindicators(p, 1, &irow, &icol, &comp), 0);
    ASSERT_EQ(ZLVOaddnames(p, 2, "x2", 2, 2), 0);

    const int del[] = {1, 1};  // duplicates count once
    ASSERT_EQ(ZLVOdelcols(p, 2, del), 0);
    EXPECT_EQ(iattr(ZLVO_COLS), 2);
    auto r = rows();
    EXPECT_EQ(r[0], (Row{{0, 1}}));
    EXPECT_EQ(r[1], (Row{{1, 1}}));  // old column 2
    EXPECT_EQ(r[2], (Row{{0, 1}}));
    int nt = 0, t1[2], t2[2];
    double tv[2];
    // nt is 0 on entry and the arrays are still filled, so it is not read as a capacity: the
    // arrays must have room for all triplets. The old pairs (0, 2) and (2, 2) are now (0, 1) and
    // (1, 1).
    ASSERT_EQ(ZLVOgetqrowqmatrixtriplets(p, 0, &nt, t1, t2, tv), 0);
    ASSERT_EQ(nt, 2);
    EXPECT_EQ(t2[0], 1);
    EXPECT_EQ(iattr(ZLVO_SETMEMBERS), 2);
    // The given name moves with its column from index 2 to 1, while the unnamed column 0 shows its
    // default.
    EXPECT_EQ(name(2, 1), "x2");
    EXPECT_EQ(name(2, 0), "C1");
    double obj[2];
    ZLVOgetobj(p, obj, 0, 1);
    EXPECT_EQ(obj[1], 3);
}

TEST_F(StoreTest, DeletingRowsAndSetsShiftsNamesAndIndicators) {
    build();
    // Names for a range are passed as one block, each ended by a zero byte; the literal's own
    // terminator ends the last one.
    ASSERT_EQ(ZLVOaddnames(p, 1, "first\0second\0third", 0, 2), 0);
    const int irow = 2, icol = 0, comp = 1;
    ASSERT_EQ(ZLVOsetindicators(p, 1, &irow, &icol, &comp), 0);
    const int del[] = {1, 0};  // user order
    ASSERT_EQ(ZLVOdelrows(p, 2, del), 0);
    EXPECT_EQ(iattr(ZLVO_ROWS), 1);
    EXPECT_EQ(name(1, 0), "third");
    EXPECT_EQ(ZLVOdelindicators(p, 0, -1), 0);  // empty range
    EXPECT_EQ(ZLVOdelindicators(p, 0, 0), 0);
    // Only one row is left, so a range ending at row 1 is refused, while row 0 alone was accepted.
    EXPECT_EQ(ZLVOdelindicators(p, 0, 1), 3);

    const char st[] = {'1', '2', '1'};
    const int start[] = {0, 1, 2};
    const int scols[] = {0, 1, 2};
    const double ref[] = {1, 1, 1};
    ASSERT_EQ(ZLVOaddsets(p, 3, 3, st, start, scols, ref), 0);
    EXPECT_EQ(iattr(ZLVO_ORIGINALSETS), 3);
    ASSERT_EQ(ZLVOaddnames(p, 3, "keep", 2, 2), 0);
    const int ds = 0;
    ASSERT_EQ(ZLVOdelsets(p, 1, &ds), 0);
    // The old second set was never named. Its default follows its new position, so it reads "S1"
    // after the first set is gone, while "keep" moves down with its own set.
    EXPECT_EQ(name(3, 0), "S1");
    EXPECT_EQ(name(3, 1), "keep");
    // Empty sets are fine.
    const char s2 = '2';
    const int64_t s64 = 0;
    ASSERT_EQ(ZLVOaddsets64(p, 1, 0, &s2, &s64, nullptr, nullptr), 0);
    EXPECT_EQ(iattr(ZLVO_SETS), 3);
}

TEST_F(StoreTest, LoadLpReplacesTheModel) {
    build();
    // Column-wise: 2 columns, 2 rows; start of ncols+1 entries without collen.
    const char type[] = {'L', 'R'};
    const double rhs[] = {5, 6}, rng[] = {0, 2}, obj[] = {1, 2};
    const int start[] = {0, 2, 3};
    const int rowind[] = {0, 1, 0};
    const double coef[] = {1, 2, 3};
    ASSERT_EQ(ZLVOloadlp(p, "lp", 2, 2, type, rhs, rng, obj, start, nullptr, rowind, coef, nullptr,
                         nullptr),
              0);
    auto r = rows();
    // The columns passed in are turned into rows: column 0 has 1 in row 0 and 2 in row 1, column 1
    // has 3 in row 0.
    EXPECT_EQ(r, (std::vector<Row>{{{0, 1}, {1, 3}}, {{0, 2}}}));
    double got[2];
    ZLVOgetrhsrange(p, got, 1, 1);
    EXPECT_EQ(got[0], 2);
    char buf[1026];
    ZLVOgetprobname(p, buf);
    EXPECT_STREQ(buf, "lp");
    // With collen: start has ncols entries.
    const int start2[] = {0, 2};
    const int len2[] = {1, 1};
    ASSERT_EQ(
        ZLVOloadlp(p, "", 2, 2, type, rhs, rng, obj, start2, len2, rowind, coef, nullptr, nullptr),
        0);
    r = rows();
    EXPECT_EQ(r, (std::vector<Row>{{{0, 1}, {1, 3}}, {}}));  // entries 0 and 2
    EXPECT_EQ(iattr(ZLVO_OBJECTIVES), 1);
    // Failing load keeps the previous model.
    const int badrow[] = {0, 5, 0};
    EXPECT_EQ(ZLVOloadlp(p, "bad", 2, 2, type, rhs, rng, obj, start, nullptr, badrow, coef, nullptr,
                         nullptr),
              3);
    EXPECT_EQ(rows(), r);
}

TEST_F(StoreTest, CopyProblemCopiesTheStoreNotTheControls) {
    build();
    ASSERT_EQ(ZLVOaddnames(p, 2, "a\0b", 0, 1), 0);
    ASSERT_EQ(ZLVOsetintcontrol(p, ZLVO_PRESOLVE, 0), 0);
    ASSERT_EQ(ZLVOsetobjintcontrol(p, 0, ZLVO_OBJECTIVE_PRIORITY, 3), 0);
    ZLVOprob q;
    ASSERT_EQ(ZLVOcreateprob(&q), 0);
    // With a null name the copy takes over the source's name, "test"; the later call with "other"
    // overrides it.
    ASSERT_EQ(ZLVOcopyprob(q, p, nullptr), 0);
    int v = 0;
    ASSERT_EQ(ZLVOgetintattrib(q, ZLVO_ROWS, &v), 0);
    EXPECT_EQ(v, 3);
    char buf[1026];
    ZLVOgetprobname(q, buf);
    EXPECT_STREQ(buf, "test");
    ASSERT_EQ(ZLVOgetintcontrol(q, ZLVO_PRESOLVE, &v), 0);
    // p was set to 0, so reading 1 shows that q kept its own control. The priority below is copied
    // because it belongs to an objective, which is part of the model.
    EXPECT_EQ(v, 1);
    ASSERT_EQ(ZLVOgetobjintcontrol(q, 0, ZLVO_OBJECTIVE_PRIORITY, &v), 0);
    EXPECT_EQ(v, 3);
    int idx = -1;
    ASSERT_EQ(ZLVOgetindex(q, 2, "b", &idx), 0);
    EXPECT_EQ(idx, 1);
    ASSERT_EQ(ZLVOcopyprob(q, p, "other"), 0);
    ZLVOgetprobname(q, buf);
    EXPECT_STREQ(buf, "other");
    EXPECT_EQ(ZLVOcopyprob(p, p, nullptr), 12);
    // Edits of the copy leave the source alone.
    const int d0 = 0;
    // Deleting from q and then counting the rows of p shows that the two problems do not share
    // their storage.
    ASSERT_EQ(ZLVOdelrows(q, 1, &d0), 0);
    EXPECT_EQ(iattr(ZLVO_ROWS), 3);
    ZSLPprob s, t;
    ASSERT_EQ(ZSLPcreateprob(&s, &p), 0);
    ASSERT_EQ(ZSLPcreateprob(&t, &q), 0);
    EXPECT_EQ(ZSLPcopyprob(t, s, nullptr), 0);
    EXPECT_EQ(ZSLPcopyprob(t, t, nullptr), 12);
    ASSERT_EQ(ZLVOdestroyprob(q), 0);
}

}  // namespace
