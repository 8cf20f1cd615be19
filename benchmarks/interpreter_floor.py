"""How much of the dense LP's build time the interpreter alone needs.

Run by hand:

    PYTHONPATH=<dir holding the zelvo package> python benchmarks/interpreter_floor.py \
        [--dense 100,300,1000] [--repeats 5] [--floor <build dir>/benchmarks/libzlvo_build]

The dense LP of benchmarks/problem_build.py is written as generator loops over 2-D arrays:

    addConstraint(x[i, j] - y[i, j] >= i for i ... for j ...)
    addConstraint(x[i, j] + y[i, j] >= 0 for i ... for j ...)
    setObjective(Sum(2 * x[i, j] + y[i, j] for i ... for j ...))

"skeleton" runs exactly these loops - the same indexing of object arrays, the same
operators, the same generators consumed by a C function - with small Python integers in
place of variables, the cheapest operands the interpreter has: no modelling object is
made and nothing reaches the solver. No modelling layer driven from these loops can
build the model in less than that time plus the library calls the C++ floor makes
(benchmarks/libzlvo_build times those calls alone). With --floor the program prints
that bound as a multiple of the floor next to the time zelvo takes.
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


def skeleton(n):
    x = np.empty((n, n), dtype=object)
    y = np.empty((n, n), dtype=object)
    x[...] = 1
    y[...] = 2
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


def zelvo_in_child(n, repeats):
    """zelvo's build time, best of `repeats` fresh interpreters (as problem_build.py runs)."""
    times = []
    for _ in range(repeats):
        out = subprocess.run([sys.executable, __file__, "--child", str(n)], capture_output=True,
                             text=True, check=True).stdout
        times.append(float(out.split()[-1]))
    return min(times)


def floor_build(binary, n, repeats):
    out = subprocess.run([binary, str(n), "2", "2", str(repeats)], capture_output=True,
                         text=True, check=True).stdout
    for line in out.splitlines():
        parts = line.split()
        if line.startswith("dense LP") and len(parts) > 4 and parts[3] == "libzlvo":
            return float(parts[4])
    raise SystemExit("no dense LP figure from " + binary)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--dense", default="100,300")
    ap.add_argument("--repeats", type=int, default=5)
    ap.add_argument("--floor", help="path of the libzlvo_build program")
    ap.add_argument("--child", type=int, help=argparse.SUPPRESS)
    args = ap.parse_args()
    if args.child:
        print(best(zelvo_dense(args.child), 1))
        return 0
    print(f"{'N':>6} {'skeleton s':>11} {'zelvo s':>9}" +
          (f" {'C++ floor s':>12} {'bound/floor':>12} {'zelvo/floor':>12}" if args.floor
           else ""), flush=True)
    for n in (int(s) for s in args.dense.split(",") if s):
        sk = best(skeleton(n), args.repeats)
        zl = zelvo_in_child(n, args.repeats)
        line = f"{n:>6} {sk:>11.3f} {zl:>9.3f}"
        if args.floor:
            fl = floor_build(args.floor, n, args.repeats)
            line += f" {fl:>12.3f} {(sk + fl) / fl:>11.2f}x {zl / fl:>11.2f}x"
        print(line, flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
