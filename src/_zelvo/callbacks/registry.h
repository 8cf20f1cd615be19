// The callback registry of a problem: its callback table (kind -> list of callback entries)
// kept in step with the solver's registrations, callback views, and the trampolines' frame
// services.
//
// A callback entry is a Python list [weak reference to the problem, callable, data,
// priority]; its address is the user pointer the solver hands back to the trampoline.
#pragma once

#include "problem/problem.h"

namespace zpy::cb {

// Kinds 0-39 are the current ones; 40-63 the deprecated solver kinds, 64-85 the deprecated
// nonlinear-layer kinds (registered on the nonlinear handle, never withdrawn on their own).
constexpr int kNumKinds = 86;
// The solver's interrupt reason for a failed callback.
constexpr int kInterruptCallbackFailed = 7;

// One kind: its word and how it is added to and withdrawn from the solver (no withdrawal for
// the nonlinear-layer kinds); `slp` when it is registered on the nonlinear handle. Generated
// from callbacks/kinds.py.
struct KindInfo {
    const char *word;
    int (*add)(const problem_s *p, PyObject *entry, int priority);
    int (*remove)(const problem_s *p, PyObject *entry);
    bool slp;
};

// The refusal of a nonlinear-layer registration on a problem without a nonlinear handle:
// InterfaceError set, the module's error code returned.
int noNonlinearHandle();

// Builds an entry and registers it; 0, or -1 with the error set.
int addCallbackToList(problem_s *p, int kind, PyObject *callable, PyObject *data, int priority);
// Withdraws the entries matching callable and data (null or None: any); 0 or -1.
int removeCallbackFromList(problem_s *p, int kind, PyObject *callable, PyObject *data);
// Registers every callback of src anew on dst (kind order, list order); 0 or -1.
int copyCallbacks(problem_s *dst, problem_s *src);

// A callback view: a temporary zelvo.problem around a callback's solver handle, standing
// for `parent`. Released (detached) on every way out of the trampoline.
class ViewHolder {
  public:
    ViewHolder() = default;
    ~ViewHolder() { release(); }
    ViewHolder(const ViewHolder &) = delete;
    ViewHolder &operator=(const ViewHolder &) = delete;
    // 0 with the view made, or -1 with InterfaceError set.
    int create(problem_s *parent, ZLVOprob handle);
    void release();
    problem_s *get() const { return view_; }

  private:
    problem_s *view_ = nullptr;
};

// The problem callbacks registered on `p` belong to: the user's problem behind a view.
inline problem_s *registryOwner(problem_s *p) {
    return p->parent ? p->parent : p;
}

}  // namespace zpy::cb

extern const zpy::cb::KindInfo zpy_cbKinds[zpy::cb::kNumKinds];
