// Formula tokens of nonlinear nodes. The token writer is not part of this build yet: a
// nonlinear formula is refused with a clear error instead of producing wrong tokens.
#include "model/internal.h"
#include "model/rowsink.h"

int convertNonlinToTokens(const zpy_ColumnResolver &, PyObject *, int *, double *,
                          std::vector<int> &, std::vector<double> &, int) {
    return modelErrI("Nonlinear formulas cannot be converted into solver tokens in this build");
}
