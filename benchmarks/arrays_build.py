"""Build times of A x <= b written with arrays: a dense A through Dot and a SciPy sparse A
through the sparse product.

Run by hand:

    PYTHONPATH=<dir holding the zelvo package> python benchmarks/arrays_build.py \
        [--dense 1000] [--sparse 100000] [--nnz 1000000] [--repeats 3] \
        [--floor <build dir>/benchmarks/arrays_floor]

For each case it prints the best of the repeats of three phases: the product (Dot), the
comparison with b (an array of constraints) and problem.addConstraint (the rows handed to the
library), and the whole build. With --floor the C++ program (benchmarks/arrays_floor.cpp, built
with -DZELVO_BUILD_BENCHMARKS=ON) hands rows of the same sizes to the library directly, and the
ratio of the Python build to that floor is printed.
"""

import argparse
import subprocess
import time

import numpy as np

import zelvo


def best(fn, repeats):
    times = []
    for _ in range(repeats):
        t = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t)
    return min(times)


def build(A, n, b, repeats):
    phases = {}

    def run():
        p = zelvo.problem()
        zelvo.setOutputEnabled(False)
        x = p.addVariables(n)
        t0 = time.perf_counter()
        ax = zelvo.Dot(A, x)
        t1 = time.perf_counter()
        cons = ax <= b
        t2 = time.perf_counter()
        p.addConstraint(cons)
        t3 = time.perf_counter()
        for k, v in (("Dot", t1 - t0), ("compare", t2 - t1), ("addConstraint", t3 - t2)):
            phases[k] = min(phases.get(k, v), v)
        assert p.attributes.rows == len(b)

    total = best(run, repeats)
    return phases, total


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dense", type=int, default=1000)
    ap.add_argument("--sparse", type=int, default=100000)
    ap.add_argument("--nnz", type=int, default=1000000)
    ap.add_argument("--repeats", type=int, default=3)
    ap.add_argument("--floor", help="path of the arrays_floor program")
    args = ap.parse_args()
    floors = {}
    if args.floor:
        out = subprocess.run([args.floor, str(args.dense), str(args.sparse), str(args.nnz),
                              str(args.repeats)], capture_output=True, text=True, check=True)
        for line in out.stdout.splitlines():
            kind, _, _, seconds = line.split()
            floors[kind] = float(seconds)
    rng = np.random.default_rng(1)
    cases = []
    n = args.dense
    cases.append((f"dense {n}x{n} Dot", rng.normal(size=(n, n)), n, np.ones(n)))
    try:
        import scipy.sparse as sp
        m = args.sparse
        rows, cols = rng.integers(0, m, args.nnz), rng.integers(0, m, args.nnz)
        A = sp.csr_matrix((rng.normal(size=args.nnz), (rows, cols)), shape=(m, m))
        cases.append((f"sparse {m}x{m} ({A.nnz} nnz) csr", A, m, np.ones(m)))
    except ImportError:
        print("SciPy missing: sparse case skipped")
    print(f"{'case':40s} {'Dot':>9s} {'compare':>9s} {'addCons':>9s} {'total':>9s}"
          f" {'floor':>9s} {'ratio':>7s}")
    for name, A, n, b in cases:
        phases, total = build(A, n, b, args.repeats)
        build_time = phases["Dot"] + phases["compare"] + phases["addConstraint"]
        floor = floors.get(name.split()[0])
        tail = f" {floor:9.3f} {build_time / floor:7.1f}" if floor else ""
        print(f"{name:40s} {phases['Dot']:9.3f} {phases['compare']:9.3f} "
              f"{phases['addConstraint']:9.3f} {total:9.3f}{tail}")


if __name__ == "__main__":
    main()
