// Declaration elements of zelvo.problem(...): model objects given positionally to the
// constructor are dispatched to addConstraint or addObjective by the kind of their first leaf.
#include <nanobind/nanobind.h>

#include "include/var.h"
#include "model/model.h"
#include "problem/gateway.h"
#include "problem/problem.h"
#include "problem/unlinked.h"
#include "runtime/env.h"
#include "runtime/errors.h"
#include "runtime/helpers.h"

namespace nb = nanobind;

namespace {

enum DeclKind {
    kUnknown = -1,
    kVariable = 0,
    kConstraint = 1,
    kSos = 2,
    kExpression = 3,
    kText = 4
};

struct FirstLeaf {
    int kind = kUnknown;
    PyObject *leaf = nullptr;  // borrowed: the walked container keeps it alive
    bool found = false;
};

// Records the kind of the first leaf and stops the walk (a non-zero result without an error).
int classifyDeclarationElement(problem_s *, PyObject *leaf, void *state) {
    FirstLeaf *f = static_cast<FirstLeaf *>(state);
    PyTypeObject *t = Py_TYPE(leaf);
    if (t == &zelvo_varType)
        f->kind = kVariable;
    else if (PyObject_TypeCheck(leaf, &zelvo_constraintType))
        f->kind = kConstraint;
    else if (PyObject_TypeCheck(leaf, &zelvo_sosType))
        f->kind = kSos;
    else if (t == &zelvo_expressionType || t == &zelvo_lintermType || t == &zelvo_quadtermType ||
             t == &zelvo_nonlinType)
        f->kind = kExpression;
    else if (PyUnicode_Check(leaf) || PyBytes_Check(leaf))
        f->kind = kText;
    f->leaf = leaf;
    f->found = true;
    return 1;
}

int erroneous() {
    PyErr_SetString(zpy_model_exc,
                    "Erroneous problem declaration; argument contained object that was not a "
                    "variable, constraint, or expression");
    return -1;
}

// An existing variable declared in a problem: an objective when the problem holds it already,
// otherwise a new column of the deprecated unlinked mode.
int declareVariable(problem_s *p, const var_s *v, PyObject *tuple) {
    uint64_t serial = zpy_var_number(v);
    bool held = v->owner == nullptr && serial != 0 && rowcolmap_has(p->unlinkedVars, serial);
    // The add warns about a shared variable itself, once.
    if (!held && check_can_add_unlinked_var(v, false) != 0) return -1;
    nb::object r = nb::steal(held ? problem_addObjective(p, tuple, nullptr)
                                  : addUnlinkedVars(p, tuple));
    return r.is_valid() ? 0 : -1;
}

int declareElement(problem_s *p, PyObject *element) {
    // An iterator is read once into a list, so that no item is lost to the look at its first
    // leaf and the dispatched operation sees every item.
    nb::object holder = nb::borrow(element);
    if (zpy_containerKind(element) == ZPY_NEST_ITERATOR) {
        holder = nb::steal(PySequence_List(element));
        if (!holder.is_valid()) return -1;
    }
    FirstLeaf first;
    int rc = forEachNestedObject(p, holder.ptr(), classifyDeclarationElement, &first, 32);
    if (rc != 0 && !first.found) {
        PyErr_Clear();
        return erroneous();
    }
    if (!first.found) return 0;  // an empty container declares nothing
    nb::object tuple = nb::steal(PyTuple_Pack(1, holder.ptr()));
    if (!tuple.is_valid()) return -1;
    nb::object result;
    switch (first.kind) {
        case kVariable:
            return declareVariable(p, reinterpret_cast<const var_s *>(first.leaf), tuple.ptr());
        case kConstraint:
            result = nb::steal(problem_addConstraint(p, tuple.ptr(), nullptr));
            break;
        case kSos:
            result = nb::steal(addSOSObjects(p, tuple.ptr(), nullptr));
            break;
        case kExpression:
            result = nb::steal(problem_addObjective(p, tuple.ptr(), nullptr));
            break;
        default:
            return erroneous();
    }
    return result.is_valid() ? 0 : -1;
}

}  // namespace

int problem_declareElements(problem_s *p, PyObject *args, bool hasName) {
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(args); ++i) {
        PyObject *el = PyTuple_GET_ITEM(args, i);
        if (PyUnicode_Check(el) || PyBytes_Check(el)) {
            if (hasName) {
                PyErr_SetString(zpy_model_exc,
                                "More than one string passed in problem declaration");
                return -1;
            }
            bool whole = true;
            if (!zpy_lookupText(el, &whole)) return -1;
            if (!whole) {
                PyErr_SetString(zpy_model_exc, "Problem name must not contain a NUL character");
                return -1;
            }
            PyObject *keep = nullptr;
            const char *text = pyStrToStr(el, nullptr, &keep);
            if (!text) return -1;
            int rc = CALLLIB(ZLVOsetprobname, p, text);
            Py_XDECREF(keep);
            if (rc != 0) return -1;
            hasName = true;
            continue;
        }
        if (declareElement(p, el) != 0) return -1;
    }
    return 0;
}
