// The problem's side of the row conversion: where a variable's column is found, and the
// conversion seen from Python for tests and diagnostics.
#include <nanobind/nanobind.h>

#include <vector>

#include "model/internal.h"
#include "model/rowsink.h"
#include "problem/problem.h"

namespace nb = nanobind;

namespace {

// Variables the inline owner check did not place: unlinked ones through the deprecated mode's
// serial map, and the refusals for deleted, uninitialised and foreign variables.
int resolveOtherColumn(const zpy_ColumnResolver *self, const var_s *v, const char *context,
                       int *column) {
    // Tested ahead of the other cases, since a deleted variable would otherwise get one of the
    // later, misleading messages.
    if (isDeletedOwner(v->owner)) {
        PyErr_Format(zpy_model_exc, "Variable%s%s has been deleted from the problem", " in ",
                     context);
        return -1;
    }
    if (!v->owner) {
        // A variable without an owner is known by its serial number alone, and zero means it never
        // received one.
        uint64_t serial = zpy_var_number(v);
        if (serial == 0) {
            PyErr_Format(zpy_model_exc, "Variable%s%s is not initialized", " in ", context);
            return -1;
        }
        // Fails both for a serial the map lacks and for a problem that has no variable map.
        if (zpy_unlinkedVarColumn(self->owner, serial, column) != 0) {
            PyErr_Format(zpy_model_exc, "Variable%s%s does not belong to this problem", " in ",
                         context);
            return -1;
        }
        return 0;
    }
    // What is left has a live owner that the inline check turned down, so it is neither this
    // problem nor its parent.
    PyErr_Format(zpy_model_exc, "Variable%s%s is from a different problem", " in ", context);
    return -1;
}

// The resolver holds its problem as const, while registering a function needs it writable, hence
// the cast.
int registerUserFunction(const zpy_ColumnResolver *self, PyObject *args, int op, int *index) {
    return createUserFunction(const_cast<problem_s *>(self->owner), args, op, index);
}

}  // namespace

// Bundles what the conversion needs to turn variables into columns: the problem, its parent and
// the fallback above. The result holds plain pointers, so it must not outlive the problem, and
// formulaColumn is a copy of cachedParam that does not follow later changes.
zpy_ColumnResolver zpy_problemColumns(const problem_s *p) {
    zpy_ColumnResolver r{p, p->parent, resolveOtherColumn};
    r.formulaColumn = p->cachedParam;
    r.userFunction = registerUserFunction;
    return r;
}

// _convertExpr(problem, obj, objective=False, inplace=False, count_only=False): returns
// (constant, [(col, coef)], [(col1, col2, coef)], (counted linear, counted quadratic, counted
// formulas, counted tokens)), or the counts alone. `inplace` writes into buffers sized by the
// count, as a constraint batch does; otherwise the buffers grow on the heap, as for objectives.
// Body of the module function _convertExpr (entry point: methods/tables/module.py).
PyObject *problem_convertExprPy(PyObject *, PyObject *args, PyObject *kwds) {
    static const char *kw[] = {"problem", "obj", "objective", "inplace", "count_only", nullptr};
    PyObject *prob, *obj;
    int objective = 0, inplace = 0, countOnly = 0;
    // "O!" checks the problem's type, which is what makes the cast below valid. Both objects are
    // borrowed, and the three flags accept any value with a truth value.
    if (!PyArg_ParseTupleAndKeywords(args, kwds, "O!O|ppp", const_cast<char **>(kw),
                                     &zelvo_problemType, &prob, &obj, &objective, &inplace,
                                     &countOnly))
        return nullptr;
    problem_s *p = reinterpret_cast<problem_s *>(prob);
    zpy_RowCounts n;
    // The count comes first because it sizes the fixed buffers. It is also returned beside the
    // converted row, so a test can compare the two.
    if (zpy_countRow(obj, &n) != 0) return nullptr;
    if (countOnly)
        return Py_BuildValue("(KKKK)", (unsigned long long)n.linear,
                             (unsigned long long)n.quadratic, (unsigned long long)n.formulas,
                             (unsigned long long)n.tokens);
    std::vector<int> lc, q1, q2, fc, fs, tt;
    std::vector<double> lv, qv, ff, tv;
    // Both sinks are declared at this level because `sink` points to one of them until the result
    // is built.
    zpy_HeapRowSink heap;
    zpy_RowSink fixed;
    zpy_RowSink *sink = &heap;
    if (inplace) {
        // One spare element per buffer keeps data() a usable pointer even when the count is zero.
        lc.resize(n.linear + 1);
        lv.resize(n.linear + 1);
        q1.resize(n.quadratic + 1);
        q2.resize(n.quadratic + 1);
        qv.resize(n.quadratic + 1);
        fc.resize(n.formulas + 1);
        ff.resize(n.formulas + 1);
        // Starts need one entry more than there are formulas, to mark the end of the last one,
        // plus the spare: two formulas use three of four elements.
        fs.resize(n.formulas + 2);
        tt.resize(n.tokens + 1);
        tv.resize(n.tokens + 1);
        fixed.linCols = lc.data(), fixed.linCoefs = lv.data();
        fixed.quadCols1 = q1.data(), fixed.quadCols2 = q2.data(), fixed.quadCoefs = qv.data();
        fixed.formulaCols = fc.data(), fixed.formulaFactors = ff.data();
        fixed.formulaStarts = fs.data();
        fixed.tokenTypes = tt.data(), fixed.tokenValues = tv.data();
        // Capacities are the bare counts and leave the spare elements out.
        fixed.capacity[ZPY_ROW_LINEAR] = n.linear;
        fixed.capacity[ZPY_ROW_QUADRATIC] = n.quadratic;
        fixed.capacity[ZPY_ROW_FORMULAS] = n.formulas;
        fixed.capacity[ZPY_ROW_TOKENS] = n.tokens;
        sink = &fixed;
    }
    if (zpy_convertRow(zpy_problemColumns(p), obj, objective != 0, sink) != 0) return nullptr;
    // The owning wrappers release partly built lists on each early return below.
    nb::object lin = nb::steal(PyList_New(0)), quad = nb::steal(PyList_New(0));
    if (!lin.is_valid() || !quad.is_valid()) return nullptr;
    for (uint64_t i = 0; i < sink->nLin; ++i) {
        nb::object t = nb::steal(Py_BuildValue("(id)", sink->linCols[i], sink->linCoefs[i]));
        // The list takes its own reference, and the wrapper drops the first one at the end of each
        // round.
        if (!t.is_valid() || PyList_Append(lin.ptr(), t.ptr()) < 0) return nullptr;
    }
    for (uint64_t i = 0; i < sink->nQuad; ++i) {
        nb::object t = nb::steal(Py_BuildValue("(iid)", sink->quadCols1[i], sink->quadCols2[i],
                                               sink->quadCoefs[i]));
        if (!t.is_valid() || PyList_Append(quad.ptr(), t.ptr()) < 0) return nullptr;
    }
    nb::object formulas = nb::steal(PyList_New(0));
    if (!formulas.is_valid()) return nullptr;
    for (uint64_t k = 0; k < sink->nFormulas; ++k) {
        nb::object tokens = nb::steal(PyList_New(0));
        if (!tokens.is_valid()) return nullptr;
        // Starts are offset by tokenBase, while the token arrays begin at zero. With a base of 10
        // and starts 10, 13, 15, formula 1 owns tokens 3 and 4.
        for (int t = sink->formulaStarts[k] - sink->tokenBase;
             t < sink->formulaStarts[k + 1] - sink->tokenBase; ++t) {
            nb::object tok = nb::steal(
                Py_BuildValue("(id)", sink->tokenTypes[t], sink->tokenValues[t]));
            if (!tok.is_valid() || PyList_Append(tokens.ptr(), tok.ptr()) < 0) return nullptr;
        }
        // "O" adds a reference to the token list, so the wrapper can let go of its own.
        nb::object f = nb::steal(Py_BuildValue("(idO)", sink->formulaCols[k],
                                               sink->formulaFactors[k], tokens.ptr()));
        if (!f.is_valid() || PyList_Append(formulas.ptr(), f.ptr()) < 0) return nullptr;
    }
    // The formulas come as a fifth element after the counts, each as (column, factor, [(type,
    // value)]). "K" needs unsigned long long, hence the casts.
    return Py_BuildValue("(dOO(KKKK)O)", sink->constant, lin.ptr(), quad.ptr(),
                         (unsigned long long)n.linear, (unsigned long long)n.quadratic,
                         (unsigned long long)n.formulas, (unsigned long long)n.tokens,
                         formulas.ptr());
}
