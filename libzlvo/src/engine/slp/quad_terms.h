// The quadratic rows and the quadratic objective of a model store as nonlinear terms, so
// that nonconvex quadratic models are solved by the SLP solver.
#pragma once

#include <vector>

#include "engine/slp/nlp.h"

namespace zlvo {

class QuadTerms final : public NlTerms {
  public:
    // with_objective: the objective's quadratic part is a term too.
    QuadTerms(const Model &m, bool with_objective);
    std::vector<int> rows() const override;
    bool has_objective() const override { return !obj_.empty(); }
    bool eval(int row, const double *x, bool with_grad, double &value, std::vector<int> &idx,
              std::vector<double> &grad, int *failcol) const override;
    // Constant: coef x_i x_j has H_ij = coef (2 coef on the diagonal).
    bool hessian(int row, const double *x, std::vector<int> &hi, std::vector<int> &hj,
                 std::vector<double> &hv) const override;

  private:
    // value = sum coef * x_i * x_j over the products of a row.
    struct Product {
        int i, j;
        double coef;
    };
    std::vector<int> rows_;
    std::vector<std::vector<Product>> prod_;  // per model row (empty: none)
    std::vector<Product> obj_;
};

}  // namespace zlvo
