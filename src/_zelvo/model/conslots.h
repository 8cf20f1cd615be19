// Slot storage of unlinked constraints, shared by the constraint sources.
#pragma once

#include "model/internal.h"

namespace zpy_con {

union Slot {
    PyObject *obj;
    double value;
};

constexpr int kMaxSlots = 7;

inline Slot *slotsOf(const constraint_s *c) {
    return static_cast<Slot *>(c->owner);
}
inline int slotCount(const constraint_s *c) {
    return (c->slots >> 3) & 7;
}
inline int nameSlot(const constraint_s *c) {
    return c->slots & 7;
}
inline int lbCode(const constraint_s *c) {
    return c->flags & 7;
}
inline int ubCode(const constraint_s *c) {
    return (c->flags >> 3) & 7;
}
inline void setSlotCount(constraint_s *c, int n) {
    c->slots = static_cast<uint8_t>((c->slots & ~0x38) | (n << 3));
}
inline void setNameSlot(constraint_s *c, int s) {
    c->slots = static_cast<uint8_t>((c->slots & ~7) | s);
}
inline void setLinkMode(constraint_s *c, int m) {
    c->flags = static_cast<uint8_t>((c->flags & 0x3F) | (m << 6));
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
