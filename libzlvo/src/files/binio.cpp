// Whole-file reads and writes of the library's own file formats.
#include "files/binio.h"

#include <cerrno>
#include <cstdio>

#include <sys/stat.h>

#include "internal.h"

namespace zlvo {

int read_whole_file(const std::string &path, std::string &out, std::string &err,
                    const std::string &head) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return failf(err, ZLVO_RC_FILE, "cannot open file '%s': %s", path.c_str(),
                     std::strerror(errno));
    out.clear();
    char buf[65536];
    size_t n = std::fread(buf, 1, sizeof buf, f);
    out.append(buf, n);
    // A file of another kind is not read further: its caller refuses it by its head.
    if (!head.empty() && out.compare(0, head.size(), head) != 0) {
        const bool bad = std::ferror(f) != 0;
        std::fclose(f);
        if (bad) return failf(err, ZLVO_RC_FILE, "cannot read file '%s'", path.c_str());
        return ZLVO_OK;
    }
    // A file of known size is read into room of that size, not grown to twice it.
    struct stat st;
    if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        out.reserve(size_t(st.st_size));
    while (n > 0 && (n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    const bool bad = std::ferror(f) != 0;
    std::fclose(f);
    if (bad) return failf(err, ZLVO_RC_FILE, "cannot read file '%s'", path.c_str());
    return ZLVO_OK;
}

int write_whole_file(const std::string &path, const std::string &data, std::string &err) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return failf(err, ZLVO_RC_FILE, "cannot write file '%s': %s", path.c_str(),
                     std::strerror(errno));
    const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    const bool closed = std::fclose(f) == 0;
    if (!ok || !closed) return failf(err, ZLVO_RC_FILE, "cannot write file '%s'", path.c_str());
    return ZLVO_OK;
}

}  // namespace zlvo
