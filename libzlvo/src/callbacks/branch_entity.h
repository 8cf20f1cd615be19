// Branching entities (ZLVO_bo_*): user branching decisions, each a list of branches with
// bounds and rows, and the library's own candidates shown to chgbranchobject.
//
// The module owns the entities it creates until ZLVO_bo_store returns 0 or it hands one
// back from chgbranchobject; the library owns them afterwards. The registry holds the
// entities the module may still touch; anything else is refused with 10.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "internal.h"

struct zo_user_branch_entity_s {
    struct Bound {
        char type;  // 'L' or 'U'
        int col;
        double val;
    };
    struct Row {
        char type;  // 'L', 'G' or 'E'
        double rhs;
        std::vector<int> idx;
        std::vector<double> val;
    };
    struct Branch {
        std::vector<Bound> bounds;
        std::vector<Row> rows;
        int ncuts = 0;  // pool cuts named for the branch (copied into rows, applied with them)
        bool empty() const { return bounds.empty() && rows.empty() && ncuts == 0; }
    };

    zo_object_s obj{zlvo::ObjKind::BranchObj};
    zo_prob_struct *prob = nullptr;    // handle it was created on (user or callback handle)
    zo_prob_struct *target = nullptr;  // the user's problem
    bool isoriginal = true;
    bool candidate = false;  // the library's own candidate (chgbranchobject): read only
    int priority = 500;
    int preferred = 0;
    int id = 0;
    std::vector<Branch> branches;
    zlvo::LastError err;
};

namespace zlvo {

using EntityPtr = std::unique_ptr<zo_user_branch_entity_s>;

// Registry of the entities the module may use.
void bo_register(zo_user_branch_entity_s *bo);
// Takes bo out of the registry (the library owns it from now on); false when unknown.
bool bo_unregister(zo_user_branch_entity_s *bo);
// Drops (and frees) the module-owned entities made on problem `p` or its callback handles:
// they die with the problem.
void bo_drop_for(zo_prob_struct *p);

// ZLVO_bo_validate's status: 0 ok, 3 an empty branch (or none at all).
int bo_check(const zo_user_branch_entity_s &bo, int ncols, std::string &err);

}  // namespace zlvo
