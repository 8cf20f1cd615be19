// Bodies of the deprecated lower-case methods of legacy/tables/controls.py and edit.py that no
// row describes whole. Each receives the problem (checked, warned) and its converted
// parameters; failures throw (the row's entry point turns them into the Python error).
#include <cstdint>
#include <vector>

#include "frame/args.h"
#include "frame/array_frame.h"
#include "frame/legacy.h"
#include "legacy/generated_legacy_controls.h"
#include "legacy/generated_legacy_edit.h"
#include "problem/controls.h"
#include "problem/convert.h"
#include "problem/gateway.h"
#include "problem/problem.h"
#include "runtime/env.h"

namespace {

// Whether the problem's model is solved by the nonlinear layer.
bool hasNonlinearContent(const problem_s *p) {
    return p->nlConstraintCount > 0 || p->nlObjective != 0;
}

}  // namespace

PyObject *legacy_copycontrols(problem_s *p, PyObject *src) {
    if (!PyObject_TypeCheck(src, &zelvo_problemType))
        zpy::raise(zpy_model_exc, "A problem must be passed for copying controls");
    // A source without a solver problem has no controls to give.
    problem_s *from = zpy::problemOf(src);
    zpy::callOrRaise(ZLVOcopycontrols, "ZLVOcopycontrols", p, from->prob);
    Py_RETURN_NONE;
}

PyObject *legacy_setdefaultcontrol(problem_s *p, PyObject *control) {
    PyObject *entry = nullptr;
    if (zpy_dictGetLowerCaseKey(zpr_py_env.controlTable, control, &entry) != 0)
        zpy::raisePending();
    if (!entry || !PyTuple_Check(entry) || PyTuple_GET_SIZE(entry) < 1)
        zpy::raiseInterfaceError("Incorrect control name");
    int id = 0;
    zpy::convertArg(convertArgToInt, PyTuple_GET_ITEM(entry, 0), "control", &id);
    zpy::callOrRaise(ZLVOsetdefaultcontrol, "ZLVOsetdefaultcontrol", p, id);
    Py_RETURN_NONE;
}

PyObject *legacy_getRay(problem_s *p, PyObject *list, int (*fn)(ZLVOprob, double *, int *),
                        int lengthAttribute, const char *name) {
    if (zpy::isNone(list))
        zpy::raiseInterfaceError("Must provide argument to retrieve (primal or dual) ray");
    const size_t n = zpy::attributeLength(p, lengthAttribute);
    if (n == 0) Py_RETURN_NONE;
    std::vector<double> ray(n);
    int hasRay = 0;
    zpy::checkOrRaise(p, fn(p->prob, nullptr, &hasRay), name);
    if (hasRay == 0) Py_RETURN_NONE;
    zpy::checkOrRaise(p, fn(p->prob, ray.data(), &hasRay), name);
    if (hasRay != 0) zpy::refill(p, list, ray);
    Py_RETURN_NONE;
}

PyObject *legacy_getunbvec(problem_s *p) {
    int seq = -1;
    zpy::callOrRaise(ZLVOgetunbvec, "ZLVOgetunbvec", p, &seq);
    if (seq < 0)
        zpy::raise(zpy_solver_exc,
                   "getunbvec returns a valid object only if the problem is found unbounded "
                   "within the primal simplex. Call lpoptimize('p') to use the primal simplex.");
    PyObject *object = convSeqToRowCol(p, seq);
    if (!object) zpy::raisePending();
    return object;
}

PyObject *legacy_transform(problem_s *p, PyObject *vec, int (*fn)(ZLVOprob, double *, int64_t),
                           const char *name) {
    // No array may reach the transform without its values.
    if (zpy::isNone(vec)) zpy::raiseInterfaceError("Must provide argument vec");
    LegacyArray<double> values(pyobj_double);
    int64_t rows = static_cast<int64_t>(zpy::attributeLength(p, ZLVO_ROWS));
    zpy::convertArray(values, p, &rows, vec);
    // The library sizes the array against the rows as they are now: converting an element may
    // have run code that changed the problem.
    if (values.get()) zpy::checkOrRaise(p, fn(p->prob, values.get(), values.size()), name);
    zpy::refill(p, vec, values, pyobj_double);
    Py_RETURN_NONE;
}

PyObject *legacy_getobjn(problem_s *p, int objidx, PyObject *objcoef, int first, int last) {
    const int64_t count = int64_t{last} - first + 1;
    if (count < 1) zpy::raiseInterfaceError("Empty range of columns requested");
    if (zpy::isNone(objcoef)) zpy::raiseInterfaceError("Must provide argument objcoef");
    // The range is checked before anything is allocated for it.
    if (first < 0 || last >= zpy::readIntAttrib(p, ZLVO_COLS))
        zpy::raiseInterfaceError("Parameters 'first' or 'last' are out of range");
    std::vector<double> values(static_cast<size_t>(count));
    zpy::callOrRaise(ZLVOgetobjn, "ZLVOgetobjn", p, objidx, values.data(), first, last);
    zpy::refill(p, objcoef, values);
    Py_RETURN_NONE;
}

PyObject *legacy_writeslxsol(problem_s *p, const char *filename, const char *flags) {
    if (hasNonlinearContent(p))
        zpy::callOrRaise(ZSLPwriteslxsol, "ZSLPwriteslxsol", p, filename, flags);
    else
        zpy::callOrRaise(ZLVOwriteslxsol, "ZLVOwriteslxsol", p, filename, flags);
    Py_RETURN_NONE;
}

PyObject *legacy_chgobjsense(problem_s *p, int objsense) {
    // 1 minimises; every other value maximises.
    const int sense = objsense == 1 ? 1 : -1;
    if (hasNonlinearContent(p))
        zpy::callOrRaise(ZSLPsetdblcontrol, "ZSLPsetdblcontrol", p, ZLVO_NLPOBJSENSE,
                         static_cast<double>(sense));
    else
        zpy::callOrRaise(ZLVOchgobjsense, "ZLVOchgobjsense", p, sense);
    Py_RETURN_NONE;
}
