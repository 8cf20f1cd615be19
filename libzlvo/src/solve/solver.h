// The solve orchestration: solve-type calls of a problem over the LP engine
// (engine/lp_engine.h), independent of which engine that is.
//
//   solver.cpp   flags, lexicographic multi-objective levels, the engine runs,
//                library statuses and the results of the last solve.
//   sigint.cpp   the SIGINT guard of solve-type calls.
//
// Everything here runs while the caller holds the problem's call slot.
#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include "engine/lp_engine.h"
#include "internal.h"

namespace zlvo {

// Installs the library's SIGINT handler for the lifetime of the guard (nested and
// counted across threads); SIGINT then interrupts every registered solve with reason
// ZLVO_STOP_CTRLC.
class SigintGuard {
  public:
    explicit SigintGuard(std::atomic<int> *flag);
    ~SigintGuard();
    SigintGuard(const SigintGuard &) = delete;
    SigintGuard &operator=(const SigintGuard &) = delete;
    // Hands a SIGINT that stopped nothing (it reached the flag after the solve's last poll) to
    // the handler the guard replaced, so that it is not lost.
    void pass_on();

  private:
    int slot_ = -1;
};

// The problem's controls as one solve level takes them, for the scope: each control an
// objective of the level sets (the lowest objective index first when two set one control)
// replaces the problem's value, which comes back when the scope ends. Only the solve holding
// the call slot changes them, between engine runs.
class LevelControls {
  public:
    LevelControls(zo_prob_struct &p, const Model &m, const std::vector<int> &objs) : p_(p) {
        std::vector<int> order(objs);
        std::sort(order.begin(), order.end());
        for (int k : order) {
            const Objective &o = m.objs[size_t(k)];
            for (const auto &e : o.ictl) take(ival_, p_.params.ival, e.first, e.second);
            for (const auto &e : o.dctl) take(dval_, p_.params.dval, e.first, e.second);
        }
    }
    ~LevelControls() {
        for (const auto &e : ival_) p_.params.ival[e.first] = e.second;
        for (const auto &e : dval_) p_.params.dval[e.first] = e.second;
    }
    LevelControls(const LevelControls &) = delete;
    LevelControls &operator=(const LevelControls &) = delete;
    bool active() const { return !ival_.empty() || !dval_.empty(); }

  private:
    // Sets control id to v unless an earlier objective of the level set it; keeps the
    // problem's value for the end of the scope.
    template <class T>
    void take(std::vector<std::pair<size_t, T>> &saved, std::vector<T> &slots, int id, T v) {
        const int k = param_index(id);
        if (k < 0) return;
        for (const auto &e : saved)
            if (e.first == size_t(k)) return;
        saved.emplace_back(size_t(k), slots[size_t(k)]);
        slots[size_t(k)] = v;
    }

    zo_prob_struct &p_;
    std::vector<std::pair<size_t, int64_t>> ival_;
    std::vector<std::pair<size_t, double>> dval_;
};

// The controls of a solve of p as a whole when it solves one level (one objective, objectives
// of one priority, or all blended); null for a solve of several levels, whose levels each take
// theirs (Solver).
std::unique_ptr<LevelControls> whole_solve_controls(zo_prob_struct &p);

// Engine outcome to the library's statuses.
struct StatusMap {
    int lpstatus, mipstatus, solvestatus, solstatus, stopreason;
};
StatusMap map_engine_status(EngineStatus status, bool mip, bool has_primal, int interrupt_reason);

}  // namespace zlvo
