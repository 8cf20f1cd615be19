// The patterns of the array-returning method families. Each family is one body here; the
// table rows (methods/tables/problem_*.py) give each member its solver function, its name for
// the busy message and what its range runs over.
#include <string>
#include <vector>

#include "frame/args.h"
#include "methods/generated_problem_cuts.h"
#include "methods/generated_problem_getters.h"
#include "problem/gateway.h"
#include "runtime/env.h"
#include "runtime/results.h"

namespace {

// What a range of a family runs over: the count attribute giving the default last index and
// the index converter of its ends.
enum Over { kOverColumns = 0, kOverRows = 1 };

// Keyword arguments parsed as plain objects (at most three), in keyword-list order.
struct Objects {
    // An optional argument that was omitted stays null, which given() reads as absent. The
    // pointers are borrowed from args and kwargs, so they are valid only while those are alive.
    PyObject *o[3] = {nullptr, nullptr, nullptr};
};

// The range getters below differ only in format and keywords. A parse failure leaves as an
// exception, so callers need not test the result.
Objects parseObjects(PyObject *args, PyObject *kwargs, const char *format,
                     std::initializer_list<const char *> keywords) {
    std::vector<char *> kwlist;
    for (const char *k : keywords) kwlist.push_back(const_cast<char *>(k));
    // PyArg_ParseTupleAndKeywords reads the keywords up to this null entry.
    kwlist.push_back(nullptr);
    Objects r;
    // Three addresses are passed whatever the format says, and the parser uses as many as the
    // format has objects. A format with a fourth object would make it read an address that was not
    // passed.
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, format, kwlist.data(), &r.o[0], &r.o[1],
                                     &r.o[2]))
        zpy::raisePending();
    return r;
}

bool given(PyObject *o) { return o != nullptr && o != Py_None; }

// The template argument decides which kind of object is accepted besides an index: variables for
// columns, constraints for rows. The keyword is passed along for the error message.
void indexArg(const problem_s *p, Over over, PyObject *o, const char *keyword, bool indicesOnly,
              int *out) {
    if (over == kOverColumns)
        zpy::convertIndexArg<var_s>(p, o, keyword, indicesOnly, out);
    else
        zpy::convertIndexArg<constraint_s>(p, o, keyword, indicesOnly, out);
}

// first..last of a range getter: the count is read before parsing (default last = count - 1),
// the ends converted as indices of the range's kind when given and not None.
struct Range {
    // The defaults describe an empty range, 0 to -1, whose length is 0.
    int first = 0, last = -1;
    int lastValid = -1;  // the last index the count allows
    // Entries of the range (32-bit arithmetic as the library's indices); 0 when empty, and 0
    // when the range leaves 0..lastValid: the library refuses such a range, and sizing arrays
    // for it (up to 2^31 entries) before that would only exhaust memory.
    size_t length() const {
        // With ten columns lastValid is 9, so a range of 0 to 12 gets length 0. The ends
        // themselves are left as given and still go to the solver.
        if (first < 0 || last > lastValid) return 0;
        // Unsigned arithmetic wraps where signed would overflow, which is undefined. Ends 2 and 4
        // give 3 entries; ends 5 and 3 wrap to -1, which the next line turns into 0, as it does
        // for other reversed ranges.
        const int n = static_cast<int>(static_cast<unsigned>(last) - static_cast<unsigned>(first) + 1u);
        return n > 0 ? static_cast<size_t>(n) : 0;
    }
};

Range rangeArgs(const problem_s *p, Over over, PyObject *oFirst, PyObject *oLast,
                bool indicesOnly, int defaultLast) {
    Range r;
    // Both start at the default, but only last follows the caller's argument. lastValid keeps the
    // limit from the count, against which length() checks the range.
    r.last = r.lastValid = defaultLast;
    if (given(oFirst)) indexArg(p, over, oFirst, "first", indicesOnly, &r.first);
    if (given(oLast)) indexArg(p, over, oLast, "last", indicesOnly, &r.last);
    return r;
}

int countAttribute(Over over) { return over == kOverColumns ? ZLVO_COLS : ZLVO_ROWS; }

// A range its row converted (last by default the last index of the count).
Range convertedRange(const problem_s *p, Over over, int first, int last) {
    Range r;
    r.first = first;
    r.last = last;
    // The ends arrive already converted, so the count is read here only to give length() its
    // limit.
    r.lastValid = zpy::lastIndexOf(p, countAttribute(over));
    return r;
}

using zpy::dataOrNull;
using zpy::listOf;

// Copies the 64-bit starts of the solver into the long elements that the result lists are built
// from.
std::vector<long> widen(const std::vector<int64_t> &v) { return {v.begin(), v.end()}; }

}  // namespace

// ---- range vector getters: one value per column or row of first..last ------------------------

PyObject *zpy_family_rangeVector(problem_s *p, int first, int last, RangeVectorFn fn,
                                 const char *name, int over) {
    const Range r = convertedRange(p, static_cast<Over>(over), first, last);
    // One value per index of the range. For an empty or out-of-bounds range the vector is empty,
    // yet the call is still made with the original ends, so it is the solver that accepts or
    // refuses them.
    std::vector<double> values(r.length());
    zpy::callOrRaise(fn, name, p, dataOrNull(values), static_cast<int64_t>(values.size()), r.first,
                     r.last);
    return listOf(values);
}

PyObject *zpy_family_rangeVectorN(problem_s *p, int objidx, int first, int last,
                                  RangeVectorNFn fn, const char *name, int over) {
    // Works as zpy_family_rangeVector does, with the objective index passed through to the solver
    // unchecked.
    const Range r = convertedRange(p, static_cast<Over>(over), first, last);
    std::vector<double> values(r.length());
    zpy::callOrRaise(fn, name, p, objidx, dataOrNull(values), static_cast<int64_t>(values.size()),
                     r.first, r.last);
    return listOf(values);
}

// The callback-time vectors of the presolved problem: None when the solver has none now.
PyObject *zpy_family_rangeVectorStatus(problem_s *p, int first, int last,
                                       RangeVectorStatusFn fn, const char *name, int over) {
    const Range r = convertedRange(p, static_cast<Over>(over), first, last);
    std::vector<double> values(r.length());
    // Stays 0 unless the solver sets it, and 0 means None for the caller. It is looked at only
    // after the call succeeded, so an error is never reported as None.
    int status = 0;
    zpy::callOrRaise(fn, name, p, &status, dataOrNull(values),
                     static_cast<int64_t>(values.size()), r.first, r.last);
    if (status == 0) Py_RETURN_NONE;
    return listOf(values);
}

// ---- two-call compressed getters: (start, indices, values) of columns or rows first..last -----

PyObject *zpy_family_compressed(problem_s *p, PyObject *args, PyObject *kwargs, CompressedFn fn,
                                const char *name, int over) {
    const Over o = static_cast<Over>(over);
    // Outside the original problem the converters are told to take indices only, as the flag's
    // name says; it is passed to both ends of the range.
    const bool indicesOnly = !zpy_isOriginalProb(p);
    // Read before the arguments are parsed, so a failing attribute read is raised ahead of a bad
    // argument.
    const int last = zpy::lastIndexOf(p, countAttribute(o));
    Objects a = parseObjects(args, kwargs, "|OO", {"first", "last"});
    const Range r = rangeArgs(p, o, a.o[0], a.o[1], indicesOnly, last);
    int64_t count = 0;
    // First of two calls: null arrays of size 0 and a capacity of 0, so the solver only reports
    // the number of entries through count.
    zpy::callOrRaise(fn, name, p, nullptr, int64_t{0}, nullptr, int64_t{0}, nullptr, int64_t{0},
                     int64_t{0}, &count, r.first, r.last);
    const size_t n = r.length();
    // A compressed matrix needs one start more than it has columns or rows, the last one closing
    // the final vector: three columns take four starts. An empty range returns an empty start
    // list, not a single 0.
    std::vector<int64_t> start(n > 0 ? n + 1 : 0);
    std::vector<int> index(static_cast<size_t>(count));
    std::vector<double> value(static_cast<size_t>(count));
    // Second call with the same range. count goes in by value as the capacity of index and value,
    // and by address to receive the number again.
    zpy::callOrRaise(fn, name, p, dataOrNull(start), static_cast<int64_t>(start.size()),
                     dataOrNull(index), static_cast<int64_t>(index.size()), dataOrNull(value),
                     static_cast<int64_t>(value.size()), count, &count, r.first, r.last);
    zpy::ResultTuple result(3);
    result.set(0, listOf(widen(start)));
    result.set(1, listOf(index));
    result.set(2, listOf(value));
    return result.release();
}

// The quadratic matrix of one row (-1: the objective) over columns first..last; 32-bit form.
PyObject *zpy_problem_getQRowQMatrix(problem_s *p, PyObject *args, PyObject *kwargs) {
    const bool indicesOnly = !zpy_isOriginalProb(p);
    const int last = zpy::lastIndexOf(p, ZLVO_COLS);
    Objects a = parseObjects(args, kwargs, "O|OO", {"row", "first", "last"});
    // The row goes through the constraint converter, while the range below runs over columns, so
    // the two accept different objects.
    int row = 0;
    zpy::convertIndexArg<constraint_s>(p, a.o[0], "row", indicesOnly, &row);
    const Range r = rangeArgs(p, kOverColumns, a.o[1], a.o[2], indicesOnly, last);
    int count = 0;
    // The same two-call scheme as in zpy_family_compressed, but with int starts and an int count,
    // so the starts need no widening for the result.
    CALL_OR_RAISE(ZLVOgetqrowqmatrix_witharraysizes, p, row, nullptr, int64_t{0}, nullptr,
                  int64_t{0}, nullptr, int64_t{0}, 0, &count, r.first, r.last);
    const size_t n = r.length();
    std::vector<int> start(n > 0 ? n + 1 : 0);
    std::vector<int> index(static_cast<size_t>(count > 0 ? count : 0));
    // Sized from index so that the two stay parallel, including when the reported count is not
    // positive and both are empty.
    std::vector<double> value(index.size());
    CALL_OR_RAISE(ZLVOgetqrowqmatrix_witharraysizes, p, row, dataOrNull(start),
                  static_cast<int64_t>(start.size()), dataOrNull(index),
                  static_cast<int64_t>(index.size()), dataOrNull(value),
                  static_cast<int64_t>(value.size()), count, &count, r.first, r.last);
    zpy::ResultTuple result(3);
    result.set(0, listOf(start));
    result.set(1, listOf(index));
    result.set(2, listOf(value));
    return result.release();
}

// ---- row, range and count-first getters -------------------------------------------------------

PyObject *zpy_problem_getRowFlags(problem_s *p, PyObject *args, PyObject *kwargs) {
    const bool indicesOnly = !zpy_isOriginalProb(p);
    const int last = zpy::lastIndexOf(p, ZLVO_ROWS);
    Objects a = parseObjects(args, kwargs, "|OO", {"first", "last"});
    const Range r = rangeArgs(p, kOverRows, a.o[0], a.o[1], indicesOnly, last);
    // One flag per row, in row order, so entry k belongs to row first + k.
    std::vector<int> flags(r.length());
    CALL_OR_RAISE(ZLVOgetrowflags_witharraysizes, p, dataOrNull(flags),
                  static_cast<int64_t>(flags.size()), r.first, r.last);
    return listOf(flags);
}

PyObject *zpy_problem_getIndicators(problem_s *p, PyObject *args, PyObject *kwargs) {
    const bool indicesOnly = !zpy_isOriginalProb(p);
    const int last = zpy::lastIndexOf(p, ZLVO_ROWS);
    Objects a = parseObjects(args, kwargs, "|OO", {"first", "last"});
    const Range r = rangeArgs(p, kOverRows, a.o[0], a.o[1], indicesOnly, last);
    // Two parallel arrays with one entry per row of the range; entry k of both describes row first
    // + k.
    std::vector<int> colind(r.length()), complement(r.length());
    CALL_OR_RAISE(ZLVOgetindicators_witharraysizes, p, dataOrNull(colind),
                  static_cast<int64_t>(colind.size()), dataOrNull(complement),
                  static_cast<int64_t>(complement.size()), r.first, r.last);
    zpy::ResultTuple result(2);
    result.set(0, listOf(colind));
    result.set(1, listOf(complement));
    return result.release();
}

namespace {

// first..last of the plain-integer range getters (PWL and general constraints).
Range intRange(PyObject *args, PyObject *kwargs, int defaultLast) {
    // These constraints are addressed by number only, so the ends are converted as plain integers
    // and no problem is needed here. None counts as omitted, as in rangeArgs.
    Objects a = parseObjects(args, kwargs, "|OO", {"first", "last"});
    Range r;
    r.last = r.lastValid = defaultLast;
    if (given(a.o[0])) zpy::convertArg(convertArgToInt, a.o[0], "first", &r.first);
    if (given(a.o[1])) zpy::convertArg(convertArgToInt, a.o[1], "last", &r.last);
    return r;
}

}  // namespace

PyObject *zpy_problem_getPwlCons(problem_s *p, PyObject *args, PyObject *kwargs) {
    // The count is an argument of intRange and so is read before the Python arguments are parsed,
    // the same order as in the column and row getters.
    const Range r = intRange(args, kwargs, zpy::lastIndexOf(p, ZLVO_PWLCONS));
    int64_t points = 0;
    // Asks only for the total number of breakpoints over the range, which sizes xval and yval
    // below.
    CALL_OR_RAISE(ZLVOgetpwlcons64_witharraysizes, p, nullptr, int64_t{0}, nullptr, int64_t{0},
                  nullptr, int64_t{0}, nullptr, int64_t{0}, nullptr, int64_t{0}, int64_t{0},
                  &points, r.first, r.last);
    const size_t n = r.length();
    // col and resultant hold one entry per constraint, xval and yval one per breakpoint. start
    // links the two: constraint k owns the points from start[k] up to start[k + 1].
    std::vector<int> col(n), resultant(n);
    std::vector<int64_t> start(n > 0 ? n + 1 : 0);
    std::vector<double> xval(static_cast<size_t>(points)), yval(static_cast<size_t>(points));
    CALL_OR_RAISE(ZLVOgetpwlcons64_witharraysizes, p, dataOrNull(col),
                  static_cast<int64_t>(col.size()), dataOrNull(resultant),
                  static_cast<int64_t>(resultant.size()), dataOrNull(start),
                  static_cast<int64_t>(start.size()), dataOrNull(xval),
                  static_cast<int64_t>(xval.size()), dataOrNull(yval),
                  static_cast<int64_t>(yval.size()), points, &points, r.first, r.last);
    zpy::ResultTuple result(5);
    result.set(0, listOf(col));
    result.set(1, listOf(resultant));
    result.set(2, listOf(widen(start)));
    result.set(3, listOf(xval));
    result.set(4, listOf(yval));
    return result.release();
}

PyObject *zpy_problem_getGenCons(problem_s *p, PyObject *args, PyObject *kwargs) {
    const Range r = intRange(args, kwargs, zpy::lastIndexOf(p, ZLVO_GENCONS));
    // The two lists of variable length have separate totals: ncols sizes colind and nvals sizes
    // val. One sizing call reports both.
    int64_t ncols = 0, nvals = 0;
    CALL_OR_RAISE(ZLVOgetgencons64_witharraysizes, p, nullptr, int64_t{0}, nullptr, int64_t{0},
                  nullptr, int64_t{0}, nullptr, int64_t{0}, int64_t{0}, &ncols, nullptr,
                  int64_t{0}, nullptr, int64_t{0}, int64_t{0}, &nvals, r.first, r.last);
    const size_t n = r.length();
    std::vector<int> contype(n), resultant(n), colind(static_cast<size_t>(ncols));
    // Each constraint has its own slice in colind and another in val, so there are two start
    // arrays of equal length. For two constraints both have three entries, and for an empty range
    // none.
    std::vector<int64_t> colstart(n > 0 ? n + 1 : 0), valstart(colstart.size());
    std::vector<double> val(static_cast<size_t>(nvals));
    CALL_OR_RAISE(ZLVOgetgencons64_witharraysizes, p, dataOrNull(contype),
                  static_cast<int64_t>(contype.size()), dataOrNull(resultant),
                  static_cast<int64_t>(resultant.size()), dataOrNull(colstart),
                  static_cast<int64_t>(colstart.size()), dataOrNull(colind),
                  static_cast<int64_t>(colind.size()), ncols, &ncols, dataOrNull(valstart),
                  static_cast<int64_t>(valstart.size()), dataOrNull(val),
                  static_cast<int64_t>(val.size()), nvals, &nvals, r.first, r.last);
    nanobind::object types;
    enumListFromInts(types, "GenConsType", contype);
    // The enum list is tested before the result tuple is made, so its pending error is raised and
    // not returned inside a tuple.
    if (!types.is_valid()) zpy::raisePending();
    zpy::ResultTuple result(6);
    result.set(0, types.release().ptr());
    result.set(1, listOf(resultant));
    result.set(2, listOf(widen(colstart)));
    result.set(3, listOf(colind));
    result.set(4, listOf(widen(valstart)));
    result.set(5, listOf(val));
    return result.release();
}

PyObject *zpy_problem_getQRowQMatrixTriplets(problem_s *p, PyObject *args, PyObject *kwargs) {
    const bool indicesOnly = !zpy_isOriginalProb(p);
    Objects a = parseObjects(args, kwargs, "O", {"row"});
    int row = 0;
    zpy::convertIndexArg<constraint_s>(p, a.o[0], "row", indicesOnly, &row);
    int count = 0;
    // Here the count comes straight after the row, and there is no range: the call covers the
    // whole matrix of that row.
    CALL_OR_RAISE(ZLVOgetqrowqmatrixtriplets_witharraysizes, p, row, &count, nullptr, int64_t{0},
                  nullptr, int64_t{0}, nullptr, int64_t{0});
    // n is fixed before the second call, which writes to count again; the three arrays and the
    // sizes passed with them must agree on one number.
    const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    std::vector<int> col1(n), col2(n);
    std::vector<double> coef(n);
    CALL_OR_RAISE(ZLVOgetqrowqmatrixtriplets_witharraysizes, p, row, &count, dataOrNull(col1),
                  static_cast<int64_t>(n), dataOrNull(col2), static_cast<int64_t>(n),
                  dataOrNull(coef), static_cast<int64_t>(n));
    zpy::ResultTuple result(3);
    result.set(0, listOf(col1));
    result.set(1, listOf(col2));
    result.set(2, listOf(coef));
    return result.release();
}

// ---- cut lists --------------------------------------------------------------------------------

// The row of each given pool cut in the current matrix (-1 for a cut not loaded).
PyObject *zpy_problem_getCutMap(problem_s *p, PyObject *args, PyObject *kwargs) {
    Objects a = parseObjects(args, kwargs, "O", {"cutind"});
    zpy::CutList cuts;
    zpy::convertCutsArg(p, a.o[0], "cutind", &cuts);
    // One slot per given cut, so entry k of the result answers for cut k of the argument. An empty
    // argument still reaches the solver, with a count of 0.
    std::vector<int> cutmap(cuts.cuts.size());
    CALL_OR_RAISE(ZLVOgetcutmap_witharraysizes, p, cuts.count(), dataOrNull(cuts.cuts),
                  static_cast<int64_t>(cuts.cuts.size()), dataOrNull(cutmap),
                  static_cast<int64_t>(cutmap.size()));
    return listOf(cutmap);
}
