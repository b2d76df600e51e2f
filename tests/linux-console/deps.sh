#!/usr/bin/env bash
# Installs what the test on the Linux console needs: QEMU for a PC, a statically linked busybox
# for the small system's userland and cpio for its initramfs. The kernel itself is not
# installed: run.sh fetches Debian's package once and keeps only its vmlinuz in the build tree.
# Run as root (CI does); does nothing when everything is there.
#
#   tests/linux-console/deps.sh
set -euo pipefail

missing=()
command -v qemu-system-x86_64 >/dev/null 2>&1 || missing+=(qemu-system-x86)
dpkg-query -W -f='${Status}' busybox-static 2>/dev/null | grep -q 'ok installed' ||
  missing+=(busybox-static)
command -v cpio >/dev/null 2>&1 || missing+=(cpio)
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
