// The branch-and-bound node engine: libzlvo's own tree search over LP relaxations solved by
// the LP engine (warm-started dual simplex), raising every node-level callback.
//
// It runs a MIP solve when a node-level callback is registered, when branching objects are
// used, or when control nodeengine is 1 (solve/solver.cpp decides). The search runs on one
// worker thread of its own (mipthread/destroymt are raised there) while the calling thread
// waits; callbacks therefore always come from a thread other than the caller's.
//
//   node_engine.cpp   the search: node queue, node LPs, cut rounds, incumbents, branching.
//   node_api.cpp      the node-context functions of a callback handle (cuts) and the
//                     branching-entity functions (ZLVO_bo_*).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "callbacks/branch_entity.h"
#include "engine/lp_engine.h"

namespace zlvo {

// A row the node LP takes in addition to the model's (user cut or branching row).
struct NodeRow {
    char type;  // 'L', 'G', 'E'
    double rhs;
    std::vector<int> idx;
    std::vector<double> val;
    int cuttype = 0;              // the user's type of a cut added by ZLVOaddcuts
    PoolCut *handle = nullptr;    // its handle in the problem's cut pool (null: no pool cut)
};

// What a node-level callback may do to its node through its handle.
struct NodeContext {
    std::mutex mu;
    bool cuts_allowed = false;   // optnode, cutround, prenode
    bool store_allowed = false;  // optnode, preintsol of a node LP solution
    int ncols = 0;
    int active_cuts = 0;             // cuts of the node LP
    std::vector<PoolCut *> pool_cuts;  // pool cuts among them, with their types (getcutlist)
    std::vector<int> pool_cut_types;
    std::vector<int> pool_cut_rows;  // their rows in the node LP (getcutmap)
    std::vector<NodeRow> new_cuts;   // added during the callback
    std::vector<PoolCut *> del_cuts; // pool cuts to take out of the node LP (delcuts)
    std::vector<EntityPtr> stored;   // branching objects handed over during the callback
    bool restart = false;            // ZLVOtriggerrestart was accepted during the callback
    int restarts_left = 0;           // restarts the search still accepts
};

// Restarts of the search one solve accepts; later requests are denied.
constexpr int kMaxRestarts = 5;

// Outcome of a tree search.
struct NodeResult {
    EngineStatus status = EngineStatus::NotSet;
    bool has_incumbent = false;
    std::vector<double> x;  // incumbent over the model's columns
    double objval = 0.0;    // incumbent objective in the problem's sense
    double bound = 0.0;     // best bound in the problem's sense
    int64_t nodes = 0, lpiter = 0;
};

// True when MIP solves of p must go to the node engine.
bool node_engine_wanted(zo_prob_struct &p);
// ZLVO_OK when the node engine can search m, else ZLVO_RC_UNSUPPORTED with err.
int node_engine_supports(const Model &m, std::string &err);
// Searches m with the given objective (problem's sense) over LP relaxations.
int node_engine_solve(zo_prob_struct &p, const Model &m, const std::vector<double> &cost,
                      double constant, NodeResult &res, std::string &err);

}  // namespace zlvo
