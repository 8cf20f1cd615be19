// The minimal tuner behind ZLVOtune and ZLVOtuneprobsetfile, and its method files.
//
// Each setting of the method is tried on top of the problem's own controls; a setting
// qualifies when its solve completes with the same solution status and optimum as the
// first setting's, and the fastest qualifying one wins (the earlier on a tie). The
// problem keeps the winner's controls and, for ZLVOtune, the winner's results.
#include <chrono>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "files/binio.h"
#include "internal.h"

namespace zlvo {
namespace {

constexpr int kMsgTuner = 120;

const TunerMethod &method_of(const zo_prob_struct &p) {
    return p.tuner_method.empty() ? default_tuner_method() : p.tuner_method;
}

struct Trial {
    bool ok = false;
    int solstatus = 0;
    double objval = 0.0, time = 0.0;
};

// One trial's line of the log; a set's total has no single objective.
void report(zo_prob_struct &p, size_t k, const TunerSetting &s, const Trial &t, bool objective) {
    const std::string head =
        format("Tuner: setting %zu (%s)", k + 1, tuner_setting_text(s).c_str());
    emit_message(p, kMsgTuner, ZLVO_MSG_INFO,
                 !t.ok       ? head + " failed"
                 : objective ? head + format(": %.4f s, objective %.10g", t.time, t.objval)
                             : head + format(": %.4f s", t.time));
}

// Index of the winning trial: the fastest of those that agree with the first; -1 when
// the first failed.
int pick(const std::vector<Trial> &trials) {
    if (trials.empty() || !trials[0].ok) return -1;
    int best = 0;
    for (size_t k = 1; k < trials.size(); ++k) {
        const Trial &t = trials[k];
        if (t.ok && t.solstatus == trials[0].solstatus &&
            same_optimum(t.objval, trials[0].objval) && t.time < trials[size_t(best)].time)
            best = int(k);
    }
    return best;
}

// The problem files a set file lists, relative paths taken from the set file's folder.
int read_set_file(const std::string &setfile, std::vector<std::string> &files, std::string &err) {
    std::string text;
    if (int rc = read_whole_file(setfile, text, err)) return rc;
    const std::filesystem::path dir = std::filesystem::path(setfile).parent_path();
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const size_t b = line.find_first_not_of(" \t\r"), e = line.find_last_not_of(" \t\r");
        if (b == std::string::npos || line[b] == '#') continue;
        std::filesystem::path f = line.substr(b, e - b + 1);
        files.push_back((f.is_absolute() ? f : dir / f).string());
    }
    if (files.empty())
        return failf(err, ZLVO_RC_FILE, "set file '%s' lists no problem", setfile.c_str());
    return ZLVO_OK;
}

}  // namespace
}  // namespace zlvo

using namespace zlvo;

extern "C" {

int ZLVOtune(ZLVOprob prob, const char *flags) {
    ProbCall c(prob, "ZLVOtune", Access::CallOut);
    if (c.rc()) return c.rc();
    if (!flags) return c.fail(ZLVO_RC_INVALID, "NULL flags");
    for (const char *s = flags; *s; ++s)
        if (!std::strchr("lgxdpbn", *s))
            return c.fail(ZLVO_RC_INVALID, "unknown flag '%c' in \"%s\"", *s, flags);
    zo_prob_struct &p = c.data();
    const SolveKind kind = std::strchr(flags, 'l')   ? SolveKind::LP
                           : std::strchr(flags, 'g') ? SolveKind::MIP
                                                     : SolveKind::Auto;
    std::string alg;
    for (const char *s = flags; *s; ++s)
        if (std::strchr("dpbn", *s)) alg += *s;
    const TunerMethod method = method_of(p);
    const ParamValues base = p.params;
    std::vector<Trial> trials;
    std::vector<Results> results;
    std::string err;
    for (size_t k = 0; k < method.size(); ++k) {
        p.params = base;
        apply_tuner_setting(p.params, method[k]);
        // Every setting starts cold: no basis of an earlier trial to warm-start from.
        p.results = Results();
        Trial t;
        int ss = 0, sol = 0;
        const auto t0 = std::chrono::steady_clock::now();
        const int rc = p.optimize(kind, alg.c_str(), "bpdn", &ss, &sol, err);
        t.time = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        t.ok = rc == ZLVO_OK && ss == ZLVO_SOLVESTATUS_COMPLETED;
        t.solstatus = sol;
        t.objval = p.results.objval;
        report(p, k, method[k], t, true);
        trials.push_back(t);
        results.push_back(p.results);
        // An interrupted run ends the tuning; the settings tried so far still count.
        if (rc == ZLVO_OK && ss == ZLVO_SOLVESTATUS_STOPPED) break;
    }
    const int best = pick(trials);
    p.params = base;
    if (best < 0) {
        p.results = results.empty() ? Results() : results[0];
        return c.fail(ZLVO_RC_FAIL, "the problem could not be solved with its own controls%s%s",
                      err.empty() ? "" : ": ", err.c_str());
    }
    apply_tuner_setting(p.params, method[size_t(best)]);
    p.results = results[size_t(best)];
    emit_message(p, kMsgTuner, ZLVO_MSG_INFO,
                 format("Tuner: best setting %d (%s)", best + 1,
                        tuner_setting_text(method[size_t(best)]).c_str()));
    return ZLVO_OK;
}

int ZLVOtuneprobsetfile(ZLVOprob prob, const char *setfile, int ifmip, int sense) {
    ProbCall c(prob, "ZLVOtuneprobsetfile", Access::CallOut);
    if (c.rc()) return c.rc();
    if (!setfile) return c.fail(ZLVO_RC_INVALID, "NULL set file name");
    if (ifmip < -1 || ifmip > 1)
        return c.fail(ZLVO_RC_INVALID, "ifmip %d is not -1, 0 or 1", ifmip);
    if (sense < -1 || sense > 1)
        return c.fail(ZLVO_RC_INVALID, "sense %d is not -1, 0 or 1", sense);
    zo_prob_struct &p = c.data();
    std::vector<std::string> files;
    std::string err;
    if (int rc = read_set_file(setfile, files, err)) return c.fail_str(rc, err);
    const TunerMethod method = method_of(p);
    // Per setting: the total time over the set and every problem's optimum.
    std::vector<Trial> totals;
    std::vector<std::vector<Trial>> per;
    for (size_t k = 0; k < method.size(); ++k) {
        Trial total;
        total.ok = true;
        std::vector<Trial> runs;
        for (const std::string &f : files) {
            ZLVOprob q = nullptr;
            if (int rc = ZLVOcreateprob(&q)) return c.fail(rc, "cannot create a problem to tune");
            Trial t;
            if (ZLVOreadprob(q, f.c_str(), "") != 0) {
                char buf[ZLVO_MAXERRORLEN + 1] = {};
                ZLVOgetlasterror(q, buf);
                ZLVOdestroyprob(q);
                return c.fail(ZLVO_RC_FILE, "problem of the set: %s", buf);
            }
            // q is this call's own: its controls are set directly.
            q->params = p.params;
            apply_tuner_setting(q->params, method[k]);
            if (sense != 0) ZLVOchgobjsense(q, sense);
            const int rc = ifmip == 0   ? ZLVOlpoptimize(q, "")
                           : ifmip == 1 ? ZLVOmipoptimize(q, "")
                                        : ZLVOoptimize(q, "", nullptr, nullptr);
            t.ok = rc == 0 && q->results.solvestatus == ZLVO_SOLVESTATUS_COMPLETED;
            t.solstatus = q->results.solstatus;
            t.objval = q->results.objval;
            t.time = q->results.time;
            ZLVOdestroyprob(q);
            total.ok = total.ok && t.ok;
            total.time += t.time;
            runs.push_back(t);
        }
        report(p, k, method[k], total, false);
        totals.push_back(total);
        per.push_back(std::move(runs));
    }
    // A setting qualifies when it agrees with the first on every problem of the set.
    if (totals.empty() || !totals[0].ok)
        return c.fail(ZLVO_RC_FAIL, "the set could not be solved with the problem's own controls");
    size_t best = 0;
    for (size_t k = 1; k < totals.size(); ++k) {
        bool agree = totals[k].ok;
        for (size_t f = 0; agree && f < files.size(); ++f)
            agree = per[k][f].solstatus == per[0][f].solstatus &&
                    same_optimum(per[k][f].objval, per[0][f].objval);
        if (agree && totals[k].time < totals[best].time) best = k;
    }
    apply_tuner_setting(p.params, method[best]);
    emit_message(p, kMsgTuner, ZLVO_MSG_INFO,
                 format("Tuner: best setting %zu (%s) over %zu problems", best + 1,
                        tuner_setting_text(method[best]).c_str(), files.size()));
    return ZLVO_OK;
}

int ZLVOtunerreadmethod(ZLVOprob prob, const char *methodfile) {
    ProbCall c(prob, "ZLVOtunerreadmethod", Access::Pure);
    if (c.rc()) return c.rc();
    if (!methodfile) return c.fail(ZLVO_RC_INVALID, "NULL file name");
    std::string text, err;
    if (int rc = read_whole_file(methodfile, text, err)) return c.fail_str(rc, err);
    TunerMethod m;
    if (int rc = parse_tuner_method(text, m, err))
        return c.fail(rc, "method file '%s', %s", methodfile, err.c_str());
    c.data().tuner_method = std::move(m);
    return ZLVO_OK;
}

int ZLVOtunerwritemethod(ZLVOprob prob, const char *methodfile) {
    ProbCall c(prob, "ZLVOtunerwritemethod", Access::CallOut);
    if (c.rc()) return c.rc();
    if (!methodfile) return c.fail(ZLVO_RC_INVALID, "NULL file name");
    zo_prob_struct &p = c.data();
    const TunerMethod &m = method_of(p);
    if (!std::strcmp(methodfile, "stdout") || !std::strcmp(methodfile, "STDOUT")) {
        for (const TunerSetting &s : m)
            emit_message(p, kMsgTuner, ZLVO_MSG_INFO, tuner_setting_text(s));
        return ZLVO_OK;
    }
    std::string text = "# zelvo tuner method: one control setting per line\n", err;
    for (const TunerSetting &s : m) text += tuner_setting_text(s) + "\n";
    if (int rc = write_whole_file(methodfile, text, err)) return c.fail_str(rc, err);
    return ZLVO_OK;
}

}  // extern "C"
