// ZLVOstrongbranchcb: strong branching with a callback after each candidate's LP.
//
// The relaxation is solved once; each candidate then changes one column's bounds and is
// reoptimised by dual simplex from the optimal basis within the iteration limit, and the
// callback sees that LP (callback-time getters) through a callback handle.
#include <algorithm>
#include <cmath>

#include "callbacks/cb_events.h"
#include "solve/solver.h"

using namespace zlvo;

namespace {

// Column col takes val as its lower bound ('L'), its upper bound ('U') or both ('B'). The entry
// point checks col and type before building one, so strongbranch indexes the bounds without a
// range check.
struct Candidate {
    int col;
    char type;
    double val;
};

// Solves the relaxation under the first objective alone, then one changed LP per candidate,
// filling objval[k] and status[k]. A model the engine does not support or cannot load ends the
// call with that code; an interrupt ends the loop early but still returns ZLVO_OK.
int strongbranch(zo_prob_struct &p, const std::vector<Candidate> &cands, int iterlim,
                 double *objval, int *status, ZLVOstrongbranchcb_fn cb, void *entry,
                 std::string &err) {
    const Model &m = p.model;
    if (int rc = lp_engine_supports(m, true, err)) return rc;
    // A reason left from an earlier call would end the candidate loop at once.
    p.interrupt_reason.store(0);
    SigintGuard sigint(&p.interrupt_reason);
    std::unique_ptr<LpEngine> e = make_lp_engine(p);
    std::vector<double> cost(size_t(m.ncols()), 0.0);
    const Objective &o = m.objs[0];
    // Columns past the end of the coefficients cost 0: with 3 columns and coefficients {2, 5},
    // cost is {2, 5, 0}.
    for (size_t j = 0; j < cost.size() && j < o.coef.size(); ++j) cost[j] = o.coef[j];
    if (int rc = e->load(m, true, cost, o.constant, 0.0, err)) return rc;
    e->set_algorithm(Algorithm::Dual);
    RunReport base = e->run();
    std::vector<int> cstat, rstat;
    const bool have_basis = e->basis(cstat, rstat);
    (void)base;
    std::vector<double> x, dj, act, dual, slack(size_t(m.nrows()));
    for (size_t k = 0; k < cands.size(); ++k) {
        // After an interrupt, the entries of objval and status from k on keep what the caller had
        // in them.
        if (p.interrupt_reason.load() != 0) break;
        // Fresh copies of the model's bounds undo the previous candidate's change. For a column in
        // [0, 10] and val 4, 'L' gives [4, 10], 'U' gives [0, 4] and 'B' fixes it at 4.
        std::vector<double> lo = m.lb, up = m.ub;
        const Candidate &c = cands[k];
        if (c.type == 'L' || c.type == 'B') lo[size_t(c.col)] = c.val;
        if (c.type == 'U' || c.type == 'B') up[size_t(c.col)] = c.val;
        e->set_col_bounds(lo, up);
        // Going back to the relaxation's basis keeps a candidate's result within iterlim from
        // depending on where the one before it stopped.
        if (have_basis) e->set_basis(cstat, rstat);
        // Set after the relaxation's run, so that iterlim limits the candidates' LPs and not the
        // first solve.
        e->set_iteration_limit(iterlim);
        RunReport r = e->run();
        StatusMap s = map_engine_status(r.status, false, r.primal_feasible, 0);
        status[k] = s.lpstatus;
        objval[k] = r.objval;
        if (!cb) continue;
        e->solution(x, dj, act, dual);
        for (int i = 0; i < m.nrows(); ++i) slack[size_t(i)] = m.rhs[size_t(i)] - act[size_t(i)];
        // The context points into vectors that the next candidate reuses, so its arrays describe
        // this LP only during the callback.
        CbContext ctx;
        ctx.x = x.data();
        ctx.xstatus = r.primal_feasible ? ZLVO_SOLSTATUS_FEASIBLE : 0;
        ctx.slacks = slack.data();
        ctx.duals = dual.data();
        ctx.djs = dj.data();
        ctx.dualstatus = r.dual_feasible ? ZLVO_SOLSTATUS_FEASIBLE : 0;
        CbHandle h(p, &ctx);
        cb(h.get(), entry, int(k));
    }
    e->flush_log();
    p.interrupt_reason.store(0);
    return ZLVO_OK;
}

}  // namespace

extern "C" int ZLVOstrongbranchcb_witharraysizes(ZLVOprob prob, int nbnds, int *colind,
                                                 int64_t colind_n, char *bndtype,
                                                 int64_t bndtype_n, double *bndval,
                                                 int64_t bndval_n, int iterlim, double *objval,
                                                 int64_t objval_n, int *status, int64_t status_n,
                                                 ZLVOstrongbranchcb_fn cb, void *entry) {
    ProbCall c(prob, "ZLVOstrongbranchcb", Access::CallOut);
    if (c.rc()) return c.rc();
    if (nbnds < 0) return c.fail(ZLVO_RC_INVALID, "negative number of candidates %d", nbnds);
    // With no candidates the arrays may be null; the relaxation is still solved.
    if (nbnds > 0 && (!colind || !bndtype || !bndval || !objval || !status ||
                      colind_n < nbnds || bndtype_n < nbnds || bndval_n < nbnds ||
                      objval_n < nbnds || status_n < nbnds))
        return c.fail(ZLVO_RC_INVALID, "colind, bndtype, bndval, objval and status need %d entries",
                      nbnds);
    const int ncols = c.model().ncols();
    std::vector<Candidate> cands;
    for (int k = 0; k < nbnds; ++k) {
        if (colind[k] < 0 || colind[k] >= ncols)
            return c.fail(ZLVO_RC_RANGE, "candidate %d: column %d out of range 0..%d", k, colind[k],
                          ncols - 1);
        if (bndtype[k] != 'L' && bndtype[k] != 'U' && bndtype[k] != 'B')
            return c.fail(ZLVO_RC_INVALID, "candidate %d: bound type '%c' (L, U or B)", k,
                          bndtype[k]);
        if (std::isnan(bndval[k]))
            return c.fail(ZLVO_RC_INVALID, "candidate %d: bound value is NaN", k);
        cands.push_back({colind[k], bndtype[k], bndval[k]});
    }
    std::string err;
    try {
        return c.check(strongbranch(c.data(), cands, iterlim, objval, status, cb, entry, err), err);
    } catch (const std::bad_alloc &) {
        return c.fail(ZLVO_RC_NOMEM, "out of memory");
    }
}
