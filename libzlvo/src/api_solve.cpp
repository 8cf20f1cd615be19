// Solves and solution vectors: ZLVOoptimize / lpoptimize / mipoptimize over HiGHS,
// lexicographic multi-objective levels, and the four solution getters.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "interfaces/highs_c_api.h"
#include "solve.h"

namespace zlvo {
namespace {

// LP drops integrality even when the model has integer entities or sets. Auto and MIP solve alike
// and differ only for a model with neither: MIP still reports a mipstatus there, while Auto leaves
// it at 0.
enum class Kind { Auto, LP, MIP };

struct Flags {
    char alg = 0;             // 'b', 'p', 'd' or 0 = from the controls
    bool relax_only = false;  // 'l': stop after the continuous relaxation
};

// Letters are read left to right and a later algorithm letter replaces an earlier one, so "pb"
// ends as 'b'. Letters that are in the allowed list but set no field, such as 'x' or 'g', are
// accepted without effect.
int parse_flags(ProbCall &c, const char *flags, const char *allowed, Flags &f) {
    if (!flags) return c.fail(2, "NULL flags");
    for (const char *s = flags; *s; ++s) {
        char ch = *s;
        if (!strchr(allowed, ch))
            return c.fail(2, "unknown flag '%c' in \"%s\" (allowed: \"%s\")", ch, flags, allowed);
        if (ch == 'b' || ch == 'p' || ch == 'd') f.alg = ch;
        if (ch == 'n') f.alg = 'd';  // no network simplex: its dual is the closest
        if (ch == 'l') f.relax_only = true;
    }
    return 0;
}

// Used when the flags name no algorithm. The bits of ZLVO_LPFLAGS win over ZLVO_DEFAULTALG and are
// tested in a fixed order: barrier, primal, dual. A value of 6 has both bit 4 and bit 2 set and
// therefore gives 'b'. The result 0 means that neither control made a choice.
char default_algorithm(const zo_prob_struct &p) {
    int64_t bits = p.params.ival[size_t(param_index(ZLVO_LPFLAGS))];
    if (bits & 4) return 'b';
    if (bits & 2) return 'p';
    if (bits & 9) return 'd';
    switch (p.params.ival[size_t(param_index(ZLVO_DEFAULTALG))]) {
        case 0:
        case 3:
            return 'd';
        case 1:
            return 'p';
        case 2:
            return 'b';
        default:
            return 0;
    }
}

// Every solve-type call ends with one flush message, whatever its outcome.
struct FlushAtEnd {
    zo_prob_struct &p;
    ~FlushAtEnd() { emit_flush(p); }
};

// One lexicographic level: objectives of one priority, blended by weight.
struct Level {
    // Indices into the model's objectives. The list is not empty once plan_levels has built the
    // level, because a level is created only when an objective is about to be put in it.
    std::vector<int> objs;
    double abstol = 0.0, reltol = 0.0;
    bool has_obj0 = false;
};

// Higher priorities come first, and the stable sort keeps objectives of equal priority in index
// order. Priorities 1, 3, 1 give the order 1, 0, 2 and the levels {1} and {0, 2}; with blend_all
// they form one level. The caller uses levels.back(), so the model must hold at least one
// objective.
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
        // A level has one tolerance of each kind, so the widest one among its objectives applies
        // to the whole blend.
        l.abstol = std::max(l.abstol, o.abstol);
        l.reltol = std::max(l.reltol, o.reltol);
        l.has_obj0 = l.has_obj0 || k == 0;
    }
    return levels;
}

// Linear part and constant of a level's objective (weights only matter when the
// problem has several objectives).
void level_objective(const Model &m, const Level &l, std::vector<double> &cost, double &constant,
                     double &qscale) {
    // A single objective counts with weight 1 whatever its weight field says.
    const bool weighted = m.nobjs() > 1;
    cost.assign(size_t(m.ncols()), 0.0);
    constant = 0.0;
    // Stays 0 unless objective 0 belongs to this level; otherwise it becomes that objective's
    // weight, by which the caller scales the Hessian.
    qscale = 0.0;
    for (int k : l.objs) {
        const Objective &o = m.objs[size_t(k)];
        double w = weighted ? o.weight : 1.0;
        // A coefficient vector may be shorter than the column count; the columns beyond its end
        // count as 0.
        for (size_t j = 0; j < cost.size() && j < o.coef.size(); ++j) cost[j] += w * o.coef[j];
        constant += w * o.constant;
        if (k == 0) qscale = w;
    }
}

// Evaluates objective 0 without its weight, so the value can differ from what HiGHS minimized or
// maximized for a blended level.
double objective0_value(const Model &m, const std::vector<double> &x) {
    const Objective &o = m.objs[0];
    double v = o.constant;
    for (size_t j = 0; j < x.size() && j < o.coef.size(); ++j) v += o.coef[j] * x[j];
    for (const auto &e : m.qobj) {
        double a = x[size_t(e.first.first)], b = x[size_t(e.first.second)];
        // The Hessian is stored as one triangle under the 1/2 x'Qx convention. An off-diagonal
        // pair stands for two symmetric entries, which cancels the half. With x = (3, 5), a
        // diagonal entry of 2 on the first column adds 0.5*2*9 = 9, and a pair entry of 4 adds
        // 4*3*5 = 60.
        v += e.first.first == e.first.second ? 0.5 * e.second * a * a : e.second * a * b;
    }
    return v;
}

// The return status is not looked at: if HiGHS writes no value, the caller gets 0. The two integer
// variants below work the same way.
double info_dbl(void *h, const char *name) {
    double v = 0.0;
    Highs_getDoubleInfoValue(h, name, &v);
    return v;
}
int info_int(void *h, const char *name) {
    int v = 0;
    Highs_getIntInfoValue(h, name, &v);
    return v;
}
int64_t info_int64(void *h, const char *name) {
    int64_t v = 0;
    Highs_getInt64InfoValue(h, name, &v);
    return v;
}

// The problem without columns: every row has activity 0. HiGHS reports such models
// as "empty" without checking the rows, so they are settled here.
void solve_without_columns(const Model &m, const HModel &hm, double feastol, Results &r) {
    // A row is satisfied when 0 lies between its bounds, widened by feastol. A row with lower
    // bound 1 fails, because 1 <= 1e-6 is false.
    bool feasible = true;
    for (int i = 0; i < hm.nrow; ++i)
        feasible = feasible && hm.rlower[size_t(i)] <= feastol && hm.rupper[size_t(i)] >= -feastol;
    StatusMap s = map_highs_status(
        feasible ? kHighsModelStatusOptimal : kHighsModelStatusInfeasible, false, feasible, 0);
    r.lpstatus = s.lpstatus, r.solvestatus = s.solvestatus, r.solstatus = s.solstatus;
    if (!feasible) return;
    r.solavail = r.dualavail = 1;
    // Slack is the right-hand side minus the activity, and the activity is 0 here.
    r.slack = m.rhs;
    r.duals.assign(size_t(m.nrows()), 0.0);
}

template <class... V>
void free_vectors(V &...v) {
    (std::decay_t<V>().swap(v), ...);
}

// Swapping with an empty temporary gives the memory back, which clear() need not do. The scalar
// fields stay, and solve_levels still reads hm.ncol after this call.
void release_arrays(HModel &h) {
    free_vectors(h.cost, h.lower, h.upper, h.rlower, h.rupper, h.astart, h.aindex, h.avalue,
                 h.qstart, h.qindex, h.qvalue, h.integrality);
}

// Runs one solve over a fixed model. Two flags steer it: mip_ says that integrality matters for
// this call, relax_ that HiGHS gets a continuous problem. Both are set when 'l' is given for a
// MIP; only relax_ is set for a plain LP.
class Solver {
  public:
    Solver(ProbCall &c, Kind kind, const Flags &f) : c_(c), p_(c.data()), m_(p_.model) {
        mip_ = kind != Kind::LP && (m_.nmipents() > 0 || m_.nsets() > 0);
        relax_ = !mip_ || f.relax_only;
        alg_ = f.alg ? f.alg : default_algorithm(p_);
        want_mipstatus_ = kind == Kind::MIP || mip_;
        has_entities_ = m_.nmipents() > 0 || m_.nsets() > 0;
    }

    // The new results are built in a local object and moved into the problem at the very end. An
    // error return therefore leaves the previous results in place, and warm_start can still read
    // the old basis from them during the solve.
    int run() {
        std::string err;
        if (int rc = check_supported(m_, relax_, err)) return c_.fail_str(rc, err);
        const bool blend_all = (p_.params.ival[size_t(param_index(ZLVO_MULTIOBJOPS))] & 1) != 0;
        std::vector<Level> levels = plan_levels(m_, blend_all);
        // Each level except the last is turned into a linear row over its cost vector, and such a
        // row cannot carry quadratic terms.
        if (!m_.qobj.empty() && !levels.back().has_obj0)
            return c_.fail(8,
                           "the quadratic objective 0 must be in the last priority level of a "
                           "multi-objective solve (quadratic level constraints are not supported)");
        auto t0 = std::chrono::steady_clock::now();
        Results r;
        // The old basis is carried over so that a solve which stores no basis of its own, such as
        // one with several levels, does not lose it.
        r.hcolbasis = p_.results.hcolbasis;
        r.hrowbasis = p_.results.hrowbasis;
        r.optimizetypeused = (mip_ && !relax_) ? 1 : 0;
        HModel hm;
        build_hmodel(m_, relax_, hm);
        int rc = hm.ncol == 0 ? solve_trivial(hm, levels, r) : solve_levels(hm, levels, r);
        if (rc) return rc;
        r.time = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        finish(r);
        p_.results = std::move(r);
        return 0;
    }

  private:
    // With no columns each level's objective is just its constant, and all levels share the one
    // feasibility verdict.
    int solve_trivial(const HModel &hm, const std::vector<Level> &levels, Results &r) {
        solve_without_columns(m_, hm, p_.params.dval[size_t(param_index(ZLVO_FEASTOL))], r);
        for (const Level &l : levels) {
            std::vector<double> cost;
            double k = 0, qs = 0;
            level_objective(m_, l, cost, k, qs);
            Results::Level lv;
            lv.lpstatus = r.lpstatus, lv.solstatus = r.solstatus, lv.solvestatus = r.solvestatus;
            lv.objval = lv.lpobjval = lv.mipobjval = r.solavail ? k : 0.0;
            r.levels.push_back(lv);
        }
        StatusMap s = map_highs_status(
            r.solavail ? kHighsModelStatusOptimal : kHighsModelStatusInfeasible, true, false, 0);
        // This value survives only for a true MIP solve; finish sets mipstatus anew whenever
        // relax_ is true.
        r.mipstatus = s.mipstatus;
        return 0;
    }

    // All levels run in one HiGHS session. The first level passes the model; later ones replace
    // the costs and keep the rows that add_level_row appended. The status fields of the result
    // come from the last level that ran, while iterations and nodes are summed over the levels.
    int solve_levels(HModel &hm, const std::vector<Level> &levels, Results &r) {
        HighsSession s(p_);
        void *h = s.h();
        if (relax_) s.set_algorithm(alg_);
        std::string err;
        const int presolve = int(p_.params.ival[size_t(param_index(ZLVO_PRESOLVE))]);
        bool have_sol = false, took = false;
        StatusMap last{};
        // Unscaled objective-0 Hessian (levels scale it by the objective's weight).
        const std::vector<int> qs0 = hm.qstart, qi0 = hm.qindex;
        // These copies must be taken before the first level, which scales hm.qvalue in place and
        // then releases the arrays. The last level may need the unscaled values again, and the
        // error branch below asks q0 whether the model is quadratic.
        const std::vector<double> q0 = hm.qvalue;
        for (size_t li = 0; li < levels.size(); ++li) {
            const Level &l = levels[li];
            double constant = 0.0, qscale = 0.0;
            std::vector<double> cost;
            level_objective(m_, l, cost, constant, qscale);
            if (li == 0) {
                hm.cost = cost;
                hm.offset = constant;
                for (double &v : hm.qvalue) v *= qscale;
                // With scale 0 the quadratic part plays no role in this level, so no Hessian is
                // passed at all instead of one full of zeros.
                if (qscale == 0.0) hm.qstart.clear(), hm.qindex.clear(), hm.qvalue.clear();
                if (int rc = pass_hmodel(h, hm, err)) return c_.fail_str(rc, err);
                release_arrays(hm);  // HiGHS holds its own copy now
                warm_start(h, levels.size());
            } else {
                // The vector covers all columns, zeros included, so nothing of the previous
                // level's objective remains.
                Highs_changeColsCostByRange(h, 0, hm.ncol - 1, cost.data());
                Highs_changeObjectiveOffset(h, constant);
                // run() has made sure that a quadratic objective sits in the last level. No
                // earlier level of a multi-level solve has passed a Hessian, so there is none to
                // remove.
                if (l.has_obj0 && !m_.qobj.empty()) {
                    std::vector<double> qv = q0;
                    for (double &v : qv) v *= qscale;
                    Highs_passHessian(h, hm.ncol, int(qv.size()), kHighsHessianFormatTriangular,
                                      qs0.data(), qi0.data(), qv.data());
                }
            }
            int st = s.run();
            int ms = Highs_getModelStatus(h);
            if (ms == kHighsModelStatusUnboundedOrInfeasible && presolve) {
                // Presolve cannot tell these apart; the solver without it can.
                Highs_setStringOptionValue(h, "presolve", "off");
                st = s.run();
                ms = Highs_getModelStatus(h);
                // The session goes on to further levels, which should run with presolve again.
                Highs_setStringOptionValue(h, "presolve", "on");
            }
            if (st == kHighsStatusError && ms == kHighsModelStatusNotset) {
                if (!q0.empty())
                    return c_.fail(8,
                                   "the quadratic objective is not convex: HiGHS solves convex "
                                   "quadratic programs only");
                return c_.fail(1, "HiGHS could not solve the problem (see the messages)");
            }
            int pstat = info_int(h, "primal_solution_status");
            bool primal = pstat == kHighsSolutionStatusFeasible;
            last = map_highs_status(ms, mip_ && !relax_, primal,
                                    p_.interrupt_reason.load(std::memory_order_relaxed));
            Results::Level lv;
            lv.lpstatus = last.lpstatus, lv.mipstatus = last.mipstatus;
            lv.solstatus = last.solstatus, lv.solvestatus = last.solvestatus;
            lv.simplexiter = info_int(h, "simplex_iteration_count");
            lv.bariter = info_int(h, "ipm_iteration_count");
            // HiGHS can report a negative node count when no tree search took place; clamping
            // keeps it from lowering the sum.
            lv.nodes = std::max<int64_t>(0, info_int64(h, "mip_node_count"));
            double obj = primal ? Highs_getObjectiveValue(h) : 0.0;
            lv.objval = lv.lpobjval = lv.mipobjval = obj;
            lv.bestbound = mip_ && !relax_ ? info_dbl(h, "mip_dual_bound") : obj;
            r.simplexiter += lv.simplexiter, r.bariter += lv.bariter, r.nodes += lv.nodes;
            r.bestbound = lv.bestbound;
            r.levels.push_back(lv);
            took = primal && (last.solstatus == 1 || last.solstatus == 2);
            if (took) {
                have_sol = true;
                take_solution(h, ms == kHighsModelStatusOptimal, r);
                // With several levels the session holds extra rows, so its basis would not match
                // the model's row count.
                if (levels.size() == 1) keep_basis(h, r);
            }
            // The next level's row is built around this level's optimum, so without a proven
            // optimum the sequence ends here.
            if (ms != kHighsModelStatusOptimal) break;
            if (li + 1 < levels.size()) add_level_row(h, hm.ncol, cost, constant, obj, l);
        }
        r.lpstatus = last.lpstatus, r.mipstatus = last.mipstatus, r.solvestatus = last.solvestatus;
        r.solstatus = last.solstatus, r.stopreason = last.stopreason;
        // For example, level 1 is optimal and level 2 hits a limit before finding a point: x still
        // holds level 1's solution, while lpstatus and stopreason describe level 2.
        if (have_sol && !took) {
            // A later level failed: the earlier levels' solution stands, as feasible.
            r.solstatus = 2;
            r.solavail = 2;
            if (r.dualavail) r.dualavail = 2;
            if (mip_ && !relax_) r.mipstatus = 4;
        }
        return 0;
    }

    // The previous LP basis is the warm start when it still fits the model.
    void warm_start(void *h, size_t nlevels) {
        if (!relax_ || nlevels != 1) return;
        const Results &old = p_.results;
        // Only the sizes are compared. A basis saved for 3 rows is skipped once the model has 4.
        if (int(old.hcolbasis.size()) != m_.ncols() || int(old.hrowbasis.size()) != m_.nrows())
            return;
        Highs_setBasis(h, old.hcolbasis.data(), old.hrowbasis.data());
    }

    // The basis is cleared first, so if none is valid the result holds no basis rather than the
    // one carried over by run(). HiGHS writes one entry per row it holds, so the buffers fit only
    // while no level rows have been added.
    void keep_basis(void *h, Results &r) {
        r.hcolbasis.clear(), r.hrowbasis.clear();
        if (!relax_ || info_int(h, "basis_validity") != kHighsBasisValidityValid) return;
        std::vector<int> cb(size_t(m_.ncols())), rb(size_t(m_.nrows()));
        if (Highs_getBasis(h, cb.data(), rb.data()) == kHighsStatusError) return;
        r.hcolbasis = std::move(cb);
        r.hrowbasis = std::move(rb);
    }

    void take_solution(void *h, bool optimal, Results &r) {
        const int n = m_.ncols(), nr = m_.nrows();
        // HiGHS fills row activities and duals for the level rows too, so these two buffers must
        // use its own row count and not the model's.
        const int hr = Highs_getNumRow(h);  // the model rows plus level rows
        std::vector<double> x(static_cast<size_t>(n)), dj(static_cast<size_t>(n)),
            act(static_cast<size_t>(hr)), y(static_cast<size_t>(hr));
        Highs_getSolution(h, x.data(), dj.data(), act.data(), y.data());
        r.solavail = optimal ? 1 : 2;
        r.x = std::move(x);
        r.slack.resize(size_t(nr));
        for (int i = 0; i < nr; ++i) r.slack[size_t(i)] = m_.rhs[size_t(i)] - act[size_t(i)];
        // An earlier level may have left duals behind; they must not be paired with the new x.
        r.dualavail = 0;
        r.duals.clear(), r.djs.clear();
        if (relax_ && info_int(h, "dual_solution_status") == kHighsSolutionStatusFeasible) {
            r.dualavail = r.solavail;
            // Level rows are appended after the model's rows, so cutting the tail leaves the duals
            // of the model rows.
            y.resize(size_t(nr));
            r.duals = std::move(y);
            r.djs = std::move(dj);
        }
    }

    // Holds the level's objective within its tolerance of the optimum just found.
    void add_level_row(void *h, int n, const std::vector<double> &cost, double constant, double opt,
                       const Level &l) {
        // With optimum 200, abstol 1 and reltol 0.01, the tolerance is max(1, 2) = 2.
        double tol = std::max(l.abstol, l.reltol * std::fabs(opt));
        tol = std::max(tol, 1e-9 * (1.0 + std::fabs(opt)));  // rounding of the optimum
        // The optimum includes the objective's constant but the row holds only the linear part.
        // With optimum 200, constant 50 and tolerance 2, a minimization gets the row cost*x <=
        // 152.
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
        Highs_addRow(h, lo, up, int(idx.size()), idx.data(), val.data());
    }

    // Fills the values derived from objective 0 and settles which of the LP and MIP statuses
    // apply. For a continuous solve the best bound equals the objective value. The objectives of
    // the separate levels remain in r.levels.
    void finish(Results &r) {
        double obj = r.solavail ? objective0_value(m_, r.x) : 0.0;
        if (relax_) r.lpobjval = obj;
        if (mip_ && !relax_) r.mipobjval = obj;
        if (!mip_ || relax_) r.bestbound = obj;
        r.objval = obj;
        if (relax_ && has_entities_) {
            r.mipstatus = r.lpstatus == 1 ? 2 : 1;  // relaxation solved (or not)
        } else if (relax_ && !want_mipstatus_) {
            r.mipstatus = 0;
        } else if (relax_) {
            // A MIP solve of a model without entities is its LP solve.
            r.mipstatus = map_highs_status(r.lpstatus == 1   ? kHighsModelStatusOptimal
                                           : r.lpstatus == 2 ? kHighsModelStatusInfeasible
                                           : r.lpstatus == 5 ? kHighsModelStatusUnbounded
                                                             : kHighsModelStatusTimeLimit,
                                           true, r.solavail != 0, 0)
                              .mipstatus;
        }
        if (mip_ && !relax_) r.lpstatus = 0;
    }

    ProbCall &c_;
    zo_prob_struct &p_;
    // A reference into the problem, not a copy, so the model must not change while the solver
    // runs.
    const Model &m_;
    bool mip_ = false, relax_ = true, want_mipstatus_ = false, has_entities_ = false;
    char alg_ = 0;
};

// Common body of the three optimize calls. Flags are parsed before the Solver is built, so a bad
// flag string returns without touching the stored results.
int solve(ProbCall &c, Kind kind, const char *flags, const char *allowed, int *solvestatus,
          int *solstatus) {
    if (c.rc()) return c.rc();
    zo_prob_struct &p = c.data();
    // Clears a stop request left from before this call, which would otherwise be taken for an
    // interruption of the new solve.
    p.interrupt_reason.store(0);
    // Declared before the signal guard and hence destroyed after it, so the flush message goes out
    // once the guard is gone.
    FlushAtEnd flush{p};
    SigintGuard sigint(&p.interrupt_reason);
    Flags f;
    if (int rc = parse_flags(c, flags, allowed, f)) return rc;
    int rc;
    try {
        Solver s(c, kind, f);
        rc = s.run();
    } catch (const std::bad_alloc &) {
        return c.fail(6, "out of memory");
    }
    // A Ctrl-C that came after the solve's last poll stopped nothing: it is passed on, not lost.
    if (p.interrupt_reason.exchange(0) == ZLVO_STOP_CTRLC &&
        (rc != 0 || p.results.stopreason != ZLVO_STOP_CTRLC))
        sigint.pass_on();
    if (rc) return rc;
    // The status outputs are optional and are written only on success.
    if (solvestatus) *solvestatus = p.results.solvestatus;
    if (solstatus) *solstatus = p.results.solstatus;
    return 0;
}

// Count-then-fill getter of one solution vector.
int get_vector(ZLVOprob prob, const char *fn, int *status, double *out, int first, int last,
               bool rows, bool dual) {
    ProbCall c(prob, fn, Access::Pure);
    if (c.rc()) return c.rc();
    const Model &m = c.model();
    const Results &r = c.data().results;
    const int count = rows ? m.nrows() : m.ncols();
    std::string err;
    if (int rc = Model::check_range(first, last, count, rows ? "row" : "column", err))
        return c.fail_str(rc, err);
    const std::vector<double> &v = rows ? (dual ? r.duals : r.slack) : (dual ? r.djs : r.x);
    int avail = dual ? r.dualavail : r.solavail;
    // No vector for the current dimensions is not an error: the call returns 0 with status 0 and
    // leaves the output array untouched. This covers duals after a MIP solve, for which none are
    // stored.
    if (avail == 0 || int(v.size()) != count) {
        if (status) *status = 0;
        return 0;
    }
    if (status) *status = avail;
    // The range includes both ends, so 2..4 copies three values. A null array asks for the status
    // alone, and last < first copies nothing.
    if (out && last >= first) std::copy(v.begin() + first, v.begin() + last + 1, out);
    return 0;
}

}  // namespace
}  // namespace zlvo

using namespace zlvo;

extern "C" {

int ZLVOoptimize(ZLVOprob prob, const char *flags, int *solvestatus, int *solstatus) {
    ProbCall c(prob, "ZLVOoptimize", Access::CallOut);
    return solve(c, Kind::Auto, flags, "bpdnlsxgc", solvestatus, solstatus);
}

// Integer entities and sets are ignored here. The outcome is read from the stored results, as no
// status outputs are passed.
int ZLVOlpoptimize(ZLVOprob prob, const char *flags) {
    ProbCall c(prob, "ZLVOlpoptimize", Access::CallOut);
    return solve(c, Kind::LP, flags, "bpdn", nullptr, nullptr);
}

int ZLVOmipoptimize(ZLVOprob prob, const char *flags) {
    ProbCall c(prob, "ZLVOmipoptimize", Access::CallOut);
    return solve(c, Kind::MIP, flags, "bpdnl", nullptr, nullptr);
}

int ZLVOgetsolution(ZLVOprob prob, int *status, double *x, int first, int last) {
    return get_vector(prob, "ZLVOgetsolution", status, x, first, last, false, false);
}

int ZLVOgetslacks(ZLVOprob prob, int *status, double *slacks, int first, int last) {
    return get_vector(prob, "ZLVOgetslacks", status, slacks, first, last, true, false);
}

int ZLVOgetduals(ZLVOprob prob, int *status, double *duals, int first, int last) {
    return get_vector(prob, "ZLVOgetduals", status, duals, first, last, true, true);
}

int ZLVOgetredcosts(ZLVOprob prob, int *status, double *djs, int first, int last) {
    return get_vector(prob, "ZLVOgetredcosts", status, djs, first, last, false, true);
}

}  // extern "C"
