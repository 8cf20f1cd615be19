"""The road of a program written against the deprecated lower-case methods: a model loaded
whole or built, solved, its solution read into the caller's own lists and checked against
SciPy; basis transforms against NumPy's dense inverse; rays of unbounded and infeasible LPs."""

import warnings

import numpy as np
import pytest
import scipy.optimize as so
import scipy.sparse as sp

import zelvo
from test_analysis import dense_basis

pytestmark = pytest.mark.filterwarnings("ignore::zelvo.DeprecationWarning")


def random_lp(seed, m=5, n=7):
    """min c x  s.t.  A x <= b,  0 <= x <= u, dense and bounded, from a seed."""
    rng = np.random.default_rng(seed)
    A = rng.integers(-3, 6, size=(m, n)).astype(float)
    b = rng.integers(5, 20, size=m).astype(float)
    c = rng.integers(-9, 4, size=n).astype(float)
    u = rng.integers(2, 8, size=n).astype(float)
    return A, b, c, u


def load(A, b, c, u, integer=()):
    """The LP (or MIP with the integer columns) loaded whole by column."""
    p = zelvo.problem()
    p.setOutputEnabled(False)
    csc = sp.csc_matrix(A)
    m, n = A.shape
    args = dict(rowtype="L" * m, rhs=list(b), objcoef=list(c), start=list(csc.indptr),
                rowind=list(csc.indices), rowcoef=list(csc.data), lb=[0.0] * n, ub=list(u))
    if integer:
        p.loadMIP(coltype="I" * len(integer), entind=list(integer), **args)
    else:
        p.loadLP(**args)
    return p


@pytest.mark.parametrize("seed", range(4))
def test_lp_road_matches_scipy(seed):
    A, b, c, u = random_lp(seed)
    ref = so.linprog(c, A_ub=A, b_ub=b, bounds=list(zip([0] * len(c), u)), method="highs")
    assert ref.status == 0
    p = load(A, b, -c, u)
    # The sense flipped twice the old way: minimise c x as maximise -(c x) would.
    p.chgobjsense(-1)
    p.chgobjsense(1)
    p.chgObjSense(1)
    p.chgobjsense(objsense=1)
    p.lpoptimize()
    p.chgobjsense(0)  # any value but 1 maximises: solving now maximises -c x
    p.lpoptimize("d")
    x, slack, duals, djs = [None], [], [0.0] * 9, []
    assert p.getlpsol(x, slack, duals, djs) is None
    x, slack, duals, djs = map(np.array, (x, slack, duals, djs))
    assert c @ x == pytest.approx(ref.fun, abs=1e-7)
    np.testing.assert_allclose(slack, b - A @ x, atol=1e-7)
    np.testing.assert_allclose(djs, -c - A.T @ duals, atol=1e-7)
    for j in range(len(c)):
        assert p.getlpsolval(j, None)[::3] == pytest.approx((x[j], djs[j]), abs=1e-9)
    assert p.getlpsolval(None, 2)[1:3] == pytest.approx((slack[2], duals[2]), abs=1e-9)
    # The basis read whole and entry by entry.
    rowstat, colstat = [], []
    p.getbasis(rowstat, colstat)
    assert [p.getbasisval(i, None)[0] for i in range(len(b))] == rowstat
    assert [p.getbasisval(None, j)[1] for j in range(len(c))] == colstat


@pytest.mark.parametrize("seed", range(3))
def test_mip_road_matches_scipy(seed):
    A, b, c, u = random_lp(seed + 10)
    integer = list(range(0, len(c), 2))
    kinds = np.zeros(len(c))
    kinds[integer] = 1
    ref = so.milp(c, constraints=so.LinearConstraint(A, -np.inf, b), integrality=kinds,
                  bounds=so.Bounds(0, u))
    assert ref.status == 0
    p = load(A, b, c, u, integer)
    p.mipoptimize()
    x, slack = [], [1.0] * 20
    p.getmipsol(x, slack)
    x = np.array(x)
    assert c @ x == pytest.approx(ref.fun, abs=1e-6)
    np.testing.assert_allclose(x[integer], np.round(x[integer]), atol=1e-9)
    np.testing.assert_allclose(slack, b - A @ x, atol=1e-7)
    assert p.getmipsolval(1, 0) == pytest.approx((x[1], slack[0]), abs=1e-9)


def test_btran_and_ftran_match_the_dense_basis_inverse():
    A, b, c, u = random_lp(21, m=4, n=6)
    p = load(A, b, c, u)
    p.lpoptimize()
    Binv = np.linalg.inv(dense_basis(p, A))
    for v in np.random.default_rng(3).normal(size=(3, 4)):
        fv, bv = list(v), [9.0] + list(v[1:])
        bv[0] = v[0]
        p.ftran(fv)
        p.btran(vec=bv)
        np.testing.assert_allclose(fv, Binv @ v, atol=1e-9)
        np.testing.assert_allclose(bv, Binv.T @ v, atol=1e-9)


def test_rays_of_an_unbounded_and_an_infeasible_lp():
    # min -x - y  s.t.  x - y <= 1, x, y >= 0: unbounded along a direction of the rays.
    p = zelvo.problem()
    p.setOutputEnabled(False)
    p.loadLP(rowtype="L", rhs=[1.0], objcoef=[-1.0, -1.0], start=[0, 1, 2], rowind=[0, 0],
             rowcoef=[1.0, -1.0], lb=[0.0, 0.0], ub=[zelvo.infinity] * 2)
    p.lpoptimize("p")
    assert p.hasprimalray() and not p.hasdualray()
    ray = [5.0] * 7
    assert p.getprimalray(ray=ray) is None
    d = np.array(ray)
    assert len(d) == 2 and -d.sum() < 0 and d[0] - d[1] <= 1e-9 and (d >= -1e-9).all()
    kept = [1.0, 2.0]
    p.getdualray(kept)
    assert kept == [1.0, 2.0]
    assert isinstance(p.getunbvec(), (zelvo.var, zelvo.constraint))
    # x + y <= 1 and x + y >= 3: a Farkas certificate combines the rows to nothing.
    q = zelvo.problem()
    q.setOutputEnabled(False)
    q.loadLP(rowtype="LG", rhs=[1.0, 3.0], objcoef=[0.0, 0.0], start=[0, 2, 4],
             rowind=[0, 1, 0, 1], rowcoef=[1.0] * 4, lb=[0.0, 0.0],
             ub=[zelvo.infinity] * 2)
    q.lpoptimize()
    assert q.hasdualray() and not q.hasprimalray()
    dray = []
    q.getdualray(dray)
    y = np.array(dray)
    np.testing.assert_allclose(y @ np.ones((2, 2)), 0, atol=1e-9)
    assert abs(y).max() > 0
    kept = [4.0]
    q.getprimalray(kept)
    assert kept == [4.0]


def test_infeasibility_lists_name_model_objects():
    p = zelvo.problem()
    p.setOutputEnabled(False)
    x, y = p.addVariable(ub=4), p.addVariable(ub=4)
    row = p.addConstraint(x + y <= 5)
    p.setObjective(-x - y)
    p.lpoptimize()
    pcols, prows = [9], []
    assert p.getinfeas(pcols, prows, None, None) is None
    assert pcols == [] and prows == []
    # A solution loaded over the row's side is primal infeasible in that row.
    p.loadLPSol([4.0, 4.0], None, None, None)
    p.getinfeas(pcols, prows, [], [])
    assert prows == [row] and pcols == []
    scaled = [[], [], [], []]
    p.getscaledinfeas(*scaled)
    assert scaled[1] == [row]


def test_a_callback_exception_reaches_the_caller_of_a_legacy_solve():
    A, b, c, u = random_lp(5)
    p = load(A, b, c, u, integer=[0, 1])

    def intsol(view, data):
        raise KeyError("from the callback")

    p.addIntsolCallback(intsol)
    with pytest.raises(KeyError, match="from the callback"):
        p.mipoptimize()
