// Bodies of the deprecated lower-case methods of legacy/tables/objectives.py that no row
// describes whole: objective changes that must first take the nonlinear layer out of its
// constructed state (and refuse a second objective beside a nonlinear one), the deletion of
// objective 0 with the nonlinear objective's transfer, and MIP starts, dense or sparse.
#include <cstdint>
#include <cstring>

#include "frame/args.h"
#include "frame/array_frame.h"
#include "frame/legacy.h"
#include "legacy/generated_legacy_objectives.h"
#include "problem/gateway.h"
#include "problem/legacyconv.h"
#include "problem/nlobjective.h"
#include "problem/problem.h"
#include "runtime/env.h"

namespace {

// Objective coefficients by column: both lists have one length (none given: 0).
struct ObjectiveCoefs {
    LegacyArray<int> cols{pyobj_col};
    LegacyArray<double> coefs{pyobj_double};
    int count = 0;
    ObjectiveCoefs(const problem_s *p, PyObject *colind, PyObject *objcoef) {
        int64_t n = -1;
        zpy::convertArray(cols, p, &n, colind);
        zpy::convertArray(coefs, p, &n, objcoef);
        count = zpy::countTo<int>(n < 0 ? 0 : n);
    }
};

// A nonlinear model is edited only once its linearization is dropped.
void unconstruct(problem_s *p) {
    zpy::checkOrRaise(p, check_nl_unconstruct(p), "ZSLPunconstruct");
}

}  // namespace

PyObject *legacy_addobj(problem_s *p, PyObject *colind, PyObject *objcoef, int priority,
                        double weight) {
    ObjectiveCoefs c(p, colind, objcoef);
    zpy::refuseNonlinearObjective(p);
    unconstruct(p);
    zpy::callOrRaise(ZLVOaddobj_witharraysizes, "ZLVOaddobj_witharraysizes", p, c.count,
                     c.cols.get(), c.cols.size(), c.coefs.get(), c.coefs.size(), priority,
                     weight);
    Py_RETURN_NONE;
}

PyObject *legacy_chgobjn(problem_s *p, int objidx, PyObject *colind, PyObject *objcoef) {
    ObjectiveCoefs c(p, colind, objcoef);
    // Objective 0 may be the nonlinear one; the others sit beside it only when it is linear.
    if (objidx > 0) zpy::refuseNonlinearObjective(p);
    unconstruct(p);
    zpy::callOrRaise(ZLVOchgobjn_witharraysizes, "ZLVOchgobjn_witharraysizes", p, objidx,
                     c.count, c.cols.get(), c.cols.size(), c.coefs.get(), c.coefs.size());
    Py_RETURN_NONE;
}

PyObject *legacy_delobj(problem_s *p, int objidx) {
    zpy::callOrRaise(ZLVOdelobj, "ZLVOdelobj", p, objidx);
    // Objective 0 takes the nonlinear objective's transfer row and column with it.
    if (objidx == 0) zpy::checkOrRaise(p, problem_del_nonlin_obj(p), "ZSLPdelcoefs");
    Py_RETURN_NONE;
}

PyObject *legacy_chgobj(problem_s *p, PyObject *colind, PyObject *objcoef) {
    ObjectiveCoefs c(p, colind, objcoef);
    unconstruct(p);
    zpy::callOrRaise(ZLVOchgobj_witharraysizes, "ZLVOchgobj_witharraysizes", p, c.count,
                     c.cols.get(), c.cols.size(), c.coefs.get(), c.coefs.size());
    Py_RETURN_NONE;
}

PyObject *legacy_delqmatrix(problem_s *p, PyObject *row) {
    // Row -1 (an int) is the objective's quadratic part and passes as it stands; rows are
    // also given by constraint objects and names.
    int index = -1;
    if (ObjInt2int(row, p, &index, pyobj_row) != 0) zpy::raisePending();
    zpy::callOrRaise(ZLVOdelqmatrix, "ZLVOdelqmatrix", p, index);
    Py_RETURN_NONE;
}

PyObject *legacy_addmipsol(problem_s *p, PyObject *solval, PyObject *colind, PyObject *name) {
    // The name is a str when given (None refused as the parser's "s" does); absent, none.
    const char *text = nullptr;
    if (name) {
        if (!PyUnicode_Check(name)) {
            PyErr_Format(PyExc_TypeError, "addmipsol() argument 'name' must be str, not %.50s",
                         Py_TYPE(name)->tp_name);
            zpy::raisePending();
        }
        Py_ssize_t size = 0;
        text = PyUnicode_AsUTF8AndSize(name, &size);
        if (!text) zpy::raisePending();
        if (std::strlen(text) != static_cast<size_t>(size))
            zpy::raise(PyExc_ValueError, "embedded null character");
    }
    LegacyArray<double> values(pyobj_double);
    LegacyArray<int> cols(pyobj_col);
    int64_t n = -1;
    if (zpy::isNone(colind)) {
        // A dense solution: one value per column of the problem as loaded.
        n = static_cast<int64_t>(zpy::attributeLength(p, ZLVO_ORIGINALCOLS));
        zpy::convertArray(values, p, &n, solval);
    } else {
        zpy::convertArray(values, p, &n, solval);
        zpy::convertArray(cols, p, &n, colind);
    }
    zpy::callOrRaise(ZLVOaddmipsol_witharraysizes, "ZLVOaddmipsol_witharraysizes", p,
                     zpy::countTo<int>(n), values.get(), values.size(), cols.get(), cols.size(),
                     text);
    Py_RETURN_NONE;
}
