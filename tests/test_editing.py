"""Editing rows, columns, sets and objectives in place: numbering of the objects, optima of the
edited models, refusals."""

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import zelvo


def lp():
    """max x + y  s.t.  r0: x + 2y <= 4,  r1: 3x + y <= 6,  0 <= x, y <= 10 (optimum 2.8)."""
    p = zelvo.problem()
    p.setOutputEnabled(False)
    x, y = p.addVariable(ub=10, name="x"), p.addVariable(ub=10, name="y")
    r0, r1 = p.addConstraint(x + 2 * y <= 4, 3 * x + y <= 6)
    p.setObjective(x + y, sense=zelvo.maximize)
    return p, x, y, r0, r1


def optimum(p):
    p.optimize()
    assert p.attributes.solstatus == 1
    return p.attributes.objval


def indices(objs):
    return [o.index for o in objs]


def test_added_rows_get_objects_numbered_after_the_existing_ones():
    p, x, y, r0, r1 = lp()
    p.addRows(["G", "L"], [0.0, 1.0], start=[0, 1], colind=[x, y], rowcoef=[1.0, 1.0])
    new = p.getConstraint()[2:]
    assert indices(new) == [2, 3]
    assert optimum(p) == pytest.approx(8 / 3)  # y <= 1 binds, then r1: x = 5/3
    p.delRows([2])
    assert new[0].index == -1 and new[1].index == 2
    assert indices(p.getConstraint()) == [0, 1, 2]


def test_delete_marks_and_renumbers_and_ignores_repeated_indices():
    p = zelvo.problem()
    p.setOutputEnabled(False)
    v = [p.addVariable() for _ in range(4)]
    p.delCols([2, 0, 2])
    assert [o.index for o in v] == [-1, 0, -1, 1]
    assert p.getVariable() == [v[1], v[3]]
    assert p.attributes.cols == 2


def test_added_columns_enter_the_rows_and_the_optimum():
    p, x, y, r0, r1 = lp()
    # z with objective 3, in r0 with coefficient 1 and r1 with 1, bounds 0..1
    p.addCols([3.0], [0, 2], [r0, r1], [1.0, 1.0], [0.0], [1.0])
    z = p.getVariable(2)
    assert z.index == 2
    # z = 1 leaves x + 2y <= 3, 3x + y <= 5: x = 1.4, y = 0.8
    assert optimum(p) == pytest.approx(3.0 + 2.2)
    p.addCols()
    assert p.attributes.cols == 3


def test_failed_add_leaves_the_lists_as_long_as_before():
    p, x, y, r0, r1 = lp()
    with pytest.raises(zelvo.SolverError):
        p.addSets(["1"], [0], [x, y], [1.0, 1.0])  # reference values must differ
    assert p.getSOS() == []
    with pytest.raises(zelvo.SolverError):
        p.addRows(["X"], [1.0])
    assert len(p.getConstraint()) == 2
    p.addSets(["1"], [0], [x, y], [1.0, 2.0])
    s = p.getSOS(0)
    assert s.index == 0
    assert optimum(p) == pytest.approx(2.0)  # only one of x, y non-zero: x = 2
    p.delSets([s])
    assert s.index == -1 and optimum(p) == pytest.approx(2.8)


@pytest.mark.parametrize("change, expected", [
    (lambda p, x, y, r0, r1: p.chgRHS([r0], [2.0]), 2.0),
    (lambda p, x, y, r0, r1: p.chgBounds([x], ["U"], [1.0]), 2.5),
    (lambda p, x, y, r0, r1: p.chgObj([x, y], [2.0, 1.0]), 2 * 1.6 + 1.2),
    (lambda p, x, y, r0, r1: p.chgObj([-1], [-5.0]), 2.8 + 5.0),
    (lambda p, x, y, r0, r1: p.chgMCoef([r0], [y], [1.0]), 4.0),
    (lambda p, x, y, r0, r1: p.chgRowType([r0], "N"), 6.0),
    (lambda p, x, y, r0, r1: p.chgColType([x], "I"), 2.5),
    (lambda p, x, y, r0, r1: p.chgRHSRange([r0], [1.0]), 2.8),
    # max x + y - x^2 with r0 binding: 2 + x/2 - x^2, x = 1/4
    (lambda p, x, y, r0, r1: p.chgMQObj([x], [x], [-2.0]), 2.0625),
], ids=["rhs", "bounds", "obj", "obj-constant", "mcoef", "rowtype", "coltype", "range",
        "mqobj"])
def test_re_solves_give_the_edited_models_optimum(change, expected):
    p, x, y, r0, r1 = lp()
    assert optimum(p) == pytest.approx(2.8)
    change(p, x, y, r0, r1)
    assert optimum(p) == pytest.approx(expected, abs=1e-6)


def test_semi_continuous_limit_and_quadratic_rows():
    p, x, y, r0, r1 = lp()
    p.chgColType([y], "S")
    p.chgGlbLimit([y], [1.5])  # y = 0 or 1.5 <= y <= 10
    # y = 1.5 forces x <= 1, objective 2.5; y = 0 gives x = 2, objective 2.
    assert optimum(p) == pytest.approx(2.5)
    # A quadratic row makes it a nonlinear problem: r0 becomes x + 2y + x^2 + xy/2 <= 4,
    # where y = 1.5 leaves x = 0.45 (1.95) and y = 0 leaves x = 1.56, so y = 2 is best.
    p.addQMatrix(r0, [x, y], [x, x], [1.0, 0.5])
    assert p.getQRows() == [0]
    assert p.getQRowQMatrixTriplets(r0) == ([0, 0], [0, 1], [1.0, 0.5])
    assert optimum(p) == pytest.approx(2.0, rel=1e-6)
    assert p.getSolution() == pytest.approx([0.0, 2.0], abs=1e-6)


def test_row_flags_and_scaling_are_accepted_and_checked():
    p, x, y, r0, r1 = lp()
    p.loadModelCuts([r0, r1])
    p.loadDelayedRows([r1])
    assert p.getRowFlags() == [1, 3]
    p.clearRowFlags([1, 2])  # one flag word per row of first..last
    assert p.getRowFlags() == [0, 1]
    p.clearRowFlags([1], first=r1)
    assert p.getRowFlags() == [0, 0]
    p.scale([], [])
    assert p.getScale() == ([0, 0], [0, 0])
    p.scale([0, 1], [1, 0])
    assert p.getScale() == ([0, 1], [1, 0])
    with pytest.raises(zelvo.SolverError, match="flag words"):
        p.clearRowFlags([1])
    with pytest.raises(zelvo.SolverError):
        p.scale([0], [])
    assert optimum(p) == pytest.approx(2.8)


def test_added_objectives_are_solved_by_priority():
    p, x, y, r0, r1 = lp()
    # First maximise y (priority 2), then x + y within it.
    p.addObj([y], [1.0], priority=2)
    assert p.attributes.objectives == 2
    p.optimize()
    assert p.getSolution([x, y]) == pytest.approx([0.0, 2.0], abs=1e-6)
    p.chgObjN(1, [x], [1.0])  # objective 1 becomes x + y
    p.optimize()
    assert p.getSolution(y) + p.getSolution(x) == pytest.approx(2.8, abs=1e-6)
    with pytest.raises(zelvo.SolverError, match="out of range"):
        p.chgObjN(5, [x], [1.0])
    p.chgObjN(2, [x], [1.0])  # the next objective is created
    assert p.attributes.objectives == 3


def test_indicator_rows_switch_with_their_binary():
    p, x, y, r0, r1 = lp()
    b = p.addVariable(vartype=zelvo.binary)
    (r2,) = p.addConstraint([x <= 0.5])
    p.setObjective(x + y - 0.1 * b, sense=zelvo.maximize)
    p.setIndicators([r2], [b], [1])  # x <= 0.5 only when b = 1
    assert optimum(p) == pytest.approx(2.8)
    p.chgObj([b], [1.0])  # now b = 1 pays: x <= 0.5, y <= 1.75
    assert optimum(p) == pytest.approx(0.5 + 1.75 + 1.0)


GROUPS = [
    ("addRows", (["L"], [1.0, 2.0]), {},
     "Arguments 'rowtype', 'rhs' and 'rng' must have the same length"),
    ("addRows", (["E"], [1.0]), dict(start=[0], colind=[0, 1], rowcoef=[1.0]),
     "Arguments 'colind' and 'rowcoef' must have the same length"),
    ("addCols", (), dict(lb=[0, 0], ub=[1]),
     "Arguments 'objcoef', 'lb' and 'ub' must have the same length"),
    ("addCols", (), dict(rowind=[0], rowcoef=[]),
     "Arguments 'rowind' and 'rowcoef' must have the same length"),
    ("addSets", ("1", [0], [0], [1.0, 2.0]), {},
     "Arguments 'colind' and 'refval' must have the same length"),
    ("chgColType", ([0, 1], "B"), {}, "Arguments 'colind' and 'coltype' must have the same length"),
    ("chgGlbLimit", ([0], []), {}, "Arguments 'colind' and 'limit' must have the same length"),
    ("chgBounds", ([0], "UL", [1.0]), {},
     "Arguments 'colind', 'bndtype' and 'bndval' must have the same length"),
    ("chgRHS", ([0], []), {}, "Arguments 'rowind' and 'rhs' must have the same length"),
    ("chgRHSRange", ([0], []), {}, "Arguments 'rowind' and 'rng' must have the same length"),
    ("chgRowType", ([0], "LL"), {}, "Arguments 'rowind' and 'rowtype' must have the same length"),
    ("chgMCoef", ([0], [0, 1], [1.0]), {},
     "Arguments 'rowind', 'colind' and 'rowcoef' must have the same length"),
    ("addQMatrix", (0, [0], [0, 1], [1.0]), {},
     "Arguments 'rowqcol1', 'rowqcol2' and 'rowqcoef' must have the same length"),
    ("chgObj", ([0], [1.0, 2.0]), {}, "Arguments 'colind' and 'objcoef' must have the same length"),
    ("chgMQObj", ([0], [0, 1], [1.0]), {},
     "Arguments 'objqcol1', 'objqcol2' and 'objqcoef' must have the same length"),
    ("addObj", ([0], []), {}, "Arguments 'colind' and 'objcoef' must have the same length"),
    ("chgObjN", (1, [0], []), {}, "Arguments 'colind' and 'objcoef' must have the same length"),
    ("addObj", ([0], [1.0]), dict(weight=2**60),
     "Error in argument 'weight': int too big to convert"),
    ("addObj", ([0], [1.0]), dict(priority="a"), "Error in argument 'priority': "),
    ("chgObjN", ("a", [0], [1.0]), {}, "Error in argument 'objidx': "),
    ("addQMatrix", ("nosuchrow", [0], [0], [1.0]), {}, "Error in argument 'row': "),
    ("clearRowFlags", ([1],), dict(first=2.5), "Error in argument 'first': "),
    ("scale", (None, None), {}, "Argument 'rowscale' must be iterable"),
    ("delRows", (["nosuchrow"],), {}, "Error in element 0 of argument 'rowind': "),
    ("delCols", (None,), {}, "Argument 'colind' must be iterable"),
    ("delSets", ([1.5],), {}, "Error in element 0 of argument 'setind': "),
    ("chgBounds", ([0, "x", object()], "UUU", [1.0, 1.0, 1.0]), {},
     "Error in element 2 of argument 'colind': "),
]


@pytest.mark.parametrize("method, args, kwargs, text", GROUPS,
                         ids=[f"{g[0]}-{i}" for i, g in enumerate(GROUPS)])
def test_editing_argument_errors_leave_the_problem_unchanged(method, args, kwargs, text):
    p, x, y, r0, r1 = lp()
    with pytest.raises(zelvo.InterfaceError) as info:
        getattr(p, method)(*args, **kwargs)
    assert text in str(info.value)
    assert len(p.getVariable()) == 2 and len(p.getConstraint()) == 2
    assert optimum(p) == pytest.approx(2.8)


def test_names_and_objects_are_accepted_as_indices():
    p, x, y, r0, r1 = lp()
    p.chgBounds(["x", y], "UU", [1.0, 1.0])
    assert optimum(p) == pytest.approx(2.0)
    p.chgBounds([0, 1], "BU", [0.0, 10.0])
    assert optimum(p) == pytest.approx(2.0)


def test_a_refused_delete_changes_neither_the_solver_nor_the_lists():
    p, x, y, r0, r1 = lp()
    with pytest.raises(zelvo.SolverError, match="out of range"):
        p.delRows([r1, 7])
    with pytest.raises(zelvo.SolverError, match="out of range"):
        p.delCols([5])
    assert (r0.index, r1.index, x.index, y.index) == (0, 1, 0, 1)
    assert (p.attributes.rows, p.attributes.cols) == (2, 2)
    assert optimum(p) == pytest.approx(2.8)


def test_range_rows_are_added_with_their_width():
    p, x, y, r0, r1 = lp()
    # 2 <= x <= 3 as a range row: rhs is the upper end, rng the width.
    p.addRows("R", [3.0], [1.0], [0], [x], [1.0])
    p.chgObj([x, y], [-1.0, 0.0])
    assert optimum(p) == pytest.approx(-2.0)  # maximise -x: x at the lower end
    p.chgRHSRange([p.getConstraint(2)], [1.5])  # now 1.5 <= x <= 3
    assert optimum(p) == pytest.approx(-1.5)


# A step of the array methods: add n rows, columns or sets, or delete positions (taken modulo
# the count, repeats included), failing on purpose now and then with an index out of range.
array_steps = st.lists(st.tuples(st.sampled_from(["add", "del", "bad"]), st.sampled_from([0, 1, 2]),
                                 st.lists(st.integers(0, 40), min_size=1, max_size=5)),
                       max_size=12)


@settings(max_examples=50, deadline=None)
@given(steps=array_steps)
def test_object_lists_mirror_the_solver_through_array_adds_and_deletes(steps):
    p = zelvo.problem()
    p.setOutputEnabled(False)
    p.addCols([0.0], [0], [], [], [0.0], [1.0])  # column 0 stays: sets need a member
    lists = [p.getVariable, p.getConstraint, p.getSOS]
    counts = [lambda: p.attributes.cols, lambda: p.attributes.rows, lambda: p.attributes.sets]
    for op, kind, picks in steps:
        n = len(picks)
        if op == "add":
            if kind == 0:
                p.addCols([1.0] * n, [0] * n, [], [], [0.0] * n, [1.0] * n)
            elif kind == 1:
                p.addRows("L" * n, [1.0] * n, start=[0] * n, colind=[0], rowcoef=[1.0])
            else:
                p.addSets("1" * n, list(range(n)), [0] * n, [float(k) for k in range(n)])
        elif op == "bad":
            before = list(lists[kind]())
            with pytest.raises(zelvo.SolverError):
                [p.addCols, p.addRows, p.addSets][kind](*(
                    ([0.0], [0], [99], [1.0], [0.0], [1.0]), (["L"], [1.0], None, [0], [99], [1.0]),
                    (["1"], [0], [99], [1.0]))[kind])
            assert lists[kind]() == before
        else:
            alive = list(lists[kind]())
            first = 1 if kind == 0 else 0
            if len(alive) <= first:
                continue
            chosen = [first + k % (len(alive) - first) for k in picks]
            [p.delCols, p.delRows, p.delSets][kind](chosen)
            for k in set(chosen):
                assert alive[k].index == -1
        for k in range(3):
            objs = lists[k]()
            assert [o.index for o in objs] == list(range(len(objs))) and len(objs) == counts[k]()
    p.optimize()
