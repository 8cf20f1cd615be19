// Products of SciPy sparse matrices (csr, csc) with one-dimensional arrays of model objects:
// the optional SciPy import, the checks of the pair and one kernel template over the type of
// the stored values.
#include <algorithm>
#include <new>
#include <type_traits>
#include <vector>

#include "arrays/arrays.h"
#include "arrays/elements.h"
#include "arrays/rowblock.h"
#include "runtime/env.h"

namespace {

struct Owned {
    PyObject *o = nullptr;
    Owned() = default;
    explicit Owned(PyObject *p) : o(p) {}
    ~Owned() { Py_XDECREF(o); }
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;
};

int sparseErr(const char *text) {
    PyErr_SetString(zpy_interf_exc, text);
    return -1;
}

const char *const kBadIndptr = "Invalid sparse matrix in dot product: missing or incorrect indptr attribute";
const char *const kBadIndices = "Invalid sparse matrix in dot product: missing or incorrect indices attribute";
const char *const kBadData = "Invalid sparse matrix in dot product: missing or incorrect data attribute";

// Whether the array's elements are object references (NumPy's object type or the module's).
bool holdsObjects(PyArrayObject *a) {
    return zpy_isObjectTypeNum(PyArray_DESCR(a)->type_num);
}

// A one-dimensional numeric array readable in place: native byte order, aligned. Anything else
// is read through NumPy's native copy. Null with the error set.
PyObject *nativeVector(PyObject *attr, int typeNum) {
    PyArrayObject *a = reinterpret_cast<PyArrayObject *>(attr);
    if (PyArray_ISNOTSWAPPED(a) && PyArray_ISALIGNED(a)) return newRef(attr);
    return PyArray_FromAny(attr, PyArray_DescrFromType(typeNum), 1, 1,
                           NPY_ARRAY_ALIGNED | NPY_ARRAY_NOTSWAPPED, nullptr);
}

// Element i of a one-dimensional array, by logical position.
template <typename T>
inline T at(PyArrayObject *a, npy_intp i) {
    T v;
    std::memcpy(&v, PyArray_BYTES(a) + i * PyArray_STRIDE(a, 0), sizeof v);
    return v;
}
inline PyObject *objectAt(PyArrayObject *a, npy_intp i) {
    return at<PyObject *>(a, i);
}
// Stores a new reference in element i and releases what the element held.
inline void storeAt(PyArrayObject *a, npy_intp i, PyObject *o) {
    char *p = PyArray_BYTES(a) + i * PyArray_STRIDE(a, 0);
    PyObject *old;
    std::memcpy(&old, p, sizeof old);
    std::memcpy(p, &o, sizeof o);
    Py_XDECREF(old);
}

// How many entries ahead the row walk fetches a vector slot, and the object a slot holds.
constexpr npy_intp kSlotDistance = 16;
constexpr npy_intp kObjectDistance = 8;

// Slices walked between two looks for a pending signal (Ctrl-C stops a long product).
constexpr npy_intp kSlicesBetweenSignalChecks = 4096;

// The coefficient of a stored value, and whether the entry counts as zero.
template <typename T>
inline bool isZero(T v) {
    return v == 0;
}
template <typename T>
inline double coefOf(T v) {
    return static_cast<double>(v);
}

// Adds c * x to the accumulator *acc (an expression the kernel created, or what the
// accumulation made of it). A variable joins the expression's linear part directly after the
// join check; everything else takes the general accumulation. 0, or -1 with the error set.
int addEntry(PyObject **acc, PyObject *x, double c, ZpyElementKind kind, zpy_OwnerCheck &owner) {
    if (!zpy_checkedElement(x, kind)) return -1;
    if (zpy_isVar(x) && zpy_isExpression(*acc) && Py_REFCNT(*acc) == 1) {
        if (owner.admit(reinterpret_cast<var_s *>(x)) != 0) return -1;
        expression_s *e = asExpr(*acc);
        if (!e->linear) zpy_expression_ownMap(e);
        if (linmap_add(e->linear, reinterpret_cast<var_s *>(x), c) != 0) {
            if (!PyErr_Occurred()) PyErr_NoMemory();
            return -1;
        }
        return 0;
    }
    var_s *first = nullptr;
    if (check_first_var(x, &first) != 0) return -1;
    if (first && owner.admit(first) != 0) return -1;
    PyObject *r = zpy_accumulate(*acc, x, c);
    if (!r) return -1;
    Py_SETREF(*acc, r);
    return 0;
}

// Gives a new expression a linear part with room for n terms. 0, or -1 with MemoryError.
int reserveLinear(PyObject *acc, npy_intp n) {
    if (n <= 0) return 0;
    expression_s *e = asExpr(acc);
    try {
        if (!e->linear) zpy_expression_ownMap(e);
        e->linear->map.reserve(static_cast<size_t>(n));
    } catch (const std::bad_alloc &) {
        PyErr_NoMemory();
        return -1;
    }
    return 0;
}

// The compressed arrays of a matrix, checked for everything the walks rely on.
struct Compressed {
    Owned indptr, indices, data;
    npy_intp slices = 0, nnz = 0;
};

// Whether any of the n indices lies outside [0, limit) (limit at least 1). An index inside
// leaves the top bit of both terms clear; a negative one sets it in the first, one past the
// end in the second: a form that compiles to vector instructions (kept out of line, where the
// compiler vectorizes it).
__attribute__((noinline)) uint32_t indicesOutside(const int32_t *ix, size_t n, uint32_t limit) {
    const uint32_t top = limit - 1;
    uint32_t seen = 0;
    for (size_t k = 0; k < n; ++k) {
        const uint32_t u = static_cast<uint32_t>(ix[k]);
        seen |= u | (top - u);
    }
    return seen >> 31;
}

template <typename T>
int readCompressed(PyObject *matrix, int dataTypeNum, npy_intp slices, npy_intp positions,
                   Compressed &m) {
    Owned indptr(PyObject_GetAttrString(matrix, "indptr"));
    if (!indptr.o || !PyArray_Check(indptr.o)) {
        PyErr_Clear();
        return sparseErr(kBadIndptr);
    }
    Owned indices(PyObject_GetAttrString(matrix, "indices"));
    if (!indices.o || !PyArray_Check(indices.o)) {
        PyErr_Clear();
        return sparseErr(kBadIndices);
    }
    PyArrayObject *ip = reinterpret_cast<PyArrayObject *>(indptr.o);
    PyArrayObject *ix = reinterpret_cast<PyArrayObject *>(indices.o);
    int tp = PyArray_DESCR(ip)->type_num, ti = PyArray_DESCR(ix)->type_num;
    if (tp != NPY_INT32 || ti != NPY_INT32) {
        PyErr_Format(zpy_interf_exc,
                     "Only sparse matrices with int32 indices are supported, but found dtypes %d "
                     "and %d",
                     tp, ti);
        return -1;
    }
    Owned data(PyObject_GetAttrString(matrix, "data"));
    if (!data.o || !PyArray_Check(data.o) ||
        PyArray_DESCR(reinterpret_cast<PyArrayObject *>(data.o))->type_num != dataTypeNum) {
        PyErr_Clear();
        return sparseErr(kBadData);
    }
    if (PyArray_NDIM(ip) != 1) return sparseErr(kBadIndptr);
    if (PyArray_NDIM(ix) != 1) return sparseErr(kBadIndices);
    if (PyArray_NDIM(reinterpret_cast<PyArrayObject *>(data.o)) != 1 ||
        PyArray_DIM(reinterpret_cast<PyArrayObject *>(data.o), 0) != PyArray_DIM(ix, 0))
        return sparseErr(kBadData);
    // Nothing to multiply: NumPy's rule for operands without elements.
    if (PyArray_DIM(ix, 0) == 0 || slices == 0 || positions == 0) {
        PyErr_SetString(PyExc_ValueError, "Iteration of zero-sized operands is not enabled");
        return -1;
    }
    npy_intp p = PyArray_DIM(ip, 0);
    if (p != slices + 1) {
        PyErr_Format(zpy_interf_exc,
                     "Invalid sparse matrix in dot product: expected indptr array to have length "
                     "%zd but it was %zd",
                     static_cast<Py_ssize_t>(slices + 1), static_cast<Py_ssize_t>(p));
        return -1;
    }
    if (!(m.indptr.o = nativeVector(indptr.o, NPY_INT32))) return -1;
    if (!(m.indices.o = nativeVector(indices.o, NPY_INT32))) return -1;
    if (!(m.data.o = nativeVector(data.o, dataTypeNum))) return -1;
    ip = reinterpret_cast<PyArrayObject *>(m.indptr.o);
    ix = reinterpret_cast<PyArrayObject *>(m.indices.o);
    m.slices = slices;
    m.nnz = PyArray_DIM(ix, 0);
    // Every offset the walks use lies within the stored entries, in order; every position they
    // meet lies within what it indexes. Checked before anything is read or written.
    const char *ptrBytes = PyArray_BYTES(ip), *idxBytes = PyArray_BYTES(ix);
    const npy_intp ptrStride = PyArray_STRIDE(ip, 0), idxStride = PyArray_STRIDE(ix, 0);
    auto read = [](const char *base, npy_intp stride, npy_intp k) {
        int32_t v;
        std::memcpy(&v, base + k * stride, sizeof v);
        return v;
    };
    int32_t prev = 0;
    for (npy_intp j = 0; j <= slices; ++j) {
        int32_t v = read(ptrBytes, ptrStride, j);
        if (v < 0 || v > m.nnz || (j > 0 && v < prev)) {
            PyErr_Format(zpy_interf_exc,
                         "Invalid sparse matrix in dot product: indptr entries must be "
                         "non-decreasing and within [0, %zd], but entry %zd is %d",
                         static_cast<Py_ssize_t>(m.nnz), static_cast<Py_ssize_t>(j), v);
            return -1;
        }
        prev = v;
    }
    // One unsigned comparison per index finds both a negative one and one past the end; the
    // look for the culprit only runs when there is one.
    const npy_intp from = read(ptrBytes, ptrStride, 0), to = read(ptrBytes, ptrStride, slices);
    uint32_t bad = 0;
    const uint32_t limit = static_cast<uint32_t>(std::min<npy_intp>(positions, NPY_MAX_INT32));
    if (idxStride == sizeof(int32_t)) {
        // Aligned and in native order (nativeVector): read in place.
        bad = indicesOutside(reinterpret_cast<const int32_t *>(idxBytes) + from,
                             static_cast<size_t>(to - from), limit);
    } else {
        bad = 1;
    }
    for (npy_intp k = bad ? from : to; k < to; ++k) {
        int32_t pos = read(idxBytes, idxStride, k);
        if (pos < 0 || pos >= positions) {
            PyErr_Format(zpy_interf_exc,
                         "Invalid sparse matrix in dot product: index out of range in indices "
                         "array: %d",
                         pos);
            return -1;
        }
    }
    return 0;
}

// The result element `i` of a row of the block: kept as the block's row when its positions
// strictly increase, else summed into a table (a matrix with repeated entries). The row's
// entries are [first, last); `stored` tells whether the matrix stored any entry (zeros
// included) for it. 0, or -1 with the error set.
int storeBlockRow(PyArrayObject *result, npy_intp i, zpy_LinBlock *b, size_t first, size_t last,
                  bool stored) {
    bool increasing = true;
    for (size_t k = first + 1; k < last && increasing; ++k) increasing = b->pos[k - 1] < b->pos[k];
    PyObject *r = increasing ? zpy_blockRowExpression(b, first, last, stored)
                             : zpy_blockSummedExpression(b, first, last, stored);
    if (!r) return -1;
    storeAt(result, i, r);
    return 0;
}

// The product when every element of the vector is a distinct variable of one problem: the
// result rows are written as one block of compressed rows, with no table per row.
template <typename T>
int blockProduct(const Compressed &m, zpy_LinBlock *b, bool scatter, npy_intp nVec,
                 PyArrayObject *result) {
    PyArrayObject *ip = reinterpret_cast<PyArrayObject *>(m.indptr.o);
    PyArrayObject *ix = reinterpret_cast<PyArrayObject *>(m.indices.o);
    PyArrayObject *dt = reinterpret_cast<PyArrayObject *>(m.data.o);
    const npy_intp nOut = PyArray_DIM(result, 0);
    if (!scatter) {
        // Read in place: every array is one-dimensional, native and aligned, its stride
        // whatever it is.
        const char *ptrs = PyArray_BYTES(ip), *idx = PyArray_BYTES(ix), *vals = PyArray_BYTES(dt);
        const npy_intp sp = PyArray_STRIDE(ip, 0), si = PyArray_STRIDE(ix, 0),
                       sv = PyArray_STRIDE(dt, 0);
        auto read = [](const char *base, npy_intp stride, npy_intp k, auto v) {
            std::memcpy(&v, base + k * stride, sizeof v);
            return v;
        };
        // A slice without stored zeros, read from arrays without gaps, is appended whole;
        // any other is filtered entry by entry.
        const bool packed = si == sizeof(int32_t) && sv == sizeof(T);
        npy_intp s = read(ptrs, sp, 0, int32_t(0));
        if (packed) {
            // A matrix that stores no zeros (as SciPy's own operations leave it) goes over
            // whole: its indices and values are the block's entries as they lie, each slice
            // one row.
            const npy_intp end = read(ptrs, sp, nOut, int32_t(0));
            const int32_t *ixs = reinterpret_cast<const int32_t *>(idx);
            const T *vs = reinterpret_cast<const T *>(vals);
            double zeroCount = 0.0;
            for (npy_intp k = s; k < end; ++k) zeroCount += isZero(vs[k]) ? 1.0 : 0.0;
            if (zeroCount == 0.0) {
                const size_t base = b->pos.size();
                b->pos.insert(b->pos.end(), ixs + s, ixs + end);
                if constexpr (std::is_same_v<T, double>) {
                    b->coefs.insert(b->coefs.end(), vs + s, vs + end);
                } else {
                    for (npy_intp k = s; k < end; ++k) b->coefs.push_back(coefOf(vs[k]));
                }
                const npy_intp from = s;
                for (npy_intp j = 0; j < nOut; ++j) {
                    const npy_intp e = read(ptrs, sp, j + 1, int32_t(0));
                    int32_t falls = 0;
                    for (npy_intp k = s + 1; k < e; ++k) falls += ixs[k] <= ixs[k - 1] ? 1 : 0;
                    const size_t first = base + static_cast<size_t>(s - from),
                                 last = base + static_cast<size_t>(e - from);
                    PyObject *r = falls == 0 ? zpy_blockRowExpression(b, first, last, e > s)
                                             : zpy_blockSummedExpression(b, first, last, e > s);
                    if (!r) return -1;
                    storeAt(result, j, r);
                    s = e;
                    if ((j + 1) % kSlicesBetweenSignalChecks == 0 && PyErr_CheckSignals() != 0)
                        return -1;
                }
                return 0;
            }
        }
        for (npy_intp j = 0; j < nOut; ++j) {
            const npy_intp e = read(ptrs, sp, j + 1, int32_t(0));
            const size_t first = b->pos.size();
            bool increasing = true, zeros = !packed;
            if (packed) {
                // Aligned and in native order (nativeVector), so read in place; the counts
                // are in forms that compile to vector instructions.
                const int32_t *ixs = reinterpret_cast<const int32_t *>(idx);
                const T *vs = reinterpret_cast<const T *>(vals);
                int32_t falls = 0;
                double zeroCount = 0.0;
                for (npy_intp k = s + 1; k < e; ++k) falls += ixs[k] <= ixs[k - 1] ? 1 : 0;
                for (npy_intp k = s; k < e; ++k) zeroCount += isZero(vs[k]) ? 1.0 : 0.0;
                increasing = falls == 0;
                zeros = zeroCount != 0.0;
            }
            if (!zeros) {
                // Aligned and in native order (nativeVector), so read in place.
                const int32_t *from = reinterpret_cast<const int32_t *>(idx) + s;
                b->pos.insert(b->pos.end(), from, from + (e - s));
                const T *v = reinterpret_cast<const T *>(vals) + s;
                if constexpr (std::is_same_v<T, double>) {
                    b->coefs.insert(b->coefs.end(), v, v + (e - s));
                } else {
                    for (npy_intp k = 0; k < e - s; ++k) b->coefs.push_back(coefOf(v[k]));
                }
            } else {
                increasing = true;
                int32_t prev = -1;
                for (npy_intp k = s; k < e; ++k) {
                    const T v = read(vals, sv, k, T(0));
                    if (isZero(v)) continue;
                    const int32_t at = read(idx, si, k, int32_t(0));
                    increasing = increasing && prev < at;
                    prev = at;
                    b->pos.push_back(at);
                    b->coefs.push_back(coefOf(v));
                }
            }
            const size_t last = b->pos.size();
            PyObject *r = increasing ? zpy_blockRowExpression(b, first, last, e > s)
                                     : zpy_blockSummedExpression(b, first, last, e > s);
            if (!r) return -1;
            storeAt(result, j, r);
            s = e;
            if ((j + 1) % kSlicesBetweenSignalChecks == 0 && PyErr_CheckSignals() != 0) return -1;
        }
        return 0;
    }
    // Entries of slice j go to the rows their indices name, in slice order: the rows are
    // filled in order of position.
    std::vector<size_t> stored(static_cast<size_t>(nOut) + 1, 0), start(static_cast<size_t>(nOut) + 1, 0);
    for (npy_intp k = at<int32_t>(ip, 0), end = at<int32_t>(ip, nVec); k < end; ++k) {
        const size_t p = static_cast<size_t>(at<int32_t>(ix, k));
        ++stored[p];
        if (!isZero(at<T>(dt, k))) ++start[p + 1];
    }
    for (npy_intp i = 0; i < nOut; ++i) start[static_cast<size_t>(i) + 1] += start[static_cast<size_t>(i)];
    b->pos.resize(start[static_cast<size_t>(nOut)]);
    b->coefs.resize(start[static_cast<size_t>(nOut)]);
    std::vector<size_t> cursor(start.begin(), start.end() - 1);
    for (npy_intp j = 0; j < nVec; ++j) {
        if ((j + 1) % kSlicesBetweenSignalChecks == 0 && PyErr_CheckSignals() != 0) return -1;
        for (npy_intp k = at<int32_t>(ip, j), e = at<int32_t>(ip, j + 1); k < e; ++k) {
            T v = at<T>(dt, k);
            if (isZero(v)) continue;
            size_t &c = cursor[static_cast<size_t>(at<int32_t>(ix, k))];
            b->pos[c] = static_cast<int32_t>(j);
            b->coefs[c++] = coefOf(v);
        }
    }
    for (npy_intp i = 0; i < nOut; ++i) {
        const size_t r = static_cast<size_t>(i);
        if (storeBlockRow(result, i, b, start[r], start[r + 1], stored[r] != 0) != 0) return -1;
    }
    return 0;
}

// One kernel for the four types of stored values.
template <typename T>
int productKernel(PyObject *matrix, int dataTypeNum, PyArrayObject *vec, bool scatter,
                  PyArrayObject *result) {
    const npy_intp nVec = PyArray_DIM(vec, 0), nOut = PyArray_DIM(result, 0);
    Compressed m;
    if (readCompressed<T>(matrix, dataTypeNum, scatter ? nVec : nOut, scatter ? nOut : nVec, m) !=
        0)
        return -1;
    PyArrayObject *ip = reinterpret_cast<PyArrayObject *>(m.indptr.o);
    PyArrayObject *ix = reinterpret_cast<PyArrayObject *>(m.indices.o);
    PyArrayObject *dt = reinterpret_cast<PyArrayObject *>(m.data.o);
    {
        zpy_BlockRef block;
        const npy_intp stored = at<int32_t>(ip, m.slices) - at<int32_t>(ip, 0);
        try {
            block.b = zpy_blockForVector(vec, static_cast<size_t>(stored));
            if (!block.b && PyErr_Occurred()) return -1;
            if (block.b) return blockProduct<T>(m, block.b, scatter, nVec, result);
        } catch (const std::bad_alloc &) {
            PyErr_NoMemory();
            return -1;
        }
    }
    const ZpyElementKind kind = zpy_elementKindOf(PyArray_DESCR(vec)->type_num);
    if (!scatter) {
        // The entries are walked in storage order, so the elements they pick are known ahead:
        // the vector's slot is fetched early and the object it holds a little later, which
        // hides most of the wait for objects scattered over memory.
        const npy_intp last = at<int32_t>(ip, nOut);
        const char *vecBytes = PyArray_BYTES(vec);
        const npy_intp vecStride = PyArray_STRIDE(vec, 0);
        auto prefetch = [&](npy_intp k) {
            if (k + kSlotDistance < last)
                __builtin_prefetch(vecBytes + at<int32_t>(ix, k + kSlotDistance) * vecStride);
            if (k + kObjectDistance < last)
                if (PyObject *o = objectAt(vec, at<int32_t>(ix, k + kObjectDistance)))
                    __builtin_prefetch(o, 1);
        };
        for (npy_intp j = 0; j < nOut; ++j) {
            PyObject *acc = asObj(expression_base());
            if (!acc) return -1;
            zpy_OwnerCheck owner;
            const npy_intp s = at<int32_t>(ip, j), e = at<int32_t>(ip, j + 1);
            if (reserveLinear(acc, e - s) != 0) {
                Py_DECREF(acc);
                return -1;
            }
            for (npy_intp k = s; k < e; ++k) {
                prefetch(k);
                T v = at<T>(dt, k);
                if (isZero(v)) continue;
                if (addEntry(&acc, objectAt(vec, at<int32_t>(ix, k)), coefOf(v), kind, owner) !=
                    0) {
                    Py_DECREF(acc);
                    return -1;
                }
            }
            storeAt(result, j, acc);
            if ((j + 1) % kSlicesBetweenSignalChecks == 0 && PyErr_CheckSignals() != 0) return -1;
        }
        return 0;
    }
    // Room for every entry a result element will receive, so that its map never regrows.
    std::vector<npy_intp> counts(static_cast<size_t>(nOut), 0);
    for (npy_intp k = at<int32_t>(ip, 0), end = at<int32_t>(ip, nVec); k < end; ++k)
        ++counts[static_cast<size_t>(at<int32_t>(ix, k))];
    for (npy_intp i = 0; i < nOut; ++i) {
        PyObject *e = asObj(expression_base());
        if (!e) return -1;
        storeAt(result, i, e);
        if (reserveLinear(e, counts[static_cast<size_t>(i)]) != 0) return -1;
    }
    std::vector<zpy_OwnerCheck> owners(static_cast<size_t>(nOut));
    for (npy_intp j = 0; j < nVec; ++j) {
        npy_intp s = at<int32_t>(ip, j), e = at<int32_t>(ip, j + 1);
        if ((j + 1) % kSlicesBetweenSignalChecks == 0 && PyErr_CheckSignals() != 0) return -1;
        if (e <= s) continue;
        PyObject *x = objectAt(vec, j);
        for (npy_intp k = s; k < e; ++k) {
            T v = at<T>(dt, k);
            if (isZero(v)) continue;
            npy_intp p = at<int32_t>(ix, k);
            // The accumulator is taken out of its element while it grows, so that the
            // element's reference is the kernel's one.
            char *slot = PyArray_BYTES(result) + p * PyArray_STRIDE(result, 0);
            PyObject *acc;
            std::memcpy(&acc, slot, sizeof acc);
            PyObject *none = nullptr;
            std::memcpy(slot, &none, sizeof none);
            int rc = addEntry(&acc, x, coefOf(v), kind, owners[static_cast<size_t>(p)]);
            std::memcpy(slot, &acc, sizeof acc);
            if (rc != 0) return -1;
        }
    }
    return 0;
}

struct KernelRow {
    int typeNum;
    int (*kernel)(PyObject *, int, PyArrayObject *, bool, PyArrayObject *);
};
const KernelRow kKernels[] = {
    {NPY_INT32, productKernel<int32_t>},
    {NPY_INT64, productKernel<int64_t>},
    {NPY_FLOAT32, productKernel<float>},
    {NPY_FLOAT64, productKernel<double>},
};

}  // namespace

// SciPy's sparse classes are looked up on the first operand that can be one: an object of a
// class from scipy.sparse exists only once that module is imported, so while it is absent
// from sys.modules no operand is sparse, and importing the package costs no SciPy import.
namespace {
bool sparseLookedUp = false;

bool lookUpSparse() {
    if (sparseLookedUp) return zpr_py_env.scipySparse != nullptr;
    PyObject *name = PyUnicode_FromString("scipy.sparse");
    if (!name) {
        PyErr_Clear();
        return false;
    }
    PyObject *mod = PyImport_GetModule(name);  // a new reference, or null when not imported
    Py_DECREF(name);
    if (!mod) {
        PyErr_Clear();
        return false;
    }
    PyObject *sparray = PyObject_GetAttrString(mod, "sparray");
    PyErr_Clear();
    PyObject *spmatrix = PyObject_GetAttrString(mod, "spmatrix");
    PyErr_Clear();
    if (!sparray && !spmatrix) {
        // Still being imported: asked again on the next operand.
        Py_DECREF(mod);
        return false;
    }
    sparseLookedUp = true;
    zpr_py_env.scipySparse = mod;
    zpr_py_env.sparrayType = sparray;
    zpr_py_env.spmatrixType = spmatrix;
    return true;
}
}  // namespace

int zpy_Sparse_Init() {
    sparseLookedUp = false;
    return 0;
}

void zpy_Sparse_Free() {
    Py_CLEAR(zpr_py_env.sparrayType);
    Py_CLEAR(zpr_py_env.spmatrixType);
    Py_CLEAR(zpr_py_env.scipySparse);
    sparseLookedUp = false;
}

bool zpy_Sparse_IsSparseMat(PyObject *obj) {
    // Numbers, arrays and the model's own objects are never sparse: no lookup for them.
    if (PyArray_Check(obj) || PyFloat_Check(obj) || PyLong_Check(obj)) return false;
    if (!lookUpSparse()) return false;
    for (PyObject *cls : {zpr_py_env.sparrayType, zpr_py_env.spmatrixType}) {
        if (!cls) continue;
        int r = PyObject_IsInstance(obj, cls);
        if (r > 0) return true;
        // A failing class test answers no; the operand is refused as what it is.
        if (r < 0) PyErr_Clear();
    }
    return false;
}

PyObject *zpy_Sparse_Product(PyObject *a, PyObject *b, PyObject *out) {
    const bool arrayFirst = PyArray_Check(a);
    PyArrayObject *vec = reinterpret_cast<PyArrayObject *>(arrayFirst ? a : b);
    PyObject *matrix = arrayFirst ? b : a;
    if (PyArray_NDIM(vec) != 1) {
        PyErr_Format(zpy_interf_exc,
                     "Dot product with a sparse matrix requires the other argument to be a 1D "
                     "array, but it is %dD",
                     PyArray_NDIM(vec));
        return nullptr;
    }
    if (!holdsObjects(vec))
        return interfErr(
            "Dot product with a sparse matrix requires the other argument to be an array of "
            "objects");
    Owned dtype(PyObject_GetAttrString(matrix, "dtype"));
    if (!dtype.o || !PyArray_DescrCheck(dtype.o)) {
        PyErr_Clear();
        return interfErr("Invalid sparse matrix in dot product: missing or incorrect dtype attribute");
    }
    Owned format(PyObject_GetAttrString(matrix, "format"));
    if (!format.o || !PyUnicode_Check(format.o)) {
        PyErr_Clear();
        return interfErr("Invalid sparse matrix in dot product: missing or incorrect format attribute");
    }
    Owned shape(PyObject_GetAttrString(matrix, "shape"));
    const char *const badShape =
        "Invalid sparse matrix in dot product: missing or incorrect shape attribute";
    if (!shape.o || !PyTuple_Check(shape.o) || PyTuple_GET_SIZE(shape.o) != 2 ||
        !PyLong_Check(PyTuple_GET_ITEM(shape.o, 0)) || !PyLong_Check(PyTuple_GET_ITEM(shape.o, 1))) {
        PyErr_Clear();
        return interfErr(badShape);
    }
    int typeNum = reinterpret_cast<PyArray_Descr *>(dtype.o)->type_num;
    const KernelRow *kernel = nullptr;
    for (const KernelRow &k : kKernels)
        if (k.typeNum == typeNum) kernel = &k;
    if (!kernel) {
        PyErr_Format(zpy_interf_exc,
                     "Dot product only supports sparse matrices with dtype float32, float64, "
                     "int32 or int64, but found %S",
                     dtype.o);
        return nullptr;
    }
    long long rows = PyLong_AsLongLong(PyTuple_GET_ITEM(shape.o, 0));
    long long cols = rows == -1 && PyErr_Occurred() ? -1 : PyLong_AsLongLong(PyTuple_GET_ITEM(shape.o, 1));
    if (PyErr_Occurred() || rows < 0 || cols < 0) {
        PyErr_Clear();
        return interfErr(badShape);
    }
    long long n = PyArray_DIM(vec, 0);
    if (n != (arrayFirst ? rows : cols)) {
        PyErr_Format(zpy_interf_exc,
                     "Incompatible objects in dot product: array of shape (%lld,) is not "
                     "compatible with matrix of shape (%lld, %lld)",
                     n, rows, cols);
        return nullptr;
    }
    const char *fmt = PyUnicode_AsUTF8(format.o);
    if (!fmt) return nullptr;
    bool csc = std::strcmp(fmt, "csc") == 0;
    if (!csc && std::strcmp(fmt, "csr") != 0) {
        PyErr_Format(zpy_interf_exc,
                     "Dot product only supports sparse matrices in csc or csr format, but found %s",
                     fmt);
        return nullptr;
    }
    const bool scatter = csc != arrayFirst;
    const long long length = arrayFirst ? cols : rows;
    Owned result;
    if (out) {
        PyArrayObject *o = reinterpret_cast<PyArrayObject *>(out);
        if (!holdsObjects(o)) return interfErr("Invalid output argument: must be an array of objects");
        if (PyArray_NDIM(o) != 1 || PyArray_DIM(o, 0) != length) {
            PyErr_Format(zpy_interf_exc,
                         "Invalid output argument: must be an array of dimension (%lld,)", length);
            return nullptr;
        }
        if (zpy_arraysOverlap(o, vec))
            return interfErr("Output argument of a dot product shares memory with an operand");
        if (!PyArray_ISWRITEABLE(o)) return interfErr("Output argument is read-only");
        result.o = newRef(out);
    } else {
        PyObject *cls = zpy_getZelvoArrayType();
        if (!cls) return nullptr;
        npy_intp dims[1] = {static_cast<npy_intp>(length)};
        result.o = PyArray_NewFromDescr(reinterpret_cast<PyTypeObject *>(cls),
                                        PyArray_DescrFromType(NPY_OBJECT), 1, dims, nullptr,
                                        nullptr, 0, nullptr);
        if (!result.o) return nullptr;
        // Every element empty before the kernel fills it.
        PyArrayObject *r = reinterpret_cast<PyArrayObject *>(result.o);
        for (npy_intp i = 0; i < dims[0]; ++i) {
            PyObject *old = objectAt(r, i);
            PyObject *none = nullptr;
            std::memcpy(PyArray_BYTES(r) + i * PyArray_STRIDE(r, 0), &none, sizeof none);
            Py_XDECREF(old);
        }
    }
    if (kernel->kernel(matrix, typeNum, vec, scatter, reinterpret_cast<PyArrayObject *>(result.o)) !=
        0)
        return nullptr;
    PyObject *r = result.o;
    result.o = nullptr;
    return r;
}
