"""The problem's constructor declarations, deprecated helpers, status, objectives and output."""
import warnings

import pytest

import zelvo


@pytest.fixture
def quiet():
    p = zelvo.problem()
    p.setOutputEnabled(False)
    return p


def constant_expression(value=0.0):
    # An expression object without variables: a model object that a new problem takes in its
    # declaration without the deprecated unlinked mode.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return zelvo.expression(constant=value)


# ----------------------------------------------------------------- declarations

def test_declaration_dispatches_constraints_and_objectives():
    e = constant_expression()
    p = zelvo.problem((c for c in [e <= 5, e >= 1]), [], {"k": e <= 4}, [e], name="decl")
    assert p.getProbName() == "decl"
    assert p.attributes.rows == 3
    assert [c.rhs for c in p.getConstraint()] == [5.0, 1.0, 4.0]
    assert all(c.index == i for i, c in enumerate(p.getConstraint()))


@pytest.mark.parametrize("args, kwargs, message", [
    ((3,), {}, "Erroneous problem declaration"),
    (([None],), {}, "Erroneous problem declaration"),
    (("a", "b"), {}, "More than one string passed in problem declaration"),
    (("a",), {"name": "b"}, "More than one string passed in problem declaration"),
    ((), {"sense": 0}, "Invalid optimization sense"),
])
def test_declaration_errors(args, kwargs, message):
    with pytest.raises(zelvo.ModelError, match=message):
        zelvo.problem(*args, **kwargs)


def test_declaration_of_existing_variables_refused(quiet):
    x = quiet.addVariable()
    with pytest.raises(zelvo.ModelError, match="Linked variables cannot be added"):
        zelvo.problem([x])
    with pytest.raises(zelvo.ModelError, match="from a different problem"):
        zelvo.problem(x <= 1)


@pytest.mark.parametrize("length, ok", [(1024, True), (1025, False)])
def test_problem_name_limit(length, ok):
    name = "n" * length
    for kwargs, args in (({}, (name,)), ({"name": name}, ())):
        if ok:
            p = zelvo.problem(*args, **kwargs)
            assert p.getProbName() == name and str(p) == name
            with pytest.warns(zelvo.DeprecationWarning):
                assert p.name() == name
        else:
            with pytest.raises(zelvo.SolverError, match="longer than 1024 bytes"):
                zelvo.problem(*args, **kwargs)


# ----------------------------------------------------------------- deprecated helpers

def test_vars_module_function():
    with pytest.warns(zelvo.DeprecationWarning, match="problem.addVariables"):
        a = zelvo.vars(2, 3, name="u", lb=-1, ub=4)
    assert a.shape == (2, 3) and a[1, 2].name == "u(1,2)"
    assert a[0, 0].lb == -1 and a[0, 0].ub == 4
    with pytest.warns(zelvo.DeprecationWarning):
        d = zelvo.vars(["p", "q"], vartype=zelvo.binary)
    assert set(d) == {"p", "q"} and d["q"].ub == 1 and d["q"].name == "x(q)"
    with pytest.warns(zelvo.DeprecationWarning):
        single = zelvo.vars(lb=2)
    assert single.lb == 2
    with pytest.warns(zelvo.DeprecationWarning), \
            pytest.raises(zelvo.ModelError, match="Duplicate item"):
        zelvo.vars([1, 1])


def test_prob_status_lp_and_mip(quiet):
    x = quiet.addVariable(ub=2)
    quiet.setObjective(x, sense=zelvo.maximize)
    with pytest.warns(zelvo.DeprecationWarning, match="solvestatus"):
        assert quiet.getProbStatusString() == "lp_unstarted"
    quiet.optimize()
    with pytest.warns(zelvo.DeprecationWarning):
        assert (quiet.getProbStatus(), quiet.getProbStatusString()) == (1, "lp_optimal")
    b = quiet.addVariable(vartype=zelvo.binary)
    quiet.addConstraint(x + b <= 2.5)
    quiet.optimize()
    with pytest.warns(zelvo.DeprecationWarning):
        assert quiet.getProbStatusString() == "mip_optimal"


# ----------------------------------------------------------------- objectives and attributes

def test_objectives_appended_with_their_controls(quiet):
    x, y = quiet.addVariables(2, ub=3)
    quiet.addConstraint(x + y <= 4)
    quiet.addObjective(x + y, priority=2)        # replaces the empty first objective
    quiet.addObjective(x, 2 * y, weight=0.5)     # two more, both with the same weight
    assert len(quiet.objcontrols) == 3
    assert quiet.objcontrols[0].priority == 2
    assert [quiet.objcontrols[i].weight for i in (1, 2)] == [0.5, 0.5]
    quiet.setObjective(y + 7, objidx=4)          # beyond the count: empty ones appended first
    assert len(quiet.objcontrols) == 5
    assert quiet.objcontrols[4].rhs == 7
    with pytest.raises(zelvo.ModelError, match="same sense"):
        quiet.setObjective(y, objidx=1, sense=zelvo.maximize)
    with pytest.raises(zelvo.ModelError, match="not supported in multi-objective"):
        quiet.addObjective(x * x)


def test_attributes_by_name_id_and_enum_members(quiet):
    x = quiet.addVariable()
    quiet.addConstraint(x >= 1)
    quiet.setObjective(x)
    quiet.optimize()
    status = quiet.attributes.solvestatus
    assert status is zelvo.enums.SolveStatus.COMPLETED
    assert quiet.getAttrib("SOLVESTATUS") is status
    assert quiet.getAttrib(["cols", 1214]) == {"cols": 1, 1214: 1}
    assert quiet.attributes.solstatus is zelvo.enums.SolStatus.OPTIMAL


def test_rows_read_back_sorted_and_summed(quiet):
    x, y, z = quiet.addVariables(3)
    c = quiet.addConstraint(3 * z + 2 * x + y + x + 0 * y <= 7)
    variables, coefs = c.getBody().extractLinear()
    assert variables == [x, y, z] and coefs == [3.0, 1.0, 3.0]


# ----------------------------------------------------------------- output

def small_solve(p):
    x = p.addVariable()
    p.addConstraint(x >= 1)
    p.setObjective(x)
    p.optimize()


def test_module_output_switch_silences_solver_log(capsys):
    p = zelvo.problem()
    try:
        zelvo.setOutputEnabled(False)
        small_solve(p)
        assert capsys.readouterr().out == ""
    finally:
        zelvo.setOutputEnabled(True)
    p.optimize()
    assert capsys.readouterr().out != ""


def test_output_flag_survives_reset(capsys):
    p = zelvo.problem()
    p.setOutputEnabled(False)
    p.reset()
    assert p.getOutputEnabled() is False
    small_solve(p)
    assert capsys.readouterr().out == ""


SHAPED_RANGE = r"Call to zelvo.problem.getSolution\(\) contains an out-of-range index"


@pytest.mark.parametrize("read, exc, message", [
    (lambda p: p.getSolution(2**32), zelvo.InterfaceError, SHAPED_RANGE),
    (lambda p: p.getSolution(-2**32), zelvo.InterfaceError, SHAPED_RANGE),
    (lambda p: p.getSolution(2**32, flatten=True), zelvo.ModelError, "Index out of range"),
    (lambda p: p.getDuals(2**32), zelvo.ModelError, "Index out of range"),
    (lambda p: p.getRedCosts([0, 2**32 + 0]), zelvo.ModelError, "Index out of range"),
])
def test_indices_beyond_32_bits_are_refused_not_wrapped(quiet, read, exc, message):
    # 2**32 would wrap to column and row 0 if it were truncated to 32 bits.
    small_solve(quiet)
    with pytest.raises(exc, match=message):
        read(quiet)
    with pytest.raises(IndexError):
        quiet.getVariable(2**32)
