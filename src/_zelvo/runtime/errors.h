// Reporting solver failures as Python exceptions.
#pragma once

#include "runtime/zelvo.h"

// Raises the last error of `object`'s solver entity (problem, branching object or, for null,
// the global environment) when `result` is null and no Python error is pending.
void setZlvoErrIfNull(const PyObject *object, const PyObject *result);
void setZlvoErr(const PyObject *object);

// The layer that owns solver entities (problems, branching objects) reports their last error:
// true when it recognised `object` and set the error.
typedef bool (*zpy_entityErrorReporter)(PyObject *object);
void zpy_setEntityErrorReporter(zpy_entityErrorReporter fn);
