// Bodies of the deprecated lower-case methods of legacy/tables/queries.py that no row describes
// whole: nonzeros of row and column ranges (sized by a first call), and the vectors of a row or
// column range (right-hand sides and ranges, row and column types, objective coefficients and
// bounds). A range is checked against the model before anything is allocated for it.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "frame/args.h"
#include "frame/array_frame.h"
#include "frame/legacy.h"
#include "legacy/fetch.h"
#include "legacy/generated_legacy_queries.h"
#include "problem/gateway.h"
#include "problem/problem.h"
#include "runtime/env.h"

namespace {

using DoubleRangeFn = int (*)(ZLVOprob, double *, int, int);

constexpr char kRowsEmpty[] = "Empty range of rows requested";
constexpr char kColumnsEmpty[] = "Empty range of columns requested";

// first..last of rows (`kind` pyobj_row, counted by attribute ZLVO_ROWS) or columns
// (pyobj_col, ZLVO_COLS): an empty range raises `emptyText`; one reaching outside the model
// is refused before its array is allocated.
struct Range {
    int first = 0, last = -1;
    size_t count() const { return static_cast<size_t>(zpy_legacy::rangeCount(first, last)); }
};

void checkWithin(const problem_s *p, const Range &r, int countAttribute) {
    if (r.first < 0 || r.last >= zpy::readIntAttrib(p, countAttribute))
        zpy::raiseInterfaceError("Parameters 'first' or 'last' are out of range");
}

Range rangeOf(const problem_s *p, int first, int last, int countAttribute,
              const char *emptyText) {
    Range r{first, last};
    if (zpy_legacy::rangeCount(first, last) < 1) zpy::raiseInterfaceError(emptyText);
    checkWithin(p, r, countAttribute);
    return r;
}

Range convertRange(const problem_s *p, PyObject *first, PyObject *last, type_pyobj kind,
                   const char *emptyText) {
    const zpy_legacy::IndexRange r = zpy_legacy::indexRange(p, first, last, kind, emptyText);
    return rangeOf(p, r.first, r.last, kind == pyobj_row ? ZLVO_ROWS : ZLVO_COLS, emptyText);
}

// Row or column types of a range into the caller's list of one-character strs; the list is
// looked at first.
void types(problem_s *p, PyObject *list, PyObject *first, PyObject *last, type_pyobj kind,
           const char *missingText, const char *emptyText,
           int (*fn)(ZLVOprob, char *, int, int), const char *name) {
    if (zpy::isNone(list)) zpy::raiseInterfaceError(missingText);
    const Range r = convertRange(p, first, last, kind, emptyText);
    std::vector<char> v(r.count());
    zpy::callOrRaise(fn, name, p, v.data(), r.first, r.last);
    zpy::refill(p, list, static_cast<int64_t>(v.size()), v.data(), pyobj_char);
}

// The nonzeros of a range of rows or columns through `fn` (ZLVOgetrows64 or ZLVOgetcols64 in
// their sized form): offsets (count + 1), indices and coefficients, each fetched when its list
// is wanted; at most `maxcoefs` nonzeros are handed back.
template <typename Fn>
void nonzeros(problem_s *p, Fn fn, const char *name, const Range &r, long long maxcoefs,
              PyObject *start, PyObject *index, PyObject *coef, bool rowsIndexed) {
    zpy_legacy::checkCapacity(maxcoefs);
    int64_t nnz = 0;
    zpy::callOrRaise(fn, name, p, nullptr, int64_t{0}, nullptr, int64_t{0}, nullptr, int64_t{0},
                     int64_t{0}, &nnz, r.first, r.last);
    const int64_t cap = zpy_legacy::clampCapacity(maxcoefs, nnz);
    LegacyArray<int64_t> starts(pyobj_int64);
    LegacyArray<int> indices(pyobj_int);
    LegacyArray<double> coefs(pyobj_double);
    zpy::allocateFor(starts, start, static_cast<int64_t>(r.count()) + 1);
    zpy::allocateFor(indices, index, cap);
    zpy::allocateFor(coefs, coef, cap);
    zpy::callOrRaise(fn, name, p, starts.get(), starts.size(), indices.get(), indices.size(),
                     coefs.get(), coefs.size(), cap, &nnz, r.first, r.last);
    const int64_t kept = zpy_legacy::filled(nnz, cap);
    zpy::refill(p, start, starts, pyobj_int64);
    zpy::refill(p, index, kept, indices.get(), rowsIndexed ? pyobj_row : pyobj_col);
    zpy::refill(p, coef, kept, coefs.get(), pyobj_double);
}

}  // namespace

PyObject *legacy_getrows(problem_s *p, PyObject *start, PyObject *colind, PyObject *colcoef,
                         long long maxcoefs, PyObject *first, PyObject *last) {
    const Range r = convertRange(p, first, last, pyobj_row, kRowsEmpty);
    nonzeros(p, ZLVOgetrows64_witharraysizes, "ZLVOgetrows64_witharraysizes", r, maxcoefs, start,
             colind, colcoef, false);
    Py_RETURN_NONE;
}

PyObject *legacy_getcols(problem_s *p, PyObject *start, PyObject *rowind, PyObject *rowcoef,
                         long long maxcoefs, PyObject *first, PyObject *last) {
    if (zpy::isNone(start) && zpy::isNone(rowind) && zpy::isNone(rowcoef))
        zpy::raiseInterfaceError("Must provide at least one of arguments start, rowind, rowcoef");
    const Range r = convertRange(p, first, last, pyobj_col, kColumnsEmpty);
    // Columns without nonzeros still refill the lists: zero offsets and no entries.
    nonzeros(p, ZLVOgetcols64_witharraysizes, "ZLVOgetcols64_witharraysizes", r, maxcoefs, start,
             rowind, rowcoef, true);
    Py_RETURN_NONE;
}

PyObject *legacy_getrhs(problem_s *p, PyObject *values, PyObject *first, PyObject *last,
                        DoubleRangeFn fn, const char *name) {
    if (zpy::isNone(values)) zpy::raiseInterfaceError("Must provide argument: rng or rhs");
    const Range r = convertRange(p, first, last, pyobj_row, kRowsEmpty);
    std::vector<double> v(r.count());
    zpy::checkOrRaise(p, fn(p->prob, v.data(), r.first, r.last), name);
    zpy::refill(p, values, v);
    Py_RETURN_NONE;
}

PyObject *legacy_getrowtype(problem_s *p, PyObject *rowtype, PyObject *first, PyObject *last) {
    types(p, rowtype, first, last, pyobj_row, "Must provide argument rowtype", kRowsEmpty,
          ZLVOgetrowtype, "ZLVOgetrowtype");
    Py_RETURN_NONE;
}

PyObject *legacy_getcoltype(problem_s *p, PyObject *coltype, PyObject *first, PyObject *last) {
    types(p, coltype, first, last, pyobj_col, "Must provide argument coltype",
          "Empty or invalid range of columns requested", ZLVOgetcoltype, "ZLVOgetcoltype");
    Py_RETURN_NONE;
}

PyObject *legacy_getobj(problem_s *p, PyObject *objcoef, PyObject *first, PyObject *last) {
    // The range is looked at before the list.
    const zpy_legacy::IndexRange given =
        zpy_legacy::indexRange(p, first, last, pyobj_col, kColumnsEmpty);
    if (zpy::isNone(objcoef)) zpy::raiseInterfaceError("Must provide argument objcoef");
    const Range r = rangeOf(p, given.first, given.last, ZLVO_COLS, kColumnsEmpty);
    std::vector<double> v(r.count());
    zpy::callOrRaise(ZLVOgetobj, "ZLVOgetobj", p, v.data(), r.first, r.last);
    zpy::refill(p, objcoef, v);
    Py_RETURN_NONE;
}

PyObject *legacy_getbndvec(problem_s *p, PyObject *values, PyObject *first, PyObject *last,
                           DoubleRangeFn fn, const char *name) {
    // Absent ends cover all columns; an empty range (no columns at all included) is no query.
    const int64_t cols = zpy::readIntAttrib(p, ZLVO_COLS);
    const int f = first ? zpy_legacy::rangeIndex(p, first, pyobj_col) : 0;
    const int l = last ? zpy_legacy::rangeIndex(p, last, pyobj_col)
                       : static_cast<int>(std::max<int64_t>(cols, 0) - 1);
    if (zpy_legacy::rangeCount(f, l) < 1) Py_RETURN_NONE;
    const Range r{f, l};
    checkWithin(p, r, ZLVO_COLS);
    std::vector<double> v(r.count());
    zpy::checkOrRaise(p, fn(p->prob, v.data(), r.first, r.last), name);
    zpy::refill(p, values, v);
    Py_RETURN_NONE;
}
