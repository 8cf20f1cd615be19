// Callback handles and the registration loop of every event.
#include "callbacks/cb_events.h"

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

}  // namespace zlvo
