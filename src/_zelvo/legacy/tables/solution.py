"""Deprecated lower-case methods of zelvo.problem that read solutions, infeasibility lists and
bases into lists the caller passes in."""

TABLE = "legacy_solution"
TARGET = "problem"

# The solution vectors of the problem as loaded and of the presolved problem.
SOLUTION_FN = ("int (*)(ZLVOprob, double *, int64_t, double *, int64_t, double *, int64_t, "
               "double *, int64_t)")
INFEAS_FN = ("int (*)(ZLVOprob, int *, int *, int *, int *, int *, int64_t, int *, int64_t, "
             "int *, int64_t, int *, int64_t)")
LP_SOL = [param("x", default=None), param("slack", default=None),
          param("duals", old="dual", default=None), param("djs", old="dj", default=None)]
INFEAS = [param("x", old="mx"), param("slack", old="mslack"), param("duals", old="mdual"),
          param("djs", old="mdj")]
BASIS_ROWS, BASIS_COLS = "ZLVO_ORIGINALROWS", "ZLVO_ORIGINALCOLS"
GET_SOLUTION = "use problem.getSolution and related functions instead"
CALLBACK_SOLUTION = "use problem.getCallbackSolution and related functions instead"


def basis(name, use, lib, rows, cols):
    return legacy(name, use, "OO",
                  [param("rowstat", old="rstatus", out=outlist("int", rows)),
                   param("colstat", old="cstatus", out=outlist("int", cols))],
                  lib=lib, via="direct")


def solution(name, use, lib, rows, cols, **kw):
    return legacy(name, use, "|OOOO", LP_SOL, body="legacy_getSolution",
                  extra=[(SOLUTION_FN, lib), ("const char *", f'"{lib}"'), ("int", rows),
                         ("int", cols)], **kw)


METHODS = [
    solution("getlpsol", "getLpSol", "ZLVOgetlpsol_witharraysizes", BASIS_ROWS, BASIS_COLS,
             callback_warns=CALLBACK_SOLUTION),
    solution("getpresolvesol", "getPresolveSol", "ZLVOgetpresolvesol_witharraysizes",
             "ZLVO_ROWS", "ZLVO_COLS",
             callback_warns="use problem.getCallbackPresolveSolution and related functions "
                            "instead"),
    legacy("getlastbarsol", "getLastBarSol", "|OOOO", LP_SOL, body="legacy_getlastbarsol",
           returns="int"),
    legacy("getmipsol", None, "|OO", [param("x", default=None), param("slack", default=None)],
           body="legacy_getmipsol", warns=GET_SOLUTION),
    legacy("getlpsolval", None, "OO", [param("col", old="column"), param("row")],
           body="legacy_getlpsolval", warns=GET_SOLUTION, callback_warns=CALLBACK_SOLUTION,
           returns="tuple[float, float, float, float]"),
    legacy("getmipsolval", None, "OO", [param("col", old="column"), param("row")],
           body="legacy_getmipsolval", warns=GET_SOLUTION, returns="tuple[float, float]"),
    legacy("getinfeas", "getInfeas", "OOOO", INFEAS, body="legacy_getinfeas",
           extra=[(INFEAS_FN, "ZLVOgetinfeas_witharraysizes"),
                  ("const char *", '"ZLVOgetinfeas_witharraysizes"')]),
    legacy("getscaledinfeas", "getScaledInfeas", "OOOO", INFEAS, body="legacy_getinfeas",
           extra=[(INFEAS_FN, "ZLVOgetscaledinfeas_witharraysizes"),
                  ("const char *", '"ZLVOgetscaledinfeas_witharraysizes"')]),
    basis("getbasis", "getBasis", "ZLVOgetbasis_witharraysizes", BASIS_ROWS, BASIS_COLS),
    basis("getpresolvebasis", "getPresolveBasis", "ZLVOgetpresolvebasis_witharraysizes",
          "ZLVO_ROWS", "ZLVO_COLS"),
    legacy("getbasisval", None, "OO", [param("row"), param("col", old="column")],
           body="legacy_getbasisval", returns="tuple[int, int]"),
]
