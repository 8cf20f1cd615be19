// Raising callbacks: the callback handle an event is shown through, the event's data that
// the callback-time getters read, and the loop over a kind's registrations.
//
// A callback handle is a problem handle of its own (registered, type "ZLVOprob") whose data
// is the user's problem (target); it is valid from just before the first callback of its
// event until the last one returns. Registrations snapshotted before calling out; no
// library lock is held while a callback runs.
#pragma once

#include <vector>

#include "callbacks/cb_kinds.h"
#include "internal.h"

namespace zlvo {

struct NodeContext;  // engine/node: the node a node-level event belongs to

// What the callback-time getters and node functions of a handle see.
struct CbContext {
    // Solution of the event over the model's columns (null: none); availability code.
    const double *x = nullptr;
    int xstatus = 0;
    // Node LP values (null: none): row slacks and duals over the model's rows, reduced costs.
    const double *slacks = nullptr;
    const double *duals = nullptr;
    const double *djs = nullptr;
    int dualstatus = 0;
    // Node-level events of the node engine: cuts and branching objects go here.
    NodeContext *node = nullptr;
};

// A callback handle for the events of `user`, alive for the scope.
class CbHandle {
  public:
    CbHandle(zo_prob_struct &user, CbContext *ctx);
    ~CbHandle();
    CbHandle(const CbHandle &) = delete;
    CbHandle &operator=(const CbHandle &) = delete;
    zo_prob_struct *get() { return h_; }

  private:
    zo_prob_struct *h_ = nullptr;
};

// The context of a callback handle, null for user handles.
inline CbContext *cb_context(zo_prob_struct &handle) {
    return handle.cbhandle ? static_cast<CbContext *>(handle.cbctx) : nullptr;
}

// True when `kind` has registrations on `p`.
bool cb_has(zo_prob_struct &p, int kind);
// True when some registered kind needs the node engine.
bool cb_needs_node_engine(zo_prob_struct &p);

// Calls every live registration of `kind` on `user` (decreasing priority), all on one
// callback handle made for the event: call(fn, handle, user_pointer). A registration
// withdrawn meanwhile (also by an earlier callback of the same event) is skipped.
template <class F>
void cb_fire(zo_prob_struct &user, int kind, CbContext *ctx, F &&call) {
    // After a callback failed the solve is being abandoned: no further callbacks.
    if (user.target->interrupt_reason.load(std::memory_order_relaxed) == ZLVO_STOP_CALLBACKFAIL)
        return;
    CbList regs = cb_snapshot(user, kind);
    if (regs.empty()) return;
    CbHandle h(user, ctx);
    for (const auto &r : regs) {
        if (r->removed.load()) continue;
        call(r->fn, h.get(), r->user);
        if (user.target->interrupt_reason.load(std::memory_order_relaxed) ==
            ZLVO_STOP_CALLBACKFAIL)
            return;
    }
}

// Same, on a handle the caller made (the worker handle of a thread, for instance).
template <class F>
void cb_fire_on(zo_prob_struct &user, int kind, zo_prob_struct *handle, F &&call) {
    for (const auto &r : cb_snapshot(user, kind)) {
        if (r->removed.load()) continue;
        call(r->fn, handle, r->user);
    }
}

// A status callback (non-zero return) asking the solve to stop: the stop reason is the user
// interrupt unless something else already stopped it.
void cb_request_stop(zo_prob_struct &p);

// The simple events of the solve driver: kinds with (P, void*) signatures returning nothing.
void cb_fire_void(zo_prob_struct &p, int kind);
// A status kind ((P, void*) returning non-zero to stop): true, and the stop requested, when a
// callback asked to stop.
bool cb_fire_status(zo_prob_struct &p, int kind, CbContext *ctx = nullptr);

// The progress record of the solve running on `p` (what the attribute reads of its callback
// handles report), null when the running call keeps none.
inline Results *cb_progress(zo_prob_struct &p) {
    return p.target->progress;
}

// The gapnotify targets of one MIP search (controls relgapnotify, absgapnotify,
// absgapnotifyobj, absgapnotifybound; an infinite target is off). The search reports its
// incumbent and best bound; when one reaches a target, gapnotify is raised and may set new
// targets, and a target that it leaves reached is spent.
class GapNotify {
  public:
    explicit GapNotify(zo_prob_struct &p);
    // True when gapnotify has registrations and a target is set (the search may then skip
    // working out its bound).
    bool wanted();
    // Incumbent objective and best bound in the problem's sense.
    void check(double primal, double dual);

  private:
    bool reached(int k, double primal, double dual, double absgap, double relgap) const;
    zo_prob_struct &p_;
    double t_[4] = {0, 0, 0, 0};
    int sense_ = 1;
};

}  // namespace zlvo
