// What the array layer's loops and kernels share: reading elements of the module's object
// data types safely, keeping accumulators private, and checking that the variables joined into
// one expression belong together.
#pragma once

#include "model/internal.h"
#include "runtime/numpy.h"

// Kinds of object elements a loop or kernel expects. An element of the variable data type must
// hold a variable, one of the expression data type a modelling operand (or a number), one of
// NumPy's object type may hold anything; an empty element (an array made with numpy.empty)
// is never read as an object.
enum ZpyElementKind { ZPY_EL_VARIABLE = 0, ZPY_EL_OPERAND = 1, ZPY_EL_ANY = 2 };

// The element `o` read from an object array (borrowed), checked against `kind`; null with
// ModelError for an empty element or one of the wrong kind.
PyObject *zpy_checkedElement(PyObject *o, ZpyElementKind kind);

// The element kind an array of type number `typeNum` holds.
ZpyElementKind zpy_elementKindOf(int typeNum);

// Type numbers of the module's data types (-1 before they are registered).
int zpy_varTypeNum();
int zpy_exprTypeNum();
int zpy_constraintTypeNum();
// True for NumPy's object type and the module's three data types.
bool zpy_isObjectTypeNum(int typeNum);

// The problem that the variables of one accumulated expression belong to, learnt from the
// first variable added; every later variable must agree, as every other road of the module
// demands. `unset` until the first variable.
struct zpy_OwnerCheck {
    problem_s *owner = nullptr;
    bool set = false;
    // 0, or -1 with ModelError for a deleted variable or one that cannot join.
    int admit(const var_s *v);
};

// acc + c * t (new reference, or null with the error set). `acc` is the kernel's accumulator,
// held by the kernel exactly once when it is the kernel's own; it is changed in place only
// then, so no operand and no object another holder can see is ever changed.
PyObject *zpy_accumulate(PyObject *acc, PyObject *t, double c);

// Two arrays whose memory overlaps: true also when the question cannot be answered cheaply
// (the output is then refused rather than risked).
bool zpy_arraysOverlap(PyArrayObject *a, PyArrayObject *b);
