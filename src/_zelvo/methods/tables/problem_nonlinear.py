"""Methods of zelvo.problem on the nonlinear layer: row formulas, nonlinear coefficients, the
per-column and per-row data of the SLP solver, its checks and steps, and multistart.

Formulas travel in the library's own forms, unchanged: as text ("x ^ 2 + sin(y)") or as token
arrays (types and values, reverse Polish with parsed=1, infix with parsed=0, each formula closed
by its end token); the library checks them. Rows and columns are given as an index, a linked
constraint or variable of the problem, or a name (indices only on a presolved problem or a
callback view). Token arrays are passed with their own lengths; arrays that describe the same
entries must have one length.
"""

TABLE = "problem_nonlinear"
TARGET = "problem"

# The token form of one formula: parsed (0 infix, 1 reverse Polish), token types and values.
PARSED = arg("parsed", "int")


def tokens(values="value"):
    return [PARSED, arg("type", "ints"), arg(values, "doubles")]


# Count-first outputs of one formula's tokens: the capacity, the count and the two arrays.
TOKEN_OUTPUTS = [out("cap", "maxtypes", count="ntypes"), out("int", "ntypes", hidden=True),
                 out("ilist", "type", count="ntypes"), out("dlist", "value", count="ntypes")]

# A formula text of a length the library reports first.
FORMULA_TEXT = [out("text", "formula", count="nbytes", plus=1), out("int", "nbytes", hidden=True)]


def coefs(name, lib, last, doc):
    """Nonlinear coefficients from parallel arrays: factor times formula at (row, column)."""
    return method(name, doc, lib=lib,
                  args=[arg("rowind", "rows"), arg("colind", "cols"), arg("factor", "doubles"),
                        arg("formulastart", "ints")] + tokens(last),
                  groups=[group("n", ["rowind", "colind", "factor"])],
                  call=["n", "rowind", "colind", "factor", "formulastart", "parsed", "type",
                        last])


def formulas(name, lib, doc):
    """Row formulas from one token array: formulastart holds each row's first token and, last,
    the end of the final formula; rows may share a start."""
    return method(name, doc, lib=lib,
                  args=[arg("rowind", "rows"), arg("formulastart", "ints")] + tokens(),
                  groups=[group("nrows", ["rowind"])],
                  call=["nrows", "rowind", "formulastart", "parsed", "type", "value"])


def per_column(name, lib, second, conv, doc, keyword="colind"):
    """One setting per column: the columns and their values have one length."""
    return method(name, doc, lib=lib, args=[arg(keyword, "cols"), arg(second, conv)],
                  groups=[group("n", [keyword, second])], call=["n", keyword, second])


def step(name, doc, lib):
    """An SLP action on the whole problem, without arguments."""
    return method(name, doc, lib=lib)


# The arguments of the multistart jobs: a preset and its number of jobs; the settings a job
# adds (description, initial values of colind, control settings {name: value}), converted by
# the body, whose rules tell an argument given from one left out; the data object the job
# callbacks receive.
JOB_PRESET = [arg("preset", "int"), arg("maxjobs", "int")]
JOB_SETTINGS = [arg(x, "object", default=None)
                for x in ("description", "colind", "initial", "control")]
JOB_DATA = arg("data", "object", default=None)

METHODS = [
    # Row formulas.
    method("nlpGetFormulaStr", "The formula of row row as text (empty when it has none).",
           lib="ZLVOnlpgetformulastr", args=[arg("row", "row")], call=["row"] + FORMULA_TEXT),
    method("nlpChgFormulaStr",
           "Set the formula of row row from its text, replacing the one it has.",
           lib="ZLVOnlpchgformulastr", args=[arg("row", "row"), arg("formula", "string")]),
    method("nlpChgFormula",
           "Set the formula of row row from token arrays, replacing the one it has.",
           lib="ZLVOnlpchgformula_witharraysizes", args=[arg("row", "row")] + tokens()),
    formulas("nlpAddFormulas", "ZLVOnlpaddformulas_witharraysizes",
             "Add formulas to rows rowind from one token array; a row that has one gets the "
             "sum."),
    formulas("nlpLoadFormulas", "ZLVOnlploadformulas_witharraysizes",
             "Replace every row formula of the problem by the formulas of rows rowind, given "
             "as for nlpAddFormulas."),
    method("nlpDelFormulas", "Delete the formulas of rows rowind.",
           lib="ZLVOnlpdelformulas_witharraysizes", args=[arg("rowind", "rows")],
           groups=[group("nrows", ["rowind"])], call=["nrows", "rowind"]),
    method("nlpGetFormula",
           "The formula of row row as token arrays (type, value), the end token included.",
           lib="ZLVOnlpgetformula_witharraysizes", args=[arg("row", "row"), PARSED],
           call=["row", "parsed"] + TOKEN_OUTPUTS),
    method("nlpGetFormulaRows", "The rows that have a formula, ascending.",
           lib="ZLVOnlpgetformularows_witharraysizes",
           call=[out("int", "nrows", hidden=True), out("ilist", "rowind", count="nrows")]),
    method("nlpEvaluateFormula",
           "The value of a formula given as token arrays at the current point (the solution "
           "of the last solve, else the initial values).",
           lib="ZLVOnlpevaluateformula_witharraysizes",
           args=[PARSED, arg("type", "ivec"), arg("values", "dvec")],
           call=["parsed", "type", "values", out("double", "result")]),

    # Nonlinear coefficients: factor times formula, at a row and a column.
    method("slpGetCoefStr",
           "The coefficient of column col in row row: (factor, formula text).",
           lib="ZLVOslpgetcoefstr", args=[arg("row", "row"), arg("col", "col")],
           call=["row", "col", out("double", "factor", fill_only=True)] + FORMULA_TEXT),
    method("slpGetCoefFormula",
           "The coefficient of column col in row row: (factor, type, value), its formula as "
           "token arrays with the end token.", lib="ZLVOslpgetcoefformula_witharraysizes",
           args=[arg("row", "row"), arg("col", "col"), PARSED],
           call=["row", "col", out("double", "factor", fill_only=True), "parsed"] +
           TOKEN_OUTPUTS),
    method("slpChgCoef",
           "Set the coefficient of column col in row row to factor times a formula given as "
           "token arrays.", lib="ZLVOslpchgcoef_witharraysizes",
           args=[arg("row", "row"), arg("col", "col"), arg("factor", "dref")] + tokens()),
    method("slpChgCoefStr",
           "Set the coefficient of column col in row row to factor times a formula given as "
           "text.", lib="ZLVOslpchgcoefstr",
           args=[arg("row", "row"), arg("col", "col"), arg("factor", "dref"),
                 arg("formula", "string")]),
    coefs("slpLoadCoefs", "ZLVOslploadcoefs_witharraysizes", "coef",
          "Replace every nonlinear coefficient of the problem by factor times formula at "
          "(rowind, colind); formulastart holds each formula's first token and, last, the end "
          "of the final one (coefficients may share a formula)."),
    coefs("slpAddCoefs", "ZLVOslpaddcoefs_witharraysizes", "value",
          "Add nonlinear coefficients, given as for slpLoadCoefs; one that exists gets the "
          "sum."),
    method("slpDelCoefs", "Delete the nonlinear coefficients at (rowind, colind).",
           lib="ZLVOslpdelcoefs_witharraysizes",
           args=[arg("rowind", "rows"), arg("colind", "cols")],
           groups=[group("n", ["rowind", "colind"])], call=["n", "rowind", "colind"]),
    method("slpGetCoefs",
           "The positions of the nonlinear coefficients: (rowind, colind); a row formula is "
           "listed at column -1000.", lib="ZLVOslpgetcoefs_witharraysizes",
           call=[out("int", "n", hidden=True), out("ilist", "rowind", count="n"),
                 out("ilist", "colind", count="n")]),
    method("slpEvaluateCoef",
           "The value of the coefficient of column col in row row at the current point.",
           lib="ZLVOslpevaluatecoef", args=[arg("row", "row"), arg("col", "col")],
           call=["row", "col", out("double", "value")]),

    # Columns of the SLP.
    per_column("nlpSetInitVal", "ZLVOnlpsetinitval_witharraysizes", "initial", "doubles",
               "Set the initial values of columns colind for the nonlinear solve."),
    per_column("slpSetInitStepBounds", "ZLVOslpsetinitstepbounds_witharraysizes", "initial",
               "doubles", "Set the initial step bounds of columns colind."),
    per_column("slpSetDetRow", "ZLVOslpsetdetrow_witharraysizes", "rowind", "rows",
               "Make row rowind[i] the determining row of column colind[i] (-1: none)."),
    method("slpChgDeltaType",
           "Set how the SLP perturbs columns varind: delta type 0 absolute, 1 relative to the "
           "value, 2 relative to the bound range, 3 the given value; values holds the size.",
           lib="ZLVOslpchgdeltatype_witharraysizes",
           args=[arg("varind", "cols"), arg("deltatypes", "ints"), arg("values", "doubles")],
           groups=[group("n", ["varind", "deltatypes", "values"])],
           call=["n", "varind", "deltatypes", "values"]),
    method("slpChgCascadeNLimit", "Set the cascading iteration limit of column col.",
           lib="ZLVOslpchgcascadenlimit", args=[arg("col", "col"), arg("limit", "int")]),
    method("slpGetColInfo",
           "One item of the SLP data of column col (type 1 delta, 2 current value, 3 step "
           "bound, 4 penalty-delta count, 5 converged status, 6 determining row): an int, a "
           "float, or None when it has no value.", lib="ZLVOslpgetcolinfo",
           args=[arg("type", "int"), arg("col", "col")],
           call=["type", "col", out("alltypes", "info")]),

    # Rows of the SLP.
    method("slpGetRowInfo",
           "One item of the SLP data of row row (type 1 penalty error value, 2 status, 3 "
           "weight, 4 number of nonlinear coefficients): an int, a float, or None.",
           lib="ZLVOslpgetrowinfo", args=[arg("type", "int"), arg("row", "row")],
           call=["type", "row", out("alltypes", "info")]),
    method("slpGetRowStatus", "The SLP status bitmap of row row.", lib="ZLVOslpgetrowstatus",
           args=[arg("row", "row")], call=["row", out("int", "status")]),
    method("slpChgRowStatus",
           "Set the SLP status bitmap of row row (bit 0x800: no penalty error vector).",
           lib="ZLVOslpchgrowstatus", args=[arg("row", "row"), arg("status", "iref")]),
    method("slpGetRowWT", "The penalty weight of the error vector of row row.",
           lib="ZLVOslpgetrowwt", args=[arg("row", "row")], call=["row", out("double", "weight")]),
    method("slpChgRowWt", "Set the penalty weight of the error vector of row row.",
           lib="ZLVOslpchgrowwt", args=[arg("row", "row"), arg("weight", "dref")]),

    # Checks of a solution.
    method("nlpValidate",
           "Report the constraint violations of the current solution through the messages.",
           lib="ZLVOnlpvalidate"),
    method("nlpValidateRow", "Report the violation of row row at the current solution.",
           lib="ZLVOnlpvalidaterow", args=[arg("row", "row")]),
    method("nlpValidateKKT",
           "Check the KKT conditions at the current solution and report the residuals.",
           lib="ZLVOnlpvalidatekkt",
           args=[arg("mode", "int"), arg("respectbasis", "int"), arg("updatemult", "int"),
                 arg("violtarget", "double")]),
    method("nlpValidateVector",
           "Check a solution over all columns: (sum of infeasibilities, sum of scaled "
           "infeasibilities, objective value).", lib="ZLVOnlpvalidatevector_witharraysizes",
           args=[arg("solution", "dvec")],
           call=["solution", out("double", "suminf"), out("double", "sumscaledinf"),
                 out("double", "objval")]),
    method("nlpCalcSlacks",
           "The slacks of every row, nonlinear terms included, at the column values of "
           "solution.", body="zpy_analysis_mapVector", args=[arg("solution", "dvec")],
           returns="list[float]",
           extra=[("int (*)(ZLVOprob, double *, int64_t, double *, int64_t)",
                   "ZLVOnlpcalcslacks_witharraysizes"),
                  ("const char *", '"ZLVOnlpcalcslacks_witharraysizes"'),
                  ("int", "ZLVO_NLPCALCROWS")]),
    step("nlpPrintEvalInfo",
         "Print the evaluation statistics and errors of the last nonlinear solve.",
         "ZLVOnlpprintevalinfo"),

    # Steps of the SLP.
    step("nlpCurrentIV", "Take the current solution as the initial values.",
         "ZLVOnlpsetcurrentiv"),
    step("nlpPostsolveProb", "Leave the presolved state of the nonlinear problem.",
         "ZLVOnlppostsolve"),
    step("slpCascadeSol",
         "Recompute the columns that have a determining row from the current point.",
         "ZLVOslpcascade"),
    step("slpCascadeOrder", "Establish the order in which determined columns are recomputed.",
         "ZLVOslpcascadeorder"),
    step("slpConstruct", "Build the linearisation of the problem.", "ZLVOslpconstruct"),
    step("slpReInitialize", "Reset the iteration state of the SLP.", "ZLVOslpreinitialize"),
    step("slpUnConstruct", "Drop the linearisation.", "ZLVOslpunconstruct"),
    step("slpUpdateLinearization", "Linearise anew at the current point.",
         "ZLVOslpupdatelinearization"),
    method("slpFixPenalties", "Fix the penalty error vectors at zero; the status (0 done).",
           lib="ZLVOslpfixpenalties", call=[out("int", "status")]),

    # Multistart: the data of each job lives in the problem as long as the library may hand
    # it to a callback.
    method("msAddJob",
           "Add a multistart job: initial values for colind (or the first columns), control "
           "settings {name: value} and any data object, which the job callbacks receive.",
           body="zpy_problem_msAddJob", args=JOB_SETTINGS + [JOB_DATA], returns="None"),
    method("msAddPreset",
           "Add up to maxjobs multistart jobs of a preset (1 random initial points, 2 random "
           "points and SLP settings, 3 perturbed initial values), all with the data object.",
           body="zpy_problem_msAddPreset",
           args=JOB_PRESET + [JOB_SETTINGS[0], JOB_DATA], returns="None"),
    method("msAddCustomPreset",
           "Add the jobs of a preset, each with the given initial values and control settings.",
           body="zpy_problem_msAddCustomPreset",
           args=JOB_PRESET + JOB_SETTINGS + [JOB_DATA], returns="None"),
    method("msClear", "Remove every multistart job; their data objects are released.",
           body="zpy_problem_msClear", shape="noargs", returns="None"),
]
