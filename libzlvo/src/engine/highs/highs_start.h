// Completion of a partial MIP start by a side run of HiGHS's MIP solver, for the HiGHS engine
// (highs_engine.cpp).
#pragma once

#include <vector>

#include "engine/highs/highs_session.h"
#include "engine/lp_engine.h"
#include "model.h"

namespace zlvo {

// The columns cols of m fixed at vals (integer columns at the nearest integer), the others
// found by a quiet run of a session of its own with the given settings (their time limit is
// the run's, nodes are limited further), over the costs cost + constant; events answers the
// run's interrupt polls. Found: idx and x hold the point, every column of m.
LpEngine::Completion complete_partial_start(const HighsSettings &settings, SolveEvents &events,
                                            const Model &m, const std::vector<double> &cost,
                                            double constant, const std::vector<int> &cols,
                                            const std::vector<double> &vals,
                                            std::vector<int> &idx, std::vector<double> &x);

}  // namespace zlvo
