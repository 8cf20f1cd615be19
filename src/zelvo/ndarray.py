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

Sums and products of many terms are the other.  NumPy reduces an object array by
adding its elements one at a time, each sum a new object that copies the one
before, so a sum of n terms would cost n squared.  Reductions by addition
(``x.sum(axis=...)``, ``numpy.sum``, ``numpy.add.reduce``) of an array of this
class are made by ``zelvo.Sum`` one row at a time, and products (``@``,
``numpy.dot``, ``numpy.matmul``, ``numpy.inner``, ``.dot()``) by ``zelvo.Dot``:
each in time linear in its number of terms, with the terms NumPy's fold gives.
"""

import math

import numpy

try:
    from numpy.lib.array_utils import normalize_axis_tuple
except ImportError:  # NumPy 1
    from numpy.core.numeric import normalize_axis_tuple  # type: ignore[no-redef]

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


# Reductions over fewer terms than this are NumPy's own: as quick, and for one term the
# term itself.
_SUM_FROM = 2

# Number types zelvo.Dot multiplies with model objects (NumPy's int64 is the C long here).
_DOT_NUMBERS = frozenset(
    numpy.dtype(t)
    for t in (numpy.int8, numpy.int16, numpy.int32, numpy.int64, numpy.float16, numpy.float32,
              numpy.float64))


def _plain(obj):
    return obj.view(numpy.ndarray) if isinstance(obj, ndarray) else obj


def _sum_along(array, axis, keepdims):
    """The sum of an object array over the given axes by zelvo.Sum, or None for NumPy."""
    base = array.view(numpy.ndarray)
    try:
        axes = tuple(range(base.ndim)) if axis is None else normalize_axis_tuple(axis, base.ndim)
    except (TypeError, ValueError):
        return None  # NumPy words what is wrong with the axis itself
    terms = math.prod(base.shape[d] for d in axes)
    if terms < _SUM_FROM:
        return None
    kept = [d for d in range(base.ndim) if d not in axes]
    outer = tuple(base.shape[d] for d in kept)
    # Each row holds the terms of one result, in the order NumPy's fold adds them.
    rows = base.transpose(kept + list(axes)).reshape((-1, terms))
    sums = _ndarraybase._sumRows(rows).reshape(outer)
    if keepdims:
        sums = sums.reshape(tuple(1 if d in axes else n for d, n in enumerate(base.shape)))
    if sums.ndim == 0:
        return sums[()]
    return sums.view(ndarray)


def _add_reduce(array, axis=0, dtype=None, out=None, keepdims=False, **rest):
    """numpy.add.reduce of an array of this class by zelvo.Sum; NotImplemented for NumPy."""
    if (out is not None or not isinstance(array, ndarray) or not _holds_objects(array)
            or (dtype is not None and numpy.dtype(dtype) != object)
            or rest.get("initial", numpy._NoValue) is not numpy._NoValue
            or rest.get("where", True) is not True
            or set(rest) - {"initial", "where"}):
        return NotImplemented
    result = _sum_along(array, axis, keepdims)
    return NotImplemented if result is None else result


def _dot_operand(obj):
    """Whether zelvo.Dot takes obj as NumPy's dot would: an array of numbers or objects."""
    return (isinstance(obj, numpy.ndarray) and obj.ndim >= 1
            and (obj.dtype in _DOT_NUMBERS or _holds_objects(obj)))


def _dot(a, b, out=None):
    """numpy.dot of two arrays, one of them holding model objects, by zelvo.Dot."""
    if out is not None or not (_dot_operand(a) and _dot_operand(b)):
        return NotImplemented
    if not (_holds_objects(a) or _holds_objects(b)):
        return NotImplemented
    # NumPy words a mismatch of the summed lengths itself.
    if a.shape[-1] != b.shape[-2 if b.ndim >= 2 else 0]:
        return NotImplemented
    from . import _zelvo
    return _zelvo.Dot(a, b)


def _matmul(a, b, /, out=None, **rest):
    """a @ b of vectors and matrices, by zelvo.Dot (the same products for these shapes)."""
    if rest or not (isinstance(a, numpy.ndarray) and isinstance(b, numpy.ndarray)):
        return NotImplemented
    if not (a.ndim in (1, 2) and b.ndim in (1, 2)):
        return NotImplemented
    return _dot(a, b, out)


def _inner(a, b):
    """numpy.inner of vectors and matrices: the products over the last axis of both."""
    if not (isinstance(a, numpy.ndarray) and isinstance(b, numpy.ndarray)):
        return NotImplemented
    if not (a.ndim in (1, 2) and b.ndim in (1, 2)):
        return NotImplemented
    return _dot(a, b if b.ndim == 1 else b.T)


_ROUTED_UFUNCS = {
    (numpy.add, "reduce"): _add_reduce,
    (numpy.matmul, "__call__"): _matmul,
}

_ROUTED_FUNCTIONS = {
    numpy.dot: _dot,
    numpy.inner: _inner,
}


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

    def __array_ufunc__(self, ufunc, method, *inputs, **kwargs):
        routed = _ROUTED_UFUNCS.get((ufunc, method))
        if routed is not None:
            result = routed(*inputs, **kwargs)
            if result is not NotImplemented:
                return result
        # Any other operation is NumPy's on plain views of the same elements, its array
        # results of this class again (as NumPy's wrapping would make them).
        out = kwargs.get("out")
        if out is not None:
            kwargs["out"] = tuple(_plain(o) for o in out)
        result = getattr(ufunc, method)(*(_plain(i) for i in inputs), **kwargs)
        if method == "at":
            return None
        if out is not None:
            return out[0] if len(out) == 1 else out
        if isinstance(result, tuple):
            return tuple(r.view(ndarray) if isinstance(r, numpy.ndarray) else r for r in result)
        return result.view(ndarray) if isinstance(result, numpy.ndarray) else result

    def __array_function__(self, func, types, args, kwargs):
        routed = _ROUTED_FUNCTIONS.get(func)
        if routed is not None:
            result = routed(*args, **kwargs)
            if result is not NotImplemented:
                return result
        return super().__array_function__(func, types, args, kwargs)

    def dot(self, b, out=None):
        """Dot product with b (as numpy.dot); zelvo.Dot makes it for model objects."""
        result = _dot(self, b, out)
        if result is NotImplemented:
            return super().dot(b, out) if out is not None else super().dot(b)
        return result

    # Arrays compare element-wise, so they cannot be hashed (as NumPy's own arrays).
    __hash__ = None  # type: ignore[assignment]
