#!/usr/bin/env bash
# The check of the manual page as the build made it: groff finds nothing to warn about (all
# warnings on), man shows it with every section and without a message on standard error, its
# .TH names the project's version, whatis (lexgrog) reads its NAME line as man shows it, and the
# sections hold what a reader looks for there: every option of the program's --help, the files,
# the statuses, the pages to see.
#
#   tests/manpage_test.sh PAGE VERSION [PROGRAM]
# Status 77 (skipped) when groff, man or lexgrog is missing (Debian's groff-base and man-db).
set -euo pipefail
page=${1:?usage: tests/manpage_test.sh PAGE VERSION [PROGRAM]}
version=${2:?usage: tests/manpage_test.sh PAGE VERSION [PROGRAM]}
program=${3:-}

for tool in groff man lexgrog; do
  if ! command -v "$tool" >/dev/null; then
    echo "manpage_test: no $tool here (Debian's groff-base and man-db): skipped"
    exit 77
  fi
done

failures=0
fail() {
  echo "manpage_test: $*" >&2
  failures=$((failures + 1))
}

warnings=$(groff -ww -z -man "$page" 2>&1)
[ -z "$warnings" ] || fail "groff warns: $warnings"

errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
shown=$(MANWIDTH=80 man --warnings -l "$page" 2>"$errors")
[ ! -s "$errors" ] || fail "man -l reports: $(cat "$errors")"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS 'KEYS FROM A PIPE' 'EXIT STATUS' \
  ENVIRONMENT FILES TERMINALS NOTES 'SEE ALSO'; do
  grep -qx "$section" <<<"$shown" || fail "man -l shows no section $section"
done

grep -q "^\.TH TOLLVAN1 1 [0-9]\{4\}-[0-9][0-9]-[0-9][0-9] \"tollvan1 $version\" " "$page" ||
  fail "the .TH line does not name version $version: $(grep '^\.TH' "$page")"
! grep -q '@[A-Z_]*@' "$page" || fail "a placeholder left: $(grep '@[A-Z_]*@' "$page")"

# What whatis and apropos will show: lexgrog's reading of NAME, as man shows NAME.
whatis=$(lexgrog "$page" | sed -n 's/^[^:]*: "\(.*\)"$/\1/p')
name_line=$(sed -n '/^NAME$/,/^[A-Z]/{/^ /p}' <<<"$shown" | tr -s ' ' | sed 's/^ //')
[ -n "$whatis" ] || fail "lexgrog finds no whatis line: $(lexgrog "$page" 2>&1)"
[ "$whatis" = "$name_line" ] || fail "whatis shows \"$whatis\", the page \"$name_line\""
[[ "$whatis" =~ ^[[:print:]]+$ ]] || fail "the whatis line is not plain text: $whatis"

# section NAME: the text of one section as man shows it, on one line.
section() {
  sed -n "/^$1\$/,/^[A-Z]/{/^ /p}" <<<"$shown" | tr -s ' \n' '  '
}
for word in --no-mouse -h --help --version -- 'unrecognized option' 'unexpected argument'; do
  [[ "$(section OPTIONS)" == *" $word"* ]] || fail "OPTIONS does not name $word"
done
for word in /dev/tty TERMINFO '~/.terminfo' TERMINFO_DIRS /usr/share/terminfo; do
  [[ "$(section FILES)" == *"$word"* ]] || fail "FILES does not name $word"
done
for word in ' 0 ' ' 1 ' ' 2 ' ' 255 ' '128 + N' '143 for SIGTERM' '129 for SIGHUP'; do
  [[ " $(section 'EXIT STATUS') " == *"$word"* ]] || fail "EXIT STATUS does not say '$word'"
done
for word in tmux\(1\) screen\(1\) terminfo\(5\); do
  [[ "$(section 'SEE ALSO')" == *"$word"* ]] || fail "SEE ALSO does not name $word"
done
if [ -n "$program" ]; then
  for option in $("$program" --help | grep -o -- ' --*[a-z][a-z-]*' | sort -u); do
    [[ "$(section OPTIONS)" == *" $option"* ]] || fail "OPTIONS does not name $option of --help"
  done
fi

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "manpage_test: $page: no warnings, $(wc -l <<<"$shown") lines, whatis \"$whatis\""
