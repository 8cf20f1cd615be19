"""Deprecated lower-case methods of zelvo.problem on the nonlinear layer: coefficients and
formulas changed, read and evaluated; nonlinear variables, tolerance sets, distribution
factors and row settings; the nonlinear solve, its actions and checks.

Methods whose wrong arguments raise a message of their own take their arguments as optional
objects and test them in the body, and the same message replaces the parser's refusal (too
many arguments, an unknown keyword); the others keep the parser's own errors."""

TABLE = "legacy_nonlinear"
TARGET = "problem"



# Parameter lists shared by several rows are made afresh for each row (a row fixes the format
# unit of each of its parameters).
def ROW_COL():
    return [param("row", old="rowindex"), param("col", old="colindex")]


def COL_ROW():
    return [param("col", old="colindex"), param("row", old="rowindex")]


def TOKENS():
    return [param("parsed"), param("type"), param("value")]


def objects(params):
    """The format of a method that tests its own arguments: every one an optional object."""
    return "|" + "O" * len(params)


def own(name, use, params, message, **kw):
    return legacy(name, use, objects(params), params, body=f"legacy_{name}", argerror=message,
                  **kw)


def action(name, use, lib):
    return legacy(name, use, "", [], body="legacy_slpAction",
                  extra=[("int (*)(ZSLPprob)", lib), ("const char *", f'"{lib}"')])


def twin(name, use, params, lib, fn, body, message, **kw):
    return legacy(name, use, objects(params), params, body=body, argerror=message,
                  extra=[(fn, lib), ("const char *", f'"{lib}"'),
                         ("const char *", f'"{message}"')], **kw)


COEFS_FN = ("int (*)(ZSLPprob, int, const int *, const int *, const double *, const int *, "
            "int, const int *, const double *)")
VARS_FN = ("int (*)(ZSLPprob, int, const int *, const int *, const int *, const int *, "
           "const int *, const double *, const double *)")
DFS_FN = "int (*)(ZSLPprob, int, const int *, const int *, const double *)"
TOLSETS_FN = "int (*)(ZSLPprob, int, const double *)"
INFO_FN = "int (*)(ZSLPprob, int, int, zo_alltypes *)"


def VARS():
    return [param("colindex"), param("vartype"), param("detrow"), param("seqnum"),
            param("tolindex"), param("initvalue"), param("stepbound")]


def DFS():
    return [param("colindex"), param("rowindex"), param("value")]


def COEFS():
    return [param("rowindex"), param("colindex"), param("factor"), param("fstart"),
            param("parsed"), param("type"), param("value")]


METHODS = [
    # Coefficients and formulas changed.
    own("slpchgcoefstr", "slpChgCoefStr",
        [param("row"), param("col"), param("factor"), param("formula")],
        "Wrong arguments in slpchgcoefstr"),
    own("chgccoef", "slpChgCoefStr", ROW_COL() + [param("factor"), param("formula")],
        "Wrong arguments in chgccoef", warns="use problem.slpchgcoefstr instead"),
    own("slpchgcoef", "slpChgCoef", [param("row"), param("col"), param("factor")] + TOKENS(),
        "Wrong arguments in slpchgcoef"),
    own("chgnlcoef", "slpChgCoef", ROW_COL() + [param("factor")] + TOKENS(),
        "Wrong arguments in chgnlcoef", warns="use problem.slpchgcoef instead"),
    legacy("addcoefs", "slpAddCoefs", "OOOOiOO", COEFS(), body="legacy_coefs",
           extra=[(COEFS_FN, "ZSLPaddcoefs"), ("const char *", '"ZSLPaddcoefs"')]),
    legacy("loadcoefs", "slpLoadCoefs", "OOOOiOO", COEFS(), body="legacy_coefs",
           extra=[(COEFS_FN, "ZSLPloadcoefs"), ("const char *", '"ZSLPloadcoefs"')]),
    own("delcoefs", "slpDelCoefs",
        [param("rowind", old="rowindex"), param("colind", old="colindex")],
        "Incorrect arguments to delcoefs"),
    legacy("nlpchgformula", "nlpChgFormula", "OpOO", [param("row")] + TOKENS(),
           body="legacy_nlpchgformula"),
    legacy("nlpchgformulastr", "nlpChgFormulaStr", "Os", [param("row"), param("formula")],
           body="legacy_nlpchgformulastr"),
    # Coefficients and formulas read and evaluated.
    own("getcoefs", "slpGetCoefs",
        [param("rowind", old="rowindex"), param("colind", old="colindex")],
        "Incorrect arguments to getcoefs"),
    own("getccoef", "slpGetCoefStr", ROW_COL() + [param("maxbytes", old="flen")],
        "Incorrect argument to getccoef or excessive formula length requested",
        warns="use problem.slpgetcoefstr instead", returns="tuple[float, str]"),
    own("getcoefformula", "slpGetCoefFormula",
        ROW_COL() + [param("parsed"), param("maxtypes", old="bufsize")],
        "Incorrect argument to getcoefformula or excessive buffersize",
        returns="tuple[float, int, list[int], list[float]]"),
    legacy("nlpgetformula", "nlpGetFormula", "Op|OO",
           [param("row"), param("parsed"), param("type"), param("value")],
           body="legacy_nlpgetformula", returns="tuple[int, list | None, list | None]"),
    legacy("slpgetcoefformula", "slpGetCoefFormula", "OOp|OO",
           [param("row"), param("col"), param("parsed"), param("type"), param("value")],
           body="legacy_slpgetcoefformula",
           returns="tuple[float, int, list | None, list | None]"),
    legacy("nlpgetformulastr", "nlpGetFormulaStr", "O", [param("row")],
           body="legacy_nlpgetformulastr", returns="str"),
    legacy("slpgetcoefstr", "slpGetCoefStr", "OO", [param("row"), param("col")],
           body="legacy_slpgetcoefstr", returns="tuple[float, str]"),
    own("evaluatecoef", "slpEvaluateCoef", ROW_COL(), "Incorrect arguments to evaluatecoef",
        returns="float"),
    own("evaluateformula", "nlpEvaluateFormula",
        [param("parsed"), param("type"), param("values", old="value")],
        "Incorrect arguments to evaluateformula", returns="float"),
    # Nonlinear variables, tolerance sets, distribution factors and row settings.
    own("chgvar", None,
        [param("col", old="colindex"), param("detrow"), param("initstepbound"),
         param("stepbound"), param("penalty"), param("damp"),
         param("initial", old="initvalue"), param("value"), param("tolset"), param("history"),
         param("converged"), param("vartype")], "Incorrect arguments to chgvar"),
    own("getvar", None, [param("col", old="colindex")], "Incorrect arguments in getvar",
        returns="tuple[int, float, float, float, float, float, float, int, int, int, int, "
                "int, int, int, float]"),
    twin("addvars", None, VARS(), "ZSLPaddvars", VARS_FN, "legacy_vars",
         "Wrong arguments in addvars"),
    twin("loadvars", None, VARS(), "ZSLPloadvars", VARS_FN, "legacy_vars",
         "Wrong arguments in loadvars"),
    own("delvars", None, [param("colind", old="index")], "Incorrect arguments to delvars"),
    legacy("nlpsetinitval", "nlpSetInitVal", "OO", [param("colind"), param("initial")],
           body="legacy_nlpsetinitval"),
    own("chgcascadenlimit", "slpChgCascadeNLimit",
        [param("col", old="icol"), param("limit", old="cascadenlimit")],
        "Wrong arguments in chgcascadenlimit"),
    own("chgdf", None, COL_ROW() + [param("value")], "Wrong arguments in chgdf", returns="float"),
    own("getdf", None, COL_ROW(), "Incorrect arguments in getdf", returns="float"),
    twin("adddfs", None, DFS(), "ZSLPadddfs", DFS_FN, "legacy_dfs", "Wrong arguments in adddfs"),
    twin("loaddfs", None, DFS(), "ZSLPloaddfs", DFS_FN, "legacy_dfs",
         "Wrong arguments in loaddfs"),
    own("chgdeltatype", "slpChgDeltaType",
        [param("varind", old="vars"), param("deltatypes"), param("values")],
        "Wrong arguments in chgdeltatypes"),
    own("chgtolset", None, [param("tolset", old="ntol"), param("status"), param("tols")],
        "Incorrect arguments to chgtolset"),
    own("gettolset", None, [param("tolset", old="nslptol"), param("tols")],
        "Incorrect arguments in gettolset", returns="int"),
    twin("addtolsets", None, [param("tol")], "ZSLPaddtolsets", TOLSETS_FN, "legacy_tolsets",
         "Wrong arguments in addtolsets"),
    twin("loadtolsets", None, [param("tol")], "ZSLPloadtolsets", TOLSETS_FN,
         "legacy_tolsets", "Wrong arguments in loadtolsets"),
    own("deltolsets", None, [param("tolind", old="index")],
        "Incorrect arguments to deltolsets"),
    own("chgrowwt", "slpChgRowWt", [param("row", old="rowindex"), param("weight", old="value")],
        "Incorrect call to chgrowwt"),
    own("getrowwt", "slpGetRowWT", [param("row", old="rowindex")],
        "Incorrect arguments in getrowwt", returns="float"),
    own("chgrowstatus", "slpChgRowStatus", [param("row", old="rowindex"), param("status")],
        "Incorrect call to chgrowstatus"),
    own("getrowstatus", "slpGetRowStatus", [param("row", old="rowindex")],
        "Incorrect arguments in getrowstatus", returns="int"),
    # The nonlinear solve, its actions and checks.
    action("cascade", "slpCascadeSol", "ZSLPcascade"),
    action("cascadeorder", "slpCascadeOrder", "ZSLPcascadeorder"),
    action("construct", "slpConstruct", "ZSLPconstruct"),
    action("presolve", None, "ZSLPpresolve"),
    action("printmemory", None, "ZSLPprintmemory"),
    action("printevalinfo", "nlpPrintEvalInfo", "ZSLPprintevalinfo"),
    action("reinitialize", "slpReInitialize", "ZSLPreinitialize"),
    action("scaling", None, "ZSLPscaling"),
    action("setcurrentiv", "nlpCurrentIV", "ZSLPsetcurrentiv"),
    action("unconstruct", "slpUnConstruct", "ZSLPunconstruct"),
    action("updatelinearization", "slpUpdateLinearization", "ZSLPupdatelinearization"),
    action("validate", "nlpValidate", "ZSLPvalidate"),
    legacy("fixpenalties", "slpFixPenalties", "", [], body="legacy_fixpenalties",
           returns="int"),
    own("validaterow", "nlpValidateRow", [param("row")], "Wrong arguments in validaterow"),
    own("validatevector", "nlpValidateVector", [param("solution", old="vector")],
        "Wrong arguments in validatevector", returns="tuple[float, float, float]"),
    own("validatekkt", "nlpValidateKKT",
        [param("mode", old="calculationmode"), param("respectbasis", old="respectbasisstatus"),
         param("updatemult", old="updatemultipliers"),
         param("violtarget", old="kktviolationtarget")], "Wrong arguments in validatekkt"),
    legacy("getslpsol", None, "|OOOO",
           [param("x"), param("slack"), param("duals", old="dual"), param("djs", old="dj")],
           body="legacy_getslpsol"),
    twin("getrowinfo", "slpGetRowInfo", [param("infotype"), param("rowindex")],
         "ZSLPgetrowinfo", INFO_FN, "legacy_info", "Incorrect argument to getrowinfo",
         returns="int | float"),
    twin("getcolinfo", "slpGetColInfo", [param("infotype"), param("colindex")],
         "ZSLPgetcolinfo", INFO_FN, "legacy_info", "Incorrect argument to getcolinfo",
         returns="int | float"),
    legacy("nlpoptimize", "nlpOptimize", "|s", [param("flags", default="")],
           body="legacy_nlpoptimize"),
]
