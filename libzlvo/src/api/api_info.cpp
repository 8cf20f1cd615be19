// Queries of the model store behind the problem's information methods: control and
// attribute identifiers by name, name lists, row and column types over a range and the
// MIP entities with the sets.
#include <algorithm>
#include <cstring>

#include "internal.h"

namespace zlvo {
namespace {

// Output array of a _witharraysizes getter: room for `n` entries.
int room(ProbCall &c, const void *arr, int64_t have, int64_t n, const char *what) {
    // The sign is tested before the count, so a negative size is refused even when no entries are
    // needed.
    if (have < 0) return c.fail(ZLVO_RC_INVALID, "negative size of array %s", what);
    if (n <= 0) return ZLVO_OK;
    // A NULL array counts as having no room whatever size came with it, and the message then
    // reports 0 entries. An array larger than needed passes.
    if (!arr || have < n)
        return c.fail(ZLVO_RC_INVALID, "array %s has room for %lld entries, %lld needed", what,
                      arr ? (long long)have : 0LL, (long long)n);
    return ZLVO_OK;
}

// Translates the store's parameter type into the public type code. Any other type gives 0, the
// same value param_info uses for "not defined".
int type_code(PType t) {
    switch (t) {
        case PType::Int:
            return ZLVO_TYPE_INT;
        case PType::Dbl:
            return ZLVO_TYPE_DOUBLE;
        case PType::Str:
            return ZLVO_TYPE_STRING;
        default:
            return 0;
    }
}

// Identifier and type of a control (controls true) or attribute by name: a name of the other
// kind gives id 0, a name of neither id -1, both with type 0 (not defined). type may be NULL.
int param_info(ZLVOprob prob, const char *fn, bool controls, const char *name, int *id, int *type) {
    ProbCall c(prob, fn, Access::Pure);
    if (c.rc()) return c.rc();
    if (!name || !id) return c.fail(ZLVO_RC_INVALID, "NULL name or id");
    // A negative index means that no definition has this name; d then stays NULL and the tests
    // below lead to id -1.
    const int k = param_index_by_name(name);
    const ParamDef *d = k < 0 ? nullptr : &param_defs()[size_t(k)];
    // An entry with an empty name counts as not defined, so it ends in id -1 just like a name that
    // was not found.
    const bool known = d && *d->name != '\0';
    // For example, a control's name asked for with controls false is known but does not match: id
    // and type become 0 and the call still returns ZLVO_OK.
    const bool match = known && d->control == controls;
    *id = match ? d->id : known ? 0 : -1;
    if (type) *type = match ? type_code(d->type) : 0;
    return ZLVO_OK;
}

// Fills out with one char per row or column of first..last, taken from value(m, i). Range and room
// are both checked before the first write, so a refused call leaves out as it was. For first 2 and
// last 4 it needs three entries and writes out[0] to out[2].
template <class F>
int range_types(ZLVOprob prob, const char *fn, char *out, int64_t out_n, int first, int last,
                bool rows, F &&value) {
    ProbCall c(prob, fn, Access::Pure);
    if (c.rc()) return c.rc();
    const Model &m = c.model();
    std::string err;
    if (int rc = Model::check_range(first, last, rows ? m.nrows() : m.ncols(),
                                    rows ? "row" : "column", err))
        return c.fail_str(rc, err);
    // An empty range succeeds before the array is looked at, so out may be NULL here.
    if (last < first) return ZLVO_OK;
    if (int rc = room(c, out, out_n, int64_t(last) - first + 1, rows ? "rowtype" : "coltype"))
        return rc;
    for (int i = first; i <= last; ++i) out[i - first] = value(m, i);
    return ZLVO_OK;
}

}  // namespace
}  // namespace zlvo

using namespace zlvo;

extern "C" {

// An unknown or wrong-kind name is not an error here: the caller has to look at id, since the
// return code is ZLVO_OK in both cases.
int ZLVOgetattribinfo(ZLVOprob prob, const char *name, int *id, int *type) {
    return param_info(prob, "ZLVOgetattribinfo", false, name, id, type);
}

// Packs the names of first..last end to end, each closed by its NUL, and reports the bytes that
// all of them need. With names NULL nothing is copied, so the same call serves to measure the
// buffer first.
static int get_namelist(ZLVOprob prob, const char *fn, int type, char *names, int64_t nbytes,
                        int64_t nnames, int maxbytes, int *nbytes_out, int first, int last) {
    ProbCall c(prob, fn, Access::NameRead);
    if (c.rc()) return c.rc();
    const Model &m = c.model();
    // A negative count marks a type the model has no names for; a valid type without entities has
    // count 0 and goes on to the range check.
    const int count = m.name_count(type);
    if (count < 0) return c.fail(ZLVO_RC_INVALID, "unknown name type %d (1..7)", type);
    if (nbytes < 0 || maxbytes < 0 || nnames < 0)
        return c.fail(ZLVO_RC_INVALID, "negative buffer size or name count");
    std::string err;
    if (int rc = Model::check_range(first, last, count, "name", err)) return c.fail_str(rc, err);
    const int64_t n = last < first ? 0 : int64_t(last) - first + 1;
    // The count must match the range exactly, but only when a buffer is given; a measuring call
    // may pass any count that is not negative.
    if (names && nnames != n)
        return c.fail(ZLVO_RC_INVALID, "%lld names asked for, the range %d..%d has %lld",
                      (long long)nnames, first, last, (long long)n);
    // Whole names only, each with its NUL, as far as the buffer has room.
    const int64_t cap = names ? std::min<int64_t>(nbytes, maxbytes) : 0;
    // total grows for names that are left out too. With names a, bcd, e and 5 bytes of room, a
    // takes 2 bytes, bcd would end at 6 and is left out, and total ends at 2 + 4 + 2 = 8.
    int64_t total = 0;
    bool fits = true;
    for (int64_t k = 0; k < n; ++k) {
        const std::string nm = m.name_of(type, first + int(k));
        const int64_t len = int64_t(nm.size()) + 1;
        // Once a name is left out, fits stays false and shorter names after it are left out too.
        // The buffer thus holds an unbroken run of names from first on, and position k in it is
        // still name first + k.
        if (fits && total + len <= cap)
            std::memcpy(names + total, nm.c_str(), size_t(len));
        else
            fits = false;
        total += len;
    }
    // The size goes out as an int, so a larger sum cannot be reported. The names that fitted are
    // already in the buffer by then, while nbytes_out is left unset.
    if (total > INT32_MAX) return c.fail(ZLVO_RC_INVALID, "names need more than 2^31 bytes");
    if (nbytes_out) *nbytes_out = int(total);
    // A buffer too small for all names still gives ZLVO_OK; the caller finds out by comparing
    // nbytes_out with the size it passed.
    return ZLVO_OK;
}

int ZLVOgetcoltype_witharraysizes(ZLVOprob prob, char *coltype, int64_t coltype_n, int first,
                                  int last) {
    return range_types(prob, "ZLVOgetcoltype_witharraysizes", coltype, coltype_n, first, last,
                       false, [](const Model &m, int j) { return m.ctype[size_t(j)]; });
}

int ZLVOgetrowtype_witharraysizes(ZLVOprob prob, char *rowtype, int64_t rowtype_n, int first,
                                  int last) {
    return range_types(prob, "ZLVOgetrowtype_witharraysizes", rowtype, rowtype_n, first, last, true,
                       [](const Model &m, int i) { return m.rtype[size_t(i)]; });
}

// Lists the columns that are not continuous and the sets with their members, in model order. Each
// output is optional, so a call with only nentities and nsets gives the counts for sizing the
// arrays. The sizes are checked in one pass before anything is written.
static int get_mipentities(ZLVOprob prob, const char *fn, int *nentities, int *nsets,
                           char *coltype, int64_t coltype_n, int *colind, int64_t colind_n,
                           double *limit, int64_t limit_n, char *settype, int64_t settype_n,
                           int64_t *start, int64_t start_n, int *setcols, int64_t setcols_n,
                           double *refval, int64_t refval_n) {
    ProbCall c(prob, fn, Access::Pure);
    if (c.rc()) return c.rc();
    const Model &m = c.model();
    const int nent = m.nmipents(), ns = m.nsets();
    const int64_t nmem = m.nsetmembers();
    // An array given must have room for all its entries; a NULL one is skipped.
    struct Out {
        const void *p;
        int64_t n, need;
        const char *what;
    } outs[] = {{coltype, coltype_n, nent, "coltype"},
                {colind, colind_n, nent, "colind"},
                {limit, limit_n, nent, "limit"},
                {settype, settype_n, ns, "settype"},
                {start, start_n, int64_t(ns) + 1, "start"},
                {setcols, setcols_n, nmem, "setcols"},
                {refval, refval_n, nmem, "refval"}};
    // All arrays are checked before the first one is filled, so one that is too small leaves every
    // output untouched.
    for (const Out &o : outs)
        if (o.p)
            if (int rc = room(c, o.p, o.n, o.need, o.what)) return rc;
    // k runs over the entities and j over the columns: types C, B, I, C, S give colind 1, 2, 4.
    // The room check relied on m.nmipents(), so that count must equal the number of columns not of
    // type 'C', or this loop would write past the arrays.
    int k = 0;
    for (int j = 0; j < m.ncols(); ++j) {
        const char t = m.ctype[size_t(j)];
        if (t == 'C') continue;
        if (coltype) coltype[k] = t;
        if (colind) colind[k] = j;
        // Binary and integer columns have no limit of their own and report 0, whatever the model
        // stores for them.
        if (limit) limit[k] = (t == 'B' || t == 'I') ? 0.0 : m.limit[size_t(j)];
        ++k;
    }
    // Members of all sets lie one after another in setcols and refval, and start holds each set's
    // first position. Sets of 2 and 3 members give start 0, 2, 5.
    int64_t pos = 0;
    for (int s = 0; s < ns; ++s) {
        const SosSet &set = m.sets[size_t(s)];
        if (settype) settype[s] = set.type;
        if (start) start[s] = pos;
        for (size_t q = 0; q < set.cols.size(); ++q, ++pos) {
            if (setcols) setcols[pos] = set.cols[q];
            if (refval) refval[pos] = set.ref[q];
        }
    }
    // The closing entry lets a caller take start[s + 1] - start[s] as the size of the last set
    // too; without any sets it is start[0] = 0.
    if (start) start[ns] = pos;
    if (nentities) *nentities = nent;
    if (nsets) *nsets = ns;
    return ZLVO_OK;
}

int ZLVOgetnamelist_witharraysizes(ZLVOprob prob, int type, char *names, int64_t nbytes,
                                   int64_t nnames, int maxbytes, int *nbytes_out, int first,
                                   int last) {
    return get_namelist(prob, "ZLVOgetnamelist_witharraysizes", type, names, nbytes, nnames,
                        maxbytes, nbytes_out, first, last);
}

// The buffer holds maxbytes bytes and is meant for every name of first..last.
int ZLVOgetnamelist(ZLVOprob prob, int type, char *names, int maxbytes, int *nbytes, int first,
                    int last) {
    // This form has no name count to pass, so it is derived from the range the same way
    // get_namelist does it, which makes the count check there hold. maxbytes stands in for both
    // buffer sizes.
    const int64_t n = last < first ? 0 : int64_t(last) - first + 1;
    return get_namelist(prob, "ZLVOgetnamelist", type, names, maxbytes, names ? n : 0, maxbytes,
                        nbytes, first, last);
}

int ZLVOgetmipentities64_witharraysizes(ZLVOprob prob, int *nentities, int *nsets, char *coltype,
                                        int64_t coltype_n, int *colind, int64_t colind_n,
                                        double *limit, int64_t limit_n, char *settype,
                                        int64_t settype_n, int64_t *start, int64_t start_n,
                                        int *setcols, int64_t setcols_n, double *refval,
                                        int64_t refval_n) {
    return get_mipentities(prob, "ZLVOgetmipentities64_witharraysizes", nentities, nsets, coltype,
                           coltype_n, colind, colind_n, limit, limit_n, settype, settype_n, start,
                           start_n, setcols, setcols_n, refval, refval_n);
}

// Each array given is trusted to hold what the counts of the first call (entities, sets, set
// members) imply.
int ZLVOgetmipentities64(ZLVOprob prob, int *nentities, int *nsets, char *coltype, int *colind,
                         double *limit, char *settype, int64_t *start, int *setcols,
                         double *refval) {
    // The largest 64-bit value passes every room check, which switches the size checks off for the
    // arrays given, as this signature carries no sizes to test.
    constexpr int64_t kTrusted = INT64_MAX;
    auto n = [](const void *arr) { return arr ? kTrusted : 0; };
    return get_mipentities(prob, "ZLVOgetmipentities64", nentities, nsets, coltype, n(coltype),
                           colind, n(colind), limit, n(limit), settype, n(settype), start,
                           n(start), setcols, n(setcols), refval, n(refval));
}

}  // extern "C"
