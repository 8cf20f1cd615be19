// Global environment: init levels, object registry, environment message handlers,
// global last error, library switches, version and banner.
#include <tsl/robin_map.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "interfaces/highs_c_api.h"
#include "internal.h"

namespace zlvo {
namespace {

// The package's version (pyproject.toml), passed in by the build.
constexpr int kVersionMajor = ZLVO_LIB_VERSION_MAJOR, kVersionMinor = ZLVO_LIB_VERSION_MINOR,
              kVersionBuild = ZLVO_LIB_VERSION_PATCH;
constexpr const char *kVersion = ZLVO_LIB_VERSION;

// Everything below is guarded by g_mu (short critical sections, never held while
// calling out).
std::mutex g_mu;
int g_level = 0;
int g_slp_level = 0;
tsl::robin_map<const void *, ObjKind> &registry() {
    static tsl::robin_map<const void *, ObjKind> *r = [] {
        auto *m = new tsl::robin_map<const void *, ObjKind>();
        m->max_load_factor(0.8f);
        return m;
    }();
    return *r;
}
CbList g_handlers;
uint64_t g_handler_seq = 0;

LastError g_err;
std::atomic<int> g_debug{0};
std::atomic<int> g_checked{1};
std::atomic<int> g_compute{-1};
std::atomic<int> g_arch{0};
zo_object_s g_env{ObjKind::Env};

// Frees every problem still registered when the last level goes (the module has
// destroyed them all before; anything left is invalidated: its handle becomes unknown).
void teardown_locked(std::vector<zo_prob_struct *> &doomed) {
    auto &reg = registry();
    for (const auto &e : reg)
        if (e.second == ObjKind::Prob)
            doomed.push_back(static_cast<zo_prob_struct *>(const_cast<void *>(e.first)));
    reg.clear();
    g_handlers.clear();
}

}  // namespace

// ---- helpers shared with the other translation units --------------------------------

std::string vformat(const char *fmt, va_list ap) {
    char buf[1024];
    vsnprintf(buf, sizeof buf, fmt, ap);
    return buf;
}

std::string format(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    return s;
}

void copy_capped(char *buf, const std::string &s, size_t cap) {
    size_t n = std::min(cap, s.size());
    memcpy(buf, s.data(), n);
    buf[n] = '\0';
}

void LastError::set(int c, const std::string &t) {
    std::lock_guard<std::mutex> lk(mu);
    code = c;
    text.assign(t, 0, std::min(t.size(), kMaxErr));
}

void LastError::read(int *c, char *buf, long size, int *len) {
    std::lock_guard<std::mutex> lk(mu);
    if (c) *c = code;
    if (len) *len = int(text.size());
    if (!buf) return;
    if (size < 0)
        copy_capped(buf, text, kMaxErr);
    else if (size > 0)
        copy_capped(buf, text, size_t(size - 1));
}

bool env_initialised() {
    std::lock_guard<std::mutex> lk(g_mu);
    return g_level > 0;
}

void env_set_error(int code, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    g_err.set(code, vformat(fmt, ap));
    va_end(ap);
}

bool env_debug() {
    return g_debug.load(std::memory_order_relaxed) != 0;
}
bool env_checked() {
    return g_checked.load(std::memory_order_relaxed) != 0;
}
void env_trace(const char *fn) {
    if (env_debug()) fprintf(stderr, "libzlvo: %s\n", fn);
}
zo_object_s *env_object() {
    return &g_env;
}

bool registry_add(void *p, ObjKind k) {
    std::lock_guard<std::mutex> lk(g_mu);
    if (g_level <= 0) return false;
    registry()[p] = k;
    return true;
}

void registry_remove(void *p) {
    std::lock_guard<std::mutex> lk(g_mu);
    registry().erase(p);
}

bool acquire_prob(zo_prob_struct *p) {
    if (!p) return false;
    std::lock_guard<std::mutex> lk(g_mu);
    auto it = registry().find(p);
    if (it == registry().end() || it->second != ObjKind::Prob) return false;
    p->refs.fetch_add(1);
    return true;
}

bool acquire_slp(tagZSLPproblem *s) {
    if (!s) return false;
    std::lock_guard<std::mutex> lk(g_mu);
    auto it = registry().find(s);
    if (it == registry().end() || it->second != ObjKind::Slp) return false;
    // The nonlinear problem works under its problem's rules: hold both.
    s->refs.fetch_add(1);
    s->prob->refs.fetch_add(1);
    return true;
}

void release_prob(zo_prob_struct *p) {
    p->refs.fetch_sub(1);
}
void release_slp(tagZSLPproblem *s) {
    s->prob->refs.fetch_sub(1);
    s->refs.fetch_sub(1);
}

CbList env_handlers_snapshot() {
    std::lock_guard<std::mutex> lk(g_mu);
    return g_handlers;
}

}  // namespace zlvo

using namespace zlvo;

// ---- A. Global environment and library life --------------------------------------------

extern "C" {

int ZLVOinit(const char *) {
    env_trace("ZLVOinit");
    std::lock_guard<std::mutex> lk(g_mu);
    if (g_level == 0) g_err.set(0, "");
    ++g_level;
    return 0;
}

int ZLVOfree(void) {
    env_trace("ZLVOfree");
    std::vector<zo_prob_struct *> doomed;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        if (g_level <= 0) return 11;
        if (--g_level > 0) return 0;
        g_slp_level = 0;
        teardown_locked(doomed);
    }
    for (zo_prob_struct *p : doomed) {
        // A problem still in use by a call on another thread is left alone (leaked)
        // rather than freed under it; it is unreachable through the API either way.
        if (p->refs.load() != 0 || p->slot.load() != 0) continue;
        if (p->slp) {
            delete p->slp;
            p->slp = nullptr;
        }
        delete p;
    }
    return 0;
}

int ZSLPinit(void) {
    env_trace("ZSLPinit");
    const char *no = getenv("ZLVO_STANDIN_NO_SLP");
    if (no && strcmp(no, "1") == 0) return 4;
    std::lock_guard<std::mutex> lk(g_mu);
    if (g_level <= 0) {
        g_err.set(11, "ZSLPinit: library not initialised (call ZLVOinit first)");
        return 11;
    }
    ++g_slp_level;
    return 0;
}

int ZSLPfree(void) {
    env_trace("ZSLPfree");
    std::lock_guard<std::mutex> lk(g_mu);
    if (g_slp_level > 0) --g_slp_level;
    return 0;
}

int ZLVO_ge_addcbmsghandler(int (*fn)(ZLVOobject_s *, void *, void *, const char *, int, int),
                            void *data, int priority) {
    env_trace("ZLVO_ge_addcbmsghandler");
    if (!fn) {
        env_set_error(2, "ZLVO_ge_addcbmsghandler: NULL handler");
        return 2;
    }
    std::lock_guard<std::mutex> lk(g_mu);
    if (g_level <= 0) {
        g_err.set(11, "ZLVO_ge_addcbmsghandler: library not initialised");
        return 11;
    }
    auto reg = std::make_shared<CbReg>();
    reg->fn = reinterpret_cast<void *>(fn);
    reg->user = data;
    reg->priority = priority;
    reg->seq = ++g_handler_seq;
    // Keep the list in call order: decreasing priority, then registration order.
    auto pos =
        std::find_if(g_handlers.begin(), g_handlers.end(),
                     [&](const std::shared_ptr<CbReg> &r) { return r->priority < priority; });
    g_handlers.insert(pos, std::move(reg));
    return 0;
}

int ZLVO_ge_removecbmsghandler(int (*fn)(ZLVOobject_s *, void *, void *, const char *, int, int),
                               void *data) {
    env_trace("ZLVO_ge_removecbmsghandler");
    std::lock_guard<std::mutex> lk(g_mu);
    void *f = reinterpret_cast<void *>(fn);
    auto it =
        std::remove_if(g_handlers.begin(), g_handlers.end(), [&](const std::shared_ptr<CbReg> &r) {
            if (r->fn != f || r->user != data) return false;
            r->removed.store(true);
            return true;
        });
    g_handlers.erase(it, g_handlers.end());
    return 0;
}

int ZLVOgetobjecttypename(ZLVOobject_s *obj, const char **name) {
    if (!obj) return 10;
    if (obj == &g_env) {
        if (name) *name = "ZLVOenv";
        return name ? 0 : 2;
    }
    ObjKind k;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        auto it = registry().find(obj);
        if (it == registry().end()) return 10;
        k = it->second;
    }
    if (!name) return 2;
    switch (k) {
        case ObjKind::Prob:
            *name = "ZLVOprob";
            break;
        case ObjKind::Slp:
            *name = "ZSLPprob";
            break;
        case ObjKind::BranchObj:
            *name = "ZLVObo";
            break;
        default:
            *name = "ZLVOenv";
            break;
    }
    return 0;
}

int ZLVOgetversion(char *buf) {
    if (!buf) return 2;
    copy_capped(buf, kVersion, 16);
    return 0;
}

int ZLVOgetversionnumbers(int *major, int *minor, int *build) {
    if (major) *major = kVersionMajor;
    if (minor) *minor = kVersionMinor;
    if (build) *build = kVersionBuild;
    return 0;
}

int ZLVOgetbanner(char *buf) {
    env_trace("ZLVOgetbanner");
    if (!env_initialised()) {
        env_set_error(11, "ZLVOgetbanner: library not initialised");
        return 11;
    }
    if (!buf) {
        env_set_error(2, "ZLVOgetbanner: NULL buffer");
        return 2;
    }
    std::string b = format(
        "libzlvo %s, the zelvo solver library. Optimization engine: HiGHS %d.%d.%d", kVersion,
        int(Highs_versionMajor()), int(Highs_versionMinor()), int(Highs_versionPatch()));
    copy_capped(buf, b, 512);
    return 0;
}

int ZLVOgetcheckedmode(int *mode) {
    if (!mode) return 2;
    *mode = g_checked.load();
    return 0;
}

int ZLVOsetcheckedmode(int mode) {
    g_checked.store(mode != 0 ? 1 : 0);
    return 0;
}

int ZLVO_ge_getdebugmode(int *mode) {
    if (!mode) {
        env_set_error(2, "ZLVO_ge_getdebugmode: NULL output");
        return 2;
    }
    *mode = g_debug.load();
    return 0;
}

int ZLVO_ge_setdebugmode(int mode) {
    g_debug.store(mode);
    return 0;
}

int ZLVO_ge_getcomputeallowed(int *allow) {
    if (!allow) {
        env_set_error(2, "ZLVO_ge_getcomputeallowed: NULL output");
        return 2;
    }
    *allow = g_compute.load();
    return 0;
}

int ZLVO_ge_setcomputeallowed(int allow) {
    if (allow < -1 || allow > 1) {
        env_set_error(2, "ZLVO_ge_setcomputeallowed: value %d should be 0, 1 or -1", allow);
        return 2;
    }
    g_compute.store(allow);
    return 0;
}

int ZLVO_ge_setarchconsistency(int consistent) {
    g_arch.store(consistent);
    return 0;
}

int ZLVO_ge_getlasterror(int *code, char *buf, int size, int *len) {
    g_err.read(code, buf, size < 0 ? 0 : size, len);
    return 0;
}

}  // extern "C"
