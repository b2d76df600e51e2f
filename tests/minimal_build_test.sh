#!/usr/bin/env bash
# The build on a machine without GoogleTest and Google Benchmark: configured with both hidden,
# it says in one line each that the tests and the microbenchmarks are left out and which Debian
# package brings them, builds the program and the pty benchmark, and the program runs; ctest as
# the README runs it fails there, since no test ran.
#
#   tests/minimal_build_test.sh [build-dir]     (default: build-minimal)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-minimal}

rm -rf "$build"
mkdir -p "$build"
cmake -S "$repo" -B "$build" -DTOLLVAN1_WERROR=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON |
  tee "$build/configure.log"
cmake --build "$build" -j 4

status=0
grep -qx -- '-- tollvan1: GoogleTest not found, the tests are left out (Debian package libgtest-dev)' \
  "$build/configure.log" || { echo "minimal_build_test: no line on the tests left out" >&2; status=1; }
grep -q -- '-- tollvan1: Google Benchmark not found, .* left out (Debian package libbenchmark-dev)' \
  "$build/configure.log" || { echo "minimal_build_test: no line on the benchmark left out" >&2; status=1; }
for built in tollvan1 bench/tollvan1-bench; do
  [ -x "$build/$built" ] || { echo "minimal_build_test: $build/$built was not built" >&2; status=1; }
done
for left_out in tests/unit_tests bench/tollvan1-micro; do
  [ ! -e "$build/$left_out" ] || { echo "minimal_build_test: $build/$left_out was built" >&2; status=1; }
done
if ctest --test-dir "$build" --no-tests=error >"$build/ctest.log" 2>&1; then
  echo "minimal_build_test: ctest --no-tests=error passed without the tests" >&2
  status=1
fi
run=0
printf E | setsid -w "$build/tollvan1" >/dev/null || run=$?
[ "$run" -eq 0 ] || { echo "minimal_build_test: the program ended with status $run" >&2; status=1; }
if [ "$status" -eq 0 ]; then
  echo "minimal_build_test: $build/tollvan1 built and ran without the test libraries"
fi
exit "$status"
