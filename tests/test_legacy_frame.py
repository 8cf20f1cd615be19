"""The frame of the deprecated lower-case methods of zelvo.problem: each name warns with its
own text before it looks at its arguments, a warning made an error leaves the problem as it
was, old keyword names warn and work, required arguments are named, and output lists are
refilled in place."""

import os
import re
import warnings

import pytest

import zelvo
from conftest import run_python

REPLACED = {
    "getattribinfo": "getAttribInfo", "getcontrolinfo": "getControlInfo",
    "copycontrols": "copyControls", "dumpcontrols": "dumpControls", "setdefaults": "setDefaults",
    "setdefaultcontrol": "setDefaultControl", "getmessagestatus": "getMessageStatus",
    "setmessagestatus": "setMessageStatus", "getIndexFromName": "getIndex",
    "setprobname": "setProbName", "setlogfile": "setLogFile", "hasdualray": "getDualRay",
    "hasprimalray": "getPrimalRay", "getdualray": "getDualRay", "getprimalray": "getPrimalRay",
    "getunbvec": "getUnbVec", "btran": "BTran", "ftran": "FTran", "getobjn": "getObjN",
    "calcobjn": "calcObjN", "calcobjective": "calcObjective", "lpoptimize": "lpOptimize",
    "mipoptimize": "mipOptimize", "fixmipentities": "fixMIPEntities",
    "crossoverlpsol": "crossoverLpSol", "postsolve": "postSolve",
    "tuneprobsetfile": "tuneProbSetFile", "tunerwritemethod": "tunerWriteMethod",
    "tunerreadmethod": "tunerReadMethod", "readbasis": "readBasis", "readbinsol": "readBinSol",
    "readslxsol": "readSlxSol", "writebasis": "writeBasis", "writebinsol": "writeBinSol",
    "writeprtsol": "writePrtSol", "writesol": "writeSol", "writeslxsol": "writeSlxSol",
    "readdirs": "readDirs", "writedirs": "writeDirs", "chgobjsense": "chgObjSense",
    "getlpsol": "getLpSol", "getpresolvesol": "getPresolveSol",
    "getlastbarsol": "getLastBarSol", "getinfeas": "getInfeas",
    "getscaledinfeas": "getScaledInfeas", "getbasis": "getBasis",
    "getpresolvebasis": "getPresolveBasis",
}
REMOVED = ["getlasterror", "getmipsol", "getlpsolval", "getmipsolval", "getbasisval"]
TEXTS = {**{old: f"use problem.{new} instead." for old, new in REPLACED.items()},
         **{old: "will be removed in a future release." for old in REMOVED}}
# Methods that take no parameters ignore any arguments given.
NO_PARAMS = {"dumpcontrols", "setdefaults", "getlasterror", "hasdualray", "hasprimalray",
             "getunbvec", "crossoverlpsol", "postsolve"}
# The second warning (9.5) a few methods give after the first, before parsing.
SECOND = {name: "Deprecated in Zelvo 9.5: use problem.getSolution and related functions instead"
          for name in ("getmipsol", "getlpsolval", "getmipsolval")}


@pytest.fixture
def lp():
    """max x + 2y  s.t.  x + y <= 5,  x <= 4,  y <= 3: optimum (2, 3)."""
    p = zelvo.problem()
    p.setOutputEnabled(False)
    x, y = p.addVariable(ub=4, name="x"), p.addVariable(ub=3, name="y")
    p.addConstraint(x + y <= 5)
    p.setObjective(x + 2 * y, sense=zelvo.maximize)
    return p


def state(p):
    return (p.attributes.rows, p.attributes.cols, p.attributes.objsense, p.getProbName(),
            p.attributes.solvestatus)


@pytest.mark.parametrize("name", sorted(TEXTS))
def test_each_name_warns_its_text_before_looking_at_its_arguments(lp, name):
    method = getattr(lp, name)
    assert TEXTS[name] in method.__doc__
    before = state(lp)
    with warnings.catch_warnings():
        warnings.simplefilter("error", zelvo.DeprecationWarning)
        # An argument no method takes: the warning comes first and ends the call.
        with pytest.raises(zelvo.DeprecationWarning) as err:
            method(no_such_argument=1)
    assert str(err.value) == f"Deprecated in Zelvo 9.8: {TEXTS[name]}"
    assert state(lp) == before
    if name in NO_PARAMS:
        return
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        with pytest.raises(TypeError):
            method(no_such_argument=1)
    expected = [f"Deprecated in Zelvo 9.8: {TEXTS[name]}"] + ([SECOND[name]] if name in SECOND
                                                               else [])
    assert [str(w.message) for w in seen] == expected
    assert seen[0].category is zelvo.DeprecationWarning


def test_a_refused_solve_leaves_the_problem_unsolved(lp):
    unsolved = lp.attributes.solvestatus
    with warnings.catch_warnings():
        warnings.simplefilter("error", zelvo.DeprecationWarning)
        with pytest.raises(zelvo.DeprecationWarning):
            lp.lpoptimize()
        with pytest.raises(zelvo.DeprecationWarning):
            lp.chgobjsense(1)
    assert lp.attributes.solvestatus == unsolved
    assert lp.attributes.objsense == -1


def test_a_released_problem_refuses_before_warning(lp):
    lp.__exit__(None, None, None)
    with warnings.catch_warnings():
        warnings.simplefilter("error", zelvo.DeprecationWarning)
        with pytest.raises(zelvo.ModelError, match="Problem is not initialized"):
            lp.lpoptimize(1, 2, 3)


def test_old_keyword_names_warn_once_and_work(lp):
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        lp.setmessagestatus(errcode=42, status=0)
        assert lp.getmessagestatus(errcode=42) == 0
        lp.setmessagestatus(msgcode=42, status=1)
        assert lp.getmessagestatus(42) == 1
        lp.chgobjsense(sense=1)
    texts = [str(w.message) for w in seen]
    old = ("Deprecated in Zelvo 9.5: function called with old argument names: check the "
           "documentation for the new argument names")
    assert texts.count(old) == 3
    assert lp.attributes.objsense == 1
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        # A call mixing old and current names fails with the error of the current names.
        with pytest.raises(TypeError, match="'dual'"):
            lp.getlpsol(dual=[], djs=[])
        with pytest.raises(TypeError):
            lp.getmessagestatus("42")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", zelvo.DeprecationWarning)
        warnings.filterwarnings("error", message=".*old argument names.*")
        with pytest.raises(zelvo.DeprecationWarning):
            lp.chgobjsense(sense=-1)
    assert lp.attributes.objsense == 1


def solved(lp):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", zelvo.DeprecationWarning)
        lp.lpoptimize()
    return lp


# (initial list, result): a longer list is cut, a shorter one extended, an empty one filled,
# the list stays the same object.
REFILLS = [([9, 9, 9, 9], [2.0, 3.0]), ([9], [2.0, 3.0]), ([], [2.0, 3.0]),
           (["a", "b"], [2.0, 3.0])]


@pytest.mark.parametrize("start, expected", REFILLS)
def test_output_lists_are_refilled_in_place(lp, start, expected):
    solved(lp)
    out = list(start)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", zelvo.DeprecationWarning)
        assert lp.getlpsol(out) is None
        assert out == expected
        again = out
        lp.getbasis(None, again)
    assert again is out and out == [1, 2]


def test_output_list_none_is_skipped_and_a_tuple_refused_after_the_call(lp):
    solved(lp)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", zelvo.DeprecationWarning)
        rows = [7, 7]
        assert lp.getbasis(rows, None) is None and rows == [2]
        assert lp.getlpsol() is None
        assert lp.getlpsol(None, None, None, None) is None
        vec = (1.0,)
        with pytest.raises(zelvo.ModelError, match="Unexpected argument to conv_arr2obj"):
            lp.btran(vec)
        slack = []
        with pytest.raises(zelvo.ModelError, match="Unexpected argument to conv_arr2obj"):
            lp.getlpsol(None, slack, (), None)
        # The lists refilled before the refused one keep their contents.
        assert slack == [0.0]


REQUIRED = [
    (lambda p: p.calcobjective(None), zelvo.InterfaceError, "Must provide argument solution"),
    (lambda p: p.btran(None), zelvo.InterfaceError, "Must provide argument vec"),
    (lambda p: p.ftran(None), zelvo.InterfaceError, "Must provide argument vec"),
    (lambda p: p.getprimalray(None), zelvo.InterfaceError,
     "Must provide argument to retrieve (primal or dual) ray"),
    (lambda p: p.getobjn(0, [], 5, 4), zelvo.InterfaceError, "Empty range of columns requested"),
    (lambda p: p.getobjn(0, None, 0, 1), zelvo.InterfaceError, "Must provide argument objcoef"),
    (lambda p: p.getobjn(0, [], 0, 2), zelvo.InterfaceError, "out of range"),
    (lambda p: p.btran([1.0, 2.0]), zelvo.InterfaceError,
     "Mismatched lengths in arguments: expected 1, found 2"),
    (lambda p: p.calcobjective([1.0]), zelvo.InterfaceError,
     "Mismatched lengths in arguments: expected 2, found 1"),
    (lambda p: p.copycontrols(5), zelvo.ModelError, "A problem must be passed for copying"),
    (lambda p: p.setdefaultcontrol("nosuchcontrol"), zelvo.InterfaceError,
     "Incorrect control name"),
    (lambda p: p.setdefaultcontrol("PreSolve"), zelvo.ModelError, "neither all-lower"),
    (lambda p: p.setdefaultcontrol(5), TypeError, None),
    (lambda p: p.getlpsolval(10 ** 6, None), zelvo.InterfaceError,
     "Invalid row or column index"),
    (lambda p: p.getmipsolval(None, -3), zelvo.InterfaceError, "Invalid row or column index"),
    (lambda p: p.getlpsolval(col=1), TypeError, None),
    (lambda p: p.writebasis(None), TypeError, None),
    (lambda p: p.getunbvec(), zelvo.SolverError, "getunbvec returns a valid object only"),
]


@pytest.mark.parametrize("call, error, text", REQUIRED)
def test_refusals_come_before_the_solver_and_change_nothing(lp, call, error, text):
    solved(lp)
    before = (state(lp), lp.getSolution())
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", zelvo.DeprecationWarning)
        with pytest.raises(error) as err:
            call(lp)
    if text:
        assert text in str(err.value)
    assert (state(lp), lp.getSolution()) == before


def test_copycontrols_of_a_released_source_is_refused(lp):
    src = zelvo.problem()
    src.controls.presolve = 0
    src.__exit__(None, None, None)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", zelvo.DeprecationWarning)
        with pytest.raises(zelvo.ModelError, match="Problem is not initialized"):
            lp.copycontrols(src)
        other = zelvo.problem()
        other.controls.presolve = 0
        lp.copycontrols(other)
    assert lp.controls.presolve == 0


def test_controls_names_and_defaults(lp):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", zelvo.DeprecationWarning)
        rows_id, rows_type = lp.getattribinfo("rows")
        assert (rows_id, rows_type) == lp.getAttribInfo("rows")
        assert lp.getcontrolinfo("presolve") == lp.getControlInfo("presolve")
        lp.controls.presolve = 0
        lp.setdefaultcontrol("PRESOLVE")
        assert lp.controls.presolve == lp.getControl("presolve") != 0
        lp.controls.presolve = 0
        lp.setdefaultcontrol(ipar="presolve")
        assert lp.controls.presolve != 0
        lp.setprobname("legacy")
        assert lp.getProbName() == "legacy"
        assert lp.getIndexFromName(2, "y") == 1
        assert isinstance(lp.getlasterror(), str)


def test_files_round_trip(lp, tmp_path):
    solved(lp)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", zelvo.DeprecationWarning)
        for name in ("writebasis", "writebinsol", "writesol", "writeprtsol", "writeslxsol"):
            getattr(lp, name)(str(tmp_path / name))
        lp.writedirs(str(tmp_path / "dirs"))
        x = []
        lp.getlpsol(x)
        lp.readbasis(str(tmp_path / "writebasis"))
        lp.readslxsol(str(tmp_path / "writeslxsol"))
        lp.readbinsol(str(tmp_path / "writebinsol"))
        with pytest.raises(zelvo.SolverError):
            lp.readbasis(str(tmp_path / "missing"))
    assert x == [2.0, 3.0]


def test_solution_getters_in_a_callback_warn_their_callback_text():
    p = zelvo.problem()
    p.setOutputEnabled(False)
    x = [p.addVariable(vartype=zelvo.integer, ub=3) for _ in range(2)]
    p.addConstraint(2 * x[0] + 3 * x[1] <= 7)
    p.setObjective(x[0] + x[1], sense=zelvo.maximize)
    seen = []

    def intsol(view, data):
        with warnings.catch_warnings(record=True) as w:
            warnings.simplefilter("always")
            # Whether the view has values to give does not matter here: the warnings come first.
            for call in (lambda: view.getlpsol(None), lambda: view.getlpsolval(0, None)):
                try:
                    call()
                except zelvo.SolverError:
                    pass
        seen.append([str(m.message) for m in w])

    p.addIntsolCallback(intsol)
    p.mipOptimize()
    callback = ("Deprecated in Zelvo 9.5: use problem.getCallbackSolution and related "
                "functions instead")
    assert seen and seen[0] == [
        "Deprecated in Zelvo 9.8: use problem.getLpSol instead.", callback,
        "Deprecated in Zelvo 9.8: will be removed in a future release.", callback]


def test_a_problem_in_the_unlinked_mode_gets_no_warning_but_old_keywords_still_warn():
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", zelvo.DeprecationWarning)
        x = zelvo.var(name="x", ub=4)
    p = zelvo.problem()
    p.setOutputEnabled(False)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", zelvo.DeprecationWarning)
        p.addVariable(x)
    p.setObjective(x, sense=zelvo.maximize)
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        p.lpoptimize()
        sol = []
        p.getlpsol(sol)
        p.chgobjsense(sense=1)
    assert sol == [4.0]
    assert [str(w.message) for w in seen] == [
        "Deprecated in Zelvo 9.5: function called with old argument names: check the "
        "documentation for the new argument names"]


CALL_OLD_NAME = """
    import warnings
    import zelvo
    {setup}
    p = zelvo.problem()
    p.setOutputEnabled(False)
    print(p.name())
"""


@pytest.mark.parametrize("setup, env, silent", [
    ("", {}, False),
    ('warnings.filterwarnings("ignore", category=zelvo.DeprecationWarning)', {}, True),
    ("", {"PYTHONWARNINGS": "ignore:Deprecated in Zelvo"}, True),
    # Python's own class is another one: zelvo's warnings still show.
    ("", {"PYTHONWARNINGS": "ignore::DeprecationWarning"}, False),
])
def test_the_ways_to_silence_deprecation_warnings_when_porting(setup, env, silent):
    r = run_python(CALL_OLD_NAME.format(setup=setup), env=env)
    assert r.returncode == 0, r.stderr
    assert ("Deprecated in Zelvo" in r.stderr) is not silent, r.stderr


# ---- a problem busy, freed or changed while a call looks at it -----------------------------

def _ignore_deprecation(call, *args):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", zelvo.DeprecationWarning)
        return call(*args)


# Deprecated calls of every kind (made directly with the interpreter lock or through the
# gateway, with or without a size read first): on a problem a solve holds they give the busy
# error of the current methods, naming the library function, never an unidentified error.
BUSY = [
    (lambda p: p.getattribinfo("rows"), "ZLVOgetattribinfo"),
    (lambda p: p.getcontrolinfo("feastol"), "ZLVOgetcontrolinfo"),
    (lambda p: p.objsa([0], [0.0], [0.0]), "ZLVOobjsa_witharraysizes"),
    (lambda p: p.rhssa([0], [0.0], [0.0]), "ZLVOrhssa_witharraysizes"),
    (lambda p: p.getinfeas([], [], [], []), "ZLVOgetinfeas_witharraysizes"),
    (lambda p: p.getlb([0.0], 0, 0), None),
    (lambda p: p.getrhs([0.0], 0, 0), None),
    (lambda p: p.getdualray([]), None),
    (lambda p: p.btran([1.0]), None),
    (lambda p: p.calcobjective([0.0, 0.0]), None),
    (lambda p: p.chgobj([0], [1.0]), None),
]


def test_deprecated_calls_on_a_problem_under_solve_are_refused_as_busy():
    p = zelvo.problem()
    p.setOutputEnabled(False)
    x, y = p.addVariables(2, vartype=zelvo.integer, ub=5)
    p.addConstraint(2 * x + 3 * y <= 10.5)
    p.setObjective(x + 2 * y, sense=zelvo.maximize)
    p.controls.nodeengine = 1
    seen = []

    def optnode(view, data):
        if not seen:
            for call, name in BUSY:
                with pytest.raises(zelvo.InterfaceError) as err:
                    _ignore_deprecation(call, p)
                seen.append((name, str(err.value)))
        return 0

    p.addOptnodeCallback(optnode)
    p.optimize()
    assert len(seen) == len(BUSY)
    for name, text in seen:
        assert re.match(rf"Function {name or 'ZLVO[a-z0-9_]+'} was called on an object that is "
                        "currently being used by the optimizer", text), text
    assert p.attributes.objval == pytest.approx(6.0)


def _freeing(p, value):
    """An element whose conversion frees p."""
    class Element:
        def __float__(self):
            p.__exit__(None, None, None)
            return float(value)
    return Element()


def _freeing_list(p, items):
    def gen():
        p.__exit__(None, None, None)
        yield from items
    return gen()


# A problem freed while an argument converts fails the call as a call on a freed problem does.
FREED = [
    lambda p: p.objsa(_freeing_list(p, [0]), [0.0], [0.0]),
    lambda p: p.btran([_freeing(p, 1.0)]),
    lambda p: p.calcobjective([_freeing(p, 1.0), 0.0]),
    lambda p: p.chgobj(_freeing_list(p, [0]), [1.0]),
    lambda p: p.chgbounds(_freeing_list(p, [0]), ["U"], [1.0]),
    lambda p: p.addrows(["L"], [_freeing(p, 1.0)], [0, 1], [0], [1.0]),
    lambda p: p.addnames(1, _freeing_list(p, ["r"]), 0, 0),
    lambda p: p.loadbasis(_freeing_list(p, [1]), [1, 1]),
    lambda p: p.chgcoef(0, 0, _freeing(p, 1.0)),
]


@pytest.mark.parametrize("call", FREED, ids=["objsa", "btran", "calcobjective", "chgobj",
                                             "chgbounds", "addrows", "addnames", "loadbasis",
                                             "chgcoef"])
def test_deprecated_calls_on_a_problem_freed_during_conversion(lp, call):
    solved(lp)
    with pytest.raises(zelvo.ModelError, match="^Problem is not initialized$"):
        _ignore_deprecation(call, lp)


# Converting an element that grows the problem: the array is sized against the problem as the
# conversion leaves it, and refused, instead of the solver reading past it.
@pytest.mark.parametrize("method, grows, text", [
    ("calcobjective", "cols", "array solution has 2 entries, 12 expected"),
    ("calcobjn", "cols", "array solution has 2 entries, 12 expected"),
    ("validatevector", "cols", "Wrong vector size in validatevector"),
    ("btran", "rows", "array vec has 1 entries, 11 expected"),
    ("ftran", "rows", "array vec has 1 entries, 11 expected"),
])
def test_problem_grown_during_conversion(lp, method, grows, text):
    solved(lp)
    new = 10

    class Grows:
        def __float__(self):
            if grows == "cols":
                lp.addcols([1.0] * new, [0] * (new + 1), [], [], [0.0] * new, [1.0] * new)
            else:
                lp.addrows(["L"] * new, [5.0] * new, list(range(new + 1)), [0] * new,
                           [1.0] * new)
            return 0.0

    values = [Grows()] + ([0.0] if grows == "cols" else [])
    args = (0, values) if method == "calcobjn" else (values,)
    with pytest.raises((zelvo.SolverError, zelvo.InterfaceError), match=re.escape(text)):
        _ignore_deprecation(getattr(lp, method), *args)


# Sizes the caller gives are checked against the problem before anything is allocated for
# them: under an address-space limit, none of these asks for the gigabytes it names.
@pytest.mark.skipif(os.environ.get("ZELVO_UNDER_SANITIZER") == "1",
                    reason="the sanitizer needs more address space than the limit leaves")
def test_caller_sizes_are_checked_before_allocation():
    code = """
        import resource, warnings
        import zelvo
        warnings.simplefilter("ignore")
        p = zelvo.problem()
        p.setOutputEnabled(False)
        x = p.addVariables(4, ub=5)
        p.addConstraint(x[0] + x[1] <= 4)
        p.setObjective(x[0] + x[1] + x[2], sense=zelvo.maximize)
        p.lpOptimize()
        small = p.getpivots(0, [], None, 4)
        resource.setrlimit(resource.RLIMIT_AS, (4 * 2 ** 30, 4 * 2 ** 30))
        out = []
        print(p.getpivots(0, out, None, 2 ** 31 - 1) == small, len(out) == small[1])
        for call in (lambda: p.getindicators([], [], -2 ** 31, 0),
                     lambda: p.addnames(2, ["a", "b"], 0, 2 ** 31 - 1),
                     lambda: p.addnames(7, iter(["a", "b"]), 0, 2 ** 31 - 1)):
            try:
                call()
                print("accepted")
            except Exception as e:
                print(type(e).__name__, str(e))
    """
    r = run_python(code)
    assert r.returncode == 0, r.stderr
    lines = r.stdout.splitlines()
    assert lines[0] == "True True"
    assert lines[1].startswith("SolverError") and "out of range" in lines[1]
    assert lines[2] == ("InterfaceError Invalid name range: 0-2147483647 "
                        "(4 names of this type)")
    assert lines[3] == "InterfaceError Expected 2147483648 strings but found 2"
