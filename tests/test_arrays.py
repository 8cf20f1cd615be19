"""Arrays of model objects: the NumPy data types, element-wise operators and comparisons, the
comparator ufuncs, Dot with dense and sparse operands, and the roads into a problem."""
import sys

import numpy as np
import pytest
import scipy.sparse as sp

import zelvo
from conftest import run_python


@pytest.fixture
def px():
    p = zelvo.problem()
    return p, p.addVariables(3)


def values_of(obj, point):
    """The values of an array of expressions (or of one) at the given column values."""
    return np.asarray(zelvo.evaluate(obj, solution=list(point)), dtype=float)


# ------------------------------------------------------------------------------ data types

@pytest.mark.parametrize("dtype, char, field, scalar", [
    (zelvo._npvar, "v", "variable", zelvo.var),
    (zelvo._npexpr, "e", "expression", zelvo.expression),
    (zelvo._npconstraint, "c", "constraint", zelvo.constraint),
])
def test_data_types(dtype, char, field, scalar):
    assert dtype.char == char and dtype.itemsize == 8 and dtype.type is scalar
    assert dtype.names == (field,) and dtype.hasobject


def test_casts_keep_the_objects(px):
    _, x = px
    before = [sys.getrefcount(v) for v in x]
    as_var = x.astype(zelvo._npvar)
    assert [sys.getrefcount(v) for v in x] == [n + 1 for n in before]
    back = as_var.astype(object).astype(zelvo._npexpr)
    assert all(a is b for a, b in zip(back, x))
    del as_var, back
    assert [sys.getrefcount(v) for v in x] == before


def test_import_without_scipy():
    r = run_python("""
        import sys
        class Block:
            def find_spec(self, name, path, target=None):
                if name == "scipy" or name.startswith("scipy."):
                    raise ImportError("scipy is hidden")
        sys.meta_path.insert(0, Block())
        import numpy as np, zelvo
        p = zelvo.problem()
        x = p.addVariables(2)
        print(zelvo.Dot(np.array([1.0, 2.0]), x)[()])
        try:
            zelvo.Dot(object(), x)
        except zelvo.InterfaceError as e:
            print(e)
        """)
    assert r.returncode == 0, r.stderr
    assert r.stdout.splitlines() == [
        "x(0) + 2 * x(1)",
        "Dot product can only occur between NumPy arrays and SciPy sparse matrices"]


# Arrays the class's own element read meets, each with its keys: NumPy's indexing is the judge.
def _reading_cases():
    p = zelvo.problem()
    y = p.addVariables(3, 4, name="y")
    u = p.addVariables(5, name="u")
    cube = np.array([object() for _ in range(24)], dtype=object).reshape(2, 3, 4)
    typed = np.empty(3, dtype=zelvo._npvar)
    typed[:] = list(u[:3])
    big = 2 ** 40
    keys2 = [(0, 0), (2, 3), (-1, -1), (-3, -4), (3, 0), (0, 4), (-4, 0), (0, -5), (big, 0),
             (-big, 0), (np.int64(1), 2), (1, np.int32(-1)), (True, 1), (1, slice(None)),
             (Ellipsis, 1), (None, 1), ([0, 1], 1), (1,), (1, 2, 0), 1, -1, 3, "a", 1.0]
    keys1 = [0, 4, -1, -5, 5, -6, big, (2,), (2, 0), np.int64(2), True, slice(1, 3), [0, 2]]
    return [
        ("variables", y, keys2), ("variables, one axis", u, keys1),
        ("flipped view", np.fliplr(y), keys2), ("transposed", y.T, keys2),
        ("strided view", y[::-1, ::2], keys2), ("row view", y[1], keys1),
        ("three axes", cube.view(zelvo.ndarray), [(1, 2, 3), (-1, 0, -4), (2, 0, 0), (1, 2), 1]),
        ("variable dtype", typed.view(zelvo.ndarray), keys1[:6]),
        ("numbers", np.arange(12.0).reshape(3, 4).view(zelvo.ndarray), keys2[:8]),
        ("no axes", np.array(u[0], dtype=object).view(zelvo.ndarray), [(), 0, Ellipsis]),
    ]


@pytest.mark.parametrize("array, keys", [c[1:] for c in _reading_cases()],
                         ids=[c[0] for c in _reading_cases()])
def test_element_reads_give_what_numpy_gives(array, keys):
    assert isinstance(array, zelvo.ndarray)
    for key in keys:
        try:
            expected = np.ndarray.__getitem__(array, key)
        except Exception as e:
            with pytest.raises(type(e)) as got:
                array[key]
            assert str(got.value) == str(e), key
            continue
        got = array[key]
        if isinstance(expected, np.ndarray):
            assert type(got) is type(expected) and got.shape == expected.shape, key
            assert all(a is b for a, b in zip(got.ravel(), expected.ravel())), key
        elif array.dtype.hasobject:
            assert got is expected, key
        else:
            assert got == expected and type(got) is type(expected), key


def test_element_reads_hold_one_reference_each():
    p = zelvo.problem()
    y = p.addVariables(2, 2)
    v = y[1, 1]
    before = sys.getrefcount(v)
    held = [y[1, 1] for _ in range(1000)]
    during = sys.getrefcount(v)
    del held
    after = sys.getrefcount(v)
    assert (during, after) == (before + 1000, before)


# ------------------------------------------------------------------- element-wise operators

OPERATIONS = {
    "X + 2.0": (lambda X: X + 2.0, lambda v: v + 2.0),
    "2.0 - X": (lambda X: 2.0 - X, lambda v: 2.0 - v),
    "X * [1, 1, 2]": (lambda X: X * [1, 1, 2], lambda v: v * [1, 1, 2]),
    "-X": (lambda X: -X, lambda v: -v),
    "X ** 2": (lambda X: X ** 2, lambda v: v ** 2),
    "X / 4": (lambda X: X / 4, lambda v: v / 4),
    "square": (lambda X: np.square(X), lambda v: v ** 2),
    "X + X": (lambda X: X + X, lambda v: 2 * v),
}


@pytest.mark.parametrize("kind", ["object", "variable dtype"])
@pytest.mark.parametrize("op, expected", OPERATIONS.values(), ids=OPERATIONS.keys())
def test_element_wise_operations(px, kind, op, expected):
    _, x = px
    X = x if kind == "object" else np.asarray(x).astype(zelvo._npvar)
    r = op(X)
    assert r.shape == (3,)
    if kind != "object":
        assert r.dtype == zelvo._npexpr
    point = np.array([0.5, -1.5, 3.0])
    assert np.allclose(values_of(r, point), expected(point))


@pytest.mark.parametrize("kind", ["object", "variable dtype"])
def test_comparisons_give_constraints_that_solve(px, kind):
    p, x = px
    X = x if kind == "object" else np.asarray(x).astype(zelvo._npvar)
    ub = np.array([1.0, 2.0, 3.0])
    cons = [X <= ub, 0.5 <= X, X + 1.0 >= [1.0, 1.0, 2.5], X[2] == 2.5]
    for c in cons[:3]:
        assert c.shape == (3,) and all(type(e) is zelvo.constraint for e in c)
    p.addConstraint(*cons)
    assert p.attributes.rows == 10
    p.setObjective(zelvo.Sum(X), sense=zelvo.maximize)
    p.optimize()
    assert np.allclose(p.getSolution(x), [1.0, 2.0, 2.5])


def test_constraint_arrays_of_the_constraint_type_and_sums_over_arrays(px):
    p, x = px
    X = np.asarray(x).astype(zelvo._npvar)
    cons = np.array([v <= 4 for v in x] + [zelvo.Sum(X) <= 6], dtype=zelvo._npconstraint)
    p.addConstraint(cons)
    p.setObjective(zelvo.Sum(2.0 * X), sense=zelvo.maximize)
    p.optimize()
    assert p.attributes.objval == pytest.approx(12.0)


def test_loops_release_what_an_out_array_held(px):
    _, x = px
    X = np.asarray(x).astype(zelvo._npvar)
    old = [zelvo.expression(constant=float(i)) for i in range(3)]
    out = np.array(old, dtype=zelvo._npexpr)
    counts = [sys.getrefcount(o) for o in old]
    r = np.add(X, 2.0, out=out)
    assert r is out and all(zelvo.isEqual(out[i], x[i] + 2.0) for i in range(3))
    assert [sys.getrefcount(o) for o in old] == [n - 1 for n in counts]
    before = [sys.getrefcount(v) for v in x]
    for _ in range(20):
        np.multiply(X, 3.0, out=out)
        np.less_equal(X, 1.0)
    assert [sys.getrefcount(v) for v in x] == before


# Any object may stand in an element of the model data types: the loop hands it to the
# operation, whose own error ends the ufunc (the loops add no text of their own).
@pytest.mark.filterwarnings("ignore:Deprecated in Zelvo")
@pytest.mark.parametrize("fill, op, exc, message", [
    ("text", lambda X: X + 1.0, TypeError, "can only concatenate str"),
    ("text", lambda X: -X, TypeError, "bad operand type for unary -: 'str'"),
    ("text", lambda X: X * X, TypeError, "can't multiply sequence"),
    ("text", lambda X: X <= 2.0, zelvo.ModelError, "Invalid operand in expression"),
    (None, lambda X: -X, TypeError, "bad operand type for unary -: 'NoneType'"),
])
def test_loops_let_the_operations_error_stand(px, fill, op, exc, message):
    _, x = px
    X = np.empty(3, dtype=zelvo._npvar)
    X[0], X[1], X[2] = x[0], fill, x[2]
    with pytest.raises(exc, match=message) as info:
        op(X)
    assert "not a modelling object" not in str(info.value)


# ---------------------------------------------------------------------- comparator ufuncs

def test_comparator_ufuncs(px):
    _, x = px
    xs = np.array(list(x), dtype=object)
    r = zelvo.less_obj(np.array([1.0, 2.0], dtype=object), np.array([3.0, 1.0]))
    assert r.dtype == object and r.tolist() == [True, False]
    assert all(type(e) is bool for e in zelvo.equal_obj(np.array([1.0, 2.0], dtype=object), 1.0))
    # The comparators have loops for the model's object arrays only: NumPy refuses plain floats.
    with pytest.raises(TypeError):
        zelvo.equal_obj(np.array([1.0, 2.0]), np.array([1.0, 3.0]))
    cons = zelvo.less_equal_obj(xs, np.array([1.0, 2.0, 3.0]))
    assert all(type(c) is zelvo.constraint for c in cons)
    with pytest.raises(zelvo.ModelError, match="cannot enforce"):
        zelvo.less_obj(xs, 1.0)


def test_comparator_ufunc_in_place_and_stopping_at_a_failure(px):
    _, x = px
    xs = np.array(list(x), dtype=object)
    r = zelvo.greater_equal_obj(xs, 1.0, out=xs)
    assert r is xs and all(type(c) is zelvo.constraint for c in xs)
    values = [float(1000 + i) for i in range(3)]
    held = np.array(values, dtype=object)
    before = [sys.getrefcount(v) for v in values]
    zelvo.greater_equal_obj(held, 1001.0, out=held)
    assert held.tolist() == [False, True, True]
    assert [sys.getrefcount(v) for v in values] == [n - 1 for n in before]

    class Boom:
        def __le__(self, other):
            raise ValueError("boom")
    mixed = np.array([1.0, 2.0, Boom(), 4.0, 5.0], dtype=object)
    out = np.array(["a", "b", "c", "d", "e"], dtype=object)
    with pytest.raises(ValueError, match="boom"):
        zelvo.less_equal_obj(mixed, 3.0, out=out)
    assert out.tolist() == [True, True, "c", "d", "e"]


# ------------------------------------------------------------------------------------- Dot

def test_dot_products_of_numbers_and_variables(px):
    p, x = px
    c = np.array([1.0, -2.0, 0.5])
    d = zelvo.Dot(c, x)
    assert type(d) is zelvo.ndarray and d.shape == () and type(d[()]) is zelvo.expression
    assert zelvo.isEqual(d[()], x[0] - 2 * x[1] + 0.5 * x[2])
    # A vector of the variable type builds the expression straight in its linear part.
    X = np.asarray(x).astype(zelvo._npvar)
    empty = zelvo.Dot(np.zeros(3), X)[()]
    assert type(empty) is zelvo.expression and zelvo.isEqual(empty, 0)
    assert zelvo.Dot(np.zeros(3), x)[()] == 0.0
    assert zelvo.isEqual(zelvo.Dot(X, c)[()], d[()])
    A = np.array([[1.0, 2.0, 0.0], [0.0, 0.0, 0.0], [0.0, 1.0, 0.0]])
    r = zelvo.Dot(A, x)
    assert r.shape == (3,) and r[1] == 0.0 and zelvo.isEqual(r[2], x[1])
    assert zelvo.Dot(np.array([[1.0]]), x[:1])[0] is x[0]
    assert zelvo.isEqual(r[0], x[0] + 2 * x[1])
    assert zelvo.Dot(x, A).shape == (3,)
    T = np.arange(18.0).reshape(2, 3, 3)
    point = np.array([1.0, 2.0, -1.0])
    assert np.allclose(values_of(zelvo.Dot(x, T), point), point @ T)
    assert np.allclose(values_of(zelvo.Dot(x, T, x), point), point @ T @ point)


def test_dot_rows_with_zeros_and_repeated_variables():
    p = zelvo.problem()
    x = p.addVariables(4)
    # Columns repeat variables, so that terms meet entries already in a row's expression and
    # some of them cancel exactly; zeros sit at the start, in the middle and at the end.
    cols = np.array([x[i] for i in (0, 1, 2, 3, 0, 1, 2, 3)], dtype=object)
    A = np.array([[0.0, 1.0, 2.0, 0.0, 3.0, -1.0, 0.0, 4.0],
                  [1.0, 2.0, 3.0, 4.0, -1.0, -2.0, -3.0, -4.0],
                  [2.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0],
                  [5.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0]])
    r = zelvo.Dot(A, cols)
    assert zelvo.isEqual(r[0], 3 * x[0] + 2 * x[2] + 4 * x[3])
    assert zelvo.isEqual(r[1], 0) and type(r[2]) is zelvo.linterm
    point = np.array([1.5, -2.0, 0.25, 3.0])
    assert np.allclose(values_of(r, point), A @ point[[0, 1, 2, 3, 0, 1, 2, 3]])


@pytest.mark.parametrize("dtype", [np.int8, np.int16, np.int32, np.int64, np.float16,
                                   np.float32, np.float64])
def test_dot_with_every_numeric_kind_on_either_side(px, dtype):
    _, x = px
    A = np.array([[1, 2, 0], [3, 0, 4]], dtype=dtype)
    point = np.array([0.5, -1.0, 2.0])
    assert np.allclose(values_of(zelvo.Dot(A, x), point), A.astype(float) @ point)
    assert np.allclose(values_of(zelvo.Dot(x[:2], A), point), point[:2] @ A.astype(float))
    X = np.asarray(x).astype(zelvo._npvar)
    assert np.allclose(values_of(zelvo.Dot(A, X), point), A.astype(float) @ point)
    swapped = A.astype(A.dtype.newbyteorder())
    assert np.allclose(values_of(zelvo.Dot(swapped, x), point), A.astype(float) @ point)


def test_quadratic_objective_from_dot_solves(px):
    p, x = px
    Q = np.array([[4.0, 1.0, 0.0], [0.0, 3.0, 1.0], [1.0, 0.0, 2.0]])
    q = zelvo.Dot(x, Q, x)[()]
    # The pair coefficient is Q[i, j] + Q[j, i].
    assert zelvo.isEqual(q, 4 * x[0] ** 2 + x[0] * x[1] + 3 * x[1] ** 2 + x[1] * x[2] +
                         x[0] * x[2] + 2 * x[2] ** 2)
    c = np.array([1.0, 2.0, 3.0])
    p.setObjective(q - zelvo.Dot(c, x)[()])
    p.addConstraint(zelvo.Dot(np.ones(3), x) <= 10)
    p.optimize()
    s = np.array(p.getSolution(x))
    assert p.attributes.objval == pytest.approx(s @ Q @ s - c @ s, abs=1e-7)
    # Stationarity of the unconstrained optimum inside the bounds: (Q + Q') s = c.
    assert np.allclose((Q + Q.T) @ s, c, atol=1e-5)


def test_linear_program_from_dense_and_sparse_rows_solves(px):
    p, x = px
    A = np.array([[1.0, 2.0, 0.0], [3.0, 0.0, 1.0]])
    p.addConstraint(zelvo.Dot(A, x) <= [4.0, 6.0])
    p.addConstraint(zelvo.Dot(sp.csr_matrix(A), x) <= [4.0, 6.0])
    p.addConstraint(zelvo.Dot(x, sp.csc_matrix(A.T)) <= [4.0, 6.0])
    p.setObjective(zelvo.Dot(np.array([1.0, 1.0, 1.0]), x)[()], sense=zelvo.maximize)
    p.optimize()
    assert p.attributes.rows == 6
    assert p.attributes.objval == pytest.approx(8.0)


def test_dot_fold_and_out_rules(px):
    _, x = px
    A = np.eye(3)
    assert zelvo.Dot() == 0.0 and zelvo.Dot(None, None) == 0.0
    with pytest.raises(zelvo.ModelError, match="Invalid object in Sum or Prod operators"):
        zelvo.Dot(None)
    assert zelvo.Dot([A]) is A and zelvo.Dot((A,)) is A
    o = np.empty(3, dtype=object)
    assert zelvo.Dot(A, None, out=o) is A and all(e is None for e in o)
    assert zelvo.Dot({"p": A, "q": x}, out=o) is o
    assert zelvo.Dot(np.array(2.0), np.array(3)) == 6.0
    two = zelvo.Dot(np.ones(2), np.ones(2))
    assert type(two) is np.ndarray and two.shape == () and two.dtype == np.float64
    pair = np.empty(2, dtype=object)
    pair[0], pair[1] = A, 2 * A
    assert zelvo.Dot(pair).tolist() == (2 * A).tolist()
    r = zelvo.Dot(np.zeros((3, 0)), np.empty((0, 4), dtype=object))
    assert r.shape == (3, 4) and all(e is None for e in r.flat)
    out = np.empty(3, dtype=zelvo._npexpr)
    assert zelvo.Dot(A, x, out=out) is out and out[0] is x[0]
    # out goes to the last product only.
    fold = zelvo.Dot(A, A, x, out=o)
    assert fold is o and zelvo.isEqual(o[2], x[2])


@pytest.mark.parametrize("make, error, message", [
    (lambda x: zelvo.Dot(x[0]), zelvo.InterfaceError, "can only occur between NumPy arrays"),
    (lambda x: zelvo.Dot(3.0), zelvo.InterfaceError, "can only occur between NumPy arrays"),
    (lambda x: zelvo.Dot("ab"), zelvo.InterfaceError, "can only occur between NumPy arrays"),
    (lambda x: zelvo.Dot(np.array(2.0), np.array([1.0])), zelvo.InterfaceError,
     "first one is a scalar"),
    (lambda x: zelvo.Dot(x, np.array(1.0)), zelvo.InterfaceError, "second one is a scalar"),
    (lambda x: zelvo.Dot(np.ones(3, dtype=np.uint8), x), zelvo.InterfaceError,
     "must be between long, double, and expressions/variables"),
    (lambda x: zelvo.Dot(np.ones(3, dtype=np.longlong), x), zelvo.InterfaceError,
     "must be between long, double"),
    (lambda x: zelvo.Dot(np.ones((2, 3)), np.asarray(x)[:2]), zelvo.InterfaceError,
     "matching sizes in the multiplying dimension"),
    (lambda x: zelvo.Dot(np.ones(3), x, out=[0]), zelvo.InterfaceError,
     "Output argument must be a NumPy array"),
    (lambda x: zelvo.Dot(np.ones(3), x, out=np.empty((), dtype=np.float64)),
     zelvo.InterfaceError, "Output argument set with wrong type"),
    (lambda x: zelvo.Dot(np.ones(3), x, out=np.empty((), dtype=zelvo._npvar)),
     zelvo.InterfaceError, "Output argument set with wrong type"),
    (lambda x: zelvo.Dot(np.ones((2, 3)), x, out=np.empty(3, dtype=object)), ValueError, ""),
    (lambda x: zelvo.Dot(np.array([1.0, 2.0])), zelvo.InterfaceError,
     "can only occur between NumPy arrays"),
    (lambda x: zelvo.Dot(np.ones(3), x, bad=1), TypeError, ""),
])
def test_dot_refusals(px, make, error, message):
    _, x = px
    with pytest.raises(error, match=message or None):
        make(x)


def test_dot_with_many_axes_uses_the_heap_scratch():
    p = zelvo.problem()
    x = p.addVariables(2)
    T = np.arange(2 ** 6, dtype=float).reshape((2,) * 6)
    U = np.arange(2 ** 6, dtype=float).reshape((2,) * 6)
    point = np.array([1.5, -0.5])
    r = zelvo.Dot(x, T, U)
    assert r.shape == (2,) * 9
    assert np.allclose(values_of(r, point), np.dot(np.dot(point, T), U))


# ------------------------------------------------------------------------- sparse products

SHAPES = [(1, 1, 1.0), (3, 5, 0.4), (8, 4, 0.0), (20, 30, 0.1), (12, 12, 0.9)]
DTYPES = [np.float64, np.float32, np.int32, np.int64]


@pytest.mark.parametrize("rows, cols, density", SHAPES)
@pytest.mark.parametrize("dtype", DTYPES)
def test_sparse_products_equal_dense_ones(rows, cols, density, dtype):
    rng = np.random.default_rng(rows * 100 + cols)
    p = zelvo.problem()
    x = p.addVariables(max(rows, cols))
    dense = (rng.random((rows, cols)) < density) * rng.integers(-5, 6, (rows, cols))
    dense = dense.astype(dtype)
    dense[0, 0] = 1  # at least one stored entry
    point = rng.normal(size=max(rows, cols))
    v, w = x[:cols], x[:rows]
    for fmt in ("csr", "csc"):
        M = sp.csr_matrix(dense) if fmt == "csr" else sp.csc_matrix(dense)
        assert M.indptr.dtype == np.int32
        for left, right, ref in [(M, v, dense @ point[:cols]), (w, M, point[:rows] @ dense)]:
            r = zelvo.Dot(left, right)
            assert type(r) is zelvo.ndarray and all(type(e) is zelvo.expression for e in r)
            assert np.allclose(values_of(r, point), ref, rtol=1e-5)
        rev = np.asarray(v)[::-1]
        out = np.empty(rows + 1, dtype=object)[::-1][:rows]
        assert zelvo.Dot(M, rev, out=out) is out
        assert np.allclose(values_of(out, point), dense @ point[:cols][::-1], rtol=1e-5)


def general_road(A, x):
    """The same product with one more column, of zeros, for a variable already there: with a
    variable twice the vector no longer qualifies for the block, and the product takes the
    element-by-element road, which the rows written in one block must match."""
    return np.hstack([A, np.zeros((A.shape[0], 1))]), np.append(np.asarray(x, dtype=object), x[0])


def into_out(product):
    def run(A, x):
        r = product(A, x)
        out = np.empty(r.shape, dtype=object)
        assert product(A, x, out=out) is out
        return out
    return run


ROADS = {
    "rows": lambda A, x, **k: zelvo.Dot(A, x, **k),
    "columns": lambda A, x, **k: zelvo.Dot(x, A.T, **k),
    "csr": lambda A, x, **k: zelvo.Dot(sp.csr_matrix(A), x, **k),
    "csc": lambda A, x, **k: zelvo.Dot(sp.csc_matrix(A), x, **k),
    "csr on the right": lambda A, x, **k: zelvo.Dot(x, sp.csr_matrix(A.T), **k),
    "rows of more axes": lambda A, x, **k: zelvo.Dot(A[:, None, :], x, **k),
    "columns of more axes": lambda A, x, **k: zelvo.Dot(x, A.T[None], **k),
}


@pytest.mark.filterwarnings("ignore:Creating always-true constraint")
@pytest.mark.parametrize("out", [False, True], ids=["new", "out"])
@pytest.mark.parametrize("road", ROADS.values(), ids=ROADS.keys())
@pytest.mark.parametrize("rows, cols, density", [(1, 1, 1.0), (4, 3, 0.5), (9, 13, 0.3),
                                                 (30, 17, 0.8), (5, 40, 0.05)])
def test_block_rows_equal_the_general_road(road, out, rows, cols, density):
    rng = np.random.default_rng(rows * 1000 + cols)
    p = zelvo.problem()
    x = p.addVariables(cols)[rng.permutation(cols)]
    A = (rng.random((rows, cols)) < density) * rng.normal(size=(rows, cols))
    # Rows that are empty, hold only their first entry, or lack only it.
    A[0, 1:] = 0.0
    if rows > 2:
        A[1, :] = 0.0
        A[2, 0] = 0.0
    make = into_out(road) if out else road
    got = make(A, x).reshape(-1)
    want = make(*general_road(A, x)).reshape(-1)
    assert got.shape == want.shape == (rows,)
    for g, w in zip(got, want):
        assert type(g) is type(w) and zelvo.isEqual(g, w) and str(g) == str(w)
    point = rng.normal(size=cols)
    assert np.allclose(values_of(got, point), A @ point[[v.index for v in x]])
    p.addConstraint(got.view(zelvo.ndarray) <= np.ones(rows))
    M = np.zeros((rows, cols))
    M[:, [v.index for v in x]] = A
    assert np.array_equal(dense_rows(p), M)


def test_products_large_enough_for_prepared_pages_hand_over_their_rows_exactly():
    rng = np.random.default_rng(3)
    p = zelvo.problem()
    x = p.addVariables(700)
    A = rng.normal(size=(500, 700))
    A[rng.random(A.shape) < 0.1] = 0.0
    for r in (zelvo.Dot(A, x), zelvo.Dot(x, A.T), zelvo.Dot(sp.csr_matrix(A), x),
              zelvo.Dot(x, sp.csc_matrix(A.T))):
        p.addConstraint(r <= np.ones(500))
    assert np.array_equal(dense_rows(p), np.vstack([A] * 4))


def test_sparse_entries_zero_duplicate_and_cancelling():
    p = zelvo.problem()
    x = p.addVariables(3)
    M = sp.csr_matrix((np.array([0.0, 2.0, -2.0, 1.0, np.float64(3)]),
                       np.array([2, 1, 1, 0, 0], dtype=np.int32),
                       np.array([0, 3, 5, 5], dtype=np.int32)), shape=(3, 3))
    r = zelvo.Dot(M, x)
    assert zelvo.isEqual(r[0], 0) and zelvo.isEqual(r[1], 4 * x[0])
    assert type(r[2]) is zelvo.expression and zelvo.isEqual(r[2], 0)
    # Without a stored zero the matrix goes over whole; its unsorted and repeated entries
    # are still summed.
    M.data[0] = 5.0
    r = zelvo.Dot(M, x)
    assert zelvo.isEqual(r[0], 5 * x[2]) and zelvo.isEqual(r[1], 4 * x[0])
    assert type(r[2]) is zelvo.expression and zelvo.isEqual(r[2], 0)
    p.addConstraint(r[:2].view(zelvo.ndarray) <= np.ones(2))
    assert p.getRows() == ([0, 1, 2], [2, 0], [5.0, 4.0])
    mixed = np.array([x[0], 2.0, x[1] * x[2]], dtype=object)
    q = zelvo.Dot(sp.csr_matrix(np.ones((1, 3))), mixed)[0]
    assert zelvo.isEqual(q, x[0] + 2.0 + x[1] * x[2])


def hand_built(indptr, indices, data, shape, fmt="csr"):
    M = (sp.csr_matrix if fmt == "csr" else sp.csc_matrix)(shape)
    M.indptr, M.indices, M.data = indptr, indices, data
    return M


@pytest.mark.parametrize("make, error, message", [
    (lambda x: zelvo.Dot(sp.csr_matrix(np.ones((2, 3))), np.ones((3, 1), dtype=object)),
     zelvo.InterfaceError, "requires the other argument to be a 1D array, but it is 2D"),
    (lambda x: zelvo.Dot(sp.csr_matrix(np.ones((2, 3))), np.ones(3)), zelvo.InterfaceError,
     "requires the other argument to be an array of objects"),
    (lambda x: zelvo.Dot(sp.csr_matrix(np.ones((2, 3), dtype=np.int16)), x),
     zelvo.InterfaceError,
     "only supports sparse matrices with dtype float32, float64, int32 or int64, but found int16"),
    (lambda x: zelvo.Dot(sp.coo_matrix(np.ones((2, 3))), x), zelvo.InterfaceError,
     "in csc or csr format, but found coo"),
    (lambda x: zelvo.Dot(sp.csr_matrix(np.ones((3, 5))), np.asarray(list(x) + [x[0]])),
     zelvo.InterfaceError,
     r"array of shape \(4,\) is not compatible with matrix of shape \(3, 5\)"),
    (lambda x: zelvo.Dot(sp.csr_matrix(np.ones((2, 3))), x, out=np.empty(2)),
     zelvo.InterfaceError, "Invalid output argument: must be an array of objects"),
    (lambda x: zelvo.Dot(sp.csr_matrix(np.ones((2, 3))), x, out=np.empty(3, dtype=object)),
     zelvo.InterfaceError, r"must be an array of dimension \(2,\)"),
    (lambda x: zelvo.Dot(sp.csr_matrix(np.ones((2, 3))), sp.csr_matrix(np.ones((3, 2))),
                         out=np.empty(2)),
     zelvo.InterfaceError, "Cannot specify output argument"),
    (lambda x: zelvo.Dot(sp.csr_matrix(np.ones((2, 2))), np.array(1.0, dtype=object)),
     zelvo.InterfaceError, "second one is a scalar"),
    (lambda x: zelvo.Dot(hand_built(np.array([0, 1, 2], dtype=np.int64),
                                    np.array([0, 1], dtype=np.int64), np.ones(2), (2, 3)), x),
     zelvo.InterfaceError, "Only sparse matrices with int32 indices are supported, but found "
     "dtypes 7 and 7"),
    (lambda x: zelvo.Dot(hand_built(np.array([0, 1, 1, 2, 2], dtype=np.int32),
                                    np.array([0, 1], dtype=np.int32), np.ones(2), (3, 3)), x),
     zelvo.InterfaceError, "expected indptr array to have length 4 but it was 5"),
    (lambda x: zelvo.Dot(hand_built(np.array([0, 1, 3], dtype=np.int32),
                                    np.array([0, 1], dtype=np.int32), np.ones(2), (2, 3)), x),
     zelvo.InterfaceError, r"indptr entries must be non-decreasing and within \[0, 2\]"),
    (lambda x: zelvo.Dot(hand_built(np.array([0, 2, 1], dtype=np.int32),
                                    np.array([0, 1], dtype=np.int32), np.ones(2), (2, 3)), x),
     zelvo.InterfaceError, "indptr entries must be non-decreasing"),
    (lambda x: zelvo.Dot(hand_built(np.array([-1, 1, 2], dtype=np.int32),
                                    np.array([0, 1], dtype=np.int32), np.ones(2), (2, 3)), x),
     zelvo.InterfaceError, "indptr entries must be non-decreasing"),
    (lambda x: zelvo.Dot(hand_built(np.array([0, 1, 2], dtype=np.int32),
                                    np.array([0, 3], dtype=np.int32), np.zeros(2), (2, 3)), x),
     zelvo.InterfaceError, "index out of range in indices array: 3"),
    (lambda x: zelvo.Dot(x[:2], hand_built(np.array([0, 1, 2], dtype=np.int32),
                                           np.array([-1, 0], dtype=np.int32), np.ones(2),
                                           (2, 3))),
     zelvo.InterfaceError, "index out of range in indices array: -1"),
    (lambda x: zelvo.Dot(hand_built(np.array([0, 1, 2], dtype=np.int32),
                                    np.array([0, 1], dtype=np.int32), np.ones(3), (2, 3)), x),
     zelvo.InterfaceError, "missing or incorrect data attribute"),
    (lambda x: zelvo.Dot(sp.csr_matrix((2, 3)), x), ValueError, "zero-sized"),
    (lambda x: zelvo.Dot(sp.csr_matrix(np.ones((0, 3))), x), ValueError, "zero-sized"),
])
def test_sparse_refusals(px, make, error, message):
    _, x = px
    with pytest.raises(error, match=message):
        make(x)


def test_sparse_refusal_leaves_out_untouched(px):
    _, x = px
    out = np.array(["a", "b"], dtype=object)
    bad = hand_built(np.array([0, 1, 2], dtype=np.int32), np.array([0, 7], dtype=np.int32),
                     np.ones(2), (2, 2), fmt="csc")
    with pytest.raises(zelvo.InterfaceError, match="index out of range"):
        zelvo.Dot(x[:2], bad, out=out)
    assert out.tolist() == ["a", "b"]


# ------------------------------------------------------------ product rows into a problem

PRODUCTS = {
    "dense": lambda A, x: zelvo.Dot(A, x),
    "csr": lambda A, x: zelvo.Dot(sp.csr_matrix(A), x),
    "csc": lambda A, x: zelvo.Dot(sp.csc_matrix(A), x),
    "csc on the left": lambda A, x: zelvo.Dot(x, sp.csc_matrix(A.T)),
}


def dense_rows(p):
    start, colind, coef = p.getRows()
    M = np.zeros((p.attributes.rows, p.attributes.cols))
    for i in range(len(start) - 1):
        M[i, colind[start[i]:start[i + 1]]] = coef[start[i]:start[i + 1]]
    return M


@pytest.mark.parametrize("order", [1, -1], ids=["columns rising", "columns falling"])
@pytest.mark.parametrize("product", PRODUCTS.values(), ids=PRODUCTS.keys())
def test_product_rows_are_expressions_like_any_other_and_become_rows(product, order):
    p = zelvo.problem()
    x = p.addVariables(4)[::order]
    A = np.array([[1.0, 0.0, 2.0, -1.0], [0.0, 3.0, 0.0, 4.0], [0.0, 0.0, -2.5, 0.0]])
    r = product(A, x)
    ref = [zelvo.Sum(float(A[i, j]) * x[j] for j in range(4) if A[i, j]) for i in range(3)]
    for e, f in zip(r, ref):
        assert zelvo.isEqual(e, f) and str(e) == str(f)
    # Arithmetic on a row makes new expressions and leaves the row as it was.
    assert zelvo.isEqual(r[0] + 2 * x[1], ref[0] + 2 * x[1])
    assert zelvo.isEqual(-r[1], -1 * ref[1]) and zelvo.isEqual(r[1] * x[0], ref[1] * x[0])
    assert zelvo.isEqual(r[0], ref[0]) and zelvo.isEqual(r[1], ref[1])
    b = np.array([1.0, 2.0, 3.0])
    p.addConstraint(r <= b, r - 1.0 == -b, [e >= 1.0 for e in ref])
    M = np.zeros((3, 4))
    M[:, [v.index for v in x]] = A
    assert np.array_equal(dense_rows(p), np.vstack([M, M, M]))
    assert p.getRowType() == ["L"] * 3 + ["E"] * 3 + ["G"] * 3
    assert p.getRHS() == [1.0, 2.0, 3.0, 0.0, -1.0, -2.0, 1.0, 1.0, 1.0]


@pytest.mark.parametrize("cmp, rowtype", [("<=", "L"), (">=", "G"), ("==", "E")])
def test_array_comparisons_make_the_constraints_element_comparisons_make(px, cmp, rowtype):
    p, x = px
    # Bounds that land on 0, 1, a value of their own and no bound at all, for rows of a
    # product's block and for a row written in place after the product.
    A = np.array([[1.0, 2.0, 0.0], [0.0, 1.0, -1.0], [3.0, 0.0, 1.0], [1.0, 1.0, 1.0],
                  [0.0, 0.0, 2.0]])
    e = zelvo.Dot(sp.csr_matrix(A), x)
    e[0] += 0.5
    e[1] -= 1.0
    b = np.array([3.0, -2.0, 0.0, 1.0, np.inf])
    made = {"<=": lambda l, r: l <= r, ">=": lambda l, r: l >= r, "==": lambda l, r: l == r}[cmp]
    whole = made(e, b)
    for i in range(5):
        one = made(e[i], float(b[i]))
        assert (whole[i].lb, whole[i].ub) == (one.lb, one.ub)
        assert zelvo.isEqual(whole[i].getBody(), one.getBody())
        assert whole[i].getBody() is not e[i]
    p.addConstraint(whole[:4])
    assert p.getRowType() == [rowtype] * 4 and p.getRHS() == [2.5, -1.0, 0.0, 1.0]


A_RUNS = np.array([[1.0, 0.0, 2.0, 0.0], [0.0, 0.0, 0.0, 0.0], [0.0, 3.0, 0.0, -1.0],
                   [5.0, 0.0, 0.0, 0.0], [0.0, 2.0, 4.0, 1.0]])


def rows_of(x, rhs=1.0, A=A_RUNS):
    return zelvo.Dot(sp.csr_matrix(A), x) <= np.full(len(A), rhs)


# Calls mixing arrays of product rows with other constraints: runs of consecutive rows of
# one block, broken by an empty row, a row out of order, a named constraint, a second block,
# variables that are not the problem's first columns, or a plain constraint in between.
MIXES = {
    "one block": lambda x: [rows_of(x)],
    "named before": lambda x: [zelvo.constraint(x[0] <= 3.0, name="n"), rows_of(x)],
    "named row of the block before": lambda x: (
        lambda r: [zelvo.constraint(r[2], name="n"), r[3:]])(rows_of(x)),
    "two blocks": lambda x: [np.concatenate([rows_of(x), rows_of(x[::-1], 2.0)])],
    "out of order": lambda x: [np.array(list(rows_of(x))[::-1], dtype=object)],
    "interleaved": lambda x: [np.array([*rows_of(x)[:2], x[1] >= 0.5, *rows_of(x)[2:]],
                                       dtype=object)],
    "of the constraint type": lambda x: [rows_of(x).astype(zelvo._npconstraint)],
    "later columns": lambda x: [rows_of(x[1:], A=A_RUNS[:, :3]), rows_of(x)],
}


@pytest.mark.parametrize("mix", MIXES.values(), ids=MIXES.keys())
def test_runs_of_block_rows_enter_as_rows_entered_one_by_one(mix):
    def build(one_by_one):
        p = zelvo.problem()
        x = p.addVariables(5)
        p.addConstraint(x[4] >= 0.0)
        made = mix(x[:4])
        flat = [c for a in made for c in np.asarray(a, dtype=object).reshape(-1)]
        if one_by_one:
            for c in flat:
                p.addConstraint(c)
        else:
            p.addConstraint(*made)
        assert [c.index for c in flat] == list(range(1, len(flat) + 1))
        return (p.getRows(), p.getRHS(), p.getRowType(),
                [c.name for c in p.getConstraint()])

    assert build(False) == build(True)


def test_refused_constraint_arrays_leave_the_problem_unchanged():
    p, q = zelvo.problem(), zelvo.problem()
    x, y = p.addVariables(3), q.addVariables(3)
    A = np.array([[1.0, 2.0, 0.0], [0.0, 1.0, 3.0], [4.0, 0.0, 1.0]])
    p.addConstraint(zelvo.Dot(A[:1], x) <= np.ones(1))
    before = (p.getRows(), p.getRHS(), p.getConstraint())
    good = zelvo.Dot(A, x) <= np.ones(3)
    stray = (zelvo.Dot(A, y) <= np.ones(3))[1]
    for bad in (np.array([good[0], good[1], stray, good[2]], dtype=object),
                np.array([good[0], good[1], good[0]], dtype=object),
                [good, zelvo.Dot(A, y) >= np.zeros(3)]):
        counts = [sys.getrefcount(c) for c in good]
        with pytest.raises(zelvo.ModelError):
            p.addConstraint(bad)
        assert (p.getRows(), p.getRHS(), p.getConstraint()) == before
        assert [sys.getrefcount(c) for c in good] == counts
    # The refused calls left the objects free to be added after all.
    p.addConstraint(good)
    assert p.attributes.rows == 4 and p.getConstraint()[1:] == list(good)
    assert [c.index for c in good] == [1, 2, 3]


def test_product_rows_follow_columns_deleted_after_the_product():
    p = zelvo.problem()
    x = p.addVariables(4)
    A = np.array([[0.0, 1.0, 0.0, 2.0], [1.0, 0.0, 3.0, 0.0]])
    dense, sparse = zelvo.Dot(A, x), zelvo.Dot(sp.csr_matrix(A), x)
    p.delVariable(x[0])
    p.addConstraint(dense[:1] <= np.ones(1), sparse[:1] <= np.ones(1))
    assert p.getRows() == ([0, 2, 4], [0, 2, 0, 2], [1.0, 2.0, 1.0, 2.0])
    # A row naming the deleted variable is refused, on the way in or when it is compared.
    for rows in (dense, sparse):
        with pytest.raises(zelvo.ModelError):
            p.addConstraint(rows[1:] <= np.ones(1))
    assert p.attributes.rows == 2


def test_product_rows_outlive_their_array_and_problem_objects():
    p = zelvo.problem()
    x = p.addVariables(3)
    rows = zelvo.Dot(sp.csr_matrix(np.array([[1.0, 0.0, 2.0], [0.0, 4.0, 0.0]])), x)
    first = rows[0]
    body = (rows <= 1.0)[0].getBody()
    del rows, x
    assert str(first) == str(body) == "x(0) + 2 * x(2)"
    p.addConstraint(first <= 1.0, body >= 0.0)
    assert p.getRows() == ([0, 2, 4], [0, 2, 0, 2], [1.0, 2.0, 1.0, 2.0])


WRITES = {
    "term added": (lambda e, x: e.__iadd__(2 * x[1]), "x(0) + 2 * x(1) + 2 * x(2)"),
    "term cancelled": (lambda e, x: e.__isub__(x[0]), "2 * x(2)"),
    "scaled": (lambda e, x: e.__imul__(3), "3 * x(0) + 6 * x(2)"),
}


@pytest.mark.parametrize("write, written", WRITES.values(), ids=WRITES.keys())
def test_copies_of_a_product_row_stay_the_row_when_one_of_them_is_written(write, written):
    p = zelvo.problem()
    x = list(p.addVariables(3))
    before = [sys.getrefcount(v) for v in x]
    A = sp.csr_matrix(np.array([[1.0, 0.0, 2.0], [0.0, 4.0, 0.0]]))

    def copies():
        rows = zelvo.Dot(A, np.array(x, dtype=object))
        first = rows[0]
        return first, [(rows <= 1.0)[0].getBody(), zelvo.Sum([first]), 1.0 * first, 0.5 * first]

    first, others = copies()
    first = write(first, x)
    assert str(first) == written
    assert [str(o) for o in others] == ["x(0) + 2 * x(2)"] * 3 + ["0.5 * x(0) + x(2)"]
    # Written after the first one, each copy from its own read of the row.
    others[1] += x[1]
    assert str(others[1]) == "x(0) + x(1) + 2 * x(2)" and str(others[0]) == "x(0) + 2 * x(2)"
    del first, others
    assert [sys.getrefcount(v) for v in x] == before

    first, others = copies()
    write(first, x)
    p.addConstraint(others[0] <= 1.0, first <= 1.0, others[3] <= 1.0)
    want = zelvo.problem()
    y = want.addVariables(3)
    want.addConstraint(y[0] + 2 * y[2] <= 1.0, write(y[0] + 2 * y[2], y) <= 1.0,
                       0.5 * y[0] + y[2] <= 1.0)
    assert p.getRows() == want.getRows()


# ------------------------------------------------------------------ faults of the operands

PROBLEMS = []


def two_problems():
    p, q = zelvo.problem(), zelvo.problem()
    PROBLEMS[:] = [p, q]  # alive for the test: a freed problem's variables count as deleted
    return p.addVariables(2), q.addVariables(2)


@pytest.mark.parametrize("build", [
    lambda x, y: zelvo.Dot(np.ones(4), np.concatenate([x, y]).astype(zelvo._npvar)),
    lambda x, y: zelvo.Dot(np.ones((2, 4)), np.concatenate([x, y])),
    lambda x, y: zelvo.Dot(np.ones((2, 6)), np.concatenate([x, x, y])),
    lambda x, y: zelvo.Dot(np.concatenate([x, y]), np.ones((4, 1))),
    lambda x, y: zelvo.Dot(sp.csr_matrix(np.ones((1, 4))), np.concatenate([x, y])),
    lambda x, y: zelvo.Dot(np.concatenate([x, y]), sp.csr_matrix(np.ones((4, 1)))),
    lambda x, y: zelvo.Dot(sp.csr_matrix(np.ones((1, 2))),
                           np.array([x[0] + x[1], y[0]], dtype=object)),
    lambda x, y: zelvo.Dot(np.array([x[0] + 2 * x[1]], dtype=object),
                           np.array([y[0]], dtype=object)),
])
def test_variables_of_two_problems_never_join(build):
    x, y = two_problems()
    with pytest.raises(zelvo.ModelError, match="Variables from different problems"):
        build(x, y)


def test_operand_expressions_are_never_changed(px):
    _, x = px
    e = x[0] + 2 * x[1]
    copy = 1.0 * e
    objs = np.array([e, e, e], dtype=object)
    zelvo.Dot(np.array([1.0, 1.0, 1.0]), objs)
    zelvo.Dot(sp.csr_matrix(np.ones((2, 3))), objs)
    zelvo.Dot(x, sp.csc_matrix(np.ones((3, 2))))
    zelvo.Dot(objs, np.array(list(x), dtype=object))
    zelvo.Dot(np.array([1.0, 0.0, 0.0]), objs)
    zelvo.Dot(objs, np.array([e, x[2], e], dtype=object))
    assert zelvo.isEqual(e, copy)


@pytest.mark.parametrize("element", [None, "text", zelvo.constraint])
def test_kernels_refuse_bad_elements(px, element):
    _, x = px
    bad = np.empty(3, dtype=zelvo._npvar)
    bad[0], bad[2] = x[0], x[2]
    if element is zelvo.constraint:
        element = x[0] <= 1
    bad[1] = element
    for make in (lambda: zelvo.Dot(np.ones(3), bad), lambda: zelvo.Dot(np.ones((2, 3)), bad),
                 lambda: zelvo.Dot(bad, bad), lambda: zelvo.Dot(sp.csr_matrix(np.ones((2, 3))), bad),
                 lambda: zelvo.Dot(bad, sp.csc_matrix(np.ones((3, 2))))):
        with pytest.raises(zelvo.ModelError, match="not a variable"):
            make()
    objs = bad.astype(object)
    objs[1] = element if element is not None else objs[1]
    with pytest.raises((zelvo.ModelError, TypeError)):
        zelvo.Dot(np.ones(3), objs if element is not None else np.empty(3, dtype=object))


@pytest.mark.parametrize("make", [
    lambda x, o: zelvo.Dot(np.ones((3, 3)), o, out=o),
    lambda x, o: zelvo.Dot(o, np.ones((3, 3)), out=o),
    lambda x, o: zelvo.Dot(sp.csr_matrix(np.ones((3, 3))), o, out=o),
    lambda x, o: zelvo.Dot(sp.csr_matrix(np.ones((3, 3))), o, out=o[::-1]),
])
def test_out_sharing_memory_with_an_operand_is_refused(px, make):
    _, x = px
    o = np.array(list(x), dtype=object)
    with pytest.raises(zelvo.InterfaceError, match="shares memory with an operand"):
        make(x, o)
    assert all(a is b for a, b in zip(o, x))


@pytest.mark.filterwarnings("ignore")
def test_hostile_arrays_never_crash():
    """A seeded generator of hostile operands: every call either works or raises."""
    rng = np.random.default_rng(20261217)
    p = zelvo.problem()
    x = p.addVariables(6)
    q = zelvo.problem()
    other = q.addVariables(2)
    pool = [lambda: x[int(rng.integers(6))], lambda: None, lambda: "s", lambda: 1.5,
            lambda: other[0], lambda: x[0] <= 1, lambda: x[1] * x[2], lambda: x[3] / x[4]]

    def object_array(n, dtype):
        a = np.empty(n, dtype=dtype)
        for i in range(n):
            if rng.random() < 0.9:
                a[i] = pool[int(rng.integers(len(pool)))]()
        return a

    corrupted = []

    def operand():
        n = int(rng.integers(0, 5))
        kind = int(rng.integers(7))
        if kind == 0:
            return object_array(n, object)
        if kind == 1:
            return object_array(n, zelvo._npvar)
        if kind == 2:
            return rng.normal(size=(n, int(rng.integers(0, 4)))).astype(
                [np.float64, np.float32, np.int32][int(rng.integers(3))])
        if kind == 3:
            return object_array(2 * n + 1, object)[::-2]
        if kind == 4:
            m = sp.random(int(rng.integers(0, 5)), int(rng.integers(0, 5)), density=0.5,
                          format=["csr", "csc"][int(rng.integers(2))], random_state=rng)
            if m.nnz and rng.random() < 0.5:
                arr = [m.indptr, m.indices][int(rng.integers(2))]
                arr[int(rng.integers(len(arr)))] = int(rng.integers(-3, 10))
                corrupted.append(m)
            return m
        if kind == 5:
            # Distinct variables of one problem: the products that write their rows as a block.
            return np.asarray(x)[rng.permutation(6)[:n]]
        return rng.normal(size=(n,) + (int(rng.integers(1, 4)),) * int(rng.integers(0, 3)))

    calls = [
        lambda a, b, o: zelvo.Dot(a, b, out=o),
        lambda a, b, o: np.add(a, b, out=o) if o is not None else np.add(a, b),
        lambda a, b, o: zelvo.less_equal_obj(a, b),
        lambda a, b, o: a <= b,
        lambda a, b, o: zelvo.Sum(a),
        lambda a, b, o: p.addConstraint(zelvo.less_equal_obj(a, 1.0)),
    ]
    outcomes = set()
    for _ in range(3000):
        corrupted = []
        a, b = operand(), operand()
        if corrupted and sp.issparse(a) and sp.issparse(b):
            continue  # SciPy's own product of two matrices trusts their structure

        o = None
        r = rng.random()
        if r < 0.2 and isinstance(a, np.ndarray):
            o = a  # overlapping output
        elif r < 0.4:
            o = np.empty(int(rng.integers(0, 5)), dtype=[object, zelvo._npexpr][int(rng.integers(2))])
        # A corrupted matrix goes to Dot only: SciPy's own operations trust its structure.
        call = calls[0] if corrupted else calls[int(rng.integers(len(calls)))]
        try:
            call(a, b, o)
            outcomes.add("ok")
        except Exception as e:  # noqa: BLE001 - any Python error is fine, a crash is not
            outcomes.add(type(e).__name__)
    assert {"ok", "ModelError", "InterfaceError"} <= outcomes
