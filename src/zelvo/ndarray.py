"""The array class of arrays of model objects.

``problem.addVariables`` with counts as index sets, ``zelvo.Dot`` and the
sparse-matrix products return their variables and expressions in arrays of
this class.  It is a plain subclass of ``numpy.ndarray``: the extension module
creates instances directly as object arrays of a given shape and takes views
of NumPy's own result arrays with it, so it adds no state of its own, and
everything NumPy offers (indexing, slicing, element-wise operators, which call
the elements' own operators) works unchanged and keeps the class.
"""

import numpy

__all__ = ["ndarray"]


class ndarray(numpy.ndarray):
    """NumPy array holding zelvo variables, expressions or constraints."""
