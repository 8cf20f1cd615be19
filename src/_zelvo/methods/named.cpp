// Methods naming things: names of a range of entities and controls reset by name or id; and
// the deletion of an objective, which may take the nonlinear objective's transfer with it.
#include <climits>
#include <string>
#include <vector>

#include "frame/args.h"
#include "methods/generated_problem_getters.h"
#include "methods/generated_problem_scalar.h"
#include "problem/gateway.h"
#include "problem/nlobjective.h"
#include "runtime/env.h"
#include "runtime/helpers.h"

namespace {

// Entity kinds of the name functions and the count attribute of each.
struct NameKind {
    int type;
    int countAttribute;
};
constexpr NameKind kNameKinds[] = {
    {ZLVO_NAMES_ROWS, ZLVO_ROWS},         {ZLVO_NAMES_COLUMNS, ZLVO_COLS},
    {ZLVO_NAMES_SETS, ZLVO_SETS},         {ZLVO_NAMES_PWLCONS, ZLVO_PWLCONS},
    {ZLVO_NAMES_GENCONS, ZLVO_GENCONS},   {ZLVO_NAMES_OBJECTIVES, ZLVO_OBJECTIVES},
    {ZLVO_NAMES_USERFUNCS, ZLVO_USERFUNCS}};

// The default last index of names of `type`: its count minus one.
int defaultLastName(const problem_s *p, int type) {
    for (const NameKind &k : kNameKinds)
        if (k.type == type) return zpy::lastIndexOf(p, k.countAttribute);
    PyErr_Format(zpy_interf_exc, "Unexpected value for argument 'type': %d", type);
    zpy::raisePending();
}

[[noreturn]] void namesError(const char *text) {
    PyErr_Format(zpy_interf_exc, "Error in argument 'names': %s", text);
    zpy::raisePending();
}

// The names packed one after another, each NUL-terminated. A name holding a NUL would be cut
// there by the library (and shift every later name), and one longer than the library keeps is
// refused by it only after the others were read: both are refused here.
std::vector<char> packNames(PyObject *names, Py_ssize_t *count) {
    nanobind::object it = nanobind::steal(PyObject_GetIter(names));
    if (!it.is_valid()) {
        std::string text = zpy_PyErr_ToString();
        namesError(text.c_str());
    }
    std::vector<char> buf;
    *count = 0;
    while (PyObject *item = PyIter_Next(it.ptr())) {
        nanobind::object hold = nanobind::steal(item);
        if (!PyUnicode_Check(item)) namesError("Value is not a string");
        Py_ssize_t len = 0;
        const char *text = PyUnicode_AsUTF8AndSize(item, &len);
        if (!text) {
            std::string err = zpy_PyErr_ToString();
            namesError(err.c_str());
        }
        if (std::char_traits<char>::find(text, static_cast<size_t>(len), '\0') != nullptr)
            namesError("Name holds a NUL character");
        if (len > ZLVO_MAXNAMELEN) {
            PyErr_Format(zpy_interf_exc,
                         "Error in argument 'names': Name of %zd bytes is longer than %d bytes",
                         len, ZLVO_MAXNAMELEN);
            zpy::raisePending();
        }
        if (*count == INT_MAX) namesError("Too many strings provided");
        buf.insert(buf.end(), text, text + len);
        buf.push_back('\0');
        ++*count;
    }
    if (PyErr_Occurred()) {
        std::string text = zpy_PyErr_ToString();
        namesError(text.c_str());
    }
    return buf;
}

}  // namespace

PyObject *zpy_problem_addNames(problem_s *p, int type, PyObject *oNames, PyObject *oFirst,
                               PyObject *oLast) {
    int first = 0, last = 0;
    Py_ssize_t count = 0;
    std::vector<char> packed = packNames(oNames, &count);
    if (oFirst && oFirst != Py_None) zpy::convertArg(convertArgToInt, oFirst, "first", &first);
    if (oLast && oLast != Py_None)
        zpy::convertArg(convertArgToInt, oLast, "last", &last);
    else
        last = defaultLastName(p, type);
    CALL_OR_RAISE(ZLVOaddnames_witharraysizes, p, type, packed.empty() ? nullptr : packed.data(),
                  static_cast<int64_t>(packed.size()), static_cast<int64_t>(count), first, last);
    Py_RETURN_NONE;
}

PyObject *zpy_problem_delObj(problem_s *p, int objidx) {
    CALL_OR_RAISE(ZLVOdelobj, p, objidx);
    // Objective 0 may be a nonlinear one, held through its transfer row and column: they go
    // with it. Other objectives are linear and only the solver's objective goes.
    if (objidx == 0 && problem_del_nonlin_obj(p) != 0) zpy::raisePending();
    Py_RETURN_NONE;
}

PyObject *zpy_problem_setDefaultControl(problem_s *p, PyObject *args, PyObject *kwargs) {
    static char *kwlist[] = {const_cast<char *>("control"), nullptr};
    PyObject *oControl = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O", kwlist, &oControl)) zpy::raisePending();
    int id = 0;
    if (PyUnicode_Check(oControl)) {
        Py_ssize_t len = 0;
        const char *name = PyUnicode_AsUTF8AndSize(oControl, &len);
        if (!name) zpy::raisePending();
        // No control name holds a NUL: such a text is unknown, not looked up by its prefix.
        id = -1;
        if (std::char_traits<char>::find(name, static_cast<size_t>(len), '\0') == nullptr)
            CALL_OR_RAISE(ZLVOgetcontrolinfo, p, name, &id, nullptr);
        if (id == -1) {
            PyErr_Format(zpy_interf_exc, "Unknown control: %s", name);
            zpy::raisePending();
        }
    } else {
        zpy::convertArg(convertArgToInt, oControl, "control", &id);
    }
    CALL_OR_RAISE(ZLVOsetdefaultcontrol, p, id);
    Py_RETURN_NONE;
}
