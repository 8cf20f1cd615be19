// The node engine's tree search (see node_engine.h).
#include "engine/node/node_engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>
#include <thread>

#include "callbacks/cb_events.h"
#include "engine/node_queue.h"

namespace zlvo {
namespace {

constexpr double kInfBound = 1e20;
// Cut rounds at one node before it is branched on anyway.
constexpr int kMaxCutRounds = 200;
// Node values shown to callbacks (availability code of the callback getters).
constexpr int kNodeValues = 3;
// soltype of preintsol for a node LP solution.
constexpr int kSolTypeNodeLp = 0;
// soltype of preintsol for a solution found by a heuristic.
constexpr int kSolTypeHeuristic = 1;
// Branching-entity priority: lower is chosen first.
constexpr int kDefaultBoPriority = 500;
// Columns without a branching directive come after every column that has one.
constexpr int kNoDirectivePriority = 1001;
// Reliability branching: a column's pseudo-costs count as learnt after this many
// observations per direction; until then trial solves of both children (strong branching,
// at most kStrongCandidates columns of a node, kStrongIterations simplex iterations each)
// supply them.
constexpr int kReliable = 8;
constexpr size_t kStrongCandidates = 16;
constexpr int64_t kStrongIterations = 500;

int64_t ictl(const zo_prob_struct &p, int id) {
    return p.params.ival[size_t(param_index(id))];
}
double dctl(const zo_prob_struct &p, int id) {
    return p.params.dval[size_t(param_index(id))];
}

struct Node {
    int id = 1, depth = 0;
    double bound = -HUGE_VAL;  // minimisation form
    std::vector<double> lb, ub;
    std::vector<int> rows;  // extra rows (indices into Search::rows_) active here
    // How the node came about when the search branched on a column: the column, the
    // direction (0 down, 1 up), the distance of the parent's value from the new bound and the
    // parent's objective (pseudo-costs learn from them).
    int bcol = -1, bdir = 0;
    double bdist = 0.0, pobj = 0.0;
};

class Search {
  public:
    Search(zo_prob_struct &p, const Model &m, const std::vector<double> &cost, double constant)
        : p_(p), m_(m), cost_(cost), constant_(constant), sense_(m.sense), gap_(p) {}

    int run(NodeResult &res, std::string &err) {
        lp_ = make_lp_engine(p_);
        if (int rc = lp_->load(m_, true, cost_, constant_, 0.0, err)) return rc;
        lp_->set_presolve(false);
        lp_->set_algorithm(Algorithm::Dual);
        // The search reports its own progress: the log of thousands of node LPs would only
        // bury it (and formatting it costs the search a share of every node).
        lp_->set_output(false);
        lp_->expect_many_runs();
        miptol_ = std::max(dctl(p_, ZLVO_MIPTOL), 1e-9);
        relstop_ = std::max(0.0, dctl(p_, ZLVO_MIPRELSTOP));
        absstop_ = std::max(0.0, dctl(p_, ZLVO_MIPABSSTOP));
        logfreq_ = std::max<int64_t>(1, ictl(p_, ZLVO_MIPLOGFREQ));
        timelimit_ = dctl(p_, ZLVO_TIMELIMIT);
        t0_ = std::chrono::steady_clock::now();
        for (int j = 0; j < m_.ncols(); ++j) {
            const char t = m_.ctype[size_t(j)];
            if (t == 'I' || t == 'B') ints_.push_back(j);
        }
        // Bound propagation is the search's presolve of each node.
        propagate_ = ictl(p_, ZLVO_PRESOLVE) != 0;
        if (propagate_) prepare_propagation();
        pc_sum_.assign(size_t(m_.ncols()) * 2, 0.0);
        pc_cnt_.assign(size_t(m_.ncols()) * 2, 0);
        // Branching directives of columns: priority (lower values are branched on first),
        // direction taken first, and pseudo costs until the search has learnt its own. Those
        // of sets name no column of the relaxation and are not used.
        prio_.assign(size_t(m_.ncols()), kNoDirectivePriority);
        dir_.assign(size_t(m_.ncols()), 'N');
        pc_init_.assign(size_t(m_.ncols()) * 2, 0.0);
        for (const Directive &d : m_.guidance.dirs) {
            if (d.col < 0 || d.col >= m_.ncols()) continue;
            const size_t k = size_t(d.col);
            prio_[k] = d.priority;
            dir_[k] = d.dir;
            pc_init_[k * 2] = d.downpseudo;
            pc_init_[k * 2 + 1] = d.uppseudo;
        }

        // The worker of the search: its handle lives until destroymt.
        CbHandle main_h(p_, nullptr);
        CbHandle worker(p_, nullptr);
        cb_fire_on(p_, kCb_mipthread, main_h.get(), [&](void *fn, zo_prob_struct *h, void *u) {
            reinterpret_cast<ZLVOcb_mipthread>(fn)(h, u, worker.get());
        });

        Node root;
        root.lb = m_.lb;
        root.ub = m_.ub;
        for (int j : ints_) {
            const size_t k = size_t(j);
            if (m_.ctype[k] == 'B') root.lb[k] = std::max(root.lb[k], 0.0), root.ub[k] = std::min(root.ub[k], 1.0);
            if (root.lb[k] > -kInfBound) root.lb[k] = std::ceil(root.lb[k] - miptol_);
            if (root.ub[k] < kInfBound) root.ub[k] = std::floor(root.ub[k] + miptol_);
        }
        active_.clear();
        // The LP engine's own MIP solver strengthens the relaxation with its root cuts; they
        // hold for every node.
        std::vector<LpEngine::Cut> cuts;
        LpEngine::RootInfo rinfo;
        // Node callbacks that may declare nodes infeasible or add cuts can hold constraints
        // the model does not show (lazy rows): a point found without them is not offered
        // then.
        const bool lazy = cb_has(p_, kCb_optnode) || cb_has(p_, kCb_prenode) ||
                          cb_has(p_, kCb_cutround);
        // The root may settle the problem (its bound meeting its point) only where nothing
        // waits to follow the search node by node; presolve is the problem's own choice.
        rinfo.may_settle = propagate_ && !lazy && !cb_needs_node_engine(p_);
        if (!ints_.empty() && ictl(p_, ZLVO_CUTSTRATEGY) != 0) {
            lp_->root_cuts(m_, cost_, constant_, cuts, rinfo);
            // The engine's MIP solver proved this bound for the whole problem at its root. It
            // may settle the search before its first node, so it is taken only when no
            // node-level callback waits to follow the search.
            const double b = sense_ * rinfo.dual_bound;
            if (std::isfinite(b) && !cb_needs_node_engine(p_)) root.bound = std::max(root.bound, b);
        }
        const std::vector<double> &heur = rinfo.solution;
        std::vector<NodeRow> rows;
        for (auto &c : cuts) {
            if (c.lo > -kInfBound) rows.push_back({'G', c.lo, c.idx, c.val});
            if (c.up < kInfBound) rows.push_back({'L', c.up, c.idx, c.val});
        }
        if (!rows.empty()) {
            const int first = add_rows(std::move(rows), true);
            for (int k = first; k < int(rows_.size()); ++k) root.rows.push_back(k);
        }
        // A point the root's heuristics found gives the search an incumbent to prune against
        // from its first node.
        if (!heur.empty() && !lazy) try_heuristic(root, heur);
        root_ = root;
        open_.push_back(std::move(root));
        // The root's work done (its cuts, bound and first incumbent): the first log of the
        // search, which often ends right there.
        publish();
        if (fire_status(kCb_miplog)) {
            cb_request_stop(p_);
            stopped();
        }
        while (!open_.empty() && status_ == EngineStatus::NotSet) {
            if (stopped()) break;
            Node n = zlvo::take_node(open_, has_inc_);
            if (n.bound >= threshold()) {
                pruned(n.bound);
                fire_cutoff(n.id);
                continue;
            }
            cur_ = &n;
            process(n);
            cur_ = nullptr;
            // A stop inside the node leaves (part of) its subtree unsearched.
            if (status_ != EngineStatus::NotSet) unfinished_bound_ = n.bound;
            ++nodes_;
            publish();
            if (restart_pending_) restart();
            if (nodes_ % logfreq_ == 0 && fire_status(kCb_miplog)) {
                cb_request_stop(p_);
                stopped();
            }
            if (has_inc_ && gap_.wanted()) gap_.check(sense_ * inc_, sense_ * best_bound());
        }
        // A search that ends closes its gap where no node sees it.
        if (has_inc_ && status_ == EngineStatus::NotSet && gap_.wanted())
            gap_.check(sense_ * inc_, sense_ * best_bound());

        cb_fire_on(p_, kCb_destroymt, worker.get(), [](void *fn, zo_prob_struct *h, void *u) {
            reinterpret_cast<ZLVOcb_destroymt>(fn)(h, u);
        });
        lp_->flush_log();
        finish(res);
        return ZLVO_OK;
    }

  private:
    double gap_tol(double v) const {
        return std::max({absstop_, relstop_ * std::fabs(v), 1e-9 * (1.0 + std::fabs(v))});
    }
    // Parts of the tree given up because their bound came within the gap tolerance of the
    // incumbent (or past a cutoff) may still hold solutions a little better than the
    // incumbent: the best bound has to count them, or it would claim more than is proven.
    void pruned(double bound) { pruned_bound_ = std::min(pruned_bound_, bound); }

    // Nodes whose bound reaches this cannot improve on the incumbent.
    double threshold() const {
        if (!has_inc_ && !std::isfinite(cutoff_)) return HUGE_VAL;
        return cutoff_ - gap_tol(cutoff_);
    }

    bool stopped() {
        if (status_ != EngineStatus::NotSet) return true;
        if (p_.interrupt_reason.load(std::memory_order_relaxed) != 0) {
            status_ = EngineStatus::Interrupted;
            return true;
        }
        if (timelimit_ > 0 && std::chrono::duration<double>(std::chrono::steady_clock::now() - t0_)
                                      .count() >= timelimit_) {
            status_ = EngineStatus::TimeLimit;
            int expected = 0;
            p_.interrupt_reason.compare_exchange_strong(expected, ZLVO_STOP_TIMELIMIT);
            return true;
        }
        if (nodes_ >= ictl(p_, ZLVO_MAXNODE)) {
            status_ = EngineStatus::Interrupted;
            int expected = 0;
            p_.interrupt_reason.compare_exchange_strong(expected, ZLVO_STOP_NODELIMIT);
            return true;
        }
        return false;
    }

    // A restart requested by a callback: the search starts again from the root, keeping the
    // incumbent and what it learnt (pseudo-costs).
    void restart() {
        restart_pending_ = false;
        ++restarts_;
        open_.clear();
        open_.push_back(root_);
        cb_fire_void(p_, kCb_computerestart);
    }

    // ---- extra rows ----
    int add_rows(std::vector<NodeRow> &&rows, bool active) {
        int first = int(rows_.size());
        for (NodeRow &r : rows) {
            double lo = -HUGE_VAL, up = HUGE_VAL;
            if (r.type != 'L') lo = r.rhs;
            if (r.type != 'G') up = r.rhs;
            lp_->add_row(lo, up, r.idx, r.val);
            rows_.push_back(std::move(r));
            active_.push_back(1);
            if (!active) set_active(int(rows_.size()) - 1, false);
        }
        return first;
    }

    void set_active(int k, bool on) {
        if (bool(active_[size_t(k)]) == on) return;
        active_[size_t(k)] = on;
        const NodeRow &r = rows_[size_t(k)];
        double lo = -HUGE_VAL, up = HUGE_VAL;
        if (on && r.type != 'L') lo = r.rhs;
        if (on && r.type != 'G') up = r.rhs;
        lp_->set_row_bounds(m_.nrows() + k, lo, up);
    }

    void apply(const Node &n) {
        lp_->set_col_bounds(n.lb, n.ub);
        std::vector<char> want(rows_.size(), 0);
        for (int k : n.rows) want[size_t(k)] = 1;
        for (size_t k = 0; k < rows_.size(); ++k) set_active(int(k), want[k] != 0);
    }

    // The cuts of node n as its callbacks see them.
    void show_cuts(NodeContext &nc, const Node &n) {
        nc.active_cuts = int(n.rows.size());
        nc.pool_cuts.clear();
        nc.pool_cut_types.clear();
        nc.pool_cut_rows.clear();
        for (int k : n.rows) {
            const NodeRow &r = rows_[size_t(k)];
            if (!r.handle) continue;
            nc.pool_cuts.push_back(r.handle);
            nc.pool_cut_types.push_back(r.cuttype);
            nc.pool_cut_rows.push_back(m_.nrows() + k);
        }
    }

    // Takes what a callback did to its node: new cuts (active at once, inherited by the
    // subtree) and stored branching objects.
    void take_context(NodeContext &nc, Node &n) {
        if (!nc.new_cuts.empty()) {
            const int first = add_rows(std::move(nc.new_cuts), true);
            for (int k = first; k < int(rows_.size()); ++k) n.rows.push_back(k);
            nc.new_cuts.clear();
            cuts_added_ = true;
        }
        if (!nc.del_cuts.empty()) {
            std::vector<int> keep;
            for (int k : n.rows) {
                const PoolCut *h = rows_[size_t(k)].handle;
                if (h && std::find(nc.del_cuts.begin(), nc.del_cuts.end(), h) != nc.del_cuts.end())
                    set_active(k, false);
                else
                    keep.push_back(k);
            }
            if (keep.size() != n.rows.size()) cuts_added_ = true;  // the node LP changed
            n.rows = std::move(keep);
            nc.del_cuts.clear();
        }
        for (EntityPtr &e : nc.stored) stored_.push_back(std::move(e));
        nc.stored.clear();
        if (nc.restart) restart_pending_ = true;
        nc.restart = false;
    }

    // ---- callbacks ----
    // Best bound (minimisation form): the incumbent, the parts of the tree pruned within the
    // gap, the node being processed or cut short, and the open nodes.
    double best_bound() const {
        double b = std::min({has_inc_ ? inc_ : HUGE_VAL, pruned_bound_, unfinished_bound_});
        if (cur_) b = std::min(b, cur_->bound);
        for (const Node &n : open_) b = std::min(b, n.bound);
        return b;
    }

    // The search's state as the attribute reads of its callback handles report it (problem's
    // sense): nodes (the one being processed included), LP iterations, incumbent, best bound,
    // and the LP of the node being processed.
    void publish() {
        Results *pr = cb_progress(p_);
        if (!pr) return;
        pr->nodes = nodes_ + (cur_ ? 1 : 0);
        pr->simplexiter = lpiter_;
        pr->mipobjval = pr->objval = has_inc_ ? sense_ * inc_ : 0.0;
        pr->mipstatus = has_inc_ ? ZLVO_MIP_SOLUTION : ZLVO_MIP_NO_SOL_FOUND;
        pr->solstatus = has_inc_ ? ZLVO_SOLSTATUS_FEASIBLE : ZLVO_SOLSTATUS_NOTFOUND;
        pr->bestbound = sense_ * best_bound();
        pr->lpstatus = cur_ ? node_lpstatus_ : ZLVO_LP_UNSTARTED;
        pr->lpobjval = cur_ ? node_lpobj_ : 0.0;
    }

    // The node LP just solved (objective in the problem's sense).
    void node_lp(int status, double objval) {
        node_lpstatus_ = status;
        node_lpobj_ = objval;
        publish();
    }

    bool fire_status(int kind, CbContext *ctx = nullptr) {
        bool stop = false;
        cb_fire(p_, kind, ctx, [&](void *fn, zo_prob_struct *h, void *u) {
            if (reinterpret_cast<int (*)(ZLVOprob, void *)>(fn)(h, u) != 0) stop = true;
        });
        return stop;
    }

    void fire_cutoff(int node) {
        cb_fire(p_, kCb_nodecutoff, nullptr, [&](void *fn, zo_prob_struct *h, void *u) {
            reinterpret_cast<ZLVOcb_nodecutoff>(fn)(h, u, node);
        });
    }

    // The node's LP values as the callback getters show them.
    void fill_context(CbContext &ctx) {
        lp_->solution(x_, dj_, act_, dual_);
        const int nr = m_.nrows();
        slack_.assign(size_t(nr), 0.0);
        for (int i = 0; i < nr; ++i) slack_[size_t(i)] = m_.rhs[size_t(i)] - act_[size_t(i)];
        ctx.x = x_.data();
        ctx.xstatus = kNodeValues;
        ctx.slacks = slack_.data();
        ctx.duals = dual_.data();
        ctx.djs = dj_.data();
        ctx.dualstatus = kNodeValues;
    }

    // ---- bound propagation ----
    // The model's rows as [lo, up] over their linear parts; rows without a side are left out.
    void prepare_propagation() {
        for (int i = 0; i < m_.nrows(); ++i) {
            const size_t k = size_t(i);
            const double b = m_.rhs[k];
            double lo = -HUGE_VAL, up = HUGE_VAL;
            switch (m_.rtype[k]) {
                case 'L': up = b; break;
                case 'G': lo = b; break;
                case 'E': lo = up = b; break;
                case 'R': lo = b - m_.rng[k], up = b; break;
                default: continue;
            }
            if (lo <= -kInfBound) lo = -HUGE_VAL;
            if (up >= kInfBound) up = HUGE_VAL;
            if (!std::isfinite(lo) && !std::isfinite(up)) continue;
            prop_rows_.push_back({i, lo, up});
        }
        is_int_.assign(size_t(m_.ncols()), 0);
        for (int j : ints_) is_int_[size_t(j)] = 1;
    }

    // Tightens the bounds of n's integer columns by what the model's rows imply under n's
    // bounds (activity bounds of each row less one column's share), a few passes at most.
    // Only points that no row admits are cut away, so every bound of the search stays a
    // proven one. False when a row cannot be met at all: the node is infeasible.
    bool propagate(Node &n) {
        // Continuous columns take part through implied bounds of their own, kept here only:
        // the node LP keeps their bounds as given, and only the integer columns' (rounded)
        // bounds pass on to the node.
        std::vector<double> &lb = prop_lb_, &ub = prop_ub_;
        lb = n.lb;
        ub = n.ub;
        constexpr int kPasses = 4;
        constexpr double kFeasTol = 1e-6;
        // A tightening must move a bound by at least this to count as progress.
        constexpr double kMinStep = 0.5;
        // A continuous column's implied bound must cut this share of its range to count.
        constexpr double kContStep = 1e-3;
        for (int pass = 0; pass < kPasses; ++pass) {
            bool changed = false;
            for (const PropRow &r : prop_rows_) {
                const RowView row = m_.rowlin[size_t(r.row)];
                double minact = 0, maxact = 0;
                int mininf = 0, maxinf = 0;
                for (size_t e = 0; e < row.idx.size(); ++e) {
                    const size_t j = size_t(row.idx[e]);
                    const double a = row.val[e];
                    const double l = lb[j] <= -kInfBound ? -HUGE_VAL : lb[j];
                    const double u = ub[j] >= kInfBound ? HUGE_VAL : ub[j];
                    const double lo_part = a > 0 ? a * l : a * u;
                    const double up_part = a > 0 ? a * u : a * l;
                    if (std::isfinite(lo_part)) minact += lo_part; else ++mininf;
                    if (std::isfinite(up_part)) maxact += up_part; else ++maxinf;
                }
                if (mininf == 0 && std::isfinite(r.up) &&
                    minact > r.up + kFeasTol * std::max({1.0, std::fabs(r.up), std::fabs(minact)}))
                    return false;
                if (maxinf == 0 && std::isfinite(r.lo) &&
                    maxact < r.lo - kFeasTol * std::max({1.0, std::fabs(r.lo), std::fabs(maxact)}))
                    return false;
                if (mininf > 1 && maxinf > 1) continue;
                for (size_t e = 0; e < row.idx.size(); ++e) {
                    const size_t j = size_t(row.idx[e]);
                    const double a = row.val[e];
                    const double l = lb[j] <= -kInfBound ? -HUGE_VAL : lb[j];
                    const double u = ub[j] >= kInfBound ? HUGE_VAL : ub[j];
                    const double lo_part = a > 0 ? a * l : a * u;
                    const double up_part = a > 0 ? a * u : a * l;
                    // Activity of the rest of the row: its least and its greatest.
                    double rest_min = HUGE_VAL, rest_max = -HUGE_VAL;
                    if (std::isfinite(lo_part) ? mininf == 0 : mininf == 1)
                        rest_min = std::isfinite(lo_part) ? minact - lo_part : minact;
                    if (std::isfinite(up_part) ? maxinf == 0 : maxinf == 1)
                        rest_max = std::isfinite(up_part) ? maxact - up_part : maxact;
                    double new_lo = l, new_up = u;
                    // a x <= up - rest_min and a x >= lo - rest_max, each side widened by
                    // the feasibility tolerance of the row and the rounding of its sums, so
                    // that no point the LP would call feasible is cut away.
                    if (std::isfinite(r.up) && std::isfinite(rest_min)) {
                        const double slack =
                            kFeasTol * std::max({1.0, std::fabs(r.up), std::fabs(rest_min)});
                        const double t = (r.up + slack - rest_min) / a;
                        if (a > 0) new_up = std::min(new_up, t); else new_lo = std::max(new_lo, t);
                    }
                    if (std::isfinite(r.lo) && std::isfinite(rest_max)) {
                        const double slack =
                            kFeasTol * std::max({1.0, std::fabs(r.lo), std::fabs(rest_max)});
                        const double t = (r.lo - slack - rest_max) / a;
                        if (a > 0) new_lo = std::max(new_lo, t); else new_up = std::min(new_up, t);
                    }
                    if (is_int_[j]) {
                        if (std::isfinite(new_up) && new_up < kInfBound) {
                            const double v =
                                std::floor(new_up + kFeasTol * std::max(1.0, std::fabs(new_up)));
                            if (v < ub[j] - kMinStep) ub[j] = v, changed = true;
                        }
                        if (std::isfinite(new_lo) && new_lo > -kInfBound) {
                            const double v =
                                std::ceil(new_lo - kFeasTol * std::max(1.0, std::fabs(new_lo)));
                            if (v > lb[j] + kMinStep) lb[j] = v, changed = true;
                        }
                        if (lb[j] > ub[j]) return false;
                    } else {
                        // A continuous bound counts when it moves by a real share of its
                        // range (or becomes finite); it is widened by the tolerance so
                        // rounding never makes a feasible point look infeasible.
                        const double range = ub[j] - lb[j];
                        const double step = std::isfinite(range) && range < kInfBound
                                                ? kContStep * range : 0.0;
                        if (std::isfinite(new_up) && new_up < kInfBound) {
                            const double v = new_up + kFeasTol * std::max(1.0, std::fabs(new_up));
                            if (ub[j] >= kInfBound || v < ub[j] - step - kFeasTol)
                                ub[j] = v, changed = true;
                        }
                        if (std::isfinite(new_lo) && new_lo > -kInfBound) {
                            const double v = new_lo - kFeasTol * std::max(1.0, std::fabs(new_lo));
                            if (lb[j] <= -kInfBound || v > lb[j] + step + kFeasTol)
                                lb[j] = v, changed = true;
                        }
                        if (lb[j] > ub[j] + kFeasTol * std::max(1.0, std::fabs(ub[j]))) return false;
                    }
                    // The row's activity bounds rest on the old bounds; the next pass uses
                    // the new ones.
                }
            }
            if (!changed) break;
        }
        for (int j : ints_) {
            const size_t k = size_t(j);
            n.lb[k] = lb[k];
            n.ub[k] = ub[k];
        }
        return true;
    }

    // ---- one node ----
    void process(Node &n) {
        stored_.clear();
        trials_.clear();
        NodeContext nc;
        nc.restarts_left = kMaxRestarts - restarts_;
        nc.ncols = m_.ncols();
        CbContext ctx;
        ctx.node = &nc;
        node_lpstatus_ = ZLVO_LP_UNSTARTED;
        node_lpobj_ = 0.0;
        publish();
        {
            int drop = 0;
            nc.cuts_allowed = true;
            show_cuts(nc, n);
            cb_fire(p_, kCb_prenode, &ctx, [&](void *fn, zo_prob_struct *h, void *u) {
                reinterpret_cast<ZLVOcb_prenode>(fn)(h, u, &drop);
            });
            take_context(nc, n);
            if (drop) return;
        }
        if (propagate_ && !propagate(n)) {
            cb_fire_void(p_, kCb_infnode);
            return;
        }
        apply(n);
        double obj = 0.0;
        for (int round = 0;; ++round) {
            RunReport rep = lp_->run();
            lpiter_ += rep.simplexiter;
            if (rep.status == EngineStatus::Infeasible) {
                node_lp(ZLVO_LP_INFEAS, 0.0);
                cb_fire_void(p_, kCb_infnode);
                return;
            }
            if (rep.status == EngineStatus::Unbounded ||
                rep.status == EngineStatus::UnboundedOrInfeasible) {
                if (n.depth == 0 && !has_inc_) status_ = EngineStatus::Unbounded;
                return;
            }
            if (rep.status != EngineStatus::Optimal && rep.status != EngineStatus::Empty) {
                if (!stopped()) status_ = EngineStatus::Failed;
                return;
            }
            obj = sense_ * rep.objval;
            if (round == 0) learn(n, obj);
            n.bound = std::max(n.bound, obj);
            node_lp(ZLVO_LP_OPTIMAL, rep.objval);
            CbContext lpctx;
            lpctx.node = &nc;
            fill_context(lpctx);
            cb_fire_void_ctx(kCb_nodelpsolved, &lpctx);
            if (obj >= threshold()) {
                pruned(obj);
                fire_cutoff(n.id);
                return;
            }
            int infeas = 0;
            nc.cuts_allowed = nc.store_allowed = true;
            show_cuts(nc, n);
            cuts_added_ = false;
            cb_fire(p_, kCb_optnode, &lpctx, [&](void *fn, zo_prob_struct *h, void *u) {
                reinterpret_cast<ZLVOcb_optnode>(fn)(h, u, &infeas);
            });
            nc.store_allowed = false;
            take_context(nc, n);
            if (infeas) return;
            int action = 0;
            cb_fire(p_, kCb_cutround, &lpctx, [&](void *fn, zo_prob_struct *h, void *u) {
                reinterpret_cast<ZLVOcb_cutround>(fn)(h, u, 0, &action);
            });
            nc.cuts_allowed = false;
            take_context(nc, n);
            bool more = cuts_added_ && !action && round + 1 < kMaxCutRounds;
            if (n.depth == 0 && fire_status(kCb_cutlog, &lpctx)) more = false;
            if (!more || stopped()) break;
            stored_.clear();  // a new round decides the branching again
        }
        if (status_ != EngineStatus::NotSet) return;
        fix_by_reduced_costs(n, obj);

        if (!stored_.empty() && branch_with(n, best_stored(), obj)) return;
        int j = strong_branch(n, obj);
        if (j < 0) j = most_fractional();
        if (j >= 0) {
            branch_on(n, j, obj);
            return;
        }
        candidate(n, obj);
    }

    void cb_fire_void_ctx(int kind, CbContext *ctx) {
        cb_fire(p_, kind, ctx, [](void *fn, zo_prob_struct *h, void *u) {
            reinterpret_cast<void (*)(ZLVOprob, void *)>(fn)(h, u);
        });
    }

    // Integer columns at a bound whose reduced cost alone would lift the node's objective
    // past the incumbent keep that bound in the subtree.
    void fix_by_reduced_costs(Node &n, double obj) {
        const double limit = threshold();
        if (!std::isfinite(limit)) return;
        for (int j : ints_) {
            const size_t k = size_t(j);
            if (n.ub[k] <= n.lb[k]) continue;
            const double d = sense_ * dj_[k];
            if (d > 0 && x_[k] <= n.lb[k] + miptol_ && obj + d >= limit) {
                n.ub[k] = n.lb[k];
                pruned(obj + d);
            } else if (d < 0 && x_[k] >= n.ub[k] - miptol_ && obj - d >= limit) {
                n.lb[k] = n.ub[k];
                pruned(obj - d);
            }
        }
    }

    EntityPtr best_stored() {
        size_t best = 0;
        for (size_t i = 1; i < stored_.size(); ++i)
            if (stored_[i]->priority < stored_[best]->priority) best = i;
        EntityPtr e = std::move(stored_[best]);
        stored_.clear();
        return e;
    }

    // Pseudo-costs: the average objective change per unit of bound change, per column and
    // direction, learnt from the children of earlier branchings.
    void learn(const Node &n, double obj) {
        if (n.bcol < 0 || n.bdist <= 0) return;
        const size_t k = size_t(n.bcol) * 2 + size_t(n.bdir);
        pc_sum_[k] += std::max(0.0, obj - n.pobj) / n.bdist;
        pc_cnt_[k] += 1;
        pc_all_sum_[n.bdir] += std::max(0.0, obj - n.pobj) / n.bdist;
        pc_all_cnt_[n.bdir] += 1;
    }

    double pseudo_cost(int j, int dir) const {
        const size_t k = size_t(j) * 2 + size_t(dir);
        if (pc_cnt_[k] > 0) return pc_sum_[k] / pc_cnt_[k];
        if (pc_init_[k] > 0) return pc_init_[k];
        return pc_all_cnt_[dir] > 0 ? pc_all_sum_[dir] / pc_all_cnt_[dir] : 1.0;
    }

    // Trial solves of both children of the fractional columns (best directive priority
    // first) whose pseudo-costs are not yet reliable, warm started from the node's basis;
    // they teach the pseudo-costs. Returns a column one of whose children is infeasible or
    // cut off (branching on it settles that side at once), else -1. The node's bounds and
    // basis are back in place afterwards.
    int strong_branch(const Node &n, double obj) {
        int best_prio = 0;
        bool any = false;
        for (int j : ints_) {
            const double v = x_[size_t(j)];
            if (std::min(v - std::floor(v), std::ceil(v) - v) <= miptol_) continue;
            if (!any || prio_[size_t(j)] < best_prio) best_prio = prio_[size_t(j)];
            any = true;
        }
        if (!any) return -1;
        std::vector<std::pair<double, int>> cands;  // (fractionality, column)
        for (int j : ints_) {
            const size_t k = size_t(j);
            const double v = x_[k];
            const double frac = std::min(v - std::floor(v), std::ceil(v) - v);
            if (frac <= miptol_ || prio_[k] != best_prio) continue;
            if (std::min(pc_cnt_[k * 2], pc_cnt_[k * 2 + 1]) >= kReliable) continue;
            cands.push_back({frac, j});
        }
        if (cands.empty()) return -1;
        std::sort(cands.begin(), cands.end(), [](const auto &a, const auto &b) {
            return a.first > b.first || (a.first == b.first && a.second < b.second);
        });
        if (cands.size() > kStrongCandidates) cands.resize(kStrongCandidates);
        std::vector<int> cs, rs;
        if (!lp_->basis(cs, rs)) return -1;
        const double limit = threshold();
        trials_.assign(size_t(m_.ncols()) * 2, -HUGE_VAL);
        std::vector<double> lb = n.lb, ub = n.ub;
        int settled = -1;
        lp_->set_iteration_limit(kStrongIterations);
        for (const auto &c : cands) {
            const int j = c.second;
            const size_t k = size_t(j);
            const double v = x_[k];
            for (int dir = 0; dir < 2 && settled < 0; ++dir) {
                const double bound = dir == 0 ? std::floor(v) : std::ceil(v);
                (dir == 0 ? ub : lb)[k] = bound;
                lp_->set_col_bounds(lb, ub);
                RunReport rep = lp_->run();
                lpiter_ += rep.simplexiter;
                lb[k] = n.lb[k], ub[k] = n.ub[k];
                lp_->set_basis(cs, rs);
                if (rep.status == EngineStatus::Infeasible) {
                    settled = j;
                } else if (rep.status == EngineStatus::Optimal) {
                    const double child = sense_ * rep.objval;
                    trials_[k * 2 + size_t(dir)] = child;
                    if (child >= limit) settled = j;
                    const double gain = std::max(0.0, child - obj) / std::fabs(v - bound);
                    pc_sum_[k * 2 + size_t(dir)] += gain;
                    pc_cnt_[k * 2 + size_t(dir)] += 1;
                    pc_all_sum_[dir] += gain;
                    pc_all_cnt_[dir] += 1;
                }
            }
            if (settled >= 0 || stopped()) break;
        }
        lp_->set_iteration_limit(-1);
        lp_->set_col_bounds(n.lb, n.ub);
        lp_->set_basis(cs, rs);
        return settled;
    }

    // Of the fractional integer columns with the best directive priority, the one with the
    // best pseudo-cost score (product of the estimated objective changes of both children);
    // -1 when the solution is integral.
    int most_fractional() const {
        int best = -1, best_prio = 0;
        double best_score = -1.0;
        constexpr double kEps = 1e-6;
        for (int j : ints_) {
            const double v = x_[size_t(j)];
            const double down = v - std::floor(v), up = std::ceil(v) - v;
            if (std::min(down, up) <= miptol_) continue;
            const double score = std::max(down * pseudo_cost(j, 0), kEps) *
                                 std::max(up * pseudo_cost(j, 1), kEps);
            const int prio = prio_[size_t(j)];
            if (best < 0 || prio < best_prio || (prio == best_prio && score > best_score))
                best_score = score, best_prio = prio, best = j;
        }
        return best;
    }

    // A heuristic point: its integer columns are fixed at their rounded values and the LP
    // over the rest gives the candidate (so it meets the search's own rows and tolerances);
    // preintsol sees it as a heuristic solution. The LP is back at n's bounds afterwards.
    void try_heuristic(const Node &n, const std::vector<double> &point) {
        if (point.size() != size_t(m_.ncols())) return;
        std::vector<double> lb = n.lb, ub = n.ub;
        for (int j : ints_) {
            const size_t k = size_t(j);
            const double v = std::round(point[k]);
            if (!std::isfinite(v) || v < lb[k] - miptol_ || v > ub[k] + miptol_) return;
            lb[k] = ub[k] = v;
        }
        apply(n);
        lp_->set_col_bounds(lb, ub);
        RunReport rep = lp_->run();
        lpiter_ += rep.simplexiter;
        if (rep.status == EngineStatus::Optimal) {
            const double obj = sense_ * rep.objval;
            int reject = 0;
            double cutoff = sense_ * obj;
            NodeContext nc;
            nc.restarts_left = kMaxRestarts - restarts_;
            nc.ncols = m_.ncols();
            CbContext ctx;
            ctx.node = &nc;
            fill_context(ctx);
            cb_fire(p_, kCb_preintsol, &ctx, [&](void *fn, zo_prob_struct *h, void *u) {
                reinterpret_cast<ZLVOcb_preintsol>(fn)(h, u, kSolTypeHeuristic, &reject, &cutoff);
            });
            // Nothing a callback hands over here belongs to a node.
            nc.new_cuts.clear();
            nc.stored.clear();
            if (nc.restart) restart_pending_ = true;
            if (!reject && (!has_inc_ || obj < inc_)) accept(obj, cutoff);
        }
        lp_->set_col_bounds(n.lb, n.ub);
    }

    // The solution in x_ with objective obj (minimisation form) becomes the incumbent;
    // cutoff is the one preintsol left (problem's sense).
    void accept(double obj, double cutoff) {
        has_inc_ = true;
        inc_ = obj;
        incx_.assign(x_.begin(), x_.begin() + m_.ncols());
        cutoff_ = std::min(obj, sense_ * cutoff);
        publish();
        CbContext ictx;
        ictx.x = incx_.data();
        ictx.xstatus = ZLVO_SOLSTATUS_FEASIBLE;
        cb_fire(p_, kCb_intsol, &ictx, [](void *fn, zo_prob_struct *h, void *u) {
            reinterpret_cast<ZLVOcb_intsol>(fn)(h, u);
        });
    }

    // An integral node solution: preintsol may reject it, else it becomes the incumbent.
    void candidate(Node &n, double obj) {
        int reject = 0;
        double cutoff = sense_ * obj;  // the cutoff that acceptance sets, problem's sense
        NodeContext nc;
        nc.restarts_left = kMaxRestarts - restarts_;
        nc.ncols = m_.ncols();
        nc.store_allowed = true;
        CbContext ctx;
        ctx.node = &nc;
        fill_context(ctx);
        cb_fire(p_, kCb_preintsol, &ctx, [&](void *fn, zo_prob_struct *h, void *u) {
            reinterpret_cast<ZLVOcb_preintsol>(fn)(h, u, kSolTypeNodeLp, &reject, &cutoff);
        });
        take_context(nc, n);
        if (reject) {
            // The subtree still holds other solutions: branch on it unless nothing is free.
            if (!stored_.empty() && branch_with(n, best_stored(), obj)) return;
            int j = -1;
            double best = -HUGE_VAL;
            for (int c : ints_)
                if (n.ub[size_t(c)] > n.lb[size_t(c)] && x_[size_t(c)] > best)
                    best = x_[size_t(c)], j = c;
            if (j >= 0) branch_on(n, j, obj);
            return;
        }
        accept(obj, cutoff);
    }

    // Branching on column j: the library's candidate (x <= floor | x >= ceil), which
    // chgbranchobject may replace with an entity of the module's.
    void branch_on(Node &n, int j, double obj) {
        const double v = x_[size_t(j)];
        EntityPtr cand(new zo_user_branch_entity_s());
        cand->prob = &p_;
        cand->target = &p_;
        cand->candidate = true;
        cand->priority = kDefaultBoPriority;
        cand->id = int(std::lower_bound(ints_.begin(), ints_.end(), j) - ints_.begin()) + 1;
        double down = std::floor(v), up = std::ceil(v);
        if (up == down) {  // an integral value of a rejected solution: split off the value
            if (v + 1 <= n.ub[size_t(j)]) up = v + 1;
            else down = v - 1, up = v;
        }
        cand->branches.resize(2);
        cand->branches[0].bounds.push_back({'U', j, down});
        cand->branches[1].bounds.push_back({'L', j, up});
        if (v - down > 0.5) cand->preferred = 1;
        if (dir_[size_t(j)] == 'U') cand->preferred = 1;
        if (dir_[size_t(j)] == 'D') cand->preferred = 0;
        if (cb_has(p_, kCb_chgbranchobject)) {
            zo_user_branch_entity_s *chosen = cand.get();
            bo_register(cand.get());
            cb_fire(p_, kCb_chgbranchobject, nullptr, [&](void *fn, zo_prob_struct *h, void *u) {
                reinterpret_cast<ZLVOcb_chgbranchobject>(fn)(h, u, cand.get(), &chosen);
            });
            bo_unregister(cand.get());
            if (chosen && chosen != cand.get() && bo_unregister(chosen) &&
                branch_with(n, EntityPtr(chosen), obj))
                return;
        }
        branch_with(n, std::move(cand), obj);
    }

    // Creates the children of n from the branches of e; false (nothing created) when a
    // branch would leave the node as it is, which would make the search repeat it forever.
    bool branch_with(Node &n, EntityPtr e, double obj) {
        const int nb = int(e->branches.size());
        if (nb == 0) return false;
        struct Child {
            int branch;
            std::vector<double> lb, ub;
        };
        std::vector<Child> kids;
        const int pref = std::clamp(e->preferred, 0, nb - 1);
        // The preferred branch goes last so that the depth-first dive takes it first.
        std::vector<int> order;
        for (int b = 0; b < nb; ++b)
            if (b != pref) order.push_back(b);
        order.push_back(pref);
        for (int b : order) {
            const auto &br = e->branches[size_t(b)];
            Child c{b, n.lb, n.ub};
            bool empty = false, changed = !br.rows.empty();
            for (const auto &bd : br.bounds) {
                const size_t k = size_t(bd.col);
                if (k >= c.lb.size()) continue;
                if ((bd.type == 'L' || bd.type == 'B') && bd.val > c.lb[k] + miptol_)
                    c.lb[k] = bd.val, changed = true;
                if ((bd.type == 'U' || bd.type == 'B') && bd.val < c.ub[k] - miptol_)
                    c.ub[k] = bd.val, changed = true;
                if (c.lb[k] > c.ub[k] + miptol_) empty = true;
            }
            if (empty) continue;
            if (!changed) return false;
            kids.push_back(std::move(c));
        }
        for (Child &k : kids) {
            const auto &br = e->branches[size_t(k.branch)];
            Node c;
            c.id = ++last_id_;
            c.depth = n.depth + 1;
            c.bound = obj;
            c.lb = std::move(k.lb);
            c.ub = std::move(k.ub);
            c.rows = n.rows;
            if (e->candidate && br.bounds.size() == 1 && br.rows.empty()) {
                const auto &bd = br.bounds[0];
                c.bcol = bd.col;
                c.bdir = bd.type == 'U' ? 0 : 1;
                c.bdist = std::fabs(x_[size_t(bd.col)] - bd.val);
                c.pobj = obj;
                // The child's LP optimum is known from its trial solve: a child it cuts off
                // leaves the queue without another solve.
                const size_t t = size_t(bd.col) * 2 + size_t(c.bdir);
                if (t < trials_.size()) c.bound = std::max(c.bound, trials_[t]);
            }
            if (!br.rows.empty()) {
                std::vector<NodeRow> rows;
                for (const auto &r : br.rows) rows.push_back({r.type, r.rhs, r.idx, r.val});
                const int first = add_rows(std::move(rows), false);
                for (int q = first; q < int(rows_.size()); ++q) c.rows.push_back(q);
            }
            cb_fire(p_, kCb_newnode, nullptr, [&](void *fn, zo_prob_struct *h, void *u) {
                reinterpret_cast<ZLVOcb_newnode>(fn)(h, u, n.id, c.id, k.branch);
            });
            open_.push_back(std::move(c));
        }
        return true;
    }

    void finish(NodeResult &res) {
        res.nodes = nodes_;
        res.lpiter = lpiter_;
        res.has_incumbent = has_inc_;
        if (has_inc_) {
            res.x = incx_;
            res.objval = sense_ * inc_;
        }
        // A search run to its end has no open node left; one cut short counts its open nodes
        // and the node it stopped in.
        const double bound = best_bound();
        // Nothing proven at all (a stop before the first node LP ended) is the infinite bound,
        // never a finite number the search cannot back.
        const double shown = std::isfinite(bound) ? bound
                             : bound < 0          ? -kInfBound
                                                  : (has_inc_ ? inc_ : 0.0);
        res.bound = sense_ * shown;
        if (status_ == EngineStatus::NotSet)
            status_ = has_inc_ ? EngineStatus::Optimal : EngineStatus::Infeasible;
        res.status = status_;
    }

    zo_prob_struct &p_;
    const Model &m_;
    const std::vector<double> &cost_;
    double constant_;
    int sense_;
    std::unique_ptr<LpEngine> lp_;
    std::vector<int> ints_;
    std::vector<Node> open_;
    std::vector<NodeRow> rows_;
    std::vector<char> active_;
    std::vector<EntityPtr> stored_;
    // Objective (minimisation form) of the children solved by the trial solves at the node
    // being processed, per column and direction; -inf where none was solved to optimality.
    std::vector<double> trials_;
    // Rows bound propagation walks: the row and its sides (infinite where it has none).
    struct PropRow {
        int row;
        double lo, up;
    };
    std::vector<PropRow> prop_rows_;
    std::vector<char> is_int_;
    bool propagate_ = false;
    std::vector<double> prop_lb_, prop_ub_;  // working bounds of one propagation
    std::vector<double> x_, dj_, act_, dual_, slack_, incx_;
    std::vector<double> pc_sum_;
    std::vector<int> pc_cnt_;
    std::vector<int> prio_;        // directive priority per column
    std::vector<char> dir_;        // directive direction per column ('U', 'D', 'N')
    std::vector<double> pc_init_;  // directive pseudo costs per column and direction
    double pc_all_sum_[2] = {0, 0};
    int pc_all_cnt_[2] = {0, 0};
    double miptol_ = 1e-6, relstop_ = 0, absstop_ = 0, timelimit_ = 0;
    int64_t logfreq_ = 10, nodes_ = 0, lpiter_ = 0;
    int last_id_ = 1;
    bool has_inc_ = false, cuts_added_ = false, restart_pending_ = false;
    Node root_;
    GapNotify gap_;
    const Node *cur_ = nullptr;  // the node being processed
    int node_lpstatus_ = ZLVO_LP_UNSTARTED;
    double node_lpobj_ = 0.0;

  public:
    int restarts_ = 0;

  private:
    double inc_ = HUGE_VAL, cutoff_ = HUGE_VAL;
    // Smallest bound of the parts of the tree pruned against the incumbent or the cutoff.
    double pruned_bound_ = HUGE_VAL;
    // Bound of the node a stop cut short (HUGE_VAL while none was).
    double unfinished_bound_ = HUGE_VAL;
    EngineStatus status_ = EngineStatus::NotSet;
    std::chrono::steady_clock::time_point t0_;
};

}  // namespace

bool node_engine_wanted(zo_prob_struct &p) {
    return ictl(p, ZLVO_NODEENGINE) == 1 || cb_needs_node_engine(p);
}

int node_engine_supports(const Model &m, std::string &err) {
    for (int j = 0; j < m.ncols(); ++j) {
        const char t = m.ctype[size_t(j)];
        if (t != 'C' && t != 'I' && t != 'B')
            return failf(err, ZLVO_RC_UNSUPPORTED,
                         "the node engine supports continuous, integer and binary columns only "
                         "(column %d has type '%c')",
                         j, t);
    }
    bool indicators = !m.inds.empty();
    if (m.nsets() || m.npwl() || m.ngencons() || indicators)
        return failf(err, ZLVO_RC_UNSUPPORTED,
                     "the node engine does not support sets, indicator, piecewise-linear or "
                     "general constraints");
    if (!m.qobj.empty() || m.nqrows() > 0)
        return failf(err, ZLVO_RC_UNSUPPORTED, "the node engine solves linear models only");
    return lp_engine_supports(m, true, err);
}

int node_engine_solve(zo_prob_struct &p, const Model &m, const std::vector<double> &cost,
                      double constant, NodeResult &res, std::string &err) {
    if (int rc = node_engine_supports(m, err)) return rc;
    int rc = ZLVO_OK;
    // The search runs on a worker thread of its own; this thread waits for it.
    std::thread worker([&] {
        try {
            Search s(p, m, cost, constant);
            rc = s.run(res, err);
        } catch (const std::bad_alloc &) {
            err = "out of memory";
            rc = ZLVO_RC_NOMEM;
        }
    });
    worker.join();
    return rc;
}

}  // namespace zlvo
