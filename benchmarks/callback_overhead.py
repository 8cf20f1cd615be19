"""Cost of Python callbacks during solves.

Run by hand:

    PYTHONPATH=<dir holding the zelvo package> python benchmarks/callback_overhead.py \
        [--repeats 9] [--instance <dir>/egout.mps ...]

1. Round trip of an empty callback: an LP solved with lplogfreq = 1 and presolve off, with
   and without an lplog callback that does nothing; the difference of the best times divided
   by the number of calls is the cost of one call (solver -> trampoline -> view -> Python
   function -> back), in nanoseconds.
2. Slowdown of a MIP on the node engine with a no-op intsol and a no-op optnode callback
   against the same solve without callbacks (nodeengine = 1 in both).
3. The node engine against HiGHS's MIP solver on the instances given (default: the small
   MIPLIB instances egout, flugpl, lseu and p0548 beside the checkout).

The solves with and without callbacks alternate, so both see the same machine load.
"""

import argparse
import os
import random
import time

import zelvo as zv


def lp(n=1000, m=600, k=6, seed=1):
    """A sparse LP: over a thousand cheap simplex iterations, each raising lplog."""
    rnd = random.Random(seed)
    p = zv.problem()
    p.setOutputEnabled(False)
    x = p.addVariables(n, lb=0, ub=10)
    for _ in range(m):
        p.addConstraint(zv.Sum(rnd.random() * x[j] for j in rnd.sample(range(n), k))
                        <= 10 + rnd.random())
    p.setObjective(zv.Sum(-(1 + rnd.random()) * x[j] for j in range(n)))
    p.controls.presolve = 0
    p.controls.lplogfreq = 1
    return p


def knapsack(n=40, seed=2):
    rnd = random.Random(seed)
    p = zv.problem()
    p.setOutputEnabled(False)
    x = p.addVariables(n, vartype=zv.binary)
    w = [rnd.randint(5, 40) for _ in range(n)]
    v = [wi + rnd.randint(0, 10) for wi in w]
    p.addConstraint(zv.Sum(wi * xi for wi, xi in zip(w, x)) <= sum(w) // 3)
    p.addConstraint(zv.Sum(w[(i * 7) % n] * xi for i, xi in enumerate(x)) <= sum(w) // 3)
    p.setObjective(zv.Sum(vi * xi for vi, xi in zip(v, x)), sense=zv.maximize)
    p.controls.nodeengine = 1
    return p


def paired(make, register, solve, repeats):
    """Best times of the solve without and with the callbacks, run alternately; calls made."""
    plain, hooked, calls = [], [], 0
    for _ in range(repeats):
        for times, reg in ((plain, None), (hooked, register)):
            p = make()
            counter = reg(p) if reg else None
            t = time.perf_counter()
            solve(p)
            times.append(time.perf_counter() - t)
            if counter:
                calls = counter[0]
    return min(plain), min(hooked), calls


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--repeats", type=int, default=9)
    here = os.path.dirname(os.path.abspath(__file__))
    ap.add_argument("--instance", nargs="*",
                    default=[os.path.join(here, "..", "..", "shared", "data", "instances",
                                          f"{name}.mps")
                             for name in ("egout", "flugpl", "lseu", "p0548")])
    a = ap.parse_args()

    def empty_lplog(p):
        count = [0]

        def cb(view, data):
            count[0] += 1

        p.addLplogCallback(cb)
        return count

    t0, t1, calls = paired(lp, empty_lplog, lambda p: p.lpOptimize(), a.repeats)
    print(f"empty lplog callback: {calls} calls, {(t1 - t0) / max(calls, 1) * 1e9:.0f} ns per call "
          f"(solve {t0 * 1e3:.1f} ms without, {t1 * 1e3:.1f} ms with)")

    def noop_mip(p):
        count = [0]

        def cb(view, data, *args):
            count[0] += 1

        p.addIntsolCallback(cb)
        p.addOptnodeCallback(cb)
        return count

    m0, m1, calls = paired(knapsack, noop_mip, lambda p: p.optimize(), a.repeats)
    print(f"node engine MIP: {m0 * 1e3:.1f} ms without callbacks, {m1 * 1e3:.1f} ms with no-op "
          f"intsol + optnode ({calls} calls): slowdown x{m1 / m0:.2f}")

    for path in a.instance:
        if not os.path.exists(path):
            continue
        took = []
        for engine in (0, 1):
            p = zv.problem()
            p.setOutputEnabled(False)
            p.readProb(path)
            p.controls.nodeengine = engine
            t = time.perf_counter()
            p.optimize()
            took.append(time.perf_counter() - t)
            print(f"{os.path.basename(path)}: {'node engine' if engine else 'HiGHS MIP  '} "
                  f"{took[-1]:.2f} s, objective {p.attributes.objval:.6g}")
        print(f"{os.path.basename(path)}: node engine / HiGHS MIP = {took[1] / took[0]:.2f}")

if __name__ == "__main__":
    main()
