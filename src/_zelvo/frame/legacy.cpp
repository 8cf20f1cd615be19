#include "frame/legacy.h"

namespace zpy {

int int32Arg(long long value) {
    int out = 0;
    if (conv_longToInt(static_cast<long>(value), &out) != 0) raisePending();
    return out;
}

void refill(const problem_s *p, PyObject *list, int64_t n, const void *data, type_pyobj kind) {
    // An empty result empties the list: the converter skips a missing array.
    static const int64_t none = 0;
    if (conv_arr2obj(p, n, n > 0 ? data : &none, list, kind) != 0) raisePending();
}

}  // namespace zpy
