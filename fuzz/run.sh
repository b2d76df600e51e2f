#!/bin/sh
# Builds the key decoder's fuzz target (CMake's keys_fuzz: libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in a clang build folder, and runs it for a bounded time.
#
#   fuzz/run.sh [seconds] [work-dir]
#
# seconds:  how long to fuzz (default 60).
# work-dir: where the run keeps the corpus it grows and any crashing input (default: a new
#           folder under ${TMPDIR:-/tmp}). The seed corpus in fuzz/corpus/keys is only read.
# The target is built in build-fuzz/ at the top of the repository, with clang++ (or $CXX_FUZZ);
# only keys_fuzz is built there. Exit status: 0 when the run found nothing, non-zero when it
# found a broken rule, a crash or a leak (or when the target could not be built).
set -eu

seconds=${1:-60}
repo=$(cd "$(dirname "$0")/.." && pwd)
build="$repo/build-fuzz"
work=${2:-$(mktemp -d "${TMPDIR:-/tmp}/keys-fuzz.XXXXXX")}
cxx=${CXX_FUZZ:-clang++}

mkdir -p "$work/corpus"
cmake -S "$repo" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Debug \
  -DTOLLVAN1_FUZZ=ON -DTOLLVAN1_WERROR=ON -DTOLLVAN1_TESTS=OFF -DTOLLVAN1_BENCH=OFF >/dev/null
cmake --build "$build" --target keys_fuzz -j 8

echo "keys_fuzz: ${seconds}s, corpus and findings in $work"
cd "$work"
exec "$build/keys_fuzz" -max_total_time="$seconds" -print_final_stats=1 -max_len=4096 \
  -artifact_prefix="$work/" "$work/corpus" "$repo/fuzz/corpus/keys"
