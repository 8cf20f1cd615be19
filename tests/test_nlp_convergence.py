"""Convergence of nonlinear solves: the optimality and convergence tolerances steer where a
solve stops, a reported local optimum meets them (checked here with a stationarity residual
computed from the model's own derivatives), and Ctrl-C stops a nonlinear solve.
"""
import math
import textwrap

import numpy as np
import pytest

import zelvo as zv
from zelvo.enums import SolStatus, SolveStatus, StopType

from conftest import run_python

FREE = 1e20


def kkt_residual(x, grad, rows, lb, ub, tol=1e-6):
    """Largest |g - J'y| over the columns off their bounds, relative to max(1, |g|), with y
    the least-squares multipliers of the rows active at x. rows: (value, side, kind, gradient)
    with kind "E", "G" or "L"."""
    g = np.asarray(grad(x), dtype=float)
    J = [np.asarray(r[3](x), dtype=float) for r in rows
         if r[2] == "E" or abs(r[0](x) - r[1]) <= tol * (1 + abs(r[1]))]
    free = np.array([not (x[j] <= lb[j] + tol or x[j] >= ub[j] - tol) for j in range(len(x))])
    gF = g[free]
    if J:
        JF = np.array(J)[:, free]
        y = np.linalg.lstsq(JF.T, gF, rcond=None)[0]
        gF = gF - JF.T @ y
    return float(np.abs(gF).max(initial=0.0)) / max(1.0, float(np.abs(g).max()))


def rosenbrock(start):
    def build():
        p = zv.problem()
        x, y = p.addVariables(2, lb=-FREE, name="")
        p.setObjective((1 - x) ** 2 + 100 * (y - x * x) ** 2)
        if start is not None:
            p.nlpSetInitVal([x, y], list(start))
        return p, [x, y]

    def grad(v):
        a, b = v
        return [-2 * (1 - a) - 400 * a * (b - a * a), 200 * (b - a * a)]

    return build, grad, [], [-FREE] * 2, [FREE] * 2, [1.0, 1.0]


def quartic():
    def build():
        p = zv.problem()
        x = p.addVariable(lb=-FREE, name="x")
        y = p.addVariable(lb=-FREE, name="y")
        p.setObjective((x - 1) ** 4 + (x - y) ** 2)
        p.nlpSetInitVal([x, y], [3.0, 0.0])
        return p, [x, y]

    def grad(v):
        a, b = v
        return [4 * (a - 1) ** 3 + 2 * (a - b), -2 * (a - b)]

    return build, grad, [], [-FREE] * 2, [FREE] * 2, [1.0, 1.0]


def circle():
    def build():
        p = zv.problem()
        x, y = p.addVariables(2, lb=-2, ub=2, name="")
        p.addConstraint(x * x + y * y == 1)
        p.setObjective(x * y)
        p.nlpSetInitVal([x, y], [0.8, -0.5])
        return p, [x, y]

    rows = [(lambda v: v[0] ** 2 + v[1] ** 2, 1.0, "E", lambda v: [2 * v[0], 2 * v[1]])]
    r = math.sqrt(0.5)
    return build, lambda v: [v[1], v[0]], rows, [-2] * 2, [2] * 2, [r, -r]


def hs71():
    def build():
        p = zv.problem()
        v = p.addVariables(4, lb=1, ub=5, name="")
        x1, x2, x3, x4 = v
        p.addConstraint(zv.Prod(list(v)) >= 25, zv.Sum(t * t for t in v) == 40)
        p.setObjective(x1 * x4 * (x1 + x2 + x3) + x3)
        p.nlpSetInitVal(list(v), [1, 5, 5, 1])
        return p, list(v)

    def grad(v):
        x1, x2, x3, x4 = v
        return [x4 * (2 * x1 + x2 + x3), x1 * x4, x1 * x4 + 1, x1 * (x1 + x2 + x3)]

    rows = [(lambda v: np.prod(v), 25.0, "G",
             lambda v: [np.prod(v) / t for t in v]),
            (lambda v: float(np.dot(v, v)), 40.0, "E", lambda v: [2 * t for t in v])]
    best = [1.0, 4.742999643, 3.821149978, 1.379408293]
    return build, grad, rows, [1] * 4, [5] * 4, best


PROBLEMS = {
    "rosenbrock": rosenbrock([-1.2, 1.0]),
    # From (0, 0) the first subproblems are degenerate QPs on which an active-set QP solver
    # cycles: the solve once never returned.
    "rosenbrock_from_origin": rosenbrock(None),
    "quartic": quartic(),
    "circle": circle(),
    "hs71": hs71(),
}
TIGHT = 1e-10
SETTINGS = {"default": {}, "optimalitytol": {"optimalitytol": TIGHT},
            "slpconvtol": {"slpconvtol": TIGHT}}


def solve(name, controls):
    build, grad, rows, lb, ub, best = PROBLEMS[name]
    p, cols = build()
    p.setOutputEnabled(False)
    p.controls.slpiterlimit = 1000
    p.controls.timelimit = 60  # a safety net: a solve stopped by it fails the status check
    for k, v in controls.items():
        setattr(p.controls, k, v)
    p.optimize()
    a = p.attributes
    x = np.array(p.getSolution(cols))
    return ((a.solvestatus, a.solstatus), kkt_residual(x, grad, rows, lb, ub),
            float(np.abs(x - best).max()), p.controls.optimalitytol)


@pytest.fixture(scope="module")
def answers():
    return {(n, s): solve(n, c) for n in PROBLEMS for s, c in SETTINGS.items()}


@pytest.mark.parametrize("name", PROBLEMS)
def test_tolerances_steer_where_a_nonlinear_solve_stops(name, answers):
    default = answers[name, "default"]
    for setting in SETTINGS:
        status, kkt, dist, opttol = answers[name, setting]
        assert status == (SolveStatus.COMPLETED, SolStatus.OPTIMAL), setting
        # A reported optimum is stationary within the tolerance it was solved with (the
        # least-squares multipliers here may fit a little worse than the solver's own).
        assert kkt <= 2 * opttol, (setting, kkt)
        # Tighter tolerances never give a looser answer.
        assert kkt <= 2 * max(default[1], opttol), setting
        assert dist <= default[2] + 1e-9, (setting, dist, default[2])


def test_tight_tolerances_get_closer_to_a_flat_minimum(answers):
    # (x - 1)^4 is flat at its minimum: the default tolerances stop ~5e-3 away from it, and
    # each tight control must take the answer several times closer.
    default = answers["quartic", "default"][2]
    assert 1e-4 < default < 1e-2
    for setting in ("optimalitytol", "slpconvtol"):
        assert answers["quartic", setting][2] < 0.2 * default, setting
    assert answers["rosenbrock", "optimalitytol"][2] < 1e-8


def test_ctrl_c_stops_a_long_nonlinear_solve():
    # Thousands of SLP runs from random starts, each with QP subproblems: far longer than the
    # test waits. SIGINT comes from a timer thread while the solve runs; the solve must return
    # stopped by it (not by the time limit) and the interpreter go on.
    code = """
        import os, signal, threading, zelvo as zv
        p = zv.problem(); p.setOutputEnabled(False)
        x = p.addVariables(30, lb=-10, ub=10, name="")
        p.addConstraint(zv.Sum(t * t for t in x) <= 50)
        p.setObjective(zv.Sum((x[i] - 1) ** 4 + (x[i] - x[i + 1]) ** 2 * x[i] for i in range(29)))
        p.controls.msthreads = 1
        p.msAddPreset(1, 100000)
        p.controls.timelimit = 120
        threading.Timer(0.5, os.kill, (os.getpid(), signal.SIGINT)).start()
        try:
            p.optimize()
            print(int(p.attributes.solvestatus), int(p.attributes.stopreason))
        except KeyboardInterrupt:
            print("KeyboardInterrupt")
        print("alive")
    """
    r = run_python(code)
    assert r.returncode == 0, r.stderr
    assert r.stdout.split() == [str(int(SolveStatus.STOPPED)), str(int(StopType.CTRLC)), "alive"]


def test_ctrl_c_stops_a_single_long_slp_run():
    # One SLP run over a chain of 4000 nonlinear rows from the degenerate straight line, with
    # no iteration limit to speak of: the timer fires while its subproblems are solved.
    code = """
        import os, signal, threading, zelvo as zv
        n = 4000
        p = zv.problem(); p.setOutputEnabled(False)
        u = p.addVariables(n - 1, lb=-1e20, name="")
        v = p.addVariables(n - 1, lb=-1e20, name="")
        for k in range(n):
            du = (u[k] if k < n - 1 else 0) - (u[k - 1] if k > 0 else 0)
            dv = (v[k] if k < n - 1 else 0) - (v[k - 1] if k > 0 else 0)
            p.addConstraint((0.7 / n + du) * (0.7 / n + du) + dv * dv == 1.0 / n ** 2)
        p.setObjective(zv.Sum(v))
        p.controls.slpiterlimit = 10 ** 6
        p.controls.timelimit = 120
        threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT)).start()
        try:
            p.optimize()
            print(int(p.attributes.solvestatus), int(p.attributes.stopreason))
        except KeyboardInterrupt:
            print("KeyboardInterrupt")
        print("alive")
    """
    r = run_python(code)
    assert r.returncode == 0, r.stderr
    assert r.stdout.split() == [str(int(SolveStatus.STOPPED)), str(int(StopType.CTRLC)), "alive"]
