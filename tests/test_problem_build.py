"""End-to-end tests of the problem object: building models, solving and reading results."""
import os
import signal
import subprocess
import sys
import textwrap
import threading

import pytest

import zelvo


def solve_or_skip(p):
    try:
        return p.optimize()
    except zelvo.SolverError as e:
        if "not supported" in str(e) or "not available" in str(e):
            pytest.skip(f"solver reports the solve as not available: {e}")
        raise


@pytest.fixture
def prob():
    p = zelvo.problem()
    p.setOutputEnabled(False)
    yield p


# ----------------------------------------------------------------- solved models

def lp(p):
    # max 3x + 2y s.t. x + y <= 4, x + 3y <= 9, x <= 3: a unique, non-degenerate optimum, so
    # the duals are unique too (with x + 3y <= 6 all three rows would be tight).
    x, y = p.addVariables(2)
    c1, c2 = p.addConstraint(x + y <= 4, x + 3 * y <= 9)
    c3 = p.addConstraint(x <= 3)
    p.setObjective(3 * x + 2 * y, sense=zelvo.maximize)
    return dict(obj=11.0, sol={x: 3.0, y: 1.0}, duals={c1: 2.0, c2: 0.0, c3: 1.0},
                slacks={c1: 0.0, c2: 3.0, c3: 0.0}, rc={x: 0.0, y: 0.0})


def knapsack(p):
    w, v = [5, 4, 6, 3], [10, 40, 30, 50]
    x = p.addVariables(4, vartype=zelvo.binary)
    p.addConstraint(zelvo.Sum(w[i] * x[i] for i in range(4)) <= 10)
    p.setObjective(zelvo.Sum(v[i] * x[i] for i in range(4)), sense=zelvo.maximize)
    return dict(obj=90.0, sol={x[0]: 0.0, x[1]: 1.0, x[2]: 0.0, x[3]: 1.0})


def convex_qp(p):
    # min (x - 1)^2 + (y - 2)^2 s.t. x + y <= 2  ->  x = 0.5, y = 1.5, obj = 0.5
    x = p.addVariable(lb=-10)
    y = p.addVariable(lb=-10)
    c = p.addConstraint(x + y <= 2)
    p.setObjective(x * x - 2 * x + y * y - 4 * y + 5)
    return dict(obj=0.5, sol={x: 0.5, y: 1.5}, duals={c: -1.0})


def multi_objective(p):
    # first maximise x + y (<= 4), then among those maximise x (<= 3)
    x, y = p.addVariables(2, ub=3)
    p.addConstraint(x + y <= 4)
    p.setObjective(x + y, sense=zelvo.maximize, priority=2)
    p.addObjective(x, priority=1)
    return dict(obj=None, sol={x: 3.0, y: 1.0})


@pytest.mark.parametrize("build", [lp, knapsack, convex_qp, multi_objective])
def test_solve_known_models(prob, build):
    expect = build(prob)
    solvestatus, solstatus = solve_or_skip(prob)
    assert isinstance(solvestatus, zelvo.enums.SolveStatus)
    assert isinstance(solstatus, zelvo.enums.SolStatus)
    if expect["obj"] is not None:
        assert prob.attributes.objval == pytest.approx(expect["obj"], abs=1e-6)
    for var, val in expect["sol"].items():
        assert prob.getSolution(var) == pytest.approx(val, abs=1e-6)
    for key, getter in (("duals", prob.getDuals), ("slacks", prob.getSlacks),
                        ("rc", prob.getRedCosts)):
        for obj, val in expect.get(key, {}).items():
            assert getter(obj) == pytest.approx(val, abs=1e-6)


def test_solution_shapes(prob):
    x = prob.addVariables(3)
    prob.addConstraint(x[0] + x[1] + x[2] >= 3)
    prob.setObjective(x[0] + 2 * x[1] + 3 * x[2])
    solve_or_skip(prob)
    full = prob.getSolution()
    assert full == pytest.approx([3.0, 0.0, 0.0])
    assert prob.getSolution([[x[0], x[1]], [x[2]]]) == [[full[0], full[1]], [full[2]]]
    assert prob.getSolution([[x[0], x[1]], [x[2]]], flatten=True) == full
    assert prob.getSolution({"a": x[2]}) == {"a": full[2]}
    with pytest.raises(zelvo.ModelError, match="Index out of range"):
        prob.getDuals(-1)
    # The objects' own accessors read the same vectors one entry at a time.
    (row,) = prob.getConstraint()
    assert [v.getSolution() for v in x] == full
    assert [v.getRedCost() for v in x] == prob.getRedCosts(list(x))
    assert (row.getDual(), row.getSlack()) == (prob.getDuals(row), prob.getSlacks(row))


def test_solution_before_solve(prob):
    prob.addVariable()
    prob.addConstraint(prob.getVariable(0) <= 1)
    with pytest.raises(zelvo.ModelError, match="Solution is not available"):
        prob.getSolution()
    with pytest.raises(zelvo.ModelError, match="Dual values are not available"):
        prob.getDuals()
    with pytest.raises(zelvo.ModelError, match="^Solution not available$"):
        prob.getVariable(0).getSolution()
    with pytest.raises(zelvo.ModelError, match="^Duals not available$"):
        prob.getConstraint(0).getDual()


# ----------------------------------------------------------------- life cycle

def test_context_manager_releases(prob):
    with zelvo.problem() as p:
        x = p.addVariable()
    with pytest.raises(zelvo.ModelError, match="Problem is not initialized"):
        p.getProbName()
    with pytest.raises(zelvo.ModelError, match="deleted"):
        x.lb


def test_reinit_refused_and_problem_kept(prob):
    prob.addVariable()
    with pytest.raises(zelvo.ModelError, match="Problem is already initialized"):
        prob.__init__()
    assert len(prob.getVariable()) == 1


# ----------------------------------------------------------------- constraints

def test_addconstraint_containers(prob):
    x = prob.addVariables(4)
    gen = (x[i] <= i + 1 for i in range(2))
    prob.addConstraint([x[0] + x[1] <= 1, (x[2] >= 0,)], {"k": x[3] <= 2}, gen)
    assert prob.attributes.rows == 5
    cons = prob.addConstraint([x[0] <= 5, x[1] <= 6], name="row")
    assert [c.name for c in cons] == ["row(0)", "row(1)"]
    prob.addConstraint({"a": x[2] <= 1}, name="d")
    prob.addConstraint([x[3] <= 1], name=["given"])
    names = [c.name for c in prob.getConstraint()]
    assert names[-2:] == ["d(a)", "given"]
    assert all(c.index == i for i, c in enumerate(prob.getConstraint()))


def test_failed_batch_leaves_nothing(prob):
    x = prob.addVariables(3)
    before = prob.attributes.rows
    cons = [x[0] <= 1, x[1] <= 1, 5, x[2] <= 1]
    with pytest.raises(zelvo.ModelError, match="Invalid constraint"):
        prob.addConstraint(cons)
    assert prob.attributes.rows == before
    assert prob.getConstraint() == []
    prob.addConstraint(cons[0], cons[1])   # the objects can be added again
    assert [c.index for c in cons[:2]] == [0, 1]


@pytest.mark.parametrize("args, kwargs, message", [
    ((), {"name": 3}, "Variable name must be a string"),
    ((), {"vartype": 9}, None),
])
def test_addvariable_errors(prob, args, kwargs, message):
    with pytest.raises(zelvo.ModelError, match=message):
        prob.addVariable(*args, **kwargs)
    assert prob.getVariable() == []


# ----------------------------------------------------------------- variable arrays

def test_addvariables_names_and_shapes(prob):
    a = prob.addVariables(2, 3)
    assert a.shape == (2, 3) and a[1, 2].name == "x(1,2)"
    assert [v.index for v in a.flat] == list(range(6))
    d = prob.addVariables([0, 1], ["a", "b"], name="y")
    assert d[1, "b"].name == "y(1,b)"
    s = prob.addVariables(["p", "q"], name="z")
    assert set(s) == {"p", "q"}


@pytest.mark.parametrize("args, message", [
    (([1, 2, 1],), "Duplicate item in argument 1"),
    ((0,), "integer argument must be positive"),
    (([],), "empty dimension"),
    ((2.5,), "arguments must be lists"),
    ((2 ** 20, 2 ** 12), "No memory to create variables"),
])
def test_addvariables_errors(prob, args, message):
    with pytest.raises(zelvo.ModelError, match=message):
        prob.addVariables(*args)
    assert prob.attributes.cols == 0


# ----------------------------------------------------------------- parameters and lookups

@pytest.mark.parametrize("key", ["feastol", "FEASTOL"])
def test_controls_by_name_and_id(prob, key):
    prob.setControl(key, 1e-7)
    assert prob.getControl(key) == pytest.approx(1e-7)
    assert getattr(prob.controls, key.lower()) == pytest.approx(1e-7)
    assert prob.getControl(7001) == pytest.approx(1e-7)
    assert prob.getControl(["feastol", 7001]) == {"feastol": pytest.approx(1e-7),
                                                  7001: pytest.approx(1e-7)}


def test_control_errors(prob):
    with pytest.raises(zelvo.ModelError, match="neither all-lower nor all-upper"):
        prob.getControl("FeasTol")
    with pytest.raises(zelvo.ModelError, match="must be a dictionary"):
        prob.setControl("feastol")
    with pytest.raises(zelvo.ModelError, match="arguments mismatch"):
        prob.setControl("a", 1, 2)
    with pytest.raises(zelvo.ModelError, match="Invalid objective index"):
        prob.getControl(objidx=-1)


def test_getvariable_lookups(prob):
    x = prob.addVariables(3)
    assert prob.getVariable(2) is x[2]
    assert prob.getVariable([2, [0]]) == [x[2], x[0]]
    assert prob.getVariable(first=1, last=2) == [x[1], x[2]]
    with pytest.raises(zelvo.ModelError, match="must be both nonnegative"):
        prob.getVariable(first=1)
    with pytest.raises(zelvo.ModelError, match="only integers"):
        prob.getVariable([1.5])


# ----------------------------------------------------------------- solves: output, threads, signals

def test_output_reaches_stdout_and_can_be_silenced(capfd):
    p = zelvo.problem()
    x = p.addVariable()
    p.addConstraint(x >= 1)
    p.setObjective(x)
    solve_or_skip(p)
    assert capfd.readouterr().out != ""
    p.setOutputEnabled(False)
    assert p.getOutputEnabled() is False
    p.optimize()
    assert capfd.readouterr().out == ""
    with pytest.raises(zelvo.ModelError, match="should be True or False"):
        p.setOutputEnabled("no")


def test_solve_flags_argument(prob):
    with pytest.raises(zelvo.InterfaceError, match="Error in argument 'flags'"):
        prob.lpOptimize(5)
    with pytest.raises(TypeError):
        prob.tune(other="")


# A market-split model: small, but branch and bound needs far longer than the tests wait.
LONG_MODEL = """
import random
import zelvo
p = zelvo.problem()
p.setOutputEnabled(False)
rng = random.Random(7)
m, n = 5, 40
x = p.addVariables(n, vartype=zelvo.binary)
s = p.addVariables(m, lb=-100, ub=100)
t = p.addVariables(m)
for i in range(m):
    a = [rng.randrange(100) for j in range(n)]
    p.addConstraint(zelvo.Sum(a[j] * x[j] for j in range(n)) + s[i] == sum(a) // 2)
    p.addConstraint(t[i] >= s[i], t[i] >= -s[i])
p.setObjective(zelvo.Sum(t))
p.setControl("timelimit", 20)
"""


def test_long_solve_releases_gil_and_refuses_second_thread():
    import time
    ns = {}
    exec(LONG_MODEL, ns)
    p = ns["p"]
    result = []
    solver = threading.Thread(target=lambda: result.append(p.optimize()))
    solver.start()
    refused, ticks = None, 0
    deadline = time.monotonic() + 10
    while refused is None and time.monotonic() < deadline:
        ticks += 1          # this thread runs Python code while the other one solves
        try:
            p.getProbName()
        except zelvo.InterfaceError as e:
            refused = e
        time.sleep(0.005)
    time.sleep(0.2)
    p.interrupt()
    solver.join(15)
    assert not solver.is_alive()
    assert refused is not None and ticks > 0
    assert "currently being used by the optimizer" in str(refused)
    assert result[0][0] == zelvo.enums.SolveStatus.STOPPED
    p.interrupt()           # outside a solve: nothing happens
    with pytest.raises(zelvo.InterfaceError, match="Error in argument 'reason'"):
        p.interrupt("x")


def test_ctrl_c_interrupts_long_solve(tmp_path):
    # Ctrl-C during a solve stops the solve, which then returns a "stopped" status; the
    # interpreter is neither killed nor left with a KeyboardInterrupt.
    script = tmp_path / "long.py"
    script.write_text(LONG_MODEL + "print('start', flush=True)\n"
                      "status = p.optimize()\nprint(status[0].name, flush=True)\n")
    proc = subprocess.Popen([sys.executable, str(script)], stdout=subprocess.PIPE,
                            env=dict(os.environ))
    try:
        assert proc.stdout.readline().strip() == b"start"
        import time
        time.sleep(0.5)
        proc.send_signal(signal.SIGINT)
        out, _ = proc.communicate(timeout=15)
    finally:
        if proc.poll() is None:
            proc.kill()
    assert proc.returncode == 0
    assert out.strip() == b"STOPPED"
