// The callback table of a problem, the registration methods' bodies and callback views.
#include "callbacks/registry.h"

#include "problem/controls.h"
#include "problem/convert.h"
#include "problem/errors.h"
#include "problem/gateway.h"
#include "runtime/entry.h"
#include "runtime/env.h"

namespace zpy::cb {

namespace {

// Items of a callback entry.
constexpr Py_ssize_t kEntryWeak = 0, kEntryCallable = 1, kEntryData = 2, kEntryPriority = 3;

int solverRefused(const problem_s *p, int kind, const char *format) {
    char buf[513];
    buf[0] = '\0';
    int code = 0;
    const int rc = zpy_cbKinds[kind].slp
                       ? (p->slpprob ? ZSLPgetlasterror(p->slpprob, &code, buf) : 1)
                       : (p->prob ? ZLVOgetlasterror(p->prob, buf) : 1);
    if (rc != 0 || buf[0] == '\0') std::strcpy(buf, "(error message not available)");
    buf[512] = '\0';
    PyErr_Clear();
    PyErr_Format(zpy_interf_exc, format, buf);
    return -1;
}

// A refusal by the solver is reported with its text; the busy error of a problem in use and
// an exception a callback raised during the call are kept as the gateway raised them.
bool replaceable(int code) {
    return code != ZLVO_RC_INUSE && code != zlvoapi::ZPY_RC_PYERROR;
}

// The kind list of `kind` in the table (a borrowed reference), created when absent.
PyObject *kindList(PyObject *table, PyObject *key) {
    PyObject *list = PyDict_GetItemWithError(table, key);
    if (list || PyErr_Occurred()) return list;
    PyObject *fresh = PyList_New(0);
    if (!fresh) return nullptr;
    int rc = PyDict_SetItem(table, key, fresh);
    Py_DECREF(fresh);
    return rc == 0 ? fresh : nullptr;
}

}  // namespace

int noNonlinearHandle() {
    PyErr_SetString(zpy_interf_exc, "Callback function cannot be set: the problem has no "
                                    "nonlinear layer");
    return zlvoapi::ZPY_RC_PYERROR;
}

int addCallbackToList(problem_s *p, int kind, PyObject *callable, PyObject *data, int priority) {
    if (kind < 0 || kind >= kNumKinds) {
        PyErr_SetString(zpy_interf_exc, "Incorrect callback function");
        return -1;
    }
    // Registrations made through a view belong to the user's problem: its table keeps the
    // entry alive for as long as the solver (the view's handle) may call it.
    problem_s *owner = registryOwner(p);
    if (!owner->callbacks) {
        PyErr_SetString(zpy_model_exc, "Problem is not initialized");
        return -1;
    }
    PyObject *key = PyLong_FromLong(kind);
    if (!key) return -1;
    PyObject *entry = PyList_New(4);
    PyObject *weak = PyWeakref_NewRef(reinterpret_cast<PyObject *>(owner), nullptr);
    PyObject *prio = PyLong_FromLong(priority);
    if (!entry || !weak || !prio) {
        Py_XDECREF(entry), Py_XDECREF(weak), Py_XDECREF(prio), Py_DECREF(key);
        return -1;
    }
    PyList_SET_ITEM(entry, kEntryWeak, weak);
    PyList_SET_ITEM(entry, kEntryCallable, Py_NewRef(callable));
    PyList_SET_ITEM(entry, kEntryData, Py_NewRef(data));
    PyList_SET_ITEM(entry, kEntryPriority, prio);
    // The kind's list is made only once the solver took the registration: a refused one leaves
    // the table as it was.
    if (int code = zpy_cbKinds[kind].add(p, entry, priority)) {
        if (replaceable(code))
            solverRefused(p, kind, "Callback function cannot be set due to: %s");
        Py_DECREF(entry), Py_DECREF(key);
        return -1;
    }
    // Looked up after the solver call, which ran without the interpreter lock: the entry goes
    // into the table's current list, so it cannot die while registered.
    PyObject *list = kindList(owner->callbacks, key);
    Py_DECREF(key);
    int rc = list ? PyList_Append(list, entry) : -1;
    if (rc != 0) {
        // Without a place in the table the solver must not keep the entry.
        PyObject *et, *ev, *etb;
        PyErr_Fetch(&et, &ev, &etb);
        if (zpy_cbKinds[kind].remove) zpy_cbKinds[kind].remove(p, entry);
        PyErr_Clear();
        PyErr_Restore(et, ev, etb);
    }
    Py_DECREF(entry);
    return rc;
}

int removeCallbackFromList(problem_s *p, int kind, PyObject *callable, PyObject *data) {
    if (kind < 0 || kind >= kNumKinds || !zpy_cbKinds[kind].remove) {
        PyErr_SetString(zpy_interf_exc, "Incorrect callback function");
        return -1;
    }
    if (callable == Py_None) callable = nullptr;
    if (data == Py_None) data = nullptr;
    problem_s *owner = registryOwner(p);
    if (!owner->callbacks) {
        PyErr_SetString(zpy_model_exc, "Problem is not initialized");
        return -1;
    }
    PyObject *key = PyLong_FromLong(kind);
    if (!key) return -1;
    PyObject *list = PyDict_GetItemWithError(owner->callbacks, key);
    if (!list) {
        Py_DECREF(key);
        if (PyErr_Occurred()) return -1;
        if (callable) {
            PyErr_SetString(zpy_interf_exc, "Cannot remove callback from an empty set");
            return -1;
        }
        return 0;
    }
    Py_INCREF(list);
    bool removed = false;
    int rc = 0;
    for (Py_ssize_t i = PyList_GET_SIZE(list) - 1; i >= 0 && rc == 0; --i) {
        if (i >= PyList_GET_SIZE(list)) continue;
        PyObject *entry = PyList_GET_ITEM(list, i);
        if (!PyList_Check(entry) || PyList_GET_SIZE(entry) < 3) {
            PyErr_SetString(zpy_interf_exc, "Incorrect data stored in callback");
            rc = -1;
            break;
        }
        if (callable && PyList_GET_ITEM(entry, kEntryCallable) != callable) continue;
        if (data && PyList_GET_ITEM(entry, kEntryData) != data) continue;
        Py_INCREF(entry);
        if (int code = zpy_cbKinds[kind].remove(p, entry)) {
            if (replaceable(code))
                solverRefused(p, kind, "Callback function cannot be removed due to: %s");
            rc = -1;
        } else if (PySequence_DelItem(list, i) != 0) {
            rc = -1;
        } else {
            removed = true;
        }
        Py_DECREF(entry);
    }
    if (rc == 0 && (PyList_GET_SIZE(list) == 0 || (!callable && !data))) {
        if (PyDict_GetItemWithError(owner->callbacks, key) == list &&
            PyDict_DelItem(owner->callbacks, key) != 0)
            rc = -1;
    }
    Py_DECREF(list);
    Py_DECREF(key);
    if (rc != 0) return -1;
    if (removed || (!callable && !data)) return 0;
    PyErr_SetString(zpy_interf_exc, "Callback not found");
    return -1;
}

int copyCallbacks(problem_s *dst, problem_s *src) {
    if (!src->callbacks) return 0;
    for (int kind = 0; kind < kNumKinds; ++kind) {
        PyObject *key = PyLong_FromLong(kind);
        if (!key) return -1;
        PyObject *list = PyDict_GetItemWithError(src->callbacks, key);
        Py_DECREF(key);
        if (!list) {
            if (PyErr_Occurred()) return -1;
            continue;
        }
        Py_INCREF(list);
        const Py_ssize_t n = PyList_GET_SIZE(list);
        for (Py_ssize_t i = 0; i < n && i < PyList_GET_SIZE(list); ++i) {
            PyObject *e = PyList_GET_ITEM(list, i);
            if (!PyList_Check(e) || PyList_GET_SIZE(e) < 4) {
                Py_DECREF(list);
                PyErr_SetString(zpy_interf_exc, "Invalid callback to be copied");
                return -1;
            }
            PyObject *callable = Py_NewRef(PyList_GET_ITEM(e, kEntryCallable));
            PyObject *data = Py_NewRef(PyList_GET_ITEM(e, kEntryData));
            int prio = int(PyLong_AsLong(PyList_GET_ITEM(e, kEntryPriority)));
            int rc = PyErr_Occurred() ? -1 : addCallbackToList(dst, kind, callable, data, prio);
            Py_DECREF(callable), Py_DECREF(data);
            if (rc != 0) {
                Py_DECREF(list);
                return -1;
            }
        }
        Py_DECREF(list);
    }
    return 0;
}

// ---- views ---------------------------------------------------------------------------------

namespace {

// Views nobody kept after their call, ready for the next call: a callback such as lplog
// runs once per simplex iteration, and a view is a problem object. Only a view that no one else references is kept, so no object the user may
// still hold ever comes back to life. Guarded by the interpreter lock.
constexpr int kSpareViews = 4;
problem_s *spareViews[kSpareViews];
int numSpareViews = 0;

problem_s *takeSpareView() {
    return numSpareViews > 0 ? spareViews[--numSpareViews] : nullptr;
}

}  // namespace

int ViewHolder::create(problem_s *parent, ZLVOprob handle) {
    release();
    problem_s *v = takeSpareView();
    if (!v) {
        PyObject *empty = PyTuple_New(0);
        PyObject *obj =
            empty ? zelvo_problemType.tp_new(&zelvo_problemType, empty, nullptr) : nullptr;
        Py_XDECREF(empty);
        v = reinterpret_cast<problem_s *>(obj);
    }
    if (v) {
        view_ = v;
        v->prob = handle;
        v->slpprob = nullptr;
        v->parent = parent;
        Py_INCREF(reinterpret_cast<PyObject *>(parent));
        v->vars = Py_XNewRef(parent->vars);
        v->constraints = Py_XNewRef(parent->constraints);
        v->sos = Py_XNewRef(parent->sos);
        v->outputFlag = parent->outputFlag;
        v->cachedParam = -1;
        v->nlConstraintCount = 0;
        v->nlObjective = 0;
        v->objTransferCol = -1;
        v->objTransferRow = -1;
        // Its parameter objects are made when the callback reads them.
        v->paramState = ZPY_PARAMS_LIVE;
        bool ok = rowcolmap_copy(&v->unlinkedVars, parent->unlinkedVars) == 0 &&
                  rowcolmap_copy(&v->unlinkedConstraints, parent->unlinkedConstraints) == 0 &&
                  rowcolmap_copy(&v->unlinkedSos, parent->unlinkedSos) == 0;
        // Registrations made through a view go to the parent's table; the view's own table
        // only marks it initialised.
        if (ok && !v->callbacks) v->callbacks = PyDict_New();
        if (ok && v->callbacks) return 0;
    }
    release();
    PyErr_Clear();
    PyErr_SetString(zpy_interf_exc, "Cannot create problem wrapper for callback");
    return -1;
}

void ViewHolder::release() {
    problem_s *v = view_;
    if (!v) return;
    view_ = nullptr;
    problem_freebranchobjs(v);
    rowcolmap_free(&v->unlinkedVars);
    rowcolmap_free(&v->unlinkedConstraints);
    rowcolmap_free(&v->unlinkedSos);
    PyObject *parent = reinterpret_cast<PyObject *>(v->parent);
    v->parent = nullptr;
    Py_CLEAR(v->vars);
    Py_CLEAR(v->constraints);
    Py_CLEAR(v->sos);
    v->prob = nullptr;
    v->slpprob = nullptr;
    // Parameter objects taken from the view must not reach its handle after the call: each
    // lets go of the view (they hold their problem).
    problem_releaseParamObjects(v);
    // Kept for the next call only when nothing else can reach the view.
    const bool keep = Py_REFCNT(reinterpret_cast<PyObject *>(v)) == 1 && !v->weakrefs &&
                      !v->dict && !v->userFuncs && numSpareViews < kSpareViews;
    if (keep) {
        spareViews[numSpareViews++] = v;
    } else {
        Py_CLEAR(v->callbacks);
        Py_DECREF(reinterpret_cast<PyObject *>(v));
    }
    Py_XDECREF(parent);
}

}  // namespace zpy::cb

// ---- the registration methods' bodies (rows of methods/tables/problem_callbacks.py) ---------

PyObject *problem_addCallback(problem_s *p, PyObject *callback, PyObject *data, int priority,
                              int kind) {
    if (zpy::cb::addCallbackToList(p, kind, callback, data, priority) != 0) return nullptr;
    Py_RETURN_NONE;
}

PyObject *problem_removeCallback(problem_s *p, PyObject *callback, PyObject *data, int kind) {
    if (zpy::cb::removeCallbackFromList(p, kind, callback, data) != 0) return nullptr;
    Py_RETURN_NONE;
}
