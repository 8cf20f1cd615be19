// Conversion of modelling objects into solver row data: constant, sorted (column, coefficient)
// pairs, quadratic triplets and nonlinear formulas; a counting mode sizes batch buffers.
#include <limits>
#include <vector>

#include "runtime/heap.h"
#include "problem/problem.h"
#include "model/internal.h"
#include "sort/sort.h"

// Column of an unlinked variable added to `p` in the deprecated mode. The problem side
// provides the real lookup; without it no unlinked variable belongs to any problem.
__attribute__((weak)) int zpy_unlinkedVarColumn(const problem_s *, uint64_t, int *) {
    return -1;
}

int resolveVarColumn(problem_s *problem, const var_s *v, const char *context, int *column) {
    if (isDeletedOwner(v->owner)) {
        PyErr_Format(zpy_model_exc, "Variable%s%s has been deleted from the problem", " in ",
                     context);
        return -1;
    }
    if (!v->owner) {
        uint64_t serial = zpy_var_number(v);
        if (serial == 0) {
            PyErr_Format(zpy_model_exc, "Variable%s%s is not initialized", " in ", context);
            return -1;
        }
        if (zpy_unlinkedVarColumn(problem, serial, column) != 0) {
            PyErr_Format(zpy_model_exc, "Variable%s%s does not belong to this problem", " in ",
                         context);
            return -1;
        }
        return 0;
    }
    if (v->owner != problem && (problem->parent == nullptr || v->owner != problem->parent)) {
        PyErr_Format(zpy_model_exc, "Variable%s%s is from a different problem", " in ", context);
        return -1;
    }
    *column = static_cast<int>(v->low);
    return 0;
}

namespace {

constexpr uint64_t kNoLimit = std::numeric_limits<uint64_t>::max();

template <typename T>
int growTo(T **arr, uint64_t n) {
    void *block = *arr;
    if (zo_MemoryAllocator_Realloc_Untyped(zo_MemoryAllocator_DefaultHeap, &block, sizeof(T) * n) !=
        0) {
        if (!PyErr_Occurred()) PyErr_NoMemory();
        return -1;
    }
    *arr = static_cast<T *>(block);
    return 0;
}

// Where one conversion writes.
struct Writer {
    problem_s *p;
    bool alloc, objForm;
    double *constant;
    int **linCols;
    double **linCoefs;
    uint64_t *nLin;
    uint64_t linLimit;
    int **q1, **q2;
    double **qc;
    uint64_t *nQuad;
    uint64_t quadLimit;

    int reserveLin(uint64_t extra) {
        uint64_t need = *nLin + extra;
        if (!alloc) {
            if (need > linLimit) return overflow();
            return 0;
        }
        return (growTo(linCols, need) || growTo(linCoefs, need)) ? -1 : 0;
    }
    int reserveQuad(uint64_t extra) {
        uint64_t need = *nQuad + extra;
        if (!alloc) {
            if (need > quadLimit) return overflow();
            return 0;
        }
        return (growTo(q1, need) || growTo(q2, need) || growTo(qc, need)) ? -1 : 0;
    }
    static int overflow() {
        PyErr_SetString(PyExc_RuntimeError, "Conversion wrote more entries than it counted");
        return -1;
    }
    int putLin(const var_s *v, double c, const char *ctx) {
        int col;
        if (resolveVarColumn(p, v, ctx, &col) != 0) return -1;
        (*linCols)[*nLin] = col;
        (*linCoefs)[*nLin] = c;
        ++*nLin;
        return 0;
    }
    int putQuad(const var_s *x, const var_s *y, double c, const char *ctx) {
        int i, j;
        if (resolveVarColumn(p, x, ctx, &i) != 0 || resolveVarColumn(p, y, ctx, &j) != 0) return -1;
        double cc = i != j ? c / 2 : c;
        if (objForm) cc *= 2;
        if (cc == 0.0) return 0;
        (*q1)[*nQuad] = i;
        (*q2)[*nQuad] = j;
        (*qc)[*nQuad] = cc;
        ++*nQuad;
        return 0;
    }
};

int convertLinQuad(double m, Writer &w, PyObject *o) {
    if (isNumericConstant(o)) {
        *w.constant += zpy_numValue(o) * m;
        return 0;
    }
    if (zpy_isVar(o)) {
        if (w.reserveLin(1) != 0) return -1;
        return w.putLin(asVar(o), m, "linear term defining constraint");
    }
    if (zpy_isLinterm(o)) {
        if (asLin(o)->coef == 0.0) return 0;
        if (w.reserveLin(1) != 0) return -1;
        return w.putLin(asLin(o)->var, asLin(o)->coef * m, "linear term defining constraint");
    }
    if (zpy_isQuadterm(o)) {
        if (w.reserveQuad(1) != 0) return -1;
        quadterm_s *q = asQuad(o);
        return w.putQuad(q->var1, q->var2, q->coef * m, "quadratic term defining constraint");
    }
    if (zpy_isExpression(o)) {
        expression_s *e = asExpr(o);
        *w.constant += e->constant * m;
        if (e->linear && !e->linear->map.empty()) {
            if (w.reserveLin(e->linear->map.size()) != 0) return -1;
            for (auto &en : e->linear->map)
                if (en.second != 0.0 &&
                    w.putLin(en.first, en.second * m, "linear part of constraint") != 0)
                    return -1;
            zpy_Sort_Int_Dbl(*w.linCols, *w.linCoefs, *w.nLin);
        }
        if (e->quad) {
            if (e->unlinked) {
                for (auto &outer : e->quad->map)
                    for (const var_s *v : {outer.first}) {
                        int col;
                        if (!v->owner && zpy_unlinkedVarColumn(w.p, zpy_var_number(v), &col) != 0) {
                            PyErr_Format(zpy_model_exc,
                                         "Variable%s%s does not belong to this problem", " in ",
                                         "quadratic part of constraint");
                            return -1;
                        }
                    }
            }
            uint64_t pairs = quadmap_size(e->quad);
            if (pairs) {
                if (w.reserveQuad(pairs) != 0) return -1;
                for (auto &outer : e->quad->map)
                    for (auto &en : outer.second->map)
                        if (en.second != 0.0 && w.putQuad(outer.first, en.first, en.second * m,
                                                          "quadratic part of constraint") != 0)
                            return -1;
                zpy_LexSort_IntInt_Dbl(*w.q1, *w.q2, *w.qc, *w.nQuad);
            }
        }
        return 0;
    }
    return modelErrI("Invalid expression");
}

int countMember(problem_s *p, PyObject *o, uint64_t *nl, uint64_t *nq, uint64_t *nf, uint64_t *nt) {
    if (zpy_isNonlin(o)) {
        uint64_t t = 0;
        if (countNonlinTokens(p, o, &t) != 0) return -1;
        *nf += 1;
        *nt += t + 1;
        return 0;
    }
    if (zpy_isExpression(o)) {
        expression_s *e = asExpr(o);
        *nl += e->linear ? e->linear->map.size() : 0;
        *nq += e->quad ? quadmap_size(e->quad) : 0;
        return 0;
    }
    if (zpy_isVar(o) || zpy_isLinterm(o)) {
        *nl += 1;
        return 0;
    }
    if (zpy_isQuadterm(o)) {
        *nq += 1;
        return 0;
    }
    if (isNumericConstant(o)) return 0;
    return modelErrI("Invalid expression");
}

}  // namespace

namespace {
int countNonlinTokensImpl(problem_s *p, PyObject *o, uint64_t *n);
}

int countNonlinTokens(problem_s *p, PyObject *o, uint64_t *n) {
    if (Py_EnterRecursiveCall(" while counting formula tokens")) return -1;
    int rc = countNonlinTokensImpl(p, o, n);
    Py_LeaveRecursiveCall();
    return rc;
}

namespace {
int countNonlinTokensImpl(problem_s *p, PyObject *o, uint64_t *n) {
    if (isNumericConstant(o) || zpy_isVar(o)) {
        *n += 1;
        return 0;
    }
    if (zpy_isLinterm(o)) {
        *n += 3;
        return 0;
    }
    if (zpy_isQuadterm(o)) {
        *n += 5;
        return 0;
    }
    if (zpy_isExpression(o)) {
        // Never below one token and never subtracting: the writer may emit the constant 0.
        expression_s *e = asExpr(o);
        uint64_t t = (e->constant != 0.0 ? 2 : 0) + 4 * (e->linear ? e->linear->map.size() : 0) +
                     6 * (e->quad ? quadmap_size(e->quad) : 0);
        *n += t < 1 ? 1 : t;
        return 0;
    }
    if (!zpy_isNonlin(o)) {
        if (PyCallable_Check(o)) {
            *n += 1;
            return 0;
        }
        return modelErrI("Unrecognized member of a nonlinear expression");
    }
    nonlin_s *node = asNonlin(o);
    if (node->op < 0 || node->op >= OP_COUNT)
        return modelErrI("Unrecognized member of a nonlinear expression");
    const nonlin_op_info &info = printToolArray[node->op];
    PyObject *a = node->args;
    auto operand = [&](PyObject *x) -> int {
        if (PyCallable_Check(x) && !zpy_isModelObject(x)) {
            *n += 1;
            return 0;
        }
        return countNonlinTokens(p, x, n);
    };
    if (info.arity == 1) {
        if (PyCallable_Check(a) && !zpy_isModelObject(a)) {
            *n += 3;
            return 0;
        }
        if (countNonlinTokens(p, a, n) != 0) return -1;
        *n += 2;
        return 0;
    }
    if (info.arity == 2) {
        if (!PyTuple_Check(a)) return modelErrI("Binary operator should have tuple for arguments");
        for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(a); ++i)
            if (operand(PyTuple_GET_ITEM(a, i)) != 0) return -1;
        *n += 1;
        return 0;
    }
    if (!PyTuple_Check(a) && !PyList_Check(a))
        return modelErrI("N-ary operator should have list or tuple of arguments");
    Py_ssize_t size = PySequence_Fast_GET_SIZE(a);
    for (Py_ssize_t i = 0; i < size; ++i)
        if (operand(PySequence_Fast_GET_ITEM(a, i)) != 0) return -1;
    uint64_t k = static_cast<uint64_t>(size);
    if (node->op == OP_SUM || node->op == OP_MUL)
        *n += k;
    else if (info.tokenType == 12)
        *n += 2 * k;
    else
        *n += 2;
    return 0;
}

}  // namespace

int convertExpr(problem_s *problem, PyObject *obj, double *constant, uint64_t *nLin, int **linCols,
                double **linCoefs, uint64_t *nQuad, int **quadCols1, int **quadCols2,
                double **quadCoefs, uint64_t *nFormulas, uint64_t *nTokens, int **formulaCols,
                double **formulaFactors, int **formulaStarts, int **tokenTypes,
                double **tokenValues, int objectiveForm, int allocate) {
    if (!obj) return modelErrI("Cannot convert expression");
    int kind = getExprType(obj);
    if (kind < 0) return -1;
    *constant = 0;
    *nLin = *nQuad = *nFormulas = *nTokens = 0;
    bool counting = !linCols && !linCoefs && !quadCols1 && !quadCols2 && !quadCoefs &&
                    !formulaCols && !formulaFactors && !formulaStarts && !tokenTypes &&
                    !tokenValues;
    if (counting) {
        if (kind != EXPR_NONLIN) return countMember(problem, obj, nLin, nQuad, nFormulas, nTokens);
        nonlin_s *n = asNonlin(obj);
        if (n->op == OP_SUM && PyList_Check(n->args)) {
            for (Py_ssize_t i = 0; i < PyList_GET_SIZE(n->args); ++i)
                if (countMember(problem, PyList_GET_ITEM(n->args, i), nLin, nQuad, nFormulas,
                                nTokens) != 0)
                    return -1;
            return 0;
        }
        if (n->op == OP_MINUS && PyTuple_Check(n->args) && PyTuple_GET_SIZE(n->args) == 2) {
            for (Py_ssize_t i = 0; i < 2; ++i)
                if (countMember(problem, PyTuple_GET_ITEM(n->args, i), nLin, nQuad, nFormulas,
                                nTokens) != 0)
                    return -1;
            return 0;
        }
        return countMember(problem, obj, nLin, nQuad, nFormulas, nTokens);
    }

    // Writing in place relies on the caller having sized its buffers by a counting call:
    // check that the object needs no more than that count, so nothing is written past it.
    uint64_t cl = 0, cq = 0, cf = 0, ct = 0;
    if (!allocate) {
        double c0;
        if (convertExpr(problem, obj, &c0, &cl, nullptr, nullptr, &cq, nullptr, nullptr, nullptr,
                        &cf, &ct, nullptr, nullptr, nullptr, nullptr, nullptr, objectiveForm,
                        0) != 0)
            return -1;
        *constant = 0;
        *nLin = *nQuad = *nFormulas = *nTokens = 0;
    }
    Writer w{problem,   allocate != 0, objectiveForm != 0,       constant,  linCols,
             linCoefs,  nLin,          allocate ? kNoLimit : cl, quadCols1, quadCols2,
             quadCoefs, nQuad,         allocate ? kNoLimit : cq};
    if (kind != EXPR_NONLIN) return convertLinQuad(1.0, w, obj);

    nonlin_s *node = asNonlin(obj);
    std::vector<PyObject *> members;
    std::vector<double> mults;
    bool split = false;
    if (node->op == OP_SUM && PyList_Check(node->args)) {
        split = true;
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(node->args); ++i) {
            members.push_back(PyList_GET_ITEM(node->args, i));
            mults.push_back(1.0);
        }
    } else if (node->op == OP_MINUS && PyTuple_Check(node->args) &&
               PyTuple_GET_SIZE(node->args) == 2) {
        split = true;
        for (Py_ssize_t i = 0; i < 2; ++i) {
            if (getExprType(PyTuple_GET_ITEM(node->args, i)) < 0) {
                PyErr_Clear();
                return modelErrI("Invalid expression");
            }
            members.push_back(PyTuple_GET_ITEM(node->args, i));
            mults.push_back(i == 0 ? 1.0 : -1.0);
        }
    } else {
        members.push_back(obj);
        mults.push_back(1.0);
    }
    size_t slots = members.size();
    int base = 0;
    if (allocate) {
        if (growTo(formulaCols, slots) || growTo(formulaFactors, slots) ||
            growTo(formulaStarts, slots + 1))
            return -1;
    } else {
        base = (*formulaStarts)[0];
    }
    (*formulaStarts)[0] = allocate ? 0 : base;
    std::vector<int> types;
    std::vector<double> values;
    types.reserve(256);
    values.reserve(256);
    for (size_t k = 0; k < members.size(); ++k) {
        PyObject *mem = members[k];
        if (!zpy_isNonlin(mem)) {
            if (split && getExprType(mem) < 0) {
                PyErr_Clear();
                return modelErrI("Invalid expression in nonlinear sum");
            }
            if (convertLinQuad(mults[k], w, mem) != 0) return -1;
            continue;
        }
        uint64_t f = *nFormulas;
        if (!allocate && f >= cf) return Writer::overflow();
        (*formulaCols)[f] = -1;
        (*formulaFactors)[f] = 1.0;
        if (convertNonlinToTokens(problem, mem, &(*formulaCols)[f], &(*formulaFactors)[f], types,
                                  values, 64) != 0)
            return -1;
        if (mults[k] < 0) (*formulaFactors)[f] = -(*formulaFactors)[f];
        *nFormulas = f + 1;
        (*formulaStarts)[f + 1] = base + static_cast<int>(types.size());
    }
    if (!allocate && types.size() > ct) return Writer::overflow();
    if (allocate) {
        if (!*tokenTypes && growTo(tokenTypes, types.size() ? types.size() : 1)) return -1;
        if (!*tokenValues && growTo(tokenValues, values.size() ? values.size() : 1)) return -1;
    }
    if (!types.empty()) {
        std::memcpy(*tokenTypes, types.data(), types.size() * sizeof(int));
        std::memcpy(*tokenValues, values.data(), values.size() * sizeof(double));
    }
    *nTokens = types.size();
    return 0;
}

// _convertExpr(problem, obj, objective=False, inplace=False): the conversion seen from Python,
// for tests and diagnostics. Returns (constant, [(col, coef)], [(col1, col2, coef)],
// (counted linear, counted quadratic, counted formulas, counted tokens)).
PyObject *zpy_model_convertExprPy(PyObject *, PyObject *args, PyObject *kwds) {
    ZPY_BEGIN
    static const char *kw[] = {"problem", "obj", "objective", "inplace", "count_only", nullptr};
    PyObject *prob, *obj;
    int objective = 0, inplace = 0, countOnly = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwds, "O!O|ppp", const_cast<char **>(kw),
                                     &zelvo_problemType, &prob, &obj, &objective, &inplace,
                                     &countOnly))
        return nullptr;
    problem_s *p = reinterpret_cast<problem_s *>(prob);
    double constant = 0;
    uint64_t nl = 0, nq = 0, nf = 0, nt = 0;
    if (convertExpr(p, obj, &constant, &nl, nullptr, nullptr, &nq, nullptr, nullptr, nullptr, &nf,
                    &nt, nullptr, nullptr, nullptr, nullptr, nullptr, objective, 0) != 0)
        return nullptr;
    uint64_t counted[4] = {nl, nq, nf, nt};
    if (countOnly)
        return Py_BuildValue("(KKKK)", (unsigned long long)nl, (unsigned long long)nq,
                             (unsigned long long)nf, (unsigned long long)nt);
    std::vector<int> lc, q1, q2, fc, fs, tt;
    std::vector<double> lv, qv, ff, tv;
    int *plc = nullptr, *pq1 = nullptr, *pq2 = nullptr, *pfc = nullptr, *pfs = nullptr,
        *ptt = nullptr;
    double *plv = nullptr, *pqv = nullptr, *pff = nullptr, *ptv = nullptr;
    if (inplace) {
        lc.resize(nl + 1);
        lv.resize(nl + 1);
        q1.resize(nq + 1);
        q2.resize(nq + 1);
        qv.resize(nq + 1);
        fc.resize(nf + 1);
        ff.resize(nf + 1);
        fs.resize(nf + 2);
        tt.resize(nt + 1);
        tv.resize(nt + 1);
        plc = lc.data(), plv = lv.data(), pq1 = q1.data(), pq2 = q2.data(), pqv = qv.data();
        pfc = fc.data(), pff = ff.data(), pfs = fs.data(), ptt = tt.data(), ptv = tv.data();
        fs[0] = 0;
    }
    int rc = convertExpr(p, obj, &constant, &nl, &plc, &plv, &nq, &pq1, &pq2, &pqv, &nf, &nt, &pfc,
                         &pff, &pfs, &ptt, &ptv, objective, inplace ? 0 : 1);
    PyObject *result = nullptr;
    if (rc == 0) {
        PyObject *lin = PyList_New(0), *quad = PyList_New(0);
        for (uint64_t i = 0; lin && i < nl; ++i) {
            PyObject *t = Py_BuildValue("(id)", plc[i], plv[i]);
            if (!t || PyList_Append(lin, t) < 0) Py_CLEAR(lin);
            Py_XDECREF(t);
        }
        for (uint64_t i = 0; quad && i < nq; ++i) {
            PyObject *t = Py_BuildValue("(iid)", pq1[i], pq2[i], pqv[i]);
            if (!t || PyList_Append(quad, t) < 0) Py_CLEAR(quad);
            Py_XDECREF(t);
        }
        if (lin && quad)
            result = Py_BuildValue("(dOO(KKKK))", constant, lin, quad,
                                   (unsigned long long)counted[0], (unsigned long long)counted[1],
                                   (unsigned long long)counted[2], (unsigned long long)counted[3]);
        Py_XDECREF(lin);
        Py_XDECREF(quad);
    }
    if (!inplace) {
        for (void *blk :
             {static_cast<void *>(plc), static_cast<void *>(plv), static_cast<void *>(pq1),
              static_cast<void *>(pq2), static_cast<void *>(pqv), static_cast<void *>(pfc),
              static_cast<void *>(pff), static_cast<void *>(pfs), static_cast<void *>(ptt),
              static_cast<void *>(ptv)})
            zo_MemoryAllocator_Free_Untyped(zo_MemoryAllocator_DefaultHeap, &blk);
    }
    return result;
    ZPY_END(nullptr)
}
