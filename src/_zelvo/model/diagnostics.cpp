// Python views of the nested walk and the parallel container walk, for tests and diagnostics.
#include <nanobind/nanobind.h>

#include "model/internal.h"

namespace {

int appendLeaf(problem_s *, PyObject *leaf, void *state) {
    return PyList_Append(static_cast<PyObject *>(state), leaf) < 0 ? -1 : 0;
}

}  // namespace

// _nestedLeaves(obj, depth=32) -> list of the leaves the nested walk visits.
PyObject *zpy_model_nestedLeavesPy(PyObject *, PyObject *args) {
    ZPY_BEGIN
    PyObject *obj;
    int depth = 32;
    if (!PyArg_ParseTuple(args, "O|i", &obj, &depth)) return nullptr;
    PyObject *out = PyList_New(0);
    if (!out) return nullptr;
    if (forEachNestedObject(nullptr, obj, appendLeaf, out, depth) != 0) {
        Py_DECREF(out);
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_RuntimeError, "nested walk stopped");
        return nullptr;
    }
    return out;
    ZPY_END(nullptr)
}

// _parallelSteps(*args) -> [(key, element of each argument), ...] as the parallel walk sees them.
PyObject *zpy_model_parallelStepsPy(PyObject *, PyObject *args) {
    ZPY_BEGIN
    std::vector<std::unique_ptr<zpy_ContainerView>> views;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(args); ++i)
        appendContainer(views, PyTuple_GET_ITEM(args, i));
    auto it = makeParallelIterator(views);
    nanobind::list out;
    for (; it->valid(); it->advance()) {
        nanobind::list step;
        step.append(nanobind::steal(it->stepKey()));
        for (size_t i = 0; i < views.size(); ++i) step.append(nanobind::steal(it->elementAt(i)));
        out.append(nanobind::tuple(step));
    }
    return out.release().ptr();
    ZPY_END(nullptr)
}
