// The events of an engine's run raised on the problem it solves for: its messages, its
// callbacks, the progress its callback handles report, its interrupt flag.
#pragma once

#include "callbacks/cb_events.h"
#include "callbacks/solve_events.h"
#include "internal.h"

namespace zlvo {

class ProblemEvents final : public SolveEvents {
  public:
    // The gapnotify targets are the problem's when this is made.
    explicit ProblemEvents(zo_prob_struct &p) : p_(p), gap_(p) {}

    bool listens(Event e) override;
    bool stop_requested() override;
    void log_line(int msgcode, int msgtype, const std::string &text) override;

    void simplex_progress(int64_t iterations) override;
    void barrier_progress(int64_t iterations) override;
    void mip_progress(int64_t nodes, int64_t lp_iterations, double incumbent,
                      double bound) override;
    void final_incumbent(double objective) override;

    int64_t lplog_interval() override;
    bool lplog() override;
    bool barlog() override;
    bool bariteration() override;
    bool miplog() override;
    bool checktime() override;
    void intsol(std::vector<double> x) override;
    void mip_gap(double primal, double dual) override;

  private:
    zo_prob_struct &p_;
    GapNotify gap_;
};

}  // namespace zlvo
