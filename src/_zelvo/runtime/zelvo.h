// Common includes of the _zelvo extension module.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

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

// Type slots run behind the same barrier: ZPY_SLOT(fn) is fn behind it, with fn's own
// signature. Every slot a type of the module fills in (type slots, number and mapping slots,
// getters and setters) is given this way; tools/check_slots.py checks the sources for it.
// A failing slot returns its failure value (null, or -1); a slot that has none to return
// (deallocation) reports the error as unraisable instead of letting it escape.
namespace zpy_detail {
template <typename R>
inline R slotFailure() {
    if constexpr (std::is_pointer_v<R>)
        return nullptr;
    else
        return static_cast<R>(-1);
}
template <auto F>
struct Slot;
template <typename R, typename... A, R (*F)(A...)>
struct Slot<F> {
    static R call(A... a) noexcept {
        try {
            return F(a...);
        } catch (...) {
            zpy_translateCurrentException();
            if constexpr (std::is_void_v<R>)
                PyErr_WriteUnraisable(nullptr);
            else
                return slotFailure<R>();
        }
    }
};
}  // namespace zpy_detail
#define ZPY_SLOT(...) (&zpy_detail::Slot<__VA_ARGS__>::call)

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
