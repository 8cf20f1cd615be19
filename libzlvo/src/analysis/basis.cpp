// Analysis at the basis of the last LP solve: the LP is loaded into a fresh engine with
// that basis as warm start, so the run ends at once with the basis factored; ranging and
// basis solves are then the engine's. The basis matrix B holds, at each basis position,
// the column of [A I] of the basic variable there (the pivot order).
#include <algorithm>
#include <cmath>

#include "analysis/analysis.h"
#include "solve/solver.h"

namespace zlvo {
namespace {

// Norms of the condition estimate.
constexpr int kNormInf = 0, kNormOne = 1, kNormFrobenius = 2;
// A bound moved this far (relative) past the end of its range lies outside it.
constexpr double kPastRange = 1e-6;

// A NaN fails the comparison and so counts as not finite, as does any magnitude of ZLVO_INFINITY
// or more.
bool finite(double v) {
    return std::fabs(v) < ZLVO_INFINITY && !std::isinf(v);
}
// Engine ranges may carry IEEE infinities; callers get the library's own infinity of the same sign
// instead, and finite values unchanged.
double lib_value(double v) {
    return finite(v) ? v : (v < 0 ? -ZLVO_INFINITY : ZLVO_INFINITY);
}

// The basis columns as sparse vectors over the rows.
std::vector<SparseVec> basis_columns(const Model &m, const std::vector<int> &basic) {
    const int nr = m.nrows();
    // Maps a column to its basis position, -1 for a nonbasic one. The matrix is stored by rows, so
    // this lets one pass over the rows fill every basic column. With basic = {2, -1}, pos[2] is 0
    // and position 1 gets the unit column of row 0.
    std::vector<int> pos(size_t(m.ncols()), -1);
    std::vector<SparseVec> cols(basic.size());
    for (size_t k = 0; k < basic.size(); ++k) {
        if (basic[k] >= 0)
            pos[size_t(basic[k])] = int(k);
        else
            cols[k].idx.push_back(-basic[k] - 1), cols[k].val.push_back(1.0);
    }
    // Rows are visited in ascending order, so the entries of each structural column end up sorted
    // by row.
    for (int i = 0; i < nr; ++i) {
        const RowView a = m.rowlin[size_t(i)];
        for (size_t t = 0; t < a.idx.size(); ++t) {
            const int k = pos[size_t(a.idx[t])];
            if (k >= 0) cols[size_t(k)].idx.push_back(i), cols[size_t(k)].val.push_back(a.val[t]);
        }
    }
    return cols;
}

// A solve of a copy of the model from the stored basis within iterlim iterations.
struct Probe {
    // The vectors stay empty when the run ended without a primal feasible point; dual_ranges tests
    // the size of y for that.
    RunReport rep;
    std::vector<double> x, dj, act, y;
};
// Returns ZLVO_OK however the run ended, so the caller must look at rep.status. The copy must keep
// the rows and columns of the problem's model, because the stored basis is applied to it
// unchanged; only bounds and right-hand sides differ between probes. A negative iterlim leaves the
// engine's own limit in place.
int probe(zo_prob_struct &p, const Model &cp, int iterlim, Probe &out, std::string &err) {
    if (int rc = lp_engine_supports(cp, true, err)) return rc;
    std::unique_ptr<LpEngine> e = make_lp_engine(p);
    std::vector<double> cost(cp.objs[0].coef);
    cost.resize(size_t(cp.ncols()), 0.0);
    if (int rc = e->load(cp, true, cost, cp.objs[0].constant, 0.0, err)) return rc;
    // The stored statuses describe the model as loaded, not a reduced one, so presolve has to be
    // off for the warm start to mean anything.
    e->set_presolve(false);
    e->set_basis(p.results.hcolbasis, p.results.hrowbasis);
    if (iterlim >= 0) e->set_iteration_limit(iterlim);
    out.rep = e->run();
    if (out.rep.primal_feasible) e->solution(out.x, out.dj, out.act, out.y);
    return ZLVO_OK;
}

}  // namespace

// Common entry of the functions here that need a factored basis. It changes nothing in the
// problem, and success says only that a basis is factored: rep.status may be other than optimal,
// so callers that need optimality must check it themselves.
int open_basis(zo_prob_struct &p, std::unique_ptr<LpEngine> &e, RunReport &rep, std::string &err) {
    const Model &m = p.model;
    const Results &r = p.results;
    // The stored statuses fit the model only while both counts agree; a basis left from before
    // columns or rows were added or deleted is turned away here instead of being loaded against
    // the wrong entries.
    if (m.ncols() == 0 || int(r.hcolbasis.size()) != m.ncols() ||
        int(r.hrowbasis.size()) != m.nrows())
        return failf(err, ZLVO_RC_NOTAVAIL,
                     "no basis is available: solve the problem as an LP first");
    if (!m.qobj.empty())
        return failf(err, ZLVO_RC_UNSUPPORTED, "basis analysis is for linear problems only");
    if (int rc = lp_engine_supports(m, true, err)) return rc;
    e = make_lp_engine(p);
    std::vector<double> cost(m.objs[0].coef);
    // Pads the costs with zeros to one entry per column.
    cost.resize(size_t(m.ncols()), 0.0);
    if (int rc = e->load(m, true, cost, m.objs[0].constant, 0.0, err)) return rc;
    e->set_presolve(false);
    e->set_basis(r.hcolbasis, r.hrowbasis);
    // The basis as it is (after a pivot it need not be optimal): factored, not improved.
    e->set_iteration_limit(0);
    rep = e->run();
    // The list itself is thrown away; asking for it is the test that the run left a factored
    // basis. Callers can therefore ask again without checking the answer.
    std::vector<int> basic;
    if (!e->basic_variables(basic))
        return failf(err, ZLVO_RC_NOTAVAIL, "the LP engine holds no factored basis");
    return ZLVO_OK;
}

// Translates the engine's convention (column j as j, row i as -i-1) to the encoded one, rows
// first. With 3 rows, basic = {2, -2} becomes order = {5, 1}.
int pivot_order(zo_prob_struct &p, std::vector<int> &order, std::string &err) {
    std::unique_ptr<LpEngine> e;
    RunReport rep;
    QuietRuns quiet(p);
    if (int rc = open_basis(p, e, rep, err)) return rc;
    std::vector<int> basic;
    e->basic_variables(basic);
    const int nr = p.model.nrows();
    order.resize(basic.size());
    for (size_t k = 0; k < basic.size(); ++k)
        order[k] = basic[k] >= 0 ? nr + basic[k] : -basic[k] - 1;
    return ZLVO_OK;
}

// Overwrites vec with the solution. Every call loads and factors a fresh engine, so code with many
// right-hand sides should keep one engine open and solve on it directly, as basis_condition does.
int basis_solve(zo_prob_struct &p, std::vector<double> &vec, bool transpose, std::string &err) {
    std::unique_ptr<LpEngine> e;
    RunReport rep;
    QuietRuns quiet(p);
    if (int rc = open_basis(p, e, rep, err)) return rc;
    if (!e->basis_solve(vec, transpose))
        return failf(err, ZLVO_RC_FAIL, "the LP engine could not solve with the basis");
    return ZLVO_OK;
}

int ranges(zo_prob_struct &p, Ranges &out, std::string &err) {
    std::unique_ptr<LpEngine> e;
    RunReport rep;
    QuietRuns quiet(p);
    if (int rc = open_basis(p, e, rep, err)) return rc;
    // The run made no iterations, so this holds only if the stored basis is itself optimal. A
    // basis changed by pivot() may well not be.
    if (rep.status != EngineStatus::Optimal)
        return failf(err, ZLVO_RC_NOTAVAIL, "ranging needs an optimal basis");
    LpEngine::Ranging g;
    if (!e->ranging(g)) return failf(err, ZLVO_RC_FAIL, "the LP engine could not compute ranges");
    std::vector<double> x, dj, act, y;
    e->solution(x, dj, act, y);
    std::vector<int> basic;
    e->basic_variables(basic);
    const Model &m = p.model;
    const size_t n = size_t(m.ncols()), nr = size_t(m.nrows());
    // Splits the basic list into one flag per column and one per row, to tell bounds and sides
    // that bind from those that do not.
    std::vector<char> isbasic(n, 0), rowbasic(nr, 0);
    for (int b : basic) {
        if (b >= 0) isbasic[size_t(b)] = 1;
        if (b < 0) rowbasic[size_t(-b - 1)] = 1;
    }
    out.cost_lo.resize(n), out.cost_up.resize(n);
    out.lb_lo.resize(n), out.lb_up.resize(n), out.ub_lo.resize(n), out.ub_up.resize(n);
    out.rhs_lo.resize(nr), out.rhs_up.resize(nr);
    for (size_t j = 0; j < n; ++j) {
        out.cost_lo[j] = lib_value(g.cost_dn[j]);
        out.cost_up[j] = lib_value(g.cost_up[j]);
        double lo, up;
        col_bounds(m, int(j), lo, up);
        // Relative tolerance for resting on a bound: at x = 999 it is 1e-6.
        const double tol = 1e-9 * (1.0 + std::fabs(x[j]));
        // At most one of the two flags is set. For a fixed column both bounds match the value and
        // the lower one wins, so the engine's range goes to the lower bound and the upper bound
        // keeps the default range. A basic column rests on neither, even if its value happens to
        // equal a bound.
        const bool atlo = !isbasic[j] && finite(lo) && std::fabs(x[j] - lo) <= tol;
        const bool atup = !isbasic[j] && !atlo && finite(up) && std::fabs(x[j] - up) <= tol;
        // A bound the solution does not rest on may move up to the value, and away freely.
        out.lb_lo[j] = -ZLVO_INFINITY, out.lb_up[j] = x[j];
        // For example, a column at its lower bound 0 with upper bound 10 gets 0 to infinity as the
        // range of the upper bound.
        out.ub_lo[j] = x[j], out.ub_up[j] = ZLVO_INFINITY;
        if (atlo)
            out.lb_lo[j] = lib_value(g.colbound_dn[j]), out.lb_up[j] = lib_value(g.colbound_up[j]);
        if (atup)
            out.ub_lo[j] = lib_value(g.colbound_dn[j]), out.ub_up[j] = lib_value(g.colbound_up[j]);
    }
    for (size_t i = 0; i < nr; ++i) {
        out.rhs_lo[i] = lib_value(g.rowbound_dn[i]);
        out.rhs_up[i] = lib_value(g.rowbound_up[i]);
        double lo, up;
        row_sides(m, int(i), lo, up);
        // The engine's range stands for nonbasic rows and for rows with two finite sides. What
        // passes has at most one finite side, so at most one of the assignments below applies; a
        // row with no side keeps the engine's range as well.
        if (!rowbasic[i] || (finite(lo) && finite(up))) continue;
        // A row that does not bind: its one side may move up to the activity, and away freely.
        if (finite(up)) out.rhs_lo[i] = act[i], out.rhs_up[i] = ZLVO_INFINITY;
        // For example, a row >= 3 with activity 7 may have its right-hand side anywhere from minus
        // infinity to 7 without starting to bind.
        if (finite(lo)) out.rhs_lo[i] = -ZLVO_INFINITY, out.rhs_up[i] = act[i];
    }
    return ZLVO_OK;
}

// The value is the norm of B times the norm of its inverse. The inverse is never stored: its
// columns come one at a time from one solve per row of the model, and only running sums are kept,
// so the cost grows with the number of rows.
int basis_condition(zo_prob_struct &p, int norm, double &value, std::string &err) {
    if (norm != kNormInf && norm != kNormOne && norm != kNormFrobenius)
        return failf(err, ZLVO_RC_INVALID, "norm %d is not 0, 1 or 2", norm);
    std::unique_ptr<LpEngine> e;
    RunReport rep;
    QuietRuns quiet(p);
    if (int rc = open_basis(p, e, rep, err)) return rc;
    std::vector<int> basic;
    e->basic_variables(basic);
    const size_t nr = basic.size();
    if (nr == 0) return value = 0.0, ZLVO_OK;
    // Norms of B from its columns, of B^-1 from its columns B^-1 e_k.
    std::vector<SparseVec> cols = basis_columns(p.model, basic);
    // Row sums serve the infinity norm, the largest column sum norm 1, and the sums of squares the
    // Frobenius norm. All three are gathered in the same pass and the choice is made at the end.
    std::vector<double> rowsum(nr, 0.0), invrow(nr, 0.0);
    double bcol = 0.0, bfro = 0.0, icol = 0.0, ifro = 0.0;
    for (const SparseVec &c : cols) {
        double s = 0.0;
        for (size_t t = 0; t < c.idx.size(); ++t) {
            s += std::fabs(c.val[t]);
            rowsum[size_t(c.idx[t])] += std::fabs(c.val[t]);
            bfro += c.val[t] * c.val[t];
        }
        bcol = std::max(bcol, s);
    }
    for (size_t k = 0; k < nr; ++k) {
        // Must be rebuilt for every k, because the solve overwrites it.
        std::vector<double> v(nr, 0.0);
        v[k] = 1.0;
        if (!e->basis_solve(v, false))
            return failf(err, ZLVO_RC_FAIL, "the LP engine could not solve with the basis");
        double s = 0.0;
        for (size_t i = 0; i < nr; ++i) {
            s += std::fabs(v[i]);
            invrow[i] += std::fabs(v[i]);
            ifro += v[i] * v[i];
        }
        icol = std::max(icol, s);
    }
    const double brow = *std::max_element(rowsum.begin(), rowsum.end());
    const double irow = *std::max_element(invrow.begin(), invrow.end());
    // For B = diag(2, 4) the inverse is diag(0.5, 0.25): norms 1 and infinity give 4 * 0.5 = 2,
    // Frobenius gives sqrt(20) * sqrt(0.3125) = 2.5.
    value = norm == kNormOne   ? bcol * icol
            : norm == kNormInf ? brow * irow
                               : std::sqrt(bfro) * std::sqrt(ifro);
    return ZLVO_OK;
}

// Candidates are independent: each starts from a new copy of the model and the same stored basis,
// so their bound changes do not add up and the problem itself is untouched. The entries of col
// must be valid column indices, and the output arrays need n entries each.
int strong_branch(zo_prob_struct &p, int n, const int *col, const char *type, const double *val,
                  int iterlim, double *objval, int *status, std::string &err) {
    std::unique_ptr<LpEngine> e;
    RunReport rep;
    QuietRuns quiet(p);
    if (int rc = open_basis(p, e, rep, err)) return rc;
    // This engine served only to establish that a usable basis exists; each probe below builds its
    // own.
    e.reset();
    for (int k = 0; k < n; ++k) {
        Model cp = p.model;
        const size_t j = size_t(col[k]);
        // Type 'B' passes both tests and so fixes the column at the value.
        if (type[k] == 'U' || type[k] == 'B') cp.ub[j] = val[k];
        if (type[k] == 'L' || type[k] == 'B') cp.lb[j] = val[k];
        Probe pr;
        if (int rc = probe(p, cp, iterlim, pr, err)) return rc;
        StatusMap s = map_engine_status(pr.rep.status, false, pr.rep.primal_feasible, 0);
        // An infeasible branch is reported as infinity signed by the objective sense. In the other
        // cases the engine's objective is passed on, also when the iteration limit stopped the
        // run, so status has to be read along with it.
        objval[k] =
            pr.rep.status == EngineStatus::Infeasible ? ZLVO_INFINITY * cp.sense : pr.rep.objval;
        status[k] = s.lpstatus;
    }
    return ZLVO_OK;
}

// Works by sampling: the right-hand side is put just past each finite end of its range, where the
// basis changes, and the dual is read there from a short run. The result spans those duals and the
// present one. It needs an optimal basis, since ranges() does.
int dual_ranges(zo_prob_struct &p, int n, const int *rows, int iterlim, double *mindual,
                double *maxdual, std::string &err) {
    Ranges rg;
    if (int rc = ranges(p, rg, err)) return rc;
    // The guard inside ranges() ended when that call returned, so the probes need one of their
    // own.
    QuietRuns quiet(p);
    const Model &m = p.model;
    for (int k = 0; k < n; ++k) {
        const int i = rows[k];
        // Without stored duals for the present rows the span starts at 0.
        const double y0 =
            p.results.duals.size() == size_t(m.nrows()) ? p.results.duals[size_t(i)] : 0.0;
        double lo = y0, hi = y0;
        for (double end : {rg.rhs_lo[size_t(i)], rg.rhs_up[size_t(i)]}) {
            // An infinite end has nothing beyond it to sample.
            if (!finite(end)) continue;
            const double dir = end >= m.rhs[size_t(i)] ? 1.0 : -1.0;
            Model cp = m;
            // With a right-hand side of 8 and an end at 10, the probe runs at 10 + 1e-6 * 11 =
            // 10.000011.
            cp.rhs[size_t(i)] = end + dir * kPastRange * (1.0 + std::fabs(end));
            Probe pr;
            if (int rc = probe(p, cp, iterlim, pr, err)) return rc;
            // The probe found no point and hence no duals; this end then adds nothing to the span.
            if (pr.y.size() <= size_t(i)) continue;
            lo = std::min(lo, pr.y[size_t(i)]);
            hi = std::max(hi, pr.y[size_t(i)]);
        }
        mindual[k] = lo, maxdual[k] = hi;
    }
    return ZLVO_OK;
}

namespace {

// The engine at the basis with what a pivot needs: the basic variables (engine convention:
// column j as j, row i as -i-1), the values of the columns and the row activities.
struct BasisView {
    // Kept open after the run so that the callers can solve with the same factors the values below
    // were read from.
    std::unique_ptr<LpEngine> e;
    RunReport rep;
    std::vector<int> basic;
    std::vector<double> x, dj, act, y;
};

// Loads engine, basis and values in one go, so they belong together. The engine's messages are not
// silenced here; both callers hold a QuietRuns around it.
int view(zo_prob_struct &p, BasisView &v, std::string &err) {
    if (int rc = open_basis(p, v.e, v.rep, err)) return rc;
    v.e->basic_variables(v.basic);
    v.e->solution(v.x, v.dj, v.act, v.y);
    return ZLVO_OK;
}

// Encoded index (rows, then columns) to the engine's convention; false when out of range.
bool decode(const Model &m, int enc, int &var) {
    // With 3 rows and 4 columns the valid range is 0..6; index 1 becomes -2 (row 1) and index 5
    // becomes 2 (column 2).
    if (enc < 0 || enc >= m.nrows() + m.ncols()) return false;
    var = enc < m.nrows() ? -enc - 1 : enc - m.nrows();
    return true;
}
// Inverse of decode, without a range check: it is meant for variables taken from the basis.
int encode(const Model &m, int var) {
    return var >= 0 ? m.nrows() + var : -var - 1;
}

// Value and bounds of a variable of [A I]: the logical of row i is minus its activity.
void var_state(const Model &m, const BasisView &v, int var, double &val, double &lo, double &up) {
    if (var >= 0) {
        val = v.x[size_t(var)];
        col_bounds(m, var, lo, up);
        return;
    }
    const int i = -var - 1;
    double rlo, rup;
    row_sides(m, i, rlo, rup);
    // In [A I] the row reads activity + logical = 0, so negation swaps the sides. A row between 2
    // and 6 with activity 5 has a logical of -5 between -6 and -2. A missing side stays an
    // infinity of the opposite sign.
    val = -v.act[size_t(i)], lo = -rup, up = -rlo;
}

// The column of [A I] of a variable.
std::vector<double> var_column(const Model &m, int var) {
    // Dense, one entry per row, because basis_solve overwrites it in place with B^-1 times the
    // column.
    std::vector<double> a(size_t(m.nrows()), 0.0);
    if (var < 0) {
        a[size_t(-var - 1)] = 1.0;
        return a;
    }
    for (int i = 0; i < m.nrows(); ++i) {
        const RowView r = m.rowlin[size_t(i)];
        // The binary search relies on the column indices of each row being sorted in ascending
        // order.
        auto it = std::lower_bound(r.idx.begin(), r.idx.end(), var);
        if (it != r.idx.end() && *it == var) a[size_t(i)] = r.val[size_t(it - r.idx.begin())];
    }
    return a;
}

// The range check has to come first: var is set only for a valid index, and the search in the
// basis uses it.
int nonbasic_entering(const Model &m, const BasisView &v, int enc, int &var, std::string &err) {
    if (!decode(m, enc, var))
        return failf(err, ZLVO_RC_RANGE, "index %d out of range 0..%d", enc,
                     m.nrows() + m.ncols() - 1);
    if (std::find(v.basic.begin(), v.basic.end(), var) != v.basic.end())
        return failf(err, ZLVO_RC_INVALID, "entering variable %d is basic", enc);
    return ZLVO_OK;
}

// Step tolerance of the ratio test.
constexpr double kPivotTol = 1e-9;

}  // namespace

// A ratio test that only reports: neither the basis nor the problem is changed. With d = B^-1 a_q,
// moving the entering variable by t in direction dir changes the basic variables by -t * dir * d,
// and the step ends where the first of them meets a bound. If nothing limits the step, out is
// empty and the values and objective are those of the present point.
int pivot_candidates(zo_prob_struct &p, int enter, std::vector<int> &out, std::vector<double> &xs,
                     double &objval, std::string &err) {
    QuietRuns quiet(p);
    const Model &m = p.model;
    BasisView v;
    if (int rc = view(p, v, err)) return rc;
    int q = 0;
    if (int rc = nonbasic_entering(m, v, enter, q, err)) return rc;
    std::vector<double> d = var_column(m, q);
    if (!v.e->basis_solve(d, false))
        return failf(err, ZLVO_RC_FAIL, "the LP engine could not solve with the basis");
    double qval, qlo, qup;
    var_state(m, v, q, qval, qlo, qup);
    // The entering variable moves away from the bound it rests on.
    const double dir =
        (qup < HUGE_VAL && std::fabs(qval - qup) <= kPivotTol * (1 + std::fabs(qup))) ? -1.0 : 1.0;
    // With both bounds finite the entering variable can travel no further than its other bound,
    // which caps the step even when no basic variable blocks.
    double step = qlo > -HUGE_VAL && qup < HUGE_VAL ? qup - qlo : HUGE_VAL;  // bound flip
    // HUGE_VAL marks a basic variable that does not block: its rate is negligible or it has no
    // bound on the side it moves to.
    std::vector<double> ratio(v.basic.size(), HUGE_VAL);
    for (size_t k = 0; k < v.basic.size(); ++k) {
        const double rate = dir * d[k];  // x_B decreases by rate per unit step
        if (std::fabs(rate) <= kPivotTol) continue;
        double val, lo, up;
        var_state(m, v, v.basic[k], val, lo, up);
        // A basic variable at 6 with lower bound 0 and rate 2 blocks after 3 units. The clamp at 0
        // keeps one already outside its bound from asking for a backward step.
        if (rate > 0 && lo > -HUGE_VAL) ratio[k] = std::max(0.0, (val - lo) / rate);
        if (rate < 0 && up < HUGE_VAL) ratio[k] = std::max(0.0, (up - val) / -rate);
        step = std::min(step, ratio[k]);
    }
    out.clear();
    std::vector<double> x = v.x;
    if (step < HUGE_VAL) {
        // Ties within the tolerance are all listed: ratios 3, 3 and 5 give the first two as
        // candidates.
        const double tol = kPivotTol * (1.0 + step);
        for (size_t k = 0; k < v.basic.size(); ++k)
            if (ratio[k] <= step + tol) out.push_back(encode(m, v.basic[k]));
        // The entering variable lists itself when its own far bound is reached within the step, a
        // bound flip that leaves the basis as it was.
        if (qlo > -HUGE_VAL && qup < HUGE_VAL && qup - qlo <= step + tol) out.push_back(enter);
        for (size_t k = 0; k < v.basic.size(); ++k)
            if (v.basic[k] >= 0) x[size_t(v.basic[k])] -= step * dir * d[k];
        if (q >= 0) x[size_t(q)] += step * dir;
    }
    xs.assign(size_t(m.nrows() + m.ncols()), 0.0);
    // Logicals were skipped in the update above because row values follow from the new x. These
    // are slacks, right-hand side minus activity, not the negated activities var_state works with.
    for (int i = 0; i < m.nrows(); ++i)
        xs[size_t(i)] = m.rhs[size_t(i)] - row_activity(m, i, x.data());
    std::copy(x.begin(), x.end(), xs.begin() + m.nrows());
    objval = objective_at(m, 0, x.data());
    return ZLVO_OK;
}

// Applies no ratio test: any basic variable with a nonzero pivot element may leave, so the new
// basis need be neither primal feasible nor optimal. Only the stored statuses change; the problem
// is not solved again, and the next open_basis factors the new basis.
int pivot(zo_prob_struct &p, int enter, int leave, std::string &err) {
    QuietRuns quiet(p);
    const Model &m = p.model;
    BasisView v;
    if (int rc = view(p, v, err)) return rc;
    int q = 0, l = 0;
    if (int rc = nonbasic_entering(m, v, enter, q, err)) return rc;
    if (!decode(m, leave, l))
        return failf(err, ZLVO_RC_RANGE, "index %d out of range 0..%d", leave,
                     m.nrows() + m.ncols() - 1);
    const auto pos = std::find(v.basic.begin(), v.basic.end(), l);
    if (pos == v.basic.end())
        return failf(err, ZLVO_RC_INVALID, "leaving variable %d is not basic", leave);
    std::vector<double> d = var_column(m, q);
    if (!v.e->basis_solve(d, false))
        return failf(err, ZLVO_RC_FAIL, "the LP engine could not solve with the basis");
    // The entry of B^-1 a_q at the leaving position is the pivot element. The exchange scales the
    // determinant of the basis by it, so a zero there would leave no invertible matrix.
    if (std::fabs(d[size_t(pos - v.basic.begin())]) <= kPivotTol)
        return failf(err, ZLVO_RC_INVALID, "pivot %d/%d would make the basis singular", enter,
                     leave);
    // The leaving variable rests on the side of the row or column nearest its value.
    double val, lo, up;
    var_state(m, v, l, val, lo, up);
    LpEngine::NonbasicAt at = LpEngine::NonbasicAt::Zero;
    // A value of 4 between 0 and 10 goes to the lower side, ties do too, a single finite side is
    // taken whatever the distance, and a free variable stays at Zero.
    const bool haslo = lo > -HUGE_VAL, hasup = up < HUGE_VAL;
    if (haslo || hasup)
        at = (!hasup || (haslo && val - lo <= up - val)) ? LpEngine::NonbasicAt::Lower
                                                         : LpEngine::NonbasicAt::Upper;
    // Row statuses speak of the row's activity, whose sides are the logical's mirrored.
    if (l < 0 && at != LpEngine::NonbasicAt::Zero)
        at = at == LpEngine::NonbasicAt::Lower ? LpEngine::NonbasicAt::Upper
                                               : LpEngine::NonbasicAt::Lower;
    std::vector<int> cs, rs;
    if (!v.e->exchanged_basis(q, l, at, cs, rs))
        return failf(err, ZLVO_RC_NOTAVAIL, "the LP engine holds no basis");
    // Written only after every check and the exchange have succeeded, both halves together, so a
    // failed pivot leaves the old basis intact.
    p.results.hcolbasis = std::move(cs);
    p.results.hrowbasis = std::move(rs);
    return ZLVO_OK;
}

}  // namespace zlvo
