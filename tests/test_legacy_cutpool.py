"""The deprecated lower-case cut-pool methods: cuts stored as zelvo.poolcut objects and read
back, loaded into the node LP of a small knapsack (and deleted again) from a node callback,
two-call lists that never return more than they were given room for, strong branching with a
Python function, and the refusals of wrong cut lists and capacities."""

import re
import warnings

import pytest

import zelvo
from test_cuts import lp  # max x + y over 0 <= x <= 3, 0 <= y <= 2, x + y <= 4

pytestmark = pytest.mark.filterwarnings("ignore::zelvo.DeprecationWarning")

REPLACED = {"storecuts": "storeCuts", "addcuts": "addCuts", "loadcuts": "loadCuts",
            "delcuts": "delCuts", "delcpcuts": "delCPCuts", "getcutlist": "getCutList",
            "getcpcutlist": "getCPCutList", "getcpcuts": "getCPCuts", "getcutmap": "getCutMap",
            "getcutslack": "getCutSlack", "strongbranchcb": "strongBranchCB"}


CUTS = (0, [1, 2, 3], ["L", "G", "E"], [1.0, -5.0, 2.5], [0, 2, 3, 5], None, [0, 1, 1, 1, 0],
        [1.0, 2.0, -1.0, 1.0, 0.5])


def store(p, nodups=0):
    cutind = ["stale"] * 7
    args = list(CUTS)
    args[0], args[5] = nodups, cutind
    assert p.storecuts(*args) is None
    return cutind


@pytest.mark.parametrize("name, use", REPLACED.items())
def test_each_name_warns_before_it_looks_at_its_arguments(name, use):
    p = lp()
    with warnings.catch_warnings():
        warnings.simplefilter("error", zelvo.DeprecationWarning)
        with pytest.raises(zelvo.DeprecationWarning,
                           match=f"^{re.escape(f'Deprecated in Zelvo 9.8: use problem.{use} instead.')}$"):
            getattr(p, name)(object())
    assert p.getCPCutList()[0] == [] and hasattr(p, use)


def test_stored_cuts_read_back_through_the_old_getters():
    p = lp()
    cuts = store(p)
    assert len(cuts) == 3 and all(type(c) is zelvo.poolcut for c in cuts)
    cuttype, rowtype, start, colind, cutcoef, rhs = [], [None] * 9, [], [], [], []
    p.getcpcuts(cuts, 100, cuttype, rowtype, start, colind, cutcoef, rhs)
    assert (cuttype, rowtype, start, rhs) == ([1, 2, 3], ["L", "G", "E"], [0, 2, 3, 5],
                                              [1.0, -5.0, 2.5])
    assert [v.name for v in colind] == ["x", "y", "y", "x", "y"]
    assert cutcoef == [1.0, 2.0, -1.0, 0.5, 1.0]
    # A capacity below the coefficients cuts them, never the cuts.
    p.getcpcuts(cuts[:2], 2, cuttype, rowtype, start, colind, cutcoef, rhs)
    assert (start, len(colind), cutcoef, rhs) == ([0, 2, 3], 2, [1.0, 2.0], [1.0, -5.0])
    # Lists of the pool: the count is the whole list, the entries no more than asked for.
    found, viol = [], [0.0] * 5
    assert p.getcpcutlist(-1, -1, -1e20, 2, found, viol) == 3
    assert len(found) == len(viol) == 2 and all(type(c) is zelvo.poolcut for c in found)
    assert p.getcpcutlist(-1, -1, -1e20, 10, None, viol) == 3 and len(viol) == 3
    # Rows of cuts never loaded are -1; slacks come from the last solution.
    cutmap = [7]
    p.getcutmap(cuts, cutmap)
    assert cutmap == [-1, -1, -1]
    p.lpOptimize()
    x, y = p.getSolution(["x", "y"])
    assert p.getcutslack(cuts[0]) == pytest.approx(1.0 - (x + 2 * y))
    p.delcpcuts(-1, -1, [cuts[1]])
    assert p.getcpcutlist(-1, -1, -1e20, 10, None, None) == 2
    p.delcpcuts(-1, -1, None)
    assert p.getcpcutlist(-1, -1, -1e20, 10, None, None) == 0


def knapsack():
    """max 5a + 4b + 3c, 2a + 3b + c <= 4.5 over binaries: 8 with a and c; with a <= 0, 7."""
    p = zelvo.problem()
    p.setOutputEnabled(False)
    a, b, c = (p.addVariable(vartype=zelvo.binary) for _ in range(3))
    p.addConstraint(2 * a + 3 * b + c <= 4.5)
    p.setObjective(5 * a + 4 * b + 3 * c, sense=zelvo.maximize)
    p.controls.nodeengine = 1
    p.controls.cutstrategy = 0
    return p


@pytest.mark.parametrize("delete, optimum", [(False, 7.0), (True, 8.0)])
def test_pool_cuts_loaded_at_a_node_bind_and_deleting_them_restores_the_bound(delete, optimum):
    p = knapsack()
    cut = ["slot"]
    p.storecuts(0, [7], ["L"], [0.0], [0, 1], cut, [0], [1.0])
    seen = []

    def optnode(view, data):
        active = []
        seen.append(view.getcutlist(-1, -1, 10, active))
        if len(seen) == 1:
            view.loadcuts(coltype=7, interp=1, cutind=cut)
        elif len(seen) == 2:
            assert all(type(c) is zelvo.poolcut for c in active) and len(active) == 1
            rows = []
            view.getcutmap(cut, rows)
            assert rows[0] >= 1
            if delete:
                view.delcuts(0, -1, -1, -1e20, None)

    p.addOptnodeCallback(optnode)
    p.optimize()
    assert p.attributes.objval == pytest.approx(optimum)
    assert seen[:2] == [0, 1]
    if delete:
        assert seen[2] == 0


def test_cuts_added_at_a_node_bind_that_node():
    p = knapsack()
    rounds = []

    def optnode(view, data):
        rounds.append(view.getcutlist(-1, -1, 0, None))
        if len(rounds) == 1:
            view.addcuts([1], ["L"], [0.0], [0, 1], [0], [1.0])
            view.addcuts([], [], [], None, [], [])

    p.addOptnodeCallback(optnode)
    p.optimize()
    assert rounds[:2] == [0, 1]


def test_strong_branching_calls_back_after_each_branch():
    p = lp()
    x, y = p.getVariable()
    calls, objval, status = [], [None] * 5, []

    def solved(view, data, branch):
        calls.append((data, branch))

    p.strongbranchcb([x, "y"], ["U", "U"], [1.0, 1.0], 100, objval, status, solved, "d")
    assert calls == [("d", 0), ("d", 1)]
    assert objval == pytest.approx([3.0, 4.0]) and len(status) == 2
    err = ValueError("stop")

    def fails(view, data, branch):
        raise err

    with pytest.raises(ValueError) as e:
        p.strongbranchcb([x], ["U"], [1.0], 100, objval, status, fails, None)
    assert e.value is err


REFUSALS = [
    (lambda p, c: p.loadcuts(0, 0, [1]), "Value is not a poolcut object"),
    (lambda p, c: p.getcutmap([c, "x"], []), "Value is not a poolcut object"),
    (lambda p, c: p.getcutslack(1), "getcutslack must be provided a single cut as the only "
                                    "argument"),
    (lambda p, c: p.addcuts([1], ["L"], [1.0], [0, 1, 1], [0], [1.0]),
     "Mismatched lengths in arguments: expected 2, found 3"),
    (lambda p, c: p.storecuts(0, [1], ["L"], [1.0], None, [], [0], [1.0]),
     "Must provide argument start"),
    (lambda p, c: p.addcuts([1], None, [1.0], [0, 1], [0], [1.0]),
     "Must provide argument rowtype"),
    (lambda p, c: p.storecuts(0, [1], ["L"], [1.0], [0, 2], [], None, [1.0, 1.0]),
     "Must provide argument colind"),
    (lambda p, c: p.storecuts(0, [1, 1], ["L", "L"], [1.0, 1.0], [0, 2, 1], [], [0, 1],
                              [1.0, 1.0]), "Cut starts must not decrease"),
    (lambda p, c: p.storecuts(0, [1], ["L"], [1.0], [1, 2], [], [0], [1.0]),
     "The first cut start must be 0"),
    (lambda p, c: p.getcutlist(-1, -1, -1, []), "Invalid array length -1"),
    (lambda p, c: p.getcpcutlist(-1, -1, 0.0, -2, [], []), "Invalid array length -2"),
    (lambda p, c: p.getcpcuts([c], -1, [], [], [], [], [], []), "Invalid array length -1"),
    (lambda p, c: p.getcpcuts(None, 1, [], [], [], [], [], []),
     "Must provide argument rowind"),
    (lambda p, c: p.delcpcuts(2 ** 31, 0, None), "Index out of range: 2147483648"),
    (lambda p, c: p.strongbranchcb([0, 1], ["U"], [1.0, 1.0], 1, [], [], None, None),
     "Mismatched lengths in arguments: expected 2, found 1"),
]


@pytest.mark.parametrize("call, text", REFUSALS)
def test_refusals_leave_the_pool_as_it_was(call, text):
    p = lp()
    (c,) = (lambda cut: (p.storecuts(0, [1], ["L"], [3.0], [0, 1], cut, [0], [1.0]), cut)[1])([])
    with pytest.raises(zelvo.InterfaceError, match=f"^{re.escape(text)}$"):
        call(p, c)
    assert p.getcpcutlist(-1, -1, -1e20, 10, None, None) == 1


def test_outputs_must_be_lists_and_are_refilled_after_the_call():
    p = lp()
    with pytest.raises(zelvo.ModelError, match="Unexpected argument to conv_arr2obj"):
        p.storecuts(0, [1], ["L"], [3.0], [0, 1], (), [0], [1.0])
    # The library stored the cut all the same.
    assert p.getcpcutlist(-1, -1, -1e20, 10, None, None) == 1
