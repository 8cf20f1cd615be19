// Argument converters of the generated problem methods.
#include "methods/args.h"

#include "problem/gateway.h"
#include "runtime/env.h"
#include "runtime/results.h"

namespace zpy {

int lastIndexOf(const problem_s *p, int id) {
    int64_t n = 0;
    if (callGetIntAttrib64(p, id, &n) != 0) zlvoapi::raiseSolverError(p);
    // The count's low 32 bits, as the library's int indices hold it; an empty set gives -1.
    return static_cast<int32_t>(static_cast<uint32_t>(n) - 1u);
}

size_t attributeLength(const problem_s *p, int id) {
    int64_t n = 0;
    if (callGetIntAttrib64(p, id, &n) != 0) zlvoapi::raiseSolverError(p);
    return static_cast<size_t>(static_cast<uint64_t>(n));
}

namespace {
template <typename T, typename Build>
PyObject *buildList(const std::vector<T> &v, Build build) {
    nanobind::object out;
    build(out, v);
    if (!out.is_valid()) raisePending();
    return out.release().ptr();
}
}  // namespace

PyObject *listOf(const std::vector<int> &v) { return buildList(v, zpy_vector_to_IntList); }
PyObject *listOf(const std::vector<long> &v) { return buildList(v, zpy_vector_to_LongList); }
PyObject *listOf(const std::vector<double> &v) { return buildList(v, zpy_vector_to_DoubleList); }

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
