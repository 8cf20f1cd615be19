// Adding constraints: conversion into a growing batch of rows, sent in as few calls as possible.
#include <algorithm>
#include <string>
#include <vector>

#include "model/conslots.h"
#include "problem/convert.h"
#include "problem/gateway.h"
#include "problem/nlobjective.h"
#include "runtime/env.h"
#include "runtime/errors.h"
#include "runtime/heap.h"
#include "runtime/numpy.h"
#include "sort/sort.h"

namespace nb = nanobind;

namespace {


// The columns of the variables of the last block of product rows met (-1: resolved entry by
// entry), and whether they strictly increase with position, which puts every row of the block
// in column order; `step` when they are position + offset (the variables of one addVariables
// call), so that a row's columns need no look-up. Holds the block while it is cached.
struct BlockColumns {
    zpy_LinBlock *block = nullptr;
    std::vector<int> cols;
    bool increasing = false;
    bool step = false;
    int offset = 0;

    BlockColumns() = default;
    BlockColumns(BlockColumns &&o) noexcept
        : block(o.block), cols(std::move(o.cols)), increasing(o.increasing), step(o.step),
          offset(o.offset) {
        o.block = nullptr;
    }
    BlockColumns &operator=(BlockColumns &&o) noexcept {
        std::swap(block, o.block);
        cols.swap(o.cols);
        std::swap(increasing, o.increasing);
        std::swap(step, o.step);
        std::swap(offset, o.offset);
        return *this;
    }
    ~BlockColumns() {
        if (block) zpy_releaseLinBlock(block);
    }
    void load(const zpy_ColumnResolver &r, const zpy_LinBlock *b) {
        cols.resize(b->vars.size());
        increasing = true;
        for (size_t i = 0; i < cols.size(); ++i) {
            const var_s *v = b->vars[i];
            const problem_s *o = v->owner;
            cols[i] = o == r.owner || (o && o == r.alsoOwner) ? static_cast<int>(v->low) : -1;
            increasing = increasing && cols[i] >= 0 && (i == 0 || cols[i - 1] < cols[i]);
        }
        offset = cols.empty() ? 0 : cols[0];
        step = increasing;
        for (size_t i = 0; i < cols.size() && step; ++i)
            step = cols[i] == offset + static_cast<int>(i);
        zpy_LinBlock *held = const_cast<zpy_LinBlock *>(b);
        ++held->holders;
        if (block) zpy_releaseLinBlock(block);
        block = held;
    }
};

// Rows collected for one solver add; named and unnamed rows never share a batch.
struct ConstraintBatch {
    int rows = 0;
    bool named = false;
    std::vector<int64_t> starts{0};
    std::vector<int64_t> qcounts;
    std::vector<int> cols, q1, q2, frows, fcols, fstarts{0}, ttypes;
    std::vector<double> coefs, qcoefs, ffactors, tvalues, rhs, rng;
    std::vector<char> types, names;
    BlockColumns blockColumns;
    // How linear rows find their columns: the problem's owner and parent do not change while a
    // call runs, so it is made once per call (`columnsFor` the problem it was made for).
    const problem_s *columnsFor = nullptr;
    zpy_ColumnResolver columns{};
    // Rows taken where they lie, in a block whose positions are the columns: until a row of any
    // other kind comes, the batch's linear entries are the block's [viewFirst, viewLast) and
    // `cols` and `coefs` stay empty. The block is the one blockColumns holds.
    const zpy_LinBlock *view = nullptr;
    size_t viewFirst = 0, viewLast = 0;
    // Linear entries held: the first `lin` of `cols` and `coefs`, whose sizes only grow (in
    // steps), so that a row's entries are written without resizing the arrays row by row.
    size_t lin = 0;
    // Constraints without variables that this call made objects of the deprecated unlinked
    // mode (a serial of their own): a failed call gives them back their former state.
    std::vector<nb::object> madeUnlinked;

    size_t linearCount() const { return view ? viewLast - viewFirst : lin; }
    const int *linearCols() const { return view ? view->pos.data() + viewFirst : cols.data(); }
    const double *linearCoefs() const {
        return view ? view->coefs.data() + viewFirst : coefs.data();
    }
    // The viewed entries copied into the batch's own arrays.
    void unview() {
        if (!view) return;
        cols.assign(view->pos.begin() + static_cast<std::ptrdiff_t>(viewFirst),
                    view->pos.begin() + static_cast<std::ptrdiff_t>(viewLast));
        coefs.assign(view->coefs.begin() + static_cast<std::ptrdiff_t>(viewFirst),
                     view->coefs.begin() + static_cast<std::ptrdiff_t>(viewLast));
        lin = cols.size();
        view = nullptr;
    }

    // Objects of this call are entered from list position `firstItem` on, object i as row
    // firstRow + i - firstItem; those before `settled` have been looked at by linkSettled, and
    // those before `linked` were all linked by it and no longer carry the entered mark.
    struct {
        Py_ssize_t firstItem = 0, settled = 0, linked = 0;
        int64_t firstRow = -1;
    } early;

    // Empties the batch for the next rows; its arrays keep their room.
    void clear() {
        rows = 0;
        named = false;
        starts.assign(1, 0);
        fstarts.assign(1, 0);
        for (auto *v : {&qcounts}) v->clear();
        lin = 0;
        for (auto *v : {&q1, &q2, &frows, &fcols, &ttypes}) v->clear();
        for (auto *v : {&qcoefs, &ffactors, &tvalues, &rhs, &rng}) v->clear();
        types.clear();
        names.clear();
        view = nullptr;
        viewFirst = viewLast = 0;
    }
    // A batch this large goes to the library before it takes more rows: its arrays stay small
    // enough to be reused warm rather than grown through memory never touched before. Entries
    // viewed where they lie take no room in the batch, so only its own count; and rows viewed
    // in a product's block go over whole, so that the library takes them in one call and
    // grows its store once.
    bool full() const {
        return (rows >= kFlushRows && !view) || lin >= kFlushEntries ||
               names.size() >= kFlushEntries;
    }
    static constexpr int kFlushRows = 1 << 14;
    static constexpr size_t kFlushEntries = size_t(1) << 18;
    // Linear entries, quadratic entries, formulas and formula tokens held.
    void resizeParts(size_t linear, size_t quad, size_t formulas, size_t tokens) {
        cols.resize(linear);
        coefs.resize(linear);
        q1.resize(quad);
        q2.resize(quad);
        qcoefs.resize(quad);
        fcols.resize(formulas);
        ffactors.resize(formulas);
        fstarts.resize(formulas + 1);
        ttypes.resize(tokens);
        tvalues.resize(tokens);
    }
};

// The serial of a constraint of the deprecated unlinked mode.
inline uint64_t conSerial(const constraint_s *c) {
    return (static_cast<uint64_t>(c->high) << 32) | c->low;
}

// Every object entered is in the constraints list from the call's first position on, where both
// exits clear the mark; those before `from` have had it cleared already.
void clearEntered(problem_s *p, Py_ssize_t from) {
    Py_ssize_t n = PyList_GET_SIZE(p->constraints);
    for (Py_ssize_t i = from; i < n; ++i) {
        constraint_s *c = reinterpret_cast<constraint_s *>(PyList_GET_ITEM(p->constraints, i));
        zpy_con_setEntered(c, false);
    }
}

struct AddState {
    ConstraintBatch batch;
};

// Inline in both row loops: a call per row costs more than its body.
inline __attribute__((always_inline)) void getRhsSense(const constraint_s *c, char *type,
                                                       double *rhs, double *range) {
    double lb = zpy_con::lowerOf(c), ub = zpy_con::upperOf(c);
    *range = 0.0;
    if (lb > -ZLVO_INFINITY && ub < ZLVO_INFINITY) {
        if (lb == ub) {
            *type = 'E';
            *rhs += lb;
        } else {
            *type = 'R';
            *rhs += ub;
            *range = ub - lb;
        }
    } else if (lb > -ZLVO_INFINITY) {
        *type = 'G';
        *rhs += lb;
    } else if (ub < ZLVO_INFINITY) {
        *type = 'L';
        *rhs += ub;
    } else {
        *type = 'N';
    }
}

int readRows(problem_s *p, int64_t *rows) {
    return CALLLIB(ZLVOgetintattrib64, p, ZLVO_ORIGINALROWS, rows);
}

int flushConstraints(problem_s *p, ConstraintBatch &b) {
    if (b.rows == 0) {
        b.clear();
        return 0;
    }
    int64_t r0 = 0;
    int rc = readRows(p, &r0);
    int first = static_cast<int>(r0);
    if (rc == 0)
        rc = CALLLIB(ZLVOaddrows64, p, b.rows, static_cast<int64_t>(b.linearCount()),
                     b.types.data(), b.rhs.data(), b.rng.data(), b.starts.data(), b.linearCols(),
                     b.linearCoefs());
    if (rc == 0 && b.named)
        rc = CALLLIB(ZLVOaddnames, p, 1, b.names.data(), first, first + b.rows - 1);
    if (rc == 0 && !b.q1.empty()) {
        size_t off = 0;
        for (int r = 0; rc == 0 && r < b.rows; ++r) {
            int64_t n = b.qcounts[static_cast<size_t>(r)];
            if (n == 0) continue;
            rc = CALLLIB(ZLVOaddqmatrix64, p, first + r, n, b.q1.data() + off, b.q2.data() + off,
                         b.qcoefs.data() + off);
            off += static_cast<size_t>(n);
        }
    }
    if (rc == 0 && !b.fcols.empty()) {
        rc = CALLLIB(ZSLPaddcoefs, p, static_cast<int>(b.fcols.size()), b.frows.data(),
                     b.fcols.data(), b.ffactors.data(), b.fstarts.data(), 1, b.ttypes.data(),
                     b.tvalues.data());
        if (rc == 0) p->nlConstraintCount += 1;
    }
    b.clear();
    return rc;
}

// An object the call entered that nothing but the problem's list holds any more (a constraint
// a generator made and handed over) can be seen again only through that list. It is linked to
// its row at once, so that its body and slots go while they are still in the cache rather than
// all together when the call ends; the object the call is entering now is still held by the walk.
// Subclasses may carry weak references or a dictionary that reach them otherwise: only the exact
// type is linked early. Nothing can meet such an object again in this call, so its entered mark
// goes with it; while every object so far has been linked here, the ends of the call need not
// visit them again.
void linkSettled(problem_s *p, ConstraintBatch &b) {
    if (b.early.firstRow < 0 || p->unlinkedConstraints) return;
    Py_ssize_t last = PyList_GET_SIZE(p->constraints) - 1;
    for (Py_ssize_t i = b.early.settled; i < last; ++i) {
        PyObject *o = PyList_GET_ITEM(p->constraints, i);
        constraint_s *c = reinterpret_cast<constraint_s *>(o);
        if (Py_REFCNT(o) != 1 || Py_TYPE(o) != &zelvo_constraintType ||
            zpy_con_linkMode(c) != ZPY_CON_LINK_LINKED || !zpy_con_isUnlinked(c))
            continue;
        zpy_con_link(c, p, static_cast<uint32_t>(b.early.firstRow + (i - b.early.firstItem)));
        zpy_con_setEntered(c, false);
        if (b.early.linked == i) b.early.linked = i + 1;
    }
    if (last > b.early.settled) b.early.settled = last;
}

// Rows up to this many entries are ordered by insertion rather than by the general sort.
constexpr size_t kInsertionRow = 16;

// A purely linear expression (nearly every row of a real model) is written in one pass.
int appendLinearBody(problem_s *p, expression_s *e, ConstraintBatch &b, double *constant) {
    *constant = e->constant;
    if (!e->linear || e->linear->map.empty()) return 0;
    // A row of a product's block: distinct variables, no zero, read straight from the block.
    const zpy_LinBlock *blk;
    size_t first, last;
    const bool packed = e->linear->map.packedRow(&blk, &first, &last);
    if (b.columnsFor != p) {
        b.columns = zpy_problemColumns(p);
        b.columnsFor = p;
    }
    const zpy_ColumnResolver &cols = b.columns;
    if (packed) {
        BlockColumns &bc = b.blockColumns;
        if (bc.block != blk) {
            b.unview();
            bc.load(cols, blk);
        }
        // Consecutive rows of a block whose positions are the columns go to the library as
        // they lie.
        if (bc.step && bc.offset == 0 && (b.view ? b.viewLast == first : b.lin == 0)) {
            if (!b.view) {
                b.view = blk;
                b.viewFirst = first;
            }
            b.viewLast = last;
            return 0;
        }
    }
    b.unview();
    size_t l0 = b.lin, n = e->linear->map.size(), w = 0;
    if (b.cols.size() < l0 + n) {
        size_t want = std::max(2 * b.cols.size(), l0 + n);
        // The rows after this one in the block usually follow it into the batch: room for
        // them too.
        if (packed) want = std::max(want, l0 + (blk->pos.size() - first));
        b.cols.resize(want);
        b.coefs.resize(want);
    }
    b.lin = l0 + n;
    int *lc = b.cols.data() + l0;
    double *lv = b.coefs.data() + l0;
    if (packed) {
        const BlockColumns &bc = b.blockColumns;
        const int32_t *pos = blk->pos.data();
        const double *coefs = blk->coefs.data();
        if (bc.step) {
            for (size_t k = first; k < last; ++k, ++w) {
                lc[w] = pos[k] + bc.offset;
                lv[w] = coefs[k];
            }
            return 0;
        }
        if (bc.increasing) {
            for (size_t k = first; k < last; ++k, ++w) {
                lc[w] = bc.cols[static_cast<size_t>(pos[k])];
                lv[w] = coefs[k];
            }
            return 0;
        }
        for (size_t k = first; k < last; ++k, ++w) {
            const size_t j = static_cast<size_t>(pos[k]);
            lc[w] = bc.cols[j];
            if (lc[w] < 0 &&
                zpy_columnOf(cols, blk->vars[j], "linear part of constraint", &lc[w]) != 0)
                return -1;
            lv[w] = coefs[k];
        }
        zpy_Sort_Int_Dbl(lc, lv, w);
        return 0;
    }
    // Every variable is fetched before the first column is read: the variables of a row lie
    // scattered over memory, and the waits then overlap.
    auto readEntries = [&](auto it, auto end) {
        for (auto k = it; k != end; ++k) __builtin_prefetch((*k).first);
        for (; it != end; ++it) {
            if ((*it).second == 0.0) continue;
            if (zpy_columnOf(cols, (*it).first, "linear part of constraint", &lc[w]) != 0)
                return -1;
            lv[w++] = (*it).second;
        }
        return 0;
    };
    const zpy_LinMap &map = e->linear->map;
    // A few entries side by side are read as the array they are.
    const zpy_LinMap::value_type *en = map.inlineEntries();
    if (map.isInline() ? readEntries(en, en + map.inlineCount())
                       : readEntries(map.begin(), map.end()))
        return -1;
    // Rows written element by element are short and often in column order already: those are
    // ordered here by insertion, which passes over an ordered row in one comparison per entry.
    if (w <= kInsertionRow) {
        for (size_t k = 1; k < w; ++k) {
            const int col = lc[k];
            if (lc[k - 1] <= col) continue;
            const double val = lv[k];
            size_t h = k;
            do {
                lc[h] = lc[h - 1];
                lv[h] = lv[h - 1];
                --h;
            } while (h > 0 && lc[h - 1] > col);
            lc[h] = col;
            lv[h] = val;
        }
    } else {
        zpy_Sort_Int_Dbl(lc, lv, w);
    }
    b.lin = l0 + w;
    return 0;
}

// Any other body: counted first, so that the batch grows once, then written in place.
int appendGeneralBody(problem_s *p, PyObject *body, ConstraintBatch &b, double *constantOut,
                      size_t *quadOut) {
    zpy_RowCounts n;
    if (zpy_countRow(body, &n) != 0) return -1;
    // Formulas are held by the nonlinear layer: without it the row has no place to go.
    if (n.formulas != 0 && !zpy_hasNonlinearLayer(p)) {
        PyErr_SetString(zpy_model_exc,
                        "Nonlinear constraints need the nonlinear layer, which is not available");
        return -1;
    }
    b.unview();
    b.cols.resize(b.lin);
    b.coefs.resize(b.lin);
    // The solver's row count only numbers the rows of formula coefficients; linear rows
    // need no library call here.
    int64_t r0 = 0;
    if (n.formulas != 0) {
        int rc = readRows(p, &r0);
        if (rc != 0) return rc;
    }
    size_t l0 = b.cols.size(), q0 = b.q1.size(), f0 = b.fcols.size(), t0 = b.ttypes.size();
    b.resizeParts(l0 + n.linear, q0 + n.quadratic, f0 + n.formulas, t0 + n.tokens);
    b.fstarts[f0] = static_cast<int>(t0);
    zpy_RowSink sink;
    sink.linCols = b.cols.data() + l0;
    sink.linCoefs = b.coefs.data() + l0;
    sink.quadCols1 = b.q1.data() + q0;
    sink.quadCols2 = b.q2.data() + q0;
    sink.quadCoefs = b.qcoefs.data() + q0;
    sink.formulaCols = b.fcols.data() + f0;
    sink.formulaFactors = b.ffactors.data() + f0;
    sink.formulaStarts = b.fstarts.data() + f0;
    sink.tokenTypes = b.ttypes.data() + t0;
    sink.tokenValues = b.tvalues.data() + t0;
    sink.tokenBase = static_cast<int>(t0);
    sink.capacity[ZPY_ROW_LINEAR] = n.linear;
    sink.capacity[ZPY_ROW_QUADRATIC] = n.quadratic;
    sink.capacity[ZPY_ROW_FORMULAS] = n.formulas;
    sink.capacity[ZPY_ROW_TOKENS] = n.tokens;
    if (zpy_convertRow(zpy_problemColumns(p), body, false, &sink) != 0) return -1;
    // The conversion may write fewer entries than counted; keep what it wrote.
    b.resizeParts(l0 + sink.nLin, q0 + sink.nQuad, f0 + sink.nFormulas, t0 + sink.nTokens);
    b.lin = b.cols.size();
    b.frows.resize(f0 + sink.nFormulas, static_cast<int>(r0) + b.rows);
    *constantOut = sink.constant;
    *quadOut = sink.nQuad;
    return 0;
}

int addConstraintToBatch(problem_s *p, PyObject *item, PyObject *name, ConstraintBatch &b) {
    if (checkProblemIsInitialized(p) != 0) return -1;
    nb::object holder;
    if (PyBool_Check(item)) {
        holder = nb::steal(constraint_new_constant(item == Py_True));
        if (!holder.is_valid()) return -1;
        item = holder.ptr();
    } else if (!PyObject_TypeCheck(item, &zelvo_constraintType)) {
        PyErr_SetString(zpy_model_exc, "Invalid constraint");
        return -1;
    }
    constraint_s *c = reinterpret_cast<constraint_s *>(item);
    // Only an object holding no slots can be invalid or linked already.
    if (zpy_con_slotCount(c) == 0) {
        if (checkConstraintValid(c) != 0) return -1;
        if (c->owner != nullptr) {
            PyErr_Format(zpy_model_exc, "Constraint already added to %s problem",
                         c->owner == static_cast<void *>(p) ? "this" : "another");
            return -1;
        }
    }
    if (zpy_con_linkMode(c) == ZPY_CON_LINK_UNLINKED && hasLinkedObjects(p)) {
        PyErr_SetString(zpy_model_exc,
                        "Constraint cannot be added because it contains unlinked variables");
        return -1;
    }
    if (zpy_hasUnlinkedMaps(p) && zpy_con_linkMode(c) == ZPY_CON_LINK_LINKED) {
        PyErr_SetString(zpy_model_exc,
                        "Constraint cannot be added because one or more variables "
                        "are linked to another problem");
        return -1;
    }
    PyObject *body = zpy_con::bodyOf(c);
    if (!body) {
        PyErr_SetString(zpy_model_exc, "Constraint cannot be added because it has no body");
        return -1;
    }
    // Objects of the deprecated unlinked mode are found through the problem's map.
    if (zpy_con_linkMode(c) == ZPY_CON_LINK_UNLINKED &&
        rowcolmap_has(p->unlinkedConstraints, conSerial(c))) {
        PyErr_SetString(zpy_model_exc, "Constraint already added to problem");
        return -1;
    }
    // Object i is row i: an object this call has already entered cannot take a second row.
    if (zpy_con_isEntered(c)) {
        PyErr_SetString(zpy_model_exc, "Constraint already added to this problem");
        return -1;
    }
    if (PyList_Append(p->constraints, item) != 0) return -1;
    if (zpy_con_linkMode(c) == ZPY_CON_LINK_NONE) {
        // Without variables it takes the problem's mode: an unlinked problem numbers it by a
        // serial of its own.
        if (zpy_hasUnlinkedMaps(p)) {
            b.madeUnlinked.push_back(nb::borrow(item));
            const uint64_t serial = zpr_py_env.nextConstraintSerial++;
            c->low = static_cast<uint32_t>(serial);
            c->high = static_cast<uint16_t>(serial >> 32);
            zpy_con_setLinkMode(c, ZPY_CON_LINK_UNLINKED);
        } else {
            zpy_con_setLinkMode(c, ZPY_CON_LINK_LINKED);
        }
    }
    zpy_con_setEntered(c, true);
    linkSettled(p, b);
    PyObject *own = zpy_con::nameOf(c);
    if (own && own != Py_None) {
        if (name && name != Py_None) {
            PyErr_SetString(zpy_interf_exc,
                            "Cannot pass the 'name' argument when constraint is already named");
            return -1;
        }
        name = own;
    }
    bool hasName = name && name != Py_None;
    if (b.rows > 0 && hasName != b.named) {
        int rc = flushConstraints(p, b);
        if (rc != 0) return rc;
    }
    b.named = hasName;
    double constant = 0.0;
    size_t wq = 0;
    if (zpy_isExpression(body) && !reinterpret_cast<expression_s *>(body)->quad) {
        if (appendLinearBody(p, reinterpret_cast<expression_s *>(body), b, &constant) != 0)
            return -1;
    } else if (appendGeneralBody(p, body, b, &constant, &wq) != 0) {
        return -1;
    }
    char type = 'N';
    double rhs = -constant, range = 0.0;
    getRhsSense(c, &type, &rhs, &range);
    b.types.push_back(type);
    b.rhs.push_back(rhs);
    b.rng.push_back(range);
    b.starts.push_back(static_cast<int64_t>(b.linearCount()));
    b.qcounts.push_back(static_cast<int64_t>(wq));
    if (hasName) {
        if (!PyUnicode_Check(name)) {
            PyErr_SetString(zpy_interf_exc,
                            "The 'name' argument must be a string or collection "
                            "of strings");
            return -1;
        }
        Py_ssize_t len = 0;
        const char *text = zpy_nameText(name, "Constraint", &len);
        if (!text) return -1;
        b.names.insert(b.names.end(), text, text + len);
        b.names.push_back('\0');
    }
    if (zpy_con_linkMode(c) == ZPY_CON_LINK_UNLINKED) {
        // Object i of the call is row firstRow + i.
        const int64_t row =
            b.early.firstRow + (PyList_GET_SIZE(p->constraints) - 1 - b.early.firstItem);
        if (!p->unlinkedConstraints) p->unlinkedConstraints = rowcolmap_new();
        if (!p->unlinkedConstraints ||
            rowcolmap_set(p->unlinkedConstraints, conSerial(c), static_cast<long>(row)) != 0) {
            PyErr_SetString(zpy_model_exc, "Cannot add constraint to problem");
            return -1;
        }
    }
    b.rows += 1;
    return b.full() ? flushConstraints(p, b) : 0;
}

// NumPy's own object arrays compare element by element and keep only each result's truth
// value, so `numpy.array([x, y]) <= 1` arrives as booleans (a NumPy bool array or np.bool_),
// never as the rows the user wrote. Such values are refused rather than added as always-true
// constraints; a plain Python bool stays a constant constraint.
int refuseArrayComparison(PyObject *o) {
    // Asked of every item of every call: constraints themselves answer without a type walk.
    if (Py_TYPE(o) == &zelvo_constraintType) return 0;
    bool boolArray = PyArray_Check(o) &&
                     PyArray_DESCR(reinterpret_cast<PyArrayObject *>(o))->type_num == NPY_BOOL;
    if (!boolArray && !PyArray_IsScalar(o, Bool)) return 0;
    PyErr_SetString(zpy_model_exc,
                    "A comparison of a plain NumPy object array (such as numpy.array([x, y]) <= "
                    "1) lost its constraints: NumPy reduces them to True/False. Compare a "
                    "zelvo.ndarray instead (problem.addVariables and zelvo.Dot return one, and "
                    "numpy.asarray(a).view(zelvo.ndarray) makes one), or put the model object "
                    "first, as in x <= numpy.array([1, 2])");
    return -1;
}

// Every leaf has passed walkItem first (the walk hands each element to it), so array
// comparisons are already refused here.
int walkLeaf(problem_s *p, PyObject *leaf, void *state) {
    return addConstraintToBatch(p, leaf, nullptr, static_cast<AddState *>(state)->batch);
}

// Every element met by the walk is looked at before the walk takes it apart: a NumPy bool
// array would otherwise reach walkLeaf as plain Python bools.
int walkItem(problem_s *p, PyObject *item, zpy_leafCallback leaf, void *state, int depth);

// The block row that the body of `o` is, when `o` is a constraint of the exact type that this
// call may enter as it is: not yet added nor entered, without a name of its own, linked by its
// variables, its body a linear expression that is a row of a product's block. Anything else
// answers false and takes the general road, which refuses what has to be refused.
bool plainBlockRow(PyObject *o, const zpy_LinBlock **blk, size_t *first, size_t *last) {
    if (Py_TYPE(o) != &zelvo_constraintType) return false;
    const constraint_s *c = reinterpret_cast<const constraint_s *>(o);
    if (!zpy_con_isUnlinked(c) || zpy_con_isEntered(c) || zpy_con_nameSlot(c) != 0 ||
        zpy_con_linkMode(c) != ZPY_CON_LINK_LINKED)
        return false;
    PyObject *body = zpy_con::bodyOf(c);
    if (!body || Py_TYPE(body) != &zelvo_expressionType) return false;
    const expression_s *e = reinterpret_cast<const expression_s *>(body);
    return !e->quad && e->linear && e->linear->map.packedRow(blk, first, last) && last > first;
}

// The run of constraints from el[i] on whose bodies are consecutive rows of one block that the
// batch takes where they lie (the block's positions are the problem's first columns): each is
// entered as the general road enters it, with the checks that road would make of the run found
// true once for the run, and the batch's arrays grown once. The number of elements taken (0
// when el[i] does not start such a run), or -1 with the error set.
npy_intp addBlockRun(problem_s *p, PyObject *const *el, npy_intp i, npy_intp n,
                     ConstraintBatch &b) {
    const zpy_LinBlock *blk;
    size_t first, last;
    if (!plainBlockRow(el[i], &blk, &first, &last)) return 0;
    if (checkProblemIsInitialized(p) != 0) {
        PyErr_Clear();
        return 0;
    }
    if (zpy_hasUnlinkedMaps(p)) return 0;
    BlockColumns &bc = b.blockColumns;
    if (bc.block != blk) {
        b.unview();
        bc.load(zpy_problemColumns(p), blk);
    }
    if (!bc.step || bc.offset != 0 || !(b.view ? b.viewLast == first : b.lin == 0)) return 0;
    // The run: each body the row right after the one before, in the same block.
    npy_intp k = i + 1;
    size_t end = last;
    for (const zpy_LinBlock *next; k < n; ++k) {
        size_t f, l;
        if (!plainBlockRow(el[k], &next, &f, &l) || next != blk || f != end) break;
        end = l;
    }
    const npy_intp m = k - i;
    // Named rows before the run go first (the flush leaves the batch empty, the run then
    // starts a view of its own).
    if (b.rows > 0 && b.named && flushConstraints(p, b) != 0) return -1;
    b.named = false;
    // Room for every element left in the array, so that the rows of later runs and of the
    // elements between them are written without moving the arrays again.
    const size_t rest = static_cast<size_t>(n - i);
    b.types.reserve(b.types.size() + rest);
    b.rhs.reserve(b.rhs.size() + rest);
    b.rng.reserve(b.rng.size() + rest);
    b.starts.reserve(b.starts.size() + rest);
    b.qcounts.reserve(b.qcounts.size() + rest);
    const size_t r0 = b.types.size();
    b.types.resize(r0 + static_cast<size_t>(m));
    b.rhs.resize(r0 + static_cast<size_t>(m));
    b.rng.resize(r0 + static_cast<size_t>(m));
    b.starts.resize(b.starts.size() + static_cast<size_t>(m));
    b.qcounts.resize(b.qcounts.size() + static_cast<size_t>(m));
    int64_t *starts = b.starts.data() + (b.starts.size() - static_cast<size_t>(m));
    int64_t *qcounts = b.qcounts.data() + (b.qcounts.size() - static_cast<size_t>(m));
    if (!b.view) {
        b.view = blk;
        b.viewFirst = first;
    }
    for (npy_intp j = 0; j < m; ++j) {
        PyObject *o = el[i + j];
        constraint_s *c = reinterpret_cast<constraint_s *>(o);
        // A failure leaves the batch to the call's rollback, which takes every row back.
        if (PyList_Append(p->constraints, o) != 0) return -1;
        zpy_con_setEntered(c, true);
        const expression_s *e = reinterpret_cast<const expression_s *>(zpy_con::bodyOf(c));
        size_t f, l;
        e->linear->map.packedRow(&blk, &f, &l);
        char type = 'N';
        double rhs = -e->constant, range = 0.0;
        getRhsSense(c, &type, &rhs, &range);
        const size_t r = r0 + static_cast<size_t>(j);
        b.types[r] = type;
        b.rhs[r] = rhs;
        b.rng[r] = range;
        starts[j] = static_cast<int64_t>(l - b.viewFirst);
        qcounts[j] = 0;
    }
    b.viewLast = end;
    b.rows += static_cast<int>(m);
    linkSettled(p, b);
    if (b.full() && flushConstraints(p, b) != 0) return -1;
    return m;
}

// A contiguous array of objects (an array of constraints from a comparison) read in place: its
// constraints go straight into the batch, any other element takes the walk, in the walk's order
// and with its checks. 1 when the array is not such an array.
int walkObjectArray(problem_s *p, PyObject *item, zpy_leafCallback leaf, void *state, int depth) {
    if (!PyArray_Check(item) || depth < 1) return 1;
    PyArrayObject *a = reinterpret_cast<PyArrayObject *>(item);
    const int tn = PyArray_DESCR(a)->type_num;
    const PyObject *conDtype = zpr_py_env.constraintDtype;
    const bool own =
        conDtype && tn >= NPY_USERDEF &&
        tn == reinterpret_cast<const PyArray_Descr *>(conDtype)->type_num;
    if ((tn != NPY_OBJECT && !own) || !PyArray_ISCARRAY_RO(a)) return 1;
    const npy_intp n = PyArray_SIZE(a);
    PyObject *const *el = reinterpret_cast<PyObject *const *>(PyArray_DATA(a));
    for (npy_intp i = 0; i < n; ++i) {
        if (leaf == walkLeaf) {
            const npy_intp taken =
                addBlockRun(p, el, i, n, static_cast<AddState *>(state)->batch);
            if (taken < 0) return -1;
            if (taken > 0) {
                i += taken - 1;
                continue;
            }
        }
        PyObject *o = el[i];
        if (!o) {
            PyErr_SetString(zpy_model_exc,
                            "Incorrect objects used in Sum, Dot, Prod, or aggregate functions");
            return -1;
        }
        Py_INCREF(o);
        int rc = Py_TYPE(o) == &zelvo_constraintType || own ? leaf(p, o, state)
                                                           : walkItem(p, o, leaf, state, depth - 1);
        Py_DECREF(o);
        if (rc != 0) return rc;
    }
    return 0;
}

int walkItem(problem_s *p, PyObject *item, zpy_leafCallback leaf, void *state, int depth) {
    // Nearly every item is a constraint: a leaf, taken as the walk would take it (within the
    // nesting limit) without asking which container it might be.
    if (Py_TYPE(item) == &zelvo_constraintType && depth >= 0) return leaf(p, item, state);
    if (refuseArrayComparison(item) != 0) return -1;
    int rc = walkObjectArray(p, item, leaf, state, depth);
    if (rc <= 0) return rc;
    return forEachNestedObjectEx(p, item, walkItem, leaf, state, depth);
}

// (key, item) pairs of a container: dictionary items, or positions and items of anything else;
// a NumPy array is taken flat, keyed by its index tuple.
int containerPairs(PyObject *o, std::vector<std::pair<nb::object, nb::object>> &out) {
    if (PyDict_Check(o)) {
        PyObject *k, *v;
        Py_ssize_t pos = 0;
        while (PyDict_Next(o, &pos, &k, &v)) out.emplace_back(nb::borrow(k), nb::borrow(v));
        return 0;
    }
    if (PyObject_HasAttrString(o, "ndim") && PyObject_HasAttrString(o, "flat")) {
        nb::object it = nb::steal(
            PyObject_CallMethod(nb::module_::import_("numpy").ptr(), "ndenumerate", "O", o));
        if (!it.is_valid()) return -1;
        nb::object iter = nb::steal(PyObject_GetIter(it.ptr()));
        if (!iter.is_valid()) return -1;
        long ndim = PyLong_AsLong(nb::steal(PyObject_GetAttrString(o, "ndim")).ptr());
        while (PyObject *pair = PyIter_Next(iter.ptr())) {
            nb::object owned = nb::steal(pair);
            PyObject *key = PyTuple_GET_ITEM(pair, 0);
            if (ndim == 1) key = PyTuple_GET_ITEM(key, 0);
            out.emplace_back(nb::borrow(key), nb::borrow(PyTuple_GET_ITEM(pair, 1)));
        }
        return PyErr_Occurred() ? -1 : 0;
    }
    nb::object iter = nb::steal(PyObject_GetIter(o));
    if (!iter.is_valid()) return -1;
    Py_ssize_t i = 0;
    while (PyObject *item = PyIter_Next(iter.ptr()))
        out.emplace_back(nb::steal(PyLong_FromSsize_t(i++)), nb::steal(item));
    return PyErr_Occurred() ? -1 : 0;
}

// Lengths of a container argument: a NumPy array's dimensions, else its length, -1 when it has
// none.
std::vector<Py_ssize_t> argShape(PyObject *o) {
    if (PyArray_Check(o)) {
        auto *a = reinterpret_cast<PyArrayObject *>(o);
        return std::vector<Py_ssize_t>(PyArray_DIMS(a), PyArray_DIMS(a) + PyArray_NDIM(a));
    }
    Py_ssize_t n = PyObject_Size(o);
    if (n < 0) PyErr_Clear();
    return {n < 0 ? -1 : n};
}

int differentShapes() {
    PyErr_SetString(zpy_interf_exc, "Arguments have different shapes");
    return -1;
}

// Constraints and names walk in lock step: a dictionary beside a dictionary, anything else beside
// anything else of the same shape (a length that cannot be taken is compared by walking).
int pairNames(PyObject *arg, PyObject *name,
              const std::vector<std::pair<nb::object, nb::object>> &items,
              std::vector<nb::object> &out) {
    if (PyDict_Check(arg) != PyDict_Check(name)) {
        PyErr_SetString(zpy_interf_exc,
                        "Dictionary arguments are not compatible with other argument types");
        return -1;
    }
    std::vector<Py_ssize_t> sa = argShape(arg), sn = argShape(name);
    bool open = sa.size() == 1 && sn.size() == 1 && (sa[0] < 0 || sn[0] < 0);
    if (!open && sa != sn) return differentShapes();
    if (PyDict_Check(arg)) {
        for (const auto &kv : items) {
            PyObject *n = PyDict_GetItemWithError(name, kv.first.ptr());
            if (!n) {
                if (!PyErr_Occurred())
                    PyErr_Format(zpy_interf_exc, "No entry in dictionary arg for key %S",
                                 kv.first.ptr());
                return -1;
            }
            out.push_back(nb::borrow(n));
        }
        return 0;
    }
    std::vector<std::pair<nb::object, nb::object>> names;
    if (containerPairs(name, names) != 0) return -1;
    if (names.size() != items.size()) return differentShapes();
    for (auto &kv : names) out.push_back(kv.second);
    return 0;
}

int addNamed(problem_s *p, PyObject *arg, PyObject *name, ConstraintBatch &b) {
    if (refuseArrayComparison(arg) != 0) return -1;
    if (Py_TYPE(arg) == &zelvo_constraintType) {
        if (!PyUnicode_Check(name)) {
            PyErr_SetString(
                zpy_interf_exc,
                "When adding a single constraint, the 'name' argument must be a string");
            return -1;
        }
        return addConstraintToBatch(p, arg, name, b);
    }
    if (!zpy_isContainer(arg)) {
        PyErr_SetString(zpy_interf_exc,
                        "problem.addConstraint requires a single constraint or collection of "
                        "constraints");
        return -1;
    }
    bool prefix = PyUnicode_Check(name);
    if (!prefix && !zpy_isContainer(name)) {
        PyErr_SetString(zpy_interf_exc,
                        "The 'name' argument must be a string or collection of strings");
        return -1;
    }
    std::vector<std::pair<nb::object, nb::object>> items;
    if (containerPairs(arg, items) != 0) return -1;
    std::vector<nb::object> names;
    if (!prefix && pairNames(arg, name, items, names) != 0) return -1;
    for (size_t i = 0; i < items.size(); ++i) {
        nb::object n;
        if (prefix) {
            PyObject *key = items[i].first.ptr();
            // An element of a multi-dimensional array is keyed "i,j,...".
            nb::object text;
            if (PyArray_Check(arg) && PyTuple_Check(key)) {
                nb::object sep = nb::steal(PyUnicode_FromString(","));
                nb::object strs = nb::steal(PyList_New(0));
                for (Py_ssize_t k = 0; strs.is_valid() && k < PyTuple_GET_SIZE(key); ++k) {
                    nb::object s = nb::steal(PyObject_Str(PyTuple_GET_ITEM(key, k)));
                    if (!s.is_valid() || PyList_Append(strs.ptr(), s.ptr()) != 0) return -1;
                }
                if (!strs.is_valid() || !sep.is_valid()) return -1;
                text = nb::steal(PyUnicode_Join(sep.ptr(), strs.ptr()));
                if (!text.is_valid()) return -1;
                key = text.ptr();
            }
            n = nb::steal(PyUnicode_FromFormat("%S(%S)", name, key));
            if (!n.is_valid()) return -1;
        } else {
            n = names[i];
        }
        if (refuseArrayComparison(items[i].second.ptr()) != 0) return -1;
        int rc = addConstraintToBatch(p, items[i].second.ptr(), n.ptr(), b);
        if (rc != 0) return rc;
    }
    return 0;
}

// Links the objects of the call from list position `from` on (object i as row R + i - L),
// clearing their entered marks, up to the first that does not link; returns its position.
Py_ssize_t linkNewConstraints(problem_s *p, Py_ssize_t L, Py_ssize_t from, int64_t R) {
    Py_ssize_t n = PyList_GET_SIZE(p->constraints), i = from;
    for (; i < n; ++i) {
        constraint_s *c = reinterpret_cast<constraint_s *>(PyList_GET_ITEM(p->constraints, i));
        if (zpy_con_linkMode(c) != ZPY_CON_LINK_LINKED) break;
        zpy_con_setEntered(c, false);
        const uint32_t row = static_cast<uint32_t>(R + (i - L));
        // Objects linked early to their rows already point where they should.
        if (!zpy_con_isUnlinked(c) && c->owner == static_cast<void *>(p) && c->low == row &&
            c->high == 0)
            continue;
        zpy_con_link(c, p, row);
    }
    return i;
}

}  // namespace

namespace {

// Failure exit: deletes every row the call added and withdraws its objects.
void rollbackConstraints(problem_s *p, Py_ssize_t L, int64_t R) {
    setZlvoErrIfNull(reinterpret_cast<PyObject *>(p), nullptr);
    PyObject *et, *ev, *etb;
    PyErr_Fetch(&et, &ev, &etb);
    int64_t R2 = 0;
    if (R >= 0 && readRows(p, &R2) == 0 && R2 > R) {
        std::vector<int> rows;
        for (int64_t r = R; r < R2; ++r) rows.push_back(static_cast<int>(r));
        CALLLIB(ZLVOdelrows, p, static_cast<int>(rows.size()), rows.data());
    }
    PyErr_Clear();
    Py_ssize_t n = PyList_GET_SIZE(p->constraints);
    if (n > L) {
        if (p->unlinkedConstraints)
            for (Py_ssize_t i = L; i < n; ++i) {
                constraint_s *c =
                    reinterpret_cast<constraint_s *>(PyList_GET_ITEM(p->constraints, i));
                rowcolmap_del(p->unlinkedConstraints, conSerial(c));
            }
        // An object linked early to a row that is now gone can outlive the call only if the
        // program took it from the problem's list meanwhile: it is left deleted, never pointing
        // at a row another object may take.
        for (Py_ssize_t i = L; i < n; ++i) {
            constraint_s *c = reinterpret_cast<constraint_s *>(PyList_GET_ITEM(p->constraints, i));
            if (!zpy_con_isLinked(c)) continue;
            c->owner = ZPY_DELETED;
            c->low = 0;
            c->high = 0;
        }
        zpy_shrinkList(p->constraints, n - L);
        PyErr_Clear();
    }
    // Nonlinear coefficients of deleted rows went with them.
    PyErr_Restore(et, ev, etb);
}

// `*marked`: the list position from which objects of the call may still carry the entered mark.
PyObject *addConstraintBody(problem_s *p, PyObject *args, PyObject *kwargs, Py_ssize_t L,
                            int64_t *R, Py_ssize_t *marked) {
    static char kName[] = "name";
    char *kwlist[] = {kName, nullptr};
    PyObject *name = nullptr;
    nb::object empty = nb::steal(PyTuple_New(0));
    if (!PyArg_ParseTupleAndKeywords(empty.ptr(), kwargs, "|$O", kwlist, &name)) return nullptr;
    // A bool argument stands for the constant constraint made for it, and that constraint is
    // what the call returns in its place.
    nb::object ownArgs;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(args); ++i) {
        PyObject *item = PyTuple_GET_ITEM(args, i);
        if (!PyBool_Check(item)) continue;
        if (!ownArgs.is_valid()) {
            // A fresh tuple: slicing a whole tuple would hand back the caller's own.
            ownArgs = nb::steal(PyTuple_New(PyTuple_GET_SIZE(args)));
            if (!ownArgs.is_valid()) return nullptr;
            for (Py_ssize_t k = 0; k < PyTuple_GET_SIZE(args); ++k)
                PyTuple_SET_ITEM(ownArgs.ptr(), k, Py_NewRef(PyTuple_GET_ITEM(args, k)));
        }
        PyObject *c = constraint_new_constant(item == Py_True);
        if (!c) return nullptr;
        PyTuple_SET_ITEM(ownArgs.ptr(), i, c);
        Py_DECREF(item);  // the fresh tuple's reference to the bool
    }
    if (ownArgs.is_valid()) args = ownArgs.ptr();
    PyObject *result = args;
    AddState state;
    if (readRows(p, R) != 0) {
        *R = -1;
        return nullptr;
    }
    state.batch.early.firstItem = state.batch.early.settled = state.batch.early.linked = L;
    state.batch.early.firstRow = *R;
    // Every exit, an exception's too, tells the caller which objects are still marked.
    struct Publish {
        Py_ssize_t *out;
        const Py_ssize_t &linked;
        ~Publish() { *out = linked; }
    } publish{marked, state.batch.early.linked};
    // Constraints without variables that a failed call numbered by a serial are free-standing
    // again (their serials leave the map before the call's other objects are withdrawn).
    struct RevertSerials {
        problem_s *p;
        std::vector<nb::object> &made;
        bool done = false;
        ~RevertSerials() {
            if (done) return;
            for (nb::object &o : made) {
                constraint_s *c = reinterpret_cast<constraint_s *>(o.ptr());
                if (p->unlinkedConstraints) rowcolmap_del(p->unlinkedConstraints, conSerial(c));
                c->low = 0;
                c->high = 0;
                zpy_con_setLinkMode(c, ZPY_CON_LINK_NONE);
            }
        }
    } revert{p, state.batch.madeUnlinked};
    int rc;
    if (name == nullptr || name == Py_None) {
        rc = forEachNestedObjectEx(p, args, walkItem, walkLeaf, &state, 32);
    } else if (PyTuple_GET_SIZE(args) != 1) {
        PyErr_SetString(zpy_interf_exc,
                        "problem.addConstraint requires one positional argument "
                        "when the 'name' argument is provided");
        rc = -1;
    } else {
        result = PyTuple_GET_ITEM(args, 0);
        rc = addNamed(p, result, name, state.batch);
    }
    if (rc == 0) rc = flushConstraints(p, state.batch);
    if (rc != 0) return nullptr;
    revert.done = true;
    if (!p->unlinkedConstraints)
        state.batch.early.linked = linkNewConstraints(p, L, state.batch.early.linked, *R);
    if (result == args && PyTuple_GET_SIZE(args) == 1) result = PyTuple_GET_ITEM(args, 0);
    return Py_NewRef(result);
}

}  // namespace

PyObject *problem_addConstraint(problem_s *p, PyObject *args, PyObject *kwargs) {
    // New rows go before a nonlinear objective's transfer row.
    NlObjectiveLift lift(p);
    if (!lift.ok()) return nullptr;
    Py_ssize_t L = PyList_GET_SIZE(p->constraints);
    const bool hadMap = p->unlinkedConstraints != nullptr;
    int64_t nlBefore = p->nlConstraintCount;
    int64_t R = -1;
    Py_ssize_t marked = L;
    PyObject *result = nullptr;
    try {
        result = addConstraintBody(p, args, kwargs, L, &R, &marked);
    } catch (...) {
        zpy_translateCurrentException();
        result = nullptr;
    }
    clearEntered(p, marked);
    if (!result) {
        rollbackConstraints(p, L, R);
        p->nlConstraintCount = static_cast<int32_t>(nlBefore);
        // A failed first add leaves the problem out of the unlinked mode.
        if (!hadMap) rowcolmap_free(&p->unlinkedConstraints);
    }
    return result;
}
