"""Methods of zelvo.problem handing the solver vectors of numbers: solutions to load.

Vectors are any iterables of numbers, passed with their own lengths (the solver judges them);
an omitted vector is passed as none at all.
"""

TABLE = "problem_vectors"
TARGET = "problem"

METHODS = [
    method("loadLPSol",
           "Load an LP solution: any of the column values x, row slacks, duals and reduced "
           "costs djs. Returns 0 when loaded, 1 when not (the problem is presolved).",
           lib="ZLVOloadlpsol_witharraysizes",
           args=[arg("x", "dvec", default=None), arg("slack", "dvec", default=None),
                 arg("duals", "dvec", default=None), arg("djs", "dvec", default=None)],
           call=["x", "slack", "duals", "djs", out("int", "status")]),
    method("loadMipSol",
           "Offer the column values x as a MIP solution. Returns 0 when accepted, -1 when "
           "rejected.", lib="ZLVOloadmipsol_witharraysizes", args=[arg("x", "dvec")],
           call=["x", out("int", "status")]),
]
