// Whole texts of problem files: reading and writing them (compressed when the name ends in
// .gz), and the end mark of the extension lines the library appends to MPS and LP files.
#pragma once

#include <string>

namespace zlvo {

bool is_gz_name(const std::string &path);
// The text of a problem file, unpacked when its name ends in .gz. 0 or ZLVO_RC_FILE.
int read_problem_file(const std::string &path, std::string &text, std::string &err);
// Writes text to path, packed when its name ends in .gz. 0 or ZLVO_RC_FILE.
int write_problem_file(const std::string &path, const std::string &text, std::string &err);

// The extension lines (lines starting "* ZLVO" in MPS, "\ ZLVO" in LP files) close with
// "<mark> ZLVO-END <count>", count = the extension lines before it, so that a file cut
// inside them is known to be cut; the file's first line "<mark> ZLVO-LINES <count>"
// announces them, so that a file cut before them is known to be cut too.
std::string extension_end_line(const std::string &lines, bool lp);
std::string extension_head_line(const std::string &lines, bool lp);
// Checks the end mark of the extension lines of a file text. Files of version 2 (before
// the end mark) are read only when all their extension lines stand before the end of
// the file's own format (ENDATA, End), which a cut file would not have.
int check_extension_end(const std::string &text, bool lp, std::string &err);

}  // namespace zlvo
