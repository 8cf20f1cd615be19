"""Deprecated lower-case methods of zelvo.problem that change objectives, quadratic matrices,
coefficients, right-hand sides, row and column types, bounds and entity limits, or hand a MIP
start to the solver. Each converts its sequences (one shared length) and makes one call."""

TABLE = "legacy_objectives"
TARGET = "problem"


def arr(name, kind, old=None, count="n"):
    """An input array of the shared length `count`, passed with its size."""
    return param(name, old=old, array=inarray(kind, count, sized=True))


def column_change(name, use, keyword, old, kind, kind_old, value_kind, lib):
    """(colind or rowind, values): both required, one shared length."""
    index_kind = "row" if keyword == "rowind" else "col"
    return legacy(name, use, "OO", [arr(keyword, index_kind, old), arr(kind, value_kind, kind_old)],
                  required=[keyword, kind], lib=lib, call=["n", keyword,
                                                           kind])


METHODS = [
    # Objectives.
    legacy("addobj", "addObj", "OO|id",
           [param("colind"), param("objcoef"), param("priority", default=0),
            param("weight", default=1.0)], body="legacy_addobj"),
    legacy("chgobjn", "chgObjN", "iOO", [param("objidx"), param("colind"), param("objcoef")],
           body="legacy_chgobjn"),
    legacy("delobj", "delObj", "i", [param("objidx")], body="legacy_delobj"),
    legacy("chgobj", "chgObj", "OO", [param("colind", old="mindex"), param("objcoef", old="obj")],
           required=["colind", "objcoef"], body="legacy_chgobj"),
    legacy("chgqobj", "chgQObj", "OOd",
           [param("objqcol1", old="icol", index="col"), param("objqcol2", old="jcol", index="col"),
            param("objqcoef", old="dval")], lib="ZLVOchgqobj"),
    legacy("chgmqobj", "chgMQObj", "OOO",
           [arr("objqcol1", "col", "mqcol1"), arr("objqcol2", "col", "mqcol2"),
            arr("objqcoef", "double", "dval")],
           required=["objqcol1", "objqcol2", "objqcoef"], lib="ZLVOchgmqobj64_witharraysizes",
           call=[raw("n"), "objqcol1", "objqcol2", "objqcoef"]),

    # Quadratic row matrices.
    legacy("addqmatrix", "addQMatrix", "OOOO",
           [param("row", old="irow", index="row"), arr("rowqcol1", "col", "mqc1"),
            arr("rowqcol2", "col", "mqc2"), arr("rowqcoef", "double", "dqe")],
           required=["rowqcol1", "rowqcol2", "rowqcoef"], lib="ZLVOaddqmatrix64_witharraysizes",
           call=["row", raw("n"), "rowqcol1", "rowqcol2", "rowqcoef"]),
    legacy("delqmatrix", "delQMatrix", "O", [param("row")], body="legacy_delqmatrix"),
    legacy("chgqrowcoeff", "chgQRowCoeff", "OOOd",
           [param("row", old="irow", index="row"), param("rowqcol1", old="icol", index="col"),
            param("rowqcol2", old="jcol", index="col"), param("rowqcoef", old="dval")],
           lib="ZLVOchgqrowcoeff"),

    # Coefficients, right-hand sides, types, bounds and limits.
    legacy("chgcoef", "chgCoef", "OOd",
           [param("row", old="irow", index="row"), param("col", old="icol", index="col"),
            param("coef", old="dval")], lib="ZLVOchgcoef"),
    legacy("chgmcoef", "chgMCoef", "OOO",
           [arr("rowind", "row", "mrow"), arr("colind", "col", "mcol"),
            arr("rowcoef", "double", "dval")],
           required=["rowind", "colind", "rowcoef"], lib="ZLVOchgmcoef64_witharraysizes",
           call=[raw("n"), "rowind", "colind", "rowcoef"]),
    legacy("chgbounds", "chgBounds", "OOO",
           [arr("colind", "col", "mindex"), arr("bndtype", "char", "qbtype"),
            arr("bndval", "double", "bnd")],
           required=["colind", "bndtype", "bndval"], lib="ZLVOchgbounds_witharraysizes",
           call=["n", "colind", "bndtype", "bndval"]),
    column_change("chgcoltype", "chgColType", "colind", "mindex", "coltype", "qctype", "char",
                  "ZLVOchgcoltype_witharraysizes"),
    column_change("chgglblimit", "chgGlbLimit", "colind", "mindex", "limit", "dlimit", "double",
                  "ZLVOchgglblimit_witharraysizes"),
    column_change("chgrhs", "chgRHS", "rowind", "mindex", "rhs", None, "double",
                  "ZLVOchgrhs_witharraysizes"),
    column_change("chgrhsrange", "chgRHSRange", "rowind", "mindex", "rng", None, "double",
                  "ZLVOchgrhsrange_witharraysizes"),
    column_change("chgrowtype", "chgRowType", "rowind", "mindex", "rowtype", "qrtype", "char",
                  "ZLVOchgrowtype_witharraysizes"),

    # A MIP start.
    legacy("addmipsol", "addMipSol", "O|OO",
           [param("solval", old="mipsolval"), param("colind", old="mipsolcol", default=None),
            param("name", old="solname", default=None)],
           required=["solval"], body="legacy_addmipsol"),
]
