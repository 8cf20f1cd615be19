"""Deprecated lower-case methods of zelvo.problem for infeasibility analysis (irreducible
infeasible subsystems), sensitivity ranges, solution checks, row presolve, infeasibility repair
and strong branching. The searches and repairs run with Ctrl-C guarded."""

TABLE = "legacy_analysis"
TARGET = "problem"

STATUS = out("int", "status")
# Solutions and preferences run over the problem as loaded.
ROWS, COLS = "ZLVO_ORIGINALROWS", "ZLVO_ORIGINALCOLS"
ROW_VALUES = inarray("double", ROWS, sized=True)
COL_VALUES = inarray("double", COLS, sized=True)
# Ranges of the rows (1) or columns (0) given: the body's selector.
SA_COLUMNS, SA_ROWS = ("int", "0"), ("int", "1")


def repair_params(*relax):
    """The preference lists, the relaxation limits `relax` (old, new keyword pairs) and the
    phase-2 settings of the weighted repairs."""
    return ([param("lepref", old="lrp_array"), param("gepref", old="grp_array"),
             param("lbpref", old="lbp_array"), param("ubpref", old="ubp_array")] +
            [param(name, old=old) for name, old in relax] +
            [param("phase2"), param("delta"), param("flags", old="optflags")])


METHODS = [
    # Irreducible infeasible subsystems.
    legacy("iisnext", "nextIIS", lib="ZLVOiisnext", call=[STATUS], guard=True),
    legacy("iisall", "IISAll", lib="ZLVOiisall", guard=True),
    legacy("iisclear", "clearIIS", lib="ZLVOiisclear"),
    legacy("iisfirst", "firstIIS", "i", [param("mode", old="iismode")], lib="ZLVOiisfirst",
           call=["mode", STATUS], guard=True),
    legacy("iisisolations", "IISIsolations", "i", [param("iis", old="num")],
           lib="ZLVOiisisolations"),
    legacy("iisstatus", "IISStatus", "OOOO",
           [param("nrows", old="rowsizes"), param("ncols", old="colsizes"),
            param("suminfeas"), param("numinfeas")],
           body="legacy_iisstatus", returns="int | None"),
    legacy("iiswrite", "writeIIS", "isis",
           [param("iis", old="num"), param("filename", old="fn"),
            param("filetype", old="type"), param("flags", old="typeflags")],
           lib="ZLVOiiswrite"),
    legacy("getiisdata", "getIISData", "i|OOOOOOOO",
           [param("iis", old="num"), param("rowind", old="miisrow"),
            param("colind", old="miiscol"), param("contype", old="constrainttype"),
            param("bndtype", old="colbndtype"), param("duals"), param("djs", old="rdcs"),
            param("isolationrows"), param("isolationcols")],
           body="legacy_getiisdata"),

    # Sensitivity ranges.
    legacy("bndsa", "bndSA", "O|OOOO",
           [param("colind", old="mindex"), param("lblower"), param("lbupper"),
            param("ublower"), param("ubupper")],
           body="legacy_bndsa"),
    legacy("objsa", "objSA", "OOO",
           [param("colind", old="mindex"), param("lower"), param("upper")],
           required=["colind", "lower", "upper"], body="legacy_objrhssa", extra=[SA_COLUMNS]),
    legacy("rhssa", "rhsSA", "OOO",
           [param("rowind", old="mindex"), param("lower"), param("upper")],
           required=["rowind", "lower", "upper"], body="legacy_objrhssa", extra=[SA_ROWS]),
    legacy("estimaterowdualranges", "estimateRowDualRanges", "OiOO",
           [param("rowind", old="rowIndices"), param("iterlim", old="iterationLimit"),
            param("mindual", old="minDualActivity"), param("maxdual", old="maxDualActivity")],
           body="legacy_estimaterowdualranges"),
    legacy("basisstability", "basisStability", "iii",
           [param("type"), param("norm"), param("scaled", old="ifscaled")],
           lib="ZLVObasisstability", call=["type", "norm", "scaled", out("double", "value")]),

    # Checks of given solutions.
    legacy("calcreducedcosts", "calcReducedCosts", "OOO",
           [param("duals", array=ROW_VALUES), param("solution", array=COL_VALUES),
            param("djs", old="calculateddjs", out=outlist("double", COLS))],
           required=["duals", "djs"], lib="ZLVOcalcreducedcosts_witharraysizes"),
    legacy("calcslacks", "calcSlacks", "OO",
           [param("solution", array=COL_VALUES),
            param("slacks", old="calculatedslacks", out=outlist("double", ROWS))],
           required=["solution", "slacks"], lib="ZLVOcalcslacks_witharraysizes"),
    legacy("calcsolinfo", "calcSolInfo", "OOi",
           [param("solution", array=COL_VALUES), param("duals", old="dual", array=ROW_VALUES),
            param("property")],
           required=["solution", "duals"], lib="ZLVOcalcsolinfo_witharraysizes",
           call=["solution", "duals", "property", out("double", "value")]),

    # Row presolve, repairs and strong branching.
    legacy("presolverow", "presolveRow", "COOdiOO",
           [param("rowtype", old="qrtype"), param("origcolind", old="mcolso"),
            param("origrowcoef", old="dvalo"), param("origrhs", old="drhso"),
            param("maxcoefs", old="maxcoeffs"), param("colind", old="mcolsp"),
            param("rowcoef", old="dvalp")],
           required=["origcolind", "origrowcoef", "colind", "rowcoef"],
           body="legacy_presolverow", returns="tuple[float, int]"),
    legacy("repairinfeas", "repairInfeas", "CCCddddd",
           [param("penalty", old="pflags"), param("phase2", old="oflags"),
            param("flags", old="gflags"), param("lepref", old="lrp"),
            param("gepref", old="grp"), param("lbpref", old="lbp"),
            param("ubpref", old="ubp"), param("delta")],
           body="legacy_repairinfeas", returns="int"),
    legacy("repairweightedinfeas", "repairWeightedInfeas", "OOOOCds",
           repair_params(), body="legacy_repairweightedinfeas", returns="int"),
    legacy("repairweightedinfeasbounds", "repairWeightedInfeasBounds", "OOOOOOOOCds",
           repair_params(("lerelax", "lrb_array"), ("gerelax", "grb_array"),
                         ("lbrelax", "lbb_array"), ("ubrelax", "ubb_array")),
           body="legacy_repairweightedinfeasbounds", returns="int"),
    legacy("strongbranch", "strongBranch", "OOOiOO",
           [param("colind", old="mbndind"), param("bndtype", old="cbndtype"),
            param("bndval", old="dbndval"), param("iterlim", old="itrlimit"),
            param("objval", old="dsbobjval"), param("status", old="msbstatus")],
           body="legacy_strongbranch"),
]
