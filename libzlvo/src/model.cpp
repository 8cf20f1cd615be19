/*
 * Stores and edits an optimisation model: sparse rows, columns, linear and quadratic objectives,
 * sets, indicators, general constraints and names. Editing methods validate their arguments before
 * changing the store; add_rows, which appends entries while checking them, truncates again on
 * failure. Coefficients live by row, so new columns are scattered into the rows they touch.
 * Deletions build a map from old to new positions, and data holding those positions must be passed
 * through it. An empty name stands for a default built from the position, and the lazily built
 * name lookup has to be dropped whenever names or their positions change.
 */
#include "model.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "text_format.h"
#include "zlvo.h"

namespace zlvo {
namespace {

// Room for `m` elements, grown geometrically: models built by many small adds (a row or a
// column at a time) must not copy their whole store on every add.
template <class V>
void reserve_for(V &v, size_t m) {
    // The larger of the two sizes keeps one big add exact and many small ones cheap: at capacity
    // 100, a need of 101 reserves 200, while a need of 500 reserves 500.
    if (m > v.capacity()) v.reserve(std::max(m, 2 * v.capacity()));
}

constexpr size_t kMaxName = ZLVO_MAXNAMELEN;

int fail(std::string &err, int code, std::string msg) {
    err = std::move(msg);
    return code;
}

// A coefficient no solve can use: the solver's infinity (or beyond) in a matrix, an objective
// or a semi-continuous limit.
bool infinite_value(double v) {
    // A NaN compares false here, so callers that must refuse it test std::isnan separately.
    return std::fabs(v) >= ZLVO_INFINITY;
}

// Folds values at or beyond the threshold onto it, so that an infinite bound has one stored form.
// NaN fails both tests and passes through, which is why checked calls look for it first.
double clamp_inf(double v) {
    if (v >= ZLVO_INFINITY) return ZLVO_INFINITY;
    if (v <= -ZLVO_INFINITY) return -ZLVO_INFINITY;
    return v;
}

// Writes v unless dst already holds it bit for bit: per-column arrays of new columns are zero
// room that costs a page only once written.
void store(double &dst, double v) {
    // The bytes are compared because == would take -0.0 and 0.0 for equal and skip a write that
    // changes the stored value.
    if (std::memcmp(&dst, &v, sizeof(double)) != 0) dst = v;
}

bool valid_rowtype(char t) {
    return t == 'L' || t == 'G' || t == 'E' || t == 'R' || t == 'N';
}
bool valid_coltype(char t) {
    return t == 'C' || t == 'B' || t == 'I' || t == 'S' || t == 'R' || t == 'P';
}

// Checks a start array of n offsets (an n+1-th is not read) into ncoefs entries.
int check_starts(int n, int64_t ncoefs, const int64_t *start, const void *a, const void *b,
                 const char *what, std::string &err) {
    if (n < 0) return fail(err, ZLVO_RC_INVALID, format("negative %s count %d", what, n));
    if (ncoefs < 0)
        return fail(err, ZLVO_RC_INVALID,
                    format("negative coefficient count %lld", (long long)ncoefs));
    if (ncoefs > 0 && (!start || !a || !b))
        return fail(
            err, 2,
            format("%lld coefficients given without start/index/value arrays", (long long)ncoefs));
    if (!start) return ZLVO_OK;
    int64_t prev = 0;
    // Starts may repeat, which gives empty segments, but may not fall. With n = 3, ncoefs = 5 and
    // starts 0, 2, 2 the segments hold 2, 0 and 3 entries.
    for (int r = 0; r < n; ++r) {
        int64_t s = start[r];
        if (s < prev || s > ncoefs)
            return fail(err, ZLVO_RC_INVALID,
                        format("start[%d] = %lld not within %lld..%lld", r, (long long)s,
                            (long long)prev, (long long)ncoefs));
        prev = s;
    }
    return ZLVO_OK;
}

inline int64_t seg_end(int r, int n, int64_t ncoefs, const int64_t *start) {
    return r + 1 < n ? start[r + 1] : ncoefs;
}

// Whether every row of a compressed block has ascending in-range indices and nonzero values
// (none NaN when checked): the block is then the store's own form, to be taken as it is.
bool rows_in_store_form(const int *idx, const double *val, int64_t b, int64_t e,
                        const int64_t *start, int n, int bound, bool checked) {
    // r is the row that entry k belongs to and next the position where the following row begins;
    // prev restarts at -1 for each row, so index 0 is accepted as its first entry.
    int r = 0;
    int64_t next = r + 1 < n ? start[r + 1] : e;
    int prev = -1;
    for (int64_t k = b; k < e; ++k) {
        // A loop and not an if, because empty rows put several starts at one position. It ends at
        // the last row at the latest, where next becomes e and k is still below it.
        while (k == next) {
            ++r;
            next = r + 1 < n ? start[r + 1] : e;
            prev = -1;
        }
        const int i = idx[k];
        const double v = val[k];
        // i <= prev catches repeats, wrong order and negative indices at once, since prev is at
        // least -1. A false result is no error; it sends add_rows to the row-by-row path, which
        // produces the messages.
        if (i <= prev || i >= bound || v == 0.0 || (checked && (std::isnan(v) || infinite_value(v))))
            return false;
        prev = i;
    }
    return true;
}

// Builds a sorted vector (duplicates summed, zeros dropped) from entries [b, e).
int gather(const int *idx, const double *val, int64_t b, int64_t e, int bound, bool checked,
           const char *what, std::vector<std::pair<int, double>> &tmp, SparseVec &out,
           std::string &err) {
    tmp.clear();
    for (int64_t k = b; k < e; ++k) {
        int i = idx[k];
        if (i < 0 || i >= bound)
            return fail(err, ZLVO_RC_RANGE,
                        format("%s index %d at position %lld out of range 0..%d", what, i,
                            (long long)k, bound - 1));
        if (checked && std::isnan(val[k]))
            return fail(err, ZLVO_RC_INVALID,
                        format("NaN coefficient at position %lld", (long long)k));
        if (checked && infinite_value(val[k]))
            return fail(err, ZLVO_RC_INVALID,
                        format("infinite coefficient %g at position %lld", val[k], (long long)k));
        tmp.emplace_back(i, val[k]);
    }
    std::sort(tmp.begin(), tmp.end(),
              [](const auto &x, const auto &y) { return x.first < y.first; });
    out.idx.clear();
    out.val.clear();
    out.idx.reserve(tmp.size());  // one allocation per vector, not one per doubling
    out.val.reserve(tmp.size());
    for (size_t k = 0; k < tmp.size();) {
        int i = tmp[k].first;
        double s = 0.0;
        // Equal indices are neighbours after the sort, so one inner loop sums them. Entries (3,
        // 2.0), (1, 4.0), (3, -2.0) leave only (1, 4.0), because index 3 cancels to zero and is
        // dropped.
        for (; k < tmp.size() && tmp[k].first == i; ++k) s += tmp[k].second;
        if (s != 0.0) {
            out.idx.push_back(i);
            out.val.push_back(s);
        }
    }
    return ZLVO_OK;
}

// Checks entries [b, e) of a row or column. When they already ascend without repeats or
// zeros, as callers usually pass them, as_given comes back true and they can be taken as
// they are, with no sort; otherwise out gets the sorted form (repeats summed, zeros dropped).
int normalise(const int *idx, const double *val, int64_t b, int64_t e, int bound, bool checked,
              const char *what, bool &as_given, std::vector<std::pair<int, double>> &tmp,
              SparseVec &out, std::string &err) {
    // The loop goes on after clean turns false, as it is also the range and value check for the
    // whole segment.
    bool clean = true;
    int prev = -1;
    for (int64_t k = b; k < e; ++k) {
        const int i = idx[k];
        if (i < 0 || i >= bound)
            return fail(err, ZLVO_RC_RANGE,
                        format("%s index %d at position %lld out of range 0..%d", what, i,
                            (long long)k, bound - 1));
        if (checked && std::isnan(val[k]))
            return fail(err, ZLVO_RC_INVALID,
                        format("NaN coefficient at position %lld", (long long)k));
        if (checked && infinite_value(val[k]))
            return fail(err, ZLVO_RC_INVALID,
                        format("infinite coefficient %g at position %lld", val[k], (long long)k));
        clean = clean && i > prev && val[k] != 0.0;
        prev = i;
    }
    as_given = clean;
    if (clean) return ZLVO_OK;
    // The values were checked just above, so gather runs with checked off. In unchecked mode a NaN
    // counts as nonzero and does not by itself force the sort.
    return gather(idx, val, b, e, bound, false, what, tmp, out, err);
}

// Distinct sorted copy of a delete list, range-checked; builds the index map.
int delete_map(int n, const int *idx, int count, const char *what, IndexMap &map, int &ndel,
               std::string &err) {
    if (n < 0) return fail(err, ZLVO_RC_INVALID, format("negative %s count %d", what, n));
    if (n > 0 && !idx) return fail(err, ZLVO_RC_INVALID, format("NULL %s index array", what));
    // Marking first and numbering afterwards makes the order and repeats of the delete list
    // irrelevant. With count = 5 and the list 3, 1, 3 the map becomes 0, -1, 1, -1, 2 and ndel is
    // 2.
    map.assign(size_t(count), 0);
    for (int k = 0; k < n; ++k) {
        if (idx[k] < 0 || idx[k] >= count)
            return fail(err, ZLVO_RC_RANGE,
                        format("%s %d out of range 0..%d", what, idx[k], count - 1));
        map[size_t(idx[k])] = -1;
    }
    int next = 0;
    ndel = 0;
    for (int i = 0; i < count; ++i) {
        if (map[size_t(i)] < 0)
            ++ndel;
        else
            map[size_t(i)] = next++;
    }
    return ZLVO_OK;
}

// Keeps the elements whose map entry is not negative, in their old order. The write position never
// passes the read position, so this works in place. Only the sign of an entry matters, so a plain
// keep/drop list serves as well as an index map; it must cover all of v.
template <class V>
void compact(V &v, const IndexMap &map) {
    size_t w = 0;
    for (size_t i = 0; i < v.size(); ++i)
        if (map[i] >= 0) {
            if (w != i) v[w] = std::move(v[i]);
            ++w;
        }
    v.resize(w);
}

// A term survives only if both its columns do. The smaller index stays first, which is the key
// order that get_mqobj and the lookups rely on.
QMat remap_q(const QMat &q, const IndexMap &map) {
    QMat out;
    for (const auto &e : q) {
        int a = map[size_t(e.first.first)], b = map[size_t(e.first.second)];
        if (a >= 0 && b >= 0) out[{std::min(a, b), std::max(a, b)}] = e.second;
    }
    return out;
}

// Sums the call's entries per normalised pair; validates indices and values.
int sum_pairs(int64_t n, const int *c1, const int *c2, const double *v, int ncols, bool checked,
              std::map<std::pair<int, int>, double> &sums, std::string &err) {
    if (n < 0) return fail(err, ZLVO_RC_INVALID, format("negative entry count %lld", (long long)n));
    if (n > 0 && (!c1 || !c2 || !v)) return fail(err, ZLVO_RC_INVALID, "NULL entry arrays");
    for (int64_t k = 0; k < n; ++k) {
        int a = c1[k], b = c2[k];
        if (a < 0 || a >= ncols || b < 0 || b >= ncols)
            return fail(err, ZLVO_RC_RANGE,
                        format("column pair (%d, %d) at position %lld out of range 0..%d", a, b,
                            (long long)k, ncols - 1));
        if (checked && std::isnan(v[k]))
            return fail(err, ZLVO_RC_INVALID,
                        format("NaN coefficient at position %lld", (long long)k));
        if (checked && infinite_value(v[k]))
            return fail(err, ZLVO_RC_INVALID,
                        format("infinite coefficient %g at position %lld", v[k], (long long)k));
        // The pair is unordered: entries (0, 1, 2.0) and (1, 0, 3.0) end up as one sum of 5.0
        // under key (0, 1). A sum of zero stays in the map, and the callers decide what it means.
        sums[{std::min(a, b), std::max(a, b)}] += v[k];
    }
    return ZLVO_OK;
}

}  // namespace

// Blanks each name that equals the default of its own position, so that it goes on following the
// position. If R3 were stored as text, deleting row 0 would leave the name R3 on what is now row
// 1. The vector passed in is modified.
int set_read_names(Model &m, int type, std::vector<std::string> &names, std::string &err) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == default_name(type, int(i))) names[i].clear();
    return names.empty() ? 0 : m.set_names(type, 0, int(names.size()) - 1, names, err);
}

// The text counts from 1, except for objectives: row 0 is R1, objective 0 is OBJ0. find_name
// reverses this and carries its own copy of the prefixes, so the two must be changed together.
std::string default_name(int type, int index) {
    switch (type) {
        case kNameRows:
            return "R" + std::to_string(index + 1);
        case kNameCols:
            return "C" + std::to_string(index + 1);
        case kNameSets:
            return "S" + std::to_string(index + 1);
        case kNamePwl:
            return "PWL" + std::to_string(index + 1);
        case kNameGenCons:
            return "GC" + std::to_string(index + 1);
        case kNameObjs:
            return "OBJ" + std::to_string(index);
        case kNameUserFuncs:
            return "UF" + std::to_string(index + 1);
        default:
            return std::string();
    }
}

// Exact, case-sensitive match by linear search, -1 when absent. Some names share a code, such as
// min with and, or max with or, so a code does not lead back to a single name.
int builtin_function_code(const std::string &name) {
    static const std::pair<const char *, int> table[] = {
        {"log10", 14}, {"log", 15}, {"exp", 16},  {"abs", 17},  {"sqrt", 18}, {"sin", 27},
        {"cos", 28},   {"tan", 29}, {"asin", 30}, {"acos", 31}, {"atan", 32}, {"min", 33},
        {"and", 33},   {"max", 34}, {"or", 34},   {"pwl", 35},  {"sum", 36},  {"prod", 37},
        {"sign", 46},  {"erf", 49}, {"erfc", 50}};
    for (const auto &e : table)
        if (name == e.first) return e.second;
    return -1;
}

Model::Model() {
    clear();
}

// Written out because the name caches and their mutex are not copied; this object's caches are
// invalidated and rebuilt on demand. A data member added to the class has to be added here too, or
// copies lose it.
Model &Model::operator=(const Model &o) {
    if (this == &o) return *this;
    rtype = o.rtype;
    rhs = o.rhs;
    rng = o.rng;
    rflags = o.rflags;
    inds = o.inds;
    rowlin = o.rowlin;
    rowq = o.rowq;
    lb = o.lb;
    ub = o.ub;
    limit = o.limit;
    ctype = o.ctype;
    objs = o.objs;
    qobj = o.qobj;
    sense = o.sense;
    sets = o.sets;
    pwls = o.pwls;
    gencons = o.gencons;
    for (int t = 0; t < 8; ++t) names[t] = o.names[t];
    for (int t = 0; t < 8; ++t) names_changed(t);
    guidance = o.guidance;
    return *this;
}

void Model::clear() {
    rtype.clear();
    rhs.clear();
    rng.clear();
    rflags.clear();
    inds.clear();
    rowlin.clear();
    rowq.clear();
    lb.clear();
    ub.clear();
    limit.clear();
    ctype.clear();
    objs.assign(1, Objective());
    qobj.clear();
    sets.clear();
    pwls.clear();
    gencons.clear();
    for (int t = 0; t < 8; ++t) {
        names[t].clear();
        names_changed(t);
    }
    // Done after the loop, which has just emptied the name lists: the one default objective left
    // by objs.assign needs one name slot.
    names[kNameObjs].assign(1);
    guidance.clear();
}

int64_t Model::nsetmembers() const {
    int64_t n = 0;
    for (const auto &s : sets) n += int64_t(s.cols.size());
    return n;
}

// Entries with an empty matrix are passed over, so a row counts only while it holds a quadratic
// term.
int Model::nqrows() const {
    int n = 0;
    for (const auto &q : rowq) n += q.second.empty() ? 0 : 1;
    return n;
}

int Model::nmipents() const {
    int n = 0;
    for (char t : ctype) n += t != 'C';
    return n;
}

// Callers test for the -1 to report an invalid name type. kNameInternal ends there too, as
// built-in functions have no entities to count.
int Model::name_count(int type) const {
    switch (type) {
        case kNameRows:
            return nrows();
        case kNameCols:
            return ncols();
        case kNameSets:
            return nsets();
        case kNamePwl:
            return npwl();
        case kNameGenCons:
            return ngencons();
        case kNameObjs:
            return nobjs();
        case kNameUserFuncs:
            return nuserfuncs();
        default:
            return -1;
    }
}

// Length of the longest name in units of 8 bytes, at least 1: 9 bytes give (9 + 7) / 8 = 2.
// get_names_packed derives its slot width from it, so a buffer must be sized after the last change
// of names or counts.
int Model::namelength_units() const {
    size_t longest = 0;
    {
        std::lock_guard<std::mutex> lk(cache_mu_);
        // maxlen_ covers the stored names only, with -1 meaning out of date; default names depend
        // on the entity counts and are measured on every call.
        if (maxlen_ < 0) {
            size_t m = 0;
            for (int t = 1; t < 8; ++t)
                if (names[t].any())
                    for (size_t i = 0; i < names[t].size(); ++i)
                        m = std::max(m, names[t][i].size());
            maxlen_ = int(m);
        }
        longest = size_t(maxlen_);
    }
    for (int t = 1; t < 8; ++t) {
        // The last index has the longest default name, so one per type is enough. It is counted
        // even if that entity has a name of its own, which can only make the result larger than
        // needed.
        int n = name_count(t);
        if (n > 0) longest = std::max(longest, default_name(t, n - 1).size());
    }
    return std::max<int>(1, int((longest + 7) / 8));
}

// Has to follow any change to the list of this type, additions and deletions included, because the
// lookup stores positions. It takes cache_mu_ itself, so it must not be called with that mutex
// held.
void Model::names_changed(int type) const {
    std::lock_guard<std::mutex> lk(cache_mu_);
    idx_valid_[type] = false;
    idx_[type].clear();
    maxlen_ = -1;
}

void Model::set_userfunc_names(std::vector<std::string> nm) {
    names[kNameUserFuncs].assign(nm.size());
    for (size_t i = 0; i < nm.size(); ++i) names[kNameUserFuncs].set(i, std::move(nm[i]));
    names_changed(kNameUserFuncs);
}

// The caller holds cache_mu_. Walking from the last position down lets the lowest one overwrite
// the others, so of two columns named x at 4 and 9 the lookup returns 4. Empty names are left out;
// find_name resolves those from the default pattern.
void Model::build_name_index(int type) const {
    auto &ix = idx_[type];
    ix.clear();
    const NameList &v = names[type];
    if (v.any())
        for (int i = int(v.size()) - 1; i >= 0; --i)
            if (!v[size_t(i)].empty()) ix[v[size_t(i)]] = i;
    idx_valid_[type] = true;
}

// Looks for a stored name first and then for a default one, so a column explicitly named C1 wins
// over an unnamed column 0. Returns -1 when nothing matches.
int Model::find_name(int type, const std::string &name) const {
    if (type == kNameInternal) return builtin_function_code(name);
    if (type < 1 || type > 7 || name.empty()) return -1;
    {
        // The lock spans the lazy build and the lookup, as a second reader could otherwise see the
        // index half filled.
        std::lock_guard<std::mutex> lk(cache_mu_);
        if (!idx_valid_[type]) build_name_index(type);
        auto it = idx_[type].find(name);
        if (it != idx_[type].end()) return it->second;
    }
    // Default name: prefix followed by a canonical number.
    static const char *prefix[] = {"", "R", "C", "S", "PWL", "GC", "OBJ", "UF"};
    size_t pl = strlen(prefix[type]);
    if (name.size() <= pl || name.compare(0, pl, prefix[type]) != 0) return -1;
    // C5 leaves the digit 5 and thus column 4. At most 10 digits are let through, which keeps
    // std::stoll from overflowing and throwing, and the digit test rejects signs and spaces.
    const std::string digits = name.substr(pl);
    if (digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    long long num = std::stoll(digits);
    long long index = type == kNameObjs ? num : num - 1;
    int count = name_count(type);
    if (index < 0 || index >= count) return -1;
    // Rebuilding the name catches spellings such as C05, which parse to a valid index but are not
    // the default name.
    if (default_name(type, int(index)) != name) return -1;  // leading zeros
    if (!names[type][size_t(index)].empty()) return -1;     // renamed entity
    return int(index);
}

// type and index are not checked here, so callers verify them against name_count first.
std::string Model::name_of(int type, int index) const {
    const std::string &s = names[type][size_t(index)];
    return s.empty() ? default_name(type, index) : s;
}

// Writes nothing until all given names have passed the checks. The caller must supply at least
// last - first + 1 entries. An empty string returns the entity to its default name, and duplicates
// are accepted, with find_name settling which one is found.
int Model::set_names(int type, int first, int last, const std::vector<std::string> &nm,
                     std::string &err) {
    int count = name_count(type);
    if (count < 0) return fail(err, ZLVO_RC_INVALID, format("invalid name type %d", type));
    if (last < first) return ZLVO_OK;
    if (first < 0 || last >= count)
        return fail(err, ZLVO_RC_RANGE,
                    format("range %d..%d out of range 0..%d", first, last, count - 1));
    for (size_t k = 0; k < nm.size(); ++k) {
        if (nm[k].size() > kMaxName)
            return fail(err, ZLVO_RC_INVALID,
                        format("name %d is %zu bytes long (at most %zu)", first + int(k), nm[k].size(),
                            kMaxName));
        // Names travel NUL-separated (name lists) and NUL-ended (C strings): one holding a
        // NUL would read back as two, or cut short.
        if (nm[k].find('\0') != std::string::npos)
            return fail(err, ZLVO_RC_INVALID,
                        format("name %d holds a NUL byte", first + int(k)));
    }
    for (int i = first; i <= last; ++i) names[type].set(size_t(i), nm[size_t(i - first)]);
    names_changed(type);
    return ZLVO_OK;
}

// An empty range, last < first, is accepted before the bounds are looked at, so 0..-1 works even
// on a model without entities. Callers have to handle that case themselves after a zero result.
int Model::check_range(int first, int last, int count, const char *what, std::string &err) {
    if (last < first) return ZLVO_OK;
    if (first < 0 || last >= count)
        return fail(err, ZLVO_RC_RANGE,
                    format("%s range %d..%d out of range 0..%d", what, first, last, count - 1));
    return ZLVO_OK;
}

// ---- rows ---------------------------------------------------------------------------

int Model::add_rows(int n, int64_t ncoefs, const char *type, const double *rhs_, const double *rng_,
                    const int64_t *start, const int *colind, const double *coef, bool checked,
                    std::string &err) {
    int rc = check_starts(n, ncoefs, start, colind, coef, "row", err);
    if (rc) return rc;
    for (int r = 0; r < n; ++r) {
        char t = type ? type[r] : 'L';
        if (!valid_rowtype(t))
            return fail(err, ZLVO_RC_INVALID,
                        format("invalid row type 0x%02x for row %d", (unsigned char)t, r));
        if (checked && rhs_ && std::isnan(rhs_[r]))
            return fail(err, ZLVO_RC_INVALID, format("NaN right-hand side for row %d", r));
        // rng_ is read only for R rows, so other positions need no valid value. A negative or NaN
        // range is refused even in unchecked mode.
        if (t == 'R' && rng_ && (std::isnan(rng_[r]) || rng_[r] < 0))
            return fail(err, ZLVO_RC_INVALID, format("invalid range %g for row %d", rng_[r], r));
    }
    // Each row's entries go straight to the end of the store; a failure takes them out again.
    const size_t base = rowlin.size();
    size_t m = rtype.size() + size_t(n);
    reserve_for(rtype, m), reserve_for(rhs, m), reserve_for(rng, m);
    // ncoefs is an upper limit, since merging repeats and dropping zeros can only shrink the rows.
    rowlin.reserve_append(size_t(n), start ? size_t(ncoefs) : 0);
    names[kNameRows].reserve_more(size_t(n));
    // Rows already in the store's form (what the module sends) are appended as one block.
    const int nc = ncols();
    // The block test is all or nothing: one unsorted or zero entry sends the entire call through
    // the row-by-row path, where a row that is in order by itself is still copied without sorting.
    if (start && n > 0 && rows_in_store_form(colind, coef, start[0], ncoefs, start, n, nc, checked)) {
        rowlin.append_rows(size_t(n), start, ncoefs, colind, coef);
    } else try {
        std::vector<std::pair<int, double>> tmp;
        SparseVec sorted;
        for (int r = 0; r < n; ++r) {
            if (!start) {
                rowlin.append_row(nullptr, nullptr, 0);
                continue;
            }
            const int64_t b = start[r], e = seg_end(r, n, ncoefs, start);
            bool as_given = false;
            rc = normalise(colind, coef, b, e, nc, checked, "column", as_given, tmp, sorted, err);
            if (rc) {
                // rtype, rhs and rng are still at their old length here, so cutting rowlin back to
                // base is enough to undo the call.
                rowlin.truncate(base);
                return rc;
            }
            if (as_given)
                rowlin.append_row(colind + b, coef + b, size_t(e - b));
            else
                rowlin.append_row(sorted.idx.data(), sorted.val.data(), sorted.idx.size());
        }
    } catch (...) {
        rowlin.truncate(base);
        throw;
    }
    // Each array is written once, in one pass of its own.
    const size_t un = size_t(n), at = rtype.size();
    if (type)
        rtype.append(type, un);
    else
        rtype.resize(at + un, 'L');
    if (rhs_) {
        rhs.extend(un);
        for (size_t r = 0; r < un; ++r) rhs[at + r] = clamp_inf(rhs_[r]);
    } else {
        rhs.resize(at + un, 0.0);
    }
    rng.resize(at + un, 0.0);
    // Only R rows take a range. For types L, R and ranges 4, 6 the stored values are 0 and 6.
    if (type && rng_)
        for (size_t r = 0; r < un; ++r)
            if (type[r] == 'R') rng[at + r] = clamp_inf(rng_[r]);
    names[kNameRows].append(size_t(n));
    names_changed(kNameRows);
    return ZLVO_OK;
}

// Runs the row-indexed structures through one shared map; one left out would from then on describe
// the wrong rows, so a new per-row array needs its own line here. mapout is written only when
// something was deleted.
int Model::del_rows(int n, const int *idx, IndexMap *mapout, std::string &err) {
    IndexMap map;
    int ndel = 0;
    int rc = delete_map(n, idx, nrows(), "row", map, ndel, err);
    if (rc) return rc;
    if (ndel == 0) return ZLVO_OK;
    compact(rtype, map), compact(rhs, map), compact(rng, map);
    rflags.compact(map), inds.compact(map), rowq.compact(map);
    rowlin.delete_rows(map);
    names[kNameRows].compact(map);
    names_changed(kNameRows);
    guidance.remap_rows(map);
    if (mapout) *mapout = std::move(map);
    return ZLVO_OK;
}

// Two passes, check then write, so an error leaves all right-hand sides as they were. If a row is
// listed twice, the later value stands.
int Model::chg_rhs(int n, const int *idx, const double *v, bool checked, std::string &err) {
    if (n < 0) return fail(err, ZLVO_RC_INVALID, format("negative count %d", n));
    if (n > 0 && (!idx || !v)) return fail(err, ZLVO_RC_INVALID, "NULL row or value array");
    for (int k = 0; k < n; ++k) {
        if (idx[k] < 0 || idx[k] >= nrows())
            return fail(err, ZLVO_RC_RANGE, format("row %d out of range 0..%d", idx[k], nrows() - 1));
        if (checked && std::isnan(v[k]))
            return fail(err, ZLVO_RC_INVALID, format("NaN value at position %d", k));
    }
    for (int k = 0; k < n; ++k) rhs[size_t(idx[k])] = clamp_inf(v[k]);
    return ZLVO_OK;
}

int Model::chg_rhsrange(int n, const int *idx, const double *v, std::string &err) {
    if (n < 0) return fail(err, ZLVO_RC_INVALID, format("negative count %d", n));
    if (n > 0 && (!idx || !v)) return fail(err, ZLVO_RC_INVALID, "NULL row or value array");
    for (int k = 0; k < n; ++k) {
        if (idx[k] < 0 || idx[k] >= nrows())
            return fail(err, ZLVO_RC_RANGE, format("row %d out of range 0..%d", idx[k], nrows() - 1));
        if (std::isnan(v[k]) || v[k] < 0)
            return fail(err, ZLVO_RC_INVALID, format("invalid range %g at position %d", v[k], k));
    }
    for (int k = 0; k < n; ++k) {
        size_t r = size_t(idx[k]);
        double g = clamp_inf(v[k]);
        // The type decides how the range is attached, since an R row reaches from rhs - rng up to
        // rhs. L and E keep their right-hand side as the upper end.
        switch (rtype[r]) {
            case 'R':
                rng[r] = g;
                break;
            case 'L':
            case 'E':
                rtype[r] = 'R';
                rng[r] = g;
                break;
            case 'G':
                rtype[r] = 'R';
                // A G row's right-hand side is its lower end, so it has to move up. With rhs 2 and
                // range 5 the row becomes R with rhs 7 and rng 5, which is 2 to 7.
                rhs[r] = clamp_inf(rhs[r] + g);
                rng[r] = g;
                break;
            default:
                break;  // 'N': free rows keep no range
        }
    }
    return ZLVO_OK;
}

int Model::chg_rowtype(int n, const int *idx, const char *type, std::string &err) {
    if (n < 0) return fail(err, ZLVO_RC_INVALID, format("negative count %d", n));
    if (n > 0 && (!idx || !type)) return fail(err, ZLVO_RC_INVALID, "NULL row or type array");
    for (int k = 0; k < n; ++k) {
        if (idx[k] < 0 || idx[k] >= nrows())
            return fail(err, ZLVO_RC_RANGE, format("row %d out of range 0..%d", idx[k], nrows() - 1));
        if (!valid_rowtype(type[k]))
            return fail(err, ZLVO_RC_INVALID,
                        format("invalid row type 0x%02x at position %d", (unsigned char)type[k], k));
    }
    for (int k = 0; k < n; ++k) {
        size_t r = size_t(idx[k]);
        // A row that becomes R starts with range 0, so that an old rng value does not come back;
        // chg_rhsrange can widen it afterwards. A row that already is R keeps its range.
        if (type[k] == 'R' && rtype[r] != 'R') rng[r] = 0.0;
        rtype[r] = type[k];
    }
    return ZLVO_OK;
}

// ---- columns ------------------------------------------------------------------------

int Model::add_cols(int n, int64_t ncoefs, const double *obj, const int64_t *start,
                    const int *rowind, const double *coef, const double *lb_, const double *ub_,
                    bool checked, std::string &err) {
    int rc = check_starts(n, ncoefs, start, rowind, coef, "column", err);
    if (rc) return rc;
    if (checked)
        for (int j = 0; j < n; ++j)
            if ((obj && std::isnan(obj[j])) || (lb_ && std::isnan(lb_[j])) ||
                (ub_ && std::isnan(ub_[j])))
                return fail(err, ZLVO_RC_INVALID,
                            format("NaN objective coefficient or bound for column %d", j));
    if (checked && obj)
        for (int j = 0; j < n; ++j)
            if (infinite_value(obj[j]))
                return fail(err, ZLVO_RC_INVALID,
                            format("infinite objective coefficient %g for column %d", obj[j], j));
    // Columns without coefficients (the usual way columns are made) need no per-column
    // gathering: their data is appended array by array.
    std::vector<SparseVec> nv(start ? static_cast<size_t>(n) : 0);
    std::vector<std::pair<int, double>> tmp;
    // Columns are gathered into temporary vectors first, so a bad entry in the last of them
    // returns with the model's data unchanged.
    if (start)
        for (int j = 0; j < n; ++j) {
            rc = gather(rowind, coef, start[j], seg_end(j, n, ncoefs, start), nrows(), checked,
                        "row", tmp, nv[size_t(j)], err);
            if (rc) return rc;
        }
    // Reserve everything first so that the commit below cannot fail half-way.
    size_t m = lb.size() + size_t(n);
    // Arrays filled with zeros below take zeroed room: their pages are not written now.
    if (lb_)
        reserve_for(lb, m);
    else
        lb.reserve_zero(m);
    reserve_for(ub, m), limit.reserve_zero(m), reserve_for(ctype, m);
    names[kNameCols].reserve_more(size_t(n));
    for (size_t o = 0; o < objs.size(); ++o)
        if (o == 0 && obj)
            reserve_for(objs[o].coef, m);
        else
            objs[o].coef.reserve_zero(m);
    // Entries each row gains, by row: counted in an array over all rows when the call touches
    // many of them, else by sorting the few row indices, so that a column added to a big model
    // costs nothing for the rows it does not touch.
    size_t gained = 0;
    for (const auto &v : nv) gained += v.idx.size();
    std::vector<std::pair<int, int>> extra;
    // With 8000 rows the counting array is used from 1000 entries on.
    if (gained >= rowlin.size() / 8 && gained > 0) {
        std::vector<int> count(rowlin.size(), 0);
        for (const auto &v : nv)
            for (int r : v.idx) ++count[size_t(r)];
        for (size_t r = 0; r < count.size(); ++r)
            if (count[r]) extra.emplace_back(int(r), count[r]);
    } else if (gained > 0) {
        std::vector<int> rows;
        rows.reserve(gained);
        for (const auto &v : nv) rows.insert(rows.end(), v.idx.begin(), v.idx.end());
        std::sort(rows.begin(), rows.end());
        // Equal rows are adjacent after the sort: 4, 2, 4 becomes 2, 4, 4 and yields the pairs (2,
        // 1) and (4, 2), ascending by row just as the counting branch gives them.
        for (size_t k = 0; k < rows.size(); ++k)
            if (extra.empty() || extra.back().first != rows[k])
                extra.emplace_back(rows[k], 1);
            else
                ++extra.back().second;
    }
    if (!extra.empty()) rowlin.reserve_extra(extra);
    int base = ncols();
    const size_t un = size_t(n);
    auto append = [un](GrowBuffer<double> &dst, const double *src, double dflt) {
        const size_t at = dst.size();
        if (!src) {
            dst.resize(at + un, clamp_inf(dflt));
            return;
        }
        dst.extend(un);  // written once, clamped on the way in
        for (size_t j = 0; j < un; ++j) dst[at + j] = clamp_inf(src[j]);
    };
    append(lb, lb_, 0.0);
    append(ub, ub_, ZLVO_INFINITY);
    limit.resize(limit.size() + un, 0.0);
    ctype.resize(ctype.size() + un, 'C');
    for (size_t o = 0; o < objs.size(); ++o) {
        GrowBuffer<double> &c = objs[o].coef;
        if (o == 0 && obj)
            c.append(obj, un);
        else
            c.resize(c.size() + un, 0.0);
    }
    // New indices lie above all existing ones and are visited in ascending order, so adding at the
    // end of a row keeps it sorted. gather has merged repeats, so a row gets at most one entry per
    // new column.
    for (int j = 0; j < n && start; ++j) {
        const SparseVec &v = nv[size_t(j)];
        for (size_t k = 0; k < v.idx.size(); ++k)
            rowlin.push_back_entry(size_t(v.idx[k]), base + j, v.val[k]);
    }
    names[kNameCols].append(size_t(n));
    names_changed(kNameCols);
    return ZLVO_OK;
}

// Passes the model's column references through one map. Rows lose the coefficients, quadratic
// terms go if either column goes, and an indicator goes with its column. mapout is set only if
// something was deleted, as in del_rows.
int Model::del_cols(int n, const int *idx, IndexMap *mapout, std::string &err) {
    IndexMap map;
    int ndel = 0;
    int rc = delete_map(n, idx, ncols(), "column", map, ndel, err);
    if (rc) return rc;
    if (ndel == 0) return ZLVO_OK;
    rowlin.remap_cols(map);
    // A row whose last quadratic term disappears is taken out of rowq altogether; erase_at yields
    // the next position, so the iterator is not advanced a second time.
    for (auto it = rowq.begin(); it != rowq.end();) {
        it->second = remap_q(it->second, map);
        it = it->second.empty() ? rowq.erase_at(it) : std::next(it);
    }
    qobj = remap_q(qobj, map);
    for (auto &o : objs) compact(o.coef, map);
    // cols and ref are squeezed in step, so each member keeps its own reference value. A set that
    // loses all its columns stays as an empty set, and set numbers and names do not shift.
    for (auto &s : sets) {
        size_t w = 0;
        for (size_t k = 0; k < s.cols.size(); ++k) {
            int j = map[size_t(s.cols[k])];
            if (j < 0) continue;
            s.cols[w] = j;
            s.ref[w] = s.ref[k];
            ++w;
        }
        s.cols.resize(w);
        s.ref.resize(w);
    }
    for (auto it = inds.begin(); it != inds.end();) {
        const int j = map[size_t(it->second.col)];
        it->second.col = j;
        it = j < 0 ? inds.erase_at(it) : std::next(it);  // indicator column deleted: plain row
    }
    // PWL and general constraints whose column or resultant goes vanish with it.
    IndexMap keep(pwls.size());
    for (size_t k = 0; k < pwls.size(); ++k) {
        int a = map[size_t(pwls[k].col)], b = map[size_t(pwls[k].resultant)];
        keep[k] = (a >= 0 && b >= 0) ? 0 : -1;
        pwls[k].col = a, pwls[k].resultant = b;
    }
    compact(pwls, keep);
    names[kNamePwl].compact(keep);
    keep.assign(gencons.size(), 0);
    for (size_t k = 0; k < gencons.size(); ++k) {
        GenCon &g = gencons[k];
        g.resultant = map[size_t(g.resultant)];
        size_t before = g.cols.size(), w = 0;
        for (int c : g.cols)
            if (map[size_t(c)] >= 0) g.cols[w++] = map[size_t(c)];
        g.cols.resize(w);
        // Losing the resultant removes a constraint of any type. Losing the last input column
        // removes only type 4, and before > 0 spares one that had no input columns to begin with.
        if (g.resultant < 0 || (g.type == 4 && before > 0 && w == 0)) keep[k] = -1;
    }
    compact(gencons, keep);
    names[kNameGenCons].compact(keep);
    compact(lb, map), compact(ub, map), compact(limit, map), compact(ctype, map);
    names[kNameCols].compact(map);
    for (int t : {int(kNameCols), int(kNamePwl), int(kNameGenCons)}) names_changed(t);
    guidance.remap_cols(map);
    if (mapout) *mapout = std::move(map);
    return ZLVO_OK;
}

int Model::chg_bounds(int n, const int *idx, const char *which, const double *val, bool checked,
                      std::string &err) {
    if (n < 0) return fail(err, ZLVO_RC_INVALID, format("negative count %d", n));
    if (n > 0 && (!idx || !which || !val))
        return fail(err, ZLVO_RC_INVALID, "NULL column, type or value array");
    for (int k = 0; k < n; ++k) {
        if (idx[k] < 0 || idx[k] >= ncols())
            return fail(err, ZLVO_RC_RANGE,
                        format("column %d out of range 0..%d", idx[k], ncols() - 1));
        char w = which[k];
        if (w != 'L' && w != 'U' && w != 'B')
            return fail(err, ZLVO_RC_INVALID,
                        format("invalid bound type 0x%02x at position %d", (unsigned char)w, k));
        if (checked && std::isnan(val[k]))
            return fail(err, ZLVO_RC_INVALID, format("NaN bound at position %d", k));
    }
    for (int k = 0; k < n; ++k) {
        size_t j = size_t(idx[k]);
        double v = clamp_inf(val[k]);
        // B passes both tests and so fixes the column at v. Entries apply in order: for one
        // column, L 1 followed by B 3 leaves both bounds at 3.
        if (which[k] != 'U') store(lb[j], v);
        if (which[k] != 'L') ub[j] = v;
    }
    return ZLVO_OK;
}

int Model::chg_coltype(int n, const int *idx, const char *type, std::string &err) {
    if (n < 0) return fail(err, ZLVO_RC_INVALID, format("negative count %d", n));
    if (n > 0 && (!idx || !type)) return fail(err, ZLVO_RC_INVALID, "NULL column or type array");
    for (int k = 0; k < n; ++k) {
        if (idx[k] < 0 || idx[k] >= ncols())
            return fail(err, ZLVO_RC_RANGE,
                        format("column %d out of range 0..%d", idx[k], ncols() - 1));
        if (!valid_coltype(type[k]))
            return fail(
                err, 2,
                format("invalid column type 0x%02x at position %d", (unsigned char)type[k], k));
    }
    for (int k = 0; k < n; ++k) {
        size_t j = size_t(idx[k]);
        // Any type change resets the limit, so chg_glblimit has to come after this call. B also
        // forces the bounds to 0 and 1, overwriting what chg_bounds set before; changing back to C
        // does not restore them.
        ctype[j] = type[k];
        store(limit[j], 0.0);
        if (type[k] == 'B') store(lb[j], 0.0), ub[j] = 1.0;
    }
    return ZLVO_OK;
}

int Model::chg_glblimit(int n, const int *idx, const double *lim, std::string &err,
                        bool within_bounds) {
    if (n < 0) return fail(err, ZLVO_RC_INVALID, format("negative count %d", n));
    if (n > 0 && (!idx || !lim)) return fail(err, ZLVO_RC_INVALID, "NULL column or limit array");
    for (int k = 0; k < n; ++k) {
        if (idx[k] < 0 || idx[k] >= ncols())
            return fail(err, ZLVO_RC_RANGE,
                        format("column %d out of range 0..%d", idx[k], ncols() - 1));
        char t = ctype[size_t(idx[k])];
        if (t != 'S' && t != 'R' && t != 'P')
            return fail(err, ZLVO_RC_INVALID,
                        format("column %d is of type '%c', not S, R or P", idx[k], t));
        if (std::isnan(lim[k]))
            return fail(err, ZLVO_RC_INVALID, format("NaN limit at position %d", k));
        if (infinite_value(lim[k]))
            return fail(err, ZLVO_RC_INVALID, format("infinite limit %g at position %d", lim[k], k));
        const size_t j = size_t(idx[k]);
        // The comparison uses the bounds as they are now; a later chg_bounds does not look at the
        // limit again.
        if (within_bounds && (lim[k] < lb[j] || lim[k] > ub[j]))
            return fail(err, ZLVO_RC_INVALID,
                        format("limit %g at position %d outside the bounds [%g, %g] of column %d",
                               lim[k], k, lb[j], ub[j], idx[k]));
    }
    for (int k = 0; k < n; ++k) limit[size_t(idx[k])] = clamp_inf(lim[k]);
    return ZLVO_OK;
}

// ---- objectives ---------------------------------------------------------------------

int Model::chg_obj(int objidx, int n, const int *idx, const double *val, bool checked,
                   std::string &err) {
    if (objidx < 0 || objidx >= nobjs())
        return fail(err, ZLVO_RC_RANGE,
                    format("objective %d out of range 0..%d", objidx, nobjs() - 1));
    if (n < 0) return fail(err, ZLVO_RC_INVALID, format("negative count %d", n));
    if (n > 0 && (!idx || !val)) return fail(err, ZLVO_RC_INVALID, "NULL column or value array");
    for (int k = 0; k < n; ++k) {
        if (idx[k] < -1 || idx[k] >= ncols())
            return fail(err, ZLVO_RC_RANGE,
                        format("column %d out of range -1..%d", idx[k], ncols() - 1));
        if (checked && std::isnan(val[k]))
            return fail(err, ZLVO_RC_INVALID, format("NaN coefficient at position %d", k));
        if (checked && infinite_value(val[k]))
            return fail(err, ZLVO_RC_INVALID,
                        format("infinite coefficient %g at position %d", val[k], k));
    }
    Objective &o = objs[size_t(objidx)];
    for (int k = 0; k < n; ++k) {
        // Index -1 stands for the constant, given with opposite sign: a value of 5 at -1 stores
        // -5. It replaces the former constant, as the coefficients below replace theirs.
        if (idx[k] == -1) {
            o.constant = -val[k];
            continue;
        }
        // A whole objective is often written over columns whose cost is still untouched.
        store(o.coef[size_t(idx[k])], val[k]);
    }
    return ZLVO_OK;
}

// Builds the objective aside and appends it after the checks. Unlisted columns get 0, a column
// listed twice keeps the later value, and -1 sets the negated constant as in chg_obj. The name
// list grows by one to match.
int Model::add_obj(int n, const int *idx, const double *val, int priority, double weight,
                   bool checked, std::string &err) {
    if (n < 0) return fail(err, ZLVO_RC_INVALID, format("negative count %d", n));
    if (n > 0 && (!idx || !val)) return fail(err, ZLVO_RC_INVALID, "NULL column or value array");
    if (std::isnan(weight)) return fail(err, ZLVO_RC_INVALID, "NaN weight");
    for (int k = 0; k < n; ++k) {
        if (idx[k] < -1 || idx[k] >= ncols())
            return fail(err, ZLVO_RC_RANGE,
                        format("column %d out of range -1..%d", idx[k], ncols() - 1));
        if (checked && std::isnan(val[k]))
            return fail(err, ZLVO_RC_INVALID, format("NaN coefficient at position %d", k));
        if (checked && infinite_value(val[k]))
            return fail(err, ZLVO_RC_INVALID,
                        format("infinite coefficient %g at position %d", val[k], k));
    }
    Objective o;
    o.coef.assign(size_t(ncols()), 0.0);
    o.priority = priority;
    o.weight = weight;
    for (int k = 0; k < n; ++k) {
        if (idx[k] == -1)
            o.constant = -val[k];
        else
            o.coef[size_t(idx[k])] = val[k];
    }
    objs.push_back(std::move(o));
    names[kNameObjs].push_back();
    names_changed(kNameObjs);
    return ZLVO_OK;
}

// The sum of this call's entries for a pair replaces the stored value. With 3.0 stored, two
// entries of 1.0 give 2.0; entries that cancel remove the pair. Pairs not mentioned keep their
// value.
int Model::chg_mqobj(int64_t n, const int *c1, const int *c2, const double *v, bool checked,
                     std::string &err) {
    std::map<std::pair<int, int>, double> sums;
    int rc = sum_pairs(n, c1, c2, v, ncols(), checked, sums, err);
    if (rc) return rc;
    for (const auto &e : sums) {
        if (e.second == 0.0)
            qobj.erase(e.first);
        else
            qobj[e.first] = e.second;
    }
    return ZLVO_OK;
}

// Unlike chg_mqobj this adds to what the row already holds: 3.0 stored and two entries of 1.0 give
// 5.0.
int Model::add_qmatrix(int row, int64_t n, const int *c1, const int *c2, const double *v,
                       bool checked, std::string &err) {
    if (row < 0 || row >= nrows())
        return fail(err, ZLVO_RC_RANGE, format("row %d out of range 0..%d", row, nrows() - 1));
    std::map<std::pair<int, int>, double> sums;
    int rc = sum_pairs(n, c1, c2, v, ncols(), checked, sums, err);
    if (rc) return rc;
    QMat &q = rowq.at_mut(size_t(row));
    for (const auto &e : sums) {
        double s = q.count(e.first) ? q[e.first] + e.second : e.second;
        if (s == 0.0)
            q.erase(e.first);
        else
            q[e.first] = s;
    }
    // at_mut gives the row an entry even if no term ends up in it, so an empty one is erased
    // again.
    if (q.empty()) rowq.erase(size_t(row));
    return ZLVO_OK;
}

// ---- sets and indicators ------------------------------------------------------------

int Model::add_sets(int n, int64_t ncoefs, const char *type, const int64_t *start,
                    const int *colind, const double *ref, bool checked, std::string &err) {
    (void)checked;  // reference values must be numbers in any mode
    int rc = check_starts(n, ncoefs, start, colind, ref, "set", err);
    if (rc) return rc;
    if (n > 0 && !type) return fail(err, ZLVO_RC_INVALID, "NULL set type array");
    // The sets are built in nv and moved over only when all have passed, so an error in a later
    // set adds none.
    std::vector<SosSet> nv(static_cast<size_t>(n));
    for (int s = 0; s < n; ++s) {
        if (type[s] != '1' && type[s] != '2')
            return fail(err, ZLVO_RC_INVALID,
                        format("invalid set type 0x%02x for set %d", (unsigned char)type[s], s));
        SosSet &set = nv[size_t(s)];
        set.type = type[s];
        if (!start) continue;
        for (int64_t k = start[s]; k < seg_end(s, n, ncoefs, start); ++k) {
            if (colind[k] < 0 || colind[k] >= ncols())
                return fail(err, ZLVO_RC_RANGE,
                            format("column %d at position %lld out of range 0..%d", colind[k],
                                (long long)k, ncols() - 1));
            if (std::isnan(ref[k]))
                return fail(err, ZLVO_RC_INVALID,
                            format("NaN reference value at position %lld", (long long)k));
            set.cols.push_back(colind[k]);
            set.ref.push_back(ref[k]);
        }
        // A sorted copy is checked, as the members themselves keep the order given. References 3,
        // 1, 3 sort to 1, 3, 3 and are refused.
        std::vector<double> r = set.ref;
        std::sort(r.begin(), r.end());
        if (std::adjacent_find(r.begin(), r.end()) != r.end())
            return fail(err, ZLVO_RC_INVALID,
                        format("reference values of set %d are not distinct", s));
    }
    sets.reserve(sets.size() + size_t(n));
    for (auto &s : nv) sets.push_back(std::move(s));
    names[kNameSets].append(size_t(n));
    names_changed(kNameSets);
    return ZLVO_OK;
}

int Model::del_sets(int n, const int *idx, std::string &err) {
    IndexMap map;
    int ndel = 0;
    int rc = delete_map(n, idx, nsets(), "set", map, ndel, err);
    if (rc || ndel == 0) return rc;
    compact(sets, map);
    names[kNameSets].compact(map);
    names_changed(kNameSets);
    guidance.remap_sets(map);
    return ZLVO_OK;
}

int Model::set_indicators(int n, const int *rows, const int *cols, const int *comp,
                          std::string &err) {
    if (n < 0) return fail(err, ZLVO_RC_INVALID, format("negative count %d", n));
    if (n > 0 && (!rows || !cols || !comp))
        return fail(err, ZLVO_RC_INVALID, "NULL row, column or complement array");
    for (int k = 0; k < n; ++k) {
        if (rows[k] < 0 || rows[k] >= nrows())
            return fail(err, ZLVO_RC_RANGE, format("row %d out of range 0..%d", rows[k], nrows() - 1));
        if (comp[k] < -1 || comp[k] > 1)
            return fail(err, ZLVO_RC_INVALID,
                        format("invalid complement flag %d at position %d", comp[k], k));
        // With complement 0 the entry is a removal and its column is not looked at, so it needs no
        // valid index.
        if (comp[k] != 0 && (cols[k] < 0 || cols[k] >= ncols()))
            return fail(err, ZLVO_RC_RANGE,
                        format("column %d out of range 0..%d", cols[k], ncols() - 1));
    }
    for (int k = 0; k < n; ++k) {
        if (comp[k] == 0)
            inds.erase(size_t(rows[k]));
        else
            inds.at_mut(size_t(rows[k])) = Indicator{cols[k], comp[k]};
    }
    return ZLVO_OK;
}

int Model::del_indicators(int first, int last, std::string &err) {
    if (last < first) return ZLVO_OK;
    if (first < 0 || last >= nrows())
        return fail(err, ZLVO_RC_RANGE,
                    format("rows %d..%d out of range 0..%d", first, last, nrows() - 1));
    for (int r = first; r <= last; ++r) inds.erase(size_t(r));
    return ZLVO_OK;
}

}  // namespace zlvo

// ---- matrix getters -------------------------------------------------------------------

namespace zlvo {

// Reports the full size even if the arrays are too small, so a caller can ask with maxcoefs 0 and
// call again. start needs last - first + 2 positions, the extra one closing the last row.
int Model::get_rows(int *start, int *colind, double *rowcoef, int maxcoefs, int *ncoefs, int first,
                    int last, std::string &err) const {
    if (int rc = check_range(first, last, nrows(), "row", err)) return rc;
    if (maxcoefs < 0) return fail(err, ZLVO_RC_INVALID, format("negative capacity %d", maxcoefs));
    int64_t total = 0;
    for (int r = first; r <= last; ++r) total += int64_t(rowlin[size_t(r)].idx.size());
    if (total > INT_MAX)
        return fail(err, ZLVO_RC_INVALID,
                    format("%lld coefficients do not fit the 32-bit form", (long long)total));
    if (ncoefs) *ncoefs = int(total);
    if (last < first) return ZLVO_OK;
    int64_t pos = 0;
    for (int r = first; r <= last; ++r) {
        if (start) start[r - first] = int(pos);
        const RowView v = rowlin[size_t(r)];
        for (size_t k = 0; k < v.idx.size(); ++k, ++pos) {
            // pos keeps counting past the capacity, which keeps the starts correct. For rows of 2
            // and 3 entries and maxcoefs 3, start is 0, 2, 5, ncoefs is 5 and the first 3 entries
            // are written.
            if (pos >= maxcoefs) continue;
            if (colind) colind[pos] = v.idx[k];
            if (rowcoef) rowcoef[pos] = v.val[k];
        }
    }
    if (start) start[last - first + 1] = int(pos);
    return ZLVO_OK;
}

int Model::get_mqobj(int *start, int *colind, double *coef, int maxcoefs, int *ncoefs, int first,
                     int last, std::string &err) const {
    if (int rc = check_range(first, last, ncols(), "column", err)) return rc;
    if (maxcoefs < 0) return fail(err, ZLVO_RC_INVALID, format("negative capacity %d", maxcoefs));
    // Column c lists its pairs (r, c) with r >= c: the stored keys (c, r).
    auto lo = qobj.lower_bound({first, first});
    // hi is the first key beyond column last, whatever its second index. lo can begin at (first,
    // first) because a key's second column is not below its first.
    auto hi = qobj.lower_bound({last + 1, INT_MIN});
    // For an empty range lo may lie behind hi, and counting between them would be undefined, hence
    // the explicit 0.
    int64_t total = last < first ? 0 : std::distance(lo, hi);
    if (ncoefs) *ncoefs = int(total);
    if (last < first) return ZLVO_OK;
    int pos = 0;
    auto it = lo;
    for (int col = first; col <= last; ++col) {
        if (start) start[col - first] = pos;
        // One iterator serves all columns, as the map is sorted by first column and then second. A
        // pair such as (1, 4) is listed once, under column 1.
        for (; it != hi && it->first.first == col; ++it, ++pos) {
            if (pos >= maxcoefs) continue;
            if (colind) colind[pos] = it->first.second;
            if (coef) coef[pos] = it->second;
        }
    }
    if (start) start[last - first + 1] = pos;
    return ZLVO_OK;
}

// Row -1 means the objective. There is no capacity argument: a caller can ask for nterms with NULL
// arrays, size them and call again.
int Model::get_qtriplets(int row, int *nterms, int *col1, int *col2, double *coef,
                         std::string &err) const {
    if (row < -1 || row >= nrows())
        return fail(err, ZLVO_RC_RANGE, format("row %d out of range -1..%d", row, nrows() - 1));
    if (!nterms) return fail(err, ZLVO_RC_INVALID, "NULL term count output");
    const QMat &q = row == -1 ? qobj : rowq[size_t(row)];
    *nterms = int(q.size());
    int k = 0;
    for (const auto &e : q) {
        if (col1) col1[k] = e.first.first;
        if (col2) col2[k] = e.first.second;
        if (coef) coef[k] = e.second;
        ++k;
    }
    return ZLVO_OK;
}

}  // namespace zlvo

// ---- names in the C API's packed forms --------------------------------------------------

namespace zlvo {

// Names lie back to back, each ended by a NUL: the bytes a, b, NUL, c, NUL give "ab" and "c". An
// empty one restores the default name. The buffer must hold last - first + 1 terminated names.
int Model::add_names_packed(int type, const char *packed, int first, int last, std::string &err) {
    const int count = name_count(type);
    if (count < 0) return fail(err, ZLVO_RC_INVALID, format("invalid name type %d", type));
    if (last < first) return ZLVO_OK;
    if (first < 0 || last >= count)
        return fail(err, ZLVO_RC_RANGE,
                    format("range %d..%d out of range 0..%d", first, last, count - 1));
    if (!packed) return fail(err, ZLVO_RC_INVALID, "NULL names");
    std::vector<std::string> v;
    v.reserve(size_t(last - first + 1));
    const char *p = packed;
    for (int i = first; i <= last; ++i) {
        // The search stops one byte past the limit: a length of ZLVO_MAXNAMELEN + 1 means no NUL
        // was found in time, and the name is refused without reading on.
        size_t n = strnlen(p, ZLVO_MAXNAMELEN + 1);
        if (n > ZLVO_MAXNAMELEN)
            return fail(err, ZLVO_RC_INVALID,
                        format("name of entity %d is longer than %d bytes", i, ZLVO_MAXNAMELEN));
        v.emplace_back(p, n);
        p += n + 1;
    }
    return set_names(type, first, last, v, err);
}

// Copies as much as fits with a closing NUL; needed tells the full size. For the name "cost" and
// size 3 the buffer gets "co" and needed is 5. Size 0 is a pure length query and allows a NULL
// buffer.
int Model::get_name_safe(int type, int index, char *buf, int size, int *needed,
                         std::string &err) const {
    const int count = name_count(type);
    if (count < 0) return fail(err, ZLVO_RC_INVALID, format("invalid name type %d", type));
    if (index < 0 || index >= count)
        return fail(err, ZLVO_RC_RANGE, format("index %d out of range 0..%d", index, count - 1));
    if (size < 0) return fail(err, ZLVO_RC_INVALID, format("negative buffer size %d", size));
    if (size > 0 && !buf) return fail(err, ZLVO_RC_INVALID, format("NULL buffer with size %d", size));
    const std::string s = name_of(type, index);
    if (needed) *needed = int(s.size()) + 1;
    if (size > 0) {
        const size_t n = std::min(s.size(), size_t(size - 1));
        memcpy(buf, s.data(), n);
        buf[n] = '\0';
    }
    return ZLVO_OK;
}

int Model::get_names_packed(int type, char *buf, int first, int last, std::string &err) const {
    const int count = name_count(type);
    if (count < 0) return fail(err, ZLVO_RC_INVALID, format("invalid name type %d", type));
    if (int rc = check_range(first, last, count, "name", err)) return rc;
    if (last < first) return ZLVO_OK;
    if (!buf) return fail(err, ZLVO_RC_INVALID, "NULL buffer");
    // A longest name of 9 bytes gives 2 units and slots of 17 bytes. The buffer must hold last -
    // first + 1 slots, so a caller computes the same width from namelength_units().
    const size_t slot = size_t(8 * namelength_units() + 1);
    for (int i = first; i <= last; ++i) {
        char *dst = buf + size_t(i - first) * slot;
        const std::string s = name_of(type, i);
        // Clearing the slot pads short names and also provides the terminator, as at most slot - 1
        // bytes are copied.
        memset(dst, 0, slot);
        memcpy(dst, s.data(), std::min(s.size(), slot - 1));
    }
    return ZLVO_OK;
}

// A name that is not found is no error: the call succeeds and index receives -1, so callers have
// to test both. kNameInternal is allowed here because find_name looks it up among the built-in
// functions.
int Model::get_index(int type, const char *name, int *index, std::string &err) const {
    if (type < kNameRows || type > kNameInternal)
        return fail(err, ZLVO_RC_INVALID, format("invalid name type %d", type));
    if (!name || !index) return fail(err, ZLVO_RC_INVALID, "NULL name or index output");
    *index = find_name(type, name);
    return ZLVO_OK;
}

}  // namespace zlvo
