// zelvo.branchobj's constructor, methods and the links the change-branch-object callbacks
// use (the record and type object live in problem/branchobj.*).
#pragma once

#include "problem/branchobj.h"
#include "problem/problem.h"

// A branching object linked to `problem` holding `entity` (the constructor is not run): a
// new reference, or null with the error set.
PyObject *branchobj_base(problem_s *problem, zo_user_branch_entity_s *entity);
// Lets go of the entity without destroying it (the solver owns it).
inline void branchobj_detach(PyObject *obj) {
    if (obj && obj != Py_None) reinterpret_cast<branchobj_s *>(obj)->entity = nullptr;
}
// Installs the constructor and methods into the type (called before the type is readied) and
// the copying of callbacks with a problem.
void zpy_branchobj_install();
