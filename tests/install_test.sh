#!/usr/bin/env bash
# Installation and the Debian package. Configures and builds the package build into the folder
# given (linked dynamically and hardened: -DTOLLVAN1_STATIC=OFF, without tests and benchmark);
# cmake --install into a prefix of its own puts the program, its compressed manual page, the
# copyright file and the changelog in place and the installed program runs and names the
# project's version; cpack -G DEB makes a package of the same four files whose Depends agree
# with the program's shared libraries, and lintian finds no error and no warning in it. With a
# second folder, a statically linked build, cpack there refuses to make the package.
#
#   tests/install_test.sh PACKAGE-BUILD-DIR [STATIC-BUILD-DIR]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: tests/install_test.sh PACKAGE-BUILD-DIR [STATIC-BUILD-DIR]}
static_build=${2:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/tollvan1-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
  echo "install_test: $*" >&2
  exit 1
}

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOLLVAN1_STATIC=OFF \
  -DTOLLVAN1_TESTS=OFF -DTOLLVAN1_BENCH=OFF -DTOLLVAN1_FUZZ=OFF -DTOLLVAN1_WERROR=ON >/dev/null
cmake --build "$build" -j 4
build=$(cd "$build" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"

installed='bin/tollvan1
share/doc/tollvan1/changelog.gz
share/doc/tollvan1/copyright
share/man/man1/tollvan1.1.gz'
cmake --install "$build" --prefix "$work/prefix" >/dev/null
[ "$(cd "$work/prefix" && find . -type f | sed 's|^\./||' | sort)" = "$installed" ] ||
  fail "cmake --install put other files: $(cd "$work/prefix" && find . -type f)"
status=0
printf E | setsid -w "$work/prefix/bin/tollvan1" >/dev/null || status=$?
[ "$status" -eq 0 ] || fail "the installed program ended with status $status"
[ "$("$work/prefix/bin/tollvan1" --version | head -1)" = "tollvan1 $version" ] ||
  fail "the installed program's --version: $("$work/prefix/bin/tollvan1" --version | head -1)"
cmp -s <(gzip -dc "$work/prefix/share/doc/tollvan1/changelog.gz") "$repo/packaging/changelog" ||
  fail "the installed changelog is not packaging/changelog"
cmp -s <(gzip -dc "$work/prefix/share/man/man1/tollvan1.1.gz") "$build/tollvan1.1" ||
  fail "the installed manual page is not the build's"
# The copyright file: the holder of LICENSE's copyright line, and its text after it.
copyright="$work/prefix/share/doc/tollvan1/copyright"
holder=$(sed -n 's/^Copyright (c) //p' "$repo/LICENSE")
grep -qx "Copyright: $holder" "$copyright" || fail "the copyright file does not name $holder"
cmp -s <(sed -n '/^License: Expat$/,$p' "$copyright" | tail -n +2 | sed 's/^ //; s/^\.$//') \
  <(sed '1,/^Copyright /d' "$repo/LICENSE" | sed '/./,$!d') ||
  fail "the copyright file's licence is not the text of LICENSE"

(cd "$build" && cpack -G DEB -B "$work/package" >/dev/null)
deb=$(find "$work/package" -maxdepth 1 -name "tollvan1_${version}_*.deb")
[ -n "$deb" ] || fail "cpack made no tollvan1_${version}_*.deb: $(ls "$work/package")"
dpkg-deb -I "$deb"
dpkg-deb -c "$deb"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./usr/||' | sort)
[ "$files" = "$installed" ] || fail "the package holds other files: $files"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"

dpkg-deb -x "$deb" "$work/unpacked"
program="$work/unpacked/usr/bin/tollvan1"
needed=$(readelf -d "$program" | grep -c '(NEEDED)' || true)
[ "$needed" -gt 0 ] || fail "the packaged program is linked statically"
depends=$(dpkg-deb -f "$deb" Depends)
[[ "$depends" == *libc6* ]] || fail "the program needs $needed shared libraries, the package depends on: $depends"
readelf -h "$program" | grep -q 'Type: *DYN' || fail "the packaged program is not position-independent"
readelf -d "$program" | grep -q 'BIND_NOW' || fail "the packaged program's symbols are not bound at start"
readelf -l "$program" | grep -q 'GNU_RELRO' || fail "the packaged program has no read-only relocations"

echo "== lintian $(basename "$deb")"
lintian --fail-on error,warning --tag-display-limit 0 "$deb" ||
  fail "lintian finds errors or warnings in the package"
echo "== lintian: no error and no warning"

if [ -n "$static_build" ]; then
  status=0
  (cd "$static_build" && cpack -G DEB -B "$work/static-package") >"$work/static.log" 2>&1 || status=$?
  [ "$status" -ne 0 ] || fail "cpack made a package of the statically linked build in $static_build"
  grep -q 'TOLLVAN1_STATIC=OFF' "$work/static.log" ||
    fail "cpack's refusal in $static_build does not say what to do: $(cat "$work/static.log")"
fi
echo "install_test: $(basename "$deb") (Depends: $depends) installs $(tr '\n' ' ' <<<"$installed")"
