// SLP variable records, initial values, step bounds, determining rows, delta types,
// cascading limits, derivative factors, tolerance sets, row settings, user functions, the
// nonlinear pointer attribute, interrupt and the SLP state actions of the store.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "api/nl_api.h"
#include "nonlinear/nl_model.h"

namespace zlvo {
namespace nl {
namespace {

// Bits of the vartype word of ZSLPgetvar.
constexpr int kVarTypeHasDelta = 1 << 1;
// ZSLPgetvar adds this bit when the record has an initial value, on top of whatever vartype word
// the caller stored.
constexpr int kVarTypeHasInitValue = 1 << 2;
constexpr int kVarTypeDetermined = 1 << 14;
// One bit for each tolerance in a set, all switched on: three entries would give (1 << 3) - 1 = 7.
// It is both the default status and the mask for a status supplied by a caller.
constexpr int kTolSetAll = (1 << kTolSetEntries) - 1;
// Reported by ZSLPgetdf for a column and row pair that has no stored factor. It is not written
// into the store.
constexpr double kDefaultDf = 1.0;
// Reported for a row with no weight of its own, which covers both a missing row record and one
// whose weight was withdrawn with NULL.
constexpr double kDefaultRowWeight = 1.0;
// Largest accepted delta type; the valid range is 0 to 3 with both ends included.
constexpr int kMaxDeltaType = 3;

// Column-info and row-info types (ZLVOslpgetcolinfo / ZLVOslpgetrowinfo).
enum ColInfo { kColDelta = 1, kColValue, kColStepBound, kColPenaltyDeltas, kColConverged,
               kColDetRow };
// Numbered from 1 like the column types. A type outside the list is not an error in row_info: the
// call succeeds and the info comes back with kind 0.
enum RowInfo { kRowPenaltyError = 1, kRowStatus, kRowWeight, kRowNumCoefs };

// Refuses NaN and both infinities. Step bounds, weights and tolerances pass through here too, so
// "no bound" cannot be expressed as an infinite value; it is expressed by leaving the field unset.
int check_finite(const char *what, double v, std::string &err) {
    if (!std::isfinite(v)) return failf(err, ZLVO_RC_INVALID, "%s is not a finite number", what);
    return ZLVO_OK;
}

// -1 means the column has no determining row and is accepted, which is also how an earlier setting
// is undone. Other values go through the normal row check.
int check_detrow(const Model &m, int row, std::string &err) {
    if (row == -1) return ZLVO_OK;
    return check_row(m, row, err);
}

int check_tolset(const NlStore &s, int t, std::string &err) {
    if (t == -1) return ZLVO_OK;
    // The sign is tested before the cast to size_t, which would turn a negative index into a huge
    // one. With no sets defined, -1 is the single value that passes.
    if (t < 0 || size_t(t) >= s.tolsets.size())
        return failf(err, ZLVO_RC_RANGE, "tolerance set %d out of range 0..%d", t,
                     int(s.tolsets.size()) - 1);
    return ZLVO_OK;
}

// Sets one double field of VarData for n columns (after checking all of them).
template <class Set>
int set_cols(NlCtx &x, int n, const int *colind, int64_t colind_n, const double *v,
             int64_t v_n, const char *what, Set set, std::string &err) {
    if (n < 0) return failf(err, ZLVO_RC_INVALID, "negative count %d", n);
    if (int rc = check_array("colind", colind, colind_n, n, err)) return rc;
    if (int rc = check_array(what, v, v_n, n, err)) return rc;
    // All entries are checked before the first is written, so a bad one near the end leaves the
    // store as it was. Merging the two loops would leave the columns before it already changed.
    for (int k = 0; k < n; ++k) {
        if (int rc = check_col(x.m, colind[k], err)) return rc;
        if (int rc = check_finite(what, v[k], err)) return rc;
    }
    // operator[] creates a record for a column that has none. The callers' setters do not touch
    // slpvar, so giving an initial value does not by itself mark the column as an SLP variable. If
    // a column is listed twice, the later value stays.
    for (int k = 0; k < n; ++k) set(x.s.vars[colind[k]], v[k]);
    return ZLVO_OK;
}

int set_detrows(NlCtx &x, int n, const int *colind, int64_t colind_n, const int *rowind,
                int64_t rowind_n, std::string &err) {
    if (n < 0) return failf(err, ZLVO_RC_INVALID, "negative count %d", n);
    if (int rc = check_array("colind", colind, colind_n, n, err)) return rc;
    if (int rc = check_array("rowind", rowind, rowind_n, n, err)) return rc;
    // Both arrays are checked in full before the write loop, as in set_cols. A row of -1 is valid
    // and removes the column's determining row.
    for (int k = 0; k < n; ++k) {
        if (int rc = check_col(x.m, colind[k], err)) return rc;
        if (int rc = check_detrow(x.m, rowind[k], err)) return rc;
    }
    for (int k = 0; k < n; ++k) x.s.vars[colind[k]].detrow = rowind[k];
    return ZLVO_OK;
}

int chg_deltatypes(NlCtx &x, int n, const int *colind, int64_t colind_n, const int *type,
                   int64_t type_n, const double *value, int64_t value_n, std::string &err) {
    if (n < 0) return failf(err, ZLVO_RC_INVALID, "negative count %d", n);
    if (int rc = check_array("colind", colind, colind_n, n, err)) return rc;
    if (int rc = check_array("deltatype", type, type_n, n, err)) return rc;
    // The values are optional: a NULL pointer or a declared size of 0 means none were given. The
    // unsized call passes -1, which is not 0, so its non-NULL pointer does count as given.
    if (value && value_n != 0)
        if (int rc = check_array("value", value, value_n, n, err)) return rc;
    for (int k = 0; k < n; ++k) {
        if (int rc = check_col(x.m, colind[k], err)) return rc;
        if (type[k] < 0 || type[k] > kMaxDeltaType)
            return failf(err, ZLVO_RC_INVALID, "delta type %d outside 0..%d", type[k],
                         kMaxDeltaType);
        // The finite test is needed beside value < 0 because NaN compares false and would pass.
        // Zero is allowed.
        if (value && value_n != 0 && (!std::isfinite(value[k]) || value[k] < 0))
            return failf(err, ZLVO_RC_INVALID, "delta value %g is not a non-negative number",
                         value[k]);
    }
    for (int k = 0; k < n; ++k) {
        VarData &v = x.s.vars[colind[k]];
        v.deltatype = type[k];
        // Without values the type changes and the stored delta value stays as it was, so a caller
        // who needs a matching value has to pass it in the same call.
        if (value && value_n != 0) v.deltavalue = value[k];
    }
    return ZLVO_OK;
}

int chg_cascadelimit(NlCtx &x, int col, int limit, std::string &err) {
    if (int rc = check_col(x.m, col, err)) return rc;
    // -1 is the lowest limit accepted; 0 and positive numbers have no upper bound here.
    if (limit < -1) return failf(err, ZLVO_RC_INVALID, "cascading limit %d below -1", limit);
    x.s.vars[col].cascadelimit = limit;
    return ZLVO_OK;
}

// Serves both ZSLPaddvars and ZSLPloadvars. With load false it merges into the existing records;
// with load true it replaces them. The optional arrays may each be NULL, which leaves that field
// as it stands in the record.
int add_vars(NlCtx &x, int n, const int *colind, const int *vartype, const int *detrow,
             const int *seqnum, const int *tolindex, const double *initvalue,
             const double *stepbound, bool load, std::string &err) {
    if (n < 0) return failf(err, ZLVO_RC_INVALID, "negative count %d", n);
    if (n > 0 && !colind) return failf(err, ZLVO_RC_INVALID, "NULL colind");
    for (int k = 0; k < n; ++k) {
        if (int rc = check_col(x.m, colind[k], err)) return rc;
        if (detrow)
            if (int rc = check_detrow(x.m, detrow[k], err)) return rc;
        if (tolindex)
            if (int rc = check_tolset(x.s, tolindex[k], err)) return rc;
        if (initvalue)
            if (int rc = check_finite("initial value", initvalue[k], err)) return rc;
        if (stepbound)
            if (int rc = check_finite("step bound", stepbound[k], err)) return rc;
    }
    // The clearing waits until the input has passed, so a failed load keeps the old records. It
    // drops whole records, including initial values and delta types set by other calls, and a load
    // with n 0 simply empties the store.
    if (load) x.s.vars.clear();
    for (int k = 0; k < n; ++k) {
        VarData &v = x.s.vars[colind[k]];
        // Being listed here makes a column an SLP variable even if the optional arrays are NULL;
        // ZSLPgetvar later shows this as the delta bit.
        v.slpvar = true;
        if (vartype) v.vartype = vartype[k];
        if (detrow) v.detrow = detrow[k];
        if (seqnum) v.seqnum = seqnum[k];
        if (tolindex) v.tolset = tolindex[k];
        // The has_ flag and the value are set together because a value of 0 is legitimate and
        // could not be told from "not given" by the number alone.
        if (initvalue) v.has_initvalue = true, v.initvalue = initvalue[k];
        if (stepbound) v.has_stepbound = true, v.stepbound = stepbound[k];
    }
    return ZLVO_OK;
}

int add_dfs(NlCtx &x, int n, const int *colind, const int *rowind, const double *value,
            bool load, std::string &err) {
    if (n < 0) return failf(err, ZLVO_RC_INVALID, "negative count %d", n);
    if (n > 0 && (!colind || !rowind || !value))
        return failf(err, ZLVO_RC_INVALID, "NULL arrays");
    for (int k = 0; k < n; ++k) {
        if (int rc = check_col(x.m, colind[k], err)) return rc;
        if (int rc = check_row(x.m, rowind[k], err)) return rc;
        if (int rc = check_finite("derivative factor", value[k], err)) return rc;
    }
    if (load) x.s.dfs.clear();
    // The key is column first, then row, the same order that ZSLPchgdf and ZSLPgetdf use; swapping
    // it would make the lookups miss. A pair given twice keeps its last value.
    for (int k = 0; k < n; ++k) x.s.dfs[{colind[k], rowind[k]}] = value[k];
    return ZLVO_OK;
}

int add_tolsets(NlCtx &x, int nsets, const double *tols, bool load, std::string &err) {
    if (nsets < 0) return failf(err, ZLVO_RC_INVALID, "negative count %d", nsets);
    if (nsets > 0 && !tols) return failf(err, ZLVO_RC_INVALID, "NULL tols");
    // The product is formed in 64 bits because nsets times the entries per set could overflow an
    // int for a large nsets.
    for (int64_t k = 0; k < int64_t(nsets) * kTolSetEntries; ++k)
        if (int rc = check_finite("tolerance", tols[k], err)) return rc;
    if (load) {
        x.s.tolsets.clear();
        // Variables refer to sets by position, so after the old list is gone an old index would
        // point at an unrelated new set or past the end. Each is reset to -1, no set, and the
        // caller has to assign sets again.
        for (auto &v : x.s.vars) v.second.tolset = -1;
    }
    // New sets go at the end in the order given, so with load false the existing indices stay
    // valid: adding 2 sets to 3 creates indices 3 and 4. The status of each has all bits on.
    for (int k = 0; k < nsets; ++k) {
        TolSet t;
        t.status = kTolSetAll;
        std::copy(tols + int64_t(k) * kTolSetEntries, tols + int64_t(k + 1) * kTolSetEntries,
                  t.tols.begin());
        x.s.tolsets.push_back(t);
    }
    return ZLVO_OK;
}

int del_tolsets(NlCtx &x, int n, const int *idx, std::string &err) {
    if (n < 0) return failf(err, ZLVO_RC_INVALID, "negative count %d", n);
    if (n > 0 && !idx) return failf(err, ZLVO_RC_INVALID, "NULL tolset");
    for (int k = 0; k < n; ++k)
        if (idx[k] < 0 || size_t(idx[k]) >= x.s.tolsets.size())
            return failf(err, ZLVO_RC_RANGE, "tolerance set %d out of range 0..%d", idx[k],
                         int(x.s.tolsets.size()) - 1);
    // Maps old positions to new ones. An entry starts at 0 for "keep", is set to -1 if deleted,
    // and the loop below replaces 0 by the new position. Listing a set twice merely writes -1
    // twice.
    std::vector<int> map(x.s.tolsets.size(), 0);
    for (int k = 0; k < n; ++k) map[size_t(idx[k])] = -1;
    std::vector<TolSet> kept;
    // Deleting set 1 out of 4 turns the map from 0, -1, 0, 0 into 0, -1, 1, 2. The new index is
    // taken before push_back, while kept.size() is still the position the set will get.
    for (size_t k = 0; k < map.size(); ++k)
        if (map[k] == 0) map[k] = int(kept.size()), kept.push_back(x.s.tolsets[k]);
    x.s.tolsets = std::move(kept);
    // Applies the map to the variables: one that used set 3 in that example now uses 2, and one
    // that used the deleted set gets -1. Those already at -1 are skipped, as -1 is no valid index
    // into the map.
    for (auto &v : x.s.vars)
        if (v.second.tolset >= 0) v.second.tolset = map[size_t(v.second.tolset)];
    return ZLVO_OK;
}

int chg_rowwt(NlCtx &x, int row, const double *w, std::string &err) {
    if (int rc = check_row(x.m, row, err)) return rc;
    if (w)
        if (int rc = check_finite("weight", *w, err)) return rc;
    RowSettings &r = x.s.rowset[row];
    // NULL withdraws the weight, so the row reads back the default of 1. That differs from a
    // weight of 0, which is stored with has_weight set and reads back as 0.
    r.has_weight = w != nullptr;
    r.weight = w ? *w : 0.0;
    return ZLVO_OK;
}

int get_rowwt(NlCtx &x, int row, double *w, std::string &err) {
    if (int rc = check_row(x.m, row, err)) return rc;
    if (!w) return failf(err, ZLVO_RC_INVALID, "NULL weight");
    // Uses find and not operator[], so that reading a row's weight does not add a record to the
    // store.
    auto it = x.s.rowset.find(row);
    *w = it != x.s.rowset.end() && it->second.has_weight ? it->second.weight : kDefaultRowWeight;
    return ZLVO_OK;
}

int chg_rowstatus(NlCtx &x, int row, const int *status, std::string &err) {
    if (int rc = check_row(x.m, row, err)) return rc;
    // NULL resets the status to 0, the same value a row without a record reports. The integer is
    // stored as given, with no check of its bits.
    x.s.rowset[row].status = status ? *status : 0;
    return ZLVO_OK;
}

int get_rowstatus(NlCtx &x, int row, int *status, std::string &err) {
    if (int rc = check_row(x.m, row, err)) return rc;
    if (!status) return failf(err, ZLVO_RC_INVALID, "NULL status");
    auto it = x.s.rowset.find(row);
    *status = it != x.s.rowset.end() ? it->second.status : 0;
    return ZLVO_OK;
}

void put_int(zo_alltypes *info, int v) {
    // The double is cleared before the integer is stored. In the other order, the zero could wipe
    // out the integer if the two members share storage.
    info->value.d = 0.0;
    info->value.i = v;
    // kind tells the reader which member to use: 1 for the integer, 2 for the double, and 0 from
    // the callers' own reset when there is no value.
    info->kind = 1;
}

void put_dbl(zo_alltypes *info, double v) {
    info->value.d = v;
    info->kind = 2;
}

int col_info(NlCtx &x, int type, int col, zo_alltypes *info, std::string &err) {
    if (int rc = check_col(x.m, col, err)) return rc;
    if (!info) return failf(err, ZLVO_RC_INVALID, "NULL info");
    // The info starts out as "no value". A case that finds nothing, or a type that is not listed,
    // leaves it so and the call still returns ZLVO_OK, so callers have to look at kind and not
    // only at the return code.
    info->value.d = 0.0;
    info->kind = 0;
    const SlpIterate &it = x.s.iterate;
    auto rec = x.s.vars.find(col);
    // A column without a record is normal and gives a NULL v, which the cases below test before
    // using it.
    const VarData *v = rec != x.s.vars.end() ? &rec->second : nullptr;
    size_t c = size_t(col);
    switch (type) {
        case kColDelta:
            if (it.valid && c < it.delta.size()) put_dbl(info, it.delta[c]);
            break;
        case kColValue:
            // The sources are tried from the most current to the least: the SLP iterate, the value
            // stored in the column's record, then the last solution. The size tests cover a column
            // index beyond the end of those vectors.
            if (it.valid && c < it.x.size()) put_dbl(info, it.x[c]);
            else if (v && v->has_value) put_dbl(info, v->value);
            else if (x.p.results.solavail && c < x.p.results.x.size())
                put_dbl(info, x.p.results.x[c]);
            break;
        case kColStepBound:
            // The bound the iterate holds comes before the one the user set. The initial step
            // bound is a separate field and is not reported here.
            if (it.valid && c < it.stepbound.size()) put_dbl(info, it.stepbound[c]);
            else if (v && v->has_stepbound) put_dbl(info, v->stepbound);
            break;
        case kColPenaltyDeltas:
            if (it.valid && c < it.penalty_delta_count.size())
                put_int(info, it.penalty_delta_count[c]);
            break;
        case kColConverged:
            // Falls back to the flag in the record, which ZSLPchgvar can set. A column with
            // neither iterate data nor a record gives kind 0, which is not the same as "not
            // converged".
            if (it.valid && c < it.converged.size()) put_int(info, it.converged[c]);
            else if (v) put_int(info, v->converged);
            break;
        case kColDetRow:
            if (v) put_int(info, v->detrow);
            break;
        default:
            break;
    }
    return ZLVO_OK;
}

int row_info(NlCtx &x, int type, int row, zo_alltypes *info, std::string &err) {
    if (int rc = check_row(x.m, row, err)) return rc;
    if (!info) return failf(err, ZLVO_RC_INVALID, "NULL info");
    info->value.d = 0.0;
    info->kind = 0;
    const SlpIterate &it = x.s.iterate;
    switch (type) {
        case kRowPenaltyError:
            if (it.valid && size_t(row) < it.penalty_error.size())
                put_dbl(info, it.penalty_error[size_t(row)]);
            break;
        case kRowStatus: {
            int st = 0;
            // The return code can be ignored: the row was checked at the top and the pointer is
            // not NULL, which are the two things get_rowstatus can refuse. The same holds for the
            // weight below.
            get_rowstatus(x, row, &st, err);
            put_int(info, st);
            break;
        }
        case kRowWeight: {
            double w = 0.0;
            get_rowwt(x, row, &w, err);
            put_dbl(info, w);
            break;
        }
        case kRowNumCoefs: {
            // A row missing from the store has no SLP coefficients and is reported as an integer
            // 0, not as "no value".
            auto r = x.s.rows().find(row);
            put_int(info, r == x.s.rows().end() ? 0 : int(r->second.coefs.size()));
            break;
        }
        default:
            break;
    }
    return ZLVO_OK;
}

int set_current_iv(NlCtx &x, std::string &err) {
    const SlpIterate &it = x.s.iterate;
    size_t n = size_t(x.m.ncols());
    const std::vector<double> *pt = nullptr;
    // The point must have exactly one entry per column. If columns were added or deleted since it
    // was computed, its indices could no longer be trusted to match, so it is passed over for the
    // next source.
    if (it.valid && it.x.size() == n) pt = &it.x;
    else if (x.p.results.solavail && x.p.results.x.size() == n) pt = &x.p.results.x;
    if (!pt) return failf(err, ZLVO_RC_NOTAVAIL, "no current solution");
    // Each column gets an initial value, so records are created even for columns that are purely
    // linear. Earlier initial values are overwritten, while slpvar and the other fields stay.
    for (size_t j = 0; j < n; ++j) {
        VarData &v = x.s.vars[int(j)];
        v.has_initvalue = true;
        v.initvalue = (*pt)[j];
    }
    return ZLVO_OK;
}

void set_state(NlCtx &x, int bits, bool on) {
    int &st = x.p.results.slpstate;
    // Sets or clears just the given bits and leaves the rest: with state 6 and bits 2, switching
    // off gives 4 and switching on keeps 6.
    st = on ? (st | bits) : (st & ~bits);
}

int reinitialize(NlCtx &x, std::string &) {
    // Drops the iterate, the penalty flag and the constructed bit, which are the products of
    // solving. The variable records, factors, tolerance sets and row settings are the user's input
    // and are kept.
    x.s.iterate = SlpIterate();
    x.s.fix_penalties = false;
    set_state(x, ZLVO_SLPSTATE_CONSTRUCTED, false);
    return ZLVO_OK;
}

int fix_penalties(NlCtx &x, int *status, std::string &) {
    x.s.fix_penalties = true;
    // The recorded penalty errors are zeroed if there is an iterate, so row information requested
    // afterwards shows 0 for them. The flag itself stays set until reinitialize clears it.
    if (x.s.iterate.valid)
        std::fill(x.s.iterate.penalty_error.begin(), x.s.iterate.penalty_error.end(), 0.0);
    if (status) *status = 0;
    return ZLVO_OK;
}

// Messages of the problem; the call holds the slot (message handlers may run).
int print_evalinfo(NlCtx &x, std::string &) {
    const SlpIterate &it = x.s.iterate;
    emit_message(x.p, 0, ZLVO_MSG_INFO,
                 format("Nonlinear evaluations: %lld, failed: %lld, SLP iterations: %d",
                        (long long)it.evaluations, (long long)it.eval_failures, it.iterations));
    int nuf = int(x.s.ufuncs.size());
    emit_message(x.p, 0, ZLVO_MSG_INFO,
                 format("Rows with formulas: %d, rows with SLP coefficients: %d, user "
                        "functions: %d",
                        x.s.n_formula_rows(), x.s.n_coef_rows(), nuf));
    return ZLVO_OK;
}

int print_memory(NlCtx &x, std::string &) {
    int64_t tokens = 0, nodes = 0, terms = 0;
    for (const auto &r : x.s.rows()) {
        // Adds up one term list and is used for both the row's formula and each of its
        // coefficients. One token more than the length of rpn is counted for each term.
        auto count = [&](const Terms &t) {
            for (const Term &k : t) {
                ++terms;
                tokens += int64_t(k.f->rpn.size()) + 1;
                nodes += int64_t(k.f->nodes.size());
            }
        };
        count(r.second.formula);
        for (const auto &c : r.second.coefs) count(c.second);
    }
    // An estimate from element sizes: tokens, nodes and variable records are counted, while
    // container overhead, tolerance sets and row settings are not. That is why the message says
    // "about".
    int64_t bytes = tokens * int64_t(sizeof(Token)) + nodes * int64_t(sizeof(Node)) +
                    int64_t(x.s.vars.size() * sizeof(VarData));
    emit_message(x.p, 0, ZLVO_MSG_INFO,
                 format("Nonlinear store: %lld formula terms, %lld tokens, %lld nodes, %zu SLP "
                        "variable records, %zu tolerance sets, about %lld bytes",
                        (long long)terms, (long long)tokens, (long long)nodes, x.s.vars.size(),
                        x.s.tolsets.size(), (long long)bytes));
    return ZLVO_OK;
}

int print_scaling(NlCtx &x, std::string &) {
    // The starting values make the first nonzero magnitude replace both: with 0.5, -20 and 0 the
    // result is lo 0.5, hi 20, a count of 2 and a ratio of 40.
    double lo = HUGE_VAL, hi = 0.0;
    int64_t n = 0;
    for (size_t i = 0; i < x.m.rowlin.size(); ++i)
        for (double v : x.m.rowlin[i].val)
            if (v != 0.0) lo = std::min(lo, std::fabs(v)), hi = std::max(hi, std::fabs(v)), ++n;
    // Coefficient factors are measured together with the linear entries. Zeros are skipped in both
    // loops, which keeps lo above 0 for the ratio printed at the end.
    for (const auto &r : x.s.rows())
        for (const auto &c : r.second.coefs)
            for (const Term &t : c.second)
                if (t.factor != 0.0)
                    lo = std::min(lo, std::fabs(t.factor)), hi = std::max(hi, std::fabs(t.factor)),
                    ++n;
    // Without this case lo would still be HUGE_VAL and hi 0, and the message would show a
    // meaningless range.
    if (n == 0)
        emit_message(x.p, 0, ZLVO_MSG_INFO, "Scaling: no coefficients");
    else
        emit_message(x.p, 0, ZLVO_MSG_INFO,
                     format("Scaling: %lld coefficients and factors, magnitudes %.3g to %.3g "
                            "(ratio %.3g); no scaling applied",
                            (long long)n, lo, hi, hi / lo));
    return ZLVO_OK;
}

int get_slpsol(NlCtx &x, double *xo, double *slack, double *duals, double *djs,
               std::string &err) {
    const SlpIterate &it = x.s.iterate;
    size_t nc = size_t(x.m.ncols()), nr = size_t(x.m.nrows());
    const Results &r = x.p.results;
    auto put = [](const std::vector<double> &v, size_t n, double *out) {
        // Copies only if the caller wants the vector and its length fits the model. An output
        // whose source has another length, such as duals that were not computed, is left untouched
        // although the call returns ZLVO_OK.
        if (out && v.size() == n) std::copy(v.begin(), v.end(), out);
    };
    // One source supplies the whole answer: the iterate if it has a point of the right length,
    // otherwise the last solution. The two are not mixed, so the vectors returned belong to the
    // same point.
    if (it.valid && it.x.size() == nc) {
        put(it.x, nc, xo), put(it.slack, nr, slack), put(it.duals, nr, duals);
        put(it.djs, nc, djs);
        return ZLVO_OK;
    }
    if (r.solavail && r.x.size() == nc) {
        put(r.x, nc, xo), put(r.slack, nr, slack);
        put(r.duals, nr, duals), put(r.djs, nc, djs);
        return ZLVO_OK;
    }
    return failf(err, ZLVO_RC_NOTAVAIL, "no SLP solution");
}

}  // namespace
}  // namespace nl
}  // namespace zlvo

using namespace zlvo;
using namespace zlvo::nl;

extern "C" {

// ---- SLP variables -------------------------------------------------------------------------

int ZSLPchgvar(ZSLPprob slp, int col, const int *detrow, const double *initstepbound,
               const double *stepbound, const double *penalty, const double *damp,
               const double *initvalue, const double *value, const int *tolset,
               const int *history, const int *converged, const int *vartype) {
    return with_slp(slp, "ZSLPchgvar", Access::ModelEdit, [&](NlCtx &x, std::string &e) {
        if (int rc = check_col(x.m, col, e)) return rc;
        // A NULL pointer means "leave this field alone" for each optional argument. The checks
        // come before the record is looked up, so a refused call does not create an empty one.
        if (detrow)
            if (int rc = check_detrow(x.m, *detrow, e)) return rc;
        if (tolset)
            if (int rc = check_tolset(x.s, *tolset, e)) return rc;
        // The table pairs each value with the name used in the error text. The integer arguments
        // history, converged and vartype are stored without a check.
        const std::pair<const char *, const double *> dbls[] = {
            {"initial step bound", initstepbound}, {"step bound", stepbound},
            {"penalty", penalty}, {"damping factor", damp}, {"initial value", initvalue},
            {"value", value}};
        for (const auto &d : dbls)
            if (d.second)
                if (int rc = check_finite(d.first, *d.second, e)) return rc;
        // Creates the record if the column has none, and the next line makes the column an SLP
        // variable even if the remaining arguments are NULL.
        VarData &v = x.s.vars[col];
        v.slpvar = true;
        if (detrow) v.detrow = *detrow;
        if (initstepbound) v.has_initstepbound = true, v.initstepbound = *initstepbound;
        if (stepbound) v.has_stepbound = true, v.stepbound = *stepbound;
        if (penalty) v.penalty = *penalty;
        if (damp) v.damp = *damp;
        if (initvalue) v.has_initvalue = true, v.initvalue = *initvalue;
        if (value) v.has_value = true, v.value = *value;
        if (tolset) v.tolset = *tolset;
        if (history) v.history = *history;
        if (converged) v.converged = *converged;
        if (vartype) v.vartype = *vartype;
        return ZLVO_OK;
    });
}

int ZSLPgetvar(ZSLPprob slp, int col, int *detrow, double *initstepbound, double *stepbound,
               double *penalty, double *damp, double *initvalue, double *value, int *tolset,
               int *history, int *converged, int *vartype, int *delta, int *penaltydelta,
               int *updaterow, double *oldvalue) {
    return with_slp(slp, "ZSLPgetvar", Access::Pure, [&](NlCtx &x, std::string &e) {
        if (int rc = check_col(x.m, col, e)) return rc;
        auto it = x.s.vars.find(col);
        // Works on a copy, with a default record standing in for a column that has none. Using
        // operator[] here would insert a record during a read.
        VarData v = it != x.s.vars.end() ? it->second : VarData();
        double cur = v.has_value ? v.value : 0.0;
        // The iterate's value takes precedence over the one stored by ZSLPchgvar. Without either,
        // the value is 0, so a returned 0 does not prove that a value was set.
        if (x.s.iterate.valid && size_t(col) < x.s.iterate.x.size())
            cur = x.s.iterate.x[size_t(col)];
        // The stored word is extended by what the record shows. With vartype 0, an SLP variable
        // with an initial value gives 2 + 4 = 6, and a determining row adds 16384 for 16390. The
        // extra bits are not written back to the record.
        int bits = v.vartype;
        if (v.slpvar) bits |= kVarTypeHasDelta;
        if (v.has_initvalue) bits |= kVarTypeHasInitValue;
        if (v.detrow >= 0) bits |= kVarTypeDetermined;
        if (detrow) *detrow = v.detrow;
        if (initstepbound) *initstepbound = v.initstepbound;
        if (stepbound) *stepbound = v.stepbound;
        if (penalty) *penalty = v.penalty;
        if (damp) *damp = v.damp;
        if (initvalue) *initvalue = v.initvalue;
        if (value) *value = cur;
        if (tolset) *tolset = v.tolset;
        if (history) *history = v.history;
        if (converged) *converged = v.converged;
        if (vartype) *vartype = bits;
        if (delta) *delta = -1;  // the linearization keeps no delta columns in the model
        if (penaltydelta) *penaltydelta = -1;
        if (updaterow) *updaterow = -1;
        if (oldvalue) *oldvalue = cur;
        return ZLVO_OK;
    });
}

int ZSLPaddvars(ZSLPprob slp, int n, const int *colind, const int *vartype, const int *detrow,
                const int *seqnum, const int *tolindex, const double *initvalue,
                const double *stepbound) {
    return with_slp(slp, "ZSLPaddvars", Access::ModelEdit, [&](NlCtx &x, std::string &e) {
        return add_vars(x, n, colind, vartype, detrow, seqnum, tolindex, initvalue, stepbound,
                        false, e);
    });
}

int ZSLPloadvars(ZSLPprob slp, int n, const int *colind, const int *vartype, const int *detrow,
                 const int *seqnum, const int *tolindex, const double *initvalue,
                 const double *stepbound) {
    return with_slp(slp, "ZSLPloadvars", Access::ModelEdit, [&](NlCtx &x, std::string &e) {
        return add_vars(x, n, colind, vartype, detrow, seqnum, tolindex, initvalue, stepbound,
                        true, e);
    });
}

int ZSLPdelvars(ZSLPprob slp, int n, const int *colind) {
    return with_slp(slp, "ZSLPdelvars", Access::ModelEdit, [&](NlCtx &x, std::string &e) {
        if (n < 0) return failf(e, ZLVO_RC_INVALID, "negative count %d", n);
        if (n > 0 && !colind) return failf(e, ZLVO_RC_INVALID, "NULL colind");
        for (int k = 0; k < n; ++k)
            if (int rc = check_col(x.m, colind[k], e)) return rc;
        // The columns remain in the model; just their records go, with all settings in them.
        // Erasing a column that has no record, or listing one twice, does nothing.
        for (int k = 0; k < n; ++k) x.s.vars.erase(colind[k]);
        return ZLVO_OK;
    });
}

int ZLVOnlpsetinitval(ZLVOprob prob, int n, const int *colind, const double *initval) {
    return with_prob(prob, "ZLVOnlpsetinitval", Access::ModelEdit, [&](NlCtx &x, std::string &e) {
        // -1 in place of a size says that the caller gave none, so the arrays are taken to hold n
        // entries.
        return set_cols(x, n, colind, -1, initval, -1, "initval",
                        [](VarData &v, double d) { v.has_initvalue = true, v.initvalue = d; }, e);
    });
}

int ZLVOnlpsetinitval_witharraysizes(ZLVOprob prob, int n, int *colind, int64_t colind_n,
                                     double *initval, int64_t initval_n) {
    return with_prob(prob, "ZLVOnlpsetinitval_witharraysizes", Access::ModelEdit,
                     [&](NlCtx &x, std::string &e) {
                         // Refused here because -1 is the internal mark for "size not given"; a
                         // caller's -1 passed through could be mistaken for it and switch the
                         // length check off.
                         if (colind_n < 0 || initval_n < 0)
                             return failf(e, ZLVO_RC_INVALID, "negative array size");
                         return set_cols(x, n, colind, colind_n, initval, initval_n, "initval",
                                         [](VarData &v, double d) {
                                             v.has_initvalue = true, v.initvalue = d;
                                         },
                                         e);
                     });
}

int ZLVOslpsetinitstepbounds_witharraysizes(ZLVOprob prob, int n, int *colind, int64_t colind_n,
                                            double *stepbound, int64_t stepbound_n) {
    return with_prob(prob, "ZLVOslpsetinitstepbounds_witharraysizes", Access::ModelEdit,
                     [&](NlCtx &x, std::string &e) {
                         if (colind_n < 0 || stepbound_n < 0)
                             return failf(e, ZLVO_RC_INVALID, "negative array size");
                         return set_cols(x, n, colind, colind_n, stepbound, stepbound_n,
                                         "stepbound",
                                         [](VarData &v, double d) {
                                             // Sets the initial step bound, which is a different
                                             // field from stepbound, the one written by
                                             // ZSLPaddvars and reported by the column information.
                                             v.has_initstepbound = true, v.initstepbound = d;
                                         },
                                         e);
                     });
}

int ZLVOslpsetdetrow_witharraysizes(ZLVOprob prob, int n, int *colind, int64_t colind_n,
                                    int *rowind, int64_t rowind_n) {
    return with_prob(prob, "ZLVOslpsetdetrow_witharraysizes", Access::ModelEdit,
                     [&](NlCtx &x, std::string &e) {
                         if (colind_n < 0 || rowind_n < 0)
                             return failf(e, ZLVO_RC_INVALID, "negative array size");
                         return set_detrows(x, n, colind, colind_n, rowind, rowind_n, e);
                     });
}

int ZLVOslpchgdeltatype_witharraysizes(ZLVOprob prob, int n, int *colind, int64_t colind_n,
                                       int *deltatype, int64_t deltatype_n, double *value,
                                       int64_t value_n) {
    return with_prob(prob, "ZLVOslpchgdeltatype_witharraysizes", Access::ModelEdit,
                     [&](NlCtx &x, std::string &e) {
                         // Negative sizes are stopped for the same reason as in the other sized
                         // calls. A value_n of 0 is allowed and means that the delta values are to
                         // stay unchanged.
                         if (colind_n < 0 || deltatype_n < 0 || value_n < 0)
                             return failf(e, ZLVO_RC_INVALID, "negative array size");
                         return chg_deltatypes(x, n, colind, colind_n, deltatype, deltatype_n,
                                               value, value_n, e);
                     });
}

int ZSLPchgdeltatype(ZSLPprob slp, int n, const int *colind, const int *deltatype,
                     const double *value) {
    return with_slp(slp, "ZSLPchgdeltatype", Access::ModelEdit, [&](NlCtx &x, std::string &e) {
        return chg_deltatypes(x, n, colind, -1, deltatype, -1, value, -1, e);
    });
}

int ZSLPchgcascadenlimit(ZSLPprob slp, int col, int limit) {
    return with_slp(slp, "ZSLPchgcascadenlimit", Access::ModelEdit,
                    [&](NlCtx &x, std::string &e) { return chg_cascadelimit(x, col, limit, e); });
}

int ZLVOslpchgcascadenlimit(ZLVOprob prob, int col, int limit) {
    return with_prob(prob, "ZLVOslpchgcascadenlimit", Access::ModelEdit,
                     [&](NlCtx &x, std::string &e) { return chg_cascadelimit(x, col, limit, e); });
}

// ---- derivative factors and tolerance sets ----------------------------------------------------

int ZSLPchgdf(ZSLPprob slp, int col, int row, double *value) {
    return with_slp(slp, "ZSLPchgdf", Access::ModelEdit, [&](NlCtx &x, std::string &e) {
        if (int rc = check_col(x.m, col, e)) return rc;
        if (int rc = check_row(x.m, row, e)) return rc;
        // NULL removes the stored factor, after which ZSLPgetdf reports 1 again. Removing one that
        // does not exist succeeds. A factor of 0 is a real value and is stored.
        if (!value) {
            x.s.dfs.erase({col, row});
            return ZLVO_OK;
        }
        if (int rc = check_finite("derivative factor", *value, e)) return rc;
        x.s.dfs[{col, row}] = *value;
        return ZLVO_OK;
    });
}

int ZSLPgetdf(ZSLPprob slp, int col, int row, double *value) {
    return with_slp(slp, "ZSLPgetdf", Access::Pure, [&](NlCtx &x, std::string &e) {
        if (int rc = check_col(x.m, col, e)) return rc;
        if (int rc = check_row(x.m, row, e)) return rc;
        if (!value) return failf(e, ZLVO_RC_INVALID, "NULL value");
        auto it = x.s.dfs.find({col, row});
        *value = it != x.s.dfs.end() ? it->second : kDefaultDf;
        return ZLVO_OK;
    });
}

int ZSLPadddfs(ZSLPprob slp, int n, const int *colind, const int *rowind, const double *value) {
    return with_slp(slp, "ZSLPadddfs", Access::ModelEdit, [&](NlCtx &x, std::string &e) {
        return add_dfs(x, n, colind, rowind, value, false, e);
    });
}

int ZSLPloaddfs(ZSLPprob slp, int n, const int *colind, const int *rowind, const double *value) {
    return with_slp(slp, "ZSLPloaddfs", Access::ModelEdit, [&](NlCtx &x, std::string &e) {
        return add_dfs(x, n, colind, rowind, value, true, e);
    });
}

int ZSLPchgtolset(ZSLPprob slp, int tolset, const int *status, const double *tols) {
    return with_slp(slp, "ZSLPchgtolset", Access::ModelEdit, [&](NlCtx &x, std::string &e) {
        // An index equal to the number of sets is allowed and appends: with 3 sets, 0 to 2
        // replace, 3 adds a new one and 4 is refused, so no gap can arise.
        if (tolset < 0 || size_t(tolset) > x.s.tolsets.size())
            return failf(e, ZLVO_RC_RANGE, "tolerance set %d out of range 0..%d", tolset,
                         int(x.s.tolsets.size()));
        if (!tols) return failf(e, ZLVO_RC_INVALID, "NULL tols");
        for (int k = 0; k < kTolSetEntries; ++k)
            if (int rc = check_finite("tolerance", tols[k], e)) return rc;
        TolSet t;
        // Bits beyond the entries of a set are masked off. A NULL status switches on all entries,
        // and does so for an existing set too, since the set is replaced as a whole and its old
        // status is not kept.
        t.status = status ? (*status & kTolSetAll) : kTolSetAll;
        std::copy(tols, tols + kTolSetEntries, t.tols.begin());
        if (size_t(tolset) == x.s.tolsets.size()) x.s.tolsets.push_back(t);
        else x.s.tolsets[size_t(tolset)] = t;
        return ZLVO_OK;
    });
}

int ZSLPgettolset(ZSLPprob slp, int tolset, int *status, double *tols) {
    return with_slp(slp, "ZSLPgettolset", Access::Pure, [&](NlCtx &x, std::string &e) {
        // Stricter than ZSLPchgtolset, because the position just past the end has nothing to read.
        if (tolset < 0 || size_t(tolset) >= x.s.tolsets.size())
            return failf(e, ZLVO_RC_RANGE, "tolerance set %d out of range 0..%d", tolset,
                         int(x.s.tolsets.size()) - 1);
        const TolSet &t = x.s.tolsets[size_t(tolset)];
        if (status) *status = t.status;
        if (tols) std::copy(t.tols.begin(), t.tols.end(), tols);
        return ZLVO_OK;
    });
}

int ZSLPaddtolsets(ZSLPprob slp, int nsets, const double *tols) {
    return with_slp(slp, "ZSLPaddtolsets", Access::ModelEdit, [&](NlCtx &x, std::string &e) {
        return add_tolsets(x, nsets, tols, false, e);
    });
}

int ZSLPloadtolsets(ZSLPprob slp, int nsets, const double *tols) {
    return with_slp(slp, "ZSLPloadtolsets", Access::ModelEdit, [&](NlCtx &x, std::string &e) {
        return add_tolsets(x, nsets, tols, true, e);
    });
}

int ZSLPdeltolsets(ZSLPprob slp, int n, const int *tolset) {
    return with_slp(slp, "ZSLPdeltolsets", Access::ModelEdit,
                    [&](NlCtx &x, std::string &e) { return del_tolsets(x, n, tolset, e); });
}

// ---- row settings and information -------------------------------------------------------------

int ZSLPchgrowwt(ZSLPprob slp, int row, const double *weight) {
    return with_slp(slp, "ZSLPchgrowwt", Access::ModelEdit,
                    [&](NlCtx &x, std::string &e) { return chg_rowwt(x, row, weight, e); });
}
int ZSLPgetrowwt(ZSLPprob slp, int row, double *weight) {
    return with_slp(slp, "ZSLPgetrowwt", Access::Pure,
                    [&](NlCtx &x, std::string &e) { return get_rowwt(x, row, weight, e); });
}
int ZLVOslpchgrowwt(ZLVOprob prob, int row, const double *weight) {
    return with_prob(prob, "ZLVOslpchgrowwt", Access::ModelEdit,
                     [&](NlCtx &x, std::string &e) { return chg_rowwt(x, row, weight, e); });
}
int ZLVOslpgetrowwt(ZLVOprob prob, int row, double *weight) {
    return with_prob(prob, "ZLVOslpgetrowwt", Access::Pure,
                     [&](NlCtx &x, std::string &e) { return get_rowwt(x, row, weight, e); });
}
int ZSLPchgrowstatus(ZSLPprob slp, int row, const int *status) {
    return with_slp(slp, "ZSLPchgrowstatus", Access::ModelEdit,
                    [&](NlCtx &x, std::string &e) { return chg_rowstatus(x, row, status, e); });
}
int ZSLPgetrowstatus(ZSLPprob slp, int row, int *status) {
    return with_slp(slp, "ZSLPgetrowstatus", Access::Pure,
                    [&](NlCtx &x, std::string &e) { return get_rowstatus(x, row, status, e); });
}
int ZLVOslpchgrowstatus(ZLVOprob prob, int row, const int *status) {
    return with_prob(prob, "ZLVOslpchgrowstatus", Access::ModelEdit,
                     [&](NlCtx &x, std::string &e) { return chg_rowstatus(x, row, status, e); });
}
int ZLVOslpgetrowstatus(ZLVOprob prob, int row, int *status) {
    return with_prob(prob, "ZLVOslpgetrowstatus", Access::Pure,
                     [&](NlCtx &x, std::string &e) { return get_rowstatus(x, row, status, e); });
}
int ZLVOslpgetcolinfo(ZLVOprob prob, int type, int col, zo_alltypes *info) {
    return with_prob(prob, "ZLVOslpgetcolinfo", Access::Pure,
                     [&](NlCtx &x, std::string &e) { return col_info(x, type, col, info, e); });
}
int ZLVOslpgetrowinfo(ZLVOprob prob, int type, int row, zo_alltypes *info) {
    return with_prob(prob, "ZLVOslpgetrowinfo", Access::Pure,
                     [&](NlCtx &x, std::string &e) { return row_info(x, type, row, info, e); });
}
int ZSLPgetcolinfo(ZSLPprob slp, int type, int col, zo_alltypes *info) {
    return with_slp(slp, "ZSLPgetcolinfo", Access::Pure,
                    [&](NlCtx &x, std::string &e) { return col_info(x, type, col, info, e); });
}
int ZSLPgetrowinfo(ZSLPprob slp, int type, int row, zo_alltypes *info) {
    return with_slp(slp, "ZSLPgetrowinfo", Access::Pure,
                    [&](NlCtx &x, std::string &e) { return row_info(x, type, row, info, e); });
}

// ---- user functions ---------------------------------------------------------------------------

int ZSLPadduserfunction(ZSLPprob slp, const char *name, int functype, int nargs, int nreturns,
                        int flags, void *fn, void *ctx, int *index) {
    return with_slp(slp, "ZSLPadduserfunction", Access::Pure, [&](NlCtx &x, std::string &e) {
        // The checks run before anything is stored, so a refused function leaves the list, the
        // names and the caller's index as they were.
        if (functype != kUserFuncValue && functype != kUserFuncDerivs)
            return failf(e, ZLVO_RC_INVALID, "function type %d is not %d or %d", functype,
                         kUserFuncValue, kUserFuncDerivs);
        if (nargs < 0) return failf(e, ZLVO_RC_INVALID, "negative argument count %d", nargs);
        if (nreturns != 1)
            return failf(e, ZLVO_RC_INVALID, "%d return values (only 1 is supported)", nreturns);
        if (flags != 0) return failf(e, ZLVO_RC_INVALID, "unknown flags %d", flags);
        if (!fn) return failf(e, ZLVO_RC_INVALID, "NULL function");
        if (!index) return failf(e, ZLVO_RC_INVALID, "NULL index");
        std::string nm = name ? name : "";
        if (nm.size() > ZLVO_MAXNAMELEN)
            return failf(e, ZLVO_RC_INVALID, "name of %zu bytes is longer than %d bytes",
                         nm.size(), ZLVO_MAXNAMELEN);
        std::vector<std::string> names = x.m.names[kNameUserFuncs].to_vector();
        // Function names are matched to functions by position. Bringing the list to the number of
        // existing functions, with empty names as padding, makes the new name land at the index
        // the new function is about to get.
        names.resize(x.s.ufuncs.size());
        names.push_back(nm);
        // ufuncs, owned and the model's names are parallel lists, so each has to grow by one entry
        // in this call. The index returned to the caller is the position in them.
        x.s.ufuncs.push_back(std::make_shared<UserFunc>(nm, functype, nargs, fn, ctx));
        x.s.owned.push_back(1);
        x.m.set_userfunc_names(std::move(names));
        *index = int(x.s.ufuncs.size()) - 1;
        return ZLVO_OK;
    });
}

int ZSLPsetfunctionerror(ZSLPprob slp) {
    SlpCall c(slp, "ZSLPsetfunctionerror", Access::Exempt);
    if (c.rc()) return c.rc();
    // The handle is used only to check the call. set_function_error takes no argument, so the mark
    // it leaves is not tied to the handle passed in.
    set_function_error();
    return ZLVO_OK;
}

// ---- handle access and interrupt --------------------------------------------------------------

int ZSLPgetptrattrib(ZSLPprob slp, int id, void **value) {
    SlpCall c(slp, "ZSLPgetptrattrib", Access::Exempt);
    if (c.rc()) return c.rc();
    if (!value) return c.fail(ZLVO_RC_INVALID, "NULL value");
    // One attribute is known here, the problem behind the SLP handle. For another id the caller's
    // pointer is left unwritten.
    if (id != ZLVO_PTRATTRIB_PROB) return c.fail(ZLVO_RC_INVALID, "unknown pointer attribute %d", id);
    *value = &c.prob();
    return ZLVO_OK;
}

int ZSLPinterrupt(ZSLPprob slp, int reason) {
    SlpCall c(slp, "ZSLPinterrupt", Access::Exempt);
    if (c.rc()) return c.rc();
    // The request goes to the target of the handle's problem, so an interrupt sent from a handle
    // that refers to another problem reaches the one whose interrupt_reason the solve reads.
    zo_prob_struct &p = *c.prob().target;
    // Only a running solve can be stopped; outside one the request has no effect.
    if (p.slot.load() != 0) p.interrupt_reason.store(reason == 0 ? ZLVO_STOP_USER : reason);
    return ZLVO_OK;
}

// ---- SLP state actions ------------------------------------------------------------------------

int ZLVOnlpprintevalinfo(ZLVOprob prob) {
    // print_evalinfo already has the signature that with_prob expects, so it is passed without a
    // lambda. CallOut access is used because the messages may run the user's handlers.
    return with_prob(prob, "ZLVOnlpprintevalinfo", Access::CallOut, print_evalinfo);
}
int ZSLPprintevalinfo(ZSLPprob slp) {
    return with_slp(slp, "ZSLPprintevalinfo", Access::CallOut, print_evalinfo);
}
int ZSLPprintmemory(ZSLPprob slp) {
    return with_slp(slp, "ZSLPprintmemory", Access::CallOut, print_memory);
}
int ZSLPscaling(ZSLPprob slp) {
    return with_slp(slp, "ZSLPscaling", Access::CallOut, print_scaling);
}
int ZLVOnlpsetcurrentiv(ZLVOprob prob) {
    return with_prob(prob, "ZLVOnlpsetcurrentiv", Access::ModelEdit, set_current_iv);
}
int ZSLPsetcurrentiv(ZSLPprob slp) {
    return with_slp(slp, "ZSLPsetcurrentiv", Access::ModelEdit, set_current_iv);
}
int ZLVOnlppostsolve(ZLVOprob prob) {
    return with_prob(prob, "ZLVOnlppostsolve", Access::ModelEdit, [](NlCtx &x, std::string &) {
        // Clears the presolved bit of the state word and leaves the iterate, the results and the
        // other bits alone.
        set_state(x, ZLVO_SLPSTATE_PRESOLVED, false);
        return ZLVO_OK;
    });
}
int ZSLPpostsolve(ZSLPprob slp) {
    return with_slp(slp, "ZSLPpostsolve", Access::ModelEdit, [](NlCtx &x, std::string &) {
        set_state(x, ZLVO_SLPSTATE_PRESOLVED, false);
        return ZLVO_OK;
    });
}
int ZSLPpresolve(ZSLPprob slp) {
    return with_slp(slp, "ZSLPpresolve", Access::ModelEdit, [](NlCtx &x, std::string &) {
        set_state(x, ZLVO_SLPSTATE_PRESOLVED, true);
        return ZLVO_OK;
    });
}
int ZLVOslpreinitialize(ZLVOprob prob) {
    return with_prob(prob, "ZLVOslpreinitialize", Access::ModelEdit, reinitialize);
}
int ZSLPreinitialize(ZSLPprob slp) {
    return with_slp(slp, "ZSLPreinitialize", Access::ModelEdit, reinitialize);
}
int ZLVOslpunconstruct(ZLVOprob prob) {
    return with_prob(prob, "ZLVOslpunconstruct", Access::ModelEdit, [](NlCtx &x, std::string &) {
        // Clears just the constructed bit. The iterate and the penalty flag survive, unlike with
        // ZLVOslpreinitialize, which drops them as well.
        set_state(x, ZLVO_SLPSTATE_CONSTRUCTED, false);
        return ZLVO_OK;
    });
}
int ZSLPunconstruct(ZSLPprob slp) {
    return with_slp(slp, "ZSLPunconstruct", Access::ModelEdit, [](NlCtx &x, std::string &) {
        set_state(x, ZLVO_SLPSTATE_CONSTRUCTED, false);
        return ZLVO_OK;
    });
}
int ZLVOslpfixpenalties(ZLVOprob prob, int *status) {
    return with_prob(prob, "ZLVOslpfixpenalties", Access::ModelEdit,
                     [&](NlCtx &x, std::string &e) { return fix_penalties(x, status, e); });
}
int ZSLPfixpenalties(ZSLPprob slp, int *status) {
    return with_slp(slp, "ZSLPfixpenalties", Access::ModelEdit,
                    [&](NlCtx &x, std::string &e) { return fix_penalties(x, status, e); });
}
int ZSLPgetslpsol(ZSLPprob slp, double *x, double *slack, double *duals, double *djs) {
    // The context is named c here because x is already the caller's output array for the column
    // values.
    return with_slp(slp, "ZSLPgetslpsol", Access::Pure, [&](NlCtx &c, std::string &e) {
        return get_slpsol(c, x, slack, duals, djs, e);
    });
}

}  // extern "C"
