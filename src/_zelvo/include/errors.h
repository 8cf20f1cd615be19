// Reporting solver failures as Python exceptions.
#pragma once

#include "include/zelvo.h"

// Raises the last error of `object`'s solver entity (problem, branching object or, for null,
// the global environment) when `result` is null and no Python error is pending.
void setZlvoErrIfNull(const PyObject *object, const PyObject *result);
void setZlvoErr(const PyObject *object);
