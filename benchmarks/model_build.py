"""Speed and memory of building linear expressions.

Run by hand:  PYTHONPATH=<dir holding the zelvo package> python benchmarks/model_build.py [n ...]

For each n (default 1e5 and 1e6) it builds Sum(c[i] * x[i]) and the same sum by a loop of
`e += c[i] * x[i]`, each in a fresh process so that the peak resident memory belongs to that
build alone, and prints seconds per million terms and the peak memory.
"""

import json
import os
import subprocess
import sys

CHILD = r"""
import gc, json, resource, sys, time
import zelvo
n, mode = int(sys.argv[1]), sys.argv[2]
p = zelvo.problem()
x = list(p.addVariables(n))
c = [1.0 + (i % 7) for i in range(n)]
gc.collect()
base = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
t0 = time.perf_counter()
if mode == "Sum":
    e = zelvo.Sum(c[i] * x[i] for i in range(n))
else:
    e = zelvo.expression()
    for i in range(n):
        e += c[i] * x[i]
dt = time.perf_counter() - t0
assert len(e.extractLinear()[0]) == n
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(json.dumps({"seconds": dt, "peak_kb": peak, "before_kb": base}))
"""


def run(n, mode):
    out = subprocess.run([sys.executable, "-c", CHILD, str(n), mode], capture_output=True, text=True,
                         check=True, env=dict(os.environ))
    return json.loads(out.stdout.strip().splitlines()[-1])


def main():
    sizes = [int(float(a)) for a in sys.argv[1:]] or [100_000, 1_000_000]
    print(f"{'n':>9} {'build':>10} {'s/Mterm':>9} {'peak MB':>9} {'growth MB':>10}")
    for n in sizes:
        for mode in ("Sum", "+="):
            r = run(n, mode)
            print(f"{n:>9} {mode:>10} {r['seconds'] / n * 1e6:>9.3f} {r['peak_kb'] / 1024:>9.1f} "
                  f"{(r['peak_kb'] - r['before_kb']) / 1024:>10.1f}")


if __name__ == "__main__":
    main()
