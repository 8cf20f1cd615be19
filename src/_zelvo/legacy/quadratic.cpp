// Bodies of the deprecated lower-case methods of legacy/tables/quadratic.py that read a
// quadratic matrix in two calls: the first counts the entries, the second fills arrays of that
// many. Between the two calls the thread state is released, so the second call's counts are
// never trusted beyond what the first call allocated.
#include <algorithm>
#include <cstdint>

#include "frame/array_frame.h"
#include "frame/legacy.h"
#include "legacy/generated_legacy_quadratic.h"
#include "problem/gateway.h"
#include "problem/problem.h"
#include "runtime/env.h"

namespace {

// One row or column index given by an int, a model object or a name.
int indexOf(const problem_s *p, PyObject *obj, type_pyobj kind) {
    int index = -1;
    if (ObjInt2int(obj, p, &index, kind) != 0) zpy::raisePending();
    return index;
}

// The column range first..last; InterfaceError "Empty range of columns requested" when it is
// empty. Returns its length.
int64_t columnRange(const problem_s *p, PyObject *first, PyObject *last, int *f, int *l) {
    *f = indexOf(p, first, pyobj_col);
    *l = indexOf(p, last, pyobj_col);
    const int64_t count = int64_t{*l} - *f + 1;
    if (count < 1) zpy::raiseInterfaceError("Empty range of columns requested");
    return count;
}

// A compressed matrix over `count` columns with room for `maxcoefs` entries: `fetch(start,
// start_n, colind, colind_n, coef, coef_n, &nonzeros)` calls the library (all arrays null the
// first time). Start offsets are S (int or int64_t); the lists given are refilled with
// count + 1 offsets and min(nonzeros, maxcoefs) entries. Returns the nonzero count.
template <typename S, typename Fetch>
PyObject *compressed(const problem_s *p, PyObject *start, PyObject *colind, PyObject *coef,
                     int64_t count, int64_t maxcoefs, Fetch fetch) {
    if (maxcoefs < 0) zpy::raiseInterfaceError("Argument maxcoefs must not be negative");
    S nonzeros = 0;
    fetch(static_cast<S *>(nullptr), int64_t{0}, static_cast<int *>(nullptr), int64_t{0},
          static_cast<double *>(nullptr), int64_t{0}, &nonzeros);
    if (nonzeros < 1) return PyLong_FromLongLong(static_cast<long long>(nonzeros));
    const int64_t room = std::min<int64_t>(nonzeros, maxcoefs);
    const type_pyobj offsetKind = sizeof(S) == sizeof(int64_t) ? pyobj_int64 : pyobj_int;
    LegacyArray<S> starts(offsetKind);
    LegacyArray<int> columns(pyobj_col);
    LegacyArray<double> values(pyobj_double);
    zpy::allocateFor(starts, start, count + 1);
    zpy::allocateFor(columns, colind, room);
    zpy::allocateFor(values, coef, room);
    S again = 0;
    fetch(starts.get(), starts.size(), columns.get(), columns.size(), values.get(),
          values.size(), &again);
    const int64_t filled = std::clamp<int64_t>(std::min<int64_t>(again, maxcoefs), 0, room);
    zpy::refill(p, start, starts.size(), starts.get(), offsetKind);
    zpy::refill(p, colind, filled, columns.get(), pyobj_col);
    zpy::refill(p, coef, filled, values.get(), pyobj_double);
    return PyLong_FromLongLong(static_cast<long long>(again));
}

}  // namespace

PyObject *legacy_getmqobj(problem_s *p, PyObject *start, PyObject *colind, PyObject *objqcoef,
                          long long maxcoefs, PyObject *first, PyObject *last) {
    int f = 0, l = 0;
    const int64_t count = columnRange(p, first, last, &f, &l);
    return compressed<int64_t>(
        p, start, colind, objqcoef, count, maxcoefs,
        [&](int64_t *s, int64_t sn, int *c, int64_t cn, double *v, int64_t vn, int64_t *nz) {
            zpy::callOrRaise(ZLVOgetmqobj64_witharraysizes, "ZLVOgetmqobj64_witharraysizes", p,
                             s, sn, c, cn, v, vn, static_cast<int64_t>(maxcoefs), nz, f, l);
        });
}

PyObject *legacy_getqrowqmatrix(problem_s *p, PyObject *row, PyObject *start, PyObject *colind,
                                PyObject *rowqcoef, int maxcoefs, PyObject *first,
                                PyObject *last) {
    int f = 0, l = 0;
    const int64_t count = columnRange(p, first, last, &f, &l);
    const int r = indexOf(p, row, pyobj_row);
    return compressed<int>(
        p, start, colind, rowqcoef, count, maxcoefs,
        [&](int *s, int64_t sn, int *c, int64_t cn, double *v, int64_t vn, int *nz) {
            zpy::callOrRaise(ZLVOgetqrowqmatrix_witharraysizes,
                             "ZLVOgetqrowqmatrix_witharraysizes", p, r, s, sn, c, cn, v, vn,
                             maxcoefs, nz, f, l);
        });
}

PyObject *legacy_getqrowqmatrixtriplets(problem_s *p, PyObject *row, PyObject *rowqcol1,
                                        PyObject *rowqcol2, PyObject *rowqcoef) {
    const int r = indexOf(p, row, pyobj_row);
    int terms = 0;
    zpy::callOrRaise(ZLVOgetqrowqmatrixtriplets_witharraysizes,
                     "ZLVOgetqrowqmatrixtriplets_witharraysizes", p, r, &terms, nullptr,
                     int64_t{0}, nullptr, int64_t{0}, nullptr, int64_t{0});
    if (terms < 1) Py_RETURN_NONE;
    LegacyArray<int> col1(pyobj_col), col2(pyobj_col);
    LegacyArray<double> coef(pyobj_double);
    zpy::allocateFor(col1, rowqcol1, terms);
    zpy::allocateFor(col2, rowqcol2, terms);
    zpy::allocateFor(coef, rowqcoef, terms);
    int again = 0;
    zpy::callOrRaise(ZLVOgetqrowqmatrixtriplets_witharraysizes,
                     "ZLVOgetqrowqmatrixtriplets_witharraysizes", p, r, &again, col1.get(),
                     col1.size(), col2.get(), col2.size(), coef.get(), coef.size());
    const int64_t filled = std::clamp<int64_t>(again, 0, terms);
    zpy::refill(p, rowqcol1, filled, col1.get(), pyobj_col);
    zpy::refill(p, rowqcol2, filled, col2.get(), pyobj_col);
    zpy::refill(p, rowqcoef, filled, coef.get(), pyobj_double);
    Py_RETURN_NONE;
}

PyObject *legacy_getqrows(problem_s *p, PyObject *rowind) {
    int rows = 0;
    zpy::callOrRaise(ZLVOgetqrows_witharraysizes, "ZLVOgetqrows_witharraysizes", p, &rows,
                     nullptr, int64_t{0});
    LegacyArray<int> indices(pyobj_row);
    zpy::allocateFor(indices, rowind, std::max(rows, 0));
    int again = 0;
    if (rows > 0)
        zpy::callOrRaise(ZLVOgetqrows_witharraysizes, "ZLVOgetqrows_witharraysizes", p, &again,
                         indices.get(), indices.size());
    zpy::refill(p, rowind, std::clamp<int64_t>(again, 0, indices.size()), indices.get(),
                pyobj_row);
    Py_RETURN_NONE;
}
