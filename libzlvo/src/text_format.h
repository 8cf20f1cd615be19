// Text helpers: printf-style formatting into a std::string, names as words of text files,
// and lines kept from a text file.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace zlvo {

std::string vformat(const char *fmt, va_list ap);
std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// A name as one word of a text file: bytes that are blanks, controls or '%' become %XX, and
// the empty name is a lone "%". unescape_word reverses it.
std::string escape_word(const std::string &s);
std::string unescape_word(const std::string &s);

// Sets err to the formatted text and returns code (the members' failure path).
int failf(std::string &err, int code, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
// Copies at most cap bytes of s plus a NUL into buf (buf has room for cap+1).
void copy_capped(char *buf, const std::string &s, size_t cap);
// The blank- or tab-separated words of line into words (cleared first, its room kept).
void split_words(const std::string &line, std::vector<std::string> &words);
// The length of s cut to at most cap bytes without splitting a UTF-8 character.
size_t utf8_cut(const std::string &s, size_t cap);

// Lines kept from a text file with their numbers (1 = first line), packed one after the
// other: a line costs its bytes and two words, however short it is.
class KeptLines {
  public:
    void add(long no, const std::string &line) {
        at_.emplace_back(no, text_.size());
        text_ += line;
    }
    size_t size() const { return at_.size(); }
    long number(size_t k) const { return at_[k].first; }
    std::string line(size_t k) const {
        const size_t b = at_[k].second;
        return text_.substr(b, (k + 1 < at_.size() ? at_[k + 1].second : text_.size()) - b);
    }
    bool starts_with(size_t k, const std::string &prefix) const {
        const size_t b = at_[k].second;
        const size_t e = k + 1 < at_.size() ? at_[k + 1].second : text_.size();
        return e - b >= prefix.size() && text_.compare(b, prefix.size(), prefix) == 0;
    }

  private:
    std::string text_;
    std::vector<std::pair<long, size_t>> at_;  // number and start of each line
};

}  // namespace zlvo
