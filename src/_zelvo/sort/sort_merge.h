// Merges of sorted runs through the swap buffer: the two-sided merge into a separate target,
// the in-place backward merge of a right run that fits the buffer, and the passes that build
// runs of up to 1024 entries from sorted 32-entry blocks.
//
// Stability rule of every merge: on equal keys, a step working from the front takes the left
// run's entry, a step working from the back the right run's entry.
#pragma once

#include <algorithm>
#include <cstddef>

#include "sort/sort_small.h"

namespace zpy_sort {

// Writes the stable merge of src[0, left) and src[left, left + right) to t (not overlapping src).
// Both ends are merged in the same loop; chunks of 8 known to come first (or last) move with one
// comparison.
template <class A>
void twoSidedMerge(A t, A src, size_t left, size_t right) {
    const A r = src + left;
    if (right <= left + 1 && left <= right + 1 && left >= 32 && gt(src, 15, r, 0) &&
        !gt(src, 0, r, 15) && gt(src, left - 1, r, right - 16) &&
        !gt(src, left - 16, r, right - 1)) {
        parityMerge(t, src, left, right);
        return;
    }
    // Left run src[hl..tl], right run src[hr..tr], next target slots t[th] and t[tt]. An exhausted
    // run has its last cursor one below its first, never below 0 (a round starts with ten entries
    // or more in each run and its tail steps take at most eight), so `tl > hl + 8` means that
    // more than nine entries are left.
    const size_t last = left + right - 1;
    size_t hl = 0, tl = left - 1, hr = left, tr = last;
    size_t th = 0, tt = last;
    while (tl > hl + 8 && tr > hr + 8) {
        if (!gt(src, hl + 7, src, hr)) {
            do {
                copyRange(t + th, src + hl, 8);
                hl += 8;
                th += 8;
            } while (tl > hl + 8 && !gt(src, hl + 7, src, hr));
            if (tl <= hl + 8) break;
        }
        if (gt(src, hl, src, hr + 7)) {
            do {
                copyRange(t + th, src + hr, 8);
                hr += 8;
                th += 8;
            } while (tr > hr + 8 && gt(src, hl, src, hr + 7));
            if (tr <= hr + 8) break;
        }
        if (!gt(src, tl, src, tr - 7)) {
            do {
                tr -= 8;
                tt -= 8;
                copyRange(t + (tt + 1), src + (tr + 1), 8);
            } while (tr > hr + 8 && !gt(src, tl, src, tr - 7));
            if (tr <= hr + 8) break;
        }
        if (gt(src, tl - 7, src, tr)) {
            do {
                tl -= 8;
                tt -= 8;
                copyRange(t + (tt + 1), src + (tl + 1), 8);
            } while (tl > hl + 8 && gt(src, tl - 7, src, tr));
            if (tl <= hl + 8) break;
        }
        MergeHead<A> head{src, hl, hr, last};
        MergeTail<A> tail{src, tl, tr};
        for (int i = 0; i < 8; ++i) {
            head.step(t, th);
            tail.step(t, tt);
        }
        hl = head.l, hr = head.r, tl = tail.l, tr = tail.r;
    }
    // The run holding the overall last entry cannot run out first, so the head needs no bound.
    MergeHead<A> head{src, hl, hr, last};
    if (!gt(src, tl, src, tr)) {
        while (head.l <= tl) head.step(t, th);
        copyRange(t + th, src + head.r, tr + 1 - head.r);
    } else {
        while (head.r <= tr) head.step(t, th);
        copyRange(t + th, src + head.l, tl + 1 - head.l);
    }
}

// Two (or three) steps of the backward merge of a[0..tl] with swap[0..tr] into a[..td]: a pair
// taken from one side when the comparison allows, else the two last entries ordered by one
// comparison whose result places them, followed by one more single step.
template <class A>
ZPY_SORT_INLINE void backwardDoubleStep(A a, A swap, ptrdiff_t &tl, ptrdiff_t &tr, ptrdiff_t &td) {
    if constexpr (A::kPrefetch) {
        a.prefetch(std::max<ptrdiff_t>(tl - ptrdiff_t(kPrefetchAhead), 0));
        swap.prefetch(std::max<ptrdiff_t>(tr - ptrdiff_t(kPrefetchAhead), 0));
    }
    if (!gt(a, tl, swap, tr - 1)) {
        put(a, td, swap, tr);
        put(a, td - 1, swap, tr - 1);
        tr -= 2;
        td -= 2;
    } else if (gt(a, tl - 1, swap, tr)) {
        put(a, td, a, tl);
        put(a, td - 1, a, tl - 1);
        tl -= 2;
        td -= 2;
    } else {
        Entry<A> l = load(a, tl), s = load(swap, tr);
        bool x = !gt(l, s);
        store(a, td - 1 + x, s);
        store(a, td - x, l);
        --tl;
        --tr;
        if (gt(a, tl, swap, tr)) {
            put(a, td - 2, a, tl--);
        } else {
            put(a, td - 2, swap, tr--);
        }
        td -= 3;
    }
}

// Merges a[0, leftCount) with a[leftCount, count) in place; the right run must fit the swap
// size. The right run is parked in the swap buffer and the merge runs from the back.
template <class A>
void backwardMerge(A a, A swap, size_t swapSize, size_t count, size_t leftCount) {
    if (count == leftCount || !gt(a, leftCount - 1, a, leftCount)) return;
    size_t rightCount = count - leftCount;
    if (count <= swapSize && rightCount >= 64) {
        twoSidedMerge(swap, a, leftCount, rightCount);
        copyRange(a, swap, count);
        return;
    }
    copyRange(swap, a + leftCount, rightCount);
    // Left run a[0..tl], right run swap[0..tr], next target slot a[td]; td - tl == tr + 1, so a
    // target slot never lies on an unmerged left entry.
    ptrdiff_t tl = leftCount - 1, tr = rightCount - 1, td = count - 1;
    while (tl > 16 && tr > 16) {
        if (!gt(a, tl, swap, tr - 15)) {
            do {
                td -= 16;
                tr -= 16;
                copyRange(a + (td + 1), swap + (tr + 1), 16);
            } while (tr > 16 && !gt(a, tl, swap, tr - 15));
            if (tr <= 16) break;
        }
        if (gt(a, tl - 15, swap, tr)) {
            do {
                td -= 16;
                tl -= 16;
                copyRange(a + (td + 1), a + (tl + 1), 16);
            } while (tl > 16 && gt(a, tl - 15, swap, tr));
            if (tl <= 16) break;
        }
        for (int i = 0; i < 8; ++i) backwardDoubleStep(a, swap, tl, tr, td);
    }
    while (tr > 1 && tl > 1) backwardDoubleStep(a, swap, tl, tr, td);
    while (tr >= 0 && tl >= 0) {
        if (gt(a, tl, swap, tr)) {
            put(a, td--, a, tl--);
        } else {
            put(a, td--, swap, tr--);
        }
    }
    if (tr >= 0) copyRange(a + (td - tr), swap, tr + 1);
}

// The range a[0, count) holds sorted blocks of `block` entries (the last may be shorter); merges
// neighbours pairwise, doubling the block, while a block still fits the swap size.
template <class A>
void tailMerge(A a, A swap, size_t swapSize, size_t count, size_t block) {
    while (block < count && block <= swapSize) {
        for (size_t p = 0; p + block < count; p += 2 * block) {
            if (p + 2 * block < count) {
                backwardMerge(a + p, swap, swapSize, 2 * block, block);
            } else {
                backwardMerge(a + p, swap, swapSize, count - p, block);
                break;
            }
        }
        block *= 2;
    }
}

// Merges four sorted blocks of b entries (4 * b <= swap buffer) into one run.
template <class A>
void quadMergeGroup(A a, A swap, size_t b) {
    bool j1 = !gt(a, b - 1, a, b);
    bool j3 = !gt(a, 3 * b - 1, a, 3 * b);
    if (j1 && j3) {
        if (!gt(a, 2 * b - 1, a, 2 * b)) return;
        copyRange(swap, a, 4 * b);
    } else {
        if (j1) {
            copyRange(swap, a, 2 * b);
        } else {
            twoSidedMerge(swap, a, b, b);
        }
        if (j3) {
            copyRange(swap + 2 * b, a + 2 * b, 2 * b);
        } else {
            twoSidedMerge(swap + 2 * b, a + 2 * b, b, b);
        }
    }
    twoSidedMerge(a, swap, 2 * b, 2 * b);
}

// Turns the sorted 32-entry blocks of a[0, count) into sorted runs and returns their length:
// 64 when count < 128, 256 when count < 512, else 1024. Below 512 entries the array is then
// wholly sorted.
template <class A>
size_t quadMergePass(A a, A swap, size_t count) {
    size_t b = 32;
    while (4 * b <= count && 4 * b <= kSwapSize) {
        size_t p = 0;
        for (; p + 4 * b <= count; p += 4 * b) quadMergeGroup(a + p, swap, b);
        tailMerge(a + p, swap, kSwapSize, count - p, b);
        b *= 4;
    }
    tailMerge(a, swap, kSwapSize, count, b);
    return 2 * b;
}

}  // namespace zpy_sort
