// Parity merges and the sort of small arrays (up to 96 entries).
#pragma once

#include <algorithm>

#include "sort/sort_arrays.h"

namespace zpy_sort {

// Distance, in entries, at which merges of large arrays of variable keys ask for the records
// they are going to compare.
constexpr size_t kPrefetchAhead = 4;

// The front of a merge of the runs at src[l..] and src[r..]. With prefetching, it asks for the
// records a few entries ahead in both runs, never past src[last].
template <class A>
struct MergeHead {
    A src;
    size_t l, r, last;

    // Moves the left entry unless it follows the right one.
    ZPY_SORT_INLINE void step(A dst, size_t &d) {
        if constexpr (A::kPrefetch) {
            src.prefetch(std::min(l + kPrefetchAhead, last));
            src.prefetch(std::min(r + kPrefetchAhead, last));
        }
        bool x = !gt(src, l, src, r);
        put(dst, d++, src, pick(x, l, r));
        l += x;
        r += !x;
    }
};

// The back of a merge of the runs ending at src[l] and src[r]; prefetches stay above src[0].
template <class A>
struct MergeTail {
    A src;
    size_t l, r;

    // Moves the left entry only if it follows the right one.
    ZPY_SORT_INLINE void step(A dst, size_t &d) {
        if constexpr (A::kPrefetch) {
            src.prefetch(l > kPrefetchAhead ? l - kPrefetchAhead : 0);
            src.prefetch(r > kPrefetchAhead ? r - kPrefetchAhead : 0);
        }
        bool y = gt(src, l, src, r);
        put(dst, d--, src, pick(y, l, r));
        l -= y;
        r -= !y;
    }
};

// Merges the sorted runs src[0, left) and src[left, left + right) into dst, which must not overlap
// src. The runs differ in length by at most one; when the left run is the longer, its first entry
// must not follow the right run's last. The destination is filled from both ends at once for a
// number of steps fixed by the lengths, so no step tests for an exhausted run: the head takes the
// left entry on ties, the tail the right entry, which keeps the merge stable.
template <class A>
ZPY_SORT_INLINE void parityMergeSteps(A dst, A src, size_t left, size_t right) {
    const size_t last = left + right - 1;
    MergeHead<A> head{src, 0, left, last};
    MergeTail<A> tail{src, left - 1, last};
    size_t hd = 0, td = last;
    if (left < right) head.step(dst, hd);
    head.step(dst, hd);
    for (size_t i = 1; i < left; ++i) {
        head.step(dst, hd);
        tail.step(dst, td);
    }
    put(dst, td, src, pick(gt(src, tail.l, src, tail.r), tail.l, tail.r));
}

template <class A>
void parityMerge(A dst, A src, size_t left, size_t right) {
    parityMergeSteps(dst, src, left, right);
}

// The same merge for lengths known at compile time, unrolled in place.
template <size_t Left, size_t Right, class A>
ZPY_SORT_INLINE void parityMergeFixed(A dst, A src) {
    parityMergeSteps(dst, src, Left, Right);
}

// Sorts 8 entries whose pairs 0-1, 2-3, 4-5 and 6-7 are each in order, through swap[0, 8).
template <class A>
inline void mergeEight(A a, A swap) {
    parityMergeFixed<2, 2>(swap, a);
    parityMergeFixed<2, 2>(swap + 4, a + 4);
    parityMergeFixed<4, 4>(a, swap);
}

template <class A>
inline void sortFour(A a) {
    swapIf(a, 0, 1);
    swapIf(a, 2, 3);
    if (!gt(a, 1, a, 2)) return;
    exchange(a, 1, 2);
    swapIf(a, 0, 1);
    swapIf(a, 2, 3);
    swapIf(a, 1, 2);
}

template <class A>
inline void sortEight(A a, A swap) {
    swapIf(a, 0, 1);
    swapIf(a, 2, 3);
    swapIf(a, 4, 5);
    swapIf(a, 6, 7);
    if (!gt(a, 1, a, 2) && !gt(a, 3, a, 4) && !gt(a, 5, a, 6)) return;
    mergeEight(a, swap);
}

template <class A>
inline void sortSixteen(A a, A swap) {
    sortFour(a);
    sortFour(a + 4);
    sortFour(a + 8);
    sortFour(a + 12);
    if (!gt(a, 3, a, 4) && !gt(a, 7, a, 8) && !gt(a, 11, a, 12)) return;
    parityMergeFixed<4, 4>(swap, a);
    parityMergeFixed<4, 4>(swap + 8, a + 8);
    parityMergeFixed<8, 8>(a, swap);
}

// Entries [0, offset) are sorted (offset >= 4); inserts entries [offset, n) one after the other.
// Entries are moved up two per pass; key(0) <= key(1) <= key(e) stops the scan without a bound
// test. Only entries strictly after e are moved past it, so equal keys keep their order.
template <class A>
void insertTail(A a, size_t offset, size_t n) {
    for (size_t i = offset; i < n; ++i) {
        if (!gt(a, i - 1, a, i)) continue;
        Entry<A> e = load(a, i);
        if (gt(a, 1, e)) {
            moveRange(a + 2, a + 1, i - 1);
            store(a, 1, e);
            swapIf(a, 0, 1);
            continue;
        }
        size_t j = i;
        for (;;) {
            put(a, j, a, j - 1);
            put(a, j - 1, a, j - 2);
            if (!gt(a, j - 3, e)) break;
            j -= 2;
        }
        store(a, j - 1, e);
        swapIf(a, j - 2, j - 1);
    }
}

// Sorts entries [0, n), n <= 96, using at most swap[0, n).
template <class A>
void smallSort(A a, A swap, size_t n) {
    if (n <= 4) {
        if (n == 2) {
            swapIf(a, 0, 1);
        } else if (n == 3) {
            swapIf(a, 0, 1);
            swapIf(a, 1, 2);
            swapIf(a, 0, 1);
        } else if (n == 4) {
            sortFour(a);
        }
        return;
    }
    if (n <= 7) {
        sortFour(a);
        insertTail(a, 4, n);
        return;
    }
    if (n <= 11) {
        sortEight(a, swap);
        insertTail(a, 8, n);
        return;
    }
    if (n - 16 <= 7) {
        sortSixteen(a, swap);
        insertTail(a, 16, n);
        return;
    }
    // Four quarters sorted on their own, then joined by three parity merges unless already in
    // order; each pair of lengths differs by at most one with the second never shorter.
    size_t half1 = n / 2, q1 = n / 4, half2 = n - half1, q3 = half2 / 2;
    size_t q2 = half1 - q1, q4 = half2 - q3;
    smallSort(a, swap, q1);
    smallSort(a + q1, swap, q2);
    smallSort(a + half1, swap, q3);
    smallSort(a + half1 + q3, swap, q4);
    if (!gt(a, q1 - 1, a, q1) && !gt(a, half1 - 1, a, half1) &&
        !gt(a, half1 + q3 - 1, a, half1 + q3)) {
        return;
    }
    parityMerge(swap, a, q1, q2);
    parityMerge(swap + half1, a + half1, q3, q4);
    parityMerge(a, swap, half1, half2);
}

}  // namespace zpy_sort
