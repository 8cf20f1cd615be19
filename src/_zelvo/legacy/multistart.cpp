// Bodies of the deprecated lower-case methods of legacy/tables/multistart.py.
//
// The library keeps only the address of a job's object and hands it to the multistart
// callbacks during a later solve: the object joins the problem's job list once the library
// accepted the job, and stays there until the library dropped its pool (msclear succeeded, or
// the problem released its solver problem), so that it never dies while its address is out.
#include <string>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/args.h"
#include "frame/array_frame.h"
#include "frame/legacy.h"
#include "legacy/generated_legacy_multistart.h"
#include "legacy/nlargs.h"
#include "problem/gateway.h"
#include "problem/problem.h"
#include "runtime/env.h"

namespace nb = nanobind;
using namespace zpy::nl;

namespace {

// What a job adds besides its preset: initial values and control settings.
struct JobStart {
    LegacyArray<int> cols{pyobj_col};
    LegacyArray<double> values{pyobj_double};
    int64_t n = -1;
    std::vector<int> intIds, intValues, dblIds;
    std::vector<double> dblValues;

    JobStart(const problem_s *p, PyObject *ivcols, PyObject *ivvalues, PyObject *control,
             const char *method) {
        zpy::convertArray(cols, p, &n, ivcols);
        zpy::convertArray(values, p, &n, ivvalues);
        if (zpy_convertMultistartControls(control, method, intIds, intValues, dblIds,
                                          dblValues) != 0)
            zpy::raisePending();
    }
    int count() const { return n < 0 ? -1 : zpy::countTo<int>(n); }
    int nInt() const { return zpy::countTo<int>(static_cast<int64_t>(intIds.size())); }
    int nDbl() const { return zpy::countTo<int>(static_cast<int64_t>(dblIds.size())); }
};

// The library call of an add (`call` takes the job's address), then the job list. The list
// must exist before the library sees the address; when the append fails after the library
// accepted the job, the method's own reference is kept for good instead.
template <typename Call>
PyObject *addJob(problem_s *p, PyObject *job, Call call) {
    requireNonlinear(p);
    if (!p->msJobs) zpy::raiseInterfaceError("Multistart jobs cannot be kept by this problem");
    nb::object keep = nb::borrow(job);
    call(static_cast<void *>(keep.ptr()));
    if (PyList_Append(p->msJobs, keep.ptr()) != 0) {
        PyErr_WriteUnraisable(nullptr);
        keep.release();
    }
    Py_RETURN_NONE;
}

}  // namespace

PyObject *legacy_msaddjob(problem_s *p, PyObject *description, PyObject *ivcols,
                          PyObject *ivvalues, PyObject *control, PyObject *job) {
    constexpr const char *message = "Incorrect arguments in msaddjob";
    requireNonlinear(p);
    requireAll({description, ivcols, ivvalues, control, job}, message);
    const std::string text = strOf(description, message);
    JobStart s(p, ivcols, ivvalues, control, "msaddjob");
    return addJob(p, job, [&](void *data) {
        zpy::callOrRaise(ZSLPmsaddjob, "ZSLPmsaddjob", p, text.c_str(), s.count(), s.cols.get(),
                         s.values.get(), s.nInt(), zpy::dataOrNull(s.intIds),
                         zpy::dataOrNull(s.intValues), s.nDbl(), zpy::dataOrNull(s.dblIds),
                         zpy::dataOrNull(s.dblValues), data);
    });
}

PyObject *legacy_msaddcustompreset(problem_s *p, PyObject *description, PyObject *preset,
                                   PyObject *count, PyObject *ivcols, PyObject *ivvalues,
                                   PyObject *control, PyObject *job) {
    constexpr const char *message = "Incorrect arguments in msaddcustompreset";
    requireNonlinear(p);
    requireAll({description, preset, count, ivcols, ivvalues, control, job}, message);
    const std::string text = strOf(description, message);
    const int which = int32Of(preset, message), maxjobs = int32Of(count, message);
    JobStart s(p, ivcols, ivvalues, control, "msaddcustompreset");
    return addJob(p, job, [&](void *data) {
        zpy::callOrRaise(ZSLPmsaddcustompreset, "ZSLPmsaddcustompreset", p, text.c_str(), which,
                         maxjobs, s.count(), s.cols.get(), s.values.get(), s.nInt(),
                         zpy::dataOrNull(s.intIds), zpy::dataOrNull(s.intValues), s.nDbl(),
                         zpy::dataOrNull(s.dblIds), zpy::dataOrNull(s.dblValues), data);
    });
}

PyObject *legacy_msaddpreset(problem_s *p, PyObject *description, PyObject *preset,
                             PyObject *maxjobs, PyObject *data) {
    constexpr const char *message = "Incorrect arguments in msaddpreset";
    requireNonlinear(p);
    requireAll({description, preset, maxjobs, data}, message);
    const std::string text = strOf(description, message);
    const int which = int32Of(preset, message), most = int32Of(maxjobs, message);
    return addJob(p, data, [&](void *job) {
        zpy::callOrRaise(ZSLPmsaddpreset, "ZSLPmsaddpreset", p, text.c_str(), which, most, job);
    });
}

PyObject *legacy_msclear(problem_s *p) {
    requireNonlinear(p);
    zpy::callOrRaise(ZSLPmsclear, "ZSLPmsclear", p);
    // Only now has the library let go of every job of the pool.
    if (p->msJobs && PyList_SetSlice(p->msJobs, 0, PY_SSIZE_T_MAX, nullptr) != 0)
        PyErr_WriteUnraisable(nullptr);
    Py_RETURN_NONE;
}
