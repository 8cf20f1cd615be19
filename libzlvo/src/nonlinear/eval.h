// Evaluation of compiled formulas: values and gradients, and the user functions they call.
//
// Gradients are exact (reverse mode over the nodes) for every built-in; user functions
// give their derivatives themselves (function type 5) or by central finite differences
// with the library's steps. Where an exact derivative is not finite (sqrt at 0, a kink
// of abs inside a power...) the whole formula falls back to central differences.
//
// Evaluation only reads the formula and the point, so any number of threads may evaluate
// the same formulas at once; each call uses its own scratch space.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "nonlinear/formula.h"

namespace zlvo {
namespace nl {

enum UserFuncType : int { kUserFuncValue = 2, kUserFuncDerivs = 5 };

// One registered user function. Registrations copied to another nonlinear problem share
// the entry; the problem that registered it kills it when it is destroyed or its model
// reloaded, after which the function is never called again (calls fail cleanly).
class UserFunc {
  public:
    UserFunc(std::string name, int functype, int nargs, void *fn, void *ctx)
        : name_(std::move(name)), functype_(functype), nargs_(nargs), fn_(fn), ctx_(ctx) {}
    const std::string &name() const { return name_; }
    int functype() const { return functype_; }
    int nargs() const { return nargs_; }
    bool alive() const { return alive_.load(); }
    // Values (and derivatives where deltas[i] != 0, when deltas is given). ZLVO_OK,
    // ZLVO_RC_FAIL when the function reports failure, ZLVO_RC_UNSUPPORTED when it is dead.
    int call(const double *x, const double *deltas, double *value, double *derivs,
             std::string &err);
    // Marks the entry dead and waits for calls in flight to return.
    void kill();

  private:
    std::string name_;
    int functype_, nargs_;
    void *fn_, *ctx_;
    std::atomic<bool> alive_{true};
    std::atomic<int> inflight_{0};
};
using UserFuncTable = std::vector<std::shared_ptr<UserFunc>>;

// The failure flag a type-2 user function raises on its own thread (ZSLPsetfunctionerror).
void set_function_error();

struct EvalOptions {
    // Function-type-5 user functions give their own derivatives (else finite differences).
    bool user_derivatives = true;
};

// Scratch space of one evaluation; reuse one per thread to avoid allocations.
struct EvalScratch {
    std::vector<double> val, adj, part, argx, argd, argg;
};

// Value of f at x (x has an entry for every column f refers to). ZLVO_OK, or a return
// code with err: ZLVO_RC_FAIL for domain errors and failed user functions,
// ZLVO_RC_UNSUPPORTED for a dead user function.
int evaluate(const Formula &f, const double *x, const UserFuncTable &uf, double &value,
             EvalScratch &s, std::string &err);
// Value and gradient: appends (column, scale * d f / d x_column) for every column f refers
// to (a column may appear more than once).
int evaluate_gradient(const Formula &f, const double *x, const UserFuncTable &uf,
                      const EvalOptions &opt, double scale, double &value,
                      std::vector<std::pair<int, double>> &grad, EvalScratch &s, std::string &err);

// Step of the central differences at a value v.
double fd_step(double v);

}  // namespace nl
}  // namespace zlvo
