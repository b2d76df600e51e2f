#!/usr/bin/env bash
# The console's pure libraries make no system call: every symbol each needs from outside is the
# C++ runtime's (allocation, exceptions, the standard library's own code), a memory or string
# routine, a sanitizer's, or another pure library's; nothing that reads, writes, waits, opens, asks
# the clock or the environment.
#
#   tests/core_calls_test.sh path/to/libconsole_core.a [more pure libraries ...]
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: core_calls_test.sh ARCHIVE..." >&2; exit 2; }
for archive in "$@"; do
  [ -f "$archive" ] || { echo "core_calls_test: no $archive" >&2; exit 1; }
done

# What the libraries need from outside all of them.
needed=$(comm -23 <(nm -u "$@" | awk 'NF == 2 {print $2}' | sort -u) \
  <(nm --defined-only "$@" | awk 'NF == 3 {print $3}' | sort -u) | c++filt)

# What the core may need from outside.
allowed='^(_GLOBAL_OFFSET_TABLE_|_Unwind_|__cxa_|__gxx_personality|__cxxabiv1|operator new|operator delete|__dso_handle'
allowed+='|__stack_chk_fail|__asan_|__ubsan_|__sanitizer_|__lsan_|__tsan_|__msan_'
allowed+='|typeinfo for |vtable for |VTT for '
allowed+='|mem(chr|cmp|cpy|move|set)$|bcmp$|strlen$|strcmp$|strchr$|snprintf$|__memcpy_chk$|__snprintf_chk$'
allowed+='|std::)'
# Within the standard library, what would reach the system: clocks, threads, files, streams.
forbidden='^std::(chrono|this_thread|thread|filesystem|(basic_)?[io]?f?stream|cout|cerr|clog|cin|random_device|getenv|system)'

bad=$(printf '%s\n' "$needed" | grep -v '^$' | { grep -Ev "$allowed" || true; })
bad+=$(printf '%s\n' "$needed" | { grep -E "$forbidden" || true; })
if [ -n "$bad" ]; then
  echo "core_calls_test: the console's pure libraries need what reaches the system:" >&2
  printf '%s\n' "$bad" | sed 's/^/  /' >&2
  exit 1
fi
echo "core_calls_test: $(printf '%s\n' "$needed" | grep -c .) symbols from outside, none a system call"
