// Nonlinear solves of a problem over the SLP solver (see slp_driver.h).
#include "engine/slp/slp_driver.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "callbacks/cb_events.h"
#include "engine/slp/nlp.h"
#include "engine/slp/quad_terms.h"

namespace zlvo {
namespace {

// Message number of the SLP's progress lines.
constexpr int kMsgSlp = 140;

int64_t ictl(const zo_prob_struct &p, int id) { return p.params.ival[size_t(param_index(id))]; }
double dctl(const zo_prob_struct &p, int id) { return p.params.dval[size_t(param_index(id))]; }

// The SLP loop's events as the problem's callbacks.
class ProbEvents final : public SlpEvents {
  public:
    explicit ProbEvents(zo_prob_struct &p) : p_(p) {}

    bool stop_requested() override {
        return p_.interrupt_reason.load(std::memory_order_relaxed) != 0;
    }
    bool construct() override { return fire_int(kCb_slpconstruct) != 0; }
    bool iter_start() override { return fire_stop(kCb_slpiterstart); }
    bool iter_end() override { return fire_stop(kCb_slpiterend); }
    bool pre_update(int &repeat) override {
        bool stop = false;
        cb_fire(p_, kCb_slppreupdatelinearization, nullptr,
                [&](void *fn, zo_prob_struct *h, void *u) {
                    if (reinterpret_cast<ZLVOcb_slppreupdatelinearization>(fn)(h, u, &repeat))
                        stop = true;
                });
        if (stop) cb_request_stop(p_);
        return stop;
    }
    bool wants_iter_var() override { return cb_has(p_, kCb_slpitervar); }
    int iter_var(int col) override {
        int r = 0;
        cb_fire(p_, kCb_slpitervar, nullptr, [&](void *fn, zo_prob_struct *h, void *u) {
            const int v = reinterpret_cast<ZLVOcb_slpitervar>(fn)(h, u, col);
            if (v != 0) r = v;
        });
        return r;
    }
    bool eval_error(int row, int col) override {
        int r = 0;
        cb_fire(p_, kCb_nlpcoefevalerror, nullptr, [&](void *fn, zo_prob_struct *h, void *u) {
            if (reinterpret_cast<ZLVOcb_nlpcoefevalerror>(fn)(h, u, row, col)) r = 1;
        });
        emit_message(p_, kMsgSlp, ZLVO_MSG_WARNING,
                     row == kObjectiveRow
                         ? std::string("the objective's nonlinear terms failed to evaluate")
                         : format("row %d: its nonlinear terms failed to evaluate", row));
        return r != 0;
    }
    bool cascade_start() override { return fire_int(kCb_slpcascadestart) != 0; }
    void cascade_var(int col) override { fire_col(kCb_slpcascadevar, col); }
    void cascade_var_fail(int col) override { fire_col(kCb_slpcascadevarfail, col); }
    void cascade_end() override { fire_int(kCb_slpcascadeend); }
    bool determined_col(int col, int detcol, double detval, double *newvalue, double lb,
                        double ub) override {
        bool use = false;
        cb_fire(p_, kCb_slpdrcol, nullptr, [&](void *fn, zo_prob_struct *h, void *u) {
            if (reinterpret_cast<ZLVOcb_slpdrcol>(fn)(h, u, col, detcol, detval, newvalue, lb,
                                                       ub))
                use = true;
        });
        return use;
    }
    void log(const std::string &line) override {
        emit_message(p_, kMsgSlp, ZLVO_MSG_INFO, line);
    }

  private:
    int fire_int(int kind) {
        int r = 0;
        cb_fire(p_, kind, nullptr, [&](void *fn, zo_prob_struct *h, void *u) {
            const int v = reinterpret_cast<int (*)(ZLVOprob, void *)>(fn)(h, u);
            if (v != 0) r = v;
        });
        return r;
    }
    bool fire_stop(int kind) {
        if (fire_int(kind) == 0) return false;
        cb_request_stop(p_);
        return true;
    }
    void fire_col(int kind, int col) {
        cb_fire(p_, kind, nullptr, [&](void *fn, zo_prob_struct *h, void *u) {
            reinterpret_cast<int (*)(ZLVOprob, void *, int)>(fn)(h, u, col);
        });
    }

    zo_prob_struct &p_;
};

bool has_entities(const Model &m) {
    if (m.nmipents() > 0 || m.nsets() > 0 || m.npwl() > 0 || m.ngencons() > 0) return true;
    for (int c : m.ind_comp)
        if (c != 0) return true;
    return false;
}

// Fills the results of the last solve from an SLP run.
void take_results(zo_prob_struct &p, const Model &m, const SlpResult &sr, double seconds) {
    Results r;
    r.optimizetypeused = 0;
    r.simplexiter = sr.lpiter;
    r.time = seconds;
    r.mipstatus = ZLVO_MIP_NOT_LOADED;
    r.slpstate = kSlpStateConstructed;
    const int interrupt = p.interrupt_reason.load(std::memory_order_relaxed);
    auto stopped = [&](int reason) {
        r.solvestatus = ZLVO_SOLVESTATUS_STOPPED;
        r.stopreason = reason;
        r.lpstatus = ZLVO_LP_UNFINISHED;
        r.nlpstatus = kNlpUnfinished;
        r.solstatus = sr.feasible ? ZLVO_SOLSTATUS_FEASIBLE : ZLVO_SOLSTATUS_NOTFOUND;
    };
    switch (sr.status) {
        case SlpStatus::Converged:
            r.solvestatus = ZLVO_SOLVESTATUS_COMPLETED;
            r.lpstatus = ZLVO_LP_OPTIMAL;
            r.nlpstatus = kNlpSolution;
            r.solstatus = ZLVO_SOLSTATUS_OPTIMAL;
            break;
        case SlpStatus::LocallyInfeasible:
            r.solvestatus = ZLVO_SOLVESTATUS_COMPLETED;
            r.lpstatus = ZLVO_LP_INFEAS;
            r.nlpstatus = kNlpLocallyInfeasible;
            r.solstatus = ZLVO_SOLSTATUS_INFEASIBLE;
            break;
        case SlpStatus::Unbounded:
            r.solvestatus = ZLVO_SOLVESTATUS_COMPLETED;
            r.lpstatus = ZLVO_LP_UNBOUNDED;
            r.nlpstatus = kNlpUnbounded;
            r.solstatus = ZLVO_SOLSTATUS_UNBOUNDED;
            break;
        case SlpStatus::IterationLimit:
            stopped(ZLVO_STOP_ITERLIMIT);
            break;
        case SlpStatus::TimeLimit:
            stopped(ZLVO_STOP_TIMELIMIT);
            break;
        case SlpStatus::Stopped:
            stopped(interrupt ? interrupt : ZLVO_STOP_USER);
            break;
        default:
            r.solvestatus = ZLVO_SOLVESTATUS_FAILED;
            r.lpstatus = ZLVO_LP_UNSOLVED;
            r.nlpstatus = kNlpUnfinished;
            r.solstatus = ZLVO_SOLSTATUS_NOTFOUND;
            break;
    }
    const bool have_x = r.solstatus == ZLVO_SOLSTATUS_OPTIMAL ||
                        r.solstatus == ZLVO_SOLSTATUS_FEASIBLE;
    if (have_x && int(sr.x.size()) == m.ncols() && int(sr.activity.size()) == m.nrows()) {
        r.solavail = r.solstatus;
        r.x = sr.x;
        r.slack.resize(size_t(m.nrows()));
        for (int i = 0; i < m.nrows(); ++i)
            r.slack[size_t(i)] = m.rhs[size_t(i)] - sr.activity[size_t(i)];
        if (sr.have_duals) {
            r.dualavail = r.solavail;
            r.duals = sr.duals;
            r.djs = sr.djs;
        }
        r.objval = r.lpobjval = r.nlpobjval = r.bestbound = sr.objval;
    }
    Results::Level lv;
    lv.lpstatus = r.lpstatus, lv.solstatus = r.solstatus, lv.solvestatus = r.solvestatus;
    lv.simplexiter = r.simplexiter;
    lv.objval = lv.lpobjval = r.objval;
    lv.time = seconds;
    r.levels.push_back(lv);
    p.results = std::move(r);
}

}  // namespace

bool slp_needed(const zo_prob_struct &p) { return p.model.nqrows() > 0; }

int slp_optimize(zo_prob_struct &p, const char *flags, std::string &err) {
    const Model &m = p.model;
    for (const char *f = flags ? flags : ""; *f; ++f)
        if (*f != 'g' && *f != 'c')
            return failf(err, ZLVO_RC_INVALID, "unknown flag '%c' in \"%s\" (allowed: \"gc\")",
                         *f, flags);
    if (has_entities(m))
        return failf(err, ZLVO_RC_UNSUPPORTED,
                     "nonlinear problems (%s) with integer, semi-continuous or partially "
                     "integer columns, sets, indicators, general or piecewise-linear "
                     "constraints are not supported by the SLP solver",
                     m.nqrows() > 0 ? "here: quadratic rows" : "here: a nonlinear objective");
    if (m.nobjs() > 1)
        return failf(err, ZLVO_RC_UNSUPPORTED,
                     "nonlinear problems with several objectives are not supported");
    auto t0 = std::chrono::steady_clock::now();
    QuadTerms quad(m, true);
    std::vector<const NlTerms *> terms{&quad};
    NlpData data;
    data.start.assign(size_t(m.ncols()), std::numeric_limits<double>::quiet_NaN());
    // A previous solution is the start of a continued solve.
    const bool cont = flags && strchr(flags, 'c');
    if (cont && p.results.solavail && int(p.results.x.size()) == m.ncols())
        data.start = p.results.x;
    SlpOptions opt;
    opt.iterlimit = int(ictl(p, ZLVO_SLPITERLIMIT));
    opt.convtol = dctl(p, ZLVO_SLPCONVTOL);
    opt.stepbound = dctl(p, ZLVO_SLPSTEPBOUND);
    opt.feastol = std::max(dctl(p, ZLVO_FEASTOL), 1e-9);
    opt.timelimit = dctl(p, ZLVO_TIMELIMIT);
    if (!(opt.convtol > 0)) opt.convtol = 1e-6;
    std::unique_ptr<LpEngine> lp = make_lp_engine(p);
    ProbEvents ev(p);
    SlpResult sr;
    slp_solve(m, terms, data, opt, *lp, ev, sr);
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (sr.status == SlpStatus::EvalFailed) {
        p.results = Results();
        if (sr.evalerr_row == kObjectiveRow)
            return failf(err, ZLVO_RC_FAIL,
                         "the objective's nonlinear terms cannot be evaluated at the initial "
                         "point");
        return failf(err, ZLVO_RC_FAIL,
                     "row %d: its nonlinear terms cannot be evaluated at the initial point",
                     sr.evalerr_row);
    }
    if (sr.status == SlpStatus::Aborted) {
        take_results(p, m, sr, secs);
        return failf(err, ZLVO_RC_FAIL, "a callback aborted the nonlinear solve");
    }
    take_results(p, m, sr, secs);
    if (sr.status == SlpStatus::LpFailed)
        return failf(err, ZLVO_RC_FAIL, "the LP engine could not solve a linearization");
    return ZLVO_OK;
}

}  // namespace zlvo
