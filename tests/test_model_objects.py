"""Variables, constraints and sets: construction, attributes, printing, copies."""

import re
import warnings

import numpy as np
import pytest

import zelvo


@pytest.fixture(autouse=True)
def quiet_deprecations():
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", zelvo.DeprecationWarning)
        yield


def test_unlinked_variable_defaults_and_warning():
    with warnings.catch_warnings(record=True) as rec:
        warnings.simplefilter("always")
        v = zelvo.var()
    assert [str(w.message) for w in rec] == [
        "Deprecated in Zelvo 9.5: create a linked variable by calling problem.addVariable()"
    ]
    assert (v.lb, v.ub, v.threshold, v.vartype) == (0.0, 1e20, 1.0, 0)
    assert v.name.startswith("C") and v.name[1:].isdigit()
    assert v.index is None and str(v) == repr(v) == v.name


@pytest.mark.parametrize(
    "kwargs, lb, ub",
    [
        (dict(vartype=zelvo.binary), 0.0, 1.0),
        (dict(vartype=zelvo.integer, lb=0.5, ub=3.7), 1.0, 3.0),
        (dict(lb=-1e30), -1e20, 1e20),
        (dict(lb=-0.0), 0.0, 1e20),
        (dict(lb=-3.5, ub=7.25), -3.5, 7.25),
    ],
)
def test_unlinked_bounds_round_trip(kwargs, lb, ub):
    v = zelvo.var(**kwargs)
    assert (v.lb, v.ub) == (lb, ub)


@pytest.mark.parametrize(
    "kwargs, text",
    [
        (dict(vartype=zelvo.binary, ub=2), "binary variables must have an upper bound"),
        (dict(vartype=zelvo.binary, lb=-1), "binary variables must have a lower bound"),
        (dict(vartype=7), "Invalid variable type 7"),
        (dict(vartype=zelvo.semicontinuous, lb=0, ub=1, threshold=5), "threshold is between"),
        (dict(name="a\0b"), "NUL"),
        (dict(name=3), "Variable name must be a string"),
    ],
)
def test_variable_construction_errors(kwargs, text):
    with pytest.raises(zelvo.ModelError, match=text):
        zelvo.var(**kwargs)


def test_unlinked_setters():
    v = zelvo.var(vartype=zelvo.binary)
    v.lb = 2
    assert (v.vartype, v.lb) == (zelvo.integer, 2.0)
    w = zelvo.var(lb=-5, ub=5)
    w.vartype = zelvo.binary
    assert (w.lb, w.ub) == (0.0, 1.0)
    w.threshold = -1e20
    assert w.threshold == -1e20
    w.name = "élan"
    assert str(w) == "élan"
    for attr, exc, text in [
        ("index", zelvo.InterfaceError, "Variable index cannot be modified"),
        ("vartype", zelvo.ModelError, "Invalid variable type"),
    ]:
        with pytest.raises(exc, match=text):
            setattr(w, attr, 9)
    with pytest.raises(zelvo.InterfaceError, match="Cannot delete the name attribute"):
        del w.name
    assert w.extractLinear() == ([w], [1.0]) and w.extractQuadratic() == ([], [], [])
    assert w.__dict__["name"] == "élan" and w.__dict__["index"] is None


def test_linked_variable_attributes(prob):
    x = prob.addVariable(name="x", lb=-2, ub=8)
    assert (x.index, x.lb, x.ub, x.name, x.vartype) == (0, -2.0, 8.0, "x", 0)
    x.lb, x.ub = 1, 5
    assert (x.lb, x.ub) == (1.0, 5.0)
    with pytest.raises(zelvo.InterfaceError, match="Threshold cannot be queried"):
        x.threshold
    long_name = "n" * 700
    x.name = long_name
    assert x.name == long_name
    with pytest.raises(zelvo.InterfaceError, match="call problem.getSolution"):
        zelvo.var().getSolution()


def test_hash_is_stable_and_keys_survive():
    xs = [zelvo.var() for _ in range(50)]
    hashes = [hash(x) for x in xs]
    d = {x: i for i, x in enumerate(xs)}
    for x in xs:
        x.lb = -3
        x.name = "renamed"
    assert [hash(x) for x in xs] == hashes
    assert all(d[x] == i for i, x in enumerate(xs))


def test_constraint_constructor_table():
    x = zelvo.var(name="x")
    cases = [
        (dict(body=x, type=1, rhs=4), (-1e20, 4.0, 1, 4.0, 1e20)),
        (dict(body=x, type=4, rhs=4, rhsrange=-3), (1.0, 4.0, 4, 4.0, 3.0)),
        (dict(body=x, lb=1.0000001, ub=1), (1.0000001, 1.0, 4, 1.0, -1.0000000005838672e-07)),
        (dict(body=x, lb=0, type=4), (0.0, 1e20, 2, 0.0, 1e20)),
        (dict(body=x, lb=np.array(2.0)), (2.0, 1e20, 2, 2.0, 1e20)),
    ]
    for kwargs, (lb, ub, type_, rhs, rng) in cases:
        c = zelvo.constraint(**kwargs)
        assert (c.lb, c.ub, c.type, c.rhs) == (lb, ub, type_, rhs)
        assert c.rhsrange == pytest.approx(rng)


@pytest.mark.parametrize(
    "kwargs, text",
    [
        (dict(body=None, lb=1), "Constraint body must be provided"),
        (dict(lb=2, ub=1), "Constraint body must be provided"),
        (dict(body="X", lb=2, ub=3), "Invalid expression passed as body"),
        (dict(body=1, lb=2, ub=1), "Constraint defined infeasible"),
        (dict(body=1, lb=0, type=1), "Cannot provide both type and bounds"),
        (dict(body=1, rhs=1), "Constraint type must be provided"),
        (dict(body=1, type=4, rhs=1), "Range constraints require"),
        (dict(body=1, rhsrange=1), "rhs argument must also be provided"),
        (dict(body=1, lb=np.array([1, 2, 3])), "Invalid lower bound argument"),
        (dict(body=1, type=9, rhs=1), "Invalid type 9"),
        (dict(body=1, lb=0, name=5), "Constraint name must be a string"),
    ],
)
def test_constraint_constructor_errors(kwargs, text):
    with pytest.raises(zelvo.ModelError, match=text):
        zelvo.constraint(**kwargs)


def test_constraint_from_comparison_copy_and_bounds_arithmetic():
    x = zelvo.var(name="x")
    c = zelvo.constraint(x <= 1, name="c1")
    assert (c.name, c.lb, c.ub) == ("c1", -1e20, 1.0)
    d = c.copy()
    assert d.name == "c1_copy" and d is not c and zelvo.isEqual(d.body, c.body)
    c2 = zelvo.constraint(body=x, lb=2, ub=5)
    c2.rhs = 10
    assert (c2.lb, c2.ub) == (7.0, 10.0)
    c2.type = 3
    assert (c2.lb, c2.ub) == (10.0, 10.0)
    c3 = zelvo.constraint(body=x, ub=5)
    c3.type = 2
    assert (c3.lb, c3.ub) == (5.0, 1e20)
    # Bounds move between short codes and slots without disturbing the name.
    c.lb, c.ub = -2.5, 3.5
    c.name = "again"
    assert (c.lb, c.ub, c.name) == (-2.5, 3.5, "again")
    c.lb, c.ub = 0, 1
    assert (c.lb, c.ub, c.name) == (0.0, 1.0, "again")
    with pytest.raises(zelvo.ModelError, match="NUL"):
        c.name = "bad\0name"


def test_constant_constraints_and_uninitialized():
    with pytest.warns(zelvo.ModelWarning, match="Creating always-true constraint"):
        c = zelvo.constraint(True)
    assert (c.lb, c.ub, c.body) == (0.0, 0.0, 0.0)
    bare = zelvo.constraint.__new__(zelvo.constraint)
    with pytest.raises(zelvo.ModelError, match="Constraint is not initialized"):
        bare.lb
    with pytest.raises(zelvo.InterfaceError, match="Cannot re-initialize a constraint"):
        c.__init__(body=1, lb=0)


def test_constraint_default_names():
    x = zelvo.var()
    c = x <= 1
    assert c.name == "R%d" % int(c.name[1:]) and c.name != "R0"
    assert (1 + zelvo.expression() <= 3).name == "R0"


def test_sos_object():
    x, y = zelvo.var(), zelvo.var()
    with warnings.catch_warnings(record=True) as rec:
        warnings.simplefilter("always")
        s = zelvo.sos([x, y], [1, 2], name="mysos")
    assert len(rec) == 1 and "problem.addSOS()" in str(rec[0].message)
    assert (s.name, s.index, str(s)) == ("mysos", None, "mysos")
    assert re.fullmatch(r"sos[1-9]\d*_copy_mysos", s.copy().name)
    assert zelvo.sos([x], [1], name=None).name is None
    default = zelvo.sos([x], [1])
    assert default.name.startswith("sos")
    for args, text in [
        (([x, y], [1, 2], 3), "SOS type must be 1 or 2"),
        (([x, y], [1, 2], "a"), "SOS type must be 1 or 2"),
        (((x, y), [1, 2]), "SOS indices must be passed as a list"),
        (((x, y), (1, 2)), "SOS weights must be passed as a list"),
    ]:
        with pytest.raises(zelvo.ModelError, match=text):
            zelvo.sos(*args)
    with pytest.raises(zelvo.InterfaceError, match="Cannot re-initialize a SOS"):
        s.__init__([x], [1])
    bad = zelvo.sos([x, y], [1])
    with pytest.raises(zelvo.ModelError, match="different lengths"):
        bad.copy()
    with pytest.raises(zelvo.ModelError, match="not initialized"):
        zelvo.sos.__new__(zelvo.sos).copy()
    with pytest.raises(zelvo.InterfaceError, match="SOS index cannot be modified"):
        s.index = 3


def test_terms_cannot_be_created_from_python():
    for cls in (zelvo.linterm, zelvo.quadterm, zelvo.nonlin):
        with pytest.raises(TypeError):
            cls()


@pytest.mark.parametrize(
    "make",
    [
        lambda p: zelvo.var(name="u"),
        lambda p: p.addVariable(name="x"),
        lambda p: zelvo.constraint(body=2 * p.addVariable(), lb=1, name="c"),
        lambda p: zelvo.sos([p.addVariable()], [1.0], name="s"),
    ],
    ids=["var", "linked var", "constraint", "sos"],
)
def test_attribute_protocol_of_modelling_objects(prob, make):
    o = make(prob)
    kind = type(o).__name__
    for name in ("name", "index", "lb", "nosuch"):
        with pytest.raises(zelvo.InterfaceError, match=f"Cannot delete the {name} attribute"):
            delattr(o, name)
    with pytest.raises(AttributeError, match=f"'zelvo.{kind}' object has no attribute '__dict__'"):
        o.__dict__ = {}
    with pytest.raises(AttributeError):
        o.nosuch = 1
    with pytest.raises(AttributeError):
        o.nosuch
    assert type(o) is o.__class__
    assert vars(o)["name"] == o.name and vars(o)["index"] == o.index
    assert {"name", "index"} <= set(dir(o))


def test_deleted_objects_keep_only_their_index():
    with zelvo.problem() as p:
        x = p.addVariable(name="x")
        c = zelvo.constraint(body=x, lb=0, name="c")
        p.addConstraint(c)
    for o, text in ((x, "(deleted variable)"), (c, "(deleted constraint)")):
        assert (o.index, vars(o), str(o)) == (-1, {"index": -1}, text)
    with pytest.raises(zelvo.ModelError, match="deleted"):
        x.ub
    bare = zelvo.constraint.__new__(zelvo.constraint)
    with pytest.raises(zelvo.ModelError, match="Constraint is not initialized"):
        bare.copy
