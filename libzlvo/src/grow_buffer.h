// A growable array of trivially copyable elements that grows by realloc.
//
// std::vector grows by allocating a new block, copying every element and freeing the old
// block, so a big array built by appends is copied at every doubling and each copy writes
// fresh pages. realloc lets the allocator grow a block where it is or, for large blocks,
// move it by remapping its pages (no copy, no page touched again). Reserved room is never
// written, so memory that is not used is not touched either.
//
// The buffer also knows where its room is zero bytes (room it got from calloc and has not
// used since): filling that room with a zero value writes nothing, so a big array of zeros
// costs no page until its values are read or changed.
//
// Every member that allocates throws std::bad_alloc before any change when it cannot.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

namespace zlvo {

template <class T>
class GrowBuffer {
    static_assert(std::is_trivially_copyable<T>::value, "GrowBuffer holds plain data only");

  public:
    using value_type = T;
    using iterator = T *;
    using const_iterator = const T *;

    GrowBuffer() = default;
    GrowBuffer(size_t n, const T &fill) { resize(n, fill); }
    GrowBuffer(std::initializer_list<T> v) { append(v.begin(), v.size()); }
    explicit GrowBuffer(const std::vector<T> &v) { append(v.data(), v.size()); }
    GrowBuffer(const GrowBuffer &o) { append(o.p_, o.n_); }
    GrowBuffer(GrowBuffer &&o) noexcept { swap(o); }
    GrowBuffer &operator=(const GrowBuffer &o) {
        if (this != &o) {
            GrowBuffer t(o);
            swap(t);
        }
        return *this;
    }
    GrowBuffer &operator=(GrowBuffer &&o) noexcept {
        GrowBuffer t(std::move(o));
        swap(t);
        return *this;
    }
    GrowBuffer &operator=(const std::vector<T> &v) { return *this = GrowBuffer(v); }
    GrowBuffer &operator=(std::initializer_list<T> v) { return *this = GrowBuffer(v); }
    ~GrowBuffer() { std::free(p_); }

    // A copy as a vector, for code that keeps the values on its own.
    operator std::vector<T>() const { return std::vector<T>(p_, p_ + n_); }

    size_t size() const { return n_; }
    size_t capacity() const { return cap_; }
    bool empty() const { return n_ == 0; }
    T *data() { return p_; }
    const T *data() const { return p_; }
    T &operator[](size_t k) { return p_[k]; }
    const T &operator[](size_t k) const { return p_[k]; }
    T &back() { return p_[n_ - 1]; }
    const T &back() const { return p_[n_ - 1]; }
    T *begin() { return p_; }
    T *end() { return p_ + n_; }
    const T *begin() const { return p_; }
    const T *end() const { return p_ + n_; }

    // Room for n elements in all (exactly n when it has to grow).
    void reserve(size_t n) {
        if (n > cap_) realloc_to(n);
    }
    // Room for n elements in all (growing geometrically), for a caller that is about to fill
    // up to n with a zero value: when the elements kept are no more than those to come, the
    // new room comes zeroed from calloc and the kept ones are copied over.
    void reserve_zero(size_t n) {
        if (n <= cap_) return;
        size_t cap = std::max(n, cap_ > max_count() / 2 ? max_count() : 2 * cap_);
        if (n_ > n - n_) return realloc_to(cap);
        if (cap > max_count()) throw std::bad_alloc();
        void *q = std::calloc(cap, sizeof(T));
        if (!q) throw std::bad_alloc();  // nothing changed
        if (n_) std::memcpy(q, static_cast<const void *>(p_), n_ * sizeof(T));
        std::free(p_);
        p_ = static_cast<T *>(q);
        cap_ = cap;
        zero_from_ = n_;
    }
    // n elements; new ones are fill. Grows geometrically. (fill is taken by value: it may be
    // an element of this buffer, which growing moves.)
    void resize(size_t n, T fill = T()) {
        if (n > n_) {
            grow_for(n);
            size_t upto = is_zero(fill) ? std::min(n, std::max(n_, zero_from_)) : n;
            std::fill(p_ + n_, p_ + upto, fill);
        }
        set_size(n);
    }
    // k more elements whose values are left unset, for callers that write them all before
    // any is read: nothing is written here, so the pages are first touched by their use.
    void extend(size_t k) {
        grow_by(k);
        set_size(n_ + k);
    }
    void assign(size_t n, T fill) {
        grow_for(n);
        std::fill(p_, p_ + n, fill);
        set_size(n);
    }
    void push_back(T v) {  // by value, like fill above
        grow_for(n_ + 1);
        p_[n_] = v;
        set_size(n_ + 1);
    }
    // Appends n elements from src, which must not point into this buffer.
    void append(const T *src, size_t n) {
        if (n == 0) return;
        grow_by(n);
        std::memcpy(static_cast<void *>(p_ + n_), src, n * sizeof(T));
        set_size(n_ + n);
    }
    void append(const T *first, const T *last) { append(first, size_t(last - first)); }
    // Keeps the first n elements (no-op when n >= size); the room stays (and the values the
    // dropped elements had: the zero room starts no earlier than it did).
    void truncate(size_t n) { n_ = std::min(n, n_); }
    void clear() { n_ = 0; }
    // Gives the memory back.
    void release() {
        std::free(p_);
        p_ = nullptr, n_ = cap_ = zero_from_ = 0;
    }
    void swap(GrowBuffer &o) noexcept {
        std::swap(p_, o.p_), std::swap(n_, o.n_), std::swap(cap_, o.cap_);
        std::swap(zero_from_, o.zero_from_);
    }

  private:
    void grow_by(size_t k) {
        if (k > max_count() - n_) throw std::bad_alloc();
        grow_for(n_ + k);
    }
    void grow_for(size_t n) {
        if (n > cap_) realloc_to(std::max(n, cap_ > max_count() / 2 ? max_count() : 2 * cap_));
    }
    static constexpr size_t max_count() { return std::numeric_limits<size_t>::max() / sizeof(T); }
    void realloc_to(size_t cap) {
        if (cap > max_count()) throw std::bad_alloc();
        void *q = std::realloc(static_cast<void *>(p_), cap * sizeof(T));
        if (!q) throw std::bad_alloc();  // the old block is still ours, unchanged
        p_ = static_cast<T *>(q);
        cap_ = cap;
        zero_from_ = cap;  // the new room holds whatever realloc left there
    }
    // Every element at or past zero_from_ (up to the capacity) is zero bytes, and zero_from_
    // is never below the size: an element, once part of the buffer, may hold anything.
    void set_size(size_t n) {
        n_ = n;
        zero_from_ = std::max(zero_from_, n);
    }
    static bool is_zero(const T &v) {
        static const T zero{};
        return std::memcmp(static_cast<const void *>(&v), static_cast<const void *>(&zero),
                           sizeof(T)) == 0;
    }

    T *p_ = nullptr;
    size_t n_ = 0, cap_ = 0;
    size_t zero_from_ = 0;
};

}  // namespace zlvo
