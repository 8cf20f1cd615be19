// Solution access: solution, duals, slacks and reduced costs, selected by the arguments.
#include <vector>

#include "problem/convert.h"
#include "problem/gateway.h"
#include "runtime/env.h"
#include "runtime/errors.h"
#include "runtime/helpers.h"

namespace nb = nanobind;

namespace {

// The shape shared by the library's vector getters: problem, status out, buffer, then the first
// and last index, both inclusive. One routine can thus serve duals, slacks and reduced costs.
typedef int (*VectorFn)(ZLVOprob, int *, double *, int, int);

// Used where the result keeps the argument's shape, and raised as InterfaceError; the flat path
// raises ModelError with a shorter text from getIndexFromArg.
const char *kShapedOutOfRange =
    "Call to zelvo.problem.getSolution() contains an out-of-range index";

// The index an item names, *idx -1 when it lies outside 0 .. length - 1; -1 on an error.
int lookupIndex(PyObject *item, problem_s *p, bool row, int length, int *idx) {
    *idx = -1;
    // Subclasses of the constraint type pass here, while the variable test below wants the exact
    // type.
    if (row && PyObject_TypeCheck(item, &zelvo_constraintType)) {
        if (zpy_constraintRow(p, reinterpret_cast<constraint_s *>(item), idx) != 0) return -1;
    } else if (!row && Py_TYPE(item) == &zelvo_varType) {
        if (zpy_varColumn(p, reinterpret_cast<var_s *>(item), idx) != 0) return -1;
    } else if (PyUnicode_Check(item) || PyBytes_Check(item)) {
        if (zpy_nameToIndex(p, item, row ? 1 : 2, idx) != 0) return -1;
    } else if (zpy_isIntegerObject(item)) {
        long long v = PyLong_AsLongLong(item);
        // -1 is both a possible value and the failure mark of PyLong_AsLongLong, so the pending
        // error decides. An integer beyond 64 bits leaves here with OverflowError.
        if (v == -1 && PyErr_Occurred()) return -1;
        // Values beyond 32 bits are out of range, never truncated.
        *idx = (v < 0 || v >= length) ? -1 : static_cast<int>(v);
    } else {
        PyErr_Format(zpy_model_exc, "Incorrect argument: need index, name or %s object",
                     row ? "constraint" : "variable");
        return -1;
    }
    // Objects and names may yield an index past the vector's end. After this line a non-negative
    // result can be used on the values without another upper check.
    if (*idx >= length) *idx = -1;
    return 0;
}

// The strict form of lookupIndex: "no such index" becomes an error too, so a negative return means
// an exception is set. With length 5, item 4 gives 4 and item 5 gives -1 with "Index out of
// range".
int getIndexFromArg(PyObject *item, problem_s *p, bool row, int length) {
    int idx = -1;
    if (lookupIndex(item, p, row, length, &idx) != 0) return -1;
    if (idx < 0) {
        PyErr_SetString(zpy_model_exc, "Index out of range");
        return -1;
    }
    return idx;
}

// What appendLeaf needs during a walk. Both pointers are borrowed, so the list and the values must
// outlive the walk.
struct ListState {
    PyObject *list;
    const double *values;
    int length;
    bool row;
};

// Callback for forEachNestedObject: turns a leaf into its value and adds it to the flat list.
// PyList_Append takes its own reference, so `v` still releases the one it holds.
int appendLeaf(problem_s *p, PyObject *leaf, void *state) {
    ListState *s = static_cast<ListState *>(state);
    int idx = getIndexFromArg(leaf, p, s->row, s->length);
    if (idx < 0) return -1;
    nb::object v = nb::steal(PyFloat_FromDouble(s->values[idx]));
    if (!v.is_valid() || PyList_Append(s->list, v.ptr()) != 0) return -1;
    return 0;
}

// Sets and other plain iterables are taken as one value, strings as names.
bool isScalarArg(PyObject *o) {
    int kind = zpy_containerKind(o);
    return kind == ZPY_NEST_LEAF || kind == ZPY_NEST_ITERABLE;
}

// Three results are possible. No arguments give the whole vector, one scalar gives a bare float,
// and anything else gives a flat list in the order the walk meets the leaves. With values 1.5, 0,
// 2: no arguments give [1.5, 0.0, 2.0], the argument 2 gives 2.0, and the arguments 2, 0 give
// [2.0, 1.5].
PyObject *buildValueList(problem_s *p, PyObject *args, int length, const double *values, bool row) {
    Py_ssize_t n = PyTuple_GET_SIZE(args);
    if (n == 0) {
        PyObject *list = PyList_New(length);
        if (!list) return nullptr;
        for (int i = 0; i < length; ++i) {
            PyObject *v = PyFloat_FromDouble(values[i]);
            if (!v) {
                // A list with unfilled slots may be released: its null entries are skipped.
                Py_DECREF(list);
                return nullptr;
            }
            // The list takes over the reference to `v`, so there is no decref.
            PyList_SET_ITEM(list, i, v);
        }
        return list;
    }
    if (n == 1 && isScalarArg(PyTuple_GET_ITEM(args, 0))) {
        int idx = getIndexFromArg(PyTuple_GET_ITEM(args, 0), p, row, length);
        return idx < 0 ? nullptr : PyFloat_FromDouble(values[idx]);
    }
    nb::object list = nb::steal(PyList_New(0));
    if (!list.is_valid()) return nullptr;
    ListState s{list.ptr(), values, length, row};
    if (forEachNestedObject(p, args, appendLeaf, &s, 32) != 0) return nullptr;
    return list.release().ptr();
}

// The value of one argument in its own shape: containers map onto containers of values.
PyObject *shapedValue(problem_s *p, PyObject *o, const std::vector<double> &x, int depth) {
    // Nested containers pass on depth - 1, so a list that contains itself ends here instead of
    // exhausting the C stack.
    if (depth < 0) {
        PyErr_SetString(zpy_model_exc, "Maximum recursion (inclusion) level reached");
        return nullptr;
    }
    int length = static_cast<int>(x.size());
    if (Py_TYPE(o) == &zelvo_varType || zpy_isIntegerObject(o) || PyUnicode_Check(o) ||
        PyBytes_Check(o)) {
        int idx = -1;
        if (lookupIndex(o, p, false, length, &idx) != 0) return nullptr;
        if (idx < 0) {
            PyErr_SetString(zpy_interf_exc, kShapedOutOfRange);
            return nullptr;
        }
        return PyFloat_FromDouble(x[static_cast<size_t>(idx)]);
    }
    // Keys are carried over unchanged and the values are mapped: {"a": x} gives {"a": value of x}.
    if (PyDict_Check(o)) {
        nb::object d = nb::steal(PyDict_New());
        PyObject *k, *v;
        Py_ssize_t pos = 0;
        while (PyDict_Next(o, &pos, &k, &v)) {
            nb::object r = nb::steal(shapedValue(p, v, x, depth - 1));
            if (!r.is_valid() || PyDict_SetItem(d.ptr(), k, r.ptr()) != 0) return nullptr;
        }
        return d.release().ptr();
    }
    if (PyList_Check(o) || PyTuple_Check(o)) {
        Py_ssize_t n = PySequence_Fast_GET_SIZE(o);
        // A list gives a list and a tuple gives a tuple; subclasses come back as the plain type.
        // Slots not yet filled are null, so an early return can drop `out`.
        nb::object out = nb::steal(PyList_Check(o) ? PyList_New(n) : PyTuple_New(n));
        if (!out.is_valid()) return nullptr;
        for (Py_ssize_t i = 0; i < n; ++i) {
            PyObject *r = shapedValue(p, PySequence_Fast_GET_ITEM(o, i), x, depth - 1);
            if (!r) return nullptr;
            if (PyList_Check(o))
                PyList_SET_ITEM(out.ptr(), i, r);
            else
                PyTuple_SET_ITEM(out.ptr(), i, r);
        }
        return out.release().ptr();
    }
    // Arrays are recognised by their attributes, without importing numpy for other arguments. This
    // must come before the fallback, which would treat the array as an expression.
    if (PyObject_HasAttrString(o, "ndim") && PyObject_HasAttrString(o, "shape")) {
        // An array of variables gives an array of floats of the same shape.
        nb::object lst = nb::steal(PyObject_CallMethod(o, "tolist", nullptr));
        if (!lst.is_valid()) return nullptr;
        nb::object vals = nb::steal(shapedValue(p, lst.ptr(), x, depth - 1));
        if (!vals.is_valid()) return nullptr;
        nb::object np = nb::module_::import_("numpy");
        return PyObject_CallMethod(np.ptr(), "array", "O", vals.ptr());
    }
    // An iterator can be read once, so it is drained into a list first, and the result is a list.
    if (PyIter_Check(o)) {
        nb::object lst = nb::steal(PySequence_List(o));
        if (!lst.is_valid()) return nullptr;
        return shapedValue(p, lst.ptr(), x, depth - 1);
    }
    // Expressions are evaluated by the modelling layer against this solution.
    var_map map{p, x.data(), length, nullptr, 1, zpy_problemColumns(p)};
    double value = 0.0;
    // The remaining depth goes along, so an expression deep inside containers draws on the same
    // allowance.
    if (evalExpr(o, &map, depth, &value) != 0) return nullptr;
    return PyFloat_FromDouble(value);
}

// The length counts the input rows or columns. It is narrowed to int because the vector getters
// take int indices.
int readLength(problem_s *p, bool row) {
    int64_t n = 0;
    CALL_OR_RAISE(ZLVOgetintattrib64, p, row ? ZLVO_INPUTROWS : ZLVO_INPUTCOLS, &n);
    return static_cast<int>(n);
}

// The library function behind a solution-vector getter, for its busy error.
const char *vectorName(VectorFn fn) {
    static const struct {
        VectorFn fn;
        const char *name;
    } names[] = {{ZLVOgetduals, "ZLVOgetduals"},
                 {ZLVOgetslacks, "ZLVOgetslacks"},
                 {ZLVOgetredcosts, "ZLVOgetredcosts"},
                 {ZLVOgetcallbacksolution, "ZLVOgetcallbacksolution"},
                 {ZLVOgetcallbackduals, "ZLVOgetcallbackduals"},
                 {ZLVOgetcallbackslacks, "ZLVOgetcallbackslacks"},
                 {ZLVOgetcallbackredcosts, "ZLVOgetcallbackredcosts"}};
    // The lookup compares function pointers; a getter missing from the table still gets a
    // printable text below.
    for (const auto &n : names)
        if (n.fn == fn) return n.name;
    return "the solution getter";
}

}  // namespace

// getDuals, getSlacks, getRedCosts and their callback forms: `fn` reads the vector over rows
// (`row`) or columns, after a solve or inside a callback (`callback`); `text` says it is missing.
PyObject *problem_getSolutionVector(problem_s *p, PyObject *args, VectorFn fn, bool row,
                                    bool callback, const char *text) {
    int length = readLength(p, row);
    std::vector<double> x(static_cast<size_t>(length));
    int status = 0;
    // Without rows or columns the getter is not called and no status is tested, so a call without
    // arguments returns an empty list.
    if (length > 0) {
        zpy::checkOrRaise(p, fn(p->prob, &status, x.data(), 0, length - 1), vectorName(fn));
        // In a callback a nonzero status is enough, while after a solve it must be 1 or 2. A
        // status of 3 would pass in the first case and raise in the second.
        bool ok = callback ? status != 0 : (status == 1 || status == 2);
        if (!ok) {
            PyErr_SetString(zpy_model_exc, text);
            return nullptr;
        }
    }
    return buildValueList(p, args, length, x.data(), row);
}

PyObject *problem_getSolution(problem_s *p, PyObject *args, PyObject *kwargs) {
    static char kFlatten[] = "flatten";
    char *kwlist[] = {kFlatten, nullptr};
    PyObject *flatten = nullptr;
    nb::object empty = nb::steal(PyTuple_New(0));
    // The positional arguments are free-form, so an empty tuple is parsed in their place; `$`
    // makes flatten keyword-only.
    if (!PyArg_ParseTupleAndKeywords(empty.ptr(), kwargs, "|$O", kwlist, &flatten)) return nullptr;
    int length = readLength(p, false);
    std::vector<double> x(static_cast<size_t>(length));
    int status = 0;
    // The call is made even without columns, since its status decides whether a solution exists.
    // The buffer is then null and the last index -1.
    CALL_OR_RAISE(ZLVOgetsolution, p, &status, length ? x.data() : nullptr, 0, length - 1);
    if (status != 1 && status != 2) {
        PyErr_SetString(zpy_model_exc, "Solution is not available");
        return nullptr;
    }
    Py_ssize_t n = PyTuple_GET_SIZE(args);
    // The test is for the True object itself, so flatten=1 keeps the shape. Arguments [x, y], z
    // give ([1.0, 2.0], 3.0) shaped and [1.0, 2.0, 3.0] flattened.
    if (n > 0 && flatten != Py_True) {
        // A single argument is answered by its own shape, not by a tuple of one.
        if (n == 1) return shapedValue(p, PyTuple_GET_ITEM(args, 0), x, 32);
        nb::object out = nb::steal(PyTuple_New(n));
        for (Py_ssize_t i = 0; i < n; ++i) {
            PyObject *r = shapedValue(p, PyTuple_GET_ITEM(args, i), x, 32);
            if (!r) return nullptr;
            PyTuple_SET_ITEM(out.ptr(), i, r);
        }
        return out.release().ptr();
    }
    return buildValueList(p, args, length, x.data(), false);
}

// Deprecated: the objective value of the last solve, from the nonlinear layer for problems with
// nonlinear content, else the MIP or LP value.
PyObject *problem_getObjVal(problem_s *p) {
    double value = 0.0;
    int rc;
    if ((p->nlConstraintCount > 0 || p->nlObjective != 0) && zpr_py_env.nlState > 0 &&
        p->slpprob) {
        rc = CALLLIB(ZSLPgetdblattrib, p, ZLVO_NLPOBJVAL, &value);
    } else {
        int mip = 0;
        rc = isMipProblem(p, &mip);
        // `mip` counts only if the test succeeded; a failure code of the test skips the read and
        // is raised below like one from the read itself.
        if (rc == 0)
            rc = CALLLIB(ZLVOgetdblattrib, p, mip ? ZLVO_MIPOBJVAL : ZLVO_LPOBJVAL, &value);
    }
    if (rc != 0) zlvoapi::raiseSolverError(p);
    return PyFloat_FromDouble(value);
}
