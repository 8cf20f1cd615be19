// The SLP solver as a solve of a problem: the nonlinear problem taken from the model store
// (quadratic rows, a nonconvex quadratic objective) and the nonlinear store, the callbacks
// of the SLP loop, multistart, and the results of the last solve.
#pragma once

#include <string>

#include "internal.h"

namespace zlvo {

// NLP statuses (attribute nlpstatus).
constexpr int kNlpUnstarted = 0, kNlpSolution = 1, kNlpGlobal = 2, kNlpLocallyInfeasible = 3,
              kNlpInfeasible = 4, kNlpUnbounded = 5, kNlpUnfinished = 6;
// Bit of attribute slpstate: a linearization has been constructed.
constexpr int kSlpStateConstructed = 1;

// True when solves of p must go through the SLP solver: the model has quadratic rows.
bool slp_needed(const zo_prob_struct &p);
// The nonlinear solve of p with the flags of ZLVOnlpoptimize ("g", "c"); fills p.results.
// Runs with p's call slot held. ZLVO_OK or a return code with err.
int slp_optimize(zo_prob_struct &p, const char *flags, std::string &err);

}  // namespace zlvo
