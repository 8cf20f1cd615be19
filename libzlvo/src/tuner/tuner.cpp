// Tuner methods: their text form and the default method.
#include "tuner/tuner.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "params.h"
#include "text_format.h"
#include "zlvo.h"

namespace zlvo {
namespace {

// Relative agreement of two optima found under different controls.
constexpr double kSameOptimumTol = 1e-6;

// Appends a pair of control id and value to s for each word, in the order written, and stops at
// the first bad word with the reason in why. Pairs read before it stay in s, which the caller then
// drops. The word "-" adds nothing, so a line holding just that yields an empty setting.
int parse_setting(const std::string &line, TunerSetting &s, std::string &why) {
    std::istringstream in(line);
    for (std::string word; in >> word;) {
        if (word == "-") continue;
        const size_t eq = word.find('=');
        if (eq == std::string::npos || eq == 0) {
            why = "\"" + word + "\" is not name=value";
            return ZLVO_RC_FILE;
        }
        const std::string name = word.substr(0, eq), value = word.substr(eq + 1);
        const int k = param_index_by_name(name.c_str());
        const ParamDef *d = k < 0 ? nullptr : &param_defs()[size_t(k)];
        if (!d || !d->control || *d->name == '\0' ||
            (d->type != PType::Int && d->type != PType::Dbl)) {
            why = "\"" + name + "\" is no integer or double control";
            return ZLVO_RC_FILE;
        }
        char *end = nullptr;
        const double v = std::strtod(value.c_str(), &end);
        // For an empty value strtod leaves end at the terminator, so testing *end alone would
        // accept "name=".
        if (value.empty() || *end) {
            why = "\"" + value + "\" is not a number";
            return ZLVO_RC_FILE;
        }
        // Integrality and size are tested before the cast to int64_t, which is undefined for a
        // double such as 1e300. Below 9.0e15, which is under 2^53, a double holds every integer
        // exactly.
        const bool ok = d->type == PType::Int ? (v == std::floor(v) && std::fabs(v) < 9.0e15 &&
                                                 param_int_ok(*d, int64_t(v), why))
                                              : param_dbl_ok(*d, v, why);
        if (!ok) {
            if (why.empty()) why = "value " + value + " of " + name + " is out of range";
            return ZLVO_RC_FILE;
        }
        s.push_back({d->id, v});
    }
    return ZLVO_OK;
}

}  // namespace

const TunerMethod &default_tuner_method() {
    // Built once, on the first call, and shared by later callers.
    static const TunerMethod m = [] {
        TunerMethod out;
        std::string err;
        parse_tuner_method("-\ndefaultalg=0\ndefaultalg=1\ndefaultalg=2\npresolve=0\n", out, err);
        return out;
    }();
    return m;
}

std::string tuner_setting_text(const TunerSetting &s) {
    if (s.empty()) return "-";
    std::string out;
    for (const auto &e : s) {
        const ParamDef *d = param_def(e.first);
        if (!out.empty()) out += ' ';
        out += d ? d->name : std::to_string(e.first);
        out += '=';
        if (d && d->type == PType::Int) {
            out += std::to_string(int64_t(e.second));
        } else {
            // The shortest text that reads back as the same double.
            char b[40];
            // 0.1 already reads back at 15 digits, while 0.1 + 0.2 needs 17: 0.30000000000000004.
            for (int digits = 15; digits <= 17; ++digits) {
                std::snprintf(b, sizeof b, "%.*g", digits, e.second);
                if (std::strtod(b, nullptr) == e.second) break;
            }
            out += b;
        }
    }
    return out;
}

int parse_tuner_method(const std::string &text, TunerMethod &out, std::string &err) {
    // Collected apart from out, which keeps its old content when a line fails.
    TunerMethod m;
    std::istringstream in(text);
    std::string line;
    int lineno = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines count too, so the number in err matches the file.
        ++lineno;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        TunerSetting s;
        std::string why;
        if (int rc = parse_setting(line, s, why))
            return failf(err, rc, "line %d: %s", lineno, why.c_str());
        m.push_back(std::move(s));
    }
    if (m.empty()) return failf(err, ZLVO_RC_FILE, "the method has no setting");
    out = std::move(m);
    return ZLVO_OK;
}

// Entries are written in order, so the last one wins for a repeated control; controls the setting
// does not name keep their values.
void apply_tuner_setting(ParamValues &v, const TunerSetting &s) {
    for (const auto &e : s) {
        const int k = param_index(e.first);
        if (k < 0) continue;
        if (param_defs()[size_t(k)].type == PType::Int)
            v.ival[size_t(k)] = int64_t(e.second);
        else
            v.dval[size_t(k)] = e.second;
    }
}

// The added 1.0 keeps the tolerance from vanishing near zero: 0 and 5e-7 agree. At 1000 it is
// about 0.001, so 1000.0005 agrees and 1000.002 does not. A NaN agrees with nothing.
bool same_optimum(double a, double b) {
    return std::fabs(a - b) <= kSameOptimumTol * (1.0 + std::max(std::fabs(a), std::fabs(b)));
}

}  // namespace zlvo
