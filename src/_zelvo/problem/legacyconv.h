// Element conversion of the deprecated lower-case interface: Python sequences into native
// arrays on the default heap, native arrays back into the caller's Python lists, and single
// indices from ints, names and model objects. Every routine runs with the interpreter lock
// held and returns 0 (or a new reference), or -1 (or null) with a Python exception set.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "problem/problem.h"
#include "runtime/env.h"
#include "runtime/heap.h"
#include "runtime/zelvo.h"

// Element kinds (values fixed).
enum type_pyobj {
    pyobj_row = 0,      // int32 row index: int, NumPy integer, row name, zelvo.constraint
    pyobj_col = 1,      // int32 column index: int, NumPy integer, column name, zelvo.var
    pyobj_sos = 2,      // int32 set index: int, NumPy integer, set name, zelvo.sos
    pyobj_int = 3,      // int32: int or NumPy integer within 32 bits
    pyobj_int64 = 4,    // int64: int or NumPy integer
    pyobj_double = 5,   // double: anything float() converts
    pyobj_char = 6,     // one byte: str of one ASCII character
    pyobj_charint = 7,  // one byte holding -128 .. 127: an int in; a decimal str out
    pyobj_string = 8,   // char*: a heap copy of a str or bytes (NUL-terminated)
    pyobj_cut = 9,      // PoolCut*: zelvo.poolcut
    pyobj_object = 10,  // ZLVOobject_s*: zelvo.zlvoobject
    pyobj_rowcol = 11,  // int32 in the pivot numbering (output only): constraint, var or -1
};

// Bytes of one native element of `kind`; 0 for a kind that has no input form (11 and above).
size_t conv_elementSize(type_pyobj kind);

// Converts `obj` (null or None: no array, *count untouched) into a new default-heap array of
// `kind` (0 .. 10) in *array (null on failure and for an empty iterator). *count is the length
// the call expects: when it is 0 or more the argument must have exactly that many elements,
// when negative it receives the element count. Accepts a list, a tuple, an iterator or any other
// sequence (a NumPy array included). p is needed for kinds 0 .. 2 only (null allowed otherwise).
// Errors (InterfaceError unless stated):
//   "Invalid sequence of objects"                              not a container, or kind >= 11
//   "Mismatched lengths in arguments: expected %d, found %d"   length differs from *count
//   "Sequence changed size during conversion"                  an element's conversion
//                                                              shortened or grew the list
//   TypeError "Unable to scan sequence"                        a sequence that cannot be iterated
//   elements: as ObjInt2int (kinds 0-2); "Value is not an integer" (3, 4: not an int or NumPy
//   signed integer scalar); "Index out of range: %ld" (3: outside 32 bits, 7: outside -128 ..
//   127); the interpreter's OverflowError (beyond 64 bits) and float() errors (5); TypeError
//   for a non-str and "Value is not a single character" (6); "Value contains a NUL character"
//   (8); "Value is not a poolcut object" (9); "Value is not a zlvoobject object" (10);
//   MemoryError when the array cannot be allocated.
// After a failure nothing stays allocated; *count may hold the length of a sized argument.
// The caller releases a successful array with conv_freeArray (kind 8 owns one block per text).
int conv_obj2arr(const problem_s *p, int64_t *count, PyObject *obj, void **array,
                 type_pyobj kind);

// Typed form: T must be the kind's native element (int, int64_t, double, char, char*, PoolCut*,
// ZLVOobject_s*); a mismatch of sizes raises SystemError.
template <typename T>
inline int conv_obj2arr(const problem_s *p, int64_t *count, PyObject *obj, T **array,
                        type_pyobj kind) {
    *array = nullptr;
    if (conv_elementSize(kind) != 0 && conv_elementSize(kind) != sizeof(T)) {
        PyErr_SetString(PyExc_SystemError, "conv_obj2arr: element type does not fit the kind");
        return -1;
    }
    void *raw = nullptr;
    int rc = conv_obj2arr(p, count, obj, &raw, kind);
    *array = static_cast<T *>(raw);
    return rc;
}

// Releases an array of conv_obj2arr (null allowed) and nulls the pointer; for kind 8 the first
// `count` texts as well.
void conv_freeArray(void **array, int64_t count, type_pyobj kind);
template <typename T>
inline void conv_freeArray(T **array, int64_t count, type_pyobj kind) {
    void *raw = *array;
    conv_freeArray(&raw, count, kind);
    *array = nullptr;
}

// Owner of one converted array: freed (texts included) when it goes out of scope.
template <typename T>
class LegacyArray {
  public:
    explicit LegacyArray(type_pyobj kind) : kind_(kind) {}
    ~LegacyArray() { conv_freeArray(&data_, count_, kind_); }
    LegacyArray(const LegacyArray &) = delete;
    LegacyArray &operator=(const LegacyArray &) = delete;
    // conv_obj2arr into this holder (a previous array is released first).
    int convert(const problem_s *p, int64_t *count, PyObject *obj) {
        conv_freeArray(&data_, count_, kind_);
        count_ = 0;
        int rc = conv_obj2arr(p, count, obj, &data_, kind_);
        if (rc == 0 && data_) count_ = *count;
        return rc;
    }
    // An output array of n zeroed elements; -1 with MemoryError (or InterfaceError "Invalid
    // array length %lld" for a negative n).
    int allocate(int64_t n);
    T *get() const { return data_; }
    int64_t size() const { return count_; }

  private:
    type_pyobj kind_;
    T *data_ = nullptr;
    int64_t count_ = 0;
};

// Refills the caller's list `list` (null or None: nothing happens; not a list: ModelError
// "Unexpected argument to conv_arr2obj") with the n elements of `array` (null: nothing
// happens): the list keeps its identity and ends exactly n items long. Elements by kind:
// 0 None (negative), a plain int (beyond the problem's constraints) or the constraint; 1 None
// (negative) or the variable (IndexError beyond the list); 3, 4 int; 5 float; 6 one-character
// str (OverflowError for a byte of 128 or more); 7 the decimal str of the byte; 8 str (strict
// UTF-8); 9 zelvo.poolcut; 10 zelvo.zlvoobject; 11 the int -1 (negative) or convSeqToRowCol.
// Kind 2, or an element that cannot be made without an error of its own: InterfaceError
// "Wrong item returned from API call, type %d". Items replaced before a failure stay replaced.
int conv_arr2obj(const problem_s *p, int64_t n, const void *array, PyObject *list,
                 type_pyobj kind);

// One row (kind 0), column (1) or set (2) index of `p` (or of the problem a callback view
// stands for) from:
//   an int or NumPy signed integer scalar: its value (negative values pass);
//       InterfaceError "Index out of range: %ld" outside 32 bits;
//   a str or bytes: the index of that name; InterfaceError "Unknown row name %s",
//       "Unknown column name %s" or "Unknown set name %s" when no such name exists; the
//       solver's error when the lookup fails;
//   a zelvo.constraint (kind 0), zelvo.var (1), zelvo.sos (2): its index; ModelError
//       "Variable has been deleted from the problem", "Variable is from a different problem",
//       "Variable is not initialized", "Variable does not belong to this problem" and the
//       "Constraint ..." and "SOS ..." forms ("Constraint does not belong to any problem" for
//       a constraint never added);
//   anything else: ModelError "Invalid constraint object %S", "Invalid variable object %S" or
//       "Invalid SOS object %S" (the object's str, or "<object>" when it has none).
int ObjInt2int(PyObject *obj, const problem_s *p, int *out, type_pyobj kind);

// The model object of `index` in the pivot numbering (rows, then spare rows, then columns):
// a new reference to the constraint or variable; null with IndexError when the position lies
// outside the problem's lists, or with the solver's error when the counts cannot be read.
PyObject *convSeqToRowCol(const problem_s *p, int index);

// The first names of `names` for the solver's name functions: each as UTF-8 followed by one
// NUL, back to back, in `buffer` (emptied first). count 0: nothing is read. Lists, tuples and
// other sequences give all their names (at least count); iterators exactly count. Errors
// (InterfaceError unless stated): "Invalid sequence of strings" (None, not a container),
// "Invalid number of strings: %lld" (negative count), "Expected %d strings but found %d",
// "Value contains a NUL character", "Out of memory"; TypeError for a non-str name;
// "Sequence changed size during conversion" as conv_obj2arr.
int conv_names2arr(const problem_s *p, PyObject *names, int64_t count, std::vector<char> &buffer);

// A 64-bit value ("l" of the parser) for a 32-bit library argument: 0 with *out set, or -1
// with InterfaceError "Index out of range: %ld".
int conv_longToInt(long value, int *out);

template <typename T>
int LegacyArray<T>::allocate(int64_t n) {
    conv_freeArray(&data_, count_, kind_);
    count_ = 0;
    if (n < 0) {
        PyErr_Format(zpy_interf_exc, "Invalid array length %lld", static_cast<long long>(n));
        return -1;
    }
    if (n == 0) return 0;
    if (static_cast<uint64_t>(n) > SIZE_MAX / sizeof(T)) {
        PyErr_NoMemory();
        return -1;
    }
    void *raw = nullptr;
    if (zo_MemoryAllocator_Alloc_Untyped(zo_MemoryAllocator_DefaultHeap,
                                         static_cast<size_t>(n) * sizeof(T), &raw) != 0 ||
        !raw) {
        if (!PyErr_Occurred()) PyErr_NoMemory();
        return -1;
    }
    std::memset(raw, 0, static_cast<size_t>(n) * sizeof(T));
    data_ = static_cast<T *>(raw);
    count_ = n;
    return 0;
}
