"""NaN and infinite model numbers refused where they enter, and faults of comparisons, powers,
element loops, structural equality, unknown control names and user-function errors."""
import doctest
import math
import subprocess
import sys
import warnings

import numpy as np
import pytest

import zelvo

NAN = float("nan")
INF = float("inf")


@pytest.fixture
def p():
    prob = zelvo.problem()
    prob.x = prob.addVariable(name="x", ub=10)
    prob.y = prob.addVariable(name="y", ub=10)
    prob.addConstraint(prob.x + prob.y <= 4)
    return prob


def model_state(p):
    return (p.attributes.rows, p.attributes.cols, p.getLB(), p.getUB(), p.getRHS(),
            p.getObj(), p.getCoef(0, 0), p.getCoef(0, 1))


# ------------------------------------------------------------------------- A. NaN and infinity

# Each call carries one NaN (or one infinite coefficient); the error names the argument and the
# model is left exactly as it was.
@pytest.mark.parametrize("call, exc, text", [
    (lambda p: p.addVariable(ub=NAN), zelvo.ModelError, "'ub' is NaN"),
    (lambda p: p.addVariable(lb=NAN), zelvo.ModelError, "'lb' is NaN"),
    (lambda p: p.addVariable(vartype=zelvo.semicontinuous, ub=5, threshold=NAN),
     zelvo.ModelError, "'threshold' is NaN"),
    (lambda p: p.addVariables(3, ub=NAN), zelvo.ModelError, "'ub' is NaN"),
    (lambda p: setattr(p.x, "ub", NAN), zelvo.ModelError, "'ub' is NaN"),
    (lambda p: setattr(p.x, "lb", NAN), zelvo.ModelError, "'lb' is NaN"),
    (lambda p: p.addConstraint(p.x <= NAN), zelvo.ModelError, "right-hand side or a bound is NaN"),
    (lambda p: p.addConstraint(p.x + NAN >= 1), zelvo.ModelError, "is NaN"),
    (lambda p: p.addConstraint(zelvo.constraint(body=p.x, ub=NAN)), zelvo.ModelError,
     "'ub' is NaN"),
    (lambda p: p.addConstraint(zelvo.constraint(body=p.x, type=1, rhs=NAN)),
     zelvo.ModelError, "'rhs' is NaN"),
    (lambda p: p.chgBounds([p.x], ["U"], [NAN]), zelvo.InterfaceError,
     "Element 0 of argument 'bndval' is NaN"),
    (lambda p: p.chgRHS([0], [NAN]), zelvo.InterfaceError, "argument 'rhs' is NaN"),
    (lambda p: p.chgRHSRange([0], [NAN]), zelvo.InterfaceError, "argument 'rng' is NaN"),
    (lambda p: p.chgObj([p.y, p.x], [1.0, NAN]), zelvo.InterfaceError,
     "Element 1 of argument 'objcoef' is NaN"),
    (lambda p: p.chgCoef(0, p.x, NAN), zelvo.InterfaceError, "Argument 'coef' is NaN"),
    (lambda p: p.chgCoef(0, p.x, INF), zelvo.InterfaceError, "Argument 'coef' is infinite"),
    (lambda p: p.chgMCoef([0], [p.x], [-INF]), zelvo.InterfaceError,
     "argument 'rowcoef' is infinite"),
    (lambda p: p.chgObj([p.x], [1e20]), zelvo.InterfaceError, "argument 'objcoef' is infinite"),
    (lambda p: p.addRows(["L"], [NAN], None, [0], [p.x], [1.0]), zelvo.InterfaceError,
     "argument 'rhs' is NaN"),
    (lambda p: p.addRows(["L"], [1.0], None, [0], [p.x], [INF]), zelvo.InterfaceError,
     "argument 'rowcoef' is infinite"),
    (lambda p: p.addCols([0.0], [0], [0], [1.0], [0.0], [NAN]), zelvo.InterfaceError,
     "argument 'ub' is NaN"),
    (lambda p: p.addCols([0.0], [0], [0], [NAN], [0.0], [1.0]), zelvo.InterfaceError,
     "argument 'rowcoef' is NaN"),
    (lambda p: p.addConstraint(INF * p.x <= 1), zelvo.SolverError, "infinite coefficient"),
    (lambda p: p.addConstraint(1e25 * p.x + p.y <= 1), zelvo.SolverError,
     "infinite coefficient"),
])
def test_nan_and_infinite_numbers_are_refused_by_name(p, call, exc, text):
    before = model_state(p)
    with pytest.raises(exc, match=text):
        call(p)
    assert model_state(p) == before


def test_load_lp_refuses_nan_bounds_and_infinite_coefficients():
    p = zelvo.problem()
    args = dict(probname="t", rowtype=["L"], rhs=[4.0], rng=None, objcoef=[1.0, 1.0],
                start=[0, 1, 2], collen=None, rowind=[0, 0], rowcoef=[1.0, 1.0],
                lb=[0.0, 0.0], ub=[1.0, 1.0])
    for key, value, text in [("ub", [1.0, NAN], "Element 1 of argument 'ub' is NaN"),
                             ("rhs", [NAN], "argument 'rhs' is NaN"),
                             ("rowcoef", [1.0, INF], "argument 'rowcoef' is infinite")]:
        with pytest.raises(zelvo.InterfaceError, match=text):
            p.loadLP(**{**args, key: value})
    p.loadLP(**args)
    p.chgObjSense(zelvo.maximize)
    p.optimize()
    assert p.attributes.objval == pytest.approx(2.0)


def test_library_refuses_infinite_coefficients_too(p):
    # The rows of a modelling comparison reach the library without the method converters: it
    # refuses the infinite coefficient itself, and the model keeps no half-added row.
    with pytest.raises(zelvo.SolverError, match="infinite coefficient"):
        p.addConstraint([p.x <= 1, -INF * p.y >= 0])
    assert p.attributes.rows == 1
    p.setObjective(p.x + p.y, sense=zelvo.maximize)
    p.optimize()
    assert p.attributes.objval == pytest.approx(4.0)


def objectives_state(p):
    a = p.attributes
    return a.objsense, a.objectives, tuple(p.getObj()), tuple(p.getObjN(1))


# An objective cost or constant at the solver's infinity or beyond is refused before anything
# is written: the old coefficients, the sense and the number of objectives stay, whichever term
# carries it.
@pytest.mark.parametrize("call", [
    lambda p: p.setObjective(p.x + INF),
    lambda p: p.setObjective(1e20),
    lambda p: p.setObjective(-1e300 + p.x),
    lambda p: p.setObjective(INF, sense=zelvo.maximize),
    lambda p: p.setObjective(INF * p.y, objidx=1),
    lambda p: p.setObjective(p.y - INF, objidx=1),
    lambda p: p.setObjective(p.x + INF * p.y),
    lambda p: p.addObjective(INF * p.y),
    lambda p: p.addObjective(p.x, p.y + INF),
], ids=["constant", "constant alone", "first term", "with a sense", "second objective",
        "second objective constant", "later term", "added", "second added"])
def test_infinite_objective_is_refused_without_change(p, call):
    p.setObjective(3 * p.x + 2 * p.y + 1)
    p.addObjective(p.x - p.y, priority=0)
    before = objectives_state(p)
    with pytest.raises(zelvo.ModelError, match="Objective coefficients and constant must be "
                                               "finite"):
        call(p)
    assert objectives_state(p) == before
    p.optimize()
    assert p.attributes.objval == pytest.approx(1.0)


@pytest.mark.parametrize("limit, text", [
    (INF, "infinite"),
    (NAN, "NaN"),
    (7.0, "outside the bounds"),
    (-1.0, "outside the bounds"),
])
def test_glb_limit_outside_the_bounds_is_refused(limit, text):
    p = zelvo.problem()
    x = p.addVariable(vartype=zelvo.semicontinuous, lb=0, ub=5, threshold=2)
    with pytest.raises((zelvo.InterfaceError, zelvo.SolverError), match=text):
        p.chgGlbLimit([x], [limit])
    p.chgGlbLimit([x], [3.0])
    p.addConstraint(x >= 1)
    p.setObjective(x)
    p.optimize()
    assert p.getSolution(x) == pytest.approx(3.0)


def test_infinite_bounds_and_right_hand_sides_stay_allowed(p):
    p.chgBounds([p.x], ["U"], [INF])
    p.chgRHS([0], [INF])
    c = p.addConstraint(p.x >= -INF)
    assert p.attributes.rows == 2 and c is not None
    p.setObjective(p.x + p.y)
    p.optimize()
    assert p.attributes.objval == pytest.approx(0.0)


# -------------------------------------------------------------- B. comparisons with NumPy arrays

def test_model_object_compared_with_a_plain_array_gives_constraints():
    p = zelvo.problem()
    x = p.addVariable(name="x")
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        cons = x <= np.array([1, 2])
        cons_ge = x >= np.array([3.0, 4.0])
    assert cons.dtype == object and cons.shape == (2,)
    assert all(isinstance(c, zelvo.constraint) for c in list(cons) + list(cons_ge))
    assert [c.ub for c in cons] == [1.0, 2.0]
    assert [c.lb for c in cons_ge] == [3.0, 4.0]
    p.addConstraint(cons)
    p.setObjective(x, sense=zelvo.maximize)
    p.optimize()
    assert p.attributes.objval == pytest.approx(1.0)


def test_plain_object_array_comparison_is_refused_with_the_way_out():
    p = zelvo.problem()
    x = p.addVariable()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        reduced = np.array([x, x], dtype=object) <= 1
    with pytest.raises(zelvo.ModelError, match="zelvo.ndarray") as info:
        p.addConstraint(reduced)
    assert "not supported yet" not in str(info.value)
    # The way the message names works.
    p.addConstraint(np.asarray([x, x], dtype=object).view(zelvo.ndarray) <= 1)
    assert p.attributes.rows == 2


def test_structural_mode_compares_an_array_through_numpy():
    p = zelvo.problem()
    x = p.addVariable()
    assert zelvo.isEqual(x, x)
    zelvo._setConstraintOperatorsEnabled(False)
    try:
        r = x == np.array([x, 1.0], dtype=object)
    finally:
        zelvo._setConstraintOperatorsEnabled(True)
    assert r.dtype == bool and list(r) == [True, False]


def test_in_place_power_of_a_power_keeps_integer_exponents():
    p = zelvo.problem()
    x = p.addVariable()
    q = zelvo.sin(x) ** 2
    q **= 3
    assert str(q) == "sin(x) ** 6" or str(q).endswith("** 6")
    r = zelvo.sin(x) ** 2.0
    r **= 2
    assert str(r).endswith("** 4.0")
    s = zelvo.sin(x) ** 2
    s **= 0.5  # not folded: (a ** 2) ** 0.5 is |a|, not a
    assert zelvo.evaluate(s, solution={x: -1.0}) == pytest.approx(abs(math.sin(-1.0)))


def test_element_loops_let_the_operations_error_stand():
    p = zelvo.problem()
    x = p.addVariable()
    e = np.array([x + 1, "s", x], dtype=zelvo._npexpr)
    with pytest.raises(TypeError, match="can only concatenate str"):
        e + 2.0
    v = np.array([x, "s"], dtype=zelvo._npvar)
    with pytest.raises(TypeError, match="can only concatenate str"):
        v + 2.0


@pytest.mark.parametrize("other", [np.float64, np.ndarray, np.int32, type])
def test_is_equal_with_classes_that_have_array_attributes(other):
    p = zelvo.problem()
    x = p.addVariable()
    assert zelvo.isEqual(x, other) is False
    assert zelvo.isEqual(x + 1, other) is False


def test_is_equal_with_an_array_like_that_declines():
    class Declines:
        def __array__(self, dtype=None, copy=None):
            return np.zeros(1)

        def __eq__(self, other):
            return NotImplemented

    class Answers(Declines):
        def __eq__(self, other):
            return "mine"

    p = zelvo.problem()
    x = p.addVariable()
    assert zelvo.isEqual(x, Declines()) is False
    assert zelvo.isEqual(x, Answers()) == "mine"


def test_unknown_control_and_attribute_names_take_getattrs_default():
    p = zelvo.problem()
    for obj in (p.controls, p.attributes):
        assert getattr(obj, "nosuch", 7) == 7
        assert not hasattr(obj, "nosuch")
        with pytest.raises(zelvo.InterfaceError, match="Incorrect (control|attribute) name"):
            getattr(obj, "nosuch")
    with pytest.raises(AttributeError):
        p.getControl("nosuch")
    assert hasattr(p.controls, "feastol") and hasattr(p.attributes, "rows")


def test_user_function_error_is_raised_with_the_solvers_text_as_a_note():
    p = zelvo.problem()
    p.setOutputEnabled(False)
    x = p.addVariable(lb=-2, ub=2)

    def f(a):
        raise ValueError("boom")

    p.setObjective(zelvo.user(f, x) + x * x)
    with pytest.raises(ValueError, match="boom") as info:
        p.optimize()
    if sys.version_info >= (3, 11):
        assert any("ZLVOoptimize" in n for n in info.value.__notes__)


def test_user_function_error_prints_no_second_traceback():
    code = """
import zelvo as z
p = z.problem()
x = p.addVariable(lb=-2, ub=2)
def f(a):
    raise ValueError("boom")
p.setObjective(z.user(f, x) + x * x)
try:
    p.optimize()
except ValueError as e:
    print("caught", e)
"""
    r = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert "caught boom" in r.stdout
    assert "Exception ignored" not in r.stderr and "SolverError" not in r.stderr


# --------------------------------------------------------------------------- C. import and help

def test_import_does_not_import_scipy_and_sparse_still_works():
    code = """
import sys
import zelvo
assert "scipy.sparse" not in sys.modules, "imported at start"
import numpy as np
import scipy.sparse as sp
p = zelvo.problem()
x = p.addVariables(2)
A = sp.csr_matrix(np.array([[1.0, 2.0], [0.0, 1.0]]))
e = zelvo.Dot(A, x)
print(len(e))
"""
    r = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert r.returncode == 0, r.stderr
    assert r.stdout.strip() == "2"


def test_help_texts_show_an_example_and_the_arguments():
    # The package's example runs as written and gives the results it shows.
    result = doctest.testmod(zelvo, verbose=False)
    assert result.attempted >= 8 and result.failed == 0
    for name in ("lb", "ub", "vartype", "threshold", "name"):
        assert name in zelvo.var.__doc__
    for name in ("body", "lb", "ub", "type", "rhs", "rhsrange", "name"):
        assert name in zelvo.constraint.__doc__
    assert "sign" in zelvo.problem.getDuals.__doc__.lower()
