// The nonlinear solve: ZLVOnlpoptimize over the SLP solver (engine/slp/), and the
// multistart pool it runs.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/slp/multistart.h"
#include "engine/slp/slp_driver.h"
#include "internal.h"
#include "solve/solver.h"

using namespace zlvo;

namespace {

// Message number of the validation reports.
constexpr int kMsgValidate = 141;

// Every solve-type call ends with one flush message, whatever its outcome.
struct FlushAtEnd {
    // Held by reference, so the problem has to outlive the guard. ZLVOnlpoptimize keeps the guard
    // as a local inside the prob_call lambda, where p stays valid until the lambda returns.
    zo_prob_struct &p;
    // Running from the destructor covers each way out of the scope, including an early return
    // after an allocation failure, so no return path needs its own flush.
    ~FlushAtEnd() { emit_flush(p); }
};

// A count of an array of the sized forms: at least `need` entries (a NULL array with
// count 0 is absent).
int check_count(const void *arr, int64_t n, int64_t need, const char *what, std::string &err) {
    // A negative size is refused first, whether or not the array is NULL. With need 5, a non-NULL
    // array of size 3 fails on the next test and one of size 7 passes, since surplus entries are
    // allowed.
    if (n < 0) return failf(err, ZLVO_RC_INVALID, "negative size of %s", what);
    if (arr && n < need)
        return failf(err, ZLVO_RC_INVALID, "%s has %lld entries, %lld needed", what,
                     (long long)n, (long long)need);
    // A NULL array must declare size 0. NULL with size 0 passes here even when need is positive,
    // so whether the array may be left out is not decided by this check but by the code that uses
    // it.
    if (!arr && n != 0) return failf(err, ZLVO_RC_INVALID, "NULL %s with size %lld", what, (long long)n);
    return ZLVO_OK;
}

// Common tail of the add-job and add-preset calls of both handle types. A plain job is passed as
// preset 0 with maxjobs 0, and a preset without custom data is passed with zero counts and NULL
// arrays.
int add_entry(zo_prob_struct &p, const char *desc, int preset, int maxjobs, int ncols,
              const int *colind, const double *initial, int nint, const int *intids,
              const int *intvals, int ndbl, const int *dblids, const double *dblvals, void *data,
              std::string &err) {
    MsJob j;
    // The job is built in a local first. If ms_make_job fails, its code is returned before the
    // pool is touched, so a refused entry neither creates a pool nor changes an existing one.
    if (int rc = ms_make_job(p.model, desc, preset, maxjobs, ncols, colind, initial, nint, intids,
                             intvals, ndbl, dblids, dblvals, data, j, err))
        return rc;
    // The pool is created on the first accepted entry, so a NULL mspool is the normal state before
    // that and again after a clear. Code that reads mspool has to allow for NULL.
    if (!p.mspool) p.mspool = std::make_shared<MsPool>();
    p.mspool->entries.push_back(std::move(j));
    return ZLVO_OK;
}

// Shared body of the two _witharraysizes add calls. It runs under ModelEdit access, checks the
// three counts and six array sizes, then hands the data on without the sizes, because add_entry
// works from the counts alone.
int sized_entry(ZLVOprob prob, const char *fn, const char *desc, int preset, int maxjobs,
                int ncols, int *colind, int64_t colind_n, double *initial, int64_t initial_n,
                int nint, int *intids, int64_t intids_n, int *intvals, int64_t intvals_n, int ndbl,
                int *dblids, int64_t dblids_n, double *dblvals, int64_t dblvals_n, void *data) {
    return prob_call(prob, fn, Access::ModelEdit, [&](zo_prob_struct &p, std::string &err) {
        // The counts have to be known non-negative before they serve as the needed lengths below:
        // with a negative need, the test n < need in check_count would pass for any accepted size.
        if (ncols < 0 || nint < 0 || ndbl < 0) return failf(err, ZLVO_RC_INVALID, "negative count");
        if (int rc = check_count(colind, colind_n, ncols, "colind", err)) return rc;
        if (int rc = check_count(initial, initial_n, ncols, "initial", err)) return rc;
        if (int rc = check_count(intids, intids_n, nint, "intids", err)) return rc;
        if (int rc = check_count(intvals, intvals_n, nint, "intvals", err)) return rc;
        if (int rc = check_count(dblids, dblids_n, ndbl, "dblids", err)) return rc;
        if (int rc = check_count(dblvals, dblvals_n, ndbl, "dblvals", err)) return rc;
        // From here on the sizes are dropped. Each non-NULL array has been shown to hold at least
        // as many entries as its count, which is what the unsized path takes on trust from its
        // callers.
        return add_entry(p, desc, preset, maxjobs, ncols, colind, initial, nint, intids, intvals,
                         ndbl, dblids, dblvals, data, err);
    });
}

int check_preset(int preset, std::string &err) {
    // Both ends are inclusive. Preset 0 is refused, so a preset call cannot slip through as the
    // plain job that the add-job calls request with 0.
    if (preset < kPresetRandom || preset > kPresetPerturb)
        return failf(err, ZLVO_RC_INVALID, "unknown preset %d (presets are 1, 2 and 3)", preset);
    return ZLVO_OK;
}

// Runs an edit of the multistart pool through an SLP handle: f receives the underlying problem and
// an error string, and a nonzero return is recorded on the handle by c.fail. The SlpCall object
// stays in scope while f runs.
template <class F>
int slp_entry(ZSLPprob slp, const char *fn, F &&f) {
    SlpCall c(slp, fn, Access::ModelEdit);
    if (c.rc()) return c.rc();
    // Pool edits are refused on a handle that was given to a callback. The test comes before f, so
    // nothing has been changed when the call is turned down.
    if (c.prob().cbhandle) return c.fail(ZLVO_RC_NOTALLOWED, "not allowed on a callback handle");
    std::string err;
    // The text goes through a "%s" format because it may contain caller data or a percent sign,
    // which would be read as a conversion if err were used as the format itself.
    if (int rc = f(c.prob(), err)) return c.fail(rc, "%s", err.c_str());
    return ZLVO_OK;
}

// A check of the nonlinear problem's solution on its own handle; failures go to its last
// error.
template <class F>
int slp_check(ZSLPprob slp, const char *fn, F &&f) {
    // CallOut access rather than ModelEdit, because the checks evaluate the nonlinear functions
    // and some emit messages. Unlike slp_entry there is no test for a callback handle here.
    SlpCall c(slp, fn, Access::CallOut);
    if (c.rc()) return c.rc();
    std::string err;
    if (int rc = f(c.prob(), err)) return c.fail(rc, "%s", err.c_str());
    return ZLVO_OK;
}

}  // namespace

extern "C" {

// Sums of the row violations (absolute and scaled by the size of the violated side) and the
// objective at a solution of one entry per column.
static int validate_vector(zo_prob_struct &p, const double *solution, int64_t solution_n,
                           double *suminf, double *sumscaledinf, double *objval,
                           std::string &err) {
    const Model &m = p.model;
    // The length must match the column count exactly; a longer vector is refused too. A NULL
    // solution is reported as having 0 entries, whatever size came with it.
    if (!solution || solution_n != m.ncols())
        return failf(err, ZLVO_RC_INVALID, "solution has %lld entries for %d columns",
                     solution ? (long long)solution_n : 0LL, m.ncols());
    std::vector<double> act;
    double obj = 0.0;
    // An evaluation failure returns before any output is written, so the caller's suminf,
    // sumscaledinf and objval keep their old contents.
    if (int rc = nlp_evaluate(p, solution, act, obj, err)) return rc;
    double sum = 0.0, scaled = 0.0;
    for (int i = 0; i < m.nrows(); ++i) {
        double side = 0.0;
        const double v = row_violation(m, i, act[size_t(i)], &side);
        sum += v;
        // The violation is divided by the size of the violated side, but never by less than 1. A
        // violation of 5 against a side of 100 adds 0.05, while 0.2 against a side of 0.5 adds 0.2
        // unchanged, so small or zero sides do not inflate the sum.
        scaled += v / std::max(1.0, std::fabs(side));
    }
    // Each output is optional, and a NULL pointer just skips it. The evaluation above is done in
    // full regardless of which outputs were asked for.
    if (suminf) *suminf = sum;
    if (sumscaledinf) *sumscaledinf = scaled;
    if (objval) *objval = obj;
    return ZLVO_OK;
}

int ZLVOnlpvalidatevector_witharraysizes(ZLVOprob prob, double *solution, int64_t solution_n,
                                         double *suminf, double *sumscaledinf, double *objval) {
    return prob_call(prob, "ZLVOnlpvalidatevector_witharraysizes", Access::CallOut,
                     [&](zo_prob_struct &p, std::string &err) {
                         return validate_vector(p, solution, solution_n, suminf, sumscaledinf,
                                                objval, err);
                     });
}

int ZLVOnlpcalcslacks_witharraysizes(ZLVOprob prob, double *solution, int64_t solution_n,
                                     double *slacks, int64_t slacks_n) {
    return prob_call(prob, "ZLVOnlpcalcslacks_witharraysizes", Access::CallOut,
                     [&](zo_prob_struct &p, std::string &err) {
                         const Model &m = p.model;
                         // The solution must have exactly one entry per column, whereas slacks may
                         // be longer than the row count; entries past the last row are left as
                         // they were.
                         if (!solution || solution_n != m.ncols())
                             return failf(err, ZLVO_RC_INVALID,
                                          "solution has %lld entries for %d columns",
                                          (long long)solution_n, m.ncols());
                         if (!slacks || slacks_n < m.nrows())
                             return failf(err, ZLVO_RC_INVALID,
                                          "slacks has %lld entries for %d rows",
                                          (long long)slacks_n, m.nrows());
                         std::vector<double> act;
                         double obj = 0.0;
                         if (int rc = nlp_evaluate(p, solution, act, obj, err)) return rc;
                         // Slack is right-hand side minus activity, with its sign kept and no
                         // regard to the row type: a right-hand side of 10 gives 3 at activity 7
                         // and -2 at activity 12.
                         for (int i = 0; i < m.nrows(); ++i)
                             slacks[i] = m.rhs[size_t(i)] - act[size_t(i)];
                         return ZLVO_OK;
                     });
}

// Reports the violated rows (all rows: only -1, or one) at the current point as messages.
static int check_rows(zo_prob_struct &p, int only, std::string &err) {
    const Model &m = p.model;
    // -1 is the one negative value let through, meaning all rows. In a model without rows -1 still
    // passes, the loop does nothing and the summary reports 0 violated rows.
    if (only >= m.nrows() || (only < 0 && only != -1))
        return failf(err, ZLVO_RC_RANGE, "row %d out of range 0..%d", only, m.nrows() - 1);
    std::vector<double> x, act;
    // The point comes from nlp_current_point and not from the caller, and activities and objective
    // are then computed afresh from it, so stored row activities play no part in the report.
    nlp_current_point(p, x);
    double obj = 0.0;
    if (int rc = nlp_evaluate(p, x.data(), act, obj, err)) return rc;
    // A negative feasibility tolerance counts as 0, otherwise rows with no violation would pass
    // the test v > tol * ... and be listed as violated.
    const double tol = std::max(p.params.dval[size_t(param_index(ZLVO_FEASTOL))], 0.0);
    int bad = 0;
    for (int i = only < 0 ? 0 : only; i < (only < 0 ? m.nrows() : only + 1); ++i) {
        double side = 0.0;
        const double v = row_violation(m, i, act[size_t(i)], &side);
        // The tolerance is relative for large sides and absolute for small ones. With a tolerance
        // of 1e-6, a side of 1000 allows a violation of 1e-3, while a side of 0.1 allows 1e-6. A
        // violation equal to the limit is accepted.
        if (v > tol * std::max(1.0, std::fabs(side))) {
            ++bad;
            emit_message(p, kMsgValidate, ZLVO_MSG_INFO,
                         format("row %d (%s): value %.10g violates its side %.10g by %.3g", i,
                                m.name_of(kNameRows, i).c_str(), act[size_t(i)], side, v));
        }
    }
    // The summary follows the row messages and is sent even when nothing is violated. Violated
    // rows do not make the call fail; the return code is for range and evaluation errors.
    emit_message(p, kMsgValidate, ZLVO_MSG_INFO,
                 format("%d violated row%s at the current point, objective %.10g", bad,
                        bad == 1 ? "" : "s", obj));
    return ZLVO_OK;
}

// Problem-handle route to check_rows. The SLP-handle calls reach the same function through
// slp_check, so both report alike and differ in where an error is recorded.
static int validate_rows(ZLVOprob prob, const char *fn, int only) {
    return prob_call(prob, fn, Access::CallOut, [&](zo_prob_struct &p, std::string &err) {
        return check_rows(p, only, err);
    });
}

// The stationarity residual of the current solution and its multipliers, as a message.
static int validate_kkt(zo_prob_struct &p, int mode, int respectbasis, int updatemult,
                        double violtarget, std::string &err) {
    // The isfinite test also catches NaN, which would get past violtarget < 0 because comparisons
    // with NaN are false. A target of exactly 0 is allowed.
    if (!std::isfinite(violtarget) || violtarget < 0)
        return failf(err, ZLVO_RC_INVALID, "invalid violation target %g", violtarget);
    (void)mode, (void)respectbasis, (void)updatemult;
    const Results &r = p.results;
    const Model &m = p.model;
    // The stored vectors are compared with the present model's dimensions, because the residual
    // pairs them with rows and columns by index. A result of another size is treated the same as
    // having no multipliers.
    if (!r.dualavail || int(r.duals.size()) != m.nrows() || int(r.djs.size()) != m.ncols() ||
        int(r.x.size()) != m.ncols()) {
        // Having nothing to check is reported as a message and returns ZLVO_OK, so a caller cannot
        // tell this case from a finished check by the return code.
        emit_message(p, kMsgValidate, ZLVO_MSG_INFO, "KKT check: no solution with multipliers");
        return ZLVO_OK;
    }
    double res = 0.0;
    if (int rc = nlp_kkt_residual(p, r.x.data(), r.duals, r.djs, res, err)) return rc;
    // A residual equal to the target counts as within it. Being above the target changes the
    // wording only, not the return code.
    emit_message(p, kMsgValidate, ZLVO_MSG_INFO,
                 format("KKT check: stationarity residual %.3g (%s the target %.3g)", res,
                        res <= violtarget ? "within" : "above", violtarget));
    return ZLVO_OK;
}

int ZLVOnlpvalidatekkt(ZLVOprob prob, int mode, int respectbasis, int updatemult,
                       double violtarget) {
    return prob_call(prob, "ZLVOnlpvalidatekkt", Access::CallOut,
                     [&](zo_prob_struct &p, std::string &err) {
                         return validate_kkt(p, mode, respectbasis, updatemult, violtarget, err);
                     });
}

int ZLVOslpconstruct(ZLVOprob prob) {
    return prob_call(prob, "ZLVOslpconstruct", Access::CallOut,
                     [](zo_prob_struct &p, std::string &err) { return slp_construct(p, false, err); });
}

// Uses the same slp_construct as ZLVOslpconstruct; the true argument is what asks for the update
// instead of the plain construction.
int ZLVOslpupdatelinearization(ZLVOprob prob) {
    return prob_call(prob, "ZLVOslpupdatelinearization", Access::CallOut,
                     [](zo_prob_struct &p, std::string &err) { return slp_construct(p, true, err); });
}

int ZLVOslpcascade(ZLVOprob prob) {
    return prob_call(prob, "ZLVOslpcascade", Access::CallOut,
                     [](zo_prob_struct &p, std::string &err) { return slp_cascade(p, err); });
}

// The cascading order is found afresh by every cascade (columns in index order, each from
// its own determining row): nothing is kept between calls.
int ZLVOslpcascadeorder(ZLVOprob prob) {
    return prob_call(prob, "ZLVOslpcascadeorder", Access::Pure,
                     [](zo_prob_struct &, std::string &) { return ZLVO_OK; });
}

// Does the work of ZLVOslpconstruct on an SLP handle. The error text is gathered in a local string
// and then recorded through the SlpCall.
int ZSLPconstruct(ZSLPprob slp) {
    SlpCall c(slp, "ZSLPconstruct", Access::CallOut);
    if (c.rc()) return c.rc();
    std::string err;
    if (int rc = slp_construct(c.prob(), false, err)) return c.fail(rc, "%s", err.c_str());
    return ZLVO_OK;
}

int ZSLPupdatelinearization(ZSLPprob slp) {
    SlpCall c(slp, "ZSLPupdatelinearization", Access::CallOut);
    if (c.rc()) return c.rc();
    std::string err;
    if (int rc = slp_construct(c.prob(), true, err)) return c.fail(rc, "%s", err.c_str());
    return ZLVO_OK;
}

int ZSLPcascade(ZSLPprob slp) {
    SlpCall c(slp, "ZSLPcascade", Access::CallOut);
    if (c.rc()) return c.rc();
    std::string err;
    if (int rc = slp_cascade(c.prob(), err)) return c.fail(rc, "%s", err.c_str());
    return ZLVO_OK;
}

// Reports just whether the handle admits the call. There is no order to store, for the reason
// given at ZLVOslpcascadeorder.
int ZSLPcascadeorder(ZSLPprob slp) {
    SlpCall c(slp, "ZSLPcascadeorder", Access::Pure);
    return c.rc();
}

int ZLVOnlpvalidate(ZLVOprob prob) { return validate_rows(prob, "ZLVOnlpvalidate", -1); }

int ZLVOnlpvalidaterow(ZLVOprob prob, int row) {
    if (row < 0) row = -2;  // a negative row is out of range, not "every row"
    return validate_rows(prob, "ZLVOnlpvalidaterow", row);
}


int ZSLPvalidate(ZSLPprob slp) {
    return slp_check(slp, "ZSLPvalidate",
                     [](zo_prob_struct &p, std::string &err) { return check_rows(p, -1, err); });
}

int ZSLPvalidaterow(ZSLPprob slp, int row) {
    if (row < 0) row = -2;  // a negative row is out of range, not "every row"
    return slp_check(slp, "ZSLPvalidaterow", [&](zo_prob_struct &p, std::string &err) {
        return check_rows(p, row, err);
    });
}

// solution holds one entry per column.
int ZSLPvalidatevector(ZSLPprob slp, const double *solution, double *suminf,
                       double *sumscaledinf, double *objval) {
    return slp_check(slp, "ZSLPvalidatevector", [&](zo_prob_struct &p, std::string &err) {
        // This form has no size argument, so the model's own column count is passed and the length
        // test can fail only for a NULL solution. The caller must really supply that many entries.
        return validate_vector(p, solution, p.model.ncols(), suminf, sumscaledinf, objval, err);
    });
}

int ZSLPvalidatekkt(ZSLPprob slp, int mode, int respectbasis, int updatemult, double violtarget) {
    return slp_check(slp, "ZSLPvalidatekkt", [&](zo_prob_struct &p, std::string &err) {
        return validate_kkt(p, mode, respectbasis, updatemult, violtarget, err);
    });
}

int ZLVOmsaddjob_witharraysizes(ZLVOprob prob, const char *description, int ncols, int *colind,
                                int64_t colind_n, double *initial, int64_t initial_n, int nint,
                                int *intids, int64_t intids_n, int *intvals, int64_t intvals_n,
                                int ndbl, int *dblids, int64_t dblids_n, double *dblvals,
                                int64_t dblvals_n, void *data) {
    // Preset 0 and maxjobs 0 mark the entry as a single job. The literal 0 bypasses check_preset,
    // which would refuse it.
    return sized_entry(prob, "ZLVOmsaddjob_witharraysizes", description, 0, 0, ncols, colind,
                       colind_n, initial, initial_n, nint, intids, intids_n, intvals, intvals_n,
                       ndbl, dblids, dblids_n, dblvals, dblvals_n, data);
}

int ZLVOmsaddpreset(ZLVOprob prob, const char *description, int preset, int maxjobs, void *data) {
    return prob_call(prob, "ZLVOmsaddpreset", Access::ModelEdit,
                     [&](zo_prob_struct &p, std::string &err) {
                         if (int rc = check_preset(preset, err)) return rc;
                         return add_entry(p, description, preset, maxjobs, 0, nullptr, nullptr, 0,
                                          nullptr, nullptr, 0, nullptr, nullptr, data, err);
                     });
}

int ZLVOmsaddcustompreset_witharraysizes(ZLVOprob prob, const char *description, int preset,
                                         int maxjobs, int ncols, int *colind, int64_t colind_n,
                                         double *initial, int64_t initial_n, int nint,
                                         int *intids, int64_t intids_n, int *intvals,
                                         int64_t intvals_n, int ndbl, int *dblids,
                                         int64_t dblids_n, double *dblvals, int64_t dblvals_n,
                                         void *data) {
    std::string err;
    // The message in this local string is dropped, since no call is open on the handle yet to
    // record it. Replacing the preset by -1 also keeps a caller's 0 from being taken for a plain
    // job.
    if (check_preset(preset, err)) preset = -1;  // refused below with the handle's error
    return sized_entry(prob, "ZLVOmsaddcustompreset_witharraysizes", description, preset,
                       maxjobs, ncols, colind, colind_n, initial, initial_n, nint, intids,
                       intids_n, intvals, intvals_n, ndbl, dblids, dblids_n, dblvals, dblvals_n,
                       data);
}

int ZLVOmsclear(ZLVOprob prob) {
    return prob_call(prob, "ZLVOmsclear", Access::ModelEdit, [](zo_prob_struct &p, std::string &) {
        // Drops the problem's reference to the pool. As it is a shared_ptr, another holder would
        // keep the entries alive until it lets go, while the next add call starts a new pool.
        p.mspool.reset();
        return ZLVO_OK;
    });
}

int ZSLPmsaddjob(ZSLPprob slp, const char *description, int nIV, const int *ivcols,
                 const double *ivvalues, int nint, const int *intids, const int *intvals,
                 int ndbl, const int *dblids, const double *dblvals, void *job) {
    return slp_entry(slp, "ZSLPmsaddjob", [&](zo_prob_struct &p, std::string &err) {
        // A negative nIV is taken as 0, meaning no initial values. The sized form treats a
        // negative column count as an error instead.
        return add_entry(p, description, 0, 0, nIV < 0 ? 0 : nIV, ivcols, ivvalues, nint, intids,
                         intvals, ndbl, dblids, dblvals, job, err);
    });
}

int ZSLPmsaddpreset(ZSLPprob slp, const char *description, int preset, int maxjobs, void *data) {
    return slp_entry(slp, "ZSLPmsaddpreset", [&](zo_prob_struct &p, std::string &err) {
        if (int rc = check_preset(preset, err)) return rc;
        return add_entry(p, description, preset, maxjobs, 0, nullptr, nullptr, 0, nullptr,
                         nullptr, 0, nullptr, nullptr, data, err);
    });
}

int ZSLPmsaddcustompreset(ZSLPprob slp, const char *description, int preset, int maxjobs,
                          int nIV, const int *ivcols, const double *ivvalues, int nint,
                          const int *intids, const int *intvals, int ndbl, const int *dblids,
                          const double *dblvals, void *job) {
    return slp_entry(slp, "ZSLPmsaddcustompreset", [&](zo_prob_struct &p, std::string &err) {
        // The preset can be checked directly here because the handle's call is already open, so
        // the message of check_preset reaches the caller. The ZLVO form has to postpone its
        // refusal.
        if (int rc = check_preset(preset, err)) return rc;
        return add_entry(p, description, preset, maxjobs, nIV < 0 ? 0 : nIV, ivcols, ivvalues,
                         nint, intids, intvals, ndbl, dblids, dblvals, job, err);
    });
}

int ZSLPmsclear(ZSLPprob slp) {
    return slp_entry(slp, "ZSLPmsclear", [](zo_prob_struct &p, std::string &) {
        p.mspool.reset();
        return ZLVO_OK;
    });
}

int ZLVOnlpoptimize(ZLVOprob prob, const char *flags) {
    return prob_call(prob, "ZLVOnlpoptimize", Access::CallOut,
                     [&](zo_prob_struct &p, std::string &err) {
                         // Refused before the interrupt reason is cleared and before the two
                         // guards exist, so a NULL flags call leaves the problem's state alone.
                         if (!flags) return failf(err, ZLVO_RC_INVALID, "NULL flags");
                         // Clears any reason left from earlier, which could otherwise stop this
                         // solve at its first check. It has to come before the signal guard, or a
                         // Ctrl-C caught in between would be wiped out.
                         p.interrupt_reason.store(0);
                         // Declared before the signal guard and so destroyed after it: locals are
                         // destroyed in reverse order, and the flush message goes out once the
                         // signal guard is gone.
                         FlushAtEnd flush{p};
                         SigintGuard sigint(&p.interrupt_reason);
                         int rc;
                         try {
                             // The controls object lives to the end of the try block, so it spans
                             // slp_optimize and is released before the Ctrl-C test below, also
                             // when an allocation failure unwinds the block.
                             std::unique_ptr<LevelControls> controls = whole_solve_controls(p);
                             rc = slp_optimize(p, flags, err);
                         } catch (const std::bad_alloc &) {
                             // This return skips the Ctrl-C test, so an interrupt reason may
                             // remain set; the store of 0 at the start of the next solve clears
                             // it.
                             return failf(err, ZLVO_RC_NOMEM, "out of memory");
                         }
                         // exchange reads and clears the reason in one step. If Ctrl-C arrived but
                         // the solve failed or ended for another cause, the signal was not used up
                         // and is passed on; if the results give Ctrl-C as the stop reason, it has
                         // done its work and goes no further.
                         if (p.interrupt_reason.exchange(0) == ZLVO_STOP_CTRLC &&
                             (rc != 0 || p.results.stopreason != ZLVO_STOP_CTRLC))
                             sigint.pass_on();
                         return rc;
                     });
}

}  // extern "C"
