// Bodies of the cut methods (entry points: methods/tables/problem_cuts.py). Cut handles
// leave as zelvo.poolcut objects and come back as lists of them; the solver checks every
// handle it is given.
#include <algorithm>
#include <string>
#include <vector>

#include "methods/bodyargs.h"
#include "methods/generated_problem_cutpool.h"
#include "problem/convert.h"
#include "problem/gateway.h"
#include "problem/problem.h"
#include "runtime/env.h"
#include "runtime/handles.h"
#include "runtime/results.h"

namespace {

// Moves cuts between Python lists and the solver, in both directions. The getters call the solver
// once to learn a size, allocate their arrays from it, call again to fill them and turn the arrays
// into lists. The methods that add cuts copy their converted arguments into a CutArrays, check
// that the arrays with one entry per cut agree in length and then make a single call. Several
// methods first read a problem attribute, so a solver failure there is raised before any other
// work.
constexpr int kAttrCols = ZLVO_COLS, kAttrSolutionCols = ZLVO_INPUTCOLS;
constexpr double kNoDelta = -1e20;  // every violation exceeds it

// The attribute read these methods make before their call: only its failure matters.
void readAttr(problem_s *p, int id) {
    // The value is dropped; a nonzero return code is turned into the solver's exception.
    int64_t v = 0;
    if (callGetIntAttrib64(p, id, &v) != 0) zlvoapi::raiseSolverError(p);
}

// The cut arrays of addCuts, storeCuts and addManagedCuts.
struct CutArrays {
    // The methods below fill this struct by position, so the field order is part of their code.
    // Swapping cuttype and colind, both vectors of int, would still compile and send the wrong
    // arrays to the solver.
    std::vector<int> cuttype;
    std::vector<char> rowtype;
    std::vector<double> rhs;
    std::vector<long> start;
    std::vector<int> colind;
    std::vector<double> cutcoef;
    // The solver calls take 64-bit starts while the Python side converts to long; the cast reuses
    // the same memory and so relies on long being 64 bits wide.
    int64_t *startData() { return reinterpret_cast<int64_t *>(start.data()); }
};

PyObject *cutList(const std::vector<PoolCut *> &cuts) {
    nanobind::object list;
    zpy_vector_to_PoolCutList(list, cuts);
    return zpy::built(list);
}

// Handles of an iterable of poolcut objects (exactly that type); 0, or -1 with InterfaceError.
int cutHandles(const char *argname, std::vector<PoolCut *> &out, PyObject *value) {
    out.clear();
    // The size is only a hint for the reservation. A generator has no length, so the error raised
    // for it is cleared and the vector simply grows as items arrive.
    Py_ssize_t hint = PyObject_Size(value);
    if (hint >= 0)
        out.reserve(static_cast<size_t>(hint));
    else
        PyErr_Clear();
    nanobind::object it = nanobind::steal(PyObject_GetIter(value));
    if (!it.is_valid()) {
        // The error of PyObject_GetIter is replaced by an InterfaceError that names the argument.
        PyErr_Clear();
        PyErr_Format(zpy_interf_exc, "Argument '%s' must be iterable", argname);
        return -1;
    }
    while (PyObject *item = PyIter_Next(it.ptr())) {
        // Takes over the new reference from PyIter_Next, so the item is released on each pass and
        // also on the early return below.
        nanobind::object held = nanobind::steal(item);
        if (Py_TYPE(item) != &zelvo_poolcutType) {
            // Each accepted item added one handle, so the size of out is the zero-based position
            // of the bad one: after two good items the message says element 2.
            PyErr_Format(zpy_interf_exc, "Error in element %d of argument '%s': %s",
                         static_cast<int>(out.size()), argname, "Value is not a poolcut object");
            return -1;
        }
        out.push_back(poolcut_getcut(item));
    }
    // PyIter_Next returns null both at the end and when the iterator fails; only the pending error
    // tells the two apart.
    return PyErr_Occurred() ? -1 : 0;
}

}  // namespace

PyObject *problem_getCutList(problem_s *p, int cuttype, int interp) {
    int n = 0;
    // With no array and a capacity of 0 this call only reports how many cuts there are.
    CALL_OR_RAISE(ZLVOgetcutlist_witharraysizes, p, cuttype, interp, &n, 0, nullptr, int64_t(0));
    std::vector<PoolCut *> cuts(static_cast<size_t>(std::max(n, 0)), nullptr);
    int n2 = n;
    CALL_OR_RAISE(ZLVOgetcutlist_witharraysizes, p, cuttype, interp, &n2, n, cuts.data(),
                  int64_t(cuts.size()));
    // Only the handles both calls vouch for: never a poolcut of an unwritten slot.
    cuts.resize(static_cast<size_t>(std::clamp(n2, 0, n)));
    return cutList(cuts);
}

PyObject *problem_getCPCutList(problem_s *p, int cuttype, int interp, double delta) {
    int n = 0;
    CALL_OR_RAISE(ZLVOgetcpcutlist_witharraysizes, p, cuttype, interp, delta, &n, 0, nullptr,
                  int64_t(0), nullptr, int64_t(0));
    const size_t m = static_cast<size_t>(std::max(n, 0));
    std::vector<PoolCut *> cuts(m, nullptr);
    std::vector<double> viol(m, 0.0);
    int n2 = n;
    CALL_OR_RAISE(ZLVOgetcpcutlist_witharraysizes, p, cuttype, interp, delta, &n2, n, cuts.data(),
                  int64_t(m), viol.data(), int64_t(m));
    // The second call may report another count than the first. With room for 5, a report of 3
    // keeps 3 entries and a report of 7 keeps 5, and both lists are cut to the same length so that
    // they stay parallel.
    const size_t keep = static_cast<size_t>(std::clamp(n2, 0, n));
    cuts.resize(keep);
    viol.resize(keep);
    nanobind::object lists[2];
    zpy_vector_to_PoolCutList(lists[0], cuts);
    PyObject *first = zpy::built(lists[0]);
    // The reference goes out through built and straight back into its holder. This raises a
    // failure of the first list before the second one is built, and keeps the first list owned if
    // the second fails.
    lists[0] = nanobind::steal(first);
    zpy_vector_to_DoubleList(lists[1], viol);
    zpy::ResultTuple result(2);
    result.set(0, lists[0].release().ptr());
    result.set(1, zpy::built(lists[1]));
    return result.release();
}

PyObject *problem_getCPCuts(problem_s *p, PyObject *args, PyObject *kwargs) {
    readAttr(p, kAttrCols);
    PyObject *orows = nullptr;
    zpy::parseKeywords(args, kwargs, "O", {"rowind"}, {&orows});
    std::vector<PoolCut *> cuts;
    if (cutHandles("rowind", cuts, orows) != 0) zpy::raisePending();
    const int ncuts = static_cast<int>(cuts.size());
    std::vector<int> cuttype(cuts.size());
    std::vector<char> rowtype(cuts.size());
    // One entry more than there are cuts: cut k has its coefficients at start[k] up to, but not
    // including, start[k + 1].
    std::vector<long> start(cuts.size() + 1);
    std::vector<double> rhs(cuts.size());
    std::vector<int> colind;
    std::vector<double> cutcoef;
    int64_t *startData = reinterpret_cast<int64_t *>(start.data());
    const int64_t nc = ncuts;
    // The first pass passes null for the coefficient arrays and a capacity of 0, to get the starts
    // from which the arrays are sized.
    CALL_OR_RAISE(ZLVOgetcpcuts64_witharraysizes, p, cuts.data(), nc, ncuts, int64_t(0),
                  cuttype.data(), nc, rowtype.data(), nc, startData, nc + 1, nullptr, int64_t(0),
                  nullptr, int64_t(0), rhs.data(), nc);
    // The last start is the total number of coefficients: starts 0, 3, 5 for two cuts give 5.
    const int64_t total = std::max<long>(start[cuts.size()], 0);
    colind.resize(static_cast<size_t>(total));
    cutcoef.resize(static_cast<size_t>(total));
    CALL_OR_RAISE(ZLVOgetcpcuts64_witharraysizes, p, cuts.data(), nc, ncuts, total, cuttype.data(),
                  nc, rowtype.data(), nc, startData, nc + 1, colind.data(), total, cutcoef.data(),
                  total, rhs.data(), nc);
    nanobind::object l[6];
    zpy_vector_to_IntList(l[0], cuttype);
    zpy_vector_to_CharList(l[1], rowtype);
    zpy_vector_to_LongList(l[2], start);
    zpy_vector_to_IntList(l[3], colind);
    zpy_vector_to_DoubleList(l[4], cutcoef);
    zpy_vector_to_DoubleList(l[5], rhs);
    zpy::ResultTuple result(6);
    for (int k = 0; k < 6; ++k) result.set(k, zpy::built(l[k]));
    return result.release();
}

PyObject *problem_addCuts(problem_s *p, const std::vector<int> &cuttype,
                          const std::vector<char> &rowtype, const std::vector<double> &rhs,
                          const std::vector<long> &start, const std::vector<int> &colind,
                          const std::vector<double> &cutcoef) {
    readAttr(p, kAttrCols);
    // The solver call wants writable pointers and the arguments are const, hence the copies.
    CutArrays a{cuttype, rowtype, rhs, start, colind, cutcoef};
    // The number of cuts passed below is the length of cuttype alone, so rowtype and rhs must have
    // as many entries. The other three arrays are not compared here; their lengths go to the
    // solver with them.
    zpy::checkSameLength({"cuttype", "rowtype", "rhs"},
                         {a.cuttype.size(), a.rowtype.size(), a.rhs.size()});
    CALL_OR_RAISE(ZLVOaddcuts64_witharraysizes, p, static_cast<int>(a.cuttype.size()),
                  a.cuttype.data(), int64_t(a.cuttype.size()), a.rowtype.data(),
                  int64_t(a.rowtype.size()), a.rhs.data(), int64_t(a.rhs.size()), a.startData(),
                  int64_t(a.start.size()), a.colind.data(), int64_t(a.colind.size()),
                  a.cutcoef.data(), int64_t(a.cutcoef.size()));
    Py_RETURN_NONE;
}

PyObject *problem_storeCuts(problem_s *p, int nodups, const std::vector<int> &cuttype,
                            const std::vector<char> &rowtype, const std::vector<double> &rhs,
                            const std::vector<long> &start, const std::vector<int> &colind,
                            const std::vector<double> &cutcoef) {
    readAttr(p, kAttrCols);
    CutArrays a{cuttype, rowtype, rhs, start, colind, cutcoef};
    zpy::checkSameLength({"cuttype", "rowtype", "rhs"},
                         {a.cuttype.size(), a.rowtype.size(), a.rhs.size()});
    // One slot per cut for the solver to write its handle to; the returned list is in the order of
    // these slots.
    std::vector<PoolCut *> cutind(a.cuttype.size(), nullptr);
    CALL_OR_RAISE(ZLVOstorecuts64_witharraysizes, p, static_cast<int>(a.cuttype.size()), nodups,
                  a.cuttype.data(), int64_t(a.cuttype.size()), a.rowtype.data(),
                  int64_t(a.rowtype.size()), a.rhs.data(), int64_t(a.rhs.size()), a.startData(),
                  int64_t(a.start.size()), cutind.data(), int64_t(cutind.size()), a.colind.data(),
                  int64_t(a.colind.size()), a.cutcoef.data(), int64_t(a.cutcoef.size()));
    return cutList(cutind);
}

PyObject *problem_addManagedCuts(problem_s *p, int globalvalid, const std::vector<char> &rowtype,
                                 const std::vector<double> &rhs, const std::vector<long> &start,
                                 const std::vector<int> &colind,
                                 const std::vector<double> &cutcoef) {
    readAttr(p, kAttrSolutionCols);
    // Columns of the problem as loaded (the row takes objects and names in a callback too).
    CutArrays a{{}, rowtype, rhs, start, colind, cutcoef};
    // There is no cuttype here and its field stays empty, so the number of cuts comes from
    // rowtype.
    zpy::checkSameLength({"rowtype", "rhs"}, {a.rowtype.size(), a.rhs.size()});
    CALL_OR_RAISE(ZLVOaddmanagedcuts64_witharraysizes, p, globalvalid,
                  static_cast<int>(a.rowtype.size()), a.rowtype.data(), int64_t(a.rowtype.size()),
                  a.rhs.data(), int64_t(a.rhs.size()), a.startData(), int64_t(a.start.size()),
                  a.colind.data(), int64_t(a.colind.size()), a.cutcoef.data(),
                  int64_t(a.cutcoef.size()));
    Py_RETURN_NONE;
}

// One body for several row-flag methods: the caller supplies the solver function and the name that
// goes with it into callOrRaise.
PyObject *problem_loadRowFlags(problem_s *p, const std::vector<int> &rowind,
                               int (*fn)(ZLVOprob, int, int *, int64_t), const char *name) {
    std::vector<int> rows = rowind;  // the library takes the array as writable
    zlvoapi::callOrRaise(fn, name, p, static_cast<int>(rows.size()), rows.data(),
                         int64_t(rows.size()));
    Py_RETURN_NONE;
}
