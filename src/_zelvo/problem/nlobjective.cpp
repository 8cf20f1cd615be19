// The nonlinear objective: its formulas live in an equality row, the transfer row, that
// defines a free column with objective coefficient 1, the transfer column. Both are kept as
// the last row and the last column, beyond the object lists, so that element i of the
// variable list is always column i and element i of the constraint list row i: rows and
// columns added while they exist are added before them.
#include <algorithm>
#include <vector>

#include "model/formula.h"
#include "problem/gateway.h"
#include "problem/nlobjective.h"
#include "runtime/env.h"
#include "runtime/errors.h"

namespace {

// Row status bit of the nonlinear layer: no penalty error vector for this row.
constexpr int kNoPenalty = 0x800;
const char kRowName[] = "objtransferrow";
const char kColName[] = "objtransfercol";

// Records the solver's error and never returns 0: a failure that comes with rc 0 is turned into
// -1, so callers can test the result alone.
int fail(problem_s *p, int rc) {
    setZlvoErrIfNull(reinterpret_cast<PyObject *>(p), nullptr);
    return rc != 0 ? rc : -1;
}

// Names a new row or column with the solver's output held off meanwhile; the results are not
// used (a name is a convenience of the solver's output).
void nameEntity(problem_s *p, int type, const char *name, int index) {
    int detail = 0;
    // The old output level is restored only if it could be read; otherwise the control is not
    // touched at all.
    bool saved = CALLLIB(ZLVOgetintcontrol, p, ZLVO_OUTPUTDETAIL, &detail) == 0;
    if (saved) CALLLIB(ZLVOsetintcontrol, p, ZLVO_OUTPUTDETAIL, 0);
    CALLLIB(ZLVOaddnames, p, type, name, index, index);
    if (saved) CALLLIB(ZLVOsetintcontrol, p, ZLVO_OUTPUTDETAIL, detail);
    PyErr_Clear();
}

// Reads the attribute in 64 bits and narrows it to the int that the row and column calls take. v
// starts at 0, so a failed read leaves 0 in out.
int count(problem_s *p, int id, int *out) {
    int64_t v = 0;
    int rc = CALLLIB(ZLVOgetintattrib64, p, id, &v);
    *out = static_cast<int>(v);
    return rc;
}

// Adds the transfer row and column after every row and column and puts the formulas into
// the row.
int addTransfer(problem_s *p, const zpy_TransferFormulas &f) {
    int row = 0, col = 0;
    // The count taken before the add is the index of the new row: with rows 0 to 4 present it is
    // 5. The column index is found the same way.
    int rc = count(p, ZLVO_ORIGINALROWS, &row);
    if (rc != 0) return fail(p, rc);
    char type = 'E';
    double rhs = 0.0, zero = 0.0;
    int64_t start0 = 0;
    int col0 = 0;
    rc = CALLLIB(ZLVOaddrows64, p, 1, 1, &type, &rhs, nullptr, &start0, &col0, &zero);
    if (rc != 0) return fail(p, rc);
    nameEntity(p, 1, kRowName, row);
    rc = count(p, ZLVO_ORIGINALCOLS, &col);
    if (rc != 0) return fail(p, rc);
    // With right-hand side 0 and coefficient -1 the row reads formulas - column = 0, so the column
    // equals the formulas' value and its cost of 1 carries that value into the objective. The
    // bounds are infinite both ways because the value may be negative.
    double objcoef = 1.0, coef = -1.0, lb = -ZLVO_INFINITY, ub = ZLVO_INFINITY;
    int64_t starts[2] = {0, 1};
    rc = CALLLIB(ZLVOaddcols64, p, 1, 1, &objcoef, starts, &row, &coef, &lb, &ub);
    if (rc != 0) {
        // The row was added alone so far and would be left behind without its column.
        CALLLIB(ZLVOdelrows, p, 1, &row);
        return fail(p, rc);
    }
    nameEntity(p, 2, kColName, col);
    p->objTransferRow = row;
    p->objTransferCol = col;
    p->nlObjective = 1;
    // Ties the column to the row that determines its value; problem_del_nonlin_obj unties it by
    // passing -1 in the same place.
    rc = CALLLIB(ZSLPchgvar, p, col, &row, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr, nullptr);
    int status = 0;
    if (rc == 0) rc = CALLLIB(ZSLPgetrowstatus, p, row, &status);
    // The bit is added to the status just read, so that the other status bits of the row survive.
    status |= kNoPenalty;
    if (rc == 0) rc = CALLLIB(ZSLPchgrowstatus, p, row, &status);
    if (rc == 0 && !f.cols.empty()) {
        // Every formula goes to the same row, but the call wants a row index for each one.
        std::vector<int> rows(f.cols.size(), row);
        rc = CALLLIB(ZSLPaddcoefs, p, static_cast<int>(f.cols.size()), rows.data(),
                     f.cols.data(), f.factors.data(), f.starts.data(), 1, f.types.data(),
                     f.values.data());
    }
    if (rc != 0) {
        // Nothing of a transfer that cannot hold its formulas stays behind.
        fail(p, rc);
        PyObject *et, *ev, *etb;
        // The first error is set aside, because the clean-up calls may raise their own and the
        // PyErr_Clear after them would wipe it.
        PyErr_Fetch(&et, &ev, &etb);
        CALLLIB(ZLVOdelcols, p, 1, &col);
        CALLLIB(ZLVOdelrows, p, 1, &row);
        PyErr_Clear();
        PyErr_Restore(et, ev, etb);
        p->objTransferRow = p->objTransferCol = -1;
        p->nlObjective = 0;
        return rc;
    }
    return 0;
}

// The formulas of the transfer row as the solver holds them.
int readTransfer(problem_s *p, zpy_TransferFormulas &f) {
    // starts always holds one entry more than there are formulas. Two formulas of 3 and 2 tokens
    // give 0, 3, 5, so formula k occupies tokens starts[k] up to starts[k + 1].
    f = zpy_TransferFormulas();
    f.starts.push_back(0);
    int row = p->objTransferRow;
    auto append = [&f](int col, double factor, const std::vector<int> &t,
                       const std::vector<double> &v, int n) {
        // An empty formula, or one that begins with the end token, is left out entirely so that it
        // gets no start entry either.
        if (n < 1 || t[0] == ZPY_TOK_END) return;
        f.cols.push_back(col);
        f.factors.push_back(factor);
        f.types.insert(f.types.end(), t.begin(), t.begin() + n);
        f.values.insert(f.values.end(), v.begin(), v.begin() + n);
        f.starts.push_back(static_cast<int>(f.types.size()));
    };
    int n = 0;
    // Each formula is read twice, first with no buffers to learn its length, then into arrays of
    // that size.
    int rc = CALLLIB(ZLVOnlpgetformula, p, row, 1, 0, &n, nullptr, nullptr);
    if (rc != 0) return fail(p, rc);
    if (n > 0) {
        std::vector<int> t(static_cast<size_t>(n));
        std::vector<double> v(static_cast<size_t>(n));
        rc = CALLLIB(ZLVOnlpgetformula, p, row, 1, n, &n, t.data(), v.data());
        if (rc != 0) return fail(p, rc);
        append(ZPY_NO_COLUMN, 1.0, t, v, std::min(n, static_cast<int>(t.size())));
    }
    int nc = 0;
    rc = CALLLIB(ZSLPgetcoefs, p, &nc, nullptr, nullptr);
    if (rc != 0) return fail(p, rc);
    std::vector<int> rows(static_cast<size_t>(nc)), cols(static_cast<size_t>(nc));
    if (nc > 0) rc = CALLLIB(ZSLPgetcoefs, p, &nc, rows.data(), cols.data());
    if (rc != 0) return fail(p, rc);
    // The list covers the whole problem, so entries of other rows are skipped. The formula without
    // a column was read above, and taking it here again would double it.
    for (size_t k = 0; k < rows.size() && k < static_cast<size_t>(nc); ++k) {
        if (rows[k] != row || cols[k] == ZPY_NO_COLUMN) continue;
        double factor = 1.0;
        int m = 0;
        rc = CALLLIB(ZLVOslpgetcoefformula, p, row, cols[k], &factor, 1, 0, &m, nullptr, nullptr);
        if (rc != 0) return fail(p, rc);
        if (m < 1) continue;
        std::vector<int> t(static_cast<size_t>(m));
        std::vector<double> v(static_cast<size_t>(m));
        rc = CALLLIB(ZLVOslpgetcoefformula, p, row, cols[k], &factor, 1, m, &m, t.data(),
                     v.data());
        if (rc != 0) return fail(p, rc);
        append(cols[k], factor, t, v, std::min(m, static_cast<int>(t.size())));
    }
    return 0;
}

}  // namespace

// Returns at once without nonlinear content or without the layer, so it can be called ahead of any
// edit. The state is read once and both bits are tested on that reading; the linearization is
// dropped before presolve is undone.
int check_nl_unconstruct(problem_s *p) {
    if ((p->nlConstraintCount == 0 && !p->nlObjective) || !zpy_hasNonlinearLayer(p)) return 0;
    int state = 0;
    int rc = CALLLIB(ZSLPgetintattrib, p, ZLVO_SLPSTATE, &state);
    if (rc == 0 && (state & ZLVO_SLPSTATE_CONSTRUCTED)) rc = CALLLIB(ZSLPunconstruct, p);
    if (rc == 0 && (state & ZLVO_SLPSTATE_PRESOLVED)) rc = CALLLIB(ZSLPpostsolve, p);
    return rc != 0 ? fail(p, rc) : 0;
}

int problem_del_nonlin_obj(problem_s *p) {
    if (!p->nlObjective) return 0;
    const int row = p->objTransferRow, col = p->objTransferCol;
    double zero = 0.0;
    // The column loses its cost first, so it no longer counts in the objective while the rest is
    // taken apart.
    int rc = CALLLIB(ZLVOchgobj, p, 1, &col, &zero);
    int nc = 0;
    if (rc == 0) rc = CALLLIB(ZSLPgetcoefs, p, &nc, nullptr, nullptr);
    std::vector<int> rows(static_cast<size_t>(nc > 0 ? nc : 0)), cols(rows.size());
    if (rc == 0 && nc > 0) rc = CALLLIB(ZSLPgetcoefs, p, &nc, rows.data(), cols.data());
    if (rc != 0) return fail(p, rc);
    // Only the transfer row's formulas are deleted; those of ordinary nonlinear constraints stay.
    // The results of these deletions are not used, and an exception from one is cleared below.
    for (size_t k = rows.size(); k-- > 0;)
        if (rows[k] == row) CALLLIB(ZSLPdelcoefs, p, 1, &rows[k], &cols[k]);
    PyErr_Clear();
    int status = 0;
    rc = CALLLIB(ZSLPgetrowstatus, p, row, &status);
    status &= ~kNoPenalty;
    if (rc == 0) rc = CALLLIB(ZSLPchgrowstatus, p, row, &status);
    // The order is fixed by what refers to what: the column is untied from its row, then leaves
    // the nonlinear layer, and only then are the column and the row deleted from the problem.
    int none = -1;
    if (rc == 0)
        rc = CALLLIB(ZSLPchgvar, p, col, &none, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr, nullptr, nullptr);
    if (rc == 0) rc = CALLLIB(ZSLPdelvars, p, 1, &col);
    if (rc == 0) rc = CALLLIB(ZLVOdelcols, p, 1, &col);
    if (rc == 0) rc = CALLLIB(ZLVOdelrows, p, 1, &row);
    if (rc != 0) return fail(p, rc);
    // The fields change only after every solver call has succeeded, so a failure leaves them
    // pointing at the transfer.
    p->objTransferCol = -1;
    p->objTransferRow = -1;
    p->nlObjective = 0;
    return 0;
}

// Both conditions are needed: the problem must hold a nonlinear problem object, and the
// process-wide state must say that the layer is usable.
bool zpy_hasNonlinearLayer(const problem_s *p) {
    return p->slpprob != nullptr && zpr_py_env.nlState > 0;
}

int zpy_setNonlinObjective(problem_s *p, const zpy_RowSink &cv) {
    if (!zpy_hasNonlinearLayer(p)) {
        PyErr_SetString(zpy_model_exc,
                        "Nonlinear objectives need the nonlinear layer, which is not available");
        return -1;
    }
    zpy_TransferFormulas f;
    f.cols.assign(cv.formulaCols, cv.formulaCols + cv.nFormulas);
    f.factors.assign(cv.formulaFactors, cv.formulaFactors + cv.nFormulas);
    f.starts.assign(cv.formulaStarts, cv.formulaStarts + cv.nFormulas + 1);
    // The sink's starts may count from a base other than 0. With base 10 the starts 10, 13, 15
    // become 0, 3, 5, matching the token arrays copied below from their beginning.
    for (int &s : f.starts) s -= cv.tokenBase;
    f.types.assign(cv.tokenTypes, cv.tokenTypes + cv.nTokens);
    f.values.assign(cv.tokenValues, cv.tokenValues + cv.nTokens);
    return addTransfer(p, f);
}

void zpy_renumberTransfer(problem_s *p, int kind, const std::vector<int> &deleted) {
    if (!p->nlObjective) return;
    int32_t *index = kind == 0 ? &p->objTransferCol : kind == 1 ? &p->objTransferRow : nullptr;
    if (!index) return;
    // Counts the deleted indices below the transfer: at index 10 with 2, 5 and 12 deleted, two lie
    // below and it moves to 8. The order of the list does not matter.
    int below = 0;
    for (int d : deleted)
        if (d < *index) ++below;
    *index -= below;
}

NlObjectiveLift::NlObjectiveLift(problem_s *p) : p_(p) {
    if (!p->nlObjective) return;
    zpy_TransferFormulas f;
    // The formulas must be read before the removal destroys them. If either step fails lifted_
    // stays false, so the destructor will not add a second transfer.
    if (readTransfer(p, f) != 0 || problem_del_nonlin_obj(p) != 0) {
        ok_ = false;
        return;
    }
    saved_ = std::move(f);
    lifted_ = true;
}

NlObjectiveLift::~NlObjectiveLift() {
    if (!lifted_) return;
    // The destructor may run while an exception from the add is pending. It is put aside here and
    // restored at the end, so the caller still sees it.
    PyObject *et, *ev, *etb;
    PyErr_Fetch(&et, &ev, &etb);
    if (addTransfer(p_, saved_) != 0) {
        PyErr_Clear();
        p_->nlObjective = 0;
        PyErr_WarnEx(zpy_model_warn,
                     "The nonlinear part of the objective could not be restored after adding "
                     "rows or columns and has been removed",
                     1);
        // With warnings turned into errors the warning itself raises, and a destructor has no way
        // to report that.
        PyErr_Clear();
    }
    PyErr_Restore(et, ev, etb);
}
