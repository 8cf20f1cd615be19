// The edit shell of the C entry points that change the model: one wrapper, so that every
// edit fails and marks the last solve's results stale the same way.
#pragma once

#include <new>
#include <string>

#include "internal.h"

namespace zlvo {

// A model edit under c: f(model, err) -> return code; a failure becomes the problem's last
// error, and success marks the results of the last solve stale (keeping the basis as a warm
// start where keep_basis: bound, right-hand-side and objective edits).
template <class F>
int model_edit(ProbCall &c, bool keep_basis, F &&f) {
    if (c.rc()) return c.rc();
    std::string err;
    int rc;
    try {
        rc = f(c.model(), err);
    } catch (const std::bad_alloc &) {
        return c.fail(ZLVO_RC_NOMEM, "out of memory");
    }
    if (rc) return c.fail_str(rc, err);
    c.data().results.invalidate(keep_basis);
    return ZLVO_OK;
}

}  // namespace zlvo
