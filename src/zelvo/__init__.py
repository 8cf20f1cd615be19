"""zelvo: algebraic modelling and the zelvo optimisation solver for Python.

The compiled core ``zelvo._zelvo`` holds the classes (``zelvo.problem``, ``zelvo.var``, ...),
the module functions and the constants; they are re-exported here.

Example (a small linear program)::

    >>> import zelvo
    >>> p = zelvo.problem()
    >>> p.setOutputEnabled(False)
    >>> x = p.addVariable(name="x", ub=4)
    >>> y = p.addVariable(name="y")
    >>> c = p.addConstraint(x + 2 * y <= 6)
    >>> p.setObjective(3 * x + 2 * y, sense=zelvo.maximize)
    >>> p.optimize()
    (<SolveStatus.COMPLETED: 3>, <SolStatus.OPTIMAL: 1>)
    >>> p.getSolution(x), p.getSolution(y), p.getDuals(c)
    (4.0, 1.0, 1.0)

``help(zelvo.problem)`` lists the problem's methods, ``help(zelvo.var)`` and
``help(zelvo.constraint)`` the arguments of variables and constraints.
"""

from . import _zelvo
from ._zelvo import *  # noqa: F401,F403

# Names of the core that start with an underscore (for example ``_init``) are part of the
# package's interface too.
for _name in dir(_zelvo):
    if not _name.startswith("__"):
        globals()[_name] = getattr(_zelvo, _name)
del _name

from . import enums  # noqa: E402,F401
from .ndarray import ndarray  # noqa: E402,F401

# The build passes pyproject.toml's version to the solver library; the package reports it.
__version__ = _zelvo.getVersion()
