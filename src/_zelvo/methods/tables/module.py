"""Functions of the module zelvo (re-exported from zelvo._zelvo).

Module-wide settings, the library's global switches, the modelling functions and their
deprecated lower-case twins. The twins keep bodies of their own where their arguments or
results differ from the camelCase form; the generated entry point warns first.
"""

TABLE = "module"
TARGET = "module"

START = "zpy::startLibrary()"


def twin(name, doc, body, shape, modern, params=None, returns=None, message=None):
    """A deprecated lower-case module function with a body of its own."""
    text = message or f"use zelvo.{modern} instead"
    return method(name, doc, body=body, shape=shape, params=params, returns=returns,
                  deprecate=deprecated(9, 9, text))


METHODS = [
    # Library life.
    method("_init", "Start the solver library (one level).", body="zelvomod_init", shape="o",
           params=["path"], returns="None"),
    method("free", "Release one start level of the solver library; True while levels remain.",
           body="zelvomod_free", shape="noargs", returns="bool"),

    # Module settings.
    method("isEqual", "Compare two objects structurally.", body="zelvomod_isEqual",
           shape="varargs", params=["a", "b"], returns="bool"),
    method("getOutputEnabled", "Whether solver messages are printed.",
           body="zelvomod_getOutputEnabled", shape="noargs", returns="bool"),
    method("setOutputEnabled", "Enable or disable solver messages.",
           body="zelvomod_setOutputEnabled", shape="o", params=["enabled"], returns="None"),
    method("getConstraintOperatorsEnabled", "Whether comparisons build constraints.",
           body="zelvomod_getConstraintOperatorsEnabled", shape="noargs", returns="bool"),
    method("_setConstraintOperatorsEnabled",
           "Enable or disable comparisons building constraints.",
           body="zelvomod_setConstraintOperatorsEnabled", shape="o", params=["enabled"],
           returns="None"),
    method("setDefaults", "Forget the default controls set for new problems.",
           body="zelvomod_setDefaults", shape="noargs", returns="None"),
    method("setDefaultControl", "Forget the default value set for one control.",
           body="zelvomod_setDefaultControl", shape="kw", params=["ipar"], returns="None"),
    method("_getcontrols", "The module-wide default-control object.",
           body="zelvomod_getcontrols", shape="noargs", returns="_Controls"),

    # The library's global switches.
    method("getVersion", "The solver library's version.", lib="ZLVOgetversion",
           call=[out("text", "version", size=16)]),
    method("getVersionNumbers", "(major, minor, build).", lib="ZLVOgetversionnumbers",
           call=[out("int", "major"), out("int", "minor"), out("int", "build")]),
    method("getBanner", "The solver library's banner.", lib="ZLVOgetbanner", before=START,
           call=[out("text", "banner", size=512)]),
    method("getCheckedMode", "Whether checked mode is on.", lib="ZLVOgetcheckedmode",
           before=START, call=[out("bool", "mode")]),
    method("setCheckedMode", "Set checked mode.", lib="ZLVOsetcheckedmode", before=START,
           args=[arg("checkedmode", "flag")]),
    method("getDebugMode", "The library's debug mode.", lib="ZLVO_ge_getdebugmode",
           before=START, call=[out("int", "mode")]),
    method("setDebugMode", "Set debug mode.", lib="ZLVO_ge_setdebugmode", before=START,
           args=[arg("debugmode", "int")]),
    method("getComputeAllowed", "Whether the compute interface may be used.",
           lib="ZLVO_ge_getcomputeallowed", before=START,
           call=[out("int", "allow", enum="AllowCompute")]),
    method("setComputeAllowed", "Allow or forbid the compute interface.",
           lib="ZLVO_ge_setcomputeallowed", before=START, args=[arg("allow", "int")]),
    method("setArchConsistency", "Ask for results consistent across architectures.",
           lib="ZLVO_ge_setarchconsistency", before=START, args=[arg("consistent", "int")]),

    # Modelling.
    method("Sum", "Sum of modelling objects and numbers.", body="zelvomod_Sum",
           shape="varargs", params=[star("args")], returns="expression"),
    method("Prod", "Product of modelling objects and numbers.", body="zelvomod_Prod",
           shape="varargs", params=[star("args")],
           returns="expression | linterm | quadterm | nonlin"),
    method("And", "Logical and of modelling objects.", body="zelvomod_and", shape="varargs",
           params=[star("args")], returns="nonlin"),
    method("Or", "Logical or of modelling objects.", body="zelvomod_or", shape="varargs",
           params=[star("args")], returns="nonlin"),
    method("Dot",
           "Dot product of NumPy arrays of numbers, variables and expressions and of SciPy "
           "sparse matrices, folded from the left: Dot(A, B, C) is Dot(Dot(A, B), C). The "
           "product of k factors of d1, ..., dk dimensions has d1 + ... + dk - 2(k-1) "
           "dimensions; the last dimension of each factor must match the second-to-last "
           "dimension of the next (its only one for a vector). One-dimensional arrays of "
           "variables or expressions may be multiplied, on either side, with csr or csc "
           "matrices of int32, int64, float32 or float64 entries. The optional `out`, a NumPy "
           "array of the result's shape, receives the last product. Examples: "
           "Dot(x - x0, x - x0) is a squared distance, p.addConstraint(Dot(A, x) <= b) adds "
           "A x <= b row by row, Dot(x, Q, x) is the quadratic form x'Qx, and Dot(x, T, x) "
           "with a k x n x n array T gives k quadratic expressions.",
           body="zelvomod_Dot", shape="kw", params=[star("terms"), opt("out")], returns="Any"),
    # Nonlinear functions: a value for a number, a node for a modelling object, element by
    # element for a NumPy array.
    *[method(name, f"{text} of a number, modelling object or NumPy array.",
             body=f"zelvomod_{name}", shape="o", params=["x"], returns="Any")
      for name, text in [("sin", "Sine"), ("cos", "Cosine"), ("tan", "Tangent"),
                         ("asin", "Arc sine"), ("acos", "Arc cosine"), ("atan", "Arc tangent"),
                         ("exp", "Exponential"), ("log", "Natural logarithm"),
                         ("log10", "Decimal logarithm"), ("abs", "Absolute value"),
                         ("sqrt", "Square root"), ("sign", "Sign (-1, 0 or 1)"),
                         ("erf", "Error function"),
                         ("erfc", "Complementary error function")]],
    method("max", "Maximum of its arguments (or of one list, tuple or array of them).",
           body="zelvomod_max", shape="varargs", params=[star("args")], returns="nonlin"),
    method("min", "Minimum of its arguments (or of one list, tuple or array of them).",
           body="zelvomod_min", shape="varargs", params=[star("args")], returns="nonlin"),
    method("user",
           "A Python function of modelling objects, called by the solver: user(f, x, y, "
           "derivatives=None). derivatives: None/'never' (values only), True/'always' (f "
           "returns the value and all partial derivatives as a tuple), 'ondemand' (f receives "
           "the values and then one flag per argument when derivatives are wanted).",
           body="zelvomod_user", shape="kw", params=["func", star("args"), opt("derivatives")],
           returns="nonlin"),
    method("pwl",
           "Piecewise-linear function of one variable from {(a, b): expression, ...}; "
           "(None: x) names the variable of a function of constant pieces.",
           body="zelvomod_pwl", shape="o", params=["d"], returns="nonlin"),
    method("evaluate", "Value of modelling objects for given variable values.",
           body="zelvomod_evaluate", shape="kw", params=[star("args"),
                                                         star("kwargs", 2)], returns="Any"),
    method("_convertExpr", "Solver row data of a modelling object (diagnostics).",
           body="problem_convertExprPy", shape="kw", params=[star("args"),
                                                             star("kwargs", 2)], returns="Any"),
    method("_nestedLeaves", "Leaves of a nested argument (diagnostics).",
           body="zpy_model_nestedLeavesPy", shape="varargs", params=[star("args")], returns="Any"),
    method("_parallelSteps", "Steps of a parallel walk of several arguments (diagnostics).",
           body="zpy_model_parallelStepsPy", shape="varargs", params=[star("args")],
           returns="Any"),
    method("vars",
           "Creates unlinked variables: one like zelvo.var(...), or a family indexed like "
           "problem.addVariables.", body="zelvomod_vars", shape="kw",
           params=[star("indices"), opt("name", "'x'"), opt("lb", "0"), opt("ub", "infinity"),
                   opt("threshold", "1"), opt("vartype", "continuous")],
           returns="Any"),

    # Deprecated lower-case twins.
    twin("is_equal", "Compare two objects structurally.", "zelvomod_isEqual", "varargs",
         "isEqual", params=["a", "b"], returns="bool"),
    twin("setdefaultcontrol", "Forget the default value set for one control.",
         "zelvomod_setDefaultControl", "kw", "setDefaultControl", params=["ipar"], returns="None"),
    twin("setdefaults", "Forget the default controls set for new problems.",
         "zelvomod_setDefaults", "noargs", "setDefaults", returns="None"),
    method("getversion", "The solver library's version.", lib="ZLVOgetversion", via="env",
           call=[out("text", "version", size=31)],
           deprecate=deprecated(9, 9, "use zelvo.getVersion instead")),
    twin("getversionnumbers", "(major, minor, build).", "zelvomod_getversionnumbers", "noargs",
         "getVersionNumbers", returns="tuple[int, int, int]"),
    twin("getlasterror", "The last error of the global environment: (code, text).",
         "zelvomod_getlasterror", "noargs", None, returns="tuple[int, str]",
         message="will be removed in a future release"),
    twin("getbanner", "The solver library's banner.", "zelvomod_getbanner", "kw", "getBanner",
         params=[star("args"), star("kwargs", 2)], returns="str"),
    method("getcheckedmode", "Whether checked mode is on.", lib="ZLVOgetcheckedmode",
           via="env", before=START, call=[out("bool", "mode")],
           deprecate=deprecated(9, 9, "use zelvo.getCheckedMode instead")),
    twin("setcheckedmode", "Set checked mode.", "zelvomod_setcheckedmode", "kw",
         "setCheckedMode", params=["checked_mode"], returns="None"),
    method("getdebugmode", "The library's debug mode.", lib="ZLVO_ge_getdebugmode", via="env",
           before=START, call=[out("int", "mode")],
           deprecate=deprecated(9, 9, "use zelvo.getDebugMode instead")),
    twin("setdebugmode", "Set debug mode.", "zelvomod_setdebugmode", "o", "setDebugMode",
         params=["debugmode"], returns="None"),
    method("getcomputeallowed", "Whether the compute interface may be used.",
           lib="ZLVO_ge_getcomputeallowed", via="env", before=START, call=[out("int", "allow")],
           deprecate=deprecated(9, 9, "use zelvo.getComputeAllowed instead")),
    twin("setcomputeallowed", "Allow or forbid the compute interface.",
         "zelvomod_setcomputeallowed", "o", "setComputeAllowed", params=["allow"], returns="None"),
    twin("setarchconsistency", "Ask for results consistent across architectures.",
         "zelvomod_setarchconsistency", "kw", "setArchConsistency", params=["ifArchConsistent"],
         returns="None"),
]

# Deprecated message handlers of the library's global environment (callbacks/legacy.cpp).
METHODS += [
    method("addcbmsghandler",
           "Declare msghandler(object, data, thread, message, length, msgtype), called for "
           "every message of the solver library.",
           body="zelvomod_addcbmsghandler", shape="kw",
           params=["msghandler", "data", "priority"], returns="None",
           deprecate=deprecated(9, 9, "will be removed in a future release")),
    method("removecbmsghandler",
           "Withdraw the message handlers added with addcbmsghandler (None matches any).",
           body="zelvomod_removecbmsghandler", shape="kw", params=["msghandler", "data"],
           returns="None"),
]
