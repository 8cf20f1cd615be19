"""The cut pool through the problem's cut methods: pooled cuts come back as stored, lists
select by type and violation, managed cuts bind later solves, and handles that name no cut
of the problem's pool are refused."""
import pytest

import zelvo


def lp():
    """max x + y over 0 <= x <= 3, 0 <= y <= 2, x + y <= 4: optimum 4 at x = 2..3."""
    p = zelvo.problem()
    p.setOutputEnabled(False)
    x = p.addVariable(name="x", ub=3)
    y = p.addVariable(name="y", ub=2)
    p.addConstraint(x + y <= 4, name="cap")
    p.setObjective(x + y, sense=zelvo.maximize)
    return p


@pytest.fixture
def p():
    return lp()


CUTS = dict(cuttype=[1, 2, 3], rowtype=["L", "G", "E"], rhs=[1.0, -5.0, 2.5],
            start=[0, 2, 3, 5], colind=[0, 1, 1, 1, 0], cutcoef=[1.0, 2.0, -1.0, 1.0, 0.5])


def test_stored_cuts_read_back_as_stored(p):
    handles = p.storeCuts(0, **CUTS)
    assert len(handles) == 3 and all(type(h) is zelvo.poolcut for h in handles)
    cuttype, rowtype, start, colind, cutcoef, rhs = p.getCPCuts(handles)
    assert (cuttype, rowtype, rhs) == ([1, 2, 3], ["L", "G", "E"], [1.0, -5.0, 2.5])
    # Within a cut the columns come back in ascending order.
    assert start == [0, 2, 3, 5]
    assert colind == [0, 1, 1, 0, 1] and cutcoef == [1.0, 2.0, -1.0, 0.5, 1.0]
    assert p.getCPCuts(handles[1:2]) == ([2], ["G"], [0, 1], [1], [-1.0], [-5.0])
    assert p.getCPCuts([]) == ([], [], [0], [], [], [])


def test_a_column_given_twice_counts_once(p):
    h = p.storeCuts(0, [0], ["L"], [3.0], [0, 3], [0, 1, 0], [1.0, 1.0, 2.0])
    assert p.getCPCuts(h)[3:5] == ([0, 1], [3.0, 1.0])


@pytest.mark.parametrize("cuttype, interp, expect", [
    (0, -1, [0, 1, 2]), (2, 1, [1]), (1, 2, [0, 2]), (3, 3, [2]), (2, 2, [1, 2]), (4, 1, [])])
def test_pool_lists_select_by_type(p, cuttype, interp, expect):
    handles = p.storeCuts(0, **CUTS)
    found, viol = p.getCPCutList(cuttype, interp)
    assert p.getCPCuts(found)[0] == [CUTS["cuttype"][k] for k in expect]
    assert len(viol) == len(found)
    # Each call makes new objects, for the same cuts.
    again, _ = p.getCPCutList(cuttype=cuttype, interp=interp)
    assert all(a is not b for a, b in zip(found, again))
    assert p.getCPCuts(again) == p.getCPCuts([handles[k] for k in expect])


def test_violations_at_the_last_solution(p):
    p.storeCuts(0, [5, 5], ["L", "G"], [1.0, 3.5], [0, 1, 3], [0, 0, 1], [1.0, 1.0, 1.0])
    found, viol = p.getCPCutList()
    assert viol == [0.0, 0.0]  # no solution yet
    p.lpOptimize()
    x, y = p.getSolution()
    found, viol = p.getCPCutList(5, 1)
    assert viol == pytest.approx([x - 1.0, 3.5 - (x + y)])
    found, viol = p.getCPCutList(delta=0.0)
    assert viol == pytest.approx([x - 1.0])
    assert p.getCPCuts(found)[5] == [1.0]


@pytest.mark.parametrize("nodups, cuttype2, rhs2, stored", [
    (0, 1, 2.0, True), (1, 1, 2.0, False), (1, 1, 0.5, True), (1, 7, 2.0, True),
    (2, 7, 2.0, False), (2, 7, 0.5, True)])
def test_duplicates_are_kept_or_dropped_as_nodups_asks(p, nodups, cuttype2, rhs2, stored):
    first = p.storeCuts(0, [1], ["L"], [1.0], [0, 2], [0, 1], [1.0, 1.0])
    (second,) = p.storeCuts(nodups, [cuttype2], ["L"], [rhs2], [0, 2], [0, 1], [1.0, 1.0])
    pool = p.getCPCutList()[0]
    if not stored:
        # A handle of a cut not stored is refused like any handle of no cut.
        with pytest.raises(zelvo.SolverError, match="not a cut of this problem's pool"):
            p.getCPCuts([second])
        assert len(pool) == 1
    else:
        assert p.getCPCuts([second])[5] == [rhs2]
        # A stronger duplicate takes the weaker one's place.
        assert len(pool) == (1 if nodups and rhs2 < 1.0 and (nodups == 2 or cuttype2 == 1) else 2)


def test_handles_of_a_replaced_model_or_another_problem_are_refused(p, tmp_path):
    h = p.storeCuts(0, **CUTS)
    other = lp()
    with pytest.raises(zelvo.SolverError, match="element 0 .*not a cut of this problem's pool"):
        other.getCPCuts(h)
    mine = other.storeCuts(0, **CUTS)
    with pytest.raises(zelvo.SolverError, match="element 1 "):
        p.getCPCuts([h[0], mine[1]])
    path = str(tmp_path / "m.mps")
    p.writeProb(path)
    p.readProb(path)
    with pytest.raises(zelvo.SolverError, match="not a cut of this problem's pool"):
        p.getCPCuts(h)
    assert p.getCPCutList() == ([], [])


def test_save_and_restore_keep_the_pool_with_new_handles(p, tmp_path):
    old = p.storeCuts(0, **CUTS)
    p.addManagedCuts(1, ["L"], [1.0], [0, 1], [0], [1.0])
    p.saveAs(str(tmp_path / "pool"))
    q = lp()
    q.restore(str(tmp_path / "pool"))
    found, _ = q.getCPCutList()
    assert q.getCPCuts(found) == p.getCPCuts(old)
    with pytest.raises(zelvo.SolverError, match="not a cut of this problem's pool"):
        q.getCPCuts(old)
    # The managed cut x <= 1 still binds.
    q.lpOptimize()
    assert q.attributes.lpobjval == pytest.approx(3.0)


def test_managed_cuts_bind_later_solves(p):
    p.lpOptimize()
    assert p.attributes.lpobjval == pytest.approx(4.0)
    x, y = p.getVariable()
    # Stated with variables and names as well as indices.
    p.addManagedCuts(1, ["L", "L"], [1.0, 1.5], [0, 1, 2], [x, "y"], [1.0, 1.0])
    p.lpOptimize()
    assert p.attributes.lpobjval == pytest.approx(2.5)
    assert p.getSolution() == pytest.approx([1.0, 1.5])
    with pytest.raises(zelvo.SolverError, match="need a node"):
        p.addManagedCuts(0, ["L"], [1.0], [0, 1], [0], [1.0])


def test_model_cuts_and_delayed_rows_keep_the_optimum(p):
    c = p.getConstraint(0)
    p.loadModelCuts([c])
    assert p.getRowFlags() == [1]
    p.loadDelayedRows(["cap"])
    p.loadModelCuts([])
    assert p.getRowFlags() == [3]
    p.lpOptimize()
    assert p.attributes.lpobjval == pytest.approx(4.0)
    with pytest.raises(zelvo.SolverError, match="out of range"):
        p.loadDelayedRows([5])


def test_cuts_added_at_a_node_are_its_active_cuts_and_pool_cuts():
    # max 5a + 4b + 3c with 2a + 3b + c <= 4.5, binaries: a fractional relaxation on the node
    # engine. The root adds two cuts that every solution satisfies.
    p = zelvo.problem()
    p.setOutputEnabled(False)
    a, b, c = (p.addVariable(vartype=zelvo.binary) for _ in range(3))
    p.addConstraint(2 * a + 3 * b + c <= 4.5)
    p.setObjective(5 * a + 4 * b + 3 * c, sense=zelvo.maximize)
    p.controls.nodeengine = 1
    p.controls.cutstrategy = 0
    seen = []

    def optnode(view, data):
        if not seen:
            assert view.getCutList(-1) == []
            # a + b + c <= 2 and 1.5 c <= 1.5, the latter with column c given twice
            view.addCuts([5, 6], ["L", "L"], [2.0, 1.5], [0, 3, 5], [0, 1, 2, 2, 2],
                         [1.0, 1.0, 1.0, 1.0, 0.5])
        found = view.getCutList(-1)
        seen.append((len(found), len(view.getCutList(6, 1)), len(view.getCutList(4, 2)),
                     view.getCPCuts(found) if found else None))

    p.addOptnodeCallback(optnode)
    p.optimize()
    assert p.attributes.objval == pytest.approx(8.0)  # a and c
    # The node itself and every later node see both cuts, as the pool keeps them.
    cuts = ([5, 6], ["L", "L"], [0, 3, 4], [0, 1, 2, 2], [1.0, 1.0, 1.0, 1.5], [2.0, 1.5])
    assert all(s == (2, 1, 2, cuts) for s in seen) and len(seen) > 1
    # They stay in the pool after the solve.
    found, _ = p.getCPCutList()
    assert p.getCPCuts(found) == cuts


@pytest.mark.parametrize("delete, optimum", [(False, 7.0), (True, 8.0)])
def test_pool_cuts_loaded_into_and_deleted_from_the_node_lp(delete, optimum):
    # The knapsack above (optimum 8 with a and c); the pool holds a <= 0. Loaded at the root it
    # binds the whole search (optimum 7 with b and c); deleted again in the next cut round of
    # the root it binds nothing.
    p = zelvo.problem()
    p.setOutputEnabled(False)
    a, b, c = (p.addVariable(vartype=zelvo.binary) for _ in range(3))
    p.addConstraint(2 * a + 3 * b + c <= 4.5)
    p.setObjective(5 * a + 4 * b + 3 * c, sense=zelvo.maximize)
    p.controls.nodeengine = 1
    p.controls.cutstrategy = 0
    (h,) = p.storeCuts(0, [7], ["L"], [0.0], [0, 1], [0], [1.0])
    seen = []

    def optnode(view, data):
        seen.append(len(view.getCutList(-1)))
        if len(seen) == 1:
            view.loadCuts([h])
            view.loadCuts([h])  # already in the node LP: not loaded twice
        elif len(seen) == 2 and delete:
            view.delCuts(0)

    p.addOptnodeCallback(optnode)
    p.optimize()
    assert p.attributes.objval == pytest.approx(optimum)
    assert seen[:2] == [0, 1]
    if delete:
        assert seen[2] == 0
    # The pool keeps the cut either way.
    assert len(p.getCPCutList()[0]) == 1


def test_loading_cuts_needs_a_node_and_live_handles():
    p = lp()
    (h,) = p.storeCuts(0, [1], ["L"], [3.0], [0, 1], [0], [1.0])
    with pytest.raises(zelvo.SolverError, match="no node"):
        p.loadCuts([h])
    with pytest.raises(zelvo.SolverError, match="no node"):
        p.delCuts(0)


def test_node_cut_lists_outside_a_node():
    p = lp()
    assert p.getCutList() == []
    assert p.getCutList(-1, 1) == []


@pytest.mark.parametrize("call, exc, text", [
    (lambda p: p.getCPCuts([5]), zelvo.InterfaceError,
     "Error in element 0 of argument 'rowind': Value is not a poolcut object"),
    (lambda p: p.getCPCuts(5), zelvo.InterfaceError, "Argument 'rowind' must be iterable"),
    (lambda p: p.getCPCuts(), TypeError, None),
    (lambda p: p.getCutList("a"), zelvo.InterfaceError,
     "Error in argument 'cuttype': Value is not an integer"),
    (lambda p: p.getCutList(0, 1.0), zelvo.InterfaceError,
     "Error in argument 'interp': Value is not an integer"),
    (lambda p: p.getCPCutList(delta="x"), zelvo.InterfaceError,
     "Error in argument 'delta': Value is not a number"),
    (lambda p: p.getCPCutList(0, 0, 2 ** 60), zelvo.InterfaceError,
     "Error in argument 'delta': int too big to convert"),
    (lambda p: p.getCPCutList(0, 7), zelvo.SolverError, None),
    (lambda p: p.addCuts([1], ["L"], [2.0, 3.0], [0, 1], [0], [1.0]), zelvo.InterfaceError,
     "Arguments 'cuttype', 'rowtype' and 'rhs' must have the same length"),
    (lambda p: p.storeCuts(0, [1, 2], ["L"], [1.0], [0, 1], [0], [1.0]), zelvo.InterfaceError,
     "Arguments 'cuttype', 'rowtype' and 'rhs' must have the same length"),
    (lambda p: p.storeCuts("a", [1], ["L"], [1.0], [0, 1], [0], [1.0]), zelvo.InterfaceError,
     "Error in argument 'nodups': Value is not an integer"),
    (lambda p: p.storeCuts(0, [1], ["L"], [1.0], [0, 1], [p.getVariable(0)], [1.0]),
     zelvo.InterfaceError, "Error in element 0 of argument 'colind': Value is not an integer"),
    (lambda p: p.storeCuts(0, [1], ["X"], [1.0], [0, 1], [0], [1.0]), zelvo.SolverError,
     "ZLVOstorecuts64_witharraysizes: cut 0: unknown row type"),
    (lambda p: p.storeCuts(0, [1], ["L"], [1.0], [0, 2], [0], [1.0]), zelvo.SolverError, None),
    (lambda p: p.storeCuts(0, [1], ["L"], [1.0], [0, 1], [7], [1.0]), zelvo.SolverError, None),
    (lambda p: p.storeCuts(0, [1], ["L"], [1.0], [0, 1], 5, [1.0]), zelvo.InterfaceError,
     "Argument 'colind' must be iterable"),
    (lambda p: p.addManagedCuts(1, ["L", "G"], [1.0], [0, 1], [0], [1.0]), zelvo.InterfaceError,
     "Arguments 'rowtype' and 'rhs' must have the same length"),
    (lambda p: p.addManagedCuts(None, ["L"], [1.0], [0, 1], [0], [1.0]), zelvo.InterfaceError,
     "Error in argument 'globalvalid': Value is not an integer"),
    (lambda p: p.addManagedCuts(1, ["L"], [1.0], [0, 1], ["nosuch"], [1.0]),
     zelvo.InterfaceError, "Error in element 0 of argument 'colind': "),
    (lambda p: p.loadModelCuts(None), zelvo.InterfaceError, "Argument 'rowind' must be iterable"),
    (lambda p: p.loadDelayedRows([1.5]), zelvo.InterfaceError,
     "Error in element 0 of argument 'rowind': "),
])
def test_cut_method_argument_errors(p, call, exc, text):
    before = p.storeCuts(0, [9], ["L"], [9.0], [0, 1], [0], [1.0])
    with pytest.raises(exc) as info:
        call(p)
    if text:
        assert str(info.value).startswith(text)
    # A refused call leaves the pool as it was.
    pool = p.getCPCutList()[0]
    assert len(pool) == 1 and p.getCPCuts(pool) == p.getCPCuts(before)


def test_slacks_maps_and_deletion_of_pooled_cuts(p):
    first, second, third = p.storeCuts(0, **CUTS)
    with pytest.raises(zelvo.SolverError, match="no solution"):
        p.getCutSlack(first)
    p.lpOptimize()
    x, y = p.getSolution()
    assert p.getCutSlack(first) == pytest.approx(1.0 - (x + 2 * y))
    assert p.getCutSlack(cutind=second) == pytest.approx(-5.0 + y)
    assert p.getCutMap([first, second]) == [-1, -1]  # no node LP holds them
    p.delCPCuts(cutind=[first])
    with pytest.raises(zelvo.SolverError, match="not a cut of this problem's pool"):
        p.getCutSlack(first)
    assert p.getCPCuts(p.getCPCutList()[0])[0] == [2, 3]
    p.delCPCuts(3, 1)  # by type: every pooled cut of type 3
    assert p.getCPCuts(p.getCPCutList()[0])[0] == [2]
    p.delCPCuts()
    assert p.getCPCutList() == ([], [])
    with pytest.raises(zelvo.SolverError, match="not a cut of this problem's pool"):
        p.getCutMap([second])
