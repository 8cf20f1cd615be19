// The nonlinear store of a nonlinear problem (ZSLPprob): per row one row formula R and a
// set of SLP coefficients, SLP variable records, determining rows, derivative factors,
// tolerance sets, row settings, initial values and the user-function registry.
//
// Row r's nonlinear activity is R(x) + sum over its coefficients (c, factor, f) of
// factor * f(x) * x_c. R and every coefficient are kept as lists of (factor, formula)
// terms: adding to a row formula or to an existing (row, column) coefficient appends a
// term, so repeated additions are summed, never overwritten.
//
// Pure data like the model store: no locking, no handles. Members validate all of their
// input before changing anything and return ZLVO_OK or a return code with err set.
// Rows and columns are the problem's: deletions there call remap_rows / remap_cols.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "nonlinear/eval.h"
#include "nonlinear/formula.h"

namespace zlvo {
class Model;
namespace nl {

struct Term {
    double factor = 1.0;
    std::shared_ptr<const Formula> f;  // shared between copies (formulas are immutable)
};
using Terms = std::vector<Term>;

struct RowData {
    Terms formula;                // the row formula R
    std::map<int, Terms> coefs;   // SLP coefficients by column (>= 0)
    bool empty() const { return formula.empty() && coefs.empty(); }
};

// Column-level SLP data. A column gets a record when any of its fields is set.
struct VarData {
    bool slpvar = false;  // made an SLP variable (ZSLPchgvar, ZSLPaddvars)
    int detrow = -1;      // determining row, -1 none
    bool has_initvalue = false;
    double initvalue = 0.0;
    bool has_initstepbound = false;
    double initstepbound = 0.0;
    bool has_stepbound = false;
    double stepbound = 0.0;
    double penalty = 0.0, damp = 1.0;
    bool has_value = false;
    double value = 0.0;      // current value of the SLP (set by the solver or ZSLPchgvar)
    int tolset = -1;         // tolerance set, -1 none
    int history = 0, converged = 0;
    int seqnum = 0;
    int deltatype = 0;       // 0 absolute, 1 relative to the value, 2 to the bound range, 3 fixed
    double deltavalue = 0.0;
    int cascadelimit = -1;   // -1 no limit of its own
    int vartype = 0;         // user-visible bits (ZSLPchgvar); see vartype()
};

// Tolerance set: TC TA RA TM RM TI RI TS RS; bit k of status = tols[k] in use.
struct TolSet {
    int status = 0;
    std::array<double, 9> tols{};
};
constexpr int kTolSetEntries = 9;

struct RowSettings {
    bool has_weight = false;
    double weight = 0.0;
    int status = 0;  // bit 0x800: no penalty error vector
};
constexpr int kRowStatusNoPenalty = 0x800;

// Results the SLP solver leaves behind (ZSLPgetslpsol, row and column information).
struct SlpIterate {
    bool valid = false;
    std::vector<double> x, slack, duals, djs;  // columns / rows of the last iterate
    std::vector<double> penalty_error;           // by row
    std::vector<double> delta;                   // by column: last step
    std::vector<int> penalty_delta_count;        // by column
    std::vector<double> stepbound;               // by column: current step bound
    std::vector<int> converged;                  // by column
    int iterations = 0;
    int64_t evaluations = 0, eval_failures = 0;
};

class NlStore {
  public:
    NlStore() = default;
    NlStore(const NlStore &) = delete;
    NlStore &operator=(const NlStore &) = delete;
    ~NlStore() { drop_user_functions(); }
    // Replaces everything by a copy of src; src's user functions are shared, not owned.
    void copy_from(const NlStore &src);

    // ---- formulas and coefficients ----
    // Adds factor * f into the coefficient (row, col), or into R when col == kNoColumn.
    void add_term(int row, int col, double factor, std::shared_ptr<const Formula> f);
    // Replaces R or the coefficient by one term (an empty formula deletes it).
    void set_term(int row, int col, double factor, std::shared_ptr<const Formula> f);
    // Deletes R (col == kNoColumn) or a coefficient; false when absent.
    bool del_term(int row, int col);
    void clear_formulas();       // every R
    void clear_coefs();          // every coefficient and every R
    const Terms *terms(int row, int col) const;  // nullptr when absent
    // The factor and formula of a coefficient as reported: one term as stored, several
    // folded into one formula with factor 1.
    void folded(const Terms &t, double &factor, Formula &f) const;
    // R of a row with the factors folded in (empty formula when none).
    Formula row_formula(int row) const;

    // ---- queries ----
    const std::map<int, RowData> &rows() const { return rows_; }
    int n_formula_rows() const;  // rows with a row formula
    int n_coef_rows() const;     // rows with SLP coefficients
    // Every (row, col) entry, col kNoColumn for R; ascending by row then column (R first).
    std::vector<std::pair<int, int>> entries() const;
    bool empty() const { return rows_.empty(); }

    // ---- evaluation ----
    // Value of R + sum factor * f * x_col of a row, and optionally its gradient (appended
    // as (column, derivative), columns may repeat). On failure col_out names the failing
    // coefficient's column (kNoColumn for R).
    int row_value(int row, const double *x, double &value, int &col_out, EvalScratch &s,
                  std::string &err) const;
    int row_gradient(int row, const double *x, const EvalOptions &opt, double &value,
                     std::vector<std::pair<int, double>> &grad, int &col_out, EvalScratch &s,
                     std::string &err) const;
    // factor * f of one coefficient (or R) at x (without the column's value).
    int coef_value(int row, int col, const double *x, double &value, EvalScratch &s,
                   std::string &err) const;

    // ---- deletions in the problem ----
    // Rows: their data goes, the rest is renumbered (determining rows of deleted rows
    // become -1).
    void remap_rows(const std::vector<int> &map);
    // Columns: refused (ZLVO_RC_NOTALLOWED) while a formula refers to a deleted column;
    // check first, then remap (coefficients and records of deleted columns go).
    int check_col_deletion(const std::vector<int> &map, std::string &err) const;
    void remap_cols(const std::vector<int> &map);

    // ---- everything except user functions and the iterate (a reload keeps nothing) ----
    void clear_data();

    // ---- column and row data ----
    std::map<int, VarData> vars;                 // by column
    std::map<std::pair<int, int>, double> dfs;   // (column, row) -> derivative factor
    std::vector<TolSet> tolsets;
    std::map<int, RowSettings> rowset;           // by row
    SlpIterate iterate;
    bool fix_penalties = false;  // penalty error vectors fixed at 0 (ZSLPfixpenalties)

    // ---- user functions ----
    UserFuncTable ufuncs;       // by index (token value of type 11)
    std::vector<char> owned;    // registered here (killed with this store), else shared
    // Kills the functions registered here and forgets every registration.
    void drop_user_functions();

  private:
    std::map<int, RowData> rows_;
};

// The FormulaEnv of a problem: its column count and names and the store's user functions.
FormulaEnv formula_env(const Model &m, const NlStore &s);

}  // namespace nl
}  // namespace zlvo
