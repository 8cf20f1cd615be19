// The tensor-product kernel: dot products of arrays of which at least one holds model objects.
#pragma once

#include "runtime/zelvo.h"

// Element-kind codes of a dot-product operand (0: none of them).
enum {
    ZPY_KIND_INT8 = 1,
    ZPY_KIND_INT16 = 2,
    ZPY_KIND_INT32 = 4,
    ZPY_KIND_INT64 = 8,
    ZPY_KIND_HALF = 16,
    ZPY_KIND_FLOAT = 32,
    ZPY_KIND_DOUBLE = 64,
    ZPY_KIND_OBJECT = 128,
    ZPY_KIND_VARIABLE = 256,
};
constexpr uint32_t zpy_pairCode(uint32_t a, uint32_t b) {
    return (a << 16) | b;
}

// The element-kind code of an array (by its dtype's scalar type), 0 for any other.
uint32_t zpy_tensorKind(PyObject *array);

typedef PyObject *(*zpy_tensorKernel)(PyObject *a, PyObject *b, PyObject *out);
// The kernel instance for a pair code, null for pairs NumPy multiplies itself.
zpy_tensorKernel zpy_tensorKernelFor(uint32_t pairCode);
