// Bounded line reading of text files, unpacking .gz files as a stream (files/line_reader.h).
#include "files/line_reader.h"

#include <cerrno>
#include <cstring>

#include "internal.h"

#ifdef ZLVO_HAVE_ZLIB
#include <zlib.h>
#endif

namespace zlvo {
namespace {

// Bytes read from the file, and unpacked, at a time.
constexpr size_t kChunk = size_t(1) << 16;

// The name alone decides, and case counts: "a.GZ" is read as plain text, while a plain file called
// "a.gz" goes to zlib.
bool gz_name(const std::string &path) {
    return path.size() >= 3 && path.compare(path.size() - 3, 3, ".gz") == 0;
}

}  // namespace

// Unpacking state that lasts from one fill to the next. The input may end cleanly only while
// member_ended is true, that is, right after a complete member.
struct FileLines::Inflater {
#ifdef ZLVO_HAVE_ZLIB
    z_stream z{};
    bool member_ended = false, input_ended = false, any_input = false;
    ~Inflater() { inflateEnd(&z); }
#endif
};

FileLines::FileLines(size_t max_line) : max_line_(max_line) {}

FileLines::~FileLines() {
    if (f_) std::fclose(f_);
}

// Prefixes are looked at only once a line has passed the general limit, so a max_line at or below
// that limit changes nothing.
void FileLines::allow_long(const std::string &prefix, size_t max_line) {
    long_.emplace_back(prefix, max_line);
}

// The error sticks: once rc_ is set, fill and next return false, and error hands out the saved
// text.
int FileLines::fail(int rc, std::string why) {
    rc_ = rc;
    why_ = std::move(why);
    return rc;
}

int FileLines::error(std::string &err) const {
    err = why_;
    return rc_;
}

// Errors found here go to err and not to rc_, so failed() stays false after a failed open and the
// caller must test the returned code.
int FileLines::open(const std::string &path, std::string &err) {
    path_ = path;
    f_ = std::fopen(path.c_str(), "rb");
    if (!f_)
        return failf(err, ZLVO_RC_FILE, "cannot open file '%s': %s", path.c_str(),
                     std::strerror(errno));
    buf_.resize(kChunk);
    if (gz_name(path)) {
#ifdef ZLVO_HAVE_ZLIB
        z_.reset(new Inflater);
        if (inflateInit2(&z_->z, 15 + 32) != Z_OK)  // gzip or zlib header
            return failf(err, ZLVO_RC_FILE, "cannot unpack file '%s'", path.c_str());
        raw_.resize(kChunk);
#else
        return failf(err, ZLVO_RC_FILE, "file '%s': compressed files need zlib, which this "
                     "build lacks", path.c_str());
#endif
    }
    return ZLVO_OK;
}

// Overwrites buf_ from its start, so next may call it only when pos_ has reached end_.
bool FileLines::fill() {
    if (eof_ || rc_) return false;
    pos_ = end_ = 0;
    if (!z_) {
        const size_t n = std::fread(buf_.data(), 1, buf_.size(), f_);
        if (n == 0) {
            if (std::ferror(f_)) return fail(ZLVO_RC_FILE, format("cannot read file '%s'",
                                                                 path_.c_str())), false;
            eof_ = true;
            return false;
        }
        end_ = n;
        return true;
    }
#ifdef ZLVO_HAVE_ZLIB
    Inflater &in = *z_;
    const std::string damaged =
        format("file '%s': the compressed data is damaged or cut short", path_.c_str());
    // One inflate call may use input and give no bytes, for example while it reads a header, so
    // the loop runs until there are bytes, the end or an error.
    for (;;) {
        if (in.z.avail_in == 0 && !in.input_ended) {
            const size_t n = std::fread(raw_.data(), 1, raw_.size(), f_);
            if (n == 0 && std::ferror(f_))
                return fail(ZLVO_RC_FILE, format("cannot read file '%s'", path_.c_str())), false;
            in.input_ended = n == 0;
            in.any_input = in.any_input || n > 0;
            in.z.next_in = reinterpret_cast<unsigned char *>(raw_.data());
            in.z.avail_in = unsigned(n);
        }
        if (in.z.avail_in == 0 && in.input_ended) {
            if (!in.member_ended) return fail(ZLVO_RC_FILE, damaged), false;
            eof_ = true;
            return false;
        }
        // The reset waits until more input is there, so that a file ending right after a member is
        // a clean end. Bytes after a member must therefore start another one.
        if (in.member_ended) {  // another member follows
            if (inflateReset(&in.z) != Z_OK) return fail(ZLVO_RC_FILE, damaged), false;
            in.member_ended = false;
        }
        in.z.next_out = reinterpret_cast<unsigned char *>(buf_.data());
        in.z.avail_out = unsigned(buf_.size());
        const unsigned before_in = in.z.avail_in;
        const int st = inflate(&in.z, Z_NO_FLUSH);
        if (st == Z_STREAM_END) in.member_ended = true;
        else if (st != Z_OK && st != Z_BUF_ERROR) return fail(ZLVO_RC_FILE, damaged), false;
        end_ = buf_.size() - in.z.avail_out;
        if (end_ > 0) return true;
        // Nothing came out: only more input can help, and some must have been used.
        if (st == Z_BUF_ERROR && in.z.avail_in > 0 && in.z.avail_in == before_in)
            return fail(ZLVO_RC_FILE, damaged), false;
    }
#else
    return false;
#endif
}

bool FileLines::next(std::string &line) {
    line.clear();
    if (rc_ || !f_) return false;
    size_t limit = max_line_;
    bool prefix_checked = false, any = false;
    for (;;) {
        if (pos_ == end_ && !fill()) {
            if (rc_ || !any) return false;
            break;  // a last line without its end
        }
        // Skipping applies only before a line has begun; later a "\n" is the end of that line. A
        // line holding just "\r" is not skipped but returned empty.
        if (skip_empty_ && !any) {
            while (pos_ < end_ && buf_[pos_] == '\n') ++pos_, ++lineno_;
            if (pos_ == end_) continue;
        }
        any = true;
        const char *s = buf_.data() + pos_;
        const size_t avail = end_ - pos_;
        const char *eol = static_cast<const char *>(std::memchr(s, '\n', avail));
        size_t take = eol ? size_t(eol - s) : avail;
        if (line.size() + take > limit) {
            // Over the limit: the line may be one allowed to be longer, else it is refused
            // here, before the rest of it is read.
            if (!prefix_checked) {
                prefix_checked = true;
                // The line never exceeds limit, so this cannot wrap. With a limit of 10, 6 bytes
                // held and 8 at hand, 4 are added and the prefixes are compared with the first 10
                // bytes of the line.
                const size_t fits = limit - line.size();
                line.append(s, fits);
                pos_ += fits;
                for (const auto &l : long_)
                    if (line.compare(0, l.first.size(), l.first) == 0 && l.second > limit)
                        limit = l.second;
                if (limit > max_line_) continue;
            }
            line.clear();
            fail(ZLVO_RC_FILE, format("file '%s', line %ld: the line is longer than %zu bytes",
                                      path_.c_str(), lineno_ + 1, limit));
            return false;
        }
        line.append(s, take);
        pos_ += take;
        if (eol) {
            ++pos_;
            break;
        }
    }
    ++lineno_;
    // The "\r" is dropped after the limit was applied, so it counts as one byte of the line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

}  // namespace zlvo
