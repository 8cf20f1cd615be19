// Import of NumPy's array and ufunc interfaces and the optional SciPy sparse classes.
#define PY_ARRAY_UNIQUE_SYMBOL zelvo_ARRAY_API
#define PY_UFUNC_UNIQUE_SYMBOL zelvo_UFUNC_API
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include "include/arrays.h"

#include <numpy/arrayobject.h>
#include <numpy/arrayscalars.h>
#include <numpy/ufuncobject.h>

#include "include/env.h"
#include "include/helpers.h"

int setAltNumOps() {
    if (_import_array() < 0) return -1;
    if (_import_umath() < 0) return -1;
    zpy_np.byteType = &PyByteArrType_Type;
    zpy_np.shortType = &PyShortArrType_Type;
    zpy_np.intcType = &PyIntArrType_Type;
    zpy_np.longType = &PyLongArrType_Type;
    zpy_np.longlongType = &PyLongLongArrType_Type;
    zpy_np.halfType = &PyHalfArrType_Type;
    zpy_np.floatType = &PyFloatArrType_Type;
    zpy_np.doubleType = &PyDoubleArrType_Type;
    return 0;
}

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
