// Problem and nonlinear-problem life, the call slot, last errors, problem names,
// interrupt and the per-problem callback store (its C functions: api_callbacks.cpp).
#include <algorithm>
#include <cstring>
#include <thread>

#include "callbacks/branch_entity.h"
#include "callbacks/slp_cb.h"
#include "internal.h"

namespace zlvo {

// The solution vectors and the analysis go on every call, while the basis vectors stay when
// keep_basis is true so that the next LP solve can start warm. Scalars not reset here, such as
// objval or simplexiter, keep the values of the last solve.
void Results::invalidate(bool keep_basis) {
    lpstatus = mipstatus = solstatus = solvestatus = 0;
    nlpstatus = 0;
    iissolstatus = -1;
    iis.reset();  // its rows and columns may be gone
    levels.clear();
    solavail = dualavail = 0;
    x.clear(), slack.clear(), duals.clear(), djs.clear();
    if (!keep_basis) hcolbasis.clear(), hrowbasis.clear();
}

// ---- ProbCall ------------------------------------------------------------------------

ProbCall::ProbCall(ZLVOprob p, const char *fn, Access a) : fn_(fn), a_(a) {
    env_trace(fn);
    if (!acquire_prob(p)) {
        rc_ = ZLVO_RC_BADHANDLE;
        // An Exempt call on a bad handle only returns the code and leaves the library-wide error
        // as it was.
        if (a != Access::Exempt) env_set_error(ZLVO_RC_BADHANDLE, "%s: invalid problem handle", fn);
        return;
    }
    p_ = p;
    acquired_ = true;
    // A callback handle takes neither data_mu nor the slot. Pure, NameRead and Exempt calls go
    // straight through and reach the user's data by way of target.
    if (p->cbhandle) {
        if (a == Access::ModelEdit || a == Access::CallOut)
            fail(ZLVO_RC_NOTALLOWED, "not allowed on the problem handle of a callback");
        return;
    }
    switch (a) {
        case Access::Exempt:
            return;
        case Access::NameRead:
            p->data_mu.lock();
            locked_ = true;
            return;
        case Access::Pure:
        case Access::ModelEdit:
            // The lock must come before the slot test. With the order reversed, a CallOut call
            // could take the slot and finish its drain between the two steps, and both calls would
            // then work on the data at once.
            p->data_mu.lock();
            locked_ = true;
            if (p->slot.load(std::memory_order_acquire) != 0) {
                // Set directly, because fail() would also overwrite the last error of a problem
                // that another call is working on.
                rc_ = ZLVO_RC_INUSE;
                p->data_mu.unlock();
                locked_ = false;
            }
            return;
        case Access::CallOut: {
            int expected = 0;
            // When the exchange fails, slot_ stays false, so the destructor does not free a slot
            // that another call owns.
            if (!p->slot.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
                rc_ = ZLVO_RC_INUSE;
                return;
            }
            slot_ = true;
            // Wait for pure calls already inside; later ones see the slot and leave.
            std::lock_guard<std::mutex> drain(p->data_mu);
            return;
        }
    }
}

// The reference is dropped last: once refs reaches zero, a waiting ZLVOdestroyprob may delete the
// problem together with its mutex and slot.
ProbCall::~ProbCall() {
    if (locked_) p_->data_mu.unlock();
    if (slot_) p_->slot.store(0, std::memory_order_release);
    if (acquired_) release_prob(p_);
}

int ProbCall::fail_str(int code, const std::string &msg) {
    rc_ = code;
    // The text is stored on the handle the caller passed, not on its target, so an error made
    // through a callback handle does not show up on the user's problem.
    if (p_) p_->err.set(code, std::string(fn_) + ": " + msg);
    return code;
}

int ProbCall::fail(int code, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string m = vformat(fmt, ap);
    va_end(ap);
    return fail_str(code, m);
}

// ---- SlpCall -------------------------------------------------------------------------

SlpCall::SlpCall(ZSLPprob s, const char *fn, Access a) : fn_(fn), a_(a) {
    env_trace(fn);
    if (!acquire_slp(s)) {
        rc_ = ZLVO_RC_BADHANDLE;
        if (a != Access::Exempt)
            env_set_error(ZLVO_RC_BADHANDLE, "%s: invalid nonlinear problem handle", fn);
        return;
    }
    s_ = s;
    acquired_ = true;
    // Slot and mutex are those of the owning problem, so calls on the nonlinear problem and calls
    // on the problem itself exclude each other.
    zo_prob_struct *p = s->prob;
    if (p->cbhandle || a == Access::Exempt) return;
    if (a == Access::CallOut) {
        int expected = 0;
        if (!p->slot.compare_exchange_strong(expected, 1)) {
            rc_ = ZLVO_RC_INUSE;
            return;
        }
        slot_ = true;
        std::lock_guard<std::mutex> drain(p->data_mu);
        return;
    }
    // As in ProbCall, lock first and test the slot second. The guard sits behind a pointer so that
    // it can be let go early when the slot turns out to be held.
    lock_.reset(new std::lock_guard<std::mutex>(p->data_mu));
    if (p->slot.load() != 0) {
        rc_ = ZLVO_RC_INUSE;
        lock_.reset();
    }
}

SlpCall::~SlpCall() {
    lock_.reset();
    if (slot_) s_->prob->slot.store(0);
    if (acquired_) release_slp(s_);
}

int SlpCall::fail(int code, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string m = vformat(fmt, ap);
    va_end(ap);
    rc_ = code;
    if (s_) s_->err.set(code, std::string(fn_) + ": " + m);
    return code;
}

// ---- callback registrations -----------------------------------------------------------

int cb_add(zo_prob_struct &p, int kind, void *fn, void *user, int priority) {
    auto reg = std::make_shared<CbReg>();
    reg->fn = fn;
    reg->user = user;
    reg->priority = priority;
    std::lock_guard<std::mutex> lk(p.cb_mu);
    reg->seq = ++p.cb_seq;
    CbList &l = p.cbs[kind];
    // The list runs from high to low priority, and equal priorities keep their order of
    // registration. Adding priority 3 to 5, 3, 1 inserts before the 1 and gives 5, 3, 3, 1.
    auto pos = std::find_if(l.begin(), l.end(), [&](const std::shared_ptr<CbReg> &r) {
        return r->priority < priority;
    });
    l.insert(pos, std::move(reg));
    return ZLVO_OK;
}

// Both fn and user must match, so one function registered with two user pointers loses just the
// matching entry. Repeated registrations of the same pair all go.
void cb_remove(zo_prob_struct &p, int kind, void *fn, void *user) {
    std::lock_guard<std::mutex> lk(p.cb_mu);
    CbList &l = p.cbs[kind];
    auto it = std::remove_if(l.begin(), l.end(), [&](const std::shared_ptr<CbReg> &r) {
        if (r->fn != fn || r->user != user) return false;
        // Snapshots share the CbReg objects, so the flag is visible to code still walking an older
        // copy of the list, which the erase below does not reach.
        r->removed.store(true);
        return true;
    });
    l.erase(it, l.end());
}

// The copy is made under cb_mu and the lock is gone on return. Handlers run from the copy can
// therefore add or remove registrations without deadlock.
CbList cb_snapshot(zo_prob_struct &p, int kind) {
    std::lock_guard<std::mutex> lk(p.cb_mu);
    return p.cbs[kind];
}

void destroy_slp_locked(zo_prob_struct &p) {
    if (!p.slp) return;
    tagZSLPproblem *s = p.slp;
    // Unregistering comes first so that no new call can get a reference; after that the count can
    // only fall and the wait below ends.
    registry_remove(s);
    p.slp = nullptr;
    // Calls in flight on s hold a reference on it; they finish quickly.
    while (s->refs.load() > 0) std::this_thread::yield();
    delete s;
}

}  // namespace zlvo

using namespace zlvo;

extern "C" {

// ---- B.1 life, in-use, interrupt, errors -------------------------------------------------

int ZLVOcreateprob(ZLVOprob *out) {
    env_trace("ZLVOcreateprob");
    if (!out) {
        env_set_error(ZLVO_RC_INVALID, "ZLVOcreateprob: NULL output pointer");
        return ZLVO_RC_INVALID;
    }
    if (!env_initialised()) {
        env_set_error(ZLVO_RC_NOTINIT, "ZLVOcreateprob: library not initialised");
        return ZLVO_RC_NOTINIT;
    }
    zo_prob_struct *p;
    try {
        p = new zo_prob_struct();
    } catch (const std::bad_alloc &) {
        env_set_error(ZLVO_RC_NOMEM, "ZLVOcreateprob: out of memory");
        return ZLVO_RC_NOMEM;
    }
    // A user's problem is its own target, so code can follow target without asking which kind of
    // handle it has.
    p->target = p;
    // Registration can still be refused after the earlier check. The record is then freed and *out
    // keeps its old value.
    if (!registry_add(p, ObjKind::Prob)) {
        delete p;
        env_set_error(ZLVO_RC_NOTINIT, "ZLVOcreateprob: library not initialised");
        return ZLVO_RC_NOTINIT;
    }
    *out = p;
    return ZLVO_OK;
}

int ZLVOdestroyprob(ZLVOprob prob) {
    env_trace("ZLVOdestroyprob");
    if (!acquire_prob(prob)) {
        env_set_error(ZLVO_RC_BADHANDLE, "ZLVOdestroyprob: invalid problem handle");
        return ZLVO_RC_BADHANDLE;
    }
    if (prob->cbhandle) {
        release_prob(prob);
        prob->err.set(ZLVO_RC_BADHANDLE,
                      "ZLVOdestroyprob: the problem handle of a callback cannot be destroyed");
        return ZLVO_RC_BADHANDLE;
    }
    int expected = 0;
    // The slot is never given back on success: a call that got its reference before the handle was
    // unregistered finds it taken and leaves with ZLVO_RC_INUSE.
    if (!prob->slot.compare_exchange_strong(expected, 1)) {
        release_prob(prob);
        return ZLVO_RC_INUSE;
    }
    // Runs before anything is unregistered, so the handlers still see registered handles.
    if (prob->slp) slpcb_fire_destroy(*prob->slp);
    {
        std::lock_guard<std::mutex> drain(prob->data_mu);
    }
    registry_remove(prob);
    bo_drop_for(prob);
    destroy_slp_locked(*prob);
    // This call's own reference has to go before the wait, which would otherwise never end.
    release_prob(prob);
    while (prob->refs.load() > 0) std::this_thread::yield();
    delete prob;
    return ZLVO_OK;
}

int ZSLPcreateprob(ZSLPprob *out, ZLVOprob *prob) {
    env_trace("ZSLPcreateprob");
    if (!out || !prob) {
        env_set_error(ZLVO_RC_INVALID, "ZSLPcreateprob: NULL argument");
        return ZLVO_RC_INVALID;
    }
    ProbCall c(*prob, "ZSLPcreateprob", Access::ModelEdit);
    if (c.rc()) return c.rc();
    if (c.prob().slp)
        return c.fail(ZLVO_RC_NOTALLOWED, "the problem already has a nonlinear problem attached");
    tagZSLPproblem *s = new tagZSLPproblem();
    s->prob = &c.prob();
    if (!registry_add(s, ObjKind::Slp)) {
        delete s;
        return c.fail(ZLVO_RC_NOTINIT, "library not initialised");
    }
    c.prob().slp = s;
    *out = s;
    return ZLVO_OK;
}

int ZSLPdestroyprob(ZSLPprob slp) {
    env_trace("ZSLPdestroyprob");
    if (!acquire_slp(slp)) {
        env_set_error(ZLVO_RC_BADHANDLE, "ZSLPdestroyprob: invalid nonlinear problem handle");
        return ZLVO_RC_BADHANDLE;
    }
    zo_prob_struct *p = slp->prob;
    if (p->cbhandle) {
        slp->err.set(ZLVO_RC_BADHANDLE,
                     "ZSLPdestroyprob: the nonlinear problem of a callback cannot be destroyed");
        release_slp(slp);
        return ZLVO_RC_BADHANDLE;
    }
    int expected = 0;
    if (!p->slot.compare_exchange_strong(expected, 1)) {
        release_slp(slp);
        return ZLVO_RC_INUSE;
    }
    slpcb_fire_destroy(*slp);
    {
        std::lock_guard<std::mutex> drain(p->data_mu);
    }
    registry_remove(slp);
    p->slp = nullptr;
    p->refs.fetch_add(1);  // keeps p alive past the release below
    release_slp(slp);
    while (slp->refs.load() > 0) std::this_thread::yield();
    delete slp;
    // Freed only after the old object is deleted, so that ZSLPcreateprob cannot attach a new
    // nonlinear problem halfway through. The extra reference keeps the slot itself valid up to
    // here.
    p->slot.store(0);
    release_prob(p);
    return ZLVO_OK;
}

int ZLVOisprobinuse(ZLVOprob prob, int *inuse) {
    ProbCall c(prob, "ZLVOisprobinuse", Access::Exempt);
    if (c.rc()) return c.rc();
    // data() leads to the user's problem, so a callback handle reports 1 while the solve it
    // belongs to holds the slot.
    if (inuse) *inuse = c.data().slot.load() != 0 ? 1 : 0;
    return ZLVO_OK;
}

int ZLVOinterrupt(ZLVOprob prob, int reason) {
    ProbCall c(prob, "ZLVOinterrupt", Access::Exempt);
    if (c.rc()) return c.rc();
    // A request made through a callback handle must land on the user's problem. Reason 0 is stored
    // as ZLVO_STOP_USER because 0 is also the initial value of interrupt_reason.
    zo_prob_struct &p = c.data();
    // Only a running solve can be stopped; outside one the request has no effect.
    if (p.slot.load() != 0) p.interrupt_reason.store(reason == 0 ? ZLVO_STOP_USER : reason);
    return ZLVO_OK;
}

int ZLVOgetlasterror(ZLVOprob prob, char *buf) {
    // Emptied before the handle is checked, so the caller has a valid string on failure too.
    if (buf) buf[0] = '\0';
    ProbCall c(prob, "ZLVOgetlasterror", Access::Exempt);
    if (c.rc()) return c.rc();
    if (!buf) return ZLVO_RC_INVALID;
    // prob() rather than data(): each handle reports its own last error.
    c.prob().err.read(nullptr, buf, -1, nullptr);
    return ZLVO_OK;
}

int ZSLPgetlasterror(ZSLPprob slp, int *code, char *buf) {
    if (buf) buf[0] = '\0';
    if (code) *code = 0;
    SlpCall c(slp, "ZSLPgetlasterror", Access::Exempt);
    if (c.rc()) return c.rc();
    c.slp().err.read(code, buf, -1, nullptr);
    return ZLVO_OK;
}

// ---- B.2 problem name -----------------------------------------------------------------------

int ZLVOsetprobname(ZLVOprob prob, const char *name) {
    return prob_call(prob, "ZLVOsetprobname", Access::ModelEdit,
                     [&](zo_prob_struct &p, std::string &err) { return p.set_name(name, err); });
}

int ZLVOgetprobname(ZLVOprob prob, char *buf) {
    ProbCall c(prob, "ZLVOgetprobname", Access::Pure);
    if (c.rc()) return c.rc();
    if (!buf) return c.fail(ZLVO_RC_INVALID, "NULL buffer");
    copy_capped(buf, c.data().name, ZLVO_MAXPROBNAMELEN);
    return ZLVO_OK;
}

}  // extern "C"
