// The reformulation driver: which passes run, on a copy of the user's model, and how the
// results of the working model are brought back to the user's columns and rows.
#include "reform/reformulate.h"

#include <new>

namespace zlvo {

bool needs_reformulation(const Model &m, bool relax) {
    if (m.ngencons() > 0 || m.npwl() > 0) return true;
    if (!m.inds.empty()) return true;
    if (relax) return false;
    if (m.nsets() > 0) return true;
    for (char t : m.ctype)
        if (t == 'P') return true;
    return false;
}

int reformulate(const Model &user, bool relax, Reformulation &out, std::string &err) {
    out.active = false;
    out.user_ncols = user.ncols();
    out.user_nrows = user.nrows();
    if (!needs_reformulation(user, relax)) return ZLVO_OK;
    out.work = user;
    if (int rc = reformulate_sets(out.work, out.user_ncols, out.user_nrows, relax, err)) {
        out.work = Model();
        return rc;
    }
    if (int rc = reformulate_gencons(out.work, out.user_ncols, out.user_nrows, err)) {
        out.work = Model();
        return rc;
    }
    out.active = true;
    return ZLVO_OK;
}

void trim_results(const Reformulation &rf, Results &r) {
    if (!rf.active) return;
    const size_t nc = size_t(rf.user_ncols), nr = size_t(rf.user_nrows);
    if (r.x.size() > nc) r.x.resize(nc);
    if (r.djs.size() > nc) r.djs.resize(nc);
    if (r.slack.size() > nr) r.slack.resize(nr);
    if (r.duals.size() > nr) r.duals.resize(nr);
    // A basis of the working model is no warm start for the user's.
    r.hcolbasis.clear();
    r.hrowbasis.clear();
}

}  // namespace zlvo
