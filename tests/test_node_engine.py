"""The best bound the MIP search reports is a proven bound, whatever the gap it stops at."""
import os

import pytest

import zelvo as zv

HERE = os.path.dirname(os.path.abspath(__file__))
# (instance, published optimum); all of them minimise.
INSTANCES = [("egout", 568.1007), ("flugpl", 1201500), ("lseu", 1120), ("dcmulti", 188182)]


def instance_path(name):
    for d in (os.environ.get("ZLVO_INSTANCE_DIR"), os.path.join(HERE, "data")):
        if d and os.path.exists(os.path.join(d, f"{name}.mps")):
            return os.path.join(d, f"{name}.mps")
    pytest.skip(f"{name}.mps is not there")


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
