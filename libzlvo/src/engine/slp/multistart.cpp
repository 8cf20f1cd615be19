// Pool entries of multistart (see multistart.h); the runs are in slp_driver.cpp.
#include "engine/slp/multistart.h"

#include <cmath>

#include "internal.h"
#include "model.h"
#include "params.h"

namespace zlvo {

// Checking and building go together: each value is tested just before it is copied into a local
// job, and the first bad one returns with its reason in err. The arrays are copied, so the entry
// does not depend on them afterwards; only the data pointer is kept as given.
int ms_make_job(const Model &m, const char *description, int preset, int maxjobs, int ncols,
                const int *colind, const double *initial, int nint, const int *intids,
                const int *intvals, int ndbl, const int *dblids, const double *dblvals,
                void *data, MsJob &job, std::string &err) {
    if (preset != 0 && preset != kPresetRandom && preset != kPresetRandomControls &&
        preset != kPresetPerturb)
        return failf(err, ZLVO_RC_INVALID, "unknown preset %d (presets are 1, 2 and 3)", preset);
    // A preset with 0 jobs passes.
    if (preset != 0 && maxjobs < 0)
        return failf(err, ZLVO_RC_INVALID, "negative number of jobs %d", maxjobs);
    if (ncols < 0 || nint < 0 || ndbl < 0)
        return failf(err, ZLVO_RC_INVALID, "negative count");
    if (ncols > 0 && !initial) return failf(err, ZLVO_RC_INVALID, "NULL initial values");
    // A NULL array is accepted as long as its count is 0.
    if ((nint > 0 && (!intids || !intvals)) || (ndbl > 0 && (!dblids || !dblvals)))
        return failf(err, ZLVO_RC_INVALID, "NULL control array");
    MsJob j;
    j.description = description ? description : "";
    j.preset = preset;
    j.maxjobs = maxjobs;
    j.data = data;
    for (int k = 0; k < ncols; ++k) {
        // With colind {4, 2}, initial[0] belongs to column 4 and initial[1] to column 2; with
        // colind null, to columns 0 and 1. A repeated column is kept twice, in the order given.
        const int c = colind ? colind[k] : k;
        if (c < 0 || c >= m.ncols())
            return failf(err, ZLVO_RC_RANGE, "column %d out of range 0..%d", c, m.ncols() - 1);
        // NaN means "no initial value" in NlpData::start, so it cannot be one here; infinities
        // pass this test.
        if (std::isnan(initial[k]))
            return failf(err, ZLVO_RC_INVALID, "initial value %d is NaN", k);
        j.cols.push_back(c);
        j.vals.push_back(initial[k]);
    }
    for (int k = 0; k < nint; ++k) {
        const ParamDef *d = param_def(intids[k]);
        // The null test must come first, since an unknown id gives no definition to read.
        if (!d || !d->control || d->type != PType::Int)
            return failf(err, ZLVO_RC_INVALID, "%d is not an integer control", intids[k]);
        std::string why;
        if (!param_int_ok(*d, intvals[k], why))
            return failf(err, ZLVO_RC_INVALID, "%s", why.c_str());
        j.ictl.push_back({intids[k], intvals[k]});
    }
    for (int k = 0; k < ndbl; ++k) {
        const ParamDef *d = param_def(dblids[k]);
        if (!d || !d->control || d->type != PType::Dbl)
            return failf(err, ZLVO_RC_INVALID, "%d is not a double control", dblids[k]);
        std::string why;
        if (!param_dbl_ok(*d, dblvals[k], why))
            return failf(err, ZLVO_RC_INVALID, "%s", why.c_str());
        j.dctl.push_back({dblids[k], dblvals[k]});
    }
    // Nothing can be rejected from here on, so this is the one place where the caller's job
    // changes.
    job = std::move(j);
    return ZLVO_OK;
}

}  // namespace zlvo
