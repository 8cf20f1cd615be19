// Module start-up and unloading: the one place that knows every layer. Each layer sets up its
// own types, objects and hooks; this file only puts them in order.
#include <initializer_list>

#include "callbacks/branchobj.h"
#include "arrays/arrays.h"
#include "methods/methods.h"
#include "model/model.h"
#include "problem/problem.h"
#include "runtime/env.h"

namespace {

void zelvomod_freeModule(void *) {
    zpy_runtime_teardown();
}

PyModuleDef moduleDef = {
    PyModuleDef_HEAD_INIT,
    "_zelvo",
    "Create, solve, query and handle optimization problems with the zelvo solver.",
    -1,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    zelvomod_freeModule,
};

PyObject *failInit(PyObject *module) {
    Py_XDECREF(module);
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_RuntimeError, "Error initializing the Zelvo module");
    return nullptr;
}

}  // namespace

extern "C" PyMODINIT_FUNC PyInit__zelvo(void) {
    if (zpr_py_env.module) return nullptr;
    // The method tables come first: the layers ready their types with the methods in place.
    if (zpy_methods_install() < 0) return nullptr;
    zpy_branchobj_install();
    moduleDef.m_methods = zpy_module_methods;
    PyObject *m = PyModule_Create2(&moduleDef, 1013);
    if (!m) return failInit(nullptr);
#ifdef Py_GIL_DISABLED
    if (PyUnstable_Module_SetGIL(m, Py_MOD_GIL_USED) < 0) return failInit(m);
#endif
    // Bottom up: each layer may rely on what the layers below it have set up.
    for (int (*setup)(PyObject *) :
         {zpy_runtime_setup, zpy_model_setup, zpy_problem_setup, zpy_arrays_setup})
        if (setup(m) != 0) return failInit(m);
    zpr_py_env.module = m;
    return m;
}
