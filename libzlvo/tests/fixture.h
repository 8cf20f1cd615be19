// Shared test fixture: an initialised library with one problem.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "zlvo.h"

// Each test starts from a fresh problem in p with no rows or columns.
class ProbTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(ZLVOinit(nullptr), 0);
        ASSERT_EQ(ZLVOcreateprob(&p), 0);
        ASSERT_EQ(ZLVOloadlp(p, "test", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr),
                  0);
    }
    // Runs even when an assertion in SetUp failed, so p may still be null; the problem goes before
    // the library is freed.
    void TearDown() override {
        if (p) {
            EXPECT_EQ(ZLVOdestroyprob(p), 0);
        }
        ZLVOfree();
    }
    std::string lasterror() {
        char buf[513];
        ZLVOgetlasterror(p, buf);
        return buf;
    }
    int iattr(int id) {
        // A marker that shows up in the result if the call fails without writing v.
        int64_t v = -12345;
        EXPECT_EQ(ZLVOgetintattrib64(p, id, &v), 0) << id;
        return int(v);
    }
    // n continuous columns with bounds [0, 10] and objective 1..n.
    void add_cols(int n) {
        std::vector<double> obj(n), lb(n, 0.0), ub(n, 10.0);
        for (int j = 0; j < n; ++j) obj[j] = j + 1;
        // A fatal failure here leaves only this helper, and the test body goes on.
        ASSERT_EQ(
            ZLVOaddcols64(p, n, 0, obj.data(), nullptr, nullptr, nullptr, lb.data(), ub.data()), 0);
    }
    ZLVOprob p = nullptr;
};
