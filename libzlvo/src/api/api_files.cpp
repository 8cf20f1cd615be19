// Problem files. MPS files are read and written by the library itself (files/mps.h); LP
// files are written by HiGHS, through a temporary file with the extension HiGHS goes by,
// and read by the library itself (files/lp.h). Files are read line by line in bounded
// memory (files/line_reader.h), compressed ones unpacked as they are read.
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
#include "files/line_reader.h"
#include "files/line_source.h"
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

// Problem name of a file: base name without its extension(s) .mps/.lp(.gz).
std::string name_of_file(const std::string &path) {
    std::string base = fs::path(path).filename().string();
    for (const char *ext : {".gz", ".mps", ".lp"})
        if (ends_with(base, ext) && base.size() > strlen(ext))
            base.erase(base.size() - strlen(ext));
    if (base.size() > ZLVO_MAXPROBNAMELEN) base.resize(ZLVO_MAXPROBNAMELEN);
    return base;
}


// The lines of a problem file on their way to the format's reader: each passes the check of
// the extension lines' end mark, and the extension lines are kept for after the model.
// After an end-mark error the reader sees the file end; that error is told before the
// reader's own.
class TappedLines final : public LineSource {
  public:
    TappedLines(FileLines &in, ExtensionEndCheck &ends, const std::string &tag, KeptLines &kept)
        : in_(in), ends_(ends), tag_(tag), kept_(kept) {}

    int next(std::string &line, std::string &err) override {
        if (end_rc_) return 0;
        if (!in_.next(line)) return in_.failed() ? in_.error(err) : 0;
        const long no = in_.number();
        if (int rc = ends_.line(no, line, end_err_)) {
            end_rc_ = rc;
            return 0;
        }
        if (line.compare(0, tag_.size(), tag_) == 0) kept_.add(no, line);
        return 1;
    }
    long line_number() const override { return in_.number(); }

    // Takes what the reader left through the same checks: 0, or the file's read error.
    int drain(std::string &err) {
        std::string line;
        int rc;
        while ((rc = next(line, err)) == 1) {
        }
        return rc;
    }
    int end_error() const { return end_rc_; }
    const std::string &end_message() const { return end_err_; }

  private:
    FileLines &in_;
    ExtensionEndCheck &ends_;
    const std::string &tag_;
    KeptLines &kept_;
    int end_rc_ = 0;
    std::string end_err_;
};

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
    KeptLines tagged;
    try {
        std::string err;
        auto bad = [&](int rc) {
            return c.fail(rc, "file '%s' is not a readable %s file: %s", path.c_str(),
                          lp ? "LP" : "MPS", err.c_str());
        };
        // One pass over the file's lines, each held only while it is read: the format's
        // reader takes them, the end mark of the extension lines is checked, and the
        // extension lines are kept for after the model.
        const std::string tag = std::string(lp ? "\\" : "*") + " ZLVO";
        FileLines in(lp ? kMaxLongLine : kMaxLine);
        in.allow_long(tag, kMaxLongLine);
        in.skip_empty_lines();
        if (int rc = in.open(path, err)) return c.fail(rc, "%s", err.c_str());
        ExtensionEndCheck ends(lp);
        // Every line passes the end-mark check and the keeping of extension lines on its way
        // to the format's reader.
        TappedLines lines(in, ends, tag, tagged);
        MpsText mps;
        // The format reader's first error; a damaged end mark of the extension lines (a
        // file cut short) is told before it.
        int first_rc = ZLVO_OK;
        std::string first_err;
        if (lp) {
            first_rc = read_lp(lines, m, first_err);
        } else {
            for (std::string line; !first_rc && lines.next(line, err) == 1;)
                if (!line.empty())  // "\r" alone: nothing for the reader
                    first_rc = mps.line(lines.line_number(), line, first_err);
        }
        // The rest of the file still passes the end-mark check: a reader that stopped early
        // may have stopped at a file cut short.
        if (int rc = lines.drain(err)) return c.fail(rc, "%s", err.c_str());
        if (lines.end_error()) {
            err = lines.end_message();
            return bad(lines.end_error());
        }
        if (int rc = ends.finish(err)) return bad(rc);
        if (first_rc == ZLVO_RC_NOMEM) throw std::bad_alloc();
        if (first_rc) {
            err = first_err;
            return bad(first_rc);
        }
        if (!lp) {
            if (int rc = mps.finish(in.number(), m, err)) return bad(rc);
        }
        if (int rc = read_extensions(tagged, lp, m, err)) return bad(rc);
        if (int rc = nl::read_nl_lines(tagged, lp, m, nlstore, ufnames, has_nl, err))
            return bad(rc);
        if (has_nl && !p.slp)
            return c.fail(ZLVO_RC_UNSUPPORTED, "file '%s': the file has nonlinear parts and the "
                          "problem has no nonlinear problem attached", path.c_str());
        nrows = m.nrows(), ncols = m.ncols();
        nl::install_read_model(p, std::move(m), nlstore, std::move(ufnames), has_nl);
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
