// Bodies of the deprecated lower-case methods of legacy/tables/solution.py that no row
// describes whole: solution vectors whose arguments are fetched when passed at all, single
// solution and basis values by row and column, and infeasibility lists of model objects.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "frame/args.h"
#include "frame/array_frame.h"
#include "frame/legacy.h"
#include "legacy/generated_legacy_solution.h"
#include "problem/convert.h"
#include "problem/gateway.h"
#include "problem/problem.h"
#include "runtime/env.h"

namespace {

// A solution value that was not fetched: minus the module's infinity.
constexpr double kNotFetched = -1e20;

using SolutionFn = int (*)(ZLVOprob, double *, int64_t, double *, int64_t, double *, int64_t,
                           double *, int64_t);
using InfeasFn = int (*)(ZLVOprob, int *, int *, int *, int *, int *, int64_t, int *, int64_t,
                         int *, int64_t, int *, int64_t);

// One solution vector of the deprecated getters: an argument passed at all (None included)
// is fetched, `n` values; only a list is refilled.
struct Fetched {
    PyObject *arg;
    std::vector<double> values;
    Fetched(PyObject *a, size_t n) : arg(a), values(a ? n : 0) {}
    double *data() { return arg ? values.data() : nullptr; }
    int64_t size() const { return static_cast<int64_t>(values.size()); }
    void refill(const problem_s *p) const { zpy::refill(p, arg, values); }
};

// x and djs over the columns, slack and duals over the rows, by the given attributes; `call`
// makes the library call with the four (data, count) pairs.
template <typename Call>
void solutionVectors(const problem_s *p, PyObject *x, PyObject *slack, PyObject *duals,
                     PyObject *djs, int rowsAttribute, int colsAttribute, Call call) {
    const size_t rows = zpy::attributeLength(p, rowsAttribute);
    const size_t cols = zpy::attributeLength(p, colsAttribute);
    Fetched fx(x, cols), fslack(slack, rows), fduals(duals, rows), fdjs(djs, cols);
    call(fx, fslack, fduals, fdjs);
    for (const Fetched *f : {&fx, &fslack, &fduals, &fdjs}) f->refill(p);
}

// A row (pyobj_row) or column (pyobj_col) index given by an int, an object or a name, below
// `count`; InterfaceError "Invalid row or column index" otherwise.
int checkedIndex(const problem_s *p, PyObject *obj, type_pyobj kind, int64_t count) {
    int index = -1;
    if (ObjInt2int(obj, p, &index, kind) != 0) {
        PyErr_Clear();
        zpy::raiseInterfaceError("Invalid row or column index");
    }
    if (index < 0 || index >= count) zpy::raiseInterfaceError("Invalid row or column index");
    return index;
}

// The row and column counts of the problem as loaded, read through the gateway.
int64_t countOf(const problem_s *p, int id) {
    int value = 0;
    zpy::callOrRaise(ZLVOgetintattrib, "ZLVOgetintattrib", p, id, &value);
    return value;
}

}  // namespace

PyObject *legacy_getSolution(problem_s *p, PyObject *x, PyObject *slack, PyObject *duals,
                             PyObject *djs, SolutionFn fn, const char *name, int rowsAttribute,
                             int colsAttribute) {
    solutionVectors(p, x, slack, duals, djs, rowsAttribute, colsAttribute,
                    [&](Fetched &fx, Fetched &fs, Fetched &fd, Fetched &fj) {
                        zpy::callOrRaise(fn, name, p, fx.data(), fx.size(), fs.data(),
                                         fs.size(), fd.data(), fd.size(), fj.data(), fj.size());
                    });
    Py_RETURN_NONE;
}

PyObject *legacy_getlastbarsol(problem_s *p, PyObject *x, PyObject *slack, PyObject *duals,
                               PyObject *djs) {
    int status = 0;
    solutionVectors(p, x, slack, duals, djs, ZLVO_ORIGINALROWS, ZLVO_ORIGINALCOLS,
                    [&](Fetched &fx, Fetched &fs, Fetched &fd, Fetched &fj) {
                        zpy::callOrRaise(ZLVOgetlastbarsol_witharraysizes,
                                         "ZLVOgetlastbarsol_witharraysizes", p, fx.data(),
                                         fx.size(), fs.data(), fs.size(), fd.data(), fd.size(),
                                         fj.data(), fj.size(), &status);
                    });
    return PyLong_FromLong(status);
}

PyObject *legacy_getmipsol(problem_s *p, PyObject *x, PyObject *slack) {
    solutionVectors(p, x, slack, nullptr, nullptr, ZLVO_ORIGINALROWS, ZLVO_ORIGINALCOLS,
                    [&](Fetched &fx, Fetched &fs, Fetched &, Fetched &) {
                        // The arrays hold exactly the problem's columns and rows.
                        zpy::callOrRaise(ZLVOgetmipsol, "ZLVOgetmipsol", p, fx.data(),
                                         fs.data());
                    });
    Py_RETURN_NONE;
}

PyObject *legacy_getlpsolval(problem_s *p, PyObject *col, PyObject *row) {
    const int64_t rows = countOf(p, ZLVO_ORIGINALROWS), cols = countOf(p, ZLVO_ORIGINALCOLS);
    const int r = zpy::isNone(row) ? -1 : checkedIndex(p, row, pyobj_row, rows);
    const int c = zpy::isNone(col) ? -1 : checkedIndex(p, col, pyobj_col, cols);
    // The value and reduced cost belong to the column, the slack and dual to the row.
    double x = kNotFetched, slack = kNotFetched, dual = kNotFetched, dj = kNotFetched;
    zpy::callOrRaise(ZLVOgetlpsolval, "ZLVOgetlpsolval", p, c < 0 ? 0 : c, r < 0 ? 0 : r,
                     c < 0 ? nullptr : &x, r < 0 ? nullptr : &slack, r < 0 ? nullptr : &dual,
                     c < 0 ? nullptr : &dj);
    zpy::ResultTuple result(4);
    int i = 0;
    for (double v : {x, slack, dual, dj}) result.set(i++, PyFloat_FromDouble(v));
    return result.release();
}

PyObject *legacy_getmipsolval(problem_s *p, PyObject *col, PyObject *row) {
    const int64_t rows = countOf(p, ZLVO_ORIGINALROWS), cols = countOf(p, ZLVO_ORIGINALCOLS);
    const int r = zpy::isNone(row) ? -1 : checkedIndex(p, row, pyobj_row, rows);
    const int c = zpy::isNone(col) ? -1 : checkedIndex(p, col, pyobj_col, cols);
    double x = kNotFetched, slack = kNotFetched;
    zpy::callOrRaise(ZLVOgetmipsolval, "ZLVOgetmipsolval", p, c < 0 ? 0 : c, r < 0 ? 0 : r,
                     c < 0 ? nullptr : &x, r < 0 ? nullptr : &slack);
    zpy::ResultTuple result(2);
    result.set(0, PyFloat_FromDouble(x));
    result.set(1, PyFloat_FromDouble(slack));
    return result.release();
}

PyObject *legacy_getinfeas(problem_s *p, PyObject *x, PyObject *slack, PyObject *duals,
                           PyObject *djs, InfeasFn fn, const char *name) {
    // Counts of the primal infeasible columns and rows and the dual infeasible rows and
    // columns, then the lists that are asked for.
    int n[4] = {0, 0, 0, 0};
    zpy::callOrRaise(fn, name, p, &n[0], &n[1], &n[2], &n[3], nullptr, int64_t{0}, nullptr,
                     int64_t{0}, nullptr, int64_t{0}, nullptr, int64_t{0});
    PyObject *lists[4] = {x, slack, duals, djs};
    std::vector<int> v[4];
    if (n[0] > 0 || n[1] > 0 || n[2] > 0 || n[3] > 0) {
        for (int k = 0; k < 4; ++k)
            if (n[k] > 0 && !zpy::isNone(lists[k])) v[k].resize(static_cast<size_t>(n[k]));
        auto pass = [&](int k) { return zpy::dataOrNull(v[k]); };
        auto size = [&](int k) { return static_cast<int64_t>(v[k].size()); };
        zpy::checkOrRaise(p, fn(p->prob, &n[0], &n[1], &n[2], &n[3], pass(0), size(0), pass(1),
                                size(1), pass(2), size(2), pass(3), size(3)),
                          name);
    }
    // Every list given holds exactly the infeasible entities of its kind afterwards: one whose
    // count is 0 is emptied rather than left with entries that no longer hold.
    for (int k = 0; k < 4; ++k) {
        v[k].resize(std::min(v[k].size(), static_cast<size_t>(std::max(n[k], 0))));
        zpy::refill(p, lists[k], v[k], k == 0 || k == 3 ? pyobj_col : pyobj_row);
    }
    Py_RETURN_NONE;
}

PyObject *legacy_getbasisval(problem_s *p, PyObject *row, PyObject *col) {
    int r = -1, c = -1, rowstat = 0, colstat = 0;
    if ((!zpy::isNone(row) && ObjInt2int(row, p, &r, pyobj_row) != 0) ||
        (!zpy::isNone(col) && ObjInt2int(col, p, &c, pyobj_col) != 0))
        zpy::raisePending();
    zpy::callOrRaise(ZLVOgetbasisval, "ZLVOgetbasisval", p, r, c, r < 0 ? nullptr : &rowstat,
                     c < 0 ? nullptr : &colstat);
    zpy::ResultTuple result(2);
    result.set(0, PyLong_FromLong(rowstat));
    result.set(1, PyLong_FromLong(colstat));
    return result.release();
}
