// Argument converters of the generated problem methods.
#include "frame/args.h"

#include <climits>

#include "problem/gateway.h"
#include "runtime/handles.h"
#include "runtime/env.h"
#include "runtime/results.h"

namespace zpy {

// Converts between Python objects and the solver's C values for the problem methods: index and
// length defaults read from attributes, cut lists, result lists, tagged values and single
// arguments. Two error styles coexist. Converters with a 0 or -1 status leave a Python error set
// for the caller to pass on, while the others throw, so their callers have no status to test.
int lastIndexOf(const problem_s *p, int id) {
    int64_t n = 0;
    if (callGetIntAttrib64(p, id, &n) != 0) zlvoapi::raiseSolverError(p);
    // The count's low 32 bits, as the library's int indices hold it; an empty set gives -1.
    return static_cast<int32_t>(static_cast<uint32_t>(n) - 1u);
}

// On failure out keeps the handles gathered so far, so its contents count only when 0 is returned.
int poolcutListToVector(const char *argname, std::vector<PoolCut *> &out, PyObject *obj) {
    out.clear();
    // The size only serves to reserve memory. A generator has no length, so that error is cleared
    // and the iteration goes ahead without a hint.
    Py_ssize_t hint = PyObject_Size(obj);
    if (hint >= 0)
        out.reserve(static_cast<size_t>(hint));
    else
        PyErr_Clear();
    nanobind::object it = nanobind::steal(PyObject_GetIter(obj));
    if (!it.is_valid()) {
        PyErr_Clear();
        PyErr_Format(zpy_interf_exc, "Argument '%s' must be iterable", argname);
        return -1;
    }
    while (PyObject *item = PyIter_Next(it.ptr())) {
        // The exact type is required, so an instance of a subclass is refused too.
        const bool isCut = Py_TYPE(item) == &zelvo_poolcutType;
        PoolCut *cut = isCut ? poolcut_getcut(item) : nullptr;
        Py_DECREF(item);
        if (!isCut) {
            // Each earlier item added one handle, so the vector's size is the zero-based position
            // of the bad one: if the third item is wrong, the message says element 2.
            PyErr_Format(zpy_interf_exc, "Error in element %zd of argument '%s': %s",
                         static_cast<Py_ssize_t>(out.size()), argname,
                         "Value is not a poolcut object");
            return -1;
        }
        // The library counts cuts in 32 bits: a longer list is refused, never truncated.
        if (out.size() >= static_cast<size_t>(INT_MAX)) {
            PyErr_Format(zpy_interf_exc, "Argument '%s' holds more than %d cuts", argname,
                         INT_MAX);
            return -1;
        }
        out.push_back(cut);
    }
    // PyIter_Next returns null both at the end and when the iterator raises; the pending error
    // separates the two.
    return PyErr_Occurred() ? -1 : 0;
}

void convertCutsArg(const problem_s *, PyObject *obj, const char *keyword, CutList *out) {
    if (poolcutListToVector(keyword, out->cuts, obj) != 0) raisePending();
    // Set only after a successful conversion. An empty iterable therefore counts as given, with
    // count() 0 rather than the -1 of an omitted argument.
    out->given = true;
}

// Keeps all 64 bits of the count, unlike lastIndexOf, because the result sizes an array instead of
// serving as an int index.
size_t attributeLength(const problem_s *p, int id) {
    int64_t n = 0;
    if (callGetIntAttrib64(p, id, &n) != 0) zlvoapi::raiseSolverError(p);
    return static_cast<size_t>(static_cast<uint64_t>(n));
}

namespace {
template <typename T, typename Build>
PyObject *buildList(const std::vector<T> &v, Build build) {
    // The builder reports failure by leaving out invalid with a Python error pending. On success
    // release() passes the single reference to the caller.
    nanobind::object out;
    build(out, v);
    if (!out.is_valid()) raisePending();
    return out.release().ptr();
}
}  // namespace

PyObject *listOf(const std::vector<int> &v) { return buildList(v, zpy_vector_to_IntList); }
PyObject *listOf(const std::vector<long> &v) { return buildList(v, zpy_vector_to_LongList); }
PyObject *listOf(const std::vector<double> &v) { return buildList(v, zpy_vector_to_DoubleList); }

namespace {
// Tags of the nonlinear layer's value record.
constexpr int kAllTypesNone = 0, kAllTypesInt = 1, kAllTypesDouble = 2;
}  // namespace

PyObject *allTypesValue(const zo_alltypes &value) {
    PyObject *out = nullptr;
    switch (value.kind) {
    case kAllTypesNone:
        Py_RETURN_NONE;
    case kAllTypesInt:
        out = PyLong_FromLong(value.value.i);
        break;
    case kAllTypesDouble:
        out = PyFloat_FromDouble(value.value.d);
        break;
    default:
        // raise throws, so an unknown tag never reaches the null test below, which is left for
        // failed object creation.
        raise(zpy_interf_exc, "Unknown ZLVOalltype value");
    }
    if (!out) raisePending();
    return out;
}

int cIntArg(PyObject *value) {
    int v = 0;
    // The parser also checks the range: an integer that does not fit a C int raises OverflowError
    // instead of being cut down.
    if (!PyArg_Parse(value, "i", &v)) raisePending();
    return v;
}

PyObject *callableArg(PyObject *value) {
    if (!PyCallable_Check(value)) raise(PyExc_ValueError, "Supplied callback is not Callable");
    return value;
}

}  // namespace zpy

int convertArgToPoolCut(PyObject *value, PoolCut **out) {
    if (Py_TYPE(value) != &zelvo_poolcutType) {
        PyErr_SetString(zpy_interf_exc, "Value is not a poolcut object");
        return -1;
    }
    *out = poolcut_getcut(value);
    return 0;
}

int convertArgToProblem(PyObject *value, ZLVOprob *out) {
    // Subclasses of the problem type are accepted here, unlike the exact match used for cuts. The
    // check can itself raise, which gives a negative result with the error already set.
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
