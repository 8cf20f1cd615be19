// Analysis of a problem over the LP engine: infeasibility (IIS, repair), basis solves,
// ranging, solution checks.
//
//   relax.cpp      relaxed and elastic copies of the model and one engine run over them;
//   iis.cpp        irreducible infeasible subsystems (deletion filter over LP runs);
//   repair.cpp     weighted infeasibility repair (elastic LP, optional second phase);
//   basis.cpp      an engine at the basis of the last solve: pivot order, basis solves,
//                  ranging, condition estimate, strong branching, dual-range estimates;
//   solcalc.cpp    objective, slacks, reduced costs, infeasibilities of given vectors.
//
// Everything that runs the engine holds the problem's call slot.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/lp_engine.h"
#include "internal.h"

namespace zlvo {

// A constraint as the infeasibility analysis sees it: one side of a row, one bound of a
// column, or the integrality of an integer or binary column (never relaxed elastically).
enum class ItemKind : uint8_t { RowLo, RowUp, ColLb, ColUb, Integral };
constexpr int kItemKinds = 5;
struct Item {
    ItemKind kind;
    int index;
    bool operator==(const Item &o) const { return kind == o.kind && index == o.index; }
};
inline bool is_row(const Item &it) {
    return it.kind == ItemKind::RowLo || it.kind == ItemKind::RowUp;
}

// What a relaxed copy of the model does with each item.
enum class ItemState : uint8_t { Drop, Hard, Elastic };

// States (and, for elastic items, penalty per unit and limit of the violation) of every
// item of a model.
struct Relaxation {
    std::vector<ItemState> state[kItemKinds];  // by ItemKind: over rows or over columns
    std::vector<double> penalty[kItemKinds], limit[kItemKinds];
    explicit Relaxation(const Model &m, ItemState all);
    ItemState &at(const Item &it) { return state[int(it.kind)][size_t(it.index)]; }
    // True when some integrality is kept: the copy is then solved as a MIP.
    bool integral() const;
};

// The two sides of row i (+-HUGE_VAL: no side) and the bounds of column j.
void row_sides(const Model &m, int i, double &lo, double &up);
void col_bounds(const Model &m, int j, double &lo, double &up);
// Every finite side and bound of the model, and the integrality of its integer columns.
std::vector<Item> finite_items(const Model &m);

// Outcome of one engine run over a relaxed copy.
struct RelaxedRun {
    EngineStatus status = EngineStatus::NotSet;
    double objval = 0.0;
    std::vector<double> x;        // over the original columns
    std::vector<double> dual;     // over the original rows
    std::vector<double> elastic;  // violation of each elastic item (in the order of items())
    std::vector<Item> elastic_items;
    std::vector<double> bound_dual;  // multiplier of each elastic bound item (0 for rows)
    bool want_ray = false;           // in: run without presolve and keep a Farkas ray
    std::vector<double> ray;         // over the original rows; empty when there is none
};

// Solves the model with the items relaxed as r says: hard items kept, dropped ones
// removed, elastic ones violable at their penalty (objective: the sum of penalties, or,
// with phase2_sense != 0, objective 0 in that sense with the penalty sum held within
// max_penalty). relax: integrality dropped. quiet: the engine's log is not shown.
int run_relaxed(zo_prob_struct &p, const Relaxation &r, bool relax, int phase2_sense,
                double max_penalty, RelaxedRun &out, std::string &err,
                Algorithm alg = Algorithm::Automatic);
// True for a run that proved infeasibility; false for one that found a point; error
// code for anything else (interrupted, failed).
int feasibility(zo_prob_struct &p, const Relaxation &r, bool &infeasible, std::string &err);

// Silences the problem's messages for inner runs (their logs would drown the result).
class QuietRuns {
  public:
    explicit QuietRuns(zo_prob_struct &p);
    ~QuietRuns();
    QuietRuns(const QuietRuns &) = delete;
    QuietRuns &operator=(const QuietRuns &) = delete;

  private:
    zo_prob_struct &p_;
    int64_t saved_;
};

// ---- IIS ---------------------------------------------------------------------------------
struct IisSet {
    std::vector<Item> items;
    std::vector<double> mult;       // Farkas multiplier of each item
    std::vector<signed char> isol;  // -1 unknown, 0 in another set, 1 isolated
    double suminf = 0.0;
    int numinf = 0;
};
struct IisResults {
    // [0]: the initial infeasible subproblem; [1..]: the sets found.
    std::vector<IisSet> sets;
    bool exhausted = false;
};

int iis_first(zo_prob_struct &p, int mode, int *status, std::string &err);
int iis_next(zo_prob_struct &p, int *status, std::string &err);
int iis_all(zo_prob_struct &p, std::string &err);
// The rows and bounds of a set as the library reports them: rows with their sense ('L', 'G',
// 'E'), bounds with theirs ('L', 'U', 'F'), each with its multiplier and isolation.
struct IisEntry {
    int index;
    char code;
    double mult;
    signed char isol;
};
void iis_entries(const Model &m, const IisSet &s, std::vector<IisEntry> &rows,
                 std::vector<IisEntry> &cols);
// Marks the items of set k that are in no other set found.
void iis_isolations(IisResults &res, int k);
// The model restricted to set k: its rows (with their sides in the set) and bounds only.
Model iis_submodel(const Model &m, const IisSet &s, std::vector<int> &rows, std::vector<int> &cols);

// ---- repair ----------------------------------------------------------------------------
// Penalties per item (0: not relaxable), limits (HUGE_VAL: none); lepref/gepref over rows,
// lbpref/ubpref over columns (null: nothing of that kind relaxable).
struct RepairRequest {
    const double *lepref = nullptr, *gepref = nullptr, *lbpref = nullptr, *ubpref = nullptr;
    const double *lerelax = nullptr, *gerelax = nullptr, *lbrelax = nullptr, *ubrelax = nullptr;
    bool reciprocal = true;  // penalty = 1 / preference
    char phase2 = 'f';
    double delta = 0.0;
    const char *flags = nullptr;           // solve flags as given
    Algorithm alg = Algorithm::Automatic;  // the LP algorithm they ask for
};
// The LP algorithm the solve flags of a repair ask for ('b', 'p', 'd', 'n'; none: automatic).
int repair_algorithm(const char *flags, Algorithm &alg, std::string &err);
int repair(zo_prob_struct &p, const RepairRequest &rq, int *status, std::string &err);

// ---- basis -------------------------------------------------------------------------------
// An engine holding the problem's LP at the basis of its last solve, factored. ZLVO_RC_NOTAVAIL
// without such a basis.
int open_basis(zo_prob_struct &p, std::unique_ptr<LpEngine> &e, RunReport &rep, std::string &err);
// Encoded indices of the basic variables by basis position (rows i, columns ROWS + j).
int pivot_order(zo_prob_struct &p, std::vector<int> &order, std::string &err);
// vec <- B^-1 vec, or B^-T vec with transpose; vec has one entry per row.
int basis_solve(zo_prob_struct &p, std::vector<double> &vec, bool transpose, std::string &err);
// Sensitivity ranges: of objective coefficients, of row right-hand sides, of column bounds.
struct Ranges {
    std::vector<double> cost_lo, cost_up, rhs_lo, rhs_up, lb_lo, lb_up, ub_lo, ub_up;
};
int ranges(zo_prob_struct &p, Ranges &r, std::string &err);
// Candidate leaving variables (encoded) if `enter` entered the basis, the variables' values
// after that step (rows: slacks, then columns) and the objective there.
int pivot_candidates(zo_prob_struct &p, int enter, std::vector<int> &out, std::vector<double> &x,
                     double &objval, std::string &err);
// Makes `enter` basic in place of `leave` (encoded indices) in the problem's basis.
int pivot(zo_prob_struct &p, int enter, int leave, std::string &err);
// Condition estimate of the basis in norm 0 (infinity), 1 or 2 (Frobenius).
int basis_condition(zo_prob_struct &p, int norm, double &value, std::string &err);
// Each candidate bound change solved from the basis within iterlim iterations.
int strong_branch(zo_prob_struct &p, int n, const int *col, const char *type, const double *val,
                  int iterlim, double *objval, int *status, std::string &err);
// Range of each row's dual around the ends of its right-hand-side range.
int dual_ranges(zo_prob_struct &p, int n, const int *rows, int iterlim, double *mindual,
                double *maxdual, std::string &err);

// ---- solution checks ------------------------------------------------------------------
// Objective objidx at x (objective 0 with its quadratic part).
double objective_at(const Model &m, int objidx, const double *x);
// Activity of row i at x (its quadratic part included).
double row_activity(const Model &m, int i, const double *x);
// Reduced costs at duals y (and x, for a quadratic objective; may be null).
void reduced_costs(const Model &m, const double *y, const double *x, double *djs);
// Infeasible columns and rows of a primal solution x (with slacks from it), and
// dual-infeasible rows and columns of duals y and reduced costs dj.
struct InfeasLists {
    std::vector<int> pcols, prows, drows, dcols;
};
void infeasibilities(const zo_prob_struct &p, const std::vector<double> &x,
                     const std::vector<double> &y, const std::vector<double> &dj, InfeasLists &out);
// A property of a solution (class SolInfo); ZLVO_RC_INVALID for an unknown one.
int solution_info(const zo_prob_struct &p, const std::vector<double> &x,
                  const std::vector<double> &y, int property, double &value, std::string &err);

}  // namespace zlvo
