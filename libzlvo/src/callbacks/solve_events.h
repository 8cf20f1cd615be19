// What an engine's run tells the solve it serves, and asks of it: log lines, the stop poll,
// progress, and the events a user may listen to (lplog, barlog, bariteration, miplog,
// checktime, intsol, gapnotify).
//
// An engine sees the problem it solves for through this alone; the problem's side
// (callbacks/problem_events.h) raises the problem's messages and callbacks from it and keeps
// the progress its callback handles report. Values are in the engine's terms: columns are the
// engine's columns, objectives in the problem's sense.
//
// The status events answer true when a listener asked the run to stop; the solve's stop
// reason is then set already, so that stop_requested() answers true from then on.
// Events may come from the engine's worker threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zlvo {

class SolveEvents {
  public:
    virtual ~SolveEvents() = default;

    // The events a run may skip the work of when nobody listens.
    enum class Event { LpLog, IntSol, CheckTime };
    virtual bool listens(Event e) = 0;

    // The solve has been asked to stop (interrupt, Ctrl-C, a callback that asked).
    virtual bool stop_requested() = 0;
    // One line of the engine's log: message number and type (ZLVO_MSG_*).
    virtual void log_line(int msgcode, int msgtype, const std::string &text) = 0;

    // ---- progress of the running solve ----
    virtual void simplex_progress(int64_t iterations) = 0;
    virtual void barrier_progress(int64_t iterations) = 0;
    // A MIP search's nodes and LP iterations so far, its incumbent's objective (not finite:
    // none yet) and its best bound (NaN: not known).
    virtual void mip_progress(int64_t nodes, int64_t lp_iterations, double incumbent,
                              double bound) = 0;
    // The search ended with an incumbent of objective `objective` (shown by intsol next).
    virtual void final_incumbent(double objective) = 0;

    // ---- events ----
    // Simplex iterations between two lplog events; read as the run goes (a callback may
    // change it).
    virtual int64_t lplog_interval() = 0;
    virtual bool lplog() = 0;
    virtual bool barlog() = 0;
    // bariteration: true when a listener asked the interior-point run to end (crossing over
    // or not); the stop is requested already.
    virtual bool bariteration() = 0;
    virtual bool miplog() = 0;
    virtual bool checktime() = 0;
    // A new incumbent, over the engine's columns.
    virtual void intsol(std::vector<double> x) = 0;
    // The search's incumbent objective and best bound, checked against the gap targets.
    virtual void mip_gap(double primal, double dual) = 0;
};

}  // namespace zlvo
