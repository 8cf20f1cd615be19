// Problem files. MPS files are read and written by the library itself (files/mps.h); LP
// files are written by HiGHS, through a temporary file with the extension HiGHS goes by,
// and read by the library itself (files/lp.h).
// A file is never written under a name that makes the reader take it for the other
// format: MPS does not go to a name ending in .lp(.gz), nor LP to one ending in .mps(.gz).
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "engine/lp_engine.h"
#include "file_ext.h"
#include "files/binio.h"
#include "files/lp.h"
#include "files/mps.h"
#include "files/problem_text.h"
#include "internal.h"
#include "nonlinear/nl_file.h"
#include "nonlinear/nl_hooks.h"

namespace zlvo {
namespace {

namespace fs = std::filesystem;

constexpr int kMsgRead = 102, kMsgWritten = 103;

bool ends_with(const std::string &s, const char *suffix) {
    size_t n = strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

bool is_lp_name(const std::string &s) {
    return ends_with(s, ".lp") || ends_with(s, ".lp.gz");
}
bool is_mps_name(const std::string &s) {
    return ends_with(s, ".mps") || ends_with(s, ".mps.gz");
}

int check_flags(ProbCall &c, const char *flags, const char *allowed) {
    if (!flags) return c.fail(ZLVO_RC_INVALID, "NULL flags");
    for (const char *s = flags; *s; ++s)
        if (!strchr(allowed, *s))
            return c.fail(ZLVO_RC_INVALID, "unknown flag '%c' in \"%s\" (allowed: \"%s\")", *s,
                          flags, allowed);
    return ZLVO_OK;
}

std::string default_file(const zo_prob_struct &p, const char *ext) {
    return (p.name.empty() ? std::string("problem") : p.name) + ext;
}

// Unique temporary path with the given extension.
std::string temp_path(const char *ext) {
    static std::atomic<unsigned> counter{0};
    std::error_code ec;
    fs::path dir = fs::temp_directory_path(ec);
    if (ec) dir = "/tmp";
    return (dir / ("zlvo-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ext))
        .string();
}

// Problem name of a file: base name without its extension(s) .mps/.lp(.gz).
std::string name_of_file(const std::string &path) {
    std::string base = fs::path(path).filename().string();
    for (const char *ext : {".gz", ".mps", ".lp"})
        if (ends_with(base, ext) && base.size() > strlen(ext))
            base.erase(base.size() - strlen(ext));
    if (base.size() > ZLVO_MAXPROBNAMELEN) base.resize(ZLVO_MAXPROBNAMELEN);
    return base;
}


// Writes the problem file (MPS, or LP with flag 'l'), its extension section and, with
// nonlinear, the nonlinear lines of the attached nonlinear problem, closed by the end mark.
int write_problem(zo_prob_struct &p, const char *filename, const char *flags, bool nonlinear,
                  std::string &err) {
    const bool lp = strchr(flags, 'l') != nullptr;
    const char *ext = lp ? ".lp" : ".mps";
    std::string path = *filename ? std::string(filename) : default_file(p, ext);
    if (!lp && is_lp_name(path))
        return failf(err, ZLVO_RC_INVALID,
                     "'%s' is named as an LP file: give flag 'l' to write LP, or a name not "
                     "ending in .lp for MPS", path.c_str());
    if (lp && is_mps_name(path))
        return failf(err, ZLVO_RC_INVALID,
                     "'%s' is named as an MPS file: LP (flag 'l') needs another name",
                     path.c_str());
    // Formulas of nonlinear rows have no place in MPS or LP text except the library's own
    // nonlinear lines, which only the nonlinear problem's writer adds.
    if (!nonlinear && p.slp && !p.slp->nl.empty())
        return failf(err, ZLVO_RC_UNSUPPORTED,
                     "the problem has nonlinear formulas, which this writer would leave out: "
                     "write it with the nonlinear problem's writer");
    try {
        // Names every reader takes back; the extension section maps them to the model's.
        const FileNames fn = file_names(p.model, lp);
        std::string text;
        if (lp) {
            const std::string target = temp_path(ext);
            int rc;
            {
                std::unique_ptr<LpEngine> e = make_lp_engine(p);
                rc = e->write_model(p.model, fn.cols, fn.rows, p.name, target, err);
            }
            if (!rc) rc = read_whole_file(target, text, err);
            std::error_code ignore;
            fs::remove(target, ignore);
            if (rc) return err.empty() ? failf(err, rc, "cannot write file '%s'", path.c_str())
                                       : rc;
        } else {
            text = write_mps_text(p.model, fn.rows, fn.cols, p.name);
        }
        const bool hex = strchr(flags, 'x') != nullptr;
        std::string more = write_extensions(p.model, fn, lp, hex);
        if (nonlinear && p.slp) more += nl::write_nl_section(p.model, p.slp->nl, lp);
        if (!more.empty()) text = extension_head_line(more, lp) + text + more +
                                  extension_end_line(more, lp);
        if (int rc = write_problem_file(path, text, err)) return rc;
    } catch (const std::bad_alloc &) {
        return failf(err, ZLVO_RC_NOMEM, "out of memory");
    }
    emit_message(p, kMsgWritten, ZLVO_MSG_INFO,
                 format("Problem '%s' written to '%s'", p.name.c_str(), path.c_str()));
    return ZLVO_OK;
}

}  // namespace
}  // namespace zlvo

using namespace zlvo;

extern "C" {

int ZLVOwriteprob(ZLVOprob prob, const char *filename, const char *flags) {
    ProbCall c(prob, "ZLVOwriteprob", Access::CallOut);
    if (c.rc()) return c.rc();
    if (!filename) return c.fail(ZLVO_RC_INVALID, "NULL file name");
    // 'x': hexadecimal numbers in the extension sections; 'p', 'o': accepted, HiGHS
    // always writes full precision, one entry per line.
    if (int rc = check_flags(c, flags, "lxpo")) return rc;
    std::string err;
    return c.check(write_problem(c.data(), filename, flags, false, err), err);
}

int ZSLPwriteprob(ZSLPprob slp, const char *filename, const char *flags) {
    SlpCall c(slp, "ZSLPwriteprob", Access::CallOut);
    if (c.rc()) return c.rc();
    if (!filename) return c.fail(ZLVO_RC_INVALID, "NULL file name");
    if (!flags) return c.fail(ZLVO_RC_INVALID, "NULL flags");
    // As ZLVOwriteprob; 'g' (the nonlinear parts are always written) is accepted.
    for (const char *f = flags; *f; ++f)
        if (!strchr("lxpog", *f))
            return c.fail(ZLVO_RC_INVALID, "unknown flag '%c' in \"%s\" (allowed: \"lxpog\")", *f,
                          flags);
    std::string err;
    if (int rc = write_problem(*c.prob().target, filename, flags, true, err))
        return c.fail(rc, "%s", err.c_str());
    return ZLVO_OK;
}

int ZLVOreadprob(ZLVOprob prob, const char *filename, const char *flags) {
    ProbCall c(prob, "ZLVOreadprob", Access::CallOut);
    if (c.rc()) return c.rc();
    if (!filename) return c.fail(ZLVO_RC_INVALID, "NULL file name");
    if (int rc = check_flags(c, flags, "lm")) return rc;
    zo_prob_struct &p = c.data();
    const bool force_lp = strchr(flags, 'l') != nullptr, force_mps = strchr(flags, 'm') != nullptr;
    if (force_lp && force_mps)
        return c.fail(ZLVO_RC_INVALID, "flags 'l' and 'm' exclude each other");
    std::string path =
        *filename ? std::string(filename) : default_file(p, force_lp ? ".lp" : ".mps");
    {
        FILE *f = fopen(path.c_str(), "rb");
        if (!f) return c.fail(ZLVO_RC_FILE, "cannot open file '%s'", path.c_str());
        fclose(f);
        std::error_code ec;
        if (fs::is_directory(path, ec))
            return c.fail(ZLVO_RC_FILE, "'%s' is a directory", path.c_str());
    }
    const bool lp = force_lp || (!force_mps && is_lp_name(path));
    Model m;
    nl::NlStore nlstore;
    std::vector<std::string> ufnames;
    bool has_nl = false;
    int nrows = 0, ncols = 0;
    try {
        std::string text, err;
        if (int rc = read_problem_file(path, text, err)) return c.fail(rc, "%s", err.c_str());
        auto bad = [&](int rc) {
            return c.fail(rc, "file '%s' is not a readable %s file: %s", path.c_str(),
                          lp ? "LP" : "MPS", err.c_str());
        };
        if (int rc = check_extension_end(text, lp, err)) return bad(rc);
        if (int rc = lp ? read_lp_text(text, m, err) : read_mps_text(text, m, err))
            return bad(rc);
        if (int rc = read_extensions(text, lp, m, err)) return bad(rc);
        {
            std::istringstream in(text);
            if (int rc = nl::read_nl_lines(in, lp, m, nlstore, ufnames, has_nl, err))
                return bad(rc);
        }
        if (has_nl && !p.slp)
            return c.fail(ZLVO_RC_UNSUPPORTED, "file '%s': the file has nonlinear parts and the "
                          "problem has no nonlinear problem attached", path.c_str());
        nrows = m.nrows(), ncols = m.ncols();
        p.model = m;
        nl::model_replaced(p);
        if (has_nl) {
            p.slp->nl.copy_from(nlstore);
            p.model.set_userfunc_names(std::move(ufnames));
        }
    } catch (const std::bad_alloc &) {
        return c.fail(ZLVO_RC_NOMEM, "out of memory");
    }
    p.name = name_of_file(path);
    p.results = Results();
    p.cutpool.clear();
    emit_message(p, kMsgRead, ZLVO_MSG_INFO,
                 format("Problem '%s' read from '%s': %d rows, %d columns", p.name.c_str(),
                        path.c_str(), nrows, ncols));
    return ZLVO_OK;
}

}  // extern "C"
