// The NumPy fast path of the array converters: a one-dimensional array of a native number
// type is read through the buffer protocol instead of one element object at a time. It takes
// an array only when every element passes the element rule that iteration would apply, and
// then gives the same values; anything else (other types and shapes, a refused element) is
// left to the element-wise path, which reports the error with its usual text.
#include <cstdint>
#include <cstring>
#include <vector>

#include "problem/convert.h"

namespace {

constexpr long long kMaxExactInt = 9007199254740992LL;  // 2^53: ints a double holds exactly
constexpr long long kMaxInt = 2147483647LL;

// Element kinds the fast path knows (the element rules of convert.cpp).
enum class Rule { Char, Double, Int, Long, Index };

template <typename T>
struct RuleOf;
template <>
struct RuleOf<char> {
    static constexpr Rule value = Rule::Char;
};
template <>
struct RuleOf<double> {
    static constexpr Rule value = Rule::Double;
};
template <>
struct RuleOf<int> {
    static constexpr Rule value = Rule::Int;
};
template <>
struct RuleOf<long> {
    static constexpr Rule value = Rule::Long;
};
template <>
struct RuleOf<var_s> {
    static constexpr Rule value = Rule::Index;
};
template <>
struct RuleOf<constraint_s> {
    static constexpr Rule value = Rule::Index;
};
template <>
struct RuleOf<sos_s> {
    static constexpr Rule value = Rule::Index;
};

// The integer element of a signed integer buffer (the NumPy scalar types the integer rule
// accepts: byte, short, intc, long); false for other formats.
bool readInt(char fmt, const char *p, long long *v) {
    switch (fmt) {
        case 'b':
            *v = *reinterpret_cast<const signed char *>(p);
            return true;
        case 'h': {
            short s;
            std::memcpy(&s, p, sizeof s);
            *v = s;
            return true;
        }
        case 'i': {
            int i;
            std::memcpy(&i, p, sizeof i);
            *v = i;
            return true;
        }
        case 'l': {
            long l;
            std::memcpy(&l, p, sizeof l);
            *v = l;
            return true;
        }
        default:
            return false;
    }
}

template <typename C>
bool convertOne(Rule rule, const char *fmt, Py_ssize_t itemsize, const char *p, C *out) {
    const char f = fmt[0] && !fmt[1] ? fmt[0] : 0;
    long long v = 0;
    const bool isInt = f && readInt(f, p, &v);
    switch (rule) {
        case Rule::Double:
            if (isInt) {
                if (v < -kMaxExactInt || v > kMaxExactInt) return false;
                *out = static_cast<C>(v);
                return true;
            }
            if (f == 'd') {
                double d;
                std::memcpy(&d, p, sizeof d);
                *out = static_cast<C>(d);
                return true;
            }
            if (f == 'f') {
                float x;
                std::memcpy(&x, p, sizeof x);
                *out = static_cast<C>(x);
                return true;
            }
            return false;
        case Rule::Int:
            if (!isInt || v < -kMaxInt || v > kMaxInt) return false;
            *out = static_cast<C>(v);
            return true;
        case Rule::Long:
            if (!isInt) return false;
            *out = static_cast<C>(v);
            return true;
        case Rule::Index:
            if (!isInt || v < -1 || v > kMaxInt) return false;
            *out = static_cast<C>(v);
            return true;
        case Rule::Char: {
            if (isInt) {
                if (v < 0 || v > 127) return false;
                *out = static_cast<C>(v);
                return true;
            }
            // One-character str elements (NumPy's "U1").
            if ((std::strcmp(fmt, "w") == 0 || std::strcmp(fmt, "1w") == 0) && itemsize == 4) {
                uint32_t ch;
                std::memcpy(&ch, p, sizeof ch);
                if (ch > 127) return false;
                *out = static_cast<C>(ch);
                return true;
            }
            return false;
        }
    }
    return false;
}

// numpy.ndarray, once NumPy is imported (the module imports it at start-up); its type object
// lives as long as the interpreter.
PyTypeObject *numpyArrayType() {
    static PyTypeObject *type = nullptr;
    if (type) return type;
    PyObject *name = PyUnicode_FromString("numpy");
    if (!name) {
        PyErr_Clear();  // raised just now by the call above
        return nullptr;
    }
    PyObject *mod = PyImport_GetModule(name);
    Py_DECREF(name);
    if (!mod) {
        if (PyErr_Occurred()) PyErr_Clear();  // the lookup's own error: no fast path
        return nullptr;
    }
    PyObject *t = PyObject_GetAttrString(mod, "ndarray");
    Py_DECREF(mod);
    if (!t) {
        PyErr_Clear();
        return nullptr;
    }
    if (PyType_Check(t))
        type = reinterpret_cast<PyTypeObject *>(t);  // the reference is kept for good
    else
        Py_DECREF(t);
    return type;
}

}  // namespace

template <typename T>
bool zpy_vectorFromBuffer(PyObject *value, std::vector<typename PyTypeTrait<T>::CType> &out) {
    if (!value || Py_TYPE(value) != numpyArrayType()) return false;
    Py_buffer view;
    if (PyObject_GetBuffer(value, &view, PyBUF_FORMAT | PyBUF_STRIDES) != 0) {
        PyErr_Clear();
        return false;
    }
    bool ok = view.ndim == 1 && view.format != nullptr;
    std::vector<typename PyTypeTrait<T>::CType> tmp;
    if (ok) {
        const Py_ssize_t n = view.shape[0];
        tmp.resize(static_cast<size_t>(n));
        const char *base = static_cast<const char *>(view.buf);
        for (Py_ssize_t i = 0; ok && i < n; ++i)
            ok = convertOne(RuleOf<T>::value, view.format, view.itemsize,
                            base + i * view.strides[0], &tmp[static_cast<size_t>(i)]);
    }
    PyBuffer_Release(&view);
    if (ok) out = std::move(tmp);
    return ok;
}

template bool zpy_vectorFromBuffer<char>(PyObject *, std::vector<char> &);
template bool zpy_vectorFromBuffer<double>(PyObject *, std::vector<double> &);
template bool zpy_vectorFromBuffer<int>(PyObject *, std::vector<int> &);
template bool zpy_vectorFromBuffer<long>(PyObject *, std::vector<long> &);
template bool zpy_vectorFromBuffer<var_s>(PyObject *, std::vector<int> &);
template bool zpy_vectorFromBuffer<constraint_s>(PyObject *, std::vector<int> &);
template bool zpy_vectorFromBuffer<sos_s>(PyObject *, std::vector<int> &);
