// Entity names: adding, reading (explicit or default names) and lookup.
#include <cstring>
#include <new>

#include "internal.h"

using namespace zlvo;

extern "C" {

int ZLVOaddnames(ZLVOprob prob, int type, const char *names, int first, int last) {
    ProbCall c(prob, "ZLVOaddnames", Access::ModelEdit);
    if (c.rc()) return c.rc();
    Model &m = c.model();
    int count = m.name_count(type);
    if (count < 0) return c.fail(2, "invalid name type %d", type);
    if (last < first) return 0;
    if (first < 0 || last >= count)
        return c.fail(3, "range %d..%d out of range 0..%d", first, last, count - 1);
    if (!names) return c.fail(2, "NULL names");
    std::vector<std::string> v;
    try {
        v.reserve(size_t(last - first + 1));
        const char *p = names;
        for (int i = first; i <= last; ++i) {
            size_t n = strnlen(p, ZLVO_MAXNAMELEN + 1);
            if (n > ZLVO_MAXNAMELEN)
                return c.fail(2, "name of entity %d is longer than %d bytes", i, ZLVO_MAXNAMELEN);
            v.emplace_back(p, n);
            p += n + 1;
        }
    } catch (const std::bad_alloc &) {
        return c.fail(6, "out of memory");
    }
    std::string err;
    return c.check(m.set_names(type, first, last, v, err), err);
}

int ZLVOgetnamesafe(ZLVOprob prob, int type, int index, char *buf, int size, int *needed) {
    ProbCall c(prob, "ZLVOgetnamesafe", Access::Pure);
    if (c.rc()) return c.rc();
    const Model &m = c.model();
    int count = m.name_count(type);
    if (count < 0) return c.fail(2, "invalid name type %d", type);
    if (index < 0 || index >= count)
        return c.fail(3, "index %d out of range 0..%d", index, count - 1);
    if (size < 0) return c.fail(2, "negative buffer size %d", size);
    if (size > 0 && !buf) return c.fail(2, "NULL buffer with size %d", size);
    std::string s = m.name_of(type, index);
    if (needed) *needed = int(s.size()) + 1;
    if (size > 0) copy_capped(buf, s, size_t(size - 1));
    return 0;
}

int ZLVOgetnames(ZLVOprob prob, int type, char *buf, int first, int last) {
    ProbCall c(prob, "ZLVOgetnames", Access::Pure);
    if (c.rc()) return c.rc();
    const Model &m = c.model();
    int count = m.name_count(type);
    if (count < 0) return c.fail(2, "invalid name type %d", type);
    std::string err;
    if (int rc = Model::check_range(first, last, count, "name", err)) return c.fail_str(rc, err);
    if (last < first) return 0;
    if (!buf) return c.fail(2, "NULL buffer");
    size_t slot = size_t(8 * m.namelength_units() + 1);
    for (int i = first; i <= last; ++i) {
        char *dst = buf + size_t(i - first) * slot;
        std::string s = m.name_of(type, i);
        memset(dst, 0, slot);
        memcpy(dst, s.data(), std::min(s.size(), slot - 1));
    }
    return 0;
}

int ZLVOgetindex(ZLVOprob prob, int type, const char *name, int *index) {
    ProbCall c(prob, "ZLVOgetindex", Access::Pure);
    if (c.rc()) return c.rc();
    if (type < 1 || type > 8) return c.fail(2, "invalid name type %d", type);
    if (!name || !index) return c.fail(2, "NULL name or index output");
    *index = c.model().find_name(type, name);
    return 0;
}

}  // extern "C"
