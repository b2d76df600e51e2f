#!/usr/bin/env bash
# The check of the manual page: groff finds nothing to warn about (all warnings on), and man
# shows it with every section, without a message on standard error.
#
#   tests/manpage_test.sh docs/tollvan1.1
set -euo pipefail
page=${1:?usage: tests/manpage_test.sh docs/tollvan1.1}

warnings=$(groff -ww -z -man "$page" 2>&1)
if [ -n "$warnings" ]; then
  printf 'manpage_test: groff warns:\n%s\n' "$warnings" >&2
  exit 1
fi

errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
shown=$(MANWIDTH=80 man --warnings -l "$page" 2>"$errors")
if [ -s "$errors" ]; then
  echo "manpage_test: man -l reports:" >&2
  cat "$errors" >&2
  exit 1
fi
for section in NAME SYNOPSIS DESCRIPTION KEYS 'KEYS FROM A PIPE' 'EXIT STATUS' ENVIRONMENT \
  TERMINALS NOTES; do
  if ! grep -qx "$section" <<<"$shown"; then
    echo "manpage_test: man -l shows no section $section" >&2
    exit 1
  fi
done
echo "manpage_test: $page: no warnings, $(wc -l <<<"$shown") lines"
