// Result lists of the camelCase methods, enumeration members and weak owners.
#include <tsl/robin_map.h>

#include <stdexcept>

#include "runtime/results.h"

#include "runtime/handles.h"

namespace nb = nanobind;

namespace {

// Builds a list from a vector with `make`; on a failed element the list is dropped and `out`
// stays empty with the error pending; a failed append throws.
template <typename V, typename Make>
void buildList(nb::object &out, const V &v, Make make) {
    out = nb::object();
    PyObject *list = PyList_New(0);
    if (!list) return;
    // Elements are turned into items one at a time, so no more than one unlisted reference is held
    // at once.
    for (const auto &e : v) {
        PyObject *item = make(e);
        if (!item) {
            Py_DECREF(list);
            return;
        }
        int rc = PyList_Append(list, item);
        // PyList_Append takes its own reference, so ours is dropped whether or not the append
        // worked. Without this each item would leak.
        Py_DECREF(item);
        if (rc != 0) {
            Py_DECREF(list);
            throw nb::python_error();
        }
    }
    // Only a complete list reaches the caller, never a partly filled one.
    out = nb::steal(list);
}

// Member of an enumeration class by its integer value; holds a reference on each member.
struct EnumMapImpl {
    tsl::robin_map<int, PyObject *> map;
    EnumMapImpl() { map.max_load_factor(0.8f); }
    ~EnumMapImpl() {
        for (auto &e : map) Py_DECREF(e.second);
    }
};

// Fills `m` by iterating over the class and converting each member to an integer. Each failure
// throws, and the members stored by then are released by the destructor of `m`.
void buildEnumMap(EnumMapImpl &m, const char *name) {
    nb::object mod = nb::steal(PyImport_ImportModule("zelvo.enums"));
    if (!mod.is_valid()) throw nb::python_error();
    nb::object cls = nb::steal(PyObject_GetAttrString(mod.ptr(), name));
    if (!cls.is_valid()) throw nb::python_error();
    nb::object it = nb::steal(PyObject_GetIter(cls.ptr()));
    if (!it.is_valid()) throw nb::python_error();
    while (PyObject *member = PyIter_Next(it.ptr())) {
        nb::object owned = nb::steal(member);
        nb::object asInt = nb::steal(PyNumber_Long(member));
        if (!asInt.is_valid()) throw nb::python_error();
        int overflow = 0;
        long long v = PyLong_AsLongLongAndOverflow(asInt.ptr(), &overflow);
        // -1 is also a legal value, so the error indicator decides. A number too large for long
        // long sets `overflow` instead, without a Python error, and is caught by the next test.
        if (v == -1 && PyErr_Occurred()) throw nb::python_error();
        // The map is keyed by int: -2147483648 and 2147483647 pass, 2147483648 throws instead of
        // wrapping to a negative key in the cast below.
        if (overflow || v < -2147483648LL || v > 2147483647LL)
            throw std::out_of_range("Conversion of nanobind::int_ failed");
        auto found = m.map.find(static_cast<int>(v));
        // `owned` gives up its reference at the end of this pass, so the map needs one of its own.
        Py_INCREF(member);
        if (found != m.map.end()) {
            // When two members share an integer value the later one wins, and the reference on the
            // earlier one is released.
            Py_DECREF(found->second);
            found.value() = member;
        } else {
            m.map.insert({static_cast<int>(v), member});
        }
    }
    // PyIter_Next returns null both at the end and on an error; only the error indicator tells
    // them apart.
    if (PyErr_Occurred()) throw nb::python_error();
}

// Returns a new reference in both cases: the member, or a plain Python int when no member has this
// value, so an unknown number is not an error.
PyObject *enumFromInt(const EnumMapImpl &m, int value) {
    auto it = m.map.find(value);
    if (it != m.map.end()) {
        Py_INCREF(it->second);
        return it->second;
    }
    PyObject *o = PyLong_FromLong(value);
    if (!o) throw nb::python_error();
    return o;
}

}  // namespace

void zpy_vector_to_CharList(nb::object &out, const std::vector<char> &v) {
    buildList(out, v, [](char c) {
        // The character becomes a one-byte C string, so a zero character gives an empty str. A
        // byte of 0x80 or above is not valid UTF-8 alone: the decoding fails and buildList drops
        // the list.
        char s[2] = {c, '\0'};
        return PyUnicode_FromString(s);
    });
}

void zpy_vector_to_Int8List(nb::object &out, const std::vector<char> &v) {
    // The cast fixes the sign on platforms where plain char is unsigned: byte 0xFF gives -1, not
    // 255.
    buildList(out, v, [](char c) { return PyLong_FromLong(static_cast<signed char>(c)); });
}

void zpy_vector_to_IntList(nb::object &out, const std::vector<int> &v) {
    buildList(out, v, [](int x) { return PyLong_FromLong(x); });
}

void zpy_vector_to_LongList(nb::object &out, const std::vector<long> &v) {
    buildList(out, v, [](long x) { return PyLong_FromLongLong(x); });
}

void zpy_vector_to_DoubleList(nb::object &out, const std::vector<double> &v) {
    buildList(out, v, [](double x) { return PyFloat_FromDouble(x); });
}

void zpy_vector_to_PoolCutList(nb::object &out, const std::vector<PoolCut *> &v) {
    buildList(out, v, [](PoolCut *c) { return poolcut_create(c); });
}

// Splits the buffer at its NULs: the five bytes "ab", NUL, "c", NUL are read at positions 0 and 3
// and give two names. Two NULs in a row give an empty name. Unlike in buildList, an item that
// cannot be made throws.
void zpy_vector_to_StringList(nb::object &out, const std::vector<char> &buffer) {
    out = nb::object();
    nb::object list = nb::steal(PyList_New(0));
    if (!list.is_valid()) return;
    size_t pos = 0;
    while (pos < buffer.size()) {
        // A name runs to its NUL or, in a buffer the solver left unterminated, to the end.
        size_t len = 0;
        while (pos + len < buffer.size() && buffer[pos + len] != '\0') ++len;
        nb::object s = nb::steal(
            PyUnicode_DecodeUTF8(buffer.data() + pos, static_cast<Py_ssize_t>(len), nullptr));
        if (!s.is_valid() || PyList_Append(list.ptr(), s.ptr()) != 0) throw nb::python_error();
        // Steps over the NUL as well. After an unterminated last name this lands one past the end,
        // which the loop condition still handles.
        pos += len + 1;
    }
    out = std::move(list);
}

void enumListFromInts(nb::object &out, const char *className, const std::vector<int> &v) {
    out = nb::object();
    nb::object list = nb::steal(PyList_New(0));
    if (!list.is_valid()) return;
    // The map lives for this call only and is built once for the whole list, even when `v` is
    // empty, so a bad class name fails in that case too.
    EnumMapImpl m;
    buildEnumMap(m, className);
    for (int x : v) {
        nb::object item = nb::steal(enumFromInt(m, x));
        if (PyList_Append(list.ptr(), item.ptr()) != 0) throw nb::python_error();
    }
    out = std::move(list);
}

// Calls the class with the number instead of building a map, so the class itself decides what an
// unknown value gives.
PyObject *zpy_enumMember(const char *className, int value) {
    PyObject *mod = PyImport_ImportModule("zelvo.enums");
    if (!mod) return nullptr;
    PyObject *cls = PyObject_GetAttrString(mod, className);
    Py_DECREF(mod);
    if (!cls) return nullptr;
    // Whatever the class's Python code raises (a KeyboardInterrupt among others) is the
    // caller's error: it is passed on, never replaced by the plain number.
    PyObject *member = PyObject_CallFunction(cls, "i", value);
    Py_DECREF(cls);
    return member;
}

int resolveWeakOwner(PyObject *weakref, nb::object &out) {
    PyObject *ref = nullptr;
#if PY_VERSION_HEX >= 0x030D0000
    // This call already hands out a strong reference in `ref`, and returns 1, 0 or -1; the older
    // branch below produces the same three results.
    int rc = PyWeakref_GetRef(weakref, &ref);
#else
    int rc = -1;
    if (PyWeakref_Check(weakref)) {
        PyObject *borrowed = PyWeakref_GetObject(weakref);
        rc = borrowed == Py_None ? 0 : 1;
        // The borrowed referent is made strong at once, before other code can drop its last
        // reference.
        if (rc == 1) ref = Py_NewRef(borrowed);
    } else {
        PyErr_SetString(PyExc_TypeError, "expected a weakref");
    }
#endif
    if (rc == 1) {
        out = nb::steal(ref);
        return 1;
    }
    if (rc == 0) {
        out = nb::none();
        return 0;
    }
    // A failed lookup leaves `out` null, distinct from the None of a dead referent.
    out = nb::object();
    if (rc == -1) throw nb::python_error();
    throw std::runtime_error("Unexpected return value from PyWeakref_GetRef");
}
