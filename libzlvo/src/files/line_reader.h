// Lines of a text file, read one at a time in bounded memory.
//
// A file whose name ends in .gz is unpacked as it is read (gzip, several members in a
// row allowed), never whole: what a reader holds is one buffer of the file and the
// current line. A line longer than the reader's limit is refused as soon as it passes the
// limit, before the rest of it is read, so a file of one endless line costs no more than
// the limit. Lines starting with a prefix given to allow_long may run to a second, larger
// limit (records that list a whole model's entities on one line).
//
//   FileLines in(kMaxLine);
//   if (int rc = in.open(path, err)) return rc;
//   for (std::string line; in.next(line);) { ... in.number() ... }
//   if (in.failed()) return in.error(err);
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "text_format.h"

namespace zlvo {

// Longest line of a file whose lines hold a handful of words (MPS lines, entries of
// basis, solution and directive files; names hold at most 8192 bytes).
constexpr size_t kMaxLine = size_t(1) << 20;
// Longest line of the lines that list many entities: LP rows and objectives, and the
// extension lines of problem files (a set, a row's quadratic terms, the column order).
constexpr size_t kMaxLongLine = size_t(1) << 30;

class FileLines {
  public:
    explicit FileLines(size_t max_line);
    ~FileLines();
    FileLines(const FileLines &) = delete;
    FileLines &operator=(const FileLines &) = delete;

    // Lines starting with `prefix` may hold up to `max_line` bytes.
    void allow_long(const std::string &prefix, size_t max_line);

    // Empty lines are passed over (and counted) instead of returned: a file of millions
    // of them then costs little more than unpacking it.
    void skip_empty_lines() { skip_empty_ = true; }

    // 0, or ZLVO_RC_FILE with err naming the file.
    int open(const std::string &path, std::string &err);

    // The next line without its end ("\n", "\r\n"; a last line without "\n" counts):
    // false at the end of the file or on an error (failed() tells which).
    bool next(std::string &line);
    long number() const { return lineno_; }
    bool failed() const { return rc_ != 0; }
    // The error of a failed read, naming the file (and the line over the limit), returned
    // as its code.
    int error(std::string &err) const;

  private:
    bool fill();  // more bytes into buf_; false at the end or on an error
    int fail(int rc, std::string why);

    size_t max_line_;
    std::vector<std::pair<std::string, size_t>> long_;
    std::string path_;
    FILE *f_ = nullptr;
    struct Inflater;
    std::unique_ptr<Inflater> z_;
    std::vector<char> raw_, buf_;
    size_t pos_ = 0, end_ = 0;
    bool eof_ = false, skip_empty_ = false;
    long lineno_ = 0;
    int rc_ = 0;
    std::string why_;
};

}  // namespace zlvo
