// The deprecated unlinked mode: variables and sets made before their problem added to it,
// deletion in that mode, the unlinked rebuild after a read, and the object services of the
// deprecated row and column builders.
#include "problem/unlinked.h"

#include <nanobind/nanobind.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "model/model.h"
#include "problem/convert.h"
#include "problem/gateway.h"
#include "problem/nlobjective.h"
#include "runtime/env.h"
#include "runtime/errors.h"
#include "runtime/helpers.h"

namespace nb = nanobind;

namespace {

// Bit of var_s::type set once a variable has been added to a problem in this mode.
constexpr uint8_t kAddedMark = 0x08;
// Name types of ZLVOaddnames / ZLVOgetnames.
constexpr int kNamesRows = 1, kNamesCols = 2, kNamesSets = 3;
// Names read per ZLVOgetnames call.
constexpr int kNameBlock = 256;

// The mark sits on the variable and names no problem. It tells that some problem took the
// variable, which is what the sharing warning in check_can_add_unlinked_var needs.
inline bool isAdded(const var_s *v) {
    return (v->type & kAddedMark) != 0;
}

PyObject *self(problem_s *p) {
    return reinterpret_cast<PyObject *>(p);
}

// Returns -1 so that a check in an int function can end with `return modelError(...)`. Functions
// that return an object call it and then return nullptr themselves.
int modelError(const char *text) {
    PyErr_SetString(zpy_model_exc, text);
    return -1;
}

// The serial of an unlinked object of a kind.
uint64_t serialOf(PyObject *o, int kind) {
    if (kind == ZPY_KIND_VAR) return zpy_var_number(reinterpret_cast<var_s *>(o));
    if (kind == ZPY_KIND_CONSTRAINT) {
        // The serial is split over two fields; high 1 and low 5 make 4294967301. The cast must
        // come before the shift, or the upper bits would be lost.
        const constraint_s *c = reinterpret_cast<constraint_s *>(o);
        return (static_cast<uint64_t>(c->high) << 32) | c->low;
    }
    return reinterpret_cast<sos_s *>(o)->index;
}

// Maps a serial to an index, making the map on first use; 0, or -1 with `err` (ModelError, or
// InterfaceError when `interfaceErr`).
int mapSerial(problem_s *p, int kind, uint64_t serial, long index, const char *err,
              bool interfaceErr = false) {
    // The reference leads to the problem's own field, so a map made here stays with the problem.
    rowcolmap *&map = zpy_unlinkedMapOf(p, kind);
    if (!map) map = rowcolmap_new();
    if (!map || rowcolmap_set(map, serial, index) != 0) {
        // The text of the caller replaces whatever error the map functions may have left.
        PyErr_SetString(interfaceErr ? zpy_interf_exc : zpy_model_exc, err);
        return -1;
    }
    return 0;
}

// Takes the objects from list position `keep` on off the list and their serials off the map
// (freed when the call made it: `hadMap` false); keeps a pending error.
void withdrawObjects(problem_s *p, int kind, Py_ssize_t keep, bool hadMap) {
    // The failure that led here is still pending. It is set aside because the calls below may
    // raise and clear errors of their own, and it is put back at the end.
    PyObject *et, *ev, *etb;
    PyErr_Fetch(&et, &ev, &etb);
    PyObject *list = zpy_objectListOf(p, kind);
    rowcolmap *&map = zpy_unlinkedMapOf(p, kind);
    const Py_ssize_t n = list ? PyList_GET_SIZE(list) : 0;
    if (map)
        for (Py_ssize_t i = keep; i < n; ++i) {
            // The serials are read while the list still holds the objects; shrinking it may drop
            // the last reference to them.
            PyObject *o = PyList_GET_ITEM(list, i);
            // Linked objects of the builders carry their index, not a serial.
            if (kind == ZPY_KIND_VAR ? reinterpret_cast<var_s *>(o)->owner == nullptr
                : kind == ZPY_KIND_CONSTRAINT
                    ? zpy_con_linkMode(reinterpret_cast<constraint_s *>(o)) ==
                          ZPY_CON_LINK_UNLINKED
                    : reinterpret_cast<sos_s *>(o)->owner == nullptr)
                rowcolmap_del(map, serialOf(o, kind));
        }
    // The second argument is how many entries to drop from the end: with keep 3 and 5 entries, 2
    // go. A failure is reduced to a warning, and the second clear removes the exception that a
    // warning filter may turn it into.
    if (n > keep && zpy_shrinkList(list, n - keep) != 0) {
        PyErr_Clear();
        PyErr_WarnEx(PyExc_RuntimeWarning, "Failed to revert new model objects", 0);
        PyErr_Clear();
    }
    if (!hadMap) rowcolmap_free(&map);
    PyErr_Restore(et, ev, etb);
}

// Deletes the columns or sets (kind) from `first` up to the solver's count again after a failed
// add (`countId` the count attribute); keeps a pending error.
void deleteFrom(problem_s *p, int kind, int first, int countId) {
    // As in withdrawObjects, the pending failure is saved first, so errors raised while undoing
    // cannot take its place.
    PyObject *et, *ev, *etb;
    PyErr_Fetch(&et, &ev, &etb);
    // Starting at `first` leaves the range below empty unless the read stores another count.
    int now = first;
    if (zpy_readCount(p, countId, &now) != 0) {
        PyErr_Clear();
        PyErr_WarnEx(PyExc_RuntimeWarning, "Failed to revert new model objects", 0);
        PyErr_Clear();
    }
    std::vector<int> idx;
    // With first 4 and a count of 6, columns or sets 4 and 5 are deleted. If the add failed before
    // the solver took anything, the count equals `first` and nothing is deleted.
    for (int i = first; i < now; ++i) idx.push_back(i);
    const int n = static_cast<int>(idx.size());
    // The return codes are not used: the caller reports the first failure, and the clear below
    // removes any error these calls set.
    if (n > 0 && kind == ZPY_KIND_VAR) CALLLIB(ZLVOdelcols, p, n, idx.data());
    if (n > 0 && kind == ZPY_KIND_SOS) CALLLIB(ZLVOdelsets, p, n, idx.data());
    PyErr_Clear();
    PyErr_Restore(et, ev, etb);
}

// ---- variables ---------------------------------------------------------------------------

// The columns one addUnlinkedVars call collects.
struct ColumnBatch {
    int base = 0;  // the problem's column count before the call
    // types, lbs and ubs run in parallel: entry i belongs to column base + i. count() is taken
    // from types, so these three must grow together.
    std::vector<char> types;
    std::vector<double> lbs, ubs;
    // tholdCols and tholds are parallel to each other but not to the arrays above, as they hold
    // entries just for types 'S', 'R' and 'P'. The columns are stored as full indices, base
    // included.
    std::vector<int> tholdCols;  // columns of the thresholds, in column order
    std::vector<double> tholds;
    std::vector<char> names;  // each name followed by a NUL
    // Borrowed pointers: the problem's list holds the variables, so the marks must be cleared
    // before that list is shrunk.
    std::vector<var_s *> marked;  // variables whose added mark this call set
    int count() const { return static_cast<int>(types.size()); }
};

// Callback for the walk in addUnlinkedVars. It first checks the variable, then enters it in the
// problem's list and map, marks it and stores its data in the batch. The solver is not touched
// until the walk has ended. A failure at any point returns -1 and leaves the undoing to
// addUnlinkedVars.
int addUnlinkedVarToBatch(problem_s *p, PyObject *leaf, void *state) {
    ColumnBatch &b = *static_cast<ColumnBatch *>(state);
    if (Py_TYPE(leaf) != &zelvo_varType) {
        PyErr_SetString(zpy_interf_exc, "Incorrect objects added as variables to problem");
        return -1;
    }
    var_s *v = reinterpret_cast<var_s *>(leaf);
    const uint64_t serial = zpy_var_number(v);
    // Same problem, same call included: a serial is one column.
    if (v->owner == nullptr && serial != 0 && rowcolmap_has(p->unlinkedVars, serial)) {
        PyErr_SetString(zpy_interf_exc, "Variable already added to problem");
        return -1;
    }
    // Linked, deleted and uninitialised variables pass the duplicate test above, which looks at
    // unowned ones with a serial, and get their own message here.
    if (check_can_add_unlinked_var(v) != 0) return -1;
    const int vartype = get_var_type_unlinked(v);
    double lb = get_var_lbound_unlinked(v), ub = get_var_ubound_unlinked(v);
    const double thold = get_var_thold_unlinked(v);
    // The bounds go in by address, so the validation can adjust them; the batch stores the values
    // as they stand afterwards.
    if (validate_var_bounds(vartype, &lb, &ub, thold) != 0) return -1;
    Py_ssize_t len = 0;
    // `name` must stay alive while `text` is in use, since the text may point into it. The batch
    // takes a copy at the end.
    nb::object name = nb::steal(get_var_name(v));
    const char *text = name.is_valid() ? zpy_nameText(name.ptr(), "Variable", &len) : nullptr;
    if (!text) return -1;
    // With 10 columns before the call and 2 in the batch, this variable becomes column 12.
    const int col = b.base + b.count();
    // Column indices are int. The highest accepted index is 2147483646, so the count of columns
    // still fits as well.
    if (b.base + static_cast<long long>(b.count()) >= 2147483647LL)
        return modelError("Too many columns for the problem");
    // From here on the call changes the problem. The object is on the list before it is mapped, so
    // withdrawObjects finds it even if the mapping fails.
    if (PyList_Append(p->vars, leaf) != 0) return -1;
    if (mapSerial(p, ZPY_KIND_VAR, serial, col, "Could not amend variable map") != 0) return -1;
    // A mark left by an earlier problem is not recorded, so undoing this call does not take it
    // away.
    if (!isAdded(v)) {
        b.marked.push_back(v);
        v->type = static_cast<uint8_t>(v->type | kAddedMark);
    }
    const char coltype = vartype_to_coltype(vartype);
    b.types.push_back(coltype);
    b.lbs.push_back(lb);
    b.ubs.push_back(ub);
    if (coltype == 'S' || coltype == 'R' || coltype == 'P') {
        b.tholdCols.push_back(col);
        b.tholds.push_back(thold);
    }
    // Names are packed back to back: "x" and "yy" are stored as x, NUL, y, y, NUL, in column
    // order, which is the order in which sendColumns hands them over.
    b.names.insert(b.names.end(), text, text + len);
    b.names.push_back('\0');
    return 0;
}

// The solver's side of a collected batch: columns, types, names, thresholds and the bounds of
// binaries that are not 0 and 1 (the type change sets those). 0 or the failing code.
int sendColumns(problem_s *p, const ColumnBatch &b) {
    const int n = b.count(), base = b.base;
    // The columns start without coefficients: zero objective, no entries, and n + 1 start
    // positions that are all 0.
    std::vector<double> obj(static_cast<size_t>(n), 0.0);
    std::vector<int64_t> starts(static_cast<size_t>(n) + 1, 0);
    int rc = CALLLIB(ZLVOaddcols64, p, n, 0, obj.data(), starts.data(), nullptr, nullptr,
                     b.lbs.data(), b.ubs.data());
    // Nothing below makes sense without the columns, so this failure returns at once. Later
    // failures travel in `rc`, which makes the remaining steps skip themselves.
    if (rc != 0) return rc;
    std::vector<int> cols(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) cols[static_cast<size_t>(i)] = base + i;
    // The order matters: the type change resets the bounds of binaries, so their own bounds are
    // sent after it.
    rc = CALLLIB(ZLVOchgcoltype, p, n, cols.data(), b.types.data());
    if (rc == 0) rc = CALLLIB(ZLVOaddnames, p, kNamesCols, b.names.data(), base, base + n - 1);
    if (rc == 0 && !b.tholds.empty())
        rc = CALLLIB(ZLVOchgglblimit, p, static_cast<int>(b.tholds.size()), b.tholdCols.data(),
                     b.tholds.data());
    std::vector<int> bc;
    std::vector<char> bt;
    std::vector<double> bv;
    for (int i = 0; rc == 0 && i < n; ++i) {
        const size_t k = static_cast<size_t>(i);
        // Binaries with the standard bounds need no call. One fixed at 1 has bounds 1 and 1 and is
        // restored below.
        if (b.types[k] != 'B' || (b.lbs[k] == 0.0 && b.ubs[k] == 1.0)) continue;
        // The column is listed twice, once for its lower and once for its upper bound. For column
        // 7 fixed at 1 the entries are 7 'L' 1 and 7 'U' 1.
        bc.insert(bc.end(), {base + i, base + i});
        bt.insert(bt.end(), {'L', 'U'});
        bv.insert(bv.end(), {b.lbs[k], b.ubs[k]});
    }
    if (rc == 0 && !bc.empty())
        rc = CALLLIB(ZLVOchgbounds, p, static_cast<int>(bc.size()), bc.data(), bt.data(),
                     bv.data());
    return rc;
}

// ---- sets --------------------------------------------------------------------------------

int addUnlinkedSOS(problem_s *p, PyObject *leaf, void *) {
    // Callback for the walk in addSOSObjects. Unlike variables, a set goes to the solver as soon
    // as it has been checked, not in a batch. All checks of the object, its members, weights and
    // name come before the solver call, so a refused set leaves no trace. Sets added earlier in
    // the same walk are removed by addSOSObjects.
    if (checkProblemIsInitialized(p) != 0) return -1;
    if (!PyObject_TypeCheck(leaf, &zelvo_sosType)) return modelError("Object added is not a SOS");
    sos_s *s = reinterpret_cast<sos_s *>(leaf);
    // The deleted mark is itself a non-null owner, so it must be tested before the general owner
    // test to get its own message.
    if (s->owner == ZPY_DELETED) return modelError("Deleted SOS cannot be re-used");
    if (s->owner) return modelError("Linked SOS cannot be added to another problem");
    // A set whose constructor failed has a serial but no members.
    if (s->index == 0 || !s->indices || !s->weights) return modelError("SOS is not initialized");
    if (rowcolmap_has(p->unlinkedSos, s->index)) return modelError("SOS already added to problem");
    const char settype = s->type == 1 ? '1' : '2';
    // The lists are the caller's own: they may have changed since the set was made, and a
    // weight's conversion may change them again. The copies hold every element.
    if (!PyList_Check(s->indices)) return modelError("SOS indices must be passed as a list");
    if (!PyList_Check(s->weights)) return modelError("SOS weights must be passed as a list");
    nb::object indices = nb::steal(PySequence_List(s->indices));
    nb::object weights = nb::steal(PySequence_List(s->weights));
    if (!indices.is_valid() || !weights.is_valid()) return -1;
    // The length is taken from the copy, which cannot change during the loop below.
    const Py_ssize_t n = PyList_GET_SIZE(indices.ptr());
    if (PyList_GET_SIZE(weights.ptr()) != n)
        return modelError("Number of SOS indices and weights do not match");
    std::vector<int> cols(static_cast<size_t>(n));
    std::vector<double> refs(static_cast<size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
        const size_t k = static_cast<size_t>(i);
        PyObject *e = PyList_GET_ITEM(indices.ptr(), i);
        if (Py_TYPE(e) == &zelvo_varType) {
            if (zpy_memberColumn(p, reinterpret_cast<var_s *>(e), "SOS", &cols[k]) != 0)
                return -1;
        } else if (zpy_isIntegerObject(e)) {
            long long v = PyLong_AsLongLong(e);
            // An integer beyond 64 bits fails with -1. Clearing the error lets the range test
            // below refuse it, so 2**70 and -3 get the same message.
            if (v == -1 && PyErr_Occurred()) PyErr_Clear();
            // This keeps the index within int for the array; it is not compared with the problem's
            // column count.
            if (v < 0 || v > 2147483647LL) {
                PyErr_Format(zpy_model_exc, "Invalid variable index %S", e);
                return -1;
            }
            cols[k] = static_cast<int>(v);
        } else {
            return modelError("SOS indices must be passed as a list");
        }
        PyObject *w = PyList_GET_ITEM(weights.ptr(), i);
        refs[k] = PyFloat_AsDouble(w);
        // -1.0 is a valid weight, so it counts as a failure just when an error is pending. NaN is
        // refused because it gives no position in an order.
        if ((refs[k] == -1.0 && PyErr_Occurred()) || std::isnan(refs[k])) {
            PyErr_Clear();
            PyErr_Format(zpy_model_exc, "Invalid weight %S", w);
            return -1;
        }
    }
    // Stays null for a set without a name, which skips the naming call below.
    const char *nameText = nullptr;
    if (s->name && s->name != Py_None) {
        nameText = zpy_nameText(s->name, "SOS", nullptr);
        if (!nameText) return -1;
    }
    const int64_t start = 0;
    // One set is sent: its members start at position 0 and end at n.
    int rc = CALLLIB(ZLVOaddsets64, p, 1, static_cast<int64_t>(n), &settype, &start, cols.data(),
                     refs.data());
    int sets = 0;
    if (rc == 0) rc = zpy_readCount(p, ZLVO_ORIGINALSETS, &sets);
    // The new set is the last one: a count of 3 after the add means index 2. The index is
    // meaningful only if the read succeeded, which the tests of `rc` below ensure.
    const int index = sets - 1;
    if (rc == 0 && nameText)
        rc = CALLLIB(ZLVOaddnames, p, kNamesSets, nameText, index, index);
    if (rc != 0) {
        // Library failures may come back as a bare code; this makes sure an exception is pending
        // before -1 is returned.
        setZlvoErrIfNull(self(p), nullptr);
        return -1;
    }
    // The solver already holds the set. If the list or the map fails now, addSOSObjects deletes it
    // there again.
    if (PyList_Append(p->sos, leaf) != 0) return -1;
    return mapSerial(p, ZPY_KIND_SOS, s->index, index, "Could not amend SOS map");
}

// ---- the unlinked rebuild ----------------------------------------------------------------

// The names of indices 0 .. n-1 of a type, read a block at a time.
int readNames(problem_s *p, int type, int n, std::vector<nb::object> &out) {
    // Returns 0, a library code, or -1 with a Python error pending. The callers pass the value up
    // to where setZlvoErrIfNull adds an error if there is none yet.
    int k = 0;
    int rc = CALLLIB(ZLVOgetintattrib, p, ZLVO_NAMELENGTH, &k);
    if (rc != 0) return rc;
    // Keeps room for text in a slot even if the library reports a length of 0.
    if (k < 1) k = 1;
    // Names lie in slots of fixed width, 8 times the reported length plus one byte for the NUL. A
    // length of 2 gives slots of 17 bytes and a buffer of 4352 bytes for 256 names.
    const size_t slot = 8 * static_cast<size_t>(k) + 1;
    std::vector<char> buf(slot * kNameBlock);
    out.clear();
    out.reserve(static_cast<size_t>(n));
    for (int first = 0; first < n; first += kNameBlock) {
        // The last index is inclusive. For 600 names the calls cover 0 to 255, 256 to 511 and 512
        // to 599.
        const int last = std::min(first + kNameBlock, n) - 1;
        rc = CALLLIB(ZLVOgetnames, p, type, buf.data(), first, last);
        if (rc != 0) return rc;
        for (int j = 0; j <= last - first; ++j) {
            const char *t = buf.data() + static_cast<size_t>(j) * slot;
            // The search for the end stops at the slot's width, so it cannot run into the next
            // name. Bytes that are not valid UTF-8 are replaced rather than failing the rebuild.
            nb::object s = nb::steal(
                PyUnicode_DecodeUTF8(t, static_cast<Py_ssize_t>(strnlen(t, slot)), "replace"));
            if (!s.is_valid()) return -1;
            out.push_back(std::move(s));
        }
    }
    return 0;
}

// The serial must already be stored in `o`, because serialOf reads it from the object. The rebuild
// calls this in index order, so starting from an empty list, list positions and solver indices
// agree.
int appendAndMap(problem_s *p, int kind, PyObject *o, long index, const char *err) {
    if (PyList_Append(zpy_objectListOf(p, kind), o) != 0) return -1;
    return mapSerial(p, kind, serialOf(o, kind), index, err);
}

// The names, two numbers and the type letter of indices 0 .. n-1 of one kind, as the solver
// holds them.
struct SolverRange {
    // The four vectors are parallel, with entry i for index i. What `a` and `b` hold depends on
    // the getters: lower and upper bounds for columns, right-hand sides and ranges for rows.
    std::vector<nb::object> names;
    std::vector<double> a, b;
    std::vector<char> types;
};
using NumbersGetter = int (*)(ZLVOprob, double *, int, int);
using TypesGetter = int (*)(ZLVOprob, char *, int, int);

// Fills a SolverRange for columns or rows with the getters passed in. `n` must be at least 1,
// since the last index is n - 1; zpy_rebuildUnlinkedObjects skips empty kinds. The first failing
// call ends the reading.
int readRange(problem_s *p, int nameType, int n, NumbersGetter getA, const char *nameA,
              NumbersGetter getB, const char *nameB, TypesGetter getTypes,
              const char *nameTypes, SolverRange &r) {
    r.a.resize(static_cast<size_t>(n));
    r.b.resize(static_cast<size_t>(n));
    r.types.resize(static_cast<size_t>(n));
    int rc = readNames(p, nameType, n, r.names);
    if (rc == 0) rc = zlvoapi::CallLib(getA, nameA, p, r.a.data(), 0, n - 1);
    if (rc == 0) rc = zlvoapi::CallLib(getB, nameB, p, r.b.data(), 0, n - 1);
    if (rc == 0) rc = zlvoapi::CallLib(getTypes, nameTypes, p, r.types.data(), 0, n - 1);
    return rc;
}

// Makes one unlinked variable per solver column, with the solver's name, bounds and type. All
// solver data is read before the first object is made, so a failed read leaves the problem's list
// and map as they were.
int rebuildColumns(problem_s *p, int n) {
    SolverRange r;
    int rc = readRange(p, kNamesCols, n, ZLVOgetlb, "ZLVOgetlb", ZLVOgetub, "ZLVOgetub",
                       ZLVOgetcoltype, "ZLVOgetcoltype", r);
    if (rc != 0) return rc;
    const std::vector<nb::object> &names = r.names;
    const std::vector<double> &lb = r.a, &ub = r.b;
    const std::vector<char> &types = r.types;
    // The serials of one rebuild are consecutive.
    const uint64_t first = zpr_py_env.nextVarSerial;
    // The whole block is reserved before any object is made. With the counter at 100 and 3
    // columns, the variables get 100, 101 and 102 and the counter moves to 103. Serials of a
    // rebuild that fails halfway are not handed out again.
    zpr_py_env.nextVarSerial += static_cast<uint64_t>(n);
    for (int i = 0; i < n; ++i) {
        const size_t k = static_cast<size_t>(i);
        nb::object o = nb::steal(var_new(&zelvo_varType, nullptr, nullptr));
        if (!o.is_valid()) return -1;
        var_s *v = reinterpret_cast<var_s *>(o.ptr());
        const uint64_t serial = first + k;
        // The object stores 48 bits of the serial: the lower 32 here and the next 16 in `high`.
        // Both must be set before the object is mapped.
        v->low = static_cast<uint32_t>(serial);
        v->high = static_cast<uint16_t>(serial >> 32);
        if (set_var_name(v, names[k].ptr()) != 0) return -1;
        set_var_lbound_unlinked(v, lb[k]);
        set_var_ubound_unlinked(v, ub[k]);
        set_var_type_unlinked(v, coltype_to_vartype(types[k]));
        if (appendAndMap(p, ZPY_KIND_VAR, o.ptr(), i, "Could not amend variable map") != 0)
            return -1;
    }
    return 0;
}

// Makes one unlinked constraint per solver row, from the row's type, right-hand side, range and
// name.
int rebuildRows(problem_s *p, int n) {
    SolverRange r;
    int rc = readRange(p, kNamesRows, n, ZLVOgetrhs, "ZLVOgetrhs", ZLVOgetrhsrange,
                       "ZLVOgetrhsrange", ZLVOgetrowtype, "ZLVOgetrowtype", r);
    if (rc != 0) return rc;
    const std::vector<nb::object> &names = r.names;
    const std::vector<double> &rhs = r.a, &rng = r.b;
    const std::vector<char> &types = r.types;
    for (int i = 0; i < n; ++i) {
        const size_t k = static_cast<size_t>(i);
        int type = 0;
        switch (types[k]) {
            case 'L': type = ZPY_CONTYPE_LEQ; break;
            case 'G': type = ZPY_CONTYPE_GEQ; break;
            case 'E': type = ZPY_CONTYPE_EQ; break;
            case 'R': type = ZPY_CONTYPE_RNG; break;
            // A free row is kept as a constraint without bounds.
            case 'N': type = ZPY_CONTYPE_FREE; break;
            default:
                PyErr_Format(zpy_interf_exc, "Unexpected constraint type %c in row %d", types[k],
                             i);
                return -1;
        }
        double lb = 0, ub = 0;
        // The solver describes a row by type, right-hand side and range, while the object holds a
        // lower and an upper bound.
        calc_constraint_bounds(type, rhs[k], rng[k], &lb, &ub);
        nb::object o = nb::steal(constraint_new(&zelvo_constraintType, nullptr, nullptr));
        if (!o.is_valid()) return -1;
        constraint_s *c = reinterpret_cast<constraint_s *>(o.ptr());
        if (constraint_init_internal(c, lb, ub, nullptr, names[k].ptr()) != 0) return -1;
        // The serial is drawn after the initialisation has succeeded, so a failed one uses none
        // up.
        const uint64_t serial = zpr_py_env.nextConstraintSerial++;
        c->low = static_cast<uint32_t>(serial);
        c->high = static_cast<uint16_t>(serial >> 32);
        // The mode shows that the object carries a serial and not a row index; withdrawObjects
        // relies on it when it clears the map.
        zpy_con_setLinkMode(c, ZPY_CON_LINK_UNLINKED);
        if (appendAndMap(p, ZPY_KIND_CONSTRAINT, o.ptr(), i, "Could not amend constraint map") !=
            0)
            return -1;
    }
    return 0;
}

// Sets take a serial and their name; their members stay in the solver.
int rebuildSets(problem_s *p, int n) {
    std::vector<nb::object> names;
    int rc = readNames(p, kNamesSets, n, names);
    if (rc != 0) return rc;
    for (int i = 0; i < n; ++i) {
        nb::object o = nb::steal(sos_new(&zelvo_sosType, nullptr, nullptr));
        if (!o.is_valid()) return -1;
        sos_s *s = reinterpret_cast<sos_s *>(o.ptr());
        s->index = zpr_py_env.nextSosSerial++;
        s->type = 1;
        // The reference moves from the vector into the set, which owns the name from then on.
        s->name = names[static_cast<size_t>(i)].release().ptr();
        if (appendAndMap(p, ZPY_KIND_SOS, o.ptr(), i, "Could not amend SOS map") != 0) return -1;
    }
    return 0;
}

}  // namespace

// Returns a reference to the problem's field, not a copy of the pointer, because mapSerial creates
// the map through it and withdrawObjects frees it. Any kind other than variable or constraint
// means sets.
rowcolmap *&zpy_unlinkedMapOf(problem_s *p, int kind) {
    return kind == ZPY_KIND_VAR          ? p->unlinkedVars
           : kind == ZPY_KIND_CONSTRAINT ? p->unlinkedConstraints
                                         : p->unlinkedSos;
}

// The list is borrowed from the problem. Its kinds match those of zpy_unlinkedMapOf, including
// sets as the fallback.
PyObject *zpy_objectListOf(problem_s *p, int kind) {
    return kind == ZPY_KIND_VAR ? p->vars : kind == ZPY_KIND_CONSTRAINT ? p->constraints : p->sos;
}

// The order of the tests picks the message: the deleted mark is a non-null owner and would
// otherwise be reported as linked. Serial 0 stands for a variable that was never initialised.
int check_can_add_unlinked_var(const var_s *v, bool warnShared) {
    if (v->owner == ZPY_DELETED) return modelError("Deleted variables cannot be re-used");
    if (v->owner) return modelError("Linked variables cannot be added to another problem");
    if (zpy_var_number(v) == 0) return modelError("Variable is not initialized");
    // A nonzero result means that the warning became an exception, for example through a warnings
    // filter, and the variable is then refused.
    if (warnShared && isAdded(v) &&
        warnDeprec(9, 5, "do not share variables between several problems") != 0)
        return -1;
    return 0;
}

// Adds existing variables as columns, all or none. The walk collects and registers them,
// sendColumns passes them on together, and any failure is undone by columns, marks, list and map.
PyObject *addUnlinkedVars(problem_s *p, PyObject *args) {
    if (hasLinkedObjects(p)) {
        modelError("Cannot use problem.addVariable to add existing variables to the problem");
        return nullptr;
    }
    // New columns go before a nonlinear objective's transfer column.
    NlObjectiveLift lift(p);
    if (!lift.ok()) return nullptr;
    // The base must be read after the lift: it is the index that the first new column will get.
    // `lift` lives until the function returns, so the undoing also runs with it in place.
    ColumnBatch b;
    if (zpy_readCount(p, ZLVO_ORIGINALCOLS, &b.base) != 0) {
        setZlvoErrIfNull(self(p), nullptr);
        return nullptr;
    }
    if (PyTuple_GET_SIZE(args) == 0) {
        if (warnDeprec(9, 5,
                       "problem.addVariable() with no arguments on an unlinked problem has no "
                       "effect") != 0)
            return nullptr;
        Py_RETURN_NONE;
    }
    // The list length and whether a map existed are noted before the walk, as withdrawObjects
    // needs both to return to this state.
    const Py_ssize_t keep = PyList_GET_SIZE(p->vars);
    const bool hadMap = p->unlinkedVars != nullptr;
    int rc = forEachNestedObject(p, args, addUnlinkedVarToBatch, &b, 32);
    bool sent = false;
    if (rc == 0 && b.count() > 0) {
        // Set before the call because sendColumns can fail after the solver has taken the columns.
        // deleteFrom reads the count again, so it also fits a failure before that.
        sent = true;
        rc = sendColumns(p, b);
    }
    if (rc == 0) Py_RETURN_NONE;
    // The error is completed first; the undoing steps below then carry it through unchanged.
    setZlvoErrIfNull(self(p), nullptr);
    // Nothing of the call stays: its columns, objects, serials and added marks go.
    if (sent) deleteFrom(p, ZPY_KIND_VAR, b.base, ZLVO_ORIGINALCOLS);
    // This clears just the added bit and leaves the type in the other bits: 0x0A becomes 0x02. It
    // runs before withdrawObjects, which may drop the references that keep the variables alive.
    for (var_s *v : b.marked) v->type = static_cast<uint8_t>(v->type & ~kAddedMark);
    withdrawObjects(p, ZPY_KIND_VAR, keep, hadMap);
    return nullptr;
}

// Adds existing sets, all or none. The walk sends them one by one, so undoing means deleting the
// sets from the earlier count on and then taking the objects back.
PyObject *addSOSObjects(problem_s *p, PyObject *args, PyObject *kwargs) {
    if (hasLinkedObjects(p)) {
        modelError("Cannot use problem.addSOS to add an existing SOS to the problem");
        return nullptr;
    }
    static char *noKeywords[] = {nullptr};
    nb::object empty = nb::steal(PyTuple_New(0));
    // An empty format with an empty tuple accepts no keyword at all, so an unexpected one raises
    // TypeError instead of being ignored.
    if (!empty.is_valid() ||
        !PyArg_ParseTupleAndKeywords(empty.ptr(), kwargs, "", noKeywords))
        return nullptr;
    int first = 0;
    if (zpy_readCount(p, ZLVO_ORIGINALSETS, &first) != 0) {
        setZlvoErrIfNull(self(p), nullptr);
        return nullptr;
    }
    const Py_ssize_t keep = PyList_GET_SIZE(p->sos);
    const bool hadMap = p->unlinkedSos != nullptr;
    if (forEachNestedObject(p, args, addUnlinkedSOS, nullptr, 32) == 0) Py_RETURN_NONE;
    setZlvoErrIfNull(self(p), nullptr);
    // With 2 sets before the call and 3 added before the failure, sets 2, 3 and 4 are deleted. The
    // solver's sets go first, then the objects and their serials.
    deleteFrom(p, ZPY_KIND_SOS, first, ZLVO_ORIGINALSETS);
    withdrawObjects(p, ZPY_KIND_SOS, keep, hadMap);
    return nullptr;
}

// Works from solver indices rather than from objects, so the deleted objects themselves are not
// needed here.
void zpy_unmapDeleted(problem_s *p, int kind, const std::vector<int> &sorted) {
    rowcolmap_dropIndices(zpy_unlinkedMapOf(p, kind), sorted.data(), sorted.size());
}

// Makes fresh unlinked objects for all that the solver holds after a read. The three counts are
// read before any object is made, and empty kinds are skipped because the range reads need a last
// index of at least 0. Objects made before a later step fails are not withdrawn here.
int zpy_rebuildUnlinkedObjects(problem_s *p) {
    int cols = 0, rows = 0, sets = 0;
    int rc = zpy_readCount(p, ZLVO_ORIGINALCOLS, &cols);
    if (rc == 0) rc = zpy_readCount(p, ZLVO_ORIGINALROWS, &rows);
    if (rc == 0) rc = zpy_readCount(p, ZLVO_ORIGINALSETS, &sets);
    if (rc == 0 && cols > 0) rc = rebuildColumns(p, cols);
    if (rc == 0 && rows > 0) rc = rebuildRows(p, rows);
    if (rc == 0 && sets > 0) rc = rebuildSets(p, sets);
    if (rc == 0) rc = zpy_readNonlinearRowCount(p);
    if (rc != 0) setZlvoErrIfNull(self(p), nullptr);
    return rc;
}

// ---- services of the deprecated builders -------------------------------------------------

int zpy_addSetObjects(problem_s *p, int count, bool unlinked) {
    // Both branches below number the sets from 0, so the call suits a problem whose set list is
    // still empty.
    if (count < 1) return 0;
    if (unlinked) {
        const int rc = rebuildSets(p, count);
        if (rc != 0) setZlvoErrIfNull(self(p), nullptr);
        return rc;
    }
    for (int i = 0; i < count; ++i) {
        // A linked set carries its index itself, so it goes on the list without a map entry.
        nb::object o = nb::steal(zpy_newLinkedSos(p, i));
        if (!o.is_valid() || PyList_Append(p->sos, o.ptr()) != 0) return -1;
    }
    return 0;
}

// Settles the mode of a builder call. Without an argument the problem's present state decides;
// True is refused once linked objects exist, and False once unlinked maps exist. On -1 an
// exception is set and `flag` is left as it was.
int zpy_checkUnlinkedArg(problem_s *p, PyObject *unlinked, bool *flag) {
    if (unlinked == nullptr || unlinked == Py_None) {
        *flag = zpy_hasUnlinkedMaps(p);
        return 0;
    }
    // Just the two Boolean objects are accepted; 1 and 0 are refused.
    if (!PyBool_Check(unlinked)) return modelError("The unlinked argument must be a Boolean value");
    if (unlinked == Py_True) {
        if (hasLinkedObjects(p))
            return modelError(
                "Argument unlinked=True not permitted: the problem already contains linked "
                "objects");
        // If the warning is turned into an exception, the call ends before the flag is set.
        if (warnDeprec(9, 5, "unlinked variables and constraints are deprecated") != 0) return -1;
        *flag = true;
        return 0;
    }
    if (zpy_hasUnlinkedMaps(p))
        return modelError(
            "Argument unlinked=False not permitted: the problem already contains unlinked "
            "objects");
    *flag = false;
    return 0;
}

// Notes the list's length and whether the map exists, so it must be constructed before the builder
// makes its first object. Unless commit() is called, the destructor takes back what was added
// since.
NewObjectsGuard::NewObjectsGuard(problem_s *p, int kind)
    : p_(p), kind_(kind), keep_(PyList_GET_SIZE(zpy_objectListOf(p, kind))),
      hadMap_(zpy_unlinkedMapOf(p, kind) != nullptr) {
    // Variables and constraints also get a lift of the nonlinear objective for as long as the
    // guard lives; sets go without one.
    if (kind != ZPY_KIND_SOS) lift_ = std::make_unique<NlObjectiveLift>(p);
}

NewObjectsGuard::~NewObjectsGuard() {
    // Takes back the objects and their serials, not the solver's rows or columns. A pending error
    // survives. The lift is a member, so it is released after this body has run.
    if (!committed_) withdrawObjects(p_, kind_, keep_, hadMap_);
}

bool NewObjectsGuard::ok() const {
    // To be tested after construction, since a constructor has no return value to report a failed
    // lift; without a lift there is nothing to fail.
    return !lift_ || lift_->ok();
}

void NewObjectsGuard::commit() {
    // To be called as the last step, once nothing that can fail is left.
    committed_ = true;
}

// Makes the objects for rows `first` to first + count - 1. With first 5 and count 3 these are rows
// 5, 6 and 7, and names[0] belongs to row 5. On a failure the objects made so far stay on the
// list, which is the case NewObjectsGuard covers. Names are used in unlinked mode; a linked
// constraint gets just its row index.
int zpy_addRowsAsConstraints(problem_s *p, PyObject *names, int first, int count, bool unlinked) {
    for (int i = 0; i < count; ++i) {
        nb::object o;
        if (unlinked) {
            nb::object name;
            if (names && names != Py_None) {
                // Any sequence will do; one that is too short raises IndexError here.
                name = nb::steal(PySequence_GetItem(names, i));
                if (!name.is_valid()) return -1;
            }
            o = nb::steal(constraint_new(&zelvo_constraintType, nullptr, nullptr));
            if (!o.is_valid()) return -1;
            constraint_s *c = reinterpret_cast<constraint_s *>(o.ptr());
            // The object starts without finite bounds, whatever the row in the solver has.
            if (constraint_init_internal(c, -ZLVO_INFINITY, ZLVO_INFINITY, nullptr,
                                         name.is_valid() ? name.ptr() : nullptr) != 0)
                return -1;
            const uint64_t serial = zpr_py_env.nextConstraintSerial++;
            c->low = static_cast<uint32_t>(serial);
            c->high = static_cast<uint16_t>(serial >> 32);
            zpy_con_setLinkMode(c, ZPY_CON_LINK_UNLINKED);
        } else {
            o = nb::steal(zpy_newLinkedConstraint(p, first + i));
            if (!o.is_valid()) return -1;
        }
        // The list takes its own reference, so `o` may go at the end of the round. The map entry
        // comes after it and is made for unlinked objects alone.
        if (PyList_Append(p->constraints, o.ptr()) != 0) return -1;
        if (unlinked && mapSerial(p, ZPY_KIND_CONSTRAINT, serialOf(o.ptr(), ZPY_KIND_CONSTRAINT),
                                  first + i, "Internal error -- Could not amend constraint map",
                                  true) != 0)
            return -1;
    }
    return 0;
}

// Makes the objects for columns `first` to first + count - 1. In unlinked mode the type comes from
// the types list if there is one, otherwise from the entity arrays, and otherwise stays as var_new
// left it. Linked variables get just their column index, though the lengths of both lists are
// checked in either mode.
int zpy_addColsAsVariables(problem_s *p, PyObject *names, PyObject *types, int nent,
                           const int *entind, const char *entletters, const double *entlimits,
                           int first, int count, bool unlinked) {
    if (names == Py_None) names = nullptr;
    if (types == Py_None) types = nullptr;
    // The lengths are tested before the early return below, so one name with a count of 0 is still
    // an error.
    if (names && (!PyList_Check(names) || PyList_GET_SIZE(names) != count))
        return modelError("Incorrect length of variable name list");
    if (types && (!PyList_Check(types) || PyList_GET_SIZE(types) != count))
        return modelError("Incorrect length of variable type list");
    if (count < 1) return 0;
    // Copies that hold every element for the loop, whatever happens to the caller's lists.
    nb::object nameList, typeList;
    if (names) {
        nameList = nb::steal(PySequence_List(names));
        if (!nameList.is_valid()) return -1;
        names = nameList.ptr();
    }
    if (types) {
        typeList = nb::steal(PySequence_List(types));
        if (!typeList.is_valid()) return -1;
        types = typeList.ptr();
    }
    // Letters and thresholds of every column from the entity arrays (when no types list).
    std::vector<char> letters;
    std::vector<double> limits;
    // A types list takes precedence: the entity arrays are then not read at all, and no thresholds
    // are taken from them.
    if (unlinked && !types && entletters) {
        // Columns without an entity stay 'C'. With count 3 and one entity of letter 'I' at index
        // 2, the letters become C, C, I.
        letters.assign(static_cast<size_t>(count), 'C');
        // Minus infinity marks a column for which no threshold was given; the loop below tests for
        // it.
        if (entlimits) limits.assign(static_cast<size_t>(count), -ZLVO_INFINITY);
        for (int k = 0; k < nent; ++k) {
            // The index is relative to this call's columns, not to the problem: with first 10, an
            // entry of 2 means column 12. If an index occurs twice, the later entry wins.
            const int j = entind[k];
            if (j < 0 || j >= count) {
                PyErr_Format(zpy_interf_exc, "Invalid column index %d", j);
                return -1;
            }
            letters[static_cast<size_t>(j)] = entletters[k];
            if (entlimits) limits[static_cast<size_t>(j)] = entlimits[k];
        }
    }
    for (int i = 0; i < count; ++i) {
        const size_t k = static_cast<size_t>(i);
        nb::object o;
        if (unlinked) {
            o = nb::steal(var_new(&zelvo_varType, nullptr, nullptr));
            if (!o.is_valid()) return -1;
            var_s *v = reinterpret_cast<var_s *>(o.ptr());
            // The serial is stored before the object is mapped, since serialOf reads it back from
            // the two fields.
            const uint64_t serial = zpr_py_env.nextVarSerial++;
            v->low = static_cast<uint32_t>(serial);
            v->high = static_cast<uint16_t>(serial >> 32);
            if (names && set_var_name(v, PyList_GET_ITEM(names, i)) != 0) return -1;
            // Zero means that no type was given, and the type set by var_new is kept.
            char letter = 0;
            if (types) {
                PyObject *t = PyList_GET_ITEM(types, i);
                if (!PyUnicode_Check(t)) {
                    PyErr_SetString(PyExc_TypeError, "variable types must be one-character str");
                    return -1;
                }
                // An empty or longer string is not a letter of the table.
                letter = PyUnicode_GET_LENGTH(t) == 1
                             ? static_cast<char>(PyUnicode_READ_CHAR(t, 0) < 128
                                                     ? PyUnicode_READ_CHAR(t, 0)
                                                     : 0)
                             : 0;
                // Characters beyond ASCII arrive here as 0 as well. A plain narrowing would turn
                // code 0x142 into 0x42, the letter 'B', and accept it.
                if (!letter) return modelError("Incorrect variable type");
            } else if (!letters.empty()) {
                letter = letters[k];
                // Thresholds come from the entity arrays, so columns that had no entry keep the
                // default of the new variable.
                if (!limits.empty() && limits[k] > -ZLVO_INFINITY)
                    set_var_thold_unlinked(v, limits[k]);
            }
            if (letter) {
                // Letters from the entity arrays pass the same test as those from the types list.
                // The test for a nonzero letter is needed because strchr also finds the
                // terminating NUL.
                if (!std::strchr("BCIPRS", letter)) return modelError("Incorrect variable type");
                set_var_type_unlinked(v, coltype_to_vartype(letter));
            }
        } else {
            o = nb::steal(zpy_newLinkedVar(p, first + i));
            if (!o.is_valid()) return -1;
        }
        // List first, then map, as in addUnlinkedVarToBatch, so that a failed mapping still leaves
        // the object where withdrawObjects looks for it.
        if (PyList_Append(p->vars, o.ptr()) != 0) return -1;
        if (unlinked && mapSerial(p, ZPY_KIND_VAR, serialOf(o.ptr(), ZPY_KIND_VAR), first + i,
                                  "Could not amend variable map") != 0)
            return -1;
    }
    return 0;
}
