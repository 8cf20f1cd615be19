"""evaluate(), Sum/Prod/And/Or, and property tests comparing evaluate with plain Python."""

import gc
import math
import os
import warnings

import numpy as np
import pytest
from hypothesis import HealthCheck, assume, given, settings
from hypothesis import strategies as st

import zelvo


@pytest.fixture(scope="module")
def model():
    p = zelvo.problem()
    xs = [p.addVariable(name=n, lb=-10) for n in "xyz"]
    yield p, xs
    p.__exit__(None, None, None)


# --- random expression trees, built twice: as modelling objects and as floats ---------------

leaf = st.one_of(
    st.tuples(st.just("var"), st.integers(0, 2)),
    st.tuples(st.just("num"), st.sampled_from([-3.0, -1.0, -0.5, 0.0, 1.0, 2.0, 2.5, 4])),
)


def extend(children):
    return st.one_of(
        st.tuples(st.sampled_from(["+", "-", "*", "+=", "-=", "*="]), children, children),
        st.tuples(st.just("/"), children, st.sampled_from([-2.0, 0.5, 4.0])),
        st.tuples(st.just("**"), children, st.sampled_from([0, 1, 2])),
        st.tuples(st.sampled_from(["neg", "abs"]), children),
        st.tuples(st.sampled_from(["Sum", "Prod"]), st.lists(children, min_size=1, max_size=4)),
    )


trees = st.recursive(leaf, extend, max_leaves=8)


def build(tree, leaves):
    tag = tree[0]
    if tag == "var":
        return leaves[tree[1]]
    if tag == "num":
        return tree[1]
    if tag in ("neg", "abs"):
        a = build(tree[1], leaves)
        return -a if tag == "neg" else abs(a)
    if tag in ("Sum", "Prod"):
        items = [build(t, leaves) for t in tree[1]]
        if isinstance(leaves[0], float):
            return math.fsum(items) if tag == "Sum" else math.prod(items)
        return zelvo.Sum(items) if tag == "Sum" else zelvo.Prod(items)
    a, b = build(tree[1], leaves), tree[2] if tag in ("/", "**") else build(tree[2], leaves)
    if tag == "+":
        return a + b
    if tag == "-":
        return a - b
    if tag == "*":
        return a * b
    if tag == "/":
        return a / b
    if tag == "**":
        return a**b
    if tag == "+=":
        a += b
    elif tag == "-=":
        a -= b
    else:
        a *= b
    return a


@settings(max_examples=300, deadline=None, suppress_health_check=[HealthCheck.function_scoped_fixture])
@given(tree=trees, values=st.lists(st.sampled_from([-2.0, -1.0, 0.0, 0.5, 1.0, 3.0]), min_size=3, max_size=3))
def test_evaluate_matches_python(model, tree, values):
    p, xs = model
    try:
        expected = build(tree, [float(v) for v in values])
    except ZeroDivisionError:
        assume(False)
    obj = build(tree, xs)
    by_dict = zelvo.evaluate(obj, solution=dict(zip(xs, values)))
    by_list = zelvo.evaluate(obj, solution=list(values))
    by_index = zelvo.evaluate(obj, solution={i: v for i, v in enumerate(values)})
    scale = max(1.0, abs(expected))
    for got in (by_dict, by_list, by_index):
        assert isinstance(got, float)
        assert got == pytest.approx(expected, rel=1e-9, abs=1e-9 * scale)


@pytest.fixture(scope="module")
def unlinked_vars():
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", zelvo.DeprecationWarning)
        return [zelvo.var(name=n) for n in "uvw"]


@settings(max_examples=150, deadline=None, suppress_health_check=[HealthCheck.function_scoped_fixture])
@given(tree=trees, values=st.lists(st.sampled_from([-1.5, 0.0, 1.0, 2.0]), min_size=3, max_size=3))
def test_evaluate_matches_python_for_unlinked_variables(unlinked_vars, tree, values):
    try:
        expected = build(tree, [float(v) for v in values])
    except ZeroDivisionError:
        assume(False)
    got = zelvo.evaluate(build(tree, unlinked_vars), solution=dict(zip(unlinked_vars, values)))
    assert got == pytest.approx(expected, rel=1e-9, abs=1e-9 * max(1.0, abs(expected)))


@settings(max_examples=100, deadline=None, suppress_health_check=[HealthCheck.function_scoped_fixture])
@given(tree=trees)
def test_copy_and_structural_equality_agree(model, tree):
    _, xs = model
    obj = build(tree, xs)
    assume(not isinstance(obj, zelvo.nonlin))
    assert zelvo.isEqual(obj, obj)
    assert zelvo.isEqual(zelvo.Sum([obj]), obj + 0 if not isinstance(obj, float) else obj)


def test_evaluate_shapes_and_errors(model):
    p, (x, y, z) = model
    sol = {x: 1, y: 2}
    assert zelvo.evaluate(x + 2 * y, solution=sol) == 5.0
    assert zelvo.evaluate([x, (y, x * y)], solution=sol) == [1.0, (2.0, 2.0)]
    assert zelvo.evaluate({"a": x, "b": 3}, solution=sol) == {"a": 1.0, "b": 3.0}
    assert zelvo.evaluate((), solution=sol) == ()
    assert zelvo.evaluate(x, y, solution=sol) == (1.0, 2.0)
    arr = np.array([[x, y, 2 * x], [x * y, 3, x + y]], dtype=object)
    out = zelvo.evaluate(arr, solution=sol)
    assert out.dtype == np.float64 and out.shape == (2, 3) and out.tolist() == [[1, 2, 2], [2, 3, 3]]
    assert zelvo.evaluate(x**0, solution=sol) == 1.0
    with pytest.raises(ZeroDivisionError):
        zelvo.evaluate(x / y, solution={x: 1, y: 0})
    with pytest.raises(zelvo.ModelError, match="Variable has no value"):
        zelvo.evaluate(z, solution=sol)
    with pytest.raises(RuntimeError, match="Cannot evaluate object"):
        zelvo.evaluate([x, None], solution=sol)
    with pytest.raises(zelvo.InterfaceError, match="cannot contain strings"):
        zelvo.evaluate("x", solution=sol)
    with pytest.raises(zelvo.InterfaceError, match="at least one of the two arguments"):
        zelvo.evaluate(x)
    with pytest.raises(zelvo.InterfaceError, match="must be a dictionary, a list"):
        zelvo.evaluate(x, solution=3)
    deep = x
    for _ in range(70):
        deep = [deep]
    with pytest.raises(RuntimeError, match="exceeded recursion depth"):
        zelvo.evaluate(deep, solution=sol)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", zelvo.DeprecationWarning)
        u = zelvo.var()
    with pytest.raises(zelvo.InterfaceError, match='Argument "problem" is necessary'):
        zelvo.evaluate(u, solution=[1, 2])


def test_logical_evaluation_uses_tolerance(model):
    _, (x, y, _) = model
    assert zelvo.evaluate(x & y, solution={x: 1, y: 0.000001}) == 0.0
    assert zelvo.evaluate(x | y, solution={x: 0, y: 0.9999999}) == 1.0
    assert zelvo.evaluate(zelvo.And(x, y, x), solution={x: 1, y: 1}) == 1.0


def test_aggregates(model):
    _, (x, y, z) = model
    e = x + 2 * y
    before = str(e)
    for result, text in [
        (zelvo.Sum(), "0"),
        (zelvo.Sum([]), "0"),
        (zelvo.Sum([1, 2]), "3"),
        (zelvo.Sum(5), "5"),
        (zelvo.Sum([x, None, y]), "x + y"),
        (zelvo.Sum(x, y, z), "x + y + z"),
        (zelvo.Sum([e, x, 2 * z, x * y, 1]), "1 + 2 * x + 2 * y + 2 * z + x * y"),
        (zelvo.Sum({"a": x, "b": y}), "x + y"),
        (zelvo.Sum(np.array([1.5, 2.0])), "3.5"),
        (zelvo.Sum(np.array([1, 2], dtype=np.int32)), "3"),
        (zelvo.Sum(np.array([x, y], dtype=object)), "x + y"),
        (zelvo.Sum(2 * v for v in (x, y, z, x)), "4 * x + 2 * y + 2 * z"),
        (zelvo.Prod([2, e]), "2 * x + 4 * y"),
    ]:
        assert type(result).__name__ == "expression" and str(result) == text
    assert str(e) == before
    assert zelvo.Prod([]) == 0.0 and zelvo.And([]) is True and zelvo.Or([]) is True
    assert type(zelvo.Sum([x, abs(x), y])).__name__ == "nonlinear"
    for bad, exc, text in [
        ({x, y}, zelvo.ModelError, "Invalid object in Sum or Prod operators"),
        (object(), zelvo.ModelError, "Invalid object in Sum or Prod operators"),
        (np.array([1, 2], dtype=np.int64), zelvo.ModelError, "Incorrect objects used in Sum"),
    ]:
        with pytest.raises(exc, match=text):
            zelvo.Sum(bad)
    big = zelvo.Sum(2 * v for v in [x, y, z] * 1000)
    assert str(big) == "2000 * x + 2000 * y + 2000 * z"


def rss_mb():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") / 2**20


@pytest.mark.skipif(
    os.environ.get("ZELVO_UNDER_SANITIZER") == "1",
    reason="the sanitizer's quarantine holds freed memory, so RSS says nothing there",
)
def test_million_term_expressions_release_memory():
    p = zelvo.problem()
    xs = list(p.addVariables(1000))
    ys = list(p.addVariables(1000))
    sx, sy = zelvo.Sum(xs), zelvo.Sum(ys)
    levels = []
    for _ in range(6):
        prod = sx * sy  # one million quadratic pairs
        assert zelvo.evaluate(prod, solution=[1.0] * 2000) == 1e6
        lin = zelvo.expression()
        for v in xs:
            lin += 3 * v
        del prod, lin
        gc.collect()
        levels.append(rss_mb())
    assert max(levels[2:]) - levels[1] < 20, levels
