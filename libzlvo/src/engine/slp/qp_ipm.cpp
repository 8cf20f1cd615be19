// Mehrotra predictor-corrector on the bound form of the QP (see qp_ipm.h).
//
// Rows are scaled to a largest coefficient of 1 and get an activity variable s with
// A x - s = 0; every variable (x and s) lies within its bounds, each finite bound with a
// slack and a dual. Eliminating s, the slacks and the bound duals leaves
//   (H + D_x + A' D_s A) dx = r
// with D the barrier terms; an equality row enters with D_s = 1/delta (a regularized
// multiplier), a free row not at all.
#include "engine/slp/qp_ipm.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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
constexpr double kEqReg = 1e-9;     // regularization of the multiplier of an equality row
// Rounding room of a row's residual, relative to the sum of its terms' sizes.
constexpr double kRoundRoom = 1e-13;
constexpr double kPrimalReg = 1e-10;  // relative to the Hessian, on every column's diagonal
constexpr double kStepFrac = 0.995;   // fraction of the step to the boundary
constexpr int64_t kMaxEnvelope = 40000000;  // entries of the factor
// Guessed active sets: Newton steps on one held set, and corrections of the set, before
// the interior point iterations take over.
constexpr int kWarmPasses = 8, kWarmRounds = 3;
// Multiply-adds of one factorization beyond which the method is not used: a dense row makes
// the normal matrix dense, and an active-set solver does better there.
constexpr double kMaxFactorWork = 2e8;
// Equality rows over more columns than this (and than a tenth of the columns) stay out of the
// normal matrix, which they would make dense: they enter as a low-rank update (Sherman-
// Morrison-Woodbury) with a small dense matrix of their own, up to this many of them. (An
// inequality row's barrier term grows without bound as it becomes active, and the update
// then loses the dual residual: such rows stay in the matrix.)
constexpr int kDenseRowMin = 64, kMaxDenseRows = 64;

// Symmetric positive definite matrix in an envelope (row i holds columns first[i]..i of its
// lower triangle), factored in place as L L'.
struct Envelope {
    std::vector<int> first;
    std::vector<int64_t> ptr;  // start of row i
    std::vector<double> a;
    std::vector<double> rdiag;  // 1 / L(i, i): the solves multiply instead of dividing

    double &at(int i, int j) { return a[size_t(ptr[size_t(i)] + (j - first[size_t(i)]))]; }

    void factor() {
        const int n = int(first.size());
        double dmax = 0.0;
        for (int i = 0; i < n; ++i) dmax = std::max(dmax, at(i, i));
        const double tiny = 1e-30 * std::max(1.0, dmax);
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
            li[i] = d > tiny ? std::sqrt(d) : 1e64;
            rdiag[size_t(i)] = 1.0 / li[i];
        }
    }

    void solve(std::vector<double> &b) const {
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
};

// Reverse Cuthill-McKee order of the graph adj (perm[new] = old).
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

// The ordering and envelope layout kept in ord for the pattern named key, if there is one.
bool kept_envelope(const QpOrdering *ord, const std::vector<int> &key, std::vector<int> &perm,
                   Envelope &E) {
    if (!ord || ord->key.empty() || ord->key != key) return false;
    perm = ord->perm;
    E.first = ord->first;
    E.ptr = ord->ptr;
    return true;
}

// Orders the pattern adj (each row's neighbours; sorted and made unique here) by reverse
// Cuthill-McKee and lays out the envelope of its factor under that ordering: each row's
// first column and start. The ordering and layout are kept in ord (when given) under key.
// False when the envelope would exceed the size or work limits.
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

}  // namespace

QpIpmStatus qp_ipm_solve(const Model &L, const std::vector<double> &cost,
                         const std::vector<QpEntry> &hess, const std::vector<double> &x0,
                         QpSolution &sol, QpStop *stop,
                         const std::vector<signed char> *guess, QpOrdering *ord) {
    const int n = L.ncols(), m = L.nrows(), nv = n + m;
    // Rows: scaled coefficients, bounds, kind.
    std::vector<double> rs(size_t(m), 1.0);
    std::vector<double> lo(size_t(nv), -HUGE_VAL), up(size_t(nv), HUGE_VAL);
    std::vector<char> eqrow(size_t(m), 0), freerow(size_t(m), 0);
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
    std::vector<char> fixedcol(size_t(n), 0);
    for (int j = 0; j < n; ++j)
        if (lo[size_t(j)] == up[size_t(j)]) fixedcol[size_t(j)] = 1;

    // Dense rows (the transfer row of a separable objective, a budget row).
    std::vector<char> denserow(size_t(m), 0);
    std::vector<int> dense;
    {
        std::vector<int> cand;
        for (int i = 0; i < m; ++i) {
            const size_t len = L.rowlin[size_t(i)].idx.size();
            if (eqrow[size_t(i)] && int64_t(len) > std::max<int64_t>(kDenseRowMin, n / 10))
                cand.push_back(i);
        }
        if (int(cand.size()) <= kMaxDenseRows)
            for (int i : cand) denserow[size_t(i)] = 1, dense.push_back(i);
    }
    const int nd = int(dense.size());
    // Pattern of the normal matrix and its envelope in reverse Cuthill-McKee order, or those
    // of the last solve when the pattern is the same.
    std::vector<int> key;
    if (ord) {
        key.reserve(3 + 2 * hess.size() + size_t(L.rowlin.nnz()) + size_t(m));
        key.push_back(n), key.push_back(m);
        for (const QpEntry &e : hess)
            if (e.i != e.j) key.push_back(e.i), key.push_back(e.j);
        key.push_back(-2);
        for (int i = 0; i < m; ++i) {
            if (freerow[size_t(i)] || denserow[size_t(i)]) {
                key.push_back(-3);
                continue;
            }
            const RowView r = L.rowlin[size_t(i)];
            key.insert(key.end(), r.idx.begin(), r.idx.end());
            key.push_back(-1);
        }
    }
    std::vector<int> perm;
    std::vector<int> inv(static_cast<size_t>(n));
    Envelope E;
    if (!kept_envelope(ord, key, perm, E)) {
        std::vector<std::vector<int>> adj(static_cast<size_t>(n));
        for (const QpEntry &e : hess)
            if (e.i != e.j) adj[size_t(e.i)].push_back(e.j), adj[size_t(e.j)].push_back(e.i);
        for (int i = 0; i < m; ++i) {
            if (freerow[size_t(i)] || denserow[size_t(i)]) continue;
            const RowView r = L.rowlin[size_t(i)];
            if (int64_t(r.idx.size()) * int64_t(r.idx.size()) > kMaxEnvelope)
                return QpIpmStatus::TooDense;
            for (size_t p = 0; p < r.idx.size(); ++p)
                for (size_t q = 0; q < r.idx.size(); ++q)
                    if (p != q) adj[size_t(r.idx[p])].push_back(r.idx[q]);
        }
        if (!order_envelope(adj, std::move(key), ord, perm, E)) return QpIpmStatus::TooDense;
    }
    for (int p = 0; p < n; ++p) inv[size_t(perm[size_t(p)])] = p;
    E.a.assign(size_t(E.ptr[size_t(n)]), 0.0);

    auto Hx = [&](const std::vector<double> &x, std::vector<double> &out) {
        out.assign(size_t(n), 0.0);
        for (const QpEntry &e : hess) {
            out[size_t(e.i)] += e.v * x[size_t(e.j)];
            if (e.i != e.j) out[size_t(e.j)] += e.v * x[size_t(e.i)];
        }
    };
    auto Ax = [&](const std::vector<double> &x, std::vector<double> &out) {  // scaled rows
        out.assign(size_t(m), 0.0);
        for (int i = 0; i < m; ++i) {
            const RowView r = L.rowlin[size_t(i)];
            double a = 0.0;
            for (size_t q = 0; q < r.idx.size(); ++q) a += r.val[q] * x[size_t(r.idx[q])];
            out[size_t(i)] = a * rs[size_t(i)];
        }
    };
    auto Aty = [&](const std::vector<double> &y, std::vector<double> &out) {
        out.assign(size_t(n), 0.0);
        for (int i = 0; i < m; ++i) {
            if (y[size_t(i)] == 0.0) continue;
            const RowView r = L.rowlin[size_t(i)];
            const double yi = y[size_t(i)] * rs[size_t(i)];
            for (size_t q = 0; q < r.idx.size(); ++q) out[size_t(r.idx[q])] += r.val[q] * yi;
        }
    };

    // Starting point: x0 and its row values moved into the interior of their bounds.
    std::vector<double> v(static_cast<size_t>(nv));
    auto interior = [](double x, double l, double u) {
        if (l > -HUGE_VAL && u < HUGE_VAL) {
            const double w = u - l;
            if (w <= 0) return l;
            const double margin = 0.1 * w;
            return std::min(std::max(x, l + margin), u - margin);
        }
        const double margin = 1e-2 * (1.0 + std::fabs(x));
        if (l > -HUGE_VAL) return std::max(x, l + margin);
        if (u < HUGE_VAL) return std::min(x, u - margin);
        return x;
    };
    for (int j = 0; j < n; ++j)
        v[size_t(j)] = interior(j < int(x0.size()) ? x0[size_t(j)] : 0.0, lo[size_t(j)], up[size_t(j)]);
    {
        std::vector<double> ax;
        Ax(v, ax);
        for (int i = 0; i < m; ++i)
            v[size_t(n + i)] = eqrow[size_t(i)] ? lo[size_t(n + i)]
                                                : interior(ax[size_t(i)], lo[size_t(n + i)],
                                                           up[size_t(n + i)]);
    }
    double cmax = 1.0;
    for (int j = 0; j < n; ++j) cmax = std::max(cmax, std::fabs(cost[size_t(j)]));
    // Which variables carry a barrier: x columns not fixed, s of inequality rows.
    auto barrier = [&](int k) {
        return k < n ? !fixedcol[size_t(k)] : !(eqrow[size_t(k - n)] || freerow[size_t(k - n)]);
    };
    std::vector<double> z(size_t(nv), 0.0), w(size_t(nv), 0.0), y(size_t(m), 0.0);
    int nb = 0;
    for (int k = 0; k < nv; ++k) {
        if (!barrier(k)) continue;
        if (lo[size_t(k)] > -HUGE_VAL) z[size_t(k)] = cmax, ++nb;
        if (up[size_t(k)] < HUGE_VAL) w[size_t(k)] = cmax, ++nb;
    }

    std::vector<double> hx, aty, ax, rd(static_cast<size_t>(nv)), rp(static_cast<size_t>(m)), D(static_cast<size_t>(nv)), rhs(static_cast<size_t>(n));
    std::vector<double> dv(static_cast<size_t>(nv)), dy(static_cast<size_t>(m)), dz(static_cast<size_t>(nv)), dw(static_cast<size_t>(nv));
    std::vector<double> dva(static_cast<size_t>(nv)), dza(static_cast<size_t>(nv)), dwa(static_cast<size_t>(nv));
    std::vector<double> rclo(static_cast<size_t>(nv)), rcup(static_cast<size_t>(nv)), xs(static_cast<size_t>(n));
    double bmax = 1.0;
    for (int k = 0; k < nv; ++k) {
        if (lo[size_t(k)] > -HUGE_VAL) bmax = std::max(bmax, std::fabs(lo[size_t(k)]));
        if (up[size_t(k)] < HUGE_VAL) bmax = std::max(bmax, std::fabs(up[size_t(k)]));
    }
    QpIpmStatus status = QpIpmStatus::NotConverged;
    int it = 0;
    auto gap_lo = [&](int k) { return v[size_t(k)] - lo[size_t(k)]; };
    auto gap_up = [&](int k) { return up[size_t(k)] - v[size_t(k)]; };
    auto has_lo = [&](int k) { return barrier(k) && lo[size_t(k)] > -HUGE_VAL; };
    auto has_up = [&](int k) { return barrier(k) && up[size_t(k)] < HUGE_VAL; };

    // The dense rows' update: W = K_s^-1 A_d' (columns in the factor's order) and the
    // Cholesky factor of C = D_d^-1 + A_d W, so that (K_s + A_d' D_d A_d)^-1 b =
    // K_s^-1 b - W C^-1 A_d K_s^-1 b.
    std::vector<std::vector<double>> Wd(static_cast<size_t>(nd));
    std::vector<double> Cd(size_t(nd) * size_t(nd), 0.0);
    auto dense_dot = [&](int q, const std::vector<double> &u) {  // (scaled row) . u, permuted
        const RowView r = L.rowlin[size_t(dense[size_t(q)])];
        double a = 0.0;
        for (size_t t = 0; t < r.idx.size(); ++t)
            if (!fixedcol[size_t(r.idx[t])]) a += r.val[t] * u[size_t(inv[size_t(r.idx[t])])];
        return a * rs[size_t(dense[size_t(q)])];
    };
    auto factor_dense = [&]() {
        for (int q = 0; q < nd; ++q) {
            std::vector<double> &w = Wd[size_t(q)];
            w.assign(size_t(n), 0.0);
            const int i = dense[size_t(q)];
            const RowView r = L.rowlin[size_t(i)];
            for (size_t t = 0; t < r.idx.size(); ++t)
                if (!fixedcol[size_t(r.idx[t])])
                    w[size_t(inv[size_t(r.idx[t])])] += r.val[t] * rs[size_t(i)];
            E.solve(w);
        }
        for (int a = 0; a < nd; ++a)
            for (int b = 0; b <= a; ++b) {
                double v = dense_dot(a, Wd[size_t(b)]);
                if (a == b) v += 1.0 / std::max(D[size_t(n + dense[size_t(a)])], 1e-300);
                Cd[size_t(a * nd + b)] = v;
            }
        for (int a = 0; a < nd; ++a) {  // Cholesky in the lower triangle
            for (int b = 0; b < a; ++b) {
                double v = Cd[size_t(a * nd + b)];
                for (int c = 0; c < b; ++c) v -= Cd[size_t(a * nd + c)] * Cd[size_t(b * nd + c)];
                Cd[size_t(a * nd + b)] = v / Cd[size_t(b * nd + b)];
            }
            double d = Cd[size_t(a * nd + a)];
            for (int c = 0; c < a; ++c) d -= Cd[size_t(a * nd + c)] * Cd[size_t(a * nd + c)];
            Cd[size_t(a * nd + a)] = d > 0 ? std::sqrt(d) : 1e64;
        }
    };
    // The x part of a Newton system whose dense rows are left out of b: with y1 = K_s^-1 b,
    // the dense rows' multiplier steps solve C dy = -(rp + A_d y1) and x = y1 + W dy. (No
    // term is scaled by the rows' large weight 1/delta, which would cost the solve its
    // digits where K_s is nearly singular, as at the transfer column of an objective.)
    std::vector<double> dyd(static_cast<size_t>(nd));
    auto solve_full = [&](std::vector<double> &b) {
        E.solve(b);
        if (nd == 0) return;
        for (int q = 0; q < nd; ++q)
            dyd[size_t(q)] = -(rp[size_t(dense[size_t(q)])] + dense_dot(q, b));
        for (int a = 0; a < nd; ++a) {
            double v = dyd[size_t(a)];
            for (int c = 0; c < a; ++c) v -= Cd[size_t(a * nd + c)] * dyd[size_t(c)];
            dyd[size_t(a)] = v / Cd[size_t(a * nd + a)];
        }
        for (int a = nd - 1; a >= 0; --a) {
            double v = dyd[size_t(a)];
            for (int c = a + 1; c < nd; ++c) v -= Cd[size_t(c * nd + a)] * dyd[size_t(c)];
            dyd[size_t(a)] = v / Cd[size_t(a * nd + a)];
        }
        for (int q = 0; q < nd; ++q) {
            const std::vector<double> &w = Wd[size_t(q)];
            for (int j = 0; j < n; ++j) b[size_t(j)] += w[size_t(j)] * dyd[size_t(q)];
        }
    };

    // Solves the Newton system for the complementarity targets rclo / rcup into dv, dy,
    // dz, dw (the matrix is factored in E).
    auto newton = [&]() {
        for (int k = 0; k < nv; ++k) {
            double r = -rd[size_t(k)];
            if (has_lo(k)) r += rclo[size_t(k)] / gap_lo(k);
            if (has_up(k)) r -= rcup[size_t(k)] / gap_up(k);
            if (k < n) rhs[size_t(k)] = r;
            else dv[size_t(k)] = r;  // rs of the row
        }
        // rhs += A'(rs - Ds rp): the row terms.
        std::vector<double> t(size_t(m), 0.0);
        for (int i = 0; i < m; ++i) {
            if (freerow[size_t(i)] || denserow[size_t(i)]) continue;
            const double Ds = D[size_t(n + i)];
            const double rsv = eqrow[size_t(i)] ? 0.0 : dv[size_t(n + i)];
            t[size_t(i)] = rsv - Ds * rp[size_t(i)];
        }
        Aty(t, aty);
        std::vector<double> b(static_cast<size_t>(n));
        for (int j = 0; j < n; ++j) b[size_t(inv[size_t(j)])] = rhs[size_t(j)] + aty[size_t(j)];
        solve_full(b);
        for (int j = 0; j < n; ++j) dv[size_t(j)] = fixedcol[size_t(j)] ? 0.0 : b[size_t(inv[size_t(j)])];
        Ax(dv, ax);  // only the x part is read
        for (int i = 0; i < m; ++i) {
            const size_t k = size_t(n + i);
            if (freerow[size_t(i)]) {
                dy[size_t(i)] = 0.0, dv[k] = ax[size_t(i)] + rp[size_t(i)];
                continue;
            }
            const double Ds = D[k];
            const double rsv = eqrow[size_t(i)] ? 0.0 : dv[k];
            dy[size_t(i)] = rsv - Ds * (rp[size_t(i)] + ax[size_t(i)]);
            dv[k] = eqrow[size_t(i)] ? 0.0 : (rsv - dy[size_t(i)]) / Ds;
        }
        for (int q = 0; q < nd; ++q) dy[size_t(dense[size_t(q)])] = dyd[size_t(q)];
        for (int k = 0; k < nv; ++k) {
            dz[size_t(k)] = has_lo(k) ? (rclo[size_t(k)] - z[size_t(k)] * dv[size_t(k)]) / gap_lo(k) : 0.0;
            dw[size_t(k)] = has_up(k) ? (rcup[size_t(k)] + w[size_t(k)] * dv[size_t(k)]) / gap_up(k) : 0.0;
        }
    };
    auto max_step = [&](double &ap, double &ad) {
        ap = 1.0, ad = 1.0;
        for (int k = 0; k < nv; ++k) {
            if (has_lo(k) && dv[size_t(k)] < 0) ap = std::min(ap, -gap_lo(k) / dv[size_t(k)]);
            if (has_up(k) && dv[size_t(k)] > 0) ap = std::min(ap, gap_up(k) / dv[size_t(k)]);
            if (has_lo(k) && dz[size_t(k)] < 0) ad = std::min(ad, -z[size_t(k)] / dz[size_t(k)]);
            if (has_up(k) && dw[size_t(k)] < 0) ad = std::min(ad, -w[size_t(k)] / dw[size_t(k)]);
        }
    };

    // The normal matrix H + D_x + A' D_s A into E, the columns of fix held (a unit diagonal).
    auto assemble = [&](const std::vector<char> &fix) {
        std::fill(E.a.begin(), E.a.end(), 0.0);
        double hmax = 0.0;
        for (const QpEntry &e : hess) {
            hmax = std::max(hmax, std::fabs(e.v));
            // A held column's step is zero: its coupling would only blur the others'.
            if (fix[size_t(e.i)] || fix[size_t(e.j)]) continue;
            const int p = inv[size_t(e.i)], q = inv[size_t(e.j)];
            E.at(std::max(p, q), std::min(p, q)) += e.v;
        }
        for (int j = 0; j < n; ++j) {
            const int p = inv[size_t(j)];
            E.at(p, p) += fix[size_t(j)] ? 1.0 : D[size_t(j)] + kPrimalReg * (1.0 + hmax);
        }
        for (int i = 0; i < m; ++i) {
            if (freerow[size_t(i)] || denserow[size_t(i)] || D[size_t(n + i)] == 0.0) continue;
            const RowView r = L.rowlin[size_t(i)];
            const double Ds = D[size_t(n + i)] * rs[size_t(i)] * rs[size_t(i)];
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
    };

    // The guessed active set: its bounds and sides held as equations, the equality QP
    // solved by regularized Newton steps on one factor (each step shrinks the rows'
    // residual by the regularization), then checked against the whole QP: the point within
    // every bound and side, the multipliers of the held ones of the right sign. A guess
    // that fails is corrected as a primal-dual active-set method does (a bound or side the
    // point crosses is held, one whose multiplier has the wrong sign is let go) for a few
    // rounds, one factor each; the iterations start when those do not settle it.
    std::vector<signed char> wstate;
    auto warm_round = [&](std::vector<signed char> &g) -> int {  // 1 solved, 0 corrected, -1 failed
        std::vector<char> fix(size_t(n), 0), held(size_t(m), 0);
        std::vector<double> x(static_cast<size_t>(n)), t(size_t(m), 0.0), yy(size_t(m), 0.0);
        wstate.assign(size_t(nv), 0);
        for (int j = 0; j < n; ++j) {
            const size_t k = size_t(j);
            x[k] = v[k];
            D[k] = 0.0;
            if (fixedcol[k]) fix[k] = 1;
            else if (g[k] < 0 && lo[k] > -HUGE_VAL) fix[k] = 1, x[k] = lo[k], wstate[k] = -1;
            else if (g[k] > 0 && up[k] < HUGE_VAL) fix[k] = 1, x[k] = up[k], wstate[k] = 1;
        }
        for (int i = 0; i < m; ++i) {
            const size_t k = size_t(n + i);
            if (freerow[size_t(i)]) {
            } else if (eqrow[size_t(i)]) {
                held[size_t(i)] = 1, t[size_t(i)] = lo[k];
            } else if (g[k] < 0 && lo[k] > -HUGE_VAL) {
                held[size_t(i)] = 1, t[size_t(i)] = lo[k], wstate[k] = -1;
            } else if (g[k] > 0 && up[k] < HUGE_VAL) {
                held[size_t(i)] = 1, t[size_t(i)] = up[k], wstate[k] = 1;
            }
            D[k] = held[size_t(i)] ? 1.0 / kEqReg : 0.0;
        }
        // What a held row may miss by: a small part of its side in the row's own units (the
        // subproblem's rows are the linearized ones of a nonlinear solve, which needs them
        // met well below its feasibility tolerance), with room for the rounding of its terms.
        std::vector<double> rtol(size_t(m), 1.0);
        for (int i = 0; i < m; ++i) {
            if (!held[size_t(i)]) continue;
            const RowView r = L.rowlin[size_t(i)];
            double mag = 0.0;
            for (size_t q = 0; q < r.idx.size(); ++q) mag += std::fabs(r.val[q] * x[size_t(r.idx[q])]);
            rtol[size_t(i)] = kTol * (rs[size_t(i)] + std::fabs(t[size_t(i)])) +
                              kRoundRoom * mag * rs[size_t(i)];
        }
        assemble(fix);
        E.factor();
        std::vector<double> r(static_cast<size_t>(m)), tt(static_cast<size_t>(m)),
            b(static_cast<size_t>(n)), dx(static_cast<size_t>(n));
        bool conv = false;
        for (int pass = 0; pass < kWarmPasses && !conv; ++pass) {
            Hx(x, hx);
            Aty(yy, aty);
            Ax(x, ax);
            double rpm = 0.0, rdm = 0.0;
            for (int i = 0; i < m; ++i) {
                r[size_t(i)] = held[size_t(i)] ? ax[size_t(i)] - t[size_t(i)] : 0.0;
                rpm = std::max(rpm, std::fabs(r[size_t(i)]) / rtol[size_t(i)]);
                tt[size_t(i)] = D[size_t(n + i)] * r[size_t(i)];
            }
            for (int j = 0; j < n; ++j) {
                const size_t k = size_t(j);
                const double rdj = fix[k] ? 0.0 : hx[k] + cost[k] - aty[k];
                rdm = std::max(rdm, std::fabs(rdj) / (1.0 + std::fabs(cost[k])));
                dx[k] = rdj;
            }
            if (!std::isfinite(rpm + rdm)) return -1;
            conv = rpm <= 1.0 && rdm <= kDualTolClosed;
            if (conv) break;
            Aty(tt, aty);
            for (int j = 0; j < n; ++j)
                b[size_t(inv[size_t(j)])] = fix[size_t(j)] ? 0.0 : -(dx[size_t(j)] + aty[size_t(j)]);
            E.solve(b);
            for (int j = 0; j < n; ++j)
                dx[size_t(j)] = fix[size_t(j)] ? 0.0 : b[size_t(inv[size_t(j)])];
            Ax(dx, ax);
            for (int j = 0; j < n; ++j) x[size_t(j)] += dx[size_t(j)];
            for (int i = 0; i < m; ++i)
                if (held[size_t(i)]) yy[size_t(i)] -= D[size_t(n + i)] * (r[size_t(i)] + ax[size_t(i)]);
        }
        if (!conv) return -1;  // the held set leaves the QP unbounded or inconsistent
        // The whole QP: bounds, sides and signs.
        const double dtol = kDualTolClosed * cmax;
        Hx(x, hx);
        Aty(yy, aty);
        Ax(x, ax);
        bool ok = true;
        for (int j = 0; j < n; ++j) {
            const size_t k = size_t(j);
            if (fixedcol[k]) continue;
            const double ptol = kTol * bmax + 1e-12 * std::fabs(x[k]);
            const double dj = hx[k] + cost[k] - aty[k];
            if (x[k] < lo[k] - ptol) g[k] = -1, ok = false;
            else if (x[k] > up[k] + ptol) g[k] = 1, ok = false;
            else if ((wstate[k] < 0 && dj < -dtol) || (wstate[k] > 0 && dj > dtol)) g[k] = 0, ok = false;
        }
        for (int i = 0; i < m; ++i) {
            const size_t k = size_t(n + i);
            if (freerow[size_t(i)] || eqrow[size_t(i)]) continue;
            const double ptol = kTol * bmax + 1e-12 * std::fabs(ax[size_t(i)]);
            const double yi = yy[size_t(i)];
            if (!held[size_t(i)] && ax[size_t(i)] < lo[k] - ptol) g[k] = -1, ok = false;
            else if (!held[size_t(i)] && ax[size_t(i)] > up[k] + ptol) g[k] = 1, ok = false;
            else if ((wstate[k] < 0 && yi < -dtol) || (wstate[k] > 0 && yi > dtol)) g[k] = 0, ok = false;
        }
        if (!ok) return 0;
        for (int j = 0; j < n; ++j) v[size_t(j)] = x[size_t(j)];
        y = yy;
        return 1;
    };
    auto warm_solve = [&]() -> bool {
        std::vector<signed char> g(*guess);
        for (int round = 0; round < kWarmRounds; ++round) {
            const int rc = warm_round(g);
            if (rc != 0) return rc > 0;
        }
        return false;
    };

    const bool warm = guess && nd == 0 && int(guess->size()) == nv && warm_solve();
    if (warm) status = QpIpmStatus::Optimal;
    for (it = warm ? kMaxIter : 0; it < kMaxIter; ++it) {
        if (stop && (*stop)()) {
            status = QpIpmStatus::Stopped;
            break;
        }
        // Residuals.
        for (int j = 0; j < n; ++j) xs[size_t(j)] = v[size_t(j)];
        Hx(xs, hx);
        Aty(y, aty);
        Ax(xs, ax);
        double rdmax = 0.0, rpmax = 0.0, mu = 0.0, pobj = 0.0;
        for (int j = 0; j < n; ++j) {
            const size_t k = size_t(j);
            rd[k] = fixedcol[k] ? 0.0 : hx[k] + cost[k] - aty[k] - z[k] + w[k];
            rdmax = std::max(rdmax, std::fabs(rd[k]) / (1.0 + std::fabs(cost[k])));
            pobj += cost[k] * v[k] + 0.5 * hx[k] * v[k];
        }
        for (int i = 0; i < m; ++i) {
            const size_t k = size_t(n + i);
            rd[k] = barrier(n + i) ? y[size_t(i)] - z[k] + w[k] : 0.0;
            rdmax = std::max(rdmax, std::fabs(rd[k]) / (1.0 + std::fabs(y[size_t(i)])));
            rp[size_t(i)] = freerow[size_t(i)] ? 0.0 : ax[size_t(i)] - v[k];
            rpmax = std::max(rpmax, std::fabs(rp[size_t(i)]));
        }
        for (int k = 0; k < nv; ++k) {
            if (has_lo(k)) mu += gap_lo(k) * z[size_t(k)];
            if (has_up(k)) mu += gap_up(k) * w[size_t(k)];
        }
        const double gap = mu;
        mu = nb > 0 ? mu / nb : 0.0;
        // Once the gap is closed, the dual residual of a large ill-conditioned system stops
        // at rounding level (a few 1e-10) and further steps only make it grow.
        if (rpmax <= kTol * bmax && rdmax <= kDualTolClosed &&
            gap <= kGapTol * (1.0 + std::fabs(pobj))) {
            status = QpIpmStatus::Optimal;
            break;
        }
        if (!std::isfinite(rdmax + rpmax + mu) || mu <= 0.0) break;
        // The normal matrix.
        for (int k = 0; k < nv; ++k) {
            double d = 0.0;
            if (has_lo(k)) d += z[size_t(k)] / gap_lo(k);
            if (has_up(k)) d += w[size_t(k)] / gap_up(k);
            if (k >= n && eqrow[size_t(k - n)]) d = 1.0 / kEqReg;
            D[size_t(k)] = d;
        }
        assemble(fixedcol);
        E.factor();
        factor_dense();
        // Predictor.
        for (int k = 0; k < nv; ++k) {
            rclo[size_t(k)] = has_lo(k) ? -gap_lo(k) * z[size_t(k)] : 0.0;
            rcup[size_t(k)] = has_up(k) ? -gap_up(k) * w[size_t(k)] : 0.0;
        }
        newton();
        double ap = 1.0, ad = 1.0;
        max_step(ap, ad);
        double mua = 0.0;
        for (int k = 0; k < nv; ++k) {
            if (has_lo(k))
                mua += (gap_lo(k) + ap * dv[size_t(k)]) * (z[size_t(k)] + ad * dz[size_t(k)]);
            if (has_up(k))
                mua += (gap_up(k) - ap * dv[size_t(k)]) * (w[size_t(k)] + ad * dw[size_t(k)]);
        }
        mua = nb > 0 ? mua / nb : 0.0;
        const double sigma = mu > 0 ? std::min(1.0, std::pow(mua / mu, 3)) : 0.0;
        dva = dv, dza = dz, dwa = dw;
        // Corrector.
        for (int k = 0; k < nv; ++k) {
            rclo[size_t(k)] = has_lo(k) ? sigma * mu - gap_lo(k) * z[size_t(k)] -
                                              dva[size_t(k)] * dza[size_t(k)]
                                        : 0.0;
            rcup[size_t(k)] = has_up(k) ? sigma * mu - gap_up(k) * w[size_t(k)] +
                                              dva[size_t(k)] * dwa[size_t(k)]
                                        : 0.0;
        }
        newton();
        max_step(ap, ad);
        const double alpha = std::min(1.0, kStepFrac * std::min(ap, ad));
        for (int k = 0; k < nv; ++k) {
            v[size_t(k)] += alpha * dv[size_t(k)];
            z[size_t(k)] += alpha * dz[size_t(k)];
            w[size_t(k)] += alpha * dw[size_t(k)];
        }
        for (int i = 0; i < m; ++i) y[size_t(i)] += alpha * dy[size_t(i)];
    }
    sol.iterations = warm ? 1 : it;
    if (warm) {
        sol.state = std::move(wstate);
    } else {
        // Held by the interior point: a bound whose multiplier exceeds its slack.
        sol.state.assign(size_t(nv), 0);
        for (int k = 0; k < nv; ++k) {
            if (has_lo(k) && z[size_t(k)] > gap_lo(k)) sol.state[size_t(k)] = -1;
            else if (has_up(k) && w[size_t(k)] > gap_up(k)) sol.state[size_t(k)] = 1;
        }
    }
    sol.x.assign(v.begin(), v.begin() + n);
    for (int j = 0; j < n; ++j)  // the interior point may sit a rounding outside a bound
        sol.x[size_t(j)] = std::min(std::max(sol.x[size_t(j)], L.lb[size_t(j)]), L.ub[size_t(j)]);
    sol.y.assign(size_t(m), 0.0);
    sol.act.assign(size_t(m), 0.0);
    Hx(sol.x, hx);
    Aty(y, aty);
    sol.dj.assign(size_t(n), 0.0);
    for (int j = 0; j < n; ++j) sol.dj[size_t(j)] = cost[size_t(j)] + hx[size_t(j)] - aty[size_t(j)];
    for (int i = 0; i < m; ++i) {
        sol.y[size_t(i)] = y[size_t(i)] * rs[size_t(i)];
        const RowView r = L.rowlin[size_t(i)];
        double a = 0.0;
        for (size_t q = 0; q < r.idx.size(); ++q) a += r.val[q] * sol.x[size_t(r.idx[q])];
        sol.act[size_t(i)] = a;
    }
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
    Envelope E;
    std::vector<int> perm;
    if (!kept_envelope(ord, key, perm, E)) {
        std::vector<std::vector<int>> adj(static_cast<size_t>(k));
        for (size_t c = 0; c < nc; ++c)
            for (int64_t a = cptr[c]; a < cptr[c + 1]; ++a)
                for (int64_t q = cptr[c]; q < cptr[c + 1]; ++q)
                    if (a != q) adj[size_t(crow[size_t(a)])].push_back(crow[size_t(q)]);
        if (!order_envelope(adj, std::move(key), ord, perm, E)) return false;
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
    const double shift = (reg + 1e-14) * dmax;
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
