// Running HiGHS for a problem: options from controls, log lines as problem
// messages, interrupt polls, status mapping, and the SIGINT guard.
#include <signal.h>

#include <algorithm>
#include <utility>

#include "interfaces/highs_c_api.h"
#include "solve.h"

namespace zlvo {
namespace {

// Message number of re-emitted HiGHS log lines (for ZLVOsetmessagestatus).
constexpr int kMsgHighsLog = 900;

// param_index gives the position within the array of the control's own value type, so integer
// controls are read here and double ones through dctl.
int64_t ictl(const zo_prob_struct &p, int id) {
    return p.params.ival[size_t(param_index(id))];
}
double dctl(const zo_prob_struct &p, int id) {
    return p.params.dval[size_t(param_index(id))];
}

// HiGHS log types outside 2 to 5 count as information, which includes the 1 that session_callback
// passes when it has no type.
int msgtype_of(int highs_log_type) {
    switch (highs_log_type) {
        case 2:  // detailed
        case 3:  // verbose
            return ZLVO_MSG_DETAIL;
        case 4:
            return ZLVO_MSG_WARNING;
        case 5:
            return ZLVO_MSG_ERROR;
        default:
            return ZLVO_MSG_INFO;
    }
}

// Runs inside HiGHS during a solve. user is the session registered by the constructor, so the
// session must stay at its address while the solver exists.
void session_callback(int type, const char *msg, const HighsCallbackDataOut *out,
                      HighsCallbackDataIn *in, void *user) {
    auto *s = static_cast<HighsSession *>(user);
    if (type == kHighsCallbackLogging) {
        if (msg) s->on_log(out ? out->log_type : 1, msg);
        return;
    }
    // Reached for the interrupt callbacks: a nonzero reason asks HiGHS to stop. Relaxed order is
    // enough, as no other data is read on the strength of the flag.
    if (in && s->prob().interrupt_reason.load(std::memory_order_relaxed) != 0)
        in->user_interrupt = 1;
}

}  // namespace

HighsSession::HighsSession(zo_prob_struct &p) : p_(p) {
    h_ = Highs_create();
    if (!h_) throw std::bad_alloc();
    const int detail = int(ictl(p, ZLVO_OUTPUTDETAIL));
    Highs_setBoolOptionValue(h_, "log_to_console", 0);
    // Console output stays off, so log text arrives only through the callback: detail 0 silences
    // it, 1 gives the normal log, 2 and above add developer lines.
    Highs_setBoolOptionValue(h_, "output_flag", detail > 0 ? 1 : 0);
    if (detail >= 2) Highs_setIntOptionValue(h_, "log_dev_level", 1);
    Highs_setCallback(h_, session_callback, this);
    if (detail > 0) Highs_startCallback(h_, kHighsCallbackLogging);
    // Interrupt polls are started whatever the output level, so a silent solve can still be
    // stopped.
    Highs_startCallback(h_, kHighsCallbackSimplexInterrupt);
    Highs_startCallback(h_, kHighsCallbackIpmInterrupt);
    Highs_startCallback(h_, kHighsCallbackMipInterrupt);

    double tl = dctl(p, ZLVO_TIMELIMIT);
    if (tl > 0) Highs_setDoubleOptionValue(h_, "time_limit", tl);
    // HiGHS refuses tolerances below 1e-10, so a control of 0 is raised to that value; passed as
    // it is, it would leave HiGHS's default in force.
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
    // Emits an unfinished last line, so the problem must outlive its session.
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
            // Strategy 4 is HiGHS's primal simplex, and 1 in the next case its dual simplex.
            Highs_setIntOptionValue(h_, "simplex_strategy", 4);
            break;
        case 'd':
            Highs_setStringOptionValue(h_, "solver", "simplex");
            Highs_setIntOptionValue(h_, "simplex_strategy", 1);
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
        // Clearing threads_ also keeps later runs of this session from trying the refused count
        // again; 0 lets HiGHS choose.
        threads_ = 0;
        Highs_setIntOptionValue(h_, "threads", 0);
        st = Highs_run(h_);
    }
    flush_log();
    return st;
}

// A line may arrive in pieces. After "Pre" and then "solve", a newline and "Rows", the message
// "Presolve" goes out and "Rows" waits in pending_ for its own newline.
void HighsSession::on_log(int logtype, const char *msg) {
    std::vector<std::pair<int, std::string>> lines;
    {
        // The lock covers only the buffer. Messages are emitted after its release because
        // emit_message runs user callbacks and must be called with no library lock held.
        std::lock_guard<std::mutex> lk(log_mu_);
        int type = msgtype_of(logtype);
        // A change of type ends the pending text, which goes out under the type it came with.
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
        // Swapping empties the buffer, so a second flush, such as the destructor's after run(),
        // does not repeat the text.
        rest.swap(pending_);
        type = pending_type_;
    }
    if (rest.find_first_not_of(" \t\r") != std::string::npos)
        emit_message(p_, kMsgHighsLog, type, rest);
}

// ---- status mapping --------------------------------------------------------------------

StatusMap map_highs_status(int ms, bool mip, bool has_primal, int interrupt_reason) {
    StatusMap s{};
    auto stopped = [&](int reason) {
        // For a time limit with a solution at hand this gives mipstatus 4 and solstatus 2, without
        // one 3 and 0.
        s.lpstatus = 4;
        s.mipstatus = has_primal ? 4 : 3;
        s.solvestatus = 1;
        s.solstatus = has_primal ? 2 : 0;
        s.stopreason = reason;
    };
    switch (ms) {
        case kHighsModelStatusOptimal:
        case kHighsModelStatusModelEmpty:
            s = {1, 6, 3, 1, 0};
            break;
        case kHighsModelStatusInfeasible:
            s = {2, 5, 3, 3, 0};
            break;
        case kHighsModelStatusUnbounded:
        case kHighsModelStatusUnboundedOrInfeasible:
            s = {5, 7, 3, 4, 0};
            break;
        case kHighsModelStatusObjectiveBound:
            stopped(0);
            s.lpstatus = 3;
            break;
        case kHighsModelStatusObjectiveTarget:
            stopped(0);
            break;
        case kHighsModelStatusTimeLimit:
            stopped(ZLVO_STOP_TIMELIMIT);
            break;
        case kHighsModelStatusIterationLimit:
            stopped(ZLVO_STOP_ITERLIMIT);
            break;
        case kHighsModelStatusSolutionLimit:
            stopped(ZLVO_STOP_SOLLIMIT);
            break;
        case kHighsModelStatusInterrupt:
            // HiGHS reports only that it was interrupted; the recorded reason tells why, with a
            // user stop as fallback.
            stopped(interrupt_reason ? interrupt_reason : ZLVO_STOP_USER);
            break;
        default:  // errors and "unknown"
            s = {7, has_primal ? 4 : 3, 2, has_primal ? 2 : 0, 0};
            break;
    }
    if (!mip) s.mipstatus = 0;
    return s;
}

// ---- SIGINT -----------------------------------------------------------------------------

namespace {

constexpr int kMaxGuarded = 256;
// Null marks a free slot. The slots are atomic so that the signal handler can read them without a
// mutex, which the interrupted thread might already hold.
std::atomic<std::atomic<int> *> g_guarded[kMaxGuarded];
std::mutex g_sig_mu;
int g_sig_depth = 0;
struct sigaction g_sig_prev;

// The replaced handler when it is a plain function; a default or ignored disposition is not
// re-enacted, so a passed-on Ctrl-C never kills the caller.
void call_previous(const struct sigaction &prev, int sig) {
    if (!(prev.sa_flags & SA_SIGINFO) && prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN)
        prev.sa_handler(sig);
}

extern "C" void zlvo_on_sigint(int sig) {
    bool taken = false;
    for (auto &slot : g_guarded) {
        std::atomic<int> *f = slot.load();
        if (f) {
            f->store(ZLVO_STOP_CTRLC);
            taken = true;
        }
    }
    // Between a guard's registration and its handler (or its release and the restore) no solve
    // can take the signal: it goes to the handler we replaced instead of being lost.
    if (!taken) call_previous(g_sig_prev, sig);
}

}  // namespace

SigintGuard::SigintGuard(std::atomic<int> *flag) {
    for (int i = 0; i < kMaxGuarded; ++i) {
        std::atomic<int> *expected = nullptr;
        // The exchange succeeds only on a free slot, so two threads cannot claim the same one.
        // Registration precedes the handler's installation, so that the handler finds the flag
        // from its first signal.
        if (g_guarded[i].compare_exchange_strong(expected, flag)) {
            slot_ = i;
            break;
        }
    }
    std::lock_guard<std::mutex> lk(g_sig_mu);
    // Nested or parallel guards share one handler: the first saves the previous action and the
    // last one out restores it.
    if (g_sig_depth++ == 0) {
        struct sigaction sa {};
        sa.sa_handler = zlvo_on_sigint;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(SIGINT, &sa, &g_sig_prev);
    }
}

void SigintGuard::pass_on() {
    struct sigaction prev;
    {
        std::lock_guard<std::mutex> lk(g_sig_mu);
        // Copied under the lock and called outside it, so a slow handler blocks no other guard.
        prev = g_sig_prev;
    }
    call_previous(prev, SIGINT);
}

SigintGuard::~SigintGuard() {
    if (slot_ >= 0) g_guarded[slot_].store(nullptr);
    std::lock_guard<std::mutex> lk(g_sig_mu);
    if (--g_sig_depth == 0) sigaction(SIGINT, &g_sig_prev, nullptr);
}

}  // namespace zlvo
