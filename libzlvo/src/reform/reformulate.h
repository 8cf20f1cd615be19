// Solve-time reformulation of the constructs the LP engine has no form for (special
// ordered sets, indicator constraints, partially integer columns, and the general and
// piecewise-linear constraints) into rows and binary columns it can solve.
//
// The user's model is never changed: the passes work on a copy. Every column and row a
// pass adds is appended after the user's columns and rows, so that a solution of the
// working model restricted to its first user_ncols columns and user_nrows rows is the
// solution of the user's model (trim_results).
//
// Big-M coefficients come from finite column bounds; a construct over a column whose
// relevant bound is infinite fails the solve with ZLVO_RC_UNSUPPORTED and a text saying
// that it "requires finite bounds on column ...".
#pragma once

#include <string>

#include "internal.h"

namespace zlvo {

struct Reformulation {
    bool active = false;  // `work` holds the reformulated model; otherwise use the user's
    Model work;
    int user_ncols = 0, user_nrows = 0;
};

// Whether the passes have something to do for a solve of m (relax: a solve of the
// continuous relaxation, where sets and partially integer columns are dropped anyway).
bool needs_reformulation(const Model &m, bool relax);

// Builds the working model of a solve of `user` into `out` (out.active false when the
// user's model can be solved as it is). 0, or an error code with err.
int reformulate(const Model &user, bool relax, Reformulation &out, std::string &err);

// Restricts the solution vectors and basis of a solve of the working model to the user's
// columns and rows.
void trim_results(const Reformulation &rf, Results &r);

// ---- the passes (each appends to `work` after everything already there) ----

// Special ordered sets (dropped from `work`), indicator constraints (their rows become free
// rows in `work`, enforced by big-M rows) and partially integer columns. relax: only the
// indicators (the relaxation drops sets and integrality anyway).
int reformulate_sets(Model &work, int user_ncols, int user_nrows, bool relax, std::string &err);

// General (max/min/and/or/abs) and piecewise-linear constraints (a separate pass, built in
// reform_gencons.cpp).
int reformulate_gencons(Model &work, int user_ncols, int user_nrows, std::string &err);

}  // namespace zlvo
