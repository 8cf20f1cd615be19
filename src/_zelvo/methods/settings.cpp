// Module settings and forwards to the solver library's global switches.
#include "methods/settings.h"

#include "problem/controls.h"
#include "runtime/env.h"
#include "runtime/errors.h"
#include "runtime/helpers.h"

namespace {

// Reads a camelCase integer argument; on failure raises InterfaceError with `format`.
bool parseIntArg(PyObject *obj, const char *format, bool boolMessage, bool rangeCheck, long long *out) {
    if (!zpy_isIntegerObject(obj)) {
        PyErr_SetString(zpy_interf_exc, boolMessage ? "Value is not a bool" : "Value is not an integer");
    } else {
        long long v = PyLong_AsLongLong(obj);
        if (!(v == -1 && PyErr_Occurred())) {
            if (!rangeCheck || (v >= -2147483647LL && v <= 2147483647LL)) {
                *out = v;
                return true;
            }
            PyErr_SetString(PyExc_OverflowError, "int too big to convert");
        }
    }
    std::string text = zpy_PyErr_ToString();
    PyErr_Format(zpy_interf_exc, format, text.c_str());
    return false;
}

// One keyword-or-positional object argument.
bool parseOneArg(PyObject *args, PyObject *kwargs, const char *kw, PyObject **out) {
    static char fmtO[] = "O";
    char *kwlist[] = {const_cast<char *>(kw), nullptr};
    return PyArg_ParseTupleAndKeywords(args, kwargs, fmtO, kwlist, out) != 0;
}

int libFailed(const char *fn, int rc) {
    PyErr_Format(zpy_interf_exc, "Solver library call %s failed with code %d", fn, rc);
    return -1;
}

PyObject *startImplicit() { return turnZLVOon(nullptr, false) == 0 ? Py_None : nullptr; }

// --- module settings ---------------------------------------------------------------------

PyObject *isEqualImpl(PyObject *args) {
    if (PyTuple_GET_SIZE(args) != 2) {
        PyErr_SetString(zpy_interf_exc, "Expected two arguments");
        return nullptr;
    }
    ConstraintOpsSuspension compare;
    return PyObject_RichCompare(PyTuple_GET_ITEM(args, 0), PyTuple_GET_ITEM(args, 1), Py_EQ);
}

PyObject *zelvomod_isEqual(PyObject *, PyObject *args) { return isEqualImpl(args); }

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

PyObject *setDefaultsImpl() {
    PyDict_Clear(zpr_py_env.defaultControls);
    Py_RETURN_NONE;
}
PyObject *zelvomod_setDefaults(PyObject *, PyObject *) { return setDefaultsImpl(); }

PyObject *setDefaultControlImpl(PyObject *args, PyObject *kwargs) {
    static char fmt[] = "s";
    static char kw0[] = "ipar";
    char *kwlist[] = {kw0, nullptr};
    const char *name = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, fmt, kwlist, &name)) return nullptr;
    char buf[1025];
    char *norm = nullptr;
    if (to_lowercase_all(name, buf, &norm) != 0) return nullptr;
    PyObject *key = PyUnicode_FromString(norm);
    if (!key) return nullptr;
    int has = PyDict_Contains(zpr_py_env.defaultControls, key);
    int r = has > 0 ? PyDict_DelItem(zpr_py_env.defaultControls, key) : has;
    Py_DECREF(key);
    if (r < 0) return nullptr;
    Py_RETURN_NONE;
}
PyObject *zelvomod_setDefaultControl(PyObject *, PyObject *args, PyObject *kwargs) {
    return setDefaultControlImpl(args, kwargs);
}

PyObject *zelvomod_getcontrols(PyObject *, PyObject *) {
    if (PyDict_Size(zpr_py_env.attributeTable) == 0) {
        if (ctrl_attr_fill_typeobj(0) != 0) return nullptr;
        if (PyDict_GetItemString(zpr_py_env.controlTable, "zslp_postsolve")) {
            PyObject *one = PyLong_FromLong(1);
            if (!one) return nullptr;
            int r1 = PyDict_SetItemString(zpy_ctrl_dict(zpr_py_env.globalControls), "zslp_postsolve", one);
            int r2 = PyDict_SetItemString(zpr_py_env.defaultControls, "zslp_postsolve", one);
            Py_DECREF(one);
            if (r1 < 0 || r2 < 0) return nullptr;
        }
    }
    Py_INCREF(zpr_py_env.globalControls);
    return zpr_py_env.globalControls;
}

// --- library functions, camelCase ----------------------------------------------------------

PyObject *zpy_zelvo_getVersion(PyObject *, PyObject *) {
    char buf[17] = {0};
    int rc = ZLVOgetversion(buf);
    if (rc != 0) return libFailed("ZLVOgetversion", rc), nullptr;
    buf[16] = '\0';
    return PyUnicode_FromString(buf);
}

PyObject *zpy_zelvo_getVersionNumbers(PyObject *, PyObject *) {
    int major = 0, minor = 0, build = 0;
    int rc = ZLVOgetversionnumbers(&major, &minor, &build);
    if (rc != 0) return libFailed("ZLVOgetversionnumbers", rc), nullptr;
    return Py_BuildValue("(iii)", major, minor, build);
}

PyObject *zpy_zelvo_getBanner(PyObject *, PyObject *) {
    if (!startImplicit()) return nullptr;
    char buf[513] = {0};
    int rc = ZLVOgetbanner(buf);
    if (rc != 0) return libFailed("ZLVOgetbanner", rc), nullptr;
    buf[512] = '\0';
    return PyUnicode_FromString(buf);
}

PyObject *zpy_zelvo_getCheckedMode(PyObject *, PyObject *) {
    if (!startImplicit()) return nullptr;
    int mode = 0;
    int rc = ZLVOgetcheckedmode(&mode);
    if (rc != 0) return libFailed("ZLVOgetcheckedmode", rc), nullptr;
    return PyBool_FromLong(mode != 0);
}

PyObject *zpy_zelvo_setCheckedMode(PyObject *, PyObject *args, PyObject *kwargs) {
    if (!startImplicit()) return nullptr;
    PyObject *obj = nullptr;
    long long v = 0;
    if (!parseOneArg(args, kwargs, "checkedmode", &obj)) return nullptr;
    if (!parseIntArg(obj, "Error in argument 'checkedmode': %s", true, false, &v)) return nullptr;
    int rc = ZLVOsetcheckedmode(v != 0 ? 1 : 0);
    if (rc != 0) return libFailed("ZLVOsetcheckedmode", rc), nullptr;
    Py_RETURN_NONE;
}

PyObject *zpy_zelvo_getDebugMode(PyObject *, PyObject *) {
    if (!startImplicit()) return nullptr;
    int mode = 0;
    int rc = ZLVO_ge_getdebugmode(&mode);
    if (rc != 0) return libFailed("ZLVO_ge_getdebugmode", rc), nullptr;
    return PyLong_FromLong(mode);
}

PyObject *zpy_zelvo_setDebugMode(PyObject *, PyObject *args, PyObject *kwargs) {
    if (!startImplicit()) return nullptr;
    PyObject *obj = nullptr;
    long long v = 0;
    if (!parseOneArg(args, kwargs, "debugmode", &obj)) return nullptr;
    if (!parseIntArg(obj, "Error in argument 'debugmode': %s", false, true, &v)) return nullptr;
    int rc = ZLVO_ge_setdebugmode(static_cast<int>(v));
    if (rc != 0) return libFailed("ZLVO_ge_setdebugmode", rc), nullptr;
    Py_RETURN_NONE;
}

PyObject *zpy_zelvo_getComputeAllowed(PyObject *, PyObject *) {
    if (!startImplicit()) return nullptr;
    int allow = 0;
    int rc = ZLVO_ge_getcomputeallowed(&allow);
    if (rc != 0) return libFailed("ZLVO_ge_getcomputeallowed", rc), nullptr;
    PyObject *o = PyLong_FromLong(allow);
    return o ? wrapInEnum("AllowCompute", o) : nullptr;
}

PyObject *zpy_zelvo_setComputeAllowed(PyObject *, PyObject *args, PyObject *kwargs) {
    if (!startImplicit()) return nullptr;
    PyObject *obj = nullptr;
    long long v = 0;
    if (!parseOneArg(args, kwargs, "allow", &obj)) return nullptr;
    if (!parseIntArg(obj, "Error in argument 'allow': %s", false, true, &v)) return nullptr;
    int rc = ZLVO_ge_setcomputeallowed(static_cast<int>(v));
    if (rc != 0) return libFailed("ZLVO_ge_setcomputeallowed", rc), nullptr;
    Py_RETURN_NONE;
}

PyObject *zpy_zelvo_setArchConsistency(PyObject *, PyObject *args, PyObject *kwargs) {
    if (!startImplicit()) return nullptr;
    PyObject *obj = nullptr;
    long long v = 0;
    if (!parseOneArg(args, kwargs, "consistent", &obj)) return nullptr;
    if (!parseIntArg(obj, "Error in argument 'consistent': %s", false, true, &v)) return nullptr;
    int rc = ZLVO_ge_setarchconsistency(static_cast<int>(v));
    if (rc != 0) return libFailed("ZLVO_ge_setarchconsistency", rc), nullptr;
    Py_RETURN_NONE;
}

// --- deprecated lower-case twins -------------------------------------------------------------

#define ZPY_DEPREC(text) \
    if (warnDeprec(9, 9, text) != 0) return nullptr

PyObject *envError() {
    setZlvoErrIfNull(nullptr, nullptr);
    return nullptr;
}

PyObject *zelvomod_is_equal(PyObject *, PyObject *args) {
    ZPY_DEPREC("use zelvo.isEqual instead");
    return isEqualImpl(args);
}

PyObject *zelvomod_setdefaultcontrol(PyObject *, PyObject *args, PyObject *kwargs) {
    ZPY_DEPREC("use zelvo.setDefaultControl instead");
    return setDefaultControlImpl(args, kwargs);
}

PyObject *zelvomod_setdefaults(PyObject *, PyObject *) {
    ZPY_DEPREC("use zelvo.setDefaults instead");
    return setDefaultsImpl();
}

PyObject *zelvomod_getversion(PyObject *, PyObject *) {
    ZPY_DEPREC("use zelvo.getVersion instead");
    char buf[32] = {0};
    if (ZLVOgetversion(buf) != 0) return envError();
    buf[31] = '\0';
    return PyUnicode_FromString(buf);
}

PyObject *zelvomod_getversionnumbers(PyObject *, PyObject *) {
    ZPY_DEPREC("use zelvo.getVersionNumbers instead");
    int major = -1, minor = -1, build = -1;
    ZLVOgetversionnumbers(&major, &minor, &build);
    return Py_BuildValue("(iii)", major, minor, build);
}

PyObject *zelvomod_getlasterror(PyObject *, PyObject *) {
    ZPY_DEPREC("will be removed in a future release");
    if (!startImplicit()) return nullptr;
    int code = 0;
    char buf[1024] = {0};
    if (ZLVO_ge_getlasterror(&code, buf, 1024, nullptr) != 0) return envError();
    buf[1023] = '\0';
    return Py_BuildValue("(is)", code, buf);
}

PyObject *zelvomod_getbanner(PyObject *, PyObject *, PyObject *) {
    ZPY_DEPREC("use zelvo.getBanner instead");
    if (!startImplicit()) return nullptr;
    char buf[513] = {0};
    if (ZLVOgetbanner(buf) != 0) return envError();
    buf[512] = '\0';
    return PyUnicode_FromString(buf);
}

PyObject *zelvomod_getcheckedmode(PyObject *, PyObject *) {
    ZPY_DEPREC("use zelvo.getCheckedMode instead");
    if (!startImplicit()) return nullptr;
    int mode = 0;
    if (ZLVOgetcheckedmode(&mode) != 0) return envError();
    return PyBool_FromLong(mode != 0);
}

PyObject *zelvomod_setcheckedmode(PyObject *, PyObject *args, PyObject *kwargs) {
    ZPY_DEPREC("use zelvo.setCheckedMode instead");
    PyObject *obj = nullptr;
    if (!parseOneArg(args, kwargs, "checked_mode", &obj)) return nullptr;
    if (!startImplicit()) return nullptr;
    // The truth value counts, as for the camelCase form: setcheckedmode(1) turns checking on.
    int t = PyObject_IsTrue(obj);
    if (t < 0) return nullptr;
    if (ZLVOsetcheckedmode(t ? 1 : 0) != 0) return envError();
    Py_RETURN_NONE;
}

PyObject *zelvomod_getdebugmode(PyObject *, PyObject *) {
    ZPY_DEPREC("use zelvo.getDebugMode instead");
    if (!startImplicit()) return nullptr;
    int mode = -1;
    if (ZLVO_ge_getdebugmode(&mode) != 0) return envError();
    return PyLong_FromLong(mode);
}

PyObject *zelvomod_setdebugmode(PyObject *, PyObject *arg) {
    ZPY_DEPREC("use zelvo.setDebugMode instead");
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

PyObject *zelvomod_getcomputeallowed(PyObject *, PyObject *) {
    ZPY_DEPREC("use zelvo.getComputeAllowed instead");
    if (!startImplicit()) return nullptr;
    int allow = -1;
    if (ZLVO_ge_getcomputeallowed(&allow) != 0) return envError();
    return PyLong_FromLong(allow);
}

PyObject *zelvomod_setcomputeallowed(PyObject *, PyObject *arg) {
    ZPY_DEPREC("use zelvo.setComputeAllowed instead");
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
    ZPY_DEPREC("use zelvo.setArchConsistency instead");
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

}  // namespace

#define KW(f) reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(f))

PyMethodDef zpy_module_methods[] = {
    {"_init", zelvomod_init, METH_O, "Start the solver library (one level)."},
    {"free", zelvomod_free, METH_NOARGS,
     "Release one start level of the solver library; True while levels remain."},
    {"isEqual", zelvomod_isEqual, METH_VARARGS, "Compare two objects structurally."},
    {"getOutputEnabled", zelvomod_getOutputEnabled, METH_NOARGS, "Whether solver messages are printed."},
    {"setOutputEnabled", zelvomod_setOutputEnabled, METH_O, "Enable or disable solver messages."},
    {"getConstraintOperatorsEnabled", zelvomod_getConstraintOperatorsEnabled, METH_NOARGS,
     "Whether comparisons build constraints."},
    {"_setConstraintOperatorsEnabled", zelvomod_setConstraintOperatorsEnabled, METH_O,
     "Enable or disable comparisons building constraints."},
    {"setDefaults", zelvomod_setDefaults, METH_NOARGS, "Forget the default controls set for new problems."},
    {"setDefaultControl", KW(zelvomod_setDefaultControl), METH_VARARGS | METH_KEYWORDS,
     "Forget the default value set for one control."},
    {"_getcontrols", zelvomod_getcontrols, METH_NOARGS, "The module-wide default-control object."},
    {"getVersion", zpy_zelvo_getVersion, METH_NOARGS, "The solver library's version."},
    {"getVersionNumbers", zpy_zelvo_getVersionNumbers, METH_NOARGS, "(major, minor, build)."},
    {"getBanner", zpy_zelvo_getBanner, METH_NOARGS, "The solver library's banner."},
    {"getCheckedMode", zpy_zelvo_getCheckedMode, METH_NOARGS, "Whether checked mode is on."},
    {"setCheckedMode", KW(zpy_zelvo_setCheckedMode), METH_VARARGS | METH_KEYWORDS, "Set checked mode."},
    {"getDebugMode", zpy_zelvo_getDebugMode, METH_NOARGS, "The library's debug mode."},
    {"setDebugMode", KW(zpy_zelvo_setDebugMode), METH_VARARGS | METH_KEYWORDS, "Set debug mode."},
    {"getComputeAllowed", zpy_zelvo_getComputeAllowed, METH_NOARGS,
     "Whether the compute interface may be used."},
    {"setComputeAllowed", KW(zpy_zelvo_setComputeAllowed), METH_VARARGS | METH_KEYWORDS,
     "Allow or forbid the compute interface."},
    {"setArchConsistency", KW(zpy_zelvo_setArchConsistency), METH_VARARGS | METH_KEYWORDS,
     "Ask for results consistent across architectures."},
    {"is_equal", zelvomod_is_equal, METH_VARARGS, "Deprecated: use isEqual."},
    {"setdefaultcontrol", KW(zelvomod_setdefaultcontrol), METH_VARARGS | METH_KEYWORDS,
     "Deprecated: use setDefaultControl."},
    {"setdefaults", zelvomod_setdefaults, METH_NOARGS, "Deprecated: use setDefaults."},
    {"getversion", zelvomod_getversion, METH_NOARGS, "Deprecated: use getVersion."},
    {"getversionnumbers", zelvomod_getversionnumbers, METH_NOARGS, "Deprecated: use getVersionNumbers."},
    {"getlasterror", zelvomod_getlasterror, METH_NOARGS, "Deprecated."},
    {"getbanner", KW(zelvomod_getbanner), METH_VARARGS | METH_KEYWORDS, "Deprecated: use getBanner."},
    {"getcheckedmode", zelvomod_getcheckedmode, METH_NOARGS, "Deprecated: use getCheckedMode."},
    {"setcheckedmode", KW(zelvomod_setcheckedmode), METH_VARARGS | METH_KEYWORDS,
     "Deprecated: use setCheckedMode."},
    {"getdebugmode", zelvomod_getdebugmode, METH_NOARGS, "Deprecated: use getDebugMode."},
    {"setdebugmode", zelvomod_setdebugmode, METH_O, "Deprecated: use setDebugMode."},
    {"getcomputeallowed", zelvomod_getcomputeallowed, METH_NOARGS, "Deprecated: use getComputeAllowed."},
    {"setcomputeallowed", zelvomod_setcomputeallowed, METH_O, "Deprecated: use setComputeAllowed."},
    {"setarchconsistency", KW(zelvomod_setarchconsistency), METH_VARARGS | METH_KEYWORDS,
     "Deprecated: use setArchConsistency."},
    {nullptr, nullptr, 0, nullptr}};
