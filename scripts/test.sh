#!/usr/bin/env bash
# Installs the test tools and runs every test: the Python suite against the installed package and
# the C++ tests (GoogleTest via CTest). With ZELVO_TEST_SANITIZE=1 (CI sets it; off for a run by
# hand) both run again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
PY=${PYTHON:-python3}
JOBS=${JOBS:-$(nproc)}

# Every test reads only files of the checkout: the published instances it solves are in tests/data.
# (By hand, ZLVO_INSTANCE_DIR=<folder of .mps files> widens the file round trip and the mutation
# run to another collection.)

echo "== Layer direction of the module's includes"
$PY tools/check_layers.py

echo "== Every type slot behind the barrier"
$PY tools/check_slots.py

echo "== Generated files"
# The control and attribute table and the files written from it agree.
$PY tools/gen_params.py --check

# GoogleTest for the C++ tests: installed from Debian's libgtest-dev with apt when missing, which
# needs root or sudo; without them the C++ tests are skipped with a message.
HAVE_GTEST=1
if [ ! -f /usr/include/gtest/gtest.h ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then SUDO="sudo"; else SUDO="none"; fi
  fi
  if [ "$SUDO" != "none" ] && command -v apt-get >/dev/null; then
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq libgtest-dev
  else
    HAVE_GTEST=0
    echo "!! GoogleTest (Debian package libgtest-dev) is missing and cannot be installed here"
    echo "!! (installing needs apt-get and root or password-less sudo): the C++ tests are SKIPPED."
  fi
fi

echo "== Generated entry points match their method tables"
$PY tools/gen_methods.py --check
$PY tools/gen_callbacks.py --check

echo "== Python packages"
# The package builds in the folder scripts/install.sh keeps for this environment (the one the
# README's first command built in: only what changed since is compiled again), together with the
# C++ tests, so that the solver library and the module's layers are compiled once for both.
CPP_TESTS=OFF; [ "$HAVE_GTEST" = 1 ] && CPP_TESTS=ON
BUILD_DIR=$(PYTHON=$PY ./scripts/install.sh --build-dir)
PYTHON=$PY JOBS=$JOBS ZELVO_BUILD_TESTS=$CPP_TESTS ./scripts/install.sh test

echo "== Type check of the examples and a typed use against the stub"
# mypy's settings (pyproject.toml) read the package from src/, the stub standing for the core.
$PY -m mypy examples tests/typing

echo "== Python tests"
(cd tests && $PY -m pytest -q -rs -p no:cacheprovider .)

if [ "$HAVE_GTEST" = 1 ]; then
  echo "== C++ tests"
  ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS"
fi

if [ "${ZELVO_TEST_SANITIZE:-0}" != "0" ]; then
  echo "== Build under AddressSanitizer and UndefinedBehaviorSanitizer"
  rm -rf build/py-asan-site
  CMAKE_BUILD_PARALLEL_LEVEL=$JOBS $PY -m pip install -q --no-deps --no-build-isolation \
    --target build/py-asan-site -Ccmake.define.ZELVO_SANITIZE=ON \
    -Ccmake.define.ZELVO_BUILD_TESTS=$CPP_TESTS -Ccmake.build-type=RelWithDebInfo \
    -Cbuild-dir="$BUILD_DIR-asan" .

  if [ "$HAVE_GTEST" = 1 ]; then
    echo "== C++ tests under AddressSanitizer and UndefinedBehaviorSanitizer"
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir "$BUILD_DIR-asan" --output-on-failure -j "$JOBS"
  fi

  echo "== Python tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  ASAN_LIB=$(gcc -print-file-name=libasan.so)
  UBSAN_LIB=$(gcc -print-file-name=libubsan.so)
  # The interpreter itself is not instrumented: leaks at exit are the interpreter's own.
  # PYTHONMALLOC=malloc routes the small-object allocator (objects and coefficient maps)
  # through the sanitizer's malloc, so that overruns and use after free there are seen too.
  (cd tests && PYTHONPATH="$PWD/../build/py-asan-site" LD_PRELOAD="$ASAN_LIB $UBSAN_LIB" \
    PYTHONMALLOC=malloc ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ZELVO_UNDER_SANITIZER=1 $PY -m pytest -q -rs -p no:cacheprovider .)
else
  echo "== Sanitizer runs skipped (ZELVO_TEST_SANITIZE=1 runs them, as CI does)"
fi
if [ "$HAVE_GTEST" = 1 ]; then
  echo "== All tests passed"
else
  echo "== Python tests passed; C++ tests SKIPPED (GoogleTest missing)"
fi
