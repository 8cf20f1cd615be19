"""Methods on the nonlinear layer: row formulas, nonlinear coefficients, SLP column and row
data, solution checks, SLP steps and multistart jobs with their data objects.

The argument rules are checked without the library; the end-to-end tests set formulas and
coefficients, read them back, evaluate them against hand computation and solve with them.
They skip while the nonlinear layer of libzlvo lacks the function they need.
"""
import gc
import math
import sys

import pytest

import zelvo

# Formula tokens: end, constant, column, built-in function, argument list, operator.
END, CON, COL, FUN, ARGS, OP = 0, 1, 10, 12, 22, 31
# Operators and built-ins.
POW, MUL, PLUS = 2, 3, 5
SIN, EXP = 27, 16
# A row formula listed among the nonlinear coefficients.
FORMULA_COLUMN = -1000

CANNOT = "Cannot pass {} when problem is presolved or in a callback: use indices instead"


def lib(call, *args, **kwargs):
    """The library call of a test; skips the test while the library lacks the function."""
    try:
        return call(*args, **kwargs)
    except zelvo.SolverError as e:
        if "not available in this build" in str(e):
            pytest.skip(f"{call.__name__}: not in this build of libzlvo ({e})")
        raise


@pytest.fixture
def model():
    """x, y, z in [-5, 5] (initial values 1.5, 0.5, 2), rows c1: x + y <= 10, c2: y - z >= -3."""
    p = zelvo.problem()
    p.setOutputEnabled(False)
    x = p.addVariable(name="x", lb=-5, ub=5)
    y = p.addVariable(name="y", lb=-5, ub=5)
    z = p.addVariable(name="z", lb=-5, ub=5)
    c1 = p.addConstraint(x + y <= 10, name="c1")
    c2 = p.addConstraint(y - z >= -3, name="c2")
    p.x, p.y, p.z, p.c1, p.c2 = x, y, z, c1, c2
    p.point = {x: 1.5, y: 0.5, z: 2.0}
    lib(p.nlpSetInitVal, [x, y, z], [1.5, 0.5, 2.0])
    return p


def value_at(model, f):
    return f(*(model.point[v] for v in (model.x, model.y, model.z)))


# ---- argument rules (no library call is made) ------------------------------------------------

def _view_calls(view, x, c):
    return [
        (lambda: view.nlpGetFormulaStr(c), "Error in argument 'row': " +
         CANNOT.format("constraint objects")),
        (lambda: view.slpGetCoefStr(0, "x"), "Error in argument 'col': " +
         CANNOT.format("variable names")),
        (lambda: view.nlpSetInitVal([x], [1.0]), "Error in element 0 of argument 'colind': " +
         CANNOT.format("variable objects")),
        (lambda: view.slpDelCoefs([c], [0]), "Error in element 0 of argument 'rowind': " +
         CANNOT.format("constraint objects")),
        (lambda: view.msAddJob(colind=[x], initial=[1.0]),
         "Error in element 0 of argument 'colind': " + CANNOT.format("variable objects")),
    ]


REFUSALS = [
    # Formulas.
    (lambda p: p.nlpChgFormula(0, 1, [1, 0], None), "Argument 'value' must be iterable"),
    (lambda p: p.nlpChgFormula(0, "1", [], []), "Error in argument 'parsed': Value is not an "
     "integer"),
    (lambda p: p.nlpChgFormula(0, 2 ** 31, [], []), "Error in argument 'parsed': int too big to "
     "convert"),
    (lambda p: p.nlpChgFormulaStr(p.c1, 5), "Error in argument 'formula': Value is not a "
     "string"),
    (lambda p: p.nlpGetFormulaStr(p.x), "Error in argument 'row': Value is not a constraint or "
     "constraint index"),
    (lambda p: p.nlpGetFormula("nope", 1), "Error in argument 'row': Unknown constraint: nope"),
    (lambda p: p.nlpAddFormulas([0], [0, 2], 1, [1, "a"], [1.0, 0.0]),
     "Error in element 1 of argument 'type': Value is not an integer"),
    (lambda p: p.nlpLoadFormulas(None, [0], 1, [0], [0.0]), "Argument 'rowind' must be "
     "iterable"),
    (lambda p: p.nlpDelFormulas([p.x]), "Error in element 0 of argument 'rowind': Value is not "
     "a constraint or constraint index"),
    (lambda p: p.nlpEvaluateFormula(1, None, []), "Argument 'type' must be iterable"),
    (lambda p: p.nlpEvaluateFormula(1, [0], ["v"]), "Error in element 0 of argument 'values': "
     "Value is not a number"),
    # Coefficients.
    (lambda p: p.slpChgCoef(0, 0, None, 1, [0], [0.0]), "Error in argument 'factor': Value is "
     "not a number"),
    (lambda p: p.slpChgCoefStr(0, 0, 2 ** 60, "x"), "Error in argument 'factor': int too big to "
     "convert"),
    (lambda p: p.slpChgCoefStr(0, p.c1, 1.0, "x"), "Error in argument 'col': Value is not a "
     "variable or variable index"),
    (lambda p: p.slpGetCoefFormula(0, 0, None), "Error in argument 'parsed': Value is not an "
     "integer"),
    (lambda p: p.slpLoadCoefs([0, 0, 0], [0, 1, 2], [1.0, 2.0], [0, 1], 1, [0], [0.0]),
     "Arguments 'rowind', 'colind' and 'factor' must have the same length"),
    (lambda p: p.slpAddCoefs([0], [0, 1], [1.0], [0, 1], 1, [0], [0.0]),
     "Arguments 'rowind', 'colind' and 'factor' must have the same length"),
    (lambda p: p.slpAddCoefs([0], [0], [1.0], [0, 1], 1, [0], value=None),
     "Argument 'value' must be iterable"),
    (lambda p: p.slpDelCoefs([0], []), "Arguments 'rowind' and 'colind' must have the same "
     "length"),
    # Columns and rows of the SLP.
    (lambda p: p.nlpSetInitVal([0, 1], [1.0]), "Arguments 'colind' and 'initial' must have "
     "the same length"),
    (lambda p: p.slpSetInitStepBounds([0], []), "Arguments 'colind' and 'initial' must have "
     "the same length"),
    (lambda p: p.slpSetDetRow([p.x], [p.c1, p.c2]), "Arguments 'colind' and 'rowind' must have "
     "the same length"),
    (lambda p: p.slpSetDetRow([p.c1], [p.x]), "Error in element 0 of argument 'colind': Value "
     "is not a variable or variable index"),
    (lambda p: p.slpChgDeltaType([0], [0], []), "Arguments 'varind', 'deltatypes' and 'values' "
     "must have the same length"),
    (lambda p: p.slpChgCascadeNLimit(p.x, 1.5), "Error in argument 'limit': Value is not an "
     "integer"),
    (lambda p: p.slpGetColInfo("a", 0), "Error in argument 'type': Value is not an integer"),
    (lambda p: p.slpGetRowInfo(1, -2), "Error in argument 'row': Invalid constraint index"),
    (lambda p: p.slpChgRowStatus(0, 1.5), "Error in argument 'status': Value is not an "
     "integer"),
    (lambda p: p.slpChgRowWt(0, "w"), "Error in argument 'weight': Value is not a number"),
    # Checks.
    (lambda p: p.nlpValidateRow(p.z), "Error in argument 'row': Value is not a constraint or "
     "constraint index"),
    (lambda p: p.nlpValidateKKT(0, 0, 0, "x"), "Error in argument 'violtarget': Value is not a "
     "number"),
    (lambda p: p.nlpValidateVector(None), "Argument 'solution' must be iterable"),
    (lambda p: p.nlpCalcSlacks([1.0, "a"]), "Error in element 1 of argument 'solution': Value "
     "is not a number"),
    # Multistart.
    (lambda p: p.msAddJob(colind=[0, 1], initial=[1.0]), "Arguments 'colind' and 'initial' "
     "must have the same length"),
    (lambda p: p.msAddCustomPreset(1, 2, colind=[0], initial=[]), "Arguments 'colind' and "
     "'initial' must have the same length"),
    (lambda p: p.msAddJob(description=5), "Error in argument 'description': Value is not a "
     "string"),
    (lambda p: p.msAddJob(initial=["a"]), "Error in element 0 of argument 'initial': Value is "
     "not a number"),
    (lambda p: p.msAddJob(control=[("slpiterlimit", 1)]), "Incorrect argument 'control' in msAddJob: "
     "must be a dictionary"),
    (lambda p: p.msAddCustomPreset(1, 2, control={1: 2}), "Incorrect key in parameter "
     "'control' (all keys must be strings) of msAddCustomPreset"),
    # Keys are looked up exactly: the table holds lower-case names only.
    (lambda p: p.msAddJob(control={"SLPITERLIMIT": 1}), "Unknown control SLPITERLIMIT in "
     "msAddJob"),
    (lambda p: p.msAddJob(control={"mpsrhsname": "r"}), "Only integer and double controls "
     "allowed in msAddJob"),
    (lambda p: p.msAddJob(control={"slpiterlimit": 1.5}), "Value for control slpiterlimit "
     "must be an integer"),
    (lambda p: p.msAddJob(control={"slpiterlimit": 2 ** 31}), "Value 2147483648 for control "
     "slpiterlimit is out of range"),
    (lambda p: p.msAddCustomPreset(1, 1, control={"timelimit": "1"}), "Value for control "
     "timelimit must be a number"),
    (lambda p: p.msAddPreset("a", 2), "Error in argument 'preset': Value is not an integer"),
    (lambda p: p.msAddPreset(1, None), "Error in argument 'maxjobs': Value is not an integer"),
    (lambda p: p.msAddCustomPreset(1, 2 ** 31), "Error in argument 'maxjobs': int too big to "
     "convert"),
]


@pytest.mark.parametrize("call, text", REFUSALS)
def test_arguments_are_refused_with_their_texts(call, text):
    p = zelvo.problem()
    p.setOutputEnabled(False)
    p.x = p.addVariable(name="x")
    p.z = p.addVariable(name="z")
    p.c1 = p.addConstraint(p.x <= 1, name="c1")
    p.c2 = p.addConstraint(p.x + p.z <= 2, name="c2")
    with pytest.raises(zelvo.InterfaceError) as info:
        call(p)
    assert str(info.value) == text


@pytest.mark.parametrize("call", [
    lambda p: p.nlpGetFormulaStr(), lambda p: p.nlpChgFormula(0, 1, [0]),
    lambda p: p.slpGetCoefs(1), lambda p: p.msClear(None), lambda p: p.slpConstruct(0),
    lambda p: p.msAddJob(job=1), lambda p: p.msAddPreset(1),
    lambda p: p.slpChgRowWt(0, 1.0, 2.0)])
def test_wrong_argument_lists_raise_type_error(call):
    with pytest.raises(TypeError):
        call(zelvo.problem())


NONLINEAR_METHODS = sorted(m for m in dir(zelvo.problem)
                           if m.startswith(("nlp", "slp", "ms")) and m != "nlpOptimize")


def test_every_method_refuses_a_released_problem_first():
    p = zelvo.problem()
    p.__exit__(None, None, None)
    for name in NONLINEAR_METHODS:
        # Before any argument is looked at: required arguments are missing here.
        with pytest.raises(zelvo.ModelError, match="^Problem is not initialized$"):
            getattr(p, name)()


def test_a_callback_view_takes_indices_only():
    p = zelvo.problem()
    p.setOutputEnabled(False)
    xs = p.addVariables(6, lb=0, ub=10, name="x")
    for k in range(5):
        p.addConstraint(zelvo.Sum((j + k) % 4 * xs[j] for j in range(6)) <= 10 + k)
    p.setObjective(zelvo.Sum(-(j + 1) * xs[j] for j in range(6)))
    p.controls.presolve = 0
    p.controls.lplogfreq = 1
    c = p.getConstraint(0)
    seen = []

    def lplog(view, data):
        if seen:
            return
        for call, text in _view_calls(view, xs[0], c):
            with pytest.raises(zelvo.InterfaceError) as info:
                call()
            seen.append(str(info.value) == text or str(info.value))

    p.addLplogCallback(lplog)
    p.lpOptimize()
    assert seen == [True] * 5


# ---- multistart data objects -----------------------------------------------------------------

def test_refused_jobs_keep_nothing():
    p = zelvo.problem()
    p.setOutputEnabled(False)
    p.addVariable()
    data = object()
    before = sys.getrefcount(data)
    # Refused by the conversion, and refused by the library (no column 5).
    with pytest.raises(zelvo.InterfaceError):
        p.msAddJob(control={"nosuchcontrol": 1}, data=data)
    with pytest.raises(zelvo.SolverError):
        p.msAddJob(colind=[5], initial=[1.0], data=data)
    assert sys.getrefcount(data) == before


def test_job_data_lives_until_the_jobs_are_cleared():
    p = zelvo.problem()
    p.setOutputEnabled(False)
    x = p.addVariable(lb=-1, ub=1)
    data, other = object(), object()
    base = sys.getrefcount(data)
    lib(p.msAddJob, colind=[x], initial=[0.5], data=data, description="half")
    lib(p.msAddJob, initial=[-0.5], control={"slpiterlimit": 50, "timelimit": 10})
    lib(p.msAddPreset, 1, 3, data=data)
    lib(p.msAddCustomPreset, 1, 2, "custom", colind=[0], initial=[0.25], data=other)
    # One reference per successful add, however many jobs a preset made.
    assert sys.getrefcount(data) == base + 2
    q = p.copy()  # a copy starts without jobs
    lib(q.msClear)
    assert sys.getrefcount(data) == base + 2
    lib(p.msClear)
    assert sys.getrefcount(data) == base
    assert sys.getrefcount(other) == base
    # Freeing the problem releases what it still keeps.
    lib(p.msAddJob, data=data)
    assert sys.getrefcount(data) == base + 1
    del p, q
    gc.collect()
    assert sys.getrefcount(data) == base


# ---- formulas of rows ------------------------------------------------------------------------

# x^2 + sin(y) in reverse Polish, end token included.
SQUARE_SIN = ([COL, CON, OP, ARGS, COL, FUN, OP, END], [0, 2, POW, 0, 1, SIN, PLUS, 0])


def test_formula_text_and_tokens_round_trip(model):
    x, y, c1, c2 = model.x, model.y, model.c1, model.c2
    lib(model.nlpChgFormulaStr, c1, "x ^ 2 + sin(y)")
    assert model.nlpGetFormula(c1, 1) == (SQUARE_SIN[0], [float(v) for v in SQUARE_SIN[1]])
    assert model.nlpGetFormula("c1", 1) == model.nlpGetFormula(0, 1)
    text = model.nlpGetFormulaStr(c1)
    assert isinstance(text, str) and "sin" in text
    # The text the library writes reads back to the same formula.
    model.nlpChgFormulaStr(c2, text)
    assert model.nlpGetFormula(c2, 1) == model.nlpGetFormula(c1, 1)
    expected = value_at(model, lambda x, y, z: x ** 2 + math.sin(y))
    assert model.nlpEvaluateFormula(1, *SQUARE_SIN) == pytest.approx(expected, rel=1e-12)
    # Infix tokens with brackets give the same formula.
    model.nlpChgFormula(c2, 1, [COL, CON, OP, END], [2, 3.0, MUL, 0])
    assert model.nlpGetFormula(c2, 1) == ([COL, CON, OP, END], [2.0, 3.0, MUL, 0.0])
    assert model.nlpGetFormulaRows() == [0, 1]
    model.nlpDelFormulas([c1])
    assert model.nlpGetFormula(c1, 1) == ([END], [0.0])
    assert model.nlpGetFormulaStr(c1) == ""
    assert model.nlpGetFormulaRows() == [1]
    model.nlpDelFormulas([])
    assert model.nlpGetFormulaRows() == [1]


def test_formulas_added_loaded_and_shared(model):
    c1, c2 = model.c1, model.c2
    sq = [COL, CON, OP, END], [0, 2, POW, 0]       # x^2
    ex = [ARGS, COL, FUN, END], [0, 2, EXP, 0]     # exp(z)
    # Both rows start at the same formula.
    lib(model.nlpAddFormulas, [c1, c2], [0, 0, 4], 1, *sq)
    assert model.nlpGetFormula(c1, 1) == model.nlpGetFormula(c2, 1)
    # A second add to a row that has a formula sums them.
    model.nlpAddFormulas([c2], [0, 4], 1, *ex)
    at = model.point
    sum_types, sum_values = model.nlpGetFormula(c2, 1)
    assert model.nlpEvaluateFormula(1, sum_types, sum_values) == pytest.approx(
        at[model.x] ** 2 + math.exp(at[model.z]), rel=1e-12)
    # Loading replaces every formula of the problem.
    model.nlpLoadFormulas([c2], [0, 4], 1, *ex)
    assert model.nlpGetFormulaRows() == [1]
    assert model.nlpGetFormula(c2, 1) == (ex[0], [float(v) for v in ex[1]])


def test_formulas_the_library_refuses(model):
    lib(model.nlpChgFormulaStr, model.c1, "x ^ 2")
    for call in (lambda: model.nlpChgFormulaStr(model.c1, "x ^ ^ 2"),
                 lambda: model.nlpChgFormula(0, 1, [COL, OP], [0, PLUS]),
                 lambda: model.nlpChgFormula(0, 1, [COL, END], [7, 0]),
                 lambda: model.nlpAddFormulas([0], [3, 4], 1, [COL, END], [0, 0]),
                 lambda: model.nlpGetFormulaStr(5)):
        with pytest.raises(zelvo.SolverError):
            call()
    # Nothing of a refused call was kept.
    assert model.nlpGetFormula(model.c1, 1) == ([COL, CON, OP, END], [0.0, 2.0, POW, 0.0])


# ---- nonlinear coefficients ------------------------------------------------------------------

def test_coefficients_set_read_and_evaluated(model):
    x, y, z, c1, c2 = model.x, model.y, model.z, model.c1, model.c2
    lib(model.slpChgCoefStr, c1, x, 2.0, "y ^ 2")
    factor, text = model.slpGetCoefStr(c1, x)
    assert factor == 2.0 and isinstance(text, str) and "y" in text
    assert model.slpGetCoefFormula(c1, x, 1) == (2.0, [COL, CON, OP, END], [1.0, 2.0, POW, 0.0])
    assert model.slpEvaluateCoef(c1, x) == pytest.approx(value_at(model, lambda x, y, z:
                                                                  2 * y ** 2), rel=1e-12)
    # Token form, by name and index; a constant coefficient still has a float factor.
    model.slpChgCoef("c2", 2, -0.5, 1, [ARGS, COL, FUN, END], [0, 0, EXP, 0])
    assert model.slpEvaluateCoef(1, z) == pytest.approx(-0.5 * math.exp(1.5), rel=1e-12)
    model.slpChgCoef(c2, y, 3, 1, [CON, END], [4, 0])
    factor, types, values = model.slpGetCoefFormula(c2, y, 0)
    assert isinstance(factor, float) and factor == 3.0
    assert model.slpEvaluateCoef(c2, y) == 12.0
    assert sorted(zip(*model.slpGetCoefs())) == [(0, 0), (1, 1), (1, 2)]
    assert model.slpGetRowInfo(4, c2) == 2
    # An add to an existing coefficient sums; a load replaces all; deletes take pairs.
    model.slpAddCoefs([c1, c1], [x, y], [1.0, 1.0], [0, 0, 4], 1,
                      [COL, CON, OP, END], [2, 1, POW, 0])
    assert model.slpEvaluateCoef(c1, x) == pytest.approx(2 * 0.25 + 2.0, rel=1e-12)
    assert model.slpEvaluateCoef(c1, y) == pytest.approx(2.0, rel=1e-12)
    model.slpDelCoefs([c1], [y])
    assert sorted(zip(*model.slpGetCoefs())) == [(0, 0), (1, 1), (1, 2)]
    model.slpLoadCoefs([c2], [z], [5.0], [0, 2], 1, [CON, END], [1.5, 0])
    assert list(zip(*model.slpGetCoefs())) == [(1, 2)]
    assert model.slpEvaluateCoef(c2, z) == 7.5
    model.slpDelCoefs([], [])
    # A row formula is listed among the coefficients at its own column.
    model.nlpChgFormulaStr(c1, "x * y")
    assert sorted(zip(*model.slpGetCoefs())) == [(0, FORMULA_COLUMN), (1, 2)]


# ---- SLP data of columns and rows ------------------------------------------------------------

def test_column_and_row_settings_read_back(model):
    x, y, z, c1, c2 = model.x, model.y, model.z, model.c1, model.c2
    lib(model.slpChgRowWt, c1, 2.5)
    assert model.slpGetRowWT(c1) == 2.5
    assert model.slpGetRowInfo(3, c1) == 2.5
    model.slpChgRowStatus(c2, 0x800)
    assert model.slpGetRowStatus(c2) & 0x800
    assert model.slpGetRowInfo(2, c2) == model.slpGetRowStatus(c2)
    assert model.slpGetRowInfo(99, c2) is None
    # Column first, then its determining row.
    model.slpSetDetRow([y], [c2])
    assert model.slpGetColInfo(6, y) == 1
    model.slpSetDetRow([y], [-1])
    assert model.slpGetColInfo(6, "y") in (-1, None)
    # No delta was used before a solve.
    model.slpChgDeltaType([x, z], [3, 3], [0.01, 0.02])
    assert model.slpGetColInfo(1, z) is None
    model.slpSetInitStepBounds([x], [0.75])
    model.slpChgCascadeNLimit(x, 4)
    assert model.slpGetColInfo(99, x) is None
    with pytest.raises(zelvo.SolverError):
        model.slpGetColInfo(1, 17)


# ---- solves through the methods --------------------------------------------------------------

def disc():
    """max x + y on the unit disc, its nonlinear row written with the formula methods:
    the optimum is x = y = 1/sqrt(2)."""
    p = zelvo.problem()
    p.setOutputEnabled(False)
    x = p.addVariable(name="x", lb=-2, ub=2)
    y = p.addVariable(name="y", lb=-2, ub=2)
    # The row is x + formula <= 1, its formula x^2 + y^2 - x.
    c = p.addConstraint(x <= 1, name="disc")
    p.setObjective(x + y, sense=zelvo.maximize)
    lib(p.nlpChgFormulaStr, c, "x ^ 2 + y ^ 2 - x")
    lib(p.nlpSetInitVal, [x, y], [0.3, 0.1])
    return p, x, y, c


def test_a_formula_row_solves_to_its_optimum():
    p, x, y, c = disc()
    lib(p.nlpOptimize)
    r = 1 / math.sqrt(2)
    sol = p.getSolution([x, y])
    assert sol == pytest.approx([r, r], rel=1e-5)
    assert p.slpGetColInfo(2, x) == pytest.approx(r, rel=1e-5)
    suminf, scaled, objval = p.nlpValidateVector(sol)
    assert abs(suminf) < 1e-6 and abs(scaled) < 1e-6
    assert objval == pytest.approx(2 * r, rel=1e-5)
    suminf, _, _ = p.nlpValidateVector([2.0, 2.0])
    assert suminf == pytest.approx(7.0, rel=1e-6)
    slacks = p.nlpCalcSlacks(sol)
    assert abs(slacks[0]) < 1e-5
    assert p.nlpCalcSlacks([0.5, 0.5]) == pytest.approx([0.5])
    # The checks and steps run on the solved problem.
    p.nlpValidate()
    p.nlpValidateRow(c)
    p.nlpValidateKKT(0, 0, 0, 1e-6)
    p.nlpPrintEvalInfo()
    p.nlpCurrentIV()
    assert p.nlpEvaluateFormula(1, [COL, END], [0, 0]) == pytest.approx(r, rel=1e-5)
    for step in ("slpConstruct", "slpUpdateLinearization", "slpCascadeOrder", "slpCascadeSol",
                 "slpReInitialize", "slpUnConstruct", "nlpPostsolveProb"):
        assert getattr(p, step)() is None
    assert p.slpFixPenalties() == 0


def concave():
    """min -(x - 0.2)^2 on [-1, 1]: two local minima at the bounds, the left one lower."""
    p = zelvo.problem()
    p.setOutputEnabled(False)
    x = p.addVariable(name="x", lb=-1, ub=1)
    p.setObjective(-x * x + 0.4 * x)
    lib(p.nlpSetInitVal, [x], [0.5])
    return p, x


def test_multistart_jobs_solve_and_hand_back_their_data():
    p, x = concave()
    started, ended, winners = [], [], []
    data = {"start": -0.5}
    p.addMsJobStartCallback(lambda view, d, job, desc: started.append((job, desc)) or 0)
    p.addMsJobEndCallback(lambda view, d, job, desc: ended.append(job) or 0)
    p.addMsWinnerCallback(lambda view, d, job, desc: winners.append((job, desc)) or 0)
    lib(p.msAddJob, "left", [x], [-0.5], data=data)
    p.msAddJob("right", colind=[x], initial=[0.9], control={"slpiterlimit": 100})
    lib(p.nlpOptimize)
    assert p.getSolution(x) == pytest.approx(-1.0, abs=1e-6)
    # The data objects come back as given: the same object, None for a job without one.
    assert sorted(started, key=lambda s: s[1]) == [(data, "left"), (None, "right")]
    assert next(job for job, desc in started if desc == "left") is data
    assert len(ended) == 2
    assert winners == [(data, "left")] and winners[0][0] is data
    # A copy has no jobs; clearing empties the pool of the problem.
    q = p.copy()
    copied = []
    q.addMsJobStartCallback(lambda view, d, job, desc: copied.append(job) or 0)
    q.nlpOptimize()
    assert copied == []
    p.msClear()
    del started[:]
    p.nlpOptimize()
    assert started == []
    assert p.getSolution(x) in (pytest.approx(-1.0, abs=1e-6), pytest.approx(1.0, abs=1e-6))


def test_a_callback_view_keeps_no_job_data_the_library_refused():
    p, x = concave()
    data = object()
    base = sys.getrefcount(data)
    errors = []

    def start(view, d, job, desc):
        for call in (lambda: view.msAddJob(data=data), view.msClear):
            try:
                call()
            except zelvo.SolverError as e:
                errors.append(str(e))
        return 0

    p.addMsJobStartCallback(start)
    lib(p.msAddJob, "only", [x], [0.5])
    p.nlpOptimize()
    assert len(errors) == 2 and all("callback" in e for e in errors)
    assert sys.getrefcount(data) == base
