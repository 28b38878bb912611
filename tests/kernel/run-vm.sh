#!/usr/bin/env bash
# Boots the cached Debian kernel under qemu with an initramfs that holds
# busybox, a static fsprog, the test's helper programs and one set of cases,
# runs the cases inside, and leaves their transcript in WORK/transcript.txt
# for check-case.sh.
#
#   run-vm.sh SUITE WORK FSPROG [PROGRAM...]
#
# SUITE is "uhid" (uhid-cases.sh: devices made through /dev/uhid), "usb"
# (usb-cases.sh: USB gadgets on the dummy USB controller, and udev) or
# "realstack" (realstack-cases.sh: USB gadgets again, and the host's own
# Wine and Chromium, run from the host's root file system, which the VM
# mounts read-only; see realstack-host.sh for what that boot needs). FSPROG
# becomes /bin/fsprog, each PROGRAM /bin/<its name>.
#
# Exit codes: 0 the VM ran every case, 1 it did not, 77 skipped because a
# tool or the kernel is missing (WORK/skipped says what). The USB suite runs
# its udev cases only when udev is installed here; without it they are
# skipped (WORK/skipped-udev). Under CI (CI=true) a missing piece is a
# failure instead of a skip.
set -euo pipefail

if [ $# -lt 3 ]; then
  echo "usage: run-vm.sh uhid|usb|realstack WORK FSPROG [PROGRAM...]" >&2
  exit 1
fi
suite=$1
work=$2
fsprog=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
# The same default as in fetch-kernel.sh.
cache=${FSPROG_KERNEL_CACHE:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/fsprog-kernel}
# Guards against a hung VM only: a run takes some seconds, the realstack
# boot some minutes.
vm_time_limit=${FSPROG_KERNEL_VM_TIME_LIMIT:-240}

# The modules in the order they load, with their parameters.
case "$suite" in
  uhid)
    modules=("hid" "uhid" "hid-generic")
    files=(five-lines.txt)
    ;;
  usb)
    # Two dummy controllers: the udev cases plug in a second device.
    modules=("usb-common" "usbcore" "udc-core" "configfs" "libcomposite" "usb_f_hid"
      "dummy_hcd num=2" "hid" "hid-generic" "usbhid")
    files=(five-lines.txt six-switches.txt)
    ;;
  realstack)
    # The host's root file system over virtio's 9p with an overlay on top,
    # then the USB stack as for the usb suite, with one controller.
    modules=("virtio_ring" "virtio" "virtio_pci_modern_dev" "virtio_pci_legacy_dev" "virtio_pci"
      "9pnet" "9pnet_virtio" "netfs" "fscache" "9p" "overlay"
      "usb-common" "usbcore" "udc-core" "configfs" "libcomposite" "usb_f_hid"
      "dummy_hcd" "hid" "hid-generic" "usbhid")
    files=(five-lines.txt six-switches.txt)
    vm_time_limit=${FSPROG_KERNEL_VM_TIME_LIMIT:-1200}
    # shellcheck source-path=SCRIPTDIR source=realstack-host.sh
    . "$here/realstack-host.sh"
    ;;
  *)
    echo "run-vm.sh: unknown suite $suite" >&2
    exit 1
    ;;
esac

mkdir -p "$work"
rm -f "$work/skipped" "$work/skipped-udev" "$work/transcript.txt" "$work/console.log"

missing=()
command -v qemu-system-x86_64 >/dev/null || missing+=("qemu-system-x86_64 (package qemu-system-x86)")
command -v cpio >/dev/null || missing+=("cpio (package cpio)")
busybox=$(command -v busybox || true)
if [ -z "$busybox" ]; then
  missing+=("busybox (package busybox-static)")
elif ldd "$busybox" >/dev/null 2>&1; then
  # A dynamically linked busybox cannot run in the initramfs, which has no
  # shared libraries.
  missing+=("a statically linked busybox (package busybox-static)")
fi
release=$(cat "$cache/current" 2>/dev/null || true)
kernel=$cache/$release
kernel_complete=true
if [ -z "$release" ] || [ ! -f "$kernel/vmlinux" ]; then
  kernel_complete=false
else
  for module in "${modules[@]}"; do
    [ -f "$kernel/${module%% *}.ko" ] || kernel_complete=false
  done
fi
$kernel_complete ||
  missing+=("a Debian kernel with the modules ${modules[*]%% *} in $cache (tests/kernel/fetch-kernel.sh fetches it)")
[ "$suite" != realstack ] || realstack_check "$work"

source "$here/skip.sh"
skip_unless_complete "The kernel test ($suite)" "$work" \
  "(apt-get install qemu-system-x86 busybox-static cpio xz-utils udev systemd, then tests/kernel/fetch-kernel.sh)"

# The Wine prefix that the realstack boot uses, made here: in the VM it
# would take minutes.
[ "$suite" != realstack ] || realstack_prepare "$work"

# udev for the USB suite's rule cases: udevadm (which is also the daemon),
# Debian's rules, among them systemd's seat rules that turn the uaccess tag
# into an ACL, and fido_id, which a rule for every hidraw node calls.
udev=false
if [ "$suite" = usb ]; then
  udevadm=$(command -v udevadm || true)
  if [ -n "$udevadm" ] && [ -f /lib/udev/rules.d/73-seat-late.rules ] &&
    [ -x /lib/udev/fido_id ]; then
    udev=true
  else
    message="The kernel test's udev cases need udevadm and the seat rules (packages udev and systemd): apt-get install udev systemd, or bash .ci/steps/05-kernel-prep.sh"
    echo "$message"
    if [ "${CI:-}" = true ]; then
      echo "Under CI the kernel test must run: the prep step should have installed these."
      exit 1
    fi
    echo "$message" >"$work/skipped-udev"
  fi
fi

# copy_with_libraries PROGRAM TARGET: copies a dynamically linked program to
# TARGET in the root, and the libraries that ldd lists for it to their paths.
copy_with_libraries() {
  local program=$1 target=$2 library
  mkdir -p "$root$(dirname "$target")"
  cp -L "$program" "$root$target"
  for library in $(ldd "$program" | awk '$2 == "=>" && $3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }'); do
    if [ ! -e "$root$library" ]; then
      mkdir -p "$root$(dirname "$library")"
      cp -L "$library" "$root$library"
    fi
  done
}

# The initramfs: busybox as the shell and tools, the programs under test, the
# modules, the definition files, the harness and the suite's cases.
root=$work/root
rm -rf "$root" "$work/initramfs.cpio"
mkdir -p "$root"/{bin,dev,proc,run,sys,tmp,etc/fsprog,lib/modules}
cp "$busybox" "$root/bin/busybox"
cp "$fsprog" "$root/bin/fsprog"
for program in "$@"; do
  cp "$program" "$root/bin/"
done
cp "$here/init.sh" "$root/init"
cp "$here/harness.sh" "$root/etc/fsprog/harness.sh"
cp "$here/$suite-cases.sh" "$root/etc/fsprog/cases.sh"
for file in "${files[@]}"; do
  cp "$here/$file" "$root/etc/fsprog/$file"
done
printf '%s\n' "${modules[@]}" >"$root/etc/fsprog/modules"
if [ "$suite" = realstack ]; then
  realstack_files "$root/etc/fsprog"
fi
for module in "${modules[@]}"; do
  cp "$kernel/${module%% *}.ko" "$root/lib/modules/"
done
if $udev; then
  # udevadm becomes systemd-udevd when called by that name.
  copy_with_libraries "$udevadm" /usr/bin/udevadm
  mkdir -p "$root/lib/systemd" "$root/etc/udev/rules.d"
  ln -s /usr/bin/udevadm "$root/lib/systemd/systemd-udevd"
  # udev reads rules from /usr/lib/udev/rules.d and runs its helper programs
  # from /lib/udev.
  copy_with_libraries /lib/udev/fido_id /usr/lib/udev/fido_id
  cp -r /lib/udev/rules.d "$root/usr/lib/udev/"
  # Debian's rules only: where the host has fsprog's package installed, its
  # rule is among them, and the rule cases install the source tree's rule
  # themselves, when each case says.
  rm -f "$root/usr/lib/udev/rules.d/70-fsprog.rules"
  ln -s ../usr/lib/udev "$root/lib/udev"
  cp "$here/../../packaging/linux/70-fsprog.rules" "$root/etc/fsprog/70-fsprog.rules"
fi
chmod 0755 "$root/init" "$root"/bin/*
chmod 1777 "$root/tmp"
chmod 0644 "$root"/etc/fsprog/*
(cd "$root" && find . | LC_ALL=C sort | cpio -o -H newc -R 0:0 --quiet) >"$work/initramfs.cpio"

# TCG, not KVM: the result must not depend on the host's virtualisation. The
# uncompressed vmlinux boots directly through its PVH entry point. One CPU:
# the unplug cases rely on the virtual device's SCHED_FIFO priority to take
# each report, and to unplug, before fsprog writes the next one; with two
# CPUs fsprog's next write can run at the same time and reach the device
# before the unplug lands.
machine=(-accel tcg -m 512 -smp 1)
if [ "$suite" = realstack ]; then
  # Wine and Chromium want memory and a second CPU. Wine needs the CPU
  # without SMAP: under QEMU 7.2's TCG every Wine process dies otherwise. The
  # host's root file system is shared read-only; multidevs=remap keeps the
  # inode numbers of its several file systems apart.
  # shellcheck disable=SC2054  # qemu's options take commas
  machine=(-accel tcg,thread=multi -cpu max,-smap -m 6144 -smp 2
    -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap)
fi

echo "Booting $release under qemu (TCG) for the $suite cases"
start=$(date +%s.%N)
status=0
timeout --kill-after=10 "$vm_time_limit" \
  qemu-system-x86_64 "${machine[@]}" -nodefaults -display none -no-reboot \
  -kernel "$kernel/vmlinux" -initrd "$work/initramfs.cpio" \
  -append "console=ttyS0 quiet panic=-1" \
  -serial "file:$work/console.log" -serial "file:$work/transcript.txt" \
  </dev/null || status=$?
end=$(date +%s.%N)
elapsed=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }')

if [ $status -eq 124 ] || [ $status -eq 137 ]; then
  echo "The VM did not finish within $vm_time_limit s. Console:"
  cat "$work/console.log" 2>/dev/null || true
  exit 1
fi
if [ $status -ne 0 ]; then
  echo "qemu failed with exit code $status. Console:"
  cat "$work/console.log" 2>/dev/null || true
  exit 1
fi
if [ "$(tail -n 1 "$work/transcript.txt" 2>/dev/null)" != "== end of run" ]; then
  echo "The VM stopped before the end of its cases. Console:"
  cat "$work/console.log" 2>/dev/null || true
  echo "Transcript:"
  cat "$work/transcript.txt" 2>/dev/null || true
  exit 1
fi
echo "The VM ran its $suite cases in $elapsed s. Transcript:"
cat "$work/transcript.txt"
