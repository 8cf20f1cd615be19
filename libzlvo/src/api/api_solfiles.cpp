// Solution, basis and directive files.
//
// Binary solutions (.sol) are the library's own exact format; ASCII solutions (.slx),
// the CSV solution (.asc with its .hdr), the printable report (.prt), bases (.bss) and
// directives (.dir) are text keyed by the entities' names, so a file written for one
// problem reads into another with the same names. Bases and directives are read and
// written through the library's basis and directive functions, so the files carry
// exactly what those report and accept.
#include <climits>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "files/binio.h"
#include "files/line_reader.h"
#include "files/numtext.h"
#include "internal.h"
#include "nonlinear/nl_store.h"

namespace zlvo {
namespace {

// Both constants open every binary solution. The reader compares these eight bytes, then the
// version, before it interprets anything else, so a change to the layout of the later fields needs
// a new version number.
constexpr char kSolMagic[8] = {'Z', 'L', 'V', 'O', 'B', 'S', 'O', 'L'};
constexpr uint32_t kSolVersion = 1;

// A name given by the caller, or the problem's name with the kind's extension.
std::string file_path(const zo_prob_struct &p, const char *filename, const char *ext) {
    // Null and the empty string both mean the default: problem "plan" with ".slx" gives
    // "plan.slx". A name the caller gives is used as it stands, with no extension added.
    return filename && *filename ? std::string(filename) : p.name + ext;
}

// Rejects the first character of flags that is not in allowed. Null flags pass, and with allowed
// "" only null or an empty string passes.
int check_flags(ProbCall &c, const char *flags, const char *allowed) {
    if (!flags) return ZLVO_OK;
    for (const char *s = flags; *s; ++s)
        if (!std::strchr(allowed, *s))
            return c.fail(ZLVO_RC_INVALID, "unknown flag '%c' in \"%s\"", *s, flags);
    return ZLVO_OK;
}

bool has_flag(const char *flags, char f) {
    // strchr also matches the terminating zero, so f must be a real character.
    return flags && std::strchr(flags, f);
}

std::string num(double v) {
    char b[40];
    // 17 significant digits are enough for a double to read back as the same value. The longest
    // result, such as -1.7976931348623157e+308, has 24 characters and fits the buffer.
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

// Entries of a text file "<kind> <name> <fields...>": the kind letter, the name and the
// `nfields` words after it. Names are written %-escaped where they hold blanks, control
// bytes or '%' (escape_word), so that every name reads back as itself; a name of several
// words is one of a file written before names were escaped, its words joined by a space.
struct Entry {
    char kind;
    // The two spellings differ only when a one-word name holds an escape. entry_index tries name
    // first and falls back to literal.
    std::string name, literal;  // unescaped; as the file spells it
    std::vector<std::string> fields;
};

// Reads the file line by line and calls f(entry) for each entry, in order: the entries are
// used as they come, never all held. 0, or the error of the call.
template <class F>
int each_entry(ProbCall &c, const std::string &path, int nfields, F &&f) {
    // The callback f returns 0 to go on; any other value stops the reading and is returned
    // unchanged. Callers therefore collect into local vectors and apply nothing until this returns
    // 0, because a bad line may follow many good ones.
    FileLines in(kMaxLine);
    std::string err;
    if (int rc = in.open(path, err)) return c.fail_str(rc, err);
    bool ended = false;  // the writers close with ENDATA: a file without it is cut short
    // One Entry serves for all lines and is refilled each time, so a callback must copy whatever
    // it wants to keep.
    Entry e;
    std::vector<std::string> words;
    for (std::string line; in.next(line);) {
        const long lineno = in.number();
        // Blank lines and lines starting with '*' are skipped before the ENDATA test, so they may
        // also follow ENDATA, while any other text there is an error.
        if (line.empty() || line[0] == '*') continue;
        if (ended)
            return c.fail(ZLVO_RC_FILE, "file '%s', line %ld: text after ENDATA", path.c_str(),
                          lineno);
        if (line == "ENDATA") {
            ended = true;
            continue;
        }
        // The problem name in the file is not compared with the current problem, which lets a file
        // written for one problem be read into another.
        if (line.compare(0, 4, "NAME") == 0) continue;
        split_words(line, words);
        // The least a line can hold is the kind, one name word and the fields: 3 words for a
        // solution or basis entry, 6 for a directive. The kind must be a single character.
        if (words.size() < size_t(nfields) + 2 || words[0].size() != 1)
            return c.fail(ZLVO_RC_FILE, "file '%s', line %ld: cannot read \"%s\"", path.c_str(),
                          lineno, line.c_str());
        e.kind = words[0][0];
        // The fields are counted from the end of the line, and what lies between them and the kind
        // is the name. With nfields 1, "C my col 2.5" splits into 4 words, so nname is 2 and the
        // name is "my col".
        const size_t nname = words.size() - size_t(nfields) - 1;
        e.literal.clear();
        for (size_t k = 1; k <= nname; ++k) e.literal += (k > 1 ? " " : "") + words[k];
        // Only a one-word name is unescaped. A name of several words cannot have come from
        // escape_word, so a '%' in it is taken literally.
        e.name = nname == 1 ? unescape_word(words[1]) : e.literal;
        e.fields.assign(words.end() - nfields, words.end());
        if (int rc = f(e)) return rc;
    }
    // The loop ends in the same way at the end of the file and on a read error. The error is
    // tested first, so that a failed read is not reported as a missing ENDATA.
    if (in.failed()) {
        const int rc = in.error(err);
        return c.fail_str(rc, err);
    }
    if (!ended)
        return c.fail(ZLVO_RC_FILE,
                      "file '%s', line %ld: the file ends without ENDATA (cut short?)",
                      path.c_str(), in.number());
    return ZLVO_OK;
}

// Adds the file name and the offending text to a failed parse_number. The result is stored through
// v, which callers use only after a return of 0.
int to_double(ProbCall &c, const std::string &path, const std::string &s, double *v) {
    if (!parse_number(s, *v))
        return c.fail(ZLVO_RC_FILE, "file '%s': \"%s\" is not a number", path.c_str(), s.c_str());
    return ZLVO_OK;
}

// Index of a row ('R'), column ('C') or set ('S') of an entry.
int entry_index(ProbCall &c, const std::string &path, const Entry &e, int *index) {
    // 0 marks an unknown kind here, so none of the three name-type constants may be 0. All three
    // kinds resolve for every file type; callers reject the kinds their own format does not allow.
    const int type = e.kind == 'R'   ? kNameRows
                     : e.kind == 'C' ? kNameCols
                     : e.kind == 'S' ? kNameSets
                                     : 0;
    if (!type)
        return c.fail(ZLVO_RC_FILE, "file '%s': unknown entry kind '%c'", path.c_str(), e.kind);
    *index = c.model().find_name(type, e.name);
    // Covers names written before escaping existed: a column really called "a%20b" is not found
    // under its unescaped form, but is found as spelled. The comparison avoids a second search for
    // the same text.
    if (*index < 0 && e.literal != e.name) *index = c.model().find_name(type, e.literal);
    if (*index < 0)
        return c.fail(ZLVO_RC_FILE, "file '%s': the problem has no %s named '%s'", path.c_str(),
                      type == kNameRows   ? "row"
                      : type == kNameCols ? "column"
                                          : "set",
                      e.name.c_str());
    return ZLVO_OK;
}

// The ASCII solution of the columns at x: "NAME <problem>", " C <name> <value>" lines and
// "ENDATA", with numbers exact to the last bit.
std::string slx_text(const zo_prob_struct &p, const std::vector<double> &x) {
    // x must hold at least one value per column of p, since it is indexed up to ncols without a
    // check. Both callers write the result to a file that each_entry can read back with one field
    // per entry.
    std::ostringstream o;
    o << "NAME " << p.name << "\n";
    for (int j = 0; j < p.model.ncols(); ++j)
        o << " C " << escape_word(p.model.name_of(kNameCols, j)) << " " << num(x[size_t(j)])
          << "\n";
    o << "ENDATA\n";
    return o.str();
}

int need_solution(ProbCall &c) {
    // Callers run this before touching the result vectors, which are indexed by row and column
    // later without a check of their sizes.
    if (!c.data().results.solavail) return c.fail(ZLVO_RC_NOTAVAIL, "no solution available");
    return ZLVO_OK;
}

// Writes text files of the last solution: f(out, problem) fills the text.
template <class F>
int write_text(ZLVOprob prob, const char *fn, const char *filename, const char *flags,
               const char *ext, F &&fill) {
    // The call object lives until the function returns, so fill reads the problem while the call
    // is still held. No flags are accepted by the formats that come through here.
    ProbCall c(prob, fn, Access::Pure);
    if (c.rc()) return c.rc();
    if (int rc = check_flags(c, flags, "")) return rc;
    if (int rc = need_solution(c)) return rc;
    std::string err;
    std::ostringstream out;
    // The whole text is built in memory before the file is written, so fill never deals with file
    // errors.
    fill(out, c.data());
    if (int rc = write_whole_file(file_path(c.data(), filename, ext), out.str(), err))
        return c.fail_str(rc, err);
    return ZLVO_OK;
}

}  // namespace
}  // namespace zlvo

using namespace zlvo;

extern "C" {

// The layout is magic, version, column count, row count, the two availability values, then x,
// slack, duals and djs. No names are stored: values belong to columns and rows by position, unlike
// in the text formats.
int ZLVOwritebinsol(ZLVOprob prob, const char *filename, const char *flags) {
    ProbCall c(prob, "ZLVOwritebinsol", Access::Pure);
    if (c.rc()) return c.rc();
    if (int rc = check_flags(c, flags, "")) return rc;
    if (int rc = need_solution(c)) return rc;
    const zo_prob_struct &p = c.data();
    const Results &r = p.results;
    BinWriter w;
    w.raw(kSolMagic, sizeof kSolMagic);
    w.pod<uint32_t>(kSolVersion);
    w.pod<int32_t>(p.model.ncols()), w.pod<int32_t>(p.model.nrows());
    w.pod<int32_t>(r.solavail), w.pod<int32_t>(r.dualavail);
    // All four vectors are written even when no duals are available, so the reader can always take
    // four in this order.
    w.vec(r.x), w.vec(r.slack), w.vec(r.duals), w.vec(r.djs);
    std::string err;
    if (int rc = write_whole_file(file_path(p, filename, ".sol"), w.data(), err))
        return c.fail_str(rc, err);
    return ZLVO_OK;
}

int ZLVOreadbinsol(ZLVOprob prob, const char *filename, const char *flags) {
    ProbCall c(prob, "ZLVOreadbinsol", Access::ModelEdit);
    if (c.rc()) return c.rc();
    if (int rc = check_flags(c, flags, "")) return rc;
    zo_prob_struct &p = c.data();
    const std::string path = file_path(p, filename, ".sol");
    // The file is read into this local copy, and the problem's own results are replaced only after
    // every check has passed. A damaged or mismatched file leaves the current solution as it was.
    Results r;
    try {
        std::string data, err;
        if (int rc = read_whole_file(path, data, err, std::string(kSolMagic, sizeof kSolMagic)))
            return c.fail_str(rc, err);
        r = p.results;
        BinReader in(data);
        char magic[sizeof kSolMagic];
        in.take(magic, sizeof magic);
        // The version is read only if the magic matched, because || stops at the first true
        // operand. The reads advance through the data, so their order must follow ZLVOwritebinsol
        // exactly.
        if (std::memcmp(magic, kSolMagic, sizeof magic) != 0 || in.pod<uint32_t>() != kSolVersion)
            return c.fail(ZLVO_RC_FILE, "'%s' is not a solution file of this library",
                          path.c_str());
        const int nc = in.pod<int32_t>(), nr = in.pod<int32_t>();
        // The counts must match exactly, since values are assigned by position. They are compared
        // before the vectors are read, which gives this mismatch its own message instead of the
        // one for damage.
        if (nc != p.model.ncols() || nr != p.model.nrows())
            return c.fail(
                ZLVO_RC_FILE,
                "'%s' holds a solution of %d columns and %d rows, the problem has %d and %d",
                path.c_str(), nc, nr, p.model.ncols(), p.model.nrows());
        r.solavail = in.pod<int32_t>(), r.dualavail = in.pod<int32_t>();
        r.x = in.vec<double>(), r.slack = in.vec<double>(), r.duals = in.vec<double>(),
        r.djs = in.vec<double>();
        // Later writers index these vectors by row and column, so their lengths must agree with
        // the counts. Lengths of duals and djs matter only when dualavail is set, as readers look
        // at them only then. Leftover bytes also count as damage.
        const bool ok =
            r.solavail >= ZLVO_SOLSTATUS_OPTIMAL && r.solavail <= ZLVO_SOLSTATUS_INFEASIBLE &&
            r.x.size() == size_t(nc) && r.slack.size() == size_t(nr) &&
            (!r.dualavail || (r.duals.size() == size_t(nr) && r.djs.size() == size_t(nc))) &&
            in.at_end();
        // Thrown rather than returned, so that a size mismatch ends in the same handler and
        // message as other corrupt data.
        if (!ok) throw CorruptFile("inconsistent sizes");
    } catch (const CorruptFile &e) {
        return c.fail(ZLVO_RC_FILE, "solution file '%s' is damaged (%s)", path.c_str(), e.what());
    } catch (const std::bad_alloc &) {
        return c.fail(ZLVO_RC_NOMEM, "out of memory");
    }
    // The move comes after the try block because nothing can fail from here on.
    p.results = std::move(r);
    return ZLVO_OK;
}

int ZLVOwriteslxsol(ZLVOprob prob, const char *filename, const char *flags) {
    return write_text(prob, "ZLVOwriteslxsol", filename, flags, ".slx",
                      [](std::ostream &o, const zo_prob_struct &p) {
                          o << slx_text(p, p.results.x);
                      });
}

int ZSLPwriteslxsol(ZSLPprob slp, const char *filename, const char *flags) {
    SlpCall c(slp, "ZSLPwriteslxsol", Access::Pure);
    if (c.rc()) return c.rc();
    // Tested by hand because check_flags takes a ProbCall and this function holds an SlpCall. The
    // format accepts no flags, so the first character present is already the unknown one.
    if (flags && *flags)
        return c.fail(ZLVO_RC_INVALID, "unknown flag '%c' in \"%s\"", *flags, flags);
    const zo_prob_struct &p = *c.prob().target;
    const size_t n = size_t(p.model.ncols());
    // The last SLP iterate, else (no SLP solve yet) the problem's solution.
    const std::vector<double> *x = nullptr;
    // The size test matters as much as the valid mark: columns may have been added or deleted
    // since the iterate was stored, and slx_text reads one value per column. An iterate of another
    // length falls through to the problem's solution.
    if (p.slp && p.slp->nl.iterate.valid && p.slp->nl.iterate.x.size() == n)
        x = &p.slp->nl.iterate.x;
    else if (p.results.solavail && p.results.x.size() == n)
        x = &p.results.x;
    if (!x) return c.fail(ZLVO_RC_NOTAVAIL, "no solution available");
    std::string err;
    // The message is passed as an argument of "%s", not as the format, because it can contain a
    // file name with '%' in it.
    if (int rc = write_whole_file(file_path(p, filename, ".slx"), slx_text(p, *x), err))
        return c.fail(rc, "%s", err.c_str());
    return ZLVO_OK;
}

// Without flags the file becomes the current solution, with slacks recomputed from the rows. With
// 'm' the same entries are handed over as a MIP start and the current results stay untouched here.
int ZLVOreadslxsol(ZLVOprob prob, const char *filename, const char *flags) {
    std::vector<int> cols;
    std::vector<double> vals;
    const bool mipstart = has_flag(flags, 'm');
    std::string name;
    {
        // With 'm' this block only reads the problem, so it asks for the weaker access. Without it
        // the results are replaced, which needs edit access.
        ProbCall c(prob, "ZLVOreadslxsol", mipstart ? Access::Pure : Access::ModelEdit);
        if (c.rc()) return c.rc();
        if (int rc = check_flags(c, flags, "m")) return rc;
        zo_prob_struct &p = c.data();
        try {
            const std::string path = file_path(p, filename, ".slx");
            if (int rc = each_entry(c, path, 1, [&](const Entry &e) {
                    int j;
                    double v;
                    if (int rc = entry_index(c, path, e, &j)) return rc;
                    if (e.kind != 'C')
                        return c.fail(ZLVO_RC_FILE, "file '%s': solution entries are columns ('C')",
                                      path.c_str());
                    if (int rc = to_double(c, path, e.fields[0], &v)) return rc;
                    // cols and vals grow together, so entry k of one belongs to entry k of the
                    // other in both modes.
                    cols.push_back(j), vals.push_back(v);
                    return ZLVO_OK;
                }))
                return rc;
            if (!mipstart) {
                // The values become the current solution; columns the file omits are 0.
                const Model &m = p.model;
                Results r = p.results;
                r.x.assign(size_t(m.ncols()), 0.0);
                // If a column appears twice, the later line wins.
                for (size_t k = 0; k < cols.size(); ++k) r.x[size_t(cols[k])] = vals[k];
                r.slack.assign(size_t(m.nrows()), 0.0);
                // The file holds no row data, so each slack is derived as right-hand side minus
                // activity. For a row 2x + 3y with right-hand side 10 and x = 1, y = 2, the
                // activity is 8 and the slack 2.
                for (int i = 0; i < m.nrows(); ++i) {
                    double act = 0.0;
                    const RowView row = m.rowlin[size_t(i)];
                    for (size_t q = 0; q < row.idx.size(); ++q)
                        act += row.val[q] * r.x[size_t(row.idx[q])];
                    r.slack[size_t(i)] = m.rhs[size_t(i)] - act;
                }
                // Values read from text are not proved optimal, so the status is feasible whatever
                // it was before. The feasibility itself is not tested against rows or bounds.
                r.solavail = ZLVO_SOLSTATUS_FEASIBLE;
                r.dualavail = 0;
                // Duals of the previous solution would not belong to the new x, so they are
                // dropped together with their availability mark.
                r.duals.clear(), r.djs.clear();
                p.results = std::move(r);
                return ZLVO_OK;
            }
            // Copied while the problem is still held, since the call below runs after c has been
            // destroyed.
            name = p.name;
        } catch (const std::bad_alloc &) {
            return c.fail(ZLVO_RC_NOMEM, "out of memory");
        }
    }
    // A MIP start goes through the MIP-start function, outside this call's lock.
    return ZLVOaddmipsol_witharraysizes(prob, int(cols.size()), vals.data(), int64_t(vals.size()),
                                        cols.data(), int64_t(cols.size()), name.c_str());
}

int ZLVOwritesol(ZLVOprob prob, const char *filename, const char *flags) {
    ProbCall c(prob, "ZLVOwritesol", Access::Pure);
    if (c.rc()) return c.rc();
    if (int rc = check_flags(c, flags, "")) return rc;
    if (int rc = need_solution(c)) return rc;
    const zo_prob_struct &p = c.data();
    const Model &m = p.model;
    const Results &r = p.results;
    // The data file and its header share the stem: <stem>.asc and <stem>.hdr.
    std::string stem = file_path(p, filename, "");
    // Lets a caller give either the stem or the data file: "out" and "out.asc" both produce
    // out.asc and out.hdr. A name that is just ".asc" is kept whole, so the stem is never empty
    // for that reason.
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".asc") == 0)
        stem.resize(stem.size() - 4);
    std::ostringstream hdr, asc;
    // One line: problem name, row count, column count, objective value and solution status.
    hdr << "\"" << p.name << "\"," << m.nrows() << "," << m.ncols() << "," << num(r.objval) << ","
        << r.solstatus << "\n";
    // Fields are kind, number from 1, name, type, activity, slack, dual and right-hand side. The
    // activity is recovered from the stored slack: right-hand side 10 and slack 2 give 8.
    for (int i = 0; i < m.nrows(); ++i)
        asc << "\"R\"," << i + 1 << ",\"" << m.name_of(kNameRows, i) << "\",\""
            << m.rtype[size_t(i)] << "\"," << num(m.rhs[size_t(i)] - r.slack[size_t(i)]) << ","
            << num(r.slack[size_t(i)]) << "," << num(r.dualavail ? r.duals[size_t(i)] : 0.0) << ","
            << num(m.rhs[size_t(i)]) << "\n";
    // Columns keep the same eight fields as rows: the value takes the place of the activity, the
    // slack is a constant 0, then come the reduced cost and the cost in the first objective.
    for (int j = 0; j < m.ncols(); ++j)
        asc << "\"C\"," << j + 1 << ",\"" << m.name_of(kNameCols, j) << "\",\""
            << m.ctype[size_t(j)] << "\"," << num(r.x[size_t(j)]) << ",0,"
            << num(r.dualavail ? r.djs[size_t(j)] : 0.0) << "," << num(m.objs[0].coef[size_t(j)])
            << "\n";
    std::string err;
    // Both texts are complete before the first file is written. The header goes first, and a
    // failure there leaves the data file untouched.
    if (int rc = write_whole_file(stem + ".hdr", hdr.str(), err)) return c.fail_str(rc, err);
    if (int rc = write_whole_file(stem + ".asc", asc.str(), err)) return c.fail_str(rc, err);
    return ZLVO_OK;
}

// The table is meant for reading, not for reloading: values are rounded to 10 significant digits,
// whereas the objective value above them is printed with full precision.
int ZLVOwriteprtsol(ZLVOprob prob, const char *filename, const char *flags) {
    return write_text(
        prob, "ZLVOwriteprtsol", filename, flags, ".prt",
        [](std::ostream &o, const zo_prob_struct &p) {
            const Model &m = p.model;
            const Results &r = p.results;
            char b[256];
            o << "Problem " << p.name << "\nObjective value " << num(r.objval) << "\n\n";
            o << "Rows\n";
            std::snprintf(b, sizeof b, "%8s  %-20s %2s %20s %20s %20s\n", "Number", "Name", "T",
                          "Activity", "Slack", "Dual");
            o << b;
            // Rows and columns are numbered from 0 here, while the CSV files of ZLVOwritesol
            // number them from 1.
            for (int i = 0; i < m.nrows(); ++i) {
                std::snprintf(b, sizeof b, "%8d  %-20s %2c %20.10g %20.10g %20.10g\n", i,
                              m.name_of(kNameRows, i).c_str(), m.rtype[size_t(i)],
                              m.rhs[size_t(i)] - r.slack[size_t(i)], r.slack[size_t(i)],
                              r.dualavail ? r.duals[size_t(i)] : 0.0);
                o << b;
            }
            o << "\nColumns\n";
            std::snprintf(b, sizeof b, "%8s  %-20s %2s %20s %20s %20s\n", "Number", "Name", "T",
                          "Value", "Cost", "Reduced cost");
            o << b;
            for (int j = 0; j < m.ncols(); ++j) {
                std::snprintf(b, sizeof b, "%8d  %-20s %2c %20.10g %20.10g %20.10g\n", j,
                              m.name_of(kNameCols, j).c_str(), m.ctype[size_t(j)], r.x[size_t(j)],
                              m.objs[0].coef[size_t(j)], r.dualavail ? r.djs[size_t(j)] : 0.0);
                o << b;
            }
        });
}

int ZLVOwritebasis(ZLVOprob prob, const char *filename, const char *flags) {
    int64_t nrows = 0, ncols = 0;
    // The sizes and the basis come from library functions that make their own calls on the
    // problem, so they run before this function opens its ProbCall.
    if (int rc = ZLVOgetintattrib64(prob, ZLVO_ROWS, &nrows)) return rc;
    if (int rc = ZLVOgetintattrib64(prob, ZLVO_COLS, &ncols)) return rc;
    std::vector<int> rowstat(static_cast<size_t>(nrows)), colstat(static_cast<size_t>(ncols));
    if (int rc = ZLVOgetbasis_witharraysizes(prob, rowstat.data(), nrows, colstat.data(), ncols))
        return rc;
    ProbCall c(prob, "ZLVOwritebasis", Access::Pure);
    if (c.rc()) return c.rc();
    if (int rc = check_flags(c, flags, "")) return rc;
    const zo_prob_struct &p = c.data();
    // The problem is not held between those calls and this one, so its size may have changed. The
    // status vectors are indexed by the current row and column numbers below, which needs equal
    // counts.
    if (p.model.nrows() != nrows || p.model.ncols() != ncols)
        return c.fail(ZLVO_RC_FAIL, "the problem changed while its basis was read");
    std::ostringstream o;
    o << "NAME " << p.name << "\n";
    for (int i = 0; i < nrows; ++i)
        o << " R " << escape_word(p.model.name_of(kNameRows, i)) << " " << rowstat[size_t(i)]
          << "\n";
    for (int j = 0; j < ncols; ++j)
        o << " C " << escape_word(p.model.name_of(kNameCols, j)) << " " << colstat[size_t(j)]
          << "\n";
    o << "ENDATA\n";
    std::string err;
    if (int rc = write_whole_file(file_path(p, filename, ".bss"), o.str(), err))
        return c.fail_str(rc, err);
    return ZLVO_OK;
}

int ZLVOreadbasis(ZLVOprob prob, const char *filename, const char *flags) {
    std::vector<int> rowstat, colstat;
    {
        ProbCall c(prob, "ZLVOreadbasis", Access::Pure);
        if (c.rc()) return c.rc();
        if (int rc = check_flags(c, flags, "")) return rc;
        const zo_prob_struct &p = c.data();
        try {
            const std::string path = file_path(p, filename, ".bss");
            // -1 means no entry seen yet. It lies outside the accepted codes 0 to 3, so the loops
            // after the reading can tell an omitted row or column from one with status 0.
            rowstat.assign(size_t(p.model.nrows()), -1);
            colstat.assign(size_t(p.model.ncols()), -1);
            if (int rc = each_entry(c, path, 1, [&](const Entry &e) {
                    int k;
                    if (int rc = entry_index(c, path, e, &k)) return rc;
                    int64_t code = 0;
                    // entry_index also resolves sets, and a set's index would land in colstat
                    // below, so 'S' is refused here. If a name is repeated, its last status
                    // stands.
                    if (!parse_integer(e.fields[0], 0, 3, code) || e.kind == 'S')
                        return c.fail(ZLVO_RC_FILE, "file '%s': bad basis entry for '%s'",
                                      path.c_str(), e.name.c_str());
                    (e.kind == 'R' ? rowstat : colstat)[size_t(k)] = int(code);
                    return ZLVO_OK;
                }))
                return rc;
            // A basis must be complete: one row or column without a status fails the call, and the
            // first one found is named. Nothing has been loaded at that point.
            for (size_t i = 0; i < rowstat.size(); ++i)
                if (rowstat[i] < 0)
                    return c.fail(ZLVO_RC_FILE, "file '%s' has no status of row '%s'",
                                  path.c_str(), p.model.name_of(kNameRows, int(i)).c_str());
            for (size_t j = 0; j < colstat.size(); ++j)
                if (colstat[j] < 0)
                    return c.fail(ZLVO_RC_FILE, "file '%s' has no status of column '%s'",
                                  path.c_str(), p.model.name_of(kNameCols, int(j)).c_str());
        } catch (const std::bad_alloc &) {
            return c.fail(ZLVO_RC_NOMEM, "out of memory");
        }
    }
    // Called after the block has ended, so that the ProbCall is gone before the library function
    // starts its own. Its return code becomes the result of this call.
    return ZLVOloadbasis_witharraysizes(prob, rowstat.data(), int64_t(rowstat.size()),
                                        colstat.data(), int64_t(colstat.size()));
}

int ZLVOwritedirs(ZLVOprob prob, const char *filename) {
    int n = 0;
    // The first call passes no arrays and only fetches the count; the second fills vectors of that
    // size.
    if (int rc = ZLVOgetdirs_witharraysizes(prob, &n, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                                            0, nullptr, 0))
        return rc;
    std::vector<int> col(static_cast<size_t>(n)), prio(static_cast<size_t>(n));
    std::vector<char> dir(static_cast<size_t>(n));
    std::vector<double> up(static_cast<size_t>(n)), down(static_cast<size_t>(n));
    if (int rc = ZLVOgetdirs_witharraysizes(prob, &n, col.data(), col.size(), prio.data(),
                                            prio.size(), dir.data(), dir.size(), up.data(),
                                            up.size(), down.data(), down.size()))
        return rc;
    ProbCall c(prob, "ZLVOwritedirs", Access::Pure);
    if (c.rc()) return c.rc();
    const zo_prob_struct &p = c.data();
    std::ostringstream o;
    o << "NAME " << p.name << "\n";
    for (size_t k = 0; k < col.size(); ++k) {
        // Directive index -k names set k-1.
        const bool set = col[k] < 0;
        // Sets are shifted by one because set 0 could not be told from column 0 by its sign. Index
        // -1 is set 0 and -3 is set 2, while 3 is simply column 3.
        const int idx = set ? -col[k] - 1 : col[k];
        // The directives were fetched before this call took hold of the problem, so an index may
        // no longer exist. It is tested before name_of uses it.
        if (set ? idx >= p.model.nsets() : idx >= p.model.ncols())
            return c.fail(ZLVO_RC_FAIL, "the problem changed while its directives were read");
        o << (set ? " S " : " C ") << escape_word(p.model.name_of(set ? kNameSets : kNameCols, idx))
          << " "
          << prio[k] << " " << dir[k] << " " << num(up[k]) << " " << num(down[k]) << "\n";
    }
    o << "ENDATA\n";
    std::string err;
    if (int rc = write_whole_file(file_path(p, filename, ".dir"), o.str(), err))
        return c.fail_str(rc, err);
    return ZLVO_OK;
}

int ZLVOreaddirs(ZLVOprob prob, const char *filename) {
    std::vector<int> col, prio;
    std::vector<char> dir;
    std::vector<double> up, down;
    {
        ProbCall c(prob, "ZLVOreaddirs", Access::Pure);
        if (c.rc()) return c.rc();
        const zo_prob_struct &p = c.data();
        try {
            const std::string path = file_path(p, filename, ".dir");
            // The four fields are priority, direction, up value and down value, in the order
            // ZLVOwritedirs puts them.
            if (int rc = each_entry(c, path, 4, [&](const Entry &e) {
                    int k;
                    double u, d;
                    if (int rc = entry_index(c, path, e, &k)) return rc;
                    int64_t pr = 0;
                    // The priority must fit an int, as it is narrowed below. Rows carry no
                    // directives, and the direction must be one character; which character it is
                    // gets no test here and is passed on as read.
                    if (!parse_integer(e.fields[0], INT_MIN, INT_MAX, pr) || e.kind == 'R' ||
                        e.fields[1].size() != 1)
                        return c.fail(ZLVO_RC_FILE, "file '%s': bad directive for '%s'",
                                      path.c_str(), e.name.c_str());
                    if (int rc = to_double(c, path, e.fields[2], &u)) return rc;
                    if (int rc = to_double(c, path, e.fields[3], &d)) return rc;
                    // Inverse of the conversion in ZLVOwritedirs: set 0 becomes -1 and set 2
                    // becomes -3, while columns keep their index.
                    col.push_back(e.kind == 'S' ? -k - 1 : k);
                    // The five vectors are extended only after the whole line has parsed, so they
                    // always have equal lengths.
                    prio.push_back(int(pr)), dir.push_back(e.fields[1][0]), up.push_back(u),
                        down.push_back(d);
                    return ZLVO_OK;
                }))
                return rc;
        } catch (const std::bad_alloc &) {
            return c.fail(ZLVO_RC_NOMEM, "out of memory");
        }
    }
    // Runs once the ProbCall is released and only if the whole file was read. A file without
    // entries still reaches this call, with a count of 0.
    return ZLVOloaddirs_witharraysizes(prob, int(col.size()), col.data(), col.size(), prio.data(),
                                       prio.size(), dir.data(), dir.size(), up.data(), up.size(),
                                       down.data(), down.size());
}

}  // extern "C"
