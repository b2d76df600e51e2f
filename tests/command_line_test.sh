#!/usr/bin/env bash
# The command line, end to end: each case runs the program in a pseudo-terminal of its own
# (script(1)) and checks its status, its standard output and error, what it wrote on the
# terminal and the terminal's settings after it. Help, version and usage errors draw nothing
# and change no setting; a run with no argument, --mouse, --no-mouse or -- alone draws the page
# and puts every setting back. A usage error on the terminal itself writes no control character.
#
#   tests/command_line_test.sh PROGRAM VERSION
set -euo pipefail
program=$(realpath "${1:?usage: tests/command_line_test.sh PROGRAM VERSION}")
version=${2:?usage: tests/command_line_test.sh PROGRAM VERSION}
work=$(mktemp -d "${TMPDIR:-/tmp}/tollvan1-command-line.XXXXXX")
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  echo "command_line_test: $*" >&2
  failures=$((failures + 1))
}

# run INPUT ARG...: runs the program with the arguments in a new pseudo-terminal, standard input
# from INPUT (a file; "-" for the terminal) and standard output and error into files. Leaves
# $work/{status,out,err,drawn,before,after}.
run() {
  local input=$1 command
  shift
  rm -f "$work"/{status,out,err,drawn,before,after,typescript}
  command=$(printf '%q ' "$program" "$@")
  [ "$input" = - ] || command+="<$(printf %q "$input")"
  # What the program writes on the terminal is what script(1) records between its first and
  # last lines.
  TERM=xterm script -qec "stty -g >'$work/before'; $command >'$work/out' 2>'$work/err';
    echo \$? >'$work/status'; stty -g >'$work/after'" "$work/typescript" </dev/null >/dev/null
  sed '1d;$d' "$work/typescript" | tr -d '\n' >"$work/drawn"
}

usage_error() {  # usage_error WHAT ARG: the two lines on standard error
  printf "tollvan1: %s '%s'\nTry 'tollvan1 --help' for more information.\n" "$1" "$2"
}

run - --help
help=$(cat "$work/out")
[[ "$help" == "Usage: tollvan1 [OPTION]..."* ]] || fail "--help printed: $help"
for option in --mouse --no-mouse --help -h --version --; do
  grep -q -- " $option" <<<"$help" || fail "--help does not name $option"
done

# check NAME STATUS STDOUT STDERR ARG...: one case with the terminal as standard input.
check() {
  local name=$1 status=$2 out=$3 err=$4
  shift 4
  run - "$@"
  [ "$(cat "$work/status")" = "$status" ] || fail "$name: status $(cat "$work/status"), not $status"
  [ "$(cat "$work/out")" = "$out" ] || fail "$name: standard output: $(cat "$work/out")"
  [ "$(cat "$work/err")" = "$err" ] || fail "$name: standard error: $(cat "$work/err")"
  [ ! -s "$work/drawn" ] || fail "$name: wrote on the terminal: $(od -c "$work/drawn" | head -3)"
  cmp -s "$work/before" "$work/after" || fail "$name: the terminal's settings changed"
}

run - --version
version_text=$(cat "$work/out")
[[ "$version_text" == "$(printf 'tollvan1 %s\nCopyright (c) ' "$version")"* ]] ||
  fail "--version printed: $version_text"
check "--version" 0 "$version_text" "" --version
check "-h" 0 "$help" "" -h
check "a shortened --help" 0 "$help" "" --he
check "a shortened --version" 0 "$version_text" "" --vers
check "--help after a word" 0 "$help" "" word --help
check "--help after --no-mouse" 0 "$help" "" --no-mouse --help
check "an unknown long option" 2 "" "$(usage_error 'unrecognized option' --bogus)" --bogus
check "an unknown short option" 2 "" "$(usage_error 'unrecognized option' -x)" -x
check "a value to an option without one" 2 "" \
  "$(usage_error 'unrecognized option' --help=yes)" --help=yes
check "an unknown option before --help" 2 "" "$(usage_error 'unrecognized option' --bogus)" \
  --bogus --help
check "a word" 2 "" "$(usage_error 'unexpected argument' word)" word
check "the first of two words" 2 "" "$(usage_error 'unexpected argument' one)" one two
check "a lone dash" 2 "" "$(usage_error 'unexpected argument' -)" -
check "an option after --" 2 "" "$(usage_error 'unexpected argument' --help)" -- --help

# A usage error on the terminal itself: the argument quoted as GNU tools quote it, and not one
# control character written (ESC, BEL and the 8-bit CSI would set the title and clear the screen).
hostile=$'\e]0;x\a\e[2J\x9b2J'
quoted=$(cat <<'QUOTED'
''$'\033'']0;x'$'\a\033''[2J'$'\233''2J'
QUOTED
)
# script runs the line in $SHELL, which may be a plain sh: the words go through the environment.
TERM=xterm PROGRAM="$program" HOSTILE="$hostile" STATUS_FILE="$work/status" \
  script -qec '"$PROGRAM" "$HOSTILE"; echo $? >"$STATUS_FILE"' "$work/typescript" </dev/null >/dev/null
sed '1d;$d' "$work/typescript" | tr -d '\r' >"$work/drawn"
[ "$(cat "$work/status")" = 2 ] || fail "a hostile argument: status $(cat "$work/status")"
[ "$(cat "$work/drawn")" = "tollvan1: unexpected argument $quoted
Try 'tollvan1 --help' for more information." ] ||
  fail "a hostile argument: wrote $(od -c "$work/drawn" | head -5)"
! tr -d '\n' <"$work/drawn" | LC_ALL=C grep -qP '[^\x20-\x7e]' ||
  fail "a hostile argument: a control character on the terminal: $(od -c "$work/drawn" | head -5)"

# Help that cannot be written is an error.
status=0
"$program" --help >/dev/full 2>"$work/err" || status=$?
[ "$status" -eq 1 ] || fail "--help on a full disk: status $status"
grep -q '^tollvan1: write error' "$work/err" || fail "--help on a full disk: $(cat "$work/err")"

# The program itself: the page drawn, the settings back, status 0 at the exit key.
printf E >"$work/keys"
for args in "" --mouse --no-mouse -- "--no-mouse --" "--no-mouse --mouse"; do
  # shellcheck disable=SC2086 # the words of args are the arguments
  run "$work/keys" $args
  name="the run with '${args}'"
  [ "$(cat "$work/status")" = 0 ] || fail "$name: status $(cat "$work/status")"
  [ ! -s "$work/err" ] || fail "$name: standard error: $(cat "$work/err")"
  # The page cleared and drawn, and the bracketed paste asked for, then switched off again.
  grep -q $'\e\\[2J.*\e\\[?2004l' "$work/drawn" || fail "$name: the page was not drawn"
  cmp -s "$work/before" "$work/after" || fail "$name: the terminal's settings were not put back"
done

if [ "$failures" -ne 0 ]; then
  echo "command_line_test: $failures failures" >&2
  exit 1
fi
echo "command_line_test: help, version, usage errors and runs as they should be"
