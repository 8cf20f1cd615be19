// zelvo.control, zelvo.attribute, zelvo.objcontrol and zelvo.objattrib, and the tables
// from parameter names to (id, type, source).
#include "problem/controls.h"

#include <vector>

#include "problem/gateway.h"
#include "problem/problem.h"
#include "runtime/env.h"
#include "runtime/errors.h"
#include "runtime/helpers.h"

namespace {

// Each parameter object holds its problem for as long as it lives, so that
// `zelvo.problem().controls.x` reads a live problem. The problem keeps only borrowed pointers
// to its live parameter objects (problem_s): no reference cycle, and a problem nobody reaches
// is freed at once. A problem that releases its resources detaches them: they let go of it.
struct ctrl_s {
    PyObject_HEAD
    problem_s *problem;  // owned; null for the module-wide default-control object and once
                         // detached
    PyObject *dict;      // the module's table, or the default object's own defaults
    // A negative value, -1 in practice, means the parameters of the whole problem; 0 or more is
    // the zero-based objective whose parameters this object reads and writes. The choice of
    // library call in readParam and problem_setControl_single rests on this sign.
    int32_t objidx;
    // The flag tells apart two objects that both have a null problem: the module-wide defaults
    // object (0), which stays usable, and a detached one (1), which must answer with an error.
    int32_t detached;    // 1 once the problem released its resources
};
using attr_s = ctrl_s;

struct objseq_s {
    PyObject_HEAD
    problem_s *problem;  // owned, as for ctrl_s
    // The sequence stores no elements itself. They are cached in the problem's objElements, so two
    // lookups of one index yield the same object while somebody holds it.
    int32_t detached;
};

PyObject *asObj(problem_s *p) { return reinterpret_cast<PyObject *>(p); }

// Points a parameter object at `problem` (a new reference), dropping the one it held.
void holdProblem(problem_s **field, problem_s *problem) {
    // The new reference is taken before the old one is dropped, so passing the problem already
    // held cannot free it in between.
    problem_s *old = *field;
    Py_XINCREF(asObj(problem));
    *field = problem;
    // Dropping the old reference comes last because it may free that problem and run its
    // deallocation, by which time the field must no longer point to it.
    Py_XDECREF(asObj(old));
}

// Clears the problem's borrowed pointers to obj, a parameter object of it that goes.
void forgetParamObj(problem_s *p, PyObject *obj) {
    // Null is normal here: the module-wide defaults object has no problem, and an object detached
    // earlier comes through again when it is deallocated.
    if (!p) return;
    for (PyObject **field : {&p->controls, &p->attributes, &p->objcontrols, &p->objattribs})
        if (*field == obj) *field = nullptr;
    // Slots are set to null, not erased, so slot i keeps standing for objective i.
    // objseq_subscript fills a null slot again on the next lookup.
    for (std::vector<PyObject *> *elements : p->objElements)
        if (elements)
            for (PyObject *&e : *elements)
                if (e == obj) e = nullptr;
}

// Finding the field has a side effect: the definition also sets the object's detached flag, and
// detachParamObj relies on that to mark the object.
problem_s **problemField(PyObject *obj);

// Unlinks a parameter object from its problem: it answers "Problem is not initialized" from
// now on.
void detachParamObj(PyObject *obj) {
    problem_s **field = problemField(obj);
    if (!field) return;
    // The borrowed pointers are cleared first, while the problem is certainly alive. holdProblem
    // may drop its last reference, after which *field could not be read.
    forgetParamObj(*field, obj);
    holdProblem(field, nullptr);
}

// Both types use the ctrl_s layout, so a true result permits a cast to ctrl_s. The objseq_s types
// are deliberately not matched, since their fields differ.
bool isParamObj(PyObject *o) {
    return PyObject_TypeCheck(o, &zelvo_ctrlType) || PyObject_TypeCheck(o, &zelvo_attrType);
}

// A parameter object whose problem is gone never touches it.
problem_s *liveProblem(problem_s *p, int32_t detached) {
    // Besides detachment, this covers a problem object that is alive but has no library handle.
    // Callers get null with the Python error already set and only need to return.
    if (detached || p == nullptr || p->prob == nullptr) {
        PyErr_SetString(zpy_model_exc, "Problem is not initialized");
        return nullptr;
    }
    return p;
}

}  // namespace

// --- names -----------------------------------------------------------------------------

int to_lowercase_all(const char *name, char *buf, char **out) {
    // On success *out points either into name itself or into buf, so it is valid only as long as
    // both are. buf needs room for 1025 bytes. For example, "rhs" comes back as the same pointer,
    // "RHS" is written to buf as "rhs", and "Rhs" is an error.
    size_t n = std::strlen(name);
    // 1024 characters plus the terminating NUL exactly fill the 1025-byte buffers that the callers
    // in this file pass.
    if (n > 1024) {
        PyErr_SetString(zpy_model_exc, "Control or attribute name is too long");
        return -1;
    }
    // Digits and underscores fit either case, so they clear neither flag. A name made only of
    // them, or an empty one, leaves both true and takes the lower-case path unchanged.
    bool lower = true, upper = true;
    for (size_t i = 0; i < n; ++i) {
        char c = name[i];
        bool common = (c >= '0' && c <= '9') || c == '_';
        if (!common && !(c >= 'a' && c <= 'z')) lower = false;
        if (!common && !(c >= 'A' && c <= 'Z')) upper = false;
    }
    // No copy is made here. The const_cast only fits the name to the out parameter, so callers
    // must not write through the result.
    if (lower) {
        *out = const_cast<char *>(name);
        return 0;
    }
    if (upper) {
        for (size_t i = 0; i < n; ++i) {
            char c = name[i];
            buf[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
        buf[n] = '\0';
        *out = buf;
        return 0;
    }
    PyErr_SetString(zpy_model_exc, "Control or attribute is neither all-lower nor all-upper case");
    return -1;
}

// Returns 0 both when the key is found and when it is absent; absence shows as a null *value with
// no error set. The value found is a borrowed reference, which a caller must own before handing it
// on.
int dictGetLowerCaseText(PyObject *dict, const char *key, PyObject **value) {
    char buf[1025];
    char *norm = nullptr;
    *value = nullptr;
    if (to_lowercase_all(key, buf, &norm) != 0) return -1;
    PyObject *k = PyUnicode_FromString(norm);
    if (!k) return -1;
    *value = PyDict_GetItemWithError(dict, k);
    Py_DECREF(k);
    // A null from the lookup can mean absence or failure, and only the pending Python error
    // separates the two.
    return (*value == nullptr && PyErr_Occurred()) ? -1 : 0;
}

int zpy_dictGetLowerCaseKey(PyObject *dict, PyObject *key, PyObject **value) {
    *value = nullptr;
    bool whole = true;
    const char *text = zpy_lookupText(key, &whole);
    if (!text) return -1;
    // A name with a NUL inside would look like its shorter prefix as a C string. It is reported as
    // absent instead, so "rhs" followed by a NUL and more text does not match "rhs".
    return whole ? dictGetLowerCaseText(dict, text, value) : 0;
}

// --- enumeration wrapping --------------------------------------------------------------

int findControl(PyObject *name, const char *unknown, int *id, int *type) {
    // Looks only in the control table, whose rows are (id, type, source), and leaves id and type
    // untouched on failure. The caller supplies the message for a name that is not there.
    PyObject *row = nullptr;
    if (zpy_dictGetLowerCaseKey(zpr_py_env.controlTable, name, &row) != 0) return -1;
    if (!row || !PyTuple_Check(row)) {
        PyErr_SetString(zpy_unknown_name_exc, unknown);
        return -1;
    }
    *id = static_cast<int>(PyLong_AsLong(PyTuple_GET_ITEM(row, 0)));
    *type = static_cast<int>(PyLong_AsLong(PyTuple_GET_ITEM(row, 1)));
    return 0;
}

// Takes over the reference to intObj on every path: it is either returned or released. Callers
// must not use or release it afterwards, even when the result is null.
PyObject *wrapInEnum(const char *className, PyObject *intObj) {
    PyObject *mod = PyImport_ImportModule("zelvo.enums");
    if (!mod) {
        Py_DECREF(intObj);
        return nullptr;
    }
    PyObject *cls = PyObject_GetAttrString(mod, className);
    Py_DECREF(mod);
    if (!cls) {
        Py_DECREF(intObj);
        return nullptr;
    }
    PyObject *member = PyObject_CallOneArg(cls, intObj);
    Py_DECREF(cls);
    if (!member) {
        // A value the enumeration refuses is no error for the reader, so the exception is dropped
        // and the plain integer returned. Failure to import the module or find the class is still
        // reported.
        PyErr_Clear();
        return intObj;
    }
    Py_DECREF(intObj);
    return member;
}

PyObject *wrapControlValueInEnum(int id, PyObject *intObj) {
    // An id with no enumeration gives back the same integer, with its reference passed straight
    // through, so both outcomes have the same ownership.
    const char *cls = zpy_getEnumForControlOrAttrib(id);
    if (!cls) return intObj;
    return wrapInEnum(cls, intObj);
}

// --- filling the tables -----------------------------------------------------------------

static int fillControlAttributeTables(ZLVOprob prob, ZSLPprob slp, ca_type_solver source) {
    // The three lists belong to the library and are only read here. They run in parallel: index i
    // gives the id, name and flags of one parameter.
    const int *ids = nullptr, *flags = nullptr;
    const char *const *names = nullptr;
    int rc = source == ZPY_CA_SLP      ? ZSLPgetcalist(&ids, &names, &flags)
             : source == ZPY_CA_SLP_LS ? ZSLPgetLScalist(&ids, &names, &flags)
                                       : ZLVOgetcalist(&ids, &names, &flags);
    if (rc != 0 || !ids || !names || !flags) {
        PyErr_SetString(PyExc_RuntimeError, "Could not get control/attribute list from Zelvo");
        return -1;
    }
    // The lists are bounded differently. The optimizer's starts at index 0 and ends at id 0; the
    // two SLP lists are read from index 1 and end at a null or empty name.
    for (int i = (source == ZPY_CA_OPTIMIZER ? 0 : 1);; ++i) {
        if (source == ZPY_CA_OPTIMIZER) {
            if (ids[i] == 0) break;
        } else if (names[i] == nullptr || names[i][0] == '\0') {
            break;
        }
        int isControl = 0;
        param_type_e type = ZPY_PAR_NONE;
        getParType(source, flags[i], ids[i], names[i], &isControl, &type);
        // getParType answers -1 for an entry it cannot classify, which stops the whole fill, while
        // ZPY_PAR_NONE merely leaves the entry out of the tables.
        if (static_cast<int>(type) == -1) {
            PyErr_SetString(PyExc_RuntimeError,
                            isControl ? "Erroneous control value/type in initialization"
                                      : "Erroneous attribute value/type in initialization");
            return -1;
        }
        if (type == ZPY_PAR_NONE) continue;
        // Keys are stored in lower case because the lookup functions lower a name before
        // searching. At most 128 characters are kept, plus the terminator, so a longer name would
        // be entered under its first 128.
        char key[129];
        size_t k = 0;
        for (; names[i][k] && k < 128; ++k) {
            char c = names[i][k];
            key[k] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
        key[k] = '\0';
        // Index 0 and index 1 of this tuple are what findControl, parseControlId and
        // problem_getInfo read back, so their order must not change.
        PyObject *row = Py_BuildValue("(iii)", ids[i], static_cast<int>(type),
                                      static_cast<int>(source));
        if (!row) return -1;
        // An attribute needs only its row. A control also has its current value read from the
        // temporary problem, which nobody has changed, so that value serves as its default.
        if (!isControl) {
            // The dictionary takes its own reference to the row, so ours is released whether or
            // not the insertion worked.
            int r = PyDict_SetItemString(zpr_py_env.attributeTable, key, row);
            Py_DECREF(row);
            if (r < 0) return -1;
            continue;
        }
        PyObject *value = nullptr;
        // SLP controls are read through the SLP handle and the others through the optimizer
        // handle. slp may be null only when source is ZPY_CA_OPTIMIZER.
        bool slpSource = source != ZPY_CA_OPTIMIZER;
        if (type == ZPY_PAR_INT) {
            int v = 0;
            if ((slpSource ? ZSLPgetintcontrol(slp, ids[i], &v) : ZLVOgetintcontrol(prob, ids[i], &v)) == 0)
                value = PyLong_FromLong(v);
        } else if (type == ZPY_PAR_DBL) {
            double v = 0;
            if ((slpSource ? ZSLPgetdblcontrol(slp, ids[i], &v) : ZLVOgetdblcontrol(prob, ids[i], &v)) == 0)
                value = PyFloat_FromDouble(v);
        } else {
            char buf[1024];
            std::memset(buf, 0, sizeof buf);
            if ((slpSource ? ZSLPgetstrcontrol(slp, ids[i], buf) : ZLVOgetstrcontrol(prob, ids[i], buf)) == 0) {
                buf[1023] = '\0';
                value = PyUnicode_FromString(buf);
            }
        }
        if (!value) {
            // A control whose default cannot be read is left out.
            Py_DECREF(row);
            // Two failures meet here. A library call that refuses the read sets no Python error
            // and the control is skipped; a failure to build the Python value does set one and
            // ends the fill.
            if (PyErr_Occurred()) return -1;
            continue;
        }
        // The row goes to the shared table and the default to the global controls object's own
        // dictionary, under the same key. That object must therefore exist before the tables are
        // filled.
        int r1 = PyDict_SetItemString(zpr_py_env.controlTable, key, row);
        // The second insertion is skipped after a failed first one, so that the Python API is not
        // entered with an error pending.
        int r2 = r1 < 0 ? -1 : PyDict_SetItemString(zpy_ctrl_dict(zpr_py_env.globalControls), key, value);
        Py_DECREF(row);
        Py_DECREF(value);
        if (r1 < 0 || r2 < 0) return -1;
    }
    return 0;
}

// Builds the name tables by starting the library, making a short-lived problem, reading the
// parameter lists from it and shutting everything down again. Returns 0 on success and nonzero
// otherwise: -1, 1 or the library's own start code, so callers should test for nonzero and not for
// a negative value.
int ctrl_attr_fill_typeobj(int report) {
    int rc = ZLVOinit(nullptr);
    // Codes 0 and 32 both let the fill go on. With any other code and report equal to 0, the
    // function returns 0 with the tables unfilled and no error set, so a zero result does not
    // prove that they are filled.
    if (rc != 0 && rc != 32) {
        if (!report) return 0;
        setZlvoErrIfNull(nullptr, nullptr);
        return rc;
    }
    // Failure to start SLP is not an error. It is recorded as nlState 0 and the two SLP lists are
    // skipped, so those names are then not entered by this function.
    int slprc = ZSLPinit();
    bool slpStarted = slprc == 0;
    zpr_py_env.nlState = slpStarted ? 1 : 0;
    ZLVOprob prob = nullptr;
    ZSLPprob slp = nullptr;
    int status = 0;
    // The SLP problem is created on top of the optimizer problem, hence the order. If only the
    // second step fails, prob is still set and is destroyed below.
    if (ZLVOcreateprob(&prob) != 0 || !prob ||
        (slpStarted && (ZSLPcreateprob(&slp, &prob) != 0 || !slp))) {
        PyErr_SetString(PyExc_RuntimeError, "Could not create temporary problem");
        status = -1;
    } else {
        status = fillControlAttributeTables(prob, slp, ZPY_CA_OPTIMIZER);
        if (status == 0 && slpStarted) status = fillControlAttributeTables(prob, slp, ZPY_CA_SLP);
        if (status == 0 && slpStarted) status = fillControlAttributeTables(prob, slp, ZPY_CA_SLP_LS);
    }
    // The handles go in reverse order of creation. The destroy call stands before the status test
    // in the condition, so it runs even after an earlier failure, while the first error is the one
    // kept.
    if (slp && ZSLPdestroyprob(slp) != 0 && status == 0) {
        setZlvoErrIfNull(nullptr, nullptr);
        status = -1;
    }
    if (prob && ZLVOdestroyprob(prob) != 0 && status == 0) {
        setZlvoErrIfNull(nullptr, nullptr);
        status = -1;
    }
    // Both shutdown calls run whatever happened above, to balance the successful starts. Their
    // codes count only if nothing failed before.
    int f1 = slpStarted ? ZSLPfree() : 0;
    int f2 = ZLVOfree();
    if ((f1 != 0 || f2 != 0) && status == 0) {
        if (!PyErr_Occurred())
            PyErr_SetString(PyExc_RuntimeError, "Error initializing optimization environment");
        status = 1;
    }
    return status;
}

// --- resolving and reading parameters ----------------------------------------------------

int parseControlId(int isControl, PyObject *item, int *id, int *type, int *byId) {
    *id = -1;
    // An integer is taken as a library id and a string as a name. *byId tells getInfoOne which it
    // was, because the key of its result depends on it.
    if (PyLong_Check(item)) {
        long v = PyLong_AsLong(item);
        if (v == -1 && PyErr_Occurred()) return -1;
        // A C long can be wider than the library's 32-bit ids. Without this test 4294967297 could
        // be cut down to id 1 by the cast.
        if (v < INT32_MIN || v > INT32_MAX) {
            PyErr_Format(zpy_interf_exc, "Unknown control ID %ld", v);
            return -1;
        }
        *id = static_cast<int>(v);
        if (byId) *byId = 1;
        // Objective controls are answered before the library's list is searched. The priority is
        // their only integer one.
        if (*id == ZLVO_OBJECTIVE_PRIORITY) {
            *type = ZPY_PAR_INT;
            return 0;
        }
        // This relies on the ids of the double-valued objective controls lying between WEIGHT and
        // RHS. An id outside the range goes on to the library's list.
        if (*id >= ZLVO_OBJECTIVE_WEIGHT && *id <= ZLVO_OBJECTIVE_RHS) {
            *type = ZPY_PAR_DBL;
            return 0;
        }
        const int *ids = nullptr, *codes = nullptr;
        const char *const *names = nullptr;
        if (ZLVOgetcalist_d(&ids, &names, &codes) != 0 || !ids) {
            PyErr_SetString(zpy_model_exc, "Internal error: failed to get control list");
            return -1;
        }
        // The end of the list is marked by a null name, so the loop tests names even though it
        // searches by id.
        for (int i = 0; names[i] != nullptr; ++i) {
            if (ids[i] != *id) continue;
            // Only the type bits are compared; any other bits in the code are masked off first. No
            // bit, or more than one, falls to the default case and is refused.
            switch (codes[i] & (ZLVO_TYPE_INT | ZLVO_TYPE_DOUBLE | ZLVO_TYPE_STRING)) {
                case ZLVO_TYPE_INT: *type = ZPY_PAR_INT; return 0;
                case ZLVO_TYPE_DOUBLE: *type = ZPY_PAR_DBL; return 0;
                case ZLVO_TYPE_STRING: *type = ZPY_PAR_STR; return 0;
                default: PyErr_Format(zpy_interf_exc, "Unknown control type %d", codes[i]); return -1;
            }
        }
        PyErr_Format(zpy_interf_exc, "Unknown control ID %d", *id);
        return -1;
    }
    if (PyUnicode_Check(item)) {
        PyObject *table = isControl ? zpr_py_env.controlTable : zpr_py_env.attributeTable;
        PyObject *row = nullptr;
        // A nonzero result means the name could not be read or mixes upper and lower case, with
        // the error set. A name that is merely absent gives 0 and a null row, and the search goes
        // on.
        if (zpy_dictGetLowerCaseKey(table, item, &row) != 0) return -1;
        if (byId) *byId = 0;
        if (row && PyTuple_Check(row) && PyTuple_GET_SIZE(row) >= 2) {
            *id = static_cast<int>(PyLong_AsLong(PyTuple_GET_ITEM(row, 0)));
            *type = static_cast<int>(PyLong_AsLong(PyTuple_GET_ITEM(row, 1)));
            return 0;
        }
        // These five names are tried only after the table has missed, so a table entry of the same
        // name would win. They carry over to any objective index, since the index is applied later
        // by the reader.
        if (isControl) {
            static const struct {
                const char *name;
                int id, type;
            } objctl[] = {{"priority", ZLVO_OBJECTIVE_PRIORITY, ZPY_PAR_INT},
                          {"weight", ZLVO_OBJECTIVE_WEIGHT, ZPY_PAR_DBL},
                          {"abstol", ZLVO_OBJECTIVE_ABSTOL, ZPY_PAR_DBL},
                          {"reltol", ZLVO_OBJECTIVE_RELTOL, ZPY_PAR_DBL},
                          {"rhs", ZLVO_OBJECTIVE_RHS, ZPY_PAR_DBL}};
            bool whole = true;
            const char *text = zpy_lookupText(item, &whole);
            if (!text) return -1;
            for (const auto &o : objctl) {
                // The comparison ignores case, but a mixed form such as "Rhs" has already been
                // refused by the table lookup. In effect "rhs" and "RHS" match, and a name with an
                // embedded NUL does not.
                if (whole && strcasecmp(text, o.name) == 0) {
                    *id = o.id;
                    *type = o.type;
                    return 0;
                }
            }
        }
        PyErr_Format(zpy_unknown_name_exc, "Incorrect %s name", isControl ? "control" : "attribute");
        return -1;
    }
    PyErr_Format(zpy_interf_exc, "%s name cannot be interpreted as string",
                 isControl ? "Control" : "Attribute");
    return -1;
}

namespace {

// The formula-column parameter under its second id; like ZLVO_FORMULACOLUMN it is reported from
// the problem's integer-parameter cache, never read from the library.
constexpr int kFormulaColumnTwin = 22013;

// The four library readers of one value type: problem and objective controls and attributes.
template <typename T>
struct ParamReaders {
    // The members with an obj prefix take the objective index before the parameter id; the other
    // two have no index argument.
    int (*control)(ZLVOprob, int, T *);
    int (*objControl)(ZLVOprob, int, int, T *);
    int (*attrib)(ZLVOprob, int, T *);
    int (*objAttrib)(ZLVOprob, int, int, T *);
    // Must stay in the order of the four pointers above: readParam pairs each function with its
    // name by a fixed index from 0 to 3.
    const char *names[4];
};

// The integer readers are the 64-bit ones, so a value beyond 32 bits reaches Python whole.
const ParamReaders<int64_t> kIntReaders = {
    ZLVOgetintcontrol64, ZLVOgetobjintcontrol64, ZLVOgetintattrib64, ZLVOgetobjintattrib64,
    {"ZLVOgetintcontrol64", "ZLVOgetobjintcontrol64", "ZLVOgetintattrib64",
     "ZLVOgetobjintattrib64"}};
const ParamReaders<double> kDblReaders = {
    ZLVOgetdblcontrol, ZLVOgetobjdblcontrol, ZLVOgetdblattrib, ZLVOgetobjdblattrib,
    {"ZLVOgetdblcontrol", "ZLVOgetobjdblcontrol", "ZLVOgetdblattrib", "ZLVOgetobjdblattrib"}};

// Reads one control or attribute, of the problem (objidx < 0) or of one objective.
template <typename T>
T readParam(problem_s *p, const ParamReaders<T> &r, int id, int isControl, int objidx) {
    T v = 0;
    int rc;
    if (isControl)
        rc = objidx < 0 ? zlvoapi::CallLib(r.control, r.names[0], p, id, &v)
                        : zlvoapi::CallLib(r.objControl, r.names[1], p, objidx, id, &v);
    else
        rc = objidx < 0 ? zlvoapi::CallLib(r.attrib, r.names[2], p, id, &v)
                        : zlvoapi::CallLib(r.objAttrib, r.names[3], p, objidx, id, &v);
    // The returned value has no pattern reserved for failure, so a failed call can only be
    // reported through raiseSolverError and not by the result.
    if (rc != 0) zlvoapi::raiseSolverError(p);
    return v;
}

}  // namespace

// Reads one value whose id and type are already resolved, and returns a new reference. Each type
// has its own path, because the library has separate calls for integers, doubles and strings.
PyObject *problem_getInfo_single(problem_s *p, int id, int type, int isControl, int objidx) {
    if (type == ZPY_PAR_INT) {
        int64_t v = readParam(p, kIntReaders, id, isControl, objidx);
        // Reading this one control directly also refreshes the cache from which problem_getInfo
        // answers when it lists all parameters.
        if (id == ZLVO_FORMULACOLUMN) p->cachedParam = static_cast<int32_t>(v);
        PyObject *o = PyLong_FromLongLong(v);
        // The wrapper takes over the reference to o, so nothing is released here even if wrapping
        // fails.
        return o ? wrapControlValueInEnum(id, o) : nullptr;
    }
    if (type == ZPY_PAR_DBL)
        return PyFloat_FromDouble(readParam(p, kDblReaders, id, isControl, objidx));
    if (type == ZPY_PAR_STR) {
        // There is no per-objective string reader to call, so the request is refused before the
        // library is reached. The full listing skips such parameters for the same reason.
        if (objidx >= 0) {
            PyErr_Format(zpy_interf_exc, "Multi-objective string %s are not supported",
                         isControl ? "controls" : "attributes");
            return nullptr;
        }
        char buf[2048];
        std::memset(buf, 0, sizeof buf);
        int len = 0;
        if (isControl)
            CALL_OR_RAISE(ZLVOgetstringcontrol, p, id, buf, 2048, &len);
        else
            CALL_OR_RAISE(ZLVOgetstringattrib, p, id, buf, 2048, &len);
        // Guarantees a terminator whatever the library wrote, which limits the text returned to
        // 2047 bytes.
        buf[2047] = '\0';
        return PyUnicode_FromString(buf);
    }
    PyErr_SetString(zpy_model_exc, isControl ? "getControl() called with unknown ID"
                                             : "getAttrib() called with unknown ID");
    return nullptr;
}

static int getObjControlValue(problem_s *p, PyObject *dict, int objidx, int id, const char *key) {
    PyObject *v = nullptr;
    // Priority is the one integer among the five objective controls; the others are read as
    // doubles.
    if (id == ZLVO_OBJECTIVE_PRIORITY) {
        int iv = 0;
        CALL_OR_RAISE(ZLVOgetobjintcontrol, p, objidx, id, &iv);
        v = PyLong_FromLong(iv);
    } else {
        double dv = 0;
        CALL_OR_RAISE(ZLVOgetobjdblcontrol, p, objidx, id, &dv);
        v = PyFloat_FromDouble(dv);
    }
    // The result is 0 or -1, which lets problem_getInfo chain the calls with || and stop at the
    // first failure.
    if (!v) return -1;
    int r = PyDict_SetItemString(dict, key, v);
    Py_DECREF(v);
    return r;
}

// Adds one requested parameter to dict. A request by id keeps the caller's own key object; a
// request by name is stored in lower case, so asking for "RHS" yields the key "rhs".
static int getInfoOne(problem_s *p, PyObject *dict, PyObject *item, int isControl, int objidx) {
    int id = -1, type = 0, byId = 0;
    if (parseControlId(isControl, item, &id, &type, &byId) != 0) return -1;
    PyObject *v = problem_getInfo_single(p, id, type, isControl, objidx);
    if (!v) return -1;
    int r;
    if (byId) {
        r = PyDict_SetItem(dict, item, v);
    } else {
        char buf[1025];
        char *norm = nullptr;
        const char *text = PyUnicode_AsUTF8(item);
        // The name is lowered again because parseControlId gives back only the id and type. norm
        // may point into buf, so the insertion has to happen while buf is in scope.
        r = (text && to_lowercase_all(text, buf, &norm) == 0) ? PyDict_SetItemString(dict, norm, v) : -1;
    }
    Py_DECREF(v);
    return r;
}

// The shape of the arguments decides the result. One plain item gives the bare value; one list,
// tuple or iterator, or several arguments, gives a dictionary; no arguments, or null, gives a
// dictionary of the whole table. So "rhs" yields a number, while ["rhs"] yields {"rhs": number}.
PyObject *problem_getInfo(problem_s *p, PyObject *args, int isControl, int objidx) {
    Py_ssize_t nargs = args ? PyTuple_GET_SIZE(args) : 0;
    if (nargs == 1) {
        PyObject *a = PyTuple_GET_ITEM(args, 0);
        // A string is none of these three, so it is read as one name and not as a run of
        // characters. Other containers, a set for instance, also count as a single item and are
        // refused by parseControlId.
        if (!PyTuple_Check(a) && !PyList_Check(a) && !PyIter_Check(a)) {
            int id = -1, type = 0;
            if (parseControlId(isControl, a, &id, &type, nullptr) != 0) return nullptr;
            return problem_getInfo_single(p, id, type, isControl, objidx);
        }
    }
    // The dictionary has an owner object so that it is released on every way out, including an
    // exception thrown while a value is being read.
    nanobind::object owned = nanobind::steal(PyDict_New());
    PyObject *dict = owned.ptr();
    if (!dict) return nullptr;
    int failed = 0;
    if (nargs >= 1) {
        // Both branches must give a new reference, because steal takes one over: PySequence_Fast
        // returns one, and args, which is borrowed, needs Py_NewRef.
        nanobind::object items = nanobind::steal(
            nargs == 1 ? PySequence_Fast(PyTuple_GET_ITEM(args, 0), "") : Py_NewRef(args));
        if (!items.is_valid()) {
            failed = 1;
        } else {
            Py_ssize_t n = PySequence_Fast_GET_SIZE(items.ptr());
            for (Py_ssize_t i = 0; i < n && !failed; ++i)
                failed = getInfoOne(p, dict, PySequence_Fast_GET_ITEM(items.ptr(), i), isControl,
                                    objidx) != 0;
        }
    } else {
        PyObject *table = isControl ? zpr_py_env.controlTable : zpr_py_env.attributeTable;
        PyObject *key, *row;
        Py_ssize_t pos = 0;
        // The key and row are borrowed from the table, and PyDict_Next requires that the table
        // does not change size during the walk.
        while (!failed && PyDict_Next(table, &pos, &key, &row)) {
            int id = static_cast<int>(PyLong_AsLong(PyTuple_GET_ITEM(row, 0)));
            int type = static_cast<int>(PyLong_AsLong(PyTuple_GET_ITEM(row, 1)));
            // Without this skip, the first string parameter would make the whole listing for an
            // objective fail.
            if (objidx >= 0 && type == ZPY_PAR_STR) continue;
            // For these two ids the listing reports the cached number and makes no library call.
            bool cached = id == ZLVO_FORMULACOLUMN || id == kFormulaColumnTwin;
            nanobind::object v = nanobind::steal(
                cached ? PyLong_FromLong(p->cachedParam)
                       : problem_getInfo_single(p, id, type, isControl, objidx));
            if (!v.is_valid()) {
                failed = 1;
                break;
            }
            failed = PyDict_SetItem(dict, key, v.ptr()) != 0;
        }
        // The five objective controls are resolved by parseControlId outside the table, so the
        // walk above does not produce them and they are added by hand.
        if (!failed && isControl && objidx >= 0) {
            failed = getObjControlValue(p, dict, objidx, ZLVO_OBJECTIVE_PRIORITY, "priority") ||
                     getObjControlValue(p, dict, objidx, ZLVO_OBJECTIVE_WEIGHT, "weight") ||
                     getObjControlValue(p, dict, objidx, ZLVO_OBJECTIVE_RHS, "rhs") ||
                     getObjControlValue(p, dict, objidx, ZLVO_OBJECTIVE_RELTOL, "reltol") ||
                     getObjControlValue(p, dict, objidx, ZLVO_OBJECTIVE_ABSTOL, "abstol");
        }
    }
    if (failed) {
        // A more exact error set further down is kept; the general message is only for a failure
        // that set none.
        if (!PyErr_Occurred())
            PyErr_SetString(zpy_interf_exc, isControl ? "Requested value of an unknown control"
                                                      : "Requested value of an unknown attribute");
        return nullptr;
    }
    return owned.release().ptr();
}

// --- writing parameters ------------------------------------------------------------------

int check_setCtrl(int type, PyObject *value) {
    // Tests the kind of value only, not its range. It is shared by writes to a problem and writes
    // to the module-wide defaults, where no library call follows that could refuse a bad value.
    switch (type) {
        case ZPY_PAR_INT:
            if (zpy_isIntegerObject(value)) return 0;
            PyErr_SetString(zpy_model_exc, "Cannot set non-integer value to an integer control");
            return -1;
        case ZPY_PAR_DBL:
            // Integers are welcome for a double control, but not the reverse: 5 passes for both
            // numeric types, while 5.0 is refused for an integer control.
            if (PyFloat_Check(value) || zpy_isIntegerObject(value)) return 0;
            PyErr_SetString(zpy_model_exc, "Cannot set non-numerical value to a floating-point control");
            return -1;
        case ZPY_PAR_STR:
            if (PyUnicode_Check(value)) {
                // The library takes C strings: a NUL would silently end the value there.
                bool whole = true;
                if (!zpy_lookupText(value, &whole)) return -1;
                if (whole) return 0;
                PyErr_SetString(zpy_model_exc,
                                "String control values must not contain a NUL character");
                return -1;
            }
            PyErr_SetString(zpy_model_exc, "Cannot set non-string value to a string control");
            return -1;
        default:
            PyErr_SetString(zpy_model_exc, "setControl called with unknown ID");
            return -1;
    }
}

// Returns 0 on success, -1 when Python refuses the value, and the library's own code when the
// library does. A Python error is to be expected for any nonzero result.
int problem_setControl_single(problem_s *p, int id, int type, PyObject *value, int objidx) {
    if (check_setCtrl(type, value) != 0) return -1;
    int rc;
    if (type == ZPY_PAR_DBL) {
        double v = PyFloat_AsDouble(value);
        // -1.0 is both a legal value and the conversion's failure mark, so only a pending error
        // makes it a failure. The integer path below does the same with -1.
        if (v == -1.0 && PyErr_Occurred()) return -1;
        rc = objidx < 0 ? CALLLIB(ZLVOsetdblcontrol, p, id, v)
                        : CALLLIB(ZLVOsetobjdblcontrol, p, objidx, id, v);
    } else if (type == ZPY_PAR_STR) {
        if (objidx >= 0) {
            PyErr_SetString(zpy_interf_exc, "Multi-objective string controls are not supported");
            return -1;
        }
        // keep may own the memory behind text, so it is released only after the library call has
        // returned.
        PyObject *keep = nullptr;
        const char *text = pyStrToStr(value, nullptr, &keep);
        if (!text) return -1;
        rc = CALLLIB(ZLVOsetstrcontrol, p, id, text);
        Py_XDECREF(keep);
    } else {
        // An integer outside the signed 64-bit range, such as 2 to the power 63, fails here with
        // an overflow error and never reaches the library.
        long long v = PyLong_AsLongLong(value);
        if (v == -1 && PyErr_Occurred()) return -1;
        rc = objidx < 0 ? CALLLIB(ZLVOsetintcontrol64, p, id, static_cast<int64_t>(v))
                        : CALLLIB(ZLVOsetobjintcontrol64, p, objidx, id, static_cast<int64_t>(v));
    }
    if (rc != 0) {
        setZlvoErrIfNull(reinterpret_cast<PyObject *>(p), nullptr);
        return rc;
    }
    return 0;
}

// --- the Python types ------------------------------------------------------------------------

static PyObject *newParamObj(PyTypeObject *type, problem_s *problem, PyObject *dict, int idx) {
    // On success the new object takes over the caller's reference to dict. On failure the
    // reference stays with the caller, which is why ctrl_base, attr_base and paramobj_copy each
    // release it.
    ctrl_s *o = reinterpret_cast<ctrl_s *>(type->tp_alloc(type, 0));
    if (!o) return nullptr;
    // holdProblem releases whatever the field held before, so the field must be a valid null
    // first.
    o->problem = nullptr;
    holdProblem(&o->problem, problem);
    o->dict = dict;
    o->objidx = idx;
    o->detached = 0;
    return reinterpret_cast<PyObject *>(o);
}

PyObject *ctrl_base(problem_s *problem, int objidx) {
    // With a problem, the object shares the module's control table. Without one, it becomes the
    // defaults object with an empty dictionary of its own, to be filled later through
    // zpy_ctrl_dict.
    PyObject *dict = problem ? (Py_INCREF(zpr_py_env.controlTable), zpr_py_env.controlTable) : PyDict_New();
    if (!dict) return nullptr;
    PyObject *o = newParamObj(&zelvo_ctrlType, problem, dict, objidx);
    if (!o) Py_DECREF(dict);
    return o;
}

PyObject *attr_base(problem_s *problem, int solveidx) {
    // The reference taken here passes to the new object and is given back if its creation fails.
    // Unlike ctrl_base, this uses the shared table even for a null problem.
    Py_INCREF(zpr_py_env.attributeTable);
    PyObject *o = newParamObj(&zelvo_attrType, problem, zpr_py_env.attributeTable, solveidx);
    if (!o) Py_DECREF(zpr_py_env.attributeTable);
    return o;
}

static PyObject *paramobj_copy(PyObject *src) {
    ctrl_s *s = reinterpret_cast<ctrl_s *>(src);
    // The copy gets a separate dictionary with the same values and its own reference to the
    // problem. It is not entered among the problem's borrowed pointers here.
    PyObject *dict = PyDict_Copy(s->dict);
    if (!dict) return nullptr;
    PyObject *o = newParamObj(Py_TYPE(src), s->problem, dict, s->objidx);
    if (!o) Py_DECREF(dict);
    return o;
}
PyObject *ctrl_copy(PyObject *src) { return paramobj_copy(src); }
PyObject *attr_copy(PyObject *src) { return paramobj_copy(src); }

static int paramobj_traverse(PyObject *self, visitproc visit, void *arg) {
    ctrl_s *o = reinterpret_cast<ctrl_s *>(self);
    // The problem is an owned reference, so the collector must be told of it to recognise a cycle
    // that runs through the problem. Py_VISIT skips a null.
    Py_VISIT(asObj(o->problem));
    Py_VISIT(o->dict);
    return 0;
}

static int paramobj_clear(PyObject *self) {
    // Only the link to the problem is cut to break a cycle. The dictionary stays until
    // deallocation, because ctrl_attr_get copies it for `__dict__` without testing for null.
    reinterpret_cast<ctrl_s *>(self)->detached = 1;
    detachParamObj(self);
    return 0;
}

static void paramobj_dealloc(PyObject *self) {
    ctrl_s *o = reinterpret_cast<ctrl_s *>(self);
    // Untracking comes first, so that a collection started by the releases below does not visit an
    // object that is half taken apart.
    PyObject_GC_UnTrack(self);
    // The problem only borrows its pointer to this object. Clearing it now keeps the problem from
    // handing out freed memory on the next access.
    detachParamObj(self);
    Py_CLEAR(o->dict);
    Py_TYPE(self)->tp_free(self);
}

static PyObject *ctrl_attr_get(PyObject *self, PyObject *name, int isControl) {
    ctrl_s *o = reinterpret_cast<ctrl_s *>(self);
    // This serves as the type's whole attribute lookup, so apart from the two special names below,
    // any name is taken as a parameter. A method added to the type would not be found without a
    // case here.
    const char *text = PyUnicode_AsUTF8(name);
    if (!text) return nullptr;
    if (std::strcmp(text, "__dict__") == 0) {
        // The module's tables are never handed out for mutation.
        return PyDict_Copy(o->dict);
    }
    // Python code that asks an object for its class goes through this lookup too, and would
    // otherwise get an unknown-name error.
    if (std::strcmp(text, "__class__") == 0) {
        Py_INCREF(Py_TYPE(self));
        return reinterpret_cast<PyObject *>(Py_TYPE(self));
    }
    if (isControl && o->problem == nullptr && !o->detached) {
        PyObject *v = nullptr;
        // A default set by the user is looked up first, and the library's own default, kept in the
        // object's dictionary, only when there is none.
        if (zpy_dictGetLowerCaseKey(zpr_py_env.defaultControls, name, &v) != 0) return nullptr;
        if (!v && zpy_dictGetLowerCaseKey(o->dict, name, &v) != 0) return nullptr;
        if (!v) {
            PyErr_SetString(zpy_unknown_name_exc, "Incorrect control name");
            return nullptr;
        }
        // Both lookups give borrowed references, and the caller expects one of its own.
        Py_INCREF(v);
        return v;
    }
    problem_s *p = liveProblem(o->problem, o->detached);
    if (!p) return nullptr;
    int id = -1, type = 0;
    if (parseControlId(isControl, name, &id, &type, nullptr) != 0) return nullptr;
    // The value is read from the library on each access. Nothing is kept in the parameter object,
    // so a change made elsewhere shows at once.
    return problem_getInfo_single(p, id, type, isControl, o->objidx);
}

static PyObject *ctrl_get(PyObject *self, PyObject *name) {
    ZPY_BEGIN
    return ctrl_attr_get(self, name, 1);
    ZPY_END(nullptr)
}
static PyObject *attr_get(PyObject *self, PyObject *name) {
    ZPY_BEGIN
    return ctrl_attr_get(self, name, 0);
    ZPY_END(nullptr)
}

static int ctrl_set_body(PyObject *self, PyObject *name, PyObject *value) {
    ctrl_s *o = reinterpret_cast<ctrl_s *>(self);
    // Python uses this same slot for `del obj.name`, passing a null value.
    if (value == nullptr) {
        PyErr_SetString(zpy_model_exc, "Controls cannot be deleted");
        return -1;
    }
    if (!PyUnicode_Check(name)) {
        PyErr_SetString(zpy_interf_exc, "Control name cannot be interpreted as string");
        return -1;
    }
    int id = 0, type = 0;
    // Consults the table alone, without the five extra objective names that parseControlId knows.
    // It runs before the problem is looked at, so an unknown name is reported as such even on a
    // detached object.
    if (findControl(name, "Incorrect control name", &id, &type) != 0) return -1;
    // Assigning to the module-wide object touches no library. The value is checked, then stored
    // under its lower-case name in defaultControls, where ctrl_attr_get looks first; the library's
    // defaults in the object's dictionary stay as they were.
    if (o->problem == nullptr && !o->detached) {
        if (check_setCtrl(type, value) != 0) return -1;
        char buf[1025];
        char *norm = nullptr;
        const char *text = PyUnicode_AsUTF8(name);
        if (!text || to_lowercase_all(text, buf, &norm) != 0) return -1;
        return PyDict_SetItemString(zpr_py_env.defaultControls, norm, value);
    }
    problem_s *p = liveProblem(o->problem, o->detached);
    if (!p) return -1;
    // The library's code may be positive, while an attribute setter must answer 0 or -1, so any
    // failure is mapped to -1.
    return problem_setControl_single(p, id, type, value, o->objidx) == 0 ? 0 : -1;
}

static int ctrl_set(PyObject *self, PyObject *name, PyObject *value) {
    ZPY_BEGIN
    return ctrl_set_body(self, name, value);
    ZPY_END(-1)
}

// Refuses deletion as well as assignment, as both arrive through this slot.
static int attr_set(PyObject *, PyObject *, PyObject *) {
    PyErr_SetString(zpy_model_exc, "A problem's attribute cannot be set");
    return -1;
}

static PyObject *paramobj_str(PyObject *self, int isControl) {
    ctrl_s *o = reinterpret_cast<ctrl_s *>(self);
    // The defaults object prints its stored dictionary, with no library call. Any other object
    // reads its parameters afresh, so printing it can fail with a library error.
    if (isControl && o->problem == nullptr && !o->detached) return PyObject_Repr(o->dict);
    problem_s *p = liveProblem(o->problem, o->detached);
    if (!p) return nullptr;
    // Null arguments ask for the full listing; for a control object of one objective, that
    // includes the five objective controls.
    PyObject *d = problem_getInfo(p, nullptr, isControl, o->objidx);
    if (!d) return nullptr;
    PyObject *s = PyUnicode_FromFormat("%S", d);
    Py_DECREF(d);
    return s;
}
static PyObject *ctrl_str(PyObject *self) { return paramobj_str(self, 1); }
static PyObject *attr_str(PyObject *self) { return paramobj_str(self, 0); }

// Gives a borrowed reference with no type check: ctrl must be a control or attribute object.
// fillControlAttributeTables uses it to write the defaults in place.
PyObject *zpy_ctrl_dict(PyObject *ctrl) { return reinterpret_cast<ctrl_s *>(ctrl)->dict; }

namespace {

// Only detaching may use this, as it marks the object detached before returning the field. The
// flag is set even if the problem is already null, and an object of another type gives null and is
// left alone.
problem_s **problemField(PyObject *obj) {
    if (isParamObj(obj)) {
        reinterpret_cast<ctrl_s *>(obj)->detached = 1;
        return &reinterpret_cast<ctrl_s *>(obj)->problem;
    }
    if (PyObject_TypeCheck(obj, &zelvo_objctrlType) || PyObject_TypeCheck(obj, &zelvo_objattrType)) {
        reinterpret_cast<objseq_s *>(obj)->detached = 1;
        return &reinterpret_cast<objseq_s *>(obj)->problem;
    }
    return nullptr;
}

}  // namespace

// Cuts the links from both sides before the problem's resources go. Parameter objects that users
// still hold survive, and answer with an error from then on.
void problem_releaseParamObjects(problem_s *p) {
    // Each object lets go of the problem: a live problem is held for the walk.
    PyObject *keep = Py_REFCNT(asObj(p)) > 0 ? Py_NewRef(asObj(p)) : nullptr;
    // The pointers are copied into the list first, so the walk is not disturbed when
    // detachParamObj sets the problem's own fields to null.
    for (PyObject *obj : {p->controls, p->attributes, p->objcontrols, p->objattribs})
        if (obj) detachParamObj(obj);
    for (std::vector<PyObject *> *&elements : p->objElements) {
        if (!elements) continue;
        // Detaching an element nulls its slot in this same vector but does not change the size, so
        // the index stays valid. The vector holds borrowed pointers, and deleting it releases no
        // element.
        for (size_t i = 0; i < elements->size(); ++i)
            if (PyObject *e = (*elements)[i]) detachParamObj(e);
        delete elements;
        elements = nullptr;
    }
    Py_XDECREF(keep);
}

// --- per-objective sequences ---------------------------------------------------------------

static PyObject *objseq_create(PyTypeObject *type, problem_s *problem) {
    objseq_s *o = reinterpret_cast<objseq_s *>(type->tp_alloc(type, 0));
    if (!o) return nullptr;
    // As in newParamObj, the field must be null before holdProblem reads it as the old value.
    o->problem = nullptr;
    holdProblem(&o->problem, problem);
    o->detached = 0;
    return reinterpret_cast<PyObject *>(o);
}
PyObject *objctrl_create(problem_s *problem) { return objseq_create(&zelvo_objctrlType, problem); }
PyObject *objattr_create(problem_s *problem) { return objseq_create(&zelvo_objattrType, problem); }

static int objseq_traverse(PyObject *self, visitproc visit, void *arg) {
    Py_VISIT(asObj(reinterpret_cast<objseq_s *>(self)->problem));
    return 0;
}

static int objseq_clear(PyObject *self) {
    detachParamObj(self);
    return 0;
}

static void objseq_dealloc(PyObject *self) {
    PyObject_GC_UnTrack(self);
    // The problem must forget the sequence before its memory is freed. The elements are not
    // touched, since they belong to whoever holds them.
    detachParamObj(self);
    Py_TYPE(self)->tp_free(self);
}

// which runs from 0 to 3, in the same order for the names, the fields and the switch; all three
// must change together.
PyObject *problem_paramObject(problem_s *p, int which) {
    static const char *const names[] = {"controls", "attributes", "objcontrols", "objattribs"};
    // The state decides between three answers: an AttributeError before the parameters exist, None
    // once they are released, and otherwise an object made on first use.
    if (p->paramState == ZPY_PARAMS_NONE) {
        PyErr_Format(PyExc_AttributeError, "'zelvo.problem' object has no attribute '%s'",
                     names[which]);
        return nullptr;
    }
    if (p->paramState == ZPY_PARAMS_RELEASED) Py_RETURN_NONE;
    PyObject **field[] = {&p->controls, &p->attributes, &p->objcontrols, &p->objattribs};
    PyObject *&obj = *field[which];
    // The same object is shared while somebody holds it. When the last holder lets go,
    // deallocation nulls this field and the next access builds a new object.
    if (obj) return Py_NewRef(obj);
    switch (which) {
        // -1 marks an object for the whole problem, as opposed to an objective index.
        case 0: obj = ctrl_base(p, -1); break;
        case 1: obj = attr_base(p, -1); break;
        case 2: obj = objctrl_create(p); break;
        default: obj = objattr_create(p); break;
    }
    return obj;  // the caller's reference; the problem's pointer is borrowed
}

// Number of objectives (controls) or solved levels (attributes); -1 with an error set.
static Py_ssize_t objseq_count(objseq_s *o, bool isControl) {
    // A null problem without detachment gets its own message; the detached case is left to
    // liveProblem.
    if (o->problem == nullptr && !o->detached) {
        PyErr_SetString(zpy_interf_exc, "Object is not initialized");
        return -1;
    }
    problem_s *p = liveProblem(o->problem, o->detached);
    if (!p || checkProblemIsInitialized(p) != 0) return -1;
    int64_t n = 0;
    // The count of objectives is read by a direct call, without the CALLLIB wrapper used for
    // solved objectives. That is why the in-use code is turned into an error by hand just below.
    int rc = isControl ? ZLVOgetintattrib64(p->prob, ZLVO_OBJECTIVES, &n)
                       : CALLLIB(ZLVOgetintattrib64, p, ZLVO_SOLVEDOBJS, &n);
    if (rc != 0) {
        if (isControl && rc == ZLVO_RC_INUSE && !PyErr_Occurred())
            zlvoapi::raiseInUse("ZLVOgetintattrib64");
        setZlvoErrIfNull(reinterpret_cast<PyObject *>(p), nullptr);
        return -1;
    }
    return static_cast<Py_ssize_t>(n);
}

static Py_ssize_t objctrl_length(PyObject *self) {
    return objseq_count(reinterpret_cast<objseq_s *>(self), true);
}
static Py_ssize_t objattr_length(PyObject *self) {
    return objseq_count(reinterpret_cast<objseq_s *>(self), false);
}

static PyObject *objseq_subscript(PyObject *self, PyObject *key, bool isControl) {
    ZPY_BEGIN
    objseq_s *o = reinterpret_cast<objseq_s *>(self);
    // The count is taken anew on each lookup, and it also proves that the problem is live, so
    // o->problem can be used below without another test.
    Py_ssize_t n = objseq_count(o, isControl);
    if (n < 0) return nullptr;
    long long i = -1;
    if (PyLong_Check(key)) {
        i = PyLong_AsLongLong(key);
        // An integer too large for long long leaves i at -1. Its overflow error is cleared so that
        // it ends in the same IndexError as any other bad index.
        if (i == -1 && PyErr_Occurred()) PyErr_Clear();
    }
    // Indices do not count from the end: with three objectives 0, 1 and 2 are accepted, while -1,
    // 3 and a key that is not an integer are refused.
    if (i < 0 || i >= n) {
        PyErr_SetString(PyExc_IndexError, "Invalid objective index");
        return nullptr;
    }
    problem_s *p = o->problem;
    std::vector<PyObject *> *&elements = p->objElements[isControl ? 0 : 1];
    if (!elements) elements = new std::vector<PyObject *>();
    // The vector only grows, with null in the new slots. With n equal to 3 and an empty vector,
    // asking for index 1 makes three slots and fills the middle one.
    if (static_cast<Py_ssize_t>(elements->size()) < n) elements->resize(static_cast<size_t>(n));
    PyObject *&e = (*elements)[static_cast<size_t>(i)];
    // An element that is still alive is returned again with a new reference, so the caller and the
    // earlier holders share one object.
    if (e) return Py_NewRef(e);
    e = isControl ? ctrl_base(p, static_cast<int>(i)) : attr_base(p, static_cast<int>(i));
    if (!e) setZlvoErrIfNull(asObj(p), nullptr);
    return e;  // the caller's reference; the problem's pointer is borrowed
    ZPY_END(nullptr)
}
static PyObject *objctrl_subscript(PyObject *self, PyObject *key) {
    return objseq_subscript(self, key, true);
}
static PyObject *objattr_subscript(PyObject *self, PyObject *key) {
    return objseq_subscript(self, key, false);
}

static PyObject *objseq_repr(PyObject *self, bool isControl) {
    objseq_s *o = reinterpret_cast<objseq_s *>(self);
    Py_ssize_t n = objseq_count(o, isControl);
    if (n < 0) return nullptr;
    PyObject *list = PyList_New(n);
    if (!list) return nullptr;
    for (Py_ssize_t i = 0; i < n; ++i) {
        // Each objective is read in full, straight into a dictionary. No element objects are
        // created, and the problem's cache of them is left as it is.
        PyObject *d = problem_getInfo(o->problem, nullptr, isControl, static_cast<int>(i));
        if (!d) {
            // The list may still have empty slots here, which its deallocation accepts.
            Py_DECREF(list);
            return nullptr;
        }
        // The list takes over the reference to d, so it is not released separately.
        PyList_SET_ITEM(list, i, d);
    }
    PyObject *s = PyObject_Repr(list);
    Py_DECREF(list);
    return s;
}
static PyObject *objctrl_repr(PyObject *self) { return objseq_repr(self, true); }
static PyObject *objattr_repr(PyObject *self) { return objseq_repr(self, false); }

// The null third slot means that items cannot be assigned or deleted. An objective's control is
// set through its element, as in `objcontrols[0].name = value`.
static PyMappingMethods objctrl_mapping = {ZPY_SLOT(objctrl_length), ZPY_SLOT(objctrl_subscript),
                                           nullptr};
static PyMappingMethods objattr_mapping = {ZPY_SLOT(objattr_length), ZPY_SLOT(objattr_subscript),
                                           nullptr};

// Each type's docstring lists its names with one line on each, from the parameter table.
#include "problem/paramdocs.inc"

static PyTypeObject paramTypeTemplate(const char *name, Py_ssize_t size, const char *doc) {
    PyTypeObject t = zpy_typeTemplate(name, size);
    // Python code cannot create these objects itself, because only the creating functions here set
    // up the problem and dictionary fields. The collector flag goes with the traverse and clear
    // slots that each type sets below.
    t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION |
                 Py_TPFLAGS_HAVE_GC;
    t.tp_doc = doc;
    return t;
}

PyTypeObject zelvo_ctrlType = [] {
    PyTypeObject t = paramTypeTemplate("zelvo.control", sizeof(ctrl_s),
                                       zpy_controls_doc);
    // The deallocation, traverse and clear functions are shared with the attribute type, which has
    // the same layout. Only printing and access by name differ.
    t.tp_dealloc = ZPY_SLOT(paramobj_dealloc);
    t.tp_traverse = ZPY_SLOT(paramobj_traverse);
    t.tp_clear = ZPY_SLOT(paramobj_clear);
    t.tp_repr = ZPY_SLOT(ctrl_str);
    t.tp_getattro = ZPY_SLOT(ctrl_get);
    t.tp_setattro = ZPY_SLOT(ctrl_set);
    return t;
}();
PyTypeObject zelvo_attrType = [] {
    PyTypeObject t = paramTypeTemplate("zelvo.attribute", sizeof(attr_s),
                                       zpy_attributes_doc);
    t.tp_dealloc = ZPY_SLOT(paramobj_dealloc);
    t.tp_traverse = ZPY_SLOT(paramobj_traverse);
    t.tp_clear = ZPY_SLOT(paramobj_clear);
    t.tp_repr = ZPY_SLOT(attr_str);
    t.tp_getattro = ZPY_SLOT(attr_get);
    // A setter that refuses is installed so that assigning to an attribute gives a clear message
    // from this module.
    t.tp_setattro = ZPY_SLOT(attr_set);
    return t;
}();
PyTypeObject zelvo_objctrlType = [] {
    PyTypeObject t = paramTypeTemplate("zelvo.objcontrol", sizeof(objseq_s),
                                       zpy_objcontrols_doc);
    t.tp_dealloc = ZPY_SLOT(objseq_dealloc);
    t.tp_traverse = ZPY_SLOT(objseq_traverse);
    t.tp_clear = ZPY_SLOT(objseq_clear);
    t.tp_repr = ZPY_SLOT(objctrl_repr);
    // Elements are reached by index through this table. No attribute lookup of its own is set, so
    // parameter names are not looked up on the sequence itself.
    t.tp_as_mapping = &objctrl_mapping;
    return t;
}();
PyTypeObject zelvo_objattrType = [] {
    PyTypeObject t = paramTypeTemplate("zelvo.objattrib", sizeof(objseq_s),
                                       "Attributes of each solved objective of a problem.");
    t.tp_dealloc = ZPY_SLOT(objseq_dealloc);
    t.tp_traverse = ZPY_SLOT(objseq_traverse);
    t.tp_clear = ZPY_SLOT(objseq_clear);
    t.tp_repr = ZPY_SLOT(objattr_repr);
    // The length behind this table is the number of solved objectives, so it can differ from that
    // of the control sequence for the same problem.
    t.tp_as_mapping = &objattr_mapping;
    return t;
}();
