// The cut pool outside node contexts: storing cuts, listing and reading pooled cuts,
// deleting them, managed cuts, model cuts and delayed rows.
//
// Every handle that comes in is looked up in the problem's pool (cuts/cutpool.h) and
// refused with ZLVO_RC_BADHANDLE when it names no live cut; none is dereferenced.
#include <algorithm>
#include <cmath>
#include <utility>

#include "callbacks/cb_events.h"
#include "engine/node/node_engine.h"
#include "internal.h"

namespace zlvo {
namespace {

// An output or input array of the _witharraysizes forms must hold `need` entries.
int need(ProbCall &c, const void *arr, int64_t have, int64_t need, const char *what) {
    // The size is checked before the pointer, so a negative size is refused even when nothing
    // would be read from the array.
    if (have < 0)
        return c.fail(ZLVO_RC_INVALID, "negative size %lld of array %s", (long long)have, what);
    // With nothing to read or write, a NULL array is acceptable, so a call with a count of zero
    // may pass NULL for its arrays.
    if (need <= 0) return ZLVO_OK;
    if (!arr)
        return c.fail(ZLVO_RC_INVALID, "array %s is NULL, %lld entries needed", what,
                      (long long)need);
    // A longer array is fine: sizes are lower bounds here, and callers touch only the first `need`
    // entries.
    if (have < need)
        return c.fail(ZLVO_RC_INVALID, "array %s has %lld entries, %lld needed", what,
                      (long long)have, (long long)need);
    return ZLVO_OK;
}

// The cut arrays shared by storecuts and addmanagedcuts, validated whole, into cuts.
// cuttype may be NULL (managed cuts have no type).
struct CutArrays {
    // Number of cuts; rowtype, rhs and, when it is used, cuttype must have at least this many
    // entries.
    int ncuts;
    const int *cuttype;
    int64_t cuttype_n;
    const char *rowtype;
    int64_t rowtype_n;
    const double *rhs;
    int64_t rhs_n;
    // Offset of each cut's first entry in colind and coef. It may hold ncuts entries or one more;
    // the extra one closes the last cut.
    const int64_t *start;
    int64_t start_n;
    // Column indices of all cuts back to back, parallel to coef. The two sizes are kept apart
    // because a cut must fit in both arrays.
    const int *colind;
    int64_t colind_n;
    const double *coef;
    int64_t coef_n;
};

// Works in two passes: the first checks every cut and every coefficient, the second builds the Cut
// objects. An error therefore returns before `out` is touched, and callers can change the pool
// afterwards knowing that the whole batch was well formed.
int read_cuts(ProbCall &c, const CutArrays &a, bool typed, std::vector<Cut> &out) {
    if (a.ncuts < 0) return c.fail(ZLVO_RC_INVALID, "negative cut count %d", a.ncuts);
    if (typed)
        if (int rc = need(c, a.cuttype, a.cuttype_n, a.ncuts, "cuttype")) return rc;
    if (int rc = need(c, a.rowtype, a.rowtype_n, a.ncuts, "rowtype")) return rc;
    if (int rc = need(c, a.rhs, a.rhs_n, a.ncuts, "rhs")) return rc;
    if (int rc = need(c, a.start, a.start_n, a.ncuts, "start")) return rc;
    if (a.colind_n < 0 || a.coef_n < 0) return c.fail(ZLVO_RC_INVALID, "negative array size");
    // Column indices are checked against the model as it is now, so an accepted cut refers only to
    // existing columns.
    const int ncols = c.model().ncols();
    // A start array of ncuts entries ends at the end of colind.
    auto end_of = [&](int k) { return k + 1 < a.start_n ? a.start[k + 1] : a.colind_n; };
    // Each cut runs up to the start of the next. With ncuts 2, start {0, 2} and colind_n 5, the
    // cuts cover entries 0..1 and 2..4; with start {0, 2, 4} the second covers 2..3 and entry 4 is
    // ignored.
    for (int k = 0; k < a.ncuts; ++k) {
        const char t = a.rowtype[k];
        if (t != kCutLE && t != kCutGE && t != kCutEQ)
            return c.fail(ZLVO_RC_INVALID, "cut %d: unknown row type %d (L, G or E)", k, int(t));
        // Only NaN is refused for a right-hand side; an infinite value passes, unlike an infinite
        // coefficient below. NaN would make every later comparison of right-hand sides false.
        if (std::isnan(a.rhs[k]))
            return c.fail(ZLVO_RC_INVALID, "cut %d: right-hand side is NaN", k);
        // An empty range (start equal to end) is allowed and gives a cut without coefficients; a
        // start that decreases from one cut to the next is not.
        const int64_t b = a.start[k], e = end_of(k);
        if (b < 0 || e < b)
            return c.fail(ZLVO_RC_INVALID, "cut %d: start %lld and end %lld are not a range", k,
                          (long long)b, (long long)e);
        // Must come before the loop over the entries, which reads colind and coef without any
        // further bounds test.
        if (e > a.colind_n || e > a.coef_n)
            return c.fail(ZLVO_RC_INVALID,
                          "cut %d ends at entry %lld, beyond colind (%lld) or cutcoef (%lld)", k,
                          (long long)e, (long long)a.colind_n, (long long)a.coef_n);
        for (int64_t q = b; q < e; ++q) {
            if (a.colind[q] < 0 || a.colind[q] >= ncols)
                return c.fail(ZLVO_RC_RANGE, "cut %d: column %d out of range 0..%d", k, a.colind[q],
                              ncols - 1);
            if (!std::isfinite(a.coef[q]))
                return c.fail(ZLVO_RC_INVALID, "cut %d: coefficient of column %d is not finite", k,
                              a.colind[q]);
        }
    }
    out.clear();
    out.reserve(size_t(a.ncuts));
    for (int k = 0; k < a.ncuts; ++k) {
        Cut cut;
        // Untyped cuts get type 0, and a.cuttype is not read for them, so it may be NULL.
        cut.type = typed ? a.cuttype[k] : 0;
        cut.sense = a.rowtype[k];
        cut.rhs = a.rhs[k];
        // Pairs keep each coefficient with its column while sorting. Ascending column order is
        // what lets same_body compare two cuts entry by entry, whatever order the caller gave them
        // in.
        std::vector<std::pair<int, double>> e;
        for (int64_t q = a.start[k]; q < end_of(k); ++q) e.push_back({a.colind[q], a.coef[q]});
        std::sort(e.begin(), e.end(),
                  [](const auto &x, const auto &y) { return x.first < y.first; });
        // A column given twice counts once, with the sum of its coefficients.
        for (const auto &t : e) {
            // Sorting put equal columns next to each other, so comparing with the last one written
            // is enough. Entries (3, 1.0), (1, 2.0), (3, 0.5) become idx {1, 3} and val {2.0,
            // 1.5}. A sum of zero stays as an entry.
            if (!cut.idx.empty() && cut.idx.back() == t.first)
                cut.val.back() += t.second;
            else
                cut.idx.push_back(t.first), cut.val.push_back(t.second);
        }
        out.push_back(std::move(cut));
    }
    return ZLVO_OK;
}

// Every handle of a list must name a live cut of this problem's pool.
int find_cuts(ProbCall &c, PoolCut *const *cuts, int ncuts, std::vector<const Cut *> &out) {
    // On success out[k] belongs to cuts[k], so callers can walk both lists with one index. The
    // pointers come straight from the pool lookup and are not copies of the cuts.
    out.clear();
    for (int k = 0; k < ncuts; ++k) {
        const Cut *cut = c.data().cutpool.find(cuts[k]);
        if (!cut)
            return c.fail(ZLVO_RC_BADHANDLE,
                          "element %d of the cut list is not a cut of this problem's pool "
                          "(null, deleted or foreign handle)",
                          k);
        out.push_back(cut);
    }
    return ZLVO_OK;
}

// Same coefficients and sense: two cuts that differ at most in their right-hand side.
bool same_body(const Cut &a, const Cut &b) {
    // Plain equality of the vectors works because read_cuts leaves columns sorted and merged.
    // Values are compared exactly and without scaling: x + y <= 1 and 2x + 2y <= 2 count as
    // different bodies.
    return a.sense == b.sense && a.idx == b.idx && a.val == b.val;
}

// Whether new cut a is stronger than pooled cut b of the same body.
bool stronger(const Cut &a, const Cut &b) {
    // A smaller right-hand side tightens an L cut and a larger one tightens a G cut: with the same
    // body, L 8 beats L 10 and G 10 beats G 8. Equal right-hand sides are not stronger, and an E
    // cut is never stronger than another.
    return a.sense == kCutLE ? a.rhs < b.rhs : a.sense == kCutGE ? a.rhs > b.rhs : false;
}

// Rows flagged by loadmodelcuts / loaddelayedrows.
int flag_rows(ZLVOprob prob, const char *fn, int nrows, const int *rowind, int64_t rowind_n,
              int flag) {
    ProbCall c(prob, fn, Access::ModelEdit);
    if (c.rc()) return c.rc();
    if (nrows < 0) return c.fail(ZLVO_RC_INVALID, "negative row count %d", nrows);
    if (int rc = need(c, rowind, rowind_n, nrows, "rowind")) return rc;
    Model &m = c.model();
    // All indices are checked before the first flag is set, so one bad index leaves every row as
    // it was.
    for (int k = 0; k < nrows; ++k)
        if (rowind[k] < 0 || rowind[k] >= m.nrows())
            return c.fail(ZLVO_RC_RANGE, "row %d out of range 0..%d", rowind[k], m.nrows() - 1);
    // The flag is or-ed in, so other flags on the row survive, a row listed twice does no harm,
    // and rows not listed keep a flag set by an earlier call.
    for (int k = 0; k < nrows; ++k) m.rflags.at_mut(size_t(rowind[k])) |= flag;
    return ZLVO_OK;
}

}  // namespace
}  // namespace zlvo

using namespace zlvo;

extern "C" {

// Validates all arguments, then takes the cuts one at a time: looks for a pooled duplicate if
// nodups asks for it, and adds, replaces or skips. On return cutind[k] is the handle of new cut k,
// or null when a pooled duplicate was kept instead.
static int store_cuts(ZLVOprob prob, const char *fn, int ncuts, int nodups, const int *cuttype,
                      int64_t cuttype_n, const char *rowtype, int64_t rowtype_n, const double *rhs,
                      int64_t rhs_n, const int64_t *start, int64_t start_n, PoolCut **cutind,
                      int64_t cutind_n, const int *colind, int64_t colind_n, const double *cutcoef,
                      int64_t cutcoef_n) {
    ProbCall c(prob, fn, Access::Pure);
    if (c.rc()) return c.rc();
    // 0 stores every cut without looking for duplicates, 1 treats cuts of the same body and the
    // same type as duplicates, and 2 ignores the type.
    if (nodups < 0 || nodups > 2)
        return c.fail(ZLVO_RC_INVALID, "nodups %d is not 0, 1 or 2", nodups);
    std::vector<Cut> cuts;
    if (int rc = read_cuts(c,
                           {ncuts, cuttype, cuttype_n, rowtype, rowtype_n, rhs, rhs_n, start,
                            start_n, colind, colind_n, cutcoef, cutcoef_n},
                           true, cuts))
        return rc;
    // Checked before the pool changes, so no cut can be stored whose handle there would be no room
    // to return.
    if (int rc = need(c, cutind, cutind_n, ncuts, "cutind")) return rc;
    CutPool &pool = c.data().cutpool;
    for (int k = 0; k < ncuts; ++k) {
        // Cleared first because a skipped duplicate leaves the loop body early; the null tells the
        // caller that this cut was not stored.
        cutind[k] = nullptr;
        PoolCut *dup = nullptr;
        // The pool is asked for its handles again for each new cut, so a cut added earlier in this
        // call can be the duplicate of a later one. The search is linear and stops at the first
        // match, so at most one pooled cut is replaced per new cut.
        if (nodups != 0)
            for (PoolCut *h : pool.handles()) {
                const Cut *old = pool.find(h);
                if (same_body(*old, cuts[size_t(k)]) &&
                    (nodups == 2 || old->type == cuts[size_t(k)].type)) {
                    dup = h;
                    break;
                }
            }
        // With L 10 pooled, a new L 8 of the same body replaces it, while a new L 12 is dropped
        // and its cutind entry stays null.
        if (dup) {
            // A duplicate takes the place of the pooled cut only when it is stronger.
            if (!stronger(cuts[size_t(k)], *pool.find(dup))) continue;
            // The old handle dies here and the new cut gets its own from add, so a caller still
            // holding the old one must switch to the handle in cutind.
            pool.remove(dup);
        }
        cutind[k] = pool.add(std::move(cuts[size_t(k)]));
    }
    return ZLVO_OK;
}

// Collects the pooled cuts that match the type selection and whose violation exceeds delta, then
// copies out as many as fit. Both output arrays are optional, so a call with maxcuts 0 and NULL
// arrays just counts.
static int get_cpcutlist(ZLVOprob prob, const char *fn, int cuttype, int interp, double delta,
                         int *ncuts, int maxcuts, PoolCut **cuts, int64_t cuts_n, double *viol,
                         int64_t viol_n) {
    ProbCall c(prob, fn, Access::Pure);
    if (c.rc()) return c.rc();
    if (!cut_interp_ok(interp)) return c.fail(ZLVO_RC_INVALID, "unknown interp %d", interp);
    if (std::isnan(delta)) return c.fail(ZLVO_RC_INVALID, "delta is NaN");
    if (maxcuts < 0) return c.fail(ZLVO_RC_INVALID, "negative maxcuts %d", maxcuts);
    if (!ncuts) return c.fail(ZLVO_RC_INVALID, "NULL ncuts");
    const CutPool &pool = c.data().cutpool;
    const Results &res = c.data().results;
    // Violations are measured at the last solution; without one there is no point to
    // measure at and every cut counts as satisfied exactly (violation 0).
    const bool measured = res.solavail && res.x.size() == size_t(c.model().ncols());
    // One branch is a temporary, so the conditional yields a copy of the solution rather than a
    // reference into the results; binding it to a const reference keeps that copy alive until the
    // function returns.
    const std::vector<double> &x = measured ? res.x : std::vector<double>();
    std::vector<std::pair<PoolCut *, double>> found;
    for (PoolCut *h : pool.handles()) {
        const Cut *cut = pool.find(h);
        if (!cut_selected(cut->type, cuttype, interp)) continue;
        const double v = measured ? cut_violation(*cut, x) : 0.0;
        // The comparison is strict. Without a solution every violation is 0, so delta 0 lists
        // nothing, while a negative delta lists every cut of the selected type.
        if (v > delta) found.push_back({h, v});
    }
    // Only n entries are written, but ncuts receives the full number found: with 7 matches and
    // maxcuts 5, five handles are returned and ncuts is 7, which tells the caller to retry with
    // more room. Entries keep the pool's handle order and are not sorted by violation.
    const int64_t n = std::min<int64_t>(maxcuts, int64_t(found.size()));
    if (cuts)
        if (int rc = need(c, cuts, cuts_n, n, "cuts")) return rc;
    if (viol)
        if (int rc = need(c, viol, viol_n, n, "viol")) return rc;
    for (int64_t k = 0; k < n; ++k) {
        if (cuts) cuts[k] = found[size_t(k)].first;
        if (viol) viol[k] = found[size_t(k)].second;
    }
    *ncuts = int(found.size());
    return ZLVO_OK;
}

// Writes the listed cuts in compressed form, in list order. Every output array is optional, and
// all sizes are checked before the first write, so a failing call leaves the outputs untouched.
static int get_cpcuts(ZLVOprob prob, const char *fn, PoolCut *const *cuts, int64_t cuts_n,
                      int ncuts, int64_t maxcoefs, int *cuttype, int64_t cuttype_n, char *rowtype,
                      int64_t rowtype_n, int64_t *start, int64_t start_n, int *colind,
                      int64_t colind_n, double *cutcoef, int64_t cutcoef_n, double *rhs,
                      int64_t rhs_n) {
    ProbCall c(prob, fn, Access::Pure);
    if (c.rc()) return c.rc();
    if (ncuts < 0) return c.fail(ZLVO_RC_INVALID, "negative cut count %d", ncuts);
    if (maxcoefs < 0) return c.fail(ZLVO_RC_INVALID, "negative maxcoefs %lld", (long long)maxcoefs);
    if (int rc = need(c, cuts, cuts_n, ncuts, "cuts")) return rc;
    std::vector<const Cut *> found;
    if (int rc = find_cuts(c, cuts, ncuts, found)) return rc;
    int64_t total = 0;
    for (const Cut *cut : found) total += int64_t(cut->idx.size());
    // colind and cutcoef need room only for what will be written, which is the smaller of the
    // caller's limit and the real total.
    const int64_t ncoefs = std::min(maxcoefs, total);
    if (cuttype)
        if (int rc = need(c, cuttype, cuttype_n, ncuts, "cuttype")) return rc;
    if (rowtype)
        if (int rc = need(c, rowtype, rowtype_n, ncuts, "rowtype")) return rc;
    if (rhs)
        if (int rc = need(c, rhs, rhs_n, ncuts, "rhs")) return rc;
    // One entry more than there are cuts, for the closing offset.
    if (start)
        if (int rc = need(c, start, start_n, int64_t(ncuts) + 1, "start")) return rc;
    if (colind)
        if (int rc = need(c, colind, colind_n, ncoefs, "colind")) return rc;
    if (cutcoef)
        if (int rc = need(c, cutcoef, cutcoef_n, ncoefs, "cutcoef")) return rc;
    int64_t pos = 0;
    for (int k = 0; k < ncuts; ++k) {
        const Cut &cut = *found[size_t(k)];
        if (cuttype) cuttype[k] = cut.type;
        if (rowtype) rowtype[k] = cut.sense;
        if (rhs) rhs[k] = cut.rhs;
        if (start) start[k] = pos;
        // pos keeps counting after the limit is reached, so start describes the full cuts even
        // when coefficients are cut off. For cuts of 3 and 2 coefficients with maxcoefs 4, start
        // is {0, 3, 5} and four coefficients are written.
        for (size_t q = 0; q < cut.idx.size(); ++q, ++pos) {
            if (pos >= ncoefs) continue;
            if (colind) colind[pos] = cut.idx[q];
            if (cutcoef) cutcoef[pos] = cut.val[q];
        }
    }
    // The total does not depend on maxcoefs, so a call with maxcoefs 0 and just start tells the
    // caller how much room the coefficients need.
    if (start) start[ncuts] = total;
    return ZLVO_OK;
}

// Deletes either from the whole pool (ncuts -1) or from a list. The type selection applies in both
// cases, so a listed cut of another type stays in the pool.
static int del_cpcuts(ZLVOprob prob, const char *fn, int cuttype, int interp, int ncuts,
                      PoolCut *const *cuts, int64_t cuts_n) {
    ProbCall c(prob, fn, Access::Pure);
    if (c.rc()) return c.rc();
    if (!cut_interp_ok(interp)) return c.fail(ZLVO_RC_INVALID, "unknown interp %d", interp);
    // -1 is the only negative count with a meaning; a count of 0 is an empty list and deletes
    // nothing.
    if (ncuts < -1) return c.fail(ZLVO_RC_INVALID, "cut count %d (-1: no list)", ncuts);
    CutPool &pool = c.data().cutpool;
    if (ncuts == -1) {
        for (PoolCut *h : pool.handles())
            if (cut_selected(pool.find(h)->type, cuttype, interp)) pool.remove(h);
        return ZLVO_OK;
    }
    if (int rc = need(c, cuts, cuts_n, ncuts, "cuts")) return rc;
    std::vector<const Cut *> found;
    // The whole list is resolved before anything is removed, so one bad handle fails the call with
    // the pool unchanged.
    if (int rc = find_cuts(c, cuts, ncuts, found)) return rc;
    for (int k = 0; k < ncuts; ++k)
        if (cut_selected(found[size_t(k)]->type, cuttype, interp)) pool.remove(cuts[k]);
    return ZLVO_OK;
}

// Translates pool handles into row numbers of the current node LP. The handles are checked against
// the pool first, so -1 means a live cut that is not loaded there, not an invalid handle.
static int get_cutmap(ZLVOprob prob, const char *fn, int ncuts, PoolCut *const *cuts,
                      int64_t cuts_n, int *cutmap, int64_t cutmap_n) {
    ProbCall c(prob, fn, Access::Pure);
    if (c.rc()) return c.rc();
    if (ncuts < 0) return c.fail(ZLVO_RC_INVALID, "negative cut count %d", ncuts);
    if (int rc = need(c, cuts, cuts_n, ncuts, "cuts")) return rc;
    if (int rc = need(c, cutmap, cutmap_n, ncuts, "cutmap")) return rc;
    std::vector<const Cut *> found;
    if (int rc = find_cuts(c, cuts, ncuts, found)) return rc;
    // Only the node LP of a node-level callback of the node engine holds pool cuts: their
    // rows there; -1 for every other cut and outside such a callback.
    for (int k = 0; k < ncuts; ++k) cutmap[k] = -1;
    const CbContext *ctx = cb_context(c.prob());
    // ctx may be null, and so may its node; in both cases the -1 entries written above are the
    // answer.
    if (NodeContext *nc = ctx ? ctx->node : nullptr) {
        // The lock is held over the whole search, so pool_cuts and pool_cut_rows are read as a
        // matching pair of parallel arrays.
        std::lock_guard<std::mutex> lk(nc->mu);
        for (int k = 0; k < ncuts; ++k)
            for (size_t q = 0; q < nc->pool_cuts.size() && q < nc->pool_cut_rows.size(); ++q)
                if (nc->pool_cuts[q] == cuts[k]) cutmap[k] = nc->pool_cut_rows[q];
    }
    return ZLVO_OK;
}

// The slack is the right-hand side minus the activity at the last solution. For 2x + 3y <= 10 at x
// = 1, y = 2 the activity is 8 and the slack 2. The sign does not depend on the sense: a negative
// slack means violated for an L cut, a positive one for a G cut.
int ZLVOgetcutslack(ZLVOprob prob, PoolCut *cut, double *slack) {
    ProbCall c(prob, "ZLVOgetcutslack", Access::Pure);
    if (c.rc()) return c.rc();
    if (!slack) return c.fail(ZLVO_RC_INVALID, "NULL slack");
    const Cut *found = c.data().cutpool.find(cut);
    if (!found)
        return c.fail(
            ZLVO_RC_BADHANDLE,
            "the cut is not a cut of this problem's pool (null, deleted or foreign handle)");
    const Results &res = c.data().results;
    // A solution whose length differs from the current column count is treated as missing, since
    // its values could not be matched to the cut's columns.
    if (!res.solavail || res.x.size() != size_t(c.model().ncols()))
        return c.fail(ZLVO_RC_NOTAVAIL, "no solution available");
    double act = 0.0;
    for (size_t q = 0; q < found->idx.size(); ++q)
        act += found->val[q] * res.x[size_t(found->idx[q])];
    *slack = found->rhs - act;
    return ZLVO_OK;
}

// Takes the same arrays as storing, but without types, and appends to the pool's managed list
// rather than adding pool cuts. No handles are returned, so the caller cannot name these cuts in
// the other calls.
int ZLVOaddmanagedcuts64_witharraysizes(ZLVOprob prob, int globalvalid, int ncuts, char *rowtype,
                                        int64_t rowtype_n, double *rhs, int64_t rhs_n,
                                        int64_t *start, int64_t start_n, int *colind,
                                        int64_t colind_n, double *cutcoef, int64_t cutcoef_n) {
    ProbCall c(prob, "ZLVOaddmanagedcuts64_witharraysizes", Access::Pure);
    if (c.rc()) return c.rc();
    std::vector<Cut> cuts;
    // cuttype is passed as NULL with size 0, which is accepted because `typed` is false.
    if (int rc = read_cuts(c,
                           {ncuts, nullptr, 0, rowtype, rowtype_n, rhs, rhs_n, start, start_n,
                            colind, colind_n, cutcoef, cutcoef_n},
                           false, cuts))
        return rc;
    // Cuts of one node's subtree need that node: the node engine's callback handles.
    if (globalvalid == 0 && !c.prob().cbhandle && ncuts > 0)
        return c.fail(ZLVO_RC_NOTAVAIL,
                      "cuts valid for the current node only need a node (inside a callback)");
    // Reached only when the whole batch is valid. Each cut carries its own flag telling whether it
    // holds globally or just for the current node.
    for (Cut &cut : cuts) c.data().cutpool.managed.push_back({std::move(cut), globalvalid != 0});
    return ZLVO_OK;
}

int ZLVOloadmodelcuts_witharraysizes(ZLVOprob prob, int nrows, int *rowind, int64_t rowind_n) {
    return flag_rows(prob, "ZLVOloadmodelcuts_witharraysizes", nrows, rowind, rowind_n,
                     kRowFlagModelCut);
}

int ZLVOloaddelayedrows_witharraysizes(ZLVOprob prob, int nrows, int *rowind, int64_t rowind_n) {
    return flag_rows(prob, "ZLVOloaddelayedrows_witharraysizes", nrows, rowind, rowind_n,
                     kRowFlagDelayed);
}

// The plain form has no array size, so nrows stands in for it. A NULL rowind counts as size 0 and
// is refused when nrows is positive; a negative nrows is caught in flag_rows before the size is
// looked at.
int ZLVOloadmodelcuts(ZLVOprob prob, int nrows, const int *rowind) {
    return flag_rows(prob, "ZLVOloadmodelcuts", nrows, rowind, rowind ? nrows : 0,
                     kRowFlagModelCut);
}

int ZLVOloaddelayedrows(ZLVOprob prob, int nrows, const int *rowind) {
    return flag_rows(prob, "ZLVOloaddelayedrows", nrows, rowind, rowind ? nrows : 0,
                     kRowFlagDelayed);
}

// ---- the array-size forms and the plain forms of the pool functions --------------------------
//
// A plain form trusts the caller for the lengths its counts imply: one entry per cut (starts
// one more, coefficients as many as the last start says) and the capacities given.

static int64_t count_of(const void *arr, int64_t n) { return arr ? std::max<int64_t>(n, 0) : 0; }

// Coefficients of ncuts cuts in compressed form: start[ncuts] (none without start).
static int64_t cut_coefs(int ncuts, const int64_t *start) {
    // Reads one entry past the last cut's start, so the caller must supply ncuts + 1 starts. With
    // ncuts 2 and start {0, 2, 5} the result is 5.
    return start && ncuts > 0 ? start[ncuts] : 0;
}

int ZLVOstorecuts64_witharraysizes(ZLVOprob prob, int ncuts, int nodups, int *cuttype,
                                   int64_t cuttype_n, char *rowtype, int64_t rowtype_n, double *rhs,
                                   int64_t rhs_n, int64_t *start, int64_t start_n, PoolCut **cutind,
                                   int64_t cutind_n, int *colind, int64_t colind_n, double *cutcoef,
                                   int64_t cutcoef_n) {
    return store_cuts(prob, "ZLVOstorecuts64_witharraysizes", ncuts, nodups, cuttype, cuttype_n,
                      rowtype, rowtype_n, rhs, rhs_n, start, start_n, cutind, cutind_n, colind,
                      colind_n, cutcoef, cutcoef_n);
}

int ZLVOstorecuts64(ZLVOprob prob, int ncuts, int nodups, const int *cuttype, const char *rowtype,
                    const double *rhs, const int64_t *start, PoolCut **cutind, const int *colind,
                    const double *cutcoef) {
    // The last start is the only source for the length of colind and cutcoef here. A NULL colind
    // or cutcoef is passed on with size 0, so read_cuts refuses any cut that has coefficients.
    const int64_t nnz = cut_coefs(ncuts, start);
    return store_cuts(prob, "ZLVOstorecuts64", ncuts, nodups, cuttype, count_of(cuttype, ncuts),
                      rowtype, count_of(rowtype, ncuts), rhs, count_of(rhs, ncuts), start,
                      start ? int64_t(ncuts) + 1 : 0, cutind, count_of(cutind, ncuts), colind,
                      colind ? nnz : 0, cutcoef, cutcoef ? nnz : 0);
}

int ZLVOgetcpcutlist_witharraysizes(ZLVOprob prob, int cuttype, int interp, double delta,
                                    int *ncuts, int maxcuts, PoolCut **cuts, int64_t cuts_n,
                                    double *viol, int64_t viol_n) {
    return get_cpcutlist(prob, "ZLVOgetcpcutlist_witharraysizes", cuttype, interp, delta, ncuts,
                         maxcuts, cuts, cuts_n, viol, viol_n);
}

// maxcuts serves both as the limit on returned cuts and as the size of both arrays, so each array
// given must have room for maxcuts entries.
int ZLVOgetcpcutlist(ZLVOprob prob, int cuttype, int interp, double delta, int *ncuts, int maxcuts,
                     PoolCut **cuts, double *viol) {
    return get_cpcutlist(prob, "ZLVOgetcpcutlist", cuttype, interp, delta, ncuts, maxcuts, cuts,
                         count_of(cuts, maxcuts), viol, count_of(viol, maxcuts));
}

int ZLVOgetcpcuts64_witharraysizes(ZLVOprob prob, PoolCut **cuts, int64_t cuts_n, int ncuts,
                                   int64_t maxcoefs, int *cuttype, int64_t cuttype_n, char *rowtype,
                                   int64_t rowtype_n, int64_t *start, int64_t start_n, int *colind,
                                   int64_t colind_n, double *cutcoef, int64_t cutcoef_n,
                                   double *rhs, int64_t rhs_n) {
    return get_cpcuts(prob, "ZLVOgetcpcuts64_witharraysizes", cuts, cuts_n, ncuts, maxcoefs,
                      cuttype, cuttype_n, rowtype, rowtype_n, start, start_n, colind, colind_n,
                      cutcoef, cutcoef_n, rhs, rhs_n);
}

// maxcoefs doubles as the capacity of colind and cutcoef, and start must have room for ncuts + 1
// entries. A negative ncuts is clamped only in the sizes; the count itself is passed unchanged and
// refused by get_cpcuts.
int ZLVOgetcpcuts64(ZLVOprob prob, PoolCut *const *cuts, int ncuts, int64_t maxcoefs, int *cuttype,
                    char *rowtype, int64_t *start, int *colind, double *cutcoef, double *rhs) {
    return get_cpcuts(prob, "ZLVOgetcpcuts64", cuts, count_of(cuts, ncuts), ncuts, maxcoefs,
                      cuttype, count_of(cuttype, ncuts), rowtype, count_of(rowtype, ncuts), start,
                      start ? std::max<int64_t>(ncuts, 0) + 1 : 0, colind,
                      count_of(colind, maxcoefs), cutcoef, count_of(cutcoef, maxcoefs), rhs,
                      count_of(rhs, ncuts));
}

int ZLVOdelcpcuts_witharraysizes(ZLVOprob prob, int cuttype, int interp, int ncuts, PoolCut **cuts,
                                 int64_t cuts_n) {
    return del_cpcuts(prob, "ZLVOdelcpcuts_witharraysizes", cuttype, interp, ncuts, cuts, cuts_n);
}

// ncuts -1: no list (every pool cut of the selected type).
int ZLVOdelcpcuts(ZLVOprob prob, int cuttype, int interp, int ncuts, PoolCut *const *cuts) {
    // For ncuts -1 count_of gives size 0, which does no harm because del_cpcuts returns before it
    // looks at the list.
    return del_cpcuts(prob, "ZLVOdelcpcuts", cuttype, interp, ncuts, cuts, count_of(cuts, ncuts));
}

int ZLVOgetcutmap_witharraysizes(ZLVOprob prob, int ncuts, PoolCut **cuts, int64_t cuts_n,
                                 int *cutmap, int64_t cutmap_n) {
    return get_cutmap(prob, "ZLVOgetcutmap_witharraysizes", ncuts, cuts, cuts_n, cutmap, cutmap_n);
}

int ZLVOgetcutmap(ZLVOprob prob, int ncuts, PoolCut *const *cuts, int *cutmap) {
    return get_cutmap(prob, "ZLVOgetcutmap", ncuts, cuts, count_of(cuts, ncuts), cutmap,
                      count_of(cutmap, ncuts));
}

}  // extern "C"
