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

bool ends_with(const std::string &s, const char *suffix) {
    const size_t n = strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

std::string lower(std::string s) {
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Calls f(lineno, line) for every line of text (without its end of line).
template <class F>
int each_line(const std::string &text, F &&f) {
    size_t pos = 0;
    long no = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) eol = text.size();
        std::string line = text.substr(pos, eol - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        pos = eol + 1;
        if (int rc = f(++no, line)) return rc;
    }
    return ZLVO_OK;
}

}  // namespace

bool is_gz_name(const std::string &path) { return ends_with(path, ".gz"); }

std::string temp_path(const char *ext) {
    static std::atomic<unsigned> counter{0};
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec) dir = "/tmp";
    return (dir / ("zlvo-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ext))
        .string();
}

int read_problem_file(const std::string &path, std::string &text, std::string &err) {
    FileLines in(kMaxLongLine);
    if (int rc = in.open(path, err)) return rc;
    text.clear();
    for (std::string line; in.next(line);) text.append(line).push_back('\n');
    if (in.failed()) return in.error(err);
    return ZLVO_OK;
}

int write_problem_file(const std::string &path, const std::string &text, std::string &err) {
    if (!is_gz_name(path)) return write_whole_file(path, text, err);
#ifdef ZLVO_HAVE_ZLIB
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        return failf(err, ZLVO_RC_FILE, "cannot compress file '%s'", path.c_str());
    std::string packed;
    std::vector<unsigned char> out(size_t(1) << 16);
    size_t done = 0;
    int st = Z_OK;
    do {
        const size_t chunk = std::min(text.size() - done, size_t(1) << 30);
        z.next_in = reinterpret_cast<unsigned char *>(const_cast<char *>(text.data() + done));
        z.avail_in = unsigned(chunk);
        done += chunk;
        const int flush = done == text.size() ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = out.data();
            z.avail_out = unsigned(out.size());
            st = deflate(&z, flush);
            packed.append(reinterpret_cast<char *>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    } while (done < text.size());
    deflateEnd(&z);
    if (st != Z_STREAM_END)
        return failf(err, ZLVO_RC_FILE, "cannot compress file '%s'", path.c_str());
    return write_whole_file(path, packed, err);
#else
    return failf(err, ZLVO_RC_FILE, "file '%s': compressed files need zlib, which this build "
                 "lacks", path.c_str());
#endif
}

namespace {

bool lp_delimiter(char c) {
    return c == '\0' || c == ' ' || c == '\t' || strchr("+-*/^:[]<>=", c) != nullptr;
}
bool lp_name_start(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80 ||
           strchr("_!\"#$%&();?@'`{}|~", c) != nullptr;
}
bool lp_name_char(unsigned char c) {
    return lp_name_start(c) || (c >= '0' && c <= '9') || c == '.' || c == ',';
}

constexpr const char *kSenseWords[] = {"min", "max", "minimize", "maximize", "minimise",
                                       "maximise", "minimum", "maximum"};
constexpr const char *kConstraintWords[] = {"st", "s.t.", "st.", "subject", "such"};
constexpr const char *kLaterWords[] = {"bound", "bounds", "general", "generals", "gen",
                                       "integer", "integers", "binary", "binaries", "bin",
                                       "semi", "semis", "semi-continuous", "sos"};

bool among(const std::string &w, const char *const *list, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (w == list[i]) return true;
    return false;
}

}  // namespace

namespace {

// The next word of an LP line from position i up to `end` (blanks passed over): its kind
// ('n' name, '#' number, 'o' operator; 0 at the end) and where it starts, i just after it.
// False, with why, for a character or a number no LP file holds. Words are looked at in
// place: a line of millions of them costs nothing more than the line.
bool lp_word(const std::string &line, size_t end, size_t &i, char &kind, size_t &start,
             std::string &why) {
    while (i < end && (line[i] == ' ' || line[i] == '\t')) ++i;
    kind = 0;
    start = i;
    if (i == end) return true;
    const unsigned char c = (unsigned char)line[i];
    if ((c >= '0' && c <= '9') ||
        (c == '.' && i + 1 < end && line[i + 1] >= '0' && line[i + 1] <= '9')) {
        size_t j = i;
        while (j < end && ((line[j] >= '0' && line[j] <= '9') || line[j] == '.')) ++j;
        if (j < end && (line[j] == 'e' || line[j] == 'E')) {
            size_t k = j + 1;
            if (k < end && (line[k] == '+' || line[k] == '-')) ++k;
            if (k < end && line[k] >= '0' && line[k] <= '9') {
                j = k;
                while (j < end && line[j] >= '0' && line[j] <= '9') ++j;
            }
        }
        double v;
        if (!lp_delimiter(j < end ? line[j] : '\0') || !parse_number(line.substr(i, j - i), v)) {
            size_t k = j;
            while (k < end && line[k] != ' ' && line[k] != '\t') ++k;
            why = format("\"%s\" is not a number", line.substr(i, k - i).c_str());
            return false;
        }
        kind = '#';
        i = j;
        return true;
    }
    if (lp_name_start(c)) {
        while (i < end && lp_name_char((unsigned char)line[i])) ++i;
        kind = 'n';
        return true;
    }
    if (strchr("+-*/^:[]<>=", c)) {
        kind = 'o';
        ++i;
        return true;
    }
    why = format("unexpected character '%c'", c);
    return false;
}

// Longest word compared with the LP keywords ("semi-continuous").
constexpr size_t kLongestKeyword = 16;

}  // namespace

int LpTextCheck::line(long no, const std::string &full, std::string &err) {
    auto fail = [&](const std::string &why) {
        err = format("line %ld: %s", no, why.c_str());
        return ZLVO_RC_FILE;
    };
    const size_t end = std::min(full.find('\\'), full.size());
    for (size_t k = 0; k < end; ++k) {
        const unsigned char c = (unsigned char)full[k];
        if ((c < ' ' && c != '\t') || c == 0x7f)
            return fail(format("control character 0x%02X in the line", c));
    }
    // Every word must be one an LP file holds; the first one decides the line's part.
    std::string why;
    size_t i = 0, count = 0, first_at = 0, first_end = 0, at = 0;
    char kind = 0, first_kind = 0;
    for (;;) {
        if (!lp_word(full, end, i, kind, at, why)) return fail(why);
        if (!kind) break;
        if (!count++) first_kind = kind, first_at = at, first_end = i;
    }
    if (!count) return ZLVO_OK;
    if (part_ == Ended) return fail("text after End");
    const std::string first = first_kind == 'n' && first_end - first_at <= kLongestKeyword
                                  ? lower(full.substr(first_at, first_end - first_at))
                                  : std::string();
    size_t from = 0;  // where the words the operators are checked between start
    if (part_ == Start) {
        if (!among(first, kSenseWords, sizeof kSenseWords / sizeof *kSenseWords))
            return fail("an LP file starts with Minimize or Maximize");
        part_ = Linear;
        last_was_name_ = false;
        from = first_end;
    } else if (first == "end" && count == 1) {
        part_ = Ended;
        return ZLVO_OK;
    } else if (among(first, kLaterWords, sizeof kLaterWords / sizeof *kLaterWords)) {
        part_ = Later;
    } else if (part_ == Linear &&
               among(first, kConstraintWords, sizeof kConstraintWords / sizeof *kConstraintWords)) {
        from = end;  // "subject to", "such that", "st" ...
        last_was_name_ = false;
    }
    if (part_ != Linear) return ZLVO_OK;
    // Two names in a row are a damaged coefficient, unless the second labels a row.
    i = from;
    char next_kind = 0;
    size_t next_at = 0;
    lp_word(full, end, i, kind, at, why);
    while (kind) {
        const size_t word_end = i;
        lp_word(full, end, i, next_kind, next_at, why);
        const bool name = kind == 'n';
        const bool label = name && next_kind == 'o' && full[next_at] == ':';
        if (name && last_was_name_ && !label)
            return fail(format("\"%s\" follows a name without an operator",
                               full.substr(at, word_end - at).c_str()));
        last_was_name_ = name && !label;
        kind = next_kind, at = next_at;
    }
    return ZLVO_OK;
}

int LpTextCheck::finish(std::string &err) const {
    if (part_ == Start) return failf(err, ZLVO_RC_FILE, "the file holds no LP problem");
    if (part_ != Ended)
        return failf(err, ZLVO_RC_FILE, "the file ends without End (cut short?)");
    return ZLVO_OK;
}

int check_lp_text(const std::string &text, std::string &err) {
    LpTextCheck check;
    if (int rc = each_line(text, [&](long no, const std::string &line) {
            return check.line(no, line, err);
        }))
        return rc;
    return check.finish(err);
}

std::string extension_end_line(const std::string &lines, bool lp) {
    size_t count = 0;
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

int ExtensionEndCheck::line(long no, const std::string &line, std::string &err) {
    if (line.compare(0, tag_.size(), tag_) != 0) {
        if (line_is_word(line, lp_ ? "end" : "endata")) format_end_ = no;
        return ZLVO_OK;
    }
    const std::string end_tag = tag_ + "-END ", head_tag = tag_ + "-LINES ";
    if (end_at_)
        return failf(err, ZLVO_RC_FILE, "line %ld: extension line after ZLVO-END", no);
    if (line.compare(0, head_tag.size(), head_tag) == 0) {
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
        const std::string version = line.substr(line.find("EXTENSIONS ") + 11);
        const bool old = version == (line.compare(tag_.size(), 2, "NL") == 0 ? "1" : "2");
        only_old_ = only_old_ && old;
        if (old && !first_old_) first_old_ = no;
    }
    return ZLVO_OK;
}

int ExtensionEndCheck::finish(std::string &err) const {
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

int check_extension_end(const std::string &text, bool lp, std::string &err) {
    ExtensionEndCheck check(lp);
    if (int rc = each_line(text, [&](long no, const std::string &line) {
            return check.line(no, line, err);
        }))
        return rc;
    return check.finish(err);
}

}  // namespace zlvo
