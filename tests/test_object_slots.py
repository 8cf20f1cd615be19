"""Every object type of the module, fresh, live, inside a callback and released: printing,
attribute reads and writes, subscripts and operators either answer or raise a Python
exception (a C++ exception escaping a slot would end the interpreter), and the source check
that puts every slot behind the one barrier passes and catches a slot without it."""
import gc
import os
import subprocess
import sys
import warnings
import weakref

import pytest

import zelvo as zv

ROOT = os.path.join(os.path.dirname(__file__), "..")
CHECK = os.path.join(ROOT, "tools", "check_slots.py")

# Values written to every attribute: wrong types, NaN, huge numbers and None.
WRITES = (None, "x", float("nan"), 1e300, -1, 0)


def attempt(fn, *args):
    try:
        return fn(*args)
    except Exception:  # noqa: BLE001 - any Python exception is an answer here
        return None


def names_of(obj):
    names = set(attempt(dir, obj) or ())
    return sorted(n for n in names if not n.startswith("__")) + ["__dict__", "no_such_name"]


def poke(obj, extra_names=()):
    """Every slot the object's type has, through the Python operations that reach it."""
    attempt(repr, obj)
    attempt(str, obj)
    attempt(hash, obj)
    attempt(bool, obj)
    names = names_of(obj) + list(extra_names)
    for n in names:
        attempt(getattr, obj, n)
    for n in names:
        for v in WRITES:
            attempt(setattr, obj, n, v)
        attempt(delattr, obj, n)
    attempt(len, obj)
    for key in (0, 1, -1, "0", 10**30, None):
        attempt(lambda k: obj[k], key)
    for op in (lambda a: a + 1, lambda a: 1 - a, lambda a: a * a, lambda a: a / 0,
               lambda a: a ** 2, lambda a: -a, lambda a: abs(a), lambda a: a <= 1,
               lambda a: a == a, lambda a: a & a, lambda a: a | a):
        attempt(op, obj)


def model(p):
    """A MIP with a fractional relaxation (a tree on the node engine, so node callbacks run)."""
    x, y = p.addVariables(2, ub=4, vartype=zv.integer)
    con = p.addConstraint(2 * x + 2 * y <= 7)
    p.setObjective(-x - y)
    sos = p.addSOS([x, y], [1, 2], type=1)
    p.controls.nodeengine = 1
    return x, y, con, sos


def parameter_objects(p):
    objs = [p.controls, p.attributes, p.objcontrols, p.objattribs]
    objs += [attempt(lambda: p.objcontrols[0]), attempt(lambda: p.objattribs[0])]
    return [o for o in objs if o is not None]


def control_names(p):
    return list(p.getControl()) + ["priority", "weight", "rhs"]


def walk_problem(p, names):
    poke(p)
    for obj in parameter_objects(p):
        poke(obj, names)


def test_every_object_type_answers_or_raises_in_every_state():
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        # Objects never initialised.
        for cls in (zv.problem, zv.var, zv.constraint, zv.sos, zv.branchobj):
            obj = attempt(cls.__new__, cls)
            if obj is not None:
                poke(obj)
        # Objects not yet in a problem.
        loose = [zv.var(), zv.constraint(body=zv.var(), lb=0), 2 * zv.var(),
                 zv.var() * zv.var(), zv.var() + 1, zv.sin(zv.var())]
        for obj in loose:
            poke(obj)

        p = zv.problem()
        p.setOutputEnabled(False)
        names = control_names(p)
        x, y, con, sos = model(p)
        kept = {}

        def optnode(view, data):
            if kept:
                return
            kept["view"] = view
            kept["params"] = parameter_objects(view)
            kept["branch"] = zv.branchobj(view, isoriginal=True)
            walk_problem(view, names)
            for obj in (x, con, sos, kept["branch"]):
                poke(obj)

        p.addOptnodeCallback(optnode)
        p.optimize()
        assert kept, "the callback ran"
        # A problem solved for two objectives: per-level attribute objects exist.
        multi = zv.problem()
        multi.setOutputEnabled(False)
        u, w = model(multi)[:2]
        multi.addObjective(u - w, priority=-1)
        multi.optimize()
        assert len(multi.objattribs) == 2
        walk_problem(multi, names)
        poke(multi.objattribs[1], list(multi.getAttrib()))
        branch = zv.branchobj(p, isoriginal=True)
        live = [x, y, con, sos, branch, x * y, x + y, zv.exp(x)]
        for obj in live:
            poke(obj)
        walk_problem(p, names)
        # Objects a finished callback left behind.
        for obj in [kept["view"], kept["branch"]] + kept["params"]:
            poke(obj, names)
        # Objects of a problem that released its resources.
        params = parameter_objects(p)
        p.__exit__(None, None, None)
        walk_problem(p, names)
        for obj in live + params:
            poke(obj, names)
    # The interpreter is intact: a new problem still solves.
    q = zv.problem()
    q.setOutputEnabled(False)
    v = q.addVariable(ub=3)
    q.setObjective(-v)
    q.optimize()
    assert q.attributes.objval == pytest.approx(-3)


# ---- the parameter objects keep their problem alive ---------------------------------------------

@pytest.mark.parametrize("read, expected", [
    (lambda: zv.problem().controls.timelimit, 0.0),
    (lambda: zv.problem().attributes.cols, 0),
    (lambda: len(zv.problem().objcontrols), 1),
    (lambda: zv.problem().objcontrols[0].priority, 0),
    (lambda: zv.problem().objcontrols[0].feastol == zv.problem().getControl("feastol"), True),
    (lambda: len(zv.problem().objattribs), 0),
    (lambda: "feastol" in repr(zv.problem().objcontrols), True),
])
def test_parameter_objects_of_a_temporary_problem_read_it(read, expected):
    assert read() == expected


@pytest.fixture
def no_collector():
    gc.disable()
    yield
    gc.enable()


def test_parameter_objects_hold_their_problem_and_let_it_go_at_once(no_collector):
    # Without the collector: a problem is freed as soon as nothing reaches it.
    p = zv.problem()
    gone = weakref.ref(p)
    held = [p.controls, p.attributes, p.objcontrols, p.objcontrols[0], p.objattribs]
    assert p.controls is held[0] and p.objcontrols[0] is held[3]
    assert p.objcontrols[0] is p.objcontrols[0]
    del p
    assert gone() is not None and held[3].priority == 0
    del held
    assert gone() is None
    p = zv.problem()
    gone = weakref.ref(p)
    assert p.controls.timelimit == 0.0
    del p
    assert gone() is None
    # A problem that released its resources leaves its objects unable to reach it.
    p = zv.problem()
    c, e = p.controls, p.objcontrols[0]
    p.__exit__(None, None, None)
    assert p.controls is None and p.objcontrols is None
    for read in (lambda: c.timelimit, lambda: e.feastol):
        with pytest.raises(zv.ModelError, match="Problem is not initialized"):
            read()


def test_problem_reached_only_through_its_controls_is_collected():
    freed = []
    for _ in range(3):
        p = zv.problem()
        p.me = p.controls  # a cycle through the instance dictionary as well
        freed.append(weakref.ref(p))
        del p
    gc.collect()
    assert all(ref() is None for ref in freed)


# ---- the source check -----------------------------------------------------------------------------

def run_check(tree):
    return subprocess.run([sys.executable, CHECK, str(tree)], capture_output=True, text=True)


def test_module_slots_are_all_behind_the_barrier():
    r = run_check(os.path.join(ROOT, "src", "_zelvo"))
    assert r.returncode == 0, r.stdout + r.stderr


ADAPTERS = ("template <typename T, PyObject *(*Get)(T *)>\n"
            "constexpr getter zpy_getter = ZPY_SLOT(zpy_getterBody<T, Get>);\n"
            "template <typename T, int (*Set)(T *, PyObject *)>\n"
            "constexpr setter zpy_setter = ZPY_SLOT(zpy_setterBody<T, Set>);\n")


@pytest.mark.parametrize("source, fault", [
    ("PyTypeObject t = [] { t.tp_repr = ZPY_SLOT(a_repr); return t; }();", None),
    ("PyTypeObject t = [] { t.tp_repr = a_repr; return t; }();", "tp_repr"),
    ("PyNumberMethods n = [] { n.nb_add = add; return n; }();", "nb_add"),
    ("static PyMappingMethods m = {ZPY_SLOT(len), sub, nullptr};", "sub"),
    ('PyGetSetDef g[] = {{"lb", zpy_getter<V, lb>, set_lb, "d", nullptr}, {nullptr}};',
     "set_lb"),
    ("static PyType_Slot slots[] = {{Py_tp_repr, (void *)r}, {0, nullptr}};", "PyType_Slot"),
])
def test_check_names_each_slot_without_the_barrier(tmp_path, source, fault):
    (tmp_path / "adapters.h").write_text(ADAPTERS)
    (tmp_path / "types.cpp").write_text(source + "\n// t.tp_str = commented_out;\n")
    r = run_check(tmp_path)
    if fault is None:
        assert r.returncode == 0, r.stdout
    else:
        assert r.returncode == 1 and fault in r.stdout, r.stdout
