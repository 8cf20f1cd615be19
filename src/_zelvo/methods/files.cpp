// Bodies of the file methods that do more than one library call (entry points:
// methods/tables/problem_files.py): reading a problem or a save file rebuilds the problem's
// objects, and directive files pass a null name when none is given.
#include <string>

#include "methods/bodyargs.h"
#include "methods/generated_problem_files.h"
#include "problem/convert.h"
#include "problem/gateway.h"
#include "problem/problem.h"

PyObject *problem_readProb(problem_s *p, PyObject *args, PyObject *kwargs) {
    PyObject *ofile = nullptr, *oflags = nullptr;
    zpy::parseKeywords(args, kwargs, "O|O", {"filename", "flags"}, {&ofile, &oflags});
    std::string filename, flags;
    zpy::convertArg(convertArgToString, ofile, "filename", &filename);
    if (zpy::given(oflags)) zpy::convertArg(convertArgToString, oflags, "flags", &flags);
    // A failed read leaves the model and so the objects as they were.
    CALL_OR_RAISE(ZLVOreadprob, p, filename.c_str(), flags.c_str());
    problem_afterReload(p);
    Py_RETURN_NONE;
}

PyObject *problem_restore(problem_s *p, PyObject *args, PyObject *kwargs) {
    PyObject *oname = nullptr, *oflags = nullptr;
    zpy::parseKeywords(args, kwargs, "|OO", {"probname", "flags"}, {&oname, &oflags});
    std::string probname, flags;
    if (zpy::given(oname)) zpy::convertArg(convertArgToString, oname, "probname", &probname);
    if (zpy::given(oflags)) zpy::convertArg(convertArgToString, oflags, "flags", &flags);
    CALL_OR_RAISE(ZLVOrestore, p, probname.c_str(), flags.c_str());
    problem_afterRestore(p);
    Py_RETURN_NONE;
}

PyObject *problem_dirsFile(problem_s *p, PyObject *args, PyObject *kwargs,
                           int (*fn)(ZLVOprob, const char *), const char *name) {
    PyObject *ofile = nullptr;
    zpy::parseKeywords(args, kwargs, "|O", {"filename"}, {&ofile});
    std::string filename;
    const bool hasName = zpy::given(ofile);
    if (hasName) zpy::convertArg(convertArgToString, ofile, "filename", &filename);
    zlvoapi::callOrRaise(fn, name, p, hasName ? filename.c_str() : nullptr);
    Py_RETURN_NONE;
}
