// Weighted infeasibility repair: the elastic copy of the model (every relaxable side and
// bound violable at 1/preference per unit, within its limit) solved for the least total
// penalty; then, unless the second phase is skipped, the problem's own objective over the
// relaxed model with the penalty held within (1 + delta) of that least value. The relaxed
// solution becomes the problem's current solution; the model is unchanged.
#include <cmath>
#include <cstring>

#include "analysis/analysis.h"
#include "solve/solver.h"

namespace zlvo {
namespace {

// Repair statuses: relaxed optimum, relaxation infeasible, unbounded, not optimal for the
// problem's objective, error, numerical trouble, analysis done but the relaxation feasible.
constexpr int kRepairOptimal = 0, kRepairInfeasible = 1, kRepairUnbounded = 2,
              kRepairNotOptimal = 3, kRepairError = 4, kRepairNumerical = 5,
              kRepairAnalysedFeasible = 6;
// Headroom on the least penalty in the second phase (rounding of the first optimum).
constexpr double kPenaltySlack = 1e-9;

int repair_status(EngineStatus s) {
    switch (s) {
        case EngineStatus::Optimal:
        case EngineStatus::Empty:
            return kRepairOptimal;
        case EngineStatus::Infeasible:
        case EngineStatus::UnboundedOrInfeasible:
            return kRepairInfeasible;
        case EngineStatus::Unbounded:
            return kRepairUnbounded;
        case EngineStatus::Failed:
        case EngineStatus::NotSet:
            return kRepairError;
        default:
            return kRepairNotOptimal;
    }
}

void relax_side(Relaxation &r, ItemKind k, int i, const double *pref, const double *lim,
                bool reciprocal) {
    const size_t s = size_t(i);
    const double w = pref ? pref[s] : 0.0;
    if (!(w > 0.0)) return;  // 0 (or nothing given): not relaxable
    r.state[int(k)][s] = ItemState::Elastic;
    r.penalty[int(k)][s] = reciprocal ? 1.0 / w : w;
    r.limit[int(k)][s] = lim ? lim[s] : HUGE_VAL;
}

// The relaxed solution as the problem's current one.
void keep_solution(zo_prob_struct &p, const RelaxedRun &run) {
    const Model &m = p.model;
    Results &r = p.results;
    r.x = run.x;
    r.slack.assign(size_t(m.nrows()), 0.0);
    for (int i = 0; i < m.nrows(); ++i) {
        double act = 0.0;
        const RowView a = m.rowlin[size_t(i)];
        for (size_t k = 0; k < a.idx.size(); ++k) act += a.val[k] * run.x[size_t(a.idx[k])];
        r.slack[size_t(i)] = m.rhs[size_t(i)] - act;
    }
    r.duals.clear(), r.djs.clear();
    r.solavail = ZLVO_SOLSTATUS_OPTIMAL;
    r.dualavail = 0;
    r.solstatus = ZLVO_SOLSTATUS_OPTIMAL;
    r.lpstatus = ZLVO_LP_OPTIMAL;
    r.solvestatus = ZLVO_SOLVESTATUS_COMPLETED;
    double obj = m.objs[0].constant;
    for (size_t j = 0; j < run.x.size() && j < m.objs[0].coef.size(); ++j)
        obj += m.objs[0].coef[j] * run.x[j];
    r.objval = r.lpobjval = obj;
}

}  // namespace

int repair_algorithm(const char *flags, Algorithm &alg, std::string &err) {
    alg = Algorithm::Automatic;
    if (!flags) return ZLVO_OK;
    for (const char *s = flags; *s; ++s) {
        if (*s == ' ') continue;
        if (!strchr("bpdn", *s))
            return failf(err, ZLVO_RC_INVALID, "unknown flag '%c' in \"%s\" (allowed: \"bpdn\")",
                         *s, flags);
        // No network simplex: its dual is the closest.
        alg = *s == 'n' ? Algorithm::Dual : Algorithm(*s);
    }
    return ZLVO_OK;
}

int repair(zo_prob_struct &p, const RepairRequest &rq, int *status, std::string &err) {
    if (!strchr("oxfnia", rq.phase2) || rq.phase2 == '\0')
        return failf(err, ZLVO_RC_INVALID, "phase2 '%c' is not one of o, x, f, n, i, a", rq.phase2);
    if (!(rq.delta >= 0.0)) return failf(err, ZLVO_RC_INVALID, "delta %g is negative", rq.delta);
    const Model &m = p.model;
    if (m.nqrows() > 0) return failf(err, ZLVO_RC_UNSUPPORTED, "quadratic rows cannot be repaired");
    p.interrupt_reason.store(0);
    SigintGuard sigint(&p.interrupt_reason);
    Relaxation r(m, ItemState::Hard);
    for (int i = 0; i < m.nrows(); ++i) {
        relax_side(r, ItemKind::RowUp, i, rq.lepref, rq.lerelax, rq.reciprocal);
        relax_side(r, ItemKind::RowLo, i, rq.gepref, rq.gerelax, rq.reciprocal);
    }
    for (int j = 0; j < m.ncols(); ++j) {
        double lo, up;
        col_bounds(m, j, lo, up);
        if (lo > -HUGE_VAL) relax_side(r, ItemKind::ColLb, j, rq.lbpref, rq.lbrelax, rq.reciprocal);
        if (up < HUGE_VAL) relax_side(r, ItemKind::ColUb, j, rq.ubpref, rq.ubrelax, rq.reciprocal);
    }
    const bool relax = m.nmipents() == 0;
    RelaxedRun first;
    {
        QuietRuns quiet(p);
        if (int rc = run_relaxed(p, r, relax, 0, 0.0, first, err, rq.alg)) return rc;
    }
    int st = repair_status(first.status);
    if (st == kRepairInfeasible && (rq.phase2 == 'i' || rq.phase2 == 'a')) {
        int iis_status = 0;
        if (int rc = rq.phase2 == 'i' ? iis_first(p, 1, &iis_status, err) : iis_all(p, err))
            return rc;
    }
    if (st != kRepairOptimal) {
        *status = st;
        p.interrupt_reason.store(0);
        return ZLVO_OK;
    }
    if (rq.phase2 == 'i' || rq.phase2 == 'a') st = kRepairAnalysedFeasible;
    RelaxedRun chosen = first;
    const double least = first.objval;
    if (rq.phase2 == 'o' || rq.phase2 == 'x' || rq.phase2 == 'n') {
        const int sense = rq.phase2 == 'o' ? m.sense : rq.phase2 == 'x' ? -1 : 1;
        const double bound = least * (1.0 + rq.delta) + kPenaltySlack * (1.0 + std::fabs(least));
        RelaxedRun second;
        {
            QuietRuns quiet(p);
            if (int rc = run_relaxed(p, r, relax, sense, bound, second, err, rq.alg)) return rc;
        }
        const int st2 = repair_status(second.status);
        if (st2 == kRepairOptimal)
            chosen = second;
        else
            st = st2 == kRepairInfeasible ? kRepairNumerical : st2;
    }
    keep_solution(p, chosen);
    emit_message(p, 0, ZLVO_MSG_INFO,
                 format("Infeasibility repair: least weighted relaxation %.10g", least));
    emit_flush(p);
    *status = st;
    p.interrupt_reason.store(0);
    return ZLVO_OK;
}

}  // namespace zlvo
