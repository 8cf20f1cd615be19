"""Methods of zelvo.problem on scalars, single rows, columns and coefficients.

Rows and columns are given as an index, a linked constraint or variable of the problem, or a
name (indices only on a presolved problem or a callback view).
"""

TABLE = "problem_scalar"
TARGET = "problem"

ROWS, COLS = "ZLVO_ROWS", "ZLVO_COLS"

METHODS = [
    # Controls and messages.
    method("setDefaults", "Set every control of this problem to its default value.",
           lib="ZLVOsetdefaults"),
    method("dumpControls",
           "List the controls whose values differ from their defaults, through the solver's "
           "messages.", lib="ZLVOdumpcontrols"),
    method("setDefaultControl", "Set one control, given by name or id, to its default value.",
           body="zpy_problem_setDefaultControl", shape="kw", params=["control"], returns="None"),
    method("copyControls", "Copy the controls of the problem src to this problem.",
           lib="ZLVOcopycontrols", args=[arg("src", "problem")]),
    method("getMessageStatus",
           "Whether the message numbered msgcode is printed (non-zero) or suppressed (0).",
           lib="ZLVOgetmessagestatus", args=[arg("msgcode", "int")],
           call=["msgcode", out("int", "status")]),
    method("setMessageStatus",
           "Suppress (status 0) or print again (non-zero) the message numbered msgcode.",
           lib="ZLVOsetmessagestatus", args=[arg("msgcode", "int"), arg("status", "int")]),

    # Objectives.
    method("delObj",
           "Delete objective objidx; later objectives move down (deleting objective 0 makes "
           "the next one the main objective).", body="zpy_problem_delObj",
           args=[arg("objidx", "int")], returns="None"),

    # Single coefficients.
    method("getCoef", "The coefficient of column col in row row (0.0 when there is none).",
           lib="ZLVOgetcoef", args=[arg("row", "row"), arg("col", "col")],
           call=["row", "col", out("double", "coef")]),
    method("chgCoef",
           "Set the coefficient of column col in row row; 0 deletes it, a missing one is "
           "created.", lib="ZLVOchgcoef",
           args=[arg("row", "row"), arg("col", "col"), arg("coef", "double")]),
    method("getQObj",
           "The coefficient of the pair objqcol1, objqcol2 in the quadratic objective matrix.",
           lib="ZLVOgetqobj", args=[arg("objqcol1", "col"), arg("objqcol2", "col")],
           call=["objqcol1", "objqcol2", out("double", "coef")]),
    method("chgQObj",
           "Set the coefficient of the pair objqcol1, objqcol2 in the quadratic objective "
           "matrix; 0 deletes it.", lib="ZLVOchgqobj",
           args=[arg("objqcol1", "col"), arg("objqcol2", "col"), arg("objqcoef", "double")]),
    method("getQRowCoeff",
           "The coefficient of the pair rowqcol1, rowqcol2 in the quadratic matrix of row row.",
           lib="ZLVOgetqrowcoeff",
           args=[arg("row", "row"), arg("rowqcol1", "col"), arg("rowqcol2", "col")],
           call=["row", "rowqcol1", "rowqcol2", out("double", "coef")]),
    method("chgQRowCoeff",
           "Set the coefficient of the pair rowqcol1, rowqcol2 in the quadratic matrix of row "
           "row; 0 deletes it.", lib="ZLVOchgqrowcoeff",
           args=[arg("row", "row"), arg("rowqcol1", "col"), arg("rowqcol2", "col"),
                 arg("rowqcoef", "double")]),
    method("delQMatrix", "Delete the quadratic part of row row (-1: of the objective).",
           lib="ZLVOdelqmatrix", args=[arg("row", "row")]),
    method("delIndicators",
           "Remove the indicator conditions of rows first..last (all rows by default).",
           lib="ZLVOdelindicators",
           args=[arg("first", "row", default=0), arg("last", "row", default=last_of(ROWS))]),
]
