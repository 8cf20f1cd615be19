#include "params.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>

namespace zlvo {
namespace {

constexpr double kDInf = HUGE_VAL;
constexpr int64_t kIMax = INT32_MAX;

ParamDef iattr(int id, const char *name, PList l = PList::Main) {
    return ParamDef{id, name, PType::Int, false, l, 0, 0, 0, 0, 0, 0, nullptr};
}
ParamDef dattr(int id, const char *name, PList l = PList::Main) {
    return ParamDef{id, name, PType::Dbl, false, l, 0, 0, 0, 0, 0, 0, nullptr};
}
ParamDef ictl(int id, const char *name, int64_t lo, int64_t hi, int64_t def,
              PList l = PList::Main) {
    return ParamDef{id, name, PType::Int, true, l, lo, hi, def, 0, 0, 0, nullptr};
}
ParamDef dctl(int id, const char *name, double lo, double hi, double def, PList l = PList::Main) {
    return ParamDef{id, name, PType::Dbl, true, l, 0, 0, 0, lo, hi, def, nullptr};
}
ParamDef sctl(int id, const char *name, const char *def) {
    return ParamDef{id, name, PType::Str, true, PList::Main, 0, 0, 0, 0, 0, 0, def};
}

std::vector<ParamDef> build_defs() {
    const PList N = PList::Slp;
    std::vector<ParamDef> v = {
        // Integer attributes.
        iattr(1001, "rows"),
        iattr(1004, "sets"),
        iattr(1005, "setmembers"),
        iattr(1010, "lpstatus"),
        iattr(1011, "mipstatus"),
        iattr(1018, "cols"),
        iattr(1019, "sparerows"),
        iattr(1020, "simplexiter"),
        iattr(1021, "bariter"),
        iattr(1022, "nodes"),
        iattr(1026, "presolvestate"),
        iattr(1028, "namelength"),
        iattr(1030, "qelems"),
        iattr(1032, "mipents"),
        iattr(1053, "solstatus"),
        iattr(1124, "originalrows"),
        iattr(1141, "nlpcalcrows"),
        iattr(1158, "probnamelen"),
        iattr(1194, "originalsets"),
        iattr(1214, "originalcols"),
        iattr(1234, "qconstraints"),
        iattr(1268, "optimizetypeused"),
        iattr(1325, "pwlcons"),
        iattr(1327, "gencons"),
        iattr(1394, "solvestatus"),
        iattr(1397, "objectives"),
        iattr(1399, "solvedobjs"),
        iattr(1400, "stopreason"),
        iattr(1406, "iissolstatus"),
        iattr(1408, "inputrows"),
        iattr(1409, "inputcols"),
        // Double attributes.
        dattr(2001, "lpobjval"),
        dattr(2002, "bestbound"),
        dattr(2003, "mipobjval"),
        dattr(2008, "objsense"),
        dattr(2010, "objval"),
        dattr(2020, "time"),
        // String attributes.
        ParamDef{3001, "version", PType::Str, false, PList::Main, 0, 0, 0, 0, 0, 0, nullptr},
        // String controls.
        sctl(6001, "mpsobjname", ""),
        sctl(6002, "mpsrhsname", ""),
        // Double controls.
        dctl(7001, "feastol", 1e-12, 0.1, 1e-6),
        dctl(7002, "miptol", 0.0, 0.5, 5e-6),
        dctl(7003, "optimalitytol", 1e-12, 0.1, 1e-6),
        dctl(7010, "timelimit", -kDInf, kDInf, 0.0),
        dctl(7011, "miprelstop", 0.0, kDInf, 1e-4),
        dctl(7012, "mipabsstop", 0.0, kDInf, 0.0),
        dctl(7041, "relgapnotify", -kDInf, kDInf, -kDInf),
        dctl(7042, "absgapnotify", -kDInf, kDInf, -kDInf),
        dctl(7043, "absgapnotifyobj", -kDInf, kDInf, -kDInf),
        dctl(7044, "absgapnotifybound", -kDInf, kDInf, kDInf),
        // Integer controls.
        ictl(8001, "threads", -1, 1024, -1),
        ictl(8002, "lplogfreq", 1, kIMax, 100),
        ictl(8003, "miplogfreq", 1, kIMax, 10),
        ictl(8004, "nodeengine", 0, 1, 0),
        ictl(8006, "iislimit", 0, kIMax, 100),
        // Enumerated integer controls (domain = the values of the enumeration class).
        ictl(8011, "presolve", 0, 1, 1),        // Presolve
        ictl(8013, "pricing", -1, 2, -1),       // Pricing
        ictl(8023, "defaultalg", -1, 3, -1),    // DefaultAlg
        ictl(8025, "varselection", -1, 3, -1),  // VariableSelection
        ictl(8026, "nodeselection", 0, 4, 0),   // NodeSelectionCriteria
        ictl(8027, "backtrack", -1, 5, -1),     // BacktrackAlg
        ictl(8035, "outputdetail", 0, 2, 1),    // OutputDetail
        ictl(8044, "ctl8044", -1, 1, -1),       // AlwaysNeverAutomatic
        ictl(8046, "ctl8046", -1, 2, -1),       // CholeskyAlgorithm
        ictl(8080, "ctl8080", -1, 2, -1),       // BarOrder
        ictl(8084, "ctl8084", 0, 1, 0),         // OnOff
        ictl(8138, "cutstrategy", -1, 3, -1),   // CutStrategy
        ictl(8144, "ctl8144", -1, 1, -1),       // AlwaysNeverAutomatic
        ictl(8145, "dualgradient", -1, 1, -1),  // DualGradient
        ictl(8162, "branchchoice", 0, 3, 0),    // BranchChoice
        ictl(8174, "ctl8174", -1, 3, -1),       // DualStrategy
        ictl(8193, "ctl8193", -1, 2, -1),       // FeasibilityPump
        ictl(8194, "ctl8194", 0, 2, 0),         // PresolveCoefElim
        ictl(8195, "ctl8195", -1, 2, -1),       // PresolveDomColumn
        ictl(8216, "ctl8216", -1, 3, -1),       // HeuristicSearchSelect
        ictl(8217, "ctl8217", -1, 3, -1),       // HeuristicSearchSelect
        ictl(8224, "ctl8224", -1, 1, -1),       // AlwaysNeverAutomatic
        ictl(8238, "ctl8238", -1, 3, -1),       // PreProbing
        ictl(8251, "ctl8251", 0, 1, 0),         // OnOff
        ictl(8252, "ctl8252", -1, 1, -1),       // PrimalUnshift
        ictl(8254, "ctl8254", -1, 1, -1),       // RepairIndefiniteQuadratic
        ictl(8266, "ctl8266", -1, 5, -1),       // BacktrackAlg
        ictl(8281, "ctl8281", -1, 3, -1),       // PresolveDomRow
        ictl(8282, "ctl8282", -1, 1, -1),       // AlwaysNeverAutomatic
        ictl(8284, "ctl8284", -1, 1, -1),       // AlwaysNeverAutomatic
        ictl(8286, "ctl8286", 0, 7, 0),         // BarPresolveOps (flags)
        ictl(8290, "miprestart", -1, 2, -1),    // MipRestart
        ictl(8359, "tunermode", -1, 1, -1),     // TunerMode
        ictl(8360, "tunermethod", -1, 5, -1),   // TunerMethod
        ictl(8362, "tunertarget", -1, 4, -1),   // TunerTarget
        ictl(8365, "tunerhistory", 0, 2, 0),    // TunerHistory
        ictl(8385, "lpflags", 0, 15, 0),        // LPFlags (flags)
        ictl(8434, "ctl8434", 0, 3, 0),         // ComputeLog
        ictl(8457, "multiobjops", 0, 7, 0),     // MultiObjOps (flags)
        ictl(8472, "iisops", 0, 3, 0),          // IISOps (flags)
        ictl(8483, "ctl8483", 0, 31, 0),        // BARHGOps (flags)
        ictl(8497, "ctl8497", -1, 2, -1),       // SDPCutStrategy
        ictl(8507, "ctl8507", -1, 2, -1),       // BarHGPrecision
        ictl(8520, "ctl8520", -1, 3, -1),       // MIPStopStage
        // Nonlinear layer.
        iattr(11999, "nlprows", N),
        iattr(12000, "nlpcols", N),
        iattr(12007, "userfuncs", N),
        iattr(12013, "formulacolumn", N),
        iattr(12016, "nlpcoefrows", N),
        iattr(12026, "nlpformularows", N),
        iattr(12044, "nlpstatus", N),
        iattr(12062, "slpstate", N),
        ictl(12101, "slpiterlimit", 0, kIMax, 100, N),
        ictl(12102, "slpderivatives", 0, 1, 0, N),
        ictl(12103, "msthreads", -1, 1024, 1, N),
        ictl(12104, "zslp_postsolve", 0, 1, 0, N),
        dctl(12146, "nlpobjsense", -kDInf, kDInf, 1.0, N),
        dctl(12150, "slpconvtol", 0.0, kDInf, 1e-6, N),
        dctl(12151, "slpstepbound", 0.0, kDInf, 1e3, N),
        dattr(12179, "nlpobjval", N),
        ictl(12415, "nlpcreateoutput", 0, 1, 1, N),
        ParamDef{12601, "", PType::Ptr, false, PList::None, 0, 0, 0, 0, 0, 0, nullptr},
    };
    std::sort(v.begin(), v.end(), [](const ParamDef &a, const ParamDef &b) { return a.id < b.id; });
    return v;
}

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
    return d.type == PType::Int ? 1 : d.type == PType::Dbl ? 2 : 4;
}
int list_flags(const ParamDef &d) {
    return (d.control ? 32 : 0) | type_code(d);
}

}  // namespace

const std::vector<ParamDef> &param_defs() {
    static const std::vector<ParamDef> defs = build_defs();
    return defs;
}

int param_index(int id) {
    const auto &v = param_defs();
    auto it =
        std::lower_bound(v.begin(), v.end(), id, [](const ParamDef &d, int x) { return d.id < x; });
    return (it != v.end() && it->id == id) ? int(it - v.begin()) : -1;
}

int param_index_by_name(const char *name) {
    if (!name) return -1;
    if (strncasecmp(name, "ZLVO_", 5) == 0) name += 5;
    if (!*name) return -1;
    const auto &v = param_defs();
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
    reset_range(INT_MIN, INT_MAX);
}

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
        ival[k] = src.ival[k];
        dval[k] = src.dval[k];
        sval[k] = src.sval[k];
    }
}

bool param_int_ok(const ParamDef &d, int64_t v, std::string &why) {
    if (v >= d.imin && v <= d.imax) return true;
    why = "value " + std::to_string(v) + " of control " + d.name + " (" + std::to_string(d.id) +
          ") outside " + std::to_string(d.imin) + ".." + std::to_string(d.imax);
    return false;
}

bool param_dbl_ok(const ParamDef &d, double v, std::string &why) {
    char buf[200];
    if (std::isnan(v)) {
        snprintf(buf, sizeof buf, "NaN is not a valid value of control %s (%d)", d.name, d.id);
        why = buf;
        return false;
    }
    if (v >= d.dmin && v <= d.dmax) return true;
    snprintf(buf, sizeof buf, "value %g of control %s (%d) outside [%g, %g]", v, d.name, d.id,
             d.dmin, d.dmax);
    why = buf;
    return false;
}

}  // namespace zlvo
