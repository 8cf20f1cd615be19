// MPS files, read and written by the library itself (free format: words separated by
// blanks, names without blanks).
//
// The reader is strict: every line is one the format allows in its section, every number
// is a whole number (files/numtext.h), names are known and given once, and the file ends
// with ENDATA (text after it is not read: some programs put sections of their own there,
// and the library its extension lines). Anything else is an error naming the line;
// nothing is read as a shortened model.
//
// Accepted: NAME, OBJSENSE (MIN/MAX, MINIMIZE/MAXIMIZE; on its line or the next), ROWS
// (N L G E; the first N row is the objective, later N rows are dropped, as other readers
// do: the extension section brings free rows back), COLUMNS with integer MARKER lines,
// RHS (on the objective: minus its constant), RANGES, BOUNDS (UP LO FX FR MI PL BV LI UI
// SC SI), QUADOBJ / QMATRIX / QSECTION of the objective, and comment lines starting '*'.
// Integer columns without any bound are binary, as usual for MPS.
#pragma once

#include <memory>
#include <string>

#include "model.h"

namespace zlvo {

// Reads an MPS file line by line: line() takes each line in order (without its end, `no`
// its number in the file; empty lines may be left out), finish() after the last one gives
// the model. 0, or ZLVO_RC_FILE with err
// "line <n>: <why>" (ZLVO_RC_NOMEM when memory runs out).
class MpsText {
  public:
    MpsText();
    ~MpsText();
    int line(long no, const std::string &text, std::string &err);
    int finish(long lines, Model &m, std::string &err);  // lines: how many the file has

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// MPS text of the linear, objective-quadratic and column-type part of m, rows and
// columns under the names `rows` and `cols` (plain, unique), numbers exact.
std::string write_mps_text(const Model &m, const std::vector<std::string> &rows,
                           const std::vector<std::string> &cols, const std::string &probname);

// The column type the MPS text gives column j of m (what write_mps_text writes and
// MpsText reads back): the extension section restores the others.
char mps_column_type(const Model &m, int j);

}  // namespace zlvo
