// Translation between the model store and HiGHS's model form.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/highs/highs_model.h"
#include "interfaces/highs_c_api.h"
#include "text_format.h"

namespace zlvo {
namespace {

// HiGHS takes the platform's infinity as "no bound", so to_highs turns the store's large finite
// limits into this value.
constexpr double kHInf = HUGE_VAL;

// Values at or beyond plus or minus ZLVO_INFINITY become true infinities, and everything between
// passes unchanged.
double to_highs(double v) {
    if (v >= ZLVO_INFINITY) return kHInf;
    if (v <= -ZLVO_INFINITY) return -kHInf;
    return v;
}

}  // namespace

bool HModel::has_entities() const {
    for (int t : integrality)
        if (t != kHighsVarTypeContinuous) return true;
    return false;
}

// Checks run in a fixed order and stop at the first hit, so err describes one construct even when
// several are present. On success err is left as it was.
int check_supported(const Model &m, bool relax, std::string &err) {
    const char *later = "is not supported by this build of libzlvo";
    // The first row with a quadratic part or an indicator.
    const int qrow = m.rowq.empty() ? m.nrows() : m.rowq.begin()->first;
    // nrows() stands for "none" here, as it is one past the last row. With the first quadratic row
    // at 5 and the first indicator at 2, the test below fails and row 2 is reported; on a tie the
    // quadratic part is named.
    const int irow = m.inds.empty() ? m.nrows() : m.inds.begin()->first;
    if (qrow < m.nrows() && qrow <= irow) {
        err = format("row %d (%s) has a quadratic part: quadratic constraints %s", qrow,
                     m.name_of(kNameRows, qrow).c_str(), later);
        return ZLVO_RC_UNSUPPORTED;
    }
    if (irow < m.nrows()) {
        err = format("row %d (%s) is an indicator constraint: indicator constraints %s", irow,
                     m.name_of(kNameRows, irow).c_str(), later);
        return ZLVO_RC_UNSUPPORTED;
    }
    if (m.npwl() > 0) {
        err = format("the problem has %d piecewise-linear constraints: PWL constraints %s",
                     m.npwl(), later);
        return ZLVO_RC_UNSUPPORTED;
    }
    if (m.ngencons() > 0) {
        err = format("the problem has %d general constraints: general constraints %s", m.ngencons(),
                     later);
        return ZLVO_RC_UNSUPPORTED;
    }
    // A relaxation needs no column or set checks, because build_hmodel then treats each column as
    // continuous.
    if (relax) return ZLVO_OK;
    if (m.nsets() > 0) {
        err = format("the problem has %d SOS sets: special ordered sets %s", m.nsets(), later);
        return ZLVO_RC_UNSUPPORTED;
    }
    bool entities = false;
    for (int j = 0; j < m.ncols(); ++j) {
        char t = m.ctype[size_t(j)];
        if (t == 'P') {
            err = format("column %d (%s) is partially integer: partially integer columns %s", j,
                         m.name_of(kNameCols, j).c_str(), later);
            return ZLVO_RC_UNSUPPORTED;
        }
        // build_hmodel replaces a lower bound of zero or less by a positive limit. With lb -5 and
        // limit 2 that would lose the range from -5 up to 0, so the column is refused. With a
        // limit of zero or less the bound is kept and the column passes.
        if ((t == 'S' || t == 'R') && m.lb[size_t(j)] < 0 && m.limit[size_t(j)] > 0) {
            err = format("semi-continuous column %d (%s) has a negative lower bound %g", j,
                         m.name_of(kNameCols, j).c_str(), m.lb[size_t(j)]);
            return ZLVO_RC_UNSUPPORTED;
        }
        entities = entities || t != 'C';
    }
    if (entities && !m.qobj.empty()) {
        err = format("the problem has a quadratic objective and %d MIP entities: MIQP %s",
                     m.nmipents(), later);
        return ZLVO_RC_UNSUPPORTED;
    }
    return ZLVO_OK;
}

// h may be reused, as its vectors are resized or cleared first. Afterwards costp, aidx and aval
// may point into m, into cost or into h's own vectors, so those must stay alive and unchanged
// until pass_hmodel has run.
void build_hmodel(const Model &m, bool relax, HModel &h, const std::vector<double> *cost) {
    const int n = m.ncols(), nr = m.nrows();
    h.ncol = n;
    h.nrow = nr;
    h.sense = m.sense;
    h.offset = m.objs[0].constant;
    if (cost) {
        h.costp = cost->data();
    } else if (m.objs[0].coef.size() >= size_t(n)) {
        h.costp = m.objs[0].coef.data();  // read in place, like the matrix
    } else {
        // HiGHS reads one cost per column, so a short list is copied and padded: 3 coefficients
        // for 5 columns get two zeros.
        h.cost = m.objs[0].coef;
        h.cost.resize(size_t(n), 0.0);
        h.costp = h.cost.data();
    }
    h.integrality.clear();
    // Infinite bounds go as HiGHS's infinity: HiGHS would log each 1e20 it meets.
    h.lower.resize(size_t(n)), h.upper.resize(size_t(n));
    std::vector<int> integ;  // made at the first integer column
    for (int j = 0; j < n; ++j) {
        size_t k = size_t(j);
        // The array must exist before the switch writes integ[k]. In a relaxation t is 'C', so
        // nothing is written and it stays empty.
        if (!relax && m.ctype[k] != 'C' && integ.empty())
            integ.assign(size_t(n), kHighsVarTypeContinuous);
        double lo = m.lb[k], up = m.ub[k];
        char t = relax ? 'C' : m.ctype[k];
        switch (t) {
            case 'B':
            case 'I':
                integ[k] = kHighsVarTypeInteger;
                break;
            case 'S':
            case 'R': {
                // x = 0 or limit <= x <= ub. A positive lower bound excludes 0 anyway.
                bool integer = t == 'R';
                double lim = m.limit[k];
                if (lo > 0) {
                    // With lb 2 and limit 5 the column becomes an ordinary one starting at 5.
                    lo = std::max(lo, lim);
                    integ[k] = integer ? kHighsVarTypeInteger : kHighsVarTypeContinuous;
                } else if (lim > 0) {
                    // For the semi types HiGHS reads the lower bound as the threshold and still
                    // allows 0: lb 0, limit 3, ub 10 gives 0 or 3 to 10.
                    lo = lim;
                    integ[k] = integer ? kHighsVarTypeSemiInteger : kHighsVarTypeSemiContinuous;
                } else {
                    integ[k] = integer ? kHighsVarTypeInteger : kHighsVarTypeContinuous;
                }
                break;
            }
            default:
                break;
        }
        h.lower[k] = to_highs(lo), h.upper[k] = to_highs(up);
    }
    if (std::any_of(integ.begin(), integ.end(), [](int t) { return t != kHighsVarTypeContinuous; }))
        h.integrality = std::move(integ);

    h.rlower.resize(size_t(nr));
    h.rupper.resize(size_t(nr));
    // No closing entry is needed, since the last row ends at the nonzero count passed with the
    // matrix.
    h.astart.resize(size_t(nr));
    // A store without holes is the row-wise matrix already: HiGHS reads it where it is.
    const bool packed = m.rowlin.packed();
    const int64_t *starts = m.rowlin.starts();
    h.aindex.clear();
    h.avalue.clear();
    if (!packed) {
        h.aindex.reserve(size_t(m.nnz()));
        h.avalue.reserve(size_t(m.nnz()));
    }
    for (int r = 0; r < nr; ++r) {
        size_t k = size_t(r);
        double b = m.rhs[k];
        // A row type not matched below stays free on both sides.
        double lo = -kHInf, up = kHInf;
        switch (m.rtype[k]) {
            case 'L':
                up = to_highs(b);
                break;
            case 'G':
                lo = to_highs(b);
                break;
            case 'E':
                lo = up = to_highs(b);
                break;
            case 'R':
                // The right-hand side is the upper end and rng the width: rhs 10 with rng 4 gives
                // 6 to 10.
                up = to_highs(b);
                lo = to_highs(b - m.rng[k]);
                break;
            default:
                break;
        }
        h.rlower[k] = lo;
        h.rupper[k] = up;
        if (packed) {
            h.astart[k] = int(starts[k]);
            continue;
        }
        // Taken before the row is appended, so an empty row shares its start with the next: rows
        // of 2, 0 and 3 entries start at 0, 2 and 2.
        h.astart[k] = int(h.aindex.size());
        const RowView v = m.rowlin[k];
        h.aindex.insert(h.aindex.end(), v.idx.begin(), v.idx.end());
        h.avalue.insert(h.avalue.end(), v.val.begin(), v.val.end());
    }
    h.nnz = size_t(m.nnz());
    // Pointers are taken only after the last insert, since a growing vector may move its data.
    h.aidx = packed ? m.rowlin.index_data() : h.aindex.data();
    h.aval = packed ? m.rowlin.value_data() : h.avalue.data();

    // Pairs (i <= j) sorted by i then j: column i of the lower triangle, rows j >= i.
    h.qstart.clear();
    // An empty qindex is what tells pass_hmodel there is no Hessian, so entries from an earlier
    // build must go.
    h.qindex.clear();
    h.qvalue.clear();
    if (!m.qobj.empty()) {
        h.qstart.assign(size_t(n), 0);
        h.qindex.reserve(m.qobj.size());
        h.qvalue.reserve(m.qobj.size());
        // col is the next column without a start. For n = 4 and pairs (0,0), (0,2), (2,2), qstart
        // becomes 0, 2, 2, 3: columns without entries get the current size, and the last loop
        // fills the tail.
        int col = 0;
        for (const auto &e : m.qobj) {
            while (col <= e.first.first) h.qstart[size_t(col++)] = int(h.qindex.size());
            h.qindex.push_back(e.first.second);
            h.qvalue.push_back(e.second);
        }
        while (col < n) h.qstart[size_t(col++)] = int(h.qindex.size());
    }
}

int pass_hmodel(void *highs, const HModel &h, std::string &err) {
    // A null pointer makes HiGHS treat the columns as continuous.
    const int *integ = h.integrality.empty() ? nullptr : h.integrality.data();
    const bool q = !h.qindex.empty();
    int st = Highs_passModel(
        highs, h.ncol, h.nrow, int(h.nnz), q ? int(h.qindex.size()) : 0,
        kHighsMatrixFormatRowwise, kHighsHessianFormatTriangular,
        h.sense == 1 ? kHighsObjSenseMinimize : kHighsObjSenseMaximize, h.offset, h.costp,
        h.lower.data(), h.upper.data(), h.rlower.data(), h.rupper.data(), h.astart.data(),
        h.aidx, h.aval, q ? h.qstart.data() : nullptr,
        q ? h.qindex.data() : nullptr, q ? h.qvalue.data() : nullptr, integ);
    // Only an error counts as refusal; a warning status still returns ZLVO_OK.
    if (st == kHighsStatusError) {
        err = "HiGHS refused the model";
        return ZLVO_RC_UNSUPPORTED;
    }
    return ZLVO_OK;
}

}  // namespace zlvo
