// Shared steps of the deprecated getters that size their results with a first library call and
// fetch them with a second: ranges of rows, columns or constraints given by ints, objects or
// names, and capacities the caller grants.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "frame/array_frame.h"
#include "frame/legacy.h"
#include "problem/legacyconv.h"
#include "problem/problem.h"
#include "runtime/env.h"

namespace zpy_legacy {

// The count attribute of each name space with one (1 rows .. 6 objectives).
inline constexpr int kNameCounts[] = {ZLVO_ROWS,    ZLVO_COLS,    ZLVO_SETS,
                                      ZLVO_PWLCONS, ZLVO_GENCONS, ZLVO_OBJECTIVES};
inline constexpr int kNameSpaces = static_cast<int>(sizeof kNameCounts / sizeof kNameCounts[0]);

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
inline int64_t filled(int64_t count, int64_t capacity) {
    return std::max<int64_t>(0, std::min(count, capacity));
}

}  // namespace zpy_legacy
