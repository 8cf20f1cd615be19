// zelvo.problem: creation, initialisation, release and the per-problem message callback.
#include "problem/problem.h"

#include <structmember.h>

#include <new>
#include <vector>

#include "problem/branchobj.h"
#include "runtime/callexc.h"
#include "problem/controls.h"
#include "runtime/env.h"
#include "runtime/errors.h"
#include "problem/gateway.h"
#include "model/model.h"

namespace {

void setNone(PyObject **field) {
    PyObject *old = *field;
    zpy_paramobj_detach(old);
    Py_INCREF(Py_None);
    *field = Py_None;
    Py_XDECREF(old);
}

void markDeleted(PyObject *list, int kind) {
    if (!list) return;
    Py_ssize_t n = PyList_GET_SIZE(list);
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject *o = PyList_GET_ITEM(list, i);
        if (kind == 0) {
            var_s *v = reinterpret_cast<var_s *>(o);
            v->owner = ZPY_DELETED;
            v->low = 0;
            v->high = 0;
        } else if (kind == 1) {
            constraint_s *c = reinterpret_cast<constraint_s *>(o);
            c->owner = ZPY_DELETED;
            c->low = 0;
            c->high = 0;
            c->flags = static_cast<uint8_t>((c->flags & 0x3F) | (2 << 6));
        } else {
            sos_s *s = reinterpret_cast<sos_s *>(o);
            s->owner = ZPY_DELETED;
            s->index = 0;
        }
    }
}

}  // namespace

void problem_clearmodeldata(problem_s *p, bool final) {
    if (p->vars && PyList_GET_SIZE(p->vars) > 0 && !p->unlinkedVars) markDeleted(p->vars, 0);
    if (p->constraints && PyList_GET_SIZE(p->constraints) > 0 && !p->unlinkedConstraints)
        markDeleted(p->constraints, 1);
    if (p->sos && PyList_GET_SIZE(p->sos) > 0 && !p->unlinkedSos) markDeleted(p->sos, 2);
    Py_CLEAR(p->vars);
    Py_CLEAR(p->constraints);
    Py_CLEAR(p->sos);
    rowcolmap_free(&p->unlinkedVars);
    rowcolmap_free(&p->unlinkedConstraints);
    rowcolmap_free(&p->unlinkedSos);
    userfuncmap_free(&p->userFuncs);
    if (!final) {
        p->vars = PyList_New(0);
        p->constraints = PyList_New(0);
        p->sos = PyList_New(0);
        p->objTransferCol = -1;
        p->objTransferRow = -1;
        p->cachedParam = -1;
        p->nlConstraintCount = 0;
        p->nlObjective = 0;
    }
}

void problem_freebranchobjs(problem_s *p) {
    branchobj_s *b = p->branchobjs;
    while (b) {
        branchobj_s *next = b->next;
        branchobj_freeresources(b);
        b = next;
    }
    p->branchobjs = nullptr;
}

void problem_freeresources(problem_s *p) {
    PyObject *self = reinterpret_cast<PyObject *>(p);
    if (zpr_py_env.startCount > 0) {
        if (p->prob) CALLLIB(ZLVOremovecbmessage, p, zpr_py_print_prob, static_cast<void *>(p));
        problem_freebranchobjs(p);
        if (p->slpprob && CALLLIB(ZSLPdestroyprob, p) != 0) setZlvoErrIfNull(self, nullptr);
        if (p->prob && CALLLIB(ZLVOdestroyprob, p) != 0) setZlvoErrIfNull(self, nullptr);
    } else {
        problem_freebranchobjs(p);
    }
    p->prob = nullptr;
    p->slpprob = nullptr;
    Py_CLEAR(p->callbacks);
    Py_CLEAR(p->msJobs);
    if (p->controls) setNone(&p->controls);
    if (p->attributes) setNone(&p->attributes);
    if (p->objcontrols) setNone(&p->objcontrols);
    if (p->objattribs) setNone(&p->objattribs);
    problem_clearmodeldata(p, true);
    CallbackException *holder = p->exception;
    p->exception = nullptr;
    delete holder;
}

void zpr_py_print_prob(ZLVOprob, void *data, const char *msg, int, int msgType) {
    const problem_s *p = static_cast<const problem_s *>(data);
    if (p->outputFlag == 0) return;
    if (msgType <= 0)
        zpr_py_flush_stdout();
    else
        zpr_py_print_general(msg);
}

static int applyDefaultControls(problem_s *p) {
    PyObject *key, *value;
    Py_ssize_t pos = 0;
    while (PyDict_Next(zpr_py_env.defaultControls, &pos, &key, &value)) {
        PyObject *row = nullptr;
        if (PyDict_GetItem_LowerCaseKey(zpr_py_env.controlTable, key, &row) != 0) return -1;
        if (!row || !PyTuple_Check(row)) {
            PyErr_SetString(zpy_interf_exc, "Incorrect control name in initialization");
            return -1;
        }
        int id = static_cast<int>(PyLong_AsLong(PyTuple_GET_ITEM(row, 0)));
        int type = static_cast<int>(PyLong_AsLong(PyTuple_GET_ITEM(row, 1)));
        int rc = problem_setControl_single(p, id, type, value, -1);
        if (rc != 0) return rc;
    }
    return 0;
}

static PyObject *problem_new(PyTypeObject *type, PyObject *, PyObject *) {
    problem_s *p = reinterpret_cast<problem_s *>(type->tp_alloc(type, 0));
    if (!p) return nullptr;
    p->cachedParam = -1;
    p->objTransferCol = -1;
    p->objTransferRow = -1;
    p->outputFlag = 1;
    Py_INCREF(zpr_py_env.module);
    p->nextProblem = zpr_py_env.problems;
    if (zpr_py_env.problems) zpr_py_env.problems->prevProblem = p;
    zpr_py_env.problems = p;
    return reinterpret_cast<PyObject *>(p);
}

static int problem_init_body(problem_s *p, PyObject *args, PyObject *kwargs) {
    static char fmt[] = "|$si";
    static char kwName[] = "name", kwSense[] = "sense";
    char *kwlist[] = {kwName, kwSense, nullptr};
    const char *name = nullptr;
    int sense = 1;
    PyObject *empty = PyTuple_New(0);
    if (!empty) return -1;
    int ok = PyArg_ParseTupleAndKeywords(empty, kwargs, fmt, kwlist, &name, &sense);
    Py_DECREF(empty);
    if (!ok) return -1;
    if (sense != 1 && sense != -1) {
        PyErr_SetString(zpy_model_exc, "Invalid optimization sense");
        return -1;
    }
    if (turnZLVOon(nullptr, false) != 0) return -1;
    p->exception = new (std::nothrow) CallbackException();
    if (!p->exception) {
        PyErr_NoMemory();
        return -1;
    }
    p->vars = PyList_New(0);
    p->constraints = PyList_New(0);
    p->sos = PyList_New(0);
    p->controls = ctrl_base(p, -1);
    p->attributes = attr_base(p, -1);
    p->objcontrols = objctrl_create(p);
    p->objattribs = objattr_create(p);
    p->msJobs = PyList_New(0);
    p->callbacks = PyDict_New();
    if (!p->vars || !p->constraints || !p->sos || !p->controls || !p->attributes ||
        !p->objcontrols || !p->objattribs || !p->msJobs || !p->callbacks)
        return -1;
    p->slpprob = nullptr;
    p->cachedParam = -1;
    p->nlConstraintCount = 0;
    p->nlObjective = 0;
    p->userFuncs = nullptr;
    p->objTransferCol = -1;
    p->objTransferRow = -1;

    if (ZLVOcreateprob(&p->prob) != 0) {
        p->prob = nullptr;
        return -1;
    }
    if (zpr_py_env.nlState > 0) {
        if (ZSLPcreateprob(&p->slpprob, &p->prob) != 0) {
            p->slpprob = nullptr;
            setZlvoErrIfNull(reinterpret_cast<PyObject *>(p), nullptr);
            return -1;
        }
        if (CALLLIB(ZSLPsetintcontrol, p, 12415, 0) != 0) return -1;
    }
    int outputDetail = 0;
    if (CALLLIB(ZLVOgetintcontrol, p, 8035, &outputDetail) != 0) return -1;
    if (CALLLIB(ZLVOsetintcontrol, p, 8035, 0) != 0) return -1;
    int rc = CALLLIB(ZLVOloadlp, p, name ? name : "noname", 0, 0, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (rc != 0) return -1;
    if (CALLLIB(ZLVOsetintcontrol, p, 8035, outputDetail) != 0) return -1;
    if (CALLLIB(ZLVOaddcbmessage, p, zpr_py_print_prob, static_cast<void *>(p), 1) != 0) return -1;
    if (applyDefaultControls(p) != 0) return -1;
    if (CALLLIB(ZLVOchgobjsense, p, sense == 1 ? 1 : -1) != 0) return -1;
    if (p->slpprob && zpr_py_env.nlState > 0 &&
        CALLLIB(ZSLPsetdblcontrol, p, 12146, sense == 1 ? 1.0 : -1.0) != 0)
        return -1;

    if (args && PyTuple_GET_SIZE(args) > 0 &&
        problem_declareElements(p, args, name != nullptr) != 0)
        return -1;
    return 0;
}

static int problem_init(PyObject *self, PyObject *args, PyObject *kwargs) {
    problem_s *p = reinterpret_cast<problem_s *>(self);
    if (p->parent) {
        PyErr_SetString(zpy_interf_exc, "Cannot initialize a problem inside a callback");
        return -1;
    }
    if (p->prob) {
        int inuse = 0;
        ZLVOisprobinuse(p->prob, &inuse);
        if (inuse) {
            zlvoapi::raiseInUse("ZLVOcreateprob");
            return -1;
        }
        // Re-initialising a live problem is refused and leaves it as it was.
        PyErr_SetString(zpy_model_exc, "Problem is already initialized");
        return -1;
    }
    int rc;
    try {
        rc = problem_init_body(p, args, kwargs);
    } catch (...) {
        zpy_translateCurrentException();
        rc = -1;
    }
    if (rc != 0) {
        // A solver call that failed left its text on the problem, which is about to go.
        if (p->prob) setZlvoErrIfNull(self, nullptr);
        PyObject *et, *ev, *etb;
        PyErr_Fetch(&et, &ev, &etb);
        problem_freeresources(p);
        PyErr_Restore(et, ev, etb);
        setZlvoErrIfNull(nullptr, nullptr);
        return -1;
    }
    return 0;
}

static void problem_dealloc(PyObject *self) {
    problem_s *p = reinterpret_cast<problem_s *>(self);
    if (p->weakrefs) PyObject_ClearWeakRefs(self);
    // Errors met while releasing cannot reach a caller.
    PyObject *et, *ev, *etb;
    PyErr_Fetch(&et, &ev, &etb);
    problem_freeresources(p);
    if (PyErr_Occurred()) PyErr_WriteUnraisable(self);
    PyErr_Restore(et, ev, etb);
    Py_CLEAR(p->dict);
    Py_CLEAR(p->controls);
    Py_CLEAR(p->attributes);
    Py_CLEAR(p->objcontrols);
    Py_CLEAR(p->objattribs);
    Py_CLEAR(p->callbacks);
    if (p->prevProblem)
        p->prevProblem->nextProblem = p->nextProblem;
    else if (zpr_py_env.problems == p)
        zpr_py_env.problems = p->nextProblem;
    if (p->nextProblem) p->nextProblem->prevProblem = p->prevProblem;
    PyObject *module = zpr_py_env.module;
    Py_TYPE(self)->tp_free(self);
    Py_XDECREF(module);
}

static bool refuseOnViewOrBusy(problem_s *p, const char *what) {
    if (p->parent) {
        PyErr_Format(zpy_interf_exc, "Cannot call %s inside a callback", what);
        return true;
    }
    if (p->prob) {
        int inuse = 0;
        ZLVOisprobinuse(p->prob, &inuse);
        if (inuse) {
            zlvoapi::raiseInUse(what);
            return true;
        }
    }
    return false;
}

static PyObject *problem_reset(PyObject *self, PyObject *) {
    problem_s *p = reinterpret_cast<problem_s *>(self);
    if (checkProblemIsInitialized(p) != 0) return nullptr;
    if (refuseOnViewOrBusy(p, "problem.reset")) return nullptr;
    problem_freeresources(p);
    if (PyErr_Occurred()) return nullptr;
    if (problem_init(self, nullptr, nullptr) != 0) return nullptr;
    Py_RETURN_NONE;
}

static PyObject *problem_enter(PyObject *self, PyObject *) {
    Py_INCREF(self);
    return self;
}

static PyObject *problem_exit(PyObject *self, PyObject *) {
    problem_s *p = reinterpret_cast<problem_s *>(self);
    if (refuseOnViewOrBusy(p, "problem.__exit__")) return nullptr;
    problem_freeresources(p);
    if (PyErr_Occurred()) return nullptr;
    Py_RETURN_NONE;
}

static PyObject *probNameObject(problem_s *p) {
    char buf[1026];
    std::memset(buf, 0, sizeof buf);
    if (CALLLIB(ZLVOgetprobname, p, buf) != 0) {
        setZlvoErrIfNull(reinterpret_cast<PyObject *>(p), nullptr);
        return nullptr;
    }
    buf[1025] = '\0';
    return PyUnicode_FromString(buf);
}

static PyObject *problem_str(PyObject *self) {
    problem_s *p = reinterpret_cast<problem_s *>(self);
    if (checkProblemIsInitialized(p) != 0) return nullptr;
    return probNameObject(p);
}

static PyObject *problem_getProbName(PyObject *self, PyObject *) {
    return problem_str(self);
}

static PyObject *problem_name(PyObject *self, PyObject *) {
    problem_s *p = reinterpret_cast<problem_s *>(self);
    if (checkProblemIsInitialized(p) != 0) return nullptr;
    if (!p->unlinkedVars && !p->unlinkedConstraints && !p->unlinkedSos &&
        warnDeprec(9, 8, "use problem.getProbName instead") != 0)
        return nullptr;
    return probNameObject(p);
}

static PyMethodDef problem_methods[] = {
    {"reset", problem_reset, METH_NOARGS,
     "Release the model and start again with an empty problem."},
    {"__enter__", problem_enter, METH_NOARGS, nullptr},
    {"__exit__", problem_exit, METH_VARARGS, "Release the solver problem."},
    {"name", problem_name, METH_NOARGS, "Deprecated: use getProbName."},
    {"getProbName", problem_getProbName, METH_NOARGS, "The problem's name."},
    {nullptr, nullptr, 0, nullptr}};

static PyMemberDef problem_members[] = {
    {"controls", T_OBJECT_EX, offsetof(problem_s, controls), READONLY, "The problem's controls."},
    {"attributes", T_OBJECT_EX, offsetof(problem_s, attributes), READONLY,
     "The problem's attributes."},
    {"objcontrols", T_OBJECT_EX, offsetof(problem_s, objcontrols), READONLY,
     "Controls per objective."},
    {"objattribs", T_OBJECT_EX, offsetof(problem_s, objattribs), READONLY,
     "Attributes per solved objective."},
    {nullptr, 0, 0, 0, nullptr}};

extern PyMethodDef zpy_problem_var_methods[];
extern PyMethodDef zpy_problem_solution_methods[];
extern PyMethodDef zpy_problem_status_methods[];

// The method tables of the problem's groups, joined once; the groups' arrays are constant
// initialised, so they can be read while this object is built.
static PyMethodDef *allProblemMethods() {
    static std::vector<PyMethodDef> table;
    for (PyMethodDef *group :
         {problem_methods, zpy_problem_var_methods, zpy_problem_build_methods,
          zpy_problem_solution_methods, zpy_problem_solve_methods, zpy_problem_status_methods})
        for (PyMethodDef *m = group; m->ml_name; ++m) table.push_back(*m);
    table.push_back({nullptr, nullptr, 0, nullptr});
    return table.data();
}

PyTypeObject zelvo_problemType = [] {
    PyTypeObject t = zpy_typeTemplate("zelvo.problem", sizeof(problem_s));
    t.tp_dealloc = problem_dealloc;
    t.tp_str = problem_str;
    t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    t.tp_doc =
        "problem(*elements, name=None, sense=zelvo.minimize)\n\n"
        "An optimisation problem of the zelvo solver.\n\n"
        "elements: constraints (or containers of them) to add as rows, and expressions to add "
        "as objectives; a str among them names the problem.\n"
        "name: the problem's name (a str).\n"
        "sense: zelvo.minimize (1) or zelvo.maximize (-1), the sense of every objective.";
    t.tp_weaklistoffset = offsetof(problem_s, weakrefs);
    t.tp_dictoffset = offsetof(problem_s, dict);
    t.tp_methods = allProblemMethods();
    t.tp_members = problem_members;
    t.tp_init = problem_init;
    t.tp_new = problem_new;
    return t;
}();
