"""What a nonlinear solve reports is what it reached: "optimal" only at a feasible point that is
stationary within the optimality tolerance, "locally infeasible" only where no step of the
linearized rows reduces the violation, otherwise a plain feasible point (or none) with the
nonlinear status unfinished; and a time limit is kept.
"""
import time

import numpy as np
import pytest

import zelvo as zv
from zelvo.enums import SolStatus, SolveStatus, StopType

NLP_SOLUTION, NLP_LOCALLY_INFEASIBLE, NLP_UNFINISHED = 1, 3, 6
SPAN = 0.7  # the chain hangs between (0, 0) and (SPAN, 0)
FREE = 1e20


def chain(links, start="parabola"):
    """The hanging chain: `links` links of length 1/links, node displacements (u, w) from the
    straight line, each link's squared length in units of its nominal one; minimise the sum
    of the heights. start: "parabola" (nodes at equal arc lengths on the parabola of length 1
    through the ends) or "line" (the straight line, where the rows' gradients vanish)."""
    n, m = links, links - 1
    L, dx = 1.0 / n, SPAN / n
    p = zv.problem()
    p.setOutputEnabled(False)
    u = p.addVariables(m, lb=-FREE, name="")
    w = p.addVariables(m, lb=-FREE, name="")
    for k in range(n):
        du = (u[k] if k < m else 0) - (u[k - 1] if k > 0 else 0)
        dw = (w[k] if k < m else 0) - (w[k - 1] if k > 0 else 0)
        p.addConstraint(((dx + du) * (dx + du) + dw * dw) * (1.0 / (L * L)) == 1.0)
    p.setObjective(zv.Sum(w))
    if start == "parabola":
        p.nlpSetInitVal(list(u) + list(w), list(parabola_start(n)))
    return p, list(u) + list(w)


def parabola_start(n):
    """Nodes at equal arc lengths along the parabola y = a x (x - SPAN) of length 1."""
    X = np.linspace(0.0, SPAN, 200001)

    def arcs(a):
        dy = a * (2 * X - SPAN)
        seg = np.sqrt(np.diff(X) ** 2 + np.diff(a * X * (X - SPAN)) ** 2)
        return np.concatenate([[0.0], np.cumsum(seg)]), dy

    lo, hi = 0.0, 50.0
    for _ in range(100):  # the parabola's depth that gives it length 1
        mid = 0.5 * (lo + hi)
        lo, hi = (mid, hi) if arcs(mid)[0][-1] < 1.0 else (lo, mid)
    s, _ = arcs(mid)
    xs = np.interp(np.arange(1, n) / n, s, X)
    return np.concatenate([xs - SPAN * np.arange(1, n) / n, mid * xs * (xs - SPAN)])


def chain_check(n, x):
    """Largest relative link violation and the stationarity residual (least-squares
    multipliers) of the chain's point x."""
    import scipy.sparse as sp
    from scipy.sparse.linalg import spsolve
    m, L, dx = n - 1, 1.0 / n, SPAN / n
    u = np.concatenate([[0.0], x[:m], [0.0]])
    w = np.concatenate([[0.0], x[m:], [0.0]])
    viol = float(np.abs(((dx + np.diff(u)) ** 2 + np.diff(w) ** 2) / L ** 2 - 1).max())
    rows = np.concatenate([np.arange(1, n), np.arange(0, n - 1)])
    cols = np.concatenate([np.arange(0, m), np.arange(0, m)])
    sign = np.concatenate([-np.ones(m), np.ones(m)])
    D = sp.csr_matrix(sp.coo_matrix((sign, (rows, cols)), shape=(n, m)))
    J = sp.hstack([sp.diags(2 * (dx + D @ x[:m]) / L ** 2) @ D,
                   sp.diags(2 * (D @ x[m:]) / L ** 2) @ D]).tocsr()
    g = np.concatenate([np.zeros(m), np.ones(m)])
    y = spsolve((J @ J.T).tocsc(), J @ g)
    return viol, float(np.abs(g - J.T @ y).max())


@pytest.mark.parametrize("feastol", [1e-6, 1e-9])
def test_a_long_chain_is_solved_to_a_stationary_feasible_point(feastol):
    # 6001 links: the rows' expanded squares cancel to a thirty-millionth of their terms, so
    # rounding, a subproblem's tolerance and the step corrections decide whether the run
    # gets there; it once stopped "locally infeasible" here.
    links = 6001
    p, cols = chain(links)
    p.controls.slpiterlimit = 1000
    p.controls.timelimit = 120  # a safety net: a solve stopped by it fails the status check
    p.controls.feastol = feastol
    p.optimize()
    a = p.attributes
    assert (a.solvestatus, a.solstatus, a.nlpstatus) == (
        SolveStatus.COMPLETED, SolStatus.OPTIMAL, NLP_SOLUTION)
    viol, kkt = chain_check(links, np.array(p.getSolution(cols)))
    assert viol <= feastol
    assert kkt <= 1e-6


def kink():
    # |x - 1| + (y - 2)^2: the minimum (1, 2) sits on the kink, where no multipliers balance
    # the gradients: a point, not a proved optimum.
    p = zv.problem()
    x, y = p.addVariable(lb=-5, ub=5, name="x"), p.addVariable(lb=-5, ub=5, name="y")
    p.setObjective(zv.abs(x - 1) + (y - 2) ** 2)
    p.nlpSetInitVal([x, y], [3.0, 0.0])
    return p, [x, y], [1.0, 2.0]


def disjoint():
    # x^2 + y^2 <= 1 and x + y >= 3 have no common point.
    p = zv.problem()
    x, y = p.addVariable(lb=-FREE, name="x"), p.addVariable(lb=-FREE, name="y")
    p.addConstraint(x * x + y * y <= 1, x + y >= 3)
    p.setObjective(x)
    return p, [x, y], None


def circle():
    # min x y on the unit circle: a smooth optimum at (1/sqrt 2, -1/sqrt 2).
    p = zv.problem()
    x, y = p.addVariables(2, lb=-2, ub=2, name="")
    p.addConstraint(x * x + y * y == 1)
    p.setObjective(x * y)
    p.nlpSetInitVal([x, y], [0.8, -0.5])
    return p, [x, y], [0.5 ** 0.5, -0.5 ** 0.5]


@pytest.mark.parametrize("build, status", [
    (circle, (SolveStatus.COMPLETED, SolStatus.OPTIMAL, NLP_SOLUTION)),
    (kink, (SolveStatus.COMPLETED, SolStatus.FEASIBLE, NLP_UNFINISHED)),
    (disjoint, (SolveStatus.COMPLETED, SolStatus.INFEASIBLE, NLP_LOCALLY_INFEASIBLE)),
], ids=["smooth optimum", "kink", "no common point"])
def test_the_status_says_what_was_reached(build, status):
    p, cols, point = build()
    p.setOutputEnabled(False)
    p.controls.timelimit = 60
    p.optimize()
    a = p.attributes
    assert (a.solvestatus, a.solstatus, a.nlpstatus) == status
    if point is not None:
        assert np.allclose(p.getSolution(cols), point, atol=1e-5)


@pytest.mark.parametrize("limit", [0.5, 1.5])
def test_a_nonlinear_solve_keeps_its_time_limit(limit):
    # The chain from the straight line, where every row's gradient vanishes: the run goes on
    # for far longer than the limit unless the limit stops it.
    p, cols = chain(2000, start="line")
    p.controls.slpiterlimit = 10 ** 6
    p.controls.timelimit = limit
    t = time.perf_counter()
    p.optimize()
    spent = time.perf_counter() - t
    a = p.attributes
    assert (a.solvestatus, a.stopreason) == (SolveStatus.STOPPED, StopType.TIME_LIMIT)
    assert spent < limit + 1.0  # generous: the solve itself polls far more often


@pytest.mark.parametrize("n", [200, 1000])
def test_an_optimum_with_more_active_rows_than_columns(n):
    # min sum (x_i - 2)^2 with x_i <= 1, sum x_i^2 <= n and sum x_i <= n: at x = 1 every bound
    # and both rows over all columns are active, n + 2 of them in n dimensions, and the
    # multipliers are not unique. The dense rows stay out of the subproblems' factor.
    p = zv.problem()
    p.setOutputEnabled(False)
    v = p.addVariables(n, lb=-FREE, ub=1, name="")
    p.addConstraint(zv.Sum(t * t for t in v) <= n, zv.Sum(v) <= n)
    p.setObjective(zv.Sum((t - 2) * (t - 2) for t in v))
    p.nlpSetInitVal(list(v), [0.0] * n)
    p.controls.timelimit = 60
    p.optimize()
    a = p.attributes
    assert (a.solvestatus, a.solstatus, a.nlpstatus) == (
        SolveStatus.COMPLETED, SolStatus.OPTIMAL, NLP_SOLUTION)
    assert np.allclose(p.getSolution(list(v)), 1.0, atol=1e-7)
    assert p.attributes.objval == pytest.approx(n, rel=1e-9)


@pytest.mark.parametrize("start", [
    [0, 0, 0, 0, 0, 0, 2],  # nothing flows: the pool's quality is out of the gradients' sight
    [80.7, 51.5, 55.4, 56.2, 148.1, 94.9, 2.35],  # a start whose first step empties the pool
], ids=["empty pool", "full pool"])
def test_a_pooling_problem_is_not_left_where_nothing_flows(start):
    # Haverly's pooling problem (crudes a, b into a pool of quality q, crude c straight to the
    # products X, Y): every point with no flow is stationary whatever q is, but q can slide
    # along that flat valley to where making X pays; the solve ends at the local optimum -100
    # (all X, pool quality 3), not "optimal" at 0.
    p = zv.problem()
    p.setOutputEnabled(False)
    v = list(p.addVariables(6, lb=0, name="")) + [p.addVariable(lb=1, ub=3, name="q")]
    a, b, cx, cy, px, py, q = v
    p.addConstraint(a + b - px - py == 0, q * px + q * py - 3 * a - b == 0,
                    px + cx <= 100, py + cy <= 200,
                    q * px - 2.5 * px - 0.5 * cx <= 0, q * py - 1.5 * py + 0.5 * cy <= 0)
    p.setObjective(6 * a + 16 * b + 10 * (cx + cy) - 9 * (px + cx) - 15 * (py + cy))
    p.nlpSetInitVal(v, start)
    p.controls.timelimit = 60
    p.optimize()
    a_ = p.attributes
    assert (a_.solvestatus, a_.solstatus) == (SolveStatus.COMPLETED, SolStatus.OPTIMAL)
    assert a_.objval == pytest.approx(-100.0, abs=1e-6)
