// Solver errors as Python exceptions.
#include "runtime/errors.h"

#include "runtime/env.h"

namespace {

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
    if (PyErr_Occurred()) return;
    char buf[513];
    std::memset(buf, 0, sizeof buf);
    int code = 0;
    PyObject *obj = const_cast<PyObject *>(object);

    if (obj == nullptr) {
        ZLVO_ge_getlasterror(&code, buf, 512, nullptr);
        if (code == 0 && buf[0] == '\0') std::strcpy(buf, kEnvFallback);
        PyErr_SetString(zpy_interf_exc, buf);
        return;
    }
    if (entityReporter && entityReporter(obj)) return;
    PyErr_SetString(zpy_interf_exc, "");
}
