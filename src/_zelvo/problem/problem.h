// The record behind zelvo.problem.
#pragma once

#include <memory>
#include <vector>

#include "model/rowsink.h"
#include "runtime/zelvo.h"

struct rowcolmap;
struct userfuncmap;

struct problem_s {
    PyObject_HEAD PyObject *dict;  // instance dictionary
    PyObject *weakrefs;            // weak-reference list
    ZLVOprob prob;                 // solver handle; null until initialised and after release
    ZSLPprob slpprob;              // nonlinear-layer handle
    problem_s *parent;             // callback views only: the user's problem (owned reference)
    CallbackException *exception;  // exception saved by a callback; null on callback views
    PyObject *vars;                // linked zelvo.var objects in column order
    PyObject *constraints;         // linked zelvo.constraint objects in row order
    PyObject *sos;                 // linked zelvo.sos objects in set order
    // The parameter objects while they live, made on first read (borrowed: each holds the
    // problem and clears its entry here when it goes), so that they keep the problem alive
    // without a reference cycle and a problem nobody reaches is freed at once.
    PyObject *controls;
    PyObject *attributes;
    PyObject *objcontrols;
    PyObject *objattribs;
    std::vector<PyObject *> *objElements[2];  // borrowed elements of objcontrols, objattribs
    int32_t paramState;                       // ZPY_PARAMS_NONE, _LIVE or _RELEASED
    rowcolmap *unlinkedVars;
    rowcolmap *unlinkedConstraints;
    rowcolmap *unlinkedSos;
    PyObject *callbacks;  // callback kind -> list of callback entries
    PyObject *msJobs;     // data of queued multistart jobs
    int32_t cachedParam;  // last value read of ZLVO_FORMULACOLUMN; -1 when none
    int32_t nlConstraintCount;
    int32_t nlObjective;
    userfuncmap *userFuncs;
    int32_t objTransferCol;
    int32_t objTransferRow;
    int32_t outputFlag;
    branchobj_s *branchobjs;
    problem_s *prevProblem;
    problem_s *nextProblem;
};

// States of a problem's parameter objects: never initialised (the members do not exist),
// initialised (read or made on demand), released (the members are None).
enum { ZPY_PARAMS_NONE = 0, ZPY_PARAMS_LIVE = 1, ZPY_PARAMS_RELEASED = 2 };

extern PyTypeObject zelvo_problemType;

// The problem layer's part of module start-up (setup.cpp): 0, or -1 with an exception set.
int zpy_problem_setup(PyObject *module);
// Fills the modelling layer's linked-object table (linked.cpp).
void zpy_problem_fillLinkedOps();

// Releases everything the problem holds while keeping the object alive (uninitialised).
void problem_freeresources(problem_s *p);
// Releases the solver entities of the branching objects made on the problem (or view).
void problem_freebranchobjs(problem_s *p);
// Registers the callbacks of src anew on its copy dst; set by the callbacks layer at start-up.
// 0, or -1 with the error set.
extern int (*zpy_problemCopyCallbacks)(problem_s *dst, problem_s *src);

// The per-problem message callback handed to the solver.
void zpr_py_print_prob(ZLVOprob prob, void *data, const char *msg, int len, int msgType);

// State checks at the door of problem-level entry points.
int checkProblemIsInitialized(const problem_s *p);
bool zpy_isOriginalProb(const problem_s *p);
void zpy_setErrorCannotPassObjectsNames(const char *kind, bool names);
int zpy_checkObjPropsAvailable(const problem_s *p, const char *what);

// The problem a solver call charges callback exceptions to.
inline const problem_s *zpy_exceptionOwner(const problem_s *p) {
    return p;
}

// Ordered maps owned by a problem: serial of a deprecated unlinked object -> solver index,
// and callable -> user-function records of the nonlinear layer.
rowcolmap *rowcolmap_new();
int rowcolmap_get(const rowcolmap *map, uint64_t serial, long *out);
bool rowcolmap_has(const rowcolmap *map, uint64_t serial);
int rowcolmap_set(rowcolmap *map, uint64_t serial, long index);
int rowcolmap_del(rowcolmap *map, uint64_t serial);
int rowcolmap_copy(rowcolmap **dst, const rowcolmap *src);
int rowcolmap_free(rowcolmap **map);
size_t rowcolmap_size(const rowcolmap *map);
// After the solver deleted the indices `sorted` (ascending, distinct): their entries leave the
// map and every later index moves down by the number of deleted indices below it.
void rowcolmap_dropIndices(rowcolmap *map, const int *sorted, size_t n);

// A user-function record is identified by its callable, its number of arguments and its
// derivative mode (the library calls each mode's functions differently); the map owns the
// records it holds (freed on the default heap) and a reference on each callable.
struct userfunc_s;
userfuncmap *userfuncmap_new();
userfunc_s *userfuncmap_get(const userfuncmap *map, PyObject *callable, int nargs, int mode);
int userfuncmap_add(userfuncmap *map, userfunc_s *record, PyObject *callable, int nargs,
                    int mode);
void userfuncmap_free(userfuncmap **map);
// The first record for which pred(record, ctx) holds, with its callable, argument count and
// mode; null when none does.
userfunc_s *userfuncmap_find(const userfuncmap *map, bool (*pred)(const userfunc_s *, void *),
                             void *ctx, PyObject **callable, int *nargs, int *mode);
// Calls fn(record, callable, nargs, mode, ctx) for every record of the map.
void userfuncmap_each(const userfuncmap *map,
                      void (*fn)(const userfunc_s *, PyObject *, int, int, void *), void *ctx);
// Gives a copy its own registrations of the source's user functions and points the copied
// formulas at them (the library's copy shares the source's, which go with the source).
// 0, or -1 with the error set.
int copyUserFunctions(problem_s *dst, const problem_s *src);
// The callable registered under the solver's user-function index `index` (borrowed), with
// its argument count and user-function operation; null (no exception) when unknown.
PyObject *zpy_userFunctionOf(const problem_s *p, int index, int *nargs, int *op);
// Registers the user function of a user-function node with arguments `args` (callable first)
// and operation `op` with the problem's nonlinear layer, once per callable, argument count and derivative mode:
// 0 and the solver's index, or -1 with an exception.
int createUserFunction(problem_s *p, PyObject *args, int op, int *index);
// The same for `callable` with `nargs` arguments.
int registerUserFunction(problem_s *p, PyObject *callable, int nargs, int op, int *index);

// Marks the linked model objects deleted and drops the lists and maps; `final` leaves no lists.
void problem_clearmodeldata(problem_s *p, bool final);

// Linked-object registry.
// Removes the last n items of a list; 0 or -1 with the error pending.
int zpy_shrinkList(PyObject *list, Py_ssize_t n);
// New linked objects (new references) or null with the allocation error set.
PyObject *zpy_newLinkedVar(problem_s *p, int col);
PyObject *zpy_newLinkedConstraint(problem_s *p, int row);
PyObject *zpy_newLinkedSos(problem_s *p, int set);
bool hasLinkedObjects(const problem_s *p);
bool zpy_hasUnlinkedMaps(const problem_s *p);

// Creates objects before a solver add and withdraws them unless committed.
class NlObjectiveLift;
class ModelObjManager {
  public:
    ModelObjManager(problem_s *p, PyObject *list);
    virtual ~ModelObjManager();
    ModelObjManager(const ModelObjManager &) = delete;
    ModelObjManager &operator=(const ModelObjManager &) = delete;
    void addObjs(int n);
    void commit();

  protected:
    virtual PyObject *create(problem_s *p, int index) = 0;
    problem_s *problem_;
    PyObject *list_;
    Py_ssize_t committed_;
    // Keeps a nonlinear objective's transfer row and column after new rows and columns.
    std::unique_ptr<NlObjectiveLift> lift_;
};
class VarManager : public ModelObjManager {
  public:
    using ModelObjManager::ModelObjManager;
    ~VarManager() override = default;

  protected:
    PyObject *create(problem_s *p, int index) override;
};
class ConstraintManager : public ModelObjManager {
  public:
    using ModelObjManager::ModelObjManager;
    ~ConstraintManager() override = default;

  protected:
    PyObject *create(problem_s *p, int index) override;
};
class SOSManager : public ModelObjManager {
  public:
    using ModelObjManager::ModelObjManager;
    ~SOSManager() override = default;

  protected:
    PyObject *create(problem_s *p, int index) override;
};

// After the solver deleted `indices` (kind: 0 var, 1 constraint, 2 sos): marks, removes and
// renumbers; duplicates are ignored. Objects of the deprecated unlinked mode (`linked` false)
// are only removed: they keep their serials and stay usable. 0 or -1 with the error pending.
int zpy_delModelObjs(PyObject *list, const int *indices, size_t n, int kind, bool linked = true);
void zpy_markObjDeleted(PyObject *obj, int kind);
void zpy_setObjIndex(PyObject *obj, int kind, int index);

// Deletes columns (kind 0), rows (1) or sets (2) from the solver, each index once, and then
// their objects from the list (in the deprecated unlinked mode also their serials from the map,
// the later indices moving down); 0, or -1 with the error set (nothing changed when the solver
// refused).
int zpy_deleteObjects(problem_s *p, int kind, std::vector<int> &indices);
// The object lists after the solver problem was replaced as a whole (loaders, files, restore):
// the old objects are marked deleted and new ones made for every column, row and set. Throw
// nanobind::python_error on failure.
void problem_afterReload(problem_s *p);
void problem_afterRestore(problem_s *p);
// A count attribute of the problem (columns, rows, sets) as an int: 0, or the failing code
// (InterfaceError for a value outside 0 .. 2^31-1) with the error set.
int zpy_readCount(problem_s *p, int id, int *out);
// The problem's nonlinear row count read from the nonlinear layer after a load or read (0 kept
// by a library without a nonlinear store): 0, or the failing code with the error set.
int zpy_readNonlinearRowCount(problem_s *p);

// Creates n columns of one type and common bounds and their linked variables.
int create_linked_vars(problem_s *p, PyObject **out, int n, int vartype, double lb, double ub,
                       double threshold);

// Column of an unlinked variable (by serial) that `p` holds in the deprecated unlinked mode:
// 0 and the column, or -1 without an exception when the serial is not mapped.
int zpy_unlinkedVarColumn(const problem_s *p, uint64_t serial, int *column);
// How the row conversion finds columns of `p` (or of the user's problem behind a callback
// view `p`).
zpy_ColumnResolver zpy_problemColumns(const problem_s *p);

// The problem's methods (the table is generated in the methods layer, which installs it).
PyObject *problem_addConstraint(problem_s *p, PyObject *args, PyObject *kwargs);
// The positional elements of the constructor: a name, or model objects (alone or in nested
// containers) that are added as constraints or objectives.
int problem_declareElements(problem_s *p, PyObject *args, bool hasName);
PyObject *problem_addObjective(problem_s *p, PyObject *args, PyObject *kwargs);
PyObject *problem_getIndex(problem_s *p, PyObject *obj);
// Applies the module's default controls to a new problem; 0 or -1 with the error pending.
int problem_applyDefaultControls(problem_s *p);
int isMipProblem(problem_s *p, int *result);
