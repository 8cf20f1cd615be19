// Store queries in their array-size forms, single-coefficient edits, names by count and the
// control and message functions: real values, and hostile counts refused before any write.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "fixture.h"

namespace {

// Prefilling with this value lets a later comparison tell an untouched slot from one the call
// wrote. value() in the solution fixture also returns it to mean that no solution is available.
constexpr double kGuard = -777.0;  // fills the slots a call must not touch

// Each test calls build() itself, on top of whatever ProbTest sets up, so edits made by one test
// start from the same small model as the others. Expected counts come from it: five linear
// coefficients, two objective quadratic pairs and one quadratic row.
class ArraysTest : public ProbTest {
  protected:
    // 3 columns (bounds [0,10], objective 1..3); rows:
    //   R0 'L' x0 + 2 x1 <= 4, R1 'G' x1 + x2 >= 1, R2 'R' 3 <= x0 <= 5;
    // objective quadratic (x0, x1, 2), (x2, x2, 4); row R1 quadratic (x0, x2, 1).
    void build() {
        // The columns must exist before the rows and quadratic terms that refer to them by index.
        add_cols(3);
        const char type[] = {'L', 'G', 'R'};
        // The range entry counts only for the 'R' row, where it reaches down from the right-hand
        // side: 5 - 2 = 3 gives 3 <= x0 <= 5.
        const double rhs[] = {4, 1, 5}, rng[] = {0, 0, 2};
        // One start per row and no closing entry. The last row runs to the count of 5 passed to
        // the call, so R2 owns only entry 4.
        const int64_t start[] = {0, 2, 4};
        const int col[] = {0, 1, 1, 2, 0};
        const double val[] = {1, 2, 1, 1, 1};
        ASSERT_EQ(ZLVOaddrows64(p, 3, 5, type, rhs, rng, start, col, val), 0);
        const int q1[] = {0, 2}, q2[] = {1, 2};
        const double qv[] = {2, 4};
        ASSERT_EQ(ZLVOchgmqobj64(p, 2, q1, q2, qv), 0);
        const int r1[] = {0}, r2[] = {2};
        const double rv[] = {1};
        ASSERT_EQ(ZLVOaddqmatrix64(p, 1, 1, r1, r2, rv), 0);
    }
};

TEST_F(ArraysTest, RangeGettersReadTheStoreAndRefuseShortArrays) {
    build();
    // One slot more than the three columns, so that a write past the requested range would show up
    // in the fourth.
    std::vector<double> v(4, kGuard);
    ASSERT_EQ(ZLVOgetobj_witharraysizes(p, v.data(), 3, 0, 2), 0);
    EXPECT_EQ(v, (std::vector<double>{1, 2, 3, kGuard}));
    // Ranges are read back for rows of every type: the 'L' row reports infinity, and the 'R' row
    // the 2 that build() passed.
    ASSERT_EQ(ZLVOgetrhsrange_witharraysizes(p, v.data(), 3, 0, 2), 0);
    EXPECT_EQ(v[0], ZLVO_INFINITY);
    EXPECT_EQ(v[2], 2.0);
    ASSERT_EQ(ZLVOgetobjn_witharraysizes(p, 0, v.data(), 1, 1, 1), 0);
    EXPECT_EQ(v[0], 2.0);
    // The model has only objective 0. The array is long enough, so the refusal is about the
    // objective index.
    EXPECT_EQ(ZLVOgetobjn_witharraysizes(p, 1, v.data(), 1, 1, 1), ZLVO_RC_RANGE);

    // Too short, negative, or NULL with a count: refused, nothing written.
    std::fill(v.begin(), v.end(), kGuard);
    // Columns 0 to 2 need three slots and the array is declared with two. The message has to name
    // the array, which is what the search for "lb" checks.
    EXPECT_EQ(ZLVOgetlb_witharraysizes(p, v.data(), 2, 0, 2), ZLVO_RC_INVALID);
    EXPECT_NE(lasterror().find("lb"), std::string::npos) << lasterror();
    EXPECT_EQ(ZLVOgetub_witharraysizes(p, v.data(), -1, 0, 0), ZLVO_RC_INVALID);
    EXPECT_EQ(ZLVOgetrhs_witharraysizes(p, nullptr, 3, 0, 2), ZLVO_RC_INVALID);
    // One comparison covers the refused calls above, because v was refilled with the guard just
    // before them.
    EXPECT_EQ(v, std::vector<double>(4, kGuard));
    // A reversed range needs no array; an out-of-range one is an index error.
    EXPECT_EQ(ZLVOgetlb_witharraysizes(p, nullptr, 0, 2, 1), 0);
    // Four slots are enough for columns 0 to 3, so the length check passes and the missing column
    // 3 is what gets reported.
    EXPECT_EQ(ZLVOgetlb_witharraysizes(p, v.data(), 4, 0, 3), ZLVO_RC_RANGE);
}

// Covers the two-step protocol of the compressed getters: a first call with NULL arrays and
// capacity 0 returns only the count, and a second call with arrays of that size fills them. The
// output n is reused throughout, so each check on it must follow the call it belongs to.
TEST_F(ArraysTest, CompressedGettersCountThenFillWithinTheirCapacities) {
    build();
    int64_t n = -1;
    ASSERT_EQ(ZLVOgetcols64_witharraysizes(p, nullptr, 0, nullptr, 0, nullptr, 0, 0, &n, 0, 2), 0);
    ASSERT_EQ(n, 5);
    std::vector<int64_t> start(4);
    std::vector<int> ind(5);
    std::vector<double> val(5);
    // n is passed by value as the capacity and by address for the count, so the 5 from the first
    // call is the limit here. The start array needs one entry more than the number of columns, the
    // last holding the total.
    ASSERT_EQ(ZLVOgetcols64_witharraysizes(p, start.data(), 4, ind.data(), 5, val.data(), 5, n, &n,
                                           0, 2),
              0);
    // Column by column: x0 appears in R0 and R2, x1 in R0 and R1, x2 in R1 alone. That gives 2, 2
    // and 1 entries, hence the starts 0, 2, 4, 5.
    EXPECT_EQ(start, (std::vector<int64_t>{0, 2, 4, 5}));
    EXPECT_EQ(ind, (std::vector<int>{0, 2, 0, 1, 1}));
    EXPECT_EQ(val, (std::vector<double>{1, 1, 2, 1, 1}));

    // A capacity larger than the arrays: refused naming the array, nothing written.
    std::vector<int> small(2, -9);
    // The capacity of 5 is checked against each array's own length. The value array holds 5, but
    // the index array holds only 2, so the whole call is refused rather than cut short.
    EXPECT_EQ(ZLVOgetrows64_witharraysizes(p, start.data(), 4, small.data(), 2, val.data(), 5, 5,
                                           &n, 0, 2),
              ZLVO_RC_INVALID);
    EXPECT_NE(lasterror().find("colind"), std::string::npos) << lasterror();
    EXPECT_EQ(small, (std::vector<int>{-9, -9}));
    // Three rows need four starts, so a start array of 2 is refused even though no entries are
    // requested.
    EXPECT_EQ(ZLVOgetrows64_witharraysizes(p, start.data(), 2, nullptr, 0, nullptr, 0, 0, &n, 0,
                                           2),
              ZLVO_RC_INVALID);
    EXPECT_EQ(ZLVOgetrows64_witharraysizes(p, nullptr, 0, nullptr, 0, nullptr, 0, -1, &n, 0, 2),
              ZLVO_RC_INVALID);
    // A capacity below the count writes that many entries and reports the whole count.
    std::vector<int> two(2);
    // Here the capacity equals the array length, so a short fill is allowed: the two entries of R0
    // are written, while n still reports all 5.
    ASSERT_EQ(ZLVOgetrows64_witharraysizes(p, nullptr, 0, two.data(), 2, nullptr, 0, 2, &n, 0, 2),
              0);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(two, (std::vector<int>{0, 1}));

    // Objective quadratic column-wise, each pair once; the row's own 32-bit form.
    ASSERT_EQ(ZLVOgetmqobj64_witharraysizes(p, start.data(), 4, ind.data(), 5, val.data(), 5, 5,
                                            &n, 0, 2),
              0);
    // The pair (x0, x1) is listed under x0 only, with partner index 1, and (x2, x2) under x2.
    // Column x1 is empty, so its start equals the next one: 0, 1, 1, 2.
    ASSERT_EQ(n, 2);
    EXPECT_EQ(std::vector<int64_t>(start.begin(), start.end()), (std::vector<int64_t>{0, 1, 1, 2}));
    EXPECT_EQ(ind[0], 1);
    EXPECT_EQ(val[1], 4.0);
    int n32 = 0;
    std::vector<int> s32(4);
    // Same layout for the matrix of row R1, with int starts and count. Its one pair (x0, x2) sits
    // under x0, so each later start stays at 1.
    ASSERT_EQ(ZLVOgetqrowqmatrix_witharraysizes(p, 1, s32.data(), 4, ind.data(), 5, val.data(), 5,
                                                5, &n32, 0, 2),
              0);
    EXPECT_EQ(n32, 1);
    EXPECT_EQ(s32, (std::vector<int>{0, 1, 1, 1}));
    EXPECT_EQ(ind[0], 2);
    // Row 3 does not exist; the last row is 2.
    EXPECT_EQ(ZLVOgetqrowqmatrix_witharraysizes(p, 3, nullptr, 0, nullptr, 0, nullptr, 0, 0, &n32,
                                                0, 2),
              ZLVO_RC_RANGE);
}

TEST_F(ArraysTest, TripletsFlagsIndicatorsAndQuadraticRows) {
    build();
    int nt = -1;
    // Row -1 selects the objective's quadratic part. With NULL arrays only the count comes back.
    ASSERT_EQ(ZLVOgetqrowqmatrixtriplets_witharraysizes(p, -1, &nt, nullptr, 0, nullptr, 0, nullptr,
                                                        0),
              0);
    ASSERT_EQ(nt, 2);
    // Arrays shorter than the count: only as many triplets as they hold.
    int c1[1] = {-9}, c2[1] = {-9};
    double cv[1] = {kGuard};
    // Unlike the compressed getters, this form has no separate capacity: the array lengths limit
    // the output. One triplet, (0, 1, 2.0), is written, and nt still says 2.
    ASSERT_EQ(ZLVOgetqrowqmatrixtriplets_witharraysizes(p, -1, &nt, c1, 1, c2, 1, cv, 1), 0);
    EXPECT_EQ(nt, 2);
    EXPECT_EQ(c1[0], 0);
    EXPECT_EQ(c2[0], 1);
    EXPECT_EQ(cv[0], 2.0);
    EXPECT_EQ(ZLVOgetqrowqmatrixtriplets_witharraysizes(p, 0, &nt, c1, -1, c2, 1, cv, 1),
              ZLVO_RC_INVALID);

    const int row[] = {2}, col[] = {1}, comp[] = {-1};
    // Puts an indicator on R2, controlled by x1 with complement -1. The flag and indicator reads
    // below depend on it.
    ASSERT_EQ(ZLVOsetindicators(p, 1, row, col, comp), 0);
    std::vector<int> flags(3, -9), ci(3), cc(3);
    ASSERT_EQ(ZLVOgetrowflags_witharraysizes(p, flags.data(), 3, 0, 2), 0);
    // R0 has neither a quadratic part nor an indicator and reads 0; R1 has the quadratic matrix
    // from build() and R2 the indicator just set.
    EXPECT_EQ(flags, (std::vector<int>{0, 8, 4}));
    ASSERT_EQ(ZLVOgetindicators_witharraysizes(p, ci.data(), 3, cc.data(), 3, 0, 2), 0);
    // Rows without an indicator report column -1 and complement 0, so -1 cannot be mistaken for
    // column 0.
    EXPECT_EQ(ci, (std::vector<int>{-1, -1, 1}));
    EXPECT_EQ(cc, (std::vector<int>{0, 0, -1}));
    // Both arrays are checked against the three rows; here only the second one is short.
    EXPECT_EQ(ZLVOgetindicators_witharraysizes(p, ci.data(), 3, cc.data(), 2, 0, 2),
              ZLVO_RC_INVALID);
    EXPECT_EQ(ZLVOgetrowflags_witharraysizes(p, flags.data(), 2, 0, 2), ZLVO_RC_INVALID);

    int nq = -1;
    std::vector<int> qr(1, -9);
    // Only rows are listed. The objective also has quadratic terms but is not counted, and the
    // count drops to 0 below once R1 loses its matrix.
    ASSERT_EQ(ZLVOgetqrows_witharraysizes(p, &nq, qr.data(), 1), 0);
    EXPECT_EQ(nq, 1);
    EXPECT_EQ(qr[0], 1);
    ASSERT_EQ(ZLVOdelqmatrix(p, 1), 0);
    ASSERT_EQ(ZLVOgetqrows_witharraysizes(p, &nq, nullptr, 0), 0);
    EXPECT_EQ(nq, 0);
}

// build() creates no piecewise linear or general constraints, so the range 0 to -1 is the empty
// set and succeeds with zero counts. Negative capacities or lengths are still refused for that
// empty range, and asking for constraint 0 is an index error.
TEST_F(ArraysTest, PwlAndGeneralGettersOnAnEmptySetAndBadCounts) {
    build();
    int64_t np = -1, nc = -1, nv = -1;
    EXPECT_EQ(ZLVOgetpwlcons64_witharraysizes(p, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                              nullptr, 0, 0, &np, 0, -1),
              0);
    EXPECT_EQ(np, 0);
    EXPECT_EQ(ZLVOgetpwlcons64_witharraysizes(p, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                              nullptr, 0, -1, &np, 0, -1),
              ZLVO_RC_INVALID);
    EXPECT_EQ(ZLVOgetpwlcons64_witharraysizes(p, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                              nullptr, 0, 0, &np, 0, 0),
              ZLVO_RC_RANGE);
    EXPECT_EQ(ZLVOgetgencons64_witharraysizes(p, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, 0,
                                              &nc, nullptr, 0, nullptr, 0, 0, &nv, 0, -1),
              0);
    // Both counters start at -1, so a sum of 0 also shows that they were written.
    EXPECT_EQ(nc + nv, 0);
    EXPECT_EQ(ZLVOgetgencons64_witharraysizes(p, nullptr, -3, nullptr, 0, nullptr, 0, nullptr, 0,
                                              0, &nc, nullptr, 0, nullptr, 0, 0, &nv, 0, -1),
              ZLVO_RC_INVALID);
}

TEST_F(ArraysTest, SingleCoefficientEditsAndReads) {
    build();
    double v = kGuard;
    ASSERT_EQ(ZLVOgetcoef(p, 0, 1, &v), 0);
    EXPECT_EQ(v, 2.0);
    // R0 has no x2 entry yet, so setting one adds it; setting 0 on the next line removes x1 from
    // the row.
    ASSERT_EQ(ZLVOchgcoef(p, 0, 2, 7.5), 0);  // created
    ASSERT_EQ(ZLVOchgcoef(p, 0, 1, 0.0), 0);  // deleted
    ASSERT_EQ(ZLVOgetcoef(p, 0, 2, &v), 0);
    EXPECT_EQ(v, 7.5);
    ASSERT_EQ(ZLVOgetcoef(p, 0, 1, &v), 0);
    EXPECT_EQ(v, 0.0);
    int64_t n = 0;
    ASSERT_EQ(ZLVOgetrows64_witharraysizes(p, nullptr, 0, nullptr, 0, nullptr, 0, 0, &n, 0, 0), 0);
    // R0 now holds x0 and x2. A stored zero for x1 would have made the count 3.
    EXPECT_EQ(n, 2);
    EXPECT_EQ(ZLVOchgcoef(p, 3, 0, 1.0), ZLVO_RC_RANGE);
    EXPECT_EQ(ZLVOchgcoef(p, 0, -1, 1.0), ZLVO_RC_RANGE);
    // Both indices are valid here, so it is the NaN value that is refused, with the
    // invalid-argument code and not the range code.
    EXPECT_EQ(ZLVOchgcoef(p, 0, 0, std::nan("")), ZLVO_RC_INVALID);

    // Quadratic pairs in either order; 0 deletes.
    ASSERT_EQ(ZLVOchgqobj(p, 1, 0, 6.0), 0);
    ASSERT_EQ(ZLVOgetqobj(p, 0, 1, &v), 0);
    EXPECT_EQ(v, 6.0);
    ASSERT_EQ(ZLVOchgqrowcoeff(p, 1, 2, 0, 0.0), 0);
    ASSERT_EQ(ZLVOgetqrowcoeff(p, 1, 0, 2, &v), 0);
    EXPECT_EQ(v, 0.0);
    // The zero above removed the only pair of R1, and a row left with no quadratic terms stops
    // counting as a quadratic constraint.
    EXPECT_EQ(iattr(ZLVO_QCONSTRAINTS), 0);
    // Row -1 again means the objective: its whole quadratic part goes, including the 4 on (x2,
    // x2). The next index down, -2, is out of range.
    ASSERT_EQ(ZLVOdelqmatrix(p, -1), 0);
    ASSERT_EQ(ZLVOgetqobj(p, 2, 2, &v), 0);
    EXPECT_EQ(v, 0.0);
    EXPECT_EQ(ZLVOdelqmatrix(p, -2), ZLVO_RC_RANGE);
}

// Objectives 1 and 2 put 5 and 9 on x0, so reading that one coefficient tells which objective
// holds an index after each deletion. Deleting 1 moves the 9 from index 2 to 1, and deleting 0
// then moves it to 0.
TEST_F(ArraysTest, DeletingObjectivesShiftsTheLaterOnes) {
    build();
    const int col[] = {0};
    const double a[] = {5}, b[] = {9};
    ASSERT_EQ(ZLVOaddobj(p, 1, col, a, 0, 1.0), 0);
    ASSERT_EQ(ZLVOaddobj(p, 1, col, b, 0, 1.0), 0);
    ASSERT_EQ(iattr(ZLVO_OBJECTIVES), 3);
    ASSERT_EQ(ZLVOdelobj(p, 1), 0);
    double v = 0;
    ASSERT_EQ(ZLVOgetobjn_witharraysizes(p, 1, &v, 1, 0, 0), 0);
    EXPECT_EQ(v, 9.0);
    ASSERT_EQ(ZLVOdelobj(p, 0), 0);  // the next becomes objective 0, the quadratic part goes
    ASSERT_EQ(ZLVOgetobj_witharraysizes(p, &v, 1, 0, 0), 0);
    EXPECT_EQ(v, 9.0);
    ASSERT_EQ(ZLVOgetqobj(p, 0, 1, &v), 0);
    EXPECT_EQ(v, 0.0);
    ASSERT_EQ(ZLVOdelobj(p, 0), 0);  // the only one: cleared
    // A problem keeps at least one objective: deleting the last one zeroes its coefficients and
    // leaves the count at 1.
    EXPECT_EQ(iattr(ZLVO_OBJECTIVES), 1);
    ASSERT_EQ(ZLVOgetobj_witharraysizes(p, &v, 1, 0, 0), 0);
    EXPECT_EQ(v, 0.0);
    EXPECT_EQ(ZLVOdelobj(p, 1), ZLVO_RC_RANGE);
}

TEST_F(ArraysTest, NamesByCountAreCheckedAgainstTheirBuffer) {
    build();
    // Names are packed back to back, each with its NUL. With the terminator the literal adds after
    // "c", the buffer is 2 + 3 + 2 = 7 bytes.
    const char names[] = "a\0bb\0c";
    ASSERT_EQ(ZLVOaddnames_witharraysizes(p, 2, names, 7, 3, 0, 2), 0);
    char buf[16];
    int needed = 0;
    ASSERT_EQ(ZLVOgetnamesafe(p, 2, 1, buf, sizeof buf, &needed), 0);
    EXPECT_STREQ(buf, "bb");
    // The last name without its NUL inside nbytes, a count that is not the range, a bad type.
    EXPECT_EQ(ZLVOaddnames_witharraysizes(p, 2, names, 6, 3, 0, 2), ZLVO_RC_INVALID);
    EXPECT_NE(lasterror().find("not terminated"), std::string::npos) << lasterror();
    EXPECT_EQ(ZLVOaddnames_witharraysizes(p, 2, names, 7, 2, 0, 2), ZLVO_RC_INVALID);
    EXPECT_EQ(ZLVOaddnames_witharraysizes(p, 9, names, 7, 3, 0, 2), ZLVO_RC_INVALID);
    EXPECT_EQ(ZLVOaddnames_witharraysizes(p, 2, names, -1, 3, 0, 2), ZLVO_RC_INVALID);
    // Three names for indices 1 to 3 agree with the count, so the refusal comes from index 3,
    // which the model does not have.
    EXPECT_EQ(ZLVOaddnames_witharraysizes(p, 1, names, 7, 3, 1, 3), ZLVO_RC_RANGE);
    ASSERT_EQ(ZLVOgetnamesafe(p, 2, 1, buf, sizeof buf, &needed), 0);
    EXPECT_STREQ(buf, "bb");
}

// Looks controls up by name, then checks that the single reset and the full reset both restore the
// default, and last that a message's status can be switched and read back.
TEST_F(ArraysTest, ControlDefaultsLookupAndMessageStatus) {
    int id = 0, type = -1;
    ASSERT_EQ(ZLVOgetcontrolinfo(p, "MIPRELSTOP", &id, &type), 0);
    EXPECT_EQ(id, ZLVO_MIPRELSTOP);
    EXPECT_EQ(type, 2);
    // The lookup succeeds with a lower-case name and accepts NULL for the type when the caller
    // does not want it.
    ASSERT_EQ(ZLVOgetcontrolinfo(p, "rows", &id, nullptr), 0);
    EXPECT_EQ(id, 0);  // an attribute
    // An unknown name is not an error: the call returns 0 and signals the miss through id -1.
    ASSERT_EQ(ZLVOgetcontrolinfo(p, "no such control", &id, &type), 0);
    EXPECT_EQ(id, -1);
    double def = 0, v = 0;
    // The default is read from the untouched problem instead of being written into the test, so it
    // must be fetched before the first change.
    ASSERT_EQ(ZLVOgetdblcontrol(p, ZLVO_MIPRELSTOP, &def), 0);
    ASSERT_EQ(ZLVOsetdblcontrol(p, ZLVO_MIPRELSTOP, 0.5), 0);
    ASSERT_EQ(ZLVOsetdefaultcontrol(p, ZLVO_MIPRELSTOP), 0);
    ASSERT_EQ(ZLVOgetdblcontrol(p, ZLVO_MIPRELSTOP, &v), 0);
    EXPECT_EQ(v, def);
    // ZLVO_ROWS is an attribute, not a control, so there is no default to restore.
    EXPECT_EQ(ZLVOsetdefaultcontrol(p, ZLVO_ROWS), ZLVO_RC_INVALID);
    EXPECT_EQ(ZLVOsetdefaultcontrol(p, -1), ZLVO_RC_INVALID);
    // Changed once more so that the full reset has something to undo.
    ASSERT_EQ(ZLVOsetdblcontrol(p, ZLVO_MIPRELSTOP, 0.5), 0);
    ASSERT_EQ(ZLVOsetdefaults(p), 0);
    ASSERT_EQ(ZLVOgetdblcontrol(p, ZLVO_MIPRELSTOP, &v), 0);
    EXPECT_EQ(v, def);

    int status = -1;
    ASSERT_EQ(ZLVOgetmessagestatus(p, 42, &status), 0);
    EXPECT_EQ(status, 1);
    ASSERT_EQ(ZLVOsetmessagestatus(p, 42, 0), 0);
    ASSERT_EQ(ZLVOgetmessagestatus(p, 42, &status), 0);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(ZLVOsetmessagestatus(p, 42, 1), 0);
    ASSERT_EQ(ZLVOgetmessagestatus(p, 42, &status), 0);
    EXPECT_EQ(status, 1);
}

}  // namespace

namespace {

// max x0 + 2 x1 s.t. x0 + x1 <= 4.5, x1 integer: loaded solutions checked against the model.
class LoadSolutionTest : public ProbTest {
  protected:
    // Overriding SetUp replaces the base version, so ProbTest::SetUp() has to be called
    // explicitly, and before anything that uses p.
    void SetUp() override {
        ProbTest::SetUp();
        add_cols(2);
        const char type[] = {'L'};
        const double rhs[] = {4.5};
        const int64_t start[] = {0};
        const int col[] = {0, 1};
        const double val[] = {1, 1};
        ASSERT_EQ(ZLVOaddrows64(p, 1, 2, type, rhs, nullptr, start, col, val), 0);
        const int ic[] = {1};
        const char it[] = {'I'};
        ASSERT_EQ(ZLVOchgcoltype(p, 1, ic, it), 0);
    }
    // Reads one column of the current solution, or returns kGuard when the status says there is
    // none. It uses EXPECT_EQ because gtest's ASSERT macros need a function returning void.
    double value(int j) {
        double v = kGuard;
        int st = -1;
        EXPECT_EQ(ZLVOgetsolution(p, &st, &v, j, j), 0);
        return st ? v : kGuard;
    }
};

// Only x and the row duals are passed; slacks and reduced costs are left out as NULL with length 0
// and must be derived. For x = (1, 2) the slack is 4.5 - 3 = 1.5 and the objective 1 + 2 * 2 = 5.
TEST_F(LoadSolutionTest, AnLpSolutionBecomesTheCurrentOne) {
    double x[] = {1, 2}, duals[] = {0.5};
    int status = -1;
    ASSERT_EQ(ZLVOloadlpsol_witharraysizes(p, x, 2, nullptr, 0, duals, 1, nullptr, 0, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(value(1), 2.0);
    double slack = 0, dj[2] = {0, 0};
    int st = 0;
    ASSERT_EQ(ZLVOgetslacks(p, &st, &slack, 0, 0), 0);
    EXPECT_EQ(slack, 1.5);
    ASSERT_EQ(ZLVOgetredcosts(p, &st, dj, 0, 1), 0);
    EXPECT_EQ(dj[0], 0.5);  // c - A'y = 1 - 0.5
    EXPECT_EQ(dj[1], 1.5);
    double obj = 0;
    ASSERT_EQ(ZLVOgetdblattrib(p, ZLVO_OBJVAL, &obj), 0);
    EXPECT_EQ(obj, 5.0);
}

TEST_F(LoadSolutionTest, LengthsOtherThanTheModelsAreRefused) {
    double x[] = {1, 2, 3};
    int status = -1;
    EXPECT_EQ(ZLVOloadlpsol_witharraysizes(p, x, 3, nullptr, 0, nullptr, 0, nullptr, 0, &status),
              ZLVO_RC_INVALID);
    EXPECT_NE(lasterror().find("array x"), std::string::npos) << lasterror();
    // x now has the right length, so the refusal comes from the second array: two values for a
    // model with one row.
    EXPECT_EQ(ZLVOloadlpsol_witharraysizes(p, x, 2, x, 2, nullptr, 0, nullptr, 0, &status),
              ZLVO_RC_INVALID);
    EXPECT_EQ(ZLVOloadlpsol_witharraysizes(p, nullptr, 2, nullptr, 0, nullptr, 0, nullptr, 0,
                                           &status),
              ZLVO_RC_INVALID);
    EXPECT_EQ(ZLVOloadlpsol_witharraysizes(p, x, -2, nullptr, 0, nullptr, 0, nullptr, 0, &status),
              ZLVO_RC_INVALID);
    EXPECT_EQ(ZLVOloadmipsol_witharraysizes(p, x, -1, &status), ZLVO_RC_INVALID);
    EXPECT_EQ(value(0), kGuard);  // nothing was loaded
}

// Separates a failed call from a rejected solution: these calls all return 0, and the verdict is
// in status, 0 for accepted and -1 for rejected. The initial 5 is neither, so the first check
// proves that status was written.
TEST_F(LoadSolutionTest, AMipSolutionIsAcceptedOnlyWhenFeasible) {
    int status = 5;
    // Each vector breaks one rule. The first sums to 4, within the row, but has x1 = 3.5; the
    // second is integral but sums to 5, above 4.5.
    double frac[] = {0.5, 3.5}, over[] = {1, 4}, wrong[] = {1};
    ASSERT_EQ(ZLVOloadmipsol_witharraysizes(p, frac, 2, &status), 0);
    EXPECT_EQ(status, -1);  // x1 not integral
    ASSERT_EQ(ZLVOloadmipsol_witharraysizes(p, over, 2, &status), 0);
    EXPECT_EQ(status, -1);  // row violated
    ASSERT_EQ(ZLVOloadmipsol_witharraysizes(p, wrong, 1, &status), 0);
    EXPECT_EQ(status, -1);  // another length
    EXPECT_EQ(value(0), kGuard);
    // Sums to exactly 4.5, so a solution lying on the row's limit must be accepted.
    double good[] = {0.5, 4};
    ASSERT_EQ(ZLVOloadmipsol_witharraysizes(p, good, 2, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(value(1), 4.0);
}

}  // namespace

namespace {

// PWL and general constraints come into a problem through the file extension lines.
class ConstructsTest : public ProbTest {
  protected:
    // Writes a small LP file and reads it back. The extension lines start with a backslash, which
    // marks a comment in LP format. A fatal failure here makes gtest skip the test body, so the
    // tests can rely on two constraints of each kind.
    void SetUp() override {
        ProbTest::SetUp();
        // One file per test and process: CTest runs the cases of this fixture side by side.
        path_ = ::testing::TempDir() + "zlvo_constructs_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                std::to_string(getpid()) + ".lp";
        std::ofstream f(path_);
        f << "\\ ZLVO-EXTENSIONS 2\n"
             "\\ ZLVO PWL p1 x y 3 0 0 1 2 3 2\n"
             "\\ ZLVO PWL p2 y z 2 0 1 5 6\n"
             "\\ ZLVO GENCON g1 0 z 2 x y 1 1.5\n"
             "\\ ZLVO GENCON g2 4 w 1 x 0\n"
             "Maximize\n obj: x + y + z + w\nSubject To\n c1: x + y + z + w <= 40\n"
             "Bounds\n x <= 3\n y <= 9\n z <= 9\n w <= 9\nEnd\n";
        // Closing flushes the stream; the reader opens the file by name and needs its full
        // contents.
        f.close();
        ASSERT_EQ(ZLVOreadprob(p, path_.c_str(), ""), 0) << lasterror();
        ASSERT_EQ(iattr(ZLVO_PWLCONS), 2);
        ASSERT_EQ(iattr(ZLVO_GENCONS), 2);
    }
    void TearDown() override {
        std::remove(path_.c_str());
        ProbTest::TearDown();
    }
    // Set in SetUp and needed again in TearDown to remove the same file.
    std::string path_;
};

TEST_F(ConstructsTest, PwlConstraintsCountThenFill) {
    int64_t np = -1;
    ASSERT_EQ(ZLVOgetpwlcons64_witharraysizes(p, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                              nullptr, 0, 0, &np, 0, 1),
              0);
    // Three points of p1 plus two of p2.
    ASSERT_EQ(np, 5);
    std::vector<int> col(2), res(2);
    std::vector<int64_t> start(3);
    std::vector<double> xv(5), yv(5);
    ASSERT_EQ(ZLVOgetpwlcons64_witharraysizes(p, col.data(), 2, res.data(), 2, start.data(), 3,
                                              xv.data(), 5, yv.data(), 5, np, &np, 0, 1),
              0);
    EXPECT_EQ(col, (std::vector<int>{0, 1}));
    EXPECT_EQ(res, (std::vector<int>{1, 2}));
    // One start per constraint plus the total: p1 owns points 0 to 2 and p2 points 3 and 4.
    EXPECT_EQ(start, (std::vector<int64_t>{0, 3, 5}));
    EXPECT_EQ(xv, (std::vector<double>{0, 1, 3, 0, 5}));
    EXPECT_EQ(yv, (std::vector<double>{0, 2, 2, 1, 6}));
    // The second constraint alone; a capacity over the point arrays is refused.
    ASSERT_EQ(ZLVOgetpwlcons64_witharraysizes(p, nullptr, 0, nullptr, 0, start.data(), 2,
                                              xv.data(), 5, nullptr, 0, 5, &np, 1, 1),
              0);
    EXPECT_EQ(np, 2);
    EXPECT_EQ(xv[1], 5.0);
    std::vector<double> two(2, kGuard);
    EXPECT_EQ(ZLVOgetpwlcons64_witharraysizes(p, nullptr, 0, nullptr, 0, nullptr, 0, two.data(),
                                              2, nullptr, 0, 5, &np, 0, 1),
              ZLVO_RC_INVALID);
    EXPECT_NE(lasterror().find("xval"), std::string::npos) << lasterror();
    EXPECT_EQ(two, std::vector<double>(2, kGuard));
    // Two constraints are requested but the column array holds one, which is refused even with a
    // point capacity of 0.
    EXPECT_EQ(ZLVOgetpwlcons64_witharraysizes(p, col.data(), 1, nullptr, 0, nullptr, 0, nullptr,
                                              0, nullptr, 0, 0, &np, 0, 1),
              ZLVO_RC_INVALID);
}

// Columns and values are two separate lists, each with its own starts, capacity and count. g1
// takes x, y and the constant 1.5, while g2 takes x alone, giving 3 columns and 1 value in total.
TEST_F(ConstructsTest, GeneralConstraintsCountThenFill) {
    int64_t nc = -1, nv = -1;
    ASSERT_EQ(ZLVOgetgencons64_witharraysizes(p, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, 0,
                                              &nc, nullptr, 0, nullptr, 0, 0, &nv, 0, 1),
              0);
    ASSERT_EQ(nc, 3);
    ASSERT_EQ(nv, 1);
    std::vector<int> type(2), res(2), cols(3);
    std::vector<int64_t> cs(3), vs(3);
    std::vector<double> vals(1);
    ASSERT_EQ(ZLVOgetgencons64_witharraysizes(p, type.data(), 2, res.data(), 2, cs.data(), 3,
                                              cols.data(), 3, nc, &nc, vs.data(), 3, vals.data(),
                                              1, nv, &nv, 0, 1),
              0);
    EXPECT_EQ(type, (std::vector<int>{0, 4}));
    EXPECT_EQ(res, (std::vector<int>{2, 3}));
    EXPECT_EQ(cs, (std::vector<int64_t>{0, 2, 3}));
    EXPECT_EQ(cols, (std::vector<int>{0, 1, 0}));
    // g2 has no values, so its start equals the closing total of 1.
    EXPECT_EQ(vs, (std::vector<int64_t>{0, 1, 1}));
    EXPECT_EQ(vals, std::vector<double>{1.5});
    // Capacities beyond the arrays given, and start arrays one short: refused.
    EXPECT_EQ(ZLVOgetgencons64_witharraysizes(p, nullptr, 0, nullptr, 0, nullptr, 0, cols.data(),
                                              2, 3, &nc, nullptr, 0, nullptr, 0, 0, &nv, 0, 1),
              ZLVO_RC_INVALID);
    // Two constraints need three value starts and the array has two; the message must name that
    // array.
    EXPECT_EQ(ZLVOgetgencons64_witharraysizes(p, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, 0,
                                              &nc, vs.data(), 2, nullptr, 0, 0, &nv, 0, 1),
              ZLVO_RC_INVALID);
    EXPECT_NE(lasterror().find("valstart"), std::string::npos) << lasterror();
}

// The constructs: y = f1(x) through (0,0), (1,2), (3,2); z = f2(y) = 1 + y; z = max(x, y, 1.5);
// w = |x|.
TEST_F(ConstructsTest, ALoadedMipSolutionMustSatisfyTheConstructs) {
    int status = 5;
    double maxFails[] = {2, 2, 3, 2};  // both PWLs hold, max(2, 2, 1.5) = 2 is not z
    ASSERT_EQ(ZLVOloadmipsol_witharraysizes(p, maxFails, 4, &status), 0);
    EXPECT_EQ(status, -1);
    // Here y = 2 * 0.25, z = 1 + 0.5 and max(0.25, 0.5, 1.5) = 1.5 all hold, so only w = 1 against
    // |0.25| is wrong.
    double absFails[] = {0.25, 0.5, 1.5, 1};
    ASSERT_EQ(ZLVOloadmipsol_witharraysizes(p, absFails, 4, &status), 0);
    EXPECT_EQ(status, -1);
    double pwlFails[] = {0.25, 0.6, 1.6, 0.25};  // f1(0.25) = 0.5
    ASSERT_EQ(ZLVOloadmipsol_witharraysizes(p, pwlFails, 4, &status), 0);
    EXPECT_EQ(status, -1);
    // The vector from the absolute-value case with w corrected to 0.25; every construct now holds,
    // and the row sum of 2.5 is well under 40.
    double fits[] = {0.25, 0.5, 1.5, 0.25};
    ASSERT_EQ(ZLVOloadmipsol_witharraysizes(p, fits, 4, &status), 0);
    EXPECT_EQ(status, 0);
}

}  // namespace
