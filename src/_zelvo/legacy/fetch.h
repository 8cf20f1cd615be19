// Shared steps of the deprecated getters that size their results with a first library call and
// fetch them with a second: ranges of rows, columns or constraints given by ints, objects or
// names, capacities the caller grants, and lists of 64-bit offsets.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "frame/array_frame.h"
#include "frame/outlist.h"
#include "frame/parse.h"
#include "problem/legacyconv.h"
#include "problem/problem.h"
#include "runtime/env.h"

namespace zpy_legacy {

// One index of a range (`kind` pyobj_row or pyobj_col) by an int, a model object or a name.
inline int rangeIndex(const problem_s *p, PyObject *obj, type_pyobj kind) {
    int index = -1;
    if (ObjInt2int(obj, p, &index, kind) != 0) zpy::raisePending();
    return index;
}

// The number of entries of first..last (64-bit: no wrap-around for extreme ends).
inline int64_t rangeCount(int first, int last) { return int64_t{last} - first + 1; }

// first..last converted one by one (as rangeIndex); fewer than one entry raises InterfaceError
// `emptyText`.
struct IndexRange {
    int first = 0, last = -1;
    int64_t count() const { return rangeCount(first, last); }
};
inline IndexRange indexRange(const problem_s *p, PyObject *first, PyObject *last,
                             type_pyobj kind, const char *emptyText) {
    IndexRange r{rangeIndex(p, first, kind), rangeIndex(p, last, kind)};
    if (r.count() < 1) zpy::raiseInterfaceError(emptyText);
    return r;
}

// A capacity the caller grants: refused when negative, before anything is allocated.
inline void checkCapacity(long long capacity) {
    if (capacity < 0) {
        PyErr_Format(zpy_interf_exc, "Invalid array length %lld", capacity);
        zpy::raisePending();
    }
}

// What the data call may write: the capacity granted, never more than the sizing call
// allocated for.
inline int64_t clampCapacity(long long capacity, int64_t allocated) {
    return std::min<int64_t>(capacity, allocated);
}

// The entries the data call filled that may be handed back: its count, bounded by the
// capacity passed to it.
inline size_t filled(int64_t count, int64_t capacity) {
    return static_cast<size_t>(std::max<int64_t>(0, std::min(count, capacity)));
}

// An output array that is allocated only when its list is wanted (a null or None argument
// gives no array and a null pointer to the library).
template <typename T>
struct Wanted {
    PyObject *arg;
    std::vector<T> values;
    Wanted(PyObject *a, int64_t n) : arg(a) {
        if (!zpy::isNone(a) && n > 0) values.resize(static_cast<size_t>(n));
    }
    T *data() { return zpy::dataOrNull(values); }
    int64_t size() const { return static_cast<int64_t>(values.size()); }
    // The first `n` entries only (never more than were allocated).
    void keep(size_t n) { values.resize(std::min(n, values.size())); }
};

// A list of 64-bit ints (offsets into the nonzeros).
inline void refillOffsets(PyObject *list, const std::vector<int64_t> &values) {
    zpy::refillListWith(list, static_cast<Py_ssize_t>(values.size()), [&](Py_ssize_t i) {
        return PyLong_FromLongLong(static_cast<long long>(values[size_t(i)]));
    });
}

}  // namespace zpy_legacy
