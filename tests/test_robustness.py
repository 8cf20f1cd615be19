"""Faults found by trying the package hard from outside: signals arriving at any moment, errors
raised inside the module's own calls into Python, numbers beyond what a double holds, NumPy
arrays in unusual layouts and NumPy comparisons of arrays of model objects."""

import os
import signal
import subprocess
import sys
import textwrap
import threading
import time

import numpy as np
import pytest

import zelvo

# ----------------------------------------------------------------------------- Ctrl-C at any moment

TINY_LP_LOOP = """
import signal, sys, time
import zelvo

zelvo.setOutputEnabled(False)
p = zelvo.problem()
x, y = p.addVariable(), p.addVariable()
p.addConstraint(x + y >= 1)
p.setObjective(x + 2 * y)
hits = kis = solves = 0
armed = False

def on_sigint(signum, frame):
    # Every delivered Ctrl-C is counted; it raises only while a solve call is in flight, inside
    # the try block below, so the bookkeeping itself is never interrupted.
    global hits, armed
    hits += 1
    if armed:
        armed = False
        raise KeyboardInterrupt

signal.signal(signal.SIGINT, on_sigint)
print("ready", flush=True)
end = time.monotonic() + float(sys.argv[1])
while time.monotonic() < end:
    try:
        armed = True
        p.optimize()
        armed = False
        solves += 1
    except KeyboardInterrupt:
        kis += 1
# The interpreter's shutdown restores the default action, which the parent's next signal would
# take: ignore it from here on.
signal.signal(signal.SIGINT, signal.SIG_IGN)
print(hits, kis, solves, flush=True)
"""


def test_sigint_storm_around_solves_never_kills(tmp_path):
    # SIGINT every 20 ms while a tiny LP is solved over and over: signals land as solves start
    # and end. The interpreter survives; those outside the library's own handling reach the
    # program's handler, raised from the solve call as KeyboardInterrupt.
    script = tmp_path / "storm.py"
    script.write_text(TINY_LP_LOOP)
    proc = subprocess.Popen([sys.executable, str(script), "4"], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    try:
        assert proc.stdout.readline().strip() == "ready"
        sent = 0
        while proc.poll() is None:
            proc.send_signal(signal.SIGINT)
            sent += 1
            time.sleep(0.02)
        out, err = proc.communicate(timeout=60)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    assert proc.returncode == 0, (proc.returncode, err)
    hits, kis, solves = map(int, out.split())
    assert sent > 50 and solves > 0
    assert kis > 0 and hits >= kis


# ------------------------------------------------------------- errors raised inside the module's calls

class Boom(Exception):
    pass


def _raising_enum(exc):
    def make(value):
        raise exc
    return make


@pytest.mark.parametrize("exc", [Boom("from the enum class"), KeyboardInterrupt()])
def test_optimize_passes_on_status_conversion_errors(prob, monkeypatch, exc):
    # The statuses go through the enumeration classes' Python code; what it raises is the
    # caller's error, never swapped for a plain int.
    x = prob.addVariable()
    prob.addConstraint(x >= 1)
    prob.setObjective(x)
    monkeypatch.setattr(zelvo.enums, "SolveStatus", _raising_enum(exc))
    with pytest.raises(type(exc)):
        prob.optimize()
    monkeypatch.undo()
    assert prob.optimize()[0] == zelvo.enums.SolveStatus.COMPLETED


# ------------------------------------------------------------------ ints beyond a double's range

BIG = 10 ** 400

BIG_OPERATIONS = {
    "var <= big": lambda x, y: x <= BIG,
    "big >= var": lambda x, y: BIG >= x,
    "expression == big": lambda x, y: x + y == BIG,
    "var + big": lambda x, y: x + BIG,
    "big - var": lambda x, y: BIG - x,
    "var * big": lambda x, y: x * BIG,
    "var / big": lambda x, y: x / BIG,
    "var ** big": lambda x, y: x ** BIG,
    "term + big": lambda x, y: 2 * x + BIG,
    "quadratic + big": lambda x, y: x * y + BIG,
    "Sum with big": lambda x, y: zelvo.Sum([x, BIG]),
    "Sum of big": lambda x, y: zelvo.Sum([BIG]),
}


@pytest.mark.parametrize("build", BIG_OPERATIONS.values(), ids=BIG_OPERATIONS.keys())
def test_int_beyond_double_is_refused_with_overflow(prob, build):
    x, y = prob.addVariable(), prob.addVariable()
    with pytest.raises(OverflowError, match="too large to convert to float"):
        build(x, y)
    # Nothing is left pending: the next operation works and means what it says.
    c = x <= 2 ** 40
    assert c.ub == float(2 ** 40)


@pytest.mark.parametrize("call", [
    lambda p, x: p.addConstraint(x <= BIG),
    lambda p, x: p.setObjective(BIG),
    lambda p, x: p.addObjective(BIG),
], ids=["addConstraint", "setObjective", "addObjective"])
def test_int_beyond_double_changes_no_problem(prob, call):
    x = prob.addVariable()
    with pytest.raises((OverflowError, zelvo.ModelError)):
        call(prob, x)
    assert prob.attributes.rows == 0 and prob.attributes.cols == 1
    assert prob.attributes.objectives == 1


# ------------------------------------------------------------------------------- isEqual

def test_is_equal_with_numpy_scalars_ends():
    p = zelvo.problem()
    x = p.addVariable()
    for scalar in (np.longdouble(1.25), np.float64(1.25), np.int64(1)):
        assert not zelvo.isEqual(x, scalar)
        assert not zelvo.isEqual(scalar, x)
    assert zelvo.isEqual(x - x + 1.25, np.float64(1.25))


def test_is_equal_leaves_other_threads_operators_alone():
    # While isEqual compares on one thread (here inside an operand's own __eq__), another
    # thread's `x <= 1` still builds a constraint.
    p = zelvo.problem()
    x = p.addVariable()
    seen = []

    class Probe:
        def __eq__(self, other):
            def build():
                try:
                    seen.append(x <= 1)
                except Exception as e:  # noqa: BLE001 - the fault shows as any exception
                    seen.append(e)
            t = threading.Thread(target=build)
            t.start()
            t.join()
            return False

    assert zelvo.isEqual(Probe(), x) is False
    assert isinstance(seen[0], zelvo.constraint), seen[0]
    assert seen[0].ub == 1


# ------------------------------------------------------------------------- NumPy array layouts

@pytest.mark.parametrize("dtype", [">f8", "<f8", ">i4", "<i4", "?"])
def test_aggregates_read_any_byte_order(dtype):
    values = np.array([2, 3], dtype=dtype)
    assert zelvo.isEqual(zelvo.Sum(values), 5 if dtype != "?" else 2)
    assert zelvo.isEqual(zelvo.Prod(values), 6 if dtype != "?" else 1)


def test_aggregates_read_unaligned_arrays():
    raw = np.zeros(17, dtype=np.uint8)
    values = raw[1:].view(np.float64)   # offset by one byte: unaligned
    values[:] = [2.0, 3.0]
    assert not values.flags.aligned
    assert zelvo.isEqual(zelvo.Sum(values), 5)


@pytest.mark.parametrize("empty", [np.array([]), np.zeros((0, 3)), np.array([], dtype=object)])
def test_sum_of_empty_array_is_empty_sum(empty):
    assert zelvo.isEqual(zelvo.Sum(empty), zelvo.Sum([]))
    assert zelvo.isEqual(zelvo.Sum(empty), 0)


# ---------------------------------------------------------- NumPy comparisons of object arrays

ARRAY_COMPARISONS = {
    "A @ x <= b": (lambda p, A, x, b: p.addConstraint(A @ x <= b), 2),
    "x.sum() <= 5": (lambda p, A, x, b: p.addConstraint(x.sum() <= 5), 1),
    "A[i] @ x <= b[i]": (lambda p, A, x, b: p.addConstraint(A[0] @ x <= b[0]), 1),
    "list of rows": (lambda p, A, x, b: p.addConstraint([A[i] @ x <= b[i] for i in range(2)]), 2),
    "rows after a good one": (lambda p, A, x, b: p.addConstraint(x[0] <= 1, A @ x <= b), 3),
    "named": (lambda p, A, x, b: p.addConstraint(A @ x <= b, name="row"), 2),
    "named list": (lambda p, A, x, b: p.addConstraint([A[0] @ x <= b[0]], name=["r"]), 1),
}


# Arrays of the package's class keep each comparison's result: every road builds its rows.
@pytest.mark.parametrize("add, rows", ARRAY_COMPARISONS.values(), ids=ARRAY_COMPARISONS.keys())
def test_array_comparisons_build_rows(add, rows):
    p = zelvo.problem()
    x = p.addVariables(3)
    A, b = np.array([[1.0, 2.0, 0.0], [0.0, 1.0, 1.0]]), np.array([4.0, 3.0])
    add(p, A, x, b)
    assert p.attributes.rows == rows


# NumPy's own object arrays keep only each comparison's truth value (which warns that
# comparisons should use is_equal): such booleans are refused rather than added as always-true
# constraints; a plain Python bool stays a constant constraint.
@pytest.mark.filterwarnings("ignore:Deprecated in Zelvo")
@pytest.mark.parametrize("made", [
    lambda x: np.True_,
    lambda x: np.asarray(x, dtype=object).view(np.ndarray) <= 1.0,
])
def test_boolean_results_of_array_comparisons_are_refused(made):
    p = zelvo.problem()
    x = p.addVariables(3)
    with pytest.raises(zelvo.ModelError, match="NumPy reduces them to True/False"):
        p.addConstraint(made(x))
    assert p.attributes.rows == 0
    with pytest.warns(zelvo.ModelWarning, match="always-true"):
        p.addConstraint(True)
    assert p.attributes.rows == 1


# ------------------------------------------------------------------------------------ help()

def test_exception_classes_have_docstrings():
    for cls in (zelvo.ModelError, zelvo.InterfaceError, zelvo.SolverError, zelvo.ModelWarning,
                zelvo.DeprecationWarning):
        assert cls.__doc__ and len(cls.__doc__) > 40, cls


def test_docstrings_name_only_what_exists():
    import re
    pattern = re.compile(r"\bzelvo\.([A-Za-z_]\w*)(?:\.([A-Za-z_]\w*))?")
    missing = set()
    objects = [zelvo] + [getattr(zelvo, n) for n in dir(zelvo) if not n.startswith("__")]
    for obj in list(objects):
        if isinstance(obj, type):
            objects += [getattr(obj, n, None) for n in dir(obj) if not n.startswith("__")]
    for obj in objects:
        doc = getattr(obj, "__doc__", None)
        if not isinstance(doc, str) or obj.__class__.__module__ == "builtins" and \
                not hasattr(obj, "__qualname__"):
            continue
        for name, attr in pattern.findall(doc):
            target = getattr(zelvo, name, None)
            if target is None or (attr and not hasattr(target, attr)):
                missing.add("zelvo." + name + ("." + attr if attr else ""))
    assert not missing
