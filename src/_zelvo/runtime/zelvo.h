// Common includes of the _zelvo extension module.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <cstring>

#include <zlvo.h>

struct problem_s;
struct branchobj_s;
struct var_s;
struct constraint_s;
struct sos_s;
class CallbackException;
struct boundmap;
struct namemap;
struct indexset;

// Entry-point barrier: exceptions of the module's own C++ code never cross into Python.
// A carried Python error is restored, standard exceptions are translated, anything else
// becomes RuntimeError "Unknown exception in Zelvo module".
void zpy_translateCurrentException();

#define ZPY_BEGIN try {
#define ZPY_END(failval)                 \
    }                                    \
    catch (...) {                        \
        zpy_translateCurrentException(); \
        return failval;                  \
    }

// A zero-filled static type object with its header, name and record size set; callers fill
// in the slots they use.
inline PyTypeObject zpy_typeTemplate(const char *name, Py_ssize_t basicsize) {
    PyTypeObject t;
    std::memset(static_cast<void *>(&t), 0, sizeof t);
    PyVarObject head = {PyObject_HEAD_INIT(nullptr) 0};
    t.ob_base = head;
    t.tp_name = name;
    t.tp_basicsize = basicsize;
    return t;
}
