// Numbers in the text of files, read strictly: the whole word is one number in plain
// decimal (or C hexadecimal, where the file format writes it), and it fits a double.
// strtod alone would take "3,10" as 3, "31O" as 31, "abc" as 0 and "1e400" as infinity.
#pragma once

#include <cstdint>
#include <string>

namespace zlvo {

enum class NumForm {
    Finite,       // a finite number only
    Bound,        // also "inf", "infinity" (any case, signed): +-ZLVO_INFINITY
};

// True when `s` is a number of the form; v gets its value (magnitudes of at least
// ZLVO_INFINITY become +-ZLVO_INFINITY with NumForm::Bound). Hexadecimal floats are
// taken when `hex` is set.
bool parse_number(const std::string &s, double &v, NumForm form = NumForm::Finite,
                  bool hex = false);
// True when `s` is a decimal integer within [lo, hi].
bool parse_integer(const std::string &s, int64_t lo, int64_t hi, int64_t &v);

}  // namespace zlvo
