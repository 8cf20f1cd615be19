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
#include "model/internal.h"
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

// Rows at least this long are summed by zelvo.Sum; a shorter row is NumPy's own left fold,
// which is as quick for it and gives its very object for a single element.
constexpr npy_intp kSumRowsFrom = 2;

inline PyObject *storedObject(const char *p) {
    PyObject *o;
    std::memcpy(&o, p, sizeof o);  // views need not be aligned
    return o ? o : Py_None;        // NumPy reads an empty element as None
}

// The left fold a[0] + a[1] + ... of n >= 1 stored objects, as NumPy's reduction of an object
// array makes it (new reference or null).
PyObject *foldRow(const char *p, npy_intp stride, npy_intp n) {
    PyObject *acc = Py_NewRef(storedObject(p));
    for (npy_intp k = 1; k < n; ++k) {
        PyObject *r = PyNumber_Add(acc, storedObject(p + k * stride));
        Py_DECREF(acc);
        if (!r) return nullptr;
        acc = r;
    }
    return acc;
}

// Whether a sum is an expression with neither linear nor quadratic entries: the terms of its
// row were all numbers or cancelled, where the fold gives a number or keeps the constant of
// an expression it met. Such a row is folded as NumPy folds it.
bool termless(PyObject *o) {
    if (!zpy_isExpression(o)) return false;
    const expression_s *e = reinterpret_cast<const expression_s *>(o);
    return (!e->linear || e->linear->map.empty()) && (!e->quad || quadmap_size(e->quad) == 0);
}

// The sum of one row: zelvo.Sum of its elements, in time linear in its length, or NumPy's own
// fold where that gives another result (see above).
// The row is handed to Sum as a view of the array's own elements (read-only, holding the
// array), which it walks in place.
PyObject *sumRow(PyObject *array, char *p, npy_intp stride, npy_intp n) {
    if (n < kSumRowsFrom) return foldRow(p, stride, n);
    PyArray_Descr *descr = PyArray_DescrFromType(NPY_OBJECT);
    if (!descr) return nullptr;
    PyObject *row = PyArray_NewFromDescr(&PyArray_Type, descr, 1, &n, &stride, p, 0, nullptr);
    if (!row) return nullptr;
    if (PyArray_SetBaseObject(reinterpret_cast<PyArrayObject *>(row), Py_NewRef(array)) != 0) {
        Py_DECREF(row);
        return nullptr;
    }
    PyObject *args = PyTuple_Pack(1, row);
    Py_DECREF(row);
    if (!args) return nullptr;
    PyObject *r = zelvomod_Sum(nullptr, args);
    Py_DECREF(args);
    if (!r || !termless(r)) return r;
    Py_DECREF(r);
    return foldRow(p, stride, n);
}

// _sumRows(a): for a two-dimensional object array of m rows, each of at least one element, the
// one-dimensional object array of the m row sums, each what NumPy's reduction of the row
// gives (the same terms, coefficients and kinds), built in time linear in the row's length.
PyObject *ndarraybase_sumRows(PyObject *, PyObject *arg) {
    ZPY_BEGIN
    if (!PyArray_Check(arg)) {
        PyErr_SetString(PyExc_TypeError, "_sumRows takes a NumPy array");
        return nullptr;
    }
    auto *a = reinterpret_cast<PyArrayObject *>(arg);
    if (PyArray_TYPE(a) != NPY_OBJECT || PyArray_NDIM(a) != 2 || PyArray_DIM(a, 1) < 1) {
        PyErr_SetString(PyExc_ValueError,
                        "_sumRows takes a two-dimensional object array with non-empty rows");
        return nullptr;
    }
    npy_intp m = PyArray_DIM(a, 0);
    const npy_intp n = PyArray_DIM(a, 1);
    // Hold the operand: a sum may run code of the program that drops other references.
    PyObject *keep = Py_NewRef(arg);
    PyObject *out = PyArray_SimpleNew(1, &m, NPY_OBJECT);
    if (!out) {
        Py_DECREF(keep);
        return nullptr;
    }
    // Each element is set as its sum is made, what it held (nothing, or None) released.
    auto *res = reinterpret_cast<PyArrayObject *>(out);
    char *slots = PyArray_BYTES(res);
    const npy_intp rowStride = PyArray_STRIDE(a, 0), colStride = PyArray_STRIDE(a, 1);
    for (npy_intp i = 0; i < m; ++i) {
        PyObject *r = sumRow(arg, PyArray_BYTES(a) + i * rowStride, colStride, n);
        if (!r) {
            Py_DECREF(out);
            Py_DECREF(keep);
            return nullptr;
        }
        char *slot = slots + i * static_cast<npy_intp>(sizeof(PyObject *));
        PyObject *old;
        std::memcpy(&old, slot, sizeof old);
        std::memcpy(slot, &r, sizeof r);
        Py_XDECREF(old);
    }
    Py_DECREF(keep);
    return out;
    ZPY_END(nullptr)
}

PyMethodDef ndarraybaseMethods[] = {
    {"_sumRows", ndarraybase_sumRows, METH_O | METH_STATIC,
     "The sums of the rows of a two-dimensional object array, each as NumPy's reduction "
     "gives it, in time linear in the number of terms."},
    {nullptr, nullptr, 0, nullptr}};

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
    ndarraybaseType.tp_methods = ndarraybaseMethods;
    if (PyType_Ready(&ndarraybaseType) < 0) return -1;
    return zpy_addModuleObject(module, "_ndarraybase", reinterpret_cast<PyObject *>(&ndarraybaseType));
}
