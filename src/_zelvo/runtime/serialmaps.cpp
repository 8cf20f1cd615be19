// Hash containers keyed by a variable's 48-bit number (robin-map flat tables).
#include <tsl/robin_map.h>

#include "runtime/serialmaps.h"

#include "include/var.h"

namespace {
// Filled share of the buckets at which a table grows; a higher value saves memory at the price of
// longer probes.
constexpr float kMaxLoad = 0.8f;

template <typename T>
T *makeTable() {
    // Running out of memory for the object yields null rather than an exception, and the `_new`
    // functions pass that null on.
    T *t = new (std::nothrow) T();
    if (t) t->max_load_factor(kMaxLoad);
    return t;
}
}  // namespace

// The set is a map to an unused byte: only robin_map ships with the installed headers.
struct indexset {
    tsl::robin_map<int64_t, uint8_t> set;
    void max_load_factor(float f) { set.max_load_factor(f); }
};
struct boundmap {
    tsl::robin_map<uint64_t, double> map;
    void max_load_factor(float f) { map.max_load_factor(f); }
};
// Owns one reference per stored name: namemap_set adds none of its own, while namemap_del and
// namemap_free each drop one.
struct namemap {
    tsl::robin_map<uint64_t, PyObject *> map;
    void max_load_factor(float f) { map.max_load_factor(f); }
};

indexset *indexset_new() { return makeTable<indexset>(); }

int indexset_add(indexset *s, const var_s *v) {
    // Adding a number already present changes nothing and still returns 0.
    s->set.insert({static_cast<int64_t>(zpy_var_number(v)), 0});
    return 0;
}

// Overwrites *dst without freeing what it pointed to, so it must not hold the only pointer to a
// set.
int indexset_copy(indexset **dst, const indexset *src) {
    *dst = makeTable<indexset>();
    if (*dst == nullptr) return -1;
    if (!src->set.empty()) (*dst)->set = src->set;
    return 0;
}

int indexset_free(indexset **s) {
    // Deleting null is allowed, and the pointer is cleared afterwards, so a repeated free does
    // nothing.
    delete *s;
    *s = nullptr;
    return 0;
}

// A null set counts as empty here and in indexset_has; the map lookups below need a real table.
size_t indexset_size(const indexset *s) { return s ? s->set.size() : 0; }
bool indexset_has(const indexset *s, int64_t key) { return s && s->set.count(key) != 0; }

boundmap *boundmap_new() { return makeTable<boundmap>(); }
int boundmap_set(boundmap *m, uint64_t serial, double value) {
    m->map.insert_or_assign(serial, value);
    return 0;
}
double boundmap_get(const boundmap *m, uint64_t serial) {
    auto it = m->map.find(serial);
    // A missing serial reads as 0.0, just like a stored 0.0; boundmap_has tells the two apart.
    return it == m->map.end() ? 0.0 : it->second;
}
bool boundmap_has(const boundmap *m, uint64_t serial) { return m->map.count(serial) != 0; }
int boundmap_del(boundmap *m, uint64_t serial) {
    m->map.erase(serial);
    return 0;
}
int boundmap_free(boundmap **m) {
    delete *m;
    *m = nullptr;
    return 0;
}

namemap *namemap_new() { return makeTable<namemap>(); }
int namemap_set(namemap *m, uint64_t serial, PyObject *name) {
    m->map.insert_or_assign(serial, name);
    return 0;
}
PyObject *namemap_get(const namemap *m, uint64_t serial) {
    auto it = m->map.find(serial);
    return it == m->map.end() ? nullptr : it->second;
}
bool namemap_has(const namemap *m, uint64_t serial) { return m->map.count(serial) != 0; }
int namemap_del(namemap *m, uint64_t serial) {
    auto it = m->map.find(serial);
    if (it != m->map.end()) {
        PyObject *name = it->second;
        // The entry goes before its reference: dropping the last one can run Python code, which
        // must not find a dead name in the table.
        m->map.erase(it);
        Py_XDECREF(name);
    }
    return 0;
}
int namemap_free(namemap **m) {
    if (*m) {
        // The table holds bare pointers, so deleting it would not release the names.
        for (auto &kv : (*m)->map) Py_XDECREF(kv.second);
        delete *m;
        *m = nullptr;
    }
    return 0;
}
