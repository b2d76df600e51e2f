#!/usr/bin/env bash
# Takes the README's picture: runs the program in a private tmux server on an 80 x 25 pane,
# captures the start-up screen with the Main Menu open, colours included, and renders it to
# docs/startup.svg. Needs tmux and a C++ compiler; build the program first
# (cmake -B build && cmake --build build -j 4).
#
#   tools/screenshot.sh [PROGRAM [OUTPUT]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$root/build/tollvan1}
output=${2:-$root/docs/startup.svg}
[ -x "$program" ] || { echo "no program at $program: build it first" >&2; exit 1; }

export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset TMUX
work=$(mktemp -d)
# A private server whose socket goes away with the work directory.
tmux() { command tmux -u -S "$work/tmux" -f /dev/null "$@"; }
cleanup() {
  tmux kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"${CXX:-c++}" -std=c++20 -O1 -I"$root/tests" -o "$work/capture_to_svg" \
  "$root/tools/capture_to_svg.cpp" "$root/tests/support/sgr.cpp"

tmux new-session -d -x 80 -y 25 -e LANG=C.UTF-8 "$program"
# The picture is complete once two captures a moment apart agree and show the menu and the
# frame's last corner.
previous=
for _ in $(seq 200); do
  sleep 0.05
  tmux capture-pane -p -e -N >"$work/capture"
  current=$(cat "$work/capture")
  if [ "$current" = "$previous" ] && grep -q '\[Main Menu\]' "$work/capture" &&
    tail -n 1 "$work/capture" | grep -q '┘'; then
    break
  fi
  previous=$current
done
grep -q '\[Main Menu\]' "$work/capture" || { echo "the Main Menu did not appear" >&2; exit 1; }
tmux send-keys e

mkdir -p "$(dirname "$output")"
"$work/capture_to_svg" "tollvan1: the start-up screen with the Main Menu open" \
  <"$work/capture" >"$output"
echo "wrote $output"
