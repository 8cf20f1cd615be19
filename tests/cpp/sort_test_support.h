// Shared helpers of the sort tests: the six kernels behind one interface, and a reference result
// computed with std::stable_sort and a key order written out independently of the kernels.
#pragma once

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <type_traits>
#include <vector>

#include "sort/sort.h"

namespace sorttest {

inline var_s makeVar(uint64_t number) {
    var_s v{};
    v.low = static_cast<uint32_t>(number);
    v.high = static_cast<uint16_t>(number >> 32);
    return v;
}

// Key values of the test patterns lie in (-2^19, 2^19). Variable keys map them monotonically
// onto 48-bit numbers that use the high part and both extremes of the low part.
constexpr int64_t kValueBias = int64_t(1) << 19;

inline uint64_t varNumber(int64_t value) {
    uint64_t u = static_cast<uint64_t>(value + kValueBias);
    return ((u >> 4) << 32) | ((u & 15) * 0x11111111u);
}

// Companions record the input position of each entry.
inline void *positionPtr(size_t i) {
    return reinterpret_cast<void *>((uintptr_t(i) + 1) * 8);
}

template <class KeyT, class ValT, bool Pair>
struct KernelBase {
    using Key = KeyT;
    using Val = ValT;
    static constexpr bool kPair = Pair;

    static Val position(size_t i) {
        if constexpr (std::is_same_v<Val, double>) {
            return static_cast<double>(i);
        } else {
            return positionPtr(i);
        }
    }
};

struct SortIntDbl : KernelBase<int, double, false> {
    static constexpr const char *kName = "Sort_Int_Dbl";
    static void sort(int *k, int *, double *v, size_t n) { zpy_Sort_Int_Dbl(k, v, n); }
};
struct SortVarDbl : KernelBase<var_s *, double, false> {
    static constexpr const char *kName = "Sort_Var_Dbl";
    static void sort(var_s **k, var_s **, double *v, size_t n) { zpy_Sort_Var_Dbl(k, v, n); }
};
struct SortVarPtr : KernelBase<var_s *, void *, false> {
    static constexpr const char *kName = "Sort_Var_Ptr";
    static void sort(var_s **k, var_s **, void **v, size_t n) { zpy_Sort_Var_Ptr(k, v, n); }
};
struct LexIntIntDbl : KernelBase<int, double, true> {
    static constexpr const char *kName = "LexSort_IntInt_Dbl";
    static void sort(int *k1, int *k2, double *v, size_t n) {
        zpy_LexSort_IntInt_Dbl(k1, k2, v, n);
    }
};
struct LexVarVarDbl : KernelBase<var_s *, double, true> {
    static constexpr const char *kName = "LexSort_VarVar_Dbl";
    static void sort(var_s **k1, var_s **k2, double *v, size_t n) {
        zpy_LexSort_VarVar_Dbl(k1, k2, v, n);
    }
};
struct LexVarVarPtr : KernelBase<var_s *, void *, true> {
    static constexpr const char *kName = "LexSort_VarVar_Ptr";
    static void sort(var_s **k1, var_s **k2, void **v, size_t n) {
        zpy_LexSort_VarVar_Ptr(k1, k2, v, n);
    }
};

// One input for kernel K: its key arrays (k2 empty for single-key kernels), companions giving
// the input position, and the variable records the keys point to (one record per key, so equal
// numbers come from distinct records).
template <class K>
struct Input {
    std::vector<typename K::Key> k1, k2;
    std::vector<typename K::Val> v;
    std::vector<var_s> records;

    size_t size() const { return v.size(); }

    // Builds entries from key values. A pair kernel splits each value into (value div 3,
    // value mod 3 - 1), which keeps the order of the values and makes first keys tie often.
    void build(const std::vector<int64_t> &values) {
        size_t n = values.size();
        k1.assign(n, typename K::Key());
        k2.assign(K::kPair ? n : 0, typename K::Key());
        v.resize(n);
        records.assign(K::kPair ? 2 * n : n, var_s{});
        for (size_t i = 0; i < n; ++i) {
            v[i] = K::position(i);
            if constexpr (K::kPair) {
                int64_t q = values[i] / 3, r = values[i] % 3;
                if (r < 0) r += 3, q -= 1;
                setKey(k1[i], 2 * i, q);
                setKey(k2[i], 2 * i + 1, r - 1);
            } else {
                setKey(k1[i], i, values[i]);
            }
        }
    }

    void setKey(typename K::Key &key, size_t record, int64_t value) {
        if constexpr (std::is_same_v<typename K::Key, int>) {
            key = static_cast<int>(value);
        } else {
            records[record] = makeVar(varNumber(value));
            key = &records[record];
        }
    }

    // The key order written out on its own: integers compare as signed values, variables by
    // their high part and then their low part, pairs by the first key and then the second.
    static int64_t rank(typename K::Key key) {
        if constexpr (std::is_same_v<typename K::Key, int>) {
            return key;
        } else {
            return static_cast<int64_t>(key->high) * (int64_t(1) << 32) + key->low;
        }
    }

    // The input positions in stably sorted order.
    std::vector<size_t> expectedOrder() const {
        std::vector<std::pair<int64_t, int64_t>> ranks(size());
        for (size_t i = 0; i < size(); ++i) {
            ranks[i] = {rank(k1[i]), K::kPair ? rank(k2[i]) : 0};
        }
        std::vector<size_t> idx(size());
        std::iota(idx.begin(), idx.end(), size_t(0));
        std::stable_sort(idx.begin(), idx.end(),
                         [&](size_t a, size_t b) { return ranks[a] < ranks[b]; });
        return idx;
    }
};

// Sorts a copy of `in` with the kernel and compares it entry by entry with the stable order: the
// keys (the very same records for variable keys) and the companion that names the input position
// must both match. Returns an empty string on success, else a description of the first mismatch.
template <class K>
std::string sortAndCheck(const Input<K> &in) {
    auto k1 = in.k1, k2 = in.k2;
    auto v = in.v;
    K::sort(k1.data(), K::kPair ? k2.data() : nullptr, v.data(), in.size());
    std::vector<size_t> order = in.expectedOrder();
    for (size_t i = 0; i < in.size(); ++i) {
        size_t src = order[i];
        bool ok = k1[i] == in.k1[src] && v[i] == in.v[src];
        if constexpr (K::kPair) ok = ok && k2[i] == in.k2[src];
        if (!ok) return "first mismatch at output position " + std::to_string(i);
    }
    return "";
}

}  // namespace sorttest
