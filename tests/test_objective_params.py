"""Controls and attributes at an objective index: each objective may set any control for the
solve of its level (without one it reads the problem's value), and each level of a
multi-objective solve keeps the attributes its solve set."""
import pytest

import zelvo as zv

OBJECTIVE_CONTROLS = {"priority", "weight", "rhs", "reltol", "abstol"}
# Attributes a solve sets, compared level by level with a solve of the objective alone.
SOLVE_ATTRIBUTES = ("lpstatus", "mipstatus", "solstatus", "solvestatus", "stopreason",
                    "optimizetypeused", "objval", "mipobjval")


def two_objectives(first=(-1.0, 0.0), second=(0.0, 1.0), integer=True, **controls):
    """x in [0, 7.5] (integer: at most 7) and y in [2, 9], rows independent of each other;
    objective 0 (priority 1) and objective 1 (priority 0) are first·(x, y) and second·(x, y)."""
    p = zv.problem()
    p.setOutputEnabled(False)
    for name, value in controls.items():
        setattr(p.controls, name, value)
    x = p.addVariable(ub=10, vartype=zv.integer if integer else zv.continuous)
    y = p.addVariable(ub=10)
    p.addConstraint(x <= 7.5)
    p.addConstraint(y >= 2)
    p.addConstraint(y <= 9)
    p.setObjective(first[0] * x + first[1] * y, priority=1)
    if second is not None:
        p.addObjective(second[0] * x + second[1] * y, priority=0)
    return p


def candidate_values(value):
    if isinstance(value, float):
        return [value * 2 if value else 1e-3, value / 2, value + 1, value - 1, 0.0, 1.0, -1.0]
    return [value + 1, value - 1, 1, 0]


def new_value(name, value):
    """A value other than `value` that the problem's control takes, or None."""
    scratch = zv.problem()
    for v in candidate_values(value):
        try:
            scratch.setControl(name, v)
        except zv.SolverError:
            continue
        if scratch.getControl(name) == v and v != value:
            return v
    return None


def test_every_control_reads_and_writes_at_each_objective_index():
    p = two_objectives()
    plain = {n: v for n, v in p.getControl().items() if not isinstance(v, str)}
    assert plain
    changed = 0
    for name, value in plain.items():
        assert p.getControl(name, objidx=0) == value == p.getControl(name, objidx=1)
        assert getattr(p.objcontrols[1], name) == value
        v = new_value(name, value)
        if v is None:
            continue
        try:
            p.setControl(name, v, objidx=1)
        except zv.SolverError as e:
            # Only the objective sense stays the problem's own.
            assert "belongs to the problem" in str(e), name
            continue
        changed += 1
        assert p.getControl(name, objidx=1) == v, name
        assert getattr(p.objcontrols[1], name) == v, name
        assert p.getControl(objidx=1)[name] == v, name
        assert p.getControl(name, objidx=0) == value, name
        assert p.getControl(name) == value and getattr(p.controls, name) == value, name
    assert changed > len(plain) * 3 // 4
    # Writing through the element object and by id goes to the same place.
    p.objcontrols[0].feastol = 1e-5
    p.setControl(7010, 5.0, objidx=0)  # timelimit, by its id
    assert p.getControl(["feastol", 7010], objidx=0) == {"feastol": 1e-5, 7010: 5.0}
    assert p.controls.feastol != 1e-5 and p.controls.timelimit == 0.0


@pytest.mark.parametrize("call, error, text", [
    (lambda p: p.setControl("feastol", float("nan"), objidx=0), zv.SolverError, "NaN"),
    (lambda p: p.setControl("feastol", -1.0, objidx=0), zv.SolverError, "feastol"),
    (lambda p: p.setControl("feastol", 1e-5, objidx=2), zv.SolverError, "out of range"),
    (lambda p: p.getControl("feastol", objidx=2), zv.SolverError, "out of range"),
    (lambda p: p.setControl("feastol", "x", objidx=0), zv.ModelError,
     "Cannot set non-numerical value to a floating-point control"),
    (lambda p: p.getAttrib("objval", solveidx=0), zv.SolverError, "out of range"),
])
def test_refused_objective_writes_and_reads_change_nothing(call, error, text):
    p = two_objectives()
    before = p.getControl(objidx=0)
    with pytest.raises(error, match=text):
        call(p)
    assert p.getControl(objidx=0) == before


def test_objective_dump_has_every_number_control_and_the_objective_controls():
    p = two_objectives()
    p.setControl("feastol", 1e-5, objidx=1)
    whole = p.getControl()
    for k in (0, 1):
        dump = p.getControl(objidx=k)
        numbers = {n for n, v in whole.items() if not isinstance(v, str)}
        assert set(dump) == numbers | OBJECTIVE_CONTROLS
        assert list(dump)[-5:] == ["priority", "weight", "rhs", "reltol", "abstol"]
        assert dump["priority"] == 1 - k and dump["weight"] == 1.0
        assert dump["feastol"] == (1e-5 if k else whole["feastol"])
    printed = repr(p.objcontrols)
    assert printed.count("'priority'") == 2 and "1e-05" in printed
    assert "'priority': 0" in str(p.objcontrols[1])


def level_attributes(p, k):
    return {a: p.getAttrib(a, solveidx=k) for a in SOLVE_ATTRIBUTES}


def test_each_level_reports_its_own_solve_as_solving_its_objective_alone():
    p = two_objectives()
    p.optimize()
    assert len(p.objattribs) == 2 == p.attributes.solvedobjs
    assert p.getSolution() == pytest.approx([7, 2])
    for k, objective in enumerate([(-1.0, 0.0), (0.0, 1.0)]):
        alone = two_objectives(first=objective, second=None)
        alone.optimize()
        expected = {a: alone.getAttrib(a) for a in SOLVE_ATTRIBUTES}
        assert level_attributes(p, k) == pytest.approx(expected), k
        assert getattr(p.objattribs[k], "objval") == expected["objval"]
        dump = p.getAttrib(solveidx=k)
        assert dump["objval"] == expected["objval"]
        # The model's own attributes read as the problem's.
        assert dump["rows"] == 3 == p.attributes.rows and dump["cols"] == 2
    assert level_attributes(p, 0)["objval"] == -7 and level_attributes(p, 1)["objval"] == 2
    assert "'objval': -7.0" in repr(p.objattribs) and "'objval': 2.0" in str(p.objattribs[1])


@pytest.mark.parametrize("chosen", [0, 1])
def test_an_override_changes_its_objectives_level_only(chosen):
    # The interior point method (lpflags 4) for one objective's level only: that level
    # counts barrier iterations, the other none; both reach the same optimum.
    p = two_objectives(integer=False, presolve=0)
    p.setControl("lpflags", 4, objidx=chosen)
    p.optimize()
    bar = [p.objattribs[k].bariter for k in (0, 1)]
    assert bar[chosen] > 0 and bar[1 - chosen] == 0
    assert [p.objattribs[k].objval for k in (0, 1)] == pytest.approx([-7.5, 2])
    # The problem's own control is as it was, for the solve and after it.
    assert p.controls.lpflags == 0 and p.getControl("lpflags", objidx=1 - chosen) == 0
    q = two_objectives(integer=False, presolve=0)
    q.optimize()
    assert [q.objattribs[k].bariter for k in (0, 1)] == [0, 0]


def test_an_override_of_a_single_objective_applies_to_its_whole_solve():
    p = two_objectives(second=None, integer=False, presolve=0)
    p.objcontrols[0].lpflags = 4
    p.optimize()
    assert p.attributes.bariter > 0 and p.objattribs[0].bariter == p.attributes.bariter
    assert p.controls.lpflags == 0 and p.attributes.objval == -7.5


def test_save_and_restore_keep_overrides_and_level_records(tmp_path):
    p = two_objectives()
    p.setControl("feastol", 1e-5, objidx=1)
    p.setControl("maxnode", 50, objidx=0)
    p.optimize()
    before = [p.getAttrib(solveidx=k) for k in (0, 1)]
    p.saveAs(str(tmp_path / "two"))
    q = zv.problem()
    q.setOutputEnabled(False)
    q.restore(str(tmp_path / "two"))
    assert q.getControl("feastol", objidx=1) == 1e-5 and q.getControl("maxnode", objidx=0) == 50
    assert q.getControl("feastol", objidx=0) == p.controls.feastol
    for k in (0, 1):
        after = q.getAttrib(solveidx=k)
        assert {a: after[a] for a in SOLVE_ATTRIBUTES} == {a: before[k][a]
                                                           for a in SOLVE_ATTRIBUTES}


def test_deleting_an_objective_takes_its_overrides_along():
    p = two_objectives()
    p.setControl("feastol", 1e-5, objidx=1)
    p.delObj(0)
    assert len(p.objcontrols) == 1 and p.getControl("feastol", objidx=0) == 1e-5


def blended():
    """Two objectives of one priority: one level."""
    p = two_objectives(second=None)
    p.addObjective(2 * p.getVariable(1), priority=1, weight=0.5)
    return p


def nonlinear_problem():
    p = zv.problem()
    p.setOutputEnabled(False)
    x = p.addVariable(lb=-3, ub=3)
    p.setObjective((x - 1) ** 2 + zv.sin(x))
    return p


@pytest.mark.parametrize("make, solve", [
    (lambda: two_objectives(second=None), "optimize"),
    (lambda: two_objectives(second=None, integer=False), "lpOptimize"),
    (lambda: blended(), "optimize"),
    (nonlinear_problem, "optimize"),
    (nonlinear_problem, "nlpOptimize"),
])
def test_a_solve_of_one_level_records_itself_as_that_level(make, solve):
    p = make()
    getattr(p, solve)()
    assert len(p.objattribs) == 1
    level, whole = p.getAttrib(solveidx=0), p.getAttrib()
    assert {a: level[a] for a in level if a in whole} == {
        a: whole[a] for a in level if a in whole}
