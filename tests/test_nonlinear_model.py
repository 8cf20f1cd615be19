"""Nonlinear modelling: module functions, arithmetic, printing and formula tokens (no solve)."""
import math

import numpy as np
import pytest

import zelvo as z

convert = z._convertExpr
MARK = (22, 0.0)
END = (0, 0.0)


@pytest.fixture
def xyw():
    p = z.problem()
    return p, [p.addVariable(name=n) for n in "xyw"]


def col(k):
    return (10, float(k))


def fn(code):
    return (12, float(code))


def op(code):
    return (31, float(code))


def const(v):
    return (1, float(v))


def formulas(p, obj):
    return convert(p, obj)[4]


def test_printing_follows_precedence(xyw):
    _, (x, y, w) = xyw
    s = z.sin
    deep = s(x)
    for _ in range(70):
        deep = -deep
    cases = [
        (s(x) + 2 * y, "sin(x) + 2 * y"),
        ((x + y) * s(w), "(x + y) * sin(w)"),
        (s(x) - (s(y) - s(w)), "sin(x) - (sin(y) - sin(w))"),
        (s(x) / (s(y) / s(w)), "sin(x) / (sin(y) / sin(w))"),
        ((s(x) / s(y)) / s(w), "sin(x) / sin(y) / sin(w)"),
        (-(s(x) + s(y)), "-(sin(x) + sin(y))"),
        (-s(x), "-sin(x)"),
        (-(x**3), "-x ** 3"),
        (z.user(lambda a: a, x), "user(user, x)"),
        (z.max(x, y), "max(x, y)"),
        (deep, "-" * 65 + "[MAX RECURS LEV]"),
    ]
    for obj, text in cases:
        assert str(obj) == text and repr(obj) == text


def test_sums_keep_one_linear_element_last(xyw):
    _, (x, y, w) = xyw
    s = z.sin(x) + y + 2
    assert str(s) == "sin(x) + 2 + y"
    s += w  # merged into the linear element, which stays last
    assert str(s) == "sin(x) + 2 + y + w"
    a, b = z.sin(x) + y, z.cos(w) + x
    before = str(b)
    assert str(a - b) == "sin(x) + -cos(w) + -x + y" and str(b) == before
    t = z.sin(x)
    t -= z.cos(w) + x
    assert str(t) == "sin(x) + -cos(w) + -x"
    n = z.sin(x)
    assert 0 + n is n and (n + 0) is not n and z.isEqual(n + 0, n)
    # Building a sum leaves the operands as they were, however it is extended later.
    e = x + 1
    u = z.sin(y) + e
    u += w
    assert str(e) == "1 + x"


def test_products_quotients_powers(xyw):
    _, (x, y, w) = xyw
    s = z.sin(x)
    assert z.isEqual(s * 1, s) and str(s * -1) == "-sin(x)" and s * 0 == 0.0
    assert str(s * 2) == "sin(x) * 2"
    p = s * 2
    p *= 3
    assert str(p) == "sin(x) * 6.0"
    p = s * 2
    p *= 0.5
    assert str(p) == "sin(x)"
    p = s * 2
    p *= p  # a snapshot of the right side: 4 sin(x)^2
    assert z.evaluate(p, solution={x: 1.0}) == pytest.approx(4 * math.sin(1) ** 2)
    with pytest.raises(z.ModelError, match="Division by zero"):
        s / 0
    assert z.isEqual(s / 1, s)
    d = x / z.sin(y)
    d /= w
    assert str(d) == "x / (sin(y) * w)"
    assert s**0 == 1.0
    e = s**2
    e **= 3
    assert str(e) == "sin(x) ** 6"  # integer exponents stay integers
    with pytest.raises(z.ModelError, match="Cannot obtain a power with a vector"):
        s ** np.array([1.0, 2.0])
    v = s + np.array([1.0, 2.0])
    assert [str(t) for t in v] == ["sin(x) + 1.0", "sin(x) + 2.0"]
    a = x & y
    a &= w
    assert str(a) == "and(x, y, w)"


def test_module_functions_on_numbers_objects_and_arrays(xyw):
    _, (x, y, _) = xyw
    assert z.sin(0) == 0.0 and z.log10(1000) == pytest.approx(3.0)
    assert math.isnan(z.sqrt(-1)) and z.sign(0) == 0.0 and z.sign(-3) == -1.0
    assert z.erf(0.5) == pytest.approx(math.erf(0.5)) and z.exp(1) == pytest.approx(math.e)
    n = z.sin(x)
    assert type(n) is z.nonlin and str(n) == "sin(x)"
    # Integer and bool arrays are computed in float64.
    for arr, want in [(np.array([1, 2]), [math.sin(1), math.sin(2)]),
                      (np.array([True, False]), [math.sin(1), 0.0]),
                      (np.array([0.5]), [math.sin(0.5)])]:
        got = z.sin(arr)
        assert got.dtype == np.float64 and np.allclose(got, want)
    objs = z.cos(np.array([x, y], dtype=object))
    assert [str(o) for o in objs] == ["cos(x)", "cos(y)"]
    with pytest.raises(z.ModelError, match="the argument must be a single expression"):
        z.sin([x, y])
    for call in (lambda: z.max(), lambda: z.max([])):
        with pytest.raises(z.ModelError, match="must have at least one argument"):
            call()
    assert z.max(x) is x and z.max([x]) is x
    assert str(z.max(x, y)) == str(z.max([x, y])) == "max(x, y)"
    assert z.max(np.array([2.5], dtype=np.float32)) == 2.5
    with pytest.raises(z.ModelError, match="Incorrect argument for zelvo.min function"):
        z.min(np.ones((2, 2)))


def test_user_function_nodes(xyw):
    _, (x, y, _) = xyw
    f = lambda a, b: a * b  # noqa: E731
    with pytest.raises(z.InterfaceError, match="expects a function and at least one"):
        z.user(f)
    with pytest.raises(z.InterfaceError, match="Invalid function passed to zelvo.user"):
        z.user(3, x)
    with pytest.raises(z.InterfaceError, match="Unknown value for argument derivatives: sometimes"):
        z.user(f, x, y, derivatives="sometimes")
    assert z.evaluate(z.user(f, x, y, derivatives="always"), solution={x: 2, y: 3}) == 6.0


@pytest.mark.parametrize("pieces, points", [
    ({(1, 4): "2x+1", (4, 6): "4x+5"}, [1, 3, 4, 9, 4, 21, 6, 29]),
    ({(0, 1): "x", (1, 2): "2x-1"}, [0, 0, 1, 1, 2, 3]),
    ({(0, 1): "x", (2, 3): "x"}, [0, 0, 1, 1, 2, 2, 3, 3]),
    ({(-1e20, 0): "-x", (0, 1e20): "x"}, [-0.88, 0.88, 0, 0, 0.88, 0.88]),
])
def test_pwl_breakpoints(xyw, pieces, points):
    p, (x, _, _) = xyw
    build = {"2x+1": 2 * x + 1, "4x+5": 4 * x + 5, "x": x, "2x-1": 2 * x - 1, "-x": -x}
    f = z.pwl({k: build[v] for k, v in pieces.items()})
    # The tokens carry the breakpoints last to first, then the variable.
    want = [MARK] + [const(v) for v in reversed(points)] + [col(0), fn(35), END]
    assert formulas(p, f) == [(-1000, 1.0, want)]
    # At the last breakpoint its value; beyond it along the last segment.
    xs, ys = points[0::2], points[1::2]
    slope = (ys[-1] - ys[-2]) / (xs[-1] - xs[-2])
    assert z.evaluate(f, solution={x: xs[-1]}) == pytest.approx(ys[-1])
    assert z.evaluate(f, solution={x: xs[-1] + 1}) == pytest.approx(ys[-1] + slope)


def test_pwl_refusals(xyw):
    _, (x, y, _) = xyw
    cases = [
        ({(0, 2): x, (1, 3): x}, r"Interval \[0.0,2.0\] overlaps with \[1.0,3.0\]"),
        ({(0, 1): 1, (1, 2): 2}, "No variable specified"),
        ({(0, 1): x, (1, 2): y}, "contains variable y while another"),
        ({(0, 1): x * y}, "must be a constant or a linear function"),
        ({None: x}, "No interval specified for this piecewise linear function"),
        ([(0, 1), x], "only accepts a dictionary"),
    ]
    for arg, message in cases:
        with pytest.raises(z.ModelError, match=message):
            z.pwl(arg)
    step = z.pwl({(0, 1): 1, (1, 2): 2, None: x})
    assert z.evaluate(step, solution={x: 0.5}) == 1.0


def test_formula_tokens(xyw):
    p, (x, y, w) = xyw
    s = z.sin
    five = z.exp(s(x) + s(y) + s(w) + z.cos(x) + z.cos(y))
    sins = [[MARK, col(k), fn(27)] for k in range(3)]
    coss = [[MARK, col(k), fn(28)] for k in range(2)]
    cases = [
        (s(x), [(-1000, 1.0, [MARK, col(0), fn(27), END])]),
        (z.exp(3 * x + 2 * y),
         [(-1000, 1.0, [MARK, const(3), col(0), op(3), const(2), col(1), op(3), op(5),
                        fn(16), END])]),
        (z.max(x, y, w), [(-1000, 1.0, [MARK, col(2), col(1), col(0), fn(34), END])]),
        (x & y, [(-1000, 1.0, [MARK, col(1), col(0), fn(33), END])]),
        (x**3, [(-1000, 1.0, [col(0), const(3), op(2), END])]),
        # a b + c d + + e +
        (five, [(-1000, 1.0, [MARK] + sins[0] + sins[1] + [op(5)] + sins[2] + coss[0] +
                 [op(5), op(5)] + coss[1] + [op(5), fn(16), END])]),
        (x * s(y), [(0, 1.0, [MARK, col(1), fn(27), END])]),
        (s(y) * 3, [(-1000, 1.0, [MARK, col(1), fn(27), const(3), op(3), END])]),
        (s(y) - z.cos(w), [(-1000, 1.0, [MARK, col(1), fn(27), END]),
                           (-1000, -1.0, [MARK, col(2), fn(28), END])]),
        # An expression that has lost its terms still writes its constant.
        (z.exp(z.expression() + 0), [(-1000, 1.0, [MARK, const(0), fn(16), END])]),
        (2.5 * x * y * s(w) + x, None),
    ]
    for obj, want in cases:
        got = formulas(p, obj)
        if want is not None:
            assert got == want, str(obj)
        counts = convert(p, obj, count_only=True)
        assert counts[3] >= sum(len(t) for _, _, t in got)


def test_formula_depth_budget(xyw):
    p, (x, _, _) = xyw
    n = x
    for _ in range(63):
        n = abs(n)
    assert len(formulas(p, n)[0][2]) == 2 * 63 + 2  # x lies 63 steps below the top
    with pytest.raises(z.ModelError, match="expression tree depth reached the maximum"):
        formulas(p, abs(n))


def test_evaluate_needs_an_object(xyw):
    p, (x, _, _) = xyw
    with pytest.raises(z.InterfaceError, match="No object to evaluate"):
        z.evaluate(solution={x: 1.0})
    q = z.problem()
    y = q.addVariable()
    q.__exit__(None, None, None)
    with pytest.raises(z.ModelError, match="^Problem is not initialized$"):
        z.evaluate(z.sin(x), problem=q)
