// Slot storage of unlinked constraints, shared by the constraint sources.
#pragma once

#include "model/internal.h"
#include "runtime/heap.h"

namespace zpy_con {

union Slot {
    PyObject *obj;
    double value;
};

constexpr int kMaxSlots = 7;

// Slot arrays are a few words each, made with their constraint and freed when it joins a
// problem, a million of them in a large model: the interpreter's small-object allocator
// serves them (always with the interpreter held, as the constraints themselves).
inline zo_MemoryAllocator_s *slotHeap() {
    return &zo_MemoryAllocator_PyMallocHeap_s;
}

inline Slot *slotsOf(const constraint_s *c) {
    return static_cast<Slot *>(c->owner);
}
inline problem_s *ownerProb(const constraint_s *c) {
    return static_cast<problem_s *>(c->owner);
}
inline int row(const constraint_s *c) {
    return static_cast<int>(c->low);
}

// Readers of an unlinked constraint, inline for the loops that take a row per constraint.
// The body (null when none or not unlinked).
inline PyObject *bodyOf(const constraint_s *c) {
    return zpy_con_isUnlinked(c) ? slotsOf(c)[0].obj : nullptr;
}
// The name object (null when it has none or is not unlinked).
inline PyObject *nameOf(const constraint_s *c) {
    const int s = zpy_con_nameSlot(c);
    return (zpy_con_isUnlinked(c) && s) ? slotsOf(c)[s].obj : nullptr;
}
// The value of a bound code.
inline double codeValue(const constraint_s *c, int code, bool upper) {
    switch (code) {
        case ZPY_CON_BOUND_INF:
            return upper ? ZLVO_INFINITY : -ZLVO_INFINITY;
        case ZPY_CON_BOUND_ZERO:
            return 0.0;
        case ZPY_CON_BOUND_ONE:
            return 1.0;
        default:
            return slotsOf(c)[code - 2].value;
    }
}
inline double lowerOf(const constraint_s *c) {
    return codeValue(c, zpy_con_lbCode(c), false);
}
inline double upperOf(const constraint_s *c) {
    return codeValue(c, zpy_con_ubCode(c), true);
}

void releaseSlots(constraint_s *c);
int freeSlot(constraint_s *c);
PyObject *linkedBound(constraint_s *c, bool upper);
int readNumber(PyObject *o, double *out, const char *err);

}  // namespace zpy_con
