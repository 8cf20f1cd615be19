// Blocks of compressed result rows shared by the product kernels.
#include "arrays/rowblock.h"

#include <algorithm>
#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// A block's entry arrays are written once, front to back, right after they are made. For a
// large block the pages are asked for in one go, of the huge size where the system has them:
// taking a fresh page at first touch costs a fault per page, and hundreds of them for pages of
// the base size. Only advice: where the system declines it, nothing changes.
constexpr size_t kPrepareFrom = size_t(1) << 20;
constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
constexpr uintptr_t kBasePage = 4096;

// Room for `entries` entries in `v`. A large array gets a huge page's worth more room, so that
// its last entries lie below a huge-page boundary inside the allocation, and its pages are
// prepared: huge pages asked for over the whole allocation (from the start of the huge page
// it begins in, when the allocation is that page's own, as a large one is) and the pages the
// entries will take made present at once.
template <typename T>
void reserveEntries(std::vector<T> &v, size_t entries) {
    const size_t bytes = entries * sizeof(T);
    if (bytes < kPrepareFrom) {
        v.reserve(entries);
        return;
    }
    v.reserve(entries + kHugePage / sizeof(T));
#if defined(__linux__)
    const uintptr_t begin = reinterpret_cast<uintptr_t>(v.data());
    const uintptr_t end = begin + v.capacity() * sizeof(T);
#if defined(MADV_HUGEPAGE)
    uintptr_t hFirst = begin & ~(kHugePage - 1);
    if (begin - hFirst >= kBasePage) hFirst += kHugePage;
    const uintptr_t hLast = end & ~(kHugePage - 1);
    if (hLast > hFirst) madvise(reinterpret_cast<void *>(hFirst), hLast - hFirst, MADV_HUGEPAGE);
#endif
#if defined(MADV_POPULATE_WRITE)
    const uintptr_t first = begin & ~(kBasePage - 1);
    const uintptr_t last = std::min(end & ~(kBasePage - 1), (begin + bytes + kBasePage - 1) & ~(kBasePage - 1));
    if (last > first) madvise(reinterpret_cast<void *>(first), last - first, MADV_POPULATE_WRITE);
#endif
#endif
}

// Whether the columns, all of one problem, are pairwise distinct.
bool distinctColumns(std::vector<uint32_t> &cols) {
    bool up = true, down = true;
    for (size_t i = 1; i < cols.size() && (up || down); ++i) {
        up = up && cols[i - 1] < cols[i];
        down = down && cols[i - 1] > cols[i];
    }
    if (up || down) return true;
    std::sort(cols.begin(), cols.end());
    return std::adjacent_find(cols.begin(), cols.end()) == cols.end();
}

PyObject *newExpression() {
    expression_s *e = expression_base();
    return e ? asObj(e) : nullptr;
}

}  // namespace

zpy_LinBlock *zpy_blockForVector(PyArrayObject *vec, size_t entries) {
    const npy_intp n = PyArray_DIM(vec, 0);
    if (n <= 0 || n > NPY_MAX_INT32) return nullptr;
    const char *base = PyArray_BYTES(vec);
    const npy_intp stride = PyArray_STRIDE(vec, 0);
    std::vector<uint32_t> cols;
    problem_s *owner = nullptr;
    try {
        cols.reserve(static_cast<size_t>(n));
        for (npy_intp i = 0; i < n; ++i) {
            PyObject *o;
            std::memcpy(&o, base + i * stride, sizeof o);
            if (!o || !zpy_isVar(o)) return nullptr;
            const var_s *v = asVar(o);
            if (!v->owner || isDeletedOwner(v->owner) || (i > 0 && v->owner != owner))
                return nullptr;
            owner = v->owner;
            cols.push_back(v->low);
        }
        if (!distinctColumns(cols)) return nullptr;
        zpy_LinBlock *b = new zpy_LinBlock();
        try {
            b->vars.reserve(static_cast<size_t>(n));
            reserveEntries(b->pos, entries);
            reserveEntries(b->coefs, entries);
        } catch (...) {
            delete b;
            throw;
        }
        for (npy_intp i = 0; i < n; ++i) {
            PyObject *o;
            std::memcpy(&o, base + i * stride, sizeof o);
            Py_INCREF(o);
            b->vars.push_back(asVar(o));
        }
        return b;
    } catch (const std::bad_alloc &) {
        PyErr_NoMemory();
        return nullptr;
    }
}

PyObject *zpy_blockRowExpression(zpy_LinBlock *b, size_t first, size_t last, bool emptyMap) {
    PyObject *r = newExpression();
    if (!r) return nullptr;
    if (last == first && !emptyMap) return r;
    expression_s *e = asExpr(r);
    zpy_expression_ownMap(e);
    if (last == first) return r;
    try {
        e->linear->map.setPacked(b, first, last);
    } catch (const std::bad_alloc &) {
        Py_DECREF(r);
        return PyErr_NoMemory();
    }
    return r;
}

PyObject *zpy_blockSummedExpression(zpy_LinBlock *b, size_t first, size_t last, bool emptyMap) {
    PyObject *r = newExpression();
    if (!r) return nullptr;
    if (last == first && !emptyMap) return r;
    expression_s *e = asExpr(r);
    try {
        zpy_expression_ownMap(e);
        e->linear->map.reserve(last - first);
        for (size_t k = first; k < last; ++k)
            linmap_add(e->linear, b->vars[static_cast<size_t>(b->pos[k])], b->coefs[k]);
    } catch (const std::bad_alloc &) {
        Py_DECREF(r);
        return PyErr_NoMemory();
    }
    return r;
}
