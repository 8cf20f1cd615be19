"""A hanging chain solved by zelvo's SLP solver and by SciPy's trust-constr.

Run by hand:

    PYTHONPATH=<dir holding the zelvo package> python benchmarks/nlp_chain.py [--sizes 1000 10000]

The chain has n links of length 1/n between the fixed points (0, 0) and (0.7, 0); it hangs
where its potential energy, the sum of the inner nodes' heights (unit masses), is least, every
link of length L = 1/n. The row of link k is in relative units,
((x_k - x_{k-1})^2 + (y_k - y_{k-1})^2) / L^2 = 1, so that its multiplier (the link's tension
over 2 n) stays of order one as n grows. The variables are the displacements (u, v) of the
n - 1 inner nodes from the straight line between the fixed points, so N = 2 (n - 1) variables.
Both solvers start from the same point: the nodes at equal arc lengths along the parabola of
length 1 through the fixed points (links within about 1e-5 of their length at N = 1000; the
straight line itself is degenerate, every row's gradient there is horizontal). The rows are
equations (the classic inextensible chain): trust-constr then runs its equality-constrained
SQP with the exact Hessian; with inequality rows its barrier method does not get near the
optimum in 5000 iterations even for N = 100. zelvo builds the model through its modelling
layer (quadratic constraints) and solves it with optimize(); SciPy gets the same functions with
exact gradients and the exact (sparse) Hessian of the constraints, gtol = 1e-6 and the same
feasibility tolerance. Each solver gets TIME_LIMIT seconds per size; a run stopped by it says
so in its status (zelvo's solve status 1 = stopped; SciPy's status 3 = stopped by callback).
Printed per size: build and solve times, objectives, the largest relative link violation of
each answer, and the time ratio.
"""

import argparse
import time

import numpy as np

import zelvo as zv
from zelvo.enums import SolStatus

SPAN = 0.7
TOL = 1e-6
TIME_LIMIT = 120.0  # seconds for each solver and size


def chain_size(nvars):
    return nvars // 2 + 1  # links


def start(n):
    """The parabola start (u, v): the nodes at arc lengths k/n along the parabola through
    the fixed points whose length is 1 (to rounding, so every link has its length)."""
    X = np.linspace(0.0, SPAN, 200001)

    def arc(a):  # arc length along y = a x (x - SPAN)
        seg = np.sqrt(np.diff(X) ** 2 + np.diff(a * X * (X - SPAN)) ** 2)
        return np.concatenate([[0.0], np.cumsum(seg)])

    lo, hi = 0.0, 100.0
    for _ in range(100):
        a = 0.5 * (lo + hi)
        lo, hi = (a, hi) if arc(a)[-1] < 1.0 else (lo, a)
    s = arc(a)
    s /= s[-1]
    # Points of the parabola at equal arc length.
    xk = np.interp(np.arange(1, n) / n, s, X)
    u = xk - SPAN / n * np.arange(1, n)
    v = a * xk * (xk - SPAN)
    return np.concatenate([u, v])


def zelvo_chain(n, x0):
    """The model through zelvo; (problem, u, v)."""
    L, dx = 1.0 / n, SPAN / n
    p = zv.problem()
    p.setOutputEnabled(False)
    u = p.addVariables(n - 1, lb=-1e20)
    v = p.addVariables(n - 1, lb=-1e20)
    for k in range(n):
        du = (u[k] if k < n - 1 else 0) - (u[k - 1] if k > 0 else 0)
        dv = (v[k] if k < n - 1 else 0) - (v[k - 1] if k > 0 else 0)
        p.addConstraint(((dx + du) * (dx + du) + dv * dv) * (1.0 / (L * L)) == 1.0)
    p.setObjective(zv.Sum(v))
    p.nlpSetInitVal(list(u) + list(v), list(x0))
    p.controls.slpiterlimit = 1000
    p.controls.timelimit = TIME_LIMIT
    p.controls.slpconvtol = TOL
    p.controls.feastol = TOL
    return p, u, v


def violation(n, uv):
    L, dx = 1.0 / n, SPAN / n
    m = n - 1
    u = np.concatenate([[0.0], uv[:m], [0.0]])
    v = np.concatenate([[0.0], uv[m:], [0.0]])
    g = ((dx + np.diff(u)) ** 2 + np.diff(v) ** 2) / (L * L) - 1.0
    return float(np.abs(g).max())


def run_zelvo(nvars):
    n = chain_size(nvars)
    x0 = start(n)
    t0 = time.perf_counter()
    p, u, v = zelvo_chain(n, x0)
    t1 = time.perf_counter()
    p.optimize()
    t2 = time.perf_counter()
    if p.attributes.solstatus not in (SolStatus.OPTIMAL, SolStatus.FEASIBLE):
        return t1 - t0, t2 - t1, float("nan"), float("nan"), p.attributes.solvestatus
    x = np.array(p.getSolution(list(u) + list(v)))
    return t1 - t0, t2 - t1, p.attributes.objval, violation(n, x), p.attributes.solvestatus


def run_scipy(nvars):
    from scipy.optimize import NonlinearConstraint, minimize
    from scipy.sparse import block_diag, coo_matrix, csr_matrix, diags, hstack

    n = chain_size(nvars)
    m = n - 1
    L, dx = 1.0 / n, SPAN / n
    x0 = start(n)
    t0 = time.perf_counter()
    # Link k joins node k-1 and node k (nodes 0 and n fixed): d_k = z_k - z_{k-1}.
    rows = np.concatenate([np.arange(1, n), np.arange(0, n - 1)])
    cols = np.concatenate([np.arange(0, m), np.arange(0, m)])
    sign = np.concatenate([-np.ones(m), np.ones(m)])
    D = csr_matrix(coo_matrix((sign, (rows, cols)), shape=(n, m)))  # link differences

    def cons(x):
        du, dv = D @ x[:m], D @ x[m:]
        return ((dx + du) ** 2 + dv ** 2) * s

    def cons_jac(x):
        du, dv = D @ x[:m], D @ x[m:]
        return hstack([diags(2 * s * (dx + du)) @ D, diags(2 * s * dv) @ D]).tocsr()

    def cons_hess(x, lam):
        H = D.T @ diags(2 * s * lam) @ D
        return block_diag([H, H]).tocsr()

    s = 1.0 / (L * L)
    c = np.concatenate([np.zeros(m), np.ones(m)])
    zero = csr_matrix((2 * m, 2 * m))
    nlc = NonlinearConstraint(cons, 1.0, 1.0, jac=cons_jac, hess=cons_hess)
    t1 = time.perf_counter()
    r = minimize(lambda x: float(c @ x), x0, jac=lambda x: c,
                 hess=lambda x: zero, method="trust-constr", constraints=[nlc],
                 options={"gtol": TOL, "xtol": 1e-12, "maxiter": 5000},
                 callback=_time_limit(time.perf_counter()))
    t2 = time.perf_counter()
    return t1 - t0, t2 - t1, float(r.fun), violation(n, r.x), r.status


def set_time_limit(seconds):
    global TIME_LIMIT
    TIME_LIMIT = seconds


def _time_limit(t0):
    """Stops trust-constr (its callback returning True) after TIME_LIMIT seconds."""
    return lambda *args: time.perf_counter() - t0 > TIME_LIMIT


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--sizes", type=int, nargs="+", default=[1000, 10000])
    ap.add_argument("--no-scipy", action="store_true")
    ap.add_argument("--time-limit", type=float, default=TIME_LIMIT)
    a = ap.parse_args()
    set_time_limit(a.time_limit)
    for nvars in a.sizes:
        zb, zs, zobj, zviol, zst = run_zelvo(nvars)
        print(f"N={nvars}: zelvo build {zb:.3f} s, solve {zs:.3f} s, objective {zobj:.10g}, "
              f"violation {zviol:.1e}, solve status {zst}")
        if a.no_scipy:
            continue
        sb, ss, sobj, sviol, sst = run_scipy(nvars)
        print(f"N={nvars}: scipy trust-constr setup {sb:.3f} s, solve {ss:.3f} s, objective "
              f"{sobj:.10g}, violation {sviol:.1e}, status {sst}")
        print(f"N={nvars}: solve time zelvo / scipy = {zs / ss:.3f}; "
              f"objective difference {zobj - sobj:.2e}")


if __name__ == "__main__":
    main()
