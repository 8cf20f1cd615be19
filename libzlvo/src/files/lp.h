// LP files, read by the library itself.
//
// The reader is strict: the text is words (names, numbers, operators), every statement has
// the shape the format gives it, and anything else is an error "line <n>: <why>". A damaged
// file is refused, never read as another model: a sign without its number, two numbers in
// a row, a term without its operator, a constant among the terms of a row, a right-hand
// side that is missing or followed by more text are all errors, as is a text that ends
// before End.
//
// Accepted:
// - comments from '\' to the end of the line; section keywords in any case, at the start
//   of a line: Minimize/Maximize (and min, max, minimise, maximise, minimum, maximum),
//   Subject To (st, s.t., st., such that), Bounds, Generals (general, gen, integer,
//   integers), Binaries (binary, bin), Semi-Continuous (semi, semis), SOS, End;
// - the objective: an optional label "name:", linear terms ("3 x", "- y", "+2.5 z"),
//   quadratic terms in brackets ("[ 2 x * y + x ^ 2 ]", optionally followed by "/2", which
//   halves them), and one constant, which stands last;
// - constraints: "[name:] terms rel rhs", "[name:] rhs rel terms" and ranged rows
//   "[name:] lo rel terms rel up" (both relations the same way), rel one of <= =< < >= =>
//   > =; the right-hand sides are single numbers or +-inf/infinity; quadratic brackets as
//   in the objective (without "/2"); a statement may run over several lines;
// - bounds, one a line: "x <= u", "x >= l", "l <= x", "l <= x <= u", "x = v", "x free",
//   values may be +-inf/infinity;
// - names of integer, binary and semi-continuous columns (binary: integer in [0, 1];
//   semi-continuous: its lower bound is its threshold);
// - SOS sets: "[name:] S1:: x:1 y:2" (or S2).
// A column appears in the order the text first names it; each appears at most once in a
// row or the objective, and each quadratic pair at most once.
#pragma once

#include <string>

#include "files/line_source.h"
#include "model.h"

namespace zlvo {

// Reads an LP text into m. 0, or ZLVO_RC_FILE with err "line <n>: <why>" (or an error of
// the line source, or ZLVO_RC_NOMEM).
int read_lp(LineSource &lines, Model &m, std::string &err);

}  // namespace zlvo
