"""Deprecated lower-case methods of zelvo.problem that build the model from the solver's own
sparse layout: rows and columns appended with their model objects, names attached to rows,
columns and sets, and a whole problem loaded at once.

Every row has a hand-written body (legacy/build.cpp): the object lists follow the solver, and a
failed call leaves rows, columns, names, object lists and maps as they were.
"""

TABLE = "legacy_build"
TARGET = "problem"

# The five arrays of a row block are tested together: a call that leaves any of them out names
# all five (the parser accepts them missing so that the message is the same either way).
ROW_ARRAYS = ["rowtype", "rhs", "start", "colind", "rowcoef"]
COL_ARRAYS = ["objcoef", "start", "rowind", "rowcoef", "lb", "ub"]

# loadproblem's parameters in their positional order, with the names of earlier releases.
LOAD_PARAMS = [
    param("probname"), param("rowtype", old="qrtypes"), param("rhs"),
    param("rng", old="range"), param("objcoef", old="obj"), param("start", old="mstart"),
    param("collen", old="mnel"), param("rowind", old="mrwind"),
    param("rowcoef", old="dmatval"), param("lb", old="dlb"), param("ub", old="dub"),
    param("objqcol1", old="mqcol1"), param("objqcol2", old="mqcol2"),
    param("objqcoef", old="dqe"), param("qrowind", old="qcrows"),
    param("nrowqcoefs", old="qcnquads"), param("rowqcol1", old="qcmqcol1"),
    param("rowqcol2", old="qcmqcol2"), param("rowqcoef", old="qcdqval"),
    param("coltype", old="qgtype"), param("entind", old="mgcols"), param("limit", old="dlim"),
    param("settype", old="qstype"), param("setstart", old="msstart"),
    param("setind", old="mscols"), param("refval", old="dref"), param("colnames"),
    param("rownames"), param("unlinked"),
]

METHODS = [
    legacy("addrows", "addRows", "|OOOOOOOO",
           [param("rowtype", old="qrtype"), param("rhs"), param("start", old="mstart"),
            param("colind", old="mclind"), param("rowcoef", old="dmatval"), param("range"),
            param("names"), param("unlinked")],
           required=ROW_ARRAYS, argerror=MISSING_ARGS, body="legacy_addrows"),
    legacy("addcols", "addCols", "OOOOOO|OOO",
           [param("objcoef", old="objx"), param("start", old="mstart"),
            param("rowind", old="mrwind"), param("rowcoef", old="dmatval"),
            param("lb", old="bdl"), param("ub", old="bdu"), param("names"), param("types"),
            param("unlinked")],
           required=COL_ARRAYS, body="legacy_addcols"),
    legacy("addnames", "addNames", "iOii",
           [param("type"), param("names"), param("first"), param("last")],
           body="legacy_addnames"),
    # first and last are objects so that an absent last can stand for the last set.
    legacy("addsetnames", None, "O|OO",
           [param("names"), param("first", old="start"), param("last", old="end")],
           body="legacy_addsetnames"),
    legacy("loadproblem", None, "sOOOOOOOOOO|OOOOOOOOOOOOOOOOOO", LOAD_PARAMS,
           text="use problem.loadLP and related functions instead.", body="legacy_loadproblem"),
]
