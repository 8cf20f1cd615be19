// zelvo.Dot: the walk over its operands and the two-operand product that picks NumPy's own
// product, the scalar product of zero-dimensional arrays, the sparse product or a kernel.
#include <utility>
#include <vector>

#include "arrays/arrays.h"
#include "arrays/elements.h"
#include "arrays/tensor.h"
#include "runtime/handles.h"

namespace {

// Multiplies a chain of operands from left to right. zelvomod_Dot gathers them as owned references
// through collectOperands, then passes each non-None one to tensor_mult, whose result is the left
// operand of the next step: Dot(A, B, c) computes (A B) c. The running product starts as None,
// which tensor_mult answers with the right operand itself. A null result means an exception is set
// and ends the walk. Owned holds one reference and drops it at scope exit, so early returns need
// no cleanup; release() hands the reference to the caller.
struct Owned {
    PyObject *o = nullptr;
    Owned() = default;
    explicit Owned(PyObject *p) : o(p) {}
    ~Owned() { Py_XDECREF(o); }
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;
    Owned(Owned &&other) noexcept : o(other.release()) {}
    PyObject *release() {
        PyObject *r = o;
        o = nullptr;
        return r;
    }
};

const char *const kNotArrays =
    "Dot product can only occur between NumPy arrays and SciPy sparse matrices";

// PyFloat_Check also admits subclasses, and the subclass flag admits Python ints of any size, bool
// included. The NumPy scalar types are compared exactly, so unsigned integers and NumPy's own bool
// do not count as numbers here.
bool tensor_is_number(PyObject *o) {
    PyTypeObject *t = Py_TYPE(o);
    if (PyFloat_Check(o) || PyType_HasFeature(t, Py_TPFLAGS_LONG_SUBCLASS)) return true;
    return t == &PyFloatArrType_Type || t == &PyHalfArrType_Type || t == &PyDoubleArrType_Type ||
           t == &PyIntArrType_Type || t == &PyByteArrType_Type || t == &PyShortArrType_Type ||
           t == &PyLongArrType_Type;
}

// The one element of a zero-dimensional array as a Python object (new reference or null).
PyObject *tensor_scalar_item(PyArrayObject *a) {
    const int tn = PyArray_DESCR(a)->type_num;
    const char *p = PyArray_BYTES(a);
    // Object-like elements are pointers, to which byte order does not apply, so only numeric types
    // are turned away here.
    if (!PyArray_ISNOTSWAPPED(a) && !zpy_isObjectTypeNum(tn))
        return interfErr("Dot product of a zero-dimensional array in the other byte order");
    // The argument only fixes the type to read; its value is overwritten. memcpy keeps the read
    // valid when the data is not aligned for that type.
    auto read = [p](auto v) {
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    // Every numeric type widens to a Python float, so a long beyond 2^53 is rounded:
    // 9007199254740993 becomes 9007199254740992.
    switch (tn) {
        case NPY_BYTE:
            return PyFloat_FromDouble(read(static_cast<signed char>(0)));
        case NPY_SHORT:
            return PyFloat_FromDouble(read(static_cast<short>(0)));
        case NPY_INT:
            return PyFloat_FromDouble(read(0));
        case NPY_LONG:
            return PyFloat_FromDouble(static_cast<double>(read(0L)));
        case NPY_HALF:
            return PyFloat_FromDouble(zlvo_half_to_float(read(static_cast<unsigned short>(0))));
        case NPY_FLOAT:
            return PyFloat_FromDouble(read(0.0f));
        case NPY_DOUBLE:
            return PyFloat_FromDouble(read(0.0));
        default:
            break;
    }
    // Arrays of constraints are not listed and end in the error below. A null slot, or an object
    // that does not fit the element type, makes zpy_checkedElement set the error.
    if (tn == NPY_OBJECT || tn == zpy_varTypeNum() || tn == zpy_exprTypeNum()) {
        PyObject *o = zpy_checkedElement(read(static_cast<PyObject *>(nullptr)),
                                         zpy_elementKindOf(tn));
        // The checked pointer is still the array's own reference, so the caller gets one of its
        // own.
        return o ? newRef(o) : nullptr;
    }
    return interfErr(
        "Dot product of zero-dimensional arrays must be between long, double, and "
        "expressions/variables");
}

// A numeric operand the kernels can read in place: native byte order and aligned.
PyObject *readableOperand(PyObject *a, uint32_t kind) {
    PyArrayObject *arr = reinterpret_cast<PyArrayObject *>(a);
    if (kind >= ZPY_KIND_OBJECT || (PyArray_ISNOTSWAPPED(arr) && PyArray_ISALIGNED(arr)))
        return newRef(a);
    PyArray_Descr *d = PyArray_DescrNewByteorder(PyArray_DESCR(arr), NPY_NATIVE);
    if (!d) return nullptr;
    // PyArray_FromAny takes over the reference to d, also on failure, so d is not released here.
    return PyArray_FromAny(a, d, 0, 0, NPY_ARRAY_ALIGNED | NPY_ARRAY_NOTSWAPPED, nullptr);
}

PyObject *tensor_mult(PyObject *a, PyObject *b, PyObject *out) {
    const bool aArr = PyArray_Check(a), bArr = PyArray_Check(b);
    const bool aSp = zpy_Sparse_IsSparseMat(a), bSp = zpy_Sparse_IsSparseMat(b);
    if (out && !PyArray_Check(out)) return interfErr("Output argument must be a NumPy array");
    if (aSp && bSp) {
        if (out)
            return interfErr(
                "Cannot specify output argument when computing dot product between two sparse "
                "matrices");
        return PyNumber_MatrixMultiply(a, b);
    }
    if (a == Py_None) {
        if (bArr || bSp) return newRef(b);
        return interfErr(kNotArrays);
    }
    if (!(aArr || aSp) || !(bArr || bSp)) return interfErr(kNotArrays);
    const bool a0 = aArr && PyArray_NDIM(reinterpret_cast<PyArrayObject *>(a)) == 0;
    const bool b0 = bArr && PyArray_NDIM(reinterpret_cast<PyArrayObject *>(b)) == 0;
    // Two zero-dimensional arrays are settled before the single-scalar errors below, which can
    // then assume that the other operand has dimensions or is sparse.
    if (a0 && b0) {
        Owned x(tensor_scalar_item(reinterpret_cast<PyArrayObject *>(a)));
        if (!x.o) return nullptr;
        Owned y(tensor_scalar_item(reinterpret_cast<PyArrayObject *>(b)));
        if (!y.o) return nullptr;
        if (tensor_is_number(x.o) && tensor_is_number(y.o)) {
            double u = PyFloat_AsDouble(x.o), v = PyFloat_AsDouble(y.o);
            // PyFloat_AsDouble returns -1.0 on failure, which is also a valid value, so only the
            // error indicator tells them apart, for instance when a Python int is too large for a
            // double.
            if (PyErr_Occurred()) return nullptr;
            return PyFloat_FromDouble(u * v);
        }
        return general_mul(x.o, y.o);
    }
    if (a0) return interfErr("Dot product between incompatible objects: first one is a scalar");
    if (b0) return interfErr("Dot product between incompatible objects: second one is a scalar");
    if (aSp || bSp) return zpy_Sparse_Product(a, b, out);
    const char *const kKinds = "Dot product must be between long, double, and expressions/variables";
    uint32_t ka = zpy_tensorKind(a);
    if (!ka) return interfErr(kKinds);
    uint32_t kb = zpy_tensorKind(b);
    if (!kb) return interfErr(kKinds);
    zpy_tensorKernel kernel = zpy_tensorKernelFor(zpy_pairCode(ka, kb));
    // The kernels read element memory directly, hence the conversion of swapped or misaligned
    // operands first. Pairs without a kernel go to NumPy's product below.
    if (kernel) {
        Owned ra(readableOperand(a, ka));
        if (!ra.o) return nullptr;
        Owned rb(readableOperand(b, kb));
        if (!rb.o) return nullptr;
        return kernel(ra.o, rb.o, out);
    }
    PyObject *r = PyArray_MatrixProduct2(a, b, reinterpret_cast<PyArrayObject *>(out));
    // Two one-dimensional arrays give a bare scalar here. It is wrapped as a zero-dimensional
    // array, because the next step of the chain accepts only arrays and sparse matrices: [1, 2]
    // times [3, 4] comes back as array(11), not 11. Results that are not plain numbers pass
    // unchanged.
    if (!r || !tensor_is_number(r)) return r;
    Owned number(r);
    PyArray_Descr *d = PyArray_DescrFromScalar(r);
    if (!d) return nullptr;
    return PyArray_FromScalar(r, d);
}

// The operands of Dot in order (None included), with the index of the one that takes `out`
// (-1: none). 0, or -1 with the error set.
int collectOperands(PyObject *coll, std::vector<Owned> &items, bool *single) {
    // Takes over the reference it is given. Borrowed items therefore go through newRef first,
    // while those from PyIter_Next are already owned.
    auto push = [&items](PyObject *o) { items.emplace_back(o); };
    *single = false;
    if (PyTuple_Check(coll) || PyList_Check(coll)) {
        Py_ssize_t n = PySequence_Size(coll);
        if (n < 0) return modelErrI("Invalid sequence of objects");
        for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(coll); ++i)
            push(newRef(PySequence_Fast_GET_ITEM(coll, i)));
        return 0;
    }
    // A lone array is itself the collection: its elements become the operands, not the array as a
    // whole.
    if (PyArray_Check(coll)) {
        return zpy_forEachArrayElement(coll, false, true, [&push](PyObject *el, ZpyArrayElement) {
            push(newRef(el));
            return 0;
        });
    }
    if (PySequence_Check(coll)) {
        if (PySequence_Size(coll) < 0) {
            PyErr_Clear();
            return modelErrI("Invalid sequence of objects");
        }
        PyObject *fast = PySequence_Fast(coll, "Cannot iterate over sequence");
        if (!fast) return -1;
        // Each item needs its own reference because the temporary sequence is dropped right after
        // the loop.
        for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(fast); ++i)
            push(newRef(PySequence_Fast_GET_ITEM(fast, i)));
        Py_DECREF(fast);
        return 0;
    }
    if (PyIter_Check(coll)) {
        while (PyObject *item = PyIter_Next(coll)) push(item);
        // PyIter_Next returns null both at the end and on an error, so the error indicator
        // decides. The iterator is used up either way.
        return PyErr_Occurred() ? -1 : 0;
    }
    if (PyDict_Check(coll)) {
        PyObject *k, *v;
        Py_ssize_t pos = 0;
        while (PyDict_Next(coll, &pos, &k, &v)) push(newRef(v));
        return 0;
    }
    if (!zpy_isModelObject(coll) && !isNumericConstant(coll))
        return modelErrI("Invalid object in Sum or Prod operators");
    *single = true;
    push(newRef(coll));
    return 0;
}

}  // namespace

PyObject *zelvomod_Dot(PyObject *, PyObject *args, PyObject *kwargs) {
    ZPY_BEGIN
    PyObject *out = nullptr;
    static const char *keywords[] = {"out", nullptr};
    // Positional arguments are operands and must not be matched against the format, so the parser
    // sees an empty tuple and accepts `out` by keyword only.
    Owned empty(PyTuple_New(0));
    if (!empty.o) return nullptr;
    if (!PyArg_ParseTupleAndKeywords(empty.o, kwargs, "|O:Dot", const_cast<char **>(keywords),
                                     &out))
        return nullptr;
    // One positional argument is taken as the collection of operands; with none or several, the
    // argument tuple is the collection.
    PyObject *coll = PyTuple_GET_SIZE(args) == 1 ? PyTuple_GET_ITEM(args, 0) : args;
    std::vector<Owned> items;
    bool single = false;
    if (collectOperands(coll, items, &single) != 0) return nullptr;
    // With None on the left, tensor_mult returns the operand if it is an array or a sparse matrix
    // and raises otherwise.
    if (single) return tensor_mult(Py_None, items[0].o, out);
    Owned acc(newRef(Py_None));
    const size_t last = items.size();
    for (size_t i = 0; i < last; ++i) {
        if (items[i].o == Py_None) continue;
        // Only the step at the last index may write to `out`; earlier products are intermediate
        // values.
        PyObject *r = tensor_mult(acc.o, items[i].o, i + 1 == last ? out : nullptr);
        if (!r) return nullptr;
        Py_SETREF(acc.o, r);
    }
    // No operands, or nothing but None, gives 0.0.
    if (acc.o == Py_None) return PyFloat_FromDouble(0.0);
    return acc.release();
    ZPY_END(nullptr)
}
