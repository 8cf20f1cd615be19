// The LP engine over HiGHS: one HiGHS session per engine instance.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "callbacks/problem_events.h"
#include "engine/highs/highs_model.h"
#include "engine/highs/highs_session.h"
#include "engine/highs/highs_start.h"
#include "engine/lp_engine.h"
#include "interfaces/highs_c_api.h"
#include "internal.h"

namespace zlvo {
namespace {

// The library's infinite bound and HiGHS's.
constexpr double kInfBound = 1e20;
const double kHighsInf = HUGE_VAL;
// Relative gap of the root up to which a second root run, of the presolved problem, is tried.
constexpr double kSettleGap = 1e-3;

EngineStatus engine_status(int ms) {
    switch (ms) {
        case kHighsModelStatusNotset:
            return EngineStatus::NotSet;
        case kHighsModelStatusOptimal:
            return EngineStatus::Optimal;
        case kHighsModelStatusModelEmpty:
            return EngineStatus::Empty;
        case kHighsModelStatusInfeasible:
            return EngineStatus::Infeasible;
        case kHighsModelStatusUnbounded:
            return EngineStatus::Unbounded;
        case kHighsModelStatusUnboundedOrInfeasible:
            return EngineStatus::UnboundedOrInfeasible;
        case kHighsModelStatusObjectiveBound:
            return EngineStatus::ObjectiveBound;
        case kHighsModelStatusObjectiveTarget:
            return EngineStatus::ObjectiveTarget;
        case kHighsModelStatusTimeLimit:
            return EngineStatus::TimeLimit;
        case kHighsModelStatusIterationLimit:
            return EngineStatus::IterationLimit;
        case kHighsModelStatusSolutionLimit:
            return EngineStatus::SolutionLimit;
        case kHighsModelStatusInterrupt:
            return EngineStatus::Interrupted;
        default:  // load/solve errors and "unknown"
            return EngineStatus::Failed;
    }
}

template <class... V>
void free_vectors(V &...v) {
    (std::decay_t<V>().swap(v), ...);
}

// HiGHS's options as the problem's controls set them. Tolerances below HiGHS's least are
// raised to it.
HighsSettings highs_settings(const zo_prob_struct &p) {
    auto ictl = [&](int id) { return p.params.ival[size_t(param_index(id))]; };
    auto dctl = [&](int id) { return p.params.dval[size_t(param_index(id))]; };
    constexpr double kLeastTolerance = 1e-10;
    HighsSettings s;
    const int64_t detail = ictl(ZLVO_OUTPUTDETAIL);
    s.output = detail > kOutputNone;
    s.verbose = detail >= kOutputVerbose;
    s.time_limit = dctl(ZLVO_TIMELIMIT);
    s.primal_feasibility_tolerance = std::max(dctl(ZLVO_FEASTOL), kLeastTolerance);
    s.dual_feasibility_tolerance = std::max(dctl(ZLVO_OPTIMALITYTOL), kLeastTolerance);
    s.mip_feasibility_tolerance = std::max(dctl(ZLVO_MIPTOL), kLeastTolerance);
    s.mip_rel_gap = dctl(ZLVO_MIPRELSTOP);
    s.mip_abs_gap = dctl(ZLVO_MIPABSSTOP);
    const int64_t maxnode = ictl(ZLVO_MAXNODE);
    s.mip_max_nodes = maxnode < INT32_MAX ? int(maxnode) : -1;
    s.presolve = ictl(ZLVO_PRESOLVE) != 0;
    s.primal_edge_weights = int(ictl(ZLVO_PRICING));
    s.dual_edge_weights = int(ictl(ZLVO_DUALGRADIENT));
    s.threads = int(ictl(ZLVO_THREADS));
    return s;
}

class HighsEngine final : public LpEngine {
  public:
    // The side runs' sessions take the same settings and events as the engine's own.
    explicit HighsEngine(zo_prob_struct &p)
        : settings_(highs_settings(p)), events_(p), s_(settings_, events_), h_(s_.h()) {}

    ~HighsEngine() override { wait_side(); }

    int load(const Model &m, bool relax, const std::vector<double> &cost, double constant,
             double qscale, std::string &err) override {
        HModel hm;
        build_hmodel(m, relax, hm, &cost);
        // The unscaled Hessian stays here for objectives set later.
        qstart_ = hm.qstart, qindex_ = hm.qindex, qvalue_ = hm.qvalue;
        hm.offset = constant;
        for (double &v : hm.qvalue) v *= qscale;
        if (qscale == 0.0) free_vectors(hm.qstart, hm.qindex, hm.qvalue);
        ncol_ = hm.ncol;
        return pass_hmodel(h_, hm, err);  // HiGHS keeps its own copy; hm goes here
    }

    void set_objective(const std::vector<double> &cost, double constant, bool with_hessian,
                       double qscale) override {
        Highs_changeColsCostByRange(h_, 0, ncol_ - 1, cost.data());
        Highs_changeObjectiveOffset(h_, constant);
        if (with_hessian && !qvalue_.empty()) {
            std::vector<double> qv = qvalue_;
            for (double &v : qv) v *= qscale;
            Highs_passHessian(h_, ncol_, int(qv.size()), kHighsHessianFormatTriangular,
                              qstart_.data(), qindex_.data(), qv.data());
        }
    }

    void add_row(double lo, double up, const std::vector<int> &idx,
                 const std::vector<double> &val) override {
        Highs_addRow(h_, lo, up, int(idx.size()), idx.data(), val.data());
    }

    void set_algorithm(Algorithm alg) override { s_.set_algorithm(char(alg)); }

    void set_presolve(bool on) override {
        Highs_setStringOptionValue(h_, "presolve", on ? "on" : "off");
    }

    void set_output(bool on) override {
        Highs_setBoolOptionValue(h_, "output_flag", on ? 1 : 0);
    }

    // HiGHS asks the system for its processors at every run that leaves its thread count open
    // (to size the scheduler of the running thread, which it starts at half of them, rounded
    // up): here the count is fixed at that once.
    void expect_many_runs() override {
        int threads = 0;
        if (Highs_getIntOptionValue(h_, "threads", &threads) != kHighsStatusOk || threads != 0)
            return;
        pinned_threads_ = int((std::thread::hardware_concurrency() + 1) / 2);
        if (pinned_threads_ > 0) Highs_setIntOptionValue(h_, "threads", pinned_threads_);
    }

    void reconfigure(const zo_prob_struct &p) override {
        wait_side();
        settings_ = highs_settings(p);
        s_.apply(settings_);
    }

    RunReport run() override {
        RunReport r;
        r.error = s_.run() == kHighsStatusError;
        if (r.error && pinned_threads_ > 0 && Highs_getModelStatus(h_) == kHighsModelStatusNotset) {
            // The scheduler of this thread runs with another count: leave it open again.
            pinned_threads_ = 0;
            Highs_setIntOptionValue(h_, "threads", 0);
            r.error = s_.run() == kHighsStatusError;
        }
        r.status = engine_status(Highs_getModelStatus(h_));
        r.primal_feasible = info_int("primal_solution_status") == kHighsSolutionStatusFeasible;
        r.dual_feasible = info_int("dual_solution_status") == kHighsSolutionStatusFeasible;
        r.simplexiter = info_int("simplex_iteration_count");
        r.bariter = info_int("ipm_iteration_count");
        int64_t nodes = 0;
        Highs_getInt64InfoValue(h_, "mip_node_count", &nodes);
        r.nodes = nodes;
        r.objval = r.primal_feasible ? Highs_getObjectiveValue(h_) : 0.0;
        Highs_getDoubleInfoValue(h_, "mip_dual_bound", &r.dual_bound);
        return r;
    }

    void solution(std::vector<double> &x, std::vector<double> &dj, std::vector<double> &activity,
                  std::vector<double> &dual) override {
        const size_t n = size_t(Highs_getNumCol(h_)), nr = size_t(Highs_getNumRow(h_));
        x.assign(n, 0.0), dj.assign(n, 0.0), activity.assign(nr, 0.0), dual.assign(nr, 0.0);
        Highs_getSolution(h_, x.data(), dj.data(), activity.data(), dual.data());
    }

    bool basis(std::vector<int> &colstat, std::vector<int> &rowstat) override {
        if (info_int("basis_validity") != kHighsBasisValidityValid) return false;
        std::vector<int> cb(size_t(Highs_getNumCol(h_))), rb(size_t(Highs_getNumRow(h_)));
        if (Highs_getBasis(h_, cb.data(), rb.data()) == kHighsStatusError) return false;
        colstat = std::move(cb);
        rowstat = std::move(rb);
        return true;
    }

    void set_basis(const std::vector<int> &colstat, const std::vector<int> &rowstat) override {
        Highs_setBasis(h_, colstat.data(), rowstat.data());
    }

    int write_model(const Model &m, const std::vector<std::string> &colnames,
                    const std::vector<std::string> &rownames, const std::string &probname,
                    const std::string &path, std::string &err) override {
        {
            HModel hm;
            build_hmodel(m, false, hm);
            if (int rc = pass_hmodel(h_, hm, err)) return rc;
        }
        for (size_t j = 0; j < colnames.size(); ++j)
            if (Highs_passColName(h_, int(j), colnames[j].c_str()) == kHighsStatusError)
                return failf(err, ZLVO_RC_FILE, "HiGHS refused column name '%s'",
                             colnames[j].c_str());
        for (size_t i = 0; i < rownames.size(); ++i)
            if (Highs_passRowName(h_, int(i), rownames[i].c_str()) == kHighsStatusError)
                return failf(err, ZLVO_RC_FILE, "HiGHS refused row name '%s'", rownames[i].c_str());
        if (!probname.empty()) Highs_passModelName(h_, probname.c_str());
        int st = Highs_writeModel(h_, path.c_str());
        s_.flush_log();
        return st == kHighsStatusError ? ZLVO_RC_FILE : ZLVO_OK;
    }

    void flush_log() override { s_.flush_log(); }

    bool basic_variables(std::vector<int> &basic) override {
        basic.assign(size_t(Highs_getNumRow(h_)), 0);
        return basic.empty() || Highs_getBasicVariables(h_, basic.data()) == kHighsStatusOk;
    }

    bool basis_solve(std::vector<double> &vec, bool transpose) override {
        const size_t nr = size_t(Highs_getNumRow(h_));
        if (vec.size() != nr) return false;
        if (nr == 0) return true;
        std::vector<double> out(nr, 0.0);
        std::vector<int> idx(nr, 0);
        int nz = 0;
        const int st = transpose ? Highs_getBasisTransposeSolve(h_, vec.data(), out.data(), &nz,
                                                                 idx.data())
                                 : Highs_getBasisSolve(h_, vec.data(), out.data(), &nz, idx.data());
        if (st != kHighsStatusOk) return false;
        vec.swap(out);
        return true;
    }

    bool ranging(Ranging &r) override {
        const size_t n = size_t(Highs_getNumCol(h_)), nr = size_t(Highs_getNumRow(h_));
        r.cost_dn.assign(n, 0.0), r.cost_up.assign(n, 0.0);
        r.colbound_dn.assign(n, 0.0), r.colbound_up.assign(n, 0.0);
        r.rowbound_dn.assign(nr, 0.0), r.rowbound_up.assign(nr, 0.0);
        return Highs_getRanging(h_, r.cost_up.data(), nullptr, nullptr, nullptr, r.cost_dn.data(),
                                nullptr, nullptr, nullptr, r.colbound_up.data(), nullptr, nullptr,
                                nullptr, r.colbound_dn.data(), nullptr, nullptr, nullptr,
                                r.rowbound_up.data(), nullptr, nullptr, nullptr,
                                r.rowbound_dn.data(), nullptr, nullptr,
                                nullptr) == kHighsStatusOk;
    }

    bool dual_ray(std::vector<double> &ray) override {
        int has = 0;
        ray.assign(size_t(Highs_getNumRow(h_)), 0.0);
        return Highs_getDualRay(h_, &has, ray.data()) == kHighsStatusOk && has;
    }

    bool primal_ray(std::vector<double> &ray) override {
        int has = 0;
        ray.assign(size_t(Highs_getNumCol(h_)), 0.0);
        return Highs_getPrimalRay(h_, &has, ray.data()) == kHighsStatusOk && has;
    }

    bool exchanged_basis(int enter, int leave, NonbasicAt at, std::vector<int> &colstat,
                         std::vector<int> &rowstat) override {
        if (!basis(colstat, rowstat)) return false;
        auto slot = [&](int v) -> int & {
            return v >= 0 ? colstat[size_t(v)] : rowstat[size_t(-v - 1)];
        };
        slot(enter) = kHighsBasisStatusBasic;
        slot(leave) = at == NonbasicAt::Lower   ? kHighsBasisStatusLower
                      : at == NonbasicAt::Upper ? kHighsBasisStatusUpper
                                                : kHighsBasisStatusZero;
        return true;
    }

    void set_iteration_limit(int64_t limit) override {
        Highs_setIntOptionValue(h_, "simplex_iteration_limit",
                                limit < 0 || limit > INT32_MAX ? INT32_MAX : int(limit));
    }

    void set_run_time_limit(double seconds) override {
        // HiGHS measures its time limit on a clock that adds up the time of every run of
        // this instance: the next run's deadline is that clock's reading plus its seconds,
        // and never beyond the solve's own limit.
        double limit = settings_.time_limit > 0 ? settings_.time_limit : HUGE_VAL;
        if (seconds > 0) limit = std::min(limit, Highs_getRunTime(h_) + seconds);
        Highs_setDoubleOptionValue(h_, "time_limit", std::isfinite(limit) ? limit : kHighsInf);
    }

    void set_qp_iteration_limit(int64_t limit) override {
        Highs_setIntOptionValue(h_, "qp_iteration_limit",
                                limit < 0 || limit > INT32_MAX ? INT32_MAX : int(limit));
    }

    bool set_start(const std::vector<int> &cols, const std::vector<double> &vals) override {
        // HiGHS checks a start's semi-continuous columns against their bounds alone and refuses
        // one at zero, their other value: such columns are left out, for HiGHS's own completion
        // of the start to set.
        std::vector<int> idx;
        std::vector<double> v;
        idx.reserve(vals.size()), v.reserve(vals.size());
        for (size_t k = 0; k < vals.size(); ++k) {
            const int j = cols.empty() ? int(k) : cols[k];
            HighsInt type = kHighsVarTypeContinuous;
            if (std::fabs(vals[k]) <= settings_.mip_feasibility_tolerance &&
                Highs_getColIntegrality(h_, j, &type) == kHighsStatusOk &&
                (type == kHighsVarTypeSemiContinuous || type == kHighsVarTypeSemiInteger))
                continue;
            idx.push_back(j), v.push_back(vals[k]);
        }
        return Highs_setSparseSolution(h_, HighsInt(idx.size()), idx.data(), v.data()) !=
               kHighsStatusError;
    }

    Completion complete_start(const Model &m, const std::vector<double> &cost, double constant,
                              const std::vector<int> &cols,
                              const std::vector<double> &vals) override {
        // The completion spends the time the solve has left, and what it spends is gone.
        HighsSettings side = settings_;
        double left = 0.0;
        if (settings_.time_limit > 0) {
            Highs_getDoubleOptionValue(h_, "time_limit", &left);
            if (left <= 0) return Completion::NotFound;
            side.time_limit = left;
        }
        const auto t0 = std::chrono::steady_clock::now();
        std::vector<int> idx;
        std::vector<double> x;
        Completion c = complete_partial_start(side, events_, m, cost, constant, cols, vals, idx, x);
        if (settings_.time_limit > 0) {
            const double spent =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            Highs_setDoubleOptionValue(h_, "time_limit", std::max(0.0, left - spent));
        }
        if (c == Completion::Found && !set_start(idx, x)) c = Completion::NotFound;
        return c;
    }

    void set_col_bounds(const std::vector<double> &lo, const std::vector<double> &up) override {
        std::vector<double> l = lo, u = up;
        for (double &v : l)
            if (v <= -kInfBound) v = -kHighsInf;
        for (double &v : u)
            if (v >= kInfBound) v = kHighsInf;
        Highs_changeColsBoundsByRange(h_, 0, int(l.size()) - 1, l.data(), u.data());
    }

    void set_row_bounds(int row, double lo, double up) override {
        Highs_changeRowBounds(h_, row, lo <= -kInfBound ? -kHighsInf : lo,
                              up >= kInfBound ? kHighsInf : up);
    }

    int num_rows() override { return int(Highs_getNumRow(h_)); }

    void root_cuts(const Model &m, const std::vector<double> &cost, double constant,
                   std::vector<Cut> &cuts, RootInfo &info) override {
        const bool may_settle = info.may_settle;
        wait_side();  // an earlier search's side run has nothing more to give
        info = RootInfo();
        info.may_settle = may_settle;
        info.dual_bound = m.sense > 0 ? -HUGE_VAL : HUGE_VAL;
        HModel hm;
        build_hmodel(m, false, hm, &cost);
        hm.offset = constant;
        double obj = 0.0;
        // Cuts in the columns of the model as given: no presolve.
        if (!may_settle) {
            root_run(m, hm, false, &cuts, info, obj);
            return;
        }
        // Where the search may settle at its root, a root run of the presolved problem goes
        // alongside, on a thread of its own: it often closes a small gap the first run leaves
        // (a stronger bound, a better point), and then the problem is settled at its root. Its
        // cuts are in the presolved columns and are not taken. Where it settles the problem
        // it stops the first run; a wide gap it seldom closes, so it is stopped (and not
        // heard) when the first run ends with one, or with none at all.
        const double abs_gap = double_option(s_.h(), "mip_abs_gap");
        const double rel_gap = double_option(s_.h(), "mip_rel_gap");
        // By value: the side run may use them after this call has returned.
        auto gap = [sense = m.sense](double val, double bound) { return sense * (val - bound); };
        auto tol = [abs_gap, rel_gap](double val) {
            return std::max(
                {abs_gap, rel_gap * std::fabs(val), 1e-9 * std::max(1.0, std::fabs(val))});
        };
        // The side run owns what it reads and writes: when the first run leaves it unwanted it
        // is told to stop and goes on to its next poll while the search proceeds (a sub-MIP of
        // the presolved problem may not poll for a while); the engine waits for it last.
        auto side = std::make_unique<SideRun>();
        side->hm = std::move(hm);
        side->info = info;
        SideRun *sr = side.get();
        try {
            sr->thread = std::thread([this, sr, &m, gap, tol] {
                try {
                    root_run(m, sr->hm, true, nullptr, sr->info, sr->obj, &sr->stop, &sr->stopped,
                             true);
                    if (!sr->stopped && !sr->info.solution.empty() &&
                        gap(sr->obj, sr->info.dual_bound) <= tol(sr->obj))
                        sr->stop_first = true;
                } catch (...) {  // out of memory: the side run only ever adds to the first
                    sr->info = RootInfo();
                    sr->stopped = true;
                }
            });
        } catch (const std::system_error &) {  // no thread to spare: the first run alone
            root_run(m, sr->hm, false, &cuts, info, obj);
            return;
        }
        bool first_stopped = false, ok = false;
        try {
            ok = root_run(m, sr->hm, false, &cuts, info, obj, &sr->stop_first, &first_stopped);
        } catch (...) {
            sr->stop = true;
            sr->thread.join();
            throw;
        }
        // Unless the presolved run settled the problem first, the first run's outcome alone
        // decides whether the other counts, so the search does not depend on which of the
        // two ends first.
        const double first_gap = gap(obj, info.dual_bound);
        const bool small_gap = first_gap <= kSettleGap * std::max(1.0, std::fabs(obj)) &&
                               first_gap > tol(obj);
        const bool wanted = first_stopped || (ok && !info.solution.empty() && small_gap);
        if (!wanted) {
            sr->stop = true;
            side_ = std::move(side);  // joined when the engine goes
            return;
        }
        sr->thread.join();
        // The bound of a run cut short is not taken (its point still is: the search checks
        // it).
        if (first_stopped) info.dual_bound = m.sense > 0 ? -HUGE_VAL : HUGE_VAL;
        if (!sr->stopped && m.sense * (sr->info.dual_bound - info.dual_bound) > 0)
            info.dual_bound = sr->info.dual_bound;
        if (!sr->info.solution.empty() &&
            (info.solution.empty() || m.sense * (sr->obj - obj) < 0)) {
            info.solution = std::move(sr->info.solution);
            obj = sr->obj;
        }
    }

    bool relaxation_objective(const Model &m, const std::vector<double> &cost, double constant,
                              double &obj) override {
        HighsSession lp(settings_, events_);
        void *h = lp.h();
        HModel hm;
        build_hmodel(m, true, hm, &cost);
        hm.offset = constant;
        std::string err;
        if (pass_hmodel(h, hm, err) != ZLVO_OK) return false;
        Highs_setBoolOptionValue(h, "output_flag", 0);
        lp.quiet();
        lp.run();
        if (Highs_getModelStatus(h) != kHighsModelStatusOptimal) return false;
        obj = Highs_getObjectiveValue(h);
        return true;
    }


  private:
    // The callback of a root run that another may stop: the run's session sees every event
    // as it would without it; the run stops at the session's or the problem's interrupt, or
    // when `stop` is set (hit: it was stopped that way).
    struct StopPoll {
        HighsSession *s;
        SolveEvents *events;
        const std::atomic<bool> *stop;
        std::atomic<bool> hit{false};
    };
    static void stop_poll(int type, const char *, const HighsCallbackDataOut *out,
                          HighsCallbackDataIn *in, void *user) {
        auto *poll = static_cast<StopPoll *>(user);
        if (type == kHighsCallbackLogging) return;  // root runs log nothing
        int stop = 0;
        poll->s->on_event(type, out, &stop);
        if (!in) return;
        if (poll->stop->load(std::memory_order_relaxed)) {
            poll->hit = true;
            in->user_interrupt = 1;
        } else if (stop || poll->events->stop_requested()) {
            in->user_interrupt = 1;
        }
    }

    // Waits for a side run left winding down (told to stop when it was left).
    void wait_side() {
        if (!side_) return;
        side_->thread.join();
        side_.reset();
    }

    static double double_option(void *h, const char *name) {
        double v = 0.0;
        if (Highs_getDoubleOptionValue(h, name, &v) != kHighsStatusOk || !std::isfinite(v))
            return 0.0;
        return std::max(0.0, v);
    }

    // One run of the engine's MIP solver on the root node of hm (presolved or not), quiet;
    // cuts (when given) receive its cut pool. info keeps the stronger bound and the better
    // point (obj: that point's objective). False when the run failed. With stop, the run ends
    // early once it is set (stopped: it was); serial runs it on the calling thread alone (a
    // thread of its own, whose HiGHS scheduler it starts).
    bool root_run(const Model &m, const HModel &hm, bool presolve, std::vector<Cut> *cuts,
                  RootInfo &info, double &obj, const std::atomic<bool> *stop = nullptr,
                  bool *stopped = nullptr, bool serial = false) {
        HighsSession root(settings_, events_);
        void *h = root.h();
        std::string err;
        if (pass_hmodel(h, hm, err) != ZLVO_OK) return false;
        StopPoll poll{&root, &events_, stop, {false}};
        // A run alongside another takes one processor, not a second pool of HiGHS's workers
        // that would crowd the first run.
        if (serial) Highs_setIntOptionValue(h, "threads", 1);
        if (stop) {
            // A new callback starts with no event; a quiet run needs only its polls.
            Highs_setCallback(h, stop_poll, &poll);
            for (int type : {kHighsCallbackSimplexInterrupt, kHighsCallbackIpmInterrupt,
                             kHighsCallbackMipInterrupt})
                Highs_startCallback(h, type);
        }
        Highs_setStringOptionValue(h, "presolve", presolve ? "on" : "off");
        // Beside a presolved run, the first run is there for its cuts and bound: the presolved
        // run's feasibility jump and neighbourhood search (RINS) look for points on the smaller
        // problem, so the first does not repeat them on the whole one. It keeps its rounding
        // sub-MIP (RENS), whose point the search starts from when the presolved run is not
        // waited for.
        if (stop && !presolve) {
            Highs_setBoolOptionValue(h, "mip_heuristic_run_feasibility_jump", 0);
            Highs_setBoolOptionValue(h, "mip_heuristic_run_rins", 0);
        }
        Highs_setIntOptionValue(h, "mip_max_nodes", 1);
        Highs_setBoolOptionValue(h, "output_flag", 0);
        if (cuts) {
            root.capture_cuts(cuts);
            Highs_startCallback(h, kHighsCallbackMipGetCutPool);
        } else {
            root.quiet();
        }
        const bool failed = root.run() == kHighsStatusError;
        if (stopped) *stopped = poll.hit;
        if (failed) return false;
        double bound = 0.0;
        if (Highs_getDoubleInfoValue(h, "mip_dual_bound", &bound) == kHighsStatusOk &&
            std::isfinite(bound) && std::fabs(bound) < kHighsInf &&
            m.sense * (bound - info.dual_bound) > 0)
            info.dual_bound = bound;
        int status = 0;
        if (Highs_getIntInfoValue(h, "primal_solution_status", &status) != kHighsStatusOk ||
            status != kHighsSolutionStatusFeasible)
            return true;
        const int ncol = int(Highs_getNumCol(h));
        if (ncol != m.ncols()) return true;
        const double val = Highs_getObjectiveValue(h);
        if (!info.solution.empty() && m.sense * (val - obj) >= 0) return true;
        const size_t nrow = size_t(Highs_getNumRow(h));
        std::vector<double> x(static_cast<size_t>(ncol)), dj(x.size()), act(nrow), dual(nrow);
        if (Highs_getSolution(h, x.data(), dj.data(), act.data(), dual.data()) != kHighsStatusOk)
            return true;
        info.solution = std::move(x);
        obj = val;
        return true;
    }

    int info_int(const char *name) {
        int v = 0;
        Highs_getIntInfoValue(h_, name, &v);
        return v;
    }

    // A root run of the presolved problem beside the first (see root_cuts).
    struct SideRun {
        HModel hm;
        RootInfo info;
        double obj = 0.0;
        std::atomic<bool> stop{false}, stop_first{false};
        bool stopped = false;
        std::thread thread;
    };

    HighsSettings settings_;  // changed only while no side run reads it (reconfigure)
    ProblemEvents events_;
    HighsSession s_;
    void *h_;
    int ncol_ = 0;
    int pinned_threads_ = 0;  // thread count fixed by expect_many_runs (0: none)
    std::vector<int> qstart_, qindex_;
    std::vector<double> qvalue_;
    // A side run told to stop that had not yet when the search began: it reads only what it
    // owns and the settings and events above, and is waited for before they go.
    std::unique_ptr<SideRun> side_;
};

}  // namespace

int lp_engine_supports(const Model &m, bool relax, std::string &err) {
    return check_supported(m, relax, err);
}

std::unique_ptr<LpEngine> make_lp_engine(zo_prob_struct &p) {
    p.idle_engine.reset();  // one engine's copy of the model at a time
    return std::make_unique<HighsEngine>(p);
}

bool basis_to_engine(const std::vector<int> &ours, std::vector<int> &engine) {
    static const int codes[] = {kHighsBasisStatusLower, kHighsBasisStatusBasic,
                                kHighsBasisStatusUpper, kHighsBasisStatusZero};
    engine.resize(ours.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        if (ours[i] < 0 || ours[i] > 3) return false;
        engine[i] = codes[ours[i]];
    }
    return true;
}

void basis_from_engine(const std::vector<int> &engine, std::vector<int> &ours) {
    ours.resize(engine.size());
    for (size_t i = 0; i < engine.size(); ++i) {
        switch (engine[i]) {
            case kHighsBasisStatusBasic:
                ours[i] = 1;
                break;
            case kHighsBasisStatusUpper:
                ours[i] = 2;
                break;
            case kHighsBasisStatusZero:
                ours[i] = 3;
                break;
            default:  // at lower bound, or non-basic without a side
                ours[i] = 0;
                break;
        }
    }
}

std::string lp_engine_version() {
    return format("HiGHS %d.%d.%d", int(Highs_versionMajor()), int(Highs_versionMinor()),
                  int(Highs_versionPatch()));
}

}  // namespace zlvo
