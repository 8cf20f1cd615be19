// The node-context functions of a callback handle (cuts of the node LP) and the
// branching-entity functions ZLVO_bo_*.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_set>

#include "callbacks/cb_events.h"
#include "cuts/cutpool.h"
#include "engine/node/node_engine.h"

namespace zlvo {
namespace {

// Entry points through which a callback adds, lists, loads and deletes cuts of a node LP, asks for
// a restart, and builds branching entities. Each cut or restart call opens a ProbCall, finds the
// NodeContext through node_of, checks its arguments and leaves its request in that context under
// nc->mu; cuts are also held in the problem's pool, which gives them handles. Entity calls go
// through BoCall, which accepts just the pointers listed in bo_live. An entity is created, given
// branches, filled with bounds, rows or cuts per branch, then stored or destroyed, and both of
// these end the user's right to the pointer.
constexpr int kMinBoPriority = 0, kMaxBoPriority = 1000, kDefaultBoPriority = 500;
// bo_check statuses (ZLVO_bo_store / ZLVO_bo_validate).
constexpr int kBoAccepted = 0, kBoEmptyBranch = 3;

// Guards bo_live and keeps it in step with the object registry: both are changed while this lock
// is held, so an entity enters or leaves the two together.
std::mutex bo_mu;
// Entities the user may still name. Membership is tested by address alone, so a pointer to an
// entity already destroyed can be looked up without being read.
std::unordered_set<zo_user_branch_entity_s *> bo_live;
// Atomic because ZLVO_bo_create draws from it without holding bo_mu. The number is negated there,
// so the first entities get the ids -1, -2, -3.
std::atomic<int> bo_next_user_id{0};

// True for an entity that is registered now. Null gives false, and bo is not dereferenced, so this
// test has to come before any access to its fields.
bool bo_known(zo_user_branch_entity_s *bo) {
    std::lock_guard<std::mutex> lk(bo_mu);
    return bo && bo_live.count(bo) != 0;
}

// Entry of an entity call: a known entity and its problem's call rules (1056 while a solve
// holds the user's handle it was made on; 10 once the callback handle it was made on
// expired). Failures go to the entity's last error.
class BoCall {
  public:
    // Runs the entry checks in order: trace, known pointer, candidate rule, then the problem call.
    // An unknown pointer is reported through the environment's error because there is no entity to
    // hold it. Callers must test rc() before using bo(), model(), branch() or fail(), since these
    // read the entity.
    BoCall(zo_user_branch_entity_s *bo, const char *fn, bool write) : bo_(bo), fn_(fn) {
        env_trace(fn);
        if (!bo_known(bo)) {
            rc_ = ZLVO_RC_BADHANDLE;
            env_set_error(rc_, "%s: invalid, destroyed or library-owned branching object", fn);
            return;
        }
        // The library's candidate is shown during its callback only, while the search owns
        // the problem: reading it needs no call slot.
        if (bo->candidate) {
            // With write false a candidate passes with rc() 0 and no ProbCall, which is why call()
            // can be null after a successful entry.
            if (write) fail(ZLVO_RC_NOTALLOWED, "the library's candidate is read only");
            return;
        }
        // Held by pointer because it may be built only after the two early exits above. It lives
        // as long as the BoCall, so the problem call covers the whole body of the function that
        // declared it.
        call_.reset(new ProbCall(bo->prob, fn, Access::Pure));
        if (call_->rc()) {
            rc_ = call_->rc();
            // A bad handle here means the entity itself is fine but the handle it was made on is
            // not, so the entity's last error gets a message that says so.
            if (rc_ == ZLVO_RC_BADHANDLE)
                fail(rc_, "the callback whose problem the object was made on has returned");
            return;
        }
    }
    int rc() const { return rc_; }
    zo_user_branch_entity_s &bo() { return *bo_; }
    // Goes through target, not through the ProbCall, so it works for a candidate too.
    const Model &model() { return bo_->target->model; }
    // Candidates have no call; the node context is read through the entity's handle.
    ProbCall *call() { return call_.get(); }
    // Records the failure both in rc_ and in the entity's last error, prefixed with the function's
    // name, and returns code so that callers can write "return c.fail(...)". The format attribute
    // counts the implicit this as argument 1, hence fmt is 3 and the variable arguments start at
    // 4.
    int fail(int code, const char *fmt, ...) __attribute__((format(printf, 3, 4))) {
        va_list ap;
        va_start(ap, fmt);
        std::string m = vformat(fmt, ap);
        va_end(ap);
        rc_ = code;
        bo_->err.set(code, std::string(fn_) + ": " + m);
        return code;
    }
    // Checks a branch index against the branches added so far: with 3 branches 0..2 pass, and with
    // none every index fails. A failure is also kept in rc_, so callers may return c.rc()
    // afterwards.
    int branch(int b) {
        if (b < 0 || b >= int(bo_->branches.size()))
            return fail(ZLVO_RC_RANGE, "branch %d out of range 0..%d", b,
                        int(bo_->branches.size()) - 1);
        return ZLVO_OK;
    }

  private:
    zo_user_branch_entity_s *bo_;
    const char *fn_;
    int rc_ = 0;
    std::unique_ptr<ProbCall> call_;
};

// The node context of a callback handle, or null outside node-level callbacks.
NodeContext *node_of(ProbCall &c) {
    // The callback context exists before its node does: either pointer may be null, and both cases
    // mean that no node is at hand.
    CbContext *ctx = cb_context(c.prob());
    return ctx ? ctx->node : nullptr;
}

// Compares in 64 bits, so an int count is widened rather than the array size narrowed. It says
// nothing of the pointer, which callers test separately.
bool count_ok(int64_t have, int64_t need) {
    return have >= need;
}

// The pool's form of a node cut: columns ascending, each once (coefficients of a column
// given twice are added).
Cut pool_form(const NodeRow &r) {
    // Sorting pairs brings equal columns next to each other, so one pass can merge them. Columns
    // 4, 1, 4 with values 1, 2, 3 become columns 1, 4 with values 2, 4.
    std::vector<std::pair<int, double>> terms;
    for (size_t k = 0; k < r.idx.size(); ++k) terms.emplace_back(r.idx[k], r.val[k]);
    std::sort(terms.begin(), terms.end(),
              [](const std::pair<int, double> &a, const std::pair<int, double> &b) {
                  return a.first < b.first;
              });
    Cut cut;
    // The two records use "type" differently: in the node row it is the L, G or E letter, which
    // becomes the pool cut's sense, while the pool cut's type is the user's cut class.
    cut.type = r.cuttype;
    cut.sense = r.type;
    cut.rhs = r.rhs;
    for (const auto &t : terms) {
        // Comparing with the last column alone is enough because terms are sorted. Coefficients
        // that add up to zero stay as an explicit zero entry.
        if (!cut.idx.empty() && cut.idx.back() == t.first) {
            cut.val.back() += t.second;
        } else {
            cut.idx.push_back(t.first);
            cut.val.push_back(t.second);
        }
    }
    return cut;
}

}  // namespace

// Makes the entity visible to the other calls. Its fields should be set by then, as bo_drop_for
// reads target and candidate of every registered entity.
void bo_register(zo_user_branch_entity_s *bo) {
    std::lock_guard<std::mutex> lk(bo_mu);
    bo_live.insert(bo);
    registry_add(bo, ObjKind::BranchObj);
}

// Takes the entity out of both tables without freeing it. True goes to the one caller that
// actually removed it, so of two calls on the same pointer only one may delete.
bool bo_unregister(zo_user_branch_entity_s *bo) {
    std::lock_guard<std::mutex> lk(bo_mu);
    if (!bo_live.erase(bo)) return false;
    registry_remove(bo);
    return true;
}

// Destroys the user's entities made on problem p; library candidates are left alone. The match is
// on target, the problem data, and not on prob, the handle the entity was created through.
void bo_drop_for(zo_prob_struct *p) {
    std::vector<zo_user_branch_entity_s *> gone;
    {
        // The scope ends the lock before the deletes below. Once an entity is off the list no
        // other call can reach it, so its destructor need not run under bo_mu.
        std::lock_guard<std::mutex> lk(bo_mu);
        for (auto it = bo_live.begin(); it != bo_live.end();) {
            if ((*it)->target == p && !(*it)->candidate) {
                gone.push_back(*it);
                registry_remove(*it);
                // erase invalidates the iterator and returns the next one, so the loop advances in
                // one of its two arms and not in its header.
                it = bo_live.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto *bo : gone) delete bo;
}

// Returns 0 when there is at least one branch and none is empty, else 3 with err naming the first
// problem found. An entity with branches 0 and 1 where just branch 0 has a bound gives 3 and
// "branch 1 is empty".
int bo_check(const zo_user_branch_entity_s &bo, int, std::string &err) {
    if (bo.branches.empty()) {
        err = "the object has no branches";
        return kBoEmptyBranch;
    }
    for (size_t b = 0; b < bo.branches.size(); ++b)
        if (bo.branches[b].empty()) {
            err = format("branch %d is empty", int(b));
            return kBoEmptyBranch;
        }
    return kBoAccepted;
}

}  // namespace zlvo

using namespace zlvo;

extern "C" {

// ---- cuts of the node LP -------------------------------------------------------------

int ZLVOaddcuts64_witharraysizes(ZLVOprob prob, int ncuts, int *cuttype, int64_t cuttype_n,
                                 char *rowtype, int64_t rowtype_n, double *rhs, int64_t rhs_n,
                                 int64_t *start, int64_t start_n, int *colind, int64_t colind_n,
                                 double *cutcoef, int64_t cutcoef_n) {
    // The cuts are validated and copied into rows before the pool or the node is touched, so a bad
    // entry in the last cut leaves both unchanged.
    ProbCall c(prob, "ZLVOaddcuts64", Access::Pure);
    if (c.rc()) return c.rc();
    NodeContext *nc = node_of(c);
    if (!nc || !nc->cuts_allowed)
        return c.fail(ZLVO_RC_NOTAVAIL,
                      "cuts can be added only in the optnode, cutround and prenode callbacks of "
                      "the node engine");
    if (ncuts < 0) return c.fail(ZLVO_RC_INVALID, "negative number of cuts %d", ncuts);
    // Checked before the arrays, so a call with no cuts may pass null for all of them, but it
    // still fails where cuts are not allowed.
    if (ncuts == 0) return ZLVO_OK;
    if (!cuttype || !count_ok(cuttype_n, ncuts) || !rowtype || !count_ok(rowtype_n, ncuts) ||
        !rhs || !count_ok(rhs_n, ncuts) || !start || !count_ok(start_n, ncuts))
        return c.fail(ZLVO_RC_INVALID, "cuttype, rowtype, rhs and start need %d entries", ncuts);
    // Coefficients are pairs, so only as many are usable as the shorter of the two arrays holds.
    const int64_t nnz = std::min(colind_n, cutcoef_n);
    std::vector<NodeRow> rows;
    for (int k = 0; k < ncuts; ++k) {
        const int64_t b = start[k];
        // start may have ncuts entries or one more. With 2 cuts, start = {0, 3} and 5
        // coefficients, cut 1 takes 3..5; a third start entry of 4 would end it at 4 instead.
        const int64_t e = k + 1 < start_n ? start[k + 1] : nnz;
        const char t = rowtype[k];
        if (t != 'L' && t != 'G' && t != 'E')
            return c.fail(ZLVO_RC_INVALID, "cut %d: row type '%c' (L, G or E)", k, t);
        // A cut without coefficients is accepted, and then colind and cutcoef may be null. The
        // bounds are tested before either array is read.
        if (b < 0 || e < b || e > nnz || (e > b && (!colind || !cutcoef)))
            return c.fail(ZLVO_RC_INVALID, "cut %d: coefficients %lld..%lld outside 0..%lld", k,
                          (long long)b, (long long)e, (long long)nnz);
        // Only NaN is refused for a right-hand side, so an infinite one passes; coefficients below
        // must be finite.
        if (std::isnan(rhs[k]))
            return c.fail(ZLVO_RC_INVALID, "cut %d: right-hand side is NaN", k);
        NodeRow r{t, rhs[k], {}, {}};
        r.cuttype = cuttype[k];
        for (int64_t q = b; q < e; ++q) {
            if (colind[q] < 0 || colind[q] >= nc->ncols)
                return c.fail(ZLVO_RC_RANGE, "cut %d: column %d out of range 0..%d", k, colind[q],
                              nc->ncols - 1);
            if (!std::isfinite(cutcoef[q]))
                return c.fail(ZLVO_RC_INVALID, "cut %d: coefficient of column %d is not finite", k,
                              colind[q]);
            r.idx.push_back(colind[q]);
            r.val.push_back(cutcoef[q]);
        }
        rows.push_back(std::move(r));
    }
    // Cuts added to a node join the problem's cut pool too, so that they have handles.
    CutPool &pool = c.data().cutpool;
    // Handles are set before the rows reach new_cuts, because the listing and loading calls
    // recognise a queued cut by its handle. The pool gets the merged form, while the node keeps
    // the row with its terms as given.
    for (NodeRow &r : rows) r.handle = pool.add(pool_form(r));
    std::lock_guard<std::mutex> lk(nc->mu);
    for (auto &r : rows) nc->new_cuts.push_back(std::move(r));
    return ZLVO_OK;
}

int ZLVOgetcutlist_witharraysizes(ZLVOprob prob, int cuttype, int interp, int *ncuts,
                                  int maxcuts, PoolCut **cuts, int64_t cuts_n) {
    // ncuts receives the number of matching cuts even when it exceeds maxcuts, so a caller can ask
    // with maxcuts 0 and a null array, then call again with enough room. With 5 matches and
    // maxcuts 3, ncuts is 5 and three handles are written.
    ProbCall c(prob, "ZLVOgetcutlist", Access::Pure);
    if (c.rc()) return c.rc();
    if (maxcuts < 0) return c.fail(ZLVO_RC_INVALID, "negative capacity %d", maxcuts);
    if (!ncuts) return c.fail(ZLVO_RC_INVALID, "NULL ncuts");
    if (!cut_interp_ok(interp)) return c.fail(ZLVO_RC_INVALID, "unknown interp %d", interp);
    if (maxcuts > 0 && (!cuts || cuts_n < maxcuts))
        return c.fail(ZLVO_RC_INVALID, "cutind has %lld entries for maxcuts %d",
                      (long long)cuts_n, maxcuts);
    // The pool cuts of the node LP (those added at the node and its ancestors) that the pool
    // still holds; none outside a node.
    std::vector<PoolCut *> found;
    if (NodeContext *nc = node_of(c)) {
        std::lock_guard<std::mutex> lk(nc->mu);
        const CutPool &pool = c.data().cutpool;
        // The type is passed in because the node keeps its own record of it next to each handle. A
        // cuttype of -1 selects every type; otherwise interp decides how the type is matched.
        auto consider = [&](PoolCut *h, int type) {
            if (pool.find(h) && (cuttype == -1 || cut_selected(type, cuttype, interp)))
                found.push_back(h);
        };
        // pool_cuts and pool_cut_types are parallel arrays and must keep the same length and
        // order.
        for (size_t k = 0; k < nc->pool_cuts.size(); ++k)
            consider(nc->pool_cuts[k], nc->pool_cut_types[k]);
        // Cuts queued during this callback are listed as well, so a cut just added shows up before
        // the node LP has taken it.
        for (const NodeRow &r : nc->new_cuts)
            if (r.handle) consider(r.handle, r.cuttype);
    }
    *ncuts = int(found.size());
    for (int k = 0; k < std::min(maxcuts, int(found.size())); ++k) cuts[k] = found[size_t(k)];
    return ZLVO_OK;
}

// The cuts a load or delete call names: the listed handles (each must be a live pool cut), or
// with no list (ncuts < 0) the candidates of the selected type. ZLVO_OK, or the call's failure.
static int selected_cuts(ProbCall &c, int cuttype, int interp, int ncuts, PoolCut **cuts,
                   int64_t cuts_n, const std::vector<PoolCut *> &candidates,
                   std::vector<PoolCut *> &out) {
    const CutPool &pool = c.data().cutpool;
    // interp is checked even when a list is given, although the list is then taken as it stands,
    // without filtering by type.
    if (!cut_interp_ok(interp)) return c.fail(ZLVO_RC_INVALID, "unknown interp %d", interp);
    // A negative count means "choose by type", whereas 0 means an empty list and selects nothing.
    if (ncuts < 0) {
        for (PoolCut *h : candidates) {
            // A candidate may have left the pool since it was recorded. Such a handle is skipped
            // here, while in a list from the caller it is an error.
            const Cut *cut = pool.find(h);
            if (cut && (cuttype == -1 || cut_selected(cut->type, cuttype, interp))) out.push_back(h);
        }
        return ZLVO_OK;
    }
    if (ncuts > 0 && (!cuts || cuts_n < ncuts))
        return c.fail(ZLVO_RC_INVALID, "the cut list has %lld entries for %d cuts",
                      (long long)cuts_n, ncuts);
    for (int k = 0; k < ncuts; ++k) {
        if (!pool.find(cuts[k]))
            return c.fail(ZLVO_RC_BADHANDLE, "cut %d: unknown cut-pool handle", k);
        // Keeps the first occurrence of a handle given twice, in the caller's order, so that each
        // cut is handled once by the loading and deleting loops.
        if (std::find(out.begin(), out.end(), cuts[k]) == out.end()) out.push_back(cuts[k]);
    }
    return ZLVO_OK;
}

int ZLVOloadcuts_witharraysizes(ZLVOprob prob, int cuttype, int interp, int ncuts,
                                PoolCut **cuts, int64_t cuts_n) {
    ProbCall c(prob, "ZLVOloadcuts", Access::Pure);
    if (c.rc()) return c.rc();
    NodeContext *nc = node_of(c);
    if (!nc || !nc->cuts_allowed)
        return c.fail(ZLVO_RC_NOTAVAIL, "no node of the node engine to load cuts into");
    std::vector<PoolCut *> chosen;
    // Every pool cut is a candidate only when no list is given.
    const std::vector<PoolCut *> candidates =
        ncuts < 0 ? c.data().cutpool.handles() : std::vector<PoolCut *>();
    if (int rc = selected_cuts(c, cuttype, interp, ncuts, cuts, cuts_n, candidates, chosen))
        return rc;
    std::lock_guard<std::mutex> lk(nc->mu);
    const CutPool &pool = c.data().cutpool;
    for (PoolCut *h : chosen) {
        // A cut already in the node LP is not loaded twice.
        bool present = std::find(nc->pool_cuts.begin(), nc->pool_cuts.end(), h) !=
                       nc->pool_cuts.end();
        // Cuts still waiting in new_cuts count as present too, so loading the same cut twice
        // within one callback queues it once.
        for (const NodeRow &r : nc->new_cuts) present = present || r.handle == h;
        if (present) continue;
        // The handle was found in the pool by selected_cuts, so the result is used without a null
        // test.
        const Cut *cut = pool.find(h);
        for (int j : cut->idx)
            if (j < 0 || j >= nc->ncols)
                return c.fail(ZLVO_RC_RANGE, "pool cut refers to column %d outside 0..%d", j,
                              nc->ncols - 1);
        // The row is a copy of the cut. Setting its handle ties it to the existing pool entry, so
        // no second entry is made.
        NodeRow r{cut->sense, cut->rhs, cut->idx, cut->val};
        r.cuttype = cut->type;
        r.handle = h;
        nc->new_cuts.push_back(std::move(r));
    }
    return ZLVO_OK;
}

int ZLVOdelcuts_witharraysizes(ZLVOprob prob, int basis, int cuttype, int interp, double delta,
                               int ncuts, PoolCut **cuts, int64_t cuts_n) {
    ProbCall c(prob, "ZLVOdelcuts", Access::Pure);
    if (c.rc()) return c.rc();
    NodeContext *nc = node_of(c);
    if (!nc || !nc->cuts_allowed)
        return c.fail(ZLVO_RC_NOTAVAIL, "no node of the node engine to delete cuts from");
    std::vector<PoolCut *> chosen;
    std::vector<PoolCut *> in_lp;
    {
        std::lock_guard<std::mutex> lk(nc->mu);
        // A snapshot of the cuts in the node LP, taken under the lock and then used both as the
        // candidates and for the membership test below. Cuts still queued in new_cuts are not part
        // of it.
        in_lp = nc->pool_cuts;
    }
    if (int rc = selected_cuts(c, cuttype, interp, ncuts, cuts, cuts_n, in_lp, chosen)) return rc;
    // Slack of a cut at the node LP solution: only cuts looser than delta go, and with basis
    // 1 only cuts that do not bind (their rows are not needed by the basis).
    const CbContext *ctx = cb_context(c.prob());
    const double *x = ctx ? ctx->x : nullptr;
    constexpr double kBindingTol = 1e-9;
    const CutPool &pool = c.data().cutpool;
    std::lock_guard<std::mutex> lk(nc->mu);
    for (PoolCut *h : chosen) {
        // A listed cut may be in the pool without being in this node's LP; it is passed over
        // silently.
        if (std::find(in_lp.begin(), in_lp.end(), h) == in_lp.end()) continue;
        // Stays infinite when there is no LP solution to measure against, and the cut then passes
        // both tests for any finite delta.
        double slack = HUGE_VAL;
        const Cut *cut = pool.find(h);
        if (x && cut) {
            double act = 0.0;
            for (size_t q = 0; q < cut->idx.size(); ++q) act += cut->val[q] * x[cut->idx[q]];
            // Positive means loose. For a <= cut with rhs 10 and activity 7 the slack is 3, so
            // delta 2 deletes it and delta 3 keeps it. An equality never has positive slack, so
            // any delta of 0 or more keeps it.
            slack = cut->sense == kCutLE   ? cut->rhs - act
                    : cut->sense == kCutGE ? act - cut->rhs
                                           : -std::fabs(act - cut->rhs);
        }
        if (slack <= delta) continue;
        // Matters when delta is negative: with delta -1 a binding cut of slack 0 passes the test
        // above, and this one keeps it.
        if (basis == 1 && slack <= kBindingTol) continue;
        // Only records the request; pool_cuts and the pool itself are not changed here.
        nc->del_cuts.push_back(h);
    }
    return ZLVO_OK;
}

// ---- restarts ------------------------------------------------------------------------------

int ZLVOtriggerrestart(ZLVOprob prob, int *status) {
    // A refusal is not an error: the call returns ZLVO_OK and status tells the outcome, 0 accepted
    // and 1 refused. Asking again in the same callback just sets the same flag.
    ProbCall c(prob, "ZLVOtriggerrestart", Access::Pure);
    if (c.rc()) return c.rc();
    NodeContext *nc = node_of(c);
    // Accepted only from a node-level callback of the node engine with restarts left.
    const bool accept = nc && nc->restarts_left > 0;
    if (accept) {
        std::lock_guard<std::mutex> lk(nc->mu);
        nc->restart = true;
    }
    if (status) *status = accept ? 0 : 1;
    return ZLVO_OK;
}

// ---- branching entities ------------------------------------------------------------------

int ZLVO_bo_create(zo_user_branch_entity_s **out, ZLVOprob prob, int isoriginal) {
    ProbCall c(prob, "ZLVO_bo_create", Access::Pure);
    if (c.rc()) return c.rc();
    // Tested before the allocation, so that this failure has nothing to free.
    if (!out) return c.fail(ZLVO_RC_INVALID, "NULL output pointer");
    auto *bo = new (std::nothrow) zo_user_branch_entity_s();
    if (!bo) return c.fail(ZLVO_RC_NOMEM, "out of memory");
    // Both are kept because they serve different checks: prob is the handle whose call rules
    // BoCall applies later, and target is the problem data that supplies the model and the cut
    // pool.
    bo->prob = &c.prob();
    bo->target = &c.data();
    bo->isoriginal = isoriginal != 0;
    bo->priority = kDefaultBoPriority;
    bo->id = -(++bo_next_user_id);
    // Done last, when the fields are filled in, since registration opens the entity to other
    // calls.
    bo_register(bo);
    *out = bo;
    return ZLVO_OK;
}

int ZLVO_bo_destroy(zo_user_branch_entity_s *bo) {
    env_trace("ZLVO_bo_destroy");
    // The order matters: candidate may be read only once the pointer is known to be live.
    if (!bo_known(bo) || bo->candidate) {
        env_set_error(ZLVO_RC_BADHANDLE, "ZLVO_bo_destroy: invalid or library-owned branching object");
        return ZLVO_RC_BADHANDLE;
    }
    // Deletes only if this call removed the entry, which keeps two destroy calls on one pointer
    // from both freeing it.
    if (bo_unregister(bo)) delete bo;
    return ZLVO_OK;
}

// The verdict goes to status alone, as 0 or 3; the return value tells only whether the check could
// run. The entity is not changed.
int ZLVO_bo_validate(zo_user_branch_entity_s *bo, int *status) {
    BoCall c(bo, "ZLVO_bo_validate", false);
    if (c.rc()) return c.rc();
    std::string why;
    int st = bo_check(c.bo(), c.model().ncols(), why);
    if (status) *status = st;
    return ZLVO_OK;
}

// Hands the entity over and ends the user's hold on it. When BoCall refuses the call, ownership
// does not move and the pointer stays valid; past that point the user must not use it again.
int ZLVO_bo_store(zo_user_branch_entity_s *bo, int *status) {
    BoCall c(bo, "ZLVO_bo_store", true);
    if (c.rc()) return c.rc();
    std::string why;
    int st = bo_check(c.bo(), c.model().ncols(), why);
    // Entered as a write, so a candidate has been refused already and never reaches the handover
    // below.
    NodeContext *nc = c.call() ? node_of(*c.call()) : nullptr;
    if (status) *status = nc && nc->store_allowed ? st : kBoAccepted;
    // From here on the library owns the entity, whatever the status.
    bo_unregister(bo);
    // The entity left bo_live just before this, so neither a later user call nor bo_drop_for can
    // reach it while the node holds it. In the other arm it is freed, and c must not be asked for
    // bo(), model() or fail() after that.
    if (nc && nc->store_allowed && st == kBoAccepted) {
        std::lock_guard<std::mutex> lk(nc->mu);
        nc->stored.emplace_back(bo);
    } else {
        delete bo;
    }
    return ZLVO_OK;
}

// Appends empty branches after the existing ones, whose indices do not change. Until each new
// branch has been given content, bo_check reports the entity as having an empty branch.
int ZLVO_bo_addbranches(zo_user_branch_entity_s *bo, int nbranches) {
    BoCall c(bo, "ZLVO_bo_addbranches", true);
    if (c.rc()) return c.rc();
    if (nbranches < 0) return c.fail(ZLVO_RC_INVALID, "negative number of branches %d", nbranches);
    const size_t have = c.bo().branches.size();
    // Comparing with the room left avoids adding two counts that could overflow. The unsigned
    // subtraction relies on have not being above the limit, which this test keeps true for
    // branches added here.
    if (size_t(nbranches) > size_t(ZLVO_MAXBRANCHES) - have)
        return c.fail(ZLVO_RC_INVALID,
                      "%d more branches would exceed the %d a branching object may hold "
                      "(it has %zu)",
                      nbranches, ZLVO_MAXBRANCHES, have);
    try {
        c.bo().branches.resize(have + size_t(nbranches));
    } catch (const std::bad_alloc &) {
        return c.fail(ZLVO_RC_NOMEM, "out of memory");
    }
    return ZLVO_OK;
}

int ZLVO_bo_getbranches(zo_user_branch_entity_s *bo, int *nbranches) {
    BoCall c(bo, "ZLVO_bo_getbranches", false);
    if (c.rc()) return c.rc();
    if (nbranches) *nbranches = int(c.bo().branches.size());
    return ZLVO_OK;
}

int ZLVO_bo_setpriority(zo_user_branch_entity_s *bo, int priority) {
    BoCall c(bo, "ZLVO_bo_setpriority", true);
    if (c.rc()) return c.rc();
    // Both ends are allowed, 0 and 1000; a new entity starts at 500.
    if (priority < kMinBoPriority || priority > kMaxBoPriority)
        return c.fail(ZLVO_RC_INVALID, "priority %d out of range %d..%d", priority,
                      kMinBoPriority, kMaxBoPriority);
    c.bo().priority = priority;
    return ZLVO_OK;
}

int ZLVO_bo_setpreferredbranch(zo_user_branch_entity_s *bo, int branch) {
    BoCall c(bo, "ZLVO_bo_setpreferredbranch", true);
    if (c.rc()) return c.rc();
    // The branch has to exist already, so branches are added before one is preferred. The entity
    // calls never remove a branch, so the index stays valid.
    if (c.branch(branch)) return c.rc();
    c.bo().preferred = branch;
    return ZLVO_OK;
}

int ZLVO_bo_getid(zo_user_branch_entity_s *bo, int *id) {
    BoCall c(bo, "ZLVO_bo_getid", false);
    if (c.rc()) return c.rc();
    if (id) *id = c.bo().id;
    return ZLVO_OK;
}

// Bounds are appended to those the branch already has; an earlier bound on the same column is not
// replaced.
int ZLVO_bo_addbounds_witharraysizes(zo_user_branch_entity_s *bo, int branch, int n,
                                     char *bndtype, int64_t bndtype_n, int *colind,
                                     int64_t colind_n, double *bndval, int64_t bndval_n) {
    BoCall c(bo, "ZLVO_bo_addbounds", true);
    if (c.rc()) return c.rc();
    if (c.branch(branch)) return c.rc();
    if (n < 0) return c.fail(ZLVO_RC_INVALID, "negative number of bounds %d", n);
    if (n == 0) return ZLVO_OK;
    if (!bndtype || !colind || !bndval || bndtype_n < n || colind_n < n || bndval_n < n)
        return c.fail(ZLVO_RC_INVALID, "bndtype, colind and bndval need %d entries", n);
    const int ncols = c.model().ncols();
    // Collected apart and inserted after the loop, so a bad entry leaves the branch as it was.
    std::vector<zo_user_branch_entity_s::Bound> add;
    for (int k = 0; k < n; ++k) {
        if (bndtype[k] != 'L' && bndtype[k] != 'U' && bndtype[k] != 'B')
            return c.fail(ZLVO_RC_INVALID, "bound %d: type '%c' (L, U or B)", k, bndtype[k]);
        if (colind[k] < 0 || colind[k] >= ncols)
            return c.fail(ZLVO_RC_RANGE, "bound %d: column %d out of range 0..%d", k, colind[k],
                          ncols - 1);
        // Infinite values pass; only NaN is refused.
        if (std::isnan(bndval[k])) return c.fail(ZLVO_RC_INVALID, "bound %d: NaN", k);
        add.push_back({bndtype[k], colind[k], bndval[k]});
    }
    auto &b = c.bo().branches[size_t(branch)].bounds;
    b.insert(b.end(), add.begin(), add.end());
    return ZLVO_OK;
}

int ZLVO_bo_getbounds_witharraysizes(zo_user_branch_entity_s *bo, int branch, int *n,
                                     int maxbounds, char *bndtype, int64_t bndtype_n, int *colind,
                                     int64_t colind_n, double *bndval, int64_t bndval_n) {
    BoCall c(bo, "ZLVO_bo_getbounds", false);
    if (c.rc()) return c.rc();
    if (c.branch(branch)) return c.rc();
    if (maxbounds < 0) return c.fail(ZLVO_RC_INVALID, "negative capacity %d", maxbounds);
    const auto &b = c.bo().branches[size_t(branch)].bounds;
    // Reports the full number of bounds, whatever maxbounds is, so a call with capacity 0 can be
    // used to size the arrays.
    if (n) *n = int(b.size());
    const int64_t cap = std::min<int64_t>(maxbounds, int64_t(b.size()));
    for (int64_t k = 0; k < cap; ++k) {
        // Each array is optional and limited by its own size, so a short or null one does not keep
        // the others from being filled.
        if (bndtype && k < bndtype_n) bndtype[k] = b[size_t(k)].type;
        if (colind && k < colind_n) colind[k] = b[size_t(k)].col;
        if (bndval && k < bndval_n) bndval[k] = b[size_t(k)].val;
    }
    return ZLVO_OK;
}

// Appends rows to a branch from start offsets into colind and rowcoef. As with bounds, all rows
// are checked before the first is added.
int ZLVO_bo_addrows_witharraysizes(zo_user_branch_entity_s *bo, int branch, int nrows, int ncoefs,
                                   char *rowtype, int64_t rowtype_n, double *rhs, int64_t rhs_n,
                                   int *start, int64_t start_n, int *colind, int64_t colind_n,
                                   double *rowcoef, int64_t rowcoef_n) {
    BoCall c(bo, "ZLVO_bo_addrows", true);
    if (c.rc()) return c.rc();
    if (c.branch(branch)) return c.rc();
    if (nrows < 0 || ncoefs < 0)
        return c.fail(ZLVO_RC_INVALID, "negative count (%d rows, %d coefficients)", nrows, ncoefs);
    if (nrows == 0) return ZLVO_OK;
    if (!rowtype || !rhs || !start || rowtype_n < nrows || rhs_n < nrows || start_n < nrows)
        return c.fail(ZLVO_RC_INVALID, "rowtype, rhs and start need %d entries", nrows);
    if (ncoefs > 0 && (!colind || !rowcoef || colind_n < ncoefs || rowcoef_n < ncoefs))
        return c.fail(ZLVO_RC_INVALID, "colind and rowcoef need %d entries", ncoefs);
    const int ncols = c.model().ncols();
    std::vector<zo_user_branch_entity_s::Row> add;
    for (int r = 0; r < nrows; ++r) {
        const char t = rowtype[r];
        if (t != 'L' && t != 'G' && t != 'E')
            return c.fail(ZLVO_RC_INVALID, "row %d: type '%c' (L, G or E)", r, t);
        // The last row ends at ncoefs and start needs only nrows entries. With 2 rows, start = {0,
        // 3} and ncoefs 5, row 0 takes 0..3 and row 1 takes 3..5; equal offsets give a row without
        // coefficients.
        const int b = start[r], e = r + 1 < nrows ? start[r + 1] : ncoefs;
        if (b < 0 || e < b || e > ncoefs)
            return c.fail(ZLVO_RC_INVALID, "row %d: coefficients %d..%d outside 0..%d", r, b, e,
                          ncoefs);
        if (std::isnan(rhs[r]))
            return c.fail(ZLVO_RC_INVALID, "row %d: right-hand side is NaN", r);
        zo_user_branch_entity_s::Row row{t, rhs[r], {}, {}};
        for (int q = b; q < e; ++q) {
            if (colind[q] < 0 || colind[q] >= ncols)
                return c.fail(ZLVO_RC_RANGE, "row %d: column %d out of range 0..%d", r, colind[q],
                              ncols - 1);
            if (!std::isfinite(rowcoef[q]))
                return c.fail(ZLVO_RC_INVALID, "row %d: coefficient of column %d is not finite", r,
                              colind[q]);
            row.idx.push_back(colind[q]);
            row.val.push_back(rowcoef[q]);
        }
        add.push_back(std::move(row));
    }
    auto &rows = c.bo().branches[size_t(branch)].rows;
    for (auto &r : add) rows.push_back(std::move(r));
    return ZLVO_OK;
}

int ZLVO_bo_getrows_witharraysizes(zo_user_branch_entity_s *bo, int branch, int *nrows,
                                   int maxrows, int *ncoefs, int maxcoefs, char *rowtype,
                                   int64_t rowtype_n, double *rhs, int64_t rhs_n, int *start,
                                   int64_t start_n, int *colind, int64_t colind_n,
                                   double *rowcoef, int64_t rowcoef_n) {
    BoCall c(bo, "ZLVO_bo_getrows", false);
    if (c.rc()) return c.rc();
    if (c.branch(branch)) return c.rc();
    if (maxrows < 0 || maxcoefs < 0)
        return c.fail(ZLVO_RC_INVALID, "negative capacity (%d rows, %d coefficients)", maxrows,
                      maxcoefs);
    const auto &rows = c.bo().branches[size_t(branch)].rows;
    // The totals cover all rows of the branch, not just those that fit, so they can size the
    // arrays for a second call.
    int total = 0;
    for (const auto &r : rows) total += int(r.idx.size());
    if (nrows) *nrows = int(rows.size());
    if (ncoefs) *ncoefs = total;
    int q = 0;
    for (int r = 0; r < int(rows.size()) && r < maxrows; ++r) {
        if (rowtype && r < rowtype_n) rowtype[r] = rows[size_t(r)].type;
        if (rhs && r < rhs_n) rhs[r] = rows[size_t(r)].rhs;
        // The offset is the true one even when coefficients were cut off. For rows of 2 and 3
        // coefficients and maxcoefs 3, start is {0, 2}, ncoefs is 5 and three coefficients are
        // written.
        if (start && r < start_n) start[r] = q;
        for (size_t k = 0; k < rows[size_t(r)].idx.size(); ++k, ++q) {
            // Skips the write but lets q go on counting, which later start entries depend on.
            if (q >= maxcoefs) continue;
            if (colind && q < colind_n) colind[q] = rows[size_t(r)].idx[k];
            if (rowcoef && q < rowcoef_n) rowcoef[q] = rows[size_t(r)].val[k];
        }
    }
    return ZLVO_OK;
}

// Pool cuts of the entity's problem imposed on a branch: each becomes a row of the branch (a
// copy, so that deleting the cut from the pool later leaves the branch as it was).
int ZLVO_bo_addcuts_witharraysizes(zo_user_branch_entity_s *bo, int branch, int n, PoolCut **cuts,
                                   int64_t cuts_n) {
    BoCall c(bo, "ZLVO_bo_addcuts", true);
    if (c.rc()) return c.rc();
    if (c.branch(branch)) return c.rc();
    if (n < 0) return c.fail(ZLVO_RC_INVALID, "negative number of cuts %d", n);
    if (n == 0) return ZLVO_OK;
    if (!cuts || cuts_n < n)
        return c.fail(ZLVO_RC_INVALID, "the cut list has %lld entries for %d cuts",
                      cuts ? (long long)cuts_n : 0LL, n);
    // Handles are looked up in the pool of the problem the entity was made on, so one from another
    // problem is not found.
    const CutPool &pool = c.bo().target->cutpool;
    const int ncols = c.model().ncols();
    std::vector<zo_user_branch_entity_s::Row> add;
    for (int k = 0; k < n; ++k) {
        const Cut *cut = pool.find(cuts[k]);
        if (!cut)
            return c.fail(ZLVO_RC_BADHANDLE,
                          "cut %d is not a cut of this problem's pool (null, deleted or foreign "
                          "handle)",
                          k);
        for (int j : cut->idx)
            if (j < 0 || j >= ncols)
                return c.fail(ZLVO_RC_RANGE, "cut %d: column %d out of range 0..%d", k, j,
                              ncols - 1);
        add.push_back({cut->sense, cut->rhs, cut->idx, cut->val});
    }
    auto &b = c.bo().branches[size_t(branch)];
    // Reached only when every handle was valid. A handle listed twice gives two rows, and ncuts
    // counts both, in step with the rows added.
    for (auto &r : add) b.rows.push_back(std::move(r));
    b.ncuts += n;
    return ZLVO_OK;
}

// Opens no BoCall, so the message can still be read when the entity's problem call would be
// refused, for example after its callback has returned; that refusal is itself recorded here.
int ZLVO_bo_getlasterror(zo_user_branch_entity_s *bo, int *code, char *buf, int size, int *len) {
    // Outputs are cleared before any check, so a caller that ignores the return code still reads
    // an empty message and code 0.
    if (buf && size > 0) buf[0] = '\0';
    if (code) *code = 0;
    if (len) *len = 0;
    if (!bo_known(bo)) return ZLVO_RC_BADHANDLE;
    if (size < 0) return ZLVO_RC_INVALID;
    bo->err.read(code, buf, size, len);
    return ZLVO_OK;
}

}  // extern "C"
