// Bodies of the deprecated callback methods of zelvo.problem (rows of
// legacy/tables/callbacks.py) and of the module's deprecated message-handler functions.
#include <climits>

#include "callbacks/registry.h"
#include "problem/errors.h"
#include "runtime/env.h"
#include "runtime/handles.h"
#include "runtime/helpers.h"

namespace {

PyObject *interfaceError(const char *message) {
    PyErr_SetString(zpy_interf_exc, message);
    return nullptr;
}

bool given(PyObject *obj) { return obj && obj != Py_None; }

}  // namespace

PyObject *legacy_addcb(problem_s *p, PyObject *callback, PyObject *data, PyObject *priority,
                       int kind) {
    static const char kCannot[] = "Cannot add callback";
    if (!callback || !PyCallable_Check(callback)) return interfaceError(kCannot);
    long long prio = 0;
    if (priority) {
        // A priority is a 32-bit value: one that does not fit is refused, never cut.
        if (!zpy_isIntegerObject(priority)) return interfaceError(kCannot);
        prio = PyLong_AsLongLong(priority);
        if (prio == -1 && PyErr_Occurred()) {
            PyErr_Clear();
            return interfaceError(kCannot);
        }
        if (prio < INT_MIN || prio > INT_MAX) return interfaceError(kCannot);
    }
    if (zpy::cb::addCallbackToList(p, kind, callback, data ? data : Py_None, int(prio)) != 0)
        return nullptr;
    Py_RETURN_NONE;
}

PyObject *legacy_removecb(problem_s *p, PyObject *callback, PyObject *data, int kind) {
    if (given(callback) && !PyCallable_Check(callback))
        return interfaceError("Cannot remove callback");
    if (zpy::cb::removeCallbackFromList(p, kind, callback, data) != 0) return nullptr;
    Py_RETURN_NONE;
}

PyObject *legacy_copycallbacks(problem_s *p, PyObject *src) {
    if (!src || !PyObject_TypeCheck(src, &zelvo_problemType) || !p->prob ||
        !reinterpret_cast<problem_s *>(src)->prob)
        return interfaceError(
            "copycallbacks() must be called with the source problem as argument");
    if (zpy::cb::copyCallbacks(p, reinterpret_cast<problem_s *>(src)) != 0) return nullptr;
    Py_RETURN_NONE;
}

// ---- module message handlers ---------------------------------------------------------------
//
// An entry is a list [handler, data] kept in the module's handler list; its address is the
// user pointer the library hands back with every message of any of its objects.

namespace {

constexpr Py_ssize_t kHandlerItems = 2;

// The library's last global error as an InterfaceError.
PyObject *globalRefusal() {
    char buf[512] = {0};
    int code = 0;
    if (ZLVO_ge_getlasterror(&code, buf, sizeof buf, nullptr) != 0 || !buf[0])
        std::strcpy(buf, "(error message not available)");
    PyErr_SetString(zpy_interf_exc, buf);
    return nullptr;
}

// Runs on whatever thread writes the message. The handler sees no error of someone else's
// (one pending on this thread is set aside and put back), and its own exception is written
// as unraisable and cleared, so later messages still reach their handlers.
int wrapper_legacy_msghandler(ZLVOobject_s *obj, void *entryPtr, void *thread, const char *msg,
                              int length, int msgtype) {
    PyGILState_STATE gil = PyGILState_Ensure();
    PyObject *et, *ev, *etb;
    PyErr_Fetch(&et, &ev, &etb);
    int rc = 0;
    PyObject *entry = static_cast<PyObject *>(entryPtr);
    if (!entry || !PyList_Check(entry) || PyList_GET_SIZE(entry) < kHandlerItems) {
        PyErr_SetString(zpy_interf_exc, "Incorrect general environment message handler detected");
        PyErr_WriteUnraisable(nullptr);
        rc = -1;
    } else {
        // Held for the call: a handler that withdraws itself does not free what runs.
        Py_INCREF(entry);
        PyObject *handler = Py_NewRef(PyList_GET_ITEM(entry, 0));
        PyObject *data = Py_NewRef(PyList_GET_ITEM(entry, 1));
        PyObject *object = zlvoobject_create(obj);
        PyObject *tid = object ? voidstar_create(thread) : nullptr;
        PyObject *args = tid ? Py_BuildValue("(OOOsii)", object, data, tid, msg, length, msgtype)
                             : nullptr;
        PyObject *res = args ? PyObject_CallObject(handler, args) : nullptr;
        if (!res) PyErr_WriteUnraisable(handler);
        Py_XDECREF(res);
        Py_XDECREF(args);
        Py_XDECREF(tid);
        Py_XDECREF(object);
        Py_DECREF(data);
        Py_DECREF(handler);
        Py_DECREF(entry);
    }
    PyErr_Restore(et, ev, etb);
    PyGILState_Release(gil);
    return rc;
}

}  // namespace

PyObject *zelvomod_addcbmsghandler(PyObject *, PyObject *args, PyObject *kwargs) {
    static char kwHandler[] = "msghandler", kwData[] = "data", kwPriority[] = "priority";
    static char *kwlist[] = {kwHandler, kwData, kwPriority, nullptr};
    PyObject *handler = nullptr, *data = nullptr;
    long long priority = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OOL", kwlist, &handler, &data, &priority)) {
        PyErr_Clear();
        return interfaceError("Incorrect arguments in addcbmsghandler. Must provide correct "
                              "list of three arguments");
    }
    // The library takes a 32-bit priority: one that does not fit is refused, never cut.
    if (priority < INT_MIN || priority > INT_MAX)
        return interfaceError("Incorrect arguments in addcbmsghandler. Must provide correct "
                              "list of three arguments");
    if (turnZLVOon(nullptr, false) != 0) return nullptr;
    PyObject *entry = Py_BuildValue("[OO]", handler, data);
    if (!entry) return nullptr;
    // The list holds the entry before the library may call it, and keeps it only when the
    // library took it: a refused handler leaves nothing behind.
    if (PyList_Append(zpr_py_env.msgHandlers, entry) != 0) {
        Py_DECREF(entry);
        return nullptr;
    }
    if (ZLVO_ge_addcbmsghandler(wrapper_legacy_msghandler, entry, int(priority)) != 0) {
        Py_ssize_t n = PyList_GET_SIZE(zpr_py_env.msgHandlers);
        for (Py_ssize_t i = n - 1; i >= 0; --i) {
            if (PyList_GET_ITEM(zpr_py_env.msgHandlers, i) == entry) {
                PySequence_DelItem(zpr_py_env.msgHandlers, i);
                break;
            }
        }
        Py_DECREF(entry);
        return globalRefusal();
    }
    Py_DECREF(entry);
    Py_RETURN_NONE;
}

PyObject *zelvomod_removecbmsghandler(PyObject *, PyObject *args, PyObject *kwargs) {
    static char kwHandler[] = "msghandler", kwData[] = "data";
    static char *kwlist[] = {kwHandler, kwData, nullptr};
    PyObject *handler = nullptr, *data = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO", kwlist, &handler, &data)) {
        PyErr_Clear();
        return interfaceError("Incorrect arguments in removecbmsghandler. Must provide correct "
                              "list of two arguments");
    }
    if (handler == Py_None) handler = nullptr;
    if (data == Py_None) data = nullptr;
    PyObject *list = zpr_py_env.msgHandlers;
    if (PyList_GET_SIZE(list) == 0) {
        if (handler) return interfaceError("Cannot remove callback from an empty set");
        Py_RETURN_NONE;
    }
    bool removed = false;
    for (Py_ssize_t i = PyList_GET_SIZE(list) - 1; i >= 0; --i) {
        if (i >= PyList_GET_SIZE(list)) continue;
        PyObject *entry = PyList_GET_ITEM(list, i);
        if (!PyList_Check(entry) || PyList_GET_SIZE(entry) < kHandlerItems)
            return interfaceError("Incorrect data stored in callback");
        if (handler && PyList_GET_ITEM(entry, 0) != handler) continue;
        if (data && PyList_GET_ITEM(entry, 1) != data) continue;
        if (zpr_py_env.startCount > 0 &&
            ZLVO_ge_removecbmsghandler(wrapper_legacy_msghandler, entry) != 0)
            return globalRefusal();
        if (PySequence_DelItem(list, i) != 0) return nullptr;
        removed = true;
    }
    if (removed || (!handler && !data)) Py_RETURN_NONE;
    return interfaceError("Callback not found");
}
