// The problem's model-level members behind the C API: loading, copying and naming.
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "internal.h"
#include "nonlinear/nl_hooks.h"

using namespace zlvo;

namespace {

// Message numbers (for ZLVOsetmessagestatus).
constexpr int kMsgLoaded = 101;

}  // namespace

// Everything is built in a separate Model and moved in only after the last check, so a refused
// load changes nothing but err. The caller must hold the slot and must not hold data_mu, which is
// locked here for the swap.
int zo_prob_struct::load(const char *probname, int ncols, int nrows, const char *rowtype,
                         const double *rhs, const double *rng, const double *objcoef,
                         const int64_t *start, const int *collen, const int *rowind,
                         const double *rowcoef, const double *lb, const double *ub,
                         std::string &err,
                         const std::function<int(Model &, std::string &)> &extra) {
    std::string newname = probname ? probname : "";
    if (newname.size() > ZLVO_MAXPROBNAMELEN)
        return failf(err, ZLVO_RC_INVALID, "problem name of %zu bytes is longer than %d bytes",
                     newname.size(), ZLVO_MAXPROBNAMELEN);
    if (ncols < 0 || nrows < 0) return failf(err, ZLVO_RC_INVALID, "negative column or row count");
    bool checked = env_checked();
    Model m;
    int64_t nnz = 0;
    try {
        // Column-wise input -> row-wise triplets.
        std::vector<std::pair<int, std::pair<int, double>>> trip;
        // A null start means a model without coefficients, whatever the other arrays hold.
        if (start && ncols > 0) {
            for (int j = 0; j < ncols; ++j) {
                int64_t b = start[j];
                // With collen the columns may leave gaps: start {0, 4} and collen {2, 1} read
                // entries 0 and 1 for column 0 and entry 4 for column 1. Without it a column ends
                // where the next begins, so start needs ncols + 1 entries.
                int64_t e = collen ? b + collen[j] : start[j + 1];
                if (b < 0 || e < b)
                    return failf(err, ZLVO_RC_INVALID, "invalid start/length of column %d", j);
                if (e > b && (!rowind || !rowcoef))
                    return failf(err, ZLVO_RC_INVALID,
                                 "coefficients given without row index/value arrays");
                for (int64_t k = b; k < e; ++k) trip.push_back({rowind[k], {j, rowcoef[k]}});
            }
        }
        for (const auto &t : trip)
            if (t.first < 0 || t.first >= nrows)
                return failf(err, ZLVO_RC_RANGE, "row index %d of column %d out of range 0..%d",
                             t.first, t.second.first, nrows - 1);
        // The triplets were gathered column by column, and the stable sort keeps that order, so
        // columns ascend within each row.
        std::stable_sort(trip.begin(), trip.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        nnz = int64_t(trip.size());
        // Counts are stored one place further on and then summed into row starts. For three rows
        // with entries in rows 0, 0 and 2, the counts 0, 2, 0, 1 become 0, 2, 2, 3, which leaves
        // row 1 empty.
        std::vector<int64_t> rs(size_t(nrows) + 1, 0);
        std::vector<int> ci(trip.size());
        std::vector<double> cv(trip.size());
        for (size_t k = 0; k < trip.size(); ++k) {
            ++rs[size_t(trip[k].first) + 1];
            ci[k] = trip[k].second.first;
            cv[k] = trip[k].second.second;
        }
        for (int r = 0; r < nrows; ++r) rs[size_t(r) + 1] += rs[size_t(r)];
        // Columns go in first and without coefficients, so that the column indices in ci exist
        // when the rows bring the coefficients.
        int rc = m.add_cols(ncols, 0, objcoef, nullptr, nullptr, nullptr, lb, ub, checked, err);
        if (!rc)
            rc = m.add_rows(nrows, nnz, rowtype, rhs, rng, rs.data(), ci.data(), cv.data(), checked,
                            err);
        // The loaders' quadratic and MIP parts go into the new model before it replaces the
        // old one, so that a refused part leaves the old model intact.
        if (!rc && extra) rc = extra(m, err);
        if (rc) return rc;
    } catch (const std::bad_alloc &) {
        return failf(err, ZLVO_RC_NOMEM, "out of memory");
    }
    {
        // Name reads answer while the slot is held: the model is swapped under their lock.
        std::lock_guard<std::mutex> swap(data_mu);
        // The objective sense survives a load; it must be copied before the move overwrites the
        // old model.
        m.sense = model.sense;
        model = std::move(m);
        nl::model_replaced(*this);
        name = newname;
    }
    // A fresh Results also drops the basis and the scalars that invalidate() would keep, since
    // none of them fit the new model.
    results = Results();
    cutpool.clear();
    // The slot is held and no lock: the message may run handlers.
    emit_message(*this, kMsgLoaded, ZLVO_MSG_INFO,
                 format("Problem '%s' loaded: %d rows, %d columns, %lld coefficients", name.c_str(),
                        nrows, ncols, (long long)nnz));
    return ZLVO_OK;
}

// Takes no lock and does not check the name's length, so the caller must own the problem and pass
// a name that is already valid.
void zo_prob_struct::take_copy(Model &&m, const std::string &probname) {
    model = std::move(m);
    nl::model_replaced(*this);
    name = probname;
    results = Results();
    cutpool.clear();
}

int zo_prob_struct::set_name(const char *newname, std::string &err) {
    if (!newname) return failf(err, ZLVO_RC_INVALID, "NULL name");
    size_t n = strlen(newname);
    // The terminating zero is not counted, and a name of exactly ZLVO_MAXPROBNAMELEN bytes is
    // accepted.
    if (n > ZLVO_MAXPROBNAMELEN)
        return failf(err, ZLVO_RC_INVALID, "name of %zu bytes is longer than %d bytes", n,
                     ZLVO_MAXPROBNAMELEN);
    name = newname;
    return ZLVO_OK;
}
