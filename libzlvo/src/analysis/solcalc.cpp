// Objective values, row activities, reduced costs, infeasibilities and solution
// properties of vectors the caller gives (or of the current solution).
#include <algorithm>
#include <cmath>

#include "analysis/analysis.h"

namespace zlvo {
namespace {

// Properties of ZLVOcalcsolinfo (class SolInfo).
enum SolInfo {
    // The order matters: solution_info checks the range by the first and last values and treats
    // everything from kMaxMipFractional on as a primal property.
    kAbsPrimalInfeas = 0,
    kRelPrimalInfeas = 1,
    kAbsDualInfeas = 2,
    kRelDualInfeas = 3,
    kMaxMipFractional = 4,
    kAbsMipInfeas = 5,
    kRelMipInfeas = 6
};

double dctl(const zo_prob_struct &p, int id) {
    return p.params.dval[size_t(param_index(id))];
}

bool integral_type(char t) {
    return t == 'B' || t == 'I';
}

// Violation of x by the bounds of column j, and by row i at activity act.
double col_violation(const Model &m, int j, double x) {
    // An infinite side gives a difference of -infinity, so the 0.0 wins. With bounds 0 and 10, x =
    // 12 yields 2 and x = -3 yields 3.
    double lo, up;
    col_bounds(m, j, lo, up);
    return std::max({0.0, lo - x, x - up});
}
double row_violation(const Model &m, int i, double act) {
    double lo, up;
    row_sides(m, i, lo, up);
    return std::max({0.0, lo - act, act - up});
}

// Dual violation of a row's dual y, or of a column's reduced cost d, in the problem's sense:
// a minimising problem wants y <= 0 on a binding upper side and y >= 0 on a lower side.
double row_dual_violation(const Model &m, int i, double y) {
    double lo, up;
    row_sides(m, i, lo, up);
    // Multiplying by the sense turns a maximising problem into the minimising case, so the tests
    // below need only one set of signs.
    const double ys = y * m.sense;
    // An equality row can bind from both directions, so its dual may have either sign.
    if (lo == up) return 0.0;
    double v = 0.0;
    if (lo == -HUGE_VAL) v = std::max(v, ys);  // no lower side: y must not be positive
    if (up == HUGE_VAL) v = std::max(v, -ys);  // no upper side: y must not be negative
    return v;
}
// A column strictly between its bounds is charged |d|. When minimising with bounds 0 and 10, x = 0
// and d = 3 give 0, while d = -3 gives 3, because increasing x would pay.
double col_dual_violation(const Model &m, int j, double x, double d, double tol) {
    double lo, up;
    col_bounds(m, j, lo, up);
    const double ds = d * m.sense;
    double v = 0.0;
    if (x > lo + tol) v = std::max(v, ds);   // could decrease: d must not be positive
    if (x < up - tol) v = std::max(v, -ds);  // could increase: d must not be negative
    return v;
}

}  // namespace

double objective_at(const Model &m, int objidx, const double *x) {
    const Objective &o = m.objs[size_t(objidx)];
    double v = o.constant;
    for (size_t j = 0; j < o.coef.size() && j < size_t(m.ncols()); ++j) v += o.coef[j] * x[j];
    // The quadratic part belongs to objective 0 alone. Each pair is stored once, so the half
    // applies to the diagonal only: entries (0,0) = 4 and (0,1) = 3 at x = (1, 2) add 2 + 6 = 8.
    if (objidx == 0)
        for (const auto &e : m.qobj) {
            const double a = x[size_t(e.first.first)], b = x[size_t(e.first.second)];
            v += e.first.first == e.first.second ? 0.5 * e.second * a * a : e.second * a * b;
        }
    return v;
}

double row_activity(const Model &m, int i, const double *x) {
    const RowView a = m.rowlin[size_t(i)];
    double act = 0.0;
    for (size_t k = 0; k < a.idx.size(); ++k) act += a.val[k] * x[size_t(a.idx[k])];
    // Unlike the objective, rows carry no factor 1/2, so off-diagonal entries count twice: (0,0) =
    // 4 and (0,1) = 3 at x = (1, 2) add 4 + 12 = 16.
    for (const auto &e : m.rowq[size_t(i)]) {
        const double u = x[size_t(e.first.first)], w = x[size_t(e.first.second)];
        act += e.first.first == e.first.second ? e.second * u * u : 2.0 * e.second * u * w;
    }
    return act;
}

// Computes c - A'y, plus Qx when x is given. djs must have room for one value per column; a null x
// skips the quadratic gradient.
void reduced_costs(const Model &m, const double *y, const double *x, double *djs) {
    const size_t n = size_t(m.ncols());
    const Objective &o = m.objs[0];
    for (size_t j = 0; j < n; ++j) djs[j] = j < o.coef.size() ? o.coef[j] : 0.0;
    for (int i = 0; i < m.nrows(); ++i) {
        const RowView a = m.rowlin[size_t(i)];
        for (size_t k = 0; k < a.idx.size(); ++k) djs[size_t(a.idx[k])] -= y[size_t(i)] * a.val[k];
    }
    if (!x) return;
    for (const auto &e : m.qobj) {  // gradient of 1/2 x'Qx
        const size_t a = size_t(e.first.first), b = size_t(e.first.second);
        // An off-diagonal entry feeds both columns: (0,1) = 3 at x = (1, 2) adds 6 to djs[0] and 3
        // to djs[1].
        djs[a] += e.second * x[b];
        if (a != b) djs[b] += e.second * x[a];
    }
}

// A vector of the wrong size counts as not available and its lists stay empty, so an empty list
// alone does not prove feasibility.
void infeasibilities(const zo_prob_struct &p, const std::vector<double> &x,
                     const std::vector<double> &y, const std::vector<double> &dj,
                     InfeasLists &out) {
    const Model &m = p.model;
    const double ftol = dctl(p, ZLVO_FEASTOL), otol = dctl(p, ZLVO_OPTIMALITYTOL);
    out = InfeasLists();
    if (x.size() == size_t(m.ncols())) {
        for (int j = 0; j < m.ncols(); ++j)
            if (col_violation(m, j, x[size_t(j)]) > ftol) out.pcols.push_back(j);
        for (int i = 0; i < m.nrows(); ++i)
            if (row_violation(m, i, row_activity(m, i, x.data())) > ftol) out.prows.push_back(i);
    }
    if (y.size() == size_t(m.nrows()))
        for (int i = 0; i < m.nrows(); ++i)
            if (row_dual_violation(m, i, y[size_t(i)]) > otol) out.drows.push_back(i);
    // Reduced costs need x as well, since the sign allowed depends on which bound the column sits
    // at; ftol decides that, otol judges the size.
    if (dj.size() == size_t(m.ncols()) && x.size() == size_t(m.ncols()))
        for (int j = 0; j < m.ncols(); ++j)
            if (col_dual_violation(m, j, x[size_t(j)], dj[size_t(j)], ftol) > otol)
                out.dcols.push_back(j);
}

// value is written only once the property and the vector it needs have been checked; on an error
// it keeps what the caller had.
int solution_info(const zo_prob_struct &p, const std::vector<double> &x,
                  const std::vector<double> &y, int property, double &value, std::string &err) {
    const Model &m = p.model;
    const bool primal = property == kAbsPrimalInfeas || property == kRelPrimalInfeas ||
                        property >= kMaxMipFractional;
    if (property < kAbsPrimalInfeas || property > kRelMipInfeas)
        return failf(err, ZLVO_RC_INVALID, "unknown solution property %d", property);
    if (primal && x.size() != size_t(m.ncols()))
        return failf(err, ZLVO_RC_NOTAVAIL, "no primal solution to measure");
    if (!primal && y.size() != size_t(m.nrows()))
        return failf(err, ZLVO_RC_NOTAVAIL, "no dual solution to measure");
    const bool rel =
        property == kRelPrimalInfeas || property == kRelDualInfeas || property == kRelMipInfeas;
    value = 0.0;
    // Keeps the largest violation, not the sum. In relative form a violation of 2 at scale 3
    // counts as 2 / (1 + 3) = 0.5; the 1 avoids division by zero.
    auto take = [&](double viol, double scale) {
        value = std::max(value, rel ? viol / (1.0 + std::fabs(scale)) : viol);
    };
    double frac = 0.0;
    if (primal) {
        for (int j = 0; j < m.ncols(); ++j) {
            const double xj = x[size_t(j)];
            if (property != kMaxMipFractional) take(col_violation(m, j, xj), xj);
            // Distance to the nearest integer, so 2.75 gives 0.25 and the result never exceeds
            // 0.5.
            if (integral_type(m.ctype[size_t(j)]))
                frac = std::max(frac, std::fabs(xj - std::round(xj)));
        }
        if (property != kMaxMipFractional)
            for (int i = 0; i < m.nrows(); ++i)
                take(row_violation(m, i, row_activity(m, i, x.data())), m.rhs[size_t(i)]);
        // For the two MIP infeasibilities the fraction joins the bound and row violations
        // unscaled, even in the relative form.
        if (property >= kMaxMipFractional) value = std::max(value, frac);
        if (property == kMaxMipFractional) value = frac;
        return ZLVO_OK;
    }
    std::vector<double> dj(size_t(m.ncols()));
    reduced_costs(m, y.data(), x.size() == size_t(m.ncols()) ? x.data() : nullptr, dj.data());
    for (int i = 0; i < m.nrows(); ++i) take(row_dual_violation(m, i, y[size_t(i)]), y[size_t(i)]);
    // Without x the result covers the row duals only.
    if (x.size() == size_t(m.ncols()))
        for (int j = 0; j < m.ncols(); ++j)
            take(col_dual_violation(m, j, x[size_t(j)], dj[size_t(j)], dctl(p, ZLVO_FEASTOL)),
                 dj[size_t(j)]);
    return ZLVO_OK;
}

}  // namespace zlvo
