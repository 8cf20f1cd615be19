// The problem layer's part of module start-up: its classes, the module-wide control object, and
// the hooks through which the library's life and error reporting reach the live problems.
#include <initializer_list>

#include "problem/branchobj.h"
#include "problem/controls.h"
#include "problem/errors.h"
#include "problem/problem.h"
#include "runtime/env.h"
#include "runtime/errors.h"

namespace {

// First start of the library: the parameter tables are filled from the library's lists, and
// the preset default control is applied where the control table knows the name.
int fillParameterTables() {
    Py_ssize_t size = PyDict_Size(zpr_py_env.attributeTable);
    if (size < 0) return -1;
    if (size > 0) return 0;
    if (ctrl_attr_fill_typeobj(1) != 0) return -1;
    PyObject *row = PyDict_GetItemString(zpr_py_env.controlTable, "zslp_postsolve");
    if (row == nullptr) return 0;
    PyObject *one = PyLong_FromLong(1);
    if (!one) return -1;
    PyObject *gdict = zpy_ctrl_dict(zpr_py_env.globalControls);
    int r1 = PyDict_SetItemString(gdict, "zslp_postsolve", one);
    int r2 = PyDict_SetItemString(zpr_py_env.defaultControls, "zslp_postsolve", one);
    Py_DECREF(one);
    return r1 < 0 || r2 < 0 ? -1 : 0;
}

// Last release of the library: no problem may keep a handle into it.
void freeLiveProblems() {
    for (problem_s *p = zpr_py_env.problems; p; p = p->nextProblem) problem_freeresources(p);
}

}  // namespace

int zpy_problem_setup(PyObject *module) {
    for (PyTypeObject *t : {&zelvo_ctrlType, &zelvo_attrType, &zelvo_objctrlType,
                            &zelvo_objattrType, &zelvo_problemType, &zelvo_branchobjType})
        if (PyType_Ready(t) < 0) return -1;
    zpr_py_env.globalControls = ctrl_base(nullptr, -1);
    if (!zpr_py_env.globalControls) return -1;
    if (zpy_addModuleObject(module, "problem", reinterpret_cast<PyObject *>(&zelvo_problemType)) < 0)
        return -1;
    if (zpy_addModuleObject(module, "branchobj", reinterpret_cast<PyObject *>(&zelvo_branchobjType)) <
        0)
        return -1;
    zpy_setEntityErrorReporter(zpy_reportEntityError);
    zpy_problem_fillLinkedOps();
    if (zpy_addLibraryStartHook(fillParameterTables) != 0) return -1;
    return zpy_addLibraryReleaseHook(freeLiveProblems);
}
