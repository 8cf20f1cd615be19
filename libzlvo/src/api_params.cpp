// Controls and attributes: lists, scalar getters/setters, objective controls and
// per-level objective attributes.
#include <climits>
#include <cmath>
#include <cstring>

#include "internal.h"

namespace zlvo {
namespace {

// Value of an integer attribute; false when id is not one.
bool int_attrib(zo_prob_struct &p, int id, int64_t &v) {
    // Sizes come from the model as it stands now, statuses and iteration counts from the stored
    // results. v is written only in a matching case, so a false return leaves the caller's
    // variable as it was.
    const Model &m = p.model;
    const Results &r = p.results;
    switch (id) {
        case ZLVO_ROWS:
        case ZLVO_ORIGINALROWS:
        case ZLVO_NLPCALCROWS:
        case ZLVO_INPUTROWS:
        case ZLVO_NLPROWS:
            // These ids share one count: in a model with 12 rows, the original, input and
            // nonlinear row attributes also read 12.
            v = m.nrows();
            return true;
        case ZLVO_COLS:
        case ZLVO_ORIGINALCOLS:
        case ZLVO_INPUTCOLS:
        case ZLVO_NLPCOLS:
            v = m.ncols();
            return true;
        case ZLVO_SETS:
        case ZLVO_ORIGINALSETS:
            v = m.nsets();
            return true;
        case ZLVO_SETMEMBERS:
            v = m.nsetmembers();
            return true;
        case ZLVO_LPSTATUS:
            v = r.lpstatus;
            return true;
        case ZLVO_MIPSTATUS:
            v = r.mipstatus;
            return true;
        case ZLVO_SPAREROWS:
            v = 0;
            return true;
        case ZLVO_SIMPLEXITER:
            v = r.simplexiter;
            return true;
        case ZLVO_BARITER:
            v = r.bariter;
            return true;
        case ZLVO_NODES:
            v = r.nodes;
            return true;
        case ZLVO_PRESOLVESTATE:
            v = 1;
            return true;  // loaded; presolved states are never kept between calls
        case ZLVO_NAMELENGTH:
            v = m.namelength_units();
            return true;
        case ZLVO_QELEMS:
            v = m.nqobj();
            return true;
        case ZLVO_MIPENTS:
            v = m.nmipents();
            return true;
        case ZLVO_SOLSTATUS:
            v = r.solstatus;
            return true;
        case ZLVO_PROBNAMELEN:
            // Counts the terminating null as well, so the value can be used as a buffer size: a
            // name of 5 bytes gives 6.
            v = int64_t(p.name.size()) + 1;
            return true;
        case ZLVO_QCONSTRAINTS:
            v = m.nqrows();
            return true;
        case ZLVO_OPTIMIZETYPEUSED:
            v = r.optimizetypeused;
            return true;
        case ZLVO_PWLCONS:
            v = m.npwl();
            return true;
        case ZLVO_GENCONS:
            v = m.ngencons();
            return true;
        case ZLVO_SOLVESTATUS:
            v = r.solvestatus;
            return true;
        case ZLVO_OBJECTIVES:
            v = m.nobjs();
            return true;
        case ZLVO_SOLVEDOBJS:
            // One entry per recorded solve level, which makes this the upper limit for solveidx in
            // the per-level getters: 2 means that levels 0 and 1 can be read.
            v = int64_t(r.levels.size());
            return true;
        case ZLVO_STOPREASON:
            v = r.stopreason;
            return true;
        case ZLVO_IISSOLSTATUS:
            v = r.iissolstatus;
            return true;
        case ZLVO_USERFUNCS:
            v = m.nuserfuncs();
            return true;
        case ZLVO_FORMULACOLUMN:
            v = ZLVO_FORMULA_NOCOL;
            return true;
        case ZLVO_NLPCOEFROWS:
        case ZLVO_NLPFORMULAROWS:
            v = 0;
            return true;  // rows with nonlinear terms
        case ZLVO_NLPSTATUS:
            v = r.nlpstatus;
            return true;
        case ZLVO_SLPSTATE:
            v = r.slpstate;
            return true;
        default:
            return false;
    }
}

bool dbl_attrib(zo_prob_struct &p, int id, double &v) {
    // Follows the same contract as int_attrib: false for a foreign id, with v untouched.
    const Results &r = p.results;
    switch (id) {
        case ZLVO_LPOBJVAL:
            v = r.lpobjval;
            return true;
        case ZLVO_BESTBOUND:
            v = r.bestbound;
            return true;
        case ZLVO_MIPOBJVAL:
            v = r.mipobjval;
            return true;
        case ZLVO_OBJSENSE:
            // The sense is kept as an integer where 1 stands for minimise; it is reported as 1.0
            // or -1.0, the form that set_dbl_control accepts for ZLVO_NLPOBJSENSE.
            v = p.model.sense == 1 ? 1.0 : -1.0;
            return true;
        case ZLVO_OBJVAL:
            v = r.objval;
            return true;
        case ZLVO_TIME:
            v = r.time;
            return true;
        case ZLVO_NLPOBJVAL:
            v = r.nlpobjval;
            return true;
        default:
            return false;
    }
}

bool str_attrib(zo_prob_struct &, int id, std::string &v) {
    // The problem argument is unnamed because the one string attribute does not depend on the
    // problem.
    if (id != ZLVO_VERSION) return false;
    v = ZLVO_LIB_VERSION;  // the package version, passed in by the build
    return true;
}

// Looks up a control of the wanted type; records the error on failure.
template <class Call>
const ParamDef *control_def(Call &c, int id, PType want) {
    // Call is a template parameter so that ProbCall and SlpCall can share the lookup. The failure
    // is recorded in c, so a caller that gets nullptr has only to return c.rc().
    const ParamDef *d = param_def(id);
    // Must come first, since the later tests dereference d. Pointer-typed entries are reported as
    // unknown, which keeps them out of the typed getters and setters.
    if (!d || d->type == PType::Ptr) {
        c.fail(2, "unknown control id %d", id);
        return nullptr;
    }
    if (!d->control) {
        c.fail(2, "%s is an attribute, not a control", param_label(*d).c_str());
        return nullptr;
    }
    // There is no conversion between types: reading an integer control through a double getter
    // fails here. The label in the message names the type the caller asked for, not the one the
    // control has.
    if (d->type != want) {
        c.fail(2, "control %s is not of %s type", param_label(*d).c_str(),
               want == PType::Int   ? "integer"
               : want == PType::Dbl ? "double"
                                    : "string");
        return nullptr;
    }
    return d;
}

template <class Call>
int get_int_control(Call &c, zo_prob_struct &p, int id, int64_t *value) {
    if (!value) return c.fail(2, "NULL output");
    // Only success matters here, so the returned definition is not kept. Once it has passed,
    // param_index(id) can be used as an index without a further test.
    if (!control_def(c, id, PType::Int)) return c.rc();
    *value = p.params.ival[size_t(param_index(id))];
    return 0;
}

template <class Call>
int set_int_control(Call &c, zo_prob_struct &p, int id, int64_t value) {
    const ParamDef *d = control_def(c, id, PType::Int);
    if (!d) return c.rc();
    std::string why;
    // Checked before the store, so a refused value leaves the old setting in place. why receives
    // the reason and is passed as an argument, not as the format.
    if (!param_int_ok(*d, value, why)) return c.fail(2, "%s", why.c_str());
    p.params.ival[size_t(param_index(id))] = value;
    return 0;
}

template <class Call>
int get_dbl_control(Call &c, zo_prob_struct &p, int id, double *value) {
    if (!value) return c.fail(2, "NULL output");
    if (!control_def(c, id, PType::Dbl)) return c.rc();
    // This control has no value of its own in dval that counts: it is read from the model's sense,
    // so it also follows changes made through other calls.
    if (id == ZLVO_NLPOBJSENSE)
        *value = p.model.sense == 1 ? 1.0 : -1.0;
    else
        *value = p.params.dval[size_t(param_index(id))];
    return 0;
}

template <class Call>
int set_dbl_control(Call &c, zo_prob_struct &p, int id, double value) {
    // The type check runs ahead of the special case below, so ZLVO_NLPOBJSENSE too must be a
    // double control in the parameter table.
    const ParamDef *d = control_def(c, id, PType::Dbl);
    if (!d) return c.rc();
    if (id == ZLVO_NLPOBJSENSE) {  // mirror of the objective sense
        // Zero and NaN have no usable sign, and a NaN would otherwise fall into the maximise
        // branch, because value > 0 is false for it.
        if (std::isnan(value) || value == 0.0)
            return c.fail(2, "objective sense must be 1.0 (minimise) or -1.0 (maximise)");
        // Only the sign counts: 0.25 sets minimise and reads back as 1.0, -3 sets maximise and
        // reads back as -1.0.
        p.model.set_sense(value > 0 ? 1 : -1);
        return 0;
    }
    std::string why;
    // Applies to ordinary controls only; the objective sense has returned by now and is never
    // stored in dval.
    if (!param_dbl_ok(*d, value, why)) return c.fail(2, "%s", why.c_str());
    p.params.dval[size_t(param_index(id))] = value;
    return 0;
}

template <class Call>
int get_str_control(Call &c, zo_prob_struct &p, int id, std::string &out) {
    // Returns the whole string; cutting it to the caller's buffer is left to the public getters,
    // which differ in whether they know its size.
    if (!control_def(c, id, PType::Str)) return c.rc();
    out = p.params.sval[size_t(param_index(id))];
    return 0;
}

// Writes s into (buf, size) as the size-taking string getters do.
int put_sized(ProbCall &c, const std::string &s, char *buf, int size, int *len) {
    // Size 0 is allowed, with or without a buffer, and serves to ask for the length alone. A NULL
    // buffer is an error only when a positive size claims that there is room.
    if (size < 0) return c.fail(2, "negative buffer size %d", size);
    if (size > 0 && !buf) return c.fail(2, "NULL buffer with size %d", size);
    // The full length without the terminator, set even when the text is cut. A caller detects a
    // cut by len >= size: a 10-byte string with size 8 gives len 10 and at most 7 bytes of text.
    if (len) *len = int(s.size());
    // One byte of size is kept back for the terminator.
    if (buf && size > 0) copy_capped(buf, s, size_t(size - 1));
    return 0;
}

int check_objidx(ProbCall &c, int objidx) {
    int n = c.model().nobjs();
    // A bad index returns 3, while a bad id or value returns 2, so callers can tell the two apart.
    // With 3 objectives the valid indices are 0 to 2.
    if (objidx < 0 || objidx >= n)
        return c.fail(3, "objective %d out of range 0..%d", objidx, n - 1);
    return 0;
}

int check_level(ProbCall &c, int solveidx) {
    // The range comes from the recorded levels, not from the model's objectives, so an objective's
    // index need not be a valid level. When no level is recorded, every index is refused.
    int n = int(c.data().results.levels.size());
    if (solveidx < 0 || solveidx >= n)
        return c.fail(3, "solve level %d out of range 0..%d", solveidx, n - 1);
    return 0;
}

void put_list(const CaList &l, const int **ids, const char *const **names, const int **flags) {
    // Hands out pointers into the list's own arrays instead of copies, so the caller must not free
    // them. Each output may be NULL when it is not wanted.
    if (ids) *ids = l.ids.data();
    if (names) *names = l.names.data();
    if (flags) *flags = l.flags.data();
}

}  // namespace
}  // namespace zlvo

using namespace zlvo;

extern "C" {

// ---- lists ------------------------------------------------------------------------------

int ZLVOgetcalist(const int **ids, const char *const **names, const int **flags) {
    put_list(main_calist(), ids, names, flags);
    return 0;
}

int ZLVOgetcalist_d(const int **ids, const char *const **names, const int **typecodes) {
    // Here the third array is handed out as type codes, through the same flags member of the list.
    put_list(full_calist(), ids, names, typecodes);
    return 0;
}

int ZSLPgetcalist(const int **ids, const char *const **names, const int **flags) {
    put_list(slp_calist(), ids, names, flags);
    return 0;
}

int ZSLPgetLScalist(const int **ids, const char *const **names, const int **flags) {
    put_list(slp_ls_calist(), ids, names, flags);
    return 0;
}

int ZSLPcontrolcode(int *id, const char *name, int *code) {
    // There is no problem handle to record an error on, so failures return a bare 2 without a
    // message.
    if (!id || !code) return 2;
    // id is both input and output: 0 asks for a lookup by name, any other value is looked up
    // directly and name is ignored. On success it holds the id of the definition found, so a
    // lookup by name also yields the id.
    int k = *id == 0 ? param_index_by_name(name) : param_index(*id);
    if (k < 0) return 2;
    const ParamDef &d = param_defs()[size_t(k)];
    // Refused as in control_def, and the type choice below relies on it: whatever is neither
    // integer nor double is reported as a string. An integer control gets the control, typed and
    // integer bits; an integer attribute gets the same without the control bit.
    if (d.type == PType::Ptr) return 2;
    *id = d.id;
    *code = (d.control ? ZLVO_CONTROLCODE_CONTROL : 0) | ZLVO_CONTROLCODE_TYPED |
            (d.type == PType::Int   ? ZLVO_TYPE_INT
             : d.type == PType::Dbl ? ZLVO_TYPE_DOUBLE
                                    : ZLVO_TYPE_STRING);
    return 0;
}

// ---- controls on problems --------------------------------------------------------------------

int ZLVOgetintcontrol(ZLVOprob prob, int id, int *value) {
    ProbCall c(prob, "ZLVOgetintcontrol", Access::Pure);
    if (c.rc()) return c.rc();
    // Read into 64 bits first, so that a value too wide for the caller's int is noticed instead of
    // cut.
    int64_t v = 0;
    if (int rc = get_int_control(c, c.data(), id, &v)) return rc;
    // Tested after the lookup, so an unknown id is reported even when value is NULL as well.
    if (!value) return c.fail(2, "NULL output");
    // Such a value can be stored through the 64-bit setter: 3000000000, for example, fails here
    // and has to be read with ZLVOgetintcontrol64.
    if (v < INT_MIN || v > INT_MAX)
        return c.fail(2, "value of control %d does not fit 32 bits", id);
    *value = int(v);
    return 0;
}

int ZLVOgetintcontrol64(ZLVOprob prob, int id, int64_t *value) {
    ProbCall c(prob, "ZLVOgetintcontrol64", Access::Pure);
    if (c.rc()) return c.rc();
    return get_int_control(c, c.data(), id, value);
}

int ZLVOsetintcontrol(ZLVOprob prob, int id, int value) {
    ProbCall c(prob, "ZLVOsetintcontrol", Access::Pure);
    if (c.rc()) return c.rc();
    // The int widens to 64 bits without loss, so both setters share the same checks and storage.
    return set_int_control(c, c.data(), id, value);
}

int ZLVOsetintcontrol64(ZLVOprob prob, int id, int64_t value) {
    ProbCall c(prob, "ZLVOsetintcontrol64", Access::Pure);
    if (c.rc()) return c.rc();
    return set_int_control(c, c.data(), id, value);
}

int ZLVOgetdblcontrol(ZLVOprob prob, int id, double *value) {
    ProbCall c(prob, "ZLVOgetdblcontrol", Access::Pure);
    if (c.rc()) return c.rc();
    return get_dbl_control(c, c.data(), id, value);
}

int ZLVOsetdblcontrol(ZLVOprob prob, int id, double value) {
    ProbCall c(prob, "ZLVOsetdblcontrol", Access::Pure);
    if (c.rc()) return c.rc();
    return set_dbl_control(c, c.data(), id, value);
}

int ZLVOgetstrcontrol(ZLVOprob prob, int id, char *buf) {
    ProbCall c(prob, "ZLVOgetstrcontrol", Access::Pure);
    if (c.rc()) return c.rc();
    if (!buf) return c.fail(2, "NULL buffer");
    std::string s;
    if (int rc = get_str_control(c, c.data(), id, s)) return rc;
    // The caller gives no size, so the limit is fixed: buf needs room for ZLVO_MAXSTRINGLEN bytes
    // of text and the terminator, whatever the current length is.
    copy_capped(buf, s, ZLVO_MAXSTRINGLEN);
    return 0;
}

int ZLVOgetstringcontrol(ZLVOprob prob, int id, char *buf, int size, int *len) {
    ProbCall c(prob, "ZLVOgetstringcontrol", Access::Pure);
    if (c.rc()) return c.rc();
    std::string s;
    if (int rc = get_str_control(c, c.data(), id, s)) return rc;
    // The string is a local copy by now, so a bad buffer or size is reported only for an id that
    // is a string control.
    return put_sized(c, s, buf, size, len);
}

int ZLVOsetstrcontrol(ZLVOprob prob, int id, const char *value) {
    ProbCall c(prob, "ZLVOsetstrcontrol", Access::Pure);
    if (c.rc()) return c.rc();
    // Only the verdict is needed; on failure c already holds the code and message.
    if (!control_def(c, id, PType::Str)) return c.rc();
    if (!value) return c.fail(2, "NULL value");
    size_t n = strlen(value);
    // The limit equals the cap used by ZLVOgetstrcontrol, so a value accepted here reads back
    // whole. A string of exactly ZLVO_MAXSTRINGLEN bytes is still accepted.
    if (n > ZLVO_MAXSTRINGLEN)
        return c.fail(2, "value of %zu bytes is longer than %d bytes", n, ZLVO_MAXSTRINGLEN);
    // Assigning to the std::string copies the text, so the caller may reuse its buffer afterwards.
    c.data().params.sval[size_t(param_index(id))] = value;
    return 0;
}

// ---- attributes --------------------------------------------------------------------------

int ZLVOgetintattrib64(ZLVOprob prob, int id, int64_t *value) {
    ProbCall c(prob, "ZLVOgetintattrib64", Access::Pure);
    if (c.rc()) return c.rc();
    if (!value) return c.fail(2, "NULL output");
    // Writes straight into the caller's variable, which stays unchanged when the id is not an
    // integer attribute.
    if (!int_attrib(c.data(), id, *value)) return c.fail(2, "%d is not an integer attribute", id);
    return 0;
}

int ZLVOgetintattrib(ZLVOprob prob, int id, int *value) {
    ProbCall c(prob, "ZLVOgetintattrib", Access::Pure);
    if (c.rc()) return c.rc();
    if (!value) return c.fail(2, "NULL output");
    int64_t v = 0;
    if (!int_attrib(c.data(), id, v)) return c.fail(2, "%d is not an integer attribute", id);
    // Counts such as iterations or nodes are handled as 64-bit values and may exceed an int. The
    // call then fails and leaves *value alone; the 64-bit form reads them.
    if (v < INT_MIN || v > INT_MAX) return c.fail(2, "attribute %d does not fit 32 bits", id);
    *value = int(v);
    return 0;
}

int ZLVOgetdblattrib(ZLVOprob prob, int id, double *value) {
    ProbCall c(prob, "ZLVOgetdblattrib", Access::Pure);
    if (c.rc()) return c.rc();
    if (!value) return c.fail(2, "NULL output");
    if (!dbl_attrib(c.data(), id, *value)) return c.fail(2, "%d is not a double attribute", id);
    return 0;
}

int ZLVOgetstringattrib(ZLVOprob prob, int id, char *buf, int size, int *len) {
    ProbCall c(prob, "ZLVOgetstringattrib", Access::Pure);
    if (c.rc()) return c.rc();
    std::string s;
    if (!str_attrib(c.data(), id, s)) return c.fail(2, "%d is not a string attribute", id);
    // Shares the buffer rules of ZLVOgetstringcontrol, including the query for the length with
    // size 0.
    return put_sized(c, s, buf, size, len);
}

// ---- objective controls ----------------------------------------------------------------------

int ZLVOgetobjintcontrol64(ZLVOprob prob, int objidx, int id, int64_t *value) {
    ProbCall c(prob, "ZLVOgetobjintcontrol64", Access::Pure);
    if (c.rc()) return c.rc();
    // The index is checked before the id, so a call wrong in both returns 3.
    if (int rc = check_objidx(c, objidx)) return rc;
    if (id != ZLVO_OBJECTIVE_PRIORITY)
        return c.fail(2, "%d is not an integer objective control", id);
    if (!value) return c.fail(2, "NULL output");
    *value = c.model().objs[size_t(objidx)].priority;
    return 0;
}

int ZLVOgetobjintcontrol(ZLVOprob prob, int objidx, int id, int *value) {
    ProbCall c(prob, "ZLVOgetobjintcontrol", Access::Pure);
    if (c.rc()) return c.rc();
    if (int rc = check_objidx(c, objidx)) return rc;
    if (id != ZLVO_OBJECTIVE_PRIORITY)
        return c.fail(2, "%d is not an integer objective control", id);
    // The cast that follows relies on set_obj_int, which refuses priorities outside the range of
    // int.
    if (!value) return c.fail(2, "NULL output");
    *value = int(c.model().objs[size_t(objidx)].priority);
    return 0;
}

static int set_obj_int(ZLVOprob prob, const char *fn, int objidx, int id, int64_t value) {
    // fn is the public name, so a failure is recorded under the call the user made. Access is
    // ModelEdit because the priority is part of the model, unlike the controls kept in params.
    ProbCall c(prob, fn, Access::ModelEdit);
    if (c.rc()) return c.rc();
    if (int rc = check_objidx(c, objidx)) return rc;
    if (id != ZLVO_OBJECTIVE_PRIORITY)
        return c.fail(2, "%d is not an integer objective control", id);
    // Can only fail for the 64-bit setter. It keeps the stored priority readable through the
    // 32-bit getter.
    if (value < INT_MIN || value > INT_MAX)
        return c.fail(2, "priority %lld out of range", (long long)value);
    c.model().objs[size_t(objidx)].priority = value;
    // Results of an earlier solve were found under the old priority, so they are dropped. This
    // happens only after every check has passed; a refused call keeps them.
    c.data().results.invalidate(true);
    return 0;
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
    if (!value) return c.fail(2, "NULL output");
    const Objective &o = c.model().objs[size_t(objidx)];
    switch (id) {
        case ZLVO_OBJECTIVE_WEIGHT:
            *value = o.weight;
            return 0;
        case ZLVO_OBJECTIVE_ABSTOL:
            *value = o.abstol;
            return 0;
        case ZLVO_OBJECTIVE_RELTOL:
            *value = o.reltol;
            return 0;
        // The right-hand side control is the objective's constant term, passed through with its
        // sign unchanged.
        case ZLVO_OBJECTIVE_RHS:
            *value = o.constant;
            return 0;
        default:
            return c.fail(2, "%d is not a double objective control", id);
    }
}

int ZLVOsetobjdblcontrol(ZLVOprob prob, int objidx, int id, double value) {
    ProbCall c(prob, "ZLVOsetobjdblcontrol", Access::ModelEdit);
    if (c.rc()) return c.rc();
    if (int rc = check_objidx(c, objidx)) return rc;
    // Needed ahead of the switch, because the tolerance test value < 0 is false for NaN and would
    // let it through.
    if (std::isnan(value)) return c.fail(2, "NaN value for objective control %d", id);
    Objective &o = c.model().objs[size_t(objidx)];
    switch (id) {
        case ZLVO_OBJECTIVE_WEIGHT:
            o.weight = value;
            break;
        case ZLVO_OBJECTIVE_ABSTOL:
        case ZLVO_OBJECTIVE_RELTOL:
            // Returns before the assignment, so neither tolerance changes and the results stay
            // valid. Zero is accepted.
            if (value < 0) return c.fail(2, "negative tolerance %g", value);
            (id == ZLVO_OBJECTIVE_ABSTOL ? o.abstol : o.reltol) = value;
            break;
        case ZLVO_OBJECTIVE_RHS:
            o.constant = value;
            break;
        // An unknown id must return here: falling out of the switch would discard the results
        // although nothing had changed.
        default:
            return c.fail(2, "%d is not a double objective control", id);
    }
    c.data().results.invalidate(true);
    return 0;
}

// ---- per-level attributes of the last multi-objective solve ---------------------------------

int ZLVOgetobjintattrib64(ZLVOprob prob, int solveidx, int id, int64_t *value) {
    ProbCall c(prob, "ZLVOgetobjintattrib64", Access::Pure);
    if (c.rc()) return c.rc();
    if (int rc = check_level(c, solveidx)) return rc;
    if (!value) return c.fail(2, "NULL output");
    // Reads what was recorded for this level, whereas ZLVOgetintattrib64 reads the values for the
    // whole solve under the same ids.
    const Results::Level &l = c.data().results.levels[size_t(solveidx)];
    switch (id) {
        case ZLVO_LPSTATUS:
            *value = l.lpstatus;
            return 0;
        case ZLVO_MIPSTATUS:
            *value = l.mipstatus;
            return 0;
        case ZLVO_SOLSTATUS:
            *value = l.solstatus;
            return 0;
        case ZLVO_SOLVESTATUS:
            *value = l.solvestatus;
            return 0;
        case ZLVO_SIMPLEXITER:
            *value = l.simplexiter;
            return 0;
        case ZLVO_BARITER:
            *value = l.bariter;
            return 0;
        case ZLVO_NODES:
            *value = l.nodes;
            return 0;
        // Ids that are valid for the whole problem can still end here: ZLVO_ROWS, for instance,
        // has no per-level value.
        default:
            return c.fail(2, "integer attribute %d is not recorded per objective", id);
    }
}

int ZLVOgetobjdblattrib(ZLVOprob prob, int solveidx, int id, double *value) {
    ProbCall c(prob, "ZLVOgetobjdblattrib", Access::Pure);
    if (c.rc()) return c.rc();
    // Level first, then the output pointer, then the id, the same order as in the integer form.
    if (int rc = check_level(c, solveidx)) return rc;
    if (!value) return c.fail(2, "NULL output");
    const Results::Level &l = c.data().results.levels[size_t(solveidx)];
    switch (id) {
        case ZLVO_LPOBJVAL:
            *value = l.lpobjval;
            return 0;
        case ZLVO_BESTBOUND:
            *value = l.bestbound;
            return 0;
        case ZLVO_MIPOBJVAL:
            *value = l.mipobjval;
            return 0;
        case ZLVO_OBJVAL:
            *value = l.objval;
            return 0;
        case ZLVO_TIME:
            *value = l.time;
            return 0;
        default:
            return c.fail(2, "double attribute %d is not recorded per objective", id);
    }
}

// ---- nonlinear-problem controls ---------------------------------------------------------------

int ZSLPgetintcontrol(ZSLPprob slp, int id, int *value) {
    SlpCall c(slp, "ZSLPgetintcontrol", Access::Pure);
    if (c.rc()) return c.rc();
    int64_t v = 0;
    // Works on the params of the problem behind the nonlinear handle through the shared helpers,
    // so the type rules are those of ZLVOgetintcontrol.
    if (int rc = get_int_control(c, c.prob(), id, &v)) return rc;
    if (!value) return c.fail(2, "NULL output");
    if (v < INT_MIN || v > INT_MAX)
        return c.fail(2, "value of control %d does not fit 32 bits", id);
    *value = int(v);
    return 0;
}

int ZSLPsetintcontrol(ZSLPprob slp, int id, int value) {
    SlpCall c(slp, "ZSLPsetintcontrol", Access::Pure);
    if (c.rc()) return c.rc();
    return set_int_control(c, c.prob(), id, value);
}

int ZSLPgetdblcontrol(ZSLPprob slp, int id, double *value) {
    SlpCall c(slp, "ZSLPgetdblcontrol", Access::Pure);
    if (c.rc()) return c.rc();
    return get_dbl_control(c, c.prob(), id, value);
}

int ZSLPsetdblcontrol(ZSLPprob slp, int id, double value) {
    SlpCall c(slp, "ZSLPsetdblcontrol", Access::Pure);
    if (c.rc()) return c.rc();
    // Setting ZLVO_NLPOBJSENSE through this handle changes the sense of the underlying model, not
    // a separate nonlinear setting.
    return set_dbl_control(c, c.prob(), id, value);
}

int ZSLPgetstrcontrol(ZSLPprob slp, int id, char *buf) {
    SlpCall c(slp, "ZSLPgetstrcontrol", Access::Pure);
    if (c.rc()) return c.rc();
    // Tested before the id, unlike in the integer getter, so a NULL buffer is reported first.
    if (!buf) return c.fail(2, "NULL buffer");
    std::string s;
    if (int rc = get_str_control(c, c.prob(), id, s)) return rc;
    copy_capped(buf, s, ZLVO_MAXSTRINGLEN);
    return 0;
}

// ---- copying controls --------------------------------------------------------------------------

int ZLVOcopycontrols(ZLVOprob dest, ZLVOprob src) {
    ParamValues vals;
    {
        // The values are copied out in an inner scope, so the source's call has ended before the
        // destination's begins. The two are never open together, even when both arguments are the
        // same handle, and a bad source leaves dest untouched.
        ProbCall s(src, "ZLVOcopycontrols", Access::Pure);
        if (s.rc()) return s.rc();
        vals = s.data().params;
    }
    ProbCall c(dest, "ZLVOcopycontrols", Access::Pure);
    if (c.rc()) return c.rc();
    // Replaces the whole set, including controls that had been changed only in dest.
    c.data().params = vals;
    return 0;
}

int ZSLPcopycontrols(ZSLPprob dest, ZSLPprob src) {
    ParamValues vals;
    {
        SlpCall s(src, "ZSLPcopycontrols", Access::Pure);
        if (s.rc()) return s.rc();
        vals = s.prob().params;
    }
    SlpCall c(dest, "ZSLPcopycontrols", Access::Pure);
    if (c.rc()) return c.rc();
    // Takes over only the ids from ZLVO_IDS_NLP_FIRST to ZLVO_IDS_NLP_LAST; the destination keeps
    // its other controls. The objective sense is held in the model, so it does not travel with
    // params.
    c.prob().params.copy_range(vals, ZLVO_IDS_NLP_FIRST, ZLVO_IDS_NLP_LAST);
    return 0;
}

}  // extern "C"
