"""The deprecated callback methods (addcb<kind>, setcb<kind>, removecb<kind>, copycallbacks)
and the module's deprecated message handlers, each kind raised by a real event of a real
solve."""

import sys
import warnings

import numpy as np
import pytest

import zelvo as zv
from zelvo.enums import SolStatus, SolveStatus
from test_callbacks import (KINDS, KNAP_W, OPTIMUM, _solve, _with, knapsack, lp, minlp,
                            multistart, qcqp)


def test_the_table_covers_every_deprecated_kind():
    # The deprecated kinds are rows of the one table of kinds in test_callbacks.py, each
    # raised there by its real event; two more are raised below.
    covered = {k[0] for k in KINDS if k[0][0].islower()} | {"setcbcoefevalerror",
                                                            "setcbdestroy"}
    names = {n for n in dir(zv.problem) if n.startswith(("addcb", "setcb", "removecb"))}
    assert {n for n in names if not n.startswith("removecb")} == covered
    assert len(covered) == 46
    solver_kinds = {n[5:] for n in covered if n.startswith("addcb")}
    assert {n for n in names if n.startswith("removecb")} == {"removecb" + w
                                                              for w in solver_kinds}


def _quiet(fn, *args, **kw):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", zv.DeprecationWarning)
        return fn(*args, **kw)


def test_coefevalerror_names_the_row():
    p = zv.problem()
    p.setOutputEnabled(False)
    x = p.addVariable(lb=-10, ub=10)
    p.addConstraint(zv.sqrt(x - 5) <= 3)
    p.setObjective(x)
    seen = []
    _quiet(p.setcbcoefevalerror, lambda view, data, row, col: seen.append((row, col)))
    with pytest.raises(zv.SolverError, match="row 0"):
        p.optimize()
    assert seen[0] == (0, -1000)


def test_destroy_runs_when_the_problem_goes():
    seen = []
    with qcqp() as p:
        _quiet(p.setcbdestroy, lambda view, data: seen.append(data), "gone")
        p.optimize()
        assert seen == []
    assert seen == ["gone"]


# ---- results steer the solve ---------------------------------------------------------------

@pytest.mark.parametrize("method, result, check", [
    ("addcboptnode", 1, "infeasible"),           # every node dropped
    ("addcbprenode", True, "infeasible"),
    ("addcbpreintsol", (1, None), "infeasible"),  # every candidate rejected
    ("addcboptnode", np.int32(0), "optimal"),
    ("addcboptnode", "x", "infeasible"),          # lenient: another object is -1, a drop
    ("addcbchgbranchobject", None, "optimal"),
    ("addcbcutlog", "x", "optimal"),              # lenient: -1 ends the cut rounds only
    ("addcbcutround", 1, "optimal"),
])
def test_results_steer_the_node_engine(method, result, check):
    p = knapsack()
    _quiet(getattr(p, method), lambda *a: result)
    p.optimize()
    if check == "infeasible":
        assert p.attributes.solstatus == SolStatus.INFEASIBLE
    else:
        assert p.attributes.objval == pytest.approx(OPTIMUM)


def test_returned_branching_object_is_branched_on():
    p = knapsack()
    shown = []

    def chg(view, data, obj):
        shown.append(obj.getBranches())
        return obj

    _quiet(p.addcbchgbranchobject, chg)
    p.optimize()
    assert shown and shown[0] == 2
    assert p.attributes.objval == pytest.approx(OPTIMUM)


@pytest.mark.parametrize("result", [2.5, "x", (1, 2, 3), None])
def test_gapnotify_wants_four_numbers(result):
    p = _with(knapsack(0), relgapnotify=10.0)
    _quiet(p.addcbgapnotify, lambda view, data: result)
    with pytest.raises(zv.InterfaceError, match="Problem in gapnotify callback: must return "
                       "tuple of four elements, each being a number or None"):
        p.optimize()


@pytest.mark.parametrize("method, model, how, result, text", [
    ("addcbcutround", knapsack, "optimize", 2.5,
     "Problem in cutround callback: must return an integer or None"),
    ("addcbpreintsol", knapsack, "optimize", 3,
     "Problem in preintsol callback: must return tuple of two elements"),
    ("addcbchgbranchobject", knapsack, "optimize", 5,
     "Problem in chgbranchobject callback: must return a branching object or None"),
    ("setcbitervar", qcqp, "optimize", None, "itervar callback did not return an integer"),
    ("setcbdrcol", qcqp, "optimize", "x", "drcol callback must return a number or None"),
    ("setcbmsjobstart", lambda: multistart(qcqp()), "nlpOptimize", 1.5,
     "msjobstart callback must return an integer or None"),
    # An integer beyond 64 bits is a failed call, not a truncated value.
    ("addcblplog", lambda: _with(lp(), lplogfreq=1), "lpOptimize", 2 ** 70, "too big|too large"),
    ("setcbiterstart", qcqp, "optimize", -(2 ** 80), "too big|too large"),
])
def test_refused_results_come_out_of_the_solve(method, model, how, result, text):
    p = model()
    _quiet(getattr(p, method), lambda view, data, *args: result)
    with pytest.raises((zv.InterfaceError, zv.SolverError, OverflowError), match=text):
        _solve(p, how)


def test_branching_object_already_stored_is_refused():
    p = knapsack()
    kept = []

    def optnode(view, data):
        if not kept:
            b = zv.branchobj(view)
            b.addBranches(2)
            b.addBounds(0, ["U"], [9], [0])
            b.addBounds(1, ["L"], [9], [1])
            assert b.store() == 0
            kept.append(b)

    _quiet(p.addcboptnode, optnode)
    _quiet(p.addcbchgbranchobject, lambda view, data, obj: kept[0] if kept else None)
    with pytest.raises(zv.InterfaceError, match="the returned branching object was already "
                       "freed"):
        p.optimize()


@pytest.mark.parametrize("method, model, how", [
    ("addcblplog", lambda: _with(lp(), lplogfreq=1), "lpOptimize"),
    ("addcboptnode", knapsack, "optimize"),
    ("addcbmipthread", knapsack, "optimize"),
    ("setcbiterend", qcqp, "optimize"),
    ("setcbslpnode", minlp, "optimize"),
])
def test_exception_comes_out_of_the_solve_as_the_same_object(method, model, how):
    p = model()
    err = ValueError(method)

    def cb(view, data, *args):
        raise err

    _quiet(getattr(p, method), cb)
    with pytest.raises(ValueError) as e:
        _solve(p, how)
    assert e.value is err


def test_mipthread_gets_a_full_view_of_the_worker():
    p = knapsack()
    seen = []

    def cb(view, data, thread):
        seen.append((thread is not view, thread.attributes.cols))

    _quiet(p.addcbmipthread, cb)
    p.optimize()
    assert seen and seen[0] == (True, len(KNAP_W))


# ---- registration and removal --------------------------------------------------------------

def test_registrations_on_a_problem_under_solve_are_refused_as_busy():
    # From the problem's own callback, during an SLP branch and bound: every deprecated
    # registration, and the withdrawal of one made before the solve, is refused with the busy
    # error naming its library function (as the current methods are), and none takes effect.
    p = minlp()
    names = sorted(n for n in dir(zv.problem) if n.startswith(("addcb", "setcb")))
    seen = {}

    def registered(*a):
        return None

    def node(view, data, *args):
        if seen:
            return None
        for n in names:
            with pytest.raises(zv.InterfaceError,
                               match="currently being used by the optimizer") as e:
                _quiet(getattr(p, n), lambda *a: None, None)
            lib = ("ZSLP" + n) if n.startswith("setcb") else "ZLVO" + n
            seen[n] = lib in str(e.value)
        with pytest.raises(zv.InterfaceError,
                           match="Function ZLVOremovecbintsol was called on an object that is "
                                 "currently being used by the optimizer"):
            _quiet(p.removecbintsol)
        seen["removecbintsol"] = True
        return None

    _quiet(p.addcbintsol, registered, None)
    _quiet(p.setcbslpnode, node, None)
    p.optimize()
    assert len(seen) == 47 and all(seen.values())
    # The intsol registration stayed (withdrawing it by its function finds it) and nothing
    # else was registered.
    _quiet(p.removecbintsol, registered)
    with pytest.raises(zv.InterfaceError, match="Cannot remove callback from an empty set"):
        _quiet(p.removecboptnode, registered)
    assert p.attributes.objval == pytest.approx(0.4 ** 2 + 0.4 ** 2)


def test_removal_withdraws_exactly_the_matching_registrations():
    p = _with(lp(), lplogfreq=1)
    calls = []
    f = lambda view, data: calls.append(("f", data))  # noqa: E731
    g = lambda view, data: calls.append(("g", data))  # noqa: E731
    d1, d2 = ["one"], ["two"]
    _quiet(p.addcblplog, f, d1)
    _quiet(p.addcblplog, f, d2)
    _quiet(p.addcblplog, g, d1, 5)
    # An equal but distinct data object matches nothing.
    with pytest.raises(zv.InterfaceError, match="Callback not found"):
        _quiet(p.removecblplog, None, ["one"])
    _quiet(p.removecblplog, None, d1)        # f/d1 and g/d1 go
    p.lpOptimize()
    assert {c for c, _ in calls} == {"f"} and all(d is d2 for _, d in calls)
    _quiet(p.removecblplog, f)
    with pytest.raises(zv.InterfaceError, match="Cannot remove callback from an empty set"):
        _quiet(p.removecblplog, f)
    _quiet(p.removecblplog)                  # nothing left: still fine
    calls.clear()
    p.lpOptimize()
    assert calls == []


def test_priorities_order_the_calls_and_copies_keep_them():
    p = _with(lp(), lplogfreq=1)
    order = []
    _quiet(p.addcblplog, lambda v, d: order.append(d), "low", 1)
    _quiet(p.addcblplog, lambda v, d: order.append(d), "high", 9)
    q = _with(lp(), lplogfreq=1)
    _quiet(q.copycallbacks, p)
    q.lpOptimize()
    assert order[:2] == ["high", "low"]
    # The copy's removal leaves the source's registrations in place.
    _quiet(q.removecblplog)
    order.clear()
    p.lpOptimize()
    assert order[:2] == ["high", "low"]


def test_copying_a_problem_onto_itself_doubles_its_callbacks():
    p = _with(lp(), lplogfreq=1)
    calls = []
    _quiet(p.addcblplog, lambda v, d: calls.append(d), "a")
    _quiet(p.setcbiterstart, lambda v, d: 0)
    _quiet(p.copycallbacks, p)
    p.lpOptimize()
    n = p.attributes.simplexiter
    assert calls.count("a") % 2 == 0 and calls.count("a") >= 2
    _quiet(p.removecblplog)
    calls.clear()
    p.lpOptimize()
    assert calls == [] and n >= 0


@pytest.mark.parametrize("call, text", [
    (lambda p: p.addcblplog(42), "Cannot add callback"),
    (lambda p: p.addcblplog(), "Cannot add callback"),
    (lambda p: p.addcblplog(print, None, 2 ** 31), "Cannot add callback"),
    (lambda p: p.addcblplog(print, None, 1.5), "Cannot add callback"),
    (lambda p: p.removecblplog(42), "Cannot remove callback"),
    (lambda p: p.removecblplog(print), "Cannot remove callback from an empty set"),
    (lambda p: p.copycallbacks(5), "copycallbacks\\(\\) must be called with the source "
                                   "problem as argument"),
    (lambda p: p.copycallbacks(), "copycallbacks\\(\\) must be called with the source "
                                  "problem as argument"),
])
def test_refusals(call, text):
    p = lp()
    with pytest.raises(zv.InterfaceError, match=text):
        _quiet(call, p)
    # Nothing was registered.
    _quiet(p.removecblplog)


WARNINGS = [("addcb" + w, f"use problem.add{s}Callback instead.")
            for w, s in [("lplog", "Lplog"), ("chgbranchobject", "ChangeBranchObject"),
                         ("destroymt", "MipThreadDestroy")]] + [
    ("removecbnodelpsolved", "use problem.removeNodeLPSolvedCallback instead."),
    ("setcbcoefevalerror", "use problem.addNlpCoefEvalErrorCallback instead."),
    ("setcbintsol", "use problem.addSlpIntSolCallback instead."),
    ("setcbpreupdatelinearization", "use problem.addSlpPreUpdateLinearizationCallback instead."),
    ("copycallbacks", "will be removed in a future release."),
] + [("setcb" + w, "will be removed in a future release.")
     for w in ("destroy", "message", "optnode", "prenode", "slpend", "slpnode", "slpstart")]


@pytest.mark.parametrize("name, text", WARNINGS)
def test_deprecation_warnings(name, text):
    p = qcqp()
    with pytest.warns(zv.DeprecationWarning) as rec:
        try:
            getattr(p, name)(p if name == "copycallbacks" else (lambda *a: None))
        except zv.InterfaceError:
            pass
    assert str(rec[0].message) == f"Deprecated in Zelvo 9.8: {text}"
    # Turned into an error, the warning stops the method before it registers anything.
    with warnings.catch_warnings():
        warnings.simplefilter("error", zv.DeprecationWarning)
        with pytest.raises(zv.DeprecationWarning):
            getattr(p, name)(p if name == "copycallbacks" else (lambda *a: None))
    # Released while it is alive: a destroy callback still has its problem to stand for.
    p.__exit__(None, None, None)


# ---- module message handlers ---------------------------------------------------------------

def test_message_handlers_receive_their_arguments_and_are_withdrawn():
    got = []

    def handler(obj, data, thread, msg, length, msgtype):
        got.append((obj, data, thread, msg, length, msgtype))

    data = object()
    with pytest.warns(zv.DeprecationWarning, match="Deprecated in Zelvo 9.9: will be removed "
                      "in a future release"):
        zv.addcbmsghandler(handler, data, 0)
    try:
        p = _with(lp(), outputdetail=1)
        p.setOutputEnabled(True)
        p.lpOptimize()
        assert got
        obj, d, thread, msg, length, msgtype = got[0]
        assert type(obj).__name__ == "zlvoobject" and type(thread).__name__ == "generic"
        assert d is data
        assert isinstance(msg, str) and isinstance(length, int) and isinstance(msgtype, int)
    finally:
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            zv.removecbmsghandler(handler, None)     # no warning
    got.clear()
    p.lpOptimize()
    assert got == []


def test_a_raising_handler_does_not_silence_later_messages(monkeypatch):
    calls, unraisable = [], []

    def handler(*args):
        calls.append(args[3])
        raise RuntimeError("handler fails")

    monkeypatch.setattr(sys, "unraisablehook", lambda u: unraisable.append(u.exc_value))
    _quiet(zv.addcbmsghandler, handler, None, 0)
    try:
        p = _with(lp(), outputdetail=1)
        p.setOutputEnabled(True)
        p.lpOptimize()
    finally:
        zv.removecbmsghandler(None, None)
    # Every message reached the handler, each failure was reported, and the solve ran on.
    assert len(calls) > 1 and len(unraisable) == len(calls)
    assert p.attributes.solvestatus == SolveStatus.COMPLETED


@pytest.mark.parametrize("call, text", [
    (lambda: zv.addcbmsghandler(print, None), "Incorrect arguments in addcbmsghandler. Must "
                                              "provide correct list of three arguments"),
    (lambda: zv.addcbmsghandler(print, None, 2 ** 40), "Incorrect arguments in addcbmsghandler"),
    (lambda: zv.removecbmsghandler(print), "Incorrect arguments in removecbmsghandler. Must "
                                           "provide correct list of two arguments"),
    (lambda: zv.removecbmsghandler(print, None), "Cannot remove callback from an empty set"),
])
def test_message_handler_refusals(call, text):
    zv.removecbmsghandler(None, None)
    with pytest.raises(zv.InterfaceError, match=text):
        _quiet(call)


def test_message_handler_not_found():
    _quiet(zv.addcbmsghandler, print, None, 0)
    try:
        with pytest.raises(zv.InterfaceError, match="Callback not found"):
            zv.removecbmsghandler(len, None)
    finally:
        zv.removecbmsghandler(print, None)
    zv.removecbmsghandler(None, None)
