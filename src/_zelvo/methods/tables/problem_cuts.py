"""Methods of zelvo.problem on cuts of the solver's cut pool, given as poolcut objects.

A cut list is any iterable of poolcut objects; where it is optional, leaving it out (or None)
means every cut the other criteria select, which differs from an empty list.
"""

TABLE = "problem_cuts"
TARGET = "problem"

# Cut types: all of them (interp -1 matches every type).
CUTTYPE = arg("cuttype", "int", default=0)
INTERP = arg("interp", "int", default=-1)

METHODS = [
    method("delCuts",
           "Delete cuts from the matrix of the current node: those of type cuttype (compared "
           "as interp says: -1 all, 1 as numbers, 2 any bit, 3 all bits) whose slack exceeds "
           "delta, or those of cutind; basis 1 keeps the basis valid.",
           lib="ZLVOdelcuts_witharraysizes",
           args=[arg("basis", "int"), CUTTYPE, INTERP, arg("delta", "double", default=-1e20),
                 arg("cutind", "cuts", default=None)]),
    method("delCPCuts", "Delete cuts from the cut pool: those of type cuttype, or of cutind.",
           lib="ZLVOdelcpcuts_witharraysizes", args=[CUTTYPE, INTERP,
                                                     arg("cutind", "cuts", default=None)]),
    method("loadCuts", "Load the pool cuts cutind (of type cuttype) into the matrix.",
           lib="ZLVOloadcuts_witharraysizes", args=[arg("cutind", "cuts"), CUTTYPE, INTERP],
           call=["cuttype", "interp", "cutind"]),
    method("getCutSlack", "The slack of the pool cut cutind at the current solution.",
           lib="ZLVOgetcutslack", args=[arg("cutind", "poolcut")],
           call=["cutind", out("double", "slack")]),
    method("getCutMap", "The row of each pool cut of cutind in the matrix (-1: not loaded).",
           body="zpy_problem_getCutMap", shape="kw", params=["cutind"], returns="list[int]"),
]
