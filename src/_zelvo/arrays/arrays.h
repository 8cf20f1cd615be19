// SciPy set-up of the array support and the array layer's part of module start-up.
#pragma once

#include "runtime/zelvo.h"

int zpy_Sparse_Init();
int zpy_registerComparatorUfuncs(PyObject *module);
// Sparse classes, comparison ufuncs and the object data types; 0 or -1 with an exception set.
int zpy_arrays_setup(PyObject *module);
