"""Enumerations of the values that zelvo's solver reports and accepts.

Every member is an ``int`` whose value is the integer code that the solver
library (libzlvo) uses, so a member can be passed wherever the solver expects
that code, and ``int(member)`` gives the code back.  Calling a class with a
code gives its member; a code the class does not define raises ValueError
(the extension module then hands the plain int to the caller instead).

Where the codes come from:

- Result statuses, as the solver documents them for its attributes and its
  ``optimize`` result: ``SolveStatus`` (attribute solvestatus),
  ``SolStatus`` (solstatus), ``LPStatus`` (lpstatus), ``MIPStatus``
  (mipstatus), ``NLPStatus`` (nlpstatus), ``IISSolStatus`` (iissolstatus),
  ``OptimizeType`` (optimizetypeused) and ``StopType`` (stopreason, and the
  reasons accepted by ``problem.interrupt``).
- Type codes of the solver's model data: ``BasisStatus`` (row and column
  statuses of a basis), ``GenConsType`` (general-constraint types) and
  ``ParameterType`` (value types of controls and attributes, as returned by
  ``getControlInfo`` and ``getAttribInfo``).
- ``AllowCompute``: the global compute switch (-1, 0 or 1).
- The classes of the enumerated integer controls (``Presolve``,
  ``DefaultAlg``, ``CutStrategy`` ...): the value sets the solver defines
  for them.  Controls that take a choice use -1 for "let the solver decide"
  (where that makes sense) and 0, 1, ... for the alternatives; controls that
  take a combination of options are bit sets (``LPFlags``, ``MultiObjOps``,
  ``IISOps``, ``BarPresolveOps``, ``BARHGOps``), whose members combine with
  ``|``.  The solver range-checks control values against these classes: the
  build derives the library's domain of each enumerated control from its
  class here (tools/gen_params.py, with the table libzlvo/params/params.tsv).
"""

import enum
from enum import IntEnum, unique

__all__ = [
    # statuses
    "SolveStatus", "SolStatus", "LPStatus", "MIPStatus", "NLPStatus",
    "IISSolStatus", "OptimizeType", "StopType",
    # model data and parameter types
    "BasisStatus", "GenConsType", "ParameterType", "AllowCompute",
    # general control value sets
    "OnOff", "AlwaysNeverAutomatic", "OutputDetail",
    # LP algorithms
    "Presolve", "Pricing", "DualGradient", "DefaultAlg", "DualStrategy",
    "PrimalUnshift", "LPFlags",
    # barrier
    "CholeskyAlgorithm", "BarOrder", "BarPresolveOps", "BARHGOps",
    "BarHGPrecision",
    # presolve
    "PresolveCoefElim", "PresolveDomColumn", "PresolveDomRow", "PreProbing",
    "RepairIndefiniteQuadratic",
    # branch and bound
    "VariableSelection", "NodeSelectionCriteria", "BacktrackAlg",
    "BranchChoice", "CutStrategy", "SDPCutStrategy", "FeasibilityPump",
    "HeuristicSearchSelect", "MipRestart", "MIPStopStage",
    # tuner, multiple objectives, IIS, remote compute
    "TunerMode", "TunerMethod", "TunerTarget", "TunerHistory",
    "MultiObjOps", "IISOps", "ComputeLog",
]


class _BitSet(enum.IntFlag):
    """Base of the bit-set classes: any combination of the defined bits is a
    value; anything else (unknown bits, negative numbers) is refused."""

    @classmethod
    def _missing_(cls, value):
        known = 0
        for member in cls.__members__.values():
            known |= member.value
        if not isinstance(value, int) or value < 0 or value & ~known:
            raise ValueError(f"{value!r} is not a valid {cls.__qualname__}")
        return super()._missing_(value)


# --------------------------------------------------------------------------
# Statuses


@unique
class SolveStatus(IntEnum):
    """Outcome of the last solve (attribute solvestatus)."""

    UNSTARTED = 0
    STOPPED = 1
    FAILED = 2
    COMPLETED = 3


@unique
class SolStatus(IntEnum):
    """State of the solution of the last solve (attribute solstatus)."""

    NOT_FOUND = 0
    OPTIMAL = 1
    FEASIBLE = 2
    INFEASIBLE = 3
    UNBOUNDED = 4


@unique
class LPStatus(IntEnum):
    """Status of the last LP solve (attribute lpstatus)."""

    UNSTARTED = 0
    OPTIMAL = 1
    INFEAS = 2
    CUTOFF = 3
    UNFINISHED = 4
    UNBOUNDED = 5
    CUTOFF_IN_DUAL = 6
    UNSOLVED = 7
    NONCONVEX = 8


@unique
class MIPStatus(IntEnum):
    """Status of the last MIP solve (attribute mipstatus)."""

    NOT_LOADED = 0
    LP_NOT_OPTIMAL = 1
    LP_OPTIMAL = 2
    NO_SOL_FOUND = 3
    SOLUTION = 4
    INFEAS = 5
    OPTIMAL = 6
    UNBOUNDED = 7


@unique
class NLPStatus(IntEnum):
    """Status of the last nonlinear solve (attribute nlpstatus)."""

    UNSTARTED = 0
    SOLUTION = 1
    GLOBALLY_OPTIMAL = 2
    LOCALLY_INFEASIBLE = 3
    INFEASIBLE = 4
    UNBOUNDED = 5
    UNFINISHED = 6


@unique
class IISSolStatus(IntEnum):
    """Outcome of the last IIS search (attribute iissolstatus)."""

    UNSTARTED = -1
    FOUND = 0
    FEASIBLE = 1
    ERROR = 2
    INTERRUPTED = 3


@unique
class OptimizeType(IntEnum):
    """Kind of solve the solver ran last (attribute optimizetypeused)."""

    NONE = -1
    LP = 0
    MIP = 1
    LOCAL = 2
    GLOBAL = 3


@unique
class StopType(IntEnum):
    """Why the last solve stopped early (attribute stopreason); also the
    reasons ``problem.interrupt`` accepts.  Codes from 1000 up are free for
    the user's own reasons."""

    NONE = 0
    TIME_LIMIT = 1
    CTRLC = 2
    NODE_LIMIT = 3
    ITER_LIMIT = 4
    MIP_GAP = 5
    SOL_LIMIT = 6
    CALLBACK_ERROR = 7
    USER = 9


# --------------------------------------------------------------------------
# Model data and parameter types


@unique
class BasisStatus(IntEnum):
    """Status of a row or column in a basis."""

    AT_LOWER = 0
    BASIC = 1
    AT_UPPER = 2
    SUPERBASIC = 3


@unique
class GenConsType(IntEnum):
    """Type of a general constraint."""

    MAX = 0
    MIN = 1
    AND = 2
    OR = 3
    ABS = 4


@unique
class ParameterType(IntEnum):
    """Value type of a control or attribute."""

    NOTDEFINED = 0
    INT = 1
    DOUBLE = 2
    STRING = 4


@unique
class AllowCompute(IntEnum):
    """Global switch for remote compute (``zelvo.setComputeAllowed``)."""

    DEFAULT = -1
    NO = 0
    YES = 1


# --------------------------------------------------------------------------
# Value sets shared by several controls


@unique
class OnOff(IntEnum):
    OFF = 0
    ON = 1


@unique
class AlwaysNeverAutomatic(IntEnum):
    AUTOMATIC = -1
    NEVER = 0
    ALWAYS = 1


@unique
class OutputDetail(IntEnum):
    """Control outputdetail: which solver messages a problem emits."""

    NO_OUTPUT = 0
    NORMAL = 1
    VERBOSE = 2


# --------------------------------------------------------------------------
# LP algorithms


@unique
class Presolve(IntEnum):
    """Control presolve."""

    OFF = 0
    ON = 1


@unique
class Pricing(IntEnum):
    """Control pricing: pricing rule of the primal simplex."""

    AUTOMATIC = -1
    DANTZIG = 0
    DEVEX = 1
    STEEPEST_EDGE = 2


@unique
class DualGradient(IntEnum):
    """Control dualgradient: pricing rule of the dual simplex."""

    AUTOMATIC = -1
    DANTZIG = 0
    DEVEX = 1
    STEEPEST_EDGE = 2


@unique
class DefaultAlg(IntEnum):
    """Control defaultalg: LP algorithm used when none is requested."""

    AUTOMATIC = -1
    DUAL = 0
    PRIMAL = 1
    BARRIER = 2
    NETWORK = 3


@unique
class DualStrategy(IntEnum):
    """What the dual simplex does when it meets primal infeasibilities."""

    AUTOMATIC = -1
    REMOVE_INFEAS_WITH_PRIMAL = 0
    REMOVE_INFEAS_WITH_DUAL = 1


@unique
class PrimalUnshift(IntEnum):
    AUTOMATIC = -1
    ALLOW_DUAL_UNSHIFT = 0
    NO_DUAL_UNSHIFT = 1


@unique
class LPFlags(_BitSet):
    """Control lpflags: algorithms ``lpOptimize`` may use when called
    without letters."""

    DUAL = 1
    PRIMAL = 2
    BARRIER = 4
    NETWORK = 8


# --------------------------------------------------------------------------
# Barrier


@unique
class CholeskyAlgorithm(IntEnum):
    AUTOMATIC = -1
    LEFT_LOOKING = 0
    RIGHT_LOOKING = 1


@unique
class BarOrder(IntEnum):
    """Ordering used for the barrier factorisation."""

    AUTOMATIC = -1
    MIN_DEGREE = 0
    MIN_LOCAL_FILL = 1
    NESTED_DISSECTION = 2


@unique
class BarPresolveOps(_BitSet):
    DEPENDENT_ROWS = 1
    DUPLICATE_COLUMNS = 2
    FREE_COLUMN_SPLIT = 4


@unique
class BARHGOps(_BitSet):
    """Options of the barrier hybrid-gradient method."""

    ASYMMETRIC_AVERAGING = 1
    START_L1 = 2
    START_L2 = 4
    START_LINF = 8


@unique
class BarHGPrecision(IntEnum):
    STANDARD = 0
    LOW = 1
    HIGH = 2


# --------------------------------------------------------------------------
# Presolve


@unique
class PresolveCoefElim(IntEnum):
    OFF = 0
    CAUTIOUS = 1
    AGGRESSIVE = 2


@unique
class PresolveDomColumn(IntEnum):
    AUTOMATIC = -1
    OFF = 0
    CAUTIOUS = 1
    AGGRESSIVE = 2


@unique
class PresolveDomRow(IntEnum):
    AUTOMATIC = -1
    OFF = 0
    CAUTIOUS = 1
    AGGRESSIVE = 2


@unique
class PreProbing(IntEnum):
    AUTOMATIC = -1
    NONE = 0
    LIGHT = 1
    FULL = 2
    FULL_AND_REPEAT = 3


@unique
class RepairIndefiniteQuadratic(IntEnum):
    AUTOMATIC = -1
    REPAIR_IF_POSSIBLE = 0
    NO_REPAIR = 1


# --------------------------------------------------------------------------
# Branch and bound


@unique
class VariableSelection(IntEnum):
    """Control varselection: how the branching variable is chosen."""

    AUTOMATIC = -1
    MOST_FRACTIONAL = 0
    LEAST_FRACTIONAL = 1
    FIRST = 2
    PSEUDOCOST = 3


@unique
class NodeSelectionCriteria(IntEnum):
    """Control nodeselection: which node is solved next."""

    AUTOMATIC = -1
    LOCAL_FIRST = 0
    BEST_FIRST = 1
    DEPTH_FIRST = 2
    BREADTH_FIRST = 3


@unique
class BacktrackAlg(IntEnum):
    """Control backtrack: which node to continue from when a dive ends."""

    AUTOMATIC = -1
    BEST_BOUND = 0
    BEST_ESTIMATE = 1
    DEEPEST = 2
    OLDEST = 3


@unique
class BranchChoice(IntEnum):
    """Control branchchoice: which child of a node is explored first."""

    AUTOMATIC = -1
    DOWN_FIRST = 0
    UP_FIRST = 1


@unique
class CutStrategy(IntEnum):
    """Control cutstrategy: how hard the solver looks for cuts."""

    AUTOMATIC = -1
    NONE = 0
    CONSERVATIVE = 1
    MODERATE = 2
    AGGRESSIVE = 3


@unique
class SDPCutStrategy(IntEnum):
    AUTOMATIC = -1
    NONE = 0
    CONSERVATIVE = 1
    AGGRESSIVE = 2


@unique
class FeasibilityPump(IntEnum):
    AUTOMATIC = -1
    OFF = 0
    ALWAYS = 1
    LAST_RESORT = 2


@unique
class HeuristicSearchSelect(IntEnum):
    """Which local-search heuristics the MIP search runs."""

    AUTOMATIC = -1
    NONE = 0
    LOCAL_BRANCHING = 1
    RINS = 2
    ALL = 3


@unique
class MipRestart(IntEnum):
    """Control miprestart: automatic restarts of the MIP search."""

    AUTOMATIC = -1
    OFF = 0
    MODERATE = 1
    AGGRESSIVE = 2


@unique
class MIPStopStage(IntEnum):
    """Stage after which a MIP solve stops."""

    FULL = 0
    AFTER_PRESOLVE = 1
    AFTER_ROOT_LP = 2
    AFTER_ROOT = 3


# --------------------------------------------------------------------------
# Tuner, multiple objectives, IIS, remote compute


@unique
class TunerMode(IntEnum):
    AUTOMATIC = -1
    OFF = 0
    ON = 1


@unique
class TunerMethod(IntEnum):
    """Control tunermethod: the list of control sets the tuner tries."""

    AUTOMATIC = -1
    LP_QUICK = 0
    MIP_QUICK = 1
    LP_COMPREHENSIVE = 2
    MIP_COMPREHENSIVE = 3


@unique
class TunerTarget(IntEnum):
    """Control tunertarget: what the tuner compares runs by."""

    AUTOMATIC = -1
    TIME = 0
    GAP = 1


@unique
class TunerHistory(IntEnum):
    IGNORE = 0
    APPEND = 1
    REUSE = 2


@unique
class MultiObjOps(_BitSet):
    """Control multiobjops: options of multi-objective solves."""

    BLEND_ALL_LEVELS = 1


@unique
class IISOps(_BitSet):
    """Control iisops: what an IIS search leaves out."""

    IGNORE_BOUNDS = 1
    IGNORE_INTEGRALITY = 2


@unique
class ComputeLog(IntEnum):
    """When the log of a remote solve is passed back."""

    NEVER = 0
    REAL_TIME = 1
    ON_COMPLETION = 2
    ON_ERROR = 3
