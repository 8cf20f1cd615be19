"""Deprecated lower-case methods of zelvo.problem that hand lists to the solver: starting bases,
branching directives and directions, delayed rows and model cuts, LP and MIP solutions, and the
rows and columns presolve must keep."""

TABLE = "legacy_loaders"
TARGET = "problem"


def arr(name, kind, count, old=None):
    """An input array of `count` items (a shared length or an attribute), passed with its
    size."""
    return param(name, old=old, array=inarray(kind, count, sized=True))


def basis(name, use, lib, rows, cols):
    return legacy(name, use, "OO",
                  [arr("rowstat", "int", rows, "rstatus"), arr("colstat", "int", cols, "cstatus")],
                  required=["rowstat", "colstat"], lib=lib, via="direct")


def directives(name, use, lib):
    return legacy(name, use, "O|OOOO",
                  [arr("colind", "col", "n", "mcols"), arr("priority", "int", "n", "mpri"),
                   arr("dir", "char", "n", "qbr"), arr("uppseudo", "double", "n", "dupc"),
                   arr("downpseudo", "double", "n", "ddpc")],
                  required=["colind"], lib=lib, via="direct",
                  call=["n", "colind", "priority", "dir", "uppseudo", "downpseudo"])


def marked_rows(name, use, lib):
    return legacy(name, use, "O", [arr("rowind", "row", "n", "mrows")], required=["rowind"],
                  lib=lib, call=["n", "rowind"])


METHODS = [
    basis("loadbasis", "loadBasis", "ZLVOloadbasis_witharraysizes", "ZLVO_ORIGINALROWS",
          "ZLVO_ORIGINALCOLS"),
    basis("loadpresolvebasis", "loadPresolveBasis", "ZLVOloadpresolvebasis_witharraysizes",
          "ZLVO_ROWS", "ZLVO_COLS"),
    directives("loaddirs", "loadDirs", "ZLVOloaddirs_witharraysizes"),
    directives("loadpresolvedirs", "loadPresolveDirs", "ZLVOloadpresolvedirs_witharraysizes"),
    legacy("loadbranchdirs", "loadBranchDirs", "O|O",
           [arr("colind", "col", "n", "mcols"), arr("dir", "int", "n", "mbranch")],
           required=["colind"], lib="ZLVOloadbranchdirs_witharraysizes",
           call=["n", "colind", "dir"]),
    marked_rows("loaddelayedrows", "loadDelayedRows", "ZLVOloaddelayedrows_witharraysizes"),
    marked_rows("loadmodelcuts", "loadModelCuts", "ZLVOloadmodelcuts_witharraysizes"),
    legacy("loadlpsol", "loadLPSol", "|OOOO",
           [param("x", default=None), param("slack", default=None),
            param("duals", old="dual", default=None), param("djs", old="dj", default=None)],
           body="legacy_loadlpsol", returns="int"),
    legacy("loadmipsol", "loadMipSol", "O", [param("x", old="dsol")], body="legacy_loadmipsol",
           returns="int"),
    legacy("loadsecurevecs", "loadSecureVecs", "OO",
           [param("rowind", old="mrow"), param("colind", old="mcol")],
           body="legacy_loadsecurevecs"),
]
