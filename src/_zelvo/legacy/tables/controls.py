"""Deprecated lower-case methods of zelvo.problem: controls, messages and names, rays, basis
transforms and objectives, solves and tuning, and the solution, basis and directive files.

One row per method (legacy(...)): the name, the method that replaces it, the parse format with
its parameters (and their old keywords), then either the library call and its result or the
hand-written body (legacy/*.cpp) that receives the converted parameters.
"""

TABLE = "legacy_controls"
TARGET = "problem"

FLAGS = param("flags", default="")
RAY = ("int (*)(ZLVOprob, double *, int *)",)
TRANSFORM = "int (*)(ZLVOprob, double *, int64_t)"
# A solution: one value per column of the problem as loaded, passed with its length so that
# the library sizes it against the problem as the conversion left it.
SOLUTION = inarray("double", "ZLVO_ORIGINALCOLS", sized=True)


def file_method(name, use, lib, fmt="s|s", params=None, **kw):
    """A file method: (filename, flags) or (filename) passed on through the gateway."""
    if params is None:
        params = [param("filename"), FLAGS]
    return legacy(name, use, fmt, params, lib=lib, **kw)


def ray(name, use, keyword, lib, length):
    """The primal or dual ray refilled into the list argument."""
    return legacy(name, use, "O", [param(keyword)], body="legacy_getRay",
                  extra=[(RAY[0], lib), ("int", length), ("const char *", f'"{lib}"')])


METHODS = [
    # Controls, messages, names and the log file.
    legacy("getattribinfo", "getAttribInfo", "s", [param("name")], lib="ZLVOgetattribinfo",
           via="direct", call=["name", out("int", "id"), out("int", "type")]),
    legacy("getcontrolinfo", "getControlInfo", "s", [param("name")], lib="ZLVOgetcontrolinfo",
           via="direct", call=["name", out("int", "id"), out("int", "type")]),
    legacy("copycontrols", "copyControls", "O", [param("src")], body="legacy_copycontrols"),
    legacy("dumpcontrols", "dumpControls", lib="ZLVOdumpcontrols"),
    legacy("setdefaults", "setDefaults", lib="ZLVOsetdefaults"),
    legacy("setdefaultcontrol", "setDefaultControl", "O", [param("control", old="ipar")],
           body="legacy_setdefaultcontrol"),
    legacy("getmessagestatus", "getMessageStatus", "i", [param("msgcode", old="errcode")],
           lib="ZLVOgetmessagestatus", call=["msgcode", out("int", "status")]),
    legacy("setmessagestatus", "setMessageStatus", "ii",
           [param("msgcode", old="errcode"), param("status")], lib="ZLVOsetmessagestatus"),
    legacy("getlasterror", None, lib="ZLVOgetlasterror", call=[out("text", "text", size=512)]),
    legacy("getIndexFromName", "getIndex", "is", [param("type"), param("name")],
           lib="ZLVOgetindex", call=["type", "name", out("int", "index")]),
    legacy("setprobname", "setProbName", "s", [param("probname")], lib="ZLVOsetprobname"),
    legacy("setlogfile", "setLogFile", "s", [param("filename")], lib="ZLVOsetlogfile"),

    # Rays, basis transforms and objectives.
    legacy("hasdualray", "getDualRay", lib="ZLVOgetdualray", via="direct",
           call=[raw("nullptr"), out("bool", "hasray")]),
    legacy("hasprimalray", "getPrimalRay", lib="ZLVOgetprimalray", via="direct",
           call=[raw("nullptr"), out("bool", "hasray")]),
    ray("getdualray", "getDualRay", "dray", "ZLVOgetdualray", "ZLVO_ROWS"),
    ray("getprimalray", "getPrimalRay", "ray", "ZLVOgetprimalray", "ZLVO_COLS"),
    legacy("getunbvec", "getUnbVec", body="legacy_getunbvec", returns="constraint | var"),
    legacy("btran", "BTran", "O", [param("vec")], body="legacy_transform",
           extra=[(TRANSFORM, "ZLVObtran_witharraysizes"),
                  ("const char *", '"ZLVObtran_witharraysizes"')]),
    legacy("ftran", "FTran", "O", [param("vec")], body="legacy_transform",
           extra=[(TRANSFORM, "ZLVOftran_witharraysizes"),
                  ("const char *", '"ZLVOftran_witharraysizes"')]),
    legacy("getobjn", "getObjN", "iOii",
           [param("objidx"), param("objcoef"), param("first"), param("last")],
           body="legacy_getobjn"),
    legacy("calcobjn", "calcObjN", "i|O", [param("objidx"), param("solution", array=SOLUTION)],
           lib="ZLVOcalcobjn_witharraysizes",
           call=["objidx", "solution", out("double", "objval")]),
    legacy("calcobjective", "calcObjective", "O", [param("solution", array=SOLUTION)],
           required=["solution"], lib="ZLVOcalcobjective_witharraysizes",
           call=["solution", out("double", "objval")]),

    # Solves, post-solve and tuning.
    legacy("lpoptimize", "lpOptimize", "|s", [FLAGS], lib="ZLVOlpoptimize", guard=True),
    legacy("mipoptimize", "mipOptimize", "|s", [FLAGS], lib="ZLVOmipoptimize", guard=True),
    legacy("fixmipentities", "fixMIPEntities", "i", [param("options")],
           lib="ZLVOfixmipentities"),
    legacy("crossoverlpsol", "crossoverLpSol", lib="ZLVOcrossoverlpsol",
           call=[out("int", "status")]),
    legacy("postsolve", "postSolve", lib="ZLVOpostsolve"),
    legacy("tuneprobsetfile", "tuneProbSetFile", "s|ii",
           [param("setfile"), param("ifmip", default=-1), param("sense", default=0)],
           lib="ZLVOtuneprobsetfile", guard=True),
    legacy("tunerwritemethod", "tunerWriteMethod", "s", [param("methodfile")],
           lib="ZLVOtunerwritemethod"),
    legacy("tunerreadmethod", "tunerReadMethod", "s", [param("methodfile")],
           lib="ZLVOtunerreadmethod"),

    # Files.
    file_method("readbasis", "readBasis", "ZLVOreadbasis"),
    file_method("readbinsol", "readBinSol", "ZLVOreadbinsol"),
    file_method("readslxsol", "readSlxSol", "ZLVOreadslxsol"),
    file_method("writebasis", "writeBasis", "ZLVOwritebasis", "|ss",
                [param("filename", default=""), FLAGS]),
    file_method("writebinsol", "writeBinSol", "ZLVOwritebinsol"),
    file_method("writeprtsol", "writePrtSol", "ZLVOwriteprtsol"),
    file_method("writesol", "writeSol", "ZLVOwritesol"),
    legacy("writeslxsol", "writeSlxSol", "s|s", [param("filename"), FLAGS],
           body="legacy_writeslxsol"),
    file_method("readdirs", "readDirs", "ZLVOreaddirs", "s", [param("filename")]),
    file_method("writedirs", "writeDirs", "ZLVOwritedirs", "s", [param("filename")]),
]
