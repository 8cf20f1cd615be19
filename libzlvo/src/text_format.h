// Text helpers: printf-style formatting into a std::string, and names as words of text files.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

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
// The length of s cut to at most cap bytes without splitting a UTF-8 character.
size_t utf8_cut(const std::string &s, size_t cap);

}  // namespace zlvo
