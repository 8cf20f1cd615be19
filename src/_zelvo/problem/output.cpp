// A problem's solver messages: the message callback and the switch that silences it.
#include "runtime/env.h"
#include "runtime/helpers.h"
#include "problem/problem.h"

// Prints solver messages for one problem: the callback receives the problem as its data pointer
// and reads outputFlag on each call, so a change by the setter applies from the next message.
void zpr_py_print_prob(ZLVOprob, void *data, const char *msg, int, int msgType) {
    const problem_s *p = static_cast<const problem_s *>(data);
    if (p->outputFlag == 0) return;
    if (msgType <= 0)
        zpr_py_flush_stdout();
    else
        zpr_py_print_general(msg);
}

PyObject *problem_setOutputEnabled(problem_s *p, PyObject *arg) {
    if (!zpy_isIntegerObject(arg)) {
        PyErr_SetString(zpy_model_exc,
                        "Incorrect argument in setOutputEnabled: should be True or False");
        return nullptr;
    }
    // A failed truth test gives -1 with its exception set, and the flag then keeps its value.
    int truth = PyObject_IsTrue(arg);
    if (truth < 0) return nullptr;
    p->outputFlag = truth ? 1 : 0;
    Py_RETURN_NONE;
}

PyObject *problem_getOutputEnabled(problem_s *p) {
    return PyBool_FromLong(p->outputFlag != 0);
}
