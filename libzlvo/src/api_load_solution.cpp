// Solutions given by the caller: an LP solution (any of its four vectors) or a MIP solution,
// checked against the model and made the problem's current solution.
#include <algorithm>
#include <cmath>
#include <new>

#include "internal.h"

namespace zlvo {
namespace {

// Feasibility tolerances of a loaded solution (absolute, on bounds, rows and integrality).
constexpr double kFeasTol = 1e-6, kIntTol = 1e-6;

// Row activities A x + x'Q x (row form: an off-diagonal pair counts twice).
std::vector<double> activities(const Model &m, const std::vector<double> &x) {
    std::vector<double> act(size_t(m.nrows()), 0.0);
    for (int i = 0; i < m.nrows(); ++i) {
        const RowView v = m.rowlin[size_t(i)];
        double s = 0.0;
        for (size_t k = 0; k < v.idx.size(); ++k) s += v.val[k] * x[size_t(v.idx[k])];
        for (const auto &e : m.rowq[size_t(i)]) {
            const double t = e.second * x[size_t(e.first.first)] * x[size_t(e.first.second)];
            s += e.first.first == e.first.second ? t : 2.0 * t;
        }
        act[size_t(i)] = s;
    }
    return act;
}

bool row_holds(const Model &m, int i, double act) {
    const double rhs = m.rhs[size_t(i)];
    switch (m.rtype[size_t(i)]) {
        case 'L': return act <= rhs + kFeasTol;
        case 'G': return act >= rhs - kFeasTol;
        case 'E': return std::fabs(act - rhs) <= kFeasTol;
        case 'R': return act <= rhs + kFeasTol && act >= rhs - m.rng[size_t(i)] - kFeasTol;
        default: return true;  // 'N'
    }
}

bool is_integral(double v) { return std::fabs(v - std::round(v)) <= kIntTol; }

// Bounds and rows. A row with an indicator binds only while its indicator column takes the
// enforcing value; without integrality (`mip` false) such a row is not checked at all.
bool primal_feasible(const Model &m, const std::vector<double> &x, bool mip) {
    for (int j = 0; j < m.ncols(); ++j) {
        const double v = x[size_t(j)];
        if (!std::isfinite(v)) return false;
        const char t = m.ctype[size_t(j)];
        // A semi-continuous column may also sit at 0 below its lower bound.
        const bool zero_ok = (t == 'S' || t == 'R') && std::fabs(v) <= kFeasTol;
        if (!zero_ok && (v < m.lb[size_t(j)] - kFeasTol || v > m.ub[size_t(j)] + kFeasTol))
            return false;
    }
    const std::vector<double> act = activities(m, x);
    for (int i = 0; i < m.nrows(); ++i) {
        const int comp = m.inds[size_t(i)].comp;
        if (comp != 0) {
            const double b = x[size_t(m.inds[size_t(i)].col)];
            if (!mip || !(comp == 1 ? b > 0.5 : b < 0.5)) continue;
        }
        if (!row_holds(m, i, act[size_t(i)])) return false;
    }
    return true;
}

// The value of a PWL function at v (linear between breakpoints, the end segments extended; at a
// step either side's value holds).
bool pwl_holds(const PwlCon &w, double v, double r) {
    const size_t n = w.x.size();
    if (n == 0) return false;
    if (n == 1) return std::fabs(r - w.y[0]) <= kFeasTol;
    for (size_t k = 0; k + 1 < n; ++k) {
        const double x0 = w.x[k], x1 = w.x[k + 1];
        const bool first = k == 0, last = k + 2 == n;
        if ((v < x0 - kFeasTol && !first) || (v > x1 + kFeasTol && !last)) continue;
        const double f = x1 == x0 ? w.y[k] : w.y[k] + (w.y[k + 1] - w.y[k]) * (v - x0) / (x1 - x0);
        if (std::fabs(r - f) <= kFeasTol || (x1 == x0 && std::fabs(r - w.y[k + 1]) <= kFeasTol))
            return true;
    }
    return false;
}

bool gencon_holds(const GenCon &g, const std::vector<double> &x) {
    const double r = x[size_t(g.resultant)];
    std::vector<double> in;
    for (int j : g.cols) in.push_back(x[size_t(j)]);
    switch (g.type) {
        case 0:  // max
        case 1: {  // min
            in.insert(in.end(), g.vals.begin(), g.vals.end());
            if (in.empty()) return false;
            const double e = g.type == 0 ? *std::max_element(in.begin(), in.end())
                                         : *std::min_element(in.begin(), in.end());
            return std::fabs(r - e) <= kFeasTol;
        }
        case 2:  // and
        case 3: {  // or
            bool acc = g.type == 2;
            for (double v : in) acc = g.type == 2 ? (acc && v > 0.5) : (acc || v > 0.5);
            return std::fabs(r - (acc ? 1.0 : 0.0)) <= kFeasTol;
        }
        case 4:  // abs
            return in.size() == 1 && std::fabs(r - std::fabs(in[0])) <= kFeasTol;
        default: return false;
    }
}

// Integrality, special ordered sets, indicators, general and PWL constraints.
bool mip_feasible(const Model &m, const std::vector<double> &x) {
    if (!primal_feasible(m, x, true)) return false;
    for (int j = 0; j < m.ncols(); ++j) {
        const double v = x[size_t(j)];
        switch (m.ctype[size_t(j)]) {
            case 'B':
            case 'I':
                if (!is_integral(v)) return false;
                break;
            case 'S':  // 0 or within [limit, ub]
                if (std::fabs(v) > kFeasTol && v < m.limit[size_t(j)] - kFeasTol) return false;
                break;
            case 'R':
                if (std::fabs(v) > kFeasTol &&
                    (v < m.limit[size_t(j)] - kFeasTol || !is_integral(v)))
                    return false;
                break;
            case 'P':  // integral below the limit
                if (v < m.limit[size_t(j)] - kFeasTol && !is_integral(v)) return false;
                break;
            default: break;
        }
    }
    for (const SosSet &s : m.sets) {
        // Members in reference order; SOS1 one non-zero, SOS2 two adjacent ones.
        std::vector<size_t> order(s.cols.size());
        for (size_t k = 0; k < order.size(); ++k) order[k] = k;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return s.ref[a] < s.ref[b]; });
        std::vector<size_t> nz;
        for (size_t k = 0; k < order.size(); ++k)
            if (std::fabs(x[size_t(s.cols[order[k]])]) > kFeasTol) nz.push_back(k);
        const size_t allowed = s.type == '1' ? 1 : 2;
        if (nz.size() > allowed) return false;
        if (nz.size() == 2 && nz[1] != nz[0] + 1) return false;
    }
    for (int i = 0; i < m.nrows(); ++i)  // indicator columns take 0 or 1
        if (m.inds[size_t(i)].comp != 0 && !is_integral(x[size_t(m.inds[size_t(i)].col)]))
            return false;
    for (const GenCon &g : m.gencons)
        if (!gencon_holds(g, x)) return false;
    for (const PwlCon &w : m.pwls)
        if (!pwl_holds(w, x[size_t(w.col)], x[size_t(w.resultant)])) return false;
    return true;
}

double objective_value(const Model &m, const std::vector<double> &x) {
    const Objective &o = m.objs[0];
    double v = o.constant;
    for (int j = 0; j < m.ncols(); ++j) v += o.coef[size_t(j)] * x[size_t(j)];
    for (const auto &e : m.qobj) {  // 1/2 x'Qx, off-diagonal pairs stored once
        const double t = e.second * x[size_t(e.first.first)] * x[size_t(e.first.second)];
        v += e.first.first == e.first.second ? 0.5 * t : t;
    }
    return v;
}

int check_length(ProbCall &c, const double *arr, int64_t n, int want, const char *name) {
    if (n < 0) return c.fail(ZLVO_RC_INVALID, "negative size of array %s", name);
    if (n != 0 && n != want)
        return c.fail(ZLVO_RC_INVALID, "array %s has %lld entries, %d expected", name, (long long)n,
                      want);
    if (n != 0 && !arr) return c.fail(ZLVO_RC_INVALID, "NULL array %s", name);
    return ZLVO_OK;
}

}  // namespace
}  // namespace zlvo

using namespace zlvo;

extern "C" {

// The vectors given (count 0: absent) become the current solution.
static int load_lpsol(ProbCall &c, const double *x, int64_t x_n, const double *slack,
                      int64_t slack_n, const double *duals, int64_t duals_n, const double *djs,
                      int64_t djs_n, int *status) {
    if (c.rc()) return c.rc();
    const Model &m = c.model();
    if (int rc = check_length(c, x, x_n, m.ncols(), "x")) return rc;
    if (int rc = check_length(c, slack, slack_n, m.nrows(), "slack")) return rc;
    if (int rc = check_length(c, duals, duals_n, m.nrows(), "duals")) return rc;
    if (int rc = check_length(c, djs, djs_n, m.ncols(), "djs")) return rc;
    if (!status) return c.fail(ZLVO_RC_INVALID, "NULL status output");
    try {
        Results &r = c.data().results;
        Results fresh;
        if (x_n) {
            fresh.x.assign(x, x + x_n);
            if (slack_n) {
                fresh.slack.assign(slack, slack + slack_n);
            } else {
                const std::vector<double> act = activities(m, fresh.x);
                fresh.slack.resize(act.size());
                for (size_t i = 0; i < act.size(); ++i) fresh.slack[i] = m.rhs[i] - act[i];
            }
            const bool feasible = primal_feasible(m, fresh.x, false);
            // A vector that breaks the model is still the current solution: its
            // infeasibilities are what getinfeas and calcsolinfo report.
            fresh.solavail = feasible ? ZLVO_SOLSTATUS_FEASIBLE
                                      : ZLVO_SOLSTATUS_INFEASIBLE;
            fresh.solstatus = feasible ? ZLVO_SOLSTATUS_FEASIBLE : ZLVO_SOLSTATUS_INFEASIBLE;
            fresh.objval = fresh.lpobjval = objective_value(m, fresh.x);
        }
        if (duals_n) {
            fresh.duals.assign(duals, duals + duals_n);
            if (djs_n) {
                fresh.djs.assign(djs, djs + djs_n);
            } else {  // d = c - A'y
                fresh.djs = m.objs[0].coef;
                for (int i = 0; i < m.nrows(); ++i) {
                    const RowView v = m.rowlin[size_t(i)];
                    for (size_t k = 0; k < v.idx.size(); ++k)
                        fresh.djs[size_t(v.idx[k])] -= v.val[k] * duals[i];
                }
            }
            fresh.dualavail = ZLVO_SOLSTATUS_FEASIBLE;
        } else if (djs_n) {
            fresh.djs.assign(djs, djs + djs_n);
        }
        fresh.hcolbasis = r.hcolbasis, fresh.hrowbasis = r.hrowbasis;
        r = std::move(fresh);
    } catch (const std::bad_alloc &) {
        return c.fail(ZLVO_RC_NOMEM, "out of memory");
    }
    *status = 0;  // loaded: this problem never holds a presolved state between calls
    return ZLVO_OK;
}

int ZLVOloadlpsol_witharraysizes(ZLVOprob prob, double *x, int64_t x_n, double *slack,
                                 int64_t slack_n, double *duals, int64_t duals_n, double *djs,
                                 int64_t djs_n, int *status) {
    ProbCall c(prob, "ZLVOloadlpsol_witharraysizes", Access::ModelEdit);
    return load_lpsol(c, x, x_n, slack, slack_n, duals, duals_n, djs, djs_n, status);
}

// Each vector given holds one entry per column (x, djs) or row (slack, duals).
int ZLVOloadlpsol(ZLVOprob prob, const double *x, const double *slack, const double *duals,
                  const double *djs, int *status) {
    ProbCall c(prob, "ZLVOloadlpsol", Access::ModelEdit);
    if (c.rc()) return c.rc();
    const int64_t ncols = c.model().ncols(), nrows = c.model().nrows();
    return load_lpsol(c, x, x ? ncols : 0, slack, slack ? nrows : 0, duals, duals ? nrows : 0, djs,
                      djs ? ncols : 0, status);
}

// x of n entries is the new incumbent when it satisfies the whole model.
static int load_mipsol(ProbCall &c, const double *x, int64_t x_n, int *status) {
    if (c.rc()) return c.rc();
    const Model &m = c.model();
    if (x_n < 0) return c.fail(ZLVO_RC_INVALID, "negative size of array x");
    if (x_n > 0 && !x) return c.fail(ZLVO_RC_INVALID, "NULL array x");
    if (!status) return c.fail(ZLVO_RC_INVALID, "NULL status output");
    // A vector of another length, or an infeasible one, is rejected (not an error).
    *status = -1;
    if (x_n != m.ncols()) return ZLVO_OK;
    try {
        std::vector<double> v(x, x + x_n);
        if (!mip_feasible(m, v)) return ZLVO_OK;
        Results &r = c.data().results;
        Results fresh;
        const std::vector<double> act = activities(m, v);
        fresh.slack.resize(act.size());
        for (size_t i = 0; i < act.size(); ++i) fresh.slack[i] = m.rhs[i] - act[i];
        fresh.x = std::move(v);
        fresh.solavail = ZLVO_SOLSTATUS_FEASIBLE;
        fresh.solstatus = ZLVO_SOLSTATUS_FEASIBLE;
        fresh.mipstatus = ZLVO_MIP_SOLUTION;
        fresh.objval = fresh.mipobjval = objective_value(m, fresh.x);
        fresh.hcolbasis = r.hcolbasis, fresh.hrowbasis = r.hrowbasis;
        r = std::move(fresh);
    } catch (const std::bad_alloc &) {
        return c.fail(ZLVO_RC_NOMEM, "out of memory");
    }
    *status = 0;
    return ZLVO_OK;
}

int ZLVOloadmipsol_witharraysizes(ZLVOprob prob, double *x, int64_t x_n, int *status) {
    ProbCall c(prob, "ZLVOloadmipsol_witharraysizes", Access::ModelEdit);
    return load_mipsol(c, x, x_n, status);
}

// x holds one entry per column; NULL is refused unless there are no columns.
int ZLVOloadmipsol(ZLVOprob prob, const double *x, int *status) {
    ProbCall c(prob, "ZLVOloadmipsol", Access::ModelEdit);
    if (c.rc()) return c.rc();
    const int ncols = c.model().ncols();
    if (!x && ncols > 0) return c.fail(ZLVO_RC_INVALID, "NULL array x");
    return load_mipsol(c, x, ncols, status);
}

}  // extern "C"
