// The SLP layer: the place where the nonlinear solver (successive linear
// programming) will live (nothing is built here yet).
//
// What goes here: the nonlinear store of a ZSLPprob (formulas, SLP coefficients,
// user functions; tagZSLPproblem in internal.h holds its handle side), the
// linearisation of the nonlinear rows around the current point (finite-difference or
// user derivatives), trust regions and convergence tests (controls slpiterlimit,
// slpconvtol, slpstepbound...), multistart over jobs, and the
// nonlinear results (nlpstatus, nlpobjval, slpstate). Each linearised problem is
// solved through the LP engine (engine/lp_engine.h), or through the node engine
// (engine/node/) when it has MIP entities. The ZSLP C functions become thin shells
// over its members, as the ZLVO functions are over the problem's.
//
// Interface it will implement: one instance per nonlinear problem. Its factory,
// make_slp_layer(tagZSLPproblem &), comes with the first implementation.
#pragma once

#include <string>

namespace zlvo {

class SlpLayer {
  public:
    virtual ~SlpLayer() = default;
    // Solves the nonlinear problem from its current point with the call's flags; fills
    // the problem's results and the nonlinear statuses. ZLVO_OK or a return code with err.
    virtual int optimize(const char *flags, std::string &err) = 0;
};

}  // namespace zlvo
