// The array layer: NumPy data types of model objects, their ufunc loops, the comparator
// ufuncs, Dot and the products with SciPy sparse matrices.
#pragma once

#include "runtime/zelvo.h"

// Registers the three data types, their casts and the element-wise loops (dtypes.cpp); 0 or -1
// with an exception set.
int setAltNumOps();
// The optional SciPy sparse classes (sparse.cpp); -1 only when the module name cannot be made.
int zpy_Sparse_Init();
void zpy_Sparse_Free();
bool zpy_Sparse_IsSparseMat(PyObject *obj);
// Sparse matrix times a one-dimensional object array, either order (new reference or null).
PyObject *zpy_Sparse_Product(PyObject *a, PyObject *b, PyObject *out);
// The six comparator ufuncs, added to the module (loops.cpp).
int zpy_registerComparatorUfuncs(PyObject *module);
// The base of the package's array class, added to the module as `_ndarraybase`
// (ndarraybase.cpp); 0 or -1 with an exception set.
int zpy_ndarraybase_setup(PyObject *module);
// The array layer's part of module start-up: 0, or -1 with an exception set.
int zpy_arrays_setup(PyObject *module);
