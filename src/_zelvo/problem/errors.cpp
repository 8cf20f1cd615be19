// Errors of the problem's solver entities, and exceptions carried out of callbacks.
#include "problem/errors.h"

#include "problem/branchobj.h"
#include "problem/gateway.h"
#include "runtime/env.h"
#include "runtime/errors.h"

namespace {

constexpr const char *kProbFallback = "Unidentified error associated with optimization problem";
constexpr const char *kBoFallback = "Unidentified error associated with a branching object";

void writeUnraisable(const char *format, const char *where) {
    PyObject *ctx = where ? PyUnicode_FromFormat(format, where) : PyUnicode_FromString(format);
    if (!ctx) {
        // Without a context object the report still goes out.
        PyErr_Clear();
    }
    PyErr_WriteUnraisable(ctx);
    Py_XDECREF(ctx);
}

// SolverError with the library's text; bytes that are not UTF-8 (a file name of another
// encoding quoted by the library) are replaced rather than hiding the error.
void setSolverError(const char *text) {
    PyObject *msg = PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(std::strlen(text)),
                                         "replace");
    if (!msg) return;
    PyErr_SetObject(zpy_solver_exc, msg);
    Py_DECREF(msg);
}

}  // namespace

bool zpy_reportEntityError(PyObject *obj) {
    char buf[513];
    std::memset(buf, 0, sizeof buf);
    int code = 0;
    int isProb = PyObject_IsInstance(obj, reinterpret_cast<PyObject *>(&zelvo_problemType));
    if (isProb < 0) PyErr_Clear();
    if (isProb > 0) {
        problem_s *p = reinterpret_cast<problem_s *>(obj);
        // A problem freed while the call's arguments were converted has no error of its own
        // to tell: the call failed because it is no longer initialized.
        if (!p->prob) {
            checkProblemIsInitialized(p);
            return true;
        }
        CALLLIB(ZLVOgetlasterror, p, buf);
        if (buf[0] == '\0' && zpr_py_env.nlState != 0 && p->slpprob)
            CALLLIB(ZSLPgetlasterror, p, &code, buf);
        if (code == 0 && buf[0] == '\0') std::strcpy(buf, kProbFallback);
        buf[512] = '\0';
        setSolverError(buf);
        return true;
    }
    int isBo = PyObject_IsInstance(obj, reinterpret_cast<PyObject *>(&zelvo_branchobjType));
    if (isBo < 0) PyErr_Clear();
    if (isBo > 0) {
        branchobj_s *b = reinterpret_cast<branchobj_s *>(obj);
        if (b->entity == nullptr) {
            setZlvoErrIfNull(reinterpret_cast<PyObject *>(b->problem), nullptr);
            return true;
        }
        int len = 0;
        CALLLIB(ZLVO_bo_getlasterror, b, &code, buf, 512, &len);
        if (code == 0 && buf[0] == '\0') std::strcpy(buf, kBoFallback);
        buf[512] = '\0';
        setSolverError(buf);
        return true;
    }
    return false;
}

int saveException(const problem_s *problem, const char *where) {
    if (!PyErr_Occurred()) return 0;
    if (problem == nullptr || problem->exception == nullptr) {
        writeUnraisable("Unhandled exception in %s", where);
        return 0;
    }
    if (!problem->exception->empty()) {
        writeUnraisable("Exception masked by another exception in %s", where);
        return 0;
    }
    if (!problem->exception->take()) {
        // Without room to carry it the exception would be lost on the solver thread: report
        // it where it arose and say so.
        writeUnraisable("Unhandled exception in %s", where);
        return 0;
    }
    return 1;
}

bool handleCallbackException(const problem_s *problem, int status) {
    if (problem == nullptr || problem->parent != nullptr) return false;
    if (problem->exception == nullptr || problem->exception->empty()) return false;
    char buf[513];
    std::memset(buf, 0, sizeof buf);
    if (status != 0 && problem->prob) {
        ZLVOgetlasterror(problem->prob, buf);
        buf[512] = '\0';
    }
    problem->exception->restore();
    // The solve failed because the user's code raised: that exception is the one to see. The
    // solver's own account of the failure goes with it as a note (where exceptions take notes),
    // not as a second traceback.
    if (buf[0] != '\0') {
        PyObject *type, *value, *tb;
        PyErr_Fetch(&type, &value, &tb);
        PyErr_NormalizeException(&type, &value, &tb);
        if (value && PyObject_HasAttrString(value, "add_note")) {
            PyObject *note = PyUnicode_DecodeUTF8(buf, static_cast<Py_ssize_t>(std::strlen(buf)),
                                                  "replace");
            PyObject *r = note ? PyObject_CallMethod(value, "add_note", "O", note) : nullptr;
            Py_XDECREF(r);
            Py_XDECREF(note);
            PyErr_Clear();  // a note that cannot be added leaves the user's exception as it is
        }
        PyErr_Restore(type, value, tb);
    }
    return true;
}
