// The nonlinear objective's transfer row and column.
#pragma once

#include <vector>

#include "model/rowsink.h"
#include "problem/problem.h"

// The formulas of the transfer row, as sent to the nonlinear layer (starts from 0).
struct zpy_TransferFormulas {
    std::vector<int> cols, starts, types;
    std::vector<double> factors, values;
};

// Brings the nonlinear layer back to an editable state (linearization dropped, presolve
// undone) when the problem has nonlinear content: 0, or the failing code with the error set.
int check_nl_unconstruct(problem_s *p);
// Removes the transfer row and column of a nonlinear objective (nothing without one): 0, or
// the failing code with the solver's error set, the fields then left as they were.
int problem_del_nonlin_obj(problem_s *p);
// True when the problem has a nonlinear layer to hold formulas (it may be missing from the
// installed solver).
bool zpy_hasNonlinearLayer(const problem_s *p);
// Gives objective 0 the formulas of `cv` through a new transfer row and column: 0 or -1 with
// an exception.
int zpy_setNonlinObjective(problem_s *p, const zpy_RowSink &cv);
// After rows (kind 1) or columns (kind 0) were deleted: the transfer row and column move down.
void zpy_renumberTransfer(problem_s *p, int kind, const std::vector<int> &deleted);

// Keeps the transfer row and column last while rows or columns are added: they are taken out
// for the scope of the add and put back, with their formulas, at its end.
class NlObjectiveLift {
  public:
    explicit NlObjectiveLift(problem_s *p);
    ~NlObjectiveLift();
    NlObjectiveLift(const NlObjectiveLift &) = delete;
    NlObjectiveLift &operator=(const NlObjectiveLift &) = delete;
    // False when the transfer could not be taken out (the error is set).
    bool ok() const { return ok_; }

  private:
    problem_s *p_;
    zpy_TransferFormulas saved_;
    bool lifted_ = false;
    bool ok_ = true;
};
