// The gateway through which problem-level solver calls pass.
#pragma once

#include <type_traits>

#include "problem/branchobj.h"
#include "problem/errors.h"
#include "problem/problem.h"
#include "runtime/callexc.h"

namespace zlvoapi {

// Return code for a call that succeeded while a Python error arose during it.
constexpr int ZPY_RC_PYERROR = 884;
// Library code for an object in use by a running solve.
constexpr int ZPY_RC_INUSE = 1056;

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
    int rc = fn(h, args...);
    PyEval_RestoreThread(ts);
    return finishCall(rc, parked, hadParked, name, excOwnerOf(owner));
}

}  // namespace zlvoapi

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
