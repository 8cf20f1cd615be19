// Text helpers: printf-style formatting into a std::string, and names as words of text files.
#pragma once

#include <cstdarg>
#include <string>

namespace zlvo {

std::string vformat(const char *fmt, va_list ap);
std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// A name as one word of a text file: bytes that are blanks, controls or '%' become %XX, and
// the empty name is a lone "%". unescape_word reverses it.
std::string escape_word(const std::string &s);
std::string unescape_word(const std::string &s);

}  // namespace zlvo
