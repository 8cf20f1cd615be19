// Extension sections of problem files: what HiGHS's MPS and LP files cannot carry
// (sets, indicators, quadratic rows, PWL and general constraints, objectives after
// the first, column types HiGHS lacks, free rows, the column order of LP files,
// names readers would not take back), written as comment lines other readers skip:
//
//   * ZLVO-EXTENSIONS 3
//   * ZLVO COLS <n> <col>*                               LP files: model column order
//   * ZLVO RANGE <row> <range>                           LP files: a ranged row
//   * ZLVO FREE <index> <row> <n> (<col> <a>)*           free rows (readers drop them)
//   * ZLVO SET <name> <type> <n> (<col> <ref>)*
//   * ZLVO IND <row> <col> <complement>
//   * ZLVO QROW <row> <n> (<col> <col> <value>)*          row form (x'Qx)
//   * ZLVO PWL <name> <col> <resultant> <n> (<x> <y>)*
//   * ZLVO GENCON <name> <type> <resultant> <ncols> <col>* <nvals> <value>*
//   * ZLVO OBJ <name> <priority> <weight> <abstol> <reltol> <constant> <n> (<col> <c>)*
//   * ZLVO OBJ0 <name> <priority> <weight> <abstol> <reltol>
//   * ZLVO COL <col> <type> <limit> <lb> <ub>
//   * ZLVO XCOL <col> <obj> <lb> <ub>                    with flag 'x' only: the
//   * ZLVO XROW <row> <rhs> <range> <n> (<col> <a>)*      numbers of the HiGHS part,
//   * ZLVO XOBJ <constant> <n> (<col> <col> <q>)*        exact (hexadecimal)
//   * ZLVO NAME C|R <file name> <name>                   true name of a renamed entity
//   * ZLVO-END <count>                                    after all extension lines
//
// ("\" instead of "*" in LP files.) Rows and columns are referred to by the names the
// file gives them (file_names): LP readers order columns by first appearance, and
// readers drop free rows, so indices do not survive. Those names are plain enough for
// every reader; where an entity's own name is not, or is taken twice, it is written
// under a substitute and a NAME line carries the real one. Other names are %-escaped
// (space, %, control bytes).
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unordered_set>

#include "file_ext.h"
#include "files/mps.h"
#include "files/numtext.h"
#include "internal.h"

namespace zlvo {
namespace {

// 3: the lines close with a ZLVO-END line (files/problem_text.h); unknown kinds are errors.
constexpr int64_t kExtensionsVersion = 3;

// Longest name written as it is; CPLEX-style LP readers stop at 255 characters.
constexpr size_t kMaxFileName = 255;

// Words LP readers take as keywords or numbers wherever they stand (compared in
// lower case), and prefixes they read as numbers ("INF..." and "nan..." by strtod).
constexpr const char *kLpKeywords[] = {
    "min",      "max",      "minimize", "maximize", "minimise", "maximise", "minimum",
    "maximum",  "st",       "s.t.",     "st.",      "subject",  "to",       "such",
    "that",     "bound",    "bounds",   "free",     "inf",      "infinity", "end",
    "general",  "generals", "gen",      "integer",  "integers", "binary",   "binaries",
    "bin",      "semi",     "semis",    "sos",      "sos1",     "sos2",     "s1",
    "s2",       "obj"};
constexpr const char *kLpNumberPrefixes[] = {"inf", "nan"};

bool ascii_alpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Whether a reader of the format takes `s` back unchanged as a row or column name.
bool plain_name(const std::string &s, bool lp) {
    if (s.empty() || s.size() > kMaxFileName) return false;
    for (unsigned char c : s) {
        if (c <= ' ' || c == 0x7f) return false;
        if (lp && !ascii_alpha(c) && !ascii_digit(c) && c != '_' && c != '.') return false;
    }
    if (!lp)  // comment marks; quoted words are the integer markers' ('MARKER')
        return s[0] != '*' && s[0] != '$' && !(s.size() > 1 && s[0] == '\'' && s.back() == '\'');
    if (!ascii_alpha((unsigned char)s[0]) && s[0] != '_') return false;
    if ((s[0] == 'e' || s[0] == 'E') && s.size() > 1 && ascii_digit((unsigned char)s[1]))
        return false;  // exponent of a coefficient
    std::string lower = s;
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    for (const char *k : kLpKeywords)
        if (lower == k) return false;
    for (const char *k : kLpNumberPrefixes)
        if (lower.compare(0, strlen(k), k) == 0) return false;
    return true;
}

// HiGHS's LP writer splits a ranged row <name> into rows <name>lo and <name>up.
constexpr const char *kSplitSuffixes[] = {"lo", "up"};

std::vector<std::string> file_names_of(const Model &m, int type, int count, bool lp) {
    std::vector<std::string> out(static_cast<size_t>(count));
    std::unordered_set<std::string> used;
    // A ranged row of an LP file also takes the names of its two halves.
    auto take = [&](int i, const std::string &s) {
        const bool split = lp && type == kNameRows && m.rtype[size_t(i)] == 'R';
        if (!plain_name(s, lp) || used.count(s)) return false;
        if (split)
            for (const char *suffix : kSplitSuffixes)
                if (!plain_name(s + suffix, lp) || used.count(s + suffix)) return false;
        used.insert(s);
        if (split)
            for (const char *suffix : kSplitSuffixes) used.insert(s + suffix);
        out[size_t(i)] = s;
        return true;
    };
    std::vector<int> renamed;
    for (int i = 0; i < count; ++i)
        if (!take(i, m.name_of(type, i))) renamed.push_back(i);
    for (int i : renamed) {  // default names are plain in both formats
        const std::string base = default_name(type, i);
        int k = 0;
        while (!take(i, k ? base + "_" + std::to_string(k) : base)) ++k;
    }
    return out;
}

struct Writer {
    std::string prefix;
    bool hex;
    std::ostringstream out;
    void num(double v) {
        char buf[64];
        snprintf(buf, sizeof buf, hex ? " %a" : " %.17g", v);
        out << buf;
    }
    void name(const std::string &s) { out << ' ' << escape_word(s); }
    void begin(const char *kind) { out << prefix << " ZLVO " << kind; }
    void end() { out << '\n'; }
};

}  // namespace

FileNames file_names(const Model &m, bool lp) {
    return {file_names_of(m, kNameRows, m.nrows(), lp), file_names_of(m, kNameCols, m.ncols(), lp)};
}

std::string write_extensions(const Model &m, const FileNames &fn, bool lp, bool hex) {
    Writer w{lp ? "\\" : "*", hex, {}};
    auto col = [&](int j) { w.name(fn.cols[size_t(j)]); };
    auto row = [&](int i) { w.name(fn.rows[size_t(i)]); };
    if (lp && m.ncols() > 0) {
        w.begin("COLS");
        w.out << ' ' << m.ncols();
        for (int j = 0; j < m.ncols(); ++j) col(j);
        w.end();
    }
    for (int i = 0; lp && i < m.nrows(); ++i) {
        if (m.rtype[size_t(i)] != 'R') continue;
        w.begin("RANGE");
        row(i);
        w.num(m.rng[size_t(i)]);
        w.end();
    }
    for (int i = 0; i < m.nrows(); ++i) {
        if (m.rtype[size_t(i)] != 'N') continue;
        const RowView v = m.rowlin[size_t(i)];
        w.begin("FREE");
        w.out << ' ' << i;
        row(i);
        w.out << ' ' << v.idx.size();
        for (size_t k = 0; k < v.idx.size(); ++k) col(v.idx[k]), w.num(v.val[k]);
        w.end();
    }
    if (hex) {  // HiGHS writes 15 significant digits: repeat its numbers exactly
        for (int j = 0; j < m.ncols(); ++j) {
            w.begin("XCOL");
            col(j);
            w.num(m.objs[0].coef[size_t(j)]), w.num(m.lb[size_t(j)]), w.num(m.ub[size_t(j)]);
            w.end();
        }
        for (int i = 0; i < m.nrows(); ++i) {
            const RowView v = m.rowlin[size_t(i)];
            w.begin("XROW");
            row(i);
            w.num(m.rhs[size_t(i)]), w.num(m.rng[size_t(i)]);
            w.out << ' ' << v.idx.size();
            for (size_t k = 0; k < v.idx.size(); ++k) col(v.idx[k]), w.num(v.val[k]);
            w.end();
        }
        w.begin("XOBJ");
        w.num(m.objs[0].constant);
        w.out << ' ' << m.qobj.size();
        for (const auto &e : m.qobj) col(e.first.first), col(e.first.second), w.num(e.second);
        w.end();
    }
    for (int s = 0; s < m.nsets(); ++s) {
        const SosSet &set = m.sets[size_t(s)];
        w.begin("SET");
        w.name(m.names[kNameSets][size_t(s)]);
        w.out << ' ' << set.type << ' ' << set.cols.size();
        for (size_t k = 0; k < set.cols.size(); ++k) col(set.cols[k]), w.num(set.ref[k]);
        w.end();
    }
    for (int r = 0; r < m.nrows(); ++r) {
        const Indicator &ind = m.inds[size_t(r)];
        if (ind.comp != 0) {
            w.begin("IND");
            row(r), col(ind.col);
            w.out << ' ' << ind.comp;
            w.end();
        }
        const QMat &q = m.rowq[size_t(r)];
        if (!q.empty()) {
            w.begin("QROW");
            row(r);
            w.out << ' ' << q.size();
            for (const auto &e : q) col(e.first.first), col(e.first.second), w.num(e.second);
            w.end();
        }
    }
    for (int k = 0; k < m.npwl(); ++k) {
        const PwlCon &c = m.pwls[size_t(k)];
        w.begin("PWL");
        w.name(m.names[kNamePwl][size_t(k)]);
        col(c.col), col(c.resultant);
        w.out << ' ' << c.x.size();
        for (size_t i = 0; i < c.x.size(); ++i) w.num(c.x[i]), w.num(c.y[i]);
        w.end();
    }
    for (int k = 0; k < m.ngencons(); ++k) {
        const GenCon &g = m.gencons[size_t(k)];
        w.begin("GENCON");
        w.name(m.names[kNameGenCons][size_t(k)]);
        w.out << ' ' << g.type;
        col(g.resultant);
        w.out << ' ' << g.cols.size();
        for (int c : g.cols) col(c);
        w.out << ' ' << g.vals.size();
        for (double v : g.vals) w.num(v);
        w.end();
    }
    const Objective &o0 = m.objs[0];
    const bool plain_obj0 = o0.priority == 0 && o0.weight == 1.0 && o0.abstol == 0.0 &&
                            o0.reltol == 0.0 && m.names[kNameObjs][0].empty();
    for (int k = plain_obj0 && m.nobjs() == 1 ? 1 : 0; k < m.nobjs(); ++k) {
        const Objective &o = m.objs[size_t(k)];
        w.begin(k == 0 ? "OBJ0" : "OBJ");
        w.name(m.names[kNameObjs][size_t(k)]);
        w.out << ' ' << o.priority;
        w.num(o.weight), w.num(o.abstol), w.num(o.reltol);
        if (k > 0) {
            w.num(o.constant);
            int n = 0;
            for (double c : o.coef) n += c != 0.0;
            w.out << ' ' << n;
            for (int j = 0; j < m.ncols(); ++j)
                if (o.coef[size_t(j)] != 0.0) col(j), w.num(o.coef[size_t(j)]);
        }
        w.end();
    }
    for (int j = 0; j < m.ncols(); ++j) {
        // Types the format's own text does not give back (mps_column_type is the type
        // both MPS and LP text give a column).
        char t = m.ctype[size_t(j)];
        if (t != 'P' && t != 'S' && t != 'R' && t == mps_column_type(m, j)) continue;
        w.begin("COL");
        col(j);
        w.out << ' ' << t;
        w.num(m.limit[size_t(j)]), w.num(m.lb[size_t(j)]), w.num(m.ub[size_t(j)]);
        w.end();
    }
    for (int type : {int(kNameCols), int(kNameRows)}) {
        const std::vector<std::string> &written = type == kNameCols ? fn.cols : fn.rows;
        for (size_t i = 0; i < written.size(); ++i) {
            const std::string &own = m.names[type][i];  // "" when none
            if (written[i] == (own.empty() ? default_name(type, int(i)) : own)) continue;
            w.begin("NAME");
            w.out << ' ' << (type == kNameCols ? 'C' : 'R');
            w.name(written[i]);
            w.name(own);
            w.end();
        }
    }
    const std::string body = w.out.str();
    if (body.empty()) return body;
    return w.prefix + " ZLVO-EXTENSIONS " + std::to_string(kExtensionsVersion) + "\n" + body;
}

namespace {

// The words of an extension record, taken one at a time from the line itself: a record
// may list a whole model's columns, and holding each word as a string of its own would
// cost many times the line.
struct Reader {
    const std::string &text;
    size_t pos = 0;
    Model &m;
    bool ok = true;
    Reader(const std::string &line, size_t start, Model &model)
        : text(line), pos(start), m(model) {}
    static bool blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    void skip_blanks() {
        while (pos < text.size() && blank(text[pos])) ++pos;
    }
    std::string word() {
        skip_blanks();
        if (pos >= text.size()) return ok = false, std::string();
        const size_t b = pos;
        while (pos < text.size() && !blank(text[pos])) ++pos;
        return text.substr(b, pos - b);
    }
    double num() {
        double v = 0.0;
        if (!parse_number(word(), v, NumForm::Finite, true)) ok = false, v = 0.0;
        return v;
    }
    // A number that may also be infinite ("inf", "-inf", as the writer prints an infinity):
    // objective weights and tolerances, which the API takes infinite.
    double num_or_inf() {
        const std::string w = word();
        std::string l = w;
        for (char &c : l)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (l == "inf" || l == "+inf" || l == "infinity") return HUGE_VAL;
        if (l == "-inf" || l == "-infinity") return -HUGE_VAL;
        double v = 0.0;
        if (!parse_number(w, v, NumForm::Finite, true)) ok = false, v = 0.0;
        return v;
    }
    int64_t integer(int64_t lo = INT_MIN, int64_t hi = INT_MAX) {
        int64_t v = 0;
        if (!parse_integer(word(), lo, hi, v)) ok = false, v = 0;
        return v;
    }
    int index(int type) {
        int i = m.find_name(type, unescape_word(word()));
        if (i < 0) ok = false;
        return i;
    }
    // Words left on the line.
    size_t words_left() const {
        size_t n = 0;
        for (size_t i = pos; i < text.size();) {
            while (i < text.size() && blank(text[i])) ++i;
            if (i == text.size()) break;
            ++n;
            while (i < text.size() && !blank(text[i])) ++i;
        }
        return n;
    }
    // A count of items of `words_each` words: no more than the line still holds.
    size_t count(size_t words_each) {
        const int64_t n = integer(0, INT_MAX);
        if (ok && size_t(n) * words_each > words_left()) ok = false;
        return ok ? size_t(n) : 0;
    }
    // The record ends with its last field.
    bool done() {
        skip_blanks();
        return ok && pos == text.size();
    }
};

int apply_line(Model &m, const std::string &kind, Reader &rd, std::string &err) {
    if (kind == "SET") {
        std::string name = unescape_word(rd.word());
        std::string type = rd.word();
        size_t n = rd.count(2);
        std::vector<int> cols;
        std::vector<double> ref;
        for (size_t k = 0; k < n && rd.ok; ++k)
            cols.push_back(rd.index(kNameCols)), ref.push_back(rd.num());
        if (!rd.done() || type.size() != 1) return ZLVO_RC_FILE;
        int64_t start = 0;
        if (int rc = m.add_sets(1, int64_t(cols.size()), type.c_str(), &start, cols.data(),
                                ref.data(), true, err))
            return rc;
        return m.set_names(kNameSets, m.nsets() - 1, m.nsets() - 1, {name}, err);
    }
    if (kind == "IND") {
        int r = rd.index(kNameRows), c = rd.index(kNameCols);
        int comp = int(rd.integer(-1, 1));
        if (!rd.done()) return ZLVO_RC_FILE;
        return m.set_indicators(1, &r, &c, &comp, err);
    }
    if (kind == "QROW") {
        int r = rd.index(kNameRows);
        size_t n = rd.count(3);
        std::vector<int> a, b;
        std::vector<double> v;
        for (size_t k = 0; k < n && rd.ok; ++k)
            a.push_back(rd.index(kNameCols)), b.push_back(rd.index(kNameCols)),
                v.push_back(rd.num());
        if (!rd.done()) return ZLVO_RC_FILE;
        return m.add_qmatrix(r, int64_t(n), a.data(), b.data(), v.data(), true, err);
    }
    if (kind == "PWL") {
        std::string name = unescape_word(rd.word());
        int col = rd.index(kNameCols), res = rd.index(kNameCols);
        size_t n = rd.count(2);
        std::vector<double> x, y;
        for (size_t k = 0; k < n && rd.ok; ++k) x.push_back(rd.num()), y.push_back(rd.num());
        if (!rd.done()) return ZLVO_RC_FILE;
        const int64_t start = 0;
        if (int rc = m.add_pwlcons(1, int64_t(n), &col, &res, &start, x.data(), y.data(), err))
            return rc;
        return m.set_names(kNamePwl, m.npwl() - 1, m.npwl() - 1, {name}, err);
    }
    if (kind == "GENCON") {
        std::string name = unescape_word(rd.word());
        int type = int(rd.integer());  // add_gencons checks the type
        int res = rd.index(kNameCols);
        size_t nc = rd.count(1);
        std::vector<int> cols;
        for (size_t k = 0; k < nc && rd.ok; ++k) cols.push_back(rd.index(kNameCols));
        size_t nv = rd.count(1);
        std::vector<double> vals;
        for (size_t k = 0; k < nv && rd.ok; ++k) vals.push_back(rd.num());
        if (!rd.done()) return ZLVO_RC_FILE;
        const int64_t start = 0;
        if (int rc = m.add_gencons(1, int64_t(nc), int64_t(nv), &type, &res, &start, cols.data(),
                                   &start, vals.data(), err))
            return rc;
        return m.set_names(kNameGenCons, m.ngencons() - 1, m.ngencons() - 1, {name}, err);
    }
    if (kind == "OBJ" || kind == "OBJ0") {
        std::string name = unescape_word(rd.word());
        const int prio = int(rd.integer(INT_MIN, INT_MAX));
        double w = rd.num_or_inf(), at = rd.num_or_inf(), rt = rd.num_or_inf();
        if (!rd.ok) return ZLVO_RC_FILE;
        if (at < 0 || rt < 0) return failf(err, ZLVO_RC_FILE, "negative objective tolerance");
        if (kind == "OBJ") {
            double k = rd.num();
            size_t n = rd.count(2);
            std::vector<int> cols;
            std::vector<double> vals;
            for (size_t i = 0; i < n && rd.ok; ++i)
                cols.push_back(rd.index(kNameCols)), vals.push_back(rd.num());
            if (!rd.done()) return ZLVO_RC_FILE;
            cols.push_back(-1), vals.push_back(-k);
            if (int rc = m.add_obj(int(cols.size()), cols.data(), vals.data(), prio, w, true, err))
                return rc;
        } else if (!rd.done()) {
            return ZLVO_RC_FILE;
        }
        Objective &o = kind == "OBJ" ? m.objs.back() : m.objs[0];
        o.priority = prio, o.weight = w, o.abstol = at, o.reltol = rt;
        int k = kind == "OBJ" ? m.nobjs() - 1 : 0;
        return m.set_names(kNameObjs, k, k, {name}, err);
    }
    if (kind == "XCOL") {
        int j = rd.index(kNameCols);
        double c = rd.num(), lb = rd.num(), ub = rd.num();
        if (!rd.done()) return ZLVO_RC_FILE;
        if (int rc = m.chg_obj(0, 1, &j, &c, true, err)) return rc;
        char both[2] = {'L', 'U'};
        int cols[2] = {j, j};
        double vals[2] = {lb, ub};
        return m.chg_bounds(2, cols, both, vals, true, err);
    }
    if (kind == "XROW") {
        int r = rd.index(kNameRows);
        double rhs = rd.num(), rng = rd.num();
        size_t n = rd.count(2);
        SparseVec v;
        for (size_t k = 0; k < n && rd.ok; ++k)
            v.idx.push_back(rd.index(kNameCols)), v.val.push_back(rd.num());
        if (!rd.done() || v.idx.size() != m.rowlin[size_t(r)].idx.size()) return ZLVO_RC_FILE;
        if (m.rtype[size_t(r)] == 'N') return ZLVO_OK;  // its FREE line was exact already
        if (m.rtype[size_t(r)] == 'R' && !(rng >= 0))
            return failf(err, ZLVO_RC_FILE, "negative range");
        m.rhs[size_t(r)] = rhs, m.rng[size_t(r)] = rng;
        // Same pattern as the row the text gave; only the values are exact now.
        std::vector<std::pair<int, double>> e;
        for (size_t k = 0; k < n; ++k) e.emplace_back(v.idx[k], v.val[k]);
        std::sort(e.begin(), e.end());
        const RowView row = m.rowlin[size_t(r)];
        for (size_t k = 0; k < n; ++k)
            if (row.idx[k] != e[k].first) return ZLVO_RC_FILE;
        double *vals = m.rowlin.values(size_t(r));
        for (size_t k = 0; k < n; ++k) vals[k] = e[k].second;
        return ZLVO_OK;
    }
    if (kind == "XOBJ") {
        double k = rd.num();
        size_t n = rd.count(3);
        QMat q;
        for (size_t i = 0; i < n && rd.ok; ++i) {
            int a = rd.index(kNameCols), b = rd.index(kNameCols);
            double v = rd.num();
            if (rd.ok && !q.emplace(std::make_pair(std::min(a, b), std::max(a, b)), v).second)
                return failf(err, ZLVO_RC_FILE, "a pair of columns given twice");
        }
        if (!rd.done()) return ZLVO_RC_FILE;
        m.objs[0].constant = k;
        m.qobj = std::move(q);
        return ZLVO_OK;
    }
    if (kind == "COL") {
        int j = rd.index(kNameCols);
        std::string t = rd.word();
        double lim = rd.num(), lb = rd.num(), ub = rd.num();
        if (!rd.done() || t.size() != 1) return ZLVO_RC_FILE;
        if (int rc = m.chg_coltype(1, &j, t.c_str(), err)) return rc;
        if (strchr("SRP", t[0]))
            if (int rc = m.chg_glblimit(1, &j, &lim, err)) return rc;
        char both[2] = {'L', 'U'};
        int cols[2] = {j, j};
        double vals[2] = {lb, ub};
        return m.chg_bounds(2, cols, both, vals, true, err);
    }
    // A kind this version does not know would leave part of the model out.
    return failf(err, ZLVO_RC_FILE, "unknown kind of extension line");
}

// Current name of every entity of a type (default names spelled out).
std::vector<std::string> spelled_names(const Model &m, int type, int count) {
    std::vector<std::string> out(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) out[size_t(i)] = m.name_of(type, i);
    return out;
}

// Stores names given per position; a name equal to its position's default name
// becomes the default again, so that it renumbers on deletes.
int store_names(Model &m, int type, std::vector<std::string> names, std::string &err) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == default_name(type, int(i))) names[i].clear();
    if (names.empty()) return ZLVO_OK;
    return m.set_names(type, 0, int(names.size()) - 1, names, err);
}

template <class V>
void permute(V &v, const std::vector<int> &from) {
    V out;
    out.reserve(from.size());
    for (int k : from) out.push_back(std::move(v[size_t(k)]));
    v = std::move(out);
}

// Puts the columns of a model just read in the order `order` lists their names;
// columns the reader never saw (in no row, objective or bound) come back with their
// default data. Runs before any construct refers to columns.
int restore_cols(Model &m, const std::vector<std::string> &order, std::string &why) {
    const int n = int(order.size());
    std::vector<int> from(static_cast<size_t>(n), -1);
    std::vector<char> taken(size_t(m.ncols()), 0);
    int missing = 0;
    for (int j = 0; j < n; ++j) {
        int k = m.find_name(kNameCols, order[size_t(j)]);
        if (k >= 0 && taken[size_t(k)]) return why = "column listed twice", ZLVO_RC_FILE;
        if (k >= 0) taken[size_t(k)] = 1, from[size_t(j)] = k;
        missing += k < 0;
    }
    if (m.ncols() + missing != n)
        return why = "the file has columns the list leaves out", ZLVO_RC_FILE;
    std::vector<std::string> names = spelled_names(m, kNameCols, m.ncols());
    if (missing) {
        const int base = m.ncols();
        if (int rc = m.add_cols(missing, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                true, why))
            return rc;
        int next = base;
        for (int j = 0; j < n; ++j)
            if (from[size_t(j)] < 0) from[size_t(j)] = next++, names.push_back(order[size_t(j)]);
    }
    std::vector<int> to(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) to[size_t(from[size_t(j)])] = j;
    permute(m.lb, from), permute(m.ub, from), permute(m.limit, from), permute(m.ctype, from);
    permute(names, from);
    for (Objective &o : m.objs) permute(o.coef, from);
    std::vector<int> ri;
    std::vector<double> rv;
    for (size_t r = 0; r < m.rowlin.size(); ++r) {
        const RowView v = m.rowlin[r];
        std::vector<std::pair<int, double>> e;
        for (size_t k = 0; k < v.idx.size(); ++k) e.emplace_back(to[size_t(v.idx[k])], v.val[k]);
        std::sort(e.begin(), e.end());
        ri.clear(), rv.clear();
        for (const auto &x : e) ri.push_back(x.first), rv.push_back(x.second);
        m.rowlin.replace_row(r, ri.data(), rv.data(), ri.size());
    }
    QMat q;
    for (const auto &e : m.qobj) {
        int a = to[size_t(e.first.first)], b = to[size_t(e.first.second)];
        q[{std::min(a, b), std::max(a, b)}] = e.second;
    }
    m.qobj = std::move(q);
    return store_names(m, kNameCols, std::move(names), why);
}

// Joins the halves <name>lo and <name>up HiGHS's LP writer made of each ranged row
// back into one row (a writer that kept the row whole wrote it as <=).
int restore_ranges(Model &m, const std::vector<std::pair<std::string, double>> &ranges,
                   std::string &why) {
    std::vector<std::string> names = spelled_names(m, kNameRows, m.nrows());
    std::vector<int> halves;
    for (const auto &r : ranges) {
        const int lo = m.find_name(kNameRows, r.first + kSplitSuffixes[0]);
        const int up = m.find_name(kNameRows, r.first + kSplitSuffixes[1]);
        const int whole = m.find_name(kNameRows, r.first);
        if (lo >= 0 && up >= 0) {
            if (m.rtype[size_t(lo)] != 'G' || m.rtype[size_t(up)] != 'L')
                return why = "halves of a ranged row are not >= and <=", ZLVO_RC_FILE;
            m.rtype[size_t(up)] = 'R';
            m.rng[size_t(up)] = m.rhs[size_t(up)] - m.rhs[size_t(lo)];
            names[size_t(up)] = r.first;
            halves.push_back(lo);
        } else if (whole >= 0 && m.rtype[size_t(whole)] == 'L') {
            m.rtype[size_t(whole)] = 'R';
            m.rng[size_t(whole)] = r.second;
        } else {
            return why = "ranged row not in the file", ZLVO_RC_FILE;
        }
    }
    if (halves.empty()) return ZLVO_OK;
    std::sort(halves.begin(), halves.end());
    for (auto it = halves.rbegin(); it != halves.rend(); ++it)
        names.erase(names.begin() + *it);
    if (int rc = m.del_rows(int(halves.size()), halves.data(), nullptr, why)) return rc;
    return store_names(m, kNameRows, std::move(names), why);
}

struct FreeRow {
    int index = 0;
    std::string name;
    std::vector<int> cols;
    std::vector<double> vals;
};

// Puts free rows the reader dropped back at their positions.
int restore_free_rows(Model &m, std::vector<FreeRow> rows, std::string &why) {
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](const FreeRow &r) { return m.find_name(kNameRows, r.name) >= 0; }),
               rows.end());
    if (rows.empty()) return ZLVO_OK;
    std::sort(rows.begin(), rows.end(),
              [](const FreeRow &a, const FreeRow &b) { return a.index < b.index; });
    const int old = m.nrows(), total = old + int(rows.size());
    for (size_t k = 0; k < rows.size(); ++k)
        if (rows[k].index >= total || (k > 0 && rows[k].index == rows[k - 1].index))
            return why = "free row position out of range", ZLVO_RC_FILE;
    std::vector<std::string> names = spelled_names(m, kNameRows, old);
    std::vector<char> type(rows.size(), 'N');
    std::vector<int64_t> start;
    std::vector<int> idx;
    std::vector<double> val;
    for (const FreeRow &r : rows) {
        start.push_back(int64_t(idx.size()));
        idx.insert(idx.end(), r.cols.begin(), r.cols.end());
        val.insert(val.end(), r.vals.begin(), r.vals.end());
        names.push_back(r.name);
    }
    if (int rc = m.add_rows(int(rows.size()), int64_t(idx.size()), type.data(), nullptr, nullptr,
                            start.data(), idx.data(), val.data(), true, why))
        return rc;
    std::vector<int> from;
    size_t next_free = 0;
    int next_old = 0;
    for (int i = 0; i < total; ++i) {
        if (next_free < rows.size() && rows[next_free].index == i)
            from.push_back(old + int(next_free++));
        else
            from.push_back(next_old++);
    }
    permute(m.rtype, from), permute(m.rhs, from), permute(m.rng, from);
    m.rflags.permute(from), m.inds.permute(from), m.rowlin.permute_rows(from);
    m.rowq.permute(from), permute(names, from);
    return store_names(m, kNameRows, std::move(names), why);
}

}  // namespace

int read_extensions(const std::string &text, bool lp, Model &m, std::string &err) {
    const std::string tag = std::string(lp ? "\\" : "*") + " ZLVO";
    KeptLines lines;
    std::istringstream f(text);
    std::string line;
    for (long lineno = 1; std::getline(f, line); ++lineno) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.compare(0, tag.size(), tag) == 0) lines.add(lineno, line);
    }
    return read_extensions(lines, lp, m, err);
}

int read_extensions(const KeptLines &tagged, bool lp, Model &m, std::string &err) {
    const std::string head = std::string(lp ? "\\" : "*") + " ZLVO-EXTENSIONS ";
    const std::string tag = std::string(lp ? "\\" : "*") + " ZLVO ";
    struct Line {
        long no;
        std::string kind;
        std::string text;
        size_t rest;  // where the record's fields start in text
    };
    // The records by their place in `tagged`: a file of many short records costs a word each
    // here, each record is taken out again where a pass looks at it.
    std::vector<size_t> records;
    auto line_of = [&](size_t k) {
        std::string line = tagged.line(k);
        size_t b = tag.size();
        while (b < line.size() && (line[b] == ' ' || line[b] == '\t')) ++b;
        size_t e = b;
        while (e < line.size() && line[e] != ' ' && line[e] != '\t') ++e;
        std::string kind = line.substr(b, e - b);
        return Line{tagged.number(k), std::move(kind), std::move(line), e};
    };
    for (size_t k = 0; k < tagged.size(); ++k) {
        if (!tagged.starts_with(k, head) && !tagged.starts_with(k, tag)) continue;
        const long lineno = tagged.number(k);
        const std::string line = tagged.line(k);
        if (line.compare(0, head.size(), head) == 0) {
            int64_t version = 0;
            if (!parse_integer(line.substr(head.size()), 1, kExtensionsVersion, version)) {
                err = format("line %ld: extension lines of an unknown version", lineno);
                return ZLVO_RC_FILE;
            }
            continue;
        }
        if (line.compare(0, tag.size(), tag) != 0) continue;
        records.push_back(k);
    }
    auto fail = [&](const Line &l, const std::string &why) {
        err = format("line %ld: extension line %s: %s", l.no, l.kind.c_str(),
                     why.empty() ? "malformed" : why.c_str());
        return ZLVO_RC_FILE;
    };
    // Rows and columns first, as the file had them: the other lines refer to them.
    std::vector<FreeRow> free_rows;
    std::vector<std::pair<std::string, double>> ranges;
    const size_t none = size_t(-1);
    size_t free_line = none, range_line = none;
    for (size_t k : records) {
        const Line l = line_of(k);
        Reader rd(l.text, l.rest, m);
        std::string why;
        if (l.kind == "COLS") {
            std::vector<std::string> order(rd.count(1));
            for (std::string &s : order) s = unescape_word(rd.word());
            if (!rd.done()) return fail(l, why);
            if (restore_cols(m, order, why)) return fail(l, why);
        } else if (l.kind == "RANGE") {
            std::string name = unescape_word(rd.word());
            const double r = rd.num();
            if (!rd.done()) return fail(l, why);
            ranges.emplace_back(std::move(name), r);
            range_line = k;
        } else if (l.kind == "FREE") {
            FreeRow r;
            r.index = int(rd.integer(0, INT_MAX));
            r.name = unescape_word(rd.word());
            size_t n = rd.count(2);
            for (size_t k = 0; k < n && rd.ok; ++k)
                r.cols.push_back(rd.index(kNameCols)), r.vals.push_back(rd.num());
            if (!rd.done()) return fail(l, why);
            free_rows.push_back(std::move(r));
            free_line = k;
        }
    }
    if (range_line != none) {
        std::string why;
        if (restore_ranges(m, ranges, why)) return fail(line_of(range_line), why);
    }
    if (free_line != none) {
        std::string why;
        if (restore_free_rows(m, std::move(free_rows), why)) return fail(line_of(free_line), why);
    }
    for (size_t k : records) {
        const Line l = line_of(k);
        if (l.kind == "COLS" || l.kind == "RANGE" || l.kind == "FREE" || l.kind == "NAME")
            continue;
        Reader rd(l.text, l.rest, m);
        std::string why;
        if (apply_line(m, l.kind, rd, why)) return fail(l, why);
    }
    // Names last: every line above refers to the names the file gave.
    std::vector<std::pair<int, std::string>> renames[2];
    for (size_t k : records) {
        const Line l = line_of(k);
        if (l.kind != "NAME") continue;
        Reader rd(l.text, l.rest, m);
        const std::string which = rd.word();
        const int type = which == "C" ? kNameCols : kNameRows;
        const int i = rd.index(type);
        std::string own = unescape_word(rd.word());
        if (!rd.done() || (which != "C" && which != "R")) return fail(l, "");
        if (own.find('\0') != std::string::npos) return fail(l, "a name holding a NUL byte");
        renames[type == kNameCols].emplace_back(i, std::move(own));
    }
    for (int type : {int(kNameRows), int(kNameCols)}) {
        if (renames[type == kNameCols].empty()) continue;
        std::vector<std::string> names = spelled_names(m, type, m.name_count(type));
        for (auto &e : renames[type == kNameCols]) names[size_t(e.first)] = std::move(e.second);
        if (int rc = store_names(m, type, std::move(names), err)) return rc;
    }
    return ZLVO_OK;
}

}  // namespace zlvo
