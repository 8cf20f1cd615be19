"""zelvo.branchobj's deprecated constructor argument branches= and its deprecated lower-case
methods, on a real problem and inside a real node-engine search."""

import warnings
import weakref

import pytest

import zelvo as zv
from test_callbacks import KNAP_V, KNAP_W, OPTIMUM, knapsack


def _quiet(fn, *args, **kw):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", zv.DeprecationWarning)
        return fn(*args, **kw)


def small():
    p = zv.problem()
    p.setOutputEnabled(False)
    x, y, z = p.addVariables(3, ub=10)
    p.addConstraint(x + y + z <= 20)
    p.setObjective(x + y + z, sense=zv.maximize)
    return p, x, y, z


OTHER = small()

# ---- the constructor's branches= ------------------------------------------------------------

def test_branches_become_bounds_and_rows():
    p, x, y, z = small()
    with pytest.warns(zv.DeprecationWarning, match="Deprecated in Zelvo 9.9: use "
                      "branchobj.addBranches\\(\\) instead of the 'branches' argument"):
        b = zv.branchobj(p, [
            x >= 2,                       # one bound
            (-2 * x >= 4,),               # a negative coefficient turns the side
            [x == 3],                     # both sides
            2 * x + 1 >= 3,               # the body's constant moves to the bound
            [zv.constraint(body=x + y, lb=1, ub=4), y + z >= 1, x - y == 0],  # range, lower, equality rows
            (),                           # an empty branch
            [x <= 1e30],                  # no finite side: a bound-less member
        ])
    assert b.getBranches() == 7
    cols = lambda i: b.getBounds(i)[1]  # noqa: E731
    assert b.getBounds(0) == (["L"], cols(0), [2.0])
    assert b.getBounds(1) == (["U"], cols(1), [-2.0])
    assert b.getBounds(2) == (["L", "U"], cols(2), [3.0, 3.0])
    assert b.getBounds(3) == (["L"], cols(3), [1.0])
    assert b.getBounds(4) == ([], [], [])
    rowtype, rhs, start, colind, rowcoef = b.getRows(4)
    assert (rowtype, rhs) == (["G", "L", "G", "E"], [1.0, 4.0, 1.0, 0.0])
    assert len(colind) == 8 and sorted(rowcoef) == [-1.0] + [1.0] * 7
    assert b.getBounds(5) == ([], [], []) and b.getBounds(6) == ([], [], [])


def test_a_bool_second_argument_is_the_flag():
    p, x, _, _ = small()
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        b = zv.branchobj(p, False)      # the flag, not branches: no warning
    b.addBranches(1)
    b.addBounds(0, ["U"], [0], [1.0])
    assert b.getBounds(0)[1] == [0]
    zv.branchobj(p, True).addBranches(1)


CONSTRUCTOR_REFUSALS = [
    (lambda p, x, y: zv.branchobj(p, True, isoriginal=False), zv.InterfaceError,
     "Argument 'isoriginal' specified twice in zelvo.branchobj"),
    (lambda p, x, y: zv.branchobj(p, True, False), zv.InterfaceError,
     "Argument 'isoriginal' specified twice in zelvo.branchobj"),
    (lambda p, x, y: zv.branchobj(p, [], isoriginal=False), zv.ModelError,
     "Cannot define the branches of a branching object if the isoriginal flag is false"),
    (lambda p, x, y: zv.branchobj(5), zv.ModelError,
     "Incorrect creation of branching object: must provide a problem and, optionally, a list "
     "of branches and a True/False flag. The flag must be True if the list of branches is "
     "provided"),
    (lambda p, x, y: zv.branchobj(), zv.ModelError, "Incorrect creation of branching object"),
    (lambda p, x, y: zv.branchobj(p, [], True, 4), zv.ModelError,
     "Incorrect creation of branching object"),
    (lambda p, x, y: zv.branchobj(p, 5), zv.ModelError,
     "The branches parameter must be a list or a tuple of elements. Each element of the "
     "list/tuple must be a constraint, a variable bound, or a list/tuple thereof."),
    (lambda p, x, y: zv.branchobj(p, [x >= 1, 5]), zv.ModelError,
     "Branch 1 is invalid: must be a constraint or tuple/list of constraints"),
    (lambda p, x, y: zv.branchobj(p, [[x >= 1, "x"]]), zv.ModelError,
     "Branch 0 is invalid: must be a tuple/list of constraints"),
    (lambda p, x, y: zv.branchobj(p, [[x * y <= 1]]), zv.ModelError,
     "Branch 0 contains a quadratic or nonlinear constraint, invalid"),
    (lambda p, x, y: zv.branchobj(p, [[x + y >= -1e30]]), zv.ModelError,
     "Branch cannot have a free row"),
    (lambda p, x, y: zv.branchobj(p, [[p.getConstraint(0)]]), zv.ModelError,
     "Branch 0 contains a constraint that has been added to a problem, invalid"),
    # A variable that cannot be placed is named as one of the branching object, in bounds
    # (one term) and in rows alike.
    (lambda p, x, y: zv.branchobj(p, [[zv.var() >= 1]]), zv.ModelError,
     "^Variable in branching object does not belong to this problem$"),
    (lambda p, x, y: zv.branchobj(p, [[OTHER[1] >= 1]]), zv.ModelError,
     "^Variable in branching object is from a different problem$"),
    (lambda p, x, y: zv.branchobj(p, [[2 * OTHER[1] + OTHER[2] <= 1]]), zv.ModelError,
     "^Variable in branching object is from a different problem$"),
    (lambda p, x, y: zv.branchobj(p, [[deleted_member(p, x, 1)]]), zv.ModelError,
     "^Variable in branching object has been deleted from the problem$"),
    (lambda p, x, y: zv.branchobj(p, [[deleted_member(p, x, 2)]]), zv.ModelError,
     "^Variable in branching object has been deleted from the problem$"),
]


def deleted_member(p, x, terms):
    """A constraint on a variable deleted from p after the constraint was made."""
    d = p.addVariable()
    c = (d >= 1) if terms == 1 else (d + x >= 1)
    p.delVariable(d)
    return c


@pytest.mark.parametrize("make, exc, text", CONSTRUCTOR_REFUSALS)
def test_constructor_refusals(make, exc, text):
    p, x, y, _ = small()
    with pytest.raises(exc, match=text):
        _quiet(make, p, x, y)


def test_deprecation_as_error_stops_the_constructor():
    p, x, _, _ = small()
    with warnings.catch_warnings():
        warnings.simplefilter("error", zv.DeprecationWarning)
        with pytest.raises(zv.DeprecationWarning):
            zv.branchobj(p, [x >= 1])


@pytest.mark.parametrize("as_rows", [False, True])
def test_branches_steer_a_node_engine_search_to_the_optimum(as_rows):
    # At the first node, branch on item 9 ourselves: from bounds (x9 <= 0 | x9 >= 1), or from
    # rows on two items (x9 + x5 <= 0 | x9 + x5 >= 1). The search still proves the optimum.
    p = knapsack()
    x = p.getVariable()
    made, children = [], []

    def optnode(view, data):
        if made:
            return None
        if as_rows:
            branches = [[x[9] + x[5] <= 0], [x[9] + x[5] >= 1]]
        else:
            branches = [x[9] <= 0, x[9] >= 1]
        b = _quiet(zv.branchobj, view, branches)
        assert b.getBranches() == 2
        assert b.store() == 0
        made.append(b)

    p.addOptnodeCallback(optnode)
    p.addNewnodeCallback(lambda v, d, parent, new, br: children.append((parent, br)))
    p.optimize()
    assert made and p.attributes.objval == pytest.approx(OPTIMUM)
    assert sorted(br for parent, br in children if parent == 1) == [0, 1]
    best = p.getSolution()
    assert sum(w * round(v) for w, v in zip(KNAP_W, best)) <= 40
    assert sum(v * round(s) for v, s in zip(KNAP_V, best)) == OPTIMUM


def test_addcuts_with_a_stored_cut_adds_it_to_the_branch():
    p, x, y, z = small()
    (cut,) = p.storeCuts(0, [1], ["L"], [5.0], [0, 2], [0, 1], [1.0, 1.0])
    b = zv.branchobj(p)
    b.addBranches(1)
    b.addCuts(0, [cut])
    rowtype, rhs, start, colind, rowcoef = b.getRows(0)
    assert (rowtype, rhs, rowcoef) == (["L"], [5.0], [1.0, 1.0])
    b2 = zv.branchobj(p)
    b2.addBranches(1)
    _quiet(b2.addcuts, 0, [cut])
    assert b2.getRows(0)[:2] == (["L"], [5.0])


# ---- the deprecated methods ------------------------------------------------------------------

LEGACY = [
    ("addbounds", "addBounds", (0, ["U"], [0], [1.0])),
    ("addbranches", "addBranches", (1,)),
    ("addrows", "addRows", (0, ["L"], [1.0], [0], [0, 1], [1.0, 1.0])),
    ("addcuts", "addCuts", (0, [])),
    ("getbounds", "getBounds", (0, 2, [], [], [])),
    ("getrows", "getRows", (0, 2, 2, [], [], [], [], [])),
    ("getbranches", "getBranches", ()),
    ("getid", "getID", ()),
    ("setpreferredbranch", "setPreferredBranch", (0,)),
    ("setpriority", "setPriority", (100,)),
    ("getlasterror", None, ()),
]


@pytest.mark.parametrize("name, use, args", LEGACY, ids=[r[0] for r in LEGACY])
def test_methods_warn_as_deprecated_in_9_9(name, use, args):
    p, _, _, _ = small()
    b = zv.branchobj(p)
    b.addBranches(1)
    text = f"use branchobj.{use} instead." if use else "will be removed in a future release."
    with pytest.warns(zv.DeprecationWarning) as rec:
        getattr(b, name)(*args)
    assert str(rec[0].message) == f"Deprecated in Zelvo 9.9: {text}"
    # An error-raising filter stops the call before its arguments are looked at.
    with warnings.catch_warnings():
        warnings.simplefilter("error", zv.DeprecationWarning)
        with pytest.raises(zv.DeprecationWarning):
            getattr(b, name)("not an argument", "at all")
    # A released object has no problem to warn about.
    b.__exit__(None, None, None)
    with pytest.raises(zv.ModelError, match="not initialized"):
        _quiet(getattr(b, name), *args)


def test_methods_fill_and_read_branches():
    p, x, y, z = small()
    b = zv.branchobj(p)
    _quiet(b.addbranches, 2)
    assert _quiet(b.getbranches) == 2
    _quiet(b.addbounds, 0, ["L", "U", "U", "L", "U"], [x, y, z, 0, 1], [1, 2, 3, 4, 5])
    _quiet(b.addrows, ibranch=1, rtype=["L", "G"], rhs=[6.0, 1.0], beg=[0, 2],
           mcol=[x, y, z], val=[1.0, 1.0, 2.0])
    _quiet(b.setpreferredbranch, 1)
    _quiet(b.setpriority, 7)
    # A list is refilled in place, cut to what was asked; the count says how many there are.
    t, c, v = ["old"] * 9, [], []
    assert _quiet(b.getbounds, 0, 2, t, c, v) == 5
    assert (t, c, v) == (["L", "U"], [x, y], [1.0, 2.0])
    # maxbounds 0: nothing is read, the lists stay as they were.
    assert _quiet(b.getbounds, 0, 0, t, c, v) is None and t == ["L", "U"]
    rows = [[], None, [], [], []]
    assert _quiet(b.getrows, 1, 5, 10, *rows) is None
    assert rows == [["L", "G"], None, [0, 2], [x, y, z], [1.0, 1.0, 2.0]]
    assert _quiet(b.getid) < 0
    assert _quiet(b.getlasterror) == (0, "")


def test_indices_when_not_original():
    p, x, _, _ = small()
    b = zv.branchobj(p, isoriginal=False)
    _quiet(b.addbranches, 1)
    with pytest.raises(zv.InterfaceError, match="integer"):
        _quiet(b.addbounds, 0, ["U"], [x], [1.0])
    _quiet(b.addbounds, 0, ["U"], [2], [1.0])
    c = []
    _quiet(b.getbounds, 0, 1, [], c, [])
    assert c == [2]


def test_a_stored_object():
    p = knapsack()
    seen = []

    def optnode(view, data):
        if seen:
            return None
        b = zv.branchobj(view)
        b.addBranches(2)
        b.addBounds(0, ["U"], [9], [0])
        b.addBounds(1, ["L"], [9], [1])
        assert b.store() == 0
        seen.append((_quiet(b.getbranches), _quiet(b.getid),
                     _quiet(b.getrows, 0, 1, 1, [], [], [], [], [])))
        with pytest.raises(zv.ModelError, match="has been stored"):
            _quiet(b.addbranches, 1)

    p.addOptnodeCallback(optnode)
    p.optimize()
    assert seen == [(0, None, None)]


def test_an_object_takes_attributes_and_weak_references():
    p, _, _, _ = small()
    b = zv.branchobj(p)
    b.note = "root"
    assert b.note == "root" and b.__dict__ == {"note": "root"}
    ref = weakref.ref(b)
    assert ref() is b
    b.__exit__(None, None, None)
    assert b.note == "root"         # released, the caller's attributes stay
    del b
    assert ref() is None


# Counts of branches no search could use are refused before any memory is asked for, by the
# deprecated and the current method alike; the object keeps its branches. The library holds
# the limit on the total as well.
MAX_BRANCHES = 100000


@pytest.mark.parametrize("method", ["addbranches", "addBranches"])
@pytest.mark.parametrize("count", [2 ** 31 - 1, MAX_BRANCHES + 1])
def test_huge_branch_counts_are_refused(method, count):
    p, _, _, _ = small()
    b = zv.branchobj(p)
    b.addBranches(3)
    with pytest.raises(zv.InterfaceError, match=f"Cannot add {count} branches: a branching "
                                                f"object holds at most {MAX_BRANCHES}"):
        _quiet(getattr(b, method), count)
    assert b.getBranches() == 3
    _quiet(getattr(b, method), MAX_BRANCHES - 3)
    with pytest.raises(zv.SolverError, match=f"would exceed the {MAX_BRANCHES}"):
        _quiet(getattr(b, method), 1)
    assert b.getBranches() == MAX_BRANCHES


def _frees(p, first):
    """A list argument whose conversion frees p before it gives its items."""
    def items():
        p.__exit__(None, None, None)
        yield first
    return items()


# The problem freed while an argument converts releases the object: the call is refused, as
# for a released object or a freed problem, before a column is looked up on the freed problem.
@pytest.mark.parametrize("call", [
    lambda b, p, x: b.addbounds(0, _frees(p, "U"), [x], [1.0]),
    lambda b, p, x: b.addrows(0, _frees(p, "L"), [1.0], [0], [x], [1.0]),
    lambda b, p, x: b.addBounds(0, _frees(p, "U"), [x], [1.0]),
    lambda b, p, x: b.addRows(0, _frees(p, "L"), [1.0], [0], [x], [1.0]),
    lambda b, p, x: b.addbounds(0, ["U"], _frees(p, 0), [1.0]),
], ids=["addbounds", "addrows", "addBounds", "addRows", "addbounds-columns"])
def test_problem_freed_during_conversion(call):
    p, x, _, _ = small()
    b = zv.branchobj(p)
    b.addBranches(1)
    with pytest.raises(zv.ModelError, match="^(Branching object|Problem) is not initialized$"):
        _quiet(call, b, p, x)


METHOD_REFUSALS = [
    (lambda b, x: b.addrows(0, ["L"], [1.0], [0, 1], [x], [1.0]),
     "Mismatched lengths in arguments: expected 1, found 2"),
    (lambda b, x: b.addbounds(0, ["U", "L"], [x], [1.0, 2.0]),
     "Mismatched lengths in arguments: expected 2, found 1"),
    (lambda b, x: b.getbounds(0, 3, None, [], []), "Must provide arguments"),
    (lambda b, x: b.getbounds(0, -1, [], [], []), "Invalid array length -1"),
    (lambda b, x: b.addbranches(2 ** 31), "Index out of range: 2147483648"),
    (lambda b, x: b.setpriority(-2 ** 40), "Index out of range"),
    (lambda b, x: b.addcuts(0, [5]), "poolcut"),
]


@pytest.mark.parametrize("call, text", METHOD_REFUSALS)
def test_method_refusals(call, text):
    p, x, _, _ = small()
    b = zv.branchobj(p)
    b.addBranches(1)
    with pytest.raises(zv.InterfaceError, match=text):
        _quiet(call, b, x)
    assert b.getBranches() == 1 and b.getBounds(0) == ([], [], [])


def test_old_argument_names_warn_as_9_5():
    p, _, _, _ = small()
    b = zv.branchobj(p)
    b.addBranches(1)
    with pytest.warns(zv.DeprecationWarning) as rec:
        b.setpreferredbranch(ibranch=0)
    assert any("Deprecated in Zelvo 9.5" in str(w.message) for w in rec)
