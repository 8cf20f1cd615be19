// Controls and attributes: lists, scalar getters/setters, objective controls and
// per-level objective attributes.
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include "internal.h"

namespace zlvo {
namespace {

// Finds id in a table of (id, field or const member function) and reads it from o.
template <class Table, class Obj, class T>
bool find_field(const Table &table, const Obj &o, int id, T &v) {
    for (const auto &e : table)
        if (e.first == id) return v = T(std::invoke(e.second, o)), true;
    return false;
}

// Integer attributes by where their value comes from: a count of the model, a field of the
// last solve's results, or a value that never changes here.
const std::pair<int, int (Model::*)() const> kModelInts[] = {
    {ZLVO_ROWS, &Model::nrows},         {ZLVO_ORIGINALROWS, &Model::nrows},
    {ZLVO_NLPCALCROWS, &Model::nrows},  {ZLVO_INPUTROWS, &Model::nrows},
    {ZLVO_NLPROWS, &Model::nrows},      {ZLVO_COLS, &Model::ncols},
    {ZLVO_ORIGINALCOLS, &Model::ncols}, {ZLVO_INPUTCOLS, &Model::ncols},
    {ZLVO_NLPCOLS, &Model::ncols},      {ZLVO_SETS, &Model::nsets},
    {ZLVO_ORIGINALSETS, &Model::nsets}, {ZLVO_NAMELENGTH, &Model::namelength_units},
    {ZLVO_MIPENTS, &Model::nmipents},   {ZLVO_QCONSTRAINTS, &Model::nqrows},
    {ZLVO_PWLCONS, &Model::npwl},       {ZLVO_GENCONS, &Model::ngencons},
    {ZLVO_OBJECTIVES, &Model::nobjs},   {ZLVO_USERFUNCS, &Model::nuserfuncs}};
const std::pair<int, int64_t (Model::*)() const> kModelInt64s[] = {
    {ZLVO_SETMEMBERS, &Model::nsetmembers}, {ZLVO_QELEMS, &Model::nqobj}};
// What a solve sets, as a whole and per level (SolveScalars).
const std::pair<int, int SolveScalars::*> kSolveInts[] = {
    {ZLVO_LPSTATUS, &SolveScalars::lpstatus},     {ZLVO_MIPSTATUS, &SolveScalars::mipstatus},
    {ZLVO_SOLSTATUS, &SolveScalars::solstatus},   {ZLVO_SOLVESTATUS, &SolveScalars::solvestatus},
    {ZLVO_STOPREASON, &SolveScalars::stopreason}, {ZLVO_NLPSTATUS, &SolveScalars::nlpstatus},
    {ZLVO_SLPSTATE, &SolveScalars::slpstate},
    {ZLVO_OPTIMIZETYPEUSED, &SolveScalars::optimizetypeused}};
const std::pair<int, int64_t SolveScalars::*> kSolveInt64s[] = {
    {ZLVO_SIMPLEXITER, &SolveScalars::simplexiter},
    {ZLVO_BARITER, &SolveScalars::bariter},
    {ZLVO_NODES, &SolveScalars::nodes}};
const std::pair<int, double SolveScalars::*> kSolveDbls[] = {
    {ZLVO_LPOBJVAL, &SolveScalars::lpobjval},   {ZLVO_BESTBOUND, &SolveScalars::bestbound},
    {ZLVO_MIPOBJVAL, &SolveScalars::mipobjval}, {ZLVO_OBJVAL, &SolveScalars::objval},
    {ZLVO_TIME, &SolveScalars::time},           {ZLVO_NLPOBJVAL, &SolveScalars::nlpobjval}};
const std::pair<int, int64_t> kFixedInts[] = {
    {ZLVO_SPAREROWS, 0},
    {ZLVO_PRESOLVESTATE, 1},  // loaded; presolved states are never kept between calls
    {ZLVO_FORMULACOLUMN, ZLVO_FORMULA_NOCOL}};

// Value of an attribute a solve sets, from one solve record; false when id is none.
bool solve_value(const SolveScalars &r, int id, int64_t &v) {
    return find_field(kSolveInts, r, id, v) || find_field(kSolveInt64s, r, id, v);
}
bool solve_value(const SolveScalars &r, int id, double &v) {
    return find_field(kSolveDbls, r, id, v);
}

// Value of an integer attribute; false when id is not one. r: the results reported (the last
// solve's, or the running solve's progress for its callback handles).
bool int_attrib(zo_prob_struct &p, const Results &r, int id, int64_t &v) {
    if (id == ZLVO_PROBNAMELEN) return v = int64_t(p.name.size()) + 1, true;
    if (id == ZLVO_SOLVEDOBJS) return v = int64_t(p.results.levels.size()), true;
    if (id == ZLVO_NLPCOEFROWS) return v = p.slp ? p.slp->nl.n_coef_rows() : 0, true;
    if (id == ZLVO_NLPFORMULAROWS) return v = p.slp ? p.slp->nl.n_formula_rows() : 0, true;
    if (id == ZLVO_IISSOLSTATUS) return v = r.iissolstatus, true;
    for (const auto &e : kFixedInts)
        if (e.first == id) return v = e.second, true;
    return find_field(kModelInts, p.model, id, v) || find_field(kModelInt64s, p.model, id, v) ||
           solve_value(r, id, v);
}

bool dbl_attrib(zo_prob_struct &p, const Results &r, int id, double &v) {
    if (id == ZLVO_OBJSENSE) return v = p.model.sense == 1 ? 1.0 : -1.0, true;
    return solve_value(r, id, v);
}

// The results an attribute read reports: a callback handle of a running solve shows the
// solve's progress (the state at its event), every other read the last solve's results.
const Results &reported_results(ProbCall &c, zo_prob_struct &p) {
    return c.prob().cbhandle && p.progress ? *p.progress : p.results;
}
const Results &reported_results(SlpCall &, zo_prob_struct &p) {
    return p.results;
}

bool str_attrib(zo_prob_struct &, int id, std::string &v) {
    if (id != ZLVO_VERSION) return false;
    v = ZLVO_LIB_VERSION;  // the package version, passed in by the build
    return true;
}

// Looks up a control of the wanted type; records the error on failure.
template <class Call>
const ParamDef *control_def(Call &c, int id, PType want) {
    const ParamDef *d = param_def(id);
    if (!d || d->type == PType::Ptr) {
        c.fail(ZLVO_RC_INVALID, "unknown control id %d", id);
        return nullptr;
    }
    if (!d->control) {
        c.fail(ZLVO_RC_INVALID, "%s is an attribute, not a control", param_label(*d).c_str());
        return nullptr;
    }
    if (d->type != want) {
        c.fail(ZLVO_RC_INVALID, "control %s is not of %s type", param_label(*d).c_str(),
               want == PType::Int   ? "integer"
               : want == PType::Dbl ? "double"
                                    : "string");
        return nullptr;
    }
    return d;
}

// ---- value readers: one per (source, type); fill v or record why not ----------------------

enum class Src { Control, Attrib };
template <Src S>
using SrcTag = std::integral_constant<Src, S>;

template <class Call>
int read_value(Call &c, zo_prob_struct &p, int id, int64_t &v, SrcTag<Src::Control>) {
    if (!control_def(c, id, PType::Int)) return c.rc();
    v = p.params.ival[size_t(param_index(id))];
    return ZLVO_OK;
}

template <class Call>
int read_value(Call &c, zo_prob_struct &p, int id, double &v, SrcTag<Src::Control>) {
    if (!control_def(c, id, PType::Dbl)) return c.rc();
    if (id == ZLVO_NLPOBJSENSE)
        v = p.model.sense == 1 ? 1.0 : -1.0;
    else
        v = p.params.dval[size_t(param_index(id))];
    return ZLVO_OK;
}

template <class Call>
int read_value(Call &c, zo_prob_struct &p, int id, std::string &v, SrcTag<Src::Control>) {
    if (!control_def(c, id, PType::Str)) return c.rc();
    v = p.params.sval[size_t(param_index(id))];
    return ZLVO_OK;
}

template <class Call>
int read_value(Call &c, zo_prob_struct &p, int id, int64_t &v, SrcTag<Src::Attrib>) {
    if (!int_attrib(p, reported_results(c, p), id, v))
        return c.fail(ZLVO_RC_INVALID, "%d is not an integer attribute", id);
    return ZLVO_OK;
}

template <class Call>
int read_value(Call &c, zo_prob_struct &p, int id, double &v, SrcTag<Src::Attrib>) {
    if (!dbl_attrib(p, reported_results(c, p), id, v))
        return c.fail(ZLVO_RC_INVALID, "%d is not a double attribute", id);
    return ZLVO_OK;
}

template <class Call>
int read_value(Call &c, zo_prob_struct &p, int id, std::string &v, SrcTag<Src::Attrib>) {
    if (!str_attrib(p, id, v)) return c.fail(ZLVO_RC_INVALID, "%d is not a string attribute", id);
    return ZLVO_OK;
}

template <Src S, class Call, class T>
int read(Call &c, zo_prob_struct &p, int id, T &v) {
    return read_value(c, p, id, v, SrcTag<S>());
}

// Writes s into (buf, size) as the size-taking string getters do.
template <class Call>
int put_sized(Call &c, const std::string &s, char *buf, int size, int *len) {
    if (size < 0) return c.fail(ZLVO_RC_INVALID, "negative buffer size %d", size);
    if (size > 0 && !buf) return c.fail(ZLVO_RC_INVALID, "NULL buffer with size %d", size);
    if (len) *len = int(s.size());
    if (buf && size > 0) copy_capped(buf, s, size_t(size - 1));
    return ZLVO_OK;
}

// ---- one operation per (source, type, direction); each entry point names one of them -------
// Every operation runs on (call, problem data, id, arguments) after the handle checks.

// Value of the full width into *value.
template <Src S, class T>
struct Get {
    template <class Call>
    int operator()(Call &c, zo_prob_struct &p, int id, T *value) const {
        if (!value) return c.fail(ZLVO_RC_INVALID, "NULL output");
        return read<S>(c, p, id, *value);
    }
};

// Integer value narrowed to 32 bits; a value that does not fit is refused. Controls look the
// id up before the output is checked, attributes after.
template <Src S>
struct GetInt32 {
    template <class Call>
    int operator()(Call &c, zo_prob_struct &p, int id, int *value) const {
        if (S == Src::Attrib && !value) return c.fail(ZLVO_RC_INVALID, "NULL output");
        int64_t v = 0;
        if (int rc = read<S>(c, p, id, v)) return rc;
        if (!value) return c.fail(ZLVO_RC_INVALID, "NULL output");
        if (v < INT_MIN || v > INT_MAX)
            return S == Src::Control
                       ? c.fail(ZLVO_RC_INVALID, "value of control %d does not fit 32 bits", id)
                       : c.fail(ZLVO_RC_INVALID, "attribute %d does not fit 32 bits", id);
        *value = int(v);
        return ZLVO_OK;
    }
};

// String into a caller buffer of ZLVO_MAXSTRINGLEN + 1 bytes.
struct GetStrCapped {
    template <class Call>
    int operator()(Call &c, zo_prob_struct &p, int id, char *buf) const {
        if (!buf) return c.fail(ZLVO_RC_INVALID, "NULL buffer");
        std::string s;
        if (int rc = read<Src::Control>(c, p, id, s)) return rc;
        copy_capped(buf, s, ZLVO_MAXSTRINGLEN);
        return ZLVO_OK;
    }
};

// String into (buf, size), its length into *len.
template <Src S>
struct GetStrSized {
    template <class Call>
    int operator()(Call &c, zo_prob_struct &p, int id, char *buf, int size, int *len) const {
        std::string s;
        if (int rc = read<S>(c, p, id, s)) return rc;
        return put_sized(c, s, buf, size, len);
    }
};

bool value_ok(const ParamDef &d, int64_t v, std::string &why) { return param_int_ok(d, v, why); }
bool value_ok(const ParamDef &d, double v, std::string &why) { return param_dbl_ok(d, v, why); }

// Stores value as control d after its range check.
template <class Call, class T>
int store_checked(Call &c, const ParamDef &d, T value, std::vector<T> &slots) {
    std::string why;
    if (!value_ok(d, value, why)) return c.fail(ZLVO_RC_INVALID, "%s", why.c_str());
    slots[size_t(param_index(d.id))] = value;
    return ZLVO_OK;
}

struct SetInt {
    template <class Call>
    int operator()(Call &c, zo_prob_struct &p, int id, int64_t value) const {
        const ParamDef *d = control_def(c, id, PType::Int);
        if (!d) return c.rc();
        return store_checked(c, *d, value, p.params.ival);
    }
};

struct SetDbl {
    template <class Call>
    int operator()(Call &c, zo_prob_struct &p, int id, double value) const {
        const ParamDef *d = control_def(c, id, PType::Dbl);
        if (!d) return c.rc();
        if (id == ZLVO_NLPOBJSENSE) {  // mirror of the objective sense
            if (std::isnan(value) || value == 0.0)
                return c.fail(ZLVO_RC_INVALID,
                              "objective sense must be 1.0 (minimise) or -1.0 (maximise)");
            p.model.set_sense(value > 0 ? 1 : -1);
            return ZLVO_OK;
        }
        return store_checked(c, *d, value, p.params.dval);
    }
};

struct SetStr {
    template <class Call>
    int operator()(Call &c, zo_prob_struct &p, int id, const char *value) const {
        if (!control_def(c, id, PType::Str)) return c.rc();
        if (!value) return c.fail(ZLVO_RC_INVALID, "NULL value");
        size_t n = strlen(value);
        if (n > ZLVO_MAXSTRINGLEN)
            return c.fail(ZLVO_RC_INVALID, "value of %zu bytes is longer than %d bytes", n,
                          ZLVO_MAXSTRINGLEN);
        p.params.sval[size_t(param_index(id))] = value;
        return ZLVO_OK;
    }
};

// The problem whose parameters a call works on.
zo_prob_struct &param_target(ProbCall &c) { return c.data(); }
zo_prob_struct &param_target(SlpCall &c) { return c.prob(); }

template <class Handle>
struct CallFor;
template <>
struct CallFor<ZLVOprob> {
    using type = ProbCall;
};
template <>
struct CallFor<ZSLPprob> {
    using type = SlpCall;
};

// One parameter entry point: the handle checks of the problem or nonlinear problem, then op;
// failures become that handle's last error, prefixed with fn.
template <class Handle, class Op, class... A>
int param_call(Handle h, const char *fn, Op op, A... a) {
    typename CallFor<Handle>::type c(h, fn, Access::Pure);
    if (c.rc()) return c.rc();
    return op(c, param_target(c), a...);
}

int check_objidx(ProbCall &c, int objidx) {
    int n = c.model().nobjs();
    if (objidx < 0 || objidx >= n)
        return c.fail(ZLVO_RC_RANGE, "objective %d out of range 0..%d", objidx, n - 1);
    return ZLVO_OK;
}

int check_level(ProbCall &c, int solveidx) {
    int n = int(c.data().results.levels.size());
    if (solveidx < 0 || solveidx >= n)
        return c.fail(ZLVO_RC_RANGE, "solve level %d out of range 0..%d", solveidx, n - 1);
    return ZLVO_OK;
}

// Copies the controls of src into dest by copy(to, from); both handles are checked in turn.
template <class Handle, class Copy>
int copy_controls(Handle dest, Handle src, const char *fn, Copy copy) {
    ParamValues vals;
    {
        typename CallFor<Handle>::type s(src, fn, Access::Pure);
        if (s.rc()) return s.rc();
        vals = param_target(s).params;
    }
    return param_call(dest, fn, [&](auto &, zo_prob_struct &p) {
        copy(p.params, vals);
        return ZLVO_OK;
    });
}

// An integer control of one objective at the width of T: its priority, or any integer control
// of the problem as the objective's solve level takes it (its override, else the problem's).
template <class T>
int get_obj_int(ZLVOprob prob, const char *fn, int objidx, int id, T *value) {
    ProbCall c(prob, fn, Access::Pure);
    if (c.rc()) return c.rc();
    if (int rc = check_objidx(c, objidx)) return rc;
    const Objective &o = c.model().objs[size_t(objidx)];
    if (id == ZLVO_OBJECTIVE_PRIORITY) {
        if (!value) return c.fail(ZLVO_RC_INVALID, "NULL output");
        *value = T(o.priority);  // kept within int by its setter
        return ZLVO_OK;
    }
    if (!control_def(c, id, PType::Int)) return c.rc();
    if (!value) return c.fail(ZLVO_RC_INVALID, "NULL output");
    auto it = o.ictl.find(id);
    const int64_t v =
        it != o.ictl.end() ? it->second : param_target(c).params.ival[size_t(param_index(id))];
    if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max())
        return c.fail(ZLVO_RC_INVALID, "value of control %d does not fit 32 bits", id);
    *value = T(v);
    return ZLVO_OK;
}

// The objective sense belongs to the problem: no objective sets it on its own.
bool problem_wide_control(int id) { return id == ZLVO_NLPOBJSENSE; }

// One attribute of solve level solveidx of the last multi-objective solve: what the solve sets
// is the level's own, everything else (counts of the model and the like) the problem's.
template <class T>
int get_level_value(ZLVOprob prob, const char *fn, int solveidx, int id, T *value) {
    ProbCall c(prob, fn, Access::Pure);
    if (c.rc()) return c.rc();
    if (int rc = check_level(c, solveidx)) return rc;
    if (!value) return c.fail(ZLVO_RC_INVALID, "NULL output");
    zo_prob_struct &p = c.data();
    const Results::Level &l = p.results.levels[size_t(solveidx)];
    if (solve_value(l, id, *value)) return ZLVO_OK;
    return read<Src::Attrib>(c, p, id, *value);
}

int put_list(const CaList &l, const int **ids, const char *const **names, const int **flags) {
    if (ids) *ids = l.ids.data();
    if (names) *names = l.names.data();
    if (flags) *flags = l.flags.data();
    return ZLVO_OK;
}

// The counts of the user's model's rows, columns, sets and objectives: read like its names,
// also while a solve holds the problem (which never changes them).
bool is_entity_count(int id) {
    for (int count : {ZLVO_ROWS, ZLVO_ORIGINALROWS, ZLVO_COLS, ZLVO_ORIGINALCOLS, ZLVO_SETS,
                      ZLVO_ORIGINALSETS, ZLVO_OBJECTIVES})
        if (id == count) return true;
    return false;
}

}  // namespace
}  // namespace zlvo

using namespace zlvo;

extern "C" {

// ---- lists ------------------------------------------------------------------------------

int ZLVOgetcalist(const int **ids, const char *const **names, const int **flags) {
    return put_list(main_calist(), ids, names, flags);
}

int ZLVOgetcalist_d(const int **ids, const char *const **names, const int **typecodes) {
    return put_list(full_calist(), ids, names, typecodes);
}

int ZSLPgetcalist(const int **ids, const char *const **names, const int **flags) {
    return put_list(slp_calist(), ids, names, flags);
}

int ZSLPgetLScalist(const int **ids, const char *const **names, const int **flags) {
    return put_list(slp_ls_calist(), ids, names, flags);
}

int ZSLPcontrolcode(int *id, const char *name, int *code) {
    if (!id || !code) return ZLVO_RC_INVALID;
    int k = *id == 0 ? param_index_by_name(name) : param_index(*id);
    if (k < 0) return ZLVO_RC_INVALID;
    const ParamDef &d = param_defs()[size_t(k)];
    if (d.type == PType::Ptr) return ZLVO_RC_INVALID;
    *id = d.id;
    *code = (d.control ? ZLVO_CONTROLCODE_CONTROL : 0) | ZLVO_CONTROLCODE_TYPED |
            (d.type == PType::Int   ? ZLVO_TYPE_INT
             : d.type == PType::Dbl ? ZLVO_TYPE_DOUBLE
                                    : ZLVO_TYPE_STRING);
    return ZLVO_OK;
}

// ---- controls on problems and nonlinear problems, attributes ------------------------------

// Entry points that a problem and a nonlinear problem both have, each pair from one row:
// X(name after the prefix, value parameter, value argument, (operation)).
#define ZLVO_TWIN_CONTROL_ENTRIES(X)                                    \
    X(getintcontrol, int *value, value, (GetInt32<Src::Control>()))     \
    X(setintcontrol, int value, int64_t(value), (SetInt()))             \
    X(getdblcontrol, double *value, value, (Get<Src::Control, double>())) \
    X(setdblcontrol, double value, value, (SetDbl()))                   \
    X(getstrcontrol, char *buf, buf, (GetStrCapped()))

#define ZLVO_DEFINE_TWINS(name, param, arg, op)                                    \
    int ZLVO##name(ZLVOprob prob, int id, param) {                                 \
        return param_call(prob, "ZLVO" #name, op, id, arg);                        \
    }                                                                              \
    int ZSLP##name(ZSLPprob slp, int id, param) {                                  \
        return param_call(slp, "ZSLP" #name, op, id, arg);                         \
    }
ZLVO_TWIN_CONTROL_ENTRIES(ZLVO_DEFINE_TWINS)
#undef ZLVO_DEFINE_TWINS
#undef ZLVO_TWIN_CONTROL_ENTRIES

int ZLVOgetintcontrol64(ZLVOprob prob, int id, int64_t *value) {
    return param_call(prob, "ZLVOgetintcontrol64", Get<Src::Control, int64_t>(), id, value);
}
int ZLVOsetintcontrol64(ZLVOprob prob, int id, int64_t value) {
    return param_call(prob, "ZLVOsetintcontrol64", SetInt(), id, value);
}
int ZLVOgetstringcontrol(ZLVOprob prob, int id, char *buf, int size, int *len) {
    return param_call(prob, "ZLVOgetstringcontrol", GetStrSized<Src::Control>(), id, buf, size,
                      len);
}
int ZLVOsetstrcontrol(ZLVOprob prob, int id, const char *value) {
    return param_call(prob, "ZLVOsetstrcontrol", SetStr(), id, value);
}

int ZLVOgetintattrib64(ZLVOprob prob, int id, int64_t *value) {
    if (is_entity_count(id)) {
        ProbCall c(prob, "ZLVOgetintattrib64", Access::NameRead);
        if (c.rc()) return c.rc();
        return Get<Src::Attrib, int64_t>()(c, c.data(), id, value);
    }
    return param_call(prob, "ZLVOgetintattrib64", Get<Src::Attrib, int64_t>(), id, value);
}
int ZLVOgetintattrib(ZLVOprob prob, int id, int *value) {
    return param_call(prob, "ZLVOgetintattrib", GetInt32<Src::Attrib>(), id, value);
}
int ZLVOgetdblattrib(ZLVOprob prob, int id, double *value) {
    return param_call(prob, "ZLVOgetdblattrib", Get<Src::Attrib, double>(), id, value);
}
int ZSLPgetintattrib(ZSLPprob slp, int id, int *value) {
    return param_call(slp, "ZSLPgetintattrib", GetInt32<Src::Attrib>(), id, value);
}
int ZSLPgetdblattrib(ZSLPprob slp, int id, double *value) {
    return param_call(slp, "ZSLPgetdblattrib", Get<Src::Attrib, double>(), id, value);
}
int ZLVOgetstringattrib(ZLVOprob prob, int id, char *buf, int size, int *len) {
    return param_call(prob, "ZLVOgetstringattrib", GetStrSized<Src::Attrib>(), id, buf, size,
                      len);
}

// ---- objective controls ----------------------------------------------------------------------

int ZLVOgetobjintcontrol64(ZLVOprob prob, int objidx, int id, int64_t *value) {
    return get_obj_int(prob, "ZLVOgetobjintcontrol64", objidx, id, value);
}

int ZLVOgetobjintcontrol(ZLVOprob prob, int objidx, int id, int *value) {
    return get_obj_int(prob, "ZLVOgetobjintcontrol", objidx, id, value);
}

static int set_obj_int(ZLVOprob prob, const char *fn, int objidx, int id, int64_t value) {
    ProbCall c(prob, fn, Access::ModelEdit);
    if (c.rc()) return c.rc();
    if (int rc = check_objidx(c, objidx)) return rc;
    Objective &o = c.model().objs[size_t(objidx)];
    if (id == ZLVO_OBJECTIVE_PRIORITY) {
        if (value < INT_MIN || value > INT_MAX)
            return c.fail(ZLVO_RC_INVALID, "priority %lld out of range", (long long)value);
        o.priority = value;
        c.data().results.invalidate(true);
        return ZLVO_OK;
    }
    const ParamDef *d = control_def(c, id, PType::Int);
    if (!d) return c.rc();
    std::string why;
    if (!param_int_ok(*d, value, why)) return c.fail(ZLVO_RC_INVALID, "%s", why.c_str());
    o.ictl[id] = value;
    return ZLVO_OK;
}

int ZLVOsetobjintcontrol(ZLVOprob prob, int objidx, int id, int value) {
    return set_obj_int(prob, "ZLVOsetobjintcontrol", objidx, id, value);
}

int ZLVOsetobjintcontrol64(ZLVOprob prob, int objidx, int id, int64_t value) {
    return set_obj_int(prob, "ZLVOsetobjintcontrol64", objidx, id, value);
}

int ZLVOgetobjdblcontrol(ZLVOprob prob, int objidx, int id, double *value) {
    ProbCall c(prob, "ZLVOgetobjdblcontrol", Access::Pure);
    if (c.rc()) return c.rc();
    if (int rc = check_objidx(c, objidx)) return rc;
    const Objective &o = c.model().objs[size_t(objidx)];
    const bool objective_own = id >= ZLVO_OBJECTIVE_WEIGHT && id <= ZLVO_OBJECTIVE_RHS;
    if (!objective_own && !control_def(c, id, PType::Dbl)) return c.rc();
    if (!value) return c.fail(ZLVO_RC_INVALID, "NULL output");
    switch (id) {
        case ZLVO_OBJECTIVE_WEIGHT:
            *value = o.weight;
            return ZLVO_OK;
        case ZLVO_OBJECTIVE_ABSTOL:
            *value = o.abstol;
            return ZLVO_OK;
        case ZLVO_OBJECTIVE_RELTOL:
            *value = o.reltol;
            return ZLVO_OK;
        case ZLVO_OBJECTIVE_RHS:
            *value = o.constant;
            return ZLVO_OK;
        default:
            break;
    }
    // Any other double control as the objective's solve level takes it.
    auto it = o.dctl.find(id);
    if (it != o.dctl.end())
        *value = it->second;
    else
        return read<Src::Control>(c, param_target(c), id, *value);
    return ZLVO_OK;
}

int ZLVOsetobjdblcontrol(ZLVOprob prob, int objidx, int id, double value) {
    ProbCall c(prob, "ZLVOsetobjdblcontrol", Access::ModelEdit);
    if (c.rc()) return c.rc();
    if (int rc = check_objidx(c, objidx)) return rc;
    if (std::isnan(value)) return c.fail(ZLVO_RC_INVALID, "NaN value for objective control %d", id);
    Objective &o = c.model().objs[size_t(objidx)];
    switch (id) {
        case ZLVO_OBJECTIVE_WEIGHT:
            o.weight = value;
            break;
        case ZLVO_OBJECTIVE_ABSTOL:
        case ZLVO_OBJECTIVE_RELTOL:
            if (value < 0) return c.fail(ZLVO_RC_INVALID, "negative tolerance %g", value);
            (id == ZLVO_OBJECTIVE_ABSTOL ? o.abstol : o.reltol) = value;
            break;
        case ZLVO_OBJECTIVE_RHS:
            o.constant = value;
            break;
        default: {
            const ParamDef *d = control_def(c, id, PType::Dbl);
            if (!d) return c.rc();
            if (problem_wide_control(id))
                return c.fail(ZLVO_RC_INVALID,
                              "control %s belongs to the problem, not to one objective",
                              param_label(*d).c_str());
            std::string why;
            if (!param_dbl_ok(*d, value, why)) return c.fail(ZLVO_RC_INVALID, "%s", why.c_str());
            o.dctl[id] = value;
            return ZLVO_OK;  // a control: the last solve's results stand
        }
    }
    c.data().results.invalidate(true);
    return ZLVO_OK;
}

// ---- per-level attributes of the last multi-objective solve ---------------------------------

int ZLVOgetobjintattrib64(ZLVOprob prob, int solveidx, int id, int64_t *value) {
    return get_level_value(prob, "ZLVOgetobjintattrib64", solveidx, id, value);
}

int ZLVOgetobjdblattrib(ZLVOprob prob, int solveidx, int id, double *value) {
    return get_level_value(prob, "ZLVOgetobjdblattrib", solveidx, id, value);
}

// ---- copying controls --------------------------------------------------------------------------

int ZLVOcopycontrols(ZLVOprob dest, ZLVOprob src) {
    return copy_controls(dest, src, "ZLVOcopycontrols",
                         [](ParamValues &to, const ParamValues &from) { to = from; });
}

int ZSLPcopycontrols(ZSLPprob dest, ZSLPprob src) {
    return copy_controls(dest, src, "ZSLPcopycontrols",
                         [](ParamValues &to, const ParamValues &from) {
                             to.copy_range(from, ZLVO_IDS_NLP_FIRST, ZLVO_IDS_NLP_LAST);
                         });
}

}  // extern "C"
