// Coefficient maps of expressions: variable -> coefficient, and pair -> coefficient.
// Keys are variable objects by identity; every entry holds a reference on its variable(s).
#pragma once

#include <tsl/robin_map.h>

#include <cstdint>
#include <functional>
#include <new>
#include <utility>
#include <vector>

#include "include/var.h"

// Pointers to Python objects are 16-byte aligned: mix the bits so that the table's
// power-of-two mask sees all of them.
struct zpy_VarPtrHash {
    size_t operator()(const var_s *v) const noexcept {
        uint64_t x = reinterpret_cast<uintptr_t>(v);
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdULL;
        x ^= x >> 33;
        return static_cast<size_t>(x);
    }
};

// Maps are made and dropped by the million while a model is written, nearly all of them
// small: the interpreter's small-object allocator serves them faster than malloc.
// Every map is made and freed while the GIL is held.
template <class T>
struct zpy_PyAlloc {
    using value_type = T;
    zpy_PyAlloc() noexcept = default;
    template <class U>
    zpy_PyAlloc(const zpy_PyAlloc<U> &) noexcept {}
    T *allocate(size_t n) {
        if (n > PY_SSIZE_T_MAX / sizeof(T)) throw std::bad_alloc();
        void *p = PyObject_Malloc(n * sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T *>(p);
    }
    void deallocate(T *p, size_t) noexcept { PyObject_Free(p); }
    template <class U>
    bool operator==(const zpy_PyAlloc<U> &) const noexcept {
        return true;
    }
    template <class U>
    bool operator!=(const zpy_PyAlloc<U> &) const noexcept {
        return false;
    }
};

// Records allocated like their tables.
struct zpy_PyAllocated {
    static void *operator new(size_t n) {
        void *p = PyObject_Malloc(n);
        if (!p) throw std::bad_alloc();
        return p;
    }
    static void *operator new(size_t n, const std::nothrow_t &) noexcept {
        return PyObject_Malloc(n);
    }
    static void operator delete(void *p) noexcept { PyObject_Free(p); }
};

using zpy_LinTable =
    tsl::robin_map<const var_s *, double, zpy_VarPtrHash, std::equal_to<const var_s *>,
                   zpy_PyAlloc<std::pair<const var_s *, double>>>;

// Rows of linear coefficients written at once by an array product: the variables the rows
// draw from (distinct, one reference each) and, per entry, the position of its variable in
// `vars` and its coefficient (never zero). Within a row the positions strictly increase. The
// maps of its rows hold it; the last one frees it.
struct zpy_LinBlock : zpy_PyAllocated {
    size_t holders = 1;
    std::vector<const var_s *> vars;
    std::vector<int32_t> pos;
    std::vector<double> coefs;
};
// Gives up one holder's share of a block: the last one frees it and releases its variables.
void zpy_releaseLinBlock(zpy_LinBlock *b);

// A table of linear coefficients with the number of maps that hold it. Each entry holds one
// reference on its variable, whatever the number of holders. While `block` is set the entries
// are the row [first, last) of that block and the table is empty: they move into the table the
// first time a reader needs one (std::bad_alloc when memory runs out).
struct zpy_LinShared : zpy_PyAllocated {
    zpy_LinTable table;
    size_t holders = 1;
    zpy_LinBlock *block = nullptr;
    size_t first = 0, last = 0;
    zpy_LinShared() = default;
    zpy_LinShared(const zpy_LinShared &) = delete;
    zpy_LinShared &operator=(const zpy_LinShared &) = delete;
    ~zpy_LinShared() {
        if (block) zpy_releaseLinBlock(block);
    }
    void unpack();
};

// The table of one linear map. A copy of a map shares its table (a constraint's body and the
// expression it was written from, an expression and its copy) until one of them is written:
// every writing member makes the table the map's own first. Iterating and finding give
// read-only iterators and never copy; writing through an iterator needs one from the writing
// members. A map without entries may hold no table.
class zpy_LinMap {
  public:
    using iterator = zpy_LinTable::iterator;
    using const_iterator = zpy_LinTable::const_iterator;
    using value_type = zpy_LinTable::value_type;

    zpy_LinMap() = default;
    zpy_LinMap(const zpy_LinMap &) = delete;
    zpy_LinMap &operator=(const zpy_LinMap &) = delete;
    ~zpy_LinMap() { release(); }

    size_t size() const { return s_ ? (s_->block ? s_->last - s_->first : s_->table.size()) : 0; }
    bool empty() const { return size() == 0; }
    const_iterator begin() const { return view().begin(); }
    const_iterator end() const { return view().end(); }
    const_iterator find(const var_s *v) const { return view().find(v); }
    size_t count(const var_s *v) const { return view().count(v); }

    // Writing members. Iterators they give belong to the map's own table and stay valid until
    // the table changes.
    std::pair<iterator, bool> insert(const value_type &entry) { return own().insert(entry); }
    iterator writableFind(const var_s *v) { return own().find(v); }
    iterator writableBegin() { return own().begin(); }
    iterator writableEnd() { return own().end(); }
    iterator erase(iterator it) { return own().erase(it); }
    size_t erase(const var_s *v) { return s_ ? own().erase(v) : 0; }
    // Room for n entries; a shared table is copied straight into a table of that size.
    void reserve(size_t n);

    // A variable of a map with entries, read without building a table.
    const var_s *anyKey() const {
        if (s_->block) return s_->block->vars[static_cast<size_t>(s_->block->pos[s_->first])];
        return s_->table.begin()->first;
    }
    // The block row the entries still are, if they are one: true with the block and the row's
    // entry range.
    bool packedRow(const zpy_LinBlock **b, size_t *first, size_t *last) const {
        if (!s_ || !s_->block) return false;
        *b = s_->block;
        *first = s_->first;
        *last = s_->last;
        return true;
    }
    // Makes this map, which holds no table, the row [first, last) of `b` (a non-empty row);
    // the map becomes one of the block's holders. std::bad_alloc when memory runs out.
    void setPacked(zpy_LinBlock *b, size_t first, size_t last);

    // Takes `other`'s table, shared (no entry is copied), in place of this map's.
    void shareFrom(const zpy_LinMap &other) {
        release();
        s_ = other.s_;
        if (s_) ++s_->holders;
    }
    // Gives up the table: it is returned when this map was its last holder (the caller then
    // releases its entries and frees it), null otherwise.
    zpy_LinShared *detach() {
        zpy_LinShared *s = s_;
        s_ = nullptr;
        if (s && --s->holders != 0) return nullptr;
        return s;
    }

  private:
    zpy_LinShared *s_ = nullptr;

    static const zpy_LinTable &emptyTable();
    const zpy_LinTable &view() const {
        if (!s_) return emptyTable();
        if (s_->block) s_->unpack();
        return s_->table;
    }
    // The map's own table, made or copied when needed (std::bad_alloc when memory runs out).
    zpy_LinTable &own();
    // A new table of this map's entries (each variable referenced once more), room for n.
    zpy_LinShared *privateCopy(size_t n) const;
    void release() {
        // Reached with entries only for a map dropped without linmap_free (never done).
        if (zpy_LinShared *s = detach()) delete s;
    }
};

struct linmap : zpy_PyAllocated {
    zpy_LinMap map;
};

using zpy_QuadTable =
    tsl::robin_map<const var_s *, linmap *, zpy_VarPtrHash, std::equal_to<const var_s *>,
                   zpy_PyAlloc<std::pair<const var_s *, linmap *>>>;

struct quadmap : zpy_PyAllocated {
    zpy_QuadTable map;
};

linmap *linmap_new();
uint64_t linmap_size(const linmap *m);
int linmap_add(linmap *m, const var_s *v, double c);
int linmap_set(linmap *m, const var_s *v, double c);
int linmap_get(const linmap *m, const var_s *v, double *out);
bool linmap_has(const linmap *m, const var_s *v);
int linmap_del(linmap *m, const var_s *v);
int linmap_copy(linmap **dst, const linmap *src);
int linmap_free(linmap **m);

quadmap *quadmap_new();
uint64_t quadmap_size(const quadmap *q);
int quadmap_add(quadmap *q, const var_s *x, const var_s *y, double c);
int quadmap_set(quadmap *q, const var_s *x, linmap *inner);
int quadmap_get(const quadmap *q, const var_s *x, linmap **out);
int quadmap_del(quadmap *q, const var_s *x, const var_s *y);
int quadmap_copy(quadmap **dst, const quadmap *src);
int quadmap_free(quadmap **q);
