// The solver's formula tokens: reverse-Polish (type, value) pairs.
#pragma once

#include <Python.h>

#include "include/var.h"

// Token types.
enum {
    ZPY_TOK_END = 0,
    ZPY_TOK_CONSTANT = 1,
    ZPY_TOK_COLUMN = 10,
    ZPY_TOK_USER = 11,
    ZPY_TOK_FUNCTION = 12,
    ZPY_TOK_LIST = 22,
    ZPY_TOK_DELIMITER = 24,
    ZPY_TOK_OPERATOR = 31
};

// Operator codes of ZPY_TOK_OPERATOR tokens.
enum {
    ZPY_TOKOP_UMINUS = 1,
    ZPY_TOKOP_POW = 2,
    ZPY_TOKOP_MUL = 3,
    ZPY_TOKOP_DIV = 4,
    ZPY_TOKOP_ADD = 5,
    ZPY_TOKOP_SUB = 6
};

// The column of a formula that is not the coefficient of a column.
constexpr int ZPY_NO_COLUMN = -1000;

// A tree rebuilt from `count` tokens that the solver returned for problem `p` (variables are
// the problem's own linked objects); null with InterfaceError naming `context` when the
// tokens are not a formula this module can read.
PyObject *nonlin_from_formula(const problem_s *p, const int *types, const double *values,
                              int count, const char *context);
