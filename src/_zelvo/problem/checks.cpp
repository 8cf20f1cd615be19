// Problem state checks at the door of problem-level entry points.
#include "problem/problem.h"
#include "runtime/env.h"

// State checks that turn a failed condition into a Python exception and -1, with
// zpy_isOriginalProb as the plain yes-or-no test behind the property check.
int checkProblemIsInitialized(const problem_s *p) {
    if (p->prob == nullptr) {
        PyErr_SetString(zpy_model_exc, "Problem is not initialized");
        return -1;
    }
    return 0;
}

bool zpy_isOriginalProb(const problem_s *p) {
    if (p->parent != nullptr) return false;
    int inuse = 0;
    ZLVOisprobinuse(p->prob, &inuse);
    if (inuse != 0) return false;
    int presolveState = 0;
    ZLVOgetintattrib(p->prob, ZLVO_PRESOLVESTATE, &presolveState);
    // Either of the bits 2 and 4 rules the problem out: state 1 gives 1 & 6 = 0, so true; state 4
    // gives 4, so false.
    return (presolveState & 6) == 0;
}

// Only sets the error; the caller must still return failure. `kind` may be empty but not null, as
// its first character is read.
void zpy_setErrorCannotPassObjectsNames(const char *kind, bool names) {
    PyErr_Format(zpy_interf_exc,
                 "Cannot pass %s%s%s when problem is presolved or in a callback: use indices "
                 "instead",
                 kind, kind[0] ? " " : "", names ? "names" : "objects");
}

int zpy_checkObjPropsAvailable(const problem_s *p, const char *what) {
    if (zpy_isOriginalProb(p)) return 0;
    PyErr_Format(zpy_interf_exc,
                 "%s properties are not available when problem is presolved or in a callback",
                 what);
    return -1;
}
