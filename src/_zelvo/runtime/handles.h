// Small opaque handle types and half-precision conversions.
#pragma once

#include "runtime/zelvo.h"

// Declares the Python object that carries a PoolCut pointer, the create and get pairs for three
// handle types, and the half-precision conversions. A create function returns a new reference, or
// null when the allocation fails.
struct poolcut_s {
    PyObject_HEAD
    PoolCut *cut;
};

extern PyTypeObject zelvo_poolcutType;
extern PyTypeObject zelvo_zlvoobjectType;
extern PyTypeObject zelvo_voidstarType;

PyObject *poolcut_create(PoolCut *cut);
PyObject *poolcut_new(PyTypeObject *type, PyObject *args, PyObject *kwds);
int poolcut_init(poolcut_s *self, PyObject *args, PyObject *kwds);
PoolCut *poolcut_getcut(PyObject *obj);
PyObject *zlvoobject_create(ZLVOobject_s *obj);
ZLVOobject_s *zlvoobject_getobj(PyObject *obj);
PyObject *voidstar_create(void *ptr);
void *voidstar_getobj(PyObject *obj);

float zlvo_half_to_float(unsigned short h);
unsigned short zlvo_float_to_half(float x);
