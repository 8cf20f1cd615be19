"""Generated methods taking vectors: loading LP and MIP solutions."""
import numpy as np
import pytest

import zelvo


@pytest.fixture
def mip():
    """max x + 2y s.t. x + y <= 4.5, 0 <= x, y <= 10, y integer."""
    p = zelvo.problem()
    p.setOutputEnabled(False)
    p.x = p.addVariable(ub=10)
    p.y = p.addVariable(ub=10, vartype=zelvo.integer)
    p.row = p.addConstraint(p.x + p.y <= 4.5)
    p.setObjective(p.x + 2 * p.y, sense=zelvo.maximize)
    return p


@pytest.mark.parametrize("kwargs, x, slacks, duals, redcosts", [
    (dict(x=[1, 2]), [1.0, 2.0], [1.5], None, None),
    (dict(x=(1, 2), slack=[9.0]), [1.0, 2.0], [9.0], None, None),
    (dict(x=np.array([0.5, 1.0]), duals=[2.0]), [0.5, 1.0], [3.0], [2.0], [-1.0, 0.0]),
    (dict(x=iter([1, 1]), duals=[1], djs=[7, 8]), [1.0, 1.0], [2.5], [1.0], [7.0, 8.0]),
])
def test_loadLPSol_makes_the_vectors_the_current_solution(mip, kwargs, x, slacks, duals,
                                                          redcosts):
    assert mip.loadLPSol(**kwargs) == 0
    assert mip.getSolution() == x
    assert mip.getSlacks() == slacks
    assert mip.attributes.objval == pytest.approx(x[0] + 2 * x[1])
    if duals is None:
        with pytest.raises(zelvo.ModelError):
            mip.getDuals()
    else:
        assert mip.getDuals() == duals
        assert mip.getRedCosts() == redcosts


def test_loadMipSol_accepts_feasible_solutions_only(mip):
    assert mip.loadMipSol([0.5, 3.5]) == -1   # y fractional
    assert mip.loadMipSol([1, 4]) == -1       # row violated
    assert mip.loadMipSol([1]) == -1          # another length
    with pytest.raises(zelvo.ModelError):
        mip.getSolution()
    assert mip.loadMipSol(x=[0.5, 4]) == 0
    assert mip.getSolution() == [0.5, 4.0]
    assert mip.attributes.objval == pytest.approx(8.5)
    # The solve finds the same optimum.
    mip.optimize()
    assert mip.attributes.objval == pytest.approx(8.5)


@pytest.mark.parametrize("call, exc, text", [
    (lambda p: p.loadMipSol(None), zelvo.InterfaceError, "Argument 'x' must be iterable"),
    (lambda p: p.loadMipSol(), TypeError, None),
    (lambda p: p.loadMipSol([1, "a"]), zelvo.InterfaceError,
     "Error in element 1 of argument 'x': Value is not a number"),
    (lambda p: p.loadLPSol(djs=[2 ** 53 + 1, 0]), zelvo.InterfaceError,
     "Error in element 0 of argument 'djs': int too big to convert"),
    (lambda p: p.loadLPSol(slack=3), zelvo.InterfaceError, "Argument 'slack' must be iterable"),
    (lambda p: p.loadLPSol([1, 2, 3]), zelvo.SolverError,
     "ZLVOloadlpsol_witharraysizes: array x has 3 entries, 2 expected"),
    (lambda p: p.loadLPSol([1, 2], duals=[1, 2]), zelvo.SolverError,
     "ZLVOloadlpsol_witharraysizes: array duals has 2 entries, 1 expected"),
    (lambda p: p.loadLPSol(1, 2, 3, 4, 5), TypeError, None),
])
def test_refused_vectors_load_nothing(mip, call, exc, text):
    mip.loadLPSol([1, 1])
    with pytest.raises(exc) as info:
        call(mip)
    if text is not None:
        assert str(info.value) == text
    assert mip.getSolution() == [1.0, 1.0]
