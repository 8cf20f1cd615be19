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

// The pending MIP starts of p at the start of a MIP solve: each is checked against the model,
// one is handed to the engine by `take` (true when the engine took it; an empty `take`: the
// engine takes none), and usersolnotify is raised once per start with its status (1 accepted,
// 2 accepted for completion, 3 rejected as infeasible, 4 not taken, 0 dropped unprocessed).
void take_mip_starts(zo_prob_struct &p, const std::function<bool(const MipStart &)> &take);

}  // namespace zlvo
