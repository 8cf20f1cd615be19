// MIP solves handed to the node engine (engine/node/) by the solve orchestration.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "solve/solver.h"

namespace zlvo {

// True when a MIP solve of p goes to the node engine (engine/node/node_engine.h).
bool node_engine_wanted(zo_prob_struct &p);
// Runs the tree search for the objective (problem's sense) and fills the results of the
// solve as the LP engine's path does. ZLVO_OK or a return code with err.
int solve_on_node_engine(zo_prob_struct &p, const Model &m, const std::vector<double> &cost,
                         double constant, Results &r, std::string &err);

// What became of a MIP start, as usersolnotify reports it.
enum StartStatus : int {
    kStartDropped = 0,     // left unprocessed
    kStartAccepted = 1,    // a whole start the engine took
    kStartCompleted = 2,   // a partial start completed and taken
    kStartInfeasible = 3,  // no solution of the model is or extends it
    kStartNotTaken = 4     // neither taken nor shown infeasible
};

// The pending MIP starts of p at the start of a MIP solve: each is checked against the model,
// one is handed to the engine by `take` (full: whether the start gives every column), which
// answers what became of it: kStartAccepted or kStartNotTaken for a full start, kStartCompleted,
// kStartInfeasible or kStartNotTaken for a partial one; an empty `take`: the engine takes none.
// usersolnotify is then raised once per start with its status.
void take_mip_starts(zo_prob_struct &p,
                     const std::function<StartStatus(const MipStart &, bool full)> &take);

}  // namespace zlvo
