#!/usr/bin/env bash
# The README's two set-up commands, as .ci/steps.sh reads them from it: the test command fails
# when no test ran and passes when one did (run on two small projects of its own), and the run
# command, in a fresh copy of the repository, builds the program alone and starts it (here
# with the exit key on standard input and no terminal: status 0).
#
#   tests/setup_commands_test.sh
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tollvan1-setup.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$repo/.ci/steps.sh"

failures=0
fail() {
  echo "setup_commands_test: $*" >&2
  failures=$((failures + 1))
}

run_command=$(readme_run_command "$repo/README.md")
test_command=$(readme_test_command "$repo/README.md")
[ -n "$run_command" ] || fail "the README has no command under \"Build and start the program\""
[ -n "$test_command" ] || fail "the README has no command under \"Build and run every test:\""
[ "$failures" -eq 0 ] || exit 1
echo "run:  $run_command"
echo "test: $test_command"

# The test command on a project without tests, and on one with a test that passes.
for project in none one; do
  mkdir -p "$work/$project"
  printf 'cmake_minimum_required(VERSION 3.20)\nproject(probe NONE)\nenable_testing()\n' \
    >"$work/$project/CMakeLists.txt"
done
echo 'add_test(NAME passes COMMAND true)' >>"$work/one/CMakeLists.txt"
status=0
(cd "$work/none" && bash -euo pipefail -c "$test_command") >"$work/none.log" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "the test command passed with no test: $(tail -3 "$work/none.log")"
status=0
(cd "$work/one" && bash -euo pipefail -c "$test_command") >"$work/one.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the test command failed with one passing test: $(tail -3 "$work/one.log")"

# The run command in a copy of the repository's files as git knows them.
mkdir "$work/copy"
(cd "$repo" && git ls-files -z --cached --others --exclude-standard |
  xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
  tar --null -T - -cf -) | tar -C "$work/copy" -xf -
status=0
(cd "$work/copy" && printf E | setsid -w bash -euo pipefail -c "$run_command") >"$work/run.log" 2>&1 ||
  status=$?
[ "$status" -eq 0 ] || fail "the run command ended with status $status: $(tail -5 "$work/run.log")"
[ -x "$work/copy/build/tollvan1" ] || fail "the run command built no build/tollvan1"
for other in tests/unit_tests tests/e2e_tests bench/tollvan1-bench; do
  [ ! -e "$work/copy/build/$other" ] || fail "the run command built $other too"
done

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "setup_commands_test: the test command fails without tests; the run command builds the program alone"
