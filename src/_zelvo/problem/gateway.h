// The gateway through which problem-level solver calls pass.
#pragma once

#include <type_traits>

#include "problem/branchobj.h"
#include "problem/errors.h"
#include "problem/problem.h"
#include "runtime/callexc.h"
#include "runtime/entry.h"

namespace zlvoapi {

// Return code for a call that succeeded while a Python error arose during it.
constexpr int ZPY_RC_PYERROR = ZLVO_RC_MODULE_ERROR;

template <typename T>
struct nondeduced {
    using type = T;
};

inline ZLVOprob handleOf(const problem_s *p, ZLVOprob *) { return p->prob; }
inline ZSLPprob handleOf(const problem_s *p, ZSLPprob *) { return p->slpprob; }
inline zo_user_branch_entity_s *handleOf(const branchobj_s *b, zo_user_branch_entity_s **) {
    return b->entity;
}
inline const problem_s *excOwnerOf(const problem_s *p) { return p; }
inline const problem_s *excOwnerOf(const branchobj_s *b) { return b->problem; }

void raiseInUse(const char *name);

// Steps 5-8 shared by the template and by the inline copies in large methods.
int finishCall(int rc, CallbackException &parked, bool hadParked, const char *name,
               const problem_s *excOwner);

template <typename Handle, typename Owner, typename... Args>
int CallLib(int (*fn)(Handle, Args...), const char *name, const Owner *owner,
            typename nondeduced<Args>::type... args) {
    CallbackException parked;
    bool hadParked = false;
    if (PyErr_Occurred()) {
        parkPendingError(&parked);
        hadParked = !parked.empty();
    }
    Handle h = handleOf(owner, static_cast<Handle *>(nullptr));
    PyThreadState *ts = PyEval_SaveThread();
    int rc;
    try {
        rc = fn(h, args...);
    } catch (...) {
        // Whatever leaves the library is handled with the interpreter lock held again.
        PyEval_RestoreThread(ts);
        throw;
    }
    PyEval_RestoreThread(ts);
    return finishCall(rc, parked, hadParked, name, excOwnerOf(owner));
}

// The library's error of `owner` (its last error text as SolverError, unless a Python error is
// already pending) thrown to the entry point's barrier.
[[noreturn]] void raiseSolverError(const void *owner);

// "Call the library or raise": the gateway's call; a non-zero effective code throws.
template <typename Handle, typename Owner, typename... Args>
void callOrRaise(int (*fn)(Handle, Args...), const char *name, const Owner *owner,
                 typename nondeduced<Args>::type... args) {
    if (CallLib(fn, name, owner, args...) != 0) raiseSolverError(owner);
}

}  // namespace zlvoapi

namespace zpy {
using zlvoapi::callOrRaise;
// The problem behind an entry point's `self`; throws ModelError "Problem is not initialized"
// when it holds no solver problem.
inline problem_s *problemOf(PyObject *self) {
    problem_s *p = reinterpret_cast<problem_s *>(self);
    if (checkProblemIsInitialized(p) != 0) raisePending();
    return p;
}
// A call made outside the gateway (its code is `rc`, of the library function `name`): non-zero
// throws the owner's error; a problem held by a running solve records no error of its own, so
// its refusal gets the gateway's busy error, and memory that ran out is a MemoryError.
inline void checkOrRaise(const problem_s *owner, int rc, const char *name) {
    if (rc == 0) return;
    if (rc == ZLVO_RC_INUSE && !PyErr_Occurred()) zlvoapi::raiseInUse(name);
    if (rc == ZLVO_RC_NOMEM && !PyErr_Occurred()) PyErr_NoMemory();
    zlvoapi::raiseSolverError(owner);
}
}  // namespace zpy

// CALL_OR_RAISE(fn, owner, args...): callOrRaise passing the function's own name.
#define CALL_OR_RAISE(fn, owner, ...) zlvoapi::callOrRaise(fn, #fn, owner, ##__VA_ARGS__)

// Convenience: CALLLIB(ZLVOfoo, owner, args...) passes the function's own name.
#define CALLLIB(fn, owner, ...) zlvoapi::CallLib(fn, #fn, owner, ##__VA_ARGS__)

// Around long solver calls SIGINT is recorded instead of taking its previous action (the
// library installs its own handler, which stops the solve, inside the call); a Ctrl-C recorded
// outside the library's handling is passed to the interpreter when the outermost guard ends,
// so the caller checks signals afterwards (nesting-counted; changed with the interpreter lock
// held).
void setSigIntHandler();
void resetSigIntHandler();

// RAII form of the guard.
struct SigIntGuard {
    SigIntGuard() { setSigIntHandler(); }
    ~SigIntGuard() { resetSigIntHandler(); }
    SigIntGuard(const SigIntGuard &) = delete;
    SigIntGuard &operator=(const SigIntGuard &) = delete;
};
