"""Deprecated lower-case methods of zelvo.problem that read the quadratic parts of the model
back: single coefficients, the objective matrix and the matrix of one row by columns or as
triplets, and the list of quadratic rows."""

TABLE = "legacy_quadratic"
TARGET = "problem"

METHODS = [
    legacy("getqobj", "getQObj", "OO",
           [param("objqcol1", old="icol", index="col"), param("objqcol2", old="jcol", index="col")],
           lib="ZLVOgetqobj", call=["objqcol1", "objqcol2", out("double", "coef")]),
    legacy("getqrowcoeff", "getQRowCoeff", "OOO",
           [param("row", old="irow", index="row"), param("rowqcol1", old="icol", index="col"),
            param("rowqcol2", old="jcol", index="col")],
           lib="ZLVOgetqrowcoeff", call=["row", "rowqcol1", "rowqcol2", out("double", "coef")]),
    legacy("getmqobj", "getMQObj", "OOOLOO",
           [param("start", old="mstart"), param("colind", old="mclind"),
            param("objqcoef", old="dobjval"), param("maxcoefs", old="size"), param("first"),
            param("last")],
           body="legacy_getmqobj", returns="int"),
    legacy("getqrowqmatrix", "getQRowQMatrix", "OOOOiOO",
           [param("row", old="irow"), param("start", old="mstart"),
            param("colind", old="mclind"), param("rowqcoef", old="dqe"),
            param("maxcoefs", old="size"), param("first"), param("last")],
           body="legacy_getqrowqmatrix", returns="int"),
    legacy("getqrowqmatrixtriplets", "getQRowQMatrixTriplets", "O|OOO",
           [param("row", old="irow"), param("rowqcol1", old="mqcol1"),
            param("rowqcol2", old="mqcol2"), param("rowqcoef", old="dqe")],
           body="legacy_getqrowqmatrixtriplets"),
    legacy("getqrows", "getQRows", "O", [param("rowind", old="qcrows")], required=["rowind"],
           body="legacy_getqrows"),
]
