// The steps of the interior point method of qp_ipm.h, each with its own state, so that each
// can be read and tested alone: the bound form of the QP, the ordered normal matrix, the
// low-rank update of dense equality rows, the primal-dual iterate with its residuals, the
// Newton system of one iteration, the warm start from a guessed active set, and the
// solution read back from an iterate. qp_ipm_solve (qp_ipm.cpp) strings them together.
//
// The bound form: rows are scaled to a largest coefficient of 1 and get an activity variable
// s with A x - s = 0; every variable (x and s: index k < n a column, n + i row i's activity)
// lies within its bounds, each finite bound with a slack and a dual. Eliminating s, the
// slacks and the bound duals leaves
//   (H + D_x + A' D_s A) dx = r
// with D the barrier terms; an equality row enters with D_s = 1/delta (a regularized
// multiplier), a free row not at all.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/slp/qp_ipm.h"

namespace zlvo {

class Model;

namespace qpipm {

// Symmetric positive definite matrix in an envelope (row i holds columns first[i]..i of its
// lower triangle), factored in place as L L'.
struct Envelope {
    std::vector<int> first;
    std::vector<int64_t> ptr;  // start of row i
    std::vector<double> a;
    std::vector<double> rdiag;  // 1 / L(i, i): the solves multiply instead of dividing

    double &at(int i, int j) { return a[size_t(ptr[size_t(i)] + (j - first[size_t(i)]))]; }
    void factor();
    void solve(std::vector<double> &b) const;  // b := (L L')^-1 b
};

// Reverse Cuthill-McKee order of the graph adj (perm[new] = old).
std::vector<int> rcm(const std::vector<std::vector<int>> &adj);

// Orders the pattern adj (each row's neighbours; sorted and made unique here) by reverse
// Cuthill-McKee and lays out the envelope of its factor under that ordering. The ordering
// and layout are kept in ord (when given) under key. False when the envelope would exceed
// the size or work limits.
bool order_envelope(std::vector<std::vector<int>> &adj, std::vector<int> key, QpOrdering *ord,
                    std::vector<int> &perm, Envelope &E);

// The ordering and envelope layout kept in ord for the pattern named key, if there is one.
bool kept_envelope(const QpOrdering *ord, const std::vector<int> &key, std::vector<int> &perm,
                   Envelope &E);

// The QP in bound form, and the products with its matrices.
struct BoundForm {
    const Model &L;
    const std::vector<double> &cost;
    const std::vector<QpEntry> &hess;
    int n = 0, m = 0, nv = 0;
    std::vector<double> rs;      // per row: its scale
    std::vector<double> lo, up;  // per variable (x, then s in scaled units); +-HUGE_VAL: none
    std::vector<char> eqrow, freerow, fixedcol;
    // Rows over many columns, left out of the normal matrix (a low-rank update).
    std::vector<char> denserow;
    std::vector<int> dense;
    double bmax = 1.0;  // largest finite bound, at least 1
    double cmax = 1.0;  // largest cost, at least 1
    // Per column: the size its dual residual is measured against, 1 + |gradient| (the cost's
    // size until measured_from names a point).
    std::vector<double> dscale;

    BoundForm(const Model &L, const std::vector<double> &cost, const std::vector<QpEntry> &hess);
    // Which variables carry a barrier: x columns not fixed, s of inequality rows.
    bool barrier(int k) const {
        return k < n ? !fixedcol[size_t(k)] : !(eqrow[size_t(k - n)] || freerow[size_t(k - n)]);
    }
    bool has_lo(int k) const { return barrier(k) && lo[size_t(k)] > -HUGE_VAL; }
    bool has_up(int k) const { return barrier(k) && up[size_t(k)] < HUGE_VAL; }
    void Hx(const std::vector<double> &x, std::vector<double> &out) const;
    void Ax(const std::vector<double> &x, std::vector<double> &out) const;  // scaled rows
    void Aty(const std::vector<double> &y, std::vector<double> &out) const;
    // The gradient cost + H x0 at the point x0 as the measure of the dual residuals: a QP
    // written around a point (a subproblem of a nonlinear solve) carries H x0 in its cost,
    // whose size says nothing of the gradient's and would let the residual grow with it.
    void measured_from(const std::vector<double> &x0);
    // The pattern of the normal matrix, naming its kept ordering.
    std::vector<int> pattern_key() const;
};

// H + D_x + A' D_s A over the columns, in an envelope ordered by reverse Cuthill-McKee;
// vectors of the factor's order are indexed by inv[column].
struct NormalMatrix {
    Envelope E;
    std::vector<int> perm, inv;

    // Orders the pattern of f (or takes the ordering kept in ord). False: too dense.
    bool order(const BoundForm &f, QpOrdering *ord);
    // The matrix with barrier terms D (per variable), the columns of fix held (a unit
    // diagonal, no coupling), and factored.
    void assemble(const BoundForm &f, const std::vector<double> &D, const std::vector<char> &fix);
};

// The dense rows' update: W = K_s^-1 A_d' (columns in the factor's order) and the Cholesky
// factor of C = D_d^-1 + A_d W, so that (K_s + A_d' D_d A_d)^-1 b = K_s^-1 b - W C^-1 A_d
// K_s^-1 b.
class DenseUpdate {
  public:
    // After the normal matrix K_s of f is factored with barrier terms D and the columns of
    // fix held (fix must outlive the update's use).
    void factor(const BoundForm &f, const NormalMatrix &K, const std::vector<double> &D,
                const std::vector<char> &fix);
    // The x part of a Newton system whose dense rows are left out of b (factor order, in
    // place): with y1 = K_s^-1 b, the dense rows' multiplier steps solve
    // C dy = D_d^-1 rsv - (rp + A_d y1) and x = y1 + W dy, rsv the right-hand side of an
    // inequality row's activity (per row; empty: none). (No term is scaled by the rows'
    // large weight 1/delta, which would cost the solve its digits where K_s is nearly
    // singular, as at the transfer column of an objective.)
    void solve(const BoundForm &f, const NormalMatrix &K, const std::vector<double> &rp,
               const std::vector<double> &rsv, std::vector<double> &b);
    // The dense rows' multiplier steps of the last solve (per dense row).
    const std::vector<double> &dy() const { return dyd_; }

  private:
    double dot(const BoundForm &f, const NormalMatrix &K, int q, const std::vector<double> &u) const;
    std::vector<std::vector<double>> W_;
    std::vector<double> C_, dyd_, Dinv_;
    const std::vector<char> *fix_ = nullptr;
};

// The primal-dual point: v (x, then s), row multipliers y, bound duals z (lower), w (upper).
struct Iterate {
    std::vector<double> v, y, z, w;
    int nb = 0;  // finite bounds with a barrier

    // x0 and its row values moved into the interior of their bounds, the duals at the
    // largest cost.
    Iterate(const BoundForm &f, const std::vector<double> &x0);
    double gap_lo(const BoundForm &f, int k) const { return v[size_t(k)] - f.lo[size_t(k)]; }
    double gap_up(const BoundForm &f, int k) const { return f.up[size_t(k)] - v[size_t(k)]; }
};

// Residuals of an iterate: dual rd (per variable), primal rp (per row), their largest
// scaled sizes, the complementarity gap, its mean mu and the primal objective.
struct Residuals {
    std::vector<double> rd, rp;
    double rdmax = 0.0, rpmax = 0.0, gap = 0.0, mu = 0.0, pobj = 0.0;
    // The largest dual residual over its tolerance with room for the solves' error.
    double rdroom = 0.0;

    void measure(const BoundForm &f, const Iterate &it);
    // The residuals and the gap meet the method's tolerances.
    bool optimal(const BoundForm &f) const;

  private:
    std::vector<double> xs_, hx_, aty_, ax_, terms_;
};

// A direction of the iterate.
struct Direction {
    std::vector<double> dv, dy, dz, dw;
};

// The Newton system of one iteration: its barrier terms, the factored normal matrix and
// the dense rows' update; solved for complementarity targets.
class NewtonSystem {
  public:
    NewtonSystem(const BoundForm &f, NormalMatrix &K);
    // The barrier terms of it, the matrix assembled and factored.
    void factor(const Iterate &it);
    // The direction d for the complementarity targets rclo / rcup (per variable) with the
    // residuals r of it (after factor(it)).
    void solve(const Iterate &it, const Residuals &r, const std::vector<double> &rclo,
               const std::vector<double> &rcup, Direction &d);
    // One Mehrotra predictor-corrector iteration from it with residuals r: the system
    // factored, the predictor and corrector directions, the step taken along the latter.
    void mehrotra_step(Iterate &it, const Residuals &r);
    // The regularization delta of the equality rows' multipliers (taken by the next factor).
    double eq_regularization() const { return eqreg_; }
    void set_eq_regularization(double delta) { eqreg_ = delta; }
    // The step length of the last mehrotra_step.
    double last_step() const { return alpha_; }

  private:
    // The x part dx and row multiplier steps dy of the reduced system
    //   (H + D_x) dx - A'dy = rx,  dy = rsv - D_s (rp + A dx) (inequality rows),
    //   A dx + delta dy = -rp (equality rows, regularized),
    // by the factor of the last factor().
    void reduced_solve(const std::vector<double> &rx, const std::vector<double> &rp,
                       const std::vector<double> &rsv, std::vector<double> &dx,
                       std::vector<double> &dy);
    // The residuals of (dx, dy) in that system with the equality rows unregularized (A dx =
    // -rp) into ex_, ep_ (equality rows), es_ (inequality rows); their largest scaled size.
    double true_residual(const std::vector<double> &rx, const std::vector<double> &rp,
                         const std::vector<double> &rsv, const std::vector<double> &dx,
                         const std::vector<double> &dy);

    const BoundForm &f_;
    NormalMatrix &K_;
    DenseUpdate dense_;
    double eqreg_, alpha_ = 0.0;
    Direction d_, pred_;
    std::vector<double> D_, rhs_, t_, rsv_, b_, aty_, ax_, rclo_, rcup_;
    std::vector<double> rsvall_, dx_, dy_, ddx_, ddy_, tx_, ty_, cx_, cp_, hdx_, ex_, ep_, es_;
};

// The longest steps (primal ap, dual ad, at most 1) along d that keep it within its bounds.
void max_step(const BoundForm &f, const Iterate &it, const Direction &d, double &ap, double &ad);

// The guessed active set: its bounds and sides held as equations, the equality QP solved by
// regularized Newton steps on one factor (each step shrinks the rows' residual by the
// regularization), then checked against the whole QP: the point within every bound and
// side, the multipliers of the held ones of the right sign. A guess that fails is corrected
// as a primal-dual active-set method does (a bound or side the point crosses is held, one
// whose multiplier has the wrong sign is let go) for a few rounds, one factor each.
class WarmStart {
  public:
    WarmStart(const BoundForm &f, NormalMatrix &K) : f_(f), K_(K) {}
    enum Round { Failed = -1, Corrected = 0, Solved = 1 };
    // One round from it's point with the guess g (per variable; corrected in place). Solved:
    // x and y hold the solution, state() its active set.
    Round round(const Iterate &it, std::vector<signed char> &g);
    // Rounds from guess until one solves it (true: it's x part and y replaced) or they give
    // up. stop (may be null) is asked before each round.
    bool solve(const std::vector<signed char> &guess, Iterate &it, QpStop *stop);
    const std::vector<signed char> &state() const { return state_; }
    std::vector<signed char> take_state() { return std::move(state_); }
    const std::vector<double> &x() const { return x_; }
    const std::vector<double> &y() const { return y_; }

  private:
    bool equality_qp();  // the Newton steps on the held set; false: they do not settle
    bool check(std::vector<signed char> &g);  // false with g corrected

    const BoundForm &f_;
    NormalMatrix &K_;
    DenseUpdate dense_;
    std::vector<signed char> state_;
    std::vector<char> fix_, held_;
    std::vector<double> x_, t_, y_, rtol_, D_, hx_, aty_, ax_;
};

// The solution of the QP from the point x (columns, clipped to their bounds) and scaled row
// multipliers y: reduced costs, row values and the multipliers of the unscaled rows.
void read_solution(const BoundForm &f, const std::vector<double> &v, const std::vector<double> &y,
                   QpSolution &sol);

// The active set of an interior point: a bound whose multiplier exceeds its slack.
std::vector<signed char> interior_state(const BoundForm &f, const Iterate &it);

}  // namespace qpipm
}  // namespace zlvo
