// First stage for arrays of more than 96 entries: sorted runs of 32 entries, with ordered
// blocks costing only their tests and strictly descending stretches reversed instead of sorted.
#pragma once

#include <cstddef>

#include "sort/sort_merge.h"

namespace zpy_sort {

// Reverses a[first..last] (at least 8 entries), two exchanges per step: one pair moving inwards
// from the ends, one moving outwards from the middle.
template <class A>
void reverseRun(A a, size_t first, size_t last) {
    size_t h = (last - first) / 2;
    size_t i = first + h, j = last - h;
    if (h % 2 == 0) {
        exchange(a, i--, j++);
        --h;
    }
    for (size_t steps = h / 2 + 1; steps > 0; --steps) {
        exchange(a, first++, last--);
        exchange(a, i--, j++);
    }
}

// Tests of one 8-entry block.
template <class A>
inline unsigned pairsDescending(A p) {
    return unsigned(gt(p, 0, p, 1)) | unsigned(gt(p, 2, p, 3)) << 1 |
           unsigned(gt(p, 4, p, 5)) << 2 | unsigned(gt(p, 6, p, 7)) << 3;
}

template <class A>
inline bool joinsAscending(A p) {
    return !gt(p, 1, p, 2) && !gt(p, 3, p, 4) && !gt(p, 5, p, 6);
}

template <class A>
inline bool joinsDescending(A p) {
    return gt(p, 1, p, 2) && gt(p, 3, p, 4) && gt(p, 5, p, 6);
}

// Puts every descending pair of the block in order, then sorts the block; `always` merges even
// when the pairs turn out to be in order across the joins already.
template <class A>
inline void sortPairsAndMerge(A p, A swap, unsigned pattern, bool always) {
    swapBy(p, 0, 1, pattern & 1);
    swapBy(p, 2, 3, (pattern >> 1) & 1);
    swapBy(p, 4, 5, (pattern >> 2) & 1);
    swapBy(p, 6, 7, (pattern >> 3) & 1);
    if (always || !joinsAscending(p)) mergeEight(p, swap);
}

// Leaves every whole 32-entry block of a[0, n) sorted and the last n % 32 entries one sorted
// run (n > 96). Returns true when the whole array was one strictly descending sequence, which is
// then reversed and so completely sorted.
template <class A>
bool presortBlocks(A a, A swap, size_t n) {
    const size_t blocks = n / 8, tailStart = blocks * 8, tail = n - tailStart;
    bool inRun = false;
    size_t runFirst = 0;
    for (size_t b = 0; b < blocks; ++b) {
        const size_t first = b * 8;
        const A p = a + first;
        unsigned pattern = pairsDescending(p);
        if (inRun) {
            if (pattern == 15 && gt(a, first - 1, a, first) && joinsDescending(p)) continue;
            reverseRun(a, runFirst, first - 1);
            if (pattern == 0 && joinsAscending(p)) {
                inRun = false;
            } else if (pattern == 15 && joinsDescending(p)) {
                runFirst = first;
            } else {
                sortPairsAndMerge(p, swap, pattern, false);
                inRun = false;
            }
            continue;
        }
        if (pattern == 0) {
            if (!joinsAscending(p)) mergeEight(p, swap);
        } else if (pattern == 15 && joinsDescending(p)) {
            inRun = true;
            runFirst = first;
        } else {
            sortPairsAndMerge(p, swap, pattern, true);
        }
    }

    if (!inRun) {
        smallSort(a + tailStart, swap, tail);
    } else {
        bool continues = true;
        for (size_t i = tailStart; i < n && continues; ++i) continues = gt(a, i - 1, a, i);
        if (continues) {
            reverseRun(a, runFirst, n - 1);
            if (runFirst == 0) return true;
        } else {
            reverseRun(a, runFirst, tailStart - 1);
            smallSort(a + tailStart, swap, tail);
        }
    }

    for (size_t first = 0; first + 32 <= n; first += 32) {
        const A p = a + first;
        if (!gt(p, 7, p, 8) && !gt(p, 15, p, 16) && !gt(p, 23, p, 24)) continue;
        parityMergeFixed<8, 8>(swap, p);
        parityMergeFixed<8, 8>(swap + 16, p + 16);
        parityMergeFixed<16, 16>(p, swap);
    }

    const size_t rest = n % 32;
    if (rest > 8) tailMerge(a + (n - rest), swap, 32, rest, 8);
    return false;
}

}  // namespace zpy_sort
