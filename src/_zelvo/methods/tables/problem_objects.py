"""Methods of zelvo.problem that add and delete sets and indicators, delete variables and
constraints, copy the problem and read and write it (deprecated forms).

Rows as in problem.py: each names its hand-written body under src/_zelvo/problem/.
"""

TABLE = "problem_objects"
TARGET = "problem"

# An index, object, name or container of them (the body reads it), or a range first..last
# (-1: not given).
DEL_ARGS = [arg("index", "object", default=None), arg("first", "cint", default=-1),
            arg("last", "cint", default=-1)]
DEL_DOC = ("Delete {what} given by index, object, name or a container of them, or the range "
           "first..last; the {what} behind them take the freed indices.")


def deletion(name, what, kind):
    return method(name, DEL_DOC.format(what=what), body="problem_delObjects", args=DEL_ARGS,
                  returns="None", extra=[("int", str(kind))])


METHODS = [
    method("addSOS",
           "Add a special ordered set of type 1 or 2 over the variables (or column indices) in "
           "indices, with one weight per member; returns the new set.",
           body="problem_addSOS", shape="kw", params=["indices", "weights", opt("type", "1"),
                                                      opt("name")],
           returns="sos"),
    method("addIndicator",
           "Make constraints indicator constraints: each pair (condition, constraint) holds the "
           "constraint only while the condition, a binary variable or var == 0 / var == 1, "
           "holds; constraints not yet in the problem are added.",
           body="problem_addIndicator", shape="varargs", params=[star("indicators")],
           returns="None"),
    deletion("delVariable", "variables", 0),
    deletion("delConstraint", "constraints", 1),
    deletion("delSOS", "sets", 2),
    method("copy", "A new problem with a copy of this problem's model, controls and objects.",
           body="problem_copy", shape="noargs", returns="problem"),
    method("read", "Read a problem file, replacing the model and its objects.",
           body="problem_read", shape="kw", params=["filename", opt("options", "''"),
                                                    opt("unlinked")],
           returns="None",
           deprecate=deprecated(9, 8, "use problem.readProb instead", linked_only=True)),
    method("write", "Write the problem to a file (MPS, or LP with flag 'l').",
           body="problem_write", shape="kw", params=["filename",
                                                     opt("flags", "''")], returns="None",
           deprecate=deprecated(9, 8, "use problem.writeProb instead", linked_only=True)),
]
