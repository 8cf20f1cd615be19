// Callback handles and the registration loop of every event.
#include "callbacks/cb_events.h"

#include <cmath>
#include <thread>

namespace zlvo {

namespace {

// Handles of finished events, kept for the next event: a problem handle is a large record
// (model, controls, results), and events such as lplog come once per simplex iteration.
// A handle in the pool is unregistered, so calls on it get 10 as on a freed one.
constexpr size_t kPooledHandles = 16;

struct HandlePool {
    std::mutex mu;
    std::vector<zo_prob_struct *> free;
    ~HandlePool() {
        for (zo_prob_struct *h : free) delete h;
    }
};

HandlePool &handle_pool() {
    static HandlePool pool;
    return pool;
}

zo_prob_struct *take_handle() {
    HandlePool &pool = handle_pool();
    {
        std::lock_guard<std::mutex> lk(pool.mu);
        if (!pool.free.empty()) {
            zo_prob_struct *h = pool.free.back();
            pool.free.pop_back();
            return h;
        }
    }
    zo_prob_struct *h = new zo_prob_struct();
    h->cbhandle = true;
    return h;
}

void give_back(zo_prob_struct *h) {
    // The previous event's traces go with it.
    h->err.set(0, std::string());
    h->target = nullptr;
    h->cbctx = nullptr;
    HandlePool &pool = handle_pool();
    {
        std::lock_guard<std::mutex> lk(pool.mu);
        if (pool.free.size() < kPooledHandles) {
            pool.free.push_back(h);
            return;
        }
    }
    delete h;
}

}  // namespace

CbHandle::CbHandle(zo_prob_struct &user, CbContext *ctx) {
    h_ = take_handle();
    h_->target = user.target;
    h_->cbctx = ctx;
    h_->name = user.target->name;
    // Without a library level the handle cannot be registered; calls on it then get 10,
    // which is what an expired handle gives too.
    registry_add(h_, ObjKind::Prob);
}

CbHandle::~CbHandle() {
    registry_remove(h_);
    // Calls that entered before the expiry finish first.
    while (h_->refs.load() > 0) std::this_thread::yield();
    give_back(h_);
}

bool cb_has(zo_prob_struct &p, int kind) {
    std::lock_guard<std::mutex> lk(p.cb_mu);
    return !p.cbs[kind].empty();
}

bool cb_needs_node_engine(zo_prob_struct &p) {
    static const bool node_level[] = {
#define ZLVO_CB_NODE(n, name, node) node,
        ZLVO_CB_KINDS(ZLVO_CB_NODE)
#undef ZLVO_CB_NODE
    };
    std::lock_guard<std::mutex> lk(p.cb_mu);
    for (int k = 0; k < kNumCbKinds; ++k)
        if (node_level[k] && !p.cbs[k].empty()) return true;
    return false;
}

void cb_request_stop(zo_prob_struct &p) {
    int expected = 0;
    p.target->interrupt_reason.compare_exchange_strong(expected, ZLVO_STOP_USER);
}

void cb_fire_void(zo_prob_struct &p, int kind) {
    cb_fire(p, kind, nullptr, [](void *fn, zo_prob_struct *h, void *u) {
        reinterpret_cast<void (*)(ZLVOprob, void *)>(fn)(h, u);
    });
}

bool cb_fire_status(zo_prob_struct &p, int kind, CbContext *ctx) {
    bool stop = false;
    cb_fire(p, kind, ctx, [&](void *fn, zo_prob_struct *h, void *u) {
        if (reinterpret_cast<int (*)(ZLVOprob, void *)>(fn)(h, u) != 0) stop = true;
    });
    if (stop) cb_request_stop(p);
    return stop;
}

// ---- gapnotify ---------------------------------------------------------------------------

namespace {
constexpr int kGapRel = 0, kGapAbs = 1, kGapObj = 2, kGapBound = 3;
bool target_set(double v) {
    return std::isfinite(v);
}
}  // namespace

GapNotify::GapNotify(zo_prob_struct &p) : p_(p) {
    const int ids[4] = {ZLVO_RELGAPNOTIFY, ZLVO_ABSGAPNOTIFY, ZLVO_ABSGAPNOTIFYOBJ,
                        ZLVO_ABSGAPNOTIFYBOUND};
    const zo_prob_struct &user = *p.target;
    for (int k = 0; k < 4; ++k) t_[k] = user.params.dval[size_t(param_index(ids[k]))];
    sense_ = user.model.sense;
}

bool GapNotify::wanted() {
    return (target_set(t_[0]) || target_set(t_[1]) || target_set(t_[2]) || target_set(t_[3])) &&
           cb_has(p_, kCb_gapnotify);
}

// Objective targets in the problem's sense: reached when the incumbent is at least as good,
// or the bound at least as strong.
bool GapNotify::reached(int k, double primal, double dual, double absgap, double relgap) const {
    if (!target_set(t_[k])) return false;
    switch (k) {
        case kGapRel:
            return relgap <= t_[k];
        case kGapAbs:
            return absgap <= t_[k];
        case kGapObj:
            return sense_ * (primal - t_[k]) <= 0;
        default:
            return sense_ * (dual - t_[k]) >= 0;
    }
}

void GapNotify::check(double primal, double dual) {
    if (!std::isfinite(primal) || std::isnan(dual) || !wanted()) return;
    const double absgap = std::fabs(primal - dual);
    // The gap relative to the incumbent (none closed while the incumbent is 0).
    const double relgap = absgap == 0.0    ? 0.0
                          : primal != 0.0 ? absgap / std::fabs(primal)
                                          : HUGE_VAL;
    bool hit = false;
    for (int k = 0; k < 4; ++k) hit = hit || reached(k, primal, dual, absgap, relgap);
    if (!hit) return;
    double *t = t_;
    cb_fire(p_, kCb_gapnotify, nullptr, [&](void *fn, zo_prob_struct *h, void *u) {
        reinterpret_cast<ZLVOcb_gapnotify>(fn)(h, u, &t[0], &t[1], &t[2], &t[3]);
    });
    // Off: +inf for the gaps; for the objective and bound targets the side never reached.
    const double off[4] = {HUGE_VAL, HUGE_VAL, -sense_ * HUGE_VAL, sense_ * HUGE_VAL};
    for (int k = 0; k < 4; ++k)
        if (reached(k, primal, dual, absgap, relgap)) t_[k] = off[k];
}

}  // namespace zlvo
