// The nonlinear problem the SLP solver works on, and the solver's entry point.
//
// A nonlinear problem is the linear model of a problem (rows, bounds, linear objective 0,
// sense) plus nonlinear terms added to some rows and to the objective. The terms come from
// sources behind NlTerms: the quadratic rows and quadratic objective of the model store
// (quad_terms.h) and the formulas and SLP coefficients of the nonlinear store. The solver
// (slp_solver.cpp) sees only this view, so it is tested with hand-written terms too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/lp_engine.h"

namespace zlvo {

class Model;

// NLP statuses (attribute nlpstatus).
constexpr int kNlpUnstarted = 0, kNlpSolution = 1, kNlpGlobal = 2, kNlpLocallyInfeasible = 3,
              kNlpInfeasible = 4, kNlpUnbounded = 5, kNlpUnfinished = 6;
// Bit of attribute slpstate: a linearization has been constructed.
constexpr int kSlpStateConstructed = 1;

// Column given for a failure inside a row formula (not tied to one column).
constexpr int kNoColumn = -1000;
// The row index that stands for the objective in NlTerms.
constexpr int kObjectiveRow = -1;
// Row status bit: the row gets no penalty error vector (it is always enforced exactly).
constexpr int kRowNoPenalty = 0x800;

// Nonlinear parts of rows and of the objective. eval may be called concurrently from
// several threads (multistart) and must not change the object.
class NlTerms {
  public:
    virtual ~NlTerms() = default;
    // Rows with a nonlinear part (any order, no repeats).
    virtual std::vector<int> rows() const = 0;
    // True when the objective has a nonlinear part.
    virtual bool has_objective() const = 0;
    // Value of the nonlinear part of `row` (kObjectiveRow: the objective) at x and its
    // gradient as sparse entries (a column may appear more than once: entries add up).
    // with_grad false: value only. false when the evaluation failed; *failcol then names
    // the column of the failing term (kNoColumn for a row formula).
    virtual bool eval(int row, const double *x, bool with_grad, double &value,
                      std::vector<int> &idx, std::vector<double> &grad, int *failcol) const = 0;
    // Second derivatives of the nonlinear part of `row` at x where the terms have them in
    // closed form: entries (hi, hj, hv) appended, an entry with hi != hj standing for both
    // H_ij and H_ji, repeats adding up. false when they are not available (the solver then
    // differences gradients); nothing is appended then.
    virtual bool hessian(int row, const double *x, std::vector<int> &hi, std::vector<int> &hj,
                         std::vector<double> &hv) const {
        (void)row, (void)x, (void)hi, (void)hj, (void)hv;
        return false;
    }
};

// What the solver needs beyond the model and the terms; empty vectors take defaults.
struct NlpData {
    std::vector<int> rowstatus;    // per row: kRowNoPenalty bit (default 0)
    std::vector<double> rowweight;  // per row: penalty weight factor (default 1)
    std::vector<int> detrow;       // per column: determining row (-1 none)
    std::vector<double> start;     // per column: initial value (NaN: none)
    std::vector<double> stepbound;  // per column: initial step bound (<= 0: default)
    std::vector<double> lb, ub;    // per column: bounds replacing the model's (empty: none)
};

struct SlpOptions {
    int iterlimit = 100;
    double convtol = 1e-6;     // step / objective change of convergence (relative)
    // Largest stationarity residual |g - J'y - dj| over the columns off their bounds, relative
    // to the largest gradient entry (at least 1), of a point reported as a local optimum.
    double opttol = 1e-6;
    double stepbound = 1e3;    // default initial step bound
    double feastol = 1e-6;     // row violation accepted as feasible (relative to 1 + |rhs|)
    double timelimit = 0.0;    // seconds, <= 0 none
    // Curvature of the terms (from differences of their gradients) in the subproblems,
    // which are then convex QPs: fast local convergence where a solution is not a vertex.
    bool second_order = true;
    // Runs over more SLP variables than this start from least-squares multipliers (curvature
    // and penalty) and try a second-order correction of a rejected step; negative: never.
    int ipm_above = 500;
};

// Events of an SLP run: the library raises its callbacks from these. Return values follow
// the callbacks they stand for.
class SlpEvents {
  public:
    virtual ~SlpEvents() = default;
    // Polled between steps: true stops the run (status Stopped).
    virtual bool stop_requested() { return false; }
    virtual bool construct() { return false; }            // true: abort the run
    virtual bool iter_start() { return false; }           // true: stop
    virtual bool iter_end() { return false; }             // true: stop
    virtual bool pre_update(int &repeat) { (void)repeat; return false; }  // true: stop
    virtual int iter_var(int col) { (void)col; return 0; }  // >0 converged, <0 not, 0 decide
    virtual bool eval_error(int row, int col) { (void)row, (void)col; return false; }  // abort
    virtual bool cascade_start() { return false; }        // true: skip cascading
    virtual void cascade_var(int col) { (void)col; }
    virtual void cascade_var_fail(int col) { (void)col; }
    virtual void cascade_end() {}
    // A column with a determining row gets value `value`: true with *newvalue to replace it.
    virtual bool determined_col(int col, int detcol, double detval, double *newvalue, double lb,
                                double ub) {
        (void)col, (void)detcol, (void)detval, (void)newvalue, (void)lb, (void)ub;
        return false;
    }
    virtual void log(const std::string &line) { (void)line; }
    // Whether iter_var has listeners (it is raised per SLP variable only then).
    virtual bool wants_iter_var() { return false; }
};

enum class SlpStatus {
    Converged,           // a local solution: feasible, converged
    LocallyInfeasible,   // converged to a point that violates rows, and no step of the
                         // linearized rows reduces the violation there
    // Stopped short of a local solution: no step improves the merit function, yet the point
    // is neither shown stationary within the optimality tolerance nor locally infeasible.
    Stalled,
    Unbounded,           // a linearization is unbounded
    IterationLimit,
    TimeLimit,
    Stopped,             // interrupted or stopped by an event
    Aborted,             // an event asked to abort
    EvalFailed,          // the terms cannot be evaluated at the initial point
    LpFailed             // the LP engine failed
};

struct SlpResult {
    SlpStatus status = SlpStatus::LpFailed;
    bool feasible = false;  // x satisfies every row and bound within the tolerance
    std::vector<double> x;
    std::vector<double> activity;  // row values including the nonlinear parts
    std::vector<double> duals, djs;
    bool have_duals = false;
    double objval = 0.0;  // objective value at x (problem's sense, constant included)
    double maxviol = 0.0;
    int iterations = 0;
    int64_t lpiter = 0;
    int evalerr_row = 0, evalerr_col = 0;  // the failing term of EvalFailed
};

// Solves the nonlinear problem m + terms from its start (start values, clipped to the
// bounds; columns without one start at 0 or the bound nearest to it). lp is the LP engine
// of the run (its messages are switched off by the solver). Throws std::bad_alloc only.
void slp_solve(const Model &m, const std::vector<const NlTerms *> &terms, const NlpData &data,
               const SlpOptions &opt, LpEngine &lp, SlpEvents &ev, SlpResult &res);

// Value of every row (linear part plus terms) at x; false when a term fails (row, col).
bool nlp_row_values(const Model &m, const std::vector<const NlTerms *> &terms, const double *x,
                    std::vector<double> &act, double &obj, int *failrow, int *failcol);

}  // namespace zlvo
