#include "files/problem_text.h"

#include <cstring>
#include <vector>

#include "files/binio.h"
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

int read_problem_file(const std::string &path, std::string &text, std::string &err) {
    std::string raw;
    if (int rc = read_whole_file(path, raw, err)) return rc;
    if (!is_gz_name(path)) {
        text = std::move(raw);
        return ZLVO_OK;
    }
#ifdef ZLVO_HAVE_ZLIB
    z_stream z{};
    if (inflateInit2(&z, 15 + 32) != Z_OK)  // gzip or zlib header
        return failf(err, ZLVO_RC_FILE, "cannot unpack file '%s'", path.c_str());
    text.clear();
    std::vector<unsigned char> out(size_t(1) << 16);
    z.next_in = reinterpret_cast<unsigned char *>(&raw[0]);
    z.avail_in = unsigned(raw.size());
    if (raw.size() > 0xffffffffu) {
        inflateEnd(&z);
        return failf(err, ZLVO_RC_FILE, "file '%s' is too large to unpack", path.c_str());
    }
    int st = Z_OK;
    while (st != Z_STREAM_END) {
        z.next_out = out.data();
        z.avail_out = unsigned(out.size());
        st = inflate(&z, Z_NO_FLUSH);
        if (st != Z_OK && st != Z_STREAM_END) break;
        text.append(reinterpret_cast<char *>(out.data()), out.size() - z.avail_out);
        if (st == Z_STREAM_END && z.avail_in > 0) st = inflateReset(&z);  // next member
        if (st == Z_OK && z.avail_in == 0 && z.avail_out != 0) break;  // input used up
    }
    inflateEnd(&z);
    if (st != Z_STREAM_END)
        return failf(err, ZLVO_RC_FILE, "file '%s': the compressed data is damaged or cut short",
                     path.c_str());
    return ZLVO_OK;
#else
    return failf(err, ZLVO_RC_FILE, "file '%s': compressed files need zlib, which this build "
                 "lacks", path.c_str());
#endif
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

int check_extension_end(const std::string &text, bool lp, std::string &err) {
    const std::string tag = std::string(lp ? "\\" : "*") + " ZLVO";
    const std::string end_tag = tag + "-END ", head_tag = tag + "-LINES ";
    long count = 0, end_at = 0, last_tag = 0, format_end = 0, first_old = 0, head_at = 0;
    int64_t announced = -1;
    bool only_old = true;
    int64_t declared = -1;
    int rc = each_line(text, [&](long no, const std::string &line) {
        if (line.compare(0, tag.size(), tag) != 0) {
            std::string t = lower(line);
            const size_t b = t.find_first_not_of(" \t");
            t = b == std::string::npos ? std::string() : t.substr(b);
            while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
            if (t == (lp ? "end" : "endata")) format_end = no;
            return ZLVO_OK;
        }
        if (end_at)
            return failf(err, ZLVO_RC_FILE, "line %ld: extension line after ZLVO-END", no);
        if (line.compare(0, head_tag.size(), head_tag) == 0) {
            if (head_at || count ||
                !parse_integer(line.substr(head_tag.size()), 0, INT64_MAX, announced))
                return failf(err, ZLVO_RC_FILE, "line %ld: malformed ZLVO-LINES line", no);
            head_at = no;
            return ZLVO_OK;
        }
        if (line.compare(0, end_tag.size(), end_tag) == 0) {
            if (!parse_integer(line.substr(end_tag.size()), 0, INT64_MAX, declared))
                return failf(err, ZLVO_RC_FILE, "line %ld: malformed ZLVO-END line", no);
            end_at = no;
            return ZLVO_OK;
        }
        ++count;
        last_tag = no;
        if (line.compare(tag.size(), 12, "-EXTENSIONS ") == 0 ||
            line.compare(tag.size(), 14, "NL-EXTENSIONS ") == 0) {
            const std::string version = line.substr(line.find("EXTENSIONS ") + 11);
            const bool old = version == (line.compare(tag.size(), 2, "NL") == 0 ? "1" : "2");
            only_old = only_old && old;
            if (old && !first_old) first_old = no;
        }
        return ZLVO_OK;
    });
    if (rc) return rc;
    if (head_at && (!end_at || announced != count))
        return failf(err, ZLVO_RC_FILE,
                     "line %ld: ZLVO-LINES announces %lld extension lines, the file has %ld "
                     "(damaged or cut short)", head_at, (long long)announced, count);
    if (end_at) {
        if (declared != count)
            return failf(err, ZLVO_RC_FILE,
                         "line %ld: ZLVO-END counts %lld extension lines, the file has %ld "
                         "(damaged or cut short)", end_at, (long long)declared, count);
        return ZLVO_OK;
    }
    if (count == 0) return ZLVO_OK;
    if (only_old && first_old && format_end > last_tag) return ZLVO_OK;
    return failf(err, ZLVO_RC_FILE,
                 "line %ld: the extension lines have no ZLVO-END line: the file is cut short, or "
                 "was written by an older version after its %s (write it again)",
                 last_tag, lp ? "End" : "ENDATA");
}

}  // namespace zlvo
