// The solve orchestration: solve-type calls of a problem over the LP engine
// (engine/lp_engine.h), independent of which engine that is.
//
//   solver.cpp   flags, lexicographic multi-objective levels, the engine runs,
//                library statuses and the results of the last solve.
//   sigint.cpp   the SIGINT guard of solve-type calls.
//
// Everything here runs while the caller holds the problem's call slot.
#pragma once

#include <atomic>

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

// Engine outcome to the library's statuses.
struct StatusMap {
    int lpstatus, mipstatus, solvestatus, solstatus, stopreason;
};
StatusMap map_engine_status(EngineStatus status, bool mip, bool has_primal, int interrupt_reason);

}  // namespace zlvo
