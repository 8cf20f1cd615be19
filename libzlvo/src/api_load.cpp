// The whole-problem loaders in their _witharraysizes forms: every array comes with its element
// count, which is checked against the counts of the call before anything is read, and the
// quadratic and MIP parts are added to the new model before it replaces the old one.
#include <algorithm>

#include "internal.h"

namespace zlvo {
namespace {

// An array as the caller hands it over: a pointer with its element count. It owns nothing, so the
// caller's memory must outlive the load call. The checks below read the raw `n` and `p`, since
// they must tell a negative size or a null pointer with a size apart from an absent array.
template <class T>
struct Arr {
    T *p;
    int64_t n;
    // Size 0 counts as absent even when the pointer is not null, which is why load() passes null
    // instead of `p` for optional arrays that are not given.
    bool given() const { return p && n > 0; }
};

// The linear part of a problem. It is filled by position in ZLVO_HEAD and plain_head, so the
// member order must match both; swapping neighbours of one type, such as rhs and rng, would still
// compile.
struct Head {
    const char *probname;
    int ncols, nrows;
    Arr<char> rowtype;
    Arr<double> rhs, rng, objcoef;
    Arr<int64_t> start;
    Arr<int> collen, rowind;
    Arr<double> rowcoef, lb, ub;
};
// The quadratic objective as `n` parallel entries: columns c1[k] and c2[k] with value v[k].
struct QObj {
    int64_t n;
    Arr<int> c1, c2;
    Arr<double> v;
};
// Quadratic terms of `n` rows. The terms lie back to back in c1, c2 and v, and counts[k] says how
// many belong to rows[k]: with counts {2, 3} the first row has terms 0..1 and the second 2..4.
struct QRows {
    int n;
    Arr<int> rows;
    Arr<int64_t> counts;
    Arr<int> c1, c2;
    Arr<double> v;
};
// Entities and sets. The entity arrays run in parallel over `nent`, with limit optional; setstart
// holds nsets + 1 offsets into setind and refval, the last one being the number of set members.
struct Mip {
    int nent, nsets;
    Arr<char> coltype;
    Arr<int> entind;
    Arr<double> limit;
    Arr<char> settype;
    Arr<int64_t> setstart;
    Arr<int> setind;
    Arr<double> refval;
};

// An array of a group: absent (0 elements) or exactly `count` elements.
template <class T>
int group_member(const Arr<T> &a, int64_t count, const char *name, std::string &err) {
    // The size sign is tested first, so a negative size gets its own message instead of a count
    // mismatch.
    if (a.n < 0) return failf(err, ZLVO_RC_INVALID, "negative size of %s", name);
    if (a.n > 0 && !a.p) return failf(err, ZLVO_RC_INVALID, "NULL %s with size %lld", name,
                                      (long long)a.n);
    // Size 0 passes whatever `count` is; a positive size must match, so an array with entries is
    // refused when `count` is 0.
    if (a.n != 0 && a.n != count)
        return failf(err, ZLVO_RC_INVALID, "%s has %lld entries, %lld expected", name,
                     (long long)a.n, (long long)count);
    return ZLVO_OK;
}

// An array that must hold exactly `count` elements.
template <class T>
int exact(const Arr<T> &a, int64_t count, const char *name, std::string &err) {
    // With nothing expected the pointer does not matter, so a null array with size 0 is fine here.
    if (count == 0 && a.n == 0) return ZLVO_OK;
    // Callers have already refused negative counts, so this inequality also catches a negative
    // size. A null array wrapped by plain() has size 0 and fails here whenever elements are
    // expected.
    if (a.n != count || (count > 0 && !a.p))
        return failf(err, ZLVO_RC_INVALID, "%s has %lld entries, %lld expected", name,
                     (long long)a.n, (long long)count);
    return ZLVO_OK;
}

// Checks sizes and column spans only; the row indices and values themselves are not looked at. The
// sizes come first because the span loop indexes start and collen by column.
int check_head(const Head &h, std::string &err) {
    if (h.ncols < 0 || h.nrows < 0) return failf(err, ZLVO_RC_INVALID, "negative column or row count");
    int rc = 0;
    // Each call stores its code in `rc` and the chain stops at the first failure, so `err`
    // describes that one.
    if ((rc = group_member(h.rowtype, h.nrows, "rowtype", err)) ||
        (rc = group_member(h.rhs, h.nrows, "rhs", err)) ||
        (rc = group_member(h.rng, h.nrows, "rng", err)) ||
        (rc = group_member(h.objcoef, h.ncols, "objcoef", err)) ||
        (rc = group_member(h.lb, h.ncols, "lb", err)) ||
        (rc = group_member(h.ub, h.ncols, "ub", err)) ||
        (rc = group_member(h.collen, h.ncols, "collen", err)))
        return rc;
    // The two arrays must agree in size with each other, not with the coefficients in use: entries
    // beyond the last column span are allowed.
    if (h.rowind.n != h.rowcoef.n || h.rowind.n < 0 || (h.rowind.n > 0 && (!h.rowind.p || !h.rowcoef.p)))
        return failf(err, ZLVO_RC_INVALID, "rowind has %lld entries, rowcoef %lld",
                     (long long)h.rowind.n, (long long)h.rowcoef.n);
    // Without start there is no way to assign coefficients to columns, so neither coefficients nor
    // column lengths may come with it. A model without coefficients is accepted.
    if (!h.start.given()) {
        if (h.rowind.n > 0)
            return failf(err, ZLVO_RC_INVALID, "%lld coefficients given without start",
                         (long long)h.rowind.n);
        if (h.collen.given())
            return failf(err, ZLVO_RC_INVALID, "collen given without start");
        return ZLVO_OK;
    }
    const bool collen = h.collen.given();
    // For 3 columns start needs 4 entries without collen, the last one closing column 2, but only
    // 3 with collen, where each end is start[j] + collen[j].
    const int64_t need = collen ? h.ncols : int64_t(h.ncols) + 1;
    if (h.start.n != need)
        return failf(err, ZLVO_RC_INVALID, "start has %lld entries, %lld expected (%s)",
                     (long long)h.start.n, (long long)need,
                     collen ? "one per column with collen" : "one per column and a final one");
    // Spans are half-open: start {0, 2, 5} gives column 0 entries 0 and 1 and column 1 entries 2
    // to 4, and needs at least 5 entries in rowind. Gaps and overlaps between columns pass this
    // test.
    for (int j = 0; j < h.ncols; ++j) {
        const int64_t b = h.start.p[j];
        int64_t e = 0;
        // Reading start[j + 1] is in range for the last column because the size was just checked
        // to be ncols + 1.
        if (!collen)
            e = h.start.p[j + 1];
        else if (__builtin_add_overflow(b, int64_t(h.collen.p[j]), &e))
            e = -1;  // beyond any array: refused below
        // A negative collen makes `e` smaller than `b`, and so does the -1 set on overflow, so
        // both end up in this refusal.
        if (b < 0 || e < b || e > h.rowind.n)
            return failf(err, ZLVO_RC_INVALID,
                         "column %d spans entries %lld..%lld outside 0..%lld of rowind/rowcoef", j,
                         (long long)b, (long long)e, (long long)h.rowind.n);
    }
    return ZLVO_OK;
}

// Compares the array sizes with the term count; column indices are passed on to chg_mqobj as they
// are.
int check_qobj(const QObj &q, std::string &err) {
    if (q.n < 0) return failf(err, ZLVO_RC_INVALID, "negative quadratic term count");
    int rc = 0;
    if ((rc = exact(q.c1, q.n, "objqcol1", err)) || (rc = exact(q.c2, q.n, "objqcol2", err)) ||
        (rc = exact(q.v, q.n, "objqcoef", err)))
        return rc;
    return ZLVO_OK;
}

// Works in two stages, because the expected size of the term arrays is the sum of nrowqcoefs,
// which can be read only once its own size is known to be right.
int check_qrows(const QRows &q, std::string &err) {
    if (q.n < 0) return failf(err, ZLVO_RC_INVALID, "negative quadratic row count");
    int rc = 0;
    if ((rc = exact(q.rows, q.n, "qrowind", err)) || (rc = exact(q.counts, q.n, "nrowqcoefs", err)))
        return rc;
    int64_t total = 0;
    for (int k = 0; k < q.n; ++k) {
        // A negative count must be refused one by one: counts {3, -1} would add up to a plausible
        // 2 while the offsets in apply_qrows ran backwards.
        if (q.counts.p[k] < 0)
            return failf(err, ZLVO_RC_INVALID, "negative nrowqcoefs[%d]", k);
        if (__builtin_add_overflow(total, q.counts.p[k], &total))
            return failf(err, ZLVO_RC_INVALID, "nrowqcoefs add up beyond 2^63 terms");
    }
    // The fit must be exact here, unlike rowind and setind, which may be longer than what is used.
    if ((rc = exact(q.c1, total, "rowqcol1", err)) || (rc = exact(q.c2, total, "rowqcol2", err)) ||
        (rc = exact(q.v, total, "rowqcoef", err)))
        return rc;
    return ZLVO_OK;
}

// Besides checking, it returns the number of set members in `setcoefs`, which load() keeps for
// apply_mip.
int check_mip(const Mip &m, int64_t &setcoefs, std::string &err) {
    if (m.nent < 0 || m.nsets < 0)
        return failf(err, ZLVO_RC_INVALID, "negative entity or set count");
    int rc = 0;
    if ((rc = exact(m.coltype, m.nent, "coltype", err)) ||
        (rc = exact(m.entind, m.nent, "entind", err)) ||
        (rc = group_member(m.limit, m.nent, "limit", err)) ||
        (rc = exact(m.settype, m.nsets, "settype", err)))
        return rc;
    // As with rowind and rowcoef, the pair must agree in size but may hold more than the sets use.
    if (m.setind.n != m.refval.n || m.setind.n < 0 || (m.setind.n > 0 && (!m.setind.p || !m.refval.p)))
        return failf(err, ZLVO_RC_INVALID, "setind has %lld entries, refval %lld",
                     (long long)m.setind.n, (long long)m.refval.n);
    // Set before the early return, so that a call without sets reports 0 members.
    setcoefs = 0;
    // setstart is not examined when there are no sets, so it may then be null or of any size.
    if (m.nsets == 0) {
        if (m.setind.n > 0) return failf(err, ZLVO_RC_INVALID, "set members given without sets");
        return ZLVO_OK;
    }
    if (m.setstart.n != int64_t(m.nsets) + 1 || !m.setstart.p)
        return failf(err, ZLVO_RC_INVALID, "setstart has %lld entries, %lld expected",
                     (long long)m.setstart.n, (long long)m.nsets + 1);
    // The last offset is the member count: with 2 sets and setstart {0, 3, 5} it is 5, and setind
    // must have at least 5 entries. The size test above makes this read valid.
    setcoefs = m.setstart.p[m.nsets];
    if (setcoefs < 0 || setcoefs > m.setind.n)
        return failf(err, ZLVO_RC_INVALID, "setstart[%d] = %lld outside 0..%lld", m.nsets,
                     (long long)setcoefs, (long long)m.setind.n);
    return ZLVO_OK;
}

// Relies on check_qobj having passed; with no terms the pointers may be null.
int apply_qobj(Model &m, const QObj &q, std::string &err) {
    return m.chg_mqobj(q.n, q.c1.p, q.c2.p, q.v.p, env_checked(), err);
}

// Adds the rows one at a time and stops at the first failure, returning its code.
int apply_qrows(Model &m, const QRows &q, std::string &err) {
    int64_t off = 0;
    for (int k = 0; k < q.n; ++k) {
        const int64_t n = q.counts.p[k];
        // The pointers are null only when there are no terms in total; the test avoids doing
        // arithmetic on a null pointer.
        if (int rc = m.add_qmatrix(q.rows.p[k], n, q.c1.p ? q.c1.p + off : nullptr,
                                   q.c2.p ? q.c2.p + off : nullptr, q.v.p ? q.v.p + off : nullptr,
                                   env_checked(), err))
            return rc;
        // Advances past this row's terms: counts {2, 0, 3} give the offsets 0, 2 and 2.
        off += n;
    }
    return ZLVO_OK;
}

// Column types are changed before the limits, so each limit is set on a column that already has
// its new type.
int apply_mip(Model &m, const Mip &e, int64_t setcoefs, std::string &err) {
    if (int rc = m.chg_coltype(e.nent, e.entind.p, e.coltype.p, err)) return rc;
    if (e.limit.given())
        for (int k = 0; k < e.nent; ++k) {
            const char t = e.coltype.p[k];
            // limit still has one entry per entity, so values for the skipped ones are ignored.
            // With coltype "BSI" only limit[1] is applied.
            if (t != 'S' && t != 'R' && t != 'P') continue;  // other entities have no limit
            if (int rc = m.chg_glblimit(1, e.entind.p + k, e.limit.p + k, err)) return rc;
        }
    // Also called when there are no sets, then with both counts 0.
    return m.add_sets(e.nsets, setcoefs, e.settype.p, e.setstart.p, e.setind.p, e.refval.p,
                      env_checked(), err);
}

// The common path of both families of loaders. A null `qo`, `qr` or `mip` means the problem has no
// such part, and neither its check nor its apply step runs.
int load(ZLVOprob prob, const char *fn, const Head &h, const QObj *qo, const QRows *qr,
         const Mip *mip) {
    ProbCall c(prob, fn, Access::CallOut);
    if (c.rc()) return c.rc();
    std::string err;
    int64_t setcoefs = 0;
    // The checks run in sequence until one fails, and they finish before the model is touched.
    // check_mip also fills `setcoefs`, which the lambda below reads by reference.
    int rc = check_head(h, err);
    if (!rc && qo) rc = check_qobj(*qo, err);
    if (!rc && qr) rc = check_qrows(*qr, err);
    if (!rc && mip) rc = check_mip(*mip, setcoefs, err);
    if (rc) return c.fail_str(rc, err);
    // Handed to the model's load() as a callback that receives the model to fill and its own error
    // string. It captures locals by reference, so it must not be kept beyond this call.
    auto parts = [&](Model &m, std::string &e) {
        int r = 0;
        // The quadratic objective goes first, then the quadratic rows, then the MIP part; a
        // non-zero code skips the rest and is returned.
        if (qo) r = apply_qobj(m, *qo, e);
        if (!r && qr) r = apply_qrows(m, *qr, e);
        if (!r && mip) r = apply_mip(m, *mip, setcoefs, e);
        return r;
    };
    const double *rng = h.rng.given() ? h.rng.p : nullptr;
    // Optional arrays of size 0 are turned into null, so load() sees one form of absence. rowind
    // and rowcoef go through unchanged, since the column spans decide what is read from them. A
    // null name becomes an empty one.
    return c.check(
        c.data().load(h.probname ? h.probname : "", h.ncols, h.nrows,
                      h.rowtype.given() ? h.rowtype.p : nullptr, h.rhs.given() ? h.rhs.p : nullptr,
                      rng, h.objcoef.given() ? h.objcoef.p : nullptr,
                      h.start.given() ? h.start.p : nullptr,
                      h.collen.given() ? h.collen.p : nullptr, h.rowind.p, h.rowcoef.p,
                      h.lb.given() ? h.lb.p : nullptr, h.ub.given() ? h.ub.p : nullptr, err, parts),
        err);
}

// ---- the plain loaders: every array as long as the counts of the call say -------------

// An input array of a plain loader: `n` entries when given, absent when NULL. The loaders
// never write through it.
template <class T>
Arr<T> plain(const T *p, int64_t n) {
    // The cast is needed only because Arr holds a non-const pointer. A negative `n` is kept as it
    // is; the checks refuse the count it came from.
    return {const_cast<T *>(p), p ? n : 0};
}

// A count a plain loader reads from the caller's arrays; a negative one is refused.
struct PlainCounts {
    // The counts stay 0 when the array they come from is absent.
    int64_t nnz = 0, qterms = 0, setmembers = 0;
    const char *bad = nullptr;  // what is negative or overflows, or null
};

// Coefficients of the columns: start[ncols-1] + collen[ncols-1] with collen, start[ncols]
// without (no start: none).
void count_coefs(int ncols, const int64_t *start, const int *collen, PlainCounts &k) {
    // A negative column count is left for check_head to report; here it only must not be used as
    // an index.
    if (!start || ncols < 0) return;
    // With start {0, 2} and collen {2, 3} the count is 2 + 3 = 5. Only the last column is used, so
    // it must end furthest: start {3, 0} with collen {2, 3} gives 3, and check_head then refuses
    // column 0, which ends at 5.
    if (!collen)
        k.nnz = start[ncols];
    else if (ncols > 0 && __builtin_add_overflow(start[ncols - 1], int64_t(collen[ncols - 1]), &k.nnz))
        k.bad = "coefficient count (start + collen of the last column)";
    // The test of `bad` keeps the overflow message, as an overflowing sum may itself look
    // negative.
    if (!k.bad && k.nnz < 0) k.bad = "coefficient count (from start)";
}

// Sums the row counts, stopping at the first negative or overflowing one. A negative `nqrows`
// skips the loop and is refused later by check_qrows.
void count_qterms(int nqrows, const int64_t *counts, PlainCounts &k) {
    if (!counts) return;
    for (int r = 0; r < nqrows && !k.bad; ++r)
        if (counts[r] < 0 || __builtin_add_overflow(k.qterms, counts[r], &k.qterms))
            k.bad = "quadratic row term count (from nrowqcoefs)";
}

// A missing setstart leaves 0 members; check_mip then refuses it if there are sets.
void count_setmembers(int nsets, const int64_t *setstart, PlainCounts &k) {
    if (!setstart || nsets <= 0) return;
    k.setmembers = setstart[nsets];
    if (k.setmembers < 0) k.bad = "set member count (from setstart)";
}

// Gives each array the size its count implies, so the plain loaders go through the same checks as
// the sized ones. If only one of rowind and rowcoef is null while coefficients exist, their sizes
// differ and check_head refuses them.
Head plain_head(const char *probname, int ncols, int nrows, const char *rowtype, const double *rhs,
                const double *rng, const double *objcoef, const int64_t *start, const int *collen,
                const int *rowind, const double *rowcoef, const double *lb, const double *ub,
                const PlainCounts &k) {
    // Must follow the same rule as `need` in check_head, or valid input would be refused.
    const int64_t nstart = collen ? int64_t(ncols) : int64_t(ncols) + 1;
    return Head{probname,
                ncols,
                nrows,
                plain(rowtype, nrows),
                plain(rhs, nrows),
                plain(rng, nrows),
                plain(objcoef, ncols),
                plain(start, nstart),
                plain(collen, ncols),
                plain(rowind, k.nnz),
                plain(rowcoef, k.nnz),
                plain(lb, ncols),
                plain(ub, ncols)};
}

// A null array gets size 0, so check_qobj refuses it when `nobjq` is positive.
QObj plain_qobj(int64_t nobjq, const int *c1, const int *c2, const double *v) {
    return QObj{nobjq, plain(c1, nobjq), plain(c2, nobjq), plain(v, nobjq)};
}

// The term arrays take their size from `k.qterms`, so count_qterms must have run before.
QRows plain_qrows(int nqrows, const int *rows, const int64_t *counts, const int *c1, const int *c2,
                  const double *v, const PlainCounts &k) {
    return QRows{nqrows,           plain(rows, nqrows), plain(counts, nqrows),
                 plain(c1, k.qterms), plain(c2, k.qterms), plain(v, k.qterms)};
}

// setind and refval are sized from `k.setmembers`, so count_setmembers must have run before.
Mip plain_mip(int nent, int nsets, const char *coltype, const int *entind, const double *limit,
              const char *settype, const int64_t *setstart, const int *setind,
              const double *refval, const PlainCounts &k) {
    return Mip{nent,
               nsets,
               plain(coltype, nent),
               plain(entind, nent),
               plain(limit, nent),
               plain(settype, nsets),
               plain(setstart, int64_t(nsets) + 1),
               plain(setind, k.setmembers),
               plain(refval, k.setmembers)};
}

// A plain load whose counts are read from its arrays: refused when one of them is negative.
int plain_load(ZLVOprob prob, const char *fn, const PlainCounts &k, const Head &h, const QObj *qo,
               const QRows *qr, const Mip *mip) {
    // This comes before load() because the sizes in `h` and the other parts were derived from
    // these counts and mean nothing if one is bad.
    if (k.bad) {
        // Opened only on this path, as load() opens its own. A failure of the call itself takes
        // precedence over the bad count.
        ProbCall c(prob, fn, Access::CallOut);
        if (c.rc()) return c.rc();
        return c.fail(ZLVO_RC_INVALID, "negative or overflowing %s", k.bad);
    }
    return load(prob, fn, h, qo, qr, mip);
}

}  // namespace
}  // namespace zlvo

using namespace zlvo;

// The parameter names are what ZLVO_HEAD picks up, so the two macros must change together. Each
// array is directly followed by its element count.
#define ZLVO_HEAD_PARAMS                                                                         \
    ZLVOprob prob, const char *probname, int ncols, int nrows, char *rowtype, int64_t rowtype_n, \
        double *rhs, int64_t rhs_n, double *rng, int64_t rng_n, double *objcoef,                 \
        int64_t objcoef_n, int64_t *start, int64_t start_n, int *collen, int64_t collen_n,       \
        int *rowind, int64_t rowind_n, double *rowcoef, int64_t rowcoef_n, double *lb,           \
        int64_t lb_n, double *ub, int64_t ub_n
// Builds a temporary that lives until the load() call it is an argument of returns.
#define ZLVO_HEAD                                                                              \
    Head {                                                                                     \
        probname, ncols, nrows, {rowtype, rowtype_n}, {rhs, rhs_n}, {rng, rng_n},              \
            {objcoef, objcoef_n}, {start, start_n}, {collen, collen_n}, {rowind, rowind_n},    \
            {rowcoef, rowcoef_n}, {lb, lb_n}, { ub, ub_n }                                     \
    }
#define ZLVO_QOBJ_PARAMS                                                                    \
    int64_t nobjq, int *objqcol1, int64_t objqcol1_n, int *objqcol2, int64_t objqcol2_n, \
        double *objqcoef, int64_t objqcoef_n
#define ZLVO_QOBJ \
    QObj { nobjq, {objqcol1, objqcol1_n}, {objqcol2, objqcol2_n}, { objqcoef, objqcoef_n } }
#define ZLVO_QROW_PARAMS                                                                       \
    int nqrows, int *qrowind, int64_t qrowind_n, int64_t *nrowqcoefs, int64_t nrowqcoefs_n, \
        int *rowqcol1, int64_t rowqcol1_n, int *rowqcol2, int64_t rowqcol2_n, double *rowqcoef, \
        int64_t rowqcoef_n
#define ZLVO_QROW                                                                      \
    QRows {                                                                            \
        nqrows, {qrowind, qrowind_n}, {nrowqcoefs, nrowqcoefs_n}, {rowqcol1, rowqcol1_n}, \
            {rowqcol2, rowqcol2_n}, { rowqcoef, rowqcoef_n }                           \
    }
#define ZLVO_MIP_PARAMS                                                                           \
    int nentities, int nsets, char *coltype, int64_t coltype_n, int *entind, int64_t entind_n,    \
        double *limit, int64_t limit_n, char *settype, int64_t settype_n, int64_t *setstart,      \
        int64_t setstart_n, int *setind, int64_t setind_n, double *refval, int64_t refval_n
#define ZLVO_MIP                                                                                \
    Mip {                                                                                       \
        nentities, nsets, {coltype, coltype_n}, {entind, entind_n}, {limit, limit_n},           \
            {settype, settype_n}, {setstart, setstart_n}, {setind, setind_n}, { refval, refval_n } \
    }

extern "C" {

int ZLVOloadlp64_witharraysizes(ZLVO_HEAD_PARAMS) {
    return load(prob, "ZLVOloadlp64_witharraysizes", ZLVO_HEAD, nullptr, nullptr, nullptr);
}

int ZLVOloadqp64_witharraysizes(ZLVO_HEAD_PARAMS, ZLVO_QOBJ_PARAMS) {
    // A named local, because load() takes the optional parts by address.
    const QObj q = ZLVO_QOBJ;
    return load(prob, "ZLVOloadqp64_witharraysizes", ZLVO_HEAD, &q, nullptr, nullptr);
}

int ZLVOloadmip64_witharraysizes(ZLVO_HEAD_PARAMS, ZLVO_MIP_PARAMS) {
    const Mip m = ZLVO_MIP;
    return load(prob, "ZLVOloadmip64_witharraysizes", ZLVO_HEAD, nullptr, nullptr, &m);
}

int ZLVOloadmiqp64_witharraysizes(ZLVO_HEAD_PARAMS, ZLVO_QOBJ_PARAMS, ZLVO_MIP_PARAMS) {
    const QObj q = ZLVO_QOBJ;
    const Mip m = ZLVO_MIP;
    return load(prob, "ZLVOloadmiqp64_witharraysizes", ZLVO_HEAD, &q, nullptr, &m);
}

int ZLVOloadqcqp64_witharraysizes(ZLVO_HEAD_PARAMS, ZLVO_QOBJ_PARAMS, ZLVO_QROW_PARAMS) {
    const QObj q = ZLVO_QOBJ;
    const QRows r = ZLVO_QROW;
    return load(prob, "ZLVOloadqcqp64_witharraysizes", ZLVO_HEAD, &q, &r, nullptr);
}

int ZLVOloadmiqcqp64_witharraysizes(ZLVO_HEAD_PARAMS, ZLVO_QOBJ_PARAMS, ZLVO_QROW_PARAMS,
                                    ZLVO_MIP_PARAMS) {
    const QObj q = ZLVO_QOBJ;
    const QRows r = ZLVO_QROW;
    const Mip m = ZLVO_MIP;
    return load(prob, "ZLVOloadmiqcqp64_witharraysizes", ZLVO_HEAD, &q, &r, &m);
}

// ---- plain forms ------------------------------------------------------------------------------

#define ZLVO_PLAIN_HEAD_PARAMS                                                                     \
    ZLVOprob prob, const char *probname, int ncols, int nrows, const char *rowtype,              \
        const double *rhs, const double *rng, const double *objcoef, const int64_t *start,       \
        const int *collen, const int *rowind, const double *rowcoef, const double *lb,           \
        const double *ub
// Expects a local PlainCounts named `k`, already filled by count_coefs, in the function that uses
// it.
#define ZLVO_PLAIN_HEAD                                                                      \
    plain_head(probname, ncols, nrows, rowtype, rhs, rng, objcoef, start, collen, rowind, \
               rowcoef, lb, ub, k)
#define ZLVO_PLAIN_QOBJ_PARAMS \
    int64_t nobjq, const int *objqcol1, const int *objqcol2, const double *objqcoef
#define ZLVO_PLAIN_QROW_PARAMS                                                           \
    int nqrows, const int *qrowind, const int64_t *nrowqcoefs, const int *rowqcol1, \
        const int *rowqcol2, const double *rowqcoef
#define ZLVO_PLAIN_MIP_PARAMS                                                                   \
    int nentities, int nsets, const char *coltype, const int *entind, const double *limit,   \
        const char *settype, const int64_t *setstart, const int *setind, const double *refval

int ZLVOloadlp64(ZLVO_PLAIN_HEAD_PARAMS) {
    PlainCounts k;
    // Must precede ZLVO_PLAIN_HEAD, which copies the coefficient count into the sizes of rowind
    // and rowcoef.
    count_coefs(ncols, start, collen, k);
    return plain_load(prob, "ZLVOloadlp64", k, ZLVO_PLAIN_HEAD, nullptr, nullptr, nullptr);
}

int ZLVOloadqp64(ZLVO_PLAIN_HEAD_PARAMS, ZLVO_PLAIN_QOBJ_PARAMS) {
    PlainCounts k;
    count_coefs(ncols, start, collen, k);
    const QObj q = plain_qobj(nobjq, objqcol1, objqcol2, objqcoef);
    return plain_load(prob, "ZLVOloadqp64", k, ZLVO_PLAIN_HEAD, &q, nullptr, nullptr);
}

int ZLVOloadqcqp64(ZLVO_PLAIN_HEAD_PARAMS, ZLVO_PLAIN_QOBJ_PARAMS, ZLVO_PLAIN_QROW_PARAMS) {
    PlainCounts k;
    count_coefs(ncols, start, collen, k);
    // Skipped inside when count_coefs has already found a bad count, so the first message stays.
    count_qterms(nqrows, nrowqcoefs, k);
    const QObj q = plain_qobj(nobjq, objqcol1, objqcol2, objqcoef);
    const QRows r = plain_qrows(nqrows, qrowind, nrowqcoefs, rowqcol1, rowqcol2, rowqcoef, k);
    return plain_load(prob, "ZLVOloadqcqp64", k, ZLVO_PLAIN_HEAD, &q, &r, nullptr);
}

int ZLVOloadmip64(ZLVO_PLAIN_HEAD_PARAMS, ZLVO_PLAIN_MIP_PARAMS) {
    PlainCounts k;
    count_coefs(ncols, start, collen, k);
    count_setmembers(nsets, setstart, k);
    const Mip m =
        plain_mip(nentities, nsets, coltype, entind, limit, settype, setstart, setind, refval, k);
    return plain_load(prob, "ZLVOloadmip64", k, ZLVO_PLAIN_HEAD, nullptr, nullptr, &m);
}

int ZLVOloadmiqp64(ZLVO_PLAIN_HEAD_PARAMS, ZLVO_PLAIN_QOBJ_PARAMS, ZLVO_PLAIN_MIP_PARAMS) {
    PlainCounts k;
    count_coefs(ncols, start, collen, k);
    count_setmembers(nsets, setstart, k);
    const QObj q = plain_qobj(nobjq, objqcol1, objqcol2, objqcoef);
    const Mip m =
        plain_mip(nentities, nsets, coltype, entind, limit, settype, setstart, setind, refval, k);
    return plain_load(prob, "ZLVOloadmiqp64", k, ZLVO_PLAIN_HEAD, &q, nullptr, &m);
}

int ZLVOloadmiqcqp64(ZLVO_PLAIN_HEAD_PARAMS, ZLVO_PLAIN_QOBJ_PARAMS, ZLVO_PLAIN_QROW_PARAMS,
                     ZLVO_PLAIN_MIP_PARAMS) {
    PlainCounts k;
    count_coefs(ncols, start, collen, k);
    count_qterms(nqrows, nrowqcoefs, k);
    // The counting has to be complete before the parts below are built, since they take their
    // sizes from `k`.
    count_setmembers(nsets, setstart, k);
    const QObj q = plain_qobj(nobjq, objqcol1, objqcol2, objqcoef);
    const QRows r = plain_qrows(nqrows, qrowind, nrowqcoefs, rowqcol1, rowqcol2, rowqcoef, k);
    const Mip m =
        plain_mip(nentities, nsets, coltype, entind, limit, settype, setstart, setind, refval, k);
    return plain_load(prob, "ZLVOloadmiqcqp64", k, ZLVO_PLAIN_HEAD, &q, &r, &m);
}

}  // extern "C"
