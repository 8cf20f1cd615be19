// Solves and solution vectors: the C entry points over the problem's solve members
// (solve/solver.cpp).
#include "internal.h"

using namespace zlvo;

namespace {

// Shared body of the three solve entry points, which differ in kind, in the flag letters they
// accept and in whether they report statuses. Either status pointer may be null here, so optimize
// has to cope with that. The lambda's result is what prob_call is given to return, and err carries
// the message text out of the problem's member.
int solve_call(ZLVOprob prob, const char *fn, SolveKind kind, const char *flags,
               const char *allowed, int *solvestatus, int *solstatus) {
    return prob_call(prob, fn, Access::CallOut, [&](zo_prob_struct &p, std::string &err) {
        return p.optimize(kind, flags, allowed, solvestatus, solstatus, err);
    });
}

// Shared body of the four vector getters; which selects the vector. The call runs as Access::Pure,
// unlike the solves, and the range first..last goes on unchecked, so solution_vector has to
// validate it.
int vector_call(ZLVOprob prob, const char *fn, SolutionVector which, int *status, double *out,
                int first, int last) {
    return prob_call(prob, fn, Access::Pure, [&](zo_prob_struct &p, std::string &err) {
        return p.solution_vector(which, status, out, first, last, err);
    });
}

}  // namespace

extern "C" {

int ZLVOoptimize(ZLVOprob prob, const char *flags, int *solvestatus, int *solstatus) {
    return solve_call(prob, "ZLVOoptimize", SolveKind::Auto, flags, "bpdnlsxgc", solvestatus,
                      solstatus);
}

// Passes null for both statuses, so a caller learns of the outcome here from the return code
// alone.
int ZLVOlpoptimize(ZLVOprob prob, const char *flags) {
    return solve_call(prob, "ZLVOlpoptimize", SolveKind::LP, flags, "bpdn", nullptr, nullptr);
}

int ZLVOmipoptimize(ZLVOprob prob, const char *flags) {
    return solve_call(prob, "ZLVOmipoptimize", SolveKind::MIP, flags, "bpdnl", nullptr, nullptr);
}

int ZLVOgetsolution(ZLVOprob prob, int *status, double *x, int first, int last) {
    return vector_call(prob, "ZLVOgetsolution", SolutionVector::X, status, x, first, last);
}

int ZLVOgetslacks(ZLVOprob prob, int *status, double *slacks, int first, int last) {
    return vector_call(prob, "ZLVOgetslacks", SolutionVector::Slacks, status, slacks, first, last);
}

int ZLVOgetduals(ZLVOprob prob, int *status, double *duals, int first, int last) {
    return vector_call(prob, "ZLVOgetduals", SolutionVector::Duals, status, duals, first, last);
}

int ZLVOgetredcosts(ZLVOprob prob, int *status, double *djs, int first, int last) {
    return vector_call(prob, "ZLVOgetredcosts", SolutionVector::RedCosts, status, djs, first, last);
}

}  // extern "C"
