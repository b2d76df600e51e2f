#!/usr/bin/env bash
# CODE-MAP.md has one line for every file git tracks, and no line for a file that is not there:
# a file added, moved or removed without its line in the map fails this test. A line that names a
# folder (its path ends in /) stands for every file in it: a fuzzer's corpus, say.
#
#   tests/code_map_test.sh path/to/the/repository
set -euo pipefail
top=${1:-.}
cd "$top"
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "code_map_test: not a git work tree, nothing to compare the map with"
  exit 77
fi

mapped=$(sed -n 's/^- `\([^`]*\)`:.*/\1/p' CODE-MAP.md | sort)
folders=$(printf '%s\n' "$mapped" | grep '/$' || true)
# The tracked files, each file of a mapped folder counted as its folder.
tracked=$(git ls-files | awk -v folders="$folders" '
  BEGIN { n = split(folders, f, "\n") }
  { for (i = 1; i <= n; i++) if (f[i] != "" && index($0, f[i]) == 1) { print f[i]; next } print }' |
  sort -u)

missing=$(comm -23 <(printf '%s\n' "$tracked") <(printf '%s\n' "$mapped" | sort -u))
stale=$(comm -13 <(printf '%s\n' "$tracked") <(printf '%s\n' "$mapped" | sort -u))
twice=$(printf '%s\n' "$mapped" | uniq -d)
status=0
if [ -n "$missing" ]; then
  echo "code_map_test: tracked files without a line in CODE-MAP.md:" >&2
  printf '  %s\n' $missing >&2
  status=1
fi
if [ -n "$stale" ]; then
  echo "code_map_test: lines in CODE-MAP.md for files that are not tracked:" >&2
  printf '  %s\n' $stale >&2
  status=1
fi
if [ -n "$twice" ]; then
  echo "code_map_test: files with more than one line in CODE-MAP.md:" >&2
  printf '  %s\n' $twice >&2
  status=1
fi
[ "$status" -eq 0 ] && echo "code_map_test: $(printf '%s\n' "$tracked" | grep -c .) files, each with its line"
exit "$status"
