"""Methods of zelvo.problem.

One row per Python name; tools/gen_methods.py turns the rows into the entry points, the
method table and the stub. Rows with `lib=` are generated whole; rows with `body=` point at
a hand-written body (the problem is checked, deprecation warned and exceptions caught by the
generated entry point around it).
"""

TABLE = "problem"
TARGET = "problem"

FLAGS = arg("flags", "string", default="")

# Solution vectors: which library function, read over rows or columns, after a solve or
# inside a callback, and the text when the solver has none.
VECTOR_FN = "int (*)(ZLVOprob, int *, double *, int, int)"


def vector(name, doc, fn, rows, callback, missing, deprecate=None):
    return method(name, doc, body="problem_getSolutionVector", shape="varargs",
                  params=[star("items")], returns="Any", deprecate=deprecate,
                  extra=[(VECTOR_FN, fn), ("bool", "true" if rows else "false"),
                         ("bool", "true" if callback else "false"),
                         ("const char *", f'"{missing}"')])


def renamed(old, new):
    """The deprecated singular name of a solution-vector getter."""
    return deprecated(9, 5, f"use problem.{new} instead")


DUALS = ("ZLVOgetduals", True, False, "Dual values are not available")
SLACKS = ("ZLVOgetslacks", True, False, "Slack values are not available")
REDCOSTS = ("ZLVOgetredcosts", False, False, "Reduced costs are not available")


# An index, object, name or container of them (the body reads it), or a range first..last
# (-1: not given).
OBJECTS_ARGS = [arg("index", "object", default=None), arg("first", "cint", default=-1),
                arg("last", "cint", default=-1)]

METHODS = [
    # Life of the problem.
    method("reset", "Release the model and start again with an empty problem.",
           body="problem_reset", shape="noargs", returns="None"),
    method("__enter__", "Enter a with block: the problem itself.", body="problem_enter",
           shape="noargs", check=False, returns="problem"),
    method("__exit__", "Release the solver problem.", body="problem_exit", shape="varargs",
           check=False, params=[star("exc_info")], returns="None"),
    method("getProbName", "The problem's name.", body="problem_getProbName", shape="noargs",
           returns="str"),
    method("setProbName", "Set the problem's name, the default stem of the files it writes.",
           lib="ZLVOsetprobname", args=[arg("probname", "string")]),
    method("name", "The problem's name.", body="problem_getProbName", shape="noargs",
           returns="str",
           deprecate=deprecated(9, 8, "use problem.getProbName instead", linked_only=True)),

    # Building.
    method("addVariable", "Add one column and return its variable.", body="problem_addVariable",
           shape="kw", params=[opt("name"), opt("lb", "0"), opt("ub", "infinity"),
                               opt("threshold", "1"), opt("vartype", "continuous")],
           returns="var"),
    method("addVariables",
           "Add a family of variables indexed by the product of the index sets; returns an array "
           "when every index set is a count, else a dictionary keyed by index tuples.",
           body="problem_addVariables", shape="kw",
           params=[star("indices"), opt("name", "'x'"), opt("lb", "0"), opt("ub", "infinity"),
                   opt("threshold", "1"), opt("vartype", "continuous")],
           returns="Any"),
    method("addConstraint",
           "Add constraints, or nested containers of them, as rows; returns the argument (or the "
           "tuple of arguments).", body="problem_addConstraint", shape="kw",
           params=[star("constraints"), opt("name")], returns="Any"),
    method("setObjective", "Set the objective (or objective objidx) and its controls.",
           body="problem_setObjective", shape="kw",
           params=[opt("objective"), opt("sense"), opt("objidx", "0"), opt("priority"),
                   opt("weight"), opt("abstol"), opt("reltol")], returns="None"),
    method("addObjective", "Add objectives after the existing ones.",
           body="problem_addObjective", shape="kw",
           params=[star("objectives"), opt("priority"), opt("weight"), opt("abstol"),
                   opt("reltol")],
           returns="None"),
    method("chgObjSense", "Set the objective sense: 1 (minimize) or -1 (maximize).",
           lib="ZLVOchgobjsense", args=[arg("objsense", "int")]),

    # Controls and attributes.
    method("getControl", "Values of controls, by name or id; all of them without arguments.",
           body="problem_getParams", shape="kw", params=[star("controls"),
                                                         opt("objidx")], returns="Any",
           extra=[("const char *", '"objidx"'), ("int", "1")]),
    method("getAttrib", "Values of attributes, by name or id; all of them without arguments.",
           body="problem_getParams", shape="kw", params=[star("attributes"), opt("solveidx")],
           returns="Any", extra=[("const char *", '"solveidx"'), ("int", "0")]),
    method("setControl",
           "Set one control, setControl(control, value), or several, setControl({control: "
           "value, ...}).", body="problem_setControl", shape="kw", params=[star("args"),
                                                                           opt("objidx")],
           returns="None"),

    # Model objects by index.
    method("getVariable", "Variables by index, list of indices or range first..last.",
           body="problem_getObjects", args=OBJECTS_ARGS, returns="Any",
           extra=[("int", "0")]),
    method("getConstraint", "Constraints by index, list of indices or range first..last.",
           body="problem_getObjects", args=OBJECTS_ARGS, returns="Any",
           extra=[("int", "1")]),
    method("getSOS", "Special ordered sets by index, list of indices or range first..last.",
           body="problem_getObjects", args=OBJECTS_ARGS, returns="Any",
           extra=[("int", "2")]),

    # Messages.
    method("setOutputEnabled", "Print (True) or suppress (False) this problem's solver messages.",
           body="problem_setOutputEnabled", shape="o", params=["enabled"], returns="None"),
    method("getOutputEnabled", "Whether this problem's solver messages are printed.",
           body="problem_getOutputEnabled", shape="noargs", returns="bool"),

    # Solving.
    method("optimize",
           "Solve the problem with the method the solver selects. Flags: 's' local optimality, "
           "'x' global optimality, 'l' (deprecated) stop after the root node; other letters as "
           "for lpOptimize, mipOptimize or nlpOptimize.",
           lib="ZLVOoptimize", args=[FLAGS], guard=True,
           call=["flags", out("int", "solvestatus", enum="SolveStatus"),
                 out("int", "solstatus", enum="SolStatus")]),
    method("solve", "Same as optimize.", same_as="optimize", args=[FLAGS],
           returns="tuple[enums.SolveStatus, enums.SolStatus]"),
    method("lpOptimize",
           "Solve the continuous problem. Flags: 'b' barrier (hybrid gradient when BARALG is 4 "
           "or 5), 'p' primal simplex, 'd' dual simplex, 'n' network simplex; without letters "
           "the control DEFAULTALG chooses.", lib="ZLVOlpoptimize", args=[FLAGS], guard=True),
    method("mipOptimize",
           "Solve the problem with its integer restrictions. Flags 'b', 'p', 'd', 'n' choose the "
           "method of the initial relaxation; 'l' (deprecated) stops after it.",
           lib="ZLVOmipoptimize", args=[FLAGS], guard=True),
    method("nlpOptimize",
           "Solve the nonlinear problem. Flags: 'g' branch and bound if needed, 'c' continue an "
           "interrupted solve; other letters as for lpOptimize.",
           lib="ZLVOnlpoptimize", args=[FLAGS], guard=True),
    method("tune",
           "Tune the controls for this problem. Flags: 'l' as LP, 'g' as MIP, 'x' as a global "
           "problem, 'd', 'p', 'b', 'n' the LP method.", lib="ZLVOtune", args=[FLAGS],
           guard=True),
    # Called directly, not through the gateway: the library answers at once, and the
    # gateway's hand-over of a callback's saved exception belongs to the thread running the
    # solve. Callable from another thread and from a callback on its view of the problem.
    method("interrupt",
           "Stop the running solve of this problem. The reason is a stop reason: 9 (the "
           "default) is the user interrupt, values of 1000 and above are the user's.",
           lib="ZLVOinterrupt", args=[arg("reason", "int", default=9)], via="direct"),

    # Solution.
    method("getSolution",
           "Values of all columns, or of the variables, indices, names, containers or "
           "expressions given.", body="problem_getSolution", shape="kw",
           params=[star("items"), opt("flatten", "False")], returns="Any"),
    vector("getDuals", "Dual values of all rows, or of the rows given by constraint, index or "
           "name (a float for one item, else a flat list). Sign: a row's dual is the change of "
           "the optimal objective per unit increase of its right-hand side, in either sense.",
           *DUALS),
    vector("getSlacks", "Slack values of all rows, or of the rows given by constraint, index or "
           "name (a float for one item, else a flat list). A slack is the right-hand side minus "
           "the row's activity: at least 0 on a satisfied <= row, at most 0 on a satisfied >= "
           "row.", *SLACKS),
    vector("getRedCosts", "Reduced costs of all columns, or of the columns given by variable, "
           "index or name (a float for one item, else a flat list).", *REDCOSTS),
    vector("getCallbackSolution", "Solution of the node being processed (inside a callback).",
           "ZLVOgetcallbacksolution", False, True, "Solution is not available"),
    vector("getCallbackDuals", "Duals inside a callback.", "ZLVOgetcallbackduals", True, True,
           "Dual values are not available"),
    vector("getCallbackSlacks", "Slacks inside a callback.", "ZLVOgetcallbackslacks", True, True,
           "Slack values are not available"),
    vector("getCallbackRedCosts", "Reduced costs inside a callback.", "ZLVOgetcallbackredcosts",
           False, True, "Reduced costs are not available"),

    # Deprecated solution getters.
    vector("getDual", "Dual values of all or the given rows.", *DUALS,
           deprecate=renamed("getDual", "getDuals")),
    vector("getSlack", "Slack values of all or the given rows.", *SLACKS,
           deprecate=renamed("getSlack", "getSlacks")),
    vector("getRCost", "Reduced costs of all or the given columns.", *REDCOSTS,
           deprecate=renamed("getRCost", "getRedCosts")),
    method("getObjVal", "The objective value of the last solve.", body="problem_getObjVal",
           shape="noargs", returns="float",
           deprecate=deprecated(9, 5, "use problem.attributes.objval instead")),

    # Status (deprecated).
    method("getProbStatus", "The solve status as a number.", body="problem_getProbStatus",
           shape="noargs", returns="int",
           deprecate=deprecated(9, 5, "use problem.attributes.solvestatus and "
                                      "problem.attributes.solstatus instead")),
    method("getProbStatusString", "The solve status as a name.",
           body="problem_getProbStatusString", shape="noargs", returns="str",
           deprecate=deprecated(9, 5, "use problem.attributes.solvestatus and "
                                      "problem.attributes.solstatus instead")),
]
