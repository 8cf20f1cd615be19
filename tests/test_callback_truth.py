"""Callbacks that tell the truth about their event, and callbacks that may use the library
freely: what a view's attributes read inside a callback, which events raise which kinds, and
solves and frees made from inside a callback of a running search or barrier."""

import pytest

from conftest import run_python

# ---- solving and freeing from inside a callback ----------------------------------------------

# A fresh interpreter per kind: a fault here used to end the process when the callback returned.
NESTED = """
import gc, random, zelvo as zv

def near(a, b):
    return abs(a - b) <= 1e-6 * (1 + abs(b))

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
p = lp() if FLAGS == "b" else knapsack(NODEENGINE)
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
    # The node engine's events come between its LP solves: these always worked.
    ("Intsol", "", 1), ("Optnode", "", 1),
])
def test_solves_and_frees_inside_a_callback_leave_the_outer_solve_alone(kind, flags, nodeengine):
    r = run_python(NESTED.replace("@CASE@", repr((kind, flags, nodeengine))))
    assert r.returncode == 0, r.stderr[-2000:]
    status, objval = r.stdout.split()
    assert status == "COMPLETED"
    assert float(objval) == pytest.approx(82.0 if not flags else -33.4375218, rel=1e-6)
