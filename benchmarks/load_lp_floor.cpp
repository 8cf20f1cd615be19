// The C++ floor of loading a whole LP from arrays: the arrays of the sparse LP that
// benchmarks/load_lp.py hands to problem.loadLP, handed to the library's loader directly.
//
//   load_lp_floor [ncols=200000] [per_col=5] [repeats=5]
//
// Prints the best time of the loader call alone (the arrays exist before it), in seconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "zlvo.h"

namespace {

// The model of load_lp.py: ncols columns of per_col entries; column j has row
// (j * 7919 + k * 104729) % nrows for k < per_col with coefficient 1 + ((j + k) % 10) / 10;
// nrows = ncols / 2 rows "j: <= 100"; objective -1 - (j % 7) / 7; bounds 0..10.
struct Arrays {
    std::vector<char> rowtype;
    std::vector<double> rhs, obj, lb, ub, coef;
    std::vector<int64_t> start;
    std::vector<int> rowind;
};

Arrays make(int ncols, int per_col) {
    Arrays a;
    const int nrows = ncols / 2;
    a.rowtype.assign(size_t(nrows), 'L');
    a.rhs.assign(size_t(nrows), 100.0);
    a.lb.assign(size_t(ncols), 0.0);
    a.ub.assign(size_t(ncols), 10.0);
    for (int j = 0; j < ncols; ++j) {
        a.obj.push_back(-1.0 - (j % 7) / 7.0);
        a.start.push_back(int64_t(a.rowind.size()));
        for (int k = 0; k < per_col; ++k) {
            a.rowind.push_back(int((int64_t(j) * 7919 + int64_t(k) * 104729) % nrows));
            a.coef.push_back(1.0 + ((j + k) % 10) / 10.0);
        }
    }
    a.start.push_back(int64_t(a.rowind.size()));
    return a;
}

}  // namespace

int main(int argc, char **argv) {
    const int ncols = argc > 1 ? std::atoi(argv[1]) : 200000;
    const int per_col = argc > 2 ? std::atoi(argv[2]) : 5;
    const int repeats = argc > 3 ? std::atoi(argv[3]) : 5;
    if (ZLVOinit(nullptr) != 0) return 1;
    ZLVOprob p = nullptr;
    if (ZLVOcreateprob(&p) != 0) return 1;
    Arrays a = make(ncols, per_col);
    const int nrows = int(a.rhs.size());
    double best = 1e300;
    for (int r = 0; r < repeats; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        int rc = ZLVOloadlp64_witharraysizes(
            p, "floor", ncols, nrows, a.rowtype.data(), nrows, a.rhs.data(), nrows, nullptr, 0,
            a.obj.data(), ncols, a.start.data(), int64_t(a.start.size()), nullptr, 0,
            a.rowind.data(), int64_t(a.rowind.size()), a.coef.data(), int64_t(a.coef.size()),
            a.lb.data(), ncols, a.ub.data(), ncols);
        double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (rc != 0) {
            std::fprintf(stderr, "load failed with %d\n", rc);
            return 1;
        }
        best = std::min(best, t);
    }
    std::printf("%.6f\n", best);
    ZLVOdestroyprob(p);
    ZLVOfree();
    return 0;
}
