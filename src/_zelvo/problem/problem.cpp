// zelvo.problem: creation, initialisation and release.
#include "problem/problem.h"

#include <structmember.h>

#include <cstring>
#include <new>
#include <vector>

#include "model/model.h"
#include "problem/branchobj.h"
#include "problem/controls.h"
#include "problem/gateway.h"
#include "runtime/callexc.h"
#include "runtime/env.h"
#include "runtime/errors.h"

namespace {

// Cuts model objects loose before their list is dropped, because user code may still hold them;
// the owner ZPY_DELETED then tells that they belong to no problem. A kind of 0 means variables, 1
// constraints and any other value sets.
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
            zpy_con_setLinkMode(c, ZPY_CON_LINK_LINKED);
        } else {
            sos_s *s = reinterpret_cast<sos_s *>(o);
            s->owner = ZPY_DELETED;
            s->index = 0;
        }
    }
}

}  // namespace

void problem_clearmodeldata(problem_s *p, bool final) {
    // A non-null map means that the list holds objects of the unlinked mode, which stay usable and
    // must not be marked. These tests therefore have to run before the maps are freed below.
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
    // Without final the problem stays in use, so it gets empty lists and its starting values back,
    // with -1 standing for no transfer column, no transfer row and no cached value.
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
        // The successor is read first, because b may no longer be readable after its resources are
        // freed.
        branchobj_s *next = b->next;
        branchobj_freeresources(b);
        b = next;
    }
    p->branchobjs = nullptr;
}

// Can run again on a problem that is already released, because each pointer is nulled once its
// target is gone. This matters since problem_exit, problem_reset and a failed problem_init can all
// come before problem_dealloc.
void problem_freeresources(problem_s *p) {
    PyObject *self = reinterpret_cast<PyObject *>(p);
    // The library is called only while its start count is positive; otherwise the handles are
    // simply forgotten.
    if (zpr_py_env.startCount > 0) {
        if (p->prob) CALLLIB(ZLVOremovecbmessage, p, zpr_py_print_prob, static_cast<void *>(p));
        problem_freebranchobjs(p);
        // The nonlinear handle was created from prob, so it has to go while prob still exists.
        if (p->slpprob && CALLLIB(ZSLPdestroyprob, p) != 0) setZlvoErrIfNull(self, nullptr);
        if (p->prob && CALLLIB(ZLVOdestroyprob, p) != 0) setZlvoErrIfNull(self, nullptr);
    } else {
        problem_freebranchobjs(p);
    }
    p->prob = nullptr;
    p->slpprob = nullptr;
    Py_CLEAR(p->callbacks);
    Py_CLEAR(p->msJobs);
    problem_releaseParamObjects(p);
    // A problem that was never initialised keeps ZPY_PARAMS_NONE and does not become released.
    if (p->paramState == ZPY_PARAMS_LIVE) p->paramState = ZPY_PARAMS_RELEASED;
    problem_clearmodeldata(p, true);
    // The member is nulled before the delete, so code reached from the destructor finds no
    // half-destroyed holder.
    CallbackException *holder = p->exception;
    p->exception = nullptr;
    delete holder;
}

// The allocator zeroes the record, so only members whose neutral value is not zero are set here.
// They must be right before problem_init runs, since an object can be destroyed without ever being
// initialised.
static PyObject *problem_new(PyTypeObject *type, PyObject *, PyObject *) {
    problem_s *p = reinterpret_cast<problem_s *>(type->tp_alloc(type, 0));
    if (!p) return nullptr;
    p->cachedParam = -1;
    p->objTransferCol = -1;
    p->objTransferRow = -1;
    p->outputFlag = 1;
    // Each problem made here keeps the module alive; problem_dealloc gives this reference back.
    Py_INCREF(zpr_py_env.module);
    // Inserts at the head of the list of problems. The null prevProblem left by the allocator
    // marks p as the first one.
    p->nextProblem = zpr_py_env.problems;
    if (zpr_py_env.problems) zpr_py_env.problems->prevProblem = p;
    zpr_py_env.problems = p;
    return reinterpret_cast<PyObject *>(p);
}

// Builds the solver problem step by step and leaves at the first failure, by returning -1 or by a
// C++ exception, without cleaning up. problem_init catches both and releases whatever exists by
// then.
static int problem_init_body(problem_s *p, PyObject *args, PyObject *kwargs) {
    static char fmt[] = "|$Ui";
    static char kwName[] = "name", kwSense[] = "sense";
    char *kwlist[] = {kwName, kwSense, nullptr};
    PyObject *nameObj = nullptr;
    const char *name = nullptr;
    int sense = 1;
    // Only keywords are parsed here, so the parser gets an empty tuple; the positional arguments
    // are model elements and are handled at the end.
    PyObject *empty = PyTuple_New(0);
    if (!empty) return -1;
    int ok = PyArg_ParseTupleAndKeywords(empty, kwargs, fmt, kwlist, &nameObj, &sense);
    Py_DECREF(empty);
    if (!ok) return -1;
    if (nameObj) {
        // The solver reads NUL-terminated text: a name holding a NUL is refused, not cut.
        Py_ssize_t size = 0;
        name = PyUnicode_AsUTF8AndSize(nameObj, &size);
        if (!name) return -1;
        // For a name made of a, NUL and b the size is 3 but strlen stops at 1.
        if (std::strlen(name) != static_cast<size_t>(size)) {
            PyErr_SetString(zpy_model_exc, "Problem name must not contain a NUL character");
            return -1;
        }
    }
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
    p->paramState = ZPY_PARAMS_LIVE;  // the parameter objects are made on first read
    p->msJobs = PyList_New(0);
    p->callbacks = PyDict_New();
    // One test covers the whole group: a failed allocation has set its exception, and the cleanup
    // in problem_init drops those that succeeded.
    if (!p->vars || !p->constraints || !p->sos || !p->msJobs || !p->callbacks) return -1;
    p->slpprob = nullptr;
    p->cachedParam = -1;
    p->nlConstraintCount = 0;
    p->nlObjective = 0;
    p->userFuncs = nullptr;
    p->objTransferCol = -1;
    p->objTransferRow = -1;

    if (ZLVOcreateprob(&p->prob) != 0) {
        // The release path destroys any non-null handle, so a failed creation must leave null.
        p->prob = nullptr;
        return -1;
    }
    if (zpr_py_env.nlState > 0) {
        if (ZSLPcreateprob(&p->slpprob, &p->prob) != 0) {
            p->slpprob = nullptr;
            zlvoapi::raiseSolverError(p);
        }
        CALL_OR_RAISE(ZSLPsetintcontrol, p, ZLVO_NLPCREATEOUTPUT, 0);
    }
    int outputDetail = 0;
    // The empty problem is loaded with output detail 0, and the value read here is put back
    // afterwards.
    CALL_OR_RAISE(ZLVOgetintcontrol, p, ZLVO_OUTPUTDETAIL, &outputDetail);
    CALL_OR_RAISE(ZLVOsetintcontrol, p, ZLVO_OUTPUTDETAIL, 0);
    CALL_OR_RAISE(ZLVOloadlp, p, name ? name : "noname", 0, 0, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    CALL_OR_RAISE(ZLVOsetintcontrol, p, ZLVO_OUTPUTDETAIL, outputDetail);
    // Added after the load, so messages of that step do not pass through it. The removal in
    // problem_freeresources names the same function and the same p.
    CALL_OR_RAISE(ZLVOaddcbmessage, p, zpr_py_print_prob, static_cast<void *>(p), 1);
    if (problem_applyDefaultControls(p) != 0) return -1;
    CALL_OR_RAISE(ZLVOchgobjsense, p, sense == 1 ? 1 : -1);
    // The nonlinear layer keeps its own sense as a double, so maximising sends -1 to the solver
    // and -1.0 here.
    if (p->slpprob && zpr_py_env.nlState > 0)
        CALL_OR_RAISE(ZSLPsetdblcontrol, p, ZLVO_NLPOBJSENSE, sense == 1 ? 1.0 : -1.0);

    // Elements come last because adding them needs the handle, the lists and the sense set up
    // above. The args pointer is null when problem_reset is the caller.
    if (args && PyTuple_GET_SIZE(args) > 0 &&
        problem_declareElements(p, args, name != nullptr) != 0)
        return -1;
    return 0;
}

// Runs the body and turns C++ exceptions into Python errors. After a failure everything is
// released and prob is null, so the object can be initialised again.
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
        // The release calls into the solver and Python, which could overwrite the pending
        // exception, so it is set aside meanwhile.
        PyObject *et, *ev, *etb;
        PyErr_Fetch(&et, &ev, &etb);
        problem_freeresources(p);
        PyErr_Restore(et, ev, etb);
        setZlvoErrIfNull(nullptr, nullptr);
        return -1;
    }
    return 0;
}

// A cycle through the instance dictionary (p.c = p.controls) is the collector's to break.
static int problem_traverse(PyObject *self, visitproc visit, void *arg) {
    Py_VISIT(reinterpret_cast<problem_s *>(self)->dict);
    return 0;
}

static void problem_dealloc(PyObject *self) {
    problem_s *p = reinterpret_cast<problem_s *>(self);
    // Untracking comes first, so that a collection started during the release does not traverse a
    // half-released object.
    PyObject_GC_UnTrack(self);
    if (p->weakrefs) PyObject_ClearWeakRefs(self);
    // Errors met while releasing cannot reach a caller.
    PyObject *et, *ev, *etb;
    PyErr_Fetch(&et, &ev, &etb);
    problem_freeresources(p);
    if (PyErr_Occurred()) PyErr_WriteUnraisable(self);
    PyErr_Restore(et, ev, etb);
    Py_CLEAR(p->dict);
    problem_releaseParamObjects(p);
    Py_CLEAR(p->callbacks);
    // The head moves only when it is really p, so an object that was never put in the list leaves
    // it alone.
    if (p->prevProblem)
        p->prevProblem->nextProblem = p->nextProblem;
    else if (zpr_py_env.problems == p)
        zpr_py_env.problems = p->nextProblem;
    if (p->nextProblem) p->nextProblem->prevProblem = p->prevProblem;
    // The module pointer is copied and its reference dropped last, after the memory is freed,
    // since this may be the last reference to the module.
    PyObject *module = zpr_py_env.module;
    Py_TYPE(self)->tp_free(self);
    Py_XDECREF(module);
}

// Guards the calls that release a problem; true means that an exception is set and the caller must
// return. A callback view works on a problem owned elsewhere, and a handle in use by the solver
// must not be destroyed. A problem without a handle passes.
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

// Releases everything, which nulls prob as problem_init requires, and initialises without
// arguments: the name becomes noname, the sense 1, and the default controls are applied again.
// outputFlag is set in problem_new and not here, so it keeps its value.
PyObject *problem_reset(problem_s *p) {
    PyObject *self = reinterpret_cast<PyObject *>(p);
    if (refuseOnViewOrBusy(p, "problem.reset")) return nullptr;
    problem_freeresources(p);
    // An error while releasing ends the call here, with the problem left uninitialised.
    if (PyErr_Occurred()) return nullptr;
    if (problem_init(self, nullptr, nullptr) != 0) return nullptr;
    Py_RETURN_NONE;
}

PyObject *problem_enter(problem_s *p) {
    return Py_NewRef(reinterpret_cast<PyObject *>(p));
}

// Leaving a with block releases the problem but keeps the Python object. Returning None lets an
// exception raised in the block continue.
PyObject *problem_exit(problem_s *p, PyObject *) {
    if (refuseOnViewOrBusy(p, "problem.__exit__")) return nullptr;
    problem_freeresources(p);
    if (PyErr_Occurred()) return nullptr;
    Py_RETURN_NONE;
}

PyObject *problem_getProbName(problem_s *p) {
    char buf[1026];
    std::memset(buf, 0, sizeof buf);
    CALL_OR_RAISE(ZLVOgetprobname, p, buf);
    // A terminator is forced at the end, so PyUnicode_FromString stops inside the buffer even if
    // it was filled completely.
    buf[1025] = '\0';
    return PyUnicode_FromString(buf);
}

static PyObject *problem_str(PyObject *self) {
    problem_s *p = reinterpret_cast<problem_s *>(self);
    // str() can be called on a released problem, which has no handle to ask for a name.
    if (checkProblemIsInitialized(p) != 0) return nullptr;
    ZPY_BEGIN
    return problem_getProbName(p);
    ZPY_END(nullptr)
}

// The index is a template argument, so one body serves four properties and the closure pointer
// stays unused.
template <int Which>
static PyObject *problem_getParams(PyObject *self, void *) {
    return problem_paramObject(reinterpret_cast<problem_s *>(self), Which);
}

static PyGetSetDef problem_getset[] = {
    {"controls", ZPY_SLOT(problem_getParams<0>), nullptr, "The problem's controls.", nullptr},
    {"attributes", ZPY_SLOT(problem_getParams<1>), nullptr, "The problem's attributes.",
     nullptr},
    {"objcontrols", ZPY_SLOT(problem_getParams<2>), nullptr, "Controls per objective.", nullptr},
    {"objattribs", ZPY_SLOT(problem_getParams<3>), nullptr, "Attributes per solved objective.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

PyTypeObject zelvo_problemType = [] {
    PyTypeObject t = zpy_typeTemplate("zelvo.problem", sizeof(problem_s));
    t.tp_dealloc = ZPY_SLOT(problem_dealloc);
    t.tp_traverse = ZPY_SLOT(problem_traverse);
    t.tp_str = ZPY_SLOT(problem_str);
    // The GC flag requires the traverse slot and the untracking in problem_dealloc. The base-type
    // flag allows Python subclasses, which is why problem_new allocates through the type it is
    // given.
    t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC;
    t.tp_doc =
        "problem(*elements, name=None, sense=zelvo.minimize)\n\n"
        "An optimisation problem of the zelvo solver.\n\n"
        "elements: constraints (or containers of them) to add as rows, and expressions to add "
        "as objectives; a str among them names the problem.\n"
        "name: the problem's name (a str).\n"
        "sense: zelvo.minimize (1) or zelvo.maximize (-1), the sense of every objective.";
    // These offsets tell the interpreter where the two pointers sit in the record, which makes
    // weak references and free attributes such as p.x = 1 possible.
    t.tp_weaklistoffset = offsetof(problem_s, weakrefs);
    t.tp_dictoffset = offsetof(problem_s, dict);
    t.tp_getset = problem_getset;
    t.tp_init = ZPY_SLOT(problem_init);
    t.tp_new = ZPY_SLOT(problem_new);
    return t;
}();
