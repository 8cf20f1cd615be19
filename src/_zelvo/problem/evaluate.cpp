// evaluate(): values of modelling objects for a solution dict, list, array or the problem's
// solution. The modelling layer evaluates; this entry point finds the solution of a problem.
#include <vector>

#include "model/internal.h"
#include "problem/gateway.h"
#include "problem/problem.h"
#include "runtime/errors.h"
#include "runtime/numpy.h"

// Body of the module function evaluate (entry point: methods/tables/module.py).
PyObject *zelvomod_evaluate(PyObject *, PyObject *args, PyObject *kwds) {
    PyObject *problem = Py_None, *solution = Py_None;
    static const char *kw[] = {"problem", "solution", nullptr};
    // The positional arguments are the objects to evaluate, so the keywords are parsed against an
    // empty tuple; otherwise the first object would be taken as "problem".
    PyObject *empty = PyTuple_New(0);
    if (!empty) return nullptr;
    int ok = PyArg_ParseTupleAndKeywords(empty, kwds, "|OO", const_cast<char **>(kw), &problem,
                                         &solution);
    Py_DECREF(empty);
    if (!ok) return nullptr;
    if (PyTuple_GET_SIZE(args) == 0) return interfErr("No object to evaluate");
    // Past this check a missing solution implies that a problem was given, which the last branch
    // below relies on when it reads the solver's solution.
    if (problem == Py_None && solution == Py_None)
        return interfErr(
            "zelvo.evaluate() requires at least one of the two arguments \"solution\" and "
            "\"problem\".\n"
            "See the documentation of zelvo.evaluate for details.");
    var_map m{nullptr, nullptr, 0, nullptr, 0};
    int count = 0;
    if (problem != Py_None) {
        if (!PyObject_TypeCheck(problem, &zelvo_problemType))
            return interfErr("Argument \"problem\" must be an zelvo.problem object");
        m.problem = reinterpret_cast<problem_s *>(problem);
        m.cols = zpy_problemColumns(m.problem);
        if (checkProblemIsInitialized(m.problem) != 0) return nullptr;
        if (CALLLIB(ZLVOgetintattrib, m.problem, ZLVO_INPUTCOLS, &count) != 0) {
            setZlvoErrIfNull(problem, nullptr);
            return nullptr;
        }
    }
    std::vector<double> values;
    // A dict is handed on as it is with kind 0; the other accepted sources fill `values` by
    // position and use kind 1.
    if (PyDict_Check(solution)) {
        m.kind = 0;
        m.solution = solution;
    } else if (PyList_Check(solution) || PyArray_Check(solution)) {
        PyObject *fast = PySequence_Fast(solution, "Invalid solution");
        if (!fast) return nullptr;
        Py_ssize_t n = PySequence_Fast_GET_SIZE(fast);
        // The expected length is known only from a problem. Without one a list of any length is
        // accepted, and its length goes on as m.count.
        if (m.problem && n != count) {
            Py_DECREF(fast);
            PyErr_Format(zpy_interf_exc, "Mismatched lengths in arguments: expected %d, found %d",
                         count, static_cast<int>(n));
            return nullptr;
        }
        values.resize(static_cast<size_t>(n));
        for (Py_ssize_t i = 0; i < n; ++i) {
            values[i] = PyFloat_AsDouble(PySequence_Fast_GET_ITEM(fast, i));
            // -1.0 is also a legitimate value, so it counts as a failure only when an error is
            // pending.
            if (values[i] == -1.0 && PyErr_Occurred()) {
                Py_DECREF(fast);
                return nullptr;
            }
        }
        Py_DECREF(fast);
        m.kind = 1;
    } else if (solution != Py_None) {
        return interfErr(
            "Argument \"solution\" must be a dictionary, a list, or a one-dimensional NumPy "
            "array.\n"
            "See the documentation for zelvo.evaluate");
    } else {
        // With no columns the vector stays empty and the solver is not asked, since the last index
        // count - 1 would be -1. The status is then still 0, which is why its test below is also
        // limited to count > 0.
        values.resize(static_cast<size_t>(count > 0 ? count : 0));
        int status = 0;
        if (count > 0 &&
            CALLLIB(ZLVOgetsolution, m.problem, &status, values.data(), 0, count - 1) != 0) {
            setZlvoErrIfNull(problem, nullptr);
            return nullptr;
        }
        if (count > 0 && status != 1 && status != 2) return modelErr("Solution is not available");
        m.kind = 1;
    }
    // m points into the local vector, which must stay alive and unresized until
    // scan_args_expressions has returned. For a dict the count is 0.
    m.values = values.data();
    m.count = static_cast<int32_t>(values.size());
    PyObject *r = scan_args_expressions(args, &m);
    setZlvoErrIfNull(m.problem ? problem : nullptr, r);
    return r;
}
