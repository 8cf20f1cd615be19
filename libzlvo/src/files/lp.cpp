// LP files read by the library (format and rules in files/lp.h).
#include "files/lp.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <deque>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "files/numtext.h"
#include "internal.h"

namespace zlvo {

namespace {

// Keywords have no kind of their own: they arrive as T::Name, and the grammar tells them from
// column names by their place in the line and their text.
enum class T { Name, Num, Plus, Minus, Times, Slash, Caret, Colon, LBracket, RBracket, Rel, Eof };
// The values are chosen so that negation turns a relation around: "3 <= x" has kLe, and -kLe is
// kGe, which gives "x >= 3".
enum Rel { kLe = -1, kEq = 0, kGe = 1 };

// Line ends make no word of their own. The grammar finds the end of a statement by the flag first
// on the word after it, so this flag must be right on each word.
struct Tok {
    T t = T::Eof;
    std::string s;     // the text as written
    double v = 0.0;    // numbers: the value
    int rel = kEq;     // relations
    long line = 0;
    bool first = false;  // first word of its line
};

// Digits and periods cannot start a name, which keeps names apart from numbers. Bytes from 0x80 up
// are taken, so UTF-8 names pass. strchr would also match a zero byte, but next_line has refused
// control characters before a word is made.
bool name_start(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80 ||
           strchr("_!\"#$%&();?@'`{}|~", c) != nullptr;
}
bool name_char(unsigned char c) {
    return name_start(c) || (c >= '0' && c <= '9') || c == '.' || c == ',';
}
bool digit(char c) { return c >= '0' && c <= '9'; }
// What may stand right after a number. '\0' is what next_word passes for the end of the line.
// Since letters are missing here, "3x" is refused as a number, while "3 x" is a coefficient and a
// column.
bool delimiter(char c) {
    return c == '\0' || c == ' ' || c == '\t' || strchr("+-*/^:[]<>=", c) != nullptr;
}

std::string lower(std::string s) {
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Compares without regard to ASCII case, so w must be given in lower case.
bool is_word(const Tok &t, const char *w) { return t.t == T::Name && lower(t.s) == w; }
bool is_inf(const Tok &t) { return is_word(t, "inf") || is_word(t, "infinity"); }
bool is_sign(const Tok &t) { return t.t == T::Plus || t.t == T::Minus; }

const char *rel_text(int rel) { return rel == kLe ? "<=" : rel == kGe ? ">=" : "="; }

// Words of the text, a line at a time, with as much lookahead as the grammar needs.
class Lexer {
  public:
    // Both references are kept, so the source and the error text must outlive the lexer.
    Lexer(LineSource &src, std::string &err) : src_(src), err_(err) {}

    // The k-th word ahead (0: the next); T::Eof past the end. rc_ is set on an error.
    // Words are made as they are looked at, so that a long line costs no more than itself.
    const Tok &peek(size_t k = 0) {
        while (buf_.size() <= k && !eof_ && !rc_)
            if (!next_word()) next_line();
        if (k < buf_.size()) return buf_[k];
        // The same word is returned at the end of the text and after an error, so a caller that
        // sees T::Eof must ask rc() before it reports an early end. Its first flag is false, which
        // is why tests for a new line also test for T::Eof.
        eof_tok_.line = src_.line_number();
        return eof_tok_;
    }
    // Returns a copy, because the word leaves buf_ here and a reference from peek(0) dies with it.
    // References to later words stay valid, since a deque keeps them when its front is removed or
    // its back grows. At the end nothing is removed and T::Eof comes back again.
    Tok take() {
        Tok t = peek();
        if (!buf_.empty()) buf_.pop_front();
        last_ = t;
        return t;
    }
    const Tok &last() const { return last_; }
    int rc() const { return rc_; }
    long line() const { return src_.line_number(); }

  private:
    // Stops the making of further words, but words already in buf_ are still handed out by peek.
    // That is why the grammar asks rc() after looking ahead and does not rely on T::Eof alone.
    int fail(const std::string &why) {
        err_ = format("line %ld: %s", no_, why.c_str());
        rc_ = ZLVO_RC_FILE;
        return rc_;
    }

    void next_line() {
        line_.clear();
        pos_ = 0;
        const int got = src_.next(line_, err_);
        // Any other value is the source's own error code, and the source has already filled err_,
        // so the text is left as it is.
        if (got != 0 && got != 1) {
            rc_ = got;
            return;
        }
        if (got == 0) {
            eof_ = true;
            return;
        }
        no_ = src_.line_number();
        first_ = true;
        // A backslash starts a comment wherever it stands. It is cut off before the check for
        // control characters, so these are refused in the text but not in a comment.
        const size_t comment = line_.find('\\');
        if (comment != std::string::npos) line_.resize(comment);
        // The loop variable is unsigned so that bytes from 0x80 up do not compare as negative and
        // fall under ' '.
        for (unsigned char c : line_)
            if ((c < ' ' && c != '\t') || c == 0x7f) {
                fail(format("control character 0x%02X in the line", c));
                return;
            }
    }

    // The next word of the current line onto buf_; false at the end of the line.
    bool next_word() {
        const std::string &line = line_;
        size_t i = pos_;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        pos_ = i;
        if (i >= line.size()) return false;
        const char c = line[i];
        Tok t;
        t.line = no_;
        // first_ is set by next_line and cleared by the first word made, so blank and comment
        // lines between two statements do not disturb the flag.
        t.first = first_;
        first_ = false;
        // A period starts a number only with a digit after it. The scan below takes any run of
        // digits and periods, and parse_number judges the result.
        if (digit(c) || (c == '.' && i + 1 < line.size() && digit(line[i + 1]))) {
            size_t j = i;
            while (j < line.size() && (digit(line[j]) || line[j] == '.')) ++j;
            if (j < line.size() && (line[j] == 'e' || line[j] == 'E')) {
                // The exponent is taken only if a digit follows it: "2e+5" is one number, while
                // for "2e+" the scan stops before the "e", which is no delimiter, and the word is
                // refused.
                size_t k = j + 1;
                if (k < line.size() && (line[k] == '+' || line[k] == '-')) ++k;
                if (k < line.size() && digit(line[k])) {
                    j = k;
                    while (j < line.size() && digit(line[j])) ++j;
                }
            }
            t.s = line.substr(i, j - i);
            if (!delimiter(j < line.size() ? line[j] : '\0') || !parse_number(t.s, t.v)) {
                size_t k = j;
                while (k < line.size() && line[k] != ' ' && line[k] != '\t') ++k;
                fail(format("\"%s\" is not a number", line.substr(i, k - i).c_str()));
                // True although no word was added: false would make peek read another line after
                // the error. The loop in peek ends because rc_ is set.
                return true;
            }
            t.t = T::Num;
            pos_ = j;
        } else if (name_start((unsigned char)c)) {
            size_t j = i;
            while (j < line.size() && name_char((unsigned char)line[j])) ++j;
            if (j - i > ZLVO_MAXNAMELEN) {
                fail(format("a name of %zu bytes (at most %d)", j - i, ZLVO_MAXNAMELEN));
                return true;
            }
            t.t = T::Name;
            t.s = line.substr(i, j - i);
            pos_ = j;
        } else if (c == '<' || c == '>' || c == '=') {
            size_t j = i + 1;
            // "=<" and "=>" mean the same as "<=" and ">=", and a lone "<" or ">" includes
            // equality. The text as written stays in t.s for messages.
            if (c == '=') {
                t.rel = kEq;
                if (j < line.size() && (line[j] == '<' || line[j] == '>'))
                    t.rel = line[j] == '<' ? kLe : kGe, ++j;
            } else {
                t.rel = c == '<' ? kLe : kGe;
                if (j < line.size() && line[j] == '=') ++j;
            }
            t.t = T::Rel;
            t.s = line.substr(i, j - i);
            pos_ = j;
        } else {
            static const struct {
                char c;
                T t;
            } kOps[] = {{'+', T::Plus},  {'-', T::Minus},    {'*', T::Times},
                        {'/', T::Slash}, {'^', T::Caret},    {':', T::Colon},
                        {'[', T::LBracket}, {']', T::RBracket}};
            bool found = false;
            for (const auto &op : kOps)
                if (op.c == c) t.t = op.t, found = true;
            if (!found) {
                fail(format("unexpected character '%c'", c));
                return true;
            }
            t.s = std::string(1, c);
            pos_ = i + 1;
        }
        buf_.push_back(std::move(t));
        return true;
    }

    LineSource &src_;
    std::string &err_;
    std::deque<Tok> buf_;
    Tok eof_tok_, last_;
    std::string line_;  // the current line, without its comment
    size_t pos_ = 0;
    long no_ = 0;
    bool first_ = false;
    bool eof_ = false;
    int rc_ = ZLVO_OK;
};

// None serves twice: as the state of read before the first section, and as the answer of
// section_ahead that a word starts no section.
enum class Sec { None, Objective, Rows, Bounds, Generals, Binaries, Semis, Sos, End };

struct SecWord {
    const char *word;
    Sec sec;
};
// Words are compared after lower(), so entries must be in lower case. Each is a single word of the
// lexer: "s.t." fits because a period may stand inside a name. Headings of several words, such as
// "subject to", are put together in section_ahead.
constexpr SecWord kSectionWords[] = {
    {"minimize", Sec::Objective}, {"maximize", Sec::Objective}, {"minimise", Sec::Objective},
    {"maximise", Sec::Objective}, {"minimum", Sec::Objective},  {"maximum", Sec::Objective},
    {"min", Sec::Objective},      {"max", Sec::Objective},      {"st", Sec::Rows},
    {"s.t.", Sec::Rows},          {"st.", Sec::Rows},           {"bound", Sec::Bounds},
    {"bounds", Sec::Bounds},      {"general", Sec::Generals},   {"generals", Sec::Generals},
    {"gen", Sec::Generals},       {"integer", Sec::Generals},   {"integers", Sec::Generals},
    {"binary", Sec::Binaries},    {"binaries", Sec::Binaries},  {"bin", Sec::Binaries},
    {"semi", Sec::Semis},         {"semis", Sec::Semis},        {"sos", Sec::Sos},
    {"end", Sec::End}};

constexpr double kInf = ZLVO_INFINITY;

struct QTerm {
    // brackets stores the smaller index in a, so "x * y" and "y * x" give the same pair and the
    // checks for repeated pairs find both.
    int a, b;
    double v;  // Hessian form: the objective holds v/2 x_a x_b for a == b, v x_a x_b else
};

// What expression collects from one objective or one row. The pairs are already in Hessian form,
// and the constant is filled only for an objective.
struct Expr {
    std::vector<std::pair<int, double>> lin;
    std::vector<QTerm> quad;
    bool has_constant = false;
    double constant = 0.0;
    bool has_terms() const { return !lin.empty() || !quad.empty(); }
};

// Recursive-descent reader of one LP text. read goes through the sections and hands each statement
// to its method, which appends to the arrays below; at End, build turns them into the model.
// Methods return 0 or an error code, and after an error the reader is not used further. The arrays
// per column have one entry for each name in col_names, and those per row one for each entry in
// rtype.
struct LpReader {
    Lexer lx;
    std::string &err;

    int sense = 1;
    // Columns in the order the text names them.
    std::unordered_map<std::string, int> col_index;
    std::vector<std::string> col_names;
    std::vector<double> obj, lb, ub;
    std::vector<char> integer, binary, semi;
    std::vector<long> semi_line;
    std::vector<long> mark;  // per column: the statement that last used it
    // Raised for each expression and each set, so that repeated columns are found without clearing
    // mark. New columns start with mark 0, which no statement has, since the first one gets 1.
    long stamp = 0;
    std::map<std::pair<int, int>, double> qobj;
    double constant = 0.0;
    // Rows.
    std::unordered_set<std::string> row_labels;
    std::vector<std::string> row_names;
    std::vector<char> rtype;
    std::vector<double> rhs, rng;
    // Holds the start of each row in ridx and rval without a closing entry; the last row runs to
    // the end of ridx.
    std::vector<int64_t> rstart;
    std::vector<int> ridx;
    std::vector<double> rval;
    std::vector<std::pair<int, std::vector<QTerm>>> rowq;
    // Sets.
    std::vector<std::string> set_names;
    std::vector<char> set_type;
    std::vector<int64_t> set_start;
    std::vector<int> set_cols;
    std::vector<double> set_ref;

    LpReader(LineSource &src, std::string &e) : lx(src, e), err(e) {}

    // The format attribute counts the hidden this as argument 1, so the format is argument 3 and
    // its values start at 4.
    int fail_at(long no, const char *fmt, ...) __attribute__((format(printf, 3, 4))) {
        if (lx.rc()) return lx.rc();  // the word that could not be read is the reason
        va_list ap;
        va_start(ap, fmt);
        err = format("line %ld: ", no) + vformat(fmt, ap);
        va_end(ap);
        return ZLVO_RC_FILE;
    }
    // Lexer errors come first: the word that failed is the reason.
    int rc() const { return lx.rc(); }

    // The section a line starting at the next word switches to (and how many words its
    // keyword takes), Sec::None when the next word starts no section.
    Sec section_ahead(size_t &words) {
        const Tok &t = lx.peek();
        words = 1;
        // A keyword counts only as the first word of a line. In "x + bounds >= 1" the name bounds
        // is a column, but a line that starts with it opens the Bounds section.
        if (t.t != T::Name || !t.first) return Sec::None;
        const std::string w = lower(t.s);
        for (const SecWord &s : kSectionWords)
            if (w == s.word) {
                // The lexer splits "semi-continuous" into a name, a minus and a name. All three
                // must be on one line; otherwise only the first word is the heading.
                if (s.sec == Sec::Semis) {  // "semi-continuous"
                    const Tok &dash = lx.peek(1), &rest = lx.peek(2);
                    if (dash.t == T::Minus && dash.line == t.line && rest.line == t.line &&
                        is_word(rest, "continuous"))
                        words = 3;
                }
                return s.sec;
            }
        const Tok &second = lx.peek(1);
        if (second.line == t.line &&
            ((w == "subject" && is_word(second, "to")) || (w == "such" && is_word(second, "that")))) {
            words = 2;
            return Sec::Rows;
        }
        return Sec::None;
    }
    bool at_section() {
        size_t words;
        return section_ahead(words) != Sec::None;
    }
    bool at_end() { return lx.peek().t == T::Eof || at_section(); }

    // Unsupported sections other writers use: refused by name rather than read wrongly.
    int check_unsupported() {
        const Tok &t = lx.peek(), &second = lx.peek(1);
        // Both words must share a line, so a column named "constraints" on the line below
        // "General" is still read as a column.
        if (t.t != T::Name || !t.first || second.line != t.line) return ZLVO_OK;
        const std::string w = lower(t.s), w2 = second.t == T::Name ? lower(second.s) : "";
        if ((w == "lazy" && w2 == "constraints") || (w == "user" && w2 == "cuts") ||
            (w == "general" && w2 == "constraints"))
            return fail_at(t.line, "section \"%s %s\" is not supported", t.s.c_str(),
                           second.s.c_str());
        return ZLVO_OK;
    }

    // Gives the index of a named column and creates the column at its first mention, in whatever
    // section that is. Defaults are cost 0 and bounds 0 to infinity. A new array per column must
    // also grow here, or its indexes no longer match col_names.
    int column(const Tok &t, int &j) {
        if (is_inf(t)) return fail_at(t.line, "\"%s\" where a column name belongs", t.s.c_str());
        auto it = col_index.find(t.s);
        if (it != col_index.end()) {
            j = it->second;
            return ZLVO_OK;
        }
        if (col_names.size() >= size_t(INT32_MAX - 1)) return fail_at(t.line, "too many columns");
        j = int(col_names.size());
        col_index.emplace(t.s, j);
        col_names.push_back(t.s);
        obj.push_back(0.0), lb.push_back(0.0), ub.push_back(kInf);
        integer.push_back(0), binary.push_back(0), semi.push_back(0), semi_line.push_back(0);
        mark.push_back(0);
        return ZLVO_OK;
    }

    // What follows the end of an expression where it cannot end.
    int misplaced(const Tok &t, const char *where) {
        if (rc()) return rc();
        const Tok &prev = lx.last();
        const char *after = prev.t == T::Name ? "a name" : prev.t == T::Num ? "a number" : nullptr;
        // Covers text such as "3 x y", where y follows a name. A word that starts a line is left
        // out, since there the missing piece is more likely the statement's end than an operator.
        if ((t.t == T::Name || t.t == T::Num) && after && !t.first)
            return fail_at(t.line, "\"%s\" follows %s without an operator", t.s.c_str(), after);
        if (t.t == T::Eof) return fail_at(t.line, "the file ends %s", where);
        return fail_at(t.line, "\"%s\" %s", t.s.c_str(), where);
    }

    // A value standing alone: [sign] number or [sign] inf. Large magnitudes are infinite.
    bool value_ahead(size_t k = 0) {
        const Tok &t = lx.peek(k);
        // With a sign in front, the word after it decides, so "- inf" counts as a value and "- x"
        // does not.
        if (is_sign(t)) return value_ahead_unsigned(k + 1);
        return value_ahead_unsigned(k);
    }
    bool value_ahead_unsigned(size_t k) {
        const Tok &t = lx.peek(k);
        return t.t == T::Num || is_inf(t);
    }
    // Takes an optional sign and a number or "inf"; what names the value in messages. The number
    // may stand on a later line, so callers that want it on the same line, such as bound, must
    // check that first.
    int value(double &v, const char *what) {
        const Tok &t0 = lx.peek();
        if (rc()) return rc();
        double sign = 1.0;
        if (is_sign(t0)) {
            sign = t0.t == T::Minus ? -1.0 : 1.0;
            const Tok s = lx.take();
            const Tok &n = lx.peek();
            if (rc()) return rc();
            if (n.t != T::Num && !is_inf(n))
                return fail_at(s.line, "a sign without its number (%s)", what);
        }
        const Tok &t = lx.peek();
        if (t.t == T::Num) {
            v = t.v;
        } else if (is_inf(t)) {
            v = kInf;
        } else {
            // (a number on the next line is taken above: a statement may run over lines)
            if (t.t == T::Eof || at_section() || t.first)
                return fail_at(lx.last().line, "%s missing", what);
            return fail_at(t.line, "\"%s\" where %s belongs", t.s.c_str(), what);
        }
        lx.take();
        v *= sign;
        // Limits the value to plus or minus kInf, so that later code can find an infinite side by
        // comparing with kInf.
        if (v >= kInf) v = kInf;
        if (v <= -kInf) v = -kInf;
        return ZLVO_OK;
    }

    int coefficient_ok(const Tok &t, double v) {
        if (std::fabs(v) >= kInf)
            return fail_at(t.line, "coefficient %s is infinite (%g or more)", t.s.c_str(), kInf);
        return ZLVO_OK;
    }

    // Quadratic terms in brackets; `scale` is the sign before them.
    int brackets(Expr &e, double scale) {
        // Each term after the first needs a sign, and the terms are held back until the closing
        // bracket, because a "/2" after it changes them all. Empty brackets add nothing and are no
        // error. Repeated pairs are left to the caller, which sees all brackets of its expression.
        const Tok open = lx.take();
        std::vector<QTerm> terms;
        for (bool first = true;; first = false) {
            const Tok &t = lx.peek();
            if (rc()) return rc();
            if (t.t == T::RBracket) break;
            if (t.t == T::Eof || at_section())
                return fail_at(t.t == T::Eof ? open.line : t.line,
                               "the bracket opened on line %ld is not closed", open.line);
            double sign = 1.0, coef = 1.0;
            if (is_sign(t)) {
                sign = t.t == T::Minus ? -1.0 : 1.0;
                lx.take();
                if (is_sign(lx.peek())) return fail_at(lx.peek().line, "two signs in a row");
            } else if (!first) {
                return misplaced(t, "inside the brackets");
            }
            // A copy, since its text is still needed for messages after the word has been taken.
            Tok c = lx.peek();
            if (c.t == T::Num) {
                lx.take();
                coef = c.v;
                if (int rc_ = coefficient_ok(c, coef)) return rc_;
                if (lx.peek().t == T::Num)
                    return fail_at(lx.peek().line, "two numbers in a row (\"%s\" \"%s\")",
                                   c.s.c_str(), lx.peek().s.c_str());
            }
            const Tok a = lx.peek();
            if (rc()) return rc();
            if (a.t != T::Name || at_section())
                return fail_at(a.t == T::Eof ? lx.last().line : a.line,
                               "a quadratic term without its columns");
            lx.take();
            int ja, jb;
            if (int r = column(a, ja)) return r;
            const Tok op = lx.peek();
            if (op.t == T::Times) {
                lx.take();
                const Tok b = lx.peek();
                if (rc()) return rc();
                if (b.t != T::Name || at_section())
                    return fail_at(b.t == T::Eof ? op.line : b.line,
                                   "\"*\" without the column after it");
                lx.take();
                if (int r = column(b, jb)) return r;
            } else if (op.t == T::Caret) {
                lx.take();
                const Tok p = lx.peek();
                if (rc()) return rc();
                if (p.t != T::Num || p.v != 2.0)
                    return fail_at(p.t == T::Eof ? op.line : p.line,
                                   "only the power 2 is allowed (\"^\" needs 2 after it)");
                lx.take();
                // A square is the pair of a column with itself, which the scaling below recognises
                // by equal indexes.
                jb = ja;
            } else {
                return fail_at(op.t == T::Eof ? a.line : op.line,
                               "a quadratic term is \"x * y\" or \"x ^ 2\"");
            }
            // Orders the pair: columns 4 and 1 are stored as 1 and 4 in whichever order they are
            // written.
            terms.push_back({std::min(ja, jb), std::max(ja, jb), sign * coef});
        }
        lx.take();  // ]
        double half = 1.0;
        if (lx.peek().t == T::Slash) {
            const Tok slash = lx.take();
            const Tok two = lx.peek();
            if (rc()) return rc();
            if (two.t != T::Num || two.v != 2.0)
                return fail_at(two.t == T::Eof ? slash.line : two.line,
                               "only \"/2\" may follow the brackets");
            lx.take();
            half = 0.5;
        }
        // Turns written coefficients into Hessian form, where a square counts half. "[ 3 x^2 + 4 x
        // * y ] / 2" gives 3 * 0.5 * 2 = 3 for the square and 4 * 0.5 = 2 for the product; without
        // "/2" the values are 6 and 4.
        for (QTerm q : terms) {
            q.v *= scale * half * (q.a == q.b ? 2.0 : 1.0);
            e.quad.push_back(q);
        }
        return ZLVO_OK;
    }

    // Terms of an objective or of one side of a row, up to the first word that cannot
    // continue them (which the caller judges). Constants: the objective's stands last; a
    // row holds none among its terms.
    int expression(Expr &e, bool objective) {
        // A new stamp per expression lets a column appear once in each row and once in the
        // objective, while term refuses a second use within the same one.
        ++stamp;
        for (bool first = true;; first = false) {
            const Tok &t = lx.peek();
            if (rc()) return rc();
            double sign = 1.0;
            bool signed_ = false;
            // Copied now because t refers to the sign, which take removes below.
            long sign_line = t.line;
            if (is_sign(t)) {
                sign = t.t == T::Minus ? -1.0 : 1.0;
                signed_ = true;
                lx.take();
                const Tok &n = lx.peek();
                if (rc()) return rc();
                if (is_sign(n)) return fail_at(n.line, "two signs in a row");
            } else if (!first || at_section()) {
                return ZLVO_OK;
            }
            const Tok u = lx.peek();
            if (rc()) return rc();
            if (u.t == T::LBracket) {
                if (int r = brackets(e, sign)) return r;
                continue;
            }
            if (u.t == T::Num) {
                lx.take();
                const Tok &w = lx.peek();
                if (rc()) return rc();
                if (w.t == T::Num)
                    return fail_at(w.line, "two numbers in a row (\"%s\" \"%s\")", u.s.c_str(),
                                   w.s.c_str());
                // A name with a colon after it is a label and not the column of this number, and a
                // section keyword is no column either. In both cases the number stands alone and
                // is treated as a constant.
                if (w.t == T::Name && !is_inf(w) && !at_section() && lx.peek(1).t != T::Colon) {
                    const Tok name = lx.take();
                    if (int r = coefficient_ok(u, u.v)) return r;
                    if (int r = term(e, name, sign * u.v, objective)) return r;
                    continue;
                }
                // A number without its column.
                if (!objective)
                    return fail_at(u.line, "a constant (\"%s\") among the terms of a row: the "
                                   "right-hand side is the only constant of a row", u.s.c_str());
                if (e.has_constant)
                    return fail_at(u.line, "a second constant (\"%s\") in the objective",
                                   u.s.c_str());
                // Only the end of the section may follow the constant, so "x + 5" is accepted and
                // "5 + x" is refused.
                if (!at_end())
                    return fail_at(u.line, "\"%s\" without its column (a constant of the "
                                   "objective stands last)", u.s.c_str());
                if (std::fabs(u.v) >= kInf)
                    return fail_at(u.line, "the objective's constant %s is infinite", u.s.c_str());
                e.has_constant = true;
                e.constant = sign * u.v;
                continue;
            }
            if (u.t == T::Name && !at_section()) {
                if (is_inf(u))
                    return fail_at(u.line, "\"%s\" among the terms", u.s.c_str());
                if (lx.peek(1).t == T::Colon)
                    return fail_at(u.line, "the label \"%s:\" where a term belongs%s", u.s.c_str(),
                                   objective ? "" : " (the row before it has no relation?)");
                lx.take();
                if (int r = term(e, u, sign, objective)) return r;
                continue;
            }
            // If the offending word is on a later line or the text has ended, the message names
            // the line of the sign, where the term was left out.
            if (signed_)
                return fail_at(u.t == T::Eof || u.first ? sign_line : u.line,
                               "a sign without its term");
            return ZLVO_OK;  // empty
        }
    }

    int term(Expr &e, const Tok &name, double coef, bool objective) {
        int j;
        if (int r = column(name, j)) return r;
        if (mark[size_t(j)] == stamp)
            return fail_at(name.line, "column \"%s\" appears twice in the %s", name.s.c_str(),
                           objective ? "objective" : "row");
        mark[size_t(j)] = stamp;
        // Zero coefficients are kept here, so that "0 x" still creates the column and counts as
        // its use; row drops them later.
        e.lin.emplace_back(j, coef);
        return ZLVO_OK;
    }

    int objective_section() {
        const Tok &t = lx.peek();
        // The objective's label and its colon are taken and not stored.
        if (t.t == T::Name && !at_section() && lx.peek(1).t == T::Colon) lx.take(), lx.take();
        if (rc()) return rc();
        Expr e;
        if (int r = expression(e, true)) return r;
        if (!at_end()) {
            const Tok &n = lx.peek();
            if (n.t == T::Rel) return fail_at(n.line, "a relation \"%s\" in the objective",
                                              n.s.c_str());
            return misplaced(n, "cannot continue the objective");
        }
        // Plain assignment loses nothing, because term has refused a column given twice.
        for (const auto &x : e.lin) obj[size_t(x.first)] = x.second;
        for (const QTerm &q : e.quad) {
            // The map is filled from all brackets of the objective, so a pair repeated in a second
            // bracket is found too.
            if (!qobj.emplace(std::make_pair(q.a, q.b), q.v).second)
                return fail_at(lx.last().line, "the quadratic pair \"%s\", \"%s\" appears twice "
                               "in the objective", col_names[size_t(q.a)].c_str(),
                               col_names[size_t(q.b)].c_str());
        }
        constant = e.constant;
        return ZLVO_OK;
    }

    // The row statement ends with its line.
    int statement_end(const char *what) {
        const Tok &n = lx.peek();
        if (rc()) return rc();
        // A statement is complete at the end of the text or when the next word starts a line;
        // anything else on the same line is an error.
        if (n.t == T::Eof || n.first) return ZLVO_OK;
        return fail_at(n.line, "\"%s\" after %s", n.s.c_str(), what);
    }

    // Reads "[label:] [value rel] terms [rel value]" with at least one relation, reduces it to the
    // interval lo..up and appends it to the row arrays. An unlabelled row keeps an empty label,
    // which takes no part in the check for repeated labels.
    int row() {
        const long start_line = lx.peek().line;
        std::string label;
        if (lx.peek().t == T::Name && lx.peek(1).t == T::Colon) {
            label = lx.take().s;
            lx.take();
            if (!row_labels.insert(label).second)
                return fail_at(start_line, "row \"%s\" given twice", label.c_str());
        }
        if (rc()) return rc();
        double left = 0.0;
        int rel1 = kEq;
        bool has_left = false;
        // The relation tells a left-hand side from a coefficient. In "5 <= x" it is word 1 and in
        // "- 5 <= x" it is word 2, while "5 x >= 3" has a name there and goes to expression.
        if (value_ahead() && lx.peek(is_sign(lx.peek()) ? 2 : 1).t == T::Rel) {
            if (int r = value(left, "the left-hand side")) return r;
            rel1 = lx.take().rel;
            has_left = true;
        }
        Expr e;
        if (int r = expression(e, false)) return r;
        const Tok &n = lx.peek();
        if (rc()) return rc();
        double lo = -kInf, up = kInf;
        if (n.t != T::Rel) {
            if (!has_left) {
                if (n.t == T::Eof || n.first)
                    return fail_at(lx.last().line, "the row has no relation (<=, >= or =)");
                return misplaced(n, "where the row's relation belongs");
            }
            // Without a second relation, the value on the left is the row's only side. "3 <= x"
            // passes -kLe, which is kGe, to bounds_of and gives lo = 3 and up = kInf.
            if (!e.has_terms()) return misplaced(n, "where the row's terms belong");
            // left rel terms: the relation turned around
            if (int r = bounds_of(n.line, -rel1, left, lo, up)) return r;
        } else {
            const Tok relt = lx.take();
            // Only a row with two sides needs terms. "c1: >= 0" passes this point as a row without
            // entries.
            if (has_left && !e.has_terms())
                return fail_at(relt.line, "a ranged row without terms");
            double right;
            if (int r = value(right, "the right-hand side")) return r;
            if (has_left) {
                if (rel1 != relt.rel || rel1 == kEq)
                    return fail_at(relt.line, "a ranged row takes two relations the same way "
                                   "(both <= or both >=), not \"%s\" and \"%s\"",
                                   rel_text(rel1), rel_text(relt.rel));
                // Puts the sides in ascending order: in "8 >= x >= 2" the relation is kGe, so a =
                // 2 comes from the right and b = 8 from the left.
                const double a = rel1 == kLe ? left : right, b = rel1 == kLe ? right : left;
                if (a >= kInf || b <= -kInf)
                    return fail_at(relt.line, "no value satisfies the row (an infinite side)");
                if (a > b)
                    return fail_at(relt.line, "the row's lower side %.17g is above its upper "
                                   "side %.17g", a, b);
                lo = a, up = b;
            } else {
                if (int r = bounds_of(relt.line, relt.rel, right, lo, up)) return r;
                if (lx.peek().t == T::Rel)
                    return fail_at(lx.peek().line, "a second relation after the right-hand side");
            }
        }
        if (int r = statement_end("the right-hand side")) return r;
        // The row as HiGHS hands its rows over: free, <=, >=, = or ranged.
        const bool hl = lo > -kInf, hu = up < kInf;
        char type;
        // A ranged row keeps its upper side in b and its width in r: 2 to 8 is stored as type R
        // with b = 8 and r = 6. Equal sides, as in "3 <= x <= 3", become an equation instead, and
        // an infinite side leaves a row of type L, G or N.
        double b = 0.0, r = 0.0;
        if (!hl && !hu) type = 'N';
        else if (!hl) type = 'L', b = up;
        else if (!hu) type = 'G', b = lo;
        else if (lo == up) type = 'E', b = up;
        else type = 'R', b = up, r = up - lo;
        if (rtype.size() >= size_t(INT32_MAX - 1)) return fail_at(start_line, "too many rows");
        row_names.push_back(label);
        rtype.push_back(type), rhs.push_back(b), rng.push_back(r);
        rstart.push_back(int64_t(ridx.size()));
        for (const auto &x : e.lin) {
            // Dropped from the matrix only; the column exists already, even if the text names it
            // nowhere else.
            if (x.second == 0.0) continue;
            ridx.push_back(x.first), rval.push_back(x.second);
        }
        if (!e.quad.empty()) {
            std::vector<QTerm> q = e.quad;
            // Sorting puts equal pairs side by side, so comparing neighbours finds each repeat.
            // This relies on a <= b in each pair.
            std::sort(q.begin(), q.end(), [](const QTerm &x, const QTerm &y) {
                return x.a != y.a ? x.a < y.a : x.b < y.b;
            });
            for (size_t k = 1; k < q.size(); ++k)
                if (q[k].a == q[k - 1].a && q[k].b == q[k - 1].b)
                    return fail_at(start_line, "the quadratic pair \"%s\", \"%s\" appears twice in "
                                   "the row", col_names[size_t(q[k].a)].c_str(),
                                   col_names[size_t(q[k].b)].c_str());
            // The row's type was pushed above, so its index is the size minus one.
            rowq.emplace_back(int(rtype.size()) - 1, std::move(q));
        }
        return ZLVO_OK;
    }

    // lo..up of "terms rel value".
    int bounds_of(long line, int rel, double v, double &lo, double &up) {
        // Refuses only a side that no value can meet. "<= inf" passes and leaves lo and up both
        // infinite, which makes the row free.
        if ((rel == kLe && v <= -kInf) || (rel == kGe && v >= kInf) ||
            (rel == kEq && std::fabs(v) >= kInf))
            return fail_at(line, "no value satisfies the row (an infinite right-hand side)");
        lo = rel == kLe ? -kInf : v;
        up = rel == kGe ? kInf : v;
        return ZLVO_OK;
    }

    int bound() {
        const long line = lx.peek().line;
        // True while the current line holds more words. Unlike a row's right-hand side, a bound
        // must stand on a single line.
        auto more = [&]() { return !lx.peek().first && lx.peek().t != T::Eof; };
        // Sets only the side that the relation speaks of: "x <= 5" changes the upper bound and
        // leaves the lower one as it was, and "x = 3" sets both. A later bound on the same side
        // replaces an earlier one.
        auto set = [&](int j, int rel, double v, long at) {
            if ((rel == kLe && v <= -kInf) || (rel == kGe && v >= kInf) ||
                (rel == kEq && std::fabs(v) >= kInf))
                return fail_at(at, "no value satisfies the bound (an infinite value)");
            if (rel != kGe) ub[size_t(j)] = v;
            if (rel != kLe) lb[size_t(j)] = v;
            // The cast gives this return the same type as fail_at, which the lambda's deduced
            // return type requires.
            return int(ZLVO_OK);
        };
        const Tok first = lx.peek();
        // "inf" at the start is a value, as in "inf >= x", so it goes on to the form with the
        // value first.
        if (first.t == T::Name && !is_inf(first)) {
            lx.take();
            int j;
            if (int r = column(first, j)) return r;
            const Tok &n = lx.peek();
            if (rc()) return rc();
            if (is_word(n, "free") && !n.first) {
                lx.take();
                lb[size_t(j)] = -kInf, ub[size_t(j)] = kInf;
            } else if (n.t == T::Rel && !n.first) {
                const int rel = lx.take().rel;
                double v;
                if (!more()) return fail_at(line, "the bound's value missing");
                if (int r = value(v, "the bound's value")) return r;
                if (int r = set(j, rel, v, line)) return r;
            } else {
                return fail_at(line, "a bound is \"x <= value\", \"value <= x\", \"lo <= x <= up\", "
                               "\"x = value\" or \"x free\"");
            }
            return statement_end("the bound");
        }
        if (!value_ahead())
            return fail_at(line, "a bound is \"x <= value\", \"value <= x\", \"lo <= x <= up\", "
                           "\"x = value\" or \"x free\"");
        double left;
        if (int r = value(left, "the bound's value")) return r;
        const Tok rel1 = lx.peek();
        if (rel1.t != T::Rel || rel1.first) return misplaced(rel1, "where the bound's relation belongs");
        lx.take();
        const Tok name = lx.peek();
        if (rc()) return rc();
        if (name.t != T::Name || name.first || is_inf(name))
            return fail_at(line, "the bound's column missing after \"%s\"", rel1.s.c_str());
        lx.take();
        int j;
        if (int r = column(name, j)) return r;
        // The value stands on the left, so the relation is turned around: "2 <= x" sets the lower
        // bound to 2.
        if (int r = set(j, -rel1.rel, left, line)) return r;
        if (more() && lx.peek().t == T::Rel) {
            const Tok rel2 = lx.take();
            // Both relations must point the same way, so that each sets another side. In "2 <= x
            // <= 8" the first has set the lower bound and the second now sets the upper one to 8.
            if (rel2.rel != rel1.rel || rel1.rel == kEq)
                return fail_at(line, "a bound with two sides takes two relations the same way");
            double right;
            if (!more()) return fail_at(line, "the bound's value missing");
            if (int r = value(right, "the bound's value")) return r;
            if (int r = set(j, rel2.rel, right, line)) return r;
        }
        return statement_end("the bound");
    }

    // Names of integer, binary or semi-continuous columns.
    int column_list(Sec sec) {
        // The list ends at the next section and not at a line end, so names may be spread over
        // lines. A name not seen before becomes a new column.
        while (!at_end()) {
            const Tok t = lx.take();
            if (rc()) return rc();
            if (t.t != T::Name) return fail_at(t.line, "\"%s\" is not a column name", t.s.c_str());
            int j;
            if (int r = column(t, j)) return r;
            if (sec == Sec::Generals) integer[size_t(j)] = 1;
            if (sec == Sec::Binaries) binary[size_t(j)] = 1;
            if (sec == Sec::Semis) semi[size_t(j)] = 1, semi_line[size_t(j)] = t.line;
        }
        // A lexer error looks like the end of the words to at_end and ends the loop, so the code
        // must be returned here.
        return rc();
    }

    int sos() {
        const long line = lx.peek().line;
        std::string label;
        // "::" arrives as two colons. In "S1:: x:1" the third word is a colon, so S1 is the set's
        // type; in "a: S1:: x:1" it is a name, so "a" is the label.
        if (lx.peek().t == T::Name && lx.peek(1).t == T::Colon &&
            !(lx.peek(2).t == T::Colon)) {
            label = lx.take().s;
            lx.take();
        }
        const Tok type = lx.peek();
        if (rc()) return rc();
        const std::string w = type.t == T::Name ? lower(type.s) : "";
        if ((w != "s1" && w != "s2") || lx.peek(1).t != T::Colon || lx.peek(2).t != T::Colon)
            return fail_at(type.t == T::Eof ? line : type.line,
                           "a set is \"[name:] S1:: x:1 y:2 ...\" (or S2)");
        lx.take(), lx.take(), lx.take();
        if (set_names.size() >= size_t(INT32_MAX - 1)) return fail_at(line, "too many sets");
        set_names.push_back(label);
        set_type.push_back(w == "s1" ? '1' : '2');
        set_start.push_back(int64_t(set_cols.size()));
        ++stamp;
        // The word after the colon tells members from the next set: "x:1" goes on with a value,
        // "S2::" with a colon and "b: S1::" with a name. Members may therefore run over several
        // lines, and the next set still ends the list.
        while (lx.peek().t == T::Name && !at_section() && lx.peek(1).t == T::Colon &&
               lx.peek(2).t != T::Colon && lx.peek(2).t != T::Name) {
            const Tok c = lx.take();
            lx.take();
            double v;
            if (int r = value(v, "the set member's weight")) return r;
            if (std::fabs(v) >= kInf) return fail_at(c.line, "an infinite weight in a set");
            int j;
            if (int r = column(c, j)) return r;
            if (mark[size_t(j)] == stamp)
                return fail_at(c.line, "column \"%s\" appears twice in the set", c.s.c_str());
            mark[size_t(j)] = stamp;
            set_cols.push_back(j), set_ref.push_back(v);
        }
        if (rc()) return rc();
        return statement_end("the set");
    }

    // Drives the whole parse. Each turn of the loop takes either a section heading or one
    // statement of the current section, so that a heading is looked for before each statement.
    // Only the End keyword leads to build; a text that stops earlier is refused as cut short.
    int read() {
        // The file starts with the objective's sense.
        size_t words = 1;
        if (lx.peek().t == T::Eof) {
            if (rc()) return rc();
            return fail_at(std::max(lx.line(), 1L), "the file holds no LP problem");
        }
        if (section_ahead(words) != Sec::Objective) {
            if (rc()) return rc();
            return fail_at(lx.peek().line, "an LP file starts with Minimize or Maximize");
        }
        // The constraints may come once and only before bounds, column types and sets. Those later
        // sections may repeat and come in any order, and the constraints may be absent.
        bool seen_rows = false, seen_later = false;
        Sec sec = Sec::None;
        for (;;) {
            if (rc()) return rc();
            const Tok &t = lx.peek();
            if (t.t == T::Eof) break;
            // Must come before section_ahead, which would take "General Constraints" for the
            // Generals section and then read "Constraints" as a column.
            if (int r = check_unsupported()) return r;
            const Sec next = section_ahead(words);
            if (rc()) return rc();
            if (next != Sec::None) {
                const Tok head = lx.peek();
                if (next == Sec::Objective && sec != Sec::None)
                    return fail_at(head.line, "a second objective section");
                if (next == Sec::Rows && (seen_rows || seen_later))
                    return fail_at(head.line, "the constraints section %s",
                                   seen_rows ? "given twice" : "after bounds or column types");
                // All keywords for maximizing start with "max", so three letters are enough; -1
                // stands for maximize and 1 for minimize.
                if (next == Sec::Objective) sense = lower(head.s).compare(0, 3, "max") == 0 ? -1 : 1;
                for (size_t k = 0; k < words; ++k) lx.take();
                if (next == Sec::End) {
                    const Tok &after = lx.peek();
                    if (rc()) return rc();
                    if (after.t != T::Eof) return fail_at(after.line, "text after End");
                    return build();
                }
                seen_rows = seen_rows || next == Sec::Rows;
                seen_later = seen_later || (next != Sec::Rows && next != Sec::Objective);
                sec = next;
                // The objective is read together with its heading, as a single expression that may
                // be empty. The other sections return to the loop and are read one statement at a
                // time.
                if (sec == Sec::Objective)
                    if (int r = objective_section()) return r;
                continue;
            }
            switch (sec) {
                case Sec::Rows:
                    if (int r = row()) return r;
                    break;
                case Sec::Bounds:
                    if (int r = bound()) return r;
                    break;
                case Sec::Generals:
                case Sec::Binaries:
                case Sec::Semis:
                    if (int r = column_list(sec)) return r;
                    break;
                case Sec::Sos:
                    if (int r = sos()) return r;
                    break;
                default:
                    return fail_at(t.line, "\"%s\" outside any section", t.s.c_str());
            }
        }
        // T::Eof also ends the loop after a lexer error, so that error is returned before the
        // missing End is reported.
        if (rc()) return rc();
        return fail_at(lx.line(), "the file ends without End (cut short?)");
    }

    // Settles column types only now, because bounds and types may come in any order in the text.
    // The model is put together in a local object and moved to m as the last step, so a failure
    // leaves m as it was.
    int build() {
        const size_t n = col_names.size(), nr = rtype.size();
        std::vector<char> ctype(n, 'C');
        std::vector<double> limit(n, 0.0);
        for (size_t j = 0; j < n; ++j) {
            // Binary wins over whatever bounds the text gave, wherever they stood. This must
            // precede the semi-continuous check, which then sees a lower bound of 0.
            if (binary[j]) integer[j] = 1, lb[j] = 0.0, ub[j] = 1.0;
            if (semi[j]) {
                if (lb[j] < 0.0)
                    return fail_at(semi_line[j], "semi-continuous column \"%s\" has the negative "
                                   "lower bound %.17g (its threshold)", col_names[j].c_str(), lb[j]);
                ctype[j] = integer[j] ? 'R' : 'S';
                // The lower bound of a semi-continuous column becomes its threshold. With "2 <= x
                // <= 10" the limit is 2 and the bounds are 0 and 10.
                limit[j] = lb[j];
                lb[j] = 0.0;
            } else if (integer[j]) {
                // An integer column with bounds 0 and 1 becomes type B even if it was listed under
                // General.
                ctype[j] = lb[j] == 0.0 && ub[j] == 1.0 ? 'B' : 'I';
            }
        }
        // Errors from the model belong to no single word, so they are reported at the last word
        // taken, which is End.
        const long at = lx.last().line;
        Model out;
        std::string why;
        // Columns go in first and without matrix entries, because the rows added next bring the
        // entries and refer to columns by index.
        int rc_ = out.add_cols(int(n), 0, obj.data(), nullptr, nullptr, nullptr, lb.data(),
                               ub.data(), true, why);
        if (!rc_)
            rc_ = out.add_rows(int(nr), int64_t(ridx.size()), rtype.data(), rhs.data(), rng.data(),
                               rstart.data(), ridx.data(), rval.data(), true, why);
        if (rc_) return fail_at(at, "%s", why.c_str());
        for (size_t j = 0; j < n; ++j) out.ctype[j] = ctype[j], out.limit[j] = limit[j];
        // Pairs with value 0 are left out of the model, although their columns stay.
        for (const auto &q : qobj)
            if (q.second != 0.0) out.qobj[q.first] = q.second;
        for (const auto &rq : rowq) {
            // For "[ 3 x^2 + 4 x * y ]" the stored Hessian values are 6 and 4, and the row is
            // given 3 and 2.
            std::vector<int> a, b;
            std::vector<double> v;
            // The row form holds half the Hessian value: x^2 as 1, x*y as 1/2 each way.
            for (const QTerm &q : rq.second)
                a.push_back(q.a), b.push_back(q.b), v.push_back(q.v / 2);
            if (out.add_qmatrix(rq.first, int64_t(a.size()), a.data(), b.data(), v.data(), true,
                                why))
                return fail_at(at, "%s", why.c_str());
        }
        // Without sets the last index for the names would be -1, so the step is skipped.
        if (!set_type.empty()) {
            if (out.add_sets(int(set_type.size()), int64_t(set_cols.size()), set_type.data(),
                             set_start.data(), set_cols.data(), set_ref.data(), true, why) ||
                out.set_names(kNameSets, 0, int(set_names.size()) - 1, set_names, why))
                return fail_at(at, "%s", why.c_str());
        }
        out.objs[0].constant = constant;
        out.sense = sense;
        if ((rc_ = set_read_names(out, kNameRows, row_names, why)) ||
            (rc_ = set_read_names(out, kNameCols, col_names, why)))
            return fail_at(at, "%s", why.c_str());
        m = std::move(out);
        return ZLVO_OK;
    }

    Model m;
};

}  // namespace

// Fills m only after a complete read, so on an error the caller's model is unchanged. Running out
// of memory anywhere in the parse becomes an error code here; other exceptions, if thrown, pass
// through.
int read_lp(LineSource &lines, Model &m, std::string &err) {
    try {
        LpReader r(lines, err);
        if (int rc = r.read()) return rc;
        m = std::move(r.m);
        return ZLVO_OK;
    } catch (const std::bad_alloc &) {
        return failf(err, ZLVO_RC_NOMEM, "out of memory");
    }
}

}  // namespace zlvo
