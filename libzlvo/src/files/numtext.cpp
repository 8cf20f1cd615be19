/*
 * Checks the shape of a word by hand before the C library converts it, so strtod and strtoll see
 * only text whose every character belongs to one number. Numbers pass the decimal or hexadecimal
 * shape test, then conversion, then a range test. The output argument is assigned only on success,
 * so a failed parse leaves the caller's value as it was.
 */
#include "files/numtext.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "zlvo.h"

namespace zlvo {
namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }
bool xdigit(char c) {
    return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Only `s` is folded to lower case, so `word` must be given in lower case. The final test needs
// both strings to end together: "in" and "info" both fail against "inf".
bool lower_equal(const char *s, const char *word) {
    for (; *s && *word; ++s, ++word)
        if ((*s >= 'A' && *s <= 'Z' ? char(*s - 'A' + 'a') : *s) != *word) return false;
    return !*s && !*word;
}

// [+-] digits [. digits] [e [+-] digits], with at least one digit before the exponent.
bool decimal_shape(const char *s) {
    if (*s == '+' || *s == '-') ++s;
    // Counts digits on both sides of the point, so "5." and ".5" pass while "." and "+" fail.
    int mant = 0;
    while (digit(*s)) ++s, ++mant;
    if (*s == '.') {
        ++s;
        while (digit(*s)) ++s, ++mant;
    }
    if (!mant) return false;
    if (*s == 'e' || *s == 'E') {
        ++s;
        if (*s == '+' || *s == '-') ++s;
        if (!digit(*s)) return false;
        while (digit(*s)) ++s;
    }
    return *s == '\0';
}

// [+-] 0x hexdigits [. hexdigits] p [+-] digits
bool hex_shape(const char *s) {
    if (*s == '+' || *s == '-') ++s;
    if (s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) return false;
    s += 2;
    int mant = 0;
    while (xdigit(*s)) ++s, ++mant;
    if (*s == '.') {
        ++s;
        while (xdigit(*s)) ++s, ++mant;
    }
    // The exponent is required here, unlike in decimal: "0x1.8p1" passes and is 3, "0x1.8" fails.
    if (!mant || (*s != 'p' && *s != 'P')) return false;
    ++s;
    if (*s == '+' || *s == '-') ++s;
    if (!digit(*s)) return false;
    while (digit(*s)) ++s;
    return *s == '\0';
}

}  // namespace

bool parse_number(const std::string &s, double &v, NumForm form, bool hex) {
    const char *p = s.c_str();
    // A NUL inside the string would end the C scan early and hide the text behind it, so the
    // lengths must agree.
    if (s.empty() || std::strlen(p) != s.size()) return false;
    if (form == NumForm::Bound) {
        const char *q = p + (*p == '+' || *p == '-');
        if (lower_equal(q, "inf") || lower_equal(q, "infinity")) {
            v = *p == '-' ? -ZLVO_INFINITY : ZLVO_INFINITY;
            return true;
        }
    }
    if (!decimal_shape(p) && !(hex && hex_shape(p))) return false;
    errno = 0;
    char *end = nullptr;
    const double d = std::strtod(p, &end);
    if (*end || !std::isfinite(d)) return false;  // overflow gives HUGE_VAL
    // Underflow to zero or a subnormal is the nearest value there is: taken.
    if (form == NumForm::Bound && std::fabs(d) >= ZLVO_INFINITY)
        v = d < 0 ? -ZLVO_INFINITY : ZLVO_INFINITY;
    else
        v = d;
    return true;
}

bool parse_integer(const std::string &s, int64_t lo, int64_t hi, int64_t &v) {
    const char *p = s.c_str();
    const char *q = p + (*p == '+' || *p == '-');
    if (!*q || std::strlen(p) != s.size()) return false;
    for (const char *c = q; *c; ++c)
        if (!digit(*c)) return false;
    // strtoll sets errno only on failure, so an old ERANGE has to be cleared. The ERANGE test
    // matters when hi is INT64_MAX: 9223372036854775808 comes back clamped to that limit and would
    // otherwise pass as in range.
    errno = 0;
    char *end = nullptr;
    const long long x = std::strtoll(p, &end, 10);
    if (errno == ERANGE || *end || x < lo || x > hi) return false;
    v = int64_t(x);
    return true;
}

}  // namespace zlvo
