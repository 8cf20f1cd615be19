// Loaders and edits in their _witharraysizes forms: hostile counts are refused before anything
// is read and leave the model as it was; bases round-trip into warm starts; directives follow
// their columns and sets.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fixture.h"
#include "model_builder.h"
#include "zlvo.h"
#include "zlvo_ids.h"

namespace {

// max x + y  s.t.  x + 2y <= 4,  3x + y <= 6,  0 <= x, y <= 10: optimum (1.6, 1.2).
using Lp = ColumnLp;

// Wraps the small two-column LP. load() can misstate chosen array sizes, and solve_lp() reveals
// which model the problem really holds.
class LoaderTest : public ProbTest {
  protected:
    // A negative size stands for the true one: 3 starts for 2 columns, 4 row indices, 2 right-hand
    // sides. A test passes another number to lie about one array while the data itself stays
    // whole.
    int load(Lp &m, int64_t start_n = -1, int64_t rowind_n = -1, int64_t rhs_n = -1) {
        return ZLVOloadlp64_witharraysizes(
            p, "lp", 2, 2, m.rowtype.data(), 2, m.rhs.data(), rhs_n < 0 ? 2 : rhs_n, nullptr, 0,
            m.obj.data(), 2, m.start.data(), start_n < 0 ? 3 : start_n, nullptr, 0,
            m.rowind.data(), rowind_n < 0 ? 4 : rowind_n, m.coef.data(), 4, m.lb.data(), 2,
            m.ub.data(), 2);
    }
    double solve_lp() {
        // load() passes no objective sense, so maximisation is set before each solve and not just
        // once.
        EXPECT_EQ(ZLVOchgobjsense(p, -1), 0);
        EXPECT_EQ(ZLVOlpoptimize(p, ""), 0);
        double v = 0;
        EXPECT_EQ(ZLVOgetdblattrib(p, ZLVO_LPOBJVAL, &v), 0);
        return v;
    }
};

TEST_F(LoaderTest, HostileCountsAreRefusedAndLeaveTheModel) {
    Lp m;
    ASSERT_EQ(load(m), 0);
    struct Case {
        const char *name;
        int64_t start_n, rowind_n, rhs_n;
    };
    // Both 2 and 4 are refused where 3 starts are due, so the size has to match exactly; being
    // large enough is not sufficient.
    for (const Case &c : {Case{"short start", 2, -1, -1}, Case{"long start", 4, -1, -1},
                          Case{"short rowind", -1, 3, -1}, Case{"odd rhs", -1, -1, 1}}) {
        SCOPED_TRACE(c.name);
        Lp bad;
        // Makes a wrongly accepted load visible: with both rows as 'G' the maximum would be 10 +
        // 10 = 20 at the upper bounds, not 1.6 + 1.2 = 2.8.
        bad.rowtype = {'G', 'G'};
        EXPECT_EQ(load(bad, c.start_n, c.rowind_n, c.rhs_n), ZLVO_RC_INVALID);
        EXPECT_EQ(lasterror().rfind("ZLVOloadlp64_witharraysizes: ", 0), 0u);
    }
    EXPECT_DOUBLE_EQ(solve_lp(), 2.8);
}

TEST_F(LoaderTest, BasisRoundTripIsAWarmStartOfNoIterations) {
    Lp m;
    ASSERT_EQ(load(m), 0);
    EXPECT_DOUBLE_EQ(solve_lp(), 2.8);
    std::vector<int> rows(2), cols(2);
    ASSERT_EQ(ZLVOgetbasis_witharraysizes(p, rows.data(), 2, cols.data(), 2), 0);
    // Status 1 is basic. At the optimum (1.6, 1.2) both columns lie strictly between their bounds
    // 0 and 10, so both must be in the basis.
    EXPECT_EQ(cols, (std::vector<int>{1, 1}));
    // A reload drops the basis; the one read back restores the warm start.
    ASSERT_EQ(load(m), 0);
    EXPECT_EQ(ZLVOgetbasis_witharraysizes(p, rows.data(), 2, cols.data(), 2), ZLVO_RC_NOTAVAIL);
    // Loads the arrays filled before the reload, so the refused read just above must not have
    // written to them.
    ASSERT_EQ(ZLVOloadbasis_witharraysizes(p, rows.data(), 2, cols.data(), 2), 0);
    EXPECT_DOUBLE_EQ(solve_lp(), 2.8);
    // Starting from the optimal basis leaves the simplex nothing to do; a dropped basis would show
    // up as iterations.
    EXPECT_EQ(iattr(ZLVO_SIMPLEXITER), 0);
}

TEST_F(LoaderTest, BasisValueIsOneEntryOfTheBasis) {
    Lp m;
    ASSERT_EQ(load(m), 0);
    int rs = -7, cs = -7;
    EXPECT_EQ(ZLVOgetbasisval(p, 0, 0, &rs, &cs), ZLVO_RC_NOTAVAIL);
    EXPECT_DOUBLE_EQ(solve_lp(), 2.8);
    std::vector<int> rows(2), cols(2);
    ASSERT_EQ(ZLVOgetbasis_witharraysizes(p, rows.data(), 2, cols.data(), 2), 0);
    for (int i = 0; i < 2; ++i) {
        // Asks for the pairs (0, 1) and (1, 0), so row and column index differ in each call and
        // must be handled separately.
        ASSERT_EQ(ZLVOgetbasisval(p, i, 1 - i, &rs, &cs), 0);
        EXPECT_EQ(rs, rows[size_t(i)]);
        EXPECT_EQ(cs, cols[size_t(1 - i)]);
    }
    // An index is read only for the status asked for, and must lie in range.
    cs = -7;
    ASSERT_EQ(ZLVOgetbasisval(p, 1, -1, &rs, nullptr), 0);
    EXPECT_EQ(rs, rows[1]);
    EXPECT_EQ(ZLVOgetbasisval(p, 2, 0, &rs, &cs), ZLVO_RC_RANGE);
    EXPECT_EQ(ZLVOgetbasisval(p, 0, -1, &rs, &cs), ZLVO_RC_RANGE);
    // The valid row index does not rescue the call: column -1 fails the range check and the column
    // status keeps its marker -7.
    EXPECT_EQ(cs, -7);
}

TEST_F(LoaderTest, DeletesOfRepeatedIndicesRemoveEachEntityOnce) {
    Lp m;
    ASSERT_EQ(load(m), 0);
    // Row 1 three times: one of the two rows goes, and the repeats must not remove the other.
    int rows[] = {1, 1, 1};
    ASSERT_EQ(ZLVOdelrows_witharraysizes(p, 3, rows, 3), 0);
    EXPECT_EQ(iattr(ZLVO_ROWS), 1);
    // A count of 2 with an array size of 1 is refused as invalid. Row 1 no longer exists by now
    // either, yet the size mismatch decides the code.
    EXPECT_EQ(ZLVOdelrows_witharraysizes(p, 2, rows, 1), ZLVO_RC_INVALID);
    EXPECT_EQ(iattr(ZLVO_ROWS), 1);
}

TEST_F(LoaderTest, GeneralConstraintsAreStoredAllOrNothing) {
    Lp m;
    ASSERT_EQ(load(m), 0);
    // Two constraints: type 0 makes column 0 the maximum of column 1 and a constant, type 4 makes
    // column 1 the absolute value of column 0.
    int type[] = {0, 4}, res[] = {0, 1}, cols[] = {1, 0};
    int64_t cs[] = {0, 1}, vs[] = {0, 1};
    double val[] = {2.0};
    // The abs constraint must not take values: nothing is added.
    int64_t vs_bad[] = {0, 1};
    // The value starts are the same in both calls; the total makes the difference. With 2 values
    // the second constraint owns entry 1 (3.0), with 1 value its range is empty.
    double val2[] = {2.0, 3.0};
    EXPECT_EQ(ZLVOaddgencons64_witharraysizes(p, 2, 2, 2, type, 2, res, 2, cs, 2, cols, 2, vs_bad,
                                              2, val2, 2),
              ZLVO_RC_INVALID);
    EXPECT_EQ(iattr(ZLVO_GENCONS), 0);
    ASSERT_EQ(ZLVOaddgencons64_witharraysizes(p, 2, 2, 1, type, 2, res, 2, cs, 2, cols, 2, vs, 2,
                                              val, 1),
              0);
    EXPECT_EQ(iattr(ZLVO_GENCONS), 2);
    // A deleted resultant takes its constraint along; a maximum keeps its constant.
    int del = 1;
    ASSERT_EQ(ZLVOdelcols_witharraysizes(p, 1, &del, 1), 0);
    EXPECT_EQ(iattr(ZLVO_GENCONS), 1);
}

TEST_F(LoaderTest, DirectivesFollowTheirColumnsAndSets) {
    Lp m;
    ASSERT_EQ(load(m), 0);
    char t = '1';
    int64_t start = 0;
    int members[] = {0, 1};
    double ref[] = {1, 2};
    ASSERT_EQ(ZLVOaddsets64(p, 1, 2, &t, &start, members, ref), 0);
    ASSERT_EQ(ZLVOaddsets64(p, 1, 2, &t, &start, members, ref), 0);
    // Non-negative entries are columns and negative ones sets, with set k coded as -(k + 1):
    // column 1, set 0 and set 1, with priorities 3, 4 and 5.
    int cols[] = {1, -1, -2};
    int prio[] = {3, 4, 5};
    ASSERT_EQ(ZLVOloaddirs_witharraysizes(p, 3, cols, 3, prio, 3, nullptr, 0, nullptr, 0, nullptr,
                                          0),
              0);
    int del = 0;
    ASSERT_EQ(ZLVOdelsets_witharraysizes(p, 1, &del, 1), 0);  // set 1 becomes set 0
    ASSERT_EQ(ZLVOdelcols_witharraysizes(p, 1, &del, 1), 0);  // column 1 becomes column 0
    int n = -1;
    // With null arrays the call only returns the number of directives: 2 of 3 remain, since the
    // one with priority 4 went with set 0.
    ASSERT_EQ(ZLVOgetdirs_witharraysizes(p, &n, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                         nullptr, 0),
              0);
    ASSERT_EQ(n, 2);
    std::vector<int> c(2), pr(2);
    std::vector<char> d(2);
    ASSERT_EQ(ZLVOgetdirs_witharraysizes(p, &n, c.data(), 2, pr.data(), 2, d.data(), 2, nullptr,
                                         0, nullptr, 0),
              0);
    // Column 1 moved to 0 and set 1 moved to 0, which is coded -1. Their priorities 3 and 5 must
    // move along unchanged.
    EXPECT_EQ(c, (std::vector<int>{0, -1}));
    EXPECT_EQ(pr, (std::vector<int>{3, 5}));
    EXPECT_EQ(d, (std::vector<char>{'N', 'N'}));
}

}  // namespace
