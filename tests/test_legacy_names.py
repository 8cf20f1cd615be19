"""Deprecated quadratic, name, entity, indicator, directive and pivot queries of zelvo.problem:
each warns with its own text, reads back what was loaded (checked against the loaded values and
the camelCase getters), refills the caller's lists in place and refuses bad arguments with
the exact texts."""

import warnings

import pytest

import zelvo

REPLACED = {
    "getqobj": "getQObj", "getqrowcoeff": "getQRowCoeff", "getmqobj": "getMQObj",
    "getqrowqmatrix": "getQRowQMatrix", "getqrowqmatrixtriplets": "getQRowQMatrixTriplets",
    "getqrows": "getQRows", "getnamelist": "getNameList", "getmipentities": "getMIPEntities",
    "getindicators": "getIndicators", "getdirs": "getDirs", "getpivotorder": "getPivotOrder",
    "getpivots": "getPivots",
}
# Loaded below: the objective x + x*y + z^2 (objective form, each pair once) and the quadratic
# part x^2 + 0.5 y*z + 2 x*z of row q.
QOBJ = {(0, 1): 1.0, (2, 2): 2.0}
QROW = {(0, 0): 1.0, (1, 2): 0.5, (0, 2): 2.0}


@pytest.fixture(autouse=True)
def quiet():
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", zelvo.DeprecationWarning)
        yield


@pytest.fixture
def qp():
    p = zelvo.problem()
    p.setOutputEnabled(False)
    p.xs = [p.addVariable(name=n, ub=5) for n in "xyz"]
    x, y, z = p.xs
    p.cons = [p.addConstraint(x + y <= 4, name="c1"), p.addConstraint(x + y + z <= 30, name="q")]
    p.addQMatrix(p.cons[1], [x, y, x], [x, z, z], [1.0, 0.5, 2.0])
    p.setObjective(x + x * y + z * z)
    return p


def indices(p, objects):
    """Row or column indices of model objects (compared by identity, never with ==)."""
    where = {id(o): k for k, o in enumerate(p.xs)}
    where.update({id(c): k for k, c in enumerate(p.cons)})
    return [where[id(o)] for o in objects]


def pairs(start, cols, coef):
    """A compressed column-wise triangle as {(min, max): coefficient}."""
    return {(min(c, k), max(c, k)): coef[pos] for k in range(len(start) - 1)
            for pos, c in enumerate(cols) if start[k] <= pos < start[k + 1]}


@pytest.mark.parametrize("name", sorted(REPLACED))
def test_each_name_warns_its_text_first_and_fails_cleanly_as_an_error(qp, name):
    text = f"use problem.{REPLACED[name]} instead."
    assert text in getattr(qp, name).__doc__
    with warnings.catch_warnings():
        warnings.simplefilter("error", zelvo.DeprecationWarning)
        with pytest.raises(zelvo.DeprecationWarning) as err:
            getattr(qp, name)(no_such_argument=1)
    assert str(err.value) == f"Deprecated in Zelvo 9.8: {text}"
    assert qp.attributes.rows == 2 and qp.getQRows() == [1]


def test_quadratic_coefficients_read_back_as_loaded(qp):
    x, y, z = qp.xs
    for (i, j), v in QOBJ.items():
        assert qp.getqobj(qp.xs[j], i) == v
    assert qp.getqobj("x", "z") == 0.0
    for (i, j), v in QROW.items():
        assert qp.getqrowcoeff("q", j, qp.xs[i]) == v
    assert qp.getqrowcoeff(row=qp.cons[0], rowqcol1=x, rowqcol2=x) == 0.0


def test_quadratic_matrices_refill_the_lists_in_place(qp):
    start, colind, coef = [9] * 7, ["old"], []
    assert qp.getmqobj(start, colind, coef, 10, 0, 2) == len(QOBJ)
    assert pairs(start, indices(qp, colind), coef) == QOBJ
    assert (start, indices(qp, colind), coef) == qp.getMQObj()
    start, colind, coef = [], [], []
    assert qp.getqrowqmatrix(qp.cons[1], start, colind, coef, 10, "x", "z") == len(QROW)
    assert pairs(start, indices(qp, colind), coef) == QROW
    assert (start, indices(qp, colind), coef) == qp.getQRowQMatrix(qp.cons[1])
    # A capacity below the count: every offset, only that many entries, the full count.
    start, colind, coef = [], [], []
    assert qp.getqrowqmatrix("q", start, colind, coef, 1, 0, 2) == len(QROW)
    assert len(start) == 4 and len(colind) == len(coef) == 1
    assert qp.getmqobj(start, colind, coef, 0, 0, 2) == len(QOBJ)
    assert len(start) == 4 and colind == coef == []
    # A range without terms returns 0 and leaves the lists alone.
    start, colind = ["keep"], ["keep"]
    assert qp.getmqobj(start, colind, None, 10, 1, 1) == 0 and start == colind == ["keep"]
    # Old keyword names work with the 9.5 warning.
    with pytest.warns(zelvo.DeprecationWarning, match="old argument names"):
        assert qp.getmqobj(mstart=None, mclind=None, dobjval=None, size=0, first=0, last=2) == 2


def test_quadratic_triplets_and_rows(qp):
    col1, col2, coef = [], ["x"] * 5, None
    assert qp.getqrowqmatrixtriplets(qp.cons[1], col1, col2, coef) is None
    got = dict(zip(zip(indices(qp, col1), indices(qp, col2)), [0] * 3))
    assert set(got) == set(QROW) and len(col2) == 3
    coef = []
    qp.getqrowqmatrixtriplets("q", col1, col2, coef)
    assert (indices(qp, col1), indices(qp, col2), coef) == qp.getQRowQMatrixTriplets(1)
    assert qp.getqrowqmatrixtriplets(1) is None  # no outputs: nothing fetched
    untouched = ["keep"]
    assert qp.getqrowqmatrixtriplets("c1", untouched) is None and untouched == ["keep"]
    rows = [1, 2, 3]
    qp.getqrows(rows)
    assert len(rows) == 1 and rows[0] is qp.cons[1]
    plain = zelvo.problem()
    plain.addConstraint(plain.addVariable() <= 1)
    rows = ["stale"]
    plain.getqrows(rows)
    assert rows == []


def test_names_entities_and_sets_as_set():
    p = zelvo.problem()
    p.setOutputEnabled(False)
    xs = [p.addVariable(name=n, ub=4) for n in ("x", "yé", "z")]
    b = p.addVariable(name="b", vartype=zelvo.binary)
    cons = [p.addConstraint(xs[0] + xs[1] <= 3, name="c0"),
            p.addConstraint(xs[1] + xs[2] <= 3, name="c1"),
            p.addConstraint(xs[0] - xs[2] <= 2, name="c2")]
    assert p.getnamelist(1) == ["c0", "c1", "c2"]
    assert p.getnamelist(2, 1, 2) == ["yé", "z"]
    assert p.getnamelist(type=2, first=3) == ["b"]
    with pytest.warns(zelvo.DeprecationWarning, match="old argument names"):
        assert p.getnamelist(type=1, start=0, end=0) == ["c0"]
    # No entities and no sets: None, whatever the arguments.
    q = zelvo.problem()
    q.addVariable()
    assert q.getmipentities() is None
    p.addSOS([xs[0], xs[2]], [1.0, 2.0], type=1, name="s0")
    assert p.getnamelist(3) == ["s0"]
    lists = [[], ["old"] * 9, [], [], [], [], []]
    assert p.getmipentities(*lists) is None
    coltype, colind, limit, settype, start, setcols, refval = lists
    assert coltype == ["B"] and colind == [3] and len(limit) == 1
    assert settype == ["1"] and start == [0, 2] and refval == [1.0, 2.0]
    assert setcols[0] is xs[0] and setcols[1] is xs[2]
    expected = p.getMIPEntities()
    assert (coltype, colind, settype, start, refval) == (
        expected[0], expected[1], expected[3], expected[4], expected[6])
    # Indicators: only row 1 is one; outside it no column and complement 0.
    p.addIndicator(b == 1, cons[1])
    colind, comp = ["old"] * 5, []
    assert p.getindicators(colind, comp, 0, "c2") is None
    assert colind[0] is None and colind[1] is b and colind[2] is None and comp == [0, 1, 0]
    colind, comp = ["keep"], ["keep"]
    assert p.getindicators(colind, comp, 3, 2) is None and colind == comp == ["keep"]


def test_directives_as_loaded():
    p = zelvo.problem()
    p.setOutputEnabled(False)
    x, y = p.addVariable(vartype=zelvo.integer, ub=5), p.addVariable(vartype=zelvo.integer, ub=5)
    assert p.getdirs(None, None, None, None, None) is None
    p.loadDirs([x, y], priority=[1, 2], dir="UD", uppseudo=[0.5, 0.25], downpseudo=[1, 2])
    lists = [[], [7] * 4, [], [], []]
    assert p.getdirs(*lists) is None
    cols, prios, dirs, up, down = lists
    assert cols[0] is x and cols[1] is y
    assert (prios, dirs, up, down) == ([1, 2], ["U", "D"], [0.5, 0.25], [1.0, 2.0])
    with pytest.raises(zelvo.InterfaceError) as err:
        p.getdirs([], [], None, [], [])
    assert str(err.value) == "Must provide arguments (as lists) to getdirs"


def test_pivot_order_and_pivots_agree_with_the_basis():
    p = zelvo.problem()
    p.setOutputEnabled(False)
    x, y, z = p.addVariable(ub=4), p.addVariable(ub=3), p.addVariable(ub=3)
    cons = [p.addConstraint(x + y + z <= 5), p.addConstraint(x - y <= 2)]
    p.setObjective(x + 2 * y - z, sense=zelvo.maximize)  # z rests at 0, out of the basis
    p.lpOptimize()
    m = 2
    number = {id(c): i for i, c in enumerate(cons)}
    number.update({id(v): m + j for j, v in enumerate((x, y, z))})
    order = ["old"]
    p.getpivotorder(order)
    assert [number[id(o)] for o in order] == p.getPivotOrder()
    assert number[id(z)] not in p.getPivotOrder()
    enter = z
    outlist, xs = ["old"] * 9, []
    objval, count = p.getpivots(enter, outlist, xs, 5)
    expected_out, expected_x, expected_obj = p.getPivots(number[id(enter)])
    assert count == len(expected_out) and len(outlist) == min(count, 5)
    assert [number[id(o)] for o in outlist] == expected_out[:5]
    assert xs == pytest.approx(expected_x) and objval == pytest.approx(expected_obj)
    # A variable is taken as a column, numbered after the rows as the library's pivots are,
    # with no error left from the attempt as a row; a column name likewise.
    assert p.getpivots(z, None, None, 0) == p.getpivots(m + 2, None, None, 0)
    assert p.getpivots(z.name, None, None, 0)[1] == count


def model_for_refusals():
    p = zelvo.problem()
    x = p.addVariable(name="x")
    p.addConstraint(x <= 1, name="r")
    return p


@pytest.mark.parametrize("call, exc, text", [
    (lambda p: p.getmqobj([], [], [], -1, 0, 0), zelvo.InterfaceError,
     "Argument maxcoefs must not be negative"),
    (lambda p: p.getqrowqmatrix(0, [], [], [], -5, 0, 0), zelvo.InterfaceError,
     "Argument maxcoefs must not be negative"),
    (lambda p: p.getmqobj([], [], [], 5, 1, 0), zelvo.InterfaceError,
     "Empty range of columns requested"),
    (lambda p: p.getqrowqmatrix(0, [], [], [], 5, 1, 0), zelvo.InterfaceError,
     "Empty range of columns requested"),
    (lambda p: p.getqobj("x", "nosuch"), zelvo.InterfaceError, "Unknown column name nosuch"),
    (lambda p: p.getqrowcoeff("nosuch", 0, 0), zelvo.InterfaceError, "Unknown row name nosuch"),
    (lambda p: p.getqrows(None), zelvo.InterfaceError, "Must provide argument rowind"),
    (lambda p: p.getnamelist(0), zelvo.InterfaceError,
     "Argument type must be a value from the zelvo.Namespaces enum"),
    (lambda p: p.getnamelist(7), zelvo.InterfaceError,
     "Argument type must be a value from the zelvo.Namespaces enum"),
    (lambda p: p.getnamelist(2, 1, 0), zelvo.InterfaceError,
     "Arguments first and last must be such that 0 <= first <= last and both must be within "
     "the number of rows, columns, or sets"),
    (lambda p: p.getnamelist(1, 0, 1), zelvo.InterfaceError,
     "Arguments first and last must be such that 0 <= first <= last and both must be within "
     "the number of rows, columns, or sets"),
    (lambda p: p.getnamelist(3), zelvo.InterfaceError,
     "Arguments first and last must be such that 0 <= first <= last and both must be within "
     "the number of rows, columns, or sets"),
    (lambda p: p.getnamelist(3, 0, 0), zelvo.InterfaceError, "No names for type chosen"),
    (lambda p: p.getpivotorder(None), zelvo.InterfaceError, "Must provide argument pivotorder"),
    (lambda p: p.getpivots(0, [], None, -1), zelvo.InterfaceError,
     "Argument maxpivots must not be negative"),
    (lambda p: p.getqrowqmatrix(0, (), [], [], 5, 0, 0), zelvo.ModelError, None),
])
def test_refusals(call, exc, text):
    p = model_for_refusals()
    p.addQMatrix(0, ["x"], ["x"], [1.0])
    with pytest.raises(exc) as err:
        call(p)
    if text is not None:
        assert str(err.value) == text
    else:
        assert str(err.value) == "Unexpected argument to conv_arr2obj"
