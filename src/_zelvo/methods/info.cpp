// Bodies of the information queries (entry points: methods/tables/problem_info.py).
#include <string>
#include <vector>

#include "methods/bodyargs.h"
#include "methods/generated_problem_info.h"
#include "model/model.h"
#include "problem/convert.h"
#include "problem/gateway.h"
#include "problem/problem.h"
#include "runtime/entry.h"
#include "runtime/env.h"
#include "runtime/results.h"

namespace {

// Attribute ids of the sizes these queries read.
constexpr int kAttrRows = ZLVO_ROWS, kAttrCols = ZLVO_COLS, kAttrSets = ZLVO_SETS,
              kAttrSetMembers = ZLVO_SETMEMBERS, kAttrMipEnts = ZLVO_MIPENTS;
// Count attribute of each name space 1..7 (rows, columns, sets, piecewise-linear and
// general constraints, objectives, user functions).
constexpr int kNameCountAttr[] = {ZLVO_ROWS,    ZLVO_COLS,       ZLVO_SETS,     ZLVO_PWLCONS,
                                  ZLVO_GENCONS, ZLVO_OBJECTIVES, ZLVO_USERFUNCS};

// Returns the 64-bit value; a nonzero return code is raised as the solver's exception, so callers
// use the result without a test.
int64_t readAttr(problem_s *p, int id) {
    int64_t v = 0;
    if (callGetIntAttrib64(p, id, &v) != 0) zlvoapi::raiseSolverError(p);
    return v;
}

// Vectors of a size the solver reported.
size_t sized(int64_t n) {
    // A negative count would turn into a huge size_t, so it is taken as 0, like an empty set.
    return n > 0 ? static_cast<size_t>(n) : 0;
}

}  // namespace

PyObject *problem_getParamInfo(problem_s *p, const std::string &name,
                               int (*fn)(ZLVOprob, const char *, int *, int *),
                               const char *fnName) {
    int id = 0, type = 0;
    // Both outputs start at 0, the values that stand for an unknown parameter, and the two can be
    // returned only if the call succeeded.
    zlvoapi::callOrRaise(fn, fnName, p, name.c_str(), &id, &type);
    // The solver tells a name it does not know at all (-1) from a name of the other kind
    // (0); to the caller both are no such parameter: id 0 and type NOTDEFINED.
    if (id < 0) id = 0, type = 0;
    zpy::ResultTuple result(2);
    result.set(0, PyLong_FromLong(id));
    result.set(1, zpy_enumMember("ParameterType", type));
    return result.release();
}

PyObject *problem_getIndexByName(problem_s *p, PyObject *args, PyObject *kwargs) {
    PyObject *otype = nullptr, *oname = nullptr;
    zpy::parseKeywords(args, kwargs, "O|O", {"type", "name"}, {&otype, &oname});
    // The first argument is required, so otype is not null here. The comparison is with the exact
    // types: an instance of a subclass falls through to the conversion to an integer below.
    PyTypeObject *t = Py_TYPE(otype);
    if (t == &zelvo_varType || t == &zelvo_constraintType || t == &zelvo_sosType) {
        // Tests for null and not with given(), so even an explicit None as name is refused next to
        // an object.
        if (oname) {
            PyErr_Format(zpy_interf_exc, "Unexpected argument: %S", oname);
            zpy::raisePending();
        }
        // An object carries its own identity, so the lookup by type and name is skipped. A null
        // result has its error pending and is raised as an exception.
        PyObject *r = problem_getIndex(p, otype);
        if (!r) zpy::raisePending();
        return r;
    }
    // In the form with a type number the name is needed, and None counts as missing.
    if (!zpy::given(oname)) zpy::raise(zpy_interf_exc, "Missing argument 'name'");
    int type = 0;
    std::string name;
    zpy::convertArg(convertArgToInt, otype, "type", &type);
    zpy::convertArg(convertArgToString, oname, "name", &name);
    // If the call succeeds without writing an index, the caller gets -1.
    int index = -1;
    CALL_OR_RAISE(ZLVOgetindex, p, type, name.c_str(), &index);
    return PyLong_FromLong(index);
}

PyObject *problem_getMIPEntities(problem_s *p) {
    // The sizes come from three attributes instead of a sizing call, so these reads must come
    // before the vectors are made.
    const size_t nent = sized(readAttr(p, kAttrMipEnts)), nsets = sized(readAttr(p, kAttrSets)),
                 nmem = sized(readAttr(p, kAttrSetMembers));
    std::vector<char> coltype(nent), settype(nsets);
    std::vector<int> colind(nent), setcols(nmem);
    std::vector<double> limit(nent), refval(nmem);
    // One start more than there are sets, so that the last set has an end too: two sets take three
    // starts, and a problem without sets still returns one entry.
    std::vector<long> start(nsets + 1);
    int nentOut = 0, nsetsOut = 0;
    CALL_OR_RAISE(ZLVOgetmipentities64_witharraysizes, p, &nentOut, &nsetsOut, coltype.data(),
                  int64_t(coltype.size()), colind.data(), int64_t(colind.size()), limit.data(),
                  int64_t(limit.size()), settype.data(), int64_t(settype.size()),
                  reinterpret_cast<int64_t *>(start.data()), int64_t(start.size()), setcols.data(),
                  int64_t(setcols.size()), refval.data(), int64_t(refval.size()));
    nanobind::object l[7];
    zpy_vector_to_CharList(l[0], coltype);
    zpy_vector_to_IntList(l[1], colind);
    zpy_vector_to_DoubleList(l[2], limit);
    zpy_vector_to_CharList(l[3], settype);
    zpy_vector_to_LongList(l[4], start);
    zpy_vector_to_IntList(l[5], setcols);
    zpy_vector_to_DoubleList(l[6], refval);
    zpy::ResultTuple result(7);
    for (int k = 0; k < 7; ++k) result.set(k, zpy::built(l[k]));
    return result.release();
}

PyObject *problem_getDirs(problem_s *p) {
    int n = 0;
    // Null arrays make this a sizing call; it writes to n the number of directives.
    CALL_OR_RAISE(ZLVOgetdirs_witharraysizes, p, &n, nullptr, int64_t(0), nullptr, int64_t(0),
                  nullptr, int64_t(0), nullptr, int64_t(0), nullptr, int64_t(0));
    // The five arrays hold one entry per directive and share this size, which stays as it is when
    // the second call writes to n again.
    const size_t m = sized(n);
    std::vector<int> indices(m), prios(m);
    std::vector<char> dirs(m);
    std::vector<double> up(m), down(m);
    const int64_t k = int64_t(m);
    CALL_OR_RAISE(ZLVOgetdirs_witharraysizes, p, &n, indices.data(), k, prios.data(), k,
                  dirs.data(), k, up.data(), k, down.data(), k);
    nanobind::object l[5];
    zpy_vector_to_IntList(l[0], indices);
    zpy_vector_to_IntList(l[1], prios);
    zpy_vector_to_CharList(l[2], dirs);
    zpy_vector_to_DoubleList(l[3], up);
    zpy_vector_to_DoubleList(l[4], down);
    zpy::ResultTuple result(5);
    for (int j = 0; j < 5; ++j) result.set(j, zpy::built(l[j]));
    return result.release();
}

PyObject *problem_getNameList(problem_s *p, PyObject *args, PyObject *kwargs) {
    PyObject *otype = nullptr, *ofirst = nullptr, *olast = nullptr;
    zpy::parseKeywords(args, kwargs, "O|OO", {"type", "first", "last"}, {&otype, &ofirst, &olast});
    int type = 0, first = 0, last = 0;
    zpy::convertArg(convertArgToInt, otype, "type", &type);
    if (zpy::given(ofirst)) zpy::convertArg(convertArgToInt, ofirst, "first", &first);
    if (zpy::given(olast)) {
        zpy::convertArg(convertArgToInt, olast, "last", &last);
    } else {
        // The type is checked only in this branch because it is used as a table index here. With
        // an explicit last it goes to the solver as given.
        if (type < 1 || type > 7) {
            PyErr_Format(zpy_interf_exc, "Unexpected value for argument 'type': %d", type);
            zpy::raisePending();
        }
        // Type 2 reads the column count through entry 1 of the table, so ten columns give last =
        // 9. An empty name space gives -1, below the default first, and so no names.
        last = static_cast<int>(readAttr(p, kNameCountAttr[type - 1]) - 1);
    }
    int bytes = 0;
    // Sizing call: without a buffer the solver only reports through bytes how much room the names
    // take.
    CALL_OR_RAISE(ZLVOgetnamelist_witharraysizes, p, type, nullptr, int64_t(0), int64_t(0), 0,
                  &bytes, first, last);
    std::vector<char> buffer(sized(bytes));
    // Computed in 64 bits because last + 1 would overflow an int at its largest value. Ends 2 and
    // 5 give 4 names, and reversed ends give 0.
    const int64_t count = last >= first ? int64_t(last) + 1 - first : 0;
    CALL_OR_RAISE(ZLVOgetnamelist_witharraysizes, p, type, buffer.data(), int64_t(buffer.size()),
                  count, bytes, &bytes, first, last);
    nanobind::object list;
    // The whole buffer is handed over as one block of characters, and the list builder makes the
    // separate strings from it.
    zpy_vector_to_StringList(list, buffer);
    return zpy::built(list);
}

PyObject *problem_getTypes(problem_s *p, PyObject *args, PyObject *kwargs,
                           int (*fn)(ZLVOprob, char *, int64_t, int, int), const char *name,
                           bool rows) {
    const bool indicesOnly = !zpy_isOriginalProb(p);
    // Read before parsing, since it gives the default of last; with no rows or columns that
    // default is -1.
    const int64_t count = readAttr(p, rows ? kAttrRows : kAttrCols);
    PyObject *ofirst = nullptr, *olast = nullptr;
    zpy::parseKeywords(args, kwargs, "|OO", {"first", "last"}, {&ofirst, &olast});
    int first = 0, last = static_cast<int>(count - 1);
    auto index = [&](PyObject *o, const char *kw, int *out) {
        // An omitted end or None returns early and leaves the default in place.
        if (!zpy::given(o)) return;
        // rows picks the kind of object accepted for the ends and must match fn, which reads
        // either row or column types.
        const int rc = rows ? PyTypeTrait_fromPyObject<constraint_s>(p, o, out, indicesOnly)
                            : PyTypeTrait_fromPyObject<var_s>(p, o, out, indicesOnly);
        if (rc != 0) zpy::raiseArgumentError(kw);
    };
    index(ofirst, "first", &first);
    index(olast, "last", &last);
    // One code per index, so 2 to 5 gives 4 codes. The sum is formed in 64 bits to avoid overflow,
    // and reversed ends give an empty buffer while the call is still made.
    std::vector<char> codes(last >= first ? sized(int64_t(last) + 1 - first) : 0);
    zlvoapi::callOrRaise(fn, name, p, codes.data(), int64_t(codes.size()), first, last);
    nanobind::object list;
    zpy_vector_to_CharList(list, codes);
    return zpy::built(list);
}
