// The per-problem callback registrations (group I) and the callback-time getters.
//
// Registration is a store edit under the problem's rules (1056 while a solve holds the
// user's handle); on a callback handle it lands on the handle and expires with it, and a
// removal there also withdraws the user's matching registrations (the running callback
// included: the raising loop skips entries withdrawn meanwhile).
#include <algorithm>
#include <cstring>

#include "callbacks/cb_events.h"
#include "internal.h"

using namespace zlvo;

namespace {

// Shared body of the generated ZLVOaddcb functions. It refuses a NULL function before the store
// sees it, then returns whatever cb_add returns. The registration goes to c.prob(), the handle the
// caller passed, so one made on a callback handle belongs to that handle.
int add_registration(ZLVOprob prob, const char *fn_name, int kind, void *fn, void *user,
                     int priority) {
    ProbCall c(prob, fn_name, Access::Pure);
    if (c.rc()) return c.rc();
    if (!fn) return c.fail(ZLVO_RC_INVALID, "NULL callback function");
    return cb_add(c.prob(), kind, fn, user, priority);
}

// Counterpart of add_registration: it needs the same kind, function and user pointer that were
// registered. It returns ZLVO_OK whatever cb_remove finds, so the caller cannot tell from the
// result whether anything matched.
int remove_registration(ZLVOprob prob, const char *fn_name, int kind, void *fn, void *user) {
    ProbCall c(prob, fn_name, Access::Pure);
    if (c.rc()) return c.rc();
    cb_remove(c.prob(), kind, fn, user);
    // On a callback handle the first removal covers only the handle's own list, so the same match
    // is repeated on the underlying problem data. Without this step a callback could not withdraw
    // a registration the user made before the solve.
    if (c.prob().cbhandle) cb_remove(c.data(), kind, fn, user);
    return ZLVO_OK;
}

// X and DJs have one entry per column, Slacks and Duals one per row. Availability pairs them
// differently: X and Slacks share xstatus, Duals and DJs share dualstatus.
enum class Vec { X, Slacks, Duals, DJs };

// A callback-time vector: entries first..last of the event's values.
int callback_vector(ZLVOprob prob, const char *fn, Vec which, int *status, double *out,
                    int first, int last, int64_t out_n, bool sized) {
    ProbCall c(prob, fn, Access::Pure);
    if (c.rc()) return c.rc();
    const bool rows = which == Vec::Slacks || which == Vec::Duals;
    const Model &m = c.model();
    const int count = rows ? m.nrows() : m.ncols();
    std::string err;
    // The range is tested before the context is looked at, so a bad range is an error even when no
    // values are available.
    if (Model::check_range(first, last, count, rows ? "row" : "column", err))
        return c.fail_str(ZLVO_RC_RANGE, err);
    // Widening last to 64 bits keeps the count from overflowing. For first 2 and last 5 the array
    // needs 4 entries, so out_n 3 is refused. A NULL out skips the test, since the caller then
    // asks for the status only.
    if (sized && out && out_n < int64_t(last) - first + 1)
        return c.fail(ZLVO_RC_INVALID, "array of %lld entries for %d values", (long long)out_n,
                      last - first + 1);
    CbContext *ctx = cb_context(c.prob());
    const double *v = nullptr;
    int avail = 0;
    if (ctx) {
        switch (which) {
            case Vec::X:
                v = ctx->x, avail = ctx->xstatus;
                break;
            case Vec::Slacks:
                v = ctx->slacks, avail = ctx->xstatus;
                break;
            case Vec::Duals:
                v = ctx->duals, avail = ctx->dualstatus;
                break;
            case Vec::DJs:
                v = ctx->djs, avail = ctx->dualstatus;
                break;
        }
    }
    // Having no context, no vector or a zero status is not an error: the call succeeds with status
    // 0 and leaves out untouched. Callers must therefore read the status before using the array.
    if (!v || !avail) {
        if (status) *status = 0;
        return ZLVO_OK;
    }
    if (status) *status = avail;
    // The source is indexed by absolute row or column, while the output starts at 0: first 2 and
    // last 5 copy v[2] to v[5] into out[0] to out[3]. The guard keeps a reversed range away from
    // std::copy.
    if (out && last >= first) std::copy(v + first, v + last + 1, out);
    return ZLVO_OK;
}

}  // namespace

extern "C" {

// Expands to one add and remove pair per callback kind. Both halves pass the same number n, which
// is how a removal finds what the add stored. The typed function pointer is flattened to void *,
// so the kind is the only record of its real signature.
#define ZLVO_CB_API(n, name, node)                                                          \
    int ZLVOaddcb##name(ZLVOprob prob, ZLVOcb_##name fn, void *user, int priority) {        \
        return add_registration(prob, "ZLVOaddcb" #name, n, reinterpret_cast<void *>(fn), \
                                user, priority);                                           \
    }                                                                                       \
    int ZLVOremovecb##name(ZLVOprob prob, ZLVOcb_##name fn, void *user) {                   \
        return remove_registration(prob, "ZLVOremovecb" #name, n,                           \
                                   reinterpret_cast<void *>(fn), user);                     \
    }
ZLVO_CB_KINDS(ZLVO_CB_API)
#undef ZLVO_CB_API

int ZLVOgetcallbacksolution(ZLVOprob prob, int *status, double *x, int first, int last) {
    // The unsized form passes sized as false, so the 0 is never compared and the caller must
    // provide last - first + 1 entries.
    return callback_vector(prob, "ZLVOgetcallbacksolution", Vec::X, status, x, first, last, 0,
                           false);
}
int ZLVOgetcallbackduals(ZLVOprob prob, int *status, double *duals, int first, int last) {
    return callback_vector(prob, "ZLVOgetcallbackduals", Vec::Duals, status, duals, first, last,
                           0, false);
}
int ZLVOgetcallbackslacks(ZLVOprob prob, int *status, double *slacks, int first, int last) {
    return callback_vector(prob, "ZLVOgetcallbackslacks", Vec::Slacks, status, slacks, first,
                           last, 0, false);
}
int ZLVOgetcallbackredcosts(ZLVOprob prob, int *status, double *djs, int first, int last) {
    return callback_vector(prob, "ZLVOgetcallbackredcosts", Vec::DJs, status, djs, first, last,
                           0, false);
}
int ZLVOgetcallbackpresolvesolution_witharraysizes(ZLVOprob prob, int *status, double *x,
                                                   int64_t x_n, int first, int last) {
    // The sized getters read the same context vectors as the plain ones and add only the array
    // length check. The name given for the call leaves out the _witharraysizes suffix.
    return callback_vector(prob, "ZLVOgetcallbackpresolvesolution", Vec::X, status, x, first,
                           last, x_n, true);
}
int ZLVOgetcallbackpresolveduals_witharraysizes(ZLVOprob prob, int *status, double *duals,
                                                int64_t duals_n, int first, int last) {
    return callback_vector(prob, "ZLVOgetcallbackpresolveduals", Vec::Duals, status, duals,
                           first, last, duals_n, true);
}
int ZLVOgetcallbackpresolveslacks_witharraysizes(ZLVOprob prob, int *status, double *slacks,
                                                 int64_t slacks_n, int first, int last) {
    return callback_vector(prob, "ZLVOgetcallbackpresolveslacks", Vec::Slacks, status, slacks,
                           first, last, slacks_n, true);
}
int ZLVOgetcallbackpresolveredcosts_witharraysizes(ZLVOprob prob, int *status, double *djs,
                                                   int64_t djs_n, int first, int last) {
    return callback_vector(prob, "ZLVOgetcallbackpresolveredcosts", Vec::DJs, status, djs, first,
                           last, djs_n, true);
}

}  // extern "C"
