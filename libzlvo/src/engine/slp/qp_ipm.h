// A primal-dual interior point method for the convex QP subproblems of large nonlinear
// problems. An active-set QP solver works on a dense reduced Hessian whose size is the
// number of free directions of the subproblem, and it changes the active set one bound at a
// time; the subproblems of a model with thousands of nonlinear variables have thousands of
// both. This solver factors a sparse positive definite matrix (the Hessian, the barrier
// terms of the bounds and A'DA) in an envelope ordered by reverse Cuthill-McKee, so its work
// grows with the bandwidth the rows give the columns, not with the active set.
#pragma once

#include <cstdint>
#include <vector>

namespace zlvo {

class Model;

// Entry of the upper triangle of the Hessian H of 1/2 x'Hx (i <= j; an entry i < j stands
// for both H_ij and H_ji).
struct QpEntry {
    int i, j;
    double v;
};

struct QpSolution {
    std::vector<double> x, dj, act, y;  // columns, reduced costs, row values, row duals
    // Per column, then per row: -1 at its lower bound (side), 1 at its upper one, 0 between,
    // as the solution left it; the guess of the next solve of a similar QP.
    std::vector<signed char> state;
    int iterations = 0;
};

enum class QpIpmStatus { Optimal, NotConverged, TooDense, Stopped };

// Asked between iterations: true stops the method (status Stopped, the last iterate kept).
class QpStop {
  public:
    virtual ~QpStop() = default;
    virtual bool operator()() = 0;
};

// Solves min cost'x + 1/2 x'Hx over the rows and column bounds of L (objective and Hessian of
// L are not read; bounds at or beyond 1e20 are infinite) from near x0. Duals follow the LP
// engine's convention: dj = cost + Hx - A'y. Optimal when the residuals and the gap meet
// tight tolerances; otherwise the solution holds the last iterate. TooDense when the
// factor would exceed its size or work limit (a dense row, say); nothing is solved then.
// The order of a QP's normal matrix and its envelope, kept for the next solve of a QP with
// the same pattern (the subproblems of one nonlinear solve mostly have it).
struct QpOrdering {
    std::vector<int> key;  // the pattern they belong to
    std::vector<int> perm, first;
    std::vector<int64_t> ptr;
};

// stop (may be null) is polled once per iteration. guess (may be null), the state of the
// solution of a similar QP: the QP with those bounds and sides held as equations is solved
// first, by one factor, and taken when its point and multipliers satisfy the whole QP (a
// sequence of subproblems near a solution keeps its active set); the iterations start
// otherwise. ord (may be null): the ordering of the last solve, reused when the pattern is
// the same, replaced otherwise.
QpIpmStatus qp_ipm_solve(const Model &L, const std::vector<double> &cost,
                         const std::vector<QpEntry> &hess, const std::vector<double> &x0,
                         QpSolution &sol, QpStop *stop = nullptr,
                         const std::vector<signed char> *guess = nullptr,
                         QpOrdering *ord = nullptr);

// Solves (J J' + reg d I) u = b in place, J the rows ptr/idx/val (CSR over ncols columns; b and
// u have one entry per row), d the largest diagonal entry of J J', by a Cholesky factor in an
// envelope ordered by reverse Cuthill-McKee, with one step of iterative refinement. The
// least-squares multipliers of a point and the least-norm correction of a step both need it.
// A shift of at least a rounding's size keeps linearly dependent rows factorable; a larger
// reg also shares u evenly among them (the least-norm u) at the price of a bias of that size. false when the factor would be
// too large (rows that share a dense column, say): nothing is solved then.
// ord (may be null): the ordering of the last solve, reused for rows of the same pattern.
bool gram_solve(int ncols, const std::vector<int64_t> &ptr, const std::vector<int> &idx,
                const std::vector<double> &val, double reg, std::vector<double> &b,
                QpOrdering *ord = nullptr);

}  // namespace zlvo
