// An engine's run as the problem's messages, callbacks and progress.
#include "callbacks/problem_events.h"

#include <algorithm>
#include <cmath>

namespace zlvo {

// Looks the registrations up at each query, so one added while the engine runs counts from the
// next query on. An event outside these three answers false.
bool ProblemEvents::listens(Event e) {
    switch (e) {
        case Event::LpLog:
            return cb_has(p_, kCb_lplog);
        case Event::IntSol:
            return cb_has(p_, kCb_intsol);
        case Event::CheckTime:
            return cb_has(p_, kCb_checktime);
    }
    return false;
}

bool ProblemEvents::stop_requested() {
    return p_.interrupt_reason.load(std::memory_order_relaxed) != 0;
}

void ProblemEvents::log_line(int msgcode, int msgtype, const std::string &text) {
    emit_message(p_, msgcode, msgtype, text);
}

void ProblemEvents::simplex_progress(int64_t iterations) {
    if (Results *pr = cb_progress(p_)) pr->simplexiter = iterations;
}

void ProblemEvents::barrier_progress(int64_t iterations) {
    if (Results *pr = cb_progress(p_)) pr->bariter = iterations;
}

// The counts and the incumbent overwrite what the last report left. A finite incumbent means a
// solution exists; an incumbent of HUGE_VAL, for example, gives objective 0.0 and
// ZLVO_MIP_NO_SOL_FOUND.
void ProblemEvents::mip_progress(int64_t nodes, int64_t lp_iterations, double incumbent,
                                 double bound) {
    Results *pr = cb_progress(p_);
    if (!pr) return;
    const bool has = std::isfinite(incumbent);
    pr->nodes = std::max<int64_t>(0, nodes);
    pr->simplexiter = std::max<int64_t>(0, lp_iterations);
    pr->mipobjval = pr->objval = has ? incumbent : 0.0;
    pr->mipstatus = has ? ZLVO_MIP_SOLUTION : ZLVO_MIP_NO_SOL_FOUND;
    pr->solstatus = has ? ZLVO_SOLSTATUS_FEASIBLE : ZLVO_SOLSTATUS_NOTFOUND;
    // A NaN bound means none is known and the last one stays; an infinite bound is stored as it
    // is.
    if (!std::isnan(bound)) pr->bestbound = bound;
}

void ProblemEvents::final_incumbent(double objective) {
    if (Results *pr = cb_progress(p_)) {
        pr->mipobjval = pr->objval = objective;
        pr->mipstatus = ZLVO_MIP_SOLUTION;
        pr->solstatus = ZLVO_SOLSTATUS_FEASIBLE;
    }
}

// At least 1, so that an engine may divide by it: a control of 0 or -5 gives 1, while 100 stays
// 100.
int64_t ProblemEvents::lplog_interval() {
    return std::max<int64_t>(1, p_.params.ival[size_t(param_index(ZLVO_LPLOGFREQ))]);
}

bool ProblemEvents::lplog() {
    return cb_fire_status(p_, kCb_lplog);
}

bool ProblemEvents::barlog() {
    return cb_fire_status(p_, kCb_barlog);
}

// One action is shared by all the callbacks of the event: a later one sees and may overwrite an
// earlier one's choice, and the value left at the end decides.
bool ProblemEvents::bariteration() {
    int action = 0;
    cb_fire(p_, kCb_bariteration, nullptr, [&](void *fn, zo_prob_struct *h, void *u) {
        reinterpret_cast<ZLVOcb_bariteration>(fn)(h, u, &action);
    });
    if (action == 0) return false;
    cb_request_stop(p_);
    return true;
}

bool ProblemEvents::miplog() {
    return cb_fire_status(p_, kCb_miplog);
}

bool ProblemEvents::checktime() {
    return cb_fire_status(p_, kCb_checktime);
}

void ProblemEvents::intsol(std::vector<double> x) {
    // The callback handle reads a value for each of the model's columns.
    x.resize(size_t(std::max(p_.model.ncols(), int(x.size()))), 0.0);
    // Holds only a pointer into x, so x must not be resized or freed before cb_fire returns.
    CbContext ctx;
    ctx.x = x.data();
    ctx.xstatus = ZLVO_SOLSTATUS_FEASIBLE;
    cb_fire(p_, kCb_intsol, &ctx, [](void *fn, zo_prob_struct *h, void *u) {
        reinterpret_cast<ZLVOcb_intsol>(fn)(h, u);
    });
}

void ProblemEvents::mip_gap(double primal, double dual) {
    gap_.check(primal, dual);
}

}  // namespace zlvo
