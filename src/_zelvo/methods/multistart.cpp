// Multistart jobs of zelvo.problem (rows of methods/tables/problem_nonlinear.py).
//
// The library keeps only the address of a job's data object and hands it back to the job
// callbacks while a later solve runs, so the object must outlive every job that carries it.
// The problem's job list holds a reference to it from the moment the library accepted the job
// until the library has dropped its pool (msClear succeeded, or the solver problem was
// destroyed). A callback view has no list of its own: it keeps the data of the jobs it adds in
// the list of the problem it stands for, and its msClear never releases them, since the pool
// that the view's handle empties need not be the one those jobs went to.
#include <nanobind/nanobind.h>

#include <string>
#include <vector>

#include "frame/args.h"
#include "frame/array_frame.h"
#include "methods/generated_problem_nonlinear.h"
#include "problem/convert.h"
#include "problem/gateway.h"
#include "problem/problem.h"
#include "runtime/entry.h"
#include "runtime/env.h"
#include "runtime/errors.h"

namespace nb = nanobind;

namespace {

// The list that keeps the data of jobs added through `p`: its own, or on a callback view the
// list of the user's problem. Null when neither exists (a problem being released): the add is
// then refused before the library sees the address.
PyObject *jobList(const problem_s *p) {
    if (p->msJobs) return p->msJobs;
    if (p->parent && p->parent->msJobs) return p->parent->msJobs;
    return nullptr;
}

PyObject *jobListOrRaise(const problem_s *p) {
    PyObject *jobs = jobList(p);
    if (!jobs)
        zpy::raise(zpy_interf_exc, "Multistart jobs cannot be kept by this problem");
    return jobs;
}

// Reports a failure to update the job list without failing the method: the library already
// holds (or dropped) the jobs, and the references stay where they are.
void reportUnraisable(const char *what) {
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyObject *text = PyUnicode_FromString(what);
    if (!text) PyErr_Clear();
    PyErr_Restore(type, value, traceback);
    PyErr_WriteUnraisable(text);
    Py_XDECREF(text);
}

// What a job adds to the library besides its preset: a description, initial values and
// control settings.
struct JobSettings {
    std::string description;
    bool hasDescription = false;
    std::vector<int> colind;
    bool hasColind = false;
    std::vector<double> initial;
    bool hasInitial = false;
    std::vector<int> intIds, intValues, dblIds;
    std::vector<double> dblValues;

    const char *descriptionOrNull() const {
        return hasDescription ? description.c_str() : nullptr;
    }
    // The number of initial values: the length of colind when given, else of initial.
    int ncols() const {
        int64_t n = -1;
        constexpr const char *text = "Arguments 'colind' and 'initial' must have the same length";
        zpy::joinGroup(n, hasColind, colind.size(), text);
        zpy::joinGroup(n, hasInitial, initial.size(), text);
        return n < 0 ? 0 : zpy::countTo<int>(n);
    }
};

bool given(PyObject *o) { return o && o != Py_None; }

void convertDescription(PyObject *o, JobSettings &s) {
    if (!given(o)) return;
    zpy::convertArg(convertArgToString, o, "description", &s.description);
    s.hasDescription = true;
}

void convertStart(const problem_s *p, bool indicesOnly, PyObject *colind, PyObject *initial,
                  const char *method, PyObject *control, JobSettings &s) {
    if (given(colind)) {
        if (zpy_PyObject_to_vector<var_s>(p, "colind", s.colind, colind, indicesOnly) != 0)
            zpy::raisePending();
        s.hasColind = true;
    }
    if (given(initial)) {
        if (zpy_PyObject_to_vector<double>(p, "initial", s.initial, initial, false) != 0)
            zpy::raisePending();
        s.hasInitial = true;
    }
    if (given(control) && zpy_convertMultistartControls(control, method, s.intIds, s.intValues,
                                                        s.dblIds, s.dblValues) != 0)
        zpy::raisePending();
}

// The library call of an add, then the job list: the data object is appended only after the
// library accepted the job. When the append fails the method's own reference is kept for
// good, so the object never dies while the library may hand out its address.
template <typename Call>
PyObject *addJob(problem_s *p, PyObject *data, Call call) {
    PyObject *jobs = jobListOrRaise(p);
    nb::object keep = nb::borrow(given(data) ? data : Py_None);
    call(static_cast<void *>(keep.ptr()));
    if (PyList_Append(jobs, keep.ptr()) != 0) {
        reportUnraisable("multi-start job data could not be stored");
        keep.release();
    }
    Py_RETURN_NONE;
}

int toInt32(size_t n) { return zpy::countTo<int>(static_cast<int64_t>(n)); }

}  // namespace

PyObject *zpy_problem_msAddJob(problem_s *p, PyObject *description, PyObject *colind,
                               PyObject *initial, PyObject *control, PyObject *data) {
    const bool indicesOnly = !zpy_isOriginalProb(p);
    JobSettings s;
    convertDescription(description, s);
    convertStart(p, indicesOnly, colind, initial, "msAddJob", control, s);
    const int ncols = s.ncols();
    return addJob(p, data, [&](void *job) {
        zpy::callOrRaise(ZLVOmsaddjob_witharraysizes, "ZLVOmsaddjob_witharraysizes", p,
                         s.descriptionOrNull(), ncols, zpy::dataOrNull(s.colind),
                         static_cast<int64_t>(s.colind.size()), zpy::dataOrNull(s.initial),
                         static_cast<int64_t>(s.initial.size()), toInt32(s.intIds.size()),
                         zpy::dataOrNull(s.intIds), static_cast<int64_t>(s.intIds.size()),
                         zpy::dataOrNull(s.intValues), static_cast<int64_t>(s.intValues.size()),
                         toInt32(s.dblIds.size()), zpy::dataOrNull(s.dblIds),
                         static_cast<int64_t>(s.dblIds.size()), zpy::dataOrNull(s.dblValues),
                         static_cast<int64_t>(s.dblValues.size()), job);
    });
}

PyObject *zpy_problem_msAddPreset(problem_s *p, int presetValue, int maxjobsValue,
                                  PyObject *description, PyObject *data) {
    JobSettings s;
    convertDescription(description, s);
    return addJob(p, data, [&](void *job) {
        zpy::callOrRaise(ZLVOmsaddpreset, "ZLVOmsaddpreset", p, s.descriptionOrNull(),
                         presetValue, maxjobsValue, job);
    });
}

PyObject *zpy_problem_msAddCustomPreset(problem_s *p, int presetValue, int maxjobsValue,
                                        PyObject *description, PyObject *colind,
                                        PyObject *initial, PyObject *control, PyObject *data) {
    const bool indicesOnly = !zpy_isOriginalProb(p);
    JobSettings s;
    convertDescription(description, s);
    convertStart(p, indicesOnly, colind, initial, "msAddCustomPreset", control, s);
    const int ncols = s.ncols();
    return addJob(p, data, [&](void *job) {
        zpy::callOrRaise(ZLVOmsaddcustompreset_witharraysizes,
                         "ZLVOmsaddcustompreset_witharraysizes", p, s.descriptionOrNull(),
                         presetValue, maxjobsValue, ncols, zpy::dataOrNull(s.colind),
                         static_cast<int64_t>(s.colind.size()), zpy::dataOrNull(s.initial),
                         static_cast<int64_t>(s.initial.size()), toInt32(s.intIds.size()),
                         zpy::dataOrNull(s.intIds), static_cast<int64_t>(s.intIds.size()),
                         zpy::dataOrNull(s.intValues), static_cast<int64_t>(s.intValues.size()),
                         toInt32(s.dblIds.size()), zpy::dataOrNull(s.dblIds),
                         static_cast<int64_t>(s.dblIds.size()), zpy::dataOrNull(s.dblValues),
                         static_cast<int64_t>(s.dblValues.size()), job);
    });
}

PyObject *zpy_problem_msClear(problem_s *p) {
    zpy::callOrRaise(ZLVOmsclear, "ZLVOmsclear", p);
    // Only now has the library let go of every job of this problem's pool.
    if (p->msJobs && PyList_SetSlice(p->msJobs, 0, PY_SSIZE_T_MAX, nullptr) != 0)
        reportUnraisable("multi-start job data could not be cleared");
    Py_RETURN_NONE;
}
