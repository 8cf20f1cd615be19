// NumPy's array interface for the module's sources (imported once at module start-up).
#pragma once

#define PY_ARRAY_UNIQUE_SYMBOL zelvo_ARRAY_API
#define NO_IMPORT_ARRAY
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>
#include <numpy/arrayscalars.h>

// Imports NumPy's array and ufunc interfaces and notes its scalar types; 0 or -1 with the
// import error pending (numpy.cpp).
int zpy_numpy_import();
