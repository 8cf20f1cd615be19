// The nonlinear solve: ZLVOnlpoptimize over the SLP solver (engine/slp/).
#include "engine/slp/slp_driver.h"
#include "internal.h"
#include "solve/solver.h"

using namespace zlvo;

namespace {

// Every solve-type call ends with one flush message, whatever its outcome.
struct FlushAtEnd {
    zo_prob_struct &p;
    ~FlushAtEnd() { emit_flush(p); }
};

}  // namespace

extern "C" {

int ZLVOnlpoptimize(ZLVOprob prob, const char *flags) {
    return prob_call(prob, "ZLVOnlpoptimize", Access::CallOut,
                     [&](zo_prob_struct &p, std::string &err) {
                         if (!flags) return failf(err, ZLVO_RC_INVALID, "NULL flags");
                         p.interrupt_reason.store(0);
                         FlushAtEnd flush{p};
                         SigintGuard sigint(&p.interrupt_reason);
                         int rc;
                         try {
                             rc = slp_optimize(p, flags, err);
                         } catch (const std::bad_alloc &) {
                             return failf(err, ZLVO_RC_NOMEM, "out of memory");
                         }
                         if (p.interrupt_reason.exchange(0) == ZLVO_STOP_CTRLC &&
                             (rc != 0 || p.results.stopreason != ZLVO_STOP_CTRLC))
                             sigint.pass_on();
                         return rc;
                     });
}

}  // extern "C"
