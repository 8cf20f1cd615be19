// The model store's PWL and general constraints, coefficient changes, row flags and the
// guidance kept for solves (directives, secure vectors, scaling, MIP starts).
#include <algorithm>
#include <cmath>
#include <map>

#include "internal.h"
#include "model.h"

namespace zlvo {
namespace {

// These codes are the values of GenCon::type. add_gencons accepts a type by testing
// kGenMax..kGenAbs as one range, so the codes must stay contiguous with these two at the ends.
constexpr int kGenMax = 0, kGenMin = 1, kGenAnd = 2, kGenOr = 3, kGenAbs = 4;

// End of segment k of n segments given by n offsets into total entries.
int64_t seg_end(int k, int n, int64_t total, const int64_t *start) {
    // The last segment ends at total, so exactly n offsets are read. With start = {0, 3} and total
    // = 5, segment 0 is 0..2 and segment 1 is 3..4.
    return k + 1 < n ? start[k + 1] : total;
}

// n offsets, non-decreasing within 0..total.
int check_offsets(int n, int64_t total, const int64_t *start, const char *what, std::string &err) {
    // Carrying the previous offset forward ensures that every segment later cut by seg_end has
    // begin <= end and stays within total. Equal neighbours pass, so a segment may be empty;
    // callers that need entries must check that themselves.
    int64_t prev = 0;
    for (int k = 0; k < n; ++k) {
        if (start[k] < prev || start[k] > total)
            return failf(err, ZLVO_RC_INVALID, "%s[%d] = %lld not within %lld..%lld", what, k,
                         (long long)start[k], (long long)prev, (long long)total);
        prev = start[k];
    }
    return ZLVO_OK;
}

// Distinct indices to delete: old -> new map over count entities.
int delete_map(int n, const int *idx, int count, const char *what, IndexMap &map,
               std::string &err) {
    if (n < 0) return failf(err, ZLVO_RC_INVALID, "negative %s count %d", what, n);
    if (n > 0 && !idx) return failf(err, ZLVO_RC_INVALID, "NULL %s index array", what);
    // 0 marks a kept entity until the numbering pass below, -1 a deleted one. A repeated index
    // just sets -1 again.
    map.assign(size_t(count), 0);
    for (int k = 0; k < n; ++k) {
        if (idx[k] < 0 || idx[k] >= count)
            return failf(err, ZLVO_RC_RANGE, "%s %d out of range 0..%d", what, idx[k], count - 1);
        map[size_t(idx[k])] = -1;
    }
    int next = 0;
    // Kept entities are numbered in their old order. Deleting index 1 of 4 gives {0, -1, 1, 2}.
    // Each element is visited once, so the new index 0 is not mistaken for the "kept" mark.
    for (auto &m : map)
        if (m == 0) m = next++;
    return ZLVO_OK;
}

// Works in place and keeps the order. Since the map numbers survivors in ascending order, the
// write position equals the new index. The map must cover all of v, as it is indexed without a
// check.
template <class T>
void compact(std::vector<T> &v, const IndexMap &map) {
    size_t w = 0;
    for (size_t i = 0; i < v.size(); ++i)
        if (map[i] >= 0) {
            // Before the first deletion both positions coincide; skipping that case avoids moving
            // an element onto itself, which could empty the vectors it holds.
            if (w != i) v[w] = std::move(v[i]);
            ++w;
        }
    v.resize(w);
}

// Renumbers a list of indices; deleted ones drop out.
void remap_list(std::vector<int> &v, const IndexMap &map) {
    size_t w = 0;
    // Writing while iterating works because w never passes the element being read, and i is
    // already a copy. Indices outside the map are dropped like deleted ones.
    for (int i : v)
        if (i >= 0 && size_t(i) < map.size() && map[size_t(i)] >= 0) v[w++] = map[size_t(i)];
    v.resize(w);
}

}  // namespace

void Guidance::remap_rows(const IndexMap &map) {
    remap_list(secure_rows, map);
    // Scaling exponents are compacted only when there is one per old row; a vector of another
    // length, such as an empty one, stays as it is.
    if (rowscale.size() == map.size()) compact(rowscale, map);
}

void Guidance::remap_cols(const IndexMap &map) {
    remap_list(secure_cols, map);
    if (colscale.size() == map.size()) compact(colscale, map);
    size_t w = 0;
    for (auto &d : dirs) {
        // A negative column denotes a set, which column deletions do not renumber, so such a
        // directive is kept unchanged here and left to remap_sets.
        if (d.col >= 0) {
            if (size_t(d.col) >= map.size() || map[size_t(d.col)] < 0) continue;
            d.col = map[size_t(d.col)];
        }
        dirs[w++] = d;
    }
    dirs.resize(w);
    for (auto &s : mipstarts) {
        if (s.cols.empty()) {
            // A dense start loses the values of the deleted columns.
            compact(s.vals, map);
            continue;
        }
        size_t k = 0;
        for (size_t i = 0; i < s.cols.size(); ++i) {
            // Stored columns index the map directly, so they must be valid in the numbering from
            // before the deletion. Columns and values are shifted together to keep the pairs
            // aligned.
            int j = map[size_t(s.cols[i])];
            if (j < 0) continue;
            s.cols[k] = j;
            s.vals[k] = s.vals[i];
            ++k;
        }
        s.cols.resize(k);
        s.vals.resize(k);
    }
}

void Guidance::remap_sets(const IndexMap &map) {
    size_t w = 0;
    for (auto &d : dirs) {
        if (d.col < 0) {
            // Set s is stored as column -(s + 1). Column -3 means set 2; if the map moves set 2 to
            // 1, the directive becomes column -2.
            const size_t set = size_t(-d.col - 1);
            if (set >= map.size() || map[set] < 0) continue;
            d.col = -map[set] - 1;
        }
        dirs[w++] = d;
    }
    dirs.resize(w);
}

int Model::add_pwlcons(int npwl, int64_t npoints, const int *col, const int *resultant,
                       const int64_t *start, const double *x, const double *y, std::string &err) {
    if (npwl < 0 || npoints < 0)
        return failf(err, ZLVO_RC_INVALID, "negative constraint or point count");
    if (npwl > 0 && (!col || !resultant || !start))
        return failf(err, ZLVO_RC_INVALID, "NULL column, resultant or start array");
    if (npoints > 0 && (!x || !y)) return failf(err, ZLVO_RC_INVALID, "NULL breakpoint arrays");
    if (int rc = check_offsets(npwl, npoints, start, "start", err)) return rc;
    // Constraints are built in this local vector and reach the model only after the last check, so
    // an error at any of them leaves the model unchanged.
    std::vector<PwlCon> nv(static_cast<size_t>(npwl));
    for (int k = 0; k < npwl; ++k) {
        for (int j : {col[k], resultant[k]})
            if (j < 0 || j >= ncols())
                return failf(err, ZLVO_RC_RANGE, "column %d of constraint %d out of range 0..%d",
                             j, k, ncols() - 1);
        PwlCon &c = nv[size_t(k)];
        c.col = col[k];
        c.resultant = resultant[k];
        const int64_t b = start[k], e = seg_end(k, npwl, npoints, start);
        if (e - b < 1)
            return failf(err, ZLVO_RC_INVALID, "constraint %d has no breakpoints", k);
        for (int64_t i = b; i < e; ++i) {
            // NaN needs its own test because comparing it with ZLVO_INFINITY yields false and
            // would let it through.
            if (std::isnan(x[i]) || std::isnan(y[i]) || std::fabs(x[i]) >= ZLVO_INFINITY ||
                std::fabs(y[i]) >= ZLVO_INFINITY)
                return failf(err, ZLVO_RC_INVALID, "breakpoint %lld is not a finite number",
                             (long long)i);
            // Equal neighbouring x values are accepted, which allows a vertical step. The i > b
            // test keeps a constraint's first point from being compared with the last point of the
            // one before.
            if (i > b && x[i] < x[i - 1])
                return failf(err, ZLVO_RC_INVALID,
                             "x values of constraint %d decrease at breakpoint %lld", k,
                             (long long)i);
            c.x.push_back(x[i]);
            c.y.push_back(y[i]);
        }
    }
    // Reserving first means a failed allocation here happens before any constraint has been
    // appended.
    pwls.reserve(pwls.size() + nv.size());
    for (auto &c : nv) pwls.push_back(std::move(c));
    // The name list must grow with pwls, because names are found by the same index.
    names[kNamePwl].append(nv.size());
    names_changed(kNamePwl);
    return ZLVO_OK;
}

int Model::del_pwlcons(int n, const int *idx, std::string &err) {
    IndexMap map;
    if (int rc = delete_map(n, idx, npwl(), "PWL constraint", map, err)) return rc;
    // One map drives both compactions, so each surviving constraint keeps its own name.
    compact(pwls, map);
    names[kNamePwl].compact(map);
    names_changed(kNamePwl);
    return ZLVO_OK;
}

int Model::add_gencons(int ncons, int64_t ncol, int64_t nval, const int *type, const int *resultant,
                       const int64_t *colstart, const int *colind, const int64_t *valstart,
                       const double *val, std::string &err) {
    if (ncons < 0 || ncol < 0 || nval < 0)
        return failf(err, ZLVO_RC_INVALID, "negative constraint, column or value count");
    if (ncons > 0 && (!type || !resultant))
        return failf(err, ZLVO_RC_INVALID, "NULL type or resultant array");
    if (ncol > 0 && (!colstart || !colind))
        return failf(err, ZLVO_RC_INVALID, "columns given without colstart/colind");
    if (nval > 0 && (!valstart || !val))
        return failf(err, ZLVO_RC_INVALID, "values given without valstart/val");
    // An offset array is checked even when its total is 0; all its offsets must then be 0.
    if (colstart)
        if (int rc = check_offsets(ncons, ncol, colstart, "colstart", err)) return rc;
    if (valstart)
        if (int rc = check_offsets(ncons, nval, valstart, "valstart", err)) return rc;
    std::vector<GenCon> nv(static_cast<size_t>(ncons));
    for (int k = 0; k < ncons; ++k) {
        GenCon &g = nv[size_t(k)];
        g.type = type[k];
        if (g.type < kGenMax || g.type > kGenAbs)
            return failf(err, ZLVO_RC_INVALID, "invalid type %d of general constraint %d", g.type,
                         k);
        if (resultant[k] < 0 || resultant[k] >= ncols())
            return failf(err, ZLVO_RC_RANGE, "resultant %d of constraint %d out of range 0..%d",
                         resultant[k], k, ncols() - 1);
        g.resultant = resultant[k];
        if (colstart)
            for (int64_t i = colstart[k]; i < seg_end(k, ncons, ncol, colstart); ++i) {
                if (colind[i] < 0 || colind[i] >= ncols())
                    return failf(err, ZLVO_RC_RANGE, "column %d at position %lld out of range 0..%d",
                                 colind[i], (long long)i, ncols() - 1);
                g.cols.push_back(colind[i]);
            }
        if (valstart)
            for (int64_t i = valstart[k]; i < seg_end(k, ncons, nval, valstart); ++i) {
                // Only NaN is refused; infinite constants are accepted here, unlike PWL
                // breakpoints.
                if (std::isnan(val[i]))
                    return failf(err, ZLVO_RC_INVALID, "NaN value at position %lld", (long long)i);
                g.vals.push_back(val[i]);
            }
        if (g.type == kGenAbs && (g.cols.size() != 1 || !g.vals.empty()))
            return failf(err, ZLVO_RC_INVALID,
                         "absolute-value constraint %d needs exactly one column and no values", k);
        if ((g.type == kGenAnd || g.type == kGenOr) && !g.vals.empty())
            return failf(err, ZLVO_RC_INVALID, "and/or constraint %d takes no values", k);
        // Constants alone are enough for max and min. And/or constraints were refused values
        // above, so for them this test demands at least one column.
        if (g.cols.empty() && g.vals.empty())
            return failf(err, ZLVO_RC_INVALID, "general constraint %d has no arguments", k);
    }
    gencons.reserve(gencons.size() + nv.size());
    for (auto &g : nv) gencons.push_back(std::move(g));
    names[kNameGenCons].append(nv.size());
    names_changed(kNameGenCons);
    return ZLVO_OK;
}

int Model::del_gencons(int n, const int *idx, std::string &err) {
    IndexMap map;
    if (int rc = delete_map(n, idx, ngencons(), "general constraint", map, err)) return rc;
    // delete_map has checked every index by now, so nothing can be refused once the compaction
    // starts.
    compact(gencons, map);
    names[kNameGenCons].compact(map);
    names_changed(kNameGenCons);
    return ZLVO_OK;
}

int Model::chg_mcoef(int64_t n, const int *rows, const int *cols, const double *vals,
                     std::string &err) {
    if (n < 0) return failf(err, ZLVO_RC_INVALID, "negative count %lld", (long long)n);
    if (n > 0 && (!rows || !cols || !vals))
        return failf(err, ZLVO_RC_INVALID, "NULL row, column or value array");
    // Last value per pair, then per row.
    std::map<std::pair<int, int>, double> last;
    for (int64_t k = 0; k < n; ++k) {
        if (rows[k] < 0 || rows[k] >= nrows())
            return failf(err, ZLVO_RC_RANGE, "row %d out of range 0..%d", rows[k], nrows() - 1);
        if (cols[k] < 0 || cols[k] >= ncols())
            return failf(err, ZLVO_RC_RANGE, "column %d out of range 0..%d", cols[k], ncols() - 1);
        if (std::isnan(vals[k]))
            return failf(err, ZLVO_RC_INVALID, "NaN coefficient at position %lld", (long long)k);
        if (std::fabs(vals[k]) >= ZLVO_INFINITY)
            return failf(err, ZLVO_RC_INVALID, "infinite coefficient %g at position %lld", vals[k],
                         (long long)k);
        // Overwriting makes the last value of a repeated pair win. The map's order by row, then
        // column, also groups the changes for the merge below, which starts only when the whole
        // input has passed.
        last[{rows[k], cols[k]}] = vals[k];
    }
    // Each row merged with its changes (both ascend by column).
    std::vector<int> ni;
    std::vector<double> nv;
    // The outer loop has no increment: the inner one advances the iterator past all changes of row
    // r, at least one each time.
    for (auto it = last.begin(); it != last.end();) {
        const int r = it->first.first;
        const RowView v = rowlin[size_t(r)];
        ni.clear(), nv.clear();
        size_t k = 0;
        for (; it != last.end() && it->first.first == r; ++it) {
            const int col = it->first.second;
            // Old entries left of the changed column are copied, an old entry in that column is
            // skipped, and the new value is added unless zero. A row with columns 1, 4, 7 and
            // changes 4 -> 0, 5 -> 2 ends with columns 1, 5, 7.
            for (; k < v.idx.size() && v.idx[k] < col; ++k)
                ni.push_back(v.idx[k]), nv.push_back(v.val[k]);
            if (k < v.idx.size() && v.idx[k] == col) ++k;
            if (it->second != 0.0) ni.push_back(col), nv.push_back(it->second);
        }
        // Old entries beyond the last changed column still have to be carried over, since
        // replace_row receives the complete row.
        for (; k < v.idx.size(); ++k) ni.push_back(v.idx[k]), nv.push_back(v.val[k]);
        rowlin.replace_row(size_t(r), ni.data(), nv.data(), ni.size());
    }
    return ZLVO_OK;
}

int Model::clear_rowflags(const int *flags, int64_t nflags, int first, int last,
                          std::string &err) {
    if (int rc = check_range(first, last, nrows(), "row", err)) return rc;
    if (last < first) return ZLVO_OK;
    // The count is computed in 64 bits, so last - first + 1 cannot overflow in the comparison.
    if (nflags != int64_t(last) - first + 1 || !flags)
        return failf(err, ZLVO_RC_INVALID, "%lld flag words for %d rows", (long long)nflags,
                     last - first + 1);
    // Indicator and quadratic bits describe the row and are not flags one can clear.
    const int clearable = kRowFlagModelCut | kRowFlagDelayed;
    for (int r = first; r <= last; ++r) {
        if (!rflags.has(size_t(r))) continue;
        int &f = rflags.at_mut(size_t(r));
        // Set bits in the caller's word are the ones to clear. With f = 3 and word 2, f becomes 1;
        // a word of 4 changes nothing, as the mask removes the indicator bit.
        f &= ~(flags[r - first] & clearable);
        // Dropping a zero word keeps the map to rows that still carry a flag; a row without an
        // entry reads as 0 anyway.
        if (f == 0) rflags.erase(size_t(r));
    }
    return ZLVO_OK;
}

}  // namespace zlvo
