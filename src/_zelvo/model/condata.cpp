// Bounds, names and derived values of constraints: slot storage of unlinked constraints and
// solver reads and writes of linked ones.
#include <cmath>

#include "model/conslots.h"
#include "model/linked.h"
#include "runtime/errors.h"
#include "runtime/heap.h"
#include "runtime/keptblocks.h"
#include "runtime/numpy.h"

namespace zpy_con {

namespace {

// Arrays of one slot (a body alone: bounds of 0, 1 or none and no name, the common
// constraint) kept from released constraints for new ones: a model's constraints are made and
// join their problem one after the other, each freeing its array as the next one needs one.
zpy_KeptBlocks<32> keptSlots;

// An array of n slots, a kept one when n is 1; null with MemoryError.
void *takeSlots(int n) {
    // Neither source clears the memory, so the caller must set each slot before anything reads or
    // releases it.
    void *block = n == 1 ? keptSlots.take() : nullptr;
    if (!block && zo_MemoryAllocator_Alloc_Untyped(slotHeap(), sizeof(Slot) * n, &block) != 0) {
        PyErr_NoMemory();
        return nullptr;
    }
    return block;
}

}  // namespace

// Drops the references to body and name and gives the array back. A constraint without slots,
// linked or not yet initialised, is left alone. The flags are not cleared here: callers that go on
// using the constraint do so themselves.
void releaseSlots(constraint_s *c) {
    int n = zpy_con_slotCount(c);
    if (n == 0) return;
    Slot *s = slotsOf(c);
    // Slot 0 is the body's. Of the others only the name slot holds a reference; bounds are plain
    // numbers and need no release.
    Py_CLEAR(s[0].obj);
    if (zpy_con_nameSlot(c)) Py_CLEAR(s[zpy_con_nameSlot(c)].obj);
    void *block = s;
    // Only one-slot arrays may be kept, as takeSlots hands them out for n = 1. Larger ones, and
    // those that keep turns down, go back to the heap.
    if (n != 1 || !keptSlots.keep(block)) zo_MemoryAllocator_Free_Untyped(slotHeap(), &block);
    c->owner = nullptr;
    zpy_con_setSlotCount(c, 0);
    zpy_con_setNameSlot(c, 0);
}

// A slot index holding neither body, name nor a bound, growing the array when needed.
int freeSlot(constraint_s *c) {
    // Bound codes of 3 and up name a slot, code minus 2: code 3 is slot 1, code 4 is slot 2. The
    // returned slot counts as used only once the caller has recorded it in a bound code or as the
    // name slot, so a second call before that would return the same one.
    int n = zpy_con_slotCount(c);
    auto used = [c](int s) {
        return s == zpy_con_nameSlot(c) || (zpy_con_lbCode(c) >= 3 && zpy_con_lbCode(c) - 2 == s) ||
               (zpy_con_ubCode(c) >= 3 && zpy_con_ubCode(c) - 2 == s);
    };
    // Starts at 1 because slot 0 belongs to the body even when that is null. Gaps arise when a
    // stored bound changes to a value that its code alone can express.
    for (int s = 1; s < n; ++s)
        if (!used(s)) return s;
    if (n >= kMaxSlots) {
        PyErr_NoMemory();
        return -1;
    }
    // The array may move, so a pointer obtained from slotsOf before this call must not be used
    // after it.
    void *block = c->owner;
    if (zo_MemoryAllocator_Realloc_Untyped(slotHeap(), &block,
                                           sizeof(Slot) * static_cast<size_t>(n + 1)) != 0) {
        PyErr_NoMemory();
        return -1;
    }
    c->owner = block;
    slotsOf(c)[n].obj = nullptr;
    zpy_con_setSlotCount(c, n + 1);
    return n;
}

// Bounds that are absent, 0 or 1 are held in the code alone (0, 1 and 2); other values need a
// slot. On a constraint with the body alone, ub = 7 takes slot 1 and code 3, while ub = 0 takes no
// slot and code 1.
int setBound(constraint_s *c, double v, bool upper) {
    if (checkConstraintValid(c) != 0) return -1;
    if (std::isnan(v)) return modelErrI(upper ? "Argument 'ub' is NaN" : "Argument 'lb' is NaN");
    if (!zpy_con_isUnlinked(c))
        return modelErrI(
            "Constraint bounds cannot be modified once it has been added to a problem");
    int code;
    if (upper)
        code = v >= ZLVO_INFINITY ? 0 : v == 0.0 ? 1 : v == 1.0 ? 2 : 3;
    else
        code = v <= -ZLVO_INFINITY ? 0 : v == 0.0 ? 1 : v == 1.0 ? 2 : 3;
    int cur = upper ? zpy_con_ubCode(c) : zpy_con_lbCode(c);
    if (code == 3) {
        // The bound already has a slot: its number is overwritten and the code, which names the
        // slot, stays.
        if (cur >= 3) {
            slotsOf(c)[cur - 2].value = v;
            return 0;
        }
        int s = freeSlot(c);
        if (s < 0) return -1;
        slotsOf(c)[s].value = v;
        // Slot index plus 2, the inverse of the lookup in freeSlot.
        code = s + 2;
    }
    // When a stored bound changes to code 0, 1 or 2, its old slot is no longer named by any code,
    // and freeSlot can hand it out again.
    if (upper)
        zpy_con_setUbCode(c, code);
    else
        zpy_con_setLbCode(c, code);
    return 0;
}

// Row type and rhs of a linked row (and the range when asked).
int readLinkedRow(constraint_s *c, char *type, double *rhs, double *range) {
    // Each output pointer may be null and is then not asked for, which spares the solver call.
    // Passing r as both first and last row reads exactly one row.
    problem_s *p = ownerProb(c);
    if (zpy_linkedAvailable(p, "Constraint") != 0) return -1;
    int r = row(c);
    if ((type && ZPY_LINKED_LIB(ZLVOgetrowtype, p, type, r, r) != 0) ||
        (rhs && ZPY_LINKED_LIB(ZLVOgetrhs, p, rhs, r, r) != 0) ||
        (range && ZPY_LINKED_LIB(ZLVOgetrhsrange, p, range, r, r) != 0)) {
        setZlvoErrIfNull(asObj(p), nullptr);
        return -1;
    }
    return 0;
}

// Inverse of zpy_con_rowtype: L, G, E, R, N are 1 to 5. Anything else gives -1 without an
// exception, so the caller has to raise one.
int typeOfRowChar(char t) {
    switch (t) {
        case 'L':
            return 1;
        case 'G':
            return 2;
        case 'E':
            return 3;
        case 'R':
            return 4;
        case 'N':
            return 5;
        default:
            return -1;
    }
}

PyObject *badRowType(char t) {
    PyErr_Format(zpy_solver_exc, "Unexpected row type %c from ZLVOgetrowtype", t);
    return nullptr;
}

// Derives one bound from the row's type and right-hand side. For a range row the right-hand side
// is the upper bound: rhs 10 with range 4 runs from 6 to 10.
PyObject *linkedBound(constraint_s *c, bool upper) {
    char t = 0;
    double rhs = 0, range = 0;
    if (readLinkedRow(c, &t, &rhs, nullptr) != 0) return nullptr;
    switch (t) {
        case 'E':
            return PyFloat_FromDouble(rhs);
        case 'G':
            return PyFloat_FromDouble(upper ? ZLVO_INFINITY : rhs);
        case 'L':
            return PyFloat_FromDouble(upper ? rhs : -ZLVO_INFINITY);
        case 'N':
            return PyFloat_FromDouble(upper ? ZLVO_INFINITY : -ZLVO_INFINITY);
        case 'R':
            if (upper) return PyFloat_FromDouble(rhs);
            // The range is fetched only for the lower bound of a range row, the one case that
            // needs it.
            if (readLinkedRow(c, nullptr, nullptr, &range) != 0) return nullptr;
            return PyFloat_FromDouble(rhs - range);
        default:
            return badRowType(t);
    }
}

// Reads a number and replaces whatever conversion error occurs with the caller's message. Arrays
// of one or more dimensions are refused up front, so that one with a single element does not pass
// as a number.
int readNumber(PyObject *o, double *out, const char *err) {
    if (PyArray_Check(o) && PyArray_NDIM(reinterpret_cast<PyArrayObject *>(o)) >= 1)
        return modelErrI(err);
    double v = PyFloat_AsDouble(o);
    // -1.0 is both a valid value and the error return, so only a pending exception tells them
    // apart.
    if (v == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        return modelErrI(err);
    }
    *out = v;
    return 0;
}

}  // namespace zpy_con

using namespace zpy_con;

// The owner field has several meanings: the slot array while there are slots, otherwise null, the
// deleted marker or the problem. The slot count is therefore tested first, and a constraint that
// passes without slots is a linked one.
int checkConstraintValid(const constraint_s *c) {
    if (zpy_con_slotCount(c) != 0) return 0;
    if (c->owner == static_cast<void *>(ZPY_DELETED))
        return modelErrI("Constraint has been deleted from the problem");
    if (!c->owner) return modelErrI("Constraint is not initialized");
    return 0;
}

// An unknown type returns -1 without a Python exception and leaves both outputs unwritten. The
// range matters only for range rows, and only by its size: rhs 10 with range 4 or -4 gives 6 to
// 10.
int calc_constraint_bounds(int type, double rhs, double range, double *lb, double *ub) {
    switch (type) {
        case ZPY_CONTYPE_LEQ:
            *lb = -ZLVO_INFINITY;
            *ub = rhs;
            return 0;
        case ZPY_CONTYPE_GEQ:
            *lb = rhs;
            *ub = ZLVO_INFINITY;
            return 0;
        case ZPY_CONTYPE_EQ:
            *lb = rhs;
            *ub = rhs;
            return 0;
        case ZPY_CONTYPE_RNG:
            *lb = rhs - std::fabs(range);
            *ub = rhs;
            return 0;
        case ZPY_CONTYPE_FREE:
            *lb = -ZLVO_INFINITY;
            *ub = ZLVO_INFINITY;
            return 0;
        default:
            return -1;
    }
}

// Equal bounds are tested first, so they give an equality (3). Otherwise an upper bound alone
// gives 1, a lower bound alone 2, both 4 and neither 5: bounds 2 and 8 give 4.
int zpy_con_typeFromBounds(double lb, double ub) {
    if (lb == ub) return 3;
    if (ub >= ZLVO_INFINITY) return lb <= -ZLVO_INFINITY ? 5 : 2;
    if (ub < ZLVO_INFINITY) return lb <= -ZLVO_INFINITY ? 1 : 4;
    return lb <= -ZLVO_INFINITY ? 5 : 2;  // NaN upper bound
}

// The upper bound wins when there is one, so a range row has its upper end as right-hand side,
// matching calc_constraint_bounds. A free row gives 0.
double zpy_con_rhsFromBounds(double lb, double ub) {
    if (ub < ZLVO_INFINITY) return ub;
    if (lb > -ZLVO_INFINITY) return lb;
    return 0.0;
}

// Without the cap, a row unbounded on both sides would give twice ZLVO_INFINITY.
double zpy_con_rangeFromBounds(double lb, double ub) {
    double r = ub - lb;
    return r > ZLVO_INFINITY ? ZLVO_INFINITY : r;
}

char zpy_con_rowtype(int type) {
    return (type >= 1 && type <= 5) ? "LGERN"[type - 1] : 'N';
}

// The first variable found in the body settles the link mode: linked when it has an owner,
// unlinked when it has none. A null body, or one without variables, keeps ZPY_CON_LINK_NONE.
int constraint_init_internal(constraint_s *c, double lb, double ub, PyObject *body,
                             PyObject *name) {
    int mode = ZPY_CON_LINK_NONE;
    if (body) {
        var_s *v = nullptr;
        if (check_first_var(body, &v) != 0) return -1;
        if (v) mode = v->owner ? ZPY_CON_LINK_LINKED : ZPY_CON_LINK_UNLINKED;
    }
    return zpy_con_initMode(c, lb, ub, body, name, mode);
}

// Expects a constraint that has no slot array yet, since the owner field is overwritten without a
// release. The body is borrowed from the caller and gets a reference of its own here.
int zpy_con_initMode(constraint_s *c, double lb, double ub, PyObject *body, PyObject *name,
                     int mode) {
    // A NaN bound would make a free row (every comparison with it is false): refused here,
    // where every constraint is made (constructor, comparisons, rows of arrays).
    if (std::isnan(lb) || std::isnan(ub))
        return modelErrI("Invalid constraint: its right-hand side or a bound is NaN");
    // Values beyond the solver's infinity are pulled back to it, because codeOf recognises a
    // missing bound by equality alone.
    if (lb < -ZLVO_INFINITY) lb = -ZLVO_INFINITY;
    if (ub > ZLVO_INFINITY) ub = ZLVO_INFINITY;
    auto codeOf = [](double v, double none) {
        return v == none  ? ZPY_CON_BOUND_INF
               : v == 0.0 ? ZPY_CON_BOUND_ZERO
               : v == 1.0 ? ZPY_CON_BOUND_ONE
                          : ZPY_CON_BOUND_SLOT;
    };
    const int lbCode = codeOf(lb, -ZLVO_INFINITY), ubCode = codeOf(ub, ZLVO_INFINITY);
    // Counts all slots up front so that nothing below has to grow the array: bounds 2 and 8 with a
    // name need 4, bounds 0 and 8 without one need 2.
    const int n =
        1 + (lbCode == ZPY_CON_BOUND_SLOT) + (ubCode == ZPY_CON_BOUND_SLOT) + (name ? 1 : 0);
    // Taken before the constraint is touched, so running out of memory leaves it as it was.
    void *block = takeSlots(n);
    if (!block) return -1;
    c->owner = block;
    // Cleared before the setters below write their parts, or the clearing would wipe out what they
    // stored.
    c->flags = 0;
    c->slots = 0;
    zpy_con_setSlotCount(c, n);
    zpy_con_setLinkMode(c, mode);
    Py_XINCREF(body);
    Slot *slots = slotsOf(c);
    slots[0].obj = body;
    // The common constraint has the body alone: the rest are cleared only when there are any.
    for (int i = 1; i < n; ++i) slots[i].obj = nullptr;
    // The bounds take the slots after the body in turn, as setting them one by one gives them.
    int next = 1;
    // Returns the code to record for a bound. For bounds 2 and 8 the lower takes slot 1 with code
    // 3 and the upper slot 2 with code 4; the lower must be placed first for that order.
    auto place = [&](int code, double v) {
        if (code != ZPY_CON_BOUND_SLOT) return code;
        slots[next].value = v;
        return 2 + next++;
    };
    zpy_con_setLbCode(c, place(lbCode, lb));
    zpy_con_setUbCode(c, place(ubCode, ub));
    // The name comes last: set_con_name looks for a free slot, and the bounds' slots count as used
    // only once their codes are recorded. It then finds the slot counted for it in n.
    if (name && set_con_name(c, name) != 0) {
        // Frees the array with the body and any stored name, and leaves the owner null, so the
        // constraint reads as not initialised.
        releaseSlots(c);
        c->flags = 0;
        return -1;
    }
    if (mode == ZPY_CON_LINK_UNLINKED) {
        // The serial is split into 32 low and 16 high bits; get_con_name joins them again to name
        // an unnamed constraint, so serial 7 reads R7.
        uint64_t s = zpr_py_env.nextConstraintSerial++;
        c->low = static_cast<uint32_t>(s);
        c->high = static_cast<uint16_t>(s >> 32);
    }
    return 0;
}

// The body is the constant 0 and both bounds are equal: 0 for true, which holds, and 1 for false,
// which cannot. If the warning is turned into an exception, no constraint is made.
PyObject *constraint_new_constant(bool value) {
    if (PyErr_WarnFormat(zpy_model_warn, 1, "Creating always-%s constraint",
                         value ? "true" : "false") < 0)
        return nullptr;
    PyObject *o = constraint_new(&zelvo_constraintType, nullptr, nullptr);
    if (!o) return nullptr;
    PyObject *zero = PyFloat_FromDouble(0.0);
    double b = value ? 0.0 : 1.0;
    int rc = zero ? constraint_init_internal(asCon(o), b, b, zero, nullptr) : -1;
    Py_XDECREF(zero);
    if (rc != 0) {
        Py_DECREF(o);
        return nullptr;
    }
    return o;
}

// Neither this nor its upper counterpart checks the state: the caller must know that the
// constraint still has its slots.
double get_con_lbound_unlinked(const constraint_s *c) {
    return lowerOf(c);
}
double get_con_ubound_unlinked(const constraint_s *c) {
    return upperOf(c);
}
int set_con_lbound(constraint_s *c, double v) {
    return setBound(c, v, false);
}
int set_con_ubound(constraint_s *c, double v) {
    return setBound(c, v, true);
}

// A linked constraint has its name written to the solver, an unlinked one keeps the string in a
// slot. The text is checked before either, so a rejected name changes nothing.
int set_con_name(constraint_s *c, PyObject *value) {
    if (checkConstraintValid(c) != 0) return -1;
    if (!PyUnicode_Check(value)) return modelErrI("Constraint name must be a string");
    if (zpy_checkNameText(value, "Constraint") != 0) return -1;
    if (!zpy_con_isUnlinked(c)) {
        problem_s *p = ownerProb(c);
        if (zpy_linkedAvailable(p, "Constraint") != 0) return -1;
        const char *text = zpy_nameText(value, "Constraint", nullptr);
        if (!text) return -1;
        if (ZPY_LINKED_LIB(ZLVOaddnames, p, 1, text, row(c), row(c)) != 0) {
            setZlvoErr(asObj(p));
            return -1;
        }
        return 0;
    }
    // Slot 0 is the body's, so 0 can stand for having no name.
    int s = zpy_con_nameSlot(c);
    if (s) {
        Py_SETREF(slotsOf(c)[s].obj, newRef(value));
        return 0;
    }
    s = freeSlot(c);
    if (s < 0) return -1;
    // A plain assignment, with nothing to release: a free slot owns no reference, and one that
    // held a bound may still contain its number.
    slotsOf(c)[s].obj = newRef(value);
    zpy_con_setNameSlot(c, s);
    return 0;
}

int set_con_body(constraint_s *c, PyObject *value) {
    if (checkConstraintValid(c) != 0) return -1;
    if (!zpy_con_isUnlinked(c))
        return modelErrI("Constraint body cannot be modified once it has been added to a problem");
    // The new body gains its reference before the old one is dropped, so setting the same object
    // again is harmless.
    Py_INCREF(value);
    Py_XSETREF(slotsOf(c)[0].obj, value);
    return 0;
}

namespace {
// Unlike readNumber, this leaves Python's own conversion error in place.
int readFloat(PyObject *value, double *out) {
    *out = PyFloat_AsDouble(value);
    return (*out == -1.0 && PyErr_Occurred()) ? -1 : 0;
}
int setBothUnlinked(constraint_s *c, double lb, double ub) {
    return (set_con_lbound(c, lb) != 0 || set_con_ubound(c, ub) != 0) ? -1 : 0;
}
// Sends one change of one row to the solver: which = 0 sets the right-hand side, 1 the range,
// anything else the type. The type change ignores v, and the other two ignore t.
int linkedChange(constraint_s *c, int which, double v, char t) {
    problem_s *p = ownerProb(c);
    if (zpy_linkedAvailable(p, "Constraint") != 0) return -1;
    int r = row(c);
    int rc = which == 0   ? ZPY_LINKED_LIB(ZLVOchgrhs, p, 1, &r, &v)
             : which == 1 ? ZPY_LINKED_LIB(ZLVOchgrhsrange, p, 1, &r, &v)
                          : ZPY_LINKED_LIB(ZLVOchgrowtype, p, 1, &r, &t);
    if (rc != 0) {
        setZlvoErr(asObj(p));
        return -1;
    }
    return 0;
}
}  // namespace

int set_con_rhs(constraint_s *c, PyObject *value) {
    double v;
    if (readFloat(value, &v) != 0 || checkConstraintValid(c) != 0) return -1;
    if (std::isnan(v)) return modelErrI("Argument 'rhs' is NaN");
    if (!zpy_con_isUnlinked(c)) return linkedChange(c, 0, v, 0);
    double lb = get_con_lbound_unlinked(c), ub = get_con_ubound_unlinked(c);
    // An equality moves as a whole, so it stays an equality.
    if (lb == ub) return setBothUnlinked(c, v, v);
    // A free row has no side to move: the call succeeds and changes nothing.
    if (ub >= ZLVO_INFINITY && lb <= -ZLVO_INFINITY) return 0;
    if (ub >= ZLVO_INFINITY) return set_con_lbound(c, v);
    // A range row keeps its width and moves its upper end to v: bounds 2 and 8 with v = 10 become
    // 4 and 10.
    if (lb > -ZLVO_INFINITY) return setBothUnlinked(c, v - (ub - lb), v);
    return set_con_ubound(c, v);
}

int set_con_rhsrange(constraint_s *c, PyObject *value) {
    double g;
    if (readFloat(value, &g) != 0 || checkConstraintValid(c) != 0) return -1;
    if (std::isnan(g)) return modelErrI("Argument 'rhsrange' is NaN");
    if (!zpy_con_isUnlinked(c)) return linkedChange(c, 1, g, 0);
    double lb = get_con_lbound_unlinked(c), ub = get_con_ubound_unlinked(c);
    if (lb != ub && ub >= ZLVO_INFINITY) {
        if (lb <= -ZLVO_INFINITY) return 0;
        return g >= 0 ? set_con_ubound(c, lb + g) : set_con_lbound(c, ub + g);
    }
    // The sign of g picks the end that stays. For an equality at 10, g = 4 keeps the upper end and
    // gives 6 to 10, while g = -4 keeps the lower end and gives 10 to 14.
    return g >= 0 ? set_con_lbound(c, ub - g) : set_con_ubound(c, lb - g);
}

int set_con_type(constraint_s *c, PyObject *value) {
    long t = PyLong_AsLong(value);
    if (t == -1 && PyErr_Occurred()) return -1;
    if (checkConstraintValid(c) != 0) return -1;
    if (t < 1 || t > 5) {
        PyErr_Format(zpy_model_exc,
                     "Invalid row type %ld: expected one of zelvo.leq, zelvo.geq, zelvo.eq, etc.",
                     t);
        return -1;
    }
    if (!zpy_con_isUnlinked(c)) return linkedChange(c, 2, 0, zpy_con_rowtype(static_cast<int>(t)));
    double lb = get_con_lbound_unlinked(c), ub = get_con_ubound_unlinked(c);
    // Asking for the type the bounds already have keeps them, so a range row told to be a range
    // row does not lose its lower bound.
    if (zpy_con_typeFromBounds(lb, ub) == t) return 0;
    // The current right-hand side is carried over to the new type: bounds 2 and 8 turned into an
    // equality give 8 and 8, since the upper bound wins.
    double r = zpy_con_rhsFromBounds(lb, ub);
    switch (t) {
        case 1:
        case 4:
            return setBothUnlinked(c, -ZLVO_INFINITY, r);
        case 2:
            return setBothUnlinked(c, r, ZLVO_INFINITY);
        case 3:
            return setBothUnlinked(c, r, r);
        // Only type 5 gets here, as other values were refused above.
        default:
            return setBothUnlinked(c, -ZLVO_INFINITY, ZLVO_INFINITY);
    }
}

namespace {
// Shared entry test of the getters for bounds, type, right-hand side and range. Only a linked
// constraint has a problem as its owner, so ownerProb is asked only then.
bool checksForRead(constraint_s *c) {
    if (checkConstraintValid(c) != 0) return false;
    if (zpy_con_isLinked(c) && zpy_linkedAvailable(ownerProb(c), "Constraint") != 0)
        return false;
    return true;
}
}  // namespace

PyObject *get_con_lbound_obj(constraint_s *c) {
    if (!checksForRead(c)) return nullptr;
    if (zpy_con_isUnlinked(c)) return PyFloat_FromDouble(get_con_lbound_unlinked(c));
    return linkedBound(c, false);
}

PyObject *get_con_ubound_obj(constraint_s *c) {
    if (!checksForRead(c)) return nullptr;
    if (zpy_con_isUnlinked(c)) return PyFloat_FromDouble(get_con_ubound_unlinked(c));
    return linkedBound(c, true);
}

// An unlinked constraint stores no type: it is worked out from the bounds at each read. For a
// linked one it is translated from the solver's row letter.
PyObject *get_con_type_obj(constraint_s *c) {
    if (!checksForRead(c)) return nullptr;
    if (zpy_con_isUnlinked(c))
        return PyLong_FromLong(
            zpy_con_typeFromBounds(get_con_lbound_unlinked(c), get_con_ubound_unlinked(c)));
    char t = 0;
    if (readLinkedRow(c, &t, nullptr, nullptr) != 0) return nullptr;
    int type = typeOfRowChar(t);
    return type < 0 ? badRowType(t) : PyLong_FromLong(type);
}

PyObject *get_con_rhs_obj(constraint_s *c) {
    if (!checksForRead(c)) return nullptr;
    if (zpy_con_isUnlinked(c))
        return PyFloat_FromDouble(
            zpy_con_rhsFromBounds(get_con_lbound_unlinked(c), get_con_ubound_unlinked(c)));
    double rhs = 0;
    if (readLinkedRow(c, nullptr, &rhs, nullptr) != 0) return nullptr;
    return PyFloat_FromDouble(rhs);
}

// For an unlinked constraint the range is the distance between the bounds: 6 for 2 and 8, and 0
// for an equality.
PyObject *get_con_rhsrange(constraint_s *c) {
    if (!checksForRead(c)) return nullptr;
    if (zpy_con_isUnlinked(c))
        return PyFloat_FromDouble(
            zpy_con_rangeFromBounds(get_con_lbound_unlinked(c), get_con_ubound_unlinked(c)));
    double rng = 0;
    if (readLinkedRow(c, nullptr, nullptr, &rng) != 0) return nullptr;
    return PyFloat_FromDouble(rng);
}

// Does its own state tests instead of calling checkConstraintValid, because a deleted constraint
// still gets a readable text here rather than an exception.
PyObject *get_con_name(constraint_s *c) {
    if (zpy_con_slotCount(c) == 0 && !c->owner) return modelErr("Constraint is not initialized");
    if (zpy_con_isUnlinked(c)) {
        if (zpy_con_nameSlot(c)) return newRef(slotsOf(c)[zpy_con_nameSlot(c)].obj);
        return PyUnicode_FromFormat("R%llu", static_cast<unsigned long long>(
                                                 (static_cast<uint64_t>(c->high) << 32) | c->low));
    }
    // Must come before ownerProb, since the deleted marker is no problem object.
    if (c->owner == static_cast<void *>(ZPY_DELETED))
        return PyUnicode_FromString("(deleted constraint)");
    PyObject *r = zpy_getLinkedObjName(ownerProb(c), 1, row(c));
    setZlvoErrIfNull(asObj(ownerProb(c)), r);
    return r;
}

PyObject *get_con_body(constraint_s *c) {
    if (checkConstraintValid(c) != 0) return nullptr;
    if (!zpy_con_isUnlinked(c))
        return modelErr(
            "Constraint body is not available for linked constraints: use constraint.getBody");
    // Returns nonzero when the warning has become an exception, which is then passed on.
    if (warnDeprec(9, 5, "access the constraint body with constraint.getBody()") != 0)
        return nullptr;
    PyObject *b = slotsOf(c)[0].obj;
    return newRef(b ? b : Py_None);
}

PyObject *zpy_con_body(const constraint_s *c) {
    return bodyOf(c);
}

PyObject *zpy_con_nameObj(const constraint_s *c) {
    return nameOf(c);
}

// Turns a constraint into a mere reference to row r. Body, bounds and name are dropped here
// without being written to the solver, so whatever is still needed of them must be taken over
// before this call.
void zpy_con_link(constraint_s *c, problem_s *p, uint32_t r) {
    // Must run while the owner field still points to the slot array; storing the problem first
    // would lose the array.
    releaseSlots(c);
    c->owner = p;
    // From here on this field is the row index instead of half of the serial.
    c->low = r;
    c->high = 0;
    c->flags = 0;
    zpy_con_setNameSlot(c, 0);
    zpy_con_setSlotCount(c, 0);
    zpy_con_setLinkMode(c, ZPY_CON_LINK_LINKED);
}

// Returns a new reference that the caller owns, or null with an exception set.
constraint_s *zpy_con_newLinked(problem_s *p, uint32_t r) {
    PyObject *o = constraint_new(&zelvo_constraintType, nullptr, nullptr);
    if (!o) return nullptr;
    zpy_con_link(asCon(o), p, r);
    return asCon(o);
}
