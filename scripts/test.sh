#!/usr/bin/env bash
# Installs the test tools and runs every test: the Python suite against the installed package,
# the C++ tests (GoogleTest via CTest), and both again under AddressSanitizer and
# UndefinedBehaviorSanitizer. Set ZELVO_TEST_SANITIZE=0 to skip the sanitizer runs.
set -euo pipefail
cd "$(dirname "$0")/.."
PY=${PYTHON:-python3}
JOBS=${JOBS:-$(nproc)}

# System packages a fresh machine may lack (GoogleTest for the C++ tests).
if [ ! -f /usr/include/gtest/gtest.h ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq libgtest-dev
fi

echo "== Python packages"
$PY -m pip install -q --upgrade pip
$PY -m pip install -q ".[test]" nanobind highsbox cmake ninja

echo "== Python tests"
(cd tests && $PY -m pytest -q -p no:cacheprovider .)

echo "== C++ tests"
cmake -S . -B build/cpp-tests -G Ninja -DZELVO_BUILD_MODULE=OFF -DZELVO_BUILD_TESTS=ON \
  -DPython_EXECUTABLE="$(command -v $PY)" >/dev/null
cmake --build build/cpp-tests -j "$JOBS"
ctest --test-dir build/cpp-tests --output-on-failure -j "$JOBS"

if [ "${ZELVO_TEST_SANITIZE:-1}" != "0" ]; then
  echo "== C++ tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  cmake -S . -B build/cpp-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELVO_SANITIZE=ON \
    -DZELVO_BUILD_MODULE=OFF -DZELVO_BUILD_TESTS=ON -DPython_EXECUTABLE="$(command -v $PY)" >/dev/null
  cmake --build build/cpp-asan -j "$JOBS"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build/cpp-asan --output-on-failure -j "$JOBS"

  echo "== Python tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  rm -rf build/py-asan-site
  $PY -m pip install -q --no-deps --target build/py-asan-site \
    -Ccmake.define.ZELVO_SANITIZE=ON -Ccmake.build-type=RelWithDebInfo \
    -Cbuild-dir=build/py-asan .
  ASAN_LIB=$(gcc -print-file-name=libasan.so)
  UBSAN_LIB=$(gcc -print-file-name=libubsan.so)
  # The interpreter itself is not instrumented: leaks at exit are the interpreter's own.
  # PYTHONMALLOC=malloc routes the small-object allocator (objects and coefficient maps)
  # through the sanitizer's malloc, so that overruns and use after free there are seen too.
  (cd tests && PYTHONPATH="$PWD/../build/py-asan-site" LD_PRELOAD="$ASAN_LIB $UBSAN_LIB" \
    PYTHONMALLOC=malloc ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ZELVO_UNDER_SANITIZER=1 $PY -m pytest -q -p no:cacheprovider .)
fi
echo "== All tests passed"
