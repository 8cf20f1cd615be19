"""The array class of arrays of model objects.

``problem.addVariables`` with counts as index sets, ``zelvo.Dot`` and the
sparse-matrix products return their variables and expressions in arrays of
this class.  It is a subclass of ``numpy.ndarray``: the extension module
creates instances directly as object arrays of a given shape and takes views
of NumPy's own result arrays with it, so it adds no state of its own, and
everything NumPy offers (indexing, slicing, element-wise operators, which call
the elements' own operators) works unchanged and keeps the class; results NumPy
gives as scalars (``x.sum()``, ``A[0] @ x``) are the elements themselves.  Its
base in the extension module reads one element by plain ints (``y[i, j]``)
without NumPy's general indexing, which models written element by element do
for every term; any other index goes to NumPy.

Comparisons are the one difference.  NumPy keeps only the truth value of each
element's comparison, which would turn ``A @ x <= b`` into booleans; an array
of this class holding objects compares through the module's comparator ufuncs
instead, which keep each result, so ``x <= ub`` or ``Dot(A, x) == b`` is an
array of constraints for ``problem.addConstraint``.
"""

import numpy

from ._zelvo import _ndarraybase

__all__ = ["ndarray"]

# operator name -> (comparator ufunc name, NumPy's ufunc it stands in for)
_COMPARISONS = {
    "__le__": "less_equal_obj",
    "__ge__": "greater_equal_obj",
    "__lt__": "less_obj",
    "__gt__": "greater_obj",
    "__eq__": "equal_obj",
    "__ne__": "not_equal_obj",
}


def _holds_objects(array):
    # NumPy's object type and the module's variable, expression and constraint types all
    # store references.
    return array.dtype.hasobject


def _comparison(name, ufunc_name):
    plain = getattr(numpy.ndarray, name)

    def compare(self, other):
        if not _holds_objects(self):
            return plain(self, other)
        from . import _zelvo
        # The module's own data types take part as plain object arrays (the same objects).
        if self.dtype != object:
            self = self.astype(object)
        if isinstance(other, numpy.ndarray) and other.dtype.hasobject and other.dtype != object:
            other = other.astype(object)
        return getattr(_zelvo, ufunc_name)(self, other)

    compare.__name__ = name
    compare.__doc__ = f"Element-wise {ufunc_name[:-4]} keeping each element's result."
    return compare


class ndarray(_ndarraybase):
    """NumPy array holding zelvo variables, expressions or constraints."""

    for _name, _ufunc in _COMPARISONS.items():
        locals()[_name] = _comparison(_name, _ufunc)
    del _name, _ufunc

    def __array_wrap__(self, array, context=None, return_scalar=False):
        # A result NumPy would hand back as a scalar (a reduction such as x.sum(), a product of
        # two vectors, a comparison of zero-dimensional arrays) is the element itself, as for
        # NumPy's own object arrays.
        if return_scalar:
            return array[()]
        return super().__array_wrap__(array, context)

    # Arrays compare element-wise, so they cannot be hashed (as NumPy's own arrays).
    __hash__ = None  # type: ignore[assignment]
