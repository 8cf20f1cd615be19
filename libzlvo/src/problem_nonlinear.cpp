// The nonlinear store seen from its problem: the solver's view (nl_model.h) and the hooks
// that keep the store in step with the model (nl_hooks.h).
#include <algorithm>
#include <mutex>
#include <utility>

#include "internal.h"
#include "nonlinear/nl_hooks.h"
#include "nonlinear/nl_model.h"

namespace zlvo {
namespace nl {

// Going through target lets callback handles find the store of the user's problem. The result is
// null when no nonlinear problem is attached, and callers have to allow for that.
NlStore *store_of(zo_prob_struct &p) {
    zo_prob_struct &t = *p.target;
    return t.slp ? &t.slp->nl : nullptr;
}

const NlStore *store_of(const zo_prob_struct &p) {
    const zo_prob_struct &t = *p.target;
    return t.slp ? &t.slp->nl : nullptr;
}

// An attached but empty store counts as having no nonlinear part.
bool has_nonlinear(const zo_prob_struct &p) {
    const NlStore *s = store_of(p);
    return s && !s->empty();
}

std::vector<int> nonlinear_rows(const zo_prob_struct &p) {
    std::vector<int> r;
    if (const NlStore *s = store_of(p))
        for (const auto &e : s->rows()) r.push_back(e.first);
    return r;
}

RowEvaluator::RowEvaluator(const zo_prob_struct &p, EvalOptions opt)
    : store_(store_of(p)), opt_(opt) {}

int RowEvaluator::value(int row, const double *x, double &v, EvalError &e) {
    // Without a store every row has a nonlinear part of 0 and the call succeeds.
    v = 0.0;
    if (!store_) return ZLVO_OK;
    int col = kNoColumn;
    e.code = store_->row_value(row, x, v, col, scratch_, e.text);
    // The place of the error is filled in only on failure; col stays kNoColumn unless the store
    // reports a column.
    if (e.code) e.row = row, e.col = col;
    return e.code;
}

int RowEvaluator::gradient(int row, const double *x, double &v, std::vector<int> &idx,
                           std::vector<double> &grad, EvalError &e) {
    v = 0.0;
    idx.clear();
    grad.clear();
    if (!store_) return ZLVO_OK;
    pairs_.clear();
    int col = kNoColumn;
    e.code = store_->row_gradient(row, x, opt_, v, pairs_, col, scratch_, e.text);
    // On failure idx and grad stay empty, so no partial gradient gets out.
    if (e.code) {
        e.row = row, e.col = col;
        return e.code;
    }
    // A column may occur in several pairs; sorting brings them together so that the loop can add
    // them up. Pairs (3, 1.5), (1, 2), (3, 0.5) give idx {1, 3} and grad {2, 2}.
    std::sort(pairs_.begin(), pairs_.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &pr : pairs_) {
        if (!idx.empty() && idx.back() == pr.first) {
            grad.back() += pr.second;
        } else {
            idx.push_back(pr.first);
            grad.push_back(pr.second);
        }
    }
    return ZLVO_OK;
}

void initial_point(const zo_prob_struct &p, std::vector<double> &x) {
    const Model &m = p.target->model;
    int n = m.ncols();
    x.assign(size_t(n), 0.0);
    const NlStore *s = store_of(p);
    for (int j = 0; j < n; ++j) {
        double lo = m.lb[size_t(j)], hi = m.ub[size_t(j)];
        // Picks the point of the bounds nearest to zero: bounds 2..5 give 2, -4..-1 give -1, and
        // -1..1 give 0.
        x[size_t(j)] = std::min(std::max(0.0, lo), hi);
    }
    if (!s) return;
    // A given initial value replaces the clamped one as it stands, even outside the bounds.
    for (const auto &v : s->vars)
        if (v.second.has_initvalue && v.first < n) x[size_t(v.first)] = v.second.initvalue;
}

void current_point(const zo_prob_struct &p, std::vector<double> &x) {
    const zo_prob_struct &t = *p.target;
    size_t n = size_t(t.model.ncols());
    const NlStore *s = store_of(p);
    // The size test rejects an iterate that no longer matches the column count; the solution below
    // is tested in the same way.
    if (s && s->iterate.valid && s->iterate.x.size() == n) {
        x = s->iterate.x;
        return;
    }
    if (t.results.solavail && t.results.x.size() == n) {
        x = t.results.x;
        return;
    }
    // Last resort: zeros, here not moved into the bounds as initial_point does, overlaid with the
    // given initial values.
    x.assign(n, 0.0);
    if (!s) return;
    for (const auto &v : s->vars)
        if (v.second.has_initvalue && size_t(v.first) < n) x[size_t(v.first)] = v.second.initvalue;
}

namespace {

// old -> new map of a deletion of idx[0..n) out of count; false when an index is out of
// range (the model's own member then refuses the call).
bool deletion_map(int n, const int *idx, int count, std::vector<int> &map) {
    if (n < 0 || (n > 0 && !idx)) return false;
    map.assign(size_t(count), 0);
    for (int k = 0; k < n; ++k) {
        if (idx[k] < 0 || idx[k] >= count) return false;
        // Marking instead of counting makes a repeated index harmless.
        map[size_t(idx[k])] = -1;
    }
    int next = 0;
    // Survivors are numbered in order: deleting 1 and 3 out of 5 gives 0, -1, 1, -1, 2.
    for (int &v : map) v = v < 0 ? -1 : next++;
    return true;
}

}  // namespace

int del_rows(zo_prob_struct &p, int n, const int *idx, std::string &err) {
    Model &m = p.model;
    std::vector<int> map;
    // The map needs the row count from before the deletion, so it is built first but applied only
    // once the model has accepted the call.
    bool mapped = p.slp && deletion_map(n, idx, m.nrows(), map);
    if (int rc = m.del_rows(n, idx, nullptr, err)) return rc;
    if (mapped) p.slp->nl.remap_rows(map);
    return ZLVO_OK;
}

int del_cols(zo_prob_struct &p, int n, const int *idx, std::string &err) {
    Model &m = p.model;
    std::vector<int> map;
    bool mapped = p.slp && deletion_map(n, idx, m.ncols(), map);
    // The store may refuse to lose a column, so it is asked while the model is still whole; a
    // refusal then leaves both unchanged.
    if (mapped)
        if (int rc = p.slp->nl.check_col_deletion(map, err)) return rc;
    if (int rc = m.del_cols(n, idx, nullptr, err)) return rc;
    if (mapped) p.slp->nl.remap_cols(map);
    return ZLVO_OK;
}

// Call this after the new model is in place, because it also clears the user function names held
// by that model.
void model_replaced(zo_prob_struct &p) {
    if (!p.slp) return;
    p.slp->nl.clear_data();
    p.slp->nl.drop_user_functions();
    p.model.set_userfunc_names({});
}

void install_read_model(zo_prob_struct &p, Model &&m, const NlStore &store,
                        std::vector<std::string> &&ufnames, bool has_nl) {
    std::lock_guard<std::mutex> swap(p.data_mu);
    p.model = std::move(m);
    // Has to stand between the move and copy_from: it empties the store, and run later it would
    // wipe the formulas just copied. With has_nl set, a nonlinear problem must already be
    // attached.
    model_replaced(p);
    if (has_nl) {
        p.slp->nl.copy_from(store);
        p.model.set_userfunc_names(std::move(ufnames));
    }
}

}  // namespace nl
}  // namespace zlvo
