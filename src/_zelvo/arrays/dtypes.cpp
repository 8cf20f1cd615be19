// The NumPy data types of variables, expressions and constraints, their casts, and the
// registration of the element-wise loops of the loop table.
#include <vector>

#include "arrays/arrays.h"
#include "arrays/loops.h"
#include "model/model.h"
#include "runtime/env.h"
#include "runtime/heap.h"

namespace {

// NumPy's object data types flags (NPY_OBJECT_DTYPE_FLAGS).
constexpr char kObjectFlags = NPY_ITEM_REFCOUNT | NPY_LIST_PICKLE | NPY_ITEM_IS_POINTER |
                              NPY_NEEDS_INIT | NPY_NEEDS_PYAPI | NPY_USE_GETITEM;
// Feature versions: above this NumPy uses the 2.x descriptor layout.
constexpr int kLastFeatureOfNumpy1 = 17;
// Type numbers NumPy hands out to user data types start above its own.
constexpr int kLastBuiltinTypeNum = 20;

// The per-type entries that replace NumPy's defaults in a new function table. The pointers are
// already cast to NumPy's signatures, so a wrong function here is not caught by the compiler.
struct ElementFunctions {
    PyArray_GetItemFunc *getitem;
    PyArray_SetItemFunc *setitem;
    PyArray_CopySwapNFunc *copyswapn;
    PyArray_CopySwapFunc *copyswap;
    PyArray_NonzeroFunc *nonzero;
};

// Going through void (*)(void), the generic function pointer type, keeps compilers from warning
// about mismatched signatures. The function must still be callable the way NumPy calls F.
template <typename F, typename G>
F *as(G *g) {
    return reinterpret_cast<F *>(reinterpret_cast<void (*)(void)>(g));
}

// One data type to register. `field` points at the slot in zpr_py_env that receives the finished
// descriptor, which the casts, the loops and the type number lookups read later.
struct DtypeRow {
    char typeChar;
    PyTypeObject *scalarType;
    ElementFunctions fns;
    const char *fieldName;
    PyObject **field;
};

// Registration order: NumPy numbers the types constraint, variable, expression.
std::vector<DtypeRow> dtypeTable() {
    // Copying is the same for all three types, as each element is one object pointer; only
    // reading, writing and truth testing differ. Constraints and variables share one truth test,
    // while expressions have their own.
    auto fns = [](auto get, auto set, auto nonzero) {
        return ElementFunctions{as<PyArray_GetItemFunc>(get), as<PyArray_SetItemFunc>(set),
                                as<PyArray_CopySwapNFunc>(npy_copyswapn),
                                as<PyArray_CopySwapFunc>(npy_copyswap),
                                as<PyArray_NonzeroFunc>(nonzero)};
    };
    return {
        {'c', &zelvo_constraintType,
         fns(npy_constraint_getitem, npy_constraint_setitem, npy_true_nonzero), "constraint",
         &zpr_py_env.constraintDtype},
        {'v', &zelvo_varType, fns(npy_var_getitem, npy_var_setitem, npy_true_nonzero),
         "variable", &zpr_py_env.varDtype},
        {'e', &zelvo_expressionType,
         fns(npy_expression_getitem, npy_expression_setitem, npy_expression_nonzero),
         "expression", &zpr_py_env.exprDtype},
    };
}

// The cast among the object-like types: the same objects, one more reference each.
void npy_object_cast(void *from, void *to, npy_intp n, void *, void *) {
    PyObject **src = static_cast<PyObject **>(from);
    PyObject **dst = static_cast<PyObject **>(to);
    for (npy_intp i = 0; i < n; ++i) {
        PyObject *o = src[i];
        // An empty slot stays empty: a null pointer is copied as null. The objects are not checked
        // against the target type, so code reading the result has to check the element kind
        // itself.
        Py_XINCREF(o);
        dst[i] = o;
    }
}

// `o` is filled by direct assignment, and setting it to null gives the reference away without
// releasing it.
struct Owned {
    PyObject *o = nullptr;
    ~Owned() { Py_XDECREF(o); }
};

int typeNumOf(PyObject *descr) {
    return reinterpret_cast<PyArray_Descr *>(descr)->type_num;
}

// Builds a descriptor for one row, registers it with NumPy and stores a new reference to the
// result in *row.field. The same member assignments serve both NumPy generations, because d points
// either at a copied real descriptor or at a prototype on the stack. Returns 0, or -1 with an
// exception set.
int zpy_registerObjectDtype(const DtypeRow &row) {
    const bool numpy1 = PyArray_GetNDArrayCFeatureVersion() <= kLastFeatureOfNumpy1;
    Owned objectDescr, copy, fields, names, pair;
    PyArray_DescrProto proto;
    PyArray_DescrProto *d = &proto;
    if (!(objectDescr.o = reinterpret_cast<PyObject *>(PyArray_DescrFromType(NPY_OBJECT))))
        return -1;
    if (numpy1) {
        // NumPy 1.x takes a real descriptor: a copy of its object descriptor.
        if (!(copy.o = reinterpret_cast<PyObject *>(
                  PyArray_DescrNew(reinterpret_cast<PyArray_Descr *>(objectDescr.o)))))
            return -1;
        d = reinterpret_cast<PyArray_DescrProto *>(copy.o);
    } else {
        // The prototype starts as raw stack memory. Zeroing leaves the members not assigned below
        // null, and the type and reference count make it pass as a Python object during
        // registration.
        std::memset(static_cast<void *>(&proto), 0, sizeof proto);
        Py_SET_TYPE(reinterpret_cast<PyObject *>(&proto), &PyArrayDescr_Type);
        Py_SET_REFCNT(reinterpret_cast<PyObject *>(&proto), 1);
    }
    void *block = nullptr;
    if (zo_MemoryAllocator_Alloc_Untyped(zo_MemoryAllocator_DefaultHeap, sizeof(PyArray_ArrFuncs),
                                         &block) != 0 ||
        !block) {
        // The allocator reports failure by its return code or a null block, so the Python
        // exception is raised here.
        PyErr_NoMemory();
        return -1;
    }
    PyArray_ArrFuncs *f = static_cast<PyArray_ArrFuncs *>(block);
    std::memset(static_cast<void *>(f), 0, sizeof *f);
    // Fills in NumPy's defaults, so it has to run before the row's own functions are stored.
    PyArray_InitArrFuncs(f);
    f->getitem = row.fns.getitem;
    f->setitem = row.fns.setitem;
    f->copyswapn = row.fns.copyswapn;
    f->copyswap = row.fns.copyswap;
    f->nonzero = row.fns.nonzero;
    // The table lives as long as NumPy 1.x's descriptor; NumPy 2.x copies it.
    struct FreeTable {
        void *block;
        bool keep;
        ~FreeTable() {
            if (!keep) zo_MemoryAllocator_Free_Untyped(zo_MemoryAllocator_DefaultHeap, &block);
        }
    } freeTable{block, false};

    int rc = -1;
    // The descriptor gets a single named field of object type at offset 0. It spans the whole
    // element, whose size is one pointer.
    if ((fields.o = PyDict_New()) && (pair.o = Py_BuildValue("(Oi)", objectDescr.o, 0)) &&
        PyDict_SetItemString(fields.o, row.fieldName, pair.o) == 0 &&
        (names.o = Py_BuildValue("(s)", row.fieldName))) {
        d->flags = kObjectFlags;
        d->type = row.typeChar;
        d->typeobj = row.scalarType;
        d->elsize = sizeof(PyObject *);
        d->alignment = alignof(PyObject *);
        d->fields = fields.o;
        d->names = names.o;
        d->f = f;
        // With the 2.x layout these references stay with the locals and are dropped on return.
        // With 1.x the descriptor would be left with dangling pointers if the locals released them
        // too.
        if (numpy1) {
            // The copied descriptor owns its fields, names and function table from now on.
            fields.o = nullptr;
            names.o = nullptr;
            freeTable.keep = true;
        }
        int num = PyArray_RegisterDataType(d);
        if (num == -1) {
            // NumPy's error stands.
        } else if (num <= kLastBuiltinTypeNum) {
            // Any number up to 20 would collide with a built-in type, so it counts as a failure
            // even though NumPy reported none.
            PyErr_Format(zpy_interf_exc, "Unexpected dtype returned from PyArray_RegisterDataType: %d",
                         num);
        } else if ((*row.field = reinterpret_cast<PyObject *>(PyArray_DescrFromType(num)))) {
            rc = 0;
        }
    }
    return rc;
}

// Registers both directions between variables, expressions and plain objects, six ordered pairs in
// all. Constraints are left out, so they get no cast here. The variable and expression descriptors
// must already be in zpr_py_env.
int registerCasts() {
    Owned objectDescr;
    if (!(objectDescr.o = reinterpret_cast<PyObject *>(PyArray_DescrFromType(NPY_OBJECT))))
        return -1;
    PyObject *list[] = {zpr_py_env.varDtype, zpr_py_env.exprDtype, objectDescr.o};
    for (PyObject *from : list)
        for (PyObject *to : list) {
            if (from == to) continue;
            PyArray_Descr *src = reinterpret_cast<PyArray_Descr *>(from);
            if (PyArray_RegisterCastFunc(src, typeNumOf(to), npy_object_cast) != 0) return -1;
            // Without this entry NumPy would have the cast function but refuse to apply it
            // implicitly, for example when matching operands to a loop. NPY_NOSCALAR makes the
            // permission hold for whole arrays, not just scalars.
            if (PyArray_RegisterCanCast(src, typeNumOf(to), NPY_NOSCALAR) != 0) return -1;
        }
    return 0;
}

// Maps an operand or result index of the loop table to a NumPy type number. Indexes other than
// double, variable and expression mean plain objects. The user types' numbers exist only once
// registration has filled zpr_py_env.
int typeNumOfIndex(int index) {
    switch (index) {
        case ZPY_LOOP_DOUBLE:
            return NPY_DOUBLE;
        case ZPY_LOOP_VAR:
            return typeNumOf(zpr_py_env.varDtype);
        case ZPY_LOOP_EXPR:
            return typeNumOf(zpr_py_env.exprDtype);
        default:
            return NPY_OBJECT;
    }
}

// Expands each table row into one registration per ufunc and operand type pair. A row covers the
// index ranges lo1..hi1 and lo2..hi2; a negative lo1 ends the table and a null loop ends a row's
// ufunc list. Ranges of two by two with two ufuncs thus give up to eight registrations.
int registerLoops(PyObject *numpy) {
    for (const ufunc_loop_s *row = ufunc_loop_table; row->lo1 >= 0; ++row) {
        for (int k = 0; k < ZPY_LOOP_MAX_UFUNCS && row->loops[k]; ++k) {
            Owned ufunc;
            if (!(ufunc.o = PyObject_GetAttrString(numpy, row->names[k]))) return -1;
            if (!PyObject_TypeCheck(ufunc.o, &PyUFunc_Type)) {
                PyErr_Format(PyExc_TypeError, "numpy.%s is not a ufunc", row->names[k]);
                return -1;
            }
            for (int i = row->lo1; i <= row->hi1; ++i)
                for (int j = row->lo2; j <= row->hi2; ++j) {
                    // NumPy has its own loop for two doubles, and the pair contains no user type
                    // to register one under.
                    if (i == ZPY_LOOP_DOUBLE && j == ZPY_LOOP_DOUBLE) continue;
                    // The loop belongs to the expression type whenever an expression takes
                    // part, else to the variable type.
                    int user = typeNumOfIndex(i > j ? i : j);
                    int sig[3];
                    int n = 0;
                    sig[n++] = typeNumOfIndex(i);
                    // A negative second index marks a ufunc with one operand: the signature is
                    // then input and output, two entries instead of three.
                    if (j >= 0) sig[n++] = typeNumOfIndex(j);
                    sig[n++] = typeNumOfIndex(row->out);
                    if (PyUFunc_RegisterLoopForType(reinterpret_cast<PyUFuncObject *>(ufunc.o),
                                                    user, row->loops[k], sig, nullptr) != 0)
                        return -1;
                }
        }
    }
    return 0;
}

}  // namespace

int setAltNumOps() {
    // The order matters: casts and loops look up the type numbers of descriptors that the
    // registration stores, so all three types come first. A failure stops at once, and types
    // registered up to then remain known to NumPy.
    std::vector<DtypeRow> rows = dtypeTable();
    Owned numpy;
    if (!(numpy.o = PyImport_ImportModule("numpy"))) return -1;
    for (const DtypeRow &row : rows)
        if (zpy_registerObjectDtype(row) != 0) return -1;
    if (registerCasts() != 0) return -1;
    return registerLoops(numpy.o);
}
