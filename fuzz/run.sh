#!/bin/sh
# Builds the key decoder's fuzz target with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs it for a bounded time.
#
#   fuzz/run.sh [seconds] [work-dir]
#
# seconds:  how long to fuzz (default 60).
# work-dir: where the run keeps the corpus it grows and any crashing input (default: a new
#           folder under ${TMPDIR:-/tmp}). The seed corpus in fuzz/corpus/keys is only read.
# The program is built in build-fuzz/ at the top of the repository. Exit status: 0 when the run
# found nothing, non-zero when it found a broken rule, a crash or a leak.
set -eu

seconds=${1:-60}
repo=$(cd "$(dirname "$0")/.." && pwd)
build="$repo/build-fuzz"
work=${2:-$(mktemp -d "${TMPDIR:-/tmp}/keys-fuzz.XXXXXX")}
cxx=${CXX_FUZZ:-clang++}

mkdir -p "$build" "$work/corpus"
"$cxx" -std=c++20 -g -O1 -Wall -Wextra -Wpedantic -Werror \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I"$repo" \
  "$repo/fuzz/keys_fuzz.cpp" "$repo/console/keys.cpp" "$repo/console/cp437.cpp" \
  -o "$build/keys_fuzz"

echo "keys_fuzz: ${seconds}s, corpus and findings in $work"
cd "$work"
exec "$build/keys_fuzz" -max_total_time="$seconds" -print_final_stats=1 -max_len=4096 \
  -artifact_prefix="$work/" "$work/corpus" "$repo/fuzz/corpus/keys"
