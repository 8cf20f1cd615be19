// Bodies of the deprecated lower-case methods of legacy/tables/nonlinear.py.
//
// The nonlinear layer's own functions (ZSLP...) run on the problem's nonlinear-layer handle; a
// problem without one (a callback's view, or a module without the layer) refuses them before
// anything is converted. Formula tokens carry no count: the library reads them up to their end
// token, so every token array is checked to hold one within its length before the call.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/args.h"
#include "frame/array_frame.h"
#include "frame/legacy.h"
#include "legacy/generated_legacy_nonlinear.h"
#include "legacy/nlargs.h"
#include "problem/gateway.h"
#include "problem/problem.h"
#include "runtime/env.h"
#include "runtime/helpers.h"
#include "runtime/kwparse.h"

namespace nb = nanobind;
using namespace zpy::nl;

namespace {

// The library's token type that ends a formula.
constexpr int kEndToken = 0;
// Capacities the fixed-size getters accept.
constexpr int kMaxCapacity = 10000;
// Tagged values of the nonlinear layer's information items.
constexpr int kInfoInt = 1, kInfoDouble = 2;

[[noreturn]] void noEndToken() {
    zpy::raiseInterfaceError("Formula tokens must hold an end token (type 0) within their length");
}

// A formula's token types and values, converted against one count.
struct Tokens {
    LegacyArray<int> type{pyobj_int};
    LegacyArray<double> value{pyobj_double};
    int64_t count = -1;
    // Both arrays are converted against the one count, so a range found in the types applies to
    // the values as well. The pointers given to the library come from these members, so the object
    // must stay in scope until the call has returned.
    Tokens(const problem_s *p, PyObject *typeObj, PyObject *valueObj) {
        zpy::convertArray(type, p, &count, typeObj);
        zpy::convertArray(value, p, &count, valueObj);
    }
    // The library reads from `from` up to the first end token: one must lie before `to`.
    void requireEnd(int64_t from, int64_t to) const {
        // Either array may be missing, for instance when None was passed; there is then no token
        // to find, and the formula is refused.
        if (!type.get() || !value.get()) noEndToken();
        // The range is half open: with types 5, 7, 0 the search from 0 to 3 succeeds at index 2,
        // while from 0 to 2 it throws. An empty range does not enter the loop and is refused too.
        for (int64_t k = from; k < to; ++k)
            if (type.get()[k] == kEndToken) return;
        noEndToken();
    }
    // A count still at -1 gives an empty range, so a formula without tokens is refused like one
    // without an end.
    void requireEnd() const { requireEnd(0, count); }
};

// A capacity of the fixed-size getters: 1 .. 10000, else the method's message.
int boundedCapacity(PyObject *obj, const char *message) {
    // The result sizes the buffers of the getters, so the upper bound also limits what one call
    // can allocate.
    const int n = int32Of(obj, message);
    if (n < 1 || n > kMaxCapacity) zpy::raiseInterfaceError(message);
    return n;
}

// A list of `n` entries of `data` (new reference).
PyObject *newList(const problem_s *p, int64_t n, const void *data, type_pyobj kind) {
    // The owning object drops the list if refill throws; release then hands the single reference
    // to the caller. The result is never null, so callers need no test.
    nb::object list = nb::steal(PyList_New(0));
    if (!list.is_valid()) zpy::raisePending();
    zpy::refill(p, list.ptr(), n, data, kind);
    return list.release().ptr();
}

// A text the library wrote into `buffer` of `size` bytes, read no further than the buffer.
PyObject *bufferText(const std::vector<char> &buffer) {
    // The search is limited to the buffer: if the library wrote no NUL, the whole buffer counts as
    // text instead of the read running on past its end.
    const char *end = static_cast<const char *>(std::memchr(buffer.data(), '\0', buffer.size()));
    const size_t n = end ? static_cast<size_t>(end - buffer.data()) : buffer.size();
    // Bytes that are not valid UTF-8 give a null result with a Python error pending, which the
    // caller has to test for or return as it is.
    return PyUnicode_DecodeUTF8(buffer.data(), static_cast<Py_ssize_t>(n), "strict");
}

// A formula argument of chgccoef: the text of a str, or the bytes of a bytes object.
std::string formulaText(PyObject *obj) {
    const char *text = nullptr;
    Py_ssize_t n = 0;
    if (PyUnicode_Check(obj)) {
        text = PyUnicode_AsUTF8AndSize(obj, &n);
        if (!text) zpy::raisePending();
    } else if (PyBytes_Check(obj)) {
        // Bytes are taken as they stand, without a check that they are UTF-8; a str always arrives
        // as UTF-8.
        text = PyBytes_AS_STRING(obj);
        n = PyBytes_GET_SIZE(obj);
    } else {
        zpy::raise(PyExc_TypeError, "The formula must be a str or bytes");
    }
    // The result is passed on through c_str(), where an embedded NUL would silently cut the
    // formula short.
    if (std::memchr(text, '\0', static_cast<size_t>(n)))
        zpy::raiseInterfaceError("Value contains a NUL character");
    return std::string(text, static_cast<size_t>(n));
}

// One formula of a (row, col) coefficient given as tokens: the single-coefficient changes.
template <typename Fn, typename Handle>
PyObject *changeCoef(problem_s *p, Fn fn, const char *name, Handle, PyObject *row, PyObject *col,
                     PyObject *factor, int parsed, PyObject *type, PyObject *value,
                     const char *message) {
    double f = 0.0;
    // A factor of None passes a null pointer, a number a pointer to f, which must live until the
    // call returns.
    const double *fp = optionalNumber(factor, &f, message);
    // Arguments are converted in the order factor, row, column, tokens, so the first wrong one in
    // that order decides the error.
    const int r = indexOf(p, row, pyobj_row), c = indexOf(p, col, pyobj_col);
    Tokens t(p, type, value);
    t.requireEnd();
    zpy::callOrRaise(fn, name, p, r, c, fp, parsed, t.type.get(), t.value.get());
    Py_RETURN_NONE;
}

// The fetch of a formula into the caller's lists (nlpgetformula, slpgetcoefformula): `fetch`
// makes the library call with (capacity, &ntypes, type array, value array).
template <typename Fetch>
PyObject *formulaInto(const problem_s *p, PyObject *type, PyObject *value, Fetch fetch,
                      int *ntypes) {
    // Each of type and value has three cases: absent asks for a new list, None asks for nothing,
    // and a list given by the caller is refilled in place.
    LegacyArray<int> types(pyobj_int);
    LegacyArray<double> values(pyobj_double);
    int64_t room = -1;
    zpy::convertArray(types, p, &room, type);
    zpy::convertArray(values, p, &room, value);
    // No argument has set a length, so a first fetch without arrays asks for the formula's size.
    // When a list was given, its length is the capacity and this extra call is not made.
    if (room < 0) {
        fetch(0, ntypes, nullptr, nullptr);
        room = std::max(*ntypes, 0);
    }
    const int cap = zpy::countTo<int>(room);
    // Only absent arguments get memory here; an argument that was given has been through
    // convertArray already.
    if (!type && types.allocate(cap) != 0) zpy::raisePending();
    if (!value && values.allocate(cap) != 0) zpy::raisePending();
    // These are the results when nothing is fetched: the caller's own object, or None.
    nb::object typeList = nb::borrow(type ? type : Py_None);
    nb::object valueList = nb::borrow(value ? value : Py_None);
    // Without arrays there is nothing to fill, so the second fetch is skipped and ntypes keeps the
    // value it has.
    if (types.get() || values.get()) {
        fetch(cap, ntypes, types.get(), values.get());
        // The library writes no more than the capacity: the lists hold that many entries,
        // the new lists as many as the formula has (no more than was fetched).
        const int64_t got = std::min<int64_t>(std::max(*ntypes, 0), cap);
        // ntypes is not cut down to the capacity: if the fetch reports 7 with room for 5, a new
        // list gets 5 entries while the caller still sees 7.
        if (!type) typeList = nb::steal(newList(p, got, types.get(), pyobj_int));
        else if (type != Py_None) zpy::refill(p, type, types, pyobj_int);
        if (!value) valueList = nb::steal(newList(p, got, values.get(), pyobj_double));
        else if (value != Py_None) zpy::refill(p, value, values, pyobj_double);
    }
    // The tuple holds its own references to both lists, so they outlive the local objects once it
    // is released to the caller.
    nb::tuple lists = nb::make_tuple(typeList, valueList);
    return lists.release().ptr();
}

// A two-call text getter: the length first, then the text into length + 1 bytes.
template <typename Fetch>
PyObject *textOf(Fetch fetch) {
    int length = 0;
    // A null buffer of size 0 makes this call ask for the length only; the text itself comes with
    // the second one.
    fetch(nullptr, 0, &length);
    std::vector<char> buffer(zpy::textLength(length, 1), '\0');
    fetch(buffer.data(), zpy::countTo<int>(static_cast<int64_t>(buffer.size())), nullptr);
    // The last byte is set to NUL whatever the library wrote, so a text that fills the buffer
    // still ends inside it. The result may be null with an error pending if the text does not
    // decode.
    buffer.back() = '\0';
    return bufferText(buffer);
}

}  // namespace

// ---- coefficients and formulas changed -------------------------------------------------------

PyObject *legacy_slpchgcoefstr(problem_s *p, PyObject *row, PyObject *col, PyObject *factor,
                               PyObject *formula) {
    constexpr const char *message = "Wrong arguments in slpchgcoefstr";
    // This ZLVO function runs on the problem itself, so the nonlinear-layer handle is not asked
    // for; chgccoef below needs it.
    requireAll({row, col, factor, formula}, message);
    double f = 0.0;
    const double *fp = optionalNumber(factor, &f, message);
    const int r = indexOf(p, row, pyobj_row), c = indexOf(p, col, pyobj_col);
    // strOf takes a str only: a bytes formula, accepted by chgccoef, raises the message here.
    const std::string text = strOf(formula, message);
    zpy::callOrRaise(ZLVOslpchgcoefstr, "ZLVOslpchgcoefstr", p, r, c, fp, text.c_str());
    Py_RETURN_NONE;
}

PyObject *legacy_chgccoef(problem_s *p, PyObject *row, PyObject *col, PyObject *factor,
                          PyObject *formula) {
    constexpr const char *message = "Wrong arguments in chgccoef";
    requireNonlinear(p);
    requireAll({row, col, factor, formula}, message);
    double f = 0.0;
    const double *fp = optionalNumber(factor, &f, message);
    const int r = indexOf(p, row, pyobj_row), c = indexOf(p, col, pyobj_col);
    // An object that is neither str nor bytes raises a TypeError here, not this method's message.
    // The row and column have been resolved by then, so their errors come first.
    const std::string text = formulaText(formula);
    zpy::callOrRaise(ZSLPchgccoef, "ZSLPchgccoef", p, r, c, fp, text.c_str());
    Py_RETURN_NONE;
}

PyObject *legacy_slpchgcoef(problem_s *p, PyObject *row, PyObject *col, PyObject *factor,
                            PyObject *parsed, PyObject *type, PyObject *value) {
    constexpr const char *message = "Wrong arguments in slpchgcoef";
    requireAll({row, col, factor, parsed, type, value}, message);
    // Any object is taken by its truth value, so 2 counts as 1 and an empty list as 0. The result
    // is -1 when the object's own truth test raises.
    const int flag = PyObject_IsTrue(parsed);
    if (flag < 0) zpy::raisePending();
    return changeCoef(p, ZLVOslpchgcoef, "ZLVOslpchgcoef", p->prob, row, col, factor, flag, type,
                      value, message);
}

PyObject *legacy_chgnlcoef(problem_s *p, PyObject *row, PyObject *col, PyObject *factor,
                           PyObject *parsed, PyObject *type, PyObject *value) {
    constexpr const char *message = "Wrong arguments in chgnlcoef";
    requireNonlinear(p);
    requireAll({row, col, factor, parsed, type, value}, message);
    // The comparison is by identity, so only the two bool objects pass: the ints 1 and 0 are
    // refused, although slpchgcoef accepts them.
    if (parsed != Py_True && parsed != Py_False) zpy::raiseInterfaceError(message);
    return changeCoef(p, ZSLPchgcoef, "ZSLPchgcoef", p->slpprob, row, col, factor,
                      parsed == Py_True ? 1 : 0, type, value, message);
}

// Common body for changing many coefficients at once. The formulas lie end to end in the token
// arrays, and formula k covers the tokens from its start up to, but not including, start k + 1.
PyObject *legacy_coefs(problem_s *p, PyObject *rowindex, PyObject *colindex, PyObject *factor,
                       PyObject *fstart, int parsed, PyObject *type, PyObject *value,
                       int (*fn)(ZSLPprob, int, const int *, const int *, const double *,
                                 const int *, int, const int *, const double *),
                       const char *name) {
    requireNonlinear(p);
    LegacyArray<int> rows(pyobj_row), cols(pyobj_col), starts(pyobj_int);
    LegacyArray<double> factors(pyobj_double);
    int64_t n = -1;
    zpy::convertArray(rows, p, &n, rowindex);
    zpy::convertArray(cols, p, &n, colindex);
    zpy::convertArray(factors, p, &n, factor);
    // n coefficients need n + 1 starts, as the last one closes the last formula: two formulas of 2
    // and 4 tokens have the starts 0, 2, 6. While n is negative there is no length to ask of
    // fstart, so it is not converted.
    if (n >= 0) {
        int64_t nstart = n + 1;
        zpy::convertArray(starts, p, &nstart, fstart);
    }
    Tokens t(p, type, value);
    if (n > 0) {
        // Each coefficient's formula runs from its start to the next start and must end
        // there: the starts rise within the token arrays.
        const int *s = starts.get();
        // fstart may have been absent or None, and with at least one coefficient the checks below
        // would read through a null pointer.
        if (!s) {
            zo_PyErr_MissingArgs("fstart", nullptr);
            zpy::raisePending();
        }
        // The last start may equal the count, since it lies one past the last token: 6 for six
        // tokens. A count of -1 is read as 0.
        if (s[0] < 0 || s[n] > std::max<int64_t>(t.count, 0))
            zpy::raiseInterfaceError("Formula starts must lie within the token arrays");
        for (int64_t k = 0; k < n; ++k) {
            // Equal starts are refused as well, because an empty formula has no room for its end
            // token: the starts 0, 3, 3 fail at k = 1.
            if (s[k + 1] <= s[k])
                zpy::raiseInterfaceError("Formula starts must increase");
            // An end token in some later formula does not help this one: each is searched within
            // its own range.
            t.requireEnd(s[k], s[k + 1]);
        }
    }
    zpy::callOrRaise(fn, name, p, n < 0 ? -1 : zpy::countTo<int>(n), rows.get(), cols.get(),
                     factors.get(), starts.get(), parsed, t.type.get(), t.value.get());
    Py_RETURN_NONE;
}

PyObject *legacy_delcoefs(problem_s *p, PyObject *rowind, PyObject *colind) {
    requireNonlinear(p);
    requireAll({rowind, colind}, "Incorrect arguments to delcoefs");
    LegacyArray<int> rows(pyobj_row), cols(pyobj_col);
    int64_t n = -1;
    zpy::convertArray(rows, p, &n, rowind);
    zpy::convertArray(cols, p, &n, colind);
    // One array alone can set n: with two rows and None for the columns, n is 2 and the library
    // would be told of two entries in an array that does not exist.
    if (n > 0 && (!rows.get() || !cols.get())) zpy::raiseInterfaceError("Incorrect arguments to delcoefs");
    zpy::callOrRaise(ZSLPdelcoefs, "ZSLPdelcoefs", p, n < 0 ? -1 : zpy::countTo<int>(n),
                     rows.get(), cols.get());
    Py_RETURN_NONE;
}

PyObject *legacy_nlpchgformula(problem_s *p, PyObject *row, int parsed, PyObject *type,
                               PyObject *value) {
    const int r = indexOf(p, row, pyobj_row);
    Tokens t(p, type, value);
    t.requireEnd();
    // Any nonzero parsed is passed as exactly 1.
    zpy::callOrRaise(ZLVOnlpchgformula, "ZLVOnlpchgformula", p, r, parsed ? 1 : 0, t.type.get(),
                     t.value.get());
    Py_RETURN_NONE;
}

// The formula arrives as a C string already, so only the row has to be converted; no token check
// applies to a text.
PyObject *legacy_nlpchgformulastr(problem_s *p, PyObject *row, const char *formula) {
    const int r = indexOf(p, row, pyobj_row);
    zpy::callOrRaise(ZLVOnlpchgformulastr, "ZLVOnlpchgformulastr", p, r, formula);
    Py_RETURN_NONE;
}

// ---- coefficients and formulas read and evaluated --------------------------------------------

PyObject *legacy_getcoefs(problem_s *p, PyObject *rowind, PyObject *colind) {
    requireNonlinear(p);
    int n = 0;
    // The first call passes no arrays and only learns how many coefficients there are, which sizes
    // the arrays for the second.
    zpy::callOrRaise(ZSLPgetcoefs, "ZSLPgetcoefs", p, &n, nullptr, nullptr);
    const int room = std::max(n, 0);
    LegacyArray<int> rows(pyobj_int), cols(pyobj_int);
    // An argument that was not passed gets no array, and the second call then hands the library a
    // null pointer for it.
    if ((rowind && rows.allocate(room) != 0) || (colind && cols.allocate(room) != 0))
        zpy::raisePending();
    zpy::callOrRaise(ZSLPgetcoefs, "ZSLPgetcoefs", p, &n, rows.get(), cols.get());
    // A second count beyond the first would describe entries that were never written.
    const int got = std::min(std::max(n, 0), room);
    zpy::refill(p, rowind, got, rows.get(), pyobj_int);
    zpy::refill(p, colind, got, cols.get(), pyobj_int);
    Py_RETURN_NONE;
}

PyObject *legacy_getccoef(problem_s *p, PyObject *row, PyObject *col, PyObject *maxbytes) {
    constexpr const char *message =
        "Incorrect argument to getccoef or excessive formula length requested";
    requireNonlinear(p);
    requireAll({row, col, maxbytes}, message);
    // The capacity is tested before the row and column are resolved, so an excessive size is
    // reported even for an unknown row.
    const int size = boundedCapacity(maxbytes, message);
    const int r = indexOf(p, row, pyobj_row), c = indexOf(p, col, pyobj_col);
    std::vector<char> buffer(static_cast<size_t>(size), '\0');
    double factor = 0.0;
    // A positive status still carries a coefficient (the library's notice): only a negative
    // one, or a Python error raised meanwhile, fails.
    const int rc = zlvoapi::CallLib(ZSLPgetccoef, "ZSLPgetccoef", p, r, c, &factor,
                                    buffer.data(), size);
    // The pending Python error is looked at before the status, so it is not replaced by a solver
    // error when both are present.
    if (PyErr_Occurred()) zpy::raisePending();
    if (rc < 0) zlvoapi::raiseSolverError(p);
    // The library may have used every byte of the buffer; the text then loses its last byte but
    // ends inside it.
    buffer.back() = '\0';
    nb::object text = nb::steal(bufferText(buffer));
    if (!text.is_valid()) zpy::raisePending();
    // The O format takes a reference of its own, so the one held by text is dropped on return
    // without freeing the result.
    return Py_BuildValue("(dO)", factor, text.ptr());
}

PyObject *legacy_getcoefformula(problem_s *p, PyObject *row, PyObject *col, PyObject *parsed,
                                PyObject *maxtypes) {
    constexpr const char *message = "Incorrect argument to getcoefformula or excessive buffersize";
    requireNonlinear(p);
    requireAll({row, col, parsed, maxtypes}, message);
    // parsed is passed on as the integer given, not reduced to 0 or 1 as in nlpgetformula.
    const int flag = int32Of(parsed, message);
    const int size = boundedCapacity(maxtypes, message);
    const int r = indexOf(p, row, pyobj_row), c = indexOf(p, col, pyobj_col);
    std::vector<int> types(static_cast<size_t>(size));
    std::vector<double> values(static_cast<size_t>(size));
    double factor = 0.0;
    int count = 0;
    zpy::callOrRaise(ZSLPgetcoefformula, "ZSLPgetcoefformula", p, r, c, &factor, flag, size,
                     &count, types.data(), values.data());
    // The returned count is the library's, but the lists never go beyond the buffers: a count of
    // 12 with maxtypes 10 gives 12 and two lists of 10. A negative count gives empty lists.
    const int got = std::min(std::max(count, 0), size);
    nb::object t = nb::steal(newList(p, got, types.data(), pyobj_int));
    nb::object v = nb::steal(newList(p, got, values.data(), pyobj_double));
    return Py_BuildValue("(diOO)", factor, count, t.ptr(), v.ptr());
}

PyObject *legacy_nlpgetformula(problem_s *p, PyObject *row, int parsed, PyObject *type,
                               PyObject *value) {
    const int r = indexOf(p, row, pyobj_row);
    int ntypes = 0;
    // The lambda binds the row and the parsed flag, so formulaInto can fetch once or twice with
    // different capacities without knowing which library function is behind it.
    nb::object lists = nb::steal(formulaInto(
        p, type, value,
        [&](int cap, int *n, int *t, double *v) {
            zpy::callOrRaise(ZLVOnlpgetformula, "ZLVOnlpgetformula", p, r, parsed ? 1 : 0, cap,
                             n, t, v);
        },
        &ntypes));
    // The tuple items are borrowed, and the O format adds references before lists releases the
    // tuple.
    return Py_BuildValue("(iOO)", ntypes, PyTuple_GET_ITEM(lists.ptr(), 0),
                         PyTuple_GET_ITEM(lists.ptr(), 1));
}

// Works like nlpgetformula for the formula of one (row, col) coefficient, with the factor as an
// additional result.
PyObject *legacy_slpgetcoefformula(problem_s *p, PyObject *row, PyObject *col, int parsed,
                                   PyObject *type, PyObject *value) {
    const int r = indexOf(p, row, pyobj_row), c = indexOf(p, col, pyobj_col);
    int ntypes = 0;
    // Captured by reference: each fetch passes its address, so after two fetches it holds what the
    // second one wrote.
    double factor = 0.0;
    nb::object lists = nb::steal(formulaInto(
        p, type, value,
        [&](int cap, int *n, int *t, double *v) {
            zpy::callOrRaise(ZLVOslpgetcoefformula, "ZLVOslpgetcoefformula", p, r, c, &factor,
                             parsed ? 1 : 0, cap, n, t, v);
        },
        &ntypes));
    return Py_BuildValue("(diOO)", factor, ntypes, PyTuple_GET_ITEM(lists.ptr(), 0),
                         PyTuple_GET_ITEM(lists.ptr(), 1));
}

PyObject *legacy_nlpgetformulastr(problem_s *p, PyObject *row) {
    const int r = indexOf(p, row, pyobj_row);
    // A null result is returned as it is, with its decoding error pending, which is how a method
    // signals failure to Python.
    return textOf([&](char *buffer, int size, int *length) {
        zpy::callOrRaise(ZLVOnlpgetformulastr, "ZLVOnlpgetformulastr", p, r, buffer, size,
                         length);
    });
}

PyObject *legacy_slpgetcoefstr(problem_s *p, PyObject *row, PyObject *col) {
    const int r = indexOf(p, row, pyobj_row), c = indexOf(p, col, pyobj_col);
    double factor = 0.0;
    // The text is kept in an owning object because it still has to be packed with the factor;
    // unlike in nlpgetformulastr, a null must be caught before that.
    nb::object text = nb::steal(textOf([&](char *buffer, int size, int *length) {
        zpy::callOrRaise(ZLVOslpgetcoefstr, "ZLVOslpgetcoefstr", p, r, c, &factor, buffer, size,
                         length);
    }));
    if (!text.is_valid()) zpy::raisePending();
    return Py_BuildValue("(dO)", factor, text.ptr());
}

PyObject *legacy_evaluatecoef(problem_s *p, PyObject *row, PyObject *col) {
    requireNonlinear(p);
    requireAll({row, col}, "Incorrect arguments to evaluatecoef");
    const int r = indexOf(p, row, pyobj_row), c = indexOf(p, col, pyobj_col);
    double value = 0.0;
    zpy::callOrRaise(ZSLPevaluatecoef, "ZSLPevaluatecoef", p, r, c, &value);
    return PyFloat_FromDouble(value);
}

PyObject *legacy_evaluateformula(problem_s *p, PyObject *parsed, PyObject *type,
                                 PyObject *values) {
    constexpr const char *message = "Incorrect arguments to evaluateformula";
    requireNonlinear(p);
    requireAll({parsed, type, values}, message);
    const int flag = int32Of(parsed, message);
    Tokens t(p, type, values);
    // ZSLPevaluateformula receives no token count, so the end token has to be confirmed before the
    // call.
    t.requireEnd();
    double result = 0.0;
    zpy::callOrRaise(ZSLPevaluateformula, "ZSLPevaluateformula", p, flag, t.type.get(),
                     t.value.get(), &result);
    return PyFloat_FromDouble(result);
}

// ---- the nonlinear solve, its actions and checks ---------------------------------------------

PyObject *legacy_slpAction(problem_s *p, int (*fn)(ZSLPprob), const char *name) {
    requireNonlinear(p);
    zpy::callOrRaise(fn, name, p);
    Py_RETURN_NONE;
}

PyObject *legacy_fixpenalties(problem_s *p) {
    requireNonlinear(p);
    // This status is a result for the caller, separate from the return code that callOrRaise
    // tests; a nonzero value does not raise.
    int status = 0;
    zpy::callOrRaise(ZSLPfixpenalties, "ZSLPfixpenalties", p, &status);
    return PyLong_FromLong(status);
}

PyObject *legacy_validaterow(problem_s *p, PyObject *row) {
    requireNonlinear(p);
    requireAll({row}, "Wrong arguments in validaterow");
    zpy::callOrRaise(ZSLPvalidaterow, "ZSLPvalidaterow", p, indexOf(p, row, pyobj_row));
    Py_RETURN_NONE;
}

PyObject *legacy_validatevector(problem_s *p, PyObject *solution) {
    constexpr const char *sizeMessage = "Wrong vector size in validatevector";
    requireNonlinear(p);
    requireAll({solution}, "Wrong arguments in validatevector");
    const int64_t cols = static_cast<int64_t>(zpy::attributeLength(p, ZLVO_COLS));
    LegacyArray<double> x(pyobj_double);
    int64_t n = -1;
    // If the count is right, the failure lies in an element and its own error is kept. With any
    // other count the size message takes its place.
    if (x.convert(p, &n, solution) != 0) {
        if (n == cols) zpy::raisePending();
        PyErr_Clear();
        zpy::raiseInterfaceError(sizeMessage);
    }
    // A problem without columns accepts a vector without an array; with columns, a right count but
    // no array is refused.
    if (n != cols || (cols > 0 && !x.get())) zpy::raiseInterfaceError(sizeMessage);
    // Converting an element runs the caller's code, which may have changed the problem: the
    // vector is sized against the columns as they are now, here and again by the library.
    if (static_cast<int64_t>(zpy::attributeLength(p, ZLVO_COLS)) != n)
        zpy::raiseInterfaceError(sizeMessage);
    double suminf = 0.0, sumscaled = 0.0, objective = 0.0;
    zpy::callOrRaise(ZLVOnlpvalidatevector_witharraysizes, "ZLVOnlpvalidatevector_witharraysizes",
                     p, x.get(), x.size(), &suminf, &sumscaled, &objective);
    return Py_BuildValue("(ddd)", suminf, sumscaled, objective);
}

PyObject *legacy_validatekkt(problem_s *p, PyObject *mode, PyObject *respectbasis,
                             PyObject *updatemult, PyObject *violtarget) {
    constexpr const char *message = "Wrong arguments in validatekkt";
    requireNonlinear(p);
    requireAll({mode, respectbasis, updatemult, violtarget}, message);
    // The three settings are converted in this order, and floats are refused. doubleOf is more
    // lenient for the target: it also takes ints and objects with a __float__ method.
    const int m = int32Of(mode, message), b = int32Of(respectbasis, message),
              u = int32Of(updatemult, message);
    const double target = doubleOf(violtarget, message);
    zpy::callOrRaise(ZSLPvalidatekkt, "ZSLPvalidatekkt", p, m, b, u, target);
    Py_RETURN_NONE;
}

PyObject *legacy_getslpsol(problem_s *p, PyObject *x, PyObject *slack, PyObject *duals,
                           PyObject *djs) {
    requireNonlinear(p);
    // x and djs have one entry per column, slack and duals one per row. The sizes come from the
    // NLP attributes, unlike in validatevector, which measures against ZLVO_COLS.
    const int64_t rows = static_cast<int64_t>(zpy::attributeLength(p, ZLVO_NLPROWS));
    const int64_t cols = static_cast<int64_t>(zpy::attributeLength(p, ZLVO_NLPCOLS));
    // An argument passed at all (None included) is fetched; only a list is refilled.
    LegacyArray<double> ax(pyobj_double), as(pyobj_double), ad(pyobj_double), aj(pyobj_double);
    // The allocations stop at the first failure. An argument that was not passed leaves its array
    // empty, and the library gets a null pointer for it.
    if ((x && ax.allocate(cols) != 0) || (slack && as.allocate(rows) != 0) ||
        (duals && ad.allocate(rows) != 0) || (djs && aj.allocate(cols) != 0))
        zpy::raisePending();
    // The library writes whole vectors: an argument of an empty dimension still has no array.
    zpy::callOrRaise(ZSLPgetslpsol, "ZSLPgetslpsol", p, ax.get(), as.get(), ad.get(), aj.get());
    // The lists are refilled only after the library call has succeeded, so an error there leaves
    // them as they were.
    zpy::refill(p, x, ax, pyobj_double);
    zpy::refill(p, slack, as, pyobj_double);
    zpy::refill(p, duals, ad, pyobj_double);
    zpy::refill(p, djs, aj, pyobj_double);
    Py_RETURN_NONE;
}

PyObject *legacy_info(problem_s *p, PyObject *infotype, PyObject *index,
                      int (*fn)(ZSLPprob, int, int, zo_alltypes *), const char *name,
                      const char *message) {
    requireNonlinear(p);
    requireAll({infotype, index}, message);
    const int type = int32Of(infotype, message);
    // The function itself decides what the index means: a row for ZSLPgetrowinfo, a column for any
    // other. A further function that works on rows would have to be added to this test.
    const int i = indexOf(p, index, fn == ZSLPgetrowinfo ? pyobj_row : pyobj_col);
    // Zeroed first, so an item whose kind the library leaves unset matches neither test below and
    // ends in the solver error.
    zo_alltypes item{};
    zpy::callOrRaise(fn, name, p, type, i, &item);
    if (item.kind == kInfoInt) return PyLong_FromLong(item.value.i);
    if (item.kind == kInfoDouble) return PyFloat_FromDouble(item.value.d);
    // An item that is neither an int nor a double has no Python form here. The call throws, so no
    // return follows it.
    zlvoapi::raiseSolverError(p);
}

PyObject *legacy_nlpoptimize(problem_s *p, const char *flags) {
    {
        // The guard covers the solve alone: the inner block ends its lifetime before the signals
        // are checked below.
        SigIntGuard guard;
        zpy::callOrRaise(ZLVOnlpoptimize, "ZLVOnlpoptimize", p, flags);
    }
    // The library can return success although Ctrl-C was pressed or a Python error was left
    // pending during the solve; either one surfaces here instead of being lost behind a None
    // result.
    if (PyErr_CheckSignals() != 0 || PyErr_Occurred()) zpy::raisePending();
    Py_RETURN_NONE;
}
