"""Sums and products of many terms written as NumPy and Python users write them: the built-in
sum(), reductions of arrays (the package's own and plain object arrays) and the products of
arrays give what zelvo.Sum and zelvo.Dot give, and no operand a caller holds ever changes."""
import functools
import itertools
import operator
import random
import sys

import numpy as np
import pytest

import zelvo


def snapshot(obj):
    """What an object is, down to its terms: its kind, its text and its coefficients."""
    kind = type(obj).__name__
    if isinstance(obj, zelvo.expression):
        return kind, str(obj), obj.extractLinear(), obj.extractQuadratic()
    return kind, str(obj)


def fold(items):
    """The plain left fold a + b + c ..., as NumPy reduces an object array."""
    return functools.reduce(operator.add, items)


def same_value(a, b):
    """Equal as expressions: the same text and, for expressions, the same coefficients."""
    if isinstance(a, zelvo.expression) and isinstance(b, zelvo.expression):
        return snapshot(a)[1:] == snapshot(b)[1:]
    return str(a) == str(b)


@pytest.fixture
def model():
    p = zelvo.problem()
    return p, p.addVariables(40)


def term_lists(x, rng):
    """Lists of terms of every kind, with repeated variables, zero coefficients, numbers, and
    variables out of order."""
    idx = rng.integers(0, len(x), size=60)
    coef = rng.integers(-3, 4, size=60).astype(float)
    return {
        "variables": list(x),
        "variables with repeats": [x[i] for i in idx],
        "reversed variables": list(x)[::-1],
        "terms": [c * x[i] for c, i in zip(coef, idx)],
        "terms in order": [(k % 3 + 1) * v for k, v in enumerate(x)],
        "numbers and terms": [1.5, x[0], 2, 3 * x[1], 0.0, x[2]],
        "linear expressions": [c * x[i] + x[(i + 7) % len(x)] - 1 for c, i in zip(coef, idx)],
        "quadratic": [c * x[i] * x[(i + 1) % len(x)] + x[i] for c, i in zip(coef, idx)],
        "nonlinear": [zelvo.sin(x[i]) if k % 4 == 0 else c * x[i]
                      for k, (c, i) in enumerate(zip(coef, idx))],
        "cancelling": [x[0], 2 * x[1], -1 * x[0], -2 * x[1]],
    }


KINDS = ["variables", "variables with repeats", "reversed variables", "terms", "terms in order",
         "numbers and terms", "linear expressions", "quadratic", "nonlinear", "cancelling"]


@pytest.mark.parametrize("kind", KINDS)
def test_every_way_of_summing_gives_the_fold_and_sum(model, kind):
    _, x = model
    items = term_lists(x, np.random.default_rng(7))[kind]
    want = fold(items)
    plain = np.array(items + [None], dtype=object)[:-1]  # a plain object array of the items
    ours = zelvo.ndarray(plain.shape, dtype=object)
    ours[...] = plain
    got = {
        "sum(list)": sum(items),
        "sum(generator)": sum(t for t in items),
        "numpy.sum(plain)": np.sum(plain),
        "plain.sum()": plain.sum(),
        "numpy.add.reduce(plain)": np.add.reduce(plain),
        "ours.sum()": ours.sum(),
        "numpy.sum(ours)": np.sum(ours),
        "numpy.add.reduce(ours)": np.add.reduce(ours),
    }
    for way, result in got.items():
        assert snapshot(result) == snapshot(want), way
    # zelvo.Sum makes an expression of every sum; its terms are the fold's.
    assert same_value(zelvo.Sum(items), want) or isinstance(want, (int, float))


@pytest.mark.parametrize("axis", [None, 0, 1, -1, (0, 1), (1, 0)])
@pytest.mark.parametrize("keepdims", [False, True])
def test_reductions_of_arrays_along_axes(model, axis, keepdims):
    _, x = model
    X = x[:24].reshape(4, 6)
    C = np.random.default_rng(3).integers(-2, 3, size=(4, 6)).astype(float)
    for arr in (X, C * X, X * X[::-1] + 1):
        got = arr.sum(axis=axis, keepdims=keepdims)
        want = np.add.reduce(arr.view(np.ndarray), axis=axis, keepdims=keepdims)
        if isinstance(want, np.ndarray):
            assert isinstance(got, zelvo.ndarray) and got.shape == want.shape
            assert [snapshot(g) for g in got.flat] == [snapshot(w) for w in want.flat]
            if axis in (0, 1) and not keepdims:
                rows = np.moveaxis(arr, axis, -1)
                assert all(same_value(g, zelvo.Sum(list(r))) for g, r in zip(got, rows))
        else:
            assert snapshot(got) == snapshot(want)
        again = np.add.reduce(arr, axis=axis, keepdims=keepdims)
        assert [snapshot(g) for g in np.ravel(again)] == [snapshot(g) for g in np.ravel(got)]


def test_reductions_that_stay_numpys(model):
    _, x = model
    # Empty and one-term reductions, initial values, out= and where= are NumPy's own.
    assert zelvo.ndarray((0,), dtype=object).sum() == 0
    assert x[:1].sum() is x[0]
    assert str(x[:3].sum(initial=5)) == str(5 + x[0] + x[1] + x[2])
    out = np.empty((), dtype=object)
    np.add.reduce(x[:3], out=out)
    assert str(out[()]) == str(x[0] + x[1] + x[2])
    assert str(x[:3].sum(where=np.array([True, False, True]), initial=0)) == str(0 + x[0] + x[2])
    z0 = zelvo.ndarray((), dtype=object)
    z0[()] = x[0]
    assert z0.sum() is x[0] and np.add.reduce(z0) is x[0]
    X = x[:6].reshape(2, 3)
    for bad in (2, (0, 0)):
        with pytest.raises(ValueError) as ours:
            X.sum(axis=bad)
        with pytest.raises(ValueError) as plain:
            X.view(np.ndarray).sum(axis=bad)
        assert str(ours.value) == str(plain.value)
    # A cumulative sum keeps every partial sum.
    for arr in (x[:5], x[:5].view(np.ndarray)):
        parts = np.cumsum(arr)
        assert [str(s) for s in parts] == [str(fold(list(x[:k + 1]))) for k in range(5)]


def operand_pairs(x, rng):
    v = x[:12]
    M = rng.integers(-2, 3, size=(3, 12)).astype(float)
    M[1] = 0.0  # a row of zeros
    N = rng.normal(size=(12, 4))
    ints = rng.integers(-3, 4, size=12).astype(np.int32)
    X = v.reshape(3, 4)
    return [
        (rng.normal(size=12), v), (v, rng.normal(size=12)), (ints, v), (M, v), (v, N),
        (M, v.reshape(12, 1)), (rng.normal(size=3), X), (X, rng.normal(size=4)),
        (rng.normal(size=(2, 3)), X), (X, rng.normal(size=(4, 5))), (v, v),
        (X, X.T), (v.reshape(3, 4), np.eye(4)),
        # Rows and columns of zeros, ints, numbers not in C order, and a column of variables
        # that repeats one.
        (M, v.reshape(12, 1)[:, [0, 0]]), (M.astype(np.int64), v.reshape(12, 1)),
        (np.asfortranarray(rng.normal(size=(3, 12))), v.reshape(12, 1)),
        (np.vstack([M, np.zeros((1, 12))]), np.stack([v, v[::-1]], axis=1)),
        (np.stack([v, v[::-1]]), np.hstack([N, np.zeros((12, 1))])),
        (np.stack([v, np.roll(v, 1)]), N.astype(np.int32)),
        (np.stack([v, v]), N.T.copy().T),
        (x[:12].reshape(2, 6)[:, [0, 0, 1, 2, 3, 4]], rng.normal(size=(6, 3))),
    ]


def test_products_give_what_dot_gives(model):
    _, x = model
    for a, b in operand_pairs(x, np.random.default_rng(11)):
        want = zelvo.Dot(a, b)
        ways = {"@": a @ b, "numpy.matmul": np.matmul(a, b), "numpy.dot": np.dot(a, b)}
        if isinstance(a, zelvo.ndarray):
            ways[".dot()"] = a.dot(b)
        for way, got in ways.items():
            if isinstance(want, np.ndarray):
                assert got.shape == want.shape, way
                assert [snapshot(g) for g in got.flat] == [snapshot(w) for w in want.flat], way
            else:
                assert snapshot(got) == snapshot(want), way
        inner = np.inner(a, b.T if b.ndim == 2 else b)
        assert [snapshot(g) for g in np.ravel(inner)] == [snapshot(w) for w in np.ravel(want)]
        if a.ndim == 2 and b.ndim == 2:
            # Each element is the product of a row and a column, as vectors make it.
            assert [[snapshot(g) for g in row] for row in want] == [
                [snapshot(np.asarray(zelvo.Dot(a[i], b[:, j]), dtype=object)[()])
                 for j in range(b.shape[1])] for i in range(a.shape[0])]


def test_elementwise_products_then_reductions(model):
    _, x = model
    X = x[:30].reshape(5, 6)
    C = np.random.default_rng(5).integers(0, 4, size=(5, 6)).astype(float)
    assert same_value((C * X).sum(), zelvo.Dot(C.ravel(), X.ravel()))
    for got, c, r in zip((C * X).sum(axis=1), C, X):
        assert same_value(got, zelvo.Dot(c, r))


def test_refusals_are_the_folds(model):
    p, x = model
    y = zelvo.problem().addVariables(3)
    mixed = [x[0], x[1], y[0]]
    with pytest.raises(zelvo.ModelError) as folded:
        fold(mixed)
    for way in (lambda: sum(mixed), lambda: np.sum(np.array(mixed, dtype=object)),
                lambda: zelvo.Sum(mixed)):
        with pytest.raises(zelvo.ModelError) as err:
            way()
        assert str(err.value) == str(folded.value)
    X = zelvo.ndarray((2,), dtype=object)
    X[...] = [x[0], y[0]]
    with pytest.raises(zelvo.ModelError, match=str(folded.value)):
        X.sum()
    with pytest.raises(ValueError):
        np.ones(3) @ x[:4]  # NumPy words a shape mismatch itself
    with pytest.raises(ValueError):
        np.dot(np.ones(3), x[:4])


# Partial sums of every operand kind, each made as some idiom makes it.
KEPT_PARTIALS = {
    "variable": lambda x: x[0],
    "term": lambda x: 2 * x[1],
    "quadratic term": lambda x: x[1] * x[2],
    "short expression": lambda x: x[0] + x[1],
    "built-in sum": lambda x: sum(x[:20]),
    "sum of terms": lambda x: sum(3 * v for v in x[:20]),
    "sum out of order": lambda x: sum(x[i] for i in (5, 3, 19, 0, 7, 11, 2, 13, 17, 1, 4)),
    "sum of expressions": lambda x: sum(2 * x[i] - x[i + 10] + 1 for i in range(10)),
    "numpy.sum of a plain array": lambda x: np.sum(np.array(list(x[:20]), dtype=object)),
    "reduction of an array": lambda x: x[:20].sum(),
    "zelvo.Sum": lambda x: zelvo.Sum(x[:20]),
    "product": lambda x: np.arange(1.0, 21.0) @ x[:20],
    "quadratic expression": lambda x: sum(v * v for v in x[:20]),
    "nonlinear": lambda x: sum([zelvo.sin(x[0])] + list(x[1:20])),
    "number": lambda x: 0,
}


@pytest.mark.parametrize("name", KEPT_PARTIALS)
def test_a_kept_partial_sum_never_changes(model, name):
    _, x = model
    kept = KEPT_PARTIALS[name](x)
    before = snapshot(kept)
    more = list(x[20:])
    longer = [
        sum([kept] + more),
        sum(more, kept),
        functools.reduce(operator.add, more, kept),
        np.sum(np.array([kept] + more, dtype=object)),
    ]
    shorter = kept - x[25]
    again = kept + x[30]  # a second sum from the same partial
    assert snapshot(kept) == before
    for result in longer:
        assert snapshot(result) == snapshot(longer[0])
    assert same_value(zelvo.Sum([kept] + more), longer[0]) or name == "number"
    assert "x(30)" not in str(shorter) and "x(25)" not in str(again)
    assert snapshot(kept) == before


def test_sums_branching_from_one_partial(model):
    _, x = model
    e = sum(x[:16])
    text = str(e)
    f = e + x[20]
    g = e + x[21]          # e is no longer the longest row
    h = f + x[22]
    k = e - 2 * x[23]
    assert str(e) == text
    assert str(f) == text + " + x(20)"
    assert str(g) == text + " + x(21)"
    assert str(h) == text + " + x(20) + x(22)"
    assert str(k) == text + " - 2 * x(23)"
    # A term before the row's last column, a repeat, and a number take the general road.
    assert str(f + x[3]) == str(fold(list(x[:16]) + [x[20], x[3]]))
    assert str(f + x[20]) == str(fold(list(x[:16]) + [x[20], x[20]]))
    assert str(f + 1) == "1 + " + str(f)


def test_sums_of_sums_sharing_their_terms(model):
    _, x = model
    e = sum(x[:16])
    f = e + x[16]
    for got, items in [(e + e, list(x[:16]) * 2), (f + e, list(x[:17]) + list(x[:16])),
                       (f - f, [0]), (e + (x[16] + x[17] + x[0]), list(x[:18]) + [x[0]])]:
        assert same_value(got, zelvo.Sum(items)) or str(got) == str(fold(items))
    assert str(e) == str(zelvo.Sum(x[:16])) and str(f) == str(zelvo.Sum(x[:17]))
    # Terms that repeat a variable in the middle of a long sum, then new ones again.
    order = list(range(40)) + [3, 7] + list(range(40)) + [5]
    random.Random(1).shuffle(order)
    items = [(k % 4 + 1) * x[i] for k, i in enumerate(order)]
    assert snapshot(sum(items)) == snapshot(fold(items))
    assert same_value(sum(items), zelvo.Sum(items))


def test_sums_release_what_they_hold(model):
    p, x = model
    before = [sys.getrefcount(v) for v in x]
    parts = [sum(x[:30]), sum(list(x)[::-1]), sum(2 * x[i] + x[i + 20] for i in range(20)),
             np.sum(np.array(list(x), dtype=object)), x.sum(), np.ones(40) @ x]
    longer = [e + x[35] for e in parts] + [parts[0] + parts[1]]
    p.addConstraint(e <= 1 for e in parts + longer)
    assert all(str(e) for e in parts + longer)  # rows read as tables
    del parts, longer
    p.delConstraint(list(range(p.attributes.rows)))
    assert [sys.getrefcount(v) for v in x] == before


def test_constraints_and_solve_from_every_idiom():
    def transport(build):
        p = zelvo.problem()
        rng = np.random.default_rng(2)
        m, n = 6, 8
        C = rng.integers(1, 9, size=(m, n)).astype(float)
        s = np.full(m, 10.0)
        d = np.full(n, 7.0)
        X = p.addVariables(m, n)
        build(p, X, C, s, d)
        p.optimize()
        return p.getRows(), p.attributes.objval

    def with_sum(p, X, C, s, d):
        p.addConstraint(zelvo.Sum(X[i, j] for i in range(X.shape[0])) == d[j]
                        for j in range(X.shape[1]))
        p.addConstraint(zelvo.Sum(X[i, j] for j in range(X.shape[1])) <= s[i]
                        for i in range(X.shape[0]))
        p.setObjective(zelvo.Sum(C[i, j] * X[i, j] for i in range(X.shape[0])
                                 for j in range(X.shape[1])))

    def with_arrays(p, X, C, s, d):
        p.addConstraint(X.sum(axis=0) == d)
        p.addConstraint(X.sum(axis=1) <= s)
        p.setObjective((C * X).sum())

    def with_builtin(p, X, C, s, d):
        p.addConstraint(sum(X[:, j]) == d[j] for j in range(X.shape[1]))
        p.addConstraint(sum(X[i]) <= s[i] for i in range(X.shape[0]))
        p.setObjective(sum(np.ravel(C * X.view(np.ndarray))))

    want = transport(with_sum)
    assert transport(with_arrays) == want
    assert transport(with_builtin) == want


def read_fold(items):
    """The left fold with every partial sum read before the next term comes: each step then
    starts from a map of its own, as sums of a few terms are made."""
    parts = []
    acc = items[0]
    for t in items[1:]:
        snapshot(acc)
        acc = acc + t
        parts.append(acc)
    return [items[0]] + parts


def repeating_lists(x):
    n = 30
    return {
        "differences": [x[i] - x[i + 1] for i in range(n)],
        "few variables": [(k % 3 - 1.5) * x[k % 5] for k in range(60)],
        "all cancel": [x[k % 12] for k in range(24)] + [-1 * x[k % 12] for k in range(24)],
        "cancel then again": list(x[:12]) + [-1 * v for v in x[:12]] + list(x[:12]),
        "repeat then new": list(x[:12]) + [x[3], x[30]] + list(x[12:20]) + [-1 * x[30]],
        "expressions": [2 * x[i] - x[(i * 7) % 20] + 0.5 for i in range(40)],
        "squares": [v * v for v in x[:30]],
        "quadratic repeats": [(k % 3 - 1) * x[k % 6] * x[(k + 1) % 4] for k in range(60)],
        "quadratic cancelling": ([x[i] * x[i + 1] for i in range(12)]
                                 + [-1 * x[i] * x[i + 1] for i in range(12)] + [x[0] * x[0]]),
        "quadratic expressions": [x[i] * x[i] + 2 * x[i] - x[(i * 3) % 20] * x[i] + 1
                                  for i in range(30)],
        "quadratic parts cancelling": ([x[i] * x[i + 1] + x[i] for i in range(10)]
                                       + [x[i] - x[i] * x[i + 1] for i in range(10)]),
        "squares then terms": ([v * v for v in x[:12]] + list(x[:12]) + [2 * v for v in x[:12]]
                               + [x[3] * x[2], x[5] * x[5]]),
        # Coefficients whose total depends on the order they are added in.
        "rounding": [0.1 * x[k % 9] for k in range(30)] + [1e12 * x[2], 1e-6 * x[2], -1e12 * x[2]],
    }


REPEATING = ["differences", "few variables", "all cancel", "cancel then again",
             "repeat then new", "expressions", "rounding", "squares", "quadratic repeats",
             "quadratic cancelling", "quadratic expressions", "quadratic parts cancelling",
             "squares then terms"]


@pytest.mark.parametrize("kind", REPEATING)
def test_sums_that_repeat_variables(model, kind):
    p, x = model
    items = repeating_lists(x)[kind]
    want = read_fold(items)
    # Every partial sum, kept while the sum goes on, is the partial sum read at each step.
    kept = list(itertools.accumulate(items))
    plain = np.array(items + [None], dtype=object)[:-1]
    ways = {"accumulate": kept, "numpy.cumsum": list(np.cumsum(plain))}
    for way, parts in ways.items():
        assert [snapshot(s) for s in parts] == [snapshot(s) for s in want], way
    total = want[-1]
    for way, got in {"sum": sum(items), "numpy.sum": np.sum(plain),
                     "generator": sum(t for t in items)}.items():
        assert snapshot(got) == snapshot(total), way
    assert same_value(zelvo.Sum(items), total) or not isinstance(total, zelvo.expression)
    # Read in any order first: the length, a constraint, a second sum.
    got = sum(items)
    assert len(got.extractLinear()[0]) == len(total.extractLinear()[0])
    if "quadratic" in kind or "squares" in kind:
        # An objective of each, and a second sum from a sum already read.
        p.setObjective(sum(items))
        mine = p.getObj(), p.getMQObj()
        p.setObjective(zelvo.Sum(items))
        assert mine == (p.getObj(), p.getMQObj())
        longer = got + x[0] * x[1]
        assert snapshot(longer) == snapshot(read_fold(items + [x[0] * x[1]])[-1])
        return
    p.addConstraint(sum(items) <= 1)
    p.addConstraint(sum(items) - x[39] >= 0)
    p.addConstraint(zelvo.Sum(items) <= 1)
    p.addConstraint(zelvo.Sum(items) - x[39] >= 0)
    assert p.getRows(0, 1)[1:] == p.getRows(2, 3)[1:]
    assert p.getRHS(0, 1) == p.getRHS(2, 3)


def test_repeating_sums_with_variables_of_another_problem(model):
    _, x = model
    other = zelvo.problem()
    y = other.addVariables(2)
    gone = sum([x[k % 10] for k in range(20)] + [-1 * x[k % 10] for k in range(20)])
    read = read_fold([x[k % 10] for k in range(20)] + [-1 * x[k % 10] for k in range(20)])[-1]
    for op in (operator.add, operator.sub):
        assert snapshot(op(gone, y[0])) == snapshot(op(read, y[0]))
    live = sum(x[k % 10] for k in range(20))
    with pytest.raises(zelvo.ModelError):
        live + y[0]
    squares = [v * v for v in x[:20]]
    for other_term in (y[0], y[0] * y[1], y[0] * y[0] + y[1], 2 * y[1] * y[0] - 1):
        for op in (operator.add, operator.sub):
            with pytest.raises(zelvo.ModelError) as grown:
                op(sum(squares), other_term)
            with pytest.raises(zelvo.ModelError) as read:
                op(read_fold(squares)[-1], other_term)
            assert str(grown.value) == str(read.value)


def test_repeating_sums_release_what_they_hold(model):
    p, x = model
    before = [sys.getrefcount(v) for v in x]
    parts = [sum(x[k % 10] for k in range(50)), sum(x[i] - x[i + 1] for i in range(39)),
             np.sum(np.array([x[k % 7] for k in range(30)], dtype=object))]
    squares = [sum(v * v for v in x), sum(x[k % 9] * x[k % 5] + x[k] for k in range(40))]
    longer = [e + x[35] for e in parts] + [parts[0] + parts[1]]
    p.addConstraint(e <= 1 for e in parts + longer)
    # Sums that go on from one quadratic partial sum, each after the other has grown it.
    branches = [squares[0] + x[1] * x[2], squares[0] - x[3] * x[3], squares[0] + squares[1],
                squares[1] + squares[0], squares[1] - squares[1] + x[4] * x[4]]
    texts = [str(e) for e in branches]
    assert texts == [str(read_fold(items)[-1]) for items in (
        [v * v for v in x] + [x[1] * x[2]], [v * v for v in x] + [-1 * x[3] * x[3]],
        [v * v for v in x] + [squares[1]], [squares[1], squares[0]],
        [squares[1], -1 * squares[1], x[4] * x[4]])]
    scaled = [3 * e for e in parts + squares]
    assert all(str(e) for e in parts + longer + scaled + squares)
    del parts, longer, scaled, squares, branches
    p.delConstraint(list(range(p.attributes.rows)))
    assert [sys.getrefcount(v) for v in x] == before


def test_rows_read_while_their_sum_goes_on(model):
    p, x = model
    order = [7, 3, 12, 0, 19, 5, 11, 2, 16, 9, 1, 14]
    items = [x[i] for i in order]
    s = sum(items)
    # Each partial sum becomes a constraint before the next term comes: new variables, then
    # one the sum holds, then new ones again.
    more = [x[25], x[3], x[30], -1 * x[25], x[31]]
    rows = [s]
    for t in more:
        p.addConstraint(rows[-1] <= 1)
        rows.append(rows[-1] + t)
    p.addConstraint(rows[-1] <= 1)
    for k in range(len(rows)):
        p.addConstraint(zelvo.Sum(items + more[:k]) <= 1)
    n = len(rows)
    assert p.getRows(0, n - 1)[1:] == p.getRows(n, 2 * n - 1)[1:]
    assert [snapshot(r) for r in rows] == [snapshot(r) for r in read_fold(items + more)[-n:]]
