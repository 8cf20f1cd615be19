// Array sets and key orders shared by every stage of the sort kernels.
//
// An array set is the kernel's parallel arrays seen from one position: the key array (or the
// first and second key arrays) and the companion array. Moving an entry moves it in all arrays.
// Array sets are three pointers and are passed by value, so that the stages keep them in
// registers. Every comparison is compiled in; there is no comparison callback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "include/var.h"

// The small building blocks must be inlined into the merge loops even where the compiler's size
// heuristics would stop, or every step pays a call.
#define ZPY_SORT_INLINE inline __attribute__((always_inline))

namespace zpy_sort {

// Swap buffer capacity, in entries per array, of every kernel.
constexpr size_t kSwapSize = 512;

// Each key order reduces an entry's key (or key pair) to an ordinal value, and `gt` compares two
// ordinals; every stage compares entries only this way.
template <class K>
struct KeyOrder;

// Signed 32-bit keys. A pair (a, b) becomes a * 2^32 + (b + 2^31), whose signed 64-bit order is
// the lexicographic order of the pair.
template <>
struct KeyOrder<int> {
    using Ord = int;
    using PairOrd = int64_t;
    ZPY_SORT_INLINE static Ord ord(int k) { return k; }
    ZPY_SORT_INLINE static PairOrd pairOrd(int a, int b) {
        return static_cast<int64_t>(a) * (int64_t(1) << 32) +
               (static_cast<uint32_t>(b) ^ 0x80000000u);
    }
    template <class T>
    ZPY_SORT_INLINE static bool gt(T a, T b) {
        return a > b;
    }
    ZPY_SORT_INLINE static void prefetch(int) {}
};

// A variable pair: the first number, and the second record, which is read only on a tie.
struct VarPairOrd {
    uint64_t first;
    const var_s *second;
};

// Variables, by their 48-bit number.
template <>
struct KeyOrder<var_s *> {
    using Ord = uint64_t;
    using PairOrd = VarPairOrd;
    ZPY_SORT_INLINE static Ord ord(const var_s *k) { return zpy_var_number(k); }
    ZPY_SORT_INLINE static PairOrd pairOrd(const var_s *a, const var_s *b) {
        return {zpy_var_number(a), b};
    }
    ZPY_SORT_INLINE static bool gt(uint64_t a, uint64_t b) { return a > b; }
    // Written so that only the tie is a branch: the outcome of the first comparison is not
    // predictable, a tie on the first variable mostly is.
    ZPY_SORT_INLINE static bool gt(const VarPairOrd &a, const VarPairOrd &b) {
        if (__builtin_expect(a.first == b.first, 0)) {
            return zpy_var_number(a.second) > zpy_var_number(b.second);
        }
        return a.first > b.first;
    }
    // The records lie wherever the interpreter put them: merges ask for them ahead of use.
    ZPY_SORT_INLINE static void prefetch(const var_s *k) { __builtin_prefetch(k); }
};

// The arrays of one kernel: K keys (two arrays when Pair), V companions. Prefetch is set for
// variable keys in arrays too large for the records to stay in cache.
template <class K, class V, bool Pair, bool Prefetch = false>
struct Arrays {
    using Key = K;
    using Val = V;
    using Order = KeyOrder<K>;
    using Ord = std::conditional_t<Pair, typename Order::PairOrd, typename Order::Ord>;
    static constexpr bool kPair = Pair;
    static constexpr bool kIndirect = std::is_pointer_v<K>;  // keys point to their records
    static constexpr bool kPrefetch = Prefetch && kIndirect;

    K *k1;
    K *k2;  // null for single-key kernels
    V *v;

    ZPY_SORT_INLINE Arrays operator+(size_t i) const {
        if constexpr (Pair) {
            return {k1 + i, k2 + i, v + i};
        } else {
            return {k1 + i, nullptr, v + i};
        }
    }

    ZPY_SORT_INLINE K second(size_t i) const {
        if constexpr (Pair) {
            return k2[i];
        } else {
            return K();
        }
    }

    ZPY_SORT_INLINE static Ord ordOf(K a, K b) {
        if constexpr (Pair) {
            return Order::pairOrd(a, b);
        } else {
            (void)b;
            return Order::ord(a);
        }
    }

    ZPY_SORT_INLINE Ord ord(size_t i) const { return ordOf(k1[i], second(i)); }

    ZPY_SORT_INLINE static bool gt(const Ord &a, const Ord &b) { return Order::gt(a, b); }

    // Asks for the record of entry i's (first) key; a second key is read only on a tie.
    ZPY_SORT_INLINE void prefetch(size_t i) const { Order::prefetch(k1[i]); }
};

// One entry held outside the arrays.
template <class A>
struct Entry {
    typename A::Key k1;
    typename A::Key k2;
    typename A::Val v;

    ZPY_SORT_INLINE typename A::Ord ord() const { return A::ordOf(k1, k2); }
};

template <class A>
ZPY_SORT_INLINE Entry<A> load(A a, size_t i) {
    return {a.k1[i], a.second(i), a.v[i]};
}

template <class A>
ZPY_SORT_INLINE void store(A a, size_t i, const Entry<A> &e) {
    a.k1[i] = e.k1;
    if constexpr (A::kPair) a.k2[i] = e.k2;
    a.v[i] = e.v;
}

// True when entry i of a follows entry j of b in key order.
template <class A>
ZPY_SORT_INLINE bool gt(A a, size_t i, A b, size_t j) {
    return A::gt(a.ord(i), b.ord(j));
}

template <class A>
ZPY_SORT_INLINE bool gt(const Entry<A> &x, A b, size_t j) {
    return A::gt(x.ord(), b.ord(j));
}

template <class A>
ZPY_SORT_INLINE bool gt(A a, size_t i, const Entry<A> &y) {
    return A::gt(a.ord(i), y.ord());
}

template <class A>
ZPY_SORT_INLINE bool gt(const Entry<A> &x, const Entry<A> &y) {
    return A::gt(x.ord(), y.ord());
}

// x ? a : b computed without a branch: merges pick their next entry with it, and the outcome of
// a key comparison is not predictable. Written with a mask, as compilers turn a plain conditional
// back into a jump when they guess it cheaper.
ZPY_SORT_INLINE size_t pick(bool x, size_t a, size_t b) {
    size_t mask = size_t(0) - size_t(x);
    return (a & mask) | (b & ~mask);
}

// Copy entry j of s to place i of d.
template <class A>
ZPY_SORT_INLINE void put(A d, size_t i, A s, size_t j) {
    d.k1[i] = s.k1[j];
    if constexpr (A::kPair) d.k2[i] = s.k2[j];
    d.v[i] = s.v[j];
}

template <class A>
ZPY_SORT_INLINE void exchange(A a, size_t i, size_t j) {
    Entry<A> x = load(a, i);
    put(a, i, a, j);
    store(a, j, x);
}

// Copy n entries between ranges that do not overlap.
template <class A>
ZPY_SORT_INLINE void copyRange(A d, A s, size_t n) {
    std::memcpy(d.k1, s.k1, n * sizeof(*s.k1));
    if constexpr (A::kPair) std::memcpy(d.k2, s.k2, n * sizeof(*s.k2));
    std::memcpy(d.v, s.v, n * sizeof(*s.v));
}

// Copy n entries between ranges that may overlap.
template <class A>
ZPY_SORT_INLINE void moveRange(A d, A s, size_t n) {
    std::memmove(d.k1, s.k1, n * sizeof(*s.k1));
    if constexpr (A::kPair) std::memmove(d.k2, s.k2, n * sizeof(*s.k2));
    std::memmove(d.v, s.v, n * sizeof(*s.v));
}

// Exchange entries i and j when d is set; d selects the entries, it is not branched on.
template <class A>
ZPY_SORT_INLINE void swapBy(A a, size_t i, size_t j, bool d) {
    size_t first = pick(d, j, i), last = pick(d, i, j);
    Entry<A> x = load(a, first);
    Entry<A> y = load(a, last);
    store(a, i, x);
    store(a, j, y);
}

// Exchange entries i < j when i follows j; equal keys are never exchanged.
template <class A>
ZPY_SORT_INLINE void swapIf(A a, size_t i, size_t j) {
    swapBy(a, i, j, gt(a, i, a, j));
}

}  // namespace zpy_sort
