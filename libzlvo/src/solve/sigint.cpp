// The SIGINT guard of solve-type calls: while any guard lives, SIGINT sets the
// interrupt flag of every guarded solve instead of reaching the previous handler.
#include <signal.h>

#include <mutex>

#include "solve/solver.h"

namespace zlvo {

namespace {

constexpr int kMaxGuarded = 256;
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
        if (g_guarded[i].compare_exchange_strong(expected, flag)) {
            slot_ = i;
            break;
        }
    }
    std::lock_guard<std::mutex> lk(g_sig_mu);
    if (g_sig_depth++ == 0) {
        struct sigaction sa{};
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
