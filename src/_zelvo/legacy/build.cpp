// Bodies of the deprecated lower-case methods of legacy/tables/build.py: rows and columns given
// in the solver's sparse layout, names of rows, columns and sets, and a whole problem loaded at
// once. The problem's object lists follow the solver: every argument is converted before
// anything changes; new objects are made before the solver's add and withdrawn when it fails;
// rows or columns whose names or types the solver refuses afterwards are deleted again with
// their objects.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "frame/array_frame.h"
#include "frame/legacy.h"
#include "legacy/fetch.h"
#include "legacy/generated_legacy_build.h"
#include "problem/gateway.h"
#include "problem/legacyconv.h"
#include "problem/problem.h"
#include "problem/unlinked.h"
#include "runtime/env.h"
#include "runtime/errors.h"
#include "runtime/helpers.h"

namespace nb = nanobind;

namespace {

// Name types of ZLVOaddnames.
constexpr int kNamesRows = 1, kNamesCols = 2;

// One converted input array: absent (null) or its elements on the default heap.
template <typename T>
struct Input : LegacyArray<T> {
    explicit Input(type_pyobj kind) : LegacyArray<T>(kind) {}
    // Converts `obj` (None: nothing, `count` untouched) against `count` (-1: the array sets it).
    void convert(const problem_s *p, PyObject *obj, int64_t *count) {
        zpy::convertArray<T>(*this, p, count, obj);
    }
    // Converts `obj` to exactly `n` elements.
    void convertExactly(const problem_s *p, PyObject *obj, int64_t n) {
        convert(p, obj, &n);
    }
    T at(int64_t i) const { return this->get()[i]; }
};

// A number of elements that the caller's start or count arrays imply: refused when negative,
// never handed on as a length to fill.
int64_t impliedCount(int64_t n) {
    if (n < 0) {
        PyErr_Format(zpy_interf_exc, "Invalid number of coefficients: %lld",
                     static_cast<long long>(n));
        zpy::raisePending();
    }
    return n;
}

// A count attribute (rows or columns as loaded) read through the gateway.
int readCount(problem_s *p, int id) {
    int n = 0;
    if (zpy_readCount(p, id, &n) != 0) zlvoapi::raiseSolverError(p);
    return n;
}

// The names of `buffer` (count texts, each followed by a NUL) as a list of str: the objects of
// the deprecated unlinked mode take their names from what was converted for the solver.
nb::object namesList(const std::vector<char> &buffer, int count) {
    nb::object list = nb::steal(PyList_New(count));
    if (!list.is_valid()) zpy::raisePending();
    const char *text = buffer.data();
    for (int i = 0; i < count; ++i) {
        const size_t len = std::strlen(text);
        PyObject *s = PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(len), "strict");
        if (!s) zpy::raisePending();
        PyList_SET_ITEM(list.ptr(), i, s);
        text += len + 1;
    }
    return list;
}

// The `names` argument of a builder for `count` new rows or columns: converted before anything
// changes, so that a bad name refuses the call with nothing added.
struct Names {
    bool given = false;
    std::vector<char> buffer;
    Names(const problem_s *p, PyObject *names, int64_t count) {
        if (zpy::isNone(names)) return;
        given = true;
        if (conv_names2arr(p, names, count, buffer) != 0) zpy::raisePending();
    }
};

// Deletes the new indices first .. first+count-1 of `kind` (solver and objects) after the
// solver refused their names or types, and frees the unlinked map again when this call made
// it; the pending error stays the call's error.
void deleteNewRange(problem_s *p, int kind, int first, int count, bool hadMap) {
    PyObject *et, *ev, *etb;
    PyErr_Fetch(&et, &ev, &etb);
    std::vector<int> indices;
    for (int i = 0; i < count; ++i) indices.push_back(first + i);
    if (zpy_deleteObjects(p, kind, indices) != 0) {
        PyErr_Clear();
        PyErr_WarnEx(PyExc_RuntimeWarning, "Failed to revert new model objects", 0);
        PyErr_Clear();
    }
    rowcolmap *&map = zpy_unlinkedMapOf(p, kind);
    if (!hadMap && map && rowcolmap_size(map) == 0) rowcolmap_free(&map);
    PyErr_Restore(et, ev, etb);
}

// Names the new rows or columns in the solver; a refusal deletes them again and raises.
void nameNewRange(problem_s *p, int kind, int nameType, const Names &names, int first,
                  int count, bool hadMap) {
    if (!names.given || count < 1) return;
    if (CALLLIB(ZLVOaddnames, p, nameType, names.buffer.data(), first, first + count - 1) == 0)
        return;
    setZlvoErrIfNull(reinterpret_cast<PyObject *>(p), nullptr);
    deleteNewRange(p, kind, first, count, hadMap);
    zpy::raisePending();
}

// The mode of a builder's `unlinked` argument (None: the problem's).
bool builderMode(problem_s *p, PyObject *unlinked) {
    bool flag = false;
    if (zpy_checkUnlinkedArg(p, unlinked, &flag) != 0) zpy::raisePending();
    return flag;
}

// The leading array of a block of rows or columns, which fixes their number, and the block's
// start array with one element more (not looked at for an empty block).
template <typename T>
int64_t blockCount(const problem_s *p, Input<T> &lead, PyObject *leadObj, Input<int64_t> &starts,
                   PyObject *startObj) {
    int64_t n = -1;
    lead.convert(p, leadObj, &n);
    if (n < 0) n = 0;
    if (n > 0) starts.convertExactly(p, startObj, n + 1);
    return n;
}

// Three arrays of one length group, converted in order: the first given fixes the length; none
// given is length 0.
template <typename A, typename B, typename C>
int64_t groupOfThree(const problem_s *p, Input<A> &a, PyObject *oa, Input<B> &b, PyObject *ob,
                     Input<C> &c, PyObject *oc) {
    int64_t n = -1;
    a.convert(p, oa, &n);
    b.convert(p, ob, &n);
    c.convert(p, oc, &n);
    return n < 0 ? 0 : n;
}

// The mode of the loader's `unlinked` argument: the load replaces every object, so no check
// against the objects already present.
bool loaderMode(const problem_s *p, PyObject *unlinked) {
    if (zpy::isNone(unlinked)) return zpy_hasUnlinkedMaps(p);
    if (!PyBool_Check(unlinked))
        zpy::raise(zpy_model_exc, "The unlinked argument must be a Boolean value");
    if (unlinked == Py_False) return false;
    if (warnDeprec(9, 5, "unlinked variables and constraints are deprecated") != 0)
        zpy::raisePending();
    return true;
}

// An optional component is given whole or not at all.
void requireComponent(PyObject *head, std::initializer_list<PyObject *> rest, const char *text) {
    const bool given = !zpy::isNone(head);
    for (PyObject *o : rest)
        if (zpy::isNone(o) == given) zpy::raise(zpy_interf_exc, text);
}

// The integer of an optional index argument, `dflt` when absent; refused beyond 32 bits.
int optionalInt(PyObject *obj, int dflt) {
    if (zpy::isNone(obj)) return dflt;
    nb::object index = nb::steal(PyNumber_Index(obj));
    if (!index.is_valid()) zpy::raisePending();
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
    if (v == -1 && PyErr_Occurred()) zpy::raisePending();
    if (overflow != 0 || v < INT32_MIN || v > INT32_MAX)
        zpy::raise(PyExc_OverflowError, "signed integer is out of the range of a C int");
    return static_cast<int>(v);
}

// Empties the solver problem and the object lists after a load failed part way, so that the
// two agree again; the pending error stays the call's error.
void resetToEmpty(problem_s *p) {
    PyObject *et, *ev, *etb;
    PyErr_Fetch(&et, &ev, &etb);
    // The empty load is silent: its messages would only speak of the reset.
    int detail = 0;
    const bool quiet = CALLLIB(ZLVOgetintcontrol, p, ZLVO_OUTPUTDETAIL, &detail) == 0 &&
                       CALLLIB(ZLVOsetintcontrol, p, ZLVO_OUTPUTDETAIL, 0) == 0;
    CALLLIB(ZLVOloadlp, p, "", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
            nullptr, nullptr, nullptr, nullptr);
    if (quiet) CALLLIB(ZLVOsetintcontrol, p, ZLVO_OUTPUTDETAIL, detail);
    problem_clearmodeldata(p, false);
    PyErr_Clear();
    PyErr_Restore(et, ev, etb);
}

}  // namespace

PyObject *legacy_addrows(problem_s *p, PyObject *rowtype, PyObject *rhs, PyObject *start,
                         PyObject *colind, PyObject *rowcoef, PyObject *range, PyObject *names,
                         PyObject *unlinked) {
    const bool flag = builderMode(p, unlinked);
    Input<char> types(pyobj_char);
    Input<int64_t> starts(pyobj_int64);
    int64_t nrows = blockCount(p, types, rowtype, starts, start);
    Input<double> rhsv(pyobj_double), rngv(pyobj_double);
    rhsv.convert(p, rhs, &nrows);
    rngv.convert(p, range, &nrows);
    // No rows: nothing to add, and nothing changes.
    if (nrows == 0) Py_RETURN_NONE;
    const int count = zpy::countTo<int>(nrows);
    const int64_t nnz = impliedCount(starts.at(nrows));
    Input<int> cols(pyobj_col);
    if (nnz != 0) cols.convertExactly(p, colind, nnz);
    Input<double> coefs(pyobj_double);
    coefs.convertExactly(p, rowcoef, nnz);
    const Names rowNames(p, names, nrows);
    nb::object objectNames;
    if (flag && rowNames.given) objectNames = namesList(rowNames.buffer, count);

    const bool hadMap = p->unlinkedConstraints != nullptr;
    NewObjectsGuard guard(p, ZPY_KIND_CONSTRAINT);
    if (!guard.ok()) zpy::raisePending();
    const int first = readCount(p, ZLVO_ORIGINALROWS);
    if (zpy_addRowsAsConstraints(p, objectNames.is_valid() ? objectNames.ptr() : nullptr, first,
                                 count, flag) != 0)
        zpy::raisePending();
    zpy::callOrRaise(ZLVOaddrows64, "ZLVOaddrows64", p, count, nnz, types.get(), rhsv.get(),
                     rngv.get(), starts.get(), cols.get(), coefs.get());
    guard.commit();
    nameNewRange(p, ZPY_KIND_CONSTRAINT, kNamesRows, rowNames, first, count, hadMap);
    Py_RETURN_NONE;
}

PyObject *legacy_addcols(problem_s *p, PyObject *objcoef, PyObject *start, PyObject *rowind,
                         PyObject *rowcoef, PyObject *lb, PyObject *ub, PyObject *names,
                         PyObject *types, PyObject *unlinked) {
    const bool flag = builderMode(p, unlinked);
    Input<double> obj(pyobj_double);
    Input<int64_t> starts(pyobj_int64);
    int64_t ncols = blockCount(p, obj, objcoef, starts, start);
    int64_t nnz = -1;
    Input<int> rows(pyobj_row);
    rows.convert(p, rowind, &nnz);
    Input<double> coefs(pyobj_double);
    coefs.convert(p, rowcoef, &nnz);
    if (nnz < 0) nnz = 0;
    Input<double> lbv(pyobj_double), ubv(pyobj_double);
    lbv.convert(p, lb, &ncols);
    ubv.convert(p, ub, &ncols);
    Input<char> letters(pyobj_char);
    letters.convert(p, types, &ncols);
    const int count = zpy::countTo<int>(ncols);
    if (zpy::isNone(names)) names = nullptr;
    if (zpy::isNone(types)) types = nullptr;
    // No columns: the name and type lists are still checked, and nothing changes.
    if (count == 0) {
        if (zpy_addColsAsVariables(p, names, types, 0, nullptr, nullptr, nullptr, 0, 0, flag) != 0)
            zpy::raisePending();
        Py_RETURN_NONE;
    }

    const bool hadMap = p->unlinkedVars != nullptr;
    NewObjectsGuard guard(p, ZPY_KIND_VAR);
    if (!guard.ok()) zpy::raisePending();
    const int first = readCount(p, ZLVO_ORIGINALCOLS);
    if (zpy_addColsAsVariables(p, names, types, 0, nullptr, nullptr, nullptr, first, count,
                               flag) != 0)
        zpy::raisePending();
    const Names colNames(p, names, ncols);
    zpy::callOrRaise(ZLVOaddcols64, "ZLVOaddcols64", p, count, nnz, obj.get(), starts.get(),
                     rows.get(), coefs.get(), lbv.get(), ubv.get());
    guard.commit();
    nameNewRange(p, ZPY_KIND_VAR, kNamesCols, colNames, first, count, hadMap);
    if (letters.get()) {
        std::vector<int> indices;
        for (int i = 0; i < count; ++i) indices.push_back(first + i);
        if (CALLLIB(ZLVOchgcoltype, p, count, indices.data(), letters.get()) != 0) {
            setZlvoErrIfNull(reinterpret_cast<PyObject *>(p), nullptr);
            deleteNewRange(p, ZPY_KIND_VAR, first, count, hadMap);
            zpy::raisePending();
        }
    }
    Py_RETURN_NONE;
}

PyObject *legacy_addnames(problem_s *p, int type, PyObject *names, int first, int last) {
    if (first < 0 || first > last) {
        PyErr_Format(zpy_interf_exc, "Invalid name range: %d-%d", first, last);
        zpy::raisePending();
    }
    // Checked against the problem before the names are read, so that a range beyond the
    // entities of the type is refused before anything is converted for it (the library checks
    // every type again).
    if (type >= 1 && type <= zpy_legacy::kNameSpaces) {
        const int64_t items = zpy::readIntAttrib(p, zpy_legacy::kNameCounts[type - 1]);
        if (last >= items) {
            PyErr_Format(zpy_interf_exc, "Invalid name range: %d-%d (%lld names of this type)",
                         first, last, static_cast<long long>(items));
            zpy::raisePending();
        }
    }
    std::vector<char> buffer;
    if (conv_names2arr(p, names, int64_t{last} - first + 1, buffer) != 0) zpy::raisePending();
    zpy::callOrRaise(ZLVOaddnames, "ZLVOaddnames", p, type, buffer.data(), first, last);
    Py_RETURN_NONE;
}

PyObject *legacy_addsetnames(problem_s *p, PyObject *names, PyObject *firstArg,
                             PyObject *lastArg) {
    const int sets = readCount(p, ZLVO_SETS);
    if (sets == 0)
        zpy::raise(zpy_interf_exc, "No global sets in problem, cannot use addsetnames()");
    const int first = optionalInt(firstArg, 0);
    const int last = optionalInt(lastArg, sets - 1);
    if (first < 0 || first > last || last > sets - 1)
        zpy::raise(zpy_interf_exc,
                   "Arguments first and last must be such that 0 <= first <= last <= "
                   "problem.controls.sets - 1");
    if (!PyList_Check(names))
        zpy::raise(zpy_interf_exc, "Argument names must be a list of strings");
    // A copy holds the names whatever an element's conversion does to the caller's list.
    nb::object list = nb::steal(PySequence_List(names));
    if (!list.is_valid()) zpy::raisePending();
    const Py_ssize_t n = PyList_GET_SIZE(list.ptr());
    if (n != int64_t{last} - first + 1)
        zpy::raise(zpy_interf_exc,
                   "Size of list of strings does not match first and last arguments");
    std::vector<char> buffer;
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject *item = PyList_GET_ITEM(list.ptr(), i);
        const char *text = nullptr;
        Py_ssize_t len = 0;
        if (PyUnicode_Check(item)) {
            text = PyUnicode_AsUTF8AndSize(item, &len);
            if (!text) zpy::raisePending();
        } else if (PyBytes_Check(item)) {
            text = PyBytes_AS_STRING(item);
            len = PyBytes_GET_SIZE(item);
        } else {
            PyErr_Format(zpy_model_exc, "Element %i of list is not a string: %S",
                         static_cast<int>(i), item);
            zpy::raisePending();
        }
        // A NUL inside a name would end it early in the solver.
        if (std::memchr(text, '\0', static_cast<size_t>(len)))
            zpy::raise(zpy_interf_exc, "Value contains a NUL character");
        buffer.insert(buffer.end(), text, text + len);
        buffer.push_back('\0');
    }
    zpy::callOrRaise(ZLVOaddsetnames, "ZLVOaddsetnames", p, buffer.data(), first, last);
    Py_RETURN_NONE;
}

PyObject *legacy_loadproblem(problem_s *p, const char *probname, PyObject *rowtype, PyObject *rhs,
                             PyObject *rng, PyObject *objcoef, PyObject *start, PyObject *collen,
                             PyObject *rowind, PyObject *rowcoef, PyObject *lb, PyObject *ub,
                             PyObject *objqcol1, PyObject *objqcol2, PyObject *objqcoef,
                             PyObject *qrowind, PyObject *nrowqcoefs, PyObject *rowqcol1,
                             PyObject *rowqcol2, PyObject *rowqcoef, PyObject *coltype,
                             PyObject *entind, PyObject *limit, PyObject *settype,
                             PyObject *setstart, PyObject *setind, PyObject *refval,
                             PyObject *colnames, PyObject *rownames, PyObject *unlinked) {
    const bool flag = loaderMode(p, unlinked);
    requireComponent(objqcol1, {objqcol2, objqcoef},
                     "Incomplete list of arguments specified for the quadratic objective "
                     "component");
    requireComponent(qrowind, {nrowqcoefs, rowqcol1, rowqcol2, rowqcoef},
                     "Incomplete list of arguments specified for the quadratic rows component");
    // limit stays optional when coltype is given.
    constexpr char kEntities[] = "Incomplete list of arguments specified for the global entities";
    requireComponent(coltype, {entind}, kEntities);
    if (zpy::isNone(coltype) && !zpy::isNone(limit)) zpy::raise(zpy_interf_exc, kEntities);
    requireComponent(settype, {setstart, setind, refval},
                     "Incomplete list of arguments specified for the SOS");

    // The linear part.
    int64_t ncols = -1, nstart = -1;
    Input<char> rowtypes(pyobj_char);
    Input<double> rhsv(pyobj_double), rngv(pyobj_double), obj(pyobj_double), lbv(pyobj_double),
        ubv(pyobj_double);
    Input<int> collens(pyobj_int);
    Input<int64_t> starts(pyobj_int64);
    const int64_t nrows = groupOfThree(p, rowtypes, rowtype, rhsv, rhs, rngv, rng);
    obj.convert(p, objcoef, &ncols);
    collens.convert(p, collen, &ncols);
    lbv.convert(p, lb, &ncols);
    ubv.convert(p, ub, &ncols);
    starts.convert(p, start, &nstart);
    if (ncols < 0) ncols = 0;
    if (nstart < 0) nstart = 0;
    int64_t nnz = 0;
    if (!zpy::isNone(collen)) {
        if (ncols > nstart)
            zpy::raise(zpy_interf_exc, "The mstart array must contain an element for every column");
        if (ncols > 0) {
            int64_t last = 0;
            if (__builtin_add_overflow(starts.at(ncols - 1), int64_t{collens.at(ncols - 1)},
                                       &last))
                last = -1;
            nnz = impliedCount(last);
        }
    } else {
        if (ncols + 1 > nstart)
            zpy::raise(zpy_interf_exc,
                       "The mstart array must contain an element for every column plus one more "
                       "element");
        nnz = impliedCount(starts.at(ncols));
    }
    Input<int> rowinds(pyobj_int);
    Input<double> coefs(pyobj_double);
    rowinds.convertExactly(p, rowind, nnz);
    coefs.convertExactly(p, rowcoef, nnz);

    // The quadratic objective.
    Input<int> q1(pyobj_int), q2(pyobj_int);
    Input<double> qv(pyobj_double);
    const int64_t nobjq = groupOfThree(p, q1, objqcol1, q2, objqcol2, qv, objqcoef);

    // The quadratic rows: the terms of the listed rows one after the other.
    int64_t nqrows = -1;
    Input<int> qrows(pyobj_int);
    Input<int64_t> qcounts(pyobj_int64);
    qrows.convert(p, qrowind, &nqrows);
    qcounts.convert(p, nrowqcoefs, &nqrows);
    if (nqrows < 0) nqrows = 0;
    int64_t nqterms = 0;
    for (int64_t i = 0; i < nqrows && qcounts.get(); ++i)
        if (qcounts.at(i) < 0 || __builtin_add_overflow(nqterms, qcounts.at(i), &nqterms))
            impliedCount(-1);
    Input<int> qc1(pyobj_int), qc2(pyobj_int);
    Input<double> qcv(pyobj_double);
    if (nqrows > 0) qc1.convertExactly(p, rowqcol1, nqterms);
    qc2.convertExactly(p, rowqcol2, nqterms);
    qcv.convertExactly(p, rowqcoef, nqterms);

    // MIP entities and sets.
    int64_t nsets = -1;
    Input<char> coltypes(pyobj_char), settypes(pyobj_char);
    Input<int> entinds(pyobj_int), setinds(pyobj_int);
    Input<double> limits(pyobj_double), refs(pyobj_double);
    Input<int64_t> setstarts(pyobj_int64);
    const int64_t nent = groupOfThree(p, coltypes, coltype, entinds, entind, limits, limit);
    settypes.convert(p, settype, &nsets);
    if (nsets < 0) nsets = 0;
    int64_t nmembers = 0;
    if (!zpy::isNone(settype)) {
        setstarts.convertExactly(p, setstart, nsets + 1);
        nmembers = impliedCount(setstarts.at(nsets));
    }
    if (nmembers != 0) setinds.convertExactly(p, setind, nmembers);
    refs.convertExactly(p, refval, nmembers);

    // The names, checked and converted before the problem changes.
    if (zpy::isNone(colnames)) colnames = nullptr;
    if (colnames && (!PyList_Check(colnames) || PyList_GET_SIZE(colnames) != ncols))
        zpy::raise(zpy_model_exc, "Incorrect length of variable name list");
    const Names colNames(p, colnames, ncols);
    const Names rowNames(p, rownames, nrows);
    const int cols = zpy::countTo<int>(ncols), rows = zpy::countTo<int>(nrows);
    const int ents = zpy::countTo<int>(nent), sets = zpy::countTo<int>(nsets);
    const int qrowCount = zpy::countTo<int>(nqrows);
    nb::object objectNames;
    if (flag && rowNames.given) objectNames = namesList(rowNames.buffer, rows);

    // From here on the problem changes: a failure leaves it empty, with empty lists.
    problem_clearmodeldata(p, false);
    if (!p->vars || !p->constraints || !p->sos) {
        resetToEmpty(p);
        zpy::raisePending();
    }
    const bool qobj = !zpy::isNone(objqcol1), qrow = !zpy::isNone(qrowind);
    const bool mip = !zpy::isNone(coltype) || !zpy::isNone(settype);
#define ZPY_LOAD_HEAD                                                                         \
    probname, cols, rows, rowtypes.get(), rhsv.get(), rngv.get(), obj.get(), starts.get(),     \
        collens.get(), rowinds.get(), coefs.get(), lbv.get(), ubv.get()
#define ZPY_LOAD_QOBJ nobjq, q1.get(), q2.get(), qv.get()
#define ZPY_LOAD_QROW                                                                         \
    qrowCount, qrows.get(), qcounts.get(), qc1.get(), qc2.get(), qcv.get()
#define ZPY_LOAD_MIP                                                                          \
    ents, sets, coltypes.get(), entinds.get(), limits.get(), settypes.get(), setstarts.get(),  \
        setinds.get(), refs.get()
    int rc = 0;
    if (qrow && mip)
        rc = CALLLIB(ZLVOloadmiqcqp64, p, ZPY_LOAD_HEAD, ZPY_LOAD_QOBJ, ZPY_LOAD_QROW,
                     ZPY_LOAD_MIP);
    else if (qobj && mip)
        rc = CALLLIB(ZLVOloadmiqp64, p, ZPY_LOAD_HEAD, ZPY_LOAD_QOBJ, ZPY_LOAD_MIP);
    else if (qrow)
        rc = CALLLIB(ZLVOloadqcqp64, p, ZPY_LOAD_HEAD, ZPY_LOAD_QOBJ, ZPY_LOAD_QROW);
    else if (qobj)
        rc = CALLLIB(ZLVOloadqp64, p, ZPY_LOAD_HEAD, ZPY_LOAD_QOBJ);
    else if (mip)
        rc = CALLLIB(ZLVOloadmip64, p, ZPY_LOAD_HEAD, ZPY_LOAD_MIP);
    else
        rc = CALLLIB(ZLVOloadlp64, p, ZPY_LOAD_HEAD);
#undef ZPY_LOAD_HEAD
#undef ZPY_LOAD_QOBJ
#undef ZPY_LOAD_QROW
#undef ZPY_LOAD_MIP

    // The objects of the loaded problem, then its names.
    if (rc == 0)
        rc = zpy_addColsAsVariables(p, colnames, nullptr, ents, entinds.get(), coltypes.get(),
                                    limits.get(), 0, cols, flag);
    if (rc == 0)
        rc = zpy_addRowsAsConstraints(
            p, objectNames.is_valid() ? objectNames.ptr() : nullptr, 0, rows, flag);
    if (rc == 0) rc = zpy_addSetObjects(p, sets, flag);
    if (rc == 0 && colNames.given && cols > 0)
        rc = CALLLIB(ZLVOaddnames, p, kNamesCols, colNames.buffer.data(), 0, cols - 1);
    if (rc == 0 && rowNames.given && rows > 0)
        rc = CALLLIB(ZLVOaddnames, p, kNamesRows, rowNames.buffer.data(), 0, rows - 1);
    if (rc != 0) {
        setZlvoErrIfNull(reinterpret_cast<PyObject *>(p), nullptr);
        resetToEmpty(p);
        zpy::raisePending();
    }
    Py_RETURN_NONE;
}
