// The module's one global environment record and its exception classes.
#pragma once

#include "runtime/zelvo.h"

struct zpr_py_env_s {
    PyObject *module;               // not owned; non-null once the module is initialised
    uint64_t nextVarSerial;         // serial of the next unlinked variable
    uint64_t nextConstraintSerial;  // serial of the next unlinked constraint
    uint64_t nextSosSerial;         // serial of the next unlinked set
    PyObject *globalControls;       // module-wide zelvo.control object
    PyObject *controlTable;         // lower-case control name -> (id, type, source)
    PyObject *attributeTable;       // same for attributes; empty = tables not filled
    PyObject *defaultControls;      // control name -> value applied to new problems
    PyObject *msgHandlers;          // deprecated module message handlers: [callable, data]
    int32_t nlState;                // -1 untried, 1 nonlinear layer available, 0 unavailable
    int32_t startCount;             // library start levels held
    uint8_t outputEnabled;
    uint8_t constraintOpsEnabled;
    boundmap *varLbMap;
    boundmap *varUbMap;
    boundmap *varTholdMap;
    namemap *varNameMap;
    PyObject *varDtype;
    PyObject *exprDtype;
    PyObject *constraintDtype;
    PyObject *scipySparse;
    PyObject *sparrayType;
    PyObject *spmatrixType;
    PyObject *ndarrayType;
    // The module's comparator ufuncs by comparison code (Py_LT .. Py_GE): element-wise
    // comparisons that keep each element's result (a constraint) instead of its truth value.
    PyObject *objComparators[6];
    problem_s *problems;  // head of the live-problem list, newest first
};

extern zpr_py_env_s zpr_py_env;

// Non-zero while this thread compares model objects structurally (isEqual, dictionary lookups
// by variable): its ==, <= and >= then compare instead of building constraints. Per thread, so
// that no other thread's operators change meaning meanwhile.
extern thread_local int zpy_constraintOpsSuspended;

// Suspends the constraint operators on this thread for the guard's lifetime (nests).
struct ConstraintOpsSuspension {
    ConstraintOpsSuspension() { ++zpy_constraintOpsSuspended; }
    ~ConstraintOpsSuspension() { --zpy_constraintOpsSuspended; }
    ConstraintOpsSuspension(const ConstraintOpsSuspension &) = delete;
    ConstraintOpsSuspension &operator=(const ConstraintOpsSuspension &) = delete;
};

extern PyObject *zpy_model_exc;
extern PyObject *zpy_interf_exc;
// An unknown control or attribute name: an InterfaceError that is also an AttributeError, so
// that getattr with a default and hasattr work on the controls and attributes objects.
extern PyObject *zpy_unknown_name_exc;
extern PyObject *zpy_solver_exc;
extern PyObject *zpy_model_warn;
extern PyObject *zpy_deprec_warn;

// Library life (library.cpp).
int turnZLVOon(const char *path, bool explicitCall);
int turnZLVOoff(bool oneLevel);
int zpr_py_print(ZLVOobject_s *obj, void *data, void *thread, const char *msg, int len, int msgType);
void zpr_py_flush_stdout();
void zpr_py_print_general(const char *msg);

// Hooks the layers above register with the library's life. A start hook runs after each
// successful start (0, or -1 with an exception set: the start is then undone); a release hook
// runs when the last start level is released, before the library goes. Hooks run in the order
// they were added; adding one twice keeps the first. 0, or -1 with an exception set.
typedef int (*zpy_libraryStartHook)();
typedef void (*zpy_libraryReleaseHook)();
int zpy_addLibraryStartHook(zpy_libraryStartHook fn);
int zpy_addLibraryReleaseHook(zpy_libraryReleaseHook fn);

// The runtime's part of module start-up (environment record, exception classes, handle types)
// and of unloading (drops the record and releases the library). 0, or -1 with an exception set.
int zpy_runtime_setup(PyObject *module);
void zpy_runtime_teardown();

// Adds `object` to the module under `name` (a new reference is taken); 0 or -1.
int zpy_addModuleObject(PyObject *module, const char *name, PyObject *object);
