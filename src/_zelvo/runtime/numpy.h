// NumPy's array and ufunc interfaces for the module's sources (imported once at module
// start-up).
#pragma once

#define PY_ARRAY_UNIQUE_SYMBOL zelvo_ARRAY_API
#define PY_UFUNC_UNIQUE_SYMBOL zelvo_UFUNC_API
#define NO_IMPORT_ARRAY
#define NO_IMPORT_UFUNC
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>
#include <numpy/arrayscalars.h>
#include <numpy/ufuncobject.h>

// Imports NumPy, then binds its array and ufunc interfaces and notes its scalar types; 0 or -1
// with the error pending (numpy.cpp). NumPy missing leaves the import's own error; an unusable
// interface prints its cause and raises ImportError.
int zpy_numpy_import();
