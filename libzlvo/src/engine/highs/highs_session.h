// HiGHS's side of the LP engine: the model in HiGHS's form and one HiGHS instance
// bound to a problem. Used by the HiGHS engine (highs_engine.cpp); the handle is
// kept as void* so that this header does not pull in HiGHS's headers.
//
// Everything here runs while the caller holds the problem's call slot, so the
// model, controls and results are owned exclusively and no lock is held.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "callbacks/cb_events.h"
#include "engine/lp_engine.h"
#include "internal.h"

// HiGHS's callback output record (kept opaque here).
struct HighsCallbackDataOut;

namespace zlvo {

// A model in the form HiGHS's C API takes it: +-inf bounds, row-wise matrix,
// objective Hessian as the lower triangle column-wise (HiGHS's 1/2 x'Qx).
struct HModel {
    int ncol = 0, nrow = 0;
    int sense = 1;
    double offset = 0.0;
    std::vector<double> cost, lower, upper, rlower, rupper;
    std::vector<int> astart, aindex;  // row-wise, astart has nrow entries
    std::vector<double> avalue;
    // The matrix's entries: aindex/avalue, or the model store's own arrays when they are in
    // row-wise form already (then valid while the model is unchanged).
    const int *aidx = nullptr;
    const double *aval = nullptr;
    size_t nnz = 0;
    // The costs: cost, or the caller's array or the model's own (valid while it is unchanged).
    const double *costp = nullptr;
    std::vector<int> qstart, qindex;  // empty = no quadratic objective
    std::vector<double> qvalue;
    std::vector<int> integrality;  // empty = continuous
    bool has_entities() const;
};

// 0 when HiGHS can take the model, else ZLVO_RC_UNSUPPORTED with err naming the
// first construct it cannot. relax: integrality and sets are dropped (LP relaxation).
int check_supported(const Model &m, bool relax, std::string &err);
// Builds the HiGHS form of the model (check_supported first), with objective 0, or with
// the costs `cost` (n entries, read in place) when given.
void build_hmodel(const Model &m, bool relax, HModel &h, const std::vector<double> *cost = nullptr);
// Passes h to a HiGHS instance; 0 or ZLVO_RC_UNSUPPORTED with err.
int pass_hmodel(void *highs, const HModel &h, std::string &err);
// Rebuilds a model store from the model held by a HiGHS instance (after a read).
// HiGHS copies each name whole into the caller's buffer, so `name_bound` must be at least
// the length of the longest row or column name it holds.
int model_from_highs(void *highs, size_t name_bound, Model &m, std::string &err);
// The longest run of non-blank bytes of a file: a bound on the length of every name read
// from it. -1 when the file cannot be read.
int64_t longest_word(const std::string &path);

// One HiGHS instance bound to a problem for one call: options from the problem's
// controls, HiGHS's log re-emitted as problem messages, interrupt polls answering
// the problem's interrupt flag.
class HighsSession {
  public:
    explicit HighsSession(zo_prob_struct &p);
    ~HighsSession();
    HighsSession(const HighsSession &) = delete;
    HighsSession &operator=(const HighsSession &) = delete;

    void *h() { return h_; }
    zo_prob_struct &prob() { return p_; }
    // LP algorithm for the next run: 'b' interior point, 'p' primal, 'd' dual, 0 automatic.
    void set_algorithm(char alg);
    // Runs HiGHS; the HiGHS status (-1 error, 0 ok, 1 warning). Called from inside a HiGHS
    // callback (a solve started by a callback of another run), it runs on a thread of its own.
    int run();
    // Emits any incomplete log line still buffered.
    void flush_log();
    // Called from HiGHS's callback.
    void on_log(int logtype, const char *msg);
    // Called from HiGHS's callback for its other events: raises the problem's callbacks
    // of the event (callbacks/cb_events.h) and answers the interrupt poll.
    void on_event(int type, const HighsCallbackDataOut *out, int *stop);
    // Collects the cuts HiGHS's MIP solver reports (cut-pool event) into cuts; such a run
    // raises no callbacks of the problem.
    void capture_cuts(std::vector<LpEngine::Cut> *cuts) { cuts_ = cuts, quiet_ = true; }
    // The runs of this session raise no callbacks of the problem (a solve's side run).
    void quiet() { quiet_ = true; }

  private:
    int run_here();
    // The running solve's progress as a MIP event or iteration poll reports it.
    void note_progress(int type, const HighsCallbackDataOut &out);
    // Raises intsol for the incumbent x (HiGHS's columns).
    void fire_intsol(std::vector<double> x);

    zo_prob_struct &p_;
    void *h_ = nullptr;
    int threads_ = 0;
    std::mutex log_mu_;
    std::string pending_;
    int pending_type_ = ZLVO_MSG_INFO;
    // Event state of the callbacks: the iteration counts last reported, the time of the
    // last checktime call, the gap targets, whether the run is a MIP search.
    int64_t lplog_iter_ = 0, ipm_iter_ = -1;
    double checktime_at_ = -1.0;
    GapNotify gap_;
    bool mip_run_ = false;
    std::vector<double> intsol_x_;  // the incumbent intsol last showed in this run
    std::vector<LpEngine::Cut> *cuts_ = nullptr;
    bool quiet_ = false;
};

}  // namespace zlvo
