// Analysis entry points: IIS, infeasibility repair, sensitivity, basis solves, solution
// checks, presolve identities, strong branching. Thin shells over analysis/.
//
// The _witharraysizes forms check every array against the count given with it before
// anything is read or written; the plain forms trust the caller (their arrays are sized
// as documented) and pass kTrusted as the count.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <system_error>

#include "analysis/analysis.h"
#include "callbacks/cb_events.h"
#include "engine/lp_engine.h"
#include "files/binio.h"
#include "files/problem_text.h"
#include "solve/solver.h"

using namespace zlvo;

namespace {

// Count of an array of a plain form: the caller sized it as the function documents.
constexpr int64_t kTrusted = INT64_MAX;
// Message number of the IIS listing.
constexpr int kMsgIis = 130;
// File types of ZLVOiiswrite.
constexpr int kIisFileProblem = 0, kIisFileCsv = 1;

// True when s ends in suffix, compared byte for byte, so ".LP" does not match ".lp". The length
// test must come first: the sizes are unsigned, and for a shorter s the difference s.size() - n
// would wrap round. With "a.lp" and ".lp", n is 3 and the comparison starts at position 1.
bool has_suffix(const std::string &s, const char *suffix) {
    const size_t n = strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// An input array that must hold exactly `need` entries.
int in_exact(std::string &err, const char *name, const void *ptr, int64_t n, int64_t need) {
    // kTrusted is INT64_MAX and therefore positive, so the count of a plain form passes this test
    // and is singled out only in the last comparison below.
    if (n < 0)
        return failf(err, ZLVO_RC_INVALID, "negative size %lld of array %s", (long long)n, name);
    // A null pointer is fine when nothing is needed, for example the row array of a problem
    // without rows. The last check still applies to it, so a null array with an explicit count of
    // 2 and a need of 0 is refused.
    if (need > 0 && !ptr) return failf(err, ZLVO_RC_INVALID, "array %s is missing", name);
    // The count has to match, not just suffice: with need 3, both 2 and 4 entries are errors.
    // kTrusted skips the comparison because the caller gave no count.
    if (n != kTrusted && n != need)
        return failf(err, ZLVO_RC_INVALID, "array %s has %lld entries, %lld expected", name,
                     (long long)n, (long long)need);
    return ZLVO_OK;
}

// An optional input array: absent (null, 0) or exactly `need` entries.
int in_optional(std::string &err, const char *name, const void *ptr, int64_t n, int64_t need) {
    // Null counts as absent with 0 (a sized form) or with kTrusted (a plain form, which has no
    // count to pass). Null with some other count goes on to in_exact, so null with 5 where 5 are
    // needed is reported as missing instead of being ignored. A non-null array with 0 entries is
    // not absent and must match need.
    if (!ptr && (n == 0 || n == kTrusted)) return ZLVO_OK;
    return in_exact(err, name, ptr, n, need);
}

// An output array that receives `need` entries (null: not wanted).
int out_cap(std::string &err, const char *name, const void *ptr, int64_t n, int64_t need) {
    // A negative count is refused even when the pointer is null and the output is not wanted.
    if (n < 0)
        return failf(err, ZLVO_RC_INVALID, "negative size %lld of array %s", (long long)n, name);
    // Null together with 0 or kTrusted means the caller does not want this output. Null together
    // with a positive explicit count contradicts itself and is an error. Callers that insist on an
    // output test for null themselves before they come here, as range_call does.
    if (!ptr) {
        if (n > 0 && n != kTrusted) return failf(err, ZLVO_RC_INVALID, "array %s is missing", name);
        return ZLVO_OK;
    }
    // Unlike in in_exact, a larger array is welcome; the surplus is simply not needed. kTrusted
    // passes by itself, since INT64_MAX is never below need.
    if (n < need)
        return failf(err, ZLVO_RC_INVALID, "array %s holds %lld entries, %lld needed", name,
                     (long long)n, (long long)need);
    return ZLVO_OK;
}

// A capacity of a count-then-fill getter: negative is refused.
int capacity(std::string &err, const char *name, const void *ptr, int64_t n) {
    // No needed size is compared here, because these getters learn it only after the data has been
    // gathered. A short array is therefore legal: put() writes as much as fits, and the getter
    // reports the full count separately, so the caller can size the arrays and ask again.
    if (n < 0)
        return failf(err, ZLVO_RC_INVALID, "negative size %lld of array %s", (long long)n, name);
    if (!ptr && n > 0 && n != kTrusted)
        return failf(err, ZLVO_RC_INVALID, "array %s is missing", name);
    return ZLVO_OK;
}

// Copies the leading entries of v that fit into dst, and nothing when dst is null. With five
// entries in v, a cap of 2 copies two and kTrusted copies five; entries of dst past the copied
// part keep their values. cap must not be negative: cast to size_t it would become huge and no
// longer limit the copy, which is why capacity or out_cap runs on the caller's counts first.
template <class T>
void put(T *dst, int64_t cap, const std::vector<T> &v) {
    // This is what makes optional outputs work: callers pass them on without a test of their own.
    if (!dst) return;
    const size_t k = std::min<size_t>(v.size(), size_t(std::min<int64_t>(cap, int64_t(v.size()))));
    std::copy(v.begin(), v.begin() + k, dst);
}

// Refuses the first index outside 0..count-1 and names it in the message. idx is not read when n
// is 0, so it may be null then. For n above 0 the callers run in_exact first, which has ruled out
// a null array. With a count of 0 every index is out of range.
int check_indices(std::string &err, int n, const int *idx, int count, const char *what) {
    for (int k = 0; k < n; ++k)
        if (idx[k] < 0 || idx[k] >= count)
            return failf(err, ZLVO_RC_RANGE, "%s %d out of range 0..%d", what, idx[k], count - 1);
    return ZLVO_OK;
}

// Runs the body f on the problem by way of prob_call, which gets the entry point's name and the
// kind of access. The bodies allocate vectors and strings, so a failed allocation is turned into a
// return code here, before it can leave through the C interface as an exception. Other exception
// types are not caught at this level and go on to prob_call.
int call(ZLVOprob prob, const char *fn, Access a,
         const std::function<int(zo_prob_struct &, std::string &)> &f) {
    return prob_call(prob, fn, a, [&](zo_prob_struct &p, std::string &err) {
        try {
            return f(p, err);
        } catch (const std::bad_alloc &) {
            err = "out of memory";
            return ZLVO_RC_NOMEM;
        }
    });
}

// ---- IIS ------------------------------------------------------------------------------------

int need_iis(zo_prob_struct &p, int iis, std::string &err) {
    // Guards the functions that work on one stored set; they dereference results.iis and index its
    // sets directly after this check. A missing collection and an empty one get the same answer,
    // and an index outside the collection gets a different code.
    if (!p.results.iis || p.results.iis->sets.empty())
        return failf(err, ZLVO_RC_NOTAVAIL, "no infeasible subsystem has been found");
    // Set 0 is a valid argument even though iis_status leaves it out of its count: with three
    // stored sets the valid numbers are 0..2, while the reported count is 2. The sign is tested
    // before the cast, since a negative number would turn into a huge size_t.
    if (iis < 0 || size_t(iis) >= p.results.iis->sets.size())
        return failf(err, ZLVO_RC_RANGE, "IIS %d out of range 0..%d", iis,
                     int(p.results.iis->sets.size()) - 1);
    return ZLVO_OK;
}

// Shared body of both ZLVOiisstatus forms. The four arrays run in parallel with one entry per
// stored set, set 0 included, so a full answer takes count + 1 entries. Null arrays are skipped
// and short ones are filled as far as they reach, so a first call with only count tells the caller
// how much room to provide.
int iis_status(ZLVOprob prob, const char *fn, int *count, int *nrows, int64_t nrows_n, int *ncols,
               int64_t ncols_n, double *suminf, int64_t suminf_n, int *numinf, int64_t numinf_n) {
    return call(prob, fn, Access::Pure, [&](zo_prob_struct &p, std::string &err) {
        // The argument checks come before the first write, so a refused call leaves the caller's
        // count and arrays as they were.
        if (!count) return failf(err, ZLVO_RC_INVALID, "count is NULL");
        if (int rc = capacity(err, "nrows", nrows, nrows_n)) return rc;
        if (int rc = capacity(err, "ncols", ncols, ncols_n)) return rc;
        if (int rc = capacity(err, "suminf", suminf, suminf_n)) return rc;
        if (int rc = capacity(err, "numinf", numinf, numinf_n)) return rc;
        // Nothing found is an answer here, not an error as in need_iis: the count becomes -1 and
        // the arrays stay untouched. That differs from a count of 0, which means that set 0 alone
        // is stored.
        if (!p.results.iis || p.results.iis->sets.empty()) {
            *count = -1;
            return ZLVO_OK;
        }
        const auto &sets = p.results.iis->sets;
        *count = int(sets.size()) - 1;
        // The values are collected in vectors of full length and handed out by put at the end,
        // because each of the caller's arrays can have a capacity of its own.
        std::vector<int> nr, nc, ni;
        std::vector<double> si;
        // The sizes are found by building the full entry lists with iis_entries and counting them.
        // iis_data counts the same lists, so the numbers given here agree with the row and column
        // counts it returns for the same set.
        for (const IisSet &s : sets) {
            std::vector<IisEntry> r, c;
            iis_entries(p.model, s, r, c);
            nr.push_back(int(r.size())), nc.push_back(int(c.size()));
            si.push_back(s.suminf), ni.push_back(s.numinf);
        }
        put(nrows, nrows_n, nr), put(ncols, ncols_n, nc), put(suminf, suminf_n, si),
            put(numinf, numinf_n, ni);
        return ZLVO_OK;
    });
}

// Shared body of both ZLVOgetiisdata forms. It returns the full numbers of rows and bounds in
// nrows and ncols whatever the arrays can hold, and fills each array up to its own capacity. A
// caller can pass null arrays first to learn the sizes, allocate, and call again.
int iis_data(ZLVOprob prob, const char *fn, int iis, int *nrows, int *ncols, int *rowind,
             int64_t rowind_n, int *colind, int64_t colind_n, char *contype, int64_t contype_n,
             char *bndtype, int64_t bndtype_n, double *duals, int64_t duals_n, double *djs,
             int64_t djs_n, char *isolrows, int64_t isolrows_n, char *isolcols,
             int64_t isolcols_n) {
    return call(prob, fn, Access::Pure, [&](zo_prob_struct &p, std::string &err) {
        if (!nrows || !ncols) return failf(err, ZLVO_RC_INVALID, "nrows or ncols is NULL");
        // A table lets one loop apply the same capacity rule to eight arrays of different types
        // and still name the offending one in the message.
        const struct {
            const char *name;
            const void *ptr;
            int64_t n;
        } arrays[] = {{"rowind", rowind, rowind_n},       {"colind", colind, colind_n},
                      {"contype", contype, contype_n},    {"bndtype", bndtype, bndtype_n},
                      {"duals", duals, duals_n},          {"djs", djs, djs_n},
                      {"isolrows", isolrows, isolrows_n}, {"isolcols", isolcols, isolcols_n}};
        // Array checks and the check of the set number both precede the first output, so nrows and
        // ncols change only when the call goes on to succeed.
        for (const auto &a : arrays)
            if (int rc = capacity(err, a.name, a.ptr, a.n)) return rc;
        if (int rc = need_iis(p, iis, err)) return rc;
        std::vector<IisEntry> r, c;
        iis_entries(p.model, p.results.iis->sets[size_t(iis)], r, c);
        *nrows = int(r.size()), *ncols = int(c.size());
        // Splits a list of entries into four parallel arrays: entry k supplies position k of ind,
        // code, mult and isol. Each array is cut separately, so with ten entries a caller may take
        // ten indices but only three multipliers.
        auto fill = [](const std::vector<IisEntry> &e, int *ind, int64_t ind_n, char *code,
                       int64_t code_n, double *mult, int64_t mult_n, char *isol, int64_t isol_n) {
            std::vector<int> vi;
            std::vector<char> vc, vs;
            std::vector<double> vm;
            for (const IisEntry &x : e)
                vi.push_back(x.index), vc.push_back(x.code), vm.push_back(x.mult),
                    vs.push_back(char(x.isol));
            put(ind, ind_n, vi), put(code, code_n, vc), put(mult, mult_n, vm),
                put(isol, isol_n, vs);
        };
        // Rows and bounds go through the same split but land in different arrays: a row's code
        // becomes its contype and its multiplier a dual, while below a bound's code becomes its
        // bndtype and its multiplier a reduced cost.
        fill(r, rowind, rowind_n, contype, contype_n, duals, duals_n, isolrows, isolrows_n);
        fill(c, colind, colind_n, bndtype, bndtype_n, djs, djs_n, isolcols, isolcols_n);
        return ZLVO_OK;
    });
}

// ---- repair ---------------------------------------------------------------------------------

int repair_call(ZLVOprob prob, const char *fn, int *status, RepairRequest rq,
                const int64_t counts[8]) {
    // rq was passed by value, so the algorithm parsed from its flags can be written into it below
    // without reaching back to the caller. The preference and relaxation arrays are only pointed
    // to and have to stay alive until repair returns.
    return call(prob, fn, Access::CallOut, [&](zo_prob_struct &p, std::string &err) {
        if (!status) return failf(err, ZLVO_RC_INVALID, "status is NULL");
        const int64_t nr = p.model.nrows(), nc = p.model.ncols();
        // The order of this table is a contract with counts: entry k is checked against counts[k],
        // and repair_weighted fills counts in this same order. The le and ge arrays have one entry
        // per row, the lb and ub arrays one per column.
        const struct {
            const char *name;
            const double *ptr;
            int64_t need;
        } arrays[] = {{"lepref", rq.lepref, nr},   {"gepref", rq.gepref, nr},
                      {"lbpref", rq.lbpref, nc},   {"ubpref", rq.ubpref, nc},
                      {"lerelax", rq.lerelax, nr}, {"gerelax", rq.gerelax, nr},
                      {"lbrelax", rq.lbrelax, nc}, {"ubrelax", rq.ubrelax, nc}};
        // The sizes of all eight arrays are settled before the next loop reads their contents, so
        // a wrongly sized array is reported before its entries are touched. An array left out by
        // the caller passes as absent.
        for (int k = 0; k < 8; ++k)
            if (int rc = in_optional(err, arrays[k].name, arrays[k].ptr, counts[k], arrays[k].need))
                return rc;
        // Every entry must be a number of at least 0. NaN needs its own test, because the
        // comparison NaN < 0 is false and would let it through. Zero and positive infinity are
        // accepted here.
        for (int k = 0; k < 8; ++k)
            if (arrays[k].ptr)
                for (int64_t i = 0; i < arrays[k].need; ++i)
                    if (std::isnan(arrays[k].ptr[i]) || arrays[k].ptr[i] < 0)
                        return failf(err, ZLVO_RC_INVALID, "entry %lld of %s is %g", (long long)i,
                                     arrays[k].name, arrays[k].ptr[i]);
        // Turns the flags string into rq.alg, which repair then receives inside the request.
        // ZLVOrepairinfeas does not come through this function and does its own parsing.
        if (int rc = repair_algorithm(rq.flags, rq.alg, err)) return rc;
        return repair(p, rq, status, err);
    });
}

// Common body of the four weighted forms: packs the arguments into a request and passes the counts
// along with it. The forms without relaxation limits hand in null and 0 for the last four arrays,
// which in_optional accepts as absent.
int repair_weighted(ZLVOprob prob, const char *fn, int *status, const double *le, int64_t le_n,
                    const double *ge, int64_t ge_n, const double *lb, int64_t lb_n,
                    const double *ub, int64_t ub_n, const double *ler, int64_t ler_n,
                    const double *ger, int64_t ger_n, const double *lbr, int64_t lbr_n,
                    const double *ubr, int64_t ubr_n, char phase2, double delta,
                    const char *flags) {
    RepairRequest rq;
    rq.lepref = le, rq.gepref = ge, rq.lbpref = lb, rq.ubpref = ub;
    rq.lerelax = ler, rq.gerelax = ger, rq.lbrelax = lbr, rq.ubrelax = ubr;
    rq.phase2 = phase2, rq.delta = delta;
    rq.flags = flags;
    // Same order as the table in repair_call: the four preferences first, then the four relaxation
    // limits. If one of the two lists is rearranged without the other, an array gets checked
    // against another array's count.
    const int64_t counts[8] = {le_n, ge_n, lb_n, ub_n, ler_n, ger_n, lbr_n, ubr_n};
    return repair_call(prob, fn, status, rq, counts);
}

// ---- sensitivity ----------------------------------------------------------------------------

enum class RangeKind { Obj, Rhs, Bnd };

// One body for the three sensitivity queries. The kind decides whether the indices are rows (Rhs)
// or columns (Obj and Bnd), how many output arrays take part, what they are called in messages,
// and which vectors of Ranges they are read from. Outputs are parallel to ind: position t answers
// for ind[t].
int range_call(ZLVOprob prob, const char *fn, RangeKind kind, int n, const int *ind, int64_t ind_n,
               double *o1, int64_t o1_n, double *o2, int64_t o2_n, double *o3, int64_t o3_n,
               double *o4, int64_t o4_n) {
    return call(prob, fn, Access::CallOut, [&](zo_prob_struct &p, std::string &err) {
        if (n < 0) return failf(err, ZLVO_RC_INVALID, "negative count %d", n);
        const bool rows = kind == RangeKind::Rhs;
        if (int rc = in_exact(err, rows ? "rowind" : "colind", ind, ind_n, n)) return rc;
        // Names for messages only, in the order of outs and caps. The last two are reached only
        // for Bnd, since the loop below stops at nout.
        const char *names[4] = {kind == RangeKind::Bnd ? "lblower" : "lower",
                                kind == RangeKind::Bnd ? "lbupper" : "upper", "ublower", "ubupper"};
        double *outs[4] = {o1, o2, o3, o4};
        const int64_t caps[4] = {o1_n, o2_n, o3_n, o4_n};
        // Objective and right-hand-side queries have a lower and an upper result; bound queries
        // have such a pair for the lower bound and another for the upper. For the first two kinds
        // o3 and o4 arrive as null and must not be touched.
        const int nout = kind == RangeKind::Bnd ? 4 : 2;
        for (int k = 0; k < nout; ++k) {
            // out_cap would take null as an output that is not wanted, but here each of the nout
            // arrays is required. The test is made first, and only for n above 0, so that an empty
            // request may leave them out.
            if (!outs[k] && n > 0)
                return failf(err, ZLVO_RC_INVALID, "array %s is missing", names[k]);
            if (int rc = out_cap(err, names[k], outs[k], caps[k], n)) return rc;
        }
        // The indices are later used directly as subscripts into the range vectors, so they have
        // to be proved valid here. Checking before ranges() also spares that computation for a
        // request that would be refused anyway.
        if (int rc = check_indices(err, n, ind, rows ? p.model.nrows() : p.model.ncols(),
                                   rows ? "row" : "column"))
            return rc;
        // An empty request has still been checked, but it ends before ranges() runs. It therefore
        // succeeds even where the ranges could not be computed.
        if (n == 0) return ZLVO_OK;
        // The ranges are computed for the whole problem, however few indices were asked for; the
        // loop at the end merely picks. One call with many indices is therefore cheaper than many
        // calls with one.
        Ranges r;
        if (int rc = ranges(p, r, err)) return rc;
        // Only the first nout pointers are set. The copying loop has the same limit, so the two
        // that stay unset for Obj and Rhs are never followed; a change to nout has to be matched
        // here.
        const std::vector<double> *src[4];
        if (kind == RangeKind::Obj) src[0] = &r.cost_lo, src[1] = &r.cost_up;
        if (kind == RangeKind::Rhs) src[0] = &r.rhs_lo, src[1] = &r.rhs_up;
        if (kind == RangeKind::Bnd)
            src[0] = &r.lb_lo, src[1] = &r.lb_up, src[2] = &r.ub_lo, src[3] = &r.ub_up;
        // For ind = {4, 0}, the first output array gets entry 4 of its source at position 0 and
        // entry 0 at position 1. An index given twice is simply answered twice.
        for (int k = 0; k < nout; ++k)
            for (int t = 0; t < n; ++t) outs[k][t] = (*src[k])[size_t(ind[t])];
        return ZLVO_OK;
    });
}

// Follows the same order of checks as range_call, but the work is different: dual_ranges is given
// the list of rows and writes straight into mn and mx, so no vector for the whole problem is built
// here. iterlim is passed on as it came.
int dual_range_call(ZLVOprob prob, const char *fn, int n, const int *rowind, int64_t rowind_n,
                    int iterlim, double *mn, int64_t mn_n, double *mx, int64_t mx_n) {
    return call(prob, fn, Access::CallOut, [&](zo_prob_struct &p, std::string &err) {
        if (n < 0) return failf(err, ZLVO_RC_INVALID, "negative count %d", n);
        if (int rc = in_exact(err, "rowind", rowind, rowind_n, n)) return rc;
        // Both results are required as soon as a row is asked for; out_cap alone would accept a
        // null one.
        if ((!mn || !mx) && n > 0)
            return failf(err, ZLVO_RC_INVALID, "mindual or maxdual is missing");
        if (int rc = out_cap(err, "mindual", mn, mn_n, n)) return rc;
        if (int rc = out_cap(err, "maxdual", mx, mx_n, n)) return rc;
        if (int rc = check_indices(err, n, rowind, p.model.nrows(), "row")) return rc;
        // Ends an empty request before dual_ranges sees arrays that may be null.
        if (n == 0) return ZLVO_OK;
        return dual_ranges(p, n, rowind, iterlim, mn, mx, err);
    });
}

// ---- basis ------------------------------------------------------------------------------------

int tran_call(ZLVOprob prob, const char *fn, double *vec, int64_t vec_n, bool transpose) {
    // vec is both input and output: it brings the right-hand side, one entry per row, and takes
    // back the solution of the system with the basis matrix, or with its transpose when transpose
    // is set.
    return call(prob, fn, Access::CallOut, [&](zo_prob_struct &p, std::string &err) {
        const int64_t nr = p.model.nrows();
        if (int rc = in_exact(err, "vec", vec, vec_n, nr)) return rc;
        // The solve works on a copy, and the result is copied back only after it has succeeded. A
        // failing basis_solve therefore leaves the caller's vector as it was.
        std::vector<double> v(vec, vec + nr);
        if (int rc = basis_solve(p, v, transpose, err)) return rc;
        std::copy(v.begin(), v.end(), vec);
        return ZLVO_OK;
    });
}

// Like tran_call, but the right-hand side is given as a full-length array plus a list of the
// positions that count. On entry *nz is the number of listed positions; on return it is the number
// of nonzeros in the result, and ind lists them.
int sparse_tran_call(ZLVOprob prob, const char *fn, double *dense, int64_t dense_n, int *ind,
                     int64_t ind_n, int *nz, bool transpose) {
    return call(prob, fn, Access::CallOut, [&](zo_prob_struct &p, std::string &err) {
        const int nr = p.model.nrows();
        if (!nz) return failf(err, ZLVO_RC_INVALID, "nz is NULL");
        // Both arrays must have exactly one entry per row, however small *nz is: the result can
        // have more nonzeros than the input, up to one in every row, and all of their positions
        // are written to ind.
        if (int rc = in_exact(err, "dense", dense, dense_n, nr)) return rc;
        if (int rc = in_exact(err, "ind", ind, ind_n, nr)) return rc;
        if (*nz < 0 || *nz > nr)
            return failf(err, ZLVO_RC_INVALID, "nz %d is not within 0..%d", *nz, nr);
        // The right-hand side is built from the listed positions alone; other entries of dense are
        // ignored, even if they hold something. With four rows, *nz = 1, ind = {2} and dense = {9,
        // 0, 5, 0}, the vector solved for is {0, 0, 5, 0}.
        std::vector<double> v(size_t(nr), 0.0);
        std::vector<char> seen(size_t(nr), 0);
        for (int k = 0; k < *nz; ++k) {
            const int i = ind[k];
            if (i < 0 || i >= nr)
                return failf(err, ZLVO_RC_INVALID, "position %d out of range 0..%d", i, nr - 1);
            // A position given twice is taken as a mistake in the caller's list, so it is refused
            // and not merged. Up to this point nothing of the caller's has been changed.
            if (seen[size_t(i)]) return failf(err, ZLVO_RC_INVALID, "position %d given twice", i);
            seen[size_t(i)] = 1;
            v[size_t(i)] = dense[i];
        }
        if (int rc = basis_solve(p, v, transpose, err)) return rc;
        int count = 0;
        // Overwrites all of dense and rebuilds ind from the front in ascending order, whatever
        // order the input had. That is possible because the input list has been fully read by now.
        // The test is for exact zero, so a tiny rounding remainder counts as a nonzero and is
        // listed.
        for (int i = 0; i < nr; ++i) {
            dense[i] = v[size_t(i)];
            if (v[size_t(i)] != 0.0) ind[count++] = i;
        }
        *nz = count;
        return ZLVO_OK;
    });
}

// The array has to offer one entry per row. A null array is accepted, and pivot_order still runs,
// so such a call only tells through its return code whether an order can be had.
int pivot_order_call(ZLVOprob prob, const char *fn, int *order, int64_t order_n) {
    return call(prob, fn, Access::CallOut, [&](zo_prob_struct &p, std::string &err) {
        if (int rc = out_cap(err, "pivotorder", order, order_n, p.model.nrows())) return rc;
        std::vector<int> o;
        if (int rc = pivot_order(p, o, err)) return rc;
        put(order, order_n, o);
        return ZLVO_OK;
    });
}

// ---- solutions ----------------------------------------------------------------------------------

// x and y of a calculation: the given vectors, or the current solution.
const std::vector<double> *current(const zo_prob_struct &p, bool dual) {
    // The result points into the problem's own results, so it holds only until these change, and
    // null means there is nothing to fall back on. Primal and dual are looked up separately
    // because a solution can be available without duals.
    const Results &r = p.results;
    if (dual) return r.dualavail ? &r.duals : nullptr;
    return r.solavail ? &r.x : nullptr;
}

// Shared body of the plain and the scaled infeasibility getters. The four counts receive the full
// lengths of the lists for primal columns, primal rows, dual rows and dual columns; the arrays are
// cut to their capacity, so a caller may ask for the counts alone.
int infeas_call(ZLVOprob prob, const char *fn, int *npc, int *npr, int *ndr, int *ndc, int *pc,
                int64_t pc_n, int *pr, int64_t pr_n, int *dr, int64_t dr_n, int *dc, int64_t dc_n) {
    return call(prob, fn, Access::Pure, [&](zo_prob_struct &p, std::string &err) {
        if (!npc || !npr || !ndr || !ndc) return failf(err, ZLVO_RC_INVALID, "a count is NULL");
        if (int rc = capacity(err, "pcols", pc, pc_n)) return rc;
        if (int rc = capacity(err, "prows", pr, pr_n)) return rc;
        if (int rc = capacity(err, "drows", dr, dr_n)) return rc;
        if (int rc = capacity(err, "dcols", dc, dc_n)) return rc;
        const Results &r = p.results;
        if (!r.solavail) return failf(err, ZLVO_RC_NOTAVAIL, "no solution is available");
        // An empty vector takes the place of the duals and reduced costs when the last solve left
        // none. It is static so that the conditionals below can yield a reference to it without
        // copying the stored vectors.
        static const std::vector<double> none;
        InfeasLists l;
        // A primal solution is required, duals are not: without them the call still goes ahead and
        // hands infeasibilities two empty vectors.
        infeasibilities(p, r.x, r.dualavail ? r.duals : none, r.dualavail ? r.djs : none, l);
        *npc = int(l.pcols.size()), *npr = int(l.prows.size());
        *ndr = int(l.drows.size()), *ndc = int(l.dcols.size());
        put(pc, pc_n, l.pcols), put(pr, pr_n, l.prows), put(dr, dr_n, l.drows),
            put(dc, dc_n, l.dcols);
        return ZLVO_OK;
    });
}

// The LP an event of a callback handle carries: a node LP of the node engine or a
// strong-branch candidate's LP. Null when the getters read the problem's last solve: on
// user handles and in callbacks of events without an LP of their own. `none` is set in a
// node-engine callback before its node's LP is solved, which has no LP solution at all.
const CbContext *event_lp(zo_prob_struct &handle, bool &none) {
    none = false;
    const CbContext *ctx = cb_context(handle);
    if (!ctx) return nullptr;
    // A context with slacks has an LP that can be read. The callers still test the other pointers
    // they need, since duals may be absent where x is present.
    if (ctx->slacks) return ctx;
    // Reached only when the context has no slacks, so a node here means that its LP has not been
    // solved yet. For other events none stays false, and the caller turns to the problem's last
    // solve.
    none = ctx->node != nullptr;
    return nullptr;
}

// The LP solution of the last solve, or inside a callback of an event with an LP (node_lp),
// that LP's solution.
int lpsol_call(ZLVOprob prob, const char *fn, double *x, int64_t x_n, double *slack,
               int64_t slack_n, double *duals, int64_t duals_n, double *djs, int64_t djs_n,
               bool node_lp) {
    // Each of the four outputs is optional. Their sizes are checked before it is decided where the
    // solution comes from, so a wrong array gets the same error inside and outside a callback.
    return call(prob, fn, Access::Pure, [&](zo_prob_struct &p, std::string &err) {
        const int64_t nr = p.model.nrows(), nc = p.model.ncols();
        if (int rc = out_cap(err, "x", x, x_n, nc)) return rc;
        if (int rc = out_cap(err, "slack", slack, slack_n, nr)) return rc;
        if (int rc = out_cap(err, "duals", duals, duals_n, nr)) return rc;
        if (int rc = out_cap(err, "djs", djs, djs_n, nc)) return rc;
        bool none = false;
        // The context is looked up by the handle the caller passed in. The MIP getters set node_lp
        // to false and thereby skip this, so even inside a node callback they read the last solve.
        const CbContext *ctx = node_lp ? event_lp(*prob, none) : nullptr;
        if (ctx || none) {
            // The order inside the condition matters: when none is set, ctx is null, and testing
            // none first keeps it from being dereferenced.
            if (none || !ctx->x || !ctx->xstatus)
                return failf(err, ZLVO_RC_NOTAVAIL, "no solution is available");
            // Missing duals are an error only if the caller asked for duals or reduced costs; a
            // request for x and slack alone still succeeds.
            if ((duals || djs) && (!ctx->duals || !ctx->djs || !ctx->dualstatus))
                return failf(err, ZLVO_RC_NOTAVAIL, "no dual solution is available");
            // The arrays of the context are bare pointers without lengths. They are read with the
            // model's numbers of columns and rows, the same numbers that the caller's arrays were
            // checked against.
            if (x) std::copy(ctx->x, ctx->x + nc, x);
            if (slack) std::copy(ctx->slacks, ctx->slacks + nr, slack);
            if (duals) std::copy(ctx->duals, ctx->duals + nr, duals);
            if (djs) std::copy(ctx->djs, ctx->djs + nc, djs);
            return ZLVO_OK;
        }
        const Results &r = p.results;
        // A stored solution whose length differs from the present number of columns is treated as
        // no solution. put copies no more than the vector holds, so without this test such a call
        // would fill x only partly and still report success.
        if (!r.solavail || int64_t(r.x.size()) != nc)
            return failf(err, ZLVO_RC_NOTAVAIL, "no solution is available");
        // For the LP getters a request for duals that do not exist is an error. The MIP getters
        // always pass null for both dual arrays, so there is nothing to refuse.
        if (node_lp && (duals || djs) && !r.dualavail)
            return failf(err, ZLVO_RC_NOTAVAIL, "no dual solution is available");
        // The capacities given to put are the needed lengths, not x_n or slack_n: out_cap has
        // already proved that a non-null array has at least this much room.
        put(x, nc, r.x), put(slack, nr, r.slack);
        if (r.dualavail) put(duals, nr, r.duals), put(djs, nc, r.djs);
        return ZLVO_OK;
    });
}

// One value of the last solve's solution, or of the event's LP as lpsol_call reads it.
int solval_call(ZLVOprob prob, const char *fn, int col, int row, double *x, double *slack,
                double *dual, double *dj, bool node_lp) {
    // Reads single entries, again from the event's LP or from the last solve. Each output is
    // optional and only the index that belongs to a wanted output is examined: a caller interested
    // in a row's slack and dual can pass -1 as the column.
    return call(prob, fn, Access::Pure, [&](zo_prob_struct &p, std::string &err) {
        const Results &r = p.results;
        const Model &m = p.model;
        if ((x || dj) && (col < 0 || col >= m.ncols()))
            return failf(err, ZLVO_RC_RANGE, "column %d out of range 0..%d", col, m.ncols() - 1);
        if ((slack || dual) && (row < 0 || row >= m.nrows()))
            return failf(err, ZLVO_RC_RANGE, "row %d out of range 0..%d", row, m.nrows() - 1);
        bool none = false;
        const CbContext *ctx = node_lp ? event_lp(*prob, none) : nullptr;
        if (ctx || none) {
            // As in lpsol_call, none has to be tested first because ctx is null whenever it is
            // set.
            if (none || !ctx->x || !ctx->xstatus)
                return failf(err, ZLVO_RC_NOTAVAIL, "no solution is available");
            if ((dual || dj) && (!ctx->duals || !ctx->djs || !ctx->dualstatus))
                return failf(err, ZLVO_RC_NOTAVAIL, "no dual solution is available");
            if (x) *x = ctx->x[size_t(col)];
            if (slack) *slack = ctx->slacks[size_t(row)];
            if (dual) *dual = ctx->duals[size_t(row)];
            if (dj) *dj = ctx->djs[size_t(col)];
            return ZLVO_OK;
        }
        if (!r.solavail) return failf(err, ZLVO_RC_NOTAVAIL, "no solution is available");
        // The primal values do not depend on this: x and slack can still be read after a solve
        // that left no duals, as long as neither dual nor dj is requested in the same call.
        if ((dual || dj) && !r.dualavail)
            return failf(err, ZLVO_RC_NOTAVAIL, "no dual solution is available");
        if (x) *x = r.x[size_t(col)];
        if (slack) *slack = r.slack[size_t(row)];
        if (dual) *dual = r.duals[size_t(row)];
        if (dj) *dj = r.djs[size_t(col)];
        return ZLVO_OK;
    });
}

// The ray of the last solve (dual: Farkas ray of an infeasible LP; primal: direction of an
// unbounded one), found again by the engine without presolve; empty when there is none.
int find_ray(zo_prob_struct &p, bool dual, std::vector<double> &v, std::string &err) {
    const Model &m = p.model;
    v.clear();
    // A Farkas ray belongs to an infeasible LP and an unbounded direction to an unbounded one, so
    // each kind of ray is searched for only when the last solve ended with the matching status.
    const int want = dual ? ZLVO_LP_INFEAS : ZLVO_LP_UNBOUNDED;
    // These cases end with success and an empty v, which ray_call reports as "no ray": the last
    // status does not fit, the problem has no columns, or it has a quadratic objective.
    if (p.results.lpstatus != want || m.ncols() == 0 || !m.qobj.empty()) return ZLVO_OK;
    // A nonzero result means the engine cannot take this model. That too counts as "no ray" and
    // not as a failure, so the message left in err is cleared before returning success.
    if (lp_engine_supports(m, true, err)) return err.clear(), ZLVO_OK;
    // Declared before the engine and therefore destroyed after it, so it stays in force for the
    // loading, the run and the ray query.
    QuietRuns quiet(p);
    std::unique_ptr<LpEngine> e = make_lp_engine(p);
    // The stored coefficients may cover fewer columns than the model has, so they are padded with
    // zeros: three coefficients and five columns give {c0, c1, c2, 0, 0}. The engine then gets one
    // cost per column.
    std::vector<double> cost(m.objs[0].coef);
    cost.resize(size_t(m.ncols()), 0.0);
    if (int rc = e->load(m, true, cost, m.objs[0].constant, 0.0, err)) return rc;
    // Presolve can prove a problem infeasible or unbounded by its reductions alone, which leaves
    // no final basis to take a ray from. Switched off, it leaves the simplex run to reach that
    // conclusion on the full problem.
    e->set_presolve(false);
    e->run();
    // The query itself decides whether there is a ray; the outcome of the run is not examined
    // separately. Whatever a failed query left in v is dropped, because callers read a non-empty v
    // as a ray that was found.
    if (!(dual ? e->dual_ray(v) : e->primal_ray(v))) v.clear();
    return ZLVO_OK;
}

// Shared body of the four ray getters. That no ray exists is reported through *hasray = 0 with a
// successful return, so the caller must look at hasray before using the array. A null ray asks
// only whether there is one, but costs the same engine run.
int ray_call(ZLVOprob prob, const char *fn, double *ray, int64_t ray_n, int *hasray, bool dual) {
    return call(prob, fn, Access::CallOut, [&](zo_prob_struct &p, std::string &err) {
        if (!hasray) return failf(err, ZLVO_RC_INVALID, "hasray is NULL");
        const Model &m = p.model;
        // A dual ray has one entry per row, a primal ray one per column.
        if (int rc = out_cap(err, "ray", ray, ray_n, dual ? m.nrows() : m.ncols())) return rc;
        std::vector<double> v;
        if (int rc = find_ray(p, dual, v, err)) return rc;
        *hasray = v.empty() ? 0 : 1;
        // With an empty v nothing is copied, so the caller's array keeps its old contents and is
        // not zeroed.
        if (ray) std::copy(v.begin(), v.end(), ray);
        return ZLVO_OK;
    });
}

// ---- presolve identities ----------------------------------------------------------------------

int copy_call(ZLVOprob prob, const char *fn, const char *inname, const double *in, int64_t in_n,
              const char *outname, double *out, int64_t out_n) {
    // Serves both directions, presolving and postsolving a solution, since with identical problems
    // each is a plain copy of one value per column. The two names exist so that messages mention
    // the caller's own parameters.
    return call(prob, fn, Access::Pure, [&](zo_prob_struct &p, std::string &err) {
        const int64_t nc = p.model.ncols();
        if (int rc = in_exact(err, inname, in, in_n, nc)) return rc;
        // The output is the whole purpose of the call, so null is refused here where out_cap would
        // accept it. Without columns there is nothing to write and null is fine.
        if (!out && nc > 0) return failf(err, ZLVO_RC_INVALID, "array %s is missing", outname);
        if (int rc = out_cap(err, outname, out, out_n, nc)) return rc;
        std::copy(in, in + nc, out);
        return ZLVO_OK;
    });
}

// Shared body of both ZLVOpresolverow forms: checks the given row and hands it back. *ncoefs
// receives the full number of coefficients, while the number written can be smaller.
int presolverow_call(ZLVOprob prob, const char *fn, char rowtype, int norig, const int *origcol,
                     int64_t origcol_n, const double *origcoef, int64_t origcoef_n, double origrhs,
                     int maxcoefs, int *ncoefs, int *colind, int64_t colind_n, double *rowcoef,
                     int64_t rowcoef_n, double *rhs, int *status) {
    return call(prob, fn, Access::Pure, [&](zo_prob_struct &p, std::string &err) {
        // strchr also finds the terminating null of the string it searches, so a row type of '\0'
        // would pass as valid without the second test.
        if (!strchr("LGE", rowtype) || rowtype == '\0')
            return failf(err, ZLVO_RC_INVALID, "row type '%c' is not L, G or E", rowtype);
        if (norig < 0 || maxcoefs < 0) return failf(err, ZLVO_RC_INVALID, "negative count");
        if (!ncoefs) return failf(err, ZLVO_RC_INVALID, "ncoefs is NULL");
        if (int rc = in_exact(err, "origcolind", origcol, origcol_n, norig)) return rc;
        if (int rc = in_exact(err, "origrowcoef", origcoef, origcoef_n, norig)) return rc;
        if (int rc = capacity(err, "colind", colind, colind_n)) return rc;
        if (int rc = capacity(err, "rowcoef", rowcoef, rowcoef_n)) return rc;
        // The columns are checked although they are only copied, so a row that names a column the
        // problem does not have is refused instead of being returned as presolved.
        if (int rc = check_indices(err, norig, origcol, p.model.ncols(), "column")) return rc;
        if (std::isnan(origrhs)) return failf(err, ZLVO_RC_INVALID, "NaN right-hand side");
        // Nothing is ever left presolved: the presolved row is the row itself.
        *ncoefs = norig;
        // Both arrays receive the same number of entries, the smallest of four limits, so that
        // indices and coefficients always pair up. With norig 5, maxcoefs 3 and capacities 4 and
        // 2, two pairs are written while *ncoefs is 5. If either array is null the minimum is 0,
        // and the other array is not written either.
        const int64_t k = std::min<int64_t>(
            {int64_t(norig), int64_t(maxcoefs), colind ? colind_n : 0, rowcoef ? rowcoef_n : 0});
        for (int64_t t = 0; t < k; ++t) colind[t] = origcol[t], rowcoef[t] = origcoef[t];
        if (rhs) *rhs = origrhs;
        if (status) *status = 0;
        return ZLVO_OK;
    });
}

// Shared body of both strong branching forms. Position k of col, type and val together describes
// one bound change to try, and objval[k] and status[k] take its outcome. The same column may
// appear several times, for instance once for each direction.
int strongbranch_call(ZLVOprob prob, const char *fn, int n, const int *col, int64_t col_n,
                      const char *type, int64_t type_n, const double *val, int64_t val_n,
                      int iterlim, double *objval, int64_t objval_n, int *status,
                      int64_t status_n) {
    return call(prob, fn, Access::CallOut, [&](zo_prob_struct &p, std::string &err) {
        if (n < 0) return failf(err, ZLVO_RC_INVALID, "negative count %d", n);
        if (int rc = in_exact(err, "colind", col, col_n, n)) return rc;
        if (int rc = in_exact(err, "bndtype", type, type_n, n)) return rc;
        if (int rc = in_exact(err, "bndval", val, val_n, n)) return rc;
        // Both outcome arrays are required when there is at least one candidate; out_cap by itself
        // would let a null one pass.
        if ((!objval || !status) && n > 0)
            return failf(err, ZLVO_RC_INVALID, "objval or status is missing");
        if (int rc = out_cap(err, "objval", objval, objval_n, n)) return rc;
        if (int rc = out_cap(err, "status", status, status_n, n)) return rc;
        if (int rc = check_indices(err, n, col, p.model.ncols(), "column")) return rc;
        for (int k = 0; k < n; ++k) {
            // The bound type must be one of the three letters; the extra test for '\0' is there
            // because strchr matches the end of its string as well.
            if (!strchr("ULB", type[k]) || type[k] == '\0')
                return failf(err, ZLVO_RC_INVALID, "bound type '%c' is not U, L or B", type[k]);
            // Only NaN is refused; infinite bound values go through to strong_branch.
            if (std::isnan(val[k])) return failf(err, ZLVO_RC_INVALID, "NaN bound value");
        }
        // With no candidates the five arrays may be null, so the call ends here and strong_branch
        // is not reached.
        if (n == 0) return ZLVO_OK;
        return strong_branch(p, n, col, type, val, iterlim, objval, status, err);
    });
}

}  // namespace

extern "C" {

// ---- IIS ------------------------------------------------------------------------------------

int ZLVOiisfirst(ZLVOprob prob, int mode, int *status) {
    return call(prob, "ZLVOiisfirst", Access::CallOut, [&](zo_prob_struct &p, std::string &err) {
        // Tested before the search starts, so no solving is done whose outcome could not be
        // delivered.
        if (!status) return failf(err, ZLVO_RC_INVALID, "status is NULL");
        return iis_first(p, mode, status, err);
    });
}

int ZLVOiisnext(ZLVOprob prob, int *status) {
    return call(prob, "ZLVOiisnext", Access::CallOut, [&](zo_prob_struct &p, std::string &err) {
        if (!status) return failf(err, ZLVO_RC_INVALID, "status is NULL");
        return iis_next(p, status, err);
    });
}

int ZLVOiisall(ZLVOprob prob) {
    return call(prob, "ZLVOiisall", Access::CallOut,
                [&](zo_prob_struct &p, std::string &err) { return iis_all(p, err); });
}

// Drops the stored sets. Afterwards ZLVOiisstatus reports a count of -1, and the functions that
// need a particular set answer that none is available. Calling it with nothing stored does no
// harm.
int ZLVOiisclear(ZLVOprob prob) {
    return call(prob, "ZLVOiisclear", Access::Pure, [&](zo_prob_struct &p, std::string &) {
        p.results.iis.reset();
        p.results.iissolstatus = -1;
        return ZLVO_OK;
    });
}

// The caller has to size the arrays for count + 1 entries, because set 0 has an entry too. Since
// null arrays are skipped, the count can be fetched first with a call that passes null for the
// other four.
int ZLVOiisstatus(ZLVOprob prob, int *count, int *nrows, int *ncols, double *suminf, int *numinf) {
    return iis_status(prob, "ZLVOiisstatus", count, nrows, kTrusted, ncols, kTrusted, suminf,
                      kTrusted, numinf, kTrusted);
}

int ZLVOiisstatus_witharraysizes(ZLVOprob prob, int *count, int *nrows, int64_t nrows_n, int *ncols,
                                 int64_t ncols_n, double *suminf, int64_t suminf_n, int *numinf,
                                 int64_t numinf_n) {
    return iis_status(prob, "ZLVOiisstatus_witharraysizes", count, nrows, nrows_n, ncols, ncols_n,
                      suminf, suminf_n, numinf, numinf_n);
}

// Meant to be called twice when the sizes are unknown: first with null arrays to get nrows and
// ncols, then with arrays of those lengths. kTrusted goes along with null pointers as well, which
// both the capacity check and put accept.
int ZLVOgetiisdata(ZLVOprob prob, int iis, int *nrows, int *ncols, int *rowind, int *colind,
                   char *contype, char *bndtype, double *duals, double *djs, char *isolrows,
                   char *isolcols) {
    return iis_data(prob, "ZLVOgetiisdata", iis, nrows, ncols, rowind, kTrusted, colind, kTrusted,
                    contype, kTrusted, bndtype, kTrusted, duals, kTrusted, djs, kTrusted, isolrows,
                    kTrusted, isolcols, kTrusted);
}

int ZLVOgetiisdata_witharraysizes(ZLVOprob prob, int iis, int *nrows, int *ncols, int *rowind,
                                  int64_t rowind_n, int *colind, int64_t colind_n, char *contype,
                                  int64_t contype_n, char *bndtype, int64_t bndtype_n,
                                  double *duals, int64_t duals_n, double *djs, int64_t djs_n,
                                  char *isolrows, int64_t isolrows_n, char *isolcols,
                                  int64_t isolcols_n) {
    return iis_data(prob, "ZLVOgetiisdata_witharraysizes", iis, nrows, ncols, rowind, rowind_n,
                    colind, colind_n, contype, contype_n, bndtype, bndtype_n, duals, duals_n, djs,
                    djs_n, isolrows, isolrows_n, isolcols, isolcols_n);
}

int ZLVOiisisolations(ZLVOprob prob, int iis) {
    return call(prob, "ZLVOiisisolations", Access::Pure, [&](zo_prob_struct &p, std::string &err) {
        // Has to come before the next line, which dereferences the stored collection without a
        // test.
        if (int rc = need_iis(p, iis, err)) return rc;
        iis_isolations(*p.results.iis, iis);
        return ZLVO_OK;
    });
}

// Writes one set as messages: a heading with the two counts, a line per row, then a line per
// bound. The entries come from iis_entries as in iis_data, so the order and the multipliers are
// the same, except that they are rounded to 10 significant digits.
int ZLVOiisprint(ZLVOprob prob, int iis) {
    return call(prob, "ZLVOiisprint", Access::CallOut, [&](zo_prob_struct &p, std::string &err) {
        if (int rc = need_iis(p, iis, err)) return rc;
        std::vector<IisEntry> r, c;
        iis_entries(p.model, p.results.iis->sets[size_t(iis)], r, c);
        emit_message(p, kMsgIis, ZLVO_MSG_INFO,
                     format("IIS %d: %d rows, %d bounds", iis, int(r.size()), int(c.size())));
        for (const IisEntry &e : r)
            emit_message(p, kMsgIis, ZLVO_MSG_INFO,
                         format("  row %s %c multiplier %.10g",
                                p.model.name_of(kNameRows, e.index).c_str(), e.code, e.mult));
        for (const IisEntry &e : c)
            emit_message(p, kMsgIis, ZLVO_MSG_INFO,
                         format("  bound %c of %s multiplier %.10g", e.code,
                                p.model.name_of(kNameCols, e.index).c_str(), e.mult));
        // Comes after the last line, so the flush covers the whole listing.
        emit_flush(p);
        return ZLVO_OK;
    });
}

// Writes one set either as a CSV table of its entries or as a problem file of the subsystem. The
// CSV is written directly to the path. The problem file takes a detour: the submodel goes through
// the engine's writer into a temporary file, is read back as text, and is then written under the
// requested name.
int ZLVOiiswrite(ZLVOprob prob, int iis, const char *filename, int filetype, const char *flags) {
    return call(prob, "ZLVOiiswrite", Access::CallOut, [&](zo_prob_struct &p, std::string &err) {
        if (filetype != kIisFileProblem && filetype != kIisFileCsv)
            return failf(err, ZLVO_RC_INVALID, "file type %d is not 0 or 1", filetype);
        if (int rc = need_iis(p, iis, err)) return rc;
        const IisSet &s = p.results.iis->sets[size_t(iis)];
        // MPS is chosen by an 'm' in the flags unless the text "lp" also appears. So "m" gives
        // MPS, while "lpm", an empty string and a null pointer give LP. It decides the default
        // name here and the format further below when the name does not settle it.
        const bool mps = flags && strchr(flags, 'm') && !strstr(flags, "lp");
        // An empty file name counts as none. The default is built from the problem's name, or
        // "problem" if it has none, plus the set number and the extension: set 1 of an unnamed
        // problem becomes problem.iis1.csv as CSV and problem.iis1.lp as a problem file without
        // flags.
        std::string path = filename && *filename
                               ? filename
                               : (p.name.empty() ? "problem" : p.name) + format(".iis%d", iis) +
                                     (filetype == kIisFileCsv ? ".csv"
                                      : mps                   ? ".mps"
                                                              : ".lp");
        if (filetype == kIisFileCsv) {
            std::vector<IisEntry> r, c;
            iis_entries(p.model, s, r, c);
            // Opening the stream this way empties a file that already exists under that name.
            std::ofstream f(path);
            if (!f) return failf(err, ZLVO_RC_FILE, "cannot write %s", path.c_str());
            // One header, then one line per row and one per bound, told apart by the first field.
            // Multipliers are written with 17 significant digits, which is enough for a double to
            // be read back unchanged, and the isolation is cast to int so that it appears as a
            // number and not as a character.
            f << "kind,name,index,type,multiplier,isolation\n";
            for (const IisEntry &e : r)
                f << "row," << p.model.name_of(kNameRows, e.index) << ',' << e.index << ','
                  << e.code << ',' << format("%.17g", e.mult) << ',' << int(e.isol) << '\n';
            for (const IisEntry &e : c)
                f << "bound," << p.model.name_of(kNameCols, e.index) << ',' << e.index << ','
                  << e.code << ',' << format("%.17g", e.mult) << ',' << int(e.isol) << '\n';
            return f.good() ? ZLVO_OK : failf(err, ZLVO_RC_FILE, "cannot write %s", path.c_str());
        }
        // iis_submodel fills these with the original indices of the rows and columns it took over.
        // They are needed to get from positions in the submodel back to the problem.
        std::vector<int> rows, cols;
        Model sub = iis_submodel(p.model, s, rows, cols);
        // The names are looked up in the full problem through the original indices: with rows =
        // {2, 7}, the first name is that of row 2 and the second that of row 7. The file then
        // shows the names the user knows.
        std::vector<std::string> rn, cn;
        for (int i : rows) rn.push_back(p.model.name_of(kNameRows, i));
        for (int j : cols) cn.push_back(p.model.name_of(kNameCols, j));
        // A name of its own format (.lp, .mps, packed or not) keeps it; any other name gets
        // the format the flags ask for. The engine's writer goes by the extension of the
        // file it writes, so it writes a temporary file, whose text then goes to the name.
        std::string stem = path;
        // Takes a packed name back to its inner one, so "a.mps.gz" is judged as "a.mps". path
        // itself keeps the .gz, because it is the name handed to write_problem_file.
        if (is_gz_name(stem)) stem.resize(stem.size() - strlen(".gz"));
        // The extension wins over the flags: "x.lp" is written as LP even with flag m, and "x.mps"
        // as MPS without it. For a name like "x.txt" the flags decide, MPS with m and LP
        // otherwise.
        const bool lp = has_suffix(stem, ".lp") || (!has_suffix(stem, ".mps") && !mps);
        const std::string target = temp_path(lp ? ".lp" : ".mps");
        std::string text;
        int rc;
        {
            // The block ends the lives of the engine and of the guard before the file is read, so
            // neither is still around while the text is processed.
            QuietRuns quiet(p);
            std::unique_ptr<LpEngine> e = make_lp_engine(p);
            rc = e->write_model(sub, cn, rn, p.name, target, err);
        }
        // Read back only if the writer succeeded. The removal below happens in either case, so no
        // error path leaves the temporary file behind; the form with an error code is used because
        // the file may not exist and that must not throw.
        if (!rc) rc = read_whole_file(target, text, err);
        std::error_code ignore;
        std::filesystem::remove(target, ignore);
        // A message already set by the writer or the reader is more precise and is kept. The
        // general one, which names the user's path and not the temporary file, is added only when
        // there is none.
        if (rc) return err.empty() ? failf(err, rc, "cannot write %s", path.c_str()) : rc;
        return write_problem_file(path, text, err);
    });
}

// ---- repair ---------------------------------------------------------------------------------

int ZLVOrepairinfeas(ZLVOprob prob, int *status, char penalty, char phase2, char flags,
                     double lepref, double gepref, double lbpref, double ubpref, double delta) {
    return call(
        prob, "ZLVOrepairinfeas", Access::CallOut, [&](zo_prob_struct &p, std::string &err) {
            // This form does not go through repair_call, because its preferences are single
            // numbers and not arrays. It makes its own checks, spreads the numbers over vectors
            // and calls repair directly.
            if (!status) return failf(err, ZLVO_RC_INVALID, "status is NULL");
            if (penalty != 'c' && penalty != 's')
                return failf(err, ZLVO_RC_INVALID, "penalty '%c' is not c or s", penalty);
            // repair_algorithm expects a terminated string, so the single character is given a
            // terminator. A flag of '\0' simply becomes an empty string.
            const char fl[2] = {flags, '\0'};
            Algorithm alg = Algorithm::Automatic;
            if (int rc = repair_algorithm(fl, alg, err)) return rc;
            // The same rule as for the arrays in repair_call: no NaN and nothing below 0.
            for (double v : {lepref, gepref, lbpref, ubpref})
                if (std::isnan(v) || v < 0) return failf(err, ZLVO_RC_INVALID, "preference %g", v);
            const size_t nr = size_t(p.model.nrows()), nc = size_t(p.model.ncols());
            // Each number is repeated for every row or column, which turns the call into a
            // weighted repair with uniform weights. For three rows and lepref 2, le is {2, 2, 2}.
            // The vectors must outlive the call of repair, since the request holds only pointers
            // to them.
            std::vector<double> le(nr, lepref), ge(nr, gepref), lb(nc, lbpref), ub(nc, ubpref);
            RepairRequest rq;
            rq.lepref = le.data(), rq.gepref = ge.data(), rq.lbpref = lb.data(),
            rq.ubpref = ub.data();
            // The algorithm was parsed above, so it is set directly and the request's flags are
            // not filled in. The relaxation limits likewise keep the defaults of RepairRequest.
            rq.phase2 = phase2, rq.delta = delta, rq.alg = alg;
            return repair(p, rq, status, err);
        });
}

int ZLVOrepairweightedinfeas(ZLVOprob prob, int *status, const double *lepref, const double *gepref,
                             const double *lbpref, const double *ubpref, char phase2, double delta,
                             const char *flags) {
    // This form has no relaxation limits. They are passed as null with 0, which the checks treat
    // as absent, and the preferences may be null as well, since in_optional accepts null with
    // kTrusted.
    return repair_weighted(prob, "ZLVOrepairweightedinfeas", status, lepref, kTrusted, gepref,
                           kTrusted, lbpref, kTrusted, ubpref, kTrusted, nullptr, 0, nullptr, 0,
                           nullptr, 0, nullptr, 0, phase2, delta, flags);
}

int ZLVOrepairweightedinfeas_witharraysizes(ZLVOprob prob, int *status, double *lepref,
                                            int64_t lepref_n, double *gepref, int64_t gepref_n,
                                            double *lbpref, int64_t lbpref_n, double *ubpref,
                                            int64_t ubpref_n, char phase2, double delta,
                                            const char *flags) {
    return repair_weighted(prob, "ZLVOrepairweightedinfeas_witharraysizes", status, lepref,
                           lepref_n, gepref, gepref_n, lbpref, lbpref_n, ubpref, ubpref_n, nullptr,
                           0, nullptr, 0, nullptr, 0, nullptr, 0, phase2, delta, flags);
}

int ZLVOrepairweightedinfeasbounds(ZLVOprob prob, int *status, const double *lepref,
                                   const double *gepref, const double *lbpref, const double *ubpref,
                                   const double *lerelax, const double *gerelax,
                                   const double *lbrelax, const double *ubrelax, char phase2,
                                   double delta, const char *flags) {
    // Differs from ZLVOrepairweightedinfeas only in passing the four relaxation limits. Each of
    // the eight arrays may be null on its own; the others are still checked and used.
    return repair_weighted(prob, "ZLVOrepairweightedinfeasbounds", status, lepref, kTrusted, gepref,
                           kTrusted, lbpref, kTrusted, ubpref, kTrusted, lerelax, kTrusted, gerelax,
                           kTrusted, lbrelax, kTrusted, ubrelax, kTrusted, phase2, delta, flags);
}

int ZLVOrepairweightedinfeasbounds_witharraysizes(
    ZLVOprob prob, int *status, double *lepref, int64_t lepref_n, double *gepref, int64_t gepref_n,
    double *lbpref, int64_t lbpref_n, double *ubpref, int64_t ubpref_n, double *lerelax,
    int64_t lerelax_n, double *gerelax, int64_t gerelax_n, double *lbrelax, int64_t lbrelax_n,
    double *ubrelax, int64_t ubrelax_n, char phase2, double delta, const char *flags) {
    return repair_weighted(prob, "ZLVOrepairweightedinfeasbounds_witharraysizes", status, lepref,
                           lepref_n, gepref, gepref_n, lbpref, lbpref_n, ubpref, ubpref_n, lerelax,
                           lerelax_n, gerelax, gerelax_n, lbrelax, lbrelax_n, ubrelax, ubrelax_n,
                           phase2, delta, flags);
}

// ---- sensitivity ----------------------------------------------------------------------------

int ZLVOobjsa(ZLVOprob prob, int n, const int *colind, double *lower, double *upper) {
    // lower and upper must have room for n entries and may be null only when n is 0. The third and
    // fourth outputs exist only for bound queries, so they are filled with null and 0 here.
    return range_call(prob, "ZLVOobjsa", RangeKind::Obj, n, colind, kTrusted, lower, kTrusted,
                      upper, kTrusted, nullptr, 0, nullptr, 0);
}
int ZLVOobjsa_witharraysizes(ZLVOprob prob, int n, int *colind, int64_t colind_n, double *lower,
                             int64_t lower_n, double *upper, int64_t upper_n) {
    return range_call(prob, "ZLVOobjsa_witharraysizes", RangeKind::Obj, n, colind, colind_n, lower,
                      lower_n, upper, upper_n, nullptr, 0, nullptr, 0);
}
int ZLVOrhssa(ZLVOprob prob, int n, const int *rowind, double *lower, double *upper) {
    // Here the indices are rows, and range_call checks them against the number of rows.
    return range_call(prob, "ZLVOrhssa", RangeKind::Rhs, n, rowind, kTrusted, lower, kTrusted,
                      upper, kTrusted, nullptr, 0, nullptr, 0);
}
int ZLVOrhssa_witharraysizes(ZLVOprob prob, int n, int *rowind, int64_t rowind_n, double *lower,
                             int64_t lower_n, double *upper, int64_t upper_n) {
    return range_call(prob, "ZLVOrhssa_witharraysizes", RangeKind::Rhs, n, rowind, rowind_n, lower,
                      lower_n, upper, upper_n, nullptr, 0, nullptr, 0);
}
int ZLVObndsa(ZLVOprob prob, int n, const int *colind, double *lblower, double *lbupper,
              double *ublower, double *ubupper) {
    // The four arrays are passed in the order in which range_call assigns its sources: lower bound
    // down and up, then upper bound down and up. Swapping two of them here would exchange their
    // results without an error.
    return range_call(prob, "ZLVObndsa", RangeKind::Bnd, n, colind, kTrusted, lblower, kTrusted,
                      lbupper, kTrusted, ublower, kTrusted, ubupper, kTrusted);
}
int ZLVObndsa_witharraysizes(ZLVOprob prob, int n, int *colind, int64_t colind_n, double *lblower,
                             int64_t lblower_n, double *lbupper, int64_t lbupper_n, double *ublower,
                             int64_t ublower_n, double *ubupper, int64_t ubupper_n) {
    return range_call(prob, "ZLVObndsa_witharraysizes", RangeKind::Bnd, n, colind, colind_n,
                      lblower, lblower_n, lbupper, lbupper_n, ublower, ublower_n, ubupper,
                      ubupper_n);
}
int ZLVOestimaterowdualranges(ZLVOprob prob, int n, const int *rowind, int iterlim, double *mindual,
                              double *maxdual) {
    // iterlim is not checked at this level; the value goes to dual_ranges as given.
    return dual_range_call(prob, "ZLVOestimaterowdualranges", n, rowind, kTrusted, iterlim, mindual,
                           kTrusted, maxdual, kTrusted);
}
int ZLVOestimaterowdualranges_witharraysizes(ZLVOprob prob, int n, int *rowind, int64_t rowind_n,
                                             int iterlim, double *mindual, int64_t mindual_n,
                                             double *maxdual, int64_t maxdual_n) {
    return dual_range_call(prob, "ZLVOestimaterowdualranges_witharraysizes", n, rowind, rowind_n,
                           iterlim, mindual, mindual_n, maxdual, maxdual_n);
}

// ---- basis ------------------------------------------------------------------------------------

int ZLVObtran(ZLVOprob prob, double *vec) {
    // The transposed solve: vec enters as the right-hand side of a system with the transposed
    // basis matrix and leaves as its solution. It must have one entry per row, which this form
    // cannot verify.
    return tran_call(prob, "ZLVObtran", vec, kTrusted, true);
}
int ZLVObtran_witharraysizes(ZLVOprob prob, double *vec, int64_t vec_n) {
    return tran_call(prob, "ZLVObtran_witharraysizes", vec, vec_n, true);
}
int ZLVOftran(ZLVOprob prob, double *vec) {
    // The same path as ZLVObtran without the transposition, so vec is solved against the basis
    // matrix itself.
    return tran_call(prob, "ZLVOftran", vec, kTrusted, false);
}
int ZLVOftran_witharraysizes(ZLVOprob prob, double *vec, int64_t vec_n) {
    return tran_call(prob, "ZLVOftran_witharraysizes", vec, vec_n, false);
}
// Both arrays need a full row count of entries even for a single nonzero, as the result may fill
// up. Only the listed positions of dense are read, but all of it is overwritten.
int ZLVOsparsebtran_witharraysizes(ZLVOprob prob, double *dense, int64_t dense_n, int *ind,
                                   int64_t ind_n, int *nz) {
    return sparse_tran_call(prob, "ZLVOsparsebtran_witharraysizes", dense, dense_n, ind, ind_n, nz,
                            true);
}
int ZLVOsparseftran_witharraysizes(ZLVOprob prob, double *dense, int64_t dense_n, int *ind,
                                   int64_t ind_n, int *nz) {
    return sparse_tran_call(prob, "ZLVOsparseftran_witharraysizes", dense, dense_n, ind, ind_n, nz,
                            false);
}
int ZLVOgetpivotorder(ZLVOprob prob, int *pivotorder) {
    return pivot_order_call(prob, "ZLVOgetpivotorder", pivotorder, kTrusted);
}
int ZLVOgetpivotorder_witharraysizes(ZLVOprob prob, int *pivotorder, int64_t pivotorder_n) {
    return pivot_order_call(prob, "ZLVOgetpivotorder_witharraysizes", pivotorder, pivotorder_n);
}
// Accepts type 0 alone; other types are answered with an "unsupported" code, which separates them
// from bad arguments. norm goes to basis_condition unchecked, and the result is written straight
// into the caller's variable through a reference.
int ZLVObasisstability(ZLVOprob prob, int type, int norm, int scaled, double *value) {
    return call(
        prob, "ZLVObasisstability", Access::CallOut, [&](zo_prob_struct &p, std::string &err) {
            (void)scaled;  // no scaling is kept
            if (!value) return failf(err, ZLVO_RC_INVALID, "value is NULL");
            if (type != 0)
                return failf(err, ZLVO_RC_UNSUPPORTED,
                             "stability type %d is not available; type 0 (condition number) is",
                             type);
            return basis_condition(p, norm, *value, err);
        });
}

// ---- solutions ----------------------------------------------------------------------------------

int ZLVOcalcobjective(ZLVOprob prob, const double *solution, double *objval) {
    // Evaluates objective 0 by way of ZLVOcalcobjn_witharraysizes, whose name is therefore the one
    // prob_call receives. A null solution is passed with a count of 0 and so means the current
    // solution. The cast only adapts the parameter type; the array is read and not written.
    return ZLVOcalcobjn_witharraysizes(prob, 0, const_cast<double *>(solution),
                                       solution ? kTrusted : 0, objval);
}
// Unlike the plain form, this one does not fall back to the current solution: in_exact demands an
// array with one value per column. Null passes only for a problem without columns.
int ZLVOcalcobjective_witharraysizes(ZLVOprob prob, double *solution, int64_t solution_n,
                                     double *objval) {
    return call(prob, "ZLVOcalcobjective_witharraysizes", Access::Pure,
                [&](zo_prob_struct &p, std::string &err) {
                    if (!objval) return failf(err, ZLVO_RC_INVALID, "objval is NULL");
                    if (int rc = in_exact(err, "solution", solution, solution_n, p.model.ncols()))
                        return rc;
                    *objval = objective_at(p.model, 0, solution);
                    return ZLVO_OK;
                });
}
int ZLVOcalcobjn(ZLVOprob prob, int objidx, const double *solution, double *objval) {
    return ZLVOcalcobjn_witharraysizes(prob, objidx, const_cast<double *>(solution),
                                       solution ? kTrusted : 0, objval);
}
// Evaluates one of the problem's objectives at a given point or, if none is given, at the current
// solution. Absent means null with a count of 0; a null pointer with another count is an error and
// does not select the current solution.
int ZLVOcalcobjn_witharraysizes(ZLVOprob prob, int objidx, double *solution, int64_t solution_n,
                                double *objval) {
    return call(prob, "ZLVOcalcobjn_witharraysizes", Access::Pure,
                [&](zo_prob_struct &p, std::string &err) {
                    const Model &m = p.model;
                    if (!objval) return failf(err, ZLVO_RC_INVALID, "objval is NULL");
                    if (objidx < 0 || objidx >= m.nobjs())
                        return failf(err, ZLVO_RC_RANGE, "objective %d out of range 0..%d", objidx,
                                     m.nobjs() - 1);
                    if (int rc = in_optional(err, "solution", solution, solution_n, m.ncols()))
                        return rc;
                    // May be null even in a successful call, because a given solution takes
                    // precedence and makes the stored one unnecessary. Only when both are missing
                    // is there nothing to evaluate.
                    const std::vector<double> *x = current(p, false);
                    if (!solution && !x)
                        return failf(err, ZLVO_RC_NOTAVAIL, "no solution is available");
                    *objval = objective_at(m, objidx, solution ? solution : x->data());
                    return ZLVO_OK;
                });
}
int ZLVOcalcsolinfo(ZLVOprob prob, const double *solution, const double *duals, int property,
                    double *value) {
    return ZLVOcalcsolinfo_witharraysizes(prob, const_cast<double *>(solution),
                                          solution ? kTrusted : 0, const_cast<double *>(duals),
                                          duals ? kTrusted : 0, property, value);
}
// The solution and the duals fall back to the stored ones independently, so a given point can be
// combined with the duals of the last solve. Callers who want both to belong together should pass
// both or neither.
int ZLVOcalcsolinfo_witharraysizes(ZLVOprob prob, double *solution, int64_t solution_n,
                                   double *duals, int64_t duals_n, int property, double *value) {
    return call(prob, "ZLVOcalcsolinfo_witharraysizes", Access::Pure,
                [&](zo_prob_struct &p, std::string &err) {
                    const Model &m = p.model;
                    if (!value) return failf(err, ZLVO_RC_INVALID, "value is NULL");
                    if (int rc = in_optional(err, "solution", solution, solution_n, m.ncols()))
                        return rc;
                    if (int rc = in_optional(err, "duals", duals, duals_n, m.nrows())) return rc;
                    // Stands in when a vector was neither given nor stored. That is no error here:
                    // solution_info gets the empty vector along with the property, and its return
                    // code decides the outcome.
                    static const std::vector<double> none;
                    const std::vector<double> *cx = current(p, false), *cy = current(p, true);
                    // Both vectors are copied, whether they come from the caller or from the
                    // results, so solution_info works with data of its own.
                    std::vector<double> x =
                        solution ? std::vector<double>(solution, solution + m.ncols())
                        : cx     ? *cx
                                 : none;
                    std::vector<double> y = duals ? std::vector<double>(duals, duals + m.nrows())
                                            : cy  ? *cy
                                                  : none;
                    return solution_info(p, x, y, property, *value, err);
                });
}
int ZLVOcalcslacks(ZLVOprob prob, const double *solution, double *slacks) {
    // The solution is required here. kTrusted is passed even for a null pointer, so for a problem
    // with columns in_exact reports the array as missing and the stored solution is not used.
    return ZLVOcalcslacks_witharraysizes(prob, const_cast<double *>(solution), kTrusted, slacks,
                                         kTrusted);
}
int ZLVOcalcslacks_witharraysizes(ZLVOprob prob, double *solution, int64_t solution_n,
                                  double *slacks, int64_t slacks_n) {
    return call(prob, "ZLVOcalcslacks_witharraysizes", Access::Pure,
                [&](zo_prob_struct &p, std::string &err) {
                    const Model &m = p.model;
                    if (int rc = in_exact(err, "solution", solution, solution_n, m.ncols()))
                        return rc;
                    // Null is refused as soon as there is a row, because the loop below writes to
                    // the array without a test.
                    if (!slacks && m.nrows() > 0)
                        return failf(err, ZLVO_RC_INVALID, "array slacks is missing");
                    if (int rc = out_cap(err, "slacks", slacks, slacks_n, m.nrows())) return rc;
                    // The slack is the right-hand side minus the row's activity, by the same
                    // formula for each row type. With a right-hand side of 10, an activity of 7
                    // gives 3 and an activity of 12 gives -2, so the sign has to be read together
                    // with the type of the row.
                    for (int i = 0; i < m.nrows(); ++i)
                        slacks[i] = m.rhs[size_t(i)] - row_activity(m, i, solution);
                    return ZLVO_OK;
                });
}
int ZLVOcalcreducedcosts(ZLVOprob prob, const double *duals, const double *solution, double *djs) {
    // The duals are required and keep kTrusted, so null is reported as missing; the solution is
    // optional and gets a count of 0 when null.
    return ZLVOcalcreducedcosts_witharraysizes(prob, const_cast<double *>(duals), kTrusted,
                                               const_cast<double *>(solution),
                                               solution ? kTrusted : 0, djs, kTrusted);
}
int ZLVOcalcreducedcosts_witharraysizes(ZLVOprob prob, double *duals, int64_t duals_n,
                                        double *solution, int64_t solution_n, double *djs,
                                        int64_t djs_n) {
    return call(prob, "ZLVOcalcreducedcosts_witharraysizes", Access::Pure,
                [&](zo_prob_struct &p, std::string &err) {
                    const Model &m = p.model;
                    if (int rc = in_exact(err, "duals", duals, duals_n, m.nrows())) return rc;
                    if (int rc = in_optional(err, "solution", solution, solution_n, m.ncols()))
                        return rc;
                    if (!djs && m.ncols() > 0)
                        return failf(err, ZLVO_RC_INVALID, "array djs is missing");
                    if (int rc = out_cap(err, "djs", djs, djs_n, m.ncols())) return rc;
                    // With a linear objective the reduced costs follow from the costs and the
                    // duals alone. The gradient of a quadratic one depends on the point, so the
                    // solution stops being optional. The stored solution is not used in its place.
                    if (!m.qobj.empty() && !solution)
                        return failf(err, ZLVO_RC_INVALID,
                                     "a solution is needed for the quadratic objective");
                    reduced_costs(m, duals, solution, djs);
                    return ZLVO_OK;
                });
}
int ZLVOgetinfeas(ZLVOprob prob, int *npcols, int *nprows, int *ndrows, int *ndcols, int *pcols,
                  int *prows, int *drows, int *dcols) {
    // A null list gets a count of 0, so the four totals can be fetched before arrays are allocated
    // for them.
    return infeas_call(prob, "ZLVOgetinfeas", npcols, nprows, ndrows, ndcols, pcols,
                       pcols ? kTrusted : 0, prows, prows ? kTrusted : 0, drows,
                       drows ? kTrusted : 0, dcols, dcols ? kTrusted : 0);
}
int ZLVOgetinfeas_witharraysizes(ZLVOprob prob, int *npcols, int *nprows, int *ndrows, int *ndcols,
                                 int *pcols, int64_t pcols_n, int *prows, int64_t prows_n,
                                 int *drows, int64_t drows_n, int *dcols, int64_t dcols_n) {
    return infeas_call(prob, "ZLVOgetinfeas_witharraysizes", npcols, nprows, ndrows, ndcols, pcols,
                       pcols_n, prows, prows_n, drows, drows_n, dcols, dcols_n);
}
// No scaling is kept: the scaled problem is the problem.
int ZLVOgetscaledinfeas(ZLVOprob prob, int *npcols, int *nprows, int *ndrows, int *ndcols,
                        int *pcols, int *prows, int *drows, int *dcols) {
    return infeas_call(prob, "ZLVOgetscaledinfeas", npcols, nprows, ndrows, ndcols, pcols,
                       pcols ? kTrusted : 0, prows, prows ? kTrusted : 0, drows,
                       drows ? kTrusted : 0, dcols, dcols ? kTrusted : 0);
}
int ZLVOgetscaledinfeas_witharraysizes(ZLVOprob prob, int *npcols, int *nprows, int *ndrows,
                                       int *ndcols, int *pcols, int64_t pcols_n, int *prows,
                                       int64_t prows_n, int *drows, int64_t drows_n, int *dcols,
                                       int64_t dcols_n) {
    return infeas_call(prob, "ZLVOgetscaledinfeas_witharraysizes", npcols, nprows, ndrows, ndcols,
                       pcols, pcols_n, prows, prows_n, drows, drows_n, dcols, dcols_n);
}
int ZLVOgetdualray(ZLVOprob prob, double *ray, int *hasray) {
    // The array needs one entry per row. It is filled only if hasray comes back as 1.
    return ray_call(prob, "ZLVOgetdualray", ray, ray ? kTrusted : 0, hasray, true);
}
int ZLVOgetdualray_witharraysizes(ZLVOprob prob, double *ray, int64_t ray_n, int *hasray) {
    return ray_call(prob, "ZLVOgetdualray_witharraysizes", ray, ray_n, hasray, true);
}
int ZLVOgetprimalray(ZLVOprob prob, double *ray, int *hasray) {
    // The counterpart for an unbounded problem, with one entry per column.
    return ray_call(prob, "ZLVOgetprimalray", ray, ray ? kTrusted : 0, hasray, false);
}
int ZLVOgetprimalray_witharraysizes(ZLVOprob prob, double *ray, int64_t ray_n, int *hasray) {
    return ray_call(prob, "ZLVOgetprimalray_witharraysizes", ray, ray_n, hasray, false);
}
// Names the column with the largest movement along the primal ray, in a numbering where rows come
// first and columns follow. With 3 rows and the ray {0, -2, 1}, column 1 has the largest absolute
// value and *seq becomes 3 + 1 = 4. The value is -1 when there is no ray, with a successful
// return.
int ZLVOgetunbvec(ZLVOprob prob, int *seq) {
    return call(prob, "ZLVOgetunbvec", Access::CallOut, [&](zo_prob_struct &p, std::string &err) {
        if (!seq) return failf(err, ZLVO_RC_INVALID, "seq is NULL");
        *seq = -1;
        std::vector<double> ray;
        if (int rc = find_ray(p, false, ray, err)) return rc;
        // The column moving fastest along the ray stands for the one that proved it.
        double best = 0.0;
        // The comparison is strict, so among equal movements the column with the lowest index is
        // kept, and a zero entry is never chosen.
        for (size_t j = 0; j < ray.size(); ++j)
            if (std::fabs(ray[j]) > best) best = std::fabs(ray[j]), *seq = p.model.nrows() + int(j);
        return ZLVO_OK;
    });
}
int ZLVOcrossoverlpsol(ZLVOprob prob, int *status) {
    return call(prob, "ZLVOcrossoverlpsol", Access::CallOut,
                [&](zo_prob_struct &p, std::string &err) {
                    if (!status) return failf(err, ZLVO_RC_INVALID, "status is NULL");
                    // Having no solution to start from is reported in status and not as an error:
                    // 1 means no basis was obtained, 0 that one is there.
                    if (!p.results.solavail) return *status = 1, ZLVO_OK;
                    // One basis entry per column means the solution already has its basis, so no
                    // solve is run. Otherwise the LP is optimized below, which replaces the stored
                    // results, and the status then depends on whether that run left a column
                    // basis.
                    if (p.results.hcolbasis.size() == size_t(p.model.ncols()))
                        return *status = 0, ZLVO_OK;
                    // A solution without a basis: the simplex method finds the basic one from it.
                    if (int rc = p.optimize(SolveKind::LP, "p", "p", nullptr, nullptr, err))
                        return rc;
                    *status = p.results.hcolbasis.empty() ? 1 : 0;
                    return ZLVO_OK;
                });
}
// Fixes the integer columns at their values in the current solution, which leaves a continuous
// problem to solve. The changes are collected first and applied by one chg_bounds call, and the
// stored results are invalidated only after it has succeeded.
int ZLVOfixmipentities(ZLVOprob prob, int options) {
    return call(prob, "ZLVOfixmipentities", Access::ModelEdit,
                [&](zo_prob_struct &p, std::string &err) {
                    Model &m = p.model;
                    const Results &r = p.results;
                    // The values are used by column index below, so a solution of another length
                    // than the model cannot be used and counts as none.
                    if (!r.solavail || r.x.size() != size_t(m.ncols()))
                        return failf(err, ZLVO_RC_NOTAVAIL, "no solution is available");
                    // Option bit 1: semi-continuous and semi-integer columns are fixed as well.
                    const bool semis = (options & 1) != 0;
                    std::vector<int> cols;
                    std::vector<char> which;
                    std::vector<double> vals;
                    for (int j = 0; j < m.ncols(); ++j) {
                        const char t = m.ctype[size_t(j)];
                        // Binary and integer columns are included whatever the options are; the
                        // types S and R only with option bit 1.
                        const bool fix = t == 'B' || t == 'I' || (semis && (t == 'S' || t == 'R'));
                        if (!fix) continue;
                        double v = r.x[size_t(j)];
                        // Solvers return integer values with small errors, so 0.9999999 has to
                        // become 1 before it is used as a bound. Only type S keeps its exact
                        // value, because it may be fractional; type R is rounded like the integer
                        // columns.
                        if (t != 'S') v = std::round(v);
                        cols.push_back(j), which.push_back('B'), vals.push_back(v);
                    }
                    // Nothing to fix means the model is unchanged, so the stored results remain
                    // valid and are not invalidated.
                    if (cols.empty()) return ZLVO_OK;
                    if (int rc = m.chg_bounds(int(cols.size()), cols.data(), which.data(),
                                              vals.data(), false, err))
                        return rc;
                    // The results belong to the model with its former bounds. This has to come
                    // after the loop, which reads r.x from these same results, and it is skipped
                    // when the bounds were refused.
                    p.results.invalidate(true);
                    return ZLVO_OK;
                });
}
int ZLVOgetlpsol(ZLVOprob prob, double *x, double *slack, double *duals, double *djs) {
    // Inside a callback whose event has an LP of its own this returns that LP's solution,
    // elsewhere that of the last solve. Arrays that are not wanted may be null.
    return lpsol_call(prob, "ZLVOgetlpsol", x, kTrusted, slack, kTrusted, duals, kTrusted, djs,
                      kTrusted, true);
}
int ZLVOgetlpsol_witharraysizes(ZLVOprob prob, double *x, int64_t x_n, double *slack,
                                int64_t slack_n, double *duals, int64_t duals_n, double *djs,
                                int64_t djs_n) {
    return lpsol_call(prob, "ZLVOgetlpsol_witharraysizes", x, x_n, slack, slack_n, duals, duals_n,
                      djs, djs_n, true);
}
int ZLVOgetmipsol(ZLVOprob prob, double *x, double *slack) {
    // The last argument makes this read the problem's last solve even inside a callback. Duals are
    // left out altogether, so their absence cannot make the call fail.
    return lpsol_call(prob, "ZLVOgetmipsol", x, kTrusted, slack, kTrusted, nullptr, 0, nullptr, 0,
                      false);
}
int ZLVOgetlpsolval(ZLVOprob prob, int col, int row, double *x, double *slack, double *dual,
                    double *dj) {
    // Row and column values can be mixed in one call, but then both indices must be valid, and one
    // missing piece fails the whole call.
    return solval_call(prob, "ZLVOgetlpsolval", col, row, x, slack, dual, dj, true);
}
int ZLVOgetmipsolval(ZLVOprob prob, int col, int row, double *x, double *slack) {
    return solval_call(prob, "ZLVOgetmipsolval", col, row, x, slack, nullptr, nullptr, false);
}
int ZLVOgetlastbarsol(ZLVOprob prob, double *x, double *slack, double *duals, double *djs,
                      int *status) {
    return ZLVOgetlastbarsol_witharraysizes(prob, x, x ? kTrusted : 0, slack, slack ? kTrusted : 0,
                                            duals, duals ? kTrusted : 0, djs, djs ? kTrusted : 0,
                                            status);
}
int ZLVOgetlastbarsol_witharraysizes(ZLVOprob prob, double *x, int64_t x_n, double *slack,
                                     int64_t slack_n, double *duals, int64_t duals_n, double *djs,
                                     int64_t djs_n, int *status) {
    return call(prob, "ZLVOgetlastbarsol_witharraysizes", Access::Pure,
                [&](zo_prob_struct &p, std::string &err) {
                    const int64_t nr = p.model.nrows(), nc = p.model.ncols();
                    // The outputs are optional, and a non-null one is always written in full on
                    // success, with zeros where there is no barrier solution. A caller should
                    // therefore look at status and not at the values to see whether there was one.
                    if (int rc = out_cap(err, "x", x, x_n, nc)) return rc;
                    if (int rc = out_cap(err, "slack", slack, slack_n, nr)) return rc;
                    if (int rc = out_cap(err, "duals", duals, duals_n, nr)) return rc;
                    if (int rc = out_cap(err, "djs", djs, djs_n, nc)) return rc;
                    const Results &r = p.results;
                    // The iterate is not kept apart: after a barrier run it is the crossed-over
                    // solution; without one there is none (status 0, zeros).
                    const bool bar = r.bariter > 0 && r.solavail;
                    // Zeros for the cases without data, one vector of row length and one of column
                    // length, so that the lines below can choose between a result and zeros.
                    std::vector<double> zr(size_t(nr), 0.0), zc(size_t(nc), 0.0);
                    put(x, nc, bar ? r.x : zc), put(slack, nr, bar ? r.slack : zr);
                    // The duals have a condition of their own: after a barrier run without duals,
                    // x and slack carry values while both dual arrays are zero.
                    put(duals, nr, bar && r.dualavail ? r.duals : zr);
                    put(djs, nc, bar && r.dualavail ? r.djs : zc);
                    if (status) *status = bar ? r.lpstatus : 0;
                    return ZLVO_OK;
                });
}

// ---- presolve identities (nothing is ever left presolved) ------------------------------------

int ZLVOgetpresolvemap(ZLVOprob prob, int *rowmap, int *colmap) {
    return ZLVOgetpresolvemap_witharraysizes(prob, rowmap, rowmap ? kTrusted : 0, colmap,
                                             colmap ? kTrusted : 0);
}
int ZLVOgetpresolvemap_witharraysizes(ZLVOprob prob, int *rowmap, int64_t rowmap_n, int *colmap,
                                      int64_t colmap_n) {
    return call(prob, "ZLVOgetpresolvemap_witharraysizes", Access::Pure,
                [&](zo_prob_struct &p, std::string &err) {
                    const int nr = p.model.nrows(), nc = p.model.ncols();
                    if (int rc = out_cap(err, "rowmap", rowmap, rowmap_n, nr)) return rc;
                    if (int rc = out_cap(err, "colmap", colmap, colmap_n, nc)) return rc;
                    // The null test sits in the loop condition, so a map that is not wanted skips
                    // its loop. Each row and column maps to itself.
                    for (int i = 0; rowmap && i < nr; ++i) rowmap[i] = i;
                    for (int j = 0; colmap && j < nc; ++j) colmap[j] = j;
                    return ZLVO_OK;
                });
}
int ZLVOgetpresolvesol(ZLVOprob prob, double *x, double *slack, double *duals, double *djs) {
    // Takes the same path as ZLVOgetlpsol, callback behaviour included; only the name passed along
    // differs.
    return lpsol_call(prob, "ZLVOgetpresolvesol", x, kTrusted, slack, kTrusted, duals, kTrusted,
                      djs, kTrusted, true);
}
int ZLVOgetpresolvesol_witharraysizes(ZLVOprob prob, double *x, int64_t x_n, double *slack,
                                      int64_t slack_n, double *duals, int64_t duals_n, double *djs,
                                      int64_t djs_n) {
    return lpsol_call(prob, "ZLVOgetpresolvesol_witharraysizes", x, x_n, slack, slack_n, duals,
                      duals_n, djs, djs_n, true);
}
int ZLVOpresolvesol_witharraysizes(ZLVOprob prob, double *origx, int64_t origx_n, double *prex,
                                   int64_t prex_n) {
    return copy_call(prob, "ZLVOpresolvesol_witharraysizes", "origx", origx, origx_n, "prex", prex,
                     prex_n);
}
int ZLVOpostsolvesol_witharraysizes(ZLVOprob prob, double *prex, int64_t prex_n, double *origx,
                                    int64_t origx_n) {
    return copy_call(prob, "ZLVOpostsolvesol_witharraysizes", "prex", prex, prex_n, "origx", origx,
                     origx_n);
}
int ZLVOpostsolve(ZLVOprob prob) {
    // There is nothing to undo, but the call still passes through prob_call, so the handle is
    // treated as in the other entry points.
    return call(prob, "ZLVOpostsolve", Access::Pure,
                [&](zo_prob_struct &, std::string &) { return ZLVO_OK; });
}
int ZLVOpresolverow(ZLVOprob prob, char rowtype, int norigcoefs, const int *origcolind,
                    const double *origrowcoef, double origrhs, int maxcoefs, int *ncoefs,
                    int *colind, double *rowcoef, double *rhs, int *status) {
    // The given row is required and keeps kTrusted, while the two output arrays get 0 when null.
    // Passing null for either one returns the coefficient count alone.
    return presolverow_call(prob, "ZLVOpresolverow", rowtype, norigcoefs, origcolind, kTrusted,
                            origrowcoef, kTrusted, origrhs, maxcoefs, ncoefs, colind,
                            colind ? kTrusted : 0, rowcoef, rowcoef ? kTrusted : 0, rhs, status);
}
int ZLVOpresolverow_witharraysizes(ZLVOprob prob, char rowtype, int norigcoefs, int *origcolind,
                                   int64_t origcolind_n, double *origrowcoef, int64_t origrowcoef_n,
                                   double origrhs, int maxcoefs, int *ncoefs, int *colind,
                                   int64_t colind_n, double *rowcoef, int64_t rowcoef_n,
                                   double *rhs, int *status) {
    return presolverow_call(prob, "ZLVOpresolverow_witharraysizes", rowtype, norigcoefs, origcolind,
                            origcolind_n, origrowcoef, origrowcoef_n, origrhs, maxcoefs, ncoefs,
                            colind, colind_n, rowcoef, rowcoef_n, rhs, status);
}
int ZLVOgetscale_witharraysizes(ZLVOprob prob, int *rowscale, int64_t rowscale_n, int *colscale,
                                int64_t colscale_n) {
    return call(prob, "ZLVOgetscale_witharraysizes", Access::Pure,
                [&](zo_prob_struct &p, std::string &err) {
                    const int nr = p.model.nrows(), nc = p.model.ncols();
                    if (int rc = out_cap(err, "rowscale", rowscale, rowscale_n, nr)) return rc;
                    if (int rc = out_cap(err, "colscale", colscale, colscale_n, nc)) return rc;
                    // The exponents that ZLVOscale set (solves scale inside the LP engine);
                    // 0 where none were set.
                    const Guidance &g = p.model.guidance;
                    // Zeros are written first and replaced only when the stored vector has exactly
                    // one entry per row. A vector of another length, such as an empty one, counts
                    // as not set, so the caller never gets a partly filled array.
                    if (rowscale) {
                        std::fill(rowscale, rowscale + nr, 0);
                        if (int(g.rowscale.size()) == nr)
                            std::copy(g.rowscale.begin(), g.rowscale.end(), rowscale);
                    }
                    if (colscale) {
                        std::fill(colscale, colscale + nc, 0);
                        if (int(g.colscale.size()) == nc)
                            std::copy(g.colscale.begin(), g.colscale.end(), colscale);
                    }
                    return ZLVO_OK;
                });
}

// ---- strong branching -------------------------------------------------------------------------

int ZLVOstrongbranch(ZLVOprob prob, int nbnds, const int *colind, const char *bndtype,
                     const double *bndval, int iterlim, double *objval, int *status) {
    // The three input arrays and both outputs must have nbnds entries each. They may be null only
    // when nbnds is 0.
    return strongbranch_call(prob, "ZLVOstrongbranch", nbnds, colind, kTrusted, bndtype, kTrusted,
                             bndval, kTrusted, iterlim, objval, kTrusted, status, kTrusted);
}
int ZLVOstrongbranch_witharraysizes(ZLVOprob prob, int nbnds, int *colind, int64_t colind_n,
                                    char *bndtype, int64_t bndtype_n, double *bndval,
                                    int64_t bndval_n, int iterlim, double *objval, int64_t objval_n,
                                    int *status, int64_t status_n) {
    return strongbranch_call(prob, "ZLVOstrongbranch_witharraysizes", nbnds, colind, colind_n,
                             bndtype, bndtype_n, bndval, bndval_n, iterlim, objval, objval_n,
                             status, status_n);
}

// ---- pivots ------------------------------------------------------------------------------------

int ZLVOgetpivots(ZLVOprob prob, int enter, int *outlist, double *x, double *objval, int *npiv,
                  int maxpiv) {
    return ZLVOgetpivots_witharraysizes(prob, enter, outlist, outlist ? kTrusted : 0, x,
                                        x ? kTrusted : 0, objval, npiv, maxpiv);
}

// Lists the candidates to leave the basis when enter comes in, along with the point and the
// objective value that pivot_candidates returns. outlist may be short or null, but x must have
// room for all rows and columns if it is given.
int ZLVOgetpivots_witharraysizes(ZLVOprob prob, int enter, int *outlist, int64_t outlist_n,
                                 double *x, int64_t x_n, double *objval, int *npiv, int maxpiv) {
    return call(
        prob, "ZLVOgetpivots_witharraysizes", Access::CallOut,
        [&](zo_prob_struct &p, std::string &err) {
            if (!npiv) return failf(err, ZLVO_RC_INVALID, "npiv is NULL");
            if (maxpiv < 0) return failf(err, ZLVO_RC_INVALID, "negative maxpiv %d", maxpiv);
            if (int rc = capacity(err, "outlist", outlist, outlist_n)) return rc;
            // The sum is formed in 64 bits, because the numbers of rows and columns could together
            // exceed the range of int.
            if (int rc = out_cap(err, "x", x, x_n, int64_t(p.model.nrows()) + p.model.ncols()))
                return rc;
            std::vector<int> out;
            std::vector<double> xs;
            double obj = 0.0;
            if (int rc = pivot_candidates(p, enter, out, xs, obj, err)) return rc;
            *npiv = int(out.size());
            // The full number of candidates has already gone to *npiv, so cutting the list does
            // not hide that there are more. Two limits apply in turn: with 5 candidates, maxpiv 3
            // and room for 2, *npiv is 5 and two entries are written.
            if (out.size() > size_t(maxpiv)) out.resize(size_t(maxpiv));
            put(outlist, outlist_n, out);
            if (x) std::copy(xs.begin(), xs.end(), x);
            if (objval) *objval = obj;
            return ZLVO_OK;
        });
}

// Neither index is checked here; both go to pivot as given, and its return code is the answer.
int ZLVOpivot(ZLVOprob prob, int enter, int leave) {
    return call(prob, "ZLVOpivot", Access::CallOut,
                [&](zo_prob_struct &p, std::string &err) { return pivot(p, enter, leave, err); });
}

}  // extern "C"
