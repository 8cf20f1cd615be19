// The merge and rotation routines behind the kernels, checked against the standard library on
// their own, including swap sizes smaller than the kernels use, which drives the in-place merges
// through every split and rotation path on small inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "sort/sort_rotate.h"

namespace {

using zpy_sort::kSwapSize;
// Integer keys with the input position as companion.
using A = zpy_sort::Arrays<int, int, false>;

// Tags every key with its starting position, so comparing pairs shows lost stability as well as
// wrong order. keys must stay declared before pos, whose size is taken from it.
struct Entries {
    std::vector<int> keys, pos;

    explicit Entries(std::vector<int> k) : keys(std::move(k)), pos(keys.size()) {
        for (size_t i = 0; i < pos.size(); ++i) pos[i] = static_cast<int>(i);
    }
    // The result points into the vectors, so a routine given it changes this object directly, and
    // resizing either vector would leave the pointers stale.
    A arrays() { return A{keys.data(), nullptr, pos.data()}; }
    std::vector<std::pair<int, int>> pairs() const {
        std::vector<std::pair<int, int>> out;
        for (size_t i = 0; i < keys.size(); ++i) out.emplace_back(keys[i], pos[i]);
        return out;
    }
};

// Serves as scratch space for the in-place routines and as the destination for parityMerge and
// twoSidedMerge, so in those two tests left + right must not exceed kSwapSize.
struct Swap {
    int keys[kSwapSize];
    int pos[kSwapSize];
    A arrays() { return A{keys, nullptr, pos}; }
};

// Looks at keys alone, leaving the order of ties to the stability of std::inplace_merge.
bool keyLess(const std::pair<int, int> &a, const std::pair<int, int> &b) {
    return a.first < b.first;
}

// Two sorted runs of the given lengths, keys drawn from a small range so that they tie often.
std::vector<int> twoRuns(size_t left, size_t right, std::mt19937 &rng, int range) {
    std::vector<int> keys(left + right);
    // range sets how often keys tie: 3 leaves just 0, 1 and 2, while 100000 makes ties rare in
    // short runs.
    for (int &k : keys) k = static_cast<int>(rng() % range);
    std::sort(keys.begin(), keys.begin() + left);
    std::sort(keys.begin() + left, keys.end());
    return keys;
}

// Merges a copy and leaves e as it is. For routines that work in place it must be called before
// they run, while e still holds the two runs.
std::vector<std::pair<int, int>> stableMerged(const Entries &e, size_t left) {
    auto p = e.pairs();
    std::inplace_merge(p.begin(), p.begin() + left, p.end(), keyLess);
    return p;
}

TEST(SortStages, RotateBlocksMatchesStdRotate) {
    Swap swap;
    // Sizes 1, 3 and 8 are smaller than many of the blocks, while 512 exceeds both in every case.
    // None may exceed the capacity of Swap.
    for (size_t swapSize : {1, 3, 8, 512}) {
        for (size_t l = 1; l <= 40; ++l) {
            for (size_t r = 1; r <= 40; ++r) {
                std::vector<int> keys(l + r);
                // Distinct keys make any misplaced entry visible.
                for (size_t i = 0; i < keys.size(); ++i) keys[i] = static_cast<int>(i);
                Entries e(keys);
                auto expected = e.pairs();
                std::rotate(expected.begin(), expected.begin() + l, expected.end());
                // The lengths are passed as the total and then the left block. With l = 2 and r =
                // 3, 0 1 2 3 4 becomes 2 3 4 0 1.
                zpy_sort::rotateBlocks(e.arrays(), swap.arrays(), swapSize, l + r, l);
                ASSERT_EQ(e.pairs(), expected) << "l=" << l << " r=" << r << " swap=" << swapSize;
            }
        }
    }
}

TEST(SortStages, FindFirstNotBelowIsLowerBound) {
    std::mt19937 rng(1);
    for (size_t n = 1; n <= 70; ++n) {
        std::vector<int> run(n);
        for (int &k : run) k = static_cast<int>(rng() % 12);
        std::sort(run.begin(), run.end());
        // The run doubles as its own companion array, as this test looks at nothing but the
        // returned index.
        A a{run.data(), nullptr, run.data()};
        // Keys lie in 0 to 11, so the probes reach past both ends: -1 must give 0, and 12 and 13
        // must give n. In 0 2 2 5, probe 2 gives 1, the first of the equal keys.
        for (int probe = -1; probe <= 13; ++probe) {
            size_t expected = std::lower_bound(run.begin(), run.end(), probe) - run.begin();
            ASSERT_EQ(zpy_sort::findFirstNotBelow(a, zpy_sort::Entry<A>{probe, 0, 0}, n), expected)
                << n << " " << probe;
        }
    }
}

TEST(SortStages, ParityMergeIsStable) {
    std::mt19937 rng(2);
    Swap dst;
    for (size_t left = 1; left <= 48; ++left) {
        // Just run lengths that differ by at most one are tried; left = 1 yields a right length of
        // 0, which is skipped below.
        for (size_t right : {left - 1, left, left + 1}) {
            if (right == 0) continue;
            for (int range : {3, 1000}) {
                for (int round = 0; round < 20; ++round) {
                    Entries e(twoRuns(left, right, rng, range));
                    // A longer left run must not start after the right run's end.
                    if (right < left && e.keys[0] > e.keys.back()) continue;
                    zpy_sort::parityMerge(dst.arrays(), e.arrays(), left, right);
                    Entries out(std::vector<int>(dst.keys, dst.keys + left + right));
                    // The constructor numbered the positions afresh, so they are replaced with
                    // those the merge wrote.
                    out.pos.assign(dst.pos, dst.pos + left + right);
                    // The reference is computed from e after the merge, so this check relies on
                    // the source runs being left unchanged.
                    ASSERT_EQ(out.pairs(), stableMerged(e, left)) << left << "+" << right;
                }
            }
        }
    }
}

TEST(SortStages, TwoSidedMergeIsStable) {
    std::mt19937 rng(3);
    Swap dst;
    for (int round = 0; round < 4000; ++round) {
        size_t left = 1 + rng() % 200;
        // Every third round picks nearly equal lengths, left - 1 to left + 1; the others are
        // independent. With left = 1 this can give 0, which the next line skips.
        size_t right = round % 3 == 0 ? left + rng() % 3 - 1 : 1 + rng() % 200;
        if (right == 0 || left + right > kSwapSize) continue;
        Entries e(twoRuns(left, right, rng, round % 2 ? 5 : 100000));
        zpy_sort::twoSidedMerge(dst.arrays(), e.arrays(), left, right);
        Entries out(std::vector<int>(dst.keys, dst.keys + left + right));
        out.pos.assign(dst.pos, dst.pos + left + right);
        ASSERT_EQ(out.pairs(), stableMerged(e, left)) << left << "+" << right;
    }
}

TEST(SortStages, InPlaceMergesAreStable) {
    std::mt19937 rng(4);
    Swap swap;
    for (int round = 0; round < 3000; ++round) {
        size_t left = 1 + rng() % 600;
        // The run drawn here has at most 512 entries, while the other can reach 600. It is the
        // second run for backwardMerge and the first for forwardMerge.
        size_t right = 1 + rng() % 512;
        int range = round % 2 ? 7 : 100000;
        {
            Entries e(twoRuns(left, right, rng, range));
            auto expected = stableMerged(e, left);
            zpy_sort::backwardMerge(e.arrays(), swap.arrays(), kSwapSize, left + right, left);
            ASSERT_EQ(e.pairs(), expected) << "backward " << left << "+" << right;
        }
        {
            // The lengths trade places, so the shorter-bounded run now comes first and its length
            // is the last argument of forwardMerge.
            Entries e(twoRuns(right, left, rng, range));
            auto expected = stableMerged(e, right);
            zpy_sort::forwardMerge(e.arrays(), swap.arrays(), left + right, right);
            ASSERT_EQ(e.pairs(), expected) << "forward " << right << "+" << left;
        }
    }
}

TEST(SortStages, RotationMergeIsStableForAnySwapSize) {
    std::mt19937 rng(5);
    Swap swap;
    for (int round = 0; round < 1500; ++round) {
        // 4 ... 512; the kernels always pass 512, smaller sizes reach the deeper split paths.
        size_t swapSize = size_t(4) << (rng() % 8);
        size_t left = 2 + rng() % 1500;
        // Every fourth round uses a right run of at most 40 entries, which gives mostly lopsided
        // merges.
        size_t right = 1 + rng() % (round % 4 == 0 ? 40 : 1500);
        Entries e(twoRuns(left, right, rng, round % 3 ? 50 : 1000000));
        // Must be taken before the merge, which overwrites e.
        auto expected = stableMerged(e, left);
        zpy_sort::rotationMerge(e.arrays(), swap.arrays(), swapSize, left, right);
        ASSERT_EQ(e.pairs(), expected)
            << "round " << round << ": " << left << "+" << right << " swap " << swapSize;
    }
}

TEST(SortStages, PresortFinishesOnlyWhollyDescendingInput) {
    Swap swap;
    // None of these sizes is a multiple of 32, so there is always a partial block at the end.
    for (size_t n : {97, 100, 1000, 1003}) {
        std::vector<int> keys(n);
        for (size_t i = 0; i < n; ++i) keys[i] = static_cast<int>(n - i);
        Entries e(keys);
        EXPECT_TRUE(zpy_sort::presortBlocks(e.arrays(), swap.arrays(), n)) << n;
        EXPECT_TRUE(std::is_sorted(e.keys.begin(), e.keys.end()));

        // For n = 100, positions 49 and 50 both become 51. Reversing the whole array would swap
        // these equal keys, so the routine must not report it as finished.
        keys[n / 2] = keys[n / 2 - 1];  // one tie breaks the strict descent
        Entries tied(keys);
        EXPECT_FALSE(zpy_sort::presortBlocks(tied.arrays(), swap.arrays(), n)) << n;

        // An ordered first block, then a strict descent to the end: reversed, but not finished.
        for (size_t i = 0; i < n; ++i) keys[i] = static_cast<int>(i < 8 ? i : 10 * n - i);
        Entries late(keys);
        EXPECT_FALSE(zpy_sort::presortBlocks(late.arrays(), swap.arrays(), n)) << n;
    }
}

TEST(SortStages, QuadMergePassRunLengths) {
    Swap swap;
    std::mt19937 rng(6);
    // Each pair is a size and the run length the pass must return for it. The expected run grows
    // fourfold at 128 and again at 512, and it may exceed n, which means the whole array is one
    // sorted run.
    for (auto [n, run] : {std::pair<size_t, size_t>{97, 64},
                          {127, 64},
                          {128, 256},
                          {511, 256},
                          {512, 1024},
                          {5000, 1024}}) {
        std::vector<int> keys(n);
        for (int &k : keys) k = static_cast<int>(rng() % 100);
        Entries e(keys);
        // Presorting must come first because the merge pass builds on the blocks it leaves. False
        // means that the array still needs merging.
        ASSERT_FALSE(zpy_sort::presortBlocks(e.arrays(), swap.arrays(), n));
        EXPECT_EQ(zpy_sort::quadMergePass(e.arrays(), swap.arrays(), n), run) << n;
        for (size_t p = 0; p < n; p += run) {
            // The last run may be short: with n = 5000 and runs of 1024, the one at 4096 has 904
            // entries.
            auto end = e.keys.begin() + std::min(n, p + run);
            EXPECT_TRUE(std::is_sorted(e.keys.begin() + p, end)) << n << " run at " << p;
        }
    }
}

}  // namespace
