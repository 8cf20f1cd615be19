"""Deprecated lower-case methods that read the linear model back into the caller's lists and
that load bases, directives, solutions and row marks: what is read equals what was loaded, a
loaded optimal basis re-solves in no iteration, loaded solutions are the solver's, and each
refusal has its exact text."""

import warnings

import numpy as np
import pytest
import scipy.sparse as sp

import zelvo

pytestmark = pytest.mark.filterwarnings("ignore::zelvo.DeprecationWarning")

OLD_NAMES = ("Deprecated in Zelvo 9.5: function called with old argument names: check the "
             "documentation for the new argument names")


def random_model(seed, m=4, n=6):
    rng = np.random.default_rng(seed)
    A = rng.integers(-3, 5, size=(m, n)).astype(float)
    A[rng.random((m, n)) < 0.4] = 0.0
    A[:, 2] = 0.0  # a column without nonzeros
    return dict(A=A, b=rng.integers(5, 20, size=m).astype(float),
                rng=rng.integers(1, 4, size=m).astype(float),
                c=rng.integers(-9, 4, size=n).astype(float),
                lb=-rng.integers(0, 3, size=n).astype(float),
                ub=rng.integers(2, 8, size=n).astype(float), rowtype="LRLG"[:m])


@pytest.fixture(params=[0, 1])
def model(request):
    d = random_model(request.param)
    p = zelvo.problem()
    p.setOutputEnabled(False)
    csc = sp.csc_matrix(d["A"])
    p.loadMIP(rowtype=d["rowtype"], rhs=list(d["b"]), rng=list(d["rng"]), objcoef=list(d["c"]),
              start=list(csc.indptr), rowind=list(csc.indices), rowcoef=list(csc.data),
              lb=list(d["lb"]), ub=list(d["ub"]), coltype="IC", entind=[0, 3])
    yield p, d
    p.__exit__(None, None, None)


def test_rows_and_columns_round_trip_what_was_loaded(model):
    p, d = model
    A = d["A"]
    m, n = A.shape
    csr, csc = sp.csr_matrix(A), sp.csc_matrix(A)
    start, colind, colcoef = ["x"] * 20, [], [0.0]
    assert p.getrows(start, colind, colcoef, 100, 0, m - 1) is None
    assert start == list(csr.indptr)
    assert [v.index for v in colind] == list(csr.indices) and colcoef == list(csr.data)
    start, rowind, rowcoef = [], [], []
    p.getcols(start, rowind, rowcoef, 100, 0, n - 1)
    assert start == list(csc.indptr)
    assert [c.index for c in rowind] == list(csc.indices) and rowcoef == list(csc.data)
    # A smaller capacity hands back that many nonzeros; the offsets stay whole.
    start, colind, colcoef = [], [], []
    p.getrows(start, colind, colcoef, 2, 1, m - 1)
    assert len(start) == m and len(colind) == len(colcoef) == 2
    assert colcoef == list(csr[1:].data[:2])
    start = []
    p.getrows(start, None, None, 0, 0, 0)
    assert len(start) == 2 and start[0] == 0
    # A column without nonzeros: zero offsets, empty lists.
    start, rowind, rowcoef = [5], [1], [2.0]
    p.getcols(start, rowind, rowcoef, 10, 2, 2)
    assert (start, rowind, rowcoef) == ([0, 0], [], [])
    # Old keyword names warn and do the same.
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        mstart = []
        p.getrows(mstart=mstart, mclind=None, dmatval=None, size=100, first=0, last=m - 1)
    assert [str(w.message) for w in seen][-1] == OLD_NAMES
    assert mstart == list(csr.indptr)


def indices(items):
    return [v if isinstance(v, (int, float)) else v.index for v in items]


@pytest.fixture
def lists():
    """A model with every compressed list: rows, a quadratic objective and row, two
    piecewise-linear and two general constraints."""
    p = zelvo.problem()
    p.setOutputEnabled(False)
    x = p.addVariables(4, lb=-5, ub=5)
    p.addConstraint(x[0] + 2 * x[1] <= 3)
    p.addConstraint(x[1] + x[2] + x[3] >= -1)
    p.addConstraint(x[0] * x[0] + x[1] * x[2] + x[1] <= 4)
    p.setObjective(x[0] * x[0] + x[0] * x[1] + x[3] * x[3] + x[0])
    p.addVariables(3, lb=-10, ub=10)
    p.addpwlcons([0, 1], [4, 5], [0, 3], [0., 1., 2., 0., 1.], [0., 1., 0., 2., 3.])
    p.addgencons([0, 4], [6, 6], [0, 2], [0, 1, 3], [0, 1], [0.0])
    return p


# Each getter at a capacity, into fresh lists: (the offset lists, the entries); and the whole
# listing from the method that sizes itself, in the same shape.
COMPRESSED = [
    ("getrows", lambda p, k: _fill(lambda *l: p.getrows(*l, k, 0, 2), 3, (0,), 1),
     lambda p: (p.getRows()[:1], p.getRows()[1])),
    ("getcols", lambda p, k: _fill(lambda *l: p.getcols(*l, k, 0, 6), 3, (0,), 1),
     lambda p: (p.getCols()[:1], p.getCols()[1])),
    ("getmqobj", lambda p, k: _fill(lambda *l: p.getmqobj(*l, k, 0, 6), 3, (0,), 1),
     lambda p: (p.getMQObj()[:1], p.getMQObj()[1])),
    ("getqrowqmatrix", lambda p, k: _fill(lambda *l: p.getqrowqmatrix(2, *l, k, 0, 6), 3, (0,), 1),
     lambda p: (p.getQRowQMatrix(2)[:1], p.getQRowQMatrix(2)[1])),
    ("getpwlcons",
     lambda p, k: _fill(lambda s, x, y: p.getpwlcons(None, None, s, x, y, k, 0, 1), 3, (0,), 1),
     lambda p: ((p.getPwlCons()[2],), p.getPwlCons()[3])),
    ("getgencons",
     lambda p, k: _fill(lambda cs, ci, vs, v: p.getgencons(None, None, cs, ci, k, vs, v, k, 0, 1),
                        4, (0, 2), 1),
     lambda p: ((p.getGenCons()[2], p.getGenCons()[4]), p.getGenCons()[3])),
]


def _fill(call, nlists, starts_at, entries_at):
    lists = [[] for _ in range(nlists)]
    call(*lists)
    return tuple(lists[i] for i in starts_at), lists[entries_at]


@pytest.mark.parametrize("name, get, whole", COMPRESSED, ids=[c[0] for c in COMPRESSED])
def test_offsets_describe_the_whole_listing_at_every_capacity(lists, name, get, whole):
    # Whatever the capacity, every offset is that of the whole listing, the last one its
    # total: a caller sizes its arrays from them. Only the first `capacity` entries come.
    starts, entries = whole(lists)
    total = max(s[-1] for s in starts)
    assert total > 1
    for capacity in range(total + 2):
        got_starts, got = get(lists, capacity)
        assert [list(s) for s in got_starts] == [list(s) for s in starts]
        assert indices(got) == indices(entries)[:capacity]


def test_vectors_of_ranges_are_what_was_loaded(model):
    p, d = model
    A = d["A"]
    m, n = A.shape
    rhs, rng, rowtype, coltype, obj, lb, ub = [], [9.0] * 9, [], [], [], [], []
    p.getrhs(rhs, 0, m - 1)
    p.getrhsrange(rng, 1, 1)
    p.getrowtype(rowtype, 0, m - 1)
    p.getcoltype(coltype, 0, n - 1)
    p.getobj(obj, 0, n - 1)
    p.getlb(lb)
    p.getub(ub, first=1, last=2)
    assert rhs == list(d["b"]) and rng == [d["rng"][1]]
    assert "".join(rowtype) == d["rowtype"]
    assert coltype == ["I", "C", "C", "C", "C", "C"][:n]
    assert obj == list(d["c"]) and lb == list(d["lb"]) and ub == list(d["ub"][1:3])
    for i, j in [(0, 0), (m - 1, n - 1), (1, 3)]:
        assert p.getcoef(i, j) == A[i, j]
    rowmap, colmap = [], [7] * 20
    p.getpresolvemap(rowmap, colmap)
    assert rowmap == list(range(m)) and colmap == list(range(n))
    untouched = [1.0]
    assert p.getlb(untouched, first=3, last=2) is None and untouched == [1.0]


QUERY_REFUSALS = [  # call, exact text
    (lambda p: p.getrhs(None, 0, 1), "Must provide argument: rng or rhs"),
    (lambda p: p.getrhsrange(None, 0, 1), "Must provide argument: rng or rhs"),
    (lambda p: p.getrowtype(None, 0, 3), "Must provide argument rowtype"),
    (lambda p: p.getcoltype(None, 0, 4), "Must provide argument coltype"),
    (lambda p: p.getobj(None, 5, 2), "Empty range of columns requested"),
    (lambda p: p.getobj(None, 0, 2), "Must provide argument objcoef"),
    (lambda p: p.getrhs([], 2, 1), "Empty range of rows requested"),
    (lambda p: p.getcoltype([], 2, 1), "Empty or invalid range of columns requested"),
    (lambda p: p.getcols(None, None, None, 10, 0, 0),
     "Must provide at least one of arguments start, rowind, rowcoef"),
    (lambda p: p.getrows([], [], [], 10, 3, 2), "Empty range of rows requested"),
    (lambda p: p.getcols([], [], [], 10, 3, 2), "Empty range of columns requested"),
    (lambda p: p.getrows([], [], [], -1, 0, 0), "Invalid array length -1"),
    (lambda p: p.getrhs([], 0, 2 ** 31 - 1), "Parameters 'first' or 'last' are out of range"),
    (lambda p: p.getlb([], -5, 0), "Parameters 'first' or 'last' are out of range"),
    (lambda p: p.getpresolvemap([], None), "Must provide arguments rowmap, colmap"),
    (lambda p: p.getrhs([], "nosuch", 1), "Unknown row name nosuch"),
]


@pytest.mark.parametrize("call, text", QUERY_REFUSALS)
def test_query_refusals(model, call, text):
    p, _ = model
    with pytest.raises(zelvo.InterfaceError) as err:
        call(p)
    assert str(err.value) == text


def test_lb_without_first_refuses_none():
    p = zelvo.problem()
    p.loadLP(objcoef=[1.0], lb=[0.0], ub=[1.0])
    with pytest.raises(zelvo.ModelError):
        p.getlb([], first=None)


# --- loaders ----------------------------------------------------------------------------------

@pytest.fixture
def lp():
    d = random_model(5)
    p = zelvo.problem()
    p.setOutputEnabled(False)
    csc = sp.csc_matrix(d["A"])
    # Every column gains from growing: the origin is not optimal.
    p.loadLP(rowtype="L" * 4, rhs=list(d["b"]), objcoef=list(-1.0 - abs(d["c"])),
             start=list(csc.indptr),
             rowind=list(csc.indices), rowcoef=list(csc.data), lb=[0.0] * 6, ub=list(d["ub"]))
    yield p
    p.__exit__(None, None, None)


def small_lp():
    """max x + y  s.t.  x + 2y <= 4,  3x + y <= 6,  0 <= x, y <= 10: optimum 2.8."""
    p = zelvo.problem()
    p.setOutputEnabled(False)
    p.loadLP(rowtype="LL", rhs=[4.0, 6.0], objcoef=[-1.0, -1.0], start=[0, 2, 4],
             rowind=[0, 1, 0, 1], rowcoef=[1.0, 3.0, 2.0, 1.0], lb=[0.0, 0.0], ub=[10.0, 10.0])
    return p


@pytest.mark.parametrize("method", ["loadbasis", "loadpresolvebasis"])
def test_a_loaded_optimal_basis_resolves_in_no_iteration(method):
    p = small_lp()
    p.lpoptimize()
    assert p.attributes.simplexiter > 0
    rowstat, colstat = [], []
    p.getbasis(rowstat, colstat)
    q = small_lp()
    getattr(q, method)(rowstat, colstat)
    q.lpoptimize()
    assert q.attributes.simplexiter == 0
    assert q.attributes.objval == pytest.approx(-2.8)


def test_loaded_solutions_are_the_solvers(lp):
    lp.lpoptimize()
    x, slack, duals, djs = [], [], [], []
    lp.getlpsol(x, slack, duals, djs)
    other = [0.5] * 6
    assert lp.loadlpsol(other, None, None, None) == 0
    got = []
    lp.getlpsol(got)
    assert got == other
    assert lp.loadlpsol() in (0, 1)
    assert lp.loadmipsol(x) in (-1, 0)
    assert lp.loadmipsol(dsol=[0.0] * 6) == 0  # the origin is feasible for rows <= positive b


def test_directives_and_row_marks_reach_the_model(lp):
    lp.chgcoltype([0, 1], ["I", "I"])
    lp.loaddirs([0, 1], [5, 7], ["U", "D"], [1.0, 2.0], [3.0, 4.0])
    cols, pri, dirs, up, down = lp.getDirs()
    assert list(cols) == [0, 1] and list(pri) == [5, 7] and list(dirs) == ["U", "D"]
    lp.loadpresolvedirs(mcols=[1], mpri=[3])
    assert list(lp.getDirs()[1]) == [3]
    lp.loadbranchdirs([0, 1, 2])
    lp.loadbranchdirs([0], [0])
    lp.loaddelayedrows([0])
    lp.loadmodelcuts(rowind=[1])
    flags = lp.getRowFlags()
    assert flags[0] & 2 and flags[1] & 1 and not flags[2] & 3
    lp.loadsecurevecs(None, [0, 3])
    lp.loadsecurevecs([0], None)
    lp.mipoptimize()
    assert lp.attributes.mipstatus.name == "OPTIMAL"


LOADER_REFUSALS = [  # call, exact text
    (lambda p: p.loadbasis([0] * 3, [0] * 6), "Mismatched lengths in arguments: expected 4, "
     "found 3"),
    (lambda p: p.loadbasis(None, [0] * 6), "Must provide arguments rowstat, colstat"),
    (lambda p: p.loaddirs([0, 1], priority=[5]), "Mismatched lengths in arguments: expected 2, "
     "found 1"),
    (lambda p: p.loaddirs(None), "Must provide argument colind"),
    (lambda p: p.loadbranchdirs(None), "Must provide argument colind"),
    (lambda p: p.loaddelayedrows(None), "Must provide argument rowind"),
    (lambda p: p.loadmodelcuts(None), "Must provide argument rowind"),
    (lambda p: p.loadmipsol(None), "Must provide argument dsol"),
    (lambda p: p.loadmipsol([0.0] * 5), "Mismatched lengths in arguments: expected 6, found 5"),
    (lambda p: p.loadlpsol(None, [1.0]), "Mismatched lengths in arguments: expected 4, found 1"),
]


@pytest.mark.parametrize("call, text", LOADER_REFUSALS)
def test_loader_refusals(lp, call, text):
    with pytest.raises(zelvo.InterfaceError) as err:
        call(lp)
    assert str(err.value) == text
