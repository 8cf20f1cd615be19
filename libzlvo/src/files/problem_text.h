// Problem files: reading and writing them (compressed when the name ends in .gz), and the
// end mark of the extension lines the library appends to MPS and LP files. Files are read
// line by line (files/line_reader.h); the end-mark check takes one line at a time.
#pragma once

#include <cstdint>
#include <string>

#include "files/line_reader.h"

namespace zlvo {

bool is_gz_name(const std::string &path);
// A path for a temporary file of the given extension (".lp", ".mps"), unique in the process:
// HiGHS's writers and readers go by the extension of the file they are given.
std::string temp_path(const char *ext);
// Writes text to path, packed when its name ends in .gz. 0 or ZLVO_RC_FILE.
int write_problem_file(const std::string &path, const std::string &text, std::string &err);

// The extension lines (lines starting "* ZLVO" in MPS, "\ ZLVO" in LP files) close with
// "<mark> ZLVO-END <count>", count = the extension lines before it, so that a file cut
// inside them is known to be cut; the file's first line "<mark> ZLVO-LINES <count>"
// announces them, so that a file cut before them is known to be cut too.
std::string extension_end_line(const std::string &lines, bool lp);
std::string extension_head_line(const std::string &lines, bool lp);
// The check of the end mark of the extension lines, fed a file's lines one by one. Files of
// version 2 (before the end mark) are read only when all their extension lines stand before
// the end of the file's own format (ENDATA, End), which a cut file would not have.
class ExtensionEndCheck {
  public:
    explicit ExtensionEndCheck(bool lp);
    int line(long no, const std::string &line, std::string &err);
    int finish(std::string &err) const;

  private:
    bool lp_;
    std::string tag_;
    long count_ = 0, end_at_ = 0, last_tag_ = 0, format_end_ = 0, first_old_ = 0, head_at_ = 0;
    int64_t announced_ = -1, declared_ = -1;
    bool only_old_ = true;
};

}  // namespace zlvo
