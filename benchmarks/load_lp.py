"""Loading a whole sparse LP from NumPy arrays with problem.loadLP, against the C++ floor.

Run by hand:

    PYTHONPATH=<dir holding the zelvo package> python benchmarks/load_lp.py \
        [--ncols 200000] [--per-col 5] [--repeats 5] \
        [--floor <build dir>/benchmarks/load_lp_floor]

The model (the same as benchmarks/load_lp_floor.cpp builds): ncols columns of per-col
entries each (10^6 non-zeros by default), ncols / 2 rows "<= 100", bounds 0..10. The arrays
exist before the timed call; the figure is the best time of `loadLP` alone (conversion of
the arrays, the library's load, the new variable and constraint objects). With --floor the
C++ program times the library's loader on the same arrays and the ratio is printed.
"""

import argparse
import subprocess
import time

import numpy as np

import zelvo


def arrays(ncols, per_col):
    nrows = ncols // 2
    j = np.repeat(np.arange(ncols, dtype=np.int64), per_col)
    k = np.tile(np.arange(per_col, dtype=np.int64), ncols)
    return dict(
        rowtype=np.array(["L"] * nrows),
        rhs=np.full(nrows, 100.0),
        objcoef=-1.0 - (np.arange(ncols) % 7) / 7.0,
        start=np.arange(ncols + 1, dtype=np.int64) * per_col,
        rowind=((j * 7919 + k * 104729) % nrows).astype(np.int32),
        rowcoef=1.0 + ((j + k) % 10) / 10.0,
        lb=np.zeros(ncols),
        ub=np.full(ncols, 10.0),
    )


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--ncols", type=int, default=200000)
    ap.add_argument("--per-col", type=int, default=5)
    ap.add_argument("--repeats", type=int, default=5)
    ap.add_argument("--floor")
    args = ap.parse_args()
    a = arrays(args.ncols, args.per_col)
    p = zelvo.problem()
    p.setOutputEnabled(False)
    best = float("inf")
    for _ in range(args.repeats):
        t0 = time.perf_counter()
        p.loadLP("bench", **a)
        best = min(best, time.perf_counter() - t0)
    nnz = args.ncols * args.per_col
    print(f"loadLP  {args.ncols} columns, {nnz} non-zeros: {best:.4f} s")
    if args.floor:
        out = subprocess.run([args.floor, str(args.ncols), str(args.per_col),
                              str(args.repeats)], capture_output=True, text=True, check=True)
        floor = float(out.stdout.strip())
        print(f"floor   {floor:.4f} s   ratio {best / floor:.2f}")


if __name__ == "__main__":
    main()
