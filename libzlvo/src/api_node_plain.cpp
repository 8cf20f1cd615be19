// The plain forms of the node-context cut functions, the branching-entity functions and
// strong branching with a callback: each passes its arrays on to the array-size form with the
// lengths its counts imply (one entry per cut, bound, row or candidate; a start one more for
// cuts; capacities as given). Those forms record failures under the plain function's name.
#include <algorithm>

#include "internal.h"

namespace {

// Length of an array the counts of a plain call imply: 0 when the array is absent.
int64_t implied(const void *arr, int64_t n) {
    return arr ? std::max<int64_t>(n, 0) : 0;
}

// The array-size forms take their inputs as non-const pointers; they only read them.
template <class T>
T *in(const T *p) {
    return const_cast<T *>(p);
}

}  // namespace

extern "C" {

int ZLVOaddcuts64(ZLVOprob prob, int ncuts, const int *cuttype, const char *rowtype,
                  const double *rhs, const int64_t *start, const int *colind,
                  const double *cutcoef) {
    // start holds ncuts + 1 offsets; the last one is the number of coefficients.
    const int64_t nnz = start && ncuts > 0 ? start[ncuts] : 0;
    return ZLVOaddcuts64_witharraysizes(prob, ncuts, in(cuttype), implied(cuttype, ncuts),
                                        in(rowtype), implied(rowtype, ncuts), in(rhs),
                                        implied(rhs, ncuts), in(start),
                                        start ? implied(start, ncuts) + 1 : 0, in(colind),
                                        implied(colind, nnz), in(cutcoef), implied(cutcoef, nnz));
}

int ZLVOloadcuts(ZLVOprob prob, int cuttype, int interp, int ncuts, PoolCut *const *cuts) {
    return ZLVOloadcuts_witharraysizes(prob, cuttype, interp, ncuts, in(cuts),
                                       implied(cuts, ncuts));
}

int ZLVOdelcuts(ZLVOprob prob, int basis, int cuttype, int interp, double delta, int ncuts,
                PoolCut *const *cuts) {
    return ZLVOdelcuts_witharraysizes(prob, basis, cuttype, interp, delta, ncuts, in(cuts),
                                      implied(cuts, ncuts));
}

int ZLVOgetcutlist(ZLVOprob prob, int cuttype, int interp, int *ncuts, int maxcuts,
                   PoolCut **cuts) {
    return ZLVOgetcutlist_witharraysizes(prob, cuttype, interp, ncuts, maxcuts, cuts,
                                         implied(cuts, maxcuts));
}

int ZLVO_bo_addbounds(zo_user_branch_entity_s *bo, int branch, int n, const char *bndtype,
                      const int *colind, const double *bndval) {
    return ZLVO_bo_addbounds_witharraysizes(bo, branch, n, in(bndtype), implied(bndtype, n),
                                            in(colind), implied(colind, n), in(bndval),
                                            implied(bndval, n));
}

int ZLVO_bo_getbounds(zo_user_branch_entity_s *bo, int branch, int *n, int maxbounds,
                      char *bndtype, int *colind, double *bndval) {
    return ZLVO_bo_getbounds_witharraysizes(bo, branch, n, maxbounds, bndtype,
                                            implied(bndtype, maxbounds), colind,
                                            implied(colind, maxbounds), bndval,
                                            implied(bndval, maxbounds));
}

// start holds one offset per row; the last row ends at ncoefs.
int ZLVO_bo_addrows(zo_user_branch_entity_s *bo, int branch, int nrows, int ncoefs,
                    const char *rowtype, const double *rhs, const int *start, const int *colind,
                    const double *rowcoef) {
    return ZLVO_bo_addrows_witharraysizes(bo, branch, nrows, ncoefs, in(rowtype),
                                          implied(rowtype, nrows), in(rhs), implied(rhs, nrows),
                                          in(start), implied(start, nrows), in(colind),
                                          implied(colind, ncoefs), in(rowcoef),
                                          implied(rowcoef, ncoefs));
}

int ZLVO_bo_getrows(zo_user_branch_entity_s *bo, int branch, int *nrows, int maxrows, int *ncoefs,
                    int maxcoefs, char *rowtype, double *rhs, int *start, int *colind,
                    double *rowcoef) {
    return ZLVO_bo_getrows_witharraysizes(bo, branch, nrows, maxrows, ncoefs, maxcoefs, rowtype,
                                          implied(rowtype, maxrows), rhs, implied(rhs, maxrows),
                                          start, implied(start, maxrows), colind,
                                          implied(colind, maxcoefs), rowcoef,
                                          implied(rowcoef, maxcoefs));
}

int ZLVO_bo_addcuts(zo_user_branch_entity_s *bo, int branch, int n, PoolCut *const *cuts) {
    return ZLVO_bo_addcuts_witharraysizes(bo, branch, n, in(cuts), implied(cuts, n));
}

int ZLVOstrongbranchcb(ZLVOprob prob, int nbnds, const int *colind, const char *bndtype,
                       const double *bndval, int iterlim, double *objval, int *status,
                       int (*cb)(ZLVOprob cbprob, void *entry, int branch), void *entry) {
    return ZLVOstrongbranchcb_witharraysizes(
        prob, nbnds, in(colind), implied(colind, nbnds), in(bndtype), implied(bndtype, nbnds),
        in(bndval), implied(bndval, nbnds), iterlim, objval, implied(objval, nbnds), status,
        implied(status, nbnds), cb, entry);
}

}  // extern "C"
