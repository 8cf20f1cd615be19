"""The deprecated interface's converters as the deletion methods and zelvo.constraint reach
them: indices, names and model objects of one problem, with the errors of each kind of bad
element, and keyword names of earlier releases."""
import warnings

import numpy as np
import pytest

import zelvo

OLD_NAMES = ("Deprecated in Zelvo 9.5: function called with old argument names: check the "
             "documentation for the new argument names")


@pytest.fixture
def model(prob):
    """Columns x0..x3 (x_i <= i + 1), rows c0..c3 (x_i <= i + 0.5), sets s0..s3 and another
    problem's variable, row and set; maximise the sum."""
    x = [prob.addVariable(ub=i + 1, name=f"x{i}") for i in range(4)]
    c = [prob.addConstraint(x[i] <= i + 0.5, name=f"c{i}") for i in range(4)]
    s = [prob.addSOS([x[i]], [1], name=f"s{i}") for i in range(4)]
    prob.setObjective(zelvo.Sum(x), sense=zelvo.maximize)
    other = zelvo.problem()
    y = other.addVariable(name="y")
    foreign = (y, other.addConstraint(y <= 1), other.addSOS([y], [1]))
    yield prob, (x, c, s), foreign
    other.__exit__(None, None, None)


KINDS = [  # method, position of the objects, word of the unknown-name text, foreign text
    ("delVariable", 0, "column", "Variable is from a different problem"),
    ("delConstraint", 1, "row", "Constraint is from a different problem"),
    ("delSOS", 2, "set", "SOS is from a different problem"),
]

# Refusals, each given the kind's own objects and the foreign one: arguments, class, text.
REFUSALS = [
    (lambda o, f: ([o[0], f],), zelvo.ModelError, "{foreign}"),
    (lambda o, f: (f,), zelvo.ModelError, "{foreign}"),
    (lambda o, f: ([o[0].name, "nosuch"],), zelvo.InterfaceError, "Unknown {word} name nosuch"),
    (lambda o, f: ("nosuch",), zelvo.InterfaceError, "Unknown {word} name nosuch"),
    (lambda o, f: (iter([0, 2 ** 31]),), zelvo.InterfaceError, "Index out of range: 2147483648"),
    (lambda o, f: (-2 ** 31 - 1,), zelvo.InterfaceError, "Index out of range: -2147483649"),
    (lambda o, f: ([0, 2 ** 64],), OverflowError, "too large"),
    (lambda o, f: ([0, 1.5],), zelvo.ModelError, "Invalid (variable|constraint|SOS) object 1.5"),
    (lambda o, f: ({0: 1},), zelvo.InterfaceError, "Invalid sequence of objects"),
    (lambda o, f: (-1,), zelvo.SolverError, "-1 out of range"),  # refused by the library
]


@pytest.mark.parametrize("method, pos, word, foreign_text", KINDS)
@pytest.mark.parametrize("make, exc, text", REFUSALS)
def test_refused_elements_delete_nothing(model, method, pos, word, foreign_text, make, exc, text):
    prob, objs, foreign = model
    mine = objs[pos]
    with pytest.raises(exc, match=text.format(word=word, foreign=foreign_text)):
        getattr(prob, method)(*make(mine, foreign[pos]))
    assert [o.index for o in mine] == [0, 1, 2, 3]
    prob.optimize()
    assert prob.attributes.objval == pytest.approx(0.5 + 1.5 + 2.5 + 3.5)


@pytest.mark.parametrize("method, pos, word, foreign_text", KINDS)
def test_indices_names_and_objects_mix_in_any_container(model, method, pos, word, foreign_text):
    prob, objs, _ = model
    mine = objs[pos]
    getattr(prob, method)((i for i in [mine[3], mine[1].name]))
    getattr(prob, method)(np.array([0], dtype=np.int32))
    assert [o.index for o in mine] == [-1, -1, 0, -1]


def test_an_object_of_another_kind_is_named_in_the_refusal(model):
    prob, (x, c, s), _ = model
    for method, obj, text in [("delConstraint", x[0], "Invalid constraint object x0"),
                              ("delVariable", c[1], "Invalid variable object c1"),
                              ("delSOS", x[2], "Invalid SOS object x2")]:
        with pytest.raises(zelvo.ModelError, match=text):
            getattr(prob, method)([obj])
    assert [o.index for o in x + c + s] == [0, 1, 2, 3] * 3


# zelvo.constraint: `sense` is the name `type` had before 9.5 (type 1: <=, 2: >=).
def test_constraint_type_under_its_old_name_warns_once(prob):
    x = prob.addVariable(ub=3)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        new = zelvo.constraint(body=x, type=1, rhs=2)
    assert caught == []
    with pytest.warns(zelvo.DeprecationWarning) as record:
        old = zelvo.constraint(body=x, sense=1, rhs=2)
    assert [str(w.message) for w in record] == [OLD_NAMES]
    assert (old.lb, old.ub) == (new.lb, new.ub)
    prob.addConstraint(old)
    prob.setObjective(x, sense=zelvo.maximize)
    prob.optimize()
    assert prob.attributes.objval == pytest.approx(2.0)


@pytest.mark.parametrize("kwargs, text", [
    ({"sense": 1, "type": 1}, "'sense' is an invalid keyword argument"),
    ({"sense": 1, "bogus": 1}, "'sense' is an invalid keyword argument"),
])
def test_constraint_mixed_or_unknown_names_report_the_current_names(prob, kwargs, text):
    x = prob.addVariable()
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        with pytest.raises(TypeError, match=text):
            zelvo.constraint(body=x, rhs=1, **kwargs)
    assert caught == []


def test_constraint_old_name_warning_as_error_fails_the_call(prob):
    x = prob.addVariable()
    with warnings.catch_warnings():
        warnings.simplefilter("error", zelvo.DeprecationWarning)
        with pytest.raises(zelvo.DeprecationWarning, match="old argument names"):
            zelvo.constraint(body=x, sense=2, rhs=1)


def test_constraint_type_beyond_32_bits_is_refused_not_cut(prob):
    x = prob.addVariable()
    with pytest.raises(zelvo.ModelError, match="Invalid type 4294967297: expected"):
        zelvo.constraint(body=x, type=2 ** 32 + 1, rhs=1)  # 1 is a valid type
