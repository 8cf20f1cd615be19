// Reformulation of special ordered sets, indicator constraints and partially integer
// columns into binary columns and big-M rows (see reformulate.h).
//
//   SOS1 {x_1..x_k}: binaries z_j, lb_j z_j <= x_j <= ub_j z_j, sum z_j <= 1.
//   SOS2 {x_1..x_k} in the order of their reference values: binaries z_s for the k-1
//        segments (members s and s+1), member j bounded by ub_j (z_{j-1} + z_j) and
//        lb_j (z_{j-1} + z_j), sum z_s <= 1.
//   Indicator row a.x <= b enforced when column c is 1 (complement 1) or 0 (-1): the row
//        itself becomes free and a.x <= b + M (1 - c) (or + M c) holds it, M = max(a.x) - b
//        over the column bounds; >= rows alike with min(a.x); = and range rows both sides.
//   Partially integer x with limit L (integer below L, continuous from L up to ub):
//        binary d and integer y in [ceil(lb), floor(L)]; d = 0: x = y, d = 1: L <= x <= ub.
//        x - y <= (ub - lb) d, x - y >= -(ub - lb) d, x - (L - lb) d >= lb.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "reform/reformulate.h"

namespace zlvo {
namespace {

bool finite(double v) {
    return v > -ZLVO_INFINITY && v < ZLVO_INFINITY;
}

// Columns and rows to append, collected first (rows refer to the new columns) and added
// with the model's own members at the end.
class Appender {
  public:
    explicit Appender(Model &m) : m_(m), base_(m.ncols()) {}

    int add_col(double lb, double ub, char type) {
        lb_.push_back(lb), ub_.push_back(ub), type_.push_back(type);
        return base_ + int(lb_.size()) - 1;
    }
    void add_row(char type, double rhs, const std::vector<int> &idx,
                 const std::vector<double> &val) {
        rtype_.push_back(type), rhs_.push_back(rhs);
        start_.push_back(int64_t(idx_.size()));
        idx_.insert(idx_.end(), idx.begin(), idx.end());
        val_.insert(val_.end(), val.begin(), val.end());
    }

    int commit(std::string &err) {
        const int nc = int(lb_.size()), nr = int(rtype_.size());
        if (nc > 0) {
            if (int rc = m_.add_cols(nc, 0, nullptr, nullptr, nullptr, nullptr, lb_.data(),
                                     ub_.data(), false, err))
                return rc;
            for (int k = 0; k < nc; ++k) m_.ctype[size_t(base_ + k)] = type_[size_t(k)];
        }
        if (nr > 0)
            return m_.add_rows(nr, int64_t(idx_.size()), rtype_.data(), rhs_.data(), nullptr,
                               start_.data(), idx_.data(), val_.data(), false, err);
        return ZLVO_OK;
    }

  private:
    Model &m_;
    int base_;
    std::vector<double> lb_, ub_;
    std::vector<char> type_;
    std::vector<char> rtype_;
    std::vector<double> rhs_;
    std::vector<int64_t> start_;
    std::vector<int> idx_;
    std::vector<double> val_;
};

int needs_bounds(const Model &m, const std::string &what, int col, std::string &err) {
    err = format("%s requires finite bounds on column %d (%s)", what.c_str(), col,
                 m.name_of(kNameCols, col).c_str());
    return ZLVO_RC_UNSUPPORTED;
}

// x_col limited to [lb z, ub z] where z is the sum of the binaries in `zs`.
int link_member(const Model &m, Appender &a, int col, const std::vector<int> &zs,
                const std::string &what, std::string &err) {
    const double lb = m.lb[size_t(col)], ub = m.ub[size_t(col)];
    if ((ub > 0 && !finite(ub)) || (lb < 0 && !finite(lb))) return needs_bounds(m, what, col, err);
    std::vector<int> idx{col};
    std::vector<double> up{1.0}, lo{1.0};
    idx.insert(idx.end(), zs.begin(), zs.end());
    up.resize(idx.size(), -std::max(ub, 0.0));
    lo.resize(idx.size(), -std::min(lb, 0.0));
    a.add_row('L', 0.0, idx, up);  // x - ub z <= 0
    if (lb < 0) a.add_row('G', 0.0, idx, lo);  // x - lb z >= 0
    return ZLVO_OK;
}

int reform_set(const Model &m, int s, Appender &a, std::string &err) {
    const SosSet &set = m.sets[size_t(s)];
    const std::string what = format("set %d (%s)", s, m.name_of(kNameSets, s).c_str());
    // Members in the order of their reference values; a column named twice is one member.
    std::vector<size_t> order;
    std::vector<char> seen(size_t(m.ncols()), 0);
    for (size_t j = 0; j < set.cols.size(); ++j)
        if (!seen[size_t(set.cols[j])]) seen[size_t(set.cols[j])] = 1, order.push_back(j);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t x, size_t y) { return set.ref[x] < set.ref[y]; });
    const size_t k = order.size();
    std::vector<int> zs;
    if (set.type == '1') {
        if (k < 2) return ZLVO_OK;
        for (size_t j = 0; j < k; ++j) {
            int z = a.add_col(0.0, 1.0, 'B');
            zs.push_back(z);
            if (int rc = link_member(m, a, set.cols[order[j]], {z}, what, err)) return rc;
        }
    } else {
        if (k < 3) return ZLVO_OK;  // two neighbours may always be non-zero together
        for (size_t seg = 0; seg + 1 < k; ++seg) zs.push_back(a.add_col(0.0, 1.0, 'B'));
        for (size_t j = 0; j < k; ++j) {
            std::vector<int> near;
            if (j > 0) near.push_back(zs[j - 1]);
            if (j + 1 < k) near.push_back(zs[j]);
            if (int rc = link_member(m, a, set.cols[order[j]], near, what, err)) return rc;
        }
    }
    a.add_row('L', 1.0, zs, std::vector<double>(zs.size(), 1.0));
    return ZLVO_OK;
}

// Bounds of a.x over the column bounds: only the sides asked for must be finite.
int activity_bound(const Model &m, const RowView &row, bool upper, const std::string &what,
                   double *out, std::string &err) {
    double v = 0.0;
    for (size_t k = 0; k < row.idx.size(); ++k) {
        const int j = row.idx[k];
        const double c = row.val[k];
        if (c == 0.0) continue;
        const double b = (c > 0) == upper ? m.ub[size_t(j)] : m.lb[size_t(j)];
        if (!finite(b)) return needs_bounds(m, what, j, err);
        v += c * b;
    }
    *out = v;
    return ZLVO_OK;
}

int reform_indicator(Model &m, int r, bool relax, Appender &a, std::string &err) {
    const size_t k = size_t(r);
    const int col = m.inds[k].col, comp = m.inds[k].comp;
    const char type = m.rtype[k];
    const std::string what = format("indicator row %d (%s)", r, m.name_of(kNameRows, r).c_str());
    double hi = m.rhs[k], lo = m.rhs[k];
    bool le = false, ge = false;
    switch (type) {
        case 'L': le = true; break;
        case 'G': ge = true; break;
        case 'E': le = ge = true; break;
        case 'R': le = ge = true, lo = hi - m.rng[k]; break;
        default: break;
    }
    if (!relax && m.ctype[size_t(col)] != 'B') {
        // The indicator's column is a binary, whatever its type in the user's model.
        m.ctype[size_t(col)] = 'B';
        m.lb[size_t(col)] = std::max(0.0, m.lb[size_t(col)]);
        m.ub[size_t(col)] = std::min(1.0, m.ub[size_t(col)]);
    }
    // A copy: the rows added below may move the store.
    const RowView stored = m.rowlin[k];
    const size_t n = stored.idx.size();
    std::vector<int> idx;
    std::vector<double> val;
    idx.reserve(n + 1), val.reserve(n + 1);
    idx.assign(stored.idx.begin(), stored.idx.end());
    val.assign(stored.val.begin(), stored.val.end());
    idx.push_back(col);
    val.push_back(0.0);
    const RowView row{{idx.data(), n}, {val.data(), n}};
    // With comp 1 the row is relaxed by M (1 - c); with comp -1 by M c.
    if (le) {
        double amax = 0.0;
        if (int rc = activity_bound(m, row, true, what, &amax, err)) return rc;
        const double M = amax - hi;
        if (M > 0) {
            val.back() = comp == 1 ? M : -M;
            a.add_row('L', comp == 1 ? hi + M : hi, idx, val);
        }
    }
    if (ge) {
        double amin = 0.0;
        if (int rc = activity_bound(m, row, false, what, &amin, err)) return rc;
        const double M = lo - amin;
        if (M > 0) {
            val.back() = comp == 1 ? -M : M;
            a.add_row('G', comp == 1 ? lo - M : lo, idx, val);
        }
    }
    m.rtype[k] = 'N';  // kept in place (its activity and slack stay the user's)
    m.inds.erase(k);
    return ZLVO_OK;
}

int reform_partial(Model &m, int j, Appender &a, std::string &err) {
    const size_t k = size_t(j);
    const double lb = m.lb[k], ub = m.ub[k], L = m.limit[k];
    m.ctype[k] = 'C';
    if (L <= lb) return ZLVO_OK;  // wholly in the continuous range
    if (ub <= L) {               // wholly in the integer range
        m.ctype[k] = 'I';
        return ZLVO_OK;
    }
    if (!finite(lb) || !finite(ub))
        return needs_bounds(m, format("partially integer column %d", j), j, err);
    const double ylo = std::ceil(lb), yhi = std::floor(L);
    const double M = ub - lb;
    if (ylo > yhi) {
        // No integer value in [lb, L): x is continuous in [L, ub].
        m.lb[k] = L;
        return ZLVO_OK;
    }
    const int d = a.add_col(0.0, 1.0, 'B');
    const int y = a.add_col(ylo, yhi, 'I');
    a.add_row('L', 0.0, {j, y, d}, {1.0, -1.0, -M});
    a.add_row('G', 0.0, {j, y, d}, {1.0, -1.0, M});
    a.add_row('G', lb, {j, d}, {1.0, -(L - lb)});
    return ZLVO_OK;
}

}  // namespace

int reformulate_sets(Model &work, int user_ncols, int user_nrows, bool relax, std::string &err) {
    Appender a(work);
    for (int r = 0; r < user_nrows; ++r)
        if (work.inds[size_t(r)].comp != 0)
            if (int rc = reform_indicator(work, r, relax, a, err)) return rc;
    if (!relax) {
        for (int s = 0; s < work.nsets(); ++s)
            if (int rc = reform_set(work, s, a, err)) return rc;
        for (int j = 0; j < user_ncols; ++j)
            if (work.ctype[size_t(j)] == 'P')
                if (int rc = reform_partial(work, j, a, err)) return rc;
    }
    if (int rc = a.commit(err)) return rc;
    if (!relax) {
        std::vector<int> all(size_t(work.nsets()));
        std::iota(all.begin(), all.end(), 0);
        if (!all.empty())
            if (int rc = work.del_sets(int(all.size()), all.data(), err)) return rc;
    }
    return ZLVO_OK;
}

}  // namespace zlvo
