// Module start-up and unloading, and the global environment record.
#include <vector>

#include "include/arrays.h"
#include "include/branchobj.h"
#include "include/controls.h"
#include "include/env.h"
#include "include/handles.h"
#include "include/maps.h"
#include "include/model.h"
#include "include/problem.h"

// Builds the extension module and holds the state that the rest of the program shares through
// zpr_py_env and the exception globals. PyInit__zelvo readies the types, creates the module, fills
// the record, creates the exception classes and then adds the public names, in that order because
// later steps read what earlier ones stored. Any failure goes through failInit, which drops the
// module; its deallocation runs zelvomod_freeModule, the same cleanup as a normal unload. That
// cleanup therefore has to cope with a record that is only partly filled.
zpr_py_env_s zpr_py_env;

// Null until PyInit__zelvo creates the classes. Each global owns a reference, separate from the
// one the module gets on export.
PyObject *zpy_model_exc;
PyObject *zpy_interf_exc;
PyObject *zpy_solver_exc;
PyObject *zpy_model_warn;
PyObject *zpy_deprec_warn;

namespace {

// Lives as long as the process because moduleDef and the function objects made from it point into
// this storage; adding entries after the module exists could move it under them.
std::vector<PyMethodDef> moduleMethods;

void zelvomod_freeModule(void *) {
    Py_CLEAR(zpr_py_env.globalControls);
    Py_CLEAR(zpr_py_env.defaultControls);
    Py_CLEAR(zpr_py_env.controlTable);
    Py_CLEAR(zpr_py_env.attributeTable);
    Py_CLEAR(zpr_py_env.msgHandlers);
    Py_CLEAR(zpr_py_env.ndarrayType);
    Py_CLEAR(zpr_py_env.varDtype);
    Py_CLEAR(zpr_py_env.exprDtype);
    Py_CLEAR(zpr_py_env.constraintDtype);
    Py_CLEAR(zpr_py_env.scipySparse);
    Py_CLEAR(zpr_py_env.sparrayType);
    Py_CLEAR(zpr_py_env.spmatrixType);
    Py_CLEAR(zpy_model_exc);
    Py_CLEAR(zpy_interf_exc);
    Py_CLEAR(zpy_solver_exc);
    Py_CLEAR(zpy_model_warn);
    Py_CLEAR(zpy_deprec_warn);
    boundmap_free(&zpr_py_env.varLbMap);
    boundmap_free(&zpr_py_env.varUbMap);
    boundmap_free(&zpr_py_env.varTholdMap);
    namemap_free(&zpr_py_env.varNameMap);
    // Has to come before the memset, since it reads startCount and nlState to know how many levels
    // to free and whether ZSLP is among them.
    turnZLVOoff(false);
    // Also resets the module pointer, which lets PyInit__zelvo run again.
    std::memset(&zpr_py_env, 0, sizeof zpr_py_env);
}

// The -1 says that the state is global, so the module does not support several interpreters. The
// method table is null here and is filled in by buildMethodTable, which must run before the module
// is created.
PyModuleDef moduleDef = {
    PyModuleDef_HEAD_INIT,
    "_zelvo",
    "Create, solve, query and handle optimization problems with the zelvo solver.",
    -1,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    zelvomod_freeModule,
};

// PyModule_AddObject takes over a reference only on success. The extra one is made for it and
// dropped on failure, so the caller's own reference survives either way, as the static types and
// the globals require.
int addModuleObject(PyObject *module, const char *name, PyObject *object) {
    Py_INCREF(object);
    int rc = PyModule_AddObject(module, name, object);
    if (rc < 0) Py_DECREF(object);
    return rc;
}

int init_structures(PyObject *module) {
    struct {
        const char *name;
        PyObject *value;
    } constants[] = {
        {"continuous", PyLong_FromLong(0)},     {"binary", PyLong_FromLong(1)},
        {"integer", PyLong_FromLong(2)},        {"semicontinuous", PyLong_FromLong(3)},
        {"semiinteger", PyLong_FromLong(4)},    {"partiallyinteger", PyLong_FromLong(5)},
        {"minimize", PyLong_FromLong(1)},       {"maximize", PyLong_FromLong(-1)},
        {"infinity", PyFloat_FromDouble(1e20)},
    };
    int rc = 0;
    // The values were all created up front, so the loop goes on after a failure: the first one
    // sets rc, and from then on each value is released instead of added. A value that was added
    // belongs to the module and is skipped by the continue.
    for (auto &c : constants) {
        if (rc == 0 && c.value && PyModule_AddObject(module, c.name, c.value) == 0) continue;
        if (rc == 0 && !PyErr_Occurred()) PyErr_NoMemory();
        rc = -1;
        Py_XDECREF(c.value);
    }
    if (rc != 0) return -1;
    zpr_py_env.nextVarSerial = 1;
    zpr_py_env.nextConstraintSerial = 1;
    zpr_py_env.nextSosSerial = 1;
    return 0;
}

void buildMethodTable() {
    // A second initialization reuses the table; appending again would list each method twice.
    if (!moduleMethods.empty()) return;
    for (PyMethodDef *table : {zpy_runtime_methods, zpy_model_methods, zpy_problem_module_methods})
        for (PyMethodDef *m = table; m->ml_name; ++m) moduleMethods.push_back(*m);
    // The loop leaves out the terminator of each source table, so the joined one needs its own.
    moduleMethods.push_back({nullptr, nullptr, 0, nullptr});
    // Taken only after the last push_back, because growth moves the elements.
    moduleDef.m_methods = moduleMethods.data();
}

// Accepts null for failures before the module exists. A more specific exception that is already
// pending is kept, and the result is null in every case, so callers can return it directly.
PyObject *failInit(PyObject *module) {
    Py_XDECREF(module);
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_RuntimeError, "Error initializing the Zelvo module");
    return nullptr;
}

}  // namespace

extern "C" PyMODINIT_FUNC PyInit__zelvo(void) {
    if (zpr_py_env.module) return nullptr;
    PyTypeObject *types[] = {&zelvo_varType,        &zelvo_sosType,        &zelvo_expressionType,
                             &zelvo_constraintType, &zelvo_ctrlType,       &zelvo_attrType,
                             &zelvo_objctrlType,    &zelvo_objattrType,    &zelvo_problemType,
                             &zelvo_branchobjType,  &zelvo_poolcutType,    &zelvo_zlvoobjectType,
                             &zelvo_voidstarType,   &zelvo_lintermType,    &zelvo_quadtermType,
                             &zelvo_nonlinType};
    for (PyTypeObject *t : types)
        if (PyType_Ready(t) < 0) return failInit(nullptr);

    // Growing the vector can throw, and a C++ exception must not escape into the interpreter's C
    // code.
    try {
        buildMethodTable();
    } catch (...) {
        PyErr_NoMemory();
        return failInit(nullptr);
    }
    PyObject *m = PyModule_Create2(&moduleDef, 1013);
    if (!m) return failInit(nullptr);
#ifdef Py_GIL_DISABLED
    // A free-threaded interpreter would otherwise switch the lock on by itself and warn at import.
    // Code that goes without locks of its own, such as zpy_KeptBlocks, relies on it.
    if (PyUnstable_Module_SetGIL(m, Py_MOD_GIL_USED) < 0) return failInit(m);
#endif
    // The record is filled before the module is published so that unloading can undo it.
    zpr_py_env.globalControls = ctrl_base(nullptr, -1);
    if (!zpr_py_env.globalControls) return failInit(m);
    if (!(zpr_py_env.defaultControls = PyDict_New())) return failInit(m);
    if (!(zpr_py_env.controlTable = PyDict_New())) return failInit(m);
    if (!(zpr_py_env.attributeTable = PyDict_New())) return failInit(m);
    if (!(zpr_py_env.msgHandlers = PyList_New(0))) return failInit(m);
    // The comma operator sets MemoryError first and then returns failInit's null, so the general
    // RuntimeError is not used here.
    if (!(zpr_py_env.varLbMap = boundmap_new())) return PyErr_NoMemory(), failInit(m);
    if (!(zpr_py_env.varUbMap = boundmap_new())) return PyErr_NoMemory(), failInit(m);
    if (!(zpr_py_env.varTholdMap = boundmap_new())) return PyErr_NoMemory(), failInit(m);
    if (!(zpr_py_env.varNameMap = namemap_new())) return PyErr_NoMemory(), failInit(m);
    zpr_py_env.outputEnabled = 1;
    zpr_py_env.constraintOpsEnabled = 1;
    // Any non-zero value makes the first turnZLVOon try ZSLPinit; 0 would rule ZSLP out from the
    // start.
    zpr_py_env.nlState = -1;
    zpr_py_env.startCount = 0;

    struct {
        PyObject **global;
        const char *name;
        PyObject *base;
    } classes[] = {{&zpy_model_exc, "zelvo.ModelError", nullptr},
                   {&zpy_interf_exc, "zelvo.InterfaceError", nullptr},
                   {&zpy_solver_exc, "zelvo.SolverError", nullptr},
                   {&zpy_model_warn, "zelvo.ModelWarning", PyExc_Warning},
                   {&zpy_deprec_warn, "zelvo.DeprecationWarning", PyExc_FutureWarning}};
    // A null base means Exception. The deprecation class derives from FutureWarning, which Python
    // shows by default, unlike its own DeprecationWarning. This loop must precede the exports
    // table, which copies the globals' values.
    for (auto &c : classes)
        if (!(*c.global = PyErr_NewException(c.name, c.base, nullptr))) return failInit(m);

    struct {
        const char *name;
        PyObject *obj;
    } exports[] = {
        {"var", reinterpret_cast<PyObject *>(&zelvo_varType)},
        {"expression", reinterpret_cast<PyObject *>(&zelvo_expressionType)},
        {"sos", reinterpret_cast<PyObject *>(&zelvo_sosType)},
        {"constraint", reinterpret_cast<PyObject *>(&zelvo_constraintType)},
        {"problem", reinterpret_cast<PyObject *>(&zelvo_problemType)},
        {"branchobj", reinterpret_cast<PyObject *>(&zelvo_branchobjType)},
        {"poolcut", reinterpret_cast<PyObject *>(&zelvo_poolcutType)},
        {"linterm", reinterpret_cast<PyObject *>(&zelvo_lintermType)},
        {"quadterm", reinterpret_cast<PyObject *>(&zelvo_quadtermType)},
        {"nonlin", reinterpret_cast<PyObject *>(&zelvo_nonlinType)},
        {"ModelError", zpy_model_exc},
        {"InterfaceError", zpy_interf_exc},
        {"SolverError", zpy_solver_exc},
        {"ModelWarning", zpy_model_warn},
        {"DeprecationWarning", zpy_deprec_warn},
    };
    for (auto &e : exports)
        if (addModuleObject(m, e.name, e.obj) < 0) return failInit(m);

    if (setAltNumOps() == -1) return failInit(m);
    if (init_structures(m) == -1) return failInit(m);
    if (zpy_Sparse_Init() != 0) return failInit(m);
    if (zpy_registerComparatorUfuncs(m) != 0) return failInit(m);
    // Reads the dtypes only now, after the set-up calls above. One that is still null is left out
    // without failing the import.
    struct {
        PyObject *dtype;
        const char *name;
    } dtypes[] = {{zpr_py_env.varDtype, "_npvar"},
                  {zpr_py_env.exprDtype, "_npexpr"},
                  {zpr_py_env.constraintDtype, "_npconstraint"}};
    for (auto &d : dtypes)
        if (d.dtype && addModuleObject(m, d.name, d.dtype) < 0) return failInit(m);

    // Set last, so it marks a complete initialization. It holds no reference of its own and so
    // does not keep the module from being freed.
    zpr_py_env.module = m;
    return m;
}
