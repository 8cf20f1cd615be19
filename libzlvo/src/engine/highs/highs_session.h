// One HiGHS instance for one call: its options from a settings record the caller fills,
// its log, interrupt polls and events passed to the caller's event sink. Used by the HiGHS
// engine (highs_engine.cpp); the instance is kept as void* so that this header does not pull
// in HiGHS's headers.
//
// The session knows nothing of the problem it solves for: whoever makes it maps the
// problem's controls onto the settings and implements the sink over the problem.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "callbacks/solve_events.h"
#include "engine/lp_engine.h"
#include "zlvo.h"

// HiGHS's callback output record (kept opaque here).
struct HighsCallbackDataOut;

namespace zlvo {

// The HiGHS options of a session, as HiGHS takes them.
struct HighsSettings {
    // HiGHS's log passed to the sink (output), with its detailed lines (verbose).
    bool output = true, verbose = false;
    double time_limit = 0.0;  // seconds; <= 0: none
    double primal_feasibility_tolerance = 1e-7, dual_feasibility_tolerance = 1e-7;
    double mip_feasibility_tolerance = 1e-6;
    double mip_rel_gap = 1e-4, mip_abs_gap = 1e-6;
    int mip_max_nodes = -1;  // < 0: none
    bool presolve = true;
    // Edge weight strategies of the primal and dual simplex (HiGHS's codes).
    int primal_edge_weights = -1, dual_edge_weights = -1;
    int threads = 0;  // 0: HiGHS's choice
};

class HighsSession {
  public:
    // events outlives the session.
    HighsSession(const HighsSettings &settings, SolveEvents &events);
    ~HighsSession();
    HighsSession(const HighsSession &) = delete;
    HighsSession &operator=(const HighsSession &) = delete;

    void *h() { return h_; }
    SolveEvents &events() { return ev_; }
    // LP algorithm for the next run: 'b' interior point, 'p' primal, 'd' dual, 0 automatic.
    void set_algorithm(char alg);
    // Limits, tolerances, presolve and pricing of settings for the next runs (the log and the
    // thread count stay as the session began).
    void apply(const HighsSettings &settings);
    // Runs HiGHS; the HiGHS status (-1 error, 0 ok, 1 warning). Called from inside a HiGHS
    // callback (a solve started by a callback of another run), it runs on a thread of its own.
    int run();
    // Emits any incomplete log line still buffered.
    void flush_log();
    // Called from HiGHS's callback.
    void on_log(int logtype, const char *msg);
    // Called from HiGHS's callback for its other events: passes them to the sink and
    // answers the interrupt poll.
    void on_event(int type, const HighsCallbackDataOut *out, int *stop);
    // Collects the cuts HiGHS's MIP solver reports (cut-pool event) into cuts; such a run
    // passes no events to the sink.
    void capture_cuts(std::vector<LpEngine::Cut> *cuts) { cuts_ = cuts, quiet_ = true; }
    // The runs of this session pass no events to the sink (a solve's side run); the sink
    // still answers their interrupt polls.
    void quiet() { quiet_ = true; }

  private:
    int run_here();
    // The running solve's progress as a MIP event or iteration poll reports it.
    void note_progress(int type, const HighsCallbackDataOut &out);
    // Raises intsol for the incumbent x (HiGHS's columns).
    void fire_intsol(std::vector<double> x);

    SolveEvents &ev_;
    void *h_ = nullptr;
    int threads_ = 0;
    std::mutex log_mu_;
    std::string pending_;
    int pending_type_ = ZLVO_MSG_INFO;
    // Event state: the iteration counts last reported, the time of the last checktime
    // call, whether the run is a MIP search.
    int64_t lplog_iter_ = 0, ipm_iter_ = -1;
    double checktime_at_ = -1.0;
    bool mip_run_ = false;
    std::vector<double> intsol_x_;  // the incumbent intsol last showed in this run
    std::vector<LpEngine::Cut> *cuts_ = nullptr;
    bool quiet_ = false;
};

}  // namespace zlvo
