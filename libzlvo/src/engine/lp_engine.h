// The LP engine seam: what the solve orchestration (solve/) and the file code ask of
// the engine that solves continuous and mixed-integer relaxations.
//
// One implementation exists today, over HiGHS (engine/highs/); only that folder
// includes HiGHS's headers. The interface is per operation (load a model, change
// the objective, run, read the results), never per element, so the virtual calls
// cost nothing next to the work behind them.
//
// An engine instance lives for one library call, bound to one problem: its options
// come from the problem's controls when it is made, its log is re-emitted as the
// problem's messages, and it stops a run when the problem's interrupt flag is set
// (ZLVOinterrupt, the SIGINT guard), so there is no separate interrupt member.
// Everything runs while the caller holds the problem's call slot.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <cmath>
#include <vector>

struct zo_prob_struct;

namespace zlvo {

class Model;

// Outcome of a run in engine-neutral terms (solve/ maps it to the library statuses).
enum class EngineStatus {
    NotSet,  // nothing solved (the run failed before solving)
    Optimal,
    Empty,  // the model has nothing to solve: optimal
    Infeasible,
    Unbounded,
    UnboundedOrInfeasible,
    ObjectiveBound,  // stopped at the objective bound (cut-off)
    ObjectiveTarget,
    TimeLimit,
    IterationLimit,
    SolutionLimit,
    Interrupted,  // the problem's interrupt flag stopped it
    Failed        // solver error or unknown outcome
};

// LP algorithm of the next run.
enum class Algorithm : char { Automatic = 0, Barrier = 'b', Primal = 'p', Dual = 'd' };

// What one run reports.
struct RunReport {
    bool error = false;  // the engine reported an error for the run
    EngineStatus status = EngineStatus::NotSet;
    bool primal_feasible = false;  // a feasible primal solution is available
    bool dual_feasible = false;    // a feasible dual solution is available
    int64_t simplexiter = 0, bariter = 0, nodes = 0;
    double objval = 0.0;      // engine objective value (0 without a primal solution)
    double dual_bound = 0.0;  // MIP dual bound
};

class LpEngine {
  public:
    virtual ~LpEngine() = default;

    // ---- model ----
    // Loads the model (objective 0's constraints, bounds and column types; relax drops
    // integrality and sets) with the given linear objective and constant. The
    // objective-0 Hessian enters scaled by qscale; qscale == 0 loads none. 0, or an
    // error code with err (ZLVO_RC_UNSUPPORTED when the engine refuses the model).
    virtual int load(const Model &m, bool relax, const std::vector<double> &cost, double constant,
                     double qscale, std::string &err) = 0;
    // Replaces the linear objective and constant; with_hessian also replaces the
    // Hessian by objective 0's, scaled by qscale.
    virtual void set_objective(const std::vector<double> &cost, double constant, bool with_hessian,
                               double qscale) = 0;
    // Appends a row lo <= sum val[k] x[idx[k]] <= up (+-HUGE_VAL: free side).
    virtual void add_row(double lo, double up, const std::vector<int> &idx,
                         const std::vector<double> &val) = 0;

    // ---- running ----
    virtual void set_algorithm(Algorithm alg) = 0;
    virtual void set_presolve(bool on) = 0;
    // Switches the engine's log off (or back on) for the next runs: solvers that run many
    // small LPs report their own progress instead.
    virtual void set_output(bool on) { (void)on; }
    // Many short runs follow (the node LPs of a tree search): the engine may settle once what
    // it would otherwise work out again at every run.
    virtual void expect_many_runs() {}
    // Takes the problem's controls again for the next runs (a level of a multi-objective
    // solve whose objectives set controls of their own).
    virtual void reconfigure(const zo_prob_struct &p) { (void)p; }
    virtual RunReport run() = 0;

    // ---- results of the last run ----
    // Values over the engine's columns and rows (the model's rows first, then any
    // rows added since): x and reduced costs, row activities and duals.
    virtual void solution(std::vector<double> &x, std::vector<double> &dj,
                          std::vector<double> &activity, std::vector<double> &dual) = 0;
    // Basis in the engine's own codes (kept opaque by the caller); false when the
    // engine holds no valid basis.
    virtual bool basis(std::vector<int> &colstat, std::vector<int> &rowstat) = 0;
    // Warm start from a basis this engine handed out earlier.
    virtual void set_basis(const std::vector<int> &colstat, const std::vector<int> &rowstat) = 0;

    // ---- files ----
    // Writes the model with the given column and row names (probname when not empty)
    // in the format the extension of path selects (.mps / .lp). ZLVO_OK;
    // ZLVO_RC_UNSUPPORTED with err when the engine refuses the model; ZLVO_RC_FILE with
    // err when it refuses a name, with err empty when it cannot write the file.
    virtual int write_model(const Model &m, const std::vector<std::string> &colnames,
                            const std::vector<std::string> &rownames, const std::string &probname,
                            const std::string &path, std::string &err) = 0;

    // Emits any log text still buffered as the problem's messages.
    virtual void flush_log() = 0;

    // ---- analysis of the last run (ranging, basis solves, rays) ----
    // An engine without them answers false (the analysis then reports them unavailable).
    // Basic variables by basis position: column j as j, the logical of row i as -i-1. The
    // basis matrix B holds, at each position, the column of [A I] of that variable. false
    // when the engine holds no factored basis.
    virtual bool basic_variables(std::vector<int> &basic) {
        (void)basic;
        return false;
    }
    // vec <- B^-1 vec (transpose: B^-T vec), vec of one entry per row; false without a basis.
    virtual bool basis_solve(std::vector<double> &vec, bool transpose) {
        (void)vec, (void)transpose;
        return false;
    }
    // Ranges keeping the basis of the last optimal run optimal (costs) or feasible (bounds).
    // For a column at a bound (or a row at a side), the bound ranges concern that bound.
    struct Ranging {
        std::vector<double> cost_dn, cost_up, colbound_dn, colbound_up, rowbound_dn, rowbound_up;
    };
    virtual bool ranging(Ranging &r) {
        (void)r;
        return false;
    }
    // Farkas ray of an infeasible run (one entry per row) and primal ray of an unbounded run
    // (one per column); false when the engine has none.
    virtual bool dual_ray(std::vector<double> &ray) {
        (void)ray;
        return false;
    }
    virtual bool primal_ray(std::vector<double> &ray) {
        (void)ray;
        return false;
    }
    // Simplex iteration limit of the next runs (negative: none).
    virtual void set_iteration_limit(int64_t limit) { (void)limit; }
    // Iteration limit of the engine's QP solver for the next runs (< 0: none).
    virtual void set_qp_iteration_limit(int64_t limit) { (void)limit; }
    // Seconds the next run may take at most (its own deadline, on top of the solve's time
    // limit; <= 0: only the solve's limit).
    virtual void set_run_time_limit(double seconds) { (void)seconds; }
    // The engine's basis with a nonbasic variable (enter) made basic and a basic one (leave)
    // made nonbasic at the side given, both in the convention of basic_variables, in the
    // engine's codes for set_basis; false without a basis.
    enum class NonbasicAt { Lower, Upper, Zero };
    virtual bool exchanged_basis(int enter, int leave, NonbasicAt at, std::vector<int> &colstat,
                                 std::vector<int> &rowstat) {
        (void)enter, (void)leave, (void)at, (void)colstat, (void)rowstat;
        return false;
    }

    // ---- MIP start ----
    // A start solution for the next MIP run: values of the columns cols (all columns in
    // order when cols is empty). The engine completes a partial one. false when it refuses it.
    virtual bool set_start(const std::vector<int> &cols, const std::vector<double> &vals) {
        (void)cols, (void)vals;
        return false;
    }
    // What a completion of a partial start found.
    enum class Completion {
        Found,       // a point of m extends the start (and is the engine's start now)
        Infeasible,  // proven: no point of m extends the start
        NotFound     // neither within the run's limits (nodes, time, interrupt)
    };
    // Completes a partial start of the MIP m: the columns cols fixed at vals (integer columns at
    // the nearest integer), the others from a bounded run of the engine's own MIP solver with
    // the costs cost + constant (m's sense) that raises no event of the problem but stops at
    // its interrupt. Found: the point found is the start of this engine's next MIP run (m is
    // the model it holds); NotFound also when the engine refuses that point. The run's time
    // comes off the time limit of this engine's next runs; the loaded model is left alone.
    virtual Completion complete_start(const Model &m, const std::vector<double> &cost,
                                      double constant, const std::vector<int> &cols,
                                      const std::vector<double> &vals) {
        (void)m, (void)cost, (void)constant, (void)cols, (void)vals;
        return Completion::NotFound;
    }

    // ---- node engine: changes between the LP solves of a tree search ----
    // Replaces the bounds of every column (+-1e20 and beyond: infinite).
    virtual void set_col_bounds(const std::vector<double> &lo, const std::vector<double> &up) = 0;
    // Replaces the bounds of row `row` (model rows first, then rows added).
    virtual void set_row_bounds(int row, double lo, double up) = 0;
    // Rows the engine holds (model rows plus rows added).
    virtual int num_rows() = 0;
    // Cuts valid for the MIP m (over its columns) that the engine's own MIP solver finds at
    // its root: lo <= sum val[k] x[idx[k]] <= up. Leaves the engine's loaded model alone.
    // The root runs with the objective cost + constant (m's columns, m's sense); `root`
    // receives what else the run proved or found.
    struct Cut {
        double lo, up;
        std::vector<int> idx;
        std::vector<double> val;
    };
    struct RootInfo {
        std::vector<double> solution;  // best feasible point found (empty: none)
        double dual_bound = -HUGE_VAL;  // proven bound in m's sense (+-HUGE_VAL: none)
        // Set by the caller when it settles the problem on dual_bound alone where that meets
        // the solution: the engine may then spend another root run, of the presolved problem,
        // on closing a small gap.
        bool may_settle = false;
    };
    virtual void root_cuts(const Model &m, const std::vector<double> &cost, double constant,
                           std::vector<Cut> &cuts, RootInfo &root) = 0;
    // Objective of the LP relaxation of m (integrality and sets dropped) with the given costs
    // and constant, from a run of the engine's own that raises no event of the problem; false
    // when that run finds no optimum. Leaves the engine's loaded model alone.
    virtual bool relaxation_objective(const Model &m, const std::vector<double> &cost,
                                      double constant, double &obj) {
        (void)m, (void)cost, (void)constant, (void)obj;
        return false;
    }
};

// Basis statuses of the library (0 at lower bound, 1 basic, 2 at upper bound, 3 superbasic)
// to and from the engine's own codes. to_engine: false for a code outside 0..3.
bool basis_to_engine(const std::vector<int> &ours, std::vector<int> &engine);
void basis_from_engine(const std::vector<int> &engine, std::vector<int> &ours);

// ZLVO_OK when this build's LP engine can solve m (relax: integrality and sets
// dropped), else ZLVO_RC_UNSUPPORTED with err naming the first construct it cannot.
int lp_engine_supports(const Model &m, bool relax, std::string &err);

// The LP engine of this build for one call on problem p (throws std::bad_alloc).
std::unique_ptr<LpEngine> make_lp_engine(zo_prob_struct &p);

// Name and version of the LP engine of this build, e.g. "HiGHS 1.8.0".
std::string lp_engine_version();

}  // namespace zlvo
