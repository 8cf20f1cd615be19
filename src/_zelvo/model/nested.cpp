// The nested argument walk and the element functions of the module's object data types.
#include "model/internal.h"
#include "runtime/numpy.h"

namespace {

// A null descriptor gives -1000, a number no real NumPy type has, so a data type that is not
// registered yet never matches an array's type_num.
int dtypeNum(PyObject *descr) {
    return descr ? reinterpret_cast<PyArray_Descr *>(descr)->type_num : -1000;
}

// Shared walk; with `item` null the plain walk recurses itself.
int walk(problem_s *p, PyObject *o, zpy_itemCallback item, zpy_leafCallback leaf, void *state,
         int depth, bool top);

// Descends one level. With an `item` callback the element is handed over together with `leaf` and
// `state`, and walk goes no deeper itself; the callback decides what to do with a container. The
// depth passed in is already reduced by the caller.
int recurse(problem_s *p, PyObject *el, zpy_itemCallback item, zpy_leafCallback leaf, void *state,
            int depth) {
    if (item) return item(p, el, leaf, state, depth);
    return walk(p, el, nullptr, leaf, state, depth, false);
}

int walkArray(problem_s *p, PyObject *o, zpy_itemCallback item, zpy_leafCallback leaf, void *state,
              int depth) {
    // Constraint arrays are accepted and int32 or bool elements stay Python ints and bools.
    // Elements that are not plain objects go straight to `leaf`, without the `item` callback and
    // without using up a level of depth.
    return zpy_forEachArrayElement(o, true, false, [&](PyObject *el, ZpyArrayElement kind) {
        // Plain object elements may be containers themselves; the rest are leaves.
        return kind == ZPY_ELEM_OBJECT ? recurse(p, el, item, leaf, state, depth - 1)
                                       : leaf(p, el, state);
    });
}

int walk(problem_s *p, PyObject *o, zpy_itemCallback item, zpy_leafCallback leaf, void *state,
         int depth, bool top) {
    // Tested before anything else because zpy_containerKind reads the type of `o`.
    if (!o)
        return modelErrI(
            "Incorrect (nested) array/list/sequence passed. Perhaps this is a NumPy array "
            "containing a tuple?");
    // Strings and other iterables (sets, views) are leaves of a nested argument.
    int kind = zpy_containerKind(o);
    if (kind == ZPY_NEST_STRING || kind == ZPY_NEST_ITERABLE) kind = ZPY_NEST_LEAF;
    // A leaf counts as a level too. With depth 1, [x] works (the list at 1, x at 0), but [[x]]
    // fails because x is reached at -1.
    if (depth < 0) return modelErrI("Maximum recursion (inclusion) level reached");
    (void)top;
    switch (kind) {
        case ZPY_NEST_LEAF:
            return leaf(p, o, state);
        case ZPY_NEST_ITERATOR: {
            PyObject *it = PyObject_GetIter(o);
            if (!it) return -1;
            PyObject *el;
            // The iterator is used up by the walk, so its elements cannot be visited a second
            // time. Each element is a new reference and is released before the result is looked
            // at.
            while ((el = PyIter_Next(it))) {
                int rc = recurse(p, el, item, leaf, state, depth - 1);
                Py_DECREF(el);
                if (rc) {
                    Py_DECREF(it);
                    return rc;
                }
            }
            Py_DECREF(it);
            // PyIter_Next returns null both at the end and on failure; only the pending exception
            // tells the two apart.
            return PyErr_Occurred() ? -1 : 0;
        }
        case ZPY_NEST_DICT: {
            // Only the values are walked, not the keys. They come as a separate list, so a
            // callback that changes the dictionary does not disturb the loop, and the list keeps
            // the borrowed items alive.
            PyObject *values = PyDict_Values(o);
            if (!values) return -1;
            int rc = 0;
            for (Py_ssize_t i = 0; rc == 0 && i < PyList_GET_SIZE(values); ++i)
                rc = recurse(p, PyList_GET_ITEM(values, i), item, leaf, state, depth - 1);
            Py_DECREF(values);
            return rc;
        }
        case ZPY_NEST_SEQUENCE: {
            // Lists and tuples have been sorted out earlier, so this builds a new list from the
            // sequence, and its length is fixed before the first callback runs.
            PyObject *fast = PySequence_Fast(o, "Cannot iterate over sequence");
            if (!fast) return -1;
            int rc = 0;
            for (Py_ssize_t i = 0; rc == 0 && i < PySequence_Fast_GET_SIZE(fast); ++i)
                rc = recurse(p, PySequence_Fast_GET_ITEM(fast, i), item, leaf, state, depth - 1);
            Py_DECREF(fast);
            return rc;
        }
        case ZPY_NEST_ARRAY:
            return walkArray(p, o, item, leaf, state, depth);
        default: {
            // Tuples and lists are read by position each time: a callback may not shrink them
            // under us without the bound being rechecked.
            for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(o); ++i) {
                PyObject *el = PySequence_Fast_GET_ITEM(o, i);
                // The container's own reference may vanish if the callback replaces or removes the
                // element, so one is held for the length of the call.
                Py_INCREF(el);
                int rc = recurse(p, el, item, leaf, state, depth - 1);
                Py_DECREF(el);
                if (rc) return rc;
            }
            return 0;
        }
    }
}

}  // namespace

// Calls `fn` once for each element and stops at the first nonzero result, which is returned
// unchanged. `fn` gets a borrowed reference and must take its own to keep the element.
int zpy_forEachArrayElement(PyObject *arr, bool constraints, bool numbersAsFloat,
                            const std::function<int(PyObject *, ZpyArrayElement)> &fn) {
    PyArrayObject *a = reinterpret_cast<PyArrayObject *>(arr);
    int tn = PyArray_DESCR(a)->type_num;
    bool own = tn == dtypeNum(zpr_py_env.varDtype) || tn == dtypeNum(zpr_py_env.exprDtype) ||
               (constraints && tn == dtypeNum(zpr_py_env.constraintDtype));
    bool objects = own || tn == NPY_OBJECT;
    // The type is checked before the size, so an empty array of an unsupported type is still an
    // error.
    if (!objects && tn != NPY_DOUBLE && tn != NPY_INT32 && tn != NPY_BOOL)
        return modelErrI("Incorrect objects used in Sum, Dot, Prod, or aggregate functions");
    // NpyIter_New refuses an array of size zero without a special flag, and the do-while loop
    // below reads one element before its first test.
    if (PyArray_SIZE(a) == 0) return 0;
    // Numbers are read as native values below: NumPy's own conversion makes a native, aligned
    // copy of an array stored in the other byte order or unaligned.
    PyObject *native = nullptr;
    if (!objects && !(PyArray_ISNOTSWAPPED(a) && PyArray_ISALIGNED(a))) {
        // PyArray_FromAny takes over the descriptor reference, so there is nothing to release here
        // even on failure.
        native = PyArray_FromAny(arr, PyArray_DescrFromType(tn), 0, 0,
                                 NPY_ARRAY_ALIGNED | NPY_ARRAY_NOTSWAPPED, nullptr);
        if (!native) return -1;
        a = reinterpret_cast<PyArrayObject *>(native);
    }
    // Releases the converted copy on every return path. The iterator reads from that copy and is
    // deallocated before the function returns, so the memory outlives it.
    struct Drop {
        PyObject *o;
        ~Drop() { Py_XDECREF(o); }
    } dropNative{native};
    // Elements come in memory order, not index order: a Fortran-ordered [[1, 2], [3, 4]] is
    // visited as 1, 3, 2, 4. NPY_ITER_REFS_OK is required for arrays holding object references.
    NpyIter *it = NpyIter_New(a, NPY_ITER_READONLY | NPY_ITER_REFS_OK, NPY_KEEPORDER,
                              NPY_NO_CASTING, nullptr);
    if (!it) return -1;
    NpyIter_IterNextFunc *next = NpyIter_GetIterNext(it, nullptr);
    if (!next) {
        NpyIter_Deallocate(it);
        return -1;
    }
    char **data = NpyIter_GetDataPtrArray(it);
    const ZpyArrayElement kind = own ? ZPY_ELEM_MODEL : objects ? ZPY_ELEM_OBJECT : ZPY_ELEM_NUMBER;
    int rc = 0;
    do {
        PyObject *el = nullptr;
        if (objects) {
            el = *reinterpret_cast<PyObject **>(data[0]);
            // An object slot never filled holds null. It is an error here, unlike in getitem,
            // which reads it as None.
            if (!el) {
                rc = modelErrI("Incorrect objects used in Sum, Dot, Prod, or aggregate functions");
                break;
            }
            Py_INCREF(el);
        } else if (tn == NPY_DOUBLE) {
            el = PyFloat_FromDouble(*reinterpret_cast<double *>(data[0]));
        } else if (tn == NPY_INT32) {
            int32_t v = *reinterpret_cast<int32_t *>(data[0]);
            // A C int32 fits a double exactly, so numbersAsFloat loses nothing.
            el = numbersAsFloat ? PyFloat_FromDouble(v) : PyLong_FromLong(v);
        } else {
            bool v = *reinterpret_cast<npy_bool *>(data[0]) != 0;
            el = numbersAsFloat ? PyFloat_FromDouble(v ? 1.0 : 0.0) : PyBool_FromLong(v);
        }
        if (!el) {
            rc = -1;
            break;
        }
        rc = fn(el, kind);
        Py_DECREF(el);
    } while (rc == 0 && next(it));
    NpyIter_Deallocate(it);
    return rc;
}

// The order of the tests decides the kind. Strings and arrays also pass the sequence check and so
// must come before it, and an iterator also has tp_iter, so it must be recognised before the
// general iterable case.
int zpy_containerKind(PyObject *o) {
    // The items of large walks are mostly constraints and variables: leaves, told apart before
    // the array check walks their bases.
    PyTypeObject *t = Py_TYPE(o);
    // Compares exact types only; an instance of a subclass goes on through the tests below.
    if (t == &zelvo_constraintType || t == &zelvo_varType) return ZPY_NEST_LEAF;
    if (PyTuple_Check(o)) return ZPY_NEST_TUPLE;
    if (PyList_Check(o)) return ZPY_NEST_LIST;
    if (PyArray_Check(o)) return ZPY_NEST_ARRAY;
    if (PyUnicode_Check(o) || PyBytes_Check(o)) return ZPY_NEST_STRING;
    if (PySequence_Check(o)) return ZPY_NEST_SEQUENCE;
    if (PyDict_Check(o)) return ZPY_NEST_DICT;
    if (PyIter_Check(o)) return ZPY_NEST_ITERATOR;
    if (Py_TYPE(o)->tp_iter) return ZPY_NEST_ITERABLE;
    return ZPY_NEST_LEAF;
}

int forEachNestedObject(problem_s *p, PyObject *o, zpy_leafCallback cb, void *state, int depth) {
    return walk(p, o, nullptr, cb, state, depth, true);
}

// The outermost `o` is opened by walk itself; `item` sees only its elements. To go deeper, `item`
// can call back in here with the depth it was given.
int forEachNestedObjectEx(problem_s *p, PyObject *o, zpy_itemCallback item, zpy_leafCallback leaf,
                          void *state, int depth) {
    return walk(p, o, item, leaf, state, depth, true);
}

// Stops the walk at the first leaf by returning -1 without setting an exception, so the caller has
// to look at `state` rather than treat -1 as an error. An empty argument never gets here, so
// `state` needs a starting value. The type stored is a borrowed reference.
int captureFirstArgType(problem_s *, PyObject *leaf, void *state) {
    *static_cast<PyTypeObject **>(state) = Py_TYPE(leaf);
    return -1;
}

// --- element functions ----------------------------------------------------------------------

namespace {
// The slot is copied with memcpy because `data` need not be aligned for a pointer.
PyObject *getitem(void *data) {
    PyObject *o = nullptr;
    std::memcpy(&o, data, sizeof o);
    if (!o) {
        // An element never written reads as None rather than a null without an error.
        Py_RETURN_NONE;
    }
    return newRef(o);
}
// The new object is referenced before the old one is released, so storing an object over itself
// cannot free it. The slot already holds the new value when the release runs, as that may execute
// arbitrary Python code.
int setitem(PyObject *obj, void *data) {
    PyObject *old = nullptr;
    std::memcpy(&old, data, sizeof old);
    Py_XINCREF(obj);
    std::memcpy(data, &obj, sizeof obj);
    Py_XDECREF(old);
    return 0;
}
}  // namespace

PyObject *npy_var_getitem(void *data, void *) {
    return getitem(data);
}
PyObject *npy_expression_getitem(void *data, void *) {
    return getitem(data);
}
PyObject *npy_constraint_getitem(void *data, void *) {
    return getitem(data);
}
int npy_var_setitem(PyObject *obj, void *data, void *) {
    return setitem(obj, data);
}
int npy_expression_setitem(PyObject *obj, void *data, void *) {
    return setitem(obj, data);
}
int npy_constraint_setitem(PyObject *obj, void *data, void *) {
    return setitem(obj, data);
}

// Slots hold counted references, so each copy goes through setitem instead of a raw memory copy.
// The bytes are not swapped, whatever `swap` says, and a null source, NumPy's request to swap in
// place, leaves the data as it is.
void npy_copyswapn(void *dst, Py_ssize_t dstride, void *src, Py_ssize_t sstride, Py_ssize_t n,
                   int swap, void *) {
    if (!src && !swap) return;
    if (!src || !dst) return;
    char *d = static_cast<char *>(dst);
    char *s = static_cast<char *>(src);
    for (Py_ssize_t i = 0; i < n; ++i, d += dstride, s += sstride) {
        PyObject *o = nullptr;
        std::memcpy(&o, s, sizeof o);
        setitem(o, d);
    }
}

// The single-element form, with the same reference counting; a null source leaves the destination
// untouched.
void npy_copyswap(void *dst, void *src, int, void *) {
    if (!src || !dst) return;
    PyObject *o = nullptr;
    std::memcpy(&o, src, sizeof o);
    setitem(o, dst);
}

unsigned char npy_true_nonzero(void *, void *) {
    return 1;
}

// A null slot is false and an object other than an expression is true. For an expression it is the
// presence of the linear and quadratic parts that counts, not their coefficients, so one with
// constant 0.0 and a linear map still reads as true.
unsigned char npy_expression_nonzero(void *data, void *) {
    PyObject *o = nullptr;
    std::memcpy(&o, data, sizeof o);
    if (!o) return 0;
    if (!zpy_isExpression(o)) return 1;
    expression_s *e = asExpr(o);
    return (e->constant != 0.0 || e->linear || e->quad) ? 1 : 0;
}
