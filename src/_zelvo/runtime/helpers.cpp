// Small helpers shared by every subsystem.
#include "runtime/helpers.h"

#include <nanobind/nanobind.h>

#include <exception>
#include <new>
#include <stdexcept>

#include "runtime/env.h"
#include "runtime/heap.h"

// Carries values and errors across the border between C++ and Python: exceptions both ways, text,
// control types and numbers. The text functions hand out pointers into Python objects, so the
// caller keeps the owner alive while reading them. The number tests share intFitsDouble:
// isNumericConstant uses it to refuse an int, and zpy_refuseLargeInt can then raise the reason.
// They also compare types with zpy_np, whose pointers match no type while they are null.
zpy_numpy_scalars_s zpy_np;

// Must run inside a catch block: it rethrows the exception in flight to sort it by type, and with
// none active the bare throw ends the process.
void zpy_translateCurrentException() {
    try {
        throw;
    } catch (nanobind::python_error &e) {
        e.restore();
    } catch (nanobind::builtin_exception &e) {
        // Kinds without a case below, such as import_error or next_overload, stay a RuntimeError.
        PyObject *type = PyExc_RuntimeError;
        switch (e.type()) {
            case nanobind::exception_type::type_error:
                type = PyExc_TypeError;
                break;
            case nanobind::exception_type::value_error:
                type = PyExc_ValueError;
                break;
            case nanobind::exception_type::index_error:
                type = PyExc_IndexError;
                break;
            case nanobind::exception_type::key_error:
                type = PyExc_KeyError;
                break;
            case nanobind::exception_type::attribute_error:
                type = PyExc_AttributeError;
                break;
            case nanobind::exception_type::buffer_error:
                type = PyExc_BufferError;
                break;
            case nanobind::exception_type::stop_iteration:
                type = PyExc_StopIteration;
                break;
            default:
                break;
        }
        PyErr_SetString(type, e.what());
    } catch (std::bad_alloc &) {
        PyErr_NoMemory();
    } catch (std::domain_error &e) {
        // This class and the standard ones after it derive from std::exception, so their handlers
        // must stay above the one for it; otherwise they would all become RuntimeError.
        PyErr_SetString(PyExc_ValueError, e.what());
    } catch (std::invalid_argument &e) {
        PyErr_SetString(PyExc_ValueError, e.what());
    } catch (std::length_error &e) {
        PyErr_SetString(PyExc_ValueError, e.what());
    } catch (std::out_of_range &e) {
        PyErr_SetString(PyExc_IndexError, e.what());
    } catch (std::range_error &e) {
        PyErr_SetString(PyExc_ValueError, e.what());
    } catch (std::overflow_error &e) {
        PyErr_SetString(PyExc_OverflowError, e.what());
    } catch (std::exception &e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "Unknown exception in Zelvo module");
    }
}

int warnDeprec(int major, int minor, const char *text) {
    return PyErr_WarnFormat(zpy_deprec_warn, 1, "Deprecated in Zelvo %d.%d: %s", major, minor,
                            text) < 0
               ? -1
               : 0;
}

// The result points into obj or, after the ASCII fallback, into the object stored in *keep, which
// the caller then owns and releases after its last use of the text. With copy given a heap copy is
// made too, but the return value is still the borrowed text.
const char *pyStrToStr(PyObject *obj, char **copy, PyObject **keep) {
    if (obj == nullptr) return nullptr;
    if (keep) *keep = nullptr;
    Py_ssize_t len = 0;
    const char *text = PyUnicode_AsUTF8AndSize(obj, &len);
    if (text == nullptr) {
        // The conversion refuses bytes for their type and a str for its content, such as a lone
        // surrogate. Either way its exception has to be cleared before another route is tried.
        if (PyUnicode_Check(obj)) {
            PyErr_Clear();
            PyObject *ascii = PyUnicode_AsASCIIString(obj);
            if (ascii == nullptr) return nullptr;
            if (keep) {
                *keep = ascii;
            } else {
                // Without a keeper nothing would own the ASCII copy.
                Py_DECREF(ascii);
                PyErr_SetString(PyExc_UnicodeError, "text has no UTF-8 form");
                return nullptr;
            }
            text = PyBytes_AS_STRING(ascii);
            len = PyBytes_GET_SIZE(ascii);
        } else if (PyBytes_Check(obj)) {
            PyErr_Clear();
            text = PyBytes_AS_STRING(obj);
            len = PyBytes_GET_SIZE(obj);
        } else {
            return nullptr;
        }
    }
    if (copy) {
        // *copy is an input as well: the block it holds is resized, so it must be set before the
        // call. The new address is stored only on success.
        void *block = *copy;
        if (zo_MemoryAllocator_Realloc_Untyped(zo_MemoryAllocator_DefaultHeap, &block,
                                               static_cast<size_t>(len) + 1) != 0)
            return nullptr;
        *copy = static_cast<char *>(block);
        // For "ab" len is 2 and the block has 3 bytes. strncpy stops at the first NUL and fills up
        // with zeros, so text behind an embedded NUL does not reach the copy.
        std::strncpy(*copy, text, static_cast<size_t>(len) + 1);
        (*copy)[len] = '\0';
    }
    return text;
}

const char *zpy_lookupText(PyObject *obj, bool *whole) {
    // The length is needed for bytes too: given a null length pointer, PyBytes_AsStringAndSize
    // would refuse contents with a NUL instead of leaving them to the memchr below.
    Py_ssize_t len = 0;
    char *text = nullptr;
    if (PyUnicode_Check(obj)) {
        text = const_cast<char *>(PyUnicode_AsUTF8AndSize(obj, &len));
    } else if (PyBytes_AsStringAndSize(obj, &text, &len) != 0) {
        text = nullptr;
    }
    if (text) *whole = std::memchr(text, '\0', static_cast<size_t>(len)) == nullptr;
    return text;
}

// Counts UTF-8 bytes, not characters: a one-character str holding an accented e gives 2.
Py_ssize_t pyStrLen(PyObject *obj) {
    Py_ssize_t len = 0;
    if (PyUnicode_AsUTF8AndSize(obj, &len) != nullptr) return len;
    if (PyUnicode_Check(obj)) {
        PyErr_Clear();
        PyObject *ascii = PyUnicode_AsASCIIString(obj);
        if (ascii == nullptr) return -1;
        len = PyBytes_GET_SIZE(ascii);
        Py_DECREF(ascii);
        return len;
    }
    if (PyBytes_Check(obj)) {
        PyErr_Clear();
        return PyBytes_GET_SIZE(obj);
    }
    // Neither str nor bytes: the TypeError of the first conversion stays pending, which tells this
    // 0 from that of an empty string.
    return 0;
}

PyObject *zpy_getZelvoArrayType() {
    if (zpr_py_env.ndarrayType) return zpr_py_env.ndarrayType;
    PyObject *mod = PyImport_ImportModule("zelvo");
    if (mod == nullptr) return nullptr;
    // The record owns this reference and callers only borrow it. A failed lookup stores null, so
    // the next call tries again.
    zpr_py_env.ndarrayType = PyObject_GetAttrString(mod, "ndarray");
    Py_DECREF(mod);
    return zpr_py_env.ndarrayType;
}

std::string zpy_PyErr_ToString() {
    if (!PyErr_Occurred()) return "(none)";
    PyObject *type, *value, *tb;
    PyErr_Fetch(&type, &value, &tb);
    // The fetched value may be null or just the constructor's argument; normalizing turns it into
    // an exception instance whose str() is the message.
    PyErr_NormalizeException(&type, &value, &tb);
    std::string out;
    PyObject *s = value ? PyObject_Str(value) : nullptr;
    const char *u = s ? PyUnicode_AsUTF8(s) : nullptr;
    if (u) {
        out = u;
    } else {
        // str() can itself raise; that second error must not outlive this call, which leaves no
        // exception pending.
        PyErr_Clear();
        out = "(error)";
    }
    Py_XDECREF(s);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(tb);
    return out;
}

void getParType(ca_type_solver source, int flags, int id, const char *name, int *isControl,
                param_type_e *type) {
    if (source == ZPY_CA_SLP || source == ZPY_CA_SLP_LS) {
        int idc = id, code = 0;
        // A failed lookup leaves both outputs untouched, so they need a value before the call.
        if (ZSLPcontrolcode(&idc, name, &code) != 0) return;
        param_type_e t = ZPY_PAR_NONE;
        if (code & ZLVO_CONTROLCODE_TYPED) {
            if (code & ZLVO_TYPE_INT)
                t = ZPY_PAR_INT;
            else if (code & ZLVO_TYPE_DOUBLE)
                t = ZPY_PAR_DBL;
            else if (code & ZLVO_TYPE_STRING)
                t = ZPY_PAR_STR;
        }
        // This is the masked bit itself, not 0 or 1 as in the flags branch below, so test it for
        // non-zero.
        if (isControl) *isControl = code & ZLVO_CONTROLCODE_CONTROL;
        if (type) *type = t;
        return;
    }
    if (isControl) *isControl = (flags & ZLVO_CALIST_CONTROL) ? 1 : 0;
    if (type)
        *type = (flags & ZLVO_CALIST_INT)      ? ZPY_PAR_INT
                : (flags & ZLVO_CALIST_DOUBLE) ? ZPY_PAR_DBL
                                               : ZPY_PAR_STR;
}

bool zpy_isIntegerObject(PyObject *obj) {
    if (PyLong_Check(obj)) return true;
    PyTypeObject *t = Py_TYPE(obj);
    return t != nullptr && (t == zpy_np.byteType || t == zpy_np.shortType || t == zpy_np.intcType ||
                            t == zpy_np.longType);
}

namespace {

// An int counts as a number of the model only when a double holds it: every later reading of a
// constant (zpy_numValue) is then certain to succeed.
bool intFitsDouble(PyObject *obj) {
    // Nearly every int in a model is small: answer those without a conversion.
#if PY_VERSION_HEX >= 0x030C0000
    if (PyLong_CheckExact(obj) && PyUnstable_Long_IsCompact(reinterpret_cast<PyLongObject *>(obj)))
        return true;
#else
    // Here Py_SIZE is the digit count carrying the number's sign, so -1 to 1 means zero or a
    // single digit of either sign.
    if (PyLong_CheckExact(obj) && Py_SIZE(obj) >= -1 && Py_SIZE(obj) <= 1) return true;
#endif
    int overflow = 0;
    long long v = PyLong_AsLongLongAndOverflow(obj, &overflow);
    // -1 is also a legal value, and an int too long for long long gives -1 with overflow set but
    // no exception, so only a pending error counts as failure.
    if (v == -1 && PyErr_Occurred()) {
        PyErr_Clear();  // raised just above: not a number we can read
        return false;
    }
    if (overflow == 0) return true;
    // Only ints outside long long get here: 10**30 converts, 10**400 raises OverflowError. Those
    // inside always fit the range, though beyond 2**53 they may be rounded.
    double d = PyLong_AsDouble(obj);
    if (d == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();  // raised just above, reported by zpy_refuseLargeInt where it matters
        return false;
    }
    return true;
}

}  // namespace

int zpy_refuseLargeInt(PyObject *obj) {
    // intFitsDouble clears the error it meets, so an int that fails it is converted once more
    // below just to raise that error again.
    if (!obj || !PyLong_Check(obj) || intFitsDouble(obj)) return 0;
    // The converter's own OverflowError ("int too large to convert to float").
    double d = PyLong_AsDouble(obj);
    (void)d;
    return PyErr_Occurred() ? -1 : 0;
}

int isNumericConstant(PyObject *obj) {
    PyTypeObject *t = Py_TYPE(obj);
    if (t == &PyFloat_Type) return 1;
    if (PyLong_Check(obj)) return intFitsDouble(obj) ? 1 : 0;
    // The half, float and integer scalars are not subclasses of Python's float, so the
    // PyFloat_Check at the end would miss them.
    if (t == zpy_np.floatType || t == zpy_np.halfType || t == zpy_np.doubleType ||
        t == zpy_np.byteType || t == zpy_np.shortType || t == zpy_np.intcType ||
        t == zpy_np.longType)
        return 1;
    // Every operator asks this of its operands: a type based directly on object (the
    // modelling classes among them) is no float subclass, without walking its bases.
    if (t->tp_base == &PyBaseObject_Type) return 0;
    return PyFloat_Check(obj) ? 1 : 0;
}
