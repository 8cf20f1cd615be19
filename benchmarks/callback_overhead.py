"""Cost of Python callbacks during solves.

Run by hand:

    PYTHONPATH=<dir holding the zelvo package> python benchmarks/callback_overhead.py \
        [--repeats 5] [--instance <dir>/egout.mps]

1. Round trip of an empty callback: an LP solved with lplogfreq = 1 and presolve off, with
   and without an lplog callback that does nothing; the difference of the best times divided
   by the number of calls is the cost of one call (solver -> trampoline -> view -> Python
   function -> back), in nanoseconds.
2. Slowdown of a MIP on the node engine with a no-op intsol and a no-op optnode callback
   against the same solve without callbacks (nodeengine = 1 in both).
3. The node engine against HiGHS's MIP solver on the instance given (default: the small
   MIPLIB instance egout beside the checkout).
"""

import argparse
import os
import random
import time

import zelvo as zv


def lp(n=120, m=160, seed=1):
    rnd = random.Random(seed)
    p = zv.problem()
    p.setOutputEnabled(False)
    x = p.addVariables(n, lb=0, ub=10)
    for _ in range(m):
        p.addConstraint(zv.Sum(rnd.random() * x[j] for j in range(n)) <= 10 + rnd.random())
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


def best(make, register, solve, repeats):
    times, calls = [], 0
    for _ in range(repeats):
        p = make()
        counter = register(p)
        t = time.perf_counter()
        solve(p)
        times.append(time.perf_counter() - t)
        calls = counter[0] if counter else 0
    return min(times), calls


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--repeats", type=int, default=5)
    here = os.path.dirname(os.path.abspath(__file__))
    ap.add_argument("--instance",
                    default=os.path.join(here, "..", "..", "shared", "data", "instances",
                                         "egout.mps"))
    a = ap.parse_args()

    def none(p):
        return None

    def empty_lplog(p):
        count = [0]

        def cb(view, data):
            count[0] += 1

        p.addLplogCallback(cb)
        return count

    t0, _ = best(lp, none, lambda p: p.lpOptimize(), a.repeats)
    t1, calls = best(lp, empty_lplog, lambda p: p.lpOptimize(), a.repeats)
    print(f"empty lplog callback: {calls} calls, {(t1 - t0) / max(calls, 1) * 1e9:.0f} ns per call "
          f"(solve {t0 * 1e3:.1f} ms without, {t1 * 1e3:.1f} ms with)")

    def noop_mip(p):
        count = [0]

        def cb(view, data, *args):
            count[0] += 1

        p.addIntsolCallback(cb)
        p.addOptnodeCallback(cb)
        return count

    m0, _ = best(knapsack, none, lambda p: p.optimize(), a.repeats)
    m1, calls = best(knapsack, noop_mip, lambda p: p.optimize(), a.repeats)
    print(f"node engine MIP: {m0 * 1e3:.1f} ms without callbacks, {m1 * 1e3:.1f} ms with no-op "
          f"intsol + optnode ({calls} calls): slowdown x{m1 / m0:.2f}")

    if os.path.exists(a.instance):
        for engine in (0, 1):
            p = zv.problem()
            p.setOutputEnabled(False)
            p.read(a.instance)
            p.controls.nodeengine = engine
            t = time.perf_counter()
            p.optimize()
            print(f"{os.path.basename(a.instance)}: {'node engine' if engine else 'HiGHS MIP  '} "
                  f"{time.perf_counter() - t:.2f} s, objective {p.attributes.objval:.6g}")


if __name__ == "__main__":
    main()
