// Copying a problem, the deprecated read and write, and the object lists rebuilt after the
// solver problem was replaced as a whole (loaders, files, restore).
#include <nanobind/nanobind.h>

#include <cstring>

#include "model/model.h"
#include "problem/convert.h"
#include "problem/gateway.h"
#include "problem/unlinked.h"
#include "runtime/env.h"
#include "runtime/errors.h"
#include "runtime/helpers.h"

namespace nb = nanobind;

int zpy_readCount(problem_s *p, int id, int *out) {
    int64_t v = 0;
    int rc = CALLLIB(ZLVOgetintattrib64, p, id, &v);
    if (rc != 0) return rc;
    if (v < 0 || v > 2147483647LL) {
        PyErr_Format(zpy_interf_exc, "Unexpected count %lld of attribute %d",
                     static_cast<long long>(v), id);
        return -1;
    }
    *out = static_cast<int>(v);
    return 0;
}

namespace {

// Appends n new linked objects of one kind for indices 0..n-1.
int appendLinked(problem_s *p, PyObject *list, int n, PyObject *(*make)(problem_s *, int)) {
    for (int i = 0; i < n; ++i) {
        PyObject *o = make(p, i);
        if (!o) return -1;
        int rc = PyList_Append(list, o);
        Py_DECREF(o);
        if (rc != 0) return -1;
    }
    return 0;
}

// The copy's list of one kind: linked objects of the source get new objects linked to the
// copy at the same index; objects that are not linked are shared.
int copyList(problem_s *dst, PyObject *src, PyObject *out, bool (*isLinked)(PyObject *),
             PyObject *(*make)(problem_s *, int)) {
    const Py_ssize_t n = PyList_GET_SIZE(src);
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject *o = PyList_GET_ITEM(src, i);
        nb::object item = isLinked(o) ? nb::steal(make(dst, static_cast<int>(i))) : nb::borrow(o);
        if (!item.is_valid() || PyList_Append(out, item.ptr()) != 0) return -1;
    }
    return 0;
}

bool varLinked(PyObject *o) {
    return reinterpret_cast<var_s *>(o)->owner != nullptr;
}
bool conLinked(PyObject *o) {
    constraint_s *c = reinterpret_cast<constraint_s *>(o);
    return c->owner != nullptr && zpy_con_slotCount(c) == 0;
}
bool sosLinked(PyObject *o) {
    return reinterpret_cast<sos_s *>(o)->owner != nullptr;
}

[[noreturn]] void throwPending(problem_s *p) {
    setZlvoErrIfNull(reinterpret_cast<PyObject *>(p), nullptr);
    throw nb::python_error();
}

}  // namespace

// Creates the objects of every column, row and set of a problem whose lists were just
// cleared, linked to the problem. 0, or non-zero with the error set.
int rebuildModelObjects(problem_s *p) {
    int cols = 0, rows = 0, sets = 0;
    int rc = zpy_readCount(p, ZLVO_ORIGINALCOLS, &cols);
    if (rc == 0) rc = zpy_readCount(p, ZLVO_ORIGINALROWS, &rows);
    if (rc == 0) rc = zpy_readCount(p, ZLVO_ORIGINALSETS, &sets);
    if (rc == 0 && (appendLinked(p, p->vars, cols, zpy_newLinkedVar) != 0 ||
                    appendLinked(p, p->constraints, rows, zpy_newLinkedConstraint) != 0 ||
                    appendLinked(p, p->sos, sets, zpy_newLinkedSos) != 0))
        rc = -1;
    if (rc == 0) rc = zpy_readNonlinearRowCount(p);
    if (rc != 0) setZlvoErrIfNull(reinterpret_cast<PyObject *>(p), nullptr);
    return rc;
}

// Rows with nonlinear content in the problem just loaded or read.
int zpy_readNonlinearRowCount(problem_s *p) {
    if (!p->slpprob || zpr_py_env.nlState <= 0) return 0;
    int formulaRows = 0, coefRows = 0;
    int rc = CALLLIB(ZSLPgetintattrib, p, ZLVO_NLPFORMULAROWS, &formulaRows);
    if (rc == 0) rc = CALLLIB(ZSLPgetintattrib, p, ZLVO_NLPCOEFROWS, &coefRows);
    if (rc == 0) p->nlConstraintCount = formulaRows + coefRows;
    // A library without a nonlinear store holds no nonlinear rows.
    if (rc == ZLVO_RC_UNSUPPORTED) {
        PyErr_Clear();
        rc = 0;
    }
    return rc;
}

// After a whole problem was loaded or read: the old objects are deleted, new ones made.
void problem_afterReload(problem_s *p) {
    problem_clearmodeldata(p, false);
    if (!p->vars || !p->constraints || !p->sos) throw nb::python_error();
    if (rebuildModelObjects(p) != 0) throwPending(p);
}

// After a saved state was restored: as after a reload, except that objects of the deprecated
// unlinked mode are kept (with a warning when the restored problem no longer fits them).
void problem_afterRestore(problem_s *p) {
    if (!zpy_hasUnlinkedMaps(p)) {
        problem_afterReload(p);
        return;
    }
    int cols = 0, rows = 0, sets = 0;
    if (zpy_readCount(p, ZLVO_ORIGINALCOLS, &cols) != 0 ||
        zpy_readCount(p, ZLVO_ORIGINALROWS, &rows) != 0 ||
        zpy_readCount(p, ZLVO_ORIGINALSETS, &sets) != 0)
        throwPending(p);
    if (PyList_GET_SIZE(p->vars) == cols && PyList_GET_SIZE(p->constraints) == rows &&
        PyList_GET_SIZE(p->sos) == sets)
        return;
    if (PyErr_WarnEx(zpy_model_warn,
                     "Dimensions do not match after restoring problem. Call problem.reset() "
                     "before calling problem.restore().",
                     1) != 0)
        throw nb::python_error();
}

int (*zpy_problemCopyCallbacks)(problem_s *dst, problem_s *src) = nullptr;

PyObject *problem_copy(problem_s *src) {
    nb::object obj =
        nb::steal(PyObject_CallNoArgs(reinterpret_cast<PyObject *>(&zelvo_problemType)));
    if (!obj.is_valid()) return nullptr;
    problem_s *dst = reinterpret_cast<problem_s *>(obj.ptr());
    auto fail = [&]() -> PyObject * {
        setZlvoErrIfNull(reinterpret_cast<PyObject *>(dst), nullptr);
        return nullptr;  // `obj` releases the half-built copy
    };
    if (CALLLIB(ZLVOcopyprob, dst, src->prob, "") != 0) return fail();
    const bool nonlinear = src->slpprob && dst->slpprob && zpr_py_env.nlState > 0;
    if (nonlinear && CALLLIB(ZSLPcopyprob, dst, src->slpprob, "") != 0) return fail();
    if (nonlinear && copyUserFunctions(dst, src) != 0) return nullptr;
    // The source's callbacks are registered anew on the copy (by the callbacks layer).
    if (zpy_problemCopyCallbacks && zpy_problemCopyCallbacks(dst, src) != 0) return nullptr;
    if (CALLLIB(ZLVOcopycontrols, dst, src->prob) != 0) return fail();
    if (nonlinear && CALLLIB(ZSLPcopycontrols, dst, src->slpprob) != 0) return fail();
    if (rowcolmap_copy(&dst->unlinkedVars, src->unlinkedVars) != 0 ||
        rowcolmap_copy(&dst->unlinkedConstraints, src->unlinkedConstraints) != 0 ||
        rowcolmap_copy(&dst->unlinkedSos, src->unlinkedSos) != 0)
        return PyErr_Occurred() ? nullptr : PyErr_NoMemory();
    if (copyList(dst, src->vars, dst->vars, varLinked, zpy_newLinkedVar) != 0 ||
        copyList(dst, src->constraints, dst->constraints, conLinked, zpy_newLinkedConstraint) !=
            0 ||
        copyList(dst, src->sos, dst->sos, sosLinked, zpy_newLinkedSos) != 0)
        return nullptr;
    dst->outputFlag = src->outputFlag;
    dst->cachedParam = src->cachedParam;
    dst->nlConstraintCount = src->nlConstraintCount;
    dst->nlObjective = src->nlObjective;
    dst->objTransferCol = src->objTransferCol;
    dst->objTransferRow = src->objTransferRow;
    return obj.release().ptr();
}

// Deprecated read(filename, options="", unlinked=None).
PyObject *problem_read(problem_s *p, PyObject *args, PyObject *kwargs) {
    static char k1[] = "filename", k2[] = "options", k3[] = "unlinked";
    char *kwlist[] = {k1, k2, k3, nullptr};
    const char *filename = nullptr, *options = "";
    PyObject *unlinked = Py_None;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s|sO", kwlist, &filename, &options,
                                     &unlinked))
        return nullptr;
    // None keeps the problem's mode; the new objects are unlinked or linked as chosen.
    bool unlinkedMode = zpy_hasUnlinkedMaps(p);
    if (unlinked != Py_None) {
        if (!PyBool_Check(unlinked)) {
            PyErr_SetString(zpy_model_exc, "The unlinked argument must be a Boolean value");
            return nullptr;
        }
        unlinkedMode = unlinked == Py_True;
        if (unlinkedMode &&
            warnDeprec(9, 5, "unlinked variables and constraints are deprecated") != 0)
            return nullptr;
    }
    // The old model and its objects stay until the file has been read.
    if (CALLLIB(ZLVOreadprob, p, filename, options) != 0) {
        setZlvoErrIfNull(reinterpret_cast<PyObject *>(p), nullptr);
        return nullptr;
    }
    if (!unlinkedMode) {
        problem_afterReload(p);
        Py_RETURN_NONE;
    }
    problem_clearmodeldata(p, false);
    if (!p->vars || !p->constraints || !p->sos) return nullptr;
    if (zpy_rebuildUnlinkedObjects(p) != 0) return nullptr;
    Py_RETURN_NONE;
}

// Deprecated write(filename, flags="").
PyObject *problem_write(problem_s *p, PyObject *args, PyObject *kwargs) {
    static char k1[] = "filename", k2[] = "flags";
    char *kwlist[] = {k1, k2, nullptr};
    const char *filename = nullptr, *flags = "";
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s|s", kwlist, &filename, &flags))
        return nullptr;
    const bool nonlinear = p->nlConstraintCount != 0 || p->nlObjective != 0 ||
                           std::strchr(flags, 'g') != nullptr;
    int rc = nonlinear ? CALLLIB(ZSLPwriteprob, p, filename, flags)
                       : CALLLIB(ZLVOwriteprob, p, filename, flags);
    if (rc != 0) {
        setZlvoErrIfNull(reinterpret_cast<PyObject *>(p), nullptr);
        return nullptr;
    }
    Py_RETURN_NONE;
}
