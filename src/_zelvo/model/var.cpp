// zelvo.var: a decision variable, linked to a problem's column or unlinked (deprecated).
#include <cmath>
#include <utility>

#include "model/internal.h"
#include "model/linked.h"
#include "runtime/errors.h"
#include "runtime/serialmaps.h"

namespace {

constexpr const char *kDeleted = "Variable has been deleted from the problem";

// These flags share a byte with the bound codes: bits 0-1 hold the lower bound's code and bits 2-3
// the upper's. A set flag means that the side map has an entry under the variable's serial.
enum : uint8_t { kThresholdBit = 0x10, kNameBit = 0x20 };

// The serial is the key of an unlinked variable in the side maps. It must not be used for a linked
// one, whose low field holds a column.
inline uint64_t serialOf(const var_s *v) {
    return zpy_var_number(v);
}
// Codes 0 to 2 stand for common values that need no storage; 3 means that the bound is in
// varLbMap.
inline int lbCode(const var_s *v) {
    return v->flags & 3;
}
inline int ubCode(const var_s *v) {
    return (v->flags >> 2) & 3;
}
// Meaningful for linked variables only, where low is the column; in an unlinked one it is the
// lower half of the serial.
inline int col(const var_s *v) {
    return static_cast<int>(v->low);
}

PyObject *deletedErr() {
    return modelErr(kDeleted);
}

// Reads one double of a linked column through the solver.
PyObject *readLinkedBound(var_s *v, bool upper) {
    problem_s *p = v->owner;
    if (zpy_linkedAvailable(p, "Variable") != 0) return nullptr;
    double value = 0;
    // The column is given as first and last, so the solver writes exactly one double into value.
    int rc = upper ? ZPY_LINKED_LIB(ZLVOgetub, p, &value, col(v), col(v))
                   : ZPY_LINKED_LIB(ZLVOgetlb, p, &value, col(v), col(v));
    PyObject *r = rc == 0 ? PyFloat_FromDouble(value) : nullptr;
    // r is null both when the solver call fails and when the float cannot be created; either way
    // the error is settled here.
    setZlvoErrIfNull(reinterpret_cast<PyObject *>(p), r);
    return r;
}

// The value 'L' or 'U' in which selects the bound. The count of 1 makes the three pointers arrays
// of one element.
int changeLinkedBound(var_s *v, char which, double value) {
    problem_s *p = v->owner;
    if (zpy_linkedAvailable(p, "Variable") != 0) return -1;
    int c = col(v);
    int rc = ZPY_LINKED_LIB(ZLVOchgbounds, p, 1, &c, &which, &value);
    if (rc != 0) setZlvoErr(reinterpret_cast<PyObject *>(p));
    return rc != 0 ? -1 : 0;
}

// Shared by the lb and ub setters. A linked variable's value goes to the solver as given; the type
// change and rounding below apply to unlinked variables.
int setBoundCommon(var_s *v, PyObject *value, bool upper) {
    if (isDeletedOwner(v->owner)) return modelErrI(kDeleted);
    double x = PyFloat_AsDouble(value);
    // -1.0 is also a valid bound, so it counts as a failure only if an exception is pending.
    if (x == -1.0 && PyErr_Occurred()) return -1;
    // Comparisons with NaN are false, so it would slip through the range test below.
    if (std::isnan(x)) return modelErrI(upper ? "Argument 'ub' is NaN" : "Argument 'lb' is NaN");
    if (v->owner) return changeLinkedBound(v, upper ? 'U' : 'L', x);
    int t = get_var_type_unlinked(v);
    // A binary variable given a bound outside 0..1 becomes an integer one instead of being
    // refused: ub = 5 turns type 1 into type 2 and keeps 5.
    if (t == 1 && (x < 0 || x > 1)) {
        set_var_type_unlinked(v, 2);
        t = 2;
    }
    // Rounding goes inward, so no integer point is lost or gained: ub = 2.7 becomes 2 and lb = 0.3
    // becomes 1.
    if (t == 1 || t == 2) x = upper ? std::floor(x) : std::ceil(x);
    if (upper)
        set_var_ubound_unlinked(v, x);
    else
        set_var_lbound_unlinked(v, x);
    return 0;
}

// Consumes the reference to value whether or not the insertion works, and passes on a null as
// failure. This lets getDict() hand over a getter's result directly, without a temporary.
int dictSet(PyObject *dict, const char *key, PyObject *value) {
    if (!value) return -1;
    int rc = PyDict_SetItemString(dict, key, value);
    Py_DECREF(value);
    return rc;
}

// The threshold can be read back for unlinked variables only, although set_var_thold() can change
// it for linked ones too.
PyObject *getThreshold(var_s *v) {
    if (isDeletedOwner(v->owner)) return deletedErr();
    if (v->owner) return interfErr("Threshold cannot be queried");
    return PyFloat_FromDouble(get_var_thold_unlinked(v));
}

// An unlinked variable's serial is not shown as an index; None says that it has no column.
PyObject *getIndex(var_s *v) {
    if (isDeletedOwner(v->owner)) return PyLong_FromLong(-1);
    if (!v->owner) Py_RETURN_NONE;
    return PyLong_FromLong(col(v));
}

int setIndex(var_s *, PyObject *) {
    PyErr_SetString(zpy_interf_exc, "Variable index cannot be modified");
    return -1;
}

// The attributes as one dictionary (vars(v)); only those readable in the problem's state.
PyObject *getDict(var_s *v) {
    PyObject *d = PyDict_New();
    if (!d) return nullptr;
    if (isDeletedOwner(v->owner)) {
        // Name and bounds are left out for a deleted variable, because the bound getters would
        // raise.
        if (dictSet(d, "index", PyLong_FromLong(-1)) < 0) goto fail;
        return d;
    }
    if (dictSet(d, "name", get_var_name(v)) < 0) goto fail;
    if (dictSet(d, "index", v->owner ? PyLong_FromLong(col(v)) : newRef(Py_None)) < 0) goto fail;
    // Outside this state a linked variable offers just its name and index; asking for the bounds
    // or type could make the whole dictionary fail.
    if (v->owner && !zpy_linked.isOriginal(v->owner)) return d;
    if (dictSet(d, "lb", get_var_lbound(v)) < 0) goto fail;
    if (dictSet(d, "ub", get_var_ubound(v)) < 0) goto fail;
    // Linked variables are skipped because getThreshold() refuses them.
    if (!v->owner && dictSet(d, "threshold", PyFloat_FromDouble(get_var_thold_unlinked(v))) < 0)
        goto fail;
    if (dictSet(d, "vartype", get_var_type(v)) < 0) goto fail;
    return d;
fail:
    Py_DECREF(d);
    return nullptr;
}

PyGetSetDef varGetSet[] = {
    {"lb", zpy_getter<var_s, get_var_lbound>, zpy_setter<var_s, set_var_lbound>, "Lower bound.",
     nullptr},
    {"ub", zpy_getter<var_s, get_var_ubound>, zpy_setter<var_s, set_var_ubound>, "Upper bound.",
     nullptr},
    {"threshold", zpy_getter<var_s, getThreshold>, zpy_setter<var_s, set_var_thold>,
     "Threshold of a semi-continuous or semi-integer variable.", nullptr},
    {"vartype", zpy_getter<var_s, get_var_type>, zpy_setter<var_s, set_var_type>,
     "Type: zelvo.continuous, zelvo.binary, ...", nullptr},
    {"name", zpy_getter<var_s, get_var_name>, zpy_setter<var_s, set_var_name>, "Name.", nullptr},
    {"index", zpy_getter<var_s, getIndex>, zpy_setter<var_s, setIndex>,
     "Column in the problem; None while unlinked, -1 once deleted.", nullptr},
    {"__dict__", zpy_getter<var_s, getDict>, ZPY_SLOT(zpy_setDictRefused), "The attributes as a dictionary.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

// Builds an unlinked variable, or resets one: a repeated call is refused only for variables with
// an owner. Arguments are checked before anything is stored, so bad ones leave the variable as it
// was.
int var_init(PyObject *self, PyObject *args, PyObject *kwds) {
    ZPY_BEGIN
    var_s *v = asVar(self);
    if (v->owner) {
        PyErr_SetString(zpy_interf_exc, "Cannot re-initialize a variable");
        return -1;
    }
    if (warnDeprec(9, 5, "create a linked variable by calling problem.addVariable()") != 0)
        return -1;
    static const char *kw[] = {"name", "lb", "ub", "threshold", "vartype", nullptr};
    PyObject *name = nullptr;
    double lb = 0, ub = ZLVO_INFINITY, thold = 1.0;
    int vartype = 0;  // "i": a type beyond int is refused by the converter, never wrapped
    if (!PyArg_ParseTupleAndKeywords(args, kwds, "|Odddi", const_cast<char **>(kw), &name, &lb, &ub,
                                     &thold, &vartype))
        return -1;
    // Without this a binary variable with the default upper bound would fail validation. An
    // explicit infinity looks the same as the default and also becomes 1.
    if (vartype == 1 && ub == ZLVO_INFINITY) ub = 1.0;
    // This may also round lb and ub in place, so the values stored below are the adjusted ones.
    if (validate_var_bounds(static_cast<int>(vartype), &lb, &ub, thold) != 0) return -1;
    if (name && name != Py_None) {
        if (!PyUnicode_Check(name)) return modelErrI("Variable name must be a string");
        if (zpy_checkNameText(name, "Variable") != 0) return -1;
    }
    // Number 0 means that no serial was given yet. A repeated call keeps the old serial, so
    // entries already in the side maps are still found and replaced.
    if (zpy_var_number(v) == 0) {
        uint64_t s = zpr_py_env.nextVarSerial++;
        // The serial is split into 32 low and 16 high bits, which gives 48 bits in total. It must
        // be in place before the setters below, which use it as their map key.
        v->low = static_cast<uint32_t>(s);
        v->high = static_cast<uint16_t>(s >> 32);
    }
    set_var_lbound_unlinked(v, lb);
    set_var_ubound_unlinked(v, ub);
    set_var_thold_unlinked(v, thold);
    set_var_type_unlinked(v, static_cast<int>(vartype));
    // The name comes last, after the serial it is stored under. Without one, the variable is shown
    // as "C" followed by its serial.
    if (name && name != Py_None && set_var_name(v, name) != 0) return -1;
    return 0;
    ZPY_END(-1)
}

// Removes the side map entries of an unlinked variable, which nothing else would clear once its
// serial is gone.
void var_dealloc(PyObject *self) {
    var_s *v = asVar(self);
    // A linked variable must be skipped: its number is a column, so freeing column 7 would erase
    // the entries of the unlinked variable with serial 7.
    if (!v->owner && zpy_var_number(v) != 0) {
        uint64_t s = serialOf(v);
        // Code 3 says that an entry exists; the other codes have none to delete. The map pointer
        // is tested as well, so a missing map is skipped.
        if (lbCode(v) == 3 && zpr_py_env.varLbMap) boundmap_del(zpr_py_env.varLbMap, s);
        if (ubCode(v) == 3 && zpr_py_env.varUbMap) boundmap_del(zpr_py_env.varUbMap, s);
        if ((v->flags & kThresholdBit) && zpr_py_env.varTholdMap)
            boundmap_del(zpr_py_env.varTholdMap, s);
        if ((v->flags & kNameBit) && zpr_py_env.varNameMap) namemap_del(zpr_py_env.varNameMap, s);
    }
    Py_TYPE(self)->tp_free(self);
}

// Fixed for the object's life: a linked variable's column changes when earlier columns go,
// and dictionaries keyed by variables must keep finding them.
Py_hash_t var_hash(PyObject *self) {
    // The address, rotated so that the always-zero alignment bits do not collide.
    size_t y = reinterpret_cast<size_t>(self);
    // On a 64-bit platform this moves the low four bits to the top: address 0x1230 gives 0x123.
    y = (y >> 4) | (y << (8 * sizeof(void *) - 4));
    Py_hash_t h = static_cast<Py_hash_t>(y);
    // Python reserves -1 as the error result of a hash function, so that value is mapped to -2.
    return h == -1 ? -2 : h;
}

PyObject *var_str(PyObject *self) {
    ZPY_BEGIN
    return get_var_name(asVar(self));
    ZPY_END(nullptr)
}

// Common path of getSolution() and getRedCost(). An unlinked variable has no column to look up, so
// the error names the problem method to call instead.
PyObject *solutionValue(var_s *v, bool redcost) {
    if (isDeletedOwner(v->owner)) return deletedErr();
    if (!v->owner) {
        PyErr_Format(zpy_interf_exc, "For unlinked variables, call problem.%s(var)",
                     redcost ? "getRedCosts" : "getSolution");
        return nullptr;
    }
    problem_s *p = v->owner;
    if (zpy_linkedAvailable(p, "Variable") != 0) return nullptr;
    return redcost
               ? zpy_fetchSolutionValue(p, ZLVOgetredcosts, "ZLVOgetredcosts", col(v),
                                        "Reduced costs")
               : zpy_fetchSolutionValue(p, ZLVOgetsolution, "ZLVOgetsolution", col(v), "Solution");
}

PyObject *var_getSolution(PyObject *self, PyObject *) {
    ZPY_BEGIN
    return solutionValue(asVar(self), false);
    ZPY_END(nullptr)
}
PyObject *var_getRedCost(PyObject *self, PyObject *) {
    ZPY_BEGIN
    return solutionValue(asVar(self), true);
    ZPY_END(nullptr)
}
// The flag passed to zpy_extractFromTerm() picks the part: false for linear, true for quadratic.
PyObject *var_extractLinear(PyObject *self, PyObject *) {
    ZPY_BEGIN
    return zpy_extractFromTerm(self, false);
    ZPY_END(nullptr)
}
PyObject *var_extractQuadratic(PyObject *self, PyObject *) {
    ZPY_BEGIN
    return zpy_extractFromTerm(self, true);
    ZPY_END(nullptr)
}

PyMethodDef varMethods[] = {
    {"extractLinear", var_extractLinear, METH_NOARGS, "extractLinear($self)\n--\n\n"
                                                      "The linear part: ([var], [1.0])."},
    {"extractQuadratic", var_extractQuadratic, METH_NOARGS, "extractQuadratic($self)\n--\n\n"
                                                            "The quadratic part: empty lists."},
    {"getSolution", var_getSolution, METH_NOARGS, "getSolution($self)\n--\n\n"
                                                  "The variable's value in the current solution."},
    {"getRedCost", var_getRedCost, METH_NOARGS, "getRedCost($self)\n--\n\n"
                                                "The variable's reduced cost."},
    {nullptr, nullptr, 0, nullptr}};

// Python calls these binary slots when a variable stands on either side, so the functions must
// accept it as the first or the second operand. Slots not set here stay null and the operation is
// unsupported.
PyNumberMethods varNumber = [] {
    PyNumberMethods n{};
    n.nb_add = ZPY_SLOT(var_add);
    n.nb_subtract = ZPY_SLOT(var_sub);
    n.nb_multiply = ZPY_SLOT(var_mul);
    n.nb_true_divide = ZPY_SLOT(var_div);
    n.nb_power = ZPY_SLOT(var_pow);
    n.nb_negative = ZPY_SLOT(var_neg);
    n.nb_absolute = ZPY_SLOT(nonlin_abs_any);
    n.nb_inplace_add = ZPY_SLOT(var_iadd);
    n.nb_inplace_subtract = ZPY_SLOT(var_isub);
    n.nb_inplace_multiply = ZPY_SLOT(var_imul);
    n.nb_inplace_true_divide = ZPY_SLOT(var_idiv);
    n.nb_inplace_power = ZPY_SLOT(var_ipow);
    n.nb_and = ZPY_SLOT(nonlin_and);
    n.nb_or = ZPY_SLOT(nonlin_or);
    n.nb_inplace_and = ZPY_SLOT(nonlin_iand);
    n.nb_inplace_or = ZPY_SLOT(nonlin_ior);
    return n;
}();

}  // namespace

PyTypeObject zelvo_varType = [] {
    PyTypeObject t = zpy_typeTemplate("zelvo.var", sizeof(var_s));
    t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    t.tp_doc =
        "A decision variable: a column of a problem.\n\n"
        "Made by problem.addVariable(name=None, lb=0.0, ub=zelvo.infinity, threshold=1.0, "
        "vartype=zelvo.continuous) or problem.addVariables(*counts, ...), which take the same "
        "arguments: name (str), lb and ub (bounds; +-zelvo.infinity for none; a binary "
        "variable's ub defaults to 1), vartype (zelvo.continuous, binary, integer, "
        "semicontinuous, semiinteger, partiallyinteger) and threshold (the lower limit of the "
        "nonzero part of a semi-continuous or semi-integer variable, the integer limit of a "
        "partially integer one; between lb and ub). zelvo.var(...) with these arguments makes a "
        "deprecated unlinked variable. The attributes lb, ub, threshold, vartype and name read "
        "and change the column.";
    t.tp_new = ZPY_SLOT(var_new);
    t.tp_init = ZPY_SLOT(var_init);
    t.tp_dealloc = ZPY_SLOT(var_dealloc);
    // This must be set along with tp_richcompare: a type that defines comparison but no hash is
    // made unhashable, and variables could no longer be dictionary keys.
    t.tp_hash = ZPY_SLOT(var_hash);
    t.tp_str = ZPY_SLOT(var_str);
    t.tp_repr = ZPY_SLOT(var_str);
    t.tp_setattro = ZPY_SLOT(zpy_setattrNoDelete);
    t.tp_getset = varGetSet;
    t.tp_richcompare = ZPY_SLOT(generic_cmp);
    t.tp_methods = varMethods;
    t.tp_as_number = &varNumber;
    return t;
}();

// The zeroed memory is already a readable state: both bound codes are 0, which means lb 0 and ub
// infinity, the type is continuous, and there is no threshold, name or serial.
PyObject *var_new(PyTypeObject *type, PyObject *, PyObject *) {
    return type->tp_alloc(type, 0);
}

// Skips var_init(), so no serial is taken and no side map is touched. The owner is stored without
// taking a reference, and var_dealloc() releases none.
var_s *zpy_var_newLinked(problem_s *p, uint32_t column) {
    PyObject *o = var_new(&zelvo_varType, nullptr, nullptr);
    if (!o) return nullptr;
    var_s *v = asVar(o);
    v->owner = p;
    v->low = column;
    v->high = 0;
    return v;
}

// Checks the arguments as a group and returns 0, or -1 with an exception. On success it may change
// *lb and *ub, so callers must go on with the changed values.
int validate_var_bounds(int vartype, double *lb, double *ub, double threshold) {
    if (vartype < 0 || vartype > 5) {
        PyErr_Format(
            zpy_model_exc,
            "Invalid variable type %d: expected one of zelvo.binary, zelvo.continuous, etc.",
            vartype);
        return -1;
    }
    // A NaN passes every comparison below (all are false): refused first, by name.
    for (const auto &[value, name] : {std::pair{*lb, "lb"}, {*ub, "ub"}, {threshold, "threshold"}})
        if (std::isnan(value)) {
            PyErr_Format(zpy_model_exc, "Argument '%s' is NaN", name);
            return -1;
        }
    // The range is tested before rounding, so ub = 1.5 is refused here and not cut to 1. Setting
    // ub = 1.5 on an existing unlinked binary variable makes it an integer one instead.
    if (vartype == 1) {
        if (*lb < 0 || *lb > 1)
            return modelErrI(
                "Invalid variable domain: binary variables must have a lower bound between 0 and "
                "1");
        if (*ub < 0 || *ub > 1)
            return modelErrI(
                "Invalid variable domain: binary variables must have an upper bound between 0 and "
                "1");
    }
    // Types 3 to 5 use the threshold, so it must lie within the bounds, ends included. With the
    // default threshold of 1, a semi-continuous variable with ub = 0.5 is refused.
    if (vartype >= 3 && (*lb > threshold || threshold > *ub))
        return modelErrI(
            "Incorrect semi-continuous, semi-integer, or partially integer variable; check that "
            "its "
            "threshold is between its lower and upper bounds");
    // Bounds shrink to the integers inside them: 0.5 and 3.7 become 1 and 3. Bounds that are
    // already crossed are left alone and not reported here.
    if ((vartype == 1 || vartype == 2) && *ub >= *lb) {
        *lb = std::ceil(*lb);
        *ub = std::floor(*ub);
    }
    return 0;
}

// The letters stand in type order from 1, so type 4 reads position 3, 'R'. Type 0 and values out
// of range give 'C', continuous.
char vartype_to_coltype(int t) {
    return (t >= 1 && t <= 5) ? "BISRP"[t - 1] : 'C';
}

// Inverse of vartype_to_coltype(); 'C' and unknown letters give 0, continuous.
int coltype_to_vartype(char c) {
    switch (c) {
        case 'B':
            return 1;
        case 'I':
            return 2;
        case 'S':
            return 3;
        case 'R':
            return 4;
        case 'P':
            return 5;
        default:
            return 0;
    }
}

// Code 3 needs an entry in varLbMap, which set_var_lbound_unlinked() creates before it sets the
// code.
double get_var_lbound_unlinked(const var_s *v) {
    switch (lbCode(v)) {
        case 0:
            return 0.0;
        case 1:
            return -ZLVO_INFINITY;
        case 2:
            return 1.0;
        default:
            return boundmap_get(zpr_py_env.varLbMap, serialOf(v));
    }
}

// The codes differ from those of the lower bound: here 0 is infinity and 1 is zero, so that zeroed
// flags mean the default bounds on both sides.
double get_var_ubound_unlinked(const var_s *v) {
    switch (ubCode(v)) {
        case 0:
            return ZLVO_INFINITY;
        case 1:
            return 0.0;
        case 2:
            return 1.0;
        default:
            return boundmap_get(zpr_py_env.varUbMap, serialOf(v));
    }
}

// A missing entry reads as minus infinity, the value for which set_var_thold_unlinked() stores
// nothing.
double get_var_thold_unlinked(const var_s *v) {
    if (!(v->flags & kThresholdBit)) return -ZLVO_INFINITY;
    return boundmap_get(zpr_py_env.varTholdMap, serialOf(v));
}

int get_var_type_unlinked(const var_s *v) {
    return v->type & 7;
}

// Keeps the code and the map in step: code 3 exactly when an entry exists. Moving from 2.5 to 0
// deletes the entry and sets code 0. Values below minus infinity's constant read back as that
// constant.
void set_var_lbound_unlinked(var_s *v, double x) {
    int code = x == 0.0 ? 0 : x <= -ZLVO_INFINITY ? 1 : x == 1.0 ? 2 : 3;
    if (code == 3)
        boundmap_set(zpr_py_env.varLbMap, serialOf(v), x);
    else if (lbCode(v) == 3)
        boundmap_del(zpr_py_env.varLbMap, serialOf(v));
    // The mask clears just bits 0-1, so the upper bound's code and the two flags survive.
    v->flags = static_cast<uint8_t>((v->flags & ~3) | code);
}

void set_var_ubound_unlinked(var_s *v, double x) {
    int code = x >= ZLVO_INFINITY ? 0 : x == 0.0 ? 1 : x == 1.0 ? 2 : 3;
    if (code == 3)
        boundmap_set(zpr_py_env.varUbMap, serialOf(v), x);
    else if (ubCode(v) == 3)
        boundmap_del(zpr_py_env.varUbMap, serialOf(v));
    // The code sits two bits up: an upper bound of 1 has code 2 and is stored as 8.
    v->flags = static_cast<uint8_t>((v->flags & ~0xC) | (code << 2));
}

void set_var_thold_unlinked(var_s *v, double x) {
    // The old entry goes first, so a change to minus infinity leaves neither entry nor flag
    // behind.
    if (v->flags & kThresholdBit) boundmap_del(zpr_py_env.varTholdMap, serialOf(v));
    v->flags &= static_cast<uint8_t>(~kThresholdBit);
    if (x == -ZLVO_INFINITY) return;
    boundmap_set(zpr_py_env.varTholdMap, serialOf(v), x);
    v->flags |= kThresholdBit;
}

void set_var_type_unlinked(var_s *v, int t) {
    // The type takes the low three bits of the field; the other bits are preserved.
    v->type = static_cast<uint8_t>((v->type & ~7) | (t & 7));
}

PyObject *get_var_lbound(var_s *v) {
    if (isDeletedOwner(v->owner)) return deletedErr();
    if (!v->owner) return PyFloat_FromDouble(get_var_lbound_unlinked(v));
    return readLinkedBound(v, false);
}

PyObject *get_var_ubound(var_s *v) {
    if (isDeletedOwner(v->owner)) return deletedErr();
    if (!v->owner) return PyFloat_FromDouble(get_var_ubound_unlinked(v));
    return readLinkedBound(v, true);
}

PyObject *get_var_type(var_s *v) {
    if (isDeletedOwner(v->owner)) return deletedErr();
    if (!v->owner) return PyLong_FromLong(get_var_type_unlinked(v));
    problem_s *p = v->owner;
    if (zpy_linkedAvailable(p, "Variable") != 0) return nullptr;
    char c = 'C';
    PyObject *r = nullptr;
    // The solver answers with a letter, which is translated back to the number that Python code
    // sees.
    if (ZPY_LINKED_LIB(ZLVOgetcoltype, p, &c, col(v), col(v)) == 0)
        r = PyLong_FromLong(coltype_to_vartype(c));
    setZlvoErrIfNull(asObj(p), r);
    return r;
}

int set_var_lbound(var_s *v, PyObject *value) {
    return setBoundCommon(v, value, false);
}
int set_var_ubound(var_s *v, PyObject *value) {
    return setBoundCommon(v, value, true);
}

// Stores the value without comparing it to the bounds; that comparison is made in
// validate_var_bounds() when a variable is constructed.
int set_var_thold(var_s *v, PyObject *value) {
    if (isDeletedOwner(v->owner)) return modelErrI(kDeleted);
    double x = PyFloat_AsDouble(value);
    if (x == -1.0 && PyErr_Occurred()) return -1;
    if (std::isnan(x)) return modelErrI("Argument 'threshold' is NaN");
    if (!v->owner) {
        set_var_thold_unlinked(v, x);
        return 0;
    }
    problem_s *p = v->owner;
    if (zpy_linkedAvailable(p, "Variable") != 0) return -1;
    int c = col(v);
    if (ZPY_LINKED_LIB(ZLVOchgglblimit, p, 1, &c, &x) != 0) {
        setZlvoErr(asObj(p));
        return -1;
    }
    return 0;
}

// For an unlinked variable the bounds are adapted to the new type before it is stored. A linked
// variable's change is left to the solver.
int set_var_type(var_s *v, PyObject *value) {
    if (isDeletedOwner(v->owner)) return modelErrI(kDeleted);
    long t = PyLong_AsLong(value);
    if (t == -1 && PyErr_Occurred()) return -1;
    if (t < 0 || t > 5)
        return modelErrI(
            "Invalid variable type: should be one of zelvo.binary, zelvo.continuous, etc.");
    if (v->owner) {
        problem_s *p = v->owner;
        if (zpy_linkedAvailable(p, "Variable") != 0) return -1;
        int c = col(v);
        char ct = vartype_to_coltype(static_cast<int>(t));
        if (ZPY_LINKED_LIB(ZLVOchgcoltype, p, 1, &c, &ct) != 0) {
            setZlvoErr(asObj(p));
            return -1;
        }
        return 0;
    }
    int old = get_var_type_unlinked(v);
    // Becoming binary discards the old bounds for 0 and 1, while becoming integer rounds them
    // inward: 0.4 and 3.9 become 1 and 3. Assigning the type it already has changes no bound.
    if (t == 1 && old != 1) {
        set_var_lbound_unlinked(v, 0.0);
        set_var_ubound_unlinked(v, 1.0);
    } else if (t == 2 && old != 2) {
        set_var_lbound_unlinked(v, std::ceil(get_var_lbound_unlinked(v)));
        set_var_ubound_unlinked(v, std::floor(get_var_ubound_unlinked(v)));
    }
    set_var_type_unlinked(v, static_cast<int>(t));
    return 0;
}

// The limit counts UTF-8 bytes, not characters, and is inclusive: a name of ten two-byte letters
// counts as 20.
int zpy_checkNameLength(size_t len, const char *what) {
    if (len <= static_cast<size_t>(ZLVO_MAXNAMELEN)) return 0;
    PyErr_Format(zpy_model_exc, "%s name of %zu bytes is too long: names hold at most %d bytes",
                 what, len, ZLVO_MAXNAMELEN);
    return -1;
}

// Returns the UTF-8 text held inside the string object, so the caller must not free it and may use
// it only while name is alive. Returns null with an exception on failure; len may be null.
const char *zpy_nameText(PyObject *name, const char *what, Py_ssize_t *len) {
    Py_ssize_t n = 0;
    const char *text = PyUnicode_AsUTF8AndSize(name, &n);
    if (!text) return nullptr;
    // The solver takes names as C strings, so a name with an embedded NUL would be cut off there.
    if (std::memchr(text, '\0', static_cast<size_t>(n)) != nullptr) {
        PyErr_Format(zpy_model_exc, "%s name must not contain a NUL character", what);
        return nullptr;
    }
    if (zpy_checkNameLength(static_cast<size_t>(n), what) != 0) return nullptr;
    if (len) *len = n;
    return text;
}

int zpy_checkNameText(PyObject *name, const char *what) {
    return zpy_nameText(name, what, nullptr) ? 0 : -1;
}

// Validates first, so a refused name leaves the old one in place. A linked variable's name goes to
// the solver, an unlinked one's to varNameMap.
int set_var_name(var_s *v, PyObject *value) {
    if (isDeletedOwner(v->owner)) return modelErrI(kDeleted);
    if (!PyUnicode_Check(value)) return modelErrI("Variable name must be a string");
    if (zpy_checkNameText(value, "Variable") != 0) return -1;
    if (v->owner) {
        problem_s *p = v->owner;
        if (zpy_linkedAvailable(p, "Variable") != 0) return -1;
        const char *text = zpy_nameText(value, "Variable", nullptr);
        if (!text) return -1;
        if (ZPY_LINKED_LIB(ZLVOaddnames, p, 2, text, col(v), col(v)) != 0) {
            setZlvoErr(asObj(p));
            return -1;
        }
        return 0;
    }
    // The map owns one reference to the stored name; a replaced name is released.
    PyObject *old =
        (v->flags & kNameBit) ? namemap_get(zpr_py_env.varNameMap, serialOf(v)) : nullptr;
    Py_INCREF(value);
    namemap_set(zpr_py_env.varNameMap, serialOf(v), value);
    // The old name is released only after the map points to the new one. With the reference taken
    // above, this also holds when both are the same object.
    Py_XDECREF(old);
    v->flags |= kNameBit;
    return 0;
}

// Returns a new reference. A deleted variable still gets a text instead of an exception, so
// printing it works.
PyObject *get_var_name(var_s *v) {
    if (isDeletedOwner(v->owner)) return PyUnicode_FromString("(deleted variable)");
    if (!v->owner) {
        if (v->flags & kNameBit) {
            PyObject *n = namemap_get(zpr_py_env.varNameMap, serialOf(v));
            // The map keeps its own reference, so the caller is given another one.
            if (n) return newRef(n);
        }
        return PyUnicode_FromFormat("C%llu", static_cast<unsigned long long>(serialOf(v)));
    }
    PyObject *r = zpy_getLinkedObjName(v->owner, 2, col(v));
    setZlvoErrIfNull(asObj(v->owner), r);
    return r;
}

// Reads a name of any length, starting with a stack buffer and growing on demand. If the solver
// call fails it returns null without setting an exception itself; the callers follow up with
// setZlvoErrIfNull().
PyObject *zpy_getLinkedObjName(problem_s *p, int type, int index) {
    char small[512];
    char *buf = small;
    int size = static_cast<int>(sizeof small);
    PyObject *result = nullptr;
    for (;;) {
        int needed = 0;
        if (ZPY_LINKED_LIB(ZLVOgetnamesafe, p, type, index, buf, size, &needed) != 0) break;
        // The solver reports the size it needs: a 600-byte answer does not fit in 512, so a buffer
        // of 600 is allocated and the call repeated. An earlier heap buffer is freed first.
        if (needed > size) {
            if (buf != small) PyMem_Free(buf);
            buf = static_cast<char *>(PyMem_Malloc(static_cast<size_t>(needed)));
            if (!buf) {
                PyErr_NoMemory();
                return nullptr;
            }
            size = needed;
            continue;
        }
        // Decoding stops at the first NUL or at the buffer's end, and invalid UTF-8 is replaced
        // instead of raising.
        result = PyUnicode_DecodeUTF8(buf, static_cast<Py_ssize_t>(strnlen(buf, size)), "replace");
        break;
    }
    if (buf != small) PyMem_Free(buf);
    return result;
}

// Reads one value through the given solver function. A failed call and a missing solution are
// separate errors: the call can succeed while its status says that there is nothing to read.
PyObject *zpy_fetchSolutionValue(problem_s *p, int (*fn)(ZLVOprob, int *, double *, int, int),
                                 const char *fnName, int index, const char *what) {
    int status = 0;
    double value = 0;
    if (zpy_linkedLib(fn, fnName, p, &status, &value, index, index) != 0) {
        setZlvoErrIfNull(asObj(p), nullptr);
        return nullptr;
    }
    // Just 1 and 2 are accepted, so a status still at its initial 0 is reported as not available.
    if (status != 1 && status != 2) {
        PyErr_Format(zpy_model_exc, "%s not available", what);
        return nullptr;
    }
    return PyFloat_FromDouble(value);
}
