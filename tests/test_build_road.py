"""Building large models element by element: sums over arrays of variables, bulk variable
creation, rows and objectives from such sums, and the optimum they give."""
import numpy as np
import pytest

import zelvo


@pytest.fixture
def prob():
    p = zelvo.problem()
    p.setOutputEnabled(False)
    return p


def linear(e):
    vs, cs = e.extractLinear()
    return list(zip(vs, cs))


def collections(x):
    flip = np.fliplr(x)
    return {
        "flat iterator": x.flat,
        "2-D array": x,
        "strided column": x[:, 3],
        "anti-diagonal": flip.diagonal(1),
        "list": list(x.flat),
        "tuple of terms": tuple(2.5 * v for v in x.flat),
        "reversed": list(x.flat)[::-1],
        "repeated variable": list(x.flat) + [x[0, 0]],
        "with a number": list(x.flat) + [4],
        "with None": [None] + list(x.flat),
        "zero term": [0 * x[0, 0]] + list(x.flat)[1:],
    }


@pytest.mark.parametrize("kind", list(collections(np.zeros((20, 20)))))
def test_sum_matches_term_by_term_fold(prob, kind):
    x = prob.addVariables(20, 20, name="")
    coll = collections(x)[kind]
    items = list(coll.flat) if isinstance(coll, np.ndarray) else list(coll)
    if kind == "flat iterator":
        coll = x.flat
    # A generator has no known length: it always takes the term-by-term fold.
    expected = zelvo.Sum(item for item in items)
    got = zelvo.Sum(coll)
    assert linear(got) == linear(expected)
    assert str(got) == str(expected)
    if kind == "flat iterator":
        assert list(coll) == []  # read to its end, as the fold leaves it


def test_sum_of_many_variables_behaves_as_an_expression(prob):
    x = prob.addVariables(40, name="")
    s = zelvo.Sum(x)
    copy = 1 * s
    s += x[0]
    s -= x[39]
    vs, cs = s.extractLinear()
    assert len(vs) == 39 and cs[0] == 2.0 and vs[-1].index == 38
    assert linear(copy) == [(v, 1.0) for v in x]  # the copy kept its terms
    assert linear(zelvo.Sum(x) - zelvo.Sum(x)) == []


ARITHMETIC_OF_LONG_SUMS = {
    "scaled": lambda S, x, y: 2 * S(x.flat),
    "scaled then added": lambda S, x, y: 2 * S(x.flat) + S(y.flat),
    "overlapping": lambda S, x, y: S(x.flat) + 3 * S(x[:5].flat),
    "cancelling": lambda S, x, y: S(x.flat) - S(x.flat) + S(y.flat),
    "all cancelling": lambda S, x, y: S(x.flat) - S(x.flat),
    "interleaved": lambda S, x, y: S(x[:, ::2].flat) + S(x[:, 1::2].flat),
    "reversed operand": lambda S, x, y: S(x.flat) + S(list(y.flat)[::-1]),
    "same object twice": lambda S, x, y: (lambda s: s + s)(S(x.flat)),
    "underflow to zero": lambda S, x, y: 1e-300 * (1e-300 * S(x.flat)) + S(y.flat),
    "product row out of order": lambda S, x, y: S(x.flat) + zelvo.Dot(
        np.arange(1.0, 201.0).reshape(1, 200), np.array(list(x.flat)[::-1]))[0],
}


@pytest.mark.parametrize("case", list(ARITHMETIC_OF_LONG_SUMS))
def test_arithmetic_of_long_sums_matches_the_fold(prob, case):
    # Long sums over arrays are scaled and added as arrays; the result must be the one the
    # term-by-term road gives, whatever the overlap of the operands.
    x = prob.addVariables(10, 20, name="")
    y = prob.addVariables(10, 20, name="")
    build = ARITHMETIC_OF_LONG_SUMS[case]
    got = build(zelvo.Sum, x, y)
    expected = build(lambda c: zelvo.Sum(v for v in list(c)), x, y)
    assert dict(linear(got)) == dict(linear(expected))
    assert all(c != 0 for _, c in linear(got))
    prob.setObjective(got if not isinstance(got, float) else 0.0)
    prob.setObjective(expected if not isinstance(expected, float) else 0.0)


def test_objective_from_scaled_long_sums_solves(prob):
    x = prob.addVariables(30, 30, name="", lb=1.0, ub=2.0)
    y = prob.addVariables(30, 30, name="", lb=-1.0, ub=3.0)
    prob.setObjective(2 * zelvo.Sum(x.flat) + zelvo.Sum(y.flat) - 0.5 * zelvo.Sum(x[0].flat),
                      sense=zelvo.minimize)
    prob.optimize()
    assert prob.attributes.objval == pytest.approx(2 * 900 - 900 - 0.5 * 30)


def test_sum_refuses_mixed_and_deleted_variables(prob):
    x = prob.addVariables(30, name="")
    other = zelvo.problem()
    y = other.addVariables(30, name="")
    with pytest.raises(zelvo.ModelError, match="different problems"):
        zelvo.Sum(list(x) + list(y))
    prob.delVariable(x[5])
    with pytest.raises(zelvo.ModelError, match="Deleted variable"):
        zelvo.Sum(x)


def test_refused_objective_keeps_the_old_one(prob):
    x = prob.addVariables(30, name="")
    prob.setObjective(zelvo.Sum(x))
    other = zelvo.problem()
    y = other.addVariables(30, name="")
    with pytest.raises(zelvo.ModelError):
        prob.setObjective(zelvo.Sum(y), sense=zelvo.maximize)
    assert prob.getObj() == [1.0] * 30
    assert prob.attributes.objsense == zelvo.minimize


def test_refused_batch_of_summed_rows_leaves_nothing(prob):
    x = prob.addVariables(20, 20, name="")
    prob.addConstraint(zelvo.Sum(x[0, :]) <= 1)
    other = zelvo.problem()
    y = other.addVariables(20, name="")
    rows = [zelvo.Sum(x[i, :]) <= 1 for i in range(1, 10)] + [zelvo.Sum(y) <= 1]
    with pytest.raises(zelvo.ModelError):
        prob.addConstraint(rows)
    assert prob.attributes.rows == 1
    assert len(prob.getConstraint()) == 1


def test_rows_of_every_kind_in_one_call(prob):
    x = prob.addVariables(20, 20, name="")
    v = list(x.flat)
    rows = [v[3] + v[1] <= 1,                      # two terms, given out of order
            v[0] * v[0] + v[5] <= 4,               # quadratic part
            zelvo.Sum(x[2, :]) == 1,               # packed row
            zelvo.Sum(x[:, 4]) == 1,               # packed, strided
            zelvo.Sum(3 * v[k] for k in range(30, 0, -3)) >= 2,
            v[7] - v[6] >= 0,
            # short rows, in and out of column order, around the length where the ordering
            # changes method
            2 * (v[21] - v[1]) == v[0] - 2 * v[1] + v[2] + v[20] - 2 * v[21] + v[22],
            v[0] + v[2] + v[9] >= 0,
            zelvo.Sum((k + 1) * v[k] for k in range(15, -1, -1)) >= 0,
            zelvo.Sum((k + 1) * v[k] for k in range(16, -1, -1)) >= 0,
            zelvo.Sum((k + 1) * v[k] for k in [4, 0, 15, 7, 1, 9, 3, 12, 2, 14, 5, 8]) >= 0]
    prob.addConstraint(rows)
    start, colind, coef = prob.getRows()
    # Each row is kept in column order.
    got = [list(zip(colind[start[r]:start[r + 1]], coef[start[r]:start[r + 1]]))
           for r in range(len(rows))]
    assert got == [[(1, 1.0), (3, 1.0)], [(5, 1.0)],
                   [(40 + j, 1.0) for j in range(20)], [(20 * i + 4, 1.0) for i in range(20)],
                   [(k, 3.0) for k in range(3, 31, 3)], [(6, -1.0), (7, 1.0)],
                   [(0, -1.0), (2, -1.0), (20, -1.0), (21, 4.0), (22, -1.0)],
                   [(0, 1.0), (2, 1.0), (9, 1.0)],
                   [(k, k + 1.0) for k in range(16)], [(k, k + 1.0) for k in range(17)],
                   [(k, k + 1.0) for k in sorted([4, 0, 15, 7, 1, 9, 3, 12, 2, 14, 5, 8])]]
    assert prob.getQRows() == [1]
    assert prob.getRHS() == [1.0, 4.0, 1.0, 1.0, 2.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0]


@pytest.mark.parametrize("name", [None, "c"])
def test_long_refused_call_takes_back_every_row(prob, name):
    # Long enough that many rows reach the library before the bad item is met.
    n = 50_000
    x = prob.addVariables(n, name="")
    prob.addConstraint(x[0] >= 1, name="first")
    rows = [x[i] + x[i - 1] >= i for i in range(1, n)] + [5]
    with pytest.raises(zelvo.ModelError, match="Invalid constraint"):
        prob.addConstraint(rows, **({"name": name} if name else {}))
    assert prob.attributes.rows == 1
    assert [c.name for c in prob.getConstraint()] == ["first"]
    prob.addConstraint(rows[:-1])  # the objects can still be added
    assert prob.attributes.rows == n
    assert rows[-2].index == n - 1
    assert prob.getRHS(n - 1, n - 1) == [n - 1.0]


@pytest.mark.parametrize("vartype, lb, ub, bounds", [
    (zelvo.continuous, -zelvo.infinity, zelvo.infinity, (-zelvo.infinity, zelvo.infinity)),
    (zelvo.continuous, 2.0, 5.0, (2.0, 5.0)),
    (zelvo.binary, 0.0, 1.0, (0.0, 1.0)),
    (zelvo.integer, -3.0, 3.0, (-3.0, 3.0)),
    (zelvo.semicontinuous, 0.0, 8.0, (0.0, 8.0)),
])
def test_addvariables_in_bulk_sets_every_column(prob, vartype, lb, ub, bounds):
    first = prob.addVariable()
    x = prob.addVariables(7, 9, name="", vartype=vartype, lb=lb, ub=ub, threshold=2.0)
    assert prob.attributes.cols == 64
    assert [v.index for v in x.flat] == list(range(1, 64))
    assert prob.getVariable() == [first] + list(x.flat)
    assert set(prob.getLB(1, 63)) == {bounds[0]} and set(prob.getUB(1, 63)) == {bounds[1]}
    assert prob.getColType() == ["C"] + ["CBISRP"[vartype]] * 63


def test_dense_lp_optimum(prob):
    n = 12
    x = prob.addVariables(n, n, name="", lb=-zelvo.infinity)
    y = prob.addVariables(n, n, name="", lb=-zelvo.infinity)
    prob.addConstraint(x[i, j] - y[i, j] >= i for i in range(n) for j in range(n))
    prob.addConstraint(x[i, j] + y[i, j] >= 0 for i in range(n) for j in range(n))
    prob.setObjective(2 * zelvo.Sum(x.flat) + zelvo.Sum(y.flat), sense=zelvo.minimize)
    prob.optimize()
    # Each pair is best at x = i/2, y = -i/2: 2x + y = i/2 per cell.
    assert prob.attributes.objval == pytest.approx(n * sum(i / 2 for i in range(n)))


def test_nqueens_optimum(prob):
    n = 16
    x = prob.addVariables(n, n, vartype=zelvo.binary, name="")
    flip = np.fliplr(x)
    prob.addConstraint(zelvo.Sum(x[i, :]) == 1 for i in range(n))
    prob.addConstraint(zelvo.Sum(x[:, j]) == 1 for j in range(n))
    prob.addConstraint(zelvo.Sum(x.diagonal(k)) <= 1 for k in range(1 - n, n))
    prob.addConstraint(zelvo.Sum(flip.diagonal(k)) <= 1 for k in range(1 - n, n))
    prob.setObjective(zelvo.Sum(x.flat), sense=zelvo.maximize)
    prob.optimize()
    assert prob.attributes.objval == pytest.approx(n)
    sol = np.array(prob.getSolution(x)).round()
    assert (sol.sum(axis=0) == 1).all() and (sol.sum(axis=1) == 1).all()
    assert all(np.diagonal(sol, k).sum() <= 1 for k in range(1 - n, n))
    assert all(np.diagonal(np.fliplr(sol), k).sum() <= 1 for k in range(1 - n, n))


@pytest.mark.parametrize("depth, through_generator, accepted", [
    (31, False, True), (32, False, False), (30, True, True), (31, True, False)])
def test_constraint_nested_at_the_walk_limit(prob, depth, through_generator, accepted):
    x = prob.addVariables(2, name="")
    item = x[0] + x[1] >= 1
    for _ in range(depth):
        item = [item]
    arg = (o for o in [item]) if through_generator else item
    if accepted:
        prob.addConstraint(arg)
        assert prob.attributes.rows == 1
    else:
        with pytest.raises(zelvo.ModelError, match="Maximum recursion"):
            prob.addConstraint(arg)
        assert prob.attributes.rows == 0 and prob.getConstraint() == []


def test_rows_handed_over_by_generators_point_at_their_rows(prob):
    x = prob.addVariables(10, name="")
    kept = x[0] >= 1
    prob.addConstraint(kept)
    prob.addConstraint(x[i] + x[i + 1] >= i for i in range(5))
    prob.addConstraint((x[i] - x[i + 1] <= i for i in range(5)), x[9] == 2)
    cons = prob.getConstraint()
    assert [c.index for c in cons] == list(range(12))
    assert cons[0] is kept
    assert prob.getRHS() == [1.0] + [float(i) for i in range(5)] * 2 + [2.0]
    assert [c.rhs for c in cons] == prob.getRHS()
    prob.delConstraint(cons[3])
    assert [c.index for c in prob.getConstraint()] == list(range(11))


@pytest.mark.parametrize("repeat", [False, True])
def test_generator_mixing_handed_over_and_kept_rows(prob, repeat):
    # Rows the generator hands over are linked as the call goes; rows the program keeps are
    # linked when it ends. A kept row met twice refuses the call, and every kept row can then
    # still be added.
    x = prob.addVariables(10, name="")
    kept = [x[i] - x[i + 1] <= i for i in range(3)]

    def rows():
        for i in range(3):
            yield x[i] + x[i + 1] >= i
            yield kept[i]
        yield x[9] == 2
        if repeat:
            yield kept[1]

    if repeat:
        with pytest.raises(zelvo.ModelError, match="already added to this problem"):
            prob.addConstraint(rows())
        assert prob.attributes.rows == 0 and prob.getConstraint() == []
        prob.addConstraint(kept)
        assert [c.index for c in kept] == [0, 1, 2]
        assert prob.getRHS() == [0.0, 1.0, 2.0]
    else:
        prob.addConstraint(rows())
        cons = prob.getConstraint()
        assert [c.index for c in cons] == list(range(7))
        assert all(a is b for a, b in zip(kept, cons[1::2]))
        assert prob.getRHS() == [0.0, 0.0, 1.0, 1.0, 2.0, 2.0, 2.0]
        assert [c.rhs for c in cons] == prob.getRHS()
        with pytest.raises(zelvo.ModelError, match="already added to this problem"):
            prob.addConstraint(kept[0])
