// Objectives of a problem: setObjective and addObjective, linear and quadratic, one or several.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "problem/convert.h"
#include "problem/gateway.h"
#include "problem/nlobjective.h"
#include "runtime/env.h"
#include "runtime/errors.h"
#include "runtime/heap.h"
#include "runtime/numpy.h"

namespace nb = nanobind;

namespace {

// Sets or appends objectives in two phases: everything is parsed, flattened, converted and checked
// first, and only then is the problem changed. Both entry points gather the optional controls,
// then hand the objectives and a starting index to setObjectives. It builds a plan, runs an
// optional hook that changes the sense, and writes the plan entry by entry. A refused objective
// therefore leaves the problem as it was, while a solver failure during writing is not rolled
// back. Objective 0 is written by different solver calls from the others and alone may hold
// quadratic terms or formulas.
struct ObjControls {
    // Borrowed from the caller's arguments and used only as a sign that a priority was given; the
    // number is in priorityValue.
    PyObject *priority = nullptr;
    // These have no initial value and may be read only when the matching flag is true.
    double weight, abstol, reltol;
    bool hasWeight = false, hasAbstol = false, hasReltol = false;
    int priorityValue = 0;
};

// One objective converted, owned arrays freed on every path.
struct Converted : zpy_HeapRowSink {
    // The objective's coefficients are set column by column: their order does not matter.
    Converted() { anyLinearOrder = true; }
    int run(problem_s *p, PyObject *obj) {
        return zpy_convertRow(zpy_problemColumns(p), obj, true, this);
    }
};

// Hands back the code it was given, so callers must pass a nonzero one to signal failure.
int failSolver(problem_s *p, int rc) {
    setZlvoErrIfNull(reinterpret_cast<PyObject *>(p), nullptr);
    return rc;
}

// Writes only the controls that were given and leaves the others at their present values. It stops
// at the first failure and sets no exception of its own; callers turn the code into one.
int applyControls(problem_s *p, int idx, const ObjControls &c) {
    int rc = 0;
    if (c.priority)
        rc = CALLLIB(ZLVOsetobjintcontrol, p, idx, ZLVO_OBJECTIVE_PRIORITY, c.priorityValue);
    if (rc == 0 && c.hasWeight)
        rc = CALLLIB(ZLVOsetobjdblcontrol, p, idx, ZLVO_OBJECTIVE_WEIGHT, c.weight);
    if (rc == 0 && c.hasAbstol)
        rc = CALLLIB(ZLVOsetobjdblcontrol, p, idx, ZLVO_OBJECTIVE_ABSTOL, c.abstol);
    if (rc == 0 && c.hasReltol)
        rc = CALLLIB(ZLVOsetobjdblcontrol, p, idx, ZLVO_OBJECTIVE_RELTOL, c.reltol);
    return rc;
}

const char *kNoMultiQuad =
    "Quadratic and nonlinear objectives are not supported in multi-objective problems";

// Removes the quadratic part of objective 0.
int clearQuadObjective(problem_s *p, int ncols) {
    if (ncols <= 0) return 0;
    int total = 0;
    // With null arrays and size 0 this call only reports how many quadratic entries there are.
    int rc = CALLLIB(ZLVOgetmqobj, p, nullptr, nullptr, nullptr, 0, &total, 0, ncols - 1);
    if (rc != 0 || total == 0) return rc;
    std::vector<int> start(static_cast<size_t>(ncols) + 1);
    std::vector<int> ind(static_cast<size_t>(total));
    std::vector<double> val(static_cast<size_t>(total));
    rc =
        CALLLIB(ZLVOgetmqobj, p, start.data(), ind.data(), val.data(), total, &total, 0, ncols - 1);
    if (rc != 0) return rc;
    // The reading call gives column starts, but the changing call wants a column for each entry.
    // Starts 0, 2, 3 expand to first columns 0, 0, 1.
    std::vector<int> first(static_cast<size_t>(total));
    for (int j = 0; j < ncols; ++j)
        for (int k = start[static_cast<size_t>(j)]; k < start[static_cast<size_t>(j) + 1]; ++k)
            first[static_cast<size_t>(k)] = j;
    // Terms are removed by setting each existing pair to 0.
    std::fill(val.begin(), val.end(), 0.0);
    return CALLLIB(ZLVOchgmqobj64, p, static_cast<int64_t>(total), first.data(), ind.data(),
                   val.data());
}

// One objective of a call, converted and checked before any objective is written.
struct Planned {
    int index;
    std::unique_ptr<Converted> cv;
};

// Takes its own reference, since a leaf produced by an iterator might otherwise be gone before the
// plan is built.
int collectLeaf(problem_s *, PyObject *obj, void *state) {
    static_cast<std::vector<nb::object> *>(state)->push_back(nb::borrow(obj));
    return 0;
}

bool anyNan(const double *v, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (std::isnan(v[i])) return true;
    return false;
}

// The solver's infinity or beyond: no objective can use it as a cost or a constant.
bool anyInfinite(const double *v, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (std::fabs(v[i]) >= ZLVO_INFINITY) return true;
    return false;
}

// The values the library would refuse, refused before anything is written.
int checkControls(const ObjControls &c) {
    // Only NaN is refused: a negative weight is valid and is how a secondary objective gets the
    // opposite sense.
    if (c.hasWeight && std::isnan(c.weight)) {
        PyErr_SetString(zpy_model_exc, "Invalid objective weight: nan");
        return -1;
    }
    const struct {
        bool given;
        double value;
        const char *name;
    } tols[] = {{c.hasAbstol, c.abstol, "abstol"}, {c.hasReltol, c.reltol, "reltol"}};
    // The test is written as a negated comparison so that NaN, which compares false with
    // everything, is refused along with negative values.
    for (const auto &t : tols)
        if (t.given && !(t.value >= 0.0)) {
            PyErr_Format(zpy_model_exc, "Invalid objective tolerance %s: %R", t.name,
                         nb::steal(PyFloat_FromDouble(t.value)).ptr());
            return -1;
        }
    return 0;
}

// Converts every objective of the call, placed at first, first + 1, ..., and checks it against
// the problem as the earlier objectives of the same call leave it.
int planObjectives(problem_s *p, const std::vector<nb::object> &leaves, int first,
                   std::vector<Planned> &plan) {
    int64_t nobj = 0, nqrows = 0;
    int rc = CALLLIB(ZLVOgetintattrib64, p, ZLVO_OBJECTIVES, &nobj);
    if (rc == 0) rc = CALLLIB(ZLVOgetintattrib64, p, ZLVO_QELEMS, &nqrows);
    if (rc != 0) return failSolver(p, rc);
    // If the mode cannot be read, the checks stay on.
    int checked = 1;
    if (ZLVOgetcheckedmode(&checked) != 0) checked = 1;
    // Tracks whether objective 0 will be quadratic or nonlinear once the earlier entries of this
    // call are written, starting from what the problem holds now.
    bool quad0 = nqrows > 0;
    for (size_t k = 0; k < leaves.size(); ++k) {
        PyObject *obj = leaves[k].ptr();
        int idx = first + static_cast<int>(k);
        // Whatever error the type test left is replaced by one message that speaks of objectives.
        if (getExprType(obj) < 0) {
            PyErr_Clear();
            PyErr_SetString(zpy_model_exc, "Invalid object set as objective");
            return -1;
        }
        auto cv = std::make_unique<Converted>();
        if (cv->run(p, obj) != 0) return -1;
        // Formulas make a nonlinear objective, held like a quadratic one to objective 0 alone.
        bool quad = cv->nQuad > 0 || cv->nFormulas > 0;
        // Adding x*x and then y to an empty problem puts x*x at index 0 and sets quad0, so y at
        // index 1 is refused although it is linear. The second half covers the reverse case, a
        // quadratic objective 0 when others already exist.
        if ((idx > 0 && (quad || quad0 || p->nlObjective)) || (idx == 0 && nobj > 1 && quad)) {
            PyErr_SetString(zpy_model_exc, kNoMultiQuad);
            return -1;
        }
        // This entry replaces objective 0, so a quadratic part it held before no longer counts
        // against later entries.
        if (idx == 0) quad0 = quad;
        // A secondary objective's constant is an objective control, never NaN.
        bool nanCoef = anyNan(cv->linCoefs, cv->nLin) || anyNan(cv->quadCoefs, cv->nQuad);
        // With the library's checking turned off, NaN is let through except as the constant of a
        // secondary objective.
        bool nan = (checked && (nanCoef || std::isnan(cv->constant))) ||
                   (idx > 0 && std::isnan(cv->constant));
        if (nan) {
            PyErr_SetString(zpy_model_exc, "Objective coefficients must not be NaN");
            return -1;
        }
        // Refused here, as the library would refuse them, so that a refused call has written
        // nothing: not the sense, not the other coefficients, not a new objective.
        if (checked && (anyInfinite(cv->linCoefs, cv->nLin) ||
                        anyInfinite(cv->quadCoefs, cv->nQuad) ||
                        anyInfinite(&cv->constant, 1))) {
            PyErr_SetString(zpy_model_exc, "Objective coefficients and constant must be finite");
            return -1;
        }
        plan.push_back({idx, std::move(cv)});
    }
    return 0;
}

// Writes one planned objective and the call's controls for it.
int writeObjective(problem_s *p, const Planned &pl, const ObjControls &ctl) {
    const Converted &cv = *pl.cv;
    int idx = pl.index;
    int64_t ncols = 0, nobj = 0;
    // The counts are read again for every entry, because writing the previous one may have
    // appended objectives.
    int rc = CALLLIB(ZLVOgetintattrib64, p, ZLVO_ORIGINALCOLS, &ncols);
    if (rc == 0) rc = CALLLIB(ZLVOgetintattrib64, p, ZLVO_OBJECTIVES, &nobj);
    if (rc != 0) return failSolver(p, rc);
    int n = static_cast<int>(ncols);
    std::vector<int> all(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) all[static_cast<size_t>(j)] = j;
    std::vector<double> zeros(static_cast<size_t>(n), 0.0);
    int nl = static_cast<int>(cv.nLin);
    // With one objective present and idx 3, the loop appends 1, 2 and 3, and the last of them
    // receives the coefficients.
    if (idx > 0) {
        // The library edits existing objectives only; objectives up to idx are appended empty
        // first, with the library's default priority and weight.
        for (int64_t k = nobj; rc == 0 && k <= idx; ++k)
            rc = CALLLIB(ZLVOaddobj, p, 0, static_cast<const int *>(nullptr),
                         static_cast<const double *>(nullptr), 0, 1.0);
        // All columns are zeroed before the new coefficients go in, otherwise columns missing from
        // the new objective would keep their old cost.
        if (rc == 0) rc = CALLLIB(ZLVOchgobjn, p, idx, n, all.data(), zeros.data());
        if (rc == 0 && nl > 0) rc = CALLLIB(ZLVOchgobjn, p, idx, nl, cv.linCols, cv.linCoefs);
        // The constant is stored with its own sign here, unlike objective 0 below, which takes it
        // negated.
        if (rc == 0) rc = CALLLIB(ZLVOsetobjdblcontrol, p, idx, ZLVO_OBJECTIVE_RHS, cv.constant);
    } else {
        // Column index -1 addresses the constant of objective 0, stored as a right-hand side and
        // so negated: a constant of 5 is written as -5.
        int minus1 = -1;
        double zero = 0.0;
        // Comes first because the edits below need the problem out of its linearized and presolved
        // state.
        rc = check_nl_unconstruct(p);
        // The old constant is reset here since a new one is written further down only when it is
        // not 0.
        if (rc == 0) rc = CALLLIB(ZLVOchgobj, p, 1, &minus1, &zero);
        // The new coefficients are scattered over the zeros first (the last of a repeated
        // column wins, as in the library), so that every column is written in one call.
        bool scattered = true;
        for (int k = 0; k < nl && scattered; ++k) {
            // One column index outside 0 to n - 1 ends the scattering. The array then goes back to
            // zeros, and the coefficients are passed to the library as they are, so that it
            // reports the bad index.
            const int c = cv.linCols[k];
            scattered = c >= 0 && c < n;
            if (scattered) zeros[static_cast<size_t>(c)] = cv.linCoefs[k];
        }
        if (!scattered) std::fill(zeros.begin(), zeros.end(), 0.0);
        if (rc == 0 && n > 0) rc = CALLLIB(ZLVOchgobj, p, n, all.data(), zeros.data());
        // The steps that use n run before the old transfer is removed, because n still counts its
        // column.
        if (rc == 0) rc = clearQuadObjective(p, n);
        if (rc == 0) rc = problem_del_nonlin_obj(p);
        if (rc == 0 && cv.constant != 0.0) {
            double c = -cv.constant;
            rc = CALLLIB(ZLVOchgobj, p, 1, &minus1, &c);
        }
        // Reached only with an index out of range; in the normal case the coefficients went in
        // with the zeros.
        if (rc == 0 && nl > 0 && !scattered)
            rc = CALLLIB(ZLVOchgobj, p, nl, cv.linCols, cv.linCoefs);
        if (rc == 0 && cv.nQuad > 0)
            rc = CALLLIB(ZLVOchgmqobj64, p, static_cast<int64_t>(cv.nQuad), cv.quadCols1, cv.quadCols2, cv.quadCoefs);
        // Comes after the old transfer is gone, since a problem has fields for just one. The
        // exception is already set, so failSolver is bypassed.
        if (rc == 0 && cv.nFormulas > 0 && zpy_setNonlinObjective(p, cv) != 0) return -1;
    }
    // Controls come last, because a secondary objective may not have existed before this call.
    if (rc == 0) rc = applyControls(p, idx, ctl);
    if (rc != 0) return failSolver(p, rc);
    return 0;
}

// Sets every objective found in obj (a plain objective, or the leaves of a container) at
// first, first + 1, ...: all are converted and checked, then written.
int setObjectives(problem_s *p, PyObject *obj, int first, const ObjControls &ctl,
                  int (*beforeWrite)(problem_s *, void *), void *beforeState) {
    // The references held here keep the objectives alive through planning and writing.
    std::vector<nb::object> leaves;
    if (forEachNestedObject(p, obj, collectLeaf, &leaves, 32) != 0) return -1;
    std::vector<Planned> plan;
    if (planObjectives(p, leaves, first, plan) != 0) return -1;
    // The last point before the first write: all objectives have passed, so the sense can change
    // without a later check refusing the call.
    if (beforeWrite && beforeWrite(p, beforeState) != 0) return -1;
    for (const Planned &pl : plan)
        if (writeObjective(p, pl, ctl) != 0) return -1;
    return 0;
}

// A missing argument or None leaves both outputs untouched and succeeds. Since -1.0 is also a
// legal value, only a pending exception marks it as a failed conversion.
int toDouble(PyObject *o, double *out, bool *given) {
    if (!o || o == Py_None) return 0;
    *out = PyFloat_AsDouble(o);
    if (*out == -1.0 && PyErr_Occurred()) return -1;
    *given = true;
    return 0;
}

// Returns 0 only if every given value converts and passes checkControls, so later code uses the
// controls without testing them again.
int parseControls(PyObject *priority, PyObject *weight, PyObject *abstol, PyObject *reltol,
                  ObjControls &c) {
    if (priority && priority != Py_None) {
        if (convertArgToInt(priority, &c.priorityValue) != 0) return -1;
        c.priority = priority;
    }
    if (toDouble(weight, &c.weight, &c.hasWeight) || toDouble(abstol, &c.abstol, &c.hasAbstol) ||
        toDouble(reltol, &c.reltol, &c.hasReltol))
        return -1;
    return checkControls(c);
}

// The sense of objective 0, changed only once every objective of the call has been checked.
struct SenseChange {
    int sense;
};

// Has the signature of the hook in setObjectives and is also called directly when only the sense
// is given. The nonlinear layer keeps its own sense control, which must agree with the problem's.
int applySense(problem_s *p, void *state) {
    int s = static_cast<SenseChange *>(state)->sense;
    if (CALLLIB(ZLVOchgobjsense, p, s) != 0) return failSolver(p, -1);
    if (p->slpprob && zpr_py_env.nlState > 0 &&
        CALLLIB(ZSLPsetdblcontrol, p, ZLVO_NLPOBJSENSE, static_cast<double>(s)) != 0)
        return failSolver(p, -1);
    return 0;
}

}  // namespace

PyObject *problem_setObjective(problem_s *p, PyObject *args, PyObject *kwargs) {
    static char k1[] = "objective", k2[] = "sense", k3[] = "objidx", k4[] = "priority",
                k5[] = "weight", k6[] = "abstol", k7[] = "reltol";
    char *kwlist[] = {k1, k2, k3, k4, k5, k6, k7, nullptr};
    PyObject *obj = Py_None, *sense = Py_None, *priority = nullptr, *weight = nullptr,
             *abstol = nullptr, *reltol = nullptr;
    int objidx = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OOiOOOO", kwlist, &obj, &sense, &objidx,
                                     &priority, &weight, &abstol, &reltol))
        return nullptr;
    if (objidx < 0) {
        PyErr_SetString(zpy_model_exc, "Invalid objective index");
        return nullptr;
    }
    ObjControls ctl;
    if (parseControls(priority, weight, abstol, reltol, ctl) != 0) return nullptr;
    nb::object single;
    // The extracted element is a new reference; single owns it while obj points to it.
    if (obj != Py_None && PyArray_Check(obj)) {
        // An array of any shape holding one element (the 0-d result of c @ x) gives it.
        if (PyArray_SIZE(reinterpret_cast<PyArrayObject *>(obj)) != 1) {
            PyErr_SetString(zpy_model_exc,
                            "Use addObjective to add more than one objective to the problem");
            return nullptr;
        }
        single = nb::steal(PyObject_CallMethod(obj, "item", nullptr));
        if (!single.is_valid()) return nullptr;
        obj = single.ptr();
    }
    // An expression is one objective even if it answers to the sequence test, so it must not be
    // unpacked.
    if (obj != Py_None && PySequence_Check(obj) && Py_TYPE(obj) != &zelvo_expressionType) {
        // A sequence whose size cannot be read gives -1 and takes the same path, which is why a
        // pending error is cleared first.
        Py_ssize_t n = PyObject_Size(obj);
        if (n != 1) {
            PyErr_Clear();
            PyErr_SetString(zpy_model_exc,
                            "Use addObjective to add more than one objective to the problem");
            return nullptr;
        }
        nb::object lst = nb::steal(PySequence_List(obj));
        if (!lst.is_valid()) return nullptr;
        // The list only lends its item and dies at the end of this block, so single takes a
        // reference of its own.
        single = nb::borrow(PyList_GET_ITEM(lst.ptr(), 0));
        obj = single.ptr();
    }
    SenseChange change{0};
    bool changeSense = false;
    if (sense != Py_None) {
        int s = 0;
        if (convertArgToInt(sense, &s) != 0) return nullptr;
        if (s != 1 && s != -1) {
            PyErr_Format(zpy_model_exc, "Invalid optimization sense: %d", s);
            return nullptr;
        }
        // For objective 0 the change is only noted and applied after the checks. For any other
        // index nothing is changed: the given sense must equal the current one.
        if (objidx == 0) {
            change.sense = s;
            changeSense = true;
        } else {
            double cur = 0.0;
            CALL_OR_RAISE(ZLVOgetdblattrib, p, ZLVO_OBJSENSE, &cur);
            if (cur != static_cast<double>(s)) {
                PyErr_SetString(zpy_model_exc,
                                "All objectives must have the same sense. To use the opposite "
                                "sense for secondary objectives, set the weight to -1.");
                return nullptr;
            }
        }
    }
    // Without an objective the call changes just the sense and the given controls; the
    // coefficients stay.
    if (obj == Py_None) {
        if (changeSense && applySense(p, &change) != 0) return nullptr;
        if (applyControls(p, objidx, ctl) != 0) zlvoapi::raiseSolverError(p);
        Py_RETURN_NONE;
    }
    if (setObjectives(p, obj, objidx, ctl, changeSense ? applySense : nullptr, &change) != 0)
        zlvoapi::raiseSolverError(p);
    Py_RETURN_NONE;
}

PyObject *problem_addObjective(problem_s *p, PyObject *args, PyObject *kwargs) {
    static char k4[] = "priority", k5[] = "weight", k6[] = "abstol", k7[] = "reltol";
    char *kwlist[] = {k4, k5, k6, k7, nullptr};
    PyObject *priority = nullptr, *weight = nullptr, *abstol = nullptr, *reltol = nullptr;
    // Every positional argument is an objective, so the parser sees an empty tuple and handles the
    // keywords alone.
    nb::object empty = nb::steal(PyTuple_New(0));
    if (!PyArg_ParseTupleAndKeywords(empty.ptr(), kwargs, "|$OOOO", kwlist, &priority, &weight,
                                     &abstol, &reltol))
        return nullptr;
    ObjControls ctl;
    if (parseControls(priority, weight, abstol, reltol, ctl) != 0) return nullptr;
    int64_t nobj = 0, nq = 0, ncols = 0;
    CALL_OR_RAISE(ZLVOgetintattrib64, p, ZLVO_OBJECTIVES, &nobj);
    CALL_OR_RAISE(ZLVOgetintattrib64, p, ZLVO_QELEMS, &nq);
    CALL_OR_RAISE(ZLVOgetintattrib64, p, ZLVO_COLS, &ncols);
    int first = static_cast<int>(nobj);
    // A problem with one objective that has no quadratic entries and only zero costs is treated as
    // having none, and the first new objective takes index 0. With any nonzero cost it goes to
    // index 1.
    if (nobj == 1 && nq == 0) {
        bool empty0 = true;
        if (ncols > 0) {
            std::vector<double> c(static_cast<size_t>(ncols));
            CALL_OR_RAISE(ZLVOgetobj, p, c.data(), 0, static_cast<int>(ncols) - 1);
            for (double v : c)
                if (v != 0.0) empty0 = false;  // NaN counts as non-zero
        }
        if (empty0) first = 0;
    }
    // The argument tuple itself is the container, so its objectives, nested or not, take
    // consecutive indices.
    if (setObjectives(p, args, first, ctl, nullptr, nullptr) != 0) zlvoapi::raiseSolverError(p);
    Py_RETURN_NONE;
}
