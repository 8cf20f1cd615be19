"""Deprecated lower-case methods of zelvo.problem that read the names of a range of model items,
the MIP entities and sets, the indicator conditions of a row range, the branching directives,
the pivot order of the basis and the candidate pivots of an entering variable."""

TABLE = "legacy_names"
TARGET = "problem"

# The range of getnamelist when first or last is not given: every item of the name space.
ALL_FIRST, ALL_LAST = -2147483647, 2147483647

METHODS = [
    legacy("getnamelist", "getNameList", "i|ii",
           [param("type"), param("first", old="start", default=ALL_FIRST),
            param("last", old="end", default=ALL_LAST)],
           body="legacy_getnamelist", returns="list[str]"),
    # Every list may be None; a problem without entities and sets reads none of them.
    legacy("getmipentities", "getMIPEntities", "|OOOOOOO",
           [param("coltype", old="qgtype"), param("colind", old="mgcols"),
            param("limit", old="dlim"), param("settype", old="qstype"),
            param("start", old="msstart"), param("setcols", old="mscols"),
            param("refval", old="dref")],
           body="legacy_getmipentities"),
    legacy("getindicators", "getIndicators", "OOOO",
           [param("colind", old="inds"), param("complement", old="comps"), param("first"),
            param("last")],
           body="legacy_getindicators"),
    legacy("getdirs", "getDirs", "OOOOO",
           [param("indices", old="mcols"), param("prios", old="mpri"),
            param("branchdirs", old="qbr"), param("uppseudo", old="dupc"),
            param("downpseudo", old="ddpc")],
           body="legacy_getdirs"),
    legacy("getpivotorder", "getPivotOrder", "O", [param("pivotorder", old="mpiv")],
           required=["pivotorder"], body="legacy_getpivotorder"),
    legacy("getpivots", "getPivots", "OOOi",
           [param("enter", old="in"), param("outlist"), param("x"),
            param("maxpivots", old="maxpiv")],
           body="legacy_getpivots", returns="tuple[float, int]"),
]
