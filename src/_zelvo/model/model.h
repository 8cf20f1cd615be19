// Records, type objects and shared operations of the modelling classes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "include/var.h"
#include "model/rowsink.h"
#include "runtime/coefmaps.h"
#include "runtime/zelvo.h"

// --- records -----------------------------------------------------------------------------

// clang-format off
struct constraint_s {
    PyObject_HEAD
    void *owner;     // problem_s* once linked, the local slot array while unlinked, or ZPY_DELETED
    uint32_t low;    // row index when linked, bits 0-31 of the serial otherwise
    uint16_t high;   // bits 32-47 of the serial
    uint8_t flags;   // bits 0-2 lb code, 3-5 ub code, 6-7 link mode
    uint8_t slots;   // bits 0-2 name slot (0: none), bits 3-5 number of local data slots,
                     // bit 6 set only while problem.addConstraint enters the object
};
// clang-format on

// Link modes of a constraint (bits 6-7 of its flags byte).
enum { ZPY_CON_LINK_NONE = 0, ZPY_CON_LINK_UNLINKED = 1, ZPY_CON_LINK_LINKED = 2 };

// clang-format off
struct sos_s {
    PyObject_HEAD
    problem_s *owner;  // null while unlinked, ZPY_DELETED once deleted
    uint64_t index;    // set index when linked (low 32 bits), serial while unlinked
    PyObject *name;
    int type;
    PyObject *indices;
    PyObject *weights;
};

struct linterm_s {
    PyObject_HEAD
    double coef;
    var_s *var;  // owned
};

struct quadterm_s {
    PyObject_HEAD
    double coef;
    var_s *var1;  // owned; the lower-numbered variable
    var_s *var2;  // owned
};

struct expression_s {
    PyObject_HEAD
    double constant;
    linmap *linear;      // null while absent
    quadmap *quad;       // null while absent
    indexset *unlinked;  // serials of unlinked variables in the quadratic part
};

struct nonlin_s {
    PyObject_HEAD
    PyObject *args;  // single operand, tuple of two, or list/tuple of n
    int32_t op;      // operation_type; -1 while not filled
};
// clang-format on

// Kinds of operands; -1 is no operand.
enum exprtype {
    EXPR_INVALID = -1,
    EXPR_CONST = 0,
    EXPR_VAR = 1,
    EXPR_LINTERM = 2,
    EXPR_QUADTERM = 3,
    EXPR_EXPRESSION = 4,
    EXPR_NONLIN = 5
};

enum operation_type {
    OP_SUM = 0,
    OP_MINUS,
    OP_UMINUS,
    OP_MUL,
    OP_DIV,
    OP_POW,
    OP_EXP,
    OP_LOG,
    OP_LOG10,
    OP_SIN,
    OP_COS,
    OP_TAN,
    OP_ASIN,
    OP_ACOS,
    OP_ATAN,
    OP_MAX,
    OP_MIN,
    OP_ABS,
    OP_SIGN,
    OP_ERF,
    OP_ERFC,
    OP_SQRT,
    OP_PWL,
    OP_NSUM,
    OP_NPROD,
    OP_AND,
    OP_OR,
    OP_USER_NODERIV,
    OP_USER_DERIV,
    OP_USER_ONDEMAND,
    OP_COUNT
};

struct nonlin_op_info {
    const char *name;
    int arity;       // 1, 2 or -1 (any)
    int infix;       // 0 written between operands, -1 in front
    int precedence;  // -1 for functions
    int tokenType;
    int tokenValue;
};
extern const nonlin_op_info printToolArray[OP_COUNT];

extern PyTypeObject zelvo_varType;
extern PyTypeObject zelvo_sosType;
extern PyTypeObject zelvo_expressionType;
extern PyTypeObject zelvo_constraintType;
extern PyTypeObject zelvo_lintermType;
extern PyTypeObject zelvo_quadtermType;
extern PyTypeObject zelvo_nonlinType;

// The modelling layer's part of module start-up (setup.cpp): 0, or -1 with an exception set.
int zpy_model_setup(PyObject *module);

inline bool zpy_isVar(PyObject *o) {
    return Py_TYPE(o) == &zelvo_varType;
}
inline bool zpy_isLinterm(PyObject *o) {
    return Py_TYPE(o) == &zelvo_lintermType;
}
inline bool zpy_isQuadterm(PyObject *o) {
    return Py_TYPE(o) == &zelvo_quadtermType;
}
inline bool zpy_isExpression(PyObject *o) {
    return Py_TYPE(o) == &zelvo_expressionType;
}
inline bool zpy_isNonlin(PyObject *o) {
    return Py_TYPE(o) == &zelvo_nonlinType;
}
inline bool zpy_isConstraint(PyObject *o) {
    return PyObject_TypeCheck(o, &zelvo_constraintType);
}

// --- variables ---------------------------------------------------------------------------

PyObject *var_new(PyTypeObject *type, PyObject *args, PyObject *kwds);
// A new variable linked to column `col` of `p` (the problem keeps it in its list).
var_s *zpy_var_newLinked(problem_s *p, uint32_t col);
int validate_var_bounds(int vartype, double *lb, double *ub, double threshold);
char vartype_to_coltype(int vartype);
int coltype_to_vartype(char coltype);
double get_var_lbound_unlinked(const var_s *v);
double get_var_ubound_unlinked(const var_s *v);
double get_var_thold_unlinked(const var_s *v);
int get_var_type_unlinked(const var_s *v);
void set_var_lbound_unlinked(var_s *v, double value);
void set_var_ubound_unlinked(var_s *v, double value);
void set_var_thold_unlinked(var_s *v, double value);
void set_var_type_unlinked(var_s *v, int type);
PyObject *get_var_lbound(var_s *v);
PyObject *get_var_ubound(var_s *v);
PyObject *get_var_type(var_s *v);
int set_var_lbound(var_s *v, PyObject *value);
int set_var_ubound(var_s *v, PyObject *value);
int set_var_thold(var_s *v, PyObject *value);
int set_var_type(var_s *v, PyObject *value);
int set_var_name(var_s *v, PyObject *value);
PyObject *get_var_name(var_s *v);
// The solver's name of a linked variable (type 2), constraint (1) or set (3).
PyObject *zpy_getLinkedObjName(problem_s *p, int type, int index);
PyObject *var_copy(PyObject *x, double f);
// Refuses names the solver cannot hold (no UTF-8 form, an embedded NUL, longer than
// ZLVO_MAXNAMELEN bytes): ModelError (or the codec's error), -1.
int zpy_checkNameText(PyObject *name, const char *what);
// The UTF-8 text of a name that passed the checks above, its byte length in *len (may be null);
// null with the error set otherwise.
const char *zpy_nameText(PyObject *name, const char *what, Py_ssize_t *len);
// Refuses a generated name of len bytes longer than the solver holds: ModelError, -1.
int zpy_checkNameLength(size_t len, const char *what);

// --- constraints -------------------------------------------------------------------------

PyObject *constraint_new(PyTypeObject *type, PyObject *args, PyObject *kwds);
int constraint_init_internal(constraint_s *c, double lb, double ub, PyObject *body, PyObject *name);
// The same for a body whose variables were checked already: `mode` is the link mode its first
// variable gives (ZPY_CON_LINK_NONE when it has none).
int zpy_con_initMode(constraint_s *c, double lb, double ub, PyObject *body, PyObject *name,
                     int mode);
PyObject *constraint_new_constant(bool value);
int checkConstraintValid(const constraint_s *c);
// The constraint types of the Python interface, as `type` values of a constraint.
enum zpy_con_type {
    ZPY_CONTYPE_LEQ = 1,
    ZPY_CONTYPE_GEQ = 2,
    ZPY_CONTYPE_EQ = 3,
    ZPY_CONTYPE_RNG = 4,
    ZPY_CONTYPE_FREE = 5,
};
// The type a comparison operator (Py_LE, Py_GE, Py_EQ) writes; 0 for any other operator.
inline int zpy_conTypeOfCompare(int op) {
    return op == Py_LE ? ZPY_CONTYPE_LEQ : op == Py_GE ? ZPY_CONTYPE_GEQ
                                         : op == Py_EQ ? ZPY_CONTYPE_EQ : 0;
}
int calc_constraint_bounds(int type, double rhs, double range, double *lb, double *ub);
double get_con_lbound_unlinked(const constraint_s *c);
double get_con_ubound_unlinked(const constraint_s *c);
int set_con_lbound(constraint_s *c, double v);
int set_con_ubound(constraint_s *c, double v);
int set_con_name(constraint_s *c, PyObject *value);
int set_con_body(constraint_s *c, PyObject *value);
int set_con_rhs(constraint_s *c, PyObject *value);
int set_con_rhsrange(constraint_s *c, PyObject *value);
int set_con_type(constraint_s *c, PyObject *value);
PyObject *get_con_lbound_obj(constraint_s *c);
PyObject *get_con_ubound_obj(constraint_s *c);
PyObject *get_con_rhs_obj(constraint_s *c);
PyObject *get_con_rhsrange(constraint_s *c);
PyObject *get_con_type_obj(constraint_s *c);
PyObject *get_con_name(constraint_s *c);
PyObject *get_con_body(constraint_s *c);
// The bit fields of a constraint record: the one place that knows their layout.
// flags: bits 0-2 lower-bound code, 3-5 upper-bound code, 6-7 link mode;
// slots: bits 0-2 name slot (0: none), bits 3-5 number of local data slots, bit 6 entered by the
// problem.addConstraint call running now (set and cleared by that call only).
// Bound codes: 0 infinite, 1 zero, 2 one, n >= 3 the value held in slot n - 2.
enum { ZPY_CON_BOUND_INF = 0, ZPY_CON_BOUND_ZERO, ZPY_CON_BOUND_ONE, ZPY_CON_BOUND_SLOT };
inline int zpy_con_lbCode(const constraint_s *c) {
    return c->flags & 7;
}
inline int zpy_con_ubCode(const constraint_s *c) {
    return (c->flags >> 3) & 7;
}
inline int zpy_con_linkMode(const constraint_s *c) {
    return (c->flags >> 6) & 3;
}
inline int zpy_con_nameSlot(const constraint_s *c) {
    return c->slots & 7;
}
inline int zpy_con_slotCount(const constraint_s *c) {
    return (c->slots >> 3) & 7;
}
inline void zpy_con_setLbCode(constraint_s *c, int code) {
    c->flags = static_cast<uint8_t>((c->flags & ~7) | code);
}
inline void zpy_con_setUbCode(constraint_s *c, int code) {
    c->flags = static_cast<uint8_t>((c->flags & ~0x38) | (code << 3));
}
inline void zpy_con_setLinkMode(constraint_s *c, int mode) {
    c->flags = static_cast<uint8_t>((c->flags & 0x3F) | (mode << 6));
}
inline void zpy_con_setNameSlot(constraint_s *c, int slot) {
    c->slots = static_cast<uint8_t>((c->slots & ~7) | slot);
}
inline void zpy_con_setSlotCount(constraint_s *c, int n) {
    c->slots = static_cast<uint8_t>((c->slots & ~0x38) | (n << 3));
}
inline bool zpy_con_isEntered(const constraint_s *c) {
    return (c->slots & 0x40) != 0;
}
inline void zpy_con_setEntered(constraint_s *c, bool entered) {
    c->slots = static_cast<uint8_t>(entered ? (c->slots | 0x40) : (c->slots & ~0x40));
}
inline bool zpy_con_isUnlinked(const constraint_s *c) {
    return zpy_con_slotCount(c) != 0;
}
inline bool zpy_con_isLinked(const constraint_s *c) {
    return zpy_con_slotCount(c) == 0 && c->owner != nullptr &&
           c->owner != static_cast<void *>(ZPY_DELETED);
}
// Body of an unlinked constraint (borrowed; null when none or not unlinked).
PyObject *zpy_con_body(const constraint_s *c);
// Name object of an unlinked constraint (borrowed; null when it has none).
PyObject *zpy_con_nameObj(const constraint_s *c);
// Links an unlinked constraint to row `row` of `p`: releases its slots, sets owner and row.
void zpy_con_link(constraint_s *c, problem_s *p, uint32_t row);
// A new constraint object linked to row `row` of `p`.
constraint_s *zpy_con_newLinked(problem_s *p, uint32_t row);
// Deriving type, rhs, range of unlinked bounds.
int zpy_con_typeFromBounds(double lb, double ub);
double zpy_con_rhsFromBounds(double lb, double ub);
double zpy_con_rangeFromBounds(double lb, double ub);
char zpy_con_rowtype(int type);

// --- special ordered sets ----------------------------------------------------------------

PyObject *sos_new(PyTypeObject *type, PyObject *args, PyObject *kwds);
sos_s *zpy_sos_newLinked(problem_s *p, uint64_t index);

// --- kinds and generic dispatch ----------------------------------------------------------

bool zpy_isArrayOperand(PyObject *o);
bool zpy_isSeqOperand(PyObject *o);  // array or other sequence
int getExprType(PyObject *o);
int check_first_var(PyObject *o, var_s **out);
int check_expressions_compatible(PyObject *a, PyObject *b, int *unlinked);
// The same check, handing back each operand's first variable (null when it holds none).
int zpy_compatibleFirstVars(PyObject *a, PyObject *b, var_s **firstA, var_s **firstB);
PyObject *general_copy(PyObject *o, double f);
PyObject *general_add(PyObject *a, PyObject *b);
PyObject *general_sub(PyObject *a, PyObject *b);
PyObject *general_mul(PyObject *a, PyObject *b);
PyObject *general_div(PyObject *a, PyObject *b);
PyObject *general_pow(PyObject *a, PyObject *b);
PyObject *general_sqr(PyObject *a);
PyObject *general_neg(PyObject *a);
PyObject *general_iadd(PyObject *a, PyObject *b);
PyObject *general_isub(PyObject *a, PyObject *b);
PyObject *general_imul(PyObject *a, PyObject *b);
PyObject *general_idiv(PyObject *a, PyObject *b);
PyObject *general_ipow(PyObject *a, PyObject *b);
PyObject *general_and(PyObject *a, PyObject *b);
PyObject *general_or(PyObject *a, PyObject *b);
PyObject *general_iand(PyObject *a, PyObject *b);
PyObject *general_ior(PyObject *a, PyObject *b);
// Float value of an object isNumericConstant accepted; certain to succeed for those (an int
// is accepted only when a double holds it).
double zpy_numValue(PyObject *o);

// --- terms -------------------------------------------------------------------------------

PyObject *linterm_fill(double c, var_s *v);
PyObject *linterm_copy(PyObject *o, double f);
PyObject *linterm_alg_sum(PyObject *a, PyObject *b, double c);
PyObject *linterm_add(PyObject *a, PyObject *b);
PyObject *linterm_sub(PyObject *a, PyObject *b);
PyObject *linterm_mul(PyObject *a, PyObject *b);
PyObject *linterm_div(PyObject *a, PyObject *b);
PyObject *linterm_pow(PyObject *a, PyObject *b, PyObject *m);
PyObject *linterm_neg(PyObject *a);
PyObject *linterm_iadd(PyObject *a, PyObject *b);
PyObject *linterm_isub(PyObject *a, PyObject *b);
PyObject *linterm_imul(PyObject *a, PyObject *b);
PyObject *linterm_idiv(PyObject *a, PyObject *b);
PyObject *linterm_ipow(PyObject *a, PyObject *b, PyObject *m);

PyObject *quadterm_fill(double c, var_s *u, var_s *v);
PyObject *quadterm_copy(PyObject *o, double f);
PyObject *quadterm_alg_sum(PyObject *a, PyObject *b, double c);
PyObject *quadterm_add(PyObject *a, PyObject *b);
PyObject *quadterm_sub(PyObject *a, PyObject *b);
PyObject *quadterm_mul(PyObject *a, PyObject *b);
PyObject *quadterm_div(PyObject *a, PyObject *b);
PyObject *quadterm_pow(PyObject *a, PyObject *b, PyObject *m);
PyObject *quadterm_neg(PyObject *a);
PyObject *quadterm_iadd(PyObject *a, PyObject *b);
PyObject *quadterm_isub(PyObject *a, PyObject *b);
PyObject *quadterm_imul(PyObject *a, PyObject *b);
PyObject *quadterm_idiv(PyObject *a, PyObject *b);
PyObject *quadterm_ipow(PyObject *a, PyObject *b, PyObject *m);

PyObject *var_add(PyObject *a, PyObject *b);
PyObject *var_sub(PyObject *a, PyObject *b);
PyObject *var_mul(PyObject *a, PyObject *b);
PyObject *var_div(PyObject *a, PyObject *b);
PyObject *var_pow(PyObject *a, PyObject *b, PyObject *m);
PyObject *var_neg(PyObject *a);
PyObject *var_iadd(PyObject *a, PyObject *b);
PyObject *var_isub(PyObject *a, PyObject *b);
PyObject *var_imul(PyObject *a, PyObject *b);
PyObject *var_idiv(PyObject *a, PyObject *b);
PyObject *var_ipow(PyObject *a, PyObject *b, PyObject *m);

// Two variables ordered by their 48-bit numbers (the first given stays first on a tie).
inline bool zpy_varLess(const var_s *a, const var_s *b) {
    return zpy_var_number(a) < zpy_var_number(b);
}

// --- expressions -------------------------------------------------------------------------

PyObject *expression_new(PyTypeObject *type, PyObject *args, PyObject *kwds);
expression_s *expression_base();
// Gives an expression without a linear map the empty map its object holds room for (every
// expression object, a subclass's too, has that room; no allocation): the map it then uses
// as its linear part.
linmap *zpy_expression_ownMap(expression_s *e);
int expression_setLinTerm(expression_s *e, var_s *v, double c);
int expression_addToLinTerm(expression_s *e, var_s *v, double c);
// c1*x1 + c2*x2 (either variable may be null) added to an expression whose operands the
// caller has already checked for compatibility; -1 when memory runs out.
int expression_addLinPair(expression_s *e, var_s *x1, double c1, var_s *x2, double c2);
// A new expression constant + c1*x1 + c2*x2 of checked operands (either variable may be null);
// when memory runs out, the model error `err`.
PyObject *zpy_linPairExpr(double constant, var_s *x1, double c1, var_s *x2, double c2,
                          const char *err);
int expression_addToQuadTerm(expression_s *e, var_s *u, var_s *v, double c);
int expression_setQuadTerm(expression_s *e, var_s *u, var_s *v, double c);
PyObject *expression_copy(PyObject *o, double f);
// expression_copy of an operand whose variables were checked already; `unlinked` tells whether
// its first variable is unlinked.
PyObject *zpy_expression_copyChecked(PyObject *o, double f, bool unlinked);
// c * (the linear part of b) added into r, and c * v added to the linear part of r, for
// operands the caller has checked against r; -1 when memory runs out (no exception set by the
// first, ModelError by the second).
int zpy_mergeLinear(expression_s *r, const expression_s *b, double c);
int zpy_addCheckedLinear(expression_s *r, var_s *v, double c);
PyObject *scaleExpressionInPlace(expression_s *e, double f);
int isObjectConst(PyObject *o, int *kind, double *value);
PyObject *convert_linmap_double_list(const linmap *m);
PyObject *convert_quadmap_triple_list(const quadmap *m);
PyObject *expression_alg_sum(PyObject *a, PyObject *b, double c);
PyObject *expression_incremental_alg_sum(PyObject *acc, PyObject *t, double c);
PyObject *multiply_by_const_expr(PyObject *ignored, PyObject *o, double c, int *kind);
PyObject *expression_add(PyObject *a, PyObject *b);
PyObject *expression_sub(PyObject *a, PyObject *b);
PyObject *expression_mul(PyObject *a, PyObject *b);
PyObject *expression_div(PyObject *a, PyObject *b);
PyObject *expression_pow(PyObject *a, PyObject *b, PyObject *m);
PyObject *expression_neg(PyObject *a);
PyObject *expression_iadd(PyObject *a, PyObject *b);
PyObject *expression_isub(PyObject *a, PyObject *b);
PyObject *expression_imul(PyObject *a, PyObject *b);
PyObject *expression_idiv(PyObject *a, PyObject *b);
PyObject *expression_ipow(PyObject *a, PyObject *b, PyObject *m);

// The body of zelvo.Sum: the sum of the items of `args` (one collection, or the items
// themselves), in time linear in their number.
PyObject *zelvomod_Sum(PyObject *module, PyObject *args);

// --- nonlinear nodes ---------------------------------------------------------------------

nonlin_s *nonlin_base();
PyObject *nonlin_instantiate_common(int nary, int op, PyObject *args);
PyObject *nonlin_instantiate_nary(int op, PyObject *args);
PyObject *nonlin_instantiate_unary(int op, PyObject *operand);
PyObject *nonlin_instantiate_binary(int op, PyObject *a, PyObject *b);
PyObject *nonlin_instantiate_binary_flatten(int op, PyObject *a, PyObject *b);
Py_ssize_t nonlin_arg_size(PyObject *o);
PyObject *nonlin_arg_first(PyObject *o, Py_ssize_t *index);
PyObject *nonlin_arg_next(PyObject *o, Py_ssize_t *index);
PyObject *nonlin_copy(PyObject *o, double f);
int collectNonlinLinear(double mult, PyObject *o, linmap *m, int depth);
int collectNonlinQuadratic(double mult, PyObject *o, quadmap *m, int depth);
PyObject *nonlin_add(PyObject *a, PyObject *b);
PyObject *nonlin_sub(PyObject *a, PyObject *b);
PyObject *nonlin_mul(PyObject *a, PyObject *b);
PyObject *nonlin_div(PyObject *a, PyObject *b);
PyObject *nonlin_pow(PyObject *a, PyObject *b, PyObject *m);
PyObject *nonlin_neg(PyObject *a);
PyObject *nonlin_abs(PyObject *a);
PyObject *nonlin_iadd(PyObject *a, PyObject *b);
PyObject *nonlin_isub(PyObject *a, PyObject *b);
PyObject *nonlin_imul(PyObject *a, PyObject *b);
PyObject *nonlin_idiv(PyObject *a, PyObject *b);
PyObject *nonlin_ipow(PyObject *a, PyObject *b, PyObject *m);
PyObject *nonlin_and(PyObject *a, PyObject *b);
PyObject *nonlin_or(PyObject *a, PyObject *b);
PyObject *nonlin_iand(PyObject *a, PyObject *b);
PyObject *nonlin_ior(PyObject *a, PyObject *b);
PyObject *nonlin_alg_sum(PyObject *a, PyObject *b, double c);
PyObject *nonlin_incremental_alg_sum(PyObject *acc, PyObject *t, double c);

// --- comparisons -------------------------------------------------------------------------

PyObject *generic_cmp(PyObject *a, PyObject *b, int op);
PyObject *make_constraint(PyObject *lhs, PyObject *rhs, int op);
// Structural equality; a Python error met on the way is thrown as nanobind::python_error.
bool zpy_is_equal(PyObject *a, PyObject *b);
PyObject *toCanonicalExpression(PyObject *o);

// --- evaluation --------------------------------------------------------------------------

struct var_map {
    problem_s *problem;  // null when the values alone are given
    const double *values;
    int32_t count;
    PyObject *solution;       // borrowed dict
    int32_t kind;             // 0 dict, 1 array
    zpy_ColumnResolver cols;  // columns of `problem`'s variables (set with `problem`)
};
PyObject *scan_args_expressions(PyObject *args, var_map *map);
PyObject *evalNested(PyObject *o, var_map *map, int depth);
int evalExpr(PyObject *o, var_map *map, int depth, double *result);

// --- NumPy element functions of the object data types -------------------------------------

PyObject *npy_var_getitem(void *data, void *arr);
PyObject *npy_expression_getitem(void *data, void *arr);
PyObject *npy_constraint_getitem(void *data, void *arr);
int npy_var_setitem(PyObject *obj, void *data, void *arr);
int npy_expression_setitem(PyObject *obj, void *data, void *arr);
int npy_constraint_setitem(PyObject *obj, void *data, void *arr);
void npy_copyswapn(void *dst, Py_ssize_t dstride, void *src, Py_ssize_t sstride, Py_ssize_t n,
                   int swap, void *arr);
void npy_copyswap(void *dst, void *src, int swap, void *arr);
unsigned char npy_true_nonzero(void *data, void *arr);
unsigned char npy_expression_nonzero(void *data, void *arr);

// --- nested argument walk ----------------------------------------------------------------

// What an argument is as a container of others: the module's one container predicate. Each
// caller states which kinds it walks into.
enum {
    ZPY_NEST_LEAF = 0,
    ZPY_NEST_TUPLE,
    ZPY_NEST_LIST,
    ZPY_NEST_ARRAY,
    ZPY_NEST_SEQUENCE,
    ZPY_NEST_ITERATOR,
    ZPY_NEST_DICT,
    ZPY_NEST_STRING,   // str or bytes: a sequence, but taken whole
    ZPY_NEST_ITERABLE  // iterable by its type (a set, a dictionary view) and none of the above
};
int zpy_containerKind(PyObject *o);
// Everything but a leaf or a string.
inline bool zpy_isContainer(PyObject *o) {
    int kind = zpy_containerKind(o);
    return kind != ZPY_NEST_LEAF && kind != ZPY_NEST_STRING;
}
typedef int (*zpy_leafCallback)(problem_s *problem, PyObject *leaf, void *state);
typedef int (*zpy_itemCallback)(problem_s *problem, PyObject *item, zpy_leafCallback leaf,
                                void *state, int depth);
int forEachNestedObject(problem_s *problem, PyObject *o, zpy_leafCallback cb, void *state,
                        int depth);
int forEachNestedObjectEx(problem_s *problem, PyObject *o, zpy_itemCallback item,
                          zpy_leafCallback leaf, void *state, int depth);
int captureFirstArgType(problem_s *problem, PyObject *leaf, void *state);

// --- container views (parallel walks of constraints and names) ----------------------------
// Errors are thrown as nanobind::python_error.

class zpy_ContainerView {
  public:
    class Iterator {
      public:
        virtual ~Iterator() = default;
        virtual void advance() = 0;
        virtual PyObject *current() = 0;  // borrowed, or null
        virtual bool valid() = 0;
    };
    explicit zpy_ContainerView(PyObject *o) : obj_(o) { Py_INCREF(o); }
    virtual ~zpy_ContainerView() { Py_XDECREF(obj_); }
    zpy_ContainerView(const zpy_ContainerView &) = delete;
    zpy_ContainerView &operator=(const zpy_ContainerView &) = delete;
    virtual std::vector<int64_t> shape() = 0;
    virtual bool isIterable() = 0;
    virtual bool isDict() = 0;
    virtual std::unique_ptr<Iterator> makeIterator() = 0;
    PyObject *object() const { return obj_; }

  protected:
    PyObject *obj_;
};

class ParallelContainers {
  public:
    class Iterator {
      public:
        virtual ~Iterator() = default;
        virtual void advance() = 0;
        virtual PyObject *elementAt(size_t i) = 0;  // new reference
        virtual PyObject *stepKey() = 0;            // new reference
        virtual bool valid() = 0;
    };
};

std::unique_ptr<zpy_ContainerView> zpy_makeContainerView(PyObject *o);
bool isIterableArg(PyObject *o);
int appendContainer(std::vector<std::unique_ptr<zpy_ContainerView>> &views, PyObject *o);
PyObject *unwrapNumpyScalar(PyObject *o);
void checkParallelShapes(std::vector<std::unique_ptr<zpy_ContainerView>> &views);
std::unique_ptr<ParallelContainers::Iterator> makeParallelIterator(
    std::vector<std::unique_ptr<zpy_ContainerView>> &views);
