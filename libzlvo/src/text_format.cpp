#include "text_format.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zlvo {

std::string vformat(const char *fmt, va_list ap) {
    char buf[1024];
    vsnprintf(buf, sizeof buf, fmt, ap);
    return buf;
}

std::string format(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    return s;
}

std::string escape_word(const std::string &s) {
    std::string out;
    for (unsigned char c : s) {
        if (c <= ' ' || c == '%' || c == 0x7f) {
            char buf[4];
            snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out.empty() ? std::string("%") : out;  // "%" alone = empty name
}

std::string unescape_word(const std::string &s) {
    if (s == "%") return std::string();
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += char(strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

int failf(std::string &err, int code, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    err = vformat(fmt, ap);
    va_end(ap);
    return code;
}

// The length of s cut to at most cap bytes without splitting a UTF-8 character: a cut
// that would fall inside one moves back to its first byte (at most three bytes: text that
// is not UTF-8 is cut where it is).
size_t utf8_cut(const std::string &s, size_t cap) {
    if (s.size() <= cap) return s.size();
    size_t n = cap;
    while (n > 0 && cap - n < 3 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80 ? cap : n;
}

void split_words(const std::string &line, std::vector<std::string> &words) {
    words.clear();
    for (size_t i = 0; i < line.size();) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i == line.size()) break;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
        words.emplace_back(line, i, j - i);
        i = j;
    }
}

void copy_capped(char *buf, const std::string &s, size_t cap) {
    size_t n = utf8_cut(s, cap);
    memcpy(buf, s.data(), n);
    buf[n] = '\0';
}

}  // namespace zlvo
