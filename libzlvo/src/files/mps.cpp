// MPS files read and written by the library (format and rules in files/mps.h).
#include "files/mps.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <cstdio>
#include <sstream>
#include <memory>
#include <unordered_map>

#include "files/numtext.h"
#include "internal.h"

namespace zlvo {
namespace {

// Turns MPS text into a model and a model back into MPS text. MpsText passes single lines to an
// MpsReader, which switches section on header lines and hands data lines to the handler of the
// current section. The handlers gather everything in the reader's own tables and turn names into
// indices at once, so ROWS must precede COLUMNS, and COLUMNS the sections that refer to either.
// After the last line, finish() checks that ENDATA was reached and build() makes the model from
// the tables. write_mps_text goes the other way and spells out bounds where the reader's defaults
// would differ.
enum class Sec { None, Name, ObjSense, Rows, Columns, Rhs, Ranges, Bounds, Quad, End };

struct SecName {
    const char *word;
    Sec sec;
};
// Words are compared exactly, so a section name in lower case is unknown. The three quadratic
// words share one Sec, and since repeats are detected by Sec, a file can hold one of them at most
// once.
constexpr SecName kSections[] = {
    {"NAME", Sec::Name},       {"OBJSENSE", Sec::ObjSense}, {"ROWS", Sec::Rows},
    {"COLUMNS", Sec::Columns}, {"RHS", Sec::Rhs},           {"RANGES", Sec::Ranges},
    {"BOUNDS", Sec::Bounds},   {"QUADOBJ", Sec::Quad},      {"QMATRIX", Sec::Quad},
    {"QSECTION", Sec::Quad},   {"ENDATA", Sec::End}};

// Sections other readers know and this one does not take: refused by name rather than
// read as a model without them.
constexpr const char *kUnsupported[] = {"QCMATRIX", "QSECTION", "SOS", "INDICATORS", "CSECTION",
                                        "GENCONS", "PWLOBJ", "OBJNAME", "LAZYCONS", "USERCUTS",
                                        "SETS"};

// A value at the solver's infinity or beyond, which the API takes as no coefficient.
bool infinite_value(double v) { return std::fabs(v) >= ZLVO_INFINITY; }

// Row kinds of the ROWS section; the objective and dropped free rows are not model rows.
constexpr int kRowObjective = -1, kRowDropped = -2;

// A column as gathered so far, starting from the MPS default of 0 to infinity. bounded records
// that some BOUNDS line named the column, even one that left the values at their defaults; build()
// needs this to tell an integer column without bounds from one given 0 to infinity on purpose. For
// a semi column lb holds the threshold until build() moves it.
struct Col {
    double lb = 0.0, ub = ZLVO_INFINITY, limit = 0.0;
    bool integer = false, bounded = false, semi = false;
    double obj = 0.0;
};

// Line-by-line parser state. Rows and columns are numbered in the order they appear, and the
// vectors below are parallel tables over those numbers. The first error ends the reading: handlers
// return its code at once and may leave a line half applied, which does no harm because m is
// assigned at the very end of build().
struct MpsReader {
    Model &m;
    std::string &err;
    long lineno = 0;
    std::vector<std::string> w;  // words of the current line

    int sense = 1;
    bool have_objective = false;
    double constant = 0.0;
    bool have_constant = false;
    std::unordered_map<std::string, int> row_index;  // model row, or kRowObjective/kRowDropped
    // Indexed by model row, as are rhs, rng, their have_ flags and row_entries. rtype grows in
    // ROWS; the others get their size at the COLUMNS header, when the number of rows is final.
    std::vector<char> rtype;
    std::vector<double> rhs, rng;
    std::vector<char> have_rhs, have_rng;
    std::unordered_map<std::string, int> col_index;
    std::vector<std::string> col_names, row_names;
    std::vector<Col> cols;
    // For each model row, its (column, value) pairs. Columns come in one contiguous block each, so
    // the pairs arrive in ascending column order.
    std::vector<std::vector<std::pair<int, double>>> row_entries;
    std::vector<char> obj_seen;
    // Pairs are kept with the smaller column first, so that x y and y x meet under the same key in
    // build().
    std::vector<std::pair<std::pair<int, int>, double>> quad;
    std::string rhs_set, rng_set, bnd_set;

    // Puts the current line number before the message and returns the file error code, so a
    // handler can write "return fail(...)". The attribute counts the hidden this pointer as
    // argument 1, which makes the format argument 2.
    int fail(const char *fmt, ...) __attribute__((format(printf, 2, 3))) {
        va_list ap;
        va_start(ap, fmt);
        err = format("line %ld: ", lineno) + vformat(fmt, ap);
        va_end(ap);
        return ZLVO_RC_FILE;
    }

    int number(const std::string &s, double &v, NumForm form = NumForm::Finite) {
        if (!parse_number(s, v, form)) return fail("\"%s\" is not a number", s.c_str());
        return ZLVO_OK;
    }

    int row(const std::string &name, int &r) {
        auto it = row_index.find(name);
        if (it == row_index.end()) return fail("no row named '%s' in ROWS", name.c_str());
        r = it->second;
        return ZLVO_OK;
    }

    int col(const std::string &name, int &j) {
        auto it = col_index.find(name);
        if (it == col_index.end()) return fail("no column named '%s' in COLUMNS", name.c_str());
        j = it->second;
        return ZLVO_OK;
    }

    // A set name of an RHS, RANGES or BOUNDS line: one set per section.
    int set_name(std::string &seen, const std::string &name, const char *section) {
        if (seen.empty()) seen = name;
        if (seen != name)
            return fail("a second %s set '%s' (the first is '%s')", section, name.c_str(),
                        seen.c_str());
        return ZLVO_OK;
    }

    // The first N row is the objective and any later N row is dropped. Both still enter row_index
    // with a negative marker, so that later sections can name them without an "unknown row" error,
    // but they get no place in rtype or row_names. Callers of row() must therefore handle negative
    // values before using the result as an index.
    int rows_line() {
        if (w.size() != 2) return fail("a ROWS line is a type (N, L, G or E) and a name");
        const std::string &t = w[0];
        // A type longer than one letter becomes '?', which is not in "NLGE" and is refused below.
        // Lower-case letters are accepted.
        const char type = t.size() == 1 ? char(toupper((unsigned char)t[0])) : '?';
        if (!strchr("NLGE", type)) return fail("unknown row type '%s'", t.c_str());
        if (row_index.count(w[1])) return fail("row '%s' given twice", w[1].c_str());
        if (type == 'N') {
            row_index[w[1]] = have_objective ? kRowDropped : kRowObjective;
            have_objective = true;
            return ZLVO_OK;
        }
        // Keeps every row number, and the count itself, within int.
        if (rtype.size() >= size_t(INT_MAX - 1)) return fail("too many rows");
        row_index[w[1]] = int(rtype.size());
        row_names.push_back(w[1]);
        rtype.push_back(type);
        return ZLVO_OK;
    }

    // True between INTORG and INTEND. A column takes the flag when its first line is read; nested,
    // unmatched or unclosed markers are errors.
    bool in_marker = false;
    int columns_line() {
        if (w.size() == 3 && w[1] == "'MARKER'") {
            if (w[2] == "'INTORG'" && !in_marker) return in_marker = true, ZLVO_OK;
            if (w[2] == "'INTEND'" && in_marker) return in_marker = false, ZLVO_OK;
            return fail("marker %s where it does not belong", w[2].c_str());
        }
        if (w.size() != 3 && w.size() != 5)
            return fail("a COLUMNS line is a column name and one or two pairs of row and value");
        int j;
        // A name that differs from the previous line's starts a new column, and then it must not
        // be known already. This keeps the entries of a column together, and both the duplicate
        // check on entries.back() and the column order within rows depend on it.
        if (col_names.empty() || col_names.back() != w[0]) {
            if (col_index.count(w[0]))
                return fail("column '%s' comes back after other columns", w[0].c_str());
            if (cols.size() >= size_t(INT_MAX - 1)) return fail("too many columns");
            j = int(cols.size());
            col_index[w[0]] = j;
            col_names.push_back(w[0]);
            cols.emplace_back();
            cols.back().integer = in_marker;
            obj_seen.push_back(0);
        } else {
            j = int(cols.size()) - 1;
        }
        for (size_t k = 1; k + 1 < w.size(); k += 2) {
            int r;
            double v;
            if (int rc = row(w[k], r)) return rc;
            if (int rc = number(w[k + 1], v)) return rc;
            // As the API: a coefficient at the solver's infinity is no coefficient a solve
            // can use.
            if (infinite_value(v))
                return fail("infinite %s %s of column '%s'",
                            r == kRowObjective ? "cost" : "coefficient", w[k + 1].c_str(),
                            w[0].c_str());
            // The number has been parsed and checked by now, so a malformed value on a dropped row
            // is still an error.
            if (r == kRowDropped) continue;
            if (r == kRowObjective) {
                if (obj_seen[size_t(j)]) return fail("column '%s' has two objective entries",
                                                     w[0].c_str());
                obj_seen[size_t(j)] = 1;
                cols[size_t(j)].obj = v;
                continue;
            }
            auto &entries = row_entries[size_t(r)];
            // Looking at the last entry is enough: column numbers never go down while reading, so
            // an earlier entry of this same column can only be the newest one in the row.
            if (!entries.empty() && entries.back().first == j)
                return fail("column '%s' has two entries in row '%s'", w[0].c_str(),
                            w[k].c_str());
            entries.emplace_back(j, v);
        }
        return ZLVO_OK;
    }

    // RHS and RANGES lines: [set] row value [row value].
    int value_line(bool ranges) {
        const char *section = ranges ? "RANGES" : "RHS";
        if (w.size() < 2 || w.size() > 5)
            return fail("an %s line is an optional set name and one or two pairs of row and "
                        "value", section);
        size_t k = 0;
        // Pairs take an even number of words, so an odd count means that a set name stands in
        // front. "RHS c1 5" has three words and reads c1 = 5 in set RHS; "c1 5 c2 7" has four and
        // no set name.
        if (w.size() % 2 == 1) {
            if (int rc = set_name(ranges ? rng_set : rhs_set, w[0], section)) return rc;
            k = 1;
        }
        for (; k + 1 < w.size(); k += 2) {
            int r;
            double v;
            if (int rc = row(w[k], r)) return rc;
            if (int rc = number(w[k + 1], v, ranges ? NumForm::Finite : NumForm::Bound))
                return rc;
            if (r == kRowDropped) continue;
            if (r == kRowObjective) {
                if (ranges) return fail("a range on the objective row '%s'", w[k].c_str());
                if (have_constant) return fail("two right-hand sides of the objective");
                have_constant = true;
                // MPS puts the objective's constant on the right-hand side, so its sign flips: an
                // entry of 5 means a constant of -5. write_mps_text negates it again.
                constant = -v;
                continue;
            }
            std::vector<char> &seen = ranges ? have_rng : have_rhs;
            if (seen[size_t(r)])
                return fail("row '%s' has two %s entries", w[k].c_str(), section);
            seen[size_t(r)] = 1;
            (ranges ? rng : rhs)[size_t(r)] = v;
        }
        return ZLVO_OK;
    }

    // Works in three steps: classify the type by whether it takes a value, sort the remaining
    // words into set, column and value, then apply the type to the column. Lines act in file
    // order, so a later line for the same side of a column replaces the earlier one.
    int bounds_line() {
        if (w.empty()) return fail("empty BOUNDS line");
        std::string t = w[0];
        for (char &c : t) c = char(toupper((unsigned char)c));
        static const char *const kWithValue[] = {"UP", "LO", "FX", "LI", "UI"};
        static const char *const kNoValue[] = {"FR", "MI", "PL"};
        static const char *const kOptional[] = {"BV", "SC", "SI"};
        auto among = [&](const char *const *list, size_t n) {
            for (size_t i = 0; i < n; ++i)
                if (t == list[i]) return true;
            return false;
        };
        const bool with = among(kWithValue, 5), none = among(kNoValue, 3),
                   optional = among(kOptional, 3);
        if (!with && !none && !optional) return fail("unknown bound type '%s'", w[0].c_str());
        // Words after the type: [set] column [value].
        std::string set, cname, value;
        const size_t n = w.size() - 1;
        // With the type not counted, the value is the last word and the column the one before it,
        // whether or not a set name leads.
        if (with && (n == 2 || n == 3)) {
            if (n == 3) set = w[1];
            cname = w[n - 1], value = w[n];
        } else if (none && (n == 1 || n == 2)) {
            if (n == 2) set = w[1];
            cname = w[n];
        } else if (optional && n >= 1 && n <= 3) {
            if (n == 1) {
                cname = w[1];
            } else if (n == 3) {
                set = w[1], cname = w[2], value = w[3];
            } else if (col_index.count(w[2])) {  // set and column, or column and value
                // Two words after the type are ambiguous here, and the column table decides. In
                // "BV BND x" the last word is a column, so BND is the set; in "SC x 40", with no
                // column called 40, x is the column and 40 its upper bound.
                set = w[1], cname = w[2];
            } else {
                cname = w[1], value = w[2];
            }
        } else {
            return fail("a %s bound is %s", t.c_str(),
                        with   ? "an optional set name, a column and a value"
                        : none ? "an optional set name and a column"
                               : "an optional set name, a column and an optional value");
        }
        if (!set.empty())
            if (int rc = set_name(bnd_set, set, "BOUNDS")) return rc;
        int j;
        if (int rc = col(cname, j)) return rc;
        double v = 0.0;
        if (!value.empty())
            if (int rc = number(value, v, NumForm::Bound)) return rc;
        Col &c = cols[size_t(j)];
        // Set for every bound type, including those that restate a default such as PL. It switches
        // off the 0 to 1 default of integer columns in build().
        c.bounded = true;
        // UP and LO change one side and leave the other as it was; a negative UP does not move the
        // lower bound.
        if (t == "UP" || t == "UI") c.ub = v;
        if (t == "LO" || t == "LI") c.lb = v;
        if (t == "FX") c.lb = c.ub = v;
        if (t == "FR") c.lb = -ZLVO_INFINITY, c.ub = ZLVO_INFINITY;
        if (t == "MI") c.lb = -ZLVO_INFINITY;
        if (t == "PL") c.ub = ZLVO_INFINITY;
        if (t == "LI" || t == "UI") c.integer = true;
        if (t == "BV") {
            // BV fixes the bounds at 0 and 1 by itself, so a value is merely checked: 0 and 1 are
            // accepted and have no effect.
            if (!value.empty() && v != 0.0 && v != 1.0)
                return fail("a BV bound with the value %s", value.c_str());
            c.integer = true, c.lb = 0.0, c.ub = 1.0;
        }
        if (t == "SC" || t == "SI") {
            c.semi = true;
            // The value is the upper bound, infinite when left out. The lower bound stays
            // untouched, so a LO line before or after this one can set the threshold.
            c.ub = value.empty() ? ZLVO_INFINITY : v;
            c.integer = t == "SI";  // SC is continuous even among integer markers
        }
        return ZLVO_OK;
    }

    // full is true for QMATRIX and QSECTION, where the entry whose first column comes later is
    // skipped: with x before y, "x y 3" is kept and "y x 3" passed over. Diagonal entries have
    // equal columns and are kept. For QUADOBJ either order is taken and stored with the smaller
    // column first.
    int quad_line(bool full) {
        if (w.size() != 3) return fail("a quadratic line is two columns and a value");
        int a, b;
        double v;
        if (int rc = col(w[0], a)) return rc;
        if (int rc = col(w[1], b)) return rc;
        if (int rc = number(w[2], v)) return rc;
        if (infinite_value(v)) return fail("infinite quadratic coefficient %s", w[2].c_str());
        if (full && a > b) return ZLVO_OK;  // QMATRIX gives both triangles: one is enough
        quad.push_back({{std::min(a, b), std::max(a, b)}, v});
        return ZLVO_OK;
    }

    int objsense_word(const std::string &s) {
        if (s == "MAX" || s == "MAXIMIZE" || s == "MAXIMISE") return sense = -1, ZLVO_OK;
        if (s == "MIN" || s == "MINIMIZE" || s == "MINIMISE") return sense = 1, ZLVO_OK;
        return fail("unknown objective sense '%s'", s.c_str());
    }

    // Turns the gathered tables into a model. It works on a local model and moves it into m as the
    // last step, so a failure leaves m as it was. Errors here concern the file as a whole and
    // carry no line number.
    int build() {
        const size_t n = cols.size(), nr = rtype.size();
        std::vector<double> obj(n), lb(n), ub(n), limit(n, 0.0);
        std::vector<char> ctype(n, 'C');
        for (size_t j = 0; j < n; ++j) {
            // A copy, because the defaults and the threshold shift below change the bounds.
            Col c = cols[j];
            if (c.integer && !c.bounded) c.ub = 1.0;  // MPS: integer columns are binary
            obj[j] = c.obj;
            if (c.semi) {
                // The lower bound of a semi-continuous column is its threshold, which the
                // API takes finite only.
                if (infinite_value(c.lb))
                    return failf(err, ZLVO_RC_FILE, "semi-continuous column '%s' has an infinite "
                                 "threshold", col_names[j].c_str());
                // 'R' is semi-continuous and integer, 'S' semi-continuous only. The threshold
                // moves to limit and the lower bound becomes 0: LO 2 with SC 10 gives limit 2 and
                // bounds 0 to 10.
                ctype[j] = c.integer ? 'R' : 'S';
                limit[j] = c.lb;
                c.lb = 0.0;
            } else if (c.integer) {
                // An integer column counts as binary when its final bounds are exactly 0 and 1,
                // whether they came from BV, from separate bounds or from the integer default.
                ctype[j] = c.lb == 0.0 && c.ub == 1.0 ? 'B' : 'I';
            }
            lb[j] = c.lb, ub[j] = c.ub;
        }
        std::vector<char> type(nr);
        std::vector<double> rrhs(nr), rrng(nr, 0.0);
        std::vector<int64_t> start(nr + 1, 0);
        std::vector<int> idx;
        std::vector<double> val;
        for (size_t i = 0; i < nr; ++i) {
            // Row i owns idx and val from start[i] up to start[i + 1]. The slot after the last row
            // is left at 0 here, and the total number of entries goes to add_rows separately.
            start[i] = int64_t(idx.size());
            auto &e = row_entries[i];
            std::sort(e.begin(), e.end());
            for (const auto &x : e) idx.push_back(x.first), val.push_back(x.second);
            // A range turns the row into lower..upper; its sign matters on E rows only.
            type[i] = rtype[i];
            rrhs[i] = rhs[i];
            if (!have_rng[i]) continue;
            const double r = rng[i], b = rhs[i];
            // L reaches down from its right-hand side and G up, both by the absolute range. An E
            // row goes the way the sign points: with right-hand side 10, a range of -3 gives 7 to
            // 10 and a range of 3 gives 10 to 13.
            double lo, up;
            if (rtype[i] == 'L') lo = b - std::fabs(r), up = b;
            else if (rtype[i] == 'G') lo = b, up = b + std::fabs(r);
            else if (r >= 0) lo = b, up = b + r;
            else lo = b + r, up = b;
            // A ranged row is stored as type 'R' with its upper end as right-hand side and its
            // width as range. A G row with right-hand side 4 and range 2 covers 4 to 6 and becomes
            // 6 with range 2.
            type[i] = 'R', rrhs[i] = up, rrng[i] = up - lo;
        }
        Model out;
        std::string why;
        int rc = out.add_cols(int(n), 0, obj.data(), nullptr, nullptr, nullptr, lb.data(),
                              ub.data(), true, why);
        if (!rc)
            rc = out.add_rows(int(nr), int64_t(idx.size()), type.data(), rrhs.data(), rrng.data(),
                              start.data(), idx.data(), val.data(), true, why);
        if (rc) return failf(err, ZLVO_RC_FILE, "%s", why.c_str());
        // Types and thresholds are written straight into the model, since add_cols was given none
        // of them.
        for (size_t j = 0; j < n; ++j) out.ctype[j] = ctype[j], out.limit[j] = limit[j];
        for (const auto &q : quad) {
            if (out.qobj.count(q.first))
                return failf(err, ZLVO_RC_FILE, "two quadratic objective entries of columns "
                             "'%s' and '%s'", col_names[size_t(q.first.first)].c_str(),
                             col_names[size_t(q.first.second)].c_str());
            if (q.second != 0.0) out.qobj[q.first] = q.second;
        }
        out.objs[0].constant = constant;
        out.sense = sense;
        if ((rc = set_read_names(out, kNameRows, row_names, why)) ||
            (rc = set_read_names(out, kNameCols, col_names, why)))
            return failf(err, ZLVO_RC_FILE, "%s", why.c_str());
        m = std::move(out);
        return ZLVO_OK;
    }

    // Reading state between lines.
    Sec sec = Sec::None;
    // Indexed by Sec and set when a header is accepted. It serves both the "given twice" check and
    // the order checks between sections.
    bool seen[int(Sec::End) + 1] = {};
    // want_sense is true after an OBJSENSE header without a word, until the next data line
    // supplies MIN or MAX; another header in between is an error. full_quad tells quad_line
    // whether both triangles are expected.
    bool want_sense = false, full_quad = false;
    long end_line = 0;

    // One line of the file (without its end), in order; lineno is its number.
    int line(const std::string &line) {
        if (sec == Sec::End) return ZLVO_OK;  // sections of other programs' own, as others do
        if (line.empty() || line[0] == '*') return ZLVO_OK;
        for (unsigned char c : line)
            if ((c < ' ' && c != '\t') || c == 0x7f)
                return fail("control character 0x%02X in the line", c);
        split_words(line, w);
        if (w.empty()) return ZLVO_OK;
        const bool header = line[0] != ' ' && line[0] != '\t';
        if (header) {
            if (want_sense) return fail("OBJSENSE without MIN or MAX");
            Sec next = Sec::None;
            for (const SecName &s : kSections)
                if (w[0] == s.word) next = s.sec;
            if (next == Sec::None) {
                for (const char *u : kUnsupported)
                    if (w[0] == u) return fail("section %s is not supported", u);
                return fail("unknown section '%s'", w[0].c_str());
            }
            if (seen[int(next)]) return fail("section %s given twice", w[0].c_str());
            const bool before_rows = next == Sec::Name || next == Sec::ObjSense;
            if (before_rows && seen[int(Sec::Rows)])
                return fail("section %s after ROWS", w[0].c_str());
            if (next == Sec::Columns && !seen[int(Sec::Rows)])
                return fail("COLUMNS before ROWS");
            if (!before_rows && next != Sec::Rows && next != Sec::Columns &&
                !seen[int(Sec::Columns)])
                return fail("section %s before COLUMNS", w[0].c_str());
            // Leaving COLUMNS is the moment to notice an INTORG without its INTEND, as nothing
            // after it looks at the marker again.
            if (sec == Sec::Columns && in_marker) return fail("integer marker block not ended");
            seen[int(next)] = true;
            sec = next;
            if (next == Sec::End) end_line = lineno;
            if (next == Sec::Columns) {
                // ROWS cannot come again, so the row count is final. The COLUMNS, RHS and RANGES
                // handlers index these tables by row number without a further check and rely on
                // this sizing.
                row_entries.resize(rtype.size());
                rhs.assign(rtype.size(), 0.0), rng.assign(rtype.size(), 0.0);
                have_rhs.assign(rtype.size(), 0), have_rng.assign(rtype.size(), 0);
            }
            if (next == Sec::ObjSense) {
                if (w.size() > 2) return fail("OBJSENSE takes one word");
                if (w.size() == 2) {
                    if (int rc = objsense_word(w[1])) return rc;
                } else {
                    want_sense = true;
                }
            } else if (next == Sec::Quad) {
                full_quad = w[0] != "QUADOBJ";
                if (w[0] == "QSECTION") {
                    int r = 0;
                    // The row must be the one registered as the objective. An unknown name fails
                    // in row(), whose message is then replaced by this one.
                    if (w.size() != 2 || row(w[1], r) || r != kRowObjective)
                        return fail("QSECTION of a constraint is not supported");
                } else if (w.size() != 1) {
                    return fail("section %s takes no words", w[0].c_str());
                }
            } else if (next == Sec::Name) {
                // the problem is named after the file
            } else if (w.size() != 1) {
                return fail("section %s takes no words", w[0].c_str());
            }
            return ZLVO_OK;
        }
        switch (sec) {
            case Sec::ObjSense: {
                if (!want_sense) return fail("OBJSENSE takes one word");
                if (w.size() != 1) return fail("OBJSENSE takes one word");
                want_sense = false;
                return objsense_word(w[0]);
            }
            case Sec::Rows: return rows_line();
            case Sec::Columns: return columns_line();
            case Sec::Rhs: return value_line(false);
            case Sec::Ranges: return value_line(true);
            case Sec::Bounds: return bounds_line();
            case Sec::Quad: return quad_line(full_quad);
            default: return fail("a line outside any section");
        }
    }

    // After the last line: the model, when the file was whole.
    int finish() {
        // ENDATA is the sign of a complete file; without it the gathered tables are not built,
        // since a truncated file could otherwise pass for a smaller model.
        if (sec != Sec::End) {
            err = format("line %ld: the file ends without ENDATA (cut short?)", lineno);
            return ZLVO_RC_FILE;
        }
        if (!seen[int(Sec::Rows)] || !seen[int(Sec::Columns)]) {
            err = format("line %ld: ENDATA before %s", end_line,
                         seen[int(Sec::Rows)] ? "COLUMNS" : "ROWS");
            return ZLVO_RC_FILE;
        }
        return build();
    }
};

// Seventeen significant digits are enough for a double to be read back to the same value. The
// longest such text is about 24 characters, well within the buffer.
std::string num(double v) {
    char b[40];
    snprintf(b, sizeof b, "%.17g", v);
    return b;
}

}  // namespace

// Owns the model and message that the reader refers to. r holds references to m and err of this
// same object, so an Impl must not be copied or moved; it lives on the heap and stays at one
// address. Binding err before its own construction is fine, as the reader does not use it until
// lines arrive.
struct MpsText::Impl {
    Model m;
    MpsReader r;
    std::string err;
    Impl() : r{m, err} {}
};

MpsText::MpsText() : impl_(new Impl) {}
// Defaulted here, where Impl is a complete type and can be destroyed.
MpsText::~MpsText() = default;

// Passes the line on with its number and copies the reader's message out on failure. Running out
// of memory is turned into a return code, so std::bad_alloc does not reach the caller.
int MpsText::line(long no, const std::string &text, std::string &err) {
    try {
        impl_->r.lineno = no;
        if (int rc = impl_->r.line(text)) return err = impl_->err, rc;
        return ZLVO_OK;
    } catch (const std::bad_alloc &) {
        return failf(err, ZLVO_RC_NOMEM, "out of memory");
    }
}

// To be called once, after the last line; lines is the number reported when ENDATA is lacking. The
// caller's m is assigned on success only, and the built model is moved out.
int MpsText::finish(long lines, Model &m, std::string &err) {
    try {
        impl_->r.lineno = lines;
        if (int rc = impl_->r.finish()) return err = impl_->err, rc;
    } catch (const std::bad_alloc &) {
        return failf(err, ZLVO_RC_NOMEM, "out of memory");
    }
    m = std::move(impl_->m);
    return ZLVO_OK;
}

// The column type as the file can express it. Bounds decide between 'B' and 'I', not the stored
// type: a 'B' column fixed at 1 to 1 comes out as 'I', because a BV line would widen it to 0 to 1
// again.
char mps_column_type(const Model &m, int j) {
    const char t = m.ctype[size_t(j)];
    const bool binary_bounds = m.lb[size_t(j)] == 0.0 && m.ub[size_t(j)] == 1.0;
    switch (t) {
        case 'I': case 'B': case 'P': return binary_bounds ? 'B' : 'I';
        case 'S': case 'R': return t;
        default: return 'C';
    }
}

// Writes sections in the order the reader demands. rows and cols must hold a name for every row
// and column of m; they are written as given, while the problem name goes through escape_word.
std::string write_mps_text(const Model &m, const std::vector<std::string> &rows,
                           const std::vector<std::string> &cols, const std::string &probname) {
    const int n = m.ncols(), nr = m.nrows();
    std::string obj = "Obj";
    {
        std::unordered_map<std::string, int> taken;
        for (const std::string &r : rows) taken[r] = 1;
        // The objective shares the name space of the rows, so its name must differ from all of
        // them. If a row is called Obj, the objective becomes Obj_1, then Obj_2 and so on until a
        // free name is found.
        for (int k = 1; taken.count(obj); ++k) obj = "Obj_" + std::to_string(k);
    }
    std::ostringstream o;
    o << "NAME " << (probname.empty() ? std::string("problem") : escape_word(probname)) << "\n";
    if (m.sense == -1) o << "OBJSENSE\n    MAX\n";
    // The objective stands first because the reader takes the first N row as the objective and
    // drops later ones, including any free rows of the model written below.
    o << "ROWS\n N  " << obj << "\n";
    for (int i = 0; i < nr; ++i) {
        const char t = m.rtype[size_t(i)];
        // MPS has no type for a ranged row. It is written as L with its upper end, and the RANGES
        // entry adds the width: 2 to 7 becomes L, right-hand side 7, range 5, which build() turns
        // back into 2 to 7.
        o << ' ' << (t == 'R' ? 'L' : t) << "  " << rows[size_t(i)] << "\n";
    }
    // Columns of the row-wise matrix.
    std::vector<std::vector<std::pair<int, double>>> bycol(static_cast<size_t>(n));
    for (int i = 0; i < nr; ++i) {
        const RowView v = m.rowlin[size_t(i)];
        for (size_t k = 0; k < v.idx.size(); ++k)
            bycol[size_t(v.idx[k])].emplace_back(i, v.val[k]);
    }
    o << "COLUMNS\n";
    bool marked = false;
    int marker = 0;
    auto put_marker = [&](bool start) {
        char b[32];
        snprintf(b, sizeof b, "    MARKER%04d", marker++);
        o << b << "  'MARKER'  " << (start ? "'INTORG'" : "'INTEND'") << "\n";
        marked = start;
    };
    for (int j = 0; j < n; ++j) {
        const char t = mps_column_type(m, j);
        const bool integer = t == 'I' || t == 'B' || t == 'R';
        // A marker is written only where integrality changes from one column to the next, so a run
        // of integer columns shares one block. For the types C, I, I, C, INTORG comes before the
        // second column and INTEND before the fourth.
        if (integer != marked) put_marker(integer);
        const std::string &c = cols[size_t(j)];
        const double cost = m.objs[0].coef[size_t(j)];
        // A column with no entries still gets a line, so that it is read at its place.
        if (cost != 0.0 || bycol[size_t(j)].empty())
            o << "    " << c << "  " << obj << "  " << num(cost) << "\n";
        for (const auto &e : bycol[size_t(j)])
            o << "    " << c << "  " << rows[size_t(e.first)] << "  " << num(e.second) << "\n";
    }
    // Closes a block that lasts to the final column; the reader refuses to leave COLUMNS with one
    // open.
    if (marked) put_marker(false);
    o << "RHS\n";
    if (m.objs[0].constant != 0.0)
        o << "    RHS  " << obj << "  " << num(-m.objs[0].constant) << "\n";
    for (int i = 0; i < nr; ++i)
        if (m.rtype[size_t(i)] != 'N' && m.rhs[size_t(i)] != 0.0)
            o << "    RHS  " << rows[size_t(i)] << "  " << num(m.rhs[size_t(i)]) << "\n";
    bool ranges = false;
    for (int i = 0; i < nr; ++i) {
        if (m.rtype[size_t(i)] != 'R') continue;
        if (!ranges) o << "RANGES\n", ranges = true;
        o << "    RNG  " << rows[size_t(i)] << "  " << num(m.rng[size_t(i)]) << "\n";
    }
    o << "BOUNDS\n";
    auto bound = [&](const char *type, int j, const double *v) {
        o << ' ' << type << " BND  " << cols[size_t(j)];
        if (v) o << "  " << num(*v);
        o << "\n";
    };
    for (int j = 0; j < n; ++j) {
        const char t = mps_column_type(m, j);
        const double lb = m.lb[size_t(j)], ub = m.ub[size_t(j)];
        const bool inf_lb = lb <= -ZLVO_INFINITY, inf_ub = ub >= ZLVO_INFINITY;
        if (t == 'S' || t == 'R') {
            const double limit = m.limit[size_t(j)];
            // The threshold of a semi-continuous column travels as its lower bound. A zero
            // threshold needs no line, as 0 is the reader's default.
            if (limit != 0.0) bound("LO", j, &limit);
            if (inf_ub) o << " " << (t == 'S' ? "SC" : "SI") << " BND  " << cols[size_t(j)]
                          << "  Inf\n";
            else bound(t == 'S' ? "SC" : "SI", j, &ub);
            continue;
        }
        if (t == 'B') {
            bound("BV", j, nullptr);
            continue;
        }
        if (inf_lb && inf_ub) {
            bound("FR", j, nullptr);
            continue;
        }
        if (lb == ub) {
            bound("FX", j, &lb);
            continue;
        }
        // An integer column gets its LO line even for 0, and a PL line when it has no upper bound.
        // Without any bound line the reader would give it an upper bound of 1, so an integer
        // column from 0 to infinity is written as LO 0 and PL. For a continuous column both are
        // the default and nothing is written.
        if (inf_lb) bound("MI", j, nullptr);
        else if (lb != 0.0 || t == 'I') bound("LO", j, &lb);
        if (!inf_ub) bound("UP", j, &ub);
        else if (t == 'I') bound("PL", j, nullptr);
    }
    if (!m.qobj.empty()) {
        o << "QUADOBJ\n";
        // Each stored pair is written once, which is the form QUADOBJ expects; the QMATRIX form
        // would need both triangles.
        for (const auto &e : m.qobj)
            o << "    " << cols[size_t(e.first.first)] << "  " << cols[size_t(e.first.second)]
              << "  " << num(e.second) << "\n";
    }
    o << "ENDATA\n";
    return o.str();
}

}  // namespace zlvo
