// Model store entry points: loading, adding, deleting, changing, and the queries.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "internal.h"

namespace zlvo {
namespace {

constexpr int kMsgLoaded = 101;

// Copies n 32-bit start offsets into 64-bit ones for the shared model code. A null start gives an
// empty vector, so callers test start itself and pass null on. n must not be negative, and start
// must hold n entries.
std::vector<int64_t> widen(const int *start, int n) {
    std::vector<int64_t> v;
    if (start) v.assign(start, start + n);
    return v;
}

// Runs a model edit under c; on success marks results stale.
template <class F>
int edit(ProbCall &c, bool keep_basis, F &&f) {
    // Callers can hand over a call that failed to open; its code is returned before the model is
    // touched.
    if (c.rc()) return c.rc();
    std::string err;
    int rc;
    try {
        rc = f(c.model(), err);
    } catch (const std::bad_alloc &) {
        return c.fail(6, "out of memory");
    }
    // f reports a refused edit by a nonzero code with its text in err. Returning here leaves the
    // results as they were, since invalidation is reserved for edits that succeeded.
    if (rc) return c.fail_str(rc, err);
    // Callers pass keep_basis as true for changes to right-hand sides, bounds, objective
    // coefficients and sense, and as false when rows, columns, sets or their types change.
    c.data().results.invalidate(keep_basis);
    return 0;
}

// Range getter of one value per entity.
template <class T, class F>
int range_get(ProbCall &c, T *out, int first, int last, int count, const char *what, F &&value) {
    if (c.rc()) return c.rc();
    std::string err;
    // The range is checked before the output pointer, so an empty range that passes the check
    // succeeds even with a null array.
    if (int rc = Model::check_range(first, last, count, what, err)) return c.fail_str(rc, err);
    if (last < first) return 0;
    if (!out) return c.fail(2, "NULL output array");
    // Output is packed from index 0: first 3 and last 5 fill out[0] to out[2]. The caller's array
    // must hold last - first + 1 values.
    for (int i = first; i <= last; ++i) out[i - first] = value(i);
    return 0;
}

// Builds a complete new model in a local variable and moves to the problem only after the input
// checks and both add calls have succeeded, so a rejected input leaves the previous model, name
// and results in place. Matrix input arrives by column, but the model stores linear terms by row,
// hence the detour through triplets.
int load(ProbCall &c, const char *probname, int ncols, int nrows, const char *rowtype,
         const double *rhs, const double *rng, const double *objcoef, const int64_t *start,
         const int *collen, const int *rowind, const double *rowcoef, const double *lb,
         const double *ub) {
    if (c.rc()) return c.rc();
    std::string name = probname ? probname : "";
    if (name.size() > ZLVO_MAXPROBNAMELEN)
        return c.fail(2, "problem name of %zu bytes is longer than %d bytes", name.size(),
                      ZLVO_MAXPROBNAMELEN);
    if (ncols < 0 || nrows < 0) return c.fail(2, "negative column or row count");
    bool checked = env_checked();
    std::string err;
    Model m;
    int64_t nnz = 0;
    try {
        // Column-wise input -> row-wise triplets.
        std::vector<std::pair<int, std::pair<int, double>>> trip;
        // Without start the matrix is empty and collen, rowind and rowcoef are not read.
        if (start && ncols > 0) {
            for (int j = 0; j < ncols; ++j) {
                int64_t b = start[j];
                // With collen, columns may leave gaps: start {0, 2} and collen {1, 3} use entries
                // 0 and 2 to 4, skipping 1. Without it, a column ends where the next begins, so
                // start needs ncols + 1 entries.
                int64_t e = collen ? b + collen[j] : start[j + 1];
                // Catches negative offsets, negative lengths and decreasing starts. Starts {0, 3,
                // 2} without collen fail at column 1, where b is 3 and e is 2.
                if (b < 0 || e < b) return c.fail(2, "invalid start/length of column %d", j);
                // The index and value arrays may be null as long as each column is empty.
                if (e > b && (!rowind || !rowcoef))
                    return c.fail(2, "coefficients given without row index/value arrays");
                for (int64_t k = b; k < e; ++k) trip.push_back({rowind[k], {j, rowcoef[k]}});
            }
        }
        // Row indices must be proven in range before the counting step below, which uses them to
        // index rs.
        for (const auto &t : trip)
            if (t.first < 0 || t.first >= nrows)
                return c.fail(3, "row index %d of column %d out of range 0..%d", t.first,
                              t.second.first, nrows - 1);
        // Triplets were collected column by column, and the stable sort keeps that order within a
        // row, so each row lists its columns in ascending order.
        std::stable_sort(trip.begin(), trip.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        nnz = int64_t(trip.size());
        std::vector<int64_t> rs(size_t(nrows) + 1, 0);
        std::vector<int> ci(trip.size());
        std::vector<double> cv(trip.size());
        for (size_t k = 0; k < trip.size(); ++k) {
            // Counts the entries of row r in slot r + 1, so that the running sum below turns
            // counts into start offsets. Triplets in rows 0, 0 and 2 of a three-row model give {0,
            // 2, 0, 1}.
            ++rs[size_t(trip[k].first) + 1];
            ci[k] = trip[k].second.first;
            cv[k] = trip[k].second.second;
        }
        // The counts {0, 2, 0, 1} become {0, 2, 2, 3}: row 0 takes entries 0 and 1, row 1 is empty
        // and row 2 takes entry 2.
        for (int r = 0; r < nrows; ++r) rs[size_t(r) + 1] += rs[size_t(r)];
        // Columns go in first and without coefficients, because the rows added next refer to them
        // by index and bring the whole matrix.
        int rc = m.add_cols(ncols, 0, objcoef, nullptr, nullptr, nullptr, lb, ub, checked, err);
        if (!rc)
            rc = m.add_rows(nrows, nnz, rowtype, rhs, rng, rs.data(), ci.data(), cv.data(), checked,
                            err);
        if (rc) return c.fail_str(rc, err);
    } catch (const std::bad_alloc &) {
        return c.fail(6, "out of memory");
    }
    zo_prob_struct &p = c.data();
    // The new model replaces the old one entirely, so the objective sense has to be carried over
    // first or a sense set before loading would be lost.
    m.sense = p.model.sense;
    p.model = m;
    p.name = name;
    // Results of the previous model, including any basis, have no meaning for the new one, so they
    // are reset rather than just invalidated.
    p.results = Results();
    // The slot is held and no lock: the message may run handlers.
    emit_message(p, kMsgLoaded, ZLVO_MSG_INFO,
                 format("Problem '%s' loaded: %d rows, %d columns, %lld coefficients", name.c_str(),
                        nrows, ncols, (long long)nnz));
    return 0;
}

}  // namespace
}  // namespace zlvo

using namespace zlvo;

extern "C" {

// ---- loading ---------------------------------------------------------------------------

int ZLVOloadlp(ZLVOprob prob, const char *probname, int ncols, int nrows, const char *rowtype,
               const double *rhs, const double *rng, const double *objcoef, const int *start,
               const int *collen, const int *rowind, const double *rowcoef, const double *lb,
               const double *ub) {
    // Uses CallOut, unlike the edit functions, because load ends by emitting a message that may
    // run handlers.
    ProbCall c(prob, "ZLVOloadlp", Access::CallOut);
    if (c.rc()) return c.rc();
    // Must precede widen, which would otherwise build a range that ends before it starts.
    if (ncols < 0) return c.fail(2, "negative column count %d", ncols);
    // The extra entry is the end of the last column. It is copied only without collen, since a
    // caller that gives lengths need not supply it.
    std::vector<int64_t> s = widen(start, collen ? ncols : ncols + 1);
    return load(c, probname, ncols, nrows, rowtype, rhs, rng, objcoef, start ? s.data() : nullptr,
                collen, rowind, rowcoef, lb, ub);
}

int ZLVOchgobjsense(ZLVOprob prob, int sense) {
    ProbCall c(prob, "ZLVOchgobjsense", Access::ModelEdit);
    return edit(c, true, [&](Model &m, std::string &) {
        // Any value other than 1 is stored as -1; 0, for instance, becomes -1.
        m.set_sense(sense == 1 ? 1 : -1);
        return 0;
    });
}

// ---- rows --------------------------------------------------------------------------------

int ZLVOaddrows64(ZLVOprob prob, int nrows, int64_t ncoefs, const char *rowtype, const double *rhs,
                  const double *rng, const int64_t *start, const int *colind,
                  const double *rowcoef) {
    ProbCall c(prob, "ZLVOaddrows64", Access::ModelEdit);
    return edit(c, false, [&](Model &m, std::string &err) {
        return m.add_rows(nrows, ncoefs, rowtype, rhs, rng, start, colind, rowcoef, env_checked(),
                          err);
    });
}

int ZLVOdelrows(ZLVOprob prob, int n, const int *rowind) {
    ProbCall c(prob, "ZLVOdelrows", Access::ModelEdit);
    return edit(c, false,
                [&](Model &m, std::string &err) { return m.del_rows(n, rowind, nullptr, err); });
}

int ZLVOchgrhs(ZLVOprob prob, int n, const int *rowind, const double *rhs) {
    ProbCall c(prob, "ZLVOchgrhs", Access::ModelEdit);
    // The lambda runs inside edit, after the call has been checked, and edit turns the code and
    // text it returns into the call's error.
    return edit(c, true, [&](Model &m, std::string &err) {
        return m.chg_rhs(n, rowind, rhs, env_checked(), err);
    });
}

int ZLVOchgrhsrange(ZLVOprob prob, int n, const int *rowind, const double *rng) {
    ProbCall c(prob, "ZLVOchgrhsrange", Access::ModelEdit);
    return edit(c, true,
                [&](Model &m, std::string &err) { return m.chg_rhsrange(n, rowind, rng, err); });
}

int ZLVOchgrowtype(ZLVOprob prob, int n, const int *rowind, const char *rowtype) {
    ProbCall c(prob, "ZLVOchgrowtype", Access::ModelEdit);
    // Unlike a new right-hand side, a new row type passes false for keep_basis.
    return edit(c, false,
                [&](Model &m, std::string &err) { return m.chg_rowtype(n, rowind, rowtype, err); });
}

// ---- columns ------------------------------------------------------------------------------

int ZLVOaddcols64(ZLVOprob prob, int ncols, int64_t ncoefs, const double *objcoef,
                  const int64_t *start, const int *rowind, const double *rowcoef, const double *lb,
                  const double *ub) {
    ProbCall c(prob, "ZLVOaddcols64", Access::ModelEdit);
    return edit(c, false, [&](Model &m, std::string &err) {
        return m.add_cols(ncols, ncoefs, objcoef, start, rowind, rowcoef, lb, ub, env_checked(),
                          err);
    });
}

int ZLVOaddcols(ZLVOprob prob, int ncols, int ncoefs, const double *objcoef, const int *start,
                const int *rowind, const double *rowcoef, const double *lb, const double *ub) {
    ProbCall c(prob, "ZLVOaddcols", Access::ModelEdit);
    // Tested here as well as in edit, so that a call that failed to open returns its own code
    // rather than the count error below.
    if (c.rc()) return c.rc();
    if (ncols < 0) return c.fail(2, "negative column count %d", ncols);
    // Copies ncols starts and no end entry, unlike the load path; the total in ncoefs is passed
    // along with them.
    std::vector<int64_t> s = widen(start, ncols);
    return edit(c, false, [&](Model &m, std::string &err) {
        return m.add_cols(ncols, ncoefs, objcoef, start ? s.data() : nullptr, rowind, rowcoef, lb,
                          ub, env_checked(), err);
    });
}

int ZLVOdelcols(ZLVOprob prob, int n, const int *colind) {
    ProbCall c(prob, "ZLVOdelcols", Access::ModelEdit);
    return edit(c, false,
                [&](Model &m, std::string &err) { return m.del_cols(n, colind, nullptr, err); });
}

int ZLVOchgbounds(ZLVOprob prob, int n, const int *colind, const char *bndtype,
                  const double *bndval) {
    ProbCall c(prob, "ZLVOchgbounds", Access::ModelEdit);
    return edit(c, true, [&](Model &m, std::string &err) {
        return m.chg_bounds(n, colind, bndtype, bndval, env_checked(), err);
    });
}

int ZLVOchgcoltype(ZLVOprob prob, int n, const int *colind, const char *coltype) {
    ProbCall c(prob, "ZLVOchgcoltype", Access::ModelEdit);
    return edit(c, false,
                [&](Model &m, std::string &err) { return m.chg_coltype(n, colind, coltype, err); });
}

int ZLVOchgglblimit(ZLVOprob prob, int n, const int *colind, const double *limit) {
    ProbCall c(prob, "ZLVOchgglblimit", Access::ModelEdit);
    return edit(c, false,
                [&](Model &m, std::string &err) { return m.chg_glblimit(n, colind, limit, err); });
}

// ---- objectives ------------------------------------------------------------------------------

int ZLVOchgobj(ZLVOprob prob, int n, const int *colind, const double *objcoef) {
    ProbCall c(prob, "ZLVOchgobj", Access::ModelEdit);
    return edit(c, true, [&](Model &m, std::string &err) {
        // Objective 0 is the one that ZLVOgetobj reads back; ZLVOchgobjn reaches the others by
        // index.
        return m.chg_obj(0, n, colind, objcoef, env_checked(), err);
    });
}

int ZLVOchgobjn(ZLVOprob prob, int objidx, int n, const int *colind, const double *objcoef) {
    ProbCall c(prob, "ZLVOchgobjn", Access::ModelEdit);
    return edit(c, true, [&](Model &m, std::string &err) {
        return m.chg_obj(objidx, n, colind, objcoef, env_checked(), err);
    });
}

int ZLVOaddobj(ZLVOprob prob, int n, const int *colind, const double *objcoef, int priority,
               double weight) {
    ProbCall c(prob, "ZLVOaddobj", Access::ModelEdit);
    // Adding an objective passes false for keep_basis, while changing coefficients of an existing
    // one passes true.
    return edit(c, false, [&](Model &m, std::string &err) {
        return m.add_obj(n, colind, objcoef, priority, weight, env_checked(), err);
    });
}

int ZLVOaddobj_witharraysizes(ZLVOprob prob, int n, int *colind, int64_t colind_n, double *objcoef,
                              int64_t objcoef_n, int priority, double weight) {
    ProbCall c(prob, "ZLVOaddobj_witharraysizes", Access::ModelEdit);
    if (c.rc()) return c.rc();
    if (colind_n < 0 || objcoef_n < 0) return c.fail(2, "negative array size");
    // The arrays may be longer than n; only the first n entries are needed. With n = 3, a colind_n
    // of 5 passes and 2 is refused.
    if (n > 0 && colind_n < n)
        return c.fail(2, "colind has %lld entries, %d needed", (long long)colind_n, n);
    if (n > 0 && objcoef_n < n)
        return c.fail(2, "objcoef has %lld entries, %d needed", (long long)objcoef_n, n);
    return edit(c, false, [&](Model &m, std::string &err) {
        return m.add_obj(n, colind, objcoef, priority, weight, env_checked(), err);
    });
}

int ZLVOchgmqobj64(ZLVOprob prob, int64_t n, const int *col1, const int *col2, const double *coef) {
    ProbCall c(prob, "ZLVOchgmqobj64", Access::ModelEdit);
    return edit(c, true, [&](Model &m, std::string &err) {
        return m.chg_mqobj(n, col1, col2, coef, env_checked(), err);
    });
}

int ZLVOchgmqobj(ZLVOprob prob, int n, const int *col1, const int *col2, const double *coef) {
    ProbCall c(prob, "ZLVOchgmqobj", Access::ModelEdit);
    return edit(c, true, [&](Model &m, std::string &err) {
        // n widens to 64 bits implicitly, so this form shares chg_mqobj with the 64-bit one and
        // needs no copy of its arrays, which hold no offsets.
        return m.chg_mqobj(n, col1, col2, coef, env_checked(), err);
    });
}

int ZLVOaddqmatrix64(ZLVOprob prob, int row, int64_t n, const int *col1, const int *col2,
                     const double *coef) {
    ProbCall c(prob, "ZLVOaddqmatrix64", Access::ModelEdit);
    return edit(c, false, [&](Model &m, std::string &err) {
        // Quadratic terms of a row pass false for keep_basis, whereas those of the objective pass
        // true.
        return m.add_qmatrix(row, n, col1, col2, coef, env_checked(), err);
    });
}

// ---- sets and indicators -----------------------------------------------------------------------

int ZLVOaddsets64(ZLVOprob prob, int nsets, int64_t ncoefs, const char *settype,
                  const int64_t *start, const int *colind, const double *refval) {
    ProbCall c(prob, "ZLVOaddsets64", Access::ModelEdit);
    return edit(c, false, [&](Model &m, std::string &err) {
        return m.add_sets(nsets, ncoefs, settype, start, colind, refval, env_checked(), err);
    });
}

int ZLVOaddsets(ZLVOprob prob, int nsets, int ncoefs, const char *settype, const int *start,
                const int *colind, const double *refval) {
    ProbCall c(prob, "ZLVOaddsets", Access::ModelEdit);
    if (c.rc()) return c.rc();
    // Checked before widen for the same reason as the column count in ZLVOloadlp.
    if (nsets < 0) return c.fail(2, "negative set count %d", nsets);
    std::vector<int64_t> s = widen(start, nsets);
    return edit(c, false, [&](Model &m, std::string &err) {
        // Passes a null start on as null instead of the empty vector's pointer, so add_sets sees
        // what the caller gave.
        return m.add_sets(nsets, ncoefs, settype, start ? s.data() : nullptr, colind, refval,
                          env_checked(), err);
    });
}

int ZLVOdelsets(ZLVOprob prob, int n, const int *setind) {
    ProbCall c(prob, "ZLVOdelsets", Access::ModelEdit);
    return edit(c, false, [&](Model &m, std::string &err) { return m.del_sets(n, setind, err); });
}

int ZLVOsetindicators(ZLVOprob prob, int n, const int *rowind, const int *colind,
                      const int *complement) {
    ProbCall c(prob, "ZLVOsetindicators", Access::ModelEdit);
    // Rows and columns are paired by position, n of each, with complement as a third parallel
    // array.
    return edit(c, false, [&](Model &m, std::string &err) {
        return m.set_indicators(n, rowind, colind, complement, err);
    });
}

int ZLVOdelindicators(ZLVOprob prob, int first, int last) {
    ProbCall c(prob, "ZLVOdelindicators", Access::ModelEdit);
    return edit(c, false,
                [&](Model &m, std::string &err) { return m.del_indicators(first, last, err); });
}

// ---- single-range queries
// ------------------------------------------------------------------------

int ZLVOgetlb(ZLVOprob prob, double *lb, int first, int last) {
    ProbCall c(prob, "ZLVOgetlb", Access::Pure);
    // The count argument is evaluated before range_get can look at c.rc(), so the conditional
    // keeps a failed call from reaching for its model. The other range getters do the same.
    return range_get(c, lb, first, last, c.rc() ? 0 : c.model().ncols(), "column",
                     [&](int j) { return c.model().lb[size_t(j)]; });
}

int ZLVOgetub(ZLVOprob prob, double *ub, int first, int last) {
    ProbCall c(prob, "ZLVOgetub", Access::Pure);
    return range_get(c, ub, first, last, c.rc() ? 0 : c.model().ncols(), "column",
                     [&](int j) { return c.model().ub[size_t(j)]; });
}

int ZLVOgetobj(ZLVOprob prob, double *obj, int first, int last) {
    ProbCall c(prob, "ZLVOgetobj", Access::Pure);
    // Reads objective 0 only, even when further objectives have been added.
    return range_get(c, obj, first, last, c.rc() ? 0 : c.model().ncols(), "column",
                     [&](int j) { return c.model().objs[0].coef[size_t(j)]; });
}

int ZLVOgetrhs(ZLVOprob prob, double *rhs, int first, int last) {
    ProbCall c(prob, "ZLVOgetrhs", Access::Pure);
    return range_get(c, rhs, first, last, c.rc() ? 0 : c.model().nrows(), "row", [&](int r) {
        const Model &m = c.model();
        // A free row reports 0 instead of whatever value is stored for it.
        return m.rtype[size_t(r)] == 'N' ? 0.0 : m.rhs[size_t(r)];
    });
}

int ZLVOgetrhsrange(ZLVOprob prob, double *rng, int first, int last) {
    ProbCall c(prob, "ZLVOgetrhsrange", Access::Pure);
    return range_get(c, rng, first, last, c.rc() ? 0 : c.model().nrows(), "row", [&](int r) {
        const Model &m = c.model();
        char t = m.rtype[size_t(r)];
        // Only 'R' rows have a meaningful stored range. An equality has width 0, and the remaining
        // types are open on one or both sides, so they report infinity.
        return t == 'R' ? m.rng[size_t(r)] : t == 'E' ? 0.0 : ZLVO_INFINITY;
    });
}

int ZLVOgetrowtype(ZLVOprob prob, char *rowtype, int first, int last) {
    ProbCall c(prob, "ZLVOgetrowtype", Access::Pure);
    return range_get(c, rowtype, first, last, c.rc() ? 0 : c.model().nrows(), "row",
                     [&](int r) { return c.model().rtype[size_t(r)]; });
}

int ZLVOgetcoltype(ZLVOprob prob, char *coltype, int first, int last) {
    ProbCall c(prob, "ZLVOgetcoltype", Access::Pure);
    return range_get(c, coltype, first, last, c.rc() ? 0 : c.model().ncols(), "column",
                     [&](int j) { return c.model().ctype[size_t(j)]; });
}

// Copies rows first to last as one packed list with offsets. Passing null arrays and maxcoefs 0
// yields just the count, which a caller can use to size the arrays for a second call. start needs
// last - first + 2 entries when it is given.
int ZLVOgetrows(ZLVOprob prob, int *start, int *colind, double *rowcoef, int maxcoefs, int *ncoefs,
                int first, int last) {
    ProbCall c(prob, "ZLVOgetrows", Access::Pure);
    if (c.rc()) return c.rc();
    const Model &m = c.model();
    std::string err;
    if (int rc = Model::check_range(first, last, m.nrows(), "row", err)) return c.fail_str(rc, err);
    if (maxcoefs < 0) return c.fail(2, "negative capacity %d", maxcoefs);
    int64_t total = 0;
    for (int r = first; r <= last; ++r) total += int64_t(m.rowlin[size_t(r)].idx.size());
    // Checked before anything is written; it also makes the later casts of pos to int lossless,
    // since pos never exceeds total.
    if (total > INT_MAX)
        return c.fail(2, "%lld coefficients do not fit the 32-bit form", (long long)total);
    // Reports the full count, not the number copied, so a value above maxcoefs tells the caller
    // that the output was cut short.
    if (ncoefs) *ncoefs = int(total);
    if (last < first) return 0;
    int64_t pos = 0;
    for (int r = first; r <= last; ++r) {
        if (start) start[r - first] = int(pos);
        const SparseVec &v = m.rowlin[size_t(r)];
        for (size_t k = 0; k < v.idx.size(); ++k, ++pos) {
            // Skips the write but keeps counting, so the offsets describe the complete rows. Rows
            // of 2, 0 and 3 entries with maxcoefs 4 give start {0, 2, 2, 5}, ncoefs 5 and four
            // copied entries.
            if (pos >= maxcoefs) continue;
            if (colind) colind[pos] = v.idx[k];
            if (rowcoef) rowcoef[pos] = v.val[k];
        }
    }
    // Closing offset, so that the length of the last row can be taken as a difference like that of
    // the others.
    if (start) start[last - first + 1] = int(pos);
    return 0;
}

int ZLVOgetmqobj(ZLVOprob prob, int *start, int *colind, double *coef, int maxcoefs, int *ncoefs,
                 int first, int last) {
    ProbCall c(prob, "ZLVOgetmqobj", Access::Pure);
    if (c.rc()) return c.rc();
    const Model &m = c.model();
    std::string err;
    if (int rc = Model::check_range(first, last, m.ncols(), "column", err))
        return c.fail_str(rc, err);
    if (maxcoefs < 0) return c.fail(2, "negative capacity %d", maxcoefs);
    // Column c lists its pairs (r, c) with r >= c: the stored keys (c, r).
    auto lo = m.qobj.lower_bound({first, first});
    // The smallest possible second index makes this the first key beyond column last, so hi
    // excludes nothing that belongs to the range.
    auto hi = m.qobj.lower_bound({last + 1, INT_MIN});
    // For an empty range lo can lie behind hi, where std::distance would not be valid, so the
    // count is set to 0 directly.
    int64_t total = last < first ? 0 : std::distance(lo, hi);
    if (ncoefs) *ncoefs = int(total);
    if (last < first) return 0;
    int pos = 0;
    auto it = lo;
    for (int col = first; col <= last; ++col) {
        if (start) start[col - first] = pos;
        // The map is ordered by first index, so one iterator serves all columns. A column without
        // terms does not advance it and gets the same offset as the next one.
        for (; it != hi && it->first.first == col; ++it, ++pos) {
            // Same truncation as in ZLVOgetrows: pos runs on past the capacity while writing
            // stops.
            if (pos >= maxcoefs) continue;
            if (colind) colind[pos] = it->first.second;
            if (coef) coef[pos] = it->second;
        }
    }
    if (start) start[last - first + 1] = pos;
    return 0;
}

int ZLVOgetqrowqmatrixtriplets(ZLVOprob prob, int row, int *nterms, int *col1, int *col2,
                               double *coef) {
    ProbCall c(prob, "ZLVOgetqrowqmatrixtriplets", Access::Pure);
    if (c.rc()) return c.rc();
    const Model &m = c.model();
    // Row -1 is valid and selects the quadratic part of the objective.
    if (row < -1 || row >= m.nrows())
        return c.fail(3, "row %d out of range -1..%d", row, m.nrows() - 1);
    if (!nterms) return c.fail(2, "NULL term count output");
    const QMat &q = row == -1 ? m.qobj : m.rowq[size_t(row)];
    *nterms = int(q.size());
    // There is no capacity argument, so each array that is given must hold *nterms entries.
    // Calling first with the three arrays null returns that count. Coefficients are copied as
    // stored, one per pair, in key order.
    int k = 0;
    for (const auto &e : q) {
        if (col1) col1[k] = e.first.first;
        if (col2) col2[k] = e.first.second;
        if (coef) coef[k] = e.second;
        ++k;
    }
    return 0;
}

// ---- copying
// -------------------------------------------------------------------------------------

int ZLVOcopyprob(ZLVOprob dest, ZLVOprob src, const char *name) {
    // Rejects a self-copy through a single call on the problem. Two null handles do not match here
    // and go on to the ordinary handle check of src.
    if (dest == src && dest) {
        ProbCall c(dest, "ZLVOcopyprob", Access::ModelEdit);
        if (c.rc()) return c.rc();
        return c.fail(12, "cannot copy a problem onto itself");
    }
    // The length is checked before src is opened; dest is opened only so that the error is
    // recorded on it.
    if (name && strlen(name) > ZLVO_MAXPROBNAMELEN) {
        ProbCall c(dest, "ZLVOcopyprob", Access::ModelEdit);
        if (c.rc()) return c.rc();
        return c.fail(2, "problem name longer than %d bytes", ZLVO_MAXPROBNAMELEN);
    }
    // The source is copied into locals inside its own block, so its call has ended before dest is
    // opened. The two problems are therefore never held together, and two threads copying in
    // opposite directions cannot block each other here.
    Model m;
    std::string srcname;
    try {
        ProbCall s(src, "ZLVOcopyprob", Access::Pure);
        if (s.rc()) return s.rc();
        m = s.model();
        srcname = s.data().name;
    } catch (const std::bad_alloc &) {
        // The source call has already been destroyed when the handler runs and dest is not open
        // yet, so the error is recorded on the environment instead of a problem.
        env_set_error(6, "ZLVOcopyprob: out of memory");
        return 6;
    }
    ProbCall c(dest, "ZLVOcopyprob", Access::ModelEdit);
    if (c.rc()) return c.rc();
    c.data().model = m;
    // A null or empty name takes over the source's name, which was copied while src was open.
    c.data().name = (name && *name) ? name : srcname;
    // Solutions are not copied: dest starts with empty results, and what it held for its old model
    // is discarded.
    c.data().results = Results();
    return 0;
}

int ZSLPcopyprob(ZSLPprob dest, ZSLPprob src, const char *name) {
    if (dest == src && dest) {
        SlpCall c(dest, "ZSLPcopyprob", Access::ModelEdit);
        if (c.rc()) return c.rc();
        return c.fail(12, "cannot copy a nonlinear problem onto itself");
    }
    {
        SlpCall s(src, "ZSLPcopyprob", Access::Pure);
        if (s.rc()) return s.rc();
        // The nonlinear store is copied here once it holds data.
    }
    // Opened after the block above has released src, so a bad src is reported before dest is
    // touched.
    SlpCall c(dest, "ZSLPcopyprob", Access::ModelEdit);
    if (c.rc()) return c.rc();
    // With a null or empty name, dest keeps the name it has; a name that is too long is refused
    // before anything is assigned.
    if (name && *name) {
        if (strlen(name) > ZLVO_MAXPROBNAMELEN)
            return c.fail(2, "problem name longer than %d bytes", ZLVO_MAXPROBNAMELEN);
        c.prob().name = name;
    }
    return 0;
}

}  // extern "C"
