// The modelling layer's part of module start-up: its classes and the constants of the modelling
// functions.
#include "model/internal.h"

// Returns 0, or -1 with a Python exception set. The types go in before the constants, and names
// added before a failure stay in the module.
int zpy_model_setup(PyObject *module) {
    struct {
        const char *name;
        PyTypeObject *type;
    } classes[] = {{"var", &zelvo_varType},
                   {"expression", &zelvo_expressionType},
                   {"sos", &zelvo_sosType},
                   {"constraint", &zelvo_constraintType},
                   {"linterm", &zelvo_lintermType},
                   {"quadterm", &zelvo_quadtermType},
                   {"nonlin", &zelvo_nonlinType}};
    // PyType_Ready completes a type's inherited slots, so it runs over the whole table before the
    // module exposes the first type.
    for (auto &c : classes)
        if (PyType_Ready(c.type) < 0) return -1;
    for (auto &c : classes)
        if (zpy_addModuleObject(module, c.name, reinterpret_cast<PyObject *>(c.type)) < 0)
            return -1;

    struct {
        const char *name;
        PyObject *value;
    } constants[] = {
        {"continuous", PyLong_FromLong(0)},     {"binary", PyLong_FromLong(1)},
        {"integer", PyLong_FromLong(2)},        {"semicontinuous", PyLong_FromLong(3)},
        {"semiinteger", PyLong_FromLong(4)},    {"partiallyinteger", PyLong_FromLong(5)},
        {"minimize", PyLong_FromLong(1)},       {"maximize", PyLong_FromLong(-1)},
        {"infinity", PyFloat_FromDouble(ZLVO_INFINITY)},
    };
    int rc = 0;
    for (auto &c : constants) {
        // PyModule_AddObject takes over the reference only on success. After a failure the loop
        // goes on just to release what was not handed over: if "integer" fails, it and the six
        // values after it are released.
        if (rc == 0 && c.value && PyModule_AddObject(module, c.name, c.value) == 0) continue;
        if (rc == 0 && !PyErr_Occurred()) PyErr_NoMemory();
        rc = -1;
        Py_XDECREF(c.value);
    }
    return rc;
}
