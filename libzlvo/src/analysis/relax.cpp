// Relaxed and elastic copies of a model, solved by the LP engine.
//
// A copy keeps the original columns first (so solutions map back by position) and the
// original rows first (so duals do too); each elastic item adds one violation column,
// and each elastic bound one row x_j + v >= lb_j or x_j - v <= ub_j holding it.
#include <cmath>

#include "analysis/analysis.h"

namespace zlvo {
namespace {

// Magnitudes from kInf on count as no bound. row_sides and col_bounds report such sides as
// HUGE_VAL, while the columns of a copy are given kInf.
constexpr double kInf = ZLVO_INFINITY;

bool finite_side(double v) {
    return std::fabs(v) < kInf;
}

// Inverse of row_sides: sides 2 and 5 give 'R' with rhs 5 and rng 3, which row_sides reads back as
// 5 - 3 = 2 and 5. Equal finite sides give 'E' with rng 0.
char row_type_of(double lo, double up, double &rhs, double &rng) {
    const bool hasl = finite_side(lo), hasu = finite_side(up);
    rng = 0.0;
    if (hasl && hasu) {
        rhs = up;
        if (lo == up) return 'E';
        rng = up - lo;
        return 'R';
    }
    if (hasu) return rhs = up, 'L';
    if (hasl) return rhs = lo, 'G';
    rhs = 0.0;
    return 'N';
}

// Rows in compressed form. add records where the new row's coefficients start, so coef must follow
// the add of its own row; a row ends where the next one starts.
struct RowBuild {
    std::vector<char> type;
    std::vector<double> rhs, rng;
    std::vector<int64_t> start;
    std::vector<int> idx;
    std::vector<double> val;
    void add(double lo, double up) {
        double r = 0, g = 0;
        type.push_back(row_type_of(lo, up, r, g));
        rhs.push_back(r), rng.push_back(g);
        start.push_back(int64_t(idx.size()));
    }
    void coef(int j, double v) { idx.push_back(j), val.push_back(v); }
};

}  // namespace

Relaxation::Relaxation(const Model &m, ItemState all) {
    // Sizes are matched to ItemKind by position, so the two row kinds must come before the three
    // column kinds.
    const size_t sizes[kItemKinds] = {size_t(m.nrows()), size_t(m.nrows()), size_t(m.ncols()),
                                      size_t(m.ncols()), size_t(m.ncols())};
    for (int k = 0; k < kItemKinds; ++k) {
        state[k].assign(sizes[k], all);
        penalty[k].assign(sizes[k], 1.0);
        limit[k].assign(sizes[k], HUGE_VAL);
    }
}

// Column types are not consulted: one Hard entry is enough, even that of a continuous column.
bool Relaxation::integral() const {
    for (ItemState s : state[int(ItemKind::Integral)])
        if (s == ItemState::Hard) return true;
    return false;
}

// Infinite sides come back as exactly -HUGE_VAL or HUGE_VAL, whatever large value the model holds,
// so callers can test them with plain comparisons.
void row_sides(const Model &m, int i, double &lo, double &up) {
    const size_t k = size_t(i);
    const double b = m.rhs[k];
    lo = -HUGE_VAL, up = HUGE_VAL;
    switch (m.rtype[k]) {
        case 'L':
            up = b;
            break;
        case 'G':
            lo = b;
            break;
        case 'E':
            lo = up = b;
            break;
        case 'R':
            up = b, lo = b - m.rng[k];
            break;
        default:
            break;
    }
    if (!finite_side(lo)) lo = -HUGE_VAL;
    if (!finite_side(up)) up = HUGE_VAL;
}

void col_bounds(const Model &m, int j, double &lo, double &up) {
    lo = m.lb[size_t(j)], up = m.ub[size_t(j)];
    if (!finite_side(lo)) lo = -HUGE_VAL;
    if (!finite_side(up)) up = HUGE_VAL;
}

// Rows come first, then bounds, then integrality. An equality row with a finite right-hand side
// yields two items, RowLo and RowUp, so each direction can be relaxed alone.
std::vector<Item> finite_items(const Model &m) {
    std::vector<Item> items;
    for (int i = 0; i < m.nrows(); ++i) {
        double lo, up;
        row_sides(m, i, lo, up);
        if (lo > -HUGE_VAL) items.push_back({ItemKind::RowLo, i});
        if (up < HUGE_VAL) items.push_back({ItemKind::RowUp, i});
    }
    for (int j = 0; j < m.ncols(); ++j) {
        double lo, up;
        col_bounds(m, j, lo, up);
        if (lo > -HUGE_VAL) items.push_back({ItemKind::ColLb, j});
        if (up < HUGE_VAL) items.push_back({ItemKind::ColUb, j});
    }
    for (int j = 0; j < m.ncols(); ++j)
        if (m.ctype[size_t(j)] == 'I' || m.ctype[size_t(j)] == 'B')
            items.push_back({ItemKind::Integral, j});
    return items;
}

// Silences the output for the lifetime of the object. The destructor puts the saved level back on
// early error returns too, and nested objects unwind correctly in reverse order.
QuietRuns::QuietRuns(zo_prob_struct &p) : p_(p) {
    int64_t &v = p_.params.ival[size_t(param_index(ZLVO_OUTPUTDETAIL))];
    saved_ = v;
    v = kOutputNone;
}

QuietRuns::~QuietRuns() {
    p_.params.ival[size_t(param_index(ZLVO_OUTPUTDETAIL))] = saved_;
}

// With phase2_sense 0 the penalty sum is the objective; otherwise the problem's own objective is
// optimised in that sense, with the penalties capped by max_penalty. ZLVO_OK does not mean solved:
// the outcome is in out.status, and the vectors stay empty without a primal feasible point.
int run_relaxed(zo_prob_struct &p, const Relaxation &r, bool relax, int phase2_sense,
                double max_penalty, RelaxedRun &out, std::string &err, Algorithm alg) {
    const Model &m = p.model;
    const int n = m.ncols(), nr = m.nrows();
    auto st = [&](ItemKind k, int i) { return r.state[int(k)][size_t(i)]; };

    // Columns: the original ones, then one violation column per elastic item.
    std::vector<double> lb(static_cast<size_t>(n)), ub(static_cast<size_t>(n));
    std::vector<double> cost(static_cast<size_t>(n), 0.0);
    std::vector<Item> el;
    for (int j = 0; j < n; ++j) {
        double lo, up;
        col_bounds(m, j, lo, up);
        // Elastic bounds are lifted here just like dropped ones, because a column bound cannot
        // give way to a violation column; the elastic ones return as rows further down.
        lb[size_t(j)] = st(ItemKind::ColLb, j) == ItemState::Hard ? lo : -kInf;
        ub[size_t(j)] = st(ItemKind::ColUb, j) == ItemState::Hard ? up : kInf;
        if (!finite_side(lb[size_t(j)])) lb[size_t(j)] = -kInf;
        if (!finite_side(ub[size_t(j)])) ub[size_t(j)] = kInf;
    }
    // Item e owns column n + e, so el, lb, ub and cost must grow together. Integrality gets no
    // violation column: an Elastic entry there acts like Drop.
    for (int k = 0; k < kItemKinds; ++k)
        for (size_t i = 0; i < r.state[k].size(); ++i)
            if (r.state[k][i] == ItemState::Elastic && ItemKind(k) != ItemKind::Integral) {
                el.push_back({ItemKind(k), int(i)});
                lb.push_back(0.0);
                const double lim = r.limit[k][i];
                // A limit of 2.5 caps the violation at 2.5, and a negative one becomes 0, which
                // leaves no room to violate the item.
                ub.push_back(lim >= kInf || std::isinf(lim) ? kInf : std::max(0.0, lim));
                cost.push_back(r.penalty[k][i]);
            }
    const int nel = int(el.size());
    std::vector<int> elcol_of[kItemKinds];
    for (int k = 0; k < kItemKinds; ++k) elcol_of[k].assign(r.state[k].size(), -1);
    // Reverse map from item to column: with n = 4, the third elastic item (e = 2) gets column 6.
    // Items that are not elastic keep -1.
    for (int e = 0; e < nel; ++e)
        elcol_of[int(el[size_t(e)].kind)][size_t(el[size_t(e)].index)] = n + e;

    Model cp;
    if (int rc = cp.add_cols(n + nel, 0, nullptr, nullptr, nullptr, nullptr, lb.data(), ub.data(),
                             false, err))
        return rc;
    for (int j = 0; j < n; ++j) {
        const char t = m.ctype[size_t(j)];
        const bool integer = t == 'I' || t == 'B';
        // Integer columns keep their type while their integrality is kept; the other
        // entities (semi-continuous, partially integer) stay as they are.
        cp.ctype[size_t(j)] = integer && st(ItemKind::Integral, j) != ItemState::Hard ? 'C' : t;
        cp.limit[size_t(j)] = m.limit[size_t(j)];
    }

    RowBuild rows;
    for (int i = 0; i < nr; ++i) {
        double lo, up;
        row_sides(m, i, lo, up);
        // Only Drop removes a side; an elastic side stays finite and its violation column makes up
        // the difference. A row that loses both sides is still added, as type 'N', to keep row
        // numbers aligned with the model.
        if (st(ItemKind::RowLo, i) == ItemState::Drop) lo = -HUGE_VAL;
        if (st(ItemKind::RowUp, i) == ItemState::Drop) up = HUGE_VAL;
        rows.add(lo, up);
        const RowView a = m.rowlin[size_t(i)];
        for (size_t k = 0; k < a.idx.size(); ++k) rows.coef(a.idx[k], a.val[k]);
        // The signs let v push the activity back inside: with an upper side of 5 and an activity
        // of 6, 6 - v <= 5 needs v = 1.
        if (int c = elcol_of[int(ItemKind::RowLo)][size_t(i)]; c >= 0) rows.coef(c, 1.0);
        if (int c = elcol_of[int(ItemKind::RowUp)][size_t(i)]; c >= 0) rows.coef(c, -1.0);
    }
    std::vector<int> bound_row(size_t(nel), -1);
    for (int e = 0; e < nel; ++e) {
        const Item &it = el[size_t(e)];
        if (is_row(it)) continue;
        double lo, up;
        col_bounds(m, it.index, lo, up);
        // Read before add, so it is the number of the row about to be appended; the dual of that
        // row is looked up by it after the run.
        bound_row[size_t(e)] = int(rows.type.size());
        if (it.kind == ItemKind::ColLb)
            rows.add(lo, HUGE_VAL), rows.coef(it.index, 1.0), rows.coef(n + e, 1.0);
        else
            rows.add(-HUGE_VAL, up), rows.coef(it.index, 1.0), rows.coef(n + e, -1.0);
    }
    // First-phase objective: zero on the original columns, the penalties on the violation columns.
    std::vector<double> obj(cost);
    double qscale = 0.0;
    if (phase2_sense != 0) {
        // The penalty sum held within its bound; objective 0 of the problem in the sense asked.
        rows.add(-HUGE_VAL, max_penalty);
        // Penalties 1 and 2 with max_penalty 6 give v1 + 2 v2 <= 6. The row comes last, so numbers
        // already stored in bound_row stay valid.
        for (int e = 0; e < nel; ++e)
            if (cost[size_t(n + e)] != 0.0) rows.coef(n + e, cost[size_t(n + e)]);
        obj.assign(size_t(n + nel), 0.0);
        const Objective &o = m.objs[0];
        for (int j = 0; j < n && size_t(j) < o.coef.size(); ++j) obj[size_t(j)] = o.coef[size_t(j)];
        cp.qobj = m.qobj;
        qscale = 1.0;
        cp.set_sense(phase2_sense);
    }
    if (!rows.type.empty())
        if (int rc = cp.add_rows(int(rows.type.size()), int64_t(rows.idx.size()), rows.type.data(),
                                 rows.rhs.data(), rows.rng.data(), rows.start.data(),
                                 rows.idx.data(), rows.val.data(), false, err))
            return rc;

    if (int rc = lp_engine_supports(cp, relax, err)) return rc;
    std::unique_ptr<LpEngine> eng = make_lp_engine(p);
    // The constant is left out of the first phase, so objval is the bare penalty sum that repair
    // builds its second-phase bound from.
    const double constant = phase2_sense != 0 ? m.objs[0].constant : 0.0;
    if (int rc = eng->load(cp, relax, obj, constant, qscale, err)) return rc;
    if (relax && alg != Algorithm::Automatic) eng->set_algorithm(alg);
    if (out.want_ray) eng->set_presolve(false);
    RunReport rep = eng->run();
    out.ray.clear();
    // The ray is cut to the model's own rows; entries for the added bound rows and the penalty row
    // are not passed on.
    if (out.want_ray && rep.status == EngineStatus::Infeasible && eng->dual_ray(out.ray))
        out.ray.resize(size_t(nr));
    // Presolve can stop without telling the two outcomes apart, so the copy is run again without
    // it.
    if (rep.status == EngineStatus::UnboundedOrInfeasible) {
        eng->set_presolve(false);
        rep = eng->run();
    }
    out.status = rep.status;
    out.objval = rep.objval;
    out.elastic_items = el;
    // Cleared before the early return, so a reused out cannot show vectors of an earlier run.
    out.x.clear(), out.dual.clear(), out.elastic.clear(), out.bound_dual.clear();
    if (!rep.primal_feasible) return ZLVO_OK;
    std::vector<double> x, dj, act, y;
    eng->solution(x, dj, act, y);
    out.x.assign(x.begin(), x.begin() + n);
    out.elastic.assign(x.begin() + n, x.begin() + n + nel);
    out.dual.assign(y.begin(), y.begin() + std::min<size_t>(y.size(), size_t(nr)));
    // Items on rows keep 0 here, since their multiplier is already in out.dual.
    out.bound_dual.assign(size_t(nel), 0.0);
    for (int e = 0; e < nel; ++e)
        if (bound_row[size_t(e)] >= 0 && size_t(bound_row[size_t(e)]) < y.size())
            out.bound_dual[size_t(e)] = y[size_t(bound_row[size_t(e)])];
    return ZLVO_OK;
}

// infeasible is written only when ZLVO_OK is returned; an interrupted or undecided run is an
// error, not an answer.
int feasibility(zo_prob_struct &p, const Relaxation &r, bool &infeasible, std::string &err) {
    RelaxedRun run;
    if (int rc = run_relaxed(p, r, !r.integral(), 0, 0.0, run, err)) return rc;
    switch (run.status) {
        case EngineStatus::Infeasible:
        // With no elastic items the objective is zero and cannot be unbounded, so this status can
        // only mean infeasible.
        case EngineStatus::UnboundedOrInfeasible:
            infeasible = true;
            return ZLVO_OK;
        case EngineStatus::Optimal:
        case EngineStatus::Empty:
        case EngineStatus::Unbounded:
            infeasible = false;
            return ZLVO_OK;
        case EngineStatus::Interrupted:
            err = "interrupted";
            return ZLVO_RC_NOTAVAIL;
        default:
            err = "the LP engine could not decide the feasibility of a subproblem";
            return ZLVO_RC_FAIL;
    }
}

}  // namespace zlvo
