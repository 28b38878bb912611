#!/usr/bin/env bash
# Prepares the kernel test that the main suite runs (tests/kernel): qemu, a
# statically linked busybox and cpio; udev, whose udevadm and rules go into
# the VM, with systemd's seat rules (package systemd) that turn the uaccess
# tag into an ACL; and the Debian kernel with the HID, USB and USB gadget
# modules, and the virtio, 9p and overlay modules of the realstack boot,
# unpacked into the cache that the test reads (see docs/kernel-testing.md).
#
# The realstack boot also runs the host's own Wine and Chromium, with the
# browser tests' driver (puppeteer-core as pinned in tests/web), against
# fsprog.exe and the page: this step installs those and builds the two, in
# the folders of the presets mingw and web (build-mingw, build-web), where
# the test looks for them.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/ensure-packages.sh qemu-system-x86 busybox-static cpio xz-utils udev systemd
# The kernel's version comes from the package lists; fetch them if this
# machine has none yet.
if ! apt-cache depends linux-image-amd64 2>/dev/null | grep -q 'Depends: linux-image-'; then
  sudo=
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq
fi
bash tests/kernel/fetch-kernel.sh

# The realstack boot. Wine as tested elsewhere: with its recommended
# libraries, libSDL2 among them (the test's prefix turns SDL off). The mingw
# preset builds GoogleTest from Debian's sources too.
scripts/ensure-packages.sh --with-recommends wine
scripts/ensure-packages.sh cmake make g++ python3 util-linux chromium emscripten \
  g++-mingw-w64-x86-64 libgtest-dev libgmock-dev
scripts/ensure-node.sh
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j 2 --target fsprog
cmake --preset web >/dev/null
cmake --build --preset web -j 2 --target fsprog_page
