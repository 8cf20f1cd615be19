// The base of the package's array class: NumPy's array with a short road for reading one
// element of an object array.
//
// Models are written element by element (`y[i, j] - y[i, j - 1]`), and reading an element by a
// tuple of ints costs NumPy several hundred instructions: more than the operator that follows
// it. An object array read at a position in range by plain ints gives its element itself, so
// that read is done here in a few; every other key, array or position (slices, NumPy integers,
// bools, negative positions out of range, other data types, an empty slot) goes to NumPy, which
// gives its own result and words its own errors.
#include <cstring>

#include "arrays/arrays.h"
#include "runtime/env.h"
#include "runtime/helpers.h"
#include "runtime/numpy.h"

namespace {

// The position a plain int gives along an axis of length n, counted from the end when negative;
// false for any other key or a position out of range.
inline bool positionOf(PyObject *key, npy_intp n, npy_intp *at) {
    Py_ssize_t v;
    if (!PyLong_CheckExact(key) || !zpy_smallLongValue(key, &v)) return false;
    if (v < 0) v += n;
    if (v < 0 || v >= n) return false;
    *at = v;
    return true;
}

// The address of the element a key names in full, or null.
char *elementOf(PyArrayObject *a, PyObject *key) {
    const int nd = PyArray_NDIM(a);
    const npy_intp *dims = PyArray_DIMS(a);
    const npy_intp *strides = PyArray_STRIDES(a);
    char *p = PyArray_BYTES(a);
    npy_intp at;
    if (nd == 1 && PyLong_CheckExact(key)) {
        if (!positionOf(key, dims[0], &at)) return nullptr;
        return p + at * strides[0];
    }
    if (nd == 0 || !PyTuple_CheckExact(key) || PyTuple_GET_SIZE(key) != nd) return nullptr;
    for (int d = 0; d < nd; ++d) {
        if (!positionOf(PyTuple_GET_ITEM(key, d), dims[d], &at)) return nullptr;
        p += at * strides[d];
    }
    return p;
}

PyObject *ndarraybase_subscript(PyObject *self, PyObject *key) {
    auto *a = reinterpret_cast<PyArrayObject *>(self);
    if (PyArray_TYPE(a) == NPY_OBJECT) {
        if (char *p = elementOf(a, key)) {
            PyObject *item;
            std::memcpy(&item, p, sizeof item);  // views need not be aligned
            if (item) return Py_NewRef(item);
        }
    }
    return PyArray_Type.tp_as_mapping->mp_subscript(self, key);
}

// The length and the assignment are NumPy's, taken over when the type is made ready.
PyMappingMethods ndarraybaseMapping = {nullptr, ZPY_SLOT(ndarraybase_subscript), nullptr};

PyTypeObject ndarraybaseType = [] {
    PyTypeObject t = zpy_typeTemplate("zelvo._ndarraybase", 0);
    t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    t.tp_doc = "Base of zelvo.ndarray: NumPy's array, with a quick read of one element of an "
               "object array.";
    return t;
}();

}  // namespace

int zpy_ndarraybase_setup(PyObject *module) {
    // NumPy's type is known only once its interface is bound; the size and every slot not set
    // here come from it.
    ndarraybaseType.tp_base = &PyArray_Type;
    ndarraybaseType.tp_as_mapping = &ndarraybaseMapping;
    if (PyType_Ready(&ndarraybaseType) < 0) return -1;
    return zpy_addModuleObject(module, "_ndarraybase", reinterpret_cast<PyObject *>(&ndarraybaseType));
}
