"""Analysis methods end to end: infeasible subsystems, repair, ranging, basis solves and
solution checks, each checked against an independent computation (SciPy, NumPy, re-solves)."""

import os

import numpy as np
import pytest
from scipy.optimize import Bounds, LinearConstraint, linprog, milp

import zelvo

INF = 1e20


class LP:
    """A small LP kept as arrays (rows lo <= A x <= up, bounds lb <= x <= ub, min c x + k)
    and loaded into a zelvo problem row by row."""

    def __init__(self, A, lo, up, lb, ub, c=None, constant=0.0, integer=()):
        self.A = np.array(A, dtype=float)
        self.lo, self.up = np.array(lo, dtype=float), np.array(up, dtype=float)
        self.lb, self.ub = np.array(lb, dtype=float), np.array(ub, dtype=float)
        self.c = np.zeros(self.A.shape[1]) if c is None else np.array(c, dtype=float)
        self.constant = constant
        self.integer = set(integer)

    def problem(self):
        p = zelvo.problem()
        p.setOutputEnabled(False)
        xs = [p.addVariable(lb=l, ub=u, vartype=zelvo.integer if j in self.integer else
                            zelvo.continuous) for j, (l, u) in enumerate(zip(self.lb, self.ub))]
        for a, l, u in zip(self.A, self.lo, self.up):
            body = zelvo.Sum(v * x for v, x in zip(a, xs) if v != 0)
            if l == u:
                p.addConstraint(body == u)
            elif l <= -INF:
                p.addConstraint(body <= u)
            elif u >= INF:
                p.addConstraint(body >= l)
            else:
                p.addConstraint(body <= u, name=None)
                raise AssertionError("ranged rows are not used here")
        p.setObjective(zelvo.Sum(v * x for v, x in zip(self.c, xs)) + self.constant)
        return p, xs

    def feasible(self, rows, bounds):
        """Feasibility by SciPy of the subsystem: the row sides in `rows` ({(i, 'L'|'G'|'E')}),
        the bounds and integralities in `bounds` ({(j, 'L'|'U'|'F'|'I')}); the rest dropped."""
        n = self.A.shape[1]
        lo, up = np.full(len(self.A), -np.inf), np.full(len(self.A), np.inf)
        for i, t in rows:
            if t in "GE":
                lo[i] = self.lo[i]
            if t in "LE":
                up[i] = self.up[i]
        lb, ub, integrality = np.full(n, -np.inf), np.full(n, np.inf), np.zeros(n)
        for j, t in bounds:
            if t in "LF":
                lb[j] = self.lb[j]
            if t in "UF":
                ub[j] = self.ub[j]
            if t == "I":
                integrality[j] = 1
        res = milp(np.zeros(n), constraints=[LinearConstraint(self.A, lo, up)],
                   bounds=Bounds(lb, ub), integrality=integrality)
        assert res.status in (0, 2), res.message
        return res.status == 0


# x + y <= 1 and x >= 2 with y >= 0; z >= 5 and z <= 3; x + 2y <= 10 takes part in neither.
TWO_SETS = LP(A=[[1, 1, 0], [1, 0, 0], [1, 2, 0], [0, 0, 1], [0, 0, 1]],
              lo=[-INF, 2, -INF, 5, -INF], up=[1, INF, 10, INF, 3],
              lb=[-INF, 0, -INF], ub=[INF, INF, INF])
# x + y >= 4, x <= 1, y <= 1 (bounds); and a chain 0 <= w - v, v - w >= 1.
BOUNDS_AND_ROWS = LP(A=[[1, 1, 0, 0], [0, 0, -1, 1], [0, 0, 1, -1]],
                     lo=[4, 0, 1], up=[INF, INF, INF],
                     lb=[0, 0, -INF, -INF], ub=[1, 1, INF, INF])


# 2x = 1 with x integer in [0, 5] (feasible as an LP); y + x >= 1 takes part in nothing.
INTEGER_ONLY = LP(A=[[2, 0], [1, 1]], lo=[1, 1], up=[1, INF], lb=[0, 0], ub=[5, 5], integer=[0])


def iis_sets(p):
    count = p.IISStatus()[0]
    sets = []
    for k in range(1, count + 1):
        rowind, colind, contype, bndtype = p.getIISData(k)[:4]
        sets.append((frozenset(zip(rowind, contype)), frozenset(zip(colind, bndtype))))
    return sets


@pytest.mark.parametrize("lp, known", [
    (TWO_SETS, {(frozenset({(0, "L"), (1, "G")}), frozenset({(1, "L")})),
                (frozenset({(3, "G"), (4, "L")}), frozenset())}),
    (BOUNDS_AND_ROWS, {(frozenset({(0, "G")}), frozenset({(0, "U"), (1, "U")})),
                       (frozenset({(1, "G"), (2, "G")}), frozenset())}),
    (INTEGER_ONLY, {(frozenset({(0, "E")}), frozenset({(0, "I")}))}),
])
def test_IISAll_finds_the_known_irreducible_sets(lp, known):
    p, _ = lp.problem()
    assert p.IISStatus() == (-1, [], [], [], [])
    p.IISAll()
    sets = iis_sets(p)
    assert set(sets) == known
    for rows, bounds in sets:
        # Infeasible as a whole, feasible without any one member (SciPy decides).
        assert not lp.feasible(rows, bounds)
        for r in rows:
            assert lp.feasible(rows - {r}, bounds)
        for b in bounds:
            assert lp.feasible(rows, bounds - {b})
    count, nrows, ncols, suminf, numinf = p.IISStatus()
    assert count == len(known) and len(nrows) == count + 1
    assert [nrows[k] for k in range(1, count + 1)] == [len(r) for r, _ in sets]
    assert all(s > 0 for s in suminf[1:]) and all(n >= 1 for n in numinf[1:])
    assert p.nextIIS() == 1  # none left
    p.clearIIS()
    assert p.IISStatus() == (-1, [], [], [], [])


def test_model_changes_forget_the_subsystems():
    p, _ = TWO_SETS.problem()
    p.IISAll()
    assert p.IISStatus()[0] == 2
    p.delConstraint(p.getConstraint(4))  # the subsystems named this row
    assert p.IISStatus() == (-1, [], [], [], [])
    with pytest.raises(zelvo.SolverError, match="no infeasible subsystem"):
        p.getIISData(1)
    p.IISAll()
    assert p.IISStatus()[0] == 1


def test_IIS_search_step_by_step_and_its_outputs(tmp_path):
    p, _ = TWO_SETS.problem()
    assert p.firstIIS(1) == 0
    assert p.IISStatus()[0] == 1
    assert p.nextIIS() == 0
    assert p.nextIIS() == 1
    data = p.getIISData(1)
    assert len(data) == 8 and data[6] == [-1] * len(data[0])
    p.IISIsolations(1)
    assert set(p.getIISData(1)[6]) == {1}  # the two sets share nothing
    p.printIIS(1)
    csv = tmp_path / "iis.csv"
    p.writeIIS(1, 1, str(csv))
    lines = csv.read_text().splitlines()
    assert lines[0].startswith("kind,") and len(lines) == 1 + len(data[0]) + len(data[1])
    lpfile = tmp_path / "iis.lp"
    p.writeIIS(1, 0, str(lpfile))
    # The subsystem written as a problem is infeasible, with the subsystem's rows.
    q = zelvo.problem()
    q.setOutputEnabled(False)
    q.readProb(str(lpfile), "l")
    assert q.attributes.rows == len(data[0])
    q.lpOptimize()
    assert q.attributes.lpstatus == zelvo.enums.LPStatus.INFEAS
    feasible, _ = LP([[1, 1]], [-INF], [4], [0, 0], [INF, INF]).problem()
    assert feasible.firstIIS(1) == 1
    assert feasible.IISStatus() == (0, [0], [0], [0.0], [0])
    assert feasible.nextIIS() == 1
    assert feasible.getIISData(0) == ([], [], [], [], [], [], [], [])


@pytest.mark.filterwarnings("ignore::zelvo.DeprecationWarning")
@pytest.mark.parametrize("write, name, readflags", [
    (lambda p, f: p.writeIIS(1, 0, f, "lp"), "iisx", "l"),
    (lambda p, f: p.writeIIS(1, 0, f), "iis.x.y", "l"),
    (lambda p, f: p.writeIIS(1, 0, f, "m"), "iisx", "m"),
    (lambda p, f: p.writeIIS(1, 0, f), "iis.lp", "l"),
    (lambda p, f: p.writeIIS(1, 0, f), "iis.mps", "m"),
    (lambda p, f: p.iiswrite(1, f, 0, "lp"), "iisx", "l"),
])
def test_an_IIS_is_written_as_a_problem_under_any_name(tmp_path, write, name, readflags):
    # A name of the LP or MPS kind keeps its format; any other name gets the format the
    # flags ask for. The file read back is the subsystem: infeasible, with its rows.
    p, _ = TWO_SETS.problem()
    assert p.firstIIS(1) == 0
    rows = p.getIISData(1)[0]
    path = tmp_path / name
    write(p, str(path))
    assert sorted(os.listdir(tmp_path)) == [name]
    q = zelvo.problem()
    q.setOutputEnabled(False)
    q.readProb(str(path), readflags)
    assert q.attributes.rows == len(rows)
    q.lpOptimize()
    assert q.attributes.lpstatus == zelvo.enums.LPStatus.INFEAS


def dense_basis(p, A):
    """The basis matrix from the pivot order: columns of [A I]."""
    m = A.shape[0]
    B = np.zeros((m, m))
    for k, e in enumerate(p.getPivotOrder()):
        B[:, k] = np.eye(m)[e] if e < m else A[:, e - m]
    return B


TRANSFORM_LP = LP(A=[[1, 1, 2], [1, 3, 1], [2, 1, 1], [1, 0, 0]],
                  lo=[-INF] * 4, up=[4, 6, 5, 3], lb=[0, 0, 0], ub=[INF] * 3, c=[-3, -2, -4])


def test_BTran_FTran_match_the_dense_basis_inverse():
    p, _ = TRANSFORM_LP.problem()
    p.lpOptimize()
    Binv = np.linalg.inv(dense_basis(p, TRANSFORM_LP.A))
    rng = np.random.default_rng(7)
    for v in rng.normal(size=(3, 4)):
        np.testing.assert_allclose(p.FTran(v), Binv @ v, atol=1e-9)
        np.testing.assert_allclose(p.BTran(list(v)), Binv.T @ v, atol=1e-9)
    # One entry is padded with zeros; extra entries are cut.
    np.testing.assert_allclose(p.BTran([1.0]), Binv.T[:, 0], atol=1e-9)
    np.testing.assert_allclose(p.FTran([0, 1, 0, 0, 9, 9]), Binv[:, 1], atol=1e-9)
    val, ind = p.sparseFTran([2.0], [2])
    dense = np.zeros(4)
    dense[ind] = val
    np.testing.assert_allclose(dense, 2 * Binv[:, 2], atol=1e-9)
    val, ind = p.sparseBTran([1.0, -2.0], [3, 0])
    dense = np.zeros(4)
    dense[ind] = val
    np.testing.assert_allclose(dense, Binv.T @ [-2.0, 0, 0, 1.0], atol=1e-9)
    assert len(ind) == len(set(ind)) == np.count_nonzero(np.abs(Binv.T @ [-2.0, 0, 0, 1.0]) > 1e-12)
    val, ind = p.sparseBTran([], [])
    assert val == [] and ind == []
    assert p.basisStability(0, 1, 0) == pytest.approx(
        np.linalg.norm(dense_basis(p, TRANSFORM_LP.A), 1) * np.linalg.norm(Binv, 1))


def test_solution_calculations_match_numpy():
    lp = LP(A=[[1, 2, 0], [0, 1, -1]], lo=[-INF, 1], up=[8, INF], lb=[0, 0, 0], ub=[5, 5, 5],
            c=[1.5, -2, 0.5], constant=4.0)
    p, _ = lp.problem()
    x = np.array([1.0, 2.0, 0.5])
    y = np.array([0.25, -1.0])
    assert p.calcObjective(x) == pytest.approx(lp.c @ x + 4.0)
    assert p.calcObjN(0, list(x)) == pytest.approx(lp.c @ x + 4.0)
    np.testing.assert_allclose(p.calcSlacks(x), [8 - lp.A[0] @ x, 1 - lp.A[1] @ x])
    np.testing.assert_allclose(p.calcReducedCosts(y), lp.c - lp.A.T @ y)
    np.testing.assert_allclose(p.calcReducedCosts(y, None), lp.c - lp.A.T @ y)
    # x = (9, 0, 0) breaks row 0 by 1 and the upper bound of column 0 by 4.
    assert p.calcSolInfo(0, [9.0, 0.0, 0.0]) == pytest.approx(4.0)
    p.lpOptimize()
    xs = p.getSolution()
    assert p.calcObjN(0) == pytest.approx(p.attributes.objval)
    assert p.calcSolInfo(0) == pytest.approx(0.0, abs=1e-9)
    assert p.getInfeas() == ([], [], [], [])
    lpx, slack, duals, djs = p.getLpSol()
    np.testing.assert_allclose(lpx, xs)
    np.testing.assert_allclose(djs, lp.c - lp.A.T @ np.array(duals), atol=1e-9)
    assert p.presolveSol(xs) == xs and p.postSolveSol(xs) == xs
    assert p.getPresolveMap() == ([0, 1], [0, 1, 2])
    assert p.presolveRow("L", [0, 2], [1.0, 2.0], 3.0) == ([0, 2], [1.0, 2.0], 3.0, 0)


def random_lp(seed, ub=INF):
    """max c x, A x <= b, 0 <= x <= ub with positive data: a unique, non-degenerate optimum."""
    rng = np.random.default_rng(seed)
    A = rng.uniform(1, 5, size=(5, 5))
    b = rng.uniform(10, 20, size=5)
    c = rng.uniform(1, 4, size=5)
    return LP(A=A, lo=[-INF] * 5, up=b, lb=[0] * 5, ub=[ub] * 5, c=-c)


def solve(lp):
    p, _ = lp.problem()
    p.lpOptimize()
    return p, np.array(p.getSolution()), np.array(p.getDuals())


@pytest.mark.parametrize("seed, ub", [(1, INF), (2, INF), (3, 1.5)])
def test_ranging_agrees_with_perturbed_resolves(seed, ub):
    lp = random_lp(seed, ub)
    p, x0, y0 = solve(lp)
    at_ub = [j for j in range(5) if abs(x0[j] - lp.ub[j]) <= 1e-9]
    assert bool(at_ub) == (ub < INF)  # the bounded case has columns resting on upper bounds
    lower, upper = p.objSA(range(5))
    rlo, rup = p.rhsSA(range(5))
    for j in range(5):
        for end, step in ((lower[j], -1), (upper[j], 1)):
            if abs(end) >= INF:
                continue
            inside, outside = (LP(lp.A, lp.lo, lp.up, lp.lb, lp.ub, lp.c.copy()) for _ in "io")
            inside.c[j] = end - step * 1e-4 * (1 + abs(end))
            outside.c[j] = end + step * 1e-3 * (1 + abs(end))
            np.testing.assert_allclose(solve(inside)[1], x0, atol=1e-7)
            assert np.max(np.abs(solve(outside)[1] - x0)) > 1e-6
    for i in range(5):
        for end, step in ((rlo[i], -1), (rup[i], 1)):
            if abs(end) >= INF:
                continue
            inside, outside = (LP(lp.A, lp.lo, lp.up.copy(), lp.lb, lp.ub, lp.c) for _ in "io")
            inside.up[i] = end - step * 1e-4 * (1 + abs(end))
            outside.up[i] = end + step * 1e-3 * (1 + abs(end))
            np.testing.assert_allclose(solve(inside)[2], y0, atol=1e-7)
            assert np.max(np.abs(solve(outside)[2] - y0)) > 1e-6
    lblo, lbup, ublo, ubup = p.bndSA(range(5))
    for j in range(5):
        assert lblo[j] - 1e-9 <= x0[j] <= lbup[j] + 1e-9 and ublo[j] - 1e-9 <= x0[j]
        if x0[j] > 1e-9 or lbup[j] >= INF:
            continue
        # A column resting on its lower bound: the bound moves within its range with the
        # basis (the duals) unchanged, and beyond the range the basis changes.
        for end, step in ((lbup[j], 1), (lblo[j], -1)):
            if abs(end) >= INF:
                continue
            inside, outside = (LP(lp.A, lp.lo, lp.up, lp.lb.copy(), lp.ub, lp.c) for _ in "io")
            inside.lb[j] = end - step * 1e-4 * (1 + abs(end))
            outside.lb[j] = end + step * 1e-3 * (1 + abs(end))
            np.testing.assert_allclose(solve(inside)[2], y0, atol=1e-7)
            q, _ = outside.problem()
            q.lpOptimize()
            assert q.attributes.lpstatus != 1 or np.max(np.abs(np.array(q.getDuals()) - y0)) > 1e-6
    for j in at_ub:
        # The same for a column resting on its upper bound.
        assert ublo[j] < x0[j] + 1e-9 and lblo[j] <= -INF and lbup[j] == pytest.approx(x0[j])
        for end, step in ((ubup[j], 1), (ublo[j], -1)):
            if abs(end) >= INF:
                continue
            inside, outside = (LP(lp.A, lp.lo, lp.up, lp.lb, lp.ub.copy(), lp.c) for _ in "io")
            inside.ub[j] = end - step * 1e-4 * (1 + abs(end))
            outside.ub[j] = end + step * 1e-3 * (1 + abs(end))
            np.testing.assert_allclose(solve(inside)[2], y0, atol=1e-7)
            q, _ = outside.problem()
            q.lpOptimize()
            assert q.attributes.lpstatus != 1 or np.max(np.abs(np.array(q.getDuals()) - y0)) > 1e-6
    mindual, maxdual = p.estimateRowDualRanges(range(5), 100)
    assert all(lo <= y <= hi for lo, y, hi in zip(mindual, y0, maxdual))
    # Each row's dual just past either end of its right-hand side range lies within them.
    for i in range(5):
        for end, step in ((rlo[i], -1), (rup[i], 1)):
            if abs(end) >= INF:
                continue
            moved = LP(lp.A, lp.lo, lp.up.copy(), lp.lb, lp.ub, lp.c)
            moved.up[i] = end + step * 1e-3 * (1 + abs(end))
            q, _ = moved.problem()
            q.lpOptimize()
            if q.attributes.lpstatus == 1:
                assert mindual[i] - 1e-9 <= q.getDuals()[i] <= maxdual[i] + 1e-9


# The textbook product-mix LP, max 3 x1 + 5 x2 (+ 0.5 x3) s.t. x1 <= 4, 2 x2 <= 12,
# 3 x1 + 2 x2 + x3 <= 18, x >= 0: optimum x = (2, 6, 0), objective 36, duals (0, 1.5, 1).
# x3 pays less than the capacity it uses (reduced cost -0.5) and rests on its lower bound.
TEXTBOOK = LP(A=[[1, 0, 0], [0, 2, 0], [3, 2, 1]], lo=[-INF] * 3, up=[4, 12, 18],
              lb=[0, 0, 0], ub=[INF] * 3, c=[3, 5, 0.5])


def test_ranging_of_the_textbook_lp():
    p, xs = TEXTBOOK.problem()
    p.chgObjSense(zelvo.maximize)
    p.lpOptimize()
    assert p.attributes.lpobjval == pytest.approx(36.0)
    assert p.getSolution() == pytest.approx([2.0, 6.0, 0.0])
    # Cost ranges: x1 basic while 1.5 <= c1 <= 7.5 (x3 enters below, slack 2 above),
    # x2 while c2 >= 2, x3 stays out while c3 <= 1.
    lower, upper = p.objSA(xs)
    assert lower == pytest.approx([1.5, 2.0, -INF]) and upper == pytest.approx([7.5, INF, 1.0])
    # Right-hand side ranges: row 0 has slack 2; rows 1 and 2 as in the textbook.
    lower, upper = p.rhsSA(p.getConstraint())
    assert lower == pytest.approx([2.0, 6.0, 12.0]) and upper == pytest.approx([INF, 18.0, 24.0])
    # Bounds: the basic columns' bounds may move up to their values; x3's lower bound t keeps
    # the basis while x1 = 2 - t/3 stays within 0..4.
    lblower, lbupper, ublower, ubupper = p.bndSA([0, 1, 2])
    assert lblower == pytest.approx([-INF, -INF, -6.0])
    assert lbupper == pytest.approx([2.0, 6.0, 6.0])
    assert ublower == pytest.approx([2.0, 6.0, 0.0])
    assert ubupper == pytest.approx([INF, INF, INF])
    assert p.objSA([]) == ([], []) and p.bndSA([]) == ([], [], [], [])
    # Duals past the ends of the right-hand side ranges: below 2 on row 0, x3 fills row 2
    # (dual 0.5) and row 0 earns 3 - 3 * 0.5; row 1 below 6 earns (5 - 2 * 0.5) / 2; row 2
    # above 24 is filled by x3 (0.5) and below 12 carries x2 alone (5 / 2).
    mindual, maxdual = p.estimateRowDualRanges(p.getConstraint(), 100)
    assert mindual == pytest.approx([0.0, 0.0, 0.5]) and maxdual == pytest.approx([1.5, 2.0, 2.5])
    assert p.estimateRowDualRanges([1], 0) == ([1.5], [1.5])  # no iterations: the dual itself


# Rows x + y >= 6, x <= 2, y <= 2 (rows 1 and 2); bounds x, y in [0, 3].
REPAIR_LP = LP(A=[[1, 1], [1, 0], [0, 1]], lo=[6, -INF, -INF], up=[INF, 2, 2],
               lb=[0, 0], ub=[3, 3], c=[1, 1])


def least_relaxation(lp, lepref, gepref, lbpref, ubpref, limits=None):
    """The explicit relaxation LP solved by SciPy: variables x, then one violation per row side
    and bound with preference > 0, penalised by 1/preference and at most its limit (limits:
    lerelax, gerelax, lbrelax, ubrelax, or none)."""
    m, n = lp.A.shape
    le, ge, lbr, ubr = limits if limits else ([None] * m, [None] * m, [None] * n, [None] * n)
    sides = []  # (coefficients of x, sign of the side, its value, preference, limit)
    for i in range(m):
        if lp.up[i] < INF:
            sides.append((lp.A[i], 1, lp.up[i], lepref[i], le[i]))
        if lp.lo[i] > -INF:
            sides.append((lp.A[i], -1, lp.lo[i], gepref[i], ge[i]))
    for j in range(n):
        e = np.eye(n)[j]
        sides.append((e, -1, lp.lb[j], lbpref[j], lbr[j]))
        sides.append((e, 1, lp.ub[j], ubpref[j], ubr[j]))
    k = sum(1 for s in sides if s[3] > 0)
    A_ub, b_ub, penalties, caps = [], [], [], []
    for a, sign, value, pref, limit in sides:
        # sign * (a x - value) <= its violation (0 for a side that is not relaxed)
        row = np.concatenate([sign * a, np.zeros(k)])
        if pref > 0:
            row[n + len(penalties)] = -1
            penalties.append(1 / pref)
            caps.append((0, limit))
        A_ub.append(row)
        b_ub.append(sign * value)
    c = np.concatenate([np.zeros(n), penalties])
    res = linprog(c, A_ub=np.array(A_ub), b_ub=b_ub, bounds=[(None, None)] * n + caps,
                  method="highs")
    assert res.status in (0, 2)
    return res.fun if res.status == 0 else None


def weighted_violation(lp, x, lepref, gepref, lbpref, ubpref):
    act = lp.A @ x
    total = 0.0
    for i in range(len(act)):
        if lp.up[i] < INF and act[i] > lp.up[i]:
            total += (act[i] - lp.up[i]) / lepref[i]
        if lp.lo[i] > -INF and act[i] < lp.lo[i]:
            total += (lp.lo[i] - act[i]) / gepref[i]
    for j, xj in enumerate(x):
        if xj < lp.lb[j]:
            total += (lp.lb[j] - xj) / lbpref[j]
        if xj > lp.ub[j]:
            total += (xj - lp.ub[j]) / ubpref[j]
    return total


@pytest.mark.parametrize("prefs", [
    ([1, 1, 1], [1, 1, 1], [1, 1], [1, 1]),
    ([1, 0.5, 2], [0.25, 1, 1], [1, 1], [0.5, 4]),
    ([1, 1, 1], [1, 1, 1], [1, 1], [0, 0]),  # bounds are hard
])
def test_repairWeightedInfeas_finds_the_least_weighted_relaxation(prefs):
    p, _ = REPAIR_LP.problem()
    assert p.repairWeightedInfeas(*prefs, "f", 0.0, "") == 0
    x = np.array(p.getSolution())
    for j, pref in enumerate(prefs[3]):
        if pref == 0:
            assert x[j] <= REPAIR_LP.ub[j] + 1e-9
    expected = least_relaxation(REPAIR_LP, *prefs)
    assert weighted_violation(REPAIR_LP, x, *prefs) == pytest.approx(expected, abs=1e-7)
    # The relaxed solution is the current one: its infeasible rows are listed.
    pcols, prows, _, _ = p.getInfeas()
    assert prows or pcols


@pytest.mark.parametrize("limits", [
    ([10, 10, 10], [10, 10, 10], [10, 10], [10, 10]),
    # Row 0 may give at most 0.5: the rest of the gap of 2 goes to the bounds and rows 1, 2.
    ([10, 10, 10], [10, 0.5, 10], [10, 10], [10, 10]),
    ([10, 0.25, 0.25], [0.5, 10, 10], [10, 10], [0.75, 0.75]),
    ([0.1] * 3, [0.1] * 3, [0.1] * 2, [0.1] * 2),  # too little in all: no relaxation is enough
])
def test_repairWeightedInfeasBounds_keeps_each_relaxation_within_its_limit(limits):
    p, _ = REPAIR_LP.problem()
    prefs = ([1, 1, 1], [1, 1, 1], [1, 1], [1, 1])
    expected = least_relaxation(REPAIR_LP, *prefs, limits=limits)
    status = p.repairWeightedInfeasBounds(*prefs, *limits, "f", 0.0, "")
    if expected is None:
        assert status == 1
        return
    assert status == 0
    x = np.array(p.getSolution())
    assert weighted_violation(REPAIR_LP, x, *prefs) == pytest.approx(expected, abs=1e-7)
    act = REPAIR_LP.A @ x
    lerelax, gerelax, lbrelax, ubrelax = limits
    tol = 1e-7
    assert all(act[i] - REPAIR_LP.up[i] <= lerelax[i] + tol for i in range(3))
    assert all(REPAIR_LP.lo[i] - act[i] <= gerelax[i] + tol for i in range(3))
    assert all(REPAIR_LP.lb[j] - x[j] <= lbrelax[j] + tol for j in range(2))
    assert all(x[j] - REPAIR_LP.ub[j] <= ubrelax[j] + tol for j in range(2))


def test_repair_second_phase_and_limits():
    p, _ = REPAIR_LP.problem()
    prefs = ([1, 1, 1], [1, 1, 1], [1, 1], [1, 1])
    least = least_relaxation(REPAIR_LP, *prefs)
    # Minimising x + y within 50% more relaxation than the least.
    assert p.repairWeightedInfeas(*prefs, "n", 0.5, "") == 0
    x = np.array(p.getSolution())
    assert weighted_violation(REPAIR_LP, x, *prefs) <= 1.5 * least + 1e-7
    assert x.sum() < 6 - 1e-6
    # Relaxations limited to 0.1 each cannot close a gap of 2.
    tight = [[0.1] * 3, [0.1] * 3, [0.1] * 2, [0.1] * 2]
    assert p.repairWeightedInfeasBounds(*prefs, *tight, "f", 0.0, "") == 1
    assert p.repairWeightedInfeasBounds(*prefs, *[[10] * 3, [10] * 3, [10] * 2, [10] * 2],
                                        "f", 0.0, "") == 0
    assert p.repairInfeas("c", "f", " ", 1, 1, 1, 1, 0) == 0
    # The solve flags choose the algorithm of the relaxed problem; the result is the same.
    for flags in ("b", "p", "d"):
        assert p.repairWeightedInfeas(*prefs, "f", 0.0, flags) == 0
        x = np.array(p.getSolution())
        assert weighted_violation(REPAIR_LP, x, *prefs) == pytest.approx(least, abs=1e-7)
    with pytest.raises(zelvo.SolverError, match="unknown flag 'q'"):
        p.repairWeightedInfeas(*prefs, "f", 0.0, "q")


def test_rays_of_infeasible_and_unbounded_lps():
    p, _ = TWO_SETS.problem()
    p.lpOptimize()
    ray = np.array(p.getDualRay())
    # A Farkas certificate: its combination of the rows has no column part left.
    np.testing.assert_allclose(ray @ TWO_SETS.A, 0, atol=1e-9)
    assert p.getPrimalRay() is None
    unb = LP(A=[[1, -1]], lo=[-INF], up=[1], lb=[0, 0], ub=[INF, INF], c=[-1, -1])
    q, _ = unb.problem()
    q.lpOptimize()
    d = np.array(q.getPrimalRay())
    assert unb.c @ d < 0 and (unb.A @ d)[0] <= 1e-9 and (d >= -1e-9).all()
    assert q.getUnbVec() >= 1
    assert q.getDualRay() is None


def test_strongBranch_matches_resolves_with_the_bound_changed():
    lp = random_lp(3)
    p, x0, _ = solve(lp)
    j = int(np.argmax(x0))
    objval, status = p.strongBranch([j, j], ["U", "L"], [x0[j] / 2, x0[j] / 2], 1000)
    changed = LP(lp.A, lp.lo, lp.up, lp.lb, lp.ub.copy(), lp.c)
    changed.ub[j] = x0[j] / 2
    q, xq, _ = solve(changed)
    assert objval[0] == pytest.approx(q.attributes.objval)
    assert objval[1] == pytest.approx(p.attributes.objval) and status == [1, 1]


def test_fixMIPEntities_fixes_integers_at_the_solution():
    p = zelvo.problem()
    p.setOutputEnabled(False)
    x = p.addVariable(vartype=zelvo.integer, ub=10)
    y = p.addVariable(ub=10)
    p.addConstraint(2 * x + y <= 7.5)
    p.setObjective(-x - 0.1 * y)
    p.mipOptimize()
    p.fixMIPEntities(0)
    p.lpOptimize()
    assert p.getSolution(x) == pytest.approx(3.0)


NO_ARGS = zelvo.problem.clearIIS


@pytest.mark.parametrize("call, exc, text", [
    (lambda p: p.firstIIS(-2147483648), zelvo.InterfaceError,
     "Error in argument 'mode': int too big to convert"),
    (lambda p: p.firstIIS(3.0), zelvo.InterfaceError,
     "Error in argument 'mode': Value is not an integer"),
    (lambda p: p.getIISData("1"), zelvo.InterfaceError,
     "Error in argument 'iis': Value is not an integer"),
    (lambda p: p.writeIIS(1, "0"), zelvo.InterfaceError,
     "Error in argument 'filetype': Value is not an integer"),
    (lambda p: p.clearIIS(1), TypeError, None),
    (lambda p: p.repairInfeas("cc", "f", "x", 1, 1, 1, 1, 0), zelvo.InterfaceError,
     "Error in argument 'penalty': Value is not a single character"),
    (lambda p: p.repairWeightedInfeas(None, [], [], [], "f", 0, ""), zelvo.InterfaceError,
     "Argument 'lepref' must be iterable"),
    (lambda p: p.repairWeightedInfeas([], [], [], [], "ab", 0, ""), zelvo.InterfaceError,
     "Error in argument 'phase2': Value is not a single character"),
    (lambda p: p.repairWeightedInfeas([], [], [], []), TypeError, None),
    (lambda p: p.repairWeightedInfeasBounds([], [], [], [], None, [], [], [], "f", 0, ""),
     zelvo.InterfaceError, "Argument 'lerelax' must be iterable"),
    (lambda p: p.sparseBTran([1.0, 2.0], [0]), zelvo.InterfaceError,
     "Arguments 'val' and 'ind' must have the same length"),
    (lambda p: p.sparseFTran([1.0], [x for x in p.getVariable()][:1]), zelvo.InterfaceError,
     "Error in element 0 of argument 'ind': Value is not an integer"),
    (lambda p: p.sparseBTran([1.0, 1.0], [0, 0]), zelvo.InterfaceError,
     "Argument 'ind' holds a position twice"),
    (lambda p: p.presolveRow("LE", [0], [1.0], 3.0), zelvo.InterfaceError,
     "Error in argument 'rowtype': Value is not a single character"),
    (lambda p: p.presolveRow("L", [0, 1], [1.0], 3.0), zelvo.InterfaceError,
     "Arguments 'origcolind' and 'origrowcoef' must have the same length"),
    (lambda p: p.presolveRow("L", [0], [1.0], "3"), zelvo.InterfaceError,
     "Error in argument 'origrhs': Value is not a number"),
    (lambda p: p.estimateRowDualRanges([0], None), zelvo.InterfaceError,
     "Error in argument 'iterlim': Value is not an integer"),
    (lambda p: p.strongBranch([0], ["U", "L"], [0.0], 10), zelvo.InterfaceError,
     "Arguments 'colind', 'bndtype' and 'bndval' must have the same length"),
    (lambda p: p.calcSlacks(["a"]), zelvo.InterfaceError,
     "Error in element 0 of argument 'solution': Value is not a number"),
    (lambda p: p.presolveSol(None), zelvo.InterfaceError, "Argument 'origx' must be iterable"),
    (lambda p: p.calcReducedCosts(duals=None), zelvo.InterfaceError,
     "Argument 'duals' must be iterable"),
    (lambda p: p.calcObjN("0"), zelvo.InterfaceError,
     "Error in argument 'objidx': Value is not an integer"),
    (lambda p: p.calcSolInfo(0, solution=[1, 2, 3]), zelvo.SolverError, "solution"),
    (lambda p: p.calcObjective([1.0]), zelvo.SolverError, "solution"),
    (lambda p: p.objSA(["nosuch"]), zelvo.InterfaceError, "Error in element 0 of argument 'colind': Unknown variable: nosuch"),
    (lambda p: p.rhsSA(5), zelvo.InterfaceError, "Argument 'rowind' must be iterable"),
    (lambda p: p.bndSA(None), zelvo.InterfaceError, "Argument 'colind' must be iterable"),
    (lambda p: p.bndSA(), TypeError, None),
    (lambda p: p.estimateRowDualRanges(None, 5), zelvo.InterfaceError,
     "Argument 'rowind' must be iterable"),
    (lambda p: p.sparseFTran(None, []), zelvo.InterfaceError, "Argument 'val' must be iterable"),
    (lambda p: p.sparseBTran([1.0], [7]), IndexError,
     "Argument 'ind' holds a position outside the rows"),
    (lambda p: p.writeIIS("a", 0), zelvo.InterfaceError,
     "Error in argument 'iis': Value is not an integer"),
    (lambda p: p.writeIIS(1, 0, 5), zelvo.InterfaceError,
     "Error in argument 'filename': Value is not a string"),
    (lambda p: p.writeIIS(1, 0, None, 5), zelvo.InterfaceError,
     "Error in argument 'flags': Value is not a string"),
    (lambda p: p.writeIIS(1), TypeError, None),
    (lambda p: p.repairWeightedInfeas([], [], [], [], "f", "x", ""), zelvo.InterfaceError,
     "Error in argument 'delta': Value is not a number"),
    (lambda p: p.repairWeightedInfeas([], [], [], [], "f", 0, 5), zelvo.InterfaceError,
     "Error in argument 'flags': Value is not a string"),
    (lambda p: p.repairWeightedInfeasBounds([], [], [], [], [], [], [], [], None, 0, ""),
     zelvo.InterfaceError, "Error in argument 'phase2': Value is not a character"),
    (lambda p: p.repairWeightedInfeasBounds([], [], [], [], [], [], [], ["a"], "f", 0, ""),
     zelvo.InterfaceError, "Error in element 0 of argument 'ubrelax': Value is not a number"),
    (lambda p: p.getIISData(), TypeError, None),
    (lambda p: p.objSA([5]), zelvo.SolverError, "out of range"),
    (lambda p: p.BTran([1.0]), zelvo.SolverError, "no basis"),
    (lambda p: p.getIISData(0), zelvo.SolverError, "no infeasible subsystem"),
    (lambda p: p.basisStability(1, 0, 0), zelvo.SolverError, "type 1"),
])
def test_argument_errors(call, exc, text):
    p, _ = LP([[1, 1]], [-INF], [4], [0, 0], [INF, INF], c=[-1, -2]).problem()
    with pytest.raises(exc) as info:
        call(p)
    if text is not None:
        if exc is zelvo.SolverError:
            assert text in str(info.value)
        else:
            assert str(info.value) == text


def test_getPivots_and_pivot_change_the_basis():
    lp = TRANSFORM_LP
    p, xs = lp.problem()
    p.lpOptimize()
    x0 = np.array(p.getSolution())
    m = lp.A.shape[0]
    order = p.getPivotOrder()
    enter = next(e for e in range(m + 3) if e not in order)
    outlist, x, objval = p.getPivots(enter)
    assert outlist and len(x) == m + 3
    xcols = np.array(x[m:])
    # The step keeps every row and bound and does not improve on the optimum.
    np.testing.assert_allclose(x[:m], lp.up - lp.A @ xcols, atol=1e-9)
    assert (np.array(x[:m]) >= -1e-9).all() and (xcols >= -1e-9).all()
    assert objval == pytest.approx(lp.c @ xcols) and objval >= lp.c @ x0 - 1e-9
    leave = outlist[0]
    p.pivot(enter, leave)
    new = p.getPivotOrder()
    assert enter in new and leave not in new
    Binv = np.linalg.inv(dense_basis(p, lp.A))
    np.testing.assert_allclose(p.FTran([1, 2, 3, 4]), Binv @ [1, 2, 3, 4], atol=1e-9)
    with pytest.raises(zelvo.SolverError, match="is basic"):
        p.getPivots(new[0])
    # Variables and constraints stand for their pivot-order indices.
    p.lpOptimize()
    basic = p.getPivotOrder()
    j = next(j for j in range(len(xs)) if m + j not in basic)
    assert p.getPivots(xs[j]) == p.getPivots(m + j)


def test_pivot_arguments_name_their_keyword():
    p, _ = TRANSFORM_LP.problem()
    p.lpOptimize()
    for call, keyword in ((lambda: p.pivot(1.5, 0), "enter"), (lambda: p.pivot(0, 1.5), "leave"),
                          (lambda: p.getPivots(None), "enter")):
        with pytest.raises(zelvo.InterfaceError, match=f"^Error in argument '{keyword}': "):
            call()
    with pytest.raises(zelvo.SolverError, match="out of range"):
        p.pivot(99, 0)


def test_solution_getters_after_barrier_and_simplex():
    lp = TRANSFORM_LP
    p, _ = lp.problem()
    assert p.getLastBarSol() == ([0.0] * 3, [0.0] * 4, [0.0] * 4, [0.0] * 3, 0)
    assert p.crossoverLpSol() == 1  # nothing solved yet
    p.lpOptimize("b")
    x, slack, duals, djs, status = p.getLastBarSol()
    assert status == 1 and x == pytest.approx(p.getSolution())
    assert p.crossoverLpSol() == 0
    p.lpOptimize()
    assert p.getLpSol() == p.getPresolveSol()
    assert p.getScale() == ([0] * 4, [0] * 3)
    assert p.getScaledInfeas() == p.getInfeas() == ([], [], [], [])
    assert p.getUnbVec() == -1 and p.getPrimalRay() is None
    p.postSolve()


# min a + b - c; rows a + b <= 4, a - c >= 1, b + c == 3; 0 <= a <= 3, 0 <= b <= 5, 0 <= c <= 2.
CHECK_LP = LP(A=[[1, 1, 0], [1, 0, -1], [0, 1, 1]], lo=[-INF, 1, 3], up=[4, INF, 3],
              lb=[0, 0, 0], ub=[3, 5, 2], c=[1, 1, -1])


def test_infeasibilities_of_a_loaded_solution_are_listed_and_measured():
    p, _ = CHECK_LP.problem()
    x, y, dj = [3.5, 1.0, 2.5], [0.5, -1.0, 7.0], [1.0, -2.0, 0.0]
    assert p.loadLPSol(x, None, y, dj) == 0
    assert p.attributes.solstatus == zelvo.enums.SolStatus.INFEASIBLE
    # Worked by hand: columns 0 and 2 exceed their upper bounds by 0.5, rows 0 and 2 their
    # right-hand sides by 0.5; minimising, the dual of a <= row must not be positive (row 0:
    # 0.5) nor that of a >= row negative (row 1: -1); a reduced cost must not be positive above
    # the lower bound (column 0: 1) nor negative below the upper bound (column 1: -2).
    expected = ([0, 2], [0, 2], [0, 1], [0, 1])
    assert p.getInfeas() == expected
    assert p.getScaledInfeas() == expected
    lpx, slack, duals, djs = p.getLpSol()
    assert (lpx, duals, djs) == (x, y, dj)
    np.testing.assert_allclose(slack, np.array([4, 1, 3]) - CHECK_LP.A @ x)
    # calcSolInfo on the same vectors: largest violation, relative to 1 + |value|, of the
    # primal side (bounds and rows) and of the dual side (duals and c - A'y against x).
    djy = CHECK_LP.c - CHECK_LP.A.T @ np.array(y)  # (1.5, -6.5, -9)
    assert p.calcSolInfo(0) == pytest.approx(0.5)
    assert p.calcSolInfo(1) == pytest.approx(max(0.5 / 4.5, 0.5 / 3.5, 0.5 / 5, 0.5 / 4))
    assert p.calcSolInfo(2) == pytest.approx(max(0.5, 1.0, djy[0], -djy[1]))
    assert p.calcSolInfo(3) == pytest.approx(max(0.5 / 1.5, 1.0 / 2, 1.5 / 2.5, 6.5 / 7.5))
    assert p.calcObjN(0) == pytest.approx(CHECK_LP.c @ x)
    # A feasible vector leaves nothing to list; the optimum of a solve nothing to measure.
    p.loadLPSol([3.0, 1.0, 2.0])
    assert p.getInfeas() == ([], [], [], [])
    assert p.calcSolInfo(0) == 0.0
    p.lpOptimize()
    assert p.getInfeas() == ([], [], [], [])
    assert [p.calcSolInfo(k) for k in range(4)] == pytest.approx([0.0] * 4, abs=1e-9)


def test_mip_properties_of_a_solution():
    p, xs = LP(A=[[1, 1]], lo=[-INF], up=[10], lb=[0, 0], ub=[5, 5], integer=[0, 1]).problem()
    assert p.calcSolInfo(4, [2.3, 1.9]) == pytest.approx(0.3)
    assert p.calcSolInfo(5, [2.3, 6.0]) == pytest.approx(1.0)   # the bound of x1, over 0.3
    assert p.calcSolInfo(5, [2.3, 4.0]) == pytest.approx(0.3)   # fractionality only
    assert p.calcSolInfo(6, [2.0, 7.0]) == pytest.approx(2.0 / 8.0)
    with pytest.raises(zelvo.SolverError, match="unknown solution property 7"):
        p.calcSolInfo(7, [0.0, 0.0])


def test_calcObjN_evaluates_each_objective():
    p, xs = CHECK_LP.problem()
    p.setObjective(xs[0] + xs[1] - xs[2] + 2.0)
    p.addObjective(3 * xs[1] - 0.5 * xs[2] + 1.5, priority=1)
    x = np.array([1.0, 2.0, 4.0])
    assert p.calcObjN(0, x) == pytest.approx(CHECK_LP.c @ x + 2.0)
    assert p.calcObjN(1, list(x)) == pytest.approx(3 * 2.0 - 0.5 * 4.0 + 1.5)
    with pytest.raises(zelvo.SolverError, match="objective 2 out of range"):
        p.calcObjN(2, x)


def test_getBasis_agrees_with_the_pivot_order_and_warm_starts():
    p, xs = LP(A=[[1, 1, 0], [1, -1, 0], [0, 1, 1], [1, 0, 1]], lo=[-INF, -10, 2, 6],
               up=[5, INF, INF, 6], lb=[0, 0, 1], ub=[4, 3, 9], c=[-1, -2, 1]).problem()
    with pytest.raises(zelvo.SolverError, match="no basis available"):
        p.getBasis()
    p.lpOptimize()
    rowstat, colstat = p.getBasis()
    assert p.getPresolveBasis() == (rowstat, colstat)
    m = 4
    basic = set(p.getPivotOrder())
    assert {i for i in range(m) if rowstat[i] == 1} | {m + j for j in range(3) if colstat[j] == 1} \
        == basic and len(basic) == m
    # A non-basic column sits at the bound its status names.
    x = p.getSolution()
    for j, (lo, up) in enumerate([(0, 4), (0, 3), (1, 9)]):
        if colstat[j] != 1:
            assert x[j] == pytest.approx(lo if colstat[j] == 0 else up)
    assert all(s in (0, 2) for s in rowstat if s != 1)
    q, _ = LP(A=[[1, 1, 0], [1, -1, 0], [0, 1, 1], [1, 0, 1]], lo=[-INF, -10, 2, 6],
              up=[5, INF, INF, 6], lb=[0, 0, 1], ub=[4, 3, 9], c=[-1, -2, 1]).problem()
    q.loadBasis(rowstat, colstat)
    q.lpOptimize()
    assert q.attributes.simplexiter == 0 and q.getSolution() == pytest.approx(x)


def test_repairInfeas_relaxes_least():
    p, _ = REPAIR_LP.problem()
    assert p.repairInfeas("c", "f", " ", 1, 1, 1, 1, 0) == 0
    x = np.array(p.getSolution())
    ones = ([1, 1, 1], [1, 1, 1], [1, 1], [1, 1])
    assert weighted_violation(REPAIR_LP, x, *ones) == \
        pytest.approx(least_relaxation(REPAIR_LP, *ones), abs=1e-7)
    # Bounds twice as dear: the rows take the relaxation.
    assert p.repairInfeas("c", "f", " ", 1, 1, 0.5, 0.5, 0) == 0
    x = np.array(p.getSolution())
    prefs = ([1, 1, 1], [1, 1, 1], [0.5, 0.5], [0.5, 0.5])
    assert weighted_violation(REPAIR_LP, x, *prefs) == \
        pytest.approx(least_relaxation(REPAIR_LP, *prefs), abs=1e-7)


def test_getUnbVec_names_a_column_moving_along_the_ray():
    unb = LP(A=[[1, -1, 0]], lo=[-INF], up=[1], lb=[0, 0, 0], ub=[INF, INF, 2], c=[-1, -2, -1])
    q, _ = unb.problem()
    q.lpOptimize()
    ray = np.array(q.getPrimalRay())
    assert ray[2] == 0.0 and unb.c @ ray < 0
    e = q.getUnbVec()  # pivot-order numbering: the column after the one row
    assert e >= 1 and ray[e - 1] != 0


# Members without parameters: any argument is the interpreter's TypeError, before the solver.
NO_ARGUMENTS = ["getPivotOrder", "getPresolveMap", "getScale", "getBasis", "getPresolveBasis",
                "getPrimalRay", "getDualRay", "getLpSol", "getPresolveSol", "getLastBarSol",
                "getInfeas", "getScaledInfeas", "IISStatus", "IISAll", "nextIIS", "clearIIS",
                "getUnbVec", "crossoverLpSol", "postSolve", "setDefaults", "dumpControls",
                "getQRows"]


@pytest.mark.parametrize("name", NO_ARGUMENTS)
def test_members_without_parameters_refuse_arguments(name):
    p, _ = TRANSFORM_LP.problem()
    p.lpOptimize()
    before = p.getLpSol()
    with pytest.raises(TypeError, match=f"{name}\\(\\) takes no arguments \\(1 given\\)"):
        getattr(p, name)(0)
    assert p.getLpSol() == before and p.IISStatus()[0] == -1


# The scalar converters, seen through results that echo the converted value: (value, what the
# int, double and char converters make of it; a str is the error text).
NOT_INT, NOT_NUM, NOT_CHAR = "Value is not an integer", "Value is not a number", \
    "Value is not a character"
TOO_BIG, NOT_ONE = "int too big to convert", "Value is not a single character"
SCALARS = [
    (True, 1, 1.0, 1), (False, 0, 0.0, 0),
    (2147483647, 2147483647, 2147483647.0, TOO_BIG),
    (-2147483647, -2147483647, -2147483647.0, TOO_BIG),
    (-2147483648, TOO_BIG, -2147483648.0, TOO_BIG),
    (2 ** 53, TOO_BIG, 9007199254740992.0, TOO_BIG),
    (2 ** 53 + 1, TOO_BIG, TOO_BIG, TOO_BIG),
    (-(2 ** 53), TOO_BIG, -9007199254740992.0, TOO_BIG),
    (np.int32(76), 76, 76.0, ord("L")), (np.int64(-1), -1, -1.0, TOO_BIG),
    (np.uint8(3), NOT_INT, NOT_NUM, NOT_CHAR),
    (np.float32(0.5), NOT_INT, 0.5, NOT_CHAR), (3.0, NOT_INT, 3.0, NOT_CHAR),
    (1e19, NOT_INT, 1e19, NOT_CHAR),
    ("c", NOT_INT, NOT_NUM, ord("c")), (99, 99, 99.0, ord("c")),
    ("L", NOT_INT, NOT_NUM, ord("L")), ("", NOT_INT, NOT_NUM, NOT_ONE),
    ("ab", NOT_INT, NOT_NUM, NOT_ONE), ("\u00e9", NOT_INT, NOT_NUM, TOO_BIG),
    (200, 200, 200.0, TOO_BIG), (127, 127, 127.0, 127), (None, NOT_INT, NOT_NUM, NOT_CHAR),
]


@pytest.mark.parametrize("value, as_int, as_double, as_char", SCALARS)
def test_scalar_converters(value, as_int, as_double, as_char):
    p, _ = LP([[1, 1]], [-INF], [4], [0, 0], [INF, INF], c=[-1, -2]).problem()
    # int: the message code is stored as given (any code may be suppressed).
    if isinstance(as_int, str):
        with pytest.raises(zelvo.InterfaceError,
                           match=f"^Error in argument 'msgcode': {as_int}$"):
            p.setMessageStatus(value, 0)
    else:
        p.setMessageStatus(value, 0)
        other = as_int - 1 if as_int > 0 else as_int + 1
        assert p.getMessageStatus(as_int) == 0 and p.getMessageStatus(other) != 0
    # double: a matrix coefficient is stored exactly.
    if isinstance(as_double, str):
        with pytest.raises(zelvo.InterfaceError,
                           match=f"^Error in argument 'coef': {as_double}$"):
            p.chgCoef(0, 1, value)
        assert p.getCoef(0, 1) == 1.0
    else:
        p.chgCoef(0, 1, value)
        assert p.getCoef(0, 1) == as_double
    # char: the penalty letter of repairInfeas; the solver names the code it was given.
    if isinstance(as_char, str):
        with pytest.raises(zelvo.InterfaceError,
                           match=f"^Error in argument 'penalty': {as_char}$"):
            p.repairInfeas(value, "f", " ", 1, 1, 1, 1, 0)
    elif as_char == ord("c"):
        assert p.repairInfeas(value, "f", " ", 1, 1, 1, 1, 0) == 0
    else:
        with pytest.raises(zelvo.SolverError) as info:
            p.repairInfeas(value, "f", " ", 1, 1, 1, 1, 0)
        # The library's text quotes the letter (code 0 ends the text there).
        assert str(info.value).startswith("ZLVOrepairinfeas: penalty '" + chr(as_char).strip("\0"))


def test_guarded_searches_give_the_interrupt_back():
    # The IIS searches and the repair put Ctrl-C to its default action for their call only:
    # afterwards, failed or not, the program's own handler receives it again.
    import os
    import signal
    got = []
    old = signal.signal(signal.SIGINT, lambda sig, frame: got.append(sig))
    try:
        p, _ = TWO_SETS.problem()
        with pytest.raises(zelvo.SolverError, match="mode 99"):
            p.firstIIS(99)
        p.IISAll()
        assert p.nextIIS() == 1
        with pytest.raises(zelvo.SolverError, match="penalty 'q'"):
            p.repairInfeas("q", "f", " ", 1, 1, 1, 1, 0)
        os.kill(os.getpid(), signal.SIGINT)  # handled before kill returns
        assert got == [signal.SIGINT]
    finally:
        signal.signal(signal.SIGINT, old)


def test_printIIS_lists_the_members_of_each_set(capsys):
    p, _ = TWO_SETS.problem()
    p.IISAll()
    names = [c.name for c in p.getConstraint()]
    p.setOutputEnabled(True)
    for k in (1, 2):
        rowind, colind, contype, bndtype = p.getIISData(k)[:4]
        capsys.readouterr()
        p.printIIS(k)
        lines = capsys.readouterr().out.splitlines()
        assert lines[0] == f"IIS {k}: {len(rowind)} rows, {len(colind)} bounds"
        assert sorted(line.split()[1:3] for line in lines[1:] if line.split()[0] == "row") == \
            sorted([names[i], t] for i, t in zip(rowind, contype))
        assert len([line for line in lines[1:] if line.split()[0] == "bound"]) == len(colind)
