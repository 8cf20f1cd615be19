"""Methods of zelvo.problem returning arrays of the model: values over ranges of columns and
rows, compressed matrices, row flags, indicators, PWL and general constraints, quadratic rows,
and entity names.

Range ends (first, last) are indices, variables or constraints of the problem, or names; they
default to the whole range. Results are plain lists (indices are never turned into objects).
"""

TABLE = "problem_getters"
TARGET = "problem"

INTS, FLOATS = "list[int]", "list[float]"

METHODS = [
    # One value per column or row.
    family("range_vector", "getLB", "Lower bounds of columns first..last.",
           "ZLVOgetlb_witharraysizes", "columns"),
    family("range_vector", "getUB", "Upper bounds of columns first..last.",
           "ZLVOgetub_witharraysizes", "columns"),
    family("range_vector", "getObj", "Objective coefficients of columns first..last.",
           "ZLVOgetobj_witharraysizes", "columns"),
    family("range_vector_n", "getObjN",
           "Coefficients of objective objidx for columns first..last.",
           "ZLVOgetobjn_witharraysizes", "columns"),
    family("range_vector", "getRHS", "Right-hand sides of rows first..last.",
           "ZLVOgetrhs_witharraysizes", "rows"),
    family("range_vector", "getRHSRange", "Range widths of rows first..last.",
           "ZLVOgetrhsrange_witharraysizes", "rows"),

    # Inside callbacks: the values of the node being processed, in the presolved problem
    # (None when the solver has none at the moment).
    family("range_vector_status", "getCallbackPresolveSolution",
           "Values of the presolved columns first..last at the node being processed, or None.",
           "ZLVOgetcallbackpresolvesolution_witharraysizes", "columns"),
    family("range_vector_status", "getCallbackPresolveRedCosts",
           "Reduced costs of the presolved columns first..last at the node being processed, or "
           "None.", "ZLVOgetcallbackpresolveredcosts_witharraysizes", "columns"),
    family("range_vector_status", "getCallbackPresolveSlacks",
           "Slacks of the presolved rows first..last at the node being processed, or None.",
           "ZLVOgetcallbackpresolveslacks_witharraysizes", "rows"),
    family("range_vector_status", "getCallbackPresolveDuals",
           "Duals of the presolved rows first..last at the node being processed, or None.",
           "ZLVOgetcallbackpresolveduals_witharraysizes", "rows"),

    # Compressed matrices: (start, indices, values), start of last-first+2 offsets.
    family("compressed", "getCols", "The coefficients of columns first..last: (start, rowind, "
           "rowcoef).", "ZLVOgetcols64_witharraysizes", "columns"),
    family("compressed", "getRows", "The coefficients of rows first..last: (start, colind, "
           "colcoef).", "ZLVOgetrows64_witharraysizes", "rows"),
    family("compressed", "getMQObj",
           "The quadratic objective matrix over columns first..last, each pair once: (start, "
           "colind, objqcoef).", "ZLVOgetmqobj64_witharraysizes", "columns"),
    method("getQRowQMatrix",
           "The quadratic matrix of row row over columns first..last, each pair once: (start, "
           "colind, rowqcoef).", body="zpy_problem_getQRowQMatrix", shape="kw",
           params=["row", opt("first", "0"),
                   opt("last", "COLS-1")], returns=f"tuple[{INTS}, {INTS}, {FLOATS}]"),
    method("getQRowQMatrixTriplets",
           "The quadratic matrix of row row (-1: the objective) as triplets (rowqcol1, "
           "rowqcol2, rowqcoef), each pair once.", body="zpy_problem_getQRowQMatrixTriplets",
           shape="kw", params=["row"], returns=f"tuple[{INTS}, {INTS}, {FLOATS}]"),
    # Sized by the attribute QCONSTRAINTS; the count the library writes is not used.
    method("getQRows", "The rows that have a quadratic part.",
           lib="ZLVOgetqrows_witharraysizes",
           call=[out("int", "nqrows", hidden=True), out("ilist", "rowind", length="ZLVO_QCONSTRAINTS")]),

    # Rows: flags and indicators.
    method("getRowFlags",
           "The flag word of rows first..last (1 model cut, 2 delayed row, 4 indicator row, "
           "8 quadratic row).", body="zpy_problem_getRowFlags", shape="kw",
           params=[opt("first", "0"), opt("last", "ROWS-1")], returns=INTS),
    method("getIndicators",
           "The indicator conditions of rows first..last: (colind, complement); colind -1 and "
           "complement 0 for a row without one.", body="zpy_problem_getIndicators", shape="kw",
           params=[opt("first", "0"), opt("last", "ROWS-1")], returns=f"tuple[{INTS}, {INTS}]"),

    # Piecewise-linear and general constraints (plain integer ranges).
    method("getPwlCons",
           "Piecewise-linear constraints first..last: (colind, resultant, start, xval, yval).",
           body="zpy_problem_getPwlCons", shape="kw", params=[opt("first", "0"),
                                                              opt("last", "PWLCONS-1")],
           returns=f"tuple[{INTS}, {INTS}, {INTS}, {FLOATS}, {FLOATS}]"),
    method("getGenCons",
           "General constraints first..last: (contype, resultant, colstart, colind, valstart, "
           "val), the types as GenConsType members.", body="zpy_problem_getGenCons", shape="kw",
           params=[opt("first", "0"), opt("last", "GENCONS-1")],
           returns=f"tuple[list[Any], {INTS}, {INTS}, {INTS}, {INTS}, {FLOATS}]"),

    # Names.
    method("addNames",
           "Name the entities first..last of a type (1 rows, 2 columns, 3 sets, 4 piecewise-"
           "linear constraints, 5 general constraints, 6 objectives).",
           body="zpy_problem_addNames",
           # The body converts first and last after it packed the names (the default last
           # index depends on the type).
           args=[arg("type", "int"), arg("names", "object"), arg("first", "object", default=None),
                 arg("last", "object", default=None)],
           returns="None"),
]
