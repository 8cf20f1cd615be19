// zelvo.expression: a constant plus linear and quadratic coefficient maps.
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "model/internal.h"
#include "runtime/errors.h"
#include "runtime/serialmaps.h"
#include "sort/sort.h"

namespace {

// An expression object with room for a linear map of its own after its fields: nearly every
// expression has a short linear part, and the map made with the object is not one more
// allocation. Only the operators' own results use the room; any other map is made apart.
struct ExprWithMap {
    // Must stay the first member: code casts between expression_s and ExprWithMap at the same
    // address.
    expression_s e;
    // Raw memory until zpy_expression_ownMap constructs a map in it. Whether it is in use shows
    // from e.linear pointing here.
    linmap own;
};

// Releases the maps and the unlinked set before the object's memory, since the linear map may lie
// inside that memory.
void expression_dealloc(PyObject *self) {
    expression_s *e = asExpr(self);
    if (linmap *m = e->linear) {
        if (m->inObject && m->map.isInline()) {
            // A short map of the object's own: nothing to free but its references.
            e->linear = nullptr;
            // Start and end are taken before forgetInline, which makes the map drop its entries.
            // The loop then reads them from the room, which is still part of the living object,
            // and gives back one reference per variable.
            const zpy_LinMap::value_type *en = m->map.inlineEntries();
            const zpy_LinMap::value_type *end = en + m->map.inlineCount();
            m->map.forgetInline();
            for (; en != end; ++en) Py_DECREF(asObj(const_cast<var_s *>(en->first)));
        } else {
            // Takes maps made apart and also an own map that has outgrown its inline entries.
            linmap_free(&e->linear);
        }
    }
    if (e->quad) quadmap_free(&e->quad);
    if (e->unlinked) indexset_free(&e->unlinked);
    zpy_freePlain<ExprWithMap>(self, &zelvo_expressionType);
}

// Name of a variable as UTF-8, appended to `out`.
bool appendName(std::string &out, const var_s *v) {
    PyObject *n = get_var_name(const_cast<var_s *>(v));
    if (!n) return false;
    const char *t = PyUnicode_AsUTF8(n);
    // The text belongs to the name object, so it has to be appended before the reference is given
    // up.
    if (t) out += t;
    Py_DECREF(n);
    return t != nullptr;
}

// Cuts a text to at most `limit` bytes without splitting a UTF-8 sequence.
void cutUtf8(std::string &s, size_t limit) {
    if (s.size() <= limit) return;
    // Steps back while the byte at the cut continues a character. If a two-byte character fills
    // bytes 510 and 511 and the limit is 511, the cut moves to 510 and the whole character goes.
    // Reading s[n] is in range because the text is longer than the limit.
    size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    s.resize(n);
}

// %g keeps six significant digits, so 1234567 prints as 1.23457e+06 and the result fits the buffer
// easily.
std::string fmtG(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// The first piece carries its sign directly; later ones put it between spaces, and a factor of 1
// is not printed. Coefficients -1, 2.5 and -1 on x, y and z give "-x + 2.5 * y - z".
void appendPiece(std::string &text, bool first, double a, const std::string &name) {
    std::string piece;
    if (first) {
        if (std::fabs(a) != 1.0)
            piece = fmtG(a) + " * " + name;
        else
            piece = std::string(a < 0 ? "-" : "") + name;
    } else if (std::fabs(a) == 1.0) {
        piece = std::string(" ") + (a < 0 ? "-" : "+") + " " + name;
    } else {
        piece = std::string(" ") + (a >= 0 ? "+" : "-") + " " + fmtG(std::fabs(a)) + " * " + name;
    }
    // The limit holds for one piece, not for the whole text, which may grow as long as the
    // expression needs.
    cutUtf8(piece, 1023);
    text += piece;
}

PyObject *expression_str(PyObject *self) {
    ZPY_BEGIN
    expression_s *e = asExpr(self);
    size_t nl = e->linear ? e->linear->map.size() : 0;
    size_t nq = e->quad ? quadmap_size(e->quad) : 0;
    std::string text;
    bool first = true;
    // A zero constant is printed only if nothing else could be, so an empty expression reads "0"
    // and x + 0 reads "x".
    if (e->constant != 0.0 || std::isnan(e->constant) || nl + nq == 0) {
        text = fmtG(e->constant);
        cutUtf8(text, 510);
        first = false;
    }
    if (nl) {
        std::vector<var_s *> vars;
        std::vector<double> coefs;
        vars.reserve(nl);
        coefs.reserve(nl);
        for (auto &en : e->linear->map) {
            vars.push_back(const_cast<var_s *>(en.first));
            coefs.push_back(en.second);
        }
        // Map order depends on hashing, so names and coefficients are copied out and sorted
        // together to give a steady text. The pointers are borrowed from the map.
        zpy_Sort_Var_Dbl(vars.data(), coefs.data(), vars.size());
        for (size_t i = 0; i < vars.size(); ++i) {
            if (coefs[i] == 0.0) continue;
            std::string name;
            if (!appendName(name, vars[i])) return nullptr;
            appendPiece(text, first, coefs[i], name);
            first = false;
        }
    }
    if (nq) {
        std::vector<var_s *> v1, v2;
        std::vector<double> coefs;
        for (auto &outer : e->quad->map())
            for (auto &inner : outer.second->map) {
                v1.push_back(const_cast<var_s *>(outer.first));
                v2.push_back(const_cast<var_s *>(inner.first));
                coefs.push_back(inner.second);
            }
        // Orders by first variable, then by second, moving all three arrays alike.
        zpy_LexSort_VarVar_Dbl(v1.data(), v2.data(), coefs.data(), v1.size());
        for (size_t i = 0; i < v1.size(); ++i) {
            std::string name;
            if (!appendName(name, v1[i])) return nullptr;
            // A variable paired with itself is its square: the pair (x, x) with coefficient 3
            // prints as "3 * x ** 2".
            if (v1[i] == v2[i]) {
                name += " ** 2";
            } else {
                name += " * ";
                if (!appendName(name, v2[i])) return nullptr;
            }
            // Cut before the coefficient is put in front, so long names shorten the name part and
            // leave the number whole.
            cutUtf8(name, 511);
            appendPiece(text, first, coefs[i], name);
            first = false;
        }
    }
    return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
    ZPY_END(nullptr)
}

// An expression without a linear map gives a pair of empty lists, as the converter accepts null.
PyObject *expression_extractLinear(PyObject *self, PyObject *) {
    ZPY_BEGIN
    PyObject *r = convert_linmap_double_list(asExpr(self)->linear);
    setZlvoErrIfNull(nullptr, r);
    return r;
    ZPY_END(nullptr)
}

PyObject *expression_extractQuadratic(PyObject *self, PyObject *) {
    ZPY_BEGIN
    quadmap *q = asExpr(self)->quad;
    PyObject *r = nullptr;
    if (q) {
        r = convert_quadmap_triple_list(q);
    } else {
        // The quadratic converter needs a map, so the empty answer is built here. PyTuple_Pack
        // takes references of its own, so the lists are released whether it ran or not; if one
        // could not be made, r stays null.
        PyObject *a = PyList_New(0), *b = PyList_New(0), *c = PyList_New(0);
        if (a && b && c) r = PyTuple_Pack(3, a, b, c);
        Py_XDECREF(a);
        Py_XDECREF(b);
        Py_XDECREF(c);
    }
    setZlvoErrIfNull(nullptr, r);
    return r;
    ZPY_END(nullptr)
}

PyMethodDef expressionMethods[] = {
    {"extractLinear", expression_extractLinear, METH_NOARGS,
     "extractLinear($self)\n--\n\n"
     "The linear part: (variables, coefficients), sorted by variable."},
    {"extractQuadratic", expression_extractQuadratic, METH_NOARGS,
     "extractQuadratic($self)\n--\n\n"
     "The quadratic part: (first variables, second variables, coefficients)."},
    {nullptr, nullptr, 0, nullptr}};

// Python calls a binary slot when the expression stands on either side, which is why the
// arithmetic functions test both operands. Slots not set here stay null, and Python treats those
// operators as unsupported.
PyNumberMethods expressionNumber = [] {
    PyNumberMethods n{};
    n.nb_add = ZPY_SLOT(expression_add);
    n.nb_subtract = ZPY_SLOT(expression_sub);
    n.nb_multiply = ZPY_SLOT(expression_mul);
    n.nb_true_divide = ZPY_SLOT(expression_div);
    n.nb_power = ZPY_SLOT(expression_pow);
    n.nb_negative = ZPY_SLOT(expression_neg);
    n.nb_absolute = ZPY_SLOT(nonlin_abs_any);
    n.nb_inplace_add = ZPY_SLOT(expression_iadd);
    n.nb_inplace_subtract = ZPY_SLOT(expression_isub);
    n.nb_inplace_multiply = ZPY_SLOT(expression_imul);
    n.nb_inplace_true_divide = ZPY_SLOT(expression_idiv);
    n.nb_inplace_power = ZPY_SLOT(expression_ipow);
    n.nb_and = ZPY_SLOT(nonlin_and);
    n.nb_or = ZPY_SLOT(nonlin_or);
    n.nb_inplace_and = ZPY_SLOT(nonlin_iand);
    n.nb_inplace_or = ZPY_SLOT(nonlin_ior);
    return n;
}();

// Ensures the quadratic part (and, for unlinked variables, the unlinked set) exists.
int ensureQuad(expression_s *e, bool unlinked) {
    // Whatever was created stays attached to e even if the next step fails, and is freed with it.
    if (!e->quad && !(e->quad = quadmap_new())) return -1;
    if (unlinked && !e->unlinked && !(e->unlinked = indexset_new())) return -1;
    return 0;
}

}  // namespace

PyTypeObject zelvo_expressionType = [] {
    // The size includes the room for the map, so objects made by tp_alloc and those of subclasses
    // have it as well. zpy_expression_ownMap depends on this.
    PyTypeObject t = zpy_typeTemplate("zelvo.expression", sizeof(ExprWithMap));
    t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    t.tp_doc = "A linear or quadratic expression.";
    t.tp_new = ZPY_SLOT(expression_new);
    t.tp_dealloc = ZPY_SLOT(expression_dealloc);
    t.tp_str = ZPY_SLOT(expression_str);
    t.tp_repr = ZPY_SLOT(expression_str);
    t.tp_richcompare = ZPY_SLOT(generic_cmp);
    t.tp_methods = expressionMethods;
    t.tp_as_number = &expressionNumber;
    return t;
}();

// tp_alloc returns zeroed memory, which is already a valid expression: constant 0 and no maps.
// Constructor arguments are ignored.
PyObject *expression_new(PyTypeObject *type, PyObject *, PyObject *) {
    return type->tp_alloc(type, 0);
}

// Callers count on getting the value zero with null maps; zpy_expression_copyChecked returns this
// object as it is for factor 0. The map room may not be touched before zpy_expression_ownMap.
expression_s *expression_base() {
    // The room is set up when it is taken.
    ExprWithMap *p = zpy_newPlain<ExprWithMap>(&zelvo_expressionType, sizeof(expression_s));
    return p ? &p->e : nullptr;
}

// The result has a linear map from the start, though an empty one, so isObjectConst does not see
// it as a constant.
expression_s *zpy_expressionWithOwnMap() {
    expression_s *e = expression_base();
    if (e) zpy_expression_ownMap(e);
    return e;
}

// The expression must not have a linear map yet. The new one is built over the room, and e->linear
// is overwritten without freeing what it pointed to.
linmap *zpy_expression_ownMap(expression_s *e) {
    // Every expression object, a subclass's too, begins with the fields and the room.
    linmap *m = ::new (&reinterpret_cast<ExprWithMap *>(e)->own) linmap();
    // Marks memory that belongs to the object; expression_dealloc reads this to choose how the map
    // is released.
    m->inObject = true;
    e->linear = m;
    return m;
}

// Uses the existing map after a compatibility check, or creates one. A zero coefficient on an
// expression without a map creates nothing, so it stays a constant for isObjectConst.
int expression_setLinTerm(expression_s *e, var_s *v, double c) {
    if (e->linear) {
        if (check_expressions_compatible(asObj(e), asObj(v), nullptr) != 0) return -1;
        if (linmap_set(e->linear, v, c) != 0) return modelErrI("Error amending expression");
        return 0;
    }
    if (c == 0.0) return 0;
    e->linear = linmap_new();
    if (!e->linear || linmap_set(e->linear, v, c) != 0)
        return modelErrI("Error amending expression");
    return 0;
}

// Adds c1 * x1 + c2 * x2, where a null variable or zero coefficient counts as absent. It does not
// compare the variables with each other or with e, so the caller must know they go together.
int expression_addLinPair(expression_s *e, var_s *x1, double c1, var_s *x2, double c2) {
    bool any1 = x1 && c1 != 0.0, any2 = x2 && c2 != 0.0;
    if (!any1 && !any2) return 0;
    if (!e->linear && !(e->linear = linmap_new())) return -1;
    // Writing both entries directly needs an empty inline map and two different variables. With x1
    // == x2 the entries must go through linmap_add instead, so that 2x + 3x becomes one entry of
    // 5.
    if (any1 && any2 && x1 != x2 && e->linear->map.isInline() && e->linear->map.empty()) {
        e->linear->map.setInlinePair(x1, c1, x2, c2);
        return 0;
    }
    try {
        // Sized for both at once: a table grown entry by entry is made twice.
        if (any1 && any2 && e->linear->map.empty()) e->linear->map.reserve(2);
        if (any1) linmap_add(e->linear, x1, c1);
        if (any2) linmap_add(e->linear, x2, c2);
    } catch (std::bad_alloc &) {
        return -1;
    }
    return 0;
}

// Builds constant + c1 * x1 + c2 * x2. The object's own map is set up only if one of the terms
// counts, so 3 + 0 * x comes out as a plain constant without a map.
PyObject *zpy_linPairExpr(double constant, var_s *x1, double c1, var_s *x2, double c2,
                          const char *err) {
    expression_s *e = expression_base();
    if (!e) return nullptr;
    e->constant = constant;
    if (((x1 && c1 != 0.0) || (x2 && c2 != 0.0))) zpy_expression_ownMap(e);
    if (expression_addLinPair(e, x1, c1, x2, c2) != 0) {
        Py_DECREF(e);
        // The lower call may or may not have set an error, so it is cleared and the caller's text
        // is the one reported.
        PyErr_Clear();
        return modelErr(err);
    }
    return asObj(e);
}

int expression_addToLinTerm(expression_s *e, var_s *v, double c) {
    // Comes before the check, so a zero coefficient succeeds for any variable and leaves no empty
    // map behind.
    if (c == 0.0) return 0;
    if (check_expressions_compatible(asObj(e), asObj(v), nullptr) != 0) return -1;
    if (!e->linear && !(e->linear = linmap_new()))
        return modelErrI("Error amending linear expression");
    linmap_add(e->linear, v, c);
    return 0;
}

namespace {
// Shared by the add and set entry points. Both add to the stored pair; `set` changes only how a
// failed add is reported: a model error, or the plain result 1.
int addQuadCommon(expression_s *e, var_s *u, var_s *v, double c, bool set) {
    if (c == 0.0) return 0;
    // Puts the lesser variable first, so x*y and y*x meet in the same entry. productOfLinear
    // stores its pairs in the same order, and a lookup relies on it.
    if (zpy_varLess(v, u)) std::swap(u, v);
    // Compares e with u and then u with v, which ties v to e through u. After this, u's owner can
    // speak for both variables below.
    if (check_expressions_compatible(asObj(e), asObj(u), nullptr) != 0 ||
        check_expressions_compatible(asObj(u), asObj(v), nullptr) != 0)
        return -1;
    bool unlinked = u->owner == nullptr;
    if (ensureQuad(e, unlinked) != 0) return modelErrI("Cannot amend quadratic expression");
    if (unlinked) {
        // The set holds every variable of an unlinked pair; for a square, u and v are the same and
        // one entry is enough.
        indexset_add(e->unlinked, u);
        if (u != v) indexset_add(e->unlinked, v);
    }
    if (quadmap_add(e->quad, u, v, c) != 0) {
        if (set) return modelErrI("Error setting quadratic expression");
        return 1;
    }
    return 0;
}
}  // namespace

// Any nonzero result means failure. A result of 1 comes without a message from here, so callers
// check PyErr_Occurred and supply one.
int expression_addToQuadTerm(expression_s *e, var_s *u, var_s *v, double c) {
    return addQuadCommon(e, u, v, c, false);
}

int expression_setQuadTerm(expression_s *e, var_s *u, var_s *v, double c) {
    return addQuadCommon(e, u, v, c, true);
}

namespace {

// Fills an empty map with f (not zero) times src's entries: 0, or -1 when memory runs out.
int copyLinScaled(linmap *dst, const linmap *src, double f) {
    // Both calls come from zpy_expression_copyChecked, which returns early for factor 0 and so
    // keeps the rule that f is not zero.
    try {
        dst->map.copyScaled(src->map, f);
    } catch (const std::bad_alloc &) {
        return -1;
    }
    return 0;
}

}  // namespace

// Returns f * o as a new expression, or a nonlinear copy. It checks o by way of its first
// variable, and that variable's missing owner tells the copy to carry the unlinked set along. A
// constant has no first variable and counts as linked.
PyObject *expression_copy(PyObject *o, double f) {
    if (zpy_isNonlin(o)) return nonlin_copy(o, f);
    var_s *first = nullptr;
    if (check_first_var(o, &first) != 0) return nullptr;
    return zpy_expression_copyChecked(o, f, first && !first->owner);
}

// Does the copying without a check: the caller must have tested o and must pass whether its
// variables are unlinked. expression_alg_sum uses it to check both operands just once.
PyObject *zpy_expression_copyChecked(PyObject *o, double f, bool unlinked) {
    if (zpy_isNonlin(o)) return nonlin_copy(o, f);
    expression_s *r = expression_base();
    if (!r) return nullptr;
    // Factor 0 gives an empty expression, not a float, and does not look at o's kind.
    if (f == 0.0) return asObj(r);
    const char *err = "Cannot copy expression";
    // Expressions first: nearly every copy is of one.
    if (!zpy_isExpression(o) && isNumericConstant(o)) {
        r->constant = zpy_numValue(o) * f;
    } else if (zpy_isVar(o)) {
        if (expression_setLinTerm(r, asVar(o), f) != 0) goto fail;
    } else if (zpy_isLinterm(o)) {
        err = "Cannot copy linear term into expression";
        if (expression_setLinTerm(r, asLin(o)->var, f * asLin(o)->coef) != 0) goto fail;
    } else if (zpy_isQuadterm(o)) {
        err = "Cannot copy quadratic term into expression";
        if (expression_setQuadTerm(r, asQuad(o)->var1, asQuad(o)->var2, f * asQuad(o)->coef) != 0)
            goto fail;
    } else if (zpy_isExpression(o)) {
        expression_s *e = asExpr(o);
        // A factor that misses 1 by rounding only, such as 1 + 2.2e-16, counts as 1 for the maps,
        // which are then copied without multiplying.
        bool same = std::fabs(f - 1.0) <= 1e-15;
        r->constant = f * e->constant;
        if (e->linear) {
            linmap *m = zpy_expression_ownMap(r);
            if (same)
                m->map.copyFrom(e->linear->map);
            else if (copyLinScaled(m, e->linear, f) != 0)
                goto fail;
        }
        if (e->quad) {
            if (same) {
                quadmap_copy(&r->quad, e->quad);
            } else {
                if (!(r->quad = quadmap_new())) goto fail;
                r->quad->map().reserve(e->quad->map().size());
                for (auto &outer : e->quad->map()) {
                    linmap *inner = linmap_new();
                    if (!inner) goto fail;
                    // The inner map is handed to r while still empty, so if filling it fails, the
                    // release of r at the end frees it too.
                    quadmap_set(r->quad, outer.first, inner);
                    if (copyLinScaled(inner, outer.second, f) != 0) goto fail;
                }
            }
            if (unlinked && e->unlinked && indexset_copy(&r->unlinked, e->unlinked) != 0) goto fail;
        }
    } else {
        goto fail;
    }
    return asObj(r);
fail:
    // All maps made so far hang on r, so this one release undoes a partial copy. The error is then
    // replaced by the text chosen for o's kind.
    Py_DECREF(r);
    PyErr_Clear();
    return modelErr(err);
}

// Multiplies e by f without a new object and returns a new reference to it. Factor 0 is different:
// e stays untouched and a float 0.0 is returned, so after e *= 0 the name refers to a number.
PyObject *scaleExpressionInPlace(expression_s *e, double f) {
    if (check_first_var(asObj(e), nullptr) != 0) return nullptr;
    if (f == 0.0) return PyFloat_FromDouble(0.0);
    if (f == 1.0) return newRef(asObj(e));
    e->constant *= f;
    auto scale = [f](linmap *m) {
        // Products can underflow to zero, as 1e-200 * 1e-200 does. Those variables are only noted
        // during the walk and deleted afterwards, because deleting would disturb the iteration.
        std::vector<const var_s *> zeros;
        const auto end = m->map.writableEnd();
        for (auto it = m->map.writableBegin(); it != end; ++it) {
            double v = it->second * f;
            if (v == 0.0)
                zeros.push_back(it->first);
            else
                it.value() = v;
        }
        for (const var_s *v : zeros) linmap_del(m, v);
    };
    if (e->linear) scale(e->linear);
    if (e->quad) {
        std::vector<const var_s *> emptied;
        for (auto &outer : e->quad->map()) {
            // Only inner maps emptied by this scaling are removed; one that was empty before keeps
            // its first variable. Removal waits until the walk over the outer map is done.
            bool had = !outer.second->map.empty();
            scale(outer.second);
            if (had && outer.second->map.empty()) emptied.push_back(outer.first);
        }
        for (const var_s *x : emptied) {
            linmap *inner = nullptr;
            // The inner map is fetched before the erase, which would lose the pointer. The
            // variable's reference is dropped last, since x is still needed as the key until then.
            quadmap_get(e->quad, x, &inner);
            e->quad->map().erase(x);
            linmap_free(&inner);
            Py_DECREF(asObj(const_cast<var_s *>(x)));
        }
    }
    return newRef(asObj(e));
}

// Tells whether o has a plain numeric value: a number, or an expression with neither map. An
// expression whose map exists but is empty is not constant here. On 0, kind and value are left
// unwritten, so callers must not read them.
int isObjectConst(PyObject *o, int *kind, double *value) {
    if (isNumericConstant(o)) {
        if (kind) *kind = EXPR_CONST;
        if (value) *value = zpy_numValue(o);
        return 1;
    }
    if (zpy_isExpression(o) && !asExpr(o)->linear && !asExpr(o)->quad) {
        if (kind) *kind = EXPR_EXPRESSION;
        if (value) *value = asExpr(o)->constant;
        return 1;
    }
    return 0;
}

// Returns (variables, coefficients) as two lists in sorted order; a null map gives two empty
// lists. For 2x + 3y with x before y the result is ([x, y], [2.0, 3.0]).
PyObject *convert_linmap_double_list(const linmap *m) {
    size_t n = m ? m->map.size() : 0;
    std::vector<var_s *> vars;
    std::vector<void *> coefs;
    vars.reserve(n);
    coefs.reserve(n);
    PyObject *lv = PyList_New(static_cast<Py_ssize_t>(n));
    PyObject *lc = PyList_New(static_cast<Py_ssize_t>(n));
    if (!lv || !lc) {
        Py_XDECREF(lv);
        Py_XDECREF(lc);
        return nullptr;
    }
    if (m) {
        for (auto &en : m->map) {
            // The floats are made before sorting, so the sort only moves pointers. Until they are
            // put into the list they are owned here, and a failure must release those made so far.
            PyObject *c = PyFloat_FromDouble(en.second);
            if (!c) {
                for (void *p : coefs) Py_DECREF(static_cast<PyObject *>(p));
                Py_DECREF(lv);
                Py_DECREF(lc);
                return nullptr;
            }
            vars.push_back(const_cast<var_s *>(en.first));
            coefs.push_back(c);
        }
        zpy_Sort_Var_Ptr(vars.data(), coefs.data(), n);
        for (size_t i = 0; i < n; ++i) {
            // PyList_SET_ITEM takes over a reference. The map keeps its own, so the variable needs
            // a new one; the float's single reference is simply passed on.
            Py_INCREF(asObj(vars[i]));
            PyList_SET_ITEM(lv, static_cast<Py_ssize_t>(i), asObj(vars[i]));
            PyList_SET_ITEM(lc, static_cast<Py_ssize_t>(i), static_cast<PyObject *>(coefs[i]));
        }
    }
    PyObject *r = PyTuple_Pack(2, lv, lc);
    Py_DECREF(lv);
    Py_DECREF(lc);
    return r;
}

// Returns three lists of equal length, one place per pair: x*x + 3xy gives ([x, x], [x, y], [1.0,
// 3.0]). The map must not be null; expression_extractQuadratic handles that case itself.
PyObject *convert_quadmap_triple_list(const quadmap *m) {
    std::vector<var_s *> v1, v2;
    std::vector<void *> coefs;
    for (auto &outer : m->map())
        for (auto &inner : outer.second->map) {
            PyObject *c = PyFloat_FromDouble(inner.second);
            if (!c) {
                for (void *p : coefs) Py_DECREF(static_cast<PyObject *>(p));
                return nullptr;
            }
            v1.push_back(const_cast<var_s *>(outer.first));
            v2.push_back(const_cast<var_s *>(inner.first));
            coefs.push_back(c);
        }
    // The number of pairs is known only after the walk over the inner maps, so the lists are
    // created here and not before it.
    size_t n = v1.size();
    zpy_LexSort_VarVar_Ptr(v1.data(), v2.data(), coefs.data(), n);
    PyObject *l1 = PyList_New(static_cast<Py_ssize_t>(n));
    PyObject *l2 = PyList_New(static_cast<Py_ssize_t>(n));
    PyObject *lc = PyList_New(static_cast<Py_ssize_t>(n));
    if (!l1 || !l2 || !lc) {
        // No list owns the floats yet, so they are released one by one along with the lists that
        // were made.
        for (void *p : coefs) Py_DECREF(static_cast<PyObject *>(p));
        Py_XDECREF(l1);
        Py_XDECREF(l2);
        Py_XDECREF(lc);
        return nullptr;
    }
    for (size_t i = 0; i < n; ++i) {
        // A variable gets one new reference for each place it takes, so a square adds two for the
        // same object.
        Py_INCREF(asObj(v1[i]));
        Py_INCREF(asObj(v2[i]));
        PyList_SET_ITEM(l1, static_cast<Py_ssize_t>(i), asObj(v1[i]));
        PyList_SET_ITEM(l2, static_cast<Py_ssize_t>(i), asObj(v2[i]));
        PyList_SET_ITEM(lc, static_cast<Py_ssize_t>(i), static_cast<PyObject *>(coefs[i]));
    }
    PyObject *r = PyTuple_Pack(3, l1, l2, lc);
    Py_DECREF(l1);
    Py_DECREF(l2);
    Py_DECREF(lc);
    return r;
}
