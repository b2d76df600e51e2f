#!/usr/bin/env bash
# One scripted run of the whole program under valgrind's memcheck. Piped keys visit every entry
# of the Main Menu (the first one twice, with a device type chosen by Enter and by its hotkey),
# continue past each confirmation line and end at the exit entry. The program draws on a
# pseudo-terminal of its own made by script(1); without script it runs headless in a session of
# its own. It never draws on the caller's terminal. Fails on any memory error or leak.
#
#   tests/valgrind.sh build/tollvan1
set -euo pipefail

if [ "${1:-}" = --keys ]; then
  # A, Enter: the first device type; a key. a, v: the VCR; a key. B, C, D: each line and a
  # key. E: the end. One key at a time, so that every step is drawn.
  for key in A '\r' ' ' a v ' ' B ' ' C ' ' D ' ' E; do
    sleep 0.2
    printf "$key"
  done
  exit 0
fi

program=${1:?usage: tests/valgrind.sh path/to/tollvan1}
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tollvan1-valgrind.$$.XXXXXX")
trap 'rm -rf "$work"' EXIT
log=$work/memcheck.log

# Memcheck finds the allocator through the dynamic loader: in a statically linked program it
# sees no allocation at all. Such a program is checked as the same build's libraries and entry
# linked dynamically.
if ! readelf -d "$program" 2>/dev/null | grep -q NEEDED; then
  build=$(dirname "$program")
  echo "valgrind: $program is linked statically; checking the same code linked dynamically"
  g++ -std=c++20 -g -I"$here/.." "$here/../app/main.cpp" "$build/libapp.a" "$build/libmenus.a" \
    "$build/libscrnsub.a" "$build/liblists.a" "$build/libconsole_terminal.a" \
    "$build/libconsole_link.a" "$build/libconsole_terminfo.a" "$build/libconsole_render.a" \
    "$build/libconsole_keys.a" "$build/libconsole_core.a" -o "$work/tollvan1"
  program=$work/tollvan1
fi

run=(valgrind --leak-check=full --error-exitcode=1 --track-origins=yes
     --suppressions="$here/valgrind.supp" --log-file="$log" "$program")
status=0
if command -v script >/dev/null 2>&1; then
  printf -v feed '%q --keys' "$here/valgrind.sh"
  printf -v command '%q ' "${run[@]}"
  script -q -e -c "$feed | $command" /dev/null </dev/null >/dev/null 2>&1 || status=$?
else
  "$here/valgrind.sh" --keys | setsid -w "${run[@]}" || status=$?
fi

if [ "$status" -ne 0 ] || ! grep -q 'ERROR SUMMARY: 0 errors' "$log"; then
  cat "$log" >&2
  echo "valgrind: the run failed (status $status)" >&2
  exit 1
fi
grep -E 'ERROR SUMMARY|definitely lost|total heap usage' "$log" | sed 's/^==[0-9]*== //'
echo "valgrind: clean"
