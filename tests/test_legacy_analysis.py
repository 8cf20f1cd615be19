"""Deprecated analysis methods of zelvo.problem: infeasible subsystems (checked member by member
with SciPy), sensitivity ranges of a textbook LP, solution checks against NumPy, row presolve,
the repairs against SciPy's least relaxation, strong branching, and the refusals with their
exact texts."""

import warnings

import numpy as np
import pytest
from scipy.optimize import linprog

import zelvo

INF = 1e20
REPLACED = {
    "iisnext": "nextIIS", "iisall": "IISAll", "iisclear": "clearIIS", "iisfirst": "firstIIS",
    "iisisolations": "IISIsolations", "iisstatus": "IISStatus", "iiswrite": "writeIIS",
    "getiisdata": "getIISData", "bndsa": "bndSA", "objsa": "objSA", "rhssa": "rhsSA",
    "calcreducedcosts": "calcReducedCosts", "calcslacks": "calcSlacks",
    "calcsolinfo": "calcSolInfo", "estimaterowdualranges": "estimateRowDualRanges",
    "basisstability": "basisStability", "presolverow": "presolveRow",
    "repairinfeas": "repairInfeas", "repairweightedinfeas": "repairWeightedInfeas",
    "repairweightedinfeasbounds": "repairWeightedInfeasBounds", "strongbranch": "strongBranch",
}


@pytest.fixture(autouse=True)
def quiet():
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", zelvo.DeprecationWarning)
        yield


def load(A, sense, rhs, lb, ub, c=None, maximize=False):
    """Rows A x (sense 'L', 'G') rhs over columns lb <= x <= ub; returns (problem, vars, rows)."""
    p = zelvo.problem()
    p.setOutputEnabled(False)
    xs = [p.addVariable(lb=l, ub=u) for l, u in zip(lb, ub)]
    rows = []
    for a, s, b in zip(A, sense, rhs):
        body = zelvo.Sum(v * x for v, x in zip(a, xs) if v != 0)
        rows.append(p.addConstraint(body <= b if s == "L" else body >= b))
    if c is not None:
        p.setObjective(zelvo.Sum(v * x for v, x in zip(c, xs)),
                       sense=zelvo.maximize if maximize else zelvo.minimize)
    return p, xs, rows


# The textbook product mix: max 3 x1 + 5 x2 + 0.5 x3 s.t. x1 <= 4, 2 x2 <= 12,
# 3 x1 + 2 x2 + x3 <= 18, x >= 0; optimum (2, 6, 0) of 36 with duals (0, 1.5, 1).
TEXTBOOK = dict(A=[[1, 0, 0], [0, 2, 0], [3, 2, 1]], sense="LLL", rhs=[4, 12, 18],
                lb=[0, 0, 0], ub=[INF] * 3, c=[3, 5, 0.5], maximize=True)
# x + y <= 1 with x >= 2 (row 1) and y >= 0; z >= 5 with z <= 3; x + 2y <= 10 in neither.
INFEASIBLE = dict(A=[[1, 1, 0], [1, 0, 0], [1, 2, 0], [0, 0, 1], [0, 0, 1]], sense="LGLGL",
                  rhs=[1, 2, 10, 5, 3], lb=[-INF, 0, -INF], ub=[INF] * 3)
KNOWN_IIS = {(frozenset({(0, "L"), (1, "G")}), frozenset({(1, "L")})),
             (frozenset({(3, "G"), (4, "L")}), frozenset())}
# x + y >= 6, x <= 2, y <= 2 over 0 <= x, y <= 3: 2 short of feasible.
REPAIR = dict(A=[[1, 1], [1, 0], [0, 1]], sense="GLL", rhs=[6, 2, 2], lb=[0, 0], ub=[3, 3],
              c=[1, 1])


@pytest.mark.parametrize("name", sorted(REPLACED))
def test_each_name_warns_its_text_first_and_fails_cleanly_as_an_error(name):
    p, _, _ = load(**INFEASIBLE)
    text = f"use problem.{REPLACED[name]} instead."
    assert text in getattr(p, name).__doc__
    with warnings.catch_warnings():
        warnings.simplefilter("error", zelvo.DeprecationWarning)
        with pytest.raises(zelvo.DeprecationWarning) as err:
            getattr(p, name)(no_such_argument=1)
    assert str(err.value) == f"Deprecated in Zelvo 9.8: {text}"
    assert p.IISStatus()[0] == -1 and p.attributes.solvestatus == 0


def feasible(spec, rows, bounds):
    """SciPy's verdict on the subsystem of the given row sides and column bounds."""
    A = np.array(spec["A"], dtype=float)
    n = A.shape[1]
    A_ub, b_ub = [], []
    for i, t in rows:
        sign = 1 if t == "L" else -1
        A_ub.append(sign * A[i])
        b_ub.append(sign * spec["rhs"][i])
    box = [[None, None] for _ in range(n)]
    for j, t in bounds:
        box[j][0 if t == "L" else 1] = spec["lb" if t == "L" else "ub"][j]
    res = linprog(np.zeros(n), A_ub=np.array(A_ub).reshape(-1, n), b_ub=b_ub, bounds=box,
                  method="highs")
    return res.status == 0


def position(objects, obj):
    """The index of a model object in `objects`, by identity (== builds a constraint)."""
    return next(k for k, o in enumerate(objects) if o is obj)


def test_iis_search_finds_the_known_subsystems():
    p, xs, rows = load(**INFEASIBLE)
    lists = [["keep"], ["keep"], ["keep"], ["keep"]]
    assert p.iisstatus(*lists) is None and lists == [["keep"]] * 4
    assert p.iisfirst(1) == 0
    assert p.iisnext() == 0 and p.iisnext() == 1
    p.iisclear()
    assert p.iisstatus(None, None, None, None) is None
    p.iisall()
    nrows, ncols, suminf, numinf = [], [0] * 9, [], None
    assert p.iisstatus(nrows, ncols, suminf, numinf) == 2
    assert len(nrows) == len(ncols) == len(suminf) == 3 and all(s > 0 for s in suminf[1:])
    found = set()
    for k in (1, 2):
        rowind, colind, contype, bndtype = ["old"] * 9, [], [], []
        duals, djs, isolrows, isolcols = [], [], [], []
        p.iisisolations(k)
        assert p.getiisdata(k, rowind, colind, contype, bndtype, duals, djs, isolrows,
                            isolcols) is None
        assert len(rowind) == nrows[k] and len(duals) == nrows[k] and len(djs) == ncols[k]
        assert set(isolrows + isolcols) <= {"-1", "0", "1"}
        row_members = frozenset((position(rows, r), t) for r, t in zip(rowind, contype))
        col_members = frozenset((position(xs, c), t) for c, t in zip(colind, bndtype))
        found.add((row_members, col_members))
        # The rows without rowind: their types are still read.
        types = []
        p.getiisdata(k, None, None, types)
        assert types == contype
    assert found == KNOWN_IIS
    for rows_in, bounds_in in found:
        assert not feasible(INFEASIBLE, rows_in, bounds_in)
        for r in rows_in:
            assert feasible(INFEASIBLE, rows_in - {r}, bounds_in)
        for b in bounds_in:
            assert feasible(INFEASIBLE, rows_in, bounds_in - {b})


def test_iis_file_and_empty_data(tmp_path):
    p, _, _ = load(**INFEASIBLE)
    p.iisall()
    path = tmp_path / "iis.csv"
    p.iiswrite(1, str(path), 1, "")
    assert path.read_text().startswith("kind,name,index,type,multiplier,isolation")
    with pytest.warns(zelvo.DeprecationWarning, match="old argument names"):
        p.iiswrite(num=2, fn=str(path), type=1, typeflags="")
    with pytest.raises(zelvo.SolverError):
        p.getiisdata(7, [])


def test_sensitivity_ranges_of_the_textbook_lp():
    p, xs, rows = load(**TEXTBOOK)
    p.lpoptimize()
    assert p.attributes.lpobjval == pytest.approx(36.0)
    lower, upper = ["old"] * 5, []
    assert p.objsa(xs, lower, upper) is None
    assert lower == pytest.approx([1.5, 2.0, -INF]) and upper == pytest.approx([7.5, INF, 1.0])
    p.rhssa(rows, lower, upper)
    assert lower == pytest.approx([2.0, 6.0, 12.0]) and upper == pytest.approx([INF, 18.0, 24.0])
    with pytest.warns(zelvo.DeprecationWarning, match="old argument names"):
        p.rhssa(mindex=[2], lower=lower, upper=upper)
    assert (lower, upper) == ([pytest.approx(12.0)], [pytest.approx(24.0)])
    out = [[], [], [], []]
    assert p.bndsa([0, 1, 2], *out) is None
    assert out[0] == pytest.approx([-INF, -INF, -6.0]) and out[1] == pytest.approx([2, 6, 6])
    assert out[2] == pytest.approx([2, 6, 0]) and out[3] == pytest.approx([INF] * 3)
    assert p.bndsa([xs[2]], None, out[1]) is None and out[1] == pytest.approx([6.0])
    mindual, maxdual = [], []
    p.estimaterowdualranges(rows, 100, mindual, maxdual)
    assert mindual == pytest.approx([0, 0, 0.5]) and maxdual == pytest.approx([1.5, 2, 2.5])
    assert p.basisstability(0, 0, 0) >= 1.0


def test_solution_checks_match_numpy():
    spec = dict(A=[[1, 2, 0], [0, 1, -1]], sense="LG", rhs=[8, 1], lb=[0] * 3, ub=[5] * 3,
                c=[1.5, -2, 0.5])
    p, _, _ = load(**spec)
    A, c = np.array(spec["A"], dtype=float), np.array(spec["c"])
    x, y = [1.0, 2.0, 0.5], [0.25, -1.0]
    slacks = ["old"] * 7
    p.calcslacks(x, slacks)
    assert slacks == pytest.approx(list(np.array(spec["rhs"]) - A @ x))
    djs = []
    p.calcreducedcosts(y, None, djs)
    assert djs == pytest.approx(list(c - A.T @ y))
    p.calcreducedcosts(duals=y, solution=x, djs=djs)
    assert djs == pytest.approx(list(c - A.T @ y))
    # x = (9, 0, 0) breaks row 0 by 1 and the upper bound of column 0 by 4.
    assert p.calcsolinfo([9.0, 0, 0], y, 0) == pytest.approx(4.0)


def test_presolverow_of_an_unpresolved_problem_is_the_row_itself():
    p, _, _ = load(**TEXTBOOK)
    colind, rowcoef = ["old"] * 5, []
    assert p.presolverow("L", [0, 2], [1.0, 2.0], 3.0, 10, colind, rowcoef) == (3.0, 0)
    assert colind == [0, 2] and rowcoef == [1.0, 2.0]
    assert p.presolverow("L", [0, 2], [1.0, 2.0], 3.0, 1, colind, rowcoef) == (3.0, 0)
    assert colind == [0] and rowcoef == [1.0]


def elastic_least(spec, lepref, gepref, lbpref, ubpref, limits=None):
    """SciPy's least weighted relaxation: one violation per relaxed row side and bound, at cost
    1/preference and at most its limit; None when no relaxation is enough."""
    A = np.array(spec["A"], dtype=float)
    m, n = A.shape
    le, ge, lbr, ubr = limits or ([None] * m, [None] * m, [None] * n, [None] * n)
    sides = [(A[i], 1, spec["rhs"][i], lepref[i], le[i]) if spec["sense"][i] == "L" else
             (A[i], -1, spec["rhs"][i], gepref[i], ge[i]) for i in range(m)]
    for j in range(n):
        sides += [(np.eye(n)[j], -1, spec["lb"][j], lbpref[j], lbr[j]),
                  (np.eye(n)[j], 1, spec["ub"][j], ubpref[j], ubr[j])]
    relaxed = [s for s in sides if s[3] > 0]
    A_ub, b_ub = [], []
    for a, sign, value, pref, _ in sides:
        row = np.zeros(n + len(relaxed))
        row[:n] = sign * a
        if pref > 0:
            row[n + next(k for k, s in enumerate(relaxed) if s[0] is a and s[1] == sign)] = -1
        A_ub.append(row)
        b_ub.append(sign * value)
    cost = np.concatenate([np.zeros(n), [1 / s[3] for s in relaxed]])
    res = linprog(cost, A_ub=np.array(A_ub), b_ub=b_ub,
                  bounds=[(None, None)] * n + [(0, s[4]) for s in relaxed], method="highs")
    return res.fun if res.status == 0 else None


def violation(spec, x, lepref, gepref, lbpref, ubpref):
    act = np.array(spec["A"]) @ x
    total = 0.0
    for i, (s, b) in enumerate(zip(spec["sense"], spec["rhs"])):
        total += max(act[i] - b, 0) / lepref[i] if s == "L" else max(b - act[i], 0) / gepref[i]
    for j, xj in enumerate(x):
        total += max(spec["lb"][j] - xj, 0) / lbpref[j] + max(xj - spec["ub"][j], 0) / ubpref[j]
    return total


@pytest.mark.parametrize("prefs", [
    ([1, 1, 1], [1, 1, 1], [1, 1], [1, 1]),
    ([1, 0.5, 2], [0.25, 1, 1], [1, 1], [0.5, 4]),
])
def test_repairweightedinfeas_finds_scipys_least_relaxation(prefs):
    p, _, _ = load(**REPAIR)
    assert p.repairweightedinfeas(*prefs, "f", 0.0, "") == 0
    x = np.array(p.getSolution())
    assert violation(REPAIR, x, *prefs) == pytest.approx(elastic_least(REPAIR, *prefs), abs=1e-7)
    # The same with the equal preferences of repairinfeas (penalty 1/preference).
    if prefs[0] == [1, 1, 1]:
        assert p.repairinfeas("c", "f", " ", 1, 1, 1, 1, 0) == 0
        x = np.array(p.getSolution())
        assert violation(REPAIR, x, *prefs) == pytest.approx(elastic_least(REPAIR, *prefs))


@pytest.mark.parametrize("limits, status", [
    (([10] * 3, [10, 0.5, 10], [10] * 2, [10] * 2), 0),
    (([0.1] * 3, [0.1] * 3, [0.1] * 2, [0.1] * 2), 1),  # no relaxation within them is enough
])
def test_repairweightedinfeasbounds_keeps_its_limits(limits, status):
    p, _, _ = load(**REPAIR)
    prefs = ([1, 1, 1], [1, 1, 1], [1, 1], [1, 1])
    assert p.repairweightedinfeasbounds(*prefs, *limits, "f", 0.0, "") == status
    if status == 0:
        x = np.array(p.getSolution())
        assert violation(REPAIR, x, *prefs) == pytest.approx(
            elastic_least(REPAIR, *prefs, limits=limits), abs=1e-7)


def test_strongbranch_objectives_match_resolves():
    p, xs, _ = load(**TEXTBOOK)
    p.lpoptimize()
    objval, status = ["old"], []
    assert p.strongbranch([xs[0], 0], ["U", "L"], [1.0, 2.0], 1000, objval, status) is None
    # x1 <= 1: x2 = 6 and x3 = 3 fill the capacity, 3 + 30 + 1.5; x1 >= 2 keeps the optimum.
    assert objval == pytest.approx([34.5, 36.0]) and len(status) == 2
    assert all(isinstance(s, int) for s in status)


@pytest.mark.parametrize("call, exc, text", [
    (lambda p: p.bndsa((0,)), zelvo.InterfaceError,
     'Parameter "colind" of problem.bndsa must be a list'),
    (lambda p: p.bndsa([]), zelvo.InterfaceError, 'Parameter "colind" is an empty list'),
    (lambda p: p.bndsa([0], [], (1,)), zelvo.InterfaceError,
     'Parameters "lblower", "lbupper", etc. of problem.bndsa must be a None or a list, '
     'possibly empty'),
    (lambda p: p.objsa([0], [], None), zelvo.InterfaceError,
     "Must provide arguments colind, lower, upper"),
    (lambda p: p.rhssa(None, [], []), zelvo.InterfaceError,
     "Must provide arguments rowind, lower, upper"),
    (lambda p: p.calcreducedcosts(None, None, []), zelvo.InterfaceError,
     "Must provide arguments duals, djs"),
    (lambda p: p.calcslacks([1.0, 2.0, 3.0], None), zelvo.InterfaceError,
     "Must provide arguments solution, slacks"),
    (lambda p: p.calcslacks([1.0], []), zelvo.InterfaceError,
     "Mismatched lengths in arguments: expected 3, found 1"),
    (lambda p: p.calcsolinfo(None, [0.0] * 5, 0), zelvo.InterfaceError,
     "Must provide arguments solution, duals"),
    (lambda p: p.estimaterowdualranges([0], 10, None, []), zelvo.InterfaceError,
     "Must provide arguments rowind, iterlim, mindual, maxdual"),
    (lambda p: p.estimaterowdualranges(None, 10, [], []), zelvo.InterfaceError,
     "Must provide arguments rowind, iterlim, mindual, maxdual"),
    (lambda p: p.presolverow("L", None, [1.0], 0.0, 5, [], []), zelvo.InterfaceError,
     "Must provide arguments origcolind, origrowcoef, colind, rowcoef"),
    (lambda p: p.presolverow("L", [0], [1.0], 0.0, -1, [], []), zelvo.InterfaceError,
     "Argument maxcoefs must not be negative"),
    (lambda p: p.presolverow("L", [0, 1], [1.0], 0.0, 5, [], []), zelvo.InterfaceError,
     "Mismatched lengths in arguments: expected 2, found 1"),
    # U+0163 would become 'c' if cut to a byte.
    (lambda p: p.repairinfeas("\u0163", "f", " ", 1, 1, 1, 1, 0), zelvo.InterfaceError,
     "Argument penalty must be a single ASCII character"),
    (lambda p: p.repairweightedinfeas(None, None, None, None, "\u0166", 0.0, ""),
     zelvo.InterfaceError, "Argument phase2 must be a single ASCII character"),
    (lambda p: p.repairweightedinfeas([1.0], None, None, None, "f", 0.0, ""),
     zelvo.InterfaceError, "Mismatched lengths in arguments: expected 5, found 1"),
    (lambda p: p.strongbranch(None, [], [], 10, [], []), zelvo.InterfaceError,
     "Must provide argument colind"),
    (lambda p: p.strongbranch([0], ["U", "L"], [1.0], 10, [], []), zelvo.InterfaceError,
     "Mismatched lengths in arguments: expected 1, found 2"),
    (lambda p: p.iisall() or p.getiisdata(1, ()), zelvo.ModelError,
     "Unexpected argument to conv_arr2obj"),
])
def test_refusals(call, exc, text):
    p = load(**INFEASIBLE)[0]
    with pytest.raises(exc) as err:
        call(p)
    assert str(err.value) == text
