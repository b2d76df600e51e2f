#!/bin/sh
# Builds the fuzz targets (CMake's keys_fuzz and terminfo_fuzz: libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in a clang build folder, and runs each for a bounded time: the key
# decoder two thirds of it, the terminfo entry reader the rest.
#
#   fuzz/run.sh [seconds] [work-dir]
#
# seconds:  how long to fuzz in all (default 60).
# work-dir: where the runs keep the corpora they grow and any crashing input, in keys/ and
#           terminfo/ (default: a new folder under ${TMPDIR:-/tmp}). The key decoder's seed
#           corpus in fuzz/corpus/keys is only read; the entry reader's seeds are the system's
#           own compiled entries of a few terminal types, copied into its corpus.
# The targets are built in build-fuzz/ at the top of the repository, with clang++ (or
# $CXX_FUZZ); only they are built there. Exit status: 0 when no run found anything, non-zero
# when one found a broken rule, a crash or a leak (or when a target could not be built).
set -eu

seconds=${1:-60}
repo=$(cd "$(dirname "$0")/.." && pwd)
build="$repo/build-fuzz"
work=${2:-$(mktemp -d "${TMPDIR:-/tmp}/tollvan1-fuzz.XXXXXX")}
cxx=${CXX_FUZZ:-clang++}
keys_seconds=$((seconds * 2 / 3))
terminfo_seconds=$((seconds - keys_seconds))

mkdir -p "$work/keys/corpus" "$work/terminfo/corpus"
cmake -S "$repo" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Debug \
  -DTOLLVAN1_FUZZ=ON -DTOLLVAN1_WERROR=ON -DTOLLVAN1_TESTS=OFF -DTOLLVAN1_BENCH=OFF >/dev/null
cmake --build "$build" --target keys_fuzz terminfo_fuzz -j 4

for term in xterm xterm-256color xterm-direct linux vt100 screen dumb; do
  for dir in /etc/terminfo /lib/terminfo /usr/share/terminfo; do
    entry="$dir/$(printf %.1s "$term")/$term"
    if [ -f "$entry" ]; then
      cp "$entry" "$work/terminfo/corpus/$term"
      break
    fi
  done
done

# fuzz TARGET SECONDS CORPUS...: one target's run in its own folder.
fuzz() {
  target=$1 time=$2
  shift 2
  echo "$target: ${time}s, corpus and findings in $work/$target"
  (cd "$work/$target" && "$build/${target}_fuzz" -max_total_time="$time" -print_final_stats=1 \
    -max_len=4096 -artifact_prefix="$work/$target/" "$work/$target/corpus" "$@")
}

fuzz keys "$keys_seconds" "$repo/fuzz/corpus/keys"
fuzz terminfo "$terminfo_seconds"
