// The nonlinear lines of problem files (format in nl_file.h).
#include "nonlinear/nl_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "model.h"
#include "text_format.h"
#include "zlvo.h"

namespace zlvo {
namespace nl {
namespace {

// Carries the nonlinear store through a problem file as tagged comment lines, one record per line
// with a kind word first. The writer turns the store into text, and the readers funnel into one
// routine that works on kept lines. That routine goes over the tagged lines twice, because formula
// text can name user functions that must be known before it is parsed. Field order is the whole
// format, so a change to a record has to be made in both the writer and the reader.
constexpr const char *kTag = "ZLVONL";

// 17 significant digits bring every finite double back bit for bit: 0.1 becomes
// 0.10000000000000001 and reads back as the same value.
std::string num(double v) {
    char buf[40];
    snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// Names with control bytes cannot stand in a line: text then uses default names.
bool line_safe(const std::string &s) {
    // The bytes are taken as unsigned so that UTF-8 bytes from 0x80 up pass; as signed chars they
    // would be negative and fall below 0x20.
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

// The name functions keep a pointer to m, so the model must outlive the returned environment.
FormulaEnv file_env(const Model &m, const NlStore &s) {
    FormulaEnv e = formula_env(m, s);
    const Model *mp = &m;
    e.col_name = [mp](int i) {
        std::string n = mp->name_of(kNameCols, i);
        return line_safe(n) ? n : std::string();
    };
    // The old function is copied first, since the wrapper assigned next replaces it and still has
    // to call it.
    auto ufname = e.ufunc_name;
    e.ufunc_name = [ufname](int i) {
        std::string n = ufname(i);
        return line_safe(n) ? n : std::string();
    };
    return e;
}

// Takes one record apart word by word. A failure clears ok and nothing sets it again, so callers
// read all fields of a record and test ok once before using them.
struct LineReader {
    std::istringstream in;
    bool ok = true;
    std::string word() {
        std::string s;
        if (!(in >> s)) ok = false;
        return s;
    }
    double number() {
        std::string s = word();
        char *end = nullptr;
        double v = strtod(s.c_str(), &end);
        // The whole word must be a finite number: "1.5x" stops at x and fails, as do "inf" and
        // "nan". A missing word is caught by the empty test, because strtod would return 0 for it.
        if (s.empty() || *end || !std::isfinite(v)) ok = false;
        return v;
    }
    int integer() {
        std::string s = word();
        char *end = nullptr;
        long v = strtol(s.c_str(), &end, 10);
        // The range is tested on the long, before the cast to int could cut the value.
        if (s.empty() || *end || v < INT32_MIN || v > INT32_MAX) ok = false;
        return int(v);
    }
    // Takes what is left of the line, blanks included, without the leading spaces. Missing text
    // gives an empty string and leaves ok as it was.
    std::string rest() {
        std::string r;
        std::getline(in, r);
        size_t b = r.find_first_not_of(' ');
        return b == std::string::npos ? std::string() : r.substr(b);
    }
};

}  // namespace

std::string write_nl_section(const Model &m, const NlStore &s, bool lp) {
    if (s.empty() && s.vars.empty() && s.tolsets.empty() && s.dfs.empty() && s.rowset.empty() &&
        s.ufuncs.empty())
        return std::string();
    const std::string pre = std::string(lp ? "\\ " : "* ") + kTag + " ";
    std::ostringstream out;
    // The reader looks for the tag followed by a space, so this heading with its hyphen is not
    // picked up as a record.
    out << (lp ? "\\ " : "* ") << kTag << "-EXTENSIONS 1\n";
    FormulaEnv env = file_env(m, s);
    for (size_t k = 0; k < s.ufuncs.size(); ++k) {
        const UserFunc &u = *s.ufuncs[k];
        const std::string &name =
            k < m.names[kNameUserFuncs].size() ? m.names[kNameUserFuncs][k] : u.name();
        // The name is escaped because the reader takes it back as a single word.
        out << pre << "UF " << u.functype() << ' ' << u.nargs() << ' ' << escape_word(name) << '\n';
    }
    for (const auto &r : s.rows()) {
        // The formula text stands last because it may contain blanks; the reader takes everything
        // after the factor.
        for (const Term &t : r.second.formula)
            out << pre << "R " << r.first << ' ' << num(t.factor) << ' ' << to_text(*t.f, env)
                << '\n';
        for (const auto &c : r.second.coefs)
            for (const Term &t : c.second)
                out << pre << "C " << r.first << ' ' << c.first << ' ' << num(t.factor) << ' '
                    << to_text(*t.f, env) << '\n';
    }
    for (const auto &e : s.vars) {
        const VarData &v = e.second;
        out << pre << "VAR " << e.first << ' ' << int(v.slpvar) << ' ' << v.detrow << ' '
            << int(v.has_initvalue) << ' ' << num(v.initvalue) << ' ' << int(v.has_initstepbound)
            << ' ' << num(v.initstepbound) << ' ' << int(v.has_stepbound) << ' '
            << num(v.stepbound) << ' ' << num(v.penalty) << ' ' << num(v.damp) << ' ' << v.tolset
            << ' ' << v.deltatype << ' ' << num(v.deltavalue) << ' ' << v.cascadelimit << ' '
            << v.vartype << ' ' << v.seqnum << '\n';
    }
    // A set is written without its number: variables refer to it by position, so the order of
    // these lines matters.
    for (const TolSet &t : s.tolsets) {
        out << pre << "TOL " << t.status;
        for (double v : t.tols) out << ' ' << num(v);
        out << '\n';
    }
    for (const auto &d : s.dfs)
        out << pre << "DF " << d.first.first << ' ' << d.first.second << ' ' << num(d.second)
            << '\n';
    for (const auto &r : s.rowset)
        out << pre << "ROW " << r.first << ' ' << int(r.second.has_weight) << ' '
            << num(r.second.weight) << ' ' << r.second.status << '\n';
    return out.str();
}

int read_nl_section(const std::string &path, bool lp, const Model &m, NlStore &out,
                    std::vector<std::string> &ufnames, bool &found, std::string &err) {
    found = false;
    std::ifstream f(path, std::ios::binary);
    // A file that cannot be opened is no error here; found stays false.
    if (!f) return ZLVO_OK;
    return read_nl_lines(f, lp, m, out, ufnames, found, err);
}

int read_nl_text(const std::string &text, const Model &m, NlStore &out,
                 std::vector<std::string> &ufnames, bool &found, std::string &err) {
    std::istringstream in(text);
    return read_nl_lines(in, false, m, out, ufnames, found, err);
}

int read_nl_lines(std::istream &f, bool lp, const Model &m, NlStore &out,
                  std::vector<std::string> &ufnames, bool &found, std::string &err) {
    KeptLines all;
    std::string line;
    long lineno = 0;
    while (std::getline(f, line)) {
        // Every line is counted, kept or not, so that error messages give the line's place in the
        // whole input.
        ++lineno;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.compare(0, 1, lp ? "\\" : "*") == 0) all.add(lineno, line);
    }
    return read_nl_lines(all, lp, m, out, ufnames, found, err);
}

// On a failure, out and ufnames keep whatever was read before the bad line.
int read_nl_lines(const KeptLines &all, bool lp, const Model &m, NlStore &out,
                  std::vector<std::string> &ufnames, bool &found, std::string &err) {
    found = false;
    const std::string tag = std::string(lp ? "\\ " : "* ") + kTag + " ";
    // The nonlinear lines by their place in `all`, each taken out where a pass reads it:
    // user-function names first (formulas refer to them), then everything else.
    std::vector<size_t> picked;
    for (size_t k = 0; k < all.size(); ++k)
        if (all.starts_with(k, tag)) picked.push_back(k);
    if (picked.empty()) return ZLVO_OK;
    auto line_of = [&](size_t k) {
        return std::make_pair(all.number(k), all.line(k).substr(tag.size()));
    };
    found = true;
    Model names_model = m;  // the model with the user-function names of the file
    auto fail = [&](long no, const std::string &why) {
        char buf[64];
        snprintf(buf, sizeof buf, "nonlinear line %ld: ", no);
        err = buf + (why.empty() ? std::string("malformed") : why);
        return ZLVO_RC_FILE;
    };
    auto row_ok = [&](int r) { return r >= 0 && r < m.nrows(); };
    auto col_ok = [&](int c) { return c >= 0 && c < m.ncols(); };
    for (size_t k : picked) {
        const auto l = line_of(k);
        LineReader rd{std::istringstream(l.second)};
        if (rd.word() != "UF") continue;
        // The declarators are initialised left to right, so type takes the first word and nargs
        // the second.
        int type = rd.integer(), nargs = rd.integer();
        std::string name = unescape_word(rd.word());
        if (!rd.ok || (type != kUserFuncValue && type != kUserFuncDerivs) || nargs < 0)
            return fail(l.first, "");
        auto u = std::make_shared<UserFunc>(name, type, nargs, nullptr, nullptr);
        u->kill();  // no function behind it until the caller registers one
        // The function, its owned flag and its name are appended together, so one index serves all
        // three lists.
        out.ufuncs.push_back(u);
        out.owned.push_back(0);
        ufnames.push_back(name);
    }
    // This must follow the first pass, so that the environment for parsing has all the user
    // functions and their names.
    names_model.set_userfunc_names(ufnames);
    FormulaEnv env = formula_env(names_model, out);
    for (size_t k : picked) {
        const auto l = line_of(k);
        LineReader rd{std::istringstream(l.second)};
        std::string kind = rd.word();
        if (kind == "UF") continue;
        if (kind == "R" || kind == "C") {
            int row = rd.integer();
            int col = kind == "C" ? rd.integer() : kNoColumn;
            double factor = rd.number();
            std::string text = rd.rest();
            if (!rd.ok || !row_ok(row) || (kind == "C" && !col_ok(col))) return fail(l.first, "");
            auto fm = std::make_shared<Formula>();
            std::string why;
            if (formula_from_text(text.c_str(), env, *fm, why)) return fail(l.first, why);
            out.add_term(row, col, factor, fm);
        } else if (kind == "VAR") {
            int col = rd.integer();
            VarData v;
            v.slpvar = rd.integer() != 0;
            v.detrow = rd.integer();
            v.has_initvalue = rd.integer() != 0;
            v.initvalue = rd.number();
            v.has_initstepbound = rd.integer() != 0;
            v.initstepbound = rd.number();
            v.has_stepbound = rd.integer() != 0;
            v.stepbound = rd.number();
            v.penalty = rd.number();
            v.damp = rd.number();
            v.tolset = rd.integer();
            v.deltatype = rd.integer();
            v.deltavalue = rd.number();
            v.cascadelimit = rd.integer();
            v.vartype = rd.integer();
            v.seqnum = rd.integer();
            // A detrow of -1 is accepted as no row; any other value must be a row of the model.
            if (!rd.ok || !col_ok(col) || (v.detrow != -1 && !row_ok(v.detrow)))
                return fail(l.first, "");
            // A second VAR line for the same column replaces the first, whereas TOL lines add up.
            out.vars[col] = v;
        } else if (kind == "TOL") {
            TolSet t;
            t.status = rd.integer();
            for (double &v : t.tols) v = rd.number();
            if (!rd.ok) return fail(l.first, "");
            out.tolsets.push_back(t);
        } else if (kind == "DF") {
            int col = rd.integer(), row = rd.integer();
            double v = rd.number();
            if (!rd.ok || !col_ok(col) || !row_ok(row)) return fail(l.first, "");
            out.dfs[{col, row}] = v;
        } else if (kind == "ROW") {
            int row = rd.integer();
            RowSettings r;
            r.has_weight = rd.integer() != 0;
            r.weight = rd.number();
            r.status = rd.integer();
            if (!rd.ok || !row_ok(row)) return fail(l.first, "");
            out.rowset[row] = r;
        }
        // Other kinds (of later versions) are skipped.
    }
    for (const auto &v : out.vars)
        if (v.second.tolset < -1 || v.second.tolset >= int(out.tolsets.size()))
            return fail(0, "tolerance set of a variable out of range");
    return ZLVO_OK;
}

}  // namespace nl
}  // namespace zlvo
