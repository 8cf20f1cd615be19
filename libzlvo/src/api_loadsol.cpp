// Solutions handed to the library by the caller: an LP solution that becomes the current one,
// and a MIP solution that is accepted as incumbent when it is feasible.
#include <algorithm>
#include <cmath>
#include <new>

#include "internal.h"

namespace zlvo {
namespace {

// Row activities of x.
std::vector<double> activities(const Model &m, const double *x) {
    // Starts at zero, so a row without linear or quadratic terms has activity 0. x must hold an
    // entry for each column index stored in the rows, because it is read without a length.
    std::vector<double> act(size_t(m.nrows()), 0.0);
    for (int r = 0; r < m.nrows(); ++r) {
        const SparseVec &v = m.rowlin[size_t(r)];
        double s = 0.0;
        for (size_t k = 0; k < v.idx.size(); ++k) s += v.val[k] * x[v.idx[k]];
        for (const auto &e : m.rowq[size_t(r)]) {
            const double a = x[e.first.first], b = x[e.first.second];
            // A pair of different columns is stored once but stands for both symmetric halves of
            // the matrix, so its term counts twice. With entries (0,0)=1 and (0,1)=3 and x = (2,
            // 1) the sum grows by 1*2*2 + 2*3*2*1 = 16.
            s += e.first.first == e.first.second ? e.second * a * a : 2.0 * e.second * a * b;
        }
        act[size_t(r)] = s;
    }
    return act;
}

// Tests one activity against its row with an absolute tolerance. An 'R' row spans rhs - rng to
// rhs, so rhs 10 and rng 4 accept 6 to 10. Other types, such as 'N', accept any activity. A NaN
// activity fails the four constrained types because each comparison with it is false.
bool row_ok(char type, double rhs, double rng, double act, double tol) {
    switch (type) {
        case 'L':
            return act <= rhs + tol;
        case 'G':
            return act >= rhs - tol;
        case 'E':
            return std::fabs(act - rhs) <= tol;
        case 'R':
            return act <= rhs + tol && act >= rhs - rng - tol;
        default:
            return true;
    }
}

// Whether x satisfies bounds and rows (and, with integrality, the MIP entities) within tol.
bool feasible(const Model &m, const double *x, const std::vector<double> &act, double tol,
              double inttol, bool integrality) {
    for (int j = 0; j < m.ncols(); ++j) {
        const size_t k = size_t(j);
        const double v = x[j];
        // Must come before the bound test: both comparisons there are false for NaN, so it would
        // otherwise pass as within bounds.
        if (std::isnan(v)) return false;
        const char t = m.ctype[k];
        const bool semi = t == 'S' || t == 'R';
        // A semi-continuous column may be zero even when its bounds exclude zero; otherwise its
        // limit acts as a lower bound. With lb 0, limit 2 and ub 8, the values 0 and 5 pass and 1
        // fails.
        if (semi && integrality && std::fabs(v) <= tol) continue;
        double lo = m.lb[k];
        if (semi && integrality) lo = std::max(lo, m.limit[k]);
        if (v < lo - tol || v > m.ub[k] + tol) return false;
        if (!integrality) continue;
        // A 'P' column has to be integral only up to its limit: with limit 5, 3.5 is rejected and
        // 7.5 is accepted.
        const bool integer = t == 'B' || t == 'I' || t == 'R' || (t == 'P' && v <= m.limit[k]);
        if (integer && std::fabs(v - std::round(v)) > inttol) return false;
    }
    for (int r = 0; r < m.nrows(); ++r)
        if (!row_ok(m.rtype[size_t(r)], m.rhs[size_t(r)], m.rng[size_t(r)], act[size_t(r)], tol))
            return false;
    return true;
}

double param(const zo_prob_struct &p, int id) {
    return p.params.dval[size_t(param_index(id))];
}

}  // namespace
}  // namespace zlvo

using namespace zlvo;

extern "C" {

int ZLVOloadlpsol_witharraysizes(ZLVOprob prob, double *x, int64_t x_n, double *slack,
                                 int64_t slack_n, double *duals, int64_t duals_n, double *djs,
                                 int64_t djs_n, int *status) {
    ProbCall c(prob, "ZLVOloadlpsol_witharraysizes", Access::Pure);
    if (c.rc()) return c.rc();
    zo_prob_struct &p = c.data();
    const Model &m = p.model;
    const int64_t nc = m.ncols(), nr = m.nrows();
    // A length of 0 means the vector is left out, whatever the pointer. Otherwise the pointer must
    // be set and the length must match exactly, which also rejects negative lengths.
    auto fits = [](const double *a, int64_t n, int64_t want) {
        return n == 0 || (a && n == want);
    };
    if (!fits(x, x_n, nc) || !fits(slack, slack_n, nr) || !fits(duals, duals_n, nr) ||
        !fits(djs, djs_n, nc))
        return c.fail(ZLVO_RC_INVALID,
                      "vectors of %lld, %lld, %lld and %lld entries for %lld columns and %lld rows",
                      (long long)x_n, (long long)slack_n, (long long)duals_n, (long long)djs_n,
                      (long long)nc, (long long)nr);
    try {
        Results &r = p.results;
        // A model without columns has an empty point, which is still evaluated. If x is left out
        // of a model with columns, the stored x, slack and solavail stay as they are, and slack is
        // not read.
        if (x_n > 0 || nc == 0) {
            std::vector<double> xv(x, x + x_n);
            const std::vector<double> act = activities(m, xv.data());
            r.x = xv;
            if (slack_n > 0) {
                r.slack.assign(slack, slack + slack_n);
            } else {
                // Slack is rhs minus activity for each row type, so an 'L' row with rhs 10 and
                // activity 7 gets 3, while a satisfied 'G' row gets zero or less, up to tolerance.
                r.slack.resize(size_t(nr));
                for (size_t i = 0; i < size_t(nr); ++i) r.slack[i] = m.rhs[i] - act[i];
            }
            // A loaded point is a solution only when it is primal feasible.
            r.solavail = feasible(m, xv.data(), act, param(p, ZLVO_FEASTOL), 0.0, false)
                             ? ZLVO_SOLSTATUS_FEASIBLE
                             : 0;
        }
        // Either vector replaces both stored ones: passing duals alone empties djs. The dual side
        // counts as available only when both are given.
        if (duals_n > 0 || djs_n > 0) {
            r.duals.assign(duals, duals + duals_n);
            r.djs.assign(djs, djs + djs_n);
            r.dualavail = duals_n > 0 && djs_n > 0 ? ZLVO_SOLSTATUS_FEASIBLE : 0;
        }
    } catch (const std::bad_alloc &) {
        return c.fail(ZLVO_RC_NOMEM, "out of memory");
    }
    if (status) *status = 0;  // loaded: this library keeps no presolved state
    return ZLVO_OK;
}

int ZLVOloadmipsol_witharraysizes(ZLVOprob prob, double *x, int64_t x_n, int *status) {
    ProbCall c(prob, "ZLVOloadmipsol_witharraysizes", Access::Pure);
    if (c.rc()) return c.rc();
    zo_prob_struct &p = c.data();
    Model &m = p.model;
    // Stays -1 on each path that does not accept the point. A rejected point still returns
    // ZLVO_OK, so callers must read status to tell rejection from acceptance.
    if (status) *status = -1;
    if (x_n < 0 || (x_n > 0 && !x)) return c.fail(ZLVO_RC_INVALID, "invalid solution array");
    if (x_n != m.ncols()) return ZLVO_OK;  // rejected: not a solution of this problem
    try {
        const std::vector<double> act = activities(m, x);
        if (!feasible(m, x, act, param(p, ZLVO_FEASTOL), param(p, ZLVO_MIPTOL), true))
            return ZLVO_OK;
        Results &r = p.results;
        r.x.assign(x, x + x_n);
        r.slack.resize(size_t(m.nrows()));
        for (size_t i = 0; i < r.slack.size(); ++i) r.slack[i] = m.rhs[i] - act[i];
        r.solavail = ZLVO_SOLSTATUS_FEASIBLE;
        // Dual values kept from an earlier solution do not belong to this point, so they are
        // dropped with their flag.
        r.dualavail = 0;
        r.duals.clear(), r.djs.clear();
        // The incumbent is also where the next MIP search starts.
        MipStart s;
        // Holds one value per column. Each accepted call appends another start; earlier ones stay
        // in the list.
        s.vals = r.x;
        s.name = "loaded";
        m.guidance.mipstarts.push_back(std::move(s));
    } catch (const std::bad_alloc &) {
        return c.fail(ZLVO_RC_NOMEM, "out of memory");
    }
    if (status) *status = 0;
    return ZLVO_OK;
}

}  // extern "C"
