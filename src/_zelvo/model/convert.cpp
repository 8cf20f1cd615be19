// Conversion of modelling objects into solver row data: constant, sorted (column, coefficient)
// pairs, quadratic triplets and nonlinear formulas; a counting mode sizes batch buffers.
#include <limits>
#include <vector>

#include "model/internal.h"
#include "model/rowsink.h"
#include "runtime/heap.h"
#include "sort/sort.h"

namespace {

// Turns a modelling object into one solver row, in two steps that must agree: zpy_countRow says
// how much room a row needs, and zpy_convertRow writes it through a zpy_RowSink. Both split a
// top-level sum list or a two-operand difference into members, so that linear and quadratic
// members go to their own arrays and only nonlinear members become token formulas. Every write is
// preceded by reserve, which enlarges a growing sink and fails on a fixed one that was sized too
// small. Functions return 0, or -1 with a Python error set.
int countNonlinTokens(PyObject *o, uint64_t *n);

int overflow() {
    PyErr_SetString(PyExc_RuntimeError, "Conversion wrote more entries than it counted");
    return -1;
}

// Room for `need` entries of `part`: a fixed sink refuses, a growing one grows.
inline int reserve(zpy_RowSink *s, int part, uint64_t need) {
    if (need <= s->capacity[part]) return 0;
    if (!s->grow) return overflow();
    return s->grow(s, part, need);
}

// Where one conversion writes.
struct Writer {
    const zpy_ColumnResolver &cols;
    zpy_RowSink *s;
    bool objForm;

    int reserveLin(uint64_t extra) { return reserve(s, ZPY_ROW_LINEAR, s->nLin + extra); }
    int reserveQuad(uint64_t extra) { return reserve(s, ZPY_ROW_QUADRATIC, s->nQuad + extra); }
    // Does not check capacity: reserveLin must have been called for this entry. Nothing is written
    // if the column cannot be resolved.
    int putLin(const var_s *v, double c, const char *ctx) {
        int col;
        if (zpy_columnOf(cols, v, ctx, &col) != 0) return -1;
        s->linCols[s->nLin] = col;
        s->linCoefs[s->nLin] = c;
        ++s->nLin;
        return 0;
    }
    // Does not check capacity either; reserveQuad comes first. Both columns are resolved before
    // the zero test, so a term with coefficient 0 can still fail on its variables.
    int putQuad(const var_s *x, const var_s *y, double c, const char *ctx) {
        int i, j;
        if (zpy_columnOf(cols, x, ctx, &i) != 0 || zpy_columnOf(cols, y, ctx, &j) != 0) return -1;
        // An off-diagonal product is stored once with half its coefficient, and the objective form
        // doubles every entry. So 3*x*y is stored as 1.5 in a constraint and 3 in an objective,
        // while 3*x*x is stored as 3 and 6.
        double cc = i != j ? c / 2 : c;
        if (objForm) cc *= 2;
        if (cc == 0.0) return 0;
        s->quadCols1[s->nQuad] = i;
        s->quadCols2[s->nQuad] = j;
        s->quadCoefs[s->nQuad] = cc;
        ++s->nQuad;
        return 0;
    }
};

// Adds `m` times a non-nonlinear object to the row. It accumulates, so zpy_convertRow can call it
// once per member, with m = -1 for the right side of a difference.
int convertLinQuad(double m, Writer &w, PyObject *o) {
    if (isNumericConstant(o)) {
        w.s->constant += zpy_numValue(o) * m;
        return 0;
    }
    if (zpy_isVar(o)) {
        if (w.reserveLin(1) != 0) return -1;
        return w.putLin(asVar(o), m, "linear term defining constraint");
    }
    if (zpy_isLinterm(o)) {
        // A zero term leaves no entry, and its variable's column is not looked up.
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
        w.s->constant += e->constant * m;
        if (e->linear && !e->linear->map.empty()) {
            if (w.reserveLin(e->linear->map.size()) != 0) return -1;
            // Noted before writing, because nLin changes below and decides whether the entries may
            // stay unsorted.
            const bool alone = w.s->nLin == 0;
            // A packed row is read where it lies: no table is built for it.
            const zpy_LinBlock *blk;
            size_t first, last;
            // On success the row is the half-open range first to last of the block, and pos[k]
            // leads to the variable of coefficient k.
            if (e->linear->map.packedRow(&blk, &first, &last)) {
                for (size_t k = first; k < last; ++k)
                    if (w.putLin(blk->vars[static_cast<size_t>(blk->pos[k])], blk->coefs[k] * m,
                                 "linear part of constraint") != 0)
                        return -1;
            } else {
                // Each variable's column is read: fetched ahead, as the map's entries are.
                int rc = 0;
                zpy_forEachFetchingAhead(
                    e->linear->map.begin(), e->linear->map.end(), [&](const auto &en) {
                        // The walk cannot be stopped from inside, so rc keeps the first failure
                        // and turns the remaining calls into no-ops.
                        if (rc == 0 && en.second != 0.0)
                            rc = w.putLin(en.first, en.second * m, "linear part of constraint");
                    });
                if (rc != 0) return -1;
            }
            // Sorting may be skipped only if the sink accepts any order and these are the row's
            // first entries. Otherwise the array is sorted from its start, which mixes these
            // entries with those of earlier members.
            if (!(alone && w.s->anyLinearOrder))
                zpy_Sort_Int_Dbl(w.s->linCols, w.s->linCoefs, w.s->nLin);
        }
        if (e->quad) {
            if (e->unlinked) {
                for (auto &outer : e->quad->map())
                    for (const var_s *v : {outer.first}) {
                        int col;
                        // Resolves ownerless variables for the check alone; col is not used. The
                        // loop below skips zero coefficients before it resolves anything, so a
                        // variable with nothing but zeros would otherwise pass unchecked.
                        if (!v->owner &&
                            zpy_columnOf(w.cols, v, "quadratic part of constraint", &col) != 0)
                            return -1;
                    }
            }
            uint64_t pairs = quadmap_size(e->quad);
            if (pairs) {
                // Reserves for every stored pair. Zero coefficients are skipped afterwards, so
                // fewer entries may be written.
                if (w.reserveQuad(pairs) != 0) return -1;
                for (auto &outer : e->quad->map())
                    for (auto &en : outer.second->map)
                        if (en.second != 0.0 && w.putQuad(outer.first, en.first, en.second * m,
                                                          "quadratic part of constraint") != 0)
                            return -1;
                zpy_LexSort_IntInt_Dbl(w.s->quadCols1, w.s->quadCols2, w.s->quadCoefs, w.s->nQuad);
            }
        }
        return 0;
    }
    return modelErrI("Invalid expression");
}

// Adds one member's needs to the running totals. Expressions count all stored entries, zeros
// included, so the linear and quadratic totals can exceed what convertLinQuad writes but do not
// fall below it. Constants need no room, since they go into the sink's constant.
int countMember(PyObject *o, uint64_t *nl, uint64_t *nq, uint64_t *nf, uint64_t *nt) {
    if (zpy_isNonlin(o)) {
        uint64_t t = 0;
        // Each formula is given one token more than its tree needs.
        if (countNonlinTokens(o, &t) != 0) return -1;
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

int countNonlinTokensImpl(PyObject *o, uint64_t *n);

int countNonlinTokens(PyObject *o, uint64_t *n) {
    // Deeply nested formulas raise a RecursionError here instead of exhausting the C stack. The
    // recursion in countNonlinTokensImpl goes through this wrapper for that reason.
    // Py_LeaveRecursiveCall may be called only after a successful enter.
    if (Py_EnterRecursiveCall(" while counting formula tokens")) return -1;
    int rc = countNonlinTokensImpl(o, n);
    Py_LeaveRecursiveCall();
    return rc;
}

int countNonlinTokensImpl(PyObject *o, uint64_t *n) {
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
        // A constant 5 with two linear terms and one product counts 2 + 4*2 + 6 = 16 tokens; an
        // empty expression counts 1.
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
    // Checked before op is used as an index into printToolArray.
    if (node->op < 0 || node->op >= OP_COUNT)
        return modelErrI("Unrecognized member of a nonlinear expression");
    const nonlin_op_info &info = printToolArray[node->op];
    PyObject *a = node->args;
    // A plain callable counts as one token; model objects always take the full count, even if they
    // can be called.
    auto operand = [&](PyObject *x) -> int {
        if (PyCallable_Check(x) && !zpy_isModelObject(x)) {
            *n += 1;
            return 0;
        }
        return countNonlinTokens(x, n);
    };
    // A one-argument operator holds its operand directly in args, not in a tuple. Applied to a
    // variable it counts 1 + 2 = 3 tokens.
    if (info.arity == 1) {
        if (PyCallable_Check(a) && !zpy_isModelObject(a)) {
            *n += 3;
            return 0;
        }
        if (countNonlinTokens(a, n) != 0) return -1;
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
    // The extra tokens depend on the operator. Over three variables a sum counts 3 + 3 = 6, the
    // tokenType 12 group 3 + 6 = 9 and the others 3 + 2 = 5.
    if (node->op == OP_SUM || node->op == OP_MUL)
        *n += k;
    else if (info.tokenType == 12)
        *n += 2 * k;
    else
        *n += 2;
    return 0;
}

}  // namespace

// Must split the object exactly as zpy_convertRow does, or a fixed sink sized from these counts
// runs out of room. A sum list of x, 3*y and a one-argument operator on x gives 2 linear entries,
// 1 formula and 3 + 1 = 4 tokens.
int zpy_countRow(PyObject *obj, zpy_RowCounts *out) {
    *out = zpy_RowCounts();
    if (!obj) return modelErrI("Cannot convert expression");
    int kind = getExprType(obj);
    if (kind < 0) return -1;
    uint64_t *nl = &out->linear, *nq = &out->quadratic, *nf = &out->formulas, *nt = &out->tokens;
    if (kind != EXPR_NONLIN) return countMember(obj, nl, nq, nf, nt);
    nonlin_s *n = asNonlin(obj);
    // Only the top level is split: a sum nested inside a member is counted as part of that
    // member's formula.
    if (n->op == OP_SUM && PyList_Check(n->args)) {
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(n->args); ++i)
            if (countMember(PyList_GET_ITEM(n->args, i), nl, nq, nf, nt) != 0) return -1;
        return 0;
    }
    if (n->op == OP_MINUS && PyTuple_Check(n->args) && PyTuple_GET_SIZE(n->args) == 2) {
        for (Py_ssize_t i = 0; i < 2; ++i)
            if (countMember(PyTuple_GET_ITEM(n->args, i), nl, nq, nf, nt) != 0) return -1;
        return 0;
    }
    return countMember(obj, nl, nq, nf, nt);
}

int zpy_convertRow(const zpy_ColumnResolver &cols, PyObject *obj, bool objectiveForm,
                   zpy_RowSink *sink) {
    if (!obj) return modelErrI("Cannot convert expression");
    int kind = getExprType(obj);
    if (kind < 0) return -1;
    // Resets the counters but not the arrays or capacities, so a sink can be used for one row
    // after another.
    sink->constant = 0;
    sink->nLin = sink->nQuad = sink->nFormulas = sink->nTokens = 0;
    Writer w{cols, sink, objectiveForm};
    if (kind != EXPR_NONLIN) return convertLinQuad(1.0, w, obj);

    nonlin_s *node = asNonlin(obj);
    // These are borrowed references, valid as long as `obj` keeps its arguments.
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
            // Both sides of a difference are checked before anything is written, and the specific
            // error gives way to a general one. Members of a sum are checked later, one at a time.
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
    // A growing sink gets room for as many formulas as there are members, though some may turn out
    // linear. This also creates formulaStarts before its first entry is set.
    if (sink->grow && reserve(sink, ZPY_ROW_FORMULAS, members.size()) != 0) return -1;
    // Offsets count from tokenBase, not from this row. With tokenBase 100 and formulas of 4 and 6
    // tokens the starts are 100, 104 and 110. The array may still be null, for instance when an
    // empty sum reserved nothing.
    if (sink->formulaStarts) sink->formulaStarts[0] = sink->tokenBase;
    // Tokens of all the row's formulas collect here and are copied once at the end, when their
    // total is known.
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
        uint64_t f = sink->nFormulas;
        if (reserve(sink, ZPY_ROW_FORMULAS, f + 1) != 0) return -1;
        // Starting values: no column and a factor of 1. convertNonlinToTokens receives pointers to
        // both and can replace them.
        sink->formulaCols[f] = -1;
        sink->formulaFactors[f] = 1.0;
        if (convertNonlinToTokens(cols, mem, &sink->formulaCols[f], &sink->formulaFactors[f],
                                  types, values, 64) != 0)
            return -1;
        // Subtraction is carried by the formula's factor, so the tokens stay as they were built.
        if (mults[k] < 0) sink->formulaFactors[f] = -sink->formulaFactors[f];
        sink->nFormulas = f + 1;
        // types holds the tokens of all formulas so far, so its size marks the end of this one and
        // the start of the next.
        sink->formulaStarts[f + 1] = sink->tokenBase + static_cast<int>(types.size());
    }
    // A growing sink always holds a token array, if only of one entry.
    uint64_t need = types.size();
    if (sink->grow && need == 0) need = 1;
    if (reserve(sink, ZPY_ROW_TOKENS, need) != 0) return -1;
    // Skipped when empty, because the sink's arrays may be null and memcpy needs valid pointers
    // even for zero bytes.
    if (!types.empty()) {
        std::memcpy(sink->tokenTypes, types.data(), types.size() * sizeof(int));
        std::memcpy(sink->tokenValues, values.data(), values.size() * sizeof(double));
    }
    sink->nTokens = types.size();
    return 0;
}

namespace {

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

// Doubles the capacity, or takes `need` if that is larger: from 4, a need of 5 gives 8; from 0, a
// need of 3 gives 3. Doubling keeps the number of reallocations low when entries arrive one by
// one.
int growHeapSink(zpy_RowSink *s, int part, uint64_t need) {
    uint64_t n = s->capacity[part] * 2;
    if (n < need) n = need;
    int rc = 0;
    switch (part) {
        case ZPY_ROW_LINEAR: rc = growTo(&s->linCols, n) || growTo(&s->linCoefs, n); break;
        case ZPY_ROW_QUADRATIC:
            rc = growTo(&s->quadCols1, n) || growTo(&s->quadCols2, n) || growTo(&s->quadCoefs, n);
            break;
        // formulaStarts gets one entry more than there are formulas, for the offset that closes
        // the last one.
        case ZPY_ROW_FORMULAS:
            rc = growTo(&s->formulaCols, n) || growTo(&s->formulaFactors, n) ||
                 growTo(&s->formulaStarts, n + 1);
            break;
        default: rc = growTo(&s->tokenTypes, n) || growTo(&s->tokenValues, n); break;
    }
    if (rc != 0) return -1;
    // Recorded only after all arrays of the part have grown. If one fails, the old capacity still
    // holds for each of them.
    s->capacity[part] = n;
    return 0;
}

}  // namespace

zpy_HeapRowSink::zpy_HeapRowSink() {
    // A non-null grow is what makes reserve enlarge this sink instead of reporting an overflow.
    grow = growHeapSink;
}

// The sink owns its arrays, so pointers taken from it end with it. An array added to growHeapSink
// has to be added here too.
zpy_HeapRowSink::~zpy_HeapRowSink() {
    for (int **a : {&linCols, &quadCols1, &quadCols2, &formulaCols, &formulaStarts, &tokenTypes})
        zpy_free(a);
    for (double **a : {&linCoefs, &quadCoefs, &formulaFactors, &tokenValues}) zpy_free(a);
}
