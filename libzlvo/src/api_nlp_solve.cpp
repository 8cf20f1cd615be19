// The nonlinear solve: ZLVOnlpoptimize over the SLP solver (engine/slp/), and the
// multistart pool it runs.
#include <memory>

#include "engine/slp/multistart.h"
#include "engine/slp/slp_driver.h"
#include "internal.h"
#include "solve/solver.h"

using namespace zlvo;

namespace {

// Every solve-type call ends with one flush message, whatever its outcome.
struct FlushAtEnd {
    // Held by reference, so the guard must not outlive the problem. The destructor does the work,
    // which covers a return and an exception alike.
    zo_prob_struct &p;
    ~FlushAtEnd() { emit_flush(p); }
};

// A count of an array of the sized forms: at least `need` entries (a NULL array with
// count 0 is absent).
int check_count(const void *arr, int64_t n, int64_t need, const char *what, std::string &err) {
    // Tested first, as a negative n would otherwise be reported as a short array or a NULL
    // mismatch. Longer arrays pass: with need 4, a size of 6 is accepted and a size of 3 refused.
    if (n < 0) return failf(err, ZLVO_RC_INVALID, "negative size of %s", what);
    if (arr && n < need)
        return failf(err, ZLVO_RC_INVALID, "%s has %lld entries, %lld needed", what,
                     (long long)n, (long long)need);
    // NULL with size 0 passes even when need is positive, so this check alone does not prove that
    // the array is there.
    if (!arr && n != 0) return failf(err, ZLVO_RC_INVALID, "NULL %s with size %lld", what, (long long)n);
    return ZLVO_OK;
}

int add_entry(zo_prob_struct &p, const char *desc, int preset, int maxjobs, int ncols,
              const int *colind, const double *initial, int nint, const int *intids,
              const int *intvals, int ndbl, const int *dblids, const double *dblvals, void *data,
              std::string &err) {
    // The job is built in a local first and joins the pool only once ms_make_job has succeeded. A
    // refused job therefore neither changes the pool nor creates one.
    MsJob j;
    if (int rc = ms_make_job(p.model, desc, preset, maxjobs, ncols, colind, initial, nint, intids,
                             intvals, ndbl, dblids, dblvals, data, j, err))
        return rc;
    // The pool is made on the first accepted job, and again on the first one after a clear, so a
    // NULL mspool means that nothing has been added.
    if (!p.mspool) p.mspool = std::make_shared<MsPool>();
    p.mspool->entries.push_back(std::move(j));
    return ZLVO_OK;
}

// Shared body of the two array-size calls; fn carries the public name for the error record. The
// sizes only serve the checks here, and add_entry then receives the plain counts and pointers.
int sized_entry(ZLVOprob prob, const char *fn, const char *desc, int preset, int maxjobs,
                int ncols, int *colind, int64_t colind_n, double *initial, int64_t initial_n,
                int nint, int *intids, int64_t intids_n, int *intvals, int64_t intvals_n, int ndbl,
                int *dblids, int64_t dblids_n, double *dblvals, int64_t dblvals_n, void *data) {
    return prob_call(prob, fn, Access::ModelEdit, [&](zo_prob_struct &p, std::string &err) {
        // The counts become the need argument of check_count, where a negative one would let an
        // array of any size pass.
        if (ncols < 0 || nint < 0 || ndbl < 0) return failf(err, ZLVO_RC_INVALID, "negative count");
        if (int rc = check_count(colind, colind_n, ncols, "colind", err)) return rc;
        if (int rc = check_count(initial, initial_n, ncols, "initial", err)) return rc;
        if (int rc = check_count(intids, intids_n, nint, "intids", err)) return rc;
        if (int rc = check_count(intvals, intvals_n, nint, "intvals", err)) return rc;
        if (int rc = check_count(dblids, dblids_n, ndbl, "dblids", err)) return rc;
        if (int rc = check_count(dblvals, dblvals_n, ndbl, "dblvals", err)) return rc;
        return add_entry(p, desc, preset, maxjobs, ncols, colind, initial, nint, intids, intvals,
                         ndbl, dblids, dblvals, data, err);
    });
}

int check_preset(int preset, std::string &err) {
    // Preset 0, which the plain job calls hand to add_entry, is outside this range and is refused
    // here.
    if (preset < kPresetRandom || preset > kPresetPerturb)
        return failf(err, ZLVO_RC_INVALID, "unknown preset %d (presets are 1, 2 and 3)", preset);
    return ZLVO_OK;
}

template <class F>
int slp_entry(ZSLPprob slp, const char *fn, F &&f) {
    // Counterpart of prob_call for ZSLPprob handles: it opens the call, turns away callback
    // handles, and runs f on the problem behind the handle. f returns 0 for success, or a code
    // with its message in err.
    SlpCall c(slp, fn, Access::ModelEdit);
    if (c.rc()) return c.rc();
    if (c.prob().cbhandle) return c.fail(ZLVO_RC_NOTALLOWED, "not allowed on a callback handle");
    std::string err;
    // The text goes through "%s" because it may contain a percent sign, for instance from a
    // caller's description, which must not be read as a format.
    if (int rc = f(c.prob(), err)) return c.fail(rc, "%s", err.c_str());
    return ZLVO_OK;
}

}  // namespace

extern "C" {

int ZLVOmsaddjob_witharraysizes(ZLVOprob prob, const char *description, int ncols, int *colind,
                                int64_t colind_n, double *initial, int64_t initial_n, int nint,
                                int *intids, int64_t intids_n, int *intvals, int64_t intvals_n,
                                int ndbl, int *dblids, int64_t dblids_n, double *dblvals,
                                int64_t dblvals_n, void *data) {
    // A plain job is an entry with preset 0 and maxjobs 0.
    return sized_entry(prob, "ZLVOmsaddjob_witharraysizes", description, 0, 0, ncols, colind,
                       colind_n, initial, initial_n, nint, intids, intids_n, intvals, intvals_n,
                       ndbl, dblids, dblids_n, dblvals, dblvals_n, data);
}

int ZLVOmsaddpreset(ZLVOprob prob, const char *description, int preset, int maxjobs, void *data) {
    return prob_call(prob, "ZLVOmsaddpreset", Access::ModelEdit,
                     [&](zo_prob_struct &p, std::string &err) {
                         if (int rc = check_preset(preset, err)) return rc;
                         // No start point and no control settings: all counts are zero and their
                         // arrays absent.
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
    // Only the result of check_preset is used; this text is dropped, as no call is open on the
    // handle yet to record it. The marker -1 also keeps a caller's 0 from passing as a plain job,
    // which sized_entry would otherwise not notice. Count and size errors are reported ahead of
    // the preset.
    std::string err;
    if (check_preset(preset, err)) preset = -1;  // refused below with the handle's error
    return sized_entry(prob, "ZLVOmsaddcustompreset_witharraysizes", description, preset,
                       maxjobs, ncols, colind, colind_n, initial, initial_n, nint, intids,
                       intids_n, intvals, intvals_n, ndbl, dblids, dblids_n, dblvals, dblvals_n,
                       data);
}

int ZLVOmsclear(ZLVOprob prob) {
    return prob_call(prob, "ZLVOmsclear", Access::ModelEdit, [](zo_prob_struct &p, std::string &) {
        // Drops this problem's share of the pool. The entries are destroyed with it unless another
        // shared_ptr still holds the pool.
        p.mspool.reset();
        return ZLVO_OK;
    });
}

int ZSLPmsaddjob(ZSLPprob slp, const char *description, int nIV, const int *ivcols,
                 const double *ivvalues, int nint, const int *intids, const int *intvals,
                 int ndbl, const int *dblids, const double *dblvals, void *job) {
    return slp_entry(slp, "ZSLPmsaddjob", [&](zo_prob_struct &p, std::string &err) {
        // A negative nIV is taken as no start values, so -1 acts like 0, whereas nint and ndbl are
        // passed on unchanged.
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
        // Checked before add_entry, so a bad preset is reported ahead of errors in the arrays.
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
                         if (!flags) return failf(err, ZLVO_RC_INVALID, "NULL flags");
                         // Clears a reason left from earlier, which could otherwise be taken for a
                         // request to stop this solve.
                         p.interrupt_reason.store(0);
                         // Declared before the SIGINT guard, so it is destroyed after it: the
                         // flush message comes last, when the guard has already gone.
                         FlushAtEnd flush{p};
                         SigintGuard sigint(&p.interrupt_reason);
                         int rc;
                         try {
                             rc = slp_optimize(p, flags, err);
                         } catch (const std::bad_alloc &) {
                             return failf(err, ZLVO_RC_NOMEM, "out of memory");
                         }
                         // The exchange reads the reason and resets it in one step. If Ctrl-C came
                         // but the solve failed or finished for another reason, the solve did not
                         // act on it, so the signal is passed on. When stopreason is
                         // ZLVO_STOP_CTRLC the solve has already answered it.
                         if (p.interrupt_reason.exchange(0) == ZLVO_STOP_CTRLC &&
                             (rc != 0 || p.results.stopreason != ZLVO_STOP_CTRLC))
                             sigint.pass_on();
                         return rc;
                     });
}

}  // extern "C"
