"""Table-generated problem methods: scalar arguments, deprecated names, the typing stub."""
import ast
import pathlib
import warnings

import pytest

import zelvo


@pytest.fixture
def lp():
    """max/min x + y over 0 <= x <= 3, 0 <= y <= 2, x + y <= 4."""
    p = zelvo.problem()
    p.setOutputEnabled(False)
    x = p.addVariable(ub=3)
    y = p.addVariable(ub=2)
    p.addConstraint(x + y <= 4)
    p.setObjective(x + y)
    return p


@pytest.mark.parametrize("sense, optimum", [(zelvo.maximize, 4.0), (zelvo.minimize, 0.0),
                                            (True, 0.0)])
def test_chgObjSense_flips_the_optimum(lp, sense, optimum):
    lp.chgObjSense(sense)
    assert lp.attributes.objsense == (-1.0 if sense == -1 else 1.0)
    lp.optimize()
    assert lp.attributes.objval == pytest.approx(optimum)
    # The keyword form reaches the same library call.
    lp.chgObjSense(objsense=-1)
    lp.optimize()
    assert lp.attributes.objval == pytest.approx(4.0)


@pytest.mark.parametrize("call, exc, text", [
    (lambda p: p.chgObjSense("max"), zelvo.InterfaceError,
     "Error in argument 'objsense': Value is not an integer"),
    (lambda p: p.chgObjSense(1.0), zelvo.InterfaceError,
     "Error in argument 'objsense': Value is not an integer"),
    (lambda p: p.chgObjSense(2 ** 31), zelvo.InterfaceError,
     "Error in argument 'objsense': int too big to convert"),
    (lambda p: p.chgObjSense(), TypeError, None),
    (lambda p: p.chgObjSense(1, 2), TypeError, None),
    (lambda p: p.chgObjSense(sense=1), TypeError, None),
    (lambda p: p.setProbName(None), zelvo.InterfaceError,
     "Error in argument 'probname': Value is not a string"),
    (lambda p: p.setProbName(3), zelvo.InterfaceError,
     "Error in argument 'probname': Value is not a string"),
])
def test_refused_arguments_leave_the_problem_unchanged(lp, call, exc, text):
    with pytest.raises(exc) as info:
        call(lp)
    if text:
        assert str(info.value) == text
    assert lp.attributes.objsense == 1.0
    assert lp.getProbName() == "noname"


def test_setProbName_round_trip(lp):
    lp.setProbName("plant_a")
    assert lp.getProbName() == "plant_a"
    assert str(lp) == "plant_a"
    lp.setProbName(probname="plant b")
    assert lp.getProbName() == "plant b"


def test_methods_need_an_initialised_problem():
    p = zelvo.problem()
    p.__exit__(None, None, None)
    for call in (lambda: p.chgObjSense(1), lambda: p.setProbName("a"), p.getProbName,
                 p.lpOptimize):
        with pytest.raises(zelvo.ModelError, match="Problem is not initialized"):
            call()


@pytest.mark.parametrize("old, new, args", [("chgobjsense", "chgObjSense", (-1,)),
                                            ("setprobname", "setProbName", ("old",))])
def test_lower_case_names_warn_then_act(lp, old, new, args):
    with pytest.warns(zelvo.DeprecationWarning,
                      match=f"Deprecated in Zelvo 9.8: use problem.{new} instead"):
        assert getattr(lp, old)(*args) is None
    if new == "chgObjSense":
        assert lp.attributes.objsense == -1.0
    else:
        assert lp.getProbName() == "old"


def test_lower_case_name_warning_as_error_stops_before_the_call(lp):
    with warnings.catch_warnings():
        warnings.simplefilter("error", zelvo.DeprecationWarning)
        with pytest.raises(zelvo.DeprecationWarning):
            lp.chgobjsense(-1)
    assert lp.attributes.objsense == 1.0


def stub_tree():
    path = pathlib.Path(zelvo.__file__).with_name("_zelvo.pyi")
    return ast.parse(path.read_text())


def test_stub_lists_every_problem_method_and_module_function():
    tree = stub_tree()
    cls = next(n for n in tree.body if isinstance(n, ast.ClassDef) and n.name == "problem")
    stub_methods = {f.name for f in cls.body if isinstance(f, ast.FunctionDef)}
    methods = {n for n, v in vars(zelvo.problem).items() if callable(v) and
               type(v).__name__ == "method_descriptor"}
    assert methods <= stub_methods
    stub_functions = {f.name for f in tree.body
                      if isinstance(f, ast.FunctionDef) and not f.name.startswith("__")}
    functions = {n for n in dir(zelvo._zelvo)
                 if type(getattr(zelvo._zelvo, n)).__name__ == "builtin_function_or_method"}
    assert functions == stub_functions


def test_docstrings_start_with_the_signature():
    assert zelvo.problem.chgObjSense.__doc__.startswith("chgObjSense(objsense)\n\n")
    assert zelvo.problem.interrupt.__doc__.startswith("interrupt(reason=9)\n\n")
    assert zelvo.problem.optimize.__doc__.startswith(
        "optimize(flags='') -> tuple[SolveStatus, SolStatus]")


@pytest.mark.parametrize("call", [
    lambda p: setattr(p.controls, "feastol", -1.0),
    lambda p: p.setControl("feastol", -1.0),
    lambda p: p.setControl({"feastol": -1.0}),
    lambda p: p.getControl("feastol", objidx=3),
    lambda p: p.getAttrib("objval", solveidx=5),
])
def test_solver_refusals_reach_python_from_every_kind_of_entry(call):
    p = zelvo.problem()
    before = p.controls.feastol
    with pytest.raises(zelvo.SolverError, match="out"):
        call(p)
    assert p.controls.feastol == before
    # Nothing is left pending: the next call works.
    assert p.getControl("feastol") == before
