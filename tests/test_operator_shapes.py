"""Operators on numbers, variables, linear terms and linear expressions, the shapes a model
written element by element is made of. Each result must hold the coefficients a dictionary model
gives, and be of the same kind (the same returned operand included) as the result for a number
of a float subclass, which no operator takes a shortcut for."""

import operator
import random
import sys
import warnings

import numpy as np
import pytest

import zelvo


class Num(float):
    """A float of another type."""


OPS = {"+": operator.add, "-": operator.sub, "*": operator.mul,
       "==": operator.eq, "<=": operator.le, ">=": operator.ge}


def terms(o, pool):
    """(constant, {position in pool: coefficient}) of a number, variable, term or expression."""
    if isinstance(o, (int, float)):
        return float(o), {}
    at = {id(v): k for k, v in enumerate(pool)}
    vs, cs = o.extractLinear()
    assert o.extractQuadratic() == ([], [], [])
    return zelvo.evaluate(o, solution={v: 0.0 for v in pool}), {at[id(v)]: c for v, c in zip(vs, cs)}


def combine(ta, tb, f):
    """ta + f*tb of two (constant, terms) pairs, terms that cancel dropped."""
    out = dict(ta[1])
    for k, c in tb[1].items():
        s = out.get(k, 0.0) + f * c
        if s == 0.0:
            out.pop(k, None)
        else:
            out[k] = s
    return ta[0] + f * tb[0], out


def scaled(t, f):
    return t[0] * f, {k: c * f for k, c in t[1].items() if c * f != 0.0}


def operand(rng, pool):
    """A random operand: a number of several types, a variable, a term or an expression whose
    length crosses the inline room of short expressions."""
    kind = rng.randrange(4)
    if kind == 0:
        # Ints either side of the one-digit limit (2**30), negative ones among them.
        return rng.choice([0, 1, 3, -3, 2**30 - 1, -(2**30), 2**40, 0.0, 1.0, -1.0, 2.5,
                           np.float64(-2.0)])
    x = pool[rng.randrange(len(pool))]
    if kind == 1:
        return x
    if kind == 2:
        return rng.choice([2, -1.0, 0.5]) * x
    e = zelvo.expression() + float(rng.randint(-2, 2))
    for _ in range(rng.choice([0, 1, 2, 3, 7, 9, 12])):
        e = e + float(rng.randint(-2, 2)) * pool[rng.randrange(len(pool))]
    return e


def as_num(o):
    return Num(o) if isinstance(o, (int, float)) else o


def kind(o):
    return type(o).__name__


@pytest.fixture
def pool(prob):
    return [prob.addVariable(name=f"v{k}") for k in range(10)]


@pytest.mark.parametrize("seed", range(4))
def test_operator_shapes_match_a_dictionary_model_and_the_general_results(pool, seed):
    # Coefficients are small integers and halves, so sums and products are exact.
    rng = random.Random(seed)
    is_num = lambda o: isinstance(o, (int, float))
    for _ in range(1500):
        a, b = operand(rng, pool), operand(rng, pool)
        if is_num(a) and is_num(b):
            continue
        sym = rng.choice(list(OPS))
        if sym == "*" and not (is_num(a) or is_num(b)):
            continue
        ta, tb = terms(a, pool), terms(b, pool)
        r = OPS[sym](a, b)
        general = OPS[sym](as_num(a), as_num(b)) if is_num(a) or is_num(b) else None
        where = f"{a!s} {sym} {b!s}"
        if sym in ("==", "<=", ">="):
            if is_num(a):  # Python asks the right operand, the comparison mirrored
                ta, tb, sym = tb, ta, {"==": "==", "<=": ">=", ">=": "<="}[sym]
            constant, body = combine(ta, tb, -1.0)
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", zelvo.DeprecationWarning)
                got_body = r.body
                assert terms(got_body, pool)[1] == body, where
                assert r.rhs == -constant and r.type == {"==": 3, "<=": 1, ">=": 2}[sym], where
                if general is not None:
                    assert kind(got_body) == kind(general.body), where
                    assert (r.lb, r.ub) == (general.lb, general.ub), where
            continue
        if sym == "*":
            want = scaled(tb, float(a)) if is_num(a) else scaled(ta, float(b))
        else:
            want = combine(ta, tb, 1.0 if sym == "+" else -1.0)
        assert terms(r, pool) == want, where
        if general is not None:
            assert kind(r) == kind(general), where
            assert (r is a, r is b) == (general is as_num(a), general is as_num(b)), where
        elif kind(a) in ("var", "linterm") and kind(b) in ("var", "linterm"):
            # Two terms of one variable give a term, or the number zero when they cancel.
            same = ta[1].keys() == tb[1].keys()
            assert kind(r) == ("expression" if not same else "linterm" if want[1] else "float"), where


@pytest.mark.parametrize("seed", range(3))
def test_sums_and_scalings_agree_with_the_general_road(pool, seed):
    # An expression with a quadratic part is summed and scaled by the general road; its linear
    # part must come out as the short road gives it for the same operands without one.
    rng = random.Random(seed)
    q = pool[0] * pool[1]
    x = pool[2:9]
    e = x[0] + 2 * x[1] + 3 * x[2] + 4 * x[3] + 5 * x[4]
    # Terms that cancel in the middle of a short expression, and one past its inline room.
    fixed = [(e, "-", 2 * x[1]), (e, "+", -2 * x[1] - 3 * x[2] + x[5]), (-2 * x[1], "+", e),
             (e, "-", e - x[0] + x[6]), (e + x[5] + x[6], "+", pool[9] + pool[0] - x[2])]
    checked = 0
    for n in range(1500 + len(fixed)):
        if n < len(fixed):
            a, sym, b = fixed[n]
        else:
            a, b = operand(rng, pool), operand(rng, pool)
            sym = rng.choice("+-*")
        if sym == "*":
            if not isinstance(a, zelvo.expression) or isinstance(b, zelvo.expression):
                continue
            b = rng.choice([2.0, -0.5, 1.0, 3])
        elif not isinstance(a, zelvo.expression) and not isinstance(b, zelvo.expression):
            continue
        r = OPS[sym](a, b)
        if isinstance(a, zelvo.expression):
            g = OPS[sym](a + q, b)
        else:
            g = OPS[sym](a, b + q)
        if not isinstance(r, zelvo.expression):
            continue
        got, want = r.extractLinear(), g.extractLinear()
        assert [id(v) for v in got[0]] == [id(v) for v in want[0]], f"{a!s} {sym} {b!s}"
        assert got[1] == want[1], f"{a!s} {sym} {b!s}"
        checked += 1
    assert checked > 500


def test_sums_that_pass_the_inline_room_part_way_hold_each_variable_once(pool):
    # Eight entries fill an expression's inline room: a sum may need a ninth on the way and end
    # back inside it, or start from an expression without a linear part at all.
    before = [sys.getrefcount(v) for v in pool]
    full = zelvo.expression()
    for k in range(8):
        full = full + (k + 1) * pool[k]
    bare = zelvo.expression() + 1.0
    q = pool[0] * pool[1]
    cases = [(full, "+", pool[8] - pool[0]), (full, "-", pool[9] + full - 2 * pool[1]),
             (full, "-", full), (bare, "+", full), (full, "+", bare), (bare, "-", pool[3]),
             (full, "*", 1.0), (full, "*", -0.5), (full, "==", pool[8] + 2 * pool[1] - 1),
             (bare, "==", full + pool[9]), (full - pool[2], "==", full)]
    for a, sym, b in cases:
        r, g = OPS[sym](a, b), OPS[sym](a + q, b)
        where = f"{a!s} {sym} {b!s}"
        want = scaled(terms(a, pool), b) if sym == "*" else \
            combine(terms(a, pool), terms(b, pool), 1.0 if sym == "+" else -1.0)
        if sym == "==":
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", zelvo.DeprecationWarning)
                assert r.rhs == -want[0], where
                r, g = r.body, g.body
            want = (0.0, want[1])
        g = g.extractLinear()
        assert terms(r, pool) == want, where
        assert [id(v) for v in r.extractLinear()[0]] == [id(v) for v in g[0]], where
        assert list(r.extractLinear()[1]) == list(g[1]), where
    del full, bare, q, cases, a, b, r, g
    assert [sys.getrefcount(v) for v in pool] == before


class Expr(zelvo.expression):
    """An expression of another type: its objects are freed the way of their own type."""


def test_objects_of_a_subclass_mixed_with_plain_ones(pool):
    x, y = pool[0], pool[1]
    before = [sys.getrefcount(v) for v in (x, y)]
    for _ in range(100):
        kept = [Expr(), x - y, Expr(), 2 * x + y, x <= y + 1, Expr()]
        del kept
    assert str(x - 2 * y + 1) == "1 + v0 - 2 * v1"
    assert type(Expr()) is Expr and type(x - y) is zelvo.expression
    assert [sys.getrefcount(v) for v in (x, y)] == before


def test_shapes_of_operands_that_do_not_go_together_are_refused_alike(prob):
    x, y = prob.addVariable(name="x"), prob.addVariable(name="y")
    other = zelvo.problem()
    w = other.addVariable(name="w")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", zelvo.DeprecationWarning)
        u = zelvo.var(name="u")
    cases = [lambda a: x - a, lambda a: 2 * x + a, lambda a: (x + y) - 3 * a,
             lambda a: (x + 1) == (a + 1), lambda a: 2 * x <= a, lambda a: (x + y) * 2 + a * 0.5]
    for make in cases:
        with pytest.raises(zelvo.ModelError, match="Variables from different problems"):
            make(w)
        with pytest.raises(zelvo.ModelError, match="Linked variables and unlinked variables"):
            make(u)
    e, t = y + x, 2 * y
    prob.delVariable(y)
    for make in (lambda: 2 * y, lambda: y * 0.5, lambda: e * 3, lambda: x + t, lambda: e == 1,
                 lambda: e - x, lambda: 1 - t):
        with pytest.raises(zelvo.ModelError, match="Deleted variable in expression"):
            make()


def test_unlinked_operands_make_unlinked_constraints():
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", zelvo.DeprecationWarning)
        u, v = zelvo.var(name="u"), zelvo.var(name="v")
        c = 2 * (u - v) == 0.5 * (u + v) + 1
        assert str(c.body) == "1.5 * u - 2.5 * v" and c.rhs == 1.0 and c.index is None
