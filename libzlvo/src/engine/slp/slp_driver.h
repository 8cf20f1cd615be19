// The SLP solver as a solve of a problem: the nonlinear problem taken from the model store
// (quadratic rows, a nonconvex quadratic objective) and the nonlinear store, the callbacks
// of the SLP loop, multistart, and the results of the last solve.
#pragma once

#include <string>
#include <vector>

#include "engine/slp/nlp.h"
#include "internal.h"

namespace zlvo {

// True when solves of p must go through the SLP solver: the model has quadratic rows.
bool slp_needed(const zo_prob_struct &p);
// True when MIP solves of p must go through the SLP solver's branch-and-bound: the model
// has a quadratic objective and integer columns or other entities (no engine takes MIQPs).
bool slp_miqp(const zo_prob_struct &p);
// The nonlinear solve of p with the flags of ZLVOnlpoptimize ("g", "c"); fills p.results.
// relax: the continuous relaxation (integrality and sets dropped). Runs with p's call slot
// held. ZLVO_OK or a return code with err.
int slp_optimize(zo_prob_struct &p, const char *flags, std::string &err, bool relax = false);

// Row values (linear, quadratic and nonlinear parts) and the objective at x; ZLVO_OK, or
// ZLVO_RC_FAIL with err naming the row whose terms failed to evaluate.
int nlp_evaluate(const zo_prob_struct &p, const double *x, std::vector<double> &act, double &obj,
                 std::string &err);
// Violation of row i at value a (0 when within its sides) and the side it is measured from.
double row_violation(const Model &m, int i, double a, double *side);
// Largest stationarity residual |g - J'y - dj| over the columns at x with the multipliers
// y (rows) and reduced costs dj; ZLVO_RC_FAIL with err when a term fails to evaluate.
int nlp_kkt_residual(const zo_prob_struct &p, const double *x, const std::vector<double> &y,
                     const std::vector<double> &dj, double &residual, std::string &err);
// The linearization at the current point: every nonlinear term evaluated with its gradient
// (raising slpconstruct, or slppreupdatelinearization first when update); sets the
// constructed bit of slpstate. ZLVO_RC_FAIL with err when a term fails to evaluate.
int slp_construct(zo_prob_struct &p, bool update, std::string &err);
// Columns with a determining row recomputed from it at the current point (raising the
// cascading callbacks); the current point changes accordingly.
int slp_cascade(zo_prob_struct &p, std::string &err);
// The current point: the last solution, else the initial values (0 where none is set).
void nlp_current_point(const zo_prob_struct &p, std::vector<double> &x);

}  // namespace zlvo
