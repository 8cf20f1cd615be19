/*
 * Compresses problem text in memory and hands it to the file writer in one piece, makes temporary
 * names, and writes and checks the counted marks around extension lines. The checker is a small
 * state machine: line() must get the file's lines in order, numbered from 1 because 0 stands for
 * "not seen", and finish() then compares the counts gathered. Errors in a single line come from
 * line(), while missing or miscounted lines show only in finish().
 */
#include "files/problem_text.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "files/binio.h"
#include "files/line_reader.h"
#include "files/numtext.h"
#include "internal.h"

#ifdef ZLVO_HAVE_ZLIB
#include <zlib.h>
#endif

namespace zlvo {
namespace {

// The size test comes first because s.size() - n would wrap around for a string shorter than the
// suffix.
bool ends_with(const std::string &s, const char *suffix) {
    const size_t n = strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

}  // namespace

bool is_gz_name(const std::string &path) { return ends_with(path, ".gz"); }

std::string temp_path(const char *ext) {
    // The counter separates names within the process, and the process id separates processes
    // running at the same time. Being atomic, it gives two threads different numbers.
    static std::atomic<unsigned> counter{0};
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec) dir = "/tmp";
    return (dir / ("zlvo-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ext))
        .string();
}

int write_problem_file(const std::string &path, const std::string &text, std::string &err) {
    if (!is_gz_name(path)) return write_whole_file(path, text, err);
#ifdef ZLVO_HAVE_ZLIB
    z_stream z{};
    // 15 is the largest window, and the added 16 makes zlib write a gzip header and trailer
    // instead of its own.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        return failf(err, ZLVO_RC_FILE, "cannot compress file '%s'", path.c_str());
    std::string packed;
    std::vector<unsigned char> out(size_t(1) << 16);
    size_t done = 0;
    int st = Z_OK;
    do {
        // avail_in is a 32-bit count on usual platforms, so the text goes in pieces of at most 1
        // GiB. A 2.5 GiB text takes three rounds, and only the last passes Z_FINISH. Empty text
        // still runs one round, which yields a complete gzip stream.
        const size_t chunk = std::min(text.size() - done, size_t(1) << 30);
        z.next_in = reinterpret_cast<unsigned char *>(const_cast<char *>(text.data() + done));
        z.avail_in = unsigned(chunk);
        done += chunk;
        const int flush = done == text.size() ? Z_FINISH : Z_NO_FLUSH;
        // A full output buffer means deflate may hold more, so it is called again until room is
        // left over. By then the whole piece has been consumed, and next_in can move on.
        do {
            z.next_out = out.data();
            z.avail_out = unsigned(out.size());
            st = deflate(&z, flush);
            packed.append(reinterpret_cast<char *>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    } while (done < text.size());
    deflateEnd(&z);
    // Tested after deflateEnd so that the stream's memory is released on failure too. Nothing has
    // been written to the path at this point.
    if (st != Z_STREAM_END)
        return failf(err, ZLVO_RC_FILE, "cannot compress file '%s'", path.c_str());
    return write_whole_file(path, packed, err);
#else
    return failf(err, ZLVO_RC_FILE, "file '%s': compressed files need zlib, which this build "
                 "lacks", path.c_str());
#endif
}

std::string extension_end_line(const std::string &lines, bool lp) {
    size_t count = 0;
    // Counts newlines, so the last line in `lines` must end with one to be counted.
    for (char c : lines) count += c == '\n';
    return std::string(lp ? "\\" : "*") + " ZLVO-END " + std::to_string(count) + "\n";
}

std::string extension_head_line(const std::string &lines, bool lp) {
    size_t count = 0;
    for (char c : lines) count += c == '\n';
    return std::string(lp ? "\\" : "*") + " ZLVO-LINES " + std::to_string(count) + "\n";
}

namespace {

// Whether `line`, blanks around it aside, is the word `w` (lower case) in any case.
bool line_is_word(const std::string &line, const char *w) {
    size_t b = 0, e = line.size();
    while (b < e && (line[b] == ' ' || line[b] == '\t')) ++b;
    while (e > b && (line[e - 1] == ' ' || line[e - 1] == '\t')) --e;
    const size_t n = strlen(w);
    if (e - b != n) return false;
    for (size_t k = 0; k < n; ++k) {
        char c = line[b + k];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != w[k]) return false;
    }
    return true;
}

}  // namespace

ExtensionEndCheck::ExtensionEndCheck(bool lp)
    : lp_(lp), tag_(std::string(lp ? "\\" : "*") + " ZLVO") {}

// Lines without the tag are skipped, apart from noting where the format's own end word stands. The
// mark lines themselves are not included in count_, which matches the numbers they carry.
int ExtensionEndCheck::line(long no, const std::string &line, std::string &err) {
    if (line.compare(0, tag_.size(), tag_) != 0) {
        if (line_is_word(line, lp_ ? "end" : "endata")) format_end_ = no;
        return ZLVO_OK;
    }
    const std::string end_tag = tag_ + "-END ", head_tag = tag_ + "-LINES ";
    // Comes before the other tag tests, so a second ZLVO-END is refused as well.
    if (end_at_)
        return failf(err, ZLVO_RC_FILE, "line %ld: extension line after ZLVO-END", no);
    if (line.compare(0, head_tag.size(), head_tag) == 0) {
        // The announcement must be the first tagged line and appear once; untagged lines may
        // precede it.
        if (head_at_ || count_ ||
            !parse_integer(line.substr(head_tag.size()), 0, INT64_MAX, announced_))
            return failf(err, ZLVO_RC_FILE, "line %ld: malformed ZLVO-LINES line", no);
        head_at_ = no;
        return ZLVO_OK;
    }
    if (line.compare(0, end_tag.size(), end_tag) == 0) {
        if (!parse_integer(line.substr(end_tag.size()), 0, INT64_MAX, declared_))
            return failf(err, ZLVO_RC_FILE, "line %ld: malformed ZLVO-END line", no);
        end_at_ = no;
        return ZLVO_OK;
    }
    ++count_;
    last_tag_ = no;
    if (line.compare(tag_.size(), 12, "-EXTENSIONS ") == 0 ||
        line.compare(tag_.size(), 14, "NL-EXTENSIONS ") == 0) {
        // The version is all the text after "EXTENSIONS ", compared exactly: "1" is old for the NL
        // header and "2" for the other. One header with a different version clears only_old_ for
        // good.
        const std::string version = line.substr(line.find("EXTENSIONS ") + 11);
        const bool old = version == (line.compare(tag_.size(), 2, "NL") == 0 ? "1" : "2");
        only_old_ = only_old_ && old;
        if (old && !first_old_) first_old_ = no;
    }
    return ZLVO_OK;
}

int ExtensionEndCheck::finish(std::string &err) const {
    // With 5 announced, the file needs five extension lines and an end mark. A file cut before its
    // first extension line has count_ 0 and no end mark, and is caught here, where the count_ == 0
    // test below would accept it.
    if (head_at_ && (!end_at_ || announced_ != count_))
        return failf(err, ZLVO_RC_FILE,
                     "line %ld: ZLVO-LINES announces %lld extension lines, the file has %ld "
                     "(damaged or cut short)", head_at_, (long long)announced_, count_);
    if (end_at_) {
        if (declared_ != count_)
            return failf(err, ZLVO_RC_FILE,
                         "line %ld: ZLVO-END counts %lld extension lines, the file has %ld "
                         "(damaged or cut short)", end_at_, (long long)declared_, count_);
        return ZLVO_OK;
    }
    if (count_ == 0) return ZLVO_OK;
    if (only_old_ && first_old_ && format_end_ > last_tag_) return ZLVO_OK;
    return failf(err, ZLVO_RC_FILE,
                 "line %ld: the extension lines have no ZLVO-END line: the file is cut short, or "
                 "was written by an older version after its %s (write it again)",
                 last_tag_, lp_ ? "End" : "ENDATA");
}

}  // namespace zlvo
