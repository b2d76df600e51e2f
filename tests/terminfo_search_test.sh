#!/usr/bin/env bash
# The terminal type's entry found where curses finds it, end to end: entries compiled by tic into
# folders of the test's own, named by TERMINFO, HOME (its .terminfo) and TERMINFO_DIRS. Each case
# runs the program in a pseudo-terminal of its own (script(1)) with the exit key on standard
# input: an entry with cursor addressing found first lets it start (status 0, the page drawn,
# the settings put back), one without refuses it (status 1, one line on standard error, nothing
# drawn, no setting changed). A broken entry, or a FIFO where an entry is looked for, is passed
# over for the next place.
#
#   tests/terminfo_search_test.sh PROGRAM
set -euo pipefail
program=$(realpath "${1:?usage: tests/terminfo_search_test.sh PROGRAM}")
work=$(mktemp -d "${TMPDIR:-/tmp}/tollvan1-terminfo.XXXXXX")
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  echo "terminfo_search_test: $*" >&2
  failures=$((failures + 1))
}

# compile DIR SOURCE: tic's entries of the source into DIR.
compile() {
  mkdir -p "$1"
  printf '%s\n' "$2" >"$work/source"
  tic -o "$1" "$work/source"
}
cup='cup=\E[%i%p1%d;%p2%dH, clear=\E[H\E[2J'
# A type known nowhere, and two the system knows: xterm (cursor addressing) and lpr (none).
for name in tvt-test xterm lpr; do
  compile "$work/cup" "$name|with cursor addressing, cols#80, lines#25, $cup,"
  compile "$work/nocup" "$name|without cursor addressing, cols#80, lines#25, cr=\r,"
done
mkdir -p "$work/home-cup" "$work/home-nocup" "$work/hex/74" "$work/broken/t" "$work/fifo/t"
cp -r "$work/cup" "$work/home-cup/.terminfo"
cp -r "$work/nocup" "$work/home-nocup/.terminfo"
cp "$work/nocup/t/tvt-test" "$work/hex/74/tvt-test"  # 74: the code of t
head -c 20 "$work/cup/t/tvt-test" >"$work/broken/t/tvt-test"
mkfifo "$work/fifo/t/tvt-test"
printf E >"$work/keys"
system_lpr=no
for dir in /etc/terminfo /lib/terminfo /usr/share/terminfo /usr/lib/terminfo; do
  [ ! -f "$dir/l/lpr" ] || system_lpr=yes
done

# check NAME STATUS TERM VARIABLE=VALUE...: one run with the environment given (and HOME
# pointing nowhere unless given).
check() {
  local name=$1 want=$2 term=$3 command
  shift 3
  rm -f "$work"/{status,err,drawn,before,after,typescript}
  command=$(printf '%q ' env -u TERMINFO -u TERMINFO_DIRS HOME="$work/nowhere" TERM="$term" "$@" \
    timeout --foreground 10 "$program")
  script -qec "stty -g >'$work/before'; $command <'$work/keys' 2>'$work/err';
    echo \$? >'$work/status'; stty -g >'$work/after'" "$work/typescript" </dev/null >/dev/null
  sed '1d;$d' "$work/typescript" | tr -d '\n' >"$work/drawn"
  local status
  status=$(cat "$work/status")
  [ "$status" = "$want" ] || fail "$name: status $status, not $want ($(cat "$work/err"))"
  cmp -s "$work/before" "$work/after" || fail "$name: the terminal's settings changed"
  if [ "$want" = 1 ]; then
    [ "$(cat "$work/err")" = "tollvan1: the terminal type \"$term\" has no cursor addressing and cannot show the page" ] ||
      fail "$name: standard error: $(cat "$work/err")"
    [ ! -s "$work/drawn" ] || fail "$name: wrote on the terminal: $(head -c 60 "$work/drawn" | od -c)"
  else
    [ ! -s "$work/err" ] || fail "$name: standard error: $(cat "$work/err")"
    grep -q $'\e\\[2J' "$work/drawn" || fail "$name: the page was not drawn"
  fi
}

check "an unknown type, no entry anywhere" 0 tvt-test
check "\$TERMINFO refuses a known type" 1 xterm TERMINFO="$work/nocup"
check "~/.terminfo refuses a known type" 1 xterm HOME="$work/home-nocup"
check "\$TERMINFO_DIRS refuses a known type" 1 xterm TERMINFO_DIRS="$work/nocup"
check "\$TERMINFO before ~/.terminfo" 0 tvt-test TERMINFO="$work/cup" HOME="$work/home-nocup"
check "~/.terminfo before \$TERMINFO_DIRS" 1 tvt-test HOME="$work/home-nocup" \
  TERMINFO_DIRS="$work/cup"
check "\$TERMINFO_DIRS in its order" 0 tvt-test TERMINFO_DIRS="$work/cup:$work/nocup"
check "\$TERMINFO_DIRS in its order, the other way" 1 tvt-test \
  TERMINFO_DIRS="$work/nocup:$work/cup"
check "an entry in a folder named by the letter's code" 1 tvt-test TERMINFO="$work/hex"
check "a broken entry is passed over" 1 tvt-test TERMINFO="$work/broken" \
  TERMINFO_DIRS="$work/nocup"
check "a FIFO is passed over" 1 tvt-test TERMINFO="$work/fifo" TERMINFO_DIRS="$work/nocup"
# 14,000 folders that hold nothing (as long a list as one variable may be), then the entry.
many=$(seq -f '/.t%.0f' 14000 | paste -sd:)
check "the folder after 14,000 others in \$TERMINFO_DIRS" 1 tvt-test \
  TERMINFO_DIRS="$many:$work/nocup"
if [ "$system_lpr" = yes ]; then
  check "the system refuses lpr" 1 lpr
  check "a user's entry rescues lpr" 0 lpr HOME="$work/home-cup"
  check "an empty element of \$TERMINFO_DIRS stands for the system's folders" 1 lpr \
    TERMINFO_DIRS=":$work/cup"
  check "\$TERMINFO_DIRS before the system's folders" 0 lpr TERMINFO_DIRS="$work/cup:"
else
  echo "terminfo_search_test: no system entry for lpr (Debian's ncurses-term): its cases skipped"
fi

if [ "$failures" -ne 0 ]; then
  echo "terminfo_search_test: $failures failures" >&2
  exit 1
fi
echo "terminfo_search_test: every entry was found in its place and decided the start"
