"""Coefficients of expressions through long operator sequences: short expressions keep their
terms without a table and move to one as they grow (and back as terms cancel); every form must
give the same terms, keep copies apart and release every variable it held."""

import random
import sys
import warnings

import pytest

import zelvo


def linear(e, pool):
    """{position in pool: coefficient} of an expression's linear part."""
    if isinstance(e, float):
        return {}
    if type(e).__name__ == "var":
        return {pool.index(e): 1.0}
    if type(e).__name__ == "linterm":
        return {pool.index(e.var): e.coef}
    at = {id(v): k for k, v in enumerate(pool)}
    vs, cs = e.extractLinear()
    return {at[id(v)]: c for v, c in zip(vs, cs)}


def add_into(model, other, f):
    out = dict(model)
    for k, c in other.items():
        s = out.get(k, 0.0) + f * c
        if s == 0.0:
            out.pop(k, None)
        else:
            out[k] = s
    return out


def scaled(model, f):
    return {k: c * f for k, c in model.items() if c * f != 0.0}


@pytest.fixture
def pool(prob):
    return [prob.addVariable(name=f"v{k}") for k in range(24)]


@pytest.mark.parametrize("seed", range(6))
def test_random_operator_sequences_match_a_dictionary_model(pool, seed):
    # Coefficients are small integers and the factors powers of two, so every sum and product
    # is exact and the model can be compared for equality. Every expression ever made is kept
    # and checked at the end: an operation that wrote into a shared or copied form shows there.
    rng = random.Random(seed)
    before = [sys.getrefcount(v) for v in pool]
    exprs = [(zelvo.expression(), {})]
    o = None
    for _ in range(400):
        e, m = rng.choice(exprs[-6:])
        op = rng.randrange(9)
        k = rng.randrange(len(pool))
        c = float(rng.randint(-3, 3))
        if op == 0:
            r, rm = e + c * pool[k], add_into(m, {k: c}, 1.0)
        elif op == 1:
            r, rm = e - pool[k], add_into(m, {k: 1.0}, -1.0)
        elif op == 2:
            o, om = rng.choice(exprs)
            r, rm = e + o, add_into(m, om, 1.0)
        elif op == 3:
            o, om = rng.choice(exprs)
            r, rm = e - 2 * o, add_into(m, om, -2.0)
        elif op == 4:
            f = rng.choice([2.0, -1.0, 0.5, -4.0])
            r, rm = f * e, scaled(m, f)
        elif op == 5 and m:
            # Cancels one term exactly: the way long expressions shrink again.
            j = rng.choice(sorted(m))
            r, rm = e - m[j] * pool[j], add_into(m, {j: m[j]}, -1.0)
        elif op == 6:
            # In place, on a copy, so that the expression in the list is left as it was.
            r = e + 0
            r += pool[k] - pool[(k + 1) % len(pool)]
            rm = add_into(m, {k: 1.0, (k + 1) % len(pool): -1.0}, 1.0)
        elif op == 7:
            r = zelvo.expression() + e
            r *= 2
            rm = scaled(m, 2.0)
        else:
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", zelvo.DeprecationWarning)
                r = (e >= 1).body
            rm = dict(m)
        if not isinstance(r, zelvo.expression):
            r = zelvo.expression() + r
        exprs.append((r, rm))
    assert max(len(m) for _, m in exprs) > 12
    for e, m in exprs:
        assert linear(e, pool) == m
    del e, r, exprs, o
    assert [sys.getrefcount(v) for v in pool] == before


def test_terms_cross_the_inline_room_both_ways(pool):
    before = [sys.getrefcount(v) for v in pool]
    e = zelvo.expression()
    for k, v in enumerate(pool[:20]):
        e += (k + 1) * v
        assert linear(e, pool) == {j: j + 1.0 for j in range(k + 1)}
    copy = e + 0
    for k in range(18):
        e -= (k + 1) * pool[k]
    assert linear(e, pool) == {18: 19.0, 19: 20.0}
    # Written again after moving back: the copy still holds all twenty.
    e += pool[0] - 20 * pool[19]
    assert linear(e, pool) == {0: 1.0, 18: 19.0}
    assert len(linear(copy, pool)) == 20
    assert str(e) == "v0 + 19 * v18"
    del e, copy, v
    assert [sys.getrefcount(v) for v in pool] == before


@pytest.mark.parametrize("n", [3, 20])
def test_scaling_drops_products_that_underflow(pool, n):
    e = zelvo.Sum(pool[k] * (1e-300 if k % 2 else 1.0) for k in range(n))
    r = e * 1e-300
    assert linear(r, pool) == {k: 1e-300 for k in range(0, n, 2)}
    assert linear(e, pool) == {k: 1e-300 if k % 2 else 1.0 for k in range(n)}


def test_products_of_short_expressions(pool):
    # (sum a_i x_i + a0)(sum b_j x_j + b0): pairs keyed lower-numbered first, like terms merged.
    rng = random.Random(5)
    at = {id(v): k for k, v in enumerate(pool)}
    for _ in range(30):
        a = {k: float(rng.randint(-3, 3) or 1) for k in rng.sample(range(10), rng.randint(1, 6))}
        b = {k: float(rng.randint(-3, 3) or 1) for k in rng.sample(range(10), rng.randint(1, 6))}
        a0, b0 = float(rng.randint(-2, 2)), float(rng.randint(-2, 2))
        ea = zelvo.Sum(c * pool[k] for k, c in a.items()) + a0
        eb = zelvo.Sum(c * pool[k] for k, c in b.items()) + b0
        r = ea * eb
        pairs = {}
        for i, ci in a.items():
            for j, cj in b.items():
                key = (min(i, j), max(i, j))
                pairs[key] = pairs.get(key, 0.0) + ci * cj
        pairs = {k: c for k, c in pairs.items() if c != 0.0}
        lin = add_into(scaled(a, b0), scaled(b, a0), 1.0)
        v1, v2, cs = r.extractQuadratic()
        got = {(at[id(p)], at[id(q)]): c for p, q, c in zip(v1, v2, cs)}
        assert {k: c for k, c in got.items() if c != 0.0} == pairs
        assert linear(r, pool) == lin
        assert zelvo.evaluate(r, solution=[0.0] * len(pool)) == a0 * b0


def test_long_expressions_scaled_and_added(prob):
    # Long sums share, copy and merge whole tables: overlapping terms add up, cancelled ones
    # go, and neither operand changes.
    x = prob.addVariables(3000, name="")
    held = x[7]
    before = sys.getrefcount(held)
    a = zelvo.Sum(x[:2000])
    b = zelvo.Sum(x[1000:]) * -2
    r = 2 * a + b
    r2 = r + a * -2
    want = {k: 2.0 for k in range(1000)}
    want.update({k: -2.0 for k in range(2000, 3000)})
    for e, c in ((a, {k: 1.0 for k in range(2000)}),
                 (b, {k: -2.0 for k in range(1000, 3000)}),
                 (r, want),
                 (r2, {k: -2.0 for k in range(1000, 3000)})):
        assert linear(e, list(x)) == c
    del a, b, r, r2, e
    assert sys.getrefcount(held) == before
