// MIP solves handed to the node engine (engine/node/) by the solve orchestration.
#pragma once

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

// Raises usersolnotify once per pending MIP start of p at the start of a MIP solve: the latest
// start with `latest` (1 accepted, 2 accepted after completing a partial one, 4 not taken),
// the earlier ones with 0 (dropped unprocessed).
void notify_mip_starts(zo_prob_struct &p, int latest);
// The status of the latest MIP start that an engine took (taken) or refused.
int mip_start_status(const zo_prob_struct &p, bool taken);

}  // namespace zlvo
