// The C++ floor of benchmarks/arrays_build.py: the rows of A x <= b handed to the library
// straight from compressed arrays, for a dense n x n A and a sparse m x m A with about nnz
// entries at random positions.
//
//   arrays_floor [n_dense=1000] [m_sparse=100000] [nnz=1000000] [repeats=3]
//
// Prints, per case, the best time of the row call (ZLVOaddrows64) after the columns exist,
// which is what the Python build must at least spend handing the same rows over.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "zlvo.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Rows {
    int nrows = 0, ncols = 0;
    std::vector<int64_t> start;
    std::vector<int> col;
    std::vector<double> val;
};

Rows dense(int n, std::mt19937_64 &rng) {
    std::normal_distribution<double> d;
    Rows r;
    r.nrows = r.ncols = n;
    for (int i = 0; i < n; ++i) {
        r.start.push_back(int64_t(r.col.size()));
        for (int j = 0; j < n; ++j) {
            r.col.push_back(j);
            r.val.push_back(d(rng));
        }
    }
    r.start.push_back(int64_t(r.col.size()));
    return r;
}

// Random positions, duplicates merged, columns sorted within a row (as SciPy's csr holds them).
Rows sparse(int m, int64_t nnz, std::mt19937_64 &rng) {
    std::uniform_int_distribution<int> pos(0, m - 1);
    std::normal_distribution<double> d;
    std::vector<std::vector<int>> cols(static_cast<size_t>(m));
    for (int64_t k = 0; k < nnz; ++k) cols[size_t(pos(rng))].push_back(pos(rng));
    Rows r;
    r.nrows = r.ncols = m;
    for (auto &c : cols) {
        std::sort(c.begin(), c.end());
        c.erase(std::unique(c.begin(), c.end()), c.end());
        r.start.push_back(int64_t(r.col.size()));
        for (int j : c) {
            r.col.push_back(j);
            r.val.push_back(d(rng));
        }
    }
    r.start.push_back(int64_t(r.col.size()));
    return r;
}

double addRows(const Rows &r) {
    ZLVOprob p = nullptr;
    ZLVOcreateprob(&p);
    ZLVOsetintcontrol(p, ZLVO_OUTPUTDETAIL, 0);
    ZLVOloadlp(p, "floor", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
               nullptr, nullptr, nullptr);
    std::vector<double> zero(size_t(r.ncols), 0.0), inf(size_t(r.ncols), ZLVO_INFINITY);
    ZLVOaddcols64(p, r.ncols, 0, zero.data(), nullptr, nullptr, nullptr, zero.data(), inf.data());
    std::vector<char> type(size_t(r.nrows), 'L');
    std::vector<double> rhs(size_t(r.nrows), 1.0);
    auto t0 = Clock::now();
    int rc = ZLVOaddrows64(p, r.nrows, int64_t(r.col.size()), type.data(), rhs.data(), nullptr,
                           r.start.data(), r.col.data(), r.val.data());
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (rc != 0) std::fprintf(stderr, "ZLVOaddrows64 failed with %d\n", rc);
    ZLVOdestroyprob(p);
    return s;
}

}  // namespace

int main(int argc, char **argv) {
    int n = argc > 1 ? std::atoi(argv[1]) : 1000;
    int m = argc > 2 ? std::atoi(argv[2]) : 100000;
    int64_t nnz = argc > 3 ? std::atoll(argv[3]) : 1000000;
    int repeats = argc > 4 ? std::atoi(argv[4]) : 3;
    std::mt19937_64 rng(1);
    ZLVOinit(nullptr);
    Rows cases[] = {dense(n, rng), sparse(m, nnz, rng)};
    const char *names[] = {"dense", "sparse"};
    for (int c = 0; c < 2; ++c) {
        double best = 1e300;
        for (int k = 0; k < repeats; ++k) best = std::min(best, addRows(cases[c]));
        std::printf("%s %d %lld %.6f\n", names[c], cases[c].nrows,
                    static_cast<long long>(cases[c].col.size()), best);
    }
    ZLVOfree();
    return 0;
}
