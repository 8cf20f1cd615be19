"""Guidance for the next solve: bases, branching directives, secure rows and columns and MIP
start solutions. Every method returns None."""

TABLE = "problem_basis"
TARGET = "problem"

OPT = None

DIRS = [arg("colind", "cols"), arg("priority", "ints", OPT), arg("dir", "chars", OPT),
        arg("uppseudo", "doubles", OPT), arg("downpseudo", "doubles", OPT)]
DIRS_GROUPS = [group("n", ["colind", "priority", "dir", "uppseudo", "downpseudo"])]
DIRS_CALL = ["n", "colind", "priority", "dir", "uppseudo", "downpseudo"]

METHODS = [
    method("loadBasis", "Load a starting basis (BasisStatus codes of rows and columns).",
           lib="ZLVOloadbasis_witharraysizes",
           args=[arg("rowstat", "ints"), arg("colstat", "ints")],
           reads=["ZLVO_ORIGINALROWS", "ZLVO_ORIGINALCOLS"]),
    method("loadPresolveBasis", "Load a starting basis of the presolved problem.",
           lib="ZLVOloadpresolvebasis_witharraysizes",
           args=[arg("rowstat", "ints"), arg("colstat", "ints")],
           reads=["ZLVO_ROWS", "ZLVO_COLS"]),
    method("loadDirs", "Load branching directives: priorities, directions 'U', 'D', 'N' and "
           "pseudo costs.", lib="ZLVOloaddirs_witharraysizes", args=DIRS, groups=DIRS_GROUPS,
           call=DIRS_CALL),
    method("loadPresolveDirs", "Load branching directives for the presolved problem.",
           lib="ZLVOloadpresolvedirs_witharraysizes", args=DIRS, groups=DIRS_GROUPS,
           call=DIRS_CALL),
    method("loadBranchDirs", "Load preferred branching directions (0 down, 1 up).",
           lib="ZLVOloadbranchdirs_witharraysizes",
           args=[arg("colind", "cols"), arg("dir", "ints", OPT)],
           groups=[group("n", ["colind", "dir"])], call=["n", "colind", "dir"]),
    method("loadSecureVecs", "Mark rows and columns that presolve must keep.",
           lib="ZLVOloadsecurevecs_witharraysizes",
           args=[arg("rowind", "rows", OPT), arg("colind", "cols", OPT)],
           groups=[group("nrows", ["rowind"]), group("ncols", ["colind"])],
           call=["nrows", "ncols", "rowind", "colind"]),
    method("addMipSol", "Add a full or partial MIP solution for the next MIP search.",
           lib="ZLVOaddmipsol_witharraysizes",
           args=[arg("solval", "doubles"), arg("colind", "anycols", OPT),
                 arg("name", "string", default="")],
           groups=[group("n", ["solval", "colind"])], call=["n", "solval", "colind", "name"]),
]
