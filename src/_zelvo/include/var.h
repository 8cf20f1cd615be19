// The record behind zelvo.var, shared by every subsystem that touches variables.
#pragma once

#include <Python.h>
#include <cstdint>

struct problem_s;

struct var_s {
    PyObject_HEAD
    problem_s *owner;  // null: unlinked; ZPY_DELETED: deleted; else the owning problem
    uint32_t low;      // column index when linked, bits 0-31 of the serial when unlinked
    uint16_t high;     // bits 32-47 of the serial when unlinked, 0 when linked
    uint8_t flags;     // bits 0-1 lb code, 2-3 ub code, 4 threshold stored, 5 name stored
    uint8_t type;      // bits 0-2 type of an unlinked variable, bit 3 added mark
};

// Owner value of a model object deleted from its problem.
#define ZPY_DELETED (reinterpret_cast<problem_s *>(static_cast<uintptr_t>(0xDEAD)))

// The 48-bit number that identifies a variable: its column when linked, its serial otherwise.
inline uint64_t zpy_var_number(const var_s *v) {
    return (static_cast<uint64_t>(v->high) << 32) | v->low;
}
