// Speed of the sort kernels against std::stable_sort on a vector of (key, companion) records.
//
// For each key kind, size and input shape the program sorts several inputs of that shape, each
// freshly generated (so that no branch predictor learns one input by heart), with the kernel and
// with std::stable_sort, and prints the median time per element of each and their ratio
// std / kernel (above 1: the kernel is faster).
//
// Usage: sort_bench [max_size]   (default 10000000; sizes are 10^3, 10^5 and 10^7)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "sort/sort.h"

namespace {

using Clock = std::chrono::steady_clock;

enum class Shape { Random, Ascending, Descending, NearlySorted, FewSwaps };

const char *shapeName(Shape s) {
    switch (s) {
        case Shape::Random:
            return "random";
        case Shape::Ascending:
            return "ascending";
        case Shape::Descending:
            return "descending";
        case Shape::NearlySorted:
            return "near (0.1%)";
        default:
            return "near (1%)";
    }
}

// Key values in [0, n): random ones repeat now and then, like the columns of merged rows.
// The nearly sorted shapes are ascending with 0.1% or 1% of the entries swapped at random.
std::vector<int64_t> makeValues(Shape s, size_t n, std::mt19937_64 &rng) {
    std::vector<int64_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        switch (s) {
            case Shape::Random:
                v[i] = static_cast<int64_t>(rng() % n);
                break;
            case Shape::Descending:
                v[i] = static_cast<int64_t>(n - i);
                break;
            default:
                v[i] = static_cast<int64_t>(i);
                break;
        }
    }
    size_t swaps = s == Shape::NearlySorted ? n / 2000 + 1 : s == Shape::FewSwaps ? n / 200 : 0;
    for (size_t k = 0; k < swaps; ++k) std::swap(v[rng() % n], v[rng() % n]);
    return v;
}

double seconds(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double median(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

var_s makeVar(uint64_t number) {
    var_s v{};
    v.low = static_cast<uint32_t>(number);
    v.high = static_cast<uint16_t>(number >> 32);
    return v;
}

enum class Kind { Int, Var, IntInt, VarVar };

const char *kindName(Kind k) {
    switch (k) {
        case Kind::Int:
            return "Int_Dbl";
        case Kind::Var:
            return "Var_Dbl";
        case Kind::IntInt:
            return "IntInt_Dbl";
        default:
            return "VarVar_Dbl";
    }
}

template <class Key>
struct Rec1 {
    Key k;
    double v;
};

template <class Key>
struct Rec2 {
    Key a, b;
    double v;
};

uint64_t number(const var_s *v) {
    return zpy_var_number(v);
}
int number(int k) {
    return k;
}

// One input in both layouts: parallel arrays for the kernel, records for std::stable_sort.
// Variable records are laid out in input order, as a term list would hold them.
struct Input {
    std::vector<var_s> recs1, recs2;
    std::vector<int> i1, i2;
    std::vector<var_s *> p1, p2;
    std::vector<double> vals;

    void build(Kind kind, Shape shape, size_t n, std::mt19937_64 &rng) {
        std::vector<int64_t> a = makeValues(shape, n, rng), b;
        bool pair = kind == Kind::IntInt || kind == Kind::VarVar;
        if (pair) {
            // First keys from a coarse range so that they tie and the second keys decide.
            b = shape == Shape::Random ? makeValues(shape, n, rng) : a;
            for (size_t i = 0; i < n; ++i) {
                int64_t first = a[i] / 4, second = shape == Shape::Random ? b[i] : a[i] % 4;
                a[i] = first, b[i] = second;
            }
        }
        vals.resize(n);
        for (size_t i = 0; i < n; ++i) vals[i] = static_cast<double>(i);
        if (kind == Kind::Int || kind == Kind::IntInt) {
            i1.assign(a.begin(), a.end());
            if (pair) i2.assign(b.begin(), b.end());
        } else {
            recs1.resize(n), p1.resize(n);
            for (size_t i = 0; i < n; ++i) recs1[i] = makeVar(a[i]), p1[i] = &recs1[i];
            if (pair) {
                recs2.resize(n), p2.resize(n);
                for (size_t i = 0; i < n; ++i) recs2[i] = makeVar(b[i]), p2[i] = &recs2[i];
            }
        }
    }
};

template <class Key>
double timeStdSingle(const std::vector<Key> &keys, const std::vector<double> &vals) {
    std::vector<Rec1<Key>> r(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) r[i] = {keys[i], vals[i]};
    auto t0 = Clock::now();
    std::stable_sort(r.begin(), r.end(), [](const Rec1<Key> &x, const Rec1<Key> &y) {
        return number(x.k) < number(y.k);
    });
    return seconds(t0);
}

template <class Key>
double timeStdPair(const std::vector<Key> &k1, const std::vector<Key> &k2,
                   const std::vector<double> &vals) {
    std::vector<Rec2<Key>> r(k1.size());
    for (size_t i = 0; i < k1.size(); ++i) r[i] = {k1[i], k2[i], vals[i]};
    auto t0 = Clock::now();
    std::stable_sort(r.begin(), r.end(), [](const Rec2<Key> &x, const Rec2<Key> &y) {
        auto xa = number(x.a), ya = number(y.a);
        return xa < ya || (xa == ya && number(x.b) < number(y.b));
    });
    return seconds(t0);
}

// Sorts the input with the kernel (on copies of its arrays) and returns the seconds taken.
double timeKernel(Kind kind, Input &in) {
    size_t n = in.vals.size();
    std::vector<double> v = in.vals;
    if (kind == Kind::Int || kind == Kind::IntInt) {
        std::vector<int> k1 = in.i1, k2 = in.i2;
        auto t0 = Clock::now();
        if (kind == Kind::Int) {
            zpy_Sort_Int_Dbl(k1.data(), v.data(), n);
        } else {
            zpy_LexSort_IntInt_Dbl(k1.data(), k2.data(), v.data(), n);
        }
        return seconds(t0);
    }
    std::vector<var_s *> k1 = in.p1, k2 = in.p2;
    auto t0 = Clock::now();
    if (kind == Kind::Var) {
        zpy_Sort_Var_Dbl(k1.data(), v.data(), n);
    } else {
        zpy_LexSort_VarVar_Dbl(k1.data(), k2.data(), v.data(), n);
    }
    return seconds(t0);
}

double timeStd(Kind kind, const Input &in) {
    switch (kind) {
        case Kind::Int:
            return timeStdSingle(in.i1, in.vals);
        case Kind::Var:
            return timeStdSingle(in.p1, in.vals);
        case Kind::IntInt:
            return timeStdPair(in.i1, in.i2, in.vals);
        default:
            return timeStdPair(in.p1, in.p2, in.vals);
    }
}

}  // namespace

int main(int argc, char **argv) {
    const size_t maxSize = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000000;
    std::mt19937_64 rng(42);
    std::printf("%-11s %9s  %-12s %11s %11s %9s\n", "kernel", "n", "input", "kernel/el", "std/el",
                "std/kern");
    for (size_t n : {size_t(1000), size_t(100000), size_t(10000000)}) {
        if (n > maxSize) break;
        const int runs = n <= 1000 ? 301 : n <= 100000 ? 21 : 3;
        for (Kind kind : {Kind::Int, Kind::Var, Kind::IntInt, Kind::VarVar}) {
            for (Shape shape : {Shape::Random, Shape::Ascending, Shape::Descending,
                                Shape::NearlySorted, Shape::FewSwaps}) {
                std::vector<double> tk, ts;
                Input in;
                for (int r = 0; r < runs; ++r) {
                    in.build(kind, shape, n, rng);
                    tk.push_back(timeKernel(kind, in));
                    ts.push_back(timeStd(kind, in));
                }
                double k = median(tk), s = median(ts);
                std::printf("%-11s %9zu  %-12s %8.2f ns %8.2f ns %8.2fx\n", kindName(kind), n,
                            shapeName(shape), 1e9 * k / n, 1e9 * s / n, s / k);
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
