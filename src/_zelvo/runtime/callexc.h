// Carrying a Python error across solver calls and out of callbacks.
#pragma once

#include <nanobind/nanobind.h>

#include <new>

#include "runtime/zelvo.h"

class CallbackException {
public:
    CallbackException() = default;
    CallbackException(const CallbackException &) = delete;
    CallbackException &operator=(const CallbackException &) = delete;
    ~CallbackException() { clear(); }

    bool empty() const { return error_ == nullptr; }

    // Moves the pending Python error into this record (which must be empty).
    // Returns false when the carried error could not be allocated; the error then stays pending.
    bool take() {
        error_ = new (std::nothrow) nanobind::python_error();
        return error_ != nullptr;
    }

    // Makes the carried error the pending Python error again (replacing any) and empties the record.
    void restore() {
        if (error_) {
            nanobind::python_error *e = error_;
            error_ = nullptr;
            e->restore();
            delete e;
        }
    }

    // Drops a carried error without raising or reporting it.
    void clear() {
        if (error_) {
            nanobind::python_error *e = error_;
            error_ = nullptr;
            delete e;
        }
    }

private:
    nanobind::python_error *error_ = nullptr;
};

// Moves a pending Python error into `holder` (left untouched when none is pending).
inline void parkPendingError(CallbackException *holder) {
    if (PyErr_Occurred()) holder->take();
}
