// The nonlinear store: terms of row formulas and SLP coefficients, their evaluation and
// their renumbering when the problem loses rows or columns.
#include "nonlinear/nl_store.h"

#include <algorithm>
#include <cstdio>

#include "model.h"
#include "zlvo.h"

namespace zlvo {
namespace nl {

// A null or empty formula adds nothing, and the return has to come before rows_[row], which
// creates the row. rows_ holds no row without terms, because empty() judges the store by rows_
// alone.
void NlStore::add_term(int row, int col, double factor, std::shared_ptr<const Formula> f) {
    if (!f || f->empty()) return;
    RowData &r = rows_[row];
    Terms &t = col == kNoColumn ? r.formula : r.coefs[col];
    t.push_back({factor, std::move(f)});
}

void NlStore::set_term(int row, int col, double factor, std::shared_ptr<const Formula> f) {
    // Deleting first means that a null or empty f leaves the entry absent. f holds its own
    // reference, so it survives even when the deleted term used the same formula.
    del_term(row, col);
    add_term(row, col, factor, std::move(f));
}

bool NlStore::del_term(int row, int col) {
    auto it = rows_.find(row);
    if (it == rows_.end()) return false;
    bool found;
    if (col == kNoColumn) {
        found = !it->second.formula.empty();
        it->second.formula.clear();
    } else {
        found = it->second.coefs.erase(col) > 0;
    }
    // Once its last entry is gone the row goes too, which keeps rows_ free of empty rows.
    if (it->second.empty()) rows_.erase(it);
    return found;
}

void NlStore::clear_formulas() {
    for (auto it = rows_.begin(); it != rows_.end();) {
        it->second.formula.clear();
        // erase() hands back the next iterator, so the loop must not advance it again. Rows that
        // still have coefficients stay.
        it = it->second.empty() ? rows_.erase(it) : std::next(it);
    }
}

void NlStore::clear_coefs() {
    rows_.clear();
}

// The pointer leads into rows_ and dangles once the entry is deleted, so use it before changing
// the store.
const Terms *NlStore::terms(int row, int col) const {
    auto it = rows_.find(row);
    if (it == rows_.end()) return nullptr;
    if (col == kNoColumn) return it->second.formula.empty() ? nullptr : &it->second.formula;
    auto c = it->second.coefs.find(col);
    return c == it->second.coefs.end() ? nullptr : &c->second;
}

// A single term {2.5, f} comes back as factor 2.5 and a copy of f, with no folding.
void NlStore::folded(const Terms &t, double &factor, Formula &f) const {
    if (t.size() == 1) {
        factor = t[0].factor;
        f = *t[0].f;
        return;
    }
    // The raw pointers borrow the formulas held by t and are needed only during the folded_sum
    // call.
    std::vector<std::pair<double, const Formula *>> parts;
    for (const Term &x : t) parts.push_back({x.factor, x.f.get()});
    factor = 1.0;
    f = folded_sum(parts);
}

// A single term is folded here as well, unlike in folded(), since there is no separate output for
// its factor.
Formula NlStore::row_formula(int row) const {
    const Terms *t = terms(row, kNoColumn);
    if (!t) return Formula();
    std::vector<std::pair<double, const Formula *>> parts;
    for (const Term &x : *t) parts.push_back({x.factor, x.f.get()});
    return folded_sum(parts);
}

int NlStore::n_formula_rows() const {
    int n = 0;
    for (const auto &r : rows_) n += !r.second.formula.empty();
    return n;
}

int NlStore::n_coef_rows() const {
    int n = 0;
    for (const auto &r : rows_) n += !r.second.coefs.empty();
    return n;
}

std::vector<std::pair<int, int>> NlStore::entries() const {
    std::vector<std::pair<int, int>> e;
    for (const auto &r : rows_) {
        if (!r.second.formula.empty()) e.push_back({r.first, kNoColumn});
        for (const auto &c : r.second.coefs) e.push_back({r.first, c.first});
    }
    return e;
}

// A row without nonlinear data has the value 0. With a formula term 2 * 3 and a coefficient term
// 0.5 * 4 on a column at 10, the result is 6 + 20 = 26. On failure value holds only the partial
// sum, and col_out is written in that case alone.
int NlStore::row_value(int row, const double *x, double &value, int &col_out, EvalScratch &s,
                       std::string &err) const {
    value = 0.0;
    auto it = rows_.find(row);
    if (it == rows_.end()) return ZLVO_OK;
    for (const Term &t : it->second.formula) {
        double v;
        if (int rc = evaluate(*t.f, x, ufuncs, v, s, err)) return col_out = kNoColumn, rc;
        value += t.factor * v;
    }
    for (const auto &c : it->second.coefs)
        for (const Term &t : c.second) {
            double v;
            if (int rc = evaluate(*t.f, x, ufuncs, v, s, err)) return col_out = c.first, rc;
            value += t.factor * v * x[c.first];
        }
    return ZLVO_OK;
}

// grad is appended to and not cleared here, so the caller decides what it starts from and merges
// repeated columns.
int NlStore::row_gradient(int row, const double *x, const EvalOptions &opt, double &value,
                          std::vector<std::pair<int, double>> &grad, int &col_out,
                          EvalScratch &s, std::string &err) const {
    value = 0.0;
    auto it = rows_.find(row);
    if (it == rows_.end()) return ZLVO_OK;
    for (const Term &t : it->second.formula) {
        double v;
        if (int rc = evaluate_gradient(*t.f, x, ufuncs, opt, t.factor, v, grad, s, err))
            return col_out = kNoColumn, rc;
        value += t.factor * v;
    }
    for (const auto &c : it->second.coefs)
        for (const Term &t : c.second) {
            double v, xc = x[c.first];
            // Product rule for factor * f(x) * x_c: the formula's own derivatives are scaled by
            // factor * x_c. With factor 2, f = x1 * x1, x1 = 5 and x_c = 3, the value is 150 and
            // the derivative by x1 is 2 * 3 * 10 = 60.
            if (int rc = evaluate_gradient(*t.f, x, ufuncs, opt, t.factor * xc, v, grad, s, err))
                return col_out = c.first, rc;
            value += t.factor * v * xc;
            // The other half of the product rule, the derivative by x_c itself: 2 * 25 = 50 in the
            // same example. It does not vanish when x_c is 0.
            grad.push_back({c.first, t.factor * v});
        }
    return ZLVO_OK;
}

// An absent entry gives 0 with ZLVO_OK. There is no col_out because the caller already named the
// column.
int NlStore::coef_value(int row, int col, const double *x, double &value, EvalScratch &s,
                        std::string &err) const {
    value = 0.0;
    const Terms *t = terms(row, col);
    if (!t) return ZLVO_OK;
    for (const Term &x1 : *t) {
        double v;
        if (int rc = evaluate(*x1.f, x, ufuncs, v, s, err)) return rc;
        value += x1.factor * v;
    }
    return ZLVO_OK;
}

// map[r] is the new index of row r, negative when the row is deleted. With {0, -1, 1} row 1 goes
// and row 2 becomes row 1. Indices beyond the map keep their number.
void NlStore::remap_rows(const std::vector<int> &map) {
    auto mapped = [&](int r) { return r >= 0 && size_t(r) < map.size() ? map[size_t(r)] : r; };
    std::map<int, RowData> rows;
    for (auto &r : rows_) {
        int nr = mapped(r.first);
        if (nr >= 0) rows[nr] = std::move(r.second);
    }
    rows_ = std::move(rows);
    std::map<int, RowSettings> rs;
    for (auto &r : rowset) {
        int nr = mapped(r.first);
        if (nr >= 0) rs[nr] = r.second;
    }
    rowset = std::move(rs);
    for (auto &v : vars)
        if (v.second.detrow >= 0) v.second.detrow = mapped(v.second.detrow);
    std::map<std::pair<int, int>, double> d;
    // The key is (column, row), so only its second half is renumbered here; remap_cols changes the
    // first half.
    for (const auto &e : dfs) {
        int nr = mapped(e.first.second);
        if (nr >= 0) d[{e.first.first, nr}] = e.second;
    }
    dfs = std::move(d);
    // The arrays of the iterate are indexed by the old numbering, so it is dropped instead of
    // renumbered.
    iterate = SlpIterate();
}

// Takes the same map as remap_cols and changes nothing, so a refusal leaves the store intact. The
// first formula found using a deleted column decides the message.
int NlStore::check_col_deletion(const std::vector<int> &map, std::string &err) const {
    auto gone = [&](int c) { return c >= 0 && size_t(c) < map.size() && map[size_t(c)] < 0; };
    for (const auto &r : rows_) {
        auto uses = [&](const Terms &t) {
            for (const Term &x : t)
                for (int c : x.f->cols)
                    if (gone(c)) return c;
            return -1;
        };
        int c = uses(r.second.formula);
        if (c >= 0) {
            err = "column " + std::to_string(c) + " is used in the nonlinear formula of row " +
                  std::to_string(r.first);
            return ZLVO_RC_NOTALLOWED;
        }
        for (const auto &k : r.second.coefs) {
            // Its formula is not checked either: columns 3 and 4 can be deleted together even if
            // the coefficient on column 4 uses column 3.
            if (gone(k.first)) continue;  // the coefficient goes with its column
            c = uses(k.second);
            if (c >= 0) {
                err = "column " + std::to_string(c) +
                      " is used in the formula of the nonlinear coefficient (row " +
                      std::to_string(r.first) + ", column " + std::to_string(k.first) + ")";
                return ZLVO_RC_NOTALLOWED;
            }
        }
    }
    return ZLVO_OK;
}

// Call this only after check_col_deletion has accepted the same map, because references to deleted
// columns are not tested again here.
void NlStore::remap_cols(const std::vector<int> &map) {
    auto mapped = [&](int c) { return c >= 0 && size_t(c) < map.size() ? map[size_t(c)] : c; };
    auto remap_terms = [&](Terms &t) {
        for (Term &x : t) {
            bool moves = false;
            for (int c : x.f->cols) moves = moves || mapped(c) != c;
            if (!moves) continue;
            // Formulas may be shared with another store through copy_from, so the renumbering is
            // done on a private copy. Formulas whose columns all keep their index stay shared.
            auto f = std::make_shared<Formula>(*x.f);
            remap_columns(*f, map);
            x.f = std::move(f);
        }
    };
    for (auto &r : rows_) {
        remap_terms(r.second.formula);
        std::map<int, Terms> coefs;
        for (auto &k : r.second.coefs) {
            int nc = mapped(k.first);
            // Skipped before remap_terms, as the formula of a dropped coefficient may itself refer
            // to deleted columns.
            if (nc < 0) continue;
            remap_terms(k.second);
            coefs[nc] = std::move(k.second);
        }
        r.second.coefs = std::move(coefs);
    }
    // A row whose only coefficients sat on deleted columns is empty by now and must leave rows_.
    for (auto it = rows_.begin(); it != rows_.end();)
        it = it->second.empty() ? rows_.erase(it) : std::next(it);
    std::map<int, VarData> v;
    for (auto &e : vars) {
        int nc = mapped(e.first);
        if (nc >= 0) v[nc] = e.second;
    }
    vars = std::move(v);
    std::map<std::pair<int, int>, double> d;
    for (const auto &e : dfs) {
        int nc = mapped(e.first.first);
        if (nc >= 0) d[{nc, e.first.second}] = e.second;
    }
    dfs = std::move(d);
    iterate = SlpIterate();
}

void NlStore::clear_data() {
    rows_.clear();
    vars.clear();
    dfs.clear();
    tolsets.clear();
    rowset.clear();
    iterate = SlpIterate();
    fix_penalties = false;
}

void NlStore::copy_from(const NlStore &src) {
    // Without this test a self-copy would kill and forget the very functions it is meant to keep.
    if (&src == this) return;
    // Has to run before ufuncs and owned are overwritten, while it is still known which functions
    // belong to this store.
    drop_user_functions();
    rows_ = src.rows_;
    vars = src.vars;
    dfs = src.dfs;
    tolsets = src.tolsets;
    rowset = src.rowset;
    iterate = SlpIterate();
    fix_penalties = src.fix_penalties;
    ufuncs = src.ufuncs;
    // All flags are 0, so dropping this store later does not kill functions that src registered.
    owned.assign(ufuncs.size(), 0);
}

// Functions taken over by copy_from are only forgotten, not killed. owned must be as long as
// ufuncs, since it is read at the same index.
void NlStore::drop_user_functions() {
    for (size_t k = 0; k < ufuncs.size(); ++k)
        if (owned[k] && ufuncs[k]) ufuncs[k]->kill();
    ufuncs.clear();
    owned.clear();
}

// The callbacks keep references to m and to the function table of s, so the result must not
// outlive either of them.
FormulaEnv formula_env(const Model &m, const NlStore &s) {
    FormulaEnv e;
    e.ncols = m.ncols();
    const UserFuncTable *uf = &s.ufuncs;
    // An index out of range or an empty slot gives -1, so it can be told from a function with 0
    // arguments.
    e.ufunc_nargs = [uf](int i) {
        return i >= 0 && size_t(i) < uf->size() && (*uf)[size_t(i)] ? (*uf)[size_t(i)]->nargs() : -1;
    };
    e.col_name = [&m](int i) { return m.name_of(kNameCols, i); };
    e.find_col = [&m](const std::string &n) { return m.find_name(kNameCols, n); };
    // The model keeps the names (ZLVOaddnames may rename a function after registration).
    e.ufunc_name = [&m, uf](int i) {
        // The model's name comes first; the name stored with the function serves only indices the
        // model does not count, and an empty string means neither has one.
        if (i >= 0 && i < m.nuserfuncs()) return m.name_of(kNameUserFuncs, i);
        return i >= 0 && size_t(i) < uf->size() && (*uf)[size_t(i)] ? (*uf)[size_t(i)]->name()
                                                                     : std::string();
    };
    e.find_ufunc = [&m](const std::string &n) { return m.find_name(kNameUserFuncs, n); };
    return e;
}

}  // namespace nl
}  // namespace zlvo
