#!/usr/bin/env bash
# The small Linux system for the test on the kernel's own text console, and its boot.
#
#   run.sh image DIR PROGRAM          DIR/vmlinuz and DIR/initramfs.cpio: busybox, the init
#                                     script beside this file and PROGRAM as /tollvan1
#   run.sh boot DIR SERIAL MONITOR [ARGS]
#                                     boots it under software emulation; QEMU connects its
#                                     serial port and its monitor to the two Unix sockets given;
#                                     ARGS are more kernel parameters (vt.default_utf8=0, say)
#
# The kernel is Debian's linux-image-amd64, fetched once with apt-get download into DIR/cache
# (TOLLVAN1_KERNEL may name a vmlinuz to use instead). Exit status 77: something the system
# needs is missing; the message says what, and tests/linux-console/deps.sh installs it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

missing() {
  echo "linux-console: $*" >&2
  exit 77
}
installable() {
  missing "$*; tests/linux-console/deps.sh installs it"
}

static_program() {  # no program interpreter: nothing to load from a root file system
  [ -f "$1" ] && command -v readelf >/dev/null 2>&1 && readelf -h "$1" >/dev/null 2>&1 &&
    ! readelf -l "$1" | grep -q 'Requesting program interpreter'
}

kernel() {
  local dir=$1 cache=$1/cache
  if [ -n "${TOLLVAN1_KERNEL:-}" ]; then
    cp "$TOLLVAN1_KERNEL" "$dir/vmlinuz"
    return
  fi
  if [ ! -s "$cache/vmlinuz" ]; then
    mkdir -p "$cache"
    local package
    package=$(apt-cache depends linux-image-amd64 2>/dev/null |
      awk '/Depends: linux-image-[0-9]/ { print $2; exit }') || true
    [ -n "$package" ] || missing "no linux-image-amd64 in the package lists (apt-get update?)"
    rm -f "$cache"/*.deb
    (cd "$cache" && apt-get download "$package" >"$cache/download.log" 2>&1) ||
      missing "apt-get download $package failed: $(tail -1 "$cache/download.log")"
    dpkg-deb --fsys-tarfile "$cache"/"$package"_*.deb |
      tar -x -O --wildcards './boot/vmlinuz-*' >"$cache/vmlinuz.new"
    [ -s "$cache/vmlinuz.new" ] || missing "no vmlinuz in $package"
    mv "$cache/vmlinuz.new" "$cache/vmlinuz"
    echo "$package" >"$cache/package"
    rm -f "$cache"/*.deb
  fi
  cp "$cache/vmlinuz" "$dir/vmlinuz"
}

image() {
  local dir=$1 program=$2
  command -v qemu-system-x86_64 >/dev/null 2>&1 || installable "qemu-system-x86_64 not found"
  command -v cpio >/dev/null 2>&1 || installable "cpio not found"
  static_program /bin/busybox || installable "no statically linked /bin/busybox (busybox-static)"
  static_program "$program" ||
    missing "$program is not linked statically (as in a sanitizer build): it cannot run there"
  mkdir -p "$dir"
  kernel "$dir"
  local root=$dir/root
  rm -rf "$root"
  mkdir -p "$root"/{bin,dev,proc,sys,tmp}
  cp /bin/busybox "$root/bin/busybox"
  for applet in $(/bin/busybox --list); do
    [ "$applet" = busybox ] || ln -s busybox "$root/bin/$applet"
  done
  cp "$here/init" "$root/init"
  cp "$program" "$root/tollvan1"
  chmod 755 "$root/init" "$root/tollvan1"
  (cd "$root" && find . | LC_ALL=C sort | cpio --quiet -o -H newc -R 0:0) >"$dir/initramfs.cpio"
}

boot() {
  local dir=$1 serial=$2 monitor=$3 more=${4:-}
  command -v qemu-system-x86_64 >/dev/null 2>&1 || installable "qemu-system-x86_64 not found"
  # The kernel's messages go to the serial port, none to the screen; no module is loaded, so
  # no frame buffer driver takes the console from VGA text mode.
  exec qemu-system-x86_64 -nodefaults -accel tcg -m 256 -no-reboot -display none -vga std \
    -nic none -kernel "$dir/vmlinuz" -initrd "$dir/initramfs.cpio" \
    -append "console=ttyS0 quiet loglevel=0 consoleblank=0 panic=-1 rdinit=/init${more:+ $more}" \
    -chardev socket,id=serial,path="$serial" -serial chardev:serial \
    -chardev socket,id=monitor,path="$monitor" -mon chardev=monitor,mode=readline
}

case "${1:-}" in
  image) image "${2:?DIR}" "${3:?PROGRAM}" ;;
  boot) boot "${2:?DIR}" "${3:?SERIAL}" "${4:?MONITOR}" "${5:-}" ;;
  *)
    echo "usage: run.sh image DIR PROGRAM | run.sh boot DIR SERIAL MONITOR [ARGS]" >&2
    exit 2
    ;;
esac
