// Solve methods of zelvo.problem: optimize/solve, lpOptimize, mipOptimize, nlpOptimize, tune,
// and interrupt, which stops them.
#include <string>

#include "problem/convert.h"
#include "runtime/env.h"
#include "runtime/errors.h"
#include "problem/gateway.h"

namespace {

// Parses the optional "flags" keyword: absent or None is the empty string.
int parseFlags(PyObject *args, PyObject *kwargs, std::string &flags) {
    static char kwFlags[] = "flags";
    char *kwlist[] = {kwFlags, nullptr};
    PyObject *obj = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O", kwlist, &obj)) return -1;
    flags.clear();
    if (obj == nullptr || obj == Py_None) return 0;
    if (convertArgToString(obj, flags) != 0) {
        std::string text = zpy_PyErr_ToString();
        PyErr_Format(zpy_interf_exc, "Error in argument 'flags': %s", text.c_str());
        return -1;
    }
    return 0;
}

template <int (*Fn)(ZLVOprob, const char *)>
PyObject *simpleSolve(PyObject *self, PyObject *args, PyObject *kwargs, const char *name) {
    problem_s *p = reinterpret_cast<problem_s *>(self);
    if (checkProblemIsInitialized(p) != 0) return nullptr;
    ZPY_BEGIN
    std::string flags;
    if (parseFlags(args, kwargs, flags) != 0) return nullptr;
    int rc;
    {
        SigIntGuard guard;
        rc = zlvoapi::CallLib(Fn, name, p, flags.c_str());
    }
    if (rc != 0) {
        setZlvoErrIfNull(self, nullptr);
        return nullptr;
    }
    // A Ctrl-C that the guard recorded outside the library's handling is raised here.
    if (PyErr_CheckSignals() != 0) return nullptr;
    Py_RETURN_NONE;
    ZPY_END(nullptr)
}

PyObject *problem_lpOptimize(PyObject *self, PyObject *args, PyObject *kwargs) {
    return simpleSolve<ZLVOlpoptimize>(self, args, kwargs, "ZLVOlpoptimize");
}
PyObject *problem_mipOptimize(PyObject *self, PyObject *args, PyObject *kwargs) {
    return simpleSolve<ZLVOmipoptimize>(self, args, kwargs, "ZLVOmipoptimize");
}
PyObject *problem_nlpOptimize(PyObject *self, PyObject *args, PyObject *kwargs) {
    return simpleSolve<ZLVOnlpoptimize>(self, args, kwargs, "ZLVOnlpoptimize");
}
PyObject *problem_tune(PyObject *self, PyObject *args, PyObject *kwargs) {
    return simpleSolve<ZLVOtune>(self, args, kwargs, "ZLVOtune");
}

PyObject *problem_optimize(PyObject *self, PyObject *args, PyObject *kwargs) {
    problem_s *p = reinterpret_cast<problem_s *>(self);
    if (checkProblemIsInitialized(p) != 0) return nullptr;
    ZPY_BEGIN
    std::string flags;
    if (parseFlags(args, kwargs, flags) != 0) return nullptr;
    int solveStatus = 0, solStatus = 0;
    int rc;
    {
        SigIntGuard guard;
        rc = CALLLIB(ZLVOoptimize, p, flags.c_str(), &solveStatus, &solStatus);
    }
    if (rc != 0) {
        setZlvoErrIfNull(self, nullptr);
        return nullptr;
    }
    if (PyErr_CheckSignals() != 0) return nullptr;
    PyObject *first = zpy_enumMember("SolveStatus", solveStatus);
    if (!first) return nullptr;
    PyObject *second = zpy_enumMember("SolStatus", solStatus);
    if (!second) {
        Py_DECREF(first);
        return nullptr;
    }
    PyObject *pair = Py_BuildValue("(OO)", first, second);
    Py_DECREF(first);
    Py_DECREF(second);
    return pair;
    ZPY_END(nullptr)
}

// Asks a running solve of this problem to stop; outside a solve it does nothing. Callable from
// another thread while the solve runs, and from a callback on its view of the problem.
PyObject *problem_interrupt(PyObject *self, PyObject *args, PyObject *kwargs) {
    problem_s *p = reinterpret_cast<problem_s *>(self);
    if (checkProblemIsInitialized(p) != 0) return nullptr;
    ZPY_BEGIN
    static char kwReason[] = "reason";
    char *kwlist[] = {kwReason, nullptr};
    PyObject *obj = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O", kwlist, &obj)) return nullptr;
    int reason = 9;
    if (obj != nullptr && obj != Py_None && convertArgToInt(obj, &reason) != 0) {
        std::string text = zpy_PyErr_ToString();
        PyErr_Format(zpy_interf_exc, "Error in argument 'reason': %s", text.c_str());
        return nullptr;
    }
    // Called directly, not through the gateway: the library answers at once, and the gateway's
    // hand-over of a callback's saved exception belongs to the thread running the solve.
    if (ZLVOinterrupt(p->prob, reason) != 0) {
        setZlvoErrIfNull(self, nullptr);
        return nullptr;
    }
    Py_RETURN_NONE;
    ZPY_END(nullptr)
}

#define ZPY_KW(fn) reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(fn))

}  // namespace

PyMethodDef zpy_problem_solve_methods[] = {
    {"optimize", ZPY_KW(problem_optimize), METH_VARARGS | METH_KEYWORDS,
     "optimize(flags='') -> (solvestatus, solstatus)\n\nSolve the problem with the method the "
     "solver selects. Flags: 's' local optimality, 'x' global optimality, 'l' (deprecated) stop "
     "after the root node; other letters as for lpOptimize, mipOptimize or nlpOptimize."},
    {"solve", ZPY_KW(problem_optimize), METH_VARARGS | METH_KEYWORDS,
     "solve(flags='') -> (solvestatus, solstatus)\n\nSame as optimize."},
    {"lpOptimize", ZPY_KW(problem_lpOptimize), METH_VARARGS | METH_KEYWORDS,
     "lpOptimize(flags='')\n\nSolve the continuous problem. Flags: 'b' barrier (hybrid gradient "
     "when BARALG is 4 or 5), 'p' primal simplex, 'd' dual simplex, 'n' network simplex; "
     "without letters the control DEFAULTALG chooses."},
    {"mipOptimize", ZPY_KW(problem_mipOptimize), METH_VARARGS | METH_KEYWORDS,
     "mipOptimize(flags='')\n\nSolve the problem with its integer restrictions. Flags 'b', 'p', "
     "'d', 'n' choose the method of the initial relaxation; 'l' (deprecated) stops after it."},
    {"nlpOptimize", ZPY_KW(problem_nlpOptimize), METH_VARARGS | METH_KEYWORDS,
     "nlpOptimize(flags='')\n\nSolve the nonlinear problem. Flags: 'g' branch and bound if "
     "needed, 'c' continue an interrupted solve; other letters as for lpOptimize."},
    {"tune", ZPY_KW(problem_tune), METH_VARARGS | METH_KEYWORDS,
     "tune(flags='')\n\nTune the controls for this problem. Flags: 'l' as LP, 'g' as MIP, 'x' as "
     "a global problem, 'd', 'p', 'b', 'n' the LP method."},
    {"interrupt", ZPY_KW(problem_interrupt), METH_VARARGS | METH_KEYWORDS,
     "interrupt(reason=9)\n\nStop the running solve of this problem. The reason is a stop "
     "reason: 9 (the default) is the user interrupt, values of 1000 and above are the user's."},
    {nullptr, nullptr, 0, nullptr}};
