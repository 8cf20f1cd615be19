// Helpers shared by the modelling layer's sources.
#pragma once

#include <cstring>
#include <functional>

#include "model/model.h"
#include "runtime/env.h"
#include "runtime/helpers.h"
#include "runtime/keptblocks.h"

inline PyObject *modelErr(const char *text) {
    PyErr_SetString(zpy_model_exc, text);
    return nullptr;
}
inline int modelErrI(const char *text) {
    PyErr_SetString(zpy_model_exc, text);
    return -1;
}
inline PyObject *interfErr(const char *text) {
    PyErr_SetString(zpy_interf_exc, text);
    return nullptr;
}
inline PyObject *newRef(PyObject *o) {
    Py_INCREF(o);
    return o;
}
inline PyObject *asObj(void *p) {
    return reinterpret_cast<PyObject *>(p);
}
inline var_s *asVar(PyObject *o) {
    return reinterpret_cast<var_s *>(o);
}
inline linterm_s *asLin(PyObject *o) {
    return reinterpret_cast<linterm_s *>(o);
}
inline quadterm_s *asQuad(PyObject *o) {
    return reinterpret_cast<quadterm_s *>(o);
}
inline expression_s *asExpr(PyObject *o) {
    return reinterpret_cast<expression_s *>(o);
}
inline nonlin_s *asNonlin(PyObject *o) {
    return reinterpret_cast<nonlin_s *>(o);
}
inline constraint_s *asCon(PyObject *o) {
    return reinterpret_cast<constraint_s *>(o);
}

// Dropped objects of each modelling class the garbage collector does not track, kept for the
// next ones made. Only objects of exactly the class's own type are kept (a subclass's objects
// are sized and freed its own way).
template <class T>
inline zpy_KeptBlocks<32> zpy_plainPool{};

// A new object of exactly `type`, one of the modelling classes the garbage collector does not
// track (freed with PyObject_Free), its fields zeroed: what tp_alloc gives for it, without the
// generic work. Operators make these by the million. Null with MemoryError.
// Only the first `zeroed` bytes are zeroed when the class's own set-up writes the rest.
template <class T>
inline T *zpy_newPlain(PyTypeObject *type, size_t zeroed = sizeof(T)) {
    void *p = zpy_plainPool<T>.take();
    if (!p) p = PyObject_Malloc(sizeof(T));
    if (!p) {
        PyErr_NoMemory();
        return nullptr;
    }
    std::memset(p, 0, zeroed);
    return reinterpret_cast<T *>(PyObject_Init(static_cast<PyObject *>(p), type));
}

// The last step of the deallocation of an object of such a class whose own type is `type`:
// kept for zpy_newPlain when it is of exactly that type and room is left, freed otherwise.
template <class T>
inline void zpy_freePlain(PyObject *self, PyTypeObject *type) {
    if (Py_TYPE(self) == type && zpy_plainPool<T>.keep(self)) return;
    Py_TYPE(self)->tp_free(self);
}

inline bool isDeletedOwner(const problem_s *p) {
    return p == ZPY_DELETED;
}

// True for the five modelling classes (exact types).
inline bool zpy_isModelObject(PyObject *o) {
    return zpy_isVar(o) || zpy_isLinterm(o) || zpy_isQuadterm(o) || zpy_isExpression(o) ||
           zpy_isNonlin(o);
}

// Attributes of the modelling classes are getset entries; getters and setters are slots and
// run behind the slot barrier (ZPY_SLOT).
template <typename T, PyObject *(*Get)(T *)>
PyObject *zpy_getterBody(PyObject *self, void *) {
    return Get(reinterpret_cast<T *>(self));
}
template <typename T, int (*Set)(T *, PyObject *)>
int zpy_setterBody(PyObject *self, PyObject *value, void *) {
    return Set(reinterpret_cast<T *>(self), value);
}
template <typename T, PyObject *(*Get)(T *)>
constexpr getter zpy_getter = ZPY_SLOT(zpy_getterBody<T, Get>);
template <typename T, int (*Set)(T *, PyObject *)>
constexpr setter zpy_setter = ZPY_SLOT(zpy_setterBody<T, Set>);
// tp_setattro of the modelling classes: every attribute is set the generic way, none deleted.
int zpy_setattrNoDelete(PyObject *self, PyObject *name, PyObject *value);
// Setter of their read-only `__dict__` view: refused as for any object without a dictionary.
int zpy_setDictRefused(PyObject *self, PyObject *value, void *);

// The NumPy result for an array or sequence right operand of a number slot (kinds: 0 add,
// 1 subtract, 2 multiply, 3 divide, 4 power).
PyObject *zpy_arrayOperandResult(PyObject *a, PyObject *b, int kind);

// The in-place template shared by variables and terms.
typedef PyObject *(*zpy_binfn)(PyObject *, PyObject *);
typedef PyObject *(*zpy_ternfn)(PyObject *, PyObject *, PyObject *);
PyObject *zpy_immutable_iadd(PyObject *a, PyObject *b, zpy_binfn add);
PyObject *zpy_immutable_isub(PyObject *a, PyObject *b, zpy_binfn sub);
PyObject *zpy_immutable_imul(PyObject *a, PyObject *b, zpy_binfn mul);
PyObject *zpy_immutable_idiv(PyObject *a, PyObject *b, zpy_binfn div);
PyObject *zpy_immutable_ipow(PyObject *a, PyObject *b, PyObject *m, zpy_ternfn pow);

// A new expression (as expression_base) whose linear map, empty, is the one in its own room
// (as zpy_expression_ownMap sets up); null with MemoryError.
expression_s *zpy_expressionWithOwnMap();

// Operators on the shapes a model written element by element is made of (numbers, variables,
// linear terms, expressions), each operand's kind read once and the two checked together once.
// True when the shape was taken: *out is the result, or null with the error set. False leaves
// the operation to the general road (other kinds, operands that fail the check, quadratic
// parts in a sum), which gives the same results and words the errors.
enum { ZPY_FAST_ADD, ZPY_FAST_SUB, ZPY_FAST_MUL };
bool zpy_fastArith(int op, PyObject *a, PyObject *b, PyObject **out);
// The constraint `lhs op rhs` (op one of <=, >=, ==) for the same shapes, alike.
bool zpy_fastConstraint(PyObject *lhs, PyObject *rhs, int op, PyObject **out);

// Printing of a coefficient prefix: "" for 1, "-" for -1, "%g * " otherwise.
void zpy_coefPrefix(double c, char *buf, size_t size);

// The shared extractLinear/extractQuadratic of variables and terms.
PyObject *zpy_extractFromTerm(PyObject *self, bool quadratic);

// Operators of the modelling classes used by every number table.
PyObject *nonlin_abs_any(PyObject *a);

// One entry of a solution vector (solution, reduced costs, slacks or duals) of a linked
// object: the value, or null with the solver's error or ModelError "<what> not available".
PyObject *zpy_fetchSolutionValue(problem_s *p, int (*fn)(ZLVOprob, int *, double *, int, int),
                                 const char *fnName, int index, const char *what);

// Kinds of the elements zpy_forEachArrayElement hands on.
enum ZpyArrayElement { ZPY_ELEM_NUMBER, ZPY_ELEM_MODEL, ZPY_ELEM_OBJECT };

// Visits every element of a NumPy array of numbers (double, int32, bool), Python objects or the
// module's own dtypes (constraints among them only with `constraints`), as a new reference
// released after `fn` returns. Numbers become floats with `numbersAsFloat`, otherwise Python
// numbers of their own kind; arrays in the other byte order or unaligned are read through a
// native copy that NumPy makes. An empty array visits nothing; any other dtype, or a null object
// element, is refused.
int zpy_forEachArrayElement(PyObject *arr, bool constraints, bool numbersAsFloat,
                            const std::function<int(PyObject *, ZpyArrayElement)> &fn);
