// The linked-object registry: element i of a problem's object list is the object of index i.
#include <nanobind/nanobind.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "model/model.h"
#include "problem/convert.h"
#include "problem/nlobjective.h"
#include "problem/problem.h"
#include "runtime/env.h"
#include "runtime/errors.h"
#include "runtime/helpers.h"

namespace {

// Creates the Python objects that stand for a problem's columns, rows and sets, and keeps each
// linked object's stored index equal to its place in the list that holds it. A manager appends new
// objects behind its committed length, and its destructor cuts them off again unless commit() ran.
// Deletion compacts a list in one pass and renumbers the survivors. Objects point to their problem
// without taking a reference here. A non-null unlinked map switches its kind to serial numbers, so
// the tests for linked objects look at list and map together.
PyObject *allocObject(PyTypeObject *type) {
    return type->tp_alloc(type, 0);
}

}  // namespace

// Removes the last n entries by deleting a slice. A larger n is cut to the length, so asking for 5
// from a list of 3 empties it, while zero or less succeeds without touching the list.
int zpy_shrinkList(PyObject *list, Py_ssize_t n) {
    Py_ssize_t len = PyList_GET_SIZE(list);
    if (n <= 0) return 0;
    if (n > len) n = len;
    return PyList_SetSlice(list, len - n, len, nullptr);
}

PyObject *zpy_newLinkedVar(problem_s *p, int col) {
    // The class is static, not collected and has no items: the generic allocator would do just
    // this, with the fields cleared first and written again after. var_dealloc frees it through
    // the class's tp_free, which pairs with PyObject_Malloc.
    static_assert(sizeof(var_s) == sizeof(PyObject) + sizeof(problem_s *) + 8,
                  "every field of var_s is written below");
    void *mem = PyObject_Malloc(sizeof(var_s));
    if (!mem) return PyErr_NoMemory();
    var_s *v = static_cast<var_s *>(mem);
    v->owner = p;
    v->low = static_cast<uint32_t>(col);
    v->high = 0;
    v->flags = 0;
    v->type = 0;
    // Sets the type and a reference count of one, so the caller gets a new reference.
    return PyObject_Init(static_cast<PyObject *>(mem), &zelvo_varType);
}

PyObject *zpy_newLinkedConstraint(problem_s *p, int row) {
    PyObject *o = allocObject(&zelvo_constraintType);
    if (!o) return nullptr;
    constraint_s *c = reinterpret_cast<constraint_s *>(o);
    c->owner = p;
    c->low = static_cast<uint32_t>(row);
    c->high = 0;
    // The mode decides how low and high are read: a row number when linked, the two halves of a
    // 64-bit serial when unlinked.
    zpy_con_setLinkMode(c, ZPY_CON_LINK_LINKED);
    return o;
}

PyObject *zpy_newLinkedSos(problem_s *p, int set) {
    PyObject *o = allocObject(&zelvo_sosType);
    if (!o) return nullptr;
    sos_s *s = reinterpret_cast<sos_s *>(o);
    s->owner = p;
    // Going through uint32_t keeps the upper 32 bits zero; a direct widening of a negative int
    // would set them.
    s->index = static_cast<uint64_t>(static_cast<uint32_t>(set));
    return o;
}

// One existing map is enough, even an empty one: the pointers are tested, not the sizes.
bool zpy_hasUnlinkedMaps(const problem_s *p) {
    return p->unlinkedVars || p->unlinkedConstraints || p->unlinkedSos;
}

// Each kind is judged alone: three variables without a variable map count as linked, while the
// same list beside a map does not.
bool hasLinkedObjects(const problem_s *p) {
    auto nonEmpty = [](PyObject *l) { return l && PyList_GET_SIZE(l) > 0; };
    return (nonEmpty(p->vars) && !p->unlinkedVars) ||
           (nonEmpty(p->constraints) && !p->unlinkedConstraints) ||
           (nonEmpty(p->sos) && !p->unlinkedSos);
}

// Python code may still hold the object after its deletion, so the owner is replaced by a marker
// that lookups such as zpy_memberColumn refuse. Kind 0 is a variable, 1 a constraint, and other
// values mean SOS.
void zpy_markObjDeleted(PyObject *obj, int kind) {
    if (kind == 0) {
        var_s *v = reinterpret_cast<var_s *>(obj);
        v->owner = ZPY_DELETED;
        v->low = 0;
        v->high = 0;
    } else if (kind == 1) {
        constraint_s *c = reinterpret_cast<constraint_s *>(obj);
        c->owner = ZPY_DELETED;
        c->low = 0;
        c->high = 0;
        zpy_con_setLinkMode(c, ZPY_CON_LINK_LINKED);
    } else {
        sos_s *s = reinterpret_cast<sos_s *>(obj);
        s->owner = ZPY_DELETED;
        s->index = 0;
    }
}

// Rewrites the position alone. The owner stays as it is, so the object must already belong to the
// right problem.
void zpy_setObjIndex(PyObject *obj, int kind, int index) {
    if (kind == 0) {
        var_s *v = reinterpret_cast<var_s *>(obj);
        v->low = static_cast<uint32_t>(index);
        v->high = 0;
    } else if (kind == 1) {
        constraint_s *c = reinterpret_cast<constraint_s *>(obj);
        c->low = static_cast<uint32_t>(index);
        c->high = 0;
        zpy_con_setLinkMode(c, ZPY_CON_LINK_LINKED);
    } else {
        reinterpret_cast<sos_s *>(obj)->index = static_cast<uint64_t>(index);
    }
}

ModelObjManager::ModelObjManager(problem_s *p, PyObject *list)
    : problem_(p), list_(list), committed_(PyList_GET_SIZE(list)) {
    // Only variable and constraint lists need the lift, and only beside a nonlinear objective. If
    // it fails, the throw leaves the constructor before anything was appended, so there is nothing
    // to roll back.
    if (p->nlObjective && (list == p->vars || list == p->constraints)) {
        lift_ = std::make_unique<NlObjectiveLift>(p);
        if (!lift_->ok()) {
            lift_.reset();
            throw nanobind::python_error();
        }
    }
}

ModelObjManager::~ModelObjManager() {
    Py_ssize_t len = PyList_GET_SIZE(list_);
    // After commit() the lengths agree and nothing happens. With 5 committed and 7 present, the
    // last 2 are removed.
    if (len <= committed_) return;
    PyObject *et, *ev, *etb;
    // The pending error is set aside because the cut needs a clean error state and the PyErr_Clear
    // below would lose it.
    PyErr_Fetch(&et, &ev, &etb);
    if (zpy_shrinkList(list_, len - committed_) != 0) {
        PyErr_Clear();
        PyErr_WarnEx(PyExc_RuntimeWarning, "Failed to revert new model objects", 0);
    }
    // An error that was pending when the scope ended is the caller's to report.
    if (et) PyErr_Restore(et, ev, etb);
}

void ModelObjManager::addObjs(int n) {
    for (int k = 0; k < n; ++k) {
        // Numbering starts at the committed length: with 5 committed, three objects get 5, 6 and
        // 7. Call commit() before a second addObjs, or it would hand out 5 again.
        PyObject *o = create(problem_, static_cast<int>(committed_ + k));
        if (!o) throw nanobind::python_error();
        int rc = PyList_Append(list_, o);
        // The list took its own reference, so this one is dropped whether or not the append
        // worked.
        Py_DECREF(o);
        if (rc != 0) throw nanobind::python_error();
    }
}

void ModelObjManager::commit() {
    committed_ = PyList_GET_SIZE(list_);
}

PyObject *VarManager::create(problem_s *p, int index) {
    return zpy_newLinkedVar(p, index);
}
PyObject *ConstraintManager::create(problem_s *p, int index) {
    return zpy_newLinkedConstraint(p, index);
}
PyObject *SOSManager::create(problem_s *p, int index) {
    return zpy_newLinkedSos(p, index);
}

// Takes indices in any order. For A B C D E and {3, 1, 3} the sorted set is {1, 3}: C moves to
// slot 1, E to slot 2, and the length becomes 3. Without `linked` the objects are neither marked
// nor renumbered.
int zpy_delModelObjs(PyObject *list, const int *indices, size_t n, int kind, bool linked) {
    if (n == 0) return 0;
    std::vector<int> sorted(indices, indices + n);
    std::sort(sorted.begin(), sorted.end());
    // Repeated indices name one object; removing it twice would remove a neighbour.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // Releasing objects can run Python code, so the list is kept alive until the end.
    nanobind::object keep = nanobind::borrow(list);
    const Py_ssize_t len = PyList_GET_SIZE(list);
    // Negative indices are skipped here, and those past the end never match a position in the
    // loop.
    auto it = std::lower_bound(sorted.begin(), sorted.end(), 0);
    if (it == sorted.end() || *it >= len) return 0;
    // One pass from the first deleted position: survivors move down and take their new index,
    // deleted objects are marked and released by the list.
    Py_ssize_t w = *it;
    std::vector<PyObject *> gone;  // released once the list is whole again
    // Reserving now means push_back cannot reallocate, and so cannot throw, while the list has
    // empty slots.
    gone.reserve(sorted.size());
    for (Py_ssize_t r = w; r < len; ++r) {
        PyObject *o = PyList_GET_ITEM(list, r);
        if (it != sorted.end() && *it == r) {
            ++it;
            if (linked) zpy_markObjDeleted(o, kind);
            // PyList_SET_ITEM does not release the old entry; its reference passes to `gone`.
            PyList_SET_ITEM(list, r, nullptr);
            gone.push_back(o);
            continue;
        }
        if (linked) zpy_setObjIndex(o, kind, static_cast<int>(w));
        // The first position visited is a deleted one, so w stays below r for survivors and slot w
        // is already empty.
        PyList_SET_ITEM(list, r, nullptr);
        PyList_SET_ITEM(list, w, o);
        ++w;
    }
    // The tail holds only empty slots now: cutting it releases nothing.
    for (Py_ssize_t r = w; r < len; ++r) PyList_SET_ITEM(list, r, Py_NewRef(Py_None));
    int rc = zpy_shrinkList(list, static_cast<Py_ssize_t>(gone.size()));
    for (PyObject *o : gone) Py_DECREF(o);
    return rc;
}

// The deprecated unlinked mode keeps serial -> column maps; a problem without that map holds no
// unlinked variable.
int zpy_unlinkedVarColumn(const problem_s *p, uint64_t serial, int *column) {
    long idx = 0;
    // No message is set here; resolveOtherColumn words the refusal.
    if (!p || rowcolmap_get(p->unlinkedVars, serial, &idx) != 0) return -1;
    *column = static_cast<int>(idx);
    return 0;
}

PyObject *problem_getIndex(problem_s *p, PyObject *obj) {
    if (checkProblemIsInitialized(p) != 0) return nullptr;
    // Types are compared exactly, so an instance of a subclass is refused.
    PyTypeObject *t = Py_TYPE(obj);
    const char *kind = t == &zelvo_varType          ? "var"
                       : t == &zelvo_constraintType ? "constraint"
                       : t == &zelvo_sosType        ? "sos"
                                                    : nullptr;
    if (!kind) {
        PyErr_SetString(zpy_model_exc,
                        "Incorrect object(s) passed: need variable, constraint, or SOS");
        return nullptr;
    }
    auto linkedOnly = [](PyObject *list, const rowcolmap *map) {
        return list && PyList_GET_SIZE(list) > 0 && !map;
    };
    if (linkedOnly(p->vars, p->unlinkedVars) ||
        linkedOnly(p->constraints, p->unlinkedConstraints) || linkedOnly(p->sos, p->unlinkedSos)) {
        char text[64];
        std::snprintf(text, sizeof text, "use %s.index instead", kind);
        // A non-zero result means the warning was turned into an exception, which must reach the
        // caller.
        if (warnDeprec(9, 8, text) != 0) return nullptr;
    }
    int idx = -1;
    int rc = t == &zelvo_varType ? zpy_varColumn(p, reinterpret_cast<var_s *>(obj), &idx)
             : t == &zelvo_constraintType
                 ? zpy_constraintRow(p, reinterpret_cast<constraint_s *>(obj), &idx)
                 : zpy_sosIndex(p, reinterpret_cast<sos_s *>(obj), &idx);
    if (rc != 0) return nullptr;
    return PyLong_FromLong(idx);
}
