// Irreducible infeasible subsystems of an LP or MIP (other entities relaxed).
//
// The initial infeasible subproblem is the support of a Farkas ray of the continuous
// relaxation (the sides of the rows the ray uses and the bounds of the columns it touches),
// or the whole set of finite sides, bounds and integralities when no ray is to be had. An
// IIS is found by a deletion filter: each item in turn is dropped and kept out if the rest
// stays infeasible; every item kept was needed when it was tested, and the set only shrinks
// afterwards, so the result is irreducible. The integrality of an integer column is an item
// like the others (a MIP infeasible only through it has it in its IIS), tested with MIP
// solves. Further IISs are independent of the earlier ones: every item of the sets found so
// far is dropped, and the filter runs on what is left if that is still infeasible.
#include <algorithm>
#include <cmath>

#include "analysis/analysis.h"
#include "solve/solver.h"

namespace zlvo {
namespace {

// Values of attribute iissolstatus.
constexpr int kIisFound = 0, kIisFeasible = 1, kIisError = 2, kIisInterrupted = 3;
// Modes of ZLVOiisfirst.
constexpr int kModeInitialOnly = 0;
// Multipliers below this are taken as zero when the ray's support is read.
constexpr double kRayZero = 1e-9;

bool interrupted(zo_prob_struct &p) {
    return p.interrupt_reason.load(std::memory_order_relaxed) != 0;
}

// A relaxation keeping exactly `items` hard.
Relaxation only(const Model &m, const std::vector<Item> &items) {
    Relaxation r(m, ItemState::Drop);
    for (const Item &it : items) r.at(it) = ItemState::Hard;
    return r;
}

// The support of a Farkas ray of the subsystem `items` (the sides of the rows the ray uses,
// the bounds of the columns it touches), when the engine gives one that certifies the
// infeasibility of that support; else `items` unchanged.
void reduce_by_ray(zo_prob_struct &p, std::vector<Item> &items) {
    const Model &m = p.model;
    std::string err;
    RelaxedRun run;
    run.want_ray = true;
    // The ray of the continuous relaxation: when that is infeasible already, its certificate
    // needs no integrality.
    if (run_relaxed(p, only(m, items), true, 0, 0.0, run, err) || run.ray.empty()) return;
    const std::vector<double> &y = run.ray;
    double scale = 0.0;
    for (double v : y) scale = std::max(scale, std::fabs(v));
    if (scale == 0.0) return;
    std::vector<double> ya(size_t(m.ncols()), 0.0);
    for (int i = 0; i < m.nrows(); ++i) {
        const double yi = y[size_t(i)];
        if (std::fabs(yi) <= kRayZero * scale) continue;
        const RowView a = m.rowlin[size_t(i)];
        for (size_t k = 0; k < a.idx.size(); ++k) ya[size_t(a.idx[k])] += yi * a.val[k];
    }
    double yamax = 0.0;
    for (double v : ya) yamax = std::max(yamax, std::fabs(v));
    std::vector<Item> support;
    for (const Item &it : items) {
        const bool keep = it.kind == ItemKind::Integral ? false
                          : is_row(it)
                              ? std::fabs(y[size_t(it.index)]) > kRayZero * scale
                              : std::fabs(ya[size_t(it.index)]) > kRayZero * std::max(yamax, scale);
        if (keep) support.push_back(it);
    }
    bool infeasible = false;
    if (feasibility(p, only(m, support), infeasible, err) || !infeasible) return;
    items.swap(support);
}

// Multipliers and infeasibility measures of a set: the elastic LP over its items.
void measure(zo_prob_struct &p, IisSet &s) {
    const Model &m = p.model;
    Relaxation r(m, ItemState::Drop);
    for (const Item &it : s.items)
        r.at(it) = it.kind == ItemKind::Integral ? ItemState::Hard : ItemState::Elastic;
    RelaxedRun run;
    std::string err;
    s.mult.assign(s.items.size(), 0.0);
    s.isol.assign(s.items.size(), -1);
    if (run_relaxed(p, r, !r.integral(), 0, 0.0, run, err) || run.status != EngineStatus::Optimal)
        return;
    s.suminf = run.objval;
    s.numinf = 0;
    for (double v : run.elastic)
        if (v > 1e-9) ++s.numinf;
    for (size_t k = 0; k < s.items.size(); ++k) {
        const Item &it = s.items[k];
        if (is_row(it)) {
            if (size_t(it.index) < run.dual.size()) s.mult[k] = run.dual[size_t(it.index)];
            continue;
        }
        for (size_t e = 0; e < run.elastic_items.size(); ++e)
            if (run.elastic_items[e] == it) s.mult[k] = run.bound_dual[e];
    }
}

// Deletion filter over `items` (known infeasible). 0, or an error code; status gets
// kIisInterrupted when a stop was asked for.
int filter(zo_prob_struct &p, std::vector<Item> &items, int &status, std::string &err) {
    const Model &m = p.model;
    std::vector<char> in(items.size(), 1);
    Relaxation r = only(m, items);
    for (size_t k = 0; k < items.size(); ++k) {
        if (interrupted(p)) return status = kIisInterrupted, ZLVO_OK;
        r.at(items[k]) = ItemState::Drop;
        bool infeasible = false;
        if (int rc = feasibility(p, r, infeasible, err)) return rc;
        if (infeasible) {
            in[k] = 0;
        } else {
            r.at(items[k]) = ItemState::Hard;
        }
    }
    std::vector<Item> kept;
    for (size_t k = 0; k < items.size(); ++k)
        if (in[k]) kept.push_back(items[k]);
    items.swap(kept);
    status = kIisFound;
    return ZLVO_OK;
}

// Sides and bounds that are in none of the sets found so far.
std::vector<Item> remaining(const Model &m, const IisResults &res) {
    std::vector<Item> out;
    for (const Item &it : finite_items(m)) {
        bool used = false;
        for (size_t s = 1; s < res.sets.size() && !used; ++s)
            used = std::find(res.sets[s].items.begin(), res.sets[s].items.end(), it) !=
                   res.sets[s].items.end();
        if (!used) out.push_back(it);
    }
    return out;
}

int finish(zo_prob_struct &p, int st, int *status) {
    p.results.iissolstatus = st;
    if (status) *status = st;
    return ZLVO_OK;
}

// One more set from what the earlier ones leave over.
int next_set(zo_prob_struct &p, int *status, std::string &err) {
    IisResults &res = *p.results.iis;
    if (res.exhausted) return finish(p, kIisFeasible, status);
    std::vector<Item> rest;
    if (res.sets.size() == 1) {
        rest = res.sets[0].items;  // the first set comes from the initial subproblem
    } else {
        rest = remaining(p.model, res);
        bool infeasible = false;
        if (int rc = feasibility(p, only(p.model, rest), infeasible, err)) return rc;
        if (!infeasible) {
            res.exhausted = true;
            return finish(p, kIisFeasible, status);
        }
        reduce_by_ray(p, rest);
    }
    int st = kIisError;
    if (int rc = filter(p, rest, st, err)) return rc;
    if (st != kIisFound) return finish(p, st, status);
    IisSet s;
    s.items = std::move(rest);
    measure(p, s);
    res.sets.push_back(std::move(s));
    return finish(p, kIisFound, status);
}

struct SolveScope {
    zo_prob_struct &p;
    SigintGuard sigint;
    QuietRuns quiet;
    explicit SolveScope(zo_prob_struct &pp) : p(pp), sigint(&pp.interrupt_reason), quiet(pp) {
        p.interrupt_reason.store(0);
    }
    ~SolveScope() { p.interrupt_reason.store(0); }
};

}  // namespace

int iis_first(zo_prob_struct &p, int mode, int *status, std::string &err) {
    if (mode < 0 || mode > 2) return failf(err, ZLVO_RC_INVALID, "mode %d is not 0, 1 or 2", mode);
    if (p.model.nqrows() > 0) return failf(err, ZLVO_RC_UNSUPPORTED, "quadratic rows are not analysed");
    SolveScope scope(p);
    p.results.iis.reset();
    std::vector<Item> all = finite_items(p.model), initial;
    bool infeasible = false;
    if (int rc = feasibility(p, only(p.model, all), infeasible, err)) return rc;
    if (!infeasible) {
        // A search that found the problem feasible: no set, and an empty initial subproblem.
        p.results.iis = std::make_shared<IisResults>();
        p.results.iis->sets.emplace_back();
        p.results.iis->exhausted = true;
        return finish(p, kIisFeasible, status);
    }
    initial = all;
    reduce_by_ray(p, initial);
    auto res = std::make_shared<IisResults>();
    IisSet s0;
    s0.items = initial;
    measure(p, s0);
    res->sets.push_back(std::move(s0));
    p.results.iis = res;
    if (mode == kModeInitialOnly) return finish(p, kIisFound, status);
    return next_set(p, status, err);
}

int iis_next(zo_prob_struct &p, int *status, std::string &err) {
    if (!p.results.iis || p.results.iis->sets.empty())
        return failf(err, ZLVO_RC_NOTAVAIL, "no infeasibility analysis has been started");
    SolveScope scope(p);
    return next_set(p, status, err);
}

int iis_all(zo_prob_struct &p, std::string &err) {
    const int64_t limit = p.params.ival[size_t(param_index(ZLVO_IISLIMIT))];
    int st = 0;
    if (int rc = iis_first(p, 1, &st, err)) return rc;
    SolveScope scope(p);
    while (st == kIisFound && int64_t(p.results.iis->sets.size()) - 1 < limit)
        if (int rc = next_set(p, &st, err)) return rc;
    // Every independent set found: the search ended without error.
    if (st == kIisFeasible && p.results.iis->sets.size() > 1) p.results.iissolstatus = kIisFound;
    return ZLVO_OK;
}

void iis_entries(const Model &m, const IisSet &s, std::vector<IisEntry> &rows,
                 std::vector<IisEntry> &cols) {
    rows.clear(), cols.clear();
    const size_t n = s.items.size();
    std::vector<char> done(n, 0);
    for (size_t k = 0; k < n; ++k) {
        if (done[k]) continue;
        const Item &it = s.items[k];
        // The other side (or bound) of the same row (column), when it is in the set too.
        if (it.kind == ItemKind::Integral) {
            cols.push_back({it.index, m.ctype[size_t(it.index)] == 'B' ? 'B' : 'I',
                            s.mult.empty() ? 0.0 : s.mult[k],
                            static_cast<signed char>(s.isol.empty() ? -1 : s.isol[k])});
            continue;
        }
        size_t other = n;
        for (size_t t = k + 1; t < n && other == n; ++t)
            if (s.items[t].index == it.index && is_row(s.items[t]) == is_row(it) &&
                s.items[t].kind != ItemKind::Integral)
                other = t;
        double lo, up;
        if (is_row(it))
            row_sides(m, it.index, lo, up);
        else
            col_bounds(m, it.index, lo, up);
        std::vector<IisEntry> &out = is_row(it) ? rows : cols;
        const signed char isol = s.isol.empty() ? -1 : s.isol[k];
        const double mult = s.mult.empty() ? 0.0 : s.mult[k];
        if (other != n && lo == up) {
            done[other] = 1;
            out.push_back({it.index, is_row(it) ? 'E' : 'F', mult, isol});
            continue;
        }
        const bool lower = it.kind == ItemKind::RowLo || it.kind == ItemKind::ColLb;
        const char code = is_row(it) ? (lower ? 'G' : 'L') : (lower ? 'L' : 'U');
        out.push_back({it.index, code, mult, isol});
    }
}

void iis_isolations(IisResults &res, int k) {
    IisSet &s = res.sets[size_t(k)];
    s.isol.assign(s.items.size(), 1);
    for (size_t t = 0; t < s.items.size(); ++t)
        for (size_t o = 1; o < res.sets.size(); ++o) {
            if (o == size_t(k)) continue;
            const auto &its = res.sets[o].items;
            if (std::find(its.begin(), its.end(), s.items[t]) != its.end()) s.isol[t] = 0;
        }
}

Model iis_submodel(const Model &m, const IisSet &s, std::vector<int> &rows,
                   std::vector<int> &cols) {
    Model sub = m;
    std::vector<char> rowin(size_t(m.nrows()), 0);
    std::vector<char> side[kItemKinds];
    side[int(ItemKind::Integral)].assign(size_t(m.ncols()), 0);
    side[int(ItemKind::ColLb)].assign(size_t(m.ncols()), 0);
    side[int(ItemKind::ColUb)].assign(size_t(m.ncols()), 0);
    side[int(ItemKind::RowLo)].assign(size_t(m.nrows()), 0);
    side[int(ItemKind::RowUp)].assign(size_t(m.nrows()), 0);
    for (const Item &it : s.items) {
        side[int(it.kind)][size_t(it.index)] = 1;
        if (is_row(it)) rowin[size_t(it.index)] = 1;
    }
    for (int j = 0; j < m.ncols(); ++j) {
        if (!side[int(ItemKind::ColLb)][size_t(j)]) sub.lb[size_t(j)] = -ZLVO_INFINITY;
        if (!side[int(ItemKind::ColUb)][size_t(j)]) sub.ub[size_t(j)] = ZLVO_INFINITY;
        if (!side[int(ItemKind::Integral)][size_t(j)]) sub.ctype[size_t(j)] = 'C';
    }
    rows.clear();
    std::vector<int> drop;
    for (int i = 0; i < m.nrows(); ++i) {
        if (!rowin[size_t(i)]) {
            drop.push_back(i);
            continue;
        }
        rows.push_back(i);
        double lo, up;
        row_sides(m, i, lo, up);
        const bool l = side[int(ItemKind::RowLo)][size_t(i)],
                   u = side[int(ItemKind::RowUp)][size_t(i)];
        if (l && u) continue;
        sub.rtype[size_t(i)] = l ? 'G' : 'L';
        sub.rhs[size_t(i)] = l ? lo : up;
    }
    std::string err;
    if (!drop.empty()) sub.del_rows(int(drop.size()), drop.data(), nullptr, err);
    cols.resize(size_t(m.ncols()));
    for (int j = 0; j < m.ncols(); ++j) cols[size_t(j)] = j;
    return sub;
}

}  // namespace zlvo
