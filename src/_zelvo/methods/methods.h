// The methods layer: the entry points generated from the method tables (methods/tables/).
#pragma once

#include "runtime/zelvo.h"

// The tables tools/gen_methods.py writes (generated_*.cpp).
extern PyMethodDef zpy_module_methods[];
// Every table whose target is the problem type, null-terminated (generated_index.cpp).
extern PyMethodDef *const zpy_problem_method_tables[];

// Gives the problem type its methods (the union of its tables); called by module start-up
// before the problem layer readies its types. -1 with MemoryError set on failure.
int zpy_methods_install() noexcept;
