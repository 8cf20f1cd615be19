"""Partial MIP starts: a start that gives only some columns is reported completed only when a
solution of the model extends it, and infeasible when none can."""

import itertools
import random

import pytest

import zelvo as zv
from zelvo.enums import SolStatus, SolveStatus, StopType

COMPLETED, INFEASIBLE, NOT_TAKEN = 2, 3, 4

W, V = [3, 4, 5, 8, 9, 10, 11, 13], [4, 5, 7, 9, 11, 12, 14, 16]


def knapsack():
    # The first two items exclude each other.
    p = zv.problem()
    x = [p.addVariable(vartype=zv.binary) for _ in W]
    p.addConstraint(zv.Sum(w * xi for w, xi in zip(W, x)) <= 30)
    p.addConstraint(x[0] + x[1] <= 1)
    p.setObjective(zv.Sum(v * xi for v, xi in zip(V, x)), sense=zv.maximize)
    return p, x


KNAPSACK_BEST = max(
    sum(v for v, on in zip(V, pick) if on) for pick in itertools.product((0, 1), repeat=len(W))
    if sum(w for w, on in zip(W, pick) if on) <= 30 and pick[0] + pick[1] <= 1)


def parity():
    # x + 2y = 3 leaves y a whole number only for x = 1: the relaxation alone cannot tell.
    p = zv.problem()
    x = p.addVariable(vartype=zv.binary)
    y = p.addVariable(ub=5, vartype=zv.integer)
    p.addConstraint(x + 2 * y == 3)
    p.setObjective(y + x)
    return p, [x, y]


def semicontinuous():
    # s is 0 or between 2 and 5.
    p = zv.problem()
    s = p.addVariable(ub=5, vartype=zv.semicontinuous, threshold=2)
    z = p.addVariable(ub=10)
    b = p.addVariable(vartype=zv.binary)
    p.addConstraint(s + z + b >= 3)
    p.setObjective(2 * z + s + 3 * b)
    return p, [s, z, b]


def indicator():
    # b = 1 forces x + y <= 1 (a constraint the solve rewrites into rows of its own).
    p = zv.problem()
    x = p.addVariable(ub=4)
    b = p.addVariable(vartype=zv.binary)
    y = p.addVariable(ub=2)
    p.addIndicator(b == 1, x + y <= 1)
    p.setObjective(x + 2 * b + y, sense=zv.maximize)
    return p, [x, b, y]


@pytest.mark.parametrize("model, start, status, best", [
    (knapsack, {0: 1.0}, COMPLETED, KNAPSACK_BEST),
    (knapsack, {0: 1.0, 5: 1.0, 7: 0.0}, COMPLETED, KNAPSACK_BEST),
    (knapsack, {0: 1.0, 1: 1.0}, INFEASIBLE, KNAPSACK_BEST),       # together they break a row
    (knapsack, {5: 1.0, 6: 1.0, 7: 1.0}, INFEASIBLE, KNAPSACK_BEST),  # too heavy together
    (parity, {0: 1.0}, COMPLETED, 2.0),
    (parity, {0: 1e-9}, INFEASIBLE, 2.0),                        # rounded to 0: y would be 1.5
    (semicontinuous, {0: 0.0}, COMPLETED, 3.0),
    (semicontinuous, {0: 3.0}, COMPLETED, 3.0),
    (semicontinuous, {0: 1.0}, INFEASIBLE, 3.0),                 # in the gap below 2
    (indicator, {1: 1.0, 0: 0.5}, COMPLETED, 6.0),
    (indicator, {1: 1.0, 0: 3.0}, INFEASIBLE, 6.0),
])
def test_a_partial_start_is_completed_or_shown_infeasible(model, start, status, best):
    p, x = model()
    p.setOutputEnabled(False)
    p.addMipSol(list(start.values()), [x[j] for j in start], name="partial")
    seen = []
    p.addUserSolNotifyCallback(lambda view, data, name, st: seen.append((name, st)))
    p.optimize()
    assert seen == [("partial", status)]
    assert p.attributes.solstatus == SolStatus.OPTIMAL
    assert p.attributes.objval == pytest.approx(best)


def test_the_completed_point_is_the_start_the_search_gets(capsys):
    p, x = knapsack()
    p.addMipSol([1.0], [x[0]], name="partial")
    capsys.readouterr()
    p.optimize()
    # The search is handed a whole point that fits the model, not the partial one.
    out = capsys.readouterr().out
    assert "MIP start solution is feasible" in out
    assert p.attributes.objval == pytest.approx(KNAPSACK_BEST)


def test_only_the_latest_partial_start_is_tried_and_full_starts_go_first():
    p, x = knapsack()
    p.setOutputEnabled(False)
    p.addMipSol([1.0], [x[0]], name="fits")
    p.addMipSol([1.0, 1.0], [x[0], x[1]], name="breaks")
    seen = []
    p.addUserSolNotifyCallback(lambda view, data, name, st: seen.append((name, st)))
    p.optimize()
    assert seen == [("fits", 0), ("breaks", INFEASIBLE)]
    # A full start that fits is taken as it is; no partial one is then tried.
    seen.clear()
    p.addMipSol([1.0] + [0.0] * (len(W) - 1), name="full")
    p.optimize()
    assert seen == [("fits", 0), ("breaks", 0), ("full", 1)]
    assert p.attributes.objval == pytest.approx(KNAPSACK_BEST)


def test_a_full_start_with_a_semicontinuous_column_at_zero_is_accepted():
    # 0 is a value of a semi-continuous column although it lies below its bounds.
    p, (s, z, b) = semicontinuous()
    p.setOutputEnabled(False)
    p.addMipSol([0.0, 3.0, 0.0], [s, z, b], name="full")
    seen = []
    p.addUserSolNotifyCallback(lambda view, data, name, st: seen.append((name, st)))
    p.optimize()
    assert seen == [("full", 1)]
    assert p.attributes.objval == pytest.approx(3.0)


def subset_sum(n=20, seed=3):
    # One equality over binaries with scattered weights: completing a start takes a search.
    rnd = random.Random(seed)
    p = zv.problem()
    p.setOutputEnabled(False)
    x = [p.addVariable(vartype=zv.binary) for _ in range(n)]
    a = [rnd.randint(50, 100) for _ in range(n)]
    p.addConstraint(zv.Sum(ai * xi for ai, xi in zip(a, x)) == sum(a) // 2)
    p.setObjective(zv.Sum(rnd.randint(1, 9) * xi for xi in x))
    return p, x


def stop_at_once(p):
    p.addPresolveCallback(lambda view, data: view.interrupt(StopType.USER))


def no_nodes(p):
    p.controls.maxnode = 0


# Without a limit the same start is completed: the limit alone keeps the search from it.
@pytest.mark.parametrize("limit, status", [
    (None, COMPLETED), (stop_at_once, NOT_TAKEN), (no_nodes, NOT_TAKEN)])
def test_a_completion_stopped_by_a_limit_is_not_claimed(limit, status):
    p, x = subset_sum()
    p.addMipSol([1.0], [x[0]], name="partial")
    seen = []
    p.addUserSolNotifyCallback(lambda view, data, name, st: seen.append((name, st)))
    if limit:
        limit(p)
    p.optimize()
    assert seen == [("partial", status)]
    assert (p.attributes.solvestatus == SolveStatus.STOPPED) == (limit is not None)
