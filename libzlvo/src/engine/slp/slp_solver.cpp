// Successive linear programming with a trust region (see nlp.h).
//
// Each iteration linearizes the nonlinear terms at the current point x_k and solves the LP
//   min  s (c + grad f_nl(x_k)) x + mu sum_i w_i (e+_i + e-_i)
//   s.t. lo_i <= a_i x + n_i(x_k) + grad n_i(x_k) (x - x_k) + e+_i - e-_i <= up_i
//        max(lb, x_k - D) <= x <= min(ub, x_k + D)  (D: step bounds of the SLP variables)
// where e are the penalty error vectors of the rows that have them (nonlinear rows without
// the no-penalty status; every row once a linearization turned out infeasible). The LP
// point is taken when the l1 merit s f(x) + mu sum w_i viol_i(x) improves by a fair part of
// what the LP predicted; otherwise the step bounds shrink around it. Accepted steps that
// ran into their bounds let them grow; variables whose steps change sign get tighter ones.
// Columns defined by a determining row (cascading) are recomputed from it after each step.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "engine/slp/nlp.h"
#include "engine/slp/qp_ipm.h"
#include "internal.h"
#include "model.h"

namespace zlvo {
namespace {

constexpr double kInf = 1e20;
// Fraction of the predicted merit reduction a step must achieve to be taken, and above
// which the step bounds grow.
constexpr double kAcceptRatio = 1e-4, kGoodRatio = 0.75;
// Penalty weight: first value relative to the objective gradient, growth, largest value.
constexpr double kPenaltyFactor = 10.0, kPenaltyGrowth = 10.0, kPenaltyMax = 1e12;
constexpr int kPenaltyBumps = 2;
// Predicted merit reduction, relative to the merit, below which no step can be judged.
constexpr double kRoundoff = 1e-13;
// Part of the convergence tolerance (relative to the merit) below which a predicted merit
// reduction counts as none: the linearization promises nothing more.
constexpr double kFlatPart = 1e-3;
// Smallest step bound relative to the variable's scale.
constexpr double kMinStepBound = 1e-12;
// Steps of conjugate gradients for the multipliers of the final point.
constexpr int kMaxCgSteps = 2000;
// Iterations of the engine's QP solver on one subproblem: a base and per column and row.
constexpr int64_t kQpIterBase = 1000, kQpIterPerCol = 20;
// Terms over more columns than this add no curvature (their Hessian block is not formed).
constexpr int kMaxHessianBlock = 60;
// Least-norm corrections of a step with the gradients of its start, at most.
constexpr int kSocSteps = 3;
// Newton steps of such a correction with the gradients of each point reached, at most.
constexpr int kNewtonSteps = 10;
// Part of the last error that the next step of a correction must stay below to go on.
constexpr double kSimplifiedGain = 0.1, kNewtonGain = 0.5;
// Relative shift of the normal equations of the multipliers: dependent rows share evenly.
constexpr double kGramShift = 1e-10;
// Fresh starts of the step bounds from a point where they closed in without proving it a
// solution or locally infeasible, at most: the bounds may have shrunk on steps that failed
// for reasons that a fresh subproblem no longer has.
constexpr int kMaxRestarts = 2;
// Steps of an inner loop between two looks at the clock and the interrupt flag.
constexpr int kPollEvery = 16;
// Moves along a flat valley (variables the linearization does not see) in one run, at most,
// and the gradient entry below which a variable counts as unseen.
constexpr int kMaxSlides = 2;
constexpr double kBlindGradient = 1e-12;
// Relative change of the merit function within its rounding near a solution, where the
// violations of many rows, each met to rounding, add up.
constexpr double kMeritNoise = 1e-9;
// Part of the violation that a step of the linearized rows must remove to show that a
// point is not locally infeasible (rounding of the violation's sum stays below it).
constexpr double kInfeasProof = 1e-6;
// Step bounds of that test, relative to each variable's size.
constexpr double kProofStep = 1e-3;

// Eigen-decomposition of a symmetric k x k matrix a (row-major, destroyed) by cyclic Jacobi
// rotations: eigenvalues in ev, eigenvectors as the columns of v.
void jacobi_eigen(std::vector<double> &a, int k, std::vector<double> &ev, std::vector<double> &v) {
    v.assign(size_t(k) * size_t(k), 0.0);
    for (int i = 0; i < k; ++i) v[size_t(i * k + i)] = 1.0;
    auto A = [&](int i, int j) -> double & { return a[size_t(i * k + j)]; };
    for (int sweep = 0; sweep < 50; ++sweep) {
        double off = 0.0, diag = 0.0;
        for (int i = 0; i < k; ++i)
            for (int j = 0; j < k; ++j) (i == j ? diag : off) += A(i, j) * A(i, j);
        if (off <= 1e-30 * (diag + 1e-300)) break;
        for (int p = 0; p < k; ++p)
            for (int q = p + 1; q < k; ++q) {
                if (A(p, q) == 0.0) continue;
                const double theta = (A(q, q) - A(p, p)) / (2.0 * A(p, q));
                const double t = (theta >= 0 ? 1.0 : -1.0) /
                                 (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                for (int r = 0; r < k; ++r) {  // columns p, q
                    const double arp = A(r, p), arq = A(r, q);
                    A(r, p) = c * arp - s * arq;
                    A(r, q) = s * arp + c * arq;
                }
                for (int r = 0; r < k; ++r) {  // rows p, q
                    const double apr = A(p, r), aqr = A(q, r);
                    A(p, r) = c * apr - s * aqr;
                    A(q, r) = s * apr + c * aqr;
                }
                for (int r = 0; r < k; ++r) {
                    const double vrp = v[size_t(r * k + p)], vrq = v[size_t(r * k + q)];
                    v[size_t(r * k + p)] = c * vrp - s * vrq;
                    v[size_t(r * k + q)] = s * vrp + c * vrq;
                }
            }
    }
    ev.resize(size_t(k));
    for (int i = 0; i < k; ++i) ev[size_t(i)] = A(i, i);
}

struct Sparse {
    std::vector<int> idx;
    std::vector<double> val;
};

// Merges repeated columns of a gradient.
void compact(Sparse &g, std::vector<double> &acc, std::vector<char> &mark) {
    size_t out = 0;
    for (size_t k = 0; k < g.idx.size(); ++k) {
        const int j = g.idx[k];
        if (!mark[size_t(j)]) {
            mark[size_t(j)] = 1;
            g.idx[out++] = j;
        }
        acc[size_t(j)] += g.val[k];
    }
    g.idx.resize(out);
    g.val.resize(out);
    for (size_t k = 0; k < out; ++k) {
        const size_t j = size_t(g.idx[k]);
        g.val[k] = acc[j];
        acc[j] = 0.0, mark[j] = 0;
    }
}

struct Point {
    std::vector<double> x;
    std::vector<double> nlv;  // nonlinear part per nonlinear row (position in nlrows_)
    double objnl = 0.0;
    std::vector<Sparse> grad;  // per nonlinear row
    Sparse objgrad;
    bool has_grad = false;
    std::vector<double> act;  // value of every row
    double f = 0.0;           // objective value
    double wviol = 0.0;       // weighted sum of violations
    double maxviol = 0.0;     // largest violation relative to its side
    bool valid = false;       // evaluated
};

class Slp {
  public:
    Slp(const Model &m, const std::vector<const NlTerms *> &terms, const NlpData &d,
        const SlpOptions &o, LpEngine &lp, SlpEvents &ev)
        : m_(m), d_(d), o_(o), lp_(lp), ev_(ev) {
        n_ = m.ncols(), nr_ = m.nrows();
        s_ = m.sense == -1 ? -1.0 : 1.0;
        lo_.assign(size_t(nr_), -HUGE_VAL), up_.assign(size_t(nr_), HUGE_VAL);
        for (int i = 0; i < nr_; ++i) {
            const size_t k = size_t(i);
            const double b = m.rhs[k];
            switch (m.rtype[k]) {
                case 'L': up_[k] = b; break;
                case 'G': lo_[k] = b; break;
                case 'E': lo_[k] = up_[k] = b; break;
                case 'R': up_[k] = b, lo_[k] = b - m.rng[k]; break;
                default: break;
            }
            if (lo_[k] <= -kInf) lo_[k] = -HUGE_VAL;
            if (up_[k] >= kInf) up_[k] = HUGE_VAL;
        }
        clo_.resize(size_t(n_)), cup_.resize(size_t(n_));
        const bool own_bounds = int(d.lb.size()) == n_ && int(d.ub.size()) == n_;
        for (int j = 0; j < n_; ++j) {
            const double lb = own_bounds ? d.lb[size_t(j)] : m.lb[size_t(j)];
            const double ub = own_bounds ? d.ub[size_t(j)] : m.ub[size_t(j)];
            clo_[size_t(j)] = lb <= -kInf ? -HUGE_VAL : lb;
            cup_[size_t(j)] = ub >= kInf ? HUGE_VAL : ub;
        }
        c_ = m.objs[0].coef;
        c_.resize(size_t(n_), 0.0);
        K_ = m.objs[0].constant;
        nlpos_.assign(size_t(nr_), -1);
        for (const NlTerms *t : terms) {
            for (int r : t->rows()) {
                if (r < 0 || r >= nr_) continue;
                if (nlpos_[size_t(r)] < 0) {
                    nlpos_[size_t(r)] = int(nlrows_.size());
                    nlrows_.push_back(r);
                    rowterms_.emplace_back();
                }
                rowterms_[size_t(nlpos_[size_t(r)])].push_back(t);
            }
            if (t->has_objective()) objterms_.push_back(t);
        }
        w_.assign(size_t(nr_), 1.0);
        for (size_t i = 0; i < d.rowweight.size() && i < w_.size(); ++i)
            if (d.rowweight[i] > 0) w_[i] = d.rowweight[i];
        nopen_.assign(size_t(nr_), 0);
        for (size_t i = 0; i < d.rowstatus.size() && i < nopen_.size(); ++i)
            nopen_[i] = (d.rowstatus[i] & kRowNoPenalty) != 0;
        acc_.assign(size_t(n_), 0.0);
        mark_.assign(size_t(n_), 0);
        t0_ = std::chrono::steady_clock::now();
    }

    void run(SlpResult &res) {
        lp_.set_output(getenv("ZLVO_SLP_DEBUG") != nullptr);
        lp_.set_presolve(false);
        // The engine's active-set QP solver (for subproblems too dense for the interior point
        // method) can cycle on a degenerate subproblem without polling for interrupts: its
        // iterations are bounded, and a subproblem stopped short is judged as any other.
        lp_.set_qp_iteration_limit(kQpIterBase + kQpIterPerCol * int64_t(n_ + nr_));
        Point cur;
        start_point(cur.x);
        find_determined();
        cascade(cur.x);
        int frow = 0, fcol = 0;
        if (!evaluate(cur, true, &frow, &fcol)) {
            ev_.eval_error(frow, fcol);
            res.evalerr_row = frow, res.evalerr_col = fcol;
            finish(res, cur, SlpStatus::EvalFailed, false);
            return;
        }
        find_slp_vars(cur);
        init_penalty(cur);
        ymult_.assign(size_t(nr_), 0.0);
        if (large_) start_multipliers(cur);
        hessian(cur);
        if (ev_.construct()) {
            finish(res, cur, SlpStatus::Aborted, false);
            return;
        }
        ev_.log(format("SLP: %d rows (%d nonlinear), %d columns (%d SLP variables)", nr_,
                       int(nlrows_.size()), n_, nslp_));
        ev_.log("  iter     objective     violation   step        penalty   ");
        SlpStatus status = SlpStatus::IterationLimit;
        std::vector<double> dprev(size_t(n_), 0.0);
        bool lp_duals = false;
        for (int it = 1;; ++it) {
            if (it > o_.iterlimit) break;
            if (ev_.stop_requested()) {
                status = SlpStatus::Stopped;
                break;
            }
            if (time_up()) {
                status = SlpStatus::TimeLimit;
                break;
            }
            if (ev_.iter_start() || ev_.stop_requested()) {
                status = SlpStatus::Stopped;
                break;
            }
            int repeat = 0;
            if (ev_.pre_update(repeat) || ev_.stop_requested()) {
                status = SlpStatus::Stopped;
                break;
            }
            iters_ = it;
            double lpobj = 0.0;
            const int lprc = solve_lp(cur, lpobj);
            if (lprc == kLpUnbounded) {
                status = SlpStatus::Unbounded;
                break;
            }
            if (lprc == kLpInfeasible) {
                status = SlpStatus::LocallyInfeasible;
                break;
            }
            if (lprc == kLpStopped) {
                status = ev_.stop_requested() || !time_up() ? SlpStatus::Stopped
                                                            : SlpStatus::TimeLimit;
                break;
            }
            if (lprc != kLpOk) {
                status = ev_.stop_requested() ? SlpStatus::Stopped : SlpStatus::LpFailed;
                break;
            }
            lp_duals = true;
            const double phi = merit(cur);
            const double pred = phi - lpobj;
            const double scale = 1.0 + std::fabs(phi);
            Point trial;
            trial.x.assign(lpx_.begin(), lpx_.begin() + n_);
            for (int j = 0; j < n_; ++j)  // the LP's tolerances may leave a bound slightly
                trial.x[size_t(j)] =
                    std::min(std::max(trial.x[size_t(j)], clo_[size_t(j)]), cup_[size_t(j)]);
            cascade(trial.x);
            bool ok = evaluate(trial, false, &frow, &fcol);
            if (!ok && ev_.eval_error(frow, fcol)) {
                status = SlpStatus::Aborted;
                break;
            }
            double stepmax = 0.0;
            for (int j = 0; j < n_; ++j)
                stepmax = std::max(stepmax, std::fabs(trial.x[size_t(j)] - cur.x[size_t(j)]) /
                                                std::max(1.0, std::fabs(cur.x[size_t(j)])));
            double actual = ok ? phi - merit(trial) : -HUGE_VAL;
            const double tiny = kFlatPart * o_.convtol * scale;
            // The linearization promises nothing more within the step bounds: a stationary
            // point of the merit function (or the bounds are too small to tell).
            if (pred <= tiny && !refreshed_) {
                // The curvature with the multipliers of this point, then either a step
                // along the negative curvature it shows (a saddle point) or a subproblem
                // with it.
                refreshed_ = true;
                ymult_.assign(lpy_.begin(), lpy_.begin() + nr_);
                hessian(cur);
                const bool moved = escape(cur);
                if (moved) {
                    refreshed_ = false;
                    hessian(cur);
                }
                if (moved || !hess_.empty()) {
                    log_iter(it, cur, stepmax, moved ? "negative curvature" : "curvature");
                    if (ev_.iter_end()) {
                        status = SlpStatus::Stopped;
                        break;
                    }
                    continue;
                }
            }
            // A small predicted reduction is a stationary point only when the multipliers
            // say so too, or when it is down to rounding (a kink of a nonsmooth term, where
            // the gradients never balance): otherwise the step bounds, not the problem, make
            // it small, and the step is judged as any other.
            bool flat = pred <= tiny && (!feasible(cur) || stationary_within_tol(cur));
            bool unmeasurable = false;
            if (pred <= tiny && !flat && pred <= kRoundoff * scale) {
                // The merit function cannot tell this step from none: it is taken when it
                // brings the point closer to stationarity without a measurable loss (fast
                // local steps near an optimum), else the point is as stationary as the
                // model can make it (a kink of a nonsmooth term, say).
                // (Where the step's point itself does not do, it is moved onto the rows it
                // meets: what it misses there may be the subproblem's tolerance and the
                // rows' curvature, not the want of progress.)
                const double stat_cur = stationarity(cur);
                auto closer_point = [&](const Point &t) {
                    return t.has_grad && feasible(cur) && feasible(t) &&
                           s_ * t.f <= s_ * cur.f + kMeritNoise * scale &&
                           stationarity(t) < 0.5 * stat_cur;
                };
                bool better = ok && evaluate(trial, true, &frow, &fcol) && closer_point(trial);
                if (!better && ok && trial.has_grad) {
                    polish(trial);
                    better = closer_point(trial);
                }
                if (better) {
                    cur = std::move(trial);
                    refreshed_ = false;
                    ymult_.assign(lpy_.begin(), lpy_.begin() + nr_);
                    hessian(cur);
                    log_iter(it, cur, stepmax, "stationarity");
                    if (ev_.iter_end()) {
                        status = SlpStatus::Stopped;
                        break;
                    }
                    continue;
                }
                // No better point either way: a rejected step, so that the step bounds
                // close in (and end the run) where no model step gets anywhere.
                unmeasurable = true;
            }
            if (flat) {
                log_iter(it, cur, stepmax, "stationary");
                if (ev_.iter_end()) {
                    status = SlpStatus::Stopped;
                    break;
                }
                if (feasible(cur)) {
                    if (slide(cur)) {
                        log_iter(it, cur, 0.0, "along a flat valley");
                        continue;
                    }
                    status = SlpStatus::Converged;
                    break;
                }
                // Stationary for the merit function but infeasible: a larger penalty, until
                // even the largest one finds no way to reduce the violation.
                if (mu_ >= kPenaltyMax) {
                    if (closing(cur, status)) break;
                    continue;
                }
                mu_ = std::min(kPenaltyMax, mu_ * kPenaltyGrowth);
                continue;
            }
            bool accept = !unmeasurable && ok && actual >= kAcceptRatio * pred;
            if (!accept && !unmeasurable && ok && large_ && !hess_.empty() &&
                soc(cur, trial, phi, pred))
                accept = true, actual = phi - merit(trial);
            if (!accept && !unmeasurable && ok && closer(cur, trial, scale))
                accept = true, actual = phi - merit(trial);
            if (!accept) {
                // A step that made things worse, or reached a point where the terms cannot
                // be evaluated, is cut hard.
                shrink(cur, trial.x, ok && actual >= 0 ? 0.5 : 0.1);
                log_iter(it, cur, stepmax, ok ? "rejected" : "evaluation failed");
                if (ev_.iter_end()) {
                    status = SlpStatus::Stopped;
                    break;
                }
                if (bounds_converged(cur) && closing(cur, status)) break;
                continue;
            }
            // The step is taken.
            if (!evaluate(trial, true, &frow, &fcol)) {  // gradients failed: value did not
                if (ev_.eval_error(frow, fcol)) {
                    status = SlpStatus::Aborted;
                    break;
                }
                shrink(cur, trial.x);
                continue;
            }
            const double ratio = actual / pred;
            const bool qp_step = !hess_.empty();
            bool all_conv = true;
            for (int j = 0; j < n_; ++j) {
                if (!isslp_[size_t(j)]) continue;
                const size_t k = size_t(j);
                const double dj = trial.x[k] - cur.x[k];
                const bool at_bound = std::fabs(dj) >= 0.99 * step_[k];
                // Steps of an LP that change sign oscillate between vertices: their bounds
                // tighten. A QP's steps carry curvature and change sign legitimately.
                const bool flip = dj * dprev[k] < 0 && !qp_step;
                if (ratio >= kGoodRatio && at_bound && !flip) step_[k] *= 2.0;
                else if (flip && at_bound) step_[k] *= 0.5;
                step_[k] = std::max(step_[k], kMinStepBound * (1.0 + std::fabs(trial.x[k])));
                dprev[k] = dj;
            }
            const double fchange = std::fabs(actual);
            cur = std::move(trial);
            refreshed_ = false;
            ymult_.assign(lpy_.begin(), lpy_.begin() + nr_);
            hessian(cur);
            relax_penalty(cur);
            for (int j = 0; j < n_; ++j) {
                if (!isslp_[size_t(j)]) continue;
                const size_t k = size_t(j);
                bool conv = std::fabs(dprev[k]) <= o_.convtol * (1.0 + std::fabs(cur.x[k]));
                if (ev_.wants_iter_var()) {
                    const int o = ev_.iter_var(j);
                    if (o > 0) conv = true;
                    else if (o < 0) conv = false;
                }
                all_conv = all_conv && conv;
            }
            log_iter(it, cur, stepmax, "");
            if (ev_.iter_end()) {
                status = SlpStatus::Stopped;
                break;
            }
            const bool feas = feasible(cur);
            if (feas && (all_conv || (fchange <= tiny && pred <= 1e-2 * o_.convtol * scale)) &&
                stationary_within_tol(cur)) {
                if (slide(cur)) {
                    log_iter(it, cur, 0.0, "along a flat valley");
                    continue;
                }
                status = SlpStatus::Converged;
                break;
            }
        }
        finish(res, cur, status, lp_duals);
    }

  private:
    enum { kLpOk = 0, kLpInfeasible, kLpUnbounded, kLpFailed, kLpStopped };

    // A rejected step taken all the same: near a solution the merit function stops telling
    // steps apart (its change drowns in the violations the subproblem's tolerance leaves
    // in many rows), while the step still brings a feasible point closer to stationarity;
    // it is taken when it halves the stationarity residual, both points feasible, at a loss
    // of the objective within its rounding.
    bool closer(const Point &cur, Point &trial, double scale) {
        if (!feasible(cur) || !feasible(trial) || s_ * trial.f > s_ * cur.f + kMeritNoise * scale)
            return false;
        const double before = stationarity(cur);
        if (before <= o_.opttol) return false;
        int frow = 0, fcol = 0;
        Point t = trial;
        if (!t.has_grad && !evaluate(t, true, &frow, &fcol)) return false;
        if (!(stationarity(t) < 0.5 * before)) return false;
        trial = std::move(t);
        return true;
    }

    // A stationary point where some variables are out of the linearization's sight: they
    // appear in nonlinear terms only, and every gradient there is zero in them (the quality
    // of a pool through which nothing flows), so the point is the same whatever values they
    // take and its first-order test says nothing about those values. They are moved along
    // that flat valley (to their upper side, lower side and middle), and the point is kept
    // where the linearization then promises a descent (true, with cur moved there and the
    // step bounds started afresh). The subproblem's results of cur are kept otherwise.
    bool slide(Point &cur) {
        if (slides_ >= kMaxSlides || !cur.has_grad) return false;
        std::vector<char> seen(size_t(n_), 0), moves(size_t(n_), 0);
        const double gtol = kBlindGradient;
        auto mark = [&](const Sparse &g) {
            for (size_t t = 0; t < g.idx.size(); ++t) {
                seen[size_t(g.idx[t])] = 1;
                if (std::fabs(g.val[t]) > gtol) moves[size_t(g.idx[t])] = 1;
            }
        };
        for (const Sparse &g : cur.grad) mark(g);
        mark(cur.objgrad);
        for (int i = 0; i < nr_; ++i)
            for (int j : m_.rowlin[size_t(i)].idx) moves[size_t(j)] = 1;
        std::vector<int> blind;
        for (int j = 0; j < n_; ++j)
            if (seen[size_t(j)] && !moves[size_t(j)] && c_[size_t(j)] == 0.0 && det_[size_t(j)] < 0)
                blind.push_back(j);
        if (blind.empty()) return false;
        ++slides_;
        const double phi = merit(cur), scale = 1.0 + std::fabs(phi);
        const std::vector<double> keep_step = step_, kx = lpx_, kdj = lpdj_, kact = lpact_,
                                  ky = lpy_;
        const double keep_mu = mu_;
        for (double t : {1.0, 0.0, 0.5}) {
            if (must_stop()) break;
            Point p;
            p.x = cur.x;
            for (int j : blind) {
                const size_t k = size_t(j);
                const double lo = clo_[k] > -HUGE_VAL ? clo_[k] : cur.x[k] - step0_[k];
                const double up = cup_[k] < HUGE_VAL ? cup_[k] : cur.x[k] + step0_[k];
                p.x[k] = lo + t * (up - lo);
            }
            cascade(p.x);
            int frow = 0, fcol = 0;
            if (!evaluate(p, true, &frow, &fcol) || !feasible(p) ||
                merit(p) > phi + kMeritNoise * scale)
                continue;
            step_ = step0_;
            qpstate_.clear();
            double lpobj = 0.0;
            if (solve_lp(p, lpobj) == kLpOk && merit(p) - lpobj > kFlatPart * o_.convtol * scale) {
                cur = std::move(p);
                refreshed_ = false;
                colbasis_.clear();
                hessian(cur);
                return true;
            }
            step_ = keep_step;
            mu_ = keep_mu;
        }
        lpx_ = kx, lpdj_ = kdj, lpact_ = kact, lpy_ = ky;
        qpstate_.clear();
        return false;
    }

    // Where the step bounds closed in (or the largest penalty stopped helping): the status
    // the point has earned, into status (true: the run ends), or false with the step
    // bounds started afresh. Optimal only when the point is feasible and stationary within
    // the optimality tolerance; locally infeasible only when no step of the linearized rows
    // reduces its violation; otherwise, after the fresh starts, stalled.
    bool closing(Point &cur, SlpStatus &status) {
        if (feasible(cur) && stationary_within_tol(cur)) {
            if (slide(cur)) return false;
            status = SlpStatus::Converged;
            return true;
        }
        if (!feasible(cur)) {
            const int proof = infeasibility_proof(cur);
            if (proof < 0) {
                status = ev_.stop_requested() || !time_up() ? SlpStatus::Stopped
                                                            : SlpStatus::TimeLimit;
                return true;
            }
            if (proof > 0) {
                status = SlpStatus::LocallyInfeasible;
                return true;
            }
        }
        if (restarts_ < kMaxRestarts) {
            ++restarts_;
            ev_.log("  the step bounds start afresh: the point is not yet a solution");
            for (int j = 0; j < n_; ++j) step_[size_t(j)] = std::max(step_[size_t(j)], step0_[size_t(j)]);
            qpstate_.clear();
            colbasis_.clear();
            refreshed_ = false;
            return false;
        }
        status = SlpStatus::Stalled;
        return true;
    }

    // Whether no step of the linearized rows reduces the weighted violation of cur: the
    // violation's linear model is convex, so a reduction anywhere means one within any step
    // bounds, and the LP of the model alone (no objective, every row elastic) within step
    // bounds of a fixed small part of each variable's size settles it (not the run's step
    // bounds, which may have closed in on a point that is not stationary, nor wide ones,
    // which multiply the rounding of the gradients). 1 proved, 0 not, -1 the LP was stopped
    // or failed.
    int infeasibility_proof(const Point &cur) {
        const std::vector<double> keep_step = step_;
        const std::vector<Trip> keep_hess = hess_;
        const bool keep_elastic = all_elastic_;
        for (int j = 0; j < n_; ++j)
            if (isslp_[size_t(j)])
                step_[size_t(j)] = std::min(step0_[size_t(j)],
                                            kProofStep * (1.0 + std::fabs(cur.x[size_t(j)])));
        hess_.clear();
        all_elastic_ = true;
        feas_only_ = true;
        build_lp(cur);
        bool loadfail = false;
        const EngineStatus st = run_subproblem(cur, loadfail);
        feas_only_ = false;
        step_ = keep_step;
        hess_ = keep_hess;
        all_elastic_ = keep_elastic;
        colbasis_.clear();
        lpm_.qobj.clear();
        if (loadfail || (st != EngineStatus::Optimal && st != EngineStatus::Empty)) return -1;
        double esum = 0.0;
        for (size_t e = 0; e < elrow_.size(); ++e)
            esum += w_[size_t(elrow_[e])] * lpx_[size_t(n_) + e];
        return esum >= (1.0 - kInfeasProof) * cur.wviol ? 1 : 0;
    }

    double elapsed() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0_).count();
    }
    bool time_up() const { return o_.timelimit > 0 && elapsed() >= o_.timelimit; }
    // An interrupt or the time limit: inner loops end early (their callers then see it).
    bool must_stop() { return ev_.stop_requested() || time_up(); }

    // The interior point method's poll: an interrupt or the time limit ends the subproblem.
    class Poll final : public QpStop {
      public:
        explicit Poll(Slp &s) : s_(s) {}
        bool operator()() override { return s_.ev_.stop_requested() || s_.time_up(); }

      private:
        Slp &s_;
    };

    // ---- start, SLP variables, determined columns ----
    void start_point(std::vector<double> &x) {
        x.assign(size_t(n_), 0.0);
        for (int j = 0; j < n_; ++j) {
            const size_t k = size_t(j);
            double v = k < d_.start.size() && !std::isnan(d_.start[k]) ? d_.start[k] : 0.0;
            x[k] = std::min(std::max(v, clo_[k]), cup_[k]);
        }
    }

    void find_slp_vars(const Point &p) {
        isslp_.assign(size_t(n_), 0);
        for (const Sparse &g : p.grad)
            for (int j : g.idx) isslp_[size_t(j)] = 1;
        for (int j : p.objgrad.idx) isslp_[size_t(j)] = 1;
        step_.assign(size_t(n_), HUGE_VAL);
        nslp_ = 0;
        for (int j = 0; j < n_; ++j) {
            const size_t k = size_t(j);
            if (!isslp_[k]) continue;
            ++nslp_;
            double sb = k < d_.stepbound.size() && d_.stepbound[k] > 0 ? d_.stepbound[k]
                                                                      : o_.stepbound;
            if (!(sb > 0)) sb = 1e3;
            step_[k] = sb;
        }
        step0_ = step_;
        large_ = o_.ipm_above >= 0 && nslp_ > o_.ipm_above;
    }

    // Columns set by a row: given determining rows, and free columns that appear in one
    // equality row only, linearly (the transfer column of an objective, for instance).
    void find_determined() {
        det_.assign(size_t(n_), -1);
        std::vector<int> count(size_t(n_), 0), only(size_t(n_), -1);
        for (int i = 0; i < nr_; ++i)
            for (int j : m_.rowlin[size_t(i)].idx) ++count[size_t(j)], only[size_t(j)] = i;
        for (int j = 0; j < n_; ++j) {
            const size_t k = size_t(j);
            if (k < d_.detrow.size() && d_.detrow[k] >= 0 && d_.detrow[k] < nr_) {
                det_[k] = d_.detrow[k];
                continue;
            }
            const int r = only[k];
            if (count[k] == 1 && clo_[k] == -HUGE_VAL && cup_[k] == HUGE_VAL &&
                m_.rtype[size_t(r)] == 'E')
                det_[k] = r;
        }
        for (int j = 0; j < n_; ++j)
            if (det_[size_t(j)] >= 0) detcols_.push_back(j);
    }

    double lin_coef(int row, int col) const {
        const RowView v = m_.rowlin[size_t(row)];
        auto it = std::lower_bound(v.idx.begin(), v.idx.end(), col);
        return it != v.idx.end() && *it == col ? v.val[size_t(it - v.idx.begin())] : 0.0;
    }

    // Value of the nonlinear part of one row at x (0 for linear rows); false on failure.
    bool row_nl(int row, const std::vector<double> &x, double &v, bool &uses_col, int col) {
        v = 0.0;
        uses_col = false;
        const int k = nlpos_[size_t(row)];
        if (k < 0) return true;
        for (const NlTerms *t : rowterms_[size_t(k)]) {
            double tv = 0.0;
            int fc = 0;
            ig_.clear(), gv_.clear();
            if (!t->eval(row, x.data(), true, tv, ig_, gv_, &fc)) return false;
            v += tv;
            for (size_t q = 0; q < ig_.size(); ++q)
                if (ig_[q] == col && gv_[q] != 0.0) uses_col = true;
        }
        return true;
    }

    void cascade(std::vector<double> &x) {
        if (detcols_.empty()) return;
        if (ev_.cascade_start()) return;
        for (int pass = 0; pass < 2; ++pass) {
            for (int j : detcols_) {
                const size_t k = size_t(j);
                const int r = det_[k];
                const double a = lin_coef(r, j);
                double nl = 0.0;
                bool uses = false;
                if (a == 0.0 || !row_nl(r, x, nl, uses, j) || uses) {
                    if (pass == 0) ev_.cascade_var_fail(j);
                    continue;
                }
                double act = nl;
                const RowView v = m_.rowlin[size_t(r)];
                for (size_t q = 0; q < v.idx.size(); ++q)
                    if (v.idx[q] != j) act += v.val[q] * x[size_t(v.idx[q])];
                // The side the row must meet: its right-hand side for an equality, else the
                // nearest side it violates.
                const double cur = act + a * x[k];
                double target = cur;
                if (cur < lo_[size_t(r)]) target = lo_[size_t(r)];
                if (cur > up_[size_t(r)]) target = up_[size_t(r)];
                double val = (target - act) / a;
                val = std::min(std::max(val, clo_[k]), cup_[k]);
                double repl = val;
                if (pass == 0 && ev_.determined_col(j, r, val, &repl, clo_[k], cup_[k]))
                    val = std::min(std::max(repl, clo_[k]), cup_[k]);
                x[k] = val;
                if (pass == 0) ev_.cascade_var(j);
            }
        }
        ev_.cascade_end();
    }

    // ---- evaluation ----
    bool evaluate(Point &p, bool with_grad, int *frow, int *fcol) {
        const size_t nnl = nlrows_.size();
        p.nlv.assign(nnl, 0.0);
        if (with_grad) p.grad.assign(nnl, Sparse());
        for (size_t k = 0; k < nnl; ++k) {
            const int r = nlrows_[k];
            for (const NlTerms *t : rowterms_[k]) {
                double v = 0.0;
                int fc = kNoColumn;
                ig_.clear(), gv_.clear();
                if (!t->eval(r, p.x.data(), with_grad, v, ig_, gv_, &fc) || !std::isfinite(v)) {
                    *frow = r, *fcol = fc;
                    return false;
                }
                p.nlv[k] += v;
                if (with_grad) {
                    Sparse &g = p.grad[k];
                    g.idx.insert(g.idx.end(), ig_.begin(), ig_.end());
                    g.val.insert(g.val.end(), gv_.begin(), gv_.end());
                }
            }
            if (with_grad) compact(p.grad[k], acc_, mark_);
        }
        p.objnl = 0.0;
        if (with_grad) p.objgrad = Sparse();
        for (const NlTerms *t : objterms_) {
            double v = 0.0;
            int fc = kNoColumn;
            ig_.clear(), gv_.clear();
            if (!t->eval(kObjectiveRow, p.x.data(), with_grad, v, ig_, gv_, &fc) ||
                !std::isfinite(v)) {
                *frow = kObjectiveRow, *fcol = fc;
                return false;
            }
            p.objnl += v;
            if (with_grad) {
                p.objgrad.idx.insert(p.objgrad.idx.end(), ig_.begin(), ig_.end());
                p.objgrad.val.insert(p.objgrad.val.end(), gv_.begin(), gv_.end());
            }
        }
        if (with_grad) compact(p.objgrad, acc_, mark_);
        if (with_grad)
            for (const Sparse &g : p.grad)
                for (double v : g.val)
                    if (!std::isfinite(v)) return *frow = -1, *fcol = kNoColumn, false;
        p.has_grad = with_grad;
        p.valid = true;
        p.f = K_ + p.objnl;
        for (int j = 0; j < n_; ++j) p.f += c_[size_t(j)] * p.x[size_t(j)];
        p.act.assign(size_t(nr_), 0.0);
        p.wviol = p.maxviol = 0.0;
        for (int i = 0; i < nr_; ++i) {
            const size_t k = size_t(i);
            const RowView v = m_.rowlin[k];
            double a = 0.0;
            for (size_t q = 0; q < v.idx.size(); ++q) a += v.val[q] * p.x[size_t(v.idx[q])];
            if (nlpos_[k] >= 0) a += p.nlv[size_t(nlpos_[k])];
            p.act[k] = a;
            double viol = 0.0, side = 0.0;
            if (a < lo_[k]) viol = lo_[k] - a, side = lo_[k];
            if (a > up_[k]) viol = a - up_[k], side = up_[k];
            if (viol > 0) {
                p.wviol += w_[k] * viol;
                p.maxviol = std::max(p.maxviol, viol / (1.0 + std::fabs(side)));
            }
        }
        return std::isfinite(p.f);
    }

    double merit(const Point &p) const { return s_ * p.f + mu_ * p.wviol; }
    bool feasible(const Point &p) const { return p.maxviol <= o_.feastol; }

    void init_penalty(const Point &p) {
        double g = 0.0;
        for (double v : c_) g = std::max(g, std::fabs(v));
        for (double v : p.objgrad.val) g = std::max(g, std::fabs(v));
        mu_ = kPenaltyFactor * std::max(1.0, g);
    }

    // Large problems: least-squares multipliers of the start over the rows it meets give
    // the first subproblem its curvature (a first LP step has none, so it runs to its step
    // bounds and is cut back until the bounds are too small to make progress), and the
    // penalty starts above them, so that the first steps do not trade violation for
    // objective at the price of rows whose multipliers dwarf the objective's gradient.
    void start_multipliers(const Point &cur) {
        std::vector<double> y, dj;
        // The normal equations of a long chain of rows are ill-conditioned: conjugate
        // gradients need about as many steps as there are rows.
        multipliers(cur, y, dj, std::max(kMaxCgSteps, 4 * nr_));
        double ymax = 0.0;
        for (int i = 0; i < nr_ && size_t(i) < y.size(); ++i) {
            const double v = s_ * y[size_t(i)];
            if (!std::isfinite(v)) return;
            ymult_[size_t(i)] = v;
            ymax = std::max(ymax, std::fabs(v) / w_[size_t(i)]);
        }
        mu_ = std::min(kPenaltyMax, std::max(mu_, kPenaltyFactor * ymax));
    }

    // A penalty far above the multipliers, left from getting feasible, makes the merit
    // function punish the curvature of the rows along every step: at a feasible point it
    // comes back down to a margin above them.
    void relax_penalty(const Point &cur) {
        if (!feasible(cur)) return;
        double ymax = 1.0;
        for (int i = 0; i < nr_; ++i) ymax = std::max(ymax, std::fabs(ymult_[size_t(i)]) / w_[size_t(i)]);
        if (mu_ > kPenaltyGrowth * kPenaltyFactor * ymax) mu_ = kPenaltyFactor * ymax;
    }

    // ---- the LP of an iteration ----
    // Solves the subproblem in lpm_: a QP over many SLP variables by the interior point
    // method, anything else by the LP engine (an LP warm from the last basis). The solution
    // is in lpx_, lpdj_, lpact_, lpy_ when the status is optimal, and for a QP also when it
    // stopped short. loadfail: the engine refused the subproblem.
    EngineStatus run_subproblem(const Point &cur, bool &loadfail) {
        loadfail = false;
        if (!hess_.empty() && use_ipm_) {
            qpent_.clear();
            for (const Trip &t : hess_) qpent_.push_back({t.i, t.j, t.v});
            qpx0_.assign(size_t(lpm_.ncols()), 0.0);
            std::copy(cur.x.begin(), cur.x.end(), qpx0_.begin());
            QpSolution sol;
            Poll poll(*this);
            // The active set of the last subproblem is the guess for this one; without one,
            // the active set of the point itself.
            if (qpstate_.empty()) first_guess(cur);
            const QpIpmStatus st = qp_ipm_solve(lpm_, lpcost_, qpent_, qpx0_, sol, &poll,
                                                &qpstate_, &qporder_);
            if (st == QpIpmStatus::Optimal) qpstate_ = std::move(sol.state);
            else qpstate_.clear();
            if (st == QpIpmStatus::Stopped) return EngineStatus::Interrupted;
            if (st != QpIpmStatus::TooDense) {
                lpiter_ += sol.iterations;
                lpx_ = std::move(sol.x), lpdj_ = std::move(sol.dj);
                lpact_ = std::move(sol.act), lpy_ = std::move(sol.y);
                if (st == QpIpmStatus::Optimal) return EngineStatus::Optimal;
                // The method does not detect infeasibility: stopped short with rows that
                // have no error vectors still violated, the subproblem is taken as
                // infeasible (the rows then get error vectors too).
                if (!all_elastic_ && rows_violated(lpact_)) return EngineStatus::Infeasible;
                return EngineStatus::IterationLimit;
            }
            use_ipm_ = false;  // the factor would be too large: the engine's QP solver
        }
        // The curvature enters the model only for the engine: the interior point method
        // reads it from hess_, and a map of every entry would cost it more than a factor.
        if (lpm_.qobj.empty())
            for (const Trip &t : hess_)
                lpm_.qobj.emplace_hint(lpm_.qobj.end(), std::make_pair(t.i, t.j), t.v);
        std::string err;
        if (lp_.load(lpm_, true, lpcost_, lpconst_, hess_.empty() ? 0.0 : 1.0, err) != 0) {
            loadfail = true;
            return EngineStatus::Failed;
        }
        if (hess_.empty() && int(colbasis_.size()) == lpm_.ncols() &&
            int(rowbasis_.size()) == lpm_.nrows())
            lp_.set_basis(colbasis_, rowbasis_);
        if (o_.timelimit > 0) {
            // The engine's run ends with the solve's time, not a whole limit of its own.
            if (time_up()) return EngineStatus::TimeLimit;
            lp_.set_run_time_limit(o_.timelimit - elapsed());
        }
        const RunReport rep = lp_.run();
        lpiter_ += rep.simplexiter;
        const bool optimal = rep.status == EngineStatus::Optimal || rep.status == EngineStatus::Empty;
        if (optimal || (!hess_.empty() && rep.status != EngineStatus::Infeasible))
            lp_.solution(lpx_, lpdj_, lpact_, lpy_);
        if (optimal) lp_.basis(colbasis_, rowbasis_);
        return rep.status;
    }

    // The active set of cur as a guess of the subproblem's (qpstate_): the columns and
    // inequality rows at a bound or side there, and no error vector in use, so that a
    // subproblem that keeps them is solved by one factor instead of interior point
    // iterations from scratch.
    void first_guess(const Point &cur) {
        const Model &L = lpm_;
        const int nc = L.ncols();
        qpstate_.assign(size_t(nc + nr_), 0);
        for (int j = 0; j < nc; ++j) {
            const size_t k = size_t(j);
            const double x = j < n_ ? cur.x[k] : 0.0;
            const double tol = 1e-9 * (1.0 + std::fabs(x));
            if (L.lb[k] > -kInf && x <= L.lb[k] + tol) qpstate_[k] = -1;
            else if (L.ub[k] < kInf && x >= L.ub[k] - tol) qpstate_[k] = 1;
        }
        for (int i = 0; i < nr_; ++i) {
            const size_t k = size_t(i);
            if (lo_[k] == up_[k] || int(cur.act.size()) <= i) continue;
            const double a = cur.act[k];
            if (lo_[k] > -HUGE_VAL && a <= lo_[k] + 1e-9 * (1.0 + std::fabs(lo_[k])))
                qpstate_[size_t(nc) + k] = -1;
            else if (up_[k] < HUGE_VAL && a >= up_[k] - 1e-9 * (1.0 + std::fabs(up_[k])))
                qpstate_[size_t(nc) + k] = 1;
        }
    }

    // Whether the activities act of the subproblem's rows leave a row outside its sides.
    bool rows_violated(const std::vector<double> &act) const {
        const Model &L = lpm_;
        for (int i = 0; i < nr_ && size_t(i) < act.size(); ++i) {
            const size_t k = size_t(i);
            double lo = -HUGE_VAL, up = HUGE_VAL;
            switch (L.rtype[k]) {
                case 'L': up = L.rhs[k]; break;
                case 'G': lo = L.rhs[k]; break;
                case 'E': lo = up = L.rhs[k]; break;
                case 'R': up = L.rhs[k], lo = L.rhs[k] - L.rng[k]; break;
                default: break;
            }
            const double tol = o_.feastol * (1.0 + std::min(std::fabs(lo), std::fabs(up)));
            if (act[k] < lo - tol || act[k] > up + tol) return true;
        }
        return false;
    }

    int solve_lp(const Point &cur, double &lpobj) {
        for (int bump = 0;; ++bump) {
            build_lp(cur);
            bool loadfail = false;
            EngineStatus st = run_subproblem(cur, loadfail);
            if (loadfail) return kLpFailed;
            if (st == EngineStatus::Interrupted || st == EngineStatus::TimeLimit) return kLpStopped;
            if (!hess_.empty() && st != EngineStatus::Optimal &&
                st != EngineStatus::Infeasible && !ev_.stop_requested()) {
                // The QP solver stopped short of its tolerances (numerical trouble): its point
                // is still a trial step, which the merit function judges. Without one the
                // iteration goes on as an LP.
                // Only a point that promises a reduction is taken: a subproblem stopped short
                // says nothing about stationarity, which the LP then judges.
                bool usable = int(lpx_.size()) == lpm_.ncols() && int(lpy_.size()) >= nr_;
                for (size_t j = 0; usable && j < lpx_.size(); ++j)
                    usable = std::isfinite(lpx_[j]);
                if (usable) {
                    lpobj = model_value(cur);
                    const double phi = merit(cur);
                    if (phi - lpobj > kFlatPart * o_.convtol * (1.0 + std::fabs(phi))) return kLpOk;
                }
                hess_.clear();
                --bump;
                continue;
            }
            if (st == EngineStatus::Infeasible && !all_elastic_) {
                all_elastic_ = true;  // the rows cannot be met within the step bounds
                colbasis_.clear();
                --bump;
                continue;
            }
            if (st == EngineStatus::Infeasible) return kLpInfeasible;
            if (st == EngineStatus::Unbounded || st == EngineStatus::UnboundedOrInfeasible)
                return kLpUnbounded;
            if (st != EngineStatus::Optimal && st != EngineStatus::Empty) return kLpFailed;
            lpobj = model_value(cur);
            // The penalty is at its cap where a row's multiplier reaches it: a larger one
            // may buy feasibility.
            // The subproblem buys objective with violation instead of reducing it: the
            // penalty is too small for the multipliers of the rows.
            double esum = 0.0;
            bool capped = false;
            for (size_t e = 0; e < elrow_.size(); ++e) {
                esum += w_[size_t(elrow_[e])] * lpx_[size_t(n_) + e];
                const size_t r = size_t(elrow_[e]);
                if (lpx_[size_t(n_) + e] > 0 && std::fabs(lpy_[r]) >= 0.9 * mu_ * w_[r])
                    capped = true;
            }
            const bool worse = esum > 0.9 * cur.wviol;
            if (esum <= o_.feastol || !capped || !worse || bump >= kPenaltyBumps ||
                mu_ >= kPenaltyMax)
                return kLpOk;
            const double before = esum, old_mu = mu_;
            const std::vector<double> keep_x = lpx_, keep_dj = lpdj_, keep_act = lpact_,
                                      keep_y = lpy_;
            const double keep_obj = lpobj;
            mu_ = std::min(kPenaltyMax, mu_ * kPenaltyGrowth);
            build_lp(cur);
            st = run_subproblem(cur, loadfail);
            if (loadfail) return kLpFailed;
            if (st != EngineStatus::Optimal) {
                // No better subproblem with the larger penalty: the first one stands.
                mu_ = old_mu;
                lpx_ = keep_x, lpdj_ = keep_dj, lpact_ = keep_act, lpy_ = keep_y;
                lpobj = keep_obj;
                return kLpOk;
            }
            lpobj = model_value(cur);
            double after = 0.0;
            for (size_t e = 0; e < elrow_.size(); ++e) after += lpx_[size_t(n_) + e];
            if (after > 0.5 * before) {
                // The step bounds, not the penalty, keep the rows violated: the larger
                // penalty buys nothing and is taken back.
                mu_ = old_mu;
                lpx_ = keep_x, lpdj_ = keep_dj, lpact_ = keep_act, lpy_ = keep_y;
                lpobj = keep_obj;
                return kLpOk;
            }
        }
    }

    // Second-order correction of a rejected QP step: the subproblem again, its rows shifted
    // by what the linearization missed at the trial point, so that the step follows the
    // curvature of the rows (a full step of a fast-converging method is otherwise rejected
    // for the violation it adds). true with trial replaced by the corrected point when the
    // merit function takes it.
    bool soc(const Point &cur, Point &trial, double phi, double pred) {
        socshift_.assign(nlrows_.size(), 0.0);
        for (size_t k = 0; k < nlrows_.size(); ++k) {
            const Sparse &g = cur.grad[k];
            double lin = cur.nlv[k];
            for (size_t t = 0; t < g.idx.size(); ++t) {
                const size_t j = size_t(g.idx[t]);
                lin += g.val[t] * (trial.x[j] - cur.x[j]);
            }
            socshift_[k] = trial.nlv[k] - lin;
        }
        if (least_norm_soc(cur, trial, phi, pred)) {
            socshift_.clear();
            return true;
        }
        build_lp(cur);
        socshift_.clear();
        bool loadfail = false;
        const EngineStatus st = run_subproblem(cur, loadfail);
        if (loadfail || (st != EngineStatus::Optimal && st != EngineStatus::IterationLimit))
            return false;
        if (int(lpx_.size()) < n_) return false;
        Point t2;
        t2.x.assign(lpx_.begin(), lpx_.begin() + n_);
        for (int j = 0; j < n_; ++j) {
            const size_t k = size_t(j);
            if (!std::isfinite(t2.x[k])) return false;
            t2.x[k] = std::min(std::max(t2.x[k], clo_[k]), cup_[k]);
        }
        cascade(t2.x);
        int frow = 0, fcol = 0;
        if (!evaluate(t2, false, &frow, &fcol)) return false;
        if (phi - merit(t2) < kAcceptRatio * pred) return false;
        trial = std::move(t2);
        return true;
    }

    // The cheap form of the correction: the least-norm step that removes what the
    // linearization missed (socshift_) from the rows active in the subproblem, over the
    // columns the subproblem left off its bounds, with the gradients of cur. Near a solution,
    // where the active set has settled, this is all the corrected subproblem would do, at
    // the price of one sparse factor instead of a second subproblem.
    bool least_norm_soc(const Point &cur, Point &trial, double phi, double pred) {
        const Model &L = lpm_;
        if (int(lpx_.size()) < n_ || int(lpact_.size()) < nr_) return false;
        std::vector<char> free(size_t(n_), 0);
        for (int j = 0; j < n_; ++j) {
            const size_t k = size_t(j);
            const double tol = 1e-7 * (1.0 + std::fabs(lpx_[k]));
            free[k] = lpx_[k] > L.lb[k] + tol && lpx_[k] < L.ub[k] - tol;
        }
        std::vector<int> rows;
        std::vector<double> target, sides;
        bool any = false;
        for (int i = 0; i < nr_; ++i) {
            const size_t k = size_t(i);
            if (lo_[k] == -HUGE_VAL && up_[k] == HUGE_VAL) continue;
            if (lo_[k] != up_[k]) {
                // An inequality row joins when the subproblem put it on a side.
                double lo = -HUGE_VAL, up = HUGE_VAL;
                switch (L.rtype[k]) {
                    case 'L': up = L.rhs[k]; break;
                    case 'G': lo = L.rhs[k]; break;
                    case 'R': up = L.rhs[k], lo = L.rhs[k] - L.rng[k]; break;
                    default: break;
                }
                const double tol = 1e-7 * (1.0 + std::fabs(lpact_[k]));
                if (lpact_[k] > lo + tol && lpact_[k] < up - tol) continue;
            }
            const int q = nlpos_[k];
            const double want = q >= 0 ? -socshift_[size_t(q)] : 0.0;
            const double v = trial.act[k] + want;  // the row's value in the subproblem
            // For Newton's correction, a row that the subproblem met without its error
            // vectors is aimed at its side itself: the subproblem's value carries the
            // subproblem's tolerance, which the correction would otherwise keep.
            bool met = true;
            for (int e = 0; e < elcount_[k]; ++e)
                met = met && lpx_[size_t(elfirst_[k] + e)] <= o_.feastol;
            const double side =
                lo_[k] == up_[k] || std::fabs(v - lo_[k]) < std::fabs(v - up_[k]) ? lo_[k] : up_[k];
            rows.push_back(i);
            target.push_back(v);
            sides.push_back(met ? side : v);
            any = any || want != 0.0;
        }
        if (!any) return false;
        // Both corrections, the cheap one with the gradients of cur (enough where the step
        // is short for the rows' curvature) and Newton's; the one with the lower merit is
        // taken when the merit function takes it.
        Point best;
        for (bool newton : {false, true}) {
            if (must_stop()) break;
            Point t2;
            t2.x = trial.x;
            if (!project(cur, free, rows, newton ? sides : target, t2, newton)) continue;
            if (phi - merit(t2) < kAcceptRatio * pred) continue;
            if (!best.valid || merit(t2) < merit(best)) best = std::move(t2);
        }
        if (!best.valid) return false;
        trial = std::move(best);
        return true;
    }

    // Moves p (evaluated, without gradients) onto rows (their values target) by least-norm
    // steps over the columns free, repeated while the rows' error keeps falling fast: with
    // the gradients of g (a simplified Newton method on the rows), or with newton those of
    // each point reached (Newton's method, for steps long enough that the rows' curvature
    // makes the gradients of their start a poor guide). false when a step cannot be made or
    // evaluated.
    bool project(const Point &g, const std::vector<char> &free, const std::vector<int> &rows,
                 const std::vector<double> &target, Point &p, bool newton = false) {
        std::vector<int64_t> ptr;
        std::vector<int> idx;
        std::vector<double> val, r(rows.size());
        Sparse grad;
        auto jacobian = [&](const Point &at) {  // the rows' gradients over the free columns
            ptr.assign(1, 0), idx.clear(), val.clear();
            for (size_t q = 0; q < rows.size(); ++q) {
                row_gradient(at, rows[q], grad);
                for (size_t t = 0; t < grad.idx.size(); ++t)
                    if (free[size_t(grad.idx[t])])
                        idx.push_back(grad.idx[t]), val.push_back(grad.val[t]);
                ptr.push_back(int64_t(idx.size()));
            }
        };
        int frow = 0, fcol = 0;
        if (!p.valid || (newton && !p.has_grad))
            if (!evaluate(p, newton, &frow, &fcol)) return false;
        for (size_t q = 0; q < rows.size(); ++q) r[q] = target[q] - p.act[size_t(rows[q])];
        jacobian(newton ? p : g);
        double err = HUGE_VAL;
        for (int step = 0; step < (newton ? kNewtonSteps : kSocSteps) && !must_stop(); ++step) {
            std::vector<double> u = r;
            if (!gram_solve(n_, ptr, idx, val, 0.0, u, &gramorder_)) return false;
            for (size_t row = 0; row + 1 < ptr.size(); ++row)
                for (int64_t t = ptr[row]; t < ptr[row + 1]; ++t)
                    p.x[size_t(idx[size_t(t)])] += val[size_t(t)] * u[row];
            for (int j = 0; j < n_; ++j) {
                const size_t k = size_t(j);
                if (!std::isfinite(p.x[k])) return false;
                p.x[k] = std::min(std::max(p.x[k], clo_[k]), cup_[k]);
            }
            cascade(p.x);
            if (!evaluate(p, newton, &frow, &fcol)) return false;
            double e = 0.0;
            for (size_t q = 0; q < rows.size(); ++q) {
                r[q] = target[q] - p.act[size_t(rows[q])];
                e = std::max(e, std::fabs(r[q]) / (1.0 + std::fabs(target[q])));
            }
            // Newton's steps from afar gain slowly before they gain fast: they go on while
            // they halve the error.
            if (e > (newton ? kNewtonGain : kSimplifiedGain) * err || e <= kRoundoff) break;
            err = e;
            if (newton) jacobian(p);
        }
        return true;
    }

    // A converged point that meets its rows only to the feasibility tolerance: projected
    // onto the rows it meets or violates (each to its nearest side) when that lowers the
    // violation without raising the merit function, so that the answer is feasible to
    // rounding rather than to the tolerance.
    void polish(Point &cur) {
        if (!cur.has_grad || cur.maxviol <= kRoundoff) return;
        std::vector<char> free(size_t(n_), 0);
        for (int j = 0; j < n_; ++j) free[size_t(j)] = off_bounds(cur, j);
        std::vector<int> rows;
        std::vector<double> target;
        for (int i = 0; i < nr_; ++i) {
            const size_t k = size_t(i);
            const double a = cur.act[k];
            const double tol = 1e2 * o_.feastol;
            if (lo_[k] > -HUGE_VAL && a <= lo_[k] + tol * (1.0 + std::fabs(lo_[k])))
                rows.push_back(i), target.push_back(lo_[k]);
            else if (up_[k] < HUGE_VAL && a >= up_[k] - tol * (1.0 + std::fabs(up_[k])))
                rows.push_back(i), target.push_back(up_[k]);
        }
        if (rows.empty()) return;
        Point t;
        t.x = cur.x;
        if (!project(cur, free, rows, target, t)) return;
        int frow = 0, fcol = 0;
        if (t.maxviol >= cur.maxviol || merit(t) > merit(cur) + kRoundoff * (1.0 + std::fabs(merit(cur))) ||
            !evaluate(t, true, &frow, &fcol))
            return;
        cur = std::move(t);
    }

    // ---- curvature ----
    // From a point where the convex subproblem sees no descent, a step along the most
    // negative curvature that the subproblem left out, in either direction, when it
    // improves the merit function. true with cur moved there.
    bool escape(Point &cur) {
        if (negdir_.idx.empty() || !(negval_ < 0)) return false;
        // Only where the objective is flat along the direction (a saddle point), not from a
        // local optimum that a long step would leave for another one.
        double slope = 0.0, gnorm = 0.0;
        for (size_t q = 0; q < negdir_.idx.size(); ++q) {
            const size_t j = size_t(negdir_.idx[q]);
            double g = c_[j];
            for (size_t t = 0; t < cur.objgrad.idx.size(); ++t)
                if (size_t(cur.objgrad.idx[t]) == j) g += cur.objgrad.val[t];
            slope += g * negdir_.val[q];
            gnorm = std::max(gnorm, std::fabs(g));
        }
        if (std::fabs(slope) > 1e-6 * (1.0 + gnorm)) return false;
        double alpha = 1e2;
        for (size_t t = 0; t < negdir_.idx.size(); ++t) {
            const size_t j = size_t(negdir_.idx[t]);
            alpha = std::min(alpha, step_[j]);
            alpha = std::min(alpha, 1e2 * (1.0 + std::fabs(cur.x[j])));
        }
        const double phi = merit(cur);
        int frow = 0, fcol = 0;
        for (int half = 0; half < 40 && !must_stop(); ++half, alpha *= 0.5) {
            for (int sign = 1; sign >= -1; sign -= 2) {
                Point t;
                t.x = cur.x;
                for (size_t q = 0; q < negdir_.idx.size(); ++q) {
                    const size_t j = size_t(negdir_.idx[q]);
                    t.x[j] = std::min(std::max(t.x[j] + sign * alpha * negdir_.val[q], clo_[j]),
                                      cup_[j]);
                }
                cascade(t.x);
                if (!evaluate(t, true, &frow, &fcol)) continue;
                if (merit(t) < phi - 1e-4 * 0.5 * std::fabs(negval_) * alpha * alpha) {
                    cur = std::move(t);
                    return true;
                }
            }
        }
        return false;
    }

    // The Hessian of the Lagrangian s f - sum y_i g_i at cur (y: the multipliers of the last
    // subproblem), each term's block from differences of its gradients and made positive
    // semidefinite by dropping its negative eigenvalues, so that the subproblem is a convex
    // QP. Empty when no term has curvature or second-order steps are off.
    void hessian(const Point &cur) {
        hess_.clear();
        negval_ = 0.0;
        negdir_ = Sparse();
        if (!o_.second_order) return;
        xp_ = cur.x;
        if (!objterms_.empty()) add_block(kObjectiveRow, cur.objgrad, s_);
        for (size_t k = 0; k < nlrows_.size(); ++k) {
            const int r = nlrows_[k];
            const double w = r < int(ymult_.size()) ? -ymult_[size_t(r)] : 0.0;
            if (w != 0.0) add_block(r, cur.grad[k], w);
        }
        // Ordered by (i, j): counted out by i, then each i's few entries by j.
        std::vector<int> &start = hcount_;
        start.assign(size_t(n_) + 1, 0);
        for (const Trip &t : hess_) ++start[size_t(t.i) + 1];
        for (int j = 0; j < n_; ++j) start[size_t(j) + 1] += start[size_t(j)];
        htmp_.resize(hess_.size());
        for (const Trip &t : hess_) htmp_[size_t(start[size_t(t.i)]++)] = t;
        hess_.swap(htmp_);
        for (size_t a = 1; a < hess_.size(); ++a) {
            const Trip t = hess_[a];
            size_t b = a;
            for (; b > 0 && hess_[b - 1].i == t.i && hess_[b - 1].j > t.j; --b) hess_[b] = hess_[b - 1];
            hess_[b] = t;
        }
        size_t out = 0;
        for (size_t t = 0; t < hess_.size(); ++t) {
            if (out > 0 && hess_[out - 1].i == hess_[t].i && hess_[out - 1].j == hess_[t].j)
                hess_[out - 1].v += hess_[t].v;
            else
                hess_[out++] = hess_[t];
        }
        hess_.resize(out);
    }

    // Gradient of the terms of `row` at xp_ over the columns of S (positions in pos_).
    bool grad_at(int row, std::vector<double> &g) {
        const std::vector<const NlTerms *> &ts =
            row == kObjectiveRow ? objterms_ : rowterms_[size_t(nlpos_[size_t(row)])];
        std::fill(g.begin(), g.end(), 0.0);
        for (const NlTerms *t : ts) {
            double v = 0.0;
            int fc = 0;
            ig_.clear(), gv_.clear();
            if (!t->eval(row, xp_.data(), true, v, ig_, gv_, &fc)) return false;
            for (size_t q = 0; q < ig_.size(); ++q) {
                const int at = pos_[size_t(ig_[q])];
                if (at >= 0) g[size_t(at)] += gv_[q];
            }
        }
        for (double x : g)
            if (!std::isfinite(x)) return false;
        return true;
    }

    void add_block(int row, const Sparse &g0, double w) {
        const int k = int(g0.idx.size());
        if (k > kMaxHessianBlock) return add_diagonal(row, g0, w);
        if (k == 0) return;
        if (pos_.size() != size_t(n_)) pos_.assign(size_t(n_), -1);
        for (int q = 0; q < k; ++q) pos_[size_t(g0.idx[size_t(q)])] = q;
        std::vector<double> &H = hblock_, &g = hgrad_;
        H.assign(size_t(k) * size_t(k), 0.0), g.assign(size_t(k), 0.0);
        bool ok = true;
        // Exact second derivatives where every term of the row has them.
        const std::vector<const NlTerms *> &ts =
            row == kObjectiveRow ? objterms_ : rowterms_[size_t(nlpos_[size_t(row)])];
        bool exact = true;
        hi_.clear(), hj_.clear(), hv_.clear();
        for (const NlTerms *t : ts)
            if (exact && !t->hessian(row, xp_.data(), hi_, hj_, hv_)) exact = false;
        for (size_t e = 0; exact && e < hv_.size(); ++e) {
            const int a = pos_[size_t(hi_[e])], b = pos_[size_t(hj_[e])];
            if (a < 0 || b < 0 || !std::isfinite(hv_[e])) {
                exact = false;
                break;
            }
            H[size_t(a * k + b)] += hv_[e];
            if (a != b) H[size_t(b * k + a)] += hv_[e];
        }
        if (!exact) std::fill(H.begin(), H.end(), 0.0);
        for (int q = 0; q < k && ok && !exact; ++q) {
            const size_t j = size_t(g0.idx[size_t(q)]);
            const double x0 = xp_[j];
            double h = 1e-7 * std::max(1.0, std::fabs(x0));
            xp_[j] = x0 + h;
            if (!grad_at(row, g)) {
                h = -h;
                xp_[j] = x0 + h;
                ok = grad_at(row, g);
            }
            xp_[j] = x0;
            for (int a = 0; a < k && ok; ++a)
                H[size_t(a * k + q)] = (g[size_t(a)] - g0.val[size_t(a)]) / h;
        }
        for (int q = 0; q < k; ++q) pos_[size_t(g0.idx[size_t(q)])] = -1;
        if (!ok) return;
        double scale = 0.0;
        for (int a = 0; a < k; ++a)
            for (int b = a; b < k; ++b) {
                const double v = 0.5 * w * (H[size_t(a * k + b)] + H[size_t(b * k + a)]);
                H[size_t(a * k + b)] = H[size_t(b * k + a)] = v;
                scale = std::max(scale, std::fabs(v));
            }
        if (scale == 0.0) return;
        // Gershgorin's discs: a block whose eigenvalues are all of one sign needs no
        // decomposition, kept whole when they are positive, left out when they are negative
        // and none can be below the most negative curvature found so far.
        double disc_lo = HUGE_VAL, disc_hi = -HUGE_VAL;
        for (int a = 0; a < k; ++a) {
            double rad = 0.0;
            for (int b = 0; b < k; ++b)
                if (b != a) rad += std::fabs(H[size_t(a * k + b)]);
            disc_lo = std::min(disc_lo, H[size_t(a * k + a)] - rad);
            disc_hi = std::max(disc_hi, H[size_t(a * k + a)] + rad);
        }
        if (disc_lo >= 0.0 || (disc_hi <= 0.0 && disc_lo >= negval_)) {
            for (int a = 0; a < k; ++a)
                for (int b = a; b < k; ++b) {
                    double v = disc_lo >= 0.0 ? H[size_t(a * k + b)] : 0.0;
                    if (a == b) v += 1e-10 * scale;
                    if (v == 0.0) continue;
                    const int i = g0.idx[size_t(a)], j = g0.idx[size_t(b)];
                    hess_.push_back({std::min(i, j), std::max(i, j), v});
                }
            return;
        }
        std::vector<double> &ev = heig_, &V = hvec_;
        jacobi_eigen(H, k, ev, V);
        for (int e = 0; e < k; ++e)
            if (ev[size_t(e)] < negval_ && ev[size_t(e)] < -1e-9 * scale) {
                negval_ = ev[size_t(e)];
                negdir_.idx = g0.idx;
                negdir_.val.resize(size_t(k));
                for (int a = 0; a < k; ++a) negdir_.val[size_t(a)] = V[size_t(a * k + e)];
            }
        for (int a = 0; a < k; ++a)
            for (int b = a; b < k; ++b) {
                double v = 0.0;
                for (int e = 0; e < k; ++e)
                    if (ev[size_t(e)] > 1e-9 * scale)
                        v += ev[size_t(e)] * V[size_t(a * k + e)] * V[size_t(b * k + e)];
                if (a == b) v += 1e-10 * scale;  // rounding must not make it indefinite
                if (v == 0.0) continue;
                const int i = g0.idx[size_t(a)], j = g0.idx[size_t(b)];
                hess_.push_back({std::min(i, j), std::max(i, j), v});
            }
    }

    // The curvature of a term over many columns where it is separable: two gradient
    // differences along steps of every column at once (the second with a random half of
    // the steps doubled) give H h; a column whose two quotients agree has no coupling to the
    // others that the steps saw, and its quotient is its diagonal entry. Columns that differ
    // get none, and only positive entries are kept (the subproblem stays convex).
    void add_diagonal(int row, const Sparse &g0, double w) {
        const int k = int(g0.idx.size());
        if (pos_.size() != size_t(n_)) pos_.assign(size_t(n_), -1);
        for (int q = 0; q < k; ++q) pos_[size_t(g0.idx[size_t(q)])] = q;
        std::vector<double> g1(size_t(k), 0.0), g2(size_t(k), 0.0), h(size_t(k), 0.0);
        const std::vector<double> keep(xp_);
        auto probe = [&](std::vector<double> &g, bool doubled) {
            for (int q = 0; q < k; ++q) {
                const size_t j = size_t(g0.idx[size_t(q)]);
                const bool twice = doubled && ((uint32_t(q) * 2654435761u) >> 16 & 1u);
                h[size_t(q)] = (twice ? 2e-7 : 1e-7) * std::max(1.0, std::fabs(xp_[j]));
                xp_[j] += h[size_t(q)];
            }
            const bool ok = grad_at(row, g);
            for (int q = 0; q < k; ++q) {
                const size_t j = size_t(g0.idx[size_t(q)]);
                xp_[j] = keep[j];
                g[size_t(q)] = (g[size_t(q)] - g0.val[size_t(q)]) / h[size_t(q)];
            }
            return ok;
        };
        const bool ok = probe(g1, false) && probe(g2, true);
        for (int q = 0; q < k; ++q) pos_[size_t(g0.idx[size_t(q)])] = -1;
        if (!ok) return;
        for (int q = 0; q < k; ++q) {
            const double a = g1[size_t(q)], b = g2[size_t(q)];
            if (std::fabs(a - b) > 1e-3 * std::max(std::fabs(a), std::fabs(b)) + 1e-12) continue;
            const double v = w * 0.5 * (a + b);
            if (v > 0) hess_.push_back({g0.idx[size_t(q)], g0.idx[size_t(q)], v});
        }
    }

    // The subproblem's merit model at its point lpx_: the linearized objective with its
    // curvature term plus the penalty on the linearized rows' violations, computed from the
    // point itself so that a subproblem solved to loose tolerances is measured as it is.
    double model_value(const Point &cur) const {
        (void)cur;
        double v = lpconst_;
        for (int j = 0; j < n_; ++j) v += lpcost_[size_t(j)] * lpx_[size_t(j)];
        for (const Trip &t : hess_) {
            const double xi = lpx_[size_t(t.i)], xj = lpx_[size_t(t.j)];
            v += t.i == t.j ? 0.5 * t.v * xi * xi : t.v * xi * xj;
        }
        const Model &L = lpm_;
        for (int i = 0; i < nr_; ++i) {
            const size_t k = size_t(i);
            const RowView row = L.rowlin[k];
            double a = 0.0;
            for (size_t q = 0; q < row.idx.size(); ++q)
                if (row.idx[q] < n_) a += row.val[q] * lpx_[size_t(row.idx[q])];
            double lo = -HUGE_VAL, up = HUGE_VAL;
            switch (L.rtype[k]) {
                case 'L': up = L.rhs[k]; break;
                case 'G': lo = L.rhs[k]; break;
                case 'E': lo = up = L.rhs[k]; break;
                case 'R': up = L.rhs[k], lo = L.rhs[k] - L.rng[k]; break;
                default: break;
            }
            const double viol = std::max({0.0, lo - a, a - up});
            v += mu_ * w_[k] * viol;
        }
        return v;
    }

    void build_lp(const Point &cur) {
        elrow_.clear();
        // Per row: its first error vector's column and how many it has (e+ then e-).
        std::vector<int> &elfirst = elfirst_, &elcount = elcount_;
        elfirst.assign(size_t(nr_), 0), elcount.assign(size_t(nr_), 0);
        for (int i = 0; i < nr_; ++i) {
            const size_t k = size_t(i);
            if (nopen_[k]) continue;
            if (!all_elastic_ && nlpos_[k] < 0) continue;
            if (lo_[k] == -HUGE_VAL && up_[k] == HUGE_VAL) continue;
            if (lo_[k] > -HUGE_VAL) {  // e+ lifts the row to its lower side
                elfirst[k] = n_ + int(elrow_.size()), elcount[k] = 1;
                elrow_.push_back(i);
            }
            if (up_[k] < HUGE_VAL) {
                if (elcount[k] == 0) elfirst[k] = n_ + int(elrow_.size());
                ++elcount[k];
                elrow_.push_back(i);
            }
        }
        const int ne = int(elrow_.size()), nc = n_ + ne;
        Model &L = lpm_;
        L.rtype.assign(size_t(nr_), 'N');
        L.rhs.assign(size_t(nr_), 0.0);
        L.rng.assign(size_t(nr_), 0.0);
        L.rflags.clear();
        L.inds.clear();
        L.rowq.clear();
        L.rowlin.clear();
        L.rowlin.reserve_append(size_t(nr_), size_t(m_.nnz()) + size_t(ne));
        L.lb.resize(size_t(nc)), L.ub.resize(size_t(nc));
        L.limit.assign(size_t(nc), 0.0);
        L.ctype.assign(size_t(nc), 'C');
        L.objs.assign(1, Objective());
        L.qobj.clear();
        L.sense = 1;
        for (int i = 0; i < nr_; ++i) {
            const size_t k = size_t(i);
            double shift = 0.0;
            SparseVec &row = lprow_;
            row.idx.clear(), row.val.clear();
            const int q = nlpos_[k];
            if (q < 0) {
                const RowView v = m_.rowlin[k];
                row.idx.assign(v.idx.begin(), v.idx.end());
                row.val.assign(v.val.begin(), v.val.end());
            } else {
                // a x + n(x_k) + g (x - x_k): coefficients a + g, constant n(x_k) - g x_k.
                const Sparse &g = cur.grad[size_t(q)];
                const RowView a = m_.rowlin[k];
                shift = cur.nlv[size_t(q)];
                if (!socshift_.empty()) shift += socshift_[size_t(q)];
                for (size_t t = 0; t < g.idx.size(); ++t) {
                    acc_[size_t(g.idx[t])] += g.val[t];
                    shift -= g.val[t] * cur.x[size_t(g.idx[t])];
                }
                for (size_t t = 0; t < a.idx.size(); ++t) {
                    const size_t j = size_t(a.idx[t]);
                    row.idx.push_back(a.idx[t]);
                    row.val.push_back(a.val[t] + acc_[j]);
                    acc_[j] = 0.0, mark_[j] = 1;
                }
                for (size_t t = 0; t < g.idx.size(); ++t) {
                    const size_t j = size_t(g.idx[t]);
                    if (mark_[j]) continue;
                    row.idx.push_back(g.idx[t]);
                    row.val.push_back(acc_[j]);
                    acc_[j] = 0.0;
                }
                for (int j : a.idx) mark_[size_t(j)] = 0;
            }
            for (int e = 0; e < elcount[k]; ++e) {  // e+ (with a lower side) first
                row.idx.push_back(elfirst[k] + e);
                row.val.push_back(e == 0 && lo_[k] > -HUGE_VAL ? 1.0 : -1.0);
            }
            L.rowlin.append_row(row.idx.data(), row.val.data(), row.idx.size());
            const double lo = lo_[k] - shift, up = up_[k] - shift;
            if (lo_[k] > -HUGE_VAL && up_[k] < HUGE_VAL) {
                if (lo_[k] == up_[k]) {
                    L.rtype[k] = 'E', L.rhs[k] = up;
                } else {
                    L.rtype[k] = 'R', L.rhs[k] = up, L.rng[k] = up - lo;
                }
            } else if (lo_[k] > -HUGE_VAL) {
                L.rtype[k] = 'G', L.rhs[k] = lo;
            } else if (up_[k] < HUGE_VAL) {
                L.rtype[k] = 'L', L.rhs[k] = up;
            }
        }
        lpcost_.assign(size_t(nc), 0.0);
        lpconst_ = s_ * (K_ + cur.objnl);
        for (int j = 0; j < n_; ++j) lpcost_[size_t(j)] = s_ * c_[size_t(j)];
        for (size_t t = 0; t < cur.objgrad.idx.size(); ++t) {
            const size_t j = size_t(cur.objgrad.idx[t]);
            lpcost_[j] += s_ * cur.objgrad.val[t];
            lpconst_ -= s_ * cur.objgrad.val[t] * cur.x[j];
        }
        if (feas_only_) {  // the violation's model alone
            std::fill(lpcost_.begin(), lpcost_.begin() + n_, 0.0);
            lpconst_ = 0.0;
        }
        for (int e = 0; e < ne; ++e)
            lpcost_[size_t(n_ + e)] = (feas_only_ ? 1.0 : mu_) * w_[size_t(elrow_[size_t(e)])];
        for (int j = 0; j < n_; ++j) {
            const size_t k = size_t(j);
            double lo = clo_[k], up = cup_[k];
            if (isslp_[k]) {
                lo = std::max(lo, cur.x[k] - step_[k]);
                up = std::min(up, cur.x[k] + step_[k]);
            }
            L.lb[k] = lo == -HUGE_VAL ? -kInf : lo;
            L.ub[k] = up == HUGE_VAL ? kInf : up;
        }
        for (int e = 0; e < ne; ++e) L.lb[size_t(n_ + e)] = 0.0, L.ub[size_t(n_ + e)] = kInf;
        L.qobj.clear();
        if (!hess_.empty()) {
            // 1/2 (x - x_k)' B (x - x_k) = 1/2 x'Bx - (B x_k)'x + 1/2 x_k'B x_k.
            std::vector<double> bx(size_t(n_), 0.0);
            for (const Trip &t : hess_) {
                bx[size_t(t.i)] += t.v * cur.x[size_t(t.j)];
                if (t.i != t.j) bx[size_t(t.j)] += t.v * cur.x[size_t(t.i)];
            }
            for (int j = 0; j < n_; ++j) {
                lpcost_[size_t(j)] -= bx[size_t(j)];
                lpconst_ += 0.5 * bx[size_t(j)] * cur.x[size_t(j)];
            }
            // What is left of cancelling terms is rounding noise, which the QP solver dislikes.
            double cmax = 0.0;
            for (int j = 0; j < n_; ++j) cmax = std::max(cmax, std::fabs(lpcost_[size_t(j)]));
            for (int j = 0; j < n_; ++j)
                if (std::fabs(lpcost_[size_t(j)]) < 1e-12 * cmax) lpcost_[size_t(j)] = 0.0;
        }
        L.objs[0].coef = lpcost_;
    }

    // A rejected step: the step bounds shrink to half of the step's scaled size.
    void shrink(const Point &cur, const std::vector<double> &x, double factor = 0.5) {
        double r = 0.0;
        for (int j = 0; j < n_; ++j)
            if (isslp_[size_t(j)])
                r = std::max(r, std::fabs(x[size_t(j)] - cur.x[size_t(j)]) /
                                    (1.0 + std::fabs(cur.x[size_t(j)])));
        for (int j = 0; j < n_; ++j) {
            const size_t k = size_t(j);
            if (!isslp_[k]) continue;
            const double sc = 1.0 + std::fabs(cur.x[k]);
            step_[k] = std::min(step_[k], factor * r * sc);
            step_[k] = std::max(step_[k], kMinStepBound * sc);
        }
    }

    bool bounds_converged(const Point &cur) const {
        for (int j = 0; j < n_; ++j)
            if (isslp_[size_t(j)] &&
                step_[size_t(j)] > 1e-2 * o_.convtol * (1.0 + std::fabs(cur.x[size_t(j)])))
                return false;
        return true;
    }

    void log_iter(int it, const Point &p, double step, const char *note) {
        ev_.log(format("  %4d  %15.8e  %9.2e  %9.2e  %9.2e  %s", it, p.f, p.maxviol, step, mu_,
                       note));
    }

    // ---- results ----
    void finish(SlpResult &res, Point &cur, SlpStatus status, bool lp_duals) {
        if (status == SlpStatus::Converged) {
            // A point is reported optimal only as it is reported: feasible and stationary
            // within the optimality tolerance (the polished point, or the one before it).
            Point before = cur;
            polish(cur);
            if (!(feasible(cur) && stationary_within_tol(cur))) {
                cur = std::move(before);
                if (!(feasible(cur) && stationary_within_tol(cur))) status = SlpStatus::Stalled;
            }
        }
        res.status = status;
        res.iterations = iters_;
        res.lpiter = lpiter_;
        res.x = cur.x;
        res.activity = cur.act;
        res.objval = cur.f;
        res.maxviol = cur.maxviol;
        res.feasible = cur.valid && feasible(cur);
        res.have_duals = false;
        if (cur.has_grad && (status == SlpStatus::Converged || lp_duals)) {
            if (multipliers(cur, res.duals, res.djs)) {
                res.have_duals = true;
            } else if (lp_duals && int(lpy_.size()) >= nr_ && int(lpdj_.size()) >= n_) {
                res.duals.assign(size_t(nr_), 0.0), res.djs.assign(size_t(n_), 0.0);
                for (int i = 0; i < nr_; ++i) res.duals[size_t(i)] = s_ * lpy_[size_t(i)];
                for (int j = 0; j < n_; ++j) res.djs[size_t(j)] = s_ * lpdj_[size_t(j)];
                res.have_duals = true;
            }
        }
        ev_.log(format("SLP %s after %d iterations: objective %.10g, violation %.2e",
                       status_text(status), iters_, cur.f, cur.maxviol));
    }

    static const char *status_text(SlpStatus s) {
        switch (s) {
            case SlpStatus::Converged: return "converged";
            case SlpStatus::LocallyInfeasible: return "stopped at an infeasible point";
            case SlpStatus::Unbounded: return "found the problem unbounded";
            case SlpStatus::IterationLimit: return "reached the iteration limit";
            case SlpStatus::Stalled: return "stopped short of a local solution";
            case SlpStatus::TimeLimit: return "reached the time limit";
            case SlpStatus::Stopped: return "stopped";
            case SlpStatus::Aborted: return "aborted";
            case SlpStatus::EvalFailed: return "failed to evaluate the initial point";
            default: return "failed (LP)";
        }
    }

    // Row gradient (linear part plus nonlinear gradient) of row i at p, into acc-free form.
    void row_gradient(const Point &p, int i, Sparse &out) {
        const RowView a = m_.rowlin[size_t(i)];
        out.idx.assign(a.idx.begin(), a.idx.end()), out.val.assign(a.val.begin(), a.val.end());
        const int q = nlpos_[size_t(i)];
        if (q >= 0) {
            const Sparse &g = p.grad[size_t(q)];
            out.idx.insert(out.idx.end(), g.idx.begin(), g.idx.end());
            out.val.insert(out.val.end(), g.val.begin(), g.val.end());
            compact(out, acc_, mark_);
        }
    }

    // Whether p is stationary within the optimality tolerance: the residual of g - J'y over
    // the columns off their bounds, relative to the largest gradient entry (at least 1), with
    // y the multipliers of the last subproblem (whose solution p is, or is next to) or, when
    // those do not fit, least-squares multipliers of the rows p meets.
    bool stationary_within_tol(const Point &p) { return stationarity(p) <= o_.opttol; }

    double stationarity(const Point &p) {
        if (!p.has_grad) return HUGE_VAL;
        double best = HUGE_VAL;
        if (int(lpy_.size()) >= nr_) {
            std::vector<double> r(size_t(n_), 0.0);
            double gmax = 1.0;
            for (int j = 0; j < n_; ++j) r[size_t(j)] = s_ * c_[size_t(j)];
            for (size_t t = 0; t < p.objgrad.idx.size(); ++t)
                r[size_t(p.objgrad.idx[t])] += s_ * p.objgrad.val[t];
            for (int j = 0; j < n_; ++j) gmax = std::max(gmax, std::fabs(r[size_t(j)]));
            // A multiplier of a row that p does not meet, or of the wrong sign for the side
            // it meets, is no certificate: its size times the row's gradient counts.
            double wrong = 0.0;
            for (int i = 0; i < nr_; ++i) {
                const double yi = lpy_[size_t(i)];
                if (yi == 0.0) continue;
                double gsize = 0.0;
                const RowView a = m_.rowlin[size_t(i)];
                for (size_t t = 0; t < a.idx.size(); ++t) {
                    r[size_t(a.idx[t])] -= yi * a.val[t];
                    gsize = std::max(gsize, std::fabs(a.val[t]));
                }
                const int q = nlpos_[size_t(i)];
                if (q >= 0) {
                    const Sparse &g = p.grad[size_t(q)];
                    for (size_t t = 0; t < g.idx.size(); ++t) {
                        r[size_t(g.idx[t])] -= yi * g.val[t];
                        gsize = std::max(gsize, std::fabs(g.val[t]));
                    }
                }
                wrong = std::max(wrong, row_sign_residual(p, i, yi) * gsize);
            }
            double res = wrong;
            for (int j = 0; j < n_; ++j) res = std::max(res, bound_residual(p, j, r[size_t(j)]));
            best = res / gmax;
            if (best <= o_.opttol) return best;
        }
        std::vector<double> y, dj;
        double rel = HUGE_VAL;
        multipliers(p, y, dj, kMaxCgSteps, &rel);
        return std::min(best, rel);
    }

    // The part of multiplier y (minimization form) of row i that the row's sides at p cannot
    // take: all of it where p meets neither side, a wrong sign where it meets one.
    double row_sign_residual(const Point &p, int i, double y) const {
        const size_t k = size_t(i);
        if (y == 0.0 || lo_[k] == up_[k]) return 0.0;
        const double a = p.act[k], tol = 1e2 * o_.feastol;
        const bool at_lo = lo_[k] > -HUGE_VAL && a <= lo_[k] + tol * (1.0 + std::fabs(lo_[k]));
        const bool at_up = up_[k] < HUGE_VAL && a >= up_[k] - tol * (1.0 + std::fabs(up_[k]));
        if (at_lo && at_up) return 0.0;
        if (at_lo) return std::max(0.0, -y);
        if (at_up) return std::max(0.0, y);
        return std::fabs(y);
    }

    // The part of reduced cost dj (minimization form) at column j of p that no bound
    // multiplier can take: all of it off the bounds, a wrong sign at a bound.
    double bound_residual(const Point &p, int j, double dj) const {
        if (off_bounds(p, j)) return std::fabs(dj);
        const size_t k = size_t(j);
        const double tol = 1e2 * o_.feastol * (1.0 + std::fabs(p.x[k]));
        const bool at_lo = clo_[k] > -HUGE_VAL && p.x[k] <= clo_[k] + tol;
        const bool at_up = cup_[k] < HUGE_VAL && p.x[k] >= cup_[k] - tol;
        if (at_lo && at_up) return 0.0;
        return at_lo ? std::max(0.0, -dj) : std::max(0.0, dj);
    }

    // Column j of p away from its bounds (by the tolerance of the multiplier estimates).
    bool off_bounds(const Point &p, int j) const {
        const size_t k = size_t(j);
        const double tol = 1e2 * o_.feastol * (1.0 + std::fabs(p.x[k]));
        return !((clo_[k] > -HUGE_VAL && p.x[k] <= clo_[k] + tol) ||
                 (cup_[k] < HUGE_VAL && p.x[k] >= cup_[k] - tol));
    }

    // Multipliers of the point: the least-squares solution y of g_F = J_F' y over the active
    // rows (J: their gradients, F: columns off their bounds), by conjugate gradients on the
    // normal equations; reduced costs dj = g - J'y. false when the fit is poor (not a KKT
    // point) so that the LP's duals are used instead.
    bool multipliers(const Point &p, std::vector<double> &y, std::vector<double> &dj,
                     int maxcg = kMaxCgSteps, double *relres = nullptr) {
        std::vector<double> g = c_;
        for (size_t t = 0; t < p.objgrad.idx.size(); ++t)
            g[size_t(p.objgrad.idx[t])] += p.objgrad.val[t];
        std::vector<int> active;
        std::vector<Sparse> J;
        for (int i = 0; i < nr_; ++i) {
            const size_t k = size_t(i);
            const double tol = 1e2 * o_.feastol;
            const double a = p.act[k];
            const bool on = (lo_[k] > -HUGE_VAL && a <= lo_[k] + tol * (1.0 + std::fabs(lo_[k]))) ||
                            (up_[k] < HUGE_VAL && a >= up_[k] - tol * (1.0 + std::fabs(up_[k])));
            if (!on) continue;
            active.push_back(i);
            J.emplace_back();
            row_gradient(p, i, J.back());
        }
        std::vector<char> free(size_t(n_), 1);
        for (int j = 0; j < n_; ++j) free[size_t(j)] = off_bounds(p, j);
        const size_t na = active.size();
        std::vector<double> ya(na, 0.0);
        auto JtF = [&](const std::vector<double> &v, std::vector<double> &out) {  // J_F' v
            out.assign(size_t(n_), 0.0);
            for (size_t r = 0; r < na; ++r)
                for (size_t t = 0; t < J[r].idx.size(); ++t)
                    if (free[size_t(J[r].idx[t])]) out[size_t(J[r].idx[t])] += J[r].val[t] * v[r];
        };
        auto JF = [&](const std::vector<double> &u, std::vector<double> &out) {  // J_F u
            out.assign(na, 0.0);
            for (size_t r = 0; r < na; ++r)
                for (size_t t = 0; t < J[r].idx.size(); ++t)
                    if (free[size_t(J[r].idx[t])]) out[r] += J[r].val[t] * u[size_t(J[r].idx[t])];
        };
        bool exact = false;
        if (na > 0) {
            // The normal equations J_F J_F' y = J_F g_F by their sparse factor; conjugate
            // gradients only where the factor would be too large.
            std::vector<int64_t> ptr(1, 0);
            std::vector<int> idx;
            std::vector<double> val;
            for (size_t r = 0; r < na; ++r) {
                for (size_t t = 0; t < J[r].idx.size(); ++t)
                    if (free[size_t(J[r].idx[t])])
                        idx.push_back(J[r].idx[t]), val.push_back(J[r].val[t]);
                ptr.push_back(int64_t(idx.size()));
            }
            std::vector<double> gF(g);
            for (int j = 0; j < n_; ++j)
                if (!free[size_t(j)]) gF[size_t(j)] = 0.0;
            JF(gF, ya);
            // (A shift of 1e-10 keeps the multipliers of repeated rows equal.)
            exact = gram_solve(n_, ptr, idx, val, kGramShift, ya, &gramorder_);
            for (double v : ya) exact = exact && std::isfinite(v);
            if (!exact) ya.assign(na, 0.0);
        }
        if (na > 0 && !exact) {
            std::vector<double> gF(g), b, r, pdir, tmp, Ap;
            for (int j = 0; j < n_; ++j)
                if (!free[size_t(j)]) gF[size_t(j)] = 0.0;
            JF(gF, b);
            r = b, pdir = r;
            double rr = 0.0, bb = 0.0;
            for (size_t q = 0; q < na; ++q) rr += r[q] * r[q];
            bb = rr;
            for (int step = 0; step < maxcg && rr > 1e-28 * std::max(1.0, bb); ++step) {
                if (step % kPollEvery == 0 && must_stop()) break;
                JtF(pdir, tmp);
                JF(tmp, Ap);
                double pAp = 0.0;
                for (size_t q = 0; q < na; ++q) pAp += pdir[q] * Ap[q];
                if (!(pAp > 0)) break;
                const double alpha = rr / pAp;
                double rr2 = 0.0;
                for (size_t q = 0; q < na; ++q) {
                    ya[q] += alpha * pdir[q];
                    r[q] -= alpha * Ap[q];
                    rr2 += r[q] * r[q];
                }
                const double beta = rr2 / rr;
                rr = rr2;
                for (size_t q = 0; q < na; ++q) pdir[q] = r[q] + beta * pdir[q];
            }
        }
        y.assign(size_t(nr_), 0.0);
        for (size_t q = 0; q < na; ++q) y[size_t(active[q])] = ya[q];
        dj = g;
        double res = 0.0, gmax = 1.0;
        for (size_t q = 0; q < na; ++q)
            for (size_t t = 0; t < J[q].idx.size(); ++t)
                dj[size_t(J[q].idx[t])] -= J[q].val[t] * ya[q];
        for (int j = 0; j < n_; ++j) {
            gmax = std::max(gmax, std::fabs(g[size_t(j)]));
            if (free[size_t(j)]) res = std::max(res, std::fabs(dj[size_t(j)]));
        }
        if (relres) {  // bound or row multipliers of the wrong sign do not make a KKT point
            double r2 = res;
            for (int j = 0; j < n_; ++j)
                if (!free[size_t(j)]) r2 = std::max(r2, bound_residual(p, j, s_ * dj[size_t(j)]));
            for (size_t q = 0; q < na; ++q) {
                double gsize = 0.0;
                for (double v : J[q].val) gsize = std::max(gsize, std::fabs(v));
                r2 = std::max(r2, row_sign_residual(p, active[q], s_ * ya[q]) * gsize);
            }
            *relres = r2 / gmax;
        }
        return res <= 1e-4 * gmax;
    }

    const Model &m_;
    const NlpData &d_;
    const SlpOptions &o_;
    LpEngine &lp_;
    SlpEvents &ev_;
    int n_ = 0, nr_ = 0, nslp_ = 0, iters_ = 0;
    int64_t lpiter_ = 0;
    double s_ = 1.0, K_ = 0.0, mu_ = 1.0;
    std::vector<double> lo_, up_, clo_, cup_, c_, w_;
    std::vector<char> nopen_, isslp_;
    std::vector<int> nlpos_, nlrows_, det_, detcols_;
    std::vector<std::vector<const NlTerms *>> rowterms_;
    std::vector<const NlTerms *> objterms_;
    std::vector<double> step_;
    std::vector<double> step0_;  // the first step bounds
    bool all_elastic_ = false;
    bool feas_only_ = false;  // the subproblem is the violation's model alone
    int restarts_ = 0;        // fresh starts of the step bounds so far
    int slides_ = 0;          // moves along a flat valley so far
    bool large_ = false;   // start multipliers and second-order corrections
    bool use_ipm_ = true;  // QP subproblems go to the interior point method
    std::vector<double> socshift_;  // per nonlinear row: shift of a second-order correction
    std::vector<QpEntry> qpent_;
    std::vector<double> qpx0_;
    std::vector<signed char> qpstate_;  // active set of the last QP subproblem
    QpOrdering qporder_;                // and the order of its normal matrix
    QpOrdering gramorder_;              // order of the last rows' normal equations
    // Curvature of the subproblem (objective form, i <= j) and the multipliers it uses.
    struct Trip {
        int i, j;
        double v;
    };
    std::vector<Trip> hess_;
    // Work space of the curvature: a block, its eigen-decomposition, the entries' order.
    std::vector<double> hblock_, hgrad_, heig_, hvec_;
    std::vector<Trip> htmp_;
    std::vector<int> hcount_;
    std::vector<double> ymult_, xp_;
    Sparse negdir_;  // direction of the most negative curvature left out, and its value
    double negval_ = 0.0;
    bool refreshed_ = false;  // the curvature of the current point uses its own multipliers
    std::vector<int> pos_;
    // LP of the iteration and its solution.
    Model lpm_;
    SparseVec lprow_;  // a row of lpm_ being made
    std::vector<double> lpcost_;
    double lpconst_ = 0.0;
    std::vector<int> elrow_;
    std::vector<int> elfirst_, elcount_;  // work space of build_lp
    std::vector<double> lpx_, lpdj_, lpact_, lpy_;
    std::vector<int> colbasis_, rowbasis_;
    // Work space.
    std::vector<double> acc_;
    std::vector<char> mark_;
    std::vector<int> ig_, hi_, hj_;
    std::vector<double> gv_, hv_;
    std::chrono::steady_clock::time_point t0_;
};

}  // namespace

void slp_solve(const Model &m, const std::vector<const NlTerms *> &terms, const NlpData &data,
               const SlpOptions &opt, LpEngine &lp, SlpEvents &ev, SlpResult &res) {
    Slp s(m, terms, data, opt, lp, ev);
    s.run(res);
}

bool nlp_row_values(const Model &m, const std::vector<const NlTerms *> &terms, const double *x,
                    std::vector<double> &act, double &obj, int *failrow, int *failcol) {
    const int nr = m.nrows(), n = m.ncols();
    act.assign(size_t(nr), 0.0);
    for (int i = 0; i < nr; ++i) {
        const RowView v = m.rowlin[size_t(i)];
        for (size_t q = 0; q < v.idx.size(); ++q) act[size_t(i)] += v.val[q] * x[size_t(v.idx[q])];
    }
    obj = m.objs[0].constant;
    for (int j = 0; j < n && size_t(j) < m.objs[0].coef.size(); ++j)
        obj += m.objs[0].coef[size_t(j)] * x[size_t(j)];
    std::vector<int> idx;
    std::vector<double> g;
    for (const NlTerms *t : terms) {
        for (int r : t->rows()) {
            if (r < 0 || r >= nr) continue;
            double v = 0.0;
            int fc = kNoColumn;
            if (!t->eval(r, x, false, v, idx, g, &fc) || !std::isfinite(v)) {
                if (failrow) *failrow = r;
                if (failcol) *failcol = fc;
                return false;
            }
            act[size_t(r)] += v;
        }
        if (t->has_objective()) {
            double v = 0.0;
            int fc = kNoColumn;
            if (!t->eval(kObjectiveRow, x, false, v, idx, g, &fc) || !std::isfinite(v)) {
                if (failrow) *failrow = kObjectiveRow;
                if (failcol) *failcol = fc;
                return false;
            }
            obj += v;
        }
    }
    return true;
}

}  // namespace zlvo
