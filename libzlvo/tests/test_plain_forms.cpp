// The plain forms of loaders and count-then-fill getters (no array sizes): they take the
// lengths their counts imply, load and report exactly what the array-size forms do, clamp
// what they write to the caller's capacity and refuse negative counts read from the caller's
// arrays before anything changes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fixture.h"
#include "model_builder.h"
#include "zlvo.h"
#include "zlvo_ids.h"

namespace {

// Drives the plain-form calls on small models and compares what comes back with values worked out
// by hand. PlainTest gives its tests a 2 by 2 LP through load_lp and an objective value through
// solve, while PlainGetterTest builds a richer model before each of its tests. The getter tests
// first call with null arrays to learn the counts, then fill buffers preset to -1, 'x' or kCanary,
// so an entry the call did not write keeps its preset. Refused calls are checked by return code
// and often also by the function name that opens the last error.
constexpr double kCanary = -777.0;

using Head = ColumnLp;

class PlainTest : public ProbTest {
  protected:
    // Sets the sense to -1 on every call, so the result is a maximum whatever sense was in force
    // before; a test that minimises has to call the optimizer itself. The checks are EXPECT
    // because a fatal ASSERT works only in functions that return void.
    double solve(const char *flags = "") {
        EXPECT_EQ(ZLVOchgobjsense(p, -1), 0);
        int solvestatus = 0, solstatus = 0;
        EXPECT_EQ(ZLVOoptimize(p, flags, &solvestatus, &solstatus), 0);
        double v = 0;
        EXPECT_EQ(ZLVOgetdblattrib(p, ZLVO_OBJVAL, &v), 0);
        return v;
    }
    // Passes null for collen, so h.start needs one entry more than there are columns: its last
    // entry is the only source for the number of coefficients. The return code goes back to the
    // caller, which can then stop with ASSERT.
    int load_lp(Head &h) {
        return ZLVOloadlp64(p, "lp", 2, 2, h.rowtype.data(), h.rhs.data(), nullptr, h.obj.data(),
                            h.start.data(), nullptr, h.rowind.data(), h.coef.data(), h.lb.data(),
                            h.ub.data());
    }
    // rfind with position 0 is a prefix test. The colon belongs to the prefix, so an error raised
    // under a longer name, such as one ending in _witharraysizes, does not match.
    bool error_names(const char *fn) {
        return lasterror().rfind(std::string(fn) + ": ", 0) == 0;
    }
};

TEST_F(PlainTest, LoadersLoadTheModelTheirCountsDescribe) {
    Head h;
    ASSERT_EQ(load_lp(h), 0);
    EXPECT_DOUBLE_EQ(solve(), 2.8);

    // collen given: one start per column, the last column ends at start + collen.
    const int64_t start2[] = {0, 2};
    // With these lengths the last column ends at 2 + 2 = 4, so start2 needs no third entry. Row
    // types and lower bounds are null in the call below, and the optimum must still be 2.8, so the
    // defaults have to describe the same feasible region.
    const int collen[] = {2, 2};
    ASSERT_EQ(ZLVOloadlp64(p, "lp", 2, 2, nullptr, h.rhs.data(), nullptr, h.obj.data(), start2,
                           collen, h.rowind.data(), h.coef.data(), nullptr, h.ub.data()),
              0);
    EXPECT_DOUBLE_EQ(solve(), 2.8);

    // Entities and one set: both columns integer.
    const char ctype[] = {'I', 'I'};
    // Two entities are announced by count, while the set's members are counted by the start array:
    // sstart has one entry more than there are sets, and its last value, 2, is the length of scols
    // and sref.
    const int ent[] = {0, 1};
    const char stype[] = {'1'};
    const int64_t sstart[] = {0, 2};
    const int scols[] = {0, 1};
    const double sref[] = {1, 2};
    ASSERT_EQ(ZLVOloadmip64(p, "mip", 2, 2, h.rowtype.data(), h.rhs.data(), nullptr, h.obj.data(),
                            h.start.data(), nullptr, h.rowind.data(), h.coef.data(), h.lb.data(),
                            h.ub.data(), 2, 1, ctype, ent, nullptr, stype, sstart, scols, sref),
              0);
    EXPECT_EQ(iattr(ZLVO_MIPENTS), 2);
    EXPECT_EQ(iattr(ZLVO_SETS), 1);
    EXPECT_EQ(iattr(ZLVO_SETMEMBERS), 2);
    // Integer columns bring the optimum down from 2.8 to 2.0, which shows that the entities
    // reached the solve and were not merely counted.
    EXPECT_DOUBLE_EQ(solve(), 2.0);

    // Quadratic objective: min x^2 + y^2 - 2x - 4y (objective form, 2 on the diagonal): the
    // row x + 2y <= 4 cuts the free minimum (1, 2) off; optimum at (0.8, 1.6).
    const int q1[] = {0, 1}, q2[] = {0, 1};
    // In the objective form a diagonal 2 stands for 1 times the square. At (0.8, 1.6) the value is
    // 0.64 + 2.56 - 1.6 - 6.4 = -4.8, the number expected below.
    const double qv[] = {2, 2};
    const double cobj[] = {-2, -4};
    ASSERT_EQ(ZLVOloadqp64(p, "qp", 2, 2, h.rowtype.data(), h.rhs.data(), nullptr, cobj,
                           h.start.data(), nullptr, h.rowind.data(), h.coef.data(), h.lb.data(),
                           h.ub.data(), 2, q1, q2, qv),
              0);
    EXPECT_EQ(iattr(ZLVO_QELEMS), 2);
    // This model is minimised, so solve() cannot be used here: it would switch the sense to -1.
    ASSERT_EQ(ZLVOchgobjsense(p, 1), 0);
    int ss = 0, sol = 0;
    ASSERT_EQ(ZLVOoptimize(p, "", &ss, &sol), 0);
    double v = 0;
    ASSERT_EQ(ZLVOgetdblattrib(p, ZLVO_OBJVAL, &v), 0);
    EXPECT_NEAR(v, -4.8, 1e-6);

    // Quadratic rows, terms of the listed rows one after the other (row form).
    const int qrows[] = {1, 0};
    // The counts split the term arrays in the order of qrows, not by row number: row 1 takes the
    // first term, (0,1) with 3, and row 0 takes the next two, (0,0) and (1,1) with 1 each. The
    // array length is their sum, 3.
    const int64_t nq[] = {1, 2};
    const int r1[] = {0, 0, 1}, r2[] = {1, 0, 1};
    const double rv[] = {3, 1, 1};
    ASSERT_EQ(ZLVOloadqcqp64(p, "qcqp", 2, 2, h.rowtype.data(), h.rhs.data(), nullptr,
                             h.obj.data(), h.start.data(), nullptr, h.rowind.data(), h.coef.data(),
                             h.lb.data(), h.ub.data(), 0, nullptr, nullptr, nullptr, 2, qrows, nq,
                             r1, r2, rv),
              0);
    EXPECT_EQ(iattr(ZLVO_QCONSTRAINTS), 2);
    // The loader was given no objective terms, and ZLVO_QELEMS stays 0 although two rows are
    // quadratic: this attribute leaves the terms of rows out.
    EXPECT_EQ(iattr(ZLVO_QELEMS), 0);
    double c = 0;
    // Coefficient 3 on row 1 and 1 on row 0 prove the split; had the terms been dealt out by
    // ascending row number, row 0 would have received the 3.
    ASSERT_EQ(ZLVOgetqrowcoeff(p, 1, 0, 1, &c), 0);
    EXPECT_EQ(c, 3.0);
    ASSERT_EQ(ZLVOgetqrowcoeff(p, 0, 1, 1, &c), 0);
    EXPECT_EQ(c, 1.0);

    // One entity is announced although ctype and ent hold two, so just the first is taken. With
    // zero sets, all four set arrays may be null.
    ASSERT_EQ(ZLVOloadmiqp64(p, "miqp", 2, 2, h.rowtype.data(), h.rhs.data(), nullptr, cobj,
                             h.start.data(), nullptr, h.rowind.data(), h.coef.data(), h.lb.data(),
                             h.ub.data(), 2, q1, q2, qv, 1, 0, ctype, ent, nullptr, nullptr,
                             nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(iattr(ZLVO_MIPENTS), 1);
    EXPECT_EQ(iattr(ZLVO_QELEMS), 2);
    // Objective terms, row terms, entities and a set go in together, so each count has to be
    // matched with its own arrays. The attributes below would expose a mix-up: 2 entities, 1 set,
    // 2 quadratic rows and 2 objective terms.
    ASSERT_EQ(ZLVOloadmiqcqp64(p, "miqcqp", 2, 2, h.rowtype.data(), h.rhs.data(), nullptr,
                               h.obj.data(), h.start.data(), nullptr, h.rowind.data(),
                               h.coef.data(), h.lb.data(), h.ub.data(), 2, q1, q2, qv, 2, qrows, nq,
                               r1, r2, rv, 2, 1, ctype, ent, nullptr, stype, sstart, scols, sref),
              0);
    EXPECT_EQ(iattr(ZLVO_MIPENTS), 2);
    EXPECT_EQ(iattr(ZLVO_SETS), 1);
    EXPECT_EQ(iattr(ZLVO_QCONSTRAINTS), 2);
    EXPECT_EQ(iattr(ZLVO_QELEMS), 2);
    char name[1026];
    ASSERT_EQ(ZLVOgetprobname(p, name), 0);
    // Each load replaces the problem's name along with its contents, so the name of the last load
    // is the one left.
    EXPECT_STREQ(name, "miqcqp");
}

TEST_F(PlainTest, LoadersRefuseNegativeCountsReadFromTheirArraysAndKeepTheModel) {
    Head h;
    ASSERT_EQ(load_lp(h), 0);
    // The last start is the implied coefficient count, here -1. It must be refused before it is
    // used as an array length.
    const int64_t badstart[] = {0, 2, -1};
    EXPECT_EQ(ZLVOloadlp64(p, "bad", 2, 2, nullptr, nullptr, nullptr, nullptr, badstart, nullptr,
                           h.rowind.data(), h.coef.data(), nullptr, nullptr),
              ZLVO_RC_INVALID);
    EXPECT_TRUE(error_names("ZLVOloadlp64")) << lasterror();
    // A column that reaches beyond the coefficients the start array announces.
    const int64_t overlong[] = {0, 5, 4};
    EXPECT_EQ(ZLVOloadlp64(p, "bad", 2, 2, nullptr, nullptr, nullptr, nullptr, overlong, nullptr,
                           h.rowind.data(), h.coef.data(), nullptr, nullptr),
              ZLVO_RC_INVALID);
    // A start near the top of the 64-bit range with collen: the column's end overflows and is
    // refused.
    const int64_t huge[] = {INT64_MAX - 1, 0};
    const int lens[] = {5, 0};
    EXPECT_EQ(ZLVOloadlp64(p, "bad", 2, 2, nullptr, nullptr, nullptr, nullptr, huge, lens,
                           h.rowind.data(), h.coef.data(), nullptr, nullptr),
              ZLVO_RC_INVALID);
    EXPECT_EQ(ZLVOloadlp64(p, "bad", -1, 2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr),
              ZLVO_RC_INVALID);
    const int qrows[] = {0};
    // A negative term count for a single row is refused. The term arrays are null here, so the
    // count has to be judged before any term is read.
    const int64_t nq[] = {-3};
    EXPECT_EQ(ZLVOloadqcqp64(p, "bad", 2, 2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1,
                             qrows, nq, nullptr, nullptr, nullptr),
              ZLVO_RC_INVALID);
    EXPECT_TRUE(error_names("ZLVOloadqcqp64")) << lasterror();
    const char stype[] = {'1'};
    // The last set start plays the same part as the last column start: it implies -2 members.
    const int64_t sstart[] = {0, -2};
    EXPECT_EQ(ZLVOloadmip64(p, "bad", 2, 2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, 0, 1, nullptr, nullptr, nullptr,
                            stype, sstart, nullptr, nullptr),
              ZLVO_RC_INVALID);
    // Quadratic terms announced but not given.
    EXPECT_EQ(ZLVOloadqp64(p, "bad", 2, 2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, 2, nullptr, nullptr, nullptr),
              ZLVO_RC_INVALID);
    // All the calls above were refused, so the problem must still be the one from load_lp, with
    // its 2 rows and its optimum of 2.8.
    EXPECT_EQ(iattr(ZLVO_ROWS), 2);
    EXPECT_DOUBLE_EQ(solve(), 2.8);
}

// A model with every kind of list the plain getters read: 2 rows over 3 columns, a quadratic
// objective and row, 2 PWL and 2 general constraints.
class PlainGetterTest : public PlainTest {
  protected:
    // Columns come first because everything added afterwards refers to them by index, and the rows
    // come before the quadratic terms that are attached to row 1. The getter tests depend on these
    // exact numbers, so a change here changes their expected values.
    void SetUp() override {
        PlainTest::SetUp();
        add_cols(3);
        const char rt[] = {'L', 'G'};
        const double rhs[] = {10, 1};
        // The adders are told the number of elements, 5, so their start arrays need no closing
        // entry. Row 0 gets columns 0, 1, 2 with 1, 2, 3 and row 1 gets columns 1, 2 with 4, 5.
        const int64_t start[] = {0, 3};
        const int cols[] = {0, 1, 2, 1, 2};
        const double vals[] = {1, 2, 3, 4, 5};
        ASSERT_EQ(ZLVOaddrows64(p, 2, 5, rt, rhs, nullptr, start, cols, vals), 0);
        const int q1[] = {0, 0, 2}, q2[] = {0, 1, 2};
        const double qv[] = {1, 2, 3};
        ASSERT_EQ(ZLVOchgmqobj64(p, 3, q1, q2, qv), 0);
        // Row 1 shares the arrays of the objective but takes only the first two terms, (0,0) and
        // (0,1); the objective takes all three.
        ASSERT_EQ(ZLVOaddqmatrix64(p, 1, 2, q1, q2, qv), 0);
        const int pcol[] = {0, 1}, pres[] = {2, 2};
        // The first constraint owns points 0 and 1, the second points 2 to 4: (0,5), (2,6) and
        // (4,7).
        const int64_t pstart[] = {0, 2};
        const double px[] = {0, 1, 0, 2, 4}, py[] = {0, 1, 5, 6, 7};
        ASSERT_EQ(ZLVOaddpwlcons64(p, 2, 5, pcol, pres, pstart, px, py), 0);
        const int gtype[] = {0, 4}, gres[] = {2, 1};
        // The first constraint owns columns 0 and 1 and the single value 3.5. The second owns one
        // column and no value, since its value start, 1, equals the total.
        const int64_t gcs[] = {0, 2}, gvs[] = {0, 1};
        const int gcols[] = {0, 1, 0};
        const double gvals[] = {3.5};
        ASSERT_EQ(ZLVOaddgencons64(p, 2, 3, 1, gtype, gres, gcs, gcols, gvs, gvals), 0);
    }
};

TEST_F(PlainGetterTest, CompressedGettersCountThenFillWithinTheCapacity) {
    // Count call: only the count. Fill call with a capacity (at most the count): the first
    // entries, nothing written beyond them, and every start of the whole listing (the last
    // one the count), from which a caller sizes its arrays. The quadratic
    // objective comes column-wise, each pair once: column 0 holds (0,0) and (1,0).
    using Getter = int (*)(ZLVOprob, int64_t *, int *, double *, int64_t, int64_t *, int, int);
    // start, idx and val hold the whole expected buffer after the fill, including entries that
    // must stay untouched; their sizes also set the sizes of the buffers.
    struct Case {
        const char *name;
        Getter get;
        int first, last;
        int64_t count, cap;
        std::vector<int64_t> start;
        std::vector<int> idx;
        std::vector<double> val;
    };
    // For "rows" the capacity is 4 of 5, so the fifth index stays -1 and the fifth value kCanary,
    // while the starts still end at 5. For "qobj" column 1 is empty, giving starts 0, 2, 2, 3,
    // because the pair (0,1) is already listed under column 0.
    const Case cases[] = {
        {"rows", ZLVOgetrows64, 0, 1, 5, 4, {0, 3, 5}, {0, 1, 2, 1, -1}, {1, 2, 3, 4, kCanary}},
        {"cols", ZLVOgetcols64, 1, 2, 4, 4, {0, 2, 4}, {0, 1, 0, 1}, {2, 4, 3, 5}},
        {"qobj", ZLVOgetmqobj64, 0, 2, 3, 3, {0, 2, 2, 3}, {0, 1, 2}, {1, 2, 3}},
    };
    int64_t n = -1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.get(p, nullptr, nullptr, nullptr, 0, &n, c.first, c.last), 0);
        EXPECT_EQ(n, c.count);
        // The presets differ from every expected written value, so both a missing write and a
        // write past the capacity show up in the comparisons.
        std::vector<int64_t> start(c.start.size(), -1);
        std::vector<int> idx(c.idx.size(), -1);
        std::vector<double> val(c.val.size(), kCanary);
        ASSERT_EQ(c.get(p, start.data(), idx.data(), val.data(), c.cap, &n, c.first, c.last), 0);
        EXPECT_EQ(n, c.count);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(idx, c.idx);
        EXPECT_EQ(val, c.val);
    }

    std::vector<int> idx;
    std::vector<double> val;
    int n32 = -1;
    ASSERT_EQ(ZLVOgetqrowqmatrix(p, 1, nullptr, nullptr, nullptr, 0, &n32, 0, 2), 0);
    EXPECT_EQ(n32, 2);
    // This getter counts in int rather than int64_t. Three columns need four starts; both terms of
    // row 1 lie in column 0, hence 0, 2, 2, 2 even though the capacity of 1 lets only one term be
    // written.
    std::vector<int> s32(4, -1);
    idx.assign(2, -1);
    val.assign(2, kCanary);
    ASSERT_EQ(ZLVOgetqrowqmatrix(p, 1, s32.data(), idx.data(), val.data(), 1, &n32, 0, 2), 0);
    EXPECT_EQ(s32, (std::vector<int>{0, 2, 2, 2}));
    EXPECT_EQ(idx[0], 0);
    EXPECT_EQ(idx[1], -1);
    // Row -1 is the objective.
    ASSERT_EQ(ZLVOgetqrowqmatrix(p, -1, nullptr, nullptr, nullptr, 0, &n32, 0, 2), 0);
    EXPECT_EQ(n32, 3);

    // Errors: negative capacity, reversed range (nothing written), range and row checks.
    EXPECT_EQ(ZLVOgetrows64(p, nullptr, nullptr, nullptr, -1, &n, 0, 1), ZLVO_RC_INVALID);
    EXPECT_TRUE(error_names("ZLVOgetrows64")) << lasterror();
    ASSERT_EQ(ZLVOgetcols64(p, nullptr, nullptr, nullptr, 0, &n, 2, 1), 0);
    EXPECT_EQ(n, 0);
    // An index outside the model gives ZLVO_RC_RANGE: column 3 of 3 here, row 2 of 2 below. A
    // negative capacity or a null count pointer gives ZLVO_RC_INVALID instead.
    EXPECT_EQ(ZLVOgetcols64(p, nullptr, nullptr, nullptr, 0, &n, 0, 3), ZLVO_RC_RANGE);
    EXPECT_EQ(ZLVOgetmqobj64(p, nullptr, nullptr, nullptr, 0, nullptr, 0, 1), ZLVO_RC_INVALID);
    EXPECT_EQ(ZLVOgetqrowqmatrix(p, 2, nullptr, nullptr, nullptr, 0, &n32, 0, 1), ZLVO_RC_RANGE);
    EXPECT_TRUE(error_names("ZLVOgetqrowqmatrix")) << lasterror();
}

TEST_F(PlainGetterTest, PwlAndGeneralConstraintsCountThenFill) {
    int64_t npoints = -1;
    ASSERT_EQ(ZLVOgetpwlcons64(p, nullptr, nullptr, nullptr, nullptr, nullptr, 0, &npoints, 0, 1),
              0);
    EXPECT_EQ(npoints, 5);
    // The capacity covers only the points. The arrays with one entry per constraint are filled for
    // the whole range, so they need 2 entries each, and the starts one more.
    int col[2], res[2];
    int64_t start[3];
    std::vector<double> x(5, kCanary), y(5, kCanary);
    // Capacity 3 cuts into the second constraint: its first point (0,5) is written, the other two
    // are not, and the count is still 5.
    ASSERT_EQ(ZLVOgetpwlcons64(p, col, res, start, x.data(), y.data(), 3, &npoints, 0, 1), 0);
    EXPECT_EQ(npoints, 5);
    EXPECT_EQ(col[1], 1);
    EXPECT_EQ(res[0], 2);
    EXPECT_EQ(start[0], 0);
    EXPECT_EQ(start[1], 2);
    EXPECT_EQ(start[2], 5);
    EXPECT_EQ(x, (std::vector<double>{0, 1, 0, kCanary, kCanary}));
    EXPECT_EQ(y[2], 5.0);
    EXPECT_EQ(ZLVOgetpwlcons64(p, nullptr, nullptr, nullptr, nullptr, nullptr, -1, &npoints, 0, 1),
              ZLVO_RC_INVALID);
    EXPECT_TRUE(error_names("ZLVOgetpwlcons64")) << lasterror();
    EXPECT_EQ(ZLVOgetpwlcons64(p, nullptr, nullptr, nullptr, nullptr, nullptr, 0, &npoints, 0, 2),
              ZLVO_RC_RANGE);

    // Columns and values are two separate lists, each with its own capacity and count.
    int64_t ncols = -1, nvals = -1;
    ASSERT_EQ(ZLVOgetgencons64(p, nullptr, nullptr, nullptr, nullptr, 0, &ncols, nullptr, nullptr,
                               0, &nvals, 0, 1),
              0);
    EXPECT_EQ(ncols, 3);
    EXPECT_EQ(nvals, 1);
    int type[2], gres[2];
    int64_t cs[3], vs[3];
    std::vector<int> gcols(3, -1);
    double gval = kCanary;
    // The column list is cut at 2 of 3 while the value list fits whole, which shows that each
    // capacity limits its own list only. The starts 0, 2, 3 still describe the uncut columns.
    ASSERT_EQ(ZLVOgetgencons64(p, type, gres, cs, gcols.data(), 2, &ncols, vs, &gval, 1, &nvals,
                               0, 1),
              0);
    EXPECT_EQ(type[0], 0);
    EXPECT_EQ(type[1], 4);
    EXPECT_EQ(gres[1], 1);
    EXPECT_EQ(gcols, (std::vector<int>{0, 1, -1}));
    EXPECT_EQ(cs[0], 0);
    EXPECT_EQ(cs[1], 2);
    EXPECT_EQ(cs[2], 3);
    EXPECT_EQ(vs[2], 1);
    EXPECT_EQ(gval, 3.5);
    // The column capacity is valid here; a negative value capacity alone is enough for a refusal.
    EXPECT_EQ(ZLVOgetgencons64(p, nullptr, nullptr, nullptr, nullptr, 0, &ncols, nullptr, nullptr,
                               -4, &nvals, 0, 1),
              ZLVO_RC_INVALID);
    EXPECT_TRUE(error_names("ZLVOgetgencons64")) << lasterror();
}

TEST_F(PlainGetterTest, NamesEntitiesAndDirectivesCountThenFill) {
    // Two sets named with addsetnames (packed names), read back with the name list.
    const char stype[] = {'1', '2'};
    const int64_t sstart[] = {0, 2};
    const int scols[] = {0, 1, 1, 2};
    const double sref[] = {1, 2, 1, 2};
    ASSERT_EQ(ZLVOaddsets64(p, 2, 4, stype, sstart, scols, sref), 0);
    // Names are packed one after the other, each closed by a zero byte: "s1" takes 3 bytes and
    // "second" 7, which makes the 10 reported below.
    ASSERT_EQ(ZLVOaddsetnames(p, "s1\0second\0", 0, 1), 0);
    int nbytes = -1;
    ASSERT_EQ(ZLVOgetnamelist(p, 3, nullptr, 0, &nbytes, 0, 1), 0);
    EXPECT_EQ(nbytes, 10);
    std::vector<char> buf(12, 'x');
    ASSERT_EQ(ZLVOgetnamelist(p, 3, buf.data(), nbytes, &nbytes, 0, 1), 0);
    // Both strings are built with an explicit length, since a comparison as C strings would stop
    // at the first zero byte.
    EXPECT_EQ(std::string(buf.data(), 10), std::string("s1\0second\0", 10));
    EXPECT_EQ(buf[10], 'x');
    // A buffer too small for the second name holds the first one only, still terminated.
    buf.assign(12, 'x');
    // Of the 5 bytes offered, "s1" uses 3 and the 2 left cannot hold the 7 of "second", so no part
    // of it is written and buf[3] keeps its 'x'. The reported size stays that of the full list.
    ASSERT_EQ(ZLVOgetnamelist(p, 3, buf.data(), 5, &nbytes, 0, 1), 0);
    EXPECT_EQ(nbytes, 10);
    EXPECT_STREQ(buf.data(), "s1");
    EXPECT_EQ(buf[3], 'x');
    // Default names of unnamed rows; errors name the plain form.
    ASSERT_EQ(ZLVOgetnamelist(p, 1, nullptr, 0, &nbytes, 0, 1), 0);
    // Two rows give 6 bytes, so each default name has two characters and a terminator.
    EXPECT_EQ(nbytes, 6);
    EXPECT_EQ(ZLVOgetnamelist(p, 9, nullptr, 0, &nbytes, 0, 1), ZLVO_RC_INVALID);
    EXPECT_EQ(ZLVOgetnamelist(p, 1, buf.data(), -1, &nbytes, 0, 1), ZLVO_RC_INVALID);
    EXPECT_TRUE(error_names("ZLVOgetnamelist")) << lasterror();
    // Only sets 0 and 1 exist, so a range ending at 2 is refused.
    EXPECT_EQ(ZLVOaddsetnames(p, "a\0b\0", 1, 2), ZLVO_RC_RANGE);
    EXPECT_TRUE(error_names("ZLVOaddsetnames")) << lasterror();

    // Entities: column 1 semi-continuous with limit 2, column 2 integer.
    const int ecols[] = {1, 2};
    const char etype[] = {'S', 'I'};
    ASSERT_EQ(ZLVOchgcoltype(p, 2, ecols, etype), 0);
    const double lim = 2.0;
    // The count of 1 takes just the first entry of ecols, so column 1 alone gets the limit.
    ASSERT_EQ(ZLVOchgglblimit(p, 1, ecols, &lim), 0);
    int nent = -1, nsets = -1;
    ASSERT_EQ(ZLVOgetmipentities64(p, &nent, &nsets, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr),
              0);
    EXPECT_EQ(nent, 2);
    EXPECT_EQ(nsets, 2);
    char ct[2], st[2];
    int ci[2], sc[4];
    double li[2], rv[4];
    int64_t ss[3];
    // There is no capacity argument, so the arrays must be large enough for the counts from the
    // first call. The number of set members is not among those counts; it shows up as the last set
    // start, ss[2] = 4.
    ASSERT_EQ(ZLVOgetmipentities64(p, &nent, &nsets, ct, ci, li, st, ss, sc, rv), 0);
    EXPECT_EQ(std::string(ct, 2), "SI");
    EXPECT_EQ(ci[0], 1);
    EXPECT_EQ(li[0], 2.0);
    // An integer column has no limit of its own and reports 0.
    EXPECT_EQ(li[1], 0.0);
    EXPECT_EQ(std::string(st, 2), "12");
    EXPECT_EQ(ss[2], 4);
    EXPECT_EQ(sc[3], 2);
    EXPECT_EQ(rv[3], 2.0);

    // Directives: none, then two.
    int ndirs = -1;
    ASSERT_EQ(ZLVOgetdirs(p, &ndirs, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(ndirs, 0);
    // The column -1 is stored and handed back unchanged.
    const int dcols[] = {2, -1}, dprio[] = {5, 7};
    const char ddir[] = {'U', 'D'};
    ASSERT_EQ(ZLVOloaddirs(p, 2, dcols, dprio, ddir, nullptr, nullptr), 0);
    ASSERT_EQ(ZLVOgetdirs(p, &ndirs, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    // A fatal check, because the arrays below have room for exactly two directives and the getter
    // takes no capacity.
    ASSERT_EQ(ndirs, 2);
    int gc[2], gp[2];
    char gd[2];
    ASSERT_EQ(ZLVOgetdirs(p, &ndirs, gc, gp, gd, nullptr, nullptr), 0);
    EXPECT_EQ(gc[1], -1);
    EXPECT_EQ(gp[0], 5);
    EXPECT_EQ(std::string(gd, 2), "UD");
}

TEST_F(PlainTest, LoadedSolutionsAndRowFlags) {
    Head h;
    ASSERT_EQ(load_lp(h), 0);
    // An LP solution loaded from its primal vector alone: slacks computed from the rows.
    const double x[] = {1, 1};
    // At (1, 1) row 0, x + 2y <= 4, leaves a slack of 4 - 3 = 1, as checked below.
    int status = -1;
    ASSERT_EQ(ZLVOloadlpsol(p, x, nullptr, nullptr, nullptr, &status), 0);
    EXPECT_EQ(status, 0);
    double slack[2] = {kCanary, kCanary};
    int avail = 0;
    ASSERT_EQ(ZLVOgetslacks(p, &avail, slack, 0, 1), 0);
    EXPECT_EQ(avail, 2);
    EXPECT_EQ(slack[0], 1.0);
    EXPECT_EQ(slack[1], 2.0);
    // The status pointer is required, even when the solution itself is acceptable.
    EXPECT_EQ(ZLVOloadlpsol(p, x, nullptr, nullptr, nullptr, nullptr), ZLVO_RC_INVALID);
    EXPECT_TRUE(error_names("ZLVOloadlpsol")) << lasterror();

    // A MIP solution is taken only when it satisfies the model.
    const double bad[] = {4, 4};
    // Preset to a value the call does not return, so the -1 must have been written by it. The
    // point (4, 4) gives 4 + 8 = 12 against a limit of 4; the rejection is reported in the status,
    // while the return code stays 0.
    status = 5;
    ASSERT_EQ(ZLVOloadmipsol(p, bad, &status), 0);
    EXPECT_EQ(status, -1);
    const double good[] = {2, 0};
    ASSERT_EQ(ZLVOloadmipsol(p, good, &status), 0);
    EXPECT_EQ(status, 0);
    double got[2];
    // The accepted point becomes the current solution, readable without a solve.
    ASSERT_EQ(ZLVOgetsolution(p, &avail, got, 0, 1), 0);
    EXPECT_EQ(got[0], 2.0);
    EXPECT_EQ(ZLVOloadmipsol(p, nullptr, &status), ZLVO_RC_INVALID);
    EXPECT_TRUE(error_names("ZLVOloadmipsol")) << lasterror();

    // Row flags: bit 1 model cut, bit 2 delayed row.
    const int r0 = 0, r1 = 1, r9 = 9;
    ASSERT_EQ(ZLVOloadmodelcuts(p, 1, &r0), 0);
    ASSERT_EQ(ZLVOloaddelayedrows(p, 1, &r1), 0);
    EXPECT_EQ(ZLVOloaddelayedrows(p, 1, &r9), ZLVO_RC_RANGE);
    EXPECT_TRUE(error_names("ZLVOloaddelayedrows")) << lasterror();
    EXPECT_EQ(ZLVOloadmodelcuts(p, -1, &r0), ZLVO_RC_INVALID);
    EXPECT_EQ(ZLVOloadmodelcuts(p, 1, nullptr), ZLVO_RC_INVALID);
    int flags[2] = {-1, -1};
    // The flags are read through the array-size form, so both forms must work on the same stored
    // state. The refused calls in between leave no trace: row 0 has 1 and row 1 has 2.
    ASSERT_EQ(ZLVOgetrowflags_witharraysizes(p, flags, 2, 0, 1), 0);
    EXPECT_EQ(flags[0], 1);
    EXPECT_EQ(flags[1], 2);
}

}  // namespace
