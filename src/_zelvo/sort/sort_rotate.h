// Merges of runs too long for the swap buffer, done in place: a binary search splits the merge,
// a block rotation exchanges the middle parts, and the two smaller merges are finished by the
// buffer as soon as their parts fit. Also the driver that chains all stages.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#include "sort/sort_presort.h"

namespace zpy_sort {

// Number of entries of the sorted run a[0, n) (n >= 1) that come strictly before the probe.
// The comparison count depends on n only.
template <class A>
size_t findFirstNotBelow(A a, const Entry<A> &probe, size_t n) {
    size_t end = n, top = n;
    while (top > 1) {
        size_t half = top / 2;
        if (!gt(probe, a, end - half)) end -= half;
        top -= half;
    }
    if (!gt(probe, a, end - 1)) --end;
    return end;
}

// Exchanges the blocks p[0, l) and p[l, l + r) of one array in place, keeping the order inside
// each; buf holds `limit` elements. The method depends on the lengths only, so every array of an
// entry set undergoes the same permutation.
template <class T>
void rotateArray(T *p, T *buf, size_t limit, size_t l, size_t r) {
    if (l == r) {
        std::swap_ranges(p, p + l, p + l);
    } else if (l < r && l <= limit) {
        std::memcpy(buf, p, l * sizeof(T));
        std::memmove(p, p + l, r * sizeof(T));
        std::memcpy(p + r, buf, l * sizeof(T));
    } else if (l > r && r <= limit) {
        std::memcpy(buf, p + l, r * sizeof(T));
        std::memmove(p + r, p, l * sizeof(T));
        std::memcpy(p, buf, r * sizeof(T));
    } else if (l < r && r - l <= limit && r - l > 3) {
        // The part of the longer block that has no partner waits in the buffer while the rest
        // moves in one interleaved pass.
        std::memcpy(buf, p + l, (r - l) * sizeof(T));
        for (size_t i = 1; i <= l; ++i) {
            p[r - i] = p[r + l - i];
            p[r + l - i] = p[l - i];
        }
        std::memcpy(p, buf, (r - l) * sizeof(T));
    } else if (l > r && l - r <= limit && l - r > 3) {
        std::memcpy(buf, p + r, (l - r) * sizeof(T));
        for (size_t i = 0; i < r; ++i) {
            p[r + i] = p[i];
            p[i] = p[l + i];
        }
        std::memcpy(p + 2 * r, buf, (l - r) * sizeof(T));
    } else {
        // No buffer: the effect of reversing each block and then the whole range, with elements
        // cycled four, three and two at a time.
        size_t ia = 0, ib = l, ic = l, id = l + r;
        for (size_t s = std::min(l, r) / 2; s > 0; --s) {
            T x = p[ib - 1];
            p[ib - 1] = p[ia];
            p[ia] = p[ic];
            p[ic] = p[id - 1];
            p[id - 1] = x;
            ++ia, ++ic, --ib, --id;
        }
        if (l < r) {
            for (size_t s = (id - ic) / 2; s > 0; --s) {
                T x = p[ic];
                p[ic] = p[id - 1];
                p[id - 1] = p[ia];
                p[ia] = x;
                ++ia, ++ic, --id;
            }
        } else if (l > r) {
            for (size_t s = (ib - ia) / 2; s > 0; --s) {
                T x = p[ib - 1];
                p[ib - 1] = p[ia];
                p[ia] = p[id - 1];
                p[id - 1] = x;
                ++ia, --ib, --id;
            }
        }
        for (size_t s = (id - ia) / 2; s > 0; --s) {
            std::swap(p[ia], p[id - 1]);
            ++ia, --id;
        }
    }
}

// Exchanges the blocks a[0, l) and a[l, count) in place, keeping the order inside each. The
// swap buffer is used up to the swap size, and never beyond 65536 entries.
template <class A>
void rotateBlocks(A a, A swap, size_t swapSize, size_t count, size_t l) {
    const size_t limit = std::min<size_t>(swapSize, 65536);
    rotateArray(a.k1, swap.k1, limit, l, count - l);
    if constexpr (A::kPair) rotateArray(a.k2, swap.k2, limit, l, count - l);
    rotateArray(a.v, swap.v, limit, l, count - l);
}

// Merges a[0, leftCount) with a[leftCount, count) in place from the front; the left run must fit
// the swap buffer, where it is parked.
template <class A>
void forwardMerge(A a, A swap, size_t count, size_t leftCount) {
    if (count == leftCount || !gt(a, leftCount - 1, a, leftCount)) return;
    copyRange(swap, a, leftCount);
    // Left run swap[hl..tl], right run a[hr..tr], next target slot a[td]; td trails hr by the
    // number of unmerged left entries, so no unmerged right entry is overwritten.
    ptrdiff_t hl = 0, tl = leftCount - 1, hr = leftCount, tr = count - 1, td = 0;
    while (hl < tl - 1 && hr < tr - 1) {
        if constexpr (A::kPrefetch) {
            swap.prefetch(std::min<ptrdiff_t>(hl + ptrdiff_t(kPrefetchAhead), tl));
            a.prefetch(std::min<ptrdiff_t>(hr + ptrdiff_t(kPrefetchAhead), tr));
        }
        if (gt(swap, hl, a, hr + 1)) {
            put(a, td, a, hr);
            put(a, td + 1, a, hr + 1);
            hr += 2;
            td += 2;
        } else if (!gt(swap, hl + 1, a, hr)) {
            put(a, td, swap, hl);
            put(a, td + 1, swap, hl + 1);
            hl += 2;
            td += 2;
        } else {
            Entry<A> s = load(swap, hl), r = load(a, hr);
            bool x = !gt(s, r);
            store(a, td + !x, s);
            store(a, td + x, r);
            ++hl;
            ++hr;
            if (!gt(swap, hl, a, hr)) {
                put(a, td + 2, swap, hl++);
            } else {
                put(a, td + 2, a, hr++);
            }
            td += 3;
        }
    }
    while (hl <= tl && hr <= tr) {
        if (!gt(swap, hl, a, hr)) {
            put(a, td++, swap, hl++);
        } else {
            put(a, td++, a, hr++);
        }
    }
    if (hl <= tl) copyRange(a + td, swap + hl, tl - hl + 1);
}

inline bool unbalanced(size_t x, size_t y) {
    return 2 * x < y || 2 * y < x;
}

// Merges a[0, m) (m >= 2) with a[m, m + n) (n >= 1) in place. The left run is split in halves
// P and Q; the right run splits at Q's first entry into R1 (strictly before it) and R2; rotating
// Q past R1 leaves two independent merges, P with R1 and Q with R2. Only the first nests, and it
// gets at most half the left run, so the depth stays logarithmic; the second loops.
template <class A>
void rotationMerge(A a, A swap, size_t swapSize, size_t m, size_t n) {
    for (;;) {
        if (!gt(a, m - 1, a, m)) return;
        const size_t second = m / 2, first = m - second;
        const size_t k = findFirstNotBelow(a + m, load(a, first), n);
        if (k > 0) {
            if (first + k <= swapSize) {
                copyRange(swap, a, first);
                copyRange(swap + first, a + m, k);
                moveRange(a + (first + k), a + first, second);
                twoSidedMerge(a, swap, first, k);
            } else {
                rotateBlocks(a + first, swap, swapSize, second + k, second);
                if (unbalanced(first, k) && k <= swapSize) {
                    backwardMerge(a, swap, swapSize, first + k, first);
                } else if (unbalanced(first, k) && first <= swapSize) {
                    forwardMerge(a, swap, first + k, first);
                } else {
                    rotationMerge(a, swap, swapSize, first, k);
                }
            }
        }
        const size_t r2 = n - k;
        if (r2 == 0) return;
        a = a + (first + k);
        if ((unbalanced(second, r2) && r2 <= swapSize) || second + r2 <= swapSize) {
            backwardMerge(a, swap, swapSize, second + r2, second);
            return;
        }
        if (unbalanced(second, r2) && second <= swapSize) {
            forwardMerge(a, swap, second + r2, second);
            return;
        }
        m = second;
        n = r2;
    }
}

// a[0, count) holds sorted runs of `run` entries (the last may be shorter); merges them into one.
template <class A>
void rotationMergePass(A a, A swap, size_t count, size_t run) {
    if (count <= run) return;
    if (count <= 2 * run && count - run <= kSwapSize) {
        backwardMerge(a, swap, kSwapSize, count, run);
        return;
    }
    for (; run < count; run *= 2) {
        for (size_t p = 0; p + run < count; p += 2 * run) {
            if (p + 2 * run < count) {
                rotationMerge(a + p, swap, kSwapSize, run, run);
            } else {
                rotationMerge(a + p, swap, kSwapSize, run, count - p - run);
                break;
            }
        }
    }
}

// Sorts a[0, n) stably in place; swap holds kSwapSize entries per array.
template <class A>
void sortArrays(A a, A swap, size_t n) {
    if (n <= 96) {
        smallSort(a, swap, n);
        return;
    }
    if (presortBlocks(a, swap, n)) return;
    rotationMergePass(a, swap, n, quadMergePass(a, swap, n));
}

}  // namespace zpy_sort
