// The problem's Python objects after the solver replaced the whole problem.
#include <nanobind/nanobind.h>

#include "problem/convert.h"
#include "problem/gateway.h"
#include "problem/problem.h"

namespace {

// Appends a new linked object for each index count..count+n-1 of a list.
void appendLinked(problem_s *p, PyObject *list, int64_t n, PyObject *(*make)(problem_s *, int)) {
    for (int64_t i = 0; i < n; ++i) {
        PyObject *o = make(p, static_cast<int>(i));
        if (!o) throw nanobind::python_error();
        int rc = PyList_Append(list, o);
        Py_DECREF(o);
        if (rc != 0) throw nanobind::python_error();
    }
}

int64_t count(const problem_s *p, int id) {
    int64_t n = 0;
    if (callGetIntAttrib64(p, id, &n) != 0) zlvoapi::raiseSolverError(p);
    return n;
}

}  // namespace

void problem_afterReload(problem_s *p) {
    problem_clearmodeldata(p, false);
    if (!p->vars || !p->constraints || !p->sos) throw nanobind::python_error();
    appendLinked(p, p->vars, count(p, ZLVO_COLS), zpy_newLinkedVar);
    appendLinked(p, p->constraints, count(p, ZLVO_ROWS), zpy_newLinkedConstraint);
    appendLinked(p, p->sos, count(p, ZLVO_SETS), zpy_newLinkedSos);
}
