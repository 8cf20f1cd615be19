"""Deprecated lower-case methods of zelvo.problem that read the linear model back into lists
the caller passes in: row and column nonzeros, coefficients, right-hand sides and ranges, row
and column types, objective coefficients, bounds and the presolve maps."""

TABLE = "legacy_queries"
TARGET = "problem"

RANGE = [param("first"), param("last")]
# The range getters' library functions.
RANGE_FN = {"double": "int (*)(ZLVOprob, double *, int, int)",
            "char": "int (*)(ZLVOprob, char *, int, int)"}


def nonzeros(name, use, index, old_index, coef, fn, body):
    return legacy(name, use, "OOOLOO",
                  [param("start", old="mstart"), param(index, old=old_index),
                   param(coef, old="dmatval"), param("maxcoefs", old="size"), param("first"),
                   param("last")], body=body)


def bounds(name, use, keyword, lib):
    """Lower or upper bounds of a column range; the range defaults to all columns."""
    return legacy(name, use, "O|OO",
                  [param(keyword), param("first", default=None), param("last", default=None)],
                  body="legacy_getbndvec",
                  extra=[(RANGE_FN["double"], lib), ("const char *", f'"{lib}"')])


METHODS = [
    nonzeros("getrows", "getRows", "colind", "mclind", "colcoef", "ZLVOgetrows64",
             "legacy_getrows"),
    nonzeros("getcols", "getCols", "rowind", "mrwind", "rowcoef", "ZLVOgetcols64",
             "legacy_getcols"),
    legacy("getcoef", "getCoef", "OO",
           [param("row", old="irow", index="row"), param("col", old="icol", index="col")],
           lib="ZLVOgetcoef", call=["row", "col", out("double", "coef")]),
    legacy("getrhs", "getRHS", "OOO", [param("rhs")] + RANGE, body="legacy_getrhs",
           extra=[(RANGE_FN["double"], "ZLVOgetrhs"), ("const char *", '"ZLVOgetrhs"')]),
    legacy("getrhsrange", "getRHSRange", "OOO", [param("rng", old="range")] + RANGE,
           body="legacy_getrhs",
           extra=[(RANGE_FN["double"], "ZLVOgetrhsrange"), ("const char *", '"ZLVOgetrhsrange"')]),
    legacy("getrowtype", "getRowType", "OOO", [param("rowtype", old="qrtype")] + RANGE,
           body="legacy_getrowtype"),
    legacy("getcoltype", "getColType", "OOO", [param("coltype")] + RANGE,
           body="legacy_getcoltype"),
    legacy("getobj", "getObj", "OOO", [param("objcoef", old="obj")] + RANGE,
           body="legacy_getobj"),
    bounds("getlb", "getLB", "lb", "ZLVOgetlb"),
    bounds("getub", "getUB", "ub", "ZLVOgetub"),
    legacy("getpresolvemap", "getPresolveMap", "OO",
           [param("rowmap", out=outlist("int", "ZLVO_ROWS")),
            param("colmap", out=outlist("int", "ZLVO_COLS"))],
           required=["rowmap", "colmap"], lib="ZLVOgetpresolvemap_witharraysizes"),
]
