// Coefficient maps on flat robin-hood tables; an exact zero never stays stored.
#include "runtime/coefmaps.h"

#include <new>

#include "runtime/keptblocks.h"

namespace {

constexpr float kMaxLoad = 0.8f;

inline void incref(const var_s *v) {
    Py_INCREF(reinterpret_cast<PyObject *>(const_cast<var_s *>(v)));
}
inline void decref(const var_s *v) {
    Py_DECREF(reinterpret_cast<PyObject *>(const_cast<var_s *>(v)));
}

// Applies f to the variable of every entry of a table, fetching ahead.
template <class Table, class F>
void forEachVar(const Table &t, F f) {
    zpy_forEachFetchingAhead(t.begin(), t.end(), [&](const auto &e) { f(e.first); });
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

void zpy_checkLinBlock(zpy_LinBlock *b, size_t upTo) {
    if (upTo > b->vars.size()) upTo = b->vars.size();
    if (b->firstRepeat <= b->checkedTo || upTo <= b->checkedTo) return;
    zpy_VarPositions *m = b->members;
    if (!m) {
        m = new zpy_VarPositions();
        try {
            m->reserve(2 * upTo);
            for (size_t k = 0; k < b->checkedTo; ++k)
                m->insert({b->vars[k], static_cast<uint32_t>(k)});
        } catch (...) {
            delete m;
            throw;
        }
        b->members = m;
    } else {
        m->reserve(upTo);
    }
    for (size_t k = b->checkedTo; k < upTo; ++k) {
        if (!m->insert({b->vars[k], static_cast<uint32_t>(k)}).second) {
            b->firstRepeat = k;
            break;
        }
        b->checkedTo = k + 1;
    }
    if (b->firstRepeat != ~size_t{0}) {
        // Nothing past a repeat needs checking: every longer row holds it.
        b->checkedTo = ~size_t{0};
        delete b->members;
        b->members = nullptr;
    }
}

// A new table of f times the entries of a block row, each variable referenced once more;
// products that come out zero are left out. The entries of a variable the row names more than
// once are added up first, in the row's order, as sums written a term at a time add them.
static zpy_LinShared *tableOfRow(const zpy_LinPacked &row, double f, size_t room) {
    zpy_LinShared *s = new zpy_LinShared();
    const size_t n = row.last - row.first;
    try {
        s->table.max_load_factor(kMaxLoad);
        s->table.reserve(room > n ? room : n);
        const zpy_LinBlock &b = *row.block;
        if (row.last <= b.checkedTo && row.last <= b.firstRepeat) {
            for (size_t k = row.first; k < row.last; ++k) {
                double c = b.coefs[k] * f;
                if (c != 0.0) s->table.insert({b.vars[static_cast<size_t>(b.pos[k])], c});
            }
        } else {
            for (size_t k = row.first; k < row.last; ++k) {
                auto at = s->table.insert({b.vars[static_cast<size_t>(b.pos[k])], b.coefs[k]});
                if (!at.second) at.first.value() += b.coefs[k];
            }
            std::vector<const var_s *> gone;
            for (auto it = s->table.begin(); it != s->table.end(); ++it) {
                double c = it->second * f;
                it.value() = c;
                if (c == 0.0) gone.push_back(it->first);
            }
            for (const var_s *v : gone) s->table.erase(v);
        }
    } catch (...) {
        delete s;
        throw;
    }
    forEachVar(s->table, incref);
    return s;
}

// Rows at least this long stay block rows through scaling and sums of two rows: the entries
// are copied as arrays, with no table built for them.
constexpr size_t kPackedArithmetic = 64;

// A new block holding f times a block row as its only row, each variable referenced once more;
// null when a product comes out zero (the caller then builds a table, which drops it).
static zpy_LinBlock *blockOfScaledRow(const zpy_LinPacked &row, double f) {
    const zpy_LinBlock &b = *row.block;
    const size_t n = row.last - row.first;
    zpy_LinBlock *r = new zpy_LinBlock();
    try {
        r->vars.resize(n);
        r->pos.resize(n);
        r->coefs.resize(n);
    } catch (...) {
        delete r;
        throw;
    }
    for (size_t k = 0; k < n; ++k) {
        double c = b.coefs[row.first + k] * f;
        if (c == 0.0) {
            delete r;  // no reference taken yet
            return nullptr;
        }
        r->vars[k] = b.vars[static_cast<size_t>(b.pos[row.first + k])];
        r->pos[k] = static_cast<int32_t>(k);
        r->coefs[k] = c;
    }
    for (const var_s *v : r->vars) incref(v);
    return r;
}

// A new block holding the row a + c*b of two block rows whose variables come in strictly
// increasing order of their numbers (the form a sum over an array of distinct variables
// writes), merged by those numbers; null when either row is not in that order or when two
// different variables carry the same number. Entries that cancel are left out. Each variable of
// the result is referenced once more.
static zpy_LinBlock *blockOfMergedRows(const zpy_LinPacked &a, const zpy_LinPacked &b, double c) {
    const zpy_LinBlock &A = *a.block, &B = *b.block;
    zpy_LinBlock *r = new zpy_LinBlock();
    try {
        const size_t n = (a.last - a.first) + (b.last - b.first);
        r->vars.reserve(n);
        r->coefs.reserve(n);
        size_t i = a.first, j = b.first;
        // The number of each row's entry at hand (none once the row is done), and of the one
        // before it, which it must exceed.
        constexpr uint64_t kDone = ~uint64_t{0};
        uint64_t wasA = 0, wasB = 0;
        bool firstA = true, firstB = true;
        for (;;) {
            const var_s *va = i < a.last ? A.vars[static_cast<size_t>(A.pos[i])] : nullptr;
            const var_s *vb = j < b.last ? B.vars[static_cast<size_t>(B.pos[j])] : nullptr;
            if (!va && !vb) break;
            const uint64_t na = va ? zpy_var_number(va) : kDone;
            const uint64_t nb = vb ? zpy_var_number(vb) : kDone;
            if ((va && !firstA && na <= wasA) || (vb && !firstB && nb <= wasB) ||
                (na == nb && va != vb)) {
                delete r;  // no reference taken yet
                return nullptr;
            }
            double coef;
            const var_s *v;
            if (na <= nb) {
                v = va;
                coef = A.coefs[i++];
                wasA = na, firstA = false;
            } else {
                v = vb;
                coef = 0.0;
            }
            if (nb <= na) {
                coef += c * B.coefs[j++];
                wasB = nb, firstB = false;
            }
            if (coef != 0.0) {
                r->vars.push_back(v);
                r->coefs.push_back(coef);
            }
        }
        if (r->vars.empty()) {
            delete r;
            return nullptr;
        }
        r->pos.resize(r->vars.size());
        for (size_t k = 0; k < r->pos.size(); ++k) r->pos[k] = static_cast<int32_t>(k);
    } catch (...) {
        delete r;
        throw;
    }
    for (const var_s *v : r->vars) incref(v);
    return r;
}

void zpy_LinMap::unpack(size_t n) const {
    zpy_LinShared *s = tableOfRow(room_.row, 1.0, n);
    zpy_LinBlock *was = room_.row.block;
    s_ = s;
    n_ = 0;
    zpy_releaseLinBlock(was);
}

zpy_LinShared *zpy_LinMap::privateCopy(size_t n) const {
    zpy_LinShared *copy = new zpy_LinShared();
    copy->table.max_load_factor(kMaxLoad);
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
    forEachVar(copy->table, incref);
    return copy;
}

zpy_LinTable &zpy_LinMap::own(size_t room) {
    if (!s_ && n_ == kPacked) {
        unpack(room);
        return s_->table;
    }
    if (!s_) {
        // The inline entries move into a new table, their references with them.
        zpy_LinShared *t = new zpy_LinShared();
        t->table.max_load_factor(kMaxLoad);
        try {
            t->table.reserve(room > 2 * kInline ? room : 2 * kInline);
            for (size_t i = 0; i < n_; ++i) t->table.insert(room_.entries[i]);
        } catch (...) {
            delete t;
            throw;
        }
        n_ = 0;
        s_ = t;
        return s_->table;
    }
    if (s_->holders > 1) {
        zpy_LinShared *copy = privateCopy(room);
        --s_->holders;
        s_ = copy;
    }
    return s_->table;
}

std::pair<zpy_LinMap::iterator, bool> zpy_LinMap::insert(const value_type &entry) {
    if (isInline()) {
        value_type *at = findInline(entry.first);
        if (at != room_.entries + n_) return {iterator(at), false};
        if (n_ < kInline) {
            room_.entries[n_] = entry;
            return {iterator(room_.entries + n_++), true};
        }
    }
    auto r = own().insert(entry);
    return {iterator(r.first), r.second};
}

zpy_LinMap::iterator zpy_LinMap::erase(iterator it) {
    if (it.p_) {
        // The last entry fills the gap, and is the next one to visit.
        value_type *at = it.p_;
        value_type *last = room_.entries + n_ - 1;
        if (at != last) *at = *last;
        --n_;
        return iterator(at);
    }
    return iterator(own().erase(it.t_));
}

size_t zpy_LinMap::erase(const var_s *v) {
    if (isInline()) {
        value_type *at = findInline(v);
        if (at == room_.entries + n_) return 0;
        erase(iterator(at));
        return 1;
    }
    return own().erase(v);
}

void zpy_LinMap::reserve(size_t n) {
    if (isInline()) {
        // A sum of a few short expressions mostly stays short: the table waits for the
        // entries themselves to overflow, unless far more are announced.
        if (n > 2 * kInline) own(n);
        return;
    }
    if (!s_) {
        unpack(n);
        return;
    }
    if (s_->holders > 1) {
        zpy_LinShared *copy = privateCopy(n);
        --s_->holders;
        s_ = copy;
        return;
    }
    // The table's reserve rebuilds it whatever its room: asked only when the room is short, so
    // that adding to a long sum again and again stays linear in its length.
    zpy_LinTable &t = s_->table;
    if (n > static_cast<size_t>(static_cast<float>(t.bucket_count()) * t.max_load_factor()))
        t.reserve(n);
}

void zpy_LinMap::shrink() {
    if (!s_ || s_->holders > 1 || s_->table.size() > kBackInline) return;
    zpy_LinShared *t = s_;
    size_t n = 0;
    for (auto &e : t->table) room_.entries[n++] = e;
    s_ = nullptr;
    n_ = n;
    t->table.clear();
    delete t;
}

void zpy_LinMap::copyFrom(const zpy_LinMap &other) {
    release();
    if (other.s_) {
        s_ = other.s_;
        ++s_->holders;
        return;
    }
    if (other.n_ == kPacked) {
        // A copy of a block row is the same row, the block held once more.
        room_.row = other.room_.row;
        ++room_.row.block->holders;
        n_ = kPacked;
        return;
    }
    for (size_t i = 0; i < other.n_; ++i) {
        room_.entries[i] = other.room_.entries[i];
        incref(room_.entries[i].first);
    }
    n_ = other.n_;
}

void zpy_LinMap::copyScaled(const zpy_LinMap &other, double f) {
    release();
    if (!other.s_ && other.n_ == kPacked) {
        // Scaled straight from the block: `other` stays the row it is, and a long row stays a
        // row.
        const zpy_LinPacked &row = other.room_.row;
        if (!other.repeats() && row.last - row.first >= kPackedArithmetic) {
            if (zpy_LinBlock *b = blockOfScaledRow(row, f)) {
                setPacked(b, 0, b->vars.size());
                zpy_releaseLinBlock(b);  // the map holds it now
                return;
            }
        }
        s_ = tableOfRow(row, f, 0);
        return;
    }
    if (!other.s_) {
        size_t n = 0;
        for (size_t i = 0; i < other.n_; ++i) {
            double c = other.room_.entries[i].second * f;
            if (c == 0.0) continue;
            room_.entries[n] = {other.room_.entries[i].first, c};
            incref(room_.entries[n].first);
            ++n;
        }
        n_ = n;
        return;
    }
    // The table is copied whole, bucket array and all, and scaled where it lies.
    zpy_LinShared *copy = other.privateCopy(0);
    bool zeros = false;
    for (auto it = copy->table.begin(); it != copy->table.end(); ++it) {
        double c = it->second * f;
        it.value() = c;
        zeros |= c == 0.0;
    }
    s_ = copy;
    if (!zeros) return;
    // Products below the smallest double: gone like any other zero.
    std::vector<const var_s *> gone;
    for (auto &e : copy->table)
        if (e.second == 0.0) gone.push_back(e.first);
    for (const var_s *v : gone) {
        copy->table.erase(v);
        decref(v);
    }
}

namespace {

// Emptied maps kept for the next ones made, each in the state of a new one (no table, no
// entry): an expression's map is made and dropped with it.
zpy_KeptBlocks<64> keptMaps;

inline linmap *takeMap() {
    if (void *p = keptMaps.take()) return static_cast<linmap *>(p);
    return new (std::nothrow) linmap();
}

// Frees or keeps a map that holds no entry, no table and no block.
inline void dropMap(linmap *m) {
    if (!keptMaps.keep(m)) delete m;
}

}  // namespace

linmap *linmap_new() {
    return takeMap();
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
        m->map.shrink();
        decref(v);
    } else {
        it.value() = sum;
    }
    return 0;
}

void linmap_addScaled(linmap *m, const linmap *src, double c) {
    const zpy_LinBlock *mb, *sb;
    size_t mf, ml, sf, sl;
    if (m != src && m->map.packedRow(&mb, &mf, &ml) && src->map.packedRow(&sb, &sf, &sl) &&
        ml - mf >= kPackedArithmetic && sl - sf >= kPackedArithmetic) {
        // Two long rows in the order of their variables (sums over arrays) merge as arrays.
        zpy_LinBlock *b = blockOfMergedRows({const_cast<zpy_LinBlock *>(mb), mf, ml},
                                            {const_cast<zpy_LinBlock *>(sb), sf, sl}, c);
        if (b) {
            m->map.setPacked(b, 0, b->vars.size());
            zpy_releaseLinBlock(b);  // the map holds it now
            return;
        }
    }
    if (src->map.isInline() && m->map.isInline() && m != src &&
        m->map.size() + src->map.size() <= zpy_LinMap::kInline) {
        // A few entries: added one by one, without sizing or fetching ahead.
        const zpy_LinMap::value_type *en = src->map.inlineEntries();
        for (size_t i = 0, n = src->map.inlineCount(); i < n; ++i)
            linmap_add(m, en[i].first, c * en[i].second);
        return;
    }
    // Sized once: entries taken in another table's order into a smaller table of the same hash
    // would crowd into long runs.
    m->map.reserve(m->map.size() + src->map.size());
    zpy_forEachFetchingAhead(src->map.begin(), src->map.end(),
                             [&](const auto &e) { linmap_add(m, e.first, c * e.second); });
}

int linmap_set(linmap *m, const var_s *v, double c) {
    if (m->map.find(v) != m->map.end()) {
        auto it = m->map.writableFind(v);
        if (c == 0.0) {
            m->map.erase(it);
            m->map.shrink();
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
    m->map.shrink();
    decref(v);
    return 0;
}

int linmap_copy(linmap **dst, const linmap *src) {
    // The copy shares the table until one of the two is written.
    linmap *m = takeMap();
    if (!m) throw std::bad_alloc();
    m->map.copyFrom(src->map);
    *dst = m;
    return 0;
}

int linmap_free(linmap **m) {
    // The storage is gone before the references go, so that a variable's release never
    // sees a half-freed map.
    linmap *map = *m;
    *m = nullptr;
    if (!map) return 0;
    if (map->map.isInline()) {
        // The map is no one's any more, and is kept or freed only after the references go:
        // its entries stay where they are while the variables are released.
        size_t n = map->map.inlineCount();
        const zpy_LinMap::value_type *en = map->map.inlineEntries();
        map->map.forgetInline();
        for (size_t i = 0; i < n; ++i) decref(en[i].first);
        if (!map->inObject) dropMap(map);
        return 0;
    }
    zpy_LinShared *last = map->map.detach();
    if (!map->inObject) dropMap(map);
    if (!last) return 0;
    zpy_LinTable table;
    table.swap(last->table);
    delete last;
    forEachVar(table, decref);
    return 0;
}

void zpy_releaseQuadLog(zpy_QuadLog *l) {
    if (--l->holders != 0) return;
    std::vector<const var_s *> x, y;
    x.swap(l->x);
    y.swap(l->y);
    delete l;
    for (const var_s *v : x) decref(v);
    for (const var_s *v : y)
        if (v) decref(v);
}

namespace {

// Releases the entries of a quadratic table taken out of its map.
void releaseQuadTable(zpy_QuadTable &table) {
    for (auto &e : table) {
        linmap *inner = e.second;
        linmap_free(&inner);
        decref(e.first);
    }
    table.clear();
}

}  // namespace

void quadmap::settle() const {
    // Replayed into a map of its own, entry by entry as the sums that wrote the log added them.
    quadmap q;
    q.table_.max_load_factor(kMaxLoad);
    const zpy_QuadLog &l = *log_;
    try {
        for (size_t k = 0; k < logLen_; ++k) {
            const var_s *x = l.x[k], *y = l.y[k];
            const double c = l.c[k];
            if (!l.merge[k]) {
                if (quadmap_add(&q, x, y, c) != 0) throw std::bad_alloc();
                continue;
            }
            linmap *inner = nullptr;
            if (quadmap_get(&q, x, &inner) != 0) {
                inner = linmap_new();
                if (!inner) throw std::bad_alloc();
                try {
                    quadmap_set(&q, x, inner);
                } catch (...) {
                    linmap_free(&inner);
                    throw;
                }
            }
            if (!y) continue;
            if (linmap_has(inner, y)) {
                linmap_add(inner, y, c);
            } else if (c != 0.0 && linmap_set(inner, y, c) != 0) {
                throw std::bad_alloc();
            }
        }
    } catch (...) {
        releaseQuadTable(q.table_);
        throw;
    }
    table_.swap(q.table_);
    zpy_QuadLog *was = log_;
    log_ = nullptr;
    logLen_ = 0;
    zpy_releaseQuadLog(was);
}

quadmap *quadmap_new() {
    quadmap *q = new (std::nothrow) quadmap();
    if (q) q->map().max_load_factor(kMaxLoad);
    return q;
}

uint64_t quadmap_size(const quadmap *q) {
    uint64_t n = 0;
    for (auto &e : q->map()) n += e.second->map.size();
    return n;
}

int quadmap_add(quadmap *q, const var_s *x, const var_s *y, double c) {
    if (c == 0.0) return 0;
    auto it = q->map().find(x);
    if (it == q->map().end()) {
        linmap *inner = linmap_new();
        if (!inner) return -1;
        try {
            q->map().insert({x, inner});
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
        q->map().erase(it);
        linmap_free(&inner);
        decref(x);
    }
    return 0;
}

int quadmap_set(quadmap *q, const var_s *x, linmap *inner) {
    auto it = q->map().find(x);
    if (it == q->map().end()) {
        q->map().insert({x, inner});
        incref(x);
    } else {
        it.value() = inner;
    }
    return 0;
}

int quadmap_get(const quadmap *q, const var_s *x, linmap **out) {
    auto it = q->map().find(x);
    if (it == q->map().end()) return -1;
    *out = it->second;
    return 0;
}

int quadmap_del(quadmap *q, const var_s *x, const var_s *y) {
    auto it = q->map().find(x);
    if (it == q->map().end()) return 0;
    linmap *inner = it->second;
    if (inner->map.find(y) == inner->map.end()) return 0;
    inner->map.erase(y);
    decref(y);
    if (inner->map.empty()) {
        q->map().erase(it);
        linmap_free(&inner);
        decref(x);
    }
    return 0;
}

int quadmap_copy(quadmap **dst, const quadmap *src) {
    quadmap *q = new quadmap();
    const zpy_QuadLog *l;
    size_t n;
    if (src->logPrefix(&l, &n)) {
        // A copy of a log prefix is the same prefix, the log held once more.
        q->setLog(const_cast<zpy_QuadLog *>(l), n);
        *dst = q;
        return 0;
    }
    q->map().max_load_factor(kMaxLoad);
    q->map().reserve(src->map().size());
    for (auto &e : src->map()) {
        linmap *inner = nullptr;
        linmap_copy(&inner, e.second);
        q->map().insert({e.first, inner});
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
    map->dropLog();
    table.swap(map->map());
    delete map;
    releaseQuadTable(table);
    return 0;
}
