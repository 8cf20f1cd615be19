// The array layer's part of module start-up.
#include "arrays/arrays.h"

#include "runtime/env.h"

// Runs four set-up steps in turn, then adds three dtypes to the module, reading their pointers
// from zpr_py_env only after those steps succeed; the first failure returns -1.
int zpy_arrays_setup(PyObject *module) {
    if (setAltNumOps() != 0) return -1;
    if (zpy_Sparse_Init() != 0) return -1;
    if (zpy_registerComparatorUfuncs(module) != 0) return -1;
    if (zpy_ndarraybase_setup(module) != 0) return -1;
    struct {
        PyObject *dtype;
        const char *name;
    } dtypes[] = {{zpr_py_env.varDtype, "_npvar"},
                  {zpr_py_env.exprDtype, "_npexpr"},
                  {zpr_py_env.constraintDtype, "_npconstraint"}};
    // Nothing here removes names already added when a later one fails.
    for (auto &d : dtypes)
        if (zpy_addModuleObject(module, d.name, d.dtype) < 0) return -1;
    return 0;
}
