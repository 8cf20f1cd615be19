// What every generated table file shares: the frame its rows' entry points are written in.
//
// Each table's generated_<table>.cpp spells out, per row and under the row's own name, the
// parser of its arguments and its entry point (problem check, deprecation warning, parse, the
// library call or the hand-written body, the result, one exception barrier); its
// generated_<table>.h declares the table's hand-written bodies. Nothing of one table's rows
// lives in another's file, so a row added to a table changes that table's files alone.
#pragma once

#include <string>
#include <vector>

#include "frame/args.h"
#include "frame/array_frame.h"
#include "frame/legacy.h"
#include "frame/parse.h"
#include "problem/controls.h"
#include "problem/convert.h"
#include "problem/gateway.h"
#include "problem/problem.h"
#include "runtime/entry.h"
#include "runtime/env.h"
#include "runtime/errors.h"
#include "runtime/helpers.h"
#include "runtime/kwparse.h"
