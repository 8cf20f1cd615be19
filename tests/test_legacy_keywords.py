"""Keyword rules of the deprecated lower-case methods that go beyond one list of old names:
loadcuts, whose type keyword had two earlier names (each warning as of 9.6), and the methods
whose own argument message replaces the parser's refusal of too many arguments or an unknown
keyword."""

import re
import warnings

import pytest

import zelvo
from test_cuts import lp
from test_legacy_cutpool import knapsack

OLD_NAMES = ("function called with old argument names: check the documentation for the new "
             "argument names")


def old_name_warnings(caught):
    return [str(w.message) for w in caught
            if issubclass(w.category, zelvo.DeprecationWarning) and OLD_NAMES in str(w.message)]


@pytest.mark.parametrize("keyword, warned", [
    ("cuttype", []),
    ("coltype", [f"Deprecated in Zelvo 9.6: {OLD_NAMES}"]),
    ("itype", [f"Deprecated in Zelvo 9.6: {OLD_NAMES}"]),
])
def test_loadcuts_takes_its_type_under_each_name_and_warns_for_the_old_ones(keyword, warned):
    p = knapsack()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        cut = ["slot"]
        p.storecuts(0, [7], ["L"], [0.0], [0, 1], cut, [0], [1.0])  # a <= 0
    loaded = []

    def optnode(view, data):
        if not loaded:
            view.loadcuts(**{keyword: 7}, interp=1, cutind=cut)
            loaded.append(True)

    p.addOptnodeCallback(optnode)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        p.optimize()
    assert loaded
    # Without a, the best knapsack is b + c: 7 instead of 8.
    assert p.attributes.objval == pytest.approx(7.0)
    assert old_name_warnings(caught) == warned


@pytest.mark.parametrize("names", [("cuttype", "itype"), ("cuttype", "coltype"),
                                   ("coltype", "itype")])
def test_loadcuts_refuses_a_type_given_under_two_names_with_the_current_names_error(names):
    p = lp()
    kwargs = dict.fromkeys(names, 7)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        with pytest.raises(TypeError) as refused:
            p.loadcuts(interp=1, cutind=[], **kwargs)
        with pytest.raises(TypeError) as current:
            p.loadcuts(cuttype=7, interp=1, cutind=[], nosuch=7)
    assert str(refused.value) == str(current.value)
    assert old_name_warnings(caught) == []


def test_an_old_type_name_whose_warning_is_an_error_stops_loadcuts_before_the_call():
    p = lp()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        warnings.filterwarnings("error", message=re.escape("Deprecated in Zelvo 9.6"),
                                category=zelvo.DeprecationWarning)
        # Outside a node the library would refuse the load with a solver error.
        with pytest.raises(zelvo.DeprecationWarning,
                           match=f"^{re.escape(f'Deprecated in Zelvo 9.6: {OLD_NAMES}')}$"):
            p.loadcuts(itype=7, interp=1, cutind=[])
        with pytest.raises(zelvo.SolverError):
            p.loadcuts(cuttype=7, interp=1, cutind=[])


def f(*args):
    return 0


# Rows whose own argument message replaces the parser's refusal: too many positional
# arguments and a keyword the method does not have, each with the method's text.
OWN_MESSAGES = [
    ("addcbintsol", (f, None, 0, 1), {}, "Cannot add callback"),
    ("addcbintsol", (f,), {"nosuch": 1}, "Cannot add callback"),
    ("setcbiterend", (f, None, 0, 1), {}, "Cannot add callback"),
    ("removecbintsol", (None, None, 1), {}, "Cannot remove callback"),
    ("copycallbacks", (), {"source": 1},
     "copycallbacks() must be called with the source problem as argument"),
    ("addrows", (["L"], [1.0], [0, 1], [0], [1.0]), {"nosuch": 1},
     "Must provide arguments rowtype, rhs, start, colind, rowcoef"),
    ("chgmcoef", ([0], [0], [2.0], 1), {}, "Must provide arguments rowind, colind, rowcoef"),
    ("delcoefs", (None, None, 1), {}, "Incorrect arguments to delcoefs"),
    ("chgvar", (0,) * 13, {}, "Incorrect arguments to chgvar"),
    ("getrowinfo", (), {"nosuch": 1}, "Incorrect argument to getrowinfo"),
    ("addtolsets", ([0.0] * 9, 1), {}, "Wrong arguments in addtolsets"),
    ("msaddpreset", (), {"nosuch": 1}, "Incorrect arguments in msaddpreset"),
]


@pytest.mark.parametrize("name, args, kwargs, text", OWN_MESSAGES)
def test_the_methods_own_message_replaces_the_parsers_refusal(name, args, kwargs, text):
    p = lp()
    before = (p.attributes.rows, p.getCoef(0, 0))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        with pytest.raises(zelvo.InterfaceError, match=f"^{re.escape(text)}$"):
            getattr(p, name)(*args, **kwargs)
    assert (p.attributes.rows, p.getCoef(0, 0)) == before


def test_other_methods_keep_the_parsers_error_and_an_old_name_warning_stays_an_error():
    p = lp()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        with pytest.raises(TypeError):
            p.nlpchgformulastr(0, "x", 1)
        # The old names parse; their warning turned into an error is not an argument error.
        warnings.filterwarnings("error", message=re.escape("Deprecated in Zelvo 9.5"),
                                category=zelvo.DeprecationWarning)
        with pytest.raises(zelvo.DeprecationWarning,
                           match=f"^{re.escape(f'Deprecated in Zelvo 9.5: {OLD_NAMES}')}$"):
            p.delcoefs(rowindex=None, colindex=None)
