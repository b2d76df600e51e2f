#!/usr/bin/env bash
# clang-tidy over the production code (console/, scrnsub/, lists/, menus/, app/) with the checks
# of .clang-tidy at the top of the repository. Any finding is an error: the exit status is
# non-zero when clang-tidy reports anything.
#
#   tools/tidy.sh [build-dir]
#
# build-dir: a configured build folder with compile_commands.json (default: build).
# The clang-tidy used is $CLANG_TIDY, else clang-tidy-16 or clang-tidy-15: the versions the
# production code is kept clean with (CI installs clang-tidy-16).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build}

tidy=${CLANG_TIDY:-}
if [ -z "$tidy" ]; then
  for candidate in clang-tidy-16 clang-tidy-15; do
    if command -v "$candidate" >/dev/null 2>&1; then
      tidy=$candidate
      break
    fi
  done
fi
if [ -z "$tidy" ]; then
  echo "tidy: no clang-tidy of version 15 or later (Debian package clang-tidy-16)" >&2
  exit 1
fi
if [ ! -f "$build/compile_commands.json" ]; then
  echo "tidy: $build/compile_commands.json is missing: configure the build first" >&2
  exit 1
fi

cd "$repo"
mapfile -t sources < <(git ls-files 'console/*.cpp' 'scrnsub/*.cpp' 'lists/*.cpp' \
  'menus/*.cpp' 'app/*.cpp')
echo "tidy: $("$tidy" --version | grep -m1 -o 'version [0-9.]*'), ${#sources[@]} files"
# clang's own count of the warnings it generated (nearly all in the system headers, none of them
# checked) is left out of the output.
printf '%s\n' "${sources[@]}" |
  xargs -P "${TIDY_JOBS:-8}" -n 1 "$tidy" -p "$build" --quiet 2>&1 |
  { grep -v '^[0-9]* warnings\? generated\.$' || true; }
echo "tidy: clean"
