// The problem layer's side of the linked-object table the modelling layer reads through.
#include "model/linked.h"
#include "problem/controls.h"
#include "problem/gateway.h"
#include "problem/problem.h"
#include "runtime/env.h"

namespace {

// Collects small adapters over problem fields, global controls and solver calls into one table of
// function pointers, zpy_linked, which must be filled before anything calls through it.
int callOnProblem(const problem_s *p, const char *name, int (*fn)(ZLVOprob, void *),
                  void *context) {
    return zlvoapi::CallLib(fn, name, p, context);
}

PyObject *problemVariables(const problem_s *p) {
    return p->vars;
}

// Gives a borrowed reference, or null when the controls object, its dictionary or the name is
// missing.
PyObject *globalControl(const char *name) {
    PyObject *ctrl = zpr_py_env.globalControls;
    PyObject *d = ctrl ? zpy_ctrl_dict(ctrl) : nullptr;
    return d ? PyDict_GetItemString(d, name) : nullptr;
}

}  // namespace

void zpy_problem_fillLinkedOps() {
    zpy_linked = zpy_LinkedOps{zpy_checkObjPropsAvailable, zpy_isOriginalProb, callOnProblem,
                               problemVariables, globalControl, zpy_userFunctionOf};
}
