#!/usr/bin/env bash
# The test of .ci/run's step runner (.ci/steps.sh): a step whose build fails ends the run with a
# non-zero status before any later step, also when the build is the first command of an && list
# like the README's; the same steps with a build that works run to the end with status 0. And
# .ci/run itself runs no && list outside a step, where set -e would pass over its failures.
#
#   tests/ci_script_test.sh
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tollvan1-ci-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

# A project of one program; broken, its source does not compile.
make_project() {  # make_project DIR SOURCE
  mkdir -p "$1"
  printf 'cmake_minimum_required(VERSION 3.20)\nproject(probe CXX)\nadd_executable(probe main.cpp)\n' \
    >"$1/CMakeLists.txt"
  printf '%s\n' "$2" >"$1/main.cpp"
}
make_project "$work/good" 'int main() { return 0; }'
make_project "$work/broken" 'int main() { return no_such_name; }'

# A CI run in the pattern of .ci/run: a build-and-test step written as the README's command, a
# later step, and the closing line. Prints its output; its status is the run's.
run_ci() {  # run_ci PROJECT-DIR RUN-DIR
  local project=$1 run=$2
  mkdir -p "$run"
  bash -c '
    set -euo pipefail
    source "$1/.ci/steps.sh"
    step "build and test" "cmake -S $2 -B $3/build && cmake --build $3/build -j 2 && touch $3/tests-ran"
    step "a later step" "touch $3/later-ran"
    echo "== CI passed"
  ' run_ci "$repo" "$project" "$run" >"$run/output" 2>&1
}

failures=0
fail() {
  echo "ci_script_test: $*" >&2
  failures=$((failures + 1))
}

broken_status=0
run_ci "$work/broken" "$work/broken-run" || broken_status=$?
[ "$broken_status" -ne 0 ] || fail "a broken build ended the run with status 0"
[ ! -e "$work/broken-run/tests-ran" ] || fail "the tests ran after a broken build"
[ ! -e "$work/broken-run/later-ran" ] || fail "a step after the broken build ran"
! grep -q 'CI passed' "$work/broken-run/output" || fail "a broken build printed \"CI passed\""
grep -q '== FAILED (status [1-9][0-9]*): build and test' "$work/broken-run/output" ||
  fail "the run did not name the step that failed"

status=0
run_ci "$work/good" "$work/good-run" || status=$?
[ "$status" -eq 0 ] || fail "a working build ended the run with status $status"
[ -e "$work/good-run/tests-ran" ] && [ -e "$work/good-run/later-ran" ] ||
  fail "a working build did not run every step"
grep -q 'CI passed' "$work/good-run/output" || fail "a working build did not print \"CI passed\""

# Outside comments, an && in .ci/run stands only in the command of a step line.
if bare=$(grep -n '&&' "$repo/.ci/run" | grep -v -E '^[0-9]+:[[:space:]]*(#|step )'); then
  fail "an && list outside a step in .ci/run: $bare"
fi

if [ "$failures" -ne 0 ]; then
  for run in broken-run good-run; do
    echo "--- $run" >&2
    cat "$work/$run/output" >&2
  done
  exit 1
fi
echo "ci_script_test: a broken build fails the run (status $broken_status), a working one passes"
