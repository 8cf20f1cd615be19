// Solver-call gateway: interpreter release, parked errors, in-use errors, SIGINT guard.
#include "problem/gateway.h"

#include <signal.h>

#include "runtime/env.h"
#include "runtime/errors.h"

namespace zlvoapi {

void raiseInUse(const char *name) {
    PyErr_Format(zpy_interf_exc,
                 "Function %s was called on an object that is currently being used by the "
                 "optimizer - you should only use this object when the solver is not using this "
                 "object or within a callback",
                 name);
}

void raiseSolverError(const void *owner) {
    setZlvoErr(static_cast<const PyObject *>(owner));
    zpy::raisePending();
}

int finishCall(int rc, CallbackException &parked, bool hadParked, const char *name,
               const problem_s *excOwner) {
    parked.restore();
    if (rc == ZLVO_RC_INUSE && !PyErr_Occurred()) raiseInUse(name);
    // Memory that ran out inside the library is Python's MemoryError, as it is outside.
    if (rc == ZLVO_RC_NOMEM && !PyErr_Occurred()) PyErr_NoMemory();
    bool restored = handleCallbackException(excOwner, rc);
    if (rc != 0) return rc;
    if (!PyErr_Occurred()) return 0;
    // A callback's exception is never reported as success; an error that predates the
    // call is not charged to it.
    if (restored) return ZPY_RC_PYERROR;
    return hadParked ? 0 : ZPY_RC_PYERROR;
}

}  // namespace zlvoapi

namespace {

// Nesting depth of the guards (changed with the interpreter lock held) and the disposition
// they replaced.
int sigIntDepth = 0;
struct sigaction sigIntSaved;
// A Ctrl-C that arrived while the guard's own handler was in place and no solve had taken it.
volatile sig_atomic_t sigIntPending = 0;

// Runs while a solve-type call is on its way into or out of the library, outside the library's
// own handler: the default action would kill the interpreter and the signal must not be lost,
// so it is only recorded (async-signal-safe) and handed to the interpreter afterwards.
extern "C" void recordSigInt(int) { sigIntPending = 1; }

}  // namespace

void setSigIntHandler() {
    if (sigIntDepth++ != 0) return;
    sigIntPending = 0;
    struct sigaction act;
    std::memset(&act, 0, sizeof act);
    act.sa_handler = recordSigInt;
    sigemptyset(&act.sa_mask);
    act.sa_flags = SA_RESTART;
    sigaction(SIGINT, &act, &sigIntSaved);
}

void resetSigIntHandler() {
    // An unbalanced reset leaves the disposition alone.
    if (sigIntDepth == 0 || --sigIntDepth != 0) return;
    sigaction(SIGINT, &sigIntSaved, nullptr);
    if (sigIntPending) {
        sigIntPending = 0;
        // The interpreter's own SIGINT handling takes it from here: KeyboardInterrupt at the
        // next signal check, or whatever handler the program installed, or nothing under
        // SIG_IGN.
        PyErr_SetInterrupt();
    }
}
