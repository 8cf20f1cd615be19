// The row store under long mixed edit sequences: rows grown one coefficient at a time past
// their room, columns added into existing rows, rows and columns deleted in between, checked
// against a plain reference model after every step, and solved from the edited store.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "fixture.h"

namespace {

using RefRow = std::map<int, double>;
constexpr int kMaximise = -1;

class StoreMixedTest : public ProbTest {
  protected:
    std::vector<RefRow> ref;
    int ncols = 0;

    void expect_same(const char *step) {
        ASSERT_EQ(iattr(ZLVO_ROWS), int(ref.size())) << step;
        ASSERT_EQ(iattr(ZLVO_COLS), ncols) << step;
        const int nr = int(ref.size());
        if (nr == 0) return;
        int n = 0;
        ASSERT_EQ(ZLVOgetrows(p, nullptr, nullptr, nullptr, 0, &n, 0, nr - 1), 0);
        std::vector<int> start(size_t(nr) + 1), col(size_t(n) + 1);
        std::vector<double> val(size_t(n) + 1);
        ASSERT_EQ(ZLVOgetrows(p, start.data(), col.data(), val.data(), n, &n, 0, nr - 1), 0);
        for (int r = 0; r < nr; ++r) {
            RefRow got;
            for (int k = start[size_t(r)]; k < start[size_t(r) + 1]; ++k) {
                if (k > start[size_t(r)]) {
                    ASSERT_LT(col[size_t(k) - 1], col[size_t(k)]) << step;
                }
                got[col[size_t(k)]] = val[size_t(k)];
            }
            ASSERT_EQ(got, ref[size_t(r)]) << step << ": row " << r;
        }
    }
    void chgcoef(int r, int c, double v) {
        ASSERT_EQ(ZLVOchgcoef(p, r, c, v), 0);
        if (v == 0.0)
            ref[size_t(r)].erase(c);
        else
            ref[size_t(r)][c] = v;
    }
    void addcol_into(const std::vector<int> &rows, double v) {
        std::vector<double> vals(rows.size(), v);
        const int64_t start = 0;
        const double lb = 0, ub = 10, obj = 1;
        ASSERT_EQ(ZLVOaddcols64(p, 1, int64_t(rows.size()), &obj, &start, rows.data(), vals.data(),
                                &lb, &ub),
                  0);
        for (int r : rows) ref[size_t(r)][ncols] = v;
        ++ncols;
    }
    void delrows(std::vector<int> del) {
        ASSERT_EQ(ZLVOdelrows(p, int(del.size()), del.data()), 0);
        std::sort(del.begin(), del.end());
        for (auto it = del.rbegin(); it != del.rend(); ++it) ref.erase(ref.begin() + *it);
    }
    void delcols(std::vector<int> del) {
        ASSERT_EQ(ZLVOdelcols(p, int(del.size()), del.data()), 0);
        std::sort(del.begin(), del.end());
        for (RefRow &row : ref) {
            RefRow out;
            for (const auto &e : row) {
                if (std::binary_search(del.begin(), del.end(), e.first)) continue;
                const int shift = int(std::lower_bound(del.begin(), del.end(), e.first) - del.begin());
                out[e.first - shift] = e.second;
            }
            row = out;
        }
        ncols -= int(del.size());
    }
};

TEST_F(StoreMixedTest, MatchesAReferenceThroughGrowthMovesAndDeletes) {
    // 400 rows of 2 entries each, passed in one call.
    ncols = 60;
    add_cols(ncols);
    const int nr = 400;
    std::vector<char> type(nr, 'L');
    std::vector<double> rhs(nr, 100.0);
    std::vector<int64_t> start;
    std::vector<int> cols;
    std::vector<double> vals;
    for (int r = 0; r < nr; ++r) {
        start.push_back(int64_t(cols.size()));
        cols.push_back(r % ncols), vals.push_back(1.0);
        cols.push_back((r * 7 + 3) % ncols == r % ncols ? (r + 1) % ncols : (r * 7 + 3) % ncols);
        vals.push_back(2.0);
        std::sort(cols.end() - 2, cols.end());
    }
    ASSERT_EQ(ZLVOaddrows64(p, nr, int64_t(cols.size()), type.data(), rhs.data(), nullptr,
                            start.data(), cols.data(), vals.data()),
              0);
    ref.assign(nr, RefRow());
    for (int r = 0; r < nr; ++r)
        for (int64_t k = start[size_t(r)]; k < start[size_t(r)] + 2; ++k)
            ref[size_t(r)][cols[size_t(k)]] = vals[size_t(k)];
    expect_same("added");

    // Every row grows one entry at a time, in front, in the middle and at the end, which
    // moves rows many times over and leaves enough holes for the store to squeeze them out.
    for (int round = 0; round < 12; ++round) {
        for (int r = 0; r < nr; ++r) chgcoef(r, (r * 13 + round * 5) % ncols, 0.5 + round);
        if (round % 4 == 3) expect_same("grown");
    }
    // Removals and overwrites, then an added column touching every third row.
    for (int r = 0; r < nr; r += 2) chgcoef(r, r % ncols, 0.0);
    for (int r = 1; r < nr; r += 3) chgcoef(r, (r * 13) % ncols, -4.0);
    std::vector<int> every3;
    for (int r = 0; r < nr; r += 3) every3.push_back(r);
    addcol_into(every3, 3.0);
    expect_same("changed");

    // Several changes to one row in one call: the last value of a pair wins.
    const int mr[] = {5, 5, 5, 7, 5};
    const int mc[] = {0, ncols - 1, 0, 1, 30};
    const double mv[] = {9.0, 8.0, 7.0, 6.0, 0.0};
    ASSERT_EQ(ZLVOchgmcoef(p, 5, mr, mc, mv), 0);
    ref[5][0] = 7.0, ref[5][ncols - 1] = 8.0, ref[5].erase(30), ref[7][1] = 6.0;
    expect_same("chgmcoef");

    delrows({0, 17, 399, 200, 201, 3});
    expect_same("rows deleted");
    delcols({0, 59, 31, 12});
    expect_same("columns deleted");
    for (int r = 0; r < int(ref.size()); r += 5) chgcoef(r, ncols - 1, 1.25);
    expect_same("grown after deletes");
}

// A store with moved rows is solved like the same model built in one call.
TEST_F(StoreMixedTest, EditedStoreSolvesLikeAFreshBuild) {
    ncols = 8;
    add_cols(ncols);
    ASSERT_EQ(ZLVOchgobjsense(p, kMaximise), 0);
    const int nr = 6;
    std::vector<char> type(nr, 'L');
    std::vector<double> rhs(nr);
    for (int r = 0; r < nr; ++r) rhs[size_t(r)] = 5 + r;
    ASSERT_EQ(ZLVOaddrows64(p, nr, 0, type.data(), rhs.data(), nullptr, nullptr, nullptr, nullptr),
              0);
    ref.assign(nr, RefRow());
    delrows({2});
    // Coefficients one at a time: the rows leave their places in the store.
    for (int r = 0; r < nr - 1; ++r)
        for (int c = (r * 3) % ncols; c < ncols; c += 2) chgcoef(r, c, 1.0 + (r + c) % 3);
    expect_same("edited");
    int solst = 0;
    ASSERT_EQ(ZLVOoptimize(p, "", nullptr, &solst), 0);
    double edited = 0;
    ASSERT_EQ(ZLVOgetdblattrib(p, ZLVO_OBJVAL, &edited), 0);

    ZLVOprob q = nullptr;
    ASSERT_EQ(ZLVOcreateprob(&q), 0);
    std::vector<double> obj(static_cast<size_t>(ncols)), lb(static_cast<size_t>(ncols), 0.0),
        ub(static_cast<size_t>(ncols), 10.0);
    for (int j = 0; j < ncols; ++j) obj[size_t(j)] = j + 1;
    std::vector<int64_t> start;
    std::vector<int> cols;
    std::vector<double> vals, rhs2;
    for (size_t r = 0; r < ref.size(); ++r) {
        start.push_back(int64_t(cols.size()));
        for (const auto &e : ref[r]) cols.push_back(e.first), vals.push_back(e.second);
        rhs2.push_back(rhs[r < 2 ? r : r + 1]);
    }
    start.push_back(int64_t(cols.size()));
    std::vector<char> t2(ref.size(), 'L');
    ASSERT_EQ(ZLVOloadlp(q, "fresh", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr),
              0);
    ASSERT_EQ(
        ZLVOaddcols64(q, ncols, 0, obj.data(), nullptr, nullptr, nullptr, lb.data(), ub.data()), 0);
    ASSERT_EQ(ZLVOaddrows64(q, int(ref.size()), int64_t(cols.size()), t2.data(), rhs2.data(),
                            nullptr, start.data(), cols.data(), vals.data()),
              0);
    ASSERT_EQ(ZLVOchgobjsense(q, kMaximise), 0);
    ASSERT_EQ(ZLVOoptimize(q, "", nullptr, &solst), 0);
    double fresh = 0;
    ASSERT_EQ(ZLVOgetdblattrib(q, ZLVO_OBJVAL, &fresh), 0);
    EXPECT_NEAR(edited, fresh, 1e-9);
    EXPECT_GT(fresh, 0.0);
    ZLVOdestroyprob(q);
}

}  // namespace
