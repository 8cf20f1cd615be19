"""Operators on variables, terms and expressions: printed forms, kinds, identities."""

import sys
import warnings

import numpy as np
import pytest

import zelvo


@pytest.fixture
def xyz(prob):
    return [prob.addVariable(name=n) for n in "xyz"]


def kind(o):
    return type(o).__name__


def test_printed_forms(xyz):
    x, y, z = xyz
    cases = [
        (3 + 2 * x - y + x**2 - 0.5 * x * y, "3 + 2 * x - y + x ** 2 - 0.5 * x * y"),
        (-x + 2 * y, "-x + 2 * y"),
        (zelvo.expression(), "0"),
        (x + 1, "1 + x"),
        (0 + x, "x"),
        (3 - x, "3 - x"),
        (x - 3, "-3 + x"),
        (2 * x, "2 * x"),
        (-(2 * x), "-2 * x"),
        (-x, "-x"),
        ((2 * x) / 2, "x"),
        (y * x, "x * y"),
        (x * x, "x ** 2"),
        (3 * (x * y), "3 * x * y"),
        (-(x * y), "-x * y"),
        ((x * y) - (x * y), "0 * x * y"),
        (-1.5 + 2 * x, "-1.5 + 2 * x"),
        (2 * x + 0 - 2 * x + x, "x"),
        (x + y - 3 * z, "x + y - 3 * z"),
        ((x + 1) ** 2, "1 + 2 * x + x ** 2"),
        (zelvo.Sum([x, y]) * -2, "-2 * x - 2 * y"),
    ]
    for obj, text in cases:
        assert str(obj) == text and repr(obj) == text


def test_result_kinds_and_identities(xyz):
    x, y, _ = xyz
    t = 2 * x
    q = x * y
    same = [x + 0, x - 0, x * 1, 1 * x, x / 1, x**1, t**1]
    assert all(o is x for o in same[:-1]) and same[-1] is t
    table = [
        (x + x, "linterm"),
        (x - x, "float"),
        (x + y, "expression"),
        (0 * x, "float"),
        (x * y, "quadterm"),
        (x * x, "quadterm"),
        (x * q, "nonlinear"),
        (x / x, "float"),
        (0 / x, "float"),
        (2 / x, "nonlinear"),
        (x / y, "nonlinear"),
        (x / (2 * x), "nonlinear"),
        (x**0, "float"),
        (x**3, "nonlinear"),
        (x**0.5, "nonlinear"),
        (x**y, "nonlinear"),
        (2**x, "nonlinear"),
        (1**x, "float"),
        (abs(x), "nonlinear"),
        (t + 3 * x, "linterm"),
        (t - t, "float"),
        (t + y, "expression"),
        (t * (3 * y), "quadterm"),
        (t * 0, "float"),
        (t / x, "float"),
        ((6 * x) / (3 * x), "float"),
        (t / y, "nonlinear"),
        (3 / t, "nonlinear"),
        (t**2, "quadterm"),
        (t**3, "nonlinear"),
        (q + q, "quadterm"),
        (q + x, "expression"),
        (q + 1, "expression"),
        (q * 0, "quadterm"),
        (q * q, "nonlinear"),
        (q / x, "linterm"),
        (q / q, "float"),
        (q / (x * 2), "linterm"),
        (q**2, "nonlinear"),
        ((x + 1) ** 3, "nonlinear"),
        ((x * y + 1) * (x + 1), "nonlinear"),
        ((x + 1) / x, "nonlinear"),
    ]
    for obj, k in table:
        assert kind(obj) == k, (str(obj), k)
    assert t + 0 is not t and str(t + 0) == "2 * x" and str(0 - t) == "-2 * x"
    assert (q + 0) is not q and str(q + 0) == "x * y"
    assert x**0 == 1.0 and x / x == 1.0 and t / x == 2.0


@pytest.mark.parametrize(
    "make, text",
    [
        (lambda x, y: x / 0, "Division of variable by zero"),
        (lambda x, y: (2 * x) / 0, "Division by zero"),
        (lambda x, y: (x * y) / 0, "Division by zero of a bilinear term"),
        (lambda x, y: (x + 1) / 0, "Division by zero"),
        (lambda x, y: (x + 1) / zelvo.expression(), "Division by zero"),
        (lambda x, y: (x * y) / (0 * (x * y)), "Division by zero of a bilinear term"),
        (lambda x, y: x ** np.array([1, 2]), "Cannot obtain a power with a vector"),
        (lambda x, y: x + "a", "Invalid operand in expression"),
    ],
)
def test_operator_errors(xyz, make, text):
    x, y, _ = xyz
    with pytest.raises(zelvo.ModelError, match=text):
        make(x, y)


def test_inplace_semantics(xyz):
    x, y, _ = xyz
    e = x + 1
    f = e
    e += y
    assert f is e and str(e) == "1 + x + y"
    e = e + y
    assert f is not e and str(f) == "1 + x + y"
    g = 2 * x + 3
    h = g
    g *= 2
    assert g is h and str(g) == "6 + 4 * x"
    r = g
    g *= 0
    assert g == 0.0 and str(r) == "6 + 4 * x"
    g = r
    g /= 2
    assert g is r and str(g) == "3 + 2 * x"
    with pytest.raises(zelvo.ModelError, match="Division by zero"):
        g /= 0
    # The same object on both sides works on a snapshot of the right side.
    e = x + 2 * y + 1
    e -= e
    assert str(e) == "0" and zelvo.isEqual(e, 0)
    e = x + 2 * y + 1
    e += e
    assert str(e) == "2 + 2 * x + 4 * y"
    t = 2 * x
    u = t
    t += 1
    assert u is not t and str(u) == "2 * x"
    t = u
    t += 0
    assert t is u
    v = x
    v **= 0
    assert v == 1.0
    with pytest.raises(zelvo.ModelError, match="Division by zero"):
        v = x
        v /= 0
    n = x * y + 1
    before = str(n)
    n2 = n
    n2 *= x
    assert kind(n2) == "nonlinear" and str(n) == before


@pytest.mark.parametrize("change", [
    lambda e, x, y, z: e.__iadd__(1.5),
    lambda e, x, y, z: e.__iadd__(z),
    lambda e, x, y, z: e.__isub__(2 * x),
    lambda e, x, y, z: e.__imul__(3),
    lambda e, x, y, z: e.__itruediv__(2),
    lambda e, x, y, z: e.__iadd__(x * y),
    lambda e, x, y, z: e.__iadd__(-3 * y),
])
def test_copies_and_constraint_bodies_change_alone(xyz, change):
    # Copies of an expression and the body of a constraint written from it hold the same terms
    # as the expression until one of them changes; a change of one is never seen in another.
    x, y, z = xyz
    before = [sys.getrefcount(v) for v in xyz]
    e = 2 * x + 3 * y + 5 * x * y + 4
    text = str(e)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", zelvo.DeprecationWarning)
        c = e <= 1
        body = c.body
        copies = [body, e + 0, 1.0 * e]
        texts = [str(o) for o in copies]
        change(e, x, y, z)
        assert str(e) != text
        assert [str(o) for o in copies] == texts and str(c.body) == texts[0]
        changed = str(e)
        for o in copies:
            o += 7 * z
            o *= 2
        assert str(e) == changed and str(c.body) == str(body) != texts[0]
    del e, c, body, copies, o
    assert [sys.getrefcount(v) for v in xyz] == before


def test_quadratic_pairs_and_extraction(xyz):
    x, y, _ = xyz
    e = x * y + 8 * x**2
    assert e.extractQuadratic() == ([x, x], [x, y], [8.0, 1.0])
    assert (x + 2 * y).extractLinear() == ([x, y], [1.0, 2.0])
    assert (2 * x).extractLinear() == ([x], [2.0])
    assert (3 * x * y).extractQuadratic() == ([x], [y], [3.0])
    assert zelvo.expression().extractLinear() == ([], [])
    p = (x + 1) * (y + 1)
    assert str(p) == "1 + x + y + x * y"
    w = x * y
    w2 = w + y * x
    assert str(w2) == "2 * x * y"


def test_mixed_problems_and_deleted_variables(xyz):
    x, y, _ = xyz
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", zelvo.DeprecationWarning)
        u = zelvo.var(name="u")
    other = zelvo.problem()
    w = other.addVariable(name="w")
    for make in (lambda: x + u, lambda: x * u, lambda: (x + 1) + u, lambda: x <= u):
        with pytest.raises(zelvo.ModelError, match="Linked variables and unlinked variables"):
            make()
    e = x + 1
    with pytest.raises(zelvo.ModelError, match="Linked variables and unlinked"):
        e += u
    assert str(e) == "1 + x"
    with pytest.raises(zelvo.ModelError, match="Variables from different problems"):
        x + w


def test_numpy_operands(xyz):
    x, y, _ = xyz
    a = x + np.array([1, 2])
    assert isinstance(a, np.ndarray) and [str(v) for v in a] == ["1 + x", "2 + x"]
    m = x * np.array([1, 2])
    assert m[0] is x and str(m[1]) == "2 * x"


def test_constraints_from_comparisons(xyz):
    x, y, _ = xyz
    cases = [
        (x + 2 >= 5, 2, 3.0, 1e20, "x"),
        (3 * x == 6, 3, 6.0, 6.0, "3 * x"),
        (x <= y, 1, -1e20, 0.0, "x - y"),
        (x + y + 1 <= 4, 1, -1e20, 3.0, "x + y"),
        (2 <= x, 2, 2.0, 1e20, "x"),
        (x == y, 3, 0.0, 0.0, "x - y"),
        (x * y <= 1, 1, -1e20, 1.0, "x * y"),
    ]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", zelvo.DeprecationWarning)
        for c, type_, lb, ub, body in cases:
            assert (c.type, c.lb, c.ub, str(c.body)) == (type_, lb, ub, body)
    for make in (lambda: x < y, lambda: x != y, lambda: x > 1):
        with pytest.raises(zelvo.ModelError, match="cannot enforce"):
            make()


def test_structural_equality_when_constraint_operators_are_off(xyz):
    x, y, _ = xyz
    zelvo._setConstraintOperatorsEnabled(False)
    try:
        assert x == x and x + y == y + x and not (x == y) and x != y
        assert 2 * x == x * 2 and zelvo.expression() + 3 == 3.0 and not (zelvo.expression() + 3 == 4)
        e = x + y
        e -= y
        assert e == x  # an emptied inner part compares like an absent one
        q = x * y + x
        q -= x * y
        assert q == x
        with pytest.raises(TypeError, match="'<=' not supported between instances of 'var' and 'var'"):
            x <= y
        assert x in [y, x] and {x: 1}[x] == 1
    finally:
        zelvo._setConstraintOperatorsEnabled(True)
    assert zelvo.isEqual(x + 1, 1 + x) and not zelvo.isEqual(x, y)


def test_logical_and_nonlinear_nodes(xyz):
    x, y, _ = xyz
    a = x & y
    assert kind(a) == "nonlinear"
    with pytest.warns(zelvo.ModelWarning, match="Converting logical nonlinear expression to Boolean"):
        assert bool(a)
    b = a
    b &= a  # appends a snapshot, never the list into itself
    assert b is a and str(zelvo.evaluate(b, solution={x: 1, y: 1})) == "1.0"
    p = x**3
    p **= 2
    assert zelvo.evaluate(p, solution={x: 2}) == 64.0
    r = x**3
    r **= 0.5
    assert zelvo.evaluate(r, solution={x: 4}) == pytest.approx(8.0)
    s = x * x
    s **= 0.5
    assert zelvo.evaluate(s, solution={x: -3}) == pytest.approx(3.0)
    n = abs(x) * 2
    assert n.extractLinear() == ([], [])
    tree = 2 * x + zelvo.Sum([abs(y)]) - 3 * (x / 2)
    assert kind(tree) == "nonlinear"


def test_nonlinear_bodies_copies_and_extraction(xyz):
    x, y, _ = xyz
    n = abs(x)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", zelvo.DeprecationWarning)
        c = n <= 1
        assert c.body is n and (c.type, c.lb, c.ub) == (1, -1e20, 1.0)
        # (1 - n) - 0 is a copy of 1 - n, whose second operand becomes the body.
        d = 1 - n <= 0
        assert zelvo.isEqual(d.body, n) and (d.type, d.lb, d.ub) == (2, 1.0, 1e20)
    # A constant expression times a node copies the node with the factor.
    three = zelvo.expression() + 3
    for obj, value in [(three * n, 6.0), (three * (-n), -6.0), (three * (n * 2), 12.0)]:
        assert kind(obj) == "nonlinear"
        assert zelvo.evaluate(obj, solution={x: -2, y: 0}) == value
    assert zelvo.evaluate(zelvo.Sum([n]), solution={x: -2}) == 2.0
    tree = 2 * x + abs(y) - 3 * (x / 2)
    assert tree.extractLinear() == ([x], [0.5])
    assert (abs(y) + x * y - 2 * (x * y)).extractQuadratic() == ([x], [y], [-1.0])
    assert ((x * y) * x).extractLinear() == ([], [])


def test_deep_nonlinear_trees_fail_cleanly(xyz):
    x, y, _ = xyz
    n = abs(x)
    for _ in range(3000):
        n = abs(n) + abs(y)  # a sum nested in a sum, 3000 deep
    m = n * 2 + x  # the first variable of a deep tree is still found
    assert kind(m) == "nonlinear"
    with pytest.raises(RecursionError):
        zelvo.isEqual(n, n)
    with pytest.raises(RecursionError):
        zelvo._convertExpr(zelvo.problem(), n, count_only=True)
    with pytest.raises(RuntimeError, match="exceeded recursion depth"):
        zelvo.evaluate(n, solution={x: 1, y: 1})


def test_long_sums_agree_whatever_the_container(prob):
    # Past a thousand items a sum sizes its table for the rest; repeats, numbers, None and an
    # expression after that point must still add up term by term.
    x = prob.addVariables(1400, name="")
    items = [x[k % 1400] for k in range(1500)] + [2.0, None, 3 * x[0] - x[1400 - 1], x[5] * 0]
    want = {k: 1.0 for k in range(1400)}
    for k in range(1400, 1500):
        want[k % 1400] += 1.0
    want[0] += 3.0
    del want[1399]  # 1 - 1: an exact zero is not kept
    flat = np.array(items[:1500], dtype=object)
    for coll, extra in ((items, 2.0), (tuple(items), 2.0), (flat, 0.0), (flat.flat, 0.0),
                        (iter(items), 2.0)):
        e = zelvo.Sum(coll)
        got = dict(zip((v.index for v in e.extractLinear()[0]), e.extractLinear()[1]))
        base = want if extra else {k: 1.0 + (1.0 if k < 100 else 0.0) for k in range(1400)}
        assert got == base and zelvo.evaluate(e, solution=[0.0] * 1400) == extra
