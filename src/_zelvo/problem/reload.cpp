// Bringing a problem's linked objects up to date after the solver replaced its whole model
// (a problem file read, a save file restored).
#include "problem/convert.h"
#include "problem/gateway.h"
#include "problem/problem.h"
#include "runtime/entry.h"
#include "runtime/env.h"
#include "runtime/errors.h"

namespace {

// Attribute ids of the entity counts the objects mirror.
constexpr int kAttrRows = 1001, kAttrCols = 1018, kAttrSets = 1004;
constexpr int kAttrOriginalRows = 1124, kAttrOriginalCols = 1214, kAttrOriginalSets = 1194;

int64_t readCount(problem_s *p, int id) {
    int64_t v = 0;
    if (callGetIntAttrib64(p, id, &v) != 0) {
        setZlvoErrIfNull(reinterpret_cast<PyObject *>(p), nullptr);
        zpy::raisePending();
    }
    if (v < 0 || v > INT32_MAX) zpy::raise(zpy_interf_exc, "Entity count out of range");
    return v;
}

template <class Manager>
void rebuild(problem_s *p, PyObject *list, int64_t n) {
    Manager m(p, list);
    m.addObjs(static_cast<int>(n));
    m.commit();
}

}  // namespace

void problem_afterReload(problem_s *p) {
    // The counts are read first: a failed read leaves the old objects in place.
    const int64_t ncols = readCount(p, kAttrCols), nrows = readCount(p, kAttrRows),
                  nsets = readCount(p, kAttrSets);
    problem_clearmodeldata(p, false);
    if (!p->vars || !p->constraints || !p->sos) zpy::raisePending();
    rebuild<VarManager>(p, p->vars, ncols);
    rebuild<ConstraintManager>(p, p->constraints, nrows);
    rebuild<SOSManager>(p, p->sos, nsets);
}

void problem_afterRestore(problem_s *p) {
    if (!zpy_hasUnlinkedMaps(p)) {
        problem_afterReload(p);
        return;
    }
    // Objects made before their problem keep their own numbering: they are only compared.
    const int64_t ncols = readCount(p, kAttrOriginalCols), nrows = readCount(p, kAttrOriginalRows),
                  nsets = readCount(p, kAttrOriginalSets);
    auto len = [](PyObject *l) { return l ? static_cast<int64_t>(PyList_GET_SIZE(l)) : 0; };
    if (ncols == len(p->vars) && nrows == len(p->constraints) && nsets == len(p->sos)) return;
    if (PyErr_WarnEx(zpy_model_warn,
                     "Dimensions do not match after restoring problem. Call problem.reset() "
                     "before calling problem.restore().",
                     1) != 0)
        zpy::raisePending();
}
