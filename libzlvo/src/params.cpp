/*
 * Holds one table of parameter definitions, built on first use and sorted by id, on which
 * everything else here rests. Lookups by id or name turn into a position in that table, and
 * ParamValues keeps its integer, double and string arrays parallel to it, so one position fits
 * them all. The public lists are filtered from the same table and cached. The range checks judge a
 * value against its definition and only report; they store nothing.
 */
#include "params.h"

#include <zlvo.h>

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>

namespace zlvo {
namespace {

// The table's rows are pulled in as text inside the initializer. The sort is required: param_index
// does a binary search by id.
std::vector<ParamDef> build_defs() {
    std::vector<ParamDef> v = {
#include "params_table.inc"
    };
    std::sort(v.begin(), v.end(), [](const ParamDef &a, const ParamDef &b) { return a.id < b.id; });
    return v;
}

// ids, names and flags grow in step, so one index fits all three. The list closes with an entry of
// id 0 whose name is end_name, which may be null.
CaList build_list(bool (*want)(const ParamDef &), int (*flag)(const ParamDef &), bool dummy_first,
                  const char *end_name) {
    CaList l;
    if (dummy_first) {
        l.ids.push_back(0);
        l.names.push_back("");
        l.flags.push_back(0);
    }
    for (const ParamDef &d : param_defs()) {
        if (!want(d)) continue;
        l.ids.push_back(d.id);
        l.names.push_back(d.name);
        l.flags.push_back(flag(d));
    }
    l.ids.push_back(0);
    l.names.push_back(end_name);
    l.flags.push_back(0);
    return l;
}

int type_code(const ParamDef &d) {
    return d.type == PType::Int   ? ZLVO_TYPE_INT
           : d.type == PType::Dbl ? ZLVO_TYPE_DOUBLE
                                  : ZLVO_TYPE_STRING;
}
int list_flags(const ParamDef &d) {
    return (d.control ? ZLVO_CALIST_CONTROL : 0) | type_code(d);
}

}  // namespace

const std::vector<ParamDef> &param_defs() {
    static const std::vector<ParamDef> defs = build_defs();
    return defs;
}

// lower_bound finds the first id not below the wanted one, so equality still has to be tested; an
// unknown id gives -1.
int param_index(int id) {
    const auto &v = param_defs();
    auto it =
        std::lower_bound(v.begin(), v.end(), id, [](const ParamDef &d, int x) { return d.id < x; });
    return (it != v.end() && it->id == id) ? int(it - v.begin()) : -1;
}

// Case is ignored and the prefix is removed once: "zlvo_abc" looks for "abc", while "ZLVO_" alone
// gives -1.
int param_index_by_name(const char *name) {
    static const char prefix[] = "ZLVO_";  // names may carry the library's prefix
    const size_t plen = sizeof prefix - 1;
    if (!name) return -1;
    if (strncasecmp(name, prefix, plen) == 0) name += plen;
    if (!*name) return -1;
    const auto &v = param_defs();
    // A linear scan, since the table is ordered by id and not by name. Nameless definitions cannot
    // match.
    for (size_t k = 0; k < v.size(); ++k)
        if (v[k].name[0] && strcasecmp(v[k].name, name) == 0) return int(k);
    return -1;
}

const CaList &main_calist() {
    static const CaList l =
        build_list([](const ParamDef &d) { return d.list == PList::Main; }, list_flags, false, "");
    return l;
}
const CaList &full_calist() {
    // Differs from the other lists in its null closing name and in flags that carry the type
    // without the control bit.
    static const CaList l = build_list([](const ParamDef &d) { return d.list != PList::None; },
                                       type_code, false, nullptr);
    return l;
}
const CaList &slp_calist() {
    static const CaList l =
        build_list([](const ParamDef &d) { return d.list == PList::Slp; }, list_flags, true, "");
    return l;
}
const CaList &slp_ls_calist() {
    // The filter accepts nothing, so the list is just the leading dummy and the closing entry.
    static const CaList l =
        build_list([](const ParamDef &) { return false; }, list_flags, true, "");
    return l;
}

ParamValues::ParamValues() {
    reset();
}

void ParamValues::reset() {
    const auto &v = param_defs();
    ival.assign(v.size(), 0);
    dval.assign(v.size(), 0.0);
    sval.assign(v.size(), std::string());
    // Covers every possible id, but reset_range touches controls only; other entries keep the 0 or
    // empty string assigned above.
    reset_range(INT_MIN, INT_MAX);
}

// Both bounds are inclusive, and ids in the range that are not controls are left alone.
void ParamValues::reset_range(int lo, int hi) {
    const auto &v = param_defs();
    for (size_t k = 0; k < v.size(); ++k) {
        const ParamDef &d = v[k];
        if (!d.control || d.id < lo || d.id > hi) continue;
        ival[k] = d.idef;
        dval[k] = d.ddef;
        sval[k] = d.sdef ? d.sdef : "";
    }
}

void ParamValues::copy_range(const ParamValues &src, int lo, int hi) {
    const auto &v = param_defs();
    for (size_t k = 0; k < v.size(); ++k) {
        const ParamDef &d = v[k];
        if (!d.control || d.id < lo || d.id > hi) continue;
        // Both objects are laid out by the same table, so position k means the same parameter in
        // each.
        ival[k] = src.ival[k];
        dval[k] = src.dval[k];
        sval[k] = src.sval[k];
    }
}

std::string param_label(const ParamDef &d) {
    if (!d.name[0]) return std::to_string(d.id);
    return std::string(d.name) + " (" + std::to_string(d.id) + ")";
}

bool param_int_ok(const ParamDef &d, int64_t v, std::string &why) {
    if (v >= d.imin && v <= d.imax) return true;
    why = "value " + std::to_string(v) + " of control " + param_label(d) + " outside " +
          std::to_string(d.imin) + ".." + std::to_string(d.imax);
    return false;
}

bool param_dbl_ok(const ParamDef &d, double v, std::string &why) {
    char buf[200];
    // NaN fails both comparisons below and would be refused anyway; testing it first gives a
    // message of its own instead of one about the range.
    if (std::isnan(v)) {
        snprintf(buf, sizeof buf, "NaN is not a valid value of control %s", param_label(d).c_str());
        why = buf;
        return false;
    }
    if (v >= d.dmin && v <= d.dmax) return true;
    snprintf(buf, sizeof buf, "value %g of control %s outside [%g, %g]", v, param_label(d).c_str(),
             d.dmin, d.dmax);
    why = buf;
    return false;
}

}  // namespace zlvo
