#!/usr/bin/env bash
# Builds the package and installs it, with the build tools it needs, into the Python environment
# of $PYTHON (default: python3 on PATH, the active virtual environment's).
#
# The build folder is kept between runs and belongs to one environment and checkout
# (build/py-<key>): a second run rebuilds only what changed, the test script (scripts/test.sh)
# builds in the same folder, and a folder left by another environment or machine is never
# read. (A plain `pip install .` builds in a temporary folder of pip's own and never reads
# build/ either.)
#
# Usage: scripts/install.sh [extra]    e.g. scripts/install.sh test (the test tools too)
#        scripts/install.sh --build-dir    prints the build folder
# ZELVO_BUILD_TESTS=ON also builds the C++ tests in that folder; JOBS sets the compile jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
PY=${PYTHON:-python3}
KEY=$("$PY" -c 'import hashlib, os, sys
print(hashlib.sha256("\0".join([sys.prefix, sys.version, os.getcwd()]).encode()).hexdigest()[:12])')
BUILD_DIR=build/py-$KEY
if [ "${1:-}" = "--build-dir" ]; then
  echo "$BUILD_DIR"
  exit 0
fi
EXTRA=${1:+[$1]}
JOBS=${JOBS:-$(nproc)}
"$PY" -m pip install -q --upgrade pip
"$PY" -m pip install -q "scikit-build-core>=0.10" "nanobind>=2.0" "numpy>=2.0" "highsbox>=1.7" \
  cmake ninja
# The build's own output goes to a log beside the build folder; the terminal gets its progress
# (a first build compiles for minutes), and the log's end when it fails.
mkdir -p "$(dirname "$BUILD_DIR")"
LOG="$BUILD_DIR.log"
echo "== Building and installing zelvo with $JOBS compile jobs (log: $LOG)"
set +e
CMAKE_BUILD_PARALLEL_LEVEL=$JOBS "$PY" -m pip install -v --no-build-isolation \
  -Cbuild-dir="$BUILD_DIR" -Ccmake.define.ZELVO_BUILD_TESTS="${ZELVO_BUILD_TESTS:-OFF}" ".$EXTRA" \
  2>&1 | tee "$LOG" | awk '
    /^ *-- Configuring done/ { print "   configured"; fflush() }
    match($0, /^ *\[[0-9]+\/[0-9]+\]/) {
      split(substr($0, RSTART, RLENGTH), nm, /[^0-9]+/)
      if (nm[2] > 0) {
        step = int(10 * nm[2] / nm[3])
        if (step != last) { last = step; printf "   built %d of %d steps\n", nm[2], nm[3]; fflush() }
      }
    }'
STATUS=${PIPESTATUS[0]}
set -e
if [ "$STATUS" -ne 0 ]; then
  echo "!! the build or install failed; the end of $LOG:"
  tail -n 60 "$LOG"
  exit "$STATUS"
fi
echo "   installed"
