// Parameter methods of a problem (getControl, getAttrib, setControl) and the module-wide
// default controls that every new problem starts with.
#include <utility>
#include <vector>

#include "problem/controls.h"
#include "problem/gateway.h"
#include "runtime/env.h"
#include "runtime/errors.h"

namespace nb = nanobind;

namespace {

// Reads the one optional index keyword into idx, where -1 means that none was given. Returns 0, or
// -1 with an exception set.
int parseIndexKw(PyObject *kwargs, const char *kw, int *idx) {
    *idx = -1;
    if (!kwargs) return 0;
    PyObject *v = PyDict_GetItemString(kwargs, kw);
    // One entry is allowed if kw was found and none otherwise: objidx together with another
    // keyword gives 2 > 1, and a lone unknown keyword gives 1 > 0, so both are refused.
    if (PyDict_GET_SIZE(kwargs) > (v ? 1 : 0)) {
        PyErr_Format(PyExc_TypeError, "unexpected keyword argument (only '%s' is accepted)", kw);
        return -1;
    }
    if (!v) return 0;
    if (!PyLong_Check(v)) {
        PyErr_Format(PyExc_TypeError, "argument '%s' must be int", kw);
        return -1;
    }
    long long x = PyLong_AsLongLong(v);
    // The conversion also yields -1 for a real -1, so only a pending exception marks an overflow;
    // a real -1 goes on to the range test.
    if (x == -1 && PyErr_Occurred()) return -1;
    // Negative input is refused because -1 already means no index, and the upper bound keeps the
    // cast to int lossless.
    if (x < 0 || x > 2147483647LL) {
        if (std::strcmp(kw, "solveidx") == 0)
            PyErr_SetString(zpy_interf_exc, "Invalid solve index");
        else
            PyErr_SetString(zpy_model_exc, "Invalid objective index");
        return -1;
    }
    *idx = static_cast<int>(x);
    return 0;
}

struct ControlPair {
    int id, type;
    PyObject *value;  // held by the caller's list of pairs
};

// Every pair is resolved and type-checked first; the values are then set in order, and when
// the library refuses one, those already set get their previous values back.
int setControls(problem_s *p, const std::vector<std::pair<nb::object, nb::object>> &items,
                int idx) {
    std::vector<ControlPair> pairs;
    for (const auto &kv : items) {
        ControlPair cp{0, 0, kv.second.ptr()};
        int byId = 0;
        if (parseControlId(1, kv.first.ptr(), &cp.id, &cp.type, &byId) != 0) return -1;
        if (check_setCtrl(cp.type, cp.value) != 0) return -1;
        // An idx of -1 means that no objective was named, so a string control is refused only when
        // an index was given.
        if (cp.type == ZPY_PAR_STR && idx >= 0) {
            PyErr_SetString(zpy_interf_exc, "Multi-objective string controls are not supported");
            return -1;
        }
        pairs.push_back(cp);
    }
    // All old values are read before the first write. A control listed twice therefore stores its
    // starting value twice, and the restore ends at that value.
    std::vector<nb::object> previous;
    for (const ControlPair &cp : pairs) {
        nb::object old = nb::steal(problem_getInfo_single(p, cp.id, cp.type, 1, idx));
        if (!old.is_valid()) return -1;
        previous.push_back(old);
    }
    for (size_t k = 0; k < pairs.size(); ++k) {
        int rc = problem_setControl_single(p, pairs[k].id, pairs[k].type, pairs[k].value, idx);
        if (rc == 0) continue;
        // The error is taken out of the pending state before the restore, whose own calls could
        // replace it.
        setZlvoErrIfNull(reinterpret_cast<PyObject *>(p), nullptr);
        PyObject *et, *ev, *etb;
        PyErr_Fetch(&et, &ev, &etb);
        // Walks back over the entries before k: a failure at k = 2 restores 1 and then 0, and one
        // at k = 0 restores nothing. A failed restore is dropped so that the caller sees the first
        // error.
        for (size_t j = k; j-- > 0;) {
            if (problem_setControl_single(p, pairs[j].id, pairs[j].type, previous[j].ptr(), idx) !=
                0)
                PyErr_Clear();
        }
        PyErr_Restore(et, ev, etb);
        return rc;
    }
    return 0;
}

}  // namespace

// getControl and getAttrib: `keyword` names the index argument (objidx or solveidx).
PyObject *problem_getParams(problem_s *p, PyObject *args, PyObject *kwargs, const char *keyword,
                            int isControl) {
    int idx;
    if (parseIndexKw(kwargs, keyword, &idx) != 0) return nullptr;
    return problem_getInfo(p, args, isControl, idx);
}

// Brings both call forms, a dictionary or a control with its value, to one list of pairs for
// setControls. An empty dictionary sets nothing and returns None.
PyObject *problem_setControl(problem_s *p, PyObject *args, PyObject *kwargs) {
    int idx;
    if (parseIndexKw(kwargs, "objidx", &idx) != 0) return nullptr;
    Py_ssize_t n = PyTuple_GET_SIZE(args);
    // The list owns references to keys and values, so the bare pointers in ControlPair stay valid
    // while setControls runs, even if the dictionary changes.
    std::vector<std::pair<nb::object, nb::object>> items;
    if (n == 0) {
        PyErr_SetString(zpy_model_exc,
                        "setControl requires at least one argument of type "
                        "dictionary or two elements: parameter, value");
        return nullptr;
    } else if (n == 2) {
        items.emplace_back(nb::borrow(PyTuple_GET_ITEM(args, 0)),
                           nb::borrow(PyTuple_GET_ITEM(args, 1)));
    } else if (n == 1) {
        PyObject *d = PyTuple_GET_ITEM(args, 0);
        if (!PyDict_Check(d)) {
            PyErr_SetString(zpy_model_exc, "Single argument to setControl must be a dictionary");
            return nullptr;
        }
        PyObject *k, *v;
        Py_ssize_t pos = 0;
        while (PyDict_Next(d, &pos, &k, &v)) items.emplace_back(nb::borrow(k), nb::borrow(v));
    } else {
        PyErr_SetString(zpy_model_exc, "setControl: arguments mismatch");
        return nullptr;
    }
    if (setControls(p, items, idx) != 0) zlvoapi::raiseSolverError(p);
    Py_RETURN_NONE;
}


// Stops at the first default that fails and, unlike setControls, does not restore those already
// set; problem_init then releases the whole problem.
int problem_applyDefaultControls(problem_s *p) {
    PyObject *key, *value;
    Py_ssize_t pos = 0;
    while (PyDict_Next(zpr_py_env.defaultControls, &pos, &key, &value)) {
        int id = 0, type = 0;
        if (findControl(key, "Incorrect control name in initialization", &id, &type) != 0)
            return -1;
        int rc = problem_setControl_single(p, id, type, value, -1);
        if (rc != 0) return rc;
    }
    return 0;
}

// Module functions of the default controls.

PyObject *zelvomod_setDefaults(PyObject *, PyObject *) {
    // With the dictionary empty, problem_applyDefaultControls has nothing to set on a new problem.
    PyDict_Clear(zpr_py_env.defaultControls);
    Py_RETURN_NONE;
}

PyObject *zelvomod_setDefaultControl(PyObject *, PyObject *args, PyObject *kwargs) {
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
    // PyDict_Contains gives 1, 0 or -1. Only 1 leads to the delete; 0 becomes success, so an
    // absent name is no error, and -1 is passed on as a failure.
    int r = has > 0 ? PyDict_DelItem(zpr_py_env.defaultControls, key) : has;
    Py_DECREF(key);
    if (r < 0) return nullptr;
    Py_RETURN_NONE;
}

// Hands out the shared globalControls object with a new reference, not a copy. An empty
// attributeTable is the sign that the tables still have to be filled.
PyObject *zelvomod_getcontrols(PyObject *, PyObject *) {
    if (PyDict_Size(zpr_py_env.attributeTable) == 0) {
        if (ctrl_attr_fill_typeobj(0) != 0) return nullptr;
        // Where the control table has this name, the value 1 goes into both the object returned
        // here and the defaults, so that new problems start with the value shown.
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
