// Nonlinear solves of a problem over the SLP solver (see slp_driver.h).
#include "engine/slp/slp_driver.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <thread>

#include "callbacks/cb_events.h"
#include "callbacks/slp_cb.h"
#include "engine/slp/multistart.h"
#include "engine/slp/nlp.h"
#include "engine/slp/quad_terms.h"
#include "engine/slp/slp_bb.h"
#include "nonlinear/nl_model.h"
#include "reform/reformulate.h"

namespace zlvo {
namespace {

// Message number of the SLP's progress lines.
constexpr int kMsgSlp = 140;
// Random starts of a global solve without jobs of its own.
constexpr int kGlobalJobs = 8;

// Both accessors cast the result of param_index straight to a vector index with no check of their
// own, so ictl must be given the id of an integer control and dctl the id of a double control.
int64_t ictl(const zo_prob_struct &p, int id) { return p.params.ival[size_t(param_index(id))]; }
double dctl(const zo_prob_struct &p, int id) { return p.params.dval[size_t(param_index(id))]; }

// The SLP loop's events as the problem's callbacks.
class ProbEvents final : public SlpEvents {
  public:
    // Only a reference to the problem is kept, so the problem must outlive the adapter. Most
    // events below go to two registries in turn, first the callbacks reached through cb_fire, then
    // those behind the slpcb_ functions, and the two answers are merged.
    explicit ProbEvents(zo_prob_struct &p) : p_(p) {}

    bool stop_requested() override {
        return p_.interrupt_reason.load(std::memory_order_relaxed) != 0;
    }
    // A nonzero answer is handed back to the caller without a stop request on the problem, unlike
    // iter_start and iter_end, which go through fire_stop.
    bool construct() override { return fire_int(kCb_slpconstruct) != 0; }
    bool iter_start() override { return fire_stop(kCb_slpiterstart); }
    bool iter_end() override { return fire_stop(kCb_slpiterend); }
    // The callbacks share the one repeat variable, so a later one sees and can overwrite what an
    // earlier one wrote. A callback that asks to stop does not keep the others from running: the
    // request is collected in a local flag and placed on the problem once, after both registries
    // have been served.
    bool pre_update(int &repeat) override {
        bool stop = false;
        cb_fire(p_, kCb_slppreupdatelinearization, nullptr,
                [&](void *fn, zo_prob_struct *h, void *u) {
                    if (reinterpret_cast<ZLVOcb_slppreupdatelinearization>(fn)(h, u, &repeat))
                        stop = true;
                });
        if (slpcb_fire_preupdate(p_, &repeat)) stop = true;
        if (stop) cb_request_stop(p_);
        return stop;
    }
    // Lets the SLP loop find out whether anyone listens before it makes a call per column. A
    // listener in either registry is enough.
    bool wants_iter_var() override {
        return cb_has(p_, kCb_slpitervar) || slpcb_has(p_, kSlpCb_itervar);
    }
    // The last nonzero answer wins and a zero never erases an earlier one. If two callbacks return
    // 2 and 0, r stays 2; if the second registry then answers 3, the result is 3.
    int iter_var(int col) override {
        int r = 0;
        cb_fire(p_, kCb_slpitervar, nullptr, [&](void *fn, zo_prob_struct *h, void *u) {
            const int v = reinterpret_cast<ZLVOcb_slpitervar>(fn)(h, u, col);
            if (v != 0) r = v;
        });
        if (int v = slpcb_fire_col(p_, kCb_slpitervar, col)) r = v;
        return r;
    }
    // True when at least one callback answered nonzero. The warning is emitted after the callbacks
    // whatever they answered, and the objective needs its own text because kObjectiveRow is a
    // marker and not a row index that could be printed.
    bool eval_error(int row, int col) override {
        int r = 0;
        cb_fire(p_, kCb_nlpcoefevalerror, nullptr, [&](void *fn, zo_prob_struct *h, void *u) {
            if (reinterpret_cast<ZLVOcb_nlpcoefevalerror>(fn)(h, u, row, col)) r = 1;
        });
        if (slpcb_fire_evalerror(p_, row, col)) r = 1;
        emit_message(p_, kMsgSlp, ZLVO_MSG_WARNING,
                     row == kObjectiveRow
                         ? std::string("the objective's nonlinear terms failed to evaluate")
                         : format("row %d: its nonlinear terms failed to evaluate", row));
        return r != 0;
    }
    // True tells the caller to leave the cascade out; slp_cascade then returns at once, without
    // firing the end event.
    bool cascade_start() override { return fire_int(kCb_slpcascadestart) != 0; }
    void cascade_var(int col) override { fire_col(kCb_slpcascadevar, col); }
    void cascade_var_fail(int col) override { fire_col(kCb_slpcascadevarfail, col); }
    void cascade_end() override { fire_int(kCb_slpcascadeend); }
    // newvalue goes to each callback as the same pointer, so the last writer decides the value.
    // True means that at least one callback asked for it to be used, not necessarily the one that
    // wrote last.
    bool determined_col(int col, int detcol, double detval, double *newvalue, double lb,
                        double ub) override {
        bool use = false;
        cb_fire(p_, kCb_slpdrcol, nullptr, [&](void *fn, zo_prob_struct *h, void *u) {
            if (reinterpret_cast<ZLVOcb_slpdrcol>(fn)(h, u, col, detcol, detval, newvalue, lb,
                                                       ub))
                use = true;
        });
        if (slpcb_fire_drcol(p_, col, detcol, detval, newvalue, lb, ub)) use = true;
        return use;
    }
    void log(const std::string &line) override {
        emit_message(p_, kMsgSlp, ZLVO_MSG_INFO, line);
    }

  private:
    // Fits only callback kinds whose function takes just the problem and the user pointer, since
    // the stored pointer is cast to that signature. A kind with further arguments needs its own
    // method, as calling through the wrong type is undefined. Answers merge as in iter_var.
    int fire_int(int kind) {
        int r = 0;
        cb_fire(p_, kind, nullptr, [&](void *fn, zo_prob_struct *h, void *u) {
            const int v = reinterpret_cast<int (*)(ZLVOprob, void *)>(fn)(h, u);
            if (v != 0) r = v;
        });
        if (int v = slpcb_fire_like(p_, kind)) r = v;
        return r;
    }
    // Turns a nonzero answer into a stop request on the problem as well as a true result for the
    // SLP loop, so the request is known beyond the loop that fired the event.
    bool fire_stop(int kind) {
        if (fire_int(kind) == 0) return false;
        cb_request_stop(p_);
        return true;
    }
    // For notifications about one column: the callbacks return an int, but it is dropped, so they
    // cannot influence the run from here.
    void fire_col(int kind, int col) {
        cb_fire(p_, kind, nullptr, [&](void *fn, zo_prob_struct *h, void *u) {
            reinterpret_cast<int (*)(ZLVOprob, void *, int)>(fn)(h, u, col);
        });
        slpcb_fire_col(p_, kind, col);
    }

    zo_prob_struct &p_;
};

// Decides the route in slp_optimize: true sends an unrelaxed solve to minlp_optimize. Sets,
// piecewise-linear terms, general constraints and indicators count as well as integer columns, so
// a model with purely continuous columns can still be sent to the tree search.
bool has_entities(const Model &m) {
    if (m.nmipents() > 0 || m.nsets() > 0 || m.npwl() > 0 || m.ngencons() > 0) return true;
    return !m.inds.empty();
}

// Fills the results of the last solve from an SLP run.
void take_results(zo_prob_struct &p, const Model &m, const SlpResult &sr, double seconds) {
    // The record is built in a local and moved into the problem at the end, so nothing of an
    // earlier solve survives in it. Fields not set below keep their defaults.
    Results r;
    r.optimizetypeused = 0;
    r.simplexiter = sr.lpiter;
    r.time = seconds;
    r.mipstatus = ZLVO_MIP_NOT_LOADED;
    r.slpstate = kSlpStateConstructed;
    const int interrupt = p.interrupt_reason.load(std::memory_order_relaxed);
    // Shared by the limits and by interrupts: the run is unfinished, and whether it counts as
    // having a solution depends solely on the feasibility of the last point.
    auto stopped = [&](int reason) {
        r.solvestatus = ZLVO_SOLVESTATUS_STOPPED;
        r.stopreason = reason;
        r.lpstatus = ZLVO_LP_UNFINISHED;
        r.nlpstatus = kNlpUnfinished;
        r.solstatus = sr.feasible ? ZLVO_SOLSTATUS_FEASIBLE : ZLVO_SOLSTATUS_NOTFOUND;
    };
    // lpstatus and solstatus use the plain words optimal and infeasible even though the SLP
    // settles such questions locally; nlpstatus carries the more careful wording, as in
    // kNlpLocallyInfeasible.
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
        case SlpStatus::Stalled:
            // The run is over, but what it reached is only a point: feasible or not, never
            // claimed optimal or infeasible.
            r.solvestatus = ZLVO_SOLVESTATUS_COMPLETED;
            r.lpstatus = ZLVO_LP_UNFINISHED;
            r.nlpstatus = kNlpUnfinished;
            r.solstatus = sr.feasible ? ZLVO_SOLSTATUS_FEASIBLE : ZLVO_SOLSTATUS_NOTFOUND;
            break;
        case SlpStatus::IterationLimit:
            stopped(ZLVO_STOP_ITERLIMIT);
            break;
        case SlpStatus::TimeLimit:
            stopped(ZLVO_STOP_TIMELIMIT);
            break;
        case SlpStatus::Stopped:
            // The reason recorded on the problem takes precedence. Without one, the stop is
            // reported as a user stop, so a stopped run does not end up with an empty reason.
            stopped(interrupt ? interrupt : ZLVO_STOP_USER);
            break;
        // Aborted and LpFailed end up here, since slp_optimize handles EvalFailed before it calls
        // this function. The record says failed, and slp_optimize still returns an error code
        // after storing it.
        default:
            r.solvestatus = ZLVO_SOLVESTATUS_FAILED;
            r.lpstatus = ZLVO_LP_UNSOLVED;
            r.nlpstatus = kNlpUnfinished;
            r.solstatus = ZLVO_SOLSTATUS_NOTFOUND;
            break;
    }
    // Vectors and objective are published only for an optimal or feasible status and only when
    // both have the model's dimensions. For infeasible, unbounded or failed runs the arrays stay
    // empty, which is what readers test through solavail.
    const bool have_x = r.solstatus == ZLVO_SOLSTATUS_OPTIMAL ||
                        r.solstatus == ZLVO_SOLSTATUS_FEASIBLE;
    if (have_x && int(sr.x.size()) == m.ncols() && int(sr.activity.size()) == m.nrows()) {
        r.solavail = r.solstatus;
        r.x = sr.x;
        r.slack.resize(size_t(m.nrows()));
        // The slack is right-hand side minus activity for each row type, so its sign depends on
        // the row: with a right-hand side of 10, an activity of 7 gives 3, and a satisfied
        // greater-or-equal row at 12 gives -2.
        for (int i = 0; i < m.nrows(); ++i)
            r.slack[size_t(i)] = m.rhs[size_t(i)] - sr.activity[size_t(i)];
        // Duals are optional even with a solution. Without them dualavail keeps its default, so it
        // can differ from solavail.
        if (sr.have_duals) {
            r.dualavail = r.solavail;
            r.duals = sr.duals;
            r.djs = sr.djs;
        }
        // A single SLP run yields no separate bound, so bestbound simply repeats the objective and
        // must not be read as proof of global optimality.
        r.objval = r.lpobjval = r.nlpobjval = r.bestbound = sr.objval;
    }
    // The solve is one level: its record is the whole solve's.
    Results::Level lv = r;
    lv.time = seconds;
    r.levels.push_back(lv);
    p.results = std::move(r);
}

// The rows of the nonlinear store as terms: row formulas and SLP coefficients, evaluated
// with their exact derivatives by the store's evaluator (one per thread).
class StoreTerms final : public NlTerms {
  public:
    // The list of nonlinear rows is taken once here, so the object should be built after the
    // formulas are complete; TermSet therefore makes a new one for each solve or evaluation.
    explicit StoreTerms(const zo_prob_struct &p) : ev_(p), rows_(nl::nonlinear_rows(p)) {}
    std::vector<int> rows() const override { return rows_; }
    bool has_objective() const override { return false; }
    // Appends to idx and grad and does not clear them, so callers empty them first when they want
    // this row alone. On failure both stay untouched and failcol receives the column named by the
    // evaluator; on success failcol is not written.
    bool eval(int row, const double *x, bool with_grad, double &value, std::vector<int> &idx,
              std::vector<double> &grad, int *failcol) const override {
        nl::EvalError e;
        int rc;
        if (with_grad) {
            // The gradient goes to scratch vectors first, so that an evaluation failing halfway
            // leaves no partial entries in the caller's lists.
            gi_.clear(), gv_.clear();
            rc = ev_.gradient(row, x, value, gi_, gv_, e);
            if (rc == ZLVO_OK) {
                idx.insert(idx.end(), gi_.begin(), gi_.end());
                grad.insert(grad.end(), gv_.begin(), gv_.end());
            }
        } else {
            rc = ev_.value(row, x, value, e);
        }
        if (rc != ZLVO_OK) *failcol = e.col;
        return rc == ZLVO_OK;
    }

  private:
    // eval is const yet changes the evaluator and the scratch vectors, so one object must not be
    // used by two threads at once. Parallel jobs each build their own through run_slp.
    mutable nl::RowEvaluator ev_;
    mutable std::vector<int> gi_;
    mutable std::vector<double> gv_;
    std::vector<int> rows_;
};

// A store can exist while holding only start values or weights, so its presence alone does not
// make a problem nonlinear. The null test has to come first.
bool store_nonlinear(const zo_prob_struct &p) {
    return nl::store_of(p) != nullptr && nl::has_nonlinear(p);
}

// The nonlinear terms of a problem; one set per thread that evaluates them.
struct TermSet {
    // list holds plain pointers to the objects owned by quad and own, so it is valid only as long
    // as this struct lives. The owned objects sit behind unique_ptr, hence their addresses stay
    // put even if own grows.
    std::unique_ptr<QuadTerms> quad;
    std::vector<std::unique_ptr<NlTerms>> own;
    std::vector<const NlTerms *> list;
    explicit TermSet(const zo_prob_struct &p) {
        quad.reset(new QuadTerms(p.model, true));
        list.push_back(quad.get());
        if (store_nonlinear(p)) {
            own.emplace_back(new StoreTerms(p));
            list.push_back(own.back().get());
        }
    }
};

// What the nonlinear store says about columns and rows: start values, step bounds,
// determining rows, penalty weights and row statuses.
void store_data(const zo_prob_struct &p, NlpData &d) {
    const nl::NlStore *s = nl::store_of(p);
    // Without a store, detrow, stepbound, rowstatus and rowweight are left as they came, normally
    // empty, so readers have to check the sizes before indexing, as slp_cascade does.
    if (!s) return;
    const int n = p.model.ncols(), nr = p.model.nrows();
    // -1 stands for no determining row and 0 for no step bound of the column's own. start is not
    // sized here: the caller must already have given it at least one entry per user column, and
    // values without an entry in the store are left alone.
    d.detrow.assign(size_t(n), -1);
    d.stepbound.assign(size_t(n), 0.0);
    for (const auto &v : s->vars) {
        // Entries whose index lies outside the model are skipped, since they would otherwise write
        // past the vectors just sized.
        if (v.first < 0 || v.first >= n) continue;
        const size_t j = size_t(v.first);
        d.detrow[j] = v.second.detrow;
        if (v.second.has_initvalue) d.start[j] = v.second.initvalue;
        if (v.second.has_initstepbound && v.second.initstepbound > 0)
            d.stepbound[j] = v.second.initstepbound;
    }
    d.rowstatus.assign(size_t(nr), 0);
    d.rowweight.assign(size_t(nr), 0.0);
    for (const auto &r : s->rowset) {
        if (r.first < 0 || r.first >= nr) continue;
        d.rowstatus[size_t(r.first)] = r.second.status;
        if (r.second.has_weight) d.rowweight[size_t(r.first)] = r.second.weight;
    }
}

// The last iterate as the nonlinear store keeps it (ZSLPgetslpsol, the current point).
void store_iterate(zo_prob_struct &p, const SlpResult &sr) {
    nl::NlStore *s = nl::store_of(p);
    // A run that produced no point leaves the previously stored iterate as it was.
    if (!s || sr.x.empty()) return;
    nl::SlpIterate &it = s->iterate;
    it.valid = true;
    it.x = sr.x;
    it.slack.resize(size_t(p.model.nrows()));
    for (int i = 0; i < p.model.nrows() && size_t(i) < sr.activity.size(); ++i)
        it.slack[size_t(i)] = p.model.rhs[size_t(i)] - sr.activity[size_t(i)];
    // Missing duals become zero vectors of the model's size, so a reader of the iterate can index
    // them without asking whether they exist.
    it.duals = sr.have_duals ? sr.duals : std::vector<double>(size_t(p.model.nrows()), 0.0);
    it.djs = sr.have_duals ? sr.djs : std::vector<double>(size_t(p.model.ncols()), 0.0);
    it.iterations = sr.iterations;
}

SlpOptions options_of(const zo_prob_struct &p) {
    SlpOptions opt;
    // The control is 64 bits wide and the option an int. Clamping turns 3000000000 into
    // 2147483647, where a bare cast would not preserve the value.
    opt.iterlimit = int(std::min<int64_t>(ictl(p, ZLVO_SLPITERLIMIT), INT32_MAX));
    opt.convtol = dctl(p, ZLVO_SLPCONVTOL);
    opt.opttol = dctl(p, ZLVO_OPTIMALITYTOL);
    opt.stepbound = dctl(p, ZLVO_SLPSTEPBOUND);
    // A floor for very small tolerances: 0 or 1e-12 becomes 1e-9, while 1e-6 passes unchanged.
    opt.feastol = std::max(dctl(p, ZLVO_FEASTOL), 1e-9);
    opt.timelimit = dctl(p, ZLVO_TIMELIMIT);
    // Written as a negated comparison so that a NaN falls back to 1e-6 too, along with zero and
    // negative values.
    if (!(opt.convtol > 0)) opt.convtol = 1e-6;
    return opt;
}

// Control values of a job that the SLP solver takes; the others are accepted and kept.
void apply_controls(const MsJob &j, SlpOptions &opt) {
    // The lists are applied in order, so when a control occurs twice the later entry wins;
    // expand_pool relies on this to let an entry's own values override the drawn ones. Nonpositive
    // tolerances and step bounds are ignored, but iteration and time limits are taken as given.
    for (const auto &c : j.ictl)
        if (c.first == ZLVO_SLPITERLIMIT) opt.iterlimit = int(std::min<int64_t>(c.second, INT32_MAX));
    for (const auto &c : j.dctl) {
        if (c.first == ZLVO_SLPCONVTOL && c.second > 0) opt.convtol = c.second;
        if (c.first == ZLVO_OPTIMALITYTOL && c.second > 0) opt.opttol = c.second;
        if (c.first == ZLVO_SLPSTEPBOUND && c.second > 0) opt.stepbound = c.second;
        if (c.first == ZLVO_FEASTOL && c.second > 0) opt.feastol = c.second;
        if (c.first == ZLVO_TIMELIMIT) opt.timelimit = c.second;
    }
}

// One SLP run of p from data's start with options opt.
void run_slp(zo_prob_struct &p, const NlpData &data, const SlpOptions &opt, SlpResult &sr) {
    // Terms, LP engine and event adapter are created for each run, which lets several workers run
    // the same problem side by side without sharing evaluator scratch space.
    TermSet ts(p);
    std::unique_ptr<LpEngine> lp = make_lp_engine(p);
    ProbEvents ev(p);
    // A nonzero answer only registers a stop. slp_solve is still entered and learns of the stop
    // through stop_requested, and the end event fires afterwards, so start and end stay paired.
    if (slpcb_fire(p, kSlpCb_slpstart) != 0) cb_request_stop(p);
    slp_solve(p.model, ts.list, data, opt, *lp, ev, sr);
    slpcb_fire(p, kSlpCb_slpend);
}

// Is a better than b (feasible first, then the objective in the problem's sense, then the
// violation)?
bool better(const SlpResult &a, const SlpResult &b, int sense) {
    // A feasible point beats an infeasible one whatever their objectives. Between two infeasible
    // points the objective plays no part, only the largest violation.
    if (a.feasible != b.feasible) return a.feasible;
    if (!a.feasible) return a.maxviol < b.maxviol;
    // Multiplying by the sense turns maximization into minimization: with sense -1, 5 beats 3
    // because -5 < -3. The comparison is strict, so on a tie the earlier winner stays.
    return sense * a.objval < sense * b.objval;
}

// Infeasible, stalled and limit-stopped runs still count as long as they left a point, so a
// multistart can return the least violated point when no job became feasible.
bool usable(const SlpResult &r) {
    return r.status != SlpStatus::EvalFailed && r.status != SlpStatus::Aborted &&
           r.status != SlpStatus::LpFailed && !r.x.empty();
}

// The concrete jobs of the pool: presets become maxjobs jobs with start points drawn around
// the base start (a fixed seed per job, so runs repeat).
std::vector<MsJob> expand_pool(const zo_prob_struct &p, const std::vector<MsJob> &entries,
                               const std::vector<double> &base) {
    const Model &m = p.model;
    const int n = m.ncols();
    std::vector<MsJob> jobs;
    // The seed advances with each generated job across all entries, so inserting a preset or
    // changing its maxjobs shifts the random starts of the presets after it.
    uint64_t seed = 0x5eedULL;
    for (const MsJob &e : entries) {
        // A plain entry is a job already: it is copied as it stands and later starts from the base
        // start with its own values laid over it.
        if (e.preset == 0) {
            jobs.push_back(e);
            continue;
        }
        for (int k = 0; k < e.maxjobs; ++k) {
            std::mt19937_64 rng(seed++);
            std::uniform_real_distribution<double> u(0.0, 1.0);
            MsJob j;
            j.description = e.description;
            j.data = e.data;
            j.cols.resize(size_t(n));
            j.vals.resize(size_t(n));
            for (int c = 0; c < n; ++c) {
                const size_t q = size_t(c);
                // NaN in the base marks a column without a start value, and arithmetic on it would
                // spoil the whole range, so 0 takes its place.
                const double x0 = std::isnan(base[q]) ? 0.0 : base[q];
                // w is the reach used where a bound is missing. It grows with the start value: x0
                // = 0 gives 10 and x0 = 4 gives 50.
                const double lo = m.lb[q], up = m.ub[q], w = 10.0 * (1.0 + std::fabs(x0));
                double v;
                if (e.preset == kPresetPerturb) {
                    // Moves the start by at most a tenth of 1 + |x0|: from 4 the draw lies between
                    // 3.5 and 4.5. The added 1 keeps a start of 0 from staying fixed, as it then
                    // moves within 0.1 either way.
                    v = x0 + (2 * u(rng) - 1) * 0.1 * (1.0 + std::fabs(x0));
                } else {
                    // An infinite lower bound is replaced by a point w below the start, or below
                    // the upper bound if that is smaller, so that a cannot exceed b. With no lower
                    // bound, an upper bound of 3 and x0 = 0, the range is -10 to 3.
                    const double a = lo > -ZLVO_INFINITY ? lo : (up < ZLVO_INFINITY ? std::min(x0, up) - w : x0 - w);
                    // Measuring from the larger of a and x0 keeps the range w wide at least, even
                    // when the start lies below the lower bound: with a lower bound of 2, no upper
                    // bound and x0 = 0, it is 2 to 12.
                    const double b = up < ZLVO_INFINITY ? up : std::max(a, x0) + w;
                    v = a + (b - a) * u(rng);
                }
                j.cols[q] = c;
                // Clipping matters mostly for the perturbing preset, whose draw ignores the bounds
                // and may start from a point already outside them.
                j.vals[q] = std::min(std::max(v, lo), up);
            }
            // The exponent is uniform, so each factor of ten in the range is equally likely. This
            // draw comes after those for the columns and therefore does not alter the start point
            // belonging to the seed.
            if (e.preset == kPresetRandomControls) {
                // Step bounds from a hundredth to ten times the default.
                j.dctl.push_back({ZLVO_SLPSTEPBOUND,
                                  dctl(p, ZLVO_SLPSTEPBOUND) * std::pow(10.0, -2.0 + 3.0 * u(rng))});
            }
            // The entry's own start values and controls come on top (custom presets).
            for (size_t q = 0; q < e.cols.size(); ++q) j.vals[size_t(e.cols[q])] = e.vals[q];
            // Appending after the drawn step bound matters, because apply_controls lets the later
            // of two values for one control win.
            j.ictl.insert(j.ictl.end(), e.ictl.begin(), e.ictl.end());
            j.dctl.insert(j.dctl.end(), e.dctl.begin(), e.dctl.end());
            jobs.push_back(std::move(j));
        }
    }
    return jobs;
}

// Runs the jobs on msthreads workers, each job with its own LP engine, terms and callback
// handle; the best job's result is the solve's. false when no job produced a point.
bool run_multistart(zo_prob_struct &p, const NlpData &base, const SlpOptions &baseopt,
                    std::vector<MsJob> jobs, SlpResult &best_out) {
    // One result slot per job is allocated up front and the vector never grows, so workers can
    // fill their own slots without a lock.
    const size_t njobs = jobs.size();
    std::vector<SlpResult> res(njobs);
    std::vector<char> keep(njobs, 0);
    std::atomic<size_t> next{0};
    std::atomic<bool> stop_all{false};
    std::mutex best_mu;
    int best = -1;
    // Zero or a negative control means one worker per hardware thread. That count may be reported
    // as 0, hence the minimum of 1, and more workers than jobs would be idle: 16 hardware threads
    // and the 9 jobs of a default global solve give 9.
    int64_t threads = ictl(p, ZLVO_MSTHREADS);
    if (threads <= 0) threads = std::max(1u, std::thread::hardware_concurrency());
    threads = std::min<int64_t>(threads, int64_t(njobs));
    auto work = [&] {
        for (;;) {
            // The atomic increment hands each index to exactly one worker. stop_all is looked at
            // only here, between jobs, so it prevents new jobs from starting but does not by
            // itself cut short one that is running.
            const size_t k = next.fetch_add(1);
            if (k >= njobs || stop_all.load() ||
                p.interrupt_reason.load(std::memory_order_relaxed) != 0)
                return;
            MsJob &job = jobs[k];
            const char *desc = job.description.c_str();
            CbHandle h(p, nullptr);
            int status = 0;
            bool stop = false;
            cb_fire_on(p, kCb_msjobstart, h.get(), [&](void *fn, zo_prob_struct *hh, void *u) {
                if (reinterpret_cast<ZLVOcb_msjobstart>(fn)(hh, u, job.data, desc, &status))
                    stop = true;
            });
            if (slpcb_fire_msjob(p, kCb_msjobstart, h.get(), job.data, desc, &status)) stop = true;
            if (stop) stop_all = true;
            // The two answers of the start callback differ in reach: a nonzero return ends the
            // whole search, while a nonzero status skips this job alone.
            if (stop || status != 0) continue;
            // Each job changes its own copy, so start values it overrides do not leak into the
            // jobs of other workers.
            NlpData d = base;
            for (size_t q = 0; q < job.cols.size(); ++q) d.start[size_t(job.cols[q])] = job.vals[q];
            SlpOptions opt = baseopt;
            apply_controls(job, opt);
            run_slp(p, d, opt, res[k]);
            emit_message(p, kMsgSlp, ZLVO_MSG_INFO,
                         format("Multistart job %zu%s%s: objective %.10g, violation %.2e", k + 1,
                                job.description.empty() ? "" : " ", desc, res[k].objval,
                                res[k].maxviol));
            // Cleared because the end callbacks reuse the variable. A nonzero status now discards
            // the finished result, whereas a stop request with status 0 still lets this job
            // compete for the best.
            status = 0;
            cb_fire_on(p, kCb_msjobend, h.get(), [&](void *fn, zo_prob_struct *hh, void *u) {
                if (reinterpret_cast<ZLVOcb_msjobend>(fn)(hh, u, job.data, desc, &status))
                    stop = true;
            });
            if (slpcb_fire_msjob(p, kCb_msjobend, h.get(), job.data, desc, &status)) stop = true;
            if (stop) stop_all = true;
            if (status != 0 || !usable(res[k])) continue;
            bool winner = false;
            {
                // Covers best together with the comparison against the slot it names. That slot
                // was completely written before its index was published under the same lock, so
                // reading it here is no race. Equal results go to whichever job finished first,
                // which can vary with several threads.
                std::lock_guard<std::mutex> lk(best_mu);
                keep[k] = 1;
                if (best < 0 || better(res[k], res[size_t(best)], p.model.sense)) {
                    best = int(k);
                    winner = true;
                }
            }
            // Fired after the lock is released, so a slow callback does not block the other
            // workers. The price is that notifications of two successive winners may arrive in
            // either order; the last one need not name the final best.
            if (winner) {
                cb_fire_on(p, kCb_mswinner, h.get(), [&](void *fn, zo_prob_struct *hh, void *u) {
                    reinterpret_cast<ZLVOcb_mswinner>(fn)(hh, u, job.data, desc);
                });
                slpcb_fire_mswinner(p, h.get(), job.data, desc);
            }
        }
    };
    std::vector<std::thread> pool;
    // Counting from 1 leaves one share for the calling thread, which runs work itself. All threads
    // are joined before best is read without the lock. With an empty job list no thread starts,
    // work returns at once and the function reports false.
    for (int64_t t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread &t : pool) t.join();
    if (best < 0) return false;
    best_out = std::move(res[size_t(best)]);
    // An interrupted search is stopped whatever its winner did: the jobs it skipped may hold
    // a better point (the winner is still the solution, as a feasible one).
    if (p.interrupt_reason.load() != 0 && best_out.status == SlpStatus::Converged)
        best_out.status = SlpStatus::Stopped;
    return true;
}

// Nonlinear problems with integer columns: branch-and-bound over SLP relaxations, on the
// model with its sets, indicators, partially integer columns and general constraints
// turned into rows and binaries (appended after the user's, which the nonlinear terms
// refer to).
int minlp_optimize(zo_prob_struct &p, const char *flags, std::string &err) {
    const Model &m = p.model;
    // A filled job pool is refused even without the g flag, since slp_optimize would otherwise
    // take it as a request for multistart.
    if ((flags && strchr(flags, 'g')) || (p.mspool && !p.mspool->entries.empty()))
        return failf(err, ZLVO_RC_UNSUPPORTED,
                     "multistart and global solves of nonlinear problems with integer "
                     "columns are not supported");
    // Marks rows that are nonlinear from either source, quadratic terms or the store, so the
    // indicator check below is a simple lookup.
    std::vector<char> nlrow(size_t(m.nrows()), 0);
    for (const auto &q : m.rowq) nlrow[size_t(q.first)] = 1;
    if (store_nonlinear(p))
        for (int r : nl::nonlinear_rows(p))
            if (r >= 0 && r < m.nrows()) nlrow[size_t(r)] = 1;
    for (const auto &ind : m.inds)
        if (nlrow[size_t(ind.first)])
            return failf(err, ZLVO_RC_UNSUPPORTED,
                         "row %d is an indicator constraint with nonlinear terms: indicator "
                         "constraints of nonlinear rows are not supported",
                         ind.first);
    for (int j = 0; j < m.ncols(); ++j) {
        const size_t k = size_t(j);
        if ((m.ctype[k] == 'S' || m.ctype[k] == 'R') && m.lb[k] < 0 && m.limit[k] > 0)
            return failf(err, ZLVO_RC_UNSUPPORTED,
                         "semi-continuous column %d has a negative lower bound %g", j, m.lb[k]);
    }
    Reformulation rf;
    if (int rc = reformulate(m, false, rf, err)) return rc;
    // w refers either into rf or to the user's model, so rf has to stay alive until the search is
    // over. From here on w gives the dimensions of the search and m those of the answer.
    const Model &w = rf.active ? rf.work : m;
    auto t0 = std::chrono::steady_clock::now();
    NlpData data;
    // Sized for the reformulated model. store_data and the continued start fill only the leading
    // user columns, so the appended ones keep NaN, meaning no start value.
    data.start.assign(size_t(w.ncols()), std::numeric_limits<double>::quiet_NaN());
    store_data(p, data);
    if (flags && strchr(flags, 'c') && p.results.solavail && int(p.results.x.size()) == m.ncols())
        std::copy(p.results.x.begin(), p.results.x.end(), data.start.begin());
    // Built from the user's problem and not from w: its row and column numbers remain valid in w
    // because additions come after the user's.
    TermSet ts(p);
    ProbEvents ev(p);
    BbResult br;
    slp_bb_solve(p, w, ts.list, data, options_of(p), ev, br);
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The old results are cleared before returning, so a failed evaluation does not leave an
    // earlier solution looking like the outcome of this solve.
    if (br.status == EngineStatus::Failed && br.failed == SlpStatus::EvalFailed) {
        p.results = Results();
        if (br.evalerr_row == kObjectiveRow)
            return failf(err, ZLVO_RC_FAIL,
                         "the objective's nonlinear terms cannot be evaluated at the initial "
                         "point");
        return failf(err, ZLVO_RC_FAIL,
                     "row %d: its nonlinear terms cannot be evaluated at the initial point",
                     br.evalerr_row);
    }
    take_bb_results(p, m, br, secs);
    // The incumbent has the dimensions of w. With 5 user columns and 3 added binaries its 8 values
    // are cut to the first 5. The duals are dropped because they belong to the node's larger
    // model, and store_iterate then writes zeros of the right length.
    if (br.has_incumbent) {
        SlpResult s = br.incumbent;
        s.x.resize(size_t(m.ncols()));
        s.activity.resize(size_t(m.nrows()));
        s.have_duals = false;
        store_iterate(p, s);
    }
    if (br.status == EngineStatus::Failed)
        return failf(err, ZLVO_RC_FAIL,
                     br.failed == SlpStatus::Aborted
                         ? "a callback aborted the nonlinear solve"
                         : "the LP engine could not solve a linearization");
    return ZLVO_OK;
}

}  // namespace

// Builds a fresh term set on each call, which keeps it independent of running solves but makes it
// costly inside loops. On failure act and obj should not be used.
int nlp_evaluate(const zo_prob_struct &p, const double *x, std::vector<double> &act, double &obj,
                 std::string &err) {
    TermSet ts(p);
    int row = 0, col = 0;
    if (nlp_row_values(p.model, ts.list, x, act, obj, &row, &col)) return ZLVO_OK;
    if (row == kObjectiveRow) return failf(err, ZLVO_RC_FAIL, "the objective failed to evaluate");
    return failf(err, ZLVO_RC_FAIL, "row %d: its nonlinear terms failed to evaluate", row);
}

// Measures stationarity only: the largest absolute entry of objective gradient minus row gradients
// times y minus dj. Feasibility and complementarity are not looked at. y must cover the rows and
// dj the columns, as neither size is checked.
int nlp_kkt_residual(const zo_prob_struct &p, const double *x, const std::vector<double> &y,
                     const std::vector<double> &dj, double &residual, std::string &err) {
    const Model &m = p.model;
    const int n = m.ncols();
    TermSet ts(p);
    std::vector<double> r(size_t(n), 0.0);  // g - J'y - dj
    for (int j = 0; j < n && size_t(j) < m.objs[0].coef.size(); ++j) r[size_t(j)] = m.objs[0].coef[size_t(j)];
    std::vector<int> idx;
    std::vector<double> g;
    for (int i = 0; i < m.nrows(); ++i) {
        const RowView row = m.rowlin[size_t(i)];
        for (size_t q = 0; q < row.idx.size(); ++q)
            r[size_t(row.idx[q])] -= y[size_t(i)] * row.val[q];
    }
    for (const NlTerms *t : ts.list) {
        std::vector<int> rows = t->rows();
        if (t->has_objective()) rows.push_back(kObjectiveRow);
        for (int i : rows) {
            double v = 0.0;
            int fc = 0;
            idx.clear(), g.clear();
            if (!t->eval(i, x, true, v, idx, g, &fc))
                return failf(err, ZLVO_RC_FAIL, "row %d: its nonlinear terms failed to evaluate", i);
            // The objective's gradient enters with weight 1 and a row's with minus its dual. For a
            // column with objective gradient 6, a row gradient of 2, y = 3 and dj = 0, the entry
            // is 6 - 6 = 0.
            const double w = i == kObjectiveRow ? 1.0 : -y[size_t(i)];
            for (size_t q = 0; q < idx.size(); ++q) r[size_t(idx[q])] += w * g[q];
        }
    }
    residual = 0.0;
    for (int j = 0; j < n; ++j) residual = std::max(residual, std::fabs(r[size_t(j)] - dj[size_t(j)]));
    return ZLVO_OK;
}

// A trial evaluation: values and gradients at the current point are computed and thrown away, and
// only whether they can be computed matters. The construct callback comes last and only on a first
// construction, so it is not called for terms that fail.
int slp_construct(zo_prob_struct &p, bool update, std::string &err) {
    ProbEvents ev(p);
    if (update) {
        int repeat = 0;
        ev.pre_update(repeat);
    }
    std::vector<double> x;
    nlp_current_point(p, x);
    TermSet ts(p);
    std::vector<int> idx;
    std::vector<double> g;
    for (const NlTerms *t : ts.list) {
        std::vector<int> rows = t->rows();
        if (t->has_objective()) rows.push_back(kObjectiveRow);
        for (int i : rows) {
            double v = 0.0;
            int fc = kNoColumn;
            idx.clear(), g.clear();
            if (!t->eval(i, x.data(), true, v, idx, g, &fc)) {
                ev.eval_error(i, fc);
                return failf(err, ZLVO_RC_FAIL, "row %d: its nonlinear terms failed to evaluate",
                             i);
            }
        }
    }
    if (!update && ev.construct())
        return failf(err, ZLVO_RC_FAIL, "the slpconstruct callback aborted the construction");
    // Set by or-ing, so other state bits already present are kept.
    p.results.slpstate |= kSlpStateConstructed;
    return ZLVO_OK;
}

int slp_cascade(zo_prob_struct &p, std::string &err) {
    const Model &m = p.model;
    NlpData d;
    // cascade takes its point from nlp_current_point and uses only detrow from here; start is
    // sized nonetheless because store_data writes the stored initial values into it.
    d.start.assign(size_t(m.ncols()), 0.0);
    store_data(p, d);
    std::vector<double> x;
    nlp_current_point(p, x);
    ProbEvents ev(p);
    if (ev.cascade_start()) return ZLVO_OK;
    TermSet ts(p);
    std::vector<double> act;
    double obj = 0.0;
    // Columns are handled in index order and the rows are evaluated again for each one, so a
    // column sees the values already given to those before it. A chain of dependent columns thus
    // settles in one pass only if it follows the index order.
    for (int j = 0; j < m.ncols(); ++j) {
        const int r = size_t(j) < d.detrow.size() ? d.detrow[size_t(j)] : -1;
        if (r < 0 || r >= m.nrows()) continue;
        const RowView row = m.rowlin[size_t(r)];
        // The binary search relies on the column indices of a row being sorted. A column without a
        // linear entry gets the coefficient 0.
        auto it = std::lower_bound(row.idx.begin(), row.idx.end(), j);
        const double a = it != row.idx.end() && *it == j ? row.val[size_t(it - row.idx.begin())] : 0.0;
        // Without a linear coefficient there is nothing to divide by. Neither this nor a failed
        // evaluation ends the cascade: the column keeps its value, the failure event fires, and
        // the message is cleared because the function still returns success.
        if (a == 0.0 || nlp_evaluate(p, x.data(), act, obj, err) != ZLVO_OK) {
            err.clear();
            ev.cascade_var_fail(j);
            continue;
        }
        double side = 0.0;
        // A satisfied inequality leaves its column where it is. Equalities go on even when they
        // hold, and the step is then 0 apart from the bounds.
        if (row_violation(m, r, act[size_t(r)], &side) == 0.0 && m.rtype[size_t(r)] != 'E') {
            ev.cascade_var(j);
            continue;
        }
        // row_violation reports side 0 for a row that holds, so an equality takes its target from
        // the right-hand side. With coefficient 2, activity 7 and target 10 the column moves by
        // 1.5 and is then clipped to its bounds, which can leave the row short of the target.
        if (m.rtype[size_t(r)] == 'E') side = m.rhs[size_t(r)];
        // The column's linear part moves the row onto the side; its own nonlinear
        // dependence is left to the next SLP iteration.
        x[size_t(j)] = std::min(std::max(x[size_t(j)] + (side - act[size_t(r)]) / a, m.lb[size_t(j)]),
                                m.ub[size_t(j)]);
        ev.cascade_var(j);
    }
    ev.cascade_end();
    // The new point replaces those already kept, in the results and in the iterate. Where none was
    // held, none is created.
    if (p.results.solavail && int(p.results.x.size()) == m.ncols()) p.results.x = x;
    if (nl::NlStore *s = nl::store_of(p))
        if (s->iterate.valid) s->iterate.x = x;
    return ZLVO_OK;
}

// Returns how far activity a lies outside the row's range, 0 inside it, and through side the limit
// it broke. A range row with right-hand side 10 and range 4 allows 6 to 10: activity 5 gives 1
// with side 6, and 12 gives 2 with side 10. side may be null.
double row_violation(const Model &m, int i, double a, double *side) {
    const size_t k = size_t(i);
    double lo = -HUGE_VAL, up = HUGE_VAL;
    const double b = m.rhs[k];
    switch (m.rtype[k]) {
        case 'L': up = b; break;
        case 'G': lo = b; break;
        case 'E': lo = up = b; break;
        case 'R': up = b, lo = b - m.rng[k]; break;
        default: break;
    }
    // Limits at or beyond the library's infinity become true infinities, so even a huge activity
    // does not count as violating them.
    if (lo <= -ZLVO_INFINITY) lo = -HUGE_VAL;
    if (up >= ZLVO_INFINITY) up = HUGE_VAL;
    if (a < lo) {
        if (side) *side = lo;
        return lo - a;
    }
    if (a > up) {
        if (side) *side = up;
        return a - up;
    }
    if (side) *side = 0.0;
    return 0.0;
}

// The solution of the last solve takes precedence over the store's current point. Either way x
// ends up with one value per column, padded with zeros if need be.
void nlp_current_point(const zo_prob_struct &p, std::vector<double> &x) {
    if (p.results.solavail && int(p.results.x.size()) == p.model.ncols()) {
        x = p.results.x;
        return;
    }
    nl::current_point(p, x);
    x.resize(size_t(p.model.ncols()), 0.0);
}

bool slp_needed(const zo_prob_struct &p) { return p.model.nqrows() > 0 || store_nonlinear(p); }

bool slp_miqp(const zo_prob_struct &p) { return !p.model.qobj.empty() && has_entities(p.model); }

// Checks come first and leave the results untouched when they refuse. Models with entities then go
// to the tree search unless relax is set; the rest is solved by one SLP run or by the multistart,
// and both end in the same result handling.
int slp_optimize(zo_prob_struct &p, const char *flags, std::string &err, bool relax) {
    const Model &m = p.model;
    for (const char *f = flags ? flags : ""; *f; ++f)
        if (*f != 'g' && *f != 'c')
            return failf(err, ZLVO_RC_INVALID, "unknown flag '%c' in \"%s\" (allowed: \"gc\")",
                         *f, flags);
    if (m.nobjs() > 1)
        return failf(err, ZLVO_RC_UNSUPPORTED,
                     "nonlinear problems with several objectives are not supported");
    if (has_entities(m) && !relax) return minlp_optimize(p, flags, err);
    // Reached with relax set or without such constraints. Integrality and sets can be dropped to
    // relax the model, but these constraints would have to be turned into rows first, which this
    // path does not do.
    if (!m.inds.empty() || m.npwl() > 0 || m.ngencons() > 0)
        return failf(err, ZLVO_RC_UNSUPPORTED,
                     "the continuous relaxation of a nonlinear problem with indicator, general "
                     "or piecewise-linear constraints is not supported");
    auto t0 = std::chrono::steady_clock::now();
    NlpData data;
    data.start.assign(size_t(m.ncols()), std::numeric_limits<double>::quiet_NaN());
    store_data(p, data);
    // A previous solution is the start of a continued solve.
    const bool cont = flags && strchr(flags, 'c');
    const bool global = flags && strchr(flags, 'g');
    // Comes after store_data so that with the c flag the previous solution replaces the stored
    // initial values. If there is no solution of the right size, the flag has no effect.
    if (cont && p.results.solavail && int(p.results.x.size()) == m.ncols())
        data.start = p.results.x;
    const SlpOptions opt = options_of(p);
    SlpResult sr;
    // A copy, so the default jobs added below for a global solve do not enter the user's pool. A
    // pool with entries leads to the multistart even without the g flag.
    std::vector<MsJob> entries = p.mspool ? p.mspool->entries : std::vector<MsJob>();
    if (global && entries.empty()) {
        // A global solve without jobs: the start itself and random starts within the bounds.
        MsJob base, preset;
        preset.preset = kPresetRandom;
        preset.maxjobs = kGlobalJobs;
        entries.push_back(base);
        entries.push_back(preset);
    }
    if (!entries.empty()) {
        // No usable point can mean two things. If the problem was interrupted, the call succeeds
        // with a stopped status and no solution; otherwise it is an error. The results are cleared
        // in both cases.
        if (!run_multistart(p, data, opt, expand_pool(p, entries, data.start), sr)) {
            p.results = Results();
            if (const int reason = p.interrupt_reason.load()) {
                p.results.solvestatus = ZLVO_SOLVESTATUS_STOPPED;
                p.results.stopreason = reason;
                p.results.nlpstatus = kNlpUnfinished;
                return ZLVO_OK;
            }
            return failf(err, ZLVO_RC_FAIL, "no multistart job produced a solution");
        }
    } else {
        run_slp(p, data, opt, sr);
    }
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
    // Results and iterate are stored before the two failure checks below, so after an abort or an
    // LP failure the caller gets an error code and can still look at the failed status and the
    // last point reached.
    take_results(p, m, sr, secs);
    store_iterate(p, sr);
    if (sr.status == SlpStatus::Aborted)
        return failf(err, ZLVO_RC_FAIL, "a callback aborted the nonlinear solve");
    if (sr.status == SlpStatus::LpFailed)
        return failf(err, ZLVO_RC_FAIL, "the LP engine could not solve a linearization");
    return ZLVO_OK;
}

}  // namespace zlvo
