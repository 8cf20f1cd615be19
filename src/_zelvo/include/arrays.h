// NumPy and SciPy set-up of the array support.
#pragma once

#include "include/zelvo.h"

int setAltNumOps();
int zpy_Sparse_Init();
int zpy_registerComparatorUfuncs(PyObject *module);
