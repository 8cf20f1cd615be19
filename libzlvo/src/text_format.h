// printf-style text into a std::string, for messages and error texts (defined in env.cpp).
#pragma once

#include <cstdarg>
#include <string>

namespace zlvo {

std::string vformat(const char *fmt, va_list ap);
std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zlvo
