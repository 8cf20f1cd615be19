// Row formulas and SLP coefficients: tokens and text in and out, evaluation at the current
// point.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

#include "api/nl_api.h"
#include "nonlinear/nl_model.h"

namespace zlvo {
namespace nl {

// Provides the C entry points that add, load, change, delete, read and evaluate row formulas and
// SLP coefficients. An entry point runs a lambda through with_prob or with_slp, which hands it an
// NlCtx and an error string, and the lambda usually passes the work to one of the helpers above
// it. Edits check indices and parse formulas before they touch the store x.s, then invalidate the
// results held in x.p. A row formula is the term stored under kNoColumn, so formulas and
// coefficients share add_terms and del_entries. Inside the helpers an array size of -1 means the
// caller gave none, which turns the length checks off.
int check_row(const Model &m, int row, std::string &err) {
    // Valid rows are 0 to nrows - 1, so a model without rows rejects every index: row 0 already
    // fails 0 >= 0.
    if (row < 0 || row >= m.nrows())
        return failf(err, ZLVO_RC_RANGE, "row %d out of range 0..%d", row, m.nrows() - 1);
    return ZLVO_OK;
}

// Makes no exception for kNoColumn, unlike check_coef_col, so it suits callers that need a real
// column. With 3 columns the valid range is 0..2.
int check_col(const Model &m, int col, std::string &err) {
    if (col < 0 || col >= m.ncols())
        return failf(err, ZLVO_RC_RANGE, "column %d out of range 0..%d", col, m.ncols() - 1);
    return ZLVO_OK;
}

// Column check for coefficient calls, where kNoColumn is a legal target: it addresses the row's
// own term instead of a column's coefficient.
int check_coef_col(const Model &m, int col, std::string &err) {
    // Must come before the range test, which knows nothing of the special value.
    if (col == kNoColumn) return ZLVO_OK;
    if (col < 0 || col >= m.ncols())
        return failf(err, ZLVO_RC_RANGE, "column %d out of range 0..%d (or %d for no column)", col,
                     m.ncols() - 1, kNoColumn);
    return ZLVO_OK;
}

// Checks that an array can supply n entries. A negative have means the size is unknown, so just
// the pointer is tested and the caller answers for the length. Example: have 3 with n 5 fails,
// have -1 with n 5 passes if p is not NULL.
int check_array(const char *name, const void *p, int64_t have, int64_t n, std::string &err) {
    // Nothing will be read or written when n is 0, so a NULL array is fine here; callers use this
    // for empty batches.
    if (n <= 0) return ZLVO_OK;
    if (!p) return failf(err, ZLVO_RC_INVALID, "NULL %s", name);
    if (have >= 0 && have < n)
        return failf(err, ZLVO_RC_INVALID, "%s has %lld entries, %lld needed", name,
                     (long long)have, (long long)n);
    return ZLVO_OK;
}

// Copies as many tokens as fit and reports the full count, so a caller can size its arrays first.
// With 7 tokens and maxtypes 4, four are written and ntypes becomes 7; a count above maxtypes is
// how truncation shows, as the return code is still ZLVO_OK.
int put_tokens(const Tokens &t, int maxtypes, int *ntypes, int *type, int64_t type_n,
               double *value, int64_t value_n, std::string &err) {
    if (maxtypes < 0) return failf(err, ZLVO_RC_INVALID, "negative capacity %d", maxtypes);
    // The size checks below use this clipped count, so arrays need to hold what is really written,
    // not maxtypes entries.
    int64_t n = std::min<int64_t>(maxtypes, int64_t(t.size()));
    // With both arrays NULL the call is a pure size query. With one of them given, the other is
    // required too, since check_array rejects the NULL one before anything is copied.
    if (n > 0 && (type || value)) {
        if (int rc = check_array("type", type, type_n, n, err)) return rc;
        if (int rc = check_array("value", value, value_n, n, err)) return rc;
        for (int64_t k = 0; k < n; ++k) type[k] = t[size_t(k)].type, value[k] = t[size_t(k)].value;
    }
    // Set to the untruncated count, and also on a size query.
    if (ntypes) *ntypes = int(t.size());
    return ZLVO_OK;
}

// Copies text into a buffer of maxbytes bytes including the terminator, and reports the full
// length without it. For a text of 6 characters and maxbytes 4, buf gets 3 characters and a zero
// byte, and nbytes becomes 6. A NULL buf or a maxbytes of 0 asks for the length alone.
int put_text(const std::string &s, char *buf, int maxbytes, int *nbytes, std::string &err) {
    if (maxbytes < 0) return failf(err, ZLVO_RC_INVALID, "negative buffer size %d", maxbytes);
    if (buf && maxbytes > 0) {
        // One byte is kept for the terminator. The enclosing test guarantees maxbytes >= 1, so the
        // subtraction cannot go below zero before the cast to size_t.
        size_t n = std::min(s.size(), size_t(maxbytes - 1));
        memcpy(buf, s.data(), n);
        buf[n] = '\0';
    }
    // The length is capped at INT32_MAX so that the conversion to int cannot overflow.
    if (nbytes) *nbytes = int(std::min<size_t>(s.size(), INT32_MAX));
    return ZLVO_OK;
}

namespace {

using FormulaPtr = std::shared_ptr<const Formula>;

// A batch of formulas: formula k starts at start[k] (or right after the end token of
// formula k-1 when start is NULL) and ends at its end token, within limit tokens. Formulas
// sharing a start are read once.
int read_batch(const NlCtx &x, int n, const int *start, int64_t start_n, int parsed,
               const int *type, const double *value, int64_t limit,
               std::vector<FormulaPtr> &out, std::string &err) {
    // A NULL start is allowed, so the needed count drops to 0 in that case and check_array accepts
    // it.
    if (int rc = check_array("formulastart", start, start_n, start ? n : 0, err)) return rc;
    // Both arrays are needed because token k is the pair type[k], value[k].
    if (n > 0 && (!type || !value)) return failf(err, ZLVO_RC_INVALID, "NULL token arrays");
    // A start array with its closing entry: that entry ends the tokens of the batch.
    if (start && start_n > n && (start[n] < 0 || start[n] > limit))
        return failf(err, ZLVO_RC_INVALID, "formulastart[%d] = %d outside 0..%lld", n, start[n],
                     (long long)limit);
    // Built once for the whole batch; the model is not changed while the batch is read.
    FormulaEnv env = x.env();
    // Maps a start position to the formula already read there. With start = {0, 0, 5}, formulas 0
    // and 1 hold the same shared object, which works because FormulaPtr points to a const Formula.
    std::map<int64_t, FormulaPtr> by_start;
    int64_t pos = 0;
    out.clear();
    for (int k = 0; k < n; ++k) {
        // Without a start array the position comes from the end of the previous formula, and 0 for
        // the first one.
        int64_t b = start ? start[k] : pos;
        // Start positions come from the caller, so they are tested before being used as an offset.
        // It also stops a batch without starts that asks for more formulas than the tokens hold:
        // once pos reaches limit, the next formula fails here.
        if (b < 0 || b >= limit)
            return failf(err, ZLVO_RC_INVALID, "formula %d starts at token %lld outside 0..%lld",
                         k, (long long)b, (long long)limit - 1);
        auto it = by_start.find(b);
        if (it != by_start.end()) {
            out.push_back(it->second);
        } else {
            auto f = std::make_shared<Formula>();
            std::string why;
            // The limit shrinks by b because the pointers move forward by b; with limit 20 and b
            // 15, at most 5 tokens belong to this formula.
            if (int rc = formula_from_tokens(type + b, value + b, limit - b, parsed, env, *f, why))
                return failf(err, rc, "formula %d: %s", k, why.c_str());
            // Stored only after a successful read, so the map holds complete formulas.
            by_start[b] = f;
            out.push_back(f);
        }
        // Finds where the next formula begins. If this one starts at token 0 and its end token is
        // token 3, pos becomes 4. With a start array this scan is not needed.
        if (!start) {
            int64_t e = b;
            while (type[e] != kTokEnd) ++e;  // found by the read above
            pos = e + 1;
        }
    }
    return ZLVO_OK;
}

// The limit of token arrays without a count: formulastart[n] when given, else none.
int64_t uncounted_limit(int n, const int *start) {
    // Reads the entry after the last formula, so in the forms without sizes a start array must
    // have n + 1 entries. For n = 2 and start = {0, 4, 9} the limit is 9. A closing entry of 0 or
    // less counts as not given, and the general cap applies.
    if (start && n > 0 && start[n] > 0) return start[n];
    return kMaxUncountedTokens;
}

// Adds (rows, cols, factors, formulas) after checking all of them. replace: every
// coefficient and row formula goes first (load forms); formulas_only: only row formulas go.
int add_terms(NlCtx &x, int n, const int *rowind, const int *colind, const double *factor,
              const std::vector<FormulaPtr> &f, bool clear_all, bool clear_formulas,
              std::string &err) {
    // First pass only checks. Nothing may be cleared or added until all entries have passed, so
    // that a bad entry at the end leaves the model as it was.
    for (int k = 0; k < n; ++k) {
        if (int rc = check_row(x.m, rowind[k], err)) return rc;
        if (colind)
            if (int rc = check_coef_col(x.m, colind[k], err)) return rc;
        // Rejects infinities and NaN before they can enter the model as a multiplier.
        if (factor && !std::isfinite(factor[k]))
            return failf(err, ZLVO_RC_INVALID, "factor %d is not a finite number", k);
    }
    // Clearing comes after the checks and before the additions; clearing later would remove the
    // new terms as well. With n = 0 it still takes place, so loading an empty batch empties the
    // store of what the flag covers.
    if (clear_all) x.s.clear_coefs();
    if (clear_formulas) x.s.clear_formulas();
    // A missing colind makes the entries row formulas, and a missing factor array means a factor
    // of 1.0. The formulas in f are shared, so entries with the same start point to one object.
    for (int k = 0; k < n; ++k)
        x.s.add_term(rowind[k], colind ? colind[k] : kNoColumn, factor ? factor[k] : 1.0, f[size_t(k)]);
    // Results computed for the earlier formulas no longer match the model. The same call follows
    // the other edits in these helpers.
    x.p.results.invalidate(true);
    return ZLVO_OK;
}

// Adds row formulas, or replaces the existing ones when load is true. All of the batch is parsed
// into f before add_terms sees it, so a syntax error in one formula changes nothing in the model.
int add_formulas(NlCtx &x, int nrows, const int *rowind, int64_t rowind_n, const int *start,
                 int64_t start_n, int parsed, const int *type, int64_t type_n,
                 const double *value, int64_t value_n, bool load, std::string &err) {
    if (nrows < 0) return failf(err, ZLVO_RC_INVALID, "negative row count %d", nrows);
    if (int rc = check_array("rowind", rowind, rowind_n, nrows, err)) return rc;
    // Start positions are compulsory here, unlike in add_coefs, where a NULL start means the
    // formulas follow one another.
    if (nrows > 0 && !start) return failf(err, ZLVO_RC_INVALID, "NULL formulastart");
    if (int rc = check_array("formulastart", start, start_n, nrows, err)) return rc;
    // Token counts must be real in this helper; it has no path for arrays of unknown length.
    if (type_n < 0 || value_n < 0) return failf(err, ZLVO_RC_INVALID, "negative token count");
    std::vector<FormulaPtr> f;
    // The shorter of the two arrays sets the limit, because a token needs an entry in both: sizes
    // 10 and 8 give 8 usable tokens.
    if (int rc = read_batch(x, nrows, start, start_n, parsed, type, value,
                            std::min(type_n, value_n), f, err))
        return rc;
    return add_terms(x, nrows, rowind, nullptr, nullptr, f, false, load, err);
}

// Common path of the sized and unsized coefficient calls, which differ in passing real sizes or
// -1. Checks the index arrays, works out how many tokens may be read, parses the batch, then lets
// add_terms change the model. A NULL start reads the formulas one after another.
int add_coefs(NlCtx &x, int n, const int *rowind, int64_t rowind_n, const int *colind,
              int64_t colind_n, const double *factor, int64_t factor_n, const int *start,
              int64_t start_n, int parsed, const int *type, int64_t type_n, const double *value,
              int64_t value_n, bool load, std::string &err) {
    // With load true the call still goes through to add_terms, so -1 clears the existing
    // coefficients just as 0 does.
    if (n == -1) n = 0;  // nothing to add
    if (n < 0) return failf(err, ZLVO_RC_INVALID, "negative coefficient count %d", n);
    if (int rc = check_array("rowind", rowind, rowind_n, n, err)) return rc;
    if (int rc = check_array("colind", colind, colind_n, n, err)) return rc;
    // A size of 0 is let through although n may be larger, because it means no factors were given;
    // -1 passes as an unknown size.
    if (factor && factor_n != 0)
        if (int rc = check_array("factor", factor, factor_n, n, err)) return rc;
    // Dropping the pointer makes add_terms use 1.0 for each entry instead of reading from an array
    // declared empty.
    if (factor_n == 0 && n > 0) factor = nullptr;
    int64_t limit = std::min(type_n, value_n);
    // Either size being negative makes the minimum meaningless, so the limit is taken from the
    // closing start entry or the general cap.
    if (type_n < 0 || value_n < 0) limit = uncounted_limit(n, start);
    // Applies when a size was given; -1 skips it. With n = 4, three start positions are refused,
    // as the fourth would be read past the array's end.
    if (start && start_n >= 0 && start_n < n)
        return failf(err, ZLVO_RC_INVALID, "formulastart has %lld entries, %d needed",
                     (long long)start_n, n);
    std::vector<FormulaPtr> f;
    if (int rc = read_batch(x, n, start, start_n, parsed, type, value, limit, f, err)) return rc;
    // Here load selects clear_all, while add_formulas passes its load as clear_formulas: loading
    // coefficients clears through clear_coefs, loading formulas through clear_formulas.
    return add_terms(x, n, rowind, colind, factor, f, load, false, err);
}

// Deletes listed entries: row formulas when formulas is true, with colind unused, otherwise
// coefficients by row and column. As in add_terms, all indices are checked before the first
// deletion, so a bad index deletes nothing.
int del_entries(NlCtx &x, int n, const int *rowind, const int *colind, bool formulas,
                std::string &err) {
    // The form for deleting all coefficients needs n = -1 and both arrays NULL. If an array is
    // given, -1 falls through to the negative count error, so a wrong count with real arrays
    // cannot wipe the model.
    if (n == -1 && !rowind && !colind && !formulas) {
        x.s.clear_coefs();
        x.p.results.invalidate(true);
        return ZLVO_OK;
    }
    if (n < 0) return failf(err, ZLVO_RC_INVALID, "negative count %d", n);
    if (n > 0 && (!rowind || (!formulas && !colind)))
        return failf(err, ZLVO_RC_INVALID, "NULL index arrays");
    for (int k = 0; k < n; ++k) {
        if (int rc = check_row(x.m, rowind[k], err)) return rc;
        if (!formulas)
            if (int rc = check_coef_col(x.m, colind[k], err)) return rc;
    }
    // A coefficient entry whose column is kNoColumn addresses the same term as a row formula
    // deletion.
    for (int k = 0; k < n; ++k) x.s.del_term(rowind[k], formulas ? kNoColumn : colind[k]);
    x.p.results.invalidate(true);
    return ZLVO_OK;
}

// Lists the row and column of the stored coefficients. The number written depends on the array
// sizes, but n gets the full number, so a caller can query with NULL arrays, allocate, and call
// again.
int get_coefs(NlCtx &x, int *n, int *rowind, int64_t rowind_n, int *colind, int64_t colind_n,
              std::string &err) {
    std::vector<std::pair<int, int>> e = x.s.entries();
    // Used as it stands when no sizes are given: the arrays must then have room for all entries.
    int64_t cap = int64_t(e.size());
    if (rowind_n >= 0 || colind_n >= 0) {
        // A NULL array sets no bound of its own. With 5 entries, rowind_n 3 and colind NULL, the
        // cap is min(3, 5) = 3, so three rows are written and n becomes 5.
        cap = std::min(rowind ? rowind_n : cap, colind ? colind_n : cap);
        // Catches one given array having a size while the other given array has -1.
        if (cap < 0) return failf(err, ZLVO_RC_INVALID, "negative array size");
    }
    for (int64_t k = 0; k < std::min<int64_t>(cap, int64_t(e.size())); ++k) {
        if (rowind) rowind[k] = e[size_t(k)].first;
        if (colind) colind[k] = e[size_t(k)].second;
    }
    if (n) *n = int(e.size());
    return ZLVO_OK;
}

// Replaces one coefficient (or R); factor NULL keeps the current factor (1.0 when new).
int chg_coef(NlCtx &x, int row, int col, const double *factor, FormulaPtr f, std::string &err) {
    // The checks come before the store is touched, so a bad row, column or factor leaves the old
    // coefficient in place.
    if (int rc = check_row(x.m, row, err)) return rc;
    if (int rc = check_coef_col(x.m, col, err)) return rc;
    if (factor && !std::isfinite(*factor))
        return failf(err, ZLVO_RC_INVALID, "factor is not a finite number");
    double fac = 1.0;
    if (factor) {
        fac = *factor;
    } else if (const Terms *t = x.s.terms(row, col)) {
        Formula dummy;
        x.s.folded(*t, fac, dummy);
    }
    // The kept factor had to be read before this call, which replaces the entry it came from.
    x.s.set_term(row, col, fac, std::move(f));
    x.p.results.invalidate(true);
    return ZLVO_OK;
}

// Parses the tokens first and then hands over to chg_coef, so a formula error is reported before a
// bad row or column, and in both cases the model is unchanged.
int chg_coef_tokens(NlCtx &x, int row, int col, const double *factor, int parsed,
                    const int *type, int64_t type_n, const double *value, int64_t value_n,
                    std::string &err) {
    auto f = std::make_shared<Formula>();
    // An unknown type size is passed on as -1; otherwise the shorter array limits the read, since
    // both are read in step.
    int64_t n = type_n < 0 ? -1 : std::min(type_n, value_n);
    if (int rc = formula_from_tokens(type, value, n, parsed, x.env(), *f, err)) return rc;
    return chg_coef(x, row, col, factor, f, err);
}

// Text counterpart of chg_coef_tokens, with the same order: parse first, then check the indices
// and replace the entry.
int chg_coef_text(NlCtx &x, int row, int col, const double *factor, const char *text,
                  std::string &err) {
    auto f = std::make_shared<Formula>();
    if (int rc = formula_from_text(text, x.env(), *f, err)) return rc;
    return chg_coef(x, row, col, factor, f, err);
}

// The factor and formula of a coefficient as reported (absent: factor 0, empty formula).
int coef_formula(NlCtx &x, int row, int col, double &factor, Formula &f, bool &present,
                 std::string &err) {
    if (int rc = check_row(x.m, row, err)) return rc;
    if (int rc = check_coef_col(x.m, col, err)) return rc;
    const Terms *t = x.s.terms(row, col);
    // Lets the caller tell an absent entry from a stored one, which factor and formula alone do
    // not do reliably.
    present = t != nullptr;
    // Defaults for an absent entry; folded overwrites them when there is one.
    factor = 0.0;
    f = Formula();
    if (t) x.s.folded(*t, factor, f);
    return ZLVO_OK;
}

// Returns the factor and the tokens of one coefficient, with the truncation rules of put_tokens.
int get_coef_tokens(NlCtx &x, int row, int col, double *factor, int parsed, int maxtypes,
                    int *ntypes, int *type, int64_t type_n, double *value, int64_t value_n,
                    std::string &err) {
    if (parsed != 0 && parsed != 1)
        return failf(err, ZLVO_RC_INVALID, "parsed must be 0 or 1, not %d", parsed);
    double fac;
    Formula f;
    bool present;
    if (int rc = coef_formula(x, row, col, fac, f, present, err)) return rc;
    Tokens t;
    // For an absent entry the list stays empty, so ntypes comes back as 0 together with factor 0.
    if (present) t = to_tokens(f, parsed);
    // Written before put_tokens runs, so the factor can already be set when a bad capacity or a
    // short array makes the call fail.
    if (factor) *factor = fac;
    return put_tokens(t, maxtypes, ntypes, type, type_n, value, value_n, err);
}

// An absent entry is not an error: the factor is 0 and the text is that of an empty formula.
int get_coef_text(NlCtx &x, int row, int col, double *factor, std::string &text,
                  std::string &err) {
    double fac;
    Formula f;
    bool present;
    if (int rc = coef_formula(x, row, col, fac, f, present, err)) return rc;
    if (factor) *factor = fac;
    text = to_text(f, x.env());
    return ZLVO_OK;
}

// Reads a row formula as tokens. No factor is returned, in line with the chg calls, which store
// row formulas with factor 1.0.
int get_formula(NlCtx &x, int row, int parsed, int maxtypes, int *ntypes, int *type,
                int64_t type_n, double *value, int64_t value_n, std::string &err) {
    if (int rc = check_row(x.m, row, err)) return rc;
    if (parsed != 0 && parsed != 1)
        return failf(err, ZLVO_RC_INVALID, "parsed must be 0 or 1, not %d", parsed);
    return put_tokens(to_tokens(x.s.row_formula(row), parsed), maxtypes, ntypes, type, type_n,
                      value, value_n, err);
}

// Replaces the row's formula. It goes in as the kNoColumn term with factor 1.0, and only after the
// row check and the parse have succeeded.
int chg_formula_tokens(NlCtx &x, int row, int parsed, const int *type, int64_t type_n,
                       const double *value, int64_t value_n, std::string &err) {
    if (int rc = check_row(x.m, row, err)) return rc;
    auto f = std::make_shared<Formula>();
    int64_t n = type_n < 0 ? -1 : std::min(type_n, value_n);
    if (int rc = formula_from_tokens(type, value, n, parsed, x.env(), *f, err)) return rc;
    x.s.set_term(row, kNoColumn, 1.0, f);
    x.p.results.invalidate(true);
    return ZLVO_OK;
}

// Value of a formula at the current point (runs user functions: the call holds the slot).
int eval_at_current(NlCtx &x, const Formula &f, double *result, std::string &err) {
    // Tested before evaluation, so no user function runs for a call that has nowhere to put its
    // answer.
    if (!result) return failf(err, ZLVO_RC_INVALID, "NULL result");
    std::vector<double> pt;
    current_point(x.p, pt);
    EvalScratch s;
    // The value goes to a local first, so the caller's variable keeps its old content when
    // evaluation fails.
    double v;
    if (int rc = evaluate(f, pt.data(), x.s.ufuncs, v, s, err)) return rc;
    *result = v;
    return ZLVO_OK;
}

// Evaluates a formula the caller supplies. It is parsed into a local object and is not added to
// the model, so no results are invalidated.
int eval_tokens(NlCtx &x, int parsed, const int *type, int64_t type_n, const double *value,
                int64_t value_n, double *result, std::string &err) {
    Formula f;
    int64_t n = type_n < 0 ? -1 : std::min(type_n, value_n);
    if (int rc = formula_from_tokens(type, value, n, parsed, x.env(), f, err)) return rc;
    return eval_at_current(x, f, result, err);
}

// Evaluates a stored coefficient, or the row's own term when col is kNoColumn, at the same current
// point eval_at_current uses. The store does the computing, so no formula has to be folded here
// first.
int eval_coef(NlCtx &x, int row, int col, double *result, std::string &err) {
    if (int rc = check_row(x.m, row, err)) return rc;
    if (int rc = check_coef_col(x.m, col, err)) return rc;
    if (!result) return failf(err, ZLVO_RC_INVALID, "NULL result");
    std::vector<double> pt;
    current_point(x.p, pt);
    EvalScratch s;
    return x.s.coef_value(row, col, pt.data(), *result, s, err);
}

}  // namespace
}  // namespace nl
}  // namespace zlvo

using namespace zlvo;
using namespace zlvo::nl;

extern "C" {

// ---- row formulas ---------------------------------------------------------------------------

int ZLVOnlpchgformula(ZLVOprob prob, int row, int parsed, const int *type, const double *value) {
    // This form has no array sizes and passes -1 for both, so the end of the formula must come
    // from the tokens themselves.
    return with_prob(prob, "ZLVOnlpchgformula", Access::ModelEdit, [&](NlCtx &x, std::string &e) {
        return chg_formula_tokens(x, row, parsed, type, -1, value, -1, e);
    });
}

int ZLVOnlpchgformula_witharraysizes(ZLVOprob prob, int row, int parsed, int *type,
                                     int64_t type_n, double *value, int64_t value_n) {
    return with_prob(prob, "ZLVOnlpchgformula_witharraysizes", Access::ModelEdit,
                     [&](NlCtx &x, std::string &e) {
                         // Negative sizes are refused because -1 has a meaning inside the helpers:
                         // it would switch off the limits this form exists to provide. The other
                         // sized forms guard against it for the same reason.
                         if (type_n < 0 || value_n < 0)
                             return failf(e, ZLVO_RC_INVALID, "negative token count");
                         return chg_formula_tokens(x, row, parsed, type, type_n, value, value_n, e);
                     });
}

int ZLVOnlpchgformulastr(ZLVOprob prob, int row, const char *formula) {
    return with_prob(prob, "ZLVOnlpchgformulastr", Access::ModelEdit,
                     [&](NlCtx &x, std::string &e) {
                         // Same steps and order as chg_formula_tokens, with text parsed in place
                         // of tokens: check, parse, store, invalidate.
                         if (int rc = check_row(x.m, row, e)) return rc;
                         auto f = std::make_shared<Formula>();
                         if (int rc = formula_from_text(formula, x.env(), *f, e)) return rc;
                         x.s.set_term(row, kNoColumn, 1.0, f);
                         x.p.results.invalidate(true);
                         return ZLVO_OK;
                     });
}

// Keeps the formulas already in the model and adds the new ones to them.
int ZLVOnlpaddformulas_witharraysizes(ZLVOprob prob, int nrows, int *rowind, int64_t rowind_n,
                                      int *formulastart, int64_t formulastart_n, int parsed,
                                      int *type, int64_t type_n, double *value, int64_t value_n) {
    return with_prob(prob, "ZLVOnlpaddformulas_witharraysizes", Access::ModelEdit,
                     [&](NlCtx &x, std::string &e) {
                         return add_formulas(x, nrows, rowind, rowind_n, formulastart,
                                             formulastart_n, parsed, type, type_n, value, value_n,
                                             false, e);
                     });
}

// Differs from the add form in its load flag: the existing row formulas are cleared once the new
// batch has been read and checked. With nrows 0 it removes them all.
int ZLVOnlploadformulas_witharraysizes(ZLVOprob prob, int nrows, int *rowind, int64_t rowind_n,
                                       int *formulastart, int64_t formulastart_n, int parsed,
                                       int *type, int64_t type_n, double *value, int64_t value_n) {
    return with_prob(prob, "ZLVOnlploadformulas_witharraysizes", Access::ModelEdit,
                     [&](NlCtx &x, std::string &e) {
                         return add_formulas(x, nrows, rowind, rowind_n, formulastart,
                                             formulastart_n, parsed, type, type_n, value, value_n,
                                             true, e);
                     });
}

int ZLVOnlpdelformulas_witharraysizes(ZLVOprob prob, int nrows, int *rowind, int64_t rowind_n) {
    return with_prob(prob, "ZLVOnlpdelformulas_witharraysizes", Access::ModelEdit,
                     [&](NlCtx &x, std::string &e) {
                         // Stops -1 from reaching del_entries, so there is no delete-all shorthand
                         // for row formulas.
                         if (nrows < 0) return failf(e, ZLVO_RC_INVALID, "negative row count");
                         if (int rc = check_array("rowind", rowind, rowind_n, nrows, e)) return rc;
                         return del_entries(x, nrows, rowind, nullptr, true, e);
                     });
}

int ZLVOnlpgetformula(ZLVOprob prob, int row, int parsed, int maxtypes, int *ntypes, int *type,
                      double *value) {
    // Pure access, as reading tokens neither edits the model nor runs user functions.
    return with_prob(prob, "ZLVOnlpgetformula", Access::Pure, [&](NlCtx &x, std::string &e) {
        return get_formula(x, row, parsed, maxtypes, ntypes, type, -1, value, -1, e);
    });
}

int ZLVOnlpgetformula_witharraysizes(ZLVOprob prob, int row, int parsed, int maxtypes,
                                     int *ntypes, int *type, int64_t type_n, double *value,
                                     int64_t value_n) {
    return with_prob(prob, "ZLVOnlpgetformula_witharraysizes", Access::Pure,
                     [&](NlCtx &x, std::string &e) {
                         if (type_n < 0 || value_n < 0)
                             return failf(e, ZLVO_RC_INVALID, "negative array size");
                         return get_formula(x, row, parsed, maxtypes, ntypes, type, type_n, value,
                                            value_n, e);
                     });
}

// Gives the row formula as text under the rules of put_text: maxbytes includes the terminator,
// nbytes does not.
int ZLVOnlpgetformulastr(ZLVOprob prob, int row, char *buf, int maxbytes, int *nbytes) {
    return with_prob(prob, "ZLVOnlpgetformulastr", Access::Pure, [&](NlCtx &x, std::string &e) {
        if (int rc = check_row(x.m, row, e)) return rc;
        return put_text(to_text(x.s.row_formula(row), x.env()), buf, maxbytes, nbytes, e);
    });
}

// Lists the rows that have a formula. With three such rows and rowind_n 2, two are written and
// nrows becomes 3; a size of 0 with a NULL rowind just counts.
int ZLVOnlpgetformularows_witharraysizes(ZLVOprob prob, int *nrows, int *rowind,
                                         int64_t rowind_n) {
    return with_prob(prob, "ZLVOnlpgetformularows_witharraysizes", Access::Pure,
                     [&](NlCtx &x, std::string &e) {
                         if (rowind_n < 0) return failf(e, ZLVO_RC_INVALID, "negative array size");
                         if (rowind_n > 0 && !rowind)
                             return failf(e, ZLVO_RC_INVALID, "NULL rowind of size %lld",
                                          (long long)rowind_n);
                         int64_t n = 0;
                         // The store's rows can also be there for their coefficients alone, so
                         // those with an empty formula are skipped.
                         for (const auto &r : x.s.rows())
                             if (!r.second.formula.empty()) {
                                 // Counting goes on past the end of the array, so that nrows
                                 // reports the number needed.
                                 if (n < rowind_n) rowind[n] = r.first;
                                 ++n;
                             }
                         if (nrows) *nrows = int(n);
                         return ZLVO_OK;
                     });
}

int ZLVOnlpevaluateformula_witharraysizes(ZLVOprob prob, int parsed, int *type, int64_t type_n,
                                          double *value, int64_t value_n, double *result) {
    // Evaluation may run user functions, hence CallOut access instead of the Pure access of the
    // read calls.
    return with_prob(prob, "ZLVOnlpevaluateformula_witharraysizes", Access::CallOut,
                     [&](NlCtx &x, std::string &e) {
                         if (type_n < 0 || value_n < 0)
                             return failf(e, ZLVO_RC_INVALID, "negative token count");
                         return eval_tokens(x, parsed, type, type_n, value, value_n, result, e);
                     });
}

int ZSLPevaluateformula(ZSLPprob slp, int parsed, const int *type, const double *value,
                        double *result) {
    return with_slp(slp, "ZSLPevaluateformula", Access::CallOut, [&](NlCtx &x, std::string &e) {
        return eval_tokens(x, parsed, type, -1, value, -1, result, e);
    });
}

// ---- SLP coefficients ---------------------------------------------------------------------------

int ZSLPaddcoefs(ZSLPprob slp, int n, const int *rowind, const int *colind, const double *factor,
                 const int *formulastart, int parsed, const int *type, const double *value) {
    // The -1 sizes select the unsized path of add_coefs. The token limit then comes from
    // formulastart[n] when that is positive, or else from the general cap.
    return with_slp(slp, "ZSLPaddcoefs", Access::ModelEdit, [&](NlCtx &x, std::string &e) {
        return add_coefs(x, n, rowind, -1, colind, -1, factor, -1, formulastart, -1, parsed, type,
                         -1, value, -1, false, e);
    });
}

// Same as ZSLPaddcoefs except that the old coefficients are cleared first; n = 0 or -1 leaves just
// the clearing.
int ZSLPloadcoefs(ZSLPprob slp, int n, const int *rowind, const int *colind, const double *factor,
                  const int *formulastart, int parsed, const int *type, const double *value) {
    return with_slp(slp, "ZSLPloadcoefs", Access::ModelEdit, [&](NlCtx &x, std::string &e) {
        return add_coefs(x, n, rowind, -1, colind, -1, factor, -1, formulastart, -1, parsed, type,
                         -1, value, -1, true, e);
    });
}

// The one deletion call here that lets n = -1 through, which with both arrays NULL deletes all
// coefficients.
int ZSLPdelcoefs(ZSLPprob slp, int n, const int *rowind, const int *colind) {
    return with_slp(slp, "ZSLPdelcoefs", Access::ModelEdit, [&](NlCtx &x, std::string &e) {
        return del_entries(x, n, rowind, colind, false, e);
    });
}

// No sizes are passed, so each non-NULL array must hold all entries. Call with NULL arrays first
// to learn the number.
int ZSLPgetcoefs(ZSLPprob slp, int *n, int *rowind, int *colind) {
    return with_slp(slp, "ZSLPgetcoefs", Access::Pure, [&](NlCtx &x, std::string &e) {
        return get_coefs(x, n, rowind, -1, colind, -1, e);
    });
}

int ZSLPchgcoef(ZSLPprob slp, int row, int col, const double *factor, int parsed, const int *type,
                const double *value) {
    return with_slp(slp, "ZSLPchgcoef", Access::ModelEdit, [&](NlCtx &x, std::string &e) {
        return chg_coef_tokens(x, row, col, factor, parsed, type, -1, value, -1, e);
    });
}

int ZSLPchgccoef(ZSLPprob slp, int row, int col, const double *factor, const char *formula) {
    return with_slp(slp, "ZSLPchgccoef", Access::ModelEdit, [&](NlCtx &x, std::string &e) {
        return chg_coef_text(x, row, col, factor, formula, e);
    });
}

// Has no length argument, so the return value carries the size needed when the text was cut.
int ZSLPgetccoef(ZSLPprob slp, int row, int col, double *factor, char *buf, int maxbytes) {
    // Lives outside the lambda because the lambda's own return value is the error code.
    int needed = 0;
    int rc = with_slp(slp, "ZSLPgetccoef", Access::Pure, [&](NlCtx &x, std::string &e) {
        if (maxbytes < 1 || maxbytes > 10000)
            return failf(e, ZLVO_RC_INVALID, "buffer size %d outside 1..10000", maxbytes);
        if (!buf) return failf(e, ZLVO_RC_INVALID, "NULL buffer");
        std::string text;
        if (int r = get_coef_text(x, row, col, factor, text, e)) return r;
        int len = 0;
        // The result can be ignored: put_text fails only for a negative size, and maxbytes is at
        // least 1 by now.
        put_text(text, buf, maxbytes, &len, e);
        // For a buffer of 10 bytes, a text of 9 characters fits with its terminator and needed
        // stays 0; a text of 12 gives 13.
        if (len > maxbytes - 1) needed = len + 1;
        return ZLVO_OK;
    });
    // A truncated text is still a success: the positive value is the size needed.
    return rc ? rc : needed;
}

int ZSLPgetcoefformula(ZSLPprob slp, int row, int col, double *factor, int parsed, int maxtypes,
                       int *ntypes, int *type, double *value) {
    return with_slp(slp, "ZSLPgetcoefformula", Access::Pure, [&](NlCtx &x, std::string &e) {
        return get_coef_tokens(x, row, col, factor, parsed, maxtypes, ntypes, type, -1, value, -1,
                               e);
    });
}

// Takes CallOut access because the coefficient's formula may call user functions.
int ZSLPevaluatecoef(ZSLPprob slp, int row, int col, double *value) {
    return with_slp(slp, "ZSLPevaluatecoef", Access::CallOut,
                    [&](NlCtx &x, std::string &e) { return eval_coef(x, row, col, value, e); });
}

namespace {

// The sized forms of adding and loading coefficients: the array sizes checked, then add_coefs.
int add_coefs_sized(ZLVOprob prob, const char *name, bool load, int n, int *rowind,
                    int64_t rowind_n, int *colind, int64_t colind_n, double *factor,
                    int64_t factor_n, int *formulastart, int64_t formulastart_n, int parsed,
                    int *type, int64_t type_n, double *value, int64_t value_n) {
    return with_prob(prob, name, Access::ModelEdit, [&](NlCtx &x, std::string &e) {
        // All sizes must be real here, so add_coefs does not take its path for unknown token
        // counts. A factor_n of 0 is allowed and gives factors of 1.0. The count n is left to
        // add_coefs, which treats -1 as 0.
        if (rowind_n < 0 || colind_n < 0 || factor_n < 0 || formulastart_n < 0 || type_n < 0 ||
            value_n < 0)
            return failf(e, ZLVO_RC_INVALID, "negative array size");
        return add_coefs(x, n, rowind, rowind_n, colind, colind_n, factor, factor_n,
                         formulastart, formulastart_n, parsed, type, type_n, value, value_n, load,
                         e);
    });
}

}  // namespace

// Keeps the existing coefficients; the load form below passes true and replaces them. The function
// name is handed on so that with_prob gets the name of the public call.
int ZLVOslpaddcoefs_witharraysizes(ZLVOprob prob, int n, int *rowind, int64_t rowind_n,
                                   int *colind, int64_t colind_n, double *factor, int64_t factor_n,
                                   int *formulastart, int64_t formulastart_n, int parsed,
                                   int *type, int64_t type_n, double *value, int64_t value_n) {
    return add_coefs_sized(prob, "ZLVOslpaddcoefs_witharraysizes", false, n, rowind, rowind_n,
                           colind, colind_n, factor, factor_n, formulastart, formulastart_n,
                           parsed, type, type_n, value, value_n);
}

int ZLVOslploadcoefs_witharraysizes(ZLVOprob prob, int n, int *rowind, int64_t rowind_n,
                                    int *colind, int64_t colind_n, double *factor,
                                    int64_t factor_n, int *formulastart, int64_t formulastart_n,
                                    int parsed, int *type, int64_t type_n, double *value,
                                    int64_t value_n) {
    return add_coefs_sized(prob, "ZLVOslploadcoefs_witharraysizes", true, n, rowind, rowind_n,
                           colind, colind_n, factor, factor_n, formulastart, formulastart_n,
                           parsed, type, type_n, value, value_n);
}

int ZLVOslpdelcoefs_witharraysizes(ZLVOprob prob, int n, int *rowind, int64_t rowind_n,
                                   int *colind, int64_t colind_n) {
    return with_prob(prob, "ZLVOslpdelcoefs_witharraysizes", Access::ModelEdit,
                     [&](NlCtx &x, std::string &e) {
                         // Unlike ZSLPdelcoefs, this form has no delete-all shorthand, since -1 is
                         // refused before del_entries can see it.
                         if (n < 0) return failf(e, ZLVO_RC_INVALID, "negative count %d", n);
                         if (int rc = check_array("rowind", rowind, rowind_n, n, e)) return rc;
                         if (int rc = check_array("colind", colind, colind_n, n, e)) return rc;
                         return del_entries(x, n, rowind, colind, false, e);
                     });
}

int ZLVOslpgetcoefs(ZLVOprob prob, int *n, int *rowind, int *colind) {
    return with_prob(prob, "ZLVOslpgetcoefs", Access::Pure, [&](NlCtx &x, std::string &e) {
        return get_coefs(x, n, rowind, -1, colind, -1, e);
    });
}

int ZLVOslpgetcoefs_witharraysizes(ZLVOprob prob, int *n, int *rowind, int64_t rowind_n,
                                   int *colind, int64_t colind_n) {
    return with_prob(prob, "ZLVOslpgetcoefs_witharraysizes", Access::Pure,
                     [&](NlCtx &x, std::string &e) {
                         if (rowind_n < 0 || colind_n < 0)
                             return failf(e, ZLVO_RC_INVALID, "negative array size");
                         // A size promises entries, so a NULL array with a positive size is an
                         // error, while NULL with size 0 means that column of the list is not
                         // wanted.
                         if ((rowind_n > 0 && !rowind) || (colind_n > 0 && !colind))
                             return failf(e, ZLVO_RC_INVALID, "NULL array with a size");
                         // If either array is left out, its size does not count in get_coefs. If
                         // both are, the call reports just the number of entries.
                         return get_coefs(x, n, rowind, rowind ? rowind_n : 0, colind,
                                          colind ? colind_n : 0, e);
                     });
}

// A NULL factor keeps the coefficient's present factor, or gives 1.0 to a new one, in this and the
// other two chgcoef forms below.
int ZLVOslpchgcoef(ZLVOprob prob, int row, int col, const double *factor, int parsed,
                   const int *type, const double *value) {
    return with_prob(prob, "ZLVOslpchgcoef", Access::ModelEdit, [&](NlCtx &x, std::string &e) {
        return chg_coef_tokens(x, row, col, factor, parsed, type, -1, value, -1, e);
    });
}

int ZLVOslpchgcoef_witharraysizes(ZLVOprob prob, int row, int col, const double *factor,
                                  int parsed, int *type, int64_t type_n, double *value,
                                  int64_t value_n) {
    return with_prob(prob, "ZLVOslpchgcoef_witharraysizes", Access::ModelEdit,
                     [&](NlCtx &x, std::string &e) {
                         if (type_n < 0 || value_n < 0)
                             return failf(e, ZLVO_RC_INVALID, "negative token count");
                         return chg_coef_tokens(x, row, col, factor, parsed, type, type_n, value,
                                                value_n, e);
                     });
}

int ZLVOslpchgcoefstr(ZLVOprob prob, int row, int col, const double *factor,
                      const char *formula) {
    return with_prob(prob, "ZLVOslpchgcoefstr", Access::ModelEdit, [&](NlCtx &x, std::string &e) {
        return chg_coef_text(x, row, col, factor, formula, e);
    });
}

// Reports the length through nbytes, so a truncated text returns ZLVO_OK and the caller compares
// nbytes with maxbytes - 1. ZSLPgetccoef reports the same case through its return value.
int ZLVOslpgetcoefstr(ZLVOprob prob, int row, int col, double *factor, char *buf, int maxbytes,
                      int *nbytes) {
    return with_prob(prob, "ZLVOslpgetcoefstr", Access::Pure, [&](NlCtx &x, std::string &e) {
        std::string text;
        if (int rc = get_coef_text(x, row, col, factor, text, e)) return rc;
        return put_text(text, buf, maxbytes, nbytes, e);
    });
}

// The arrays must hold maxtypes tokens, or all tokens if there are fewer, as no sizes are given to
// check them against.
int ZLVOslpgetcoefformula(ZLVOprob prob, int row, int col, double *factor, int parsed,
                          int maxtypes, int *ntypes, int *type, double *value) {
    return with_prob(prob, "ZLVOslpgetcoefformula", Access::Pure, [&](NlCtx &x, std::string &e) {
        return get_coef_tokens(x, row, col, factor, parsed, maxtypes, ntypes, type, -1, value, -1,
                               e);
    });
}

int ZLVOslpgetcoefformula_witharraysizes(ZLVOprob prob, int row, int col, double *factor,
                                         int parsed, int maxtypes, int *ntypes, int *type,
                                         int64_t type_n, double *value, int64_t value_n) {
    return with_prob(prob, "ZLVOslpgetcoefformula_witharraysizes", Access::Pure,
                     [&](NlCtx &x, std::string &e) {
                         // With real sizes, put_tokens refuses arrays shorter than the number of
                         // tokens it is about to write, even when maxtypes is larger than that
                         // number.
                         if (type_n < 0 || value_n < 0)
                             return failf(e, ZLVO_RC_INVALID, "negative array size");
                         return get_coef_tokens(x, row, col, factor, parsed, maxtypes, ntypes,
                                                type, type_n, value, value_n, e);
                     });
}

// Same evaluation as ZSLPevaluatecoef, reached through the problem handle instead of the SLP
// handle.
int ZLVOslpevaluatecoef(ZLVOprob prob, int row, int col, double *value) {
    return with_prob(prob, "ZLVOslpevaluatecoef", Access::CallOut,
                     [&](NlCtx &x, std::string &e) { return eval_coef(x, row, col, value, e); });
}

}  // extern "C"
