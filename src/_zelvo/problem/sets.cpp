// Adding special ordered sets and indicator constraints.
#include <nanobind/nanobind.h>

#include <vector>

#include "model/model.h"
#include "problem/convert.h"
#include "problem/gateway.h"
#include "problem/unlinked.h"
#include "runtime/env.h"
#include "runtime/errors.h"
#include "runtime/helpers.h"

namespace nb = nanobind;


namespace {

// Adds special ordered sets and indicator constraints from Python arguments, and takes solver
// changes back when a later step fails. problem_addSOS first chooses between the linked road,
// addLinkedSOS, and the deprecated one for existing SOS objects. problem_addIndicator gathers its
// (condition, constraint) pairs before it changes the model, then gives them one by one to
// addOnePair. Both the linked road and the indicators find columns through zpy_memberColumn.
// Undoing relies on counts read at the start, because new sets and rows are numbered from there.
constexpr int kNameTypeSets = 3;
// The same number that zpy_markObjDeleted and zpy_setObjIndex use for constraints.
constexpr int kKindConstraint = 1;
// conditionOf turns var == 1 into the first and var == 0 into the second, and the value goes to
// the solver unchanged.
constexpr int kIndicatorWhenOne = 1, kIndicatorWhenZero = -1;

// Returns -1 so that int functions can return the call directly; those that return an object add
// ", nullptr" after it.
int modelError(const char *text) {
    PyErr_SetString(zpy_model_exc, text);
    return -1;
}

}  // namespace

// The column of a variable used in a set or an indicator; the texts name where (`where`).
int zpy_memberColumn(const problem_s *p, const var_s *v, const char *where, int *out) {
    // The marker must be tested before the owner comparison below, which would report a deleted
    // variable as foreign.
    if (v->owner == ZPY_DELETED) {
        PyErr_Format(zpy_model_exc, "Variable%s%s has been deleted from the problem", " in ",
                     where);
        return -1;
    }
    if (v->owner == nullptr) {
        uint64_t serial = zpy_var_number(v);
        if (serial == 0) {
            PyErr_Format(zpy_model_exc, "Variable%s%s is not initialized", " in ", where);
            return -1;
        }
        long idx = 0;
        // An unlinked variable carries no column of its own, so the problem's map translates its
        // serial.
        if (rowcolmap_get(p->unlinkedVars, serial, &idx) != 0) {
            PyErr_Format(zpy_model_exc, "Variable%s%s does not belong to this problem", " in ",
                         where);
            return -1;
        }
        *out = static_cast<int>(idx);
        return 0;
    }
    // Variables of the parent problem are accepted too, and their column number is used as it
    // stands.
    if (v->owner != p && (p->parent == nullptr || v->owner != p->parent)) {
        PyErr_Format(zpy_model_exc, "Variable%s%s is from a different problem", " in ", where);
        return -1;
    }
    *out = static_cast<int>(v->low);
    return 0;
}

namespace {

// ---- addSOS ---------------------------------------------------------------------------------

PyObject *addLinkedSOS(problem_s *p, PyObject *args, PyObject *kwargs) {
    static char k1[] = "indices", k2[] = "weights", k3[] = "type", k4[] = "name";
    char *kwlist[] = {k1, k2, k3, k4, nullptr};
    PyObject *indices = nullptr, *weights = nullptr, *typeObj = Py_None, *name = Py_None;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO|OO", kwlist, &indices, &weights, &typeObj,
                                     &name))
        return nullptr;
    // Tuples and other sequences are refused. The walk below serves only to pick the message: a
    // first argument that is an SOS object gets a more helpful one.
    if (!PyList_Check(indices)) {
        PyTypeObject *first = nullptr;
        forEachNestedObject(p, args, captureFirstArgType, &first, 32);
        // Any error of that walk is dropped, so that only the chosen message remains.
        PyErr_Clear();
        modelError(first == &zelvo_sosType
                       ? "Cannot use problem.addSOS to add existing SOS to the problem"
                       : "SOS indices must be a list of variables");
        return nullptr;
    }
    if (!PyList_Check(weights)) return modelError("SOS weights must be a list of numbers"), nullptr;
    int type = 1;
    if (typeObj != Py_None) {
        int overflow = 0;
        // A value that is not an integer becomes 0 and fails the range test. A huge integer sets
        // `overflow` and raises nothing, so it ends with the same message.
        long t = PyLong_Check(typeObj) ? PyLong_AsLongAndOverflow(typeObj, &overflow) : 0;
        if (t == -1 && PyErr_Occurred()) return nullptr;
        if (overflow || (t != 1 && t != 2)) return modelError("SOS type must be 1 or 2"), nullptr;
        type = static_cast<int>(t);
    }
    const char *nameText = nullptr;
    if (name != Py_None) {
        if (!PyUnicode_Check(name)) return modelError("SOS name must be a string"), nullptr;
        nameText = zpy_nameText(name, "SOS", nullptr);
        if (!nameText) return nullptr;
    }
    const Py_ssize_t n = PyList_GET_SIZE(indices);
    if (PyList_GET_SIZE(weights) != n)
        return modelError("Number of SOS indices and weights do not match"), nullptr;
    // Sets are numbered from zero, so the count before the call is the new set's index: with 4
    // present it becomes 4. The name, the object and the undo step all use it.
    int set = 0;
    if (CALLLIB(ZLVOgetintattrib, p, ZLVO_SETS, &set) != 0) {
        setZlvoErrIfNull(reinterpret_cast<PyObject *>(p), nullptr);
        return nullptr;
    }
    // The solver call takes the number of members as an int, so the cast below must not cut it.
    if (n > 2147483647) return modelError("SOS has too many members"), nullptr;
    // All members are read and checked before the solver is called, so a bad entry leaves the
    // problem unchanged.
    std::vector<int> cols(static_cast<size_t>(n));
    std::vector<double> refs(static_cast<size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject *e = PyList_GET_ITEM(indices, i);
        size_t k = static_cast<size_t>(i);
        if (Py_TYPE(e) == &zelvo_varType) {
            if (zpy_memberColumn(p, reinterpret_cast<var_s *>(e), "SOS", &cols[k]) != 0)
                return nullptr;
        } else if (PyLong_Check(e)) {
            long long v = PyLong_AsLongLong(e);
            if (v == -1 && PyErr_Occurred()) return nullptr;
            // Keeps the cast to int exact. The index is not compared with the problem's column
            // count here.
            if (v < -1 || v > 2147483647LL) {
                PyErr_Format(zpy_model_exc, "Invalid variable index %S", e);
                return nullptr;
            }
            cols[k] = static_cast<int>(v);
        } else {
            return modelError("SOS indices must be variables or integer indices"), nullptr;
        }
        PyObject *w = PyList_GET_ITEM(weights, i);
        if (!PyFloat_Check(w) && !PyLong_Check(w))
            return modelError("SOS weights must be numbers"), nullptr;
        refs[k] = PyFloat_AsDouble(w);
        // -1.0 is also a valid weight, so only a pending error marks a failed conversion, such as
        // an integer too large for a double.
        if (refs[k] == -1.0 && PyErr_Occurred()) return nullptr;
    }
    const char settype = type == 1 ? '1' : '2';
    // With a single set, one start of 0 gives it all n members.
    const int start = 0;
    if (CALLLIB(ZLVOaddsets, p, 1, static_cast<int>(n), &settype, &start, cols.data(),
                refs.data()) != 0) {
        setZlvoErrIfNull(reinterpret_cast<PyObject *>(p), nullptr);
        return nullptr;
    }
    // From here a failure takes the new set out again.
    PyObject *obj = nullptr;
    bool ok = !nameText || CALLLIB(ZLVOaddnames, p, kNameTypeSets, nameText, set, set) == 0;
    if (ok) {
        // Appending at the end puts the object at element `set`, as the registry requires,
        // provided the list was as long as the solver's set count.
        obj = zpy_newLinkedSos(p, set);
        ok = obj && PyList_Append(p->sos, obj) == 0;
    }
    if (!ok) {
        // The failed step's error is recorded first and then set aside, because the delete below
        // is another solver call whose own error must not replace it.
        setZlvoErrIfNull(reinterpret_cast<PyObject *>(p), nullptr);
        PyObject *et, *ev, *etb;
        PyErr_Fetch(&et, &ev, &etb);
        CALLLIB(ZLVOdelsets, p, 1, &set);
        PyErr_Clear();
        PyErr_Restore(et, ev, etb);
        // Null when naming failed, since no object had been made yet.
        Py_XDECREF(obj);
        return nullptr;
    }
    // The caller gets the first reference; the list holds its own.
    return obj;
}

// The first element of the first positional argument, as the road choice looks at it
// (borrowed or owned through `hold`; null when there is none).
PyObject *firstElement(PyObject *a, nb::object &hold) {
    switch (zpy_containerKind(a)) {
        case ZPY_NEST_TUPLE:
            return PyTuple_GET_SIZE(a) > 0 ? PyTuple_GET_ITEM(a, 0) : nullptr;
        case ZPY_NEST_LIST:
            return PyList_GET_SIZE(a) > 0 ? PyList_GET_ITEM(a, 0) : nullptr;
        case ZPY_NEST_DICT: {
            Py_ssize_t pos = 0;
            PyObject *k, *v;
            // For a dictionary the first value counts, not the first key.
            return PyDict_Next(a, &pos, &k, &v) ? v : nullptr;
        }
        case ZPY_NEST_ARRAY:
        case ZPY_NEST_SEQUENCE:
            if (PySequence_Size(a) > 0) {
                // Fetching an item gives a new reference, so `hold` must live as long as the
                // caller uses the result. The other branches return borrowed pointers.
                hold = nb::steal(PySequence_GetItem(a, 0));
                if (hold.is_valid()) return hold.ptr();
            }
            // A failing size or item access counts as no element, so the choice of road raises
            // nothing itself.
            PyErr_Clear();
            return nullptr;
        case ZPY_NEST_LEAF:
            // A single object passed directly is its own first element.
            return a;
        default:
            return nullptr;
    }
}

}  // namespace

PyObject *problem_addSOS(problem_s *p, PyObject *args, PyObject *kwargs) {
    const Py_ssize_t nargs = PyTuple_GET_SIZE(args);
    // Unlinked maps rule the linked road out. Without them, linked objects, keywords or an empty
    // call settle it at once, and the last case also ensures that argument 0 exists below.
    bool linked = !zpy_hasUnlinkedMaps(p) &&
                  (hasLinkedObjects(p) || (kwargs && PyDict_GET_SIZE(kwargs) > 0) || nargs == 0);
    if (!linked && !zpy_hasUnlinkedMaps(p)) {
        PyObject *a = PyTuple_GET_ITEM(args, 0);
        nb::object hold;
        PyObject *e = firstElement(a, hold);
        PyObject *b = nargs > 1 ? PyTuple_GET_ITEM(args, 1) : nullptr;
        auto emptyList = [](PyObject *o) {
            return o && PyList_Check(o) && PyList_GET_SIZE(o) == 0;
        };
        // A variable up front means the linked form, and so do two empty lists, which describe an
        // empty set. Otherwise an SOS object or any container takes the deprecated road. A plain
        // value such as 5 goes to addLinkedSOS, which refuses it.
        if (e && Py_TYPE(e) == &zelvo_varType)
            linked = true;
        else if (emptyList(a) && emptyList(b))
            linked = true;
        else
            linked = !((e && PyObject_TypeCheck(e, &zelvo_sosType)) || zpy_isContainer(a));
    }
    // Existing SOS objects belong to the deprecated unlinked mode.
    if (!linked) return addSOSObjects(p, args, kwargs);
    return addLinkedSOS(p, args, kwargs);
}

// ---- addIndicator ---------------------------------------------------------------------------

namespace {

struct Pair {
    PyObject *cond;  // borrowed from the arguments
    PyObject *con;
};

// The condition may be a bare variable, but the second part must be a constraint.
bool isPair(PyObject *a, PyObject *b) {
    return (PyObject_TypeCheck(a, &zelvo_constraintType) ||
            PyObject_TypeCheck(a, &zelvo_varType)) &&
           PyObject_TypeCheck(b, &zelvo_constraintType);
}

// The walk calls this for whatever is neither a pair nor a container, so one stray item rejects
// the whole call.
int badIndicatorLeaf(problem_s *, PyObject *, void *) {
    return modelError(
        "Invalid indicator constraints: pass either two constraints or one or more tuples, each "
        "containing two constraints");
}

int collectIndicatorPair(problem_s *p, PyObject *item, zpy_leafCallback leaf, void *state,
                         int depth) {
    // The pair test comes before the descent, which would otherwise split the tuple and treat its
    // halves as separate items.
    if (PyTuple_Check(item) && PyTuple_GET_SIZE(item) == 2 &&
        isPair(PyTuple_GET_ITEM(item, 0), PyTuple_GET_ITEM(item, 1))) {
        // The exception is turned into a Python error here, so it does not travel through the walk
        // that called this function.
        try {
            static_cast<std::vector<Pair> *>(state)->push_back(
                {PyTuple_GET_ITEM(item, 0), PyTuple_GET_ITEM(item, 1)});
        } catch (const std::bad_alloc &) {
            PyErr_NoMemory();
            return -1;
        }
        return 0;
    }
    // Passes itself on as the callback, so pairs are found at deeper levels as well, such as in a
    // list of tuples.
    return forEachNestedObjectEx(p, item, collectIndicatorPair, leaf, state, depth);
}

// A constraint of the deprecated unlinked mode that this problem holds.
bool inUnlinkedMap(const problem_s *p, const constraint_s *c) {
    // The serial is spread over two 32-bit fields, and high is widened before the shift: high 1
    // and low 5 give 4294967301.
    return zpy_con_linkMode(c) == ZPY_CON_LINK_UNLINKED &&
           rowcolmap_has(p->unlinkedConstraints, (static_cast<uint64_t>(c->high) << 32) | c->low);
}

// The variable and sense of a condition: a variable (sense 1) or var == 1 / var == 0.
int conditionOf(problem_s *p, PyObject *cond, var_s **var, int *sense) {
    if (PyObject_TypeCheck(cond, &zelvo_varType)) {
        *var = reinterpret_cast<var_s *>(cond);
        *sense = kIndicatorWhenOne;
        return 0;
    }
    constraint_s *c = reinterpret_cast<constraint_s *>(cond);
    if (checkConstraintValid(c) != 0) return -1;
    // No slots but an owner means the constraint is already a row of some problem, so it cannot
    // serve as a condition.
    if (zpy_con_slotCount(c) == 0 && c->owner != nullptr) {
        PyErr_Format(zpy_model_exc, "Indicator condition has already been added as a constraint "
                                    "to %s problem",
                     c->owner == static_cast<void *>(p) ? "the" : "another");
        return -1;
    }
    if (inUnlinkedMap(p, c)) {
        PyErr_SetString(zpy_model_exc,
                        "Indicator condition has already been added as a constraint to the "
                        "problem");
        return -1;
    }
    PyObject *body = zpy_con_body(c);
    if (!body)
        return modelError("Indicator constraint cannot be added because the condition has no "
                          "body");
    var_s *v = nullptr;
    if (Py_TYPE(body) == &zelvo_varType) {
        v = reinterpret_cast<var_s *>(body);
    } else if (Py_TYPE(body) == &zelvo_expressionType) {
        expression_s *e = reinterpret_cast<expression_s *>(body);
        // The expression must be exactly one variable with coefficient 1. So 2*x == 2 is refused
        // although it says the same as x == 1.
        if (e->constant == 0.0 && (!e->quad || quadmap_size(e->quad) == 0) && e->linear &&
            linmap_size(e->linear) == 1) {
            auto it = e->linear->map.begin();
            if (it->second == 1.0) v = const_cast<var_s *>(it->first);
        }
    }
    // Both bounds must agree, so an inequality such as x <= 1 is refused. A body not recognised
    // above left v null and fails here too.
    const double lb = get_con_lbound_unlinked(c), ub = get_con_ubound_unlinked(c);
    if (v && lb == 1.0 && ub == 1.0) {
        *sense = kIndicatorWhenOne;
    } else if (v && lb == 0.0 && ub == 0.0) {
        *sense = kIndicatorWhenZero;
    } else {
        return modelError("Invalid indicator expression. Must be var==0 or var==1, where var is "
                          "a binary variable");
    }
    *var = v;
    return 0;
}

// One pair: *added tells whether this call added the constraint's row.
int addOnePair(problem_s *p, const Pair &pr, bool *added) {
    constraint_s *con = reinterpret_cast<constraint_s *>(pr.con);
    *added = false;
    if (checkConstraintValid(con) != 0) return -1;
    // A constraint without slots is already a row, and the next test requires that row to be in
    // this problem.
    const bool hasSlots = zpy_con_slotCount(con) != 0;
    if (!hasSlots && con->owner != static_cast<void *>(p))
        return modelError("Indicator constraint has already been added to another problem");
    // Linked and unlinked objects must not mix in one problem; this test and the next refuse each
    // direction.
    if (hasLinkedObjects(p) && zpy_con_linkMode(con) == ZPY_CON_LINK_UNLINKED)
        return modelError(
            "Indicator constraint cannot be added because it contains unlinked variables");
    if (zpy_hasUnlinkedMaps(p) && zpy_con_linkMode(con) == ZPY_CON_LINK_LINKED)
        return modelError("Indicator constraint cannot be added because one or more variables "
                          "are linked to another problem");
    // A constraint already in the problem, in either mode, skips the body checks and the adding,
    // and only receives the indicator.
    const bool present = !hasSlots || inUnlinkedMap(p, con);
    if (!present) {
        PyObject *body = zpy_con_body(con);
        if (!body)
            return modelError("Indicator constraint cannot be added because it has no body");
        const int kind = getExprType(body);
        if (kind == -1) return modelError("Invalid constraint assigned to indicator");
        if (kind == 5) return modelError("Nonlinear indicator constraints are not allowed");
    }
    var_s *v = nullptr;
    int sense = 0, col = 0, row = 0;
    // The condition is resolved before the row is added, so a bad condition leaves no new row
    // behind.
    if (conditionOf(p, pr.cond, &v, &sense) != 0) return -1;
    if (zpy_memberColumn(p, v, "indicator condition", &col) != 0) return -1;
    if (!present) {
        // problem_addConstraint expects an argument tuple, so the constraint is wrapped in one.
        nb::object one = nb::steal(PyTuple_Pack(1, pr.con));
        if (!one.is_valid()) return -1;
        nb::object r = nb::steal(problem_addConstraint(p, one.ptr(), nullptr));
        if (!r.is_valid()) return -1;
        *added = true;
    }
    // Looked up only now, because a new constraint has no row before it is added. A failure from
    // here on leaves that row to the caller's undo.
    if (zpy_constraintRow(p, con, &row) != 0) return -1;
    if (CALLLIB(ZLVOsetindicators, p, 1, &row, &col, &sense) != 0) {
        setZlvoErrIfNull(reinterpret_cast<PyObject *>(p), nullptr);
        return -1;
    }
    return 0;
}

}  // namespace

PyObject *problem_addIndicator(problem_s *p, PyObject *args) {
    // The row count before the call is the mark for undoing: rows from this index on were added by
    // the call.
    int rows0 = 0;
    if (CALLLIB(ZLVOgetintattrib, p, ZLVO_ROWS, &rows0) != 0) {
        setZlvoErrIfNull(reinterpret_cast<PyObject *>(p), nullptr);
        return nullptr;
    }
    std::vector<Pair> pairs;
    // The form with two plain arguments needs its own test, because the walk visits the elements
    // of `args` and never sees that tuple as a pair.
    if (PyTuple_GET_SIZE(args) == 2 &&
        isPair(PyTuple_GET_ITEM(args, 0), PyTuple_GET_ITEM(args, 1))) {
        pairs.push_back({PyTuple_GET_ITEM(args, 0), PyTuple_GET_ITEM(args, 1)});
    } else if (forEachNestedObjectEx(p, args, collectIndicatorPair, badIndicatorLeaf, &pairs,
                                     32) != 0) {
        return nullptr;
    }
    // Rows that were in the problem before the call and took an indicator in it (rows the call
    // added go with their indicators).
    std::vector<int> presentRows;
    for (const Pair &pr : pairs) {
        bool added = false;
        if (addOnePair(p, pr, &added) == 0) {
            int row = 0;
            // A constraint used in two pairs is reported as not added the second time. With 10
            // rows before the call it sits at row 10, so the comparison keeps it out: it goes with
            // the deleted rows.
            if (!added &&
                zpy_constraintRow(p, reinterpret_cast<constraint_s *>(pr.con), &row) == 0 &&
                row < rows0)
                presentRows.push_back(row);
            continue;
        }
        // Everything the call did is undone: its rows (and their objects) go, the indicators it
        // set on rows that were there before are taken off again.
        setZlvoErrIfNull(reinterpret_cast<PyObject *>(p), nullptr);
        // The first failure is what the caller should see, so it is set aside while the cleanup
        // runs and clears errors of its own.
        PyObject *et, *ev, *etb;
        PyErr_Fetch(&et, &ev, &etb);
        int rows1 = rows0;
        // With 10 rows before and 13 now, rows 10, 11 and 12 are deleted. They are the last ones,
        // so the numbers in presentRows stay valid.
        if (CALLLIB(ZLVOgetintattrib, p, ZLVO_ROWS, &rows1) == 0 && rows1 > rows0) {
            std::vector<int> rows;
            for (int r = rows0; r < rows1; ++r) rows.push_back(r);
            zpy_deleteObjects(p, kKindConstraint, rows);
        }
        PyErr_Clear();
        // The call takes a first and a last row, so r twice means that row alone.
        for (int r : presentRows) CALLLIB(ZLVOdelindicators, p, r, r);
        PyErr_Clear();
        PyErr_Restore(et, ev, etb);
        return nullptr;
    }
    Py_RETURN_NONE;
}
