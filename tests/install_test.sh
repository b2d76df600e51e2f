#!/usr/bin/env bash
# Installation from a built folder: cmake --install into a prefix of its own puts the program
# and its manual page in bin/ and share/man/man1/ and the installed program runs; cpack -G DEB
# makes a package of the same two files, whose Depends agree with the program's shared
# libraries (none, linked statically).
#
#   tests/install_test.sh build
set -euo pipefail
build=$(cd "${1:?usage: tests/install_test.sh build-dir}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tollvan1-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
  echo "install_test: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$work/prefix"
[ -x "$work/prefix/bin/tollvan1" ] || fail "no bin/tollvan1"
[ -f "$work/prefix/share/man/man1/tollvan1.1" ] || fail "no share/man/man1/tollvan1.1"
status=0
printf E | setsid -w "$work/prefix/bin/tollvan1" >/dev/null || status=$?
[ "$status" -eq 0 ] || fail "the installed program ended with status $status"

(cd "$build" && cpack -G DEB -B "$work/package")
deb=$(find "$work/package" -maxdepth 1 -name 'tollvan1_*.deb')
[ -n "$deb" ] || fail "cpack made no .deb"
dpkg-deb -I "$deb"
dpkg-deb -c "$deb"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }')
[ "$files" = "$(printf './usr/bin/tollvan1\n./usr/share/man/man1/tollvan1.1')" ] ||
  fail "the package holds other files than the program and its manual page: $files"

dpkg-deb -x "$deb" "$work/unpacked"
needed=$(readelf -d "$work/unpacked/usr/bin/tollvan1" 2>/dev/null | grep -c NEEDED || true)
depends=$(dpkg-deb -f "$deb" Depends)
if [ "$needed" -eq 0 ]; then
  [ -z "$depends" ] || fail "a statically linked program, yet the package depends on: $depends"
  echo "install_test: the program needs no shared library and the package depends on nothing"
else
  [ -n "$depends" ] || fail "the program needs $needed shared libraries, the package depends on none"
  echo "install_test: the package depends on: $depends"
fi
echo "install_test: $(basename "$deb") installs bin/tollvan1 and share/man/man1/tollvan1.1"
