// The minimal tuner: the problem is solved with each of a fixed list of control settings;
// the fastest setting that reaches the same outcome as the problem's own controls (same
// solution status, objective within a relative 1e-6) is kept on the problem, and the
// table of runs is printed as messages. The last solve is a run with the kept setting, so
// the problem's solution and controls agree afterwards.
#include <chrono>
#include <cmath>
#include <cstring>

#include "analysis/analysis.h"

namespace zlvo {
namespace {

// Values of control defaultalg and presolve.
constexpr int64_t kAlgDual = 0, kAlgPrimal = 1, kAlgBarrier = 2, kPresolveOff = 0;
// Message number of the tuner's table.
constexpr int kMsgTune = 140;
// Relative agreement of objective values that counts as the same optimum.
constexpr double kSameObjective = 1e-6;

struct Setting {
    const char *label;
    int control;  // 0: the problem's own controls
    int64_t value;
    bool algorithm;  // a choice of LP algorithm (left out when the flags fix one)
};

const Setting kSettings[] = {{"own controls", 0, 0, false},
                             {"defaultalg=dual", ZLVO_DEFAULTALG, kAlgDual, true},
                             {"defaultalg=primal", ZLVO_DEFAULTALG, kAlgPrimal, true},
                             {"defaultalg=barrier", ZLVO_DEFAULTALG, kAlgBarrier, true},
                             {"presolve=off", ZLVO_PRESOLVE, kPresolveOff, false}};

struct RunResult {
    bool ok = false;
    int solstatus = 0;
    double objval = 0.0, seconds = 0.0;
};

}  // namespace

int tune(zo_prob_struct &p, const char *flags, std::string &err) {
    if (!flags) return failf(err, ZLVO_RC_INVALID, "NULL flags");
    SolveKind kind = SolveKind::Auto;
    std::string solveflags;
    for (const char *s = flags; *s; ++s) {
        switch (*s) {
            case 'l':
                kind = SolveKind::LP;
                break;
            case 'g':
                kind = SolveKind::MIP;
                break;
            case 'x':
                break;
            case 'd':
            case 'p':
            case 'b':
            case 'n':
                solveflags += *s;
                break;
            default:
                return failf(err, ZLVO_RC_INVALID,
                             "unknown flag '%c' in \"%s\" (allowed: \"lgxdpbn\")", *s, flags);
        }
    }
    if (strchr(flags, 'l') && strchr(flags, 'g'))
        return failf(err, ZLVO_RC_INVALID, "flags 'l' and 'g' exclude each other");
    const char *allowed = "bpdn";
    const ParamValues own = p.params;
    auto run = [&](const Setting &s, RunResult &r) -> int {
        p.params = own;
        if (s.control) p.params.ival[size_t(param_index(s.control))] = s.value;
        const auto t0 = std::chrono::steady_clock::now();
        int solvestatus = 0, solstatus = 0;
        if (int rc = p.optimize(kind, solveflags.c_str(), allowed, &solvestatus, &solstatus, err))
            return rc;
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        r.ok = solvestatus == ZLVO_SOLVESTATUS_COMPLETED;
        r.solstatus = solstatus;
        r.objval = p.results.objval;
        return ZLVO_OK;
    };
    std::vector<RunResult> results;
    size_t best = 0;
    for (const Setting &s : kSettings) {
        RunResult r;
        if (s.algorithm && !solveflags.empty()) {
            results.push_back(r);
            continue;
        }
        if (int rc = run(s, r)) {
            p.params = own;
            return rc;
        }
        const RunResult &base = results.empty() ? r : results[0];
        const bool same =
            r.ok && r.solstatus == base.solstatus &&
            std::fabs(r.objval - base.objval) <= kSameObjective * (1.0 + std::fabs(base.objval));
        results.push_back(r);
        if (same && r.seconds < results[best].seconds) best = results.size() - 1;
        if (p.results.solvestatus == ZLVO_SOLVESTATUS_STOPPED) break;  // interrupted or limited
    }
    emit_message(p, kMsgTune, ZLVO_MSG_INFO, "Tuner: setting, time (s), objective");
    for (size_t k = 0; k < results.size(); ++k) {
        const Setting &s = kSettings[k];
        const RunResult &r = results[k];
        if (r.seconds == 0.0 && !r.ok) continue;
        emit_message(p, kMsgTune, ZLVO_MSG_INFO,
                     format("  %-20s %10.4f %18.10g%s", s.label, r.seconds, r.objval,
                            k == best ? "  (kept)" : ""));
    }
    RunResult last;
    if (int rc = run(kSettings[best], last)) {
        p.params = own;
        return rc;
    }
    return ZLVO_OK;
}

}  // namespace zlvo
