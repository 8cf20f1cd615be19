"""Deprecated lower-case methods of zelvo.problem for indicator, piecewise-linear and general
constraints: setting and deleting them, and reading them back into lists the caller passes."""

TABLE = "legacy_constraints"
TARGET = "problem"


def arr(name, kind, count, old=None):
    """An input array of the shared length `count`, passed with its size."""
    return param(name, old=old, array=inarray(kind, count, sized=True))


def delete(name, use, keyword, lib):
    """A list of constraint indices to delete."""
    return legacy(name, use, "O", [arr(keyword, "int", "n", old="mindex")], lib=lib,
                  call=["n", keyword])


METHODS = [
    legacy("setindicators", "setIndicators", "OOO",
           [arr("rowind", "row", "n", "mrows"), arr("colind", "col", "n", "inds"),
            arr("complement", "int", "n", "comps")],
           lib="ZLVOsetindicators_witharraysizes", call=["n", "rowind", "colind", "complement"]),
    legacy("delindicators", "delIndicators", "|OO",
           [param("first", old="start", default=None), param("last", old="end", default=None)],
           body="legacy_delindicators"),

    legacy("addpwlcons", "addPwlCons", "OOOOO",
           [arr("colind", "col", "npwl", "col"), arr("resultant", "col", "npwl"),
            arr("start", "long", "npwl"), arr("xval", "double", "npoints"),
            arr("yval", "double", "npoints")],
           lib="ZLVOaddpwlcons64_witharraysizes",
           call=["npwl", raw("npoints"), "colind", "resultant", "start", "xval", "yval"]),
    delete("delpwlcons", "delPwlCons", "pwlind", "ZLVOdelpwlcons_witharraysizes"),
    legacy("getpwlcons", "getPwlCons", "OOOOOLOO",
           [param("colind", old="col"), param("resultant"), param("start"), param("xval"),
            param("yval"), param("maxpoints", old="size"), param("first"), param("last")],
           body="legacy_getpwlcons", returns="int"),

    legacy("addgencons", "addGenCons", "OOOO|OO",
           [arr("contype", "int", "ncons", "type"), arr("resultant", "col", "ncons"),
            arr("colstart", "long", "ncons"), arr("colind", "col", "ncolind", "col"),
            arr("valstart", "long", "ncons"), arr("val", "double", "nval")],
           lib="ZLVOaddgencons64_witharraysizes",
           call=["ncons", raw("ncolind"), raw("nval"), "contype", "resultant", "colstart",
                 "colind", "valstart", "val"]),
    delete("delgencons", "delGenCons", "conind", "ZLVOdelgencons_witharraysizes"),
    legacy("getgencons", "getGenCons", "OOOOLOOLOO",
           [param("contype", old="type"), param("resultant"), param("colstart"),
            param("colind", old="col"), param("maxcols", old="colsize"), param("valstart"),
            param("val"), param("maxvals", old="valsize"), param("first"), param("last")],
           body="legacy_getgencons", returns="tuple[int, int]"),
]
