// Control and attribute identifiers: one id space for the whole library. The rows come from
// libzlvo/params/params.tsv (tools/gen_params.py writes params_table.inc and zlvo_ids.h).
//
// Controls have per-problem values (ParamValues, indexed by definition index);
// attributes are computed from the problem (api_params.cpp). Nonlinear controls
// (ZLVO_IDS_NLP_FIRST..ZLVO_IDS_NLP_LAST) live with the problem too, so that they can be read
// and set through the ZLVO functions whether or not a nonlinear problem is attached.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zlvo {

enum class PType : char { Int = 'i', Dbl = 'd', Str = 's', Ptr = 'p' };
enum class PList : char { Main = 'm', Slp = 'n', None = '-' };

struct ParamDef {
    int id;
    const char *name;  // "" for a control kept by id only (listed nowhere)
    PType type;
    bool control;
    PList list;
    int64_t imin, imax, idef;  // int controls: domain and default
    double dmin, dmax, ddef;   // double controls: domain and default (NaN never allowed)
    const char *sdef;          // string controls: default
};

// All definitions (controls and attributes), sorted by id.
const std::vector<ParamDef> &param_defs();
// Index of id in param_defs(), or -1.
int param_index(int id);
// Case-insensitive lookup by name (also accepts a "ZLVO_" prefix); -1 when unknown.
int param_index_by_name(const char *name);
inline const ParamDef *param_def(int id) {
    int k = param_index(id);
    return k < 0 ? nullptr : &param_defs()[k];
}

// Static lists handed out by ZLVOgetcalist / ZLVOgetcalist_d / ZSLPgetcalist / ...
struct CaList {
    std::vector<int> ids;
    std::vector<const char *> names;
    std::vector<int> flags;
};
const CaList &main_calist();    // main list, ends at id 0
const CaList &full_calist();    // every listed id with its type code, ends at NULL name
const CaList &slp_calist();     // entry 0 dummy, ends at empty name
const CaList &slp_ls_calist();  // entry 0 dummy, ends at empty name

// Per-problem control values.
struct ParamValues {
    std::vector<int64_t> ival;
    std::vector<double> dval;
    std::vector<std::string> sval;
    ParamValues();  // library defaults
    void reset();
    void reset_range(int idlo, int idhi);  // defaults for ids in [idlo, idhi]
    void copy_range(const ParamValues &src, int idlo, int idhi);
};

// "name (id)", or just the id of a control kept by id only; for messages.
std::string param_label(const ParamDef &d);

// Domain check of an int / double control value; message on failure.
bool param_int_ok(const ParamDef &d, int64_t v, std::string &why);
bool param_dbl_ok(const ParamDef &d, double v, std::string &why);

}  // namespace zlvo
