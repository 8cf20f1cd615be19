// Stable in-place sorts of parallel arrays: one key array, or a pair of key arrays compared
// lexicographically, in ascending order, with a companion array moved in step. Integer keys
// compare as signed 32-bit values; variable keys by their 48-bit number (zpy_var_number).
// The sorts never allocate heap memory and never fail; every key of a variable kernel must point
// to a live variable record, which is only read.
#pragma once

#include <cstdint>

#include "include/var.h"

void zpy_Sort_Int_Dbl(int *keys, double *values, uint64_t n);
void zpy_Sort_Var_Dbl(var_s **keys, double *values, uint64_t n);
void zpy_Sort_Var_Ptr(var_s **keys, void **values, uint64_t n);
void zpy_LexSort_IntInt_Dbl(int *keys1, int *keys2, double *values, uint64_t n);
void zpy_LexSort_VarVar_Dbl(var_s **keys1, var_s **keys2, double *values, uint64_t n);
void zpy_LexSort_VarVar_Ptr(var_s **keys1, var_s **keys2, void **values, uint64_t n);
