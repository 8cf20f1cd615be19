// Element conversion of the deprecated lower-case interface.
#include "problem/legacyconv.h"

#include <nanobind/nanobind.h>

#include <climits>
#include <cstring>
#include <new>
#include <stdexcept>

#include "model/model.h"
#include "problem/convert.h"
#include "problem/gateway.h"
#include "runtime/env.h"
#include "runtime/errors.h"
#include "runtime/handles.h"
#include "runtime/heap.h"
#include "runtime/helpers.h"

namespace nb = nanobind;

namespace {

// Name types of the solver's index lookup.
constexpr int kNameRows = 1;
constexpr int kNameCols = 2;
constexpr int kNameSets = 3;
// Iterators of unknown length are collected into a block of this many elements at first.
constexpr int64_t kIteratorStart = 256;
// The range of a byte that holds a small signed integer.
constexpr long kCharIntMin = -128;
constexpr long kCharIntMax = 127;

// Returns -1 so that a caller can set the error and leave in one statement.
int fail(PyObject *type, const char *text) {
    PyErr_SetString(type, text);
    return -1;
}

// Serves plain integer elements as well as indices: the text is the same for any value that does
// not fit its slot.
int indexOutOfRange(long value) {
    PyErr_Format(zpy_interf_exc, "Index out of range: %ld", value);
    return -1;
}

// The kinds whose elements may also be given as names or model objects. Resolving those takes a
// problem, so callers refuse these kinds without one.
bool isIndexKind(type_pyobj kind) {
    return kind == pyobj_row || kind == pyobj_col || kind == pyobj_sos;
}

// The container classes that conv_obj2arr and conv_names2arr accept.
enum class Shape { Fast, Iterator, Sequence, None };

// The order of the tests matters: an object that is both an iterator and a sequence is read as an
// iterator. A str passes as a sequence of its characters, while a set or a dict is none of these
// and is refused.
Shape shapeOf(PyObject *obj) {
    if (PyList_Check(obj) || PyTuple_Check(obj)) return Shape::Fast;
    if (PyIter_Check(obj)) return Shape::Iterator;
    if (PySequence_Check(obj)) return Shape::Sequence;
    return Shape::None;
}

int mismatch(int64_t expected, int64_t found) {
    PyErr_Format(zpy_interf_exc, "Mismatched lengths in arguments: expected %lld, found %lld",
                 static_cast<long long>(expected), static_cast<long long>(found));
    return -1;
}

int changedSize() {
    return fail(zpy_interf_exc, "Sequence changed size during conversion");
}

// Element i of a list or tuple as a strong reference, or null with an error when an earlier
// conversion has shortened the list below i.
PyObject *fetchItem(PyObject *seq, Py_ssize_t i) {
    // The size is read again for each item because converting the previous one may have run Python
    // code that changed the list.
    if (i >= PySequence_Fast_GET_SIZE(seq)) {
        changedSize();
        return nullptr;
    }
    // The list's own reference is not enough: the conversion of this item may remove it from the
    // list while it is still in use.
    return Py_NewRef(PySequence_Fast_GET_ITEM(seq, i));
}

// The kind's type of model object, its word for "Invalid ... object %S" and the name type.
struct IndexKind {
    PyTypeObject *type;
    const char *invalid;
    const char *unknown;
    int nameType;
};

// Kinds other than row and column fall into the SOS entry, so a caller has to check isIndexKind
// first, as ObjInt2int does.
IndexKind indexKind(type_pyobj kind) {
    switch (kind) {
        case pyobj_row:
            return {&zelvo_constraintType, "Invalid constraint object %s", "Unknown row name %s",
                    kNameRows};
        case pyobj_col:
            return {&zelvo_varType, "Invalid variable object %s", "Unknown column name %s",
                    kNameCols};
        default:
            return {&zelvo_sosType, "Invalid SOS object %s", "Unknown set name %s", kNameSets};
    }
}

int invalidObject(const IndexKind &k, PyObject *obj) {
    PyObject *text = PyObject_Str(obj);
    const char *utf8 = text ? PyUnicode_AsUTF8(text) : nullptr;
    // An object whose str() fails is still refused for its kind, not for its str().
    if (!utf8) PyErr_Clear();
    // The UTF-8 text belongs to the str object, which is therefore released only after the message
    // has been formatted.
    PyErr_Format(zpy_model_exc, k.invalid, utf8 ? utf8 : "<object>");
    Py_XDECREF(text);
    return -1;
}

// The casts are unchecked: the caller must have matched the object's type to the kind, as
// ObjInt2int does just before the call.
int objectIndex(PyObject *obj, const problem_s *p, int *out, type_pyobj kind) {
    switch (kind) {
        case pyobj_row:
            return zpy_constraintRow(p, reinterpret_cast<const constraint_s *>(obj), out);
        case pyobj_col:
            return zpy_varColumn(p, reinterpret_cast<const var_s *>(obj), out);
        default:
            return zpy_sosIndex(p, reinterpret_cast<const sos_s *>(obj), out);
    }
}

// Reads an int or NumPy integer scalar; -1 with "Value is not an integer" for another object
// or the interpreter's OverflowError beyond 64 bits.
int readInteger(PyObject *obj, long long *out) {
    // The type is tested first so that a float such as 2.0 gets this module's error and is not
    // left to the interpreter's conversion.
    if (!zpy_isIntegerObject(obj)) return fail(zpy_interf_exc, "Value is not an integer");
    *out = PyLong_AsLongLong(obj);
    // -1 is a valid integer too, so it means failure only together with a pending error.
    return (*out == -1 && PyErr_Occurred()) ? -1 : 0;
}

// A heap copy of the text of a str or bytes (the reading error of anything else).
int convertText(PyObject *obj, char **slot) {
    char *copy = nullptr;
    PyObject *keep = nullptr;
    const char *text = pyStrToStr(obj, &copy, &keep);
    Py_XDECREF(keep);
    const Py_ssize_t len = text ? pyStrLen(obj) : -1;
    // The length test comes first because the copy may be null when the text could not be read. As
    // an example, the four characters a, b, NUL, c give a strlen of 2 against a length of 4 and
    // are refused.
    if (len < 0 || std::strlen(copy) != static_cast<size_t>(len)) {
        zpy_free(&copy);
        // The solver reads the text up to its NUL: a NUL inside would cut it silently.
        return len < 0 ? -1 : fail(zpy_interf_exc, "Value contains a NUL character");
    }
    *slot = copy;
    // The slot now owns the copy; conv_freeArray releases it with the array.
    return 0;
}

// Writes one element into `slot`, which must have the size conv_elementSize gives for the kind. On
// failure the slot is left without anything to release, and the callers count it as unfilled.
int convertElement(const problem_s *p, PyObject *obj, type_pyobj kind, void *slot) {
    switch (kind) {
        case pyobj_row:
        case pyobj_col:
        case pyobj_sos:
            return ObjInt2int(obj, p, static_cast<int *>(slot), kind);
        case pyobj_int: {
            long long v = 0;
            if (readInteger(obj, &v) != 0) return -1;
            // The value is read as 64 bits and then narrowed, so 2147483648 is refused here and
            // does not wrap to a negative int.
            if (v < INT_MIN || v > INT_MAX) return indexOutOfRange(static_cast<long>(v));
            *static_cast<int *>(slot) = static_cast<int>(v);
            return 0;
        }
        case pyobj_int64: {
            long long v = 0;
            // No range test follows: readInteger has already refused what does not fit in 64 bits.
            if (readInteger(obj, &v) != 0) return -1;
            *static_cast<int64_t *>(slot) = static_cast<int64_t>(v);
            return 0;
        }
        case pyobj_double: {
            double v = PyFloat_AsDouble(obj);
            if (v == -1.0 && PyErr_Occurred()) return -1;
            *static_cast<double *>(slot) = v;
            return 0;
        }
        case pyobj_char: {
            Py_ssize_t len = 0;
            const char *text = PyUnicode_AsUTF8AndSize(obj, &len);
            if (!text) return -1;
            // The length counts UTF-8 bytes, not characters: "L" passes, but a single accented
            // letter takes two bytes and is refused, as is an empty string.
            if (len != 1) return fail(zpy_interf_exc, "Value is not a single character");
            *static_cast<char *>(slot) = text[0];
            return 0;
        }
        case pyobj_charint: {
            // Unlike the int kinds this has no type test of its own, so an object with __index__
            // is accepted too.
            long v = PyLong_AsLong(obj);
            if (v == -1 && PyErr_Occurred()) return -1;
            if (v < kCharIntMin || v > kCharIntMax) return indexOutOfRange(v);
            *static_cast<signed char *>(slot) = static_cast<signed char>(v);
            return 0;
        }
        case pyobj_string:
            return convertText(obj, static_cast<char **>(slot));
        case pyobj_cut:
            // The type must match exactly; an instance of a subclass is refused. The array
            // receives the bare pointer, and conv_freeArray does not release it.
            if (Py_TYPE(obj) != &zelvo_poolcutType)
                return fail(zpy_interf_exc, "Value is not a poolcut object");
            *static_cast<PoolCut **>(slot) = poolcut_getcut(obj);
            return 0;
        case pyobj_object:
            if (Py_TYPE(obj) != &zelvo_zlvoobjectType)
                return fail(zpy_interf_exc, "Value is not a zlvoobject object");
            *static_cast<ZLVOobject_s **>(slot) = zlvoobject_getobj(obj);
            return 0;
        default:
            // conv_obj2arr does not get this far with an unsupported kind, because
            // conv_elementSize gives 0 for it and the conversion is refused first.
            return fail(zpy_interf_exc, "Invalid sequence of objects");
    }
}

// A block of n elements of `size` bytes on the default heap (null for n = 0); -1 with
// MemoryError.
int allocBlock(int64_t n, size_t size, void **out) {
    *out = nullptr;
    if (n < 0) return fail(zpy_interf_exc, "Invalid sequence of objects");
    if (n == 0) return 0;
    // Guards the product n * size against wrapping to a small block. The division needs a non-zero
    // size, which convertObject has checked.
    if (static_cast<uint64_t>(n) > SIZE_MAX / size) {
        PyErr_NoMemory();
        return -1;
    }
    if (zo_MemoryAllocator_Alloc_Untyped(zo_MemoryAllocator_DefaultHeap,
                                         static_cast<size_t>(n) * size, out) != 0 ||
        !*out) {
        *out = nullptr;
        if (!PyErr_Occurred()) PyErr_NoMemory();
        return -1;
    }
    return 0;
}

// Sets a new capacity of n elements with the same overflow guard as allocBlock. The block pointer
// is passed by address because the allocator may move the block.
int resizeBlock(void **block, int64_t n, size_t size) {
    if (static_cast<uint64_t>(n) > SIZE_MAX / size) {
        PyErr_NoMemory();
        return -1;
    }
    if (zo_MemoryAllocator_Realloc_Untyped(zo_MemoryAllocator_DefaultHeap, block,
                                           static_cast<size_t>(n) * size) != 0) {
        if (!PyErr_Occurred()) PyErr_NoMemory();
        return -1;
    }
    return 0;
}

// Converts the elements of a list or tuple `seq` (its own or the fast form of a sequence).
int convertFast(const problem_s *p, int64_t *count, PyObject *seq, void **array,
                type_pyobj kind, size_t size) {
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(seq);
    // A negative count means that the caller does not know the length and wants to be told; any
    // other value must match exactly. With a count of 3 a list of 4 is refused before anything is
    // allocated.
    if (*count >= 0 && *count != n) return mismatch(*count, n);
    *count = n;
    void *block = nullptr;
    // An empty list succeeds with a null block and a count of 0.
    if (allocBlock(n, size, &block) != 0) return -1;
    Py_ssize_t done = 0;
    bool failed = false;
    // `done` also advances past an element whose conversion failed, and the decrement after the
    // loop takes that back. If element 2 of 5 fails, the loop ends with done = 3, which becomes 2,
    // so slots 0 and 1 are released. A failed fetch breaks out before the advance and needs no
    // correction.
    for (; done < n && !failed; ++done) {
        PyObject *item = fetchItem(seq, done);
        if (!item) break;
        failed = convertElement(p, item, kind, static_cast<char *>(block) + done * size) != 0;
        Py_DECREF(item);
    }
    // The slot of a failed element holds nothing to release.
    if (failed) --done;
    // A list that grew while its elements were converted no longer matches the count.
    if (done == n && PySequence_Fast_GET_SIZE(seq) != n) failed = changedSize() != 0;
    // The first test covers a failed fetch or conversion, the second a list that grew after all n
    // elements had been converted.
    if (done < n || failed) {
        conv_freeArray(&block, done, kind);
        return -1;
    }
    *array = block;
    return 0;
}

// Converts an iterator, whose length shows only at its end: the block doubles as items arrive, and
// the caller's count is compared afterwards. `n` counts finished elements only, so it is also the
// number to release on failure.
int convertIterator(const problem_s *p, int64_t *count, PyObject *obj, void **array,
                    type_pyobj kind, size_t size) {
    nb::object it = nb::steal(PyObject_GetIter(obj));
    if (!it.is_valid()) return -1;
    int64_t capacity = kIteratorStart;
    void *block = nullptr;
    if (allocBlock(capacity, size, &block) != 0) return -1;
    int64_t n = 0;
    bool failed = false;
    while (PyObject *item = PyIter_Next(it.ptr())) {
        // The capacity is doubled only after the block has really grown; a failed resize leaves
        // the loop with the item released and n unchanged.
        if (n == capacity && resizeBlock(&block, capacity * 2, size) != 0) {
            Py_DECREF(item);
            failed = true;
            break;
        }
        if (n == capacity) capacity *= 2;
        int rc = convertElement(p, item, kind, static_cast<char *>(block) + n * size);
        Py_DECREF(item);
        if (rc != 0) {
            failed = true;
            break;
        }
        ++n;
    }
    // PyIter_Next returns null both at the end and on an error, so the pending error tells the two
    // apart.
    if (!failed && PyErr_Occurred()) failed = true;
    if (!failed && *count >= 0 && *count != n) failed = mismatch(*count, n) != 0;
    // Room mostly unused is given back once.
    if (!failed && n < 2 * capacity / 3) failed = resizeBlock(&block, n, size) != 0;
    if (failed) {
        conv_freeArray(&block, n, kind);
        return -1;
    }
    *count = n;
    *array = block;
    return 0;
}

// The list item at `pos` as a new reference; IndexError outside the list.
PyObject *listItem(PyObject *list, int64_t pos) {
    // A null list counts as an empty one, so callers without a problem can pass null and get the
    // IndexError.
    if (!list || pos < 0 || pos >= PyList_GET_SIZE(list)) {
        PyErr_SetString(PyExc_IndexError, "list index out of range");
        return nullptr;
    }
    return Py_NewRef(PyList_GET_ITEM(list, static_cast<Py_ssize_t>(pos)));
}

signed char byteAt(const void *array, int64_t i) {
    return static_cast<const signed char *>(array)[i];
}

// Makes the Python object for array element i as a new reference. A null result may come without
// an error set; conv_arr2obj then supplies a general message with the kind's number.
PyObject *makeItem(const problem_s *p, const void *array, int64_t i, type_pyobj kind) {
    switch (kind) {
        case pyobj_row: {
            const int idx = static_cast<const int *>(array)[i];
            if (idx < 0) Py_RETURN_NONE;
            PyObject *list = p ? p->constraints : nullptr;
            // A row without an entry in the constraint list comes back as its plain index. Columns
            // differ: one outside the variable list is an IndexError from listItem.
            if (!list || idx >= PyList_GET_SIZE(list)) return PyLong_FromLong(idx);
            return listItem(list, idx);
        }
        case pyobj_col: {
            const int idx = static_cast<const int *>(array)[i];
            if (idx < 0) Py_RETURN_NONE;
            return listItem(p ? p->vars : nullptr, idx);
        }
        case pyobj_int:
            return PyLong_FromLong(static_cast<const int *>(array)[i]);
        case pyobj_int64:
            return PyLong_FromLongLong(static_cast<const int64_t *>(array)[i]);
        case pyobj_double:
            return PyFloat_FromDouble(static_cast<const double *>(array)[i]);
        case pyobj_char:
            // The byte is taken as signed: one of 128 or more has no character.
            return PyUnicode_FromFormat("%c", static_cast<int>(byteAt(array, i)));
        case pyobj_charint:
            return PyUnicode_FromFormat("%d", static_cast<int>(byteAt(array, i)));
        case pyobj_string: {
            const char *text = static_cast<char *const *>(array)[i];
            // A null text gives null with no error set, which the caller reports; bytes that are
            // not valid UTF-8 raise the decoder's own error.
            return text ? PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(std::strlen(text)),
                                               nullptr)
                        : nullptr;
        }
        case pyobj_cut: {
            PoolCut *cut = static_cast<PoolCut *const *>(array)[i];
            return poolcut_create(cut);
        }
        case pyobj_object: {
            ZLVOobject_s *o = static_cast<ZLVOobject_s *const *>(array)[i];
            return zlvoobject_create(o);
        }
        // This kind exists for results only: it has no element size, so conv_obj2arr refuses it. A
        // negative index stays the int -1 and does not become None as for rows and columns.
        case pyobj_rowcol: {
            const int idx = static_cast<const int *>(array)[i];
            if (idx < 0) return PyLong_FromLong(-1);
            if (!p) return nullptr;
            return convSeqToRowCol(p, idx);
        }
        // Kinds without a case, pyobj_sos among them, end here as null with no error set.
        default:
            return nullptr;
    }
}

}  // namespace

// The size of one array slot, or 0 for a kind that cannot be converted from Python; convertObject
// refuses on that 0. The cases must stay in step with those of convertElement, which writes
// through the slot.
size_t conv_elementSize(type_pyobj kind) {
    switch (kind) {
        case pyobj_row:
        case pyobj_col:
        case pyobj_sos:
        case pyobj_int:
            return sizeof(int);
        case pyobj_int64:
            return sizeof(int64_t);
        case pyobj_double:
            return sizeof(double);
        case pyobj_char:
        case pyobj_charint:
            return 1;
        case pyobj_string:
            return sizeof(char *);
        case pyobj_cut:
            return sizeof(PoolCut *);
        case pyobj_object:
            return sizeof(ZLVOobject_s *);
        default:
            return 0;
    }
}

// Resolves one row, column or set given as an integer, a name or a model object, tried in that
// order. An integer is checked only for fitting an int, not against the problem's size, so a
// negative one passes through unchanged.
int ObjInt2int(PyObject *obj, const problem_s *p, int *out, type_pyobj kind) {
    // These two are mistakes of the calling code, not of the user's data, hence SystemError.
    if (!isIndexKind(kind)) return fail(PyExc_SystemError, "ObjInt2int: not an index kind");
    if (!p) return fail(PyExc_SystemError, "ObjInt2int: indices need a problem");
    const IndexKind k = indexKind(kind);
    if (zpy_isIntegerObject(obj)) {
        long v = PyLong_AsLong(obj);
        if (v == -1 && PyErr_Occurred()) return -1;
        if (v < INT_MIN || v > INT_MAX) return indexOutOfRange(v);
        *out = static_cast<int>(v);
        return 0;
    }
    if (PyUnicode_Check(obj) || PyBytes_Check(obj)) {
        int idx = -1;
        // A non-zero result is a failed lookup with its error; a name that is merely unknown shows
        // as an index still below 0.
        if (zpy_nameToIndex(p, obj, k.nameType, &idx) != 0) return -1;
        // -1 stands for the objective row in several library functions: an unknown name must
        // not reach them as that.
        if (idx < 0) {
            bool whole = true;
            PyErr_Format(zpy_interf_exc, k.unknown, zpy_lookupText(obj, &whole));
            return -1;
        }
        *out = idx;
        return 0;
    }
    // The exact type is required: an instance of a subclass, or an object of another index kind
    // such as a variable given as a row, is reported as invalid.
    if (Py_TYPE(obj) == k.type) return objectIndex(obj, p, out, kind);
    return invalidObject(k, obj);
}

namespace {

// Converting an element runs the caller's code (__float__, __index__, a generator), which may
// free the problem: a conversion for a problem that it leaves without its solver problem fails
// as a call on a freed problem does, so that no caller goes on to use what was freed.
int stillInitialized(const problem_s *p) {
    // Without a problem there is nothing to check, and the result is 0.
    return p && !p->prob ? checkProblemIsInitialized(p) : 0;
}

int convertObject(const problem_s *p, int64_t *count, PyObject *obj, void **array,
                  type_pyobj kind);

}  // namespace

// Converts a Python container to a newly allocated array that the caller releases with
// conv_freeArray. A negative *count asks for the length, any other demands it.
int conv_obj2arr(const problem_s *p, int64_t *count, PyObject *obj, void **array,
                 type_pyobj kind) {
    // Noted before any element is converted, so that a problem which had no solver problem to
    // begin with is not refused for it here.
    const bool initialized = p && p->prob;
    int rc = convertObject(p, count, obj, array, kind);
    if (rc == 0 && initialized && stillInitialized(p) != 0) {
        // The conversion itself succeeded, so the finished array has to be released, including any
        // strings it owns.
        conv_freeArray(array, *count, kind);
        return -1;
    }
    return rc;
}

namespace {

int convertObject(const problem_s *p, int64_t *count, PyObject *obj, void **array,
                  type_pyobj kind) {
    *array = nullptr;
    // None is a valid "not given": success with a null array and *count untouched. A caller must
    // look at the array before it relies on the count.
    if (!obj || obj == Py_None) return 0;
    // Keeps the container alive while element conversions run Python code that might drop the last
    // other reference to it.
    nb::object hold = nb::borrow(obj);
    const Shape shape = shapeOf(obj);
    const size_t size = conv_elementSize(kind);
    if (shape == Shape::None || size == 0)
        return fail(zpy_interf_exc, "Invalid sequence of objects");
    if (isIndexKind(kind) && !p)
        return fail(PyExc_SystemError, "conv_obj2arr: indices need a problem");
    if (shape == Shape::Iterator) return convertIterator(p, count, obj, array, kind, size);
    if (shape == Shape::Fast) return convertFast(p, count, obj, array, kind, size);
    const Py_ssize_t len = PySequence_Size(obj);
    if (len < 0) {
        if (!PyErr_Occurred()) PyErr_SetString(zpy_interf_exc, "Invalid sequence of objects");
        return -1;
    }
    // Comparing the reported length first refuses a wrong one before the whole sequence is copied
    // into a list.
    if (*count >= 0 && *count != len) return mismatch(*count, len);
    nb::object fast = nb::steal(PySequence_Fast(obj, "Unable to scan sequence"));
    if (!fast.is_valid()) return -1;
    // convertFast compares the count again with the items actually obtained, which catches a
    // sequence whose iteration yields another number than its length.
    return convertFast(p, count, fast.ptr(), array, kind, size);
}

}  // namespace

// For strings `count` must cover only filled slots, since each pointer below it is freed; for the
// other kinds it is not used. A null array is accepted, and the pointer is cleared so that a
// second call does nothing.
void conv_freeArray(void **array, int64_t count, type_pyobj kind) {
    if (!*array) return;
    if (kind == pyobj_string) {
        char **texts = static_cast<char **>(*array);
        for (int64_t i = 0; i < count; ++i) zpy_free(&texts[i]);
    }
    zo_MemoryAllocator_Free_Untyped(zo_MemoryAllocator_DefaultHeap, array);
    *array = nullptr;
}

// Writes n array elements into the caller's own list in place. With n = 3 a list of 5 loses its
// last two items and has the rest replaced; a list of 1 has its item replaced and two appended. A
// failure part way leaves the items already written.
int conv_arr2obj(const problem_s *p, int64_t n, const void *array, PyObject *list,
                 type_pyobj kind) {
    if (!array || !list || list == Py_None) return 0;
    if (!PyList_Check(list)) return fail(zpy_model_exc, "Unexpected argument to conv_arr2obj");
    nb::object hold = nb::borrow(list);
    const int64_t keep = n > 0 ? n : 0;
    const Py_ssize_t m = PyList_GET_SIZE(list);
    if (keep < m && PyList_SetSlice(list, static_cast<Py_ssize_t>(keep), m, nullptr) != 0)
        return -1;
    for (int64_t i = 0; i < keep; ++i) {
        PyObject *item = makeItem(p, array, i, kind);
        if (!item) {
            if (!PyErr_Occurred())
                PyErr_Format(zpy_interf_exc, "Wrong item returned from API call, type %d",
                             static_cast<int>(kind));
            return -1;
        }
        // Making an item may release the interpreter (a solver read): the list is measured
        // again.
        int rc;
        if (i < PyList_GET_SIZE(list)) {
            // PyList_SetItem takes over the reference even when it fails, while PyList_Append adds
            // its own, so the item is released only in the other branch.
            rc = PyList_SetItem(list, static_cast<Py_ssize_t>(i), item);
        } else {
            rc = PyList_Append(list, item);
            Py_DECREF(item);
        }
        if (rc != 0) return -1;
    }
    return 0;
}

// Maps an index of the solver's joint numbering, rows first and then columns, to the model object.
// With 10 rows and 2 spare rows, columns start at 12: index 12 is variable 0 and index 9 is
// constraint 9.
PyObject *convSeqToRowCol(const problem_s *p, int index) {
    int rows = 0, spare = 0;
    if (CALLLIB(ZLVOgetintattrib, p, ZLVO_ROWS, &rows) != 0 ||
        CALLLIB(ZLVOgetintattrib, p, ZLVO_SPAREROWS, &spare) != 0) {
        setZlvoErrIfNull(reinterpret_cast<const PyObject *>(p), nullptr);
        return nullptr;
    }
    // The sum is taken in 64 bits so that it cannot overflow an int.
    const int64_t firstColumn = static_cast<int64_t>(rows) + spare;
    if (index >= firstColumn) return listItem(p->vars, index - firstColumn);
    return listItem(p->constraints, index);
}

namespace {

// Appends one name and its NUL: "x" and "yy" become the five bytes x, NUL, y, y, NUL. Errors are
// thrown, and conv_names2arr turns them back into a return code.
void appendName(std::vector<char> &buffer, PyObject *name) {
    Py_ssize_t len = 0;
    const char *text = PyUnicode_AsUTF8AndSize(name, &len);
    if (!text) throw nb::python_error();
    // The names lie back to back, each ended by its NUL: one inside a name would shift every
    // later name.
    if (std::memchr(text, '\0', static_cast<size_t>(len)))
        zpy::raise(zpy_interf_exc, "Value contains a NUL character");
    buffer.insert(buffer.end(), text, text + len);
    buffer.push_back('\0');
}

// Does not return: callers go on after it without a check of their own.
void tooFewNames(int64_t count, int64_t found) {
    PyErr_Format(zpy_interf_exc, "Expected %lld strings but found %lld",
                 static_cast<long long>(count), static_cast<long long>(found));
    throw nb::python_error();
}

void namesFromFast(std::vector<char> &buffer, PyObject *seq, int64_t count) {
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(seq);
    // Only too few names are an error. When there are more than `count`, the loop stores the extra
    // ones too, behind those asked for.
    if (n < count) tooFewNames(count, n);
    // The names are there: room for short ones is in proportion to them.
    buffer.reserve(static_cast<size_t>(n) * 9);
    for (Py_ssize_t i = 0; i < n; ++i) {
        nb::object item = nb::steal(fetchItem(seq, i));
        if (!item.is_valid()) throw nb::python_error();
        appendName(buffer, item.ptr());
    }
}

// Takes just `count` items and leaves the rest unread, so an endless generator works here, unlike
// in convertIterator.
void namesFromIterator(std::vector<char> &buffer, PyObject *obj, int64_t count) {
    nb::object it = nb::steal(PyObject_GetIter(obj));
    if (!it.is_valid()) throw nb::python_error();
    for (int64_t i = 0; i < count; ++i) {
        nb::object item = nb::steal(PyIter_Next(it.ptr()));
        if (!item.is_valid()) {
            if (PyErr_Occurred()) throw nb::python_error();
            // The iterator ended early, and i is the number of names it gave: two names for a
            // count of 3 are reported as expected 3, found 2.
            tooFewNames(count, i);
        }
        appendName(buffer, item.ptr());
    }
}

}  // namespace

// Packs names into one buffer for the solver. On each failure the buffer is left empty, so a
// caller cannot pass on a partial set of names.
int conv_names2arr(const problem_s *p, PyObject *names, int64_t count, std::vector<char> &buffer) {
    buffer.clear();
    const bool initialized = p && p->prob;
    // With no names wanted, the argument is not looked at, so None or an unsuitable object is
    // accepted.
    if (count == 0) return 0;
    if (count < 0) {
        PyErr_Format(zpy_interf_exc, "Invalid number of strings: %lld",
                     static_cast<long long>(count));
        return -1;
    }
    if (!names || names == Py_None) return fail(zpy_interf_exc, "Invalid sequence of strings");
    const Shape shape = shapeOf(names);
    if (shape == Shape::None) return fail(zpy_interf_exc, "Invalid sequence of strings");
    nb::object hold = nb::borrow(names);
    try {
        // Nothing is reserved for the count the caller claims: the buffer grows with the names
        // actually given, so a count far beyond them costs nothing before it is refused.
        if (shape == Shape::Iterator) {
            namesFromIterator(buffer, names, count);
        } else if (shape == Shape::Fast) {
            namesFromFast(buffer, names, count);
        } else {
            const Py_ssize_t len = PySequence_Size(names);
            if (len < 0) {
                if (!PyErr_Occurred()) zpy::raise(zpy_interf_exc, "Invalid sequence of strings");
                throw nb::python_error();
            }
            if (len < count) tooFewNames(count, len);
            nb::object fast = nb::steal(PySequence_Fast(names, "Unable to scan sequence"));
            if (!fast.is_valid()) throw nb::python_error();
            namesFromFast(buffer, fast.ptr(), count);
        }
    } catch (nb::python_error &e) {
        buffer.clear();
        // Hands the thrown error back to the interpreter as the pending one, so no C++ exception
        // for it leaves this function.
        e.restore();
        return -1;
    } catch (std::bad_alloc &) {
        buffer.clear();
        PyErr_NoMemory();
        return -1;
    } catch (std::length_error &) {
        // The vector throws this when asked for more than its maximum size; to the caller that is
        // memory running out as well.
        buffer.clear();
        PyErr_NoMemory();
        return -1;
    }
    // Reading the names may have run a generator that freed the problem, so the same check as in
    // conv_obj2arr follows.
    if (initialized && stillInitialized(p) != 0) {
        buffer.clear();
        return -1;
    }
    return 0;
}

// Leaves *out untouched when the value does not fit an int.
int conv_longToInt(long value, int *out) {
    if (value < INT_MIN || value > INT_MAX) return indexOutOfRange(value);
    *out = static_cast<int>(value);
    return 0;
}
