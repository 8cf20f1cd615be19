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
