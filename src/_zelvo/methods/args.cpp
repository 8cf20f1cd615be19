// Argument converters of the generated problem methods.
#include "methods/args.h"

#include "problem/gateway.h"
#include "runtime/env.h"

namespace zpy {

int lastIndexOf(const problem_s *p, int id) {
    int64_t n = 0;
    if (callGetIntAttrib64(p, id, &n) != 0) zlvoapi::raiseSolverError(p);
    // The count's low 32 bits, as the library's int indices hold it; an empty set gives -1.
    return static_cast<int32_t>(static_cast<uint32_t>(n) - 1u);
}

}  // namespace zpy

int convertArgToProblem(PyObject *value, ZLVOprob *out) {
    int is = PyObject_IsInstance(value, reinterpret_cast<PyObject *>(&zelvo_problemType));
    if (is < 0) return -1;
    if (is == 0) {
        PyErr_SetString(zpy_interf_exc, "expected a problem");
        return -1;
    }
    // A released or never initialised problem has no solver handle to copy from.
    const problem_s *src = reinterpret_cast<const problem_s *>(value);
    if (checkProblemIsInitialized(src) != 0) return -1;
    *out = src->prob;
    return 0;
}
