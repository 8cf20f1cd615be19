// The trampolines' frame and the result rules of the callback kinds.
#include "callbacks/frame.h"

#include <nanobind/nanobind.h>

#include "callbacks/branchobj.h"
#include "problem/convert.h"
#include "problem/errors.h"
#include "runtime/env.h"
#include "runtime/helpers.h"
#include "runtime/results.h"

namespace nb = nanobind;

namespace zpy::cb {

namespace {

constexpr Py_ssize_t kEntryItems = 3;  // weak reference, callable, data (priority unread)

// The 32-bit value of an integer result; -1 with the error set when out of range.
int toInt(PyObject *obj, int *out) {
    // zpy_longToInt reports failure by throwing, while the rules here answer with -1 and a pending
    // error. restore() hands the caught error back to the interpreter, so the exception stops
    // here.
    try {
        *out = zpy_longToInt(obj);
        return 0;
    } catch (nb::python_error &e) {
        e.restore();
        return -1;
    }
}

// True and False pass as well, since bool is a subclass of int. The types in zpy_np may be null,
// so each is tested before the comparison, and they are matched exactly.
bool isNumber(PyObject *obj) {
    if (PyFloat_Check(obj) || PyLong_Check(obj) || zpy_isIntegerObject(obj)) return true;
    PyTypeObject *t = Py_TYPE(obj);
    return (zpy_np.halfType && t == zpy_np.halfType) ||
           (zpy_np.floatType && t == zpy_np.floatType) ||
           (zpy_np.doubleType && t == zpy_np.doubleType);
}

int toDouble(PyObject *obj, double *out) {
    double v = PyFloat_AsDouble(obj);
    // -1.0 is also a legitimate value, so only a pending error marks failure. This relies on no
    // error being pending on entry.
    if (v == -1.0 && PyErr_Occurred()) return -1;
    *out = v;
    return 0;
}

int interfaceError(const char *message) {
    PyErr_SetString(zpy_interf_exc, message);
    return -1;
}

}  // namespace

// The entry is only borrowed here. Taking a reference needs the interpreter, which is not held
// until begin().
Frame::Frame(ZLVOprob prob, void *entry, const char *where)
    : prob_(prob), entry_(static_cast<PyObject *>(entry)), where_(where) {}

Frame::Frame(ZSLPprob slp, void *entry, const char *where)
    : prob_(nullptr), slp_(slp), entry_(static_cast<PyObject *>(entry)), where_(where) {
    // Read before the interpreter is taken: it touches no Python object.
    void *handle = nullptr;
    if (slp && ZSLPgetptrattrib(slp, ZLVO_PTRATTRIB_PROB, &handle) == 0)
        prob_ = static_cast<ZLVOprob>(handle);
}

// Covers a trampoline that returns early; the success flag of end() is lost on this path.
Frame::~Frame() {
    if (!ended_) end();
}

bool Frame::begin() {
    gil_ = PyGILState_Ensure();
    ensured_ = true;
    // Comes before the other Python calls, so that an error from outside is not mistaken for one
    // raised by the callback.
    parkPendingError(&parked_);
    // Taken before the first check that can fail, because end() drops this reference whenever
    // begin() has run, successful or not.
    Py_INCREF(entry_);
    if (!PyList_Check(entry_) || PyList_GET_SIZE(entry_) < kEntryItems) {
        interfaceError("Incorrect data stored in callback");
        failed_ = true;
        return false;
    }
    callable_ = Py_NewRef(PyList_GET_ITEM(entry_, 1));
    data_ = Py_NewRef(PyList_GET_ITEM(entry_, 2));
    try {
        nb::object owner;
        // 0 means the problem object is gone. owner_ then stays null, and end() passes that null
        // on to saveException.
        if (resolveWeakOwner(PyList_GET_ITEM(entry_, 0), owner) == 0) {
            interfaceError("Internal error: Weak reference to original problem has been cleared");
            failed_ = true;
            return false;
        }
        // release() moves the reference out of the nb::object into owner_, and end() gives it
        // back.
        owner_ = owner.release().ptr();
    } catch (nb::python_error &e) {
        e.restore();
        failed_ = true;
        return false;
    } catch (...) {
        zpy_translateCurrentException();
        failed_ = true;
        return false;
    }
    if (view_.create(reinterpret_cast<problem_s *>(owner_), prob_) != 0) {
        failed_ = true;
        return false;
    }
    // Null for a frame built from a ZLVOprob, because slp_ keeps its default there.
    view_.get()->slpprob = slp_;
    return true;
}

PyObject *Frame::call(std::initializer_list<PyObject *> args) {
    // Two extra places for the view and the data: with two args the tuple has four items and the
    // args land at indexes 2 and 3.
    const Py_ssize_t n = Py_ssize_t(args.size()) + 2;
    bool ok = true;
    for (PyObject *a : args) ok = ok && a != nullptr;
    PyObject *tuple = ok ? PyTuple_New(n) : nullptr;
    if (!tuple) {
        // Nothing has been moved into a tuple yet, so the args that were made must be released
        // here, with the null ones skipped.
        for (PyObject *a : args) Py_XDECREF(a);
        return nullptr;
    }
    PyTuple_SET_ITEM(tuple, 0, Py_NewRef(reinterpret_cast<PyObject *>(view_.get())));
    PyTuple_SET_ITEM(tuple, 1, Py_NewRef(data_));
    Py_ssize_t i = 2;
    // PyTuple_SET_ITEM steals the reference, so from here the tuple releases the args.
    for (PyObject *a : args) PyTuple_SET_ITEM(tuple, i++, a);
    // The callable and the data stay referenced by the frame, so a callback that withdraws
    // itself does not free what runs.
    PyObject *res = PyObject_Call(callable_, tuple, nullptr);
    Py_DECREF(tuple);
    return res;
}

PyObject *Frame::secondView(ZLVOprob handle) {
    if (view2_.create(reinterpret_cast<problem_s *>(owner_), handle) != 0) return nullptr;
    return Py_NewRef(reinterpret_cast<PyObject *>(view2_.get()));
}

PyObject *Frame::branchObject(zo_user_branch_entity_s *entity) {
    if (!entity) Py_RETURN_NONE;
    Py_CLEAR(shown_);
    shown_ = branchobj_base(view_.get(), entity);
    // One reference stays in shown_ so that end() can detach the object even if the callback has
    // stored it; the other goes to the caller.
    return shown_ ? Py_NewRef(shown_) : nullptr;
}

int Frame::takeBranchObject(PyObject *res, const char *message, zo_user_branch_entity_s **out) {
    if (res == Py_None) return 0;
    int is = PyObject_IsInstance(res, reinterpret_cast<PyObject *>(&zelvo_branchobjType));
    if (is < 0) return -1;
    if (!is) return interfaceError(message);
    // The entity must be read before the detach below, which sets the field to null.
    branchobj_s *b = reinterpret_cast<branchobj_s *>(res);
    *out = b->entity;
    // The solver owns the entity from here on.
    branchobj_detach(res);
    return 0;
}

int Frame::takeBranchObject(PyObject *res, const char *message, const char *freed,
                            zo_user_branch_entity_s **out) {
    if (res == Py_None) return 0;
    int is = PyObject_IsInstance(res, reinterpret_cast<PyObject *>(&zelvo_branchobjType));
    if (is < 0) return -1;
    // Only an emptied branching object is caught here. An object of another type falls through to
    // the shorter overload, which refuses it with `message`.
    if (is && !reinterpret_cast<branchobj_s *>(res)->entity) {
        *out = nullptr;
        return interfaceError(freed);
    }
    return takeBranchObject(res, message, out);
}

bool Frame::end() {
    // A repeated call, such as the destructor's after an explicit end(), releases nothing twice
    // and gives the same answer.
    if (ended_) return !failed_;
    ended_ = true;
    // Without begin() there is no interpreter lock to give back and no reference to drop.
    if (!ensured_) return true;
    // fail() may be called with no error pending, so one is supplied for saveException.
    if (failed_ && !PyErr_Occurred())
        PyErr_SetString(PyExc_RuntimeError, "Unknown exception in Zelvo module");
    // The object shown to chgbranchobject lets go of the solver's entity before the view
    // releases its branching objects.
    if (shown_) {
        PyObject *et, *ev, *etb;
        PyErr_Fetch(&et, &ev, &etb);
        branchobj_detach(shown_);
        Py_CLEAR(shown_);
        PyErr_Restore(et, ev, etb);
    }
    {
        PyObject *et, *ev, *etb;
        // Releasing the views may run Python code, so the callback's error is set aside and put
        // back for saveException below.
        PyErr_Fetch(&et, &ev, &etb);
        view2_.release();
        view_.release();
        PyErr_Restore(et, ev, etb);
    }
    if (failed_) {
        saveException(reinterpret_cast<problem_s *>(owner_), where_);
        // slp_ is tested first because a nonlinear frame usually has prob_ set too.
        if (slp_)
            ZSLPinterrupt(slp_, kInterruptCallbackFailed);
        else if (prob_)
            ZLVOinterrupt(prob_, kInterruptCallbackFailed);
    }
    Py_CLEAR(owner_);
    Py_CLEAR(callable_);
    Py_CLEAR(data_);
    Py_DECREF(entry_);
    // The parked error returns only after the callback's own has been saved, and the lock goes
    // last since all the steps above touch Python objects.
    parked_.restore();
    PyGILState_Release(gil_);
    return !failed_;
}

PyObject *fromText(const char *text) {
    if (!text) Py_RETURN_NONE;
    return PyUnicode_DecodeUTF8(text, Py_ssize_t(std::strlen(text)), "strict");
}

PyObject *fromObject(void *object) {
    if (!object) Py_RETURN_NONE;
    return Py_NewRef(static_cast<PyObject *>(object));
}

int ruleNone(PyObject *res, const char *warning) {
    if (res == Py_None) return 0;
    // A result other than None only warns. It fails the call when the warning filters turn the
    // warning into an exception.
    return PyErr_WarnEx(zpy_model_warn, warning, 1) < 0 ? -1 : 0;
}

int ruleInt(PyObject *res, const char *message, int *value) {
    if (!zpy_isIntegerObject(res)) return interfaceError(message);
    return toInt(res, value);
}

int ruleIntInto(PyObject *res, const char *message, int *target, bool noneIsZero) {
    if (res == Py_None) {
        if (noneIsZero) *target = 0;
        return 0;
    }
    if (!zpy_isIntegerObject(res)) return interfaceError(message);
    int v;
    if (toInt(res, &v) != 0) return -1;
    *target = v;
    return 0;
}

// With strict false, (None, 2.5) keeps *first and sets *second to 2.5; with strict true the same
// pair is refused with firstMessage. *first is written before the second item is checked, so it
// keeps its new value if that item fails.
int rulePair(PyObject *res, const char *tupleMessage, int *first, const char *firstMessage,
             double *second, const char *secondMessage, bool strict) {
    if (res == Py_None && !strict) return 0;
    if (!PyTuple_Check(res) || PyTuple_GET_SIZE(res) != 2) return interfaceError(tupleMessage);
    PyObject *a = PyTuple_GET_ITEM(res, 0), *b = PyTuple_GET_ITEM(res, 1);
    if (a != Py_None || strict) {
        if (!zpy_isIntegerObject(a)) return interfaceError(firstMessage);
        int v;
        if (toInt(a, &v) != 0) return -1;
        *first = v;
    }
    if (b == Py_None) return 0;
    if (!isNumber(b)) return interfaceError(secondMessage);
    return toDouble(b, second);
}

// Targets and messages are walked in step, so there must be at least one message per target. Items
// are stored as they are read: (1.0, None, "x") sets the first target, keeps the second and fails
// with the third message.
int ruleNumbers(PyObject *res, const char *tupleMessage, std::initializer_list<double *> targets,
                std::initializer_list<const char *> messages) {
    if (res == Py_None) return 0;
    if (!PyTuple_Check(res) || PyTuple_GET_SIZE(res) != Py_ssize_t(targets.size()))
        return interfaceError(tupleMessage);
    Py_ssize_t i = 0;
    auto msg = messages.begin();
    for (double *t : targets) {
        PyObject *item = PyTuple_GET_ITEM(res, i++);
        const char *m = *msg++;
        if (item == Py_None) continue;
        if (!isNumber(item)) return interfaceError(m);
        if (toDouble(item, t) != 0) return -1;
    }
    return 0;
}

namespace {

// A 64-bit integer kept in 32 bits, as the deprecated kinds always read their results.
int legacyInteger(PyObject *obj, int *value) {
    // Unlike toInt, a value beyond 32 bits is cut instead of refused: 4294967301 (2^32 + 5)
    // becomes 5.
    long long v = PyLong_AsLongLong(obj);
    if (v == -1 && PyErr_Occurred()) return -1;
    *value = static_cast<int>(v);
    return 0;
}

int raiseWith(PyObject *exc, const char *message) {
    PyErr_SetString(exc, message);
    return -1;
}

}  // namespace

int legacySlot(PyObject *res, int *value) {
    if (res == Py_None) {
        *value = 0;
        return 0;
    }
    if (!zpy_isIntegerObject(res)) {
        *value = -1;
        // The -1 is stored as a value and the rule still succeeds, with no error raised.
        return 0;
    }
    return legacyInteger(res, value);
}

int legacyInt(PyObject *res, int *value, PyObject *exc, const char *message) {
    if (!zpy_isIntegerObject(res)) return raiseWith(exc, message);
    return legacyInteger(res, value);
}

int legacyIntOrNone(PyObject *res, int *value, PyObject *exc, const char *message) {
    // None leaves *value as the caller set it, whereas legacySlot writes 0.
    if (res == Py_None) return 0;
    return legacyInt(res, value, exc, message);
}

int legacyTruth(PyObject *res, int *value) {
    int t = PyObject_IsTrue(res);
    // Testing the truth of an object can run its own __bool__ or __len__, which may raise.
    if (t < 0) return -1;
    *value = t;
    return 0;
}

int legacyNumber(PyObject *res, int *value, double *target, PyObject *exc, const char *message) {
    if (res == Py_None) {
        *value = 0;
        return 0;
    }
    if (!isNumber(res)) return raiseWith(exc, message);
    double v;
    if (toDouble(res, &v) != 0) return -1;
    // A null target still has its number checked and converted.
    if (target) *target = v;
    *value = 1;
    return 0;
}

int legacyNumbers(PyObject *res, const char *message, std::initializer_list<double *> targets) {
    constexpr size_t kMax = 8;
    const Py_ssize_t n = Py_ssize_t(targets.size());
    // The limit protects the fixed array below. A result of None is refused too, as it is not a
    // tuple.
    if (!PyTuple_Check(res) || PyTuple_GET_SIZE(res) != n || targets.size() > kMax)
        return interfaceError(message);
    double values[kMax];
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject *item = PyTuple_GET_ITEM(res, i);
        if (item == Py_None) continue;
        if (!isNumber(item)) return interfaceError(message);
        if (toDouble(item, &values[i]) != 0) return -1;
    }
    Py_ssize_t i = 0;
    for (double *t : targets) {
        // values[i] was never filled for a None item, so this test must match the one in the first
        // loop.
        if (PyTuple_GET_ITEM(res, i) != Py_None) *t = values[i];
        ++i;
    }
    return 0;
}

int legacyPair(PyObject *res, const char *message, int *reject, double *cutoff) {
    if (res == Py_None) return 0;
    if (!PyTuple_Check(res) || PyTuple_GET_SIZE(res) != 2) return interfaceError(message);
    PyObject *a = PyTuple_GET_ITEM(res, 0), *b = PyTuple_GET_ITEM(res, 1);
    // Both types are checked before either conversion, so a wrong type gives `message`, while a
    // conversion failure keeps its own error.
    if ((a != Py_None && !zpy_isIntegerObject(a)) || (b != Py_None && !isNumber(b)))
        return interfaceError(message);
    int r = 0;
    double c = 0.0;
    if (a != Py_None && legacyInteger(a, &r) != 0) return -1;
    if (b != Py_None && toDouble(b, &c) != 0) return -1;
    // Written only once both conversions have succeeded: (2**70, 1.0) fails on the integer and
    // leaves *cutoff alone as well.
    if (a != Py_None) *reject = r;
    if (b != Py_None) *cutoff = c;
    return 0;
}

}  // namespace zpy::cb
