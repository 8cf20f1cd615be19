// Adding variables: addVariable, addVariables and the column creation they share.
#include <cmath>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "model/model.h"
#include "problem/nlobjective.h"
#include "problem/convert.h"
#include "problem/gateway.h"
#include "problem/unlinked.h"
#include "runtime/env.h"
#include "runtime/errors.h"
#include "runtime/numpy.h"

namespace nb = nanobind;

namespace {


// Columns changed per library call when a change applies to every new column.
constexpr int kSlice = 1 << 14;

// Codes 0 to 5 index the table, so 1 gives 'B' and 5 gives 'P'. Any other code falls back to 'C'
// instead of reading outside the array.
char vartypeToColtype(int vartype) {
    static const char types[] = {'C', 'B', 'I', 'S', 'R', 'P'};
    return (vartype >= 0 && vartype <= 5) ? types[vartype] : 'C';
}

// Takes back n columns that were just added, starting at index `first`, together with their
// entries in the problem's variable list. The pending Python error is set aside first, because the
// calls in between clear errors of their own, and it is put back last. If a warnings filter turns
// the warning into an exception, that exception is replaced by the original error.
void revertColumns(problem_s *p, int first, int n, const char *warning) {
    PyObject *et, *ev, *etb;
    PyErr_Fetch(&et, &ev, &etb);
    std::vector<int> cols(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) cols[static_cast<size_t>(i)] = first + i;
    CALLLIB(ZLVOdelcols, p, n, cols.data());
    PyErr_Clear();
    if (zpy_shrinkList(p->vars, n) != 0) {
        PyErr_Clear();
        PyErr_WarnEx(PyExc_RuntimeWarning, warning, 0);
    }
    PyErr_Restore(et, ev, etb);
}

}  // namespace

// Adds n columns and makes one variable object for each. `out` must have room for n pointers. On
// success each slot owns one new reference, and the problem's list holds another. Once the columns
// exist, a failure deletes them, shortens the list and sets the filled slots back to NULL, so a
// caller has nothing left to release. The result is 0, -1 or the solver's own code.
int create_linked_vars(problem_s *p, PyObject **out, int n, int vartype, double lb, double ub,
                       double threshold) {
    if (n == 0) return 0;
    // New columns go before a nonlinear objective's transfer column.
    NlObjectiveLift lift(p);
    if (!lift.ok()) return -1;
    PyObject *self = reinterpret_cast<PyObject *>(p);
    int64_t first64 = 0;
    int rc = CALLLIB(ZLVOgetintattrib64, p, ZLVO_ORIGINALCOLS, &first64);
    if (rc != 0) return rc;
    // The sum is taken in 64 bits, so it cannot wrap before the test. With 2147483000 columns
    // present and n = 1000 it is 2147484000 and the call is refused. After this test every new
    // index fits in an int.
    if (first64 + n > 2147483647LL) {
        PyErr_SetString(zpy_model_exc,
                        "No memory to create variables. Consider restricting one or more index "
                        "sets/lists/ranges in the index argument");
        return -1;
    }
    int first = static_cast<int>(first64);
    size_t un = static_cast<size_t>(n);
    // The new columns' indices, for the undo.
    std::vector<int> cols;
    // Filled on first use. Only the failure path at the end calls it, so a successful call does
    // not build an array of n indices.
    auto columns = [&]() -> std::vector<int> & {
        if (cols.empty()) {
            cols.resize(un);
            for (int i = 0; i < n; ++i) cols[static_cast<size_t>(i)] = first + i;
        }
        return cols;
    };
    // The columns are made with the default bounds; bounds, type and threshold that differ are
    // then set a slice at a time, so that no array of one value per column is made. A NaN is
    // refused (or, unchecked, kept) by the call that met it before, with the same position:
    // then the lower bounds go with the columns and the slice is all of them.
    const bool nanValue = std::isnan(lb) || std::isnan(ub) || std::isnan(threshold);
    std::vector<double> lbs;
    if (std::isnan(lb)) lbs.assign(un, lb);
    rc = CALLLIB(ZLVOaddcols, p, n, 0, nullptr, nullptr, nullptr, nullptr,
                 lbs.empty() ? nullptr : lbs.data(), nullptr);
    if (rc != 0) {
        setZlvoErrIfNull(self, nullptr);
        return rc;
    }
    // Assigning a fresh vector gives the storage back, whereas clear() would keep the capacity
    // until the function returns.
    lbs = std::vector<double>();
    // The length before any append. The undo compares against it to find how many entries this
    // call really added, which can be fewer than n.
    Py_ssize_t listLen = PyList_GET_SIZE(p->vars);
    const int slice = nanValue ? n : std::min(n, kSlice);
    std::vector<int> sliceCols(static_cast<size_t>(slice));
    // Runs `change` over consecutive blocks of the new columns and stops at the first nonzero
    // result, which it returns. For n = 40000 the blocks hold 16384, 16384 and 7232 columns. The
    // value arrays passed along are made once at full slice length, and the shorter last block
    // uses just their beginning.
    auto inSlices = [&](auto &&change) {
        int r = 0;
        for (int at = 0; r == 0 && at < n; at += slice) {
            const int m = std::min(slice, n - at);
            for (int i = 0; i < m; ++i) sliceCols[static_cast<size_t>(i)] = first + at + i;
            r = change(m, sliceCols.data());
        }
        return r;
    };
    const char coltype = vartypeToColtype(vartype);
    // The type has to be set before the bounds: making a column binary resets its bounds, which
    // would wipe out bounds sent earlier.
    if (coltype != 'C') {
        std::vector<char> types(static_cast<size_t>(slice), coltype);
        rc = inSlices(
            [&](int m, const int *c) { return CALLLIB(ZLVOchgcoltype, p, m, c, types.data()); });
    }
    // A binary column's type sets its bounds to 0 and 1. Lower then upper bounds, in one call.
    const bool setLb = lb != 0.0, setUb = vartype == 1 ? ub != 1.0 : ub < ZLVO_INFINITY;
    if (rc == 0 && (setLb || setUb)) {
        std::vector<int> bc;
        std::vector<char> bt;
        std::vector<double> bv;
        rc = inSlices([&](int m, const int *c) {
            // Each column appears once per bound that changes. For columns 10 to 12 with lb = 2
            // and ub = 9, the indices are 10, 11, 12, 10, 11, 12, the kinds LLLUUU and the values
            // 2, 2, 2, 9, 9, 9. The vectors are emptied and reused, so later slices need no new
            // allocation.
            bc.clear(), bt.clear(), bv.clear();
            if (setLb) bc.insert(bc.end(), c, c + m), bt.insert(bt.end(), m, 'L'),
                bv.insert(bv.end(), m, lb);
            if (setUb) bc.insert(bc.end(), c, c + m), bt.insert(bt.end(), m, 'U'),
                bv.insert(bv.end(), m, ub);
            return CALLLIB(ZLVOchgbounds, p, static_cast<int>(bc.size()), bc.data(), bt.data(),
                           bv.data());
        });
    }
    // Only codes 3 to 5, the types S, R and P, have the threshold sent. For the other types the
    // value is ignored here.
    if (rc == 0 && vartype >= 3 && vartype <= 5) {
        std::vector<double> th(static_cast<size_t>(slice), threshold);
        rc = inSlices(
            [&](int m, const int *c) { return CALLLIB(ZLVOchgglblimit, p, m, c, th.data()); });
    }
    // Each object is written to the problem's list and to the caller's slot while it is fresh
    // in the cache: a million objects lie far apart in memory, and every later visit costs a
    // wait.
    int made = 0;
    for (; rc == 0 && made < n; ++made) {
        PyObject *v = zpy_newLinkedVar(p, first + made);
        if (!v) {
            rc = -1;
            break;
        }
        out[made] = v;
        if (PyList_Append(p->vars, v) != 0) {
            // The slot already owns this object although the append failed, so it is counted
            // before leaving the loop. Otherwise the cleanup below would miss it and leak the
            // reference.
            ++made;
            rc = -1;
            break;
        }
    }
    if (rc != 0) {
        // The error is recorded before the undo and then held aside, since deleting columns and
        // clearing errors would otherwise overwrite the reason for the failure.
        setZlvoErrIfNull(self, nullptr);
        for (int i = 0; i < made; ++i) Py_CLEAR(out[i]);
        PyObject *et, *ev, *etb;
        PyErr_Fetch(&et, &ev, &etb);
        CALLLIB(ZLVOdelcols, p, n, columns().data());
        PyErr_Clear();
        Py_ssize_t now = PyList_GET_SIZE(p->vars);
        if (now > listLen) zpy_shrinkList(p->vars, now - listLen);
        PyErr_Clear();
        PyErr_Restore(et, ev, etb);
        return rc;
    }
    return 0;
}

static PyObject *addLinkedVariable(problem_s *p, PyObject *args, PyObject *kwargs) {
    if (zpy_hasUnlinkedMaps(p)) {
        PyErr_SetString(zpy_model_exc,
                        "Cannot use problem.addVariable to create linked variables: this problem "
                        "already contains unlinked objects");
        return nullptr;
    }
    static char kName[] = "name", kLb[] = "lb", kUb[] = "ub", kTh[] = "threshold",
                kType[] = "vartype";
    char *kwlist[] = {kName, kLb, kUb, kTh, kType, nullptr};
    PyObject *name = Py_None;
    double lb = 0.0, ub = ZLVO_INFINITY, threshold = 1.0;
    int vartype = 0;  // "i": a type beyond int is refused by the converter, never wrapped
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|Odddi", kwlist, &name, &lb, &ub, &threshold,
                                     &vartype))
        return nullptr;
    if (name != Py_None && !PyUnicode_Check(name)) {
        // A variable can arrive here as the first argument when the problem already has linked
        // objects or when keywords are given. It gets a message of its own, because a complaint
        // about the name would mislead the caller.
        bool isVar =
            PyTuple_GET_SIZE(args) > 0 && Py_TYPE(PyTuple_GET_ITEM(args, 0)) == &zelvo_varType;
        PyErr_SetString(zpy_model_exc,
                        isVar ? "Cannot use problem.addVariable to add existing variables to the "
                                "problem"
                              : "Variable name must be a string");
        return nullptr;
    }
    if (name != Py_None && zpy_checkNameText(name, "Variable") != 0) return nullptr;
    // An infinite upper bound, whether defaulted or passed explicitly, becomes 1 for a binary
    // variable. This happens before the bounds are validated, and it also lets create_linked_vars
    // skip the bounds call.
    if (vartype == 1 && ub == ZLVO_INFINITY) ub = 1.0;
    if (validate_var_bounds(static_cast<int>(vartype), &lb, &ub, threshold) != 0) return nullptr;
    PyObject *v = nullptr;
    if (create_linked_vars(p, &v, 1, static_cast<int>(vartype), lb, ub, threshold) != 0) {
        Py_XDECREF(v);
        zlvoapi::raiseSolverError(p);
    }
    // The name can only be set once the column exists, because the call needs its index, which a
    // linked variable keeps in `low`. If naming fails, the error is set first, then this
    // function's reference is dropped and the column is taken back. revertColumns carries the
    // error through.
    if (name != Py_None) {
        int col = static_cast<int>(reinterpret_cast<var_s *>(v)->low);
        const char *text = zpy_nameText(name, "Variable", nullptr);
        if (!text || CALLLIB(ZLVOaddnames, p, 2, text, col, col) != 0) {
            setZlvoErrIfNull(reinterpret_cast<PyObject *>(p), nullptr);
            Py_DECREF(v);
            revertColumns(p, col, 1, "Failed to revert new variable");
            return nullptr;
        }
    }
    return v;
}

PyObject *problem_addVariable(problem_s *p, PyObject *args, PyObject *kwargs) {
    Py_ssize_t nargs = PyTuple_GET_SIZE(args);
    PyObject *first = nargs > 0 ? PyTuple_GET_ITEM(args, 0) : nullptr;
    // Keywords, a string or None as first argument always choose the linked form. Otherwise it is
    // chosen only when the problem has no unlinked objects and either has linked ones or got no
    // argument. So passing a variable to an empty problem goes to addUnlinkedVars, while the same
    // call on a problem with linked objects reaches addLinkedVariable and is refused there.
    bool linked = (kwargs && PyDict_GET_SIZE(kwargs) > 0) ||
                  (first && (PyUnicode_Check(first) || first == Py_None)) ||
                  (!zpy_hasUnlinkedMaps(p) && (hasLinkedObjects(p) || nargs == 0));
    // Existing unlinked variables take the deprecated road.
    if (!linked) return addUnlinkedVars(p, args);
    return addLinkedVariable(p, args, kwargs);
}

namespace {

// Sends column names to the solver in large batches.
class NameAdder {
  public:
    NameAdder(problem_s *p, int first) : p_(p), first_(first) {}
    // Names must be added in column order, because only their count ties them to columns. The size
    // test comes after the append, so a batch can exceed the threshold by part of one name.
    int addName(const std::string &name) {
        buf_.insert(buf_.end(), name.begin(), name.end());
        buf_.push_back('\0');
        ++added_;
        if (buf_.size() >= kThreshold) return flush();
        return 0;
    }
    // Sends the waiting names for the columns after those already named. With first_ = 10 and
    // three names waiting, the range is 10 to 12. Two more names then go to 13 and 14. It must be
    // called once more after the last addName, or the names still in the buffer never reach the
    // solver.
    int flush() {
        if (buf_.empty()) return 0;
        int rc = CALLLIB(ZLVOaddnames, p_, 2, buf_.data(), first_ + sent_, first_ + added_ - 1);
        if (rc != 0) {
            setZlvoErrIfNull(reinterpret_cast<PyObject *>(p_), nullptr);
            return -1;
        }
        sent_ = added_;
        buf_.clear();
        return 0;
    }

  private:
    static constexpr size_t kThreshold = 1048576;
    problem_s *p_;
    int first_;
    int added_ = 0;
    int sent_ = 0;
    std::vector<char> buf_;
};

struct Dimension {
    int kind;  // 0 count, 1 sequence, 2 iterable
    Py_ssize_t size;
    nb::object obj;
    std::vector<nb::object> items;  // elements of a sequence or iterable, in order
    // Runs parallel to `items` and is filled only when the variables are named. A count leaves
    // both empty, since its positions serve as the elements.
    std::vector<std::string> texts;
};

const char *kNoMemory =
    "No memory to create variables. Consider restricting one or more index sets/lists/ranges "
    "in the index argument";

int elementText(PyObject *e, std::string &out) {
    if (zpy_isIntegerObject(e)) {
        long long k = PyLong_AsLongLong(e);
        // -1 is also a valid value, so only a pending error tells a failed conversion from the
        // integer -1.
        if (k == -1 && PyErr_Occurred()) return -1;
        out = std::to_string(k);
        return 0;
    }
    if (PyUnicode_Check(e)) {
        Py_ssize_t len = 0;
        const char *t = zpy_nameText(e, "Variable", &len);
        if (!t) return -1;
        out.assign(t, static_cast<size_t>(len));
        return 0;
    }
    if (PyBytes_Check(e)) {
        const char *t = PyBytes_AS_STRING(e);
        size_t len = static_cast<size_t>(PyBytes_GET_SIZE(e));
        // Names travel in one buffer separated by NUL characters. A NUL inside a name would split
        // it in two and shift the names of the columns after it.
        if (std::memchr(t, '\0', len) != nullptr) {
            PyErr_SetString(zpy_model_exc, "Variable name must not contain a NUL character");
            return -1;
        }
        out.assign(t, len);
        return 0;
    }
    if (isNumericConstant(e)) {
        char buf[64];
        // %g keeps six significant digits, so 2.50 becomes "2.5" and 1234567.0 becomes
        // "1.23457e+06". Two different numbers can therefore give the same text in a name, while
        // their dictionary keys stay distinct.
        std::snprintf(buf, sizeof buf, "%g", PyFloat_AsDouble(e));
        out = buf;
        return 0;
    }
    PyObject *s = PyObject_Str(e);
    const char *t = s ? PyUnicode_AsUTF8(s) : nullptr;
    if (!t) {
        Py_XDECREF(s);
        PyErr_Clear();
        PyErr_SetString(zpy_model_exc, "Element of index tuple cannot be represented");
        return -1;
    }
    // The text belongs to the string object, so it is copied before that object is released.
    out = t;
    Py_DECREF(s);
    return 0;
}

int classify(PyObject *arg, int argno, Dimension &d) {
    d.obj = nb::borrow(arg);
    if (zpy_isIntegerObject(arg)) {
        long long k = PyLong_AsLongLong(arg);
        if (k == -1 && PyErr_Occurred()) return -1;
        if (k < 1) {
            PyErr_SetString(zpy_model_exc,
                            "Invalid index: integer argument must be positive (it "
                            "is equivalent to range(k))");
            return -1;
        }
        if (k > 2147483647LL) {
            PyErr_SetString(zpy_model_exc, kNoMemory);
            return -1;
        }
        d.kind = 0;
        d.size = static_cast<Py_ssize_t>(k);
        return 0;
    }
    // A missing length is not an error yet, so it is cleared and the later branches decide. An
    // iterable needs a length as well: a generator has none, is no sequence either, and ends in
    // the error below. Lists and sets take the iterator branch; the sequence branch is for objects
    // that offer indexing without __iter__.
    Py_ssize_t len = PyObject_Size(arg);
    if (len < 0) PyErr_Clear();
    if (len >= 0 && PyObject_HasAttrString(arg, "__iter__")) {
        d.kind = 2;
        nb::object it = nb::steal(PyObject_GetIter(arg));
        if (!it.is_valid()) return -1;
        while (PyObject *item = PyIter_Next(it.ptr())) d.items.push_back(nb::steal(item));
        // PyIter_Next returns NULL both at the end and on failure, and only the pending error
        // tells them apart.
        if (PyErr_Occurred()) return -1;
    } else if (PySequence_Check(arg)) {
        d.kind = 1;
        len = PySequence_Size(arg);
        if (len < 0) return -1;
        for (Py_ssize_t i = 0; i < len; ++i) {
            PyObject *item = PySequence_GetItem(arg, i);
            if (!item) return -1;
            d.items.push_back(nb::steal(item));
        }
    } else {
        PyErr_SetString(zpy_model_exc,
                        "Invalid index: arguments must be lists, sets, iterable "
                        "objects, or integer numbers");
        return -1;
    }
    // An iterator may yield fewer items than the reported length, which is refused. If it yields
    // more, they are accepted, because the size is taken from the collected items.
    if (static_cast<Py_ssize_t>(d.items.size()) < len) {
        PyErr_SetString(zpy_model_exc, "No object available from iterator");
        return -1;
    }
    d.size = static_cast<Py_ssize_t>(d.items.size());
    // The elements become dictionary keys, and a repeated one would overwrite an earlier variable.
    // Equality is Python's, so [1, 1.0] leaves one element in the set against a size of 2 and is
    // refused. Unhashable elements also fail here, before any column exists. Sets cannot hold
    // repeats and skip the test.
    if (!PyAnySet_Check(arg)) {
        nb::object set = nb::steal(PySet_New(nullptr));
        if (!set.is_valid()) return -1;
        for (auto &item : d.items)
            if (PySet_Add(set.ptr(), item.ptr()) != 0) return -1;
        if (PySet_GET_SIZE(set.ptr()) != d.size) {
            PyErr_Format(zpy_model_exc,
                         "Duplicate item in argument %d: each argument must contain unique "
                         "elements",
                         argno);
            return -1;
        }
    }
    if (d.size == 0) {
        PyErr_SetString(zpy_model_exc, "Invalid index: empty dimension in creation of variables");
        return -1;
    }
    return 0;
}

// Unlinked variables of the deprecated module function `vars`: consecutive serials, the common
// bounds, threshold and type kept as the unlinked setters encode them.
int createUnlinkedVars(PyObject **slots, int n, int vartype, double lb, double ub,
                       double threshold) {
    for (int k = 0; k < n; ++k) {
        PyObject *o = var_new(&zelvo_varType, nullptr, nullptr);
        if (!o) {
            for (int j = 0; j < k; ++j) Py_CLEAR(slots[j]);
            return -1;
        }
        var_s *v = reinterpret_cast<var_s *>(o);
        // The serial is split over two fields, the low 32 bits in `low` and the next 16 in `high`.
        // Serial 4294967301, which is 2^32 + 5, gives low = 5 and high = 1.
        uint64_t serial = zpr_py_env.nextVarSerial++;
        v->low = static_cast<uint32_t>(serial);
        v->high = static_cast<uint16_t>(serial >> 32);
        set_var_lbound_unlinked(v, lb);
        set_var_ubound_unlinked(v, ub);
        set_var_thold_unlinked(v, threshold);
        set_var_type_unlinked(v, vartype);
        slots[k] = o;
    }
    return 0;
}

// With a problem the variables become its columns; without one (the deprecated module function
// `vars`) they are unlinked.
PyObject *add_variables_common(PyObject *args, PyObject *kwargs, problem_s *p) {
    PyObject *arrayType = zpy_getZelvoArrayType();
    if (!arrayType) return nullptr;
    static char kName[] = "name", kLb[] = "lb", kUb[] = "ub", kTh[] = "threshold",
                kType[] = "vartype";
    char *kwlist[] = {kName, kLb, kUb, kTh, kType, nullptr};
    PyObject *nameObj = nullptr;
    double lb = 0.0, ub = ZLVO_INFINITY, threshold = 1.0;
    int vartype = 0;  // "i": a type beyond int is refused by the converter, never wrapped
    nb::object empty = nb::steal(PyTuple_New(0));
    if (!empty.is_valid()) return nullptr;
    // The positional arguments are the index dimensions, so the parser gets an empty tuple in
    // their place and the options can be given by keyword only.
    if (!PyArg_ParseTupleAndKeywords(empty.ptr(), kwargs, "|$Odddi", kwlist, &nameObj, &lb, &ub,
                                     &threshold, &vartype))
        return nullptr;
    if (vartype == 1 && ub == ZLVO_INFINITY) ub = 1.0;
    if (validate_var_bounds(static_cast<int>(vartype), &lb, &ub, threshold) != 0) return nullptr;
    // Leaving the name out gives the prefix "x", while None or an empty string makes the variables
    // unnamed. That is why nameObj starts as NULL and not as None.
    std::string prefix = "x";
    bool named = true;
    if (nameObj && nameObj != Py_None) {
        if (!PyUnicode_Check(nameObj)) {
            PyErr_SetString(zpy_model_exc, "Variable name must be a string");
            return nullptr;
        }
        Py_ssize_t len = 0;
        const char *text = zpy_nameText(nameObj, "Variable", &len);
        if (!text) return nullptr;
        prefix.assign(text, static_cast<size_t>(len));
        named = !prefix.empty();
    } else if (nameObj == Py_None) {
        named = false;
    }
    Py_ssize_t ndim = PyTuple_GET_SIZE(args);
    std::vector<Dimension> dims(static_cast<size_t>(ndim));
    bool allCounts = true;
    long long n = 1;
    for (Py_ssize_t i = 0; i < ndim; ++i) {
        if (classify(PyTuple_GET_ITEM(args, i), static_cast<int>(i + 1), dims[i]) != 0)
            return nullptr;
        allCounts = allCounts && dims[i].kind == 0;
        // Testing after each factor keeps the product well inside 64 bits, since n is at most
        // 2147483647 before the next multiplication. Two counts of 50000 give 2500000000 and are
        // refused.
        n *= dims[i].size;
        if (n > 2147483647LL) {
            PyErr_SetString(zpy_model_exc, kNoMemory);
            return nullptr;
        }
    }
    if (named) {
        // Every index text and the longest generated name are checked before any column exists.
        size_t longest = prefix.size() + 2 + static_cast<size_t>(ndim > 0 ? ndim - 1 : 0);
        for (Dimension &dim : dims) {
            size_t widest = 0;
            if (dim.kind == 0) {
                widest = std::to_string(dim.size - 1).size();
            } else {
                dim.texts.resize(dim.items.size());
                for (size_t i = 0; i < dim.items.size(); ++i) {
                    if (elementText(dim.items[i].ptr(), dim.texts[i]) != 0) return nullptr;
                    widest = std::max(widest, dim.texts[i].size());
                }
            }
            longest += widest;
        }
        if (zpy_checkNameLength(longest, "Variable") != 0) return nullptr;
    }
    int64_t first = 0;
    // Read before the columns are made, because afterwards the count would include them. Naming
    // and the undo both start from this index.
    if (p) CALL_OR_RAISE(ZLVOgetintattrib64, p, ZLVO_ORIGINALCOLS, &first);
    int count = static_cast<int>(n);
    nb::object result;
    bool ok = true;
    // An array of counts is made first, its slots unset, so that the variables are written
    // straight into it: it is C-contiguous, in the order of the flat view.
    PyObject **cells = nullptr;
    if (allCounts && ndim > NPY_MAXDIMS) {
        // Beyond NumPy's dimensions: the class's constructor refuses the shape in its own words.
        nb::object shape = nb::steal(PyTuple_New(ndim));
        if (!shape.is_valid()) return nullptr;
        for (Py_ssize_t i = 0; i < ndim; ++i) {
            PyObject *s = PyLong_FromSsize_t(dims[i].size);
            if (!s) return nullptr;
            PyTuple_SET_ITEM(shape.ptr(), i, s);
        }
        nb::object kw = nb::steal(Py_BuildValue("{s:s}", "dtype", "O"));
        nb::object a = nb::steal(kw.is_valid() ? PyTuple_Pack(1, shape.ptr()) : nullptr);
        if (!a.is_valid()) return nullptr;
        nb::object refused = nb::steal(PyObject_Call(arrayType, a.ptr(), kw.ptr()));
        // An error must be pending on return. If the constructor refuses the shape, its own
        // exception stands; if it accepts, one is raised here.
        if (refused.is_valid()) {
            PyErr_Format(PyExc_ValueError, "maximum supported dimension for an ndarray is %d",
                         NPY_MAXDIMS);
        }
        return nullptr;
    }
    if (allCounts) {
        std::vector<npy_intp> shape(static_cast<size_t>(ndim));
        for (Py_ssize_t i = 0; i < ndim; ++i)
            shape[static_cast<size_t>(i)] = static_cast<npy_intp>(dims[i].size);
        PyArray_Descr *descr = PyArray_DescrFromType(NPY_OBJECT);
        if (!descr) return nullptr;
        // Takes the descriptor's reference; the slots of an object array start empty (NULL).
        result = nb::steal(PyArray_NewFromDescr(reinterpret_cast<PyTypeObject *>(arrayType), descr,
                                                static_cast<int>(ndim), shape.data(), nullptr,
                                                nullptr, 0, nullptr));
        if (!result.is_valid()) return nullptr;
        auto *arr = reinterpret_cast<PyArrayObject *>(result.ptr());
        cells = static_cast<PyObject **>(PyArray_DATA(arr));
    }
    // The references have one owner in either case. For an array the cells own them and `slots`
    // stays empty; for a dictionary `slots` owns them until the release after the loop.
    std::vector<PyObject *> slots(cells ? 0 : static_cast<size_t>(count), nullptr);
    PyObject **made = cells ? cells : slots.data();
    if ((p ? create_linked_vars(p, made, count, static_cast<int>(vartype), lb, ub, threshold)
           : createUnlinkedVars(made, count, static_cast<int>(vartype), lb, ub, threshold)) !=
        0) {
        setZlvoErrIfNull(nullptr, nullptr);
        return nullptr;
    }
    if (!allCounts) {
        result = nb::steal(PyDict_New());
        if (!result.is_valid()) {
            PyErr_SetString(zpy_model_exc,
                            "Could not create variables. Consider restricting one "
                            "or more index sets/lists/ranges in the index argument");
            // From here on a failure sets `ok` instead of returning, because the variables exist
            // and the shared ending has to release them and take the columns back.
            ok = false;
        }
    }
    NameAdder names(p, static_cast<int>(first));
    std::vector<Py_ssize_t> pos(static_cast<size_t>(ndim), 0);
    // Unnamed variables already in their array need no visit.
    for (int k = 0; ok && (named || !allCounts) && k < count; ++k) {
        std::string name;
        if (named) {
            name = prefix + "(";
            for (Py_ssize_t d = 0; ok && d < ndim; ++d) {
                Dimension &dim = dims[static_cast<size_t>(d)];
                if (d) name += ",";
                if (dim.kind == 0) {
                    name += std::to_string(pos[d]);
                } else {
                    name += dim.texts[static_cast<size_t>(pos[d])];
                }
            }
            name += ")";
            if (ok && p && names.addName(name) != 0) ok = false;
            if (ok && !p) {
                nb::object text = nb::steal(
                    PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size())));
                ok = text.is_valid() &&
                     set_var_name(reinterpret_cast<var_s *>(made[k]), text.ptr()) == 0;
            }
        }
        if (!ok) break;
        if (!allCounts) {
            PyObject *v = made[k];
            nb::object key;
            // A single dimension uses the element itself as key, not a tuple of one. Its items are
            // filled, because a lone count would have produced an array.
            if (ndim == 1) {
                key = dims[0].items[pos[0]];
            } else {
                // A key that cannot be made (memory) ends the call like a failed insertion.
                key = nb::steal(PyTuple_New(ndim));
                ok = key.is_valid();
                for (Py_ssize_t d = 0; ok && d < ndim; ++d) {
                    Dimension &dim = dims[static_cast<size_t>(d)];
                    // Both branches yield a new reference, which PyTuple_SET_ITEM takes over.
                    PyObject *e = dim.kind == 0 ? PyLong_FromSsize_t(pos[d])
                                                : Py_NewRef(dim.items[pos[d]].ptr());
                    ok = e != nullptr;
                    if (ok) PyTuple_SET_ITEM(key.ptr(), d, e);
                }
            }
            ok = ok && PyDict_SetItem(result.ptr(), key.ptr(), v) == 0;
        }
        if (!ok) break;
        // Advances the position like an odometer, the last dimension fastest. For sizes 2 and 3
        // the positions run (0,0), (0,1), (0,2), (1,0) and so on. This matches the C order of the
        // array, so made[k] gets the name and key of its own cell.
        for (Py_ssize_t d = ndim - 1; d >= 0; --d) {
            if (++pos[d] < dims[static_cast<size_t>(d)].size) break;
            pos[d] = 0;
        }
    }
    if (ok && p && named && names.flush() != 0) ok = false;
    // The dictionary took its own references on insertion, so those held by `slots` are given up
    // on success and failure alike.
    for (PyObject *v : slots) Py_XDECREF(v);
    if (!ok) {
        result = nb::object();
        if (p) revertColumns(p, static_cast<int>(first), count, "Failed to revert new variables");
        setZlvoErrIfNull(nullptr, nullptr);
        return nullptr;
    }
    return result.release().ptr();
}

}  // namespace

PyObject *problem_addVariables(problem_s *p, PyObject *args, PyObject *kwargs) {
    // Without dimensions this is a plain addVariable call, including its choice between linked and
    // unlinked variables, and returns one variable instead of a family.
    if (PyTuple_GET_SIZE(args) == 0) return problem_addVariable(p, args, kwargs);
    // Families are linked variables, which a problem of unlinked objects cannot take.
    if (zpy_hasUnlinkedMaps(p)) {
        PyErr_SetString(zpy_model_exc,
                        "Cannot use problem.addVariables to create linked variables: this "
                        "problem already contains unlinked objects");
        return nullptr;
    }
    return add_variables_common(args, kwargs, p);
}

// Module function `vars` (deprecated): one unlinked variable like zelvo.var(...), or a family of
// unlinked variables indexed like problem.addVariables.
PyObject *zelvomod_vars(PyObject *, PyObject *args, PyObject *kwargs) {
    if (PyTuple_GET_SIZE(args) == 0)
        return PyObject_Call(reinterpret_cast<PyObject *>(&zelvo_varType), args, kwargs);
    // A nonzero result means the warning was raised as an exception, so the call ends before any
    // variable is made.
    if (warnDeprec(9, 5, "create linked variables by calling problem.addVariables()") != 0)
        return nullptr;
    return add_variables_common(args, kwargs, nullptr);
}
