"""The deprecated lower-case methods of the nonlinear layer: coefficients and formulas written
and read back in both forms, a nonlinear solve to a known optimum, the layer's variable, tolerance
and row data, multistart jobs whose objects outlive the caller's references, and the refusals
of wrong arguments, unterminated formulas and views without the layer."""

import gc
import re
import warnings

import pytest

import zelvo

pytestmark = pytest.mark.filterwarnings("ignore::zelvo.DeprecationWarning")

REPLACED = {
    "slpchgcoefstr": "slpChgCoefStr", "chgccoef": "slpChgCoefStr", "slpchgcoef": "slpChgCoef",
    "chgnlcoef": "slpChgCoef", "addcoefs": "slpAddCoefs", "loadcoefs": "slpLoadCoefs",
    "delcoefs": "slpDelCoefs", "nlpchgformula": "nlpChgFormula",
    "nlpchgformulastr": "nlpChgFormulaStr", "getcoefs": "slpGetCoefs",
    "getccoef": "slpGetCoefStr", "getcoefformula": "slpGetCoefFormula",
    "nlpgetformula": "nlpGetFormula", "slpgetcoefformula": "slpGetCoefFormula",
    "nlpgetformulastr": "nlpGetFormulaStr", "slpgetcoefstr": "slpGetCoefStr",
    "evaluatecoef": "slpEvaluateCoef", "evaluateformula": "nlpEvaluateFormula",
    "nlpsetinitval": "nlpSetInitVal", "chgcascadenlimit": "slpChgCascadeNLimit",
    "chgdeltatype": "slpChgDeltaType", "chgrowwt": "slpChgRowWt", "getrowwt": "slpGetRowWT",
    "chgrowstatus": "slpChgRowStatus", "getrowstatus": "slpGetRowStatus",
    "cascade": "slpCascadeSol", "cascadeorder": "slpCascadeOrder", "construct": "slpConstruct",
    "printevalinfo": "nlpPrintEvalInfo", "reinitialize": "slpReInitialize",
    "setcurrentiv": "nlpCurrentIV", "unconstruct": "slpUnConstruct",
    "updatelinearization": "slpUpdateLinearization", "validate": "nlpValidate",
    "fixpenalties": "slpFixPenalties", "validaterow": "nlpValidateRow",
    "validatevector": "nlpValidateVector", "validatekkt": "nlpValidateKKT",
    "getrowinfo": "slpGetRowInfo", "getcolinfo": "slpGetColInfo", "nlpoptimize": "nlpOptimize",
    "msaddjob": "msAddJob", "msaddcustompreset": "msAddCustomPreset",
    "msaddpreset": "msAddPreset", "msclear": "msClear",
}
REMOVED = ["chgvar", "getvar", "addvars", "loadvars", "delvars", "chgdf", "getdf", "adddfs",
           "loaddfs", "chgtolset", "gettolset", "addtolsets", "loadtolsets", "deltolsets",
           "presolve", "printmemory", "scaling", "getslpsol"]
WARNINGS = [(n, f"use problem.{u} instead.") for n, u in REPLACED.items()] + \
           [(n, "will be removed in a future release.") for n in REMOVED]


@pytest.mark.parametrize("name, text", WARNINGS)
def test_each_name_warns_before_it_looks_at_its_arguments(name, text):
    p = nlp()
    with warnings.catch_warnings():
        warnings.simplefilter("error", zelvo.DeprecationWarning)
        with pytest.raises(zelvo.DeprecationWarning,
                           match=f"^{re.escape(f'Deprecated in Zelvo 9.8: {text}')}$"):
            getattr(p, name)(object(), object(), object())
    assert p.nlpgetformulastr(0) == "-x^2 + 4 * x"
    assert hasattr(p, REPLACED.get(name, "getVariable"))


@pytest.mark.parametrize("name, second", [("chgccoef", "use problem.slpchgcoefstr instead"),
                                          ("chgnlcoef", "use problem.slpchgcoef instead"),
                                          ("getccoef", "use problem.slpgetcoefstr instead")])
def test_superseded_twins_warn_twice(name, second):
    p = nlp()
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        with pytest.raises(zelvo.InterfaceError):
            getattr(p, name)()
    assert [str(w.message) for w in seen] == [
        f"Deprecated in Zelvo 9.8: use problem.{REPLACED[name]} instead.",
        f"Deprecated in Zelvo 9.5: {second}"]


def nlp():
    """min t over 0 <= x <= 3 with t = x^2 - 4x written as the formula of row c: t = -4 at
    x = 2."""
    p = zelvo.problem()
    p.setOutputEnabled(False)
    x = p.addVariable(name="x", lb=0, ub=3)
    t = p.addVariable(name="t", lb=-1e20)
    c = p.addConstraint(t == 0, name="c")
    p.setObjective(t)
    p.nlpchgformulastr(c, "- x ^ 2 + 4 * x")
    return p


def test_nonlinear_solve_reaches_the_known_optimum():
    p = nlp()
    x, t = p.getVariable()
    assert p.nlpoptimize() is None
    assert p.attributes.objval == pytest.approx(-4.0, abs=1e-6)
    sol, djs = [], [7.0] * 9
    p.getslpsol(sol, None, None, djs)
    assert sol == pytest.approx([2.0, -4.0], abs=1e-5) and len(djs) == 2
    assert p.validatevector([2.0, -4.0]) == (0.0, 0.0, -4.0)
    # The formula read back in both forms, as text and as tokens that evaluate to it.
    ntypes, types, values = p.nlpgetformula("c", True)
    assert ntypes == len(types) == len(values) and types[-1] == 0
    assert p.nlpgetformula("c", True, None, None) == (ntypes, None, None)
    p.nlpchgformula("c", True, types, values)
    assert p.nlpgetformulastr("c") == "-x^2 + 4 * x"


def test_coefficients_round_trip_as_text_and_tokens():
    p = nlp()
    x, t = p.getVariable()
    c = p.getConstraint(0)
    p.slpchgcoefstr(c, x, 2.0, "t ^ 2")
    assert p.getccoef(c, x, 100) == (2.0, "t^2")
    assert p.slpgetcoefstr("c", "x") == (2.0, "t^2")
    factor, n, types, values = p.getcoefformula(c, x, 1, 50)
    assert (factor, n, types[-1]) == (2.0, len(types), 0)
    assert p.slpgetcoefformula(c, x, True) == (factor, n, types, values)
    # The same tokens for another coefficient, by the solver's and the layer's forms.
    p.slpchgcoef(c, t, None, [1], types, values)
    assert p.slpgetcoefstr(c, t) == (1.0, "t^2")
    p.chgnlcoef(c, t, 3, True, types, values)
    p.chgccoef(c, t, None, b"x * t")
    assert p.slpgetcoefstr(c, t) == (3.0, "x * t")
    rows, cols = [], [None] * 5
    assert p.getcoefs(rows, cols) is None
    assert sorted(zip(rows, cols)) == [(0, -1000), (0, 0), (0, 1)]
    assert all(type(r) is int for r in rows + cols)
    p.delcoefs([c], [t])
    p.getcoefs(None, cols)
    assert sorted(cols) == [-1000, 0]
    # The token form evaluates at the current values of its columns.
    p.nlpsetinitval([t], [3.0])
    assert p.evaluateformula(1, types, values) == pytest.approx(9.0)
    assert p.evaluatecoef(c, x) == pytest.approx(18.0)


def test_coefficient_lists_take_their_formulas_by_start():
    p = nlp()
    x, t = p.getVariable()
    _, _, types, values = (p.slpchgcoefstr(0, 0, 1.0, "x"), *p.slpgetcoefformula(0, 0, True))[1:]
    p.delcoefs([0], [0])
    p.addcoefs([0, 0], [x, t], [2.0, 5.0], [0, len(types), 2 * len(types)], 1, types * 2,
               values * 2)
    assert p.slpgetcoefstr(0, 1) == (5.0, "x")
    p.loadcoefs([0], [t], [4.0], [0, len(types)], 1, types, values)
    assert p.slpgetcoefstr(0, t) == (4.0, "x")
    # No coefficients at all: nothing to add, whatever the starts say.
    p.addcoefs(None, None, None, [9, 9], 1, None, None)


def test_nonlinear_variables_tolerances_and_row_settings():
    p = nlp()
    x, t = p.getVariable()
    c = p.getConstraint(0)
    p.addtolsets([0.1] * 9 + [0.2] * 9)
    p.chgvar(col=x, initial=1.5, tolset=1, vartype=6)
    v = p.getvar(x)
    assert len(v) == 15 and v[5] == 1.5 and v[7] == 1
    assert [type(e) for e in v] == [int] + [float] * 6 + [int] * 7 + [float]
    p.chgvar(x, c, 0.5)
    assert p.getvar(x)[:2] == (0, 0.5)
    tols = []
    status = p.gettolset(1, tols)
    assert tols == [0.2] * 9 and isinstance(status, int)
    p.chgtolset(0, None, [0.3] * 9)
    assert p.gettolset(0, None) == status and (p.gettolset(0, tols), tols)[1] == [0.3] * 9
    p.deltolsets([0])
    assert (p.gettolset(0, tols), tols)[1] == [0.2] * 9
    assert p.chgdf(x, c, 2.5) == 2.5 and p.getdf(x, c) == 2.5
    assert p.chgdf(x, c, None) == 0.0
    p.chgrowwt(c, 4)
    assert p.getrowwt(c) == 4.0
    p.chgrowstatus(c, 0x800)
    assert p.getrowstatus(c) & 0x800
    p.chgcascadenlimit(x, 3)
    # Information items come back as the kind the layer tags them with.
    assert p.getrowinfo(3, c) == 4.0 and type(p.getrowinfo(4, "c")) is int
    # An item without a value fails with the layer's error.
    with pytest.raises(zelvo.SolverError):
        p.getrowinfo(99, c)
    with pytest.raises(zelvo.SolverError):
        p.getcolinfo(99, x)


def multistart():
    """min t, t = x*y, x^2 + y^2 <= 1: two local optima of value -1/2."""
    p = zelvo.problem()
    p.setOutputEnabled(False)
    x, y = p.addVariable(lb=-2, ub=2), p.addVariable(lb=-2, ub=2)
    t = p.addVariable(lb=-1e20)
    p.addConstraint(x * x + y * y <= 1)
    p.addConstraint(t == x * y)
    p.setObjective(t)
    return p


def test_multistart_job_objects_outlive_the_callers_references():
    p = multistart()
    p.msaddjob("right", [0, 1], [0.5, -0.5], {}, ["right"])
    p.msaddjob("left", [0, 1], [-0.5, 0.5], {"slpiterlimit": 100}, ["left"])
    p.msaddpreset(description="p", preset=1, count=0, job_object=["preset"])
    gc.collect()
    started = []
    p.addMsJobStartCallback(lambda view, data, job, desc: started.append((job, desc)) or 0)
    p.nlpOptimize()
    assert started == [(["right"], "right"), (["left"], "left")]
    assert p.attributes.objval == pytest.approx(-0.5, abs=1e-6)
    p.msclear(1, 2)
    started.clear()
    p.nlpOptimize()
    assert started == []


def test_views_without_the_nonlinear_layer_refuse_its_calls():
    p = zelvo.problem()
    p.setOutputEnabled(False)
    a, b = (p.addVariable(vartype=zelvo.binary) for _ in range(2))
    p.addConstraint(2 * a + 3 * b <= 4)
    p.setObjective(a + b, sense=zelvo.maximize)
    p.controls.nodeengine = 1
    seen = []

    def optnode(view, data):
        for call in (lambda: view.getvar(0), lambda: view.msclear(),
                     lambda: view.msaddjob("j", None, None, {}, None)):
            with pytest.raises(zelvo.InterfaceError) as e:
                call()
            seen.append(str(e.value))

    p.addOptnodeCallback(optnode)
    p.optimize()
    assert seen and set(seen) == {"The nonlinear layer is not available for this problem"}


UNENDED = "Formula tokens must hold an end token (type 0) within their length"
T1, V1 = [10, 0], [0.0, 0.0]

REFUSALS = [
    (lambda p: p.slpchgcoefstr(0, 0, 1.0, None), "Wrong arguments in slpchgcoefstr"),
    (lambda p: p.slpchgcoefstr(0, 0, "1", "x"), "Wrong arguments in slpchgcoefstr"),
    (lambda p: p.chgccoef(0, 0, 1.0), "Wrong arguments in chgccoef"),
    (lambda p: p.slpchgcoef(0, 0, 1.5j, 1, T1, V1), "Wrong arguments in slpchgcoef"),
    (lambda p: p.chgnlcoef(0, 0, 1.0, 1, T1, V1), "Wrong arguments in chgnlcoef"),
    (lambda p: p.delcoefs([0]), "Incorrect arguments to delcoefs"),
    (lambda p: p.getccoef(0, 0, 0),
     "Incorrect argument to getccoef or excessive formula length requested"),
    (lambda p: p.getccoef(0, 0, 10001),
     "Incorrect argument to getccoef or excessive formula length requested"),
    (lambda p: p.getcoefformula(0, 0, 1, 10001),
     "Incorrect argument to getcoefformula or excessive buffersize"),
    (lambda p: p.evaluatecoef(0), "Incorrect arguments to evaluatecoef"),
    (lambda p: p.chgvar(0, tolset=2.0), "Incorrect arguments to chgvar"),
    (lambda p: p.chgvar(initial=1.0), "Incorrect arguments to chgvar"),
    (lambda p: p.getvar(), "Incorrect arguments in getvar"),
    (lambda p: p.addvars([0]), "Wrong arguments in addvars"),
    (lambda p: p.loadvars([0]), "Wrong arguments in loadvars"),
    (lambda p: p.delvars(), "Incorrect arguments to delvars"),
    (lambda p: p.chgcascadenlimit(0, 1.5), "Wrong arguments in chgcascadenlimit"),
    (lambda p: p.chgdf(0, 0, "2"), "Wrong arguments in chgdf"),
    (lambda p: p.getdf(0), "Incorrect arguments in getdf"),
    (lambda p: p.adddfs([0], [0]), "Wrong arguments in adddfs"),
    (lambda p: p.loaddfs([0], [0]), "Wrong arguments in loaddfs"),
    (lambda p: p.chgdeltatype([0], [1]), "Wrong arguments in chgdeltatypes"),
    (lambda p: p.gettolset(1), "Incorrect arguments in gettolset"),
    (lambda p: p.deltolsets(), "Incorrect arguments to deltolsets"),
    (lambda p: p.chgrowwt(0, "1"), "Incorrect call to chgrowwt"),
    (lambda p: p.chgrowstatus(0), "Incorrect call to chgrowstatus"),
    (lambda p: p.validaterow(), "Wrong arguments in validaterow"),
    (lambda p: p.validatevector(), "Wrong arguments in validatevector"),
    (lambda p: p.validatekkt(0, 1, 1), "Wrong arguments in validatekkt"),
    (lambda p: p.getrowinfo(1.0, 0), "Incorrect argument to getrowinfo"),
    (lambda p: p.getcolinfo(1), "Incorrect argument to getcolinfo"),
    (lambda p: p.msaddjob(None, None, None, {}, None), "Incorrect arguments in msaddjob"),
    (lambda p: p.msaddcustompreset("j", 1, 2), "Incorrect arguments in msaddcustompreset"),
    (lambda p: p.msaddpreset("j", "1", 2, None), "Incorrect arguments in msaddpreset"),
    # Widths the layer's records must have.
    *[(lambda p, tols=tols: p.chgtolset(1, None, tols),
       "Wrong number of elements in tols (should be 9)")
      for tols in ([0.1] * 8, [0.1] * 10, None, [0.1] * 8 + ["x"])],
    *[(lambda p, tol=tol: p.addtolsets(tol),
       "The \"tol\" argument should have a multiple of 9 elements") for tol in ([0.1] * 10, None)],
    (lambda p: p.loadtolsets([0.1] * 17),
     "The \"tol\" argument should have a multiple of 9 elements"),
    *[(lambda p, v=v: p.validatevector(v), "Wrong vector size in validatevector")
      for v in ([1.0], None, [1.0, 2.0, 3.0])],
    # Lists sharing one count.
    (lambda p: p.slpchgcoef(0, 0, 1.0, True, [10, 0], [0.0]),
     "Mismatched lengths in arguments: expected 2, found 1"),
    (lambda p: p.addcoefs([0, 0], [0, 1], [1.0, 1.0], [0, 2], 1, T1, V1),
     "Mismatched lengths in arguments: expected 3, found 2"),
    (lambda p: p.loaddfs([0, 1], [0], [1.0]),
     "Mismatched lengths in arguments: expected 2, found 1"),
    (lambda p: p.msaddjob("j", [0, 1], [0.5], {}, None),
     "Mismatched lengths in arguments: expected 2, found 1"),
    # Formula tokens are read up to their end token: arrays without one never reach the layer.
    (lambda p: p.slpchgcoef(0, 0, 1.0, True, [10, 1], [0.0, 1.0]), UNENDED),
    (lambda p: p.chgnlcoef(0, 0, 1.0, True, [], []), UNENDED),
    (lambda p: p.nlpchgformula(0, True, [10], [0.0]), UNENDED),
    (lambda p: p.nlpchgformula(0, True, None, None), UNENDED),
    (lambda p: p.evaluateformula(1, [1, 1, 31], [1.0, 2.0, 2.0]), UNENDED),
    (lambda p: p.addcoefs([0, 0], [0, 1], [1.0, 1.0], [0, 1, 2], 1, [10, 10], [0.0, 1.0]),
     UNENDED),
    (lambda p: p.addcoefs([0, 0], [0, 1], [1.0, 1.0], [0, 2, 1], 1, T1 * 2, V1 * 2),
     "Formula starts must increase"),
    (lambda p: p.addcoefs([0], [0], [1.0], [0, 5], 1, T1, V1),
     "Formula starts must lie within the token arrays"),
    (lambda p: p.addcoefs([0], [0], [1.0], [-1, 1], 1, T1, V1),
     "Formula starts must lie within the token arrays"),
]


@pytest.mark.parametrize("call, text", REFUSALS)
def test_refusals_leave_the_problem_unchanged(call, text):
    p = nlp()
    p.slpchgcoefstr(0, 0, 2.0, "t")
    with pytest.raises(zelvo.InterfaceError, match=f"^{re.escape(text)}$"):
        call(p)
    assert p.getcoefs(None, cols := []) is None and sorted(cols) == [-1000, 0]
    assert p.slpgetcoefstr(0, 0) == (2.0, "t")
    assert p.nlpgetformulastr(0) == "-x^2 + 4 * x"


def test_multistart_control_errors_name_the_method():
    p = multistart()
    with pytest.raises(zelvo.InterfaceError, match="msaddjob"):
        p.msaddjob("j", None, None, None, None)
    with pytest.raises(zelvo.InterfaceError, match="msaddcustompreset"):
        p.msaddcustompreset("j", 1, 2, None, None, {"mpsrhsname": "r"}, None)


def test_fixed_capacities_and_caller_buffers_bound_what_comes_back():
    p = nlp()
    p.slpchgcoefstr(0, 0, 2.0, "t ^ 2 + t")
    # One byte holds only the terminator; the text never runs past the buffer.
    assert p.getccoef(0, 0, 1) == (2.0, "")
    assert p.getccoef(0, 0, 10000) == (2.0, "t^2 + t")
    full = p.slpgetcoefformula(0, 0, True)
    types, values = [0, 0], [0.0, 0.0]
    factor, n, t, v = p.slpgetcoefformula(0, 0, True, types, values)
    assert (factor, n) == (2.0, full[1]) and t is types and v is values
    assert types == full[2][:2] and values == full[3][:2]
    assert p.getcoefformula(0, 0, 1, 2)[2:] == (full[2][:2], full[3][:2])


def test_old_names_and_ignored_arguments():
    p = multistart()
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        p.msaddpreset(description="p", preset=1, count=0, job_object=None)
        p.cascade(1, 2, x=3)
    assert [str(w.message) for w in seen] == [
        "Deprecated in Zelvo 9.8: use problem.msAddPreset instead.",
        "Deprecated in Zelvo 9.5: function called with old argument names: check the "
        "documentation for the new argument names",
        "Deprecated in Zelvo 9.8: use problem.slpCascadeSol instead."]
    # A vector of the right length keeps the conversion's own error.
    with pytest.raises(TypeError):
        p.validatevector([1.0, 2.0, "x"])
