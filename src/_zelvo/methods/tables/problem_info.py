"""Methods of zelvo.problem that ask the solver about the problem: indices by name, control
and attribute identifiers, MIP entities and sets, directives, names, row and column types.
None of them changes the problem.
"""

TABLE = "problem_info"
TARGET = "problem"

TYPES_FN = "int (*)(ZLVOprob, char *, int64_t, int, int)"
INFO_FN = "int (*)(ZLVOprob, const char *, int *, int *)"


def _param_listing(section):
    """Names and one-line descriptions from the control and attribute table, whose generator
    writes them."""
    import importlib.util
    import os
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..")
    spec = importlib.util.spec_from_file_location(
        "gen_params", os.path.join(root, "tools", "gen_params.py"))
    gen_params = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(gen_params)
    return gen_params.listing(section, root)


def info(name, doc, lib):
    return method(name, doc, body="problem_getParamInfo", args=[arg("name", "string")],
                  extra=[(INFO_FN, lib), ("const char *", f'"{lib}"')],
                  returns="tuple[int, enums.ParameterType]")


def types(name, doc, lib, rows):
    return method(name, doc, body="problem_getTypes", shape="kw", params=[opt("first", "0"),
                                                                          opt("last")],
                  returns="list[str]",
                  extra=[(TYPES_FN, lib), ("const char *", f'"{lib}"'),
                         ("bool", "true" if rows else "false")])


METHODS = [
    method("getIndex", "Index of the entity of the name space type (1 rows, 2 columns, 3 sets, "
           "4 piecewise-linear, 5 general constraints, 6 objectives, 7 user functions, 8 "
           "internal functions) called name, -1 when there is none; given a variable, "
           "constraint or SOS instead, its index (deprecated form).",
           body="problem_getIndexByName", shape="kw", params=["type", opt("name")], returns="int"),
    info("getControlInfo", "Identifier and type of a control by name; (0, NOTDEFINED) for a "
         "name that is no control.\n\nControls:\n" + _param_listing("controls") +
         "\n\nControls of each objective (getControl and setControl with objidx):\n" +
         _param_listing("objcontrols"), "ZLVOgetcontrolinfo"),
    info("getAttribInfo", "Identifier and type of an attribute by name; (0, NOTDEFINED) for a "
         "name that is no attribute.\n\nAttributes:\n" + _param_listing("attributes"),
         "ZLVOgetattribinfo"),
    method("getMIPEntities", "The MIP entities and sets: (coltype, colind, limit, settype, "
           "start, setcols, refval).", body="problem_getMIPEntities", shape="noargs",
           returns="tuple[list[str], list[int], list[float], list[str], list[int], list[int], "
                   "list[float]]"),
    method("getDirs", "The branching directives: (indices, prios, branchdirs, uppseudo, "
           "downpseudo); an index -k names set k-1.", body="problem_getDirs", shape="noargs",
           returns="tuple[list[int], list[int], list[str], list[float], list[float]]"),
    method("getNameList", "Names first..last of the name space type (1 rows ... 7 user "
           "functions).", body="problem_getNameList", shape="kw",
           params=["type", opt("first", "0"), opt("last")], returns="list[str]"),
    types("getColType", "Type codes of columns first..last (C, I, B, S, R, P).",
          "ZLVOgetcoltype_witharraysizes", False),
    types("getRowType", "Type codes of rows first..last (N, L, E, G, R).",
          "ZLVOgetrowtype_witharraysizes", True),
]
