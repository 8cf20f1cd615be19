// The six sort kernels: one generic sort instantiated per key and companion kind, each call with
// its own swap buffer of kSwapSize entries per array on its stack.
#include "sort/sort.h"

#include "sort/sort_rotate.h"

using zpy_sort::Arrays;
using zpy_sort::kSwapSize;
using zpy_sort::sortArrays;

void zpy_Sort_Int_Dbl(int *keys, double *values, uint64_t n) {
    using A = Arrays<int, double, false>;
    int swapKeys[kSwapSize];
    double swapValues[kSwapSize];
    sortArrays(A{keys, nullptr, values}, A{swapKeys, nullptr, swapValues}, n);
}

// Variable keys are sorted by the numbers in their records. Once the records of an array no
// longer fit the cache, the merges ask for them ahead of use.
constexpr uint64_t kPrefetchFrom = 1 << 14;

template <class V, bool Pair>
static void sortVariables(var_s **keys1, var_s **keys2, V *values, uint64_t n) {
    var_s *swapKeys1[kSwapSize], *swapKeys2[Pair ? kSwapSize : 1];
    V swapValues[kSwapSize];
    if (n < kPrefetchFrom) {
        using A = Arrays<var_s *, V, Pair, false>;
        sortArrays(A{keys1, keys2, values}, A{swapKeys1, Pair ? swapKeys2 : nullptr, swapValues},
                   n);
    } else {
        using A = Arrays<var_s *, V, Pair, true>;
        sortArrays(A{keys1, keys2, values}, A{swapKeys1, Pair ? swapKeys2 : nullptr, swapValues},
                   n);
    }
}

void zpy_Sort_Var_Dbl(var_s **keys, double *values, uint64_t n) {
    sortVariables<double, false>(keys, nullptr, values, n);
}

void zpy_Sort_Var_Ptr(var_s **keys, void **values, uint64_t n) {
    sortVariables<void *, false>(keys, nullptr, values, n);
}

void zpy_LexSort_IntInt_Dbl(int *keys1, int *keys2, double *values, uint64_t n) {
    using A = Arrays<int, double, true>;
    int swapKeys1[kSwapSize], swapKeys2[kSwapSize];
    double swapValues[kSwapSize];
    sortArrays(A{keys1, keys2, values}, A{swapKeys1, swapKeys2, swapValues}, n);
}

void zpy_LexSort_VarVar_Dbl(var_s **keys1, var_s **keys2, double *values, uint64_t n) {
    sortVariables<double, true>(keys1, keys2, values, n);
}

void zpy_LexSort_VarVar_Ptr(var_s **keys1, var_s **keys2, void **values, uint64_t n) {
    sortVariables<void *, true>(keys1, keys2, values, n);
}
