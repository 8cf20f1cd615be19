// Deleting variables, constraints and sets: the solver deletes, the object list follows.
#include <algorithm>
#include <vector>

#include "model/model.h"
#include "problem/convert.h"
#include "problem/gateway.h"
#include "problem/nlobjective.h"
#include "problem/unlinked.h"
#include "runtime/env.h"
#include "runtime/errors.h"
#include "runtime/helpers.h"

namespace {

// Kinds of deletion, in the order of the methods' `extra` values.
enum DelKind { kDelVar = 0, kDelConstraint = 1, kDelSos = 2 };

struct KindInfo {
    const char *what;      // kind in texts
    PyTypeObject *type;    // the kind's model object type
    int (*lib)(ZLVOprob, int, const int *);
    const char *libName;
};

KindInfo kindInfo(int kind) {
    switch (kind) {
        case kDelVar:
            return {"variable", &zelvo_varType, ZLVOdelcols, "ZLVOdelcols"};
        case kDelConstraint:
            return {"constraint", &zelvo_constraintType, ZLVOdelrows, "ZLVOdelrows"};
        default:
            return {"SOS", &zelvo_sosType, ZLVOdelsets, "ZLVOdelsets"};
    }
}

PyObject *listOf(problem_s *p, int kind) {
    return kind == kDelVar ? p->vars : kind == kDelConstraint ? p->constraints : p->sos;
}

// The index of one model object of the kind, with the object rules' ModelError texts.
int objectIndex(problem_s *p, PyObject *o, int kind, int *out) {
    switch (kind) {
        case kDelVar:
            return zpy_varColumn(p, reinterpret_cast<var_s *>(o), out);
        case kDelConstraint:
            return zpy_constraintRow(p, reinterpret_cast<constraint_s *>(o), out);
        default:
            return zpy_sosIndex(p, reinterpret_cast<sos_s *>(o), out);
    }
}

int indexVector(problem_s *p, PyObject *index, int kind, std::vector<int> &out) {
    switch (kind) {
        case kDelVar:
            return zpy_PyObject_to_vector<var_s>(p, "index", out, index, false);
        case kDelConstraint:
            return zpy_PyObject_to_vector<constraint_s>(p, "index", out, index, false);
        default:
            return zpy_PyObject_to_vector<sos_s>(p, "index", out, index, false);
    }
}

// The indices a deletion names; 0 or -1 with the error set.
int collectIndices(problem_s *p, PyObject *index, int first, int last, int kind,
                   std::vector<int> &out) {
    const Py_ssize_t n = PyList_GET_SIZE(listOf(p, kind));
    const KindInfo info = kindInfo(kind);
    if (first < 0 && last < 0) {
        if (!index) {
            PyErr_SetString(zpy_model_exc, "At least one parameter must be specified");
            return -1;
        }
        if (zpy_isIntegerObject(index)) {
            long long v = PyLong_AsLongLong(index);
            if (v == -1 && PyErr_Occurred()) return -1;
            // The solver checks the range; a value no solver index can have is refused here
            // rather than cut to 32 bits.
            if (v < -1 || v > 2147483647LL) {
                PyErr_Format(zpy_interf_exc, "Invalid %s index", info.what);
                return -1;
            }
            out.push_back(static_cast<int>(v));
            return 0;
        }
        if (PyObject_TypeCheck(index, info.type)) {
            int idx = 0;
            if (objectIndex(p, index, kind, &idx) != 0) return -1;
            out.push_back(idx);
            return 0;
        }
        if (PyUnicode_Check(index)) {
            // One name, not a sequence of one-letter names.
            int idx = 0;
            int rc = kind == kDelVar ? PyTypeTrait_fromPyObject<var_s>(p, index, &idx, false)
                     : kind == kDelConstraint
                         ? PyTypeTrait_fromPyObject<constraint_s>(p, index, &idx, false)
                         : PyTypeTrait_fromPyObject<sos_s>(p, index, &idx, false);
            if (rc != 0) return -1;
            out.push_back(idx);
            return 0;
        }
        return indexVector(p, index, kind, out);
    }
    if (index) {
        PyErr_SetString(zpy_model_exc,
                        "Parameters 'first' and 'last' cannot be specified if 'index' is also "
                        "specified");
        return -1;
    }
    if (first < 0 || last < 0) {
        PyErr_SetString(zpy_model_exc,
                        "Parameters 'first' and 'last' must be both nonnegative when specified");
        return -1;
    }
    if (first >= n || last >= n) {
        PyErr_SetString(zpy_model_exc, "Parameters 'first' or 'last' are out of range");
        return -1;
    }
    if (first > last) {
        PyErr_SetString(zpy_model_exc, "Parameter 'first' must be less than, or equal to, 'last'");
        return -1;
    }
    for (int i = first; i <= last; ++i) out.push_back(i);
    return 0;
}

}  // namespace

// Deletes the indices of one kind from the solver and then from the object list; every
// index is deleted once, however often it is named. 0, or -1 with the error set (the solver
// problem and the list unchanged when the solver refused).
int zpy_deleteObjects(problem_s *p, int kind, std::vector<int> &indices) {
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    if (indices.empty()) return 0;
    const KindInfo info = kindInfo(kind);
    if (zlvoapi::CallLib(info.lib, info.libName, p, static_cast<int>(indices.size()),
                         indices.data()) != 0) {
        setZlvoErrIfNull(reinterpret_cast<PyObject *>(p), nullptr);
        return -1;
    }
    zpy_renumberTransfer(p, kind, indices);
    // Objects of the deprecated unlinked mode live on unmarked: their serials leave the map.
    const bool unlinked = zpy_unlinkedMapOf(p, kind) != nullptr;
    if (unlinked) zpy_unmapDeleted(p, kind, indices);
    return zpy_delModelObjs(listOf(p, kind), indices.data(), indices.size(), kind, !unlinked);
}

// delVariable, delConstraint and delSOS (`kind` 0, 1, 2).
PyObject *problem_delObjects(problem_s *p, PyObject *args, PyObject *kwargs, int kind) {
    static char k1[] = "index", k2[] = "first", k3[] = "last";
    char *kwlist[] = {k1, k2, k3, nullptr};
    PyObject *index = nullptr;
    int first = -1, last = -1;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|Oii", kwlist, &index, &first, &last))
        return nullptr;
    if (index == Py_None) index = nullptr;
    std::vector<int> indices;
    if (collectIndices(p, index, first, last, kind, indices) != 0) return nullptr;
    if (zpy_deleteObjects(p, kind, indices) != 0) return nullptr;
    Py_RETURN_NONE;
}
