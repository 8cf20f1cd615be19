"""The best bound the MIP search reports is a proven bound, whatever the gap it stops at."""
import os

import pytest

import zelvo as zv
from zelvo.enums import SolStatus

from instances import instance_path

# (instance, published optimum); all of them minimise.
INSTANCES = [("egout", 568.1007), ("flugpl", 1201500), ("lseu", 1120), ("dcmulti", 188182)]




@pytest.mark.parametrize("relstop", [1e-4, 1e-2, 0.2])
@pytest.mark.parametrize("nodeengine", [1, 0])
@pytest.mark.parametrize("name, optimum", INSTANCES, ids=[i[0] for i in INSTANCES])
def test_reported_bound_never_passes_the_optimum(name, optimum, nodeengine, relstop):
    if name == "dcmulti" and os.environ.get("ZELVO_UNDER_SANITIZER"):
        pytest.skip("dcmulti is too slow for the instrumented build")
    p = zv.problem()
    p.setOutputEnabled(False)
    p.readProb(instance_path(name))
    p.controls.nodeengine = nodeengine
    p.controls.miprelstop = relstop
    p.optimize()
    at = p.attributes
    objval, bound = at.mipobjval, at.bestbound
    slack = 1e-9 * abs(optimum)
    assert bound <= optimum + slack
    assert objval >= optimum - slack
    # Stopping "optimal" means the incumbent is proven within the gap asked for.
    assert objval - bound <= relstop * abs(objval) + slack


def test_maximising_search_reports_an_upper_bound():
    # Weights and values with many near-ties, so that a loose gap stops early.
    w = [23, 31, 29, 44, 53, 38, 63, 85, 89, 82]
    v = [92, 57, 49, 68, 60, 43, 67, 84, 87, 72]
    cap = 165
    best = max(sum(v[i] for i in range(10) if m >> i & 1)
               for m in range(1 << 10) if sum(w[i] for i in range(10) if m >> i & 1) <= cap)
    for relstop in (0.0, 0.05, 0.3):
        p = zv.problem()
        p.setOutputEnabled(False)
        x = [p.addVariable(vartype=zv.binary) for _ in w]
        p.addConstraint(zv.Sum(wi * xi for wi, xi in zip(w, x)) <= cap)
        p.setObjective(zv.Sum(vi * xi for vi, xi in zip(v, x)), sense=zv.maximize)
        p.controls.nodeengine = 1
        p.controls.miprelstop = relstop
        p.optimize()
        assert p.attributes.bestbound >= best - 1e-9
        assert p.attributes.mipobjval <= best + 1e-9
        if relstop == 0.0:
            assert p.attributes.mipobjval == pytest.approx(best)


def random_mip(seed):
    """A small bounded MIP with mixed row senses, ranges, negative coefficients and columns
    with one infinite bound: the rows' implied bounds meet every case of the propagation."""
    import random
    rng = random.Random(seed)
    p = zv.problem()
    p.setOutputEnabled(False)
    xs = []
    for j in range(8):
        kind = rng.choice(["int", "int", "bin", "cont", "free"])
        if kind == "int":
            xs.append(p.addVariable(lb=rng.randint(-5, 0), ub=rng.randint(1, 9), vartype=zv.integer))
        elif kind == "bin":
            xs.append(p.addVariable(vartype=zv.binary))
        elif kind == "cont":
            xs.append(p.addVariable(lb=-3, ub=rng.choice([4, zv.infinity])))
        else:
            xs.append(p.addVariable(lb=-zv.infinity, ub=6, vartype=zv.integer))
    for _ in range(6):
        expr = zv.Sum(rng.choice([-7, -3, -2, -1, 1, 2, 3, 5]) * x for x in rng.sample(xs, 4))
        rhs = rng.randint(-6, 12)
        sense = rng.choice(["<=", ">=", "==", "range"])
        if sense == "<=":
            p.addConstraint(expr <= rhs)
        elif sense == ">=":
            p.addConstraint(expr >= -rhs)
        elif sense == "==":
            p.addConstraint(expr == rhs)
        else:
            p.addConstraint(zv.constraint(body=expr, lb=rhs - 6, ub=rhs))
    p.setObjective(zv.Sum(rng.randint(-4, 4) * x for x in xs), sense=rng.choice([1, -1]))
    p.controls.miprelstop = 0
    p.controls.timelimit = 30
    return p


@pytest.mark.parametrize("seed", range(40))
def test_node_engine_agrees_with_highs_on_random_mips(seed):
    results = []
    for nodeengine in (0, 1):
        p = random_mip(seed)
        p.controls.nodeengine = nodeengine
        p.optimize()
        status = p.attributes.solstatus
        results.append((status, p.attributes.mipobjval if status == SolStatus.OPTIMAL else None))
    (hs, hv), (es, ev) = results
    assert es == hs
    if hv is not None:
        assert ev == pytest.approx(hv, abs=1e-6)


def test_search_stopped_inside_a_node_counts_that_node():
    # Stopped inside the root's LP, before the root has any bound or children: the best bound
    # may not claim anything the search has not proven (the optimum, by enumeration, is 309).
    w = [23, 31, 29, 44, 53, 38, 63, 85, 89, 82]
    v = [92, 57, 49, 68, 60, 43, 67, 84, 87, 72]
    p = zv.problem()
    p.setOutputEnabled(False)
    x = [p.addVariable(vartype=zv.binary) for _ in w]
    p.addConstraint(zv.Sum(wi * xi for wi, xi in zip(w, x)) <= 165)
    p.setObjective(zv.Sum(vi * xi for vi, xi in zip(v, x)), sense=zv.maximize)
    p.controls.nodeengine = 1
    p.controls.cutstrategy = 0  # root cuts would make the root's relaxation integral
    p.controls.lplogfreq = 1
    p.addLplogCallback(lambda view, *a: view.interrupt(1001))
    p.optimize()
    assert p.attributes.stopreason == 1001
    assert p.attributes.bestbound >= 309 - 1e-9
