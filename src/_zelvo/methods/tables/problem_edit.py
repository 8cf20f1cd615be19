"""Editing methods of zelvo.problem: rows, columns, sets, coefficients, objectives, general,
piecewise-linear and indicator constraints.

The adds and deletes of rows, columns and sets keep the problem's variables, constraints and
sets numbered like the solver's columns, rows and sets; the other methods leave them alone.
Every method returns None.
"""

TABLE = "problem_edit"
TARGET = "problem"

OPT = None


def change(name, lib, doc, args, count="n", ctype="int", reads=(), groups=None, call=None,
           **kw):
    """A change of n entities given by parallel arrays."""
    names = [a["name"] for a in args]
    return method(name, doc, lib=lib, args=args, reads=reads,
                  groups=groups if groups is not None else [group(count, names, ctype)],
                  call=call if call is not None else [count] + names, **kw)


def delete(name, lib, kind, keyword, conv, doc):
    return method(name, doc, lib=lib, args=[arg(keyword, conv)],
                  groups=[group("n", [keyword])], call=["n", keyword],
                  after_parse=f"zpy::distinctIndices(a.{keyword});",
                  objs=objects("del", kind, arg=keyword))


METHODS = [
    # Rows, columns and sets.
    method("addRows", "Add rows to the matrix; their constraints join the problem's list.",
           lib="ZLVOaddrows64_witharraysizes",
           args=[arg("rowtype", "chars"), arg("rhs", "doubles"), arg("rng", "doubles", OPT),
                 arg("start", "longs", OPT), arg("colind", "cols", OPT),
                 arg("rowcoef", "doubles", OPT)],
           reads=["ZLVO_COLS"],
           groups=[group("nrows", ["rowtype", "rhs", "rng"]),
                   group("ncoefs", ["colind", "rowcoef"], "int64_t")],
           call=["nrows", "ncoefs", "rowtype", "rhs", "rng", "start", "colind", "rowcoef"],
           objs=objects("add", "constraint", count="nrows")),
    method("addCols", "Add columns to the matrix; their variables join the problem's list.",
           lib="ZLVOaddcols64_witharraysizes",
           args=[arg("objcoef", "doubles", OPT), arg("start", "longs", OPT),
                 arg("rowind", "rows", OPT), arg("rowcoef", "doubles", OPT),
                 arg("lb", "doubles", OPT), arg("ub", "doubles", OPT)],
           reads=["ZLVO_ROWS"],
           groups=[group("ncols", ["objcoef", "lb", "ub"]),
                   group("ncoefs", ["rowind", "rowcoef"], "int64_t")],
           call=["ncols", "ncoefs", "objcoef", "start", "rowind", "rowcoef", "lb", "ub"],
           objs=objects("add", "var", count="ncols")),
    method("addSets", "Add special ordered sets; their set objects join the problem's list.",
           lib="ZLVOaddsets64_witharraysizes",
           args=[arg("settype", "chars"), arg("start", "longs"), arg("colind", "cols"),
                 arg("refval", "doubles")],
           reads=["ZLVO_COLS"],
           groups=[group("nsets", ["settype"]), group("ncoefs", ["colind", "refval"], "int64_t")],
           call=["nsets", "ncoefs", "settype", "start", "colind", "refval"],
           objs=objects("add", "sos", count="nsets")),
    delete("delRows", "ZLVOdelrows_witharraysizes", "constraint", "rowind", "rows",
           "Delete rows; their constraints are marked deleted and later ones renumbered."),
    delete("delCols", "ZLVOdelcols_witharraysizes", "var", "colind", "cols",
           "Delete columns; their variables are marked deleted and later ones renumbered."),
    delete("delSets", "ZLVOdelsets_witharraysizes", "sos", "setind", "sets",
           "Delete special ordered sets; their set objects are marked deleted and later ones "
           "renumbered."),
    change("chgColType", "ZLVOchgcoltype_witharraysizes",
           "Change column types: 'C', 'B', 'I', 'S', 'R' or 'P'.",
           [arg("colind", "cols"), arg("coltype", "chars")]),
    change("chgGlbLimit", "ZLVOchgglblimit_witharraysizes",
           "Change the limits of semi-continuous, semi-integer and partial-integer columns.",
           [arg("colind", "cols"), arg("limit", "doubles")]),
    change("chgBounds", "ZLVOchgbounds_witharraysizes",
           "Change column bounds: type 'U' upper, 'L' lower, 'B' both.",
           [arg("colind", "cols"), arg("bndtype", "chars"), arg("bndval", "doubles")]),
    change("chgRHS", "ZLVOchgrhs_witharraysizes", "Change right-hand sides of rows.",
           [arg("rowind", "rows"), arg("rhs", "doubles")]),
    change("chgRHSRange", "ZLVOchgrhsrange_witharraysizes", "Change ranges of rows.",
           [arg("rowind", "rows"), arg("rng", "doubles")]),
    change("chgRowType", "ZLVOchgrowtype_witharraysizes",
           "Change row types: 'L', 'G', 'E', 'R' or 'N'.",
           [arg("rowind", "rows"), arg("rowtype", "chars")]),
    change("chgMCoef", "ZLVOchgmcoef64_witharraysizes", "Change matrix coefficients.",
           [arg("rowind", "rows"), arg("colind", "cols"), arg("rowcoef", "doubles")],
           ctype="int64_t"),
    method("addQMatrix", "Add quadratic terms to a row (each off-diagonal pair once).",
           lib="ZLVOaddqmatrix64_witharraysizes",
           args=[arg("row", "row"), arg("rowqcol1", "cols"), arg("rowqcol2", "cols"),
                 arg("rowqcoef", "doubles")],
           groups=[group("n", ["rowqcol1", "rowqcol2", "rowqcoef"], "int64_t")],
           call=["row", "n", "rowqcol1", "rowqcol2", "rowqcoef"]),
    method("clearRowFlags", "Clear row flag bits of the rows first..last.",
           lib="ZLVOclearrowflags_witharraysizes",
           args=[arg("flags", "ints"), arg("first", "row", OPT), arg("last", "row", OPT)],
           reads=["ZLVO_ROWS"],
           after_parse="if (!a.has_last) a.last = zpy::countTo<int>(attrZLVO_ROWS) - 1;",
           call=["flags", "first", "last"]),
    method("scale", "Scale rows and columns by powers of two; empty lists: the solver's rule.",
           lib="ZLVOscale_witharraysizes",
           args=[arg("rowscale", "ints"), arg("colscale", "ints")],
           reads=["ZLVO_ROWS", "ZLVO_COLS"], call=["rowscale", "colscale"]),

    # Objectives.
    change("chgObj", "ZLVOchgobj_witharraysizes",
           "Change objective coefficients; column -1 is the objective's constant (negated).",
           [arg("colind", "cols"), arg("objcoef", "doubles")]),
    change("chgMQObj", "ZLVOchgmqobj64_witharraysizes",
           "Change quadratic objective coefficients (each off-diagonal pair once).",
           [arg("objqcol1", "cols"), arg("objqcol2", "cols"), arg("objqcoef", "doubles")],
           ctype="int64_t"),
    method("addObj", "Add an objective to a multi-objective problem.",
           lib="ZLVOaddobj_witharraysizes",
           args=[arg("colind", "cols"), arg("objcoef", "doubles"),
                 arg("priority", "int", default=0), arg("weight", "double", default=1.0)],
           after_parse="zpy::refuseNonlinearObjective(p);",
           groups=[group("n", ["colind", "objcoef"])],
           call=["n", "colind", "objcoef", "priority", "weight"]),
    method("chgObjN", "Change (or create) the coefficients of objective objidx.",
           lib="ZLVOchgobjn_witharraysizes",
           args=[arg("objidx", "int"), arg("colind", "cols"), arg("objcoef", "doubles")],
           after_parse="if (a.objidx > 0) zpy::refuseNonlinearObjective(p);",
           groups=[group("n", ["colind", "objcoef"])],
           call=["objidx", "n", "colind", "objcoef"]),

    # General, piecewise-linear and indicator constraints.
    method("addPwlCons", "Add piecewise-linear constraints resultant = f(col), f given by "
           "breakpoints.", lib="ZLVOaddpwlcons64_witharraysizes",
           args=[arg("colind", "cols"), arg("resultant", "cols"), arg("start", "longs"),
                 arg("xval", "doubles"), arg("yval", "doubles")],
           groups=[group("npwl", ["colind", "resultant", "start"]),
                   group("npoints", ["xval", "yval"], "int64_t")],
           call=["npwl", "npoints", "colind", "resultant", "start", "xval", "yval"]),
    method("addGenCons", "Add general constraints: resultant = max, min, and, or of columns and "
           "constants, or the absolute value of one column.",
           lib="ZLVOaddgencons64_witharraysizes",
           args=[arg("contype", "ints"), arg("resultant", "cols"), arg("colstart", "longs"),
                 arg("colind", "cols"), arg("valstart", "longs"), arg("val", "doubles")],
           groups=[group("ncons", ["contype", "resultant", "colstart", "valstart"]),
                   group("ncols", ["colind"], "int64_t"), group("nvals", ["val"], "int64_t")],
           call=["ncons", "ncols", "nvals", "contype", "resultant", "colstart", "colind",
                 "valstart", "val"]),
    change("delPwlCons", "ZLVOdelpwlcons_witharraysizes", "Delete piecewise-linear constraints.",
           [arg("pwlind", "ints")]),
    change("delGenCons", "ZLVOdelgencons_witharraysizes", "Delete general constraints.",
           [arg("conind", "ints")]),
    change("setIndicators", "ZLVOsetindicators_witharraysizes",
           "Make rows indicator constraints: complement 1 enforces the row when the column is "
           "1, -1 when it is 0, 0 removes the indicator.",
           [arg("rowind", "rows"), arg("colind", "cols"), arg("complement", "ints")]),
]
