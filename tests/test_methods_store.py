"""Generated methods reading and changing the model store: range vectors, compressed matrices,
single coefficients, row flags, indicators, names, controls and messages.

Every result is checked against the model as it was loaded (or a dense matrix built from it),
and the refusals carry the exact texts of the argument rules.
"""
import math

import numpy as np
import pytest

import zelvo
from conftest import run_python

INF = zelvo.infinity

# The model of the `model` fixture, written out densely.
LB, UB, OBJ = [1.0, 0.0, 0.0], [5.0, 7.0, 1.0], [1.0, 2.0, -1.0]
A = np.array([[2.0, 3.0, 0.0],    # c1: 2x + 3y       <= 10
              [1.0, -1.0, 0.0],   # c2:  x -  y       >= -2
              [0.0, 1.0, 4.0],    # c3:       y + 4z  == 6
              [1.0, 0.0, 0.0]])   # q:   x + x^2      <= 30
RHS = [10.0, -2.0, 6.0, 30.0]
RNG = [INF, INF, 0.0, INF]
# Quadratic objective x*y + z^2 in objective form (1/2 x'Qx, pairs once, i <= j).
QOBJ = {(0, 1): 1.0, (2, 2): 2.0}


@pytest.fixture
def model():
    p = zelvo.problem()
    p.setOutputEnabled(False)
    x = p.addVariable(name="x", lb=1, ub=5)
    y = p.addVariable(name="y", ub=7)
    z = p.addVariable(name="z", vartype=zelvo.binary)
    cons = [p.addConstraint(2 * x + 3 * y <= 10, name="c1"),
            p.addConstraint(x - y >= -2, name="c2"),
            p.addConstraint(y + 4 * z == 6, name="c3"),
            p.addConstraint(x + x * x <= 30, name="q")]
    p.setObjective(x + 2 * y - z + x * y + z * z)
    p.x, p.y, p.z = x, y, z
    p.other = zelvo.problem()  # a second problem, alive as long as the model
    p.cons = cons
    return p


def dense_from(start, index, values, shape, by_rows):
    m = np.zeros(shape)
    for k in range(len(start) - 1):
        for pos in range(start[k], start[k + 1]):
            if by_rows:
                m[k, index[pos]] = values[pos]
            else:
                m[index[pos], k] = values[pos]
    return m


# ---- range vectors -----------------------------------------------------------------------------

@pytest.mark.parametrize("method, expected", [
    ("getLB", LB), ("getUB", UB), ("getObj", OBJ), ("getRHS", RHS), ("getRHSRange", RNG)])
def test_range_vectors_return_what_was_loaded(model, method, expected):
    get = getattr(model, method)
    assert get() == expected
    assert get(None, None) == expected
    n = len(expected)
    rows = method.startswith("getRHS")
    objs = model.cons if rows else [model.x, model.y, model.z]
    names = ["c1", "c2", "c3", "q"] if rows else ["x", "y", "z"]
    # Ends as indices, objects and names, by position and by keyword.
    assert get(1) == expected[1:]
    assert get(last=n - 2) == expected[:n - 1]
    assert get(objs[1], objs[1]) == [expected[1]]
    assert get(first=names[0], last=names[1]) == expected[:2]
    # An empty range reaches the library with no array and gives an empty list.
    assert get(2, 1) == []


def test_getObjN_reads_each_objective(model):
    assert model.getObjN(0) == OBJ
    model.setObjective(model.x + 2 * model.y - model.z)  # several objectives are linear
    model.addObjective(3 * model.y - model.z, priority=1)
    assert model.getObjN(1) == [0.0, 3.0, -1.0]
    assert model.getObjN(1, model.y, "z") == [3.0, -1.0]
    assert model.getObjN(objidx=1, first=2) == [-1.0]
    with pytest.raises(zelvo.SolverError):
        model.getObjN(2)


# ---- compressed matrices -------------------------------------------------------------------------

def test_getRows_and_getCols_rebuild_the_matrix(model):
    start, colind, colcoef = model.getRows()
    assert dense_from(start, colind, colcoef, A.shape, True).tolist() == A.tolist()
    start, rowind, rowcoef = model.getCols()
    assert dense_from(start, rowind, rowcoef, A.shape, False).tolist() == A.tolist()
    # Rows ascending within each column; start has last - first + 2 entries.
    assert rowind[start[1]:start[2]] == [0, 1, 2]
    assert model.getRows(first=2, last=2) == ([0, 2], [1, 2], [1.0, 4.0])
    assert model.getCols(model.z, model.z) == ([0, 1], [2], [4.0])
    assert model.getRows(2, 1) == ([], [], [])


def test_quadratic_getters_list_each_pair_once(model):
    start, colind, coef = model.getMQObj()
    pairs = {(min(c, k), max(c, k)): coef[pos]
             for k in range(3) for pos, c in enumerate(colind) if start[k] <= pos < start[k + 1]}
    assert pairs == QOBJ
    q = model.cons[3]
    assert model.getQRowQMatrix(q) == ([0, 1, 1, 1], [0], [1.0])
    assert model.getQRowQMatrix(-1, 1, 2) == ([0, 0, 1], [2], [2.0])
    assert model.getQRowQMatrixTriplets(q) == ([0], [0], [1.0])
    assert model.getQRowQMatrixTriplets(-1) == ([0, 2], [1, 2], [1.0, 2.0])
    assert model.getQRowQMatrixTriplets("c1") == ([], [], [])
    assert model.getQRows() == [3]


# ---- single coefficients -------------------------------------------------------------------------

def test_getCoef_reads_every_entry_of_the_matrix(model):
    for i in range(A.shape[0]):
        for j in range(A.shape[1]):
            assert model.getCoef(i, j) == A[i, j]
    assert model.getCoef(model.cons[0], model.y) == 3.0
    assert model.getCoef("c3", "z") == 4.0
    for (i, j), v in QOBJ.items():
        assert model.getQObj(j, i) == v
    assert model.getQRowCoeff(model.cons[3], model.x, "x") == 1.0
    assert model.getQRowCoeff(0, 0, 1) == 0.0


def test_coefficient_changes_reach_the_solve(model):
    p = zelvo.problem()
    p.setOutputEnabled(False)
    x = p.addVariable(ub=10)
    y = p.addVariable(ub=10)
    c = p.addConstraint(x + y <= 4)
    p.setObjective(x + 2 * y, sense=zelvo.maximize)
    p.optimize()
    assert p.attributes.objval == pytest.approx(8.0)
    p.chgCoef(c, y, 2.0)         # x + 2y <= 4
    p.chgCoef(0, x, 0.0)         # the coefficient of x is deleted: 2y <= 4
    assert p.getRows() == ([0, 1], [1], [2.0])
    p.optimize()
    assert p.attributes.objval == pytest.approx(14.0)   # x = 10, y = 2
    p.chgQObj(x, x, -2.0)        # - x^2 added to the maximised objective
    p.optimize()
    assert p.attributes.objval == pytest.approx(4.25)   # x = 0.5, y = 2


def test_quadratic_edits_and_deletions(model):
    model.chgQObj(model.y, model.x, 3.0)
    assert model.getQObj(0, 1) == 3.0
    model.chgQObj(0, 1, 0)
    assert model.getQRowQMatrixTriplets(-1) == ([2], [2], [2.0])
    model.chgQRowCoeff("c1", model.y, model.y, 5.0)
    assert model.getQRows() == [0, 3]
    assert model.getRowFlags() == [8, 0, 0, 8]
    model.delQMatrix(0)
    model.delQMatrix(-1)
    assert model.getQRows() == [3]
    assert model.getMQObj() == ([0, 0, 0, 0], [], [])


# ---- flags, indicators, PWL and general constraints ---------------------------------------------

def test_row_flags_and_indicators(model):
    assert model.getIndicators() == ([-1] * 4, [0] * 4)
    if not hasattr(model, "addIndicator"):
        pytest.skip("indicator constraints are added by problem.addIndicator")
    model.addIndicator(model.z == 1, model.cons[1])
    assert model.getIndicators() == ([-1, 2, -1, -1], [0, 1, 0, 0])
    assert model.getIndicators(model.cons[1]) == ([2, -1, -1], [1, 0, 0])
    assert model.getRowFlags() == [0, 4, 0, 8]
    assert model.getRowFlags("c2", "c2") == [4]
    model.delIndicators(last=0)
    assert model.getIndicators(1, 1) == ([2], [1])
    model.delIndicators()
    assert model.getIndicators() == ([-1] * 4, [0] * 4)


def test_pwl_and_general_getters_without_such_constraints(model):
    assert model.getPwlCons() == ([], [], [], [], [])
    assert model.getGenCons() == ([], [], [], [], [], [])
    with pytest.raises(zelvo.SolverError):
        model.getPwlCons(0, 0)


# ---- names, objectives, controls, messages -------------------------------------------------------

def test_addNames_names_ranges_of_each_kind(model):
    model.addNames(2, ["a", "b", "c"])
    assert [v.name for v in model.getVariable()] == ["a", "b", "c"]
    model.addNames(1, ["r2", "r3"], 2)
    assert model.getConstraint(3).name == "r3"
    model.addNames(type=1, names=["first"], first=0, last=0)
    assert model.getConstraint(0).name == "first"
    assert model.getCoef("r3", "a") == 1.0


def test_delObj_shifts_the_later_objectives(model):
    model.setObjective(model.x + 2 * model.y - model.z)  # several objectives are linear
    model.addObjective(3 * model.y, priority=1)
    model.addObjective(5 * model.z, priority=2)
    model.delObj(1)
    assert model.getObjN(1) == [0.0, 0.0, 5.0]
    model.delObj(0)
    assert model.getObj() == [0.0, 0.0, 5.0]
    assert model.getMQObj() == ([0, 0, 0, 0], [], [])
    assert model.attributes.objectives == 1


@pytest.mark.filterwarnings("ignore::zelvo.DeprecationWarning")
@pytest.mark.parametrize("method", ["delObj", "delobj"])
def test_deleting_objective_0_takes_a_nonlinear_objective_along(method):
    # A nonlinear objective is held through a transfer row and column; deleting objective 0
    # removes them with it, and the problem takes a new nonlinear objective afterwards.
    p = zelvo.problem()
    p.setOutputEnabled(False)
    u = p.addVariable(lb=-1, ub=1)
    p.setObjective(zelvo.sin(u))
    assert (p.attributes.rows, p.attributes.cols) == (1, 2)
    with pytest.raises(zelvo.SolverError):
        getattr(p, method)(1)  # there is no objective 1: nothing changes
    assert (p.attributes.rows, p.attributes.cols) == (1, 2)
    getattr(p, method)(0)
    assert (p.attributes.rows, p.attributes.cols) == (0, 1)
    assert p.getObj() == [0.0]
    p.setObjective(zelvo.sin(u) + u)
    p.optimize()
    assert p.attributes.objval == pytest.approx(math.sin(-1) - 1, abs=1e-6)


def test_formulas_without_the_nonlinear_layer_are_refused_clearly():
    # A solver installed without its nonlinear layer: a constraint with a formula gets the
    # same clear error as a nonlinear objective, and nothing of the call stays.
    r = run_python("""
        import zelvo
        p = zelvo.problem()
        p.setOutputEnabled(False)
        x, y = p.addVariable(ub=2), p.addVariable(ub=5)
        calls = [lambda: p.addConstraint(zelvo.sin(x) <= 0.5),
                 lambda: p.addConstraint([x <= 1, zelvo.exp(y) + x >= 1]),
                 lambda: p.addConstraint(x * zelvo.cos(y) == 0),
                 lambda: p.setObjective(zelvo.sin(x))]
        for call in calls:
            try:
                call()
                print("accepted")
            except zelvo.ModelError as e:
                print(e)
        print(p.attributes.rows, p.attributes.cols, len(p.getConstraint()))
        p.addConstraint(x + y <= 3)
        p.setObjective(x + 2 * y, sense=zelvo.maximize)
        p.optimize()
        print(p.attributes.objval)
    """, env={"ZLVO_STANDIN_NO_SLP": "1"})
    assert r.returncode == 0, r.stderr
    assert r.stdout.splitlines() == [
        "Nonlinear constraints need the nonlinear layer, which is not available"] * 3 + [
        "Nonlinear objectives need the nonlinear layer, which is not available",
        "0 2 0", "6.0"]


def test_control_defaults_copies_and_listing(model, capsys):
    model.setOutputEnabled(True)
    default = model.getControl("miprelstop")
    model.setControl("miprelstop", 0.5)
    model.dumpControls()
    assert "miprelstop = 0.5" in capsys.readouterr().out
    model.setDefaultControl("miprelstop")
    assert model.getControl("miprelstop") == default
    model.setControl({"miprelstop": 0.5, "threads": 7})
    model.setDefaultControl(7011)  # by id: miprelstop
    assert model.getControl("miprelstop") == default
    assert model.getControl("threads") == 7
    model.setDefaults()
    assert model.getControl("threads") == zelvo.problem().getControl("threads")
    other = zelvo.problem()
    other.setControl("miprelstop", 0.25)
    model.copyControls(other)
    assert model.getControl("miprelstop") == 0.25


def test_message_status_round_trip(model):
    assert model.getMessageStatus(101) != 0
    model.setMessageStatus(101, 0)
    assert model.getMessageStatus(msgcode=101) == 0
    model.setMessageStatus(msgcode=101, status=1)
    assert model.getMessageStatus(101) != 0


# ---- refusals ------------------------------------------------------------------------------------

CANNOT = "Cannot pass %s%s%s when problem is presolved or in a callback: use indices instead"


@pytest.mark.parametrize("call, exc, text", [
    # Range ends: index converters of each kind, by position and keyword.
    (lambda p: p.getLB(None, 2 ** 31), zelvo.InterfaceError,
     "Error in argument 'last': Invalid variable index"),
    (lambda p: p.getLB(-2), zelvo.InterfaceError,
     "Error in argument 'first': Invalid variable index"),
    (lambda p: p.getUB(first="w"), zelvo.InterfaceError,
     "Error in argument 'first': Unknown variable: w"),
    (lambda p: p.getRHS(p.x), zelvo.InterfaceError,
     "Error in argument 'first': Value is not a constraint or constraint index"),
    (lambda p: p.getRHSRange(last=1.0), zelvo.InterfaceError,
     "Error in argument 'last': Value is not a constraint or constraint index"),
    (lambda p: p.getCols(p.cons[0]), zelvo.InterfaceError,
     "Error in argument 'first': Value is not a variable or variable index"),
    (lambda p: p.getRows(last="nope"), zelvo.InterfaceError,
     "Error in argument 'last': Unknown constraint: nope"),
    (lambda p: p.getObjN("a"), zelvo.InterfaceError,
     "Error in argument 'objidx': Value is not an integer"),
    (lambda p: p.getObjN(), TypeError, None),
    (lambda p: p.getLB(0, 1, 2), TypeError, None),
    (lambda p: p.getQRowQMatrix(None), zelvo.InterfaceError,
     "Error in argument 'row': Value is not a constraint or constraint index"),
    (lambda p: p.getQRowQMatrixTriplets(row=p.z), zelvo.InterfaceError,
     "Error in argument 'row': Value is not a constraint or constraint index"),
    (lambda p: p.getPwlCons(p.cons[0]), zelvo.InterfaceError,
     "Error in argument 'first': Value is not an integer"),
    (lambda p: p.getGenCons(last=2 ** 31), zelvo.InterfaceError,
     "Error in argument 'last': int too big to convert"),
    (lambda p: p.getIndicators("zz"), zelvo.InterfaceError,
     "Error in argument 'first': Unknown constraint: zz"),
    (lambda p: p.getQRows(1), TypeError, None),
    # Single coefficients.
    (lambda p: p.getCoef(0, None), zelvo.InterfaceError,
     "Error in argument 'col': Value is not a variable or variable index"),
    (lambda p: p.chgCoef(0, 0, "3"), zelvo.InterfaceError,
     "Error in argument 'coef': Value is not a number"),
    (lambda p: p.chgCoef(0, 0, 2 ** 53 + 1), zelvo.InterfaceError,
     "Error in argument 'coef': int too big to convert"),
    (lambda p: p.chgQObj(0, p.other.addVariable(), 1.0), zelvo.InterfaceError,
     "Error in argument 'objqcol2': Variable is from a different problem"),
    (lambda p: p.chgQRowCoeff(0, 0, 0, None), zelvo.InterfaceError,
     "Error in argument 'rowqcoef': Value is not a number"),
    (lambda p: p.getQRowCoeff(0, 0, "w"), zelvo.InterfaceError,
     "Error in argument 'rowqcol2': Unknown variable: w"),
    (lambda p: p.delQMatrix(row=2 ** 40), zelvo.InterfaceError,
     "Error in argument 'row': Invalid constraint index"),
    (lambda p: p.delIndicators(last=[]), zelvo.InterfaceError,
     "Error in argument 'last': Value is not a constraint or constraint index"),
    (lambda p: p.chgCoef(9, 0, 1.0), zelvo.SolverError, "ZLVOchgcoef: row 9 out of range 0..3"),
    # Ranges beyond the model reach the library without arrays sized for them.
    (lambda p: p.getLB(0, 2 ** 31 - 1), zelvo.SolverError,
     "ZLVOgetlb_witharraysizes: column range 0..2147483647 out of range 0..2"),
    (lambda p: p.getRows(-1, 2 ** 31 - 1), zelvo.SolverError,
     "ZLVOgetrows64_witharraysizes: row range -1..2147483647 out of range 0..3"),
    (lambda p: p.getRowFlags(last=2 ** 31 - 1), zelvo.SolverError, None),
    (lambda p: p.getGenCons(0, 2 ** 31 - 1), zelvo.SolverError, None),
    # Scalars, names and controls.
    (lambda p: p.delObj(1.5), zelvo.InterfaceError,
     "Error in argument 'objidx': Value is not an integer"),
    (lambda p: p.getMessageStatus(2 ** 31), zelvo.InterfaceError,
     "Error in argument 'msgcode': int too big to convert"),
    (lambda p: p.setMessageStatus(1, "0"), zelvo.InterfaceError,
     "Error in argument 'status': Value is not an integer"),
    (lambda p: p.setDefaultControl("nosuchcontrol"), zelvo.InterfaceError,
     "Unknown control: nosuchcontrol"),
    (lambda p: p.setDefaultControl("miprelstop\0x"), zelvo.InterfaceError,
     "Unknown control: miprelstop"),
    (lambda p: p.setDefaultControl(2.0), zelvo.InterfaceError,
     "Error in argument 'control': Value is not an integer"),
    (lambda p: p.copyControls(3), zelvo.InterfaceError,
     "Error in argument 'src': expected a problem"),
    (lambda p: p.setDefaults(1), TypeError, None),
    (lambda p: p.addNames(2, ["a", 1]), zelvo.InterfaceError,
     "Error in argument 'names': Value is not a string"),
    (lambda p: p.addNames(2, 5), zelvo.InterfaceError,
     "Error in argument 'names': 'int' object is not iterable"),
    (lambda p: p.addNames(2, ["a\0b", "c", "d"]), zelvo.InterfaceError,
     "Error in argument 'names': Name holds a NUL character"),
    (lambda p: p.addNames(2, ["a", "x" * 8193, "c"]), zelvo.InterfaceError,
     "Error in argument 'names': Name of 8193 bytes is longer than 8192 bytes"),
    (lambda p: p.addNames(9, ["a"]), zelvo.InterfaceError,
     "Unexpected value for argument 'type': 9"),
    (lambda p: p.addNames("2", ["a"]), zelvo.InterfaceError,
     "Error in argument 'type': Value is not an integer"),
    (lambda p: p.addNames(2, ["a", "b"]), zelvo.SolverError, None),
    (lambda p: p.addNames(9, ["a"], 0, 0), zelvo.SolverError, None),
])
def test_refusals_change_nothing(model, call, exc, text):
    before = (model.getRows(), model.getLB(), model.getMQObj(),
              [v.name for v in model.getVariable()], model.getControl("miprelstop"))
    with pytest.raises(exc) as info:
        call(model)
    if text is not None:
        assert str(info.value) == text
    assert (model.getRows(), model.getLB(), model.getMQObj(),
            [v.name for v in model.getVariable()], model.getControl("miprelstop")) == before


def test_copyControls_refuses_a_released_source(model):
    other = zelvo.problem()
    other.__exit__(None, None, None)
    with pytest.raises(zelvo.InterfaceError,
                       match="^Error in argument 'src': Problem is not initialized$"):
        model.copyControls(other)


def test_deleted_objects_are_refused_as_range_ends(model):
    c = model.cons[1]
    model.delConstraint(c) if hasattr(model, "delConstraint") else pytest.skip("no deletion")
    with pytest.raises(zelvo.InterfaceError,
                       match="^Error in argument 'first': Constraint has been deleted"):
        model.getRHS(c)


# Every method of these tables, called on a released problem, with arguments it would accept.
RELEASED_CALLS = [
    ("getLB", ()), ("getUB", ()), ("getObj", ()), ("getObjN", (0,)), ("getRHS", ()),
    ("getRHSRange", ()), ("getCols", ()), ("getRows", ()), ("getMQObj", ()),
    ("getQRowQMatrix", (-1,)), ("getQRowQMatrixTriplets", (-1,)), ("getQRows", ()),
    ("getRowFlags", ()), ("getIndicators", ()), ("getPwlCons", ()), ("getGenCons", ()),
    ("addNames", (2, [])), ("setDefaults", ()), ("dumpControls", ()),
    ("setDefaultControl", (7011,)), ("copyControls", (None,)), ("getMessageStatus", (1,)),
    ("setMessageStatus", (1, 1)), ("delObj", (0,)), ("getCoef", (0, 0)),
    ("chgCoef", (0, 0, 1.0)), ("getQObj", (0, 0)), ("chgQObj", (0, 0, 1.0)),
    ("getQRowCoeff", (0, 0, 0)), ("chgQRowCoeff", (0, 0, 0, 1.0)), ("delQMatrix", (-1,)),
    ("delIndicators", ()), ("loadLPSol", ()), ("loadMipSol", ([],)), ("delCuts", (0,)),
    ("delCPCuts", ()), ("loadCuts", ([],)), ("getCutSlack", (None,)), ("getCutMap", ([],)),
]


@pytest.mark.parametrize("name, args", RELEASED_CALLS)
def test_a_released_problem_is_refused_first(name, args):
    p = zelvo.problem()
    p.__exit__(None, None, None)
    with pytest.raises(zelvo.ModelError, match="^Problem is not initialized$"):
        getattr(p, name)(*args)


# ---- piecewise-linear and general constraints read back ------------------------------------------

def test_pwl_and_general_getters_return_what_was_added(model):
    w = model.addVariables(3, lb=-10, ub=10)
    cols = [3, 4, 5]
    # Two PWL constraints: w1 = f(x) over 3 breakpoints, w2 = g(y) over 2.
    model.addPwlCons([model.x, model.y], [w[1], w[2]], [0, 3], [0, 1, 2, 0, 5], [0, 1, 4, 1, 6])
    assert model.getPwlCons() == ([0, 1], [4, 5], [0, 3, 5], [0.0, 1.0, 2.0, 0.0, 5.0],
                                  [0.0, 1.0, 4.0, 1.0, 6.0])
    assert model.getPwlCons(1, 1) == ([1], [5], [0, 2], [0.0, 5.0], [1.0, 6.0])
    # w0 = max(x, y, 2.5) and w2 = |z|.
    model.addGenCons([zelvo.enums.GenConsType.MAX, 4], [w[0], cols[2]], [0, 2], [0, 1, 2],
                     [0, 1], [2.5])
    contype, resultant, colstart, colind, valstart, val = model.getGenCons()
    assert contype == [zelvo.enums.GenConsType.MAX, zelvo.enums.GenConsType.ABS]
    assert (resultant, colstart, colind, valstart, val) == ([3, 5], [0, 2, 3], [0, 1, 2],
                                                             [0, 1, 1], [2.5])
    assert model.getGenCons(first=1) == ([zelvo.enums.GenConsType.ABS], [5], [0, 1], [2],
                                         [0, 0], [])
    assert model.getGenCons(0, 0)[1:] == ([3], [0, 2], [0, 1], [0, 1], [2.5])
    assert model.getGenCons(1, 0) == ([], [], [], [], [], [])
    model.delPwlCons([0])
    assert model.getPwlCons()[:3] == ([1], [5], [0, 2])


def test_quadratic_objective_ranges_by_object_and_name(model):
    assert model.getMQObj(model.y, "z") == model.getMQObj(1, 2) == ([0, 0, 1], [2], [2.0])
    assert model.getMQObj(first="x", last=model.x) == ([0, 1], [1], [1.0])


# ---- callback-time vectors of the presolved problem ----------------------------------------------

PRESOLVE_VECTORS = [("getCallbackPresolveSolution", "getCallbackSolution", "x"),
                    ("getCallbackPresolveRedCosts", "getCallbackRedCosts", "x"),
                    ("getCallbackPresolveSlacks", "getCallbackSlacks", "c1"),
                    ("getCallbackPresolveDuals", "getCallbackDuals", "c1")]


@pytest.mark.parametrize("name, plain, named", PRESOLVE_VECTORS)
def test_callback_presolve_vectors_are_the_node_vectors(name, plain, named):
    p = zelvo.problem()
    p.setOutputEnabled(False)
    x = p.addVariables(4, ub=3, vartype=zelvo.integer, name="x")
    p.addConstraint(2 * x[0] + 3 * x[1] + 4 * x[2] + 5 * x[3] <= 11.5, name="c1")
    p.addConstraint(x[0] + x[3] <= 2.5, name="c2")
    p.setObjective(3 * x[0] + 4 * x[1] + 5 * x[2] + 7 * x[3], sense=zelvo.maximize)
    seen = []

    def optnode(view, data):
        whole = getattr(view, plain)()
        got = getattr(view, name)()
        n = len(whole)
        seen.append((got, whole, getattr(view, name)(1, n - 1), getattr(view, name)(last=0)))
        # Inside a callback only indices name the range's ends.
        for end in (view.getVariable(0) if name.endswith(("Solution", "RedCosts")) else
                    view.getConstraint(0), named):
            with pytest.raises(zelvo.InterfaceError, match="^Error in argument 'first': Cannot "
                               "pass .* when problem is presolved or in a callback: use indices "
                               "instead$"):
                getattr(view, name)(first=end)

    p.addOptnodeCallback(optnode)
    p.optimize()
    assert seen
    for got, whole, tail, head in seen:
        assert got == whole and tail == whole[1:] and head == whole[:1]
    # Outside a callback the solver has no such vector: None, not an empty list.
    assert getattr(p, name)() is None
    with pytest.raises(zelvo.InterfaceError, match="^Error in argument 'last': "):
        getattr(p, name)(last=1.5)
