// Values and gradients of compiled formulas; calls of user functions.
#include "nonlinear/eval.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <thread>

#include "text_format.h"
#include "zlvo.h"

namespace zlvo {
namespace nl {
namespace {

// Computes values and gradients of compiled formulas. A forward pass fills one scratch value per
// node in index order; for gradients a reverse pass carries adjoints from the last node back to
// the columns, and if some partial is not finite, evaluate_gradient discards it and takes finite
// differences of the whole formula. User functions run through UserFunc::call, which counts calls
// in flight so that kill can wait for them. This thread-local flag is how a user function reports
// failure: set_function_error raises it, and call clears it before the function runs and reads it
// afterwards.
thread_local bool tl_function_error = false;

// Factor 2/sqrt(pi) in the derivative of erf; erfc uses it negated.
constexpr double kTwoOverSqrtPi = 1.1283791670955126;
constexpr double kLn10 = 2.302585092994046;

// Sets the message and returns the code together, so a failing case is a single return statement.
int domain(std::string &err, const std::string &what) {
    err = what;
    return ZLVO_RC_FAIL;
}

// Segment of a piecewise-linear function for v: breakpoints (x[k], y[k]) with x
// non-decreasing. Right-continuous inside; at or beyond the last breakpoint the last
// segment, before the first the first one. Returns the value and the slope.
void pwl_eval(const double *x, const double *y, int n, double v, double &value, double &slope) {
    // One breakpoint has no segment, so the function is constant; the code below would read x[1].
    if (n == 1) {
        value = y[0], slope = 0.0;
        return;
    }
    // Slope of the first and last proper (non-vertical) segments.
    auto seg_slope = [&](int k) { return (y[k + 1] - y[k]) / (x[k + 1] - x[k]); };
    if (v >= x[n - 1]) {
        // Steps back over vertical segments, whose slope would divide by zero. If all breakpoints
        // share one x, k ends at -1 and the slope is 0.
        int k = n - 2;
        while (k >= 0 && x[k + 1] == x[k]) --k;
        slope = k >= 0 ? seg_slope(k) : 0.0;
        // With x = 0, 2 and y = 1, 5, the point v = 3 has slope 2 and value 5 + 2 * 1 = 7.
        value = y[n - 1] + slope * (v - x[n - 1]);
        return;
    }
    if (v < x[0]) {
        // Mirror case on the left: with x = 0, 0, 1 and y = 0, 1, 3, k moves to 1, the slope is 2,
        // and v = -1 gives 1 - 2 = -1.
        int k = 0;
        while (k < n - 1 && x[k + 1] == x[k]) ++k;
        slope = k < n - 1 ? seg_slope(k) : 0.0;
        // Extrapolates from the segment's own start (a leading step sits at x[0]).
        value = y[k] + slope * (v - x[k]);
        return;
    }
    // x[0] <= v < x[n-1]: the last k with x[k] <= v, then its proper segment.
    int k = int(std::upper_bound(x, x + n, v) - x) - 1;
    // At a step upper_bound selects the last breakpoint with that x, so the value after the jump
    // counts: x = 0, 1, 1, 2 and y = 0, 1, 3, 4 at v = 1 give k = 2, slope 1 and value 3.
    slope = seg_slope(k);  // x[k] <= v < x[k+1], so the segment is proper
    value = y[k] + slope * (v - x[k]);
}

// One evaluation at one point. It only keeps references, so the formula, point, scratch space and
// err must outlive it. A successful forward() has to come before value() and backward(), which
// read the node values it left in s_.val; a later forward() overwrites them.
class Evaluator {
  public:
    Evaluator(const Formula &f, const double *x, const UserFuncTable &uf, EvalScratch &s,
              std::string &err)
        : f_(f), x_(x), uf_(uf), s_(s), err_(err) {}

    // Forward pass. With partials, the user-function partial derivatives are stored in
    // s_.part (one slot per argument). ovcol >= 0 replaces x[ovcol] by ovval.
    int forward(bool partials, const EvalOptions &opt, int ovcol = -1, double ovval = 0.0) {
        size_t n = f_.nodes.size();
        // Old contents need no clearing: operands have lower indices than the nodes using them, so
        // each slot is written before it is read.
        s_.val.resize(n);
        if (partials) s_.part.assign(f_.args.size(), 0.0);
        for (size_t i = 0; i < n; ++i) {
            const Node &d = f_.nodes[i];
            double v = 0.0;
            switch (d.kind) {
                case NodeKind::Const:
                    v = d.value;
                    break;
                case NodeKind::Col:
                    // Column numbers are never negative, so the default ovcol of -1 replaces
                    // nothing. Overriding here leaves x untouched, which lets threads share the
                    // point.
                    v = d.col == ovcol ? ovval : x_[d.col];
                    break;
                case NodeKind::Neg:
                    v = -s_.val[size_t(d.a)];
                    break;
                case NodeKind::Binary:
                    if (int rc = binary(d, v)) return rc;
                    break;
                case NodeKind::Func:
                    if (int rc = func(d, v)) return rc;
                    break;
                case NodeKind::User:
                    if (int rc = user(d, partials, opt, v)) return rc;
                    break;
            }
            // Catches what the single cases let through, such as exp(1000) overflowing to
            // infinity. After a successful pass every stored value is finite.
            if (!std::isfinite(v)) return domain(err_, "the formula has no finite value here");
            s_.val[i] = v;
        }
        return ZLVO_OK;
    }

    // The root is compiled last, so its value is the last one.
    double value() const { return s_.val.empty() ? 0.0 : s_.val.back(); }

    // Reverse pass after forward(true): appends scale * gradient; false when some partial
    // derivative is not finite.
    bool backward(double scale, std::vector<std::pair<int, double>> &grad) {
        size_t n = f_.nodes.size();
        std::vector<double> &adj = s_.adj;
        adj.assign(n, 0.0);
        // Needs at least one node; evaluate_gradient returns early for an empty formula. Starting
        // from scale rather than 1 multiplies every derivative by it.
        adj[n - 1] = scale;
        const std::vector<double> &val = s_.val;
        bool finite = true;
        // Going down the indices visits a node after all its users, so its adjoint is complete
        // when it is passed on.
        for (size_t i = n; i-- > 0;) {
            const Node &d = f_.nodes[i];
            // Subtrees without columns cannot contribute to the gradient.
            if (!d.has_col) continue;
            double g = adj[i];
            switch (d.kind) {
                case NodeKind::Const:
                    break;
                case NodeKind::Col:
                    // Testing at the columns is enough: an infinite or NaN adjoint stays
                    // non-finite through the products and sums on its way down, since infinity
                    // times 0 is NaN.
                    if (!std::isfinite(g)) finite = false;
                    // Adds one entry per occurrence, not per column: x * x at x = 3 appends 3
                    // twice, and the caller has to sum them to 6.
                    grad.push_back({d.col, g});
                    break;
                case NodeKind::Neg:
                    adj[size_t(d.a)] -= g;
                    break;
                case NodeKind::Binary: {
                    double a = val[size_t(d.a)], b = val[size_t(d.b)];
                    bool ca = f_.nodes[size_t(d.a)].has_col, cb = f_.nodes[size_t(d.b)].has_col;
                    double da = 0.0, db = 0.0;
                    switch (d.code) {
                        case kOpAdd:
                            da = 1.0, db = 1.0;
                            break;
                        case kOpSub:
                            da = 1.0, db = -1.0;
                            break;
                        case kOpMul:
                            da = b, db = a;
                            break;
                        case kOpDiv:
                            // forward() has already refused b == 0. For a = 6 and b = 2 the
                            // partials are 0.5 and -1.5.
                            da = 1.0 / b, db = -a / (b * b);
                            break;
                        default:  // power
                            // With exponent 0 the power is constantly 1; the general formula would
                            // give 0 times infinity, a NaN, at a = 0.
                            if (ca) da = b == 0.0 ? 0.0 : b * std::pow(a, b - 1.0);
                            // The logarithm exists only for a positive base; for others the NaN
                            // makes evaluate_gradient switch to differences. For 2 ^ 3 the
                            // partials are da = 12 and db = 8 * log(2).
                            if (cb) db = a > 0.0 ? val[i] * std::log(a) : NAN;
                            break;
                    }
                    if (ca) adj[size_t(d.a)] += g * da;
                    if (cb) adj[size_t(d.b)] += g * db;
                    break;
                }
                case NodeKind::Func:
                    func_backward(d, g, val[i]);
                    break;
                case NodeKind::User:
                    // The partials were stored by user() during forward(true), in slots numbered
                    // like f_.args.
                    for (int k = 0; k < d.nargs; ++k) {
                        int a = f_.args[size_t(d.argbeg + k)];
                        if (f_.nodes[size_t(a)].has_col)
                            adj[size_t(a)] += g * s_.part[size_t(d.argbeg + k)];
                    }
                    break;
            }
        }
        return finite;
    }

  private:
    // Overflow in a sum, difference, product or quotient is left to the finiteness test in
    // forward().
    int binary(const Node &d, double &v) {
        double a = s_.val[size_t(d.a)], b = s_.val[size_t(d.b)];
        switch (d.code) {
            case kOpAdd:
                v = a + b;
                return ZLVO_OK;
            case kOpSub:
                v = a - b;
                return ZLVO_OK;
            case kOpMul:
                v = a * b;
                return ZLVO_OK;
            case kOpDiv:
                if (b == 0.0) return domain(err_, "division by zero");
                v = a / b;
                return ZLVO_OK;
            default:
                v = std::pow(a, b);
                // Catches a negative base with a fractional exponent (NaN) and 0 to a negative
                // power (infinity), while the operands are still at hand for the message.
                if (!std::isfinite(v))
                    return domain(err_, format("%g ^ %g is not defined", a, b));
                return ZLVO_OK;
        }
    }

    double arg(const Node &d, int k) const { return s_.val[size_t(f_.args[size_t(d.argbeg + k)])]; }

    int func(const Node &d, double &v) {
        // Reading argument 0 up front is valid because compilation refuses a built-in without
        // arguments.
        double a = arg(d, 0);
        switch (d.code) {
            case kFnLog10:
                // Zero is refused as well as negative values, since the logarithm there is minus
                // infinity.
                if (!(a > 0.0)) return domain(err_, format("log10 of %g", a));
                v = std::log10(a);
                return ZLVO_OK;
            case kFnLog:
                if (!(a > 0.0)) return domain(err_, format("log of %g", a));
                v = std::log(a);
                return ZLVO_OK;
            case kFnExp:
                v = std::exp(a);
                return ZLVO_OK;
            case kFnAbs:
                v = std::fabs(a);
                return ZLVO_OK;
            case kFnSqrt:
                // Zero is allowed here although the derivative is infinite there; func_backward
                // produces that infinity, which leads to the difference fallback.
                if (a < 0.0) return domain(err_, format("sqrt of %g", a));
                v = std::sqrt(a);
                return ZLVO_OK;
            case kFnSin:
                v = std::sin(a);
                return ZLVO_OK;
            case kFnCos:
                v = std::cos(a);
                return ZLVO_OK;
            case kFnTan:
                v = std::tan(a);
                return ZLVO_OK;
            case kFnAsin:
                if (a < -1.0 || a > 1.0) return domain(err_, format("asin of %g", a));
                v = std::asin(a);
                return ZLVO_OK;
            case kFnAcos:
                if (a < -1.0 || a > 1.0) return domain(err_, format("acos of %g", a));
                v = std::acos(a);
                return ZLVO_OK;
            case kFnAtan:
                v = std::atan(a);
                return ZLVO_OK;
            case kFnSign:
                v = a > 0.0 ? 1.0 : (a < 0.0 ? -1.0 : 0.0);
                return ZLVO_OK;
            case kFnErf:
                v = std::erf(a);
                return ZLVO_OK;
            case kFnErfc:
                v = std::erfc(a);
                return ZLVO_OK;
            case kFnMin:
            case kFnMax:
                v = arg(d, extreme(d));
                return ZLVO_OK;
            case kFnSum:
                v = 0.0;
                for (int k = 0; k < d.nargs; ++k) v += arg(d, k);
                return ZLVO_OK;
            case kFnProd:
                v = 1.0;
                for (int k = 0; k < d.nargs; ++k) v *= arg(d, k);
                return ZLVO_OK;
            case kFnPwl: {
                double slope;
                if (int rc = pwl(d, v, slope)) return rc;
                return ZLVO_OK;
            }
            default:
                return domain(err_, format("unknown function %d", d.code));
        }
    }

    // Index of the first argument attaining the minimum (min) or maximum (max).
    int extreme(const Node &d) const {
        // The strict comparison keeps the first of equal arguments: min(2, 1, 1) gives index 1.
        // func_backward calls this too, so the gradient goes to the argument that gave the value.
        int best = 0;
        for (int k = 1; k < d.nargs; ++k) {
            double a = arg(d, k), b = arg(d, best);
            if (d.code == kFnMin ? a < b : a > b) best = k;
        }
        return best;
    }

    int pwl(const Node &d, double &v, double &slope) {
        // Argument 0 is the variable, followed by x, y pairs: 5 arguments make 2 breakpoints. argd
        // holds the y values here.
        int npts = (d.nargs - 1) / 2;
        s_.argx.resize(size_t(npts));
        s_.argd.resize(size_t(npts));
        for (int k = 0; k < npts; ++k) {
            s_.argx[size_t(k)] = arg(d, 1 + 2 * k);
            s_.argd[size_t(k)] = arg(d, 2 + 2 * k);
            // Compilation checks the order only when all breakpoints are plain constants; computed
            // ones such as 1 + 1 are first known here.
            if (k > 0 && s_.argx[size_t(k)] < s_.argx[size_t(k - 1)])
                return domain(err_, "pwl breakpoints decrease in x");
        }
        pwl_eval(s_.argx.data(), s_.argd.data(), npts, arg(d, 0), v, slope);
        return ZLVO_OK;
    }

    // Passes the adjoint g of a built-in on to its arguments by the chain rule; v is the node's
    // value from the forward pass, which exp and sqrt reuse.
    void func_backward(const Node &d, double g, double v) {
        auto add = [&](int k, double p) {
            int a = f_.args[size_t(d.argbeg + k)];
            if (f_.nodes[size_t(a)].has_col) s_.adj[size_t(a)] += g * p;
        };
        double a = arg(d, 0);
        switch (d.code) {
            case kFnLog10:
                return add(0, 1.0 / (a * kLn10));
            case kFnLog:
                return add(0, 1.0 / a);
            case kFnExp:
                return add(0, v);
            case kFnAbs:
                // At the kink the slope is taken as 0, between the two one-sided slopes.
                return add(0, a > 0.0 ? 1.0 : (a < 0.0 ? -1.0 : 0.0));
            case kFnSqrt:
                // Since v is the root itself, a = 4 gives 0.5 / 2 = 0.25, and a = 0 gives
                // infinity.
                return add(0, 0.5 / v);
            case kFnSin:
                return add(0, std::cos(a));
            case kFnCos:
                return add(0, -std::sin(a));
            case kFnTan: {
                double c = std::cos(a);
                return add(0, 1.0 / (c * c));
            }
            case kFnAsin:
                // At a = 1 or -1 this divides by zero, and the infinity triggers the difference
                // fallback.
                return add(0, 1.0 / std::sqrt(1.0 - a * a));
            case kFnAcos:
                return add(0, -1.0 / std::sqrt(1.0 - a * a));
            case kFnAtan:
                return add(0, 1.0 / (1.0 + a * a));
            case kFnSign:
                return add(0, 0.0);
            case kFnErf:
                return add(0, kTwoOverSqrtPi * std::exp(-a * a));
            case kFnErfc:
                return add(0, -kTwoOverSqrtPi * std::exp(-a * a));
            case kFnMin:
            case kFnMax: {
                int best = extreme(d);
                for (int k = 0; k < d.nargs; ++k) add(k, k == best ? 1.0 : 0.0);
                return;
            }
            case kFnSum:
                for (int k = 0; k < d.nargs; ++k) add(k, 1.0);
                return;
            case kFnProd: {
                // Product of the other arguments, by prefix and suffix products.
                int n = d.nargs;
                std::vector<double> &pre = s_.argg;
                pre.assign(size_t(n) + 1, 1.0);
                for (int k = 0; k < n; ++k) pre[size_t(k) + 1] = pre[size_t(k)] * arg(d, k);
                double suf = 1.0;
                for (int k = n - 1; k >= 0; --k) {
                    // Dividing the whole product by each argument would fail at zeros. For 2, 0, 5
                    // the prefixes are 1, 2, 0, 0 and the partials come out as 0, 10 and 0.
                    add(k, pre[size_t(k)] * suf);
                    suf *= arg(d, k);
                }
                return;
            }
            case kFnPwl: {
                double value, slope;
                // The segment is found again because all pwl nodes share the same scratch arrays.
                // Only the variable gets a share, as breakpoints may not depend on columns.
                if (pwl(d, value, slope) == ZLVO_OK) add(0, slope);
                return;
            }
            default:
                return;
        }
    }

    // Calls a user function and, when partials are wanted, fills the node's slots of s_.part,
    // either with the function's own derivatives or with central differences.
    int user(const Node &d, bool partials, const EvalOptions &opt, double &v) {
        if (d.code < 0 || size_t(d.code) >= uf_.size() || !uf_[size_t(d.code)])
            return fail_dead(d.code);
        UserFunc &u = *uf_[size_t(d.code)];
        std::vector<double> x(size_t(d.nargs));
        for (int k = 0; k < d.nargs; ++k) x[size_t(k)] = arg(d, k);
        bool want = partials && d.has_col;
        if (want && u.functype() == kUserFuncDerivs && opt.user_derivatives) {
            std::vector<double> deltas(size_t(d.nargs)), derivs(size_t(d.nargs), 0.0);
            // A nonzero delta asks for the derivative in that argument and suggests a step; 0
            // marks arguments without columns, whose partial stays 0.
            for (int k = 0; k < d.nargs; ++k)
                deltas[size_t(k)] = f_.nodes[size_t(f_.args[size_t(d.argbeg + k)])].has_col
                                        ? fd_step(x[size_t(k)])
                                        : 0.0;
            if (int rc = u.call(x.data(), deltas.data(), &v, derivs.data(), err_)) return rc;
            for (int k = 0; k < d.nargs; ++k)
                s_.part[size_t(d.argbeg + k)] = deltas[size_t(k)] != 0.0 ? derivs[size_t(k)] : 0.0;
            return ZLVO_OK;
        }
        if (int rc = u.call(x.data(), nullptr, &v, nullptr, err_)) return rc;
        if (!want) return ZLVO_OK;
        // Costs two more calls per argument that depends on a column. Both points must succeed,
        // otherwise the whole evaluation fails.
        for (int k = 0; k < d.nargs; ++k) {
            if (!f_.nodes[size_t(f_.args[size_t(d.argbeg + k)])].has_col) continue;
            double xk = x[size_t(k)], h = fd_step(xk), up, down;
            x[size_t(k)] = xk + h;
            int rc = u.call(x.data(), nullptr, &up, nullptr, err_);
            x[size_t(k)] = xk - h;
            if (!rc) rc = u.call(x.data(), nullptr, &down, nullptr, err_);
            // Restored before the result is tested, so the next argument is varied around the
            // original point.
            x[size_t(k)] = xk;
            if (rc) return rc;
            s_.part[size_t(d.argbeg + k)] = (up - down) / (2.0 * h);
        }
        return ZLVO_OK;
    }

    int fail_dead(int index) {
        err_ = format("user function %d is not available", index);
        return ZLVO_RC_UNSUPPORTED;
    }

    // None of these are owned.
    const Formula &f_;
    const double *x_;
    const UserFuncTable &uf_;
    EvalScratch &s_;
    std::string &err_;
};

}  // namespace

void set_function_error() {
    tl_function_error = true;
}

int UserFunc::call(const double *x, const double *deltas, double *value, double *derivs,
                   std::string &err) {
    // Counting in before testing alive_ is essential. In the other order kill() could see no calls
    // in flight between the test and the count, and return while this call still goes on to run
    // the function.
    inflight_.fetch_add(1);
    if (!alive_.load()) {
        inflight_.fetch_sub(1);
        err = format("user function '%s' is no longer available (its problem was destroyed or "
                  "reloaded)",
                  name_.c_str());
        return ZLVO_RC_UNSUPPORTED;
    }
    // Drops a flag raised outside any call, which would otherwise count as this function's
    // failure.
    tl_function_error = false;
    bool failed;
    double v = 0.0;
    if (functype_ == kUserFuncValue) {
        v = reinterpret_cast<ZSLPuserfunc2>(fn_)(x, ctx_);
        failed = tl_function_error;
    } else {
        int rc = reinterpret_cast<ZSLPuserfunc5>(fn_)(x, deltas, &v, derivs, ctx_);
        failed = rc != 0 || tl_function_error;
        // Only derivatives that were asked for must be finite; the others may hold anything.
        if (!failed && derivs && deltas)
            for (int k = 0; k < nargs_; ++k)
                if (deltas[k] != 0.0 && !std::isfinite(derivs[k])) failed = true;
    }
    tl_function_error = false;
    inflight_.fetch_sub(1);
    // On failure *value is left as it was.
    if (failed || !std::isfinite(v)) {
        err = failed ? format("user function '%s' reported a failure", name_.c_str())
                     : format("user function '%s' returned a value that is not finite", name_.c_str());
        return ZLVO_RC_FAIL;
    }
    *value = v;
    return ZLVO_OK;
}

// Clearing alive_ first stops new calls, then the loop waits for running ones. It must not be
// called from inside the user function itself, whose own count would keep the loop waiting
// forever.
void UserFunc::kill() {
    alive_.store(false);
    while (inflight_.load() > 0) std::this_thread::yield();
}

double fd_step(double v) {
    // About the cube root of the machine precision, relative to the value's size.
    return 6.0554544523933395e-06 * std::max(1.0, std::fabs(v));
}

int evaluate(const Formula &f, const double *x, const UserFuncTable &uf, double &value,
             EvalScratch &s, std::string &err) {
    // An empty formula counts as 0 and does not read x.
    if (f.empty()) {
        value = 0.0;
        return ZLVO_OK;
    }
    Evaluator e(f, x, uf, s, err);
    if (int rc = e.forward(false, EvalOptions())) return rc;
    value = e.value();
    return ZLVO_OK;
}

int evaluate_gradient(const Formula &f, const double *x, const UserFuncTable &uf,
                      const EvalOptions &opt, double scale, double &value,
                      std::vector<std::pair<int, double>> &grad, EvalScratch &s,
                      std::string &err) {
    if (f.empty()) {
        value = 0.0;
        return ZLVO_OK;
    }
    Evaluator e(f, x, uf, s, err);
    if (int rc = e.forward(true, opt)) return rc;
    value = e.value();
    // grad may already hold entries of other formulas; the fallback cuts back to this mark and
    // removes only what backward() appended.
    size_t mark = grad.size();
    if (e.backward(scale, grad)) return ZLVO_OK;
    // Some exact partial derivative is not finite: differences of the whole formula, central
    // where both sides are defined, else one-sided.
    grad.resize(mark);
    for (int c : f.cols) {
        // The override moves all occurrences of the column together, so the difference is its
        // total derivative and each column gets one entry.
        double xc = x[c], h = fd_step(xc), up = 0.0, down = 0.0;
        bool has_up = e.forward(false, opt, c, xc + h) == ZLVO_OK;
        // Must be read before the next forward(), which overwrites the node values. For the same
        // reason the one-sided formulas use the saved value of the centre point.
        if (has_up) up = e.value();
        bool has_down = e.forward(false, opt, c, xc - h) == ZLVO_OK;
        if (has_down) down = e.value();
        double d;
        // For sqrt at 0 only the upper side exists, giving sqrt(h) / h, about 406 with the step at
        // 0.
        if (has_up && has_down) d = (up - down) / (2.0 * h);
        else if (has_up) d = (up - value) / h;
        else if (has_down) d = (value - down) / h;
        else return domain(err, format("the formula has no derivative in column %d here", c));
        if (!std::isfinite(d))
            return domain(err, format("the formula has no finite derivative in column %d here", c));
        grad.push_back({c, scale * d});
    }
    // A side that was not defined may have left its message in err although the gradient
    // succeeded.
    err.clear();
    return ZLVO_OK;
}

}  // namespace nl
}  // namespace zlvo
