// The record behind zelvo.branchobj.
#pragma once

#include "runtime/zelvo.h"

struct branchobj_s {
    PyObject_HEAD
    PyObject *dict;      // the caller's own attributes
    PyObject *weaklist;  // weak references to the object
    zo_user_branch_entity_s *entity;  // null once released
    problem_s *problem;               // owning problem (strong reference)
    int isoriginal;
    branchobj_s *prev;
    branchobj_s *next;
    int stored;  // 1 once its entity was handed to the solver
};

extern PyTypeObject zelvo_branchobjType;

void branchobj_freeresources(branchobj_s *b);
