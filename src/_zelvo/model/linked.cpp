// The table through which linked objects reach their problem, until the problem layer fills it.
#include "model/linked.h"

namespace {

// No problem layer, no linked object: reaching one is a fault of the module's own.
int noProblemLayer() {
    PyErr_SetString(PyExc_RuntimeError, "The problem layer is not set up");
    return -1;
}
int unsetAvailable(const problem_s *, const char *) { return noProblemLayer(); }
bool unsetOriginal(const problem_s *) { return false; }
int unsetCall(const problem_s *, const char *, int (*)(ZLVOprob, void *), void *) {
    return noProblemLayer();
}
PyObject *unsetVariables(const problem_s *) { return nullptr; }
PyObject *unsetGlobalControl(const char *) { return nullptr; }

}  // namespace

zpy_LinkedOps zpy_linked = {unsetAvailable, unsetOriginal, unsetCall, unsetVariables,
                            unsetGlobalControl};
