"""Guidance for the next solve: bases and warm starts, directives, secure vectors, MIP starts."""

import pathlib

import pytest

import zelvo

DATA = pathlib.Path(__file__).parent / "data"


def lp():
    """max x + y  s.t.  x + 2y <= 4,  3x + y <= 6,  0 <= x, y <= 10 (optimum (1.6, 1.2))."""
    p = zelvo.problem()
    p.setOutputEnabled(False)
    x, y = p.addVariable(ub=10), p.addVariable(ub=10)
    p.addConstraint(x + 2 * y <= 4, 3 * x + y <= 6)
    p.setObjective(x + y, sense=zelvo.maximize)
    return p, x, y


# Both columns basic, both rows at their upper (right-hand side) end.
OPTIMAL_BASIS = ([2, 2], [1, 1])


@pytest.mark.parametrize("method", ["loadBasis", "loadPresolveBasis"])
def test_a_solve_from_the_optimal_basis_takes_no_iterations(method):
    p, x, y = lp()
    getattr(p, method)(*OPTIMAL_BASIS)
    p.lpOptimize()
    assert p.attributes.simplexiter == 0
    assert p.getSolution() == pytest.approx([1.6, 1.2])


def test_a_re_solve_starts_from_the_last_basis_and_a_bound_change_keeps_it():
    p, x, y = lp()
    p.lpOptimize()
    assert p.attributes.simplexiter > 0
    p.lpOptimize()
    assert p.attributes.simplexiter == 0
    p.chgBounds([x], "U", [9.0])  # not binding: the basis stays optimal
    p.lpOptimize()
    assert p.attributes.simplexiter == 0
    assert p.attributes.objval == pytest.approx(2.8)


def afiro():
    p = zelvo.problem()
    p.setOutputEnabled(False)
    p.readProb(str(DATA / "afiro.mps"))
    return p


@pytest.mark.parametrize("model", [lambda: lp()[0], afiro], ids=["small", "afiro"])
@pytest.mark.parametrize("get, load", [("getBasis", "loadBasis"),
                                       ("getPresolveBasis", "loadPresolveBasis")])
def test_a_basis_taken_from_a_solve_restarts_a_fresh_copy_without_iterations(model, get, load):
    p = model()
    p.lpOptimize()
    assert p.attributes.simplexiter > 0
    rowstat, colstat = getattr(p, get)()
    assert (len(rowstat), len(colstat)) == (p.attributes.rows, p.attributes.cols)
    assert rowstat.count(1) + colstat.count(1) == p.attributes.rows
    q = model()
    getattr(q, load)(rowstat, colstat)
    q.lpOptimize()
    assert q.attributes.simplexiter == 0
    assert q.attributes.lpobjval == pytest.approx(p.attributes.lpobjval, rel=1e-12)
    assert q.getSolution() == pytest.approx(p.getSolution(), abs=1e-9)
    assert getattr(q, get)() == (rowstat, colstat)


def test_no_basis_before_a_solve():
    p, x, y = lp()
    with pytest.raises(zelvo.SolverError, match="no basis"):
        p.getBasis()
    assert zelvo.problem().getBasis() == ([], [])


@pytest.mark.parametrize("rowstat, colstat, text", [
    ([1, 1], [1, 1], "4 basic entries for 2 rows"),
    ([2, 2], [1], "basis of 2 row and 1 column statuses"),
    ([2, 2], [1, 7], "invalid basis status"),
])
def test_invalid_bases_are_refused_by_the_solver(rowstat, colstat, text):
    p, x, y = lp()
    with pytest.raises(zelvo.SolverError, match=text):
        p.loadBasis(rowstat, colstat)


@pytest.mark.parametrize("calls, dirs", [
    ([("loadDirs", ([0, 1],), dict(priority=[1, 2], dir="UD", uppseudo=[0.5, 0.5],
                                   downpseudo=[1, 1]))],
     ([0, 1], [1, 2], ["U", "D"], [0.5, 0.5], [1.0, 1.0])),
    # Each load replaces the directives; what it leaves out takes the defaults.
    ([("loadDirs", ([0, 1], [7, 7]), {}), ("loadPresolveDirs", (["C2"],), dict(dir="D"))],
     ([1], [0], ["D"], [0.0], [0.0])),
    # Branching directions change the direction of a directive or add one.
    ([("loadDirs", ([1], [5], "N"), {}), ("loadBranchDirs", ([1, 0], [0, 1]), {})],
     ([1, 0], [5, 0], ["D", "U"], [0.0, 0.0], [0.0, 0.0])),
    ([("loadBranchDirs", ([0],), {})], ([0], [0], ["U"], [0.0], [0.0])),
])
def test_directives_read_back_as_loaded(calls, dirs):
    p, x, y = lp()
    p.chgColType([x, y], "II")
    for method, args, kwargs in calls:
        getattr(p, method)(*args, **kwargs)
    assert p.getDirs() == dirs
    # Objects, names and indices stand for the same columns.
    q, qx, qy = lp()
    q.chgColType([qx, qy], "II")
    for method, args, kwargs in calls:
        getattr(q, method)(*([[qx, qy][c] if isinstance(c, int) else c for c in args[0]],)
                           + args[1:], **kwargs)
    assert q.getDirs() == dirs


@pytest.mark.parametrize("dirs, column, order", [
    ((), 0, [1, 0]),  # both at 1.5; down (branch 0) is taken first, so created last
    (([1], [1]), 1, [1, 0]),  # a priority puts y first
    (([0, 1], [3, 1]), 1, [1, 0]),  # the lower value is the higher priority
    (([0, 1], [1, 1], "UU"), 0, [0, 1]),  # up first
    (([1, 0], [1, 2], "UD"), 1, [0, 1]),
])
def test_directives_steer_the_node_engine(dirs, column, order):
    p = zelvo.problem()
    p.setOutputEnabled(False)
    x = p.addVariable(ub=5, vartype=zelvo.integer)
    y = p.addVariable(ub=5, vartype=zelvo.integer)
    p.addConstraint(2 * x <= 3, 2 * y <= 3)  # the root relaxation has x = y = 1.5
    p.setObjective(x + y, sense=zelvo.maximize)
    p.controls.nodeengine = 1
    # Neither root cuts nor the bounds the rows imply may settle the root: its relaxation
    # must stay fractional.
    p.controls.cutstrategy = 0
    p.controls.presolve = 0
    if dirs:
        p.loadDirs(*dirs)
    first, children = [], []
    p.addChangeBranchObjectCallback(lambda v, d, o: first.append(o.getBounds(0)[1][0]) or o)
    p.addNewnodeCallback(lambda v, d, parent, new, branch: children.append((parent, branch)))
    p.optimize()
    assert p.attributes.objval == pytest.approx(2.0)
    assert first[0] == column
    assert [branch for parent, branch in children if parent == 1] == order


def test_directives_and_secure_vectors_are_stored_or_refused():
    p, x, y = lp()
    p.chgColType([x, y], "II")
    p.loadDirs([x, y], priority=[1, 2], dir="UD", uppseudo=[0.5, 0.5], downpseudo=[1, 1])
    p.loadPresolveDirs([x])
    p.loadBranchDirs([x])
    p.loadBranchDirs([x, y], [0, 1])
    p.loadSecureVecs()
    p.loadSecureVecs(colind=[x])
    p.loadSecureVecs(rowind=[0, 1], colind=[y])
    for call, text in [(lambda: p.loadDirs([x], dir="X"), "direction"),
                       (lambda: p.loadDirs([x], [2000]), "priority"),
                       (lambda: p.loadDirs([-1], [5]), "out of range"),  # no sets
                       (lambda: p.loadBranchDirs([x], [2]), "neither 0 nor 1"),
                       (lambda: p.loadSecureVecs(rowind=[7]), "out of range")]:
        with pytest.raises(zelvo.SolverError, match=text):
            call()
    p.optimize()
    assert p.attributes.objval == pytest.approx(2.0)


@pytest.mark.parametrize("sol", [
    dict(solval=[1.0, 1.0]),
    dict(solval=[1.0], colind=[0], name="partial"),
    dict(solval=[0.0, 2.0], colind=[0, 1], name=None),
])
def test_mip_starts_are_accepted_and_the_search_still_finds_the_optimum(sol):
    p, x, y = lp()
    p.chgColType([x, y], "II")
    p.addMipSol(**sol)
    p.optimize()
    assert p.attributes.solstatus == 1
    assert p.attributes.objval == pytest.approx(2.0)


def test_mip_start_columns_may_be_objects_and_names():
    p, x, y = lp()
    p.chgColType([x], "I")
    p.addMipSol([1.0, 1.5], [x, "C2"])
    with pytest.raises(zelvo.SolverError, match="out of range"):
        p.addMipSol([1.0], [5])
    with pytest.raises(zelvo.SolverError, match="without columns"):
        p.addMipSol([1.0])
    p.optimize()
    assert p.attributes.objval == pytest.approx(2.5)


@pytest.mark.parametrize("method, args, kwargs, text", [
    ("loadBasis", (None, None), {}, "Argument 'rowstat' must be iterable"),
    ("loadPresolveBasis", ([2, 2], None), {}, "Argument 'colstat' must be iterable"),
    ("loadDirs", ([0, 1],), dict(priority=[1, 2], dir=["U"]),
     "Arguments 'colind', 'priority', 'dir', 'uppseudo' and 'downpseudo' must have the same "
     "length"),
    ("loadPresolveDirs", ([0],), dict(downpseudo=[]),
     "Arguments 'colind', 'priority', 'dir', 'uppseudo' and 'downpseudo' must have the same "
     "length"),
    ("loadDirs", ([-2], [5]), {}, "Error in element 0 of argument 'colind': "),
    ("loadDirs", (None,), {}, "Argument 'colind' must be iterable"),
    ("loadBranchDirs", ([0, 1], [1]), {}, "Arguments 'colind' and 'dir' must have the same length"),
    ("addMipSol", ([1.0], [0, 1]), {}, "Arguments 'solval' and 'colind' must have the same length"),
    ("addMipSol", ([1.0], [0]), dict(name=3), "Error in argument 'name': Value is not a string"),
    ("addMipSol", (None,), {}, "Argument 'solval' must be iterable"),
    ("loadBasis", ([2, "a"], [1, 1]), {},
     "Error in element 1 of argument 'rowstat': Value is not an integer"),
    ("loadPresolveDirs", (None,), {}, "Argument 'colind' must be iterable"),
    ("loadBranchDirs", ([0], ["a"]), {}, "Error in element 0 of argument 'dir': "),
    ("loadSecureVecs", (), dict(rowind=5), "Argument 'rowind' must be iterable"),
    ("loadSecureVecs", (), dict(colind=["nosuch"]), "Error in element 0 of argument 'colind': "),
    ("addMipSol", ([1.0], ["nosuch"]), {}, "Error in element 0 of argument 'colind': "),
])
def test_guidance_argument_errors(method, args, kwargs, text):
    p, x, y = lp()
    with pytest.raises(zelvo.InterfaceError) as info:
        getattr(p, method)(*args, **kwargs)
    assert str(info.value).startswith(text)
    assert p.getDirs() == ([], [], [], [], [])


def test_highs_takes_the_mip_start(capsys):
    p = zelvo.problem()
    xs = [p.addVariable(vartype=zelvo.binary) for _ in range(8)]
    w, v = [3, 4, 5, 8, 9, 10, 11, 13], [4, 5, 7, 9, 11, 12, 14, 16]
    p.addConstraint(zelvo.Sum(w[i] * xs[i] for i in range(8)) <= 30)
    p.setObjective(zelvo.Sum(v[i] * xs[i] for i in range(8)), sense=zelvo.maximize)
    start = [1, 1, 1, 1, 0, 0, 0, 0]  # weight 20, value 25: feasible
    p.addMipSol([float(s) for s in start])
    capsys.readouterr()
    p.optimize()
    assert "MIP start solution is feasible, objective value is 25" in capsys.readouterr().out
    best = max(sum(v[i] for i in range(8) if m >> i & 1) for m in range(256)
               if sum(w[i] for i in range(8) if m >> i & 1) <= 30)
    assert p.attributes.objval == pytest.approx(best)
