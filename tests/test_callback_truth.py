"""Callbacks that tell the truth about their event, and callbacks that may use the library
freely: what a view's attributes read inside a callback, which events raise which kinds, and
solves and frees made from inside a callback of a running search or barrier."""

import random

import pytest

import zelvo as zv
from conftest import run_python
from zelvo.enums import LPStatus, MIPStatus, SolStatus, SolveStatus

# ---- solving and freeing from inside a callback ----------------------------------------------

# The knapsack of the tests below, also written into the script of the subprocess tests.
MODELS = """
W = [12, 7, 11, 8, 9, 13, 6, 10, 5, 14, 4, 9]
V = [24, 13, 23, 15, 16, 28, 10, 19, 8, 30, 6, 17]

def knapsack(nodeengine=0):
    p = zv.problem()
    p.setOutputEnabled(False)
    x = p.addVariables(len(W), vartype=zv.binary)
    p.addConstraint(zv.Sum(w * xi for w, xi in zip(W, x)) <= 40)
    p.setObjective(zv.Sum(v * xi for v, xi in zip(V, x)), sense=zv.maximize)
    p.controls.nodeengine = nodeengine
    return p
"""
exec(MODELS)

# A fresh interpreter per kind: a fault here used to end the process when the callback returned.
NESTED = """
import gc, random, zelvo as zv

def near(a, b):
    return abs(a - b) <= 1e-6 * (1 + abs(b))
""" + MODELS + """
def lp(n=30, m=40):
    rnd = random.Random(1)
    p = zv.problem()
    p.setOutputEnabled(False)
    x = p.addVariables(n, ub=10)
    for _ in range(m):
        p.addConstraint(zv.Sum(rnd.random() * x[j] for j in range(n)) <= 10 + rnd.random())
    p.setObjective(zv.Sum(-(1 + rnd.random()) * x[j] for j in range(n)))
    p.controls.presolve = 0
    return p

solved = []
for _ in range(8):
    s = lp(5, 4)
    s.optimize()
    solved.append(s)
inner = []

small = lp(5, 4)
small.optimize()
SMALL = small.attributes.objval

def cb(view, data, *args):
    if len(inner) >= 3:
        return None
    q = lp(5, 4)
    q.optimize()
    assert near(q.attributes.objval, SMALL)
    q = knapsack()
    q.optimize()
    assert near(q.attributes.objval, 82)
    q = view.copy()
    q.optimize()
    inner.append(q.attributes.objval)
    if solved:
        solved.pop()            # freed at once
    q = lp(5, 4)
    q.optimize()
    q.cycle = q                 # freed by the garbage collector
    del q
    gc.collect()

KIND, FLAGS, NODEENGINE = @CASE@
p = lp() if FLAGS else knapsack(NODEENGINE)
p.controls.relgapnotify = 0.9
getattr(p, "add" + KIND + "Callback")(cb)
status = p.optimize(FLAGS)
assert inner, "the callback was not raised"
# Each copy of the view solved the outer model to the same optimum.
assert all(near(v, p.attributes.objval) for v in inner), inner
print(status[0].name, p.attributes.objval)
"""


@pytest.mark.parametrize("kind, flags, nodeengine", [
    ("Intsol", "", 0), ("Miplog", "", 0), ("GapNotify", "", 0),
    ("Barlog", "b", 0), ("BarIteration", "b", 0),
    # Simplex iterations and the node engine's events (between its LP solves): these always
    # worked.
    ("Lplog", "d", 0), ("Intsol", "", 1), ("Optnode", "", 1),
])
def test_solves_and_frees_inside_a_callback_leave_the_outer_solve_alone(kind, flags, nodeengine):
    r = run_python(NESTED.replace("@CASE@", repr((kind, flags, nodeengine))))
    assert r.returncode == 0, r.stderr[-2000:]
    status, objval = r.stdout.split()
    assert status == "COMPLETED"
    assert float(objval) == pytest.approx(82.0 if not flags else -33.4375218, rel=1e-6)


# ---- what a view's attributes read inside a MIP search's callbacks ---------------------------


def mip(nodeengine, seed=3):
    """A small general-integer MIP: a root-solved search on HiGHS, a tree of some sixty nodes on
    the node engine."""
    rnd = random.Random(seed)
    p = zv.problem()
    p.setOutputEnabled(False)
    x = p.addVariables(25, vartype=zv.integer, ub=5)
    for _ in range(8):
        p.addConstraint(zv.Sum(rnd.randint(1, 9) * xi for xi in x) <= rnd.randint(40, 80))
    c = [rnd.randint(1, 20) for _ in x]
    p.setObjective(zv.Sum(ci * xi for ci, xi in zip(c, x)), sense=zv.maximize)
    p.controls.nodeengine = nodeengine
    p.controls.miplogfreq = 5
    return p, c


def value(c, x):
    return sum(ci * xi for ci, xi in zip(c, x))


TOL = 1e-6


@pytest.mark.parametrize("nodeengine", [0, 1])
def test_mip_callbacks_read_the_state_of_their_event(nodeengine):
    p, c = mip(nodeengine)
    incumbents, logs, nodes = [], [], []

    def intsol(view, data):
        a = view.attributes
        incumbents.append((value(c, view.getCallbackSolution()), a.mipobjval, a.objval,
                           a.bestbound, a.nodes, a.mipstatus, a.solstatus, a.solvestatus))

    def miplog(view, data):
        a = view.attributes
        logs.append((a.mipobjval, a.bestbound, a.nodes, a.mipstatus))

    def optnode(view, data):
        a = view.attributes
        nodes.append((value(c, view.getCallbackSolution()), a.lpobjval, a.lpstatus, a.bestbound,
                      a.nodes))

    p.addIntsolCallback(intsol)
    p.addMiplogCallback(miplog)
    if nodeengine:
        p.addOptnodeCallback(optnode)
    p.optimize()
    final, bound, count = p.attributes.mipobjval, p.attributes.bestbound, p.attributes.nodes
    assert p.attributes.solstatus == SolStatus.OPTIMAL and final == pytest.approx(190)

    assert incumbents and logs
    seen = [inc[0] for inc in incumbents]
    # Each incumbent is better than the one before, and the last one is the final solution.
    assert seen == sorted(seen) and seen[-1] == pytest.approx(final)
    for sol, mipobjval, objval, bestbound, n, mipstatus, solstatus, solvestatus in incumbents:
        assert mipobjval == pytest.approx(sol) and objval == pytest.approx(sol)
        assert bestbound >= final - TOL
        assert 0 <= n <= count
        assert (mipstatus, solstatus) == (MIPStatus.SOLUTION, SolStatus.FEASIBLE)
        assert solvestatus == SolveStatus.UNSTARTED  # no outcome yet
    for mipobjval, bestbound, n, mipstatus in logs:
        assert bestbound >= final - TOL and 0 <= n <= count
        if mipstatus == MIPStatus.SOLUTION:
            assert min(abs(mipobjval - s) for s in seen) <= TOL
        else:
            assert mipstatus == MIPStatus.NO_SOL_FOUND and mipobjval == 0
    assert [n for _, _, n, _ in logs] == sorted(n for _, _, n, _ in logs)
    if nodeengine:
        assert len(nodes) > 10
        for sol, lpobjval, lpstatus, bestbound, n in nodes:
            assert lpobjval == pytest.approx(sol) and lpstatus == LPStatus.OPTIMAL
            assert final - TOL <= bestbound and lpobjval <= bestbound + TOL
            assert 1 <= n <= count
    # The last solve's results are back once the solve is over, with the objective of the LP
    # relaxation as the LP objective.
    assert p.attributes.solvestatus == SolveStatus.COMPLETED and bound == pytest.approx(final)
    relaxation = mip(nodeengine)[0]
    relaxation.optimize("l")
    assert relaxation.attributes.lpobjval > final + 1
    assert p.attributes.lpobjval == pytest.approx(relaxation.attributes.lpobjval, rel=1e-9)
    assert p.attributes.lpstatus == LPStatus.OPTIMAL


@pytest.mark.parametrize("nodeengine", [0, 1])
def test_gapnotify_is_raised_when_its_targets_are_reached(nodeengine):
    p, c = mip(nodeengine)
    # An incumbent of at least 150, and a gap closed to 1e-9: the latter only at the very end.
    p.controls.absgapnotifyobj = 150
    p.controls.relgapnotify = 1e-9
    seen = []

    def gapnotify(view, data):
        a = view.attributes
        seen.append((a.mipobjval, a.bestbound))
        return None

    p.addGapNotifyCallback(gapnotify)
    p.optimize()
    final = p.attributes.mipobjval
    assert seen and all(mipobjval >= 150 for mipobjval, _ in seen)
    mipobjval, bestbound = seen[-1]
    assert mipobjval == pytest.approx(final) and bestbound - mipobjval <= 1e-9 * final
    # Each target is spent once reached: the objective target may not fire twice.
    assert len(seen) <= 2


# ---- events that were missed or misreported ---------------------------------------------------


@pytest.mark.parametrize("nodeengine", [0, 1])
def test_every_mip_start_is_reported_with_what_became_of_it(nodeengine):
    p, c = mip(nodeengine)
    n = 25
    zero = [0.0] * n
    over = [0.0] * n
    over[0] = 5.0
    over[1:9] = [5.0] * 8           # breaks the rows
    fractional = [0.5] + [0.0] * (n - 1)
    p.addMipSol(zero, name="zero")
    p.addMipSol(over, name="over")
    p.addMipSol(fractional, name="fractional")
    p.addMipSol([1.0], [0], name="partial")
    p.addMipSol(zero, name="zero again")
    seen = []
    p.addUserSolNotifyCallback(lambda view, data, name, status: seen.append((name, status)))
    p.optimize()
    taken = 4 if nodeengine else 1      # the node engine takes no start
    assert seen == [("zero", taken), ("over", 3), ("fractional", 3), ("partial", 0 if taken == 1 else 4),
                    ("zero again", taken)]
    assert p.attributes.mipobjval == pytest.approx(190)


def test_a_resolve_that_needs_no_iteration_still_ends_with_lplog():
    p = zv.problem()
    p.setOutputEnabled(False)
    x = p.addVariables(4, ub=3)
    p.addConstraint(zv.Sum(x) <= 5)
    p.setObjective(zv.Sum((j + 1) * xj for j, xj in enumerate(x)), sense=zv.maximize)
    calls = []
    p.addLplogCallback(lambda view, data: calls.append(view.attributes.simplexiter))
    for _ in range(3):
        del calls[:]
        p.lpOptimize()
        assert calls, "no lplog at the end of the solve"
    assert p.attributes.simplexiter == 0  # the last two solves started from the optimal basis


def test_message_callbacks_get_a_view_they_can_use_during_the_solve():
    p, c = mip(0)
    p.controls.outputdetail = 1
    got = []

    def message(view, data, msg, msgtype):
        # Reads and withdrawals work on the view: the user's problem is the solve's meanwhile.
        got.append(view.attributes.cols)
        if len(got) == 3:
            view.removeMessageCallback(message)

    p.addMessageCallback(message)
    p.optimize()
    assert got == [25, 25, 25]
    assert p.attributes.mipobjval == pytest.approx(190)


def test_registration_docstrings_say_what_the_callable_receives():
    names = [n for n in dir(zv.problem) if n.startswith("add") and n.endswith("Callback")]
    assert len(names) == 40
    for name in names:
        assert "callback(problem, data" in getattr(zv.problem, name).__doc__, name
    assert "callback(problem, data, msg, msgtype)" in zv.problem.addMessageCallback.__doc__


@pytest.mark.parametrize("presolve", [1, 0])
def test_the_last_intsol_shows_the_final_incumbent_exactly(presolve):
    # HiGHS postsolves its incumbent to the model as given, which can move values in their last
    # bits: the solution the solve ends with is shown by an intsol of its own.
    p = knapsack()
    p.controls.presolve = presolve
    seen = []
    p.addIntsolCallback(lambda view, data: seen.append((list(view.getCallbackSolution()),
                                                        view.attributes.mipobjval)))
    p.optimize()
    assert seen[-1][0] == list(p.getSolution())
    assert seen[-1][1] == p.attributes.mipobjval == pytest.approx(82)
