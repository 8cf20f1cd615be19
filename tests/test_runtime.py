"""The module runtime: start-up, library life, settings, switches and error reporting."""

import io
import sys
import warnings

import pytest

import zelvo
from conftest import run_python


def test_constants_and_exported_types():
    assert zelvo.infinity == 1e20 and isinstance(zelvo.infinity, float)
    assert (zelvo.continuous, zelvo.binary, zelvo.integer) == (0, 1, 2)
    assert (zelvo.semicontinuous, zelvo.semiinteger, zelvo.partiallyinteger) == (3, 4, 5)
    assert (zelvo.minimize, zelvo.maximize) == (1, -1)
    assert zelvo.nonlin.__name__ == "nonlinear"
    assert zelvo.problem.__module__ == "zelvo"
    for hidden in ("control", "attribute", "objcontrol", "objattrib", "generic", "zlvoobject"):
        assert not hasattr(zelvo._zelvo, hidden)


def test_exception_hierarchy():
    for cls in (zelvo.ModelError, zelvo.InterfaceError, zelvo.SolverError):
        assert issubclass(cls, Exception) and not issubclass(cls, Warning)
    assert issubclass(zelvo.ModelWarning, Warning)
    assert issubclass(zelvo.DeprecationWarning, FutureWarning)
    assert not issubclass(zelvo.DeprecationWarning, DeprecationWarning)
    assert zelvo.SolverError.__module__ == "zelvo"


def test_handle_types_cannot_be_created():
    with pytest.raises(TypeError):
        zelvo.poolcut()


def test_import_does_not_start_library_and_levels_count():
    r = run_python(
        """
        import zelvo
        print(zelvo.free())          # nothing held after import
        zelvo._init(None); zelvo._init(None)
        print(zelvo.free(), zelvo.free(), zelvo.free())
        p = zelvo.problem(); q = zelvo.problem()   # one implicit level for both
        print(zelvo.free(), zelvo.free())
        """
    )
    assert r.returncode == 0, r.stderr
    assert r.stdout.split() == ["False", "True", "False", "False", "False", "False"]


def test_last_free_releases_live_problems():
    r = run_python(
        """
        import zelvo
        p = zelvo.problem(name="kept")
        c = p.controls
        zelvo.free()
        for f in (lambda: str(p), lambda: c.presolve):
            try:
                f()
            except zelvo.ModelError as e:
                print(e)
        p2 = zelvo.problem()         # the library starts again on demand
        print(str(p2))
        """
    )
    assert r.returncode == 0, r.stderr
    assert r.stdout.splitlines() == ["Problem is not initialized"] * 2 + ["noname"]


def test_version_and_banner():
    v = zelvo.getVersion()
    assert 0 < len(v) <= 16
    nums = zelvo.getVersionNumbers()
    assert len(nums) == 3 and all(isinstance(n, int) for n in nums)
    assert "HiGHS" in zelvo.getBanner()


@pytest.mark.parametrize(
    "call, replacement",
    [
        (lambda: zelvo.is_equal(1, 1), "use zelvo.isEqual instead"),
        (lambda: zelvo.setdefaultcontrol("presolve"), "use zelvo.setDefaultControl instead"),
        (lambda: zelvo.setdefaults(), "use zelvo.setDefaults instead"),
        (lambda: zelvo.getversion(), "use zelvo.getVersion instead"),
        (lambda: zelvo.getversionnumbers(), "use zelvo.getVersionNumbers instead"),
        (lambda: zelvo.getlasterror(), "will be removed in a future release"),
        (lambda: zelvo.getbanner(), "use zelvo.getBanner instead"),
        (lambda: zelvo.getcheckedmode(), "use zelvo.getCheckedMode instead"),
        (lambda: zelvo.setcheckedmode(True), "use zelvo.setCheckedMode instead"),
        (lambda: zelvo.getdebugmode(), "use zelvo.getDebugMode instead"),
        (lambda: zelvo.setdebugmode(False), "use zelvo.setDebugMode instead"),
        (lambda: zelvo.getcomputeallowed(), "use zelvo.getComputeAllowed instead"),
        (lambda: zelvo.setcomputeallowed(0), "use zelvo.setComputeAllowed instead"),
        (lambda: zelvo.setarchconsistency(True), "use zelvo.setArchConsistency instead"),
    ],
)
def test_deprecated_twins_warn_and_fail_as_errors(call, replacement):
    with pytest.warns(zelvo.DeprecationWarning) as rec:
        call()
    assert str(rec[0].message) == "Deprecated in Zelvo 9.9: " + replacement
    with warnings.catch_warnings():
        warnings.simplefilter("error", zelvo.DeprecationWarning)
        with pytest.raises(zelvo.DeprecationWarning):
            call()


def test_deprecated_twin_results():
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", zelvo.DeprecationWarning)
        assert zelvo.getversion() == zelvo.getVersion()
        assert zelvo.getversionnumbers() == zelvo.getVersionNumbers()
        code, text = zelvo.getlasterror()
        assert isinstance(code, int) and isinstance(text, str)
        # Both twins use the truth value of their argument.
        zelvo.setcheckedmode(1)
        assert zelvo.getCheckedMode() is True
        zelvo.setcheckedmode(0)
        assert zelvo.getcheckedmode() is False
        zelvo.setdebugmode(False)
        assert zelvo.getdebugmode() == 0
        with pytest.raises(zelvo.ModelError, match="should be 0, 1 or -1"):
            zelvo.setcomputeallowed("1")
        with pytest.raises(OverflowError):
            zelvo.setcomputeallowed(2**40)


@pytest.mark.parametrize(
    "func, kw, value, text",
    [
        (zelvo.setComputeAllowed, "allow", 2**31, "int too big to convert"),
        (zelvo.setComputeAllowed, "allow", -(2**31), "int too big to convert"),
        (zelvo.setComputeAllowed, "allow", 1.0, "Value is not an integer"),
        (zelvo.setDebugMode, "debugmode", "1", "Value is not an integer"),
        (zelvo.setArchConsistency, "consistent", None, "Value is not an integer"),
        (zelvo.setCheckedMode, "checkedmode", 0.5, "Value is not a bool"),
    ],
)
def test_switch_argument_errors(func, kw, value, text):
    with pytest.raises(zelvo.InterfaceError) as e:
        func(value)
    assert str(e.value) == f"Error in argument '{kw}': {text}"


def test_switches_round_trip():
    import numpy as np

    zelvo.setCheckedMode(2)
    assert zelvo.getCheckedMode() is True
    zelvo.setCheckedMode(checkedmode=False)
    assert zelvo.getCheckedMode() is False
    zelvo.setCheckedMode(True)
    zelvo.setDebugMode(np.int32(0))
    assert zelvo.getDebugMode() == 0
    zelvo.setComputeAllowed(allow=1)
    assert zelvo.getComputeAllowed() == zelvo.enums.AllowCompute(1)
    zelvo.setComputeAllowed(-1)
    zelvo.setArchConsistency(1)
    # The library itself refuses values outside its domain.
    with pytest.raises(zelvo.InterfaceError):
        zelvo.setComputeAllowed(5)


def test_flags_and_is_equal():
    assert zelvo.getOutputEnabled() is True
    zelvo.setOutputEnabled(0)
    assert zelvo.getOutputEnabled() is False
    zelvo.setOutputEnabled(True)

    class Bad:
        def __bool__(self):
            raise ValueError("no truth")

    with pytest.raises(zelvo.ModelError, match="Incorrect argument in setOutputEnabled"):
        zelvo.setOutputEnabled(Bad())
    with pytest.raises(zelvo.ModelError, match="setConstraintOperatorsEnabled"):
        zelvo._setConstraintOperatorsEnabled(Bad())
    assert zelvo.getConstraintOperatorsEnabled() is True
    assert zelvo.isEqual(1, 1) is True and zelvo.isEqual("a", "b") is False
    for args in ((1,), (1, 2, 3)):
        with pytest.raises(zelvo.InterfaceError, match="Expected two arguments"):
            zelvo.isEqual(*args)
    assert zelvo.getConstraintOperatorsEnabled() is True


def test_default_controls():
    zelvo.problem()  # starts the library, which fills the tables
    g = zelvo._getcontrols()
    old = g.presolve
    try:
        g.PRESOLVE = 0
        assert g.presolve == 0
        p = zelvo.problem()
        assert p.controls.presolve == 0
        zelvo.setDefaultControl("PRESOLVE")  # all upper case is normalised
        assert g.presolve == old
        assert p.controls.presolve == 0  # existing problems keep their values
        q = zelvo.problem()
        assert q.controls.presolve == old
        with pytest.raises(zelvo.ModelError, match="neither all-lower nor all-upper"):
            zelvo.setDefaultControl("PreSolve")
        with pytest.raises(zelvo.ModelError, match="Cannot set non-integer value"):
            g.presolve = 1.5
        with pytest.raises(zelvo.InterfaceError, match="Incorrect control name"):
            g.nosuchcontrol
    finally:
        zelvo.setDefaults()


def test_preset_default_control_in_fresh_module():
    r = run_python(
        """
        import zelvo
        g = zelvo._getcontrols()      # fills the tables without starting the library
        p = zelvo.problem()
        print(g.zslp_postsolve, p.controls.zslp_postsolve)
        zelvo.setDefaults()
        q = zelvo.problem()
        print(q.controls.zslp_postsolve)
        """
    )
    assert r.returncode == 0, r.stderr
    assert r.stdout.split() == ["1", "1", "0"]


def test_solver_error_text_reaches_python(prob):
    with pytest.raises(zelvo.SolverError) as e:
        prob.controls.outputdetail = 99
    assert str(e.value).startswith("ZLVO")


def test_import_fails_cleanly_without_numpy():
    r = run_python(
        """
        import sys
        class Block:
            def find_spec(self, name, path, target=None):
                if name == "numpy" or name.startswith("numpy."):
                    raise ImportError("numpy is hidden")
        sys.meta_path.insert(0, Block())
        try:
            import zelvo
        except ImportError as e:
            print("ImportError")
        """
    )
    assert r.returncode == 0, r.stderr
    assert r.stdout.strip() == "ImportError"


def test_problem_life_cycle():
    p = zelvo.problem(name="a", sense=-1)
    assert str(p) == "a"
    with pytest.raises(zelvo.ModelError, match="Problem is already initialized"):
        p.__init__()
    assert str(p) == "a"  # left as it was
    for bad in (0, 2):
        q = zelvo.problem.__new__(zelvo.problem)
        with pytest.raises(zelvo.ModelError, match="Invalid optimization sense"):
            q.__init__(sense=bad)
        with pytest.raises(zelvo.ModelError, match="Problem is not initialized"):
            str(q)
    with pytest.raises(zelvo.ModelError, match="More than one string"):
        zelvo.problem("a", name="b")
    assert str(zelvo.problem("named")) == "named"
    with zelvo.problem() as w:
        assert str(w) == "noname"
    with pytest.raises(zelvo.ModelError, match="Problem is not initialized"):
        str(w)
    w.__init__(name="again")  # a released problem can be initialised anew
    assert str(w) == "again"
    w.reset()
    assert str(w) == "noname"


class RecordingStdout:
    def __init__(self):
        self.text = []
        self.flushes = 0

    def write(self, s):
        self.text.append(s)
        return len(s)

    def flush(self):
        self.flushes += 1


def solve_small(p):
    x = p.addVariable()
    p.addConstraint(x >= 1)
    p.setObjective(x)
    p.optimize()


def test_solver_messages_reach_sys_stdout_once(monkeypatch, prob):
    out = RecordingStdout()
    monkeypatch.setattr(sys, "stdout", out)
    solve_small(prob)
    lines = "".join(out.text).splitlines()
    # Problem messages come through the problem's own handler only, never twice.
    assert sum(line.startswith("Running HiGHS") for line in lines) == 1
    assert out.flushes >= 1  # every solve ends with a flush request


def test_output_disabled_silences_messages(monkeypatch, prob):
    out = RecordingStdout()
    monkeypatch.setattr(sys, "stdout", out)
    zelvo.setOutputEnabled(False)
    try:
        solve_small(prob)
    finally:
        zelvo.setOutputEnabled(True)
    assert out.text == [] and out.flushes == 0
