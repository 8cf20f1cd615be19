// The frame every trampoline of the 86 callback kinds is built on, and the result rules of
// the kinds (callbacks/kinds.py names them per kind).
//
// A trampoline takes the interpreter, resolves the entry's weak reference to the user's
// problem, makes a callback view around the handle the solver passed, calls
// callable(view, data, *args), applies its kind's rule to the result and, when anything
// failed, saves the exception on the user's problem and interrupts the solve with reason 7.
// No exception and no Python error leaves a trampoline.
#pragma once

#include <initializer_list>

#include "callbacks/registry.h"
#include "runtime/callexc.h"

namespace zpy::cb {

class Frame {
  public:
    Frame(ZLVOprob prob, void *entry, const char *where);
    // A nonlinear-layer callback: the view stands for both handles, and a failure interrupts
    // the nonlinear solve.
    Frame(ZSLPprob slp, void *entry, const char *where);
    ~Frame();
    Frame(const Frame &) = delete;
    Frame &operator=(const Frame &) = delete;

    // Takes the interpreter and makes the view; false when that failed (end() reports it).
    bool begin();
    // callable(view, data, *args); takes the references of args (null: the argument could
    // not be made, the error is pending). A new reference, or null with the error pending.
    PyObject *call(std::initializer_list<PyObject *> args);
    // Marks the call failed; the pending Python error is what end() saves.
    void fail() { failed_ = true; }
    // Releases views and references, reports a failure, gives the interpreter back; true
    // when the call succeeded.
    bool end();

    // A second view, on another handle (mipthread's worker problem): a new reference.
    PyObject *secondView(ZLVOprob handle);
    // The solver's branching entity shown as a zelvo.branchobj linked to the view (None for
    // null); the object lets go of the entity when the call ends.
    PyObject *branchObject(zo_user_branch_entity_s *entity);
    // The chgbranchobject rule: None leaves *out, a branching object hands its entity over.
    int takeBranchObject(PyObject *res, const char *message, zo_user_branch_entity_s **out);
    // The deprecated kinds' rule: as above, and an object that no longer holds an entity
    // (stored or handed over before) is refused with `freed`, *out set to null.
    int takeBranchObject(PyObject *res, const char *message, const char *freed,
                         zo_user_branch_entity_s **out);

  private:
    ZLVOprob prob_;
    ZSLPprob slp_ = nullptr;
    PyObject *entry_;
    const char *where_;
    PyGILState_STATE gil_{};
    bool ensured_ = false, failed_ = false, ended_ = false;
    PyObject *callable_ = nullptr, *data_ = nullptr, *owner_ = nullptr;
    ViewHolder view_, view2_;
    PyObject *shown_ = nullptr;  // the branchobj made by branchObject
    // An error pending when the solver called in (a library call made with the interpreter
    // lock held): kept out of the callback's way and made pending again at the end.
    CallbackException parked_;
};

// Argument makers: new references, or null with the error pending.
PyObject *fromText(const char *text);  // None for null
PyObject *fromObject(void *object);    // the object at that address; None for null

// Result rules: 0, or -1 with the error pending.
int ruleNone(PyObject *res, const char *warning);
int ruleInt(PyObject *res, const char *message, int *value);
int ruleIntInto(PyObject *res, const char *message, int *target, bool noneIsZero);
int rulePair(PyObject *res, const char *tupleMessage, int *first, const char *firstMessage,
             double *second, const char *secondMessage, bool strict);
int ruleNumbers(PyObject *res, const char *tupleMessage, std::initializer_list<double *> targets,
                std::initializer_list<const char *> messages);

// Result rules of the deprecated kinds, which read results leniently: 0, or -1 with the
// error pending. An integer is read as a 64-bit value and kept in 32 bits; one beyond 64
// bits fails the call.
int legacySlot(PyObject *res, int *value);  // integer; None 0; anything else -1
int legacyInt(PyObject *res, int *value, PyObject *exc, const char *message);
int legacyIntOrNone(PyObject *res, int *value, PyObject *exc, const char *message);
int legacyTruth(PyObject *res, int *value);
// A number into *target (when given) and 1 into *value; None gives 0.
int legacyNumber(PyObject *res, int *value, double *target, PyObject *exc, const char *message);
// None or a number for each target; the targets are written only when every item is good.
int legacyNumbers(PyObject *res, const char *message, std::initializer_list<double *> targets);
// None, or (reject, cutoff), each None or an integer / a number.
int legacyPair(PyObject *res, const char *message, int *reject, double *cutoff);

}  // namespace zpy::cb
