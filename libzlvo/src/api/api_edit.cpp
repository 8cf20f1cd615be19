// Model edits in their _witharraysizes forms (and the plain forms of the constructs only this
// file implements): each array's element count is checked against the count of the call
// before the store reads it, then one member of the model store makes the change.
#include <new>

#include "api/model_edit.h"
#include "internal.h"
#include "nonlinear/nl_hooks.h"

namespace zlvo {
namespace {

// An array of which the call reads `n` elements. Optional arrays may be absent (NULL, 0).
template <class T>
int need(ProbCall &c, const char *name, const T *p, int64_t have, int64_t n, bool optional) {
    // The tests run from malformed to merely short: a negative size, then a NULL pointer with a
    // positive size, then an absent optional array, and last the length. A NULL pointer with size
    // 0 therefore passes when the array is optional or when n is 0.
    if (have < 0) return c.fail(ZLVO_RC_INVALID, "negative size %lld of %s", (long long)have, name);
    if (have > 0 && !p)
        return c.fail(ZLVO_RC_INVALID, "NULL %s with size %lld", name, (long long)have);
    // Optional means wholly absent, not partly filled: with n 5, size 0 is accepted but size 3
    // falls through to the next test and is refused. Sizes above n are fine.
    if (optional && have == 0) return ZLVO_OK;
    if (have < n)
        return c.fail(ZLVO_RC_INVALID, "%s has %lld entries, %lld needed", name, (long long)have,
                      (long long)n);
    return ZLVO_OK;
}

// A start array of n (or n+1) offsets; required when there are coefficients.
int need_start(ProbCall &c, const int64_t *start, int64_t have, int n, int64_t ncoefs) {
    // Only n offsets are demanded, so callers may leave out a closing end offset; a longer array
    // passes too. With no coefficients the array may be absent altogether, even when n is
    // positive.
    return need(c, "start", start, have, n, ncoefs == 0);
}

// Gives the store NULL for an array declared with size 0. need() accepts a non-NULL pointer with
// size 0 when the array is optional, and without this conversion the store could take that pointer
// for a filled array and read past it.
template <class T>
T *or_null(T *p, int64_t have) {
    return have > 0 ? p : nullptr;
}

// The count of a call (n) must not be negative.
int need_count(ProbCall &c, int64_t n) {
    // Must run before need() for the same count, because a negative n would pass the length test
    // there: any size of 0 or more is at least n.
    if (n < 0) return c.fail(ZLVO_RC_INVALID, "negative count %lld", (long long)n);
    return ZLVO_OK;
}

}  // namespace
}  // namespace zlvo

using namespace zlvo;

extern "C" {

// ---- rows, columns, sets ------------------------------------------------------------------

int ZLVOaddrows64_witharraysizes(ZLVOprob prob, int nrows, int64_t ncoefs, char *rowtype,
                                 int64_t rowtype_n, double *rhs, int64_t rhs_n, double *rng,
                                 int64_t rng_n, int64_t *start, int64_t start_n, int *colind,
                                 int64_t colind_n, double *rowcoef, int64_t rowcoef_n) {
    // The constructor opens the call under the edit rules, and c.rc() is tested before any need(),
    // so a refused call returns its own code rather than an array error.
    ProbCall c(prob, "ZLVOaddrows64_witharraysizes", Access::ModelEdit);
    if (c.rc()) return c.rc();
    // The || chain stops at the first failure, so the recorded message names the first bad
    // argument. Row types, right-hand sides and ranges may be absent, but colind and rowcoef are
    // required once ncoefs is positive. For 2 rows and 5 coefficients, start needs 2 entries and
    // the coefficient arrays 5 each.
    if (need_count(c, nrows) || need_count(c, ncoefs) ||
        need(c, "rowtype", rowtype, rowtype_n, nrows, true) ||
        need(c, "rhs", rhs, rhs_n, nrows, true) || need(c, "rng", rng, rng_n, nrows, true) ||
        need_start(c, start, start_n, nrows, ncoefs) ||
        need(c, "colind", colind, colind_n, ncoefs, ncoefs == 0) ||
        need(c, "rowcoef", rowcoef, rowcoef_n, ncoefs, ncoefs == 0))
        return ZLVO_RC_INVALID;  // need() recorded the error
    // The model is touched only inside this lambda, after all sizes have passed. Its return code
    // and the text in err go back through model_edit. The lambda captures by reference, which
    // relies on it being run before this function returns.
    return model_edit(c, false, [&](Model &m, std::string &err) {
        return m.add_rows(nrows, ncoefs, or_null(rowtype, rowtype_n), or_null(rhs, rhs_n),
                          or_null(rng, rng_n), or_null(start, start_n), or_null(colind, colind_n),
                          or_null(rowcoef, rowcoef_n), env_checked(), err);
    });
}

int ZLVOaddcols64_witharraysizes(ZLVOprob prob, int ncols, int64_t ncoefs, double *objcoef,
                                 int64_t objcoef_n, int64_t *start, int64_t start_n, int *rowind,
                                 int64_t rowind_n, double *rowcoef, int64_t rowcoef_n, double *lb,
                                 int64_t lb_n, double *ub, int64_t ub_n) {
    ProbCall c(prob, "ZLVOaddcols64_witharraysizes", Access::ModelEdit);
    if (c.rc()) return c.rc();
    // The objective and both bound arrays are optional and are sized by ncols; rowind and rowcoef
    // are sized by ncoefs. Columns without coefficients can thus be added with start, rowind and
    // rowcoef all absent.
    if (need_count(c, ncols) || need_count(c, ncoefs) ||
        need(c, "objcoef", objcoef, objcoef_n, ncols, true) ||
        need_start(c, start, start_n, ncols, ncoefs) ||
        need(c, "rowind", rowind, rowind_n, ncoefs, ncoefs == 0) ||
        need(c, "rowcoef", rowcoef, rowcoef_n, ncoefs, ncoefs == 0) ||
        need(c, "lb", lb, lb_n, ncols, true) || need(c, "ub", ub, ub_n, ncols, true))
        return ZLVO_RC_INVALID;  // need() recorded the error
    return model_edit(c, false, [&](Model &m, std::string &err) {
        return m.add_cols(ncols, ncoefs, or_null(objcoef, objcoef_n), or_null(start, start_n),
                          or_null(rowind, rowind_n), or_null(rowcoef, rowcoef_n), or_null(lb, lb_n),
                          or_null(ub, ub_n), env_checked(), err);
    });
}

int ZLVOaddsets64_witharraysizes(ZLVOprob prob, int nsets, int64_t ncoefs, char *settype,
                                 int64_t settype_n, int64_t *start, int64_t start_n, int *colind,
                                 int64_t colind_n, double *refval, int64_t refval_n) {
    ProbCall c(prob, "ZLVOaddsets64_witharraysizes", Access::ModelEdit);
    if (c.rc()) return c.rc();
    // Unlike the row types in ZLVOaddrows64_witharraysizes, settype has no default here: it is
    // required whenever nsets is positive. Each coefficient also needs its refval.
    if (need_count(c, nsets) || need_count(c, ncoefs) ||
        need(c, "settype", settype, settype_n, nsets, nsets == 0) ||
        need_start(c, start, start_n, nsets, ncoefs) ||
        need(c, "colind", colind, colind_n, ncoefs, ncoefs == 0) ||
        need(c, "refval", refval, refval_n, ncoefs, ncoefs == 0))
        return ZLVO_RC_INVALID;  // need() recorded the error
    // Only start goes through or_null, because it alone may be absent while its own count, nsets,
    // is positive. The other arrays can have size 0 only when the count they are read by is 0.
    return model_edit(c, false, [&](Model &m, std::string &err) {
        return m.add_sets(nsets, ncoefs, settype, or_null(start, start_n), colind, refval,
                          env_checked(), err);
    });
}

int ZLVOdelrows_witharraysizes(ZLVOprob prob, int n, int *rowind, int64_t rowind_n) {
    ProbCall c(prob, "ZLVOdelrows_witharraysizes", Access::ModelEdit);
    if (c.rc()) return c.rc();
    // An empty deletion is valid: n 0 accepts a NULL list of size 0. The index values themselves
    // are not examined here, only how many there are.
    if (need_count(c, n) || need(c, "rowind", rowind, rowind_n, n, n == 0)) return ZLVO_RC_INVALID;
    // The lambda ignores the Model it is given and works on the whole problem data through the
    // nonlinear hook. Calling a store member directly instead would bypass that hook.
    return model_edit(c, false, [&](Model &, std::string &err) {
        return nl::del_rows(c.data(), n, rowind, err);
    });
}

int ZLVOdelcols_witharraysizes(ZLVOprob prob, int n, int *colind, int64_t colind_n) {
    ProbCall c(prob, "ZLVOdelcols_witharraysizes", Access::ModelEdit);
    if (c.rc()) return c.rc();
    if (need_count(c, n) || need(c, "colind", colind, colind_n, n, n == 0)) return ZLVO_RC_INVALID;
    // As with rows, columns are deleted through the nonlinear hook on c.data(), not through the
    // Model reference.
    return model_edit(c, false, [&](Model &, std::string &err) {
        return nl::del_cols(c.data(), n, colind, err);
    });
}

int ZLVOdelsets_witharraysizes(ZLVOprob prob, int n, int *setind, int64_t setind_n) {
    ProbCall c(prob, "ZLVOdelsets_witharraysizes", Access::ModelEdit);
    if (c.rc()) return c.rc();
    if (need_count(c, n) || need(c, "setind", setind, setind_n, n, n == 0)) return ZLVO_RC_INVALID;
    // Sets are deleted directly in the store; unlike rows and columns they have no nonlinear hook
    // in this path.
    return model_edit(c, false,
                      [&](Model &m, std::string &err) { return m.del_sets(n, setind, err); });
}

// ---- changes of columns and rows ------------------------------------------------------------

#define ZLVO_NEED2(a, b)                                                                \
    if (c.rc()) return c.rc();                                                          \
    if (need_count(c, n) || need(c, #a, a, a##_n, n, n == 0) || need(c, #b, b, b##_n, n, n == 0)) \
        return ZLVO_RC_INVALID;

int ZLVOchgcoltype_witharraysizes(ZLVOprob prob, int n, int *colind, int64_t colind_n,
                                  char *coltype, int64_t coltype_n) {
    ProbCall c(prob, "ZLVOchgcoltype_witharraysizes", Access::ModelEdit);
    // The macro expects locals named c and n, plus a size parameter called after each array with
    // _n appended: here colind_n and coltype_n. It may return from the function, either with
    // c.rc() or with ZLVO_RC_INVALID, and it ends in its own semicolon, so none follows. The array
    // names also become the names in the error text.
    ZLVO_NEED2(colind, coltype)
    return model_edit(c, false, [&](Model &m, std::string &err) {
        return m.chg_coltype(n, colind, coltype, err);
    });
}

int ZLVOchgglblimit_witharraysizes(ZLVOprob prob, int n, int *colind, int64_t colind_n,
                                   double *limit, int64_t limit_n) {
    ProbCall c(prob, "ZLVOchgglblimit_witharraysizes", Access::ModelEdit);
    // Both arrays are parallel lists of n entries, so a short one is refused before the store
    // pairs limit with colind.
    ZLVO_NEED2(colind, limit)
    return model_edit(c, true, [&](Model &m, std::string &err) {
        return m.chg_glblimit(n, colind, limit, err, true);
    });
}

int ZLVOchgbounds_witharraysizes(ZLVOprob prob, int n, int *colind, int64_t colind_n,
                                 char *bndtype, int64_t bndtype_n, double *bndval,
                                 int64_t bndval_n) {
    ProbCall c(prob, "ZLVOchgbounds_witharraysizes", Access::ModelEdit);
    // The macro covers two arrays, so the third is tested on the next line. That line can use c
    // freely because the macro has already returned if the call was refused.
    ZLVO_NEED2(colind, bndtype)
    if (need(c, "bndval", bndval, bndval_n, n, n == 0)) return ZLVO_RC_INVALID;
    // All three lists are read in step: entry k of bndtype and bndval applies to the column in
    // colind[k].
    return model_edit(c, true, [&](Model &m, std::string &err) {
        return m.chg_bounds(n, colind, bndtype, bndval, env_checked(), err);
    });
}

int ZLVOchgrhs_witharraysizes(ZLVOprob prob, int n, int *rowind, int64_t rowind_n, double *rhs,
                              int64_t rhs_n) {
    ProbCall c(prob, "ZLVOchgrhs_witharraysizes", Access::ModelEdit);
    // For n 3, both rowind and rhs must hold at least 3 entries; extra entries are accepted, and
    // only n is passed on to the store.
    ZLVO_NEED2(rowind, rhs)
    return model_edit(c, true, [&](Model &m, std::string &err) {
        return m.chg_rhs(n, rowind, rhs, env_checked(), err);
    });
}

int ZLVOchgrhsrange_witharraysizes(ZLVOprob prob, int n, int *rowind, int64_t rowind_n,
                                   double *rng, int64_t rng_n) {
    ProbCall c(prob, "ZLVOchgrhsrange_witharraysizes", Access::ModelEdit);
    // rng is mandatory here for a positive n, whereas the same-named array may be absent when rows
    // are added.
    ZLVO_NEED2(rowind, rng)
    return model_edit(c, true, [&](Model &m, std::string &err) {
        return m.chg_rhsrange(n, rowind, rng, err);
    });
}

int ZLVOchgrowtype_witharraysizes(ZLVOprob prob, int n, int *rowind, int64_t rowind_n,
                                  char *rowtype, int64_t rowtype_n) {
    ProbCall c(prob, "ZLVOchgrowtype_witharraysizes", Access::ModelEdit);
    // A row type is required for each listed row; only the array lengths are settled here, and the
    // type characters go to the store as given.
    ZLVO_NEED2(rowind, rowtype)
    return model_edit(c, false, [&](Model &m, std::string &err) {
        return m.chg_rowtype(n, rowind, rowtype, err);
    });
}

int ZLVOclearrowflags_witharraysizes(ZLVOprob prob, int *flags, int64_t flags_n, int first,
                                     int last) {
    // No size test is made here: flags_n travels to the store together with first and last, since
    // the number of entries needed depends on that range. A refused call is likewise left to
    // model_edit, as nothing here uses c before it.
    ProbCall c(prob, "ZLVOclearrowflags_witharraysizes", Access::ModelEdit);
    return model_edit(c, true, [&](Model &m, std::string &err) {
        return m.clear_rowflags(flags, flags_n, first, last, err);
    });
}

// ---- coefficients and scaling ---------------------------------------------------------------

int ZLVOchgmcoef(ZLVOprob prob, int n, const int *rowind, const int *colind,
                 const double *rowcoef) {
    // The plain form has no sizes to compare, so the caller must guarantee n readable entries in
    // each of the three arrays.
    ProbCall c(prob, "ZLVOchgmcoef", Access::ModelEdit);
    return model_edit(c, false, [&](Model &m, std::string &err) {
        return m.chg_mcoef(n, rowind, colind, rowcoef, err);
    });
}

int ZLVOchgmcoef64_witharraysizes(ZLVOprob prob, int64_t n, int *rowind, int64_t rowind_n,
                                  int *colind, int64_t colind_n, double *rowcoef,
                                  int64_t rowcoef_n) {
    ProbCall c(prob, "ZLVOchgmcoef64_witharraysizes", Access::ModelEdit);
    // n is 64-bit here and int in most other calls; the same macro serves both because need_count
    // and need take int64_t.
    ZLVO_NEED2(rowind, colind)
    if (need(c, "rowcoef", rowcoef, rowcoef_n, n, n == 0)) return ZLVO_RC_INVALID;
    // Ends in the same store member as ZLVOchgmcoef, so both forms change coefficients alike and
    // differ only in the checks made beforehand.
    return model_edit(c, false, [&](Model &m, std::string &err) {
        return m.chg_mcoef(n, rowind, colind, rowcoef, err);
    });
}

int ZLVOscale_witharraysizes(ZLVOprob prob, int *rowscale, int64_t rowscale_n, int *colscale,
                             int64_t colscale_n) {
    ProbCall c(prob, "ZLVOscale_witharraysizes", Access::ModelEdit);
    return model_edit(c, true, [&](Model &m, std::string &err) {
        // These checks sit inside the lambda because the expected sizes come from the model.
        // Errors are therefore written to err with failf, not recorded on the call with c.fail.
        if (rowscale_n < 0 || colscale_n < 0 || (rowscale_n > 0 && !rowscale) ||
            (colscale_n > 0 && !colscale))
            return failf(err, ZLVO_RC_INVALID, "invalid scaling arrays");
        // Each size must be 0 or exactly the model's count; longer arrays, which need() would
        // accept, are refused. With 3 rows and 4 columns, sizes 3 and 0 pass while 2 and 4 fail.
        // Both sizes are tested before either assignment, so a refusal leaves the stored exponents
        // as they were.
        if ((rowscale_n != 0 && rowscale_n != m.nrows()) ||
            (colscale_n != 0 && colscale_n != m.ncols()))
            return failf(err, ZLVO_RC_INVALID,
                         "%lld row and %lld column exponents for %d rows and %d columns",
                         (long long)rowscale_n, (long long)colscale_n, m.nrows(), m.ncols());
        // Solves run on the unscaled model (the engine scales internally): the exponents are
        // kept for the scaling getters.
        m.guidance.rowscale.assign(rowscale, rowscale + rowscale_n);
        // assign replaces the whole vector, so a size of 0 clears exponents kept from an earlier
        // call. Passing only row exponents therefore drops the column ones.
        m.guidance.colscale.assign(colscale, colscale + colscale_n);
        return ZLVO_OK;
    });
}

// ---- objectives -------------------------------------------------------------------------------

int ZLVOchgobj_witharraysizes(ZLVOprob prob, int n, int *colind, int64_t colind_n, double *objcoef,
                              int64_t objcoef_n) {
    ProbCall c(prob, "ZLVOchgobj_witharraysizes", Access::ModelEdit);
    ZLVO_NEED2(colind, objcoef)
    return model_edit(c, true, [&](Model &m, std::string &err) {
        // The leading 0 selects the first objective; ZLVOchgobjn_witharraysizes reaches the others
        // by index.
        return m.chg_obj(0, n, colind, objcoef, env_checked(), err);
    });
}

int ZLVOchgobjn_witharraysizes(ZLVOprob prob, int objidx, int n, int *colind, int64_t colind_n,
                               double *objcoef, int64_t objcoef_n) {
    ProbCall c(prob, "ZLVOchgobjn_witharraysizes", Access::ModelEdit);
    ZLVO_NEED2(colind, objcoef)
    return model_edit(c, true, [&](Model &m, std::string &err) {
        // The objective just after the last one is created (priority 0, weight 1).
        if (objidx == m.nobjs())
            return m.add_obj(n, colind, objcoef, 0, 1.0, env_checked(), err);
        // Any other index, including a negative one or one beyond the next free slot, goes to
        // chg_obj unchecked by this function. With 2 objectives, index 1 changes the second, index
        // 2 creates a third, and index 3 arrives here. The comparison uses the count at the time
        // of the edit.
        return m.chg_obj(objidx, n, colind, objcoef, env_checked(), err);
    });
}

int ZLVOchgmqobj64_witharraysizes(ZLVOprob prob, int64_t n, int *col1, int64_t col1_n, int *col2,
                                  int64_t col2_n, double *coef, int64_t coef_n) {
    ProbCall c(prob, "ZLVOchgmqobj64_witharraysizes", Access::ModelEdit);
    // The quadratic terms come as three parallel lists: a pair of columns from col1 and col2, and
    // the coefficient from coef. The 64-bit n counts terms, not columns.
    ZLVO_NEED2(col1, col2)
    if (need(c, "coef", coef, coef_n, n, n == 0)) return ZLVO_RC_INVALID;
    return model_edit(c, true, [&](Model &m, std::string &err) {
        return m.chg_mqobj(n, col1, col2, coef, env_checked(), err);
    });
}

int ZLVOaddqmatrix64_witharraysizes(ZLVOprob prob, int row, int64_t n, int *col1, int64_t col1_n,
                                    int *col2, int64_t col2_n, double *coef, int64_t coef_n) {
    ProbCall c(prob, "ZLVOaddqmatrix64_witharraysizes", Access::ModelEdit);
    ZLVO_NEED2(col1, col2)
    if (need(c, "coef", coef, coef_n, n, n == 0)) return ZLVO_RC_INVALID;
    // Only the array lengths have been tested so far; row and the column indices are passed to the
    // store as given.
    return model_edit(c, false, [&](Model &m, std::string &err) {
        return m.add_qmatrix(row, n, col1, col2, coef, env_checked(), err);
    });
}

// ---- indicators, PWL and general constraints ---------------------------------------------------

int ZLVOsetindicators_witharraysizes(ZLVOprob prob, int n, int *rowind, int64_t rowind_n,
                                     int *colind, int64_t colind_n, int *complement,
                                     int64_t complement_n) {
    ProbCall c(prob, "ZLVOsetindicators_witharraysizes", Access::ModelEdit);
    // complement is as mandatory as the two index lists, so a caller must pass n values even when
    // no row is to be complemented.
    ZLVO_NEED2(rowind, colind)
    if (need(c, "complement", complement, complement_n, n, n == 0)) return ZLVO_RC_INVALID;
    return model_edit(c, false, [&](Model &m, std::string &err) {
        return m.set_indicators(n, rowind, colind, complement, err);
    });
}

int ZLVOaddpwlcons64(ZLVOprob prob, int npwl, int64_t npoints, const int *col, const int *resultant,
                     const int64_t *start, const double *xval, const double *yval) {
    // This form forwards every pointer and both counts untouched. The caller must make sure that
    // start, col and resultant match npwl and that xval and yval match npoints.
    ProbCall c(prob, "ZLVOaddpwlcons64", Access::ModelEdit);
    return model_edit(c, false, [&](Model &m, std::string &err) {
        return m.add_pwlcons(npwl, npoints, col, resultant, start, xval, yval, err);
    });
}

int ZLVOaddpwlcons64_witharraysizes(ZLVOprob prob, int npwl, int64_t npoints, int *col,
                                    int64_t col_n, int *resultant, int64_t resultant_n,
                                    int64_t *start, int64_t start_n, double *xval, int64_t xval_n,
                                    double *yval, int64_t yval_n) {
    ProbCall c(prob, "ZLVOaddpwlcons64_witharraysizes", Access::ModelEdit);
    if (c.rc()) return c.rc();
    // Here start is required whenever npwl is positive, even with no points, unlike the start
    // array for rows. For 2 constraints and 5 points, col, resultant and start need 2 entries
    // each, and xval and yval need 5 each.
    if (need_count(c, npwl) || need_count(c, npoints) ||
        need(c, "col", col, col_n, npwl, npwl == 0) ||
        need(c, "resultant", resultant, resultant_n, npwl, npwl == 0) ||
        need(c, "start", start, start_n, npwl, npwl == 0) ||
        need(c, "xval", xval, xval_n, npoints, npoints == 0) ||
        need(c, "yval", yval, yval_n, npoints, npoints == 0))
        return ZLVO_RC_INVALID;
    // The arrays need no or_null, because none of them can have size 0 while the count that
    // governs it is positive.
    return model_edit(c, false, [&](Model &m, std::string &err) {
        return m.add_pwlcons(npwl, npoints, col, resultant, start, xval, yval, err);
    });
}

int ZLVOdelpwlcons(ZLVOprob prob, int n, const int *pwlind) {
    // Without a size argument the length of pwlind cannot be compared with n, so the list must
    // hold at least n indices.
    ProbCall c(prob, "ZLVOdelpwlcons", Access::ModelEdit);
    return model_edit(c, false, [&](Model &m, std::string &err) {
        return m.del_pwlcons(n, pwlind, err);
    });
}

int ZLVOdelpwlcons_witharraysizes(ZLVOprob prob, int n, int *pwlind, int64_t pwlind_n) {
    ProbCall c(prob, "ZLVOdelpwlcons_witharraysizes", Access::ModelEdit);
    if (c.rc()) return c.rc();
    // Once the list length is settled, this form makes the same store call as ZLVOdelpwlcons.
    if (need_count(c, n) || need(c, "pwlind", pwlind, pwlind_n, n, n == 0)) return ZLVO_RC_INVALID;
    return model_edit(c, false, [&](Model &m, std::string &err) {
        return m.del_pwlcons(n, pwlind, err);
    });
}

int ZLVOaddgencons64(ZLVOprob prob, int ncons, int64_t ncols, int64_t nvals, const int *contype,
                     const int *resultant, const int64_t *colstart, const int *colind,
                     const int64_t *valstart, const double *val) {
    // Three independent counts govern the arrays: ncons for types, resultants and both offset
    // lists, ncols for colind, and nvals for val. None of them is compared with an array here, so
    // the caller must keep them consistent.
    ProbCall c(prob, "ZLVOaddgencons64", Access::ModelEdit);
    return model_edit(c, false, [&](Model &m, std::string &err) {
        return m.add_gencons(ncons, ncols, nvals, contype, resultant, colstart, colind, valstart,
                             val, err);
    });
}

int ZLVOaddgencons64_witharraysizes(ZLVOprob prob, int ncons, int64_t ncols, int64_t nvals,
                                    int *contype, int64_t contype_n, int *resultant,
                                    int64_t resultant_n, int64_t *colstart, int64_t colstart_n,
                                    int *colind, int64_t colind_n, int64_t *valstart,
                                    int64_t valstart_n, double *val, int64_t val_n) {
    ProbCall c(prob, "ZLVOaddgencons64_witharraysizes", Access::ModelEdit);
    if (c.rc()) return c.rc();
    // Each offset list is sized by ncons, but may be absent when the list it points into is empty.
    // For 2 constraints with 3 columns and no values, contype, resultant and colstart need 2
    // entries and colind 3, while valstart and val may be left out.
    if (need_count(c, ncons) || need_count(c, ncols) || need_count(c, nvals) ||
        need(c, "contype", contype, contype_n, ncons, ncons == 0) ||
        need(c, "resultant", resultant, resultant_n, ncons, ncons == 0) ||
        need(c, "colstart", colstart, colstart_n, ncons, ncols == 0) ||
        need(c, "colind", colind, colind_n, ncols, ncols == 0) ||
        need(c, "valstart", valstart, valstart_n, ncons, nvals == 0) ||
        need(c, "val", val, val_n, nvals, nvals == 0))
        return ZLVO_RC_INVALID;
    // The four arrays that may be absent while ncons is positive pass through or_null, so an empty
    // column or value list reaches the store as NULL. contype and resultant are required for any
    // constraint and go in directly.
    return model_edit(c, false, [&](Model &m, std::string &err) {
        return m.add_gencons(ncons, ncols, nvals, contype, resultant, or_null(colstart, colstart_n),
                             or_null(colind, colind_n), or_null(valstart, valstart_n),
                             or_null(val, val_n), err);
    });
}

int ZLVOdelgencons(ZLVOprob prob, int n, const int *conind) {
    // The caller answers for the length of conind in this form, as no size comes with it.
    ProbCall c(prob, "ZLVOdelgencons", Access::ModelEdit);
    return model_edit(c, false, [&](Model &m, std::string &err) {
        return m.del_gencons(n, conind, err);
    });
}

int ZLVOdelgencons_witharraysizes(ZLVOprob prob, int n, int *conind, int64_t conind_n) {
    ProbCall c(prob, "ZLVOdelgencons_witharraysizes", Access::ModelEdit);
    if (c.rc()) return c.rc();
    // The count is tested first, so need() never receives a negative n; an empty list with n 0
    // then passes even if conind is NULL.
    if (need_count(c, n) || need(c, "conind", conind, conind_n, n, n == 0)) return ZLVO_RC_INVALID;
    return model_edit(c, false, [&](Model &m, std::string &err) {
        return m.del_gencons(n, conind, err);
    });
}

}  // extern "C"
