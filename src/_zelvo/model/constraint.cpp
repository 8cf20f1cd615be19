// zelvo.constraint: a body between two bounds; unlinked constraints keep up to seven 8-byte
// slots (body, uncommon bounds, name), linked ones read everything from the solver.
#include <climits>
#include <cmath>
#include <vector>

#include "model/conslots.h"
#include "model/formula.h"
#include "model/linked.h"
#include "runtime/errors.h"
#include "runtime/heap.h"
#include "runtime/kwparse.h"
#include "runtime/numpy.h"

using namespace zpy_con;

namespace {

// Builds the constraint along one of two paths, copying body and bounds from an existing
// constraint or taking a body with either lb/ub or type and rhs. The object itself stays untouched
// until constraint_init_internal at the end, so every refusal before that leaves it uninitialised
// and open to another __init__ call.
int constraint_init(PyObject *self, PyObject *args, PyObject *kwds) {
    ZPY_BEGIN
    constraint_s *c = asCon(self);
    // The owner field is non-null once the constraint holds slots, belongs to a problem or carries
    // the deleted mark, so all three states refuse a second __init__.
    if (c->owner) {
        PyErr_SetString(zpy_interf_exc, "Cannot re-initialize a constraint");
        return -1;
    }
    static const char *kw[] = {"constraint", "body", "lb",       "ub",   "type",
                               "rhs",        "name", "rhsrange", nullptr};
    // Releases before 9.5 called the type `sense`.
    static const char *oldKw[] = {"constraint", "body", "lb",       "ub",   "sense",
                                  "rhs",        "name", "rhsrange", nullptr};
    PyObject *con = Py_None, *body = Py_None, *lbo = Py_None, *ubo = Py_None, *rhso = Py_None,
             *name = Py_None, *rngo = Py_None;
    long type = 0;
    // All eight arguments are optional and both keyword tables must keep the order of these output
    // pointers. Passing None explicitly counts as leaving the argument out, because None is the
    // default; type has no None form and uses 0 for "not given".
    int ok = zo_ParseTupleAndKeywords(args, kwds, "|OOOOlOOO", kw, oldKw, &con, &body, &lbo, &ubo,
                                      &type, &rhso, &name, &rngo);
    if (!ok) return -1;
    double lb = -ZLVO_INFINITY, ub = ZLVO_INFINITY;
    bool haveCon = con != Py_None, haveBody = body != Py_None, haveLb = lbo != Py_None,
         haveUb = ubo != Py_None, haveRhs = rhso != Py_None, haveRng = rngo != Py_None;
    if (haveCon) {
        if (haveBody || haveRhs || haveRng || haveLb || haveUb || type != 0)
            return modelErrI(
                "When the constraint argument is provided, no other arguments except the name may "
                "be "
                "provided");
    } else {
        if (!haveBody) return modelErrI("Constraint body must be provided");
        if (haveRng && !haveRhs)
            return modelErrI(
                "When rhsrange argument is provided, rhs argument must also be provided");
        // Without rhs the bounds come from lb and ub alone, and one of them is enough: lb=2 by
        // itself gives 2 to infinity, since the other keeps its infinite default.
        if (!haveRhs) {
            if (!haveLb && !haveUb)
                return modelErrI("Constraint right-hand side or bounds must be provided");
            // Type 4 (range) is tolerated beside explicit bounds because it agrees with them. It
            // has no further effect there, as type is read again only when rhs is given.
            if (type != 0 && type != 4)
                return modelErrI("Cannot provide both type and bounds arguments");
            if (haveLb &&
                readNumber(lbo, &lb, "Invalid lower bound argument: expected a number") != 0)
                return -1;
            if (haveUb &&
                readNumber(ubo, &ub, "Invalid upper bound argument: expected a number") != 0)
                return -1;
            // NaN compares false with everything, so the lower-above-upper test further down would
            // let it through; it has to be caught here.
            if (std::isnan(lb)) return modelErrI("Argument 'lb' is NaN");
            if (std::isnan(ub)) return modelErrI("Argument 'ub' is NaN");
        } else {
            if (haveLb || haveUb)
                return modelErrI("Cannot provide both right-hand side and bounds arguments");
            // Type 4 needs both numbers: rhs=10 with rhsrange=4 stands for 6 <= body <= 10.
            if (type == 0) return modelErrI("Constraint type must be provided");
            if (type == 4 && !haveRng)
                return modelErrI("Range constraints require the rhsrange argument");
        }
    }
    // Only explicit lb/ub have been filled in by now; on the rhs and copy paths the pair is still
    // -infinity and infinity and cannot trip this. The tolerance admits rounding noise:
    // lb=1.0000005 with ub=1 passes, lb=1.1 with ub=1 is refused.
    if (lb > ub + 1e-6)
        return modelErrI("Constraint defined infeasible: lower bound > upper bound");
    // Replaces the infinite defaults with bounds worked out from type and rhs. A missing rhsrange
    // leaves rng at 0.
    if (haveRhs) {
        double rhs = 0, rng = 0;
        if (readNumber(rhso, &rhs, "Invalid rhs argument: expected a number") != 0) return -1;
        if (haveRng && readNumber(rngo, &rng, "Invalid rhsrange argument: expected a number") != 0)
            return -1;
        if (std::isnan(rhs)) return modelErrI("Argument 'rhs' is NaN");
        if (std::isnan(rng)) return modelErrI("Argument 'rhsrange' is NaN");
        // A type beyond 32 bits is refused, not cut to one that happens to be valid.
        if (type < INT_MIN || type > INT_MAX ||
            calc_constraint_bounds(static_cast<int>(type), rhs, rng, &lb, &ub) != 0) {
            PyErr_Format(zpy_model_exc, "Invalid type %ld: expected zelvo.leq, zelvo.geq, zelvo.eq",
                         type);
            return -1;
        }
    }
    // The name is checked before any temporary constraint exists, so these returns have nothing to
    // release.
    if (name != Py_None) {
        if (!PyUnicode_Check(name)) return modelErrI("Constraint name must be a string");
        if (zpy_checkNameText(name, "Constraint") != 0) return -1;
    }
    PyObject *bodyObj = nullptr;
    if (haveBody) {
        bodyObj = body;
        // NumPy can wrap a single object in a zero-dimensional array. The element is taken out so
        // that the expression itself becomes the body; it is borrowed from the array, which the
        // caller's arguments keep alive. NumPy allows a null element and reads it as None, hence
        // the substitution.
        if (PyArray_Check(body) && PyArray_NDIM(reinterpret_cast<PyArrayObject *>(body)) == 0 &&
            PyArray_DESCR(reinterpret_cast<PyArrayObject *>(body))->type_num == NPY_OBJECT) {
            bodyObj =
                *static_cast<PyObject **>(PyArray_DATA(reinterpret_cast<PyArrayObject *>(body)));
            if (!bodyObj) bodyObj = Py_None;
        }
        // Whatever exception the type lookup left is cleared, so the user sees one message about
        // the body instead of an internal one.
        if (getExprType(bodyObj) < 0) {
            PyErr_Clear();
            return modelErrI("Invalid expression passed as body of constraint");
        }
    }
    // Owns the temporary constraint made for True or False and stays null otherwise. Each return
    // after its creation has to release it.
    PyObject *held = nullptr;
    if (haveCon) {
        if (PyBool_Check(con)) {
            held = constraint_new_constant(con == Py_True);
            if (!held) return -1;
            con = held;
        } else if (Py_TYPE(con) != &zelvo_constraintType) {
            // The comparison is with the exact type, so an instance of a Python subclass is
            // refused as a source.
            return modelErrI("Invalid constraint object passed to zelvo.constraint");
        }
        constraint_s *src = asCon(con);
        if (checkConstraintValid(src) != 0) {
            Py_XDECREF(held);
            return -1;
        }
        // Past this point slot 0 is read, which makes sense only for an unlinked source: once
        // linked, the owner field points to the problem, not to a slot array.
        if (!zpy_con_isUnlinked(src)) {
            Py_XDECREF(held);
            return modelErrI(
                "Cannot create a constraint from an existing constraint that has already been "
                "added "
                "to a problem");
        }
        // Body and bounds are taken over but the source's name is not; the new constraint is named
        // only if the name argument is given.
        bodyObj = slotsOf(src)[0].obj;
        lb = get_con_lbound_unlinked(src);
        ub = get_con_ubound_unlinked(src);
    }
    // The temporary is released only after this call because bodyObj is borrowed from its slot 0;
    // dropping it earlier could leave the body pointer dangling.
    int rc = constraint_init_internal(c, lb, ub, bodyObj, name == Py_None ? nullptr : name);
    Py_XDECREF(held);
    return rc;
    ZPY_END(-1)
}

// Slots go first, since the object holds the pointer to them and its memory is gone after the
// second call. Half-built copies from constraint_copy also end here.
void constraint_dealloc(PyObject *self) {
    releaseSlots(asCon(self));
    zpy_freePlain<constraint_s>(self, &zelvo_constraintType);
}

PyObject *constraint_str(PyObject *self) {
    ZPY_BEGIN
    return get_con_name(asCon(self));
    ZPY_END(nullptr)
}

// The truth value does not depend on the constraint: "if c:" takes the true branch whatever the
// bounds are. A nonzero result from the warning is passed on as -1, Python's signal for a raised
// exception.
int constraint_bool(PyObject *) {
    return warnDeprec(9, 6, "compare Zelvo objects with zelvo.is_equal()") != 0 ? -1 : 1;
}

// Takes over the reference to value and drops it on success and failure alike, because
// PyDict_SetItemString keeps its own. A null value is passed through as -1, so a getter's result
// can be handed in directly with its exception still pending.
int dictSet(PyObject *dict, const char *key, PyObject *value) {
    if (!value) return -1;
    int rc = PyDict_SetItemString(dict, key, value);
    Py_DECREF(value);
    return rc;
}

// Every attribute of a constraint that was never initialised is refused alike.
PyObject *con_getattr(PyObject *self, PyObject *nameObj) {
    ZPY_BEGIN
    constraint_s *c = asCon(self);
    // No slots and no owner is the state constraint_new leaves behind. A deleted constraint also
    // has no slots, but its owner is the deleted mark, so its index can still be read. Method
    // lookups pass through here too.
    if (zpy_con_slotCount(c) == 0 && !c->owner) return modelErr("Constraint is not initialized");
    return PyObject_GenericGetAttr(self, nameObj);
    ZPY_END(nullptr)
}

// The deleted mark is a special owner value, not a real problem; it must never be followed as a
// pointer.
bool isDeletedCon(const constraint_s *c) {
    return c->owner == static_cast<void *>(ZPY_DELETED) && zpy_con_slotCount(c) == 0;
}

// Deletion is tested first so that -1 is answered before the link state is consulted. The row
// comes from the low field, which holds part of a serial number while unlinked and so is not shown
// then.
PyObject *getIndex(constraint_s *c) {
    if (isDeletedCon(c)) return PyLong_FromLong(-1);
    if (!zpy_con_isLinked(c)) Py_RETURN_NONE;
    return PyLong_FromLong(row(c));
}

// Having a setter that refuses lets assignment raise this message in place of Python's generic one
// for read-only attributes.
int setIndex(constraint_s *, PyObject *) {
    PyErr_SetString(zpy_interf_exc, "Constraint index cannot be modified");
    return -1;
}

// The template argument gives each bound its own function with the plain signature the getset
// table needs.
template <bool Upper>
int setBound(constraint_s *c, PyObject *value) {
    double v = PyFloat_AsDouble(value);
    // -1.0 is both a legal bound and the error result of PyFloat_AsDouble, so only a pending
    // exception tells them apart.
    if (v == -1.0 && PyErr_Occurred()) return -1;
    return Upper ? set_con_ubound(c, v) : set_con_lbound(c, v);
}

// The attributes as one dictionary (vars(c)); only those readable in the problem's state.
PyObject *getDict(constraint_s *c) {
    PyObject *d = PyDict_New();
    if (!d) return nullptr;
    bool linked = zpy_con_isLinked(c);
    if (isDeletedCon(c)) {
        if (dictSet(d, "index", PyLong_FromLong(-1)) < 0) goto fail;
        return d;
    }
    // The name getter may fail like any other, so even this first entry goes through dictSet and
    // the shared cleanup.
    if (dictSet(d, "name", get_con_name(c)) < 0) goto fail;
    if (dictSet(d, "index", linked ? PyLong_FromLong(row(c)) : newRef(Py_None)) < 0) goto fail;
    // When the problem is not in its original state, a linked row offers only its name and index,
    // and the dictionary ends here without error.
    if (linked && !zpy_linked.isOriginal(ownerProb(c))) return d;
    // The body is listed only for unlinked constraints that have one. For a linked row it would
    // have to be rebuilt from the solver, which getBody does on request.
    if (!linked && slotsOf(c)[0].obj && dictSet(d, "body", get_con_body(c)) < 0) goto fail;
    // The chain stops at the first failure, so no later getter runs with an exception already set.
    if (dictSet(d, "lb", get_con_lbound_obj(c)) < 0 ||
        dictSet(d, "ub", get_con_ubound_obj(c)) < 0 ||
        dictSet(d, "type", get_con_type_obj(c)) < 0 || dictSet(d, "rhs", get_con_rhs_obj(c)) < 0 ||
        dictSet(d, "rhsrange", get_con_rhsrange(c)) < 0)
        goto fail;
    return d;
fail:
    Py_DECREF(d);
    return nullptr;
}

using C = constraint_s;
// Only lb and ub are converted to a double on the way, by setBound; the other setters receive the
// Python object as it is. The row of nulls ends the table, as Python reads until a null name.
PyGetSetDef constraintGetSet[] = {
    {"lb", zpy_getter<C, get_con_lbound_obj>, zpy_setter<C, setBound<false>>, "Lower bound.",
     nullptr},
    {"ub", zpy_getter<C, get_con_ubound_obj>, zpy_setter<C, setBound<true>>, "Upper bound.",
     nullptr},
    {"name", zpy_getter<C, get_con_name>, zpy_setter<C, set_con_name>, "Name.", nullptr},
    {"body", zpy_getter<C, get_con_body>, zpy_setter<C, set_con_body>, "The constrained expression.",
     nullptr},
    {"type", zpy_getter<C, get_con_type_obj>, zpy_setter<C, set_con_type>,
     "Sense of the row as a number.", nullptr},
    {"rhs", zpy_getter<C, get_con_rhs_obj>, zpy_setter<C, set_con_rhs>, "Right-hand side.",
     nullptr},
    {"rhsrange", zpy_getter<C, get_con_rhsrange>, zpy_setter<C, set_con_rhsrange>,
     "Range of a ranged constraint.", nullptr},
    {"index", zpy_getter<C, getIndex>, zpy_setter<C, setIndex>,
     "Row in the problem; None while unlinked, -1 once deleted.", nullptr},
    {"__dict__", zpy_getter<C, getDict>, ZPY_SLOT(zpy_setDictRefused), "The attributes as a dictionary.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

// Copies an unlinked constraint by allocating a slot block of the same size and refilling it
// through the ordinary setters, with the body shared by reference. Linked constraints are refused
// because their data is in the solver, not in slots.
PyObject *constraint_copy(PyObject *self, PyObject *) {
    ZPY_BEGIN
    constraint_s *c = asCon(self);
    if (checkConstraintValid(c) != 0) return nullptr;
    if (!zpy_con_isUnlinked(c))
        return modelErr("Constraint cannot be copied because it has been added to a problem");
    if (!slotsOf(c)[0].obj) return modelErr("Constraint cannot be copied because it has no body");
    // Allocating through the object's own type keeps a subclass, but neither __new__ nor __init__
    // runs, so everything the copy needs must be set below.
    PyObject *o = Py_TYPE(self)->tp_alloc(Py_TYPE(self), 0);
    if (!o) return nullptr;
    constraint_s *d = asCon(o);
    int n = zpy_con_slotCount(c);
    void *block = nullptr;
    if (zo_MemoryAllocator_Alloc_Untyped(slotHeap(), sizeof(Slot) * n,
                                         &block) != 0) {
        Py_DECREF(o);
        return PyErr_NoMemory();
    }
    // Zeroing must come before the block is attached: from then on each failure path drops the
    // copy, whose deallocation hands these slots to releaseSlots, and unfilled ones must read as
    // null.
    std::memset(block, 0, sizeof(Slot) * n);
    d->owner = block;
    zpy_con_setSlotCount(d, n);
    slotsOf(d)[0].obj = newRef(slotsOf(c)[0].obj);
    zpy_con_setLinkMode(d, zpy_con_linkMode(c));
    if (zpy_con_nameSlot(c)) {
        // A name "cap" becomes "cap_copy"; an unnamed constraint gives an unnamed copy.
        PyObject *nm = PyUnicode_FromFormat("%S_copy", slotsOf(c)[zpy_con_nameSlot(c)].obj);
        if (!nm) {
            Py_DECREF(o);
            return nullptr;
        }
        int rc = set_con_name(d, nm);
        Py_DECREF(nm);
        if (rc != 0) {
            Py_DECREF(o);
            return nullptr;
        }
    }
    // Bounds are carried over as values, not as codes. A code outside the three fixed ones refers
    // to a position in the source's own slot block, so it would mean nothing certain in the copy.
    if (set_con_lbound(d, get_con_lbound_unlinked(c)) != 0 ||
        set_con_ubound(d, get_con_ubound_unlinked(c)) != 0) {
        Py_DECREF(o);
        return nullptr;
    }
    // The copy draws a serial of its own, split over two fields: the low 32 bits in low and the
    // next 16 in high. Serial 4294967301 (2^32 + 5) is stored as low=5, high=1. The low field is
    // the same one row() reads once a constraint is linked.
    if (zpy_con_linkMode(c) == ZPY_CON_LINK_UNLINKED) {
        uint64_t s = zpr_py_env.nextConstraintSerial++;
        d->low = static_cast<uint32_t>(s);
        d->high = static_cast<uint16_t>(s >> 32);
    }
    return o;
    ZPY_END(nullptr)
}

// The nonlinear parts of row r: its formula and the formulas attached to single columns,
// summed into *out (left null when the row has none). 0, or -1 with an exception.
int linkedFormulaParts(problem_s *p, int r, Py_ssize_t nvars, PyObject **out) {
    static const char *kContext = "constraint.getBody";
    *out = nullptr;
    // Turns a solver failure into a Python exception and drops the partial sum, keeping the
    // promise that *out is null whenever -1 is returned.
    auto failSolver = [p, out]() {
        setZlvoErrIfNull(asObj(p), nullptr);
        Py_CLEAR(*out);
        return -1;
    };
    // The first call has no buffers and only asks for the token count; the second fills arrays of
    // that size.
    int n = 0;
    int rc = ZPY_LINKED_LIB(ZLVOnlpgetformula, p, r, 1, 0, &n, nullptr, nullptr);
    // Without a nonlinear layer, or with a library that has no nonlinear store, no row has
    // nonlinear parts.
    if (rc == ZLVO_RC_NOTAVAIL || rc == ZLVO_RC_UNSUPPORTED) return 0;
    if (rc != 0) return failSolver();
    if (n >= 1) {
        std::vector<int> types(static_cast<size_t>(n));
        std::vector<double> values(static_cast<size_t>(n));
        if (ZPY_LINKED_LIB(ZLVOnlpgetformula, p, r, 1, n, &n, types.data(), values.data()) != 0)
            return failSolver();
        // The second call writes n again, so it is capped at the buffer length before anything
        // reads that many tokens.
        if (n > static_cast<int>(types.size())) n = static_cast<int>(types.size());
        // A formula that starts with the end token is empty and adds nothing.
        if (n >= 1 && types[0] != ZPY_TOK_END) {
            *out = nonlin_from_formula(p, types.data(), values.data(), n, kContext);
            if (!*out) return -1;
        }
    }
    // The solver lists coefficient formulas for the whole problem, and the loop keeps those of row
    // r. Each call therefore costs time in proportion to all of them, which adds up when bodies
    // are read for every row.
    int nc = 0;
    if (ZPY_LINKED_LIB(ZLVOslpgetcoefs, p, &nc, nullptr, nullptr) != 0) return failSolver();
    if (nc < 1) return 0;
    std::vector<int> rows(static_cast<size_t>(nc)), cols(static_cast<size_t>(nc));
    if (ZPY_LINKED_LIB(ZLVOslpgetcoefs, p, &nc, rows.data(), cols.data()) != 0)
        return failSolver();
    if (nc > static_cast<int>(rows.size())) nc = static_cast<int>(rows.size());
    PyObject *vars = zpy_linked.variables(p);
    for (int k = 0; k < nc; ++k) {
        int col = cols[static_cast<size_t>(k)];
        // Other rows and entries without a column are skipped before the range check, so only a
        // column belonging to this row can raise the error below.
        if (rows[static_cast<size_t>(k)] != r || col == ZPY_NO_COLUMN) continue;
        if (col < 0 || col >= nvars) {
            PyErr_Format(zpy_model_exc,
                         "ZLVOslpgetcoefformula returned a coefficient for column %d, but there "
                         "are only %d variables in the problem",
                         col, static_cast<int>(nvars));
            Py_CLEAR(*out);
            return -1;
        }
        // Filled in by the solver along with the formula. It is not multiplied into the formula
        // but handed to the sum as the term's coefficient.
        double factor = 1.0;
        int m = 0;
        if (ZPY_LINKED_LIB(ZLVOslpgetcoefformula, p, r, col, &factor, 1, 0, &m, nullptr,
                           nullptr) != 0)
            return failSolver();
        if (m < 1) continue;
        std::vector<int> types(static_cast<size_t>(m));
        std::vector<double> values(static_cast<size_t>(m));
        if (ZPY_LINKED_LIB(ZLVOslpgetcoefformula, p, r, col, &factor, 1, m, &m, types.data(),
                           values.data()) != 0)
            return failSolver();
        if (m > static_cast<int>(types.size())) m = static_cast<int>(types.size());
        if (m < 1 || types[0] == ZPY_TOK_END) continue;
        PyObject *f = nonlin_from_formula(p, types.data(), values.data(), m, kContext);
        if (!f) {
            Py_CLEAR(*out);
            return -1;
        }
        // The formula is a coefficient, so it is multiplied by its column's variable: sin(x)
        // attached to column y contributes sin(x) * y, before the factor.
        PyObject *t = nonlin_mul(f, PyList_GET_ITEM(vars, col));
        Py_DECREF(f);
        if (!t) {
            Py_CLEAR(*out);
            return -1;
        }
        // None stands for an empty sum on the first term. The old sum is released whether or not
        // the addition worked, and *out then takes the new result, so a failure leaves it null
        // without further cleanup.
        PyObject *acc = *out ? *out : Py_None;
        PyObject *sum = nonlin_incremental_alg_sum(acc, t, factor);
        Py_DECREF(t);
        Py_XDECREF(*out);
        *out = sum;
        if (!sum) return -1;
    }
    return 0;
}

// The linear, quadratic and nonlinear parts of a linked row, rebuilt over the problem's
// variables.
PyObject *linkedBody(constraint_s *c) {
    // Reads the row in three stages (linear, quadratic, formulas) and joins what it finds. The
    // expression is created only when a stage needs it, so a null e at the end means there were no
    // linear or quadratic terms.
    problem_s *p = ownerProb(c);
    if (zpy_linkedAvailable(p, "Constraint") != 0) return nullptr;
    int r = row(c);
    PyObject *vars = zpy_linked.variables(p);
    // Without a variable list the count is 0, so a column returned by the solver is reported as
    // out of range before the list is touched.
    Py_ssize_t nvars = vars ? PyList_GET_SIZE(vars) : 0;
    int n = 0;
    if (ZPY_LINKED_LIB(ZLVOgetrows, p, nullptr, nullptr, nullptr, 0, &n, r, r) != 0) {
        setZlvoErrIfNull(asObj(p), nullptr);
        return nullptr;
    }
    expression_s *e = nullptr;
    // Captures e by reference because it is assigned later; the cleanup must see its value at the
    // time of failure.
    auto fail = [&e]() -> PyObject * {
        Py_XDECREF(e);
        return nullptr;
    };
    if (n >= 1) {
        std::vector<int> cols(static_cast<size_t>(n));
        std::vector<double> coefs(static_cast<size_t>(n));
        // Row starts need one entry more than the number of rows, hence two for the single row r.
        int start[2] = {0, 0};
        if (ZPY_LINKED_LIB(ZLVOgetrows, p, start, cols.data(), coefs.data(), n, &n, r, r) != 0) {
            setZlvoErrIfNull(asObj(p), nullptr);
            return nullptr;
        }
        if (!(e = expression_base())) return nullptr;
        if (!(e->linear = linmap_new())) {
            PyErr_NoMemory();
            return fail();
        }
        for (int k = 0; k < n; ++k) {
            if (cols[k] < 0 || cols[k] >= nvars) {
                PyErr_Format(
                    zpy_model_exc,
                    "ZLVOgetrows returned a coefficient for column %d, but there are only %d "
                    "variables in the problem",
                    cols[k], static_cast<int>(nvars));
                return fail();
            }
            if (linmap_set(e->linear, asVar(PyList_GET_ITEM(vars, cols[k])), coefs[k]) != 0) {
                PyErr_NoMemory();
                return fail();
            }
        }
    }
    int nq = 0;
    if (ZPY_LINKED_LIB(ZLVOgetqrowqmatrixtriplets, p, r, &nq, nullptr, nullptr, nullptr) != 0) {
        setZlvoErrIfNull(asObj(p), nullptr);
        return fail();
    }
    if (nq >= 1) {
        std::vector<int> c1(static_cast<size_t>(nq)), c2(static_cast<size_t>(nq));
        std::vector<double> q(static_cast<size_t>(nq));
        if (ZPY_LINKED_LIB(ZLVOgetqrowqmatrixtriplets, p, r, &nq, c1.data(), c2.data(), q.data()) != 0) {
            setZlvoErrIfNull(asObj(p), nullptr);
            return fail();
        }
        // Reuses the expression if the linear stage made one. If creation fails here e is null, so
        // there is nothing to release.
        if (!e && !(e = expression_base())) return nullptr;
        if (!(e->quad = quadmap_new())) {
            PyErr_NoMemory();
            return fail();
        }
        for (int k = 0; k < nq; ++k) {
            int i = c1[k], j = c2[k];
            // Ordering the pair means one lower check on i and one upper check on j cover both
            // columns, and the smaller index always comes first in the map.
            if (i > j) std::swap(i, j);
            if (i < 0 || j >= nvars) {
                PyErr_Format(
                    zpy_model_exc,
                    "ZLVOgetqrowqmatrixtriplets returned a coefficient for column %d, but there "
                    "are only %d variables in the problem",
                    j, static_cast<int>(nvars));
                return fail();
            }
            // Each off-diagonal entry stands for two equal halves of a symmetric matrix and is
            // doubled. Triplets (0,0,1), (0,1,3), (1,1,2) give x*x + 6*x*y + 2*y*y.
            if (quadmap_add(e->quad, asVar(PyList_GET_ITEM(vars, i)),
                            asVar(PyList_GET_ITEM(vars, j)), i == j ? q[k] : 2 * q[k]) != 0) {
                PyErr_NoMemory();
                return fail();
            }
        }
    }
    PyObject *nl = nullptr;
    if (linkedFormulaParts(p, r, nvars, &nl) != 0) return fail();
    // An empty row yields the float 0.0 rather than None. With one kind of part, the caller
    // receives that object and its reference directly.
    if (!e && !nl) return PyFloat_FromDouble(0.0);
    if (!nl) return asObj(e);
    if (!e) return nl;
    // Both parts are released even when the sum fails, in which case null is returned with the
    // exception set.
    PyObject *sum = nonlin_incremental_alg_sum(asObj(e), nl, 1.0);
    Py_DECREF(nl);
    Py_DECREF(e);
    return sum;
}

PyObject *constraint_getBody(PyObject *self, PyObject *) {
    ZPY_BEGIN
    constraint_s *c = asCon(self);
    if (checkConstraintValid(c) != 0) return nullptr;
    if (zpy_con_isUnlinked(c)) {
        PyObject *b = slotsOf(c)[0].obj;
        if (!b) Py_RETURN_NONE;
        // The body goes out through general_copy instead of as the stored object, which is also
        // shared with copies made by constraint_copy.
        return general_copy(b, 1.0);
    }
    return linkedBody(c);
    ZPY_END(nullptr)
}

// Shared by getSlack and getDual. The link check must precede row(c), since the low field is a row
// number only for linked constraints; the error text points users of unlinked ones to the matching
// problem method.
PyObject *slackOrDual(constraint_s *c, bool dual) {
    if (checkConstraintValid(c) != 0) return nullptr;
    if (!zpy_con_isLinked(c)) {
        PyErr_Format(zpy_interf_exc, "For unlinked constraints, call problem.%s(constraint)",
                     dual ? "getDuals" : "getSlacks");
        return nullptr;
    }
    problem_s *p = ownerProb(c);
    if (zpy_linkedAvailable(p, "Constraint") != 0) return nullptr;
    return dual ? zpy_fetchSolutionValue(p, ZLVOgetduals, "ZLVOgetduals", row(c), "Duals")
                : zpy_fetchSolutionValue(p, ZLVOgetslacks, "ZLVOgetslacks", row(c), "Solution");
}

PyObject *constraint_getSlack(PyObject *self, PyObject *) {
    ZPY_BEGIN
    return slackOrDual(asCon(self), false);
    ZPY_END(nullptr)
}
PyObject *constraint_getDual(PyObject *self, PyObject *) {
    ZPY_BEGIN
    return slackOrDual(asCon(self), true);
    ZPY_END(nullptr)
}

// The "($self)\n--\n\n" opening of each docstring is the form from which CPython derives the
// signature shown by help() and inspect.
PyMethodDef constraintMethods[] = {
    {"copy", constraint_copy, METH_NOARGS, "copy($self)\n--\n\n"
                                           "A new unlinked constraint with the same data."},
    {"getBody", constraint_getBody, METH_NOARGS, "getBody($self)\n--\n\n"
                                                 "The constraint's body."},
    {"getSlack", constraint_getSlack, METH_NOARGS, "getSlack($self)\n--\n\n"
                                                   "The row's slack in the current solution."},
    {"getDual", constraint_getDual, METH_NOARGS, "getDual($self)\n--\n\n"
                                                 "The row's dual value in the current solution."},
    {nullptr, nullptr, 0, nullptr}};

// Every slot except nb_bool starts out null, so this table itself defines no arithmetic for
// constraints.
PyNumberMethods constraintNumber = [] {
    PyNumberMethods n{};
    n.nb_bool = ZPY_SLOT(constraint_bool);
    return n;
}();

}  // namespace

PyTypeObject zelvo_constraintType = [] {
    PyTypeObject t = zpy_typeTemplate("zelvo.constraint", sizeof(constraint_s));
    // Subclassing is allowed, though constraint_init takes only exact instances as its constraint
    // argument.
    t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    t.tp_doc =
        "A constraint: a body between bounds, usually made by a comparison such as "
        "2 * x + y <= 3 and added with problem.addConstraint.\n\n"
        "zelvo.constraint(constraint=None, body=None, lb=None, ub=None, type=None, rhs=None, "
        "name=None, rhsrange=None): body is a number, variable or expression; either lb and/or "
        "ub (numbers, -+zelvo.infinity for none) or type with rhs (and rhsrange for a range) "
        "give the bounds; constraint copies a constraint not yet added (or True/False), "
        "and only name may go with it; name is a str. Types (the 'type' argument and "
        "attribute): 1 (body <= rhs), 2 (body >= rhs), 3 (body == rhs), 4 (range: rhs - "
        "rhsrange <= body <= rhs), 5 (nonbinding). NaN bounds are refused.";
    t.tp_new = ZPY_SLOT(constraint_new);
    t.tp_init = ZPY_SLOT(constraint_init);
    t.tp_dealloc = ZPY_SLOT(constraint_dealloc);
    // str() and repr() both give the constraint's name, not its formula.
    t.tp_str = ZPY_SLOT(constraint_str);
    t.tp_repr = ZPY_SLOT(constraint_str);
    t.tp_getattro = ZPY_SLOT(con_getattr);
    t.tp_setattro = ZPY_SLOT(zpy_setattrNoDelete);
    t.tp_getset = constraintGetSet;
    t.tp_methods = constraintMethods;
    t.tp_as_number = &constraintNumber;
    return t;
}();

// Leaves the object zeroed, with no owner and no slots. In that state con_getattr refuses every
// attribute until constraint_init has succeeded.
PyObject *constraint_new(PyTypeObject *type, PyObject *, PyObject *) {
    return type->tp_alloc(type, 0);
}
