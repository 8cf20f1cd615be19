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

void releaseSlots(constraint_s *c);
int freeSlot(constraint_s *c);
PyObject *linkedBound(constraint_s *c, bool upper);
int readNumber(PyObject *o, double *out, const char *err);

}  // namespace zpy_con
