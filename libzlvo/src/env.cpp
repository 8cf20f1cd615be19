// Global environment: init levels, object registry, environment message handlers,
// global last error, library switches, version and banner.
//
// The state is one Environment object; the C functions of section A are thin shells
// over its members, and the other translation units reach it through the env_* and
// registry functions of internal.h.
#include <tsl/robin_map.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "engine/lp_engine.h"
#include "internal.h"

namespace zlvo {
namespace {

// The package's version (pyproject.toml), passed in by the build.
constexpr int kVersionMajor = ZLVO_LIB_VERSION_MAJOR, kVersionMinor = ZLVO_LIB_VERSION_MINOR,
              kVersionBuild = ZLVO_LIB_VERSION_PATCH;
constexpr const char *kVersion = ZLVO_LIB_VERSION;
// Environment variable that makes ZSLPinit report the nonlinear layer as unavailable.
constexpr const char *kNoSlpVariable = "ZLVO_STANDIN_NO_SLP";

class Environment {
  public:
    Environment() { registry_.max_load_factor(0.8f); }

    // ---- life ----
    void init() {
        std::lock_guard<std::mutex> lk(mu_);
        if (level_ == 0) err.set(ZLVO_OK, "");
        ++level_;
    }

    int free() {
        std::vector<zo_prob_struct *> doomed;
        {
            std::lock_guard<std::mutex> lk(mu_);
            if (level_ <= 0) return ZLVO_RC_NOTINIT;
            if (--level_ > 0) return ZLVO_OK;
            slp_level_ = 0;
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
        return ZLVO_OK;
    }

    int slp_init(std::string &e) {
        const char *no = getenv(kNoSlpVariable);
        if (no && strcmp(no, "1") == 0) return ZLVO_RC_NOSLP;
        std::lock_guard<std::mutex> lk(mu_);
        if (level_ <= 0)
            return failf(e, ZLVO_RC_NOTINIT, "library not initialised (call ZLVOinit first)");
        ++slp_level_;
        return ZLVO_OK;
    }

    void slp_free() {
        std::lock_guard<std::mutex> lk(mu_);
        if (slp_level_ > 0) --slp_level_;
    }

    bool initialised() {
        std::lock_guard<std::mutex> lk(mu_);
        return level_ > 0;
    }

    // ---- environment message handlers ----
    int add_handler(void *fn, void *data, int priority, std::string &e) {
        std::lock_guard<std::mutex> lk(mu_);
        if (level_ <= 0) return failf(e, ZLVO_RC_NOTINIT, "library not initialised");
        auto reg = std::make_shared<CbReg>();
        reg->fn = fn;
        reg->user = data;
        reg->priority = priority;
        reg->seq = ++handler_seq_;
        // Keep the list in call order: decreasing priority, then registration order.
        auto pos =
            std::find_if(handlers_.begin(), handlers_.end(),
                         [&](const std::shared_ptr<CbReg> &r) { return r->priority < priority; });
        handlers_.insert(pos, std::move(reg));
        return ZLVO_OK;
    }

    void remove_handler(void *fn, void *data) {
        std::lock_guard<std::mutex> lk(mu_);
        auto it = std::remove_if(handlers_.begin(), handlers_.end(),
                                 [&](const std::shared_ptr<CbReg> &r) {
                                     if (r->fn != fn || r->user != data) return false;
                                     r->removed.store(true);
                                     return true;
                                 });
        handlers_.erase(it, handlers_.end());
    }

    CbList handlers_snapshot() {
        std::lock_guard<std::mutex> lk(mu_);
        return handlers_;
    }

    // ---- objects ----
    bool add_object(void *p, ObjKind k) {
        std::lock_guard<std::mutex> lk(mu_);
        if (level_ <= 0) return false;
        registry_[p] = k;
        return true;
    }

    void remove_object(void *p) {
        std::lock_guard<std::mutex> lk(mu_);
        registry_.erase(p);
    }

    bool acquire_prob(zo_prob_struct *p) {
        if (!p) return false;
        std::lock_guard<std::mutex> lk(mu_);
        auto it = registry_.find(p);
        if (it == registry_.end() || it->second != ObjKind::Prob) return false;
        p->refs.fetch_add(1);
        return true;
    }

    bool acquire_slp(tagZSLPproblem *s) {
        if (!s) return false;
        std::lock_guard<std::mutex> lk(mu_);
        auto it = registry_.find(s);
        if (it == registry_.end() || it->second != ObjKind::Slp) return false;
        // The nonlinear problem works under its problem's rules: hold both.
        s->refs.fetch_add(1);
        s->prob->refs.fetch_add(1);
        return true;
    }

    // Type name of any object handle; ZLVO_RC_BADHANDLE for unknown ones.
    int object_type_name(ZLVOobject_s *obj, const char **name) {
        if (!obj) return ZLVO_RC_BADHANDLE;
        if (obj == &object) {
            if (!name) return ZLVO_RC_INVALID;
            *name = "ZLVOenv";
            return ZLVO_OK;
        }
        ObjKind k;
        {
            std::lock_guard<std::mutex> lk(mu_);
            auto it = registry_.find(obj);
            if (it == registry_.end()) return ZLVO_RC_BADHANDLE;
            k = it->second;
        }
        if (!name) return ZLVO_RC_INVALID;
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
        return ZLVO_OK;
    }

    // ---- switches and the last error (no lock) ----
    LastError err;
    std::atomic<int> debug{0};
    std::atomic<int> checked{1};
    std::atomic<int> compute{-1};
    std::atomic<int> arch{0};
    zo_object_s object{ObjKind::Env};

  private:
    // Frees every problem still registered when the last level goes (the module has
    // destroyed them all before; anything left is invalidated: its handle becomes unknown).
    void teardown_locked(std::vector<zo_prob_struct *> &doomed) {
        for (const auto &e : registry_)
            if (e.second == ObjKind::Prob)
                doomed.push_back(static_cast<zo_prob_struct *>(const_cast<void *>(e.first)));
        registry_.clear();
        handlers_.clear();
    }

    // Guards the members below (short critical sections, never held while calling out).
    std::mutex mu_;
    int level_ = 0;
    int slp_level_ = 0;
    tsl::robin_map<const void *, ObjKind> registry_;
    CbList handlers_;
    uint64_t handler_seq_ = 0;
};

// Never destroyed: calls may arrive from other threads or exit handlers after static
// destruction has begun.
Environment &env() {
    static Environment *e = new Environment();
    return *e;
}

// Records an environment-level failure of fn as the global last error.
int env_fail(const char *fn, int code, const std::string &msg) {
    env().err.set(code, std::string(fn) + ": " + msg);
    return code;
}

}  // namespace

// ---- helpers shared with the other translation units --------------------------------

void LastError::set(int c, const std::string &t) {
    std::lock_guard<std::mutex> lk(mu);
    code = c;
    text.assign(t, 0, utf8_cut(t, kMaxErr));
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
    return env().initialised();
}

void env_set_error(int code, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    env().err.set(code, vformat(fmt, ap));
    va_end(ap);
}

bool env_debug() {
    return env().debug.load(std::memory_order_relaxed) != 0;
}
bool env_checked() {
    return env().checked.load(std::memory_order_relaxed) != 0;
}
void env_trace(const char *fn) {
    if (env_debug()) fprintf(stderr, "libzlvo: %s\n", fn);
}
zo_object_s *env_object() {
    return &env().object;
}

bool registry_add(void *p, ObjKind k) {
    return env().add_object(p, k);
}
void registry_remove(void *p) {
    env().remove_object(p);
}
bool acquire_prob(zo_prob_struct *p) {
    return env().acquire_prob(p);
}
bool acquire_slp(tagZSLPproblem *s) {
    return env().acquire_slp(s);
}
void release_prob(zo_prob_struct *p) {
    p->refs.fetch_sub(1);
}
void release_slp(tagZSLPproblem *s) {
    s->prob->refs.fetch_sub(1);
    s->refs.fetch_sub(1);
}

CbList env_handlers_snapshot() {
    return env().handlers_snapshot();
}

}  // namespace zlvo

using namespace zlvo;

// ---- A. Global environment and library life --------------------------------------------

extern "C" {

int ZLVOinit(const char *) {
    env_trace("ZLVOinit");
    env().init();
    return ZLVO_OK;
}

int ZLVOfree(void) {
    env_trace("ZLVOfree");
    return env().free();
}

int ZSLPinit(void) {
    env_trace("ZSLPinit");
    std::string err;
    int rc = env().slp_init(err);
    return rc && !err.empty() ? env_fail("ZSLPinit", rc, err) : rc;
}

int ZSLPfree(void) {
    env_trace("ZSLPfree");
    env().slp_free();
    return ZLVO_OK;
}

int ZLVO_ge_addcbmsghandler(int (*fn)(ZLVOobject_s *, void *, void *, const char *, int, int),
                            void *data, int priority) {
    env_trace("ZLVO_ge_addcbmsghandler");
    if (!fn) return env_fail("ZLVO_ge_addcbmsghandler", ZLVO_RC_INVALID, "NULL handler");
    std::string err;
    int rc = env().add_handler(reinterpret_cast<void *>(fn), data, priority, err);
    return rc ? env_fail("ZLVO_ge_addcbmsghandler", rc, err) : ZLVO_OK;
}

int ZLVO_ge_removecbmsghandler(int (*fn)(ZLVOobject_s *, void *, void *, const char *, int, int),
                               void *data) {
    env_trace("ZLVO_ge_removecbmsghandler");
    env().remove_handler(reinterpret_cast<void *>(fn), data);
    return ZLVO_OK;
}

int ZLVOgetobjecttypename(ZLVOobject_s *obj, const char **name) {
    return env().object_type_name(obj, name);
}

int ZLVOgetversion(char *buf) {
    if (!buf) return ZLVO_RC_INVALID;
    copy_capped(buf, kVersion, ZLVO_MAXVERSIONLEN);
    return ZLVO_OK;
}

int ZLVOgetversionnumbers(int *major, int *minor, int *build) {
    if (major) *major = kVersionMajor;
    if (minor) *minor = kVersionMinor;
    if (build) *build = kVersionBuild;
    return ZLVO_OK;
}

int ZLVOgetbanner(char *buf) {
    env_trace("ZLVOgetbanner");
    if (!env_initialised())
        return env_fail("ZLVOgetbanner", ZLVO_RC_NOTINIT, "library not initialised");
    if (!buf) return env_fail("ZLVOgetbanner", ZLVO_RC_INVALID, "NULL buffer");
    std::string b = format("libzlvo %s, the zelvo solver library. Optimization engine: %s",
                           kVersion, lp_engine_version().c_str());
    copy_capped(buf, b, ZLVO_MAXBANNERLEN);
    return ZLVO_OK;
}

int ZLVOgetcheckedmode(int *mode) {
    if (!mode) return ZLVO_RC_INVALID;
    *mode = env().checked.load();
    return ZLVO_OK;
}

int ZLVOsetcheckedmode(int mode) {
    env().checked.store(mode != 0 ? 1 : 0);
    return ZLVO_OK;
}

int ZLVO_ge_getdebugmode(int *mode) {
    if (!mode) return env_fail("ZLVO_ge_getdebugmode", ZLVO_RC_INVALID, "NULL output");
    *mode = env().debug.load();
    return ZLVO_OK;
}

int ZLVO_ge_setdebugmode(int mode) {
    env().debug.store(mode);
    return ZLVO_OK;
}

int ZLVO_ge_getcomputeallowed(int *allow) {
    if (!allow) return env_fail("ZLVO_ge_getcomputeallowed", ZLVO_RC_INVALID, "NULL output");
    *allow = env().compute.load();
    return ZLVO_OK;
}

int ZLVO_ge_setcomputeallowed(int allow) {
    if (allow < -1 || allow > 1)
        return env_fail("ZLVO_ge_setcomputeallowed", ZLVO_RC_INVALID,
                        format("value %d should be 0, 1 or -1", allow));
    env().compute.store(allow);
    return ZLVO_OK;
}

int ZLVO_ge_setarchconsistency(int consistent) {
    env().arch.store(consistent);
    return ZLVO_OK;
}

int ZLVO_ge_getlasterror(int *code, char *buf, int size, int *len) {
    env().err.read(code, buf, size < 0 ? 0 : size, len);
    return ZLVO_OK;
}

}  // extern "C"
