// Bodies of the deprecated lower-case methods of legacy/tables/names.py. The two-call getters
// never read more than the first call allocated: the thread state is released during each call,
// so the second call's counts are bounded by the arrays the first one sized.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "frame/array_frame.h"
#include "frame/legacy.h"
#include "legacy/fetch.h"
#include "legacy/generated_legacy_names.h"
#include "problem/convert.h"
#include "problem/gateway.h"
#include "problem/problem.h"
#include "runtime/env.h"

namespace {

// Range defaults of getnamelist: an argument left at its sentinel takes the whole name space.
constexpr int kAllFirst = -2147483647, kAllLast = 2147483647;


// The throwing form of ObjInt2int: a failed conversion leaves through raisePending, so a caller
// never receives the initial -1 as an index.
int indexOf(const problem_s *p, PyObject *obj, type_pyobj kind) {
    int index = -1;
    if (ObjInt2int(obj, p, &index, kind) != 0) zpy::raisePending();
    return index;
}

}  // namespace

// The names arrive as one block of NUL-terminated strings. One call measures the block, a second
// fills it, and the loop cuts it into Python strings. Any sign that the block differs from what
// was measured raises an error instead of returning a partial list.
PyObject *legacy_getnamelist(problem_s *p, int type, int first, int last) {
    using zpy_legacy::kNameCounts;
    // Must come before the lookup, since type - 1 indexes kNameCounts.
    if (type < 1 || type > zpy_legacy::kNameSpaces)
        zpy::raiseInterfaceError("Argument type must be a value from the zelvo.Namespaces enum");
    const int64_t items = zpy::readIntAttrib(p, kNameCounts[type - 1]);
    if (first == kAllFirst) first = 0;
    // With 10 items the default last becomes 9. With none it becomes -1, which the range test
    // below refuses because first is then greater than last.
    if (last == kAllLast) last = static_cast<int>(std::min<int64_t>(items - 1, INT32_MAX));
    // Gives an empty name space with an explicit last its own message, ahead of the general range
    // error.
    if (items == 0 && last >= 0) zpy::raiseInterfaceError("No names for type chosen");
    if (first < 0 || last >= items || first > last)
        zpy::raiseInterfaceError(
            "Arguments first and last must be such that 0 <= first <= last and both must be "
            "within the number of rows, columns, or sets");
    // The tests above ensure at least one name, and the 64-bit sum cannot wrap.
    const int64_t names = int64_t{last} - first + 1;
    int bytes = 0;
    // With a null buffer and sizes of 0 the library writes no names and only stores the bytes they
    // need.
    zpy::callOrRaise(ZLVOgetnamelist_witharraysizes, "ZLVOgetnamelist_witharraysizes", p, type,
                     nullptr, int64_t{0}, int64_t{0}, 0, &bytes, first, last);
    if (bytes < 0) zpy::raiseInterfaceError("Could not read the names of the range");
    // One byte more than the names need: the last one stays NUL, so every walk ends inside.
    LegacyArray<char> buffer(pyobj_char);
    if (buffer.allocate(int64_t{bytes} + 1) != 0) zpy::raisePending();
    if (!buffer.get())
        zpy::raiseInterfaceError("Could not allocate enough memory for reading all names; "
                                 "please try with a smaller range");
    int written = 0;
    // The library is told of bytes, not of the extra one, so the final NUL cannot be overwritten.
    zpy::callOrRaise(ZLVOgetnamelist_witharraysizes, "ZLVOgetnamelist_witharraysizes", p, type,
                     buffer.get(), int64_t{bytes}, names, bytes, &written, first, last);
    // The names can change between the two calls, and a block of another length no longer matches
    // the buffer.
    if (written != bytes)
        zpy::raiseInterfaceError("The names changed while they were read; please try again");
    PyObject *list = PyList_New(0);
    if (!list) zpy::raisePending();
    const char *at = buffer.get();
    // Marks the end of the names themselves and leaves out the extra byte, so that byte is never
    // taken for the end of a name.
    const char *end = at + bytes;
    // For the names x and yz, bytes is 5: the first NUL is found at offset 1, the second at 4, and
    // the walk ends at offset 5, which equals end.
    for (int64_t k = 0; k < names; ++k) {
        // The search is limited to the bytes left. Once at has reached end there is nothing to
        // search, and a name still expected counts as missing.
        const char *nul = at < end ? static_cast<const char *>(
                                         std::memchr(at, '\0', static_cast<size_t>(end - at)))
                                   : nullptr;
        if (!nul) {
            // The list is a plain reference that no destructor releases, so it must be dropped
            // before each throw.
            Py_DECREF(list);
            zpy::raiseInterfaceError("The names changed while they were read; please try again");
        }
        // The length is passed explicitly, and an empty name gives an empty string. Bytes that are
        // not valid UTF-8 raise the decoding error.
        PyObject *name = PyUnicode_DecodeUTF8(at, nul - at, "strict");
        if (!name || PyList_Append(list, name) != 0) {
            Py_XDECREF(name);
            Py_DECREF(list);
            zpy::raisePending();
        }
        // PyList_Append took a reference of its own, so the one from decoding is given up here.
        Py_DECREF(name);
        at = nul + 1;
    }
    return list;
}

// The first call gets only the numbers of entities and sets, which size the arrays for the second.
// Each output list is optional on its own: its array is allocated according to whether the list
// was given.
PyObject *legacy_getmipentities(problem_s *p, PyObject *coltype, PyObject *colind,
                                PyObject *limit, PyObject *settype, PyObject *start,
                                PyObject *setcols, PyObject *refval) {
    int entities = 0, sets = 0;
    zpy::callOrRaise(ZLVOgetmipentities64_witharraysizes, "ZLVOgetmipentities64_witharraysizes",
                     p, &entities, &sets, nullptr, int64_t{0}, nullptr, int64_t{0}, nullptr,
                     int64_t{0}, nullptr, int64_t{0}, nullptr, int64_t{0}, nullptr, int64_t{0},
                     nullptr, int64_t{0});
    // With neither entities nor sets the lists are left as the caller passed them.
    if (entities <= 0 && sets <= 0) Py_RETURN_NONE;
    // The sizing call reports how many sets there are but not their members, so that total is read
    // from an attribute.
    const int64_t members = sets > 0 ? zpy::readIntAttrib(p, ZLVO_SETMEMBERS) : 0;
    const int64_t ne = std::max(entities, 0), ns = std::max(sets, 0);
    LegacyArray<char> vcoltype(pyobj_char), vsettype(pyobj_char);
    LegacyArray<int> vcolind(pyobj_int), vsetcols(pyobj_col);
    LegacyArray<double> vlimit(pyobj_double), vrefval(pyobj_double);
    LegacyArray<int64_t> vstart(pyobj_int64);
    zpy::allocateFor(vcoltype, coltype, ne);
    zpy::allocateFor(vcolind, colind, ne);
    zpy::allocateFor(vlimit, limit, ne);
    zpy::allocateFor(vsettype, settype, ns);
    // A set reaches from its start to the next, so ns sets need ns + 1 starts; without sets there
    // is not even the closing one.
    zpy::allocateFor(vstart, start, ns > 0 ? ns + 1 : 0);
    zpy::allocateFor(vsetcols, setcols, members);
    zpy::allocateFor(vrefval, refval, members);
    int e2 = 0, s2 = 0;
    // Each pointer travels with its array's own size, so the library knows the room of each array
    // separately.
    zpy::callOrRaise(ZLVOgetmipentities64_witharraysizes, "ZLVOgetmipentities64_witharraysizes",
                     p, &e2, &s2, vcoltype.get(), vcoltype.size(), vcolind.get(), vcolind.size(),
                     vlimit.get(), vlimit.size(), vsettype.get(), vsettype.size(), vstart.get(),
                     vstart.size(), vsetcols.get(), vsetcols.size(), vrefval.get(),
                     vrefval.size());
    // The counts of the second call may differ from the first, so they are held within what was
    // allocated: 7 reported for room 5 gives 5, and a negative count gives 0.
    const int64_t e = std::clamp<int64_t>(e2, 0, ne), s = std::clamp<int64_t>(s2, 0, ns);
    if (e > 0) {
        zpy::refill(p, coltype, e, vcoltype.get(), pyobj_char);
        zpy::refill(p, colind, e, vcolind.get(), pyobj_int);
        zpy::refill(p, limit, e, vlimit.get(), pyobj_double);
    }
    // Entities and sets are handled apart, so a problem with only one kind leaves the lists of the
    // other untouched.
    if (s > 0) {
        zpy::refill(p, settype, s, vsettype.get(), pyobj_char);
        // Stays inside the array, because s is at most ns and ns + 1 starts were allocated.
        zpy::refill(p, start, s + 1, vstart.get(), pyobj_int64);
        zpy::refill(p, setcols, members, vsetcols.get(), pyobj_col);
        zpy::refill(p, refval, members, vrefval.get(), pyobj_double);
    }
    Py_RETURN_NONE;
}

// Entry k of both lists describes row first + k. A call with null arrays lets the library refuse a
// bad range before memory is taken for it.
PyObject *legacy_getindicators(problem_s *p, PyObject *colind, PyObject *complement,
                               PyObject *first, PyObject *last) {
    const int f = indexOf(p, first, pyobj_row), l = indexOf(p, last, pyobj_row);
    // Both ends are included: rows 2 to 4 give 3 entries. An end before the start returns None
    // without calling the library.
    const int64_t count = int64_t{l} - f + 1;
    if (count < 1) Py_RETURN_NONE;
    // The library checks the range against the rows before anything is sized by it.
    zpy::callOrRaise(ZLVOgetindicators_witharraysizes, "ZLVOgetindicators_witharraysizes", p,
                     static_cast<int *>(nullptr), int64_t{0}, static_cast<int *>(nullptr),
                     int64_t{0}, f, l);
    LegacyArray<int> columns(pyobj_col), complements(pyobj_int);
    zpy::allocateFor(columns, colind, count);
    zpy::allocateFor(complements, complement, count);
    // A row that is no indicator keeps -1: no column.
    if (columns.get()) std::fill(columns.get(), columns.get() + count, -1);
    // Sizes come from the arrays themselves, so they agree with the pointers also when a list was
    // not asked for.
    zpy::callOrRaise(ZLVOgetindicators_witharraysizes, "ZLVOgetindicators_witharraysizes", p,
                     columns.get(), columns.size(), complements.get(), complements.size(), f, l);
    zpy::refill(p, colind, columns, pyobj_col);
    zpy::refill(p, complement, complements, pyobj_int);
    Py_RETURN_NONE;
}

// Asks for the number of directives, allocates five parallel arrays of that length and fetches
// them, so entry k of each list belongs to the same column.
PyObject *legacy_getdirs(problem_s *p, PyObject *indices, PyObject *prios, PyObject *branchdirs,
                         PyObject *uppseudo, PyObject *downpseudo) {
    int count = 0;
    zpy::callOrRaise(ZLVOgetdirs_witharraysizes, "ZLVOgetdirs_witharraysizes", p, &count,
                     nullptr, int64_t{0}, nullptr, int64_t{0}, nullptr, int64_t{0}, nullptr,
                     int64_t{0}, nullptr, int64_t{0});
    // Returns before the lists are examined, so a problem without directives accepts None for any
    // of them.
    if (count <= 0) Py_RETURN_NONE;
    for (PyObject *list : {indices, prios, branchdirs, uppseudo, downpseudo})
        if (zpy::isNone(list))
            zpy::raiseInterfaceError("Must provide arguments (as lists) to getdirs");
    LegacyArray<int> vindices(pyobj_col), vprios(pyobj_int);
    LegacyArray<char> vdirs(pyobj_char);
    LegacyArray<double> vup(pyobj_double), vdown(pyobj_double);
    zpy::allocateFor(vindices, indices, count);
    zpy::allocateFor(vprios, prios, count);
    zpy::allocateFor(vdirs, branchdirs, count);
    zpy::allocateFor(vup, uppseudo, count);
    zpy::allocateFor(vdown, downpseudo, count);
    int again = 0;
    zpy::callOrRaise(ZLVOgetdirs_witharraysizes, "ZLVOgetdirs_witharraysizes", p, &again,
                     vindices.get(), vindices.size(), vprios.get(), vprios.size(), vdirs.get(),
                     vdirs.size(), vup.get(), vup.size(), vdown.get(), vdown.size());
    // If directives were added between the calls, only the first count fit; if some were removed,
    // the unwritten tail must not be handed back.
    const int64_t n = std::clamp<int64_t>(again, 0, count);
    zpy::refill(p, indices, n, vindices.get(), pyobj_col);
    zpy::refill(p, prios, n, vprios.get(), pyobj_int);
    zpy::refill(p, branchdirs, n, vdirs.get(), pyobj_char);
    zpy::refill(p, uppseudo, n, vup.get(), pyobj_double);
    zpy::refill(p, downpseudo, n, vdown.get(), pyobj_double);
    Py_RETURN_NONE;
}

PyObject *legacy_getpivotorder(problem_s *p, PyObject *pivotorder) {
    LegacyArray<int> order(pyobj_int);
    // The array gets one entry per row of the problem, and its size is passed to the library with
    // it.
    if (order.allocate(zpy::readIntAttrib(p, ZLVO_ROWS)) != 0) zpy::raisePending();
    zpy::callOrRaise(ZLVOgetpivotorder_witharraysizes, "ZLVOgetpivotorder_witharraysizes", p,
                     order.get(), order.size());
    // A basic variable may be a row or a column, so the numbers are converted with the kind that
    // covers both.
    zpy::refill(p, pivotorder, order, pyobj_rowcol);
    Py_RETURN_NONE;
}

// Tries the entering variable as a row and then as a column, makes one library call, fills the two
// lists and returns the objective value with the number of candidates.
PyObject *legacy_getpivots(problem_s *p, PyObject *enter, PyObject *outlist, PyObject *x,
                           int maxpivots) {
    // The library numbers rows, then spare rows, then columns (the pivot numbering).
    const int64_t rows = zpy::readIntAttrib(p, ZLVO_ROWS) + zpy::readIntAttrib(p, ZLVO_SPAREROWS);
    // Covers the whole pivot numbering: 3 rows, 1 spare row and 5 columns give rows = 4 and total
    // = 9, the length of the value array.
    const int64_t total = rows + zpy::readIntAttrib(p, ZLVO_COLS);
    if (maxpivots < 0) zpy::raiseInterfaceError("Argument maxpivots must not be negative");
    // The candidates leave the basis, which holds one variable per row: a capacity beyond the
    // rows is never used, and nothing is allocated for it.
    const int cap = static_cast<int>(std::min<int64_t>(maxpivots, rows));
    LegacyArray<int> out(pyobj_int);
    LegacyArray<double> values(pyobj_double);
    zpy::allocateFor(out, outlist, cap);
    // Unlike the leaving candidates, the values are not limited by maxpivots; there is one for
    // each pivot number.
    zpy::allocateFor(values, x, total);
    // The entering variable is a row (an int stands for its pivot number as it is) or, failing
    // that, a column, which is numbered after the rows.
    int in = -1;
    // The error of the failed row attempt must be cleared before the column attempt; if that fails
    // too, its error is the one the caller sees. With rows = 4, column 2 becomes pivot number 6.
    if (ObjInt2int(enter, p, &in, pyobj_row) != 0) {
        PyErr_Clear();
        in = zpy::int32Arg(indexOf(p, enter, pyobj_col) + rows);
    }
    double objval = 0.0;
    int candidates = 0;
    // The last argument limits the candidates to cap, the length outlist's array was allocated
    // for.
    zpy::callOrRaise(ZLVOgetpivots_witharraysizes, "ZLVOgetpivots_witharraysizes", p, in,
                     out.get(), out.size(), values.get(), values.size(), &objval, &candidates,
                     cap);
    // Only the entries the library wrote: the candidates, as far as the list has room; each is
    // the constraint or variable of its pivot number.
    zpy::refill(p, outlist, std::clamp<int64_t>(candidates, 0, out.size()), out.get(),
                pyobj_rowcol);
    zpy::refill(p, x, values, pyobj_double);
    zpy::ResultTuple result(2);
    result.set(0, PyFloat_FromDouble(objval));
    // This is the library's own count, not bounded by maxpivots, so it can be larger than the
    // number of entries placed in outlist.
    result.set(1, PyLong_FromLong(candidates));
    return result.release();
}
