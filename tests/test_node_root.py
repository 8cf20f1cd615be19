"""The node engine's root: problems it settles there report their optimum and a proven bound,
raise the search's log, and stop at a limit met while the root is still being worked on."""
import os

import pytest

import zelvo as zv
from zelvo.enums import MIPStatus, StopType
from instances import instance_path

# (instance, published optimum); all of them minimise.
ROOT_SETTLED = [("p0548", 8691), ("gt2", 21166), ("gesa2", 25779856.372), ("egout", 568.1007)]


def engine_problem(name, **controls):
    p = zv.problem()
    p.setOutputEnabled(False)
    p.readProb(instance_path(name))
    p.controls.nodeengine = 1
    for k, v in controls.items():
        setattr(p.controls, k, v)
    return p


@pytest.mark.parametrize("name, optimum", ROOT_SETTLED, ids=[i[0] for i in ROOT_SETTLED])
def test_root_settled_problem_reports_its_optimum_and_a_proven_bound(name, optimum):
    if name == "gesa2" and os.environ.get("ZELVO_UNDER_SANITIZER"):
        pytest.skip("gesa2 is too slow for the instrumented build")
    p = engine_problem(name)
    logs = []
    p.addMiplogCallback(lambda view, data: logs.append(view.attributes.bestbound))
    p.optimize()
    at = p.attributes
    slack = 1e-9 * abs(optimum)
    assert at.mipobjval == pytest.approx(optimum, rel=1e-8)
    assert at.bestbound <= optimum + slack
    assert at.mipobjval - at.bestbound <= p.controls.miprelstop * abs(at.mipobjval) + slack
    # The search logs at least once, however early it ends, and never a bound past the optimum.
    assert logs and all(b <= optimum + slack for b in logs)


def test_interrupt_from_the_first_log_stops_a_root_settled_search():
    p = engine_problem("p0548")
    p.addMiplogCallback(lambda view, data: view.interrupt(1001))
    p.optimize()
    assert p.attributes.stopreason == 1001
    assert p.attributes.bestbound <= 8691 + 1e-6


@pytest.mark.parametrize("limit", [0.005, 0.03])
def test_time_limit_met_inside_the_root_stops_with_a_proven_bound(limit):
    p = engine_problem("p0548", timelimit=limit)
    p.optimize()
    at = p.attributes
    assert at.bestbound <= 8691 + 1e-6
    if at.stopreason == StopType.TIME_LIMIT:
        if at.mipstatus == MIPStatus.SOLUTION:
            assert at.mipobjval >= 8691 - 1e-6
    else:  # the root settled it before the limit
        assert at.mipobjval == pytest.approx(8691)


def test_tree_search_after_the_root_reaches_the_published_optimum():
    # bell5: general integers with wide ranges, closed by a tree of some thousand nodes.
    if os.environ.get("ZELVO_UNDER_SANITIZER"):
        pytest.skip("bell5 is too slow for the instrumented build")
    optimum = 8966406.49152
    p = engine_problem("bell5")
    p.optimize()
    at = p.attributes
    assert at.mipobjval == pytest.approx(optimum, rel=1e-9)
    assert optimum - at.mipobjval * p.controls.miprelstop <= at.bestbound <= optimum + 1e-6


@pytest.mark.parametrize("name, optimum", [("flugpl", 1201500), ("dcmulti", 188182)])
def test_search_cut_short_after_its_root_then_solved_again(name, optimum):
    # The root run of the presolved problem may still be winding down when a search stops at
    # its first node; the next solve of the same problem starts clean and reaches the optimum.
    if name == "dcmulti" and os.environ.get("ZELVO_UNDER_SANITIZER"):
        pytest.skip("dcmulti is too slow for the instrumented build")
    p = engine_problem(name, maxnode=1)
    p.addMiplogCallback(lambda view, data: view.interrupt(1001))
    p.optimize()
    assert p.attributes.stopreason == 1001
    assert p.attributes.bestbound <= optimum + 1e-6
    p.removeMiplogCallback()
    p.controls.maxnode = 10**9
    p.optimize()
    assert p.attributes.mipobjval == pytest.approx(optimum, rel=1e-9)
    assert p.attributes.bestbound <= optimum + 1e-6
