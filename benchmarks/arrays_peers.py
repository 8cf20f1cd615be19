"""A x <= b built from arrays by zelvo and by the array forms of linopy and PyOptInterface,
next to the C++ floor: a dense n x n A and a SciPy sparse m x m A with about nnz entries.

Run by hand, in an environment where the peers are installed (they are never dependencies of
this project; a library that cannot be imported is skipped with the reason):

    PYTHONPATH=<dir holding the zelvo package> python benchmarks/arrays_peers.py \
        [--dense 1000] [--sparse 100000] [--nnz 1000000] [--reps 3] [--timeout 600] \
        [--libs zelvo linopy poi] [--floor <build dir>/benchmarks/arrays_floor]

Every cell (library, case, repetition) runs in a fresh process; libraries are interleaved
within each repetition, so drift in the machine's load hits all of them alike; the table
shows medians. Each library writes the product in its own array form:

- zelvo: `zelvo.Dot(A, x) <= b` (the sparse product for the SciPy matrix), then
  `addConstraint`.
- linopy: dense, `x @ A` over a labelled DataArray; sparse, the COO entries picked from x,
  scaled and summed per row with `groupby` (linopy has no sparse-matrix product); rows
  without an entry have no group, so linopy's model lacks those few empty rows.
- PyOptInterface: `add_m_linear_constraints(A, x, Leq, b)` with the NumPy array or a SciPy
  sparse array.

Two times per cell, both after the variables (x >= 0) and the objective (sum of x) exist:
"build" runs to the return of the call that takes the constraints into the library's own
model (PyOptInterface writes straight into HiGHS, linopy keeps xarray data, zelvo the rows of
its library); "hand-off" adds a solve started with a 1e-6 s time limit and presolve off,
which puts the rows into HiGHS for everyone. The C++ floor (benchmarks/arrays_floor.cpp,
built with -DZELVO_BUILD_BENCHMARKS=ON) is the library's row call alone, so it compares with
zelvo's "build". Peak resident memory is read after the hand-off.
"""

import argparse
import json
import os
import resource
import statistics
import subprocess
import sys
import time

HANDOFF_TIME_LIMIT = 1e-6
CASES = ("dense", "sparse")
LIBS = ("zelvo", "linopy", "poi")


# ---- one cell, in its own process ------------------------------------------------------------

def data(case, args):
    """The operands of arrays_build.py: the same generator, seed and order of draws."""
    import numpy as np
    import scipy.sparse as sp     # loaded before any timing, for every library alike
    rng = np.random.default_rng(1)
    dense = rng.normal(size=(args.dense, args.dense))
    if case == "dense":
        return dense, np.ones(args.dense)
    m, nnz = args.sparse, args.nnz
    rows, cols = rng.integers(0, m, nnz), rng.integers(0, m, nnz)
    A = sp.csr_matrix((rng.normal(size=nnz), (rows, cols)), shape=(m, m))
    return A, np.ones(m)


def run_zelvo(case, A, b):
    import zelvo
    zelvo.setOutputEnabled(False)
    p = zelvo.problem()
    x = p.addVariables(len(b), name="")
    p.setObjective(zelvo.Sum(x))
    t0 = time.perf_counter()
    p.addConstraint(zelvo.Dot(A, x) <= b)
    t1 = time.perf_counter()
    p.setControl({"timelimit": HANDOFF_TIME_LIMIT, "presolve": 0})
    p.optimize()
    t2 = time.perf_counter()
    assert p.attributes.rows == len(b)
    return t1 - t0, t2 - t0


def run_linopy(case, A, b):
    import linopy
    import pandas as pd
    import xarray as xr
    m = linopy.Model()
    n = A.shape[1]
    x = m.add_variables(lower=0.0, coords=[pd.RangeIndex(n, name="j")], name="x")
    m.add_objective(x.sum())
    t0 = time.perf_counter()
    rows = pd.RangeIndex(A.shape[0], name="i")
    if case == "dense":
        lhs = x @ xr.DataArray(A, coords=[rows, pd.RangeIndex(n, name="j")])
    else:
        coo = A.tocoo()
        term = pd.RangeIndex(coo.nnz, name="k")
        picked = x.isel(j=xr.DataArray(coo.col, coords=[term]))
        lhs = (picked * xr.DataArray(coo.data, coords=[term])).groupby(
            xr.DataArray(coo.row, coords=[term], name="i")).sum()
    m.add_constraints(lhs <= xr.DataArray(b, coords=[rows]), name="c")
    t1 = time.perf_counter()
    m.solve(solver_name="highs", io_api="direct", output_flag=False,
            time_limit=HANDOFF_TIME_LIMIT, presolve="off")
    t2 = time.perf_counter()
    # Rows without a term (a random sparse A has a few) have no group, so linopy leaves them
    # out; every other row must be there.
    assert m.solver_model.getNumRow() == (len(b) if case == "dense" else nonempty_rows(A))
    return t1 - t0, t2 - t0


def run_poi(case, A, b):
    import pyoptinterface as poi
    from pyoptinterface import highs
    if case == "sparse":
        import scipy.sparse as sp
        A = sp.csr_array(A)       # PyOptInterface takes SciPy's sparse arrays, not matrices
    m = highs.Model()
    m.set_model_attribute(poi.ModelAttribute.Silent, True)
    x = m.add_m_variables(len(b), lb=0.0)
    m.set_objective(poi.quicksum(x), poi.ObjectiveSense.Minimize)
    t0 = time.perf_counter()
    m.add_m_linear_constraints(A, x, poi.Leq, b)
    t1 = time.perf_counter()
    m.set_model_attribute(poi.ModelAttribute.TimeLimitSec, HANDOFF_TIME_LIMIT)
    m.set_raw_parameter("presolve", "off")
    m.optimize()
    t2 = time.perf_counter()
    assert m.number_of_constraints(poi.ConstraintType.Linear) == len(b)
    return t1 - t0, t2 - t0


def nonempty_rows(A):
    import numpy as np
    return int(np.count_nonzero(np.diff(A.indptr)))


RUNNERS = {"zelvo": run_zelvo, "linopy": run_linopy, "poi": run_poi}


def probe(lib):
    if lib == "zelvo":
        import zelvo
        zelvo.problem()
    elif lib == "linopy":
        import linopy
        if "highs" not in linopy.available_solvers:
            raise RuntimeError("linopy finds no HiGHS (highspy)")
    else:
        from pyoptinterface import highs
        highs.Model()


def one(args):
    result = {"lib": args.one, "case": args.case}
    try:
        if args.case is None:
            probe(args.one)
        else:
            A, b = data(args.case, args)
            result["build"], result["handoff"] = RUNNERS[args.one](args.case, A, b)
            result["peak_mb"] = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    except Exception as exc:  # reported to the parent, which prints it and goes on
        result["error"] = f"{type(exc).__name__}: {exc}"
    print(json.dumps(result))
    return 1 if "error" in result else 0


# ---- the grid --------------------------------------------------------------------------------

def child(args, lib, case=None):
    cmd = [sys.executable, os.path.abspath(__file__), "--one", lib, "--dense", str(args.dense),
           "--sparse", str(args.sparse), "--nnz", str(args.nnz)]
    if case:
        cmd += ["--case", case]
    try:
        out = subprocess.run(cmd, capture_output=True, text=True, timeout=args.timeout)
    except subprocess.TimeoutExpired:
        return {"error": f"timeout after {args.timeout} s"}
    lines = [line for line in out.stdout.splitlines() if line.startswith("{")]
    if not lines:
        return {"error": f"no result, exit status {out.returncode}: {out.stderr.strip()[-300:]}"}
    return json.loads(lines[-1])


def floor_times(args):
    out = subprocess.run([args.floor, str(args.dense), str(args.sparse), str(args.nnz), "1"],
                         capture_output=True, text=True, check=True, timeout=args.timeout)
    return {line.split()[0]: float(line.split()[3]) for line in out.stdout.splitlines()}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dense", type=int, default=1000)
    ap.add_argument("--sparse", type=int, default=100000)
    ap.add_argument("--nnz", type=int, default=1000000)
    ap.add_argument("--reps", type=int, default=3)
    ap.add_argument("--timeout", type=float, default=600)
    ap.add_argument("--libs", nargs="+", choices=LIBS, default=list(LIBS))
    ap.add_argument("--floor", help="path of the arrays_floor program")
    ap.add_argument("--one", choices=LIBS, help=argparse.SUPPRESS)
    ap.add_argument("--case", choices=CASES, help=argparse.SUPPRESS)
    args = ap.parse_args()
    if args.one:
        return one(args)

    libs = []
    for lib in args.libs:
        r = child(args, lib)
        if "error" in r:
            print(f"skipping {lib}: {r['error']}")
        else:
            libs.append(lib)
    if not libs:
        print("no library could be imported")
        return 1
    cells = {}
    for rep in range(1, args.reps + 1):
        if args.floor:
            for kind, seconds in floor_times(args).items():
                cells.setdefault(("floor", kind), []).append({"build": seconds})
        for case in CASES:
            for lib in libs:
                r = child(args, lib, case)
                what = r.get("error") or f"build {r['build']:.3f} s, hand-off {r['handoff']:.3f} s"
                print(f"{lib:7s} {case:7s} rep {rep}: {what}", flush=True)
                if "error" not in r:
                    cells.setdefault((lib, case), []).append(r)

    def med(lib, case, key):
        runs = cells.get((lib, case), [])
        values = [r[key] for r in runs if key in r]
        return statistics.median(values) if values else None

    def fmt(v, width=9, digits=3):
        return f"{v:{width}.{digits}f}" if v is not None else f"{'-':>{width}s}"

    print(f"\nmedians of {args.reps} fresh processes; dense {args.dense}x{args.dense}, "
          f"sparse {args.sparse}x{args.sparse} with {args.nnz} random entries")
    print(f"{'case':7s} {'library':7s} {'build s':>9s} {'hand-off s':>10s} {'peak MB':>8s}")
    for case in CASES:
        f = med("floor", case, "build")
        if f is not None:
            print(f"{case:7s} {'floor':7s} {fmt(f)}")
        for lib in libs:
            print(f"{case:7s} {lib:7s} {fmt(med(lib, case, 'build'))} "
                  f"{fmt(med(lib, case, 'handoff'), 10)} {fmt(med(lib, case, 'peak_mb'), 8, 0)}")
    if "zelvo" in libs:
        print(f"\n{'case':7s} {'ratio':22s} {'build':>7s} {'hand-off':>9s}")
        for case in CASES:
            zb, zh = med("zelvo", case, "build"), med("zelvo", case, "handoff")
            others = [("floor", med("floor", case, "build"), None)]
            others += [(lib, med(lib, case, "build"), med(lib, case, "handoff"))
                       for lib in libs if lib != "zelvo"]
            for name, ob, oh in others:
                if ob is None or zb is None:
                    continue
                rh = fmt(zh / oh, 9, 2) if oh and zh else f"{'-':>9s}"
                print(f"{case:7s} {'zelvo / ' + name:22s} {zb / ob:7.2f} {rh}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
