// Quadratic rows (x'Qx) and the quadratic objective (1/2 x'Qx) as nonlinear terms.
#include "engine/slp/quad_terms.h"

#include <cmath>

#include "model.h"

namespace zlvo {

QuadTerms::QuadTerms(const Model &m, bool with_objective) {
    prod_.resize(size_t(m.nrows()));
    for (const auto &rq : m.rowq) {
        const int r = rq.first;
        const QMat &q = rq.second;
        if (q.empty()) continue;
        rows_.push_back(r);
        // One triangle of a symmetric Q: an off-diagonal entry stands for 2 q x_i x_j.
        for (const auto &e : q)
            prod_[size_t(r)].push_back({e.first.first, e.first.second,
                                        e.first.first == e.first.second ? e.second
                                                                        : 2.0 * e.second});
    }
    if (with_objective)
        for (const auto &e : m.qobj)
            obj_.push_back({e.first.first, e.first.second,
                            e.first.first == e.first.second ? 0.5 * e.second : e.second});
}

std::vector<int> QuadTerms::rows() const { return rows_; }

bool QuadTerms::eval(int row, const double *x, bool with_grad, double &value,
                     std::vector<int> &idx, std::vector<double> &grad, int *failcol) const {
    (void)failcol;
    const std::vector<Product> &ps =
        row == kObjectiveRow ? obj_ : prod_[size_t(row)];
    // The products' sum with the rounding error of every product (by a fused multiply-add)
    // and of every addition carried along: the products of a squared difference, expanded,
    // nearly cancel, and a plain sum would keep only the digits of their size, not of the
    // row's value (a chain link's length squared over the square of its nominal length
    // loses a digit for every ten-fold in the number of links).
    double sum = 0.0, carry = 0.0;
    for (const Product &p : ps) {
        const double xi = x[p.i], xj = x[p.j];
        const double t = p.coef * xi, terr = std::fma(p.coef, xi, -t);
        const double v = t * xj, verr = std::fma(t, xj, -v) + terr * xj;
        const double s = sum + v, back = s - sum;
        carry += (sum - (s - back)) + (v - back) + verr;
        sum = s;
        if (!with_grad) continue;
        idx.push_back(p.i), grad.push_back(p.coef * xj);
        idx.push_back(p.j), grad.push_back(p.coef * xi);
    }
    value = sum + carry;
    return true;
}

bool QuadTerms::hessian(int row, const double *x, std::vector<int> &hi, std::vector<int> &hj,
                        std::vector<double> &hv) const {
    (void)x;
    const std::vector<Product> &ps = row == kObjectiveRow ? obj_ : prod_[size_t(row)];
    for (const Product &p : ps) {
        hi.push_back(p.i), hj.push_back(p.j);
        hv.push_back(p.i == p.j ? 2.0 * p.coef : p.coef);
    }
    return true;
}

}  // namespace zlvo
