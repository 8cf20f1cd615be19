// Small helpers used throughout the module.
#pragma once

#include <string>

#include "runtime/zelvo.h"

enum param_type_e { ZPY_PAR_NONE = 0, ZPY_PAR_INT = 1, ZPY_PAR_DBL = 2, ZPY_PAR_STR = 3 };
enum ca_type_solver { ZPY_CA_OPTIMIZER = 0, ZPY_CA_SLP = 1, ZPY_CA_SLP_LS = 2 };

int warnDeprec(int major, int minor, const char *text);
const char *pyStrToStr(PyObject *obj, char **copy, PyObject **keep);
Py_ssize_t pyStrLen(PyObject *obj);
// The UTF-8 text of a str or the contents of a bytes object, for looking up names and keys;
// *whole is false when the text holds a NUL, which no name or key of the solver contains (a
// C-string lookup would silently stop there). Null with the error set when there is no text.
const char *zpy_lookupText(PyObject *obj, bool *whole);
PyObject *zpy_getZelvoArrayType();
std::string zpy_PyErr_ToString();
void getParType(ca_type_solver source, int flags, int id, const char *name, int *isControl,
                param_type_e *type);
// True for the numbers a model takes as constants: float (and subclasses), int when a double
// holds it, NumPy's float and small signed integer scalars.
int isNumericConstant(PyObject *obj);
// -1 with the conversion's OverflowError for an int beyond a double's range, else 0: callers
// that are about to refuse an operand say why.
int zpy_refuseLargeInt(PyObject *obj);

// The value of an int (the caller has checked the type) of at most one internal digit
// (|v| < 2**30), read in place without a conversion that could fail: true with *v set, false
// for a longer int.
inline bool zpy_smallLongValue(PyObject *o, Py_ssize_t *v) {
#if PY_VERSION_HEX >= 0x030C0000
    PyLongObject *l = reinterpret_cast<PyLongObject *>(o);
    if (!PyUnstable_Long_IsCompact(l)) return false;
    *v = static_cast<Py_ssize_t>(PyUnstable_Long_CompactValue(l));
    return true;
#else
    Py_ssize_t size = Py_SIZE(o);
    if (size < -1 || size > 1) return false;
    *v = size * static_cast<Py_ssize_t>(reinterpret_cast<PyLongObject *>(o)->ob_digit[0]);
    return true;
#endif
}

// NumPy scalar type objects the converters compare against (null until NumPy is imported).
struct zpy_numpy_scalars_s {
    PyTypeObject *byteType, *shortType, *intcType, *longType, *longlongType;
    PyTypeObject *halfType, *floatType, *doubleType;
};
extern zpy_numpy_scalars_s zpy_np;

// True for int (and subclasses, bool included) and exactly NumPy's signed byte, short,
// intc and long scalars: the integers the camelCase argument rules accept.
bool zpy_isIntegerObject(PyObject *obj);
