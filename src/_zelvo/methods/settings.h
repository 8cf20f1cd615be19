// Module settings and forwards to the solver library's global switches.
#pragma once

#include "runtime/zelvo.h"

// Module functions of the settings, merged into the module's method table.
extern PyMethodDef zpy_module_methods[];
