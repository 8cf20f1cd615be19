"""Refused calls on a problem: each raises a clear error and leaves the model as it was."""
import math

import numpy as np
import pytest

import zelvo

MAXNAME = 8192


def counts(p):
    return (p.attributes.cols, p.attributes.rows, len(p.getVariable()), len(p.getConstraint()))


@pytest.fixture
def xy(prob):
    return prob, prob.addVariable(name="x"), prob.addVariable(name="y")


# ----------------------------------------------------------------------------- names

def _set_var_name(p, x, y, name):
    x.name = name


def _set_con_name(p, x, y, name):
    c = p.addConstraint(x <= 1)
    before = counts(p)
    try:
        c.name = name
    finally:
        assert counts(p) == before


NAME_TAKERS = {
    "addVariable": lambda p, x, y, name: p.addVariable(name=name),
    "addVariables prefix": lambda p, x, y, name: p.addVariables(2, name=name),
    "addVariables index": lambda p, x, y, name: p.addVariables(["a", name]),
    "addConstraint": lambda p, x, y, name: p.addConstraint(x <= 1, name=name),
    "addConstraint list": lambda p, x, y, name: p.addConstraint([x <= 1, y <= 2], name=["c", name]),
    "addConstraint prefix": lambda p, x, y, name: p.addConstraint([x <= 1, y <= 2], name=name),
    "var.name": _set_var_name,
    "constraint.name": _set_con_name,
}

BAD_NAMES = [
    ("\ud800", UnicodeEncodeError, "surrogates"),
    ("a\0b", zelvo.ModelError, "must not contain a NUL character"),
    ("n" * (MAXNAME + 1), zelvo.ModelError, f"at most {MAXNAME} bytes"),
]


@pytest.mark.parametrize("take", NAME_TAKERS.values(), ids=NAME_TAKERS.keys())
@pytest.mark.parametrize("name, exc, message", BAD_NAMES, ids=["no-utf8", "nul", "too-long"])
def test_bad_names_refused_nothing_added(xy, take, name, exc, message):
    p, x, y = xy
    before = counts(p)
    with pytest.raises(exc, match=message):
        take(p, x, y, name)
    assert counts(p)[:2] == before[:2] or take is _set_con_name
    if take not in (_set_con_name,):
        assert counts(p) == before
    assert x.name == "x"


def test_generated_name_beyond_limit_refused(prob):
    # The prefix alone fits; "(0)" makes it too long.
    with pytest.raises(zelvo.ModelError, match=f"{MAXNAME + 3} bytes is too long"):
        prob.addVariables(1, name="p" * MAXNAME)
    assert counts(prob) == (0, 0, 0, 0)


def test_names_up_to_the_limit_are_kept_exactly(prob):
    # Two-byte characters: the stored names are exactly MAXNAME bytes long.
    long_name = "é" * (MAXNAME // 2)
    x = prob.addVariable(name=long_name)
    c = prob.addConstraint(x <= 1, name="c" * MAXNAME)
    v = prob.addVariables(1, name="v" * (MAXNAME - 3))
    assert x.name == long_name and c.name == "c" * MAXNAME
    assert v[0].name == "v" * (MAXNAME - 3) + "(0)"
    # Printed expressions cut long names at a character boundary.
    text = str(x + v[0])
    assert text.startswith("é" * 100) and len(text.encode()) < 2100
    x.name = "z" * MAXNAME
    assert x.name == "z" * MAXNAME


# ----------------------------------------------------------------------------- integer ranges

@pytest.mark.parametrize("call", [
    lambda p: p.addVariables([2**70, 1]),
    lambda p: p.addVariables(2, [2**64]),
    lambda p: p.addVariable(vartype=2**32 + 2),
    lambda p: p.addVariables(3, vartype=2**32 + 2),
    lambda p: p.addVariables(2**70),
])
def test_ints_out_of_range_refused_nothing_added(prob, call):
    with pytest.raises((OverflowError, zelvo.ModelError)):
        call(prob)
    assert counts(prob) == (0, 0, 0, 0)


# ----------------------------------------------------------------------------- addConstraint

@pytest.mark.parametrize("call", [
    lambda p, c, d: p.addConstraint(c, c),
    lambda p, c, d: p.addConstraint([c, d, c]),
    lambda p, c, d: p.addConstraint({"a": c, "b": c}, name={"a": "a", "b": "b"}),
    lambda p, c, d: p.addConstraint([c, c], name="r"),
])
def test_same_constraint_twice_in_one_call_refused(xy, call):
    p, x, y = xy
    c, d = x + y <= 1, x - y >= 0
    with pytest.raises(zelvo.ModelError, match="already added to this problem"):
        call(p, c, d)
    assert counts(p) == (2, 0, 2, 0)
    # Both objects stay usable, and object i is row i.
    assert p.addConstraint(d, c) == (d, c)
    assert [k.index for k in p.getConstraint()] == [0, 1]
    assert p.getConstraint(1) is c and c.ub == 1


def test_constant_constraints_are_returned(xy):
    p, x, _ = xy
    with pytest.warns(zelvo.ModelWarning):
        t = p.addConstraint(True)
    assert isinstance(t, zelvo.constraint) and p.getConstraint(0) is t
    assert (t.lb, t.ub) == (0.0, 0.0)
    with pytest.warns(zelvo.ModelWarning):
        f, c = p.addConstraint(False, x <= 3)
    assert isinstance(f, zelvo.constraint) and p.getConstraint(1) is f and p.getConstraint(2) is c
    assert f.lb == f.ub == 1.0            # the row 0 == 1 that cannot hold
    with pytest.warns(zelvo.ModelWarning):
        named = p.addConstraint(True, name="always")
    assert named.name == "always" and named.index == 3
    p.optimize()
    assert p.attributes.solstatus == zelvo.enums.SolStatus.INFEASIBLE


@pytest.mark.parametrize("cons, names, message", [
    ("list2", ["a"], "Arguments have different shapes"),
    ("list2", ["a", "b", "c"], "Arguments have different shapes"),
    ("list2", {0: "a", 1: "b"}, "Dictionary arguments are not compatible with other argument types"),
    ("dict2", ["a", "b"], "Dictionary arguments are not compatible with other argument types"),
    ("dict2", {1: "a"}, "Arguments have different shapes"),
    ("dict2", {1: "a", 3: "b"}, r"No entry in dictionary arg for key 2"),
    ("array23", np.array([["a", "b"], ["c", "d"], ["e", "f"]], dtype=object),
     "Arguments have different shapes"),
    ("list2", iter(["a"]), "Arguments have different shapes"),
])
def test_named_constraint_refusals(xy, cons, names, message):
    p, x, y = xy
    made = {
        "list2": lambda: [x <= 1, y <= 2],
        "dict2": lambda: {1: x <= 1, 2: y <= 2},
        "array23": lambda: np.array([[x <= i + j for j in range(3)] for i in range(2)]),
    }[cons]()
    with pytest.raises(zelvo.InterfaceError, match=message):
        p.addConstraint(made, name=names)
    assert counts(p) == (2, 0, 2, 0)


def test_named_constraints_walk_in_lock_step(xy):
    p, x, y = xy
    p.addConstraint({1: x <= 1, 2: y <= 2}, name={2: "two", 1: "one"})
    p.addConstraint([x <= 3, y <= 4], name=iter(["g0", "g1"]))
    grid = np.array([[x <= i + j for j in range(3)] for i in range(2)])
    p.addConstraint(grid, name="g")
    names = [c.name for c in p.getConstraint()]
    assert names[:4] == ["one", "two", "g0", "g1"]
    assert names[4:] == ["g(0,0)", "g(0,1)", "g(0,2)", "g(1,0)", "g(1,1)", "g(1,2)"]
