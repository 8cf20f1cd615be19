// The nonlinear content of a problem as the solver sees it.
//
// Row r of a problem with an attached nonlinear problem has the activity
//     linear part + quadratic part + N_r(x),
// N_r(x) = R_r(x) + sum over the row's SLP coefficients (c, factor, f) of factor*f(x)*x_c.
// This header gives the rows with an N_r, its value and sparse gradient at a point, and
// the points the solver starts from. The data itself (SLP variable records, step bounds,
// determining rows, delta types, tolerance sets, row weights and statuses) is public in
// NlStore (nl_store.h) and read from there.
//
// Threads: the caller owns the problem (a solve holding its slot, or a call holding its
// data lock). Evaluation only reads the store, so several threads may evaluate at once,
// each with its own RowEvaluator. User functions are called on the evaluating thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "nonlinear/nl_store.h"

struct zo_prob_struct;

namespace zlvo {
namespace nl {

// The store of the problem's attached nonlinear problem; nullptr when none is attached.
NlStore *store_of(zo_prob_struct &p);
const NlStore *store_of(const zo_prob_struct &p);
// Whether any row has a row formula or an SLP coefficient.
bool has_nonlinear(const zo_prob_struct &p);
// Rows with a row formula or SLP coefficients, ascending.
std::vector<int> nonlinear_rows(const zo_prob_struct &p);

// A failed evaluation: the row, the column of the failing SLP coefficient (kNoColumn for the
// row formula), the return code (ZLVO_RC_FAIL for a domain error or a failed user function,
// ZLVO_RC_UNSUPPORTED for a user function that is no longer available) and a text. The
// solver raises its coefficient-evaluation-error event with (row, col) and fails the step.
struct EvalError {
    int row = -1;
    int col = kNoColumn;
    int code = 0;
    std::string text;
};

// Evaluates N_r. One per thread; it keeps its scratch space between calls.
class RowEvaluator {
  public:
    explicit RowEvaluator(const zo_prob_struct &p, EvalOptions opt = EvalOptions());
    // N_r(x); x has one entry per column of the problem. ZLVO_OK or the code of e.
    int value(int row, const double *x, double &v, EvalError &e);
    // N_r(x) and its gradient: idx ascending and distinct, grad the partial derivatives
    // (every column N_r refers to is listed, zero derivatives included).
    int gradient(int row, const double *x, double &v, std::vector<int> &idx,
                 std::vector<double> &grad, EvalError &e);

  private:
    const NlStore *store_;
    EvalOptions opt_;
    EvalScratch scratch_;
    std::vector<std::pair<int, double>> pairs_;
};

// Start of the SLP: initial values where set, else 0 moved into the column's bounds. x gets
// one entry per column.
void initial_point(const zo_prob_struct &p, std::vector<double> &x);
// The current point: the last SLP iterate, else the last solution, else the initial values
// where set and 0 elsewhere.
void current_point(const zo_prob_struct &p, std::vector<double> &x);

}  // namespace nl
}  // namespace zlvo
