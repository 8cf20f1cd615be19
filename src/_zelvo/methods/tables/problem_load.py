"""Loaders of zelvo.problem: a whole problem from arrays in the solver's column-wise form.

Every argument is optional; the counts of rows, columns, quadratic terms, quadratic rows,
entities and sets come from the lengths of their arrays. After a successful load the
problem's variables, constraints and sets are made anew for the loaded problem (the old ones
count as deleted); after a failed one they stay as they were.
"""

TABLE = "problem_load"
TARGET = "problem"

OPT = None

HEAD_ARGS = [
    arg("probname", "string", default=""),
    arg("rowtype", "chars", default=OPT),
    arg("rhs", "doubles", default=OPT),
    arg("rng", "doubles", default=OPT),
    arg("objcoef", "doubles", default=OPT),
    arg("start", "longs", default=OPT),
    arg("collen", "ints", default=OPT),
    arg("rowind", "rows", default=OPT),
    arg("rowcoef", "doubles", default=OPT),
    arg("lb", "doubles", default=OPT),
    arg("ub", "doubles", default=OPT),
]
HEAD_CALL = ["probname", "ncols", "nrows", "rowtype", "rhs", "rng", "objcoef", "start", "collen",
             "rowind", "rowcoef", "lb", "ub"]
HEAD_GROUPS = [group("nrows", ["rowtype", "rhs", "rng"]),
               group("ncols", ["objcoef", "lb", "ub"])]

QOBJ_ARGS = [arg("objqcol1", "cols", default=OPT), arg("objqcol2", "cols", default=OPT),
             arg("objqcoef", "doubles", default=OPT)]
QOBJ_CALL = ["nobjq", "objqcol1", "objqcol2", "objqcoef"]
QOBJ_GROUPS = [group("nobjq", ["objqcol1", "objqcol2", "objqcoef"], ctype="int64_t")]

QROW_ARGS = [arg("qrowind", "rows", default=OPT), arg("nrowqcoefs", "longs", default=OPT),
             arg("rowqcol1", "cols", default=OPT), arg("rowqcol2", "cols", default=OPT),
             arg("rowqcoef", "doubles", default=OPT)]
QROW_CALL = ["nqrows", "qrowind", "nrowqcoefs", "rowqcol1", "rowqcol2", "rowqcoef"]
QROW_GROUPS = [group("nqrows", ["qrowind", "nrowqcoefs"])]

MIP_ARGS = [arg("coltype", "chars", default=OPT), arg("entind", "cols", default=OPT),
            arg("limit", "doubles", default=OPT), arg("settype", "chars", default=OPT),
            arg("setstart", "longs", default=OPT), arg("setind", "cols", default=OPT),
            arg("refval", "doubles", default=OPT)]
MIP_CALL = ["nentities", "nsets", "coltype", "entind", "limit", "settype", "setstart", "setind",
            "refval"]
MIP_GROUPS = [group("nentities", ["coltype", "entind", "limit"]), group("nsets", ["settype"])]

PARTS = {"head": (HEAD_ARGS, HEAD_CALL, HEAD_GROUPS),
         "qobj": (QOBJ_ARGS, QOBJ_CALL, QOBJ_GROUPS),
         "qrow": (QROW_ARGS, QROW_CALL, QROW_GROUPS),
         "mip": (MIP_ARGS, MIP_CALL, MIP_GROUPS)}


def loader(name, lib, parts, doc):
    args, call, groups = [], [], []
    for part in ["head"] + parts:
        a, c, g = PARTS[part]
        args += a
        call += c
        groups += g
    return method(name, doc, lib=lib, args=args, call=call, groups=groups,
                  after="problem_afterReload(p);")


METHODS = [
    loader("loadLP", "ZLVOloadlp64_witharraysizes", [],
           "Load a linear problem, replacing the problem held by the solver."),
    loader("loadQP", "ZLVOloadqp64_witharraysizes", ["qobj"],
           "Load a problem with a quadratic objective, replacing the problem held by the "
           "solver."),
    loader("loadMIP", "ZLVOloadmip64_witharraysizes", ["mip"],
           "Load a problem with MIP entities and special ordered sets, replacing the problem "
           "held by the solver."),
    loader("loadMIQP", "ZLVOloadmiqp64_witharraysizes", ["qobj", "mip"],
           "Load a problem with a quadratic objective and MIP entities, replacing the problem "
           "held by the solver."),
    loader("loadQCQP", "ZLVOloadqcqp64_witharraysizes", ["qobj", "qrow"],
           "Load a problem with a quadratic objective and quadratic constraints, replacing the "
           "problem held by the solver."),
    loader("loadMIQCQP", "ZLVOloadmiqcqp64_witharraysizes", ["qobj", "qrow", "mip"],
           "Load a problem with a quadratic objective, quadratic constraints and MIP entities, "
           "replacing the problem held by the solver."),
]
