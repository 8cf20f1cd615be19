// Bodies of the analysis methods of zelvo.problem (methods/tables/problem_analysis.py): one
// body per family pattern; a family's members differ by the solver function (and its name
// for the busy message) and the attributes that size their outputs, which the table passes
// in. The generated entry point checks the problem, parses and converts the arguments by the
// row and holds the barrier; the bodies receive the converted values.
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

// ---- conversions and results --------------------------------------------------------------

int64_t attribute(const problem_s *p, int id) {
    // The count stays in 64 bits until a vector is sized from it. A failed read raises the
    // solver's error here, so callers use the result without a check.
    int64_t v = 0;
    if (callGetIntAttrib64(p, id, &v) != 0) zlvoapi::raiseSolverError(p);
    return v;
}

// Turns a solver count into a vector size: 5 gives 5, while 0 and -1 both give 0. Without the test
// a negative count would convert to a huge size_t and the allocation would fail.
size_t length(int64_t v) {
    return v > 0 ? size_t(v) : 0;
}

// An empty vector is passed as a null pointer, which together with size() makes the same (null, 0)
// pair that the counting calls below write by hand. The pointer is into the vector's own storage,
// so the vector must not be resized before the solver call returns.
template <typename T>
T *data(std::vector<T> &v) {
    return v.empty() ? nullptr : v.data();
}
// Taken from the vector itself, so the length handed to the solver cannot disagree with the
// pointer from data(); signed 64 bits is the type the solver functions take for array lengths.
template <typename T>
int64_t size(const std::vector<T> &v) {
    return int64_t(v.size());
}

// Returns a new reference that the caller must own or store. An `out` left invalid means the
// conversion failed, and raisePending() passes on the Python error instead of returning null.
PyObject *list(const std::vector<double> &v) {
    nb::object out;
    zpy_vector_to_DoubleList(out, v);
    if (!out.is_valid()) zpy::raisePending();
    return out.release().ptr();
}
// The overload for int vectors; tuple() relies on the element type to choose between this one and
// the double one, so a tuple may mix both.
PyObject *list(const std::vector<int> &v) {
    nb::object out;
    zpy_vector_to_IntList(out, v);
    if (!out.is_valid()) zpy::raisePending();
    return out.release().ptr();
}
// Has a name of its own rather than being another list() overload, because std::vector<char> has
// two list forms here and the element type alone could not choose between this and int8List.
PyObject *charList(const std::vector<char> &v) {
    nb::object out;
    zpy_vector_to_CharList(out, v);
    if (!out.is_valid()) zpy::raisePending();
    return out.release().ptr();
}
// The other list form of a char vector, used for the two isolation arrays of getIISData.
PyObject *int8List(const std::vector<char> &v) {
    nb::object out;
    zpy_vector_to_Int8List(out, v);
    if (!out.is_valid()) zpy::raisePending();
    return out.release().ptr();
}

// Builds one list per vector in argument order. The comma fold runs left to right, so i++ pairs
// each vector with its own position: tuple(r, c) puts r at 0 and c at 1.
template <typename... V>
PyObject *tuple(const V &...v) {
    zpy::ResultTuple t(sizeof...(V));
    Py_ssize_t i = 0;
    (t.set(i++, list(v)), ...);
    return t.release();
}

// Being noreturn, it lets an argument check stand as a single statement, with the code after it
// free to assume that the check held.
[[noreturn]] void raiseInterface(const char *text) {
    zpy::raise(zpy_interf_exc, text);
}

}  // namespace

// ---- arrays sized by attributes (no arguments) ----------------------------------------------

using IntArrayFn = int (*)(ZLVOprob, int *, int64_t);
// The attribute is read first because the solver fills an array that the caller provides. The
// vector starts as zeros, so an entry the solver does not write comes back as 0.
PyObject *zpy_analysis_intArray(problem_s *p, IntArrayFn fn, const char *name, int attr) {
    std::vector<int> v(length(attribute(p, attr)));
    zlvoapi::callOrRaise(fn, name, p, data(v), size(v));
    return list(v);
}

using IntArrayPairFn = int (*)(ZLVOprob, int *, int64_t, int *, int64_t);
// The two arrays are sized separately, rows first, and the result tuple keeps that order.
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
    // The call can succeed without there being a ray. None keeps that case apart from a list of
    // zeros, which is what the untouched vector would give.
    if (!hasray) Py_RETURN_NONE;
    return list(v);
}

using SolutionFn = int (*)(ZLVOprob, double *, int64_t, double *, int64_t, double *, int64_t,
                           double *, int64_t);
// The column attribute comes before the row attribute, the reverse of intArrayPair. Both are plain
// ints, so the compiler does not notice a swap, which would size x and djs by rows and slack and
// duals by columns.
PyObject *zpy_analysis_solution(problem_s *p, SolutionFn fn, const char *name, int colattr,
                                int rowattr) {
    const size_t nc = length(attribute(p, colattr)), nr = length(attribute(p, rowattr));
    std::vector<double> x(nc), slack(nr), duals(nr), djs(nc);
    zlvoapi::callOrRaise(fn, name, p, data(x), size(x), data(slack), size(slack), data(duals),
                         size(duals), data(djs), size(djs));
    return tuple(x, slack, duals, djs);
}

// Cannot go through zpy_analysis_solution, because this solver function has a trailing status
// output that SolutionFn lacks. The status becomes the fifth item of the tuple, after the four
// lists.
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
// Calls the solver function twice: once with null arrays to learn the four counts, then with
// arrays of exactly those sizes. The lists come back in the order of the counts.
PyObject *zpy_analysis_infeasLists(problem_s *p, InfeasFn fn, const char *name) {
    int n[4] = {0, 0, 0, 0};
    zlvoapi::callOrRaise(fn, name, p, &n[0], &n[1], &n[2], &n[3], nullptr, 0, nullptr, 0, nullptr,
                         0, nullptr, 0);
    std::vector<int> v[4];
    // Counts of {2, 0, 1, 0} give vectors of 2, 0, 1 and 0 entries; the empty ones then reach the
    // second call as null with length 0.
    for (int k = 0; k < 4; ++k) v[k].resize(length(n[k]));
    zlvoapi::callOrRaise(fn, name, p, &n[0], &n[1], &n[2], &n[3], data(v[0]), size(v[0]),
                         data(v[1]), size(v[1]), data(v[2]), size(v[2]), data(v[3]), size(v[3]));
    // The list lengths come from the first call's counts, since the vectors are not resized after
    // the second call writes n again.
    return tuple(v[0], v[1], v[2], v[3]);
}

PyObject *zpy_analysis_IISStatus(problem_s *p) {
    int niis = 0;
    // Only niis is wanted from this call; the arrays cannot be sized until it is known.
    CALL_OR_RAISE(ZLVOiisstatus_witharraysizes, p, &niis, nullptr, 0, nullptr, 0, nullptr, 0,
                  nullptr, 0);
    // niis = -1 before any search: empty lists.
    const size_t n = length(int64_t(niis) + 1);
    // Each array has niis + 1 entries, so niis = 2 gives three, at positions 0 to 2. The count is
    // widened to 64 bits before 1 is added, so the sum cannot overflow an int.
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
    // A counting call with every array null: it yields the row count nr and the column count nc
    // that size the eight arrays below.
    CALL_OR_RAISE(ZLVOgetiisdata_witharraysizes, p, iis, &nr, &nc, nullptr, 0, nullptr, 0, nullptr,
                  0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
    // Arrays that describe rows (rowind, contype, duals, isolrows) take nr entries and those that
    // describe columns take nc. Entry k of each row array belongs to the row in rowind[k], and
    // likewise for the columns.
    std::vector<int> rowind(length(nr)), colind(length(nc));
    std::vector<char> contype(length(nr)), bndtype(length(nc)), isolrows(length(nr)),
        isolcols(length(nc));
    std::vector<double> duals(length(nr)), djs(length(nc));
    CALL_OR_RAISE(ZLVOgetiisdata_witharraysizes, p, iis, &nr, &nc, data(rowind), size(rowind),
                  data(colind), size(colind), data(contype), size(contype), data(bndtype),
                  size(bndtype), data(duals), size(duals), data(djs), size(djs), data(isolrows),
                  size(isolrows), data(isolcols), size(isolcols));
    // Filled by hand rather than with tuple(), because the char vectors need charList or int8List
    // according to their position.
    zpy::ResultTuple t(8);
    t.set(0, list(rowind)), t.set(1, list(colind)), t.set(2, charList(contype));
    t.set(3, charList(bndtype)), t.set(4, list(duals)), t.set(5, list(djs));
    t.set(6, int8List(isolrows)), t.set(7, int8List(isolcols));
    return t.release();
}

// ---- vector transforms ----------------------------------------------------------------------

using BasisSolveFn = int (*)(ZLVOprob, double *, int64_t);
PyObject *zpy_analysis_basisSolve(problem_s *p, const std::vector<double> &vec, BasisSolveFn fn,
                                  const char *name) {
    const size_t rows = length(attribute(p, kRows));
    // Exactly one entry per row: a short vector is padded with zeros, a long one cut.
    std::vector<double> v = vec;
    // With 4 rows, {1, 2} becomes {1, 2, 0, 0}, and a vector of five entries loses its last. The
    // solver overwrites this copy in place, so the same vector is both input and result.
    v.resize(rows, 0.0);
    zlvoapi::callOrRaise(fn, name, p, data(v), size(v));
    return list(v);
}

using MapVectorFn = int (*)(ZLVOprob, double *, int64_t, double *, int64_t);
// `attr` sizes only the output. The input goes to the solver with the length the caller gave,
// neither padded nor cut, unlike in basisSolve.
PyObject *zpy_analysis_mapVector(problem_s *p, const std::vector<double> &in, MapVectorFn fn,
                                 const char *name, int attr) {
    std::vector<double> out(length(attribute(p, attr)));
    // The cast is needed because MapVectorFn declares its input array as writable; the caller's
    // vector is passed directly, without a copy.
    zlvoapi::callOrRaise(fn, name, p, const_cast<double *>(zpy::dataOrNull(in)),
                         static_cast<int64_t>(in.size()), data(out), size(out));
    return list(out);
}

PyObject *zpy_analysis_calcReducedCosts(problem_s *p, const std::vector<double> &duals,
                                        const std::vector<double> &x) {
    // One reduced cost per original column, whatever the lengths of `duals` and `x`, which are
    // passed along as given.
    std::vector<double> djs(length(attribute(p, kOriginalCols)));
    CALL_OR_RAISE(ZLVOcalcreducedcosts_witharraysizes, p, zpy::dataOrNull(duals),
                  static_cast<int64_t>(duals.size()), zpy::dataOrNull(x),
                  static_cast<int64_t>(x.size()), data(djs), size(djs));
    return list(djs);
}

// ---- solution checks --------------------------------------------------------------------------

PyObject *zpy_analysis_calcObjective(problem_s *p, const std::vector<double> &x) {
    double v = 0.0;
    CALL_OR_RAISE(ZLVOcalcobjective_witharraysizes, p, zpy::dataOrNull(x),
                  static_cast<int64_t>(x.size()), &v);
    return PyFloat_FromDouble(v);
}

PyObject *zpy_analysis_calcObjN(problem_s *p, int objidx, const std::vector<double> &x) {
    double v = 0.0;
    CALL_OR_RAISE(ZLVOcalcobjn_witharraysizes, p, objidx, zpy::dataOrNull(x),
                  static_cast<int64_t>(x.size()), &v);
    return PyFloat_FromDouble(v);
}

// `property` comes first here but after both vectors in the solver call. An empty x or y is passed
// as null with length 0.
PyObject *zpy_analysis_calcSolInfo(problem_s *p, int property, const std::vector<double> &x,
                                   const std::vector<double> &y) {
    double v = 0.0;
    CALL_OR_RAISE(ZLVOcalcsolinfo_witharraysizes, p, zpy::dataOrNull(x),
                  static_cast<int64_t>(x.size()), zpy::dataOrNull(y),
                  static_cast<int64_t>(y.size()), property, &v);
    return PyFloat_FromDouble(v);
}

// ---- sensitivity ------------------------------------------------------------------------------

using RangeFn = int (*)(ZLVOprob, int, int *, int64_t, double *, int64_t, double *, int64_t);
// The results line up with `ind`, not with the whole problem: three indices give two lists of
// three, and entry k of each belongs to ind[k].
PyObject *zpy_analysis_ranges(problem_s *p, const std::vector<int> &ind, RangeFn fn,
                              const char *name) {
    std::vector<double> lower(ind.size()), upper(ind.size());
    zlvoapi::callOrRaise(fn, name, p, int(ind.size()), zpy::dataOrNull(ind),
                         static_cast<int64_t>(ind.size()), data(lower), size(lower), data(upper),
                         size(upper));
    return tuple(lower, upper);
}

// Has its own body because the solver returns four arrays, a lower and an upper range for each of
// the two bounds, where RangeFn has room for two.
PyObject *zpy_analysis_bndSA(problem_s *p, const std::vector<int> &ind) {
    const size_t n = ind.size();
    std::vector<double> lblower(n), lbupper(n), ublower(n), ubupper(n);
    CALL_OR_RAISE(ZLVObndsa_witharraysizes, p, int(n), zpy::dataOrNull(ind),
                  static_cast<int64_t>(n), data(lblower), size(lblower), data(lbupper),
                  size(lbupper), data(ublower), size(ublower), data(ubupper), size(ubupper));
    return tuple(lblower, lbupper, ublower, ubupper);
}

PyObject *zpy_analysis_estimateRowDualRanges(problem_s *p, const std::vector<int> &ind,
                                             int iterlim) {
    std::vector<double> mindual(ind.size()), maxdual(ind.size());
    CALL_OR_RAISE(ZLVOestimaterowdualranges_witharraysizes, p, int(ind.size()),
                  zpy::dataOrNull(ind), static_cast<int64_t>(ind.size()), iterlim, data(mindual),
                  size(mindual), data(maxdual), size(maxdual));
    return tuple(mindual, maxdual);
}

using SparseTranFn = int (*)(ZLVOprob, double *, int64_t, int *, int64_t, int *);
// Takes and returns a packed vector while the solver works on a dense one: the entries are
// checked, scattered into `dense`, solved in place, and gathered again through the positions that
// the solver leaves in `ind`.
PyObject *zpy_analysis_sparseTran(problem_s *p, const std::vector<double> &packedVal,
                                  const std::vector<int> &packedInd, SparseTranFn fn,
                                  const char *name) {
    const size_t rows = length(attribute(p, kRows));
    std::vector<double> val = packedVal;
    std::vector<int> ind = packedInd;
    if (val.size() != ind.size())
        raiseInterface("Arguments 'val' and 'ind' must have the same length");
    // Positions outside the rows and repeated ones are refused here (so there are at most as
    // many as rows): the dense vector has one entry per row, and nothing is read or written
    // outside it.
    std::vector<char> seen(rows, 0);
    // The sign is tested before the cast, since a negative position would turn into a large
    // size_t. A repeated position would otherwise silently overwrite the earlier value when
    // scattered.
    for (int i : ind) {
        if (i < 0 || size_t(i) >= rows)
            zpy::raise(PyExc_IndexError, "Argument 'ind' holds a position outside the rows");
        if (seen[size_t(i)]) raiseInterface("Argument 'ind' holds a position twice");
        seen[size_t(i)] = 1;
    }
    // Must be taken before `ind` is resized below, after which its size is the row count and no
    // longer the number of entries given. The solver reads nz and replaces it with the count of
    // its result.
    int nz = int(ind.size());
    std::vector<double> dense(rows, 0.0);
    // With 4 rows, ind = {2, 0} and val = {5, 7} give dense = {7, 0, 5, 0}.
    for (size_t k = 0; k < ind.size(); ++k) dense[size_t(ind[k])] = val[k];
    // The result may have more nonzeros than the input, up to one per row, so the index array is
    // grown to full length before the call.
    ind.resize(rows, 0);
    zlvoapi::callOrRaise(fn, name, p, data(dense), size(dense), data(ind), size(ind), &nz);
    // Keeps the gathering loop within `ind`, which has `rows` entries: a negative count gives 0,
    // and one above the row count is cut to it.
    const size_t n = nz > 0 ? std::min(size_t(nz), rows) : 0;
    val.assign(n, 0.0);
    // Values follow the order of the positions in `ind`, so the two returned lists match entry by
    // entry.
    for (size_t k = 0; k < n; ++k) val[k] = dense[size_t(ind[k])];
    ind.resize(n);
    return tuple(val, ind);
}

PyObject *zpy_analysis_presolveRow(problem_s *p, char rowtype, const std::vector<int> &origcols,
                                   const std::vector<double> &origcoefs, double rhs) {
    std::vector<int> cols = origcols;
    std::vector<double> coefs = origcoefs;
    if (cols.size() != coefs.size())
        raiseInterface("Arguments 'origcolind' and 'origrowcoef' must have the same length");
    const int norig = int(cols.size());
    int ncoefs = 0;
    // The first pass offers room for 0 coefficients and asks only for ncoefs; the right-hand side
    // and status outputs stay null until the second pass.
    CALL_OR_RAISE(ZLVOpresolverow_witharraysizes, p, rowtype, norig, data(cols), size(cols),
                  data(coefs), size(coefs), rhs, 0, &ncoefs, nullptr, 0, nullptr, 0, nullptr,
                  nullptr);
    std::vector<int> colind(length(ncoefs));
    std::vector<double> rowcoef(length(ncoefs));
    double outrhs = 0.0;
    int status = 0;
    // ncoefs is passed twice: by value as the room available in the output arrays, and by address
    // to receive the count again.
    CALL_OR_RAISE(ZLVOpresolverow_witharraysizes, p, rowtype, norig, data(cols), size(cols),
                  data(coefs), size(coefs), rhs, ncoefs, &ncoefs, data(colind), size(colind),
                  data(rowcoef), size(rowcoef), &outrhs, &status);
    zpy::ResultTuple t(4);
    t.set(0, list(colind)), t.set(1, list(rowcoef)), t.set(2, PyFloat_FromDouble(outrhs));
    t.set(3, PyLong_FromLong(status));
    return t.release();
}

// ---- repair and strong branching ----------------------------------------------------------------

PyObject *zpy_analysis_repairWeighted(problem_s *p, const std::vector<double> &lepref,
                                      const std::vector<double> &gepref,
                                      const std::vector<double> &lbpref,
                                      const std::vector<double> &ubpref, char phase2, double delta,
                                      const std::string &flags) {
    // The value is dropped, but the read still matters: if it fails, the solver's error is raised
    // before the repair starts.
    attribute(p, kOriginalRows);
    attribute(p, kOriginalCols);
    // Copies: the library takes the arrays as writable.
    std::vector<double> v[4] = {lepref, gepref, lbpref, ubpref};
    int status = 0;
    {
        // The inner block ends the guard's lifetime before signals are checked below, also when
        // the call raises.
        SigIntGuard guard;
        CALL_OR_RAISE(ZLVOrepairweightedinfeas_witharraysizes, p, &status, data(v[0]),
                      size(v[0]), data(v[1]), size(v[1]), data(v[2]), size(v[2]), data(v[3]),
                      size(v[3]), phase2, delta, flags.c_str());
    }
    // If a signal handler raised, as the default one does on Ctrl-C, its exception is passed on
    // here in place of the status.
    if (PyErr_CheckSignals() != 0) zpy::raisePending();
    return PyLong_FromLong(status);
}

PyObject *zpy_analysis_repairWeightedBounds(
    problem_s *p, const std::vector<double> &lepref, const std::vector<double> &gepref,
    const std::vector<double> &lbpref, const std::vector<double> &ubpref,
    const std::vector<double> &lerelax, const std::vector<double> &gerelax,
    const std::vector<double> &lbrelax, const std::vector<double> &ubrelax, char phase2,
    double delta, const std::string &flags) {
    attribute(p, kOriginalRows);
    attribute(p, kOriginalCols);
    // The order must match the solver call: positions 0 to 3 hold the preferences and 4 to 7 the
    // relaxation arrays, each in the order le, ge, lb, ub.
    std::vector<double> v[8] = {lepref,  gepref,  lbpref,  ubpref,
                                lerelax, gerelax, lbrelax, ubrelax};
    int status = 0;
    {
        SigIntGuard guard;
        CALL_OR_RAISE(ZLVOrepairweightedinfeasbounds_witharraysizes, p, &status, data(v[0]),
                      size(v[0]), data(v[1]), size(v[1]), data(v[2]), size(v[2]), data(v[3]),
                      size(v[3]), data(v[4]), size(v[4]), data(v[5]), size(v[5]), data(v[6]),
                      size(v[6]), data(v[7]), size(v[7]), phase2, delta, flags.c_str());
    }
    if (PyErr_CheckSignals() != 0) zpy::raisePending();
    return PyLong_FromLong(status);
}

PyObject *zpy_analysis_strongBranch(problem_s *p, const std::vector<int> &colind,
                                    const std::vector<char> &bndtype,
                                    const std::vector<double> &bndval, int iterlim) {
    std::vector<int> cols = colind;
    std::vector<char> types = bndtype;
    std::vector<double> vals = bndval;
    // Entry k of the three lists together describes one branch, and a single count is passed for
    // all of them, so unequal lengths are refused before the solver reads any.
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

PyObject *zpy_analysis_pivot(problem_s *p, int enter, int leave) {
    CALL_OR_RAISE(ZLVOpivot, p, enter, leave);
    Py_RETURN_NONE;
}

PyObject *zpy_analysis_getPivots(problem_s *p, int enter) {
    // The returned x covers rows, spare rows and columns together: 3 rows, 2 spare rows and 4
    // columns give 9 entries.
    const int64_t n = attribute(p, kRows) + attribute(p, ZLVO_SPAREROWS) + attribute(p, kCols);
    int npiv = 0;
    // A counting call: the trailing 0 is the room in the pivot list, and npiv receives the number
    // of candidates that sizes `outlist`.
    CALL_OR_RAISE(ZLVOgetpivots_witharraysizes, p, enter, nullptr, 0, nullptr, 0, nullptr, &npiv,
                  0);
    std::vector<int> outlist(length(npiv));
    std::vector<double> x(length(n));
    double objval = 0.0;
    // The room passed last is now the size of `outlist`, so the returned list keeps the length
    // found by the first call even though npiv is written again.
    CALL_OR_RAISE(ZLVOgetpivots_witharraysizes, p, enter, data(outlist), size(outlist), data(x),
                  size(x), &objval, &npiv, int(outlist.size()));
    zpy::ResultTuple t(3);
    t.set(0, list(outlist)), t.set(1, list(x)), t.set(2, PyFloat_FromDouble(objval));
    return t.release();
}
