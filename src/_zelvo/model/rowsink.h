// Conversion of modelling objects into solver row data, and the two seams through which it
// reaches the problem it writes for: a column resolver and a row sink.
#pragma once

#include <Python.h>

#include <cstdint>
#include <vector>

#include "include/var.h"

// How a conversion finds a variable's column. The problem layer fills it (zpy_problemColumns):
// a variable owned by `owner`, or by `alsoOwner` (the user's problem behind a callback view),
// sits at its own index and is read inline; every other variable (unlinked in the deprecated
// mode, deleted, of another problem) goes to `resolveOther`, which returns 0 and the column or
// -1 with ModelError naming `context`.
struct zpy_ColumnResolver {
    const problem_s *owner;
    const problem_s *alsoOwner;  // null when none
    int (*resolveOther)(const zpy_ColumnResolver *self, const var_s *v, const char *context,
                        int *column);
    // The problem's last value read of the formula column attribute (-1 when never read): a
    // formula not attached to a column names it, and once known a product's numeric
    // operands are folded into the formula's factor.
    int formulaColumn = -1;
    // Registers the user function of a user-function node whose arguments (callable first)
    // are `args`, once per callable, argument count and derivative mode: 0 and the solver's
    // index, or -1 with an exception. Null: user functions cannot be converted.
    int (*userFunction)(const zpy_ColumnResolver *self, PyObject *args, int op,
                        int *index) = nullptr;
};

inline int zpy_columnOf(const zpy_ColumnResolver &r, const var_s *v, const char *context,
                        int *column) {
    const problem_s *o = v->owner;
    if (o == r.owner || (o != nullptr && o == r.alsoOwner)) {
        *column = static_cast<int>(v->low);
        return 0;
    }
    return r.resolveOther(&r, v, context, column);
}

// The parts of a row, as indices of zpy_RowSink::capacity.
enum zpy_RowPart { ZPY_ROW_LINEAR = 0, ZPY_ROW_QUADRATIC, ZPY_ROW_FORMULAS, ZPY_ROW_TOKENS, ZPY_ROW_PARTS };

// Entries one object converts to (the counts of zpy_countRow); a conversion may write fewer.
struct zpy_RowCounts {
    uint64_t linear = 0, quadratic = 0, formulas = 0, tokens = 0;
};

// Where a conversion writes: parallel arrays per part, each able to hold `capacity[part]`
// entries (the formula starts one more). A conversion starts every count at zero and the
// constant at 0. Without `grow` the capacities are fixed and a conversion that needs more
// fails; with it, `grow` makes room for `need` entries of `part` (moving that part's arrays and
// raising its capacity), 0 or -1 with an exception set.
struct zpy_RowSink {
    double constant = 0.0;
    int *linCols = nullptr;
    double *linCoefs = nullptr;
    uint64_t nLin = 0;
    int *quadCols1 = nullptr, *quadCols2 = nullptr;
    double *quadCoefs = nullptr;
    uint64_t nQuad = 0;
    int *formulaCols = nullptr;
    double *formulaFactors = nullptr;
    int *formulaStarts = nullptr;  // token offsets, numbered from `tokenBase`
    uint64_t nFormulas = 0;
    int *tokenTypes = nullptr;
    double *tokenValues = nullptr;
    uint64_t nTokens = 0;
    int tokenBase = 0;
    uint64_t capacity[ZPY_ROW_PARTS] = {0, 0, 0, 0};
    int (*grow)(zpy_RowSink *self, int part, uint64_t need) = nullptr;
    void *context = nullptr;  // the owner of a growing sink
    // The caller takes linear pairs in any order: the pairs of one expression (distinct
    // columns) are then left in the order of its map.
    bool anyLinearOrder = false;
};

// A sink whose arrays live on the default heap and grow as a conversion needs; it frees them.
struct zpy_HeapRowSink : zpy_RowSink {
    zpy_HeapRowSink();
    ~zpy_HeapRowSink();
    zpy_HeapRowSink(const zpy_HeapRowSink &) = delete;
    zpy_HeapRowSink &operator=(const zpy_HeapRowSink &) = delete;
};

// Counts what `obj` converts to; 0 or -1 with an exception set.
int zpy_countRow(PyObject *obj, zpy_RowCounts *out);
// Writes `obj` (constant, linear term, quadratic term, expression or nonlinear node) into
// `sink`: linear pairs sorted by column (unless the sink takes any order), quadratic triplets by (column, column) with the
// objective's doubling when `objectiveForm`, and a formula per nonlinear member. 0 or -1 with
// an exception set.
int zpy_convertRow(const zpy_ColumnResolver &cols, PyObject *obj, bool objectiveForm,
                   zpy_RowSink *sink);
// Writes the formula tokens of one node (formula token format); provided with the formula
// writer. Returns 0 or -1 with an exception.
int convertNonlinToTokens(const zpy_ColumnResolver &cols, PyObject *node, int *column,
                          double *factor, std::vector<int> &types, std::vector<double> &values,
                          int depth);
