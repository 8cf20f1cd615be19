"""Sets, indicators, deletions, copies and files of a problem, end to end against the solver."""
import itertools
import math
import os
import random
import re
import sys
import warnings

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import zelvo

from instances import instance_path


@pytest.fixture
def prob():
    p = zelvo.problem()
    p.setOutputEnabled(False)
    yield p


def counts(p):
    """The library's counts and the object lists' lengths, which must agree."""
    a = p.attributes
    lib = (a.cols, a.rows, a.sets)
    lists = (len(p.getVariable()), len(p.getConstraint()), len(p.getSOS()))
    assert lib == lists
    return lib


# ------------------------------------------------- sets and indicators against enumeration

def random_model(seed):
    """Integer columns in 0..3 with a knapsack row, one SOS1, one SOS2 and indicator rows of
    every sense on binaries, small enough to enumerate."""
    rnd = random.Random(seed)
    n = 5
    m = dict(n=n, obj=[rnd.randint(-6, 1) for _ in range(n)],
             rows=[([rnd.randint(0, 2) for _ in range(n)], "L", rnd.randint(6, 12))],
             sos1=rnd.sample(range(n), 3), sos2=rnd.sample(range(n), 4),
             sos2w=[rnd.random() for _ in range(4)], ind=[], bobj=[])
    for k, (sense, when) in enumerate([("L", 1), ("G", 0), ("E", 1)]):
        coef = [rnd.randint(-2, 2) for _ in range(n)]
        coef[k] = coef[k] or 1
        m["ind"].append((when, coef, sense, rnd.randint(0, 3)))
        m["bobj"].append(rnd.randint(-3, 3))
    return m


def build(p, m):
    x = [p.addVariable(vartype=zelvo.integer, ub=3, name=f"x{j}") for j in range(m["n"])]
    b = [p.addVariable(vartype=zelvo.binary, name=f"b{k}") for k in range(len(m["ind"]))]
    for coef, sense, rhs in m["rows"]:
        e = zelvo.Sum(c * v for c, v in zip(coef, x))
        p.addConstraint(e <= rhs if sense == "L" else e >= rhs)
    p.addSOS([x[j] for j in m["sos1"]], [1, 2, 3])
    p.addSOS([x[j] for j in m["sos2"]], m["sos2w"], type=2)
    for bk, (when, coef, sense, rhs) in zip(b, m["ind"]):
        e = zelvo.Sum(c * v for c, v in zip(coef, x))
        con = {"L": e <= rhs, "G": e >= rhs, "E": e == rhs}[sense]
        p.addIndicator(bk == when, con)
    p.setObjective(zelvo.Sum(c * v for c, v in zip(m["obj"], x)) +
                   zelvo.Sum(c * v for c, v in zip(m["bobj"], b)))
    return x, b


def holds(act, sense, rhs):
    return {"L": act <= rhs, "G": act >= rhs, "E": act == rhs}[sense]


def brute_force(m):
    best = math.inf
    order2 = [j for _, j in sorted(zip(m["sos2w"], m["sos2"]))]
    for xs in itertools.product(range(4), repeat=m["n"]):
        if any(not holds(sum(c * v for c, v in zip(coef, xs)), s, r) for coef, s, r in m["rows"]):
            continue
        if sum(xs[j] != 0 for j in m["sos1"]) > 1:
            continue
        nz = [i for i, j in enumerate(order2) if xs[j] != 0]
        if len(nz) > 2 or (len(nz) == 2 and nz[1] != nz[0] + 1):
            continue
        for bs in itertools.product((0, 1), repeat=len(m["ind"])):
            if any(bk == when and not holds(sum(c * v for c, v in zip(coef, xs)), s, r)
                   for bk, (when, coef, s, r) in zip(bs, m["ind"])):
                continue
            val = sum(c * v for c, v in zip(m["obj"], xs)) + sum(
                c * v for c, v in zip(m["bobj"], bs))
            best = min(best, val)
    return best


@pytest.mark.parametrize("seed", range(1, 8))  # each of SOS1, SOS2, indicators binds in some
def test_sets_and_indicators_solve_to_the_enumerated_optimum(prob, seed):
    m = random_model(seed)
    x, b = build(prob, m)
    expected = brute_force(m)
    prob.optimize()
    assert prob.attributes.objval == pytest.approx(expected, abs=1e-6)
    # Results cover the user's columns and rows only, whatever the solver added.
    assert len(prob.getSolution()) == len(x) + len(b)
    assert len(prob.getSlacks()) == prob.attributes.rows


@pytest.mark.parametrize("rows, sense, expected", [
    (lambda x: [x <= 1.7], zelvo.maximize, 1.0),  # the integer range below the limit 3
    (lambda x: [x <= 4.5], zelvo.maximize, 4.5),  # the continuous range from the limit up
    (lambda x: [x >= 2.2], zelvo.minimize, 3.0),  # no integer in [2.2, 3)
    (lambda x: [x >= 2.2, x <= 2.8], zelvo.minimize, None),  # between the two: infeasible
    (lambda x: [x >= 12], zelvo.minimize, None),  # above the upper bound
])
def test_partially_integer_columns(prob, rows, sense, expected):
    x = prob.addVariable(vartype=zelvo.partiallyinteger, threshold=3, ub=10)
    prob.addConstraint(rows(x))
    prob.setObjective(x, sense=sense)
    prob.optimize()
    if expected is None:
        assert prob.attributes.solstatus == zelvo.enums.SolStatus.INFEASIBLE
    else:
        assert prob.getSolution(x) == pytest.approx(expected)


@pytest.mark.parametrize("construct", ["sos1", "sos2", "indicator", "partial"])
def test_unbounded_column_in_a_construct_fails_the_solve(prob, construct):
    x, y, z = (prob.addVariable(ub=zelvo.infinity) for _ in range(3))
    b = prob.addVariable(vartype=zelvo.binary)
    if construct == "sos1":
        prob.addSOS([x, y], [1, 2])
    elif construct == "sos2":
        prob.addSOS([x, y, z], [1, 2, 3], type=2)
    elif construct == "indicator":
        prob.addIndicator(b == 1, x + y <= 4)
    else:
        prob.addVariable(vartype=zelvo.partiallyinteger, threshold=2, ub=zelvo.infinity)
    prob.setObjective(x + y + z)
    with pytest.raises(zelvo.SolverError, match="requires finite bounds on column"):
        prob.optimize()


def test_lp_solve_keeps_indicators_and_drops_sets(prob):
    # The continuous relaxation of x <= 5 b (b relaxed) with max x - 2b: x = 5, b = 1 ...
    x = prob.addVariable(ub=10)
    b = prob.addVariable(vartype=zelvo.binary)
    prob.addIndicator(b == 0, x <= 0)
    prob.addSOS([x, b], [1, 2])
    prob.setObjective(x - 3 * b, sense=zelvo.maximize)
    prob.optimize()  # MIP: x = 10 needs b = 1 (indicator), which the SOS1 forbids... unless x = 0
    assert prob.attributes.objval == pytest.approx(0.0)
    prob.lpOptimize()  # relaxation: no SOS; big-M row x <= 10 b with b fractional
    assert prob.getSolution(x) == pytest.approx(10.0)
    assert prob.attributes.objval == pytest.approx(7.0)


# --------------------------------------------------------------------- refusals add nothing

def test_add_sos_returns_linked_sets(prob):
    x = prob.addVariables(3)
    s = prob.addSOS([x[0], x[1], 2], [1, 2, 3.5])
    t = prob.addSOS([], [], type=2, name="t")
    assert (s.index, t.index, t.name) == (0, 1, "t")
    assert prob.getSOS() == [s, t]
    assert counts(prob) == (3, 0, 2)


SOS_REFUSALS = [
    (lambda x, y: ((x[0], x[1]), [1, 2]), {}, "SOS indices must be a list of variables"),
    (lambda x, y: ([x[0], "a"], [1, 2]), {}, "SOS indices must be variables or integer indices"),
    (lambda x, y: ([x[0], x[1]], (1, 2)), {}, "SOS weights must be a list of numbers"),
    (lambda x, y: ([x[0], x[1]], [1, "w"]), {}, "SOS weights must be numbers"),
    (lambda x, y: ([x[0], x[1]], [1]), {}, "Number of SOS indices and weights do not match"),
    (lambda x, y: ([x[0], x[1]], [1, 2]), {"type": 3}, "SOS type must be 1 or 2"),
    (lambda x, y: ([x[0], x[1]], [1, 2]), {"name": 5}, "SOS name must be a string"),
    (lambda x, y: ([x[0], x[1]], [1, 2]), {"name": "a\0b"}, "NUL"),
    (lambda x, y: ([x[0], 2 ** 40], [1, 2]), {}, "Invalid variable index"),
    (lambda x, y: ([x[0], 99], [1, 2]), {}, None),  # the solver refuses column 99
    (lambda x, y: ([x[0], y], [1, 2]), {},
     "Variable in SOS is from a different problem"),
]


@pytest.mark.parametrize("make, kw, text", SOS_REFUSALS)
def test_add_sos_refusals_add_nothing(prob, make, kw, text):
    x = prob.addVariables(3)
    prob.addSOS([x[0]], [1])
    before = counts(prob)
    other = zelvo.problem()
    args = make(x, other.addVariable())
    with pytest.raises((zelvo.ModelError, zelvo.SolverError), match=text):
        prob.addSOS(*args, **kw)
    assert counts(prob) == before


def test_add_sos_refuses_a_deleted_variable(prob):
    x = prob.addVariables(3)
    prob.delVariable(x[1])
    with pytest.raises(zelvo.ModelError, match="Variable in SOS has been deleted"):
        prob.addSOS([x[0], x[1]], [1, 2])
    assert counts(prob) == (2, 0, 0)


def test_add_indicator_forms(prob):
    x, y = prob.addVariables(2, ub=10)
    b = prob.addVariable(vartype=zelvo.binary)
    c0 = prob.addConstraint(x + y <= 20)
    prob.addIndicator(b == 1, x + y <= 4)        # new row, sense 1
    prob.addIndicator(b, c0)                     # existing row, condition a variable
    prob.addIndicator((b == 0, x <= 1), (b == 1, y <= 2))
    assert counts(prob) == (3, 4, 0)
    prob.setObjective(x + y - 30 * b, sense=zelvo.maximize)
    prob.optimize()
    # b = 1: x + y <= 4, y <= 2 -> 4 - 30; b = 0: x <= 1, y <= 10 -> 11.
    assert prob.attributes.objval == pytest.approx(11.0)


IND_REFUSALS = [
    (lambda x, b, c, d: (2 * b == 1, x <= 1), "Invalid indicator expression"),
    (lambda x, b, c, d: (b <= 1, x <= 1), "Invalid indicator expression"),
    (lambda x, b, c, d: (b + x == 1, x <= 1), "Invalid indicator expression"),
    (lambda x, b, c, d: (x <= 1,), "Invalid indicator constraints: pass either two constraints"),
    (lambda x, b, c, d: (c, x <= 1), "Indicator condition has already been added as a constraint "
                                  "to the problem"),
    (lambda x, b, c, d: (b == 1, d), "Constraint has been deleted from the problem"),
    (lambda x, b, c, d: (d, x <= 1), "Constraint has been deleted from the problem"),
    # A failure at the second of three pairs undoes the first.
    (lambda x, b, c, d: ((b == 1, x <= 3), (2 * b == 1, x <= 2), (b == 0, x <= 1)),
     "Invalid indicator expression"),
    # ... also when the row the call added takes a second indicator first.
    (lambda x, b, c, d: (lambda e: ((b == 1, e), (b == 0, e), (b == 2, x <= 1)))(x <= 3),
     "Invalid indicator expression"),
    # ... and takes the indicator off a row that was there before the call.
    (lambda x, b, c, d: ((b == 1, c), (b == 1, x + 1 <= 2), (b == 2, x <= 1)),
     "Invalid indicator expression"),
]


@pytest.mark.parametrize("make, text", IND_REFUSALS)
def test_add_indicator_refusals_add_nothing(prob, make, text):
    x = prob.addVariable(ub=5)
    b = prob.addVariable(vartype=zelvo.binary)
    c, d = prob.addConstraint(x >= 2, x <= 4)
    prob.delConstraint(d)
    before = counts(prob)
    with pytest.raises(zelvo.ModelError, match=text):
        prob.addIndicator(*make(x, b, c, d))
    assert counts(prob) == before
    # No indicator stays behind: with b = 1 the row x >= 2 still binds the minimum.
    prob.setObjective(x - b)
    prob.optimize()
    assert prob.attributes.objval == pytest.approx(1.0)


# ----------------------------------------------------------------------------- deletions

N = 6


def deletion_model(p):
    """max sum x_i with x_i <= i + 1 (bounds) and rows c_i: x_i <= i + 0.5."""
    x = [p.addVariable(ub=i + 1, name=f"x{i}") for i in range(N)]
    c = [p.addConstraint(x[i] <= i + 0.5, name=f"c{i}") for i in range(N)]
    p.setObjective(zelvo.Sum(x), sense=zelvo.maximize)
    return x, c


DELETIONS = [  # (arguments given the objects, indices deleted)
    (lambda o: ((2,), {}), {2}),
    (lambda o: ((np.int64(4),), {}), {4}),
    (lambda o: ((o[5],), {}), {5}),
    (lambda o: ((o[4].name,), {}), {4}),
    (lambda o: (([o[4].name, o[0].name, 4],), {}), {0, 4}),
    (lambda o: (([o[5], 1, o[5], 1, 3],), {}), {1, 3, 5}),
    (lambda o: (((5, 1, 3),), {}), {1, 3, 5}),
    (lambda o: ((o[2:4],), {}), {2, 3}),
    (lambda o: ((iter([0, N - 1]),), {}), {0, N - 1}),
    (lambda o: ((), {"first": 1, "last": 3}), {1, 2, 3}),
    (lambda o: ((), {"first": 0, "last": N - 1}), set(range(N))),
    (lambda o: (([],), {}), set()),
]


def optimum(kept_vars, kept_rows):
    return sum(min(i + 1, i + 0.5) if i in kept_rows else i + 1 for i in kept_vars)


@pytest.mark.parametrize("kind", ["var", "con"])
@pytest.mark.parametrize("make, gone", DELETIONS)
def test_deletion_renumbers_and_resolves(prob, kind, make, gone):
    x, c = deletion_model(prob)
    objs = x if kind == "var" else c
    args, kw = make(objs)
    (prob.delVariable if kind == "var" else prob.delConstraint)(*args, **kw)
    kept = [i for i in range(N) if i not in gone]
    survivors = [objs[i] for i in kept]
    assert (prob.getVariable() if kind == "var" else prob.getConstraint()) == survivors
    assert [o.index for o in survivors] == list(range(len(kept)))
    assert [o.name for o in survivors] == [f"{'x' if kind == 'var' else 'c'}{i}" for i in kept]
    for i in gone:
        assert objs[i].index == -1
    counts(prob)
    prob.optimize()
    expected = optimum(kept, range(N)) if kind == "var" else optimum(range(N), kept)
    assert prob.attributes.objval == pytest.approx(expected)


DELETE_ERRORS = [
    ((), {}, zelvo.ModelError, "At least one parameter must be specified"),
    ((), {"first": 2}, zelvo.ModelError,
     "Parameters 'first' and 'last' must be both nonnegative when specified"),
    ((), {"first": 3, "last": 1}, zelvo.ModelError,
     "Parameter 'first' must be less than, or equal to, 'last'"),
    ((), {"first": 0, "last": N}, zelvo.ModelError,
     "Parameters 'first' or 'last' are out of range"),
    ((1,), {"first": 0, "last": 1}, zelvo.ModelError,
     "Parameters 'first' and 'last' cannot be specified if 'index' is also specified"),
    ((2 ** 40,), {}, zelvo.InterfaceError, "Index out of range: 1099511627776"),
    (([1, 2 ** 40],), {}, zelvo.InterfaceError, "Index out of range: 1099511627776"),
    ((), {"first": 2 ** 40, "last": 1}, OverflowError, "int"),
    ((N,), {}, zelvo.SolverError, "out of range"),  # the solver refuses: nothing changes
    (([0, N + 3],), {}, zelvo.SolverError, "out of range"),
    ((["nosuchname"],), {}, zelvo.InterfaceError, "Unknown"),
    (("nosuchname",), {}, zelvo.InterfaceError, "Unknown"),
    ((1.5,), {}, zelvo.InterfaceError, "Invalid sequence of objects"),
]


@pytest.mark.parametrize("method", ["delVariable", "delConstraint", "delSOS"])
@pytest.mark.parametrize("args, kw, exc, text", DELETE_ERRORS)
def test_deletion_errors_change_nothing(prob, method, args, kw, exc, text):
    x, c = deletion_model(prob)
    s = [prob.addSOS([x[i]], [1]) for i in range(N)]
    before = counts(prob)
    with pytest.raises(exc, match=text):
        getattr(prob, method)(*args, **kw)
    assert counts(prob) == before
    assert [o.index for o in x + c + s] == list(range(N)) * 3


@pytest.mark.parametrize("method, pick, text", [
    ("delVariable", lambda x, c, s: x, "Variable has been deleted from the problem"),
    ("delConstraint", lambda x, c, s: c, "Constraint has been deleted from the problem"),
    ("delSOS", lambda x, c, s: s, "SOS has been deleted from the problem"),
])
def test_deleted_objects_raise_and_delete_nothing(prob, method, pick, text):
    x, c = deletion_model(prob)
    s = [prob.addSOS([x[i]], [1]) for i in range(N)]
    objs = pick(x, c, s)
    getattr(prob, method)(objs[1])
    before = counts(prob)
    for arg in (objs[1], [objs[0], objs[1]]):
        with pytest.raises((zelvo.ModelError, zelvo.InterfaceError), match=text):
            getattr(prob, method)(arg)
    assert counts(prob) == before
    assert objs[0].index == 0 and objs[2].index == 1


# Deleted objects stay deleted: every use names them so, and a solve of the reduced model
# goes on around them.
DELETED_USES = [
    (lambda p, x, c, s: x.lb, zelvo.ModelError, "Variable has been deleted from the problem"),
    (lambda p, x, c, s: setattr(x, "ub", 3), zelvo.ModelError,
     "Variable has been deleted from the problem"),
    (lambda p, x, c, s: x * 2, zelvo.ModelError, "Deleted variable in expression"),
    (lambda p, x, c, s: p.getSolution(x), zelvo.ModelError,
     "Variable has been deleted from the problem"),
    (lambda p, x, c, s: p.getLB(x), zelvo.InterfaceError,
     "Error in argument 'first': Variable has been deleted from the problem"),
    (lambda p, x, c, s: p.chgCoef(0, x, 1.0), zelvo.InterfaceError,
     "Error in argument 'col': Variable has been deleted from the problem"),
    (lambda p, x, c, s: p.addSOS([x], [1]), zelvo.ModelError,
     "Variable in SOS has been deleted from the problem"),
    (lambda p, x, c, s: c.rhs, zelvo.ModelError, "Constraint has been deleted from the problem"),
    (lambda p, x, c, s: p.getSlacks(c), zelvo.ModelError,
     "Constraint has been deleted from the problem"),
    (lambda p, x, c, s: p.getRHS(c), zelvo.InterfaceError,
     "Error in argument 'first': Constraint has been deleted from the problem"),
    (lambda p, x, c, s: p.addConstraint(c), zelvo.ModelError,
     "Constraint has been deleted from the problem"),
    (lambda p, x, c, s: p.delSOS(s), zelvo.ModelError, "SOS has been deleted from the problem"),
]


@pytest.mark.parametrize("use, exc, text", DELETED_USES)
def test_deleted_objects_refuse_every_use(prob, use, exc, text):
    x, c = deletion_model(prob)
    s = prob.addSOS([x[0], x[3]], [1, 2])
    prob.delVariable(x[1])
    prob.delConstraint(c[2])
    prob.delSOS(s)
    prob.optimize()
    assert (str(x[1]), str(c[2]), str(s)) == ("(deleted variable)", "(deleted constraint)",
                                              "(deleted SOS)")
    with pytest.raises(exc, match=f"^{re.escape(text)}$"):
        use(prob, x[1], c[2], s)
    assert counts(prob) == (N - 1, N - 1, 0)
    kept = [i for i in range(N) if i != 1]
    assert prob.attributes.objval == pytest.approx(
        sum(i + 0.5 if i != 2 else i + 1 for i in kept))


def test_objects_of_another_problem_are_refused(prob):
    other = zelvo.problem()
    y = other.addVariable()
    prob.addVariables(2)
    with pytest.raises(zelvo.ModelError, match="from a different problem"):
        prob.delVariable(y)
    assert counts(prob) == (2, 0, 0) and y.index == 0


def test_deleting_sets_changes_the_optimum(prob):
    x = prob.addVariables(3, ub=1)
    s1 = prob.addSOS([x[0], x[1]], [1, 2])
    s2 = prob.addSOS([x[1], x[2]], [1, 2])
    s3 = prob.addSOS([x[0], x[2]], [1, 2])
    prob.setObjective(zelvo.Sum(x), sense=zelvo.maximize)
    prob.optimize()
    assert prob.attributes.objval == pytest.approx(1.0)
    prob.delSOS([s2, s2])
    assert (s1.index, s2.index, s3.index) == (0, -1, 1) and prob.getSOS() == [s1, s3]
    prob.optimize()  # x1 and x2 together now: 2
    assert prob.attributes.objval == pytest.approx(2.0)
    prob.delSOS(first=0, last=1)
    prob.optimize()
    assert prob.attributes.objval == pytest.approx(3.0) and counts(prob) == (3, 0, 0)


def test_deleting_a_set_member_keeps_the_set(prob):
    x = prob.addVariables(3, ub=1)
    s = prob.addSOS(list(x), [1, 2, 3])
    prob.delVariable(x[1])
    prob.setObjective(x[0] + x[2], sense=zelvo.maximize)
    prob.optimize()
    assert s.index == 0 and prob.attributes.objval == pytest.approx(1.0)


def test_deleting_an_indicator_row_and_column(prob):
    x = prob.addVariable(ub=10)
    b = prob.addVariable(vartype=zelvo.binary)
    c = prob.addConstraint(x <= 3)
    prob.addIndicator(b == 1, c)
    prob.setObjective(x + b, sense=zelvo.maximize)
    prob.optimize()
    assert prob.attributes.objval == pytest.approx(10.0)  # b = 0, x = 10
    prob.delVariable(b)  # the row stays, as a plain row
    prob.optimize()
    assert prob.attributes.objval == pytest.approx(3.0) and c.index == 0


@pytest.mark.parametrize("shape", [(3,), (2, 3), (2, 1, 2)])
def test_variable_arrays_hold_new_columns_that_start_from_the_defaults(prob, shape):
    x0 = prob.addVariables(4, lb=-1, ub=2)
    prob.setObjective(zelvo.Sum(x0), sense=zelvo.minimize)
    prob.delVariable(list(x0[1:]))  # their bounds and costs stay behind the end of the columns
    x = prob.addVariables(*shape, ub=5, name="")
    last = sys.getrefcount(x.flat[-1])
    assert last == 3  # the problem's list, the array, the argument
    assert type(x) is zelvo.ndarray and x.shape == shape and x.dtype == object
    flat = list(x.flat)
    assert prob.getVariable() == [x0[0]] + flat
    assert [v.index for v in flat] == list(range(1, 1 + x.size))
    k = x.size
    assert prob.getLB() == [-1.0] + [0.0] * k and prob.getUB() == [2.0] + [5.0] * k
    assert prob.getObj() == [1.0] + [0.0] * k
    prob.optimize()
    assert prob.attributes.objval == pytest.approx(-1.0)


WIDE = 2 * 16384 + 3  # several of the slices that bounds and types are set by


@pytest.mark.parametrize("kw, lb, ub, ctype", [
    (dict(lb=-1, ub=3), -1.0, 3.0, "C"),
    (dict(vartype=zelvo.binary, lb=1), 1.0, 1.0, "B"),
    (dict(vartype=zelvo.integer, lb=-2, ub=1e30), -2.0, 1e20, "I"),
    (dict(vartype=zelvo.semicontinuous, threshold=3, ub=10), 0.0, 10.0, "S"),
])
def test_wide_variable_families_get_their_bounds_and_type_everywhere(prob, kw, lb, ub, ctype):
    prob.addVariable(lb=5, ub=6)
    prob.addVariables(WIDE, **kw)
    n = WIDE + 1
    assert prob.getLB(1, n - 1) == [lb] * WIDE and prob.getUB(1, n - 1) == [ub] * WIDE
    assert prob.getColType(0, n - 1) == ["C"] + [ctype] * WIDE
    assert prob.getLB(0, 0) == [5.0] and prob.getUB(0, 0) == [6.0]


@pytest.mark.parametrize("kw, text", [
    (dict(lb=math.nan), "Argument 'lb' is NaN"),
    (dict(vartype=zelvo.binary, lb=1, ub=math.nan), "Argument 'ub' is NaN"),
    (dict(vartype=zelvo.semicontinuous, threshold=math.nan), "Argument 'threshold' is NaN"),
])
def test_wide_variable_families_refused_for_a_nan_add_nothing(prob, kw, text):
    x = prob.addVariable()
    with pytest.raises(zelvo.ModelError, match=re.escape(text)):
        prob.addVariables(WIDE, **kw)
    assert prob.attributes.cols == 1 and prob.getVariable() == [x]


def test_variable_arrays_beyond_numpys_dimensions_are_refused_by_numpy(prob):
    x = prob.addVariable()
    assert prob.addVariables(*[1] * 64, name="").ndim == 64
    with pytest.raises(ValueError, match="maximum supported dimension.* found 65"):
        prob.addVariables(*[1] * 65, name="")
    assert prob.attributes.cols == 2 and prob.getVariable()[0] is x


# A step: add n objects of a kind, or delete a selection (positions taken modulo the list's
# length, duplicates and all) by index, object or name.
steps = st.lists(st.tuples(st.sampled_from(["add", "del"]), st.sampled_from([0, 1, 2]),
                           st.lists(st.integers(0, 50), max_size=6),
                           st.sampled_from(["index", "object", "name"])), max_size=12)


@settings(max_examples=60, deadline=None)
@given(steps=steps)
def test_lists_mirror_the_solver_through_any_adds_and_deletes(steps):
    p = zelvo.problem()
    p.setOutputEnabled(False)
    x0 = p.addVariable(name="v0")
    mirror = [["v0"], [], []]  # the names the solver must hold, per kind, in index order
    objects = [[x0], [], []]
    serial = 1
    for op, kind, picks, form in steps:
        if op == "add":
            for _ in range(len(picks) or 1):
                name = f"{'vcs'[kind]}{serial}"
                serial += 1
                if kind == 0:
                    o = p.addVariable(name=name)
                elif kind == 1:
                    o = p.addConstraint(x0 <= serial, name=name)
                else:
                    o = p.addSOS([x0], [1], name=name)
                objects[kind].append(o)
                mirror[kind].append(name)
            continue
        if not objects[kind]:
            continue
        chosen = [k % len(objects[kind]) for k in picks]
        arg = {"index": chosen, "object": [objects[kind][k] for k in chosen],
               "name": [mirror[kind][k] for k in chosen]}[form]
        if kind == 0 and 0 in chosen:
            continue  # x0 is in every constraint and set
        [p.delVariable, p.delConstraint, p.delSOS][kind](arg)
        gone = set(chosen)
        for k in sorted(gone, reverse=True):
            assert objects[kind][k].index == -1
            del objects[kind][k], mirror[kind][k]
    counts(p)
    for kind, getter in enumerate([p.getVariable, p.getConstraint, p.getSOS]):
        assert getter() == objects[kind]
        assert [o.index for o in objects[kind]] == list(range(len(objects[kind])))
        assert [o.name for o in objects[kind]] == mirror[kind]


# --------------------------------------------------------------------------- copy and files

def sos_model(p):
    x = p.addVariables(4, ub=5, vartype=zelvo.integer, name="x")
    b = p.addVariable(vartype=zelvo.binary, name="b")
    p.addConstraint(zelvo.Sum(x) <= 9, name="cap")
    p.addSOS([x[0], x[1], x[2]], [1, 2, 3], name="one")
    p.addSOS([x[1], x[2], x[3]], [1, 2, 3], type=2, name="two")
    p.addIndicator(b == 0, x[3] <= 1)
    p.setObjective(3 * x[0] + 2 * x[1] + 4 * x[2] + 5 * x[3] - 4 * b, sense=zelvo.maximize)
    return x, b


SOS_MODEL_OPT = 37.0  # x2 = 4, x3 = 5, b = 1


def test_copy_is_independent(prob):
    x, b = sos_model(prob)
    prob.controls.feastol = 1e-7
    prob.setOutputEnabled(True)
    q = prob.copy()
    assert q.getOutputEnabled() and q.controls.feastol == 1e-7
    qx = q.getVariable()
    assert len(qx) == len(prob.getVariable()) and not set(map(id, qx)) & set(map(id, x))
    assert [v.name for v in qx] == [v.name for v in list(x) + [b]]
    assert counts(q) == counts(prob)
    q.setOutputEnabled(False)
    prob.setOutputEnabled(False)
    qx[3].ub = 0
    q.delSOS(0)
    q.addVariable(name="extra")
    assert x[3].ub == 5 and counts(prob) == (5, 2, 2) and counts(q) == (6, 2, 1)
    # Controls, names and coefficients of the copy are its own.
    q.controls.feastol = 1e-5
    q.addNames(1, ["cap2"], 0, 0)
    q.chgCoef(0, 0, 7.0)
    assert prob.controls.feastol == 1e-7 and prob.getConstraint(0).name == "cap"
    assert prob.getCoef(0, 0) == 1.0 and q.getCoef(0, 0) == 7.0
    q.chgCoef(0, 0, 1.0)
    prob.optimize()
    assert prob.attributes.objval == pytest.approx(SOS_MODEL_OPT)
    q.optimize()  # x3 = 0; without the SOS1: x2 = 5, x0 = 4 -> 32
    assert q.attributes.objval == pytest.approx(32.0)
    prob.delVariable(x[0])
    assert qx[0].index == 0 and qx[0].name == "x(0)"


@pytest.mark.parametrize("ext, flags", [("lp", "l"), ("mps", "")])
def test_write_read_round_trip_keeps_the_optimum(prob, tmp_path, ext, flags):
    x, b = sos_model(prob)
    path = str(tmp_path / f"model.{ext}")
    with pytest.warns(zelvo.DeprecationWarning, match="use problem.writeProb instead"):
        prob.write(path, flags)
    q = zelvo.problem()
    q.setOutputEnabled(False)
    old = q.addVariable()
    with pytest.warns(zelvo.DeprecationWarning, match="use problem.readProb instead"):
        q.read(path)
    assert old.index == -1
    assert [v.index for v in q.getVariable()] == list(range(5))
    assert counts(q) == counts(prob)
    q.optimize()
    prob.optimize()
    assert q.attributes.objval == pytest.approx(SOS_MODEL_OPT)
    assert prob.attributes.objval == pytest.approx(SOS_MODEL_OPT)


def test_failed_read_keeps_the_old_model(prob, tmp_path):
    x, b = sos_model(prob)
    before = counts(prob)
    with pytest.warns(zelvo.DeprecationWarning):
        with pytest.raises(zelvo.SolverError):
            prob.read(str(tmp_path / "missing.mps"))
        with pytest.raises(zelvo.ModelError, match="The unlinked argument must be a Boolean value"):
            prob.read(str(tmp_path / "missing.mps"), unlinked=1)
    assert counts(prob) == before and x[2].index == 2
    prob.optimize()
    assert prob.attributes.objval == pytest.approx(SOS_MODEL_OPT)


def test_reading_an_empty_model_leaves_empty_lists(prob, tmp_path):
    path = str(tmp_path / "empty.mps")
    with pytest.warns(zelvo.DeprecationWarning):
        zelvo.problem().write(path)
        x = prob.addVariable()
        prob.read(path)
    assert counts(prob) == (0, 0, 0) and x.index == -1


# Published optima (netlib LP, MIPLIB 3) with their relative tolerances.
INSTANCES = [("afiro", -464.75314286, 1e-6), ("adlittle", 225494.96316, 1e-6),
             ("e226", -11.638929066, 1e-6), ("stair", -251.26695119, 1e-6),
             ("p0548", 8691, 1e-4), ("lseu", 1120, 1e-4)]


@pytest.mark.parametrize("name, optimum, rel", INSTANCES)
def test_published_instances_read_and_solve_to_their_optimum(prob, name, optimum, rel):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", zelvo.DeprecationWarning)
        prob.read(instance_path(name))
    cols, rows, _ = counts(prob)
    assert cols > 0 and rows > 0
    prob.optimize()
    assert prob.attributes.objval == pytest.approx(optimum, rel=rel)
