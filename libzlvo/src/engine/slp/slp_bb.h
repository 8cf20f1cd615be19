// Branch-and-bound over SLP: nonlinear problems with integer columns.
//
// Every node solves the continuous nonlinear relaxation with the SLP solver, the bounds of
// the integer (and semi-continuous) columns tightened by the branchings that led to it.
// The tree search follows the node engine's rules: depth first until an incumbent exists,
// then best bound; the fractional column with the best pseudo-cost score (most fractional
// until costs are learnt) among those of the best directive priority; nodes pruned on the
// incumbent within the MIP gap controls. Each new incumbent raises slpintsol.
//
// The SLP finds local solutions: with convex relaxations the search is exact, otherwise
// it is a heuristic (a node's value is no bound then).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/slp/nlp.h"
#include "internal.h"

namespace zlvo {

struct BbResult {
    EngineStatus status = EngineStatus::NotSet;  // Optimal, Infeasible, Unbounded,
                                                 // TimeLimit, Interrupted or Failed
    int stopreason = 0;         // with Interrupted: why
    bool has_incumbent = false;
    SlpResult incumbent;        // the SLP solution of the incumbent's node
    bool root_solved = false;   // the root relaxation has a (local) solution
    double rootobj = 0.0;       // its objective (problem's sense)
    double bound = 0.0;         // best bound (problem's sense)
    int64_t nodes = 0, lpiter = 0;
    SlpStatus failed = SlpStatus::Converged;  // with Failed: the SLP outcome that failed it
    int evalerr_row = 0;        // with Failed on EvalFailed: the failing row
};

// Searches m (a model whose columns may be integer, binary, semi-continuous or
// semi-continuous integer) with the nonlinear terms; data and opt as for slp_solve, every
// node's SLP events go to ev (log lines of the root only). Throws std::bad_alloc only.
void slp_bb_solve(zo_prob_struct &p, const Model &m, const std::vector<const NlTerms *> &terms,
                  const NlpData &data, const SlpOptions &opt, SlpEvents &ev, BbResult &res);

// The results of the last solve from a search (m: the user's model).
void take_bb_results(zo_prob_struct &p, const Model &m, const BbResult &br, double seconds);

}  // namespace zlvo
