"""Whole problems loaded from arrays: optima, the rebuilt object lists, refusals."""

import pytest

import zelvo

# max x + y  s.t.  x + 2y <= 4,  3x + y <= 6,  0 <= x, y <= 10: optimum (1.6, 1.2), 2.8.
LP = dict(probname="lp", rowtype=["L", "L"], rhs=[4.0, 6.0], objcoef=[1.0, 1.0],
          start=[0, 2, 4], rowind=[0, 1, 0, 1], rowcoef=[1.0, 3.0, 2.0, 1.0], lb=[0.0, 0.0],
          ub=[10.0, 10.0])


def new_problem():
    p = zelvo.problem()
    p.setOutputEnabled(False)
    return p


def solve(p, sense):
    p.chgObjSense(sense)
    p.optimize()
    return p.attributes.objval


def operator_optimum(build):
    """The optimum of the same model built with the modelling operators."""
    p = new_problem()
    sense = build(p)
    p.optimize()
    assert p.attributes.solstatus == 1
    return p.attributes.objval, sense


def build_lp(p):
    x, y = p.addVariable(ub=10), p.addVariable(ub=10)
    p.addConstraint(x + 2 * y <= 4, 3 * x + y <= 6)
    p.setObjective(x + y, sense=zelvo.maximize)
    return -1


def build_mip(p):
    x, y = p.addVariable(ub=10, vartype=zelvo.integer), p.addVariable(ub=10)
    p.addConstraint(x + 2 * y <= 4, 3 * x + y <= 6)
    p.setObjective(x + y, sense=zelvo.maximize)
    return -1


def build_qp(p):
    x, y = p.addVariable(ub=10), p.addVariable(ub=10)
    p.addConstraint(x + 2 * y <= 4, 3 * x + y <= 6)
    # minimise x^2 + y^2 - 3x - 2y (objective form: 1/2 x'Qx with Q = 2I)
    p.setObjective(x * x + y * y - 3 * x - 2 * y, sense=zelvo.minimize)
    return 1


QP_TERMS = dict(objqcol1=[0, 1], objqcol2=[0, 1], objqcoef=[2.0, 2.0])
MIP_PART = dict(coltype=["I"], entind=[0], limit=[0.0])


@pytest.mark.parametrize("method, extra, build", [
    ("loadLP", {}, build_lp),
    ("loadMIP", MIP_PART, build_mip),
    ("loadQP", QP_TERMS, build_qp),
    ("loadQCQP", QP_TERMS, build_qp),
], ids=["lp", "mip", "qp", "qcqp-without-quadratic-rows"])
def test_loaded_model_has_the_optimum_of_the_operator_built_one(method, extra, build):
    expected, sense = operator_optimum(build)
    p = new_problem()
    old = p.addVariable()
    args = dict(LP, **extra)
    if method in ("loadQP", "loadQCQP"):
        args["objcoef"] = [-3.0, -2.0]
    getattr(p, method)(**args)
    assert old.index == -1  # the earlier object counts as deleted
    assert [v.index for v in p.getVariable()] == [0, 1]
    assert [c.index for c in p.getConstraint()] == [0, 1]
    assert p.getProbName() == "lp"
    assert solve(p, sense) == pytest.approx(expected, abs=1e-6)


def test_empty_load_leaves_no_objects_and_an_empty_name():
    p = new_problem()
    p.addVariable()
    p.loadLP()
    assert (p.getVariable(), p.getConstraint(), p.getSOS()) == ([], [], [])
    assert p.getProbName() == ""
    assert (p.attributes.rows, p.attributes.cols) == (0, 0)


def test_counts_come_from_whichever_member_of_a_group_is_given():
    p = new_problem()
    p.loadLP(rhs=[1.0, 2.0], ub=[3.0, 3.0, 3.0])
    assert (p.attributes.rows, p.attributes.cols) == (2, 3)
    assert len(p.getConstraint()) == 2 and len(p.getVariable()) == 3


def test_collen_form_and_column_objects_as_row_indices():
    p = new_problem()
    p.loadLP(rowtype="LL", rhs=[4.0, 6.0], objcoef=[1.0, 1.0], start=[0, 2], collen=[2, 2],
             rowind=[0, 1, 0, 1], rowcoef=[1.0, 3.0, 2.0, 1.0], lb=[0, 0], ub=[10, 10])
    rows = p.getConstraint()
    # Rows given as the constraint objects of the problem as it stands before the load.
    p.loadLP(rowtype="LL", rhs=[4.0, 6.0], objcoef=[1.0, 1.0], start=[0, 2, 4],
             rowind=[rows[0], rows[1], 0, 1], rowcoef=[1.0, 3.0, 2.0, 1.0], lb=[0, 0],
             ub=[10, 10])
    assert solve(p, -1) == pytest.approx(2.8)


def test_mip_with_sets_makes_set_objects_and_honours_them():
    p = new_problem()
    # max x + 2y + 3z, x + y + z <= 2, SOS1 over (x, y, z): one of them non-zero.
    p.loadMIP(rowtype="L", rhs=[2.0], objcoef=[1.0, 2.0, 3.0], start=[0, 1, 2, 3],
              rowind=[0, 0, 0], rowcoef=[1.0, 1.0, 1.0], lb=[0, 0, 0], ub=[1.5, 1.5, 1.5],
              settype="1", setstart=[0, 3], setind=[0, 1, 2], refval=[1.0, 2.0, 3.0])
    assert [s.index for s in p.getSOS()] == [0]
    assert solve(p, -1) == pytest.approx(4.5)


def test_quadratic_rows_are_solved_as_a_nonlinear_problem():
    p = new_problem()
    p.loadQCQP(**dict(LP, qrowind=[0], nrowqcoefs=[1], rowqcol1=[0], rowqcol2=[0],
                      rowqcoef=[1.0]))
    # max x + y s.t. x + x^2 + 2y <= 4, 3x + y <= 6: x = 1/2, y = 13/8.
    assert solve(p, -1) == pytest.approx(2.125, rel=1e-6)
    assert p.getSolution() == pytest.approx([0.5, 1.625], abs=1e-5)


@pytest.mark.parametrize("method, extra", [
    ("loadMIQP", dict(QP_TERMS, **MIP_PART)),
    ("loadMIQCQP", dict(QP_TERMS, qrowind=[0], nrowqcoefs=[1], rowqcol1=[0], rowqcol2=[0],
                        rowqcoef=[1.0], **MIP_PART)),
])
def test_quadratic_rows_and_miqp_are_stored_and_solved(method, extra):
    p = new_problem()
    getattr(p, method)(**dict(LP, **extra))
    assert len(p.getVariable()) == 2
    # What was loaded reads back.
    assert p.getCols() == ([0, 2, 4], [0, 1, 0, 1], [1.0, 3.0, 2.0, 1.0])
    assert p.getMIPEntities()[:3] == ((["I"], [0], [0.0]) if "coltype" in extra else
                                      ([], [], []))
    assert p.getQRowQMatrixTriplets(-1) == (([0, 1], [0, 1], [2.0, 2.0]) if "objqcoef" in extra
                                            else ([], [], []))
    assert p.getQRows() == ([0] if "qrowind" in extra else [])
    if "qrowind" in extra:
        assert p.getQRowQMatrixTriplets(0) == ([0], [0], [1.0])
    # min x + y + x^2 + y^2 with x integer: the origin (the quadratic row x + x^2 + 2y <= 4
    # is slack there). With -2.8x - y instead: x = 1 (-1.8 against -1.6 at x = 2, which the
    # quadratic row forbids anyway), y = 1/2.
    assert solve(p, 1) == pytest.approx(0.0, abs=1e-7)
    p.chgObj([0, 1], [-2.8, -1.0])
    assert solve(p, 1) == pytest.approx(-2.05, rel=1e-6)
    assert p.getSolution() == pytest.approx([1.0, 0.5], abs=1e-5)
    assert p.attributes.mipstatus == zelvo.enums.MIPStatus.OPTIMAL


def test_failed_load_leaves_the_old_objects_working():
    p = new_problem()
    p.loadLP(**LP)
    x = p.getVariable(0)
    with pytest.raises(zelvo.SolverError, match="ZLVOloadlp64_witharraysizes"):
        p.loadLP(rowtype="L", rhs=[1.0], objcoef=[1.0], start=[0, 1], rowind=[5],
                 rowcoef=[1.0], lb=[0], ub=[1])
    assert x.index == 0 and p.getProbName() == "lp"
    assert solve(p, -1) == pytest.approx(2.8)


GROUP_ROWS = "Arguments 'rowtype', 'rhs' and 'rng' must have the same length"
GROUP_COLS = "Arguments 'objcoef', 'lb' and 'ub' must have the same length"


@pytest.mark.parametrize("method, kwargs, error, text", [
    ("loadLP", dict(rowtype="LL", rhs=[1.0]), zelvo.InterfaceError, GROUP_ROWS),
    ("loadLP", dict(lb=[0, 0], ub=[1]), zelvo.InterfaceError, GROUP_COLS),
    # Rows are checked before columns.
    ("loadLP", dict(rhs=[1.0], rng=[], lb=[0], ub=[]), zelvo.InterfaceError, GROUP_ROWS),
    # Conversions come before every length check.
    ("loadLP", dict(rowtype="LL", rhs=[1.0], ub=[1.0, "a"]), zelvo.InterfaceError,
     "Error in element 1 of argument 'ub': "),
    ("loadLP", dict(probname=5), zelvo.InterfaceError,
     "Error in argument 'probname': Value is not a string"),
    ("loadLP", dict(rhs=3), zelvo.InterfaceError, "Argument 'rhs' must be iterable"),
    ("loadQP", dict(objqcol1=[0], objqcol2=[0, 1], objqcoef=[1.0]), zelvo.InterfaceError,
     "Arguments 'objqcol1', 'objqcol2' and 'objqcoef' must have the same length"),
    ("loadQCQP", dict(qrowind=[0], nrowqcoefs=[]), zelvo.InterfaceError,
     "Arguments 'qrowind' and 'nrowqcoefs' must have the same length"),
    ("loadMIP", dict(coltype="I", entind=[0, 1]), zelvo.InterfaceError,
     "Arguments 'coltype', 'entind' and 'limit' must have the same length"),
    ("loadMIQP", dict(objqcol1=[0], objqcol2=[], objqcoef=[1.0]), zelvo.InterfaceError,
     "Arguments 'objqcol1', 'objqcol2' and 'objqcoef' must have the same length"),
    ("loadMIQP", dict(settype=5), zelvo.InterfaceError, "Argument 'settype' must be iterable"),
    ("loadMIQCQP", dict(entind=[0], limit=[]), zelvo.InterfaceError,
     "Arguments 'coltype', 'entind' and 'limit' must have the same length"),
    ("loadLP", dict(nosuch=1), TypeError, "nosuch"),
])
def test_loader_argument_errors(method, kwargs, error, text):
    p = new_problem()
    p.loadLP(**LP)
    with pytest.raises(error) as info:
        getattr(p, method)(**kwargs)
    assert text in str(info.value)
    # Nothing was loaded.
    assert p.getProbName() == "lp" and len(p.getVariable()) == 2


def test_set_count_is_the_length_of_settype_and_the_solver_judges_the_rest():
    p = new_problem()
    with pytest.raises(zelvo.SolverError, match="setstart"):
        p.loadMIP(ub=[1.0, 1.0], settype="11", setstart=[0], setind=[0], refval=[1.0])


def test_numpy_arrays_load_like_lists():
    np = pytest.importorskip("numpy")
    a = dict(probname="lp", rowtype=np.array(["L", "L"]), rhs=np.array([4.0, 6.0]),
             objcoef=np.array([1.0, 1.0], dtype=np.float32),
             start=np.array([0, 2, 4], dtype=np.int64),
             rowind=np.array([9, 0, 9, 1, 9, 0, 9, 1], dtype=np.int32)[1::2],  # strided
             rowcoef=np.array([1, 3, 2, 1], dtype=np.int16), lb=np.zeros(2), ub=np.full(2, 10))
    p = new_problem()
    p.loadLP(**a)
    assert solve(p, -1) == pytest.approx(2.8)


@pytest.mark.parametrize("dtype, values", [
    ("int64", [3, 2 ** 40]),  # beyond a 32-bit int
    ("int32", [1, 2]),
    ("float64", [1.0, 0.5]),  # not integers
    ("bool", [True, False]),
    ("uint8", [1, 200]),
    ("float16", [1.0, 2.0]),
    ("int64", [[1, 2]]),  # two-dimensional
])
def test_numpy_arrays_are_judged_like_their_elements_one_by_one(dtype, values):
    np = pytest.importorskip("numpy")
    array = np.array(values, dtype=dtype)
    outcomes = []
    for arg in (array, list(array)):  # the buffer, then the elements as NumPy scalars
        p = new_problem()
        try:
            p.loadLP(start=arg, collen=arg, ub=[1.0] * len(arg))
            outcomes.append(("ok", p.attributes.cols))
        except (zelvo.InterfaceError, zelvo.SolverError) as e:
            outcomes.append((type(e).__name__, str(e)))
    assert outcomes[0] == outcomes[1]


def test_over_long_problem_names_are_refused_and_nothing_is_loaded():
    p = new_problem()
    p.loadLP(**LP)
    with pytest.raises(zelvo.SolverError, match="longer than 1024 bytes"):
        p.loadLP(probname="n" * 1025)
    assert p.getProbName() == "lp" and len(p.getVariable()) == 2
    p.loadLP(probname="n" * 1024)
    assert p.getProbName() == "n" * 1024
