// The branch-and-bound node engine: the place where libzlvo's own tree search will
// live (nothing is built here yet).
//
// What goes here: the search over MIP entities that HiGHS's MIP solver cannot carry
// or that the callbacks must see node by node: node selection and backtracking
// (controls nodeselection, backtrack, varselection), branching objects (ZLVObo
// handles), the node callbacks (optnode, preintsol, chgbranchobject, ...), cuts
// (cutstrategy) and the node-level attributes. Each node's relaxation is solved
// through the LP engine (engine/lp_engine.h), warm-started from its parent's basis.
// The solve orchestration (solve/solver.cpp) will hand a MIP solve to it instead of
// the LP engine's own MIP solver when a node-level callback or a branching object is
// registered, when node cuts or directives must be honoured, or when control
// nodeengine is 1; until it exists every MIP solve goes to the LP engine.
//
// Interface it will implement: one instance per MIP solve, per-node operations (never
// per element). Its factory, make_node_engine(zo_prob_struct &), comes with the first
// implementation, and so do the LP engine members a tree search needs beyond today's
// (bound changes of a node, its basis in and out).
#pragma once

#include <string>

#include "engine/lp_engine.h"

namespace zlvo {

struct Results;

class NodeEngine {
  public:
    virtual ~NodeEngine() = default;
    // Runs the tree search over the problem's model with lp as the relaxation solver
    // and fills the results of the solve. ZLVO_OK or a return code with err.
    virtual int solve(LpEngine &lp, Results &results, std::string &err) = 0;
};

}  // namespace zlvo
