"""Typed use of the package that the type checker reads against the stub (scripts/test.sh runs
mypy on it and on the examples): the types a user's editor sees for a small model, its
solution, the arrays of variables and the controls and attributes."""

import zelvo


def build() -> zelvo.problem:
    p = zelvo.problem(name="typed", sense=zelvo.maximize)
    x: zelvo.var = p.addVariable(name="x", lb=0, ub=10)
    y = p.addVariable(name="y", vartype=zelvo.integer)
    c: zelvo.constraint = p.addConstraint(x + 2 * y <= 14)
    p.addConstraint(3 * x - y >= 0, x - y <= 2)
    p.setObjective(3 * x + 2 * y)
    p.chgObjSense(zelvo.maximize)
    p.controls.outputdetail = 0
    bound: float = x.ub
    name: str = c.name
    del bound, name
    return p


def solve(p: zelvo.problem) -> float:
    status, solstatus = p.optimize()
    if solstatus != zelvo.enums.SolStatus.OPTIMAL:
        raise RuntimeError(status.name)
    lower: list[float] = p.getLB()
    del lower
    rows: int = p.getProbStatus()
    del rows
    objval = p.attributes.objval
    assert isinstance(objval, float)
    return p.getObjVal()


def terms(x: zelvo.var, y: zelvo.var) -> zelvo.constraint:
    e = zelvo.Sum(x, y) * 2 + zelvo.sin(x)
    return e <= 4


def with_branching(p: zelvo.problem) -> None:
    with zelvo.branchobj(p, branches=2) as b:
        b.addBounds(0, ["U"], [0], [1.0])
        b.setPriority(1)
        count: int = b.getBranches()
        del count


if __name__ == "__main__":
    print(solve(build()))
