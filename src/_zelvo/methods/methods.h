// The methods layer: the entry points generated from the method tables (methods/tables/).
#pragma once

#include "runtime/zelvo.h"

// The tables tools/gen_methods.py writes (generated_*.cpp).
extern PyMethodDef zpy_problem_methods[];
extern PyMethodDef zpy_module_methods[];

// Gives the problem type its methods; called by module start-up before the problem layer
// readies its types.
void zpy_methods_install();
