// The problem record: the handle structs behind ZLVOprob and ZSLPprob with the results of
// the last solve, and the call guards (ProbCall, SlpCall) every problem-level entry point
// runs under. Its parts (model, controls, cut pool, log file, tuner method, nonlinear
// store) know nothing of it.
//
// Locking model (every problem):
//   - `slot`: atomic owner flag. Calls that can call out (solves, anything that
//     emits a message or runs a callback) take it with a try-lock (ProbCall with
//     Access::CallOut); while it is held every other call on the user's handle
//     returns ZLVO_RC_INUSE at once and records no error.
//   - `data_mu`: short mutex serialising pure store reads/edits (Access::Pure and
//     Access::ModelEdit). A pure call locks data_mu and then re-checks the slot, so a
//     call-out call that has taken the slot and drained data_mu once owns the
//     problem exclusively without holding any lock. data_mu is never held while
//     calling out.
//   - Reads of the names and entity counts of the user's model (Access::NameRead) lock
//     data_mu and answer also while the slot is held: no solve changes them. The few
//     call-out calls that replace the model (loaders, readprob, restore) therefore swap it
//     in under data_mu.
//   - `err_mu`: guards the last error only.
//   - `refs`: in-flight calls; destruction waits for them after unregistering.
// Callback handles (cbhandle = true, created by the solve engines) share the
// user's problem data through `target`; they never take the user's slot.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cuts/cutpool.h"
#include "logfile.h"
#include "model.h"
#include "nonlinear/nl_store.h"
#include "params.h"
#include "tuner/tuner.h"
#include "zlvo.h"

namespace zlvo {

enum class ObjKind : uint8_t { Env = 1, Prob = 2, Slp = 3, BranchObj = 4 };

constexpr uint32_t kProbMagic = 0x5a4c504fu;

class LpEngine;
// Deletes an LP engine (solve/solver.cpp, where the engine's type is complete).
struct EngineRelease {
    void operator()(LpEngine *e) const;
};
constexpr size_t kMaxErr = ZLVO_MAXERRORLEN;

// ---- last error record --------------------------------------------------------------
struct LastError {
    std::mutex mu;
    int code = 0;
    std::string text;
    void set(int c, const std::string &t);
    void read(int *code, char *buf, long size, int *len);  // size < 0: no size (cap 511)
};

// ---- callback registrations (all kinds share this) -----------------------------------
struct CbReg {
    void *fn = nullptr;
    void *user = nullptr;
    int priority = 0;
    uint64_t seq = 0;
    std::atomic<bool> removed{false};
};
using CbList = std::vector<std::shared_ptr<CbReg>>;

// Values of control outputdetail.
constexpr int kOutputNone = 0, kOutputNormal = 1, kOutputVerbose = 2;

constexpr int kNumCbKinds = 40;
// Callback kinds of the nonlinear problem itself (ZSLPsetcb*).
constexpr int kNumSlpCbKinds = 22;
constexpr int kCbMessage = 10;

struct IisResults;  // analysis/analysis.h
struct MsPool;      // engine/slp/multistart.h

// ---- solve results (filled by the solve engines) -------------------------------------
// The values a solve sets and reports as attributes: the last solve's as a whole, and each
// level's of a multi-objective solve.
struct SolveScalars {
    int lpstatus = 0, mipstatus = 0, solstatus = 0, solvestatus = 0;
    int optimizetypeused = -1, stopreason = 0;
    int nlpstatus = 0, slpstate = 0;
    int64_t simplexiter = 0, bariter = 0, nodes = 0;
    double lpobjval = 0.0, bestbound = 0.0, mipobjval = 0.0, objval = 0.0, nlpobjval = 0.0;
    double time = 0.0;
};

struct Results : SolveScalars {
    int iissolstatus = -1;
    // Per-level results of the last multi-objective solve (attribute 1399 = size()); a
    // solve of one level records the whole solve's values as its level.
    using Level = SolveScalars;
    std::vector<Level> levels;
    // Solution of the last solve in original row/column space. Availability codes as
    // the solution getters report them: 0 none, 1 optimal, 2 feasible, 3 infeasible (a
    // loaded vector that breaks the model).
    int solavail = 0;   // x and slack
    int dualavail = 0;  // duals and reduced costs (LP/QP solves only)
    std::vector<double> x, slack, duals, djs;
    // LP engine's basis of the last LP solve (its own codes), kept as warm start across
    // bound/objective edits.
    std::vector<int> hcolbasis, hrowbasis;
    // Results of the infeasibility analysis (analysis/iis.cpp); null before any search.
    std::shared_ptr<IisResults> iis;
    // Called after every successful model change. keep_basis: bound/objective edits.
    void invalidate(bool keep_basis);
};

// Kinds of solve-type calls.
enum class SolveKind { Auto, LP, MIP };
// The solution vectors of the last solve.
enum class SolutionVector { X, Slacks, Duals, RedCosts };

}  // namespace zlvo

// ---- the handle structs ---------------------------------------------------------------
struct zo_object_s {
    zlvo::ObjKind kind;
};

struct tagZSLPproblem;

struct zo_prob_struct {
    zo_object_s obj{zlvo::ObjKind::Prob};
    uint32_t magic = zlvo::kProbMagic;
    bool cbhandle = false;
    zo_prob_struct *target = nullptr;  // callback handle: the user's problem; else this
    std::atomic<int> refs{0};
    std::atomic<int> slot{0};  // 0 free, 1 held
    std::atomic<int> interrupt_reason{0};
    std::mutex data_mu;
    zlvo::LastError err;

    // Guarded by data_mu (or exclusively owned by the slot holder).
    std::string name;
    zlvo::Model model;
    zlvo::ParamValues params;
    zlvo::Results results;
    tagZSLPproblem *slp = nullptr;
    std::shared_ptr<zlvo::MsPool> mspool;  // multistart jobs (null: none)
    std::vector<int> suppressed_msgs;  // message numbers switched off
    zlvo::CutPool cutpool;             // cleared whenever the model is replaced

    // Log file of the problem's messages (own lock: messages come from any thread).
    zlvo::LogSink log;
    zlvo::TunerMethod tuner_method;  // empty: the default method

    // Callback registrations: own short mutex, snapshotted before calling out.
    std::mutex cb_mu;
    zlvo::CbList cbs[zlvo::kNumCbKinds];
    uint64_t cb_seq = 0;
    // Callback handles: the data of the event they were made for (callbacks/cb_events.h).
    void *cbctx = nullptr;
    // While a solve-type call runs: its progress (incumbent, bound, nodes, iterations,
    // statuses so far), which attribute reads on its callback handles report instead of the
    // last solve's results. Null otherwise; written by the solving thread between callbacks.
    zlvo::Results *progress = nullptr;
    // The LP engine of the last solve, idle (slot holder only). Declared last: it refers to
    // this problem and goes first.
    std::unique_ptr<zlvo::LpEngine, zlvo::EngineRelease> idle_engine;

    // ---- operations behind the C API ----
    // The C functions check the handle (ProbCall) and their arguments, call one of
    // these and record a failure as the last error. Each returns ZLVO_OK or a return
    // code with err set to a text without the function name. They run under the
    // call's access rules: the store members with data_mu held, the call-out members
    // with the slot held.

    // problem_model.cpp
    int set_name(const char *name, std::string &err);
    int load(const char *probname, int ncols, int nrows, const char *rowtype, const double *rhs,
             const double *rng, const double *objcoef, const int64_t *start, const int *collen,
             const int *rowind, const double *rowcoef, const double *lb, const double *ub,
             std::string &err, const std::function<int(zlvo::Model &, std::string &)> &extra = {});
    void take_copy(zlvo::Model &&m, const std::string &probname);
    // solve/solver.cpp: a solve of kind with the call's flags (those in allowed).
    int optimize(zlvo::SolveKind kind, const char *flags, const char *allowed, int *solvestatus,
                 int *solstatus, std::string &err);
    // solve/solver.cpp: entries first..last of a solution vector of the last solve.
    int solution_vector(zlvo::SolutionVector which, int *status, double *out, int first, int last,
                        std::string &err) const;
};

struct tagZSLPproblem {
    zo_object_s obj{zlvo::ObjKind::Slp};
    zo_prob_struct *prob = nullptr;
    std::atomic<int> refs{0};
    zlvo::LastError err;
    // Formulas, SLP coefficients, SLP variable data, user functions (nonlinear/nl_store.h);
    // guarded like the problem's model.
    zlvo::nl::NlStore nl;
    // ZSLPsetcb* registrations (callbacks/slp_cb.h): own short mutex, snapshotted before
    // calling out; they die with this nonlinear problem.
    std::mutex cb_mu;
    zlvo::CbList cbs[zlvo::kNumSlpCbKinds];
    uint64_t cb_seq = 0;
};


namespace zlvo {

// ---- problem calls -----------------------------------------------------------------------
enum class Access {
    Pure,       // store read or control/registration edit; allowed on callback handles
    ModelEdit,  // model store edit; refused (ZLVO_RC_NOTALLOWED) on callback handles
    CallOut,    // takes the slot (may emit messages / run callbacks); refused likewise
    Exempt,     // never ZLVO_RC_INUSE, never blocks (last error readers, interrupt...)
    NameRead    // names and entity counts of the user's model: a store read that also
                // answers while a solve holds the slot (a callback prints the model's objects)
};

// Scoped entry of a problem-level API call: validates the handle, applies the call
// slot and locking rules and records failures as the problem's last error.
class ProbCall {
  public:
    ProbCall(ZLVOprob p, const char *fn, Access a);
    ~ProbCall();
    ProbCall(const ProbCall &) = delete;
    ProbCall &operator=(const ProbCall &) = delete;

    int rc() const { return rc_; }
    zo_prob_struct &prob() { return *p_; }
    // The problem whose data the call works on (user problem for callback handles).
    zo_prob_struct &data() { return *p_->target; }
    Model &model() { return p_->target->model; }
    const char *fn() const { return fn_; }
    int fail(int code, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
    int fail_str(int code, const std::string &msg);
    // Records model-layer errors (Err) if code != 0; returns code.
    int check(int code, const std::string &msg) { return code ? fail_str(code, msg) : 0; }

  private:
    zo_prob_struct *p_ = nullptr;
    const char *fn_;
    Access a_;
    int rc_ = 0;
    bool acquired_ = false, locked_ = false, slot_ = false;
};

// One problem-level entry point that is a thin shell: the handle and access checks of
// ProbCall, then f(problem data, err) -> return code; a failure becomes the problem's
// last error, prefixed with fn.
template <class F>
int prob_call(ZLVOprob prob, const char *fn, Access a, F &&f) {
    ProbCall c(prob, fn, a);
    if (c.rc()) return c.rc();
    std::string err;
    return c.check(f(c.data(), err), err);
}

// Same for the nonlinear problem: works on its problem under the problem's rules,
// errors go to the nonlinear problem's last error.
class SlpCall {
  public:
    SlpCall(ZSLPprob s, const char *fn, Access a);
    ~SlpCall();
    SlpCall(const SlpCall &) = delete;
    SlpCall &operator=(const SlpCall &) = delete;
    int rc() const { return rc_; }
    tagZSLPproblem &slp() { return *s_; }
    zo_prob_struct &prob() { return *s_->prob; }
    int fail(int code, const char *fmt, ...) __attribute__((format(printf, 3, 4)));

  private:
    tagZSLPproblem *s_ = nullptr;
    const char *fn_;
    int rc_ = 0;
    bool acquired_ = false;
    std::unique_ptr<std::lock_guard<std::mutex>> lock_;
    bool slot_ = false;
    Access a_;
};

// ---- problem helpers ---------------------------------------------------------------------
void destroy_slp_locked(zo_prob_struct &p);  // detaches and frees p.slp (registry too)
int cb_add(zo_prob_struct &p, int kind, void *fn, void *user, int priority);
void cb_remove(zo_prob_struct &p, int kind, void *fn, void *user);
CbList cb_snapshot(zo_prob_struct &p, int kind);

}  // namespace zlvo
