// Starting and stopping the solver library, and its messages on sys.stdout.
#include "include/controls.h"
#include "include/env.h"
#include "include/problem.h"

int turnZLVOon(const char *path, bool explicitCall) {
    if (!explicitCall && zpr_py_env.startCount > 0) return 0;
    int oldCount = zpr_py_env.startCount++;
    int rc = ZLVOinit(path);
    if (rc != 0 && rc != 32) {
        zpr_py_env.startCount = oldCount;
        char buf[512] = {0};
        int code = 0;
        ZLVO_ge_getlasterror(&code, buf, sizeof buf, nullptr);
        PyErr_Format(zpy_interf_exc, "Error initializing the solver library (code %d)%s%s", rc,
                     buf[0] ? ": " : "", buf);
        return -1;
    }
    bool startedSlp = false;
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

    auto undo = [&]() {
        if (oldCount == 0) ZLVO_ge_removecbmsghandler(zpr_py_print, nullptr);
        if (startedSlp) ZSLPfree();
        ZLVOfree();
        zpr_py_env.startCount = oldCount;
    };

    Py_ssize_t size = PyDict_Size(zpr_py_env.attributeTable);
    if (size < 0) {
        undo();
        return -1;
    }
    if (size > 0) return 0;
    if (ctrl_attr_fill_typeobj(1) != 0) {
        undo();
        return -1;
    }
    // The preset default control belongs only where the control table knows the name.
    PyObject *row = PyDict_GetItemString(zpr_py_env.controlTable, "zslp_postsolve");
    if (row == nullptr) return 0;
    PyObject *one = PyLong_FromLong(1);
    if (!one) {
        undo();
        return -1;
    }
    PyObject *gdict = zpy_ctrl_dict(zpr_py_env.globalControls);
    int r1 = PyDict_SetItemString(gdict, "zslp_postsolve", one);
    int r2 = PyDict_SetItemString(zpr_py_env.defaultControls, "zslp_postsolve", one);
    Py_DECREF(one);
    if (r1 < 0 || r2 < 0) {
        undo();
        return -1;
    }
    return 0;
}

int turnZLVOoff(bool oneLevel) {
    if (zpr_py_env.startCount == 0) return 0;
    for (;;) {
        if (zpr_py_env.startCount == 1) {
            ZLVO_ge_removecbmsghandler(zpr_py_print, nullptr);
            for (problem_s *p = zpr_py_env.problems; p; p = p->nextProblem) problem_freeresources(p);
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
    PyGILState_STATE st = PyGILState_Ensure();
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
    PySys_FormatStdout("%s\n", msg ? msg : "");
    PyErr_Clear();
    PyErr_Restore(et, ev, etb);
    PyGILState_Release(st);
}
