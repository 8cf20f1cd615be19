// The model in HiGHS's form: translation between the model store and what HiGHS's C API
// takes, and back from a model HiGHS read. Used by the HiGHS engine (highs_engine.cpp); the
// instance is kept as void* so that this header does not pull in HiGHS's headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model.h"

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

}  // namespace zlvo
