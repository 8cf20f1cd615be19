// Ordered maps owned by a problem (balanced trees).
#include <algorithm>
#include <map>
#include <new>

#include "problem/problem.h"
#include "runtime/heap.h"

// Two ordered maps behind plain functions: one takes an object's serial number to its row or
// column index, the other takes a Python callable to the records registered for it. The index map
// is renumbered as rows or columns are deleted, so its values keep matching positions. The
// callable map holds a reference to each callable and owns the records, and releases both when it
// is freed.
struct rowcolmap {
    std::map<uint64_t, long> map;
};

// One callable can have several records, told apart by argument count and mode.
struct userfuncmap {
    struct Entry {
        int nargs;
        int mode;
        userfunc_s *record;
    };
    // Ordered by callable address; records of one callable stay in insertion order.
    std::multimap<PyObject *, Entry> map;
};

// Gives null without a Python exception when memory runs out.
rowcolmap *rowcolmap_new() {
    return new (std::nothrow) rowcolmap();
}

// A null map and an unknown serial both give -1, with no exception and out untouched.
int rowcolmap_get(const rowcolmap *m, uint64_t serial, long *out) {
    if (!m) return -1;
    auto it = m->map.find(serial);
    if (it == m->map.end()) return -1;
    *out = it->second;
    return 0;
}

bool rowcolmap_has(const rowcolmap *m, uint64_t serial) {
    return m != nullptr && m->map.count(serial) != 0;
}

// Replaces the index of a serial already present. The map must not be null here or in
// rowcolmap_del.
int rowcolmap_set(rowcolmap *m, uint64_t serial, long index) {
    m->map[serial] = index;
    return 0;
}

int rowcolmap_del(rowcolmap *m, uint64_t serial) {
    m->map.erase(serial);
    return 0;
}

// A null source succeeds and leaves dst as it was, so callers should set it beforehand.
int rowcolmap_copy(rowcolmap **dst, const rowcolmap *src) {
    if (!src) return 0;
    rowcolmap *m = rowcolmap_new();
    *dst = m;
    if (!m) return -1;
    // Entries arrive in ascending order, so the hint at the end makes each insertion constant
    // time.
    for (const auto &e : src->map) m->map.emplace_hint(m->map.end(), e.first, e.second);
    return 0;
}

int rowcolmap_free(rowcolmap **m) {
    delete *m;
    *m = nullptr;
    return 0;
}

// The deleted indices must be ascending and free of duplicates. With 2 and 5 deleted, stored
// indices 1, 2, 4 and 7 become 1, removed, 3 and 5.
void rowcolmap_dropIndices(rowcolmap *m, const int *sorted, size_t n) {
    if (!m || n == 0) return;
    for (auto it = m->map.begin(); it != m->map.end();) {
        // Deleted indices below this one: each moves it down by one.
        const int *at = std::lower_bound(sorted, sorted + n, it->second);
        if (at != sorted + n && *at == it->second) {
            it = m->map.erase(it);
            continue;
        }
        it->second -= static_cast<long>(at - sorted);
        ++it;
    }
}

size_t rowcolmap_size(const rowcolmap *m) {
    return m ? m->map.size() : 0;
}

userfuncmap *userfuncmap_new() {
    return new (std::nothrow) userfuncmap();
}

// Callables are matched by address, not by Python equality.
userfunc_s *userfuncmap_get(const userfuncmap *m, PyObject *callable, int nargs, int mode) {
    auto range = m->map.equal_range(callable);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second.nargs == nargs && it->second.mode == mode) return it->second.record;
    return nullptr;
}

int userfuncmap_add(userfuncmap *m, userfunc_s *record, PyObject *callable, int nargs,
                    int mode) {
    try {
        // An equal key is inserted after the existing ones, which keeps insertion order.
        m->map.emplace(callable, userfuncmap::Entry{nargs, mode, record});
    } catch (const std::bad_alloc &) {
        return -1;
    }
    // The reference is taken only after the insertion succeeded, so a failure leaves the count
    // unchanged and the record with the caller.
    Py_INCREF(callable);
    return 0;
}

// Stops at the first match in map order. The outputs are written only then, and the callable is
// borrowed.
userfunc_s *userfuncmap_find(const userfuncmap *m, bool (*pred)(const userfunc_s *, void *),
                             void *ctx, PyObject **callable, int *nargs, int *mode) {
    if (!m) return nullptr;
    for (const auto &e : m->map)
        if (pred(e.second.record, ctx)) {
            *callable = e.first;
            *nargs = e.second.nargs;
            *mode = e.second.mode;
            return e.second.record;
        }
    return nullptr;
}

// The callback must not add or remove entries while the loop runs.
void userfuncmap_each(const userfuncmap *m,
                      void (*fn)(const userfunc_s *, PyObject *, int, int, void *), void *ctx) {
    if (!m) return;
    for (const auto &e : m->map) fn(e.second.record, e.first, e.second.nargs, e.second.mode, ctx);
}

void userfuncmap_free(userfuncmap **pm) {
    userfuncmap *m = *pm;
    if (!m) return;
    *pm = nullptr;
    for (auto &e : m->map) {
        Py_DECREF(e.first);
        void *block = e.second.record;
        zo_MemoryAllocator_Free_Untyped(zo_MemoryAllocator_DefaultHeap, &block);
    }
    delete m;
}
