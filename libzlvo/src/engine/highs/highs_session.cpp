// Running HiGHS for a problem: options from controls, log lines as problem
// messages, interrupt polls.
#include "engine/highs/highs_session.h"

#include <algorithm>
#include <new>
#include <utility>

#include "interfaces/highs_c_api.h"

namespace zlvo {
namespace {

// Message number of re-emitted HiGHS log lines (for ZLVOsetmessagestatus).
constexpr int kMsgHighsLog = 900;

int64_t ictl(const zo_prob_struct &p, int id) {
    return p.params.ival[size_t(param_index(id))];
}
double dctl(const zo_prob_struct &p, int id) {
    return p.params.dval[size_t(param_index(id))];
}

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

void session_callback(int type, const char *msg, const HighsCallbackDataOut *out,
                      HighsCallbackDataIn *in, void *user) {
    auto *s = static_cast<HighsSession *>(user);
    if (type == kHighsCallbackLogging) {
        if (msg) s->on_log(out ? out->log_type : kHighsLogInfo, msg);
        return;
    }
    if (in && s->prob().interrupt_reason.load(std::memory_order_relaxed) != 0)
        in->user_interrupt = 1;
}

}  // namespace

HighsSession::HighsSession(zo_prob_struct &p) : p_(p) {
    h_ = Highs_create();
    if (!h_) throw std::bad_alloc();
    const int detail = int(ictl(p, ZLVO_OUTPUTDETAIL));
    Highs_setBoolOptionValue(h_, "log_to_console", 0);
    Highs_setBoolOptionValue(h_, "output_flag", detail > kOutputNone ? 1 : 0);
    if (detail >= kOutputVerbose) Highs_setIntOptionValue(h_, "log_dev_level", kHighsLogDevInfo);
    Highs_setCallback(h_, session_callback, this);
    if (detail > kOutputNone) Highs_startCallback(h_, kHighsCallbackLogging);
    Highs_startCallback(h_, kHighsCallbackSimplexInterrupt);
    Highs_startCallback(h_, kHighsCallbackIpmInterrupt);
    Highs_startCallback(h_, kHighsCallbackMipInterrupt);

    double tl = dctl(p, ZLVO_TIMELIMIT);
    if (tl > 0) Highs_setDoubleOptionValue(h_, "time_limit", tl);
    Highs_setDoubleOptionValue(h_, "primal_feasibility_tolerance",
                               std::max(dctl(p, ZLVO_FEASTOL), 1e-10));
    Highs_setDoubleOptionValue(h_, "dual_feasibility_tolerance",
                               std::max(dctl(p, ZLVO_OPTIMALITYTOL), 1e-10));
    Highs_setDoubleOptionValue(h_, "mip_feasibility_tolerance",
                               std::max(dctl(p, ZLVO_MIPTOL), 1e-10));
    Highs_setDoubleOptionValue(h_, "mip_rel_gap", dctl(p, ZLVO_MIPRELSTOP));
    Highs_setDoubleOptionValue(h_, "mip_abs_gap", dctl(p, ZLVO_MIPABSSTOP));
    Highs_setStringOptionValue(h_, "presolve", ictl(p, ZLVO_PRESOLVE) ? "on" : "off");
    Highs_setIntOptionValue(h_, "simplex_primal_edge_weight_strategy", int(ictl(p, ZLVO_PRICING)));
    Highs_setIntOptionValue(h_, "simplex_dual_edge_weight_strategy",
                            int(ictl(p, ZLVO_DUALGRADIENT)));
    threads_ = int(ictl(p, ZLVO_THREADS));
    if (threads_ > 0) Highs_setIntOptionValue(h_, "threads", threads_);
}

HighsSession::~HighsSession() {
    flush_log();
    Highs_destroy(h_);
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
    return st;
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
        emit_message(p_, kMsgHighsLog, l.first, l.second);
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
        emit_message(p_, kMsgHighsLog, type, rest);
}

}  // namespace zlvo
