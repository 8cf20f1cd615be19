// Scalar and index conversion of Python arguments for the camelCase problem methods.
#include "problem/convert.h"

#include <cstdarg>
#include <cstring>

#include "problem/gateway.h"
#include "runtime/entry.h"
#include "runtime/env.h"
#include "runtime/errors.h"
#include "runtime/helpers.h"

namespace {

// Turns Python arguments into the ints, longs, doubles, chars and strings handed to the solver
// library. An index argument goes through indexFromObject, which range-checks an integer, passes a
// model object to the rule of its kind and looks a string up by name. An iterable goes through
// readVector, which tries the buffer path first and then applies Element<T> to one item at a time.
// Most functions return 0, or -1 with a Python exception pending; zpy_longToInt and its helpers
// throw instead, and readVector throws only when the iterator itself raised.
constexpr long long kMaxExactInt = 9007199254740992LL;  // 2^53

// Accepts str and its subclasses but not bytes, so the index and scalar converters here refuse a
// bytes name even though zpy_nameToIndex is documented to take one.
bool isStringObject(PyObject *o) {
    return PyUnicode_Check(o);
}

// Owner of a constraint: null when it holds local slots.
const problem_s *constraintOwner(const constraint_s *c) {
    // The owner field is untyped and counts as a problem pointer only when the slot count is zero,
    // so the count has to be tested before the cast.
    if (zpy_con_slotCount(c) != 0) return nullptr;
    return static_cast<const problem_s *>(c->owner);
}

// An object of the parent is accepted on a problem that has one, but not the reverse: an object
// owned by the child does not pass for the parent.
bool ownedBy(const problem_s *owner, const problem_s *p) {
    return owner == p || (p->parent != nullptr && owner == p->parent);
}

// Turns the "no such name" result of zpy_nameToIndex (return 0, index -1) into an exception. The
// %U format needs a real str, which the isStringObject test in indexFromObject ensures. On failure
// *out is left alone.
int lookupName(const problem_s *p, PyObject *value, int type, const char *kind, int *out) {
    int idx = -1;
    if (zpy_nameToIndex(p, value, type, &idx) != 0) return -1;
    if (idx < 0) {
        PyErr_Format(zpy_interf_exc, "Unknown %s: %U", kind, value);
        return -1;
    }
    *out = idx;
    return 0;
}

}  // namespace

int zpy_nameToIndex(const problem_s *p, PyObject *name, int type, int *out) {
    // A name holding NUL never exists: it is not looked up.
    bool whole = true;
    const char *text = zpy_lookupText(name, &whole);
    if (!text) return -1;
    *out = -1;
    // When whole is false the call is short-circuited, so *out keeps the -1 set above and the
    // caller sees an unknown name rather than a failure.
    if (whole && CALLLIB(ZLVOgetindex, p, type, text, out) != 0) {
        setZlvoErrIfNull(reinterpret_cast<const PyObject *>(p), nullptr);
        return -1;
    }
    return 0;
}

namespace {

// Common scheme of the three index kinds.
int indexFromObject(const problem_s *p, PyObject *value, int *out, bool indicesOnly,
                    const char *kind, int nameType, PyTypeObject *type,
                    int (*objRule)(const problem_s *, PyObject *, int *)) {
    if (zpy_isIntegerObject(value)) {
        long long v = PyLong_AsLongLong(value);
        if (v == -1 && PyErr_Occurred()) return -1;
        // -1 is let through as an index, which is why the conversion error above is recognised by
        // PyErr_Occurred and not by the value alone. -2 and 2147483648 are refused. The number is
        // not compared with the size of the problem here.
        if (v < -1 || v > 2147483647LL) {
            PyErr_Format(zpy_interf_exc, "Invalid %s index", kind);
            return -1;
        }
        *out = static_cast<int>(v);
        return 0;
    }
    // The exact type is required: an instance of a subclass does not match and ends at the error
    // at the bottom.
    if (Py_TYPE(value) == type) {
        if (indicesOnly) {
            zpy_setErrorCannotPassObjectsNames(kind, false);
            return -1;
        }
        return objRule(p, value, out);
    }
    if (isStringObject(value)) {
        if (indicesOnly) {
            zpy_setErrorCannotPassObjectsNames(kind, true);
            return -1;
        }
        return lookupName(p, value, nameType, kind, out);
    }
    PyErr_Format(zpy_interf_exc, "Value is not a %s or %s index", kind, kind);
    return -1;
}

// The three adapters give the typed rules one signature, so that indexFromObject can take them as
// a function pointer. The cast checks nothing: the caller must have matched the object's type
// first.
int varRule(const problem_s *p, PyObject *o, int *out) {
    return zpy_varColumn(p, reinterpret_cast<const var_s *>(o), out);
}
int conRule(const problem_s *p, PyObject *o, int *out) {
    return zpy_constraintRow(p, reinterpret_cast<const constraint_s *>(o), out);
}
int sosRule(const problem_s *p, PyObject *o, int *out) {
    return zpy_sosIndex(p, reinterpret_cast<const sos_s *>(o), out);
}

int readInt64(PyObject *value, long long *out) {
    *out = PyLong_AsLongLong(value);
    // PyLong_AsLongLong returns -1 both for the number -1 and for a failure; only the pending
    // exception tells them apart.
    return (*out == -1 && PyErr_Occurred()) ? -1 : 0;
}

// Returns -1 so that a converter can set the error and leave in one statement. Inside readVector
// this OverflowError is replaced by an interface error that quotes its text.
int tooBig() {
    PyErr_SetString(PyExc_OverflowError, "int too big to convert");
    return -1;
}

// Element rules of the value kinds.
int elementChar(PyObject *o, char *out) {
    if (zpy_isIntegerObject(o)) {
        long long v;
        if (readInt64(o, &v) != 0) return -1;
        // Only ASCII codes fit: 65 gives 'A', while 128 is refused instead of wrapping to a
        // negative char.
        if (v < 0 || v > 127) return tooBig();
        *out = static_cast<char>(v);
        return 0;
    }
    if (isStringObject(o)) {
        // The length is tested first because reading character 0 needs a non-empty string.
        if (PyUnicode_GetLength(o) != 1) {
            PyErr_SetString(zpy_interf_exc, "Value is not a single character");
            return -1;
        }
        Py_UCS4 ch = PyUnicode_ReadChar(o, 0);
        // A single character can still lie outside ASCII: "é" is 233 and is refused.
        if (ch > 127) return tooBig();
        *out = static_cast<char>(ch);
        return 0;
    }
    PyErr_SetString(zpy_interf_exc, "Value is not a character");
    return -1;
}

// PyFloat_Check also admits subclasses of float, while the NumPy scalar types are compared
// exactly.
bool isFloatObject(PyObject *o) {
    PyTypeObject *t = Py_TYPE(o);
    return PyFloat_Check(o) || (t != nullptr && (t == zpy_np.halfType || t == zpy_np.floatType ||
                                                 t == zpy_np.doubleType));
}

int elementDouble(PyObject *o, double *out) {
    if (zpy_isIntegerObject(o)) {
        long long v;
        if (readInt64(o, &v) != 0) return -1;
        // Beyond 2^53 a double can no longer hold every integer: 9007199254740993 would silently
        // become 9007199254740992, so such values are refused instead of rounded.
        if (v < -kMaxExactInt || v > kMaxExactInt) return tooBig();
        *out = static_cast<double>(v);
        return 0;
    }
    if (isFloatObject(o)) {
        *out = PyFloat_AsDouble(o);
        return (*out == -1.0 && PyErr_Occurred()) ? -1 : 0;
    }
    PyErr_SetString(zpy_interf_exc, "Value is not a number");
    return -1;
}

int elementInt(PyObject *o, int *out) {
    if (!zpy_isIntegerObject(o)) {
        PyErr_SetString(zpy_interf_exc, "Value is not an integer");
        return -1;
    }
    long long v;
    if (readInt64(o, &v) != 0) return -1;
    // The range is symmetric, so -2147483648 is refused here although zpy_longToInt accepts it.
    // The buffer path uses the same limits for int; the two must stay equal, or an array and a
    // list of the same numbers would be treated differently.
    if (v < -2147483647LL || v > 2147483647LL) return tooBig();
    *out = static_cast<int>(v);
    return 0;
}

int elementLong(PyObject *o, long *out) {
    if (!zpy_isIntegerObject(o)) {
        PyErr_SetString(zpy_interf_exc, "Value is not an integer");
        return -1;
    }
    long long v;
    // The 64-bit limit of PyLong_AsLongLong is the only range check for this kind.
    if (readInt64(o, &v) != 0) return -1;
    *out = static_cast<long>(v);
    return 0;
}

// Declared without a body, so readVector does not compile for a kind that has no specialization.
// The value kinds ignore the problem and the flag; the index kinds need both to resolve objects
// and names.
template <typename T>
struct Element;
template <>
struct Element<char> {
    static int get(const problem_s *, PyObject *o, char *out, bool) { return elementChar(o, out); }
};
template <>
struct Element<double> {
    static int get(const problem_s *, PyObject *o, double *out, bool) {
        return elementDouble(o, out);
    }
};
template <>
struct Element<int> {
    static int get(const problem_s *, PyObject *o, int *out, bool) { return elementInt(o, out); }
};
template <>
struct Element<long> {
    static int get(const problem_s *, PyObject *o, long *out, bool) { return elementLong(o, out); }
};
template <>
struct Element<var_s> {
    static int get(const problem_s *p, PyObject *o, int *out, bool io) {
        return PyTypeTrait_fromPyObject<var_s>(p, o, out, io);
    }
};
template <>
struct Element<constraint_s> {
    static int get(const problem_s *p, PyObject *o, int *out, bool io) {
        return PyTypeTrait_fromPyObject<constraint_s>(p, o, out, io);
    }
};
template <>
struct Element<sos_s> {
    static int get(const problem_s *p, PyObject *o, int *out, bool io) {
        // These are the same arguments as in PyTypeTrait_fromPyObject<sos_s> below, so the two
        // have to be changed together.
        return indexFromObject(p, o, out, io, "SOS", 3, &zelvo_sosType, sosRule);
    }
};

}  // namespace

// The owner field decides the path: the deleted marker is an error, null means an unlinked
// variable found by serial number, and anything else must be this problem or its parent, in which
// case low holds the column. The marker is tested first so that a deleted variable is not reported
// as coming from a different problem.
int zpy_varColumn(const problem_s *p, const var_s *v, int *out) {
    if (v->owner == ZPY_DELETED) {
        PyErr_Format(zpy_model_exc, "Variable%s%s has been deleted from the problem", "", "");
        return -1;
    }
    if (v->owner == nullptr) {
        uint64_t serial = zpy_var_number(v);
        if (serial == 0) {
            PyErr_Format(zpy_model_exc, "Variable%s%s is not initialized", "", "");
            return -1;
        }
        long idx = 0;
        // An unlinked variable does not know its column; the problem's map from serial to index
        // does. A serial missing from the map means the variable was not added to this problem.
        if (rowcolmap_get(p->unlinkedVars, serial, &idx) != 0) {
            PyErr_Format(zpy_model_exc, "Variable%s%s does not belong to this problem", "", "");
            return -1;
        }
        *out = static_cast<int>(idx);
        return 0;
    }
    if (!ownedBy(v->owner, p)) {
        PyErr_Format(zpy_model_exc, "Variable%s%s is from a different problem", "", "");
        return -1;
    }
    *out = static_cast<int>(v->low);
    return 0;
}

int zpy_constraintRow(const problem_s *p, const constraint_s *c, int *out) {
    // The slot count is read before the owner is compared with the deleted marker, because owner
    // has that meaning only without slots.
    bool hasSlots = zpy_con_slotCount(c) != 0;
    if (!hasSlots && c->owner == static_cast<void *>(ZPY_DELETED)) {
        PyErr_SetString(zpy_model_exc, "Constraint has been deleted from the problem");
        return -1;
    }
    int mode = zpy_con_linkMode(c);
    if (mode == ZPY_CON_LINK_NONE) {
        PyErr_SetString(zpy_model_exc, hasSlots ? "Constraint does not belong to any problem"
                                                : "Constraint is not initialized");
        return -1;
    }
    if (mode == ZPY_CON_LINK_UNLINKED) {
        // In unlinked mode high and low are the two halves of one serial: high 1 and low 5 give
        // 4294967301. The cast comes before the shift so that the upper half is not lost in 32-bit
        // arithmetic.
        uint64_t serial = (static_cast<uint64_t>(c->high) << 32) | c->low;
        if (serial == 0) {
            PyErr_SetString(zpy_model_exc, "Constraint is not initialized");
            return -1;
        }
        long idx = 0;
        if (rowcolmap_get(p->unlinkedConstraints, serial, &idx) != 0) {
            PyErr_SetString(zpy_model_exc, "Constraint does not belong to this problem");
            return -1;
        }
        *out = static_cast<int>(idx);
        return 0;
    }
    if (hasSlots) {
        PyErr_SetString(zpy_model_exc, "Constraint does not belong to any problem");
        return -1;
    }
    // Slots were ruled out just above, so constraintOwner returns the real owner here. In this
    // mode low is the row itself, no longer half of a serial.
    if (!ownedBy(constraintOwner(c), p)) {
        PyErr_SetString(zpy_model_exc, "Constraint is from a different problem");
        return -1;
    }
    *out = static_cast<int>(c->low);
    return 0;
}

int zpy_sosIndex(const problem_s *p, const sos_s *s, int *out) {
    if (s->owner == ZPY_DELETED) {
        PyErr_SetString(zpy_model_exc, "SOS has been deleted from the problem");
        return -1;
    }
    // The index field has two meanings: without an owner it is the whole serial used as map key,
    // with an owner its low 32 bits are the set's index.
    if (s->owner == nullptr) {
        if (s->index == 0) {
            PyErr_SetString(zpy_model_exc, "SOS is not initialized");
            return -1;
        }
        long idx = 0;
        if (rowcolmap_get(p->unlinkedSos, s->index, &idx) != 0) {
            PyErr_SetString(zpy_model_exc, "SOS does not belong to this problem");
            return -1;
        }
        *out = static_cast<int>(idx);
        return 0;
    }
    if (!ownedBy(s->owner, p)) {
        PyErr_SetString(zpy_model_exc, "SOS is from a different problem");
        return -1;
    }
    *out = static_cast<int>(s->index & 0xFFFFFFFFu);
    return 0;
}

template <>
int PyTypeTrait_fromPyObject<var_s>(const problem_s *p, PyObject *value, int *out,
                                    bool indicesOnly) {
    return indexFromObject(p, value, out, indicesOnly, "variable", 2, &zelvo_varType, varRule);
}

template <>
int PyTypeTrait_fromPyObject<constraint_s>(const problem_s *p, PyObject *value, int *out,
                                           bool indicesOnly) {
    return indexFromObject(p, value, out, indicesOnly, "constraint", 1, &zelvo_constraintType,
                           conRule);
}

template <>
int PyTypeTrait_fromPyObject<sos_s>(const problem_s *p, PyObject *value, int *out,
                                    bool indicesOnly) {
    return indexFromObject(p, value, out, indicesOnly, "SOS", 3, &zelvo_sosType, sosRule);
}

// Stricter than indexFromObject: -1 and names are refused. An integer is taken as already encoded
// and passes unchanged; only a variable has its column shifted past the rows.
int PyTypeTrait<encoded_index>::fromPyObject(const problem_s *p, PyObject *value, int *out,
                                             bool indicesOnly) {
    if (zpy_isIntegerObject(value)) {
        long long v = PyLong_AsLongLong(value);
        if ((v == -1 && PyErr_Occurred()) || v < 0 || v > 2147483647LL) {
            // An overflow error may be pending; clearing it gives every bad integer the same
            // interface error.
            PyErr_Clear();
            PyErr_SetString(zpy_interf_exc, "Invalid variable or constraint index");
            return -1;
        }
        *out = static_cast<int>(v);
        return 0;
    }
    bool isVar = Py_TYPE(value) == &zelvo_varType;
    bool isCon = Py_TYPE(value) == &zelvo_constraintType;
    if (!isVar && !isCon) {
        PyErr_SetString(zpy_interf_exc, "Value is not a variable, constraint or index");
        return -1;
    }
    if (indicesOnly) {
        zpy_setErrorCannotPassObjectsNames("", false);
        return -1;
    }
    // Rows come first in the encoding, so a row index needs no offset.
    if (isCon) return conRule(p, value, out);
    int col = 0;
    if (varRule(p, value, &col) != 0) return -1;
    int rows = 0, spare = 0;
    // Both counts are read at the time of the call, so the result holds only while the number of
    // rows stays the same. With 10 rows and 2 spare rows, column 3 becomes 3 + 10 + 2 = 15.
    if (CALLLIB(ZLVOgetintattrib, p, ZLVO_ROWS, &rows) != 0 ||
        CALLLIB(ZLVOgetintattrib, p, ZLVO_SPAREROWS, &spare) != 0) {
        setZlvoErrIfNull(reinterpret_cast<const PyObject *>(p), nullptr);
        return -1;
    }
    *out = col + rows + spare;
    return 0;
}

namespace {

template <typename T>
int readVector(const problem_s *p, const char *argname,
               std::vector<typename PyTypeTrait<T>::CType> &out, PyObject *value,
               bool indicesOnly) {
    out.clear();
    // A refusal leaves out empty and no error pending, so the loop below starts afresh and reports
    // the offending element itself.
    if (zpy_vectorFromBuffer<T>(value, out)) return 0;
    // The size only serves to reserve memory. A generator has none, and the error this raises must
    // be cleared or the check after the loop would take it for a failed iteration.
    Py_ssize_t hint = value ? PyObject_Size(value) : -1;
    if (hint >= 0)
        out.reserve(static_cast<size_t>(hint));
    else
        PyErr_Clear();
    PyObject *it = value ? PyObject_GetIter(value) : nullptr;
    if (!it) {
        PyErr_Clear();
        PyErr_Format(zpy_interf_exc, "Argument '%s' must be iterable", argname);
        return -1;
    }
    // Holding the iterator in an owning object releases it on each way out, including the throw at
    // the end.
    nanobind::object iter = nanobind::steal(it);
    while (PyObject *item = PyIter_Next(it)) {
        typename PyTypeTrait<T>::CType v{};
        int rc = Element<T>::get(p, item, &v, indicesOnly);
        // The item is released before the result is examined, so the error return does not leak
        // it.
        Py_DECREF(item);
        if (rc != 0) {
            // The text is saved before PyErr_Format replaces the pending error. Only converted
            // items were appended, so the size of out is the zero-based position of the failing
            // one: if the third item fails, the message says element 2. The earlier values remain
            // in out.
            std::string text = zpy_PyErr_ToString();
            PyErr_Format(zpy_interf_exc, "Error in element %d of argument '%s': %s",
                         static_cast<int>(out.size()), argname, text.c_str());
            return -1;
        }
        out.push_back(v);
    }
    // An iterator that raised is not an element failure: its own error passes unwrapped.
    if (PyErr_Occurred()) throw nanobind::python_error();
    return 0;
}

}  // namespace

template <typename T>
int zpy_PyObject_to_vector(const problem_s *p, const char *argname,
                           std::vector<typename PyTypeTrait<T>::CType> &out, PyObject *value,
                           bool indicesOnly) {
    return readVector<T>(p, argname, out, value, indicesOnly);
}

// Model numbers given as arrays are checked by their argument's name (a NumPy array that went
// the buffer road included).
template <>
int zpy_PyObject_to_vector<double>(const problem_s *p, const char *argname,
                                   std::vector<double> &out, PyObject *value, bool indicesOnly) {
    if (readVector<double>(p, argname, out, value, indicesOnly) != 0) return -1;
    return zpy::checkModelNumbers(argname, out.data(), out.size(), true);
}

// The template body lives in this file, so each kind used elsewhere must be instantiated here.
// double is absent because its full specialization above is already an ordinary function.
template int zpy_PyObject_to_vector<char>(const problem_s *, const char *, std::vector<char> &,
                                          PyObject *, bool);
template int zpy_PyObject_to_vector<int>(const problem_s *, const char *, std::vector<int> &,
                                         PyObject *, bool);
template int zpy_PyObject_to_vector<long>(const problem_s *, const char *, std::vector<long> &,
                                          PyObject *, bool);
template int zpy_PyObject_to_vector<var_s>(const problem_s *, const char *, std::vector<int> &,
                                           PyObject *, bool);
template int zpy_PyObject_to_vector<constraint_s>(const problem_s *, const char *,
                                                  std::vector<int> &, PyObject *, bool);
template int zpy_PyObject_to_vector<sos_s>(const problem_s *, const char *, std::vector<int> &,
                                           PyObject *, bool);

void raise_zelvo_interface_error(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    // The exception must be set before the throw, since python_error takes over the pending one.
    // The format follows the rules of PyErr_Format, not those of printf.
    PyErr_FormatV(zpy_interf_exc, format, ap);
    va_end(ap);
    throw nanobind::python_error();
}

int zpy_longToInt(long long value) {
    // The full 32-bit range is accepted, -2147483648 included. The helper does not return, so the
    // cast is reached only with a value that fits.
    if (value < -2147483648LL || value > 2147483647LL)
        raise_zelvo_interface_error("Value %lld is out of range for 32-bit integer", value);
    return static_cast<int>(value);
}

int zpy_longToInt(PyObject *value) {
    if (!zpy_isIntegerObject(value))
        raise_zelvo_interface_error("Supplied value is not an integer");
    long long v = PyLong_AsLongLong(value);
    // An integer beyond 64 bits leaves with Python's own OverflowError, while one such as 2^40
    // gets through here and is refused by the other overload with an interface error.
    if (v == -1 && PyErr_Occurred()) throw nanobind::python_error();
    return zpy_longToInt(v);
}

int zpy_handleToInt(nanobind::handle h) {
    return zpy_longToInt(h.ptr());
}

int convertArgToString(PyObject *value, std::string &out) {
    if (!isStringObject(value)) {
        PyErr_SetString(zpy_interf_exc, "Value is not a string");
        return -1;
    }
    Py_ssize_t len = 0;
    // The text belongs to the str object and must not be freed; out receives its own copy below.
    // The call fails for a string that has no UTF-8 form, such as a lone surrogate.
    const char *text = PyUnicode_AsUTF8AndSize(value, &len);
    if (!text) return -1;
    // The solver reads NUL-terminated text: an embedded NUL would cut the name silently.
    if (std::memchr(text, '\0', static_cast<size_t>(len)) != nullptr) {
        PyErr_SetString(zpy_interf_exc, "Value contains a NUL character");
        return -1;
    }
    out.assign(text, static_cast<size_t>(len));
    return 0;
}

int convertArgToInt(PyObject *value, int *out) {
    if (!zpy_isIntegerObject(value)) {
        PyErr_SetString(zpy_interf_exc, "Value is not an integer");
        return -1;
    }
    return elementInt(value, out);
}

int convertArgToDouble(PyObject *value, double *out) {
    return elementDouble(value, out);
}

int convertArgToChar(PyObject *value, char *out) {
    if (isStringObject(value) && PyUnicode_GetLength(value) != 1) {
        PyErr_SetString(zpy_interf_exc, "Value is not a single character");
        return -1;
    }
    return elementChar(value, out);
}

// The solver's code goes back as it is: a non-zero result is not turned into an exception in this
// function, so the caller has to test it.
int callGetIntAttrib64(const problem_s *p, int id, int64_t *out) {
    return CALLLIB(ZLVOgetintattrib64, p, id, out);
}
