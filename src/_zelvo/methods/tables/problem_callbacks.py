"""Callback registration methods of zelvo.problem: add<Kind>Callback and
remove<Kind>Callback for every kind of the callbacks' kinds table (callbacks/kinds.py).
"""

import os
import runpy

TABLE = "problem_callbacks"
TARGET = "problem"

_KINDS = runpy.run_path(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                     "callbacks", "kinds.py"))["KINDS"]

METHODS = []
for _k in _KINDS:
    METHODS.append(method(f"add{_k['stem']}Callback", _k["doc"],
                          body="problem_addCallback",
                          args=[arg("callback", "callable"), arg("data", "object", default=None),
                                arg("priority", "strictint", default=0)], returns="None",
                          extra=[("int", str(_k["value"]))]))
    METHODS.append(method(f"remove{_k['stem']}Callback", f"Remove {_k['stem']} callbacks",
                          body="problem_removeCallback",
                          args=[arg("callback", "object", default=None),
                                arg("data", "object", default=None)], returns="None",
                          extra=[("int", str(_k["value"]))]))

# Strong branching with a function called after each candidate's LP (self is its view).
METHODS.append(method("strongBranchCB",
                      "Strong-branch candidate bound changes, calling callback(problem, data, "
                      "branch) after each candidate's LP; returns (objval, status) lists.",
                      body="problem_strongBranchCB",
                      args=[arg("colind", "colvec"), arg("bndtype", "cvec"),
                            arg("bndval", "dvec"), arg("iterlim", "int"),
                            arg("callback", "object"), arg("data", "object")],
                      returns="tuple[list[float], list[int]]"))

# Restart of the node engine's search, asked for from inside a node callback (self is its view).
METHODS.append(method("triggerRestart",
                      "Ask the running search to restart from its root (inside a node callback); "
                      "0 when accepted, 1 when denied.",
                      lib="ZLVOtriggerrestart", call=[out("int", "status")]))
