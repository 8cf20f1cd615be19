"""Analysis methods of zelvo.problem: infeasible subsystems, infeasibility repair,
sensitivity ranges, basis solves and pivot order, solution checks and infeasibilities, rays,
the presolve identities and strong branching.

Scalar members are generated whole; the array members share one hand-written body per
family (methods/analysis.cpp), and their rows give what differs: the solver function and its
name, the attributes that size the outputs, the keyword.
"""

TABLE = "problem_analysis"
TARGET = "problem"

ROWS, COLS = "ZLVO_ROWS", "ZLVO_COLS"
ORIGINALROWS, ORIGINALCOLS = "ZLVO_ORIGINALROWS", "ZLVO_ORIGINALCOLS"


def fn_type(*params):
    return f"int (*)(ZLVOprob, {', '.join(params)})"


def lib_name(name):
    return ("const char *", f'"{name}"')


I64 = "int64_t"
INT_ARRAY = fn_type("int *", I64)
INT_ARRAY_PAIR = fn_type("int *", I64, "int *", I64)
RAY = fn_type("double *", I64, "int *")
SOLUTION = fn_type(*(["double *", I64] * 4))
INFEAS = fn_type(*(["int *"] * 4 + ["int *", I64] * 4))
BASIS_SOLVE = fn_type("double *", I64)
MAP_VECTOR = fn_type("double *", I64, "double *", I64)
RANGE = fn_type("int", "int *", I64, "double *", I64, "double *", I64)
SPARSE_TRAN = fn_type("double *", I64, "int *", I64, "int *")


def sized(name, doc, body, fn, returns, *extra):
    """A member without arguments whose outputs are sized by attributes."""
    return method(name, doc, body=body, shape="noargs", returns=returns,
                  extra=[(fn[0], fn[1]), lib_name(fn[1])] + list(extra))


def with_fn(name, doc, body, ctype, lib, args, returns, *extra):
    """A member with arguments over one solver function of its family; the body receives
    them converted."""
    return method(name, doc, body=body, args=args, returns=returns,
                  extra=[(ctype, lib), lib_name(lib)] + list(extra))


def own(name, doc, body, args, returns, *extra):
    """A member with a body of its own, which receives its arguments converted."""
    return method(name, doc, body=body, args=args, returns=returns, extra=list(extra))


IIS_STATUS = out("int", "status")
# The weighted repairs: a preference per row side and per bound, then the options.
PREFERENCES = [arg(x, "dvec") for x in ("lepref", "gepref", "lbpref", "ubpref")]
REPAIR_OPTIONS = [arg("phase2", "char"), arg("delta", "double"), arg("flags", "string")]

METHODS = [
    # Irreducible infeasible subsystems.
    method("firstIIS",
           "Start the search for irreducible infeasible subsystems. mode 0: stop after the "
           "initial infeasible subproblem, 1: find one IIS, 2: find one IIS quickly. Status 0 "
           "found, 1 the problem is feasible, 2 error, 3 interrupted.",
           lib="ZLVOiisfirst", args=[arg("mode", "int")], call=["mode", IIS_STATUS], guard=True),
    method("nextIIS",
           "Find one more IIS, independent of those found so far. Status 0 found, 1 no further "
           "IIS, 2 error.", lib="ZLVOiisnext", call=[IIS_STATUS], guard=True),
    method("IISAll", "Find every independent irreducible infeasible subsystem.",
           lib="ZLVOiisall", guard=True),
    method("clearIIS", "Forget the irreducible infeasible subsystems found so far.",
           lib="ZLVOiisclear"),
    method("IISStatus",
           "The number of subsystems found (-1 before any search) and, for the initial "
           "subproblem (entry 0) and each subsystem, its rows, bounds, sum and number of "
           "infeasibilities.", body="zpy_analysis_IISStatus", shape="noargs",
           returns="tuple[int, list[int], list[int], list[float], list[int]]"),
    method("getIISData",
           "Rows and bounds of subsystem iis (0: the initial subproblem): row indices, column "
           "indices, row senses, bound types, row and bound multipliers, row and bound "
           "isolations.", body="zpy_analysis_getIISData", args=[arg("iis", "int")],
           returns="tuple"),
    method("IISIsolations", "Mark the rows and bounds of subsystem iis that are in no other one.",
           lib="ZLVOiisisolations", args=[arg("iis", "int")]),
    method("printIIS", "Print subsystem iis through the solver's messages.", lib="ZLVOiisprint",
           args=[arg("iis", "int")]),
    method("writeIIS",
           "Write subsystem iis as a problem file (filetype 0; flags 'lp' or 'mps') or as a CSV "
           "description (filetype 1).", lib="ZLVOiiswrite",
           args=[arg("iis", "int"), arg("filetype", "int"), arg("filename", "string", default=""),
                 arg("flags", "string", default="lp")],
           call=["iis", "filename", "filetype", "flags"]),

    # Infeasibility repair.
    method("repairInfeas",
           "Relax rows and bounds with one preference per kind (penalty 'c': 1/preference) and "
           "solve the relaxed problem; phase2 'o', 'x', 'n' optimise the objective within "
           "(1 + delta) of the least relaxation, 'f' skips that, 'i'/'a' analyse an infeasible "
           "relaxation. Status 0 relaxed optimum, 1 relaxation infeasible, 2 unbounded, 3 not "
           "optimal, 4 error, 5 numerical trouble, 6 relaxation feasible after 'i'/'a'.",
           lib="ZLVOrepairinfeas", guard=True,
           args=[arg("penalty", "char"), arg("phase2", "char"), arg("flags", "char"),
                 arg("lepref", "double"), arg("gepref", "double"), arg("lbpref", "double"),
                 arg("ubpref", "double"), arg("delta", "double")],
           call=[out("int", "status"), "penalty", "phase2", "flags", "lepref", "gepref",
                 "lbpref", "ubpref", "delta"]),
    method("repairWeightedInfeas",
           "As repairInfeas with a preference per row side and per bound (0: not relaxed); the "
           "relaxed solution becomes the current solution.",
           body="zpy_analysis_repairWeighted",
           args=PREFERENCES + REPAIR_OPTIONS, returns="int"),
    method("repairWeightedInfeasBounds",
           "As repairWeightedInfeas, each relaxation limited by lerelax, gerelax, lbrelax and "
           "ubrelax.", body="zpy_analysis_repairWeightedBounds",
           args=PREFERENCES + [arg(x, "dvec") for x in ("lerelax", "gerelax", "lbrelax",
                                                         "ubrelax")] + REPAIR_OPTIONS,
           returns="int"),

    # Sensitivity.
    with_fn("objSA", "Ranges of the objective coefficients of columns colind within which the "
            "basis stays optimal: (lower, upper).", "zpy_analysis_ranges", RANGE,
            "ZLVOobjsa_witharraysizes", [arg("colind", "colvec")], "tuple[list[float], list[float]]"),
    with_fn("rhsSA", "Ranges of the right-hand sides of rows rowind within which the basis stays "
            "feasible: (lower, upper).", "zpy_analysis_ranges", RANGE,
            "ZLVOrhssa_witharraysizes", [arg("rowind", "rowvec")], "tuple[list[float], list[float]]"),
    own("bndSA", "Ranges of the lower and upper bounds of columns colind within which the basis "
        "stays feasible: (lblower, lbupper, ublower, ubupper).", "zpy_analysis_bndSA", [arg("colind", "colvec")],
        "tuple[list[float], list[float], list[float], list[float]]"),
    own("estimateRowDualRanges", "Estimated lowest and highest duals of rows rowind when their "
        "right-hand sides move past their ranges (at most iterlim iterations each): (mindual, "
        "maxdual).", "zpy_analysis_estimateRowDualRanges",
        [arg("rowind", "rowvec"), arg("iterlim", "int")],
        "tuple[list[float], list[float]]"),

    # The basis.
    sized("getPivotOrder", "The basic variable at each basis position, in pivot-order numbering "
          "(rows, then columns after all rows).", "zpy_analysis_intArray",
          (INT_ARRAY, "ZLVOgetpivotorder_witharraysizes"), "list[int]", ("int", str(ROWS))),
    with_fn("BTran", "vec times the inverse of the basis from the left (vec cut or padded to "
            "one entry per row).", "zpy_analysis_basisSolve", BASIS_SOLVE,
            "ZLVObtran_witharraysizes", [arg("vec", "dvec")], "list[float]"),
    with_fn("FTran", "The inverse of the basis times vec (vec cut or padded to one entry per "
            "row).", "zpy_analysis_basisSolve", BASIS_SOLVE, "ZLVOftran_witharraysizes",
            [arg("vec", "dvec")],
            "list[float]"),
    sized("getBasis", "The basis of the problem as loaded: (rowstat, colstat), BasisStatus codes "
          "(0 at lower bound, 1 basic, 2 at upper bound, 3 super-basic).",
          "zpy_analysis_intArrayPair", (INT_ARRAY_PAIR, "ZLVOgetbasis_witharraysizes"),
          "tuple[list[int], list[int]]", ("int", str(ORIGINALROWS)), ("int", str(ORIGINALCOLS))),
    sized("getPresolveBasis", "The basis of the presolved problem: (rowstat, colstat).",
          "zpy_analysis_intArrayPair", (INT_ARRAY_PAIR, "ZLVOgetpresolvebasis_witharraysizes"),
          "tuple[list[int], list[int]]", ("int", str(ROWS)), ("int", str(COLS))),
    with_fn("sparseBTran", "BTran of the packed vector (val, ind); the product packed the same "
            "way.", "zpy_analysis_sparseTran", SPARSE_TRAN, "ZLVOsparsebtran_witharraysizes",
            [arg("val", "dvec"), arg("ind", "ivec")], "tuple[list[float], list[int]]"),
    with_fn("sparseFTran", "FTran of the packed vector (val, ind); the product packed the same "
            "way.", "zpy_analysis_sparseTran", SPARSE_TRAN, "ZLVOsparseftran_witharraysizes",
            [arg("val", "dvec"), arg("ind", "ivec")], "tuple[list[float], list[int]]"),
    method("basisStability",
           "Stability of the basis: type 0 the condition number in norm 0 (infinity), 1 (one) "
           "or 2 (Frobenius).", lib="ZLVObasisstability",
           args=[arg("type", "int"), arg("norm", "int"), arg("scaled", "int")],
           call=["type", "norm", "scaled", out("double", "value")]),
    own("getPivots", "The candidate leaving variables if enter entered the basis, the values "
        "after that step (rows: slacks, then columns) and the objective there: (outlist, x, "
        "objval).", "zpy_analysis_getPivots", [arg("enter", "enc")], "tuple[list[int], list[float], float]"),
    own("pivot", "Make enter basic in place of leave (pivot-order indices, variables or "
        "constraints).", "zpy_analysis_pivot", [arg("enter", "enc"), arg("leave", "enc")], "None"),
    method("getUnbVec", "The column that showed unboundedness, in pivot-order numbering "
           "(negative when the last solve was not unbounded).", lib="ZLVOgetunbvec",
           call=[out("int", "seq")]),
    sized("getPrimalRay", "A primal ray of an unbounded LP, or None.", "zpy_analysis_ray",
          (RAY, "ZLVOgetprimalray_witharraysizes"), "list[float] | None", ("int", str(COLS))),
    sized("getDualRay", "A Farkas ray of an infeasible LP, or None.", "zpy_analysis_ray",
          (RAY, "ZLVOgetdualray_witharraysizes"), "list[float] | None", ("int", str(ROWS))),
    method("crossoverLpSol", "Cross over to a basic solution: 0 done, 1 no solution.",
           lib="ZLVOcrossoverlpsol", call=[out("int", "status")]),

    # Solutions and their checks.
    sized("getLpSol", "The LP solution: (x, slack, duals, djs).", "zpy_analysis_solution",
          (SOLUTION, "ZLVOgetlpsol_witharraysizes"), "tuple", ("int", str(ORIGINALCOLS)),
          ("int", str(ORIGINALROWS))),
    sized("getPresolveSol", "The solution of the presolved problem: (x, slack, duals, djs).",
          "zpy_analysis_solution", (SOLUTION, "ZLVOgetpresolvesol_witharraysizes"), "tuple",
          ("int", str(COLS)), ("int", str(ROWS))),
    method("getLastBarSol", "The last barrier solution: (x, slack, duals, djs, status).",
           body="zpy_analysis_getLastBarSol", shape="noargs", returns="tuple"),
    own("calcObjective", "The objective value of solution.", "zpy_analysis_calcObjective",
        [arg("solution", "dvec")], "float"),
    own("calcObjN", "The value of objective objidx at solution (the current solution when "
        "absent).", "zpy_analysis_calcObjN",
        [arg("objidx", "int"), arg("solution", "dvec", default=None)], "float"),
    own("calcSolInfo", "A property of a solution and duals (current when absent): 0/1 absolute/"
        "relative primal infeasibility, 2/3 dual infeasibility, 4 MIP fractionality, 5/6 MIP "
        "infeasibility.", "zpy_analysis_calcSolInfo",
        [arg("property", "int"), arg("solution", "dvec", default=None),
         arg("duals", "dvec", default=None)], "float"),
    with_fn("calcSlacks", "The row slacks of solution: right-hand side minus activity.",
            "zpy_analysis_mapVector", MAP_VECTOR, "ZLVOcalcslacks_witharraysizes",
            [arg("solution", "dvec")], "list[float]", ("int", str(ORIGINALROWS))),
    own("calcReducedCosts", "The reduced costs of duals (and solution, for a quadratic "
        "objective).", "zpy_analysis_calcReducedCosts",
        [arg("duals", "dvec"), arg("solution", "dvec", default=None)], "list[float]"),
    sized("getInfeas", "Infeasible entries of the current solution: (primal columns, primal "
          "rows, dual rows, dual columns).", "zpy_analysis_infeasLists",
          (INFEAS, "ZLVOgetinfeas_witharraysizes"), "tuple"),
    sized("getScaledInfeas", "As getInfeas, for the scaled problem.", "zpy_analysis_infeasLists",
          (INFEAS, "ZLVOgetscaledinfeas_witharraysizes"), "tuple"),
    method("fixMIPEntities", "Fix the integer columns at their solution values (options bit 1: "
           "semi-continuous ones too).", lib="ZLVOfixmipentities", args=[arg("options", "int")]),

    # Presolve (nothing is left presolved between calls: these are identities).
    sized("getPresolveMap", "The original row and column of each presolved one.",
          "zpy_analysis_intArrayPair", (INT_ARRAY_PAIR, "ZLVOgetpresolvemap_witharraysizes"),
          "tuple[list[int], list[int]]", ("int", str(ROWS)), ("int", str(COLS))),
    sized("getScale", "The row and column scaling exponents.", "zpy_analysis_intArrayPair",
          (INT_ARRAY_PAIR, "ZLVOgetscale_witharraysizes"), "tuple[list[int], list[int]]",
          ("int", str(ROWS)), ("int", str(COLS))),
    with_fn("presolveSol", "A solution of the original problem in the presolved columns.",
            "zpy_analysis_mapVector", MAP_VECTOR, "ZLVOpresolvesol_witharraysizes",
            [arg("origx", "dvec")], "list[float]", ("int", str(COLS))),
    with_fn("postSolveSol", "A solution of the presolved problem in the original columns.",
            "zpy_analysis_mapVector", MAP_VECTOR, "ZLVOpostsolvesol_witharraysizes",
            [arg("prex", "dvec")], "list[float]", ("int", "ZLVO_INPUTCOLS")),
    method("postSolve", "Restore the original problem after an interrupted solve.",
           lib="ZLVOpostsolve"),
    own("presolveRow", "A row over the original columns translated to the presolved problem: "
        "(colind, rowcoef, rhs, status).", "zpy_analysis_presolveRow",
        [arg("rowtype", "char"), arg("origcolind", "anycolvec"), arg("origrowcoef", "dvec"),
         arg("origrhs", "double")], "tuple"),

    # Strong branching.
    own("strongBranch", "For each candidate bound change (column, 'U'/'L'/'B', value), the "
        "objective and LP status reached from the basis within iterlim iterations: (objval, "
        "status).", "zpy_analysis_strongBranch",
        [arg("colind", "colvec"), arg("bndtype", "cvec"), arg("bndval", "dvec"),
         arg("iterlim", "int")],
        "tuple[list[float], list[int]]"),
]
