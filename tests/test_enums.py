"""The enumeration module and the array class that the extension module loads
by name at run time."""

import enum
import importlib

import numpy as np
import pytest

from zelvo import enums
from zelvo.ndarray import ndarray as ZArray

ALL_CLASSES = [getattr(enums, name) for name in enums.__all__]

# Classes the extension module looks up by name: the enumerated controls and
# attributes it wraps, and the results of optimize, getGenCons,
# getControlInfo/getAttribInfo and getComputeAllowed.
LOOKED_UP_BY_CORE = """
    LPStatus MIPStatus SolStatus OptimizeType SolveStatus IISSolStatus
    Presolve Pricing DefaultAlg VariableSelection NodeSelectionCriteria
    BacktrackAlg OutputDetail AlwaysNeverAutomatic CholeskyAlgorithm BarOrder
    OnOff CutStrategy DualGradient BranchChoice DualStrategy FeasibilityPump
    PresolveCoefElim PresolveDomColumn HeuristicSearchSelect PreProbing
    PrimalUnshift RepairIndefiniteQuadratic PresolveDomRow BarPresolveOps
    MipRestart TunerMode TunerMethod TunerTarget TunerHistory LPFlags
    ComputeLog MultiObjOps IISOps BARHGOps SDPCutStrategy BarHGPrecision
    MIPStopStage GenConsType ParameterType AllowCompute
""".split()

BIT_SETS = {"LPFlags", "MultiObjOps", "IISOps", "BarPresolveOps", "BARHGOps"}


def test_every_class_the_core_names_exists():
    missing = [n for n in LOOKED_UP_BY_CORE if not hasattr(enums, n)]
    assert missing == []
    assert set(LOOKED_UP_BY_CORE) <= set(enums.__all__)


@pytest.mark.parametrize("cls", ALL_CLASSES, ids=lambda c: c.__name__)
def test_protocol(cls):
    members = list(cls)
    assert members, "a class must have members"
    for m in members:
        code = int(m)
        assert type(code) is int and code == m.value
        assert cls(code) is m
    # Codes the class lacks must raise ValueError so that the caller can fall
    # back to the plain int.
    for unknown in (1 << 20, -2):
        with pytest.raises(ValueError):
            cls(unknown)
    is_bits = cls.__name__ in BIT_SETS
    assert issubclass(cls, enum.IntFlag) == is_bits
    if is_bits:
        # Any combination of defined bits is a value of the control.
        mask = 0
        for m in members:
            assert m.value > 0 and m.value & (m.value - 1) == 0
            mask |= m.value
        assert int(cls(mask)) == mask
        assert int(cls(0)) == 0
        with pytest.raises(ValueError):
            cls(mask | (mask + 1))  # sets the lowest undefined bit
    else:
        assert issubclass(cls, enum.IntEnum)


@pytest.mark.parametrize(
    "cls, name, code",
    [
        (enums.SolveStatus, "UNSTARTED", 0),
        (enums.SolveStatus, "STOPPED", 1),
        (enums.SolveStatus, "COMPLETED", 3),
        (enums.SolStatus, "NOT_FOUND", 0),
        (enums.SolStatus, "OPTIMAL", 1),
        (enums.SolStatus, "UNBOUNDED", 4),
        (enums.LPStatus, "OPTIMAL", 1),
        (enums.LPStatus, "INFEAS", 2),
        (enums.LPStatus, "NONCONVEX", 8),
        (enums.MIPStatus, "NO_SOL_FOUND", 3),
        (enums.MIPStatus, "OPTIMAL", 6),
        (enums.MIPStatus, "UNBOUNDED", 7),
        (enums.NLPStatus, "UNFINISHED", 6),
        (enums.IISSolStatus, "UNSTARTED", -1),
        (enums.IISSolStatus, "INTERRUPTED", 3),
        (enums.OptimizeType, "NONE", -1),
        (enums.OptimizeType, "GLOBAL", 3),
        (enums.StopType, "CALLBACK_ERROR", 7),
        (enums.StopType, "USER", 9),
        (enums.BasisStatus, "AT_LOWER", 0),
        (enums.BasisStatus, "SUPERBASIC", 3),
        (enums.GenConsType, "MAX", 0),
        (enums.GenConsType, "ABS", 4),
        (enums.ParameterType, "NOTDEFINED", 0),
        (enums.ParameterType, "STRING", 4),
        (enums.AllowCompute, "DEFAULT", -1),
        (enums.AllowCompute, "YES", 1),
        (enums.AlwaysNeverAutomatic, "AUTOMATIC", -1),
        (enums.AlwaysNeverAutomatic, "ALWAYS", 1),
        (enums.OnOff, "ON", 1),
        (enums.Presolve, "OFF", 0),
        (enums.OutputDetail, "NO_OUTPUT", 0),
        (enums.OutputDetail, "VERBOSE", 2),
        (enums.IISOps, "IGNORE_BOUNDS", 1),
        (enums.IISOps, "IGNORE_INTEGRALITY", 2),
        (enums.MultiObjOps, "BLEND_ALL_LEVELS", 1),
    ],
)
def test_solver_codes(cls, name, code):
    assert cls[name] == code
    assert cls(code).name == name


def test_array_class_views_and_new_arrays():
    base = np.array([object(), "x", 3], dtype=object)
    view = base.view(ZArray)
    assert type(view) is ZArray and isinstance(view, np.ndarray)
    assert view.dtype == object and view.shape == (3,)
    assert np.shares_memory(view, base)
    assert all(a is b for a, b in zip(view, base))
    # Zero-dimensional results (a dot product of two vectors) keep their item.
    item = object()
    scalar = np.empty((), dtype=object)
    scalar[()] = item
    assert scalar.view(ZArray)[()] is item

    fresh = ZArray((2, 3), dtype=object)
    assert type(fresh) is ZArray and fresh.shape == (2, 3)
    assert all(e is None for e in fresh.flat)
    # Derived arrays stay of the package's class.
    assert type(fresh[0]) is ZArray
    assert type(fresh.T) is ZArray


def test_package_exports_array_class():
    # The extension module reads the attribute "ndarray" of the package
    # itself and needs the class there, not the submodule.
    zelvo = importlib.import_module("zelvo")
    if getattr(zelvo, "__file__", None) is None:
        pytest.skip("package __init__ not present")
    assert zelvo.ndarray is ZArray
    assert importlib.import_module("zelvo.enums") is enums
