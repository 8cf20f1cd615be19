"""Nonlinear models with integer columns: branch-and-bound over SLP relaxations, its
statuses, limits and interrupts, and the slpintsol callback raised by its new solutions."""

import itertools
import math

import pytest
from scipy.optimize import minimize_scalar

import zelvo as zv
from zelvo.enums import MIPStatus, NLPStatus, SolStatus, SolveStatus, StopType


def problem():
    p = zv.problem()
    p.setOutputEnabled(False)
    return p


# ---- convex MINLPs with known optima ------------------------------------------------------------

def nearest_lattice_point():
    """min (x - 2.6)^2 + (y - 1.4)^2 over the integers: (3, 1)."""
    p = problem()
    x, y = p.addVariables(2, lb=-10, ub=10, vartype=zv.integer)
    p.setObjective((x - 2.6) ** 2 + (y - 1.4) ** 2)
    return p, [3, 1], 0.4 ** 2 + 0.4 ** 2


KNAP_V = [4.0, 3.0, 5.0, 2.5]
KNAP_W = [3, 2, 4, 1]
KNAP_CAP = 9


def nonlinear_knapsack():
    """max sum v_i log(1 + x_i), sum w_i x_i <= 9, x_i in 0..3: the enumerated optimum."""
    p = problem()
    x = p.addVariables(4, ub=3, vartype=zv.integer)
    p.addConstraint(zv.Sum(w * xi for w, xi in zip(KNAP_W, x)) <= KNAP_CAP)
    p.setObjective(zv.Sum(v * zv.log(1 + xi) for v, xi in zip(KNAP_V, x)), sense=zv.maximize)
    best = max((sum(v * math.log(1 + k) for v, k in zip(KNAP_V, ks)), ks)
               for ks in itertools.product(range(4), repeat=4)
               if sum(w * k for w, k in zip(KNAP_W, ks)) <= KNAP_CAP)
    return p, list(best[1]), best[0]


def binaries_with_exp_and_log():
    """min exp(-x) - log(1 + x) + x^2/20 + 0.1 b0 + 0.3 b1, x <= 1 + 2 b0 + 3 b1, at most one
    b: each choice's continuous optimum found by SciPy, the best choice is the optimum."""
    p = problem()
    x = p.addVariable(ub=10)
    b = p.addVariables(2, vartype=zv.binary)
    p.addConstraint(x <= 1 + 2 * b[0] + 3 * b[1])
    p.addConstraint(b[0] + b[1] <= 1)
    p.setObjective(zv.exp(-x) - zv.log(1 + x) + x ** 2 / 20 + 0.1 * b[0] + 0.3 * b[1])
    options = []
    for b0, b1 in [(0, 0), (1, 0), (0, 1)]:
        r = minimize_scalar(lambda v: math.exp(-v) - math.log(1 + v) + v * v / 20,
                            bounds=(0, 1 + 2 * b0 + 3 * b1), method="bounded",
                            options={"xatol": 1e-10})
        options.append((r.fun + 0.1 * b0 + 0.3 * b1, [r.x, b0, b1]))
    best = min(options)
    return p, best[1], best[0]


def integers_in_a_disc():
    """max 2x + y, x^2 + y^2 <= 10 (a quadratic row), x, y integer: (3, 1)."""
    p = problem()
    x, y = p.addVariables(2, lb=-5, ub=5, vartype=zv.integer)
    p.addConstraint(x * x + y * y <= 10)
    p.setObjective(2 * x + y, sense=zv.maximize)
    return p, [3, 1], 7.0


def one_of_three():
    """min sum (x_i - c_i)^2 with at most one x_i non-zero (a set of type 1): x1 = 2.5."""
    p = problem()
    x = p.addVariables(3, ub=5)
    p.addSOS(list(x), [1, 2, 3])
    p.setObjective((x[0] - 1.5) ** 2 + (x[1] - 2.5) ** 2 + zv.sin(x[2] - 0.5) ** 2)
    return p, [0, 2.5, 0], 1.5 ** 2 + math.sin(0.5) ** 2


@pytest.mark.parametrize("model", [nearest_lattice_point, nonlinear_knapsack,
                                   binaries_with_exp_and_log, integers_in_a_disc, one_of_three])
def test_convex_minlps_reach_their_known_optima(model):
    p, xbest, objbest = model()
    seen = []
    p.addSlpIntSolCallback(lambda view, data: seen.append(view.getCallbackSolution()))
    p.optimize()
    a = p.attributes
    assert (a.solvestatus, a.solstatus, a.mipstatus) == (
        SolveStatus.COMPLETED, SolStatus.OPTIMAL, MIPStatus.OPTIMAL)
    assert a.nlpstatus == NLPStatus.SOLUTION
    assert a.objval == pytest.approx(objbest, rel=1e-6, abs=1e-8)
    assert a.mipobjval == a.objval == a.bestbound
    assert p.getSolution()[:len(xbest)] == pytest.approx(xbest, abs=1e-5)
    assert a.nodes >= 1
    # Every new solution was announced, integral where it has to be; the last one stands.
    assert seen
    assert seen[-1][:len(xbest)] == pytest.approx(p.getSolution()[:len(xbest)])
    for s in seen:
        for v, t in zip(s, p.getColType(0, len(xbest) - 1)):
            if t in "IB":
                assert v == pytest.approx(round(v), abs=1e-5)


@pytest.mark.parametrize("vartype, target, expected", [
    (zv.partiallyinteger, 1.6, 2.0),  # integral below its threshold 2.5
    (zv.partiallyinteger, 4.3, 4.3),  # continuous above it
    (zv.semiinteger, 1.6, 3.0),       # 0 or an integer of at least 2.5: (1.4)^2 < (1.6)^2
    (zv.semiinteger, 0.9, 0.0),
    (zv.semiinteger, 4.4, 4.0),
    (zv.semicontinuous, 1.6, 2.5),
    (zv.semicontinuous, 4.4, 4.4),
])
def test_restricted_column_types_in_a_nonlinear_objective(vartype, target, expected):
    p = problem()
    x = p.addVariable(vartype=vartype, threshold=2.5, ub=10)
    p.setObjective((x - target) ** 2)
    p.optimize()
    assert p.attributes.mipstatus == MIPStatus.OPTIMAL
    assert p.getSolution(x) == pytest.approx(expected, abs=1e-6)


def test_integer_columns_without_an_integral_solution_are_infeasible():
    # x^2 + y^2 <= 1.5 and x + y >= 1.6 hold (0.8, 0.8) but no integer point.
    p = problem()
    x, y = p.addVariables(2, lb=-3, ub=3, vartype=zv.integer)
    p.addConstraint(x * x + y * y <= 1.5)
    p.addConstraint(x + y >= 1.6)
    p.setObjective(zv.exp(x) + y)
    seen = []
    p.addSlpIntSolCallback(lambda *a: seen.append(1))
    p.optimize()
    a = p.attributes
    assert (a.solvestatus, a.solstatus, a.mipstatus) == (
        SolveStatus.COMPLETED, SolStatus.INFEASIBLE, MIPStatus.INFEAS)
    assert a.nodes >= 3 and not seen  # root and both children were solved


def linear_knapsack(nodeengine):
    p = problem()
    x = p.addVariables(6, vartype=zv.binary)
    p.addConstraint(zv.Sum((3 + i) * xi for i, xi in enumerate(x)) <= 13.5)
    p.setObjective(zv.Sum((5 + 2 * i) * xi for i, xi in enumerate(x)), sense=zv.maximize)
    p.controls.nodeengine = nodeengine
    p.controls.cutstrategy = 0
    return p


@pytest.mark.parametrize("model, limit", [
    (lambda: nonlinear_knapsack()[0], 2),
    (lambda: linear_knapsack(1), 2),
    (lambda: linear_knapsack(0), 0),  # HiGHS's MIP solver stops before its root
], ids=["minlp", "node-engine", "highs"])
def test_node_limit_stops_the_search(model, limit):
    p = model()
    p.controls.maxnode = limit
    p.optimize()
    a = p.attributes
    assert a.solvestatus == SolveStatus.STOPPED
    assert a.stopreason == StopType.NODE_LIMIT
    assert a.nodes == limit
    assert a.mipstatus in (MIPStatus.NO_SOL_FOUND, MIPStatus.SOLUTION)
    # Without the limit the same search completes.
    p.controls.maxnode = 2 ** 31 - 1
    p.optimize()
    assert p.attributes.mipstatus == MIPStatus.OPTIMAL


def test_gap_controls_end_the_search_early():
    p, _, best = nonlinear_knapsack()
    p.controls.miprelstop = 0
    p.optimize()
    exact_nodes = p.attributes.nodes
    # Any solution within 10 of the bound is good enough: the first one ends the search.
    p.controls.mipabsstop = 10
    sols = []
    p.addSlpIntSolCallback(lambda *a: sols.append(1))
    p.optimize()
    a = p.attributes
    assert (a.solvestatus, a.mipstatus) == (SolveStatus.COMPLETED, MIPStatus.OPTIMAL)
    assert len(sols) == 1 and a.nodes < exact_nodes
    assert best - 10 <= a.objval <= best + 1e-9


def test_interrupt_from_slpintsol_keeps_the_solution_found():
    p, xbest, objbest = nonlinear_knapsack()
    p.controls.miprelstop = 0
    seen = []

    def intsol(view, data):
        seen.append(view.getCallbackSolution())
        view.interrupt(StopType.USER)

    p.addSlpIntSolCallback(intsol)
    p.optimize()
    a = p.attributes
    assert len(seen) == 1
    assert (a.solvestatus, a.stopreason) == (SolveStatus.STOPPED, StopType.USER)
    assert (a.solstatus, a.mipstatus) == (SolStatus.FEASIBLE, MIPStatus.SOLUTION)
    assert p.getSolution() == pytest.approx(seen[0])
    # The bound of the open nodes is no worse than the solution (a maximisation).
    assert a.bestbound >= a.objval - 1e-9


def test_exception_in_slpintsol_comes_out_of_optimize():
    p, _, _ = nearest_lattice_point()
    err = ValueError("from slpintsol")
    calls = []

    def intsol(view, data):
        calls.append(1)
        raise err

    p.addSlpIntSolCallback(intsol)
    with pytest.raises(ValueError) as e:
        p.optimize()
    assert e.value is err
    assert calls == [1]  # the search stopped at the failure


def test_slpintsol_returning_a_value_warns():
    p, _, _ = nearest_lattice_point()
    p.addSlpIntSolCallback(lambda *a: 1)
    with pytest.warns(zv.ModelWarning, match="Callback 'slpintsol' returned a value"):
        p.optimize()
    assert p.attributes.mipstatus == MIPStatus.OPTIMAL


def test_ctrl_c_stops_the_search_cleanly():
    from conftest import run_python
    code = """
        import os, signal, zelvo as zv
        p = zv.problem(); p.setOutputEnabled(False)
        x = p.addVariables(8, ub=9, vartype=zv.integer)
        p.addConstraint(zv.Sum((i % 3 + 2) * x[i] for i in range(8)) <= 40.5)
        p.setObjective(zv.Sum((i + 1) * zv.log(1 + x[i]) for i in range(8)), sense=zv.maximize)
        p.controls.miprelstop = 0
        sent = []
        def intsol(view, data):
            if not sent:
                sent.append(1)
                os.kill(os.getpid(), signal.SIGINT)
        p.addSlpIntSolCallback(intsol)
        try:
            s = p.optimize()
            print(s[0].name, p.attributes.stopreason, p.attributes.mipstatus)
        except KeyboardInterrupt:
            print("KeyboardInterrupt")
        print("alive")
    """
    r = run_python(code)
    assert r.returncode == 0, r.stderr
    assert r.stdout.split() in (["STOPPED", str(int(StopType.CTRLC)),
                                 str(int(MIPStatus.SOLUTION)), "alive"],
                                ["KeyboardInterrupt", "alive"])


@pytest.mark.parametrize("setup, text", [
    (lambda p, x, y: p.msAddJob(description="j", colind=[x], initial=[1.0]), "multistart"),
    (lambda p, x, y: p.addIndicator(y == 1, x * x <= 3), "indicator"),
])
def test_what_the_search_does_not_take_is_refused(setup, text):
    p = problem()
    x = p.addVariable(ub=5, vartype=zv.integer)
    y = p.addVariable(vartype=zv.binary)
    p.setObjective((x - 1.5) ** 2 - y)
    setup(p, x, y)
    with pytest.raises(zv.SolverError, match=text):
        p.optimize()


def test_lp_optimize_and_flag_l_solve_the_continuous_relaxation():
    p, _, _ = nearest_lattice_point()
    seen = []
    p.addSlpIntSolCallback(lambda *a: seen.append(1))
    p.lpOptimize()
    assert p.attributes.solstatus == SolStatus.OPTIMAL
    assert p.getSolution() == pytest.approx([2.6, 1.4], abs=1e-6)
    p.optimize("l")  # the relaxation only
    assert p.getSolution() == pytest.approx([2.6, 1.4], abs=1e-6)
    assert not seen
    p.mipOptimize()
    assert p.getSolution() == pytest.approx([3, 1], abs=1e-6)
    assert seen
