"""General and piecewise-linear constraints: solves return the optimum that an enumeration of
the (integer) model confirms."""

import itertools

import pytest

import zelvo

MAX, MIN, AND, OR, ABS = 0, 1, 2, 3, 4


def pwl_value(xs, ys, x):
    """f(x) for breakpoints xs, ys, continued along the first and last segments."""
    if x <= xs[0]:
        k = 0
    elif x >= xs[-1]:
        k = len(xs) - 2
    else:
        k = max(i for i in range(len(xs) - 1) if xs[i] <= x)
    return ys[k] + (ys[k + 1] - ys[k]) * (x - xs[k]) / (xs[k + 1] - xs[k])


# Each case: integer ranges of x1, x2; the resultant as a function of (x1, x2); the
# addGenCons/addPwlCons call; objective weights (c1, c2, cy) to minimise; a side row.
CASES = {
    "max with constant": (range(-3, 4), range(-2, 5), lambda a, b: max(a, b, 1.0),
                          ("gen", [MAX], [0, 2], [1.0]), (-0.5, 0.25, 1.0)),
    "min": (range(-3, 4), range(-2, 5), lambda a, b: min(a, b),
            ("gen", [MIN], [0, 2], []), (0.3, 0.2, -1.0)),
    "max without constant": (range(-4, 3), range(-1, 4), lambda a, b: max(a, b),
                             ("gen", [MAX], [0, 2], []), (0.7, -0.6, 1.0)),
    "abs": (range(-4, 4), range(0, 1), lambda a, b: abs(a),
            ("gen", [ABS], [0, 1], []), (0.3, 0.0, 1.0)),
    "and": (range(0, 2), range(0, 2), lambda a, b: float(a and b),
            ("gen", [AND], [0, 2], []), (0.4, 0.3, -1.0)),
    "or": (range(0, 2), range(0, 2), lambda a, b: float(a or b),
           ("gen", [OR], [0, 2], []), (-0.4, -0.3, 1.0)),
    "pwl": (range(0, 5), range(0, 1),
            lambda a, b: pwl_value([0, 1, 2, 3], [0, 2, 1, 4], a),
            ("pwl", [0, 1, 2, 3], [0, 2, 1, 4]), (-1.2, 0.0, 1.0)),
    "pwl with extension below": (range(-2, 3), range(0, 1),
                                 lambda a, b: pwl_value([0, 1, 2], [1, 0, 3], a),
                                 ("pwl", [0, 1, 2], [1, 0, 3]), (0.6, 0.0, 1.0)),
}


def enumerate_optimum(r1, r2, f, weights):
    c1, c2, cy = weights
    best = None
    for a, b in itertools.product(r1, r2):
        if a + b > 3:  # the side row
            continue
        v = c1 * a + c2 * b + cy * f(a, b)
        best = v if best is None else min(best, v)
    return best


@pytest.mark.parametrize("name", sorted(CASES))
def test_general_and_pwl_constraints_reach_the_enumerated_optimum(name):
    r1, r2, f, con, weights = CASES[name]
    p = zelvo.problem()
    p.setOutputEnabled(False)
    binary = name in ("and", "or")
    vt = zelvo.binary if binary else zelvo.integer
    x1 = p.addVariable(lb=min(r1), ub=max(r1), vartype=vt)
    x2 = p.addVariable(lb=min(r2), ub=max(r2), vartype=vt)
    y = p.addVariable(lb=-100, ub=100)
    p.addConstraint(x1 + x2 <= 3)
    c1, c2, cy = weights
    p.setObjective(c1 * x1 + c2 * x2 + cy * y, sense=zelvo.minimize)
    if con[0] == "gen":
        _, contype, cols, vals = con
        args = [x1, x2][: 1 if contype == [ABS] else 2]
        p.addGenCons(contype, [y], [0], args, [0], vals)
    else:
        _, xs, ys = con
        p.addPwlCons([x1], [y], [0], xs, ys)
    p.optimize()
    assert p.attributes.solstatus == 1
    assert p.attributes.objval == pytest.approx(enumerate_optimum(r1, r2, f, weights), abs=1e-6)
    a, b, v = p.getSolution([x1, x2, y])
    assert v == pytest.approx(f(round(a), round(b)), abs=1e-6)
    # The problem's own rows and columns are what the solution shows.
    assert len(p.getSolution()) == 3 and p.attributes.rows == 1


def test_deleted_constraints_no_longer_bind():
    p = zelvo.problem()
    p.setOutputEnabled(False)
    x = p.addVariable(lb=-3, ub=2)
    y = [p.addVariable(lb=-10, ub=10) for _ in range(3)]
    p.setObjective(y[0] + y[1] + y[2], sense=zelvo.minimize)
    # y0 = |x|, y1 = max(x, 1), y2 = 1 - x: the sum is 2 for 0 <= x <= 1, more elsewhere.
    p.addGenCons([ABS, MAX], y[:2], [0, 1], [x, x], [0, 0], [1.0])
    p.addPwlCons([x], [y[2]], [0], [-3, 2], [4, -1])
    p.optimize()
    assert p.attributes.objval == pytest.approx(2.0)
    assert p.attributes.pwlcons == 1 and p.attributes.gencons == 2
    p.delPwlCons([0])
    p.optimize()
    assert p.attributes.objval == pytest.approx(1.0 - 10.0)  # x = 0: 0 + 1 - 10
    p.delGenCons([0, 1])
    p.optimize()
    assert p.attributes.objval == pytest.approx(-30.0)


def test_unbounded_argument_fails_the_solve_with_a_clear_message():
    p = zelvo.problem()
    p.setOutputEnabled(False)
    x = p.addVariable(lb=-zelvo.infinity)
    y = p.addVariable()
    p.addGenCons([ABS], [y], [0], [x], [0], [])
    with pytest.raises(zelvo.SolverError, match="requires finite bounds on column"):
        p.optimize()


def test_and_needs_binary_columns():
    p = zelvo.problem()
    p.setOutputEnabled(False)
    x = p.addVariable(ub=5)
    y = p.addVariable(vartype=zelvo.binary)
    p.addGenCons([AND], [y], [0], [x], [0], [])
    with pytest.raises(zelvo.SolverError, match="binary"):
        p.optimize()


@pytest.mark.parametrize("method, args, error, text", [
    ("addGenCons", ([0, 4], [0, 1], [0, 2], [0, 1, 2], [0], [5.0]), zelvo.InterfaceError,
     "Arguments 'contype', 'resultant', 'colstart' and 'valstart' must have the same length"),
    ("addGenCons", ([0], [0], [0], [1], None, None), zelvo.InterfaceError,
     "Argument 'valstart' must be iterable"),
    ("addPwlCons", ([0], [1], [0], [0.0, 1.0, 2.0], [0.0, 1.0]), zelvo.InterfaceError,
     "Arguments 'xval' and 'yval' must have the same length"),
    ("addPwlCons", ([0], [1], [0, 1], [0.0, 1.0, 2.0], [0.0, 1.0]), zelvo.InterfaceError,
     "Arguments 'colind', 'resultant' and 'start' must have the same length"),
    ("delGenCons", (["c"],), zelvo.InterfaceError,
     "Error in element 0 of argument 'conind': Value is not an integer"),
    ("delPwlCons", (None,), zelvo.InterfaceError, "Argument 'pwlind' must be iterable"),
    ("setIndicators", ([0], [1], [1, 1]), zelvo.InterfaceError,
     "Arguments 'rowind', 'colind' and 'complement' must have the same length"),
    ("addGenCons", ([9], [0], [0], [1], [0], []), zelvo.SolverError, "type"),
    ("addPwlCons", ([0], [1], [0], [2.0, 1.0], [0.0, 1.0]), zelvo.SolverError, "decrease"),
    ("delGenCons", ([0],), zelvo.SolverError, "out of range"),
])
def test_general_constraint_argument_errors(method, args, error, text):
    p = zelvo.problem()
    p.setOutputEnabled(False)
    p.addVariable()
    p.addVariable()
    p.addConstraint(p.getVariable(0) <= 1)
    with pytest.raises(error) as info:
        getattr(p, method)(*args)
    assert text in str(info.value)
    assert p.attributes.gencons == 0 and p.attributes.pwlcons == 0
