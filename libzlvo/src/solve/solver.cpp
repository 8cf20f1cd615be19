// Solve-type calls of a problem (ZLVOoptimize / lpoptimize / mipoptimize) over the
// LP engine: lexicographic multi-objective levels, statuses and the results of the
// last solve, and the solution vectors.
#include "solve/solver.h"

#include "callbacks/cb_events.h"
#include "engine/slp/slp_driver.h"
#include "solve/node_solve.h"
#include "reform/reformulate.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace zlvo {
namespace {

struct Flags {
    Algorithm alg = Algorithm::Automatic;  // Automatic: from the controls
    bool relax_only = false;               // 'l': stop after the continuous relaxation
};

int parse_flags(const char *flags, const char *allowed, Flags &f, std::string &err) {
    if (!flags) {
        err = "NULL flags";
        return ZLVO_RC_INVALID;
    }
    for (const char *s = flags; *s; ++s) {
        char ch = *s;
        if (!strchr(allowed, ch)) {
            err = format("unknown flag '%c' in \"%s\" (allowed: \"%s\")", ch, flags, allowed);
            return ZLVO_RC_INVALID;
        }
        if (ch == 'b' || ch == 'p' || ch == 'd') f.alg = Algorithm(ch);
        if (ch == 'n') f.alg = Algorithm::Dual;  // no network simplex: its dual is the closest
        if (ch == 'l') f.relax_only = true;
    }
    return ZLVO_OK;
}

// Values of the controls the orchestration reads.
constexpr int64_t kLpFlagDual = 1, kLpFlagPrimal = 2, kLpFlagBarrier = 4, kLpFlagNetwork = 8;
constexpr int64_t kDefaultAlgDual = 0, kDefaultAlgPrimal = 1, kDefaultAlgBarrier = 2,
                  kDefaultAlgNetwork = 3;
constexpr int64_t kMultiObjBlendAll = 1;
// Values of attribute optimizetypeused.
constexpr int kOptimizeTypeLp = 0, kOptimizeTypeMip = 1;

Algorithm default_algorithm(const zo_prob_struct &p) {
    const int64_t bits = p.params.ival[size_t(param_index(ZLVO_LPFLAGS))];
    if (bits & kLpFlagBarrier) return Algorithm::Barrier;
    if (bits & kLpFlagPrimal) return Algorithm::Primal;
    // No network simplex: its dual is the closest.
    if (bits & (kLpFlagDual | kLpFlagNetwork)) return Algorithm::Dual;
    switch (p.params.ival[size_t(param_index(ZLVO_DEFAULTALG))]) {
        case kDefaultAlgDual:
        case kDefaultAlgNetwork:
            return Algorithm::Dual;
        case kDefaultAlgPrimal:
            return Algorithm::Primal;
        case kDefaultAlgBarrier:
            return Algorithm::Barrier;
        default:
            return Algorithm::Automatic;
    }
}

// Shows a solve's progress record to the attribute reads of its callback handles for the
// scope.
struct ShowProgress {
    zo_prob_struct &p;
    ShowProgress(zo_prob_struct &prob, Results &progress) : p(prob) { p.progress = &progress; }
    ~ShowProgress() { p.progress = nullptr; }
    ShowProgress(const ShowProgress &) = delete;
    ShowProgress &operator=(const ShowProgress &) = delete;
};

// Every solve-type call ends with one flush message, whatever its outcome.
struct FlushAtEnd {
    zo_prob_struct &p;
    ~FlushAtEnd() { emit_flush(p); }
};

// One lexicographic level: objectives of one priority, blended by weight.
struct Level {
    std::vector<int> objs;
    double abstol = 0.0, reltol = 0.0;
    bool has_obj0 = false;
};

std::vector<Level> plan_levels(const Model &m, bool blend_all) {
    std::vector<int> order(size_t(m.nobjs()));
    for (int k = 0; k < m.nobjs(); ++k) order[size_t(k)] = k;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return m.objs[size_t(a)].priority > m.objs[size_t(b)].priority;
    });
    std::vector<Level> levels;
    for (size_t i = 0; i < order.size(); ++i) {
        int k = order[i];
        const Objective &o = m.objs[size_t(k)];
        if (levels.empty() ||
            (!blend_all && m.objs[size_t(levels.back().objs.back())].priority != o.priority))
            levels.emplace_back();
        Level &l = levels.back();
        l.objs.push_back(k);
        l.abstol = std::max(l.abstol, o.abstol);
        l.reltol = std::max(l.reltol, o.reltol);
        l.has_obj0 = l.has_obj0 || k == 0;
    }
    return levels;
}

bool blends_all(const zo_prob_struct &p) {
    return (p.params.ival[size_t(param_index(ZLVO_MULTIOBJOPS))] & kMultiObjBlendAll) != 0;
}

// Linear part and constant of a level's objective (weights only matter when the
// problem has several objectives).
void level_objective(const Model &m, const Level &l, std::vector<double> &cost, double &constant,
                     double &qscale) {
    const bool weighted = m.nobjs() > 1;
    cost.assign(size_t(m.ncols()), 0.0);
    constant = 0.0;
    qscale = 0.0;
    for (int k : l.objs) {
        const Objective &o = m.objs[size_t(k)];
        double w = weighted ? o.weight : 1.0;
        for (size_t j = 0; j < cost.size() && j < o.coef.size(); ++j) cost[j] += w * o.coef[j];
        constant += w * o.constant;
        if (k == 0) qscale = w;
    }
}

double objective0_value(const Model &m, const std::vector<double> &x) {
    const Objective &o = m.objs[0];
    double v = o.constant;
    for (size_t j = 0; j < x.size() && j < o.coef.size(); ++j) v += o.coef[j] * x[j];
    for (const auto &e : m.qobj) {
        double a = x[size_t(e.first.first)], b = x[size_t(e.first.second)];
        v += e.first.first == e.first.second ? 0.5 * e.second * a * a : e.second * a * b;
    }
    return v;
}

// Rows of a model without columns all have activity 0: feasible when 0 fits every row.
bool zero_fits_rows(const Model &m, double feastol) {
    for (int i = 0; i < m.nrows(); ++i) {
        const size_t k = size_t(i);
        const double b = m.rhs[k];
        switch (m.rtype[k]) {
            case 'L':
                if (b < -feastol) return false;
                break;
            case 'G':
                if (b > feastol) return false;
                break;
            case 'E':
                if (b < -feastol || b > feastol) return false;
                break;
            case 'R':
                if (b < -feastol || b - m.rng[k] > feastol) return false;
                break;
            default:
                break;
        }
    }
    return true;
}

// The problem without columns. Engines report such models as "empty" without
// checking the rows, so they are settled here.
void solve_without_columns(const Model &m, double feastol, Results &r) {
    const bool feasible = zero_fits_rows(m, feastol);
    StatusMap s = map_engine_status(feasible ? EngineStatus::Optimal : EngineStatus::Infeasible,
                                    false, feasible, 0);
    r.lpstatus = s.lpstatus, r.solvestatus = s.solvestatus, r.solstatus = s.solstatus;
    if (!feasible) return;
    r.solavail = r.dualavail = ZLVO_SOLSTATUS_OPTIMAL;
    r.slack = m.rhs;
    r.duals.assign(size_t(m.nrows()), 0.0);
}

class Solver {
  public:
    Solver(zo_prob_struct &p, SolveKind kind, const Flags &f)
        : p_(p), m_(prepare(p.model, kind, f)) {
        const Model &user = p_.model;
        has_entities_ = user.nmipents() > 0 || user.nsets() > 0 || has_indicators(user) ||
                        has_gencons(user);
        mip_ = kind != SolveKind::LP && has_entities_;
        relax_ = !mip_ || f.relax_only;
        flag_alg_ = f.alg;
        alg_ = default_or_flag_algorithm();
        want_mipstatus_ = kind == SolveKind::MIP || mip_;
    }

    // The continuous model's quadratic objective turned out nonconvex (the SLP solver takes it).
    bool nonconvex() const { return nonconvex_; }

    int run(std::string &err) {
        if (rf_rc_) {
            err = rf_err_;
            return rf_rc_;
        }
        if (int rc = lp_engine_supports(m_, relax_, err)) return rc;
        std::vector<Level> levels = plan_levels(m_, blends_all(p_));
        if (!m_.qobj.empty() && !levels.back().has_obj0) {
            err =
                "the quadratic objective 0 must be in the last priority level of a "
                "multi-objective solve (quadratic level constraints are not supported)";
            return ZLVO_RC_UNSUPPORTED;
        }
        auto t0 = std::chrono::steady_clock::now();
        Results r;
        r.hcolbasis = p_.results.hcolbasis;
        r.hrowbasis = p_.results.hrowbasis;
        r.optimizetypeused = (mip_ && !relax_) ? kOptimizeTypeMip : kOptimizeTypeLp;
        // Nothing is known of the outcome yet; a search has found nothing so far.
        Results progress;
        progress.optimizetypeused = r.optimizetypeused;
        if (want_mipstatus_ && !relax_) progress.mipstatus = ZLVO_MIP_NO_SOL_FOUND;
        ShowProgress show(p_, progress);
        cb_fire_void(p_, kCb_presolve);
        int rc = m_.ncols() == 0 ? solve_trivial(levels, r) : solve_levels(levels, r, err);
        if (rc) return rc;
        r.time = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        finish(r);
        trim_results(rf_, r);
        p_.results = std::move(r);
        return ZLVO_OK;
    }

  private:
    int solve_trivial(const std::vector<Level> &levels, Results &r) {
        solve_without_columns(m_, p_.params.dval[size_t(param_index(ZLVO_FEASTOL))], r);
        for (const Level &l : levels) {
            std::vector<double> cost;
            double k = 0, qs = 0;
            level_objective(m_, l, cost, k, qs);
            Results::Level lv;
            lv.lpstatus = r.lpstatus, lv.solstatus = r.solstatus, lv.solvestatus = r.solvestatus;
            lv.objval = lv.lpobjval = lv.mipobjval = r.solavail ? k : 0.0;
            r.levels.push_back(lv);
        }
        StatusMap s = map_engine_status(
            r.solavail ? EngineStatus::Optimal : EngineStatus::Infeasible, true, false, 0);
        r.mipstatus = s.mipstatus;
        return ZLVO_OK;
    }

    int solve_levels(const std::vector<Level> &levels, Results &r, std::string &err) {
        if (mip_ && !relax_ && levels.size() == 1 && node_engine_wanted(p_)) {
            std::vector<double> cost;
            double constant = 0.0, qscale = 0.0;
            level_objective(m_, levels[0], cost, constant, qscale);
            // The node engine takes no MIP start.
            take_mip_starts(p_, nullptr);
            if (int rc = solve_on_node_engine(p_, m_, cost, constant, r, err)) return rc;
            note_relaxation(*make_lp_engine(p_), cost, constant, r);
            return ZLVO_OK;
        }
        std::unique_ptr<LpEngine> e = make_lp_engine(p_);
        // Releasing the engine's copy of a large model takes a while: the problem keeps the
        // engine idle instead, to be released before its next engine is made or with it.
        struct Keep {
            zo_prob_struct &p;
            std::unique_ptr<LpEngine> &e;
            ~Keep() {
                e->flush_log();
                p.idle_engine.reset(e.release());
            }
        } keep{p_, e};
        if (relax_) e->set_algorithm(alg_);
        const int ncols = m_.ncols();
        bool have_sol = false, took = false, reconfigured = false;
        StatusMap last{};
        for (size_t li = 0; li < levels.size(); ++li) {
            const Level &l = levels[li];
            // A solve of one level runs with its objectives' controls as a whole (optimize);
            // here each level of several takes its own.
            std::unique_ptr<LevelControls> controls;
            if (levels.size() > 1) {
                controls.reset(new LevelControls(p_, m_, l.objs));
                if (controls->active() || reconfigured) {
                    e->reconfigure(p_);
                    if (relax_) e->set_algorithm(default_or_flag_algorithm());
                }
                reconfigured = controls->active();
            }
            const bool presolve = p_.params.ival[size_t(param_index(ZLVO_PRESOLVE))] != 0;
            const auto level_t0 = std::chrono::steady_clock::now();
            double constant = 0.0, qscale = 0.0;
            std::vector<double> cost;
            level_objective(m_, l, cost, constant, qscale);
            if (li == 0) {
                if (int rc = e->load(m_, relax_, cost, constant, qscale, err)) return rc;
                warm_start(*e, levels.size());
                mip_start(*e, cost, constant);
                add_managed_cuts(*e);
            } else {
                e->set_objective(cost, constant, l.has_obj0 && !m_.qobj.empty(), qscale);
            }
            if (levels.size() > 1) cb_fire_void(p_, kCb_beforeobjective);
            RunReport rep = e->run();
            // Every simplex solve ends with an lplog, also one that needed no iteration (the
            // engine raises it after iterations).
            if (relax_ && m_.qobj.empty() && rep.simplexiter == 0 && rep.bariter == 0 &&
                !rep.error && p_.interrupt_reason.load() == 0 && cb_has(p_, kCb_lplog))
                cb_fire_status(p_, kCb_lplog);
            if (levels.size() > 1) cb_fire_void(p_, kCb_afterobjective);
            if (rep.status == EngineStatus::UnboundedOrInfeasible && presolve) {
                // Presolve cannot tell these apart; the solver without it can.
                e->set_presolve(false);
                rep = e->run();
                e->set_presolve(true);
            }
            if (rep.error && rep.status == EngineStatus::NotSet) {
                if (!m_.qobj.empty()) {
                    nonconvex_ = !mip_;
                    err =
                        "the quadratic objective is not convex: HiGHS solves convex "
                        "quadratic programs only";
                    return ZLVO_RC_UNSUPPORTED;
                }
                err = "HiGHS could not solve the problem (see the messages)";
                return ZLVO_RC_FAIL;
            }
            const bool primal = rep.primal_feasible;
            last = map_engine_status(rep.status, mip_ && !relax_, primal,
                                     p_.interrupt_reason.load(std::memory_order_relaxed));
            Results::Level lv;
            lv.lpstatus = last.lpstatus, lv.mipstatus = last.mipstatus;
            lv.solstatus = last.solstatus, lv.solvestatus = last.solvestatus;
            lv.stopreason = last.stopreason;
            lv.optimizetypeused = r.optimizetypeused;
            lv.time = std::chrono::duration<double>(std::chrono::steady_clock::now() - level_t0)
                          .count();
            lv.simplexiter = rep.simplexiter;
            lv.bariter = rep.bariter;
            lv.nodes = std::max<int64_t>(0, rep.nodes);
            const double obj = rep.objval;
            lv.objval = lv.lpobjval = lv.mipobjval = obj;
            lv.bestbound = mip_ && !relax_ ? rep.dual_bound : obj;
            r.simplexiter += lv.simplexiter, r.bariter += lv.bariter, r.nodes += lv.nodes;
            r.bestbound = lv.bestbound;
            r.levels.push_back(lv);
            took = primal && (last.solstatus == ZLVO_SOLSTATUS_OPTIMAL ||
                              last.solstatus == ZLVO_SOLSTATUS_FEASIBLE);
            const bool optimal = rep.status == EngineStatus::Optimal;
            if (took) {
                have_sol = true;
                take_solution(*e, optimal, rep.dual_feasible, r);
                if (levels.size() == 1) keep_basis(*e, r);
            }
            if (!optimal) break;
            if (li + 1 < levels.size()) add_level_row(*e, ncols, cost, constant, obj, l);
        }
        r.lpstatus = last.lpstatus, r.mipstatus = last.mipstatus, r.solvestatus = last.solvestatus;
        r.solstatus = last.solstatus, r.stopreason = last.stopreason;
        if (mip_ && !relax_ && levels.size() == 1) {
            std::vector<double> cost;
            double constant = 0.0, qscale = 0.0;
            level_objective(m_, levels[0], cost, constant, qscale);
            note_relaxation(*e, cost, constant, r);
        }
        if (have_sol && !took) {
            // A later level failed: the earlier levels' solution stands, as feasible.
            r.solstatus = ZLVO_SOLSTATUS_FEASIBLE;
            r.solavail = ZLVO_SOLSTATUS_FEASIBLE;
            if (r.dualavail) r.dualavail = ZLVO_SOLSTATUS_FEASIBLE;
            if (mip_ && !relax_) r.mipstatus = ZLVO_MIP_SOLUTION;
        }
        return ZLVO_OK;
    }

    // The objective of the MIP's LP relaxation is the LP objective a MIP solve reports (not
    // worked out for a search that was stopped, nor for a quadratic objective).
    void note_relaxation(LpEngine &e, const std::vector<double> &cost, double constant,
                         Results &r) {
        if (r.solvestatus != ZLVO_SOLVESTATUS_COMPLETED || !m_.qobj.empty() ||
            p_.interrupt_reason.load() != 0)
            return;
        double obj = 0.0;
        if (!e.relaxation_objective(m_, cost, constant, obj)) return;
        relaxation_solved_ = true;
        r.lpobjval = obj;
        for (Results::Level &lv : r.levels) lv.lpobjval = obj;
    }

    // The previous LP basis is the warm start when it still fits the model.
    void warm_start(LpEngine &e, size_t nlevels) {
        if (!relax_ || nlevels != 1) return;
        const Results &old = p_.results;
        if (int(old.hcolbasis.size()) != m_.ncols() || int(old.hrowbasis.size()) != m_.nrows())
            return;
        e.set_basis(old.hcolbasis, old.hrowbasis);
    }

    // Globally valid managed cuts join the model's rows for the whole solve.
    void add_managed_cuts(LpEngine &e) {
        for (const ManagedCut &mc : p_.cutpool.managed) {
            if (!mc.global) continue;
            const Cut &c = mc.cut;
            const double lo = c.sense == kCutLE ? -HUGE_VAL : c.rhs;
            const double up = c.sense == kCutGE ? HUGE_VAL : c.rhs;
            e.add_row(lo, up, c.idx, c.val);
            ++managed_rows_;
        }
    }

    void keep_basis(LpEngine &e, Results &r) {
        r.hcolbasis.clear(), r.hrowbasis.clear();
        // A basis over the managed cuts' rows fits no model row count: none is kept.
        if (!relax_ || managed_rows_ > 0) return;
        e.basis(r.hcolbasis, r.hrowbasis);
    }

    void take_solution(LpEngine &e, bool optimal, bool dual_feasible, Results &r) {
        const int nr = m_.nrows();
        std::vector<double> x, dj, act, y;  // y and act: the model rows plus level rows
        e.solution(x, dj, act, y);
        r.solavail = optimal ? ZLVO_SOLSTATUS_OPTIMAL : ZLVO_SOLSTATUS_FEASIBLE;
        r.x = std::move(x);
        r.slack.resize(size_t(nr));
        for (int i = 0; i < nr; ++i) r.slack[size_t(i)] = m_.rhs[size_t(i)] - act[size_t(i)];
        r.dualavail = 0;
        r.duals.clear(), r.djs.clear();
        if (relax_ && dual_feasible) {
            r.dualavail = r.solavail;
            y.resize(size_t(nr));
            r.duals = std::move(y);
            r.djs = std::move(dj);
        }
    }

    // Holds the level's objective within its tolerance of the optimum just found.
    void add_level_row(LpEngine &e, int n, const std::vector<double> &cost, double constant,
                       double opt, const Level &l) {
        double tol = std::max(l.abstol, l.reltol * std::fabs(opt));
        tol = std::max(tol, 1e-9 * (1.0 + std::fabs(opt)));  // rounding of the optimum
        double target = opt - constant;
        double lo = -HUGE_VAL, up = HUGE_VAL;
        if (m_.sense == 1)
            up = target + tol;
        else
            lo = target - tol;
        std::vector<int> idx;
        std::vector<double> val;
        for (int j = 0; j < n; ++j)
            if (cost[size_t(j)] != 0.0) idx.push_back(j), val.push_back(cost[size_t(j)]);
        e.add_row(lo, up, idx, val);
    }

    void finish(Results &r) {
        double obj = r.solavail ? objective0_value(m_, r.x) : 0.0;
        if (relax_) r.lpobjval = obj;
        if (mip_ && !relax_) r.mipobjval = obj;
        if (!mip_ || relax_) r.bestbound = obj;
        r.objval = obj;
        if (relax_ && has_entities_) {
            // The relaxation solved (or not).
            r.mipstatus =
                r.lpstatus == ZLVO_LP_OPTIMAL ? ZLVO_MIP_LP_OPTIMAL : ZLVO_MIP_LP_NOT_OPTIMAL;
        } else if (relax_ && !want_mipstatus_) {
            r.mipstatus = ZLVO_MIP_NOT_LOADED;
        } else if (relax_) {
            // A MIP solve of a model without entities is its LP solve.
            r.mipstatus =
                map_engine_status(r.lpstatus == ZLVO_LP_OPTIMAL     ? EngineStatus::Optimal
                                  : r.lpstatus == ZLVO_LP_INFEAS    ? EngineStatus::Infeasible
                                  : r.lpstatus == ZLVO_LP_UNBOUNDED ? EngineStatus::Unbounded
                                                                    : EngineStatus::TimeLimit,
                                  true, r.solavail != 0, 0)
                    .mipstatus;
        }
        // A MIP solve's LP is its relaxation, solved when its objective was worked out.
        if (mip_ && !relax_) r.lpstatus = relaxation_solved_ ? ZLVO_LP_OPTIMAL : ZLVO_LP_UNSTARTED;
    }

    // General and piecewise-linear constraints become binaries: their solves are MIP solves.
    static bool has_gencons(const Model &m) { return m.ngencons() > 0 || m.npwl() > 0; }

    // A MIP start of the user's model goes to the engine (the user's columns keep their
    // indices in a reformulated model). A partial one counts as completed only once a point
    // extends it: the engine looks for one over the solve's objective and starts from that.
    void mip_start(LpEngine &e, const std::vector<double> &cost, double constant) {
        if (!mip_ || relax_) return;
        take_mip_starts(p_, [&](const MipStart &s, bool full) {
            if (full) return e.set_start(s.cols, s.vals) ? kStartAccepted : kStartNotTaken;
            switch (e.complete_start(m_, cost, constant, s.cols, s.vals)) {
                case LpEngine::Completion::Found:
                    return kStartCompleted;
                case LpEngine::Completion::Infeasible:
                    return kStartInfeasible;
                default:
                    // The bounded search neither completed the start nor showed that nothing
                    // does: it is not taken. The engine's own completion of it would be a
                    // search of the same kind within smaller limits, so nothing is handed on.
                    return kStartNotTaken;
            }
        });
    }

    static bool has_indicators(const Model &m) {
        return !m.inds.empty();
    }

    // The model the engine solves: the user's, or its reformulation (rf_) when it holds
    // constructs the engine has no form for.
    const Model &prepare(const Model &user, SolveKind kind, const Flags &f) {
        const bool mip = kind != SolveKind::LP && (user.nmipents() > 0 || user.nsets() > 0 ||
                                                   has_indicators(user) || has_gencons(user));
        rf_rc_ = reformulate(user, !mip || f.relax_only, rf_, rf_err_);
        return rf_.active ? rf_.work : user;
    }

    zo_prob_struct &p_;
    Reformulation rf_;
    int rf_rc_ = 0;
    std::string rf_err_;
    int managed_rows_ = 0;
    const Model &m_;
    bool mip_ = false, relax_ = true, want_mipstatus_ = false, has_entities_ = false;
    bool nonconvex_ = false;
    bool relaxation_solved_ = false;  // a MIP solve's LP relaxation (note_relaxation)
    Algorithm alg_ = Algorithm::Automatic;
    Algorithm flag_alg_ = Algorithm::Automatic;  // the call's flags' choice

    Algorithm default_or_flag_algorithm() const {
        return flag_alg_ != Algorithm::Automatic ? flag_alg_ : default_algorithm(p_);
    }
};

}  // namespace

std::unique_ptr<LevelControls> whole_solve_controls(zo_prob_struct &p) {
    std::vector<Level> levels = plan_levels(p.model, blends_all(p));
    if (levels.size() != 1) return nullptr;
    return std::unique_ptr<LevelControls>(new LevelControls(p, p.model, levels[0].objs));
}

void EngineRelease::operator()(LpEngine *e) const {
    delete e;
}

StatusMap map_engine_status(EngineStatus status, bool mip, bool has_primal, int interrupt_reason) {
    StatusMap s{};
    const int found = has_primal ? ZLVO_SOLSTATUS_FEASIBLE : ZLVO_SOLSTATUS_NOTFOUND;
    const int mip_found = has_primal ? ZLVO_MIP_SOLUTION : ZLVO_MIP_NO_SOL_FOUND;
    auto stopped = [&](int reason) {
        s = {ZLVO_LP_UNFINISHED, mip_found, ZLVO_SOLVESTATUS_STOPPED, found, reason};
    };
    switch (status) {
        case EngineStatus::Optimal:
        case EngineStatus::Empty:
            s = {ZLVO_LP_OPTIMAL, ZLVO_MIP_OPTIMAL, ZLVO_SOLVESTATUS_COMPLETED,
                 ZLVO_SOLSTATUS_OPTIMAL, 0};
            break;
        case EngineStatus::Infeasible:
            s = {ZLVO_LP_INFEAS, ZLVO_MIP_INFEAS, ZLVO_SOLVESTATUS_COMPLETED,
                 ZLVO_SOLSTATUS_INFEASIBLE, 0};
            break;
        case EngineStatus::Unbounded:
        case EngineStatus::UnboundedOrInfeasible:
            s = {ZLVO_LP_UNBOUNDED, ZLVO_MIP_UNBOUNDED, ZLVO_SOLVESTATUS_COMPLETED,
                 ZLVO_SOLSTATUS_UNBOUNDED, 0};
            break;
        case EngineStatus::ObjectiveBound:
            stopped(0);
            s.lpstatus = ZLVO_LP_CUTOFF;
            break;
        case EngineStatus::ObjectiveTarget:
            stopped(0);
            break;
        case EngineStatus::TimeLimit:
            stopped(ZLVO_STOP_TIMELIMIT);
            break;
        case EngineStatus::IterationLimit:
            stopped(ZLVO_STOP_ITERLIMIT);
            break;
        case EngineStatus::SolutionLimit:
            // HiGHS reports its node limit so; no solution limit is ever set.
            stopped(ZLVO_STOP_NODELIMIT);
            break;
        case EngineStatus::Interrupted:
            stopped(interrupt_reason ? interrupt_reason : ZLVO_STOP_USER);
            break;
        default:  // errors and "unknown"
            s = {ZLVO_LP_UNSOLVED, mip_found, ZLVO_SOLVESTATUS_FAILED, found, 0};
            break;
    }
    if (!mip) s.mipstatus = ZLVO_MIP_NOT_LOADED;
    return s;
}

}  // namespace zlvo

// ---- the problem's solve members ------------------------------------------------------

int zo_prob_struct::optimize(zlvo::SolveKind kind, const char *flags, const char *allowed,
                             int *solvestatus, int *solstatus, std::string &err) {
    using namespace zlvo;
    interrupt_reason.store(0);
    FlushAtEnd flush{*this};
    SigintGuard sigint(&interrupt_reason);
    Flags f;
    if (int rc = parse_flags(flags, allowed, f, err)) return rc;
    int rc;
    try {
        // A solve of one level runs with the controls its objectives set as a whole.
        std::unique_ptr<LevelControls> controls = whole_solve_controls(*this);
        // Quadratic rows, nonconvex quadratic objectives and MIQPs are nonlinear problems.
        const bool relax = kind == SolveKind::LP || f.relax_only;
        if (slp_needed(*this) || (!relax && slp_miqp(*this))) {
            rc = slp_optimize(*this, "", err, relax);
        } else {
            Solver s(*this, kind, f);
            rc = s.run(err);
            if (rc && s.nonconvex()) {
                err.clear();
                rc = slp_optimize(*this, "", err);
            }
        }
    } catch (const std::bad_alloc &) {
        err = "out of memory";
        return ZLVO_RC_NOMEM;
    }
    // A Ctrl-C that came after the solve's last poll stopped nothing: it is passed on, not lost.
    if (interrupt_reason.exchange(0) == ZLVO_STOP_CTRLC &&
        (rc != 0 || results.stopreason != ZLVO_STOP_CTRLC))
        sigint.pass_on();
    if (rc) return rc;
    // The one level of a single-level solve is the whole solve.
    if (results.levels.size() == 1) results.levels[0] = results;
    if (solvestatus) *solvestatus = results.solvestatus;
    if (solstatus) *solstatus = results.solstatus;
    return ZLVO_OK;
}

int zo_prob_struct::solution_vector(zlvo::SolutionVector which, int *status, double *out, int first,
                                    int last, std::string &err) const {
    using namespace zlvo;
    const bool rows = which == SolutionVector::Slacks || which == SolutionVector::Duals;
    const bool dual = which == SolutionVector::Duals || which == SolutionVector::RedCosts;
    const int count = rows ? model.nrows() : model.ncols();
    if (int rc = Model::check_range(first, last, count, rows ? "row" : "column", err)) return rc;
    const Results &r = results;
    const std::vector<double> &v = rows ? (dual ? r.duals : r.slack) : (dual ? r.djs : r.x);
    const int avail = dual ? r.dualavail : r.solavail;
    if (avail == 0 || int(v.size()) != count) {
        if (status) *status = 0;
        return ZLVO_OK;
    }
    if (status) *status = avail;
    if (out && last >= first) std::copy(v.begin() + first, v.begin() + last + 1, out);
    return ZLVO_OK;
}
