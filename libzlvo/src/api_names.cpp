// Entity names: adding, reading (explicit or default names) and lookup, over the
// model's name members.
#include <new>

#include "internal.h"

using namespace zlvo;

extern "C" {

// Opens the ProbCall itself so that running out of memory while the names are stored becomes
// ZLVO_RC_NOMEM on the handle instead of an exception leaving the C interface.
int ZLVOaddnames(ZLVOprob prob, int type, const char *names, int first, int last) {
    ProbCall c(prob, "ZLVOaddnames", Access::ModelEdit);
    if (c.rc()) return c.rc();
    std::string err;
    int rc;
    try {
        rc = c.model().add_names_packed(type, names, first, last, err);
    } catch (const std::bad_alloc &) {
        return c.fail(ZLVO_RC_NOMEM, "out of memory");
    }
    // The result of add_names_packed and its error text are handled together here, so err has to
    // outlive the try block.
    return c.check(rc, err);
}

int ZLVOgetnamesafe(ZLVOprob prob, int type, int index, char *buf, int size, int *needed) {
    return prob_call(prob, "ZLVOgetnamesafe", Access::Pure,
                     [&](zo_prob_struct &p, std::string &err) {
                         return p.model.get_name_safe(type, index, buf, size, needed, err);
                     });
}

int ZLVOgetnames(ZLVOprob prob, int type, char *buf, int first, int last) {
    return prob_call(prob, "ZLVOgetnames", Access::Pure, [&](zo_prob_struct &p, std::string &err) {
        // No buffer length is passed along, so the caller must provide enough room for the names
        // first to last.
        return p.model.get_names_packed(type, buf, first, last, err);
    });
}

int ZLVOgetindex(ZLVOprob prob, int type, const char *name, int *index) {
    return prob_call(prob, "ZLVOgetindex", Access::Pure, [&](zo_prob_struct &p, std::string &err) {
        return p.model.get_index(type, name, index, err);
    });
}

}  // extern "C"
