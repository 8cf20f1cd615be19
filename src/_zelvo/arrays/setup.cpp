// The optional SciPy sparse classes and the array layer's part of module start-up.
#include "arrays/arrays.h"

#include "runtime/env.h"

int zpy_Sparse_Init() {
    PyObject *name = PyUnicode_FromString("scipy.sparse");
    if (!name) return -1;
    PyObject *mod = PyImport_Import(name);
    Py_DECREF(name);
    if (!mod) {
        PyErr_Clear();
        return 0;
    }
    zpr_py_env.scipySparse = mod;
    zpr_py_env.sparrayType = PyObject_GetAttrString(mod, "sparray");
    if (!zpr_py_env.sparrayType) PyErr_Clear();
    zpr_py_env.spmatrixType = PyObject_GetAttrString(mod, "spmatrix");
    if (!zpr_py_env.spmatrixType) PyErr_Clear();
    return 0;
}

int zpy_registerComparatorUfuncs(PyObject *) { return 0; }

int zpy_arrays_setup(PyObject *module) {
    if (zpy_Sparse_Init() != 0) return -1;
    if (zpy_registerComparatorUfuncs(module) != 0) return -1;
    struct {
        PyObject *dtype;
        const char *name;
    } dtypes[] = {{zpr_py_env.varDtype, "_npvar"},
                  {zpr_py_env.exprDtype, "_npexpr"},
                  {zpr_py_env.constraintDtype, "_npconstraint"}};
    for (auto &d : dtypes)
        if (d.dtype && zpy_addModuleObject(module, d.name, d.dtype) < 0) return -1;
    return 0;
}
