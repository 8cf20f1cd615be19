"""zelvo: algebraic modelling and the zelvo optimisation solver for Python.

The compiled core ``zelvo._zelvo`` holds the classes (``zelvo.problem``, ``zelvo.var``, ...),
the module functions and the constants; they are re-exported here.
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
