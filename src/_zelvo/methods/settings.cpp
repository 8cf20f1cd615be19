// Bodies of the module settings and of the deprecated lower-case module functions whose
// arguments or results differ from their camelCase forms (entry points: methods/tables/module.py).
#include "methods/generated_module.h"
#include "runtime/env.h"
#include "runtime/errors.h"
#include "runtime/helpers.h"

namespace {

// One keyword-or-positional object argument.
bool parseOneArg(PyObject *args, PyObject *kwargs, const char *kw, PyObject **out) {
    static char fmtO[] = "O";
    char *kwlist[] = {const_cast<char *>(kw), nullptr};
    return PyArg_ParseTupleAndKeywords(args, kwargs, fmtO, kwlist, out) != 0;
}

PyObject *startImplicit() { return turnZLVOon(nullptr, false) == 0 ? Py_None : nullptr; }

PyObject *envError() {
    setZlvoErrIfNull(nullptr, nullptr);
    return nullptr;
}

}  // namespace

// --- module settings ---------------------------------------------------------------------

PyObject *zelvomod_isEqual(PyObject *, PyObject *args) {
    if (PyTuple_GET_SIZE(args) != 2) {
        PyErr_SetString(zpy_interf_exc, "Expected two arguments");
        return nullptr;
    }
    ConstraintOpsSuspension compare;
    return PyObject_RichCompare(PyTuple_GET_ITEM(args, 0), PyTuple_GET_ITEM(args, 1), Py_EQ);
}

PyObject *zelvomod_getOutputEnabled(PyObject *, PyObject *) {
    return PyBool_FromLong(zpr_py_env.outputEnabled);
}

PyObject *zelvomod_setOutputEnabled(PyObject *, PyObject *arg) {
    int t = PyObject_IsTrue(arg);
    if (t < 0) {
        PyErr_Clear();
        PyErr_SetString(zpy_model_exc, "Incorrect argument in setOutputEnabled: should be True or False");
        return nullptr;
    }
    zpr_py_env.outputEnabled = static_cast<uint8_t>(t);
    Py_RETURN_NONE;
}

PyObject *zelvomod_getConstraintOperatorsEnabled(PyObject *, PyObject *) {
    return PyBool_FromLong(zpr_py_env.constraintOpsEnabled);
}

PyObject *zelvomod_setConstraintOperatorsEnabled(PyObject *, PyObject *arg) {
    int t = PyObject_IsTrue(arg);
    if (t < 0) {
        PyErr_Clear();
        PyErr_SetString(zpy_model_exc,
                        "Incorrect argument in setConstraintOperatorsEnabled: should be True or False");
        return nullptr;
    }
    zpr_py_env.constraintOpsEnabled = static_cast<uint8_t>(t);
    Py_RETURN_NONE;
}

// --- deprecated lower-case twins -------------------------------------------------------------

PyObject *zelvomod_getversionnumbers(PyObject *, PyObject *) {
    int major = -1, minor = -1, build = -1;
    ZLVOgetversionnumbers(&major, &minor, &build);
    return Py_BuildValue("(iii)", major, minor, build);
}

PyObject *zelvomod_getlasterror(PyObject *, PyObject *) {
    if (!startImplicit()) return nullptr;
    int code = 0;
    char buf[1024] = {0};
    if (ZLVO_ge_getlasterror(&code, buf, 1024, nullptr) != 0) return envError();
    buf[1023] = '\0';
    return Py_BuildValue("(is)", code, buf);
}

PyObject *zelvomod_getbanner(PyObject *, PyObject *, PyObject *) {
    if (!startImplicit()) return nullptr;
    char buf[513] = {0};
    if (ZLVOgetbanner(buf) != 0) return envError();
    buf[512] = '\0';
    return PyUnicode_FromString(buf);
}

PyObject *zelvomod_setcheckedmode(PyObject *, PyObject *args, PyObject *kwargs) {
    PyObject *obj = nullptr;
    if (!parseOneArg(args, kwargs, "checked_mode", &obj)) return nullptr;
    if (!startImplicit()) return nullptr;
    // The truth value counts, as for the camelCase form: setcheckedmode(1) turns checking on.
    int t = PyObject_IsTrue(obj);
    if (t < 0) return nullptr;
    if (ZLVOsetcheckedmode(t ? 1 : 0) != 0) return envError();
    Py_RETURN_NONE;
}

PyObject *zelvomod_setdebugmode(PyObject *, PyObject *arg) {
    int t = PyObject_IsTrue(arg);
    if (t < 0) {
        PyErr_Clear();
        PyErr_SetString(zpy_model_exc, "Incorrect argument in setdebugmode: should be True or False");
        return nullptr;
    }
    if (!startImplicit()) return nullptr;
    if (ZLVO_ge_setdebugmode(t ? 1 : 0) != 0) return envError();
    Py_RETURN_NONE;
}

PyObject *zelvomod_setcomputeallowed(PyObject *, PyObject *arg) {
    if (!zpy_isIntegerObject(arg)) {
        PyErr_SetString(zpy_model_exc, "Incorrect argument in setcomputeallowed: should be 0, 1 or -1");
        return nullptr;
    }
    if (!startImplicit()) return nullptr;
    long long v = PyLong_AsLongLong(arg);
    if (v == -1 && PyErr_Occurred()) return nullptr;
    // Values outside 32 bits are refused rather than truncated to a different setting.
    if (v < INT32_MIN || v > INT32_MAX) {
        PyErr_SetString(PyExc_OverflowError, "int too big to convert");
        return nullptr;
    }
    if (ZLVO_ge_setcomputeallowed(static_cast<int>(v)) != 0) return envError();
    Py_RETURN_NONE;
}

PyObject *zelvomod_setarchconsistency(PyObject *, PyObject *args, PyObject *kwargs) {
    PyObject *obj = nullptr;
    if (!parseOneArg(args, kwargs, "ifArchConsistent", &obj)) return nullptr;
    if (!startImplicit()) return nullptr;
    int t = PyObject_IsTrue(obj);
    if (t < 0) return nullptr;
    if (ZLVO_ge_setarchconsistency(t ? 1 : 0) != 0) return envError();
    Py_RETURN_NONE;
}

// --- library life ----------------------------------------------------------------------------

PyObject *zelvomod_init(PyObject *, PyObject *arg) {
    const char *path = nullptr;
    PyObject *keep = nullptr;
    if (arg != Py_None) {
        path = pyStrToStr(arg, nullptr, &keep);
        if (!path) PyErr_Clear();
    }
    int rc = turnZLVOon(path, true);
    Py_XDECREF(keep);
    if (rc != 0) return nullptr;
    Py_RETURN_NONE;
}

PyObject *zelvomod_free(PyObject *, PyObject *) {
    turnZLVOoff(true);
    if (PyErr_Occurred()) return nullptr;
    return PyBool_FromLong(zpr_py_env.startCount >= 1);
}
