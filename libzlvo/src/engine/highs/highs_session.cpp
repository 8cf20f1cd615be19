// Running HiGHS for a solve: options from the settings, log lines, interrupt polls and
// events to the solve's event sink.
#include "engine/highs/highs_session.h"

#include <chrono>
#include <climits>
#include <cstdint>
#include <exception>
#include <new>
#include <thread>
#include <utility>

#include "interfaces/highs_c_api.h"

namespace zlvo {
namespace {

// Message number of re-emitted HiGHS log lines (for ZLVOsetmessagestatus).
constexpr int kMsgHighsLog = 900;

// HiGHS's log types (HighsLogType; its C header does not name them) and simplex
// strategies (option simplex_strategy).
constexpr int kHighsLogInfo = 1, kHighsLogDetailed = 2, kHighsLogVerbose = 3, kHighsLogWarning = 4,
              kHighsLogError = 5;
constexpr int kHighsSimplexDual = 1, kHighsSimplexPrimal = 4;
// HiGHS's log_dev_level for detailed output.
constexpr int kHighsLogDevInfo = 1;

int msgtype_of(int highs_log_type) {
    switch (highs_log_type) {
        case kHighsLogDetailed:
        case kHighsLogVerbose:
            return ZLVO_MSG_DETAIL;
        case kHighsLogWarning:
            return ZLVO_MSG_WARNING;
        case kHighsLogError:
            return ZLVO_MSG_ERROR;
        default:
            return ZLVO_MSG_INFO;
    }
}

// HiGHS's task scheduler belongs to the thread that started it (its worker threads serve that
// thread's runs), and Highs_destroy releases the scheduler of the thread that calls it. A
// HiGHS instance destroyed on a thread whose run is still going (from one of its callbacks:
// a problem freed there, a solve whose engine replaces an idle one) would pull the scheduler
// from under that run. So the HiGHS runs and HiGHS callbacks in progress are counted per
// thread; while this thread has any, instances are set aside and destroyed by the next thread
// that finishes its outermost run, and a new run goes to a thread of its own.
thread_local int t_highs_busy = 0;

struct HighsBusy {
    HighsBusy() { ++t_highs_busy; }
    ~HighsBusy() { --t_highs_busy; }
    HighsBusy(const HighsBusy &) = delete;
    HighsBusy &operator=(const HighsBusy &) = delete;
};

struct DeferredInstances {
    std::mutex mu;
    std::vector<void *> h;
};

DeferredInstances &deferred_instances() {
    static DeferredInstances d;
    return d;
}

void destroy_instance(void *h) {
    if (t_highs_busy > 0) {
        // Its session goes now: nothing of the instance may call back into it.
        for (int type = kHighsCallbackLogging; type <= kHighsCallbackCallbackMipUserSolution;
             ++type)
            Highs_stopCallback(h, type);
        DeferredInstances &d = deferred_instances();
        std::lock_guard<std::mutex> lk(d.mu);
        d.h.push_back(h);
        return;
    }
    Highs_destroy(h);
}

// Destroys the instances set aside; only on a thread without a run in progress.
void destroy_deferred() {
    std::vector<void *> gone;
    {
        DeferredInstances &d = deferred_instances();
        std::lock_guard<std::mutex> lk(d.mu);
        gone.swap(d.h);
    }
    for (void *h : gone) Highs_destroy(h);
}

void session_callback(int type, const char *msg, const HighsCallbackDataOut *out,
                      HighsCallbackDataIn *in, void *user) {
    HighsBusy busy;
    auto *s = static_cast<HighsSession *>(user);
    if (type == kHighsCallbackLogging) {
        if (msg) s->on_log(out ? out->log_type : kHighsLogInfo, msg);
        return;
    }
    int stop = 0;
    s->on_event(type, out, &stop);
    if (in && (stop || s->events().stop_requested()))
        in->user_interrupt = 1;
}

double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Interval between checktime callbacks.
constexpr double kCheckTimeInterval = 0.1;

}  // namespace

HighsSession::HighsSession(const HighsSettings &settings, SolveEvents &events) : ev_(events) {
    h_ = Highs_create();
    if (!h_) throw std::bad_alloc();
    Highs_setBoolOptionValue(h_, "log_to_console", 0);
    Highs_setBoolOptionValue(h_, "output_flag", settings.output ? 1 : 0);
    if (settings.output && settings.verbose)
        Highs_setIntOptionValue(h_, "log_dev_level", kHighsLogDevInfo);
    Highs_setCallback(h_, session_callback, this);
    if (settings.output) Highs_startCallback(h_, kHighsCallbackLogging);
    Highs_startCallback(h_, kHighsCallbackSimplexInterrupt);
    Highs_startCallback(h_, kHighsCallbackIpmInterrupt);
    Highs_startCallback(h_, kHighsCallbackMipInterrupt);
    Highs_startCallback(h_, kHighsCallbackMipLogging);
    Highs_startCallback(h_, kHighsCallbackMipImprovingSolution);

    apply(settings);
    threads_ = settings.threads;
    if (threads_ > 0) Highs_setIntOptionValue(h_, "threads", threads_);
}

HighsSession::~HighsSession() {
    flush_log();
    destroy_instance(h_);
}

void HighsSession::apply(const HighsSettings &settings) {
    const double none = Highs_getInfinity(h_);
    Highs_setDoubleOptionValue(h_, "time_limit",
                               settings.time_limit > 0 ? settings.time_limit : none);
    Highs_setDoubleOptionValue(h_, "primal_feasibility_tolerance",
                               settings.primal_feasibility_tolerance);
    Highs_setDoubleOptionValue(h_, "dual_feasibility_tolerance",
                               settings.dual_feasibility_tolerance);
    Highs_setDoubleOptionValue(h_, "mip_feasibility_tolerance", settings.mip_feasibility_tolerance);
    Highs_setDoubleOptionValue(h_, "mip_rel_gap", settings.mip_rel_gap);
    Highs_setDoubleOptionValue(h_, "mip_abs_gap", settings.mip_abs_gap);
    Highs_setIntOptionValue(h_, "mip_max_nodes",
                            settings.mip_max_nodes >= 0 ? settings.mip_max_nodes : INT_MAX);
    Highs_setStringOptionValue(h_, "presolve", settings.presolve ? "on" : "off");
    Highs_setIntOptionValue(h_, "simplex_primal_edge_weight_strategy",
                            settings.primal_edge_weights);
    Highs_setIntOptionValue(h_, "simplex_dual_edge_weight_strategy", settings.dual_edge_weights);
}

void HighsSession::set_algorithm(char alg) {
    switch (alg) {
        case 'b':
            Highs_setStringOptionValue(h_, "solver", "ipm");
            break;
        case 'p':
            Highs_setStringOptionValue(h_, "solver", "simplex");
            Highs_setIntOptionValue(h_, "simplex_strategy", kHighsSimplexPrimal);
            break;
        case 'd':
            Highs_setStringOptionValue(h_, "solver", "simplex");
            Highs_setIntOptionValue(h_, "simplex_strategy", kHighsSimplexDual);
            break;
        default:
            Highs_setStringOptionValue(h_, "solver", "choose");
            break;
    }
}

int HighsSession::run() {
    if (t_highs_busy == 0) {
        int st;
        {
            HighsBusy busy;
            st = run_here();
        }
        destroy_deferred();
        return st;
    }
    // A solve from inside a HiGHS callback runs on a thread of its own, with a scheduler of its
    // own, which cannot disturb the run that raised the callback.
    int st = 0;
    std::exception_ptr failure;
    std::thread nested([&] {
        try {
            HighsBusy busy;
            st = run_here();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    nested.join();
    if (failure) std::rethrow_exception(failure);
    return st;
}

int HighsSession::run_here() {
    lplog_iter_ = 0;
    ipm_iter_ = -1;
    mip_run_ = false;
    intsol_x_.clear();
    int st = Highs_run(h_);
    // HiGHS's thread pool is process-wide: a thread count other than the one it was
    // started with is refused before anything is solved. Run with the pool as it is.
    if (st == kHighsStatusError && threads_ > 0 &&
        Highs_getModelStatus(h_) == kHighsModelStatusNotset) {
        threads_ = 0;
        Highs_setIntOptionValue(h_, "threads", 0);
        st = Highs_run(h_);
    }
    flush_log();
    if (quiet_) return st;
    // The closing lplog of a simplex run.
    int iters = 0;
    Highs_getIntInfoValue(h_, "simplex_iteration_count", &iters);
    if (iters > 0 && !ev_.stop_requested() && ev_.listens(SolveEvents::Event::LpLog))
        ev_.lplog();
    int primal = 0;
    int64_t nodes = -1;
    Highs_getIntInfoValue(h_, "primal_solution_status", &primal);
    Highs_getInt64InfoValue(h_, "mip_node_count", &nodes);
    if ((mip_run_ || nodes >= 0) && primal == kHighsSolutionStatusFeasible) {
        // The incumbent HiGHS ends with may be one no event showed: found in presolve, or
        // changed by postsolving it to the model as given.
        if (ev_.listens(SolveEvents::Event::IntSol) && !ev_.stop_requested()) {
            std::vector<double> x(size_t(Highs_getNumCol(h_))), dj(x.size());
            std::vector<double> act(size_t(Highs_getNumRow(h_))), y(act.size());
            Highs_getSolution(h_, x.data(), dj.data(), act.data(), y.data());
            if (x != intsol_x_) {
                ev_.final_incumbent(Highs_getObjectiveValue(h_));
                fire_intsol(std::move(x));
            }
        }
        // The gap a search closes at its end is seen by no poll of the search.
        double bound = 0.0;
        Highs_getDoubleInfoValue(h_, "mip_dual_bound", &bound);
        ev_.mip_gap(Highs_getObjectiveValue(h_), bound);
    }
    return st;
}

void HighsSession::fire_intsol(std::vector<double> x) {
    intsol_x_ = x;
    ev_.intsol(std::move(x));
}

void HighsSession::note_progress(int type, const HighsCallbackDataOut &out) {
    switch (type) {
        case kHighsCallbackSimplexInterrupt:
            ev_.simplex_progress(out.simplex_iteration_count);
            break;
        case kHighsCallbackIpmInterrupt:
            ev_.barrier_progress(out.ipm_iteration_count);
            break;
        case kHighsCallbackMipInterrupt:
        case kHighsCallbackMipLogging:
        case kHighsCallbackMipImprovingSolution:
            mip_run_ = true;
            // The improving-solution event comes with the new incumbent's objective.
            ev_.mip_progress(out.mip_node_count, out.mip_total_lp_iterations,
                             type == kHighsCallbackMipImprovingSolution
                                 ? out.objective_function_value
                                 : out.mip_primal_bound,
                             out.mip_dual_bound);
            break;
        default:
            break;
    }
}

void HighsSession::on_event(int type, const HighsCallbackDataOut *out, int *stop) {
    // A side run (cuts for the node engine, an LP relaxation) passes no events on.
    if (quiet_ && type != kHighsCallbackMipGetCutPool) return;
    const bool poll = type == kHighsCallbackSimplexInterrupt || type == kHighsCallbackIpmInterrupt ||
                      type == kHighsCallbackMipInterrupt;
    if (poll && ev_.listens(SolveEvents::Event::CheckTime)) {
        double t = now_seconds();
        if (checktime_at_ < 0 || t - checktime_at_ >= kCheckTimeInterval) {
            checktime_at_ = t;
            if (ev_.checktime()) *stop = 1;
        }
    }
    if (!out) return;
    note_progress(type, *out);
    switch (type) {
        case kHighsCallbackSimplexInterrupt: {
            if (out->simplex_iteration_count - lplog_iter_ >= ev_.lplog_interval() &&
                ev_.listens(SolveEvents::Event::LpLog)) {
                lplog_iter_ = out->simplex_iteration_count;
                if (ev_.lplog()) *stop = 1;
            }
            break;
        }
        case kHighsCallbackIpmInterrupt: {
            if (out->ipm_iteration_count == ipm_iter_) break;
            ipm_iter_ = out->ipm_iteration_count;
            if (ev_.barlog()) *stop = 1;
            // Crossing over or not, the interior-point run ends here.
            if (ev_.bariteration()) *stop = 1;
            break;
        }
        case kHighsCallbackMipLogging:
            if (ev_.miplog()) *stop = 1;
            ev_.mip_gap(out->mip_primal_bound, out->mip_dual_bound);
            break;
        case kHighsCallbackMipImprovingSolution: {
            ev_.mip_gap(out->objective_function_value, out->mip_dual_bound);
            if (!out->mip_solution || !ev_.listens(SolveEvents::Event::IntSol)) break;
            fire_intsol(std::vector<double>(out->mip_solution,
                                            out->mip_solution + out->mip_solution_size));
            break;
        }
        case kHighsCallbackMipGetCutPool:
            if (cuts_ && out->cutpool_start) {
                cuts_->clear();
                const int ncut = out->cutpool_num_cut;
                for (int c = 0; c < ncut; ++c) {
                    LpEngine::Cut cut{out->cutpool_lower[c], out->cutpool_upper[c], {}, {}};
                    const int e = c + 1 < ncut ? out->cutpool_start[c + 1] : out->cutpool_num_nz;
                    for (int k = out->cutpool_start[c]; k < e; ++k) {
                        cut.idx.push_back(out->cutpool_index[k]);
                        cut.val.push_back(out->cutpool_value[k]);
                    }
                    cuts_->push_back(std::move(cut));
                }
            }
            break;
        case kHighsCallbackMipInterrupt:
            ev_.mip_gap(out->mip_primal_bound, out->mip_dual_bound);
            break;
        default:
            break;
    }
}

void HighsSession::on_log(int logtype, const char *msg) {
    std::vector<std::pair<int, std::string>> lines;
    {
        std::lock_guard<std::mutex> lk(log_mu_);
        int type = msgtype_of(logtype);
        if (!pending_.empty() && type != pending_type_) {
            lines.emplace_back(pending_type_, std::move(pending_));
            pending_.clear();
        }
        pending_type_ = type;
        pending_ += msg;
        size_t pos = 0, nl;
        while ((nl = pending_.find('\n', pos)) != std::string::npos) {
            lines.emplace_back(type, pending_.substr(pos, nl - pos));
            pos = nl + 1;
        }
        pending_.erase(0, pos);
    }
    for (auto &l : lines) {
        // HiGHS pads its tables with blank lines; messages carry text only.
        if (l.second.find_first_not_of(" \t\r") == std::string::npos) continue;
        ev_.log_line(kMsgHighsLog, l.first, l.second);
    }
}

void HighsSession::flush_log() {
    std::string rest;
    int type;
    {
        std::lock_guard<std::mutex> lk(log_mu_);
        rest.swap(pending_);
        type = pending_type_;
    }
    if (rest.find_first_not_of(" \t\r") != std::string::npos)
        ev_.log_line(kMsgHighsLog, type, rest);
}

}  // namespace zlvo
