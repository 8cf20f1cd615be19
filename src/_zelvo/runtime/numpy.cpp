// Import of NumPy's array and ufunc interfaces: the one place that defines their tables.
#define PY_ARRAY_UNIQUE_SYMBOL zelvo_ARRAY_API
#define PY_UFUNC_UNIQUE_SYMBOL zelvo_UFUNC_API
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>
#include <numpy/arrayscalars.h>
#include <numpy/ufuncobject.h>

#include "runtime/helpers.h"

int zpy_numpy_import() {
    // NumPy itself first: when it is missing the interpreter's own error says so.
    PyObject *numpy = PyImport_ImportModule("numpy");
    if (!numpy) return -1;
    Py_DECREF(numpy);
    // An unusable interface: its cause goes to stderr, the import fails with NumPy's text.
    if (_import_array() < 0) {
        PyErr_Print();
        PyErr_SetString(PyExc_ImportError, "numpy._core.multiarray failed to import");
        return -1;
    }
    if (_import_umath() < 0) {
        PyErr_Print();
        PyErr_SetString(PyExc_ImportError, "numpy._core.umath failed to import");
        return -1;
    }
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
