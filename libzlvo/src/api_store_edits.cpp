// Single-coefficient and objective edits of the model store, names in the array-size form,
// control defaults and message suppression.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "internal.h"

namespace zlvo {
namespace {

// Message number of the lines listing non-default controls.
constexpr int kMsgControlDump = 201;

// ParameterType codes of ZLVOgetcontrolinfo.
constexpr int kParTypeNone = 0, kParTypeInt = 1, kParTypeDbl = 2, kParTypeStr = 4;

// A model edit: checks run first, the change only when they pass; results are marked stale.
template <class F>
int edit(ZLVOprob prob, const char *fn, bool keep_basis, F &&f) {
    // The callback does its checks and the change under one guard. Results are invalidated only if
    // it returns ZLVO_OK, so a rejected edit keeps the current solution. keep_basis is passed on
    // to say whether the stored basis may outlive the edit.
    ProbCall c(prob, fn, Access::ModelEdit);
    if (c.rc()) return c.rc();
    int rc;
    try {
        rc = f(c);
    } catch (const std::bad_alloc &) {
        return c.fail(ZLVO_RC_NOMEM, "out of memory");
    }
    if (rc == ZLVO_OK) c.data().results.invalidate(keep_basis);
    return rc;
}

// lo is 0 for real rows, or -1 where the caller gives row -1 a meaning of its own.
int check_row(ProbCall &c, int row, int lo) {
    if (row < lo || row >= c.model().nrows())
        return c.fail(ZLVO_RC_RANGE, "row %d out of range %d..%d", row, lo,
                      c.model().nrows() - 1);
    return ZLVO_OK;
}

int check_col(ProbCall &c, int col) {
    if (col < 0 || col >= c.model().ncols())
        return c.fail(ZLVO_RC_RANGE, "column %d out of range 0..%d", col, c.model().ncols() - 1);
    return ZLVO_OK;
}

// Replaces one pair of a triangle-stored matrix; 0 deletes it.
void set_pair(QMat &q, int a, int b, double v) {
    // Ordering the two indices makes (5, 2) and (2, 5) the same entry, so a pair cannot be stored
    // twice.
    const std::pair<int, int> key{std::min(a, b), std::max(a, b)};
    // Zeros are not stored by this function, which lets callers use empty() to see that the last
    // pair has gone.
    if (v == 0.0)
        q.erase(key);
    else
        q[key] = v;
}

}  // namespace
}  // namespace zlvo

using namespace zlvo;

extern "C" {

// ---- coefficients ---------------------------------------------------------------------------

int ZLVOchgcoef(ZLVOprob prob, int row, int col, double coef) {
    return edit(prob, "ZLVOchgcoef", false, [&](ProbCall &c) {
        if (int rc = check_row(c, row, 0)) return rc;
        if (int rc = check_col(c, col)) return rc;
        // NaN needs its own test: comparisons with NaN are false, so the magnitude check below
        // would let it through.
        if (std::isnan(coef)) return c.fail(ZLVO_RC_INVALID, "NaN coefficient");
        if (std::fabs(coef) >= ZLVO_INFINITY)
            return c.fail(ZLVO_RC_INVALID, "infinite coefficient %g", coef);
        c.model().rowlin.set(size_t(row), col, coef);
        return ZLVO_OK;
    });
}

int ZLVOchgqobj(ZLVOprob prob, int col1, int col2, double coef) {
    // The basis is kept because an objective edit changes neither the rows nor the columns it
    // refers to.
    return edit(prob, "ZLVOchgqobj", true, [&](ProbCall &c) {
        if (int rc = check_col(c, col1)) return rc;
        if (int rc = check_col(c, col2)) return rc;
        if (std::isnan(coef)) return c.fail(ZLVO_RC_INVALID, "NaN coefficient");
        if (std::fabs(coef) >= ZLVO_INFINITY)
            return c.fail(ZLVO_RC_INVALID, "infinite coefficient %g", coef);
        // When col1 equals col2 the solve side counts the term as 0.5*coef*x*x, so a coefficient
        // of 2 means x squared. For two different columns the term is coef*x1*x2.
        set_pair(c.model().qobj, col1, col2, coef);
        return ZLVO_OK;
    });
}

int ZLVOchgqrowcoeff(ZLVOprob prob, int row, int col1, int col2, double coef) {
    return edit(prob, "ZLVOchgqrowcoeff", false, [&](ProbCall &c) {
        if (int rc = check_row(c, row, 0)) return rc;
        if (int rc = check_col(c, col1)) return rc;
        if (int rc = check_col(c, col2)) return rc;
        if (std::isnan(coef)) return c.fail(ZLVO_RC_INVALID, "NaN coefficient");
        if (std::fabs(coef) >= ZLVO_INFINITY)
            return c.fail(ZLVO_RC_INVALID, "infinite coefficient %g", coef);
        QMat &q = c.model().rowq.at_mut(size_t(row));
        set_pair(q, col1, col2, coef);
        // Deleting a row's last pair also drops the row's entry, so a row without quadratic terms
        // does not keep an empty matrix.
        if (q.empty()) c.model().rowq.erase(size_t(row));
        return ZLVO_OK;
    });
}

int ZLVOdelqmatrix(ZLVOprob prob, int row) {
    return edit(prob, "ZLVOdelqmatrix", false, [&](ProbCall &c) {
        // For row -1 only the quadratic part is cleared; the linear coefficients of the objective
        // stay.
        if (int rc = check_row(c, row, -1)) return rc;  // row -1: the objective's part
        if (row == -1)
            c.model().qobj.clear();
        else
            c.model().rowq.erase(size_t(row));
        return ZLVO_OK;
    });
}

int ZLVOdelobj(ZLVOprob prob, int objidx) {
    // Objectives behind the deleted one move down by one: after deleting 1 out of 0..3, the former
    // 2 is 1. If objective 0 goes, its successor takes index 0 and starts without quadratic terms.
    return edit(prob, "ZLVOdelobj", false, [&](ProbCall &c) {
        Model &m = c.model();
        if (objidx < 0 || objidx >= m.nobjs())
            return c.fail(ZLVO_RC_RANGE, "objective %d out of range 0..%d", objidx,
                          m.nobjs() - 1);
        // The quadratic part belongs to objective 0 and goes with it.
        if (objidx == 0) m.qobj.clear();
        // The model keeps at least one objective, which the solve code depends on when it reads
        // objs[0]. Deleting the only one resets it to zero coefficients, default fields and an
        // empty name.
        if (m.nobjs() == 1) {
            Objective empty;
            empty.coef.assign(size_t(m.ncols()), 0.0);
            m.objs[0] = std::move(empty);
            m.names[kNameObjs].set(0, std::string());
        } else {
            m.objs.erase(m.objs.begin() + objidx);
            // Objectives and their names are parallel lists, so both must lose the same index.
            m.names[kNameObjs].erase(size_t(objidx));
        }
        // Setting the surviving names again refreshes the model's name index.
        std::vector<std::string> kept;
        // The names are copied first, so set_names does not read from the list that it is
        // rewriting.
        for (int k = 0; k < m.nobjs(); ++k) kept.push_back(m.names[kNameObjs][size_t(k)]);
        std::string err;
        return c.check(m.set_names(kNameObjs, 0, m.nobjs() - 1, kept, err), err);
    });
}

// ---- names ------------------------------------------------------------------------------------

int ZLVOaddnames_witharraysizes(ZLVOprob prob, int type, const char *names, int64_t nbytes,
                                int64_t nnames, int first, int last) {
    // The buffer holds zero-terminated names back to back. They are all split into v before the
    // model is touched, so a malformed buffer changes no name.
    return edit(prob, "ZLVOaddnames_witharraysizes", true, [&](ProbCall &c) {
        Model &m = c.model();
        if (m.name_count(type) < 0) return c.fail(ZLVO_RC_INVALID, "invalid name type %d", type);
        if (nbytes < 0 || nnames < 0)
            return c.fail(ZLVO_RC_INVALID, "negative size of array names");
        // Widened to 64 bits before subtracting, since last - first + 1 can overflow an int. The
        // range 3..5 needs 3 names and a reversed range needs none.
        const int64_t want = last < first ? 0 : int64_t(last) - first + 1;
        if (nnames != want)
            return c.fail(ZLVO_RC_INVALID, "%lld names given for the %lld entities %d..%d",
                          (long long)nnames, (long long)want, first, last);
        // A null array is accepted when there are no names to read.
        if (nnames > 0 && !names) return c.fail(ZLVO_RC_INVALID, "NULL array names");
        std::vector<std::string> v;
        v.reserve(size_t(nnames));
        int64_t pos = 0;
        for (int64_t k = 0; k < nnames; ++k) {
            // The search is limited to the bytes left. For the 5 bytes "ab\0c\0" the names start
            // at 0 and 3, and pos ends at 5; a third name would have 0 bytes to search and is
            // reported as unterminated.
            const void *nul = memchr(names + pos, '\0', size_t(nbytes - pos));
            if (!nul)
                return c.fail(ZLVO_RC_INVALID,
                              "name %lld of array names is not terminated within its %lld bytes",
                              (long long)k, (long long)nbytes);
            const int64_t len = static_cast<const char *>(nul) - (names + pos);
            v.emplace_back(names + pos, size_t(len));
            // Skips the terminator as well. Two terminators in a row give an empty name, and bytes
            // after the last expected name are ignored.
            pos += len + 1;
        }
        std::string err;
        return c.check(m.set_names(type, first, last, v, err), err);
    });
}

// ---- controls ---------------------------------------------------------------------------------

int ZLVOsetdefaults(ZLVOprob prob) {
    return prob_call(prob, "ZLVOsetdefaults", Access::Pure, [](zo_prob_struct &p, std::string &) {
        p.params.reset();
        return ZLVO_OK;
    });
}

int ZLVOsetdefaultcontrol(ZLVOprob prob, int id) {
    ProbCall c(prob, "ZLVOsetdefaultcontrol", Access::Pure);
    if (c.rc()) return c.rc();
    const ParamDef *d = param_def(id);
    // Controls and attributes share one table of definitions, so an id that is found can still be
    // refused here.
    if (!d || !d->control) return c.fail(ZLVO_RC_INVALID, "%d is not a control", id);
    c.data().params.reset_range(id, id);
    return ZLVO_OK;
}

// An unknown name is not an error: the call succeeds with id -1. An attribute gives id 0, and in
// both cases the type is 0. The type output may be null, while name and id are required.
int ZLVOgetcontrolinfo(ZLVOprob prob, const char *name, int *id, int *type) {
    ProbCall c(prob, "ZLVOgetcontrolinfo", Access::Pure);
    if (c.rc()) return c.rc();
    if (!name || !id) return c.fail(ZLVO_RC_INVALID, "NULL name or id");
    const int k = param_index_by_name(name);
    int code = kParTypeNone;
    if (k < 0) {
        *id = -1;
    } else if (!param_defs()[size_t(k)].control) {
        *id = 0;  // the name of an attribute
    } else {
        const ParamDef &d = param_defs()[size_t(k)];
        *id = d.id;
        code = d.type == PType::Int   ? kParTypeInt
               : d.type == PType::Dbl ? kParTypeDbl
               : d.type == PType::Str ? kParTypeStr
                                      : kParTypeNone;
    }
    if (type) *type = code;
    return ZLVO_OK;
}

// Lines are collected first and sent afterwards, so running out of memory while collecting sends
// no partial list.
int ZLVOdumpcontrols(ZLVOprob prob) {
    ProbCall c(prob, "ZLVOdumpcontrols", Access::CallOut);
    if (c.rc()) return c.rc();
    std::vector<std::string> lines;
    try {
        const auto &defs = param_defs();
        const ParamValues &v = c.data().params;
        // The index k is shared by the definitions and the three value arrays; the definition's
        // type tells which array holds the value.
        for (size_t k = 0; k < defs.size(); ++k) {
            const ParamDef &d = defs[k];
            // Attributes have no default to compare with, and an entry without a name could not be
            // shown usefully.
            if (!d.control || !d.name[0]) continue;
            if (d.type == PType::Int && v.ival[k] != d.idef)
                lines.push_back(format("%s = %lld", d.name, (long long)v.ival[k]));
            else if (d.type == PType::Dbl && v.dval[k] != d.ddef)
                lines.push_back(format("%s = %.17g", d.name, v.dval[k]));
            else if (d.type == PType::Str && v.sval[k] != (d.sdef ? d.sdef : ""))
                lines.push_back(format("%s = %s", d.name, v.sval[k].c_str()));
        }
    } catch (const std::bad_alloc &) {
        return c.fail(ZLVO_RC_NOMEM, "out of memory");
    }
    for (const std::string &line : lines)
        emit_message(c.prob(), kMsgControlDump, ZLVO_MSG_INFO, line);
    return ZLVO_OK;
}

// ---- message suppression ------------------------------------------------------------------------

int ZLVOgetmessagestatus(ZLVOprob prob, int msgcode, int *status) {
    return prob_call(prob, "ZLVOgetmessagestatus", Access::Pure,
                     [&](zo_prob_struct &p, std::string &err) {
                         if (!status) return failf(err, ZLVO_RC_INVALID, "NULL status output");
                         // The list holds the suppressed codes only, so a code that is not in it
                         // reports status 1, including codes that no message uses.
                         const auto &s = p.suppressed_msgs;
                         *status = std::find(s.begin(), s.end(), msgcode) == s.end() ? 1 : 0;
                         return ZLVO_OK;
                     });
}

int ZLVOsetmessagestatus(ZLVOprob prob, int msgcode, int status) {
    return prob_call(prob, "ZLVOsetmessagestatus", Access::Pure,
                     [&](zo_prob_struct &p, std::string &) {
                         auto &s = p.suppressed_msgs;
                         auto it = std::find(s.begin(), s.end(), msgcode);
                         // A code is added only if it is absent. This keeps entries unique, so the
                         // single erase below is enough to enable the message again.
                         if (status == 0 && it == s.end()) s.push_back(msgcode);
                         // A nonzero status of whatever value enables the message; enabling one
                         // that is not suppressed does nothing.
                         if (status != 0 && it != s.end()) s.erase(it);
                         return ZLVO_OK;
                     });
}

}  // extern "C"
