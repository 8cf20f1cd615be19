// The nonlinear problem's callbacks: ZSLPsetcb* registrations and the loops that raise them
// (see slp_cb.h).
#include "callbacks/slp_cb.h"

#include <algorithm>
#include <memory>
#include <thread>

namespace zlvo {
namespace {

// A nonlinear-problem handle of a callback handle, valid for the scope.
class CbSlpHandle {
  public:
    // Borrows the problem handle, which must outlive this object; only the nonlinear record is
    // owned and freed here.
    explicit CbSlpHandle(zo_prob_struct *handle) {
        s_ = new tagZSLPproblem();
        s_->prob = handle;
        // Without a library level it stays unregistered; calls on it then get 10.
        registry_add(s_, ObjKind::Slp);
    }
    ~CbSlpHandle() {
        // Unregistering comes first so that no new call can enter; otherwise the wait for refs to
        // reach 0 might never end, or a call could arrive after the delete.
        registry_remove(s_);
        // Calls that entered before the expiry finish first.
        while (s_->refs.load() > 0) std::this_thread::yield();
        delete s_;
    }
    CbSlpHandle(const CbSlpHandle &) = delete;
    CbSlpHandle &operator=(const CbSlpHandle &) = delete;
    tagZSLPproblem *get() { return s_; }

  private:
    tagZSLPproblem *s_;
};

// Copies the list under the lock and returns it unlocked, so a callback may itself register
// another without deadlock. The shared pointers keep each registration alive through the loop, and
// an addition made meanwhile is first seen by the next event.
CbList snapshot(tagZSLPproblem &s, int kind) {
    std::lock_guard<std::mutex> lk(s.cb_mu);
    return s.cbs[kind];
}

bool failed(zo_prob_struct &p) {
    return p.target->interrupt_reason.load(std::memory_order_relaxed) == ZLVO_STOP_CALLBACKFAIL;
}

// Calls every registration of `kind` of the nonlinear problem attached to p: call(fn, S,
// user) with S made for `handle` (null: a callback handle made for the event). After a
// callback failed the solve is being abandoned: no further callbacks.
template <class F>
void fire(zo_prob_struct &p, int kind, zo_prob_struct *handle, F &&call) {
    tagZSLPproblem *s = p.target->slp;
    if (!s || failed(p)) return;
    CbList regs = snapshot(*s, kind);
    if (regs.empty()) return;
    // Declared before h so that it is destroyed after it: the nonlinear handle points at this
    // problem handle and has to expire first.
    std::unique_ptr<CbHandle> own;
    if (!handle) {
        own.reset(new CbHandle(*p.target, nullptr));
        handle = own->get();
    }
    CbSlpHandle h(handle);
    for (const auto &r : regs) {
        call(r->fn, h.get(), r->user);
        if (failed(p)) return;
    }
}

}  // namespace

// Keeps the list in decreasing priority, with equal priorities in order of registration. With 10,
// 5, 5 present, a new 7 goes right after the 10 and a new 5 goes last, because the search stops
// only at a strictly lower priority. An allocation failure leaves as std::bad_alloc, which the
// caller has to handle.
int slpcb_add(tagZSLPproblem &s, int kind, void *fn, void *user, int priority) {
    auto reg = std::make_shared<CbReg>();
    reg->fn = fn;
    reg->user = user;
    reg->priority = priority;
    std::lock_guard<std::mutex> lk(s.cb_mu);
    // Numbered under the lock, so that concurrent registrations get distinct, increasing numbers.
    reg->seq = ++s.cb_seq;
    CbList &l = s.cbs[kind];
    auto pos = std::find_if(l.begin(), l.end(), [&](const std::shared_ptr<CbReg> &r) {
        return r->priority < priority;
    });
    l.insert(pos, std::move(reg));
    return ZLVO_OK;
}

bool slpcb_has(zo_prob_struct &p, int kind) {
    tagZSLPproblem *s = p.target->slp;
    if (!s) return false;
    std::lock_guard<std::mutex> lk(s->cb_mu);
    return !s->cbs[kind].empty();
}

// Every callback runs even when an earlier one returned non-zero, unless the solve failed. The
// last non-zero value wins: returns of 3, 0, 7, 0 give 7, and 0 means that none objected or none
// was registered.
int slpcb_fire(zo_prob_struct &p, int kind) {
    int r = 0;
    fire(p, kind, nullptr, [&](void *fn, ZSLPprob s, void *u) {
        const int v = reinterpret_cast<int (*)(ZSLPprob, void *)>(fn)(s, u);
        if (v != 0) r = v;
    });
    return r;
}

// Translates the problem-level kind number into the index used by the nonlinear problem's own cbs.
// The two numberings must not be mixed; -1 marks a kind without a counterpart here, which callers
// test before indexing.
int slpcb_kind_of(int cbkind) {
    switch (cbkind) {
        case kCb_slpcascadeend: return kSlpCb_cascadeend;
        case kCb_slpcascadestart: return kSlpCb_cascadestart;
        case kCb_slpcascadevar: return kSlpCb_cascadevar;
        case kCb_slpcascadevarfail: return kSlpCb_cascadevarfail;
        case kCb_slpconstruct: return kSlpCb_construct;
        case kCb_slpintsol: return kSlpCb_intsol;
        case kCb_slpiterend: return kSlpCb_iterend;
        case kCb_slpiterstart: return kSlpCb_iterstart;
        case kCb_slpitervar: return kSlpCb_itervar;
        case kCb_slpdrcol: return kSlpCb_drcol;
        case kCb_msjobstart: return kSlpCb_msjobstart;
        case kCb_msjobend: return kSlpCb_msjobend;
        case kCb_mswinner: return kSlpCb_mswinner;
        case kCb_nlpcoefevalerror: return kSlpCb_coefevalerror;
        case kCb_slppreupdatelinearization: return kSlpCb_preupdatelinearization;
        default: return -1;
    }
}

int slpcb_fire_like(zo_prob_struct &p, int cbkind) {
    const int k = slpcb_kind_of(cbkind);
    return k < 0 ? 0 : slpcb_fire(p, k);
}

// The kind is not checked against the signature: cbkind must be one whose callbacks take a column
// after the user pointer, as the cast below relies on it. The result is combined as in slpcb_fire.
int slpcb_fire_col(zo_prob_struct &p, int cbkind, int col) {
    const int k = slpcb_kind_of(cbkind);
    int r = 0;
    if (k < 0) return r;
    fire(p, k, nullptr, [&](void *fn, ZSLPprob s, void *u) {
        const int v = reinterpret_cast<int (*)(ZSLPprob, void *, int)>(fn)(s, u, col);
        if (v != 0) r = v;
    });
    return r;
}

bool slpcb_fire_evalerror(zo_prob_struct &p, int row, int col) {
    bool abort = false;
    fire(p, kSlpCb_coefevalerror, nullptr, [&](void *fn, ZSLPprob s, void *u) {
        if (reinterpret_cast<ZSLPcb_coefevalerror>(fn)(s, u, row, col)) abort = true;
    });
    return abort;
}

// True when at least one callback returned non-zero. All of them get the same newvalue pointer, so
// a later callback sees and may replace what an earlier one stored, whichever of them asked for
// its use.
bool slpcb_fire_drcol(zo_prob_struct &p, int col, int detcol, double detval, double *newvalue,
                      double lb, double ub) {
    bool use = false;
    fire(p, kSlpCb_drcol, nullptr, [&](void *fn, ZSLPprob s, void *u) {
        if (reinterpret_cast<ZSLPcb_drcol>(fn)(s, u, col, detcol, detval, newvalue, lb, ub))
            use = true;
    });
    return use;
}

// The repeat pointer is likewise shared by the callbacks, and its last written value is what the
// caller finds; the return value separately tells whether any of them asked to stop.
bool slpcb_fire_preupdate(zo_prob_struct &p, int *repeat) {
    bool stop = false;
    fire(p, kSlpCb_preupdatelinearization, nullptr, [&](void *fn, ZSLPprob s, void *u) {
        if (reinterpret_cast<ZSLPcb_preupdatelinearization>(fn)(s, u, repeat)) stop = true;
    });
    return stop;
}

bool slpcb_fire_msjob(zo_prob_struct &p, int cbkind, zo_prob_struct *handle, void *job,
                      const char *desc, int *status) {
    const int k = slpcb_kind_of(cbkind);
    bool stop = false;
    // Start and end callbacks are called through the one cast below, so another kind, whose
    // functions may take different arguments, is turned away before the call.
    if (k != kSlpCb_msjobstart && k != kSlpCb_msjobend) return stop;
    fire(p, k, handle, [&](void *fn, ZSLPprob s, void *u) {
        if (reinterpret_cast<ZSLPcb_msjobstart>(fn)(s, u, job, desc, status)) stop = true;
    });
    return stop;
}

// Passing a handle shows the callbacks that problem instead of a fresh handle on the user's own;
// it stays the caller's and is not freed here.
void slpcb_fire_mswinner(zo_prob_struct &p, zo_prob_struct *handle, void *job, const char *desc) {
    fire(p, kSlpCb_mswinner, handle, [&](void *fn, ZSLPprob s, void *u) {
        reinterpret_cast<ZSLPcb_mswinner>(fn)(s, u, job, desc);
    });
}

// Takes the nonlinear problem's own kind number, not a problem-level one. The callbacks answer
// through flag alone: their int return is dropped, and the last write to flag stands.
void slpcb_fire_node(zo_prob_struct &p, int kind, int *flag) {
    if (kind != kSlpCb_slpnode && kind != kSlpCb_prenode && kind != kSlpCb_optnode) return;
    fire(p, kind, nullptr, [&](void *fn, ZSLPprob s, void *u) {
        reinterpret_cast<int (*)(ZSLPprob, void *, int *)>(fn)(s, u, flag);
    });
}

// Hands out the problem itself, not a temporary handle, so s must stay alive until the last
// callback returns. The loop bypasses fire, so it also runs after a callback failure.
void slpcb_fire_destroy(tagZSLPproblem &s) {
    for (const auto &r : snapshot(s, kSlpCb_destroy))
        reinterpret_cast<ZSLPcb_destroy>(r->fn)(&s, r->user);
}

// Also bypasses fire: messages still get through once the solve has failed, and no handle is built
// for each line of output.
void slpcb_deliver_message(zo_prob_struct &p, const char *msg, int len, int msgtype) {
    tagZSLPproblem *s = p.target->slp;
    if (!s) return;
    for (const auto &r : snapshot(*s, kSlpCb_message))
        reinterpret_cast<ZSLPcb_message>(r->fn)(s, r->user, msg, len, msgtype);
}

}  // namespace zlvo

using namespace zlvo;

namespace {

// The slot is picked by kind and fn loses its type here, so the caller must pair each kind with a
// function of the signature its raising loop casts back to. A null fn is refused and does not
// clear earlier registrations.
int set_registration(ZSLPprob slp, const char *fn_name, int kind, void *fn, void *user,
                     int priority) {
    SlpCall c(slp, fn_name, Access::Pure);
    if (c.rc()) return c.rc();
    // A callback's nonlinear handle is deleted when its event ends, and a registration kept on it
    // would go too.
    if (c.prob().cbhandle)
        return c.fail(ZLVO_RC_NOTALLOWED, "not allowed on the nonlinear problem of a callback");
    if (!fn) return c.fail(ZLVO_RC_INVALID, "NULL callback function");
    // Caught here because the callers are extern "C" functions, and an exception must not travel
    // into C code.
    try {
        return slpcb_add(c.slp(), kind, fn, user, priority);
    } catch (const std::bad_alloc &) {
        return c.fail(ZLVO_RC_NOMEM, "out of memory");
    }
}

}  // namespace

extern "C" {

#define ZLVO_SLP_CB_API(n, name)                                                            \
    int ZSLPsetcb##name(ZSLPprob slp, ZSLPcb_##name fn, void *user, int priority) {        \
        return set_registration(slp, "ZSLPsetcb" #name, n, reinterpret_cast<void *>(fn),    \
                                user, priority);                                           \
    }
// Expands to one exported function for each kind in the table; the typed parameter lets the
// compiler check the callback's signature before the cast to void* erases it.
ZLVO_SLP_CB_KINDS(ZLVO_SLP_CB_API)
#undef ZLVO_SLP_CB_API

}  // extern "C"
