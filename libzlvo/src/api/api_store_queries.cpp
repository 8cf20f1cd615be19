// Model store queries in their array-size forms, single coefficients and row flags.
//
// Every array arrives with its element count: a count below what the call must write is
// refused with ZLVO_RC_INVALID naming the array, before anything is written, so a hostile
// count never makes the library write past an array. Count-then-fill getters accept NULL
// arrays with zero counts and capacities and report their counts only.
#include <algorithm>
#include <climits>
#include <limits>
#include <cmath>
#include <new>

#include "internal.h"

namespace zlvo {
namespace {

// Pairs (index, value) of one row, column or quadratic column.
using Entries = std::vector<std::pair<int, double>>;

// Refuses a negative count, and an array given with fewer than `need` entries.
int check_array(ProbCall &c, const void *arr, int64_t n, int64_t need, const char *name) {
    // Tested before the need, so a negative count is an error even when nothing would be written,
    // for example on an empty range.
    if (n < 0) return c.fail(ZLVO_RC_INVALID, "negative size %lld of array %s", (long long)n, name);
    // A need of zero accepts a NULL array. Otherwise a NULL array is reported as holding 0 entries
    // whatever count came with it: NULL with n = 10 and need = 3 gives "has 0 entries, 3 needed".
    if (need > 0 && (!arr || n < need))
        return c.fail(ZLVO_RC_INVALID, "array %s has %lld entries, %lld needed", name,
                      arr ? (long long)n : 0LL, (long long)need);
    return ZLVO_OK;
}

// An array that may be absent (NULL): when given, it must hold `need` entries.
int check_optional(ProbCall &c, const void *arr, int64_t n, int64_t need, const char *name) {
    // The sign of the count is checked even for a NULL array, so an absent array still has to come
    // with zero or a positive count.
    if (n < 0) return c.fail(ZLVO_RC_INVALID, "negative size %lld of array %s", (long long)n, name);
    // The count matters only for an array that is present. Callers pass as need what they will
    // really write, already cut to the capacity, so a short array is fine when the capacity is
    // short too.
    if (arr && need > 0 && n < need)
        return c.fail(ZLVO_RC_INVALID, "array %s has %lld entries, %lld needed", name,
                      (long long)n, (long long)need);
    return ZLVO_OK;
}

int64_t range_len(int first, int last) {
    return last < first ? 0 : int64_t(last) - int64_t(first) + 1;
}

// One value per entity of first..last into out (out_n entries).
template <class T, class F>
int range_get_w(ProbCall &c, T *out, int64_t out_n, const char *arr, int first, int last,
                int count, const char *what, F &&value) {
    // The callers build the ProbCall themselves and pass a count of 0 when it failed. Returning
    // its code first keeps that placeholder count from turning into a misleading range error.
    if (c.rc()) return c.rc();
    std::string err;
    // The range has to be accepted before its length is used as the size needed, and before
    // value(i) indexes the model with it.
    if (int rc = Model::check_range(first, last, count, what, err)) return c.fail_str(rc, err);
    const int64_t n = range_len(first, last);
    if (int rc = check_array(c, out, out_n, n, arr)) return rc;
    // Output is relative to first: a range of 5..7 fills out[0], out[1] and out[2]. For an empty
    // range the loop body does not run, and out may then be NULL.
    for (int i = first; i <= last; ++i) out[i - first] = value(i);
    return ZLVO_OK;
}

// Compressed lists (start offsets, indices, values) with a capacity: start gets
// lists.size()+1 offsets into the whole listing (the last one the total, whatever the
// capacity, so that a caller can size its arrays from them), at most min(maxcoefs, total)
// entries go to ind/val, *count gets the total. S is the offset and count type (32- or
// 64-bit).
template <class S>
int put_compressed(ProbCall &c, const std::vector<Entries> &lists, S *start, int64_t start_n,
                   int *ind, int64_t ind_n, const char *indname, double *val, int64_t val_n,
                   const char *valname, S maxcoefs, S *count) {
    // This comes ahead of the array checks because plain_compressed also hands the capacity on as
    // the size of ind and val. A negative capacity is thus reported as such and not as a negative
    // array size.
    if (maxcoefs < 0) return c.fail(ZLVO_RC_INVALID, "negative capacity %lld", (long long)maxcoefs);
    if (!count) return c.fail(ZLVO_RC_INVALID, "NULL count output");
    // Summed in 64 bits even when S is int, so that the sum itself can't wrap before it is
    // compared with the limit of S.
    int64_t total = 0;
    for (const Entries &e : lists) total += int64_t(e.size());
    // Passing this test makes the later S(total) and S(pos) conversions exact, since pos ends at
    // total and does not exceed it.
    if (total > int64_t(std::numeric_limits<S>::max()))
        return c.fail(ZLVO_RC_INVALID, "%lld entries do not fit the count type", (long long)total);
    // Entries that will really be stored; a capacity of 0 makes this 0, which gives a pure
    // counting call even if ind and val are given.
    const int64_t written = std::min<int64_t>(total, maxcoefs);
    // An empty range needs no start entry at all, not even the closing total, so start is left
    // untouched in that case.
    const int64_t nstart = lists.empty() ? 0 : int64_t(lists.size()) + 1;
    // All three arrays are checked before the first write, *count included, so a refused call
    // leaves the caller's outputs as they were.
    if (int rc = check_optional(c, start, start_n, nstart, "start")) return rc;
    if (int rc = check_optional(c, ind, ind_n, written, indname)) return rc;
    if (int rc = check_optional(c, val, val_n, written, valname)) return rc;
    *count = S(total);
    // Runs over the whole listing, not just over what is stored. With lists of 2, 0 and 3 entries
    // and maxcoefs 3, start becomes 0, 2, 2, 5 and the count 5, while ind and val get the two
    // entries of the first list and one of the third.
    int64_t pos = 0;
    for (size_t k = 0; k < lists.size(); ++k) {
        if (start) start[k] = S(pos);
        for (const auto &e : lists[k]) {
            // Past the capacity, entries are skipped but still counted by ++pos below; leaving the
            // loop early would spoil the start offsets of the later lists.
            if (pos < written) {
                if (ind) ind[pos] = e.first;
                if (val) val[pos] = e.second;
            }
            ++pos;
        }
    }
    // The closing offset lets a reader take list k as start[k]..start[k+1]-1 for the last list
    // too.
    if (start && !lists.empty()) start[lists.size()] = S(total);
    return ZLVO_OK;
}

// Column-wise lists of a triangle-stored symmetric matrix over columns first..last: column c
// lists its pairs (r, c) with r >= c, i.e. the stored keys (c, r).
std::vector<Entries> q_columns(const QMat &q, int first, int last) {
    // Sized from the range alone, so callers must have checked first..last against the column
    // count beforehand.
    std::vector<Entries> out(size_t(range_len(first, last)));
    if (out.empty()) return out;
    // Keys are ordered by first column, then second, so {first, INT_MIN} lands on the first key of
    // column first or of a later one, and the scan can stop once it passes last. With keys (1,1),
    // (1,4), (3,3) and range 1..2, column 1 gets 1 and 4 and column 2 stays empty. Second indices
    // come out ascending within a column.
    for (auto it = q.lower_bound({first, INT_MIN}); it != q.end() && it->first.first <= last; ++it)
        out[size_t(it->first.first - first)].push_back({it->first.second, it->second});
    return out;
}

// Combines stored and derived flags. The mask lets just the model cut and delayed bits through
// from rflags; the indicator and quadratic bits are worked out from the model's data at the time
// of the call. A row with several properties gets the bits joined by OR.
int row_flags(const Model &m, int r) {
    int f = m.rflags[size_t(r)] & (kRowFlagModelCut | kRowFlagDelayed);
    if (m.inds[size_t(r)].comp != 0) f |= kRowFlagIndicator;
    if (!m.rowq[size_t(r)].empty()) f |= kRowFlagQuadratic;
    return f;
}

// Accepts 0..nrows-1, and also -1 when objective_ok is set, which callers use to select the
// quadratic objective in place of a row. With 3 rows the accepted range is 0..2 or -1..2. The row
// must pass here before it is cast to size_t for indexing.
int check_row(ProbCall &c, int row, bool objective_ok) {
    const int lo = objective_ok ? -1 : 0;
    if (row < lo || row >= c.model().nrows())
        return c.fail(ZLVO_RC_RANGE, "row %d out of range %d..%d", row, lo,
                      c.model().nrows() - 1);
    return ZLVO_OK;
}

// With no columns every index is refused, and the message then shows the empty range 0..-1.
int check_col(ProbCall &c, int col) {
    if (col < 0 || col >= c.model().ncols())
        return c.fail(ZLVO_RC_RANGE, "column %d out of range 0..%d", col, c.model().ncols() - 1);
    return ZLVO_OK;
}

// The matrix holds one triangle with the smaller index first, so the pair is put in that order
// before the lookup: (4, 1) and (1, 4) find the same entry. A pair that isn't stored reads as 0.0.
// The value is returned as stored, with no scaling for off-diagonal pairs.
double q_value(const QMat &q, int a, int b) {
    auto it = q.find({std::min(a, b), std::max(a, b)});
    return it == q.end() ? 0.0 : it->second;
}

// Runs a pure query; an allocation failure becomes ZLVO_RC_NOMEM.
template <class F>
int query(ZLVOprob prob, const char *fn, F &&f) {
    // The ProbCall lives for the whole query, so the callback uses the model and reports failures
    // through the same object that opened the call.
    ProbCall c(prob, fn, Access::Pure);
    // The callbacks call c.model() without a check of their own and depend on this early return.
    if (c.rc()) return c.rc();
    // The getters build vectors whose size depends on the model and the range. Without this
    // handler a std::bad_alloc would leave through an extern "C" function into a caller that may
    // be plain C. Other exception types are not caught here.
    try {
        return f(c);
    } catch (const std::bad_alloc &) {
        return c.fail(ZLVO_RC_NOMEM, "out of memory");
    }
}

// Entries of an array the counts of a plain call imply: none when the array is absent.
int64_t given(const void *arr, int64_t n) { return arr ? n : 0; }

// A plain compressed getter over first..last: start of one more entry than the range, room for
// maxcoefs entries. get has the array-size forms' arguments after the handle and the name.
template <class S, class G>
int plain_compressed(G &&get, ZLVOprob prob, const char *fn, S *start, int *ind, double *val,
                     S maxcoefs, S *count, int first, int last) {
    // Turns the lengths a plain call implies into explicit ones, so both forms run the same
    // checks. For first = 2 and last = 5, a given start counts as 5 entries, and ind and val as
    // maxcoefs each. On an empty range start counts as 1 entry, which does no harm as none is
    // needed. S is int or int64_t, to match the getter.
    return get(prob, fn, start, given(start, range_len(first, last) + 1), ind,
               given(ind, maxcoefs), val, given(val, maxcoefs), maxcoefs, count, first, last);
}

}  // namespace
}  // namespace zlvo

using namespace zlvo;

extern "C" {

// ---- one value per row or column -----------------------------------------------------------

int ZLVOgetlb_witharraysizes(ZLVOprob prob, double *lb, int64_t lb_n, int first, int last) {
    ProbCall c(prob, "ZLVOgetlb_witharraysizes", Access::Pure);
    // The count is 0 if the call could not be opened, which avoids touching the model; range_get_w
    // then returns the stored code before it looks at the count. The lambda runs just for indices
    // that passed the range check. The other getters of this group work the same way.
    return range_get_w(c, lb, lb_n, "lb", first, last, c.rc() ? 0 : c.model().ncols(), "column",
                       [&](int j) { return c.model().lb[size_t(j)]; });
}

int ZLVOgetub_witharraysizes(ZLVOprob prob, double *ub, int64_t ub_n, int first, int last) {
    ProbCall c(prob, "ZLVOgetub_witharraysizes", Access::Pure);
    return range_get_w(c, ub, ub_n, "ub", first, last, c.rc() ? 0 : c.model().ncols(), "column",
                       [&](int j) { return c.model().ub[size_t(j)]; });
}

// Reads the linear coefficients of objective 0, so the model must hold at least one objective. No
// index is checked here, unlike in get_objn.
int ZLVOgetobj_witharraysizes(ZLVOprob prob, double *obj, int64_t obj_n, int first, int last) {
    ProbCall c(prob, "ZLVOgetobj_witharraysizes", Access::Pure);
    return range_get_w(c, obj, obj_n, "obj", first, last, c.rc() ? 0 : c.model().ncols(),
                       "column", [&](int j) { return c.model().objs[0].coef[size_t(j)]; });
}

// Body of both forms for a chosen objective. The call's code is tested here as well as in
// range_get_w, because the objective count has to be read from the model before the range is
// looked at.
static int get_objn(ZLVOprob prob, const char *fn, int objidx, double *obj, int64_t obj_n,
                    int first, int last) {
    ProbCall c(prob, fn, Access::Pure);
    if (c.rc()) return c.rc();
    if (objidx < 0 || objidx >= c.model().nobjs())
        return c.fail(ZLVO_RC_RANGE, "objective %d out of range 0..%d", objidx,
                      c.model().nobjs() - 1);
    // Bound once after the index check, so the lambda needs no further lookup for each column.
    const Objective &o = c.model().objs[size_t(objidx)];
    return range_get_w(c, obj, obj_n, "obj", first, last, c.model().ncols(), "column",
                       [&](int j) { return o.coef[size_t(j)]; });
}

int ZLVOgetobjn_witharraysizes(ZLVOprob prob, int objidx, double *obj, int64_t obj_n, int first,
                               int last) {
    return get_objn(prob, "ZLVOgetobjn_witharraysizes", objidx, obj, obj_n, first, last);
}

// The plain form has no count to pass on, so it declares exactly the length the range implies.
// What is left of the array check is that obj may not be NULL unless the range is empty.
int ZLVOgetobjn(ZLVOprob prob, int objidx, double *obj, int first, int last) {
    return get_objn(prob, "ZLVOgetobjn", objidx, obj, range_len(first, last), first, last);
}

int ZLVOgetrhs_witharraysizes(ZLVOprob prob, double *rhs, int64_t rhs_n, int first, int last) {
    ProbCall c(prob, "ZLVOgetrhs_witharraysizes", Access::Pure);
    return range_get_w(c, rhs, rhs_n, "rhs", first, last, c.rc() ? 0 : c.model().nrows(), "row",
                       [&](int r) {
                           const Model &m = c.model();
                           // A row of type 'N' reports 0.0 whatever its rhs field holds.
                           return m.rtype[size_t(r)] == 'N' ? 0.0 : m.rhs[size_t(r)];
                       });
}

int ZLVOgetrhsrange_witharraysizes(ZLVOprob prob, double *rng, int64_t rng_n, int first,
                                   int last) {
    ProbCall c(prob, "ZLVOgetrhsrange_witharraysizes", Access::Pure);
    return range_get_w(c, rng, rng_n, "rng", first, last, c.rc() ? 0 : c.model().nrows(), "row",
                       [&](int r) {
                           const Model &m = c.model();
                           char t = m.rtype[size_t(r)];
                           // Just type 'R' rows have their stored range read. An 'E' row has width
                           // 0, and the remaining types report ZLVO_INFINITY, so a caller gets a
                           // usable width for each row without asking for its type.
                           return t == 'R' ? m.rng[size_t(r)] : t == 'E' ? 0.0 : ZLVO_INFINITY;
                       });
}

int ZLVOgetrowflags_witharraysizes(ZLVOprob prob, int *flags, int64_t flags_n, int first,
                                   int last) {
    ProbCall c(prob, "ZLVOgetrowflags_witharraysizes", Access::Pure);
    // The flags are computed row by row through row_flags, so the result can hold more bits than
    // the stored rflags value.
    return range_get_w(c, flags, flags_n, "flags", first, last, c.rc() ? 0 : c.model().nrows(),
                       "row", [&](int r) { return row_flags(c.model(), r); });
}

// Body of both indicator getters, one entry per row. Either array may be left out, so it uses
// check_optional and not range_get_w, which fills a single required array.
static int get_indicators(ZLVOprob prob, const char *fn, int *colind, int64_t colind_n,
                          int *complement, int64_t complement_n, int first, int last) {
    return query(prob, fn, [&](ProbCall &c) {
        const Model &m = c.model();
        std::string err;
        if (int rc = Model::check_range(first, last, m.nrows(), "row", err))
            return c.fail_str(rc, err);
        const int64_t n = range_len(first, last);
        // Both arrays are checked before the loop writes to either, so a complement array that is
        // too short does not leave colind half filled.
        if (int rc = check_optional(c, colind, colind_n, n, "colind")) return rc;
        if (int rc = check_optional(c, complement, complement_n, n, "complement")) return rc;
        for (int r = first; r <= last; ++r) {
            const int comp = m.inds[size_t(r)].comp;
            // A comp of 0 marks a row without an indicator. Its col field is then ignored and -1
            // is reported, so that column 0 can't be mistaken for an indicator column. An
            // indicator row on column 4 with comp -1 yields 4 and -1; a row without one yields -1
            // and 0.
            if (colind) colind[r - first] = comp ? m.inds[size_t(r)].col : -1;
            if (complement) complement[r - first] = comp;
        }
        return ZLVO_OK;
    });
}

int ZLVOgetindicators_witharraysizes(ZLVOprob prob, int *colind, int64_t colind_n, int *complement,
                                     int64_t complement_n, int first, int last) {
    return get_indicators(prob, "ZLVOgetindicators_witharraysizes", colind, colind_n, complement,
                          complement_n, first, last);
}

// The range length is passed for both arrays even if one is NULL, which check_optional tolerates
// because it compares the size just for arrays that are present.
int ZLVOgetindicators(ZLVOprob prob, int *colind, int *complement, int first, int last) {
    const int64_t n = range_len(first, last);
    return get_indicators(prob, "ZLVOgetindicators", colind, n, complement, n, first, last);
}

// ---- single coefficients ----------------------------------------------------------------------

int ZLVOgetcoef(ZLVOprob prob, int row, int col, double *coef) {
    return query(prob, "ZLVOgetcoef", [&](ProbCall &c) {
        // Row -1 is refused, as linear objective coefficients are read through the objective
        // getters.
        if (int rc = check_row(c, row, false)) return rc;
        if (int rc = check_col(c, col)) return rc;
        if (!coef) return c.fail(ZLVO_RC_INVALID, "NULL output");
        const RowView v = c.model().rowlin[size_t(row)];
        // The binary search needs the row's column indices in ascending order; code that changes
        // rowlin has to keep that order or coefficients would be missed. For indices 1, 4, 9 a
        // search for 5 stops at 9, which isn't equal, so the result is 0.0, the same as for a
        // column beyond the last one.
        auto it = std::lower_bound(v.idx.begin(), v.idx.end(), col);
        *coef = (it != v.idx.end() && *it == col) ? v.val[size_t(it - v.idx.begin())] : 0.0;
        return ZLVO_OK;
    });
}

// The two columns may come in either order, and may be equal for a diagonal term. An absent term
// gives 0.0 and ZLVO_OK, so a caller can't tell it from a stored zero.
int ZLVOgetqobj(ZLVOprob prob, int col1, int col2, double *coef) {
    return query(prob, "ZLVOgetqobj", [&](ProbCall &c) {
        if (int rc = check_col(c, col1)) return rc;
        if (int rc = check_col(c, col2)) return rc;
        if (!coef) return c.fail(ZLVO_RC_INVALID, "NULL output");
        *coef = q_value(c.model().qobj, col1, col2);
        return ZLVO_OK;
    });
}

// The same lookup in the matrix of one row. Row -1 is not accepted here, although the matrix
// getters take it for the objective; ZLVOgetqobj serves that case. A row without quadratic terms
// gives 0.0.
int ZLVOgetqrowcoeff(ZLVOprob prob, int row, int col1, int col2, double *coef) {
    return query(prob, "ZLVOgetqrowcoeff", [&](ProbCall &c) {
        if (int rc = check_row(c, row, false)) return rc;
        if (int rc = check_col(c, col1)) return rc;
        if (int rc = check_col(c, col2)) return rc;
        if (!coef) return c.fail(ZLVO_RC_INVALID, "NULL output");
        *coef = q_value(c.model().rowq[size_t(row)], col1, col2);
        return ZLVO_OK;
    });
}

// ---- compressed matrices (count-then-fill) -------------------------------------------------------

static int get_rows64(ZLVOprob prob, const char *fn, int64_t *start, int64_t start_n, int *colind,
                                 int64_t colind_n, double *rowcoef, int64_t rowcoef_n,
                                 int64_t maxcoefs, int64_t *ncoefs, int first, int last) {
    return query(prob, fn, [&](ProbCall &c) {
        const Model &m = c.model();
        std::string err;
        // Has to precede the allocation, since the number of lists comes from the range.
        if (int rc = Model::check_range(first, last, m.nrows(), "row", err))
            return c.fail_str(rc, err);
        std::vector<Entries> lists(size_t(range_len(first, last)));
        // All entries of the rows are copied whatever the capacity is, because put_compressed
        // takes the total and the offsets from the full lists. A counting call therefore costs as
        // much memory as one that fetches everything.
        for (int r = first; r <= last; ++r) {
            const RowView v = m.rowlin[size_t(r)];
            for (size_t k = 0; k < v.idx.size(); ++k)
                lists[size_t(r - first)].push_back({v.idx[k], v.val[k]});
        }
        return put_compressed<int64_t>(c, lists, start, start_n, colind, colind_n, "colind",
                                       rowcoef, rowcoef_n, "rowcoef", maxcoefs, ncoefs);
    });
}

// The linear part is stored by rows, so columns are gathered by a pass over all rows of the model.
// Even a single column costs time in proportion to the whole matrix, which makes one call on a
// wide range much cheaper than many calls on one column each.
static int get_cols64(ZLVOprob prob, const char *fn, int64_t *start, int64_t start_n, int *rowind,
                                 int64_t rowind_n, double *colcoef, int64_t colcoef_n,
                                 int64_t maxcoefs, int64_t *ncoefs, int first, int last) {
    return query(prob, fn, [&](ProbCall &c) {
        const Model &m = c.model();
        std::string err;
        if (int rc = Model::check_range(first, last, m.ncols(), "column", err))
            return c.fail_str(rc, err);
        std::vector<Entries> lists(size_t(range_len(first, last)));
        // Skips that pass for an empty range, which has no list to fill.
        if (!lists.empty())
            for (int r = 0; r < m.nrows(); ++r) {  // rows ascending within each column
                const RowView v = m.rowlin[size_t(r)];
                // Each entry goes to the list of its column, with the row as index. If row 0 holds
                // 5.0 and row 1 holds 7.0 in column 2, the range 2..2 yields one list with (0,
                // 5.0) and (1, 7.0).
                for (size_t k = 0; k < v.idx.size(); ++k)
                    if (v.idx[k] >= first && v.idx[k] <= last)
                        lists[size_t(v.idx[k] - first)].push_back({r, v.val[k]});
            }
        return put_compressed<int64_t>(c, lists, start, start_n, rowind, rowind_n, "rowind",
                                       colcoef, colcoef_n, "colcoef", maxcoefs, ncoefs);
    });
}

// Quadratic objective, listed by column through q_columns. Each stored pair appears once, under
// its smaller column: the term on columns 1 and 4 is listed for a range that includes 1, but is
// missing from the range 2..5 although 4 lies in it.
static int get_mqobj64(ZLVOprob prob, const char *fn, int64_t *start, int64_t start_n, int *colind,
                                  int64_t colind_n, double *coef, int64_t coef_n, int64_t maxcoefs,
                                  int64_t *ncoefs, int first, int last) {
    return query(prob, fn, [&](ProbCall &c) {
        std::string err;
        if (int rc = Model::check_range(first, last, c.model().ncols(), "column", err))
            return c.fail_str(rc, err);
        return put_compressed<int64_t>(c, q_columns(c.model().qobj, first, last), start, start_n,
                                       colind, colind_n, "colind", coef, coef_n, "coef", maxcoefs,
                                       ncoefs);
    });
}

// The counterpart of get_mqobj64 for a chosen matrix, with int offsets and counts. As S is int
// here, put_compressed refuses a listing of more than INT_MAX entries instead of cutting the total
// short.
static int get_qrowqmatrix(ZLVOprob prob, const char *fn, int row, int *start, int64_t start_n,
                                      int *colind, int64_t colind_n, double *coef, int64_t coef_n,
                                      int maxcoefs, int *ncoefs, int first, int last) {
    return query(prob, fn, [&](ProbCall &c) {
        const Model &m = c.model();
        // Lets -1 through, which the choice of matrix below has to handle before row is cast to an
        // index.
        if (int rc = check_row(c, row, true)) return rc;
        std::string err;
        if (int rc = Model::check_range(first, last, m.ncols(), "column", err))
            return c.fail_str(rc, err);
        // Taken by reference, so the matrix is not copied; just the columns asked for are, inside
        // q_columns.
        const QMat &q = row == -1 ? m.qobj : m.rowq[size_t(row)];
        return put_compressed<int>(c, q_columns(q, first, last), start, start_n, colind, colind_n,
                                   "colind", coef, coef_n, "coef", maxcoefs, ncoefs);
    });
}

int ZLVOgetqrowqmatrixtriplets_witharraysizes(ZLVOprob prob, int row, int *nterms, int *col1,
                                              int64_t col1_n, int *col2, int64_t col2_n,
                                              double *coef, int64_t coef_n) {
    return query(prob, "ZLVOgetqrowqmatrixtriplets_witharraysizes", [&](ProbCall &c) {
        const Model &m = c.model();
        // As in get_qrowqmatrix, -1 stands for the quadratic objective.
        if (int rc = check_row(c, row, true)) return rc;
        if (!nterms) return c.fail(ZLVO_RC_INVALID, "NULL term count output");
        const QMat &q = row == -1 ? m.qobj : m.rowq[size_t(row)];
        // Tested before anything is written, because *nterms is an int and the conversion below
        // must be exact.
        if (q.size() > size_t(INT_MAX))
            return c.fail(ZLVO_RC_INVALID, "%zu terms do not fit the count type", q.size());
        // The arrays are the capacity: at most as many triplets as the shortest given array.
        int64_t cap = int64_t(q.size());
        const std::pair<const void *, int64_t> arrays[] = {{col1, col1_n}, {col2, col2_n},
                                                           {coef, coef_n}};
        // A short array limits the output here, where the other getters would refuse it. With 5
        // terms, col1 of 5 entries, col2 of 3 and coef NULL, cap is 3: three triplets are written
        // and *nterms is 5. A caller compares *nterms with its sizes to see that some are missing.
        // A negative size is refused even for a NULL array.
        for (const auto &a : arrays) {
            if (a.second < 0)
                return c.fail(ZLVO_RC_INVALID, "negative array size %lld", (long long)a.second);
            if (a.first) cap = std::min(cap, a.second);
        }
        *nterms = int(q.size());
        int64_t k = 0;
        // One k indexes all arrays, so entry k of each belongs to the same term, and cap holds for
        // the shortest of them. Terms come in key order, each with its smaller column in col1.
        // With all arrays NULL the loop stores nothing.
        for (auto it = q.begin(); it != q.end() && k < cap; ++it, ++k) {
            if (col1) col1[k] = it->first.first;
            if (col2) col2[k] = it->first.second;
            if (coef) coef[k] = it->second;
        }
        return ZLVO_OK;
    });
}

// Lists the rows that have quadratic terms. There is no capacity argument: rowind must hold the
// full list or the call is refused, and a caller can first pass NULL to learn the number.
static int get_qrows(ZLVOprob prob, const char *fn, int *nqrows, int *rowind, int64_t rowind_n) {
    return query(prob, fn, [&](ProbCall &c) {
        const Model &m = c.model();
        std::vector<int> rows;
        // rowq can hold a row whose matrix is empty, for which row_flags sets no quadratic flag
        // either, so such rows are left out here to keep the two answers in step.
        for (const auto &q : m.rowq)
            if (!q.second.empty()) rows.push_back(q.first);
        // The list has to be complete before this check, as its length is the size needed. Both
        // outputs are written after it.
        if (int rc = check_optional(c, rowind, rowind_n, int64_t(rows.size()), "rowind")) return rc;
        if (nqrows) *nqrows = int(rows.size());
        if (rowind) std::copy(rows.begin(), rows.end(), rowind);
        return ZLVO_OK;
    });
}

int ZLVOgetqrows_witharraysizes(ZLVOprob prob, int *nqrows, int *rowind, int64_t rowind_n) {
    return get_qrows(prob, "ZLVOgetqrows_witharraysizes", nqrows, rowind, rowind_n);
}

// The plain form has no way to state a length, so a given rowind is declared as unlimited and
// passes the size check for any number of rows. The caller must provide enough room, for instance
// by asking for nqrows with a NULL rowind first.
int ZLVOgetqrows(ZLVOprob prob, int *nqrows, int *rowind) {
    return get_qrows(prob, "ZLVOgetqrows", nqrows, rowind, rowind ? INT64_MAX : 0);
}

// ---- PWL and general constraints ------------------------------------------------------------------

static int get_pwlcons64(ZLVOprob prob, const char *fn, int *col, int64_t col_n, int *resultant,
                                    int64_t resultant_n, int64_t *start, int64_t start_n,
                                    double *xval, int64_t xval_n, double *yval, int64_t yval_n,
                                    int64_t maxpoints, int64_t *npoints, int first, int last) {
    return query(prob, fn, [&](ProbCall &c) {
        const Model &m = c.model();
        std::string err;
        if (int rc = Model::check_range(first, last, m.npwl(), "PWL constraint", err))
            return c.fail_str(rc, err);
        // Placed before the array checks for the same reason as in put_compressed: the plain form
        // passes maxpoints as the size of xval and yval too.
        if (maxpoints < 0)
            return c.fail(ZLVO_RC_INVALID, "negative capacity %lld", (long long)maxpoints);
        if (!npoints) return c.fail(ZLVO_RC_INVALID, "NULL point count output");
        const int64_t n = range_len(first, last);
        int64_t total = 0;
        // Points are counted by x alone, and y is later read at the same positions, so each
        // constraint must keep y at least as long as x.
        for (int k = first; k <= last; ++k) total += int64_t(m.pwls[size_t(k)].x.size());
        const int64_t written = std::min(total, maxpoints);
        // The per-constraint arrays need n entries whatever maxpoints is; just xval and yval
        // shrink with the capacity. start needs one entry more than the range, or none when the
        // range is empty. Nothing has been written up to the end of these checks.
        if (int rc = check_optional(c, col, col_n, n, "col")) return rc;
        if (int rc = check_optional(c, resultant, resultant_n, n, "resultant")) return rc;
        if (int rc = check_optional(c, start, start_n, n ? n + 1 : 0, "start")) return rc;
        if (int rc = check_optional(c, xval, xval_n, written, "xval")) return rc;
        if (int rc = check_optional(c, yval, yval_n, written, "yval")) return rc;
        *npoints = total;
        // Constraints with 3 and 4 points and maxpoints 5 give start 0, 3, 7 and *npoints 7. The
        // second constraint then has its first two points stored, and its offsets still describe
        // the full listing.
        int64_t pos = 0;
        for (int k = first; k <= last; ++k) {
            const PwlCon &w = m.pwls[size_t(k)];
            if (col) col[k - first] = w.col;
            if (resultant) resultant[k - first] = w.resultant;
            if (start) start[k - first] = pos;
            // pos advances with each point, stored or not, so the start offset of the next
            // constraint doesn't depend on the capacity.
            for (size_t i = 0; i < w.x.size(); ++i, ++pos)
                if (pos < written) {
                    if (xval) xval[pos] = w.x[i];
                    if (yval) yval[pos] = w.y[i];
                }
        }
        // The closing offset is written for a non-empty range alone, in line with the size
        // required of start above.
        if (start && n) start[n] = total;
        return ZLVO_OK;
    });
}

// General constraints carry two lists of different lengths, columns and values, so there are two
// compressed listings with their own offsets, capacities and totals. They are filled in one pass,
// and cutting one short has no effect on the other.
static int get_gencons64(ZLVOprob prob, const char *fn, int *contype, int64_t contype_n, int *resultant,
                                    int64_t resultant_n, int64_t *colstart, int64_t colstart_n,
                                    int *colind, int64_t colind_n, int64_t maxcols, int64_t *ncols,
                                    int64_t *valstart, int64_t valstart_n, double *val,
                                    int64_t val_n, int64_t maxvals, int64_t *nvals, int first,
                                    int last) {
    return query(prob, fn, [&](ProbCall &c) {
        const Model &m = c.model();
        std::string err;
        if (int rc = Model::check_range(first, last, m.ngencons(), "general constraint", err))
            return c.fail_str(rc, err);
        // The smaller capacity goes into the message, so it shows a negative one: maxcols 8 and
        // maxvals -1 report -1.
        if (maxcols < 0 || maxvals < 0)
            return c.fail(ZLVO_RC_INVALID, "negative capacity %lld",
                          (long long)std::min(maxcols, maxvals));
        // Both counts are required, even from a caller that wants just the columns or just the
        // values.
        if (!ncols || !nvals) return c.fail(ZLVO_RC_INVALID, "NULL count output");
        const int64_t n = range_len(first, last);
        int64_t tcols = 0, tvals = 0;
        // Totals are needed ahead of the checks, because they bound how much colind and val must
        // hold.
        for (int k = first; k <= last; ++k) {
            tcols += int64_t(m.gencons[size_t(k)].cols.size());
            tvals += int64_t(m.gencons[size_t(k)].vals.size());
        }
        const int64_t wcols = std::min(tcols, maxcols), wvals = std::min(tvals, maxvals);
        // Arrays of both listings are checked before either is filled, so an error in val can't
        // leave the column part already written.
        if (int rc = check_optional(c, contype, contype_n, n, "contype")) return rc;
        if (int rc = check_optional(c, resultant, resultant_n, n, "resultant")) return rc;
        if (int rc = check_optional(c, colstart, colstart_n, n ? n + 1 : 0, "colstart")) return rc;
        if (int rc = check_optional(c, colind, colind_n, wcols, "colind")) return rc;
        if (int rc = check_optional(c, valstart, valstart_n, n ? n + 1 : 0, "valstart")) return rc;
        if (int rc = check_optional(c, val, val_n, wvals, "val")) return rc;
        *ncols = tcols;
        *nvals = tvals;
        // Separate positions for columns and values. With constraints of 2 columns and 1 value,
        // then 3 columns and no value, colstart becomes 0, 2, 5 and valstart 0, 1, 1; the equal
        // offsets mark the empty value list.
        int64_t pc = 0, pv = 0;
        for (int k = first; k <= last; ++k) {
            const GenCon &g = m.gencons[size_t(k)];
            if (contype) contype[k - first] = g.type;
            if (resultant) resultant[k - first] = g.resultant;
            if (colstart) colstart[k - first] = pc;
            if (valstart) valstart[k - first] = pv;
            for (int j : g.cols) {
                // The bound is tested along with the pointer, and pc moves on regardless, so
                // colstart keeps counting columns that did not fit.
                if (colind && pc < wcols) colind[pc] = j;
                ++pc;
            }
            for (double v : g.vals) {
                if (val && pv < wvals) val[pv] = v;
                ++pv;
            }
        }
        if (colstart && n) colstart[n] = tcols;
        if (valstart && n) valstart[n] = tvals;
        return ZLVO_OK;
    });
}

// ---- the array-size forms and the plain forms of the count-then-fill getters ------------------
//
// A plain form trusts the caller for the lengths its counts imply: one entry per entity of
// first..last (a start array one more), and the capacity for the entries; an array not given
// (NULL) is not wanted.

int ZLVOgetrows64_witharraysizes(ZLVOprob prob, int64_t *start, int64_t start_n, int *colind,
                                 int64_t colind_n, double *rowcoef, int64_t rowcoef_n,
                                 int64_t maxcoefs, int64_t *ncoefs, int first, int last) {
    return get_rows64(prob, "ZLVOgetrows64_witharraysizes", start, start_n, colind, colind_n,
                      rowcoef, rowcoef_n, maxcoefs, ncoefs, first, last);
}

// start may be NULL if just the entries are wanted, and colind or rowcoef likewise. A usual
// sequence is a call with maxcoefs 0 to read *ncoefs, then one with arrays of that size.
int ZLVOgetrows64(ZLVOprob prob, int64_t *start, int *colind, double *rowcoef, int64_t maxcoefs,
                  int64_t *ncoefs, int first, int last) {
    return plain_compressed(get_rows64, prob, "ZLVOgetrows64", start, colind, rowcoef, maxcoefs,
                            ncoefs, first, last);
}

int ZLVOgetcols64_witharraysizes(ZLVOprob prob, int64_t *start, int64_t start_n, int *rowind,
                                 int64_t rowind_n, double *colcoef, int64_t colcoef_n,
                                 int64_t maxcoefs, int64_t *ncoefs, int first, int last) {
    return get_cols64(prob, "ZLVOgetcols64_witharraysizes", start, start_n, rowind, rowind_n,
                      colcoef, colcoef_n, maxcoefs, ncoefs, first, last);
}

// Both the counting call and the filling call make the full pass over the rows described at
// get_cols64.
int ZLVOgetcols64(ZLVOprob prob, int64_t *start, int *rowind, double *colcoef, int64_t maxcoefs,
                  int64_t *ncoefs, int first, int last) {
    return plain_compressed(get_cols64, prob, "ZLVOgetcols64", start, rowind, colcoef, maxcoefs,
                            ncoefs, first, last);
}

int ZLVOgetmqobj64_witharraysizes(ZLVOprob prob, int64_t *start, int64_t start_n, int *colind,
                                  int64_t colind_n, double *coef, int64_t coef_n, int64_t maxcoefs,
                                  int64_t *ncoefs, int first, int last) {
    return get_mqobj64(prob, "ZLVOgetmqobj64_witharraysizes", start, start_n, colind, colind_n,
                       coef, coef_n, maxcoefs, ncoefs, first, last);
}

// To get the whole quadratic objective, the range must cover all columns; a narrower one leaves
// out terms whose smaller column lies outside.
int ZLVOgetmqobj64(ZLVOprob prob, int64_t *start, int *colind, double *coef, int64_t maxcoefs,
                   int64_t *ncoefs, int first, int last) {
    return plain_compressed(get_mqobj64, prob, "ZLVOgetmqobj64", start, colind, coef, maxcoefs,
                            ncoefs, first, last);
}

int ZLVOgetqrowqmatrix_witharraysizes(ZLVOprob prob, int row, int *start, int64_t start_n,
                                      int *colind, int64_t colind_n, double *coef, int64_t coef_n,
                                      int maxcoefs, int *ncoefs, int first, int last) {
    return get_qrowqmatrix(prob, "ZLVOgetqrowqmatrix_witharraysizes", row, start, start_n, colind,
                           colind_n, coef, coef_n, maxcoefs, ncoefs, first, last);
}

// plain_compressed knows no row argument, so a lambda binds row and presents the argument list it
// expects. maxcoefs and the offsets are int, which makes S int for the template.
int ZLVOgetqrowqmatrix(ZLVOprob prob, int row, int *start, int *colind, double *coef, int maxcoefs,
                       int *ncoefs, int first, int last) {
    auto get = [row](ZLVOprob h, const char *fn, int *st, int64_t st_n, int *ind, int64_t ind_n,
                     double *val, int64_t val_n, int max, int *count, int lo, int hi) {
        return get_qrowqmatrix(h, fn, row, st, st_n, ind, ind_n, val, val_n, max, count, lo, hi);
    };
    return plain_compressed(get, prob, "ZLVOgetqrowqmatrix", start, colind, coef, maxcoefs, ncoefs,
                            first, last);
}

int ZLVOgetpwlcons64_witharraysizes(ZLVOprob prob, int *col, int64_t col_n, int *resultant,
                                    int64_t resultant_n, int64_t *start, int64_t start_n,
                                    double *xval, int64_t xval_n, double *yval, int64_t yval_n,
                                    int64_t maxpoints, int64_t *npoints, int first, int last) {
    return get_pwlcons64(prob, "ZLVOgetpwlcons64_witharraysizes", col, col_n, resultant,
                         resultant_n, start, start_n, xval, xval_n, yval, yval_n, maxpoints,
                         npoints, first, last);
}

// Not a compressed list of pairs, so it can't go through plain_compressed and works out the
// implied sizes itself.
int ZLVOgetpwlcons64(ZLVOprob prob, int *col, int *resultant, int64_t *start, double *xval,
                     double *yval, int64_t maxpoints, int64_t *npoints, int first, int last) {
    // Computed before the problem or the range has been checked. That is fine for arbitrary
    // arguments, as range_len gives 0 for a reversed range and can't overflow; get_pwlcons64 makes
    // the range check afterwards.
    const int64_t n = range_len(first, last);
    return get_pwlcons64(prob, "ZLVOgetpwlcons64", col, given(col, n), resultant,
                         given(resultant, n), start, given(start, n + 1), xval,
                         given(xval, maxpoints), yval, given(yval, maxpoints), maxpoints, npoints,
                         first, last);
}

int ZLVOgetgencons64_witharraysizes(ZLVOprob prob, int *contype, int64_t contype_n, int *resultant,
                                    int64_t resultant_n, int64_t *colstart, int64_t colstart_n,
                                    int *colind, int64_t colind_n, int64_t maxcols, int64_t *ncols,
                                    int64_t *valstart, int64_t valstart_n, double *val,
                                    int64_t val_n, int64_t maxvals, int64_t *nvals, int first,
                                    int last) {
    return get_gencons64(prob, "ZLVOgetgencons64_witharraysizes", contype, contype_n, resultant,
                         resultant_n, colstart, colstart_n, colind, colind_n, maxcols, ncols,
                         valstart, valstart_n, val, val_n, maxvals, nvals, first, last);
}

// Each capacity doubles as the size of its own array: maxcols for colind, maxvals for val.
// Swapping them would let the check pass on the wrong length. The two start arrays are both taken
// as n + 1 entries long.
int ZLVOgetgencons64(ZLVOprob prob, int *contype, int *resultant, int64_t *colstart, int *colind,
                     int64_t maxcols, int64_t *ncols, int64_t *valstart, double *val,
                     int64_t maxvals, int64_t *nvals, int first, int last) {
    const int64_t n = range_len(first, last);
    return get_gencons64(prob, "ZLVOgetgencons64", contype, given(contype, n), resultant,
                         given(resultant, n), colstart, given(colstart, n + 1), colind,
                         given(colind, maxcols), maxcols, ncols, valstart, given(valstart, n + 1),
                         val, given(val, maxvals), maxvals, nvals, first, last);
}

}  // extern "C"
