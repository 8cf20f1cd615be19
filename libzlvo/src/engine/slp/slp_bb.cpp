// Branch-and-bound over SLP relaxations (see slp_bb.h).
#include "engine/slp/slp_bb.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "callbacks/cb_events.h"
#include "callbacks/slp_cb.h"
#include "engine/node_queue.h"
#include "model.h"

namespace zlvo {
namespace {

// Solves a nonlinear problem with integer and semi-continuous columns by a tree search. Each node
// holds its own narrowed column bounds; slp_solve solves it, and a column that breaks its
// restriction splits it into two children. Inside the search objectives are multiplied by the
// model's sense, so smaller is better, and finish turns them back. The list of open nodes, the
// incumbent and the learnt pseudo-costs are shared by all nodes, and setup must fill the column
// tables before the first node is processed. The outcome travels in a BbResult, which
// take_bb_results translates into the problem's result attributes.
constexpr double kInfBound = 1e20;
// Message number of the SLP's lines, which the search's progress lines share.
constexpr int kMsgSlp = 140;
// Columns without a branching directive come after every column that has one.
constexpr int kNoDirectivePriority = 1001;
// Attribute optimizetypeused of a search.
constexpr int kOptimizeTypeMip = 1;

// Integer and double controls live in separate arrays, so the id must belong to a control of the
// type that the helper reads.
int64_t ictl(const zo_prob_struct &p, int id) { return p.params.ival[size_t(param_index(id))]; }
double dctl(const zo_prob_struct &p, int id) { return p.params.dval[size_t(param_index(id))]; }

// How the search treats a column whose values are restricted.
enum class Restrict : char {
    Integer,   // integral values
    Semi,      // 0 or at least its limit
    SemiInt,   // 0 or an integer of at least its limit
};

struct BranchCol {
    int col;
    Restrict kind;
    // Read for Semi and SemiInt only; an Integer column carries it too, but split ignores it.
    double limit;
};

// The SLP events of one node: every event reaches the problem's callbacks, but only the
// root constructs the linearization for the callbacks and writes the iteration log (the
// search writes one line per node instead).
class NodeEvents final : public SlpEvents {
  public:
    explicit NodeEvents(SlpEvents &in) : in_(in) {}
    // Set by process for each node from its depth.
    bool root = true;

    bool stop_requested() override { return in_.stop_requested(); }
    // Below the root this answers false without asking the wrapped events.
    bool construct() override { return root && in_.construct(); }
    bool iter_start() override { return in_.iter_start(); }
    bool iter_end() override { return in_.iter_end(); }
    bool pre_update(int &repeat) override { return in_.pre_update(repeat); }
    int iter_var(int col) override { return in_.iter_var(col); }
    bool eval_error(int row, int col) override { return in_.eval_error(row, col); }
    bool cascade_start() override { return in_.cascade_start(); }
    void cascade_var(int col) override { in_.cascade_var(col); }
    void cascade_var_fail(int col) override { in_.cascade_var_fail(col); }
    void cascade_end() override { in_.cascade_end(); }
    bool determined_col(int col, int detcol, double detval, double *newvalue, double lb,
                        double ub) override {
        return in_.determined_col(col, detcol, detval, newvalue, lb, ub);
    }
    void log(const std::string &line) override {
        if (root) in_.log(line);
    }
    bool wants_iter_var() override { return in_.wants_iter_var(); }

  private:
    SlpEvents &in_;
};

// A node carries complete copies of its bounds and start, so it can be solved in whatever order it
// is taken, without its parent still existing. The price is three vectors of column length per
// open node.
struct Node {
    int id = 1, depth = 0;
    // The root keeps minus infinity, so no threshold prunes it; a child gets its parent's
    // objective.
    double bound = -HUGE_VAL;  // minimisation form
    std::vector<double> lb, ub, start;
    // The branching that made the node (pseudo-costs learn from it): column, direction
    // (0 down, 1 up), distance of the parent's value from the new bound, parent's value.
    int bcol = -1, bdir = 0;
    // A zero distance, as in the root, makes learn skip the node.
    double bdist = 0.0, pobj = 0.0;
};

class Search {
  public:
    Search(zo_prob_struct &p, const Model &m, const std::vector<const NlTerms *> &terms,
           const NlpData &data, const SlpOptions &opt, SlpEvents &ev)
        : p_(p), m_(m), terms_(terms), data_(data), opt_(opt), ev_(ev), sense_(m.sense) {}

    void run(BbResult &res) {
        t0_ = std::chrono::steady_clock::now();
        // The floor keeps a tolerance of zero from turning rounding noise in the solver's values
        // into branchings.
        miptol_ = std::max(dctl(p_, ZLVO_MIPTOL), 1e-9);
        relstop_ = std::max(0.0, dctl(p_, ZLVO_MIPRELSTOP));
        absstop_ = std::max(0.0, dctl(p_, ZLVO_MIPABSSTOP));
        // At least 1, because the node count is taken modulo this value.
        logfreq_ = std::max<int64_t>(1, ictl(p_, ZLVO_MIPLOGFREQ));
        maxnode_ = ictl(p_, ZLVO_MAXNODE);
        timelimit_ = dctl(p_, ZLVO_TIMELIMIT);
        // One LP engine serves every node of the search.
        lp_ = make_lp_engine(p_);
        Node root;
        // On failure setup has already set the status to Infeasible, so finish can report it
        // without a single node solved.
        if (!setup(root)) {
            finish(res);
            return;
        }
        ev_.log(format("Branch and bound over SLP: %d restricted columns", int(cols_.size())));
        open_.push_back(std::move(root));
        while (!open_.empty() && status_ == EngineStatus::NotSet) {
            // Asked before a node is taken, so that on a stop here the pending node is still in
            // open_ and counts in the reported bound.
            if (stopped()) break;
            Node n = zlvo::take_node(open_, has_inc_);
            // The node may have been queued before the incumbent improved, so its bound is tested
            // again. A node dropped here does not count in nodes_.
            if (n.bound >= threshold()) continue;
            process(n);
            // Counted after process, which is why incumbent logs nodes_ + 1 for the node in
            // progress.
            ++nodes_;
            if (nodes_ % logfreq_ == 0) {
                ev_.log(format("  node %8lld  open %6zu  best %14.8g  bound %14.8g",
                               (long long)nodes_, open_.size(), has_inc_ ? sense_ * inc_ : NAN,
                               sense_ * open_bound()));
                if (fire_miplog()) cb_request_stop(p_);
            }
        }
        lp_->flush_log();
        finish(res);
    }

  private:
    // The restricted columns and the root's bounds; false when they leave no value.
    bool setup(Node &root) {
        const int n = m_.ncols();
        root.lb = m_.lb;
        root.ub = m_.ub;
        root.start = data_.start;
        for (int j = 0; j < n; ++j) {
            const size_t k = size_t(j);
            // References into the root, so the tightening below changes the root's bounds directly
            // and every descendant inherits it.
            double &lo = root.lb[k], &up = root.ub[k];
            const char t = m_.ctype[k];
            // The limit array may be shorter than the column count; a column beyond its end gets
            // limit 0.
            const double lim = k < m_.limit.size() ? m_.limit[k] : 0.0;
            Restrict kind = Restrict::Integer;
            switch (t) {
                case 'B':
                    // A binary becomes an ordinary integer column within 0 and 1.
                    lo = std::max(lo, 0.0), up = std::min(up, 1.0);
                    break;
                case 'I':
                    break;
                case 'S':
                case 'R':
                    // x = 0 or limit <= x <= ub; a positive lower bound excludes 0.
                    if (lo > 0 || lim <= 0) {
                        // With zero excluded the limit is simply a lower bound: a lower bound of 2
                        // and a limit of 5 give 5. An 'S' column is then continuous and needs no
                        // branching, while an 'R' column stays in the list as a plain Integer.
                        if (lo > 0) lo = std::max(lo, lim);
                        if (t == 'S') continue;
                    } else {
                        kind = t == 'S' ? Restrict::Semi : Restrict::SemiInt;
                    }
                    break;
                default:
                    continue;
            }
            if (kind != Restrict::Semi) {
                // Integer bounds are rounded inwards: 0.3 and 2.7 become 1 and 2. The tolerance
                // keeps an upper bound of 2.9999999999 at 3 instead of cutting it to 2. Bounds of
                // size kInfBound or more count as infinite and are left alone.
                if (lo > -kInfBound) lo = std::ceil(lo - miptol_);
                if (up < kInfBound) up = std::floor(up + miptol_);
            }
            // Rounding can empty the range: 0.3 and 0.7 become 1 and 0, which proves the model
            // infeasible before any solve.
            if (lo > up) {
                status_ = EngineStatus::Infeasible;
                return false;
            }
            cols_.push_back({j, kind, lim});
        }
        // Two slots per column: 2j for the down direction and 2j + 1 for up. learn and pseudo_cost
        // rely on the same layout.
        pc_sum_.assign(size_t(n) * 2, 0.0);
        pc_cnt_.assign(size_t(n) * 2, 0);
        prio_.assign(size_t(n), kNoDirectivePriority);
        dir_.assign(size_t(n), 'N');
        pc_init_.assign(size_t(n) * 2, 0.0);
        for (const Directive &d : m_.guidance.dirs) {
            // Directives for columns outside the model are ignored; of several for one column the
            // last one holds.
            if (d.col < 0 || d.col >= n) continue;
            const size_t k = size_t(d.col);
            prio_[k] = d.priority;
            dir_[k] = d.dir;
            pc_init_[k * 2] = d.downpseudo;
            pc_init_[k * 2 + 1] = d.uppseudo;
        }
        return true;
    }

    double open_bound() const {
        // The incumbent caps the bound, since open nodes worse than it cannot change the answer.
        // With no incumbent and nothing open the result is infinite, which finish replaces.
        double b = has_inc_ ? inc_ : HUGE_VAL;
        for (const Node &n : open_) b = std::min(b, n.bound);
        return b;
    }

    double gap_tol(double v) const {
        // The largest of the three tolerances applies. With an incumbent of 200, a relative stop
        // of 1e-4 and no absolute one, it is 0.02, so nodes at 199.98 or above are cut. The last
        // term keeps the tolerance positive when both controls are 0, so that ties are pruned too.
        return std::max({absstop_, relstop_ * std::fabs(v), 1e-9 * (1.0 + std::fabs(v))});
    }
    // Nodes whose value reaches this cannot improve on the incumbent.
    double threshold() const { return has_inc_ ? inc_ - gap_tol(inc_) : HUGE_VAL; }

    double elapsed() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0_).count();
    }

    // Besides answering, this records why the search ends, and the loop in run and finish both
    // read that status. An interrupt is tested before the time limit, and that before the node
    // limit.
    bool stopped() {
        if (status_ != EngineStatus::NotSet) return true;
        if (const int reason = p_.interrupt_reason.load(std::memory_order_relaxed)) {
            stop(reason);
            return true;
        }
        // A limit of zero or less means no time limit.
        if (timelimit_ > 0 && elapsed() >= timelimit_) {
            status_ = EngineStatus::TimeLimit;
            return true;
        }
        // The limit counts processed nodes, so a limit of 0 stops before the root.
        if (nodes_ >= maxnode_) {
            stop(ZLVO_STOP_NODELIMIT);
            return true;
        }
        return false;
    }

    void stop(int reason) {
        status_ = EngineStatus::Interrupted;
        stopreason_ = reason;
    }

    bool fire_miplog() {
        bool stop = false;
        // A nonzero return from any callback that is run asks for a stop. The cast needs fn to
        // have been registered with exactly this signature.
        cb_fire(p_, kCb_miplog, nullptr, [&](void *fn, zo_prob_struct *h, void *u) {
            if (reinterpret_cast<ZLVOcb_miplog>(fn)(h, u) != 0) stop = true;
        });
        return stop;
    }

    // ---- one node ----
    void process(Node &n) {
        int action = 0, infeas = 0;
        slpcb_fire_node(p_, kSlpCb_slpnode, &action);  // the node action is not used
        slpcb_fire_node(p_, kSlpCb_prenode, &infeas);
        // A callback that sets infeas discards the node together with the subtree it would have
        // had; run still counts it.
        if (infeas) return;
        // A copy, because data_ is the common starting point of all nodes and must keep its own
        // bounds and start.
        NlpData d = data_;
        d.lb = n.lb;
        d.ub = n.ub;
        d.start = n.start;
        SlpOptions o = opt_;
        // Each node gets only what is left of the whole search's time: a limit of 60 with 12.5
        // seconds spent leaves 47.5. The floor keeps the value positive if the clock ran out after
        // the last check.
        if (timelimit_ > 0) o.timelimit = std::max(timelimit_ - elapsed(), 1e-3);
        NodeEvents ev(ev_);
        ev.root = n.depth == 0;
        SlpResult sr;
        // A nonzero return only requests a stop; slp_solve is still called.
        if (slpcb_fire(p_, kSlpCb_slpstart) != 0) cb_request_stop(p_);
        slp_solve(m_, terms_, d, o, *lp_, ev, sr);
        slpcb_fire(p_, kSlpCb_slpend);
        // Added before the status is examined, so the iterations of discarded nodes count as well.
        lpiter_ += sr.lpiter;
        // Leaving the switch by break means the node has a usable point. Every return drops the
        // node without children, and those that also set status_ end the search.
        switch (sr.status) {
            case SlpStatus::Converged:
                break;
            case SlpStatus::IterationLimit:
            case SlpStatus::Stalled:
                // An unconverged feasible point still says where the node's solutions are.
                if (sr.feasible) break;
                return;
            case SlpStatus::LocallyInfeasible:
                return;
            case SlpStatus::Unbounded:
                // Only the root's verdict is taken for the whole model; an unbounded node further
                // down is just dropped.
                if (n.depth == 0) status_ = EngineStatus::Unbounded;
                return;
            case SlpStatus::EvalFailed:
                // Below the root the node's start is a point of the parent's; the node is
                // given up, the search goes on.
                if (n.depth > 0) return;
                failed_ = sr.status, evalerr_row_ = sr.evalerr_row;
                status_ = EngineStatus::Failed;
                return;
            case SlpStatus::TimeLimit:
                status_ = EngineStatus::TimeLimit;
                return;
            case SlpStatus::Stopped: {
                const int reason = p_.interrupt_reason.load(std::memory_order_relaxed);
                // Without a recorded interrupt reason the stop is reported as the user's.
                stop(reason ? reason : ZLVO_STOP_USER);
                return;
            }
            default:  // Aborted, LpFailed
                failed_ = sr.status;
                status_ = EngineStatus::Failed;
                return;
        }
        // infeas is still 0 here. A rejection comes before the root's value is recorded and before
        // learning, so a rejected root leaves root_solved_ false.
        slpcb_fire_node(p_, kSlpCb_optnode, &infeas);
        if (infeas) return;
        const double obj = sense_ * sr.objval;
        if (n.depth == 0) root_solved_ = true, rootobj_ = sr.objval;
        // Learning comes before the pruning test, so that a child about to be cut still teaches
        // the cost of its branching.
        learn(n, obj);
        n.bound = std::max(n.bound, obj);
        // Past this line the node beats the incumbent by more than the gap tolerance, so incumbent
        // can overwrite the old solution without comparing.
        if (obj >= threshold()) return;
        double down = 0.0, up = 0.0;
        const int c = select(sr.x, n, down, up);
        // No column breaks its restriction, so the node's point is a solution and needs no
        // children.
        if (c < 0) {
            incumbent(sr, obj);
            return;
        }
        branch(n, cols_[size_t(c)], sr.x, obj, down, up);
    }

    // Pseudo-costs: the average objective change per unit of bound change, per column and
    // direction, learnt from the children of earlier branchings.
    void learn(const Node &n, double obj) {
        // Skips the root, which has no branching column, and a zero distance, which would divide
        // by zero.
        if (n.bcol < 0 || n.bdist <= 0) return;
        // A rise from 10 to 13 over a distance of 0.25 gives a rate of 12. A child that comes out
        // better than its parent counts as 0, not as a negative cost.
        const double rate = std::max(0.0, obj - n.pobj) / n.bdist;
        pc_sum_[size_t(n.bcol) * 2 + size_t(n.bdir)] += rate;
        pc_cnt_[size_t(n.bcol) * 2 + size_t(n.bdir)] += 1;
        pc_all_sum_[n.bdir] += rate;
        pc_all_cnt_[n.bdir] += 1;
    }

    double pseudo_cost(int j, int dir) const {
        const size_t k = size_t(j) * 2 + size_t(dir);
        // Falls back in steps: the column's own average, the directive's estimate, the average
        // over all columns in this direction, and finally 1, which leaves the score to depend on
        // the distances alone.
        if (pc_cnt_[k] > 0) return pc_sum_[k] / pc_cnt_[k];
        if (pc_init_[k] > 0) return pc_init_[k];
        return pc_all_cnt_[dir] > 0 ? pc_all_sum_[dir] / pc_all_cnt_[dir] : 1.0;
    }

    // The new upper bound of the down branch and lower bound of the up branch of a column
    // whose value v breaks its restriction; false when v is allowed.
    bool split(const BranchCol &bc, double v, double &down, double &up) const {
        // A value strictly between 0 and the limit is split around the gap: with limit 5 and value
        // 2, one child is held to at most 0 and the other to at least 5.
        if (bc.kind != Restrict::Integer && v > miptol_ && v < bc.limit - miptol_) {
            down = 0.0, up = bc.limit;
            return true;
        }
        // Here a Semi value is near zero or has reached its limit, and a SemiInt value is near
        // zero; both are allowed. A SemiInt value at or above its limit must still be integral.
        if (bc.kind == Restrict::Semi || (bc.kind == Restrict::SemiInt && v <= miptol_))
            return false;
        // For 2.3 this gives 2 and 3, at distance 0.3 from the nearer one. For an exact integer
        // both are equal and the distance is 0, so the value is allowed.
        down = std::floor(v), up = std::ceil(v);
        return std::min(v - down, up - v) > miptol_;
    }

    // Of the columns that break their restriction and have the best directive priority,
    // the one with the best pseudo-cost score (the product of both children's estimated
    // objective changes: the most fractional one until costs are learnt); -1 when none does.
    int select(const std::vector<double> &x, const Node &n, double &bdown, double &bup) const {
        int best = -1, best_prio = 0;
        double best_score = -1.0;
        constexpr double kEps = 1e-6;
        for (size_t c = 0; c < cols_.size(); ++c) {
            const int j = cols_[c].col;
            // The solver's point may lie slightly outside the node's bounds; clamping keeps such
            // an overshoot from being taken for a violated restriction.
            const double v = std::min(std::max(x[size_t(j)], n.lb[size_t(j)]), n.ub[size_t(j)]);
            double down = 0.0, up = 0.0;
            if (!split(cols_[c], v, down, up)) continue;
            // With all costs at 1, a value of 2.5 scores 0.25 and one of 2.3 scores 0.21. The
            // floor on each factor keeps a zero estimate on one side from erasing the other
            // side's.
            const double score = std::max((v - down) * pseudo_cost(j, 0), kEps) *
                                 std::max((up - v) * pseudo_cost(j, 1), kEps);
            const int prio = prio_[size_t(j)];
            // A smaller priority number wins whatever the score; the score only decides between
            // equal priorities.
            if (best < 0 || prio < best_prio || (prio == best_prio && score > best_score)) {
                best_score = score, best_prio = prio, best = int(c);
                bdown = down, bup = up;
            }
        }
        return best;
    }

    void branch(const Node &n, const BranchCol &bc, const std::vector<double> &x, double obj,
                double down, double up) {
        const size_t k = size_t(bc.col);
        const double v = x[k];
        // The preferred child goes last so that the depth-first dive takes it first.
        bool up_first = v - down > up - v;
        // A directive overrides the choice of the nearer side; any other letter, such as the
        // default 'N', keeps it.
        if (dir_[k] == 'U') up_first = true;
        if (dir_[k] == 'D') up_first = false;
        for (int b = 0; b < 2; ++b) {
            // The second pass pushes the preferred child: if up is preferred, b = 0 gives down and
            // b = 1 gives up.
            const int dir = (b == 1) == up_first ? 1 : 0;
            Node c;
            c.lb = n.lb;
            c.ub = n.ub;
            if (dir == 0) {
                // Taking the minimum, like the maximum below, means a child can only narrow its
                // parent's range.
                c.ub[k] = std::min(c.ub[k], down);
            } else {
                c.lb[k] = std::max(c.lb[k], up);
            }
            // An empty child is not queued. For a semi-continuous column with limit 5 and upper
            // bound 4, the up child would need at least 5.
            if (c.lb[k] > c.ub[k] + miptol_) continue;
            c.id = ++last_id_;
            c.depth = n.depth + 1;
            c.bound = obj;
            // The child starts from the parent's solution, although the new bound cuts that value
            // of the branching column off.
            c.start = x;
            c.bcol = bc.col;
            c.bdir = dir;
            c.bdist = std::fabs(v - (dir == 0 ? down : up));
            c.pobj = obj;
            open_.push_back(std::move(c));
        }
    }

    // A node solution that keeps every restriction: the new incumbent.
    void incumbent(SlpResult &sr, double obj) {
        has_inc_ = true;
        inc_ = obj;
        // Moves the solution out of sr, so the caller must not read sr afterwards; process returns
        // at once.
        inc_res_ = std::move(sr);
        ev_.log(format("  node %8lld  new solution %.10g", (long long)nodes_ + 1,
                       inc_res_.objval));
        CbContext ctx;
        // Points into inc_res_, whose contents the next incumbent replaces, so it holds for the
        // duration of the callback only.
        ctx.x = inc_res_.x.data();
        ctx.xstatus = ZLVO_SOLSTATUS_FEASIBLE;
        cb_fire(p_, kCb_slpintsol, &ctx, [](void *fn, zo_prob_struct *h, void *u) {
            reinterpret_cast<ZLVOcb_slpintsol>(fn)(h, u);
        });
        slpcb_fire_like(p_, kCb_slpintsol);
    }

    void finish(BbResult &res) {
        res.nodes = nodes_;
        res.lpiter = lpiter_;
        res.root_solved = root_solved_;
        res.rootobj = rootobj_;
        res.has_incumbent = has_inc_;
        // Moves the solution out of the search, so finish can run only once per Search.
        if (has_inc_) res.incumbent = std::move(inc_res_);
        // No recorded status means that the open list ran empty: the incumbent is then the answer,
        // or there is none.
        if (status_ == EngineStatus::NotSet)
            status_ = has_inc_ ? EngineStatus::Optimal : EngineStatus::Infeasible;
        const bool complete =
            status_ == EngineStatus::Optimal || status_ == EngineStatus::Infeasible;
        // A finished search has closed its gap, so the incumbent is its own bound; a stopped one
        // reports the best value still open.
        const double b = complete ? (has_inc_ ? inc_ : 0.0) : open_bound();
        // The bound is infinite if the root was never processed, or if nothing is open and there
        // is no incumbent. The incumbent's value or 0 is reported instead.
        res.bound = sense_ * (std::isfinite(b) ? b : (has_inc_ ? inc_ : 0.0));
        res.status = status_;
        res.stopreason = stopreason_;
        res.failed = failed_;
        res.evalerr_row = evalerr_row_;
    }

    // The references are borrowed from the caller and must outlive the search.
    zo_prob_struct &p_;
    const Model &m_;
    const std::vector<const NlTerms *> &terms_;
    const NlpData &data_;
    const SlpOptions &opt_;
    SlpEvents &ev_;
    int sense_;
    std::unique_ptr<LpEngine> lp_;
    std::vector<BranchCol> cols_;
    std::vector<Node> open_;
    std::vector<double> pc_sum_, pc_init_;
    std::vector<int> pc_cnt_, prio_;
    std::vector<char> dir_;
    double pc_all_sum_[2] = {0, 0};
    int pc_all_cnt_[2] = {0, 0};
    double miptol_ = 1e-6, relstop_ = 0, absstop_ = 0, timelimit_ = 0;
    int64_t logfreq_ = 10, maxnode_ = 0, nodes_ = 0, lpiter_ = 0;
    // Starts at 1 because the root already has that id.
    int last_id_ = 1, stopreason_ = 0, evalerr_row_ = 0;
    bool has_inc_ = false, root_solved_ = false;
    double inc_ = HUGE_VAL, rootobj_ = 0.0;
    SlpResult inc_res_;
    SlpStatus failed_ = SlpStatus::Converged;
    EngineStatus status_ = EngineStatus::NotSet;
    std::chrono::steady_clock::time_point t0_;
};

}  // namespace

void slp_bb_solve(zo_prob_struct &p, const Model &m, const std::vector<const NlTerms *> &terms,
                  const NlpData &data, const SlpOptions &opt, SlpEvents &ev, BbResult &res) {
    // The search lives for this one call, and each way out of run goes through finish, so res is
    // filled on early stops too.
    Search s(p, m, terms, data, opt, ev);
    s.run(res);
}

void take_bb_results(zo_prob_struct &p, const Model &m, const BbResult &br, double seconds) {
    Results r;
    r.optimizetypeused = kOptimizeTypeMip;
    r.simplexiter = br.lpiter;
    r.nodes = br.nodes;
    r.time = seconds;
    r.slpstate = kSlpStateConstructed;
    r.lpobjval = br.root_solved ? br.rootobj : 0.0;
    const bool inc = br.has_incumbent;
    switch (br.status) {
        case EngineStatus::Optimal:
            r.solvestatus = ZLVO_SOLVESTATUS_COMPLETED;
            r.lpstatus = ZLVO_LP_OPTIMAL;
            r.mipstatus = ZLVO_MIP_OPTIMAL;
            r.nlpstatus = kNlpSolution;
            r.solstatus = ZLVO_SOLSTATUS_OPTIMAL;
            break;
        case EngineStatus::Infeasible:
            // Without convexity no node's infeasibility is proven: it is a local verdict.
            r.solvestatus = ZLVO_SOLVESTATUS_COMPLETED;
            // If the root relaxation was solved, the infeasibility comes from the restrictions, so
            // the LP status stays optimal.
            r.lpstatus = br.root_solved ? ZLVO_LP_OPTIMAL : ZLVO_LP_INFEAS;
            r.mipstatus = ZLVO_MIP_INFEAS;
            r.nlpstatus = kNlpLocallyInfeasible;
            r.solstatus = ZLVO_SOLSTATUS_INFEASIBLE;
            break;
        case EngineStatus::Unbounded:
            r.solvestatus = ZLVO_SOLVESTATUS_COMPLETED;
            r.lpstatus = ZLVO_LP_UNBOUNDED;
            r.mipstatus = ZLVO_MIP_UNBOUNDED;
            r.nlpstatus = kNlpUnbounded;
            r.solstatus = ZLVO_SOLSTATUS_UNBOUNDED;
            break;
        case EngineStatus::TimeLimit:
        case EngineStatus::Interrupted:
            r.solvestatus = ZLVO_SOLVESTATUS_STOPPED;
            // The search leaves its stop reason at 0 on a time limit, so the reason is supplied
            // here.
            r.stopreason =
                br.status == EngineStatus::TimeLimit ? ZLVO_STOP_TIMELIMIT : br.stopreason;
            r.lpstatus = br.root_solved ? ZLVO_LP_OPTIMAL : ZLVO_LP_UNFINISHED;
            r.mipstatus = inc ? ZLVO_MIP_SOLUTION
                              : (br.root_solved ? ZLVO_MIP_NO_SOL_FOUND : ZLVO_MIP_LP_NOT_OPTIMAL);
            r.nlpstatus = kNlpUnfinished;
            r.solstatus = inc ? ZLVO_SOLSTATUS_FEASIBLE : ZLVO_SOLSTATUS_NOTFOUND;
            break;
        default:
            r.solvestatus = ZLVO_SOLVESTATUS_FAILED;
            r.lpstatus = ZLVO_LP_UNSOLVED;
            r.mipstatus = inc ? ZLVO_MIP_SOLUTION : ZLVO_MIP_NO_SOL_FOUND;
            r.nlpstatus = kNlpUnfinished;
            r.solstatus = inc ? ZLVO_SOLSTATUS_FEASIBLE : ZLVO_SOLSTATUS_NOTFOUND;
            break;
    }
    const SlpResult &s = br.incumbent;
    const int n = m.ncols(), nr = m.nrows();
    // The sizes are checked before copying, so a shorter solution is left out rather than read
    // past its end.
    if (inc && int(s.x.size()) >= n && int(s.activity.size()) >= nr) {
        // An incumbent of a stopped or failed search is passed on as feasible only.
        r.solavail = r.solstatus == ZLVO_SOLSTATUS_OPTIMAL ? ZLVO_SOLSTATUS_OPTIMAL
                                                           : ZLVO_SOLSTATUS_FEASIBLE;
        r.x.assign(s.x.begin(), s.x.begin() + n);
        r.slack.resize(size_t(nr));
        // Right-hand side minus row value: 10 and 7 give 3, and a row value above its right-hand
        // side gives a negative slack.
        for (int i = 0; i < nr; ++i) r.slack[size_t(i)] = m.rhs[size_t(i)] - s.activity[size_t(i)];
        r.objval = r.mipobjval = r.nlpobjval = s.objval;
    }
    r.bestbound = br.bound;
    // The solve is one level: its record is the whole solve's.
    Results::Level lv = r;
    lv.time = seconds;
    r.levels.push_back(lv);
    // Replaces all earlier results of the problem; r must not be used after the move.
    p.results = std::move(r);
}

}  // namespace zlvo
