"""Generated cut-pool methods: their cut-list and scalar arguments.

The cut pool itself is the library's; these tests pin the conversions that happen before any
cut reaches it.
"""
import pytest

import zelvo


@pytest.mark.parametrize("call, exc, text", [
    (lambda p: p.delCuts(0, cutind=[1]), zelvo.InterfaceError,
     "Error in element 0 of argument 'cutind': Value is not a poolcut object"),
    (lambda p: p.delCuts("a"), zelvo.InterfaceError,
     "Error in argument 'basis': Value is not an integer"),
    (lambda p: p.delCuts(0, delta="x"), zelvo.InterfaceError,
     "Error in argument 'delta': Value is not a number"),
    (lambda p: p.delCuts(0, 0, 2 ** 31), zelvo.InterfaceError,
     "Error in argument 'interp': int too big to convert"),
    (lambda p: p.delCuts(), TypeError, None),
    (lambda p: p.delCPCuts([]), zelvo.InterfaceError,
     "Error in argument 'cuttype': Value is not an integer"),
    (lambda p: p.delCPCuts(cutind=(x for x in [2])), zelvo.InterfaceError,
     "Error in element 0 of argument 'cutind': Value is not a poolcut object"),
    (lambda p: p.loadCuts(None), zelvo.InterfaceError, "Argument 'cutind' must be iterable"),
    (lambda p: p.loadCuts(), TypeError, None),
    (lambda p: p.loadCuts([], cuttype=1.0), zelvo.InterfaceError,
     "Error in argument 'cuttype': Value is not an integer"),
    (lambda p: p.getCutSlack([]), zelvo.InterfaceError,
     "Error in argument 'cutind': Value is not a poolcut object"),
    (lambda p: p.getCutSlack(None), zelvo.InterfaceError,
     "Error in argument 'cutind': Value is not a poolcut object"),
    (lambda p: p.getCutMap(5), zelvo.InterfaceError, "Argument 'cutind' must be iterable"),
    (lambda p: p.getCutMap(["cut"]), zelvo.InterfaceError,
     "Error in element 0 of argument 'cutind': Value is not a poolcut object"),
])
def test_cut_arguments_are_refused_before_the_library(prob, call, exc, text):
    with pytest.raises(exc) as info:
        call(prob)
    if text is not None:
        assert str(info.value) == text
