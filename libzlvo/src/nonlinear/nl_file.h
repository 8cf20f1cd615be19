// The nonlinear part of problem files: formulas and SLP coefficients as formula text, SLP
// variable data, tolerance sets, derivative factors, row settings and the user-function
// names, as comment lines of their own that other readers skip:
//
//   * ZLVONL-EXTENSIONS 1
//   * ZLVONL UF <type> <nargs> <name>           one per user function, in index order
//   * ZLVONL R <row> <factor> <text>            one per term of a row formula
//   * ZLVONL C <row> <col> <factor> <text>      one per term of an SLP coefficient
//   * ZLVONL VAR <col> <slpvar> <detrow> <initvalue?> <initvalue> <initstepbound?>
//                <initstepbound> <stepbound?> <stepbound> <penalty> <damp> <tolset>
//                <deltatype> <deltavalue> <cascadelimit> <vartype> <seqnum>
//   * ZLVONL TOL <status> <tol>*9
//   * ZLVONL DF <col> <row> <value>
//   * ZLVONL ROW <row> <weight?> <weight> <status>
//
// ("\" instead of "*" in LP files.) Rows and columns are indices of the model as the
// linear part of the file restores it (its own extension lines keep the model's order);
// numbers are exact. User functions cannot be carried by a file: read back, they are
// registrations without a function ("dead"), so formulas using them read back and fail
// cleanly when evaluated until the caller registers the functions again.
#pragma once

#include <istream>
#include <string>
#include <utility>
#include <vector>

#include "nonlinear/nl_store.h"
#include "text_format.h"

namespace zlvo {
class Model;
namespace nl {

// The section for the store of a problem with model m; empty when the store is empty.
std::string write_nl_section(const Model &m, const NlStore &s, bool lp);
// Reads the section of the file at path into out (which must be empty), its user-function
// names into ufnames. m is the model just read from the file. 0, or ZLVO_RC_FILE with err.
int read_nl_section(const std::string &path, bool lp, const Model &m, NlStore &out,
                    std::vector<std::string> &ufnames, bool &found, std::string &err);
// The same for the lines of a section kept as text (MPS comment form, as
// write_nl_section(m, s, false) makes it), and for a stream.
int read_nl_text(const std::string &text, const Model &m, NlStore &out,
                 std::vector<std::string> &ufnames, bool &found, std::string &err);
int read_nl_lines(std::istream &in, bool lp, const Model &m, NlStore &out,
                  std::vector<std::string> &ufnames, bool &found, std::string &err);
// The same from lines already read (with their numbers); lines other than the nonlinear
// ones are passed over.
int read_nl_lines(const KeptLines &lines, bool lp, const Model &m, NlStore &out,
                  std::vector<std::string> &ufnames, bool &found, std::string &err);

}  // namespace nl
}  // namespace zlvo
