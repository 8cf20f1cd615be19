"""The deprecated builders of zelvo.problem: addrows, addcols, addnames, addsetnames and
loadproblem. Models built through them solve to the optimum SciPy computes or to a known one,
their objects follow the solver (linked or unlinked), a failing call leaves rows, columns,
names, object lists and maps as they were, and every refusal has its own text."""
import math
import warnings

import numpy as np
import pytest
from scipy.optimize import Bounds, LinearConstraint, linprog, milp

import zelvo

INF = 1e20


@pytest.fixture(autouse=True)
def quiet_deprecations():
    # Every call warns; the tests that look at warnings catch them themselves.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", zelvo.DeprecationWarning)
        yield


def new_problem():
    p = zelvo.problem()
    p.setOutputEnabled(False)
    return p


def names(p, kind, n):
    return p.getNameList(kind, 0, n - 1) if n else []


def state(p):
    """Everything a failed call must leave alone: counts, names, bounds, types, object lists
    and the objects' indices."""
    a = p.attributes
    cols, rows = a.cols, a.rows
    return (cols, rows, a.sets, names(p, 2, cols), names(p, 1, rows),
            p.getLB(0, cols - 1) if cols else [], p.getColType(0, cols - 1) if cols else [],
            p.getRHS(0, rows - 1) if rows else [], list(p.getVariable()),
            list(p.getConstraint()), [p.getIndex(v) for v in p.getVariable()],
            [p.getIndex(c) for c in p.getConstraint()])


# ----------------------------------------------------------------------- the LP and MIP road

# max 3x + 2y + 4z  s.t.  x + y + 2z <= 4,  0 <= x + 3y <= 6 (a range row),  3x + z >= 1,
# 0 <= x <= 3, 0 <= y <= 2, 0 <= z <= 1.5; column-wise layout for addcols.
OBJ = [3.0, 2.0, 4.0]
A = np.array([[1.0, 1.0, 2.0], [1.0, 3.0, 0.0], [3.0, 0.0, 1.0]])
ROWTYPE, RHS, RANGE = ["L", "R", "G"], [4.0, 6.0, 1.0], [0.0, 6.0, 0.0]
LB, UB = [0.0, 0.0, 0.0], [3.0, 2.0, 1.5]


def row_layout(columns):
    """The rows of A in addrows' layout, each column given as `columns[j]`."""
    start, colind, coef = [0], [], []
    for row in A:
        for j, a in enumerate(row):
            if a:
                colind.append(columns[j])
                coef.append(a)
        start.append(len(colind))
    return start, colind, coef


def scipy_rows():
    """The rows as SciPy states them: x + y + 2z <= 4, 0 <= x + 3y <= 6, 3x + z >= 1."""
    return LinearConstraint(A, [-np.inf, 0.0, 1.0], [4.0, 6.0, np.inf])


def build(p, unlinked, types=None, refer="index"):
    """Three empty columns, then the three rows referring to them by index, name or object."""
    p.addcols(OBJ, [0, 0, 0, 0], [], [], LB, UB, names=["x", "y", "z"], types=types,
              unlinked=unlinked)
    xs = p.getVariable()
    columns = {"index": [0, 1, 2], "name": ["x", "y", "z"], "object": xs}[refer]
    start, colind, coef = row_layout(columns)
    p.addrows(ROWTYPE, RHS, start, colind, coef, range=RANGE, names=["a", "b", "c"])
    p.chgobjsense(-1)
    return xs


@pytest.mark.parametrize("unlinked, refer", [(None, "index"), (None, "name"),
                                              (True, "object"), (True, "name")])
def test_lp_road_solves_to_scipys_optimum(unlinked, refer):
    p = new_problem()
    xs = build(p, unlinked, refer=refer)
    # The objects follow the solver: linked ones carry their index, unlinked ones the map.
    assert [v.name for v in xs] == ["x", "y", "z"]
    assert [c.name for c in p.getConstraint()] == ["a", "b", "c"]
    assert [p.getIndex(o) for o in xs + p.getConstraint()] == [0, 1, 2, 0, 1, 2]
    assert (xs[0].index is None) == bool(unlinked)
    assert names(p, 2, 3) == ["x", "y", "z"] and names(p, 1, 3) == ["a", "b", "c"]
    assert p.getRowType(0, 2) == ROWTYPE and p.getRHSRange(0, 2)[1] == 6.0
    p.lpoptimize()
    ref = linprog([-c for c in OBJ], A_ub=np.vstack([A[0], A[1], -A[1], -A[2]]),
                  b_ub=[4.0, 6.0, 0.0, -1.0], bounds=list(zip(LB, UB)), method="highs")
    assert ref.status == 0
    # The caller's own lists are refilled in place: cut, extended or filled.
    x, slack, duals, djs = [9.0] * 7, [], [1.0], None
    p.getlpsol(x, slack, duals, djs)
    assert len(x) == 3 and len(slack) == 3 and len(duals) == 3
    assert sum(c * v for c, v in zip(OBJ, x)) == pytest.approx(-ref.fun, abs=1e-7)
    assert np.allclose(A @ x, A @ ref.x, atol=1e-7)


@pytest.mark.parametrize("unlinked", [None, True])
def test_mip_road_solves_to_scipys_optimum(unlinked):
    p = new_problem()
    xs = build(p, unlinked, types=["I", "I", "C"])
    if unlinked:
        # Unlinked variables take their types from the list.
        assert [v.vartype for v in xs] == [zelvo.integer, zelvo.integer, zelvo.continuous]
    assert p.getColType(0, 2) == ["I", "I", "C"]
    p.mipoptimize()
    ref = milp([-c for c in OBJ], constraints=scipy_rows(), integrality=[1, 1, 0],
               bounds=Bounds(LB, UB))
    x, slack = [], [0.0] * 9
    p.getmipsol(x, slack)
    assert sum(c * v for c, v in zip(OBJ, x)) == pytest.approx(-ref.fun, abs=1e-7)
    assert x[:2] == pytest.approx([round(v) for v in x[:2]])
    assert len(slack) == 3


def test_rows_over_columns_of_objects_made_before_the_problem():
    """Variables declared before the problem put it in the unlinked mode: rows added by the
    deprecated builder take the same mode and refer to the variables by object."""
    x, y = zelvo.var(name="x", ub=3), zelvo.var(name="y", ub=2)
    p = new_problem()
    p.addVariable(x, y)
    p.addrows(["L"], [4], [0, 2], [x, y], [1.0, 2.0], names=["cap"])
    (cap,) = p.getConstraint()
    assert cap.index is None and p.getIndex(cap) == 0 and cap.name == "cap"
    p.chgobjsense(-1)
    p.addcols([0.0], [0, 1], [cap], [1.0], [0.0], [1.0], names=["s"])
    p.chgObj([0, 1, 2], [1.0, 1.0, 0.25])
    p.lpoptimize()
    sol = []
    p.getlpsol(sol)
    # max x + y + s/4 with x + 2y + s <= 4: x = 3, then y = 0.5, s = 0.
    assert sol == pytest.approx([3.0, 0.5, 0.0])
    assert p.getVariable()[:2] == [x, y]


def test_rows_without_coefficients_and_empty_additions():
    p = new_problem()
    p.addcols([1.0], [0, 0], [], [], [0.0], [1.0])
    # A last start of 0: no coefficients, colind not looked at, rowcoef empty.
    p.addrows("LG", [1.0, 0.0], [0, 0, 0], "not looked at", [])
    assert p.attributes.rows == 2 and len(p.getConstraint()) == 2
    before = state(p)
    p.addrows([], [], [], [], [])
    p.addcols([], [], [], [], [], [], names=[], types=[])
    assert state(p) == before


# ------------------------------------------------------------------------------- loading

# max 5a + 4b + 3c  s.t.  2a + 3b + c <= 5,  4a + b + 2c <= 11,  3a + 4b + 2c <= 8,
# a, b, c integer in [0, 10]: optimum 13 at (2, 0, 1).
MIP = dict(rowtype=["L", "L", "L"], rhs=[5.0, 11.0, 8.0], rng=None,
           objcoef=[-5.0, -4.0, -3.0], start=[0, 3, 6, 9], collen=None,
           rowind=[0, 1, 2, 0, 1, 2, 0, 1, 2], rowcoef=[2, 4, 3, 3, 1, 4, 1, 2, 2],
           lb=[0.0] * 3, ub=[10.0] * 3)


@pytest.mark.parametrize("unlinked", [None, True])
def test_load_named_mip_solves_to_its_optimum(unlinked):
    p = new_problem()
    # A problem holding linked objects takes either mode: the load replaces them all.
    old = p.addVariable(name="old")
    p.loadproblem("knap", coltype=["I", "I", "I"], entind=[0, 1, 2], colnames=["a", "b", "c"],
                  rownames=["r0", "r1", "r2"], unlinked=unlinked, **MIP)
    assert p.getProbName() == "knap"
    xs, cons = p.getVariable(), p.getConstraint()
    assert [v.name for v in xs] == ["a", "b", "c"] and [c.name for c in cons] == ["r0", "r1",
                                                                                   "r2"]
    assert [p.getIndex(o) for o in xs + cons] == [0, 1, 2, 0, 1, 2]
    assert all((v.index is None) == bool(unlinked) for v in xs)
    if unlinked:
        assert all(v.vartype == zelvo.integer for v in xs)
    with pytest.raises(zelvo.ModelError, match="deleted"):
        p.getIndex(old)
    p.mipoptimize()
    x = []
    p.getmipsol(x)
    assert x == pytest.approx([2.0, 0.0, 1.0]) and p.attributes.mipobjval == pytest.approx(-13)


def test_load_with_column_lengths_and_entity_thresholds():
    """collen given: start holds one element per column; nnz = start[last] + collen[last]."""
    p = new_problem()
    mip = dict(MIP, start=[0, 3, 6], collen=[3, 3, 3])
    p.loadproblem("k", coltype=["S"], entind=[2], limit=[0.5], unlinked=True, **mip)
    c = p.getVariable()[2]
    assert p.getColType(0, 2) == ["C", "C", "S"] and c.vartype == zelvo.semicontinuous
    assert c.threshold == 0.5
    p.chgColType([0, 1, 2], ["I", "I", "I"])
    p.mipoptimize()
    assert p.attributes.mipobjval == pytest.approx(-13)


def test_load_qp_and_qcqp_solve_to_their_optima():
    # min x^2 + y^2 - 4x - 6y  s.t.  x + y <= 2: (0.5, 1.5), -8.5 (objective in half form).
    p = new_problem()
    p.loadproblem("qp", ["L"], [2.0], None, [-4.0, -6.0], [0, 1, 2], None, [0, 0], [1, 1],
                  None, None, [0, 1], [0, 1], [2.0, 2.0], colnames=["x", "y"])
    p.lpoptimize()
    x = []
    p.getlpsol(x)
    assert x == pytest.approx([0.5, 1.5], abs=1e-6)
    assert p.attributes.lpobjval == pytest.approx(-8.5)
    # min -x - y  s.t.  x^2 + y^2 <= 2 (a quadratic row without linear part): (1, 1), -2.
    q = new_problem()
    q.loadproblem("qcqp", ["L"], [2.0], None, [-1.0, -1.0], [0, 0, 0], None, [], [],
                  [-10.0, -10.0], [10.0, 10.0], qrowind=[0], nrowqcoefs=[2], rowqcol1=[0, 1],
                  rowqcol2=[0, 1], rowqcoef=[1.0, 1.0])
    assert len(q.getVariable()) == 2 and len(q.getConstraint()) == 1
    q.optimize()
    assert q.getSolution() == pytest.approx([1.0, 1.0], abs=1e-4)
    assert q.attributes.objval == pytest.approx(-2.0, abs=1e-6)


@pytest.mark.parametrize("unlinked", [None, True])
def test_loaded_sets_get_their_objects(unlinked):
    """The set list follows the solver's sets, as the variable and constraint lists do."""
    p = new_problem()
    p.loadproblem("s", ["L"], [10.0], None, [-1.0, -2.0, -3.0], [0, 1, 2, 3], None, [0, 0, 0],
                  [1.0, 1.0, 1.0], None, [5.0] * 3, settype=["1"], setstart=[0, 3],
                  setind=[0, 1, 2], refval=[1.0, 2.0, 3.0], unlinked=unlinked)
    (s,) = p.getSOS()
    assert p.attributes.sets == 1 and p.getIndex(s) == 0
    p.mipoptimize()
    x = []
    p.getmipsol(x)
    assert x == pytest.approx([0.0, 0.0, 5.0])
    p.delSOS(s)
    assert p.attributes.sets == 0 and p.getSOS() == []


FAILED_LOADS = [
    ("row index", None, dict(rowind=[3]), "row index 3"),
    ("entity index", True, dict(coltype=["I"], entind=[4]), "column 4"),
]


@pytest.mark.parametrize("case", FAILED_LOADS, ids=[c[0] for c in FAILED_LOADS])
def test_failed_load_leaves_an_empty_problem_with_empty_lists(case):
    _, unlinked, bad, text = case
    p = new_problem()
    p.addcols([1.0], [0, 0], [], [], [0.0], [1.0], names=["x"], unlinked=unlinked)
    (x,) = p.getVariable()
    p.setProbName("before")
    load = dict(rowtype=["L"], rhs=[5.0], rng=None, objcoef=[1.0], start=[0, 1], collen=None,
                rowind=[0], rowcoef=[1.0], lb=None, ub=None, unlinked=unlinked)
    with pytest.raises(zelvo.SolverError, match=text):
        p.loadproblem("bad", **dict(load, **bad))
    assert (p.attributes.rows, p.attributes.cols) == (0, 0) and p.getProbName() == ""
    assert p.getVariable() == [] and p.getConstraint() == [] and p.getSOS() == []
    with pytest.raises(zelvo.ModelError):
        p.getIndex(x)
    # The empty problem is a linked one again and takes new columns as any other.
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        p.addcols([1.0], [0, 0], [], [], [0.0], [1.0], unlinked=False)
    assert len(seen) == 1 and p.getVariable()[0].index == 0


def test_refused_load_leaves_the_problem_as_it_was():
    """Arguments, names included, are checked before the problem changes."""
    p = new_problem()
    p.loadproblem("k", colnames=["a", "b", "c"], **MIP)
    before = state(p)
    with pytest.raises(zelvo.ModelError, match="^Incorrect length of variable name list$"):
        p.loadproblem("k2", colnames=["a", "b"], **MIP)
    with pytest.raises(zelvo.InterfaceError, match="Expected 3 strings but found 2"):
        p.loadproblem("k2", rownames=["a", "b"], **MIP)
    assert state(p) == before and p.getProbName() == "k"


# ---------------------------------------------------------------------------- rollback

def base_problem(unlinked):
    p = new_problem()
    p.addcols([1.0, 1.0], [0, 0, 0], [], [], [0.0, 0.0], [1.0, 1.0], names=["x", "y"],
              unlinked=unlinked)
    p.addrows(["L"], [1.0], [0, 2], [0, 1], [1.0, 1.0], names=["c"])
    return p


ROLLBACK = [
    # The solver refuses the new column's type after the add: the column goes again.
    ("linked type after add", None,
     lambda p: p.addcols([1.0], [0, 1], [0], [2.0], [0.0], [1.0], names=["z"], types=["X"]),
     zelvo.SolverError, "invalid column type"),
    # The solver refuses the rows: the new objects are withdrawn.
    ("row over a missing column", None,
     lambda p: p.addrows(["L", "G"], [1.0, 0.0], [0, 1, 2], [0, 7], [1.0, 1.0]),
     zelvo.SolverError, "column index 7"),
    ("names one short", None,
     lambda p: p.addrows(["L", "L"], [1.0, 2.0], [0, 1, 2], [0, 1], [1.0, 1.0], names=["d"]),
     zelvo.InterfaceError, "Expected 2 strings but found 1"),
    ("unknown column name", None,
     lambda p: p.addrows(["L"], [1.0], [0, 1], ["nope"], [1.0]),
     zelvo.InterfaceError, "^Unknown column name nope$"),
    ("unlinked bad type", True,
     lambda p: p.addcols([1.0, 1.0], [0, 0, 0], [], [], [0.0, 0.0], [1.0, 1.0],
                         names=["z", "w"], types=["B", "X"]),
     zelvo.ModelError, "^Incorrect variable type$"),
    ("unlinked row over a missing column", True,
     lambda p: p.addrows(["L"], [1.0], [0, 1], [5], [1.0], names=["d"]),
     zelvo.SolverError, "column index 5"),
    ("unlinked names one short", True,
     lambda p: p.addrows(["L", "L"], [1.0, 2.0], [0, 1, 2], [0, 1], [1.0, 1.0], names=["d"]),
     zelvo.InterfaceError, "Expected 2 strings but found 1"),
]


@pytest.mark.parametrize("case", ROLLBACK, ids=[c[0] for c in ROLLBACK])
def test_failed_call_leaves_everything_as_it_was(case):
    _, unlinked, call, exc, text = case
    p = base_problem(unlinked)
    before = state(p)
    with pytest.raises(exc, match=text):
        call(p)
    assert state(p) == before
    # The problem works on: the next add lands right after the old ones.
    p.addcols([1.0], [0, 1], [0], [1.0], [0.0], [1.0], names=["n"])
    assert [p.getIndex(v) for v in p.getVariable()] == [0, 1, 2]
    assert names(p, 2, 3) == ["x", "y", "n"]


def test_failed_first_unlinked_call_leaves_no_map_behind():
    p = new_problem()
    with pytest.raises(zelvo.ModelError, match="Incorrect variable type"):
        p.addcols([1.0], [0, 0], [], [], [0.0], [1.0], types=["X"], unlinked=True)
    with pytest.raises(zelvo.SolverError):
        p.addrows(["L"], [1.0], [0, 1], [3], [1.0], unlinked=True)
    # Still a linked problem: unlinked=False is allowed and the methods warn again.
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        p.addcols([1.0], [0, 0], [], [], [0.0], [1.0], unlinked=False)
    assert [str(w.message) for w in seen] == ["Deprecated in Zelvo 9.8: use problem.addCols "
                                              "instead."]
    assert p.getVariable()[0].index == 0


def test_unlinked_rows_map_their_serials_and_stay_unlinked():
    p = new_problem()
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        p.addrows(["L", "E"], [1.0, 2.0], [0, 0, 0], [], [], names=["r", "s"], unlinked=True)
    # One warning for the method and one for the mode; none once the problem is unlinked.
    assert [str(w.message) for w in seen] == [
        "Deprecated in Zelvo 9.8: use problem.addRows instead.",
        "Deprecated in Zelvo 9.5: unlinked variables and constraints are deprecated"]
    r, s = p.getConstraint()
    # Free rows in the objects, the solver's rows as given.
    assert (r.name, r.lb, r.ub, r.index) == ("r", -INF, INF, None)
    assert [p.getIndex(r), p.getIndex(s)] == [0, 1] and p.getRowType(0, 1) == ["L", "E"]
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        p.addrows(["G"], [0.0], [0, 0], [], [])
    assert seen == [] and p.getIndex(p.getConstraint()[2]) == 2
    p.delConstraint(r)
    assert [p.getIndex(c) for c in p.getConstraint()] == [0, 1]


# ---------------------------------------------------------------------------- names

def test_addnames_and_addsetnames_name_what_exists():
    p = new_problem()
    p.loadproblem("s", ["L"], [10.0], None, [1.0] * 3, [0, 1, 2, 3], None, [0, 0, 0], [1.0] * 3,
                  None, None, settype=["1", "2"], setstart=[0, 2, 3], setind=[0, 1, 2],
                  refval=[1.0, 2.0, 1.0])
    p.addnames(2, ["u", "v"], 1, 2)
    p.addnames(1, iter(["row"]), 0, 0)
    assert names(p, 2, 3)[1:] == ["u", "v"] and names(p, 1, 1) == ["row"]
    p.addsetnames(["s1", b"s2"])
    assert names(p, 3, 2) == ["s1", "s2"]
    p.addsetnames(["only"], first=1)
    assert names(p, 3, 2) == ["s1", "only"]
    # Names whose total length is far above the first buffer.
    long = ["n" * 700, "m" * 900]
    p.addsetnames(long, 0, 1)
    assert names(p, 3, 2) == long


# ---------------------------------------------------------------------------- refusals

def new_with_sets():
    p = new_problem()
    p.loadproblem("s", ["L"], [10.0], None, [1.0] * 2, [0, 1, 2], None, [0, 0], [1.0] * 2,
                  None, None, settype=["1", "1"], setstart=[0, 2, 4], setind=[0, 1, 0, 1],
                  refval=[1.0, 2.0, 1.0, 2.0])
    return p


ROWS = dict(rowtype=["L"], rhs=[1.0], start=[0, 1], colind=[0], rowcoef=[1.0])
COLS = dict(objcoef=[1.0], start=[0, 0], rowind=[], rowcoef=[], lb=[0.0], ub=[1.0])
LP = dict(rowtype=["L"], rhs=[1.0], rng=None, objcoef=[1.0], start=[0, 1], collen=None,
          rowind=[0], rowcoef=[1.0], lb=None, ub=None)


def unlinked_problem():
    p = new_problem()
    p.addcols(unlinked=True, **COLS)
    return p


def linked_problem():
    p = new_problem()
    p.addcols(**COLS)
    return p


MISSING_ROWS = "Must provide arguments rowtype, rhs, start, colind, rowcoef"
MISSING_COLS = "Must provide arguments objcoef, start, rowind, rowcoef, lb, ub"
REFUSALS = [
    (linked_problem, lambda p: p.addrows(["L"], [1.0], [0, 1], [0], None), zelvo.InterfaceError,
     MISSING_ROWS),
    (linked_problem, lambda p: p.addrows(["L"], [1.0]), zelvo.InterfaceError, MISSING_ROWS),
    (linked_problem, lambda p: p.addcols([1.0], None, [], "bad", [0.0], [1.0]),
     zelvo.InterfaceError, MISSING_COLS),
    (linked_problem, lambda p: p.addrows(["L"], [1.0], [0, 1, 1], [0], [1.0]),
     zelvo.InterfaceError, "Mismatched lengths in arguments: expected 2, found 3"),
    (linked_problem, lambda p: p.addrows(["L"], [1.0], [0], [0], [1.0]),
     zelvo.InterfaceError, "Mismatched lengths in arguments: expected 2, found 1"),
    (linked_problem, lambda p: p.addrows(["L", "L"], [1.0], [0, 0, 0], [], []),
     zelvo.InterfaceError, "Mismatched lengths in arguments: expected 2, found 1"),
    (linked_problem, lambda p: p.addrows(["L"], [1.0], [0, -1], [], []),
     zelvo.InterfaceError, "Invalid number of coefficients: -1"),
    (linked_problem, lambda p: p.addrows(unlinked=1, **ROWS), zelvo.ModelError,
     "The unlinked argument must be a Boolean value"),
    (linked_problem, lambda p: p.addrows(unlinked=True, **ROWS), zelvo.ModelError,
     "Argument unlinked=True not permitted: the problem already contains linked objects"),
    (unlinked_problem, lambda p: p.addcols(unlinked=False, **COLS), zelvo.ModelError,
     "Argument unlinked=False not permitted: the problem already contains unlinked objects"),
    (linked_problem, lambda p: p.addcols(names=("a",), **COLS), zelvo.ModelError,
     "Incorrect length of variable name list"),
    (linked_problem, lambda p: p.addcols(types=["I", "I"], **COLS), zelvo.InterfaceError,
     "Mismatched lengths in arguments: expected 1, found 2"),
    (linked_problem, lambda p: p.addcols(names=["a", "b"], **COLS), zelvo.ModelError,
     "Incorrect length of variable name list"),
    (unlinked_problem, lambda p: p.addcols(types=["Q"], **COLS), zelvo.ModelError,
     "Incorrect variable type"),
    (linked_problem, lambda p: p.addnames(1, ["a"], 3, 2), zelvo.InterfaceError,
     "Invalid name range: 3-2"),
    (linked_problem, lambda p: p.addnames(2, ["a"], -1, 0), zelvo.InterfaceError,
     "Invalid name range: -1-0"),
    (linked_problem, lambda p: p.addsetnames(["a"]), zelvo.InterfaceError,
     "No global sets in problem, cannot use addsetnames()"),
    (new_with_sets, lambda p: p.addsetnames(["a", "b"], 1, 2), zelvo.InterfaceError,
     "Arguments first and last must be such that 0 <= first <= last <= "
     "problem.controls.sets - 1"),
    (new_with_sets, lambda p: p.addsetnames(["a"], -1, 0), zelvo.InterfaceError,
     "Arguments first and last must be such that 0 <= first <= last <= "
     "problem.controls.sets - 1"),
    (new_with_sets, lambda p: p.addsetnames(("a",), 0, 0), zelvo.InterfaceError,
     "Argument names must be a list of strings"),
    (new_with_sets, lambda p: p.addsetnames(["a", "b"], 1), zelvo.InterfaceError,
     "Size of list of strings does not match first and last arguments"),
    (new_with_sets, lambda p: p.addsetnames(["a", 3]), zelvo.ModelError,
     "Element 1 of list is not a string: 3"),
    (new_with_sets, lambda p: p.addsetnames(["a", "b\0c"]), zelvo.InterfaceError,
     "Value contains a NUL character"),
    (linked_problem, lambda p: p.loadproblem("x", unlinked="yes", **LP), zelvo.ModelError,
     "The unlinked argument must be a Boolean value"),
    (linked_problem, lambda p: p.loadproblem("x", objqcol1=[0], objqcol2=[0], **LP),
     zelvo.InterfaceError,
     "Incomplete list of arguments specified for the quadratic objective component"),
    (linked_problem, lambda p: p.loadproblem("x", objqcol2=[0], **LP), zelvo.InterfaceError,
     "Incomplete list of arguments specified for the quadratic objective component"),
    (linked_problem, lambda p: p.loadproblem("x", qrowind=[0], nrowqcoefs=[1], rowqcol1=[0],
                                             rowqcol2=[0], **LP), zelvo.InterfaceError,
     "Incomplete list of arguments specified for the quadratic rows component"),
    (linked_problem, lambda p: p.loadproblem("x", limit=[1.0], **LP), zelvo.InterfaceError,
     "Incomplete list of arguments specified for the global entities"),
    (linked_problem, lambda p: p.loadproblem("x", coltype=["I"], **LP), zelvo.InterfaceError,
     "Incomplete list of arguments specified for the global entities"),
    (linked_problem, lambda p: p.loadproblem("x", settype=["1"], setstart=[0, 1], setind=[0],
                                             **LP), zelvo.InterfaceError,
     "Incomplete list of arguments specified for the SOS"),
    (linked_problem, lambda p: p.loadproblem("x", **dict(LP, start=[0])), zelvo.InterfaceError,
     "The mstart array must contain an element for every column plus one more element"),
    (linked_problem, lambda p: p.loadproblem("x", **dict(LP, start=[], collen=[1])),
     zelvo.InterfaceError, "The mstart array must contain an element for every column"),
    (linked_problem, lambda p: p.loadproblem("x", **dict(LP, rhs=[1.0, 2.0])),
     zelvo.InterfaceError, "Mismatched lengths in arguments: expected 1, found 2"),
    (linked_problem, lambda p: p.loadproblem("x", **dict(LP, start=[0, -2], rowind=[],
                                                         rowcoef=[])),
     zelvo.InterfaceError, "Invalid number of coefficients: -2"),
    (linked_problem, lambda p: p.loadproblem("x", qrowind=[0], nrowqcoefs=[-1], rowqcol1=[],
                                             rowqcol2=[], rowqcoef=[], **LP),
     zelvo.InterfaceError, "Invalid number of coefficients: -1"),
    (linked_problem, lambda p: p.loadproblem("x", colnames=("a",), **LP), zelvo.ModelError,
     "Incorrect length of variable name list"),
]


@pytest.mark.parametrize("make, call, exc, text", REFUSALS)
def test_refusals_have_their_texts_and_change_nothing(make, call, exc, text):
    p = make()
    before = state(p)
    with pytest.raises(exc) as err:
        call(p)
    assert str(err.value) == text
    assert state(p) == before


def test_load_accepts_absent_rows_and_columns_and_extra_start_elements():
    p = new_problem()
    p.loadproblem("none", None, None, None, None, [0], None, None, None, None, None)
    assert (p.attributes.rows, p.attributes.cols) == (0, 0)
    # Elements of start beyond those needed are ignored.
    p.loadproblem("extra", None, None, None, [1.0], [0, 0, 99], None, [], [], None, None)
    assert p.attributes.cols == 1 and len(p.getVariable()) == 1


# ---------------------------------------------------------------------------- warnings

WARNINGS = {
    "addrows": "use problem.addRows instead.",
    "addcols": "use problem.addCols instead.",
    "addnames": "use problem.addNames instead.",
    "addsetnames": "will be removed in a future release.",
    "loadproblem": "use problem.loadLP and related functions instead.",
}


@pytest.mark.parametrize("name", sorted(WARNINGS))
def test_each_name_warns_first_and_fails_cleanly_as_an_error(name):
    p = base_problem(None)
    assert WARNINGS[name] in getattr(p, name).__doc__
    before = state(p)
    with warnings.catch_warnings():
        warnings.simplefilter("error", zelvo.DeprecationWarning)
        with pytest.raises(zelvo.DeprecationWarning) as err:
            getattr(p, name)(no_such_argument=1)
    assert str(err.value) == f"Deprecated in Zelvo 9.8: {WARNINGS[name]}"
    assert state(p) == before


OLD_NAMES = [
    ("addrows", dict(qrtype=["L"], rhs=[1.0], mstart=[0, 1], mclind=[0], dmatval=[1.0])),
    ("addcols", dict(objx=[1.0], mstart=[0, 1], mrwind=[0], dmatval=[1.0], bdl=[0.0],
                     bdu=[1.0])),
    ("loadproblem", dict(probname="o", qrtypes=["L"], rhs=[1.0], range=None, obj=[1.0],
                         mstart=[0, 1], mnel=None, mrwind=[0], dmatval=[1.0], dlb=None,
                         dub=None, qgtype=["I"], mgcols=[0])),
]


@pytest.mark.parametrize("name, kwargs", OLD_NAMES, ids=[n for n, _ in OLD_NAMES])
def test_old_argument_names_warn_and_work(name, kwargs):
    p = base_problem(None)
    rows, cols = p.attributes.rows, p.attributes.cols
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        getattr(p, name)(**kwargs)
    assert [str(w.message) for w in seen][1:] == [
        "Deprecated in Zelvo 9.5: function called with old argument names: check the "
        "documentation for the new argument names"]
    if name == "loadproblem":
        assert (p.attributes.rows, p.attributes.cols) == (1, 1)
        assert p.getColType(0, 0) == ["I"]
    else:
        assert (p.attributes.rows, p.attributes.cols) != (rows, cols)
    with warnings.catch_warnings():
        warnings.simplefilter("error", zelvo.DeprecationWarning)
        with pytest.raises(zelvo.DeprecationWarning):
            getattr(p, name)(**kwargs)


def test_nothing_warns_in_the_unlinked_mode_but_the_old_names():
    p = unlinked_problem()
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        p.addrows(**ROWS)
        p.addnames(1, ["r"], 0, 0)
        p.loadproblem("u", **LP)
    assert seen == []
    assert p.getVariable()[0].index is None and math.isclose(p.getRHS(0, 0)[0], 1.0)


def test_new_rows_and_columns_go_before_a_nonlinear_objectives_transfer():
    p = new_problem()
    x = p.addVariable(name="x", lb=-5, ub=5)
    p.setObjective((x - 1) ** 4 + zelvo.exp(x))
    p.addcols([0.0], [0, 0], [], [], [-5.0], [5.0], names=["y"])
    p.addrows(["G"], [1.0], [0, 2], [x, "y"], [1.0, 1.0], names=["c"])
    y, (c,) = p.getVariable()[1], p.getConstraint()
    assert (p.getIndex(y), p.getIndex(c)) == (1, 0)
    assert names(p, 2, 2) == ["x", "y"] and names(p, 1, 1) == ["c"]
    # 4 (x - 1)^3 + e^x = 0 at x = 0.30307; y (no cost) is any value that meets the row.
    p.optimize()
    xv, yv = p.getSolution([x, y])
    assert xv == pytest.approx(0.303066, abs=1e-4)
    assert xv + yv >= 1 - 1e-6 and -5 - 1e-9 <= yv <= 5 + 1e-9
