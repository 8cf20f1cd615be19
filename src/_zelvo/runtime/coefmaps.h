// Coefficient maps of expressions: variable -> coefficient, and pair -> coefficient.
// Keys are variable objects by identity; every entry holds a reference on its variable(s).
#pragma once

#include <tsl/robin_map.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <new>
#include <type_traits>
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
//
// A growing block is one row written a term at a time by sums (its entry k names vars[k], all
// of one problem): a sum appends its terms at the end, and the longer row is its result, while
// every shorter row of the block keeps its entries. A sum may name a variable the block already
// names: from the first such entry on (firstRepeat), a row may hold a variable more than once,
// and its entries are added up, in the order the sum wrote them, when the row is first read as
// a map (no row reads another's entries, and the block never changes for that). Whether an
// entry repeats a variable is found out when a row that reaches it is first read as a block
// row, not while the sum is written: the entries before checkedTo are known (an entry whose
// column is past every earlier one's is new, and known at once).
using zpy_VarPositions =
    tsl::robin_map<const var_s *, uint32_t, zpy_VarPtrHash, std::equal_to<const var_s *>,
                   zpy_PyAlloc<std::pair<const var_s *, uint32_t>>>;
struct zpy_LinBlock : zpy_PyAllocated {
    zpy_LinBlock() = default;
    zpy_LinBlock(const zpy_LinBlock &) = delete;
    zpy_LinBlock &operator=(const zpy_LinBlock &) = delete;
    ~zpy_LinBlock() { delete members; }
    size_t holders = 1;
    bool growing = false;
    // Of a growing block: the highest column among its variables, and, once its entries were
    // checked for repeats, the position of each variable among the entries checked.
    uint32_t highest = 0;
    zpy_VarPositions *members = nullptr;
    // The first entry whose variable an earlier entry names, if one is known (none: the size of
    // any block), and the number of leading entries checked (all: the size of any block).
    size_t firstRepeat = ~size_t{0};
    size_t checkedTo = ~size_t{0};
    std::vector<const var_s *> vars;
    std::vector<int32_t> pos;
    std::vector<double> coefs;
};
// Gives up one holder's share of a block: the last one frees it and releases its variables.
void zpy_releaseLinBlock(zpy_LinBlock *b);
// Checks the entries of a growing block up to `upTo` for repeats (see zpy_LinBlock);
// std::bad_alloc when memory runs out for the index of its variables (nothing changed).
void zpy_checkLinBlock(zpy_LinBlock *b, size_t upTo);

// A table of linear coefficients with the number of maps that hold it. Each entry holds one
// reference on its variable, whatever the number of holders.
struct zpy_LinShared : zpy_PyAllocated {
    zpy_LinTable table;
    size_t holders = 1;
    zpy_LinShared() = default;
    zpy_LinShared(const zpy_LinShared &) = delete;
    zpy_LinShared &operator=(const zpy_LinShared &) = delete;
};

// The row [first, last) of a block, as a map holds it in its inline room.
struct zpy_LinPacked {
    zpy_LinBlock *block;
    size_t first, last;
};

// A position in a linear map: an entry of its inline array or of its table. Iterators of the
// two kinds never compare equal; an empty map without a table iterates its (empty) array.
template <bool Writable>
class zpy_LinIter {
  public:
    using value_type = zpy_LinTable::value_type;
    using table_iterator =
        std::conditional_t<Writable, zpy_LinTable::iterator, zpy_LinTable::const_iterator>;
    using entry_pointer = std::conditional_t<Writable, value_type *, const value_type *>;
    using iterator_category = std::forward_iterator_tag;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type *;
    using reference = const value_type &;

    zpy_LinIter() = default;
    explicit zpy_LinIter(entry_pointer p) : p_(p) {}
    explicit zpy_LinIter(table_iterator t) : t_(t) {}
    // A writable position read through a read-only iterator.
    template <bool W = Writable, std::enable_if_t<!W, int> = 0>
    zpy_LinIter(const zpy_LinIter<true> &o) : p_(o.p_), t_(o.t_) {}

    reference operator*() const { return p_ ? *p_ : *t_; }
    pointer operator->() const { return p_ ? p_ : &*t_; }
    template <bool W = Writable, std::enable_if_t<W, int> = 0>
    double &value() const {
        return p_ ? p_->second : t_.value();
    }
    zpy_LinIter &operator++() {
        if (p_)
            ++p_;
        else
            ++t_;
        return *this;
    }
    zpy_LinIter operator++(int) {
        zpy_LinIter was = *this;
        ++*this;
        return was;
    }
    bool operator==(const zpy_LinIter &o) const {
        return p_ == o.p_ && (p_ != nullptr || t_ == o.t_);
    }
    bool operator!=(const zpy_LinIter &o) const { return !(*this == o); }

  private:
    template <bool>
    friend class zpy_LinIter;
    friend class zpy_LinMap;
    entry_pointer p_ = nullptr;  // set for an entry (or the end) of the inline array
    table_iterator t_{};
};

// The entries of one linear map. A few entries live in an inline array, unordered and without
// hashing: most expressions written element by element have only a handful of terms, and for
// them a table with its bucket array costs more than it saves. Past the array's room the
// entries move into a table; when erasing leaves a table only a few entries they move back.
//
// A table may be shared: a copy of a map with a table shares it (a constraint's body and the
// expression it was written from, an expression and its copy) until one of them is written:
// every writing member makes the table the map's own first. A copy of an inline map copies its
// few entries. Iterating and finding give read-only iterators and never copy; writing through
// an iterator needs one from the writing members.
//
// A map may also be a row of a block (an array product's rows): the inline room then holds the
// block and the row's range, no entry and no table exists, and a copy holds the block once
// more. The first reader that needs entries (iteration, finding, writing) moves the row into a
// table of the map's own; its copies stay rows of the block.
class zpy_LinMap {
  public:
    using value_type = zpy_LinTable::value_type;
    using iterator = zpy_LinIter<true>;
    using const_iterator = zpy_LinIter<false>;
    // Entries held inline; a table is made for more.
    static constexpr size_t kInline = 8;
    // A table left with this many entries or fewer by an erasure moves them back inline.
    static constexpr size_t kBackInline = kInline / 2;

    // The inline room is left unwritten: a map is made for nearly every expression, and most
    // use a few entries of it or none.
    zpy_LinMap() noexcept {}
    zpy_LinMap(const zpy_LinMap &) = delete;
    zpy_LinMap &operator=(const zpy_LinMap &) = delete;
    ~zpy_LinMap() { release(); }

    size_t size() const {
        if (s_) return s_->table.size();
        if (n_ != kPacked) return n_;
        if (!repeats()) return room_.row.last - room_.row.first;
        return view().size();
    }
    bool empty() const { return size() == 0; }
    // Whether the entries are held inline (no table, no block).
    bool isInline() const { return s_ == nullptr && n_ != kPacked; }
    const_iterator begin() const {
        if (isInline()) return const_iterator(room_.entries);
        return const_iterator(view().begin());
    }
    const_iterator end() const {
        if (isInline()) return const_iterator(room_.entries + n_);
        return const_iterator(view().end());
    }
    const_iterator find(const var_s *v) const {
        if (isInline()) return const_iterator(findInline(v));
        return const_iterator(view().find(v));
    }
    size_t count(const var_s *v) const { return find(v) != end() ? 1 : 0; }

    // Writing members. Iterators they give stay valid until the map changes.
    std::pair<iterator, bool> insert(const value_type &entry);
    iterator writableFind(const var_s *v) {
        if (isInline()) return iterator(findInline(v));
        return iterator(own().find(v));
    }
    iterator writableBegin() {
        if (isInline()) return iterator(room_.entries);
        return iterator(own().begin());
    }
    iterator writableEnd() {
        if (isInline()) return iterator(room_.entries + n_);
        return iterator(own().end());
    }
    // Erases the entry at `it`; the iterator returned is the next position to visit.
    iterator erase(iterator it);
    size_t erase(const var_s *v);
    // Room for n entries; a shared table is copied straight into a table of that size. Inline
    // entries stay inline unless n is well past the inline room.
    void reserve(size_t n);
    // Moves the entries of a table of the map's own back inline when they are few.
    void shrink();

    // A variable of a map with entries, read without building a table.
    const var_s *anyKey() const {
        if (s_) return s_->table.begin()->first;
        if (n_ == kPacked && repeats()) return view().begin()->first;
        if (n_ == kPacked) {
            const zpy_LinBlock &b = *room_.row.block;
            return b.vars[static_cast<size_t>(b.pos[room_.row.first])];
        }
        return room_.entries[0].first;
    }
    // The block row the entries still are, if they are one and it names each variable once:
    // true with the block and the row's entry range.
    bool packedRow(const zpy_LinBlock **b, size_t *first, size_t *last) const {
        return growingRow(b, first, last) && !repeats();
    }
    // The block row the map still is, whether or not it names a variable more than once (its
    // entries are then not yet added up: only a sum that grows the row reads it so).
    bool growingRow(const zpy_LinBlock **b, size_t *first, size_t *last) const {
        if (s_ || n_ != kPacked) return false;
        *b = room_.row.block;
        *first = room_.row.first;
        *last = room_.row.last;
        return true;
    }
    // Makes this map, which holds no entries, the row [first, last) of `b` (a non-empty row);
    // the map becomes one of the block's holders. Nothing is allocated.
    void setPacked(zpy_LinBlock *b, size_t first, size_t last) noexcept {
        ++b->holders;
        release();
        room_.row = {b, first, last};
        n_ = kPacked;
    }

    // Makes this map, which holds no entries, a copy of `other`: its table shared (no entry is
    // copied), or its inline entries copied (each variable referenced once more).
    void copyFrom(const zpy_LinMap &other);
    // Makes this map, which holds no entries, f times the entries of `other` (f not zero),
    // copied in bulk: a table is copied whole and scaled, never rebuilt entry by entry.
    // Products that come out zero are dropped. std::bad_alloc when memory runs out (the map is
    // then left empty).
    void copyScaled(const zpy_LinMap &other, double f);
    // Makes this map, which holds no entries and no table, c1*x1 + c2*x2 (distinct variables,
    // coefficients not zero), each variable referenced once more.
    void setInlinePair(const var_s *x1, double c1, const var_s *x2, double c2) {
        room_.entries[0] = {x1, c1};
        room_.entries[1] = {x2, c2};
        n_ = 2;
        Py_INCREF(reinterpret_cast<PyObject *>(const_cast<var_s *>(x1)));
        Py_INCREF(reinterpret_cast<PyObject *>(const_cast<var_s *>(x2)));
    }
    // The inline room of a map that holds no entries and no table, written by a caller that
    // builds the entries in place and then hands them over with adoptInline. Entries written
    // there belong to nobody until then: dropping the map before that releases none of them.
    value_type *inlineRoom() noexcept { return room_.entries; }
    // Makes the first n entries written into the inline room (n at most kInline, distinct
    // variables, coefficients not zero) the map's entries, each variable referenced once more.
    void adoptInline(size_t n) noexcept {
        // Bounded by the room rather than by n, so that the loop is laid out straight.
        for (size_t i = 0; i < kInline && i < n; ++i)
            Py_INCREF(reinterpret_cast<PyObject *>(const_cast<var_s *>(room_.entries[i].first)));
        n_ = n;
    }
    // The inline entries (none while a table or a block row holds them), read by the release
    // of a map.
    size_t inlineCount() const { return isInline() ? n_ : 0; }
    const value_type *inlineEntries() const { return room_.entries; }
    // Forgets the inline entries of an inline map (the caller takes them first).
    void forgetInline() noexcept { n_ = 0; }
    // Gives up the table: it is returned when this map was its last holder (the caller then
    // releases its entries and frees it), null otherwise. Inline entries are forgotten, not
    // released: the caller takes them first. A block row gives up its share of the block, the
    // map already empty when the last share releases the block's variables.
    zpy_LinShared *detach() {
        zpy_LinShared *s = s_;
        zpy_LinBlock *b = !s && n_ == kPacked ? room_.row.block : nullptr;
        s_ = nullptr;
        n_ = 0;
        if (b) zpy_releaseLinBlock(b);
        if (s && --s->holders != 0) return nullptr;
        return s;
    }

  private:
    // n_ of a map that is a block row.
    static constexpr size_t kPacked = ~size_t{0};
    // The inline entries, or the block row; written only as the map's state needs it.
    union Room {
        value_type entries[kInline];
        zpy_LinPacked row;
        Room() noexcept {}
    };

    // Reading a block row moves it into a table: the state changes under const readers, never
    // the entries they see.
    mutable zpy_LinShared *s_ = nullptr;  // the table; null while entries are inline or a row
    mutable size_t n_ = 0;                // inline entries, or kPacked
    mutable Room room_;

    // Whether the map is a block row that may name a variable more than once.
    bool repeats() const {
        if (n_ != kPacked) return false;
        zpy_LinBlock *b = room_.row.block;
        if (room_.row.last > b->checkedTo && room_.row.last <= b->firstRepeat)
            zpy_checkLinBlock(b, room_.row.last);
        return room_.row.last > b->firstRepeat;
    }
    value_type *findInline(const var_s *v) const {
        for (size_t i = 0; i < n_; ++i)
            if (room_.entries[i].first == v) return room_.entries + i;
        return room_.entries + n_;
    }
    const zpy_LinTable &view() const {
        if (!s_) unpack(0);
        return s_->table;
    }
    // Moves a block row into a table of the map's own, room for n entries (std::bad_alloc when
    // memory runs out; the map is then still the row).
    void unpack(size_t n) const;
    // The map's own table, made or copied when needed (std::bad_alloc when memory runs out).
    // Inline entries move into it.
    zpy_LinTable &own(size_t room = 0);
    // A new table of this map's table entries (each variable referenced once more), room for n.
    zpy_LinShared *privateCopy(size_t n) const;
    void release() {
        // Reached with entries only for a map dropped without linmap_free (never done).
        if (zpy_LinShared *s = detach()) delete s;
    }
};

// Applies f to every entry of [it, end). The variables of a long map lie scattered over
// memory: each is fetched a few entries before f reaches it, so that the waits overlap instead
// of coming one cache miss at a time.
template <class It, class F>
void zpy_forEachFetchingAhead(It it, It end, F &&f) {
    constexpr int kAhead = 16;
    It ahead = it;
    for (int k = 0; k < kAhead && ahead != end; ++k, ++ahead) __builtin_prefetch(ahead->first, 1);
    for (; it != end; ++it) {
        if (ahead != end) {
            __builtin_prefetch(ahead->first, 1);
            ++ahead;
        }
        f(*it);
    }
}

struct linmap : zpy_PyAllocated {
    // Made by `new linmap()`: a constructor of its own keeps that from zeroing the map's
    // inline room first.
    linmap() noexcept {}
    zpy_LinMap map;
    // Set for a map that lies inside the object that uses it: freeing it releases its
    // entries, and the object frees the storage with itself.
    bool inObject = false;
};

using zpy_QuadTable =
    tsl::robin_map<const var_s *, linmap *, zpy_VarPtrHash, std::equal_to<const var_s *>,
                   zpy_PyAlloc<std::pair<const var_s *, linmap *>>>;

// Quadratic terms written a term at a time by sums: entry k adds c[k] to the pair (x[k], y[k])
// as adding a quadratic term adds it (the pair goes when it cancels), or, when merge[k] is set,
// as adding an expression's quadratic part does (the first variable stays when the rest of its
// pairs cancel; a null y[k] only makes sure x[k] is there). Every variable is of one problem,
// referenced once per entry. Quadratic maps are prefixes of a log: a sum appends to the log
// and its result is the longer prefix, while every shorter prefix keeps its entries; a map
// adds its prefix up into a table of its own when it is first read. The maps that hold the
// log count in `holders`; the last one frees it.
struct zpy_QuadLog : zpy_PyAllocated {
    zpy_QuadLog() = default;
    zpy_QuadLog(const zpy_QuadLog &) = delete;
    zpy_QuadLog &operator=(const zpy_QuadLog &) = delete;
    size_t holders = 1;
    std::vector<const var_s *> x, y;
    std::vector<double> c;
    std::vector<uint8_t> merge;
    size_t size() const { return x.size(); }
};
// Gives up one holder's share of a log: the last one frees it and releases its variables.
void zpy_releaseQuadLog(zpy_QuadLog *l);

// First variable -> map of second variables and coefficients; or, until it is first read, the
// first entries of a log (see zpy_QuadLog).
struct quadmap : zpy_PyAllocated {
    quadmap() noexcept {}
    quadmap(const quadmap &) = delete;
    quadmap &operator=(const quadmap &) = delete;
    zpy_QuadTable &map() {
        if (log_) settle();
        return table_;
    }
    const zpy_QuadTable &map() const {
        if (log_) settle();
        return table_;
    }
    // The log prefix the map still is: true with the log and the prefix's length.
    bool logPrefix(const zpy_QuadLog **l, size_t *n) const {
        if (!log_) return false;
        *l = log_;
        *n = logLen_;
        return true;
    }
    // Makes this map, which holds no entries, the first n entries of `l`, held once more.
    void setLog(zpy_QuadLog *l, size_t n) noexcept {
        ++l->holders;
        log_ = l;
        logLen_ = n;
    }
    // Gives up the log, if the map is a prefix of one (read by the release of a map).
    void dropLog() noexcept {
        if (zpy_QuadLog *l = log_) {
            log_ = nullptr;
            logLen_ = 0;
            zpy_releaseQuadLog(l);
        }
    }

  private:
    // Adds the prefix up into the table, then gives the log up; std::bad_alloc when memory runs
    // out (the map is then still the prefix).
    void settle() const;
    mutable zpy_QuadTable table_;
    mutable zpy_QuadLog *log_ = nullptr;
    mutable size_t logLen_ = 0;
};

linmap *linmap_new();
uint64_t linmap_size(const linmap *m);
int linmap_add(linmap *m, const var_s *v, double c);
int linmap_set(linmap *m, const var_s *v, double c);
// Adds c times every entry of src (another map) to m; std::bad_alloc when memory runs out.
void linmap_addScaled(linmap *m, const linmap *src, double c);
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
