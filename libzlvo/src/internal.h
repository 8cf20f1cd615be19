// Internal declarations of libzlvo shared by the API translation units: the problem record
// and its call guards (problem_record.h), the text helpers (text_format.h), and here the
// environment (env.cpp) and message routing (messages.cpp).
//
// Layout of the library, from the ground up (a file includes its own layer and those below
// it, never one above: libzlvo/tools/check_src_layers.py keeps it so):
//   parts          what a problem is made of, knowing nothing of the problem:
//                  text_format.* (text helpers), model.* and store.* (the model store:
//                  pure data), params.* (control/attribute tables and per-problem values),
//                  cuts/ (cut pool), tuner/ (tuner methods), logfile.* (log file),
//                  nonlinear/ (the nonlinear store of a ZSLPprob: formulas, SLP
//                  coefficients, SLP variable data, user functions, evaluation with
//                  gradients; nl_model.h is the solver's view of it).
//   problem        problem_record.h (the handle structs and call guards) and this file;
//                  file_ext.* (the extension sections of problem files), files/.
//   callbacks/     the callback events the engines raise.
//   reform/        the solve-time reformulation of constructs the LP engine has no form for.
//   engine/        the engines: lp_engine.h (the LP engine interface), highs/ (its HiGHS
//                  implementation: the only folder that includes HiGHS's headers), node/
//                  (branch-and-bound node engine), slp/ (the SLP solver of nonlinear
//                  problems, slp_driver.h).
//   solve/         the solve orchestration over the LP engine: flags, multi-objective
//                  levels, statuses, results, solution vectors, the SIGINT guard.
//   analysis/      infeasibility analysis, ranging, basis solves, repair.
//   top            env.cpp (init levels, object registry, environment message handlers,
//                  global last error, library switches, version), problem.cpp (problem
//                  and nonlinear-problem life, call slot, last errors, interrupt,
//                  callback registrations), problem_model.cpp and problem_nonlinear.cpp
//                  (the problem's members over its model and nonlinear store),
//                  messages.cpp (message routing: problem callbacks, then environment
//                  handlers), and api/: the C entry points, thin shells (handle and
//                  argument checks through ProbCall, one member of the problem or model,
//                  the return code and last error; api/nl_api.h for the nonlinear ones).
#pragma once

#include <string>

#include "problem_record.h"
#include "text_format.h"

namespace zlvo {

// ---- environment ------------------------------------------------------------------------
bool env_initialised();
void env_set_error(int code, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
bool env_debug();
bool env_checked();
void env_trace(const char *fn);
zo_object_s *env_object();
// Registry. acquire_* return false for unknown handles; on success refs is raised.
bool registry_add(void *p, ObjKind k);
void registry_remove(void *p);
bool acquire_prob(zo_prob_struct *p);
bool acquire_slp(tagZSLPproblem *s);
void release_prob(zo_prob_struct *p);
void release_slp(tagZSLPproblem *s);
// Snapshot of the environment message handlers (decreasing priority).
CbList env_handlers_snapshot();

// ---- messages ----------------------------------------------------------------------------
// Routes one message of problem p: its message callbacks, then every environment
// handler with obj = p. Must be called with no library lock held. msgtype <= 0 = flush.
// Multi-line texts are split into one message per line.
void emit_message(zo_prob_struct &p, int msgcode, int msgtype, const std::string &text);
void emit_flush(zo_prob_struct &p);
// Environment-level message (obj = the environment object).
void emit_env_message(int msgtype, const std::string &text);

}  // namespace zlvo
