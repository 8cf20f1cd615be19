// Model store entry points: loading, adding, deleting, changing, and the queries.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "api/model_edit.h"
#include "internal.h"
#include "nonlinear/nl_hooks.h"

namespace zlvo {
namespace {

// Copies n int offsets into 64-bit ones, the form the model store takes. A NULL start gives an
// empty vector, and callers then pass NULL on instead of its data(). n must not be negative,
// because the copied range would run backwards; callers refuse such counts first.
std::vector<int64_t> widen(const int *start, int n) {
    std::vector<int64_t> v;
    if (start) v.assign(start, start + n);
    return v;
}

// Range getter of one value per entity.
template <class T, class F>
int range_get(ProbCall &c, T *out, int first, int last, int count, const char *what, F &&value) {
    // The state of the call is tested here, so the getters can hand over c unchecked, provided
    // that they do not touch the model themselves when c has failed.
    if (c.rc()) return c.rc();
    std::string err;
    if (int rc = Model::check_range(first, last, count, what, err)) return c.fail_str(rc, err);
    // An empty range is a success with nothing to write, so a NULL array is refused only when
    // there are values to store.
    if (last < first) return ZLVO_OK;
    if (!out) return c.fail(ZLVO_RC_INVALID, "NULL output array");
    // Output is counted from first, not from 0: for first 5 and last 7 the values land in out[0]
    // to out[2]. No size comes with the array, so the caller must give last - first + 1 entries.
    for (int i = first; i <= last; ++i) out[i - first] = value(i);
    return ZLVO_OK;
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
    ProbCall c(prob, "ZLVOloadlp", Access::CallOut);
    if (c.rc()) return c.rc();
    // This has to come before widen, which would otherwise be given a negative length.
    if (ncols < 0) return c.fail(ZLVO_RC_INVALID, "negative column count %d", ncols);
    // With collen each column's end follows from its length, so only ncols offsets are read.
    // Without it the end of the last column is the entry after them: 3 columns need 4 offsets.
    std::vector<int64_t> s = widen(start, collen ? ncols : ncols + 1);
    std::string err;
    // The test on start keeps a missing array recognisable as NULL, since data() of an empty
    // vector need not be NULL.
    return c.check(c.data().load(probname, ncols, nrows, rowtype, rhs, rng, objcoef,
                                 start ? s.data() : nullptr, collen, rowind, rowcoef, lb, ub, err),
                   err);
}

// Goes through model_edit like the other edits below. Its second argument is true where only the
// sense, right-hand sides, ranges, bounds or objective coefficients change, and false where
// something is added, deleted or retyped, or where limits and indicators are set. A new edit has
// to choose its side.
int ZLVOchgobjsense(ZLVOprob prob, int sense) {
    ProbCall c(prob, "ZLVOchgobjsense", Access::ModelEdit);
    return model_edit(c, true, [&](Model &m, std::string &) {
        // Only 1 gives sense 1; every other value, 0 included, gives -1, and none is refused.
        m.set_sense(sense == 1 ? 1 : -1);
        return ZLVO_OK;
    });
}

// ---- rows --------------------------------------------------------------------------------

int ZLVOaddrows64(ZLVOprob prob, int nrows, int64_t ncoefs, const char *rowtype, const double *rhs,
                  const double *rng, const int64_t *start, const int *colind,
                  const double *rowcoef) {
    // c goes to model_edit without a test of its rc, as in the other entry points that do no work
    // of their own first. Those that check or convert arguments beforehand test it themselves.
    ProbCall c(prob, "ZLVOaddrows64", Access::ModelEdit);
    return model_edit(c, false, [&](Model &m, std::string &err) {
        return m.add_rows(nrows, ncoefs, rowtype, rhs, rng, start, colind, rowcoef, env_checked(),
                          err);
    });
}

int ZLVOdelrows(ZLVOprob prob, int n, const int *rowind) {
    ProbCall c(prob, "ZLVOdelrows", Access::ModelEdit);
    return model_edit(c, false, [&](Model &, std::string &err) {
        // The nonlinear store keeps its formulas by row number, so the deletion goes through the
        // hook with the whole problem. Deleting in the Model alone would leave those numbers
        // pointing at other rows, which is why the Model argument goes unused.
        return nl::del_rows(c.data(), n, rowind, err);
    });
}

int ZLVOchgrhs(ZLVOprob prob, int n, const int *rowind, const double *rhs) {
    ProbCall c(prob, "ZLVOchgrhs", Access::ModelEdit);
    return model_edit(c, true, [&](Model &m, std::string &err) {
        return m.chg_rhs(n, rowind, rhs, env_checked(), err);
    });
}

int ZLVOchgrhsrange(ZLVOprob prob, int n, const int *rowind, const double *rng) {
    ProbCall c(prob, "ZLVOchgrhsrange", Access::ModelEdit);
    return model_edit(c, true, [&](Model &m, std::string &err) {
        return m.chg_rhsrange(n, rowind, rng, err);
    });
}

int ZLVOchgrowtype(ZLVOprob prob, int n, const int *rowind, const char *rowtype) {
    ProbCall c(prob, "ZLVOchgrowtype", Access::ModelEdit);
    // Retyping a row changes which of its values count: ZLVOgetrhs reports 0 for an 'N' row, and
    // ZLVOgetrhsrange reads the stored range only for an 'R' row.
    return model_edit(c, false, [&](Model &m, std::string &err) {
        return m.chg_rowtype(n, rowind, rowtype, err);
    });
}

// ---- columns ------------------------------------------------------------------------------

int ZLVOaddcols64(ZLVOprob prob, int ncols, int64_t ncoefs, const double *objcoef,
                  const int64_t *start, const int *rowind, const double *rowcoef, const double *lb,
                  const double *ub) {
    ProbCall c(prob, "ZLVOaddcols64", Access::ModelEdit);
    return model_edit(c, false, [&](Model &m, std::string &err) {
        return m.add_cols(ncols, ncoefs, objcoef, start, rowind, rowcoef, lb, ub, env_checked(),
                          err);
    });
}

int ZLVOaddcols(ZLVOprob prob, int ncols, int ncoefs, const double *objcoef, const int *start,
                const int *rowind, const double *rowcoef, const double *lb, const double *ub) {
    ProbCall c(prob, "ZLVOaddcols", Access::ModelEdit);
    if (c.rc()) return c.rc();
    // Checked ahead of the conversion, because widen turns the count into the end of the range it
    // copies.
    if (ncols < 0) return c.fail(ZLVO_RC_INVALID, "negative column count %d", ncols);
    // Exactly ncols offsets are read, with no closing one. For 2 columns, start 0, 3 and ncoefs 5,
    // the second column's entries 3 and 4 follow only from ncoefs, so that has to be passed along
    // with them.
    std::vector<int64_t> s = widen(start, ncols);
    return model_edit(c, false, [&](Model &m, std::string &err) {
        return m.add_cols(ncols, ncoefs, objcoef, start ? s.data() : nullptr, rowind, rowcoef, lb,
                          ub, env_checked(), err);
    });
}

int ZLVOdelcols(ZLVOprob prob, int n, const int *colind) {
    ProbCall c(prob, "ZLVOdelcols", Access::ModelEdit);
    return model_edit(c, false, [&](Model &, std::string &err) {
        // Formulas refer to columns by number and the nonlinear store keeps its variables by
        // column, so this too needs the whole problem and not just its Model.
        return nl::del_cols(c.data(), n, colind, err);
    });
}

int ZLVOchgbounds(ZLVOprob prob, int n, const int *colind, const char *bndtype,
                  const double *bndval) {
    ProbCall c(prob, "ZLVOchgbounds", Access::ModelEdit);
    return model_edit(c, true, [&](Model &m, std::string &err) {
        return m.chg_bounds(n, colind, bndtype, bndval, env_checked(), err);
    });
}

int ZLVOchgcoltype(ZLVOprob prob, int n, const int *colind, const char *coltype) {
    ProbCall c(prob, "ZLVOchgcoltype", Access::ModelEdit);
    return model_edit(c, false, [&](Model &m, std::string &err) {
        return m.chg_coltype(n, colind, coltype, err);
    });
}

int ZLVOchgglblimit(ZLVOprob prob, int n, const int *colind, const double *limit) {
    ProbCall c(prob, "ZLVOchgglblimit", Access::ModelEdit);
    return model_edit(c, false, [&](Model &m, std::string &err) {
        return m.chg_glblimit(n, colind, limit, err, true);
    });
}

// ---- objectives ------------------------------------------------------------------------------

int ZLVOchgobj(ZLVOprob prob, int n, const int *colind, const double *objcoef) {
    ProbCall c(prob, "ZLVOchgobj", Access::ModelEdit);
    return model_edit(c, true, [&](Model &m, std::string &err) {
        // Objective 0 is the one ZLVOgetobj reads back; this is ZLVOchgobjn with objidx 0.
        return m.chg_obj(0, n, colind, objcoef, env_checked(), err);
    });
}

int ZLVOchgobjn(ZLVOprob prob, int objidx, int n, const int *colind, const double *objcoef) {
    ProbCall c(prob, "ZLVOchgobjn", Access::ModelEdit);
    return model_edit(c, true, [&](Model &m, std::string &err) {
        // objidx is passed on as given, so judging whether that objective exists is left to
        // chg_obj.
        return m.chg_obj(objidx, n, colind, objcoef, env_checked(), err);
    });
}

int ZLVOaddobj(ZLVOprob prob, int n, const int *colind, const double *objcoef, int priority,
               double weight) {
    ProbCall c(prob, "ZLVOaddobj", Access::ModelEdit);
    return model_edit(c, false, [&](Model &m, std::string &err) {
        return m.add_obj(n, colind, objcoef, priority, weight, env_checked(), err);
    });
}

int ZLVOaddobj_witharraysizes(ZLVOprob prob, int n, int *colind, int64_t colind_n, double *objcoef,
                              int64_t objcoef_n, int priority, double weight) {
    ProbCall c(prob, "ZLVOaddobj_witharraysizes", Access::ModelEdit);
    if (c.rc()) return c.rc();
    // Refused even when n is 0 and no entry would be read.
    if (colind_n < 0 || objcoef_n < 0) return c.fail(ZLVO_RC_INVALID, "negative array size");
    // The sizes matter only for a positive n; zero or negative counts go on to add_obj, which
    // decides about them. With n 3 and colind_n 2 the call ends here, before the model is touched.
    // Larger arrays are fine, and only the first n entries are meant.
    if (n > 0 && colind_n < n)
        return c.fail(ZLVO_RC_INVALID, "colind has %lld entries, %d needed", (long long)colind_n,
                      n);
    if (n > 0 && objcoef_n < n)
        return c.fail(ZLVO_RC_INVALID, "objcoef has %lld entries, %d needed", (long long)objcoef_n,
                      n);
    return model_edit(c, false, [&](Model &m, std::string &err) {
        return m.add_obj(n, colind, objcoef, priority, weight, env_checked(), err);
    });
}

int ZLVOchgmqobj64(ZLVOprob prob, int64_t n, const int *col1, const int *col2, const double *coef) {
    ProbCall c(prob, "ZLVOchgmqobj64", Access::ModelEdit);
    return model_edit(c, true, [&](Model &m, std::string &err) {
        return m.chg_mqobj(n, col1, col2, coef, env_checked(), err);
    });
}

int ZLVOchgmqobj(ZLVOprob prob, int n, const int *col1, const int *col2, const double *coef) {
    ProbCall c(prob, "ZLVOchgmqobj", Access::ModelEdit);
    return model_edit(c, true, [&](Model &m, std::string &err) {
        // The triplets carry no offset array, so nothing needs widening: the int count converts by
        // itself and the same chg_mqobj serves both forms.
        return m.chg_mqobj(n, col1, col2, coef, env_checked(), err);
    });
}

int ZLVOaddqmatrix64(ZLVOprob prob, int row, int64_t n, const int *col1, const int *col2,
                     const double *coef) {
    ProbCall c(prob, "ZLVOaddqmatrix64", Access::ModelEdit);
    return model_edit(c, false, [&](Model &m, std::string &err) {
        // row is not checked here; it goes to the model together with the triplets, and any
        // complaint about it comes back through err.
        return m.add_qmatrix(row, n, col1, col2, coef, env_checked(), err);
    });
}

// ---- sets and indicators -----------------------------------------------------------------------

int ZLVOaddsets64(ZLVOprob prob, int nsets, int64_t ncoefs, const char *settype,
                  const int64_t *start, const int *colind, const double *refval) {
    ProbCall c(prob, "ZLVOaddsets64", Access::ModelEdit);
    return model_edit(c, false, [&](Model &m, std::string &err) {
        return m.add_sets(nsets, ncoefs, settype, start, colind, refval, env_checked(), err);
    });
}

int ZLVOaddsets(ZLVOprob prob, int nsets, int ncoefs, const char *settype, const int *start,
                const int *colind, const double *refval) {
    ProbCall c(prob, "ZLVOaddsets", Access::ModelEdit);
    if (c.rc()) return c.rc();
    // A negative count must not reach widen, just as in ZLVOaddcols.
    if (nsets < 0) return c.fail(ZLVO_RC_INVALID, "negative set count %d", nsets);
    // One offset per set is copied and none for the end of the last set, so ncoefs has to give the
    // total number of members.
    std::vector<int64_t> s = widen(start, nsets);
    return model_edit(c, false, [&](Model &m, std::string &err) {
        return m.add_sets(nsets, ncoefs, settype, start ? s.data() : nullptr, colind, refval,
                          env_checked(), err);
    });
}

int ZLVOdelsets(ZLVOprob prob, int n, const int *setind) {
    ProbCall c(prob, "ZLVOdelsets", Access::ModelEdit);
    return model_edit(c, false,
                      [&](Model &m, std::string &err) { return m.del_sets(n, setind, err); });
}

int ZLVOsetindicators(ZLVOprob prob, int n, const int *rowind, const int *colind,
                      const int *complement) {
    ProbCall c(prob, "ZLVOsetindicators", Access::ModelEdit);
    return model_edit(c, false, [&](Model &m, std::string &err) {
        return m.set_indicators(n, rowind, colind, complement, err);
    });
}

int ZLVOdelindicators(ZLVOprob prob, int first, int last) {
    ProbCall c(prob, "ZLVOdelindicators", Access::ModelEdit);
    return model_edit(c, false, [&](Model &m, std::string &err) {
        return m.del_indicators(first, last, err);
    });
}

// ---- single-range queries
// ------------------------------------------------------------------------

int ZLVOgetlb(ZLVOprob prob, double *lb, int first, int last) {
    ProbCall c(prob, "ZLVOgetlb", Access::Pure);
    // Arguments are evaluated before range_get can test c, so the count must not ask a failed call
    // for its model. The 0 is never used in that case, because range_get returns the error first.
    // The other getters of this kind do the same.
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
    // Reads the first objective only; coefficients of further objectives are not reachable through
    // this call.
    return range_get(c, obj, first, last, c.rc() ? 0 : c.model().ncols(), "column",
                     [&](int j) { return c.model().objs[0].coef[size_t(j)]; });
}

int ZLVOgetrhs(ZLVOprob prob, double *rhs, int first, int last) {
    ProbCall c(prob, "ZLVOgetrhs", Access::Pure);
    return range_get(c, rhs, first, last, c.rc() ? 0 : c.model().nrows(), "row", [&](int r) {
        const Model &m = c.model();
        // An 'N' row has no right-hand side, so 0 is reported whatever value the model still holds
        // for it.
        return m.rtype[size_t(r)] == 'N' ? 0.0 : m.rhs[size_t(r)];
    });
}

int ZLVOgetrhsrange(ZLVOprob prob, double *rng, int first, int last) {
    ProbCall c(prob, "ZLVOgetrhsrange", Access::Pure);
    return range_get(c, rng, first, last, c.rc() ? 0 : c.model().nrows(), "row", [&](int r) {
        const Model &m = c.model();
        char t = m.rtype[size_t(r)];
        // Only 'R' rows have a stored range that counts. An 'E' row has width 0, and all other
        // types are open on one or both sides and report ZLVO_INFINITY. Rows of types R with range
        // 4, E and L give 4, 0 and ZLVO_INFINITY.
        return t == 'R' ? m.rng[size_t(r)] : t == 'E' ? 0.0 : ZLVO_INFINITY;
    });
}

int ZLVOgetrowtype(ZLVOprob prob, char *rowtype, int first, int last) {
    ProbCall c(prob, "ZLVOgetrowtype", Access::Pure);
    // Gives the same values as ZLVOgetrowtype_witharraysizes but without a size to test, so the
    // array must cover the whole range.
    return range_get(c, rowtype, first, last, c.rc() ? 0 : c.model().nrows(), "row",
                     [&](int r) { return c.model().rtype[size_t(r)]; });
}

int ZLVOgetcoltype(ZLVOprob prob, char *coltype, int first, int last) {
    ProbCall c(prob, "ZLVOgetcoltype", Access::Pure);
    return range_get(c, coltype, first, last, c.rc() ? 0 : c.model().ncols(), "column",
                     [&](int j) { return c.model().ctype[size_t(j)]; });
}

int ZLVOgetrows(ZLVOprob prob, int *start, int *colind, double *rowcoef, int maxcoefs, int *ncoefs,
                int first, int last) {
    return prob_call(prob, "ZLVOgetrows", Access::Pure, [&](zo_prob_struct &p, std::string &err) {
        // Unlike the single-value getters, the number of entries is not known from the range,
        // hence maxcoefs as the limit and ncoefs to report the count. Range and limit are left to
        // get_rows.
        return p.model.get_rows(start, colind, rowcoef, maxcoefs, ncoefs, first, last, err);
    });
}

int ZLVOgetmqobj(ZLVOprob prob, int *start, int *colind, double *coef, int maxcoefs, int *ncoefs,
                 int first, int last) {
    return prob_call(prob, "ZLVOgetmqobj", Access::Pure, [&](zo_prob_struct &p, std::string &err) {
        return p.model.get_mqobj(start, colind, coef, maxcoefs, ncoefs, first, last, err);
    });
}

int ZLVOgetqrowqmatrixtriplets(ZLVOprob prob, int row, int *nterms, int *col1, int *col2,
                               double *coef) {
    return prob_call(prob, "ZLVOgetqrowqmatrixtriplets", Access::Pure,
                     [&](zo_prob_struct &p, std::string &err) {
                         // No array size is passed along here, so the caller has to provide room
                         // for all the row's quadratic terms.
                         return p.model.get_qtriplets(row, nterms, col1, col2, coef, err);
                     });
}

// ---- copying
// -------------------------------------------------------------------------------------

int ZLVOcopyprob(ZLVOprob dest, ZLVOprob src, const char *name) {
    // Two NULL handles are equal as well, but the second test lets them go on to the source's own
    // check instead of being reported as a copy onto itself. The call is opened only so that the
    // error is recorded on the problem.
    if (dest == src && dest) {
        ProbCall c(dest, "ZLVOcopyprob", Access::ModelEdit);
        if (c.rc()) return c.rc();
        return c.fail(ZLVO_RC_NOTALLOWED, "cannot copy a problem onto itself");
    }
    // Tested before the source is copied, so a bad name costs no copy of the model. A name of
    // exactly ZLVO_MAXPROBNAMELEN bytes passes, and a NULL or empty one means the source's name.
    if (name && strlen(name) > ZLVO_MAXPROBNAMELEN) {
        ProbCall c(dest, "ZLVOcopyprob", Access::ModelEdit);
        if (c.rc()) return c.rc();
        return c.fail(ZLVO_RC_INVALID, "problem name longer than %d bytes", ZLVO_MAXPROBNAMELEN);
    }
    // The model is copied to a local first, so that the source's call has ended before the
    // destination's begins. Holding both at once could make two threads that copy a to b and b to
    // a wait for each other. It also leaves the destination untouched when reading the source
    // fails.
    Model m;
    std::string srcname;
    try {
        ProbCall s(src, "ZLVOcopyprob", Access::Pure);
        if (s.rc()) return s.rc();
        m = s.model();
        srcname = s.data().name;
    } catch (const std::bad_alloc &) {
        // The source's call is already gone when this handler runs, as it was destroyed on leaving
        // the try block, so the error is recorded on the environment instead.
        env_set_error(ZLVO_RC_NOMEM, "ZLVOcopyprob: out of memory");
        return ZLVO_RC_NOMEM;
    }
    ProbCall c(dest, "ZLVOcopyprob", Access::ModelEdit);
    if (c.rc()) return c.rc();
    // The local model is moved in, so the destination's call needs no second full copy of it.
    c.data().take_copy(std::move(m), (name && *name) ? name : srcname);
    return ZLVO_OK;
}

// Copies just the nonlinear data, its user function names and, if given, the name. The rows and
// columns it refers to must already exist in the destination, so ZLVOcopyprob on the underlying
// problems normally comes first.
int ZSLPcopyprob(ZSLPprob dest, ZSLPprob src, const char *name) {
    if (dest == src && dest) {
        SlpCall c(dest, "ZSLPcopyprob", Access::ModelEdit);
        if (c.rc()) return c.rc();
        return c.fail(ZLVO_RC_NOTALLOWED, "cannot copy a nonlinear problem onto itself");
    }
    // A snapshot of the source's store (sharing its user functions, owning none), taken
    // under the source's lock only; then installed under the destination's.
    nl::NlStore copy;
    std::vector<std::string> ufnames;
    // The highest row and column numbers that the nonlinear data uses. An empty store leaves both
    // at -1, which fits any destination, even one without rows or columns.
    int maxrow = -1, maxcol = -1;
    {
        SlpCall s(src, "ZSLPcopyprob", Access::Pure);
        if (s.rc()) return s.rc();
        copy.copy_from(s.slp().nl);
        // The names of the user functions live in the linear problem's model and not in the
        // nonlinear store, so they have to be fetched separately while the source is still held.
        ufnames = s.prob().target->model.names[kNameUserFuncs].to_vector();
        for (const auto &r : copy.rows()) {
            maxrow = std::max(maxrow, r.first);
            // Only the last column of each term's list is looked at, so f->cols must be in
            // ascending order for this to be the highest. Terms without columns, such as
            // constants, are skipped.
            auto cols = [&](const nl::Terms &t) {
                for (const nl::Term &k : t)
                    if (!k.f->cols.empty()) maxcol = std::max(maxcol, k.f->cols.back());
            };
            cols(r.second.formula);
            // A coefficient counts twice over: the column it stands in, and the columns its own
            // formula uses. A coefficient in column 2 whose formula uses column 7 raises maxcol to
            // 7.
            for (const auto &c : r.second.coefs) maxcol = std::max(maxcol, c.first), cols(c.second);
        }
        // Variables can have an entry of their own without appearing in any formula, so their
        // columns are included as well.
        for (const auto &v : copy.vars) maxcol = std::max(maxcol, v.first);
    }
    SlpCall c(dest, "ZSLPcopyprob", Access::ModelEdit);
    if (c.rc()) return c.rc();
    if (name && *name && strlen(name) > ZLVO_MAXPROBNAMELEN)
        return c.fail(ZLVO_RC_INVALID, "problem name longer than %d bytes", ZLVO_MAXPROBNAMELEN);
    Model &dm = c.prob().target->model;
    // Numbers start at 0, so maxcol 4 needs at least 5 columns. The test comes before anything is
    // installed, and a refused copy leaves the destination's nonlinear data as it was.
    if (maxrow >= dm.nrows() || maxcol >= dm.ncols())
        return c.fail(ZLVO_RC_NOTALLOWED,
                      "the nonlinear data refers to rows or columns the destination lacks "
                      "(copy the problem first)");
    try {
        c.slp().nl.copy_from(copy);
        // Brings the list to one name per user function: missing names are filled up with empty
        // ones and surplus names are dropped.
        ufnames.resize(copy.ufuncs.size());
        dm.set_userfunc_names(std::move(ufnames));
    } catch (const std::bad_alloc &) {
        return c.fail(ZLVO_RC_NOMEM, "out of memory");
    }
    // Without a name the destination keeps its own, unlike ZLVOcopyprob, which then takes over the
    // source's name. Only the nonlinear problem's name is set here, not that of the problem
    // underneath.
    if (name && *name) c.prob().name = name;
    return ZLVO_OK;
}

}  // extern "C"
