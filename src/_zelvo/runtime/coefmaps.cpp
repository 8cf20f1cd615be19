// Coefficient maps on flat robin-hood tables; an exact zero never stays stored.
#include "runtime/coefmaps.h"

#include <new>

namespace {

constexpr float kMaxLoad = 0.8f;
// Entries from which a release of a table fetches its variables ahead.
constexpr size_t kPrefetchFrom = 4;

inline void incref(const var_s *v) {
    Py_INCREF(reinterpret_cast<PyObject *>(const_cast<var_s *>(v)));
}
inline void decref(const var_s *v) {
    Py_DECREF(reinterpret_cast<PyObject *>(const_cast<var_s *>(v)));
}

}  // namespace

void zpy_releaseLinBlock(zpy_LinBlock *b) {
    if (--b->holders != 0) return;
    // The block is gone before the references go, as a table is emptied before its own.
    std::vector<const var_s *> vars;
    vars.swap(b->vars);
    delete b;
    for (const var_s *v : vars) decref(v);
}

void zpy_LinShared::unpack() {
    zpy_LinTable t;
    t.max_load_factor(kMaxLoad);
    t.reserve(last - first);
    const zpy_LinBlock &b = *block;
    for (size_t k = first; k < last; ++k)
        t.insert({b.vars[static_cast<size_t>(b.pos[k])], b.coefs[k]});
    for (auto &e : t) incref(e.first);
    table.swap(t);
    zpy_LinBlock *was = block;
    block = nullptr;
    zpy_releaseLinBlock(was);
}

void zpy_LinMap::setPacked(zpy_LinBlock *b, size_t first, size_t last) {
    zpy_LinShared *s = new zpy_LinShared();
    s->block = b;
    s->first = first;
    s->last = last;
    ++b->holders;
    release();
    s_ = s;
}

const zpy_LinTable &zpy_LinMap::emptyTable() {
    static const zpy_LinTable empty;
    return empty;
}

zpy_LinShared *zpy_LinMap::privateCopy(size_t n) const {
    if (s_ && s_->block) s_->unpack();
    zpy_LinShared *copy = new zpy_LinShared();
    copy->table.max_load_factor(kMaxLoad);
    if (!s_) {
        if (n) copy->table.reserve(n);
        return copy;
    }
    try {
        if (n > s_->table.size()) {
            copy->table.reserve(n);
            for (auto &e : s_->table) copy->table.insert(e);
        } else {
            copy->table = s_->table;
        }
    } catch (...) {
        delete copy;
        throw;
    }
    for (auto &e : copy->table) incref(e.first);
    return copy;
}

zpy_LinTable &zpy_LinMap::own() {
    if (s_ && s_->block) s_->unpack();
    if (!s_ || s_->holders > 1) {
        zpy_LinShared *copy = privateCopy(0);
        if (s_) --s_->holders;
        s_ = copy;
    }
    return s_->table;
}

void zpy_LinMap::reserve(size_t n) {
    if (s_ && s_->block) s_->unpack();
    if (!s_ || s_->holders > 1) {
        zpy_LinShared *copy = privateCopy(n);
        if (s_) --s_->holders;
        s_ = copy;
        return;
    }
    // The table's reserve rebuilds it whatever its room: asked only when the room is short, so
    // that adding to a long sum again and again stays linear in its length.
    zpy_LinTable &t = s_->table;
    if (n > static_cast<size_t>(static_cast<float>(t.bucket_count()) * t.max_load_factor()))
        t.reserve(n);
}

linmap *linmap_new() {
    return new (std::nothrow) linmap();
}

uint64_t linmap_size(const linmap *m) {
    return m->map.size();
}

int linmap_add(linmap *m, const var_s *v, double c) {
    if (c == 0.0) return 0;
    // One probe: the insertion finds an existing entry itself.
    auto [it, inserted] = m->map.insert({v, c});
    if (inserted) {
        incref(v);
        return 0;
    }
    double sum = it->second + c;
    if (sum == 0.0) {
        m->map.erase(it);
        decref(v);
    } else {
        it.value() = sum;
    }
    return 0;
}

int linmap_set(linmap *m, const var_s *v, double c) {
    if (m->map.find(v) != m->map.end()) {
        auto it = m->map.writableFind(v);
        if (c == 0.0) {
            m->map.erase(it);
            decref(v);
        } else {
            it.value() = c;
        }
        return 0;
    }
    if (c == 0.0) return 0;
    try {
        m->map.insert({v, c});
    } catch (std::bad_alloc &) {
        return -1;
    }
    incref(v);
    return 0;
}

int linmap_get(const linmap *m, const var_s *v, double *out) {
    auto it = m->map.find(v);
    if (it == m->map.end()) return -1;
    *out = it->second;
    return 0;
}

bool linmap_has(const linmap *m, const var_s *v) {
    return m->map.find(v) != m->map.end();
}

int linmap_del(linmap *m, const var_s *v) {
    if (m->map.find(v) == m->map.end()) return 0;
    m->map.erase(v);
    decref(v);
    return 0;
}

int linmap_copy(linmap **dst, const linmap *src) {
    // The copy shares the table until one of the two is written.
    linmap *m = new linmap();
    m->map.shareFrom(src->map);
    *dst = m;
    return 0;
}

int linmap_free(linmap **m) {
    // The table is emptied before the references go, so that a variable's release never
    // sees a half-freed map.
    linmap *map = *m;
    *m = nullptr;
    if (!map) return 0;
    zpy_LinShared *last = map->map.detach();
    delete map;
    if (!last) return 0;
    zpy_LinTable table;
    table.swap(last->table);
    delete last;
    // The variables of a long row lie scattered over memory: all of them are fetched before
    // the first release waits for one.
    if (table.size() >= kPrefetchFrom)
        for (auto &e : table) __builtin_prefetch(e.first, 1);
    for (auto &e : table) decref(e.first);
    return 0;
}

quadmap *quadmap_new() {
    quadmap *q = new (std::nothrow) quadmap();
    if (q) q->map.max_load_factor(kMaxLoad);
    return q;
}

uint64_t quadmap_size(const quadmap *q) {
    uint64_t n = 0;
    for (auto &e : q->map) n += e.second->map.size();
    return n;
}

int quadmap_add(quadmap *q, const var_s *x, const var_s *y, double c) {
    if (c == 0.0) return 0;
    auto it = q->map.find(x);
    if (it == q->map.end()) {
        linmap *inner = linmap_new();
        if (!inner) return -1;
        try {
            q->map.insert({x, inner});
        } catch (std::bad_alloc &) {
            linmap_free(&inner);
            return -1;
        }
        incref(x);
        return linmap_set(inner, y, c);
    }
    linmap *inner = it->second;
    if (inner->map.find(y) == inner->map.end()) return linmap_set(inner, y, c);
    auto jt = inner->map.writableFind(y);
    double sum = jt->second + c;
    if (sum != 0.0) {
        jt.value() = sum;
        return 0;
    }
    inner->map.erase(jt);
    decref(y);
    if (inner->map.empty()) {
        q->map.erase(it);
        linmap_free(&inner);
        decref(x);
    }
    return 0;
}

int quadmap_set(quadmap *q, const var_s *x, linmap *inner) {
    auto it = q->map.find(x);
    if (it == q->map.end()) {
        q->map.insert({x, inner});
        incref(x);
    } else {
        it.value() = inner;
    }
    return 0;
}

int quadmap_get(const quadmap *q, const var_s *x, linmap **out) {
    auto it = q->map.find(x);
    if (it == q->map.end()) return -1;
    *out = it->second;
    return 0;
}

int quadmap_del(quadmap *q, const var_s *x, const var_s *y) {
    auto it = q->map.find(x);
    if (it == q->map.end()) return 0;
    linmap *inner = it->second;
    if (inner->map.find(y) == inner->map.end()) return 0;
    inner->map.erase(y);
    decref(y);
    if (inner->map.empty()) {
        q->map.erase(it);
        linmap_free(&inner);
        decref(x);
    }
    return 0;
}

int quadmap_copy(quadmap **dst, const quadmap *src) {
    quadmap *q = new quadmap();
    q->map.max_load_factor(kMaxLoad);
    q->map.reserve(src->map.size());
    for (auto &e : src->map) {
        linmap *inner = nullptr;
        linmap_copy(&inner, e.second);
        q->map.insert({e.first, inner});
        incref(e.first);
    }
    *dst = q;
    return 0;
}

int quadmap_free(quadmap **q) {
    quadmap *map = *q;
    *q = nullptr;
    if (!map) return 0;
    zpy_QuadTable table;
    table.swap(map->map);
    delete map;
    for (auto &e : table) {
        linmap *inner = e.second;
        linmap_free(&inner);
        decref(e.first);
    }
    return 0;
}
