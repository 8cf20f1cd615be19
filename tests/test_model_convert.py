"""Conversion of modelling objects into solver row data, and rows read back from the solver."""

import pytest

import zelvo

convert = zelvo._convertExpr


@pytest.fixture
def xyz(prob):
    return [prob.addVariable(name=n) for n in "xyz"]


@pytest.mark.parametrize("inplace", [False, True])
def test_rows_convert_sorted_with_halved_quadratics(prob, xyz, inplace):
    x, y, z = xyz
    cases = [
        (3 * x, 0.0, [(0, 3.0)], []),
        (5 + 3 * z + 2 * x + 0 * y, 5.0, [(0, 2.0), (2, 3.0)], []),
        (z + y + x, 0.0, [(0, 1.0), (1, 1.0), (2, 1.0)], []),
        (2 * x * y, 0.0, [], [(0, 1, 1.0)]),
        (2 * x**2, 0.0, [], [(0, 0, 2.0)]),
        (4.5, 4.5, [], []),
        ((z + 1) * (y + x), 0.0, [(0, 1.0), (1, 1.0)], [(0, 2, 0.5), (1, 2, 0.5)]),
        (zelvo.Sum(2 * v * w for v in (z, x, y) for w in (y, z)), 0.0, [],
         [(0, 1, 1.0), (0, 2, 1.0), (1, 1, 2.0), (1, 2, 2.0), (2, 2, 2.0)]),
    ]
    for obj, const, lin, quad in cases:
        c, got_lin, got_quad, counted = convert(prob, obj, inplace=inplace)[:4]
        assert (c, got_lin, got_quad) == (const, lin, quad), str(obj)
        assert counted[0] >= len(lin) and counted[1] >= len(quad)


def test_objective_form_doubles_quadratics(prob, xyz):
    x, y, _ = xyz
    assert convert(prob, 2 * x * y, objective=True)[2] == [(0, 1, 2.0)]
    assert convert(prob, 2 * x**2, objective=True)[2] == [(0, 0, 4.0)]
    assert convert(prob, 3 + x * y + y * y, objective=True)[:3] == (3.0, [], [(0, 1, 1.0), (1, 1, 2.0)])


def test_counting_a_number_counts_nothing(prob):
    assert convert(prob, 7)[3] == (0, 0, 0, 0)


def test_nonlinear_counts_never_undercount(prob, xyz):
    x, y, _ = xyz
    emptied = zelvo.expression() + x
    emptied -= x
    assert convert(prob, x + abs(y), count_only=True) == (1, 0, 1, 4)
    # An expression operand counts at least one token, even with nothing left in it.
    assert convert(prob, abs(emptied), count_only=True) == (0, 0, 1, 4)
    assert convert(prob, abs(x) - abs(y), count_only=True) == (0, 0, 2, 8)
    abs_y = [(22, 0.0), (10, 1.0), (12, 17.0), (0, 0.0)]
    assert convert(prob, abs(y) + x + 4)[:3] == (4.0, [(0, 1.0)], [])
    assert convert(prob, abs(y) + x + 4)[4] == [(-1000, 1.0, abs_y)]
    # A product's variable is the formula's column.
    assert convert(prob, x * abs(y))[4] == [(0, 1.0, abs_y)]


def test_conversion_errors(prob, xyz):
    x, _, _ = xyz
    other = zelvo.problem()
    q = other.addVariable(name="q")
    with pytest.raises(zelvo.ModelError, match="Variable in linear term defining constraint is from a different problem"):
        convert(prob, 2 * q)
    with pytest.raises(zelvo.ModelError, match="Variable in linear part of constraint is from a different problem"):
        convert(prob, q + 1)
    with pytest.raises(zelvo.ModelError, match="Invalid object in operation"):
        convert(prob, "text")


def test_unlinked_variable_does_not_belong(prob):
    import warnings

    with warnings.catch_warnings():
        warnings.simplefilter("ignore", zelvo.DeprecationWarning)
        u = zelvo.var(name="u")
    with pytest.raises(zelvo.ModelError, match="Variable in linear term defining constraint does not belong"):
        convert(prob, 2 * u)
    with pytest.raises(zelvo.ModelError, match="Variable in quadratic part of constraint does not belong"):
        convert(prob, u * u + 1)


def test_rows_read_back_from_the_solver(prob, xyz):
    x, y, z = xyz
    rows = prob.addConstraint(2 * x + 3 * y <= 5, x * x + 2 * x * y + z == 1, y >= x - 4)
    first, second, third = rows
    assert (first.type, first.rhs, second.rhs, third.type, third.rhs) == (1, 5.0, 1.0, 2, -4.0)
    assert zelvo.isEqual(first.getBody(), 2 * x + 3 * y)
    assert zelvo.isEqual(second.getBody(), x * x + 2 * x * y + z)
    assert zelvo.isEqual(third.getBody(), y - x)


def test_linear_rows_read_back_sorted_with_constants_moved(prob):
    v = [prob.addVariable(name=f"v{k}") for k in range(12)]
    body = zelvo.Sum((k + 1) * v[k] for k in reversed(range(12))) - 7
    cancelled = v[3] + v[5] - v[3]
    rows = prob.addConstraint([body >= 3, cancelled <= 2, 0 * v[1] + 4 == v[2]])
    assert [(r.type, r.rhs) for r in rows] == [(2, 10.0), (1, 2.0), (3, 4.0)]
    assert zelvo.isEqual(rows[0].getBody(), body + 7)
    assert zelvo.isEqual(rows[1].getBody(), 1.0 * v[5])
    assert zelvo.isEqual(rows[2].getBody(), 1.0 * v[2])
