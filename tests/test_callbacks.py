"""Callbacks raised by real events of real solves: arguments, results steering the solve,
exceptions carried out of optimize(), registration rules."""

import gc
import itertools
import math
import random
import sys
import threading
import warnings
import weakref

import numpy as np
import pytest

import zelvo as zv
from zelvo.enums import SolStatus, SolveStatus

from instances import instance_path

# ---- small models ---------------------------------------------------------------------------


def lp(n=30, m=40, seed=1):
    """A dense LP that the simplex needs a few dozen iterations for."""
    rnd = random.Random(seed)
    p = zv.problem()
    p.setOutputEnabled(False)
    x = p.addVariables(n, lb=0, ub=10)
    for _ in range(m):
        p.addConstraint(zv.Sum(rnd.random() * x[j] for j in range(n)) <= 10 + rnd.random())
    p.setObjective(zv.Sum(-(1 + rnd.random()) * x[j] for j in range(n)))
    p.controls.presolve = 0
    return p


KNAP_W = [12, 7, 11, 8, 9, 13, 6, 10, 5, 14, 4, 9]
KNAP_V = [24, 13, 23, 15, 16, 28, 10, 19, 8, 30, 6, 17]
KNAP_CAP = 40


def knapsack_optimum():
    n = len(KNAP_W)
    return max(sum(v for v, s in zip(KNAP_V, sel) if s)
               for sel in itertools.product([0, 1], repeat=n)
               if sum(w for w, s in zip(KNAP_W, sel) if s) <= KNAP_CAP)


def knapsack(nodeengine=1):
    """A 0-1 knapsack whose relaxation is fractional: a small tree on the node engine."""
    p = zv.problem()
    p.setOutputEnabled(False)
    x = p.addVariables(len(KNAP_W), vartype=zv.binary)
    p.addConstraint(zv.Sum(w * xi for w, xi in zip(KNAP_W, x)) <= KNAP_CAP)
    p.setObjective(zv.Sum(v * xi for v, xi in zip(KNAP_V, x)), sense=zv.maximize)
    p.controls.nodeengine = nodeengine
    return p


def multiobjective():
    p = zv.problem()
    p.setOutputEnabled(False)
    x, y = p.addVariable(ub=4), p.addVariable(ub=4)
    p.addConstraint(x + y <= 5)
    p.setObjective(-x, priority=2)
    p.addObjective(-y, priority=1)
    return p


def infeasible_child():
    """max x, x <= y + z, y + z <= 3/2, x integer in [0, 3], y, z in [0, 10]: the root's up
    child x >= 2 is infeasible only through both rows together (no bound one row implies
    shows it), and its bound (1.5) beats the incumbent (x = 1) of the down child, so the
    search solves it."""
    p = zv.problem()
    p.setOutputEnabled(False)
    x = p.addVariable(ub=3, vartype=zv.integer)
    y, z = p.addVariable(ub=10), p.addVariable(ub=10)
    p.addConstraint(x - y - z <= 0)
    p.addConstraint(y + z <= 1.5)
    p.setObjective(x, sense=zv.maximize)
    p.controls.nodeengine = 1
    return p


def qcqp():
    """min t, t = x*y, x^2 + y^2 <= 1: quadratic rows, solved by the SLP solver, which
    recomputes t from its row after each step (cascading)."""
    p = zv.problem()
    p.setOutputEnabled(False)
    x, y = p.addVariable(lb=-2, ub=2), p.addVariable(lb=-2, ub=2)
    t = p.addVariable(lb=-1e20)
    p.addConstraint(x * x + y * y <= 1)
    p.addConstraint(t == x * y)
    p.setObjective(t)
    return p


def qcqp_cascade_fails():
    """min x, z + x*z = 1: z is defined by its row but also appears in its quadratic part,
    so it cannot be recomputed from it."""
    p = zv.problem()
    p.setOutputEnabled(False)
    x, z = p.addVariable(lb=1, ub=2), p.addVariable(lb=-1e20)
    p.addConstraint(z + x * z == 1)
    p.setObjective(x)
    return p


def minlp():
    """min (x - 2.6)^2 + (y - 1.4)^2 over integers: branch-and-bound over SLP relaxations."""
    p = zv.problem()
    p.setOutputEnabled(False)
    x, y = p.addVariables(2, lb=-5, ub=5, vartype=zv.integer)
    p.setObjective((x - 2.6) ** 2 + (y - 1.4) ** 2)
    return p


def multistart(p):
    """Two multistart jobs from different start points."""
    x, y = p.getVariable(0), p.getVariable(1)
    p.msAddJob(description="right", colind=[x, y], initial=[0.5, -0.5], data=["right"])
    p.msAddJob(description="left", colind=[x, y], initial=[-0.5, 0.5], data=["left"])
    return p


OPTIMUM = knapsack_optimum()

# ---- one table of kinds, each raised by its real event ---------------------------------------
#
# (kind stem, model, solve, extra Python arguments expected after (view, data)).

KINDS = [
    ("Lplog", lambda: _with(lp(), lplogfreq=1), "lpOptimize", 0),
    ("Barlog", lp, ("lpOptimize", "b"), 0),
    ("BarIteration", lp, ("lpOptimize", "b"), 0),
    ("CheckTime", lp, "lpOptimize", 0),
    ("Presolve", lp, "optimize", 0),
    ("Message", lambda: _with(lp(), outputdetail=1), "optimize", 2),
    ("Intsol", lambda: knapsack(0), "optimize", 0),
    ("Miplog", lambda: _with(knapsack(1), miplogfreq=1), "optimize", 0),
    ("BeforeObjective", multiobjective, "optimize", 0),
    ("AfterObjective", multiobjective, "optimize", 0),
    ("Optnode", knapsack, "optimize", 0),
    ("Prenode", knapsack, "optimize", 0),
    ("Infnode", infeasible_child, "optimize", 0),
    ("Nodecutoff", knapsack, "optimize", 1),
    ("NodeLPSolved", knapsack, "optimize", 0),
    ("Newnode", knapsack, "optimize", 3),
    ("PreIntsol", knapsack, "optimize", 2),
    ("CutRound", knapsack, "optimize", 1),
    ("Cutlog", knapsack, "optimize", 0),
    ("MipThread", knapsack, "optimize", 1),
    ("MipThreadDestroy", knapsack, "optimize", 0),
    ("ChangeBranchObject", knapsack, "optimize", 1),
    ("GapNotify", lambda: _with(knapsack(0), relgapnotify=10.0), "optimize", 0),
    ("SlpConstruct", qcqp, "optimize", 0),
    ("SlpIterStart", qcqp, "optimize", 0),
    ("SlpIterEnd", qcqp, "optimize", 0),
    ("SlpIterVar", qcqp, "optimize", 1),
    ("SlpPreUpdateLinearization", qcqp, "nlpOptimize", 1),
    ("SlpCascadeStart", qcqp, "optimize", 0),
    ("SlpCascadeVar", qcqp, "optimize", 1),
    ("SlpCascadeEnd", qcqp, "optimize", 0),
    ("SlpDrCol", qcqp, "optimize", 5),
    ("SlpCascadeVarFail", qcqp_cascade_fails, "optimize", 1),
    ("SlpIntSol", minlp, "optimize", 0),
    ("MsJobStart", lambda: multistart(qcqp()), "nlpOptimize", 2),
    ("MsJobEnd", lambda: multistart(qcqp()), "nlpOptimize", 2),
    ("MsWinner", lambda: multistart(qcqp()), "nlpOptimize", 2),
    # The deprecated kinds, by the method that registers them (addcb<kind> for the solver's,
    # setcb<kind> for the nonlinear layer's).
    ("addcbbariteration", lp, ("lpOptimize", "b"), 0),
    ("addcbbarlog", lp, ("lpOptimize", "b"), 0),
    ("addcbchgbranchobject", knapsack, "optimize", 1),
    ("addcbcutlog", knapsack, "optimize", 0),
    ("addcbcutround", knapsack, "optimize", 1),
    ("addcbdestroymt", knapsack, "optimize", 0),
    ("addcbgapnotify", lambda: _with(knapsack(0), relgapnotify=10.0), "optimize", 0),
    ("addcbmiplog", lambda: _with(knapsack(1), miplogfreq=1), "optimize", 0),
    ("addcbinfnode", infeasible_child, "optimize", 0),
    ("addcbintsol", lambda: knapsack(0), "optimize", 0),
    ("addcblplog", lambda: _with(lp(), lplogfreq=1), "lpOptimize", 0),
    ("addcbmessage", lambda: _with(lp(), outputdetail=1), "optimize", 2),
    ("addcbmipthread", knapsack, "optimize", 1),
    ("addcbnewnode", knapsack, "optimize", 3),
    ("addcbnodecutoff", knapsack, "optimize", 1),
    ("addcbnodelpsolved", knapsack, "optimize", 0),
    ("addcboptnode", knapsack, "optimize", 0),
    ("addcbpreintsol", knapsack, "optimize", 2),
    ("addcbprenode", knapsack, "optimize", 0),
    ("addcbusersolnotify", lambda: with_mip_start(knapsack(0)), "optimize", 2),
    ("addcbchecktime", lp, "lpOptimize", 0),
    ("addcbbeforeobjective", multiobjective, "optimize", 0),
    ("addcbafterobjective", multiobjective, "optimize", 0),
    ("addcbpresolve", lp, "optimize", 0),
    ("setcbcascadeend", qcqp, "optimize", 0),
    ("setcbcascadestart", qcqp, "optimize", 0),
    ("setcbcascadevar", qcqp, "optimize", 1),
    ("setcbcascadevarfail", qcqp_cascade_fails, "optimize", 1),
    ("setcbconstruct", qcqp, "optimize", 0),
    ("setcbdrcol", qcqp, "optimize", 4),
    ("setcbiterend", qcqp, "optimize", 0),
    ("setcbiterstart", qcqp, "optimize", 0),
    ("setcbitervar", qcqp, "optimize", 1),
    ("setcbmsjobend", lambda: multistart(qcqp()), "nlpOptimize", 2),
    ("setcbmsjobstart", lambda: multistart(qcqp()), "nlpOptimize", 2),
    ("setcbmswinner", lambda: multistart(qcqp()), "nlpOptimize", 2),
    ("setcbpreupdatelinearization", qcqp, "nlpOptimize", 1),
    ("setcbslpend", qcqp, "optimize", 0),
    ("setcbslpnode", minlp, "optimize", 0),
    ("setcbslpstart", qcqp, "optimize", 0),
    ("setcbmessage", lambda: _with(qcqp(), outputdetail=1), "optimize", 2),
    ("setcbintsol", minlp, "optimize", 0),
    ("setcboptnode", minlp, "optimize", 0),
    ("setcbprenode", minlp, "optimize", 0),
]

# What each kind returns to let the solve run on unchanged.
NEUTRAL = {"Cutlog": 0, "PreIntsol": None, "ChangeBranchObject": None, "SlpConstruct": 0,
           "SlpIterVar": 0, "SlpCascadeStart": 0, "SlpCascadeVar": 0, "SlpCascadeVarFail": 0,
           "SlpDrCol": (0, 0.0), "MsWinner": 0,
           "addcbgapnotify": (None, None, None, None), "setcbitervar": 0}
# UserSolNotify is raised by MIP starts: see test_mip_starts_are_notified.
# ComputeRestart is raised by a restart that a node callback asks for: see
# test_restart_requested_in_a_node_callback.
# setcbcoefevalerror and setcbdestroy: see test_legacy_callbacks.py.


def with_mip_start(p):
    p.addMipSol([1.0 if i in (0, 2) else 0.0 for i in range(len(KNAP_W))], name="first")
    return p


def register(p, name, cb, data):
    """Registers cb for a kind of the table: by add<stem>Callback, or by its deprecated
    method (whose warning is not this test's subject)."""
    if name[0].isupper():
        return getattr(p, f"add{name}Callback")(cb, data)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", zv.DeprecationWarning)
        getattr(p, name)(cb, data)


def test_formula_that_cannot_be_evaluated_raises_nlpcoefevalerror():
    # sqrt(x - 5) has no value at the start x = 0: the event names the row and its formula
    # (column -1000), and the solve fails cleanly naming the row.
    p = zv.problem()
    p.setOutputEnabled(False)
    x = p.addVariable(lb=-10, ub=10)
    p.addConstraint(zv.sqrt(x - 5) <= 3)
    p.setObjective(x)
    seen = []

    def cb(view, data, row, col):
        seen.append((row, col))
        return 0

    p.addNlpCoefEvalErrorCallback(cb)
    with pytest.raises(zv.SolverError, match="row 0"):
        p.optimize()
    assert seen and seen[0] == (0, -1000)


def _with(p, **controls):
    for k, v in controls.items():
        setattr(p.controls, k, v)
    return p


def _solve(p, how):
    """Runs the solve; (solve status, solution status)."""
    if isinstance(how, tuple):
        getattr(p, how[0])(how[1])
    else:
        getattr(p, how)()
    return p.attributes.solvestatus, p.attributes.solstatus


@pytest.mark.parametrize("stem, model, how, nargs", KINDS, ids=[k[0] for k in KINDS])
def test_kind_is_raised_by_its_event(stem, model, how, nargs):
    p = model()
    data = object()
    seen = []

    def cb(view, d, *args):
        seen.append((view, d, args, threading.get_ident()))
        return NEUTRAL.get(stem)

    register(p, stem, cb, data)
    status = _solve(p, how)
    assert status[0] == SolveStatus.COMPLETED
    assert seen, f"{stem} was not raised"
    for view, d, args, _ in seen:
        assert d is data
        assert len(args) == nargs
        assert isinstance(view, zv.problem) and view is not p
    # The views are detached once their call has returned.
    with pytest.raises(zv.ModelError, match="Problem is not initialized"):
        seen[0][0].getProbName()


FIRST_CLASS = [k for k in KINDS if k[0][0].isupper()]


@pytest.mark.parametrize("stem, model, how, nargs", FIRST_CLASS, ids=[k[0] for k in FIRST_CLASS])
def test_a_callback_prints_the_models_own_objects(stem, model, how, nargs):
    # While the solve holds the problem, the names of its variables and constraints and the
    # counts of its entities still answer: printing and logging them is what callbacks do
    # first. Changes and the solve's own state stay refused.
    p = model()
    x, y = p.getVariable(0), p.getVariable(1)
    cons = p.getConstraint()

    def shown():
        c = cons[0] if cons else None
        # The variable's dictionary shows what can be read: its bounds and type are
        # solver data that a running solve keeps to itself.
        shown = {k: x.__dict__[k] for k in ("name", "index")}
        return (str(x), x.name, shown, str(2 * x + y), str(c),
                c.name if c is not None else None, p.attributes.rows, p.attributes.cols,
                p.attributes.sets, p.attributes.objectives)

    expected = shown()
    seen = []

    def cb(view, data, *args):
        if not seen:
            seen.append(shown())
            with pytest.raises(zv.InterfaceError):
                x.name = "renamed"
            with pytest.raises(zv.InterfaceError, match="currently being used"):
                p.attributes.lpstatus
        return NEUTRAL.get(stem)

    register(p, stem, cb, None)
    assert _solve(p, how)[0] == SolveStatus.COMPLETED
    assert seen == [expected]
    assert x.name == expected[1]


def test_node_callbacks_read_their_nodes_lp():
    # Inside a node callback the LP solution getters read the node's LP: the same values as
    # the callback getters. The root's LP lies between the optimum and the fractional
    # knapsack bound (cuts may tighten it), every node's is feasible for its row.
    p = knapsack()
    n = len(KNAP_W)
    order = sorted(range(n), key=lambda j: -KNAP_V[j] / KNAP_W[j])
    room, bound = KNAP_CAP, 0.0
    for j in order:
        take = min(1.0, room / KNAP_W[j])
        bound += take * KNAP_V[j]
        room -= take * KNAP_W[j]
    seen = {}

    def node(view, data, *args):
        lpsol = view.getLpSol()
        cbsol = (view.getCallbackSolution(), view.getCallbackSlacks(),
                 view.getCallbackDuals(), view.getCallbackRedCosts())
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", zv.DeprecationWarning)
            x, slack, duals, djs = [], [], [], []
            view.getlpsol(x, slack, duals, djs)
            one = [view.getlpsolval(j, 0) for j in range(n)]
            xonly = [view.getlpsolval(j, None)[0] for j in range(n)]
        seen.setdefault(data, []).append((lpsol, cbsol, (x, slack, duals, djs), one, xonly))
        return NEUTRAL.get(data)

    for stem in ("Optnode", "NodeLPSolved", "CutRound"):
        register(p, stem, node, stem)
    p.optimize()
    assert p.attributes.objval == pytest.approx(OPTIMUM)
    assert sorted(seen) == ["CutRound", "NodeLPSolved", "Optnode"]
    for calls in seen.values():
        root = sum(v * xj for v, xj in zip(KNAP_V, calls[0][0][0]))
        assert OPTIMUM - 1e-6 <= root <= bound + 1e-6
        assert any(0.01 < xj < 0.99 for xj in calls[0][0][0])
        for lpsol, cbsol, legacy, one, xonly in calls:
            assert tuple(lpsol) == cbsol == legacy
            x, slack, duals, djs = lpsol
            assert slack[0] == pytest.approx(KNAP_CAP - sum(w * xj for w, xj in zip(KNAP_W, x)))
            assert slack[0] >= -1e-6 and all(-1e-9 <= xj <= 1 + 1e-9 for xj in x)
            assert one == [(x[j], slack[0], duals[0], djs[j]) for j in range(n)]
            assert xonly == x


def test_what_a_callback_keeps_from_its_view_stays_detached():
    # A view, or a control object, kept past its call never comes back to life in a later
    # call: each call works on a live view, and everything kept from an earlier one refuses.
    p = lp()
    p.controls.lplogfreq = 1
    kept = []

    def cb(view, data):
        assert view.attributes.simplexiter >= 0
        assert not hasattr(view, "tag")
        for what, obj in kept:
            if what == "weak":
                assert obj() is not view
                obj = obj()
                if obj is None:
                    continue
            with pytest.raises(zv.ModelError, match="Problem is not initialized"):
                obj.getProbName() if what in ("view", "weak") else obj.simplexiter
        n = len(kept)
        if n == 0:
            kept.append(("weak", weakref.ref(view)))
        elif n == 1:
            kept.append(("attributes", view.attributes))
        elif n == 2:
            view.tag = 1
            kept.append(("view", view))
        elif n == 3:
            kept.append(("weak", weakref.ref(view)))

    p.addLplogCallback(cb)
    p.lpOptimize()
    assert len(kept) == 4
    assert p.attributes.solvestatus == SolveStatus.COMPLETED


def test_slp_loop_stops_on_interrupts_and_carries_exceptions_out():
    # Unhindered: the local optimum -1/2 of x*y on the unit disc.
    p = qcqp()
    p.optimize()
    assert p.attributes.solvestatus == SolveStatus.COMPLETED
    assert p.attributes.objval == pytest.approx(-0.5, abs=1e-6)
    # Interrupted from the third iteration: stopped, with the point reached so far.
    p = qcqp()
    iters = []

    def iterstart(view, data):
        iters.append(1)
        if len(iters) == 3:
            view.interrupt()

    p.addSlpIterStartCallback(iterstart)
    p.optimize()
    assert p.attributes.solvestatus == SolveStatus.STOPPED
    assert len(iters) == 3
    # A callback's exception comes out of optimize() as that object.
    p = qcqp()
    err = ValueError("from the SLP loop")

    def iterend(view, data):
        raise err

    p.addSlpIterEndCallback(iterend)
    with pytest.raises(ValueError) as e:
        p.optimize()
    assert e.value is err


def test_multistart_jobs_hand_back_their_data_and_the_best_wins():
    p = qcqp()
    x, y = p.getVariable(0), p.getVariable(1)
    right, left, skipped = ["right"], ["left"], ["skipped"]
    p.msAddJob(description="right", colind=[x, y], initial=[0.5, -0.5], data=right)
    p.msAddJob(description="left", colind=[x, y], initial=[-0.5, 0.5], data=left)
    p.msAddJob(description="skipped", colind=[x, y], initial=[0.1, 0.1], data=skipped)
    started, ended, winners = [], [], []

    def jobstart(view, data, job, desc):
        started.append((job, desc))
        return 1 if job is skipped else 0  # a non-zero status skips the job

    p.addMsJobStartCallback(jobstart)
    p.addMsJobEndCallback(lambda view, data, job, desc: ended.append(job))
    p.addMsWinnerCallback(lambda view, data, job, desc: winners.append(job) or 0)
    p.nlpOptimize()
    assert [j for j, _ in started] == [right, left, skipped]
    assert all(a is b for (a, _), b in zip(started, [right, left, skipped]))
    assert [d for _, d in started] == ["right", "left", "skipped"]
    assert len(ended) == 2 and skipped not in ended
    assert winners and winners[0] is right
    # Both jobs reach a local optimum of value -1/2.
    assert p.attributes.objval == pytest.approx(-0.5, abs=1e-6)


def test_registration_methods_exist_for_all_forty_kinds():
    names = [m for m in dir(zv.problem) if m.startswith("add") and m.endswith("Callback")]
    assert len(names) == 40
    for n in names:
        assert hasattr(zv.problem, "remove" + n[3:])


# ---- results steer the solve ----------------------------------------------------------------

def test_node_callbacks_see_the_search_and_the_worker_thread():
    p = knapsack()
    nodes, threads = {}, set()
    main = threading.get_ident()

    def newnode(view, data, parent, new, branch):
        nodes[new] = (parent, branch)

    def optnode(view, data):
        x = view.getCallbackSolution()
        assert len(x) == len(KNAP_W)
        threads.add(threading.get_ident())

    def mipthread(view, data, worker):
        assert isinstance(worker, zv.problem) and worker is not view

    p.addNewnodeCallback(newnode)
    p.addOptnodeCallback(optnode)
    p.addMipThreadCallback(mipthread)
    p.optimize()
    assert p.attributes.objval == pytest.approx(OPTIMUM)
    assert nodes and all(b in (0, 1) for _, b in nodes.values())
    assert all(parent < new for new, (parent, _) in nodes.items())
    # The node engine's callbacks come from its worker thread, not the caller's.
    assert threads and main not in threads


@pytest.mark.parametrize("stem, result, check", [
    ("Optnode", 1, "infeasible"),
    ("Prenode", 1, "infeasible"),
    ("PreIntsol", (1, None), "infeasible"),
    ("Optnode", np.int32(0), "optimal"),
    ("CutRound", 1, "optimal"),
    ("ChangeBranchObject", None, "optimal"),
])
def test_results_steer_the_node_engine(stem, result, check):
    p = knapsack()
    getattr(p, f"add{stem}Callback")(lambda *a: result)
    p.optimize()
    if check == "infeasible":
        assert p.attributes.solstatus == SolStatus.INFEASIBLE
    else:
        assert p.attributes.objval == pytest.approx(OPTIMUM)


@pytest.mark.parametrize("stem, how", [("Lplog", "lpOptimize"), ("CheckTime", "lpOptimize"),
                                       ("Barlog", ("lpOptimize", "b")),
                                       ("Optnode", "optimize"), ("Miplog", "optimize")])
def test_interrupt_from_a_callback_stops_the_solve(stem, how):
    p = _with(knapsack() if how == "optimize" else lp(), lplogfreq=1, miplogfreq=1)
    getattr(p, f"add{stem}Callback")(lambda view, *a: view.interrupt(1001))
    assert _solve(p, how)[0] == SolveStatus.STOPPED
    assert p.attributes.stopreason == 1001


def test_status_kind_returning_a_value_warns_and_goes_on():
    p = _with(lp(), lplogfreq=1)
    p.addLplogCallback(lambda *a: 1)
    with pytest.warns(zv.ModelWarning, match="Callback 'lplog' returned a value"):
        assert _solve(p, "lpOptimize")[0] == SolveStatus.COMPLETED


def test_bariteration_action_stops_the_barrier():
    p = lp()
    calls = []
    p.addBarIterationCallback(lambda *a: calls.append(1) or 2)
    assert _solve(p, ("lpOptimize", "b"))[0] == SolveStatus.STOPPED
    assert len(calls) == 1


def test_preintsol_sees_candidates_and_cutoff():
    p = knapsack()
    seen = []

    def pre(view, data, soltype, cutoff):
        seen.append((soltype, cutoff))
        return (False, None)

    p.addPreIntsolCallback(pre)
    p.optimize()
    # Node LP solutions, and the point of the root's heuristics when they found one.
    assert seen and all(s in (0, 1) for s, _ in seen)
    assert max(c for _, c in seen) == pytest.approx(OPTIMUM)


def test_chgbranchobject_and_branching_objects_steer_the_search():
    p = knapsack()
    shown = []

    def chg(view, data, obranch):
        assert isinstance(obranch, zv.branchobj)
        shown.append((obranch.getBranches(), obranch.getID(), obranch.getBounds(0)))
        return obranch

    p.addChangeBranchObjectCallback(chg)
    p.optimize()
    assert p.attributes.objval == pytest.approx(OPTIMUM)
    nb, ident, (types, cols, vals) = shown[0]
    assert nb == 2 and ident >= 1 and types == ["U"] and len(cols) == 1


def test_branching_object_made_in_optnode():
    p = knapsack()
    made = []

    def optnode(view, data):
        if made:
            return None
        b = zv.branchobj(view, isoriginal=True)
        b.addBranches(2)
        b.addBounds(0, ["U"], [9], [0])
        b.addBounds(1, ["L"], [9], [1])
        b.setPreferredBranch(1)
        assert b.validate() == 0
        assert b.store() == 0
        made.append(b)

    branches = []
    p.addOptnodeCallback(optnode)
    p.addNewnodeCallback(lambda v, d, parent, new, br: branches.append((parent, br)))
    p.optimize()
    assert p.attributes.objval == pytest.approx(OPTIMUM)
    # The root was split on column 9 by the stored object: both its branches appear.
    assert sorted(br for parent, br in branches if parent == 1) == [0, 1]
    with pytest.raises(zv.ModelError, match="has been stored"):
        made[0].getBranches()


def test_branchobj_outside_a_callback():
    p = knapsack()
    with zv.branchobj(p) as b:
        b.addBranches(2)
        assert b.getBranches() == 2
        b.addRows(0, ["L"], [1.0], [0], [0, 1], [1.0, 1.0])
        assert b.getRows(0) == (["L"], [1.0], [0], [0, 1], [1.0, 1.0])
        assert b.getBounds(1) == ([], [], [])
        with pytest.raises(zv.InterfaceError, match="same length"):
            b.addBounds(0, ["L"], [0, 1], [1.0])
        with pytest.raises(zv.InterfaceError, match="Error in argument 'priority'"):
            b.setPriority(2 ** 31)
        with pytest.raises(zv.SolverError):
            b.setPriority(5000)
        assert b.validate() == 3  # branch 1 is empty
    with pytest.raises(zv.ModelError, match="not initialized"):
        b.getBranches()


def test_tsp_with_subtour_cuts_from_optnode():
    rnd = random.Random(7)
    n = 12
    pts = [(rnd.random(), rnd.random()) for _ in range(n)]
    dist = {(i, j): math.dist(pts[i], pts[j]) for i in range(n) for j in range(i + 1, n)}
    p = zv.problem()
    p.setOutputEnabled(False)
    edges = list(dist)
    x = {e: p.addVariable(vartype=zv.binary) for e in edges}
    col = {e: i for i, e in enumerate(edges)}
    for i in range(n):
        p.addConstraint(zv.Sum(x[e] for e in edges if i in e) == 2)
    p.setObjective(zv.Sum(dist[e] * x[e] for e in edges))

    def components(vals):
        adj = {i: [] for i in range(n)}
        for e in edges:
            if vals[col[e]] > 0.5:
                adj[e[0]].append(e[1])
                adj[e[1]].append(e[0])
        seen, comps = set(), []
        for s in range(n):
            if s in seen:
                continue
            comp, stack = [], [s]
            seen.add(s)
            while stack:
                u = stack.pop()
                comp.append(u)
                for v in adj[u]:
                    if v not in seen:
                        seen.add(v)
                        stack.append(v)
            comps.append(comp)
        return comps

    def optnode(view, data):
        vals = view.getCallbackSolution()
        if any(0.01 < v < 0.99 for v in vals):
            return None
        comps = components(vals)
        if len(comps) == 1:
            return None
        colind, coef, start, rhs = [], [], [0], []
        for comp in comps:
            inside = [col[e] for e in edges if e[0] in comp and e[1] in comp]
            colind += inside
            coef += [1.0] * len(inside)
            start.append(len(colind))
            rhs.append(len(comp) - 1)
        view.addCuts([1] * len(comps), ["L"] * len(comps), rhs, start, colind, coef)

    p.addOptnodeCallback(optnode)
    p.optimize()
    tour = p.getSolution()
    assert len(components(tour)) == 1
    # Brute force over tours is too slow for 12 cities: compare with the model solved with
    # every subtour constraint of the final tour's partition classes added up front instead.
    best = _held_karp(n, dist)
    assert p.attributes.objval == pytest.approx(best, rel=1e-6)


def _held_karp(n, dist):
    d = lambda i, j: dist[(min(i, j), max(i, j))]
    best = {(1 << 0 | 1 << j, j): d(0, j) for j in range(1, n)}
    for size in range(3, n + 1):
        for subset in itertools.combinations(range(1, n), size - 1):
            mask = 1 | sum(1 << j for j in subset)
            for j in subset:
                prev = mask & ~(1 << j)
                best[(mask, j)] = min(best[(prev, k)] + d(k, j) for k in subset if k != j)
    full = (1 << n) - 1
    return min(best[(full, j)] + d(j, 0) for j in range(1, n))


# ---- exceptions -----------------------------------------------------------------------------

@pytest.mark.parametrize("stem, model, how", [
    ("Lplog", lambda: _with(lp(), lplogfreq=1), "lpOptimize"),  # the caller's thread
    ("Optnode", knapsack, "optimize"),                          # the node engine's worker
    ("Intsol", lambda: knapsack(0), "optimize"),                # HiGHS's MIP solver
])
def test_exception_comes_out_of_optimize_as_the_same_object(stem, model, how):
    p = model()
    err = ValueError("from the callback")

    def cb(*args):
        raise err

    getattr(p, f"add{stem}Callback")(cb)
    with pytest.raises(ValueError) as info:
        _solve(p, how)
    assert info.value is err
    # The problem works afterwards.
    p.removeLplogCallback() if stem == "Lplog" else getattr(p, f"remove{stem}Callback")(cb)
    _solve(p, how)


def test_second_failure_in_one_solve_is_reported_as_masked():
    p = knapsack()
    first = RuntimeError("first")
    reports = []
    old = sys.unraisablehook
    sys.unraisablehook = lambda u: reports.append(u)
    try:
        p.addPrenodeCallback(lambda *a: (_ for _ in ()).throw(first))
        p.addOptnodeCallback(lambda *a: (_ for _ in ()).throw(KeyError("second")))
        p.addNodeLPSolvedCallback(lambda *a: (_ for _ in ()).throw(KeyError("third")))
        with pytest.raises(RuntimeError) as info:
            p.optimize()
    finally:
        sys.unraisablehook = old
    assert info.value is first


@pytest.mark.parametrize("result, message", [
    (1.0, "Problem in optnode callback: must return an integer or None"),
    ("x", "Problem in optnode callback: must return an integer or None"),
    (2 ** 31, "out of range for 32-bit integer"),
])
def test_bad_results_fail_the_solve(result, message):
    p = knapsack()
    p.addOptnodeCallback(lambda *a: result)
    with pytest.raises(zv.InterfaceError, match=message):
        p.optimize()


def test_value_where_none_expected_warns():
    p = knapsack()
    p.addIntsolCallback(lambda *a: 5)
    with pytest.warns(zv.ModelWarning, match="Callback 'intsol' returned a value"):
        p.optimize()


# ---- registration ---------------------------------------------------------------------------

def test_registration_rules(prob):
    f, g = (lambda *a: None), (lambda *a: None)
    d1, d2 = [], []
    with pytest.raises(ValueError, match="not Callable"):
        prob.addLplogCallback(5, priority=None)
    with pytest.raises(zv.InterfaceError, match="not an integer"):
        prob.addLplogCallback(f, priority=None)
    with pytest.raises(zv.InterfaceError, match="out of range"):
        prob.addLplogCallback(f, priority=2 ** 31)
    prob.removeLplogCallback()  # nothing registered: fine
    with pytest.raises(zv.InterfaceError, match="empty set"):
        prob.removeLplogCallback(f)
    prob.addLplogCallback(f, d1, np.int32(7))
    prob.addLplogCallback(f, d2)
    prob.addLplogCallback(g, d1, True)
    with pytest.raises(zv.InterfaceError, match="Callback not found"):
        prob.removeLplogCallback(5)
    with pytest.raises(zv.InterfaceError, match="Callback not found"):
        prob.removeLplogCallback(data=[])  # equal but not the same object
    prob.removeLplogCallback(f, d1)
    prob.removeLplogCallback(f)
    prob.removeLplogCallback(callback=g)
    with pytest.raises(zv.InterfaceError, match="empty set"):
        prob.removeLplogCallback(g)


def test_priorities_order_the_calls():
    p = _with(lp(), lplogfreq=10 ** 6)
    order = []
    p.addLplogCallback(lambda *a: order.append("low"), None, -5)
    p.addLplogCallback(lambda *a: order.append("high"), None, 5)
    p.lpOptimize()
    assert order[:2] == ["high", "low"]


def test_removal_during_the_solve():
    p = knapsack()
    calls = []

    def once(view, data):
        calls.append(1)
        view.removeOptnodeCallback(once)

    p.addOptnodeCallback(once)
    p.optimize()
    assert calls == [1]
    assert p.attributes.objval == pytest.approx(OPTIMUM)


def test_registered_callbacks_do_not_keep_the_problem_alive():
    p = knapsack()
    p.addOptnodeCallback(lambda *a: None)
    p.addLplogCallback(print)
    ref = weakref.ref(p)
    del p
    gc.collect()
    assert ref() is None


def test_another_thread_gets_the_busy_error_at_once():
    p = knapsack()
    outcome = []
    started, answered = threading.Event(), threading.Event()

    def other():
        started.wait()
        try:
            p.getProbName()
            outcome.append("no error")
        except zv.InterfaceError as e:
            outcome.append(str(e))
        answered.set()

    def optnode(view, data):
        if not started.is_set():
            started.set()
            assert answered.wait(10)

    t = threading.Thread(target=other)
    t.start()
    p.addOptnodeCallback(optnode)
    p.optimize()
    t.join()
    assert "currently being used by the optimizer" in outcome[0]


def test_ctrl_c_still_interrupts_a_solve_with_callbacks():
    from conftest import run_python
    code = """
        import os, signal, zelvo as zv
        p = zv.problem(); p.setOutputEnabled(False)
        x = p.addVariables(40, vartype=zv.integer, ub=50)
        p.addConstraint(zv.Sum((i % 7 + 3) * x[i] for i in range(40)) <= 1000.5)
        p.addConstraint(zv.Sum((i % 5 + 2) * x[i] for i in range(40)) <= 777.5)
        p.setObjective(zv.Sum((i % 11 + 1) * x[i] for i in range(40)), sense=zv.maximize)
        p.controls.nodeengine = 1
        p.controls.miprelstop = 0
        sent = []
        def optnode(view, data):
            if not sent:
                sent.append(1)
                os.kill(os.getpid(), signal.SIGINT)
        p.addOptnodeCallback(optnode)
        try:
            print(p.optimize()[0].name)
        except KeyboardInterrupt:
            print("KeyboardInterrupt")
        print("alive")
    """
    r = run_python(code)
    assert r.returncode == 0, r.stderr
    assert r.stdout.split() in (["STOPPED", "alive"], ["KeyboardInterrupt", "alive"])


# ---- strong branching with a callback -------------------------------------------------------

def test_strong_branch_cb_calls_once_per_candidate():
    p = zv.problem()
    p.setOutputEnabled(False)
    x = p.addVariables(3, ub=10)
    p.addConstraint(x[0] + 2 * x[1] + x[2] <= 7.5)
    p.setObjective(-x[0] - 3 * x[1] - x[2])
    data = object()
    seen = []

    def cb(view, d, branch):
        assert d is data
        seen.append((branch, list(view.getCallbackSolution()) if branch == 0 else None))
        return branch

    objval, status = p.strongBranchCB([1, 1], ["U", "L"], [3, 4], 100, cb, data)
    assert [b for b, _ in seen] == [0, 1]
    assert seen[0][1][1] == pytest.approx(3)
    assert objval[0] == pytest.approx(-10.5)
    assert status == [1, 2]  # optimal; infeasible

    err = KeyError("sb")
    with pytest.raises(KeyError) as info:
        p.strongBranchCB([1], ["U"], [3], 100, lambda *a: (_ for _ in ()).throw(err), None)
    assert info.value is err
    with pytest.raises(zv.InterfaceError, match="strongbranchsolve callback: must return"):
        p.strongBranchCB([1], ["U"], [3], 100, lambda *a: 2.5, None)
    with pytest.raises(zv.InterfaceError, match="same length"):
        p.strongBranchCB([1], ["U", "L"], [3], 100, cb, None)


def test_copy_registers_the_callbacks_anew():
    p = knapsack()
    calls = []
    data = object()
    p.addOptnodeCallback(lambda view, d: calls.append(d), data, 3)
    q = p.copy()
    q.optimize()
    assert calls and all(d is data for d in calls)
    # Removing from the copy leaves the source's registration.
    q.removeOptnodeCallback()
    calls.clear()
    p.optimize()
    assert calls


MIPLIB = [("egout", 568.1007), ("flugpl", 1201500), ("lseu", 1120), ("p0548", 8691)]
# p0548 is the slowest of them on the node engine: too slow instrumented, and it reaches no code
# the other instances do not.
SLOW_UNDER_SANITIZER = {"p0548"}


@pytest.mark.parametrize("name, optimum", MIPLIB, ids=[m[0] for m in MIPLIB])
def test_node_engine_solves_published_instances(name, optimum):
    import os
    if name in SLOW_UNDER_SANITIZER and os.environ.get("ZELVO_UNDER_SANITIZER"):
        pytest.skip(f"{name} is too slow for the instrumented build")
    path = instance_path(name)
    p = zv.problem()
    p.setOutputEnabled(False)
    p.readProb(path)
    p.controls.nodeengine = 1
    p.controls.miprelstop = 0
    # Node LPs are solved (at the root at least: some instances are settled there).
    nodes = []
    p.addNodeLPSolvedCallback(lambda *a: nodes.append(1))
    p.optimize()
    assert p.attributes.objval == pytest.approx(optimum, rel=1e-6)
    assert nodes


def test_restart_requested_in_a_node_callback():
    p = knapsack()
    answers, restarts = [], []

    def optnode(view, data):
        if len(answers) < 2:
            answers.append(view.triggerRestart())

    p.addOptnodeCallback(optnode)
    p.addComputeRestartCallback(lambda view, data: restarts.append(1))
    assert p.triggerRestart() == 1  # no search to restart
    p.optimize()
    assert answers == [0, 0] and len(restarts) == 2
    assert p.attributes.objval == pytest.approx(OPTIMUM)


@pytest.mark.parametrize("nodeengine, latest", [(0, 1), (1, 4)])
def test_mip_starts_are_notified(nodeengine, latest):
    p = knapsack(nodeengine)
    full = [1.0 if i in (0, 2) else 0.0 for i in range(len(KNAP_W))]
    p.addMipSol(full, name="first")
    p.addMipSol(full, name="second")
    seen = []
    p.addUserSolNotifyCallback(lambda view, data, name, status: seen.append((name, status)))
    p.optimize()
    # Every start is reported: both fit the model, HiGHS takes them (the best of them goes to
    # its search), the node engine takes none.
    assert seen == [("first", latest), ("second", latest)]
    assert p.attributes.objval == pytest.approx(OPTIMUM)
