"""The deprecated unlinked mode: variables, constraints and sets made before their problem, added
to it, solved and read back; its refusals; failed adds that leave nothing behind; deletion;
the module function `vars` and read(..., unlinked=True)."""
import warnings

import numpy as np
import pytest

import zelvo


@pytest.fixture(autouse=True)
def quiet_deprecations():
    # The deprecated constructors warn on every call; the tests that look at warnings catch
    # them themselves.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", zelvo.DeprecationWarning)
        yield


def new_problem(*args, **kwargs):
    p = zelvo.problem(*args, **kwargs)
    p.setOutputEnabled(False)
    return p


def counts(p):
    a = p.attributes
    lists = (len(p.getVariable()), len(p.getConstraint()), len(p.getSOS()))
    return (a.cols, a.rows, a.sets) + lists


def names(p, kind, n):
    return p.getNameList(kind, 0, n - 1) if n else []


def model():
    """max 3x + 2y + z, x + y <= 7, y - z >= -1, x <= 4, y integer <= 5, z binary:
    x = 4, y = 3, z = 1 (objective 19)."""
    x = zelvo.var(name="x", ub=4)
    y = zelvo.var(name="y", vartype=zelvo.integer, ub=5)
    z = zelvo.var(name="z", vartype=zelvo.binary)
    cons = [zelvo.constraint(x + y <= 7, name="cap"), y - z >= -1]
    return (x, y, z), cons, 3 * x + 2 * y + z


OPTIMUM = 19.0


def check_solution(p, xs):
    p.optimize()
    assert p.attributes.objval == pytest.approx(OPTIMUM)
    assert p.getSolution(list(xs)) == pytest.approx([4, 3, 1])


# ----------------------------------------------------------------- declared and added


def test_declared_objects_solve_and_read_back():
    (x, y, z), cons, obj = model()
    s = zelvo.sos([x, y], [1, 2], name="pair")
    p = new_problem(x, [y, z], cons, s, obj, name="decl", sense=zelvo.maximize)
    assert counts(p) == (3, 2, 1, 3, 2, 1)
    assert p.getVariable() == [x, y, z] and p.getConstraint() == cons
    assert [p.getIndex(o) for o in (x, y, z, cons[0], cons[1], s)] == [0, 1, 2, 0, 1, 0]
    # The solver's columns take the variables' own names, bounds and types.
    assert names(p, 2, 3) == ["x", "y", "z"] and names(p, 1, 1) == ["cap"]
    assert names(p, 3, 1) == ["pair"]
    assert p.getLB(0, 2) == [0, 0, 0] and p.getUB(0, 2) == [4, 5, 1]
    assert p.getColType(0, 2) == ["C", "I", "B"]
    # The objects stay unlinked and keep their data.
    assert x.index is None and x.ub == 4 and cons[0].name == "cap"
    # SOS1 on (x, y) is violated by the free optimum: only one of them may be non-zero.
    p.optimize()
    assert p.attributes.objval == pytest.approx(13.0)  # x = 4, y = 0, z = 1
    p.delSOS(s)
    check_solution(p, (x, y, z))


def test_objects_added_to_an_empty_problem():
    (x, y, z), cons, obj = model()
    p = new_problem(sense=zelvo.maximize)
    assert p.addVariable(x) is None
    p.addVariable(np.array([y, z], dtype=object))
    assert p.addConstraint(cons) is cons
    p.setObjective(obj, sense=zelvo.maximize)
    check_solution(p, (x, y, z))
    # A variable that comes later is the next column.
    w = zelvo.var(name="w", lb=-1, ub=1)
    p.addVariable(w)
    assert p.getIndex(w) == 3 and p.getLB(3, 3) == [-1] and names(p, 2, 4)[3] == "w"
    # An expression of the problem's variables declared again is its objective.
    q = new_problem(x, y, z, cons[1], x)
    q.optimize()
    assert q.attributes.objval == pytest.approx(0.0)


@pytest.mark.parametrize("kwargs, lb, ub, coltype", [
    ({"vartype": zelvo.binary, "lb": 1}, 1, 1, "B"),
    ({"vartype": zelvo.binary}, 0, 1, "B"),
    ({"vartype": zelvo.semicontinuous, "lb": 0, "ub": 8, "threshold": 2}, 0, 8, "S"),
    ({"vartype": zelvo.integer, "lb": -2.5, "ub": 3.5}, -2, 3, "I"),
])
def test_types_bounds_and_thresholds_reach_the_solver(kwargs, lb, ub, coltype):
    v = zelvo.var(**kwargs)
    p = new_problem(v, v)  # minimise v
    assert p.getLB(0, 0) == [lb] and p.getUB(0, 0) == [ub]
    assert p.getColType(0, 0) == [coltype]
    p.optimize()
    assert p.getSolution(v) == pytest.approx(lb)


def test_a_variable_shared_by_two_problems_warns_and_is_added():
    x = zelvo.var(ub=2)
    p = new_problem(x)
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        q = new_problem(x, -x)
    assert [str(w.message) for w in seen] == [
        "Deprecated in Zelvo 9.5: do not share variables between several problems"]
    q.optimize()
    assert q.getSolution(x) == pytest.approx(2) and p.getIndex(x) == q.getIndex(x) == 0


def test_vars_families_join_a_problem():
    with pytest.warns(zelvo.DeprecationWarning, match="problem.addVariables"):
        a = zelvo.vars(3, name="v", ub=2)
    assert zelvo.vars(name="s", ub=3).ub == 3  # without indices: one variable
    p = new_problem(a, zelvo.Sum(a) <= 5, -zelvo.Sum(a))
    assert names(p, 2, 3) == ["v(0)", "v(1)", "v(2)"]
    p.optimize()
    assert p.attributes.objval == pytest.approx(-5.0)
    assert sum(p.getSolution(list(a))) == pytest.approx(5.0)


def test_quadratic_rows_and_objectives_of_unlinked_variables():
    x, y = zelvo.var(name="x", lb=-10), zelvo.var(name="y", lb=-10)
    p = new_problem(x, y, x + y == 2, x * x + y * y)
    p.optimize()
    assert p.getSolution([x, y]) == pytest.approx([1, 1], abs=1e-5)


# ----------------------------------------------------------------- refusals


def unlinked_problem():
    x, y = zelvo.var(name="x"), zelvo.var(name="y")
    return new_problem(x, y, x + y <= 1, zelvo.sos([x, y], [1, 2])), x, y


# Problems whose objects a case hands on outlive the case's own lambda.
KEEP = []


def linked_problem():
    p = new_problem()
    v = p.addVariable()
    p.addConstraint(v <= 1)
    KEEP.append(p)
    return p, v


MODEL = zelvo.ModelError
IFACE = zelvo.InterfaceError


def refusal_cases():
    def deleted_var():
        p, v = linked_problem()
        p.delVariable(v)
        return v

    def deleted_sos():
        p = new_problem()
        s = p.addSOS([p.addVariable()], [1])
        p.delSOS(s)
        return s

    cases = {
        # camelCase row, column and set methods of a problem in unlinked mode
        "addRows": (unlinked_problem, lambda p, x, y: p.addRows(["L"], [1], [0], [0], [1.0]),
                    IFACE, "Cannot call problem.addRows on problems with unlinked objects"),
        "addCols": (unlinked_problem, lambda p, x, y: p.addCols([1], [0], [], [], [0], [1]),
                    IFACE, "Cannot call problem.addCols on problems with unlinked objects"),
        "addSets": (unlinked_problem, lambda p, x, y: p.addSets(["1"], [0], [0], [1.0]),
                    IFACE, "Cannot call problem.addSets on problems with unlinked objects"),
        "delRows": (unlinked_problem, lambda p, x, y: p.delRows([0]),
                    IFACE, "Cannot call problem.delRows on problems with unlinked objects"),
        "delCols": (unlinked_problem, lambda p, x, y: p.delCols([0]),
                    IFACE, "Cannot call problem.delCols on problems with unlinked objects"),
        "delSets": (unlinked_problem, lambda p, x, y: p.delSets([0]),
                    IFACE, "Cannot call problem.delSets on problems with unlinked objects"),
        # linked roads of a problem in unlinked mode
        "linked variable": (
            unlinked_problem, lambda p, x, y: p.addVariable(name="z"), MODEL,
            "Cannot use problem.addVariable to create linked variables: this problem already "
            "contains unlinked objects"),
        "variable family": (
            unlinked_problem, lambda p, x, y: p.addVariables(2), MODEL,
            "Cannot use problem.addVariables to create linked variables: this problem already "
            "contains unlinked objects"),
        "linked constraint": (
            unlinked_problem, lambda p, x, y: p.addConstraint(linked_problem()[1] >= 0), MODEL,
            "Constraint cannot be added because one or more variables are linked to another "
            "problem"),
        # unlinked objects offered to a problem of linked objects
        "existing variable": (
            lambda: linked_problem() + (None,), lambda p, v, _: p.addVariable(zelvo.var()),
            MODEL, "Cannot use problem.addVariable to add existing variables to the problem"),
        "unlinked constraint": (
            lambda: linked_problem() + (None,), lambda p, v, _: p.addConstraint(zelvo.var() <= 1),
            MODEL, "Constraint cannot be added because it contains unlinked variables"),
        "existing SOS": (
            lambda: linked_problem() + (None,), lambda p, v, _: p.addSOS(zelvo.sos([v], [1]), [1]),
            MODEL, "Cannot use problem.addSOS to add existing SOS to the problem"),
        # variables
        "variable twice": (unlinked_problem, lambda p, x, y: p.addVariable(x), IFACE,
                           "Variable already added to problem"),
        "variable twice in one call": (unlinked_problem,
                                       lambda p, x, y: p.addVariable(*[zelvo.var()] * 2), IFACE,
                                       "Variable already added to problem"),
        "not a variable": (unlinked_problem, lambda p, x, y: p.addVariable(zelvo.var(), 3),
                           IFACE, "Incorrect objects added as variables to problem"),
        "deleted variable": (unlinked_problem, lambda p, x, y: p.addVariable(deleted_var()),
                             MODEL, "Deleted variables cannot be re-used"),
        "linked variable declared": (lambda: (None, None, None),
                                     lambda *_: zelvo.problem(linked_problem()[1]), MODEL,
                                     "Linked variables cannot be added to another problem"),
        "uninitialised variable": (unlinked_problem,
                                   lambda p, x, y: p.addVariable(zelvo.var.__new__(zelvo.var)),
                                   MODEL, "Variable is not initialized"),
        # constraints
        "constraint twice": (unlinked_problem,
                             lambda p, x, y: p.addConstraint(p.getConstraint()[0]), MODEL,
                             "Constraint already added to problem"),
        "foreign variable in a row": (
            unlinked_problem, lambda p, x, y: p.addConstraint(x + zelvo.var() <= 1), MODEL,
            "Variable in linear part of constraint does not belong to this problem"),
        # sets
        "SOS twice": (unlinked_problem, lambda p, x, y: p.addSOS(p.getSOS()[0]), MODEL,
                      "SOS already added to problem"),
        "not a SOS": (unlinked_problem, lambda p, x, y: p.addSOS([zelvo.sos([x], [1]), 3]),
                      MODEL, "Object added is not a SOS"),
        "linked SOS": (unlinked_problem,
                       lambda p, x, y: p.addSOS([linked_problem_sos()]), MODEL,
                       "Linked SOS cannot be added to another problem"),
        "deleted SOS": (unlinked_problem, lambda p, x, y: p.addSOS([deleted_sos()]), MODEL,
                        "Deleted SOS cannot be re-used"),
        "uninitialised SOS": (unlinked_problem,
                              lambda p, x, y: p.addSOS([zelvo.sos.__new__(zelvo.sos)]), MODEL,
                              "SOS is not initialized"),
        "SOS member elsewhere": (unlinked_problem,
                                 lambda p, x, y: p.addSOS([zelvo.sos([zelvo.var()], [1])]),
                                 MODEL, "Variable in SOS does not belong to this problem"),
        "SOS index": (unlinked_problem, lambda p, x, y: p.addSOS([zelvo.sos([-1], [1])]),
                      MODEL, "Invalid variable index -1"),
        "SOS member kind": (unlinked_problem, lambda p, x, y: p.addSOS([zelvo.sos(["x"], [1])]),
                            MODEL, "SOS indices must be passed as a list"),
        "SOS weight": (unlinked_problem, lambda p, x, y: p.addSOS([zelvo.sos([x], ["w"])]),
                       MODEL, "Invalid weight w"),
        "SOS weights short": (unlinked_problem,
                              lambda p, x, y: p.addSOS([zelvo.sos([x, y], [1])]), MODEL,
                              "Number of SOS indices and weights do not match"),
        "SOS keyword": (unlinked_problem,
                        lambda p, x, y: p.addSOS([zelvo.sos([x], [1])], name="s"), TypeError,
                        "keyword"),
    }
    return cases


def linked_problem_sos():
    p = new_problem()
    KEEP.append(p)
    return p.addSOS([p.addVariable()], [1])


REFUSALS = refusal_cases()


@pytest.mark.parametrize("case", list(REFUSALS))
def test_refusals(case):
    make, call, exc, text = REFUSALS[case]
    p, a, b = make()
    before = counts(p) if p is not None else None
    with pytest.raises(exc) as info:
        call(p, a, b)
    if exc is not TypeError:
        assert str(info.value) == text
    else:
        assert text in str(info.value)
    if p is not None:
        assert counts(p) == before


def test_no_argument_add_warns_and_adds_nothing():
    p, x, y = unlinked_problem()
    with pytest.warns(zelvo.DeprecationWarning,
                      match=r"problem.addVariable\(\) with no arguments on an unlinked problem "
                            "has no effect"):
        assert p.addVariable() is None
    assert counts(p) == (2, 1, 1, 2, 1, 1)


def test_unlinked_problems_skip_the_replacement_warnings(tmp_path):
    p, x, y = unlinked_problem()
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert p.getIndex(y) == 1
        p.write(str(tmp_path / "m.lp"), "l")
        p.name()


# ----------------------------------------------------------------- failed adds


def assert_unchanged(p, before, objs):
    assert counts(p) == before
    for o in objs:
        with pytest.raises(zelvo.ModelError, match="does not belong to this problem"):
            p.getIndex(o)


def test_failed_variable_add_leaves_nothing_behind():
    p, x, y = unlinked_problem()
    before = counts(p)
    u, w = zelvo.var(name="u", ub=3), zelvo.var(name="w")
    # A threshold the solver refuses (an infinite one) fails the call after its columns exist.
    bad = zelvo.var(vartype=zelvo.semicontinuous, ub=1e30, threshold=1e20)
    with pytest.raises(zelvo.SolverError):
        p.addVariable(u, [w, bad])
    assert_unchanged(p, before, (u, w, bad))
    # Nothing marks u as added: a problem of its own takes it without the sharing warning.
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        q = new_problem(u, -u)
    q.optimize()
    assert q.getSolution(u) == pytest.approx(3)
    with pytest.raises(zelvo.ModelError, match="Incorrect semi-continuous"):
        p.addVariable(w, zelvo.var(vartype=zelvo.semicontinuous, lb=0, ub=1, threshold=2))
    assert_unchanged(p, before, (w,))
    p.addVariable(w)
    assert p.getIndex(w) == 2 and counts(p)[0] == 3


def test_failed_first_add_leaves_the_problem_linked():
    p = new_problem()
    u = zelvo.var()
    with pytest.raises(zelvo.ModelError, match="does not belong to this problem"):
        p.addConstraint(u <= 1)
    with pytest.raises(zelvo.SolverError):
        p.addVariable(zelvo.var(vartype=zelvo.semicontinuous, ub=1e30, threshold=1e20))
    with pytest.raises(zelvo.ModelError, match="Object added is not a SOS"):
        p.addSOS([3])
    assert counts(p) == (0,) * 6
    v = p.addVariable(name="v")  # no unlinked map was left: linked objects are welcome
    assert v.index == 0


def test_failed_constraint_add_leaves_nothing_behind():
    p, x, y = unlinked_problem()
    before = counts(p)
    good = x - y >= -3
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        constant = zelvo.constraint(body=zelvo.expression(constant=1.0), ub=2)
    with pytest.raises(zelvo.ModelError, match="does not belong to this problem"):
        p.addConstraint(good, constant, x + zelvo.var() <= 4)
    assert_unchanged(p, before, (good,))
    # The constraint without variables is free-standing again, as before the call.
    with pytest.raises(zelvo.ModelError, match="Constraint does not belong to any problem"):
        p.getIndex(constant)
    q, v = linked_problem()
    q.addConstraint(constant)
    assert constant.index == 1
    p.addConstraint(good, x <= 0.25)
    assert p.getIndex(good) == 1 and counts(p)[1] == 3


def test_failed_sos_add_leaves_nothing_behind():
    p, x, y = unlinked_problem()
    before = counts(p)
    good = zelvo.sos([x, y], [1, 2], name="good")
    with pytest.raises(zelvo.ModelError, match="does not belong to this problem"):
        p.addSOS([good, zelvo.sos([zelvo.var()], [1])])
    assert_unchanged(p, before, (good,))
    p.addSOS(good)
    assert p.getIndex(good) == 1 and names(p, 3, 2)[1] == "good"


def test_failed_indicator_keeps_unlinked_rows():
    p, x, y = unlinked_problem()
    b = zelvo.var(vartype=zelvo.binary)
    p.addVariable(b)
    c = x + y <= 0.5
    p.addConstraint(c)
    p.addIndicator(b == 1, c)  # a row already in the problem
    assert p.getIndex(c) == 1
    before = counts(p)
    with pytest.raises(zelvo.ModelError, match="Invalid indicator expression"):
        p.addIndicator((b == 1, x <= 0.1), (2 * b == 1, y <= 0.1))
    assert counts(p) == before


# ----------------------------------------------------------------- deletion


def test_deletion_keeps_objects_usable_and_renumbers_the_maps():
    (x, y, z), cons, obj = model()
    w = zelvo.var(name="w", ub=1)
    s1, s2 = zelvo.sos([w, z], [1, 2]), zelvo.sos([x, w], [1, 2])
    extra = w + z <= 1
    p = new_problem(w, x, y, z, extra, cons, s1, s2, obj, sense=zelvo.maximize)
    p.delVariable(w)
    p.delConstraint(extra)
    p.delSOS([s1, s2])
    assert counts(p) == (3, 2, 0, 3, 2, 0)
    assert [p.getIndex(o) for o in (x, y, z) + tuple(cons)] == [0, 1, 2, 0, 1]
    # Deleted objects are not marked: they stay unlinked objects with their data.
    assert w.index is None and w.ub == 1 and w.name == "w" and extra.ub == 1
    with pytest.raises(zelvo.ModelError, match="does not belong to this problem"):
        p.getIndex(w)
    check_solution(p, (x, y, z))
    # A copy shares the objects and keeps its own map.
    q = p.copy()
    q.delVariable(x)
    assert q.getIndex(y) == 0 and p.getIndex(x) == 0 and p.getIndex(y) == 1
    # A deleted variable can join again as a new column.
    p.addVariable(w)
    assert p.getIndex(w) == 3


# ----------------------------------------------------------------- read(..., unlinked=True)


def test_read_unlinked_rebuilds_unlinked_objects(tmp_path):
    (x, y, z), cons, obj = model()
    src = new_problem(x, y, z, cons, obj, sense=zelvo.maximize)
    path = str(tmp_path / "m.lp")
    src.write(path, "l")
    p = new_problem()
    old = p.addVariable()
    with pytest.warns(zelvo.DeprecationWarning,
                      match="unlinked variables and constraints are deprecated"):
        p.read(path, unlinked=True)
    assert old.index == -1  # the linked objects of before are deleted
    xs, rows = p.getVariable(), p.getConstraint()
    assert [v.name for v in xs] == ["x", "y", "z"]
    assert all(v.index is None for v in xs) and [p.getIndex(v) for v in xs] == [0, 1, 2]
    assert [(v.lb, v.ub, v.vartype) for v in xs] == [
        (0, 4, zelvo.continuous), (0, 5, zelvo.integer), (0, 1, zelvo.binary)]
    assert [(c.name, c.lb, c.ub) for c in rows] == [("cap", -1e20, 7), (rows[1].name, -1, 1e20)]
    p.chgObjSense(zelvo.maximize)
    check_solution(p, xs)
    # The problem stays unlinked: None keeps the mode, False reads linked objects.
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        p.read(path)
    assert all(v.index is None for v in p.getVariable())
    with pytest.raises(zelvo.ModelError, match="already contains unlinked objects"):
        p.addVariable(name="n")
    p.read(path, unlinked=False)
    assert [v.index for v in p.getVariable()] == [0, 1, 2]


def test_restore_keeps_unlinked_objects(tmp_path):
    (x, y, z), cons, obj = model()
    p = new_problem(x, y, z, cons, obj, sense=zelvo.maximize)
    stem = str(tmp_path / "state")
    p.saveAs(stem)
    p.restore(stem)  # the objects still fit: kept without a word
    assert p.getVariable() == [x, y, z] and p.getIndex(z) == 2
    p.addVariable(zelvo.var())
    with pytest.warns(zelvo.ModelWarning,
                      match=r"Dimensions do not match after restoring problem. Call "
                            r"problem.reset\(\) before calling problem.restore\(\)."):
        p.restore(stem)
    assert len(p.getVariable()) == 4 and p.attributes.cols == 3


def test_sos_weight_that_empties_the_set_lists():
    p, x, y = unlinked_problem()

    class Sly:
        def __float__(self):
            members.clear()
            weights.clear()
            return 2.0

    members, weights = [x, y], [1.0, Sly()]
    s = zelvo.sos(members, weights)
    p.addSOS(s)
    assert p.getIndex(s) == 1 and p.attributes.sets == 2
