// Solver-call gateway: interpreter release, parked errors, in-use errors, SIGINT guard.
#include "problem/gateway.h"

#include <signal.h>

#include "runtime/env.h"

namespace zlvoapi {

void raiseInUse(const char *name) {
    PyErr_Format(zpy_interf_exc,
                 "Function %s was called on an object that is currently being used by the "
                 "optimizer - you should only use this object when the solver is not using this "
                 "object or within a callback",
                 name);
}

int finishCall(int rc, CallbackException &parked, bool hadParked, const char *name,
               const problem_s *excOwner) {
    parked.restore();
    if (rc == ZPY_RC_INUSE && !PyErr_Occurred()) raiseInUse(name);
    bool restored = handleCallbackException(excOwner, rc);
    if (rc != 0) return rc;
    if (!PyErr_Occurred()) return 0;
    // A callback's exception is never reported as success; an error that predates the
    // call is not charged to it.
    if (restored) return ZPY_RC_PYERROR;
    return hadParked ? 0 : ZPY_RC_PYERROR;
}

}  // namespace zlvoapi

static int sigIntDepth = 0;
static struct sigaction sigIntSaved;

void setSigIntHandler() {
    if (sigIntDepth != 0) {
        ++sigIntDepth;
        return;
    }
    struct sigaction act;
    std::memset(&act, 0, sizeof act);
    act.sa_handler = SIG_DFL;
    sigemptyset(&act.sa_mask);
    act.sa_flags = 0;
    sigaction(SIGINT, &act, &sigIntSaved);
    ++sigIntDepth;
}

void resetSigIntHandler() {
    // An unbalanced reset leaves the disposition alone.
    if (sigIntDepth == 0) return;
    if (--sigIntDepth == 0) sigaction(SIGINT, &sigIntSaved, nullptr);
}
