// The six sort kernels against std::stable_sort: order, stability and key/companion pairing over
// sizes around every stage threshold and a range of input patterns, plus key-order edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "sort_test_support.h"

using namespace sorttest;

namespace {

// The integer value of each enumerator indexes the name table in patternName, so a new shape needs
// its name at the same place there. It also needs an entry in kPatterns, since the size and
// pattern test runs just the shapes listed in that table.
enum class Pattern {
    RandomDuplicates,
    RandomDistinct,
    Ascending,
    StrictlyDescending,
    DescendingTies,
    AllEqual,
    Sawtooth,
    OrganPipe,
    NearlySorted,
};

const char *patternName(Pattern p) {
    static const char *names[] = {
        "random with duplicates", "random distinct", "ascending", "strictly descending",
        "descending with ties",   "all equal",       "sawtooth",  "organ pipe",
        "nearly sorted"};
    return names[static_cast<int>(p)];
}

// Builds n key values centred near zero, so both signs occur except where all are equal. Variable
// keys need values inside (-2^19, 2^19); at n = 1000000 the descending ties run from 166667 to
// -166666, which fits.
std::vector<int64_t> makeValues(Pattern p, size_t n, std::mt19937_64 &rng) {
    std::vector<int64_t> values(n);
    const int64_t half = static_cast<int64_t>(n / 2);
    for (size_t i = 0; i < n; ++i) {
        const int64_t x = static_cast<int64_t>(i);
        switch (p) {
            case Pattern::RandomDuplicates:
                // About eight entries share each value. Adding 2 keeps the modulus at two or more
                // for small n; n = 1000 gives 127 values, from -62 to 64.
                values[i] =
                    static_cast<int64_t>(rng() % (n / 8 + 2)) - static_cast<int64_t>(n / 16);
                break;
            case Pattern::RandomDistinct:
            case Pattern::Ascending:
            case Pattern::NearlySorted:
                // These three shapes start as the same distinct rising sequence; the shuffle or
                // the few swaps after the loop tell them apart.
                values[i] = x - half;
                break;
            case Pattern::StrictlyDescending:
                values[i] = half - x;
                break;
            case Pattern::DescendingTies:
                // n - x stays positive, so the division never crosses zero, where truncation would
                // make a longer group of ties. For n = 10 the values are 2 2 1 1 1 0 0 0 -1 -1.
                values[i] = (static_cast<int64_t>(n) - x) / 3 - half / 3;
                break;
            case Pattern::AllEqual:
                values[i] = 7;
                break;
            case Pattern::Sawtooth:
                // Rises of 37 entries do not line up with blocks of 8 or 32, so the drops fall at
                // varying places inside them.
                values[i] = x % 37 - 18;
                break;
            case Pattern::OrganPipe:
                // Rises to the middle and falls again, so each value ties with its mirror image: n
                // = 6 gives -1 0 1 1 0 -1.
                values[i] = std::min(x, static_cast<int64_t>(n) - 1 - x) - half / 2;
                break;
        }
    }
    if (p == Pattern::RandomDistinct) std::shuffle(values.begin(), values.end(), rng);
    if (p == Pattern::NearlySorted && n > 1) {
        // One swap per hundred entries plus one, so n = 100 moves at most four entries. The n > 1
        // guard also keeps n = 0 from reaching the modulus.
        for (size_t s = 0; s < n / 100 + 1; ++s) std::swap(values[rng() % n], values[rng() % n]);
    }
    return values;
}

const size_t kSizes[] = {0,   1,   2,    3,    4,    5,    7,    8,    15,   16,    23,  24,
                         31,  32,  33,   95,   96,   97,   127,  128,  255,  256,   257, 511,
                         512, 513, 1023, 1024, 1025, 1536, 1537, 5000, 9000, 100000};

const Pattern kPatterns[] = {
    Pattern::RandomDuplicates,   Pattern::RandomDistinct, Pattern::Ascending,
    Pattern::StrictlyDescending, Pattern::DescendingTies, Pattern::AllEqual,
    Pattern::Sawtooth,           Pattern::OrganPipe,      Pattern::NearlySorted};

// The fixture holds no state and just carries the kernel type; each test makes its own Input.
template <class K>
class SortKernel : public ::testing::Test {};

using Kernels =
    ::testing::Types<SortIntDbl, SortVarDbl, SortVarPtr, LexIntIntDbl, LexVarVarDbl, LexVarVarPtr>;

struct KernelNames {
    template <class K>
    static std::string GetName(int) {
        return K::kName;
    }
};

TYPED_TEST_SUITE(SortKernel, Kernels, KernelNames);

TYPED_TEST(SortKernel, MatchesStableSortOverSizesAndPatterns) {
    // One generator with a fixed seed feeds the whole test, so failures repeat. Adding or
    // reordering sizes or patterns changes the random inputs that follow.
    std::mt19937_64 rng(12345);
    Input<TypeParam> in;
    for (size_t n : kSizes) {
        for (Pattern p : kPatterns) {
            // The same Input can be rebuilt for each case because build resets all its arrays and
            // sortAndCheck sorts copies.
            in.build(makeValues(p, n, rng));
            ASSERT_EQ(sortAndCheck(in), "") << "n = " << n << ", pattern: " << patternName(p);
        }
    }
    // A million entries: many levels of in-place rotation merges, with ties across every join.
    for (Pattern p : {Pattern::RandomDuplicates, Pattern::DescendingTies}) {
        in.build(makeValues(p, 1000000, rng));
        ASSERT_EQ(sortAndCheck(in), "") << "n = 1000000, pattern: " << patternName(p);
    }
}

// Inputs stitched from stretches of different shapes, so that strictly descending stretches
// start and end at arbitrary places relative to the 8- and 32-entry blocks, and ties interrupt
// them.
TYPED_TEST(SortKernel, MatchesStableSortOnMixedStretches) {
    std::mt19937_64 rng(777);
    Input<TypeParam> in;
    for (int round = 0; round < 300; ++round) {
        // The first 100 rounds stay below 200 entries, where 0 is possible; the others go up to
        // 3999.
        size_t n = round < 100 ? rng() % 200 : rng() % 4000;
        std::vector<int64_t> values;
        while (values.size() < n) {
            size_t len = 1 + rng() % 150;
            int64_t base = static_cast<int64_t>(rng() % 2000) - 1000;
            int kind = static_cast<int>(rng() % 5);
            // Stopping at n cuts the last stretch short, so values ends with exactly n entries.
            for (size_t i = 0; i < len && values.size() < n; ++i) {
                int64_t x = static_cast<int64_t>(i);
                switch (kind) {
                    case 0:
                        values.push_back(base + x);
                        break;
                    case 1:
                        values.push_back(base - x);
                        break;
                    case 2:
                        // Now and then an entry is raised by one, which makes it equal to its
                        // predecessor unless that was raised too. From base 10 with the third
                        // entry raised: 10 9 9 7.
                        values.push_back(base - x + (rng() % 16 == 0 ? 1 : 0));
                        break;
                    case 3:
                        values.push_back(base);
                        break;
                    default:
                        values.push_back(base + static_cast<int64_t>(rng() % 20));
                        break;
                }
            }
        }
        in.build(values);
        ASSERT_EQ(sortAndCheck(in), "") << "round " << round << ", n = " << n;
    }
}

// A strictly descending array is finished by one reversal; one pair of equal neighbours anywhere
// breaks the descent, and the two equal keys must keep their input order.
TYPED_TEST(SortKernel, DescendingWithOneTie) {
    Input<TypeParam> in;
    // The ties sit at both ends of the array and on either side of block edges; 998 is the last
    // position that still has a right neighbour.
    for (size_t tie : {0, 1, 7, 8, 31, 32, 500, 997, 998}) {
        std::vector<int64_t> values(1000);
        for (size_t i = 0; i < values.size(); ++i) values[i] = 1000 - static_cast<int64_t>(i);
        // Raising everything after the tie by one closes a single gap: for tie = 7, positions 7
        // and 8 both hold 993 and the rest still descends strictly.
        for (size_t i = tie + 1; i < values.size(); ++i) values[i] += 1;
        in.build(values);
        ASSERT_EQ(sortAndCheck(in), "") << "tie after position " << tie;
    }
}

TEST(SortKeys, IntegerKeysAreSigned) {
    // An unsigned comparison would put -1 and the minimum after the maximum.
    int keys[] = {1, -1, 0, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
    double values[] = {0, 1, 2, 3, 4};
    zpy_Sort_Int_Dbl(keys, values, 5);
    EXPECT_EQ(std::vector<int>(keys, keys + 5),
              (std::vector<int>{std::numeric_limits<int>::min(), -1, 0, 1,
                                std::numeric_limits<int>::max()}));
    EXPECT_EQ(std::vector<double>(values, values + 5), (std::vector<double>{3, 1, 2, 0, 4}));
}

TEST(SortKeys, VariablesOrderByHighThenLowPart) {
    // Record 1 has the largest low part but high part 0, so it must sort before record 0, whose
    // high part is 1. The values with the top bit set, in either part, would move to the front if
    // compared as signed.
    var_s recs[] = {makeVar((uint64_t(1) << 32) | 0),
                    makeVar(0xFFFFFFFFu),
                    makeVar((uint64_t(2) << 32) | 5),
                    makeVar(5),
                    makeVar(0xFFFFFFFFu),
                    makeVar(uint64_t(0xFFFF) << 32)};
    var_s *keys[6];
    void *values[6];
    // The companions are made-up, distinct, non-null pointer values that serve as markers and must
    // not be dereferenced.
    for (int i = 0; i < 6; ++i) keys[i] = &recs[i], values[i] = positionPtr(i);
    zpy_Sort_Var_Ptr(keys, values, 6);
    // Records 1 and 4 share a number and keep their input order.
    const int expected[] = {3, 1, 4, 0, 2, 5};
    for (int i = 0; i < 6; ++i) {
        // Comparing addresses tells records 1 and 4 apart although their numbers are equal.
        EXPECT_EQ(keys[i], &recs[expected[i]]) << i;
        EXPECT_EQ(values[i], positionPtr(expected[i])) << i;
    }
}

TEST(SortKeys, PairsCompareLexicographically) {
    // Entries 2 and 5 are both (3, 2), so the companions also show that a full tie keeps input
    // order.
    int first[] = {4, 3, 3, 3, -1, 3};
    int second[] = {1, 9, 2, 1, 5, 2};
    double values[] = {0, 1, 2, 3, 4, 5};
    zpy_LexSort_IntInt_Dbl(first, second, values, 6);
    EXPECT_EQ(std::vector<int>(first, first + 6), (std::vector<int>{-1, 3, 3, 3, 3, 4}));
    EXPECT_EQ(std::vector<int>(second, second + 6), (std::vector<int>{5, 1, 2, 2, 9, 1}));
    EXPECT_EQ(std::vector<double>(values, values + 6), (std::vector<double>{4, 3, 2, 5, 1, 0}));

    // The two first keys with number 3 are separate records, so the tie must be found by number;
    // ordering by address would leave the input unchanged.
    var_s recs[] = {makeVar(4), makeVar(1), makeVar(3), makeVar(9), makeVar(3), makeVar(2)};
    var_s *vfirst[] = {&recs[0], &recs[2], &recs[4]};   // 4, 3, 3
    var_s *vsecond[] = {&recs[1], &recs[3], &recs[5]};  // 1, 9, 2
    double vvalues[] = {0, 1, 2};
    zpy_LexSort_VarVar_Dbl(vfirst, vsecond, vvalues, 3);
    EXPECT_EQ(std::vector<double>(vvalues, vvalues + 3), (std::vector<double>{2, 1, 0}));
}

// Companions are copied, never looked at: special doubles keep their bits and do not disturb the
// order, at every stage.
TEST(SortKeys, SpecialCompanionDoublesMoveBitForBit) {
    const double inf = std::numeric_limits<double>::infinity();
    uint64_t payloadBits = 0x7FF4000000000123ull;
    double payloadNaN;
    // Copying the bytes gives exactly this bit pattern; assigning the integer would convert it to
    // an ordinary number.
    std::memcpy(&payloadNaN, &payloadBits, sizeof payloadNaN);
    const double specials[] = {std::nan(""), -0.0, inf, -inf, payloadNaN, 0.0};
    for (size_t n : {6, 50, 97, 3000}) {
        std::vector<int> keys(n);
        std::vector<double> values(n);
        for (size_t i = 0; i < n; ++i) {
            // 7919 is prime and divides none of these sizes, so the keys are a permutation of 0 to
            // n - 1: n = 6 gives 0 5 4 3 2 1. The check that keys[i] equals i and the lookup of a
            // unique source both depend on this.
            keys[i] = static_cast<int>((i * 7919) % n);
            values[i] = specials[i % 6];
        }
        std::vector<int> keysIn = keys;
        std::vector<double> valuesIn = values;
        zpy_Sort_Int_Dbl(keys.data(), values.data(), n);
        for (size_t i = 0; i < n; ++i) {
            ASSERT_EQ(keys[i], static_cast<int>(i));
            size_t src = std::find(keysIn.begin(), keysIn.end(), keys[i]) - keysIn.begin();
            // Compared as bytes because a NaN is unequal to itself and -0.0 equals 0.0 under ==.
            ASSERT_EQ(std::memcmp(&values[i], &valuesIn[src], sizeof(double)), 0) << n << " " << i;
        }
    }
}

}  // namespace
