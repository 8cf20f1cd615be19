// The nonlinear problem's own callbacks (ZSLPsetcb*): registered on S, raised by the same
// events as the problem's SLP kinds (SLP loop, multistart, MINLP nodes), with S first.
//
// Each event shows a nonlinear-problem handle made for it: attached to the callback handle of
// the event, so ZSLPgetptrattrib(S, 12601) gives that callback handle and the nonlinear calls
// on it see the user's nonlinear store. Registrations are snapshotted before calling out and
// die with S (there is no removal). Messages of a problem with an attached S also reach its
// message callbacks, with the user's S.
#pragma once

#include "callbacks/cb_events.h"
#include "internal.h"

// X(number, name): the ZSLPsetcb<name> functions; the number indexes tagZSLPproblem::cbs.
#define ZLVO_SLP_CB_KINDS(X)   \
    X(0, cascadeend)           \
    X(1, cascadestart)         \
    X(2, cascadevar)           \
    X(3, cascadevarfail)       \
    X(4, coefevalerror)        \
    X(5, construct)            \
    X(6, destroy)              \
    X(7, drcol)                \
    X(8, iterend)              \
    X(9, iterstart)            \
    X(10, itervar)             \
    X(11, msjobend)            \
    X(12, msjobstart)          \
    X(13, mswinner)            \
    X(14, preupdatelinearization) \
    X(15, slpend)              \
    X(16, slpnode)             \
    X(17, slpstart)            \
    X(18, message)             \
    X(19, intsol)              \
    X(20, optnode)             \
    X(21, prenode)

namespace zlvo {

enum SlpCbKind : int {
#define ZLVO_SLP_CB_ENUM(n, name) kSlpCb_##name = n,
    ZLVO_SLP_CB_KINDS(ZLVO_SLP_CB_ENUM)
#undef ZLVO_SLP_CB_ENUM
};
static_assert(kSlpCb_prenode + 1 == kNumSlpCbKinds, "one list of nonlinear callback kinds");

// True when the nonlinear problem attached to p has registrations of `kind`.
bool slpcb_has(zo_prob_struct &p, int kind);

// The events with the (S, void*) signature: slpstart, slpend, intsol and the kinds that
// answer the problem's construct, iterstart, iterend, cascadestart and cascadeend. Returns
// the last non-zero value a callback returned (0 when none).
int slpcb_fire(zo_prob_struct &p, int kind);
// The deprecated kind that is raised together with the problem's SLP kind `cbkind` (-1: none).
int slpcb_kind_of(int cbkind);
// slpcb_fire of the deprecated twin of the problem's kind `cbkind` (0 when it has none).
int slpcb_fire_like(zo_prob_struct &p, int cbkind);
// cascadevar, cascadevarfail, itervar (by the problem's kind): (S, void*, col); the last
// non-zero value returned.
int slpcb_fire_col(zo_prob_struct &p, int cbkind, int col);
// coefevalerror: true when a callback asked to abort.
bool slpcb_fire_evalerror(zo_prob_struct &p, int row, int col);
// drcol: true when a callback asked to use *newvalue.
bool slpcb_fire_drcol(zo_prob_struct &p, int col, int detcol, double detval, double *newvalue,
                      double lb, double ub);
// preupdatelinearization: *repeat in/out; true when a callback asked to stop.
bool slpcb_fire_preupdate(zo_prob_struct &p, int *repeat);
// msjobstart / msjobend (by the problem's kind) on the job's callback handle: *status in/out;
// true when a callback asked to stop the run.
bool slpcb_fire_msjob(zo_prob_struct &p, int cbkind, zo_prob_struct *handle, void *job,
                      const char *desc, int *status);
// mswinner on the job's callback handle.
void slpcb_fire_mswinner(zo_prob_struct &p, zo_prob_struct *handle, void *job, const char *desc);
// MINLP nodes: slpnode (*flag = node action), prenode and optnode (*flag = infeasible).
void slpcb_fire_node(zo_prob_struct &p, int kind, int *flag);
// destroy: once, with the user's own S, before it goes.
void slpcb_fire_destroy(tagZSLPproblem &s);
// message: the user's S of p.target (none attached: nothing).
void slpcb_deliver_message(zo_prob_struct &p, const char *msg, int len, int msgtype);

}  // namespace zlvo
