// NumPy's array interface for the modelling layer (imported once at module start-up).
#pragma once

#define PY_ARRAY_UNIQUE_SYMBOL zelvo_ARRAY_API
#define NO_IMPORT_ARRAY
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>
#include <numpy/arrayscalars.h>
