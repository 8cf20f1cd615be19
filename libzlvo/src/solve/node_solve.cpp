// MIP solves on the node engine: its outcome as the results of the last solve.
#include "solve/node_solve.h"

#include "callbacks/cb_events.h"
#include "engine/node/node_engine.h"

namespace zlvo {

int solve_on_node_engine(zo_prob_struct &p, const Model &m, const std::vector<double> &cost,
                         double constant, Results &r, std::string &err) {
    NodeResult nr;
    if (int rc = node_engine_solve(p, m, cost, constant, nr, err)) return rc;
    StatusMap s = map_engine_status(nr.status, true, nr.has_incumbent,
                                    p.interrupt_reason.load(std::memory_order_relaxed));
    Results::Level lv;
    lv.lpstatus = s.lpstatus, lv.mipstatus = s.mipstatus;
    lv.solstatus = s.solstatus, lv.solvestatus = s.solvestatus;
    lv.simplexiter = nr.lpiter;
    lv.nodes = nr.nodes;
    lv.objval = lv.lpobjval = lv.mipobjval = nr.has_incumbent ? nr.objval : 0.0;
    lv.bestbound = nr.bound;
    // The LP relaxation the search started from.
    if (nr.root_lp) lv.lpobjval = r.lpobjval = nr.root_lpobj;
    r.levels.push_back(lv);
    r.simplexiter += nr.lpiter, r.nodes += nr.nodes;
    r.bestbound = nr.bound;
    r.lpstatus = s.lpstatus, r.mipstatus = s.mipstatus, r.solvestatus = s.solvestatus;
    r.solstatus = s.solstatus, r.stopreason = s.stopreason;
    if (nr.has_incumbent) {
        r.solavail = nr.status == EngineStatus::Optimal ? ZLVO_SOLSTATUS_OPTIMAL
                                                        : ZLVO_SOLSTATUS_FEASIBLE;
        r.x = std::move(nr.x);
        const int nrows = m.nrows();
        r.slack.assign(size_t(nrows), 0.0);
        for (int i = 0; i < nrows; ++i) {
            double act = 0.0;
            const RowView row = m.rowlin[size_t(i)];
            for (size_t k = 0; k < row.idx.size(); ++k)
                act += row.val[k] * r.x[size_t(row.idx[k])];
            r.slack[size_t(i)] = m.rhs[size_t(i)] - act;
        }
    }
    return ZLVO_OK;
}

namespace {
constexpr int kStartDropped = 0, kStartAccepted = 1, kStartCompleted = 2, kStartNotTaken = 4;
}

int mip_start_status(const zo_prob_struct &p, bool taken) {
    const auto &starts = p.model.guidance.mipstarts;
    if (!taken || starts.empty()) return kStartNotTaken;
    const MipStart &s = starts.back();
    const bool partial = !s.cols.empty() && int(s.cols.size()) < p.model.ncols();
    return partial ? kStartCompleted : kStartAccepted;
}

void notify_mip_starts(zo_prob_struct &p, int latest) {
    const auto &starts = p.model.guidance.mipstarts;
    for (size_t k = 0; k < starts.size(); ++k) {
        const int status = k + 1 == starts.size() ? latest : kStartDropped;
        const std::string name = starts[k].name;
        cb_fire(p, kCb_usersolnotify, nullptr, [&](void *fn, zo_prob_struct *h, void *u) {
            reinterpret_cast<ZLVOcb_usersolnotify>(fn)(h, u, name.c_str(), status);
        });
    }
}

}  // namespace zlvo
