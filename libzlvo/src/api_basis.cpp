// Guidance for the next solve: bases (the warm start of the next LP solve), branching
// directives, secure rows and columns, MIP starts; and solutions loaded by the caller.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/lp_engine.h"
#include "internal.h"

namespace zlvo {
namespace {

// The caller-side status code that marks a basic row or column; load_basis counts these to check
// that a basis has the right size.
constexpr int kBasic = 1;
// Inclusive upper limit, so a priority of 1000 is accepted and 1001 is refused.
constexpr int kMaxPriority = 1000;

// Checks one array argument of the sized entry points: have is the size the caller declared, n the
// count the call works with. The match must be exact, so 5 entries for n = 3 fail just as 2 do.
// Every failure is raised as ZLVO_RC_INVALID, which lets callers return that code when the result
// is nonzero. The array's contents are not looked at.
template <class T>
int need(ProbCall &c, const char *name, const T *p, int64_t have, int64_t n, bool optional) {
    if (have < 0) return c.fail(ZLVO_RC_INVALID, "negative size %lld of %s", (long long)have, name);
    if (have > 0 && !p) return c.fail(ZLVO_RC_INVALID, "NULL %s with size %lld", name, (long long)have);
    // Size 0 means the argument was left out, whatever the pointer is. Callers must then pass
    // nullptr on, or the array would still be read.
    if (optional && have == 0) return ZLVO_OK;
    if (have != n)
        return c.fail(ZLVO_RC_INVALID, "%s has %lld entries, %lld expected", name, (long long)have,
                      (long long)n);
    return ZLVO_OK;
}

// Copies the stored basis out in the caller's codes. Either output may be NULL to skip it, but
// both halves of the basis must exist even when only one is asked for.
int get_basis(ProbCall &c, int *rowstat, int64_t rowstat_n, int *colstat, int64_t colstat_n) {
    if (c.rc()) return c.rc();
    const zo_prob_struct &p = c.data();
    const Model &m = p.model;
    // Lengths are compared with the current model, so a basis that no longer matches its row or
    // column count is reported as unavailable rather than copied at the wrong length. A model
    // without rows and columns passes with two empty vectors.
    if (int(p.results.hcolbasis.size()) != m.ncols() ||
        int(p.results.hrowbasis.size()) != m.nrows())
        return c.fail(ZLVO_RC_NOTAVAIL, "no basis available");
    // Only outputs that are asked for need room, and larger arrays are fine. Nothing has been
    // written yet at this point, so a short column array does not leave the row array half done.
    if ((rowstat && rowstat_n < m.nrows()) || (colstat && colstat_n < m.ncols()))
        return c.fail(ZLVO_RC_INVALID, "basis arrays of %lld and %lld entries for %d rows and %d "
                      "columns", (long long)rowstat_n, (long long)colstat_n, m.nrows(), m.ncols());
    std::vector<int> v;
    if (rowstat) {
        basis_from_engine(p.results.hrowbasis, v);
        std::copy(v.begin(), v.end(), rowstat);
    }
    if (colstat) {
        basis_from_engine(p.results.hcolbasis, v);
        std::copy(v.begin(), v.end(), colstat);
    }
    return ZLVO_OK;
}

// Replaces the stored basis by the caller's, in the same fields get_basis reads, so a later query
// returns what was loaded. Both arrays are required at their exact lengths, and the old basis
// stays in place until all checks have passed.
int load_basis(ProbCall &c, const int *rowstat, int64_t rowstat_n, const int *colstat,
               int64_t colstat_n) {
    if (c.rc()) return c.rc();
    zo_prob_struct &p = c.data();
    const Model &m = p.model;
    if (!rowstat || !colstat || rowstat_n != m.nrows() || colstat_n != m.ncols())
        return c.fail(ZLVO_RC_INVALID,
                      "basis of %lld row and %lld column statuses for %d rows and %d columns",
                      (long long)rowstat_n, (long long)colstat_n, m.nrows(), m.ncols());
    // The copies rely on the length check above: the pointers are known to be non-null and the
    // sizes to equal the model's.
    std::vector<int> rows(rowstat, rowstat + rowstat_n), cols(colstat, colstat + colstat_n);
    std::vector<int> hr, hc;
    if (!basis_to_engine(rows, hr) || !basis_to_engine(cols, hc))
        return c.fail(ZLVO_RC_INVALID, "invalid basis status (codes are 0..3)");
    // Slacks count too: a basis has one basic variable per row, taken from rows and columns
    // together. With 3 rows and 2 columns, row statuses {1, 1, 0} and column statuses {1, 0} give
    // 2 + 1 = 3 and pass; changing the column's 1 to 0 gives 2 and fails.
    int64_t basics = std::count(rows.begin(), rows.end(), kBasic) +
                     std::count(cols.begin(), cols.end(), kBasic);
    if (basics != m.nrows())
        return c.fail(ZLVO_RC_INVALID, "invalid basis: %lld basic entries for %d rows",
                      (long long)basics, m.nrows());
    p.results.hrowbasis = std::move(hr);
    p.results.hcolbasis = std::move(hc);
    return ZLVO_OK;
}

// Replaces the whole list of directives. The new list is built aside and moved in at the end, so
// an error at any position keeps the old one, and n = 0 clears it. Optional arrays that are NULL
// leave the defaults of Directive in place. An entity listed twice is stored twice.
int load_dirs(ProbCall &c, int n, const int *colind, const int *priority, const char *dir,
              const double *up, const double *down) {
    if (c.rc()) return c.rc();
    Model &m = c.model();
    if (n < 0) return c.fail(ZLVO_RC_INVALID, "negative count %d", n);
    if (n > 0 && !colind) return c.fail(ZLVO_RC_INVALID, "NULL column array");
    // Must follow the test for a negative n, which the cast would turn into a huge size.
    std::vector<Directive> dirs(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        Directive &d = dirs[size_t(k)];
        d.col = colind[k];
        // Columns are numbered from 0 and sets from -1 downwards. With 2 sets and 5 columns the
        // valid entities are -2..4; without sets the lower end is 0.
        if (d.col < -m.nsets() || d.col >= m.ncols() || (d.col < 0 && m.nsets() == 0))
            return c.fail(ZLVO_RC_RANGE, "entity %d out of range %d..%d", d.col, -m.nsets(),
                          m.ncols() - 1);
        if (priority) d.priority = priority[k];
        // Tested whether or not the caller gave priorities, so the default has to lie in the range
        // as well.
        if (d.priority < 0 || d.priority > kMaxPriority)
            return c.fail(ZLVO_RC_INVALID, "priority %d outside 0..%d", d.priority, kMaxPriority);
        if (dir) d.dir = dir[k];
        if (d.dir != 'U' && d.dir != 'D' && d.dir != 'N')
            return c.fail(ZLVO_RC_INVALID, "invalid direction 0x%02x at position %d",
                          (unsigned char)d.dir, k);
        if (up) d.uppseudo = up[k];
        if (down) d.downpseudo = down[k];
        // Only NaN is refused here; negative and infinite pseudo costs are stored as given.
        if (std::isnan(d.uppseudo) || std::isnan(d.downpseudo))
            return c.fail(ZLVO_RC_INVALID, "NaN pseudo cost at position %d", k);
    }
    m.guidance.dirs = std::move(dirs);
    return ZLVO_OK;
}

// Sized form of load_dirs, shared by the two entry points that take array sizes; fn is the name
// passed to the call guard.
int load_dirs_w(ZLVOprob prob, const char *fn, int n, int *colind, int64_t colind_n, int *priority,
                int64_t priority_n, char *dir, int64_t dir_n, double *up, int64_t up_n,
                double *down, int64_t down_n) {
    ProbCall c(prob, fn, Access::Pure);
    if (c.rc()) return c.rc();
    // The chain stops at the first array that fails, so the error text describes that one. colind
    // may be missing only when n is 0; the other arrays may be left out with size 0.
    if (need(c, "colind", colind, colind_n, n, n == 0) ||
        need(c, "priority", priority, priority_n, n, true) || need(c, "dir", dir, dir_n, n, true) ||
        need(c, "uppseudo", up, up_n, n, true) || need(c, "downpseudo", down, down_n, n, true))
        return ZLVO_RC_INVALID;
    // A non-null pointer with size 0 becomes nullptr here, which makes load_dirs use the default
    // instead of reading n entries from it.
    return load_dirs(c, n, colind, priority_n ? priority : nullptr, dir_n ? dir : nullptr,
                     up_n ? up : nullptr, down_n ? down : nullptr);
}

// Unlike load_dirs this merges into the existing list: entities not named keep their directives,
// and n = 0 changes nothing.
int load_branch_dirs(ProbCall &c, int n, const int *colind, const int *dir) {
    if (c.rc()) return c.rc();
    Model &m = c.model();
    if (n < 0) return c.fail(ZLVO_RC_INVALID, "negative count %d", n);
    if (n > 0 && !colind) return c.fail(ZLVO_RC_INVALID, "NULL column array");
    // All positions are checked before the first change, because the second loop edits the live
    // list in place and could not be undone after an error halfway.
    for (int k = 0; k < n; ++k) {
        if (colind[k] < -m.nsets() || colind[k] >= m.ncols() || (colind[k] < 0 && m.nsets() == 0))
            return c.fail(ZLVO_RC_RANGE, "entity %d out of range %d..%d", colind[k], -m.nsets(),
                          m.ncols() - 1);
        if (dir && dir[k] != 0 && dir[k] != 1)
            return c.fail(ZLVO_RC_INVALID, "direction %d at position %d is neither 0 nor 1",
                          dir[k], k);
    }
    std::vector<Directive> &dirs = m.guidance.dirs;
    for (int k = 0; k < n; ++k) {
        // Without a direction array every listed entity is branched up; otherwise 1 is up and 0 is
        // down.
        const char d = (!dir || dir[k] == 1) ? 'U' : 'D';
        // A known entity changes direction only and keeps its priority and pseudo costs. The
        // search sees entries appended earlier in this loop, so for a repeated entity the last one
        // wins: colind {3, 3} with dir {1, 0} leaves a single entry for column 3, set to 'D'. If
        // the list already holds duplicates, only the first is updated.
        auto it = std::find_if(dirs.begin(), dirs.end(),
                               [&](const Directive &x) { return x.col == colind[k]; });
        if (it != dirs.end()) {
            it->dir = d;
        } else {
            Directive x;
            x.col = colind[k];
            x.dir = d;
            dirs.push_back(x);
        }
    }
    return ZLVO_OK;
}

// Replaces both lists together, after both have been checked. A count of 0 or less clears its
// list, so a caller who wants to change only the rows has to pass the secure columns again.
int load_secure(ProbCall &c, int nrows, int ncols, const int *rowind, const int *colind) {
    if (c.rc()) return c.rc();
    Model &m = c.model();
    // Clamping comes before the NULL tests and the pointer arithmetic below, so that a negative
    // count behaves as an empty array and its pointer may be NULL.
    nrows = std::max(nrows, 0);  // -1: none
    ncols = std::max(ncols, 0);
    if ((nrows > 0 && !rowind) || (ncols > 0 && !colind))
        return c.fail(ZLVO_RC_INVALID, "NULL row or column array");
    for (int k = 0; k < nrows; ++k)
        if (rowind[k] < 0 || rowind[k] >= m.nrows())
            return c.fail(ZLVO_RC_RANGE, "row %d out of range 0..%d", rowind[k], m.nrows() - 1);
    for (int k = 0; k < ncols; ++k)
        if (colind[k] < 0 || colind[k] >= m.ncols())
            return c.fail(ZLVO_RC_RANGE, "column %d out of range 0..%d", colind[k], m.ncols() - 1);
    m.guidance.secure_rows.assign(rowind, rowind + nrows);
    m.guidance.secure_cols.assign(colind, colind + ncols);
    return ZLVO_OK;
}

// Appends a start to those already stored; earlier ones are kept, even under the same name. With
// colind the values may cover some columns only, without it they must cover all columns in order.
int add_mip_sol(ProbCall &c, int n, const double *solval, const int *colind, const char *name) {
    if (c.rc()) return c.rc();
    Model &m = c.model();
    if (n < 0) return c.fail(ZLVO_RC_INVALID, "negative count %d", n);
    if (n > 0 && !solval) return c.fail(ZLVO_RC_INVALID, "NULL value array");
    if (!colind && n != m.ncols())
        return c.fail(ZLVO_RC_INVALID, "%d values without columns for %d columns", n, m.ncols());
    // The length excludes the terminating NUL, so a name of exactly ZLVO_MAXNAMELEN bytes is
    // accepted.
    if (name && strlen(name) > ZLVO_MAXNAMELEN)
        return c.fail(ZLVO_RC_INVALID, "solution name longer than %d bytes", ZLVO_MAXNAMELEN);
    MipStart s;
    for (int k = 0; k < n; ++k) {
        if (std::isnan(solval[k])) return c.fail(ZLVO_RC_INVALID, "NaN value at position %d", k);
        if (colind && (colind[k] < 0 || colind[k] >= m.ncols()))
            return c.fail(ZLVO_RC_RANGE, "column %d out of range 0..%d", colind[k], m.ncols() - 1);
    }
    s.vals.assign(solval, solval + n);
    // cols stays empty for a full vector, where the position of a value is its column.
    if (colind) s.cols.assign(colind, colind + n);
    s.name = name ? name : "";
    m.guidance.mipstarts.push_back(std::move(s));
    return ZLVO_OK;
}

}  // namespace
}  // namespace zlvo

using namespace zlvo;

extern "C" {

// No sizes are known here, so INT64_MAX lets a non-null array pass the capacity check. The caller
// must provide one entry per row in rowstat and one per column in colstat.
int ZLVOgetbasis(ZLVOprob prob, int *rowstat, int *colstat) {
    ProbCall c(prob, "ZLVOgetbasis", Access::Pure);
    return get_basis(c, rowstat, rowstat ? INT64_MAX : 0, colstat, colstat ? INT64_MAX : 0);
}

int ZLVOgetbasis_witharraysizes(ZLVOprob prob, int *rowstat, int64_t rowstat_n, int *colstat,
                                int64_t colstat_n) {
    ProbCall c(prob, "ZLVOgetbasis_witharraysizes", Access::Pure);
    // A size of 0 or less counts as "not asked for": the array is skipped without an error, even
    // if its pointer is set.
    return get_basis(c, rowstat_n > 0 ? rowstat : nullptr, rowstat_n,
                     colstat_n > 0 ? colstat : nullptr, colstat_n);
}

// The status of one row and one column of the last basis; an index is read only where its
// status is asked for, and must name a row or column of the problem.
int ZLVOgetbasisval(ZLVOprob prob, int row, int col, int *rowstat, int *colstat) {
    ProbCall c(prob, "ZLVOgetbasisval", Access::Pure);
    if (c.rc()) return c.rc();
    const Model &m = c.data().model;
    if (rowstat && (row < 0 || row >= m.nrows()))
        return c.fail(ZLVO_RC_RANGE, "row %d out of range 0..%d", row, m.nrows() - 1);
    if (colstat && (col < 0 || col >= m.ncols()))
        return c.fail(ZLVO_RC_RANGE, "column %d out of range 0..%d", col, m.ncols() - 1);
    // The basis is fetched whole into temporaries and one entry picked from each, so a call costs
    // time in proportion to the rows or columns asked about. The range checks above guarantee that
    // a requested vector is not empty.
    std::vector<int> rows(rowstat ? size_t(m.nrows()) : 0), cols(colstat ? size_t(m.ncols()) : 0);
    if (int rc = get_basis(c, rowstat ? rows.data() : nullptr, int64_t(rows.size()),
                           colstat ? cols.data() : nullptr, int64_t(cols.size())))
        return rc;
    if (rowstat) *rowstat = rows[size_t(row)];
    if (colstat) *colstat = cols[size_t(col)];
    return ZLVO_OK;
}

// The presolved problem of this library is the problem itself.
int ZLVOgetpresolvebasis(ZLVOprob prob, int *rowstat, int *colstat) {
    ProbCall c(prob, "ZLVOgetpresolvebasis", Access::Pure);
    return get_basis(c, rowstat, rowstat ? INT64_MAX : 0, colstat, colstat ? INT64_MAX : 0);
}

// Follows the same size rules as ZLVOgetbasis_witharraysizes and reads the same stored basis.
int ZLVOgetpresolvebasis_witharraysizes(ZLVOprob prob, int *rowstat, int64_t rowstat_n,
                                        int *colstat, int64_t colstat_n) {
    ProbCall c(prob, "ZLVOgetpresolvebasis_witharraysizes", Access::Pure);
    return get_basis(c, rowstat_n > 0 ? rowstat : nullptr, rowstat_n,
                     colstat_n > 0 ? colstat : nullptr, colstat_n);
}

int ZLVOloadbasis(ZLVOprob prob, const int *rowstat, const int *colstat) {
    ProbCall c(prob, "ZLVOloadbasis", Access::Pure);
    // The guard has to be tested before the next line, whose arguments already use the model.
    // Passing the model's own counts makes the length test hold, so only the NULL test can still
    // fail there; it applies even to a model without rows.
    if (c.rc()) return c.rc();
    return load_basis(c, rowstat, c.model().nrows(), colstat, c.model().ncols());
}

int ZLVOloadbasis_witharraysizes(ZLVOprob prob, int *rowstat, int64_t rowstat_n, int *colstat,
                                 int64_t colstat_n) {
    ProbCall c(prob, "ZLVOloadbasis_witharraysizes", Access::Pure);
    // The declared sizes must equal the row and column counts exactly, whereas the reading
    // counterpart accepts larger arrays.
    return load_basis(c, rowstat, rowstat_n, colstat, colstat_n);
}

// Stores into the same basis as ZLVOloadbasis, so whichever of the two is called last determines
// it.
int ZLVOloadpresolvebasis(ZLVOprob prob, const int *rowstat, const int *colstat) {
    ProbCall c(prob, "ZLVOloadpresolvebasis", Access::Pure);
    if (c.rc()) return c.rc();
    return load_basis(c, rowstat, c.model().nrows(), colstat, c.model().ncols());
}

int ZLVOloadpresolvebasis_witharraysizes(ZLVOprob prob, int *rowstat, int64_t rowstat_n,
                                         int *colstat, int64_t colstat_n) {
    ProbCall c(prob, "ZLVOloadpresolvebasis_witharraysizes", Access::Pure);
    return load_basis(c, rowstat, rowstat_n, colstat, colstat_n);
}

// colind and every non-null array must hold n entries, since no sizes are given to check against.
int ZLVOloaddirs(ZLVOprob prob, int n, const int *colind, const int *priority, const char *dir,
                 const double *uppseudo, const double *downpseudo) {
    ProbCall c(prob, "ZLVOloaddirs", Access::Pure);
    return load_dirs(c, n, colind, priority, dir, uppseudo, downpseudo);
}

int ZLVOloaddirs_witharraysizes(ZLVOprob prob, int n, int *colind, int64_t colind_n, int *priority,
                                int64_t priority_n, char *dir, int64_t dir_n, double *uppseudo,
                                int64_t uppseudo_n, double *downpseudo, int64_t downpseudo_n) {
    return load_dirs_w(prob, "ZLVOloaddirs_witharraysizes", n, colind, colind_n, priority,
                       priority_n, dir, dir_n, uppseudo, uppseudo_n, downpseudo, downpseudo_n);
}

// Writes the same list as ZLVOloaddirs: a call to either replaces what the other loaded.
int ZLVOloadpresolvedirs(ZLVOprob prob, int n, const int *colind, const int *priority,
                         const char *dir, const double *uppseudo, const double *downpseudo) {
    ProbCall c(prob, "ZLVOloadpresolvedirs", Access::Pure);
    return load_dirs(c, n, colind, priority, dir, uppseudo, downpseudo);
}

int ZLVOloadpresolvedirs_witharraysizes(ZLVOprob prob, int n, int *colind, int64_t colind_n,
                                        int *priority, int64_t priority_n, char *dir, int64_t dir_n,
                                        double *uppseudo, int64_t uppseudo_n, double *downpseudo,
                                        int64_t downpseudo_n) {
    return load_dirs_w(prob, "ZLVOloadpresolvedirs_witharraysizes", n, colind, colind_n, priority,
                       priority_n, dir, dir_n, uppseudo, uppseudo_n, downpseudo, downpseudo_n);
}

int ZLVOloadbranchdirs(ZLVOprob prob, int n, const int *colind, const int *dir) {
    ProbCall c(prob, "ZLVOloadbranchdirs", Access::Pure);
    return load_branch_dirs(c, n, colind, dir);
}

int ZLVOloadbranchdirs_witharraysizes(ZLVOprob prob, int n, int *colind, int64_t colind_n,
                                      int *dir, int64_t dir_n) {
    ProbCall c(prob, "ZLVOloadbranchdirs_witharraysizes", Access::Pure);
    // need reports through the call guard, so a call that was refused must return before it with
    // its own code.
    if (c.rc()) return c.rc();
    if (need(c, "colind", colind, colind_n, n, n == 0) || need(c, "dir", dir, dir_n, n, true))
        return ZLVO_RC_INVALID;
    // With dir_n = 0 the directions count as absent, which means up for every entity.
    return load_branch_dirs(c, n, colind, dir_n ? dir : nullptr);
}

// Copies the directives out in stored order, cut off at each array's own size. NULL arrays are
// skipped, and a size too small is not an error.
static int get_dirs(ZLVOprob prob, const char *fn, int *n, int *colind, int64_t colind_n,
                    int *priority, int64_t priority_n, char *dir, int64_t dir_n, double *uppseudo,
                    int64_t uppseudo_n, double *downpseudo, int64_t downpseudo_n) {
    ProbCall c(prob, fn, Access::Pure);
    if (c.rc()) return c.rc();
    if (colind_n < 0 || priority_n < 0 || dir_n < 0 || uppseudo_n < 0 || downpseudo_n < 0)
        return c.fail(ZLVO_RC_INVALID, "negative array size");
    const std::vector<Directive> &dirs = c.model().guidance.dirs;
    // The full count, not the number copied: with 5 directives and colind_n = 3, *n is 5 and three
    // columns are written, which tells the caller that more room is needed.
    if (n) *n = int(dirs.size());
    for (size_t k = 0; k < dirs.size(); ++k) {
        const int64_t i = int64_t(k);
        if (colind && i < colind_n) colind[k] = dirs[k].col;
        if (priority && i < priority_n) priority[k] = dirs[k].priority;
        if (dir && i < dir_n) dir[k] = dirs[k].dir;
        if (uppseudo && i < uppseudo_n) uppseudo[k] = dirs[k].uppseudo;
        if (downpseudo && i < downpseudo_n) downpseudo[k] = dirs[k].downpseudo;
    }
    return ZLVO_OK;
}

int ZLVOgetdirs_witharraysizes(ZLVOprob prob, int *n, int *colind, int64_t colind_n, int *priority,
                               int64_t priority_n, char *dir, int64_t dir_n, double *uppseudo,
                               int64_t uppseudo_n, double *downpseudo, int64_t downpseudo_n) {
    return get_dirs(prob, "ZLVOgetdirs_witharraysizes", n, colind, colind_n, priority, priority_n,
                    dir, dir_n, uppseudo, uppseudo_n, downpseudo, downpseudo_n);
}

// Two calls: the count, then arrays of that many entries each (any of them NULL).
int ZLVOgetdirs(ZLVOprob prob, int *n, int *colind, int *priority, char *dir, double *uppseudo,
                double *downpseudo) {
    // The unlimited sizes mean every non-null array is filled with all directives, so each must
    // have room for the count obtained first.
    return get_dirs(prob, "ZLVOgetdirs", n, colind, INT64_MAX, priority, INT64_MAX, dir, INT64_MAX,
                    uppseudo, INT64_MAX, downpseudo, INT64_MAX);
}

int ZLVOloadsecurevecs(ZLVOprob prob, int nrows, int ncols, const int *rowind, const int *colind) {
    ProbCall c(prob, "ZLVOloadsecurevecs", Access::Pure);
    return load_secure(c, nrows, ncols, rowind, colind);
}

int ZLVOloadsecurevecs_witharraysizes(ZLVOprob prob, int nrows, int ncols, int *rowind,
                                      int64_t rowind_n, int *colind, int64_t colind_n) {
    ProbCall c(prob, "ZLVOloadsecurevecs_witharraysizes", Access::Pure);
    if (c.rc()) return c.rc();
    // A count of 0 or less goes with size 0. For nrows = -1, a rowind_n of 0 passes and
    // load_secure clears the rows, while a rowind_n of 2 is refused because 2 differs from -1.
    if (need(c, "rowind", rowind, rowind_n, nrows, nrows <= 0) ||
        need(c, "colind", colind, colind_n, ncols, ncols <= 0))
        return ZLVO_RC_INVALID;
    return load_secure(c, nrows, ncols, rowind, colind);
}

int ZLVOaddmipsol(ZLVOprob prob, int n, const double *solval, const int *colind, const char *name) {
    ProbCall c(prob, "ZLVOaddmipsol", Access::Pure);
    return add_mip_sol(c, n, solval, colind, name);
}

int ZLVOaddmipsol_witharraysizes(ZLVOprob prob, int n, double *solval, int64_t solval_n,
                                 int *colind, int64_t colind_n, const char *name) {
    ProbCall c(prob, "ZLVOaddmipsol_witharraysizes", Access::Pure);
    if (c.rc()) return c.rc();
    if (need(c, "solval", solval, solval_n, n, n == 0) || need(c, "colind", colind, colind_n, n, true))
        return ZLVO_RC_INVALID;
    // With colind_n = 0 the values are taken as a full vector even if colind is set, so n must
    // then equal the number of columns.
    return add_mip_sol(c, n, solval, colind_n ? colind : nullptr, name);
}

}  // extern "C"
