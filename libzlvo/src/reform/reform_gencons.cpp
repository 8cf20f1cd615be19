// The solve-time pass that rewrites general constraints (max, min, and, or, abs) and
// piecewise-linear constraints of a working copy of the model into rows and columns the LP
// engine takes: binaries selecting the active argument or segment, with big-M values taken
// from finite column bounds. New columns and rows go after the user's, so that the solution
// of the user's columns and rows is read off the first entries.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "internal.h"
#include "model.h"

namespace zlvo {

int reformulate_gencons(Model &work, int user_ncols, int user_nrows, std::string &err);

namespace {

constexpr int kGenMax = 0, kGenMin = 1, kGenAnd = 2, kGenOr = 3, kGenAbs = 4;
constexpr double kInf = ZLVO_INFINITY;

// Rows and columns appended to the working model, collected first and added in two calls.
class Builder {
  public:
    explicit Builder(Model &m) : m_(m) {}

    // A new column; returns its index.
    int col(double lb, double ub, bool binary) {
        const int j = m_.ncols() + int(lb_.size());
        lb_.push_back(lb);
        ub_.push_back(ub);
        bin_.push_back(binary ? 1 : 0);
        return j;
    }
    // A row sum(coef * x) <type> rhs.
    void row(char type, double rhs, std::vector<std::pair<int, double>> terms) {
        type_.push_back(type);
        rhs_.push_back(rhs);
        start_.push_back(int64_t(ind_.size()));
        for (const auto &t : terms) {
            ind_.push_back(t.first);
            val_.push_back(t.second);
        }
    }
    int commit(std::string &err) {
        const int n = int(lb_.size());
        if (int rc = m_.add_cols(n, 0, nullptr, nullptr, nullptr, nullptr, lb_.data(), ub_.data(),
                                 false, err))
            return rc;
        std::vector<int> bins;
        for (int k = 0; k < n; ++k)
            if (bin_[size_t(k)]) bins.push_back(m_.ncols() - n + k);
        std::vector<char> types(bins.size(), 'B');
        if (int rc = m_.chg_coltype(int(bins.size()), bins.data(), types.data(), err)) return rc;
        return m_.add_rows(int(type_.size()), int64_t(ind_.size()), type_.data(), rhs_.data(),
                           nullptr, start_.data(), ind_.data(), val_.data(), false, err);
    }

  private:
    Model &m_;
    std::vector<double> lb_, ub_;
    std::vector<char> bin_;
    std::vector<char> type_;
    std::vector<double> rhs_;
    std::vector<int64_t> start_;
    std::vector<int> ind_;
    std::vector<double> val_;
};

bool finite(double v) {
    return v > -kInf && v < kInf;
}

int need_bounds(const Model &m, int j, int user_ncols, const char *what, std::string &err) {
    if (finite(m.lb[size_t(j)]) && finite(m.ub[size_t(j)])) return ZLVO_OK;
    return failf(err, ZLVO_RC_UNSUPPORTED,
                 "%s requires finite bounds on column %d (%s)", what, j,
                 j < user_ncols ? m.name_of(kNameCols, j).c_str() : "an internal column");
}

bool is_binary(const Model &m, int j) {
    const char t = m.ctype[size_t(j)];
    return (t == 'B' || t == 'I') && m.lb[size_t(j)] >= 0.0 && m.ub[size_t(j)] <= 1.0;
}

// y = max (sign 1) or min (sign -1) of columns and constants. In the max form: y >= each
// argument, and the binary of one argument holds y <= that argument. The min form is the
// same on negated values.
int max_min(const Model &m, Builder &b, const GenCon &g, int user_ncols, std::string &err) {
    const double s = g.type == kGenMax ? 1.0 : -1.0;
    const char *what = g.type == kGenMax ? "a maximum constraint" : "a minimum constraint";
    // Arguments in the max form: (column or -1, constant), values s*x.
    struct Arg {
        int col;
        double lo, up;  // bounds of s*argument
    };
    std::vector<Arg> args;
    for (int j : g.cols) {
        if (int rc = need_bounds(m, j, user_ncols, what, err)) return rc;
        double lo = m.lb[size_t(j)], up = m.ub[size_t(j)];
        args.push_back({j, s > 0 ? lo : -up, s > 0 ? up : -lo});
    }
    if (!g.vals.empty()) {
        double c = s * g.vals[0];
        for (double v : g.vals) c = std::max(c, s * v);
        args.push_back({-1, c, c});
    }
    double top = -kInf;
    for (const Arg &a : args) top = std::max(top, a.up);
    const int y = g.resultant;
    std::vector<std::pair<int, double>> pick;
    for (const Arg &a : args) {
        // s*y >= argument
        if (a.col >= 0)
            b.row('G', 0.0, {{y, s}, {a.col, -s}});
        else
            b.row('G', a.lo, {{y, s}});
        if (args.size() == 1) {
            // The only argument: s*y <= it.
            if (a.col >= 0)
                b.row('L', 0.0, {{y, s}, {a.col, -s}});
            else
                b.row('L', a.lo, {{y, s}});
            continue;
        }
        // s*y <= argument + M (1 - z), M = top - lowest value of the argument.
        const int z = b.col(0.0, 1.0, true);
        const double big = top - a.lo;
        pick.push_back({z, 1.0});
        if (a.col >= 0)
            b.row('L', big, {{y, s}, {a.col, -s}, {z, big}});
        else
            b.row('L', a.lo + big, {{y, s}, {z, big}});
    }
    if (args.size() > 1) b.row('E', 1.0, pick);
    return ZLVO_OK;
}

// y = and / or of binary columns.
int and_or(const Model &m, Builder &b, const GenCon &g, int user_ncols, std::string &err) {
    const char *what = g.type == kGenAnd ? "an and constraint" : "an or constraint";
    for (int j : g.cols)
        if (!is_binary(m, j))
            return failf(err, ZLVO_RC_UNSUPPORTED, "%s needs binary columns: column %d (%s) is not",
                         what, j, j < user_ncols ? m.name_of(kNameCols, j).c_str() : "internal");
    const int y = g.resultant;
    const double k = double(g.cols.size());
    std::vector<std::pair<int, double>> sum{{y, 1.0}};
    for (int j : g.cols) sum.push_back({j, -1.0});
    if (g.type == kGenAnd) {
        for (int j : g.cols) b.row('L', 0.0, {{y, 1.0}, {j, -1.0}});  // y <= x
        b.row('G', 1.0 - k, sum);                                     // y >= sum x - (k - 1)
        b.row('G', 0.0, {{y, 1.0}});
    } else {
        for (int j : g.cols) b.row('G', 0.0, {{y, 1.0}, {j, -1.0}});  // y >= x
        b.row('L', 0.0, sum);                                         // y <= sum x
        b.row('L', 1.0, {{y, 1.0}});
    }
    return ZLVO_OK;
}

// y = |x|: y >= x, y >= -x; a binary z (1: x >= 0) closes the side that is not active.
int absval(const Model &m, Builder &b, const GenCon &g, int user_ncols, std::string &err) {
    const int x = g.cols[0], y = g.resultant;
    if (int rc = need_bounds(m, x, user_ncols, "an absolute-value constraint", err)) return rc;
    const double lo = m.lb[size_t(x)], up = m.ub[size_t(x)];
    if (lo >= 0.0) {
        b.row('E', 0.0, {{y, 1.0}, {x, -1.0}});
        return ZLVO_OK;
    }
    if (up <= 0.0) {
        b.row('E', 0.0, {{y, 1.0}, {x, 1.0}});
        return ZLVO_OK;
    }
    const int z = b.col(0.0, 1.0, true);
    b.row('G', 0.0, {{y, 1.0}, {x, -1.0}});
    b.row('G', 0.0, {{y, 1.0}, {x, 1.0}});
    b.row('L', -2.0 * lo, {{y, 1.0}, {x, -1.0}, {z, -2.0 * lo}});  // z = 1: y <= x
    b.row('L', 0.0, {{y, 1.0}, {x, 1.0}, {z, -2.0 * up}});         // z = 0: y <= -x
    return ZLVO_OK;
}

// Slope of the first (from_end: last) segment of distinct x values; 0 when there is none.
double end_slope(const PwlCon &c, bool from_end) {
    const size_t n = c.x.size();
    for (size_t k = 0; k + 1 < n; ++k) {
        size_t i = from_end ? n - 2 - k : k;
        if (c.x[i + 1] > c.x[i]) return (c.y[i + 1] - c.y[i]) / (c.x[i + 1] - c.x[i]);
    }
    return 0.0;
}

// y = f(x): x and y are convex combinations of two neighbouring breakpoints, the segment
// chosen by binaries. Beyond the breakpoints f continues along its first and last segments
// up to the bounds of x.
int pwl(const Model &m, Builder &b, const PwlCon &c, int user_ncols, std::string &err) {
    const int x = c.col, y = c.resultant;
    std::vector<double> px = c.x, py = c.y;
    const double lo = m.lb[size_t(x)], up = m.ub[size_t(x)];
    if (lo < px.front()) {
        if (int rc = need_bounds(m, x, user_ncols, "a piecewise-linear constraint", err)) return rc;
        px.insert(px.begin(), lo);
        py.insert(py.begin(), c.y.front() - end_slope(c, false) * (c.x.front() - lo));
    }
    if (up > px.back()) {
        if (int rc = need_bounds(m, x, user_ncols, "a piecewise-linear constraint", err)) return rc;
        px.push_back(up);
        py.push_back(c.y.back() + end_slope(c, true) * (up - c.x.back()));
    }
    const size_t n = px.size();
    std::vector<int> lam(n), seg(n > 1 ? n - 1 : 0);
    for (size_t i = 0; i < n; ++i) lam[i] = b.col(0.0, 1.0, false);
    for (size_t s = 0; s + 1 < n; ++s) seg[s] = b.col(0.0, 1.0, true);
    std::vector<std::pair<int, double>> one, xs{{x, -1.0}}, ys{{y, -1.0}}, pick;
    for (size_t i = 0; i < n; ++i) {
        one.push_back({lam[i], 1.0});
        xs.push_back({lam[i], px[i]});
        ys.push_back({lam[i], py[i]});
    }
    b.row('E', 1.0, one);
    b.row('E', 0.0, xs);
    b.row('E', 0.0, ys);
    if (n < 2) return ZLVO_OK;
    for (size_t s = 0; s + 1 < n; ++s) pick.push_back({seg[s], 1.0});
    b.row('E', 1.0, pick);
    // A breakpoint's weight needs one of its two segments.
    for (size_t i = 0; i < n; ++i) {
        std::vector<std::pair<int, double>> t{{lam[i], 1.0}};
        if (i > 0) t.push_back({seg[i - 1], -1.0});
        if (i + 1 < n) t.push_back({seg[i], -1.0});
        b.row('L', 0.0, t);
    }
    return ZLVO_OK;
}

}  // namespace

int reformulate_gencons(Model &work, int user_ncols, int user_nrows, std::string &err) {
    (void)user_nrows;  // the new rows go after every row already there
    if (work.gencons.empty() && work.pwls.empty()) return ZLVO_OK;
    Builder b(work);
    for (const GenCon &g : work.gencons) {
        int rc = ZLVO_OK;
        switch (g.type) {
            case kGenMax:
            case kGenMin:
                rc = max_min(work, b, g, user_ncols, err);
                break;
            case kGenAnd:
            case kGenOr:
                rc = and_or(work, b, g, user_ncols, err);
                break;
            case kGenAbs:
                rc = absval(work, b, g, user_ncols, err);
                break;
            default:
                rc = failf(err, ZLVO_RC_INVALID, "unknown general constraint type %d", g.type);
        }
        if (rc) return rc;
    }
    for (const PwlCon &c : work.pwls)
        if (int rc = pwl(work, b, c, user_ncols, err)) return rc;
    if (int rc = b.commit(err)) return rc;
    work.gencons.clear();
    work.pwls.clear();
    work.names[kNameGenCons].clear();
    work.names[kNamePwl].clear();
    return ZLVO_OK;
}

}  // namespace zlvo
