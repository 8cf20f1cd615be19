"""How much of the dense LP's and lqcp's build time the interpreter alone needs.

Run by hand:

    PYTHONPATH=<dir holding the zelvo package> python benchmarks/interpreter_floor.py \
        [--dense 100,300,1000] [--lqcp 300,1000] [--repeats 5] \
        [--floor <build dir>/benchmarks/libzlvo_build]

The dense LP of benchmarks/problem_build.py is written as generator loops over 2-D arrays:

    addConstraint(x[i, j] - y[i, j] >= i for i ... for j ...)
    addConstraint(x[i, j] + y[i, j] >= 0 for i ... for j ...)
    setObjective(Sum(2 * x[i, j] + y[i, j] for i ... for j ...))

"skeleton" runs exactly these loops - the same indexing of object arrays of the class
addVariables returns, the same operators, the same generators consumed by a C function - with small Python integers in
place of variables, the cheapest operands the interpreter has: no modelling object is
made and nothing reaches the solver. No modelling layer driven from these loops can
build the model in less than that time plus the library calls the C++ floor makes
(benchmarks/libzlvo_build times those calls alone). With --floor the program prints
that bound as a multiple of the floor next to the time zelvo takes.

lqcp (a heat equation's control: a quadratic objective over the last time row and the
controls, one six-term stencil row per inner grid point) is written the same way, as the
model-building comparisons write it: squares of differences summed by generators, the
stencil rows by a generator over i and j. Its skeleton runs those loops on integers.
"""

import argparse
import subprocess
import sys
import time

import numpy as np


def best(fn, repeats):
    t = float("inf")
    for _ in range(repeats):
        t0 = time.perf_counter()
        fn()
        t = min(t, time.perf_counter() - t0)
    return t


def object_array(shape, fill):
    """An object array of the class zelvo's arrays of variables have, all `fill`: the
    skeleton reads its elements the way the model reads variables."""
    import zelvo

    a = np.empty(shape, dtype=object).view(zelvo.ndarray)
    a[...] = fill
    return a


def skeleton(n):
    x = object_array((n, n), 1)
    y = object_array((n, n), 2)
    sink = []

    def run():
        sink.clear()
        sink.extend(x[i, j] - y[i, j] >= i for i in range(n) for j in range(n))
        sink.extend(x[i, j] + y[i, j] >= 0 for i in range(n) for j in range(n))
        sum(2 * x[i, j] + y[i, j] for i in range(n) for j in range(n))

    return run


def zelvo_dense(n):
    import zelvo

    def run():
        p = zelvo.problem()
        p.setOutputEnabled(False)
        x = p.addVariables(n, n, name="")
        y = p.addVariables(n, n, name="")
        p.addConstraint(x[i, j] - y[i, j] >= i for i in range(n) for j in range(n))
        p.addConstraint(x[i, j] + y[i, j] >= 0 for i in range(n) for j in range(n))
        p.setObjective(zelvo.Sum(2 * x[i, j] + y[i, j] for i in range(n) for j in range(n)))

    return run


def lqcp_data(n):
    """(dx, dt, h2, a, yt) of lqcp-n; yt has n+1 entries."""
    dx = 1.0 / n
    dt = 1.58 / n
    return dx, dt, dx * dx, 0.001, [0.5 * (1.0 - (j * dx) ** 2) for j in range(n + 1)]


def lqcp_loops(n, y, u, total, constrain):
    """The lqcp model's loops over the arrays y ((n+1) x (n+1)) and u (n), with `total`
    summing generators and `constrain` consuming them."""
    dx, dt, h2, a, yt = lqcp_data(n)

    def sq(e):
        return e * e

    objective = (0.25 * dx * (sq(y[n, 0] - yt[0])
                              + 2 * total(sq(y[n, j] - yt[j]) for j in range(1, n))
                              + sq(y[n, n] - yt[n]))
                 + 0.25 * a * dt * (2 * total(sq(u[i - 1]) for i in range(1, n))
                                    + sq(u[n - 1])))
    constrain(h2 * (y[i + 1, j] - y[i, j])
              == 0.5 * dt * (y[i, j - 1] - 2 * y[i, j] + y[i, j + 1]
                             + y[i + 1, j - 1] - 2 * y[i + 1, j] + y[i + 1, j + 1])
              for i in range(n) for j in range(1, n))
    constrain(y[0, j] == 0 for j in range(n + 1))
    constrain(c for i in range(1, n + 1) for c in (
        y[i, 2] - 4 * y[i, 1] + 3 * y[i, 0] == 0,
        y[i, n - 2] - 4 * y[i, n - 1] + 3 * y[i, n] == 2 * dx * (u[i - 1] - y[i, n])))
    return objective


def skeleton_lqcp(n):
    y = object_array((n + 1, n + 1), 1)
    u = object_array(n, 2)
    sink = []

    def run():
        sink.clear()
        lqcp_loops(n, y, u, sum, sink.extend)

    return run


def zelvo_lqcp(n):
    import zelvo

    def run():
        p = zelvo.problem()
        p.setOutputEnabled(False)
        y = p.addVariables(n + 1, n + 1, name="", lb=0.0, ub=1.0)
        u = p.addVariables(n, name="", lb=-1.0, ub=1.0)
        p.setObjective(lqcp_loops(n, y, u, zelvo.Sum, p.addConstraint))

    return run


MODELS = {"dense": (skeleton, zelvo_dense, "dense LP"), "lqcp": (skeleton_lqcp, zelvo_lqcp, "lqcp")}


def zelvo_in_child(model, n, repeats):
    """zelvo's build time, best of `repeats` fresh interpreters (as problem_build.py runs)."""
    times = []
    for _ in range(repeats):
        out = subprocess.run([sys.executable, __file__, "--child", model, str(n)],
                             capture_output=True, text=True, check=True).stdout
        times.append(float(out.split()[-1]))
    return min(times)


def floor_build(binary, model, n, repeats):
    sizes = [str(n), "2", "2"] if model == "dense" else ["2", "2", str(n)]
    # Only the build is read: a tiny time limit keeps the solves from running.
    out = subprocess.run([binary, *sizes, str(repeats), "1e-6"], capture_output=True,
                         text=True, check=True).stdout
    label = MODELS[model][2]
    for line in out.splitlines():
        parts = line.split()
        if line.startswith(label + " N=") and "libzlvo" in parts[:-1]:
            return float(parts[parts.index("libzlvo") + 1])
    raise SystemExit(f"no {label} figure from {binary}")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--dense", default="100,300")
    ap.add_argument("--lqcp", default="", help="lqcp sizes (none by default)")
    ap.add_argument("--repeats", type=int, default=5)
    ap.add_argument("--floor", help="path of the libzlvo_build program")
    ap.add_argument("--child", nargs=2, help=argparse.SUPPRESS)
    args = ap.parse_args()
    if args.child:
        print(best(MODELS[args.child[0]][1](int(args.child[1])), 1))
        return 0
    print(f"{'model':>8} {'N':>6} {'skeleton s':>11} {'zelvo s':>9}" +
          (f" {'C++ floor s':>12} {'bound/floor':>12} {'zelvo/floor':>12}" if args.floor
           else ""), flush=True)
    for model, sizes in (("dense", args.dense), ("lqcp", args.lqcp)):
        for n in (int(s) for s in sizes.split(",") if s):
            sk = best(MODELS[model][0](n), args.repeats)
            zl = zelvo_in_child(model, n, args.repeats)
            line = f"{model:>8} {n:>6} {sk:>11.3f} {zl:>9.3f}"
            if args.floor:
                fl = floor_build(args.floor, model, n, args.repeats)
                line += f" {fl:>12.3f} {(sk + fl) / fl:>11.2f}x {zl / fl:>11.2f}x"
            print(line, flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
