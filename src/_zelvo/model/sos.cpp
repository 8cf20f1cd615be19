// zelvo.sos: a special ordered set; linked sets read their name from the solver.
#include "model/internal.h"
#include "model/linked.h"
#include "runtime/errors.h"

namespace {

inline sos_s *asSos(PyObject *o) {
    return reinterpret_cast<sos_s *>(o);
}
// ZPY_DELETED is a marker stored in the owner field, not a problem, so the accessors test for it
// before they use the pointer.
inline bool isDeleted(const sos_s *s) {
    return s->owner == ZPY_DELETED;
}
// An unlinked set the constructor never completed has no lists.
inline bool isUninitialized(const sos_s *s) {
    return !s->owner && (!s->indices || !s->weights);
}

// Builds an unlinked set. The arguments are checked one by one and the lists are stored last, so
// an attempt that fails leaves both lists null and isUninitialized() still reports the set as
// unfinished.
int sos_init(PyObject *self, PyObject *args, PyObject *kwds) {
    ZPY_BEGIN
    sos_s *s = asSos(self);
    // A non-zero index means that a serial was already taken, so a second call is refused even
    // when the first one failed after that point.
    if (s->owner || s->index != 0) {
        PyErr_SetString(zpy_interf_exc, "Cannot re-initialize a SOS");
        return -1;
    }
    // This comes before the serial is taken: if the warning is raised as an exception, the object
    // is left untouched.
    if (warnDeprec(9, 5, "create a linked SOS by calling problem.addSOS()") != 0) return -1;
    s->type = 1;
    s->index = zpr_py_env.nextSosSerial++;
    Py_CLEAR(s->indices);
    Py_CLEAR(s->weights);
    static const char *kw[] = {"indices", "weights", "type", "name", nullptr};
    PyObject *indices = nullptr, *weights = nullptr, *type = nullptr, *name = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwds, "OO|OO", const_cast<char **>(kw), &indices,
                                     &weights, &type, &name))
        return -1;
    PyObject *nm;
    if (!name) {
        // A set with serial 7 and no name argument is called "sos7". Passing None explicitly is
        // different: None itself is kept as the name.
        nm = PyUnicode_FromFormat("sos%llu", static_cast<unsigned long long>(s->index));
        if (!nm) return -1;
    } else if (name == Py_None) {
        nm = newRef(Py_None);
    } else {
        if (!PyUnicode_Check(name)) return modelErrI("SOS name must be a string");
        if (zpy_checkNameText(name, "SOS") != 0) return -1;
        nm = newRef(name);
    }
    Py_XSETREF(s->name, nm);
    long t = 1;
    if (type) {
        t = PyLong_AsLong(type);
        // The conversion error is dropped because t is then -1, which the range test below refuses
        // with a clearer message.
        if (t == -1 && PyErr_Occurred()) PyErr_Clear();
        if (t != 1 && t != 2) return modelErrI("SOS type must be 1 or 2");
    }
    if (!PyList_Check(weights)) return modelErrI("SOS weights must be passed as a list");
    if (!PyList_Check(indices)) return modelErrI("SOS indices must be passed as a list");
    s->type = static_cast<int>(t);
    // The caller's own list objects are kept, not copies, so later changes to those lists show in
    // the set.
    s->indices = newRef(indices);
    s->weights = newRef(weights);
    return 0;
    ZPY_END(-1)
}

// The owner is not released here because no reference to it was taken when the set was linked.
void sos_dealloc(PyObject *self) {
    sos_s *s = asSos(self);
    Py_CLEAR(s->name);
    Py_CLEAR(s->indices);
    Py_CLEAR(s->weights);
    Py_TYPE(self)->tp_free(self);
}

// Returns a new reference, or null with an exception set. The deleted test must come first, since
// the marker would otherwise be passed to the solver as a problem.
PyObject *sosName(sos_s *s) {
    if (isDeleted(s)) return PyUnicode_FromString("(deleted SOS)");
    if (s->owner) {
        // 3 is the name type for sets in the solver's name calls; columns use 2.
        PyObject *r = zpy_getLinkedObjName(s->owner, 3, static_cast<int>(s->index));
        setZlvoErrIfNull(asObj(s->owner), r);
        return r;
    }
    if (!s->name) return modelErr("SOS is not initialized");
    return newRef(s->name);
}

PyObject *sos_str(PyObject *self) {
    ZPY_BEGIN
    return sosName(asSos(self));
    ZPY_END(nullptr)
}

// For an unlinked set the index field holds its serial, which is not a position in a problem, so
// None is returned instead.
PyObject *sosIndex(sos_s *s) {
    if (isDeleted(s)) return PyLong_FromLong(-1);
    if (!s->owner) Py_RETURN_NONE;
    return PyLong_FromUnsignedLongLong(s->index & 0xFFFFFFFFu);
}

// The text is validated before the two cases part, so linked and unlinked sets accept the same
// names. A linked set's name goes to the solver alone and s->name stays as it was.
int set_sos_name(sos_s *s, PyObject *value) {
    if (isDeleted(s)) return modelErrI("SOS has been deleted from the problem");
    if (!PyUnicode_Check(value)) return modelErrI("SOS name must be a string");
    if (zpy_checkNameText(value, "SOS") != 0) return -1;
    if (s->owner) {
        problem_s *p = s->owner;
        if (zpy_linkedAvailable(p, "SOS") != 0) return -1;
        int idx = static_cast<int>(s->index);
        const char *text = zpy_nameText(value, "SOS", nullptr);
        if (!text) return -1;
        // The index is passed as both first and last, which limits the call to this one set.
        if (ZPY_LINKED_LIB(ZLVOaddnames, p, 3, text, idx, idx) != 0) {
            setZlvoErr(asObj(p));
            return -1;
        }
        return 0;
    }
    // The new reference is taken before the old one is dropped, so assigning the name object
    // already held does not free it.
    Py_INCREF(value);
    Py_XSETREF(s->name, value);
    return 0;
}

// The attributes as one dictionary (vars(s)).
PyObject *sosDict(sos_s *s) {
    PyObject *d = PyDict_New();
    if (!d) return nullptr;
    PyObject *idx = sosIndex(s);
    if (!idx || PyDict_SetItemString(d, "index", idx) < 0) {
        Py_XDECREF(idx);
        Py_DECREF(d);
        return nullptr;
    }
    // PyDict_SetItemString takes its own reference, so the one from sosIndex() is released here,
    // and likewise for the name below.
    Py_DECREF(idx);
    // A deleted set yields just {"index": -1}.
    if (isDeleted(s)) return d;
    PyObject *nm = sosName(s);
    if (!nm || PyDict_SetItemString(d, "name", nm) < 0) {
        Py_XDECREF(nm);
        Py_DECREF(d);
        return nullptr;
    }
    Py_DECREF(nm);
    return d;
}

int setSosIndex(sos_s *, PyObject *) {
    PyErr_SetString(zpy_interf_exc, "SOS index cannot be modified");
    return -1;
}

PyGetSetDef sosGetSet[] = {
    {"name", zpy_getter<sos_s, sosName>, zpy_setter<sos_s, set_sos_name>, "Name.", nullptr},
    {"index", zpy_getter<sos_s, sosIndex>, zpy_setter<sos_s, setSosIndex>,
     "Set index in the problem; None while unlinked, -1 once deleted.", nullptr},
    {"__dict__", zpy_getter<sos_s, sosDict>, ZPY_SLOT(zpy_setDictRefused), "The attributes as a dictionary.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

// Works for unlinked sets only; a deleted one is refused too, as its owner field holds the marker.
// The new set gets its own lists, so editing one set's members leaves the other's alone.
PyObject *sos_copy(PyObject *self, PyObject *) {
    ZPY_BEGIN
    sos_s *s = asSos(self);
    if (s->owner) return modelErr("SOS cannot be copied because it has been added to a problem");
    if (isUninitialized(s)) return modelErr("SOS is not initialized");
    Py_ssize_t n = PyList_GET_SIZE(s->indices);
    // A weights list of another length would be read past its end.
    if (PyList_GET_SIZE(s->weights) != n)
        return modelErr("SOS cannot be copied: its indices and weights have different lengths");
    PyObject *o = sos_new(&zelvo_sosType, nullptr, nullptr);
    if (!o) return nullptr;
    sos_s *c = asSos(o);
    // sos_new() does not run sos_init(), so there is no deprecation warning and the serial has to
    // be assigned here.
    c->index = zpr_py_env.nextSosSerial++;
    c->type = s->type;
    c->indices = PyList_GetSlice(s->indices, 0, n);
    c->weights = PyList_GetSlice(s->weights, 0, n);
    // The number is the source's serial: copying set 7 named "abc" gives "sos7_copy_abc".
    c->name = PyUnicode_FromFormat("sos%llu_copy_%S", static_cast<unsigned long long>(s->index),
                                   s->name ? s->name : Py_None);
    // One check covers the three allocations, since sos_dealloc() accepts fields that are still
    // null.
    if (!c->indices || !c->weights || !c->name) {
        Py_DECREF(o);
        return nullptr;
    }
    return o;
    ZPY_END(nullptr)
}

PyMethodDef sosMethods[] = {
    {"copy", sos_copy, METH_NOARGS, "copy($self)\n--\n\n"
                                    "A new unlinked set with the same members."},
    {nullptr, nullptr, 0, nullptr}};

}  // namespace

PyTypeObject zelvo_sosType = [] {
    PyTypeObject t = zpy_typeTemplate("zelvo.sos", sizeof(sos_s));
    t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    t.tp_doc = "A special ordered set.";
    t.tp_new = ZPY_SLOT(sos_new);
    t.tp_init = ZPY_SLOT(sos_init);
    t.tp_dealloc = ZPY_SLOT(sos_dealloc);
    t.tp_str = ZPY_SLOT(sos_str);
    t.tp_setattro = ZPY_SLOT(zpy_setattrNoDelete);
    t.tp_getset = sosGetSet;
    t.tp_methods = sosMethods;
    return t;
}();

// tp_alloc returns zeroed memory, so a new set has no owner, index 0 and null lists, which is the
// state sos_init() expects.
PyObject *sos_new(PyTypeObject *type, PyObject *, PyObject *) {
    return type->tp_alloc(type, 0);
}

// Wraps a set that exists in the problem, without sos_init(). The owner is stored without taking a
// reference, and name and lists stay null because the name is read from the solver.
sos_s *zpy_sos_newLinked(problem_s *p, uint64_t index) {
    PyObject *o = sos_new(&zelvo_sosType, nullptr, nullptr);
    if (!o) return nullptr;
    asSos(o)->owner = p;
    asSos(o)->index = index;
    return asSos(o);
}
