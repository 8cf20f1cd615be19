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


def triplets(name, use, keywords, kinds, lib, first=(), argerror=None):
    """Three arrays of one length, all required, after the parameters `first`; the library
    takes the 64-bit length."""
    arrays = [arr(k, kind, old) for (k, old), kind in zip(keywords, kinds)]
    names = [k for k, _ in keywords]
    return legacy(name, use, "O" * (len(first) + 3), list(first) + arrays, required=names,
                  argerror=argerror, lib=lib, call=[p["name"] for p in first] + [raw("n")] + names)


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
    triplets("chgmqobj", "chgMQObj", [("objqcol1", "mqcol1"), ("objqcol2", "mqcol2"),
                                      ("objqcoef", "dval")], ["col", "col", "double"],
             "ZLVOchgmqobj64_witharraysizes"),

    # Quadratic row matrices.
    triplets("addqmatrix", "addQMatrix", [("rowqcol1", "mqc1"), ("rowqcol2", "mqc2"),
                                          ("rowqcoef", "dqe")], ["col", "col", "double"],
             "ZLVOaddqmatrix64_witharraysizes", first=[param("row", old="irow", index="row")]),
    legacy("delqmatrix", "delQMatrix", "O", [param("row")], body="legacy_delqmatrix"),
    legacy("chgqrowcoeff", "chgQRowCoeff", "OOOd",
           [param("row", old="irow", index="row"), param("rowqcol1", old="icol", index="col"),
            param("rowqcol2", old="jcol", index="col"), param("rowqcoef", old="dval")],
           lib="ZLVOchgqrowcoeff"),

    # Coefficients, right-hand sides, types, bounds and limits.
    legacy("chgcoef", "chgCoef", "OOd",
           [param("row", old="irow", index="row"), param("col", old="icol", index="col"),
            param("coef", old="dval")], lib="ZLVOchgcoef"),
    triplets("chgmcoef", "chgMCoef", [("rowind", "mrow"), ("colind", "mcol"), ("rowcoef", "dval")],
             ["row", "col", "double"], "ZLVOchgmcoef64_witharraysizes",
             argerror=MISSING_ARGS),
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
