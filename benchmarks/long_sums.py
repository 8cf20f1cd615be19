"""Sums and products of many terms written the ways NumPy and Python users write them, each
next to zelvo.Sum or zelvo.Dot on the same terms, and a transportation model written with
array reductions next to the same model written with zelvo.Sum.

Run by hand:

    python benchmarks/long_sums.py [--sizes 1000 10000 100000] [--reps 5] [--transport 300]

The table gives, for each way of writing a sum, its time at each number of terms, the time of
zelvo's own function on the same terms at the largest size, their ratio, and how much the time
grows from the second largest size to the largest (a way linear in the terms grows by about the
ratio of the sizes). Times are the best of --reps runs, each on fresh operands.

With --peers, the same sums are also written in Pyomo (`sum()`), linopy (`.sum()`, `@`) and
PuLP (`lpSum`) at the largest size, in an environment where they are installed (they are never
dependencies of this project; a library that cannot be imported is skipped with the reason):

    PYTHONPATH=<dir holding the zelvo package> python benchmarks/long_sums.py --peers
"""

import argparse
import math
import time

import numpy as np


# The problems of the operands being timed: variables of a problem that is gone are deleted.
_problems = []


def best_time(make, run, reps):
    """The best time of run(*make()) over reps runs, each on operands made afresh."""
    best = math.inf
    for _ in range(reps):
        operands = make()
        start = time.perf_counter()
        run(*operands)
        best = min(best, time.perf_counter() - start)
        del operands
        _problems.clear()
    return best


def new_variables(*shape):
    import zelvo
    p = zelvo.problem()
    _problems.append(p)
    return p.addVariables(*shape)


# ---- zelvo's ways of writing a sum of n terms, each with zelvo's own function --------------

def zelvo_cases():
    import zelvo

    def variables(n):
        return (new_variables(n),)

    def coefs_and_variables(n):
        return np.random.default_rng(1).normal(size=n), new_variables(n)

    def plain(n):
        x = new_variables(n)
        return (np.array(list(x), dtype=object),)

    def listed(n):
        return (list(new_variables(n)),)

    def shuffled(n):
        xs = list(new_variables(n))
        np.random.default_rng(6).shuffle(xs)
        return (xs,)

    def expressions(n):
        # n terms: n / 2 expressions 2 x[i] + 3 y[i].
        x = new_variables(2, n // 2)
        return ([2 * x[0, i] + 3 * x[1, i] for i in range(n // 2)],)

    def repeated(n):
        x = list(new_variables(100))
        return ([x[i % 100] for i in range(n)],)

    def squares(n):
        return ([v * v for v in new_variables(n)],)

    def quadratic_expressions(n):
        # n terms: n / 2 expressions x[i]*x[i] + 2 x[i].
        return ([v * v + 2 * v for v in new_variables(n // 2)],)

    def square(n):
        k = math.isqrt(n)
        X = new_variables(k, k)
        return np.random.default_rng(2).integers(0, 10, size=(k, k)).astype(float), X

    def matrices(n):
        # A (m x k) @ X (k x m): m * k * m = n products.
        m = 10
        k = max(1, n // (m * m))
        X = new_variables(k, m)
        return np.random.default_rng(3).normal(size=(m, k)), X

    def matrix_vector(n):
        m = 10
        x = new_variables(max(1, n // m))
        return np.random.default_rng(4).normal(size=(m, len(x))), x

    # (name, operands, idiom, zelvo's function on the same terms, its name)
    return [
        ("x.sum()", variables, lambda x: x.sum(), lambda x: zelvo.Sum(x), "Sum(x)"),
        ("numpy.sum(x)", variables, lambda x: np.sum(x), lambda x: zelvo.Sum(x), "Sum(x)"),
        ("numpy.add.reduce(x)", variables, lambda x: np.add.reduce(x), lambda x: zelvo.Sum(x),
         "Sum(x)"),
        ("sum(list of variables)", listed, lambda xs: sum(xs), lambda xs: zelvo.Sum(xs),
         "Sum(xs)"),
        ("sum(a[i] * x[i] for i)", coefs_and_variables,
         lambda a, x: sum(a[i] * x[i] for i in range(len(x))),
         lambda a, x: zelvo.Sum(a[i] * x[i] for i in range(len(x))), "Sum(same generator)"),
        ("sum(variables in random order)", shuffled, lambda xs: sum(xs),
         lambda xs: zelvo.Sum(xs), "Sum(xs)"),
        ("sum(list of 2 x[i] + 3 y[i])", expressions, lambda es: sum(es),
         lambda es: zelvo.Sum(es), "Sum(es)"),
        ("sum(x[i] - x[i+1] for i)", listed,
         lambda xs: sum(xs[i] - xs[i + 1] for i in range(len(xs) - 1)),
         lambda xs: zelvo.Sum(xs[i] - xs[i + 1] for i in range(len(xs) - 1)),
         "Sum(same generator)"),
        ("sum(list of x[i % 100])", repeated, lambda xs: sum(xs), lambda xs: zelvo.Sum(xs),
         "Sum(xs)"),
        ("sum(list of x[i] * x[i])", squares, lambda qs: sum(qs), lambda qs: zelvo.Sum(qs),
         "Sum(qs)"),
        ("sum(list of x[i]*x[i] + 2 x[i])", quadratic_expressions, lambda qs: sum(qs),
         lambda qs: zelvo.Sum(qs), "Sum(qs)"),
        # The entries of a sum of quadratic terms are added up when it is first read: here the
        # sum is read, as the objective.
        ("objective sum(list of x[i] * x[i])", squares,
         lambda qs: _problems[-1].setObjective(sum(qs)),
         lambda qs: _problems[-1].setObjective(zelvo.Sum(qs)), "objective Sum(qs)"),
        ("numpy.sum(plain object array)", plain, lambda o: np.sum(o), lambda o: zelvo.Sum(o),
         "Sum(o)"),
        ("a @ x", coefs_and_variables, lambda a, x: a @ x, lambda a, x: zelvo.Dot(a, x),
         "Dot(a, x)"),
        ("numpy.dot(a, x)", coefs_and_variables, lambda a, x: np.dot(a, x),
         lambda a, x: zelvo.Dot(a, x), "Dot(a, x)"),
        ("(C * X).sum()", square, lambda C, X: (C * X).sum(), lambda C, X: zelvo.Sum(C * X),
         "Sum(C * X)"),
        ("(C * X).sum(axis=1)", square, lambda C, X: (C * X).sum(axis=1),
         lambda C, X: [zelvo.Sum(r) for r in C * X], "Sum of each row"),
        ("A @ x (10 rows)", matrix_vector, lambda A, x: A @ x, lambda A, x: zelvo.Dot(A, x),
         "Dot(A, x)"),
        ("A @ X", matrices, lambda A, X: A @ X, lambda A, X: zelvo.Dot(A, X), "Dot(A, X)"),
        ("numpy.dot(A, X)", matrices, lambda A, X: np.dot(A, X), lambda A, X: zelvo.Dot(A, X),
         "Dot(A, X)"),
        ("numpy.matmul(A, X)", matrices, lambda A, X: np.matmul(A, X),
         lambda A, X: zelvo.Dot(A, X), "Dot(A, X)"),
    ]


def run_zelvo(sizes, reps):
    rows = []
    for name, make, idiom, own, own_name in zelvo_cases():
        times = [best_time(lambda: make(n), idiom, reps) for n in sizes]
        own_time = best_time(lambda: make(sizes[-1]), own, reps)
        rows.append((name, times, own_name, own_time))
    head = ["idiom"] + [f"{n:,} terms" for n in sizes] + ["zelvo's function", "its time",
                                                          "ratio", "growth"]
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))
    for name, times, own_name, own_time in rows:
        ratio = times[-1] / own_time
        growth = times[-1] / times[-2] if len(times) > 1 else float("nan")
        cells = [name] + [f"{t * 1e3:.2f} ms" for t in times] + [
            own_name, f"{own_time * 1e3:.2f} ms", f"{ratio:.2f}x", f"{growth:.1f}x"]
        print("| " + " | ".join(cells) + " |")
    print(f"\nratio: the idiom's time over zelvo's function at {sizes[-1]:,} terms; growth: "
          f"its time at {sizes[-1]:,} over its time at {sizes[-2]:,} terms." if len(sizes) > 1
          else "")


# ---- the transportation model ----------------------------------------------------------------

def transport_data(k):
    rng = np.random.default_rng(5)
    C = rng.integers(1, 100, size=(k, k)).astype(float)
    s = rng.integers(50, 150, size=k).astype(float)
    d = np.full(k, s.sum() / k * 0.9)
    return C, s, d


def transport_arrays(p, X, C, s, d):
    p.addConstraint(X.sum(axis=0) == d)
    p.addConstraint(X.sum(axis=1) <= s)
    p.setObjective((C * X).sum())


def transport_sum(p, X, C, s, d):
    import zelvo
    k = len(s)
    p.addConstraint(zelvo.Sum(X[i, j] for i in range(k)) == d[j] for j in range(k))
    p.addConstraint(zelvo.Sum(X[i, j] for j in range(k)) <= s[i] for i in range(k))
    p.setObjective(zelvo.Sum(C[i, j] * X[i, j] for i in range(k) for j in range(k)))


def run_transport(k, reps):
    import zelvo
    C, s, d = transport_data(k)
    results = {}
    for name, build in (("array reductions", transport_arrays), ("zelvo.Sum", transport_sum)):
        best, problem = math.inf, None
        for _ in range(reps):
            p = zelvo.problem()
            X = p.addVariables(k, k)
            start = time.perf_counter()
            build(p, X, C, s, d)
            best = min(best, time.perf_counter() - start)
            problem = p
        problem.setOutputEnabled(False)
        problem.optimize()
        results[name] = (best, problem.attributes.objval)
    (ta, oa), (ts, os_) = results["array reductions"], results["zelvo.Sum"]
    print(f"\n{k} x {k} transportation model, build (best of {reps}):")
    print(f"  (C * X).sum(), X.sum(axis=0) == d, X.sum(axis=1) <= s: {ta * 1e3:.1f} ms, "
          f"objective {oa:.6g}")
    print(f"  the same with zelvo.Sum:                              {ts * 1e3:.1f} ms, "
          f"objective {os_:.6g}")
    print(f"  ratio {ta / ts:.2f}x, same objective: {math.isclose(oa, os_, rel_tol=1e-9)}")


# ---- peers -------------------------------------------------------------------------------

# The two sums each library writes: of n variables, and of n variables weighted by a NumPy
# array of floats.
PLAIN, WEIGHTED = "sum of n variables", "sum of a[i] * x[i]"


def peer_cases():
    """(task, library, idiom, operands, idiom): each library's ways of writing the sums."""
    cases = []
    try:
        import pyomo.environ as pyo

        def pyomo_vars(n):
            m = pyo.ConcreteModel()
            m.x = pyo.Var(range(n))
            return m, np.random.default_rng(1).normal(size=n)

        cases += [
            (PLAIN, "Pyomo", "sum(x[i] for i)", pyomo_vars, lambda m, a: sum(m.x[i] for i in m.x)),
            (WEIGHTED, "Pyomo", "sum(a[i] * x[i] for i)", pyomo_vars,
             lambda m, a: sum(a[i] * m.x[i] for i in m.x)),
        ]
    except ImportError as exc:
        print(f"Pyomo skipped: {exc}")
    try:
        import linopy

        def linopy_vars(n):
            m = linopy.Model()
            x = m.add_variables(coords=[np.arange(n)], name="x")
            return x, np.random.default_rng(1).normal(size=n)

        cases += [
            (PLAIN, "linopy", "x.sum()", linopy_vars, lambda x, a: x.sum()),
            (WEIGHTED, "linopy", "x @ a", linopy_vars, lambda x, a: x @ a),
        ]
    except ImportError as exc:
        print(f"linopy skipped: {exc}")
    try:
        import pulp

        def pulp_vars(n):
            x = [pulp.LpVariable(f"x{i}") for i in range(n)]
            return x, np.random.default_rng(1).normal(size=n)

        cases += [
            (PLAIN, "PuLP", "lpSum(x)", pulp_vars, lambda x, a: pulp.lpSum(x)),
            (WEIGHTED, "PuLP", "lpSum(a[i] * x[i] for i)", pulp_vars,
             lambda x, a: pulp.lpSum(a[i] * x[i] for i in range(len(x)))),
        ]
    except ImportError as exc:
        print(f"PuLP skipped: {exc}")
    return cases


def run_peers(n, reps):
    def zx(n):
        return new_variables(n), np.random.default_rng(1).normal(size=n)

    def zl(n):
        x, a = zx(n)
        return list(x), a

    rows = [
        (PLAIN, "zelvo", "sum(x)", zl, lambda x, a: sum(x)),
        (PLAIN, "zelvo", "x.sum()", zx, lambda x, a: x.sum()),
        (WEIGHTED, "zelvo", "sum(a[i] * x[i] for i)", zl,
         lambda x, a: sum(a[i] * x[i] for i in range(n))),
        (WEIGHTED, "zelvo", "a @ x", zx, lambda x, a: a @ x),
    ] + peer_cases()
    print(f"\nAt {n:,} terms (best of {reps}):")
    print("| task | library | idiom | time |")
    print("|---|---|---|---|")
    best = {}
    for task, lib, name, make, idiom in rows:
        t = best_time(lambda: make(n), idiom, reps)
        print(f"| {task} | {lib} | {name} | {t * 1e3:.2f} ms |")
        key = (task, lib == "zelvo")
        if t < best.get(key, (math.inf,))[0]:
            best[key] = (t, f"{lib} {name}")
    for task in (PLAIN, WEIGHTED):
        if (task, False) in best:
            (tz, z), (tp, peer) = best[(task, True)], best[(task, False)]
            print(f"{task}: zelvo's quickest ({z}) {tz * 1e3:.2f} ms, the peers' quickest "
                  f"({peer}) {tp * 1e3:.2f} ms: {tp / tz:.1f}x zelvo's time")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--sizes", type=int, nargs="+", default=[1000, 10000, 100000])
    ap.add_argument("--reps", type=int, default=5)
    ap.add_argument("--transport", type=int, default=300, help="side of the transport model")
    ap.add_argument("--peers", action="store_true", help="also time Pyomo, linopy and PuLP")
    args = ap.parse_args()
    run_zelvo(sorted(args.sizes), args.reps)
    run_transport(args.transport, min(args.reps, 3))
    if args.peers:
        run_peers(max(args.sizes), args.reps)


if __name__ == "__main__":
    main()
