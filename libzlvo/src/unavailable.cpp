// The failure of a function whose implementation is not part of this build: it checks its
// handle like every call and fails with ZLVO_RC_UNSUPPORTED and a text naming the function.
#include "internal.h"

namespace zlvo {

int unavailable_prob(ZLVOprob prob, const char *fn) {
    ProbCall c(prob, fn, Access::Pure);
    if (c.rc()) return c.rc();
    return c.fail(ZLVO_RC_UNSUPPORTED, "not available in this build of libzlvo");
}

int unavailable_slp(ZSLPprob slp, const char *fn) {
    SlpCall c(slp, fn, Access::Pure);
    if (c.rc()) return c.rc();
    return c.fail(ZLVO_RC_UNSUPPORTED, "not available in this build of libzlvo");
}

int unavailable_env(const char *fn) {
    env_set_error(ZLVO_RC_UNSUPPORTED, "%s: not available in this build of libzlvo", fn);
    return ZLVO_RC_UNSUPPORTED;
}

}  // namespace zlvo
