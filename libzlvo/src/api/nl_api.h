// Shared plumbing of the nonlinear C entry points: every function exists on the problem
// (ZLVOnlp* / ZLVOslp*, acting on the attached nonlinear problem) and often on the nonlinear
// problem itself (ZSLP*); both run the same member on an NlCtx.
#pragma once

#include <cstdint>
#include <new>
#include <string>

#include "internal.h"
#include "nonlinear/formula.h"
#include "nonlinear/nl_store.h"

namespace zlvo {
namespace nl {

// What a nonlinear entry point works on.
struct NlCtx {
    zo_prob_struct &p;  // the problem whose data the call works on
    tagZSLPproblem &slp;
    NlStore &s;
    Model &m;
    FormulaEnv env() const { return formula_env(m, s); }
};

// Problem form: ProbCall rules; no attached nonlinear problem -> ZLVO_RC_NOTAVAIL.
template <class F>
int with_prob(ZLVOprob prob, const char *fn, Access a, F &&f) {
    ProbCall c(prob, fn, a);
    if (c.rc()) return c.rc();
    zo_prob_struct &p = c.data();
    if (!p.slp) return c.fail(ZLVO_RC_NOTAVAIL, "no nonlinear problem is attached");
    std::string err;
    int rc;
    try {
        NlCtx x{p, *p.slp, p.slp->nl, p.model};
        rc = f(x, err);
    } catch (const std::bad_alloc &) {
        return c.fail(ZLVO_RC_NOMEM, "out of memory");
    }
    return c.check(rc, err);
}

// Nonlinear-problem form: SlpCall rules; errors go to the nonlinear problem.
template <class F>
int with_slp(ZSLPprob slp, const char *fn, Access a, F &&f) {
    SlpCall c(slp, fn, a);
    if (c.rc()) return c.rc();
    if (a != Access::Pure && a != Access::Exempt && c.prob().cbhandle)
        return c.fail(ZLVO_RC_NOTALLOWED, "not allowed on the nonlinear problem of a callback");
    std::string err;
    int rc;
    try {
        // The nonlinear problem of a callback works on the user's nonlinear store.
        zo_prob_struct &p = *c.prob().target;
        tagZSLPproblem &s = p.slp ? *p.slp : c.slp();
        NlCtx x{p, s, s.nl, p.model};
        rc = f(x, err);
    } catch (const std::bad_alloc &) {
        return c.fail(ZLVO_RC_NOMEM, "out of memory");
    }
    if (rc) c.fail(rc, "%s", err.c_str());
    return rc;
}

// Checks of indices and arrays shared by the entry points (failures set err).
int check_row(const Model &m, int row, std::string &err);
int check_col(const Model &m, int col, std::string &err);
// A column or kNoColumn.
int check_coef_col(const Model &m, int col, std::string &err);
// An array of which the call reads or writes n elements (have = its size, -1 = unknown).
int check_array(const char *name, const void *p, int64_t have, int64_t n, std::string &err);

// Count-then-fill of formula tokens: *ntypes = count; at most maxtypes tokens written
// (arrays of have entries each, -1 = unknown).
int put_tokens(const Tokens &t, int maxtypes, int *ntypes, int *type, int64_t type_n,
               double *value, int64_t value_n, std::string &err);
// Text into buf of maxbytes (<= maxbytes-1 bytes + NUL); *nbytes = length without NUL.
int put_text(const std::string &s, char *buf, int maxbytes, int *nbytes, std::string &err);

}  // namespace nl
}  // namespace zlvo
