// The growable buffer under the model store: contents survive growth, a refused growth
// changes nothing, and shrinking keeps the room for the next appends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "grow_buffer.h"
#include "model.h"
#include "store.h"

namespace zlvo {
namespace {

TEST(GrowBuffer, GrowthKeepsContents) {
    // Large enough that the allocator moves the block by remapping at the last doublings.
    const size_t n = size_t(3) << 20;
    GrowBuffer<double> a;
    for (size_t k = 0; k < n; ++k) a.push_back(double(k));
    ASSERT_EQ(a.size(), n);
    EXPECT_GE(a.capacity(), n);
    size_t wrong = 0;
    for (size_t k = 0; k < n; ++k) wrong += a[k] != double(k);
    EXPECT_EQ(wrong, 0u);

    // resize fills only the new elements; extend keeps the old ones and leaves the new unset.
    GrowBuffer<int> b{1, 2, 3};
    b.resize(6, 7);
    b.extend(2);
    b[6] = 8, b[7] = 9;
    EXPECT_EQ(std::vector<int>(b), (std::vector<int>{1, 2, 3, 7, 7, 7, 8, 9}));
    b.resize(2);
    EXPECT_EQ(std::vector<int>(b), (std::vector<int>{1, 2}));

    // An element of the buffer itself pushed or filled in while the buffer has to grow.
    GrowBuffer<int64_t> c{5};
    for (int k = 0; k < 20; ++k) c.push_back(c[0]);
    c.resize(1000, c[0]);
    for (int64_t v : c) EXPECT_EQ(v, 5);
}

TEST(GrowBuffer, RefusedGrowthChangesNothing) {
    GrowBuffer<double> a{1.0, 2.0, 3.0};
    a.reserve(8);
    const double *p = a.data();
    const std::vector<void (*)(GrowBuffer<double> &)> refused = {
        // More bytes than a size_t counts.
        [](GrowBuffer<double> &b) { b.reserve(SIZE_MAX / sizeof(double) + 1); },
        [](GrowBuffer<double> &b) { b.resize(SIZE_MAX / sizeof(double) + 1, 0.0); },
        [](GrowBuffer<double> &b) { b.extend(SIZE_MAX); },
        [](GrowBuffer<double> &b) {
            static const double x = 0.0;  // not read: the count is refused first
            b.append(&x, SIZE_MAX / sizeof(double));
        },
#if !defined(__SANITIZE_ADDRESS__)
        // A count that fits but that no allocator grants (the sanitizer's allocator stops the
        // process on such a request instead of failing it).
        [](GrowBuffer<double> &b) { b.reserve(SIZE_MAX / sizeof(double) / 2); },
#endif
    };
    for (size_t k = 0; k < refused.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_THROW(refused[k](a), std::bad_alloc);
        EXPECT_EQ(a.data(), p);
        EXPECT_EQ(a.capacity(), 8u);
        EXPECT_EQ(std::vector<double>(a), (std::vector<double>{1.0, 2.0, 3.0}));
    }
}

TEST(GrowBuffer, TruncateKeepsRoomAndAppendFollows) {
    GrowBuffer<int> a;
    const int src[] = {10, 11, 12, 13};
    a.append(src, 4);
    a.append(src, src + 0);  // nothing, from an empty range
    const size_t cap = a.capacity();
    a.truncate(9);  // beyond the end: no change
    EXPECT_EQ(a.size(), 4u);
    a.truncate(1);
    EXPECT_EQ(a.capacity(), cap);
    a.append(src + 2, src + 4);
    EXPECT_EQ(std::vector<int>(a), (std::vector<int>{10, 12, 13}));

    // Copies are deep, moves and swaps hand the block over.
    GrowBuffer<int> b = a;
    b[0] = 99;
    EXPECT_EQ(a[0], 10);
    GrowBuffer<int> c = std::move(b);
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(c[0], 99);
    c.swap(a);
    EXPECT_EQ(a[0], 99);
    EXPECT_EQ(c[0], 10);
    c.clear();
    EXPECT_TRUE(c.empty());
    EXPECT_GE(c.capacity(), 3u);
}

// Room taken zeroed is not written when filled with zeros, so every way an element can hold a
// value before it leaves the buffer must still read as the fill when it comes back.
TEST(GrowBuffer, ZeroFillsReadAsZeroAfterAnyUse) {
    using Step = void (*)(GrowBuffer<double> &);
    const std::vector<std::pair<const char *, Step>> cases = {
        {"written then truncated",
         [](GrowBuffer<double> &b) {
             b.resize(6, 0.0);
             for (double &v : b) v = 5.0;
             b.truncate(1);
         }},
        {"pushed, appended, extended then cleared",
         [](GrowBuffer<double> &b) {
             const double src[] = {1.0, 2.0};
             b.push_back(3.0);
             b.append(src, 2);
             b.extend(2);
             b[3] = 4.0, b[4] = 6.0;
             b.clear();
         }},
        {"shrunk by resize (the way columns are deleted)",
         [](GrowBuffer<double> &b) {
             b.assign(8, 7.0);
             b.resize(2);
         }},
        {"grown by realloc (room of unknown content)",
         [](GrowBuffer<double> &b) {
             b.push_back(1.0);
             b.reserve(4096);
         }},
    };
    for (const auto &[what, step] : cases) {
        SCOPED_TRACE(what);
        GrowBuffer<double> b;
        b.reserve_zero(16);
        step(b);
        const size_t kept = b.size(), end = b.capacity();
        b.resize(end, 0.0);  // within the room: no new block
        for (size_t k = kept; k < end; ++k) ASSERT_EQ(b[k], 0.0) << k;
        // A fill whose bytes are not all zero is always written.
        b.truncate(kept);
        b.resize(end, -0.0);
        for (size_t k = kept; k < end; ++k) ASSERT_TRUE(std::signbit(b[k])) << k;
    }

    // Zeroed growth keeps the elements there were, whether it copies them or reallocates.
    for (size_t grow : {size_t(2), size_t(1000)}) {
        GrowBuffer<int> c{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        c.reserve_zero(c.size() + grow);
        c.resize(c.size() + grow, 0);
        EXPECT_EQ(std::vector<int>(c.begin(), c.begin() + 10),
                  (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        for (size_t k = 10; k < c.size(); ++k) ASSERT_EQ(c[k], 0) << k;
    }
}

// Deleted columns leave their values behind the end of the per-column arrays; columns added
// later start from the defaults all the same.
TEST(GrowBuffer, ColumnsAddedAfterADeleteStartFromTheDefaults) {
    Model m;
    std::string err;
    const int n = 6;
    std::vector<double> obj(n, 3.0), lb(n, -2.0);
    ASSERT_EQ(m.add_cols(n, 0, obj.data(), nullptr, nullptr, nullptr, lb.data(), nullptr, true,
                         err), 0) << err;
    std::vector<int> cols = {0, 1, 2, 3, 4, 5};
    std::vector<double> lim(n, 4.0);
    std::vector<char> semi(n, 'S');
    ASSERT_EQ(m.chg_coltype(n, cols.data(), semi.data(), err), 0) << err;
    ASSERT_EQ(m.chg_glblimit(n, cols.data(), lim.data(), err), 0) << err;
    const int gone[] = {1, 3, 4, 5};
    ASSERT_EQ(m.del_cols(4, gone, nullptr, err), 0) << err;
    ASSERT_EQ(m.add_cols(n, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, true, err), 0)
        << err;
    ASSERT_EQ(m.ncols(), n + 2);
    for (int j = 0; j < m.ncols(); ++j) {
        SCOPED_TRACE(j);
        const bool old = j < 2;
        EXPECT_EQ(m.objs[0].coef[size_t(j)], old ? 3.0 : 0.0);
        EXPECT_EQ(m.lb[size_t(j)], old ? -2.0 : 0.0);
        EXPECT_EQ(m.limit[size_t(j)], old ? 4.0 : 0.0);
    }
    // Costs equal to the stored ones are skipped bit for bit: a negative zero is written.
    const int all[] = {0, 2, 3};  // 2 and 3 hold the zero cost of new columns
    const double cost[] = {3.0, -0.0, 0.0};
    ASSERT_EQ(m.chg_obj(0, 3, all, cost, true, err), 0) << err;
    EXPECT_EQ(m.objs[0].coef[0], 3.0);
    EXPECT_TRUE(std::signbit(m.objs[0].coef[2]));
    EXPECT_FALSE(std::signbit(m.objs[0].coef[3]));
    const char lower[] = {'L'};
    const double negzero[] = {-0.0};
    ASSERT_EQ(m.chg_bounds(1, all + 1, lower, negzero, true, err), 0) << err;
    EXPECT_TRUE(std::signbit(m.lb[2]));
    // A binary column over the old one's left-behind values: bounds 0 and 1, no limit.
    const char binary[] = {'B', 'B'};
    const int pair[] = {1, 2};
    ASSERT_EQ(m.chg_coltype(2, pair, binary, err), 0) << err;
    for (int j : pair) {
        EXPECT_EQ(m.lb[size_t(j)], 0.0);
        EXPECT_FALSE(std::signbit(m.lb[size_t(j)]));
        EXPECT_EQ(m.ub[size_t(j)], 1.0);
        EXPECT_EQ(m.limit[size_t(j)], 0.0);
    }
}

// Rows that grow after the block append: the last row grows in place, an earlier one moves
// to the end, and the arrays are the compressed row form again once compacted.
TEST(GrowBuffer, RowStoreGrowsRowsInPlaceAndByMoving) {
    RowMatrix m;
    const int64_t start[] = {0, 2};
    const int idx[] = {1, 3, 0, 2, 4};
    const double val[] = {1, 2, 3, 4, 5};
    m.reserve_append(2, 5);
    m.append_rows(2, start, 5, idx, val);
    EXPECT_TRUE(m.packed());
    m.set(1, 5, 6.0);  // last row: grows where it is
    m.set(0, 2, 7.0);  // first row: moves to the end
    m.set(0, 0, 8.0);
    EXPECT_FALSE(m.packed());
    EXPECT_EQ(m.nnz(), 8);
    auto row = [&](size_t r) {
        std::vector<std::pair<int, double>> out;
        for (size_t k = 0; k < m[r].idx.size(); ++k) out.emplace_back(m[r].idx[k], m[r].val[k]);
        return out;
    };
    using R = std::vector<std::pair<int, double>>;
    EXPECT_EQ(row(0), (R{{0, 8}, {1, 1}, {2, 7}, {3, 2}}));
    EXPECT_EQ(row(1), (R{{0, 3}, {2, 4}, {4, 5}, {5, 6}}));
    m.compact();
    EXPECT_TRUE(m.packed());
    EXPECT_EQ(m.starts()[1], 4);
    EXPECT_EQ(row(0), (R{{0, 8}, {1, 1}, {2, 7}, {3, 2}}));
    EXPECT_EQ(row(1), (R{{0, 3}, {2, 4}, {4, 5}, {5, 6}}));
    m.truncate(1);
    EXPECT_EQ(m.nnz(), 4);
    EXPECT_TRUE(m.packed());
}

// Columns with coefficients reach their rows whether the call touches few rows of a big model
// or most rows of a small one (the two ways the rows' new room is counted).
TEST(GrowBuffer, ColumnsWithCoefficientsReachTheirRows) {
    using R = std::vector<std::pair<int, double>>;
    for (int nrows : {64, 3}) {
        SCOPED_TRACE(nrows);
        Model m;
        std::string err;
        const int last = nrows - 1;
        // Row `last` first holds column 0; the new columns 1 and 2 both add to row 1.
        ASSERT_EQ(m.add_cols(1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, true, err), 0);
        std::vector<int64_t> rs(size_t(nrows), 0);
        const int c0 = 0;
        const double v0 = 9.0;
        ASSERT_EQ(m.add_rows(nrows, 1, nullptr, nullptr, nullptr, rs.data(), &c0, &v0, true, err), 0)
            << err;
        const int64_t cs[] = {0, 2};
        const int ri[] = {last, 1, 1};
        const double cv[] = {5.0, 6.0, 7.0};
        ASSERT_EQ(m.add_cols(2, 3, nullptr, cs, ri, cv, nullptr, nullptr, true, err), 0) << err;
        auto row = [&](int r) {
            R out;
            const RowView v = m.rowlin[size_t(r)];
            for (size_t k = 0; k < v.idx.size(); ++k) out.emplace_back(v.idx[k], v.val[k]);
            return out;
        };
        EXPECT_EQ(row(1), (R{{1, 6.0}, {2, 7.0}}));
        EXPECT_EQ(row(last), (R{{0, 9.0}, {1, 5.0}}));
        EXPECT_EQ(row(0), (R{}));
        EXPECT_EQ(m.nnz(), 4);
    }
}

}  // namespace
}  // namespace zlvo
