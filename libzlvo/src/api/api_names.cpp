// Entity names: adding, reading (explicit or default names) and lookup, over the
// model's name members. Reading names answers also while a solve holds the problem
// (Access::NameRead): callbacks print the model's own objects.
#include <new>

#include "internal.h"

using namespace zlvo;

// Names first..last of one type from last-first+1 names packed back to back.
static int add_names(ZLVOprob prob, const char *fn, int type, const char *names, int first,
                     int last) {
    ProbCall c(prob, fn, Access::ModelEdit);
    if (c.rc()) return c.rc();
    std::string err;
    int rc;
    try {
        rc = c.model().add_names_packed(type, names, first, last, err);
    } catch (const std::bad_alloc &) {
        return c.fail(ZLVO_RC_NOMEM, "out of memory");
    }
    return c.check(rc, err);
}

extern "C" {

int ZLVOaddnames(ZLVOprob prob, int type, const char *names, int first, int last) {
    return add_names(prob, "ZLVOaddnames", type, names, first, last);
}

int ZLVOaddsetnames(ZLVOprob prob, const char *names, int first, int last) {
    return add_names(prob, "ZLVOaddsetnames", kNameSets, names, first, last);
}

int ZLVOgetnamesafe(ZLVOprob prob, int type, int index, char *buf, int size, int *needed) {
    return prob_call(prob, "ZLVOgetnamesafe", Access::NameRead,
                     [&](zo_prob_struct &p, std::string &err) {
                         return p.model.get_name_safe(type, index, buf, size, needed, err);
                     });
}

int ZLVOgetnames(ZLVOprob prob, int type, char *buf, int first, int last) {
    return prob_call(prob, "ZLVOgetnames", Access::NameRead, [&](zo_prob_struct &p, std::string &err) {
        return p.model.get_names_packed(type, buf, first, last, err);
    });
}

int ZLVOgetindex(ZLVOprob prob, int type, const char *name, int *index) {
    return prob_call(prob, "ZLVOgetindex", Access::Pure, [&](zo_prob_struct &p, std::string &err) {
        return p.model.get_index(type, name, index, err);
    });
}

}  // extern "C"
