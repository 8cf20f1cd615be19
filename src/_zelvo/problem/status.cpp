// Deprecated status methods of zelvo.problem (the solve status as a number and as a name) and
// the test whether a problem is a MIP.
#include "problem/gateway.h"
#include "problem/problem.h"
#include "runtime/env.h"
#include "runtime/errors.h"
#include "runtime/helpers.h"

namespace {

enum StatusTable { kLp, kMip, kNonlinear };

// Reads the status that suits the problem: the nonlinear layer's for problems with nonlinear
// content, the MIP status for MIPs, the LP status otherwise.
int readProbStatus(problem_s *p, StatusTable *table) {
    bool nonlinear = p->nlConstraintCount > 0 || p->nlObjective != 0;
    int rc;
    int64_t v = 0;
    if (nonlinear && zpr_py_env.nlState > 0 && p->slpprob) {
        int value = 0;
        rc = CALLLIB(ZSLPgetintattrib, p, ZLVO_NLPSTATUS, &value);
        v = value;
        *table = kNonlinear;
    } else {
        int mip = 0;
        rc = isMipProblem(p, &mip);
        if (rc == 0) rc = CALLLIB(ZLVOgetintattrib64, p, mip ? ZLVO_MIPSTATUS : ZLVO_LPSTATUS, &v);
        *table = nonlinear ? kNonlinear : mip ? kMip : kLp;
    }
    if (rc != 0) zlvoapi::raiseSolverError(p);
    return static_cast<int>(v);
}

}  // namespace

int isMipProblem(problem_s *p, int *result) {
    *result = 0;
    for (int id : {ZLVO_MIPENTS, ZLVO_SETS, ZLVO_GENCONS, ZLVO_PWLCONS}) {
        int64_t v = 0;
        int rc = CALLLIB(ZLVOgetintattrib64, p, id, &v);
        if (rc != 0) return rc;
        if (v != 0) *result = 1;
    }
    return 0;
}

PyObject *problem_getProbStatus(problem_s *p) {
    StatusTable table;
    return PyLong_FromLong(readProbStatus(p, &table));
}

PyObject *problem_getProbStatusString(problem_s *p) {
    static const char *const names[3][9] = {
        {"lp_unstarted", "lp_optimal", "lp_infeas", "lp_cutoff", "lp_unfinished", "lp_unbounded",
         "lp_cutoff_in_dual", "lp_unsolved", "lp_nonconvex"},
        {"mip_not_loaded", "mip_lp_not_optimal", "mip_lp_optimal", "mip_no_sol_found",
         "mip_solution", "mip_infeas", "mip_optimal", "mip_unbounded", "mip_unknown"},
        {"nlp_unstarted", "nlp_solution", "nlp_globally_optimal", "nlp_locally_infeasible",
         "nlp_infeasible", "nlp_unbounded", "nlp_unfinished", "nlp_unknown", "nlp_unknown"}};
    static const char *const unknown[3] = {"lp_unknown", "mip_unknown", "nlp_unknown"};
    StatusTable table;
    int status = readProbStatus(p, &table);
    const char *name = status >= 0 && status < 9 ? names[table][status] : unknown[table];
    return PyUnicode_FromString(name);
}
