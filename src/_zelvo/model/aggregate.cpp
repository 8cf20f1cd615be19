// Sum, Prod, And, Or: folds of any collection of modelling objects and numbers.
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

// Items of a long sum after which its linear table is sized for all that remain: a sum of
// many variables then grows its table once, not once per doubling, and a sum of a few
// variables among many numbers never holds a table sized for the numbers.
constexpr size_t kSumSizeAfter = 1024;

}  // namespace

// Bodies of the module functions Sum, Prod, And and Or (the entry points and their
// exception barrier are generated from methods/tables/module.py).

PyObject *zelvomod_Sum(PyObject *, PyObject *args) {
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

