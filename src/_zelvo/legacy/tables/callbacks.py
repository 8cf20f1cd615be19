"""Deprecated callback methods of zelvo.problem: addcb<kind> and removecb<kind> for the
deprecated solver kinds, setcb<kind> for the nonlinear-layer kinds (registered on the
nonlinear handle, kept until the problem goes), and copycallbacks.

The rows come from the callback-kind table (callbacks/kinds.py, LEGACY_KINDS): each method
hands its kind to one body (legacy/callbacks.cpp).
"""

import os
import runpy

TABLE = "legacy_callbacks"
TARGET = "problem"

_KINDS = runpy.run_path(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                     "callbacks", "kinds.py"))["LEGACY_KINDS"]

# Every argument is looked at by the body, so that a missing or wrong one gives the
# methods' own texts; the same texts replace the parser's refusal (too many arguments, an
# unknown keyword).
_ADD = [param("callback"), param("data"), param("priority")]
_REMOVE = [param("callback"), param("data")]

METHODS = []
for _k in _KINDS:
    _use = f"add{_k['use']}Callback" if _k["use"] else None
    METHODS.append(legacy(_k["method"], _use, "|OOO", _ADD, body="legacy_addcb",
                          argerror="Cannot add callback", extra=[("int", str(_k["value"]))]))
for _k in _KINDS:
    if _k["layer"] == "solver":
        METHODS.append(legacy("removecb" + _k["lib"], f"remove{_k['use']}Callback", "|OO",
                              _REMOVE, body="legacy_removecb", argerror="Cannot remove callback",
                              extra=[("int", str(_k["value"]))]))
METHODS.append(legacy("copycallbacks", None, "|O", [param("src")],
                      body="legacy_copycallbacks",
                      argerror="copycallbacks() must be called with the source problem as "
                               "argument"))
