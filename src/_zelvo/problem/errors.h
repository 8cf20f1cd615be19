// Errors of the problem's solver entities, and exceptions carried out of callbacks.
#pragma once

#include "runtime/zelvo.h"

// The last error of a problem or branching object as SolverError; false for other objects.
// Registered with the runtime's error reporting at the problem layer's set-up.
bool zpy_reportEntityError(PyObject *obj);

// Saves the pending error of a failed callback on the user's problem: 1 when taken.
int saveException(const problem_s *problem, const char *where);

// After a solver call: a saved callback exception becomes the pending error.
// Returns true when a saved exception was restored.
bool handleCallbackException(const problem_s *problem, int status);
