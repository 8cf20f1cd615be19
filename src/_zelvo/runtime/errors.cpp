// Solver errors as Python exceptions.
#include "runtime/errors.h"

#include "runtime/env.h"

namespace {

// Picks the Python exception for a failed solver call. A null object stands for the global
// environment, whose last error is read directly; other objects go to the reporter registered by
// the layer above, which keeps this code independent of the entity types.
constexpr const char *kEnvFallback = "Unidentified error associated with the global environment";

zpy_entityErrorReporter entityReporter = nullptr;

}  // namespace

void zpy_setEntityErrorReporter(zpy_entityErrorReporter fn) {
    entityReporter = fn;
}

void setZlvoErrIfNull(const PyObject *object, const PyObject *result) {
    if (result == nullptr) setZlvoErr(object);
}

void setZlvoErr(const PyObject *object) {
    // An error raised earlier, for example inside a callback, is closer to the cause and is kept.
    if (PyErr_Occurred()) return;
    // One byte more than the 512 passed below, so the zeroed last byte still ends the text.
    char buf[513];
    std::memset(buf, 0, sizeof buf);
    int code = 0;
    PyObject *obj = const_cast<PyObject *>(object);

    if (obj == nullptr) {
        ZLVO_ge_getlasterror(&code, buf, 512, nullptr);
        if (code == 0 && buf[0] == '\0') std::strcpy(buf, kEnvFallback);
        // Bytes that are not UTF-8 are replaced rather than hiding the error.
        PyObject *msg = PyUnicode_DecodeUTF8(buf, static_cast<Py_ssize_t>(std::strlen(buf)),
                                             "replace");
        // If decoding fails, its own exception stays pending, so the caller still has an error to
        // report.
        if (msg) {
            PyErr_SetObject(zpy_interf_exc, msg);
            Py_DECREF(msg);
        }
        return;
    }
    if (entityReporter && entityReporter(obj)) return;
    // Reached when no reporter is registered or it did not recognise the object; an exception is
    // still set.
    PyErr_SetString(zpy_interf_exc, "");
}
