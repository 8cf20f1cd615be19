// Sum, Prod, And, Or: folds of any collection of modelling objects and numbers.
#include <cstring>
#include <functional>
#include <new>

#include "model/internal.h"
#include "runtime/numpy.h"

namespace {

typedef std::function<int(PyObject *)> ItemFn;

int dtypeNum(PyObject *descr) {
    return descr ? reinterpret_cast<PyArray_Descr *>(descr)->type_num : -1000;
}

// Calls `fn` on each element of a NumPy array, numbers as floats.
int walkArray(PyObject *arr, const ItemFn &fn) {
    return zpy_forEachArrayElement(arr, false, true,
                                   [&fn](PyObject *el, ZpyArrayElement) { return fn(el); });
}

// Visits the items of the folded collection (None items skipped).
int forEachItem(PyObject *args, const ItemFn &fn) {
    PyObject *coll = PyTuple_GET_SIZE(args) == 1 ? PyTuple_GET_ITEM(args, 0) : args;
    auto visit = [&fn](PyObject *item) { return item == Py_None ? 0 : fn(item); };
    if (PyTuple_Check(coll) || PyList_Check(coll)) {
        for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(coll); ++i) {
            PyObject *item = PySequence_Fast_GET_ITEM(coll, i);
            Py_INCREF(item);
            int rc = visit(item);
            Py_DECREF(item);
            if (rc) return rc;
        }
        return 0;
    }
    if (PyArray_Check(coll)) return walkArray(coll, [&visit](PyObject *o) { return visit(o); });
    if (PySequence_Check(coll) && !PyDict_Check(coll)) {
        PyObject *fast = PySequence_Fast(coll, "Cannot iterate over sequence");
        if (!fast) return -1;
        int rc = 0;
        for (Py_ssize_t i = 0; rc == 0 && i < PySequence_Fast_GET_SIZE(fast); ++i)
            rc = visit(PySequence_Fast_GET_ITEM(fast, i));
        Py_DECREF(fast);
        return rc;
    }
    if (PyIter_Check(coll)) {
        PyObject *item;
        while ((item = PyIter_Next(coll))) {
            int rc = visit(item);
            Py_DECREF(item);
            if (rc) return rc;
        }
        return PyErr_Occurred() ? -1 : 0;
    }
    if (PyDict_Check(coll)) {
        PyObject *values = PyDict_Values(coll);
        if (!values) return -1;
        int rc = 0;
        for (Py_ssize_t i = 0; rc == 0 && i < PyList_GET_SIZE(values); ++i)
            rc = visit(PyList_GET_ITEM(values, i));
        Py_DECREF(values);
        return rc;
    }
    if (!zpy_isModelObject(coll) && !isNumericConstant(coll))
        return modelErrI("Invalid object in Sum or Prod operators");
    return visit(coll);
}

// Self-organising order of the in-place steps of Sum: the kinds met most often are tested first.
struct SumDispatcher {
    int64_t counts[5] = {0, 0, 0, 0, 0};
    uint32_t order[5] = {EXPR_LINTERM, EXPR_VAR, EXPR_QUADTERM, EXPR_EXPRESSION, EXPR_CONST};

    static bool matches(uint32_t kind, PyObject *item) {
        switch (kind) {
            case EXPR_CONST:
                return isNumericConstant(item) != 0;
            case EXPR_VAR:
                return zpy_isVar(item);
            case EXPR_LINTERM:
                return zpy_isLinterm(item);
            case EXPR_QUADTERM:
                return zpy_isQuadterm(item);
            default:
                return zpy_isExpression(item);
        }
    }

    // 1 when no kind matched, 0 when added, -1 on failure.
    int add(expression_s *acc, PyObject *item) {
        for (int p = 0; p < 5; ++p) {
            if (!matches(order[p], item)) continue;
            int rc = 0;
            switch (order[p]) {
                case EXPR_CONST:
                    acc->constant += zpy_numValue(item);
                    break;
                case EXPR_VAR:
                    rc = expression_addToLinTerm(acc, asVar(item), 1.0);
                    break;
                case EXPR_LINTERM:
                    rc = expression_addToLinTerm(acc, asLin(item)->var, asLin(item)->coef);
                    break;
                case EXPR_QUADTERM:
                    rc = expression_addToQuadTerm(acc, asQuad(item)->var1, asQuad(item)->var2,
                                                  asQuad(item)->coef);
                    if (rc > 0 && !PyErr_Occurred()) modelErr("Could not add quadratic part");
                    break;
                default: {
                    PyObject *r = expression_iadd(asObj(acc), item);
                    if (!r) return -1;
                    Py_DECREF(r);
                }
            }
            if (rc != 0) return -1;
            int64_t c = ++counts[p];
            if (p > 0 && counts[p - 1] < c) {
                int t = p - 1;
                while (t > 0 && counts[t - 1] < c) --t;
                std::swap(order[t], order[p]);
                std::swap(counts[t], counts[p]);
            }
            return 0;
        }
        return 1;
    }
};

PyObject *fold(PyObject *args, PyObject *(*op)(PyObject *, PyObject *), PyObject *empty) {
    PyObject *acc = newRef(Py_None);
    int rc = forEachItem(args, [&](PyObject *item) -> int {
        PyObject *r = op(acc, item);
        if (!r) return -1;
        Py_SETREF(acc, r);
        return 0;
    });
    if (rc != 0) {
        Py_DECREF(acc);
        return nullptr;
    }
    if (acc == Py_None) {
        Py_DECREF(acc);
        return newRef(empty);
    }
    return acc;
}

// How many items the folded collection hands out, where its type tells without running any
// code of the program: 0 when unknown.
size_t knownItemCount(PyObject *args) {
    PyObject *coll = PyTuple_GET_SIZE(args) == 1 ? PyTuple_GET_ITEM(args, 0) : args;
    if (PyTuple_Check(coll) || PyList_Check(coll))
        return static_cast<size_t>(PySequence_Fast_GET_SIZE(coll));
    if (PyArray_Check(coll)) return static_cast<size_t>(PyArray_SIZE(reinterpret_cast<PyArrayObject *>(coll)));
    if (Py_TYPE(coll) == &PyArrayIter_Type) {
        auto *it = reinterpret_cast<PyArrayIterObject *>(coll);
        return it->size > it->index ? static_cast<size_t>(it->size - it->index) : 0;
    }
    return 0;
}

// Sums of at least this many variables in increasing column order become one packed row:
// shorter ones stay in the map's ordinary form.
constexpr size_t kSumPackedFrom = 16;

// The elements of a collection that hands them out without running code of the program: a
// tuple or list, an object array, or a flat iterator over one that has not moved yet. Calls
// `fn` on each in order; false when the collection is of none of these kinds (nothing seen).
template <class Fn>
bool forEachStoredItem(PyObject *coll, Fn &&fn) {
    if (PyTuple_Check(coll) || PyList_Check(coll)) {
        PyObject **items = PySequence_Fast_ITEMS(coll);
        const Py_ssize_t n = PySequence_Fast_GET_SIZE(coll);
        for (Py_ssize_t i = 0; i < n; ++i)
            if (!fn(items[i])) return true;
        return true;
    }
    PyArrayObject *a = nullptr;
    if (PyArray_Check(coll)) {
        a = reinterpret_cast<PyArrayObject *>(coll);
    } else if (Py_TYPE(coll) == &PyArrayIter_Type) {
        auto *it = reinterpret_cast<PyArrayIterObject *>(coll);
        if (it->index != 0) return false;
        a = it->ao;
    }
    if (!a || PyArray_TYPE(a) != NPY_OBJECT) return false;
    const int nd = PyArray_NDIM(a);
    const npy_intp *dims = PyArray_DIMS(a), *strides = PyArray_STRIDES(a);
    if (PyArray_SIZE(a) == 0) return true;
    // Elements in C order, walked by a multi-index over the strides.
    npy_intp idx[NPY_MAXDIMS] = {0};
    const char *ptr = PyArray_BYTES(a);
    for (;;) {
        PyObject *o;
        std::memcpy(&o, ptr, sizeof o);
        if (!fn(o)) return true;
        int d = nd - 1;
        for (; d >= 0; --d) {
            ptr += strides[d];
            if (++idx[d] < dims[d]) break;
            ptr -= strides[d] * dims[d];
            idx[d] = 0;
        }
        if (d < 0) return true;
    }
}

// A sum of many distinct variables of one problem (or terms of them), met in increasing column
// order as the elements of an array of variables come, written as one packed row without
// hashing: null with no exception when the collection is not such a sum (the general fold then
// takes it, from its start), null with an exception when memory runs out.
PyObject *packedSum(PyObject *args) {
    PyObject *coll = PyTuple_GET_SIZE(args) == 1 ? PyTuple_GET_ITEM(args, 0) : args;
    const size_t n = knownItemCount(args);
    if (n < kSumPackedFrom || n > static_cast<size_t>(INT32_MAX)) return nullptr;
    zpy_LinBlock *b = nullptr;
    try {
        b = new zpy_LinBlock();
        // Its one row names the variables in increasing column order, entry k vars[k]: a
        // sum that goes on from it may grow it (see zpy_LinBlock).
        b->growing = true;
        b->vars.reserve(n);
        b->coefs.reserve(n);
    } catch (const std::bad_alloc &) {
        delete b;
        return PyErr_NoMemory();
    }
    const problem_s *owner = nullptr;
    bool fits = true;
    const bool known = forEachStoredItem(coll, [&](PyObject *o) {
        const var_s *v;
        double c = 1.0;
        if (o && zpy_isVar(o)) {
            v = asVar(o);
        } else if (o && zpy_isLinterm(o)) {
            v = asLin(o)->var;
            c = asLin(o)->coef;
        } else {
            return fits = false;
        }
        if (c == 0.0 || !v->owner || isDeletedOwner(v->owner) ||
            (owner && (v->owner != owner || v->low <= b->vars.back()->low)))
            return fits = false;
        owner = v->owner;
        b->vars.push_back(v);
        b->coefs.push_back(c);
        return true;
    });
    if (!known || !fits || b->vars.size() != n) {
        b->vars.clear();  // no reference taken yet
        zpy_releaseLinBlock(b);
        return nullptr;
    }
    try {
        b->pos.resize(n);
    } catch (const std::bad_alloc &) {
        b->vars.clear();
        zpy_releaseLinBlock(b);
        return PyErr_NoMemory();
    }
    b->highest = b->vars.back()->low;
    for (size_t k = 0; k < n; ++k) {
        b->pos[k] = static_cast<int32_t>(k);
        Py_INCREF(reinterpret_cast<PyObject *>(const_cast<var_s *>(b->vars[k])));
    }
    // From here the block holds a reference on each of its variables.
    expression_s *e = expression_base();
    try {
        if (!e) throw std::bad_alloc();
        zpy_expression_ownMap(e);
        e->linear->map.setPacked(b, 0, n);
    } catch (const std::bad_alloc &) {
        if (!PyErr_Occurred()) PyErr_NoMemory();
        Py_XDECREF(asObj(e));
        zpy_releaseLinBlock(b);
        return nullptr;
    }
    zpy_releaseLinBlock(b);  // the map holds it now
    // A flat iterator the sum has read is spent, as the general fold would leave it.
    if (Py_TYPE(coll) == &PyArrayIter_Type) {
        auto *it = reinterpret_cast<PyArrayIterObject *>(coll);
        PyArray_ITER_GOTO1D(it, it->size - 1);
        PyArray_ITER_NEXT(it);
    }
    return asObj(e);
}

// Items of a long sum after which its linear table is sized for all that remain: a sum of
// many variables then grows its table once, not once per doubling, and a sum of a few
// variables among many numbers never holds a table sized for the numbers.
constexpr size_t kSumSizeAfter = 1024;

}  // namespace

// Bodies of the module functions Sum, Prod, And and Or (the entry points and their
// exception barrier are generated from methods/tables/module.py).

PyObject *zelvomod_Sum(PyObject *, PyObject *args) {
    if (PyObject *packed = packedSum(args)) return packed;
    if (PyErr_Occurred()) return nullptr;
    PyObject *acc = newRef(Py_None);
    SumDispatcher disp;
    bool fast = false;
    size_t items = knownItemCount(args), seen = 0;
    int rc = forEachItem(args, [&](PyObject *item) -> int {
        if (++seen == kSumSizeAfter && items > seen && zpy_isExpression(acc)) {
            expression_s *e = asExpr(acc);
            size_t lin = e->linear ? e->linear->map.size() : 0;
            // Sized only when nearly every item so far was a linear entry.
            if (2 * lin >= seen) {
                try {
                    e->linear->map.reserve(lin + (items - seen) + 1);
                } catch (const std::bad_alloc &) {
                    return modelErrI("Error amending linear expression");
                }
            }
        }
        if (!fast) {
            if (!zpy_isExpression(acc)) {
                PyObject *r = general_iadd(acc, item);
                if (!r) return -1;
                Py_SETREF(acc, r);
                return 0;
            }
            fast = true;
        }
        int d = disp.add(asExpr(acc), item);
        if (d <= 0) return d;
        fast = false;
        PyObject *r = general_iadd(acc, item);
        if (!r) return -1;
        Py_SETREF(acc, r);
        return 0;
    });
    if (rc != 0) {
        Py_DECREF(acc);
        return nullptr;
    }
    if (acc == Py_None) {
        Py_DECREF(acc);
        return asObj(expression_base());
    }
    if (isNumericConstant(acc)) {
        expression_s *e = expression_base();
        if (e) e->constant = zpy_numValue(acc);
        Py_DECREF(acc);
        return asObj(e);
    }
    return acc;
}

PyObject *zelvomod_Prod(PyObject *, PyObject *args) {
    PyObject *zero = PyFloat_FromDouble(0.0);
    if (!zero) return nullptr;
    PyObject *r = fold(args, general_imul, zero);
    Py_DECREF(zero);
    return r;
}

PyObject *zelvomod_and(PyObject *, PyObject *args) {
    return fold(args, general_iand, Py_True);
}

PyObject *zelvomod_or(PyObject *, PyObject *args) {
    return fold(args, general_ior, Py_True);
}

