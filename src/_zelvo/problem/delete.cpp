// Deleting variables, constraints and sets: the solver deletes, the object list follows.
#include <algorithm>
#include <vector>

#include "model/model.h"
#include "problem/convert.h"
#include "problem/gateway.h"
#include "problem/legacyconv.h"
#include "problem/nlobjective.h"
#include "problem/unlinked.h"
#include "runtime/env.h"
#include "runtime/errors.h"
#include "runtime/helpers.h"

namespace {

// Kinds of deletion, in the order of the methods' `extra` values.
enum DelKind { kDelVar = 0, kDelConstraint = 1, kDelSos = 2 };

struct KindInfo {
    PyTypeObject *type;  // the kind's model object type
    int (*lib)(ZLVOprob, int, const int *);
    const char *libName;
};

KindInfo kindInfo(int kind) {
    switch (kind) {
        case kDelVar:
            return {&zelvo_varType, ZLVOdelcols, "ZLVOdelcols"};
        case kDelConstraint:
            return {&zelvo_constraintType, ZLVOdelrows, "ZLVOdelrows"};
        default:
            return {&zelvo_sosType, ZLVOdelsets, "ZLVOdelsets"};
    }
}

PyObject *listOf(problem_s *p, int kind) {
    return kind == kDelVar ? p->vars : kind == kDelConstraint ? p->constraints : p->sos;
}

// The converters' element kind of a deletion kind.
type_pyobj elementKind(int kind) {
    return kind == kDelVar ? pyobj_col : kind == kDelConstraint ? pyobj_row : pyobj_sos;
}

// The indices named by `index`: one int, model object or name, or a container of them.
int indicesOf(problem_s *p, PyObject *index, int kind, std::vector<int> &out) {
    const type_pyobj elem = elementKind(kind);
    // A str is one name here, not a sequence of one-letter names.
    if (zpy_isIntegerObject(index) || PyObject_TypeCheck(index, kindInfo(kind).type) ||
        PyUnicode_Check(index) || PyBytes_Check(index)) {
        int idx = 0;
        if (ObjInt2int(index, p, &idx, elem) != 0) return -1;
        out.push_back(idx);
        return 0;
    }
    int64_t count = -1;
    LegacyArray<int> array(elem);
    if (array.convert(p, &count, index) != 0) return -1;
    if (array.get()) out.assign(array.get(), array.get() + count);
    return 0;
}

// The indices a deletion names; 0 or -1 with the error set.
int collectIndices(problem_s *p, PyObject *index, int first, int last, int kind,
                   std::vector<int> &out) {
    const Py_ssize_t n = PyList_GET_SIZE(listOf(p, kind));
    if (first < 0 && last < 0) {
        if (!index) {
            PyErr_SetString(zpy_model_exc, "At least one parameter must be specified");
            return -1;
        }
        return indicesOf(p, index, kind, out);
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
PyObject *problem_delObjects(problem_s *p, PyObject *index, int first, int last, int kind) {
    if (index == Py_None) index = nullptr;
    std::vector<int> indices;
    if (collectIndices(p, index, first, last, kind, indices) != 0) return nullptr;
    if (zpy_deleteObjects(p, kind, indices) != 0) return nullptr;
    Py_RETURN_NONE;
}
