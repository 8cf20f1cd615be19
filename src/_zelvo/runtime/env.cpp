// The global environment record, the exception classes and the runtime's part of start-up.
#include <initializer_list>

#include "runtime/env.h"

#include "runtime/handles.h"
#include "runtime/numpy.h"
#include "runtime/serialmaps.h"

// Holds the module's global state and builds it up and tears it down. zpy_runtime_setup readies
// the handle types, fills the record, creates the exception classes, publishes them in the module
// and finally imports numpy support; the first failure stops it with -1. zpy_runtime_teardown
// drops the same references, frees the maps, releases the library and zeroes the record. Other
// layers reach the record and the exception classes as plain globals, so these are usable only
// between the two calls.
zpr_py_env_s zpr_py_env;
thread_local int zpy_constraintOpsSuspended = 0;

PyObject *zpy_model_exc;
PyObject *zpy_interf_exc;
PyObject *zpy_unknown_name_exc;
PyObject *zpy_solver_exc;
PyObject *zpy_model_warn;
PyObject *zpy_deprec_warn;

int zpy_addModuleObject(PyObject *module, const char *name, PyObject *object) {
    // PyModule_AddObject takes over a reference only when it succeeds. The extra one is taken up
    // front for the module and given back on failure, so the caller's own reference is untouched
    // either way.
    Py_INCREF(object);
    int rc = PyModule_AddObject(module, name, object);
    if (rc < 0) Py_DECREF(object);
    return rc;
}

int zpy_runtime_setup(PyObject *module) {
    for (PyTypeObject *t : {&zelvo_poolcutType, &zelvo_zlvoobjectType, &zelvo_voidstarType})
        if (PyType_Ready(t) < 0) return -1;

    // The record is filled before the module is published so that unloading can undo it.
    if (!(zpr_py_env.defaultControls = PyDict_New())) return -1;
    // The tables start empty, which marks them as not filled yet.
    if (!(zpr_py_env.controlTable = PyDict_New())) return -1;
    if (!(zpr_py_env.attributeTable = PyDict_New())) return -1;
    if (!(zpr_py_env.msgHandlers = PyList_New(0))) return -1;
    // A failed map allocation sets no Python error by this path's reckoning, so MemoryError is set
    // here; the comma expression then yields the -1.
    if (!(zpr_py_env.varLbMap = boundmap_new())) return PyErr_NoMemory(), -1;
    if (!(zpr_py_env.varUbMap = boundmap_new())) return PyErr_NoMemory(), -1;
    if (!(zpr_py_env.varTholdMap = boundmap_new())) return PyErr_NoMemory(), -1;
    if (!(zpr_py_env.varNameMap = namemap_new())) return PyErr_NoMemory(), -1;
    zpr_py_env.outputEnabled = 1;
    zpr_py_env.constraintOpsEnabled = 1;
    // This has to be set explicitly: the zero of a static or wiped record would read as
    // "unavailable" instead of "untried".
    zpr_py_env.nlState = -1;
    zpr_py_env.startCount = 0;
    zpr_py_env.nextVarSerial = 1;
    zpr_py_env.nextConstraintSerial = 1;
    zpr_py_env.nextSosSerial = 1;

    struct {
        PyObject **global;
        const char *name;
        PyObject *base;
        const char *exportName;
        const char *doc;
    } classes[] = {
        {&zpy_model_exc, "zelvo.ModelError", nullptr, "ModelError",
         "Raised for a model that cannot be built as written: an invalid expression, "
         "constraint, bound, name or variable type, objects of different problems combined, "
         "and similar faults of the modelling objects."},
        {&zpy_interf_exc, "zelvo.InterfaceError", nullptr, "InterfaceError",
         "Raised for a call that cannot be made: wrong arguments (types, shapes, ranges, "
         "unknown controls or attributes), or an object used while a solve holds it."},
        {&zpy_solver_exc, "zelvo.SolverError", nullptr, "SolverError",
         "Raised when the solver library refuses or fails a call on a problem; the message is "
         "the library's own error text."},
        {&zpy_model_warn, "zelvo.ModelWarning", PyExc_Warning, "ModelWarning",
         "Warns about a model that is accepted but probably not what was meant, such as an "
         "always-true or always-false constraint."},
        {&zpy_deprec_warn, "zelvo.DeprecationWarning", PyExc_FutureWarning, "DeprecationWarning",
         "Warns about a deprecated function, method or argument; the message names what "
         "replaces it."}};
    // A null base makes the class derive from Exception; the two warnings name a warning base so
    // that Python's warning filters apply to them. The loop stores each class in its global, which
    // keeps the creating reference until teardown.
    for (auto &c : classes)
        if (!(*c.global = PyErr_NewExceptionWithDoc(c.name, c.doc, c.base, nullptr))) return -1;
    // Not exported: it prints, and is caught, as the InterfaceError it is.
    PyObject *bases = PyTuple_Pack(2, zpy_interf_exc, PyExc_AttributeError);
    // The tuple needs zpy_interf_exc, so this class can only be built after the loop above.
    if (!bases) return -1;
    zpy_unknown_name_exc = PyErr_NewExceptionWithDoc(
        "zelvo.InterfaceError",
        "Raised for an unknown control or attribute name; also an AttributeError, so that "
        "getattr with a default and hasattr answer for such a name.",
        bases, nullptr);
    // The new class holds its own reference to its bases, so the tuple is released before the
    // result is tested and does not leak on failure.
    Py_DECREF(bases);
    if (!zpy_unknown_name_exc) return -1;
    // Of the three handle types made ready above, this is the one given a name in the module; the
    // other two reach Python only as objects.
    if (zpy_addModuleObject(module, "poolcut", reinterpret_cast<PyObject *>(&zelvo_poolcutType)) < 0)
        return -1;
    for (auto &c : classes)
        if (zpy_addModuleObject(module, c.exportName, *c.global) < 0) return -1;
    return zpy_numpy_import();
}

void zpy_runtime_teardown() {
    // Py_CLEAR accepts null, so members that were never filled, for example after a setup that
    // stopped early, need no test. It also nulls each member before dropping the reference, so
    // code run by a destructor does not see a dying object.
    Py_CLEAR(zpr_py_env.globalControls);
    Py_CLEAR(zpr_py_env.defaultControls);
    Py_CLEAR(zpr_py_env.controlTable);
    Py_CLEAR(zpr_py_env.attributeTable);
    Py_CLEAR(zpr_py_env.msgHandlers);
    Py_CLEAR(zpr_py_env.ndarrayType);
    for (PyObject *&u : zpr_py_env.objComparators) Py_CLEAR(u);
    Py_CLEAR(zpr_py_env.varDtype);
    Py_CLEAR(zpr_py_env.exprDtype);
    Py_CLEAR(zpr_py_env.constraintDtype);
    Py_CLEAR(zpr_py_env.scipySparse);
    Py_CLEAR(zpr_py_env.sparrayType);
    Py_CLEAR(zpr_py_env.spmatrixType);
    Py_CLEAR(zpy_model_exc);
    Py_CLEAR(zpy_unknown_name_exc);
    Py_CLEAR(zpy_interf_exc);
    Py_CLEAR(zpy_solver_exc);
    Py_CLEAR(zpy_model_warn);
    Py_CLEAR(zpy_deprec_warn);
    boundmap_free(&zpr_py_env.varLbMap);
    boundmap_free(&zpr_py_env.varUbMap);
    boundmap_free(&zpr_py_env.varTholdMap);
    namemap_free(&zpr_py_env.varNameMap);
    // Code that runs during this call finds the references and exception classes above already
    // null. The call comes before the wipe because the record also holds startCount, the number of
    // library start levels.
    turnZLVOoff(false);
    // The wipe also resets the plain values and the pointers that own nothing, such as module,
    // without touching a reference count.
    std::memset(&zpr_py_env, 0, sizeof zpr_py_env);
}
