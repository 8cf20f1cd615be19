// The operand shapes a model written element by element is made of, taken straight: each
// operand's kind is read once, the two operands are checked against each other once, and the
// result is built without passing through the general dispatch. Every shape gives what the
// general road gives (values, result kinds, returned operands, term order); whatever is not
// certain to go through cleanly (other kinds, operands of different problems, deleted
// variables, quadratic parts) is left to the general road, which also words the errors.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "model/internal.h"

namespace {

enum Kind { kOther, kNum, kVar, kLin, kExpr };

// The kind of an operand and, for a number, its value: float (NumPy's float64 included) and
// the ints a double holds are numbers; anything else the fast road does not take is kOther.
inline Kind kindOf(PyObject *o, double *num) {
    PyTypeObject *t = Py_TYPE(o);
    if (t == &zelvo_varType) return kVar;
    if (t == &zelvo_expressionType) return kExpr;
    if (t == &zelvo_lintermType) return kLin;
    if (t == &PyFloat_Type || t == zpy_np.doubleType) {
        *num = PyFloat_AS_DOUBLE(o);
        return kNum;
    }
    if (t == &PyLong_Type) {
        // Row offsets and coefficients are nearly always ints of one digit: read in place,
        // exact in a double. Longer ints are read as the general road reads them.
        Py_ssize_t v;
        if (zpy_smallLongValue(o, &v)) {
            *num = static_cast<double>(v);
            return kNum;
        }
        if (isNumericConstant(o)) {
            *num = PyLong_AsDouble(o);
            return kNum;
        }
    }
    return kOther;
}

// The variable the general compatibility check reads first; null when the operand holds none.
// A row of a growing block is not read as a map for it (that would add up its repeated
// entries, and the row could grow no more): any variable of the row stands for all, which are
// of one problem. Should its entries cancel out, the check is only stricter than the general
// one, which then takes the operands.
inline var_s *firstOf(Kind k, PyObject *o) {
    switch (k) {
        case kVar:
            return asVar(o);
        case kLin:
            return asLin(o)->var;
        case kExpr: {
            expression_s *e = asExpr(o);
            const zpy_LinBlock *b;
            size_t first, last;
            if (e->linear && e->linear->map.growingRow(&b, &first, &last))
                return const_cast<var_s *>(b->vars[static_cast<size_t>(b->pos[first])]);
            if (e->linear && !e->linear->map.empty())
                return const_cast<var_s *>(e->linear->map.anyKey());
            const zpy_QuadLog *l;
            size_t n;
            if (e->quad && e->quad->logPrefix(&l, &n))
                return n ? const_cast<var_s *>(l->x[0]) : nullptr;
            if (e->quad && !e->quad->map().empty())
                return const_cast<var_s *>(e->quad->map().begin()->first);
            return nullptr;
        }
        default:
            return nullptr;
    }
}

// The variable the general check reads first in an expression, its entries added up.
inline var_s *exactFirstOf(const expression_s *e) {
    if (e->linear && !e->linear->map.empty())
        return const_cast<var_s *>(e->linear->map.anyKey());
    if (e->quad && !e->quad->map().empty()) return const_cast<var_s *>(e->quad->map().begin()->first);
    return nullptr;
}

// Whether the general check passes two operands with these first variables: none deleted, and
// both of one problem (or both unlinked) when both are there.
inline bool together(const var_s *va, const var_s *vb) {
    if (va && isDeletedOwner(va->owner)) return false;
    if (vb && isDeletedOwner(vb->owner)) return false;
    return !va || !vb || va->owner == vb->owner;
}

// A variable or linear term as (coefficient, variable).
inline void termOf(Kind k, PyObject *o, double *c, var_s **x) {
    if (k == kVar) {
        *c = 1.0;
        *x = asVar(o);
    } else {
        *c = asLin(o)->coef;
        *x = asLin(o)->var;
    }
}

constexpr const char *kVarAllocErr = "Could not allocate an object of type Variable";
constexpr const char *kSumErr = "Error creating expression";

// Sums and copies of short expressions are built straight in the inline room of the result's
// own map, step for step as the map's own copy and adds would build them (the same entries in
// the same order), and handed to the map at once: no probe of a half-built map, every entry
// written once and every variable referenced once. Whatever would leave the map's inline room
// (a table, a block row, more entries than the room holds at any step) is left to the maps
// themselves.
using Entry = zpy_LinMap::value_type;

// The inline entries of a map (none for a missing map); false for a map with a table or a
// block row.
inline bool inlineOf(const linmap *m, const Entry **en, size_t *n) {
    *en = nullptr;
    *n = 0;
    if (!m) return true;
    if (!m->map.isInline()) return false;
    *en = m->map.inlineEntries();
    *n = m->map.inlineCount();
    return true;
}

// Loops over inline entries are bounded by the room as well as by the count, so that they are
// laid out straight.
constexpr size_t kRoom = zpy_LinMap::kInline;

// Writes f times the n entries of an inline map to `out`, as a copy of the map scaled by f
// gives them: unscaled when f is one to within rounding, products that come out zero left out.
// The number written. `en` is the start of the map's whole inline room (or null with n zero):
// unscaled, the room is copied whole, a few wide moves instead of a loop, and only its first n
// entries count.
inline size_t copyEntries(Entry *out, const Entry *en, size_t n, double f) {
    if (std::fabs(f - 1.0) <= 1e-15) {
        if (n != 0) std::memcpy(static_cast<void *>(out), en, kRoom * sizeof(Entry));
        return n;
    }
    size_t k = 0;
    for (size_t i = 0; i < kRoom && i < n; ++i) {
        double c = en[i].second * f;
        if (c != 0.0) out[k++] = {en[i].first, c};
    }
    return k;
}

// Adds c*v to the n entries at `out` as a map's add does to its inline entries (an entry that
// cancels is replaced by the last one); false when the entry would not fit inline.
inline bool addEntry(Entry *out, size_t &n, const var_s *v, double c) {
    if (c == 0.0) return true;
    for (size_t i = 0; i < kRoom && i < n; ++i) {
        if (out[i].first != v) continue;
        double sum = out[i].second + c;
        if (sum == 0.0) {
            if (i != n - 1) out[i] = out[n - 1];
            --n;
        } else {
            out[i].second = sum;
        }
        return true;
    }
    if (n == zpy_LinMap::kInline) return false;
    out[n++] = {v, c};
    return true;
}

// A new expression of the constant whose map, when `withMap`, is set up empty with its inline
// room ready for entries; null with the error cleared when memory runs out (the caller then
// takes the general road, which words it).
expression_s *emptyResult(double constant, bool withMap, Entry **room) {
    expression_s *r = withMap ? zpy_expressionWithOwnMap() : expression_base();
    if (!r) {
        PyErr_Clear();
        return nullptr;
    }
    r->constant = constant;
    *room = withMap ? r->linear->map.inlineRoom() : nullptr;
    return r;
}

// f times an expression without a quadratic part whose entries are inline, as the general copy
// makes it (f not zero): true with *out set, false for the general road.
bool inlineCopy(const expression_s *e, double f, PyObject **out) {
    const Entry *en;
    size_t n;
    if (e->quad || !inlineOf(e->linear, &en, &n)) return false;
    Entry *room;
    expression_s *r = emptyResult(f * e->constant, e->linear != nullptr, &room);
    if (!r) return false;
    if (room) r->linear->map.adoptInline(copyEntries(room, en, n, f));
    *out = asObj(r);
    return true;
}

// fe*e + f*o for an expression e and a variable, term or expression o (neither with a quadratic
// part) as the general road makes it: e copied (scaled by fe, which is 1 or -1), o added to
// the copy. True with *out set, false for the general road.
bool inlineSum(const expression_s *e, double fe, Kind ko, PyObject *o, double f, PyObject **out) {
    const Entry *en, *on = nullptr;
    size_t n, m = 0;
    if (!inlineOf(e->linear, &en, &n)) return false;
    double constant = fe * e->constant;
    bool withMap = e->linear != nullptr;
    double k = 0.0;
    var_s *x = nullptr;
    if (ko == kExpr) {
        const expression_s *oe = asExpr(o);
        if (!inlineOf(oe->linear, &on, &m)) return false;
        constant += f * oe->constant;
        withMap |= oe->linear != nullptr;
    } else {
        termOf(ko, o, &k, &x);
        withMap |= f * k != 0.0;
    }
    Entry *room;
    expression_s *r = emptyResult(constant, withMap, &room);
    if (!r) return false;
    if (room) {
        size_t count = copyEntries(room, en, n, fe);
        bool fits = true;
        if (ko == kExpr) {
            for (size_t i = 0; i < m && fits; ++i)
                fits = addEntry(room, count, on[i].first, f * on[i].second);
        } else {
            fits = addEntry(room, count, x, f * k);
        }
        if (!fits) {
            // Nothing in the room is held yet: the result goes as it came.
            Py_DECREF(r);
            return false;
        }
        r->linear->map.adoptInline(count);
    }
    *out = asObj(r);
    return true;
}

// a*f for a number f and a variable, term or expression a whose variables are not deleted.
PyObject *scaled(Kind k, PyObject *a, double f) {
    switch (k) {
        case kVar:
            if (f == 0.0) return PyFloat_FromDouble(0.0);
            if (f == 1.0) return newRef(a);
            return linterm_fill(f, asVar(a));
        case kLin:
            return linterm_fill(f * asLin(a)->coef, asLin(a)->var);
        default: {
            PyObject *r;
            if (f != 0.0 && inlineCopy(asExpr(a), f, &r)) return r;
            var_s *first = firstOf(kExpr, a);
            return zpy_expression_copyChecked(a, f, first && !first->owner);
        }
    }
}

// a + c*b with at least one linear expression among the operands (none with a quadratic part);
// the expression operand is copied and the other one added to the copy.
PyObject *sumWithExpression(Kind ka, PyObject *a, double na, Kind kb, PyObject *b, double nb,
                            double c) {
    if (ka == kNum) {
        PyObject *r;
        if (!inlineCopy(asExpr(b), c, &r)) r = zpy_expression_copyChecked(b, c, false);
        if (r) asExpr(r)->constant += na;
        return r;
    }
    // The expression that is copied and the operand added to it, with its factor.
    bool copyA = ka == kExpr;
    {
        PyObject *r;
        if (copyA && kb == kNum) {
            if (inlineCopy(asExpr(a), 1.0, &r)) {
                asExpr(r)->constant += c * nb;
                return r;
            }
        } else if (copyA ? inlineSum(asExpr(a), 1.0, kb, b, c, &r)
                         : inlineSum(asExpr(b), c, ka, a, 1.0, &r)) {
            return r;
        }
    }
    PyObject *r = copyA ? zpy_expression_copyChecked(a, 1.0, false)
                        : zpy_expression_copyChecked(b, c, false);
    if (!r) return nullptr;
    expression_s *re = asExpr(r);
    Kind ko = copyA ? kb : ka;
    PyObject *o = copyA ? b : a;
    double f = copyA ? c : 1.0;
    int rc = 0;
    if (ko == kNum) {
        re->constant += f * nb;
    } else if (ko == kExpr) {
        const expression_s *oe = asExpr(o);
        re->constant += f * oe->constant;
        rc = zpy_mergeLinear(re, oe, f);
        if (rc != 0) modelErr("Error adding expressions");
    } else {
        double k;
        var_s *x;
        termOf(ko, o, &k, &x);
        rc = zpy_addCheckedLinear(re, x, f * k);
    }
    if (rc != 0) {
        Py_DECREF(r);
        return nullptr;
    }
    return r;
}

// a + c*b of variables, terms and numbers (not two numbers), as the sums of terms give it.
PyObject *sumOfTerms(Kind ka, PyObject *a, double na, Kind kb, PyObject *b, double nb, double c) {
    if (ka == kVar && kb == kNum) {
        if (nb == 0.0) return newRef(a);
        return zpy_linPairExpr(c * nb, asVar(a), 1.0, nullptr, 0.0, kVarAllocErr);
    }
    if (ka == kNum && kb == kVar) return zpy_linPairExpr(na, asVar(b), c, nullptr, 0.0, kVarAllocErr);
    if (ka == kNum) {
        if (na == 0.0) return linterm_fill(c * asLin(b)->coef, asLin(b)->var);
        return zpy_linPairExpr(na, asLin(b)->var, c * asLin(b)->coef, nullptr, 0.0, kSumErr);
    }
    if (kb == kNum) {
        double w = c * nb;
        if (w == 0.0) return linterm_fill(asLin(a)->coef, asLin(a)->var);
        return zpy_linPairExpr(w, asLin(a)->var, asLin(a)->coef, nullptr, 0.0, kSumErr);
    }
    double k1, k2;
    var_s *x1, *x2;
    termOf(ka, a, &k1, &x1);
    termOf(kb, b, &k2, &x2);
    if (x1 == x2) return linterm_fill(k1 + c * k2, x1);
    const char *err = ka == kVar && kb == kVar ? kVarAllocErr
                      : ka == kLin && kb == kLin
                          ? "Error creating expression as sum of two linear terms"
                          : "Error creating expression as sum of linear term and variable";
    return zpy_linPairExpr(0.0, x1, k1, x2, c * k2, err);
}

// A sum of many terms written a term at a time (the built-in sum(), NumPy's reduction of an
// object array, e = e + x in a loop) hands each step the sum so far, which a new sum would copy:
// n terms would cost n squared. Instead, a sum whose linear part is the whole of a growing
// block's row (see zpy_LinBlock) appends the terms to the block, and its result is the longer
// row: the operand keeps its own shorter row, so no holder of it sees a change, and no entry is
// copied. This holds for terms of variables of one problem; a variable the sum already holds
// is appended again, and the row adds its entries up when it is first read as a map.

// An expression with fewer linear entries than this is copied: its map holds them inline,
// where a copy costs little.
constexpr size_t kGrowFrom = zpy_LinMap::kInline;

// The variables and coefficients a sum appends: a variable or linear term, or the linear
// entries of an expression, each times the sum's factor.
struct Terms {
    var_s *one = nullptr;
    double coef = 0.0;
    const zpy_LinMap *map = nullptr;
    double factor = 0.0;
    size_t size() const { return map ? map->size() : 1; }
    template <class Fn>
    bool all(Fn &&fn) const {
        if (!map) return fn(one, coef);
        for (auto &en : *map)
            if (!fn(en.first, factor * en.second)) return false;
        return true;
    }
};

// Room for n more entries of a growing block (its index too), made before anything is
// written; false when the block would hold more entries than its positions can name.
// std::bad_alloc when memory runs out (nothing written).
bool roomFor(zpy_LinBlock *b, size_t n) {
    const size_t size = b->vars.size();
    if (n >= static_cast<size_t>(INT32_MAX) - size) return false;
    if (b->vars.capacity() < size + n || b->pos.capacity() < size + n ||
        b->coefs.capacity() < size + n) {
        const size_t room = 2 * (size + n) + zpy_LinMap::kInline;
        b->vars.reserve(room);
        b->pos.reserve(room);
        b->coefs.reserve(room);
    }
    // Reserving rebuilds a table whatever its room: only done when the table would grow.
    zpy_VarPositions *m = b->members;
    if (m && static_cast<double>(size + n) > m->max_load_factor() * m->bucket_count())
        m->reserve(2 * (size + n));
    return true;
}

// Appends c*v to a growing block that has room for it; `known` when v is new to the block.
// A variable past the block's highest column is new to it, known at once while every entry
// before it is; any other is left to be checked when a row that holds it is read (see
// zpy_LinBlock). std::bad_alloc when memory runs out for the index of its variables (nothing
// appended).
void appendTerm(zpy_LinBlock *b, const var_s *v, double c, bool known = false) {
    const uint32_t at = static_cast<uint32_t>(b->vars.size());
    if (b->firstRepeat == ~size_t{0} && b->checkedTo >= at) {
        if (known || b->vars.empty() || v->low > b->highest) {
            if (b->members) b->members->insert({v, at});
            if (b->checkedTo != ~size_t{0}) b->checkedTo = at + 1;
        } else {
            b->checkedTo = at;
        }
    }
    b->highest = std::max(b->highest, v->low);
    b->pos.push_back(static_cast<int32_t>(at));
    b->vars.push_back(v);
    b->coefs.push_back(c);
    Py_INCREF(asObj(const_cast<var_s *>(v)));
}

// A new growing block of the entries of a map (each variable referenced once more), with room
// for n more; null (no exception) when a coefficient is zero. std::bad_alloc when memory runs
// out.
zpy_LinBlock *growingBlockOf(const zpy_LinMap &m, size_t n) {
    zpy_LinBlock *b = new zpy_LinBlock();
    b->growing = true;
    try {
        if (!roomFor(b, m.size() + n)) {
            delete b;
            return nullptr;
        }
    } catch (...) {
        delete b;  // no reference taken yet
        throw;
    }
    for (auto &en : m) {
        if (en.second == 0.0) {
            zpy_releaseLinBlock(b);
            return nullptr;
        }
        appendTerm(b, en.first, en.second, true);
    }
    return b;
}

// How a linear map grows by some terms: the growing block whose longest row it is (or a new
// one made of its entries), and the row's first entry.
struct LinPlan {
    zpy_LinBlock *b = nullptr;
    size_t first = 0;
    bool made = false;  // the plan holds the new block
    void drop() {
        if (made) zpy_releaseLinBlock(b);
        made = false;
    }
};

// Whether the linear map l grows by the terms as a row of a growing block (see above): 1 with
// the plan set, 0 for the general road, -1 with MemoryError set.
int planLinear(const linmap *l, const Terms &t, LinPlan *p) {
    if (!l || t.size() == 0) return 0;
    const zpy_LinBlock *row;
    size_t first, last;
    const problem_s *owner = nullptr;
    try {
        if (l->map.growingRow(&row, &first, &last)) {
            // Only the longest row of the block grows: any shorter one is some other sum's.
            if (!row->growing || last != row->pos.size() || row->vars.empty()) return 0;
            zpy_LinBlock *b = const_cast<zpy_LinBlock *>(row);
            owner = b->vars[0]->owner;
            if (!t.all([&](const var_s *v, double c) { return c != 0.0 && v->owner == owner; }))
                return 0;
            if (!roomFor(b, t.size())) return 0;
            p->b = b;
            p->first = first;
            return 1;
        }
        if (l->map.size() < kGrowFrom) return 0;
        owner = l->map.anyKey()->owner;
        if (!owner ||
            !t.all([&](const var_s *v, double c) { return c != 0.0 && v->owner == owner; }))
            return 0;
        if (!(p->b = growingBlockOf(l->map, t.size()))) return 0;
        p->made = true;
        p->first = 0;
        return 1;
    } catch (const std::bad_alloc &) {
        PyErr_NoMemory();
        return -1;
    }
}

// Appends the terms to the planned block and makes the empty map m the longer row: false with
// MemoryError set when memory runs out. The plan is spent either way.
bool applyLinear(LinPlan &p, const Terms &t, linmap *m) {
    zpy_LinBlock *b = p.b;
    try {
        // Past the block's room nothing allocates, but the index may still grow on a long probe.
        // Entries appended before a failure lie past every row, held by the block alone.
        t.all([b](const var_s *v, double c) {
            appendTerm(b, v, c);
            return true;
        });
    } catch (const std::bad_alloc &) {
        p.drop();
        PyErr_NoMemory();
        return false;
    }
    m->map.setPacked(b, p.first, b->pos.size());
    p.drop();  // the map holds it now
    return true;
}

// e + terms for an expression e without a quadratic part, whose variables and the terms' were
// checked together, as a row of a growing block (see above); `constant` is the result's.
// True with *out set (null with MemoryError when memory runs out), false for the general road.
bool grownSum(const expression_s *e, const Terms &t, double constant, PyObject **out) {
    LinPlan p;
    const int k = planLinear(e->linear, t, &p);
    if (k == 0) return false;
    *out = nullptr;
    if (k < 0) return true;
    expression_s *r = zpy_expressionWithOwnMap();
    if (!r) {
        p.drop();
        return true;
    }
    r->constant = constant;
    if (!applyLinear(p, t, r->linear)) {
        Py_DECREF(asObj(r));
        return true;
    }
    *out = asObj(r);
    return true;
}

// e + c*o for an expression e and a variable, linear term or expression o, none with a
// quadratic part, checked together: grownSum of o's terms.
bool grownSumOf(const expression_s *e, Kind ko, PyObject *o, double c, PyObject **out) {
    Terms t;
    double constant = e->constant;
    if (ko == kExpr) {
        const expression_s *oe = asExpr(o);
        if (!oe->linear || !e->linear) return false;
        // Reading the entries of a row moves them into a table of the row's own map, which
        // gives up its share of the block: a row of e's own block (e itself among them) would
        // take e's block away while it is grown. Its variables are e's anyway.
        const zpy_LinBlock *eb, *ob;
        size_t f, l;
        if (e->linear->map.growingRow(&eb, &f, &l) && oe->linear->map.growingRow(&ob, &f, &l) &&
            eb == ob)
            return false;
        t.map = &oe->linear->map;
        t.factor = c;
        constant += c * oe->constant;
    } else {
        double k;
        termOf(ko, o, &k, &t.one);
        t.coef = c * k;
    }
    return grownSum(e, t, constant, out);
}

// Sums of quadratic terms grow a log of them the same way (see zpy_QuadLog): the result's
// quadratic part is the longer prefix of the log of its left operand, whose own prefix stays.

// A new log of the entries of a quadratic table, all of whose variables are of problem p, as
// adding its expression to an empty one would write them; null (no exception) when a variable
// is of another problem. std::bad_alloc when memory runs out.
zpy_QuadLog *logOf(const zpy_QuadTable &q, const problem_s *p) {
    zpy_QuadLog *l = new zpy_QuadLog();
    auto push = [l](const var_s *x, const var_s *y, double c) {
        l->x.push_back(x);
        try {
            l->y.push_back(y);
            l->c.push_back(c);
            l->merge.push_back(1);
        } catch (...) {
            l->x.pop_back();
            l->y.resize(l->x.size());
            l->c.resize(l->x.size());
            throw;
        }
        Py_INCREF(asObj(const_cast<var_s *>(x)));
        if (y) Py_INCREF(asObj(const_cast<var_s *>(y)));
    };
    try {
        for (auto &outer : q) {
            if (outer.first->owner != p) {
                zpy_releaseQuadLog(l);
                return nullptr;
            }
            push(outer.first, nullptr, 0.0);
            for (auto &en : outer.second->map) {
                if (en.first->owner != p) {
                    zpy_releaseQuadLog(l);
                    return nullptr;
                }
                push(outer.first, en.first, en.second);
            }
        }
    } catch (...) {
        zpy_releaseQuadLog(l);
        throw;
    }
    return l;
}

// e + c*o for an expression e and a variable, a linear or quadratic term or an expression o,
// one of them with a quadratic part, none with unlinked variables, all of one problem: e's
// quadratic part grown as a log prefix, its linear part as a growing row where it is one.
// True with *out set (null with MemoryError), false for the general road.
bool grownQuadSum(PyObject *a, PyObject *o, double c, PyObject **out) {
    expression_s *e = asExpr(a);
    PyTypeObject *to = Py_TYPE(o);
    const expression_s *oe = to == &zelvo_expressionType ? asExpr(o) : nullptr;
    const quadterm_s *oq = to == &zelvo_quadtermType ? asQuad(o) : nullptr;
    if (o == a || e->unlinked || !e->quad || (oe && oe->unlinked)) return false;
    if (!oe && !oq && to != &zelvo_varType && to != &zelvo_lintermType) return false;
    const var_s *fa = firstOf(kExpr, a);
    const var_s *fb = oq ? oq->var1 : oe ? firstOf(kExpr, o) : firstOf(to == &zelvo_varType ? kVar : kLin, o);
    if (!fa || !fa->owner || isDeletedOwner(fa->owner) || (fb && fb->owner != fa->owner))
        return false;
    const problem_s *owner = fa->owner;
    // Only a quadratic term of two variables of e's problem, or an expression's part all of it.
    if (oq && (oq->var1->owner != owner || oq->var2->owner != owner)) return false;
    // The linear terms o adds; a row of e's own block goes the general road (see grownSumOf).
    Terms t;
    const bool linTerms = oe ? oe->linear != nullptr : !oq;
    if (oe && oe->linear) {
        const zpy_LinBlock *eb, *ob;
        size_t f, l;
        if (e->linear && e->linear->map.growingRow(&eb, &f, &l) &&
            oe->linear->map.growingRow(&ob, &f, &l) && eb == ob)
            return false;
        t.map = &oe->linear->map;
        t.factor = c;
    } else if (!oe && !oq) {
        double k;
        termOf(to == &zelvo_varType ? kVar : kLin, o, &k, &t.one);
        t.coef = c * k;
    }
    zpy_QuadLog *log = nullptr;
    bool made = false;
    LinPlan lp;
    *out = nullptr;
    try {
        // o's entries first: reading them may settle a prefix of e's own log, never e's.
        size_t adds = 0;
        if (oe && oe->quad) {
            for (auto &outer : oe->quad->map()) {
                if (outer.first->owner != owner) return false;
                ++adds;
                for (auto &en : outer.second->map) {
                    if (en.first->owner != owner) return false;
                    ++adds;
                }
            }
        } else if (oq) {
            adds = 1;
        }
        if (linTerms && !t.all([&](const var_s *v, double) { return v->owner == owner; }))
            return false;
        const zpy_QuadLog *lg;
        size_t len;
        if (e->quad->logPrefix(&lg, &len) && len == lg->size()) {
            log = const_cast<zpy_QuadLog *>(lg);
        } else {
            if (e->quad->map().size() < kGrowFrom) return false;
            if (!(log = logOf(e->quad->map(), owner))) return false;
            made = true;
        }
        const size_t need = log->size() + adds;
        if (log->x.capacity() < need || log->y.capacity() < need || log->c.capacity() < need ||
            log->merge.capacity() < need) {
            const size_t room = 2 * need + kGrowFrom;
            log->x.reserve(room);
            log->y.reserve(room);
            log->c.reserve(room);
            log->merge.reserve(room);
        }
    } catch (const std::bad_alloc &) {
        if (made) zpy_releaseQuadLog(log);
        PyErr_NoMemory();
        return true;
    }
    const int lk = linTerms && e->linear ? planLinear(e->linear, t, &lp) : 0;
    expression_s *r = lk < 0 ? nullptr : expression_base();
    quadmap *q = r ? new (std::nothrow) quadmap() : nullptr;
    if (!q) {
        if (r) {
            Py_DECREF(asObj(r));
            PyErr_NoMemory();
        }
        lp.drop();
        if (made) zpy_releaseQuadLog(log);
        return true;
    }
    r->constant = e->constant + (oe ? c * oe->constant : 0.0);
    // Room was made: nothing below allocates for the log.
    auto push = [log](const var_s *x, const var_s *y, double k, bool merge) {
        log->x.push_back(x);
        log->y.push_back(y);
        log->c.push_back(k);
        log->merge.push_back(merge ? 1 : 0);
        Py_INCREF(asObj(const_cast<var_s *>(x)));
        if (y) Py_INCREF(asObj(const_cast<var_s *>(y)));
    };
    if (oq) {
        const var_s *u = oq->var1, *v = oq->var2;
        if (zpy_varLess(v, u)) std::swap(u, v);
        const double k = c * oq->coef;
        if (k != 0.0) push(u, v, k, false);
    } else if (oe && oe->quad) {
        for (auto &outer : oe->quad->map()) {
            push(outer.first, nullptr, 0.0, true);
            for (auto &en : outer.second->map) push(outer.first, en.first, c * en.second, true);
        }
    }
    q->setLog(log, log->size());
    if (made) zpy_releaseQuadLog(log);  // the result's map holds it now
    r->quad = q;
    // The linear part: a longer row, or e's copied and o's terms added as the general road does.
    int rc = 0;
    if (lk > 0) {
        if (!applyLinear(lp, t, zpy_expression_ownMap(r))) rc = -1;
    } else {
        if (e->linear) zpy_expression_ownMap(r)->map.copyFrom(e->linear->map);
        if (oe && oe->linear) {
            if (zpy_mergeLinear(r, oe, c) != 0) rc = -1;
        } else if (!oe && !oq) {
            rc = zpy_addCheckedLinear(r, t.one, t.coef);
        }
    }
    if (rc != 0) {
        Py_DECREF(asObj(r));
        if (!PyErr_Occurred()) PyErr_NoMemory();
        return true;
    }
    *out = asObj(r);
    return true;
}

// The commonest step of a long sum, e + c*v for the longest row e of a growing block and a
// variable v of the block's problem, taken before anything else is read: grownSum's road.
bool rowPlusVariable(PyObject *a, PyObject *b, double c, PyObject **out) {
    const expression_s *e = asExpr(a);
    const zpy_LinBlock *row;
    size_t first, last;
    if (e->quad || !e->linear || !e->linear->map.growingRow(&row, &first, &last)) return false;
    zpy_LinBlock *blk = const_cast<zpy_LinBlock *>(row);
    const var_s *v = asVar(b);
    if (!blk->growing || last != blk->pos.size() || v->owner != blk->vars[0]->owner ||
        isDeletedOwner(v->owner))
        return false;
    *out = nullptr;
    try {
        if (!roomFor(blk, 1)) return false;
    } catch (const std::bad_alloc &) {
        PyErr_NoMemory();
        return true;
    }
    expression_s *r = zpy_expressionWithOwnMap();
    if (!r) return true;
    r->constant = e->constant;
    try {
        appendTerm(blk, v, c);
    } catch (const std::bad_alloc &) {
        Py_DECREF(asObj(r));
        PyErr_NoMemory();
        return true;
    }
    r->linear->map.setPacked(blk, first, blk->pos.size());
    *out = asObj(r);
    return true;
}

bool hasQuad(Kind k, PyObject *o) {
    return k == kExpr && asExpr(o)->quad != nullptr;
}

}  // namespace

bool zpy_fastArith(int op, PyObject *a, PyObject *b, PyObject **out) {
    if (op != ZPY_FAST_MUL && Py_TYPE(a) == &zelvo_expressionType && Py_TYPE(b) == &zelvo_varType &&
        rowPlusVariable(a, b, op == ZPY_FAST_SUB ? -1.0 : 1.0, out))
        return true;
    if (op != ZPY_FAST_MUL && Py_TYPE(a) == &zelvo_expressionType &&
        (asExpr(a)->quad || Py_TYPE(b) == &zelvo_quadtermType ||
         (Py_TYPE(b) == &zelvo_expressionType && asExpr(b)->quad)) &&
        grownQuadSum(a, b, op == ZPY_FAST_SUB ? -1.0 : 1.0, out))
        return true;
    double na = 0.0, nb = 0.0;
    Kind ka = kindOf(a, &na);
    if (ka == kOther) return false;
    Kind kb = kindOf(b, &nb);
    if (kb == kOther || (ka == kNum && kb == kNum)) return false;
    if (!together(firstOf(ka, a), firstOf(kb, b))) return false;
    if (op == ZPY_FAST_MUL) {
        if (ka == kNum) {
            *out = scaled(kb, b, na);
            return true;
        }
        if (kb == kNum) {
            *out = scaled(ka, a, nb);
            return true;
        }
        return false;
    }
    if (hasQuad(ka, a) || hasQuad(kb, b)) return false;
    double c = op == ZPY_FAST_SUB ? -1.0 : 1.0;
    if (ka == kExpr || kb == kExpr) {
        // A variable added to an expression is added to a copy of the expression.
        if (op == ZPY_FAST_ADD && ka == kVar) {
            std::swap(ka, kb);
            std::swap(a, b);
            std::swap(na, nb);
        }
        if (ka == kExpr && kb != kNum && grownSumOf(asExpr(a), kb, b, c, out)) return true;
        *out = sumWithExpression(ka, a, na, kb, b, nb, c);
        return true;
    }
    // A variable plus a term is the term plus the variable.
    if (op == ZPY_FAST_ADD && ka == kVar && kb == kLin) {
        std::swap(ka, kb);
        std::swap(a, b);
    }
    *out = sumOfTerms(ka, a, na, kb, b, nb, c);
    return true;
}

bool zpy_fastConstraint(PyObject *lhs, PyObject *rhs, int op, PyObject **out) {
    const int type = zpy_conTypeOfCompare(op);
    if (!type) return false;
    PyObject *body = nullptr;
    double r = 0.0;
    var_s *first = nullptr;
    // A short expression compared with a number, the commonest row: the body is the
    // expression's copy, its first variable the expression's, the right-hand side worked out
    // as the difference's constant would give it.
    double num;
    Kind kr = kOther;
    if (Py_TYPE(lhs) == &zelvo_expressionType && !asExpr(lhs)->quad &&
        (kr = kindOf(rhs, &num)) == kNum) {
        first = firstOf(kExpr, lhs);
        if (together(first, nullptr) && inlineCopy(asExpr(lhs), 1.0, &body)) {
            expression_s *be = asExpr(body);
            be->constant += -1.0 * num;
            r = -be->constant;
            be->constant = 0.0;
        }
    } else if (kr == kExpr && !asExpr(rhs)->quad) {
        // Two short expressions: the body is their difference as the subtraction makes it,
        // its first variable the difference's.
        if (together(firstOf(kExpr, lhs), firstOf(kExpr, rhs)) &&
            inlineSum(asExpr(lhs), 1.0, kExpr, rhs, -1.0, &body)) {
            expression_s *be = asExpr(body);
            r = -be->constant;
            be->constant = 0.0;
            first = firstOf(kExpr, body);
        }
    }
    if (!body) {
        if (!zpy_fastArith(ZPY_FAST_SUB, lhs, rhs, &body)) return false;
        *out = nullptr;
        if (!body) return true;
        double unused;
        Kind kb = kindOf(body, &unused);
        if (kb == kExpr) {
            r = -asExpr(body)->constant;
            asExpr(body)->constant = 0.0;
        }
        // The body's variables are the operands' own, checked above; its first one is read
        // from its entries added up, as the constraint reads them.
        first = kb != kExpr ? firstOf(kb, body) : exactFirstOf(asExpr(body));
    }
    int mode = !first         ? ZPY_CON_LINK_NONE
               : first->owner ? ZPY_CON_LINK_LINKED
                              : ZPY_CON_LINK_UNLINKED;
    double lb, ub;
    calc_constraint_bounds(type, r, 0.0, &lb, &ub);
    PyObject *c = asObj(zpy_newPlain<constraint_s>(&zelvo_constraintType));
    if (c && zpy_con_initMode(asCon(c), lb, ub, body, nullptr, mode) != 0) Py_CLEAR(c);
    Py_DECREF(body);
    *out = c;
    return true;
}
