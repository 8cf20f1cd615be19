// Small models for solve tests, described row by row and loaded through the C API.
#pragma once

#include <gtest/gtest.h>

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

inline std::vector<double> get_vec(ZLVOprob p, int (*fn)(ZLVOprob, int *, double *, int, int),
                                   int n, int *status) {
    std::vector<double> v(size_t(n), -777.0);
    EXPECT_EQ(fn(p, status, v.data(), 0, n - 1), 0);
    return v;
}
