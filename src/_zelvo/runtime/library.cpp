// Starting and stopping the solver library, and its messages on sys.stdout.
#include "runtime/env.h"

namespace {

// A handful of layers register at most one hook each.
constexpr int kMaxHooks = 8;
// Both arrays fill from the front, and only the entries below their count are valid.
zpy_libraryStartHook startHooks[kMaxHooks];
zpy_libraryReleaseHook releaseHooks[kMaxHooks];
int startHookCount = 0;
int releaseHookCount = 0;

template <typename Hook>
int addHook(Hook *hooks, int *count, Hook fn) {
    // Comes before the capacity check, so registering a known hook again succeeds even when the
    // list is full.
    for (int i = 0; i < *count; ++i)
        if (hooks[i] == fn) return 0;
    if (*count == kMaxHooks) {
        PyErr_SetString(PyExc_RuntimeError, "Too many library hooks");
        return -1;
    }
    hooks[(*count)++] = fn;
    return 0;
}

}  // namespace

int zpy_addLibraryStartHook(zpy_libraryStartHook fn) {
    return addHook(startHooks, &startHookCount, fn);
}

int zpy_addLibraryReleaseHook(zpy_libraryReleaseHook fn) {
    return addHook(releaseHooks, &releaseHookCount, fn);
}

// startCount is the number of nested starts, each with its own ZLVOinit that turnZLVOoff later
// matches with a ZLVOfree. An implicit call acts only when the library is down; an explicit one
// adds a level even when it is running.
int turnZLVOon(const char *path, bool explicitCall) {
    if (!explicitCall && zpr_py_env.startCount > 0) return 0;
    int oldCount = zpr_py_env.startCount++;
    int rc = ZLVOinit(path);
    if (rc != 0 && rc != 32) {
        // The count goes back so that turnZLVOoff never frees a level that did not start.
        zpr_py_env.startCount = oldCount;
        char buf[512] = {0};
        int code = 0;
        ZLVO_ge_getlasterror(&code, buf, sizeof buf, nullptr);
        PyErr_Format(zpy_interf_exc, "Error initializing the solver library (code %d)%s%s", rc,
                     buf[0] ? ": " : "", buf);
        return -1;
    }
    bool startedSlp = false;
    // nlState is -1 after the module's import, 1 once ZSLPinit succeeds, and 0 after codes 4 and
    // 352, with which the start goes on without ZSLP. At 0, later starts skip the call.
    if (zpr_py_env.nlState != 0) {
        int src = ZSLPinit();
        if (src == 0) {
            zpr_py_env.nlState = 1;
            startedSlp = true;
        } else if (src == 4 || src == 352) {
            zpr_py_env.nlState = 0;
        } else {
            PyErr_SetString(zpy_interf_exc, "Error initializing ZSLP environment");
            ZLVOfree();
            zpr_py_env.startCount = oldCount;
            return -1;
        }
    }
    if (oldCount == 0) ZLVO_ge_addcbmsghandler(zpr_py_print, nullptr, 1);

    // Reverses only what this call did, last step first, so outer levels keep running.
    auto undo = [&]() {
        if (oldCount == 0) ZLVO_ge_removecbmsghandler(zpr_py_print, nullptr);
        if (startedSlp) ZSLPfree();
        ZLVOfree();
        zpr_py_env.startCount = oldCount;
    };

    // Hooks run on each start that gets this far, not just the outermost, so they must bear
    // repeated calls.
    for (int i = 0; i < startHookCount; ++i) {
        if (startHooks[i]() != 0) {
            undo();
            return -1;
        }
    }
    return 0;
}

int turnZLVOoff(bool oneLevel) {
    if (zpr_py_env.startCount == 0) return 0;
    for (;;) {
        // With startCount 3 and oneLevel false the loop runs three times. The handler and the
        // release hooks take their turn only in the last round, before the library itself is
        // freed.
        if (zpr_py_env.startCount == 1) {
            ZLVO_ge_removecbmsghandler(zpr_py_print, nullptr);
            for (int i = 0; i < releaseHookCount; ++i) releaseHooks[i]();
        }
        if (zpr_py_env.nlState != 0) ZSLPfree();
        ZLVOfree();
        if (--zpr_py_env.startCount <= 0) {
            zpr_py_env.startCount = 0;
            break;
        }
        if (oneLevel) break;
    }
    return 0;
}

int zpr_py_print(ZLVOobject_s *obj, void *, void *, const char *msg, int, int msgType) {
    const char *name = nullptr;
    // Messages that belong to a problem object are passed over here.
    if (ZLVOgetobjecttypename(obj, &name) == 0 && name && std::strcmp(name, "ZLVOprob") == 0)
        return 0;
    if (msgType <= 0)
        zpr_py_flush_stdout();
    else
        zpr_py_print_general(msg);
    return 0;
}

void zpr_py_flush_stdout() {
    if (!zpr_py_env.outputEnabled) return;
    // The message callback may run on a thread that does not hold the interpreter.
    PyGILState_STATE st = PyGILState_Ensure();
    // A borrowed reference, which is null or None when the process has no standard output.
    PyObject *out = PySys_GetObject("stdout");
    if (out && out != Py_None) {
        PyObject *r = PyObject_CallMethod(out, "flush", nullptr);
        if (r)
            Py_DECREF(r);
        else
            PyErr_Clear();
    }
    PyGILState_Release(st);
}

void zpr_py_print_general(const char *msg) {
    if (!zpr_py_env.outputEnabled) return;
    PyGILState_STATE st = PyGILState_Ensure();
    // A message written from a solver thread must not disturb an error pending there.
    PyObject *et, *ev, *etb;
    PyErr_Fetch(&et, &ev, &etb);
    // Unlike PySys_WriteStdout, this call does not truncate long messages. A null msg prints an
    // empty line.
    PySys_FormatStdout("%s\n", msg ? msg : "");
    PyErr_Clear();
    PyErr_Restore(et, ev, etb);
    PyGILState_Release(st);
}
