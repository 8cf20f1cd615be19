// Little-endian binary writer and bounds-checked reader of the library's own files.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace zlvo {

// A file that ends early or holds impossible sizes.
struct CorruptFile : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class BinWriter {
  public:
    template <class T>
    void pod(T v) {
        char b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        buf_.append(b, sizeof(T));
    }
    void str(const std::string &s) {
        pod<uint64_t>(s.size());
        buf_ += s;
    }
    // Any contiguous array of plain values (a vector or a growable buffer).
    template <class V>
    void vec(const V &v) {
        pod<uint64_t>(v.size());
        if (!v.empty())
            buf_.append(reinterpret_cast<const char *>(v.data()),
                        v.size() * sizeof(typename V::value_type));
    }
    void raw(const char *s, size_t n) { buf_.append(s, n); }
    const std::string &data() const { return buf_; }

  private:
    std::string buf_;
};

class BinReader {
  public:
    explicit BinReader(const std::string &b) : b_(b) {}
    template <class T>
    T pod() {
        T v;
        take(&v, sizeof(T));
        return v;
    }
    std::string str() {
        const uint64_t n = count(1);
        std::string s(b_, pos_, size_t(n));
        pos_ += size_t(n);
        return s;
    }
    template <class T>
    std::vector<T> vec() {
        const uint64_t n = count(sizeof(T));
        std::vector<T> v(static_cast<size_t>(n));
        if (n) take(v.data(), size_t(n) * sizeof(T));
        return v;
    }
    // The same into a vector kept between calls (its room is reused).
    template <class T>
    void vec_into(std::vector<T> &v) {
        const uint64_t n = count(sizeof(T));
        v.resize(static_cast<size_t>(n));
        if (n) take(v.data(), size_t(n) * sizeof(T));
    }
    // A count of items of `unit` bytes each that the rest of the file can hold.
    uint64_t count(size_t unit) {
        const uint64_t n = pod<uint64_t>();
        if (n > (b_.size() - pos_) / (unit ? unit : 1)) throw CorruptFile("size beyond the end");
        return n;
    }
    bool at_end() const { return pos_ == b_.size(); }
    void take(void *out, size_t n) {
        if (n > b_.size() - pos_) throw CorruptFile("unexpected end of file");
        std::memcpy(out, b_.data() + pos_, n);
        pos_ += n;
    }

  private:
    const std::string &b_;
    size_t pos_ = 0;
};

// Whole-file helpers: 0, or ZLVO_RC_FILE with err naming the path. With `head`, a file that
// does not start with it is read no further than its first bytes, which the caller refuses.
int read_whole_file(const std::string &path, std::string &out, std::string &err,
                    const std::string &head = std::string());
int write_whole_file(const std::string &path, const std::string &data, std::string &err);

}  // namespace zlvo
