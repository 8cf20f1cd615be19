// The registration table of the element-wise loops on NumPy's own ufuncs.
#pragma once

#include "runtime/numpy.h"

// Type indices of the loop table.
enum { ZPY_LOOP_DOUBLE = 0, ZPY_LOOP_VAR = 1, ZPY_LOOP_EXPR = 2, ZPY_LOOP_OBJECT = 3 };

enum { ZPY_LOOP_MAX_UFUNCS = 16 };

// One row: the inclusive type-index ranges of the two operands (both -1 for a one-operand
// ufunc), the output's type index, and the loop registered on each named ufunc; the lists end
// at the first null loop. The table ends with a row whose first field is negative.
struct ufunc_loop_s {
    int32_t lo1, hi1;
    int32_t lo2, hi2;
    int32_t out;
    const char *names[ZPY_LOOP_MAX_UFUNCS];
    PyUFuncGenericFunction loops[ZPY_LOOP_MAX_UFUNCS];
};

extern const ufunc_loop_s ufunc_loop_table[];
