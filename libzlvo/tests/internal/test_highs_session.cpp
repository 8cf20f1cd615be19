// The HiGHS session on a model store alone: its options from a settings record, its log,
// progress and events received by a sink of the test's own, with no problem behind it.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "callbacks/solve_events.h"
#include "engine/highs/highs_model.h"
#include "engine/highs/highs_session.h"
#include "model.h"

using namespace zlvo;

namespace {

// Keeps what a run reports; events may come from HiGHS's worker threads.
class Recorder final : public SolveEvents {
  public:
    std::mutex mu;
    std::vector<std::string> lines;
    std::vector<int> codes;
    std::vector<std::vector<double>> intsols;
    double last_primal = NAN;
    bool mip = false;

    bool listens(Event) override { return true; }
    bool stop_requested() override { return false; }
    void log_line(int msgcode, int, const std::string &text) override {
        std::lock_guard<std::mutex> lk(mu);
        codes.push_back(msgcode);
        lines.push_back(text);
    }
    void simplex_progress(int64_t) override {}
    void barrier_progress(int64_t) override {}
    void mip_progress(int64_t, int64_t, double, double) override {
        std::lock_guard<std::mutex> lk(mu);
        mip = true;
    }
    void final_incumbent(double) override {}
    int64_t lplog_interval() override { return 1; }
    bool lplog() override { return false; }
    bool barlog() override { return false; }
    bool bariteration() override { return false; }
    bool miplog() override { return false; }
    bool checktime() override { return false; }
    void intsol(std::vector<double> x) override {
        std::lock_guard<std::mutex> lk(mu);
        intsols.push_back(std::move(x));
    }
    void mip_gap(double primal, double) override {
        std::lock_guard<std::mutex> lk(mu);
        if (std::isfinite(primal)) last_primal = primal;
    }
};

}  // namespace

// max 10 x0 + 13 x1 + 7 x2 + 8 x3, 4 x0 + 6 x1 + 3 x2 + 5 x3 <= 10, x binary: x0 = x1 = 1,
// objective 23. The search's incumbents, its gap checks and its log reach the sink.
TEST(HighsSession, ASearchReportsToItsSinkAlone) {
    Model m;
    std::string err;
    const double capacity = 10;
    ASSERT_EQ(m.add_rows(1, 0, nullptr, &capacity, nullptr, nullptr, nullptr, nullptr, false, err),
              0)
        << err;
    // Each item a binary column with its value and its weight in the row.
    const double value[4] = {10, 13, 7, 8}, weight[4] = {4, 6, 3, 5};
    const double lb[4] = {0, 0, 0, 0}, ub[4] = {1, 1, 1, 1};
    const int64_t start[4] = {0, 1, 2, 3};
    const int idx[4] = {0, 1, 2, 3}, row[4] = {0, 0, 0, 0};
    ASSERT_EQ(m.add_cols(4, 4, value, start, row, weight, lb, ub, false, err), 0) << err;
    const char bin[4] = {'B', 'B', 'B', 'B'};
    ASSERT_EQ(m.chg_coltype(4, idx, bin, err), 0) << err;
    m.set_sense(-1);

    Recorder rec;
    HighsSettings settings;
    settings.presolve = false;  // a search of HiGHS's own, not a presolve that settles it
    {
        HighsSession s(settings, rec);
        HModel hm;
        ASSERT_EQ(check_supported(m, false, err), 0) << err;
        const std::vector<double> cost(value, value + 4);
        build_hmodel(m, false, hm, &cost);
        ASSERT_EQ(pass_hmodel(s.h(), hm, err), 0) << err;
        EXPECT_EQ(s.run(), 0);
    }
    ASSERT_FALSE(rec.intsols.empty());
    const double x[4] = {1, 1, 0, 0};
    ASSERT_EQ(rec.intsols.back().size(), 4u);
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(rec.intsols.back()[size_t(j)], x[j], 1e-9) << j;
    EXPECT_NEAR(rec.last_primal, 23.0, 1e-9);
    EXPECT_TRUE(rec.mip);
    ASSERT_FALSE(rec.lines.empty());
    for (int c : rec.codes) EXPECT_EQ(c, rec.codes.front());
    for (const std::string &l : rec.lines) EXPECT_EQ(l.find('\n'), std::string::npos) << l;
}
