"""Build and solve times of three models written with the zelvo modelling layer.

Run by hand:

    PYTHONPATH=<dir holding the zelvo package> python benchmarks/problem_build.py \
        [--dense 100,300] [--queens 16,32] [--lqcp 50,100] [--repeats 3] [--names] \
        [--floor <build dir>/benchmarks/libzlvo_build]

Models (the same as the C++ floor, benchmarks/libzlvo_build.cpp, builds through the
library's C functions):
  dense LP  N x N variables x, y; rows x[i,j] - y[i,j] >= i and x[i,j] + y[i,j] >= 0;
            minimise Sum(2x + y).
  n-queens  n x n binaries; at most one queen per row, column and diagonal; maximise queens.
  lqcp-N    linear-quadratic control of a heat equation: a convex QP with (N+1)^2 + N
            variables.
"Build" is everything from the empty problem to the last row, objective and column type
handed to the library (variables, expressions, constraints, objective); "solve" is
`optimize()`. Every run is a child process of its own, so that the peak resident memory
printed belongs to that run alone; times are the best of the repeats. Solves stop at
--timelimit seconds (the status column then says STOPPED): HiGHS's active-set QP solver
needs minutes for lqcp beyond N of about 50. With --floor the C++ program is run for the
same sizes and the ratios Python / C++ are printed (the floor has no time limit).
--no-solve measures the build alone.
"""

import argparse
import json
import os
import subprocess
import sys

CHILD = r"""
import json, resource, sys, time
import zelvo

kind, size, names, limit = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "1", int(sys.argv[4])
vname = {} if names else {"name": ""}


def dense(p, n):
    x = p.addVariables(n, n, **vname)
    y = p.addVariables(n, n, **({"name": "y"} if names else vname))
    p.addConstraint(x[i, j] - y[i, j] >= i for i in range(n) for j in range(n))
    p.addConstraint(x[i, j] + y[i, j] >= 0 for i in range(n) for j in range(n))
    p.setObjective(zelvo.Sum(2 * x[i, j] + y[i, j] for i in range(n) for j in range(n)))


def queens(p, n):
    x = p.addVariables(n, n, vartype=zelvo.binary, **vname)
    p.addConstraint(zelvo.Sum(x[i, j] for j in range(n)) <= 1 for i in range(n))
    p.addConstraint(zelvo.Sum(x[j, i] for j in range(n)) <= 1 for i in range(n))
    for d in range(-(n - 2), n - 1):
        p.addConstraint(zelvo.Sum(x[i, i - d] for i in range(n) if 0 <= i - d < n) <= 1)
        p.addConstraint(zelvo.Sum(x[i, d + n - 1 - i] for i in range(n)
                                  if 0 <= d + n - 1 - i < n) <= 1)
    p.setObjective(zelvo.Sum(x[i, j] for i in range(n) for j in range(n)),
                   sense=zelvo.maximize)


def lqcp(p, n):
    m = n
    dx, T, a = 1.0 / m, 1.58, 0.001
    dt, h2 = T / n, dx * dx
    y = p.addVariables(n + 1, m + 1, ub=1, **vname)
    u = p.addVariables(range(1, n + 1), lb=-1, ub=1, **({"name": "u"} if names else vname))
    yt = [0.5 * (1 - (j * dx) ** 2) for j in range(m + 1)]
    alpha = [(0.25 if j in (0, m) else 0.5) * dx for j in range(m + 1)]
    beta = [0] + [(0.5 if i < n else 0.25) * a * dt for i in range(1, n + 1)]
    p.setObjective(zelvo.Sum(alpha[j] * (y[n, j] - yt[j]) * (y[n, j] - yt[j])
                             for j in range(m + 1))
                   + zelvo.Sum(beta[i] * u[i] * u[i] for i in range(1, n + 1)))
    p.addConstraint(
        -0.5 * dt * y[i, j - 1] + (dt - h2) * y[i, j] - 0.5 * dt * y[i, j + 1]
        - 0.5 * dt * y[i + 1, j - 1] + (h2 + dt) * y[i + 1, j] - 0.5 * dt * y[i + 1, j + 1] == 0
        for i in range(n) for j in range(1, m))
    p.addConstraint(y[0, j] == 0 for j in range(m + 1))
    p.addConstraint(y[i, 2] - 4 * y[i, 1] + 3 * y[i, 0] == 0 for i in range(1, n + 1))
    p.addConstraint(y[i, m - 2] - 4 * y[i, m - 1] + (3 + 2 * dx) * y[i, m] - 2 * dx * u[i] == 0
                    for i in range(1, n + 1))


p = zelvo.problem()
p.setOutputEnabled(False)
if limit > 0:
    p.setControl("timelimit", limit)
t0 = time.perf_counter()
{"dense": dense, "queens": queens, "lqcp": lqcp}[kind](p, size)
build = time.perf_counter() - t0
t0 = time.perf_counter()
status = p.optimize() if limit >= 0 else None
solve = time.perf_counter() - t0 if status else float("nan")
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0
print(json.dumps(dict(build=build, solve=solve, peak=peak,
                      obj=p.attributes.objval if status else float("nan"),
                      status=status[0].name if status else "-", cols=p.attributes.cols,
                      rows=p.attributes.rows)))
"""

LABELS = {"dense": "dense LP N=", "queens": "n-queens n=", "lqcp": "lqcp N="}


def run_child(kind, size, names, limit):
    out = subprocess.run([sys.executable, "-c", CHILD, kind, str(size), "1" if names else "0",
                          str(limit)],
                         capture_output=True, text=True, env=dict(os.environ))
    if out.returncode != 0:
        raise SystemExit(f"{kind} {size} failed:\n{out.stderr}")
    return json.loads(out.stdout.strip().splitlines()[-1])


def best_of(kind, size, names, repeats, limit):
    best = run_child(kind, size, names, limit)
    for _ in range(repeats - 1):
        f = run_child(kind, size, names, limit)
        best["build"] = min(best["build"], f["build"])
        best["solve"] = min(best["solve"], f["solve"])
        best["peak"] = max(best["peak"], f["peak"])
    return best


def floor_figures(binary, sizes, repeats):
    """Runs the C++ floor once for one (dense, queens, lqcp) triple; its libzlvo rows."""
    out = subprocess.run([binary, *(str(s) for s in sizes), str(repeats)],
                         capture_output=True, text=True, check=True).stdout
    rows = {}
    for line in out.splitlines():
        for kind, label in LABELS.items():
            if line.startswith(label):
                parts = line[len(label):].split()
                if parts[1] == "libzlvo":
                    rows[(kind, int(parts[0]))] = dict(build=float(parts[2]),
                                                        solve=float(parts[3]),
                                                        peak=float(parts[4]),
                                                        obj=float(parts[5]))
    return rows


def sizes_arg(text):
    return [int(s) for s in text.split(",") if s]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--dense", type=sizes_arg, default=[100, 300])
    ap.add_argument("--queens", type=sizes_arg, default=[16, 32])
    ap.add_argument("--lqcp", type=sizes_arg, default=[50, 100])
    ap.add_argument("--repeats", type=int, default=3)
    ap.add_argument("--names", action="store_true", help="name the variables (default: none)")
    ap.add_argument("--timelimit", type=int, default=60,
                    help="solve time limit in seconds (0: none); a stopped solve says STOPPED")
    ap.add_argument("--no-solve", action="store_true", help="build only")
    ap.add_argument("--floor", help="path of the libzlvo_build program for ratios")
    args = ap.parse_args()
    plan = [("dense", s) for s in args.dense] + [("queens", s) for s in args.queens] + \
           [("lqcp", s) for s in args.lqcp]

    floor = {}
    if args.floor:
        n = max(len(args.dense), len(args.queens), len(args.lqcp))
        pick = lambda lst, k: lst[min(k, len(lst) - 1)] if lst else 2  # noqa: E731
        for k in range(n):
            floor.update(floor_figures(args.floor, (pick(args.dense, k), pick(args.queens, k),
                                                    pick(args.lqcp, k)), args.repeats))

    print(f"{'model':<18} {'cols':>9} {'rows':>9} {'build s':>9} {'solve s':>9} "
          f"{'peak MB':>8} {'objective':>16} {'status':>10}"
          + ("  build/C++  solve/C++  peak/C++" if floor else ""), flush=True)
    for kind, size in plan:
        f = best_of(kind, size, args.names, args.repeats, -1 if args.no_solve else args.timelimit)
        line = (f"{LABELS[kind] + str(size):<18} {f['cols']:>9} {f['rows']:>9} "
                f"{f['build']:>9.3f} {f['solve']:>9.3f} {f['peak']:>8.1f} {f['obj']:>16.8g} "
                f"{f['status']:>10}")
        c = floor.get((kind, size))
        if c:
            ratio = lambda a, b: f"{a / b:9.1f}x" if b > 0 else "      n/a"  # noqa: E731
            line += (f" {ratio(f['build'], c['build'])} {ratio(f['solve'], c['solve'])} "
                     f"{ratio(f['peak'], c['peak'])}")
            if abs(f["obj"] - c["obj"]) > 1e-6 * max(1.0, abs(c["obj"])):
                line += f"  (C++ objective {c['obj']:.8g})"
        print(line, flush=True)


if __name__ == "__main__":
    main()
