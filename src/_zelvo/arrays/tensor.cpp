// One kernel template for the dot products that involve model objects: numbers with
// variables or objects (either order) and objects with objects, 32 instances in one table.
#include "arrays/tensor.h"

#include <algorithm>
#include <type_traits>
#include <vector>

#include "arrays/elements.h"
#include "arrays/rowblock.h"
#include "runtime/handles.h"

namespace {

struct VariableTag {};
struct ObjectTag {};
struct HalfTag {};

// What an element of each kind is and how it is read.
template <typename T>
struct Elem;
template <typename N, uint32_t Code>
struct NumericElem {
    static constexpr bool numeric = true;
    static constexpr uint32_t code = Code;
    static constexpr npy_intp size = sizeof(N);
    static double coef(const char *p) {
        N v;
        std::memcpy(&v, p, sizeof v);
        return static_cast<double>(v);
    }
};
template <>
struct Elem<signed char> : NumericElem<signed char, ZPY_KIND_INT8> {};
template <>
struct Elem<short> : NumericElem<short, ZPY_KIND_INT16> {};
template <>
struct Elem<int> : NumericElem<int, ZPY_KIND_INT32> {};
template <>
struct Elem<long> : NumericElem<long, ZPY_KIND_INT64> {};
template <>
struct Elem<float> : NumericElem<float, ZPY_KIND_FLOAT> {};
template <>
struct Elem<double> : NumericElem<double, ZPY_KIND_DOUBLE> {};
template <>
struct Elem<HalfTag> {
    static constexpr bool numeric = true;
    static constexpr uint32_t code = ZPY_KIND_HALF;
    static constexpr npy_intp size = sizeof(unsigned short);
    static double coef(const char *p) {
        unsigned short h;
        std::memcpy(&h, p, sizeof h);
        return static_cast<double>(zlvo_half_to_float(h));
    }
};
template <>
struct Elem<VariableTag> {
    static constexpr bool numeric = false;
    static constexpr bool variable = true;
    static constexpr uint32_t code = ZPY_KIND_VARIABLE;
};
template <>
struct Elem<ObjectTag> {
    static constexpr bool numeric = false;
    static constexpr bool variable = false;
    static constexpr uint32_t code = ZPY_KIND_OBJECT;
};

inline PyObject *objectAt(const char *p) {
    PyObject *o;
    std::memcpy(&o, p, sizeof o);
    return o;
}

// Terms accumulated between two looks for a pending signal.
constexpr npy_intp kTermsBetweenSignalChecks = npy_intp(1) << 20;

const char *const kWrongOut =
    "Output argument set with wrong type: must be float/int for products of floats/ints and "
    "expression/nonlin for products of variables/expressions/nonlinear";

// acc + c * t for a numeric coefficient (new reference or null). A variable goes straight into
// an expression accumulator the kernel owns, after the join check.
PyObject *addScaled(PyObject *acc, PyObject *t, double c) {
    if (c == 0.0) return newRef(acc);
    if (zpy_isExpression(acc) && zpy_isVar(t) && Py_REFCNT(acc) == 1) {
        if (check_expressions_compatible(acc, t, nullptr) != 0) return nullptr;
        expression_s *e = asExpr(acc);
        if (!e->linear) zpy_expression_ownMap(e);
        if (linmap_add(e->linear, asVar(t), c) != 0) return PyErr_NoMemory();
        return newRef(acc);
    }
    return zpy_accumulate(acc, t, c);
}

// acc + x * y (new reference or null). A linear expression times a variable or linear term
// adds its products straight into an expression accumulator the kernel owns.
PyObject *addProduct(PyObject *acc, PyObject *x, PyObject *y) {
    if (zpy_isExpression(acc) && Py_REFCNT(acc) == 1) {
        for (int pass = 0; pass < 2; ++pass) {
            PyObject *l = pass == 0 ? x : y, *other = pass == 0 ? y : x;
            if (!zpy_isExpression(l) || !asExpr(l)->linear || asExpr(l)->quad) continue;
            var_s *v;
            double s;
            if (zpy_isVar(other)) {
                v = asVar(other);
                s = 1.0;
            } else if (zpy_isLinterm(other)) {
                v = asLin(other)->var;
                s = asLin(other)->coef;
            } else {
                continue;
            }
            if (check_expressions_compatible(l, asObj(v), nullptr) != 0 ||
                check_expressions_compatible(acc, asObj(v), nullptr) != 0)
                return nullptr;
            expression_s *e = asExpr(acc), *le = asExpr(l);
            for (auto &en : le->linear->map) {
                if (expression_addToQuadTerm(e, v, const_cast<var_s *>(en.first), s * en.second) !=
                    0) {
                    if (!PyErr_Occurred()) modelErr("Could not add quadratic part");
                    return nullptr;
                }
            }
            if (le->constant != 0.0 && expression_addToLinTerm(e, v, s * le->constant) != 0) {
                if (!PyErr_Occurred()) PyErr_NoMemory();
                return nullptr;
            }
            return newRef(acc);
        }
    }
    PyObject *p = general_mul(x, y);
    if (!p) return nullptr;
    PyObject *r = zpy_accumulate(acc, p, 1.0);
    Py_DECREF(p);
    return r;
}

struct IterGuard {
    NpyIter *it = nullptr;
    ~IterGuard() {
        if (it) NpyIter_Deallocate(it);
    }
};

// Empties every element of the output (releasing what a caller's array held). 0 or -1.
int emptyOutput(PyArrayObject *out) {
    IterGuard g;
    g.it = NpyIter_New(out, NPY_ITER_WRITEONLY | NPY_ITER_REFS_OK | NPY_ITER_EXTERNAL_LOOP,
                       NPY_KEEPORDER, NPY_NO_CASTING, nullptr);
    if (!g.it) return -1;
    NpyIter_IterNextFunc *next = NpyIter_GetIterNext(g.it, nullptr);
    if (!next) return -1;
    char **data = NpyIter_GetDataPtrArray(g.it);
    npy_intp *stride = NpyIter_GetInnerStrideArray(g.it);
    npy_intp *size = NpyIter_GetInnerLoopSizePtr(g.it);
    do {
        char *p = data[0];
        for (npy_intp k = 0; k < *size; ++k, p += stride[0]) {
            PyObject *old = objectAt(p);
            PyObject *none = nullptr;
            std::memcpy(p, &none, sizeof none);
            Py_XDECREF(old);
        }
    } while (next(g.it));
    return 0;
}

// Numbers of at least two dimensions and a vector of distinct variables of one problem, in
// either order: the result rows are written as one block of compressed rows. The numbers are
// read as P x n x Q, n the length of the sum: output element (p, q) sums x[k] * nums[p, k, q]
// over k, with Q = 1 when the numbers come first (rows of a matrix) and Q the last length
// when they come second (columns). A row whose only nonzero coefficient (if any) is its
// first is what the general walk makes of it: that variable times its coefficient. An `out`
// taken here is C-contiguous and of the result's shape; any other goes the general road,
// which judges it. Null with the error set, or null without one when the operands do not
// qualify.
template <typename C>
class BlockRows {
  public:
    BlockRows(PyArrayObject *nums, PyArrayObject *vec, bool numsFirst)
        : nums_(nums), vec_(vec), numsFirst_(numsFirst) {}

    PyObject *run(PyArrayObject *out) {
        const int nd = PyArray_NDIM(nums_);
        if (nd < 2 || PyArray_NDIM(vec_) != 1 || !PyArray_ISNOTSWAPPED(nums_) ||
            !PyArray_ISALIGNED(nums_))
            return nullptr;
        const int sumAxis = numsFirst_ ? nd - 1 : nd - 2;
        n_ = PyArray_DIM(nums_, sumAxis);
        q_ = numsFirst_ ? 1 : PyArray_DIM(nums_, nd - 1);
        const npy_intp total = PyArray_SIZE(nums_);
        if (n_ <= 0 || q_ <= 0 || total <= 0 || PyArray_DIM(vec_, 0) != n_) return nullptr;
        p_ = total / (n_ * q_);
        npy_intp dims[NPY_MAXDIMS];
        int rd = 0;
        for (int i = 0; i < nd; ++i)
            if (i != sumAxis) dims[rd++] = PyArray_DIM(nums_, i);
        if (out) {
            if (!PyArray_ISCARRAY(out) || PyArray_NDIM(out) != rd) return nullptr;
            for (int i = 0; i < rd; ++i)
                if (PyArray_DIM(out, i) != dims[i]) return nullptr;
        }
        if (!(block_.b = zpy_blockForVector(vec_, static_cast<size_t>(total)))) return nullptr;
        contiguous_.o = reinterpret_cast<PyObject *>(PyArray_GETCONTIGUOUS(nums_));
        if (!contiguous_.o) return nullptr;
        coefs_ = PyArray_BYTES(reinterpret_cast<PyArrayObject *>(contiguous_.o));
        if (PyArray_ITEMSIZE(reinterpret_cast<PyArrayObject *>(contiguous_.o)) != item_)
            return nullptr;
        PyArrayObject *res = out;
        if (!out) {
            result_.o = PyArray_SimpleNewFromDescr(rd, dims, PyArray_DescrFromType(NPY_OBJECT));
            if (!result_.o) return nullptr;
            res = reinterpret_cast<PyArrayObject *>(result_.o);
        }
        slots_ = PyArray_BYTES(res);
        if ((q_ == 1 ? rowsInOrder() : rowsByColumns()) != 0) return nullptr;
        if (out) return newRef(reinterpret_cast<PyObject *>(out));
        PyObject *cls = zpy_getZelvoArrayType();
        if (!cls) return nullptr;
        return PyArray_View(res, nullptr, reinterpret_cast<PyTypeObject *>(cls));
    }

  private:
    struct Drop {
        PyObject *o = nullptr;
        ~Drop() { Py_XDECREF(o); }
    };
    PyArrayObject *nums_, *vec_;
    bool numsFirst_;
    // The numbers lie without gaps, so their stride is their size, known here.
    static constexpr npy_intp item_ = Elem<C>::size;
    npy_intp n_ = 0, p_ = 0, q_ = 0, terms_ = 0;
    const char *coefs_ = nullptr;
    char *slots_ = nullptr;
    zpy_BlockRef block_;
    Drop contiguous_, result_;

    double coef(npy_intp p, npy_intp k, npy_intp q) const {
        return Elem<C>::coef(coefs_ + ((p * n_ + k) * q_ + q) * item_);
    }
    // Output element r becomes `r` (a new reference); what the element held is released.
    void store(npy_intp r, PyObject *o) {
        char *slot = slots_ + r * static_cast<npy_intp>(sizeof(PyObject *));
        PyObject *old;
        std::memcpy(&old, slot, sizeof old);
        std::memcpy(slot, &o, sizeof o);
        Py_XDECREF(old);
    }
    // Output element r from the block's entries [first, last), or, when the row has no
    // nonzero coefficient past its first, its first variable times that coefficient.
    int storeRow(npy_intp r, size_t first, size_t last, bool single, double c0) {
        PyObject *o = single ? general_copy(asObj(const_cast<var_s *>(block_.b->vars[0])), c0)
                             : zpy_blockRowExpression(block_.b, first, last, false);
        if (!o) return -1;
        store(r, o);
        return 0;
    }
    // A long product stays interruptible (Ctrl-C raises KeyboardInterrupt here).
    int counted(npy_intp terms) {
        if ((terms_ += terms) < kTermsBetweenSignalChecks) return 0;
        terms_ = 0;
        return PyErr_CheckSignals();
    }

    // Q = 1: each output element is a run of the numbers. A run without zeros past its first
    // entry (nearly every row of a dense matrix) is appended whole; any other is filtered.
    int rowsInOrder() {
        zpy_LinBlock *b = block_.b;
        std::vector<int32_t> positions(static_cast<size_t>(n_));
        for (npy_intp k = 0; k < n_; ++k) positions[static_cast<size_t>(k)] = static_cast<int32_t>(k);
        for (npy_intp p = 0; p < p_; ++p) {
            const size_t at = b->pos.size();
            const char *row = coefs_ + p * n_ * item_;
            // Counted in a double (exact far past any length here): that form of the count
            // compiles to vector instructions.
            double zeros = 0.0;
            for (npy_intp k = 1; k < n_; ++k)
                zeros += Elem<C>::coef(row + k * item_) == 0.0 ? 1.0 : 0.0;
            const double c0 = Elem<C>::coef(row);
            const bool single = zeros == static_cast<double>(n_ - 1);
            if (!single && zeros == 0.0) {
                const npy_intp from = c0 != 0.0 ? 0 : 1;
                b->pos.insert(b->pos.end(), positions.begin() + from, positions.end());
                appendCoefs(b->coefs, row + from * item_, n_ - from);
            } else if (!single) {
                for (npy_intp k = 0; k < n_; ++k) {
                    const double c = Elem<C>::coef(row + k * item_);
                    if (c == 0.0) continue;
                    b->pos.push_back(static_cast<int32_t>(k));
                    b->coefs.push_back(c);
                }
            }
            if (storeRow(p, at, b->pos.size(), single, c0) != 0 || counted(n_) != 0) return -1;
        }
        return 0;
    }

    // m coefficients read from `src` appended to `to`: copied as they are when they are doubles.
    void appendCoefs(std::vector<double> &to, const char *src, npy_intp m) const {
        if constexpr (std::is_same_v<C, double>) {
            // The numbers are aligned and in native order, so read in place.
            const double *d = reinterpret_cast<const double *>(src);
            to.insert(to.end(), d, d + m);
        } else {
            const size_t old = to.size();
            to.resize(old + static_cast<size_t>(m));
            for (npy_intp k = 0; k < m; ++k)
                to[old + static_cast<size_t>(k)] = Elem<C>::coef(src + k * item_);
        }
    }

    // Q > 1: output elements are columns of the numbers. Their lengths are counted in one
    // pass in storage order, then the entries go to their rows a few columns at a time, so
    // that the numbers are read a cache line at once and every row is written in order.
    int rowsByColumns() {
        zpy_LinBlock *b = block_.b;
        const size_t outs = static_cast<size_t>(p_ * q_);
        std::vector<size_t> start(outs + 1, 0);
        std::vector<char> single(outs, 0);
        // Counted in doubles (exact far past any length here), over a run of the numbers at a
        // time: that form of the count compiles to vector instructions.
        std::vector<double> nonzeros(static_cast<size_t>(q_));
        double *nz = nonzeros.data();
        for (npy_intp p = 0; p < p_; ++p) {
            std::fill(nonzeros.begin(), nonzeros.end(), 0.0);
            for (npy_intp k = 1; k < n_; ++k) {
                const char *run = coefs_ + (p * n_ + k) * q_ * item_;
                for (npy_intp q = 0; q < q_; ++q)
                    nz[q] += Elem<C>::coef(run + q * item_) != 0.0 ? 1.0 : 0.0;
            }
            size_t *cnt = start.data() + 1 + p * q_;
            for (npy_intp q = 0; q < q_; ++q) {
                const size_t r = static_cast<size_t>(p * q_ + q);
                single[r] = nz[q] == 0.0;
                cnt[q] = single[r] ? 0 : static_cast<size_t>(nz[q]) + (coef(p, 0, q) != 0.0);
            }
            if (counted(n_ * q_) != 0) return -1;
        }
        for (size_t r = 0; r < outs; ++r) start[r + 1] += start[r];
        b->pos.resize(start[outs]);
        b->coefs.resize(start[outs]);
        std::vector<size_t> cursor(start.begin(), start.end() - 1);
        constexpr npy_intp kTile = 8;
        for (npy_intp p = 0; p < p_; ++p) {
            for (npy_intp q0 = 0; q0 < q_; q0 += kTile) {
                const npy_intp q1 = std::min(q_, q0 + kTile);
                for (npy_intp k = 0; k < n_; ++k)
                    for (npy_intp q = q0; q < q1; ++q) {
                        const size_t r = static_cast<size_t>(p * q_ + q);
                        const double c = coef(p, k, q);
                        if (c == 0.0 || single[r]) continue;
                        b->pos[cursor[r]] = static_cast<int32_t>(k);
                        b->coefs[cursor[r]++] = c;
                    }
            }
            if (counted(n_ * q_) != 0) return -1;
        }
        for (npy_intp p = 0; p < p_; ++p)
            for (npy_intp q = 0; q < q_; ++q) {
                const size_t r = static_cast<size_t>(p * q_ + q);
                if (storeRow(static_cast<npy_intp>(r), start[r], start[r + 1], single[r] != 0,
                             coef(p, 0, q)) != 0)
                    return -1;
            }
        return 0;
    }
};

// A matrix of numbers and a matrix of variables, in either order, without `out`: each column
// of the result (numbers first) or each row (variables first) is the product of the numbers
// with one column or row of the variables, written as block rows the way a matrix times a
// vector is (see BlockRows), with no table built per element. Null with the error set, or null
// without one when a column or row does not qualify (the general road then takes the whole).
template <typename C>
PyObject *matrixByVectors(PyArrayObject *nums, PyArrayObject *vars, bool numsFirst) {
    if (!PyArray_ISCARRAY_RO(nums)) return nullptr;
    const npy_intp rows = numsFirst ? PyArray_DIM(nums, 0) : PyArray_DIM(vars, 0);
    const npy_intp cols = numsFirst ? PyArray_DIM(vars, 1) : PyArray_DIM(nums, 1);
    if (rows <= 0 || cols <= 0) return nullptr;
    npy_intp dims[2] = {rows, cols};
    PyObject *res = PyArray_SimpleNewFromDescr(2, dims, PyArray_DescrFromType(NPY_OBJECT));
    if (!res) return nullptr;
    PyArrayObject *r = reinterpret_cast<PyArrayObject *>(res);
    const npy_intp count = numsFirst ? cols : rows;
    for (npy_intp j = 0; j < count; ++j) {
        // Column j (numbers first) or row j of the variables, as a view.
        PyObject *index = nullptr;
        if (numsFirst) {
            PyObject *all = PySlice_New(nullptr, nullptr, nullptr);
            if (all) index = Py_BuildValue("(Nn)", all, j);
        } else {
            index = PyLong_FromSsize_t(j);
        }
        PyObject *vec = index ? PyObject_GetItem(reinterpret_cast<PyObject *>(vars), index) : nullptr;
        Py_XDECREF(index);
        if (!vec) {
            Py_DECREF(res);
            return nullptr;
        }
        PyObject *part = nullptr;
        if (PyArray_Check(vec))
            part = BlockRows<C>(nums, reinterpret_cast<PyArrayObject *>(vec), numsFirst).run(nullptr);
        Py_DECREF(vec);
        if (!part) {
            Py_DECREF(res);
            return nullptr;
        }
        PyArrayObject *pa = reinterpret_cast<PyArrayObject *>(part);
        const npy_intp n = numsFirst ? rows : cols;
        if (PyArray_NDIM(pa) != 1 || PyArray_DIM(pa, 0) != n) {
            Py_DECREF(part);
            Py_DECREF(res);
            return nullptr;
        }
        for (npy_intp i = 0; i < n; ++i) {
            PyObject *o;
            std::memcpy(&o, PyArray_GETPTR1(pa, i), sizeof o);
            Py_XINCREF(o);
            char *slot = static_cast<char *>(numsFirst ? PyArray_GETPTR2(r, i, j)
                                                       : PyArray_GETPTR2(r, j, i));
            PyObject *old;
            std::memcpy(&old, slot, sizeof old);
            std::memcpy(slot, &o, sizeof o);
            Py_XDECREF(old);
        }
        Py_DECREF(part);
    }
    PyObject *cls = zpy_getZelvoArrayType();
    PyObject *view = cls ? PyArray_View(r, nullptr, reinterpret_cast<PyTypeObject *>(cls)) : nullptr;
    Py_DECREF(res);
    return view;
}

template <typename L, typename R>
PyObject *tensor_mult_template(PyObject *aObj, PyObject *bObj, PyObject *outObj) {
    PyArrayObject *a = reinterpret_cast<PyArrayObject *>(aObj);
    PyArrayObject *b = reinterpret_cast<PyArrayObject *>(bObj);
    PyArrayObject *out = reinterpret_cast<PyArrayObject *>(outObj);
    PyArray_Descr *outDescr;
    if (out) {
        PyTypeObject *st = PyArray_DESCR(out)->typeobj;
        if (st != &PyObjectArrType_Type && st != &zelvo_expressionType && st != &zelvo_nonlinType)
            return interfErr(kWrongOut);
        if (zpy_arraysOverlap(out, a) || zpy_arraysOverlap(out, b))
            return interfErr("Output argument of a dot product shares memory with an operand");
        outDescr = PyArray_DESCR(out);
        Py_INCREF(outDescr);
    } else {
        outDescr = PyArray_DescrFromType(NPY_OBJECT);
        if (!outDescr) return nullptr;
    }
    struct DescrGuard {
        PyArray_Descr *d;
        ~DescrGuard() { Py_XDECREF(d); }
    } descrGuard{outDescr};

    const int na = PyArray_NDIM(a), nb = PyArray_NDIM(b);
    if (PyArray_DIM(a, na - 1) != PyArray_DIM(b, nb >= 2 ? nb - 2 : 0))
        return interfErr(
            "Dot product must occur between NumPy vectors with matching sizes in the multiplying "
            "dimension");
    const int ndim = na + nb - 1;
    if (ndim > NPY_MAXDIMS) {
        PyErr_Format(PyExc_ValueError, "Dot product result would have %d dimensions (at most %d)",
                     ndim - 1, NPY_MAXDIMS);
        return nullptr;
    }
    if constexpr (Elem<L>::numeric != Elem<R>::numeric) {
        constexpr bool numsFirst = Elem<L>::numeric;
        using C = std::conditional_t<numsFirst, L, R>;
        if (numsFirst ? (na >= 2 && nb == 1) : (na == 1 && nb >= 2)) {
            PyObject *r;
            try {
                r = BlockRows<C>(numsFirst ? a : b, numsFirst ? b : a, numsFirst).run(out);
            } catch (const std::bad_alloc &) {
                return PyErr_NoMemory();
            }
            if (r || PyErr_Occurred()) return r;
        } else if (na == 2 && nb == 2 && !out) {
            PyObject *r;
            try {
                r = matrixByVectors<C>(numsFirst ? a : b, numsFirst ? b : a, numsFirst);
            } catch (const std::bad_alloc &) {
                return PyErr_NoMemory();
            }
            if (r || PyErr_Occurred()) return r;
        }
    }
    std::vector<int> axes(static_cast<size_t>(3 * ndim));
    int *axA = axes.data(), *axB = axA + ndim, *axO = axB + ndim;
    for (int i = 0; i < ndim; ++i) {
        if (i < na - 1) {
            axA[i] = i;
            axB[i] = -1;
            axO[i] = i;
        } else if (i == na - 1) {
            axA[i] = na - 1;
            axB[i] = nb >= 2 ? nb - 2 : 0;
            axO[i] = -1;  // reduced
        } else {
            axA[i] = -1;
            axB[i] = i - na;
            axO[i] = i - 1;
        }
    }
    if (nb >= 2) axB[ndim - 1] = nb - 1;
    // The summation axis goes last and the iterator keeps this order: each output element
    // takes all its terms in one run, while its accumulator is at hand.
    for (int *ax : {axA, axB, axO}) std::rotate(ax + na - 1, ax + na, ax + ndim);
    int *opAxes[3] = {axA, axB, axO};
    PyArrayObject *ops[3] = {a, b, out};
    npy_uint32 opFlags[3] = {NPY_ITER_READONLY, NPY_ITER_READONLY,
                             static_cast<npy_uint32>(NPY_ITER_READWRITE |
                                                     (out ? 0 : NPY_ITER_ALLOCATE))};
    PyArray_Descr *dtypes[3] = {PyArray_DESCR(a), PyArray_DESCR(b), outDescr};
    IterGuard g;
    g.it = NpyIter_AdvancedNew(3, ops,
                               NPY_ITER_EXTERNAL_LOOP | NPY_ITER_REFS_OK | NPY_ITER_ZEROSIZE_OK |
                                   NPY_ITER_REDUCE_OK | NPY_ITER_GROWINNER,
                               NPY_CORDER, NPY_UNSAFE_CASTING, opFlags, dtypes, ndim, opAxes,
                               nullptr, 0);
    if (!g.it) return nullptr;
    PyArrayObject *result = NpyIter_GetOperandArray(g.it)[2];
    if (!result) return nullptr;
    if (NpyIter_GetIterSize(g.it) > 0) {
        NpyIter_IterNextFunc *next = NpyIter_GetIterNext(g.it, nullptr);
        if (!next) return nullptr;
        if (emptyOutput(result) != 0) return nullptr;
        if (NpyIter_Reset(g.it, nullptr) != NPY_SUCCEED) return nullptr;
        char **data = NpyIter_GetDataPtrArray(g.it);
        npy_intp *stride = NpyIter_GetInnerStrideArray(g.it);
        npy_intp *size = NpyIter_GetInnerLoopSizePtr(g.it);
        const bool vecByVec = na == 1 && nb == 1;
        zpy_OwnerCheck owner;  // of the one output element of a vector-by-vector product
        // The accumulator that the last step added a variable to in place, and the problem of
        // its variables.
        PyObject *fastAcc = nullptr;
        problem_s *fastOwner = nullptr;
        const npy_intp sumLength = PyArray_DIM(a, na - 1);
        npy_intp terms = 0;
        const ZpyElementKind kindA = zpy_elementKindOf(PyArray_DESCR(a)->type_num);
        const ZpyElementKind kindB = zpy_elementKindOf(PyArray_DESCR(b)->type_num);
        do {
            char *pa = data[0], *pb = data[1], *po = data[2];
            for (npy_intp k = 0; k < *size; ++k, pa += stride[0], pb += stride[1], po += stride[2]) {
                PyObject *acc = objectAt(po);
                PyObject *r = nullptr;
                if constexpr (Elem<L>::numeric || Elem<R>::numeric) {
                    using O = std::conditional_t<Elem<L>::numeric, R, L>;
                    using C = std::conditional_t<Elem<L>::numeric, L, R>;
                    const double c = Elem<C>::coef(Elem<L>::numeric ? pa : pb);
                    const char *pt = Elem<L>::numeric ? pb : pa;
                    PyObject *t = zpy_checkedElement(
                        objectAt(pt), Elem<O>::variable ? ZPY_EL_VARIABLE
                                                        : (Elem<L>::numeric ? kindB : kindA));
                    if (!t) return nullptr;
                    if (Elem<O>::variable && vecByVec) {
                        if (!acc) {
                            expression_s *e = expression_base();
                            if (e) zpy_expression_ownMap(e);
                            if (!e) {
                                PyErr_Clear();
                                return modelErr("Out of memory when creating expression");
                            }
                            acc = asObj(e);
                            std::memcpy(po, &acc, sizeof acc);
                        }
                        if (c != 0.0) {
                            if (owner.admit(asVar(t)) != 0) return nullptr;
                            if (linmap_add(asExpr(acc)->linear, asVar(t), c) != 0)
                                return PyErr_NoMemory();
                        }
                        continue;
                    }
                    // A variable joining an expression the kernel owns goes straight into
                    // its linear map. The join check runs in full once per accumulator; later
                    // variables of the same problem need none. The cached accumulator is
                    // forgotten at every other step, so it always names a live object.
                    // A zero coefficient after the first term leaves the accumulator as is.
                    if (acc && c == 0.0) continue;
                    if (acc && zpy_isVar(t) && zpy_isExpression(acc) &&
                        Py_REFCNT(acc) == 1) {
                        if (acc != fastAcc || asVar(t)->owner != fastOwner) {
                            if (check_expressions_compatible(acc, t, nullptr) != 0) {
                                PyObject *none = nullptr;
                                std::memcpy(po, &none, sizeof none);
                                Py_DECREF(acc);
                                return nullptr;
                            }
                            expression_s *e = asExpr(acc);
                            if (!e->linear) zpy_expression_ownMap(e);
                            if (acc != fastAcc) {
                                // Room for the rest of this run of terms, at most the length
                                // of the summation, so that the map grows once.
                                const npy_intp rest = std::min<npy_intp>(*size - k, sumLength);
                                e->linear->map.reserve(e->linear->map.size() +
                                                       static_cast<size_t>(rest));
                            }
                            fastAcc = acc;
                            fastOwner = asVar(t)->owner;
                        }
                        if (linmap_add(asExpr(acc)->linear, asVar(t), c) != 0)
                            return PyErr_NoMemory();
                        continue;
                    }
                    fastAcc = nullptr;
                    // Held for the step: an operation may run Python code that replaces
                    // the operand's element.
                    Py_INCREF(t);
                    r = acc ? addScaled(acc, t, c) : general_copy(t, c);
                    Py_DECREF(t);
                } else {
                    PyObject *x = zpy_checkedElement(
                        objectAt(pa), Elem<L>::variable ? ZPY_EL_VARIABLE : kindA);
                    if (!x) return nullptr;
                    PyObject *y = zpy_checkedElement(
                        objectAt(pb), Elem<R>::variable ? ZPY_EL_VARIABLE : kindB);
                    if (!y) return nullptr;
                    Py_INCREF(x);
                    Py_INCREF(y);
                    r = acc ? addProduct(acc, x, y) : general_mul(x, y);
                    Py_DECREF(x);
                    Py_DECREF(y);
                }
                // The failing element is left empty.
                PyObject *none = nullptr;
                std::memcpy(po, r ? &r : &none, sizeof r);
                Py_XDECREF(acc);
                if (!r) return nullptr;
            }
            // A long product stays interruptible (Ctrl-C raises KeyboardInterrupt here).
            if ((terms += *size) >= kTermsBetweenSignalChecks) {
                terms = 0;
                if (PyErr_CheckSignals() != 0) return nullptr;
            }
        } while (next(g.it));
    }
    if (out) return newRef(outObj);
    PyObject *cls = zpy_getZelvoArrayType();
    if (!cls) return nullptr;
    return PyArray_View(result, nullptr, reinterpret_cast<PyTypeObject *>(cls));
}

struct Member {
    uint32_t code;
    zpy_tensorKernel fn;
};

template <typename L, typename R>
constexpr Member member() {
    return {zpy_pairCode(Elem<L>::code, Elem<R>::code), &tensor_mult_template<L, R>};
}

template <typename... N>
std::vector<Member> membersOf() {
    return {member<N, VariableTag>()..., member<VariableTag, N>()..., member<N, ObjectTag>()...,
            member<ObjectTag, N>()..., member<VariableTag, VariableTag>(),
            member<VariableTag, ObjectTag>(), member<ObjectTag, VariableTag>(),
            member<ObjectTag, ObjectTag>()};
}

// The 32 members: each numeric kind with variables and with objects, either order, and the
// four pairs of variables and objects.
const std::vector<Member> &members() {
    static const std::vector<Member> table =
        membersOf<signed char, short, int, long, HalfTag, float, double>();
    return table;
}

}  // namespace

uint32_t zpy_tensorKind(PyObject *array) {
    PyTypeObject *t = PyArray_DESCR(reinterpret_cast<PyArrayObject *>(array))->typeobj;
    struct {
        PyTypeObject *type;
        uint32_t code;
    } const kinds[] = {
        {&PyByteArrType_Type, ZPY_KIND_INT8},     {&PyShortArrType_Type, ZPY_KIND_INT16},
        {&PyIntArrType_Type, ZPY_KIND_INT32},     {&PyLongArrType_Type, ZPY_KIND_INT64},
        {&PyHalfArrType_Type, ZPY_KIND_HALF},     {&PyFloatArrType_Type, ZPY_KIND_FLOAT},
        {&PyDoubleArrType_Type, ZPY_KIND_DOUBLE}, {&PyObjectArrType_Type, ZPY_KIND_OBJECT},
        {&zelvo_expressionType, ZPY_KIND_OBJECT}, {&zelvo_varType, ZPY_KIND_VARIABLE},
    };
    for (auto &k : kinds)
        if (k.type == t) return k.code;
    return 0;
}

zpy_tensorKernel zpy_tensorKernelFor(uint32_t code) {
    for (const Member &m : members())
        if (m.code == code) return m.fn;
    return nullptr;
}
