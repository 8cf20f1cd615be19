// Mehrotra predictor-corrector on the bound form of the QP (see qp_ipm.h); its steps are
// declared, and the bound form described, in qp_ipm_steps.h.
#include "engine/slp/qp_ipm.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/slp/qp_ipm_steps.h"
#include "model.h"

namespace zlvo {
namespace {

constexpr double kInf = 1e20;
constexpr int kMaxIter = 100;
// Relative residuals and gap of an optimal point: tight, because the SLP's test for a
// stationary point compares the predicted reduction, read from this point, with a tolerance
// a thousand times below its convergence tolerance.
constexpr double kTol = 1e-10, kGapTol = 1e-13;
constexpr double kDualTolClosed = 1e-8;  // dual residual accepted with the gap closed
// Room of the dual residuals for the solves' error, relative to the largest size of the
// terms that cancel in a column's residual: the multipliers of a long chain of rows are far
// larger than the gradient they balance, and the normal matrix's condition grows with the
// chain, so the residuals' floor is a small part of those terms, not of the gradient, and
// it is shared by every column (the solve's error spreads along the chain).
constexpr double kDualSolveRoom = 1e-11;
constexpr double kEqReg = 1e-9;  // regularization of the multiplier of an equality row
// A step meets an equality row only to the regularization times its multiplier step, so
// where the multipliers must travel far (rows nearly dependent within the bounds, as the
// links of a long chain), the primal residual stalls at that size. Stalled (a step of
// length alpha shrinks it by less than this part of alpha, for this many iterations in a
// row; an exact step of length alpha shrinks it by alpha), the regularization is cut by
// this factor, down to its floor, below which the weight 1/delta of the rows would leave
// the Hessian's part of the normal matrix to rounding.
constexpr double kRegStall = 0.5;
constexpr int kRegStallIters = 2;
constexpr double kEqRegCut = 1e-2, kEqRegMin = 1e-13;
// Rounding room of a row's residual, relative to the sum of its terms' sizes.
constexpr double kRoundRoom = 1e-13;
// Rounding room of a point's bound, relative to the point's size.
constexpr double kBoundRoom = 1e-12;
// Iterative refinement of a Newton step: at most this many corrections, each kept only if
// it shrinks the true residual of the step's system by this factor at least.
constexpr int kRefineSteps = 4;
constexpr double kRefineGain = 0.9;
constexpr double kPrimalReg = 1e-10;  // relative to the Hessian, on every column's diagonal
constexpr double kStepFrac = 0.995;   // fraction of the step to the boundary
constexpr int64_t kMaxEnvelope = 40000000;  // entries of the factor
// A pivot below this part of the largest diagonal entry is taken as lost to rounding.
constexpr double kTinyPivot = 1e-30;
// The pivot of a direction frozen by a lost pivot: so large that its step is zero.
constexpr double kFrozenPivot = 1e64;
// Guessed active sets: Newton steps on one held set, and corrections of the set, before
// the interior point iterations take over.
constexpr int kWarmPasses = 8, kWarmRounds = 3;
// Multiply-adds of one factorization beyond which the method is not used: a dense row makes
// the normal matrix dense, and an active-set solver does better there.
constexpr double kMaxFactorWork = 2e8;
// Rows over more columns than this (and than a tenth of the columns) stay out of the normal
// matrix, which they would make dense: they enter as a low-rank update (Sherman-Morrison-
// Woodbury) with a small dense matrix of their own, up to this many of them. The update
// takes each row's barrier term as its inverse, so that an inequality row far from its
// sides (a tiny term) and one on a side (a huge one) both stay well within its range.
constexpr int kDenseRowMin = 64, kMaxDenseRows = 64;
// The inverse barrier term of a dense row that has none (a row left out of a held set).
constexpr double kNoRowTerm = 1e300;
// Start of the interior: a tenth of a two-sided bound's width away from either side, or
// this part of the value's size away from a single bound.
constexpr double kInteriorWidth = 0.1, kInteriorMargin = 1e-2;
// Shift of the normal equations of gram_solve beyond the caller's: a rounding's size.
constexpr double kGramRoundShift = 1e-14;

// x moved into the interior of [l, u].
double interior(double x, double l, double u) {
    if (l > -HUGE_VAL && u < HUGE_VAL) {
        const double w = u - l;
        if (w <= 0) return l;
        const double margin = kInteriorWidth * w;
        return std::min(std::max(x, l + margin), u - margin);
    }
    const double margin = kInteriorMargin * (1.0 + std::fabs(x));
    if (l > -HUGE_VAL) return std::max(x, l + margin);
    if (u < HUGE_VAL) return std::min(x, u - margin);
    return x;
}

}  // namespace

namespace qpipm {

// ---- the envelope and its ordering ----

void Envelope::factor() {
    const int n = int(first.size());
    double dmax = 0.0;
    for (int i = 0; i < n; ++i) dmax = std::max(dmax, at(i, i));
    const double tiny = kTinyPivot * std::max(1.0, dmax);
    rdiag.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        const int fi = first[size_t(i)];
        double *li = &a[size_t(ptr[size_t(i)])] - fi;  // li[k]: L(i, k)
        for (int j = fi; j < i; ++j) {
            const int fj = first[size_t(j)];
            const double *lj = &a[size_t(ptr[size_t(j)])] - fj;
            double sum = li[j];
            for (int k = std::max(fi, fj); k < j; ++k) sum -= li[k] * lj[k];
            li[j] = sum * rdiag[size_t(j)];
        }
        double d = li[i];
        for (int k = fi; k < i; ++k) d -= li[k] * li[k];
        // A pivot lost to rounding (a direction without curvature or barrier): the
        // direction is frozen instead of blowing up.
        li[i] = d > tiny ? std::sqrt(d) : kFrozenPivot;
        rdiag[size_t(i)] = 1.0 / li[i];
    }
}

void Envelope::solve(std::vector<double> &b) const {
    const int n = int(first.size());
    for (int i = 0; i < n; ++i) {
        const int fi = first[size_t(i)];
        const double *li = &a[size_t(ptr[size_t(i)])] - fi;
        double s = b[size_t(i)];
        for (int k = fi; k < i; ++k) s -= li[k] * b[size_t(k)];
        b[size_t(i)] = s * rdiag[size_t(i)];
    }
    for (int i = n - 1; i >= 0; --i) {
        const int fi = first[size_t(i)];
        const double *li = &a[size_t(ptr[size_t(i)])] - fi;
        b[size_t(i)] *= rdiag[size_t(i)];
        const double bi = b[size_t(i)];
        for (int k = fi; k < i; ++k) b[size_t(k)] -= li[k] * bi;
    }
}

std::vector<int> rcm(const std::vector<std::vector<int>> &adj) {
    const int n = int(adj.size());
    std::vector<int> order, perm;
    order.reserve(static_cast<size_t>(n));
    std::vector<char> seen(size_t(n), 0);
    std::vector<int> byDeg(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) byDeg[size_t(i)] = i;
    std::stable_sort(byDeg.begin(), byDeg.end(),
                     [&](int a, int b) { return adj[size_t(a)].size() < adj[size_t(b)].size(); });
    std::vector<int> nb;
    for (int root : byDeg) {
        if (seen[size_t(root)]) continue;
        // A far node of the component as the start: the last one of a search from root.
        size_t head = order.size();
        order.push_back(root);
        seen[size_t(root)] = 1;
        for (size_t q = head; q < order.size(); ++q)
            for (int v : adj[size_t(order[q])])
                if (!seen[size_t(v)]) seen[size_t(v)] = 1, order.push_back(v);
        const int start = order.back();
        for (size_t q = head; q < order.size(); ++q) seen[size_t(order[q])] = 0;
        order.resize(head);
        order.push_back(start);
        seen[size_t(start)] = 1;
        for (size_t q = head; q < order.size(); ++q) {
            nb.clear();
            for (int v : adj[size_t(order[q])])
                if (!seen[size_t(v)]) seen[size_t(v)] = 1, nb.push_back(v);
            std::sort(nb.begin(), nb.end(), [&](int a, int b) {
                return adj[size_t(a)].size() < adj[size_t(b)].size();
            });
            order.insert(order.end(), nb.begin(), nb.end());
        }
    }
    perm.assign(order.rbegin(), order.rend());
    return perm;
}

bool kept_envelope(const QpOrdering *ord, const std::vector<int> &key, std::vector<int> &perm,
                   Envelope &E) {
    if (!ord || ord->key.empty() || ord->key != key) return false;
    perm = ord->perm;
    E.first = ord->first;
    E.ptr = ord->ptr;
    return true;
}

bool order_envelope(std::vector<std::vector<int>> &adj, std::vector<int> key, QpOrdering *ord,
                    std::vector<int> &perm, Envelope &E) {
    for (auto &a : adj) {
        std::sort(a.begin(), a.end());
        a.erase(std::unique(a.begin(), a.end()), a.end());
    }
    perm = rcm(adj);
    const int n = int(perm.size());
    std::vector<int> inv(static_cast<size_t>(n));
    for (int p = 0; p < n; ++p) inv[size_t(perm[size_t(p)])] = p;
    E.first.resize(static_cast<size_t>(n));
    E.ptr.resize(size_t(n) + 1);
    int64_t size = 0;
    double work = 0.0;  // multiply-adds of one factorization
    for (int p = 0; p < n; ++p) {
        int f = p;
        for (int v : adj[size_t(perm[size_t(p)])]) f = std::min(f, inv[size_t(v)]);
        E.first[size_t(p)] = f;
        E.ptr[size_t(p)] = size;
        size += p - f + 1;
        work += 0.5 * double(p - f) * double(p - f);
        if (size > kMaxEnvelope || work > kMaxFactorWork) return false;
    }
    E.ptr[size_t(n)] = size;
    if (ord) {
        ord->key = std::move(key);
        ord->perm = perm;
        ord->first = E.first;
        ord->ptr = E.ptr;
    }
    return true;
}

// ---- the bound form ----

BoundForm::BoundForm(const Model &L_, const std::vector<double> &cost_,
                     const std::vector<QpEntry> &hess_)
    : L(L_), cost(cost_), hess(hess_) {
    n = L.ncols(), m = L.nrows(), nv = n + m;
    rs.assign(size_t(m), 1.0);
    lo.assign(size_t(nv), -HUGE_VAL), up.assign(size_t(nv), HUGE_VAL);
    eqrow.assign(size_t(m), 0), freerow.assign(size_t(m), 0);
    for (int j = 0; j < n; ++j) {
        if (L.lb[size_t(j)] > -kInf) lo[size_t(j)] = L.lb[size_t(j)];
        if (L.ub[size_t(j)] < kInf) up[size_t(j)] = L.ub[size_t(j)];
    }
    for (int i = 0; i < m; ++i) {
        const size_t k = size_t(i);
        const RowView r = L.rowlin[k];
        double amax = 0.0;
        for (double v : r.val) amax = std::max(amax, std::fabs(v));
        rs[k] = amax > 0 ? 1.0 / amax : 1.0;
        double rl = -HUGE_VAL, ru = HUGE_VAL;
        switch (L.rtype[k]) {
            case 'L': ru = L.rhs[k]; break;
            case 'G': rl = L.rhs[k]; break;
            case 'E': rl = ru = L.rhs[k]; break;
            case 'R': ru = L.rhs[k], rl = L.rhs[k] - L.rng[k]; break;
            default: break;
        }
        if (rl <= -kInf) rl = -HUGE_VAL;
        if (ru >= kInf) ru = HUGE_VAL;
        if (rl == -HUGE_VAL && ru == HUGE_VAL) freerow[k] = 1;
        if (rl == ru) eqrow[k] = 1;
        lo[size_t(n) + k] = rl * rs[k], up[size_t(n) + k] = ru * rs[k];
    }
    // Fixed columns are kept at their value: the barrier needs room.
    fixedcol.assign(size_t(n), 0);
    for (int j = 0; j < n; ++j)
        if (lo[size_t(j)] == up[size_t(j)]) fixedcol[size_t(j)] = 1;
    // Dense rows (the transfer row of a separable objective, a budget row).
    denserow.assign(size_t(m), 0);
    std::vector<int> cand;
    for (int i = 0; i < m; ++i) {
        const size_t len = L.rowlin[size_t(i)].idx.size();
        if (!freerow[size_t(i)] && int64_t(len) > std::max<int64_t>(kDenseRowMin, n / 10))
            cand.push_back(i);
    }
    if (int(cand.size()) <= kMaxDenseRows)
        for (int i : cand) denserow[size_t(i)] = 1, dense.push_back(i);
    for (int j = 0; j < n; ++j) cmax = std::max(cmax, std::fabs(cost[size_t(j)]));
    dscale.resize(size_t(n));
    for (int j = 0; j < n; ++j) dscale[size_t(j)] = 1.0 + std::fabs(cost[size_t(j)]);
    for (int k = 0; k < nv; ++k) {
        if (lo[size_t(k)] > -HUGE_VAL) bmax = std::max(bmax, std::fabs(lo[size_t(k)]));
        if (up[size_t(k)] < HUGE_VAL) bmax = std::max(bmax, std::fabs(up[size_t(k)]));
    }
}

void BoundForm::Hx(const std::vector<double> &x, std::vector<double> &out) const {
    out.assign(size_t(n), 0.0);
    for (const QpEntry &e : hess) {
        out[size_t(e.i)] += e.v * x[size_t(e.j)];
        if (e.i != e.j) out[size_t(e.j)] += e.v * x[size_t(e.i)];
    }
}

void BoundForm::Ax(const std::vector<double> &x, std::vector<double> &out) const {
    out.assign(size_t(m), 0.0);
    for (int i = 0; i < m; ++i) {
        const RowView r = L.rowlin[size_t(i)];
        double a = 0.0;
        for (size_t q = 0; q < r.idx.size(); ++q) a += r.val[q] * x[size_t(r.idx[q])];
        out[size_t(i)] = a * rs[size_t(i)];
    }
}

void BoundForm::Aty(const std::vector<double> &y, std::vector<double> &out) const {
    out.assign(size_t(n), 0.0);
    for (int i = 0; i < m; ++i) {
        if (y[size_t(i)] == 0.0) continue;
        const RowView r = L.rowlin[size_t(i)];
        const double yi = y[size_t(i)] * rs[size_t(i)];
        for (size_t q = 0; q < r.idx.size(); ++q) out[size_t(r.idx[q])] += r.val[q] * yi;
    }
}

void BoundForm::measured_from(const std::vector<double> &x0) {
    if (int(x0.size()) < n) return;
    std::vector<double> hx;
    Hx(x0, hx);
    for (int j = 0; j < n; ++j)
        dscale[size_t(j)] = 1.0 + std::fabs(cost[size_t(j)] + hx[size_t(j)]);
}

std::vector<int> BoundForm::pattern_key() const {
    constexpr int kRowEnd = -1, kHessEnd = -2, kRowOut = -3;  // separators of the key
    std::vector<int> key;
    key.reserve(3 + 2 * hess.size() + size_t(L.rowlin.nnz()) + size_t(m));
    key.push_back(n), key.push_back(m);
    for (const QpEntry &e : hess)
        if (e.i != e.j) key.push_back(e.i), key.push_back(e.j);
    key.push_back(kHessEnd);
    for (int i = 0; i < m; ++i) {
        if (freerow[size_t(i)] || denserow[size_t(i)]) {
            key.push_back(kRowOut);
            continue;
        }
        const RowView r = L.rowlin[size_t(i)];
        key.insert(key.end(), r.idx.begin(), r.idx.end());
        key.push_back(kRowEnd);
    }
    return key;
}

// ---- the normal matrix ----

bool NormalMatrix::order(const BoundForm &f, QpOrdering *ord) {
    const int n = f.n;
    std::vector<int> key;
    if (ord) key = f.pattern_key();
    if (!kept_envelope(ord, key, perm, E)) {
        std::vector<std::vector<int>> adj(static_cast<size_t>(n));
        for (const QpEntry &e : f.hess)
            if (e.i != e.j) adj[size_t(e.i)].push_back(e.j), adj[size_t(e.j)].push_back(e.i);
        for (int i = 0; i < f.m; ++i) {
            if (f.freerow[size_t(i)] || f.denserow[size_t(i)]) continue;
            const RowView r = f.L.rowlin[size_t(i)];
            if (int64_t(r.idx.size()) * int64_t(r.idx.size()) > kMaxEnvelope) return false;
            for (size_t p = 0; p < r.idx.size(); ++p)
                for (size_t q = 0; q < r.idx.size(); ++q)
                    if (p != q) adj[size_t(r.idx[p])].push_back(r.idx[q]);
        }
        if (!order_envelope(adj, std::move(key), ord, perm, E)) return false;
    }
    inv.assign(size_t(n), 0);
    for (int p = 0; p < n; ++p) inv[size_t(perm[size_t(p)])] = p;
    E.a.assign(size_t(E.ptr[size_t(n)]), 0.0);
    return true;
}

void NormalMatrix::assemble(const BoundForm &f, const std::vector<double> &D,
                            const std::vector<char> &fix) {
    std::fill(E.a.begin(), E.a.end(), 0.0);
    double hmax = 0.0;
    for (const QpEntry &e : f.hess) {
        hmax = std::max(hmax, std::fabs(e.v));
        // A held column's step is zero: its coupling would only blur the others'.
        if (fix[size_t(e.i)] || fix[size_t(e.j)]) continue;
        const int p = inv[size_t(e.i)], q = inv[size_t(e.j)];
        E.at(std::max(p, q), std::min(p, q)) += e.v;
    }
    for (int j = 0; j < f.n; ++j) {
        const int p = inv[size_t(j)];
        E.at(p, p) += fix[size_t(j)] ? 1.0 : D[size_t(j)] + kPrimalReg * (1.0 + hmax);
    }
    for (int i = 0; i < f.m; ++i) {
        if (f.freerow[size_t(i)] || f.denserow[size_t(i)] || D[size_t(f.n + i)] == 0.0) continue;
        const RowView r = f.L.rowlin[size_t(i)];
        const double Ds = D[size_t(f.n + i)] * f.rs[size_t(i)] * f.rs[size_t(i)];
        for (size_t a = 0; a < r.idx.size(); ++a) {
            if (fix[size_t(r.idx[a])]) continue;
            const int p = inv[size_t(r.idx[a])];
            for (size_t b = 0; b <= a; ++b) {
                if (fix[size_t(r.idx[b])]) continue;
                const int q = inv[size_t(r.idx[b])];
                E.at(std::max(p, q), std::min(p, q)) += Ds * r.val[a] * r.val[b];
            }
        }
    }
    E.factor();
}

// ---- the dense rows ----

double DenseUpdate::dot(const BoundForm &f, const NormalMatrix &K, int q,
                        const std::vector<double> &u) const {
    const int i = f.dense[size_t(q)];
    const RowView r = f.L.rowlin[size_t(i)];
    double a = 0.0;
    for (size_t t = 0; t < r.idx.size(); ++t)
        if (!(*fix_)[size_t(r.idx[t])]) a += r.val[t] * u[size_t(K.inv[size_t(r.idx[t])])];
    return a * f.rs[size_t(i)];
}

void DenseUpdate::factor(const BoundForm &f, const NormalMatrix &K, const std::vector<double> &D,
                         const std::vector<char> &fix) {
    const int nd = int(f.dense.size());
    fix_ = &fix;
    W_.resize(size_t(nd));
    C_.assign(size_t(nd) * size_t(nd), 0.0);
    Dinv_.assign(size_t(nd), 0.0);
    for (int q = 0; q < nd; ++q) {
        const double d = D[size_t(f.n + f.dense[size_t(q)])];
        Dinv_[size_t(q)] = d > 0 ? std::min(1.0 / d, kNoRowTerm) : kNoRowTerm;
    }
    for (int q = 0; q < nd; ++q) {
        std::vector<double> &w = W_[size_t(q)];
        w.assign(size_t(f.n), 0.0);
        const int i = f.dense[size_t(q)];
        const RowView r = f.L.rowlin[size_t(i)];
        for (size_t t = 0; t < r.idx.size(); ++t)
            if (!fix[size_t(r.idx[t])])
                w[size_t(K.inv[size_t(r.idx[t])])] += r.val[t] * f.rs[size_t(i)];
        K.E.solve(w);
    }
    for (int a = 0; a < nd; ++a)
        for (int b = 0; b <= a; ++b) {
            double v = dot(f, K, a, W_[size_t(b)]);
            if (a == b) v += Dinv_[size_t(a)];
            C_[size_t(a * nd + b)] = v;
        }
    for (int a = 0; a < nd; ++a) {  // Cholesky in the lower triangle
        for (int b = 0; b < a; ++b) {
            double v = C_[size_t(a * nd + b)];
            for (int c = 0; c < b; ++c) v -= C_[size_t(a * nd + c)] * C_[size_t(b * nd + c)];
            C_[size_t(a * nd + b)] = v / C_[size_t(b * nd + b)];
        }
        double d = C_[size_t(a * nd + a)];
        for (int c = 0; c < a; ++c) d -= C_[size_t(a * nd + c)] * C_[size_t(a * nd + c)];
        C_[size_t(a * nd + a)] = d > 0 ? std::sqrt(d) : kFrozenPivot;
    }
}

void DenseUpdate::solve(const BoundForm &f, const NormalMatrix &K, const std::vector<double> &rp,
                        const std::vector<double> &rsv, std::vector<double> &b) {
    K.E.solve(b);
    const int nd = int(f.dense.size());
    dyd_.assign(size_t(nd), 0.0);
    if (nd == 0) return;
    for (int q = 0; q < nd; ++q) {
        const int i = f.dense[size_t(q)];
        const double sv = rsv.empty() ? 0.0 : rsv[size_t(i)];
        dyd_[size_t(q)] = (sv != 0.0 ? Dinv_[size_t(q)] * sv : 0.0) - (rp[size_t(i)] + dot(f, K, q, b));
    }
    for (int a = 0; a < nd; ++a) {
        double v = dyd_[size_t(a)];
        for (int c = 0; c < a; ++c) v -= C_[size_t(a * nd + c)] * dyd_[size_t(c)];
        dyd_[size_t(a)] = v / C_[size_t(a * nd + a)];
    }
    for (int a = nd - 1; a >= 0; --a) {
        double v = dyd_[size_t(a)];
        for (int c = a + 1; c < nd; ++c) v -= C_[size_t(c * nd + a)] * dyd_[size_t(c)];
        dyd_[size_t(a)] = v / C_[size_t(a * nd + a)];
    }
    for (int q = 0; q < nd; ++q) {
        const std::vector<double> &w = W_[size_t(q)];
        for (int j = 0; j < f.n; ++j) b[size_t(j)] += w[size_t(j)] * dyd_[size_t(q)];
    }
}

// ---- the iterate and its residuals ----

Iterate::Iterate(const BoundForm &f, const std::vector<double> &x0) {
    const int n = f.n, m = f.m, nv = f.nv;
    v.assign(size_t(nv), 0.0);
    for (int j = 0; j < n; ++j)
        v[size_t(j)] = interior(j < int(x0.size()) ? x0[size_t(j)] : 0.0, f.lo[size_t(j)],
                                f.up[size_t(j)]);
    std::vector<double> ax;
    f.Ax(v, ax);
    for (int i = 0; i < m; ++i) {
        const size_t k = size_t(n + i);
        v[k] = f.eqrow[size_t(i)] ? f.lo[k] : interior(ax[size_t(i)], f.lo[k], f.up[k]);
    }
    z.assign(size_t(nv), 0.0), w.assign(size_t(nv), 0.0), y.assign(size_t(m), 0.0);
    for (int k = 0; k < nv; ++k) {
        if (!f.barrier(k)) continue;
        if (f.lo[size_t(k)] > -HUGE_VAL) z[size_t(k)] = f.cmax, ++nb;
        if (f.up[size_t(k)] < HUGE_VAL) w[size_t(k)] = f.cmax, ++nb;
    }
}

void Residuals::measure(const BoundForm &f, const Iterate &it) {
    const int n = f.n, m = f.m, nv = f.nv;
    const std::vector<double> &v = it.v, &y = it.y, &z = it.z, &w = it.w;
    rd.resize(size_t(nv)), rp.resize(size_t(m));
    xs_.assign(v.begin(), v.begin() + n);
    f.Hx(xs_, hx_);
    f.Aty(y, aty_);
    f.Ax(xs_, ax_);
    rdmax = rpmax = mu = pobj = rdroom = 0.0;
    // The size of the terms of each column's dual residual, |H||x| left out (the Hessian's
    // products are few and of the gradient's size): the multipliers' products with the
    // rows, which cancel to the gradient, and the bound duals.
    terms_.assign(size_t(n), 0.0);
    for (int i = 0; i < m; ++i) {
        if (y[size_t(i)] == 0.0) continue;
        const RowView r = f.L.rowlin[size_t(i)];
        const double yi = std::fabs(y[size_t(i)] * f.rs[size_t(i)]);
        for (size_t q = 0; q < r.idx.size(); ++q) terms_[size_t(r.idx[q])] += std::fabs(r.val[q]) * yi;
    }
    double tmax = 0.0;
    for (int j = 0; j < n; ++j) tmax = std::max(tmax, terms_[size_t(j)] + z[size_t(j)] + w[size_t(j)]);
    for (int j = 0; j < n; ++j) {
        const size_t k = size_t(j);
        rd[k] = f.fixedcol[k] ? 0.0 : hx_[k] + f.cost[k] - aty_[k] - z[k] + w[k];
        rdmax = std::max(rdmax, std::fabs(rd[k]) / f.dscale[k]);
        rdroom = std::max(rdroom, std::fabs(rd[k]) / (kDualTolClosed * f.dscale[k] +
                                                      kDualSolveRoom * tmax));
        pobj += f.cost[k] * v[k] + 0.5 * hx_[k] * v[k];
    }
    for (int i = 0; i < m; ++i) {
        const size_t k = size_t(n + i);
        rd[k] = f.barrier(n + i) ? y[size_t(i)] - z[k] + w[k] : 0.0;
        rdmax = std::max(rdmax, std::fabs(rd[k]) / (1.0 + std::fabs(y[size_t(i)])));
        rp[size_t(i)] = f.freerow[size_t(i)] ? 0.0 : ax_[size_t(i)] - v[k];
        rpmax = std::max(rpmax, std::fabs(rp[size_t(i)]));
    }
    for (int k = 0; k < nv; ++k) {
        if (f.has_lo(k)) mu += it.gap_lo(f, k) * z[size_t(k)];
        if (f.has_up(k)) mu += it.gap_up(f, k) * w[size_t(k)];
    }
    gap = mu;
    mu = it.nb > 0 ? mu / it.nb : 0.0;
}

bool Residuals::optimal(const BoundForm &f) const {
    // Once the gap is closed, the dual residual of a large ill-conditioned system stops
    // at rounding level (a few 1e-10, or a small part of the terms that cancel in it) and
    // further steps only make it grow.
    return rpmax <= kTol * f.bmax && rdroom <= 1.0 &&
           gap <= kGapTol * (1.0 + std::fabs(pobj));
}

// ---- the Newton system ----

NewtonSystem::NewtonSystem(const BoundForm &f, NormalMatrix &K) : f_(f), K_(K), eqreg_(kEqReg) {}

void NewtonSystem::factor(const Iterate &it) {
    const int n = f_.n, nv = f_.nv;
    D_.assign(size_t(nv), 0.0);
    for (int k = 0; k < nv; ++k) {
        double d = 0.0;
        if (f_.has_lo(k)) d += it.z[size_t(k)] / it.gap_lo(f_, k);
        if (f_.has_up(k)) d += it.w[size_t(k)] / it.gap_up(f_, k);
        if (k >= n && f_.eqrow[size_t(k - n)]) d = 1.0 / eqreg_;
        D_[size_t(k)] = d;
    }
    K_.assemble(f_, D_, f_.fixedcol);
    dense_.factor(f_, K_, D_, f_.fixedcol);
}

void NewtonSystem::reduced_solve(const std::vector<double> &rx, const std::vector<double> &rp,
                                 const std::vector<double> &rsv, std::vector<double> &dx,
                                 std::vector<double> &dy) {
    const BoundForm &f = f_;
    const int n = f.n, m = f.m;
    // rhs += A'(rsv - Ds rp): the row terms (the dense rows' in their update).
    t_.assign(size_t(m), 0.0);
    rsv_.assign(size_t(m), 0.0);
    for (int i = 0; i < m; ++i) {
        if (f.freerow[size_t(i)]) continue;
        const double Ds = D_[size_t(n + i)];
        const double sv = f.eqrow[size_t(i)] ? 0.0 : rsv[size_t(i)];
        if (f.denserow[size_t(i)]) rsv_[size_t(i)] = sv;
        else t_[size_t(i)] = sv - Ds * rp[size_t(i)];
    }
    f.Aty(t_, aty_);
    b_.resize(size_t(n));
    for (int j = 0; j < n; ++j) b_[size_t(K_.inv[size_t(j)])] = rx[size_t(j)] + aty_[size_t(j)];
    dense_.solve(f, K_, rp, rsv_, b_);
    dx.resize(size_t(n));
    for (int j = 0; j < n; ++j)
        dx[size_t(j)] = f.fixedcol[size_t(j)] ? 0.0 : b_[size_t(K_.inv[size_t(j)])];
    f.Ax(dx, ax_);
    dy.assign(size_t(m), 0.0);
    for (int i = 0; i < m; ++i) {
        if (f.freerow[size_t(i)] || f.denserow[size_t(i)]) continue;
        const double sv = f.eqrow[size_t(i)] ? 0.0 : rsv[size_t(i)];
        dy[size_t(i)] = sv - D_[size_t(n + i)] * (rp[size_t(i)] + ax_[size_t(i)]);
    }
    for (size_t q = 0; q < f.dense.size(); ++q) dy[size_t(f.dense[q])] = dense_.dy()[q];
}

double NewtonSystem::true_residual(const std::vector<double> &rx, const std::vector<double> &rp,
                                   const std::vector<double> &rsv, const std::vector<double> &dx,
                                   const std::vector<double> &dy) {
    const BoundForm &f = f_;
    const int n = f.n, m = f.m;
    f.Hx(dx, hdx_);
    f.Aty(dy, aty_);
    f.Ax(dx, ax_);
    ex_.resize(size_t(n)), ep_.assign(size_t(m), 0.0), es_.assign(size_t(m), 0.0);
    double worst = 0.0;
    for (int j = 0; j < n; ++j) {
        const size_t k = size_t(j);
        ex_[k] = f.fixedcol[k] ? 0.0 : rx[k] - hdx_[k] - D_[k] * dx[k] + aty_[k];
        worst = std::max(worst, std::fabs(ex_[k]) / f.dscale[k]);
    }
    for (int i = 0; i < m; ++i) {
        const size_t k = size_t(i);
        if (f.freerow[k]) continue;
        if (f.eqrow[k]) {
            // The row itself, not its regularized form: the step meets it exactly.
            ep_[k] = rp[k] + ax_[k];
            worst = std::max(worst, std::fabs(ep_[k]));
        } else {
            es_[k] = rsv[k] - D_[size_t(n) + k] * (rp[k] + ax_[k]) - dy[k];
            worst = std::max(worst, std::fabs(es_[k]) / (1.0 + std::fabs(dy[k])));
        }
    }
    return worst;
}

void NewtonSystem::solve(const Iterate &it, const Residuals &r, const std::vector<double> &rclo,
                         const std::vector<double> &rcup, Direction &d) {
    const BoundForm &f = f_;
    const int n = f.n, m = f.m, nv = f.nv;
    d.dv.resize(size_t(nv)), d.dy.resize(size_t(m)), d.dz.resize(size_t(nv)),
        d.dw.resize(size_t(nv));
    rhs_.resize(size_t(n));
    rsvall_.assign(size_t(m), 0.0);
    for (int k = 0; k < nv; ++k) {
        double x = -r.rd[size_t(k)];
        if (f.has_lo(k)) x += rclo[size_t(k)] / it.gap_lo(f, k);
        if (f.has_up(k)) x -= rcup[size_t(k)] / it.gap_up(f, k);
        if (k < n) rhs_[size_t(k)] = x;
        else rsvall_[size_t(k - n)] = f.eqrow[size_t(k - n)] ? 0.0 : x;  // rs of the row
    }
    reduced_solve(rhs_, r.rp, rsvall_, dx_, dy_);
    // Iterative refinement against the system without the equality rows' regularization:
    // the regularized factor solves it only to the regularization's size (a step that meets
    // each row to delta times its multiplier step), which stalls the primal residual where
    // the multipliers are large, and the rows' weight 1/delta costs the solve digits
    // besides. Corrections go on while they shrink the true residual.
    double res = true_residual(rhs_, r.rp, rsvall_, dx_, dy_);
    for (int pass = 0; pass < kRefineSteps && res > 0.0 && std::isfinite(res); ++pass) {
        cx_ = ex_;
        cp_ = ep_;
        reduced_solve(cx_, cp_, es_, ddx_, ddy_);
        tx_ = dx_, ty_ = dy_;
        for (int j = 0; j < n; ++j) tx_[size_t(j)] += ddx_[size_t(j)];
        for (int i = 0; i < m; ++i) ty_[size_t(i)] += ddy_[size_t(i)];
        const double res2 = true_residual(rhs_, r.rp, rsvall_, tx_, ty_);
        if (!(res2 < kRefineGain * res)) break;
        dx_.swap(tx_), dy_.swap(ty_);
        res = res2;
    }
    f.Ax(dx_, ax_);
    for (int j = 0; j < n; ++j) d.dv[size_t(j)] = dx_[size_t(j)];
    for (int i = 0; i < m; ++i) {
        const size_t k = size_t(n + i);
        d.dy[size_t(i)] = dy_[size_t(i)];
        if (f.freerow[size_t(i)]) {
            d.dy[size_t(i)] = 0.0, d.dv[k] = ax_[size_t(i)] + r.rp[size_t(i)];
        } else if (f.eqrow[size_t(i)]) {
            d.dv[k] = 0.0;
        } else if (f.denserow[size_t(i)]) {
            // A dense row's activity step from the row itself (its barrier term may be too
            // small to divide by).
            d.dv[k] = ax_[size_t(i)] + r.rp[size_t(i)];
        } else {
            d.dv[k] = (rsvall_[size_t(i)] - d.dy[size_t(i)]) / D_[k];
        }
    }
    for (int k = 0; k < nv; ++k) {
        d.dz[size_t(k)] = f.has_lo(k) ? (rclo[size_t(k)] - it.z[size_t(k)] * d.dv[size_t(k)]) /
                                            it.gap_lo(f, k)
                                      : 0.0;
        d.dw[size_t(k)] = f.has_up(k) ? (rcup[size_t(k)] + it.w[size_t(k)] * d.dv[size_t(k)]) /
                                            it.gap_up(f, k)
                                      : 0.0;
    }
}

void max_step(const BoundForm &f, const Iterate &it, const Direction &d, double &ap, double &ad) {
    ap = 1.0, ad = 1.0;
    for (int k = 0; k < f.nv; ++k) {
        const size_t q = size_t(k);
        if (f.has_lo(k) && d.dv[q] < 0) ap = std::min(ap, -it.gap_lo(f, k) / d.dv[q]);
        if (f.has_up(k) && d.dv[q] > 0) ap = std::min(ap, it.gap_up(f, k) / d.dv[q]);
        if (f.has_lo(k) && d.dz[q] < 0) ad = std::min(ad, -it.z[q] / d.dz[q]);
        if (f.has_up(k) && d.dw[q] < 0) ad = std::min(ad, -it.w[q] / d.dw[q]);
    }
}

void NewtonSystem::mehrotra_step(Iterate &it, const Residuals &r) {
    const BoundForm &f = f_;
    const int nv = f.nv;
    factor(it);
    // Predictor.
    rclo_.resize(size_t(nv)), rcup_.resize(size_t(nv));
    for (int k = 0; k < nv; ++k) {
        rclo_[size_t(k)] = f.has_lo(k) ? -it.gap_lo(f, k) * it.z[size_t(k)] : 0.0;
        rcup_[size_t(k)] = f.has_up(k) ? -it.gap_up(f, k) * it.w[size_t(k)] : 0.0;
    }
    solve(it, r, rclo_, rcup_, pred_);
    double ap = 1.0, ad = 1.0;
    max_step(f, it, pred_, ap, ad);
    double mua = 0.0;
    for (int k = 0; k < nv; ++k) {
        const size_t q = size_t(k);
        if (f.has_lo(k)) mua += (it.gap_lo(f, k) + ap * pred_.dv[q]) * (it.z[q] + ad * pred_.dz[q]);
        if (f.has_up(k)) mua += (it.gap_up(f, k) - ap * pred_.dv[q]) * (it.w[q] + ad * pred_.dw[q]);
    }
    mua = it.nb > 0 ? mua / it.nb : 0.0;
    const double mu = r.mu;
    const double sigma = mu > 0 ? std::min(1.0, std::pow(mua / mu, 3)) : 0.0;
    // Corrector.
    for (int k = 0; k < nv; ++k) {
        const size_t q = size_t(k);
        rclo_[q] = f.has_lo(k) ? sigma * mu - it.gap_lo(f, k) * it.z[q] - pred_.dv[q] * pred_.dz[q]
                               : 0.0;
        rcup_[q] = f.has_up(k) ? sigma * mu - it.gap_up(f, k) * it.w[q] + pred_.dv[q] * pred_.dw[q]
                               : 0.0;
    }
    solve(it, r, rclo_, rcup_, d_);
    max_step(f, it, d_, ap, ad);
    const double alpha = std::min(1.0, kStepFrac * std::min(ap, ad));
    alpha_ = alpha;
    for (int k = 0; k < nv; ++k) {
        it.v[size_t(k)] += alpha * d_.dv[size_t(k)];
        it.z[size_t(k)] += alpha * d_.dz[size_t(k)];
        it.w[size_t(k)] += alpha * d_.dw[size_t(k)];
    }
    for (int i = 0; i < f.m; ++i) it.y[size_t(i)] += alpha * d_.dy[size_t(i)];
}

// ---- the warm start ----

WarmStart::Round WarmStart::round(const Iterate &it, std::vector<signed char> &g) {
    const BoundForm &f = f_;
    const int n = f.n, m = f.m, nv = f.nv;
    fix_.assign(size_t(n), 0), held_.assign(size_t(m), 0);
    x_.assign(it.v.begin(), it.v.begin() + n);
    t_.assign(size_t(m), 0.0), y_.assign(size_t(m), 0.0);
    D_.assign(size_t(nv), 0.0);
    state_.assign(size_t(nv), 0);
    for (int j = 0; j < n; ++j) {
        const size_t k = size_t(j);
        if (f.fixedcol[k]) fix_[k] = 1;
        else if (g[k] < 0 && f.lo[k] > -HUGE_VAL) fix_[k] = 1, x_[k] = f.lo[k], state_[k] = -1;
        else if (g[k] > 0 && f.up[k] < HUGE_VAL) fix_[k] = 1, x_[k] = f.up[k], state_[k] = 1;
    }
    for (int i = 0; i < m; ++i) {
        const size_t k = size_t(n + i);
        if (f.freerow[size_t(i)]) {
        } else if (f.eqrow[size_t(i)]) {
            held_[size_t(i)] = 1, t_[size_t(i)] = f.lo[k];
        } else if (g[k] < 0 && f.lo[k] > -HUGE_VAL) {
            held_[size_t(i)] = 1, t_[size_t(i)] = f.lo[k], state_[k] = -1;
        } else if (g[k] > 0 && f.up[k] < HUGE_VAL) {
            held_[size_t(i)] = 1, t_[size_t(i)] = f.up[k], state_[k] = 1;
        }
        D_[k] = held_[size_t(i)] ? 1.0 / kEqReg : 0.0;
    }
    // What a held row may miss by: a small part of its side in the row's own units (the
    // subproblem's rows are the linearized ones of a nonlinear solve, which needs them
    // met well below its feasibility tolerance), with room for the rounding of its terms.
    rtol_.assign(size_t(m), 1.0);
    for (int i = 0; i < m; ++i) {
        if (!held_[size_t(i)]) continue;
        const RowView r = f.L.rowlin[size_t(i)];
        double mag = 0.0;
        for (size_t q = 0; q < r.idx.size(); ++q) mag += std::fabs(r.val[q] * x_[size_t(r.idx[q])]);
        rtol_[size_t(i)] = kTol * (f.rs[size_t(i)] + std::fabs(t_[size_t(i)])) +
                           kRoundRoom * mag * f.rs[size_t(i)];
    }
    K_.assemble(f, D_, fix_);
    dense_.factor(f, K_, D_, fix_);
    // the held set leaves the QP unbounded or inconsistent
    if (!equality_qp()) return Failed;
    return check(g) ? Solved : Corrected;
}

bool WarmStart::equality_qp() {
    const BoundForm &f = f_;
    const int n = f.n, m = f.m;
    std::vector<double> r(static_cast<size_t>(m)), tt(static_cast<size_t>(m)),
        b(static_cast<size_t>(n)), dx(static_cast<size_t>(n));
    for (int pass = 0; pass < kWarmPasses; ++pass) {
        f.Hx(x_, hx_);
        f.Aty(y_, aty_);
        f.Ax(x_, ax_);
        double rpm = 0.0, rdm = 0.0;
        for (int i = 0; i < m; ++i) {
            r[size_t(i)] = held_[size_t(i)] ? ax_[size_t(i)] - t_[size_t(i)] : 0.0;
            rpm = std::max(rpm, std::fabs(r[size_t(i)]) / rtol_[size_t(i)]);
            tt[size_t(i)] = D_[size_t(n + i)] * r[size_t(i)];
        }
        for (int j = 0; j < n; ++j) {
            const size_t k = size_t(j);
            const double rdj = fix_[k] ? 0.0 : hx_[k] + f.cost[k] - aty_[k];
            rdm = std::max(rdm, std::fabs(rdj) / f.dscale[k]);
            dx[k] = rdj;
        }
        if (!std::isfinite(rpm + rdm)) return false;
        if (rpm <= 1.0 && rdm <= kDualTolClosed) return true;
        for (int i : f.dense) tt[size_t(i)] = 0.0;  // in their update
        f.Aty(tt, aty_);
        for (int j = 0; j < n; ++j)
            b[size_t(K_.inv[size_t(j)])] = fix_[size_t(j)] ? 0.0 : -(dx[size_t(j)] + aty_[size_t(j)]);
        dense_.solve(f, K_, r, {}, b);
        for (int j = 0; j < n; ++j)
            dx[size_t(j)] = fix_[size_t(j)] ? 0.0 : b[size_t(K_.inv[size_t(j)])];
        f.Ax(dx, ax_);
        for (int j = 0; j < n; ++j) x_[size_t(j)] += dx[size_t(j)];
        for (int i = 0; i < m; ++i)
            if (held_[size_t(i)] && !f.denserow[size_t(i)])
                y_[size_t(i)] -= D_[size_t(n + i)] * (r[size_t(i)] + ax_[size_t(i)]);
        for (size_t q = 0; q < f.dense.size(); ++q)
            if (held_[size_t(f.dense[q])]) y_[size_t(f.dense[q])] += dense_.dy()[q];
    }
    return false;
}

bool WarmStart::check(std::vector<signed char> &g) {
    // The whole QP: bounds, sides and signs.
    const BoundForm &f = f_;
    const int n = f.n, m = f.m;
    const double dtol = kDualTolClosed * f.cmax;
    f.Hx(x_, hx_);
    f.Aty(y_, aty_);
    f.Ax(x_, ax_);
    bool ok = true;
    for (int j = 0; j < n; ++j) {
        const size_t k = size_t(j);
        if (f.fixedcol[k]) continue;
        const double ptol = kTol * f.bmax + kBoundRoom * std::fabs(x_[k]);
        const double dj = hx_[k] + f.cost[k] - aty_[k];
        if (x_[k] < f.lo[k] - ptol) g[k] = -1, ok = false;
        else if (x_[k] > f.up[k] + ptol) g[k] = 1, ok = false;
        else if ((state_[k] < 0 && dj < -dtol) || (state_[k] > 0 && dj > dtol)) g[k] = 0, ok = false;
    }
    for (int i = 0; i < m; ++i) {
        const size_t k = size_t(n + i);
        if (f.freerow[size_t(i)] || f.eqrow[size_t(i)]) continue;
        const double ptol = kTol * f.bmax + kBoundRoom * std::fabs(ax_[size_t(i)]);
        const double yi = y_[size_t(i)];
        if (!held_[size_t(i)] && ax_[size_t(i)] < f.lo[k] - ptol) g[k] = -1, ok = false;
        else if (!held_[size_t(i)] && ax_[size_t(i)] > f.up[k] + ptol) g[k] = 1, ok = false;
        else if ((state_[k] < 0 && yi < -dtol) || (state_[k] > 0 && yi > dtol)) g[k] = 0, ok = false;
    }
    return ok;
}

bool WarmStart::solve(const std::vector<signed char> &guess, Iterate &it, QpStop *stop) {
    std::vector<signed char> g(guess);
    for (int r = 0; r < kWarmRounds; ++r) {
        if (stop && (*stop)()) return false;
        const Round rc = round(it, g);
        if (rc == Failed) return false;
        if (rc == Solved) {
            std::copy(x_.begin(), x_.end(), it.v.begin());
            it.y = y_;
            return true;
        }
    }
    return false;
}

// ---- the solution ----

std::vector<signed char> interior_state(const BoundForm &f, const Iterate &it) {
    std::vector<signed char> state(size_t(f.nv), 0);
    for (int k = 0; k < f.nv; ++k) {
        if (f.has_lo(k) && it.z[size_t(k)] > it.gap_lo(f, k)) state[size_t(k)] = -1;
        else if (f.has_up(k) && it.w[size_t(k)] > it.gap_up(f, k)) state[size_t(k)] = 1;
    }
    return state;
}

void read_solution(const BoundForm &f, const std::vector<double> &v, const std::vector<double> &y,
                   QpSolution &sol) {
    const int n = f.n, m = f.m;
    const Model &L = f.L;
    sol.x.assign(v.begin(), v.begin() + n);
    for (int j = 0; j < n; ++j)  // the interior point may sit a rounding outside a bound
        sol.x[size_t(j)] = std::min(std::max(sol.x[size_t(j)], L.lb[size_t(j)]), L.ub[size_t(j)]);
    sol.y.assign(size_t(m), 0.0);
    sol.act.assign(size_t(m), 0.0);
    std::vector<double> hx, aty;
    f.Hx(sol.x, hx);
    f.Aty(y, aty);
    sol.dj.assign(size_t(n), 0.0);
    for (int j = 0; j < n; ++j) sol.dj[size_t(j)] = f.cost[size_t(j)] + hx[size_t(j)] - aty[size_t(j)];
    for (int i = 0; i < m; ++i) {
        sol.y[size_t(i)] = y[size_t(i)] * f.rs[size_t(i)];
        const RowView r = L.rowlin[size_t(i)];
        double a = 0.0;
        for (size_t q = 0; q < r.idx.size(); ++q) a += r.val[q] * sol.x[size_t(r.idx[q])];
        sol.act[size_t(i)] = a;
    }
}

}  // namespace qpipm

QpIpmStatus qp_ipm_solve(const Model &L, const std::vector<double> &cost,
                         const std::vector<QpEntry> &hess, const std::vector<double> &x0,
                         QpSolution &sol, QpStop *stop,
                         const std::vector<signed char> *guess, QpOrdering *ord) {
    using namespace qpipm;
    BoundForm f(L, cost, hess);
    f.measured_from(x0);
    NormalMatrix K;
    if (!K.order(f, ord)) return QpIpmStatus::TooDense;
    Iterate it(f, x0);
    WarmStart warm(f, K);
    QpIpmStatus status = QpIpmStatus::NotConverged;
    if (guess && int(guess->size()) == f.nv && warm.solve(*guess, it, stop)) {
        sol.iterations = 1;
        sol.state = warm.take_state();
        read_solution(f, it.v, it.y, sol);
        return QpIpmStatus::Optimal;
    }
    NewtonSystem ns(f, K);
    Residuals r;
    int iter = 0, stalled = 0;
    double last_rp = 0.0;
    for (; iter < kMaxIter; ++iter) {
        if (stop && (*stop)()) {
            status = QpIpmStatus::Stopped;
            break;
        }
        r.measure(f, it);
        if (r.optimal(f)) {
            status = QpIpmStatus::Optimal;
            break;
        }
        if (!std::isfinite(r.rdmax + r.rpmax + r.mu) || r.mu <= 0.0) break;
        if (r.rpmax > kTol * f.bmax && iter > 0 &&
            r.rpmax > (1.0 - kRegStall * ns.last_step()) * last_rp)
            ++stalled;
        else stalled = 0;
        last_rp = r.rpmax;
        if (stalled >= kRegStallIters && ns.eq_regularization() > kEqRegMin) {
            ns.set_eq_regularization(std::max(kEqRegMin, ns.eq_regularization() * kEqRegCut));
            stalled = 0;
        }
        ns.mehrotra_step(it, r);
    }
    sol.iterations = iter;
    sol.state = interior_state(f, it);
    read_solution(f, it.v, it.y, sol);
    return status;
}

bool gram_solve(int ncols, const std::vector<int64_t> &ptr, const std::vector<int> &idx,
                const std::vector<double> &val, double reg, std::vector<double> &b,
                QpOrdering *ord) {
    const int k = int(ptr.size()) - 1;
    if (k <= 0) return true;
    const size_t nc = size_t(std::max(ncols, 0));
    // The rows of each column (compressed by columns); two rows meet where they share one.
    std::vector<int64_t> cptr(nc + 1, 0);
    const int64_t nnz = ptr[size_t(k)];
    for (int64_t t = 0; t < nnz; ++t) ++cptr[size_t(idx[size_t(t)]) + 1];
    double pairs = 0.0;
    for (size_t c = 0; c < nc; ++c) {
        pairs += double(cptr[c + 1]) * double(cptr[c + 1]);
        cptr[c + 1] += cptr[c];
    }
    if (pairs > double(kMaxEnvelope)) return false;
    std::vector<int> crow(static_cast<size_t>(nnz));
    std::vector<double> cval(static_cast<size_t>(nnz));
    {
        std::vector<int64_t> at(cptr.begin(), cptr.end() - 1);
        for (int r = 0; r < k; ++r)
            for (int64_t t = ptr[size_t(r)]; t < ptr[size_t(r) + 1]; ++t) {
                const int64_t q = at[size_t(idx[size_t(t)])]++;
                crow[size_t(q)] = r, cval[size_t(q)] = val[size_t(t)];
            }
    }
    // The order and envelope of the last solve serve rows of the same pattern.
    std::vector<int> key;
    if (ord) {
        key.reserve(size_t(k) + size_t(nnz) + 2);
        key.push_back(k), key.push_back(ncols);
        for (int r = 0; r < k; ++r) key.push_back(int(ptr[size_t(r) + 1] - ptr[size_t(r)]));
        key.insert(key.end(), idx.begin(), idx.begin() + nnz);
    }
    qpipm::Envelope E;
    std::vector<int> perm;
    if (!qpipm::kept_envelope(ord, key, perm, E)) {
        std::vector<std::vector<int>> adj(static_cast<size_t>(k));
        for (size_t c = 0; c < nc; ++c)
            for (int64_t a = cptr[c]; a < cptr[c + 1]; ++a)
                for (int64_t q = cptr[c]; q < cptr[c + 1]; ++q)
                    if (a != q) adj[size_t(crow[size_t(a)])].push_back(crow[size_t(q)]);
        if (!qpipm::order_envelope(adj, std::move(key), ord, perm, E)) return false;
    }
    std::vector<int> inv(static_cast<size_t>(k));
    for (int p = 0; p < k; ++p) inv[size_t(perm[size_t(p)])] = p;
    E.a.assign(size_t(E.ptr[size_t(k)]), 0.0);
    // J J' from the columns: every pair of rows of a column adds their product there.
    for (size_t c = 0; c < nc; ++c)
        for (int64_t a = cptr[c]; a < cptr[c + 1]; ++a)
            for (int64_t q = cptr[c]; q <= a; ++q) {
                const int p1 = inv[size_t(crow[size_t(a)])], p2 = inv[size_t(crow[size_t(q)])];
                E.at(std::max(p1, p2), std::min(p1, p2)) += cval[size_t(a)] * cval[size_t(q)];
            }
    double dmax = 0.0;
    for (int p = 0; p < k; ++p) dmax = std::max(dmax, E.at(p, p));
    const double shift = (reg + kGramRoundShift) * dmax;
    for (int p = 0; p < k; ++p) E.at(p, p) += shift;
    E.factor();
    // (J J' + shift I) u, for the refinement.
    std::vector<double> t(size_t(std::max(ncols, 0))), u(static_cast<size_t>(k)), res(static_cast<size_t>(k));
    auto apply = [&](const std::vector<double> &x, std::vector<double> &out) {
        std::fill(t.begin(), t.end(), 0.0);
        for (int r = 0; r < k; ++r)
            for (int64_t q = ptr[size_t(r)]; q < ptr[size_t(r) + 1]; ++q)
                t[size_t(idx[size_t(q)])] += val[size_t(q)] * x[size_t(r)];
        for (int r = 0; r < k; ++r) {
            double a = shift * x[size_t(r)];
            for (int64_t q = ptr[size_t(r)]; q < ptr[size_t(r) + 1]; ++q)
                a += val[size_t(q)] * t[size_t(idx[size_t(q)])];
            out[size_t(r)] = a;
        }
    };
    std::vector<double> w(static_cast<size_t>(k));
    for (int r = 0; r < k; ++r) w[size_t(inv[size_t(r)])] = b[size_t(r)];
    E.solve(w);
    for (int r = 0; r < k; ++r) u[size_t(r)] = w[size_t(inv[size_t(r)])];
    apply(u, res);
    for (int r = 0; r < k; ++r) w[size_t(inv[size_t(r)])] = b[size_t(r)] - res[size_t(r)];
    E.solve(w);
    for (int r = 0; r < k; ++r) b[size_t(r)] = u[size_t(r)] + w[size_t(inv[size_t(r)])];
    return true;
}

}  // namespace zlvo
