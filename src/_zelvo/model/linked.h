// How a linked variable, constraint or set reaches the problem that owns it. The modelling
// layer sees the owner only as an opaque pointer; the problem layer fills `zpy_linked` at its
// set-up (problem/linked.cpp).
#pragma once

#include "runtime/zelvo.h"

struct zpy_LinkedOps {
    // 0 when the properties of the problem's objects can be read and changed; -1 with
    // InterfaceError naming `what` ("Variable", ...) when the problem is presolved or a
    // callback view.
    int (*checkAvailable)(const problem_s *p, const char *what);
    // True while the problem is neither presolved nor a callback view.
    bool (*isOriginal)(const problem_s *p);
    // Runs `fn(handle, context)` on the problem's solver handle with the gateway's steps
    // (interpreter released, callback exceptions restored); returns the library's code.
    int (*call)(const problem_s *p, const char *name, int (*fn)(ZLVOprob, void *), void *context);
    // The problem's variables in column order (borrowed; null when it has none).
    PyObject *(*variables)(const problem_s *p);
    // A value of the module-wide controls by lower-case name (borrowed; null when unset).
    PyObject *(*globalControl)(const char *name);
    // The callable registered with the problem's nonlinear layer under solver index `index`,
    // with its argument count and user-function operation (borrowed; null, no exception
    // set, when the problem has no function of that index).
    PyObject *(*userFunction)(const problem_s *p, int index, int *nargs, int *op);
};

extern zpy_LinkedOps zpy_linked;

template <typename T>
struct zpy_nondeduced {
    using type = T;
};

// CALLLIB for the modelling layer: fn(handle, args...) on `owner`'s solver handle. The
// arguments are evaluated here, while the interpreter is held.
template <typename... Params>
inline int zpy_linkedLib(int (*fn)(ZLVOprob, Params...), const char *name, const problem_s *owner,
                         typename zpy_nondeduced<Params>::type... args) {
    auto call = [&](ZLVOprob h) { return fn(h, args...); };
    using Call = decltype(call);
    return zpy_linked.call(
        owner, name, [](ZLVOprob h, void *c) { return (*static_cast<Call *>(c))(h); }, &call);
}

#define ZPY_LINKED_LIB(fn, owner, ...) zpy_linkedLib(fn, #fn, owner, ##__VA_ARGS__)

inline int zpy_linkedAvailable(const problem_s *p, const char *what) {
    return zpy_linked.checkAvailable(p, what);
}
