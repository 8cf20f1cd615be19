"""The cost of calling cheap generated methods: instructions per call under callgrind.

Run as `python benchmarks/call_cost.py [calls]`: it measures itself under valgrind's callgrind
(when valgrind is on PATH), once with no calls and once with `calls` calls of each method, and
prints the instructions per call: the difference over the number of calls. Without valgrind it
prints the wall time per call instead (a rough figure).
"""

import os
import re
import shutil
import subprocess
import sys
import time

METHODS = {
    "getProbName": "p.getProbName()",
    "chgObjSense(1)": "p.chgObjSense(1)",
    "chgObjSense(objsense=1)": "p.chgObjSense(objsense=1)",
    "getControl('presolve')": "p.getControl('presolve')",
}


def loop(name, calls):
    import zelvo

    p = zelvo.problem()
    p.addVariable()
    code = compile(f"for _ in range({calls}): {METHODS[name]}", name, "exec")
    start = time.perf_counter()
    exec(code, {"p": p})
    return time.perf_counter() - start


def instructions(name, calls):
    # A fixed hash seed keeps the start-up's own count the same from run to run.
    env = dict(os.environ, PYTHONHASHSEED="0")
    out = subprocess.run(
        ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", sys.executable,
         __file__, "--loop", name, str(calls)], capture_output=True, text=True, check=True,
        env=env)
    return int(re.search(r"Collected : (\d+)", out.stderr).group(1))


def main(argv):
    if argv[:1] == ["--loop"]:
        loop(argv[1], int(argv[2]))
        return
    calls = int(argv[0]) if argv else 100000
    callgrind = shutil.which("valgrind") and not os.environ.get("CALL_COST_WALL")
    # The start-up without calls, measured once.
    base = instructions(next(iter(METHODS)), 0) if callgrind else 0
    for name in METHODS:
        if callgrind:
            per = (instructions(name, calls) - base) / calls
            print(f"{name:28s} {per:10.1f} instructions per call")
        else:
            print(f"{name:28s} {loop(name, calls) / calls * 1e9:10.1f} ns per call")


if __name__ == "__main__":
    main(sys.argv[1:])
