// Build and solve times of three models through libzlvo's C functions, against the
// same solves done by HiGHS directly, so that the library's overhead is known.
//
//   libzlvo_build [N_dense=300] [n_queens=16] [N_lqcp=40] [repeats=3] [timelimit=120]
//
// Models: the dense LP (N x N variables x, y; x - y >= i, x + y >= 0; min sum 2x + y),
// the n-queens MIP (max queens; rows, columns and diagonals hold at most one) and
// lqcp-N (linear-quadratic control of a heat equation, a convex QP with (N+1)^2 + N
// variables). Every run of a (model, path) pair is a child process of its own, so
// that the peak resident memory printed is that of the one run; times are the best
// of the repeats (HiGHS's MIP search varies from run to run). Both paths solve with
// the same time limit; a stopped solve is marked "stopped". (HiGHS's QP solver stalls
// on lqcp from about N = 45: keep N below.) With a tiny time limit (1e-6) the solve
// columns are the hand-off to HiGHS alone, and the ratio line under each model compares
// the library's build and build + hand-off with HiGHS's arrays made directly and passed.
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "interfaces/highs_c_api.h"
#include "zlvo.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// A model as both paths take it: columns, rows in CSR, objective-form Hessian
// (upper triangle pairs), integrality.
struct Spec {
    std::vector<double> obj, lb, ub;
    std::vector<char> rtype;
    std::vector<double> rhs;
    std::vector<int64_t> rstart;
    std::vector<int> rind;
    std::vector<double> rval;
    std::vector<int> q1, q2;
    std::vector<double> qv;
    double constant = 0.0;
    int sense = 1;
    bool integer = false;

    int ncols() const { return int(obj.size()); }
    int nrows() const { return int(rtype.size()); }
    void add_col(double c, double l, double u) {
        obj.push_back(c), lb.push_back(l), ub.push_back(u);
    }
    void begin_row(char t, double b) {
        rtype.push_back(t), rhs.push_back(b), rstart.push_back(int64_t(rind.size()));
    }
    void coef(int j, double v) { rind.push_back(j), rval.push_back(v); }
};

Spec dense_lp(int n) {
    Spec s;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) s.add_col(2, 0, 1e20), s.add_col(1, 0, 1e20);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            int x = 2 * (i * n + j), y = x + 1;
            s.begin_row('G', i), s.coef(x, 1), s.coef(y, -1);
            s.begin_row('G', 0), s.coef(x, 1), s.coef(y, 1);
        }
    return s;
}

Spec queens(int n) {
    Spec s;
    s.integer = true;
    s.sense = -1;
    for (int k = 0; k < n * n; ++k) s.add_col(1, 0, 1);
    for (int i = 0; i < n; ++i) {
        s.begin_row('L', 1);
        for (int j = 0; j < n; ++j) s.coef(i * n + j, 1);
        s.begin_row('L', 1);
        for (int j = 0; j < n; ++j) s.coef(j * n + i, 1);
    }
    for (int d = -(n - 2); d <= n - 2; ++d) {  // i - j = d and i + j = d + n - 1
        s.begin_row('L', 1);
        for (int i = 0; i < n; ++i)
            if (i - d >= 0 && i - d < n) s.coef(i * n + (i - d), 1);
        s.begin_row('L', 1);
        for (int i = 0; i < n; ++i) {
            int j = d + n - 1 - i;
            if (j >= 0 && j < n) s.coef(i * n + j, 1);
        }
    }
    return s;
}

Spec lqcp(int n) {
    const int m = n;
    const double dx = 1.0 / m, T = 1.58, dt = T / n, h2 = dx * dx, a = 0.001;
    Spec s;
    auto y = [&](int i, int j) { return i * (m + 1) + j; };
    auto u = [&](int i) { return (n + 1) * (m + 1) + i - 1; };
    for (int k = 0; k < (n + 1) * (m + 1); ++k) s.add_col(0, 0, 1);
    for (int i = 1; i <= n; ++i) s.add_col(0, -1, 1);
    // Objective: sum alpha (y[n,j] - yt_j)^2 + sum beta u_i^2, as 1/2 x'Qx + c'x + K.
    for (int j = 0; j <= m; ++j) {
        double alpha = (j == 0 || j == m ? 0.25 : 0.5) * dx;
        double yt = 0.5 * (1 - (j * dx) * (j * dx));
        s.obj[size_t(y(n, j))] = -2 * alpha * yt;
        s.constant += alpha * yt * yt;
        s.q1.push_back(y(n, j)), s.q2.push_back(y(n, j)), s.qv.push_back(2 * alpha);
    }
    for (int i = 1; i <= n; ++i) {
        double beta = (i < n ? 0.5 : 0.25) * a * dt;
        s.q1.push_back(u(i)), s.q2.push_back(u(i)), s.qv.push_back(2 * beta);
    }
    for (int i = 0; i < n; ++i)
        for (int j = 1; j < m; ++j) {
            s.begin_row('E', 0);
            s.coef(y(i, j - 1), -0.5 * dt), s.coef(y(i, j), -h2 + dt);
            s.coef(y(i, j + 1), -0.5 * dt), s.coef(y(i + 1, j - 1), -0.5 * dt);
            s.coef(y(i + 1, j), h2 + dt), s.coef(y(i + 1, j + 1), -0.5 * dt);
        }
    for (int j = 0; j <= m; ++j) s.begin_row('E', 0), s.coef(y(0, j), 1);
    for (int i = 1; i <= n; ++i) {
        s.begin_row('E', 0);
        s.coef(y(i, 2), 1), s.coef(y(i, 1), -4), s.coef(y(i, 0), 3);
        s.begin_row('E', 0);
        s.coef(y(i, m - 2), 1), s.coef(y(i, m - 1), -4), s.coef(y(i, m), 3 + 2 * dx);
        s.coef(u(i), -2 * dx);
    }
    return s;
}

double g_timelimit = 120;

struct Figures {
    bool stopped = false;
    double build = 0, solve = 0, objval = 0;
    double pass = 0;  // HiGHS path: Highs_passModel, part of build
    long peak_kb = 0;
};

// Through the library's C functions, as the module drives it.
Figures run_library(const Spec &s) {
    Figures f;
    ZLVOinit(nullptr);
    ZLVOprob p = nullptr;
    ZLVOcreateprob(&p);
    ZLVOsetintcontrol(p, ZLVO_OUTPUTDETAIL, 0);
    ZLVOsetdblcontrol(p, ZLVO_TIMELIMIT, g_timelimit);
    auto t0 = Clock::now();
    ZLVOloadlp(p, "bench", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
               nullptr, nullptr, nullptr);
    ZLVOaddcols64(p, s.ncols(), 0, s.obj.data(), nullptr, nullptr, nullptr, s.lb.data(),
                  s.ub.data());
    ZLVOaddrows64(p, s.nrows(), int64_t(s.rind.size()), s.rtype.data(), s.rhs.data(), nullptr,
                  s.rstart.data(), s.rind.data(), s.rval.data());
    if (!s.qv.empty())
        ZLVOchgmqobj64(p, int64_t(s.qv.size()), s.q1.data(), s.q2.data(), s.qv.data());
    if (s.constant != 0) {
        int col = -1;
        double v = -s.constant;
        ZLVOchgobj(p, 1, &col, &v);
    }
    if (s.integer) {
        std::vector<int> cols(static_cast<size_t>(s.ncols()));
        for (int j = 0; j < s.ncols(); ++j) cols[size_t(j)] = j;
        std::vector<char> types(cols.size(), 'B');
        ZLVOchgcoltype(p, s.ncols(), cols.data(), types.data());
    }
    ZLVOchgobjsense(p, s.sense);
    f.build = seconds_since(t0);
    t0 = Clock::now();
    int solvestatus = 0, solstatus = 0;
    int rc = ZLVOoptimize(p, "", &solvestatus, &solstatus);
    f.solve = seconds_since(t0);
    if (rc) {
        char buf[513];
        ZLVOgetlasterror(p, buf);
        fprintf(stderr, "optimize failed: %s\n", buf);
    }
    ZLVOgetdblattrib(p, ZLVO_OBJVAL, &f.objval);
    f.stopped = solvestatus != 3;
    ZLVOdestroyprob(p);
    ZLVOfree();
    return f;
}

// The same model handed to HiGHS directly (column bounds, row bounds, CSR matrix,
// lower-triangle Hessian), solved with the same options.
Figures run_highs(const Spec &s) {
    Figures f;
    auto t0 = Clock::now();
    const int n = s.ncols(), m = s.nrows();
    std::vector<double> lo(s.lb), up(s.ub), rlo(static_cast<size_t>(m)), rup(rlo);
    for (double &v : up)
        if (v >= 1e20) v = INFINITY;
    for (int i = 0; i < m; ++i) {
        char t = s.rtype[size_t(i)];
        rlo[size_t(i)] = t == 'L' ? -INFINITY : s.rhs[size_t(i)];
        rup[size_t(i)] = t == 'G' ? INFINITY : s.rhs[size_t(i)];
    }
    std::vector<int> astart(s.rstart.begin(), s.rstart.end());
    std::vector<int> qstart, qindex;
    std::vector<double> qvalue;
    if (!s.qv.empty()) {  // diagonal Hessians here: column j holds at most (j, j)
        std::vector<double> diag(size_t(n), 0.0);
        for (size_t k = 0; k < s.qv.size(); ++k) diag[size_t(s.q1[k])] += s.qv[k];
        for (int j = 0; j < n; ++j) {
            qstart.push_back(int(qindex.size()));
            if (diag[size_t(j)] != 0) qindex.push_back(j), qvalue.push_back(diag[size_t(j)]);
        }
    }
    std::vector<int> integ;
    if (s.integer) integ.assign(size_t(n), kHighsVarTypeInteger);
    auto tp = Clock::now();
    void *h = Highs_create();
    Highs_setBoolOptionValue(h, "output_flag", 0);
    Highs_setDoubleOptionValue(h, "time_limit", g_timelimit);
    // The tolerances libzlvo passes by default (its feastol, optimalitytol, miptol).
    Highs_setDoubleOptionValue(h, "primal_feasibility_tolerance", 1e-6);
    Highs_setDoubleOptionValue(h, "dual_feasibility_tolerance", 1e-6);
    Highs_setDoubleOptionValue(h, "mip_feasibility_tolerance", 5e-6);
    Highs_passModel(
        h, n, m, int(s.rind.size()), int(qvalue.size()), kHighsMatrixFormatRowwise,
        kHighsHessianFormatTriangular, s.sense, s.constant, s.obj.data(), lo.data(), up.data(),
        rlo.data(), rup.data(), astart.data(), s.rind.data(), s.rval.data(),
        qvalue.empty() ? nullptr : qstart.data(), qvalue.empty() ? nullptr : qindex.data(),
        qvalue.empty() ? nullptr : qvalue.data(), integ.empty() ? nullptr : integ.data());
    f.pass = seconds_since(tp);
    f.build = seconds_since(t0);
    t0 = Clock::now();
    Highs_run(h);
    f.solve = seconds_since(t0);
    f.objval = Highs_getObjectiveValue(h);
    f.stopped = Highs_getModelStatus(h) != kHighsModelStatusOptimal;
    Highs_destroy(h);
    return f;
}

// Runs one (model, path) pair in a child process; returns its figures.
Figures in_child(Spec (*make)(int), int size, bool library) {
    int fd[2];
    if (pipe(fd) != 0) exit(1);
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive an interrupted benchmark
        close(fd[0]);
        Spec s = make(size);
        Figures f = library ? run_library(s) : run_highs(s);
        struct rusage ru {};
        getrusage(RUSAGE_SELF, &ru);
        f.peak_kb = ru.ru_maxrss;
        if (write(fd[1], &f, sizeof f) != ssize_t(sizeof f)) _exit(1);
        _exit(0);
    }
    close(fd[1]);
    Figures f;
    if (read(fd[0], &f, sizeof f) != ssize_t(sizeof f)) fprintf(stderr, "child failed\n");
    close(fd[0]);
    waitpid(pid, nullptr, 0);
    return f;
}

Figures best_of(Spec (*make)(int), int size, bool library, int reps) {
    Figures best = in_child(make, size, library);
    for (int r = 1; r < reps; ++r) {
        Figures f = in_child(make, size, library);
        best.build = std::min(best.build, f.build);
        best.solve = std::min(best.solve, f.solve);
        best.pass = std::min(best.pass, f.pass);
        best.stopped = best.stopped || f.stopped;
        best.peak_kb = std::max(best.peak_kb, f.peak_kb);
    }
    return best;
}

}  // namespace

int main(int argc, char **argv) {
    const int nd = argc > 1 ? atoi(argv[1]) : 300;
    const int nq = argc > 2 ? atoi(argv[2]) : 16;
    const int nl = argc > 3 ? atoi(argv[3]) : 40;
    const int reps = argc > 4 ? std::max(1, atoi(argv[4])) : 3;
    if (argc > 5) g_timelimit = atof(argv[5]);
    struct Model {
        std::string name;
        Spec (*make)(int);
        int size;
    };
    const Model models[] = {{"dense LP N=" + std::to_string(nd), dense_lp, nd},
                            {"n-queens n=" + std::to_string(nq), queens, nq},
                            {"lqcp N=" + std::to_string(nl), lqcp, nl}};
    setvbuf(stdout, nullptr, _IOLBF, 0);
    printf("%-18s %-8s %10s %10s %10s %16s %18s\n", "model", "path", "build s", "solve s",
           "peak MB", "objective", "solve overhead");
    printf(
        "(HiGHS row: build includes Highs_passModel; overhead = libzlvo solve against\n"
        " HiGHS passModel + run)\n");
    for (const Model &m : models) {
        Figures lib = best_of(m.make, m.size, true, reps);
        Figures hs = best_of(m.make, m.size, false, reps);
        printf("%-18s %-8s %10.3f %10.3f %10.1f %16.8g %s\n", m.name.c_str(), "libzlvo", lib.build,
               lib.solve, lib.peak_kb / 1024.0, lib.objval, lib.stopped ? "stopped" : "");
        // The library's solve call also hands the model to HiGHS: compare it with
        // HiGHS's own pass + run.
        double direct = hs.pass + hs.solve;
        double over = direct > 0 ? 100.0 * (lib.solve - direct) / direct : 0.0;
        printf("%-18s %-8s %10.3f %10.3f %10.1f %16.8g %17.1f%% %s\n", m.name.c_str(), "HiGHS",
               hs.build, hs.solve, hs.peak_kb / 1024.0, hs.objval, over,
               hs.stopped ? "stopped" : "");
        auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
        printf("%-18s libzlvo / HiGHS: build %.2f, build + solve %.2f, peak %.2f\n", "",
               ratio(lib.build, hs.build), ratio(lib.build + lib.solve, hs.build + hs.solve),
               ratio(double(lib.peak_kb), double(hs.peak_kb)));
    }
    return 0;
}
