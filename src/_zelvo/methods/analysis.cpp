// Bodies of the analysis methods of zelvo.problem (methods/tables/problem_analysis.py): one
// body per family pattern; a family's members differ by the solver function (and its name
// for the busy message), the attributes that size their outputs and their keywords, which
// the table passes in. The generated entry point checks the problem and holds the barrier.
#include <nanobind/nanobind.h>

#include <cstdint>
#include <string>
#include <vector>

#include "methods/generated_problem_analysis.h"
#include "methods/generated_problem_nonlinear.h"
#include "problem/convert.h"
#include "problem/gateway.h"
#include "problem/problem.h"
#include "runtime/entry.h"
#include "runtime/env.h"
#include "runtime/errors.h"
#include "runtime/results.h"

namespace nb = nanobind;

namespace {

// Integer attributes that size the outputs.
constexpr int kRows = ZLVO_ROWS, kCols = ZLVO_COLS, kOriginalRows = ZLVO_ORIGINALROWS,
              kOriginalCols = ZLVO_ORIGINALCOLS;

// ---- parsing: the interpreter's rules for positional and keyword arguments --------------------

// Fills objs (null: absent; None counts as absent for optional arguments) from args/kwargs by
// the keyword list; the first nreq keywords are required.
template <size_t N>
void parseArgs(PyObject *args, PyObject *kwargs, const char *const (&names)[N], size_t nreq,
               PyObject *(&objs)[N]) {
    for (auto &o : objs) o = nullptr;
    const Py_ssize_t npos = args ? PyTuple_GET_SIZE(args) : 0;
    if (size_t(npos) > N) {
        PyErr_Format(PyExc_TypeError, "function takes at most %d arguments (%d given)", int(N),
                     int(npos));
        zpy::raisePending();
    }
    for (Py_ssize_t i = 0; i < npos; ++i) objs[i] = PyTuple_GET_ITEM(args, i);
    if (kwargs) {
        PyObject *key, *value;
        Py_ssize_t pos = 0;
        while (PyDict_Next(kwargs, &pos, &key, &value)) {
            const char *k = PyUnicode_Check(key) ? PyUnicode_AsUTF8(key) : nullptr;
            if (!k) {
                PyErr_Clear();
                PyErr_SetString(PyExc_TypeError, "keywords must be strings");
                zpy::raisePending();
            }
            size_t i = 0;
            while (i < N && std::string(names[i]) != k) ++i;
            if (i == N) {
                PyErr_Format(PyExc_TypeError,
                             "'%s' is an invalid keyword argument for this function", k);
                zpy::raisePending();
            }
            if (objs[i]) {
                PyErr_Format(PyExc_TypeError,
                             "argument for function given by name ('%s') and position (%d)", k,
                             int(i) + 1);
                zpy::raisePending();
            }
            objs[i] = value;
        }
    }
    for (size_t i = 0; i < nreq; ++i)
        if (!objs[i]) {
            PyErr_Format(PyExc_TypeError, "function missing required argument '%s' (pos %d)",
                         names[i], int(i) + 1);
            zpy::raisePending();
        }
    for (size_t i = nreq; i < N; ++i)
        if (objs[i] == Py_None) objs[i] = nullptr;
}

// ---- conversions and results --------------------------------------------------------------

int64_t attribute(const problem_s *p, int id) {
    int64_t v = 0;
    if (callGetIntAttrib64(p, id, &v) != 0) zlvoapi::raiseSolverError(p);
    return v;
}

size_t length(int64_t v) {
    return v > 0 ? size_t(v) : 0;
}

template <typename T>
std::vector<typename PyTypeTrait<T>::CType> vectorArg(const problem_s *p, const char *name,
                                                      PyObject *obj, bool indicesOnly = false) {
    std::vector<typename PyTypeTrait<T>::CType> v;
    if (zpy_PyObject_to_vector<T>(p, name, v, obj, indicesOnly) != 0) zpy::raisePending();
    return v;
}

template <typename T>
T *data(std::vector<T> &v) {
    return v.empty() ? nullptr : v.data();
}
template <typename T>
int64_t size(const std::vector<T> &v) {
    return int64_t(v.size());
}

PyObject *list(const std::vector<double> &v) {
    nb::object out;
    zpy_vector_to_DoubleList(out, v);
    if (!out.is_valid()) zpy::raisePending();
    return out.release().ptr();
}
PyObject *list(const std::vector<int> &v) {
    nb::object out;
    zpy_vector_to_IntList(out, v);
    if (!out.is_valid()) zpy::raisePending();
    return out.release().ptr();
}
PyObject *charList(const std::vector<char> &v) {
    nb::object out;
    zpy_vector_to_CharList(out, v);
    if (!out.is_valid()) zpy::raisePending();
    return out.release().ptr();
}
PyObject *int8List(const std::vector<char> &v) {
    nb::object out;
    zpy_vector_to_Int8List(out, v);
    if (!out.is_valid()) zpy::raisePending();
    return out.release().ptr();
}

template <typename... V>
PyObject *tuple(const V &...v) {
    zpy::ResultTuple t(sizeof...(V));
    Py_ssize_t i = 0;
    (t.set(i++, list(v)), ...);
    return t.release();
}

[[noreturn]] void raiseInterface(const char *text) {
    zpy::raise(zpy_interf_exc, text);
}

bool indicesOnly(const problem_s *p) {
    return !zpy_isOriginalProb(p);
}

}  // namespace

// ---- arrays sized by attributes (no arguments) ----------------------------------------------

using IntArrayFn = int (*)(ZLVOprob, int *, int64_t);
PyObject *zpy_analysis_intArray(problem_s *p, IntArrayFn fn, const char *name, int attr) {
    std::vector<int> v(length(attribute(p, attr)));
    zlvoapi::callOrRaise(fn, name, p, data(v), size(v));
    return list(v);
}

using IntArrayPairFn = int (*)(ZLVOprob, int *, int64_t, int *, int64_t);
PyObject *zpy_analysis_intArrayPair(problem_s *p, IntArrayPairFn fn, const char *name, int rowattr,
                                    int colattr) {
    std::vector<int> r(length(attribute(p, rowattr)));
    std::vector<int> c(length(attribute(p, colattr)));
    zlvoapi::callOrRaise(fn, name, p, data(r), size(r), data(c), size(c));
    return tuple(r, c);
}

using RayFn = int (*)(ZLVOprob, double *, int64_t, int *);
PyObject *zpy_analysis_ray(problem_s *p, RayFn fn, const char *name, int attr) {
    std::vector<double> v(length(attribute(p, attr)));
    int hasray = 0;
    zlvoapi::callOrRaise(fn, name, p, data(v), size(v), &hasray);
    if (!hasray) Py_RETURN_NONE;
    return list(v);
}

using SolutionFn = int (*)(ZLVOprob, double *, int64_t, double *, int64_t, double *, int64_t,
                           double *, int64_t);
PyObject *zpy_analysis_solution(problem_s *p, SolutionFn fn, const char *name, int colattr,
                                int rowattr) {
    const size_t nc = length(attribute(p, colattr)), nr = length(attribute(p, rowattr));
    std::vector<double> x(nc), slack(nr), duals(nr), djs(nc);
    zlvoapi::callOrRaise(fn, name, p, data(x), size(x), data(slack), size(slack), data(duals),
                         size(duals), data(djs), size(djs));
    return tuple(x, slack, duals, djs);
}

PyObject *zpy_analysis_getLastBarSol(problem_s *p) {
    const size_t nc = length(attribute(p, kOriginalCols)), nr = length(attribute(p, kOriginalRows));
    std::vector<double> x(nc), slack(nr), duals(nr), djs(nc);
    int status = 0;
    CALL_OR_RAISE(ZLVOgetlastbarsol_witharraysizes, p, data(x), size(x), data(slack), size(slack),
                  data(duals), size(duals), data(djs), size(djs), &status);
    zpy::ResultTuple t(5);
    t.set(0, list(x)), t.set(1, list(slack)), t.set(2, list(duals)), t.set(3, list(djs));
    t.set(4, PyLong_FromLong(status));
    return t.release();
}

// ---- count-first arrays ---------------------------------------------------------------------

using InfeasFn = int (*)(ZLVOprob, int *, int *, int *, int *, int *, int64_t, int *, int64_t,
                         int *, int64_t, int *, int64_t);
PyObject *zpy_analysis_infeasLists(problem_s *p, InfeasFn fn, const char *name) {
    int n[4] = {0, 0, 0, 0};
    zlvoapi::callOrRaise(fn, name, p, &n[0], &n[1], &n[2], &n[3], nullptr, 0, nullptr, 0, nullptr,
                         0, nullptr, 0);
    std::vector<int> v[4];
    for (int k = 0; k < 4; ++k) v[k].resize(length(n[k]));
    zlvoapi::callOrRaise(fn, name, p, &n[0], &n[1], &n[2], &n[3], data(v[0]), size(v[0]),
                         data(v[1]), size(v[1]), data(v[2]), size(v[2]), data(v[3]), size(v[3]));
    return tuple(v[0], v[1], v[2], v[3]);
}

PyObject *zpy_analysis_IISStatus(problem_s *p) {
    int niis = 0;
    CALL_OR_RAISE(ZLVOiisstatus_witharraysizes, p, &niis, nullptr, 0, nullptr, 0, nullptr, 0,
                  nullptr, 0);
    // niis = -1 before any search: empty lists.
    const size_t n = length(int64_t(niis) + 1);
    std::vector<int> nrows(n), ncols(n), numinf(n);
    std::vector<double> suminf(n);
    CALL_OR_RAISE(ZLVOiisstatus_witharraysizes, p, &niis, data(nrows), size(nrows), data(ncols),
                  size(ncols), data(suminf), size(suminf), data(numinf), size(numinf));
    zpy::ResultTuple t(5);
    t.set(0, PyLong_FromLong(niis)), t.set(1, list(nrows)), t.set(2, list(ncols));
    t.set(3, list(suminf)), t.set(4, list(numinf));
    return t.release();
}

PyObject *zpy_analysis_getIISData(problem_s *p, int iis) {
    int nr = 0, nc = 0;
    CALL_OR_RAISE(ZLVOgetiisdata_witharraysizes, p, iis, &nr, &nc, nullptr, 0, nullptr, 0, nullptr,
                  0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
    std::vector<int> rowind(length(nr)), colind(length(nc));
    std::vector<char> contype(length(nr)), bndtype(length(nc)), isolrows(length(nr)),
        isolcols(length(nc));
    std::vector<double> duals(length(nr)), djs(length(nc));
    CALL_OR_RAISE(ZLVOgetiisdata_witharraysizes, p, iis, &nr, &nc, data(rowind), size(rowind),
                  data(colind), size(colind), data(contype), size(contype), data(bndtype),
                  size(bndtype), data(duals), size(duals), data(djs), size(djs), data(isolrows),
                  size(isolrows), data(isolcols), size(isolcols));
    zpy::ResultTuple t(8);
    t.set(0, list(rowind)), t.set(1, list(colind)), t.set(2, charList(contype));
    t.set(3, charList(bndtype)), t.set(4, list(duals)), t.set(5, list(djs));
    t.set(6, int8List(isolrows)), t.set(7, int8List(isolcols));
    return t.release();
}

// ---- vector transforms ----------------------------------------------------------------------

using BasisSolveFn = int (*)(ZLVOprob, double *, int64_t);
PyObject *zpy_analysis_basisSolve(problem_s *p, PyObject *args, PyObject *kwargs, BasisSolveFn fn,
                                  const char *name) {
    const size_t rows = length(attribute(p, kRows));
    static const char *const names[] = {"vec"};
    PyObject *o[1];
    parseArgs(args, kwargs, names, 1, o);
    std::vector<double> v = vectorArg<double>(p, "vec", o[0]);
    // Exactly one entry per row: a short vector is padded with zeros, a long one cut.
    v.resize(rows, 0.0);
    zlvoapi::callOrRaise(fn, name, p, data(v), size(v));
    return list(v);
}

using MapVectorFn = int (*)(ZLVOprob, double *, int64_t, double *, int64_t);
PyObject *zpy_analysis_mapVector(problem_s *p, PyObject *args, PyObject *kwargs, MapVectorFn fn,
                                 const char *name, int attr, const char *keyword) {
    const size_t n = length(attribute(p, attr));
    const char *const names[] = {keyword};
    PyObject *o[1];
    parseArgs(args, kwargs, names, 1, o);
    std::vector<double> in = vectorArg<double>(p, keyword, o[0]), out(n);
    zlvoapi::callOrRaise(fn, name, p, data(in), size(in), data(out), size(out));
    return list(out);
}

PyObject *zpy_analysis_calcReducedCosts(problem_s *p, PyObject *args, PyObject *kwargs) {
    const size_t n = length(attribute(p, kOriginalCols));
    static const char *const names[] = {"duals", "solution"};
    PyObject *o[2];
    parseArgs(args, kwargs, names, 1, o);
    std::vector<double> duals = vectorArg<double>(p, "duals", o[0]), x, djs(n);
    if (o[1]) x = vectorArg<double>(p, "solution", o[1]);
    CALL_OR_RAISE(ZLVOcalcreducedcosts_witharraysizes, p, data(duals), size(duals), data(x),
                  size(x), data(djs), size(djs));
    return list(djs);
}

// ---- solution checks --------------------------------------------------------------------------

PyObject *zpy_analysis_calcObjective(problem_s *p, PyObject *args, PyObject *kwargs) {
    static const char *const names[] = {"solution"};
    PyObject *o[1];
    parseArgs(args, kwargs, names, 1, o);
    std::vector<double> x = vectorArg<double>(p, "solution", o[0]);
    double v = 0.0;
    CALL_OR_RAISE(ZLVOcalcobjective_witharraysizes, p, data(x), size(x), &v);
    return PyFloat_FromDouble(v);
}

PyObject *zpy_analysis_calcObjN(problem_s *p, PyObject *args, PyObject *kwargs) {
    static const char *const names[] = {"objidx", "solution"};
    PyObject *o[2];
    parseArgs(args, kwargs, names, 1, o);
    int objidx = 0;
    zpy::convertArg(convertArgToInt, o[0], "objidx", &objidx);
    std::vector<double> x;
    if (o[1]) x = vectorArg<double>(p, "solution", o[1]);
    double v = 0.0;
    CALL_OR_RAISE(ZLVOcalcobjn_witharraysizes, p, objidx, data(x), size(x), &v);
    return PyFloat_FromDouble(v);
}

PyObject *zpy_analysis_calcSolInfo(problem_s *p, PyObject *args, PyObject *kwargs) {
    static const char *const names[] = {"property", "solution", "duals"};
    PyObject *o[3];
    parseArgs(args, kwargs, names, 1, o);
    int property = 0;
    zpy::convertArg(convertArgToInt, o[0], "property", &property);
    std::vector<double> x, y;
    if (o[1]) x = vectorArg<double>(p, "solution", o[1]);
    if (o[2]) y = vectorArg<double>(p, "duals", o[2]);
    double v = 0.0;
    CALL_OR_RAISE(ZLVOcalcsolinfo_witharraysizes, p, data(x), size(x), data(y), size(y), property,
                  &v);
    return PyFloat_FromDouble(v);
}

// ---- sensitivity ------------------------------------------------------------------------------

using RangeFn = int (*)(ZLVOprob, int, int *, int64_t, double *, int64_t, double *, int64_t);
PyObject *zpy_analysis_ranges(problem_s *p, PyObject *args, PyObject *kwargs, RangeFn fn,
                              const char *name, bool rows) {
    const bool only = indicesOnly(p);
    const char *const names[] = {rows ? "rowind" : "colind"};
    PyObject *o[1];
    parseArgs(args, kwargs, names, 1, o);
    std::vector<int> ind = rows ? vectorArg<constraint_s>(p, names[0], o[0], only)
                                : vectorArg<var_s>(p, names[0], o[0], only);
    std::vector<double> lower(ind.size()), upper(ind.size());
    zlvoapi::callOrRaise(fn, name, p, int(ind.size()), data(ind), size(ind), data(lower),
                         size(lower), data(upper), size(upper));
    return tuple(lower, upper);
}

PyObject *zpy_analysis_bndSA(problem_s *p, PyObject *args, PyObject *kwargs) {
    const bool only = indicesOnly(p);
    static const char *const names[] = {"colind"};
    PyObject *o[1];
    parseArgs(args, kwargs, names, 1, o);
    std::vector<int> ind = vectorArg<var_s>(p, "colind", o[0], only);
    const size_t n = ind.size();
    std::vector<double> lblower(n), lbupper(n), ublower(n), ubupper(n);
    CALL_OR_RAISE(ZLVObndsa_witharraysizes, p, int(n), data(ind), size(ind), data(lblower),
                  size(lblower), data(lbupper), size(lbupper), data(ublower), size(ublower),
                  data(ubupper), size(ubupper));
    return tuple(lblower, lbupper, ublower, ubupper);
}

PyObject *zpy_analysis_estimateRowDualRanges(problem_s *p, PyObject *args, PyObject *kwargs) {
    const bool only = indicesOnly(p);
    static const char *const names[] = {"rowind", "iterlim"};
    PyObject *o[2];
    parseArgs(args, kwargs, names, 2, o);
    std::vector<int> ind = vectorArg<constraint_s>(p, "rowind", o[0], only);
    int iterlim = 0;
    zpy::convertArg(convertArgToInt, o[1], "iterlim", &iterlim);
    std::vector<double> mindual(ind.size()), maxdual(ind.size());
    CALL_OR_RAISE(ZLVOestimaterowdualranges_witharraysizes, p, int(ind.size()), data(ind),
                  size(ind), iterlim, data(mindual), size(mindual), data(maxdual), size(maxdual));
    return tuple(mindual, maxdual);
}

using SparseTranFn = int (*)(ZLVOprob, double *, int64_t, int *, int64_t, int *);
PyObject *zpy_analysis_sparseTran(problem_s *p, PyObject *args, PyObject *kwargs, SparseTranFn fn,
                                  const char *name) {
    const size_t rows = length(attribute(p, kRows));
    static const char *const names[] = {"val", "ind"};
    PyObject *o[2];
    parseArgs(args, kwargs, names, 2, o);
    std::vector<double> val = vectorArg<double>(p, "val", o[0]);
    std::vector<int> ind = vectorArg<int>(p, "ind", o[1]);
    if (val.size() != ind.size())
        raiseInterface("Arguments 'val' and 'ind' must have the same length");
    // Positions outside the rows and repeated ones are refused here (so there are at most as
    // many as rows): the dense vector has one entry per row, and nothing is read or written
    // outside it.
    std::vector<char> seen(rows, 0);
    for (int i : ind) {
        if (i < 0 || size_t(i) >= rows)
            zpy::raise(PyExc_IndexError, "Argument 'ind' holds a position outside the rows");
        if (seen[size_t(i)]) raiseInterface("Argument 'ind' holds a position twice");
        seen[size_t(i)] = 1;
    }
    int nz = int(ind.size());
    std::vector<double> dense(rows, 0.0);
    for (size_t k = 0; k < ind.size(); ++k) dense[size_t(ind[k])] = val[k];
    ind.resize(rows, 0);
    zlvoapi::callOrRaise(fn, name, p, data(dense), size(dense), data(ind), size(ind), &nz);
    const size_t n = nz > 0 ? std::min(size_t(nz), rows) : 0;
    val.assign(n, 0.0);
    for (size_t k = 0; k < n; ++k) val[k] = dense[size_t(ind[k])];
    ind.resize(n);
    return tuple(val, ind);
}

PyObject *zpy_analysis_presolveRow(problem_s *p, PyObject *args, PyObject *kwargs) {
    static const char *const names[] = {"rowtype", "origcolind", "origrowcoef", "origrhs"};
    PyObject *o[4];
    parseArgs(args, kwargs, names, 4, o);
    char rowtype = 0;
    zpy::convertArg(convertArgToChar, o[0], "rowtype", &rowtype);
    std::vector<int> cols = vectorArg<var_s>(p, "origcolind", o[1], false);
    std::vector<double> coefs = vectorArg<double>(p, "origrowcoef", o[2]);
    double rhs = 0.0;
    zpy::convertArg(convertArgToDouble, o[3], "origrhs", &rhs);
    if (cols.size() != coefs.size())
        raiseInterface("Arguments 'origcolind' and 'origrowcoef' must have the same length");
    const int norig = int(cols.size());
    int ncoefs = 0;
    CALL_OR_RAISE(ZLVOpresolverow_witharraysizes, p, rowtype, norig, data(cols), size(cols),
                  data(coefs), size(coefs), rhs, 0, &ncoefs, nullptr, 0, nullptr, 0, nullptr,
                  nullptr);
    std::vector<int> colind(length(ncoefs));
    std::vector<double> rowcoef(length(ncoefs));
    double outrhs = 0.0;
    int status = 0;
    CALL_OR_RAISE(ZLVOpresolverow_witharraysizes, p, rowtype, norig, data(cols), size(cols),
                  data(coefs), size(coefs), rhs, ncoefs, &ncoefs, data(colind), size(colind),
                  data(rowcoef), size(rowcoef), &outrhs, &status);
    zpy::ResultTuple t(4);
    t.set(0, list(colind)), t.set(1, list(rowcoef)), t.set(2, PyFloat_FromDouble(outrhs));
    t.set(3, PyLong_FromLong(status));
    return t.release();
}

// ---- repair and strong branching ----------------------------------------------------------------

PyObject *zpy_analysis_repairWeighted(problem_s *p, PyObject *args, PyObject *kwargs, bool bounds) {
    attribute(p, kOriginalRows);
    attribute(p, kOriginalCols);
    static const char *const plain[] = {"lepref", "gepref", "lbpref", "ubpref",
                                        "phase2", "delta",  "flags"};
    static const char *const bounded[] = {"lepref",  "gepref",  "lbpref",  "ubpref",
                                          "lerelax", "gerelax", "lbrelax", "ubrelax",
                                          "phase2",  "delta",   "flags"};
    PyObject *o[11] = {};
    const int narrays = bounds ? 8 : 4;
    if (bounds) {
        parseArgs(args, kwargs, bounded, 11, o);
    } else {
        PyObject *q[7];
        parseArgs(args, kwargs, plain, 7, q);
        for (int k = 0; k < 7; ++k) o[k] = q[k];
    }
    const char *const *names = bounds ? bounded : plain;
    std::vector<double> v[8];
    for (int k = 0; k < narrays; ++k) v[k] = vectorArg<double>(p, names[k], o[k]);
    char phase2 = 0;
    double delta = 0.0;
    std::string flags;
    zpy::convertArg(convertArgToChar, o[narrays], "phase2", &phase2);
    zpy::convertArg(convertArgToDouble, o[narrays + 1], "delta", &delta);
    zpy::convertArg(convertArgToString, o[narrays + 2], "flags", &flags);
    int status = 0;
    {
        SigIntGuard guard;
        if (bounds)
            CALL_OR_RAISE(ZLVOrepairweightedinfeasbounds_witharraysizes, p, &status, data(v[0]),
                          size(v[0]), data(v[1]), size(v[1]), data(v[2]), size(v[2]), data(v[3]),
                          size(v[3]), data(v[4]), size(v[4]), data(v[5]), size(v[5]), data(v[6]),
                          size(v[6]), data(v[7]), size(v[7]), phase2, delta, flags.c_str());
        else
            CALL_OR_RAISE(ZLVOrepairweightedinfeas_witharraysizes, p, &status, data(v[0]),
                          size(v[0]), data(v[1]), size(v[1]), data(v[2]), size(v[2]), data(v[3]),
                          size(v[3]), phase2, delta, flags.c_str());
    }
    if (PyErr_CheckSignals() != 0) zpy::raisePending();
    return PyLong_FromLong(status);
}

PyObject *zpy_analysis_strongBranch(problem_s *p, PyObject *args, PyObject *kwargs) {
    const bool only = indicesOnly(p);
    static const char *const names[] = {"colind", "bndtype", "bndval", "iterlim"};
    PyObject *o[4];
    parseArgs(args, kwargs, names, 4, o);
    std::vector<int> cols = vectorArg<var_s>(p, "colind", o[0], only);
    std::vector<char> types = vectorArg<char>(p, "bndtype", o[1]);
    std::vector<double> vals = vectorArg<double>(p, "bndval", o[2]);
    int iterlim = 0;
    zpy::convertArg(convertArgToInt, o[3], "iterlim", &iterlim);
    if (cols.size() != types.size() || cols.size() != vals.size())
        raiseInterface("Arguments 'colind', 'bndtype' and 'bndval' must have the same length");
    std::vector<double> objval(cols.size());
    std::vector<int> status(cols.size());
    CALL_OR_RAISE(ZLVOstrongbranch_witharraysizes, p, int(cols.size()), data(cols), size(cols),
                  data(types), size(types), data(vals), size(vals), iterlim, data(objval),
                  size(objval), data(status), size(status));
    return tuple(objval, status);
}

// ---- pivots ---------------------------------------------------------------------------------

namespace {

// A pivot-order index from an int, a variable or a constraint of the problem.
int encodedArg(const problem_s *p, PyObject *obj, const char *keyword, bool only) {
    int v = 0;
    if (PyTypeTrait<encoded_index>::fromPyObject(p, obj, &v, only) != 0)
        zpy::raiseArgumentError(keyword);
    return v;
}

}  // namespace

PyObject *zpy_analysis_pivot(problem_s *p, PyObject *args, PyObject *kwargs) {
    const bool only = indicesOnly(p);
    static const char *const names[] = {"enter", "leave"};
    PyObject *o[2];
    parseArgs(args, kwargs, names, 2, o);
    const int enter = encodedArg(p, o[0], "enter", only);
    const int leave = encodedArg(p, o[1], "leave", only);
    CALL_OR_RAISE(ZLVOpivot, p, enter, leave);
    Py_RETURN_NONE;
}

PyObject *zpy_analysis_getPivots(problem_s *p, PyObject *args, PyObject *kwargs) {
    const int64_t n = attribute(p, kRows) + attribute(p, ZLVO_SPAREROWS) + attribute(p, kCols);
    const bool only = indicesOnly(p);
    static const char *const names[] = {"enter"};
    PyObject *o[1];
    parseArgs(args, kwargs, names, 1, o);
    const int enter = encodedArg(p, o[0], "enter", only);
    int npiv = 0;
    CALL_OR_RAISE(ZLVOgetpivots_witharraysizes, p, enter, nullptr, 0, nullptr, 0, nullptr, &npiv,
                  0);
    std::vector<int> outlist(length(npiv));
    std::vector<double> x(length(n));
    double objval = 0.0;
    CALL_OR_RAISE(ZLVOgetpivots_witharraysizes, p, enter, data(outlist), size(outlist), data(x),
                  size(x), &objval, &npiv, int(outlist.size()));
    zpy::ResultTuple t(3);
    t.set(0, list(outlist)), t.set(1, list(x)), t.set(2, PyFloat_FromDouble(objval));
    return t.release();
}
