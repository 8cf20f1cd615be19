// zelvo.branchobj: constructor, context manager, the camelCase methods, and the objects the
// change-branch-object callbacks wrap around the solver's entities.
#include "callbacks/branchobj.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "callbacks/registry.h"
#include "frame/legacy.h"
#include "model/conslots.h"
#include "model/model.h"
#include "model/rowsink.h"
#include "problem/convert.h"
#include "problem/gateway.h"
#include "runtime/env.h"
#include "runtime/errors.h"
#include "runtime/handles.h"
#include "runtime/helpers.h"
#include "runtime/kwparse.h"

namespace {

using zlvoapi::callOrRaise;

branchobj_s *asBo(PyObject *self) {
    return reinterpret_cast<branchobj_s *>(self);
}

// Takes a strong reference to the problem and pushes the object at the head of the problem's
// doubly linked list. With A as the head, linking B gives B -> A and sets A's prev to B. The
// object must not be in a list yet, because its own prev and next are overwritten without being
// unlinked first.
void linkToProblem(branchobj_s *b, problem_s *p) {
    Py_INCREF(reinterpret_cast<PyObject *>(p));
    b->problem = p;
    b->prev = nullptr;
    b->next = p->branchobjs;
    // The old head is patched before the head pointer moves on; afterwards it could be reached
    // only through b->next.
    if (p->branchobjs) p->branchobjs->prev = b;
    p->branchobjs = b;
}

// tp_alloc hands out zeroed memory, so problem, entity and stored start empty. The methods depend
// on that to recognise an object whose __init__ was not run or failed early.
PyObject *branchobj_new(PyTypeObject *type, PyObject *, PyObject *) {
    PyObject *o = type->tp_alloc(type, 0);
    // The flag starts at 1, the constructor's own default, so that an object wrapped by
    // branchobj_base, which skips __init__, also counts as referring to the original matrix.
    if (o) asBo(o)->isoriginal = 1;
    return o;
}

// ---- the constructor's deprecated branches= argument ----------------------------------------

constexpr char kBadCreation[] =
    "Incorrect creation of branching object: must provide a problem and, optionally, a list of "
    "branches and a True/False flag. The flag must be True if the list of branches is provided";
// A bound beyond this is absent; a derived bound is used only strictly inside the infinities.
constexpr double kNoBound = 0.5 * ZLVO_INFINITY;

// The format must hold one int conversion, filled with the zero-based branch index. The fixed -1
// lets a caller set the error and leave in one return statement.
int modelError(const char *format, int branch) {
    PyErr_Format(zpy_model_exc, format, branch);
    return -1;
}

// The library's refusal of a branch member: its last error on the entity, unless a Python
// error is already set.
int entityFailed(zo_user_branch_entity_s *entity) {
    if (PyErr_Occurred()) return -1;
    // The buffer is zeroed and the library is told it is one byte shorter, so the text stays
    // terminated even when it fills the space. A first byte still zero means that no text came
    // back, and the fixed message is used.
    char buf[2048] = {0};
    int code = 0;
    ZLVO_bo_getlasterror(entity, &code, buf, sizeof buf - 1, nullptr);
    PyErr_SetString(zpy_solver_exc,
                    buf[0] ? buf : "Unidentified error associated with a branching object");
    return -1;
}

// Columns of a branch member are found as for any row of the problem; a variable that cannot be
// placed is reported as one of the branching object.
int branchMemberColumn(const zpy_ColumnResolver *self, const var_s *v, const char *,
                       int *column) {
    // Asks a fresh resolver of the owning problem and changes only the label used in the report.
    // Going through self->resolveOther instead would call this function again without end.
    return zpy_problemColumns(self->owner).resolveOther(self, v, "branching object", column);
}

// The resolver is a local copy with one hook replaced, so the rows converted elsewhere for the
// same problem keep their own wording.
zpy_ColumnResolver branchColumns(const problem_s *p) {
    zpy_ColumnResolver r = zpy_problemColumns(p);
    r.resolveOther = branchMemberColumn;
    return r;
}

// One constraint of branch i: bounds on its column when its body has one linear term, one row
// (two for a range) otherwise.
int addBranchMember(problem_s *p, zo_user_branch_entity_s *entity, int i, PyObject *member) {
    // This test comes before the cast two statements below, which is valid for constraint objects
    // only. The message speaks of a tuple or list because a lone element has already had its type
    // checked by addBranches.
    if (!PyObject_TypeCheck(member, &zelvo_constraintType))
        return modelError("Branch %i is invalid: must be a tuple/list of constraints", i);
    constraint_s *c = reinterpret_cast<constraint_s *>(member);
    if (checkConstraintValid(c) != 0) return -1;
    // A constraint without local data lives in a problem's rows.
    if (!zpy_con_isUnlinked(c))
        return modelError("Branch %i contains a constraint that has been added to a problem, "
                          "invalid", i);
    // Holds its own reference while the body is counted and converted, since that can run Python
    // code which might replace the body of the constraint. A missing body gives null here, which
    // is why the branch below uses the null-tolerant decref.
    PyObject *body = Py_XNewRef(zpy_con::bodyOf(c));
    if (!body || body == Py_None) {
        Py_XDECREF(body);
        return modelError("Branch %i contains a constraint with no body, invalid", i);
    }
    zpy_RowCounts n;
    // The row is counted before it is converted, so that quadratic, formula or token content is
    // refused without building anything. The counts are read only when rc is 0, because a failed
    // count may not have filled them.
    int rc = zpy_countRow(body, &n);
    if (rc == 0 && (n.quadratic || n.formulas || n.tokens)) {
        Py_DECREF(body);
        return modelError("Branch %i contains a quadratic or nonlinear constraint, invalid", i);
    }
    zpy_HeapRowSink row;
    // A failed count skips the conversion but still runs into the single release of the body
    // below, so both failures share one exit.
    if (rc == 0) rc = zpy_convertRow(branchColumns(p), body, false, &row);
    Py_DECREF(body);
    if (rc != 0) return -1;
    const double lb = get_con_lbound_unlinked(c), ub = get_con_ubound_unlinked(c);
    // The constant of the body moves to the other side: lb <= terms + k <= ub becomes lb - k <=
    // terms <= ub - k. The bound path and the row path below both subtract it.
    const double k = row.constant;
    if (row.nLin == 1) {
        const double a = row.linCoefs[0];
        // The division below needs a nonzero coefficient. A term such as 0*x is therefore an error
        // here and is not treated as a row without terms.
        if (a == 0.0) {
            PyErr_SetString(zpy_model_exc, "Coefficient zero in branch");
            return -1;
        }
        // The infinities stand for "no bound on this side" and are replaced below only where the
        // constraint has a real limit.
        double lower = -ZLVO_INFINITY, upper = ZLVO_INFINITY;
        // A positive coefficient keeps the sides in place. For 2x + 3 <= 11 the upper bound is (11
        // - 3) / 2 = 4 and the lower one stays absent.
        if (a > 0) {
            if (lb > -kNoBound) lower = (lb - k) / a;
            if (ub < kNoBound) upper = (ub - k) / a;
        } else {
            // Dividing by a negative number swaps the sides, so the constraint's upper limit
            // yields the column's lower bound. For -2x + 1 <= 7 that is (7 - 1) / -2 = -3, meaning
            // x >= -3.
            if (ub < kNoBound) lower = (ub - k) / a;
            if (lb > -kNoBound) upper = (lb - k) / a;
        }
        // Two slots are enough: one column can receive at most one lower and one upper bound from
        // a single constraint.
        char types[2];
        int cols[2];
        double vals[2];
        int count = 0;
        // The count is raised by the last assignment of the statement, so type, column and value
        // land in the same slot. An equality fills both slots with one value: 2x + 3 == 11 gives L
        // 4 and U 4.
        if (lower > -ZLVO_INFINITY) types[count] = 'L', cols[count] = row.linCols[0],
                                    vals[count++] = lower;
        if (upper < ZLVO_INFINITY) types[count] = 'U', cols[count] = row.linCols[0],
                                   vals[count++] = upper;
        // The count passed may be 0, when neither side produced a finite bound; the library is
        // called all the same and decides about it.
        if (ZLVO_bo_addbounds(entity, i, count, types, cols, vals) != 0)
            return entityFailed(entity);
        return 0;
    }
    // Reached with two or more linear terms, or with none at all. Both sides are tested on the
    // constraint's own limits, before the constant is subtracted.
    const bool hasLb = lb > -kNoBound, hasUb = ub < kNoBound;
    if (!hasLb && !hasUb) {
        PyErr_SetString(zpy_model_exc, "Branch cannot have a free row");
        return -1;
    }
    // The term count is a 64-bit number while the library takes an int, so the limit is tested
    // before the narrowing cast that follows.
    if (row.nLin > uint64_t(INT_MAX)) {
        PyErr_SetString(zpy_model_exc, "Branch row has too many terms");
        return -1;
    }
    const int nnz = int(row.nLin);
    // Start and end of the one row passed in each library call. Because the rows go over singly,
    // both sides of a range can reuse these offsets together with the same columns and
    // coefficients.
    const int starts[2] = {0, nnz};
    struct {
        char type;
        double rhs;
    } rows[2];
    int nrows = 0;
    // Equal limits make one E row; the comparison is exact, so limits that differ by rounding
    // still make a range. For example 3 <= x + y + 1 <= 8 becomes the rows G 2 and L 7 over x + y.
    if (hasLb && hasUb && lb == ub) {
        rows[nrows++] = {'E', lb - k};
    } else {
        // A range is two rows: its lower side first.
        if (hasLb) rows[nrows++] = {'G', lb - k};
        if (hasUb) rows[nrows++] = {'L', ub - k};
    }
    // A failure at the second row of a range returns at once and leaves the first row in the
    // entity. Nothing is rolled back here.
    for (int r = 0; r < nrows; ++r) {
        if (ZLVO_bo_addrows(entity, i, 1, nnz, &rows[r].type, &rows[r].rhs, starts, row.linCols,
                            row.linCoefs) != 0)
            return entityFailed(entity);
    }
    return 0;
}

// Creates the whole number of empty branches first and fills them afterwards, since bounds and
// rows are addressed by branch index. Element i of the list goes to branch i, which presumes an
// entity that has no branches yet, as the constructor passes it.
int addBranches(problem_s *p, zo_user_branch_entity_s *entity, PyObject *branches) {
    // The PySequence_Fast macros used below are valid only for a real list or tuple, so other
    // iterables, generators included, are turned away here.
    if (!PyList_Check(branches) && !PyTuple_Check(branches)) {
        PyErr_SetString(zpy_model_exc,
                        "The branches parameter must be a list or a tuple of elements. Each "
                        "element of the list/tuple must be a constraint, a variable bound, or a "
                        "list/tuple thereof.");
        return -1;
    }
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(branches);
    // The library counts branches with an int and the messages print the index as one, so this
    // check covers the later narrowing casts of n and i.
    if (n > INT_MAX) {
        PyErr_SetString(zpy_model_exc, "Too many branches");
        return -1;
    }
    if (ZLVO_bo_addbranches(entity, int(n)) != 0) return entityFailed(entity);
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject *e = PySequence_Fast_GET_ITEM(branches, i);
        if (PyList_Check(e) || PyTuple_Check(e)) {
            // Held: a member's conversion runs Python code that could change the list.
            PyObject *members = PySequence_Tuple(e);
            if (!members) return -1;
            int rc = 0;
            // Stops at the first member that fails. The error is passed on after the snapshot
            // tuple has been released, so neither outcome leaks it.
            for (Py_ssize_t j = 0; j < PyTuple_GET_SIZE(members) && rc == 0; ++j)
                rc = addBranchMember(p, entity, int(i), PyTuple_GET_ITEM(members, j));
            Py_DECREF(members);
            if (rc != 0) return -1;
        } else if (!PyObject_TypeCheck(e, &zelvo_constraintType)) {
            return modelError("Branch %i is invalid: must be a constraint or tuple/list of "
                              "constraints", int(i));
        } else if (addBranchMember(p, entity, int(i), e) != 0) {
            return -1;
        }
    }
    return 0;
}

// Works in two phases. Parsing, the two-argument form, the flag and the creation of the entity
// happen while the object is still untouched, so an error there leaves it uninitialized. Then the
// object is linked, and only after that are the branches added.
int branchobj_init(PyObject *self, PyObject *args, PyObject *kwargs) {
    static char kwProb[] = "prob", kwBranches[] = "branches", kwOrig[] = "isoriginal";
    static char *kwlist[] = {kwProb, kwBranches, kwOrig, nullptr};
    PyObject *prob = nullptr, *branches = Py_None, *isoriginal = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|OO", kwlist, &prob, &branches,
                                     &isoriginal) ||
        !PyObject_TypeCheck(prob, &zelvo_problemType)) {
        // The parser's own error is dropped in favour of one message that covers wrong counts,
        // unknown keywords and a first argument that is not a problem.
        PyErr_Clear();
        PyErr_SetString(zpy_model_exc, kBadCreation);
        return -1;
    }
    branchobj_s *b = asBo(self);
    // A second __init__ on the same object would overwrite its entity and push it into the
    // problem's list twice, so it is refused.
    if (b->problem) {
        PyErr_SetString(zpy_model_exc, "Branching object is already initialized");
        return -1;
    }
    problem_s *p = reinterpret_cast<problem_s *>(prob);
    if (checkProblemIsInitialized(p) != 0) return -1;
    // branchobj(p, False): a bool in second place is the flag, not the branches.
    if (args && PyTuple_GET_SIZE(args) >= 2 && PyBool_Check(PyTuple_GET_ITEM(args, 1))) {
        // A flag that also arrived in third place or by keyword would conflict with the one in
        // second place, as in branchobj(p, False, True).
        if (isoriginal) {
            PyErr_SetString(zpy_interf_exc,
                            "Argument 'isoriginal' specified twice in zelvo.branchobj");
            return -1;
        }
        // Shifts the value to the parameter it was meant for. Both names are borrowed references
        // from the argument tuple, so no counts change.
        isoriginal = branches;
        branches = Py_None;
    } else if (branches != Py_None &&
               warnDeprec(9, 9, "use branchobj.addBranches() instead of the 'branches' argument")
                   != 0) {
        return -1;
    }
    int flag = 1;
    // Accepts any object with a truth value. A negative result means that its own truth test
    // raised, and that error is passed on unchanged.
    if (isoriginal && (flag = PyObject_IsTrue(isoriginal)) < 0) return -1;
    // Tested on the flag's final value, so branches given without any flag are accepted with the
    // default of 1.
    if (!flag && branches != Py_None) {
        PyErr_SetString(zpy_model_exc,
                        "Cannot define the branches of a branching object if the isoriginal flag "
                        "is false");
        return -1;
    }
    zo_user_branch_entity_s *entity = nullptr;
    // A failed creation returns before anything is stored in the object, so it stays unlinked and
    // __init__ may be tried again.
    if (ZLVO_bo_create(&entity, p->prob, flag) != 0) {
        setZlvoErrIfNull(prob, nullptr);
        return -1;
    }
    // Linked from here on: a failure below leaves the entity to the object's release.
    b->entity = entity;
    b->isoriginal = flag;
    linkToProblem(b, p);
    // The form without the deprecated argument ends here, and branches are then added through the
    // methods.
    if (branches == Py_None) return 0;
    return addBranches(p, entity, branches);
}

// The object's problem, looked at again wherever it is used: converting an argument runs the
// caller's code, which may free the problem and with it release the object.
problem_s *liveProblem(branchobj_s *b) {
    // The null test has to come first, because the problem check reads the pointer. Failures leave
    // through zpy::raisePending as a C++ exception, so callers need the barrier of BO_ENTRY around
    // them.
    if (!b->problem) {
        PyErr_SetString(zpy_model_exc, "Branching object is not initialized");
        zpy::raisePending();
    }
    if (checkProblemIsInitialized(b->problem) != 0) zpy::raisePending();
    return b->problem;
}

// The object as a library call's target: linked to a live problem and holding its entity.
branchobj_s *ready(branchobj_s *b) {
    // The problem is checked before the entity, so an object whose problem has gone reports that
    // and not a missing entity.
    liveProblem(b);
    // Catches an entity that went away after the entry check, for instance because converting an
    // argument ran code that called store() on this same object.
    if (!b->entity) {
        PyErr_SetString(zpy_model_exc, "Branching object has been stored");
        zpy::raisePending();
    }
    return b;
}

// The entry check of every method: an object linked to a live problem and holding an entity.
branchobj_s *usable(PyObject *self) {
    branchobj_s *b = asBo(self);
    // The stored flag is looked at before the problem, so a stored object gives this message
    // whatever has happened to its problem since.
    if (b->stored) {
        PyErr_SetString(zpy_model_exc, "Branching object has been stored");
        zpy::raisePending();
    }
    return ready(b);
}

// Converts an argument to int and rewords a failure as an interface error that names the argument.
// The original text has to be fetched first, because PyErr_Format replaces the pending error.
int scalarArg(PyObject *value, const char *name) {
    int v = 0;
    if (convertArgToInt(value, &v) != 0) {
        std::string why = zpy_PyErr_ToString();
        PyErr_Format(zpy_interf_exc, "Error in argument '%s': %s", name, why.c_str());
        zpy::raisePending();
    }
    return v;
}

// The name serves as the only accepted keyword. The result is borrowed from the caller's
// arguments: it must not be released, and it lives as long as they do.
PyObject *parseOne(PyObject *args, PyObject *kwargs, const char *name) {
    char *kwlist[] = {const_cast<char *>(name), nullptr};
    PyObject *v = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", kwlist, &v)) zpy::raisePending();
    return v;
}

// The template argument selects the conversion and, through PyTypeTrait, the element type of the
// result. Each call goes through liveProblem again, so when several arrays are converted in a row,
// code run by one conversion cannot leave the next with a dead problem.
template <typename T>
std::vector<typename PyTypeTrait<T>::CType> arrayArg(branchobj_s *b, const char *name,
                                                     PyObject *value, bool indicesOnly = false) {
    std::vector<typename PyTypeTrait<T>::CType> out;
    if (zpy_PyObject_to_vector<T>(liveProblem(b), name, out, value, indicesOnly) != 0)
        zpy::raisePending();
    return out;
}

// Bound and row types become one-character strings. Being a non-template overload, this one wins
// for vectors of char, which would otherwise come out as numbers.
PyObject *listOf(const std::vector<char> &v) {
    PyObject *l = PyList_New(Py_ssize_t(v.size()));
    for (size_t i = 0; l && i < v.size(); ++i) {
        PyObject *s = PyUnicode_FromStringAndSize(&v[i], 1);
        // The slots not filled yet are null, which list deallocation tolerates, so a half-built
        // list can simply be released.
        if (!s) return Py_DECREF(l), nullptr;
        PyList_SET_ITEM(l, Py_ssize_t(i), s);
    }
    return l;
}
// The element type decides between Python floats and ints. An empty vector gives an empty list,
// and null means that a Python error is set.
template <typename T>
PyObject *listOf(const std::vector<T> &v) {
    PyObject *l = PyList_New(Py_ssize_t(v.size()));
    for (size_t i = 0; l && i < v.size(); ++i) {
        PyObject *s = std::is_floating_point_v<T> ? PyFloat_FromDouble(double(v[i]))
                                                  : PyLong_FromLong(long(v[i]));
        if (!s) return Py_DECREF(l), nullptr;
        // PyList_SET_ITEM takes over the new reference, so the element is not released here.
        PyList_SET_ITEM(l, Py_ssize_t(i), s);
    }
    return l;
}

// The exception barrier of the methods.
#define BO_ENTRY(...)                    \
    try {                                \
        __VA_ARGS__                      \
    } catch (...) {                      \
        zpy_translateCurrentException(); \
        return nullptr;                  \
    }

// Returns the object without checking it, so entering the block works even for a stored one; the
// first real method call reports the problem.
PyObject *bo_enter(PyObject *self, PyObject *) {
    return Py_NewRef(self);
}

// Releases the resources whether the block ended normally or by an exception. The exception
// details are ignored, and since None is returned, an exception from the block goes on to the
// caller.
PyObject *bo_exit(PyObject *self, PyObject *) {
    branchobj_freeresources(asBo(self));
    Py_RETURN_NONE;
}

// The status is a normal result and raises nothing, so the caller has to look at it. If the
// library call itself fails, the exception leaves before the entity is dropped, and the object
// stays usable. After a completed call the stored flag makes the camelCase methods refuse the
// object.
PyObject *bo_store(PyObject *self, PyObject *) {
    BO_ENTRY({
        branchobj_s *b = usable(self);
        int status = 0;
        callOrRaise(ZLVO_bo_store, "ZLVO_bo_store", ready(b), &status);
        // The solver owns the entity now, whatever the status.
        b->entity = nullptr;
        b->stored = 1;
        return PyLong_FromLong(status);
    })
}

// Shared body of the getters that fill one int. The name goes along with the function so that an
// error can tell which library call failed.
PyObject *bo_intGetter(PyObject *self, int (*fn)(zo_user_branch_entity_s *, int *),
                       const char *name) {
    BO_ENTRY({
        branchobj_s *b = usable(self);
        int v = 0;
        callOrRaise(fn, name, ready(b), &v);
        return PyLong_FromLong(v);
    })
}

PyObject *bo_getBranches(PyObject *self, PyObject *) {
    return bo_intGetter(self, ZLVO_bo_getbranches, "ZLVO_bo_getbranches");
}
PyObject *bo_getID(PyObject *self, PyObject *) {
    return bo_intGetter(self, ZLVO_bo_getid, "ZLVO_bo_getid");
}
// A nonzero status is returned as a number, not raised; an exception arises only if the check
// could not be carried out.
PyObject *bo_validate(PyObject *self, PyObject *) {
    return bo_intGetter(self, ZLVO_bo_validate, "ZLVO_bo_validate");
}

// Shared body of the one-int setters, with argname serving as keyword and as error label. The
// object is checked twice: on entry, so that a stored object is reported before its arguments, and
// again after the conversion, which can run the caller's code.
PyObject *bo_intSetter(PyObject *self, PyObject *args, PyObject *kwargs, const char *argname,
                       int (*fn)(zo_user_branch_entity_s *, int), const char *name) {
    BO_ENTRY({
        branchobj_s *b = usable(self);
        int v = scalarArg(parseOne(args, kwargs, argname), argname);
        callOrRaise(fn, name, ready(b), v);
        Py_RETURN_NONE;
    })
}

// New branches are refused beyond what any search could use, before the library is asked for
// memory for them (it checks the total again).
void checkBranchCount(int n) {
    // Looks at this request alone and at its upper side only: exactly ZLVO_MAXBRANCHES passes, and
    // zero or negative numbers are left to the library.
    if (n > ZLVO_MAXBRANCHES) {
        PyErr_Format(zpy_interf_exc,
                     "Cannot add %d branches: a branching object holds at most %d, each of "
                     "which becomes a child node of the search",
                     n, ZLVO_MAXBRANCHES);
        zpy::raisePending();
    }
}

// Does not use bo_intSetter because the count has to be checked between the conversion and the
// library call.
PyObject *bo_addBranches(PyObject *self, PyObject *args, PyObject *kwargs) {
    BO_ENTRY({
        branchobj_s *b = usable(self);
        const int n = scalarArg(parseOne(args, kwargs, "nbranches"), "nbranches");
        checkBranchCount(n);
        callOrRaise(ZLVO_bo_addbranches, "ZLVO_bo_addbranches", ready(b), n);
        Py_RETURN_NONE;
    })
}
// Range and meaning of the priority are left to the library; only the conversion to int happens on
// this side.
PyObject *bo_setPriority(PyObject *self, PyObject *args, PyObject *kwargs) {
    return bo_intSetter(self, args, kwargs, "priority", ZLVO_bo_setpriority,
                        "ZLVO_bo_setpriority");
}
PyObject *bo_setPreferredBranch(PyObject *self, PyObject *args, PyObject *kwargs) {
    return bo_intSetter(self, args, kwargs, "branch", ZLVO_bo_setpreferredbranch,
                        "ZLVO_bo_setpreferredbranch");
}

// Entry i of the three arrays describes one bound, so their lengths must agree: types L and U,
// columns x and x, values 0 and 4 bound x to 0..4 in that branch. On a problem that is not the
// original one, columns are taken as indices only. The object is checked again just before the
// library call, after all conversions.
PyObject *bo_addBounds(PyObject *self, PyObject *args, PyObject *kwargs) {
    BO_ENTRY({
        branchobj_s *b = usable(self);
        const bool indicesOnly = !zpy_isOriginalProb(b->problem);
        static char k0[] = "branch", k1[] = "bndtype", k2[] = "colind", k3[] = "bndval";
        static char *kwlist[] = {k0, k1, k2, k3, nullptr};
        PyObject *branch, *bndtype, *colind, *bndval;
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OOOO", kwlist, &branch, &bndtype, &colind,
                                         &bndval))
            return nullptr;
        int br = scalarArg(branch, "branch");
        auto types = arrayArg<char>(b, "bndtype", bndtype);
        auto cols = arrayArg<var_s>(b, "colind", colind, indicesOnly);
        auto vals = arrayArg<double>(b, "bndval", bndval);
        if (types.size() != cols.size() || cols.size() != vals.size()) {
            // Two pairwise comparisons cover all three lengths. The Python error is set here and
            // null returned directly, without passing through the exception barrier.
            PyErr_SetString(zpy_interf_exc,
                            "Arguments 'bndtype', 'colind' and 'bndval' must have the same length");
            return nullptr;
        }
        callOrRaise(ZLVO_bo_addbounds_witharraysizes, "ZLVO_bo_addbounds_witharraysizes", ready(b),
                    br, int(types.size()), types.data(), int64_t(types.size()), cols.data(),
                    int64_t(cols.size()), vals.data(), int64_t(vals.size()));
        Py_RETURN_NONE;
    })
}

// Calls the library twice: with capacity 0 to learn the count, then with arrays of exactly that
// size. A branch without bounds gives three empty lists. PyTuple_Pack takes its own references, so
// the lists are released here whether or not the tuple was built.
PyObject *bo_getBounds(PyObject *self, PyObject *args, PyObject *kwargs) {
    BO_ENTRY({
        branchobj_s *b = usable(self);
        int br = scalarArg(parseOne(args, kwargs, "branch"), "branch");
        int n = 0;
        callOrRaise(ZLVO_bo_getbounds_witharraysizes, "ZLVO_bo_getbounds_witharraysizes", ready(b),
                    br, &n, 0, nullptr, int64_t(0), nullptr, int64_t(0), nullptr, int64_t(0));
        std::vector<char> types(static_cast<size_t>(n));
        std::vector<int> cols(static_cast<size_t>(n));
        std::vector<double> vals(static_cast<size_t>(n));
        callOrRaise(ZLVO_bo_getbounds_witharraysizes, "ZLVO_bo_getbounds_witharraysizes", ready(b),
                    br, &n, n, types.data(), int64_t(n), cols.data(), int64_t(n), vals.data(),
                    int64_t(n));
        PyObject *a = listOf(types), *c = listOf(cols), *d = listOf(vals);
        PyObject *r = (a && c && d) ? PyTuple_Pack(3, a, c, d) : nullptr;
        Py_XDECREF(a), Py_XDECREF(c), Py_XDECREF(d);
        return r;
    })
}

// Takes the rows in compressed form: rowtype, rhs and start have one entry per row, colind and
// rowcoef one per coefficient. The row x + y <= 5 is types L, rhs 5, start 0, columns x and y,
// coefficients 1 and 1. There is no closing offset in start, which must be as long as rowtype.
PyObject *bo_addRows(PyObject *self, PyObject *args, PyObject *kwargs) {
    BO_ENTRY({
        branchobj_s *b = usable(self);
        const bool indicesOnly = !zpy_isOriginalProb(b->problem);
        static char k0[] = "branch", k1[] = "rowtype", k2[] = "rhs", k3[] = "start",
                    k4[] = "colind", k5[] = "rowcoef";
        static char *kwlist[] = {k0, k1, k2, k3, k4, k5, nullptr};
        PyObject *branch, *rowtype, *rhs, *start, *colind, *rowcoef;
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OOOOOO", kwlist, &branch, &rowtype, &rhs,
                                         &start, &colind, &rowcoef))
            return nullptr;
        int br = scalarArg(branch, "branch");
        auto types = arrayArg<char>(b, "rowtype", rowtype);
        auto rhsv = arrayArg<double>(b, "rhs", rhs);
        auto starts = arrayArg<int>(b, "start", start);
        auto cols = arrayArg<var_s>(b, "colind", colind, indicesOnly);
        auto coefs = arrayArg<double>(b, "rowcoef", rowcoef);
        if (types.size() != rhsv.size() || rhsv.size() != starts.size()) {
            // A mismatch among the per-row arrays would make the library read past the shortest
            // one, since the row count is taken from rowtype alone.
            PyErr_SetString(zpy_interf_exc,
                            "Arguments 'rowtype', 'rhs' and 'start' must have the same length");
            return nullptr;
        }
        if (cols.size() != coefs.size()) {
            // Compared separately from the row arrays, as the number of coefficients has no fixed
            // relation to the number of rows.
            PyErr_SetString(zpy_interf_exc,
                            "Arguments 'colind' and 'rowcoef' must have the same length");
            return nullptr;
        }
        callOrRaise(ZLVO_bo_addrows_witharraysizes, "ZLVO_bo_addrows_witharraysizes", ready(b), br,
                    int(types.size()), int(cols.size()), types.data(), int64_t(types.size()),
                    rhsv.data(), int64_t(rhsv.size()), starts.data(), int64_t(starts.size()),
                    cols.data(), int64_t(cols.size()), coefs.data(), int64_t(coefs.size()));
        Py_RETURN_NONE;
    })
}

// The first call passes capacity 0 for both rows and coefficients and only fills the two counts;
// they size the arrays of the second call. The start list has one offset per row, so the last row
// runs to the end of the coefficients. The five lists come back in the argument order of addRows.
PyObject *bo_getRows(PyObject *self, PyObject *args, PyObject *kwargs) {
    BO_ENTRY({
        branchobj_s *b = usable(self);
        int br = scalarArg(parseOne(args, kwargs, "branch"), "branch");
        int nr = 0, nz = 0;
        callOrRaise(ZLVO_bo_getrows_witharraysizes, "ZLVO_bo_getrows_witharraysizes", ready(b), br,
                    &nr, 0, &nz, 0, nullptr, int64_t(0), nullptr, int64_t(0), nullptr, int64_t(0),
                    nullptr, int64_t(0), nullptr, int64_t(0));
        std::vector<char> types(static_cast<size_t>(nr));
        std::vector<double> rhs(static_cast<size_t>(nr)), coefs(static_cast<size_t>(nz));
        std::vector<int> start(static_cast<size_t>(nr)), cols(static_cast<size_t>(nz));
        callOrRaise(ZLVO_bo_getrows_witharraysizes, "ZLVO_bo_getrows_witharraysizes", ready(b), br,
                    &nr, nr, &nz, nz, types.data(), int64_t(nr), rhs.data(), int64_t(nr),
                    start.data(), int64_t(nr), cols.data(), int64_t(nz), coefs.data(), int64_t(nz));
        PyObject *l[5] = {listOf(types), listOf(rhs), listOf(start), listOf(cols), listOf(coefs)};
        PyObject *r = (l[0] && l[1] && l[2] && l[3] && l[4])
                          ? PyTuple_Pack(5, l[0], l[1], l[2], l[3], l[4])
                          : nullptr;
        for (PyObject *o : l) Py_XDECREF(o);
        return r;
    })
}

// Collects the solver's cut handles from the poolcut objects and passes them on in one call. The
// type of each element is tested first, so one wrong element means that no cut is added.
PyObject *bo_addCuts(PyObject *self, PyObject *args, PyObject *kwargs) {
    BO_ENTRY({
        branchobj_s *b = usable(self);
        static char k0[] = "branch", k1[] = "cutind";
        static char *kwlist[] = {k0, k1, nullptr};
        PyObject *branch, *cutind;
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO", kwlist, &branch, &cutind))
            return nullptr;
        int br = scalarArg(branch, "branch");
        PyObject *seq = PySequence_Fast(cutind, "Argument 'cutind' must be a sequence");
        if (!seq) return nullptr;
        const Py_ssize_t n = PySequence_Fast_GET_SIZE(seq);
        std::vector<PoolCut *> cuts;
        for (Py_ssize_t i = 0; i < n; ++i) {
            PyObject *it = PySequence_Fast_GET_ITEM(seq, i);
            if (!PyObject_TypeCheck(it, &zelvo_poolcutType)) {
                // The sequence is a plain owned reference with no guard object, so this early exit
                // has to release it by hand.
                Py_DECREF(seq);
                PyErr_Format(zpy_interf_exc, "Error in element %d of argument '%s': %s", int(i),
                             "cutind", "Value is not a poolcut object");
                return nullptr;
            }
            cuts.push_back(poolcut_getcut(it));
        }
        Py_DECREF(seq);
        callOrRaise(ZLVO_bo_addcuts_witharraysizes, "ZLVO_bo_addcuts_witharraysizes", ready(b), br,
                    int(cuts.size()), cuts.data(), int64_t(cuts.size()));
        Py_RETURN_NONE;
    })
}


// ---- the deprecated lower-case methods ----------------------------------------------------
//
// Each warns (9.9) before it looks at its arguments, unless its problem is in the deprecated
// unlinked mode, then converts on the object's problem; columns are zelvo.var objects (or
// names or indices) when the object refers to the original matrix, plain indices otherwise.

branchobj_s *legacyEntry(PyObject *self, const char *use) {
    // The lower-case counterpart of usable. It does not look at the stored flag or at the entity,
    // so that getters can still answer for a stored object; methods that need the entity call
    // entityOf as well.
    branchobj_s *b = asBo(self);
    if (!b->problem) {
        PyErr_SetString(zpy_model_exc, "Branching object is not initialized");
        zpy::raisePending();
    }
    if (checkProblemIsInitialized(b->problem) != 0) zpy::raisePending();
    if (!zpy_hasUnlinkedMaps(b->problem)) {
        // A null use marks a method without a successor, whose warning announces its removal
        // instead of naming a replacement.
        std::string text = use ? std::string("use branchobj.") + use + " instead."
                               : std::string("will be removed in a future release.");
        // Under a warning filter that turns warnings into errors this fails, and the method stops
        // before anything has been converted or changed.
        if (warnDeprec(9, 9, text.c_str()) != 0) zpy::raisePending();
    }
    return b;
}

// The entity of a method that cannot work without one.
zo_user_branch_entity_s *entityOf(branchobj_s *b) {
    // Used mainly for its check, placed early so that a stored object is reported before its
    // arrays are converted. The library calls fetch the entity again through ready(b), because a
    // conversion can invalidate a pointer taken here.
    if (!b->entity) {
        PyErr_SetString(zpy_model_exc, "Branching object has been stored");
        zpy::raisePending();
    }
    return b->entity;
}

// Goes by the object's own flag, whereas the camelCase methods ask the problem whether it is the
// original one.
type_pyobj columnKind(const branchobj_s *b) {
    return b->isoriginal ? pyobj_col : pyobj_int;
}

// Expects args and kwargs in scope and must be used inside BO_ENTRY, since a failure leaves as an
// exception. The two name lists run in parallel, the second giving the older keyword spelling for
// the same position; null stands for no second spelling.
#define BO_PARSE(...) \
    if (!zo_ParseTupleAndKeywords(args, kwargs, __VA_ARGS__)) zpy::raisePending()

// The array lengths start at -1, meaning not known yet. One still negative after the conversions
// counts as 0, so -1 gives 0 and 3 stays 3.
int64_t givenCount(int64_t count) {
    return count < 0 ? 0 : count;
}

// The three conversions share one length n: the first array sets it and the later ones are held to
// it, which replaces the explicit comparison in bo_addBounds. The problem is looked up anew for
// each array because a conversion can run the caller's code.
PyObject *bo_legacy_addbounds(PyObject *self, PyObject *args, PyObject *kwargs) {
    BO_ENTRY({
        branchobj_s *b = legacyEntry(self, "addBounds");
        entityOf(b);
        static const char *kw[] = {"branch", "bndtype", "colind", "bndval", nullptr};
        static const char *old[] = {"ibranch", "bndtype", "bndcol", "bndval", nullptr};
        long branch = 0;
        PyObject *bndtype = nullptr, *colind = nullptr, *bndval = nullptr;
        BO_PARSE("lOOO", kw, old, &branch, &bndtype, &colind, &bndval);
        const int br = zpy::int32Arg(branch);
        LegacyArray<char> types(pyobj_char);
        LegacyArray<int> cols(columnKind(b));
        LegacyArray<double> vals(pyobj_double);
        int64_t n = -1;
        zpy::convertArray(types, liveProblem(b), &n, bndtype);
        zpy::convertArray(cols, liveProblem(b), &n, colind);
        zpy::convertArray(vals, liveProblem(b), &n, bndval);
        callOrRaise(ZLVO_bo_addbounds, "ZLVO_bo_addbounds", ready(b), br,
                    zpy::int32Arg(givenCount(n)), types.get(), cols.get(), vals.get());
        Py_RETURN_NONE;
    })
}

// With a single array there is no length to compare. The count is narrowed to 32 bits before it is
// passed on, as the branch index is.
PyObject *bo_legacy_addcuts(PyObject *self, PyObject *args, PyObject *kwargs) {
    BO_ENTRY({
        branchobj_s *b = legacyEntry(self, "addCuts");
        entityOf(b);
        static const char *kw[] = {"branch", "cutind", nullptr};
        static const char *old[] = {"ibranch", "cutind", nullptr};
        long branch = 0;
        PyObject *cutind = nullptr;
        BO_PARSE("lO", kw, old, &branch, &cutind);
        const int br = zpy::int32Arg(branch);
        LegacyArray<PoolCut *> cuts(pyobj_cut);
        int64_t n = -1;
        zpy::convertArray(cuts, liveProblem(b), &n, cutind);
        callOrRaise(ZLVO_bo_addcuts, "ZLVO_bo_addcuts", ready(b), br, zpy::int32Arg(givenCount(n)),
                    cuts.get());
        Py_RETURN_NONE;
    })
}

// Keeps two shared lengths, nrows for the type, right-hand side and start arrays and ncoefs for
// columns and coefficients. A mismatch is therefore refused within each group but not between the
// groups.
PyObject *bo_legacy_addrows(PyObject *self, PyObject *args, PyObject *kwargs) {
    BO_ENTRY({
        branchobj_s *b = legacyEntry(self, "addRows");
        entityOf(b);
        static const char *kw[] = {"branch", "rowtype", "rhs", "start", "colind", "rowcoef",
                                   nullptr};
        static const char *old[] = {"ibranch", "rtype", "rhs", "beg", "mcol", "val", nullptr};
        long branch = 0;
        PyObject *rowtype = nullptr, *rhs = nullptr, *start = nullptr, *colind = nullptr,
                 *rowcoef = nullptr;
        BO_PARSE("lOOOOO", kw, old, &branch, &rowtype, &rhs, &start, &colind, &rowcoef);
        const int br = zpy::int32Arg(branch);
        LegacyArray<char> types(pyobj_char);
        LegacyArray<double> rhsv(pyobj_double), coefs(pyobj_double);
        LegacyArray<int> starts(pyobj_int), cols(columnKind(b));
        int64_t nrows = -1, ncoefs = -1;
        zpy::convertArray(types, liveProblem(b), &nrows, rowtype);
        zpy::convertArray(rhsv, liveProblem(b), &nrows, rhs);
        // One offset per row, so that a start list one longer than the rows is refused.
        zpy::convertArray(starts, liveProblem(b), &nrows, start);
        zpy::convertArray(cols, liveProblem(b), &ncoefs, colind);
        zpy::convertArray(coefs, liveProblem(b), &ncoefs, rowcoef);
        callOrRaise(ZLVO_bo_addrows, "ZLVO_bo_addrows", ready(b), br,
                    zpy::int32Arg(givenCount(nrows)), zpy::int32Arg(givenCount(ncoefs)),
                    types.get(), rhsv.get(), starts.get(), cols.get(), coefs.get());
        Py_RETURN_NONE;
    })
}

// Shared body of the lower-case setters. The value is parsed as a C long and then narrowed by
// zpy::int32Arg, since long is wider than the library's int on many platforms. The use argument
// names the method recommended by the warning.
PyObject *bo_legacy_intSetter(PyObject *self, PyObject *args, PyObject *kwargs, const char *use,
                              const char *const *kw, const char *const *old,
                              int (*fn)(zo_user_branch_entity_s *, int), const char *name) {
    BO_ENTRY({
        branchobj_s *b = legacyEntry(self, use);
        entityOf(b);
        long value = 0;
        BO_PARSE("l", kw, old, &value);
        callOrRaise(fn, name, ready(b), zpy::int32Arg(value));
        Py_RETURN_NONE;
    })
}

// Written out like bo_addBranches, so that the branch limit is checked before the library is asked
// for the branches.
PyObject *bo_legacy_addbranches(PyObject *self, PyObject *args, PyObject *kwargs) {
    BO_ENTRY({
        branchobj_s *b = legacyEntry(self, "addBranches");
        entityOf(b);
        static const char *kw[] = {"nbranches", nullptr};
        long value = 0;
        BO_PARSE("l", kw, nullptr, &value);
        const int n = zpy::int32Arg(value);
        checkBranchCount(n);
        callOrRaise(ZLVO_bo_addbranches, "ZLVO_bo_addbranches", ready(b), n);
        Py_RETURN_NONE;
    })
}
PyObject *bo_legacy_setpriority(PyObject *self, PyObject *args, PyObject *kwargs) {
    static const char *kw[] = {"priority", nullptr};
    return bo_legacy_intSetter(self, args, kwargs, "setPriority", kw, nullptr,
                               ZLVO_bo_setpriority, "ZLVO_bo_setpriority");
}
PyObject *bo_legacy_setpreferredbranch(PyObject *self, PyObject *args, PyObject *kwargs) {
    static const char *kw[] = {"branch", nullptr};
    static const char *old[] = {"ibranch", nullptr};
    return bo_legacy_intSetter(self, args, kwargs, "setPreferredBranch", kw, old,
                               ZLVO_bo_setpreferredbranch, "ZLVO_bo_setpreferredbranch");
}

// getbranches and getid: a stored object answers 0 branches and no identifier.
PyObject *bo_legacy_intGetter(PyObject *self, const char *use, PyObject *whenStored,
                              int (*fn)(zo_user_branch_entity_s *, int *), const char *name) {
    // The warning comes first even for a stored object. The missing entity has to be tested before
    // ready(b), which would raise instead of letting whenStored be returned. The caller keeps its
    // own reference to whenStored, so a new one is handed out.
    BO_ENTRY({
        branchobj_s *b = legacyEntry(self, use);
        if (!b->entity) return Py_NewRef(whenStored);
        int v = 0;
        callOrRaise(fn, name, ready(b), &v);
        return PyLong_FromLong(v);
    })
}

// The zero is created once and kept for good; the shared getter returns a new reference to it each
// time.
PyObject *bo_legacy_getbranches(PyObject *self, PyObject *, PyObject *) {
    static PyObject *zero = PyLong_FromLong(0);
    return bo_legacy_intGetter(self, "getBranches", zero, ZLVO_bo_getbranches,
                               "ZLVO_bo_getbranches");
}
PyObject *bo_legacy_getid(PyObject *self, PyObject *, PyObject *) {
    return bo_legacy_intGetter(self, "getID", Py_None, ZLVO_bo_getid, "ZLVO_bo_getid");
}

// Unlike the other getters without arguments, this one raises for a stored object. The text is
// empty if the library writes nothing, as the buffer starts zeroed and its last byte is kept as a
// terminator.
PyObject *bo_legacy_getlasterror(PyObject *self, PyObject *, PyObject *) {
    BO_ENTRY({
        branchobj_s *b = legacyEntry(self, nullptr);
        entityOf(b);
        char buf[2048] = {0};
        int code = 0;
        callOrRaise(ZLVO_bo_getlasterror, "ZLVO_bo_getlasterror", ready(b), &code, buf,
                    int(sizeof buf - 1), static_cast<int *>(nullptr));
        buf[sizeof buf - 1] = '\0';
        return Py_BuildValue("(is)", code, buf);
    })
}

// Refills the caller's lists with at most maxbounds entries and returns the count the library
// reports, which may be larger: with 5 bounds and maxbounds 3, the lists get 3 entries and the
// result is 5. When maxbounds is 0 or the branch has no bounds, the result is None and the lists
// are left as they were. The arguments are parsed before the entity is checked.
PyObject *bo_legacy_getbounds(PyObject *self, PyObject *args, PyObject *kwargs) {
    BO_ENTRY({
        branchobj_s *b = legacyEntry(self, "getBounds");
        static const char *kw[] = {"branch", "maxbounds", "bndtype", "colind", "bndval",
                                   nullptr};
        static const char *old[] = {"ibranch", "nbounds_size", "bndtype", "bndcol", "bndval",
                                    nullptr};
        long branch = 0, maxbounds = 0;
        PyObject *bndtype = nullptr, *colind = nullptr, *bndval = nullptr;
        BO_PARSE("llOOO", kw, old, &branch, &maxbounds, &bndtype, &colind, &bndval);
        entityOf(b);
        if (zpy::isNone(bndtype) || zpy::isNone(colind) || zpy::isNone(bndval)) {
            // The lists are the place for the results, so None is refused for each of them even if
            // maxbounds is 0.
            zo_PyErr_MissingArgs("bndtype", "colind", "bndval", nullptr);
            zpy::raisePending();
        }
        const int br = zpy::int32Arg(branch);
        int cap = zpy::int32Arg(maxbounds);
        if (cap < 0) {
            // Prints the caller's own number, which is still held as a long, not the narrowed
            // copy.
            PyErr_Format(zpy_interf_exc, "Invalid array length %ld", maxbounds);
            zpy::raisePending();
        }
        if (cap == 0) Py_RETURN_NONE;
        int n = 0;
        callOrRaise(ZLVO_bo_getbounds, "ZLVO_bo_getbounds", ready(b), br, &n, 0,
                    static_cast<char *>(nullptr), static_cast<int *>(nullptr),
                    static_cast<double *>(nullptr));
        if (n <= 0) Py_RETURN_NONE;
        cap = std::min(cap, n);
        LegacyArray<char> types(pyobj_char);
        LegacyArray<int> cols(columnKind(b));
        LegacyArray<double> vals(pyobj_double);
        zpy::allocateFor(types, bndtype, cap);
        zpy::allocateFor(cols, colind, cap);
        zpy::allocateFor(vals, bndval, cap);
        callOrRaise(ZLVO_bo_getbounds, "ZLVO_bo_getbounds", ready(b), br, &n, cap, types.get(),
                    cols.get(), vals.get());
        const int got = std::min(cap, n);
        zpy::refill(liveProblem(b), bndtype, got, types.get(), pyobj_char);
        zpy::refill(liveProblem(b), colind, got, cols.get(), columnKind(b));
        zpy::refill(liveProblem(b), bndval, got, vals.get(), pyobj_double);
        return PyLong_FromLong(n);
    })
}

// Rows and coefficients are capped separately: with 4 rows and 10 coefficients, limits of 2 and
// 100 give 2 rows and 10 coefficients as capacities. A stored object, or a capacity of 0 on either
// side, gives None with the lists untouched. The result is None on success too, so the caller
// reads the amounts from the lengths of the lists.
PyObject *bo_legacy_getrows(PyObject *self, PyObject *args, PyObject *kwargs) {
    BO_ENTRY({
        branchobj_s *b = legacyEntry(self, "getRows");
        static const char *kw[] = {"branch", "maxrows", "maxcoefs", "rowtype", "rhs",
                                   "start", "colind", "rowcoef", nullptr};
        static const char *old[] = {"ibranch", "nrows_size", "nelems_size", "rtype", "rrhs",
                                    "rbeg", "mcol", "dval", nullptr};
        long branch = 0, maxrows = 0, maxcoefs = 0;
        PyObject *rowtype = nullptr, *rhs = nullptr, *start = nullptr, *colind = nullptr,
                 *rowcoef = nullptr;
        BO_PARSE("lllOOOOO", kw, old, &branch, &maxrows, &maxcoefs, &rowtype, &rhs, &start,
                 &colind, &rowcoef);
        if (!b->entity) Py_RETURN_NONE;
        const int br = zpy::int32Arg(branch);
        const int capRows = zpy::int32Arg(maxrows), capCoefs = zpy::int32Arg(maxcoefs);
        if (capRows < 0 || capCoefs < 0) {
            // If both limits are negative, the one for the rows is reported.
            PyErr_Format(zpy_interf_exc, "Invalid array length %ld",
                         capRows < 0 ? maxrows : maxcoefs);
            zpy::raisePending();
        }
        int nrows = 0, ncoefs = 0;
        callOrRaise(ZLVO_bo_getrows, "ZLVO_bo_getrows", ready(b), br, &nrows, 0, &ncoefs, 0,
                    static_cast<char *>(nullptr), static_cast<double *>(nullptr),
                    static_cast<int *>(nullptr), static_cast<int *>(nullptr),
                    static_cast<double *>(nullptr));
        const int rows = std::min(nrows, capRows), coefs = std::min(ncoefs, capCoefs);
        if (rows <= 0 || coefs <= 0) Py_RETURN_NONE;
        LegacyArray<char> types(pyobj_char);
        LegacyArray<double> rhsv(pyobj_double), vals(pyobj_double);
        LegacyArray<int> starts(pyobj_int), cols(columnKind(b));
        zpy::allocateFor(types, rowtype, rows);
        zpy::allocateFor(rhsv, rhs, rows);
        zpy::allocateFor(starts, start, rows);
        zpy::allocateFor(cols, colind, coefs);
        zpy::allocateFor(vals, rowcoef, coefs);
        // The second call may write no more than the first one's counts allocated.
        callOrRaise(ZLVO_bo_getrows, "ZLVO_bo_getrows", ready(b), br, &nrows, rows, &ncoefs, coefs,
                    types.get(), rhsv.get(), starts.get(), cols.get(), vals.get());
        const int gotRows = std::min(rows, nrows), gotCoefs = std::min(coefs, ncoefs);
        zpy::refill(liveProblem(b), rowtype, gotRows, types.get(), pyobj_char);
        zpy::refill(liveProblem(b), rhs, gotRows, rhsv.get(), pyobj_double);
        zpy::refill(liveProblem(b), start, gotRows, starts.get(), pyobj_int);
        zpy::refill(liveProblem(b), colind, gotCoefs, cols.get(), columnKind(b));
        zpy::refill(liveProblem(b), rowcoef, gotCoefs, vals.get(), pyobj_double);
        Py_RETURN_NONE;
    })
}

#undef BO_PARSE

// Python calls these entries with three parameters although the table holds the two-parameter
// PyCFunction type, and the METH_KEYWORDS flag makes that valid. The step through void (*)() keeps
// compilers from warning about the mismatched cast. Each fn must therefore take self, args and
// kwargs.
#define KW_METHOD(name, fn, doc) \
    {name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn)), METH_VARARGS | METH_KEYWORDS, doc}

// The part of each text before the "--" line is read by Python as the signature and kept out of
// __doc__, so it has to match the parsed arguments. Entries marked METH_NOARGS use plain
// two-parameter functions, and the all-null entry ends the table.
PyMethodDef branchobjMethods[] = {
    KW_METHOD("addbounds", bo_legacy_addbounds,
              "addbounds($self, branch, bndtype, colind, bndval)\n--\n\n"
              "Deprecated: use branchobj.addBounds."),
    KW_METHOD("addbranches", bo_legacy_addbranches, "addbranches($self, nbranches)\n--\n\n"
                                                    "Deprecated: use branchobj.addBranches."),
    KW_METHOD("addrows", bo_legacy_addrows,
              "addrows($self, branch, rowtype, rhs, start, colind, rowcoef)\n--\n\n"
              "Deprecated: use branchobj.addRows."),
    KW_METHOD("getbounds", bo_legacy_getbounds,
              "getbounds($self, branch, maxbounds, bndtype, colind, bndval)\n--\n\n"
              "Deprecated: use branchobj.getBounds. getbounds(branch, maxbounds, bndtype, "
              "colind, bndval) refills the lists and returns the number of bounds."),
    KW_METHOD("getbranches", bo_legacy_getbranches, "getbranches($self)\n--\n\n"
                                                    "Deprecated: use branchobj.getBranches."),
    KW_METHOD("getid", bo_legacy_getid, "getid($self)\n--\n\n"
                                        "Deprecated: use branchobj.getID."),
    KW_METHOD("getlasterror", bo_legacy_getlasterror,
              "getlasterror($self)\n--\n\n"
              "Deprecated: will be removed. The (code, text) of the object's last error."),
    KW_METHOD("getrows", bo_legacy_getrows,
              "getrows($self, branch, maxrows, maxcoefs, rowtype, rhs, start, colind, "
              "rowcoef)\n--\n\n"
              "Deprecated: use branchobj.getRows. getrows(branch, maxrows, maxcoefs, rowtype, "
              "rhs, start, colind, rowcoef) refills the lists."),
    KW_METHOD("setpreferredbranch", bo_legacy_setpreferredbranch,
              "setpreferredbranch($self, branch)\n--\n\n"
              "Deprecated: use branchobj.setPreferredBranch."),
    KW_METHOD("setpriority", bo_legacy_setpriority, "setpriority($self, priority)\n--\n\n"
                                                    "Deprecated: use branchobj.setPriority."),
    KW_METHOD("addcuts", bo_legacy_addcuts, "addcuts($self, branch, cutind)\n--\n\n"
                                            "Deprecated: use branchobj.addCuts."),
    {"__enter__", bo_enter, METH_NOARGS, "__enter__($self)\n--\n\n"
                                         "Enter a with block: the object itself."},
    {"__exit__", bo_exit, METH_VARARGS, "__exit__($self, *args)\n--\n\n"
                                        "Release the object's solver entity."},
    {"store", bo_store, METH_NOARGS,
     "store($self)\n--\n\n"
     "Hand the object to the running search; returns its status (0 accepted)."},
    KW_METHOD("addBranches", bo_addBranches, "addBranches($self, nbranches)\n--\n\n"
                                             "Add empty branches."),
    {"getBranches", bo_getBranches, METH_NOARGS, "getBranches($self)\n--\n\n"
                                                 "Number of branches."},
    KW_METHOD("setPriority", bo_setPriority, "setPriority($self, priority)\n--\n\n"
                                             "Set the object's priority (lower first)."),
    KW_METHOD("setPreferredBranch", bo_setPreferredBranch,
              "setPreferredBranch($self, branch)\n--\n\n"
              "Set the branch explored first."),
    KW_METHOD("addBounds", bo_addBounds, "addBounds($self, branch, bndtype, colind, bndval)\n--\n\n"
                                         "Add column bounds to a branch."),
    KW_METHOD("getBounds", bo_getBounds, "getBounds($self, branch)\n--\n\n"
                                         "Bounds of a branch: (bndtype, colind, bndval)."),
    KW_METHOD("addRows", bo_addRows,
              "addRows($self, branch, rowtype, rhs, start, colind, rowcoef)\n--\n\n"
              "Add rows to a branch."),
    KW_METHOD("getRows", bo_getRows,
              "getRows($self, branch)\n--\n\n"
              "Rows of a branch: (rowtype, rhs, start, colind, rowcoef)."),
    KW_METHOD("addCuts", bo_addCuts, "addCuts($self, branch, cutind)\n--\n\n"
                                     "Add pool cuts to a branch."),
    {"getID", bo_getID, METH_NOARGS, "getID($self)\n--\n\n"
                                     "The object's identifier."},
    {"validate", bo_validate, METH_NOARGS, "validate($self)\n--\n\n"
                                           "Check the object; returns its status (0 valid)."},
    {nullptr, nullptr, 0, nullptr}};

}  // namespace

// Wraps an entity that already exists, bypassing branchobj_init and so creating nothing in the
// library. The problem must not be null, since linking takes a reference to it. On null the object
// was not built, and the entity is still the caller's concern.
PyObject *branchobj_base(problem_s *problem, zo_user_branch_entity_s *entity) {
    PyObject *o = branchobj_new(&zelvo_branchobjType, nullptr, nullptr);
    if (!o) return nullptr;
    asBo(o)->entity = entity;
    linkToProblem(asBo(o), problem);
    return o;
}

// Completes the statically declared type. This has to happen before PyType_Ready, which turns
// tp_methods into attributes and settles the inherited slots.
void zpy_branchobj_install() {
    zpy_problemCopyCallbacks = zpy::cb::copyCallbacks;
    zelvo_branchobjType.tp_new = ZPY_SLOT(branchobj_new);
    zelvo_branchobjType.tp_init = ZPY_SLOT(branchobj_init);
    zelvo_branchobjType.tp_methods = branchobjMethods;
    // While this flag is set, Python refuses to create instances from the type, so setting tp_new
    // alone would not make zelvo.branchobj(...) callable.
    zelvo_branchobjType.tp_flags &= ~Py_TPFLAGS_DISALLOW_INSTANTIATION;
    zelvo_branchobjType.tp_doc =
        "A branching object created within a callback to direct a branch-and-bound solve.\n\n"
        "b = zelvo.branchobj(prob, branches=None, isoriginal=True)";
}
