"""Deprecated lower-case methods that edit a loaded model: objectives, quadratic matrices,
coefficients, right-hand sides, types, bounds and limits, MIP starts, and indicator,
piecewise-linear and general constraints. Each edit is checked by solving the edited model
against SciPy, a camelCase twin or enumeration; each refusal by its exact text with the model
left as it was."""

import itertools
import warnings

import numpy as np
import pytest
import scipy.optimize as so
import scipy.sparse as sp

import zelvo

pytestmark = pytest.mark.filterwarnings("ignore::zelvo.DeprecationWarning")

# Every name of this interface part and the method its warning names.
REPLACED = {
    "addobj": "addObj", "chgobjn": "chgObjN", "delobj": "delObj", "chgobj": "chgObj",
    "chgqobj": "chgQObj", "chgmqobj": "chgMQObj", "addqmatrix": "addQMatrix",
    "delqmatrix": "delQMatrix", "chgqrowcoeff": "chgQRowCoeff", "chgcoef": "chgCoef",
    "chgmcoef": "chgMCoef", "chgbounds": "chgBounds", "chgcoltype": "chgColType",
    "chgglblimit": "chgGlbLimit", "chgrhs": "chgRHS", "chgrhsrange": "chgRHSRange",
    "chgrowtype": "chgRowType", "addmipsol": "addMipSol",
    "setindicators": "setIndicators", "delindicators": "delIndicators",
    "addpwlcons": "addPwlCons", "delpwlcons": "delPwlCons", "getpwlcons": "getPwlCons",
    "addgencons": "addGenCons", "delgencons": "delGenCons", "getgencons": "getGenCons",
    "getrows": "getRows", "getcols": "getCols", "getcoef": "getCoef", "getrhs": "getRHS",
    "getrhsrange": "getRHSRange", "getrowtype": "getRowType", "getcoltype": "getColType",
    "getobj": "getObj", "getlb": "getLB", "getub": "getUB", "getpresolvemap": "getPresolveMap",
    "loadbasis": "loadBasis", "loadpresolvebasis": "loadPresolveBasis", "loaddirs": "loadDirs",
    "loadpresolvedirs": "loadPresolveDirs", "loadbranchdirs": "loadBranchDirs",
    "loaddelayedrows": "loadDelayedRows", "loadmodelcuts": "loadModelCuts",
    "loadlpsol": "loadLPSol", "loadmipsol": "loadMipSol", "loadsecurevecs": "loadSecureVecs",
}


def load(A, b, c, lb, ub, rowtype=None, integer=()):
    """min c x  s.t.  A x (rowtype) b,  lb <= x <= ub, loaded by column."""
    p = zelvo.problem()
    p.setOutputEnabled(False)
    csc = sp.csc_matrix(A)
    m, n = A.shape
    args = dict(rowtype=rowtype or "L" * m, rhs=list(b), objcoef=list(c),
                start=list(csc.indptr), rowind=list(csc.indices), rowcoef=list(csc.data),
                lb=list(lb), ub=list(ub))
    if integer:
        p.loadMIP(coltype="I" * len(integer), entind=list(integer), **args)
    else:
        p.loadLP(**args)
    return p


def objval(p):
    return p.attributes.objval if p.attributes.mipents == 0 else p.attributes.mipobjval


@pytest.fixture
def lp():
    A = np.array([[1.0, 2.0, 0.0], [3.0, 0.0, 1.0], [0.0, 1.0, 1.0]])
    p = load(A, [8.0, 9.0, 5.0], [-1.0, -2.0, -3.0], [0.0] * 3, [10.0] * 3)
    yield p, A
    p.__exit__(None, None, None)


@pytest.mark.parametrize("name, use", sorted(REPLACED.items()))
def test_each_name_warns_before_looking_at_its_arguments(lp, name, use):
    p, _ = lp
    before = p.getObj()
    with warnings.catch_warnings():
        warnings.simplefilter("error", zelvo.DeprecationWarning)
        with pytest.raises(zelvo.DeprecationWarning) as err:
            getattr(p, name)(object(), object(), object(), object(), object(), object(),
                             object(), object(), object(), object(), object())
    assert str(err.value) == f"Deprecated in Zelvo 9.8: use problem.{use} instead."
    assert p.getObj() == before and p.attributes.rows == 3


def test_linear_edits_solve_to_scipys_optimum(lp):
    p, A = lp
    A = A.copy()
    b = np.array([8.0, 9.0, 5.0])
    lo, hi = np.full(3, -np.inf), b.copy()
    c, lb, ub = np.array([-1.0, -2.0, -3.0]), np.zeros(3), np.full(3, 10.0)
    integrality = np.zeros(3)
    p.chgobj([0, np.int32(2)], [-4.0, -1.5])
    c[[0, 2]] = [-4.0, -1.5]
    p.chgcoef(1, 2, 4.0)
    A[1, 2] = 4.0
    p.chgmcoef([0, 2], [1, 0], [2.5, -1.0])
    A[0, 1], A[2, 0] = 2.5, -1.0
    p.chgrhs([1], [12.0])
    hi[1] = 12.0
    p.chgrowtype([0], ["R"])
    p.chgrhsrange([0], [3.0])
    lo[0] = hi[0] - 3.0
    p.chgbounds([0, 1], ["U", "L"], [2.5, 0.5])
    ub[0], lb[1] = 2.5, 0.5
    p.chgcoltype([1], ["I"])
    integrality[1] = 1
    p.mipoptimize()
    ref = so.milp(c, constraints=so.LinearConstraint(A, lo, hi), integrality=integrality,
                  bounds=so.Bounds(lb, ub))
    assert ref.status == 0
    assert objval(p) == pytest.approx(ref.fun, abs=1e-6)


def test_semicontinuous_limit_by_enumeration():
    # x semi-continuous: 0 or within [limit, 5]; minimise x subject to x >= 0.5.
    p = load(np.array([[1.0]]), [0.5], [1.0], [0.0], [5.0], rowtype="G")
    p.chgcoltype([0], ["S"])
    p.chgglblimit([0], [2.0])
    p.mipoptimize()
    best = min(x for x in [0.0] + list(np.linspace(2.0, 5.0, 31)) if x >= 0.5)
    assert p.attributes.mipobjval == pytest.approx(best)


def twins():
    """The same QP twice: min -2 x0 - x1 on a box, no rows but a loose one."""
    ps = [load(np.array([[1.0, 1.0]]), [100.0], [-2.0, -1.0], [0.0, 0.0], [10.0, 10.0])
          for _ in range(2)]
    return ps


def test_quadratic_objective_edits_match_the_camelcase_twin():
    old, new = twins()
    old.chgqobj(0, 0, 2.0)
    new.chgQObj(0, 0, 2.0)
    old.chgmqobj([1, 0], [1, 1], [4.0, 1.0])
    new.chgMQObj([1, 0], [1, 1], [4.0, 1.0])
    assert old.getMQObj() == new.getMQObj()
    for q in (old, new):
        q.lpoptimize()
    assert old.attributes.objval == pytest.approx(new.attributes.objval)
    assert old.attributes.objval < -0.5
    # Row -1 is the objective's quadratic part: what is left is the LP at the box's corner.
    old.delqmatrix(-1)
    assert old.getMQObj()[2] == []
    old.lpoptimize()
    assert old.attributes.objval == pytest.approx(-30.0)


def test_quadratic_row_edits_match_the_camelcase_twin():
    old, new = twins()
    old.addqmatrix(0, [0, 1], [0, 1], [1.0, 2.0])
    new.addQMatrix(0, [0, 1], [0, 1], [1.0, 2.0])
    old.chgqrowcoeff(0, 0, 1, 0.5)
    new.chgQRowCoeff(0, 0, 1, 0.5)
    assert old.getQRowQMatrixTriplets(0) == new.getQRowQMatrixTriplets(0)
    assert old.getQRowQMatrixTriplets(0)[2]
    old.delqmatrix(0)
    assert old.getQRowQMatrixTriplets(0)[2] == []


def test_multiple_objectives_are_added_changed_and_deleted(lp):
    p, _ = lp
    p.addobj([0, 1], [1.0, 1.0], 1, 2.0)
    assert p.attributes.objectives == 2
    assert p.getObjN(1) == [1.0, 1.0, 0.0]
    p.chgobjn(1, [2], [5.0])
    assert p.getObjN(1) == [1.0, 1.0, 5.0]
    p.delobj(1)
    assert p.attributes.objectives == 1
    assert p.getObj() == [-1.0, -2.0, -3.0]


def test_mip_starts_dense_and_sparse_reach_the_solver():
    # max x0 + x1 + x2 over binaries with x0 + x1 <= 1: both starts are feasible.
    p = load(np.array([[1.0, 1.0, 0.0]]), [1.0], [-1.0, -1.0, -1.0], [0.0] * 3, [1.0] * 3,
             integer=[0, 1, 2])
    seen = []
    p.addUserSolNotifyCallback(lambda prob, data, name, status: seen.append((name, status)))
    p.addmipsol([1.0, 0.0, 1.0], name="dense")
    p.addmipsol([1.0], colind=[2], name="sparse")
    p.mipoptimize()
    # Both starts reach the solver under their names; neither is refused as infeasible.
    assert sorted(n for n, _ in seen) == ["dense", "sparse"]
    assert all(s in (0, 1, 2) for _, s in seen) and any(s in (1, 2) for _, s in seen), seen
    assert p.attributes.mipobjval == pytest.approx(-2.0)


def nonlinear():
    p = zelvo.problem()
    p.setOutputEnabled(False)
    x = p.addVariable(lb=0.1, ub=2.0)
    p.setObjective(zelvo.exp(x))
    return p, x


def test_objective_zero_may_change_beside_a_nonlinear_objective():
    p, x = nonlinear()
    p.chgobjn(0, [x], [1.0])
    with pytest.raises(zelvo.ModelError, match="^Quadratic and nonlinear objectives are not "
                       "supported in multi-objective problems$"):
        p.chgobjn(1, [x], [1.0])
    with pytest.raises(zelvo.ModelError, match="^Quadratic and nonlinear objectives are not "):
        p.addobj([x], [1.0])
    assert p.attributes.objectives == 1
    # Deleting objective 0 takes the nonlinear objective's transfer row and column along; a
    # second objective is then welcome.
    assert (p.attributes.cols, p.attributes.rows) == (2, 1)
    p.delobj(0)
    assert (p.attributes.cols, p.attributes.rows) == (1, 0)
    p.addobj([x], [1.0])
    assert p.attributes.objectives == 2


EDIT_REFUSALS = [  # call, exception, exact text
    (lambda p: p.chgmcoef(rowind=[0], colind=None, rowcoef=[1.0]), zelvo.InterfaceError,
     "Must provide arguments rowind, colind, rowcoef"),
    (lambda p: p.addqmatrix(0, [0], [0], None), zelvo.InterfaceError,
     "Must provide arguments rowqcol1, rowqcol2, rowqcoef"),
    (lambda p: p.chgobj(None, [1.0]), zelvo.InterfaceError,
     "Must provide arguments colind, objcoef"),
    (lambda p: p.chgbounds([0, 1], ["U"], [1.0, 2.0]), zelvo.InterfaceError,
     "Mismatched lengths in arguments: expected 2, found 1"),
    (lambda p: p.chgobj([0, 1, 2], [1.0, 2.0, 3.0, 4.0]), zelvo.InterfaceError,
     "Mismatched lengths in arguments: expected 3, found 4"),
    (lambda p: p.addmipsol([1.0, 2.0]), zelvo.InterfaceError,
     "Mismatched lengths in arguments: expected 3, found 2"),
    (lambda p: p.addmipsol(None), zelvo.InterfaceError, "Must provide argument solval"),
    (lambda p: p.addmipsol([1.0], [0], None), TypeError, "must be str, not NoneType"),
    (lambda p: p.chgrhs(["nosuch"], [1.0]), zelvo.InterfaceError, "Unknown row name nosuch"),
    (lambda p: p.chgobj([2 ** 31], [1.0]), zelvo.InterfaceError,
     "Index out of range: 2147483648"),
    (lambda p: p.chgcoef(0, "nosuch", 1.0), zelvo.InterfaceError, "Unknown column name nosuch"),
]


@pytest.mark.parametrize("call, exc, text", EDIT_REFUSALS)
def test_edit_refusals_leave_the_model_as_it_was(lp, call, exc, text):
    p, _ = lp
    before = (p.getObj(), p.getRHS(), p.getUB(), p.getRows())
    with pytest.raises(exc) as err:
        call(p)
    # The interpreter's own texts are matched in part, this module's exactly.
    assert str(err.value) == text if exc is zelvo.InterfaceError else text in str(err.value)
    assert (p.getObj(), p.getRHS(), p.getUB(), p.getRows()) == before


# --- indicator, piecewise-linear and general constraints --------------------------------------

def test_indicators_solve_to_the_enumerated_optimum():
    # max x + 9 b, x in [0, 10], b binary; row x <= 2 holds when b = 1.
    p = load(np.array([[1.0, 0.0]]), [2.0], [-1.0, -9.0], [0.0, 0.0], [10.0, 1.0],
             integer=[1])
    p.setindicators([0], [1], [1])
    assert p.getIndicators() [1] == [1]
    p.mipoptimize()
    assert -p.attributes.mipobjval == pytest.approx(max(
        (2.0 if b else 10.0) + 9 * b for b in (0, 1)))
    p.delindicators()
    p.mipoptimize()
    assert -p.attributes.mipobjval == pytest.approx(min(2.0, 10.0) + 9)


XS, YS = [0.0, 1.0, 3.0, 4.0], [0.0, 2.0, 3.0, 0.0]


def test_piecewise_linear_constraint_solves_and_reads_back():
    # y = f(x) through the breakpoints; maximise y - 0.5 x.
    p = load(np.zeros((0, 2)), [], [0.5, -1.0], [0.0, -10.0], [4.0, 10.0])
    p.addpwlcons([0], [1], [0], XS, YS)
    p.mipoptimize()
    assert -p.attributes.mipobjval == pytest.approx(max(y - 0.5 * x for x, y in zip(XS, YS)))
    colind, resultant, start, xval, yval = [9, 9, 9], [], [], None, ["old"] * 9
    assert p.getpwlcons(colind, resultant, start, xval, yval, 10, 0, 0) == 4
    assert [v.index for v in colind + resultant] == [0, 1]
    assert start == [0, 4] and yval == YS
    # A smaller capacity hands back that many breakpoints and still counts them all.
    assert p.getpwlcons(None, None, None, xval, yval, 2, 0, 0) == 4
    assert yval == YS[:2]
    assert p.getpwlcons(None, None, None, None, None, 0, 0, 0) == 4
    p.delpwlcons([0])
    assert p.getPwlCons()[0] == []


def test_general_constraints_solve_to_the_enumerated_optimum():
    # Columns x1, x2 (integers 0..5), r, z, w; x1 + x2 >= 7, w = x1 - 4; r = max(x1, x2, 0),
    # z = abs(w); minimise r + z.
    A = np.array([[1.0, 1.0, 0, 0, 0], [-1.0, 0, 0, 0, 1.0]])
    p = load(A, [7.0, -4.0], [0, 0, 1.0, 1.0, 0], [0, 0, -20, -20, -20], [5, 5, 20, 20, 20],
             rowtype="GE", integer=[0, 1])
    p.addgencons([0, 4], [2, 3], [0, 2], [0, 1, 4], [0, 1], [0.0])
    p.mipoptimize()
    best = min(max(a, b, 0) + abs(a - 4)
               for a, b in itertools.product(range(6), repeat=2) if a + b >= 7)
    assert p.attributes.mipobjval == pytest.approx(best)
    contype, resultant, colstart, colind, valstart, val = [], [], [], [7] * 9, [], []
    assert p.getgencons(contype, resultant, colstart, colind, 5, valstart, val, 5, 0,
                        1) == (3, 1)
    assert contype == [0, 4] and [v.index for v in resultant] == [2, 3]
    assert colstart == [0, 2, 3] and [v.index for v in colind] == [0, 1, 4]
    p.getgencons(None, None, None, colind, 2, None, None, 0, 0, 1)
    assert [v.index for v in colind] == [0, 1]
    assert valstart == [0, 1, 1] and val == [0.0]
    one = [[] for _ in range(6)]
    p.getgencons(one[0], one[1], one[2], one[3], 10, one[4], one[5], 10, 1, 1)
    assert [len(x) for x in one] == [1, 1, 2, 1, 2, 0]
    p.delgencons([0])
    assert p.getGenCons()[1] == [3]


CONSTRAINT_REFUSALS = [  # rows of the problem, call, exact text
    (0, lambda p: p.delindicators(), "No rows in problem, cannot use delindicators()"),
    (5, lambda p: p.delindicators(first=3, last=2), "Arguments first and last must be such "
     "that first <= last and must be within the range of rows"),
    (5, lambda p: p.delindicators(last=5), "Arguments first and last must be such that "
     "first <= last and must be within the range of rows"),
    (5, lambda p: p.getpwlcons([], [], [], [], [], 5, 1, 0),
     "Empty range of piecewise linear constraints requested"),
    (5, lambda p: p.getgencons([], [], [], [], 5, [], [], 5, 1, 0),
     "Empty range of general constraints requested"),
    (5, lambda p: p.getpwlcons([], [], [], [], [], -1, 0, 0), "Invalid array length -1"),
    (5, lambda p: p.getgencons([], [], [], [], 1, [], [], -2, 0, 0),
     "Invalid array length -2"),
]


@pytest.mark.parametrize("rows, call, text", CONSTRAINT_REFUSALS)
def test_constraint_refusals(rows, call, text):
    p = load(np.ones((rows, 2)), [1.0] * rows, [1.0, 1.0], [0.0, 0.0], [1.0, 1.0])
    p.addPwlCons([0], [1], [0], [0.0, 1.0], [0.0, 1.0])
    with pytest.raises(zelvo.InterfaceError) as err:
        call(p)
    assert str(err.value) == text


OLD_NAMES = ("Deprecated in Zelvo 9.5: function called with old argument names: check the "
             "documentation for the new argument names")


@pytest.mark.parametrize("call, check", [
    (lambda p: p.chgrhs(mindex=[1], rhs=[4.0]), lambda p: p.getRHS()[1] == 4.0),
    (lambda p: p.chgcoef(irow=0, icol=2, dval=7.0), lambda p: p.getCoef(0, 2) == 7.0),
    (lambda p: p.chgbounds(mindex=[0], qbtype=["U"], bnd=[3.0]), lambda p: p.getUB()[0] == 3.0),
    (lambda p: p.setindicators(mrows=[0], inds=[1], comps=[-1]),
     lambda p: [v[0] for v in p.getIndicators()] == [1, -1]),
])
def test_old_keyword_names_warn_once_and_do_the_same(lp, call, check):
    p, _ = lp
    p.chgcoltype([1], ["B"])
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        call(p)
    assert [str(w.message) for w in seen].count(OLD_NAMES) == 1
    assert check(p)
