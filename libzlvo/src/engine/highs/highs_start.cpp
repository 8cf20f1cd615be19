// Completion of a partial MIP start: a small MIP over the columns the start leaves open.
#include "engine/highs/highs_start.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/highs/highs_model.h"
#include "interfaces/highs_c_api.h"

namespace zlvo {
namespace {

// Nodes a completion may spend: a start is a hint, and a search for its completion that goes
// deeper than this is better spent on the problem itself.
constexpr int kCompletionNodes = 500;

using Completion = LpEngine::Completion;

bool is_semi(const HModel &hm, size_t k) {
    if (hm.integrality.empty()) return false;
    const int type = hm.integrality[k];
    return type == kHighsVarTypeSemiContinuous || type == kHighsVarTypeSemiInteger;
}

// Fixes column k of hm at v. False when no value of the column's domain lies there (within
// tol): then nothing extends the start.
bool fix_column(HModel &hm, size_t k, double v, double tol) {
    const int type = hm.integrality.empty() ? kHighsVarTypeContinuous : hm.integrality[k];
    if (type == kHighsVarTypeInteger || type == kHighsVarTypeSemiInteger) v = std::round(v);
    const bool semi = is_semi(hm, k);
    if (semi && std::fabs(v) <= tol) {
        v = 0.0;  // the one value of a semi-continuous column below its bounds
    } else if (v < hm.lower[k] - tol || v > hm.upper[k] + tol) {
        return false;
    } else {
        v = std::clamp(v, hm.lower[k], hm.upper[k]);
    }
    if (semi) hm.integrality[k] = kHighsVarTypeContinuous;  // fixed, an ordinary column
    hm.lower[k] = hm.upper[k] = v;
    return true;
}

}  // namespace

Completion complete_partial_start(const HighsSettings &settings, SolveEvents &events,
                                  const Model &m, const std::vector<double> &cost, double constant,
                                  const std::vector<int> &cols, const std::vector<double> &vals,
                                  std::vector<int> &idx, std::vector<double> &x) {
    HModel hm;
    build_hmodel(m, false, hm, &cost);
    hm.offset = constant;
    // Whether a completion exists is a question of the rows; the linear costs only steer
    // which one is found. HiGHS's MIP solver takes no quadratic objective.
    hm.qstart.clear(), hm.qindex.clear(), hm.qvalue.clear();
    const double tol = settings.primal_feasibility_tolerance;
    for (size_t k = 0; k < cols.size() && k < vals.size(); ++k) {
        const int j = cols[k];
        if (j < 0 || j >= hm.ncol) return Completion::NotFound;
        if (!std::isfinite(vals[k]) || !fix_column(hm, size_t(j), vals[k], tol))
            return Completion::Infeasible;
    }
    HighsSettings side = settings;
    side.output = false;
    side.mip_max_nodes =
        settings.mip_max_nodes >= 0 ? std::min(settings.mip_max_nodes, kCompletionNodes)
                                    : kCompletionNodes;
    HighsSession run(side, events);
    run.quiet();  // its incumbents are no solutions of the solve
    void *h = run.h();
    std::string err;
    if (pass_hmodel(h, hm, err) != ZLVO_OK) return Completion::NotFound;
    // Any completion will do: the solve that follows improves on it.
    Highs_setIntOptionValue(h, "mip_max_improving_sols", 1);
    if (run.run() == kHighsStatusError) return Completion::NotFound;
    int status = 0;
    if (Highs_getIntInfoValue(h, "primal_solution_status", &status) != kHighsStatusOk ||
        status != kHighsSolutionStatusFeasible || Highs_getNumCol(h) != hm.ncol)
        return Highs_getModelStatus(h) == kHighsModelStatusInfeasible ? Completion::Infeasible
                                                                      : Completion::NotFound;
    const size_t nrow = size_t(Highs_getNumRow(h));
    std::vector<double> px(size_t(hm.ncol)), dj(px.size()), act(nrow), dual(nrow);
    if (Highs_getSolution(h, px.data(), dj.data(), act.data(), dual.data()) != kHighsStatusOk)
        return Completion::NotFound;
    idx.resize(px.size());
    for (size_t k = 0; k < idx.size(); ++k) idx[k] = int(k);
    x = std::move(px);
    return Completion::Found;
}

}  // namespace zlvo
