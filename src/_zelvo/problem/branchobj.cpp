// zelvo.branchobj: user branching objects built for the solver's branch and bound.
#include "problem/branchobj.h"

#include "problem/gateway.h"
#include "problem/problem.h"

// Tears down a branching object and defines its Python type. Deallocation goes through
// branchobj_freeresources, which destroys the solver entity, takes the object out of its problem's
// doubly linked list and gives up its hold on that problem. Each pointer is nulled once released,
// so a repeated call does nothing.
void branchobj_freeresources(branchobj_s *b) {
    if (b->entity) {
        ZLVO_bo_destroy(b->entity);
        b->entity = nullptr;
    }
    problem_s *p = b->problem;
    if (p) {
        // With no predecessor, the object is either the list head or not in the list; only a head
        // moves branchobjs on.
        if (b->prev)
            b->prev->next = b->next;
        else if (p->branchobjs == b)
            p->branchobjs = b->next;
        if (b->next) b->next->prev = b->prev;
        b->prev = b->next = nullptr;
        b->problem = nullptr;
        // Dropped last: this may be the final reference, and the unlinking above writes to the
        // problem.
        Py_DECREF(reinterpret_cast<PyObject *>(p));
    }
}

static void branchobj_dealloc(PyObject *self) {
    branchobj_s *b = reinterpret_cast<branchobj_s *>(self);
    branchobj_freeresources(b);
    if (b->weaklist) PyObject_ClearWeakRefs(self);
    Py_CLEAR(b->dict);
    Py_TYPE(self)->tp_free(self);
}

static PyGetSetDef branchobj_getset[] = {
    {"__dict__", ZPY_SLOT(PyObject_GenericGetDict), ZPY_SLOT(PyObject_GenericSetDict), nullptr,
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

PyTypeObject zelvo_branchobjType = [] {
    PyTypeObject t = zpy_typeTemplate("zelvo.branchobj", sizeof(branchobj_s));
    t.tp_dealloc = ZPY_SLOT(branchobj_dealloc);
    t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION;
    t.tp_doc = "A user branching object for branch and bound.";
    t.tp_dictoffset = offsetof(branchobj_s, dict);
    t.tp_weaklistoffset = offsetof(branchobj_s, weaklist);
    t.tp_getset = branchobj_getset;
    return t;
}();
