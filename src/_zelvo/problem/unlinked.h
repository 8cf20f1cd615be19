// The deprecated unlinked mode: objects made before their problem (zelvo.var(), zelvo.constraint(),
// zelvo.sos()) added to it. The problem maps each object's serial to its solver index; the
// objects keep their own data and outlive the problem unmarked.
#pragma once

#include <memory>
#include <vector>

#include "problem/problem.h"

// Object kinds, as the deletion routines number them.
enum zpy_ObjKind { ZPY_KIND_VAR = 0, ZPY_KIND_CONSTRAINT = 1, ZPY_KIND_SOS = 2 };

// The problem's map of unlinked objects of a kind (the field itself, so that it can be made).
rowcolmap *&zpy_unlinkedMapOf(problem_s *p, int kind);
// The problem's object list of a kind.
PyObject *zpy_objectListOf(problem_s *p, int kind);

// Whether an existing unlinked variable may join a problem: deleted, linked and uninitialised
// variables are refused (ModelError); with `warnShared`, one already added to some problem warns
// that variables should not be shared. 0, or -1 with the error set.
int check_can_add_unlinked_var(const var_s *v, bool warnShared = true);

// addVariable's deprecated road: the existing variables in `args` (any nesting) become new
// columns with their own bounds, types, thresholds and names. None, or null with the error set
// and nothing of the call left behind (no column, list entry, map entry or added mark).
PyObject *addUnlinkedVars(problem_s *p, PyObject *args);

// addSOS's deprecated road: existing zelvo.sos objects in `args` become new sets. None, or null
// with the error set and no set, list or map entry of the call left behind.
PyObject *addSOSObjects(problem_s *p, PyObject *args, PyObject *kwargs);

// The map of `kind` after the solver deleted the (sorted, distinct) indices: their serials
// leave it and the later indices move down.
void zpy_unmapDeleted(problem_s *p, int kind, const std::vector<int> &sorted);

// Replaces the object lists after the solver problem was replaced (read(..., unlinked=True)):
// one unlinked object per column, row and set, their names, bounds and types copied from the
// solver and their serials mapped. 0, or non-zero with the error set.
int zpy_rebuildUnlinkedObjects(problem_s *p);

// --- Problem-layer services of the deprecated row and column builders ------------------------
// (addrows, addcols and loadproblem of the lower-case interface.)

// The mode of a builder's `unlinked` argument: None follows the problem (on while it holds an
// unlinked map); True needs a problem without linked objects and warns that the mode is
// deprecated; False needs a problem without unlinked maps. 0, or -1 with ModelError (or the
// warning turned into an error).
int zpy_checkUnlinkedArg(problem_s *p, PyObject *unlinked, bool *flag);

// Keeps the object list of one kind in step with a solver add that creates its objects before
// the call: made before the objects are appended, it withdraws every object appended since
// (and, in unlinked mode, their serials from the map, freeing a map that it saw absent) unless
// `commit()` was called. A nonlinear objective's transfer row and column are taken out for its
// life, so the caller reads the first new index after making it.
class NlObjectiveLift;
class NewObjectsGuard {
  public:
    NewObjectsGuard(problem_s *p, int kind);
    ~NewObjectsGuard();
    NewObjectsGuard(const NewObjectsGuard &) = delete;
    NewObjectsGuard &operator=(const NewObjectsGuard &) = delete;
    // False when the transfer row and column could not be taken out (the error is set).
    bool ok() const;
    void commit();

  private:
    problem_s *p_;
    int kind_;
    Py_ssize_t keep_;
    bool hadMap_;
    bool committed_ = false;
    std::unique_ptr<NlObjectiveLift> lift_;
};

// Appends the objects of new rows first .. first+count-1: linked, the problem's constraints of
// those rows; unlinked, free constraints (bounds -1e20 and 1e20, no body) named names[i] when
// `names` is given, each with a fresh serial mapped to its row. 0, or -1 with the error set
// (the objects appended so far stay for the caller's NewObjectsGuard to withdraw).
int zpy_addRowsAsConstraints(problem_s *p, PyObject *names, int first, int count, bool unlinked);

// Appends the objects of new columns first .. first+count-1. `names` and `types` (a list of
// one-letter str per column, may be null) must have count items (ModelError "Incorrect length
// of variable name list" / "... type list") in both modes. Unlinked, each variable takes a
// fresh serial mapped to its column, its name, and its type from `types[i]` or else from the
// entity arrays (nent entries: column entind[k] has letter entletters[k] and, when entlimits is
// given and the limit is above -1e20, that threshold); letters outside BCIPRS are ModelError
// "Incorrect variable type". Bounds stay the defaults of a new variable. Linked, the problem's
// variables of those columns. 0, or -1 with the error set (withdrawal as above).
int zpy_addColsAsVariables(problem_s *p, PyObject *names, PyObject *types, int nent,
                           const int *entind, const char *entletters, const double *entlimits,
                           int first, int count, bool unlinked);

// Appends the objects of the problem's sets 0 .. count-1 after a whole problem was loaded into
// empty lists: linked, the problem's sets; unlinked, set objects with fresh serials mapped to
// their sets and the solver's names. 0, or non-zero with the error set.
int zpy_addSetObjects(problem_s *p, int count, bool unlinked);

// The column of a variable used in a set or an indicator (unlinked ones through the map), with
// ModelError texts naming `where`. 0, or -1 with the error set.
int zpy_memberColumn(const problem_s *p, const var_s *v, const char *where, int *out);
