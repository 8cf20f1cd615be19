// MIP solves on the node engine: its outcome as the results of the last solve.
#include "solve/node_solve.h"

#include <cmath>

#include "callbacks/cb_events.h"
#include "engine/node/node_engine.h"

namespace zlvo {

// A nonzero return leaves r untouched. Once the engine returns 0, any outcome counts as success,
// including one with no solution, so callers must read the statuses in r rather than the return
// code. When m is a working model from reformulate, x and slack also cover its added columns and
// rows until trim_results cuts them.
int solve_on_node_engine(zo_prob_struct &p, const Model &m, const std::vector<double> &cost,
                         double constant, Results &r, std::string &err) {
    NodeResult nr;
    if (int rc = node_engine_solve(p, m, cost, constant, nr, err)) return rc;
    StatusMap s = map_engine_status(nr.status, true, nr.has_incumbent,
                                    p.interrupt_reason.load(std::memory_order_relaxed));
    Results::Level lv;
    lv.lpstatus = s.lpstatus, lv.mipstatus = s.mipstatus;
    lv.solstatus = s.solstatus, lv.solvestatus = s.solvestatus;
    lv.simplexiter = nr.lpiter;
    lv.nodes = nr.nodes;
    // Without an incumbent the objective fields hold 0.0, which is also a possible objective
    // value, so solstatus has to be checked first.
    lv.objval = lv.lpobjval = lv.mipobjval = nr.has_incumbent ? nr.objval : 0.0;
    lv.bestbound = nr.bound;
    r.levels.push_back(lv);
    // Iterations and nodes add to what r already holds, and the level is appended, while the
    // statuses and bound are overwritten.
    r.simplexiter += nr.lpiter, r.nodes += nr.nodes;
    r.bestbound = nr.bound;
    r.lpstatus = s.lpstatus, r.mipstatus = s.mipstatus, r.solvestatus = s.solvestatus;
    r.solstatus = s.solstatus, r.stopreason = s.stopreason;
    if (nr.has_incumbent) {
        r.solavail = nr.status == EngineStatus::Optimal ? ZLVO_SOLSTATUS_OPTIMAL
                                                        : ZLVO_SOLSTATUS_FEASIBLE;
        // The slack loop reads r.x, so this move must come before it; nr.x is not usable
        // afterwards.
        r.x = std::move(nr.x);
        const int nrows = m.nrows();
        r.slack.assign(size_t(nrows), 0.0);
        for (int i = 0; i < nrows; ++i) {
            double act = 0.0;
            const RowView row = m.rowlin[size_t(i)];
            for (size_t k = 0; k < row.idx.size(); ++k)
                act += row.val[k] * r.x[size_t(row.idx[k])];
            // The sign follows rhs - activity for all row types: a satisfied 'L' row with rhs 10
            // and activity 7 gives 3, a satisfied 'G' row with rhs 2 and activity 5 gives -3.
            r.slack[size_t(i)] = m.rhs[size_t(i)] - act;
        }
    }
    return ZLVO_OK;
}

namespace {

// An empty column list means that the values are given by position, from column 0 on.
bool is_full(const Model &m, const MipStart &s) {
    return s.cols.empty() || int(s.cols.size()) >= m.ncols();
}

// True when the start's values break the model: a value outside its column's bounds or a
// fractional value of an integer column, or, for a full start, a linear row it violates (rows
// with quadratic parts and indicator rows are left to the engine).
bool breaks_model(const Model &m, const MipStart &s, double feastol, double miptol) {
    const int n = m.ncols();
    std::vector<double> x(size_t(n), 0.0);
    for (size_t k = 0; k < s.vals.size(); ++k) {
        const int j = s.cols.empty() ? int(k) : s.cols[k];
        if (j < 0 || j >= n) continue;
        const double v = s.vals[k];
        const size_t c = size_t(j);
        // This test must come first: comparisons with NaN are false, so a NaN would pass the bound
        // and integrality tests below.
        if (!std::isfinite(v)) return true;
        const char t = m.ctype[c];
        // Column types other than these three, such as the partially integer 'P', skip both tests
        // and only need a finite value.
        if ((t == 'C' || t == 'I' || t == 'B') && (v < m.lb[c] - feastol || v > m.ub[c] + feastol))
            return true;
        if ((t == 'I' || t == 'B') && std::fabs(v - std::round(v)) > miptol) return true;
        x[c] = v;
    }
    // Columns the start does not name are still 0 in x, so row activities would mean nothing for a
    // partial start.
    if (!is_full(m, s)) return false;
    for (int i = 0; i < m.nrows(); ++i) {
        const size_t r = size_t(i);
        if (!m.rowq[r].empty() || m.inds[r].col >= 0) continue;
        double act = 0.0;
        const RowView row = m.rowlin[r];
        for (size_t k = 0; k < row.idx.size(); ++k) act += row.val[k] * x[size_t(row.idx[k])];
        const double b = m.rhs[r];
        // For a range row rhs is the upper end: rhs 10 and rng 4 accept activities from 6 to 10,
        // widened by feastol. Other types, such as free 'N' rows, accept anything.
        const bool ok = m.rtype[r] == 'L'   ? act <= b + feastol
                        : m.rtype[r] == 'G' ? act >= b - feastol
                        : m.rtype[r] == 'E' ? std::fabs(act - b) <= feastol
                        : m.rtype[r] == 'R' ? act <= b + feastol && act >= b - m.rng[r] - feastol
                                            : true;
        if (!ok) return true;
    }
    return false;
}

double start_objective(const Model &m, const MipStart &s) {
    const std::vector<double> &c = m.objs[0].coef;
    double v = 0.0;
    for (size_t k = 0; k < s.vals.size(); ++k) {
        const size_t j = s.cols.empty() ? k : size_t(s.cols[k]);
        if (j < c.size()) v += c[j] * s.vals[k];
    }
    // Multiplying by the sense lets the caller keep the smallest value in either direction: with
    // sense -1, objectives 12 and 10 become -12 and -10, and 12 wins.
    return m.sense * v;
}

}  // namespace

void take_mip_starts(zo_prob_struct &p,
                     const std::function<StartStatus(const MipStart &, bool full)> &take) {
    const Model &m = p.model;
    const auto &starts = m.guidance.mipstarts;
    if (starts.empty()) return;
    const double feastol = p.params.dval[size_t(param_index(ZLVO_FEASTOL))];
    const double miptol = p.params.dval[size_t(param_index(ZLVO_MIPTOL))];
    // This default survives only for partial starts that were passed over while take was set.
    std::vector<int> status(starts.size(), kStartDropped);
    // The engine takes one start: the best full one that fits the model, else the latest
    // partial one, completed first.
    int best_full = -1, last_partial = -1;
    double best = HUGE_VAL;
    for (size_t k = 0; k < starts.size(); ++k) {
        if (breaks_model(m, starts[k], feastol, miptol)) {
            status[k] = kStartInfeasible;
        } else if (is_full(m, starts[k])) {
            const double v = start_objective(m, starts[k]);
            // The strict comparison keeps the earlier of two equally good full starts.
            if (best_full < 0 || v < best) best_full = int(k), best = v;
        } else {
            last_partial = int(k);
        }
    }
    const int chosen = best_full >= 0 ? best_full : last_partial;
    const StartStatus outcome = chosen >= 0 && take
                                    ? take(starts[size_t(chosen)], best_full >= 0)
                                    : kStartNotTaken;
    for (size_t k = 0; k < starts.size(); ++k) {
        if (status[k] == kStartInfeasible) continue;
        // Full starts share the outcome of the chosen one, and anything but acceptance is reported
        // as not taken. Minimising with full starts A (12) and B (10) and a partial C, B is passed
        // on; if it is accepted, A and B both report accepted and C stays dropped.
        if (best_full >= 0 && is_full(m, starts[k]))
            status[k] = outcome == kStartAccepted ? kStartAccepted : kStartNotTaken;
        else if (int(k) == chosen)
            status[k] = outcome;
        else if (!take)
            status[k] = kStartNotTaken;
    }
    for (size_t k = 0; k < starts.size(); ++k) {
        // The copy keeps the text behind name.c_str() valid while user callbacks run.
        const std::string name = starts[k].name;
        const int st = status[k];
        cb_fire(p, kCb_usersolnotify, nullptr, [&](void *fn, zo_prob_struct *h, void *u) {
            reinterpret_cast<ZLVOcb_usersolnotify>(fn)(h, u, name.c_str(), st);
        });
    }
}

}  // namespace zlvo
