// The model store of a problem: rows, columns, coefficients, quadratic parts, sets,
// indicators, PWL and general constraints, objectives and names.
//
// Pure data: no locking, no handles. Every mutating member validates all of its
// input first and only then changes the model (all-or-nothing); it returns 0 or an
// error code (ZLVO_RC_INVALID, ZLVO_RC_RANGE, ZLVO_RC_NOTALLOWED) with `err` set to a text
// that the API layer prefixes with the function name.
//
// Conventions kept here:
//   - Bounds and right-hand sides use +-ZLVO_INFINITY (1e20) for infinity (larger magnitudes
//     clamp).
//   - Row quadratics are x'Qx, the objective quadratic is 1/2 x'Qx; both are kept as
//     given (one entry per pair (i <= j), value as the caller's convention).
//   - The objective constant K_k is stored as the constant itself (column -1 of the
//     change functions carries -K).
//   - Names: empty = default name ("R1", "C1", ..., "OBJ0").
//   - Deletions return an old->new index map (-1 = deleted) so that data kept
//     outside the model (nonlinear store, solutions) can be renumbered.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "grow_buffer.h"
#include "store.h"
#include "zlvo.h"

namespace zlvo {

enum NameType {
    kNameRows = 1,
    kNameCols = 2,
    kNameSets = 3,
    kNamePwl = 4,
    kNameGenCons = 5,
    kNameObjs = 6,
    kNameUserFuncs = 7,
    kNameInternal = 8
};

// Row flag bits (flag words of rows).
constexpr int kRowFlagModelCut = 1, kRowFlagDelayed = 2, kRowFlagIndicator = 4,
              kRowFlagQuadratic = 8;

struct SparseVec {
    std::vector<int> idx;  // ascending
    std::vector<double> val;
};

// The indicator of a row: comp 0 none, 1 active when col is 1, -1 active when col is 0.
struct Indicator {
    int col = -1;
    int comp = 0;
};

// Symmetric matrix given by one triangle: key (i, j) with i <= j.
using QMat = std::map<std::pair<int, int>, double>;

struct SosSet {
    char type = '1';
    std::vector<int> cols;
    std::vector<double> ref;
};

struct PwlCon {
    int col = 0, resultant = 0;
    std::vector<double> x, y;
};

struct GenCon {
    int type = 0;  // 0 max, 1 min, 2 and, 3 or, 4 abs
    int resultant = 0;
    std::vector<int> cols;
    std::vector<double> vals;
};

struct Objective {
    GrowBuffer<double> coef;  // dense over columns
    double constant = 0.0;     // K
    int64_t priority = 0;
    double weight = 1.0, abstol = 0.0, reltol = 0.0;
    // Controls this objective sets for the solve of its level, by control id; a control
    // without an entry takes the problem's value. Values are checked against the control's
    // domain before they are stored.
    std::map<int, int64_t> ictl;
    std::map<int, double> dctl;
};

// A branching directive of a column (or, with col = -k, of set k-1).
struct Directive {
    int col = 0;
    int priority = 0;
    char dir = 'N';  // 'U' up first, 'D' down first, 'N' not specified
    double uppseudo = 0.0, downpseudo = 0.0;
};

// A MIP start: values of some columns (all of them when cols is empty), tried by the next MIP
// solve.
struct MipStart {
    std::vector<int> cols;
    std::vector<double> vals;
    std::string name;
};

// Guidance for solves kept with the model: directives, rows and columns presolve must keep,
// scaling exponents, MIP starts. Rows and columns move with deletions; deleted ones drop out.
struct Guidance {
    std::vector<Directive> dirs;
    std::vector<int> secure_rows, secure_cols;
    std::vector<int> rowscale, colscale;
    std::vector<MipStart> mipstarts;
    void remap_rows(const IndexMap &map);
    void remap_cols(const IndexMap &map);
    void remap_sets(const IndexMap &map);  // directives of sets (column -k: set k-1)
    void clear() { *this = Guidance(); }
};

class Model {
  public:
    Model();
    Model(const Model &o) { *this = o; }
    Model &operator=(const Model &o);

    // ---- counts ----
    int nrows() const { return int(rtype.size()); }
    int ncols() const { return int(lb.size()); }
    int nsets() const { return int(sets.size()); }
    int nobjs() const { return int(objs.size()); }
    int npwl() const { return int(pwls.size()); }
    int ngencons() const { return int(gencons.size()); }
    int nuserfuncs() const { return int(names[kNameUserFuncs].size()); }
    int64_t nnz() const { return rowlin.nnz(); }
    int64_t nsetmembers() const;
    int64_t nqobj() const { return int64_t(qobj.size()); }
    int nqrows() const;
    int nmipents() const;
    int name_count(int type) const;  // -1 for an invalid type (1..7)
    int namelength_units() const;    // attribute "namelength"

    void clear();  // empty model: no rows/columns, one empty objective, names cleared

    // ---- rows ----
    // start: n offsets (an n+1-th is ignored); row r spans [start[r], end) with end =
    // start[r+1] or ncoefs. NULL type/rhs = 'L'/0, NULL rng = none.
    int add_rows(int n, int64_t ncoefs, const char *type, const double *rhs, const double *rng,
                 const int64_t *start, const int *colind, const double *coef, bool checked,
                 std::string &err);
    int del_rows(int n, const int *idx, IndexMap *map, std::string &err);
    int chg_rhs(int n, const int *idx, const double *rhs, bool checked, std::string &err);
    int chg_rhsrange(int n, const int *idx, const double *rng, std::string &err);
    int chg_rowtype(int n, const int *idx, const char *type, std::string &err);

    // ---- columns ----
    int add_cols(int n, int64_t ncoefs, const double *obj, const int64_t *start, const int *rowind,
                 const double *coef, const double *lb, const double *ub, bool checked,
                 std::string &err);
    int del_cols(int n, const int *idx, IndexMap *map, std::string &err);
    int chg_bounds(int n, const int *idx, const char *which, const double *val, bool checked,
                   std::string &err);
    int chg_coltype(int n, const int *idx, const char *type, std::string &err);
    // within_bounds: a limit outside its column's bounds is refused (what callers of the API
    // pass; a file reader sets limits before the bounds they belong to).
    int chg_glblimit(int n, const int *idx, const double *limit, std::string &err,
                     bool within_bounds = false);

    // ---- objectives ----
    int chg_obj(int objidx, int n, const int *idx, const double *val, bool checked,
                std::string &err);
    // Objective quadratic (objective form): per pair the call's sum replaces the value.
    int chg_mqobj(int64_t n, const int *c1, const int *c2, const double *v, bool checked,
                  std::string &err);
    // Row quadratic (row form): adds to the stored values.
    int add_qmatrix(int row, int64_t n, const int *c1, const int *c2, const double *v, bool checked,
                    std::string &err);
    void set_sense(int s) { sense = s; }
    // Appends a linear objective; column -1 carries the negated constant.
    int add_obj(int n, const int *idx, const double *val, int priority, double weight, bool checked,
                std::string &err);

    // ---- sets and indicators ----
    int add_sets(int n, int64_t ncoefs, const char *type, const int64_t *start, const int *colind,
                 const double *ref, bool checked, std::string &err);
    int del_sets(int n, const int *idx, std::string &err);
    int set_indicators(int n, const int *rows, const int *cols, const int *comp, std::string &err);
    int del_indicators(int first, int last, std::string &err);

    // ---- PWL and general constraints, coefficients, row flags (model_constructs.cpp) ----
    // start: npwl offsets into the points (constraint k ends at start[k+1] or npoints).
    int add_pwlcons(int npwl, int64_t npoints, const int *col, const int *resultant,
                    const int64_t *start, const double *x, const double *y, std::string &err);
    int del_pwlcons(int n, const int *idx, std::string &err);
    // colstart/valstart: ncons offsets each (NULL: no columns / no constants).
    int add_gencons(int ncons, int64_t ncols, int64_t nvals, const int *type, const int *resultant,
                    const int64_t *colstart, const int *colind, const int64_t *valstart,
                    const double *val, std::string &err);
    int del_gencons(int n, const int *idx, std::string &err);
    // Sets coefficients (0 deletes); a repeated pair: the last wins.
    int chg_mcoef(int64_t n, const int *rows, const int *cols, const double *vals, std::string &err);
    // Clears bits of the row flags of rows first..last (one word per row).
    int clear_rowflags(const int *flags, int64_t nflags, int first, int last, std::string &err);

    // ---- names ----
    // Sets names of type for first..last (already split); "" = default name.
    int set_names(int type, int first, int last, const std::vector<std::string> &nm,
                  std::string &err);
    std::string name_of(int type, int index) const;  // explicit or default
    // The C API's forms: names packed one after another, each NUL-terminated.
    int add_names_packed(int type, const char *packed, int first, int last, std::string &err);
    // Name of one entity into buf of size bytes; *needed gets its length plus one.
    int get_name_safe(int type, int index, char *buf, int size, int *needed,
                      std::string &err) const;
    // Names first..last in fixed slots of 8 * namelength + 1 bytes, zero-padded.
    int get_names_packed(int type, char *buf, int first, int last, std::string &err) const;
    int get_index(int type, const char *name, int *index, std::string &err) const;
    // Replaces the user-function names: one per function registered with the attached
    // nonlinear problem, which keeps the count.
    void set_userfunc_names(std::vector<std::string> nm);
    // Lowest index with that explicit name, else a default-name match, else -1.
    int find_name(int type, const std::string &name) const;

    // ---- matrix getters (count-then-fill) ----
    // Rows first..last in 32-bit compressed form: start gets last-first+2 offsets, at
    // most maxcoefs entries go to colind/rowcoef, *ncoefs gets the total (any output
    // may be NULL).
    int get_rows(int *start, int *colind, double *rowcoef, int maxcoefs, int *ncoefs, int first,
                 int last, std::string &err) const;
    // Columns first..last of the objective quadratic (pairs (r, c) with r >= c), same form.
    int get_mqobj(int *start, int *colind, double *coef, int maxcoefs, int *ncoefs, int first,
                  int last, std::string &err) const;
    // Triplets of the quadratic part of row (-1: the objective).
    int get_qtriplets(int row, int *nterms, int *col1, int *col2, double *coef,
                      std::string &err) const;

    // ---- range checks for getters ----
    // ZLVO_OK when first..last is within 0..count-1 or reversed/empty; else ZLVO_RC_RANGE.
    static int check_range(int first, int last, int count, const char *what, std::string &err);

    // ---- data (read freely by getters and solve engines; mutate through members) ----
    // Rows: the dense arrays hold one entry per row, the sparse maps entries of the rows
    // that have one (read through operator[], which gives the empty value for the others).
    GrowBuffer<char> rtype;
    GrowBuffer<double> rhs, rng;  // rng meaningful for 'R' rows only
    SparseRowMap<int> rflags;      // model cut / delayed bits
    SparseRowMap<Indicator> inds;
    RowMatrix rowlin;
    SparseRowMap<QMat> rowq;  // row form
    // Columns.
    GrowBuffer<double> lb, ub, limit;
    GrowBuffer<char> ctype;
    // Objectives (objective 0 may carry the quadratic part).
    std::vector<Objective> objs;
    QMat qobj;      // objective form
    int sense = 1;  // 1 minimise, -1 maximise
    // Other constructs.
    std::vector<SosSet> sets;
    std::vector<PwlCon> pwls;
    std::vector<GenCon> gencons;
    // Names by type 1..7 (index 0 unused), sized like the entity counts.
    NameList names[8];
    // Directives, secure vectors, scaling and MIP starts.
    Guidance guidance;

  private:
    void names_changed(int type) const;
    void build_name_index(int type) const;

    mutable std::mutex cache_mu_;
    mutable bool idx_valid_[8] = {};
    mutable std::map<std::string, int> idx_[8];
    mutable int maxlen_ = -1;  // longest explicit name, -1 = unknown
};

// Default name of entity `index` of `type` ("R1", "C1", "S1", "PWL1", "GC1", "OBJ0", "UF1").
std::string default_name(int type, int index);
// Names of a type read from a file, set from index 0; a name equal to its default name stays
// default, so that it renumbers on deletes. 0 or an error code with err.
int set_read_names(Model &m, int type, std::vector<std::string> &names, std::string &err);
// Built-in function codes of formulas by name (name type 8); -1 when unknown.
int builtin_function_code(const std::string &name);

}  // namespace zlvo
