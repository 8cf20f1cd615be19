// Small models for solve tests, described row by row and loaded through the C API.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "zlvo.h"

struct TestModel {
    struct Row {
        char type;
        double rhs;
        std::vector<std::pair<int, double>> coefs;
        double rng = 0.0;
    };
    std::vector<double> obj{}, lb{}, ub{};
    std::string ctypes{};  // empty = all continuous
    std::vector<Row> rows{};
    int sense = 1;
    double constant = 0.0;                                    // K of objective 0
    std::vector<std::pair<std::pair<int, int>, double>> q{};  // objective form (1/2 x'Qx)

    int ncols() const { return int(obj.size()); }
};

inline void load_model(ZLVOprob p, const TestModel &m) {
    const int n = m.ncols();
    std::vector<double> lb = m.lb, ub = m.ub;
    lb.resize(size_t(n), 0.0);
    ub.resize(size_t(n), 1e20);
    ASSERT_EQ(ZLVOaddcols64(p, n, 0, m.obj.data(), nullptr, nullptr, nullptr, lb.data(), ub.data()),
              0);
    std::vector<char> type;
    std::vector<double> rhs, rng;
    std::vector<int64_t> start;
    std::vector<int> idx;
    std::vector<double> val;
    for (const auto &r : m.rows) {
        type.push_back(r.type);
        rhs.push_back(r.rhs);
        rng.push_back(r.rng);
        start.push_back(int64_t(idx.size()));
        for (const auto &e : r.coefs) idx.push_back(e.first), val.push_back(e.second);
    }
    ASSERT_EQ(ZLVOaddrows64(p, int(m.rows.size()), int64_t(idx.size()), type.data(), rhs.data(),
                            rng.data(), start.data(), idx.data(), val.data()),
              0);
    if (!m.ctypes.empty()) {
        std::vector<int> cols(static_cast<size_t>(n));
        for (int j = 0; j < n; ++j) cols[size_t(j)] = j;
        ASSERT_EQ(ZLVOchgcoltype(p, n, cols.data(), m.ctypes.data()), 0);
    }
    if (m.constant != 0.0) {
        int col = -1;
        double v = -m.constant;
        ASSERT_EQ(ZLVOchgobj(p, 1, &col, &v), 0);
    }
    for (const auto &e : m.q) {
        int a = e.first.first, b = e.first.second;
        double v = e.second;
        ASSERT_EQ(ZLVOchgmqobj64(p, 1, &a, &b, &v), 0);
    }
    ASSERT_EQ(ZLVOchgobjsense(p, m.sense), 0);
}

// max 3x0 + 4x1 + 5x2 + 2x3 over binaries with weights 2, 3, 4, 1 within 6: optimum 9 (items 0,
// 1 and 3); with x0 + x1 <= 1 it is 8 (items 0 and 2).
inline TestModel knapsack() {
    TestModel m;
    m.obj = {3, 4, 5, 2};
    m.ub = {1, 1, 1, 1};
    m.ctypes = "BBBB";
    m.rows = {{'L', 6, {{0, 2}, {1, 3}, {2, 4}, {3, 1}}}};
    m.sense = -1;
    return m;
}

// A two-row LP in the loaders' column-wise arrays: max x + y s.t. x + 2y <= 4,
// 3x + y <= 6, 0 <= x, y <= 10, LP optimum 2.8 at (1.6, 1.2), integer optimum 2.
struct ColumnLp {
    std::vector<char> rowtype{'L', 'L'};
    std::vector<double> rhs{4, 6}, obj{1, 1}, lb{0, 0}, ub{10, 10};
    std::vector<int64_t> start{0, 2, 4};
    std::vector<int> rowind{0, 1, 0, 1};
    std::vector<double> coef{1, 3, 2, 1};
};

inline std::vector<double> get_vec(ZLVOprob p, int (*fn)(ZLVOprob, int *, double *, int, int),
                                   int n, int *status) {
    std::vector<double> v(size_t(n), -777.0);
    EXPECT_EQ(fn(p, status, v.data(), 0, n - 1), 0);
    return v;
}
