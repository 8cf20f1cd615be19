// zelvo.branchobj: constructor, context manager, the camelCase methods, and the objects the
// change-branch-object callbacks wrap around the solver's entities.
#include "callbacks/branchobj.h"

#include <vector>

#include "callbacks/registry.h"
#include "problem/convert.h"
#include "problem/gateway.h"
#include "runtime/env.h"
#include "runtime/errors.h"
#include "runtime/handles.h"
#include "runtime/helpers.h"

namespace {

using zlvoapi::callOrRaise;

branchobj_s *asBo(PyObject *self) {
    return reinterpret_cast<branchobj_s *>(self);
}

void linkToProblem(branchobj_s *b, problem_s *p) {
    Py_INCREF(reinterpret_cast<PyObject *>(p));
    b->problem = p;
    b->prev = nullptr;
    b->next = p->branchobjs;
    if (p->branchobjs) p->branchobjs->prev = b;
    p->branchobjs = b;
}

PyObject *branchobj_new(PyTypeObject *type, PyObject *, PyObject *) {
    PyObject *o = type->tp_alloc(type, 0);
    if (o) asBo(o)->isoriginal = 1;
    return o;
}

int branchobj_init(PyObject *self, PyObject *args, PyObject *kwargs) {
    static char kwProb[] = "prob", kwBranches[] = "branches", kwOrig[] = "isoriginal";
    static char *kwlist[] = {kwProb, kwBranches, kwOrig, nullptr};
    PyObject *prob = nullptr, *branches = Py_None;
    int isoriginal = 1;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|Op", kwlist, &prob, &branches, &isoriginal))
        return -1;
    branchobj_s *b = asBo(self);
    if (b->problem) {
        PyErr_SetString(zpy_model_exc, "Branching object is already initialized");
        return -1;
    }
    if (!PyObject_TypeCheck(prob, &zelvo_problemType)) {
        PyErr_SetString(zpy_model_exc, "The first argument must be a problem");
        return -1;
    }
    problem_s *p = reinterpret_cast<problem_s *>(prob);
    if (checkProblemIsInitialized(p) != 0) return -1;
    if (branches != Py_None) {
        PyErr_SetString(zpy_interf_exc,
                        "Branches are added with branchobj.addBranches, addBounds and addRows");
        return -1;
    }
    zo_user_branch_entity_s *entity = nullptr;
    if (ZLVO_bo_create(&entity, p->prob, isoriginal) != 0) {
        setZlvoErrIfNull(prob, nullptr);
        return -1;
    }
    b->entity = entity;
    b->isoriginal = isoriginal;
    linkToProblem(b, p);
    return 0;
}

// The entry check of every method: an object linked to a live problem and holding an entity.
branchobj_s *usable(PyObject *self) {
    branchobj_s *b = asBo(self);
    if (b->stored) {
        PyErr_SetString(zpy_model_exc, "Branching object has been stored");
        zpy::raisePending();
    }
    if (!b->problem) {
        PyErr_SetString(zpy_model_exc, "Branching object is not initialized");
        zpy::raisePending();
    }
    if (!b->entity) {
        PyErr_SetString(zpy_model_exc, "Branching object has been stored");
        zpy::raisePending();
    }
    if (checkProblemIsInitialized(b->problem) != 0) zpy::raisePending();
    return b;
}

int scalarArg(PyObject *value, const char *name) {
    int v = 0;
    if (convertArgToInt(value, &v) != 0) {
        std::string why = zpy_PyErr_ToString();
        PyErr_Format(zpy_interf_exc, "Error in argument '%s': %s", name, why.c_str());
        zpy::raisePending();
    }
    return v;
}

PyObject *parseOne(PyObject *args, PyObject *kwargs, const char *name) {
    char *kwlist[] = {const_cast<char *>(name), nullptr};
    PyObject *v = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", kwlist, &v)) zpy::raisePending();
    return v;
}

template <typename T>
std::vector<typename PyTypeTrait<T>::CType> arrayArg(branchobj_s *b, const char *name,
                                                     PyObject *value, bool indicesOnly = false) {
    std::vector<typename PyTypeTrait<T>::CType> out;
    if (zpy_PyObject_to_vector<T>(b->problem, name, out, value, indicesOnly) != 0)
        zpy::raisePending();
    return out;
}

PyObject *listOf(const std::vector<char> &v) {
    PyObject *l = PyList_New(Py_ssize_t(v.size()));
    for (size_t i = 0; l && i < v.size(); ++i) {
        PyObject *s = PyUnicode_FromStringAndSize(&v[i], 1);
        if (!s) return Py_DECREF(l), nullptr;
        PyList_SET_ITEM(l, Py_ssize_t(i), s);
    }
    return l;
}
template <typename T>
PyObject *listOf(const std::vector<T> &v) {
    PyObject *l = PyList_New(Py_ssize_t(v.size()));
    for (size_t i = 0; l && i < v.size(); ++i) {
        PyObject *s = std::is_floating_point_v<T> ? PyFloat_FromDouble(double(v[i]))
                                                  : PyLong_FromLong(long(v[i]));
        if (!s) return Py_DECREF(l), nullptr;
        PyList_SET_ITEM(l, Py_ssize_t(i), s);
    }
    return l;
}

// The exception barrier of the methods.
#define BO_ENTRY(...)                    \
    try {                                \
        __VA_ARGS__                      \
    } catch (...) {                      \
        zpy_translateCurrentException(); \
        return nullptr;                  \
    }

PyObject *bo_enter(PyObject *self, PyObject *) {
    return Py_NewRef(self);
}

PyObject *bo_exit(PyObject *self, PyObject *) {
    branchobj_freeresources(asBo(self));
    Py_RETURN_NONE;
}

PyObject *bo_store(PyObject *self, PyObject *) {
    BO_ENTRY({
        branchobj_s *b = usable(self);
        int status = 0;
        callOrRaise(ZLVO_bo_store, "ZLVO_bo_store", b, &status);
        // The solver owns the entity now, whatever the status.
        b->entity = nullptr;
        b->stored = 1;
        return PyLong_FromLong(status);
    })
}

PyObject *bo_intGetter(PyObject *self, int (*fn)(zo_user_branch_entity_s *, int *),
                       const char *name) {
    BO_ENTRY({
        branchobj_s *b = usable(self);
        int v = 0;
        callOrRaise(fn, name, b, &v);
        return PyLong_FromLong(v);
    })
}

PyObject *bo_getBranches(PyObject *self, PyObject *) {
    return bo_intGetter(self, ZLVO_bo_getbranches, "ZLVO_bo_getbranches");
}
PyObject *bo_getID(PyObject *self, PyObject *) {
    return bo_intGetter(self, ZLVO_bo_getid, "ZLVO_bo_getid");
}
PyObject *bo_validate(PyObject *self, PyObject *) {
    return bo_intGetter(self, ZLVO_bo_validate, "ZLVO_bo_validate");
}

PyObject *bo_intSetter(PyObject *self, PyObject *args, PyObject *kwargs, const char *argname,
                       int (*fn)(zo_user_branch_entity_s *, int), const char *name) {
    BO_ENTRY({
        branchobj_s *b = usable(self);
        int v = scalarArg(parseOne(args, kwargs, argname), argname);
        callOrRaise(fn, name, b, v);
        Py_RETURN_NONE;
    })
}

PyObject *bo_addBranches(PyObject *self, PyObject *args, PyObject *kwargs) {
    return bo_intSetter(self, args, kwargs, "nbranches", ZLVO_bo_addbranches,
                        "ZLVO_bo_addbranches");
}
PyObject *bo_setPriority(PyObject *self, PyObject *args, PyObject *kwargs) {
    return bo_intSetter(self, args, kwargs, "priority", ZLVO_bo_setpriority,
                        "ZLVO_bo_setpriority");
}
PyObject *bo_setPreferredBranch(PyObject *self, PyObject *args, PyObject *kwargs) {
    return bo_intSetter(self, args, kwargs, "branch", ZLVO_bo_setpreferredbranch,
                        "ZLVO_bo_setpreferredbranch");
}

PyObject *bo_addBounds(PyObject *self, PyObject *args, PyObject *kwargs) {
    BO_ENTRY({
        branchobj_s *b = usable(self);
        const bool indicesOnly = !zpy_isOriginalProb(b->problem);
        static char k0[] = "branch", k1[] = "bndtype", k2[] = "colind", k3[] = "bndval";
        static char *kwlist[] = {k0, k1, k2, k3, nullptr};
        PyObject *branch, *bndtype, *colind, *bndval;
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OOOO", kwlist, &branch, &bndtype, &colind,
                                         &bndval))
            return nullptr;
        int br = scalarArg(branch, "branch");
        auto types = arrayArg<char>(b, "bndtype", bndtype);
        auto cols = arrayArg<var_s>(b, "colind", colind, indicesOnly);
        auto vals = arrayArg<double>(b, "bndval", bndval);
        if (types.size() != cols.size() || cols.size() != vals.size()) {
            PyErr_SetString(zpy_interf_exc,
                            "Arguments 'bndtype', 'colind' and 'bndval' must have the same length");
            return nullptr;
        }
        callOrRaise(ZLVO_bo_addbounds_witharraysizes, "ZLVO_bo_addbounds_witharraysizes", b, br,
                    int(types.size()), types.data(), int64_t(types.size()), cols.data(),
                    int64_t(cols.size()), vals.data(), int64_t(vals.size()));
        Py_RETURN_NONE;
    })
}

PyObject *bo_getBounds(PyObject *self, PyObject *args, PyObject *kwargs) {
    BO_ENTRY({
        branchobj_s *b = usable(self);
        int br = scalarArg(parseOne(args, kwargs, "branch"), "branch");
        int n = 0;
        callOrRaise(ZLVO_bo_getbounds_witharraysizes, "ZLVO_bo_getbounds_witharraysizes", b, br,
                    &n, 0, nullptr, int64_t(0), nullptr, int64_t(0), nullptr, int64_t(0));
        std::vector<char> types(static_cast<size_t>(n));
        std::vector<int> cols(static_cast<size_t>(n));
        std::vector<double> vals(static_cast<size_t>(n));
        callOrRaise(ZLVO_bo_getbounds_witharraysizes, "ZLVO_bo_getbounds_witharraysizes", b, br,
                    &n, n, types.data(), int64_t(n), cols.data(), int64_t(n), vals.data(),
                    int64_t(n));
        PyObject *a = listOf(types), *c = listOf(cols), *d = listOf(vals);
        PyObject *r = (a && c && d) ? PyTuple_Pack(3, a, c, d) : nullptr;
        Py_XDECREF(a), Py_XDECREF(c), Py_XDECREF(d);
        return r;
    })
}

PyObject *bo_addRows(PyObject *self, PyObject *args, PyObject *kwargs) {
    BO_ENTRY({
        branchobj_s *b = usable(self);
        const bool indicesOnly = !zpy_isOriginalProb(b->problem);
        static char k0[] = "branch", k1[] = "rowtype", k2[] = "rhs", k3[] = "start",
                    k4[] = "colind", k5[] = "rowcoef";
        static char *kwlist[] = {k0, k1, k2, k3, k4, k5, nullptr};
        PyObject *branch, *rowtype, *rhs, *start, *colind, *rowcoef;
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OOOOOO", kwlist, &branch, &rowtype, &rhs,
                                         &start, &colind, &rowcoef))
            return nullptr;
        int br = scalarArg(branch, "branch");
        auto types = arrayArg<char>(b, "rowtype", rowtype);
        auto rhsv = arrayArg<double>(b, "rhs", rhs);
        auto starts = arrayArg<int>(b, "start", start);
        auto cols = arrayArg<var_s>(b, "colind", colind, indicesOnly);
        auto coefs = arrayArg<double>(b, "rowcoef", rowcoef);
        if (types.size() != rhsv.size() || rhsv.size() != starts.size()) {
            PyErr_SetString(zpy_interf_exc,
                            "Arguments 'rowtype', 'rhs' and 'start' must have the same length");
            return nullptr;
        }
        if (cols.size() != coefs.size()) {
            PyErr_SetString(zpy_interf_exc,
                            "Arguments 'colind' and 'rowcoef' must have the same length");
            return nullptr;
        }
        callOrRaise(ZLVO_bo_addrows_witharraysizes, "ZLVO_bo_addrows_witharraysizes", b, br,
                    int(types.size()), int(cols.size()), types.data(), int64_t(types.size()),
                    rhsv.data(), int64_t(rhsv.size()), starts.data(), int64_t(starts.size()),
                    cols.data(), int64_t(cols.size()), coefs.data(), int64_t(coefs.size()));
        Py_RETURN_NONE;
    })
}

PyObject *bo_getRows(PyObject *self, PyObject *args, PyObject *kwargs) {
    BO_ENTRY({
        branchobj_s *b = usable(self);
        int br = scalarArg(parseOne(args, kwargs, "branch"), "branch");
        int nr = 0, nz = 0;
        callOrRaise(ZLVO_bo_getrows_witharraysizes, "ZLVO_bo_getrows_witharraysizes", b, br, &nr,
                    0, &nz, 0, nullptr, int64_t(0), nullptr, int64_t(0), nullptr, int64_t(0),
                    nullptr, int64_t(0), nullptr, int64_t(0));
        std::vector<char> types(static_cast<size_t>(nr));
        std::vector<double> rhs(static_cast<size_t>(nr)), coefs(static_cast<size_t>(nz));
        std::vector<int> start(static_cast<size_t>(nr)), cols(static_cast<size_t>(nz));
        callOrRaise(ZLVO_bo_getrows_witharraysizes, "ZLVO_bo_getrows_witharraysizes", b, br, &nr,
                    nr, &nz, nz, types.data(), int64_t(nr), rhs.data(), int64_t(nr), start.data(),
                    int64_t(nr), cols.data(), int64_t(nz), coefs.data(), int64_t(nz));
        PyObject *l[5] = {listOf(types), listOf(rhs), listOf(start), listOf(cols), listOf(coefs)};
        PyObject *r = (l[0] && l[1] && l[2] && l[3] && l[4])
                          ? PyTuple_Pack(5, l[0], l[1], l[2], l[3], l[4])
                          : nullptr;
        for (PyObject *o : l) Py_XDECREF(o);
        return r;
    })
}

PyObject *bo_addCuts(PyObject *self, PyObject *args, PyObject *kwargs) {
    BO_ENTRY({
        branchobj_s *b = usable(self);
        static char k0[] = "branch", k1[] = "cutind";
        static char *kwlist[] = {k0, k1, nullptr};
        PyObject *branch, *cutind;
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO", kwlist, &branch, &cutind))
            return nullptr;
        int br = scalarArg(branch, "branch");
        PyObject *seq = PySequence_Fast(cutind, "Argument 'cutind' must be a sequence");
        if (!seq) return nullptr;
        const Py_ssize_t n = PySequence_Fast_GET_SIZE(seq);
        std::vector<PoolCut *> cuts;
        for (Py_ssize_t i = 0; i < n; ++i) {
            PyObject *it = PySequence_Fast_GET_ITEM(seq, i);
            if (!PyObject_TypeCheck(it, &zelvo_poolcutType)) {
                Py_DECREF(seq);
                PyErr_Format(zpy_interf_exc, "Error in element %d of argument '%s': %s", int(i),
                             "cutind", "Value is not a poolcut object");
                return nullptr;
            }
            cuts.push_back(poolcut_getcut(it));
        }
        Py_DECREF(seq);
        callOrRaise(ZLVO_bo_addcuts_witharraysizes, "ZLVO_bo_addcuts_witharraysizes", b, br,
                    int(cuts.size()), cuts.data(), int64_t(cuts.size()));
        Py_RETURN_NONE;
    })
}

#define KW_METHOD(name, fn, doc) \
    {name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn)), METH_VARARGS | METH_KEYWORDS, doc}

PyMethodDef branchobjMethods[] = {
    {"__enter__", bo_enter, METH_NOARGS, "Enter a with block: the object itself."},
    {"__exit__", bo_exit, METH_VARARGS, "Release the object's solver entity."},
    {"store", bo_store, METH_NOARGS,
     "Hand the object to the running search; returns its status (0 accepted)."},
    KW_METHOD("addBranches", bo_addBranches, "Add empty branches."),
    {"getBranches", bo_getBranches, METH_NOARGS, "Number of branches."},
    KW_METHOD("setPriority", bo_setPriority, "Set the object's priority (lower first)."),
    KW_METHOD("setPreferredBranch", bo_setPreferredBranch, "Set the branch explored first."),
    KW_METHOD("addBounds", bo_addBounds, "Add column bounds to a branch."),
    KW_METHOD("getBounds", bo_getBounds, "Bounds of a branch: (bndtype, colind, bndval)."),
    KW_METHOD("addRows", bo_addRows, "Add rows to a branch."),
    KW_METHOD("getRows", bo_getRows,
              "Rows of a branch: (rowtype, rhs, start, colind, rowcoef)."),
    KW_METHOD("addCuts", bo_addCuts, "Add pool cuts to a branch."),
    {"getID", bo_getID, METH_NOARGS, "The object's identifier."},
    {"validate", bo_validate, METH_NOARGS, "Check the object; returns its status (0 valid)."},
    {nullptr, nullptr, 0, nullptr}};

}  // namespace

PyObject *branchobj_base(problem_s *problem, zo_user_branch_entity_s *entity) {
    PyObject *o = branchobj_new(&zelvo_branchobjType, nullptr, nullptr);
    if (!o) return nullptr;
    asBo(o)->entity = entity;
    linkToProblem(asBo(o), problem);
    return o;
}

void zpy_branchobj_install() {
    zpy_problemCopyCallbacks = zpy::cb::copyCallbacks;
    zelvo_branchobjType.tp_new = branchobj_new;
    zelvo_branchobjType.tp_init = branchobj_init;
    zelvo_branchobjType.tp_methods = branchobjMethods;
    zelvo_branchobjType.tp_flags &= ~Py_TPFLAGS_DISALLOW_INSTANTIATION;
    zelvo_branchobjType.tp_doc =
        "A branching object created within a callback to direct a branch-and-bound solve.\n\n"
        "b = zelvo.branchobj(prob, branches=None, isoriginal=True)";
}
