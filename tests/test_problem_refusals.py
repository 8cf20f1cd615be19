"""Refused calls on a problem: each raises a clear error and leaves the model as it was."""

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

NAME_TAKERS = {
    "addVariable": lambda p, x, y, name: p.addVariable(name=name),
    "addVariables prefix": lambda p, x, y, name: p.addVariables(2, name=name),
    "addVariables index": lambda p, x, y, name: p.addVariables(["a", name]),
    "addConstraint": lambda p, x, y, name: p.addConstraint(x <= 1, name=name),
    "addConstraint list": lambda p, x, y, name: p.addConstraint([x <= 1, y <= 2], name=["c", name]),
    "addConstraint prefix": lambda p, x, y, name: p.addConstraint([x <= 1, y <= 2], name=name),
    "var.name": lambda p, x, y, name: setattr(x, "name", name),
    "constraint.name": lambda p, x, y, name: setattr(p.getConstraint(0), "name", name),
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
    p.addConstraint(x + y <= 5, name="c0")
    before = counts(p)
    with pytest.raises(exc, match=message):
        take(p, x, y, name)
    assert counts(p) == before
    assert x.name == "x" and p.getConstraint(0).name == "c0"


@pytest.mark.parametrize("args, kwargs, exc", [
    (("a\0b",), {}, zelvo.ModelError),
    ((), {"name": "a\0b"}, zelvo.ModelError),
    (("\ud800",), {}, UnicodeError),
    ((), {"name": "\ud800"}, UnicodeError),
    ((), {"name": 5}, TypeError),
])
def test_problem_names_refused_whole(args, kwargs, exc):
    with pytest.raises(exc):
        zelvo.problem(*args, **kwargs)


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


# ----------------------------------------------------------------------------- objectives, controls

OBJ_CONTROLS = ["priority", "weight", "abstol", "reltol", "rhs"]


@pytest.fixture
def twoobj(prob):
    """Two objectives on columns fixed at x = 2, y = 3, so a solve reads objective 0 back."""
    prob.setOutputEnabled(False)
    x = prob.addVariable(name="x", lb=2, ub=2)
    y = prob.addVariable(name="y", lb=3, ub=3)
    prob.setObjective(x + 2 * y + 1, sense=zelvo.minimize, abstol=0.25)
    prob.addObjective(3 * x + 4, weight=0.5, priority=2)
    return prob, x, y


def model_state(p):
    nobj = p.getAttrib(1397)
    state = {
        "nobj": nobj,
        "sense": p.getAttrib(2008),
        "objctl": [p.getControl(OBJ_CONTROLS, objidx=i) for i in range(nobj)],
        "controls": p.getControl(),
        "counts": counts(p),
    }
    p.optimize()
    state["objval"] = p.attributes.objval
    return state


nan = float("nan")
REFUSALS = {
    "junk with sense": (lambda p, x, y: p.setObjective(object(), sense=zelvo.maximize),
                        zelvo.ModelError),
    "nan coefficient": (lambda p, x, y: p.setObjective(nan * x + y), zelvo.ModelError),
    "nan constant": (lambda p, x, y: p.setObjective(x + nan), zelvo.ModelError),
    "negative abstol": (lambda p, x, y: p.setObjective(x + y, abstol=-1), zelvo.ModelError),
    "nan reltol": (lambda p, x, y: p.setObjective(x + y, reltol=nan), zelvo.ModelError),
    "nan weight": (lambda p, x, y: p.setObjective(x + y, weight=nan), zelvo.ModelError),
    "controls only nan weight": (lambda p, x, y: p.setObjective(sense=-1, weight=nan),
                                 zelvo.ModelError),
    "nan beyond the end": (lambda p, x, y: p.setObjective(nan * x, objidx=3), zelvo.ModelError),
    "dict, second bad": (lambda p, x, y: p.setObjective({"a": x, "b": "junk"}, sense=-1),
                         zelvo.ModelError),
    "addObjective third junk": (lambda p, x, y: p.addObjective(x, y, "junk"), zelvo.ModelError),
    "addObjective nan later": (lambda p, x, y: p.addObjective(x, nan * y), zelvo.ModelError),
    "addObjective quadratic": (lambda p, x, y: p.addObjective(x, x * y), zelvo.ModelError),
    "addObjective bad weight": (lambda p, x, y: p.addObjective(x, y, weight=nan),
                                zelvo.ModelError),
    "setControl unknown second": (lambda p, x, y: p.setControl({"feastol": 1e-3, "nosuch": 1}),
                                  zelvo.InterfaceError),
    "setControl wrong type second": (lambda p, x, y: p.setControl({"feastol": 1e-3,
                                                                   "presolve": "on"}),
                                     zelvo.ModelError),
    "setControl library refuses second": (
        lambda p, x, y: p.setControl({"feastol": 1e-3, "threads": 10**6}), zelvo.SolverError),
    "setControl objective second refused": (
        lambda p, x, y: p.setControl({"weight": 3.0, "abstol": -1.0}, objidx=1),
        zelvo.SolverError),
}


@pytest.mark.parametrize("call, exc", REFUSALS.values(), ids=REFUSALS.keys())
def test_refused_calls_leave_objectives_sense_and_controls(twoobj, call, exc):
    p, x, y = twoobj
    before = model_state(p)
    assert before["objval"] == 2 + 6 + 1
    with pytest.raises(exc):
        call(p, x, y)
    assert model_state(p) == before


def test_objective_from_one_element_array(twoobj):
    p, x, y = twoobj
    zero_d = np.array(5 * x + y, dtype=object)     # what c @ x gives for a zelvo array
    assert zero_d.shape == ()
    p.setObjective(zero_d)
    p.optimize()
    assert p.attributes.objval == 13
    p.setObjective(np.array([[x - y]], dtype=object), sense=zelvo.maximize)
    p.optimize()
    assert p.attributes.objval == -1 and p.getAttrib(2008) == -1
    with pytest.raises(zelvo.ModelError, match="Use addObjective"):
        p.setObjective(np.array([x, y], dtype=object))
    with pytest.raises(zelvo.ModelError, match="Use addObjective"):
        p.setObjective(np.array([], dtype=object))


def test_accepted_multi_objective_calls_still_write_everything(twoobj):
    p, x, y = twoobj
    p.setObjective({"a": x, "b": 2 * y}, objidx=1, weight=2.0)
    assert p.getAttrib(1397) == 3
    assert [p.getControl("weight", objidx=i) for i in (1, 2)] == [2.0, 2.0]
    p.setControl({"feastol": 1e-4, "presolve": 0})
    assert p.getControl("feastol") == 1e-4 and p.getControl("presolve") == 0


# ----------------------------------------------------------------------------- solution access

@pytest.fixture
def solved(prob):
    prob.setOutputEnabled(False)
    x = prob.addVariable(name="x", ub=4)
    y = prob.addVariable(name="y", ub=1)
    prob.addConstraint(x + y <= 3, name="cap")
    prob.setObjective(2 * x + y, sense=zelvo.maximize)
    prob.optimize()
    return prob, x, y


@pytest.mark.parametrize("arg", [2, -1, "nosuch", "x\0", [0, 2], {"k": "nosuch"}, (x for x in [5])])
def test_shaped_solution_out_of_range(solved, arg):
    p, x, y = solved
    with pytest.raises(zelvo.InterfaceError,
                       match=r"^Call to zelvo.problem.getSolution\(\) contains an out-of-range index$"):
        p.getSolution(arg)
    if not isinstance(arg, (dict,)) and not hasattr(arg, "__next__"):
        with pytest.raises(zelvo.ModelError, match="Index out of range"):
            p.getSolution(arg, flatten=True)
    assert p.getSolution("x", flatten=True) == [3.0]


@pytest.mark.parametrize("old, new, advice", [
    ("getDual", "getDuals", "use problem.getDuals instead"),
    ("getSlack", "getSlacks", "use problem.getSlacks instead"),
    ("getRCost", "getRedCosts", "use problem.getRedCosts instead"),
])
def test_deprecated_vector_getters(solved, old, new, advice):
    p, x, y = solved
    for args in [(), (0,), ("cap",), ([0, 0],)]:
        if new == "getRedCosts" and args == ("cap",):
            args = ("x",)
        with pytest.warns(zelvo.DeprecationWarning, match=f"Deprecated in Zelvo 9.5: {advice}"):
            assert getattr(p, old)(*args) == getattr(p, new)(*args)
    with pytest.warns(zelvo.DeprecationWarning), pytest.raises(zelvo.ModelError,
                                                               match="Index out of range"):
        getattr(p, old)(7)


def test_deprecated_getobjval(solved):
    p, x, y = solved
    assert p.attributes.objval == 2 * 3 + 0
    with pytest.warns(zelvo.DeprecationWarning, match="use problem.attributes.objval instead"):
        assert p.getObjVal() == p.attributes.objval
    # A warning turned into an error ends the call.
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("error", zelvo.DeprecationWarning)
        with pytest.raises(zelvo.DeprecationWarning):
            p.getObjVal()
        with pytest.raises(zelvo.DeprecationWarning):
            p.getDual()
    # A MIP reads the MIP objective value.
    mip = zelvo.problem()
    mip.setOutputEnabled(False)
    z = mip.addVariable(ub=2.5, vartype=zelvo.integer)
    mip.setObjective(z, sense=zelvo.maximize)
    mip.optimize()
    with pytest.warns(zelvo.DeprecationWarning):
        assert mip.getObjVal() == 2.0


def test_help_shows_signatures():
    assert "name" in zelvo.problem.__doc__ and "sense" in zelvo.problem.__doc__
    for method in ("getDuals", "getSlacks", "getRedCosts"):
        assert getattr(zelvo.problem, method).__doc__.startswith(f"{method}(*items)")


@pytest.mark.parametrize("call, exc", [
    (lambda p: p.setControl("feastol\0junk", 1e-3), zelvo.InterfaceError),
    (lambda p: p.getControl("feastol\0"), zelvo.InterfaceError),
    (lambda p: p.setControl({"presolve": 0, "weight\0": 1.0}, objidx=0), zelvo.InterfaceError),
    (lambda p: p.setControl({"presolve": 0, "mpsrhsname": "a\0b"}), zelvo.ModelError),
    (lambda p: p.setControl("mpsrhsname", "\ud800"), UnicodeEncodeError),
])
def test_texts_holding_nul_never_match_a_shorter_name(prob, call, exc):
    before = prob.getControl()
    with pytest.raises(exc):
        call(prob)
    assert prob.getControl() == before


def test_generated_rows_link_in_order_and_a_failure_leaves_nothing(xy):
    p, x, y = xy
    kept = [x - y >= -k for k in range(6)]

    def rows(bad_at=None):
        for k in range(6):
            if k == bad_at:
                yield "not a constraint"
            # Objects only the call holds alternate with objects the program keeps.
            yield kept[k] if k % 2 else x + k * y <= k

    grabbed = []

    def grabbing():
        yield from rows()
        grabbed.extend(p.getConstraint())
        yield "not a constraint"

    for bad in (lambda: rows(bad_at=4), grabbing):
        with pytest.raises(zelvo.ModelError, match="Invalid constraint"):
            p.addConstraint(bad())
        assert counts(p) == (2, 0, 2, 0)
    # A kept object is still unlinked and whole; one taken from the problem's list during the
    # refused call points at no row.
    assert kept[1].ub == 1e20 and kept[1].lb == -1
    assert [grabbed[k].name for k in (0, 2, 4)] == ["(deleted constraint)"] * 3
    assert all(grabbed[k] is kept[k] for k in (1, 3, 5))
    p.addConstraint(rows())
    rowsAdded = p.getConstraint()
    assert [c.index for c in rowsAdded] == list(range(6))
    assert all(rowsAdded[k] is kept[k] for k in (1, 3, 5))
    assert [(c.rhs, c.type) for c in rowsAdded] == [
        (k, 1) if k % 2 == 0 else (-k, 2) for k in range(6)]  # 1: <=, 2: >=
    assert rowsAdded[2].getBody().extractLinear()[1] == [1.0, 2.0]
