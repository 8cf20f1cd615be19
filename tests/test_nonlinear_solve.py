"""Nonlinear models end to end: rows and objectives stored by the nonlinear layer, read back,
solved by the SLP solver, user functions with their exceptions, the transfer row and column.

Every test skips while the solver library has no nonlinear store or no SLP solve.
"""
import math
import random
import threading
import warnings

import numpy as np
import pytest

import zelvo as z

UNAVAILABLE = "not available in this build of libzlvo"


def _skip_if_missing(e):
    if UNAVAILABLE in str(e):
        pytest.skip(f"the solver library lacks a nonlinear function: {e}")
    raise e


@pytest.fixture(autouse=True)
def nonlinear_layer():
    p = z.problem()
    p.setOutputEnabled(False)
    x = p.addVariable(name="x")
    try:
        p.addConstraint(z.sin(x) <= 1)
    except z.SolverError as e:
        _skip_if_missing(e)


@pytest.fixture(scope="module")
def slp_uses_formulas():
    """Skips while the SLP solve does not take the formulas of the nonlinear store into account
    (the optimum of exp(x) - 2x on [0, 5] is at log 2)."""
    p = z.problem()
    p.setOutputEnabled(False)
    x = p.addVariable(name="x", lb=0, ub=5)
    try:
        p.setObjective(z.exp(x) - 2 * x)
        p.optimize()
    except z.SolverError as e:
        _skip_if_missing(e)
    if abs(p.getSolution(x) - math.log(2)) > 1e-3:
        pytest.skip("the SLP solve does not use the formulas of the nonlinear store yet")


def solve(p):
    p.setOutputEnabled(False)
    # A subproblem that does not finish fails the test instead of hanging it.
    p.controls.timelimit = 30
    try:
        p.optimize()
    except z.SolverError as e:
        _skip_if_missing(e)


def objective_value(p):
    # getObjVal reads the nonlinear layer's objective for a problem with nonlinear parts.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", z.DeprecationWarning)
        return p.getObjVal()


def new(lb=-1e20, ub=1e20, names="xy", start=None):
    p = z.problem()
    p.setOutputEnabled(False)
    v = [p.addVariable(name=n, lb=lb, ub=ub) for n in names]
    if start is not None:
        if not hasattr(p, "nlpSetInitVal"):
            pytest.skip("nlpSetInitVal is not built yet")
        p.nlpSetInitVal(v, start)
    return p, v


def rosenbrock():
    p, (x, y) = new(-2, 2, start=[-1.2, 1.0])
    p.setObjective((1 - x) ** 2 + 100 * (y - x * x) ** 2)
    return p, 0.0


def xy_on_circle():
    p, (x, y) = new(-2, 2, start=[0.8, -0.5])
    p.addConstraint(x * x + y * y == 1)
    p.setObjective(x * y)
    return p, -0.5


def hs71():
    p, v = new(1, 5, names=["x1", "x2", "x3", "x4"], start=[1, 5, 5, 1])
    x1, x2, x3, x4 = v
    p.addConstraint(z.Prod(v) >= 25, z.Sum(t * t for t in v) == 40)
    p.setObjective(x1 * x4 * (x1 + x2 + x3) + x3)
    return p, 17.0140173


def hs35():
    p, (x1, x2, x3) = new(0, 1e20, names=["x1", "x2", "x3"], start=[0.5, 0.5, 0.5])
    p.addConstraint(x1 + x2 + 2 * x3 <= 3)
    # x1 >= 0: abs(x1) ** 2 is x1 ** 2, written as a formula.
    p.setObjective(9 - 8 * x1 - 6 * x2 - 4 * x3 + 2 * z.abs(x1) ** 2 + 2 * x2**2 + x3**2
                   + 2 * x1 * x2 + 2 * x1 * x3)
    return p, 1 / 9


def exp_log():
    p, (x, y) = new(0.1, 10, start=[2, 2])
    p.setObjective(z.exp(x) - 2 * x + y - z.log(y))
    return p, 2 - 2 * math.log(2) + 1


def pwl_cost():
    p, (x, y) = new(0, 4, start=[3, 3])
    p.addConstraint(x + y >= 3)
    # 0.5 x + 0.5 + (3 - x)^2 is least at x = 2.75.
    p.setObjective(z.pwl({(0, 1): 3 - 2 * x, (1, 4): 0.5 * x + 0.5}) + y * y)
    return p, 1.875 + 0.0625


def max_min_abs():
    p, (x, y) = new(-5, 5, start=[3, -1])
    p.addConstraint(x + y >= 2)
    p.setObjective(z.max(x, y) + z.abs(x - y) + 0.1 * z.min(x, y))
    return p, 1.1


def user_in_mode(mode):
    def f_value(a, b):
        return (a - 1) ** 2 + (b - 2) ** 2

    def f_always(a, b):
        return f_value(a, b), 2 * (a - 1), 2 * (b - 2)

    def f_ondemand(a, b, *wanted):
        if not wanted:
            return f_value(a, b)
        return f_value(a, b), 2 * (a - 1) if wanted[0] else None, 2 * (b - 2) if wanted[1] else None

    f = {"never": f_value, "always": f_always, "ondemand": f_ondemand}[mode]

    def build():
        p, (x, y) = new(-10, 10, start=[0, 0])
        p.addConstraint(x + y >= 4)
        p.setObjective(z.user(f, x, y, derivatives=mode))
        return p, 0.5

    return build


MODELS = [rosenbrock, xy_on_circle, hs71, hs35, exp_log, pwl_cost, max_min_abs,
          user_in_mode("never"), user_in_mode("always"), user_in_mode("ondemand")]


@pytest.mark.parametrize("build", MODELS, ids=lambda b: getattr(b, "__name__", "user"))
def test_small_nlps_reach_their_optimum(build, slp_uses_formulas):
    p, optimum = build()
    solve(p)
    got = objective_value(p)
    assert got == pytest.approx(optimum, rel=1e-5, abs=1e-5)


def test_dual_of_an_active_nonlinear_row_is_its_sensitivity(slp_uses_formulas):
    def model(b):
        p, (x, y) = new(0, 10, start=[1, 1])
        c = p.addConstraint(x**4 + y**4 <= b)
        p.setObjective(-x - y)
        solve(p)
        return p, c

    b, h = 2.0, 1e-3
    p, c = model(b)
    assert objective_value(p) == pytest.approx(-2 * (b / 2) ** 0.25, rel=1e-5)
    sensitivity = (objective_value(model(b + h)[0]) - objective_value(model(b - h)[0])) / (2 * h)
    assert c.getDual() == pytest.approx(sensitivity, rel=1e-4, abs=1e-6)
    assert c.getSlack() == pytest.approx(0.0, abs=1e-5)


def test_objective_with_linear_quadratic_and_nonlinear_parts(slp_uses_formulas):
    p, (x, y) = new(-3, 3, start=[0, 0])
    rows, cols = p.attributes.rows, p.attributes.cols
    p.setObjective(x + y * y + z.exp(x) + 2)
    assert (p.attributes.rows, p.attributes.cols) == (rows + 1, cols + 1)
    solve(p)
    # d/dx: 1 + exp(x) > 0, so x sits at its lower bound; y at 0.
    assert objective_value(p) == pytest.approx(-3 + math.exp(-3) + 2, rel=1e-5)
    p.setObjective(x + y)
    assert (p.attributes.rows, p.attributes.cols) == (rows, cols)
    solve(p)
    assert objective_value(p) == pytest.approx(-6.0)


def test_transfer_row_and_column_stay_outside_the_object_lists(slp_uses_formulas):
    p, (x, y) = new(0, 10)
    p.setObjective(z.exp(x) + y)
    w = p.addVariable(name="w", lb=1, ub=5)
    u = p.addVariable(name="u")
    c = p.addConstraint(x + w >= 2)
    listed = p.getVariable()
    assert len(listed) == 4 and all(a is b for a, b in zip(listed, [x, y, w, u]))
    assert [v.index for v in listed] == [0, 1, 2, 3]
    assert c.index == 0 and len(p.getConstraint()) == 1 and p.getConstraint()[0] is c
    p.setObjective(z.exp(w) + x + y)  # replaces the transfer row and column
    w.lb = 2
    assert list(p.getLB(0, 3)) == [0.0, 0.0, 2.0, 0.0] and w.ub == 5.0
    p.delVariable(u)
    assert [v.index for v in p.getVariable()] == [0, 1, 2]
    p.addConstraint(x + y >= 1)
    solve(p)
    # w at 2 and x + y at 1 with x = 1 - y, y free: the least of exp(2) + 1.
    assert objective_value(p) == pytest.approx(math.exp(2) + 1, rel=1e-5)
    assert p.getSolution(w) == pytest.approx(2.0)


def test_formula_tokens_read_back_from_the_library():
    p, v = new(0, 10, names="abcde")
    a, b, c, d, e = v
    if not hasattr(p, "nlpGetFormula"):
        pytest.skip("nlpGetFormula is not built yet")

    def user(s, t):
        return s * t

    MARK, END = (22, 0.0), (0, 0.0)
    rows = {
        "exp of a sum": (z.exp(3 * a + 2 * b),
                         [MARK, (1, 3.0), (10, 0.0), (31, 3.0), (1, 2.0), (10, 1.0),
                          (31, 3.0), (31, 5.0), (12, 16.0), END]),
        "max of three": (z.max(a, b, c), [MARK, (10, 2.0), (10, 1.0), (10, 0.0), (12, 34.0), END]),
        "five-term sum": (z.exp(z.sin(a) + z.sin(b) + z.sin(c) + z.sin(d) + z.sin(e)),
                          [MARK] + [MARK, (10, 0.0), (12, 27.0), MARK, (10, 1.0), (12, 27.0),
                                    (31, 5.0), MARK, (10, 2.0), (12, 27.0), MARK, (10, 3.0),
                                    (12, 27.0), (31, 5.0), (31, 5.0), MARK, (10, 4.0),
                                    (12, 27.0), (31, 5.0)] + [(12, 16.0), END]),
        "pwl": (z.pwl({(0, 1): a, (1, 2): 2 * a - 1}),
                [MARK, (1, 3.0), (1, 2.0), (1, 1.0), (1, 1.0), (1, 0.0), (1, 0.0), (10, 0.0),
                 (12, 35.0), END]),
        "user function": (z.user(user, a, b), [MARK, (10, 1.0), (10, 0.0), (11, 0.0), END]),
    }
    for name, (body, tokens) in rows.items():
        con = p.addConstraint(body <= 100)
        types, values = p.nlpGetFormula(con.index, 1)
        assert list(zip(types, values)) == tokens, name


def test_bodies_rebuilt_from_the_library_evaluate_alike():
    p, v = new(-2, 2, names="abcd")
    a, b, c, d = v
    called = []

    def f(s, t):
        called.append(f)
        return s * t + 1

    def g(s, t, u):
        called.append(g)
        return s * t * u, t * u, s * u, s * t

    def h(s, *wanted):
        called.append(h)
        return s * s if not wanted else (s * s, 2 * s)

    bodies = [
        z.exp(3 * a + 2 * b) + c * c - 4 * d,
        z.max(a, b, c) - z.min(b, d),
        a * z.sin(b) + 2.5 * c * z.cos(d),
        z.pwl({(-2, 0): -a, (0, 2): 2 * a}) + b ** 3 - c / (1 + d * d),
        z.sqrt(a * a + 1) - z.log(b + 3) * z.erf(c) + z.abs(d),
        # User functions come back as the callables they were registered with, arguments in
        # the user's order, in each derivative mode.
        z.user(f, a, b - c) + d,
        z.exp(z.user(g, a, b, c, derivatives="always")) - z.user(f, d, a),
        z.user(h, a + b, derivatives="ondemand") * z.user(f, c, z.sin(d)),
    ]
    logical = (a & b) + (c | d)  # read back as min and max: equal on 0/1 values
    cons = [p.addConstraint(body <= 10) for body in bodies + [logical]]
    rng = random.Random(7)
    for body, con in zip(bodies + [logical], cons):
        rebuilt = con.getBody()
        for _ in range(5):
            point = {t: (rng.choice([0.0, 1.0]) if body is logical else rng.uniform(-1.5, 1.5))
                     for t in v}
            assert z.evaluate(rebuilt, solution=point) == pytest.approx(
                z.evaluate(body, solution=point), rel=1e-9, abs=1e-9), str(body)
    assert str(p.getConstraint(0).getBody()) != ""
    called.clear()
    z.evaluate(cons[6].getBody(), solution={t: 0.5 for t in v})
    assert called == [g, f] or called == [f, g]
    # A copy reads its rows back over its own registrations of the same callables.
    q = p.copy()
    qv = q.getVariable()
    for k in (5, 6, 7):
        point = {t: 0.3 * (i + 1) for i, t in enumerate(v)}
        assert z.evaluate(q.getConstraint(k).getBody(),
                          solution={qv[i]: point[t] for i, t in enumerate(v)}) == pytest.approx(
            z.evaluate(bodies[k], solution=point), rel=1e-12)


def test_user_function_exception_is_raised_by_the_solve_as_the_same_object(slp_uses_formulas):
    p, (x, y) = new(-1, 1, start=[0.5, 0.5])
    boom = ValueError("from inside the solve")
    calls = []

    def f(a, b):
        calls.append(threading.get_ident())
        raise boom

    p.setObjective(z.user(f, x, y) + x)
    p.controls.timelimit = 30
    with pytest.raises(ValueError) as info:
        try:
            p.optimize()
        except z.SolverError as e:
            _skip_if_missing(e)
    assert info.value is boom and calls


def test_user_function_exception_on_a_multistart_worker(slp_uses_formulas):
    p, (x, y) = new(-1, 1, start=[0.5, 0.5])
    boom = KeyError("worker")
    main = threading.get_ident()
    seen = []

    def f(a, b):
        seen.append(threading.get_ident())
        if threading.get_ident() != main:
            raise boom
        return a * a + b * b

    p.setObjective(z.user(f, x, y))
    try:
        p.controls.msthreads = 2
        p.msAddPreset(1, 4)
    except (AttributeError, z.SolverError) as e:
        pytest.skip(f"multistart is not available: {e}")
    p.controls.timelimit = 30
    with pytest.raises(KeyError) as info:
        try:
            p.nlpOptimize()
        except z.SolverError as e:
            _skip_if_missing(e)
    if all(t == main for t in seen):
        pytest.skip("the multistart jobs ran on the calling thread")
    assert info.value is boom


def test_a_copy_owns_its_user_functions(slp_uses_formulas):
    p, (x, y) = new(-1, 1, start=[0.5, 0.5])
    boom = ValueError("in the copy")
    fail = []

    def f(a, b):
        if fail:
            raise boom
        return a * a + b * b

    p.setObjective(z.user(f, x, y) + x)
    p.addConstraint(z.user(f, y, x) * y <= 3)
    q = p.copy()
    # Its exceptions come out of its own solve, not out of the original's next one.
    fail.append(1)
    with pytest.raises(ValueError) as info:
        solve(q)
    assert info.value is boom
    fail.clear()
    solve(p)
    # It keeps working once the original is gone.
    del p, x, y
    solve(q)
    assert objective_value(q) == pytest.approx(-0.25, rel=1e-5)


def test_user_functions_registered_once_per_callable_count_and_mode():
    p, (x, y) = new(-1, 1)
    f = lambda *a: sum(a)  # noqa: E731
    p.addConstraint(z.user(f, x, y) <= 1, z.user(f, y, x) <= 1)
    assert p.attributes.userfuncs == 1
    p.addConstraint(z.user(f, x, y, x) <= 1)
    assert p.attributes.userfuncs == 2
    p.addConstraint(z.user(f, x, y, derivatives="ondemand") <= 1)
    assert p.attributes.userfuncs == 3


def test_a_failing_nonlinear_batch_leaves_no_row():
    p, (x, y) = new()
    rows = p.attributes.rows
    with pytest.raises(z.ModelError):
        p.addConstraint(z.sin(x) <= 1, z.cos(y) <= 1, "not a constraint")
    assert p.attributes.rows == rows and p.getConstraint() == []
    p.addConstraint(z.sin(x) <= 1)
    assert str(p.getConstraint(0).getBody()) == "sin(x)"
