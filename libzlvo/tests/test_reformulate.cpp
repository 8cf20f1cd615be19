// Solves of models with sets, indicators and partially integer columns, which the solve
// reformulates on a working copy: known optima, results over the user's columns and rows
// only, and the user's model untouched.
#include <functional>

#include "fixture.h"
#include "model_builder.h"

namespace {

using Row = TestModel::Row;

void add_set(ZLVOprob p, char type, std::vector<int> cols, std::vector<double> ref) {
    int64_t start = 0;
    ASSERT_EQ(ZLVOaddsets64(p, 1, int64_t(cols.size()), &type, &start, cols.data(), ref.data()),
              0);
}

void set_indicator(ZLVOprob p, int row, int col, int comp) {
    ASSERT_EQ(ZLVOsetindicators(p, 1, &row, &col, &comp), 0);
}

struct Case {
    const char *name;
    TestModel model;
    std::function<void(ZLVOprob)> extra;
    double objval;
    std::vector<double> x;
};

const std::vector<Case> &cases() {
    static const std::vector<Case> all = {
        // Piecewise-linear y(x) through (0,0) (1,5) (2,1) (3,9) at x = 1.5: the SOS2 keeps the
        // weights on one segment (y = 3); without it 0.75 (1,5) + 0.25 (3,9) gives 6.
        {"sos2 interpolation",
         TestModel{{0, 5, 1, 9}, {}, {1, 1, 1, 1}, "", {
             {'E', 1, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
             {'E', 1.5, {{1, 1}, {2, 2}, {3, 3}}}}, -1},
         [](ZLVOprob p) { add_set(p, '2', {3, 1, 0, 2}, {3, 1, 0, 2}); },
         3.0, {0, 0.5, 0.5, 0}},
        // max x0 + 2 x1 + 3 x2 with x0 + x1 + x2 <= 4, each <= 3: SOS1 leaves x2 = 3 alone.
        {"sos1",
         TestModel{{1, 2, 3}, {}, {3, 3, 3}, "", {{'L', 4, {{0, 1}, {1, 1}, {2, 1}}}}, -1},
         [](ZLVOprob p) { add_set(p, '1', {0, 1, 2}, {1, 2, 3}); },
         9.0, {0, 0, 3}},
        // A column named twice in a set is one member: x0 = 3 alone.
        {"sos1 column twice",
         TestModel{{3, 1}, {}, {3, 3}, "", {{'L', 4, {{0, 1}, {1, 1}}}}, -1},
         [](ZLVOprob p) { add_set(p, '1', {0, 1, 0}, {1, 2, 3}); },
         9.0, {3, 0}},
        // x0 + x1 >= 1 while b = 0 (complement -1); b costs 0.5 < 1: b = 1, x = 0.
        {"indicator on zero",
         TestModel{{1, 1, 0.5}, {}, {5, 5, 1}, "CCB", {{'G', 1, {{0, 1}, {1, 1}}}}},
         [](ZLVOprob p) { set_indicator(p, 0, 2, -1); },
         0.5, {0, 0, 1}},
        // x0 - x1 = 2 while b = 1, max x1 + 3 b - x0 over [0,4]^2: b = 1 gives 3 - 2 = 1, b = 0
        // gives 4: the row is not enforced.
        {"equality indicator",
         TestModel{{-1, 1, 3}, {}, {4, 4, 1}, "CCB", {{'E', 2, {{0, 1}, {1, -1}}}}, -1},
         [](ZLVOprob p) { set_indicator(p, 0, 2, 1); },
         4.0, {0, 4, 0}},
        // Partially integer x0 with limit 3 on [0, 10]: max x0 with x0 <= 2.5 gives 2.
        {"partially integer",
         TestModel{{1}, {}, {10}, "P", {{'L', 2.5, {{0, 1}}}}, -1},
         [](ZLVOprob p) {
             int c = 0;
             double lim = 3;
             ASSERT_EQ(ZLVOchgglblimit(p, 1, &c, &lim), 0);
         },
         2.0, {2}},
    };
    return all;
}

struct ReformulateTest : ProbTest, ::testing::WithParamInterface<size_t> {};

TEST_P(ReformulateTest, SolvesToTheKnownOptimumOverTheUsersModel) {
    const Case &tc = cases()[GetParam()];
    load_model(p, tc.model);
    tc.extra(p);
    const int cols = iattr(ZLVO_COLS), rows = iattr(ZLVO_ROWS), sets = iattr(ZLVO_SETS);
    int solvestatus = -1, solstatus = -1;
    ASSERT_EQ(ZLVOoptimize(p, "", &solvestatus, &solstatus), 0) << lasterror();
    EXPECT_EQ(solstatus, ZLVO_SOLSTATUS_OPTIMAL);
    double obj = 0;
    ASSERT_EQ(ZLVOgetdblattrib(p, ZLVO_OBJVAL, &obj), 0);
    EXPECT_NEAR(obj, tc.objval, 1e-6);
    int st = 0;
    std::vector<double> x = get_vec(p, ZLVOgetsolution, cols, &st);
    ASSERT_EQ(x.size(), tc.x.size());
    for (size_t j = 0; j < x.size(); ++j) EXPECT_NEAR(x[j], tc.x[j], 1e-6) << j;
    // The working model's columns and rows are not the user's.
    double extra = 0;
    EXPECT_EQ(ZLVOgetsolution(p, &st, &extra, cols, cols), ZLVO_RC_RANGE);
    EXPECT_EQ(ZLVOgetslacks(p, &st, &extra, rows, rows), ZLVO_RC_RANGE);
    get_vec(p, ZLVOgetslacks, rows, &st);
    EXPECT_EQ(st, ZLVO_SOLSTATUS_OPTIMAL);
    EXPECT_EQ(iattr(ZLVO_COLS), cols);
    EXPECT_EQ(iattr(ZLVO_ROWS), rows);
    EXPECT_EQ(iattr(ZLVO_SETS), sets);
    // A second solve of the unchanged model finds the same.
    ASSERT_EQ(ZLVOoptimize(p, "", &solvestatus, &solstatus), 0) << lasterror();
    ASSERT_EQ(ZLVOgetdblattrib(p, ZLVO_OBJVAL, &obj), 0);
    EXPECT_NEAR(obj, tc.objval, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReformulateTest, ::testing::Range(size_t(0), cases().size()),
                         [](const ::testing::TestParamInfo<size_t> &i) {
                             std::string n = cases()[i.param].name;
                             for (char &c : n)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

}  // namespace
