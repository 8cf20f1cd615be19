// A primal-dual interior point method for the convex QP subproblems of large nonlinear
// problems. An active-set QP solver works on a dense reduced Hessian whose size is the
// number of free directions of the subproblem, and it changes the active set one bound at a
// time; the subproblems of a model with thousands of nonlinear variables have thousands of
// both. This solver factors a sparse positive definite matrix (the Hessian, the barrier
// terms of the bounds and A'DA) in an envelope ordered by reverse Cuthill-McKee, so its work
// grows with the bandwidth the rows give the columns, not with the active set.
#pragma once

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
// stop (may be null) is polled once per iteration.
QpIpmStatus qp_ipm_solve(const Model &L, const std::vector<double> &cost,
                         const std::vector<QpEntry> &hess, const std::vector<double> &x0,
                         QpSolution &sol, QpStop *stop = nullptr);

}  // namespace zlvo
